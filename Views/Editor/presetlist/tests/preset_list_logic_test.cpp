/*
 * Checks the preset list from its plain rules up to the live panel. The first tests call rule
 * functions with small lists and tables of expected results. The batch tests drive delete, style,
 * import and export runs through recorded steps and hand-fired timers: start a run, feed it
 * replies, then compare requests, state and notifications. The panel tests put real widgets on the
 * shared preset control, send clicks, keys and bus events, and read back geometry, text and focus.
 * That control, the font choice and the locale are process-wide, so tests that change them set
 * them back at their end.
 */
#include <QLineEdit>
#include <QPushButton>
#include "model/MessageAddress.h"
#include "model/preset/PresetLink.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "vn_components_package/AnimationTimeline.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Views/Editor/presetlist/PresetBatchTasks.h"
#include "Views/Editor/presetlist/PresetListLogic.h"
#include "Views/Editor/presetlist/PresetListSourceController.h"
#include "Views/Editor/presetlist/PresetRowsView.h"
#include "Views/Editor/presetlist/VNPresetList.h"
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include "model/preset/PresetLayout.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include <QKeyEvent>
#include <QTest>
#include "model/preset/PresetByteWriter.h"
#include "res/vn_functions.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

// The preset list's rules and its batch runners, without pixels or a unit.
namespace {

using namespace PresetListRules;

// Ids start at 100, so a test that mixes up an id and a position fails visibly: position 1 carries
// id 101. When styles is shorter than names, the remaining entries get an empty style, because
// value() returns a default string past the end.
QList<VNPresetListModel> listOf(const QStringList& names, const QStringList& styles = {})
{
    QList<VNPresetListModel> out;
    for (int i = 0; i < names.size(); ++i) {
        VNPresetListModel m;
        m.name = names.at(i);
        m.id = 100 + i;
        m.patchType = styles.value(i);
        out.append(m);
    }
    return out;
}

// Packs a reply as 32-bit fields in the order the runners read them: address, result, index. With
// withIndex false the reply stops after 8 bytes and the index argument is dropped, which gives the
// short form that names no preset.
QByteArray result(quint32 address, int ok, int index = -1, bool withIndex = true)
{
    PresetByteWriter w;
    w.i32(static_cast<int>(address));
    w.i32(ok);
    if (withIndex)
        w.i32(index);
    return w.data();
}

// One pass may run a handler that posts further work, so several passes give that work a chance to
// finish before the checks.
void deliver()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(PresetRowMap, FiltersWithoutCaseAndMapsRowsToPositions)
{
    auto list = listOf({"Clean", "Lead", "CLEAN twin", "Crunch", "clean"});
    list[4].id = list[0].id; // a faulty reply repeats an id
    const auto map = PresetRowMap::build(list, "clean");
    // The map holds list positions, not ids. Positions 0 and 4 share id 100 here, and a lookup by
    // id would fold them into one row.
    EXPECT_EQ(map.rows(), (QList<int>{0, 2, 4}));
    EXPECT_EQ(map.indexAt(2), 4);
    EXPECT_EQ(map.indexAt(3), -1);
    EXPECT_EQ(map.indexAt(-1), -1);
    // The inverse of indexAt: row 2 shows position 4, while position 1 ("Lead") was filtered out
    // and has no row. Both directions answer -1 instead of failing.
    EXPECT_EQ(map.rowOf(4), 2);
    EXPECT_EQ(map.rowOf(1), -1);
    EXPECT_EQ(PresetRowMap::build(list, "").size(), 5);
    EXPECT_EQ(PresetRowMap::build({}, "x").size(), 0);
}

TEST(PresetSelectionRules, ClickKindsComeFromTheClick)
{
    struct Case {
        bool ready, onSelected, ctrl, shift;
        Click expected;
    };
    // The rows fix the precedence. A list that is not ready ignores the click whatever the keys, a
    // click on the selected preset clears the multi-selection even with both keys held, and Ctrl
    // wins over Shift.
    const Case cases[] = {
        {false, false, false, false, Click::Ignored}, {false, true, true, false, Click::Ignored},
        {true, true, true, true, Click::ClearMulti},  {true, false, true, true, Click::Ctrl},
        {true, false, false, true, Click::Shift},     {true, false, false, false, Click::Plain},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classify(c.ready, c.onSelected, c.ctrl, c.shift), c.expected);
}

TEST(PresetSelectionRules, CtrlAndShiftOnAllPatch)
{
    QList<int> sel;
    // The first Ctrl click brings the already selected preset 3 into the set together with the
    // clicked 7. Repeating it must neither duplicate nor remove entries, so this is an add and not
    // a toggle.
    ctrlAdd(sel, 3, 7);
    EXPECT_EQ(sel, (QList<int>{3, 7}));
    ctrlAdd(sel, 3, 7);
    EXPECT_EQ(sel, (QList<int>{3, 7}));

    QStringList names;
    for (int i = 0; i < 20; ++i)
        names << QString("P%1").arg(i);
    const auto list = listOf(names);
    const auto all = PresetRowMap::build(list, "");
    sel.clear();
    // The selected row is 5 and the clicked one is 2. The range is added in ascending order even
    // though the click lies above the selection.
    shiftAddRows(sel, all, 5, 2);
    EXPECT_EQ(sel, (QList<int>{2, 3, 4, 5}));
    shiftAddRows(sel, all, 5, 7); // adds to what is there
    EXPECT_EQ(sel, (QList<int>{2, 3, 4, 5, 6, 7}));
    // The selected preset hidden by the search: nothing is added.
    sel.clear();
    // The filter "P1" leaves positions 1 and 10 to 19, so position 5 has no row from which a range
    // could start.
    shiftAddRows(sel, PresetRowMap::build(list, "P1"), 5, 2);
    EXPECT_TRUE(sel.isEmpty());
    // Select-all with a search: only the shown rows.
    EXPECT_EQ(selectAllRows(PresetRowMap::build(list, "P1")), (QList<int>{1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

TEST(PresetSelectionRules, ShiftOnStyleWalksGroupsInOrder)
{
    const QStringList st = vn_functions::listName_en(); // Rock, Metal, Pop, Blues, Country, ...
    QStringList names, styles;
    // Metal: 0..4, Pop: 5..7, Country: 8..13
    for (int i = 0; i < 14; ++i) {
        names << QString("n%1").arg(i);
        styles << (i < 5 ? st[1] : i < 8 ? st[2] : st[4]);
    }
    // Ten groups come back although three styles are in use, so a group's place in the result
    // equals its place in the style list: Metal stays at 1 with the empty Rock before it.
    const auto groups = styleGroups(listOf(names, styles));
    ASSERT_EQ(groups.size(), 10);
    EXPECT_EQ(groups[1].cells, (QList<int>{0, 1, 2, 3, 4}));
    QList<int> sel;
    // A range may cross from one group into the next. It follows the order of the cells on screen,
    // so it takes the rest of Metal (3, 4) and then Pop up to the clicked cell (5, 6).
    shiftAddCells(sel, groups, 3, 6); // selected Metal place 3, clicked Pop place 1
    EXPECT_EQ(sel, (QList<int>{3, 4, 5, 6}));
    sel.clear();
    shiftAddCells(sel, groups, 12, 10); // Country place 4 and place 2
    EXPECT_EQ(sel, (QList<int>{10, 11, 12}));
    EXPECT_EQ(selectAllCells(groups).size(), 14);
}

TEST(PresetDragPlacement, GapsAndTargets)
{
    struct Case {
        int from, gap, target;
    };
    // Position 2 dragged into the gap before position 6 lands at 5.
    const Case cases[] = {{2, 6, 5}, {6, 2, 2}, {0, 300, 299}, {299, 0, 0}, {4, 4, 4}, {4, 5, 4}};
    // Taking the dragged row out shifts what follows it down by one, so a gap beyond the source
    // lands at gap - 1 (0 into gap 300 gives 299) and a gap before it lands at the gap itself.
    // Gaps 4 and 5 both touch position 4 and leave it in place.
    for (const auto& c : cases)
        EXPECT_EQ(dropTarget(c.from, c.gap), c.target) << c.from << " " << c.gap;
    // Rows are 30 high and the gap changes at a row's middle: y 14 is still gap 0, y 16 is gap 1,
    // and 181 is just past six rows, so gap 6. Values outside the list are clamped to 0 and to the
    // row count, here 10.
    EXPECT_EQ(gapAt(-5, 10), 0);
    EXPECT_EQ(gapAt(14, 10), 0);
    EXPECT_EQ(gapAt(16, 10), 1);
    EXPECT_EQ(gapAt(181, 10), 6);
    EXPECT_EQ(gapAt(100000, 10), 10);
}

TEST(PresetRowMenu, EnablingRules)
{
    struct Case {
        bool multi, styleTab, canPaste;
        QStringList shown;
        QStringList enabled;
    };
    // With several presets selected, the entries that work on a single one (Rename, Copy, Paste)
    // stay visible but disabled, even if something can be pasted. The style tab leaves out Copy,
    // Paste and Delete altogether instead of disabling them.
    const Case cases[] = {
        {false, false, false,
         {"Import Patch", "Export Patch", "Rename", "Copy", "Paste", "select Style", "Delete Patch"},
         {"Import Patch", "Export Patch", "Rename", "Copy", "select Style", "Delete Patch"}},
        {false, false, true,
         {"Import Patch", "Export Patch", "Rename", "Copy", "Paste", "select Style", "Delete Patch"},
         {"Import Patch", "Export Patch", "Rename", "Copy", "Paste", "select Style", "Delete Patch"}},
        {true, false, true,
         {"Import Patch", "Export Patch", "Rename", "Copy", "Paste", "select Style", "Delete Patch"},
         {"Import Patch", "Export Patch", "select Style", "Delete Patch"}},
        {false, true, true, {"Import Patch", "Export Patch", "Rename", "select Style"},
         {"Import Patch", "Export Patch", "Rename", "select Style"}},
    };
    for (const auto& c : cases) {
        QStringList shown, enabled;
        for (const auto& e : rowMenu(c.multi, c.styleTab, c.canPaste)) {
            shown << e.text;
            if (e.enabled)
                enabled << e.text;
            // Checked in both directions: Delete must be red and no other entry may be.
            EXPECT_EQ(e.red, e.op == MenuOp::Delete);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(enabled, c.enabled);
    }
}

TEST(PresetPaste, FollowsTheCopiedEntryById)
{
    auto list = listOf({"a", "b", "c", "d"});
    // The remembered position decides whether anything was copied at all. With -1 the id is not
    // searched for, although 101 is present in the list.
    EXPECT_EQ(resolveCopied(list, -1, 101), -1); // nothing copied
    EXPECT_EQ(resolveCopied(list, 1, 101), 1);
    list.move(1, 3); // the copied entry moved after Copy
    // The position is a hint and the id is what counts. Position 1 now holds "c", so pasting by
    // position would take the wrong preset.
    EXPECT_EQ(resolveCopied(list, 1, 101), 3);
    list[3].id = 555; // gone (a new list)
    EXPECT_EQ(resolveCopied(list, 1, 101), -1);
}

TEST(PresetImportNames, ExtensionAndCharacters)
{
    struct Case {
        QString name;
        bool extension, unsupported;
    };
    // The extension test is case-sensitive and looks at the text after the last dot, so "x.PRST"
    // fails while a bare "prst" passes. A backslash is accepted, whereas control characters and ?
    // | < > : * and the double quote are not.
    const Case cases[] = {
        {"Clean.prst", true, false},   {"x.PRST", false, false},     {"a.b.prst", true, false},
        {"prst", true, false},         {"lead\\1.prst", true, false}, {QString("bad") + QChar(7) + ".prst", true, true},
        {"what?.prst", true, true},    {"a|b.prst", true, true},      {"a<b>.prst", true, true},
        {"a:b.prst", true, true},      {"a*b.prst", true, true},      {"a\"b.prst", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hasPresetExtension(c.name), c.extension) << c.name.toStdString();
        EXPECT_EQ(hasUnsupportedCharacters(c.name), c.unsupported) << c.name.toStdString();
    }
}

TEST(PresetRowLabel, BanksPerVariant)
{
    // The expected labels fit five presets per bank counted from 1: index 7 is 7 / 5 = 1, so bank
    // 2, with remainder 2, so place 3.
    EXPECT_EQ(rowLabel(0, "Corvane II Stage"), "P01-1");
    EXPECT_EQ(rowLabel(7, "Corvane II Stage"), "P02-3");
    EXPECT_EQ(rowLabel(299, "Corvane II Stage"), "P60-5");
    // Here the labels fit three per bank with banks counted from 0: 7 / 3 = 2 gives P02 and
    // remainder 1 gives place 2. The last line fits four per bank counted from 1: 299 / 4 = 74
    // gives P75 and remainder 3 gives place 4.
    EXPECT_EQ(rowLabel(0, "Corvane II Stomp"), "P00-1");
    EXPECT_EQ(rowLabel(7, "Corvane II Stomp"), "P02-2");
    EXPECT_EQ(rowLabel(299, "Corvane II MIDI"), "P75-4");
}

// ---- Batch runners ----------------------------------------------------------

class BatchRunnerTest : public ::testing::Test {
protected:
    // Replaces each side effect of a runner with one that writes to the fixture's lists, so a test
    // can compare the order of requests as text. The lambdas capture the fixture, which therefore
    // has to outlive the runner.
    BatchSteps steps()
    {
        BatchSteps s;
        s.deletePreset = [this](int i) { issued << QString("delete %1").arg(i); };
        s.setStyle = [this](const QString& st, int i) { issued << QString("style %1 %2").arg(st).arg(i); };
        // A path containing "unreadable" makes the step report failure. The attempt is still
        // recorded, so issued shows what was tried and not what succeeded.
        s.importFile = [this](const QString& p, int i) {
            issued << QString("import %1 %2").arg(p).arg(i);
            return !p.contains("unreadable");
        };
        s.markDeleted = [this](int i) { issued << QString("empty %1").arg(i); };
        s.requestPreset = [this](int i) { issued << QString("request %1").arg(i); };
        // Three answers steer the export: 1 for data that needs the user's consent, 0 for plain
        // data, and -1 for bytes that are no preset and count as a failed write.
        s.usesUserIr = [](const QByteArray& b) { return b == "ir" ? 1 : b == "junk" ? -1 : 0; };
        s.baseName = [](int i) { return QString("P%1").arg(i); };
        // An empty path is the failure signal. The name is recorded after the failure check, so
        // written holds successful writes and nothing else.
        s.writeFile = [this](const QString& folder, const QString& base, const QByteArray&) {
            if (failWrites)
                return QString();
            written << base;
            return folder + "/" + base + ".prst";
        };
        // Ownership of the timer goes to the caller while the fixture keeps a plain pointer to
        // fire it by hand. A pointer must not be used once its timer's owner has destroyed it.
        s.makeTimer = [this] {
            auto t = std::make_unique<ManualBatchStepTimer>();
            timers << t.get();
            return t;
        };
        return s;
    }
    QStringList issued;
    // Base names of the files that were written successfully, in order.
    QStringList written;
    bool failWrites = false;
    // In order of creation, so last() belongs to the newest runner and earlier entries may point
    // to timers that are gone.
    QList<ManualBatchStepTimer*> timers;
};

TEST_F(BatchRunnerTest, DeleteRunsOneStepPerAcknowledgement)
{
    VNModelOperate task({4, 9, 12}, VNModelOperate::kDelete, steps());
    QList<int> percents;
    // Reading percent() inside the handler captures the value at each notification; afterwards
    // only the final one could be seen.
    QObject::connect(&task, &VNModelOperate::fired, [&](VNModelOperate* t) { percents << t->percent(); });
    task.startOperate();
    EXPECT_EQ(issued, QStringList{"delete 4"});
    // Starting a run sends the first request and arms the guard right away, before any reply.
    EXPECT_EQ(timers[0]->armedMs, 15000);
    struct Step {
        QByteArray reply;
        bool advances;
    };
    // Run in order against one task, so the index that counts as right depends on the rows before
    // it: 4 until the fifth row, then 9, then 12. The first four rows must leave the step where it
    // is without ending the run.
    const Step table[] = {
        {result(0x05000001, 1, 5), false},        // another index
        {result(0x05000001, 0, 4), false},        // result 0
        {result(0x01010000, 1, 4), false},        // another operation
        {result(0x05000001, 1).left(7), false},   // shorter than 8 bytes
        {result(0x05000001, 1, 4), true},         // the step
        {result(0x05000001, 1, 0, false), true},  // 8 bytes: any index
        {result(0x05000001, 1, 12), true},
    };
    for (const auto& s : table) {
        const int before = task.step;
        task.checkTask(s.reply);
        EXPECT_EQ(task.step, before + (s.advances ? 1 : 0));
    }
    EXPECT_EQ(task.state, 1);
    // A preset is marked empty after its own acknowledgement and before the next delete goes out.
    // Marking it earlier would show a preset as gone that the unit had not confirmed.
    EXPECT_EQ(issued, (QStringList{"delete 4", "empty 4", "delete 9", "empty 9", "delete 12", "empty 12"}));
    // One notification per finished step, with the percentage cut to a whole number: 1 of 3 is 33
    // and 2 of 3 is 66. The rejected replies caused none.
    EXPECT_EQ(percents, (QList<int>{33, 66, 100}));
    EXPECT_FALSE(timers[0]->active());
    task.checkTask(result(0x05000001, 1, 12)); // after the end: ignored
    EXPECT_EQ(percents.size(), 3);
}

TEST_F(BatchRunnerTest, TimeOutEndsOnceAndLaterRepliesAreIgnored)
{
    VNModelOperate task({4, 9}, VNModelOperate::kDelete, steps());
    int fired = 0;
    QObject::connect(&task, &VNModelOperate::fired, [&] { ++fired; });
    task.startOperate();
    // A reply with result 0 does not fail the run. It is passed over, and the time-out ends the
    // wait.
    task.checkTask(result(0x05000001, 0, 4));
    timers[0]->expire();
    EXPECT_EQ(task.state, -1);
    EXPECT_EQ(fired, 1);
    // A second expiry and a correct but late acknowledgement must not reopen a finished run or
    // notify again, so fired stays at 1.
    timers[0]->expire();
    task.checkTask(result(0x05000001, 1, 4));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(task.doneSteps.size(), 0);
}

TEST_F(BatchRunnerTest, StyleIsAcknowledgedUnderPresetInfo)
{
    VNModelOperate task({2, 3}, VNModelOperate::kStyle, steps());
    task.extraStyle = "Metal";
    task.startOperate();
    // Both addresses acknowledge a style step although their low digits differ (0 and 3), so the
    // match does not depend on the exact address.
    task.checkTask(result(0x01010000, 1, 2));
    task.checkTask(result(0x01010003, 1, 3));
    EXPECT_EQ(task.state, 1);
    // No "empty" entries appear: marking a preset as empty belongs to delete alone.
    EXPECT_EQ(issued, (QStringList{"style Metal 2", "style Metal 3"}));
}

TEST_F(BatchRunnerTest, ImportOfAnUnreadableFileEndsAtOnce)
{
    VNModelOperate task({7, 8}, VNModelOperate::kImport, steps());
    task.extraPaths = {"/a.prst", "/unreadable.prst"};
    int fired = 0;
    QObject::connect(&task, &VNModelOperate::fired, [&] { ++fired; });
    task.startOperate();
    // Acknowledges the first import, which makes the task start the second one at once. That file
    // cannot be read, so no request is out and no reply would come.
    task.checkTask(result(0x01000001, 1, 7));
    EXPECT_EQ(task.state, -1);
    // The good first step and the failed second one fall into the same call, and a single
    // notification covers both.
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timers[0]->active());
}

TEST_F(BatchRunnerTest, TaskListensOnTheBusUntilItEnds)
{
    const int before = GlobalEventBus::instance().subscriptionCount();
    {
        VNModelOperate task({4}, VNModelOperate::kDelete, steps());
        // The subscription begins with construction, not with startOperate().
        EXPECT_EQ(GlobalEventBus::instance().subscriptionCount(), before + 1);
        task.startOperate();
        const QByteArray r = result(0x05000001, 1, 4);
        // The other tests call checkTask() directly; here the reply travels over the bus, which
        // proves that the subscription leads to the same handling.
        GlobalEventBus::instance().fire(VNOperateEvent(VNBytes(r.begin(), r.end()), 0x06000000));
        deliver();
        EXPECT_EQ(task.state, 1);
        // Checked while the task still exists: finishing releases the subscription, not the
        // destructor. A finished task that stayed subscribed would go on receiving replies meant
        // for later runs.
        EXPECT_EQ(GlobalEventBus::instance().subscriptionCount(), before);
    }
    VNModelOperate timedOut({4}, VNModelOperate::kDelete, steps());
    timedOut.startOperate();
    timers.last()->expire();
    // Ending by time-out releases the subscription in the same way, again with the task still
    // alive.
    EXPECT_EQ(GlobalEventBus::instance().subscriptionCount(), before);
}

TEST_F(BatchRunnerTest, ExportAsksAboutUserIrsOnceAndCountsWrites)
{
    struct Case {
        QList<QByteArray> data;
        bool answer;
        bool failWrites;
        QStringList written;
        QString toast;
        int asked;
    };
    // The answer is kept for the whole run, so the second case asks once and skips both "ir"
    // presets. Skipped presets are not errors, which leaves "Export finished. " as long as
    // something was written. One failed write is enough for "Export error. ", even when P0 was
    // saved.
    const Case cases[] = {
        {{"a", "ir", "b"}, true, false, {"P0", "P1", "P2"}, "Export finished. ", 1},
        {{"a", "ir", "ir"}, false, false, {"P0"}, "Export finished. ", 1},
        {{"ir", "ir"}, false, false, {}, "", 1},          // all skipped: no toast
        {{"a", "b"}, true, true, {}, "Export error. ", 0}, // writes fail
        {{"a", "junk"}, true, false, {"P0"}, "Export error. ", 0}, // no preset: a failed write
    };
    for (const auto& c : cases) {
        issued.clear();
        written.clear();
        failWrites = c.failWrites;
        BatchSteps s = steps();
        int asked = 0;
        std::function<void(bool)> pending;
        // Keeps the answer callback instead of calling it, as an open dialog would, so the test
        // can look at the paused run first.
        s.askUserIr = [&](std::function<void(bool)> answer) {
            ++asked;
            pending = answer;
        };
        QList<int> indexes;
        for (int i = 0; i < c.data.size(); ++i)
            indexes << i;
        VNModelExport task(indexes, s);
        task.folder = "/out";
        task.startGetPresets();
        for (int i = 0; i < c.data.size(); ++i) {
            // The next request has to be out before its data is delivered; after a question this
            // also shows that the answer set the run going again.
            EXPECT_TRUE(issued.contains(QString("request %1").arg(i)));
            task.checkExportTask(i, c.data[i]);
            if (pending) {
                EXPECT_FALSE(timers.last()->active()); // the guard waits for the answer
                // Emptied before the call, so that a later round does not answer the same question
                // twice and a question raised during the call is not overwritten.
                auto p = std::exchange(pending, {});
                p(c.answer);
            }
        }
        // State 1 in all cases, including those with failed writes: a write error changes the
        // closing text but does not stop the run.
        EXPECT_EQ(task.state, 1);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(task.resultText(), c.toast);
        EXPECT_EQ(asked, c.asked);
    }
}

// The export's guard is 15 s per step: armed for the first request, again for
// each next one, held while the user-IR question is open, gone at the end;
// running out ends the export once.
TEST_F(BatchRunnerTest, ExportGuardsEachStepFor15Seconds)
{
    BatchSteps s = steps();
    std::function<void(bool)> pending;
    s.askUserIr = [&](std::function<void(bool)> answer) { pending = answer; };
    VNModelExport task({5, 6, 7}, s);
    task.folder = "/out";
    int fired = 0;
    QObject::connect(&task, &VNModelExport::fired, [&] { ++fired; });
    task.startGetPresets();
    // The export uses a single timer that it arms again, so the reference below stays the right
    // one for all steps.
    ASSERT_EQ(timers.size(), 1);
    ManualBatchStepTimer& guard = *timers.last();
    EXPECT_EQ(guard.armedMs, 15000);
    EXPECT_EQ(guard.starts, 1);
    task.checkExportTask(5, "a");
    EXPECT_EQ(guard.armedMs, 15000) << "armed again for the next request";
    EXPECT_EQ(guard.starts, 2);
    task.checkExportTask(6, "ir");
    EXPECT_FALSE(guard.active()) << "no guard while the question is open";
    ASSERT_TRUE(pending);
    // The answer writes preset 6 and requests preset 7, and that request arms the guard for the
    // third time.
    std::exchange(pending, {})(true);
    EXPECT_EQ(guard.armedMs, 15000);
    EXPECT_EQ(guard.starts, 3);
    // Earlier steps may have notified already, so the time-out is measured against the count at
    // this point.
    const int before = fired;
    guard.expire();
    EXPECT_EQ(task.state, -1);
    EXPECT_EQ(fired, before + 1);
    task.checkExportTask(7, "a");
    EXPECT_EQ(task.state, -1) << "a reply after the time-out is ignored";
    EXPECT_EQ(written, (QStringList{"P5", "P6"}));
}

TEST_F(BatchRunnerTest, ExportStepOfAnotherIndexWaitsThenTimesOut)
{
    VNModelExport task({5, 6}, steps());
    task.folder = "/out";
    int fired = 0;
    QObject::connect(&task, &VNModelExport::fired, [&] { ++fired; });
    task.startGetPresets();
    // Preset 5 is being waited for. Data for preset 6 must not be taken for it, or its content
    // would be saved under the wrong name.
    task.checkExportTask(6, "a");
    EXPECT_EQ(task.step, 0);
    timers.last()->expire();
    EXPECT_EQ(task.state, -1);
    EXPECT_EQ(fired, 1);
    // This is the preset that was asked for, but it arrives after the time-out and must not
    // produce a file.
    task.checkExportTask(5, "a");
    EXPECT_TRUE(written.isEmpty());
}

TEST(PresetExportFiles, ClashesGetNumbersAndUnwritableFoldersFail)
{
    QTemporaryDir dir;
    BatchSteps live = BatchSteps::live();
    const QByteArray bytes(64, 'x');
    // Writes through the files layer with a stand-in compressor.
    const QString first = live.writeFile(dir.path(), "P01-1-Clean", bytes);
    const QString second = live.writeFile(dir.path(), "P01-1-Clean", bytes);
    const QString third = live.writeFile(dir.path(), "P01-1-Clean", bytes);
    // An empty path means that the write failed. Without this skip the name checks below would
    // fail for a reason that has nothing to do with numbering.
    if (first.isEmpty())
        GTEST_SKIP() << "no compressor in this process";
    EXPECT_TRUE(first.endsWith("/P01-1-Clean.prst"));
    EXPECT_TRUE(second.endsWith("/P01-1-Clean 1.prst"));
    EXPECT_TRUE(third.endsWith("/P01-1-Clean 2.prst"));
    // A folder that cannot take files (a plain file stands in its place; the
    // tests may run as root, to whom permissions mean nothing).
    EXPECT_TRUE(live.writeFile(first, "P01-2-Lead", bytes).isEmpty());
}

TEST(PresetListPanel, AnEmptyListTakesKeysAndClicksWithoutHarm)
{
    auto& control = VNModelPresetControl::sharedInstance();
    // The control is shared by the whole test process, so it is cleared first to drop what an
    // earlier test left, and again at the end.
    control.resetForTest();
    control.presetList.clear();
    PresetListSourceController list(control);
    VNPresetList panel(control, &list);
    panel.resize(252, 600);
    panel.show();
    PresetRowsView* v = panel.allView();
    EXPECT_TRUE(v->lines().isEmpty());
    for (int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Left})
        QTest::keyClick(v, Qt::Key(key));
    QTest::keyClick(v, Qt::Key_A, Qt::ControlModifier);
    // Two places on what would be the first row: one in the name area and one near the right edge
    // of the 252-wide panel. Neither has a row beneath it, so neither may select anything.
    QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, QPoint(40, 15));
    QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, QPoint(230, 15));
    EXPECT_TRUE(panel.selectedList().isEmpty());
    // An arrow key with nowhere to go must not start a step, since no release or reply would match
    // it.
    EXPECT_FALSE(panel.arrowBusy());
    panel.setTab(VNPresetList::Style);
    QTest::mouseClick(panel.styleView(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 15));
    control.resetForTest();
}

// At the largest font in a wide panel a 16-character name fits its row on both
// tabs: the name cell reaches the drag handle ("All Patch") or the row's end
// ("Style"), not a fixed width taken from the smallest panel.
TEST(PresetListPanel, ANameTakesItsRowsWidthOnBothTabs)
{
    auto& control = VNModelPresetControl::sharedInstance();
    control.resetForTest();
    const QString style = vn_functions::listName_en().value(0);
    const QString name = QStringLiteral("Crimson Room Amp");
    ASSERT_EQ(name.size(), 16);
    control.presetList = listOf({QStringLiteral("Clean"), name}, {style, style});
    control.index = 1;  // its group starts open
    VNFonts::applyFontSizeChoice(0);
    PresetListSourceController list(control);
    VNPresetList panel(control, &list);
    panel.resize(370, 400);
    panel.show();
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qRound(VNFonts::size14));
    // Measured with the family and size set up here after the font choice was applied, so needed
    // is the width at the largest setting.
    const int needed = QFontMetrics(f).horizontalAdvance(name);
    const QString dir = qEnvironmentVariable("VN_TEST_BIN_DIR") + QStringLiteral("/../artifacts");
    QDir().mkpath(dir);
    for (int tab : {int(VNPresetList::AllPatch), int(VNPresetList::Style)}) {
        SCOPED_TRACE(tab);
        panel.setTab(tab);
        QTest::qWait(1);
        PresetRowsView* v = panel.shownView();
        const int line = v->lineOfIndex(1);
        ASSERT_GE(line, 0);
        const PresetLineGeometry g = v->geometryOf(line);
        // An empty handle rectangle marks a row without a drag handle, where the name may run to
        // the end of the line. Otherwise the last free pixel is the one left of the handle.
        const int rowEnd = g.handle.isEmpty() ? g.line.right() : g.handle.left() - 1;
        EXPECT_GE(g.name.right(), rowEnd - 1) << "the name cell ends at " << g.name.right() << " in a row to " << rowEnd;
        // The same 10 pixels that the next test takes off the cell width are not counted as room
        // for text.
        EXPECT_GE(g.name.width() - 10, needed);
        panel.grab().save(dir + QStringLiteral("/preset_list_wide_name_max_%1.png").arg(tab));
    }
    VNFonts::applyFontSizeChoice(1);
    control.resetForTest();
}

// At the largest font in the editor's panel (the window at 1300 by 740) a
// name of wide letters fills its row; once the preset has unsaved changes the
// name gives way to the " *" mark, which shows whole at the row's end.
TEST(PresetListPanel, TheUnsavedMarkStaysWholeWhenALongNameFillsTheRow)
{
    auto& control = VNModelPresetControl::sharedInstance();
    control.resetForTest();
    const QString style = vn_functions::listName_en().value(0);
    const QString name = QStringLiteral("WWWWMMMMWWWWMMMM");
    control.presetList = listOf({QStringLiteral("Clean"), name}, {style, style});
    // The unsaved flag lives in the current preset, so one has to exist before the loop can set
    // it.
    control.currentPreset = std::make_unique<VNModelPreset>(PresetLayout::stage());
    control.index = 1;
    VNFonts::applyFontSizeChoice(0);
    PresetListSourceController list(control);
    VNPresetList panel(control, &list);
    panel.resize(258, 400);
    panel.show();
    QTest::qWait(1);
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qRound(VNFonts::size14));
    const QFontMetrics metrics(f);
    for (int tab : {int(VNPresetList::AllPatch), int(VNPresetList::Style)}) {
        SCOPED_TRACE(tab);
        panel.setTab(tab);
        QTest::qWait(1);
        PresetRowsView* v = panel.shownView();
        const int line = v->lineOfIndex(1);
        ASSERT_GE(line, 0);
        const int room = v->geometryOf(line).name.width() - 10;
        // Guards the premise: if a font made the name and mark fit, nothing would be shortened and
        // the checks below would say nothing about the mark.
        ASSERT_GT(metrics.horizontalAdvance(name + QStringLiteral(" *")), room) << "the name fits: no case";
        struct Case {
            int change;
            QString ends;
        };
        // The mark follows the ellipsis, so shortening cuts the name and leaves " *" whole. With
        // change 0 the same name ends in the ellipsis alone.
        for (const Case& c : {Case{0, QStringLiteral("\u2026")}, Case{1, QStringLiteral("\u2026 *")}}) {
            control.currentPreset->change = c.change;
            v->update();
            const QString shown = v->shownName(line);
            EXPECT_TRUE(shown.endsWith(c.ends)) << "change " << c.change << ": " << shown.toStdString();
            EXPECT_TRUE(shown.startsWith(QStringLiteral("WWWW"))) << shown.toStdString();
            // The limit holds with the mark included, so room for " *" must be set aside before
            // the name is cut.
            EXPECT_LE(metrics.horizontalAdvance(shown), room) << shown.toStdString();
        }
        // Another preset's row carries no mark.
        EXPECT_EQ(v->shownName(v->lineOfIndex(0)), QStringLiteral("Clean"));
        const QString dir = qEnvironmentVariable("VN_TEST_BIN_DIR") + QStringLiteral("/../artifacts");
        QDir().mkpath(dir);
        panel.grab().save(dir + QStringLiteral("/preset_list_unsaved_mark_max_%1.png").arg(tab));
    }
    VNFonts::applyFontSizeChoice(1);
    control.resetForTest();
}

