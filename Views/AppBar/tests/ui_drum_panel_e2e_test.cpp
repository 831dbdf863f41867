/*
 * Taps the real drum widget and checks what comes of it on both sides: the picture, label and
 * shared drum record in the editor, and the writes a simulated unit records. The fixture starts
 * the unit over a local socket, waits for the main view and hands the test its drum panel. On the
 * way out it unplugs the unit and waits for the disconnected view before stopping it, so the next
 * test connects afresh. The last two tests need no unit: one puts a sink in place of the link, the
 * other only compares rendered pictures. Locale, font size, pop-up handler, sink and drum record
 * are shared by the whole process, so a test that changes one must leave it usable for the next.
 */
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Views/AppBar/DrumPanelLogic.h"
#include "Views/AppBar/DrumWidget.h"
#include "Views/AppBar/VNAppBar.h"
#include "Views/AppStartup.h"
#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/MainView.h"
#include "Views/testing/EditorE2E.h"
#include "dialog/DrumAlert.h"
#include "dialog/VNAlertWidget.h"
#include "model/MessageAddress.h"
#include "model/global/GlobalDataStruct.h"
#include "model/preset/PresetLink.h"
#include "res/AppPreferences.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "usb_tools/testing/NoticeCount.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

namespace {

// The unit's options and main both take the path from here, so the editor and the simulated unit
// meet at the same socket.
std::string socketPath()
{
    static const std::string path = LinkSimulatedUnit::socketPath("ui-drum-e2e");
    return path;
}

bool waitFor(const std::function<bool()>& cond, int timeoutMs = 8000) { return linkWaitFor(cond, timeoutMs); }

class UiDrumPanelE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        VNLinkTiming::setScale(0.05);
        ASSERT_TRUE(DeviceManager::instance().isAvailable());
        window = editorWindow();
    }
    void TearDown() override
    {
        // A test's handler captures that test's locals by reference, and they are gone by now. It
        // is cleared before the wait below processes events, so that nothing can call it.
        VNAlertWidget::getInstance().setDrumAlertHandler({});
        // The unit is null when it failed to start or the test never connected.
        if (sim.unit)
            sim.unit->unplug();
        // The result is ignored: a slow disconnect costs at most three seconds here and does not
        // fail the test.
        waitFor([&] { return window->connectPage()->notConnectedView() != nullptr; }, 3000);
        sim.stop();
    }
    // Starts the unit with its drum at the given state and waits for the main view.
    DrumWidget* connectWithDrum(int play, int pattern)
    {
        vu::VirtualUnitOptions o = LinkSimulatedUnit::options("Corvane II Stage", "V1.0.4", socketPath());
        std::string error;
        if (!sim.start(o, {}, &error)) {
            // ADD_FAILURE with a null return is used because the ASSERT macros only work in
            // functions returning void. Callers must check the pointer before using it.
            ADD_FAILURE() << error;
            return nullptr;
        }
        // The state is set before the wait for the main view, so that the editor finds these
        // values when it connects.
        sim.unit->withState([&](vu::UnitState& s) {
            s.drumPlay = play;
            s.drumPattern = pattern;
        });
        if (!waitFor([&] { return window->connectPage()->mainView() != nullptr; }, 15000)) {
            ADD_FAILURE() << "no main view";
            return nullptr;
        }
        DrumWidget* drum = window->connectPage()->mainView()->appBar()->drumPanel();
        // Not asserted: if the pattern never arrives, the caller's own checks on the label fail
        // and say more.
        waitFor([&] { return GlobalDataStruct::sharedInstance().drum.pattern == pattern; });
        QTest::qWait(20);
        return drum;
    }
    // Collects the payloads of drum play writes since the unit started, oldest first. The list
    // grows through a test, so the first tap is entry 0 and the second is entry 1.
    std::vector<vu::Bytes> drumPlayWrites() const
    {
        std::vector<vu::Bytes> out;
        for (const auto& r : sim.unit->records())
            if (r.address == MessageAddress::drumPlay && r.kind == "write")
                out.push_back(r.payload);
        return out;
    }
    int unitPlay() { return sim.unit->withState([](vu::UnitState& s) { return s.drumPlay; }); }

    AppWindow* window = nullptr;
    LinkSimulatedUnit sim;
};

