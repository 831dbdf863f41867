#include "net/DownloadFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString& testLocation()
{
    static QString p;
    return p;
}

bool plainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}
}  // namespace

QString DownloadFolder::location()
{
    if (!testLocation().isEmpty())
        return testLocation();
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/downloads");
}

void DownloadFolder::setLocationForTests(const QString& path) { testLocation() = path; }

DownloadFolder::DownloadFolder() : DownloadFolder(location()) {}

namespace {
// Walks an absolute path from "/" through descriptors (see the class comment);
// the folder's descriptor, or -1 with *why and *where set.
int openChain(const QString& path, QString* why, QString* where)
{
    const uid_t me = ::geteuid();
    // A folder may be passed through when root or this user owns it and no one
    // else can rename or replace what is in it.
    auto safeParent = [me](const struct stat& st) {
        return S_ISDIR(st.st_mode) && (st.st_uid == 0 || st.st_uid == me) &&
               ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
    };
    std::deque<QByteArray> todo;
    auto queue = [&todo](const QByteArray& p) {
        const QList<QByteArray> parts = p.split('/');
        for (auto it = parts.crbegin(); it != parts.crend(); ++it)
            if (!it->isEmpty() && *it != ".")
                todo.push_front(*it);
    };
    queue(QFile::encodeName(path));
    QByteArray at = "/";
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    auto refuse = [&](const QString& reason) {
        *why = reason;
        *where = QFile::decodeName(at);
        if (fd >= 0)
            ::close(fd);
        return -1;
    };
    if (fd < 0 || ::fstat(fd, &st) != 0 || !safeParent(st))
        return refuse(QStringLiteral("unsafe folder on the way"));
    int links = 0;
    while (!todo.empty()) {
        const QByteArray name = todo.front();
        todo.pop_front();
        const bool last = todo.empty();
        const QByteArray here = at == "/" ? "/" + name : at + "/" + name;
        int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            if (::mkdirat(fd, name.constData(), 0700) != 0 && errno != EEXIST) {
                at = here;
                return refuse(QString::fromLocal8Bit(std::strerror(errno)));
            }
            next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0 && (errno == ELOOP || errno == ENOTDIR) && !last) {
            // A link on the way: its target is walked like the rest.
            char target[4096];
            const ssize_t n = ::readlinkat(fd, name.constData(), target, sizeof target);
            if (n > 0 && size_t(n) < sizeof target && ++links <= 40) {
                const QByteArray t(target, qsizetype(n));
                queue(t);
                if (t.startsWith('/')) {
                    ::close(fd);
                    at = "/";
                    fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                    if (fd < 0 || ::fstat(fd, &st) != 0 || !safeParent(st))
                        return refuse(QStringLiteral("unsafe folder on the way"));
                }
                continue;
            }
        }
        if (next < 0) {
            at = here;
            // O_NOFOLLOW: a link planted where the folder should be is refused, not followed.
            return refuse(QStringLiteral("not a folder: ") + QString::fromLocal8Bit(std::strerror(errno)));
        }
        ::close(fd);
        fd = next;
        at = QFile::encodeName(QDir::cleanPath(QFile::decodeName(here)));  // only for messages
        if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))
            return refuse(QStringLiteral("not a folder"));
        if (last)
            break;
        if (!safeParent(st))
            return refuse(st.st_uid != 0 && st.st_uid != me ? QStringLiteral("a folder on the way belongs to someone else")
                                                            : QStringLiteral("a folder on the way is writable by others"));
    }
    if (st.st_uid != me)
        return refuse(QStringLiteral("the folder belongs to someone else"));
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
        return refuse(QStringLiteral("the folder cannot be made private"));
    return fd;
}
}  // namespace

DownloadFolder::DownloadFolder(const QString& path) : m_path(QDir::cleanPath(path))
{
    if (path.isEmpty()) {
        m_error = QStringLiteral("no folder for downloads on this system");
        return;
    }
    if (!QDir::isAbsolutePath(m_path)) {
        m_error = QStringLiteral("not an absolute path");
        return;
    }
    m_fd = openChain(m_path, &m_error, &m_errorWhere);
    if (m_fd >= 0)
        sweepPartials();
}

