#pragma once

#include <QByteArray>
#include <QString>

// The private per-user folder downloads are saved in: created 0700, owned by
// this user, never a link, under the user's cache location rather than a
// shared temporary path where anyone could plant a file or a link first.
//
// The folder is reached from "/" one component at a time through descriptors:
// every folder on the way must belong to root or this user and must not be
// writable by others unless it is sticky (like /tmp, where others cannot move
// or remove what is ours). A link on the way is read and its target walked the
// same way; the folder itself is never a link. Every file operation inside
// goes through the checked descriptor and never follows a link.
//
// Partial files (".part-" names) are locked while a download writes them, and
// are never seen under that name unlocked; opening the folder removes those
// nobody holds, such as the leftovers of an editor that ended mid-download.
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
    // The folder (or the folder on its way) that made it unusable; the path when unknown.
    QString errorWhere() const { return m_errorWhere.isEmpty() ? m_path : m_errorWhere; }
    QString filePath(const QString& name) const;

    // Removes the file of that name (a link is removed, never followed); true when none is left.
    bool remove(const QString& name);
    // A new, empty, exclusive and locked file for a download in progress; -1 on failure.
    int createPartial(QString* partName);
    // Moves the finished partial file into place under name, in one step.
    bool commit(const QString& partName, const QString& name);

    enum class Read { Ok, Missing, NotAFile, TooLarge, Unreadable };
    // Reads the regular file of that name through the folder (never a link), at most cap bytes.
    Read read(const QString& name, qint64 cap, QByteArray* out) const;

    // How many leftover partial files opening the folder removed.
    int sweptPartials() const { return m_swept; }

private:
    void sweepPartials();

    QString m_path;
    QString m_error;
    QString m_errorWhere;
    int m_fd = -1;
    int m_swept = 0;
};
