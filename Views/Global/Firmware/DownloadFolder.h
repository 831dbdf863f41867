#pragma once

#include <QString>

// The private per-user folder downloads are saved in: created 0700, owned by
// this user, never a link, under the user's cache location rather than a
// shared temporary path where anyone could plant a file or a link first.
// Every file operation inside goes through the folder's descriptor and never
// follows a link.
class DownloadFolder {
public:
    // Opens (creating it when missing) the folder; isOpen() is false with a
    // reason in error() when it is not ours, not private or not a folder.
    DownloadFolder();
    explicit DownloadFolder(const QString& path);
    ~DownloadFolder();
    DownloadFolder(const DownloadFolder&) = delete;
    DownloadFolder& operator=(const DownloadFolder&) = delete;

    // The folder's path: the cache location's "downloads", or the one set for tests.
    static QString location();
    static void setLocationForTests(const QString& path);

    bool isOpen() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    QString error() const { return m_error; }
    QString filePath(const QString& name) const;

    // Removes the file of that name (a link is removed, never followed); true when none is left.
    bool remove(const QString& name);
    // A new, empty, exclusive file for a download in progress; -1 on failure.
    int createPartial(QString* partName);
    // Moves the finished partial file into place under name, in one step.
    bool commit(const QString& partName, const QString& name);

private:
    QString m_path;
    QString m_error;
    int m_fd = -1;
};
