#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestFirmwareImage.h"
#include "LocalHttpServer.h"
#include "Views/AppBar/VersionCheckService.h"
#include "Views/Global/Firmware/DownloadClient.h"
#include "Views/Global/Firmware/DownloadFolder.h"
#include "Views/Global/Firmware/FirmwareImageCheck.h"
#include "Views/Global/Firmware/UpdateCheckFlow.h"
#include "Widgets/controls/EQSliderWidget.h"
#include "dialog/DialogHelper.h"
#include "res/VNColors.h"
#include "Views/AppBar/AppBarTab.h"
#include "Views/AppBar/VNAppBar.h"
#include "Views/AppStartup.h"
#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/ConnectPageController.h"
#include "Views/Connection/MainView.h"
#include "Views/Connection/UpdateFirmwareView.h"
#include "Views/Global/Firmware/FirmwareUpWidget.h"
#include "Views/Global/GlobalControllerWidget.h"
#include "Views/Global/GlobalWidgets.h"
#include "Views/Global/ListViewCell.h"
#include "Views/Global/WaitDialog.h"
#include "Views/Global/widgets/SettingsRows.h"
#include "Views/testing/EditorE2E.h"
#include "dialog/Toast.h"
#include "model/global/GlobalDataStruct.h"
#include "res/AppPreferences.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "vn_components_package/RouteHost.h"

namespace {

std::string socketPath()
{
    static const std::string path = LinkSimulatedUnit::socketPath("firmware-e2e");
    return path;
}

bool waitFor(const std::function<bool()>& cond, int timeoutMs = 8000) { return linkWaitFor(cond, timeoutMs); }

struct Editor {
    std::unique_ptr<AppWindow> window;
    ConnectPageController* controller = nullptr;
    static Editor& get()
    {
        static Editor* e = [] {
            auto* ed = new Editor;
            ed->window.reset(startEditorWindow(&ed->controller));
            return ed;
        }();
        return *e;
    }
    ConnectPage* page() const { return window->connectPage(); }
    RouteHost* routes() const { return window->routes(); }
};

QByteArray imageBytes(const std::string& model, uint8_t major = 1, uint8_t minor = 0, uint8_t build = 6)
{
    return fwimage::bytes(model, major, minor, build);
}

using fwimage::put;

void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QApplication::processEvents();
}

class FirmwareE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        VNLinkTiming::setScale(0.05);
        ASSERT_TRUE(DeviceManager::instance().isAvailable());
        Editor::get();
    }
    void TearDown() override
    {
        FirmwareUpWidget::setFileChooser({});
        if (sim.unit)
            sim.unit->unplug();
        waitFor([] { return Editor::get().page()->notConnectedView() != nullptr; }, 3000);
        sim.stop();
        waitFor([] { return false; }, 50);
    }
    void start(const std::string& variant, const std::string& faults = {},
               vu::PersonalityKind mode = vu::PersonalityKind::Normal)
    {
        vu::VirtualUnitOptions o = LinkSimulatedUnit::options(variant, "V1.0.4", socketPath());
        o.mode = mode;
        std::string error;
        ASSERT_TRUE(sim.start(o, faults, &error)) << error;
    }
    // Connects a unit and opens Firmware Settings with clicks on its tab and menu entry.
    FirmwareUpWidget* openPage(const std::string& variant, const std::string& faults = {})
    {
        start(variant, faults);
        Editor& e = Editor::get();
        if (!waitFor([&] { return e.page()->mainView() != nullptr && e.routes()->routeCount() == 0; }, 15000))
            return nullptr;
        AppBarTab* tab = e.page()->mainView()->appBar()->tab(2);
        click(tab);
        GlobalControllerWidget* shell = nullptr;
        if (!waitFor([&] { return (shell = e.window->findChild<GlobalControllerWidget*>()) != nullptr; }))
            return nullptr;
        click(shell->cell(GlobalControllerWidget::Firmware));
        FirmwareUpWidget* page = nullptr;
        waitFor([&] { return (page = qobject_cast<FirmwareUpWidget*>(shell->shownPage())) != nullptr; });
        return page;
    }
    void browseTo(FirmwareUpWidget* page, const QString& path)
    {
        FirmwareUpWidget::setFileChooser([path] { return path; });
        click(page->browseButton());
    }
    static QString toastText() { return Toast::current() ? Toast::current()->text() : QString(); }
    // The text of the alert on top, and a press on its OK.
    QString topAlertText() const
    {
        Route* top = Editor::get().routes()->topRoute();
        QStringList texts;
        if (top)
            for (auto* l : top->findChildren<QLabel*>())
                texts << l->text();
        return texts.join(QLatin1Char('|'));
    }
    void pressOk()
    {
        Route* top = Editor::get().routes()->topRoute();
        ASSERT_NE(top, nullptr);
        for (auto* b : top->findChildren<QAbstractButton*>())
            if (b->text() == vnTr("OK")) {
                click(b);
                return;
            }
        FAIL() << "no OK";
    }
    int enterUpdateWrites() const
    {
        int n = 0;
        for (const auto& r : sim.unit->records())
            n += r.address == FirmwareUpWidget::kEnterUpdateMode && r.kind == "write" && r.payload.empty();
        return n;
    }

    LinkSimulatedUnit sim;
};

