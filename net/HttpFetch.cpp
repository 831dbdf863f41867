#include "net/HttpFetch.h"

#include <QHostInfo>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

HttpFetch::HttpFetch(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { end(DownloadAnswer::Failure::Stalled); });
}

HttpFetch::~HttpFetch() { dropSocket(); }

void HttpFetch::dropSocket()
{
    ++m_hop;
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    m_addresses.clear();
    QAbstractSocket* socket = m_socket;
    m_socket = nullptr;
    if (!socket)
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

bool HttpFetch::start(const QUrl& url, qint64 cap, Sink sink)
{
    if (m_running || !DownloadAnswer::addressAllowed(url))
        return false;
    m_answer = DownloadAnswer(cap, url);
    m_sink = std::move(sink);
    m_bodyFailure = DownloadAnswer::Failure::None;
    m_transportError.clear();
    m_chunk.resize(qsizetype(kReadBufferBytes));
    m_running = true;
    request(url);
    return true;
}

void HttpFetch::request(const QUrl& url)
{
    // The name is resolved here, its addresses judged, and the connection made
    // to those same addresses.
    m_current = DownloadAnswer::normalised(url);
    m_timer->start(m_timeouts.connectMs);
    const quint64 hop = m_hop;
    m_lookupId = QHostInfo::lookupHost(m_current.host(), this, [this, hop](const QHostInfo& info) {
        if (hop == m_hop && m_running)
            hopResolved(info);
    });
}

void HttpFetch::hopResolved(const QHostInfo& info)
{
    m_lookupId = -1;
    const QList<QHostAddress> addresses =
        info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>();
    if (addresses.isEmpty())
        m_transportError = info.errorString().isEmpty() ? QStringLiteral("host not found") : info.errorString();
    if (!m_answer.resolved(addresses)) {
        end(m_answer.failure());
        return;
    }
    m_addresses = addresses;
    connectNext();
}

void HttpFetch::connectNext()
{
    if (QAbstractSocket* old = m_socket) {
        m_socket = nullptr;
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    if (m_addresses.isEmpty()) {
        end(DownloadAnswer::Failure::Transport);
        return;
    }
    const QHostAddress address = m_addresses.takeFirst();
    const bool tls = m_current.scheme() == QLatin1String("https");
    if (tls && !QSslSocket::supportsSsl()) {
        m_transportError = QStringLiteral("no TLS support");
        end(DownloadAnswer::Failure::Transport);
        return;
    }
    m_reader = HttpAnswerReader();
    m_sent = false;
    m_closed = false;
    QAbstractSocket* socket = tls ? static_cast<QAbstractSocket*>(new QSslSocket(this)) : new QTcpSocket(this);
    // The socket holds back the connection beyond this, so a fast server cannot outrun the sink.
    socket->setReadBufferSize(kReadBufferBytes);
    socket->setProxy(QNetworkProxy::NoProxy);
    m_socket = socket;
    connect(socket, &QAbstractSocket::readyRead, this, [this, socket] {
        if (socket == m_socket)
            onReadyRead();
    });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
        if (socket != m_socket)
            return;
        m_closed = true;
        onReadyRead();
    });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError e) {
        if (socket == m_socket)
            onSocketError(e);
    });
    const quint16 port = quint16(m_current.port(tls ? 443 : 80));
    if (tls) {
        auto* secure = static_cast<QSslSocket*>(socket);
        connect(secure, &QSslSocket::encrypted, this, [this, socket] {
            if (socket == m_socket)
                sendRequest();
        });
        // The certificate is checked against the name, the connection goes to the judged address.
        secure->setPeerVerifyName(m_current.host());
        secure->connectToHostEncrypted(address.toString(), port, m_current.host());
    } else {
        connect(socket, &QAbstractSocket::connected, this, [this, socket] {
            if (socket == m_socket)
                sendRequest();
        });
        socket->connectToHost(address, port);
    }
}

void HttpFetch::sendRequest()
{
    QByteArray target = m_current.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    const QByteArray host = m_current.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1();
    // The body as sent, counted against the cap as it arrives: nothing to inflate.
    const QByteArray head = "GET " + target + " HTTP/1.1\r\nHost: " + host +
                            "\r\nAccept-Encoding: identity\r\nConnection: close\r\nUser-Agent: Corvane-II-Editor\r\n\r\n";
    m_sent = true;
    m_socket->write(head);
}

void HttpFetch::onSocketError(QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // The end of the answer, or of a connection that gave none: said by what was read.
        m_closed = true;
        onReadyRead();
        return;
    }
    m_transportError = m_socket->errorString();
    if (!m_sent) {
        // This address did not take the connection: the next one of the same name may.
        QMetaObject::invokeMethod(this, [this, hop = m_hop] {
            if (hop == m_hop && m_running)
                connectNext();
        }, Qt::QueuedConnection);
        return;
    }
    end(DownloadAnswer::Failure::Transport);
}

