/*
 * Drives the real editor window with mouse clicks against a simulated unit, from picking or
 * downloading a firmware image to the unit running it. Each test starts a unit, lets the window
 * connect, works on the settings pages, and compares what the user sees (labels, alerts, toasts)
 * with what the unit recorded. One window serves all tests, so language, font size, update hosts
 * and file choosers carry over unless a test puts them back, and a test must leave the window
 * unconnected and without open alerts. Waiting is done by running the event loop until a condition
 * holds; a condition that is never true serves as a plain pause. Many steps also save a screenshot
 * of the window for a person to look at.
 */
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
#include "Views/AppBar/AppBarTab.h"
#include "Views/AppBar/VNAppBar.h"
#include "Views/AppBar/VersionCheckService.h"
#include "Views/AppStartup.h"
#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/ConnectPageController.h"
#include "Views/Connection/MainView.h"
#include "Views/Connection/NotConnectedView.h"
#include "Views/Connection/UpdateFirmwareView.h"
#include "Views/Global/Firmware/FirmwareImageCheck.h"
#include "Views/Global/Firmware/FirmwareUpWidget.h"
#include "Views/Global/Firmware/UpdateCheckFlow.h"
#include "Views/Global/GlobalControllerWidget.h"
#include "Views/Global/GlobalWidgets.h"
#include "Views/Global/ListViewCell.h"
#include "Views/Global/WaitDialog.h"
#include "Views/Global/widgets/SettingsRows.h"
#include "Views/testing/EditorE2E.h"
#include "Widgets/controls/EQSliderWidget.h"
#include "dialog/DialogHelper.h"
#include "dialog/Toast.h"
#include "dialog/VNTipAlert.h"
#include "model/global/GlobalDataStruct.h"
#include "net/DownloadClient.h"
#include "net/DownloadFolder.h"
#include "net/tests/LocalHttpServer.h"
#include "res/AppPreferences.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/RouteHost.h"

namespace {

// The path is worked out once and kept, so main and every simulated unit use the same socket.
std::string socketPath()
{
    static const std::string path = LinkSimulatedUnit::socketPath("firmware-e2e");
    return path;
}

// Returns whether the condition came true in time. Callers that only want the interface to settle
// ignore the result, so a later check has to catch what did not happen.
bool waitFor(const std::function<bool()>& cond, int timeoutMs = 8000) { return linkWaitFor(cond, timeoutMs); }

// The one editor window of the whole run, with its connection controller. Both live across tests,
// and the page's views come and go with the connection, so fetch a view again after each status
// change.
struct Editor {
    std::unique_ptr<AppWindow> window;
    ConnectPageController* controller = nullptr;
    static Editor& get()
    {
        // Made on first use and never deleted, so no widget is destroyed during static
        // destruction, after the application object is gone.
        static Editor* e = [] {
            auto* ed = new Editor;
            // The window builder also fills in the controller through the pointer it is given; the
            // controller is not owned here.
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

// Clicks the middle of the widget and then handles the events already posted, so direct effects
// are visible on the next line. The widget must not be null, because its rectangle is read at
// once.
void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QApplication::processEvents();
}

// One simulated unit per test on top of the shared window. The helpers report a missing widget
// with null, an empty text or a test failure, so that a test can name the step that went wrong.
class FirmwareE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Link timing runs at a twentieth of its normal length, which lets tests see its timeouts
        // happen within a few seconds.
        VNLinkTiming::setScale(0.05);
        ASSERT_TRUE(DeviceManager::instance().isAvailable());
        Editor::get();
    }
    void TearDown() override
    {
        // The chooser is static, so a lambda left here would answer the next test's Browse click.
        FirmwareUpWidget::setFileChooser({});
        // Null when the test failed before it got a unit.
        if (sim.unit)
            sim.unit->unplug();
        // The window has to notice the missing unit before the simulation stops, or the next test
        // would begin with the old connection's views. The result is ignored so that the cleanup
        // goes on in any case.
        waitFor([] { return Editor::get().page()->notConnectedView() != nullptr; }, 3000);
        sim.stop();
        waitFor([] { return false; }, 50);
    }
    // The unit starts with firmware V1.0.4, which the tests use as the old version. A failed start
    // ends this helper alone, not the calling test, which notices it when its first wait runs out.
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
        // An open alert would cover the tab, so the main view alone is not enough: the stack of
        // routes must be empty as well.
        if (!waitFor([&] { return e.page()->mainView() != nullptr && e.routes()->routeCount() == 0; }, 15000))
            return nullptr;
        AppBarTab* tab = e.page()->mainView()->appBar()->tab(2);
        click(tab);
        GlobalControllerWidget* shell = nullptr;
        // The settings shell is found by type once the click has made it. A timeout gives null,
        // which callers have to assert on before they use the page.
        if (!waitFor([&] { return (shell = e.window->findChild<GlobalControllerWidget*>()) != nullptr; }))
            return nullptr;
        click(shell->cell(GlobalControllerWidget::Firmware));
        FirmwareUpWidget* page = nullptr;
        waitFor([&] { return (page = qobject_cast<FirmwareUpWidget*>(shell->shownPage())) != nullptr; });
        return page;
    }
    // Stands in for the system's file dialog. An empty path plays the user who cancels it.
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
    // The top dialog is the dialog factory's tip alert: it slides in over 400 ms
    // and has no close cross.
    bool topIsTipAlert() const
    {
        Route* top = Editor::get().routes()->topRoute();
        auto* tip = top ? qobject_cast<VNTipAlert*>(top->content()) : nullptr;
        return tip && tip->slide() && tip->slide()->spec().durationMs == 400 && tip->closeCross() == nullptr;
    }
    void pressOk()
    {
        Route* top = Editor::get().routes()->topRoute();
        ASSERT_NE(top, nullptr);
        // Compares with the translated label, so the helper works in whichever language the window
        // is in.
        for (auto* b : top->findChildren<QAbstractButton*>())
            if (b->text() == vnTr("OK")) {
                click(b);
                return;
            }
        FAIL() << "no OK";
    }
    // Counts the payload-free writes to the enter-update address that the unit itself recorded.
    // This is the proof that a restart was asked for, independent of what the page shows; it needs
    // a running unit.
    int enterUpdateWrites() const
    {
        int n = 0;
        for (const auto& r : sim.unit->records())
            n += r.address == FirmwareUpWidget::kEnterUpdateMode && r.kind == "write" && r.payload.empty();
        return n;
    }

    LinkSimulatedUnit sim;
};

