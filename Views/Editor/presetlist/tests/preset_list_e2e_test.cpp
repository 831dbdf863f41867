#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>
#include <sys/stat.h>

#include "Views/Connection/MainView.h"
#include "Views/Editor/presetlist/PresetBatchTasks.h"
#include "Views/Editor/presetlist/PresetListMenu.h"
#include "Views/Editor/presetlist/PresetListSourceController.h"
#include "Views/Editor/presetlist/VNPresetList.h"
#include <QTest>
#include <gtest/gtest.h>

#include "Views/Connection/ConnectPage.h"
#include "Views/Editor/VNEditorPage.h"
#include "Views/testing/EditorE2E.h"
#include "Views/testing/EditorUnitFixture.h"
#include "res/VNColors.h"
#include "res/VNLocalizations.h"
#include "usb_tools/VNLinkTiming.h"
#include "Views/Manage/PatchManage.h"
#include "dialog/DialogHelper.h"
#include "dialog/VNImportLocationPicker.h"
#include "dialog/VNRenameAlert.h"
#include "dialog/VNTipAlert.h"
#include "Views/Editor/chain/EffectChainWidget.h"
#include "Views/Editor/params/VNKnobView.h"
#include "Widgets/controls/RotateContainer.h"
#include "Widgets/controls/VNknobCircle.h"
#include <QAbstractButton>
#include "model/MessageAddress.h"
#include "model/preset/VNModelPresetControl.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "usb_tools/testing/NoticeCount.h"
#include "model/files/VNPresetFiles.h"
#include "dialog/Toast.h"
#include "Views/AppBar/MainPageController.h"
#include "Views/Editor/presetlist/PresetRowsView.h"
#include "res/VNFonts.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/ScrollMotion.h"

// The preset list in the real window, driven by mouse and keyboard events,
// against the simulated unit: the bytes the unit received, the unit's own list
// (its dump) against the editor's mirror, pixels at computed points, and
// screenshots. The dialogs are answered through the list's dialog seam.
namespace {
using A = MessageAddress;

std::string socketPath()
{
    static const std::string path = LinkSimulatedUnit::socketPath("preset-list-e2e");
    return path;
}
bool waitFor(const std::function<bool()>& cond, int timeoutMs = 8000) { return e2eWaitFor(cond, timeoutMs); }
void settle(int ms = 150) { e2eSettle(ms); }
QByteArray le(int v, int n) { return leBytes(v, n); }

// Answers the list's dialogs as a user would, and remembers what was asked.
struct ScriptedDialogs {
    QStringList tips;
    bool tipOk = true;
    QString renameTo;
    QList<int> locations;
    QStringList files;
    QString folder;
    QStringList prompts;
    int pickerCount = -1;

    PresetListDialogs make()
    {
        PresetListDialogs d;
        d.tip = [this](QWidget*, const QString& title, const QString& text, std::function<void()> ok, bool,
                       std::function<void()> cancel) -> Route* {
            tips << title + ": " + text;
            QTimer::singleShot(0, [ok, cancel, yes = tipOk] {
                if (yes && ok)
                    ok();
                else if (!yes && cancel)
                    cancel();
            });
            return nullptr;
        };
        d.saveChanges = [this](QWidget*, std::function<void()> save, std::function<void()> discard,
                               std::function<void()>) -> Route* {
            tips << QStringLiteral("Save: Previous patch has been changed, do you want to save the patch?");
            QTimer::singleShot(0, [save, discard, yes = tipOk] {
                if (yes && save)
                    save();
                else if (!yes && discard)
                    discard();
            });
            return nullptr;
        };
        d.rename = [this](QWidget*, const QString&, const QString&, const QString&,
                          std::function<void(const QString&)> ok) -> Route* {
            QTimer::singleShot(0, [ok, t = renameTo] { ok(t); });
            return nullptr;
        };
        d.importLocations = [this](QWidget*, const QList<int>&, const QStringList& picked,
                                   std::function<void(const QList<int>&)> done) -> Route* {
            pickerCount = static_cast<int>(picked.size());
            QTimer::singleShot(0, [done, l = locations] { done(l); });
            return nullptr;
        };
        d.prompt = [this](const QString& title, const QString& message, bool) -> Route* {
            prompts << title + ": " + message;
            return nullptr;
        };
        d.chooseFiles = [this](QWidget*) { return files; };
        d.chooseFolder = [this](QWidget*) { return folder; };
        return d;
    }
};

// A batch step guard that runs out when the test says so. Every one alive is
// listed, so that a test can let the guard of the step under way run out once
// the unit has answered that step as the test arranged.
class HeldStepGuard : public ManualBatchStepTimer {
public:
    HeldStepGuard() { all().push_back(this); }
    ~HeldStepGuard() override { std::erase(all(), this); }
    static void expireArmed()
    {
        const std::vector<HeldStepGuard*> now = all();
        for (HeldStepGuard* g : now)
            if (std::find(all().begin(), all().end(), g) != all().end())
                g->expire();
    }

private:
    static std::vector<HeldStepGuard*>& all()
    {
        static std::vector<HeldStepGuard*> guards;
        return guards;
    }
};

// The operation results the unit has sent, as (operation, result, index).
struct OperationResults : QObject {
    struct Result {
        quint32 operation;
        int result;
        int index;
    };
    OperationResults()
    {
        GlobalEventBus::instance().on<VNOperateEvent>(this, [this](const VNOperateEvent& e) {
            if (e.data.size() < 12)
                return;
            auto at = [&e](size_t i) {
                return qint32(quint32(e.data[i]) | quint32(e.data[i + 1]) << 8 | quint32(e.data[i + 2]) << 16 |
                              quint32(e.data[i + 3]) << 24);
            };
            seen.push_back({quint32(at(0)), at(4), at(8)});
        });
    }
    int count(quint32 operation, int result) const
    {
        return int(std::count_if(seen.begin(), seen.end(),
                                 [&](const Result& r) { return r.operation == operation && r.result == result; }));
    }
    std::vector<Result> seen;
};

struct UnitEntry {
    int id;
    QString name;
    QString style;
};

class PresetListE2E : public ::testing::Test, public EditorUnitFixture {
public:
    PresetListE2E()
        : EditorUnitFixture(socketPath())
    {
    }
    void TearDown() override { stopUnit(); }
    void start(const std::string& faults = {})
    {
        startUnit("Corvane II Stage", faults);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(panel());
        panel()->setDelays({60, 30, 10, 20, 10, 5});
        panel()->setDialogs(dialogs.make());
        // The shared view model outlives the page: start from no search.
        PresetListSourceController::shared()->setSearchText("");
        panel()->setTab(VNPresetList::AllPatch);
        ASSERT_TRUE(waitFor([] { return ctl().presetList.size() == 300; }));
        ASSERT_TRUE(waitFor([this] { return panel()->clickReady(); }));
        sim.unit->clearRecords();
    }
    VNPresetList* panel() const
    {
        VNEditorPage* page = editor().page();
        return page ? page->presetList() : nullptr;
    }
    QList<UnitEntry> unitList() const
    {
        QList<UnitEntry> out;
        const QStringList lines = QString::fromStdString(sim.unit->presetListDump()).split('\n', Qt::SkipEmptyParts);
        for (const QString& l : lines) {
            const QStringList f = l.split('\t');
            out.append({f.value(1).toInt(), f.value(2), f.value(3)});
        }
        return out;
    }
    // The unit's list against the mirror: ids and names, and styles where the mirror has them.
    QString listDifference() const
    {
        const auto unit = unitList();
        const auto& mirror = ctl().presetList;
        if (unit.size() != mirror.size())
            return QString("sizes %1 / %2").arg(unit.size()).arg(mirror.size());
        for (int i = 0; i < unit.size(); ++i) {
            if (unit[i].id != mirror[i].id || unit[i].name != mirror[i].name)
                return QString("entry %1: unit %2 '%3' mirror %4 '%5'")
                    .arg(i).arg(unit[i].id).arg(unit[i].name).arg(mirror[i].id).arg(mirror[i].name);
        }
        return {};
    }
    // Scrolls the row of `index` into view and answers its centre.
    QPoint rowCentre(int index, QRect* nameRect = nullptr)
    {
        PresetRowsView* v = panel()->shownView();
        const int line = v->lineOfIndex(index);
        EXPECT_GE(line, 0) << "row of " << index << " not shown";
        const int top = v->geometryOf(line).line.top() + v->scrollBar()->value();
        if (v->geometryOf(line).line.top() < 0 || v->geometryOf(line).line.bottom() > v->height())
            v->scrollBar()->setValue(top - 60);
        const PresetLineGeometry g = v->geometryOf(line);
        if (nameRect)
            *nameRect = g.name;
        return g.line.center();
    }
    void clickRow(int index, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QPoint at = rowCentre(index);
        QTest::mouseClick(panel()->shownView(), Qt::LeftButton, mods, at);
    }
    // Opens the row menu of `index` and picks an entry by its English text.
    void menuPick(int index, const QString& entry)
    {
        QRect name;
        rowCentre(index, &name);
        QTest::mousePress(panel()->shownView(), Qt::RightButton, Qt::NoModifier, name.center());
        QTest::mouseRelease(panel()->shownView(), Qt::RightButton, Qt::NoModifier, name.center());
        ASSERT_TRUE(waitFor([this] { return panel()->lastMenu() && !panel()->lastMenu()->entries().isEmpty(); }));
        settle(60);
        for (QWidget* w : panel()->lastMenu()->entries()) {
            auto* e = qobject_cast<PresetMenuEntry*>(w);
            if (e && e->text() == entry) {
                QTest::mouseClick(e, Qt::LeftButton, Qt::NoModifier, e->rect().center());
                return;
            }
        }
        ADD_FAILURE() << "no menu entry " << entry.toStdString();
    }
    void waitUntilSwitched()
    {
        ASSERT_TRUE(waitFor([this] { return panel()->clickReady(); }));
    }
    static QString toastText() { return Toast::current() ? Toast::current()->text() : QString(); }