TEST_F(UiDrumPanelE2E, PlayAndStopReachTheUnitAndNoticesRebuildOnlyForTheDrum)
{
    DrumWidget* drum = connectWithDrum(1, 3);
    ASSERT_NE(drum, nullptr);
    EXPECT_TRUE(drum->isVisible());
    EXPECT_EQ(drum->playPicture(), QStringLiteral("assets/image/Nav/nav_btn_drum_pause.png"));
    EXPECT_EQ(drum->labelText(), QStringLiteral("Metro 4/4▽"));

    // Playing: a tap sends 0 as one byte and the unit stops.
    NoticeCount notices;
    // The notice counter is created once the connection is up, so notices from connecting do not
    // count and the first confirmation makes it 1.
    const QPoint play = DrumPanelLogic::playButtonRect().center();
    QTest::mouseClick(drum, Qt::LeftButton, {}, play);
    // Checked straight after the click, with no wait: the widget shows the new state without
    // waiting for the unit to confirm.
    EXPECT_EQ(drum->playPicture(), QStringLiteral("assets/image/Nav/nav_btn_drum_play.png"));
    ASSERT_TRUE(waitFor([&] { return drumPlayWrites().size() == 1; }));
    EXPECT_EQ(drumPlayWrites()[0], vu::Bytes{0x00});
    ASSERT_TRUE(waitFor([&] { return unitPlay() == 0; }));
    EXPECT_EQ(GlobalDataStruct::sharedInstance().drum.play, 0);
    // The unit's confirmation of 0 has come back.
    ASSERT_TRUE(waitFor([&] { return notices(MessageAddress::drumPlay) == 1 && busDelivered(); }));
    // Looked at again because the confirmation also passes through the record. It has to leave the
    // 0 in place and not bring back the old value.
    EXPECT_EQ(GlobalDataStruct::sharedInstance().drum.play, 0);

    // Stopped: a tap sends 1.
    QTest::mouseClick(drum, Qt::LeftButton, {}, play);
    ASSERT_TRUE(waitFor([&] { return drumPlayWrites().size() == 2; }));
    EXPECT_EQ(drumPlayWrites()[1], vu::Bytes{0x01});
    ASSERT_TRUE(waitFor([&] { return unitPlay() == 1; }));
    ASSERT_TRUE(waitFor([&] { return GlobalDataStruct::sharedInstance().drum.play == unitPlay(); }));
    EXPECT_EQ(drum->playPicture(), QStringLiteral("assets/image/Nav/nav_btn_drum_pause.png"));

    // A drum pattern the unit reports shows its new name.
    sim.unit->inject(MessageAddress::drumPattern, vu::Bytes{25});
    // The byte 25 is used as the index into the name table, where entry 25 is Jazz.
    ASSERT_TRUE(waitFor([&] { return drum->labelText() == QStringLiteral("Jazz▽"); }));
    // Every confirmation of the writes above has come in, and what they asked for is done.
    ASSERT_TRUE(waitFor([&] {
        return notices(MessageAddress::drumPlay) == 2 && notices(MessageAddress::drumPattern) == 1 && busDelivered();
    }));
    // The baselines are taken only after the expected notices have been delivered. A late one
    // would add a rebuild and spoil the exact comparisons below.
    const int rebuilt = drum->rebuildCount();
    const int painted = drum->paintCount();

    // Another address: no rebuild, no repaint.
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(MessageAddress::presetData));
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(MessageAddress::heartbeat));
    // Without waiting for the bus to deliver, unchanged counts would prove nothing, as the widget
    // might not have seen the events yet.
    ASSERT_TRUE(waitFor(busDelivered));
    EXPECT_EQ(drum->rebuildCount(), rebuilt);
    EXPECT_EQ(drum->paintCount(), painted);
    // A drum notice and the accent colour event do repaint.
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(MessageAddress::drumSettings));
    // Painting happens later in the event loop, so it is waited for and compared with "more than".
    // Rebuilds are counted exactly: one for each event.
    ASSERT_TRUE(waitFor([&] { return drum->paintCount() > painted; }, 2000));
    const int afterNotice = drum->rebuildCount();
    EXPECT_EQ(afterNotice, rebuilt + 1);
    GlobalEventBus::instance().fire(VNAppMainColorEvent());
    ASSERT_TRUE(waitFor([&] { return drum->rebuildCount() == afterNotice + 1; }, 2000));
}

