/*
 * Drives the drum pop-up in the real editor window against a simulated unit. The fixture starts a
 * unit with chosen drum settings, waits until the editor has taken them over and returns the app
 * bar's drum panel, and a click on that panel opens the pop-up. The tests then compare the unit's
 * state, the mirror in GlobalDataStruct and the values the pop-up shows, and check the exact
 * writes the unit recorded. Replies, scrolling and sliding take time, so results are polled for
 * before they are compared. Window, mirror and locale outlive a single test, so each test has to
 * leave the editor disconnected and the pop-up closed.
 */
#include <algorithm>
#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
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
#include "Widgets/controls/EQSliderWidget.h"
#include "Widgets/controls/NumericField.h"
#include "dialog/DrumAlert.h"
#include "dialog/DrumAlertLogic.h"
#include "dialog/DrumTempoFollower.h"
#include "model/MessageAddress.h"
#include "model/global/GlobalDataStruct.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/AppPreferences.h"
#include "res/VNColors.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "usb_tools/testing/NoticeCount.h"
#include "vn_components_package/RouteHost.h"

namespace {

std::string socketPath()
{
    // Built once, so that main and every connect() use the same path.
    static const std::string path = LinkSimulatedUnit::socketPath("ui-drum-alert-e2e");
    return path;
}

bool waitFor(const std::function<bool()>& cond, int timeoutMs = 8000) { return linkWaitFor(cond, timeoutMs); }

// Scene tempos the unit's current preset holds, distinct per scene.
int sceneTempo(int scene) { return 100 + 17 * scene; }

// Order of use: connect() first, then openAlert() with the panel it returned. The helpers that
// read sim.unit need a started unit.
class UiDrumAlertE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before any unit is started, so the whole connection runs with the scaled timings.
        VNLinkTiming::setScale(0.05);
        ASSERT_TRUE(DeviceManager::instance().isAvailable());
        window = editorWindow();
    }
    void TearDown() override
    {
        // The pop-up sits in a window that the next test uses again. It may already be gone if the
        // test closed it.
        if (DrumAlert::current())
            DrumAlert::current()->close();
        // There is no unit if the test ended before connect() or if the start failed.
        if (sim.unit)
            sim.unit->unplug();
        // The editor must notice the unplugging before the simulator stops. Otherwise the next
        // connect() could find the old main view and take it for its own. A timeout here does not
        // fail the test.
        waitFor([&] { return window->connectPage()->notConnectedView() != nullptr; }, 3000);
        sim.stop();
    }
    // Returns null after recording the failure, because the ASSERT macros only work in functions
    // returning void. Callers therefore have to check the result.
    DrumWidget* connect(int sync, int pattern, int tempo = 120, int volume = 80)
    {
        vu::VirtualUnitOptions o = LinkSimulatedUnit::options("Corvane II Stage", "V1.0.4", socketPath());
        std::string error;
        if (!sim.start(o, {}, &error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        sim.unit->withState([&](vu::UnitState& s) {
            s.drumSync = sync;
            s.drumPattern = pattern;
            s.drumTempo = tempo;
            s.drumVolume = volume;
            s.drumPlay = 0;
            // Each scene gets its own tempo, so a value taken from the wrong scene cannot pass
            // unnoticed.
            for (size_t i = 0; i < s.edit.tempo.size(); ++i)
                s.edit.tempo[i] = int16_t(sceneTempo(int(i)));
        });
        if (!waitFor([&] { return window->connectPage()->mainView() != nullptr; }, 15000)) {
            ADD_FAILURE() << "no main view";
            return nullptr;
        }
        auto& ctrl = VNModelPresetControl::sharedInstance();
        // The pattern serves as the sign that the drum settings have arrived. The preset is needed
        // too, because the tests read scene tempos from it.
        if (!waitFor([&] { return GlobalDataStruct::sharedInstance().drum.pattern == pattern && ctrl.currentPreset; })) {
            ADD_FAILURE() << "the unit's drum settings never reached the editor";
            return nullptr;
        }
        // Runs the event loop briefly so that pending layout and paint events are handled before
        // the first click.
        QTest::qWait(30);
        return window->connectPage()->mainView()->appBar()->drumPanel();
    }
    DrumAlert* openAlert(DrumWidget* drum)
    {
        QTest::mouseClick(drum, Qt::LeftButton, {}, DrumPanelLogic::labelRect().center());
        if (!waitFor([] { return DrumAlert::current() != nullptr; }, 2000))
            return nullptr;
        // Slid into place: in the middle of the route it was pushed on.
        DrumAlert* a = DrumAlert::current();
        // The pop-up is already current while it is still moving. Its final y centres it
        // vertically in the route, so a steady position can be recognised without knowing how long
        // the slide takes.
        const auto inPlace = [a] {
            const QWidget* route = a->parentWidget();
            return route && a->y() == (route->height() - DrumAlertLogic::kHeight) / 2;
        };
        if (!waitFor(inPlace, 8000)) {
            ADD_FAILURE() << "the drum pop-up never slid into place";
            return nullptr;
        }
        return DrumAlert::current();
    }
    // Waits for current() to become null, since a following openAlert() would otherwise accept the
    // pop-up that is just closing.
    void closeAlert()
    {
        ASSERT_NE(DrumAlert::current(), nullptr);
        DrumAlert::current()->close();
        ASSERT_TRUE(waitFor([] { return DrumAlert::current() == nullptr; }, 2000));
    }
    // Callers note records().size() before an action and pass it as from, so only writes caused
    // after that point are returned, in order of arrival. Records of other kinds are left out.
    std::vector<std::pair<uint32_t, vu::Bytes>> writesSince(size_t from) const
    {
        std::vector<std::pair<uint32_t, vu::Bytes>> out;
        const auto records = sim.unit->records();
        for (size_t i = from; i < records.size(); ++i)
            if (records[i].kind == "write")
                out.emplace_back(records[i].address, records[i].payload);
        return out;
    }
    // Returns a copy taken inside withState, so it can be read freely but does not follow later
    // changes of the unit.
    vu::UnitState unit() { return sim.unit->withState([](vu::UnitState& s) { return s; }); }
    // Every drum write the unit has received is confirmed, and the
    // confirmations are handled.
    bool confirmationsIn() const
    {
        const auto records = sim.unit->records();
        // Counted per address, so a surplus of notices for one setting cannot hide a missing one
        // for another. An address without writes passes at once.
        for (uint32_t a : {MessageAddress::drumPlay, MessageAddress::drumSync, MessageAddress::drumVolume,
                           MessageAddress::drumTempo, MessageAddress::drumPattern}) {
            const auto writes = std::count_if(records.begin(), records.end(),
                                              [a](const auto& r) { return r.address == a && r.kind == "write"; });
            // The records and the notice counter both start anew with each test's fixture object,
            // which makes the two counts comparable.
            if (notices(qint32(a)) < writes)
                return false;
        }
        // Checked last: a notice may have been counted while other receivers still have it
        // waiting.
        return busDelivered();
    }
    // The mirror's drum record equals what the unit holds.
    void expectMirrorMatchesUnit()
    {
        // Meaningful only once confirmationsIn() holds, because a late confirmation can still put
        // an older value into the mirror.
        const auto& d = GlobalDataStruct::sharedInstance().drum;
        const vu::UnitState u = unit();
        EXPECT_EQ(d.play, u.drumPlay);
        EXPECT_EQ(d.sync, u.drumSync);
        EXPECT_EQ(d.volume, u.drumVolume);
        EXPECT_EQ(d.bpm, u.drumTempo);
        EXPECT_EQ(d.pattern, u.drumPattern);
    }

    // Borrowed from editorWindow() and not deleted here.
    AppWindow* window = nullptr;
    LinkSimulatedUnit sim;
    NoticeCount notices;
};

TEST_F(UiDrumAlertE2E, PlaySyncVolumeAndPatternReachTheUnit)
{
    DrumWidget* drum = connect(1, 3);
    ASSERT_NE(drum, nullptr);
    DrumAlert* a = openAlert(drum);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->shown().sync, 1);
    EXPECT_EQ(a->shown().pattern, 3);

    // Play: one byte 1, and the app bar's button follows.
    size_t mark = sim.unit->records().size();
    // Click points come from the same rectangles that the logic test checks, in the pop-up's own
    // coordinates.
    QTest::mouseClick(a, Qt::LeftButton, {}, DrumAlertLogic::playRect().center());
    ASSERT_TRUE(waitFor([&] { return unit().drumPlay == 1; }));
    // Comparing the whole list also proves that nothing else was written, not just that the
    // expected write is there.
    EXPECT_EQ(writesSince(mark), (std::vector<std::pair<uint32_t, vu::Bytes>>{{MessageAddress::drumPlay, {0x01}}}));
    EXPECT_EQ(a->shown().play, 1);
    EXPECT_EQ(drum->playPicture(), QStringLiteral("assets/image/Nav/nav_btn_drum_pause.png"));

    // Sync off: only drumSync 0 is written and the shown tempo stays.
    const int tempoBefore = a->shown().tempo;
    mark = sim.unit->records().size();
    QTest::mouseClick(a, Qt::LeftButton, {}, DrumAlertLogic::syncSwitchRect().center());
    ASSERT_TRUE(waitFor([&] { return unit().drumSync == 0; }));
    // The unit's state changes with the first write. The extra wait gives an unwanted second one,
    // such as a tempo, time to show up in the records.
    QTest::qWait(100);
    EXPECT_EQ(writesSince(mark), (std::vector<std::pair<uint32_t, vu::Bytes>>{{MessageAddress::drumSync, {0x00}}}));
    EXPECT_EQ(a->shown().tempo, tempoBefore);
    EXPECT_EQ(a->shown().sync, 0);

    // Sync on: shows the current scene's tempo, writes only drumSync 1.
    mark = sim.unit->records().size();
    QTest::mouseClick(a, Qt::LeftButton, {}, DrumAlertLogic::syncSwitchRect().center());
    ASSERT_TRUE(waitFor([&] { return unit().drumSync == 1; }));
    QTest::qWait(100);
    EXPECT_EQ(writesSince(mark), (std::vector<std::pair<uint32_t, vu::Bytes>>{{MessageAddress::drumSync, {0x01}}}));
    EXPECT_EQ(a->shown().tempo, VNModelPresetControl::sharedInstance().getBpm());

    // Volume: the handler's value is cut to an integer.
    mark = sim.unit->records().size();
    // Calls the handler directly, because a mouse drag could not be relied on to give exactly
    // 55.9. Rounding would send 56, cutting sends 55.
    a->volumeChanged(55.9);
    ASSERT_TRUE(waitFor([&] { return unit().drumVolume == 55; }));
    EXPECT_EQ(writesSince(mark), (std::vector<std::pair<uint32_t, vu::Bytes>>{{MessageAddress::drumVolume, {55}}}));
    EXPECT_EQ(a->volumeSlider()->value(), 55);

    // Pattern tap on row 5 (visible without scrolling once the list is at the top).
    a->patternArea()->verticalScrollBar()->setValue(0);
    // After opening, the list scrolls by itself to the selected pattern, here 3 * 40 = 120 pixels.
    // The wait lets that scroll run out, and the second setValue(0) undoes it.
    QTest::qWait(DrumAlertLogic::kScrollDelayMs + DrumAlertLogic::kScrollMs);
    a->patternArea()->verticalScrollBar()->setValue(0);
    // The click goes to the widget inside the scroll area. Its coordinates start at row 0 whatever
    // the scroll position, so cellRect(4) can be used unshifted.
    QWidget* list = a->patternArea()->widget();
    mark = sim.unit->records().size();
    QTest::mouseClick(list, Qt::LeftButton, {}, DrumAlertLogic::cellRect(4).center());
    ASSERT_TRUE(waitFor([&] { return unit().drumPattern == 4; }));
    EXPECT_EQ(writesSince(mark), (std::vector<std::pair<uint32_t, vu::Bytes>>{{MessageAddress::drumPattern, {4}}}));
    EXPECT_EQ(a->shown().pattern, 4);
    ASSERT_TRUE(waitFor([&] { return drum->labelText() == DrumPanelLogic::label(4); }));
    ASSERT_TRUE(waitFor([&] { return confirmationsIn(); }));
    expectMirrorMatchesUnit();
}