    ScriptedDialogs dialogs;
};

TEST_F(PresetListE2E, SearchClickSwitchCtrlShiftAndArrowKeys)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    // Search by typing part of a name: the rows filter while typing.
    const QString target = ctl().presetList[42].name;
    const QString part = target.mid(1, 4).toLower();
    panel()->searchField()->setFocus();
    QTest::keyClicks(panel()->searchField(), part);
    const PresetRowMap map = PresetListSourceController::shared()->rowMap();
    EXPECT_GT(map.size(), 0);
    EXPECT_LT(map.size(), 300);
    EXPECT_EQ(panel()->allView()->lines().size(), map.size());
    ASSERT_GE(map.rowOf(42), 0);

    // A click sends currentPresetIndex, then the preset is asked for about 200 ms
    // (scaled) later; the mirror's index follows only when the preset arrives.
    const int before = ctl().index;
    clickRow(42);
    EXPECT_EQ(ctl().index, before);
    ASSERT_TRUE(waitFor([] { return ctl().index == 42; }));
    const auto switched = writes(A::currentPresetIndex);
    ASSERT_EQ(switched.size(), 1u);
    EXPECT_EQ(bytes(switched[0]), le(42, 4));
    int64_t askedAt = -1;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& r : sim.unit->records())
            if (r.address == A::presetData && r.kind == "request")
                return (askedAt = r.timeMs) >= 0;
        return false;
    }));
    ASSERT_GE(askedAt, switched[0].timeMs);
    // The delay itself (200 ms, scaled here) is the model's; the link's pump
    // granularity blurs it at this scale, so only the order is asserted.
    waitUntilSwitched();
    EXPECT_EQ(sim.unit->withState([](vu::UnitState& s) { return s.currentPreset; }), 42);

    // Ctrl+A with the search selects only the rows shown.
    QTest::keyClick(panel()->allView(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(panel()->selectedList(), map.rows());

    // Clear the search; Ctrl and Shift clicks build the multi-selection.
    panel()->searchField()->clear();
    PresetListSourceController::shared()->setSearchText("");
    clickRow(42); // the selected row: clears the multi-selection
    EXPECT_TRUE(panel()->selectedList().isEmpty());
    clickRow(45, Qt::ControlModifier);
    EXPECT_EQ(panel()->selectedList(), (QList<int>{42, 45}));
    clickRow(40, Qt::ShiftModifier);
    EXPECT_EQ(panel()->selectedList(), (QList<int>{42, 45, 40, 41}));
    // Modifiers are the click's own: a plain click now is plain.
    sim.unit->clearRecords();
    clickRow(43);
    EXPECT_TRUE(panel()->selectedList().isEmpty());
    ASSERT_TRUE(waitFor([] { return ctl().index == 43; }));
    waitUntilSwitched();

    // Pixel probe: the selected row's background and its label's accent.
    panel()->allView()->repaint();
    const QImage img = panel()->allView()->grab().toImage();
    const PresetLineGeometry g = panel()->allView()->geometryOf(panel()->allView()->lineOfIndex(43));
    EXPECT_EQ(img.pixelColor(g.name.right() - 4, g.line.top() + 2).rgb(), QColor::fromRgba(0xFF2B2C2E).rgb());
    const PresetLineGeometry other = panel()->allView()->geometryOf(panel()->allView()->lineOfIndex(44));
    EXPECT_EQ(img.pixelColor(other.name.right() - 4, other.line.top() + 2).rgb(), QColor::fromRgba(0xFF080808).rgb());
    bool accent = false;
    for (int x = g.label.left(); x < g.label.right() && !accent; ++x)
        for (int y = g.label.top(); y < g.label.bottom() && !accent; ++y)
            accent = img.pixelColor(x, y).rgb() == VNColors::app_main.rgb();
    EXPECT_TRUE(accent) << "the selected row's label is drawn in the accent colour";

    // Arrow Down held: auto-repeat presses and releases, then the real release.
    // The selection moves, and the unit switches exactly once, on the release.
    sim.unit->clearRecords();
    QWidget* view = panel()->allView();
    view->setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(view, &down);
    for (int i = 0; i < 6; ++i) {
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(view, &up);
        settle(15);
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(view, &again);
    }
    settle(60);
    EXPECT_EQ(writes(A::currentPresetIndex).size(), 0u);
    const int moved = PresetListSourceController::shared()->selectedIndex();
    EXPECT_GT(moved, 43);
    EXPECT_LT(moved, 43 + 7); // paced, not one row per repeat
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    ASSERT_TRUE(waitFor([&] { return ctl().index == moved && !writes(A::currentPresetIndex).empty(); }));
    settle(60);
    ASSERT_EQ(writes(A::currentPresetIndex).size(), 1u);
    EXPECT_EQ(bytes(writes(A::currentPresetIndex)[0]), le(moved, 4));
}

// A held arrow whose repeats arrive as a plain release and press of the same
// key, as a platform gives them when the repeat's press is not in yet: the
// selection moves paced and the unit switches once, when the key is let go.
TEST_F(PresetListE2E, AHeldArrowSwitchesOnceHoweverItsRepeatsAreFlagged)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    clickRow(43);
    waitUntilSwitched();
    ASSERT_TRUE(waitFor([] { return ctl().index == 43; }));
    for (const bool flagged : {false, true}) {
        SCOPED_TRACE(flagged ? "repeats flagged" : "repeats unflagged");
        const int from = ctl().index;
        sim.unit->clearRecords();
        QWidget* view = panel()->allView();
        view->setFocus();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(view, &down);
        for (int i = 0; i < 8; ++i) {
            settle(12);
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, QString(), flagged);
            QApplication::sendEvent(view, &up);
            QKeyEvent again(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), flagged);
            QApplication::sendEvent(view, &again);
        }
        settle(40);
        EXPECT_TRUE(writes(A::currentPresetIndex).empty()) << "switched while the key was held";
        const int moved = PresetListSourceController::shared()->selectedIndex();
        EXPECT_GT(moved, from);
        EXPECT_LT(moved, from + 9);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(view, &release);
        ASSERT_TRUE(waitFor([&] { return ctl().index == moved && !writes(A::currentPresetIndex).empty(); }));
        waitUntilSwitched();
        ASSERT_EQ(writes(A::currentPresetIndex).size(), 1u);
        EXPECT_EQ(bytes(writes(A::currentPresetIndex)[0]), le(moved, 4));
    }
}