TEST_F(UiDrumPanelE2E, PlayOtherThanOneShowsPlayAndAPatternPastTheTableShowsItsNumber)
{
    // The unit reports a play value other than 0 or 1 and a pattern past the table.
    DrumWidget* drum = connectWithDrum(2, 120);
    ASSERT_NE(drum, nullptr);
    // The record keeps the unit's raw 2. Treating it as stopped is left to the picture and to the
    // tap, which sends 1.
    EXPECT_EQ(GlobalDataStruct::sharedInstance().drum.play, 2);
    EXPECT_EQ(drum->playPicture(), QStringLiteral("assets/image/Nav/nav_btn_drum_play.png"));
    QTest::mouseClick(drum, Qt::LeftButton, {}, DrumPanelLogic::playButtonRect().center());
    ASSERT_TRUE(waitFor([&] { return drumPlayWrites().size() == 1; }));
    EXPECT_EQ(drumPlayWrites()[0], vu::Bytes{0x01});
    ASSERT_TRUE(waitFor([&] { return unitPlay() == 1; }));
    EXPECT_EQ(drum->labelText(), QStringLiteral("120▽"));
    QTest::qWait(20);
    EXPECT_TRUE(drum->grab().save(artifact(QStringLiteral("drum_panel_pattern_120.png"))));
}

TEST_F(UiDrumPanelE2E, PixelsOfTheRingDividerAndIconAndScreenshotsInBothLanguages)
{
    // Stopped, so that the button shows the play triangle sampled below.
    DrumWidget* drum = connectWithDrum(0, 25);
    ASSERT_NE(drum, nullptr);
    QTest::qWait(20);
    const QImage img = drum->grab().toImage();
    const QColor ring(0x2B, 0x2C, 0x2E), fill(0x18, 0x18, 0x19);
    // The panel is 150 by 40. At x = 75 the ring covers rows 0 and 1 at the top and 38 and 39 at
    // the bottom, and its sides are sampled at x = 0 and x = 149. The coordinates hold only at a
    // device pixel ratio of 1, since a grabbed picture is in device pixels.
    for (QPoint at : {QPoint(75, 0), QPoint(75, 1), QPoint(75, 38), QPoint(75, 39), QPoint(0, 20), QPoint(149, 20)})
        EXPECT_EQ(img.pixelColor(at), ring) << at.x() << "," << at.y();
    EXPECT_EQ(img.pixelColor(75, 4), fill);
    EXPECT_EQ(img.pixelColor(30, 4), fill);
    // The divider is columns 40 and 41. It is black at rows 8 and 31, while rows 6 and 33 just
    // beyond its ends show the fill.
    for (QPoint at : {QPoint(40, 20), QPoint(41, 20), QPoint(40, 8), QPoint(41, 31)})
        EXPECT_EQ(img.pixelColor(at), QColor(Qt::black)) << at.x() << "," << at.y();
    EXPECT_EQ(img.pixelColor(40, 6), fill);
    EXPECT_EQ(img.pixelColor(40, 33), fill);
    // The play triangle, tinted with the accent colour.
    const QRect icon = DrumPanelLogic::playButtonRect();
    // The point 7 across and 9 down lies inside the triangle, away from its blended edges, so the
    // colour can be compared exactly.
    EXPECT_EQ(img.pixelColor(icon.left() + 7, icon.top() + 9), VNColors::app_main);

    EXPECT_TRUE(window->grab().save(artifact(QStringLiteral("drum_panel_app_bar_en_US.png"))));
    EXPECT_TRUE(drum->grab().save(artifact(QStringLiteral("drum_panel_en_US.png"))));
    {
        // The language is switched before the second bar is built, so that it starts out in
        // Chinese. The connected window keeps its own bar.
        VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
        VNAppBar bar(QStringLiteral("Corvane II Stage"));
        bar.resize(1300, 76);
        bar.show();
        QTest::qWait(20);
        // The new bar takes pattern 25 from the shared record. Rhythm names are not translated, so
        // Jazz stays as it is.
        EXPECT_EQ(bar.drumPanel()->labelText(), QStringLiteral("Jazz▽"));
        EXPECT_TRUE(bar.grab().save(artifact(QStringLiteral("drum_panel_app_bar_zh_CN.png"))));
        VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    }
}

