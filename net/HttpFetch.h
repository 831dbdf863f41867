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

class QHostInfo;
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
// Downloads (a file) and the version check (a small answer in memory) both
// fetch through this, each with its own sink, cap and time-outs.
class HttpFetch : public QObject {
    Q_OBJECT
public:
    struct Timeouts {
        int connectMs = 10000;  // from each hop's start until the answer's head arrives
        int receiveMs = 60000;  // longest silence while the body arrives
    };
    // Takes the body's bytes as they are read (already within the cap); any
    // failure but None ends the fetch with it.
    using Sink = std::function<DownloadAnswer::Failure(const char* data, qsizetype size)>;

    static constexpr qint64 kReadBufferBytes = 256 * 1024;

    explicit HttpFetch(QObject* parent = nullptr);
    ~HttpFetch() override;

    void setTimeouts(Timeouts t) { m_timeouts = t; }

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
    void hopResolved(const QHostInfo& info);
    void connectNext();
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

    QPointer<QAbstractSocket> m_socket;
    HttpAnswerReader m_reader;
    QList<QHostAddress> m_addresses;  // the judged addresses of this hop not yet tried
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
    int m_lookupId = -1;
    quint64 m_hop = 0;  // which hop a lookup's answer or a queued turn belongs to
};