TEST_F(FirmwareE2E, BrowseRefusesWrongFilesAndKeepsTheGoodOne)
{
    FirmwareUpWidget* page = openPage("Corvane II Stage");
    ASSERT_NE(page, nullptr);
    Editor& e = Editor::get();
    QTemporaryDir dir;
    const QString good = put(dir, QStringLiteral("stage.bin"), imageBytes("KX264", 1, 0, 6));
    QDir(dir.path()).mkdir(QStringLiteral("folder.bin"));
    const QString locked = put(dir, QStringLiteral("locked.bin"), imageBytes("KX264"));
    ::chmod(QFile::encodeName(locked).constData(), 0);
    const QString fileCheck = QStringLiteral("Please check the file you want to update and try again. ");
    const QString incompatible = QStringLiteral("The firmware file is not compatible with your device. ");
    struct Case {
        const char* name;
        QString path;
        QString toast;
    } cases[] = {
        {"upper-case extension", put(dir, QStringLiteral("image.BIN"), imageBytes("KX264")), fileCheck},
        {"20-byte file", put(dir, QStringLiteral("short.bin"), imageBytes("KX264").left(20)), incompatible},
        {"stomp image", put(dir, QStringLiteral("stomp.bin"), imageBytes("KX218")), incompatible},
        {"a folder", dir.filePath(QStringLiteral("folder.bin")), fileCheck},
        {"no such file", dir.filePath(QStringLiteral("gone.bin")), fileCheck},
    };
    for (const Case& c : cases) {
        browseTo(page, c.path);
        EXPECT_EQ(toastText(), c.toast) << c.name;
        EXPECT_TRUE(page->pathField()->text().isEmpty()) << c.name;
        EXPECT_EQ(e.routes()->routeCount(), 0) << c.name;
    }
    if (::geteuid() != 0) {
        browseTo(page, locked);
        EXPECT_EQ(toastText(), fileCheck);
    }
    browseTo(page, good);
    EXPECT_EQ(page->pathField()->text(), good);
    EXPECT_EQ(page->versionLabel()->text(), QStringLiteral("V 1.0.6"));
    // A wrong file after a good one leaves the good one in place; so does a cancelled dialog.
    browseTo(page, cases[2].path);
    browseTo(page, QString());
    EXPECT_EQ(page->pathField()->text(), good);
    EXPECT_EQ(page->versionLabel()->text(), QStringLiteral("V 1.0.6"));
    EXPECT_EQ(e.routes()->routeCount(), 0);

    // Update Now refuses a typed path it cannot use, and an image the transfer would refuse.
    const QByteArray badSum = fwimage::badChecksum("KX264");
    const struct {
        const char* name;
        QString path;
        QString text;
    } refusals[] = {
        {"empty", QString(), QStringLiteral("Please check the file path you want to update and try again. ")},
        {"folder", dir.filePath(QStringLiteral("folder.bin")),
         QStringLiteral("Please check the file path you want to update and try again. ")},
        {"bad checksum", put(dir, QStringLiteral("sum.bin"), badSum), incompatible},
        {"other variant", cases[2].path, incompatible},
    };
    for (const auto& r : refusals) {
        page->pathField()->setText(r.path);
        click(page->updateButton());
        EXPECT_TRUE(topAlertText().contains(r.text)) << r.name << ": " << topAlertText().toStdString();
        EXPECT_TRUE(topAlertText().contains(QStringLiteral("Firmware Update"))) << r.name;
        pressOk();
        EXPECT_EQ(e.routes()->routeCount(), 0) << r.name;
    }
    waitFor([] { return false; }, 100);
    EXPECT_EQ(enterUpdateWrites(), 0);
}