TEST(PresetListPanel, StyleGroupArrowsTurnHalfWayOver200MsAndTurnBackFromWhereTheyAre)
{
    const AnimationSpec spec = PresetListRules::groupArrowSpec();
    EXPECT_EQ(spec.durationMs, 200);
    EXPECT_EQ(spec.curve.type, QEasingCurve::InQuad);  // ease-in
    EXPECT_EQ(PresetListRules::arrowTurns(1), 0.5);

    // Animation time moves only through advance(), which makes the half-way values exact. Declared
    // before the panel, so it outlives the panel's animations.
    ManualClockScope clock;
    auto& control = VNModelPresetControl::sharedInstance();
    control.resetForTest();
    const QString style = vn_functions::listName_en().value(1);
    control.presetList = listOf({"Clean", "Lead", "Crunch"}, {style, style, QString()});
    control.index = 2;  // the selection is in no group: every group starts closed
    PresetListSourceController list(control);
    VNPresetList panel(control, &list);
    panel.resize(252, 600);
    panel.show();
    panel.setTab(VNPresetList::Style);
    QTest::qWait(1);
    ASSERT_FALSE(panel.groupExpanded(1));
    EXPECT_EQ(panel.groupArrowTurns(1), 0.0);
    const QString dir = qEnvironmentVariable("VN_TEST_BIN_DIR") + QStringLiteral("/../artifacts");
    QDir().mkpath(dir);
    const auto shot = [&](const char* name) {
        panel.grab(QRect(0, 0, 252, 200)).save(dir + QStringLiteral("/anim_style_arrow_%1.png").arg(QLatin1String(name)));
    };
    shot("0_start");

    // Opened by a tap on its tile: the rows show at once, the arrow turns.
    int tile = -1;
    // Looks up the header line of group 1. Its line number stays valid when the group opens,
    // because the rows are inserted below the header and the groups above stay closed.
    for (int i = 0; i < panel.styleView()->lines().size(); ++i)
        if (panel.styleView()->lines().at(i).header && panel.styleView()->lines().at(i).group == 1)
            tile = i;
    ASSERT_GE(tile, 0);
    QTest::mouseClick(panel.styleView(), Qt::LeftButton, Qt::NoModifier,
                      panel.styleView()->geometryOf(tile).line.center());
    ASSERT_TRUE(panel.groupExpanded(1));
    // Ten group headers plus the two presets of the opened group. The third preset has no style
    // and appears in no group.
    EXPECT_EQ(panel.styleView()->lines().size(), 10 + 2);
    clock.advance(100);
    // Ease-in squares the elapsed share: 100 of 200 ms is 0.5, squared 0.25, times the full half
    // turn of 0.5 gives 0.125.
    EXPECT_NEAR(panel.groupArrowTurns(1), 0.5 * 0.25, 1e-9);  // ease-in at half time
    shot("1_middle");
    // Closed again half way: it turns back from where it is.
    QTest::mouseClick(panel.styleView(), Qt::LeftButton, Qt::NoModifier,
                      panel.styleView()->geometryOf(tile).line.center());
    EXPECT_FALSE(panel.groupExpanded(1));
    // No time has passed since the second click, so the arrow must still stand at 0.125. A restart
    // from the fully open position would jump to 0.5.
    EXPECT_NEAR(panel.groupArrowTurns(1), 0.125, 1e-9);
    // The way back takes no longer than the 100 ms spent opening, not another full 200 ms.
    clock.advance(100);
    EXPECT_EQ(panel.groupArrowTurns(1), 0.0);
    QTest::mouseClick(panel.styleView(), Qt::LeftButton, Qt::NoModifier,
                      panel.styleView()->geometryOf(tile).line.center());
    clock.advance(200);
    EXPECT_EQ(panel.groupArrowTurns(1), 0.5);
    shot("2_end");
    // The page built again keeps the arrow with its open group.
    GlobalEventBus::instance().fire(QStringLiteral("SavePatchRefresh"));
    clock.advance(200);
    EXPECT_TRUE(panel.groupExpanded(1));
    EXPECT_EQ(panel.groupArrowTurns(1), 0.5);
    control.resetForTest();
}

