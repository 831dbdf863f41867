/*
 * Drives the preset list controller without a unit: a sink records what would be written, and the
 * tests read switches and saves from that record. Each fixture test starts with 300 presets on the
 * shared control and with short delays. The tests follow the search mapping, stepping and
 * wrapping, the block on presses until the unit answers, the question about unsaved changes, and
 * the scrolling of an attached bar. The scroll arithmetic is also checked on its own with tables
 * of cases. Timed results are awaited by condition with an upper limit.
 */
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "Views/Editor/presetlist/PresetListSourceController.h"
#include "Widgets/popups/UpDownButton.h"
#include "model/MessageAddress.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/PresetLayout.h"
#include "model/preset/PresetLink.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/ScrollMotion.h"

namespace {

struct Write {
    quint32 address;
    QByteArray payload;
};

// Builds the expected payload with the preset writer, so the tests need not spell out the byte
// order of a number.
QByteArray i32(int v)
{
    PresetByteWriter w;
    w.i32(v);
    return w.data();
}

class PresetListControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only writes are recorded; other messages are accepted and dropped. The lambda holds this
        // fixture's address, so TearDown has to replace the sink.
        PresetLink::setSink([this](PresetLink::Kind kind, quint32 address, const QByteArray& payload) {
            if (kind == PresetLink::Write)
                writes.append({address, payload});
            return true;
        });
        // The control is one shared instance, so it is reset before and after each test to keep
        // one test's state out of the next.
        control.resetForTest();
        control.presetList = QList<VNPresetListModel>(300);
        for (int i = 0; i < 300; ++i) {
            // Ids are kept apart from positions, 1003 at position 3, so code that mixes up the two
            // gives a visibly wrong result.
            control.presetList[i].id = 1000 + i;
            control.presetList[i].name = QString("Preset %1").arg(i);
        }
        controller = std::make_unique<PresetListSourceController>(control);
        // The second and third values are the waits before the buttons come back, 20 ms after
        // preset data and 200 ms without it. The rearm test below relies on both numbers.
        controller->setDelays({50, 20, 200, 10});
    }
    void TearDown() override
    {
        // The controller goes first, while the control and the sink it works with are still in
        // place.
        controller.reset();
        PresetLink::setSink({});
        control.resetForTest();
    }
    bool switchedTo(int index) const
    {
        for (const auto& w : writes) {
            if (w.address == MessageAddress::currentPresetIndex && w.payload == i32(index))
                return true;
        }
        return false;
    }
    int switchCount() const
    {
        // The comparison counts as 0 or 1, so the sum is the number of switch messages.
        int n = 0;
        for (const auto& w : writes)
            n += w.address == MessageAddress::currentPresetIndex;
        return n;
    }
    // The list's scroll bar, this far to scroll and this high, for the controller to move.
    void attachBar(QScrollBar& bar, int max, int page)
    {
        bar.setRange(0, max);
        bar.setPageStep(page);
        controller->attachScrollController(&bar);
    }
    void select(int index)
    {
        // Sets the starting point without switching the unit, then forgets what was recorded, so a
        // test counts only the writes it causes itself.
        controller->updateSelectedIndex(nullptr, index, false);
        writes.clear();
    }
    void markChanged()
    {
        // A loaded preset with its change mark set stands for unsaved edits.
        control.currentPreset = std::make_unique<VNModelPreset>(PresetLayout::stage());
        control.currentPreset->change = 1;
    }

    VNModelPresetControl& control = VNModelPresetControl::sharedInstance();
    std::unique_ptr<PresetListSourceController> controller;
    QList<Write> writes;
};