TEST_F(FirmwareE2E, UpdateNowSendsTheUnitIntoItsLoaderAndTheConnectionPageTransfers)
{
    FirmwareUpWidget* page = openPage("Corvane II Stage");
    ASSERT_NE(page, nullptr);
    Editor& e = Editor::get();
    QTemporaryDir dir;
    const QString good = put(dir, QStringLiteral("stage.bin"), imageBytes("KX264", 1, 0, 6));
    browseTo(page, good);
    ASSERT_EQ(page->versionLabel()->text(), QStringLiteral("V 1.0.6"));
    // The loader checks what it receives against this image, byte for byte.
    ::setenv("VNVU_LOADER_IMAGE", QFile::encodeName(good).constData(), 1);
    std::vector<int> kinds;
    QObject listener;
    GlobalEventBus::instance().on<VNMessageProcessEvent>(&listener, [&kinds](const VNMessageProcessEvent& ev) {
        kinds.push_back(ev.kind);
    });
    click(page->updateButton());
    EXPECT_TRUE(page->waitDialog()->isOpen());
    ASSERT_TRUE(waitFor([&] { return enterUpdateWrites() == 1; }));
    // The unit restarts into its loader, the connection page transfers the kept image,
    // and the unit comes back running it.
    ASSERT_TRUE(waitFor([&] { return std::find(kinds.begin(), kinds.end(), 0) != kinds.end(); }, 30000));
    EXPECT_TRUE(waitFor([&] {
        return e.page()->mainView() != nullptr && e.routes()->routeCount() == 0 &&
               GlobalDataStruct::sharedInstance().firwareVersion == QLatin1String("V1.0.6");
    }, 20000)) << GlobalDataStruct::sharedInstance().firwareVersion.toStdString();
    EXPECT_FALSE(e.controller->firmwarePathWaiting());
    ::unsetenv("VNVU_LOADER_IMAGE");
}

TEST_F(FirmwareE2E, AUnitThatDoesNotRestartEndsTheWaitAndALaterLoaderDoesNotTransfer)
{
    FirmwareUpWidget* page = openPage("Corvane II Stomp", "ignore address=enterUpdateMode");
    ASSERT_NE(page, nullptr);
    Editor& e = Editor::get();
    QTemporaryDir dir;
    page->pathField()->setText(put(dir, QStringLiteral("typed-name"), imageBytes("KX218")));
    click(page->updateButton());
    ASSERT_TRUE(waitFor([&] { return enterUpdateWrites() == 1; }));
    EXPECT_TRUE(page->waitDialog()->isOpen());
    EXPECT_TRUE(waitFor([&] { return e.controller->firmwarePathWaiting(); }, 1000));
    ASSERT_TRUE(waitFor([&] { return !page->waitDialog()->isOpen(); }, 5000));
    EXPECT_EQ(toastText(), QStringLiteral("Data transfer timeout. Please try again."));
    EXPECT_TRUE(waitFor([&] { return !e.controller->firmwarePathWaiting(); }, 1000));
    EXPECT_EQ(e.routes()->routeCount(), 0);

    // The unit turns up in its loader later: the update view waits for the user.
    sim.unit->unplug();
    ASSERT_TRUE(waitFor([&] { return e.page()->notConnectedView() != nullptr; }, 5000));
    sim.stop();
    start("Corvane II Stomp", {}, vu::PersonalityKind::UpdateLoader);
    ASSERT_TRUE(waitFor([&] { return e.page()->updateView() != nullptr; }, 15000));
    waitFor([] { return false; }, 500);
    EXPECT_TRUE(e.page()->updateView()->buttonShown());
    EXPECT_EQ(e.controller->progress(), 0.0);
}

