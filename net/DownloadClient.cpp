/*
 * Runs one download at a time from address check to committed file. start() readies the folder,
 * opens a locked partial file and hands HttpFetch a callback, through which store() writes each
 * piece of the body to m_fd. When the fetch ends, fetched() syncs and renames a complete file, or
 * drops the partial one, and then reports the outcome. m_running guards the cycle, while m_fd and
 * m_partName describe the partial file until discardPartial() lets go of it.
 */
#include "net/DownloadClient.h"

#include <cerrno>
#include <unistd.h>

#include "net/DownloadFolder.h"
#include "vn_components_package/UiLog.h"

namespace {
DownloadClient::Timeouts& defaults()
{
    static DownloadClient::Timeouts t;
    return t;
}

// write() may take fewer bytes than asked, so the loop goes on from where it stopped: with n = 10
// and a first write of 4, the next asks for the remaining 6. An interrupted call is repeated; n =
// 0 succeeds without writing.
bool writeAll(int fd, const char* p, qint64 n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, size_t(n));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= w;
    }
    return true;
}
}  // namespace

void DownloadClient::setDefaultTimeouts(Timeouts t) { defaults() = t; }
DownloadClient::Timeouts DownloadClient::defaultTimeouts() { return defaults(); }

DownloadClient::DownloadClient(QObject* parent) : QObject(parent), m_fetch(new HttpFetch(this))
{
    m_fetch->setTimeouts(defaults());
    connect(m_fetch, &HttpFetch::progress, this, &DownloadClient::progress);
    connect(m_fetch, &HttpFetch::finished, this, &DownloadClient::fetched);
}

DownloadClient::~DownloadClient()
{
    // The fetch goes first, so that no byte reaches a file already let go.
    delete m_fetch;
    discardPartial();
}

DownloadAnswer::Failure DownloadClient::storageFailure(int error)
{
    // A used-up quota counts as a full disk, since to this user the effect is the same.
    return error == ENOSPC || error == EDQUOT ? DownloadAnswer::Failure::NoSpace : DownloadAnswer::Failure::Storage;
}

bool DownloadClient::start(const QUrl& url, const QString& fileName, qint64 cap)
{
    if (m_running)
        return false;
    m_startFailure = DownloadAnswer::Failure::None;
    m_where.clear();
    if (!DownloadAnswer::addressAllowed(url)) {
        m_startFailure = DownloadAnswer::Failure::Address;
        return false;
    }
    m_folder = std::make_unique<DownloadFolder>();
    auto storage = [this](const QString& where) {
        m_startFailure = DownloadAnswer::Failure::Storage;
        m_where = where;
        return false;
    };
    if (!m_folder->isOpen()) {
        qCWarning(lcUi).noquote() << "download folder:" << m_folder->error() << m_folder->errorWhere();
        return storage(m_folder->errorWhere());
    }
    // An earlier download under this name goes first, whatever follows.
    if (!m_folder->remove(fileName))
        return storage(m_folder->filePath(fileName));
    m_fd = m_folder->createPartial(&m_partName);
    if (m_fd < 0)
        return storage(m_folder->path());
    m_fileName = fileName;
    // Set before the fetch starts, because fetched() ignores an end reported while this is false.
    m_running = true;
    if (!m_fetch->start(url, cap, [this](const char* p, qsizetype n) { return store(p, n); })) {
        m_running = false;
        discardPartial();
        m_startFailure = DownloadAnswer::Failure::Address;
        return false;
    }
    return true;
}

DownloadAnswer::Failure DownloadClient::store(const char* data, qsizetype size)
{
    if (!writeAll(m_fd, data, size))
        return storageFailure(errno);
    return DownloadAnswer::Failure::None;
}

void DownloadClient::cancel()
{
    if (m_running)
        m_fetch->stop(DownloadAnswer::Failure::Cancelled);
}

void DownloadClient::fetched()
{
    if (!m_running)
        return;
    // From here answer() returns m_answer, which the next line fills from the fetch.
    m_running = false;
    m_answer = m_fetch->answer();
    QString path;
    if (m_answer.state() == DownloadAnswer::State::Complete) {
        // Renamed while still open and locked, so that no sweep takes it first.
        bool stored = ::fsync(m_fd) == 0;
        const int syncError = errno;
        // Renamed only after a successful sync, so the final name is not given to data that failed
        // to reach the disk.
        stored = stored && m_folder->commit(m_partName, m_fileName);
        if (stored) {
            // With the name cleared, discardPartial() only closes the descriptor, which also
            // releases the lock.
            m_partName.clear();
            path = m_folder->filePath(m_fileName);
        } else {
            m_answer = DownloadAnswer(0);
            m_answer.fail(storageFailure(syncError));
        }
    }
    discardPartial();
    const DownloadAnswer::Failure why = m_answer.failure();
    m_startFailure = why;
    if ((why == DownloadAnswer::Failure::Storage || why == DownloadAnswer::Failure::NoSpace) && m_folder)
        m_where = m_folder->path();
    if (path.isEmpty())
        qCDebug(lcUi).noquote() << "download failed:" << DownloadAnswer::describe(why);
    // Emitted last, with the state settled, so a slot may call start() again from here.
    Q_EMIT finished(!path.isEmpty(), path, why);
}

void DownloadClient::discardPartial()
{
    // Removed by name before the close, while the lock still keeps sweeps away. Repeated calls do
    // nothing more, as both the name and descriptor are reset.
    if (m_folder && !m_partName.isEmpty())
        m_folder->remove(m_partName);
    m_partName.clear();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