TEST_F(PresetListControllerTest, SearchIgnoresCaseAndEmptySearchIsTheListItself)
{
    control.presetList[3].name = "CLEAN Amp";
    control.presetList[8].name = "clean lead";
    controller->setSearchText("clean");
    // The matches are positions 3 and 8, so row 1 is position 8 and position 8 is row 1. Position
    // 4 is hidden and row 2 lies past the end; both give -1.
    const auto shown = controller->filteredItems();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].id, 1003);
    EXPECT_EQ(controller->getListModelsIndexForFilteredItems(1), 8);
    EXPECT_EQ(controller->getFilteredItemsForListModelsIndex(8), 1);
    EXPECT_EQ(controller->getFilteredItemsForListModelsIndex(4), -1);
    EXPECT_EQ(controller->getListModelsIndexForFilteredItems(2), -1);
    controller->setSearchText("");
    // Equal addresses mean that an empty search hands out the list's own storage instead of
    // building a filtered copy.
    EXPECT_EQ(controller->filteredItems().constData(), control.presetList.constData());
}

TEST_F(PresetListControllerTest, RowsMapToTheirOwnPositionsEvenWithDuplicateIds)
{
    // Two entries with one id (a faulty list reply): each row still stands for
    // its own preset, so no two rows act on one.
    control.presetList[9].id = 1002;
    // Positions 90 to 99 match too, but 9 comes first. Looking up its id, 1002, would find
    // position 2 instead.
    controller->setSearchText("Preset 9");
    EXPECT_EQ(controller->getListModelsIndexForFilteredItems(0), 9);
    controller->setSearchText("");
    EXPECT_EQ(controller->getListModelsIndexForFilteredItems(2), 2);
    EXPECT_EQ(controller->getListModelsIndexForFilteredItems(9), 9);
    EXPECT_EQ(controller->getFilteredItemsForListModelsIndex(9), 9);
}

TEST_F(PresetListControllerTest, StepsInTheFilteredListWrap)
{
    struct Case {
        QList<int> matches;
        int selected;
        bool down;
        int expected;
    };
    const QList<Case> cases = {
        {{3, 7, 12}, 12, true, 3},
        {{3, 7, 12}, 3, false, 12},
        {{5, 17, 42}, 42, true, 5},
        {{5, 17, 42}, 20, true, 5},   // not shown: first shown
        {{5, 17, 42}, 20, false, 42}, // not shown: last shown
        {{5, 17, 42}, 5, true, 17},
    };
    for (const auto& c : cases) {
        // All names are rewritten for each case, so matches from the case before do not remain.
        for (int i = 0; i < 300; ++i)
            control.presetList[i].name = c.matches.contains(i) ? "Match" : QString("x%1").arg(i);
        controller->setSearchText("match");
        select(c.selected);
        controller->updateSelectedIndexWithBool(c.down, true);
        EXPECT_EQ(controller->selectedIndex(), c.expected) << c.selected << c.down;
        EXPECT_TRUE(switchedTo(c.expected));
    }
    // Nothing shown: nothing changes.
    controller->setSearchText("nothing matches");
    select(4);
    controller->updateSelectedIndexWithBool(true, false);
    EXPECT_EQ(controller->selectedIndex(), 4);
    // The false passed above must not linger when no row could be selected, or the next selection
    // would skip the unit.
    EXPECT_TRUE(controller->updateDevice());
}

TEST_F(PresetListControllerTest, UpDownButtonsWithSearchStepTheMatches)
{
    for (int i = 0; i < 300; ++i)
        control.presetList[i].name = (i == 5 || i == 17 || i == 42) ? "Lead" : QString("x%1").arg(i);
    select(42);
    UpDownButton buttons(controller->stepTarget());
    // The buttons are never shown, so they get their size by hand before the click position is
    // taken from nextRect.
    buttons.resize(buttons.sizeHint());
    controller->setSearchText("lead");
    // 42 is the last match, so the click wraps to 5; without the search it would go to 43.
    QTest::mouseClick(&buttons, Qt::LeftButton, {}, buttons.nextRect().center());
    EXPECT_EQ(controller->selectedIndex(), 5);
    EXPECT_TRUE(switchedTo(5));
}