TEST_F(FirmwareE2E, CheckUpdateTipsOfferAndFailureWithScreenshotsInBothLanguages)
{
    LocalHttpServer server;
    vn_functions::setUpdateServiceHost(server.base());
    UpdateCheckFlow::instance().setTimeoutMs(500);
    GlobalDataStruct::sharedInstance().firmwareUpdateAvailable = false;
    FirmwareUpWidget* page = openPage("Corvane II Stage");
    ASSERT_NE(page, nullptr);
    Editor& e = Editor::get();
    const QString bin = qEnvironmentVariable("VN_TEST_BIN_DIR");
    QDir out(bin.isEmpty() ? QDir::currentPath() : bin + QStringLiteral("/.."));
    out.mkpath(QStringLiteral("artifacts"));
    const QByteArray target =
        VersionCheckService::checkUrlFor(QStringLiteral("Corvane II Stage")).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    auto serve = [&](const QByteArray& body) {
        server.clear();
        LocalHttpServer::Response r;
        r.body = body;
        server.route(target, r);
    };
    auto shoot = [&](const QString& name) {
        waitFor([] { return false; }, 150);
        EXPECT_TRUE(e.window->grab().save(out.filePath(QStringLiteral("artifacts/firmware_%1.png").arg(name))));
    };
    auto check = [&] {
        click(page->checkButton());
        return waitFor([&] { return e.routes()->routeCount() == 1 && !UpdateCheckFlow::instance().isRunning(); }, 3000);
    };
    const QString lang = VNLocalizations::currentLocale().left(2);

    // Nothing newer: the tip names the unit's version.
    serve(R"({"code":200,"data":[{"version":"1.0.3","fmwr_ver":"1.0.4"}]})");
    ASSERT_TRUE(check());
    EXPECT_TRUE(topAlertText().contains(QStringLiteral("The firmware you are currently using V1.0.4 is the latest version.")))
        << topAlertText().toStdString();
    shoot(QStringLiteral("latest_") + lang);
    pressOk();
    EXPECT_EQ(e.routes()->routeCount(), 0);
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("updateDot"))->isVisible());

    // The service is down: "could not check", never "the latest".
    server.clear();
    ASSERT_TRUE(check());
    EXPECT_TRUE(topAlertText().contains(UpdateCheckFlow::couldNotCheckText())) << topAlertText().toStdString();
    shoot(QStringLiteral("could_not_check_") + lang);
    pressOk();

    // A newer image: the offer, and the page's dot lights.
    serve(R"({"code":200,"data":[{"version":"1.0.3","fmwr_ver":"1.0.4,1.0.6"}]})");
    ASSERT_TRUE(check());
    EXPECT_TRUE(topAlertText().contains(
        QStringLiteral("A newer firmware version is available. Do you want to download it now?")));
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("updateDot"))->isVisible());
    shoot(QStringLiteral("offer_") + lang);
    Route* top = e.routes()->topRoute();
    click(top->findChild<QWidget*>(QStringLiteral("alertCancel")));
    EXPECT_EQ(e.routes()->routeCount(), 0);
    // Pixel probes in the window: the dot's centre is red, a point just beside it is not.
    QWidget* dot = page->findChild<QWidget*>(QStringLiteral("updateDot"));
    const QImage shot = e.window->grab().toImage();
    const QPoint at = dot->mapTo(e.window.get(), dot->rect().center());
    const QColor centre = shot.pixelColor(at);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 100);
    EXPECT_LT(shot.pixelColor(at + QPoint(12, 0)).red(), 100);

    // The page itself in both languages, with a picked image.
    QTemporaryDir dir;
    browseTo(page, put(dir, QStringLiteral("stage.bin"), imageBytes("KX264", 1, 0, 6)));
    shoot(QStringLiteral("page_") + lang);
    VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
    GlobalControllerWidget* shell = e.window->findChild<GlobalControllerWidget*>();
    click(shell->cell(GlobalControllerWidget::Help));
    click(shell->cell(GlobalControllerWidget::Firmware));
    waitFor([&] { return (page = qobject_cast<FirmwareUpWidget*>(shell->shownPage())) != nullptr; });
    ASSERT_NE(page, nullptr);
    browseTo(page, dir.filePath(QStringLiteral("stage.bin")));
    shoot(QStringLiteral("page_zh"));
    serve(R"({"code":200,"data":[{"version":"1.0.3","fmwr_ver":"1.0.4"}]})");
    ASSERT_TRUE(check());
    shoot(QStringLiteral("latest_zh"));
    pressOk();
    serve(R"({"code":200,"data":[{"version":"1.0.3","fmwr_ver":"1.0.6"}]})");
    ASSERT_TRUE(check());
    shoot(QStringLiteral("offer_zh"));
    click(e.routes()->topRoute()->findChild<QWidget*>(QStringLiteral("alertCancel")));
    server.clear();
    ASSERT_TRUE(check());
    shoot(QStringLiteral("could_not_check_zh"));
    pressOk();
    page->pathField()->clear();
    click(page->updateButton());
    shoot(QStringLiteral("bad_path_zh"));
    pressOk();
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    vn_functions::setUpdateServiceHost(QString());
}


