#include "Views/AppStartup.h"

#include <QApplication>
#include <QFont>
#include <QLocale>

#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "model/global/GlobalSoftwareSettings.h"
#include "model/global/VNGlobalEQModel.h"
#include "res/AppPreferences.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"

AppStartup::Settings AppStartup::getGlobalPreferences(const QString& systemLanguageCode)
{
    VNGlobalEQModel::sharedInstance().initSPreferences();
    AppPreferences& prefs = AppPreferences::instance();
    Settings s;
    s.windowSize = QSize(qRound(prefs.windowWidth()), qRound(prefs.windowHeight()));
    s.languageCode = prefs.softwareLanguage(systemLanguageCode);
    auto& soft = GlobalSoftwareSettings::sharedInstance();
    soft.modelNoteVisibility = prefs.modelNoteVisibility();
    soft.categoryList = prefs.categoryList();
    soft.firstInstallation = prefs.firstInstallation();
    return s;
}

QString AppStartup::systemLanguageCode() { return QLocale::languageToCode(QLocale::system().language()); }

void AppStartup::installFonts()
{
    const QString family = QString::fromLatin1(VNFonts::family());
    QFont::insertSubstitutions(family, {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC"),
                                        QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK JP")});
    QFont f(family);
    f.setPixelSize(14);
    QApplication::setFont(f);
}

AppWindow* AppStartup::run(bool connectDevice, const QString& systemLanguage)
{
    const Settings s = getGlobalPreferences(systemLanguage.isEmpty() ? systemLanguageCode() : systemLanguage);
    const QString locale = VNLocalizations::localeForLanguageCode(s.languageCode);
    VNLocalizations::setCurrentLocale(locale);
    QLocale::setDefault(locale == QLatin1String("zh_CN") ? QLocale(QLocale::Chinese, QLocale::China)
                                                          : QLocale(QLocale::English, QLocale::UnitedStates));
    installFonts();

    AppPreferences& prefs = AppPreferences::instance();
    VNColors::setAppMainColor(prefs.colorId());
    VNFonts::applyFontSizeChoice(prefs.fontSize());
    if (!prefs.updateServiceHost().isEmpty())
        vn_functions::setUpdateServiceHost(prefs.updateServiceHost());

    auto* window = new AppWindow;
    window->showAtStoredSize(s.windowSize, !GlobalSoftwareSettings::sharedInstance().firstInstallation);
    Q_UNUSED(connectDevice);
    return window;
}