// Browse and Update Now are separate ways in, and each has to refuse the bad files itself: Browse
// with a line on the page, Update Now with an alert. At the end the unit must not have been asked
// to restart.
TEST_F(FirmwareE2E, BrowseRefusesWrongFilesAndKeepsTheGoodOne)
{
    FirmwareUpWidget* page = openPage("Corvane II Stage");
    ASSERT_NE(page, nullptr);
    Editor& e = Editor::get();
    QTemporaryDir dir;
    const QString good = put(dir, QStringLiteral("stage.bin"), imageBytes("KX264", 1, 0, 6));
    // A folder whose name ends in .bin passes any check of the name, so it has to be refused for
    // what it is.
    QDir(dir.path()).mkdir(QStringLiteral("folder.bin"));
    const QString locked = put(dir, QStringLiteral("locked.bin"), imageBytes("KX264"));
    ::chmod(QFile::encodeName(locked).constData(), 0);
    const QString fileCheck = QStringLiteral("Please check the file you want to update and try again. ");
    const QString incompatible = QStringLiteral("The firmware file is not compatible with your device. ");
    const QString notAFile =
        QStringLiteral("The file cannot be found, or it is a folder. Please choose the firmware file again. ");
    const QString damaged =
        QStringLiteral("The firmware file is damaged (its checksum does not match). Please download it again. ");
    // The cases run from the name to the content. The first 20 bytes of a good image are refused
    // as incompatible and the first 21 as incomplete, so the tag is fully present only with the
    // 21st byte. A cut at 400 bytes falls inside the first section, which alone is 600 bytes long.
    struct Case {
        const char* name;
        QString path;
        QString toast;
    } cases[] = {
        {"upper-case extension", put(dir, QStringLiteral("image.BIN"), imageBytes("KX264")), fileCheck},
        {"20-byte file", put(dir, QStringLiteral("short.bin"), imageBytes("KX264").left(20)), incompatible},
        {"stomp image", put(dir, QStringLiteral("stomp.bin"), imageBytes("KX218")), incompatible},
        {"21 bytes with the tag", put(dir, QStringLiteral("tag.bin"), imageBytes("KX264").left(21)),
         QStringLiteral("The firmware file is incomplete. Please download it again. ")},
        {"cut inside a section", put(dir, QStringLiteral("cut.bin"), imageBytes("KX264").left(400)),
         QStringLiteral("The firmware file is incomplete. Please download it again. ")},
        {"bad checksum", put(dir, QStringLiteral("damaged.bin"), fwimage::badChecksum("KX264")), damaged},
        {"65 MiB", [&] {
             const QString big = put(dir, QStringLiteral("big.bin"), imageBytes("KX264"));
             // Growing a valid image leaves its beginning intact, so its size is the only thing
             // that can refuse it.
             QFile(big).resize(65LL * 1024 * 1024);
             return big;
         }(),
         QStringLiteral("The file is too large to be a firmware image. Please choose the firmware file (.bin). ")},
        {"a folder", dir.filePath(QStringLiteral("folder.bin")), notAFile},
        {"no such file", dir.filePath(QStringLiteral("gone.bin")), notAFile},
    };
    // The refusal names the file and says why, in a line of the page that
    // stays until the next pick (no toast laid over the page for a moment).
    const auto refusalShown = [&](const QString& path, const QString& reason) {
        // The expected sentences end in a space, which is trimmed before the search. An empty
        // toast text is part of the condition, because the refusal must not be told twice.
        const QLabel* line = page->refusalLine();
        return line && line->isVisible() && line->text().contains(QFileInfo(path).fileName()) &&
               line->text().contains(reason.trimmed()) && toastText().isEmpty();
    };
    for (const Case& c : cases) {
        browseTo(page, c.path);
        EXPECT_TRUE(refusalShown(c.path, c.toast)) << c.name << ": " << page->refusalLine()->text().toStdString();
        // No good file has been picked so far, so version and path have to stay empty after each
        // refusal.
        EXPECT_TRUE(page->versionLabel()->text().isEmpty()) << c.name;
        EXPECT_TRUE(page->pathField()->text().isEmpty()) << c.name;
        EXPECT_EQ(e.routes()->routeCount(), 0) << c.name;
    }
    // Root may read a file whatever its mode, so this case says nothing there and is skipped.
    if (::geteuid() != 0) {
        browseTo(page, locked);
        EXPECT_TRUE(refusalShown(
            locked, QStringLiteral("The file cannot be read. Please check that you may open it and try again. ")));
    }
    browseTo(page, good);
    EXPECT_FALSE(page->refusalLine()->isVisible()) << "a good file clears the refusal";
    EXPECT_EQ(page->pathField()->text(), good);
    EXPECT_EQ(page->versionLabel()->text(), QStringLiteral("V 1.0.6"));
    // A wrong file after a good one leaves the good one in place; so does a cancelled dialog.
    browseTo(page, dir.filePath(QStringLiteral("stomp.bin")));
    // The empty path is the cancelled dialog; it must not clear the fields.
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
        {"folder", dir.filePath(QStringLiteral("folder.bin")), notAFile},
        {"bad checksum", put(dir, QStringLiteral("sum.bin"), badSum), damaged},
        {"other variant", dir.filePath(QStringLiteral("stomp.bin")), incompatible},
        {"65 MiB", dir.filePath(QStringLiteral("big.bin")),
         QStringLiteral("The file is too large to be a firmware image. Please choose the firmware file (.bin). ")},
    };
    for (const auto& r : refusals) {
        // Typing into the field goes round the check made by Browse, so the button has to do its
        // own before it asks the unit for anything.
        page->pathField()->setText(r.path);
        click(page->updateButton());
        EXPECT_TRUE(topAlertText().contains(r.text.trimmed())) << r.name << ": " << topAlertText().toStdString();
        // A typed path is named too.
        if (!r.path.isEmpty()) {
            EXPECT_TRUE(topAlertText().contains(QFileInfo(r.path).fileName())) << r.name;
        }
        EXPECT_TRUE(topAlertText().contains(QStringLiteral("Firmware Update"))) << r.name;
        EXPECT_TRUE(topIsTipAlert()) << r.name;
        // An alert left open would lie over the page for the next case and be read as its result.
        pressOk();
        EXPECT_EQ(e.routes()->routeCount(), 0) << r.name;
    }
    // Gives a late write time to reach the unit's record, otherwise the zero below could be read
    // too early.
    waitFor([] { return false; }, 100);
    EXPECT_EQ(enterUpdateWrites(), 0);
}

// Follows one update through all its stations: the write that asks for the restart, the loader,
// the transfer by the connection page, and the main view with the new version. The version goes
// from V1.0.4 to V1.0.6, so a reconnect without an update can't pass.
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
    // No waiting here: the dialog must be up as soon as the click is handled, because the page
    // would otherwise take further clicks during the restart.
    EXPECT_TRUE(page->waitDialog()->isOpen());
    ASSERT_TRUE(waitFor([&] { return enterUpdateWrites() == 1; }));
    // The unit restarts into its loader, the connection page transfers the kept image,
    // and the unit comes back running it.
    ASSERT_TRUE(waitFor([&] { return std::find(kinds.begin(), kinds.end(), 0) != kinds.end(); }, 30000));
    EXPECT_TRUE(waitFor([&] {
        return e.page()->mainView() != nullptr && e.routes()->routeCount() == 0 &&
               GlobalDataStruct::sharedInstance().firwareVersion == QLatin1String("V1.0.6");
    }, 20000)) << GlobalDataStruct::sharedInstance().firwareVersion.toStdString();
    // The controller has used up the image it was given; one still waiting would be sent to the
    // next unit that appears in its loader.
    EXPECT_FALSE(e.controller->firmwarePathWaiting());
    ::unsetenv("VNVU_LOADER_IMAGE");
}

// The unit records the restart request but is told to ignore it. The page must give up by itself
// and the controller must forget the image, so that a loader seen later is left to the user.
TEST_F(FirmwareE2E, AUnitThatDoesNotRestartEndsTheWaitAndALaterLoaderDoesNotTransfer)
{
    FirmwareUpWidget* page = openPage("Corvane II Stomp", "ignore address=enterUpdateMode");
    ASSERT_NE(page, nullptr);
    Editor& e = Editor::get();
    QTemporaryDir dir;
    // The name has no extension at all: a typed path is judged by the file's content, unlike one
    // picked with Browse.
    page->pathField()->setText(put(dir, QStringLiteral("typed-name"), imageBytes("KX218")));
    click(page->updateButton());
    ASSERT_TRUE(waitFor([&] { return enterUpdateWrites() == 1; }));
    EXPECT_TRUE(page->waitDialog()->isOpen());
    // The image waits with the controller only while the page waits for the restart. The checks
    // below see both end together.
    EXPECT_TRUE(waitFor([&] { return e.controller->firmwarePathWaiting(); }, 1000));
    ASSERT_TRUE(waitFor([&] { return !page->waitDialog()->isOpen(); }, 5000));
    EXPECT_EQ(toastText(), QStringLiteral("Data transfer timeout. Please try again."));
    EXPECT_TRUE(waitFor([&] { return !e.controller->firmwarePathWaiting(); }, 1000));
    EXPECT_EQ(e.routes()->routeCount(), 0);

    // The unit turns up in its loader later: the update view waits for the user.
    sim.unit->unplug();
    ASSERT_TRUE(waitFor([&] { return e.page()->notConnectedView() != nullptr; }, 5000));
    sim.stop();
    // The same variant comes up straight in its loader, the state the ignored request would have
    // led to.
    start("Corvane II Stomp", {}, vu::PersonalityKind::UpdateLoader);
    ASSERT_TRUE(waitFor([&] { return e.page()->updateView() != nullptr; }, 15000));
    // An automatic transfer would need a moment to begin, so the page gets half a second before
    // the button and the zero progress are checked.
    waitFor([] { return false; }, 500);
    EXPECT_TRUE(e.page()->updateView()->buttonShown());
    EXPECT_EQ(e.controller->progress(), 0.0);
}