TEST(PresetListPanel, ALanguageChangeReachesTheSearchHintAtOnce)
{
    auto& control = VNModelPresetControl::sharedInstance();
    control.resetForTest();
    PresetListSourceController list(control);
    // Set before the panel is built, so the first check does not depend on the locale an earlier
    // test left.
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    VNPresetList panel(control, &list);
    panel.show();
    EXPECT_EQ(panel.searchField()->placeholderText(), QStringLiteral("Search"));
    VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
    const QString zh = vnTr(QStringLiteral("Search"));
    // If the translation were missing, both texts would be equal and the wait below would succeed
    // without any change having reached the field.
    ASSERT_NE(zh, QStringLiteral("Search"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.searchField()->placeholderText() == zh; }, 1000));
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.searchField()->placeholderText() == QStringLiteral("Search"); }, 1000));
    control.resetForTest();
}

namespace {

// What the panel sends, caught before the link.
struct SentToUnit {
    // Puts a sink into the link that notes the address of each write. Other kinds of traffic are
    // let through unrecorded, so counts are not raised by reads.
    SentToUnit()
    {
        PresetLink::setSink([this](PresetLink::Kind kind, quint32 address, const QByteArray&) {
            if (kind == PresetLink::Write)
                writes.append(address);
            return true;
        });
    }
    // The sink holds a pointer to this object, so it has to be removed before the object goes.
    ~SentToUnit() { PresetLink::setSink({}); }
    // The sink would go on filling the first object, and the destructor of a copy would remove it
    // too early.
    SentToUnit(const SentToUnit&) = delete;
    SentToUnit& operator=(const SentToUnit&) = delete;
    int count(quint32 address) const { return int(writes.count(address)); }
    QList<quint32> writes;
};

} // namespace

