#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

#include "net/DownloadAnswer.h"
#include "net/HttpAnswerReader.h"

class QSslCertificate;
class QTimer;

// One GET over the editor's own connection (HTTP/1.1 over a socket, TLS for
// https), read by HttpAnswerReader, so that memory stays bounded whatever the
// server sends: the socket buffers at most kReadBufferBytes, each turn of the
// event loop hands at most that much to the sink before it lets other work
// run, and a head or chunk line that does not end is refused within a few KiB
// instead of being gathered until a time-out. Redirects are followed here,
// hop by hop, under DownloadAnswer's rule; each hop's name is resolved first,
// its addresses judged (RedirectChain), and the connection made to those very
// addresses. The body is asked for without content coding and a coded one is
// refused; it is counted against the cap before the sink sees it.
//
// A name with several addresses is tried as dual-stack clients do: the next
// address starts attemptDelayMs after the one before while that one is still
// pending (at once when it was refused), all within the hop's connectMs, and
// the first to connect carries the hop. On https the certificate must be one
// the system trusts and, when it lists alternative names, name the host among
// them; the common name counts only for a certificate without any.
//
// Downloads (a file) and the version check (a small answer in memory) both
// fetch through this, each with its own sink, cap and time-outs.
class HttpFetch : public QObject {
    Q_OBJECT
public:
    struct Timeouts {
        int connectMs = 10000;  // from each hop's start until the answer's head arrives
        int receiveMs = 60000;  // longest silence while the body arrives
        int attemptDelayMs = 250;  // before the next address of a name is tried beside a pending one
    };
    // Looks a host name up and calls done, on context's thread and only while
    // context lives, with its addresses (none, and why, when it did not resolve).
    using Resolved = std::function<void(const QList<QHostAddress>& addresses, const QString& error)>;
    using Resolver = std::function<void(const QString& host, QObject* context, Resolved done)>;
    // Takes the body's bytes as they are read (already within the cap); any
    // failure but None ends the fetch with it.
    using Sink = std::function<DownloadAnswer::Failure(const char* data, qsizetype size)>;

    static constexpr qint64 kReadBufferBytes = 256 * 1024;

    explicit HttpFetch(QObject* parent = nullptr);
    ~HttpFetch() override;

    void setTimeouts(Timeouts t) { m_timeouts = t; }

    // The lookup every fetch uses from the next hop on; an empty one puts the
    // system's (QHostInfo) back. Tests give names the addresses they need.
    static void setResolver(Resolver r);
    // Whether a certificate the system trusts names host: with alternative
    // names (DNS or IP), host must be one of them (a DNS name whose left-most
    // label is "*" stands for one label); without any, the common name has
    // already been checked by the TLS layer.
    static bool certificateNamesHost(const QSslCertificate& certificate, const QString& host);
    // The addresses in the order they are tried: the two families taking
    // turns, starting with the family of the first.
    static QList<QHostAddress> tryingOrder(const QList<QHostAddress>& addresses);

    // Starts fetching url, at most cap bytes of body. False (nothing started,
    // no signal) while one runs or for an address that is not allowed.
    bool start(const QUrl& url, qint64 cap, Sink sink);
    bool isRunning() const { return m_running; }
    // Ends the fetch now; finished(why) follows.
    void stop(DownloadAnswer::Failure why);

    // The answer's rules, as far as this fetch went.
    const DownloadAnswer& answer() const { return m_answer; }
    // What the name lookup or the socket said, after a Transport failure.
    QString transportError() const { return m_transportError; }

Q_SIGNALS:
    // At the head of the final answer (0 received), and after each turn that
    // moved body bytes; total is -1 while the server announced no length.
    void progress(qint64 received, qint64 total);
    // None: the body is complete (answer() is Complete). Emitted once the fetch
    // no longer runs, so a slot may start the next one.
    void finished(DownloadAnswer::Failure failure);

private:
    void request(const QUrl& url);
    void hopResolved(const QList<QHostAddress>& addresses, const QString& error);
    // Starts a connection to the next judged address beside those pending.
    void connectNext();
    void attemptConnected(QAbstractSocket* socket);
    void attemptFailed(QAbstractSocket* socket);
    void onEncrypted();
    void sendRequest();
    void onSocketError(QAbstractSocket::SocketError error);
    void onReadyRead();
    void drain();
    // Feeds bytes of the answer on; false when the fetch or its hop ended.
    bool consume(const char* data, qsizetype size);
    // The head is read: judged, and the next hop, the body or the end follows.
    bool onHead();
    void onBody(const char* data, qsizetype size);
    void end(DownloadAnswer::Failure forced);
    void dropSocket();
    static DownloadAnswer::Failure readerFailure(HttpAnswerReader::Error error);

    QPointer<QAbstractSocket> m_socket;  // the connection that carries this hop
    QList<QAbstractSocket*> m_attempts;  // connections of this hop still being made
    HttpAnswerReader m_reader;
    QList<QHostAddress> m_addresses;  // the judged addresses of this hop not yet tried
    QTimer* m_nextAttempt;
    bool m_sent = false;              // the request went out on this hop's connection
    bool m_closed = false;            // the server ended this hop's connection
    DownloadAnswer::Failure m_bodyFailure = DownloadAnswer::Failure::None;
    qint64 m_bodyMoved = 0;
    QTimer* m_timer;
    Timeouts m_timeouts;
    DownloadAnswer m_answer{0};
    Sink m_sink;
    QUrl m_current;
    QByteArray m_chunk;
    QString m_transportError;
    bool m_drainQueued = false;
    bool m_running = false;
    quint64 m_hop = 0;  // which hop a lookup's answer or a queued turn belongs to
};