TEST_F(PresetListControllerTest, PreviousNextWrapAndIgnorePressesUntilRearmed)
{
    // In every case the jump flag tells whether the index grew: 0 to 299 sets it although that is
    // a wrap backwards, and 299 to 0 clears it.
    struct Case {
        int from;
        bool next;
        int to;
        bool jump;
    };
    // Next steps on up to the last preset (298 -> 299) and wraps only from 299;
    // previous steps down to the first (1 -> 0) and wraps only from 0.
    const QList<Case> cases = {{0, false, 299, true}, {299, true, 0, false}, {298, true, 299, true},
                               {297, true, 298, true}, {1, false, 0, false},  {299, false, 298, false},
                               {5, true, 6, true},     {5, false, 4, false}};
    for (const auto& c : cases) {
        select(c.from);
        // No unit answers here, so the block left by the previous case is lifted by hand;
        // otherwise this press would be ignored.
        controller->setCanChangePreset(true);
        c.next ? controller->goToNext(nullptr) : controller->goToPrevious(nullptr);
        EXPECT_EQ(controller->selectedIndex(), c.to);
        EXPECT_EQ(controller->jumpScroll(), c.jump);
        EXPECT_EQ(switchCount(), 1);
        EXPECT_TRUE(switchedTo(c.to));
    }
    // A second press before the unit's preset arrives does nothing.
    controller->goToNext(nullptr);
    // The last case ended on 4 and left the buttons blocked, so the index stays there.
    EXPECT_EQ(controller->selectedIndex(), 4);
    EXPECT_FALSE(controller->canChangePreset());
}

TEST_F(PresetListControllerTest, RearmedShortlyAfterPresetDataOrLaterWithout)
{
    select(10);
    controller->goToNext(nullptr);
    ASSERT_FALSE(controller->canChangePreset());
    // What the controller made of the notice, read as soon as it has heard it.
    QObject probe;
    // canChangeWhenHeard starts as true, so the later check for false holds only if the listener
    // really ran and read the controller.
    bool heard = false, canChangeWhenHeard = true;
    int waitWhenHeard = 0;
    // The listener notes the values at the moment of the notice. Read after the wait below, the 20
    // ms might already be over and the block gone.
    GlobalEventBus::instance().on<VNMessageNoticeEvent>(&probe, [&](const VNMessageNoticeEvent& e) {
        if (e.address != int32_t(MessageAddress::presetData))
            return;
        heard = true;
        canChangeWhenHeard = controller->canChangePreset();
        waitWhenHeard = controller->rearmWaitMs();
    });
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(MessageAddress::presetData)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard; }, 10000));
    EXPECT_FALSE(canChangeWhenHeard); // not before the short wait
    EXPECT_EQ(waitWhenHeard, 20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->canChangePreset(); }, 10000));

    // No reply at all: the buttons come back after the long wait, not before.
    controller->goToNext(nullptr);
    ASSERT_FALSE(controller->canChangePreset());
    EXPECT_EQ(controller->rearmWaitMs(), 200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->canChangePreset(); }, 10000));
    controller->goToNext(nullptr);
    // Three presses were accepted from 10: 11 at first, 12 after the preset data, and 13 after the
    // long wait.
    EXPECT_EQ(controller->selectedIndex(), 13);
}

TEST_F(PresetListControllerTest, SameIndexDoesNothing)
{
    select(7);
    QSignalSpy spy(controller.get(), &PresetListSourceController::selectedIndexChanged);
    int prompts = 0;
    controller->setChangePresetAlertSeam([&](QWidget*, int) { ++prompts; });
    // With unsaved changes a real move would ask first, so no prompt here shows that the same
    // index is sorted out before the question.
    markChanged();
    controller->updateSelectedIndex(nullptr, 7);
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(switchCount(), 0);
}