TEST_F(PresetListE2E, ASearchEndsWithTheConnection)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    const QString part = ctl().presetList[42].name.mid(1, 4).toLower();
    panel()->searchField()->setFocus();
    QTest::keyClicks(panel()->searchField(), part);
    ASSERT_LT(panel()->allView()->lines().size(), 300);

    stopUnit();
    EXPECT_EQ(PresetListSourceController::shared()->searchText(), QString());
    // Plugged in again, the list shows every preset and the field is empty.
    startUnit("Corvane II Stage");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(panel());
    ASSERT_TRUE(waitFor([this] { return ctl().presetList.size() == 300 && panel()->allView()->lines().size() == 300; }))
        << panel()->allView()->lines().size() << " rows shown";
    EXPECT_TRUE(panel()->searchField()->text().isEmpty());
}

TEST_F(PresetListE2E, ArrowKeyWithUnsavedChangesSavesWhereThePresetCameFrom)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    clickRow(60);
    waitUntilSwitched();
    ASSERT_TRUE(waitFor([] { return ctl().index == 60 && ctl().currentPreset; }));
    ctl().currentPreset->change = 1;
    ctl().currentPreset->info.name = "Unsaved Name"; // renamed in the tool bar, not yet saved
    dialogs.tipOk = true;
    sim.unit->clearRecords();
    QWidget* view = panel()->allView();
    view->setFocus();
    QTest::keyPress(view, Qt::Key_Down);
    QTest::keyRelease(view, Qt::Key_Down);
    ASSERT_TRUE(waitFor([] { return ctl().index == 61; }));
    // The editor moves on at once; the unit reads the save and the selection after.
    ASSERT_TRUE(waitFor([&] { return !writes(A::presetSave).empty() && !writes(A::currentPresetIndex).empty(); }));
    EXPECT_EQ(dialogs.tips.value(0), "Save: Previous patch has been changed, do you want to save the patch?");
    const auto saved = writes(A::presetSave);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(bytes(saved[0]).left(4), le(60, 4));
    EXPECT_EQ(bytes(saved[0]).mid(4, 12), QByteArray("Unsaved Name"));
    EXPECT_EQ(unitList().value(60).name, "Unsaved Name");
    EXPECT_TRUE(listDifference().isEmpty()) << listDifference().toStdString();
    ASSERT_EQ(writes(A::currentPresetIndex).size(), 1u);
    EXPECT_EQ(bytes(writes(A::currentPresetIndex)[0]), le(61, 4));
}

TEST_F(PresetListE2E, RenameCopyMovePasteAndDragAgainstTheUnit)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    // Rename row 3.
    dialogs.renameTo = "Night Drive";
    menuPick(3, "Rename");
    ASSERT_TRUE(waitFor([] { return ctl().presetList[3].name == "Night Drive"; }));
    ASSERT_TRUE(waitFor([this] { return unitList().value(3).name == "Night Drive"; }));
    const auto renamed = writes(A::presetName);
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(bytes(renamed[0]).left(4), le(3, 4));
    EXPECT_EQ(bytes(renamed[0]).mid(4, 11), QByteArray("Night Drive"));
    EXPECT_EQ(toastText(), "Rename Success");

    // Copy row 3, then drag it: position 3 into the gap before 8 lands at 7.
    menuPick(3, "Copy");
    EXPECT_EQ(ctl().copiedPresetIndex, 3);
    sim.unit->clearRecords();
    PresetRowsView* v = panel()->allView();
    v->scrollBar()->setValue(0);
    const PresetLineGeometry from = v->geometryOf(v->lineOfIndex(3));
    QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, from.handle.center());
    QTest::mouseMove(v, from.handle.center() + QPoint(0, 40));
    QTest::mouseMove(v, QPoint(from.handle.center().x(), 8 * 30 + 2));
    QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, QPoint(from.handle.center().x(), 8 * 30 + 2));
    ASSERT_TRUE(waitFor([this] { return !writes(A::presetMove).empty(); }));
    EXPECT_EQ(bytes(writes(A::presetMove)[0]), le(7, 4) + le(3, 4));
    EXPECT_EQ(ctl().presetList[7].name, "Night Drive");
    ASSERT_TRUE(waitFor([this] { return listDifference().isEmpty(); })) << listDifference().toStdString();

    // Paste onto row 20 copies the copied entry where it is now (7), not what
    // moved into its old place.
    sim.unit->clearRecords();
    menuPick(20, "Paste");
    ASSERT_TRUE(waitFor([this] { return !writes(A::presetCopy).empty(); }));
    EXPECT_EQ(bytes(writes(A::presetCopy)[0]), le(20, 4) + le(7, 4));
    ASSERT_TRUE(waitFor([this] { return unitList().value(20).name == "Night Drive"; }));
    EXPECT_EQ(ctl().presetList[20].name, "Night Drive");
    EXPECT_TRUE(dialogs.tips.contains("Copy: Are you sure to overwrite the selected patch?"));
    EXPECT_TRUE(listDifference().isEmpty()) << listDifference().toStdString();
}

