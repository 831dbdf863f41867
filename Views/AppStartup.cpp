/*
 * Brings the editor up and joins it to the unit. The run method reads the stored settings, applies
 * language, fonts, style and colours, and only then builds the window, so that the first pages are
 * made with the final values. The device link comes last: the preset bridge is installed, the
 * controller's signals are wired to the page, dialogs and toasts, the page gets its firmware
 * hooks, and initState starts the work. Most state lives in shared instances, so later code reads
 * the settings from there and not from the returned struct.
 */
#include "Views/AppStartup.h"

#include "Views/Editor/ir/IrImportFlow.h"
#include "Views/Editor/presetlist/PresetListSourceController.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <memory>
#include <QFont>
#include <QLocale>
#include <algorithm>

#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/ConnectPageController.h"
#include "Views/Global/Firmware/FirmwareUpWidget.h"
#include "Views/Global/Firmware/UpdateCheckFlow.h"
#include "Views/Global/SoftwareSetWidget.h"
#include "dialog/LoadingDialog.h"
#include "dialog/Toast.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/global/GlobalDataStruct.h"
#include "model/global/GlobalSoftwareSettings.h"
#include "model/global/VNGlobalEQModel.h"
#include "model/preset/PresetDeviceBridge.h"
#include "model/preset/VNModelPresetControl.h"
#include "net/DownloadFolder.h"
#include "provider/EffectChainProvider.h"
#include "res/AppPreferences.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/VNDevice.h"
#include "usb_tools/VNDeviceManager.h"
#include "vn_components_package/AppStyle.h"
#include "vn_components_package/RouteHost.h"

AppStartup::Settings AppStartup::getGlobalPreferences(const QString& systemLanguageCode)
{
    VNGlobalEQModel::sharedInstance().initSPreferences();
    AppPreferences& prefs = AppPreferences::instance();
    Settings s;
    // Bounded before rounding: a stored "inf" or 1e300 must not overflow the int.
    auto pixels = [](double v) { return qRound(std::min(v, double(AppStartup::kMaxStoredWindowSide))); };
    // A stored 1e300 becomes 100000, and 1300.4 becomes 1300. Only the upper end is bounded here,
    // because showAtStoredSize raises a side that is too small to the design size.
    s.windowSize = QSize(pixels(prefs.windowWidth()), pixels(prefs.windowHeight()));
    s.languageCode = prefs.softwareLanguage(systemLanguageCode);
    auto& soft = GlobalSoftwareSettings::sharedInstance();
    soft.modelNoteVisibility = prefs.modelNoteVisibility();
    soft.categoryList = prefs.categoryList();
    soft.firstInstallation = prefs.firstInstallation();
    return s;
}

// The region is dropped, so systems set to mainland China and to Taiwan both give "zh".
QString AppStartup::systemLanguageCode() { return QLocale::languageToCode(QLocale::system().language()); }

