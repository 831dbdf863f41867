/*
 * Runs one download at a time from start() to a single finished signal. Each hop goes through
 * request(), a name lookup, hopResolved() and send(); the reply's signals then lead to
 * onMetaData() for the head, drain() for the body and end() for the outcome. A redirect drops the
 * reply and re-enters request(). DownloadAnswer makes the decisions, while this code owns the
 * reply, the timer and the partial file. Any call that may reach end() or start another hop can
 * clear m_reply, so callers test it again afterwards.
 */
#include "Views/Global/Firmware/DownloadClient.h"

#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <cerrno>
#include <unistd.h>

#include "Views/Global/Firmware/DownloadFolder.h"
#include "vn_components_package/UiLog.h"

namespace {
DownloadClient::Timeouts& defaults()
{
    // A function-local static is built on first use, so it does not depend on the start-up order
    // of other globals.
    static DownloadClient::Timeouts t;
    return t;
}

bool writeAll(int fd, const char* p, qint64 n)
{
    // write() may take fewer bytes than offered, so the loop moves on by what was taken. A call
    // interrupted by a signal is simply retried.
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

// The timeouts are copied, so changing the defaults later does not affect this client.
DownloadClient::DownloadClient(QObject* parent)
    : QObject(parent), m_net(new QNetworkAccessManager(this)), m_timer(new QTimer(this)), m_timeouts(defaults())
{
    m_timer->setSingleShot(true);
    // One timer serves both waits: request() arms it for the head, and judgeHeaders() and drain()
    // re-arm it for the body.
    connect(m_timer, &QTimer::timeout, this, [this] { end(DownloadAnswer::Failure::Stalled); });
}

DownloadClient::~DownloadClient()
{
    // The reply goes first so that nothing can call back while the file is being removed. No
    // finished signal is sent from here.
    dropReply();
    discardPartial();
}

DownloadAnswer::Failure DownloadClient::storageFailure(int error)
{
    // A full disk and an exhausted disk quota count as the same failure.
    return error == ENOSPC || error == EDQUOT ? DownloadAnswer::Failure::NoSpace : DownloadAnswer::Failure::Storage;
}

void DownloadClient::dropReply()
{
    // Makes the answer of any lookup still under way stale, since its callback compares the hop
    // number it captured.
    ++m_hop;
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    QNetworkReply* reply = m_reply;
    // Cleared before abort(), which can emit finished at once; with the signals disconnected and
    // m_reply null, that cannot re-enter end().
    m_reply = nullptr;
    if (!reply)
        return;
    reply->disconnect(this);
    reply->abort();
    // Deleted later because this often runs inside one of the reply's own signals.
    reply->deleteLater();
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
    // Each download gets a fresh folder object, and it must outlive the partial file, which
    // discardPartial() removes through it.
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
    // From here on the open descriptor and the partial name belong to the client until
    // discardPartial() releases them.
    m_fd = m_folder->createPartial(&m_partName);
    if (m_fd < 0)
        return storage(m_folder->path());
    m_fileName = fileName;
    m_answer = DownloadAnswer(cap, url);
    m_chunk.resize(qsizetype(kReadBufferBytes));
    // Set before request(), because the lookup callback ignores answers while nothing is running.
    m_running = true;
    request(url);
    return true;
}

void DownloadClient::request(const QUrl& url)
{
    // The name is resolved here and its addresses judged; the connection then
    // uses the same answer (the system's host cache keeps it).
    m_current = DownloadAnswer::normalised(url);
    // Covers lookup, connection and head together and starts anew for each hop. With the default
    // 10000 ms, a first request and five redirects may take up to 60 seconds before a body begins.
    m_timer->start(m_timeouts.connectMs);
    const quint64 hop = m_hop;
    m_lookupId = QHostInfo::lookupHost(m_current.host(), this, [this, hop](const QHostInfo& info) {
        if (hop == m_hop && m_running)
            hopResolved(info);
    });
}

void DownloadClient::hopResolved(const QHostInfo& info)
{
    // The lookup is over, so dropReply() must not try to abort it.
    m_lookupId = -1;
    const QList<QHostAddress> addresses =
        info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>();
    // A failed lookup is passed on as an empty list, so the answer object decides in that case
    // too.
    if (!m_answer.resolved(addresses)) {
        end(m_answer.failure());
        return;
    }
    send();
}

void DownloadClient::send()
{
    const QUrl url = m_current;
    QNetworkRequest req(url);
    // Every hop is judged here (see DownloadAnswer::redirectAllowed).
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The body as sent, counted against the cap as it arrives: nothing to inflate.
    req.setRawHeader("Accept-Encoding", "identity");
    // HTTP/1.1, where the reply's read buffer limit holds the socket back.
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply* reply = m_net->get(req);
    reply->setReadBufferSize(kReadBufferBytes);
    m_reply = reply;
    // The handlers compare the captured reply with m_reply, so a late signal from a dropped hop
    // does not touch the current one.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply == m_reply)
            onMetaData();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply == m_reply)
            onReadyRead();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == m_reply)
            end(DownloadAnswer::Failure::None);
    });
}

