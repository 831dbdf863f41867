#pragma once

#include <QAbstractSocket>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

#include "Views/Global/Firmware/DownloadAnswer.h"
#include "Views/Global/Firmware/HttpAnswerReader.h"

class DownloadFolder;
class QHostInfo;
class QTimer;

// Fetches one file into the private download folder. The body streams into
// a fresh partial file that is moved into place only when the answer is
// complete (see DownloadAnswer); on any failure, stall or cancel the partial
// file is removed and nothing is left under the file's name.
//
// The connection is this client's own (HTTP/1.1 over a socket, TLS for
// https), read by HttpAnswerReader, so that memory stays bounded whatever the
// server sends: the socket buffers at most kReadBufferBytes, each turn of the
// event loop moves at most that much to the partial file before it lets other
// work run, and a head or chunk line that does not end is refused within a few
// KiB instead of being gathered until a time-out. Redirects are followed here,
// hop by hop, under DownloadAnswer's rule; each hop's name is resolved first,
// its addresses judged (RedirectChain), and the connection made to those very
// addresses. The body is asked for without content coding and a coded one is
// refused.
class DownloadClient : public QObject {
    Q_OBJECT
public:
    struct Timeouts {
        int connectMs = 10000;  // until the answer's head arrives
        int receiveMs = 60000;  // longest silence while the body arrives
    };

    static constexpr qint64 kReadBufferBytes = 256 * 1024;

    explicit DownloadClient(QObject* parent = nullptr);
    ~DownloadClient() override;

    // Used by clients made from now on (tests scale them down).
    static void setDefaultTimeouts(Timeouts t);
    static Timeouts defaultTimeouts();
    void setTimeouts(Timeouts t) { m_timeouts = t; }

    // Starts fetching url into fileName of the download folder, at most cap
    // bytes. Removes a file of that name first. False (nothing started, no
    // signal) while one runs, for an address that is not allowed, or when
    // the folder cannot be used; startFailure() and failureWhere() then say why.
    bool start(const QUrl& url, const QString& fileName, qint64 cap);
    // Why the last start() or download failed: Address, Storage (failureWhere()
    // names the folder or file that could not be used), or an answer's failure.
    DownloadAnswer::Failure startFailure() const { return m_startFailure; }
    QString failureWhere() const { return m_where; }
    bool isRunning() const { return m_running; }
    // Stops the download; finished(false, ...) follows with Cancelled.
    void cancel();

    const DownloadAnswer& answer() const { return m_answer; }

Q_SIGNALS:
    // total is -1 while the server announced no length.
    void progress(qint64 received, qint64 total);
    // path is the committed file when ok, empty otherwise.
    void finished(bool ok, const QString& path, DownloadAnswer::Failure failure);

private:
    void request(const QUrl& url);
    void hopResolved(const QHostInfo& info);
    void connectNext();
    void sendRequest();
    void onSocketError(QAbstractSocket::SocketError error);
    void onReadyRead();
    void drain();
    // Feeds bytes of the answer on; false when the download or its hop ended.
    bool consume(const char* data, qsizetype size);
    // The head is read: judged, and the next hop, the body or the end follows.
    bool onHead();
    void onBody(const char* data, qsizetype size);
    void end(DownloadAnswer::Failure forced);
    void discardPartial();
    void dropSocket();
    static DownloadAnswer::Failure readerFailure(HttpAnswerReader::Error error);
    // Why writing failed, from errno: a full disk, or the folder.
    static DownloadAnswer::Failure storageFailure(int error);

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
    std::unique_ptr<DownloadFolder> m_folder;
    QString m_fileName;
    QString m_partName;
    QUrl m_current;
    QByteArray m_chunk;
    bool m_drainQueued = false;
    DownloadAnswer::Failure m_startFailure = DownloadAnswer::Failure::None;
    QString m_where;
    int m_fd = -1;
    bool m_running = false;
    int m_lookupId = -1;
    quint64 m_hop = 0;  // which hop a lookup's answer belongs to
};