TEST_F(UiDrumAlertE2E, TempoFromTheHandlerIsCutAndFromTheFieldIsRounded)
{
    DrumWidget* drum = connect(0, 3);
    ASSERT_NE(drum, nullptr);
    DrumAlert* a = openAlert(drum);
    ASSERT_NE(a, nullptr);

    size_t mark = sim.unit->records().size();
    // The fraction is dropped: 123 is 0x7B, and the payload holds the low byte first, then 0x00.
    a->tempoChanged(123.7);
    ASSERT_TRUE(waitFor([&] { return unit().drumTempo == 123; }));
    EXPECT_EQ(writesSince(mark),
              (std::vector<std::pair<uint32_t, vu::Bytes>>{{MessageAddress::drumTempo, {0x7B, 0x00}}}));
    EXPECT_EQ(a->shown().tempo, 123);

    mark = sim.unit->records().size();
    NumericField* field = a->tempoSlider()->field();
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::MouseFocusReason);
    // Selects the old number so that the typed text replaces it instead of being added to it.
    field->selectAll();
    // The same 123.7 rounds to 124, or 0x7C, when typed. The single write expected below also
    // shows that the keystrokes before Return send nothing.
    QTest::keyClicks(field, QStringLiteral("123.7"));
    QTest::keyClick(field, Qt::Key_Return);
    // The unit's confirmation of the earlier 123 may still be on its way and show for a
    // moment: wait for the mirror to settle as well.
    ASSERT_TRUE(waitFor([&] { return unit().drumTempo == 124 && GlobalDataStruct::sharedInstance().drum.bpm == 124; }));
    EXPECT_EQ(writesSince(mark),
              (std::vector<std::pair<uint32_t, vu::Bytes>>{{MessageAddress::drumTempo, {0x7C, 0x00}}}));
    EXPECT_EQ(GlobalDataStruct::sharedInstance().drum.bpm, 124);
    ASSERT_TRUE(waitFor([&] { return confirmationsIn(); }));
    expectMirrorMatchesUnit();
}