// From "Check Update" through the download to the unit's loader: every way a
// download can fail ends in a message and leaves no file; a good image is
// checked like a picked one, offered, and reaches the unit.
TEST_F(FirmwareE2E, CheckUpdateDownloadsTheImageAndTheUnitReceivesItInItsLoader)
{
    LocalHttpServer server;
    QTemporaryDir cache;
    const QString folder = cache.filePath(QStringLiteral("downloads"));
    const QString runFolder = DownloadFolder::location();
    DownloadFolder::setLocationForTests(folder);
    vn_functions::setUpdateServiceHost(server.base());
    AppPreferences::instance().setFileStorageHost(server.base());
    UpdateCheckFlow& flow = UpdateCheckFlow::instance();
    flow.setTimeoutMs(1000);
    flow.downloadClient()->setTimeouts({3000, 800});
    FirmwareUpWidget* page = openPage("Corvane II Stage");
    ASSERT_NE(page, nullptr);
    Editor& e = Editor::get();
    const QString bin = qEnvironmentVariable("VN_TEST_BIN_DIR");
    QDir out(bin.isEmpty() ? QDir::currentPath() : bin + QStringLiteral("/.."));
    out.mkpath(QStringLiteral("artifacts"));
    auto shoot = [&](const QString& name) {
        // The alert on top has slid to its resting place.
        waitFor([&] {
            Route* top = e.routes()->topRoute();
            return !top || (top->content()->findChildren<QVariantAnimation*>().isEmpty() &&
                            std::abs(top->content()->geometry().center().y() - top->rect().center().y()) <= 1);
        }, 2000);
        waitFor([] { return false; }, 100);
        EXPECT_TRUE(e.window->grab().save(out.filePath(QStringLiteral("artifacts/firmware_%1.png").arg(name))));
    };
    // The page made again, so that it is drawn in the language now chosen.
    auto reopen = [&] {
        GlobalControllerWidget* shell = e.window->findChild<GlobalControllerWidget*>();
        click(shell->cell(GlobalControllerWidget::Help));
        click(shell->cell(GlobalControllerWidget::Firmware));
        waitFor([&] { return (page = qobject_cast<FirmwareUpWidget*>(shell->shownPage())) != nullptr; });
        return page != nullptr;
    };
    const QByteArray check =
        VersionCheckService::checkUrlFor(QStringLiteral("Corvane II Stage")).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    const QByteArray imagePath = "/prod/kx-264/KX-264.bin";
    LocalHttpServer::Response offer;
    offer.body = R"({"code":200,"data":[{"version":"1.0.3","fmwr_ver":"1.0.4,1.0.6"}]})";
    const QByteArray image = imageBytes("KX264", 1, 0, 6);
    auto serveImage = [&](LocalHttpServer::Response r) {
        server.clear();
        server.route(check, offer);
        r.contentType = "application/octet-stream";
        server.route(imagePath, r);
    };
    auto leftovers = [&] {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    auto alertButton = [&](const char* name) -> QWidget* {
        Route* top = e.routes()->topRoute();
        return top ? top->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    };
    // Check Update, then OK on the offer: the download starts behind its progress alert.
    auto takeOffer = [&] {
        click(page->checkButton());
        if (!waitFor([&] { return alertButton("viewUpdatesLink") != nullptr; }, 3000))
            return false;
        click(alertButton("alertOk"));
        return true;
    };
    auto endsWithTip = [&](const QString& text) {
        return waitFor([&] { return !flow.isRunning() && topAlertText().contains(text); }, 5000);
    };

    struct Case {
        const char* name;
        LocalHttpServer::Response r;
        QString tip;
    };
    const QString failed = UpdateCheckFlow::downloadFailedText();
    const QString incompatible = QStringLiteral("The firmware file is not compatible with your device. ");
    auto with = [&](auto change) {
        LocalHttpServer::Response r;
        r.body = image;
        change(r);
        return r;
    };
    const Case cases[] = {
        {"truncated", with([](auto& r) { r.sendOnly = 300; }), failed},
        {"stall", with([](auto& r) { r.stall = true; r.sendOnly = 300; }), failed},
        {"404", with([](auto& r) { r.status = 404; r.body = "<html>404</html>"; }), failed},
        {"redirect to plain http elsewhere", with([](auto& r) { r.status = 302; r.location = "http://192.0.2.1/x.bin"; }), failed},
        {"oversized", with([](auto& r) { r.body = QByteArray(int(FirmwareImageCheck::kMaxImageBytes) + 1, 'x'); }), failed},
        {"wrong tag", with([](auto& r) { r.body = imageBytes("KX218"); }), incompatible},
        {"bad checksum", with([](auto& r) { r.body = fwimage::badChecksum("KX264"); }), incompatible},
    };
    for (const Case& c : cases) {
        serveImage(c.r);
        ASSERT_TRUE(takeOffer()) << c.name;
        EXPECT_TRUE(endsWithTip(c.tip)) << c.name << ": " << topAlertText().toStdString();
        EXPECT_EQ(e.routes()->routeCount(), 1) << c.name;
        if (c.tip == failed && c.r.status == 404)
            shoot(QStringLiteral("download_failed_") + VNLocalizations::currentLocale().left(2));
        pressOk();
        EXPECT_TRUE(leftovers().isEmpty()) << c.name << ": " << leftovers().join(',').toStdString();
    }
    EXPECT_EQ(enterUpdateWrites(), 0);

    // The progress alert, held at 40 %: a second Check Update is ignored, Cancel stops it.
    const QString lang = VNLocalizations::currentLocale().left(2);
    for (const QString& l : {lang, QStringLiteral("zh")}) {
        if (l == QLatin1String("zh")) {
            VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
            ASSERT_TRUE(reopen());
        }
        serveImage(with([&](auto& r) { r.stall = true; r.sendOnly = image.size() * 2 / 5; }));
        flow.downloadClient()->setTimeouts({2000, 20000});
        ASSERT_TRUE(takeOffer());
        ASSERT_TRUE(waitFor([&] { return flow.downloadProgress()->progress() >= 39.0; }, 3000));
        Route* alert = flow.progressAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(topAlertText().contains(UpdateCheckFlow::downloadingText(UpdateCheckFlow::Kind::Firmware)));
        const int requests = server.requests;
        QTest::mouseClick(page->checkButton(), Qt::LeftButton, {}, page->checkButton()->rect().center());
        waitFor([] { return false; }, 100);
        EXPECT_EQ(server.requests, requests);
        EXPECT_EQ(e.routes()->topRoute(), alert);
        shoot(QStringLiteral("downloading_") + l);
        // Pixel probes on the bar: filled before 40 %, empty after it.
        auto* bar = alert->findChild<EQSliderWidget*>();
        ASSERT_NE(bar, nullptr);
        const QImage img = e.window->grab().toImage();
        const int y = qRound(bar->sliderRect().center().y());
        auto at = [&](double v) { return img.pixelColor(bar->mapTo(e.window.get(), QPoint(qRound(bar->xForValue(v)), y))); };
        // The read-only bar fills in the dimmed accent; the rest is the dark track.
        const QColor accent = VNColors::app_main;
        auto accentLike = [&](QColor c) {
            return (c.red() - c.blue()) * (accent.red() - accent.blue()) > 0 && std::abs(c.red() - c.blue()) > 40;
        };
        EXPECT_TRUE(accentLike(at(20))) << at(20).name().toStdString();
        EXPECT_FALSE(accentLike(at(70))) << at(70).name().toStdString();
        click(alertButton("alertCancel"));
        EXPECT_TRUE(waitFor([&] { return !flow.isRunning() && e.routes()->routeCount() == 0; }, 2000));
        EXPECT_TRUE(leftovers().isEmpty());
    }
    // No length announced: the bar gives way to the amount received, and Cancel still stops it.
    serveImage(with([&](auto& r) { r.stall = true; r.sendOnly = 1000; r.contentLength = false; }));
    flow.downloadClient()->setTimeouts({2000, 20000});
    ASSERT_TRUE(takeOffer());
    ASSERT_TRUE(waitFor([&] { return !flow.downloadProgress()->text().isEmpty(); }, 3000));
    {
        Route* alert = flow.progressAlert();
        ASSERT_NE(alert, nullptr);
        auto* amount = alert->findChild<QLabel*>(QStringLiteral("alertAmount"));
        ASSERT_NE(amount, nullptr);
        EXPECT_TRUE(waitFor([&] { return amount->isVisible(); }, 1000));
        EXPECT_FALSE(alert->findChild<QWidget*>(QStringLiteral("alertProgress"))->isVisible());
        EXPECT_TRUE(waitFor([&] { return amount->text() == QLocale::system().formattedDataSize(1000); }, 2000))
            << amount->text().toStdString();
        shoot(QStringLiteral("downloading_no_length_zh"));
        click(alertButton("alertCancel"));
        EXPECT_TRUE(waitFor([&] { return !flow.isRunning() && e.routes()->routeCount() == 0; }, 2000));
        EXPECT_TRUE(leftovers().isEmpty());
    }
    // The failure message in Chinese.
    serveImage(with([](auto& r) { r.status = 404; r.body = "<html>404</html>"; }));
    flow.downloadClient()->setTimeouts({3000, 800});
    ASSERT_TRUE(takeOffer());
    ASSERT_TRUE(endsWithTip(vnTr(failed)));
    shoot(QStringLiteral("download_failed_zh"));
    pressOk();
    // A whole download in Chinese, declined at the end: the file stays for a later Update Now.
    serveImage(with([](auto&) {}));
    ASSERT_TRUE(takeOffer());
    ASSERT_TRUE(endsWithTip(vnTr(QStringLiteral("Download complete, do you want to update the firmware now? "))));
    shoot(QStringLiteral("download_complete_zh"));
    click(alertButton("alertCancel"));
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("firmware.bin")});
    EXPECT_EQ(e.routes()->routeCount(), 0);
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    ASSERT_TRUE(reopen());
    flow.downloadClient()->setTimeouts({3000, 800});

    // No Content-Length: complete on a clean end, checked, offered; OK sends the unit
    // into its loader, which receives this very image.
    QTemporaryDir dir;
    ::setenv("VNVU_LOADER_IMAGE", QFile::encodeName(put(dir, QStringLiteral("expected.bin"), image)).constData(), 1);
    std::vector<int> kinds;
    QObject listener;
    GlobalEventBus::instance().on<VNMessageProcessEvent>(&listener, [&kinds](const VNMessageProcessEvent& ev) {
        kinds.push_back(ev.kind);
    });
    serveImage(with([](auto& r) { r.contentLength = false; }));
    ASSERT_TRUE(takeOffer());
    ASSERT_TRUE(endsWithTip(QStringLiteral("Download complete, do you want to update the firmware now? ")))
        << topAlertText().toStdString();
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("firmware.bin")});
    shoot(QStringLiteral("download_complete_") + lang);
    click(alertButton("alertOk"));
    ASSERT_TRUE(waitFor([&] { return enterUpdateWrites() == 1; }));
    ASSERT_TRUE(waitFor([&] { return std::find(kinds.begin(), kinds.end(), 0) != kinds.end(); }, 30000));
    EXPECT_TRUE(waitFor([&] {
        return e.page()->mainView() != nullptr && e.routes()->routeCount() == 0 &&
               GlobalDataStruct::sharedInstance().firwareVersion == QLatin1String("V1.0.6");
    }, 20000)) << GlobalDataStruct::sharedInstance().firwareVersion.toStdString();
    EXPECT_FALSE(e.controller->firmwarePathWaiting());
    // The unit's own record: it restarted into its loader and runs the image's version.
    EXPECT_EQ(QString::fromStdString(sim.unit->firmwareVersion()), QStringLiteral("V1.0.6"));
    ::unsetenv("VNVU_LOADER_IMAGE");
    vn_functions::setUpdateServiceHost(QString());
    AppPreferences::instance().setFileStorageHost(QString());
    DownloadFolder::setLocationForTests(runFolder);
}


