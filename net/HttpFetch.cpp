/*
 * Fetches one http or https address over plain Qt sockets, driven by the event loop. start() leads
 * to request(), which resolves the host; connectNext() then tries the accepted addresses, and the
 * first socket to connect becomes m_socket. Received bytes go from drain() through consume() into
 * HttpAnswerReader, and body bytes from there through onBody() to the sink, while DownloadAnswer
 * judges addresses, redirects, headers and size. A redirect drops the sockets and calls request()
 * again. m_hop changes whenever the sockets are dropped, so late callbacks recognise themselves as
 * stale. A started fetch finishes in end(), which emits finished().
 */
#include "net/HttpFetch.h"

#include <QHostInfo>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace {
// Reports a failed lookup as an empty list with a text. Passing the context keeps Qt from calling
// back once that object is gone.
void systemLookup(const QString& host, QObject* context, HttpFetch::Resolved done)
{
    QHostInfo::lookupHost(host, context, [done = std::move(done)](const QHostInfo& info) {
        if (info.error() == QHostInfo::NoError)
            done(info.addresses(), QString());
        else
            done({}, info.errorString());
    });
}

// One resolver for the whole process, shared by all fetches and looked up anew for each hop. The
// static is set on first use, so it does not depend on initialisation order.
HttpFetch::Resolver& resolverSlot()
{
    static HttpFetch::Resolver r = systemLookup;
    return r;
}

// One DNS name of a certificate against the host (both lower case, no trailing dot).
bool dnsNameMatches(const QString& pattern, const QString& host)
{
    if (pattern.isEmpty() || host.isEmpty())
        return false;
    if (pattern == host)
        return true;
    if (!pattern.startsWith(QLatin1String("*.")))
        return false;
    // "*.example.com": one whole label, and never a wildcard over a top-level domain alone.
    const QString suffix = pattern.mid(1);
    // The suffix keeps its leading dot: "*.example.com" gives ".example.com" with two dots and
    // passes, "*.com" gives ".com" with one and is refused.
    if (suffix.count(QLatin1Char('.')) < 2 || suffix.contains(QLatin1Char('*')) || !host.endsWith(suffix))
        return false;
    const QString label = host.left(host.size() - suffix.size());
    return !label.isEmpty() && !label.contains(QLatin1Char('.'));
}

// Disconnects first, because abort() can emit signals that would call back into the owner.
// Deletion is deferred since this may run inside a slot called by that very socket.
void abortSocket(QAbstractSocket* socket, QObject* owner)
{
    socket->disconnect(owner);
    socket->abort();
    socket->deleteLater();
}
}  // namespace

// An empty function puts the system lookup back.
void HttpFetch::setResolver(Resolver r) { resolverSlot() = r ? std::move(r) : Resolver(systemLookup); }

bool HttpFetch::certificateNamesHost(const QSslCertificate& certificate, const QString& host)
{
    const auto alternatives = certificate.subjectAlternativeNames();
    const QList<QString> dns = alternatives.values(QSsl::DnsEntry);
    const QList<QString> ips = alternatives.values(QSsl::IpAddressEntry);
    // Without DNS or IP entries there is nothing to compare here: a certificate that is not null
    // passes whatever the host, and the name check is left to the TLS layer.
    if (dns.isEmpty() && ips.isEmpty())
        return !certificate.isNull();
    const QString name = DownloadAnswer::normalHost(host);
    const QHostAddress literal(name);
    if (!literal.isNull()) {
        // An address is named by an IP entry only, exactly.
        for (const QString& ip : ips)
            if (QHostAddress(ip) == literal)
                return true;
        return false;
    }
    // The host is compared in its ASCII (punycode) form, the form in which certificates carry
    // international names.
    const QString ace = DownloadAnswer::normalHost(QString::fromLatin1(QUrl::toAce(name)));
    for (const QString& d : dns)
        if (dnsNameMatches(DownloadAnswer::normalHost(d.trimmed()), ace))
            return true;
    return false;
}