// The unit names its current preset: a preset in range is selected at once,
// without switching the unit and without waiting for its data; one out of
// range selects preset 0 and switches the unit there.
TEST(PresetListPanel, ACurrentPresetIndexNoticeSelectsTheUnitsPresetAtOnce)
{
    auto& control = VNModelPresetControl::sharedInstance();
    control.resetForTest();
    control.presetList = listOf({"Clean", "Lead", "Crunch", "Solo", "Pad"});
    control.index = 1;
    PresetListSourceController list(control);
    VNPresetList panel(control, &list);
    panel.resize(252, 600);
    panel.show();
    ASSERT_EQ(list.selectedIndex(), 1);
    // Created after the panel, so nothing sent while the panel was being built is counted.
    SentToUnit sent;
    // The cases share one panel and each starts from the selection the one before it left. Index
    // 300 arrives with preset 0 already selected and expects no write; -1 arrives with preset 4
    // selected and expects one.
    struct Case {
        int unitIndex;
        int selected;
        int switches;
    } cases[] = {{3, 3, 0}, {0, 0, 0}, {300, 0, 0}, {4, 4, 0}, {-1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unitIndex);
        sent.writes.clear();
        // The notice carries just an address, so the new index has to be in the control before it
        // is fired.
        control.index = c.unitIndex;
        GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(MessageAddress::currentPresetIndex)));
        deliver();
        EXPECT_EQ(list.selectedIndex(), c.selected);
        EXPECT_EQ(sent.count(MessageAddress::currentPresetIndex), c.switches);
    }
    control.resetForTest();
}