TEST_F(PresetListControllerTest, ChangedPresetWithoutDeviceSwitchSkipsThePrompt)
{
    select(7);
    markChanged();
    int prompts = 0;
    controller->setChangePresetAlertSeam([&](QWidget*, int) { ++prompts; });
    // The false leaves the unit on its preset, so the unsaved edits are not lost and there is
    // nothing to ask.
    controller->updateSelectedIndex(nullptr, 9, false);
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(controller->selectedIndex(), 9);
    EXPECT_EQ(switchCount(), 0);
    EXPECT_TRUE(controller->updateDevice()); // consumed by that one selection
}

TEST_F(PresetListControllerTest, SavePromptOkSavesTheLoadedPresetThenSelects)
{
    select(12);          // selected ahead of the unit
    markChanged();
    control.applyPreset(std::make_unique<VNModelPreset>(PresetLayout::stage()), 3); // the unit still has 3 loaded
    control.index = 12;  // asked for, not yet arrived
    control.currentPreset->info.name = QStringLiteral("Renamed 3"); // typed, not yet in the list
    // Starts at a value that is no index, so the check for 20 fails if the prompt is never raised.
    int promptedFor = -1;
    controller->setChangePresetAlertSeam([&](QWidget*, int index) { promptedFor = index; });
    controller->updateSelectedIndex(nullptr, 20);
    ASSERT_EQ(promptedFor, 20);
    // Raising the question does not move the selection; that waits for the answer.
    EXPECT_EQ(controller->selectedIndex(), 12);
    controller->answerChangePresetAlert(true, 20);
    ASSERT_FALSE(writes.isEmpty());
    EXPECT_EQ(writes.first().address, MessageAddress::presetSave);
    // The save carries the position of the loaded preset, 3, and neither the selected 12 nor the
    // requested 20.
    EXPECT_TRUE(writes.first().payload.startsWith(i32(3)));
    EXPECT_TRUE(writes.first().payload.contains("Renamed 3")) << "the preset's own name, not the list's";
    EXPECT_EQ(controller->selectedIndex(), 12); // not yet
    // After the save the selection follows with a delay, so it is awaited rather than read
    // directly.
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->selectedIndex() == 20; }, 10000));
    EXPECT_TRUE(switchedTo(20));
}

TEST_F(PresetListControllerTest, SavePromptCancelSelectsAtOnce)
{
    select(12);
    markChanged();
    // The empty seam swallows the prompt, and the test gives the answer itself below.
    controller->setChangePresetAlertSeam([&](QWidget*, int) {});
    controller->updateSelectedIndex(nullptr, 20);
    controller->answerChangePresetAlert(false, 20);
    EXPECT_EQ(controller->selectedIndex(), 20);
    EXPECT_TRUE(switchedTo(20));
    for (const auto& w : writes)
        EXPECT_NE(w.address, MessageAddress::presetSave);
}

TEST(PresetListScrollTest, TargetsKeepTheRowInView)
{
    struct Case {
        int row, offset, view, max;
        std::optional<int> expected;
    };
    // Rows are 30 high. Row 9 ends at 300, exactly the view's height, so nothing moves; row 10
    // ends at 330 and needs 330 - 300 = 30. For row 299 the result is 9000 - 300 = 8700, the end
    // of the range.
    const QList<Case> cases = {
        {5, 0, 300, 8700, std::nullopt},  // visible
        {9, 0, 300, 8700, std::nullopt},  // last fully visible row
        {10, 0, 300, 8700, 30},           // lower edge at the view's lower edge
        {0, 600, 300, 8700, 0},           // above: clamped to the top
        {299, 0, 300, 8700, 8700},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PresetListScroll::target(c.row, c.offset, c.view, c.max), c.expected) << c.row;
}