// Alternates the two address families, starting with that of the first address, so that one
// unreachable family does not hold up the other. Two IPv6 addresses A, B and one IPv4 address C
// come out as A, C, B.
QList<QHostAddress> HttpFetch::tryingOrder(const QList<QHostAddress>& addresses)
{
    if (addresses.isEmpty())
        return {};
    const auto family = addresses.first().protocol();
    QList<QHostAddress> first, other, order;
    for (const QHostAddress& a : addresses)
        (a.protocol() == family ? first : other).append(a);
    for (qsizetype i = 0; i < qMax(first.size(), other.size()); ++i) {
        if (i < first.size())
            order.append(first.at(i));
        if (i < other.size())
            order.append(other.at(i));
    }
    return order;
}

HttpFetch::HttpFetch(QObject* parent) : QObject(parent), m_nextAttempt(new QTimer(this)), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { end(DownloadAnswer::Failure::Stalled); });
    m_nextAttempt->setSingleShot(true);
    connect(m_nextAttempt, &QTimer::timeout, this, &HttpFetch::connectNext);
}

// Drops the sockets without emitting finished(); their signals are disconnected before they are
// aborted.
HttpFetch::~HttpFetch() { dropSocket(); }

void HttpFetch::dropSocket()
{
    // Makes lookups and queued retries of the hop now ending compare unequal, so they do nothing
    // when they arrive.
    ++m_hop;
    m_nextAttempt->stop();
    m_addresses.clear();
    // The list is emptied before the sockets are aborted, so nothing run meanwhile can find a
    // dying socket in it.
    const QList<QAbstractSocket*> attempts = std::exchange(m_attempts, {});
    for (QAbstractSocket* a : attempts)
        abortSocket(a, this);
    QAbstractSocket* socket = m_socket;
    m_socket = nullptr;
    if (socket)
        abortSocket(socket, this);
}

// On false nothing was started and finished() will not come. On true it may already have come
// before start() returns, if the resolver answers at once.
bool HttpFetch::start(const QUrl& url, qint64 cap, Sink sink)
{
    if (m_running || !DownloadAnswer::addressAllowed(url))
        return false;
    m_answer = DownloadAnswer(cap, url);
    m_sink = std::move(sink);
    m_bodyFailure = DownloadAnswer::Failure::None;
    m_transportError.clear();
    m_chunk.resize(qsizetype(kReadBufferBytes));
    // Set before request(), whose callback tests it and may run immediately.
    m_running = true;
    request(url);
    return true;
}

void HttpFetch::request(const QUrl& url)
{
    // The name is resolved here, every one of its addresses judged, and the
    // connection made only to those same addresses.
    m_current = DownloadAnswer::normalised(url);
    // One time limit covers the lookup, all connection attempts, the TLS handshake and the head;
    // onHead() replaces it when the body starts.
    m_timer->start(m_timeouts.connectMs);
    const quint64 hop = m_hop;
    resolverSlot()(m_current.host(), this, [this, hop](const QList<QHostAddress>& addresses, const QString& error) {
        if (hop == m_hop && m_running)
            hopResolved(addresses, error);
    });
}

void HttpFetch::hopResolved(const QList<QHostAddress>& addresses, const QString& error)
{
    if (addresses.isEmpty())
        m_transportError = error.isEmpty() ? QStringLiteral("host not found") : error;
    if (!m_answer.resolved(addresses)) {
        end(m_answer.failure());
        return;
    }
    m_addresses = tryingOrder(addresses);
    connectNext();
}