// The editor's installer from the software settings page: downloaded, saved
// and shown, never opened unverified; with a verifier it is opened only when
// its publisher verifies.
TEST_F(FirmwareE2E, AnEditorInstallerIsSavedAndOpenedOnlyWhenItVerifies)
{
    LocalHttpServer server;
    QTemporaryDir cache;
    const QString folder = cache.filePath(QStringLiteral("downloads"));
    const QString runFolder = DownloadFolder::location();
    DownloadFolder::setLocationForTests(folder);
    vn_functions::setUpdateServiceHost(server.base());
    AppPreferences::instance().setFileStorageHost(server.base());
    UpdateCheckFlow::instance().setTimeoutMs(1000);
    ASSERT_NE(openPage("Corvane II Stage"), nullptr);
    Editor& e = Editor::get();
    GlobalControllerWidget* shell = e.window->findChild<GlobalControllerWidget*>();
    click(shell->cell(GlobalControllerWidget::Software));
    QWidget* software = nullptr;
    ASSERT_TRUE(waitFor([&] { return (software = shell->shownPage()) != nullptr && !qobject_cast<FirmwareUpWidget*>(software); }));
    LocalHttpServer::Response offer;
    offer.body = R"({"code":200,"data":[{"version":"1.0.4","fmwr_ver":"1.0.4"}]})";
    server.route(VersionCheckService::checkUrlFor(QStringLiteral("Corvane II Stage")).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority), offer);
    LocalHttpServer::Response installer;
    installer.body = "#!/bin/sh\necho installed\n";
    server.route(UpdateCheckFlow::installerUrl().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority), installer);
    QStringList launched;
    UpdateCheckFlow::setInstallerLauncher([&](const QString& path) { launched << path; });
    struct Verifier : InstallerVerifier {
        bool answer = false;
        int calls = 0;
        bool verify(const QString&) override { return ++calls, answer; }
    };
    auto verifier = std::make_shared<Verifier>();
    auto button = [&](const char* name) -> QWidget* {
        Route* top = e.routes()->topRoute();
        return top ? top->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    };
    auto download = [&] {
        click(software->findChild<QWidget*>(QStringLiteral("checkUpdateButton")));
        if (!waitFor([&] { return button("viewUpdatesLink") != nullptr; }, 3000))
            return false;
        click(button("alertOk"));
        return waitFor([&] { return !UpdateCheckFlow::instance().isRunning() && button("alertCancel") == nullptr &&
                                    e.routes()->routeCount() == 1; }, 5000);
    };
    const QString saved = folder + QLatin1Char('/') + UpdateCheckFlow::installerFileName();

    // No verifier on this system: saved and shown where, never opened.
    UpdateCheckFlow::setInstallerVerifier(nullptr);
    ASSERT_TRUE(download());
    EXPECT_TRUE(topAlertText().contains(UpdateCheckFlow::installerSavedText())) << topAlertText().toStdString();
    EXPECT_TRUE(topAlertText().contains(saved)) << topAlertText().toStdString();
    EXPECT_TRUE(QFileInfo(saved).isFile());
    pressOk();

    // A verifier that refuses: asked once after "Start Setup", nothing opened.
    UpdateCheckFlow::setInstallerVerifier(verifier);
    ASSERT_TRUE(download());
    ASSERT_TRUE(waitFor([&] { return topAlertText().contains(vnTr(QStringLiteral("Start Setup"))); }, 3000));
    pressOk();
    EXPECT_EQ(verifier->calls, 1);
    EXPECT_TRUE(topAlertText().contains(QStringLiteral("did not verify"))) << topAlertText().toStdString();
    pressOk();
    // One that verifies: the installer is handed to the system.
    verifier->answer = true;
    ASSERT_TRUE(download());
    ASSERT_TRUE(waitFor([&] { return topAlertText().contains(vnTr(QStringLiteral("Start Setup"))); }, 3000));
    pressOk();
    EXPECT_EQ(launched, QStringList{saved});
    EXPECT_EQ(e.routes()->routeCount(), 0);

    UpdateCheckFlow::setInstallerVerifier(nullptr);
    UpdateCheckFlow::setInstallerLauncher({});
    vn_functions::setUpdateServiceHost(QString());
    AppPreferences::instance().setFileStorageHost(QString());
    DownloadFolder::setLocationForTests(runFolder);
}

}  // namespace

int main(int argc, char** argv)
{
    return runEditorE2E(argc, argv, "kx264-firmware-e2e", socketPath());
}
