/*
 * Drives the editor window against a simulated unit on a loopback socket and checks what the user
 * would see on connect, unplug, a lost reply and a firmware update. One editor serves the whole
 * run, while the tests start their units on one shared socket path. Signal handlers record the
 * loading dialog, notices and progress as they happen, and the tests read these records after
 * waiting for a state to be reached. SetUp clears the records; TearDown unplugs the unit and waits
 * for the waiting view, from which the next test starts.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include "FirmwareImageWriter.h"
#include "Views/AppBar/AppBarTab.h"
#include "Views/AppBar/VNAppBar.h"
#include "Views/AppStartup.h"
#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/ConnectPageController.h"
#include "Views/Connection/MainView.h"
#include "Views/Connection/NotConnectedView.h"
#include "Views/Connection/UpdateFirmwareView.h"
#include "Views/testing/EditorE2E.h"
#include "dialog/LoadingDialog.h"
#include "dialog/Toast.h"
#include "res/AppPreferences.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "vn_components_package/RouteHost.h"

namespace {

std::string socketPath()
{
    // main() hands this path to the runner and startUnit() opens the unit on it, so both must get
    // the same one; it is made once and kept.
    static const std::string path = LinkSimulatedUnit::socketPath("ui-app-e2e");
    return path;
}

// A timeout gives false and fails nothing by itself: the tests wrap the call in ASSERT_TRUE, while
// TearDown ignores the result.
bool waitFor(const std::function<bool()>& cond, int timeoutMs = 8000)
{
    return linkWaitFor(cond, timeoutMs);
}

// The editor, started once for the whole run the way main() starts it.
struct Editor {
    std::unique_ptr<AppWindow> window;
    ConnectPageController* controller = nullptr;
    bool loadingSeen = false;
    QStringList toasts;
    QList<ToastMessageType> toastKinds; // of the notice shown with each text
    std::vector<double> progress;

    static Editor& get()
    {
        // Runs on the first call only. The editor is never deleted, so its window and connections
        // outlast each test.
        static Editor* e = [] {
            auto* ed = new Editor;
            ed->window.reset(startEditorWindow(&ed->controller));
            RouteHost* routes = ed->window->routes();
            QObject::connect(routes, &RouteHost::routesChanged, routes, [ed, routes] {
                // The flag stays set after the dialog closes, because the dialog may be gone
                // before a test looks. The top route can be null, so it is checked before the
                // search.
                if (Route* top = routes->topRoute(); top && top->findChild<LoadingDialog*>())
                    ed->loadingSeen = true;
            });
            QObject::connect(ed->controller, &ConnectPageController::showTimeoutText, ed->controller,
                             [ed](const QString& t) {
                                 ed->toasts << t;
                                 ToastWidget* shown = Toast::current();
                                 // With no notice on show the kind is noted as ok. That keeps both
                                 // lists the same length and makes a test that expects an error
                                 // fail.
                                 ed->toastKinds << (shown ? shown->kind() : ToastMessageType::ok);
                             });
            QObject::connect(ed->controller, &ConnectPageController::progressChanged, ed->controller,
                             [ed](double p) { ed->progress.push_back(p); });
            return ed;
        }();
        return *e;
    }
    ConnectPage* page() const { return window->connectPage(); }
    int routeCount() const { return window->routes()->routeCount(); }
};

class UiAppE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before Editor::get(), so that the first test already builds the editor under this
        // scale.
        VNLinkTiming::setScale(0.05);
        ASSERT_TRUE(DeviceManager::instance().isAvailable()) << DeviceManager::instance().unavailableReason().toStdString();
        Editor& e = Editor::get();
        e.loadingSeen = false;
        e.toasts.clear();
        e.toastKinds.clear();
        e.progress.clear();
    }
    void TearDown() override
    {
        if (sim.unit)
            sim.unit->unplug();
        waitFor([] { return Editor::get().page()->notConnectedView() != nullptr; }, 3000);
        sim.stop();
        // The condition never holds, so this waits out its 50 ms and leaves the editor time to
        // settle after the stop.
        waitFor([] { return false; }, 50);
    }
    void startUnit(const std::string& variant, const std::string& faults = {},
                   vu::PersonalityKind mode = vu::PersonalityKind::Normal)
    {
        // A failed ASSERT below leaves only this helper; the calling test carries on to its next
        // wait.
        vu::VirtualUnitOptions o = LinkSimulatedUnit::options(variant, "V1.0.4", socketPath());
        o.mode = mode;
        std::string error;
        ASSERT_TRUE(sim.start(o, faults, &error)) << error;
    }
    LinkSimulatedUnit sim;
};

TEST_F(UiAppE2E, EachVariantLoadsBehindTheLoadingDialogAndUnplugReturnsToTheWaitingView)
{
    Editor& e = Editor::get();
    struct Case {
        const char* variant;
        const char* logo;
    };
    const Case cases[] = {{"Corvane II Stage", "assets/image/Nav/nav_logo_stage.png"},
                          {"Corvane II Stomp", "assets/image/Nav/nav_logo_stomp.png"},
                          {"Corvane II MIDI", "assets/image/Nav/nav_logo_253.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        // SetUp runs once for all three cases. Without this reset, the dialog seen in the first
        // case would satisfy the check in the later ones.
        e.loadingSeen = false;
        ASSERT_NE(e.page()->notConnectedView(), nullptr);
        startUnit(c.variant);
        ASSERT_TRUE(waitFor([&] { return e.page()->mainView() != nullptr; }));
        EXPECT_TRUE(e.loadingSeen);
        EXPECT_EQ(e.routeCount(), 0);
        VNAppBar* bar = e.page()->mainView()->appBar();
        EXPECT_EQ(bar->navLogoPath(), QString::fromLatin1(c.logo));
        ASSERT_NE(bar->tab(0), nullptr);
        EXPECT_EQ(bar->tab(0)->text(), QStringLiteral("Edit"));
        EXPECT_EQ(bar->tab(2)->text(), QStringLiteral("Global Settings"));
        EXPECT_TRUE(bar->tab(0)->isSelected());
        QTest::qWait(20);
        const QString bin = qEnvironmentVariable("VN_TEST_BIN_DIR");
        // Without VN_TEST_BIN_DIR the pictures go under the current directory, otherwise beside
        // the binaries' directory.
        QDir out(bin.isEmpty() ? QDir::currentPath() : bin + QStringLiteral("/.."));
        out.mkpath(QStringLiteral("artifacts"));
        // The last word of the variant names the picture: "Corvane II Stage" gives
        // ui_e2e_Stage_main.png.
        EXPECT_TRUE(e.window->grab().save(out.filePath(QStringLiteral("artifacts/ui_e2e_%1_main.png")
                                                           .arg(QString::fromLatin1(c.variant).section(u' ', -1)))));
        sim.unit->unplug();
        ASSERT_TRUE(waitFor([&] { return e.page()->notConnectedView() != nullptr; }));
        EXPECT_EQ(e.routeCount(), 0);
        // Stops this case's unit before the next one starts on the same socket path. The framework
        // calls TearDown once more after the body, so it must bear being repeated.
        TearDown();
    }
}

TEST_F(UiAppE2E, UnplugDuringTheChainClosesTheLoadingDialog)
{
    Editor& e = Editor::get();
    // The unit never answers the preset list, so the chain waits there.
    startUnit("Corvane II Stage", "drop address=presetList count=100");
    // Waits for the one open route and the running chain together, so that the unplug lands in the
    // middle of the chain.
    ASSERT_TRUE(waitFor([&] { return e.routeCount() == 1 && e.controller->chainRunning(); }));
    sim.unit->unplug();
    ASSERT_TRUE(waitFor([&] { return e.page()->notConnectedView() != nullptr && e.routeCount() == 0; }));
    EXPECT_FALSE(e.controller->loadingDialogShown());
}

TEST_F(UiAppE2E, ALostReplyEndsInTheTimeoutTextAndANewAttempt)
{
    Editor& e = Editor::get();
    // Only three messages are dropped, so a later attempt can get its preset list and reach the
    // main view.
    startUnit("Corvane II Stomp", "drop address=presetList count=3");
    ASSERT_TRUE(waitFor([&] { return !e.toasts.isEmpty(); }, 15000));
    EXPECT_EQ(e.toasts.first(), ConnectPageController::timeoutText());
    // A failure: the error notice with its warning sign, not the success tick.
    ASSERT_FALSE(e.toastKinds.isEmpty());
    EXPECT_EQ(e.toastKinds.first(), ToastMessageType::error);
    ASSERT_TRUE(waitFor([&] { return e.page()->mainView() != nullptr; }, 15000));
    EXPECT_EQ(e.routeCount(), 0);
}

TEST_F(UiAppE2E, AUnitInItsLoaderShowsTheUpdateViewAndAPickedImageUpdatesIt)
{
    Editor& e = Editor::get();
    startUnit("Corvane II Stomp", {}, vu::PersonalityKind::UpdateLoader);
    ASSERT_TRUE(waitFor([&] { return e.page()->updateView() != nullptr; }));
    UpdateFirmwareView* v = e.page()->updateView();
    EXPECT_NE(v->findChild<QWidget*>(QStringLiteral("assets/image/Connect/connect_img_stomp 1.png")), nullptr);
    EXPECT_NE(v->findChild<QWidget*>(QStringLiteral("assets/image/Connect/connect_img_stomp 2.png")), nullptr);
    EXPECT_TRUE(v->buttonShown());
    EXPECT_EQ(e.routeCount(), 0);

    // Deletes the image file when the test body ends, so it must outlive the update; the last wait
    // below sees to that.
    QTemporaryDir dir;
    fwtest::Image img;
    img.model = "KX218";
    img.sections = {fwtest::pattern(600, 1), fwtest::pattern(300, 2), fwtest::pattern(200, 3),
                    fwtest::pattern(100, 4)};
    const QString path = QString::fromStdString(fwtest::writeFile(dir.filePath(QStringLiteral("stomp.bin")).toStdString(), img.bytes()));
    // Stands in for the file dialog, so the click goes on with this path and opens no route.
    e.page()->setFileChooser([path] { return path; });
    QTest::mouseClick(v->updateButton(), Qt::LeftButton);
    EXPECT_EQ(e.routeCount(), 0);
    ASSERT_TRUE(waitFor([&] { return !e.progress.empty() && e.progress.back() > 0; }, 15000));
    // The finished unit restarts and comes back as a normal unit.
    ASSERT_TRUE(waitFor([&] { return e.page()->mainView() != nullptr; }, 20000));
}

}  // namespace

int main(int argc, char** argv)
{
    return runEditorE2E(argc, argv, "kx264-ui-e2e", socketPath());
}