TEST_F(PresetListE2E, DeleteStyleAndAFailingStep)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    // Delete three presets chosen with Ctrl.
    clickRow(ctl().index == 10 ? 11 : 10);
    waitUntilSwitched();
    const int selected = PresetListSourceController::shared()->selectedIndex();
    clickRow(12, Qt::ControlModifier);
    clickRow(14, Qt::ControlModifier);
    ASSERT_EQ(panel()->selectedList().size(), 3);
    const QList<int> targets = panel()->selectedList();
    sim.unit->clearRecords();
    QList<double> seen;
    QObject::connect(panel()->progress(), &ProgressState::progressChanged, panel(), [&](double p) { seen << p; });
    NoticeCount notices;
    menuPick(14, "Delete Patch");
    ASSERT_TRUE(waitFor([this] { return toastText() == "Finished"; }));
    const auto deleted = writes(A::presetDelete);
    ASSERT_EQ(deleted.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(bytes(deleted[size_t(k)]), le(targets[k], 4));
        EXPECT_EQ(unitList().value(targets[k]).name, "Empty");
        EXPECT_EQ(ctl().presetList[targets[k]].name, "Empty");
    }
    EXPECT_TRUE(seen.contains(33) && seen.contains(66)) << seen.size();
    EXPECT_FALSE(panel()->progressRoute());
    (void)selected;
    // The finished delete asks for the current preset again; let it arrive.
    ASSERT_TRUE(waitFor([&] {
        const int asked = sim.count(A::presetData, "request");
        return asked >= 1 && notices(A::presetData) >= asked && busDelivered();
    }));

    // Style on two targets.
    clickRow(30);
    waitUntilSwitched();
    clickRow(31, Qt::ControlModifier);
    ASSERT_EQ(panel()->selectedList(), (QList<int>{30, 31}));
    sim.unit->clearRecords();
    QTimer::singleShot(0, [] {});
    menuPick(31, "Style"); // "select Style" reads "Style" in English
    ASSERT_TRUE(waitFor([this] { return panel()->lastMenu() && panel()->lastMenu()->entries().size() == 10; }));
    settle(60);
    auto* metal = qobject_cast<PresetMenuEntry*>(panel()->lastMenu()->entries().at(1));
    ASSERT_TRUE(metal);
    QTest::mouseClick(metal, Qt::LeftButton, Qt::NoModifier, metal->rect().center());
    ASSERT_TRUE(waitFor([this] { return panel()->styleTask() && panel()->styleTask()->state == 1; }));
    ASSERT_EQ(writes(A::presetStyle).size(), 2u);
    EXPECT_EQ(unitList().value(30).style, "Metal");
    EXPECT_EQ(unitList().value(31).style, "Metal");
    EXPECT_EQ(ctl().presetList[31].patchType, "Metal");

    // The guard of a step runs out when the test says so: once the unit has
    // answered the step it guards, which is all its time stands for.
    VNModelUploadCenter::instance().steps().makeTimer = [] { return std::make_unique<HeldStepGuard>(); };
    struct RestoreSteps {
        ~RestoreSteps() { VNModelUploadCenter::instance().resetSteps(); }
    } restoreSteps;
    OperationResults results;

    // A step the unit refuses: the batch ends in the time-out toast and the
    // list is asked for again, so entries show the unit's truth.
    std::string error;
    ASSERT_TRUE(sim.unit->setFaults("fail address=presetDelete skip=1", &error)) << error;
    clickRow(50);
    waitUntilSwitched();
    clickRow(51, Qt::ControlModifier);
    clickRow(52, Qt::ControlModifier);
    sim.unit->clearRecords();
    menuPick(52, "Delete Patch");
    ASSERT_TRUE(waitFor([&] { return results.count(VNModelOperate::kDelete, 0) == 1; }));
    ASSERT_NE(panel()->deleteTask(), nullptr);
    EXPECT_EQ(panel()->deleteTask()->state, 0) << "a refused step waits for its guard";
    HeldStepGuard::expireArmed();
    ASSERT_TRUE(waitFor([this] { return panel()->deleteTask() && panel()->deleteTask()->state == -1; }));
    EXPECT_EQ(toastText(), "Data transfer timeout. Please try again.");
    EXPECT_EQ(writes(A::presetDelete).size(), 2u); // the third is never issued
    EXPECT_EQ(unitList().value(50).name, "Empty");
    EXPECT_NE(unitList().value(51).name, "Empty");
    EXPECT_TRUE(waitFor([this] { return sim.count(A::presetList, "request") == 1; }));
    ASSERT_TRUE(waitFor([this] { return listDifference().isEmpty(); })) << listDifference().toStdString();
    EXPECT_FALSE(panel()->progressRoute());

    // A result naming another index is no acknowledgement: the style batch
    // times out after its first step, which the unit did apply.
    ASSERT_TRUE(sim.unit->setFaults("wrong-index address=presetStyle", &error)) << error;
    clickRow(70);
    waitUntilSwitched();
    clickRow(71, Qt::ControlModifier);
    sim.unit->clearRecords();
    VNModelOperate* before = panel()->styleTask();
    menuPick(71, "Style");
    ASSERT_TRUE(waitFor([this] { return panel()->lastMenu() && panel()->lastMenu()->entries().size() == 10; }));
    settle(60);
    auto* pop = qobject_cast<PresetMenuEntry*>(panel()->lastMenu()->entries().at(2));
    ASSERT_TRUE(pop);
    const size_t resultsBefore = results.seen.size();
    QTest::mouseClick(pop, Qt::LeftButton, Qt::NoModifier, pop->rect().center());
    ASSERT_TRUE(waitFor([&] {
        for (size_t i = resultsBefore; i < results.seen.size(); ++i)
            if (results.seen[i].result == 1 && results.seen[i].index != 70)
                return true;
        return false;
    }));
    ASSERT_TRUE(panel()->styleTask() != before && panel()->styleTask()->state == 0)
        << "a result naming another index leaves the step waiting for its guard";
    HeldStepGuard::expireArmed();
    ASSERT_TRUE(waitFor([&] { return panel()->styleTask() != before && panel()->styleTask()->state == -1; }));
    EXPECT_EQ(writes(A::presetStyle).size(), 1u);
    EXPECT_EQ(unitList().value(70).style, "Pop");
    EXPECT_EQ(toastText(), "Data transfer timeout. Please try again.");
}