void DownloadFolder::sweepPartials()
{
    const int dup = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = dup >= 0 ? ::fdopendir(dup) : nullptr;
    if (!dir) {
        if (dup >= 0)
            ::close(dup);
        return;
    }
    QList<QByteArray> names;
    QList<QByteArray> staged;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strncmp(e->d_name, ".part-", 6) == 0)
            names << QByteArray(e->d_name);
        else if (std::strncmp(e->d_name, ".new-", 5) == 0)
            staged << QByteArray(e->d_name);
    }
    ::closedir(dir);
    // A private name is held only for the moment before its file is locked and
    // renamed: one an hour old was left by an editor that ended right then.
    const time_t now = ::time(nullptr);
    for (const QByteArray& name : staged) {
        struct stat st {};
        if (::fstatat(m_fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_mtime + 3600 < now &&
            ::unlinkat(m_fd, name.constData(), 0) == 0)
            ++m_swept;
    }
    for (const QByteArray& name : names) {
        const int fd = ::openat(m_fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ELOOP && ::unlinkat(m_fd, name.constData(), 0) == 0)
                ++m_swept;
            continue;
        }
        struct stat st {};
        struct stat named {};
        // A partial file a download still writes (in this process or another) is
        // locked; one that is locked here is removed only while the name is still its own.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(m_fd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == st.st_ino &&
            named.st_dev == st.st_dev && ::unlinkat(m_fd, name.constData(), 0) == 0)
            ++m_swept;
        ::close(fd);
    }
}

DownloadFolder::~DownloadFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString DownloadFolder::filePath(const QString& name) const { return m_path + QLatin1Char('/') + name; }

bool DownloadFolder::remove(const QString& name)
{
    if (m_fd < 0 || !plainName(name))
        return false;
    return ::unlinkat(m_fd, QFile::encodeName(name).constData(), 0) == 0 || errno == ENOENT;
}

int DownloadFolder::createPartial(QString* partName)
{
    if (m_fd < 0)
        return -1;
    auto randomName = [](const char* prefix) {
        return QString::fromLatin1(prefix) +
               QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    };
    // The file is locked before it has a ".part-" name, so that a sweep (in
    // this process or another) never finds it unlocked: an unnamed file linked
    // in once locked, or where the system has none, a private name renamed once locked.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = randomName(".part-");
        const QByteArray encoded = QFile::encodeName(name);
        int fd = ::openat(m_fd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                return -1;
            }
            if (::linkat(AT_FDCWD, self.constData(), m_fd, encoded.constData(), AT_SYMLINK_FOLLOW) == 0) {
                *partName = name;
                return fd;
            }
            const int error = errno;
            ::close(fd);
            if (error == EEXIST)
                continue;
            // No /proc to link through, or no linking there: the private name below.
        }
        const QString staging = randomName(".new-");
        const QByteArray stagingEncoded = QFile::encodeName(staging);
        fd = ::openat(m_fd, stagingEncoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Held until the download ends, so that no one sweeps it away meanwhile.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            ::renameat(m_fd, stagingEncoded.constData(), m_fd, encoded.constData()) != 0) {
            ::unlinkat(m_fd, stagingEncoded.constData(), 0);
            ::close(fd);
            return -1;
        }
        *partName = name;
        return fd;
    }
    return -1;
}

bool DownloadFolder::commit(const QString& partName, const QString& name)
{
    if (m_fd < 0 || !plainName(partName) || !plainName(name))
        return false;
    // rename() replaces whatever is at name, a link included, without following it.
    return ::renameat(m_fd, QFile::encodeName(partName).constData(), m_fd, QFile::encodeName(name).constData()) == 0;
}

DownloadFolder::Read DownloadFolder::read(const QString& name, qint64 cap, QByteArray* out) const
{
    out->clear();
    if (m_fd < 0 || !plainName(name))
        return Read::Unreadable;
    const int fd = ::openat(m_fd, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Read::Missing : errno == ELOOP ? Read::NotAFile : Read::Unreadable;
    struct stat st {};
    Read r = Read::Ok;
    if (::fstat(fd, &st) != 0)
        r = Read::Unreadable;
    else if (!S_ISREG(st.st_mode))
        r = Read::NotAFile;
    else if (st.st_size > cap)
        r = Read::TooLarge;
    QByteArray bytes;
    if (r == Read::Ok) {
        bytes.resize(qsizetype(st.st_size));
        qint64 got = 0;
        while (got < st.st_size) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(st.st_size - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        char extra;
        if (got != st.st_size || ::read(fd, &extra, 1) != 0)
            r = Read::Unreadable;  // changed while read
    }
    ::close(fd);
    if (r == Read::Ok)
        *out = std::move(bytes);
    return r;
}
