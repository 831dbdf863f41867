#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

#include "Views/Global/Firmware/DownloadAnswer.h"

class DownloadFolder;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Fetches one file into the private download folder. The body streams into
// a fresh partial file that is moved into place only when the answer is
// complete (see DownloadAnswer); on any failure, stall or cancel the partial
// file is removed and nothing is left under the file's name.
class DownloadClient : public QObject {
    Q_OBJECT
public:
    struct Timeouts {
        int connectMs = 10000;  // until the answer's head arrives
        int receiveMs = 60000;  // longest silence while the body arrives
    };

    explicit DownloadClient(QObject* parent = nullptr);
    ~DownloadClient() override;

    // Used by clients made from now on (tests scale them down).
    static void setDefaultTimeouts(Timeouts t);
    static Timeouts defaultTimeouts();
    void setTimeouts(Timeouts t) { m_timeouts = t; }

    // Starts fetching url into fileName of the download folder, at most cap
    // bytes. Removes a file of that name first. False (nothing started, no
    // signal) while one runs, for an address that is not allowed, or when
    // the folder cannot be used.
    bool start(const QUrl& url, const QString& fileName, qint64 cap);
    bool isRunning() const { return m_reply != nullptr; }
    // Stops the download; finished(false, ...) follows with Cancelled.
    void cancel();

    const DownloadAnswer& answer() const { return m_answer; }

Q_SIGNALS:
    // total is -1 while the server announced no length.
    void progress(qint64 received, qint64 total);
    // path is the committed file when ok, empty otherwise.
    void finished(bool ok, const QString& path, DownloadAnswer::Failure failure);

private:
    void onReadyRead();
    void end(DownloadAnswer::Failure forced);
    void judgeHeaders();
    void discardPartial();

    QNetworkAccessManager* m_net;
    QPointer<QNetworkReply> m_reply;
    QTimer* m_timer;
    Timeouts m_timeouts;
    DownloadAnswer m_answer{0};
    std::unique_ptr<DownloadFolder> m_folder;
    QString m_fileName;
    QString m_partName;
    int m_fd = -1;
};