TEST_F(PresetListE2E, ExportThreeAndImportThemElsewhere)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    // Preset 6 uses a user IR.
    sim.unit->withState([](vu::UnitState& s) {
        s.preset(6).alg[0] = 0x0A100002;
        return 0;
    });
    QTemporaryDir out;
    dialogs.folder = out.path();
    dialogs.tipOk = true; // export the one with user IRs too
    clickRow(5);
    waitUntilSwitched();
    clickRow(6, Qt::ControlModifier);
    clickRow(7, Qt::ControlModifier);
    sim.unit->clearRecords();
    menuPick(7, "Export Patch");
    ASSERT_TRUE(waitFor([this] { return panel()->exportTask() && panel()->exportTask()->state == 1; }));
    EXPECT_EQ(toastText(), "Export finished. ");
    EXPECT_EQ(sim.count(A::presetTransfer, "request"), 3);
    int irQuestions = 0;
    for (const QString& t : dialogs.tips)
        irQuestions += t.startsWith("Export Patch: ");
    EXPECT_EQ(irQuestions, 1);
    QStringList files = QDir(out.path()).entryList({"*.prst"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 3);
    for (const QString& f : files)
        EXPECT_TRUE(f.startsWith("P02-1-") || f.startsWith("P02-2-") || f.startsWith("P02-3-")) << f.toStdString();

    // Import them into 20, 21, 22 (the question about user IRs: OK imports all,
    // sorted by path).
    QStringList paths;
    for (const QString& f : files)
        paths << out.filePath(f);
    dialogs.files = paths;
    dialogs.locations = {20, 21, 22};
    sim.unit->clearRecords();
    panel()->setDelays({60, 30, 10, 20, 10, 5});
    menuPick(20, "Import Patch");
    ASSERT_TRUE(waitFor([this] { return panel()->importTask() && panel()->importTask()->state == 1; }, 10000));
    EXPECT_EQ(dialogs.pickerCount, 3);
    EXPECT_EQ(toastText(), "Import finished. ");
    ASSERT_EQ(writes(A::presetTransfer).size(), 3u);
    auto stored = [this](int i) {
        return sim.unit->withState([i](vu::UnitState& s) { return s.preset(i).toStream(s.layout); });
    };
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(stored(20 + k), stored(5 + k)) << "location " << 20 + k;
    ASSERT_TRUE(waitFor([this] { return listDifference().isEmpty(); })) << listDifference().toStdString();

    // Exporting again: the names clash and get " 1".
    VNModelExport* previous = panel()->exportTask();
    menuPick(7, "Export Patch");
    ASSERT_TRUE(waitFor([&] {
        return panel()->exportTask() != previous && panel()->exportTask() && panel()->exportTask()->state == 1;
    }));
    files = QDir(out.path()).entryList({"*.prst"}, QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), 6);
    EXPECT_EQ(files.filter(" 1.prst").size(), 3);

    // A folder that cannot take files: "Export error. ".
    dialogs.folder = paths.first(); // a file where the folder should be
    clickRow(8);
    waitUntilSwitched();
    previous = panel()->exportTask();
    menuPick(8, "Export Patch");
    ASSERT_TRUE(waitFor([&] {
        return panel()->exportTask() != previous && panel()->exportTask() && panel()->exportTask()->state == 1;
    }));
    EXPECT_EQ(toastText(), "Export error. ");
}

TEST_F(PresetListE2E, ImportChecksOneRowPerCase)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    QTemporaryDir dir;
    auto make = [&](const QString& name, const QByteArray& content) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    };
    const QString unsupported =
        " The patch name you entered contains unsupported characters. Please check and re-enter.";
    const QString wrong =
        "Wrong patch file. Please check the patch file type or make sure this file is compatible with your device. ";
    const QString notRegular = "This is not a regular file (it is a pipe, a device or another special file). "
                               "Please choose the patch file again. ";
    const QString fifo = dir.filePath("pipe.prst");
    EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath("zero.prst");
    EXPECT_TRUE(QFile::link("/dev/zero", zero));
    struct Case {
        const char* what;
        QStringList files;
        QString prompt;
    };
    const QList<Case> cases = {
        {"capital extension", {make("x.PRST", "abcd")}, "Warning: " + wrong},
        {"control character", {make(QString("bad") + QChar(7) + ".prst", "abcd")}, "Warning: " + unsupported},
        {"3-byte file", {make("short.prst", "abc")}, "Warning: " + unsupported},
        {"TSRP and 10 bytes", {make("old.prst", QByteArray("TSRP") + QByteArray(10, 1))}, "Warning: " + unsupported},
        {"over the cap", {make("huge.prst", QByteArray(4 * 1024 * 1024, 'A'))}, "Warning: " + wrong},
        {"named pipe", {fifo}, "Warning: " + notRegular},
        {"named pipe after a good name", {make("fine.prst", "abcd"), fifo}, "Warning: " + notRegular},
        {"device", {"/dev/zero"}, "Warning: " + notRegular},
        {"link to a device", {zero}, "Warning: " + notRegular},
    };
    for (const auto& c : cases) {
        dialogs.prompts.clear();
        sim.unit->clearRecords();
        panel()->importChosen(c.files, 0);
        settle(30);
        EXPECT_EQ(dialogs.prompts, QStringList{c.prompt}) << c.what;
        EXPECT_TRUE(writes(A::presetTransfer).empty()) << c.what;
    }

    // Valid files made from the unit's own presets; "b" uses a user IR.
    auto stream = [this](int i, bool userIr) {
        return sim.unit->withState([&](vu::UnitState& s) {
            vu::UnitPreset p = s.preset(i);
            if (userIr)
                p.alg[0] = 0x0A100003;
            const auto b = p.toStream(s.layout);
            return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
        });
    };
    const QString a = VNPresetFiles::exportToFolder(dir.path(), "a", "prst", stream(11, false));
    const QString b = VNPresetFiles::exportToFolder(dir.path(), "b", "prst", stream(12, true));
    const QString c = VNPresetFiles::exportToFolder(dir.path(), "c", "prst", stream(13, false));
    ASSERT_FALSE(a.isEmpty() || b.isEmpty() || c.isEmpty());

    // 301 valid files: the cap, and nothing else.
    QStringList many;
    for (int i = 0; i < 301; ++i) {
        const QString copy = dir.filePath(QString("m%1.prst").arg(i, 3, 10, QChar('0')));
        QFile::copy(a, copy);
        many << copy;
    }
    dialogs.prompts.clear();
    dialogs.pickerCount = -1;
    panel()->importChosen(many, 0);
    settle(30);
    EXPECT_EQ(dialogs.prompts, QStringList{"Warning: The number of files imported into patch cannot exceed 300"});
    EXPECT_EQ(dialogs.pickerCount, -1);

    // Three valid files, one with a user IR, chosen as c, b, a: the question;
    // Cancel imports the two plain ones in the order chosen, OK all three by path.
    struct Answer {
        bool ok;
        QList<int> locations;
        QList<int> sources; // the unit presets the locations must end equal to
    };
    const Answer answers[] = {{false, {40, 41}, {13, 11}}, {true, {50, 51, 52}, {11, -12, 13}}};
    for (const auto& an : answers) {
        dialogs.tips.clear();
        dialogs.tipOk = an.ok;
        dialogs.locations = an.locations;
        sim.unit->clearRecords();
        VNModelOperate* previous = panel()->importTask();
        panel()->importChosen({c, b, a}, an.locations.first());
        ASSERT_TRUE(waitFor([&] {
            return panel()->importTask() && panel()->importTask() != previous && panel()->importTask()->state == 1;
        }, 10000));
        EXPECT_EQ(dialogs.pickerCount, an.locations.size());
        ASSERT_EQ(dialogs.tips.size(), 1);
        EXPECT_TRUE(dialogs.tips[0].startsWith("Import Patch: The patches you selected contain 3rd party IR files"));
        const auto sent = writes(A::presetTransfer);
        ASSERT_EQ(sent.size(), size_t(an.locations.size()));
        for (int k = 0; k < an.locations.size(); ++k) {
            EXPECT_EQ(bytes(sent[size_t(k)]).left(4), le(an.locations[k], 4));
            const int src = an.sources[k];
            const QByteArray expected = stream(std::abs(src), src < 0);
            const QByteArray got = sim.unit->withState([&](vu::UnitState& s) {
                const auto bb = s.preset(an.locations[k]).toStream(s.layout);
                return QByteArray(reinterpret_cast<const char*>(bb.data()), qsizetype(bb.size()));
            });
            EXPECT_EQ(got, expected) << "location " << an.locations[k];
        }
    }
}

