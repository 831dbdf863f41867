#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

#include "net/DownloadAnswer.h"
#include "net/HttpFetch.h"

class DownloadFolder;

// Fetches one file into the private download folder. The body streams into
// a fresh partial file that is moved into place only when the answer is
// complete (see DownloadAnswer); on any failure, stall or cancel the partial
// file is removed and nothing is left under the file's name.
//
// The transfer itself is HttpFetch's: the editor's own connection, its
// bounded reader, redirects judged hop by hop, no content coding. Each turn of
// the event loop moves at most kReadBufferBytes to the partial file, so a fast
// server cannot outrun the disk.
class DownloadClient : public QObject {
    Q_OBJECT
public:
    using Timeouts = HttpFetch::Timeouts;

    static constexpr qint64 kReadBufferBytes = HttpFetch::kReadBufferBytes;

    explicit DownloadClient(QObject* parent = nullptr);
    ~DownloadClient() override;

    // Used by clients made from now on (tests scale them down).
    static void setDefaultTimeouts(Timeouts t);
    static Timeouts defaultTimeouts();
    void setTimeouts(Timeouts t) { m_fetch->setTimeouts(t); }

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

    const DownloadAnswer& answer() const { return m_running ? m_fetch->answer() : m_answer; }

Q_SIGNALS:
    // total is -1 while the server announced no length.
    void progress(qint64 received, qint64 total);
    // path is the committed file when ok, empty otherwise.
    void finished(bool ok, const QString& path, DownloadAnswer::Failure failure);

private:
    DownloadAnswer::Failure store(const char* data, qsizetype size);
    void fetched();
    void discardPartial();
    // Why writing failed, from errno: a full disk, or the folder.
    static DownloadAnswer::Failure storageFailure(int error);

    HttpFetch* m_fetch;
    DownloadAnswer m_answer{0};  // the last download's, once it ended
    std::unique_ptr<DownloadFolder> m_folder;
    QString m_fileName;
    QString m_partName;
    DownloadAnswer::Failure m_startFailure = DownloadAnswer::Failure::None;
    QString m_where;
    int m_fd = -1;
    bool m_running = false;
};