// Every test that can refuse a file runs before the unit is asked to restart,
// on the bytes that are then sent: a name the update view would not take, or a
// file swapped for a bad copy after the check, still updates the unit with the
// checked image, and the end is told with the version the unit now runs.
TEST_F(FirmwareE2E, UpdateNowSendsTheBytesItCheckedWhateverTheNameOrTheFileLater)
{
    Editor& e = Editor::get();
    QTemporaryDir dir;
    // The build number differs between the cases, so the second can't pass on the version left by
    // the first.
    struct Case {
        const char* name;
        const char* typed;
        uint8_t build;
        bool swapAfterTheCheck;
    } cases[] = {
        {"a well-formed image not named .bin", "good_stage.img", 6, false},
        {"a file swapped for a bad copy after the check", "stage.bin", 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareUpWidget* page = openPage("Corvane II Stage");
        ASSERT_NE(page, nullptr);
        const QByteArray image = imageBytes("KX264", 1, 0, c.build);
        // The bytes are kept in memory as well, because the second case overwrites this file while
        // the update is under way.
        const QString typed = put(dir, QString::fromLatin1(c.typed), image);
        // The loader compares every section with this copy and applies only an identical image.
        ::setenv("VNVU_LOADER_IMAGE", QFile::encodeName(put(dir, QStringLiteral("expected.bin"), image)).constData(), 1);
        std::vector<ConnectPageController::TransferPhase> phases;
        QObject listener;
        QObject::connect(e.controller, &ConnectPageController::transferPhaseChanged, &listener,
                         [&phases](ConnectPageController::TransferPhase p) { phases.push_back(p); });
        page->pathField()->setText(typed);
        click(page->updateButton());
        // Happens right after the click, before the restart is waited for. From here on the path
        // holds a damaged image, so reading the file again would show up as a failed transfer.
        if (c.swapAfterTheCheck)
            put(dir, QString::fromLatin1(c.typed), fwimage::badChecksum("KX264"));
        ASSERT_TRUE(waitFor([&] { return enterUpdateWrites() == 1; }));
        // Build 6 gives V1.0.6 and build 7 gives V1.0.7, both different from the V1.0.4 each unit
        // starts with.
        const QString version = QStringLiteral("V1.0.%1").arg(c.build);
        const QString done = vnTr(ConnectPageController::transferDoneText()).arg(version);
        // Remembers that the toast was seen. It may be gone before the main view is back, so
        // asking for both at the same moment could fail on a good update.
        bool told = false;
        EXPECT_TRUE(waitFor([&] {
            told = told || (Toast::current() && Toast::current()->text() == done &&
                            Toast::current()->kind() == ToastMessageType::success);
            return told && e.page()->mainView() != nullptr && e.routes()->routeCount() == 0;
        }, 30000)) << GlobalDataStruct::sharedInstance().firwareVersion.toStdString();
        EXPECT_EQ(GlobalDataStruct::sharedInstance().firwareVersion, version);
        // Asks the unit itself, since the version shown by the editor is just its own copy.
        EXPECT_EQ(QString::fromStdString(sim.unit->firmwareVersion()), version);
        EXPECT_TRUE(std::find(phases.begin(), phases.end(), ConnectPageController::TransferPhase::Failed) == phases.end());
        EXPECT_TRUE(std::find(phases.begin(), phases.end(), ConnectPageController::TransferPhase::Finished) != phases.end());
        EXPECT_EQ(e.controller->transferPhase(), ConnectPageController::TransferPhase::Idle);
        ::unsetenv("VNVU_LOADER_IMAGE");
        // Each case starts a unit of its own, so the old one has to be gone from both the window
        // and the simulation first.
        sim.unit->unplug();
        ASSERT_TRUE(waitFor([&] { return e.page()->notConnectedView() != nullptr; }, 5000));
        sim.stop();
    }
}

// A reply lost in the middle of the data: the view says it waits for the unit
// instead of freezing, then that the update did not finish and what to do;
// the unit stays in its loader, and "Firmware Update" there finishes the job.
TEST_F(FirmwareE2E, ALostReplyMidTransferEndsInAClearMessageAndTheUnitRecovers)
{
    FirmwareUpWidget* page = openPage("Corvane II Stomp");
    ASSERT_NE(page, nullptr);
    Editor& e = Editor::get();
    QTemporaryDir dir;
    const QByteArray image = imageBytes("KX218", 1, 0, 8);
    const QString path = put(dir, QStringLiteral("stomp.bin"), image);
    ::setenv("VNVU_LOADER_IMAGE", QFile::encodeName(path).constData(), 1);
    ::setenv("VNVU_LOADER_FAULTS", "drop-reply=12", 1);
    using Phase = ConnectPageController::TransferPhase;
    std::vector<Phase> phases;
    QStringList notes;
    QObject listener;
    // Notes the view's text at each change of phase, because a text that is shown only in between
    // can't be found at the end.
    QObject::connect(e.controller, &ConnectPageController::transferPhaseChanged, &listener, [&](Phase p) {
        phases.push_back(p);
        if (UpdateFirmwareView* v = e.page()->updateView())
            notes << v->noteText();
    });
    page->pathField()->setText(path);
    click(page->updateButton());
    ASSERT_TRUE(waitFor([&] { return e.controller->transferPhase() == Phase::Failed; }, 20000));
    // Packets moved, then the silence showed as a wait, then the failure.
    const std::vector<Phase> want{Phase::Waiting, Phase::Sending, Phase::Waiting, Phase::Failed};
    EXPECT_EQ(phases, want);
    EXPECT_TRUE(notes.contains(vnTr(QStringLiteral("Waiting for the unit to answer…"))));
    UpdateFirmwareView* view = e.page()->updateView();
    ASSERT_NE(view, nullptr);
    const QString failedNote =
        QStringLiteral("The firmware update did not finish. The unit stays in its update loader: unplug it and plug "
                       "it in again, then press \"Firmware Update\" and choose the file again.");
    EXPECT_EQ(view->noteText(), failedNote);
    EXPECT_TRUE(view->buttonShown());
    ASSERT_NE(Toast::current(), nullptr);
    EXPECT_EQ(Toast::current()->text(), ConnectPageController::transferFailedText());
    EXPECT_EQ(Toast::current()->kind(), ToastMessageType::error);
    EXPECT_EQ(e.routes()->routeCount(), 0);
    // The message in both languages, at the largest and the smallest font.
    auto redraw = [&] {
        e.page()->setStatus(ConnectionStatus::connecting, QStringLiteral("Corvane II Stomp"));
        e.page()->setStatus(ConnectionStatus::connected_Firmware, QStringLiteral("Corvane II Stomp"));
        waitFor([] { return false; }, 100);
        return e.page()->updateView();
    };
    EXPECT_TRUE(e.window->grab().save(artifact(QStringLiteral("firmware_transfer_failed_en.png"))));
    VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
    // Choice 0 is the largest font, 2 the smallest and 1 the one the tests return to.
    VNFonts::applyFontSizeChoice(0);
    view = redraw();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->noteText(), vnTr(failedNote));
    // Shows that a translation exists: if the lookup gave back the English text, the comparison
    // above would hold without one.
    EXPECT_NE(view->noteText(), failedNote);
    EXPECT_TRUE(e.window->grab().save(artifact(QStringLiteral("firmware_transfer_failed_zh_large.png"))));
    VNFonts::applyFontSizeChoice(2);
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    view = redraw();
    EXPECT_TRUE(e.window->grab().save(artifact(QStringLiteral("firmware_transfer_failed_en_small.png"))));
    VNFonts::applyFontSizeChoice(1);
    view = redraw();
    ASSERT_NE(view, nullptr);

    // The unit waits in its loader; "Firmware Update" with the same file finishes the update.
    ::unsetenv("VNVU_LOADER_FAULTS");
    // This chooser belongs to the connection page, not to the settings page. The fixture clears
    // only the other one, so the test has to reset it at its end.
    e.page()->setFileChooser([path] { return path; });
    // The unit was not restarted in between, so this shows that its loader takes a complete
    // transfer after an aborted one.
    click(view->updateButton());
    const QString done = vnTr(ConnectPageController::transferDoneText()).arg(QStringLiteral("V1.0.8"));
    bool told = false;
    EXPECT_TRUE(waitFor([&] {
        told = told || (Toast::current() && Toast::current()->text() == done &&
                        Toast::current()->kind() == ToastMessageType::success);
        return told && e.page()->mainView() != nullptr && e.routes()->routeCount() == 0;
    }, 30000));
    EXPECT_EQ(QString::fromStdString(sim.unit->firmwareVersion()), QStringLiteral("V1.0.8"));
    waitFor([] { return false; }, 200);
    EXPECT_TRUE(e.window->grab().save(artifact(QStringLiteral("firmware_transfer_done_en.png"))));
    e.page()->setFileChooser({});
    ::unsetenv("VNVU_LOADER_IMAGE");
}

