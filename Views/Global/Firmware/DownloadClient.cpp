#include "Views/Global/Firmware/DownloadClient.h"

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
    static DownloadClient::Timeouts t;
    return t;
}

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

DownloadClient::DownloadClient(QObject* parent)
    : QObject(parent), m_net(new QNetworkAccessManager(this)), m_timer(new QTimer(this)), m_timeouts(defaults())
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { end(DownloadAnswer::Failure::Stalled); });
}

DownloadClient::~DownloadClient()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    discardPartial();
}

bool DownloadClient::start(const QUrl& url, const QString& fileName, qint64 cap)
{
    if (m_reply || !DownloadAnswer::addressAllowed(url))
        return false;
    m_folder = std::make_unique<DownloadFolder>();
    if (!m_folder->isOpen()) {
        qCWarning(lcUi).noquote() << "download folder:" << m_folder->error();
        return false;
    }
    // An earlier download under this name goes first, whatever follows.
    if (!m_folder->remove(fileName))
        return false;
    m_fd = m_folder->createPartial(&m_partName);
    if (m_fd < 0)
        return false;
    m_fileName = fileName;
    m_answer = DownloadAnswer(cap);

    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    req.setMaximumRedirectsAllowed(DownloadAnswer::kMaxRedirects);
    QNetworkReply* reply = m_net->get(req);
    m_reply = reply;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& to) {
        if (reply != m_reply)
            return;
        if (m_answer.redirect(to))
            Q_EMIT reply->redirectAllowed();
        else
            end(DownloadAnswer::Failure::Redirect);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply != m_reply)
            return;
        // A redirect's own head comes first; only the final answer is judged.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400)
            return;
        judgeHeaders();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply == m_reply)
            onReadyRead();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == m_reply)
            end(DownloadAnswer::Failure::None);
    });
    m_timer->start(m_timeouts.connectMs);
    return true;
}

void DownloadClient::judgeHeaders()
{
    if (m_answer.headersSeen() || !m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (!m_answer.headers(status, length.isValid() ? length.toLongLong() : -1)) {
        end(m_answer.failure());
        return;
    }
    m_timer->start(m_timeouts.receiveMs);
    Q_EMIT progress(0, m_answer.total());
}

void DownloadClient::onReadyRead()
{
    judgeHeaders();
    if (!m_reply)
        return;
    const QByteArray chunk = m_reply->readAll();
    if (chunk.isEmpty())
        return;
    if (!m_answer.data(chunk.size())) {
        end(m_answer.failure());
        return;
    }
    if (!writeAll(m_fd, chunk.constData(), chunk.size())) {
        end(DownloadAnswer::Failure::Storage);
        return;
    }
    m_timer->start(m_timeouts.receiveMs);
    Q_EMIT progress(m_answer.received(), m_answer.total());
}

void DownloadClient::cancel()
{
    if (m_reply)
        end(DownloadAnswer::Failure::Cancelled);
}

void DownloadClient::end(DownloadAnswer::Failure forced)
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    m_timer->stop();
    if (forced == DownloadAnswer::Failure::None) {
        // The last bytes may come with the end.
        onReadyRead();
        if (!m_reply)
            return;
        judgeHeaders();
        if (!m_reply)
            return;
        m_answer.finished(reply->error() != QNetworkReply::NoError);
    } else {
        m_answer.fail(forced);
    }
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();

    QString path;
    if (m_answer.state() == DownloadAnswer::State::Complete) {
        const bool stored = ::fsync(m_fd) == 0 && ::close(m_fd) == 0;
        m_fd = -1;
        if (stored && m_folder->commit(m_partName, m_fileName)) {
            m_partName.clear();
            path = m_folder->filePath(m_fileName);
        } else {
            m_answer = DownloadAnswer(0);
            m_answer.fail(DownloadAnswer::Failure::Storage);
        }
    }
    discardPartial();
    const DownloadAnswer::Failure why = m_answer.failure();
    if (path.isEmpty())
        qCDebug(lcUi).noquote() << "download failed:" << DownloadAnswer::describe(why);
    Q_EMIT finished(!path.isEmpty(), path, why);
}

void DownloadClient::discardPartial()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_folder && !m_partName.isEmpty())
        m_folder->remove(m_partName);
    m_partName.clear();
}