TEST_F(PresetListE2E, UnaskedMessagesFromTheUnit)
{
    start("swap after=2500 a=1 b=3\nlist-changed after=3000\ncurrent-index after=3500 index=300\n");
    ASSERT_FALSE(HasFatalFailure());
    const int id1 = ctl().presetList[1].id;
    const int id3 = ctl().presetList[3].id;
    const int indexBefore = ctl().index;
    ASSERT_TRUE(waitFor([&] { return ctl().presetList[1].id == id3 && ctl().presetList[3].id == id1; }, 6000));
    EXPECT_TRUE(listDifference().isEmpty()) << listDifference().toStdString();
    // The rows show the swapped entries.
    panel()->allView()->scrollBar()->setValue(0);
    EXPECT_EQ(panel()->allView()->lines().value(1).index, 1);
    ASSERT_TRUE(waitFor([this] { return sim.count(A::presetList, "request") >= 1; }, 6000));
    ASSERT_TRUE(waitFor([this] { return listDifference().isEmpty(); }));
    // An index of 300 from the unit is not taken: nothing is written back.
    settle(1200);
    EXPECT_EQ(ctl().index, indexBefore);
    EXPECT_TRUE(writes(A::currentPresetIndex).empty());
}

// The unsaved-changes prompt before a switch by click, a step by arrow key and
// an export. Its "Cancel" goes on without saving, so nothing but its two
// buttons may answer it: a left click on the dimmed area beside the card, a
// right click over the list below it and Escape leave it open; the unit keeps
// its preset, the mirror its edit, and nothing is written.
TEST_F(PresetListE2E, AClickBesideTheSavePromptKeepsTheEdits)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    loadPreset();
    ASSERT_FALSE(HasFatalFailure());
    PresetListDialogs real = PresetListDialogs::standard();
    real.chooseFolder = [](QWidget*) { return QString(); };
    panel()->setDialogs(real);
    VNEditorPage* page = editor().page();
    ASSERT_TRUE(waitFor([this] { return panel()->clickReady(); }));

    // A knob of the first slot turned: the unit marks its preset changed.
    auto turnAKnob = [&] {
        QTest::mouseClick(page->chain(), Qt::LeftButton, {},
                          editor_e2e::cellOfKind(page->chain(), EffectType::effect).center().toPoint());
        ASSERT_TRUE(waitFor([&] { return page->knobView() && !page->knobView()->controls().isEmpty(); }));
        settle(60);
        VNknobCircle* knob = nullptr;
        for (QWidget* w : page->knobView()->controls())
            if ((knob = qobject_cast<VNknobCircle*>(w)))
                break;
        ASSERT_TRUE(knob);
        QWidget* face = knob->face();
        const QPoint c = face->rect().center();
        QTest::mousePress(face, Qt::LeftButton, {}, c);
        for (int dy = 1; dy <= 10; ++dy)
            QTest::mouseMove(face, c - QPoint(0, dy));
        QTest::mouseRelease(face, Qt::LeftButton, {}, c - QPoint(0, 10));
        ASSERT_TRUE(waitFor([&] {
            return !ctl().editWritesPending() && ctl().currentPreset && ctl().currentPreset->change == 1
                   && unitEqualsMirror().isEmpty();
        })) << unitEqualsMirror().join(";").toStdString();
    };
    auto unitPreset = [this] { return sim.unit->withState([](vu::UnitState& s) { return s.currentPreset; }); };
    auto unitEdit = [this] { return sim.unit->withState([](vu::UnitState& s) { return s.edit.toStream(s.layout); }); };
    auto prompt = [this]() -> VNTipAlert* {
        VNTipAlert* a = nullptr;
        waitFor([&] {
            Route* r = editor().routes()->topRoute();
            a = r ? qobject_cast<VNTipAlert*>(r->content()) : nullptr;
            return a && a->isSettled();
        }, 3000);
        return a;
    };

    enum class Way { Click, Arrow, Export };
    for (const Way way : {Way::Click, Way::Arrow, Way::Export}) {
        const char* name = way == Way::Click ? "click" : way == Way::Arrow ? "arrow key" : "export";
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(turnAKnob());
        const int from = ctl().loadedPresetIndex();
        ASSERT_EQ(unitPreset(), from);
        const auto edited = unitEdit();
        const auto mirrorParams = ctl().currentPreset->scene.effectSlotAlgroParam;
        sim.unit->clearRecords();

        switch (way) {
        case Way::Click: clickRow(from + 3); break;
        case Way::Arrow:
            panel()->allView()->setFocus();
            QTest::keyPress(panel()->allView(), Qt::Key_Down);
            QTest::keyRelease(panel()->allView(), Qt::Key_Down);
            break;
        case Way::Export: menuPick(from, "Export Patch"); break;
        }
        VNTipAlert* ask = prompt();
        ASSERT_TRUE(ask) << "no save prompt";
        EXPECT_EQ(ask->textLabel()->text(), QStringLiteral("Previous patch has been changed, do you want to save the patch?"));
        QPointer<VNTipAlert> alive(ask);
        Route* route = editor().routes()->topRoute();
        const QRect card = ask->geometry();
        const QPoint beside(card.left() / 2, card.center().y());
        ASSERT_FALSE(card.contains(beside));
        QTest::mouseClick(route, Qt::LeftButton, {}, beside);
        settle(60);
        ASSERT_TRUE(alive && ask->isOpen()) << "a click beside the prompt answered it";
        // Over the list, below the dimmed area.
        const QPoint overList = route->mapFromGlobal(panel()->allView()->mapToGlobal(rowCentre(from + 1)));
        ASSERT_FALSE(card.contains(overList));
        QTest::mouseClick(route, Qt::RightButton, {}, overList);
        settle(60);
        ASSERT_TRUE(alive && ask->isOpen()) << "a right click over the list answered it";
        QTest::keyClick(route, Qt::Key_Escape);
        settle(60);
        ASSERT_TRUE(alive && ask->isOpen()) << "Escape answered it";
        EXPECT_EQ(writeCount(), 0) << "something was written";
        EXPECT_EQ(unitPreset(), from) << "the unit switched";
        EXPECT_EQ(unitEdit(), edited) << "the unit's edit buffer changed";
        EXPECT_EQ(sim.unit->withState([](vu::UnitState& s) { return s.modified; }), 1);
        EXPECT_EQ(ctl().loadedPresetIndex(), from);
        EXPECT_EQ(ctl().currentPreset->change, 1) << "the mirror lost its edit";
        EXPECT_EQ(ctl().currentPreset->scene.effectSlotAlgroParam, mirrorParams);
        EXPECT_EQ(PresetListSourceController::shared()->selectedIndex(), from);
        if (way == Way::Click)
            saveShot(editor().window.get(), QStringLiteral("preset_list_save_prompt_after_stray_clicks_en.png"));

        // The buttons still answer: Cancel switches without saving, OK saves
        // first; Cancel before an export exports nothing.
        switch (way) {
        case Way::Click:
            QTest::mouseClick(ask->cancelButton(), Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return ctl().loadedPresetIndex() == from + 3 && unitPreset() == from + 3; }));
            EXPECT_TRUE(writes(A::presetSave).empty());
            break;
        case Way::Arrow:
            QTest::mouseClick(ask->okButton(), Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return ctl().loadedPresetIndex() == from + 1 && unitPreset() == from + 1; }));
            ASSERT_EQ(writes(A::presetSave).size(), 1u);
            EXPECT_EQ(bytes(writes(A::presetSave).front()).left(4), le(from, 4));
            EXPECT_EQ(sim.unit->withState([from](vu::UnitState& s) { return s.preset(from).toStream(s.layout); }), edited);
            break;
        case Way::Export:
            QTest::mouseClick(ask->cancelButton(), Qt::LeftButton);
            settle(100);
            EXPECT_EQ(writeCount(), 0);
            EXPECT_FALSE(panel()->exportTask());
            EXPECT_EQ(ctl().currentPreset->change, 1);
            break;
        }
        ASSERT_TRUE(waitFor([&] { return editor().routes()->routeCount() == 0; }));
        waitUntilSwitched();
        settle(60);
    }
    // The closed prompts' routes go with the deferred deletions: the tests
    // that follow look for the alert they open among the window's children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor().window->findChildren<VNTipAlert*>().isEmpty());
}

