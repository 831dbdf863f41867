/*
 * Holds one directory descriptor, opened and vetted in the constructor, and runs removal, creation
 * and renaming relative to it, so swapping the path afterwards does not redirect them. A save goes
 * through createPartial(), then writing and closing the returned descriptor, then commit() with
 * the same partial name. When a constructor check fails, the descriptor stays -1, the reason is
 * kept for error(), and those operations refuse.
 */
#include "Views/Global/Firmware/DownloadFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString& testLocation()
{
    static QString p;
    return p;
}

// Names go to the *at() calls, where a slash or ".." would lead out of the folder: "a.bin" passes,
// "../a.bin" does not.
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

// cleanPath() drops a trailing slash, which would otherwise make open() resolve a link despite
// O_NOFOLLOW.
DownloadFolder::DownloadFolder(const QString& path) : m_path(QDir::cleanPath(path))
{
    if (path.isEmpty()) {
        m_error = QStringLiteral("no folder for downloads on this system");
        return;
    }
    // Just the parents are made here; the last component is left to mkdir() so that it starts out
    // 0700.
    QDir().mkpath(QFileInfo(m_path).path());
    const QByteArray native = QFile::encodeName(m_path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    // O_NOFOLLOW: a link planted where the folder should be is refused, not followed.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        m_error = QStringLiteral("not a folder: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        m_error = QStringLiteral("the folder belongs to someone else");
        return;
    }
    // An existing 0755 folder gives 0755 & 077 = 055 and is tightened to 0700; a 0700 folder gives
    // 0 and is left alone.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        ::close(fd);
        m_error = QStringLiteral("the folder cannot be made private");
        return;
    }
    m_fd = fd;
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

// The caller owns the returned descriptor and must close it; *partName is written only on success.
int DownloadFolder::createPartial(QString* partName)
{
    if (m_fd < 0)
        return -1;
    // O_EXCL turns a name clash into EEXIST, which draws a new random name; another error would
    // just repeat, so it ends the loop.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QStringLiteral(".part-%1").arg(QRandomGenerator::system()->generate64(), 16, 16,
                                                             QLatin1Char('0'));
        const int fd = ::openat(m_fd, QFile::encodeName(name).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            *partName = name;
            return fd;
        }
        if (errno != EEXIST)
            break;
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