DownloadAnswer::Failure HttpFetch::readerFailure(HttpAnswerReader::Error error)
{
    using E = HttpAnswerReader::Error;
    switch (error) {
    case E::TransferCoding: return DownloadAnswer::Failure::Encoding;
    case E::Length: return DownloadAnswer::Failure::Length;
    case E::Truncated: return DownloadAnswer::Failure::Truncated;
    case E::None:
    case E::Malformed:
    case E::HeadTooLarge:
    case E::ChunkLineTooLong: break;
    }
    return DownloadAnswer::Failure::Malformed;
}

bool HttpFetch::onHead()
{
    const int status = m_reader.status();
    if (DownloadAnswer::isRedirectStatus(status)) {
        // A redirect: this hop ends here and the next one starts, if it may.
        // Two Locations leave it open which one the server meant.
        if (m_reader.fieldCount("location") > 1) {
            end(DownloadAnswer::Failure::Malformed);
            return false;
        }
        const QByteArray location = m_reader.field("location");
        const QUrl to = m_current.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
        if (location.isEmpty() || !to.isValid() || !m_answer.redirect(to)) {
            end(DownloadAnswer::Failure::Redirect);
            return false;
        }
        dropSocket();
        request(to);
        return false;
    }
    if (!m_answer.headers(status, m_reader.field("content-length"), m_reader.field("content-encoding"),
                          m_reader.field("transfer-encoding"))) {
        end(m_answer.failure());
        return false;
    }
    if (!m_reader.beginBody()) {
        end(readerFailure(m_reader.error()));
        return false;
    }
    m_timer->start(m_timeouts.receiveMs);
    Q_EMIT progress(0, m_answer.total());
    return true;
}

void HttpFetch::onBody(const char* data, qsizetype size)
{
    if (m_bodyFailure != DownloadAnswer::Failure::None || size <= 0)
        return;
    if (!m_answer.data(size)) {
        m_bodyFailure = m_answer.failure();
        return;
    }
    m_bodyFailure = m_sink ? m_sink(data, size) : DownloadAnswer::Failure::None;
    if (m_bodyFailure == DownloadAnswer::Failure::None)
        m_bodyMoved += size;
}

bool HttpFetch::consume(const char* data, qsizetype size)
{
    const auto sink = [this](const char* p, qsizetype n) { onBody(p, n); };
    qsizetype offset = 0;
    while (m_running && m_socket) {
        const qsizetype took = m_reader.feed(data + offset, size - offset, sink);
        if (m_bodyFailure != DownloadAnswer::Failure::None) {
            end(m_bodyFailure);
            return false;
        }
        if (took < 0) {
            end(m_reader.headComplete() ? readerFailure(m_reader.error()) : DownloadAnswer::Failure::Malformed);
            return false;
        }
        offset += took;
        if (m_reader.stage() == HttpAnswerReader::Stage::HeadRead) {
            if (!onHead())
                return false;
            continue;
        }
        if (m_reader.stage() == HttpAnswerReader::Stage::Done) {
            // The last bytes are shown as received before the end is told.
            if (m_bodyMoved > 0)
                Q_EMIT progress(m_answer.received(), m_answer.total());
            end(DownloadAnswer::Failure::None);
            return false;
        }
        if (offset >= size)
            break;
    }
    return m_running && m_socket;
}

void HttpFetch::onReadyRead()
{
    // Bytes are moved in the next turn, at most one buffer's worth per turn.
    if (m_drainQueued)
        return;
    m_drainQueued = true;
    QMetaObject::invokeMethod(this, &HttpFetch::drain, Qt::QueuedConnection);
}

void HttpFetch::drain()
{
    m_drainQueued = false;
    if (!m_socket || !m_running)
        return;
    const quint64 hop = m_hop;
    m_bodyMoved = 0;
    qint64 moved = 0;
    while (moved < kReadBufferBytes) {
        const qint64 n = m_socket->read(m_chunk.data(), qMin<qint64>(m_chunk.size(), kReadBufferBytes - moved));
        if (n <= 0)
            break;
        moved += n;
        if (!consume(m_chunk.constData(), qsizetype(n)))
            break;
    }
    if (!m_running || hop != m_hop || !m_socket)
        return;  // ended, or the next hop runs
    if (m_bodyMoved > 0) {
        m_timer->start(m_timeouts.receiveMs);
        Q_EMIT progress(m_answer.received(), m_answer.total());
    }
    if (m_socket->bytesAvailable() > 0) {
        onReadyRead();
        return;
    }
    if (m_closed) {
        // All that came has been read: the end says whether the answer was whole.
        if (!m_reader.closed()) {
            if (!m_reader.headComplete())
                m_transportError = QStringLiteral("the connection ended before an answer");
            end(m_reader.headComplete() ? readerFailure(m_reader.error()) : DownloadAnswer::Failure::Transport);
            return;
        }
        end(DownloadAnswer::Failure::None);
    }
}

void HttpFetch::stop(DownloadAnswer::Failure why)
{
    if (m_running)
        end(why);
}

void HttpFetch::end(DownloadAnswer::Failure forced)
{
    if (!m_running)
        return;
    m_timer->stop();
    if (forced == DownloadAnswer::Failure::None)
        m_answer.finished(false);
    else
        m_answer.fail(forced);
    dropSocket();
    m_running = false;
    m_drainQueued = false;
    m_sink = nullptr;
    Q_EMIT finished(m_answer.failure());
}