TEST_F(UiDrumAlertE2E, WithSyncOnASceneChangeTakesTheScenesTempoOnceHoweverOftenThePopUpOpened)
{
    DrumWidget* drum = connect(1, 3);
    ASSERT_NE(drum, nullptr);
    auto& ctrl = VNModelPresetControl::sharedInstance();
    ASSERT_TRUE(ctrl.currentPreset);
    ASSERT_GE(ctrl.currentPreset->scene.patchTempo.size(), 3);
    // 100 + 17 * 2 = 134. No scene formula gives the drum's starting tempo of 120, so taking over
    // a scene tempo is always visible.
    EXPECT_EQ(ctrl.currentPreset->scene.patchTempo[2], sceneTempo(2));

    DrumAlert* a = openAlert(drum);
    ASSERT_NE(a, nullptr);
    // The follower is one shared instance whose count runs on across tests, so only the difference
    // is compared.
    int follows = DrumTempoFollower::instance().followCount();
    size_t mark = sim.unit->records().size();
    ASSERT_TRUE(sim.unit->selectSceneOnUnit(2));
    ASSERT_TRUE(waitFor([&] { return DrumTempoFollower::instance().followCount() == follows + 1; }));
    EXPECT_EQ(GlobalDataStruct::sharedInstance().drum.bpm, sceneTempo(2));
    EXPECT_EQ(a->shown().tempo, sceneTempo(2));
    EXPECT_EQ(a->tempoSlider()->value(), sceneTempo(2));
    QTest::qWait(100);
    // The unit changed the scene itself, so the editor only updates its own copy and the display
    // and sends no tempo back.
    EXPECT_TRUE(writesSince(mark).empty());
    closeAlert();

    // Five more openings, then one scene change: one update, no write.
    for (int i = 0; i < 5; ++i) {
        // If every opening added another listener that outlived the pop-up, the single scene
        // change below would be followed several times.
        ASSERT_NE(openAlert(drum), nullptr);
        closeAlert();
    }
    follows = DrumTempoFollower::instance().followCount();
    mark = sim.unit->records().size();
    ASSERT_TRUE(sim.unit->selectSceneOnUnit(1));
    ASSERT_TRUE(waitFor([&] { return ctrl.scene == 1; }));
    // Waits with >= and for the bus to be empty, then compares exactly. Waiting for equality would
    // stop at the first update and miss any extra ones.
    ASSERT_TRUE(waitFor([&] { return DrumTempoFollower::instance().followCount() >= follows + 1 && busDelivered(); }));
    EXPECT_EQ(DrumTempoFollower::instance().followCount(), follows + 1);
    EXPECT_EQ(GlobalDataStruct::sharedInstance().drum.bpm, sceneTempo(1));
    EXPECT_TRUE(writesSince(mark).empty());

    // Sync off: a scene change leaves the tempo alone.
    GlobalDataStruct::sharedInstance().drum.sync = 0;
    // Sync was cleared in the mirror alone, without a write to the unit, so this step shows that
    // the follower goes by the mirror.
    follows = DrumTempoFollower::instance().followCount();
    ASSERT_TRUE(sim.unit->selectSceneOnUnit(0));
    ASSERT_TRUE(waitFor([&] { return ctrl.scene == 0; }));
    QTest::qWait(100);
    EXPECT_EQ(DrumTempoFollower::instance().followCount(), follows);
    // The tempo stays at 117 from scene 1, although scene 0 holds 100.
    EXPECT_EQ(GlobalDataStruct::sharedInstance().drum.bpm, sceneTempo(1));
}

