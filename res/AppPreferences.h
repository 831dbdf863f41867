#pragma once

#include <QSize>
#include <QString>
#include <memory>

class QSettings;

// The one owner of every stored preference: keys, types and defaults live here and
// nowhere else. Backed by QSettings; the store is opened once per run.
class AppPreferences {
public:
    static constexpr int kDesignWidth = 1300;
    static constexpr int kDesignHeight = 740;
    static constexpr int kDefaultFontSize = 1;
    static constexpr qint64 kDefaultColorId = 0xFFF4B755LL;

    static AppPreferences& instance();

    // Opens (or reopens) the store. A directory moves the user's settings folder
    // there for the whole process (tests, portable runs); empty keeps the standard one.
    static void openStore(const QString& directory = QString());
    // Writes what is pending and lets go of the store, so that nothing is
    // written at exit: a test closes it before it removes the store's folder.
    // The next instance() opens it again.
    static void closeStore();

    double windowWidth() const;
    double windowHeight() const;
    void setWindowSize(double width, double height);

    // The stored language code, or the given system one when none is stored.
    QString softwareLanguage(const QString& systemLanguageCode) const;
    bool hasSoftwareLanguage() const;
    void setSoftwareLanguage(const QString& code);

    bool modelNoteVisibility() const;
    void setModelNoteVisibility(bool on);
    bool categoryList() const;
    void setCategoryList(bool on);
    bool firstInstallation() const;
    void setFirstInstallation(bool on);

    int fontSize() const;
    void setFontSize(int size);
    qint64 colorId() const;
    void setColorId(qint64 argb);

    QString softwarePath() const;
    void setSoftwarePath(const QString& path);

    // The folder the IR import's file dialog last picked from; empty at first.
    QString irImportFolder() const;
    void setIrImportFolder(const QString& folder);

    // Base address (scheme and host, optionally port) of the version service. There
    // is no built-in value: without one, version checks are not made.
    QString updateServiceHost() const;
    void setUpdateServiceHost(const QString& host);

    // Base address of the maker's web site (news, about and support pages). No
    // built-in value: without one (or without https) the links stay disabled.
    QString websiteHost() const;
    void setWebsiteHost(const QString& host);

    // Base address of the maker's file storage (firmware images, installers). No
    // built-in value: without one, nothing is downloaded.
    QString fileStorageHost() const;
    void setFileStorageHost(const QString& host);

    // Writes pending changes to disk.
    void sync();

    QSettings& settings() { return *m_settings; }

private:
    explicit AppPreferences(const QString& directory);
    std::unique_ptr<QSettings> m_settings;
};
