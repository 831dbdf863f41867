#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

#include "Views/Global/Firmware/DownloadAnswer.h"

class DownloadFolder;
class QHostInfo;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Fetches one file into the private download folder. The body streams into
// a fresh partial file that is moved into place only when the answer is
// complete (see DownloadAnswer); on any failure, stall or cancel the partial
// file is removed and nothing is left under the file's name.
//
// Memory stays bounded whatever the server sends: the reply buffers at most
// kReadBufferBytes (the network thread stops reading the socket beyond it),
// and each turn of the event loop moves at most that much to the partial file
// before it lets other work run. Redirects are followed here, hop by hop, under
// DownloadAnswer's rule; each hop's name is resolved first and its addresses
// judged (RedirectChain) before anything is sent to them. The body is asked
// for without content coding and a compressed one is refused.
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
    void send();
    void onMetaData();
    void onReadyRead();
    void drain();
    void end(DownloadAnswer::Failure forced);
    void judgeHeaders();
    void discardPartial();
    void dropReply();
    // Why writing failed, from errno: a full disk, or the folder.
    static DownloadAnswer::Failure storageFailure(int error);

    QNetworkAccessManager* m_net;
    QPointer<QNetworkReply> m_reply;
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