// While a click waits for the unit, or an arrow step for its release, the list
// takes the keyboard back from a control that took it; a field to type in keeps
// it, and once the unit has answered the list lets it go.
TEST(PresetListPanel, TheListKeepsTheKeyboardWhileASwitchIsUnderWay)
{
    auto& control = VNModelPresetControl::sharedInstance();
    control.resetForTest();
    control.presetList = listOf({"Clean", "Lead", "Crunch", "Solo", "Pad"});
    control.index = 0;
    SentToUnit sent;
    QWidget window;
    window.resize(500, 600);
    PresetListSourceController list(control);
    auto* panel = new VNPresetList(control, &list, &window);
    panel->setGeometry(0, 0, 252, 600);
    auto* button = new QPushButton(QStringLiteral("Other"), &window);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setGeometry(300, 10, 100, 30);
    auto* text = new QLineEdit(&window);
    text->setGeometry(300, 60, 150, 30);
    window.show();
    // A widget reports focus only inside an active window, so the focus checks below mean nothing
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    PresetRowsView* rows = panel->allView();
    // Finds the line by preset index and returns its centre. An index that is not shown gives a
    // null point.
    const auto rowOf = [&](int index) {
        for (int i = 0; i < rows->lines().size(); ++i)
            if (rows->lines().at(i).index == index)
                return rows->geometryOf(i).line.center();
        return QPoint();
    };
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, rowOf(2));
    // The click waits for the unit while no arrow step is running, so what follows tests the
    // click's hold on the keyboard and not the arrow's.
    ASSERT_FALSE(panel->clickReady());
    ASSERT_FALSE(panel->arrowBusy());
    ASSERT_TRUE(rows->hasFocus());

    QTest::mouseClick(button, Qt::LeftButton);
    // The button does get the focus for a moment, and the list may take it back later from the
    // event loop, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows->hasFocus(); }, 1000)) << "taken back from a button";
    QTest::mouseClick(text, Qt::LeftButton);
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives the
    // list time to take the focus if it were going to.
    QTest::qWait(20);
    EXPECT_TRUE(text->hasFocus()) << "a field to type in keeps it";

    // The unit answers: the switch is over and the keyboard may go.
    rows->setFocus(Qt::MouseFocusReason);
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(MessageAddress::currentScene)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->clickReady(); }, 2000));
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_TRUE(button->hasFocus());
    control.resetForTest();
}