// Starts at most one attempt per call. It is reached after the lookup, when m_nextAttempt fires
// and after a failed attempt.
void HttpFetch::connectNext()
{
    // Stopped first, so a timer still running from the previous attempt does not start a further
    // address right after this one.
    m_nextAttempt->stop();
    // A retry queued by attemptFailed() can arrive after another attempt has connected; it ends
    // here.
    if (!m_running || m_socket)
        return;
    if (m_addresses.isEmpty()) {
        // The last address failed too; pending ones may still connect.
        if (m_attempts.isEmpty())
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
    QAbstractSocket* socket = tls ? static_cast<QAbstractSocket*>(new QSslSocket(this)) : new QTcpSocket(this);
    // The socket holds back the connection beyond this, so a fast server cannot outrun the sink.
    socket->setReadBufferSize(kReadBufferBytes);
    // An application-wide proxy would otherwise apply, and the connection would go there instead
    // of to the judged address.
    socket->setProxy(QNetworkProxy::NoProxy);
    // Listed before connecting, since attemptConnected() and the error handler ignore sockets that
    // are not in the list.
    m_attempts.append(socket);
    connect(socket, &QAbstractSocket::connected, this, [this, socket] { attemptConnected(socket); });
    connect(socket, &QAbstractSocket::readyRead, this, [this, socket] {
        if (socket == m_socket)
            onReadyRead();
    });
    // Bytes may still wait in the buffer, so the end is noted and left to drain(), which judges it
    // after reading them.
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
        if (socket != m_socket)
            return;
        m_closed = true;
        onReadyRead();
    });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError e) {
        if (socket == m_socket)
            onSocketError(e);
        else if (m_attempts.contains(socket))
            attemptFailed(socket);
    });
    const quint16 port = quint16(m_current.port(tls ? 443 : 80));
    if (tls) {
        auto* secure = static_cast<QSslSocket*>(socket);
        connect(secure, &QSslSocket::encrypted, this, [this, socket] {
            if (socket == m_socket)
                onEncrypted();
        });
        // The certificate is checked against the name, the connection goes to the judged address.
        secure->setPeerVerifyName(m_current.host());
        secure->connectToHostEncrypted(address.toString(), port, m_current.host());
    } else {
        socket->connectToHost(address, port);
    }
    // A silent address must not hold the others back for the whole hop.
    if (!m_addresses.isEmpty() && m_running && !m_socket)
        m_nextAttempt->start(m_timeouts.attemptDelayMs);
}

// For TLS this runs before the handshake: the first TCP connection wins, and a handshake that
// fails afterwards ends the fetch without trying another address.
void HttpFetch::attemptConnected(QAbstractSocket* socket)
{
    if (!m_running || m_socket || !m_attempts.contains(socket))
        return;
    // The first connection carries the hop; the others are given up.
    m_attempts.removeOne(socket);
    m_nextAttempt->stop();
    m_addresses.clear();
    const QList<QAbstractSocket*> others = std::exchange(m_attempts, {});
    for (QAbstractSocket* a : others)
        abortSocket(a, this);
    // A fresh reader for each hop, so no status or fields of a redirect answer remain.
    m_reader = HttpAnswerReader();
    m_sent = false;
    m_closed = false;
    m_socket = socket;
    // A TLS socket sends its request from onEncrypted(), after the certificate check.
    if (!qobject_cast<QSslSocket*>(socket))
        sendRequest();
}

void HttpFetch::attemptFailed(QAbstractSocket* socket)
{
    // This address did not take the connection: the next one of the same name may, at once.
    m_transportError = socket->errorString();
    m_attempts.removeOne(socket);
    abortSocket(socket, this);
    // Queued because the error may be emitted while connectNext() is still inside the connect call
    // for this socket; calling it directly would nest.
    QMetaObject::invokeMethod(this, [this, hop = m_hop] {
        if (hop == m_hop && m_running)
            connectNext();
    }, Qt::QueuedConnection);
}

void HttpFetch::onEncrypted()
{
    auto* secure = qobject_cast<QSslSocket*>(m_socket.data());
    if (!secure)
        return;
    // The TLS layer also takes the common name when the alternative names do not match.
    if (!certificateNamesHost(secure->peerCertificate(), m_current.host())) {
        m_transportError = QStringLiteral("the certificate's alternative names do not name %1").arg(m_current.host());
        end(DownloadAnswer::Failure::Certificate);
        return;
    }
    sendRequest();
}