void DownloadClient::onMetaData()
{
    // Called from the signal, from drain() and from end(), whichever sees the head first; once it
    // has been judged, the later calls do nothing.
    if (m_answer.headersSeen() || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    if (!DownloadAnswer::isRedirectStatus(status.toInt())) {
        judgeHeaders();
        return;
    }
    // A redirect: this hop ends here and the next one starts, if it may.
    const QByteArray location = m_reply->rawHeader("Location").trimmed();
    const QUrl to = m_current.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
    // An empty Location needs its own test, because an empty reference resolves to the current
    // address.
    if (location.isEmpty() || !to.isValid() || !m_answer.redirect(to)) {
        end(DownloadAnswer::Failure::Redirect);
        return;
    }
    // Must come before request(), which captures the hop number that dropReply() advances.
    dropReply();
    request(to);
}

void DownloadClient::judgeHeaders()
{
    if (m_answer.headersSeen() || !m_reply)
        return;
    const QVariant statusField = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusField.isValid())
        return;  // no answer yet (or none at all: the end says so)
    const int status = statusField.toInt();
    if (!m_answer.headers(status, m_reply->rawHeader("Content-Length"), m_reply->rawHeader("Content-Encoding"))) {
        end(m_answer.failure());
        return;
    }
    // The head is in, so the limit changes from connectMs to the longest silence allowed within
    // the body.
    m_timer->start(m_timeouts.receiveMs);
    Q_EMIT progress(0, m_answer.total());
}

void DownloadClient::onReadyRead()
{
    // Bytes are moved in the next turn, at most one buffer's worth per turn.
    if (m_drainQueued)
        return;
    m_drainQueued = true;
    QMetaObject::invokeMethod(this, &DownloadClient::drain, Qt::QueuedConnection);
}

void DownloadClient::drain()
{
    // Cleared first so that this pass can queue the next one.
    m_drainQueued = false;
    if (!m_reply)
        return;
    // Body bytes may be handled before the metadata signal, so the head is judged here if needed.
    // That can end the download or start another hop, hence the test that follows.
    onMetaData();
    if (!m_reply || !m_answer.headersSeen())
        return;
    qint64 moved = 0;
    // Moves at most 256 KiB per pass, and the last read is trimmed to what is left of that
    // allowance.
    while (m_reply && moved < kReadBufferBytes) {
        const qint64 n = m_reply->read(m_chunk.data(), qMin<qint64>(m_chunk.size(), kReadBufferBytes - moved));
        if (n <= 0)
            break;
        moved += n;
        // Counted before writing, so a chunk that breaks the cap or the announced length never
        // reaches the file.
        if (!m_answer.data(n)) {
            end(m_answer.failure());
            return;
        }
        if (!writeAll(m_fd, m_chunk.constData(), n)) {
            // errno is read straight after the failed write, before another call can change it.
            end(storageFailure(errno));
            return;
        }
    }
    if (!m_reply || moved == 0)
        return;
    // Re-armed only when bytes were moved, so a silent connection still runs into the time-out.
    m_timer->start(m_timeouts.receiveMs);
    Q_EMIT progress(m_answer.received(), m_answer.total());
    // Bytes already buffered need not raise another readyRead, so the next pass is queued by hand.
    if (m_reply->bytesAvailable() > 0)
        onReadyRead();
}

void DownloadClient::cancel()
{
    if (m_running)
        end(DownloadAnswer::Failure::Cancelled);
}

// None means the reply ended by itself and the answer must still be judged; any other value is a
// failure to record. Calls while nothing runs are ignored, so a download is reported once.
void DownloadClient::end(DownloadAnswer::Failure forced)
{
    if (!m_running)
        return;
    m_timer->stop();
    if (forced == DownloadAnswer::Failure::None) {
        if (!m_reply)
            return;
        // Kept for comparison, because onMetaData() may replace the reply by following a redirect
        // or clear it by failing.
        QNetworkReply* const hop = m_reply;
        onMetaData();
        if (m_reply != hop)
            return;  // a redirect's end: the next hop runs, or the chain failed
        // The last bytes may come with the end.
        while (m_reply && m_reply->bytesAvailable() > 0) {
            const qint64 before = m_answer.received();
            drain();
            // A pass that gained nothing would repeat for ever, so the loop stops there.
            if (m_reply && m_answer.received() == before)
                break;
        }
        if (!m_reply)
            return;
        judgeHeaders();
        if (!m_reply)
            return;
        m_answer.finished(m_reply->error() != QNetworkReply::NoError);
    } else {
        // Has no effect if the answer already failed, so passing m_answer.failure() back in keeps
        // the original reason.
        m_answer.fail(forced);
    }
    dropReply();
    m_running = false;
    m_drainQueued = false;

    QString path;
    if (m_answer.state() == DownloadAnswer::State::Complete) {
        // Renamed while still open and locked, so that no sweep takes it first.
        bool stored = ::fsync(m_fd) == 0;
        const int syncError = errno;
        // The file gets its final name only after its contents were flushed to disk, so a failed
        // fsync leaves nothing under that name.
        stored = stored && m_folder->commit(m_partName, m_fileName);
        if (stored) {
            // With the name cleared, discardPartial() only closes the descriptor and leaves the
            // committed file alone.
            m_partName.clear();
            path = m_folder->filePath(m_fileName);
        } else {
            // A Complete answer cannot fail any more, so a fresh one takes its place to carry the
            // storage failure; its status and byte counts start over as well.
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
    // Sent last, when the file is closed and m_running is false, so a slot may call start() again
    // straight away.
    Q_EMIT finished(!path.isEmpty(), path, why);
}

void DownloadClient::discardPartial()
{
    // The name is empty when no partial file was made or when it was committed.
    if (m_folder && !m_partName.isEmpty())
        m_folder->remove(m_partName);
    m_partName.clear();
    if (m_fd >= 0) {
        ::close(m_fd);
        // Together with the cleared name, this makes a second call harmless, as when the
        // destructor follows end().
        m_fd = -1;
    }
}