TEST_F(UiDrumAlertE2E, OpensScrolledToThePatternWithPixelsAndScreenshotsInBothLanguages)
{
    DrumWidget* drum = connect(1, 57);
    ASSERT_NE(drum, nullptr);
    DrumAlert* a = openAlert(drum);
    ASSERT_NE(a, nullptr);
    QScrollBar* bar = a->patternArea()->verticalScrollBar();
    // 57 * 40 = 2280. The scroll starts after a delay and is animated, so the end value has to be
    // waited for.
    ASSERT_TRUE(waitFor([&] { return bar->value() == 2280; }, 3000));
    EXPECT_TRUE(a->patternArea()->verticalScrollBar()->isVisible());
    EXPECT_EQ(a->names().size(), 100);

    QTest::qWait(30);
    const QImage img = a->grab().toImage();
    // Row 57 is at the top of the view: its border is drawn in the accent colour.
    const QRect list = DrumAlertLogic::listRect();
    // With the list scrolled by exactly 57 rows, row 57 appears where row 0 would be in an
    // unscrolled list. Its rectangle only needs moving from list to pop-up coordinates.
    const QRect cell = DrumAlertLogic::cellRect(0).translated(list.topLeft());
    EXPECT_EQ(img.pixelColor(cell.center().x(), cell.top()), VNColors::app_main);
    // Row 58 is not selected: no accent border.
    EXPECT_NE(img.pixelColor(cell.center().x(), cell.top() + DrumAlertLogic::kRowHeight), VNColors::app_main);
    // Sync on: the switch is tinted; the play button is tinted too.
    const QRect sw = DrumAlertLogic::syncSwitchRect();
    bool accentInSwitch = false, whiteInSwitch = false;
    // Scans the whole switch, so the check does not depend on where in the picture a fully opaque
    // pixel lies. Exact colour matches are needed, which blended edge pixels do not give.
    for (int y = sw.top(); y <= sw.bottom(); ++y)
        for (int x = sw.left(); x <= sw.right(); ++x) {
            accentInSwitch |= img.pixelColor(x, y) == VNColors::app_main;
            whiteInSwitch |= img.pixelColor(x, y) == QColor(Qt::white);
        }
    EXPECT_TRUE(accentInSwitch);
    EXPECT_FALSE(whiteInSwitch);
    const QRect play = DrumAlertLogic::playRect();
    EXPECT_EQ(img.pixelColor(play.left() + 12, play.center().y()), VNColors::app_main);
    // The rule under the title and the divider.
    EXPECT_EQ(img.pixelColor(200, DrumAlertLogic::ruleY()), QColor::fromRgba(0xFF3A3B3D));
    EXPECT_EQ(img.pixelColor(DrumAlertLogic::dividerX(), list.center().y()), QColor::fromRgba(0xFF3A3B3D));

    EXPECT_TRUE(window->grab().save(artifact(QStringLiteral("drum_alert_en_US.png"))));
    closeAlert();

    // Changed between two openings, so the second pop-up is created under the new language.
    VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
    a = openAlert(drum);
    ASSERT_NE(a, nullptr);
    // The scroll position must be the same in both languages, since row height and count do not
    // depend on the texts.
    ASSERT_TRUE(waitFor([&] { return a->patternArea()->verticalScrollBar()->value() == 2280; }, 3000));
    QTest::mouseClick(a, Qt::LeftButton, {}, DrumAlertLogic::syncSwitchRect().center());  // sync off: white
    ASSERT_TRUE(waitFor([&] { return unit().drumSync == 0; }));
    // The unit can have the new value before the switch is repainted, so paint events get a moment
    // before the grab.
    QTest::qWait(30);
    const QImage zh = a->grab().toImage();
    bool accent = false;
    // The same rectangle as before can be used, because the layout comes from fixed geometry and
    // not from text widths.
    for (int y = sw.top(); y <= sw.bottom(); ++y)
        for (int x = sw.left(); x <= sw.right(); ++x)
            accent |= zh.pixelColor(x, y) == VNColors::app_main;
    EXPECT_FALSE(accent);
    EXPECT_TRUE(window->grab().save(artifact(QStringLiteral("drum_alert_zh_CN.png"))));
    // The locale is shared by the whole process, so it is put back for whatever runs next.
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    // A tap on the barrier closes it.
    QTest::mouseClick(a->route(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitFor([] { return DrumAlert::current() == nullptr; }, 2000));
}

}  // namespace

// Needs its own main because the tests run inside the editor application. It passes the same
// socket path that connect() gives the simulated unit, so that the two sides meet.
int main(int argc, char** argv)
{
    return runEditorE2E(argc, argv, "kx264-drum-alert-e2e", socketPath());
}