TEST_F(PresetListControllerTest, WatcherScrollsTheAttachedList)
{
    QScrollBar bar(Qt::Vertical);
    // 8700 is what 300 rows of 30 leave to scroll in a view 300 high.
    attachBar(bar, 8700, 300);
    select(5);
    controller->goToNext(nullptr); // jump to row 6: visible, no move
    EXPECT_EQ(bar.value(), 0);
    controller->setCanChangePreset(true);
    select(20);
    controller->goToNext(nullptr); // jump: at once
    // Row 21 ends at 22 * 30 = 660, so the offset is 360. It is read without waiting, which a
    // running animation would fail.
    EXPECT_EQ(bar.value(), 21 * 30 - 300 + 30);
    controller->setCanChangePreset(true);
    select(299);
    controller->goToNext(nullptr); // to 0: animated to the top
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.value() == 0; }, 10000));
}

} // namespace

namespace {

TEST(PresetListScrollTest, MotionsAnimateOrJumpAsThePreviousNextButtonsLeftThem)
{
    struct Case {
        const char* what;
        int row;
        bool jump;
        int offset, view;
        std::optional<ScrollMotion> expected;
    };
    const int max = 300 * 30 - 300;
    // A duration of 0 is a jump and 500 an animation. Row 20 ends at 630, hence the target 330.
    // The wrap to row 299 is animated although jump is set, unlike the jump to row 20. A page of
    // 10 is what a QScrollBar has before anyone sets it; it is less than one row and counts as no
    // height.
    const QList<Case> cases = {
        {"in view", 5, false, 0, 300, std::nullopt},
        {"below, animated", 20, false, 0, 300, ScrollMotion{0, 21 * 30 - 300, 500, ScrollCurve::ease}},
        {"below, jumping", 20, true, 0, 300, ScrollMotion{0, 21 * 30 - 300, 0, ScrollCurve::ease}},
        {"wrapped to the top", 0, false, max, 300, ScrollMotion{max, 0, 500, ScrollCurve::ease}},
        {"wrapped to the end", 299, true, 0, 300, ScrollMotion{0, max, 500, ScrollCurve::ease}},
        // A list without its height yet: a target from it would put the row
        // just above the list (P03-1 selected, the list starting at P03-2).
        {"no height yet", 10, false, 0, 0, std::nullopt},
        {"scroll bar's own page", 10, false, 0, 10, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PresetListScroll::motion(c.row, c.jump, c.offset, c.view, max), c.expected) << c.what;
}

TEST_F(PresetListControllerTest, AScrollAskedBeforeTheListHasItsHeightRunsOnceItHasIt)
{
    QScrollBar bar(Qt::Vertical);
    // No range and no page: the state of a list that has not been laid out.
    attachBar(bar, 0, 0);
    select(10);
    // Nothing can be computed yet, so the bar stays at 0 and the wish to show row 10 is kept for
    // later.
    controller->updateScrollOffset(&bar, 10);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_FALSE(controller->scroller()->running());
    // Laid out: 300 high, the whole list below it.
    bar.setPageStep(300);
    bar.setRange(0, 300 * 30 - 300);
    // Page and range are both set before this call, because the kept request is worked out from
    // them now.
    controller->listLaidOut(&bar);
    ASSERT_TRUE(controller->scroller()->last().has_value());
    // Row 10 ends at 330, so the motion goes to 330 - 300 = 30.
    EXPECT_EQ(controller->scroller()->last()->to, 11 * 30 - 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->scroller()->running(); }, 2000));
    // Checks that the row is in view rather than an exact offset: at 30 the view covers 30 to 330,
    // and the row covers 300 to 330.
    const int top = 10 * 30;
    EXPECT_GE(top, bar.value());
    EXPECT_LE(top + 30, bar.value() + 300);
    // Only once.
    bar.setValue(0);
    // Back at 0, row 10 is out of view again, so a request still kept would start a new motion.
    // None running shows that it was used up.
    controller->listLaidOut(&bar);
    EXPECT_FALSE(controller->scroller()->running());
}

} // namespace