// A unit that is attached but answers nothing (its boot loader): after the
// first attempt the page names the unit and says what to do, and later
// attempts run without the spinner until the unit answers or goes.
TEST_F(FirmwareE2E, AUnitThatAnswersNothingGetsGuidanceInsteadOfASpinner)
{
    Editor& e = Editor::get();
    // Shortens every step of the connection attempt, so that several silent attempts fit into the
    // waits below. It is set back to 0 at the end, because the controller is shared.
    e.controller->setChainStepTimeoutOverride(150);
    int spinners = 0;
    int attempts = 0;
    QObject listener;
    QObject::connect(e.controller, &ConnectPageController::showLoadingDialog, &listener, [&] { ++spinners; });
    QObject::connect(e.controller, &ConnectPageController::statusChanged, &listener, [&](ConnectionStatus st) {
        // Adds 1 for each change to connecting and 0 for the others, which counts attempts by what
        // the controller announces.
        attempts += st == ConnectionStatus::connecting;
    });
    start("Corvane II Stage", {}, vu::PersonalityKind::BootLoader);
    NotConnectedView* view = nullptr;
    // The view is fetched anew on every turn, since the page may replace it between attempts.
    ASSERT_TRUE(waitFor([&] {
        view = e.page()->notConnectedView();
        return view && view->guidanceShown();
    }, 15000));
    EXPECT_EQ(e.controller->silentUnit(), QStringLiteral("Corvane II Stage"));
    EXPECT_TRUE(view->guidanceText().contains(QStringLiteral("Corvane II Stage is connected but does not answer.")));
    EXPECT_TRUE(view->guidanceText().contains(
        QStringLiteral("2, Press and hold the \"MODE\" , 6, 7 footswitches together, then power on.")));
    // Only the first attempt may show the spinner; the number must still be 1 after the later
    // ones.
    EXPECT_EQ(spinners, 1);
    // The next attempt runs under the guidance, without a spinner.
    const int before = attempts;
    // Waits for two more starts, not one: if 3 attempts were counted, the fifth ends the wait. By
    // then a whole attempt has run under the guidance.
    ASSERT_TRUE(waitFor([&] { return attempts > before + 1; }, 15000));
    EXPECT_EQ(spinners, 1);
    EXPECT_EQ(e.routes()->routeCount(), 0);
    waitFor([&] { return e.page()->notConnectedView() && e.page()->notConnectedView()->guidanceShown(); }, 3000);
    EXPECT_TRUE(e.window->grab().save(artifact(QStringLiteral("connect_silent_unit_en.png"))));
    VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
    VNFonts::applyFontSizeChoice(0);
    // The view made again, as a status change makes it, in the language and font now chosen.
    e.page()->setStatus(ConnectionStatus::connected_Firmware);
    e.page()->setStatus(ConnectionStatus::notConnected);
    ASSERT_NE(e.page()->notConnectedView(), nullptr);
    // The controller still holds the silent unit, so a view made from scratch has to show the
    // guidance again, now in Chinese.
    EXPECT_TRUE(e.page()->notConnectedView()->guidanceText().contains(QStringLiteral("没有响应")));
    waitFor([] { return false; }, 100);
    EXPECT_TRUE(e.window->grab().save(artifact(QStringLiteral("connect_silent_unit_zh_large.png"))));
    VNFonts::applyFontSizeChoice(2);
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    e.page()->setStatus(ConnectionStatus::connected_Firmware);
    e.page()->setStatus(ConnectionStatus::notConnected);
    waitFor([] { return false; }, 100);
    EXPECT_TRUE(e.window->grab().save(artifact(QStringLiteral("connect_silent_unit_en_small.png"))));
    VNFonts::applyFontSizeChoice(1);
    // Unplugged: the guidance goes with the unit.
    sim.unit->unplug();
    // The controller forgets the unit first; the view follows, and is fetched again in the next
    // wait for that reason.
    EXPECT_TRUE(waitFor([&] { return e.controller->silentUnit().isEmpty(); }, 5000));
    EXPECT_TRUE(waitFor([&] {
        return e.page()->notConnectedView() && !e.page()->notConnectedView()->guidanceShown();
    }, 3000));
    e.controller->setChainStepTimeoutOverride(0);
}

// Goes through the three answers a check can give (nothing newer, no usable answer, an offer),
// first in the current language with the texts compared, then in Chinese mainly for the
// screenshots. The dot next to the button must follow the result.
TEST_F(FirmwareE2E, CheckUpdateTipsOfferAndFailureWithScreenshotsInBothLanguages)
{
    LocalHttpServer server;
    // Set before the page opens and before the check address is built, because both depend on the
    // host.
    vn_functions::setUpdateServiceHost(server.base());
    UpdateCheckFlow::instance().setTimeoutMs(500);
    // A global flag that an earlier test may have left on; the dot must begin dark.
    GlobalDataStruct::sharedInstance().firmwareUpdateAvailable = false;
    FirmwareUpWidget* page = openPage("Corvane II Stage");
    ASSERT_NE(page, nullptr);
    Editor& e = Editor::get();
    // Screenshots go beside the test binary's directory when the variable is set, otherwise below
    // the current directory.
    const QString bin = qEnvironmentVariable("VN_TEST_BIN_DIR");
    QDir out(bin.isEmpty() ? QDir::currentPath() : bin + QStringLiteral("/.."));
    out.mkpath(QStringLiteral("artifacts"));
    const QByteArray target =
        VersionCheckService::checkUrlFor(QStringLiteral("Corvane II Stage")).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    // Clears the server first, so exactly one answer is in force. A cleared server without a route
    // plays a service that gives no usable answer.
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
    // An alert on its own is not enough; the check must also have ended. It counts on no alert
    // being open beforehand, so each result is closed before the next check.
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
    EXPECT_TRUE(topIsTipAlert());
    shoot(QStringLiteral("latest_") + lang);
    pressOk();
    EXPECT_EQ(e.routes()->routeCount(), 0);
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("updateDot"))->isVisible());

    // The service is down: "could not check", never "the latest".
    server.clear();
    ASSERT_TRUE(check());
    EXPECT_TRUE(topAlertText().contains(UpdateCheckFlow::couldNotCheckText())) << topAlertText().toStdString();
    EXPECT_TRUE(topIsTipAlert());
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
    // Found by object name, which stays the same in every language.
    click(top->findChild<QWidget*>(QStringLiteral("alertCancel")));
    EXPECT_EQ(e.routes()->routeCount(), 0);
    // Pixel probes in the window: the dot's centre is red, a point just beside it is not.
    QWidget* dot = page->findChild<QWidget*>(QStringLiteral("updateDot"));
    // Checks the drawn pixels, since a visible widget could still paint nothing. Window
    // coordinates are used as image coordinates, which holds at a device pixel ratio of 1.
    const QImage shot = e.window->grab().toImage();
    const QPoint at = dot->mapTo(e.window.get(), dot->rect().center());
    const QColor centre = shot.pixelColor(at);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 100);
    // 12 pixels to the right lies outside the dot, so a large red area would fail here.
    EXPECT_LT(shot.pixelColor(at + QPoint(12, 0)).red(), 100);

    // The page itself in both languages, with a picked image.
    QTemporaryDir dir;
    browseTo(page, put(dir, QStringLiteral("stage.bin"), imageBytes("KX264", 1, 0, 6)));
    shoot(QStringLiteral("page_") + lang);
    VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
    GlobalControllerWidget* shell = e.window->findChild<GlobalControllerWidget*>();
    // Going to another page and back makes the firmware page again in the new language. The old
    // page must not be used after this, so the pointer is fetched anew.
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
    // An empty path is the simplest way to the alert about a bad path.
    page->pathField()->clear();
    click(page->updateButton());
    shoot(QStringLiteral("bad_path_zh"));
    pressOk();
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    vn_functions::setUpdateServiceHost(QString());
}