// The factory's own alerts, driven by mouse and keyboard: rename, the delete
// question and the import location picker.
TEST_F(PresetListE2E, RealDialogsRenameDeleteAndImportPicker)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    PresetListDialogs real = PresetListDialogs::standard();
    QTemporaryDir dir;
    const QString file = VNPresetFiles::exportToFolder(dir.path(), "one", "prst", sim.unit->withState([](vu::UnitState& s) {
        const auto b = s.preset(15).toStream(s.layout);
        return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
    }));
    ASSERT_FALSE(file.isEmpty());
    real.chooseFiles = [file](QWidget*) { return QStringList{file}; };
    panel()->setDialogs(real);
    QWidget* win = editor().window.get();
    auto find = [win]<typename T>(T*) { return win->findChild<T*>(); };

    // Rename: type into the alert's field, press OK.
    menuPick(5, "Rename");
    VNRenameAlert* rename = nullptr;
    ASSERT_TRUE(waitFor([&] { return (rename = find(static_cast<VNRenameAlert*>(nullptr))) != nullptr; }));
    rename->field()->selectAll();
    QTest::keyClicks(rename->field(), "Typed Name");
    QPointer<VNRenameAlert> renameGone(rename);
    QTest::mouseClick(rename->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return unitList().value(5).name == "Typed Name"; }));
    EXPECT_EQ(ctl().presetList[5].name, "Typed Name");
    ASSERT_TRUE(waitFor([&] { return !renameGone || !renameGone->isVisible(); }));

    // Delete: the question's OK.
    menuPick(6, "Delete Patch");
    VNTipAlert* tip = nullptr;
    ASSERT_TRUE(waitFor([&] {
        tip = find(static_cast<VNTipAlert*>(nullptr));
        return tip && tip->isVisible();
    }));
    QTest::mouseClick(tip->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return unitList().value(6).name == "Empty"; }));

    // Import: the picker opens with the row pre-checked; Import starts it and
    // the picker closes with the end of the import.
    sim.unit->clearRecords();
    menuPick(9, "Import Patch");
    VNImportLocationPicker* picker = nullptr;
    ASSERT_TRUE(waitFor([&] { return (picker = find(static_cast<VNImportLocationPicker*>(nullptr))) != nullptr; }));
    settle(450);
    // Its texts are those of the language it was opened in.
    saveShot(win, "preset_import_picker_en.png");
    QPointer<VNImportLocationPicker> pickerGone(picker);
    EXPECT_TRUE(picker->importButton()->isEnabled());
    QTest::mouseClick(picker->importButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return panel()->importTask() && panel()->importTask()->state == 1; }));
    ASSERT_EQ(writes(A::presetTransfer).size(), 1u);
    EXPECT_EQ(bytes(writes(A::presetTransfer)[0]).left(4), le(9, 4));
    ASSERT_TRUE(waitFor([&] { return !pickerGone || !pickerGone->isVisible(); }));
    EXPECT_EQ(unitList().value(9).name, unitList().value(15).name);
    ASSERT_TRUE(waitFor([this] { return listDifference().isEmpty(); })) << listDifference().toStdString();
}