TEST_F(UiDrumPanelE2E, TheLabelOpensTheDrumPopUpSeamAndItsCallbackRebuilds)
{
    DrumWidget* drum = connectWithDrum(0, 10);
    ASSERT_NE(drum, nullptr);
    // Without a handler the label opens the drum pop-up and sends nothing.
    const size_t before = sim.unit->records().size();
    QTest::mouseClick(drum, Qt::LeftButton, {}, DrumPanelLogic::labelRect().center());
    QTest::qWait(50);
    // The link may carry other traffic in these 50 ms, so only records of kind "write" count as a
    // failure.
    for (size_t i = before; i < sim.unit->records().size(); ++i)
        EXPECT_NE(sim.unit->records()[i].kind, "write");
    ASSERT_NE(DrumAlert::current(), nullptr);
    DrumAlert::current()->close();
    // The first pop-up must be gone before the second click, so that the click reaches the panel
    // with nothing open.
    ASSERT_TRUE(waitFor([&] { return DrumAlert::current() == nullptr; }, 2000));

    QStringList names;
    QWidget* context = nullptr;
    VNAlertWidget::PlayChanged callback;
    // With a handler set, the tap calls it in place of opening the pop-up. It only stores its
    // arguments, so the test can run the callback when it chooses.
    VNAlertWidget::getInstance().setDrumAlertHandler(
        [&](QWidget* c, const QStringList& n, VNAlertWidget::PlayChanged cb) {
            context = c;
            names = n;
            callback = std::move(cb);
        });
    QTest::mouseClick(drum, Qt::LeftButton, {}, DrumPanelLogic::labelRect().center());
    // No wait is needed: the handler runs inside the click itself.
    EXPECT_EQ(context, drum);
    EXPECT_EQ(names, DrumPanelLogic::drumName());
    ASSERT_TRUE(callback);
    const int rebuilt = drum->rebuildCount();
    callback(true);
    EXPECT_EQ(drum->rebuildCount(), rebuilt + 1);
    // The tap on the play side never opens the pop-up.
    context = nullptr;
    // Context was reset just before, so it stays null only if this tap, left of the divider, does
    // not call the handler.
    QTest::mouseClick(drum, Qt::LeftButton, {}, QPoint(5, 20));
    EXPECT_EQ(context, nullptr);
}

TEST(UiDrumPanel, AWriteTheLinkRefusesLeavesTheDrumRecordAsItWas)
{
    struct Sent {
        PresetLink::Kind kind;
        quint32 address;
        QByteArray payload;
    };
    std::vector<Sent> sent;
    bool accept = true;
    // The sink takes the place of the link: it records each send and its return value tells the
    // sender whether the link accepted it. It refers to locals, so it must be removed before the
    // test returns.
    PresetLink::setSink([&](PresetLink::Kind k, quint32 a, const QByteArray& p) {
        sent.push_back({k, a, p});
        return accept;
    });
    auto& drum = GlobalDataStruct::sharedInstance().drum;
    // Earlier tests leave their values in the shared record, so the starting point is set
    // explicitly.
    drum.play = 0;
    DrumWidget w;
    w.show();
    w.togglePlay();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, PresetLink::Write);
    EXPECT_EQ(sent[0].address, quint32(MessageAddress::drumPlay));
    EXPECT_EQ(sent[0].payload, QByteArray(1, '\x01'));
    EXPECT_EQ(drum.play, 1);

    accept = false;  // no unit connected
    w.togglePlay();
    // The refused send was attempted, hence two entries, but the record stays at 1. Changing it
    // anyway would show a stopped drum while the unit goes on playing.
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(drum.play, 1);
    EXPECT_EQ(w.playPicture(), QStringLiteral("assets/image/Nav/nav_btn_drum_pause.png"));
    PresetLink::setSink({});
    drum.play = 0;
}

TEST(UiDrumPanel, TheLabelKeepsTheBodySizeAtEveryUserFontSize)
{
    auto& drum = GlobalDataStruct::sharedInstance().drum;
    drum.pattern = 25;
    DrumWidget w;
    w.show();
    QImage shots[3];
    for (int choice : {0, 1, 2}) {
        VNFonts::applyFontSizeChoice(choice);
        // The grab renders the widget at once, so each picture shows the font choice applied just
        // before it.
        shots[choice] = w.grab().toImage();
    }
    VNFonts::applyFontSizeChoice(1);
    // The label is drawn at 14 whatever the choice, so the three pictures are one.
    EXPECT_EQ(shots[0], shots[1]);
    EXPECT_EQ(shots[2], shots[1]);
    const QRect label = DrumPanelLogic::labelRect();
    int inked = 0;
    // Three empty pictures would also be equal, so this counts pixels in the exact text colour to
    // prove that a label was drawn. The bounds are inclusive because QRect's right and bottom are
    // the last pixels inside it.
    for (int x = label.left(); x <= label.right(); ++x)
        for (int y = label.top(); y <= label.bottom(); ++y)
            inked += shots[1].pixelColor(x, y) == QColor::fromRgba(0xFFCCCCCC);
    EXPECT_GT(inked, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    return runEditorE2E(argc, argv, "kx264-drum-e2e", socketPath());
}