// The button without a service, while it checks, and a result that waits for
// its page when the user has moved to another one; in both languages.
TEST_F(FirmwareE2E, CheckUpdateButtonSaysNotSetUpOrCheckingAndTheResultStaysOnItsPage)
{
    LocalHttpServer server;
    // Long enough for a screenshot of the checking state, short enough that the silent service
    // gives up soon.
    UpdateCheckFlow::instance().setTimeoutMs(400);
    Editor& e = Editor::get();
    const QString bin = qEnvironmentVariable("VN_TEST_BIN_DIR");
    QDir out(bin.isEmpty() ? QDir::currentPath() : bin + QStringLiteral("/.."));
    out.mkpath(QStringLiteral("artifacts"));
    auto shoot = [&](const QString& name) {
        waitFor([] { return false; }, 150);
        EXPECT_TRUE(e.window->grab().save(out.filePath(QStringLiteral("artifacts/firmware_%1.png").arg(name))));
    };
    vn_functions::setUpdateServiceHost(QString());
    FirmwareUpWidget* page = openPage("Corvane II Stage");
    ASSERT_NE(page, nullptr);
    GlobalControllerWidget* shell = e.window->findChild<GlobalControllerWidget*>();
    // Leaves the firmware page and comes back, so that the page is built with the host, language
    // and font now set. The lambdas here hold the page variable by reference and so see the new
    // page.
    auto reopen = [&](GlobalControllerWidget::Entry via) {
        click(shell->cell(via));
        click(shell->cell(GlobalControllerWidget::Firmware));
        page = nullptr;
        waitFor([&] { return (page = qobject_cast<FirmwareUpWidget*>(shell->shownPage())) != nullptr; });
        return page != nullptr;
    };
    auto buttonText = [&] { return page->checkButton()->text(); };
    for (const QString& locale : {QStringLiteral("en_US"), QStringLiteral("zh_CN")}) {
        VNLocalizations::setCurrentLocale(locale);
        const QString lang = locale.left(2);
        vn_functions::setUpdateServiceHost(QString());
        ASSERT_TRUE(reopen(GlobalControllerWidget::Help));
        EXPECT_EQ(buttonText(), vnTr(QStringLiteral("Update check not set up")));
        click(page->checkButton());
        EXPECT_EQ(e.routes()->routeCount(), 0) << "a button that is not set up does nothing";
        shoot(QStringLiteral("check_not_set_up_") + lang);
        // The software settings page's button says the same.
        click(shell->cell(GlobalControllerWidget::Software));
        QWidget* software = nullptr;
        // The page is recognised by what it is not: the wait ends as soon as something other than
        // the firmware page is shown.
        ASSERT_TRUE(waitFor([&] { return (software = shell->shownPage()) != nullptr && !qobject_cast<FirmwareUpWidget*>(software); }));
        auto* softwareCheck = software->findChild<OutlineButton*>(QStringLiteral("checkUpdateButton"));
        ASSERT_NE(softwareCheck, nullptr);
        EXPECT_EQ(softwareCheck->text(), vnTr(QStringLiteral("Update check not set up")));
        shoot(QStringLiteral("software_check_not_set_up_") + lang);

        // A slow service: the button says it checks; the user goes to Help meanwhile.
        vn_functions::setUpdateServiceHost(server.base());
        server.clear();
        LocalHttpServer::Response silent;
        // The server takes the request and never answers, so the check runs until the 400 ms
        // timeout and then counts as failed.
        silent.silent = true;
        server.route(VersionCheckService::checkUrlFor(QStringLiteral("Corvane II Stage"))
                         .toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority),
                     silent);
        // The page is opened again after the host was set, so that its button starts from the
        // state with a service.
        ASSERT_TRUE(reopen(GlobalControllerWidget::Help));
        EXPECT_EQ(buttonText(), vnTr(QStringLiteral("Check Update")));
        click(page->checkButton());
        EXPECT_EQ(buttonText(), UpdateCheckFlow::checkingText());
        shoot(QStringLiteral("check_checking_") + lang);
        // The pause for the screenshot took 150 of the 400 ms, so the user leaves while the check
        // is still running.
        click(shell->cell(GlobalControllerWidget::Help));
        ASSERT_TRUE(waitFor([] { return !UpdateCheckFlow::instance().isRunning(); }, 3000));
        waitFor([] { return false; }, 100);
        // The check has ended and 100 ms have passed, so an alert that was going to open over the
        // Help page would be there by now.
        EXPECT_EQ(e.routes()->routeCount(), 0) << "the result does not cover another page";
        // Back on the firmware page: the result is there.
        click(shell->cell(GlobalControllerWidget::Firmware));
        // The result was held back, not dropped: returning to the page is enough to show it,
        // without another click on the button.
        ASSERT_TRUE(waitFor([&] { return e.routes()->routeCount() == 1; }, 2000));
        EXPECT_TRUE(topAlertText().contains(UpdateCheckFlow::couldNotCheckText())) << topAlertText().toStdString();
        pressOk();
    }
    // The longest wording at the largest and smallest font.
    vn_functions::setUpdateServiceHost(QString());
    // The loop above ended in Chinese, so the two font sizes are tried with that wording.
    for (int font : {0, 2}) {
        VNFonts::applyFontSizeChoice(font);
        ASSERT_TRUE(reopen(GlobalControllerWidget::Help));
        // A button narrower than its size hint would cut off its text.
        EXPECT_GE(page->checkButton()->width(), page->checkButton()->sizeHint().width());
        shoot(QStringLiteral("check_not_set_up_zh_font%1").arg(font));
    }
    VNFonts::applyFontSizeChoice(1);
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
}


// Update checks, the file host and downloads go to a local server and a
// private folder for one test, and back to the run's own when it ends.
struct LocalUpdateHost
{
    // The destructor's body runs before any member goes, so the hosts are reset while this server
    // still exists.
    LocalHttpServer server;
    QTemporaryDir cache;
    // Built from the directory declared above it; the order of these members matters.
    const QString folder = cache.filePath(QStringLiteral("downloads"));
    // Read while the members are set up, before the constructor's body changes the location.
    // Reading it later would save the test's own folder.
    const QString runFolder = DownloadFolder::location();

    LocalUpdateHost()
    {
        DownloadFolder::setLocationForTests(folder);
        vn_functions::setUpdateServiceHost(server.base());
        AppPreferences::instance().setFileStorageHost(server.base());
    }
    // Runs also when an assertion ends the test early, so a failed test does not leave the others
    // with a dead server's address.
    ~LocalUpdateHost()
    {
        vn_functions::setUpdateServiceHost(QString());
        AppPreferences::instance().setFileStorageHost(QString());
        DownloadFolder::setLocationForTests(runFolder);
    }
};