// The editor page is kept while the settings pages show and follows the unit
// there: shown again, it marks the preset the unit chose meanwhile and has it
// in view.
TEST_F(PresetListE2E, TheEditorShownAgainShowsThePresetTheUnitChoseMeanwhile)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    QPointer<VNEditorPage> before = editor().page();
    MainPageController::instance().setPageIndex(2);
    e2eSettle(100);
    ASSERT_TRUE(sim.unit->selectPresetOnUnit(10));  // P03-1, well below the first screen
    ASSERT_TRUE(waitFor([] { return PresetListSourceController::shared()->selectedIndex() == 10; }));
    e2eSettle(100);
    MainPageController::instance().setPageIndex(0);
    ASSERT_EQ(editor().page(), before.data());
    ASSERT_TRUE(editor().page()->isVisible());
    waitUntilSwitched();
    PresetRowsView* v = panel()->shownView();
    ASSERT_TRUE(waitFor([&] {
        const int line = v->lineOfIndex(10);
        const QRect r = line >= 0 ? v->geometryOf(line).line : QRect();
        return line >= 0 && v->lookOfLine(line).current && r.top() >= 0 && r.bottom() < v->height();
    }, 3000));
}

// The current preset is in view whenever the list is shown again or built
// again: after the settings pages, after a text size change, and after the
// previous/next buttons wrap around the ends of the list.
TEST_F(PresetListE2E, TheCurrentPresetIsInViewAfterEveryRebuildAndWrap)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    auto rowInView = [this](int index) {
        PresetRowsView* v = panel() ? panel()->shownView() : nullptr;
        if (!v || !v->isVisible())
            return false;
        const int line = v->lineOfIndex(index);
        const QRect r = v->geometryOf(line).line;
        return line >= 0 && r.top() >= 0 && r.bottom() < v->height();
    };
    ASSERT_TRUE(sim.unit->selectPresetOnUnit(10));  // P03-1, well below the first screen
    ASSERT_TRUE(waitFor([] { return PresetListSourceController::shared()->selectedIndex() == 10; }));
    waitUntilSwitched();
    ASSERT_TRUE(waitFor([&] { return rowInView(10); }, 3000));

    struct Step {
        const char* what;
        bool newPanel;
        std::function<void()> act;
    } steps[] = {
        // The editor page is kept while the settings pages show: the same
        // list comes back, still on the current preset.
        {"settings and back", false, [] {
             MainPageController::instance().setPageIndex(2);
             e2eSettle(100);
             MainPageController::instance().setPageIndex(0);
         }},
        {"settings in large text and back", true, [] {
             VNFonts::applyFontSizeChoice(0);
             MainPageController::instance().setPageIndex(2);
             e2eSettle(100);
             MainPageController::instance().setPageIndex(0);
         }},
        {"large text", false, [] {
             VNFonts::applyFontSizeChoice(0);
             GlobalEventBus::instance().fire(VNFontSizeEvent());
         }},
        {"normal text", false, [] {
             VNFonts::applyFontSizeChoice(1);
             GlobalEventBus::instance().fire(VNFontSizeEvent());
         }},
    };
    for (const Step& st : steps) {
        QPointer<PresetRowsView> before = panel()->shownView();
        st.act();
        if (st.newPanel) {
            ASSERT_TRUE(waitFor([&] { return panel() && panel()->shownView() && panel()->shownView() != before.data(); }))
                << st.what;
        }
        e2eSettle(50);
        ASSERT_TRUE(waitFor([&] { return rowInView(10); }, 3000)) << st.what;
        // In view, not merely near it: the rows around it show as well.
        EXPECT_TRUE(rowInView(10)) << st.what;
    }
    // Previous from the first preset goes to the last, next from the last to the first.
    auto* list = PresetListSourceController::shared();
    ASSERT_TRUE(sim.unit->selectPresetOnUnit(0));
    ASSERT_TRUE(waitFor([&] { return list->selectedIndex() == 0 && list->canChangePreset(); }));
    waitUntilSwitched();
    list->goToPrevious(panel());
    ASSERT_TRUE(waitFor([&] { return list->selectedIndex() == 299; }));
    ASSERT_TRUE(list->scroller()->last().has_value());
    EXPECT_EQ(list->scroller()->last()->durationMs, 500);
    EXPECT_EQ(list->scroller()->last()->to, panel()->shownView()->scrollBar()->maximum());
    ASSERT_TRUE(waitFor([&] { return rowInView(299); }, 3000));
    ASSERT_TRUE(waitFor([&] { return list->canChangePreset(); }));
    waitUntilSwitched();
    list->goToNext(panel());
    ASSERT_TRUE(waitFor([&] { return list->selectedIndex() == 0; }));
    EXPECT_EQ(list->scroller()->last()->to, 0);
    EXPECT_EQ(list->scroller()->last()->durationMs, 500);
    ASSERT_TRUE(waitFor([&] { return rowInView(0); }, 3000));
    waitUntilSwitched();
}

TEST_F(PresetListE2E, ScreenshotsInEnglishAndChinese)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    EditorUnderTest& e = editor();
    e.window->resize(1300, 740);
    clickRow(2);
    waitUntilSwitched();
    clickRow(4, Qt::ControlModifier);
    for (const char* locale : {"en_US", "zh_CN"}) {
        VNLocalizations::setCurrentLocale(locale);
        const QString tag = QString(locale).left(2);
        panel()->update();
        settle(50);
        saveShot(e.window.get(), QString("preset_list_%1.png").arg(tag));
        QRect name;
        rowCentre(4, &name);
        QTest::mousePress(panel()->shownView(), Qt::RightButton, Qt::NoModifier, name.center());
        ASSERT_TRUE(waitFor([this] { return panel()->lastMenu() && !panel()->lastMenu()->entries().isEmpty(); }));
        settle(250);
        saveShot(e.window.get(), QString("preset_list_menu_%1.png").arg(tag));
        panel()->lastMenu()->closeMenu();
        panel()->setTab(VNPresetList::Style);
        settle(50);
        saveShot(e.window.get(), QString("preset_list_style_%1.png").arg(tag));
        panel()->setTab(VNPresetList::AllPatch);
        PatchManage manage;
        manage.resize(1300, 680);
        manage.show();
        settle(50);
        EXPECT_TRUE(manage.grab().save(artifact(QString("patch_manage_%1.png").arg(tag))));
    }
}

} // namespace

int main(int argc, char** argv)
{
    return runEditorE2E(argc, argv, "kx264-preset-list-e2e", socketPath());
}