// The wheel scrolls the rows as a Qt list does: the platform's lines per notch
// (three unless set otherwise) of 30-high rows, a touchpad's own pixels, and a
// fine wheel's eighths add up to the same distance as whole notches.
TEST(PresetRowsWheel, ANotchScrollsThePlatformsLinesOfRows)
{
    // Qt reports 120 per wheel notch, so one notch at 3 lines of 30 pixels gives 90. The second
    // argument is the pixel delta, which replaces the calculation when it is set, as in the third
    // line.
    EXPECT_DOUBLE_EQ(PresetRowsView::wheelPixels(QPoint(0, 120), QPoint(), 3), 90.0);
    EXPECT_DOUBLE_EQ(PresetRowsView::wheelPixels(QPoint(0, -120), QPoint(), 5), -150.0);
    EXPECT_DOUBLE_EQ(PresetRowsView::wheelPixels(QPoint(0, 120), QPoint(0, 17), 3), 17.0);

    PresetRowsView view(false);
    QList<PresetLine> lines;
    for (int i = 0; i < 300; ++i)
        lines.append(PresetLine{false, -1, i, i});
    view.setLines(lines);
    view.resize(250, 600);
    view.show();
    QCoreApplication::processEvents();
    const auto turn = [&](int delta) {
        QWheelEvent e(QPointF(100, 100), view.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &e);
    };
    // Taken from the platform setting and not fixed at 90, so the test holds on machines with
    // another number of lines per notch.
    const int perNotch = QApplication::wheelScrollLines() * 30;
    turn(-120);
    EXPECT_EQ(view.scrollBar()->value(), perNotch);
    if (QApplication::wheelScrollLines() == 3) {
        EXPECT_EQ(view.scrollBar()->value(), 90) << "three rows a notch";
    }
    // At three lines each eighth is 11.25 pixels, but the scroll bar holds whole numbers. Dropping
    // the fractions would end at 88 and not 90, so the view has to carry them over.
    for (int i = 0; i < 8; ++i)
        turn(-15);  // a fine wheel: one notch in eighths
    EXPECT_EQ(view.scrollBar()->value(), 2 * perNotch);
    // From the top to the bottom of 300 rows in about a hundred notches, not 300.
    view.scrollBar()->setValue(0);
    int notches = 0;
    // The limit of 400 ends the loop if the wheel stops moving the view, and the check after it
    // then fails instead of the test hanging.
    while (view.scrollBar()->value() < view.scrollBar()->maximum() && notches < 400) {
        turn(-120);
        ++notches;
    }
    // 300 rows of 30 less the 600 in view leave 8400 pixels. At 90 per notch that is 93 full
    // notches and one more for the rest, so 94.
    EXPECT_LE(notches, (300 * 30 - 600) / perNotch + 1);
}