// From "Check Update" through the download to the unit's loader: every way a
// download can fail ends in a message and leaves no file; a good image is
// checked like a picked one, offered, and reaches the unit.
TEST_F(FirmwareE2E, CheckUpdateDownloadsTheImageAndTheUnitReceivesItInItsLoader)
{
    // Declared before all else so that it is destroyed last, after the locals that refer to its
    // server and folder.
    LocalUpdateHost host;
    LocalHttpServer& server = host.server;
    const QString& folder = host.folder;
    UpdateCheckFlow& flow = UpdateCheckFlow::instance();
    flow.setTimeoutMs(1000);
    // A held connection must be given up well inside the 5 seconds a case may take; the parts that
    // hold a download on purpose set longer limits.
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
    // Takes the answer by value because it sets the content type on it. The offer is routed again
    // each time, since clearing the server removes it too.
    auto serveImage = [&](LocalHttpServer::Response r) {
        server.clear();
        server.route(check, offer);
        r.contentType = "application/octet-stream";
        server.route(imagePath, r);
    };
    auto leftovers = [&] {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    // Gives null when there is no alert or no such button, so it can be used as a condition while
    // waiting.
    auto alertButton = [&](const char* name) -> QWidget* {
        Route* top = e.routes()->topRoute();
        return top ? top->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    };
    // Check Update, then OK on the offer: the download starts behind its progress alert.
    auto takeOffer = [&] {
        click(page->checkButton());
        // This link tells the offer from the other alerts, so OK is not pressed on a tip that says
        // the check failed.
        if (!waitFor([&] { return alertButton("viewUpdatesLink") != nullptr; }, 3000))
            return false;
        click(alertButton("alertOk"));
        return true;
    };
    auto endsWithTip = [&](const QString& text) {
        // The flow must have ended too, because the progress alert is on top until then and its
        // labels would be searched instead.
        return waitFor([&] { return !flow.isRunning() && topAlertText().contains(text); }, 5000);
    };

    struct Case {
        const char* name;
        LocalHttpServer::Response r;
        QString tip;
    };
    const QString failed = UpdateCheckFlow::downloadFailedText();
    const QString refused = UpdateCheckFlow::downloadFailedText(DownloadAnswer::Failure::Status, {});
    const QString tooLarge = UpdateCheckFlow::downloadFailedText(DownloadAnswer::Failure::TooLarge, {});
    const QString incompatible = QStringLiteral("The firmware file is not compatible with your device. ");
    auto with = [&](auto change) {
        LocalHttpServer::Response r;
        r.body = image;
        change(r);
        return r;
    };
    // The first group fails in the transfer, the tag and checksum cases only after a complete
    // download. The oversized body is one byte over the limit the image check uses. Each row names
    // the sentence the user has to see.
    const Case cases[] = {
        {"truncated", with([](auto& r) { r.sendOnly = 300; }), failed},
        {"stall", with([](auto& r) { r.stall = true; r.sendOnly = 300; }), failed},
        {"404", with([](auto& r) { r.status = 404; r.body = "<html>404</html>"; }), refused},
        {"redirect to plain http elsewhere", with([](auto& r) { r.status = 302; r.location = "http://192.0.2.1/x.bin"; }), refused},
        {"oversized", with([](auto& r) { r.body = QByteArray(int(FirmwareImageCheck::kMaxImageBytes) + 1, 'x'); }), tooLarge},
        {"wrong tag", with([](auto& r) { r.body = imageBytes("KX218"); }), incompatible},
        {"bad checksum", with([](auto& r) { r.body = fwimage::badChecksum("KX264"); }),
         QStringLiteral("The firmware file is damaged (its checksum does not match). Please download it again. ")},
        // Refused for its missing framing, before any image check.
        {"no length, cut halfway",
         with([&](auto& r) { r.contentLength = false; r.sendOnly = image.size() / 2; r.dropAtCut = true; }),
         UpdateCheckFlow::downloadFailedText(DownloadAnswer::Failure::Unframed, {})},
    };
    for (const Case& c : cases) {
        serveImage(c.r);
        ASSERT_TRUE(takeOffer()) << c.name;
        EXPECT_TRUE(endsWithTip(c.tip)) << c.name << ": " << topAlertText().toStdString();
        // Exactly one alert: the progress alert has to be gone when the tip opens.
        EXPECT_EQ(e.routes()->routeCount(), 1) << c.name;
        if (c.r.status == 404)
            shoot(QStringLiteral("download_failed_") + VNLocalizations::currentLocale().left(2));
        pressOk();
        EXPECT_TRUE(leftovers().isEmpty()) << c.name << ": " << leftovers().join(',').toStdString();
    }
    // A folder planted under the image's name: the message names it, not the network.
    serveImage(with([](auto&) {}));
    const QString blocked = folder + QStringLiteral("/firmware.bin");
    // A folder under the file's name can't simply be replaced by the image, so the download fails
    // at storing although the server's answer is good.
    QDir().mkpath(blocked);
    ASSERT_TRUE(takeOffer());
    EXPECT_TRUE(endsWithTip(blocked)) << topAlertText().toStdString();
    EXPECT_TRUE(topAlertText().contains(UpdateCheckFlow::downloadFailedText(DownloadAnswer::Failure::Storage, blocked)));
    shoot(QStringLiteral("download_folder_unusable_") + VNLocalizations::currentLocale().left(2));
    pressOk();
    // Left in place it would make every later download of this test fail the same way.
    QDir(blocked).removeRecursively();
    EXPECT_EQ(enterUpdateWrites(), 0);

    // The progress alert, held at 40 %: a second Check Update is ignored, Cancel stops it.
    const QString lang = VNLocalizations::currentLocale().left(2);
    // The first round uses the current language and names its screenshots by it; the second
    // switches to Chinese and builds the page again.
    for (const QString& l : {lang, QStringLiteral("zh")}) {
        if (l == QLatin1String("zh")) {
            VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
            ASSERT_TRUE(reopen());
        }
        // Two fifths of the image, rounded down to a whole byte, so the share can be a little
        // under 40 percent. The wait below therefore asks for 39.
        serveImage(with([&](auto& r) { r.stall = true; r.sendOnly = image.size() * 2 / 5; }));
        // The second limit is raised to 20000 so that the held connection does not end as stalled
        // while the alert is looked at.
        flow.downloadClient()->setTimeouts({2000, 20000});
        ASSERT_TRUE(takeOffer());
        ASSERT_TRUE(waitFor([&] { return flow.downloadProgress()->progress() >= 39.0; }, 3000));
        Route* alert = flow.progressAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(topAlertText().contains(UpdateCheckFlow::downloadingText(UpdateCheckFlow::Kind::Firmware)));
        const int requests = server.requests;
        // Sent straight to the button below the alert, which a real click would not reach. The
        // flow itself has to ignore the second check, not just the alert that covers the page.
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
        // Turns a value on the bar into the pixel drawn there, by way of the bar's own scale and
        // its place in the window.
        auto at = [&](double v) { return img.pixelColor(bar->mapTo(e.window.get(), QPoint(qRound(bar->xForValue(v)), y))); };
        // The read-only bar fills in the dimmed accent; the rest is the dark track.
        const QColor accent = VNColors::app_main;
        auto accentLike = [&](QColor c) {
            // Compares the tint instead of an exact colour: red minus blue must have the accent's
            // sign and be more than 40 apart. A grey such as 60, 60, 60 has a difference of 0 and
            // so counts as empty track.
            return (c.red() - c.blue()) * (accent.red() - accent.blue()) > 0 && std::abs(c.red() - c.blue()) > 40;
        };
        EXPECT_TRUE(accentLike(at(20))) << at(20).name().toStdString();
        EXPECT_FALSE(accentLike(at(70))) << at(70).name().toStdString();
        click(alertButton("alertCancel"));
        EXPECT_TRUE(waitFor([&] { return !flow.isRunning() && e.routes()->routeCount() == 0; }, 2000));
        EXPECT_TRUE(leftovers().isEmpty());
    }
    // No length announced (chunked): the bar gives way to the amount received, and Cancel still stops it.
    serveImage(with([&](auto& r) { r.stall = true; r.sendOnly = 1000; r.chunked = true; }));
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
        // The expected text is made with the system locale's own size format, so the test does not
        // depend on how that locale writes a number.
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
    ASSERT_TRUE(endsWithTip(UpdateCheckFlow::downloadFailedText(DownloadAnswer::Failure::Status, {})));
    shoot(QStringLiteral("download_failed_zh"));
    pressOk();
    // A whole download in Chinese, declined at the end: the file stays for a later Update Now.
    serveImage(with([](auto&) {}));
    // The server now sends the whole image, so this is the first download of the test that gets as
    // far as the image check with a good file.
    ASSERT_TRUE(takeOffer());
    ASSERT_TRUE(endsWithTip(vnTr(QStringLiteral("Download complete, do you want to update the firmware now? "))));
    shoot(QStringLiteral("download_complete_zh"));
    click(alertButton("alertCancel"));
    // Declining the update is not a failure: the finished file is the only entry and remains.
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("firmware.bin")});
    EXPECT_EQ(e.routes()->routeCount(), 0);
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    // Needed again, as the page on screen was made in Chinese.
    ASSERT_TRUE(reopen());
    flow.downloadClient()->setTimeouts({3000, 800});

    // No Content-Length but chunked: complete at the last chunk, checked, offered; OK
    // sends the unit into its loader, which receives this very image.
    QTemporaryDir dir;
    ::setenv("VNVU_LOADER_IMAGE", QFile::encodeName(put(dir, QStringLiteral("expected.bin"), image)).constData(), 1);
    std::vector<int> kinds;
    QObject listener;
    GlobalEventBus::instance().on<VNMessageProcessEvent>(&listener, [&kinds](const VNMessageProcessEvent& ev) {
        kinds.push_back(ev.kind);
    });
    serveImage(with([](auto& r) { r.chunked = true; }));
    ASSERT_TRUE(takeOffer());
    ASSERT_TRUE(endsWithTip(QStringLiteral("Download complete, do you want to update the firmware now? ")))
        << topAlertText().toStdString();
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("firmware.bin")});
    shoot(QStringLiteral("download_complete_") + lang);
    // OK on this offer takes the same way as Update Now, so one restart request is expected here.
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
}


// A download that ends while its unit is away is checked against the variant
// it was made for and kept; a unit of another variant is not offered it, the
// right one is, and taking the offer updates that unit with the kept image.
TEST_F(FirmwareE2E, ADownloadThatEndsWithoutItsUnitIsKeptAndOfferedWhenTheUnitReturns)
{
    LocalUpdateHost host;
    LocalHttpServer& server = host.server;
    const QString& folder = host.folder;
    UpdateCheckFlow& flow = UpdateCheckFlow::instance();
    flow.setTimeoutMs(1000);
    // Both limits are above the 5000 ms the server delays the image, otherwise the download would
    // end as stalled and not as kept.
    flow.downloadClient()->setTimeouts({8000, 8000});
    FirmwareUpWidget* page = openPage("Corvane II Stage");
    ASSERT_NE(page, nullptr);
    Editor& e = Editor::get();
    LocalHttpServer::Response offer;
    offer.body = R"({"code":200,"data":[{"version":"1.0.3","fmwr_ver":"1.0.6"}]})";
    server.route(VersionCheckService::checkUrlFor(QStringLiteral("Corvane II Stage"))
                     .toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority),
                 offer);
    const QByteArray image = imageBytes("KX264", 1, 0, 6);
    LocalHttpServer::Response file;
    // The whole good image is served, only late, so the download succeeds while no unit is
    // connected.
    file.body = image;
    file.contentType = "application/octet-stream";
    file.delayMs = 5000;  // long enough for the unit to leave first
    server.route("/prod/kx-264/KX-264.bin", file);
    auto alertButton = [&](const char* name) -> QWidget* {
        Route* top = e.routes()->topRoute();
        return top ? top->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    };
    click(page->checkButton());
    // The offer is taken while the unit is still there, which ties the download to this variant.
    ASSERT_TRUE(waitFor([&] { return alertButton("viewUpdatesLink") != nullptr; }, 3000));
    click(alertButton("alertOk"));
    ASSERT_TRUE(waitFor([&] { return flow.isRunning(); }, 1000));
    sim.unit->unplug();
    ASSERT_TRUE(waitFor([&] { return e.page()->notConnectedView() != nullptr; }, 5000));
    // The download goes on without its unit, and its progress alert with its Cancel stays.
    ASSERT_TRUE(flow.isRunning()) << "the download ended before the unit was seen leaving";
    Route* progress = flow.progressAlert();
    ASSERT_NE(progress, nullptr) << "the progress alert closed with the unit";
    EXPECT_TRUE(progress->isVisible());
    // The alert belongs to the download, not to the unit's pages, so it must survive the change to
    // the unconnected view.
    EXPECT_EQ(e.routes()->topRoute(), progress);
    EXPECT_NE(progress->findChild<QWidget*>(QStringLiteral("alertCancel")), nullptr);
    EXPECT_TRUE(e.window->grab().save(artifact(QStringLiteral("firmware_download_unit_gone_en.png"))));
    sim.stop();
    const QString kept = FirmwareUpWidget::keptText().arg(QStringLiteral("Corvane II Stage"));
    // 12 seconds leave room for what remains of the server's delay. The tip names the variant, so
    // the user knows which unit to plug in.
    ASSERT_TRUE(waitFor([&] { return !flow.isRunning() && topAlertText().contains(kept); }, 12000))
        << topAlertText().toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/firmware.bin")));
    EXPECT_TRUE(e.window->grab().save(artifact(QStringLiteral("firmware_download_kept_en.png"))));
    pressOk();

    // Another variant: nothing is offered.
    start("Corvane II Stomp");
    ASSERT_TRUE(waitFor([&] { return e.page()->mainView() != nullptr && e.routes()->routeCount() == 0; }, 15000));
    // An offer might come a little after the main view, so the page gets 300 ms before its absence
    // counts.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(e.routes()->routeCount(), 0);
    sim.unit->unplug();
    ASSERT_TRUE(waitFor([&] { return e.page()->notConnectedView() != nullptr; }, 5000));
    sim.stop();

    // Its own variant: offered, and OK updates it with the kept image.
    QTemporaryDir dir;
    ::setenv("VNVU_LOADER_IMAGE", QFile::encodeName(put(dir, QStringLiteral("expected.bin"), image)).constData(), 1);
    start("Corvane II Stage");
    const QString ask = QStringLiteral("Download complete, do you want to update the firmware now? ");
    // Plugging in the right variant is all it takes; no button is pressed before the offer
    // appears.
    ASSERT_TRUE(waitFor([&] { return e.page()->mainView() != nullptr && topAlertText().contains(ask); }, 15000))
        << topAlertText().toStdString();
    // The server is not needed for this step: the unit gets the file kept from the download.
    click(alertButton("alertOk"));
    ASSERT_TRUE(waitFor([&] { return enterUpdateWrites() == 1; }));
    const QString done = vnTr(ConnectPageController::transferDoneText()).arg(QStringLiteral("V1.0.6"));
    bool told = false;
    EXPECT_TRUE(waitFor([&] {
        told = told || (Toast::current() && Toast::current()->text() == done);
        return told && e.page()->mainView() != nullptr && e.routes()->routeCount() == 0;
    }, 30000));
    EXPECT_EQ(QString::fromStdString(sim.unit->firmwareVersion()), QStringLiteral("V1.0.6"));
    // Offered once: the next connection asks nothing.
    EXPECT_FALSE(FirmwareImageCheck::keptFor(QStringLiteral("Corvane II Stage")).has_value());
    ::unsetenv("VNVU_LOADER_IMAGE");
}