void HttpFetch::sendRequest()
{
    QByteArray target = m_current.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    // An address without a path but with a query "?x=1" becomes "/?x=1", since a request target
    // has to start with a slash.
    if (!target.startsWith('/'))
        target.prepend('/');
    // User name and password are left out of the Host field; an explicit port stays in it.
    const QByteArray host = m_current.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1();
    // The body as sent, counted against the cap as it arrives: nothing to inflate.
    const QByteArray head = "GET " + target + " HTTP/1.1\r\nHost: " + host +
                            "\r\nAccept-Encoding: identity\r\nConnection: close\r\nUser-Agent: Corvane-II-Editor\r\n\r\n";
    // From here on onSocketError() no longer reads an error as a failed handshake.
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
    // Handshake errors count as Certificate as long as no request was sent; other socket errors
    // are Transport.
    auto* secure = qobject_cast<QSslSocket*>(m_socket.data());
    if (secure && !m_sent && !secure->sslHandshakeErrors().isEmpty()) {
        end(DownloadAnswer::Failure::Certificate);
        return;
    }
    end(DownloadAnswer::Failure::Transport);
}

// The size limits of the reader have no failure of their own here and are told as Malformed.
DownloadAnswer::Failure HttpFetch::readerFailure(HttpAnswerReader::Error error)
{
    using E = HttpAnswerReader::Error;
    switch (error) {
    case E::TransferCoding: return DownloadAnswer::Failure::Encoding;
    case E::Length: return DownloadAnswer::Failure::Length;
    case E::Truncated: return DownloadAnswer::Failure::Truncated;
    case E::Unframed: return DownloadAnswer::Failure::Unframed;
    case E::None:
    case E::Malformed:
    case E::HeadTooLarge:
    case E::ChunkLineTooLong: break;
    }
    return DownloadAnswer::Failure::Malformed;
}

// True means that the body may be read. On false the fetch has ended or another hop has begun, and
// the caller must stop using the bytes it holds.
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
        // Has to come before request(), which captures m_hop: the other way round the new lookup
        // would carry an outdated number and be ignored.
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

// Runs inside the reader's feed(), so a failure is recorded and consume() ends the fetch once
// feed() has returned. Further pieces from the same call are dropped.
void HttpFetch::onBody(const char* data, qsizetype size)
{
    if (m_bodyFailure != DownloadAnswer::Failure::None || size <= 0)
        return;
    // Counted before the sink sees the bytes, so a piece refused by the count does not reach it.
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
            // Loops even when no bytes are left: for a Content-Length of 0 the reader is already
            // Done, and the next pass ends the fetch without waiting for more data.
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
    // A slot on progress() may have stopped the fetch meanwhile.
    return m_running && m_socket;
}

void HttpFetch::onReadyRead()
{
    // Bytes are moved in the next turn, at most one buffer's worth per turn.
    if (m_drainQueued)
        return;
    // One queued call serves many signals; drain() clears the flag before it reads, so later
    // signals queue a new turn.
    m_drainQueued = true;
    QMetaObject::invokeMethod(this, &HttpFetch::drain, Qt::QueuedConnection);
}

void HttpFetch::drain()
{
    m_drainQueued = false;
    if (!m_socket || !m_running)
        return;
    // Remembered because consume() may follow a redirect, after which the rest of this turn no
    // longer concerns the running hop.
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
    // The time limit is renewed by body bytes the sink accepted; head bytes or chunk framing alone
    // do not extend it.
    if (m_bodyMoved > 0) {
        m_timer->start(m_timeouts.receiveMs);
        Q_EMIT progress(m_answer.received(), m_answer.total());
    }
    // Comes before the m_closed test, so data left in the buffer is read before the answer is
    // judged by the end of the connection.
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

// Does nothing when no fetch runs, so a late stop brings no second finished().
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
    // Without a forced failure m_answer gives its own verdict, which is why the signal carries
    // m_answer.failure() and not the argument.
    if (forced == DownloadAnswer::Failure::None)
        m_answer.finished(false);
    else
        m_answer.fail(forced);
    // The sockets, the running flag and the sink are cleared before finished() is emitted, so a
    // slot may call start() again at once.
    dropSocket();
    m_running = false;
    m_drainQueued = false;
    m_sink = nullptr;
    Q_EMIT finished(m_answer.failure());
}
