/*
 * Reads and writes the user's preferences through one QSettings object that is created on first
 * use and shared by the process. A getter looks its key up at each call and falls back to a
 * default when the value is missing or unusable; a setter hands the value to QSettings, which
 * writes it out later or at sync(). instance() opens the store on demand, while openStore() and
 * closeStore() replace or drop it, so a reference from instance() must not be kept across either
 * call.
 */
#include "res/AppPreferences.h"

#include <QCoreApplication>
#include <QSettings>

namespace {

// These strings are the stored names, case included: renaming one makes values saved under the old
// name read as missing.
const QString kWindowWidth = QStringLiteral("window_width");
const QString kWindowHeight = QStringLiteral("window_height");
const QString kSoftwareLanguage = QStringLiteral("software_language");
const QString kModelNoteVisibility = QStringLiteral("ModelNoteVisibility");
const QString kCategoryList = QStringLiteral("CategoryList");
const QString kFirstInstallation = QStringLiteral("firstInstallation");
const QString kFontSize = QStringLiteral("font_size");
const QString kColorId = QStringLiteral("color_id");
const QString kSoftwarePath = QStringLiteral("software_path");
const QString kIrImportFolder = QStringLiteral("ir_import_folder");
const QString kUpdateServiceHost = QStringLiteral("update_service_host");
const QString kWebsiteHost = QStringLiteral("website_host");
const QString kFileStorageHost = QStringLiteral("file_storage_host");

std::unique_ptr<AppPreferences>& slot()
{
    static std::unique_ptr<AppPreferences> p;
    return p;
}

QString& storePath()
{
    static QString path;
    return path;
}

// A stored value that is missing or not of the expected kind falls back to the default.
double readDouble(const QSettings& s, const QString& key, double def)
{
    bool ok = false;
    const double v = s.value(key).toDouble(&ok);
    // The v > 0 test also turns down zero, negatives and NaN, none of which can be a window size.
    return ok && v > 0 ? v : def;
}

bool readBool(const QSettings& s, const QString& key, bool def)
{
    const QVariant v = s.value(key);
    if (!v.isValid())
        return def;
    // A bool set in this run and the text read back from a file both become "true" or "false"
    // here; other text, such as "yes", gives def.
    const QString t = v.toString().trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    return def;
}

}  // namespace

AppPreferences::AppPreferences(const QString& directory)
{
    // The same store a default-constructed QSettings opens, so every part of the
    // program that keeps a preference writes to this one file.
    if (!directory.isEmpty())
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, directory);
    QString org = QCoreApplication::organizationName();
    QString app = QCoreApplication::applicationName();
    if (org.isEmpty())
        org = QStringLiteral("Vantor");
    if (app.isEmpty())
        app = QStringLiteral("kx264");
    // Built after setPath, which affects only QSettings objects created later.
    m_settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, org, app);
}

AppPreferences& AppPreferences::instance()
{
    auto& p = slot();
    // After closeStore() this reopens the same directory, since storePath() is kept. The
    // constructor is private, so make_unique cannot be used.
    if (!p)
        p.reset(new AppPreferences(storePath()));
    return *p;
}

void AppPreferences::openStore(const QString& directory)
{
    // Pending values reach the old store before the constructor below can change the settings
    // path.
    if (slot())
        slot()->sync();
    storePath() = directory;
    slot().reset(new AppPreferences(directory));
}

void AppPreferences::closeStore()
{
    if (slot())
        slot()->sync();
    slot().reset();
}

double AppPreferences::windowWidth() const { return readDouble(*m_settings, kWindowWidth, kDesignWidth); }
double AppPreferences::windowHeight() const { return readDouble(*m_settings, kWindowHeight, kDesignHeight); }

void AppPreferences::setWindowSize(double width, double height)
{
    // Stored unchecked, as the getters do the checking: after setWindowSize(0, 600) the width
    // reads as 1300 and the height as 600.
    m_settings->setValue(kWindowWidth, width);
    m_settings->setValue(kWindowHeight, height);
}

QString AppPreferences::softwareLanguage(const QString& systemLanguageCode) const
{
    const QVariant v = m_settings->value(kSoftwareLanguage);
    // A stored empty string still counts as a choice and is returned as it is.
    return v.isValid() ? v.toString() : systemLanguageCode;
}

bool AppPreferences::hasSoftwareLanguage() const { return m_settings->contains(kSoftwareLanguage); }
void AppPreferences::setSoftwareLanguage(const QString& code) { m_settings->setValue(kSoftwareLanguage, code); }

bool AppPreferences::modelNoteVisibility() const { return readBool(*m_settings, kModelNoteVisibility, true); }
void AppPreferences::setModelNoteVisibility(bool on) { m_settings->setValue(kModelNoteVisibility, on); }
bool AppPreferences::categoryList() const { return readBool(*m_settings, kCategoryList, false); }
void AppPreferences::setCategoryList(bool on) { m_settings->setValue(kCategoryList, on); }
bool AppPreferences::firstInstallation() const { return readBool(*m_settings, kFirstInstallation, true); }
void AppPreferences::setFirstInstallation(bool on) { m_settings->setValue(kFirstInstallation, on); }

int AppPreferences::fontSize() const
{
    bool ok = false;
    const int v = m_settings->value(kFontSize).toInt(&ok);
    // Any stored integer passes, also outside 0 to 2; VNFonts::applyFontSizeChoice keeps its
    // offset for those.
    return ok ? v : kDefaultFontSize;
}
void AppPreferences::setFontSize(int size) { m_settings->setValue(kFontSize, size); }

qint64 AppPreferences::colorId() const
{
    bool ok = false;
    // The default 0xFFF4B755 is 4294227797, above the largest 32-bit int, so the value is read as
    // 64 bits.
    const qint64 v = m_settings->value(kColorId).toLongLong(&ok);
    return ok ? v : kDefaultColorId;
}
void AppPreferences::setColorId(qint64 argb) { m_settings->setValue(kColorId, argb); }

QString AppPreferences::softwarePath() const { return m_settings->value(kSoftwarePath).toString(); }
void AppPreferences::setSoftwarePath(const QString& path) { m_settings->setValue(kSoftwarePath, path); }

QString AppPreferences::irImportFolder() const { return m_settings->value(kIrImportFolder).toString(); }
void AppPreferences::setIrImportFolder(const QString& folder) { m_settings->setValue(kIrImportFolder, folder); }

// Trimming makes a host of blanks alone read as empty, the same as none stored; the folder paths
// above are returned untrimmed.
QString AppPreferences::updateServiceHost() const { return m_settings->value(kUpdateServiceHost).toString().trimmed(); }
void AppPreferences::setUpdateServiceHost(const QString& host) { m_settings->setValue(kUpdateServiceHost, host); }

QString AppPreferences::websiteHost() const { return m_settings->value(kWebsiteHost).toString().trimmed(); }
void AppPreferences::setWebsiteHost(const QString& host) { m_settings->setValue(kWebsiteHost, host); }

QString AppPreferences::fileStorageHost() const { return m_settings->value(kFileStorageHost).toString().trimmed(); }
void AppPreferences::setFileStorageHost(const QString& host) { m_settings->setValue(kFileStorageHost, host); }

// QSettings::sync also takes in changes other processes made to the same store.
void AppPreferences::sync() { m_settings->sync(); }