void AppStartup::installFonts()
{
    const QString family = QString::fromLatin1(VNFonts::family());
    // Qt tries the substitutes in this order. Latin text is served by the first font, and the
    // Simplified Chinese font stands before the Japanese one so that characters common to both
    // take their Chinese shapes.
    QFont::insertSubstitutions(family, {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC"),
                                        QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK JP")});
    QFont f(family);
    // A size in pixels, not points, keeps the text from changing with the screen's DPI.
    f.setPixelSize(14);
    QApplication::setFont(f);
}

AppWindow* AppStartup::run(bool connectDevice, const QString& systemLanguage)
{
    // The effect catalogue is parsed on a worker from the first moment and
    // swapped in on this thread when ready; nothing below waits for it.
    VNModelManagerCenter::sharedInstance();
    // A language passed in replaces the system's, which lets a caller start with a known one. An
    // empty string means to ask the system.
    const Settings s = getGlobalPreferences(systemLanguage.isEmpty() ? systemLanguageCode() : systemLanguage);
    const QString locale = VNLocalizations::localeForLanguageCode(s.languageCode);
    VNLocalizations::setCurrentLocale(locale);
    // This sets what a default-constructed QLocale uses from here on, so it comes before any
    // widget that formats dates or numbers. Every locale other than zh_CN gets US English.
    QLocale::setDefault(locale == QLatin1String("zh_CN") ? QLocale(QLocale::Chinese, QLocale::China)
                                                          : QLocale(QLocale::English, QLocale::UnitedStates));
    installFonts();
    AppStyle::install();

    AppPreferences& prefs = AppPreferences::instance();
    // Colour and font size are applied before the window exists, so its pages need no second pass
    // to pick them up.
    VNColors::setAppMainColor(prefs.colorId());
    VNFonts::applyFontSizeChoice(prefs.fontSize());
    // With no stored host, the one already in use stays.
    if (!prefs.updateServiceHost().isEmpty())
        vn_functions::setUpdateServiceHost(prefs.updateServiceHost());

    SoftwareSetWidget::setCheckUpdateHandler([] {
        // The installer is saved; it is opened only once its publisher verifies.
        DownloadFolder().remove(UpdateCheckFlow::installerFileName());
        // The device name and firmware version are read when the user asks for the check, not at
        // start-up, so they match the unit connected at that moment.
        UpdateCheckFlow::instance().start(UpdateCheckFlow::Kind::Editor, vn_functions::connectedDeviceName(),
                                          GlobalDataStruct::sharedInstance().firwareVersion,
                                          [] { UpdateCheckFlow::instance().acceptEditorOffer(); });
    });

    auto* window = new AppWindow;
    // On a first installation the window starts with a fixed size. It becomes resizable when the
    // connect page reports that its tips were closed.
    window->showAtStoredSize(s.windowSize, !GlobalSoftwareSettings::sharedInstance().firstInstallation);
    if (connectDevice)
        attachDeviceLink(window);
    return window;
}

// Order matters here: the bridge goes in first, then every connection and hook, and initState
// last. The page and window are the context objects of the connections, so Qt drops them when the
// receiver is destroyed.
ConnectPageController* AppStartup::attachDeviceLink(AppWindow* window)
{
    // The preset model answers every reply before any page hears of it.
    PresetDeviceBridge::install(VNModelPresetControl::sharedInstance());
    IrImportFlow::install();
    auto* ctl = new ConnectPageController(window);
    ConnectPage* page = window->connectPage();
    RouteHost* routes = window->routes();
    // Asks for the current device at each call, because it changes as units come and go. With no
    // device the name is empty.
    auto deviceName = [] {
        VNDevice* d = VNDeviceManager::instance().getCurrentDevice();
        return d ? d->name() : QString();
    };
    QObject::connect(ctl, &ConnectPageController::statusChanged, page,
                     [page, deviceName](ConnectionStatus st) { page->setStatus(st, deviceName()); });
    QObject::connect(ctl, &ConnectPageController::progressChanged, page, &ConnectPage::setProgress);
    QObject::connect(ctl, &ConnectPageController::firmwarePathChanged, page, &ConnectPage::setFirmwarePathWaiting);
    // Both lambdas share this one handle. The QPointer turns null when the route is destroyed,
    // however it was closed, so a repeated show request opens no second dialog and a late close
    // request does nothing.
    auto loading = std::make_shared<QPointer<Route>>();
    QObject::connect(ctl, &ConnectPageController::showLoadingDialog, page, [loading] {
        if (!*loading)
            *loading = LoadingDialog::open();
    });
    QObject::connect(ctl, &ConnectPageController::closeLoadingDialog, page, [routes, loading] {
        if (*loading)
            routes->remove(*loading);
    });
    // A copied slot belongs to the unit it came from.
    QObject::connect(ctl, &ConnectPageController::clearCopyData, window,
                     [window] { window->effectChain()->clearCopyData(); });
    // A search belongs to the unit it was typed for: the next unit's list shows whole.
    QObject::connect(ctl, &ConnectPageController::clearPresetSearch, window, [] {
        // The shared controller can be null, and then there is no search to clear.
        if (PresetListSourceController* list = PresetListSourceController::shared())
            list->setSearchText(QString());
    });
    // A download's progress alert outlives the unit: the download goes on, and its Cancel with it.
    QObject::connect(ctl, &ConnectPageController::closeRoutesAboveFirst, page,
                     [routes] { routes->popUntilFirst(UpdateCheckFlow::instance().progressAlert()); });
    // A chain that timed out is a failure: the warning sign, not the tick.
    QObject::connect(ctl, &ConnectPageController::showTimeoutText, page,
                     [](const QString& t) { ExToast::showErrorToast(vnTr(t)); });
    // The controller's notices are failures; its one success comes translated.
    QObject::connect(ctl, &ConnectPageController::showToast, page,
                     [](const QString& t) { ExToast::showErrorToast(vnTr(t)); });
    QObject::connect(ctl, &ConnectPageController::showSuccessToast, page,
                     [](const QString& t) { ExToast::showSuccessToast(t); });
    QObject::connect(ctl, &ConnectPageController::transferPhaseChanged, page, &ConnectPage::setTransferPhase);
    QObject::connect(ctl, &ConnectPageController::silentUnitChanged, page, &ConnectPage::setSilentUnit);
    QObject::connect(ctl, &ConnectPageController::keptFirmwareReady, page,
                     [ctl] { FirmwareUpWidget::offerKeptImage(ctl); });
    // The hooks keep plain pointers to the window and the controller, so the page must not call
    // them once either is destroyed.
    ConnectPage::FirmwareHooks hooks;
    hooks.chooseFile = [window] {
        // Cancelling the dialog returns a null string, so the caller has to expect an empty path.
        return QFileDialog::getOpenFileName(window, QString(), QString(), QString());
    };
    hooks.deviceAttached = [ctl] { return ctl->deviceAttached(); };
    hooks.isDeviceFirmware = [ctl](const QByteArray& b) { return ctl->isDeviceFirmware(b); };
    hooks.startTransfer = [ctl](const QString& path) { ctl->startFirmwareTransfer(path); };
    page->setFirmwareHooks(hooks);
    // Must stay last: a signal sent before the connections above exist would be lost, and the page
    // would miss that state.
    ctl->initState();
    return ctl;
}