// The new texts where the user meets them, in both languages and at the
// largest and smallest font: a refused image, the wait, the end of a transfer.
TEST_F(FirmwareE2E, RefusalWaitAndDoneTextsInBothLanguages)
{
    Editor& e = Editor::get();
    QTemporaryDir dir;
    const QString damaged = put(dir, QStringLiteral("damaged.bin"), fwimage::badChecksum("KX264"));
    const QString pipe = dir.filePath(QStringLiteral("pipe.bin"));
    // Opening a pipe for reading normally blocks until someone writes, and here nobody does. The
    // kind of file has to be found out without such an open, or the window would hang in this
    // test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    struct Look {
        const char* lang;
        const char* locale;
        int fontChoice;
    } looks[] = {{"en_small", "en_US", 2}, {"zh_large", "zh_CN", 0}};
    for (const Look& l : looks) {
        // Language and font are set before the page is opened, since a page takes them when it is
        // made.
        VNLocalizations::setCurrentLocale(QString::fromLatin1(l.locale));
        VNFonts::applyFontSizeChoice(l.fontChoice);
        FirmwareUpWidget* page = openPage("Corvane II Stage");
        ASSERT_NE(page, nullptr);
        // Refusals are named on the page, in its own line under the path.
        browseTo(page, damaged);
        EXPECT_TRUE(page->refusalLine()->isVisible());
        // The exact text is compared, built from the file and the translated reason, so neither
        // part can be missing or left in English.
        EXPECT_EQ(page->refusalLine()->text(),
                  FirmwareUpWidget::refusedFileText(
                      damaged, vnTr(FirmwareImageCheck::refusalText(FirmwareImageCheck::Refusal::Damaged))));
        EXPECT_TRUE(page->refusalLine()->text().contains(QStringLiteral("damaged.bin")));
        waitFor([] { return false; }, 1000);
        EXPECT_TRUE(e.window->grab().save(artifact(QStringLiteral("firmware_refused_damaged_%1.png").arg(QLatin1String(l.lang)))));
        // A pipe is said to be what it is.
        browseTo(page, pipe);
        EXPECT_EQ(page->refusalLine()->text(),
                  FirmwareUpWidget::refusedFileText(
                      pipe, vnTr(FirmwareImageCheck::refusalText(FirmwareImageCheck::Refusal::NotRegular))));
        waitFor([] { return false; }, 1000);
        EXPECT_TRUE(e.window->grab().save(artifact(QStringLiteral("firmware_refused_not_regular_%1.png").arg(QLatin1String(l.lang)))));
        // From here on the test sets the page's states by hand, so no unit may be connected to
        // change them in between.
        sim.unit->unplug();
        ASSERT_TRUE(waitFor([&] { return e.page()->notConnectedView() != nullptr; }, 5000));
        sim.stop();
        // The update view's states, drawn on the page as the controller drives it.
        ConnectPage* cp = e.page();
        // The status comes first because it creates the update view that the progress and the
        // phase are then shown in.
        cp->setStatus(ConnectionStatus::connected_Firmware, QStringLiteral("Corvane II Stage"));
        cp->setProgress(35);
        cp->setTransferPhase(ConnectPageController::TransferPhase::Waiting);
        ASSERT_NE(cp->updateView(), nullptr);
        EXPECT_EQ(cp->updateView()->noteText(), vnTr(QStringLiteral("Waiting for the unit to answer…")));
        EXPECT_TRUE(cp->updateView()->progressShown());
        // While an update is in progress the button has to stay hidden, or the user could start a
        // second one.
        EXPECT_FALSE(cp->updateView()->buttonShown());
        waitFor([] { return false; }, 100);
        EXPECT_TRUE(e.window->grab().save(artifact(QStringLiteral("firmware_transfer_waiting_%1.png").arg(QLatin1String(l.lang)))));
        cp->setTransferPhase(ConnectPageController::TransferPhase::Finished);
        EXPECT_FALSE(cp->updateView()->buttonShown());
        ExToast::showSuccessToast(vnTr(ConnectPageController::transferDoneText()).arg(QStringLiteral("V1.0.6")));
        waitFor([] { return false; }, 1000);
        EXPECT_TRUE(e.window->grab().save(artifact(QStringLiteral("firmware_transfer_done_%1.png").arg(QLatin1String(l.lang)))));
        // Takes the page back to its idle state, so the alerts below and the next round begin from
        // an ordinary unconnected window.
        cp->setProgress(0);
        cp->setTransferPhase(ConnectPageController::TransferPhase::Idle);
        cp->setStatus(ConnectionStatus::notConnected);
        // The tip of a download kept for its unit, as the page opens it.
        DialogHelper::PromptOptions o;
        o.barrierDismissible = false;
        // With Cancel switched off the alert has just its OK button, the one pressed afterwards.
        o.ifCancelBtn = false;
        DialogHelper::textPromptDialog([] {}, vnTr(FirmwareUpWidget::keptText()).arg(QStringLiteral("Corvane II Stage")),
                                       vnTr(QStringLiteral("Download complete.")), o);
        EXPECT_TRUE(waitFor([&] { return e.routes()->routeCount() == 1; }, 1000));
        waitFor([] { return false; }, 600);
        EXPECT_TRUE(e.window->grab().save(artifact(QStringLiteral("firmware_download_kept_%1.png").arg(QLatin1String(l.lang)))));
        pressOk();
        // A full disk, and a kept download that changed before its unit came back.
        const std::pair<const char*, QString> tips[] = {
            {"no_space", UpdateCheckFlow::downloadFailedText(DownloadAnswer::Failure::NoSpace,
                                                             QStringLiteral("/home/user/.cache/Vantor/kx264/downloads"))},
            {"kept_changed", vnTr(FirmwareImageCheck::refusalText(FirmwareImageCheck::Refusal::Changed))},
            {"link_local", UpdateCheckFlow::downloadFailedText(DownloadAnswer::Failure::NearAddress, QString())},
            {"certificate_download", UpdateCheckFlow::downloadFailedText(DownloadAnswer::Failure::Certificate, QString())},
            {"certificate_check", UpdateCheckFlow::certificateRefusedText()},
            {"unframed", UpdateCheckFlow::downloadFailedText(DownloadAnswer::Failure::Unframed, QString())},
        };
        // These messages depend on conditions that are hard to bring about here, such as a full
        // disk, so their texts are shown directly through the dialog helper.
        for (const auto& [name, text] : tips) {
            DialogHelper::textPromptDialog([] {}, text, vnTr(QStringLiteral("Firmware Update")), o);
            EXPECT_TRUE(waitFor([&] { return e.routes()->routeCount() == 1; }, 1000));
            // The alert slides in over 400 ms, so after 600 ms it is at rest for the screenshot.
            waitFor([] { return false; }, 600);
            EXPECT_TRUE(topAlertText().contains(text)) << name;
            EXPECT_TRUE(e.window->grab().save(
                artifact(QStringLiteral("firmware_tip_%1_%2.png").arg(QLatin1String(name), QLatin1String(l.lang)))));
            pressOk();
        }
    }
    // The last round ended in Chinese at the largest font, which the shared window would pass on
    // to the next test.
    VNFonts::applyFontSizeChoice(1);
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
}

// The editor's installer from the software settings page: downloaded, saved
// and shown, never opened unverified; with a verifier it is opened only when
// its publisher verifies.
TEST_F(FirmwareE2E, AnEditorInstallerIsSavedAndOpenedOnlyWhenItVerifies)
{
    LocalUpdateHost host;
    LocalHttpServer& server = host.server;
    const QString& folder = host.folder;
    UpdateCheckFlow::instance().setTimeoutMs(1000);
    ASSERT_NE(openPage("Corvane II Stage"), nullptr);
    Editor& e = Editor::get();
    GlobalControllerWidget* shell = e.window->findChild<GlobalControllerWidget*>();
    click(shell->cell(GlobalControllerWidget::Software));
    QWidget* software = nullptr;
    ASSERT_TRUE(waitFor([&] { return (software = shell->shownPage()) != nullptr && !qobject_cast<FirmwareUpWidget*>(software); }));
    LocalHttpServer::Response offer;
    // The firmware entry equals the unit's own 1.0.4, so an offer can only come from the editor's
    // version.
    offer.body = R"({"code":200,"data":[{"version":"1.0.4","fmwr_ver":"1.0.4"}]})";
    server.route(VersionCheckService::checkUrlFor(QStringLiteral("Corvane II Stage")).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority), offer);
    LocalHttpServer::Response installer;
    installer.body = "#!/bin/sh\necho installed\n";
    server.route(UpdateCheckFlow::installerUrl().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority), installer);
    QStringList launched;
    // Records the paths instead of opening them, which shows both whether and with which file the
    // system would be called.
    UpdateCheckFlow::setInstallerLauncher([&](const QString& path) { launched << path; });
    struct Verifier : InstallerVerifier {
        bool answer = false;
        int calls = 0;
        // The comma counts the call and then returns the prepared answer.
        bool verify(const QString&) override { return ++calls, answer; }
    };
    // Held here as well as by the flow, so its answer can be changed later without setting it
    // again.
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
        // A result tip has no Cancel button, while the progress alert has one. The wait ends when
        // the flow is done and exactly one alert without it remains.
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
    // This press asks to start the setup; only now is the verifier consulted.
    pressOk();
    // One call for one press: neither the download nor the message may have asked it before.
    EXPECT_EQ(verifier->calls, 1);
    EXPECT_TRUE(topAlertText().contains(QStringLiteral("did not verify"))) << topAlertText().toStdString();
    pressOk();
    // One that verifies: the installer is handed to the system.
    verifier->answer = true;
    ASSERT_TRUE(download());
    ASSERT_TRUE(waitFor([&] { return topAlertText().contains(vnTr(QStringLiteral("Start Setup"))); }, 3000));
    pressOk();
    // The list covers all three rounds, so a single entry also proves that the two before opened
    // nothing.
    EXPECT_EQ(launched, QStringList{saved});
    EXPECT_EQ(e.routes()->routeCount(), 0);

    // Both settings are static; left in place, the launcher would write to a list that no longer
    // exists.
    UpdateCheckFlow::setInstallerVerifier(nullptr);
    UpdateCheckFlow::setInstallerLauncher({});
}

// An installer served without a length and cut halfway (the server's socket
// dropped after 997 of its 1994 bytes) is refused with its reason, in both
// languages, and leaves no file; the same file with a length comes whole.
TEST_F(FirmwareE2E, AnInstallerWithoutALengthCutHalfwayIsNeverCalledComplete)
{
    LocalUpdateHost host;
    LocalHttpServer& server = host.server;
    const QString& folder = host.folder;
    UpdateCheckFlow::instance().setTimeoutMs(1000);
    // The second limit is kept long so that the dropped connection ends the download and not a
    // timeout.
    UpdateCheckFlow::instance().downloadClient()->setTimeouts({3000, 20000});
    ASSERT_NE(openPage("Corvane II Stage"), nullptr);
    Editor& e = Editor::get();
    GlobalControllerWidget* shell = e.window->findChild<GlobalControllerWidget*>();
    click(shell->cell(GlobalControllerWidget::Software));
    QWidget* software = nullptr;
    ASSERT_TRUE(waitFor([&] { return (software = shell->shownPage()) != nullptr && !qobject_cast<FirmwareUpWidget*>(software); }));
    LocalHttpServer::Response offer;
    offer.body = R"({"code":200,"data":[{"version":"1.0.4","fmwr_ver":"1.0.4"}]})";
    server.route(VersionCheckService::checkUrlFor(QStringLiteral("Corvane II Stage")).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority), offer);
    QByteArray bytes;
    // Numbered lines make the content differ along its length, so a missing or repeated part shows
    // when the file is compared. The loop passes the wanted size, then the text is cut to exactly
    // 1994 bytes.
    for (int i = 0; bytes.size() < 1994; ++i)
        bytes += "echo step " + QByteArray::number(i) + "\n";
    bytes.truncate(1994);
    const QByteArray path = UpdateCheckFlow::installerUrl().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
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
                                    e.routes()->routeCount() == 1; }, 8000);
    };
    auto leftovers = [&] {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const QString saved = folder + QLatin1Char('/') + UpdateCheckFlow::installerFileName();
    UpdateCheckFlow::setInstallerVerifier(nullptr);
    int launched = 0;
    UpdateCheckFlow::setInstallerLauncher([&](const QString&) { ++launched; });

    for (const char* locale : {"en_US", "zh_CN"}) {
        VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
        LocalHttpServer::Response cut;
        cut.body = bytes;
        cut.contentType = "application/octet-stream";
        // Without a length or chunks, HTTP marks the end of a body only by closing the connection.
        // The drop after 997 bytes then looks just like a normal end, so the missing framing
        // itself has to be the reason to refuse.
        cut.contentLength = false;
        cut.sendOnly = 997;
        cut.dropAtCut = true;
        server.route(path, cut);
        ASSERT_TRUE(download()) << locale;
        const QString text = topAlertText();
        EXPECT_TRUE(text.contains(UpdateCheckFlow::downloadFailedText(DownloadAnswer::Failure::Unframed, QString())))
            << locale << ": " << text.toStdString();
        // Naming the failure is not enough: the alert must not at the same time say that the file
        // was saved or that the download is complete.
        EXPECT_FALSE(text.contains(UpdateCheckFlow::installerSavedText())) << locale << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(vnTr(QStringLiteral("Download complete.")))) << locale << ": " << text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(saved)) << locale;
        // The listing includes hidden entries, so the half that did arrive must not remain as a
        // partial file either.
        EXPECT_TRUE(leftovers().isEmpty()) << locale << ": " << leftovers().join(',').toStdString();
        waitFor([] { return false; }, 600);
        EXPECT_TRUE(e.window->grab().save(
            artifact(QStringLiteral("installer_unframed_%1.png").arg(QString::fromLatin1(locale).left(2)))));
        pressOk();
    }
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));

    // The control: the same file with its length is saved whole.
    LocalHttpServer::Response whole;
    // The announced length is left at the response's default here; only the framing and the cut
    // differ from the loop, which makes them the cause of the refusal.
    whole.body = bytes;
    whole.contentType = "application/octet-stream";
    server.route(path, whole);
    ASSERT_TRUE(download());
    EXPECT_TRUE(topAlertText().contains(UpdateCheckFlow::installerSavedText())) << topAlertText().toStdString();
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    pressOk();
    // Counted over both refused rounds and the complete one: without a verifier even the whole
    // file is not opened.
    EXPECT_EQ(launched, 0);
    UpdateCheckFlow::setInstallerLauncher({});
}

}  // namespace

int main(int argc, char** argv)
{
    // The socket path is the one the fixture gives its simulated units, so the editor looks for
    // them where they listen.
    return runEditorE2E(argc, argv, "kx264-firmware-e2e", socketPath());
}
