/*
 * Drives the patch settings dialog through the running editor window with mouse clicks and checks
 * each edit on three sides: the payload the simulated unit recorded, the unit's preset compared
 * with the app's mirror, and the drawn pixels. Each test plugs in one device variant and loads the
 * same small preset, then opens the dialog from the tool bar. Edits reach the unit asynchronously,
 * so the tests wait for a condition after a tap and clear the unit's records before the next one.
 * The whole set runs once per variant.
 */
#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>
#include <QScrollArea>
#include <QScrollBar>
#include "vn_components_package/ScrollMotion.h"

#include <cstring>

#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/MainView.h"
#include "Views/Editor/VNEditorPage.h"
#include "Views/Editor/patchsettings/PatchRowList.h"
#include "Views/Editor/patchsettings/PatchSettingsDialog.h"
#include "Views/Editor/patchsettings/TargetListWidget.h"
#include "Views/Editor/patchsettings/VNEXPSetting.h"
#include "Views/Editor/patchsettings/VNFSControl.h"
#include "Views/Editor/patchsettings/VNQparamSetting.h"
#include "Views/Editor/toolbar/EditToolBar.h"
#include "Views/testing/EditorE2E.h"
#include "Views/testing/EditorUnitFixture.h"
#include "Widgets/controls/VnSlider.h"
#include "model/DeviceLayout.h"
#include "model/MessageAddress.h"
#include "model/preset/PresetLayout.h"
#include "model/preset/UnitLayout.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/VNColors.h"
#include "res/VNLocalizations.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "vn_components_package/RouteHost.h"

// The patch settings dialog in the real editor window, opened from the tool
// bar and driven by mouse events, against the simulated unit: the bytes the
// unit received, the unit's preset against the mirror, pixels at computed
// points and screenshots.
namespace {

using A = MessageAddress;
using namespace PatchSettingsRules;

// The fixture and main both take the path from here, so the simulated unit and the editor meet on
// the same socket.
std::string socketPath()
{
    static const std::string path = LinkSimulatedUnit::socketPath("patch-settings-e2e");
    return path;
}

// Returns false when the time runs out, so callers wrap it in an assertion wherever the condition
// matters.
bool waitFor(const std::function<bool()>& cond, int timeoutMs = 8000) { return linkWaitFor(cond, timeoutMs); }
// The condition is never true, so this waits out the full time. It serves where no state marks the
// end, such as a repaint or a write that must not come.
void settle(int ms = 100) { waitFor([] { return false; }, ms); }

QByteArray le(int v, int n) { return leBytes(v, n); }

QByteArray f32(float v)
{
    // Copies the float's own four bytes, so the result can be compared directly with the range
    // values in a recorded payload.
    QByteArray b(4, 0);
    std::memcpy(b.data(), &v, 4);
    return b;
}

AppWindow* window() { return EditorUnderTest::get().window.get(); }
VNEditorPage* page() { return EditorUnderTest::get().page(); }

QColor pixel(QWidget* w, const QPoint& at)
{
    // The grabbed image has physical pixels while the point is in widget coordinates. With a ratio
    // of 2, the point (10, 5) is read at (20, 10).
    const QImage img = w->grab().toImage();
    return img.pixelColor(at * img.devicePixelRatio());
}

// Category numbers in the unit's catalogue. They also appear as the category byte of the
// assignment payloads checked below.
constexpr int kAmp = 4;
constexpr int kDelay = 10;

// Joins the simulated unit with helpers for clicking through the dialog. The parameter is the name
// of the device variant; the unit is unplugged after each test so that the next one begins with
// its own connection.
class PatchSettingsE2E : public ::testing::TestWithParam<const char*>, public EditorUnit {
public:
    PatchSettingsE2E()
        : EditorUnit(socketPath())
    {
    }
    void start(const char* variant)
    {
        ASSERT_TRUE(plugIn(variant));
        loadPreset();
    }
    void TearDown() override { unplug(); }

    // Stored preset 9: AMP at A1, DLY at B3 (position 8), everything else
    // empty, both on; footswitches on "FS OFF", nothing assigned.
    void loadPreset()
    {
        const vu::Catalogue& cat = sim.unit->catalogue();
        // The first function edits the unit's copy of the preset, the second tells how that copy
        // still differs from the mirror. An empty list means that the app has read the prepared
        // preset completely.
        ASSERT_TRUE(selectPreset(9, [&](vu::UnitPreset& p) {
            LinkSimulatedUnit::emptyChainInSlotOrder(p);
            LinkSimulatedUnit::placeModel(p, 0, kAmp, cat.category(kAmp)->models.front().code);
            LinkSimulatedUnit::placeModel(p, 8, kDelay, cat.category(kDelay)->models.front().code);
            std::fill(p.states.begin(), p.states.end(), 1);
            std::fill(p.fsClick.begin(), p.fsClick.end(), -1);
            std::fill(p.ctrlTarget.begin(), p.ctrlTarget.end(), 0);
            std::fill(p.expTarget.begin(), p.expTarget.end(), -1);
            p.knobObj = {-1, -1, -1};
        }, [this] { return unitEqualsMirror(); }));
    }

    // The assignments of the unit's preset against the mirror's.
    QStringList unitEqualsMirror()
    {
        // Failing to compare also gives a non-empty list, so a missing or unreadable preset cannot
        // pass for equality.
        if (!ctl().currentPreset)
            return {"no preset"};
        // The unit's data is decoded into a model of the same layout as the mirror, so both sides
        // are compared field by field in the same form. Each entry of the result names one
        // differing group, which the assertions print.
        PresetLayout l = UnitLayout::current();
        VNModelPreset unit(l);
        if (!readUnitPreset(unit, l))
            return {"unreadable"};
        const VNModelPreset& m = *ctl().currentPreset;
        QStringList out;
        if (unit.fs.click != m.fs.click)
            out << "footswitches";
        if (unit.ctrl.ctrlTargetSlot != m.ctrl.ctrlTargetSlot)
            out << "ctrl rows";
        if (!(unit.qKnob == m.qKnob))
            out << "quick access";
        if (unit.exp.expTargetAlgorObjectList != m.exp.expTargetAlgorObjectList
            || unit.exp.expTargetAlgorEffectNum != m.exp.expTargetAlgorEffectNum)
            out << "pedal targets";
        // The unit keeps these values as 32-bit floats and the mirror as doubles. A value such as
        // 0.1 differs between the two, so both sides are narrowed before the comparison.
        auto asFloat = [](const QList<double>& l) {
            QList<float> f;
            for (double d : l)
                f << float(d);
            return f;
        };
        if (asFloat(unit.exp.expTargetAlgorMin) != asFloat(m.exp.expTargetAlgorMin)
            || asFloat(unit.exp.expTargetAlgorMax) != asFloat(m.exp.expTargetAlgorMax)
            || asFloat(unit.exp.expTargetAlgorCurve) != asFloat(m.exp.expTargetAlgorCurve))
            out << "pedal ranges";
        if (!(unit.slot == m.slot))
            out << "slots";
        return out;
    }
    bool settled()
    {
        // Equality alone is not enough: a write still waiting in the app could change the unit
        // afterwards. Both conditions must therefore hold in the same check.
        return waitFor([&] { return !ctl().editWritesPending() && unitEqualsMirror().isEmpty(); });
    }
    // The payloads written to `address`, oldest first.
    std::vector<QByteArray> writes(uint32_t address) const
    {
        std::vector<QByteArray> out;
        // The base class has a function of the same name returning records. The qualified call
        // reaches it, as the one declared here hides it.
        for (const auto& r : EditorUnit::writes(address))
            out.push_back(bytes(r));
        return out;
    }
    std::vector<uint32_t> writeOrder() const
    {
        // Keeps the addresses of all writes in the order they arrived, which shows the order
        // between different messages. The per-address list above cannot show that.
        std::vector<uint32_t> out;
        for (const auto& r : sim.unit->records())
            if (r.kind == "write")
                out.push_back(r.address);
        return out;
    }

    PatchSettingsDialog* openDialog()
    {
        // Goes through the real tool bar button. The result is null if no dialog appears within
        // three seconds, so callers assert it before using it.
        EditToolImageButton* b = page()->toolBar()->settingsButton();
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        waitFor([] { return PatchSettingsDialog::current() != nullptr; }, 3000);
        return PatchSettingsDialog::current();
    }
    static void clickTab(PatchSettingsDialog* d, int index)
    {
        QTest::mouseClick(d->tabBar(), Qt::LeftButton, {}, d->tabBar()->buttonRect(index).center());
        settle(30);
    }
    static void clickRow(TargetListWidget* list, int row)
    {
        QTest::mouseClick(list, Qt::LeftButton, {}, TargetListWidget::rowRect(row).center());
        settle(20);
    }
    static void clickListRow(PatchRowList* list, int row)
    {
        // A scroll area holds its content inside a viewport, so the area is two parents up from
        // the list. The cast gives null for a list placed elsewhere, and scrolling is then
        // skipped.
        auto* area = qobject_cast<QScrollArea*>(list->parentWidget()->parentWidget());
        // Brings the row into view with a margin of one row height before it is clicked.
        if (area)
            area->ensureVisible(0, list->rowRect(row).center().y(), 0, list->rowHeight());
        settle(10);
        QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(row).center());
        settle(20);
    }
    static int rowOf(PatchRowList* list, const QString& name)
    {
        // Accepts the bare name, as in "Patch Volume", or the label and name together, as in
        // "A1-AMP". Returns -1 when no row matches.
        const auto& rows = list->targets();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].name == name || rows[i].label + "-" + rows[i].name == name)
                return i;
        return -1;
    }
    void shots(PatchSettingsDialog* d, const QString& variant)
    {
        for (int i = 0; i < d->getTabWidgets().size(); ++i) {
            clickTab(d, i);
            for (const char* lang : {"en_US", "zh_CN"}) {
                VNLocalizations::setCurrentLocale(QString::fromLatin1(lang));
                // Rebuilding the shown tab makes it take its texts in the new language; the
                // updates that follow repaint the other widgets of the dialog.
                d->getTabWidgets()[i]->rebuildNow();
                for (QWidget* w : d->findChildren<QWidget*>())
                    w->update();
                d->update();
                // The footswitch tab fades its cells and buttons, so it gets the fade time plus 50
                // ms. The other tabs need only a short wait for the repaint.
                settle(i == 0 ? FsSlotPanel::kFadeMs + 50 : 30);
                // For the Stage variant, the first tab in English gives
                // patch_settings_stage_tab0_en.png.
                const QString name = QStringLiteral("patch_settings_%1_tab%2_%3.png")
                                         .arg(variant)
                                         .arg(i)
                                         .arg(QString::fromLatin1(lang).left(2));
                EXPECT_TRUE(window()->grab().save(artifact(name)));
            }
            // Back to English before the next tab is clicked, and so that later tests can find
            // rows by their English names.
            VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
        }
    }
};

TEST_P(PatchSettingsE2E, FootswitchTabAgainstTheUnit)
{
    start(GetParam());
    const QString device = QString::fromLatin1(GetParam());
    PatchSettingsDialog* d = openDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->size(), QSize(1000, 450));
    // Opening the dialog asks the unit for its footswitch list. Taps are held back until that list
    // has arrived, because the tab does not act on them earlier.
    ASSERT_TRUE(waitFor([&] { return sim.count(A::footswitchSettings, "request") >= 1; }));
    auto* fs = qobject_cast<VNFSControl*>(d->getTabWidgets()[0]);
    ASSERT_TRUE(fs);
    const int count = DeviceLayout::footswitchCount();
    ASSERT_TRUE(waitFor([&] { return fs->list()->rowCount() == count && fs->listArrived(); }));

    // Tap Tempo on FS2: the whole list of click functions.
    clickRow(fs->list(), 1);
    // The button index of Tap Tempo depends on the variant, so it is searched by code: index 9 on
    // Stage, 4 on MIDI and 3 on Stomp.
    const QList<FsFunction> functions = fsFunctions(device);
    int tap = -1;
    for (int i = 0; i < functions.size(); ++i)
        if (functions[i].code == 13)
            tap = i;
    ASSERT_GE(tap, 0);
    FsSlotPanel* panel = fs->panel();
    QTest::mouseClick(panel, Qt::LeftButton, {}, FsPanelGeometry::button(tap, panel->width()).center());
    ASSERT_TRUE(waitFor([&] { return !writes(A::footswitchFunctions).empty(); }));
    // One byte per footswitch, with 0xFF for "FS OFF". On a unit with seven footswitches this
    // becomes ff 0d ff ff ff ff ff.
    QByteArray expect(count, char(-1));
    expect[1] = 13;
    EXPECT_EQ(writes(A::footswitchFunctions).back(), expect);
    ASSERT_TRUE(settled()) << unitEqualsMirror().join(";").toStdString();

    // FS1: a tap on the box makes it "Ctrl 1"; a cell toggle then sends the
    // CTRL row and the functions again.
    clickRow(fs->list(), 0);
    // From here the records hold only what the next tap causes, so the first and last write can be
    // matched to it.
    sim.unit->clearRecords();
    QTest::mouseClick(panel, Qt::LeftButton, {}, FsPanelGeometry::boxTitle(panel->width()).center());
    ASSERT_TRUE(waitFor([&] { return !writes(A::footswitchFunctions).empty(); }));
    // Code 12 is "Ctrl 1". Entering slot mode changes the function alone; the switched cells stay
    // as they were, so no CTRL row is sent.
    EXPECT_EQ(writes(A::footswitchFunctions).back().at(0), char(12));
    EXPECT_TRUE(writes(A::ctrlSwitches).empty());
    sim.unit->clearRecords();
    QTest::mouseClick(panel, Qt::LeftButton, {}, FsPanelGeometry::cell(0, panel->width()).center());
    ASSERT_TRUE(waitFor([&] { return writes(A::footswitchFunctions).size() == 1; }));
    EXPECT_EQ(writeOrder(), (std::vector<uint32_t>{A::ctrlSwitches, A::footswitchFunctions}));
    // The row index 0 comes first, followed by twelve flags, one per chain position. The first
    // flag is A1, the cell just tapped.
    EXPECT_EQ(writes(A::ctrlSwitches).front(), le(0, 1) + QByteArray::fromHex("010000000000000000000000"));
    ASSERT_TRUE(settled()) << unitEqualsMirror().join(";").toStdString();
    EXPECT_TRUE(fs->list()->spans().value(0).contains("A1 AMP"));

    // During the fade the colours are blended with the background, so the pixels are read after it
    // has ended.
    settle(FsSlotPanel::kFadeMs + 50);
    // Pixels: the selected row's bar in the accent, the next one grey; the slot
    // box frame in the accent in slot mode; the selected tab's fill.
    const QColor accent = VNColors::app_main;
    EXPECT_EQ(pixel(fs->list(), TargetListWidget::barRect(0).center()).rgb(), accent.rgb());
    EXPECT_EQ(pixel(fs->list(), TargetListWidget::barRect(1).center()).rgb(), QColor::fromRgba(0xFF333333).rgb());
    const QRect box = FsPanelGeometry::slotBox(panel->width());
    // The 0.5-wide frame blends with the card: its hue tells accent from grey.
    const QColor frame = pixel(panel, QPoint(box.center().x(), box.top()));
    EXPECT_GT(frame.red() - frame.blue(), 20) << "accent frame " << frame.name().toStdString();
    // Summary numbers: FS2 (Tap Tempo) in the accent, an "FS OFF" footswitch dim.
    {
        // Counts accent pixels in a strip ten pixels wide where the row's number begins. A pixel
        // counts when its red is above 180 and exceeds its blue by more than 80, which grey of any
        // brightness cannot meet.
        const QImage img = fs->list()->grab().toImage();
        auto accentPixels = [&](int row) {
            const QRect r = TargetListWidget::rowRect(row);
            int n = 0;
            for (int y = r.top() + 10; y < r.bottom() - 10; ++y)
                for (int x = r.left() + TargetListWidget::kTextInset; x < r.left() + TargetListWidget::kTextInset + 10; ++x) {
                    const QColor c = img.pixelColor(QPoint(x, y) * img.devicePixelRatio());
                    n += c.red() > 180 && c.red() - c.blue() > 80;
                }
            return n;
        };
        EXPECT_GT(accentPixels(1), 3);
        EXPECT_EQ(accentPixels(count - 1), 0);
    }
    // The switched cell's name is drawn in the accent in slot mode.
    {
        // Searches the whole cell rather than one point, since the exact place of a glyph depends
        // on the font. More than five matching pixels are taken as text in the accent.
        const QImage img = panel->grab().toImage();
        const QRect cell = FsPanelGeometry::cell(0, panel->width());
        int accentLike = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = img.pixelColor(QPoint(x, y) * img.devicePixelRatio());
                accentLike += c.red() > 180 && c.blue() < 130 && c.red() - c.blue() > 80;
            }
        EXPECT_GT(accentLike, 5);
    }
    EXPECT_EQ(pixel(d->tabBar(), d->tabBar()->buttonRect(0).topLeft() + QPoint(3, 3)).rgb(), QColor::fromRgba(0xFF333333).rgb());
    EXPECT_EQ(pixel(d->tabBar(), d->tabBar()->buttonRect(1).topLeft() + QPoint(3, 3)).rgb(), QColor::fromRgba(0xFF1A1A1A).rgb());

    // Footswitches without a CTRL row (Stage 6 and 7) write nothing.
    sim.unit->clearRecords();
    // Runs over the footswitches past the last CTRL row. Where each footswitch has a row the loop
    // body is skipped, and the check after it holds trivially.
    for (int k = DeviceLayout::ctrlCount(); k < count; ++k) {
        clickRow(fs->list(), k);
        EXPECT_FALSE(fs->shown().hasCtrlRow);
        QTest::mouseClick(panel, Qt::LeftButton, {}, FsPanelGeometry::boxTitle(panel->width()).center());
        QTest::mouseClick(panel, Qt::LeftButton, {}, FsPanelGeometry::cell(2, panel->width()).center());
        const QColor dim = pixel(panel, QPoint(box.center().x(), box.top()));
        // Grey has nearly equal red and blue, so a small difference means that the frame has lost
        // the accent.
        EXPECT_LT(std::abs(dim.red() - dim.blue()), 8) << "drawn disabled " << dim.name().toStdString();
    }
    // Gives an unwanted write time to reach the unit before the records are checked for being
    // empty.
    settle(150);
    EXPECT_TRUE(writeOrder().empty());

    // The same tap in Chinese sends the same bytes.
    VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
    clickRow(fs->list(), 2);
    sim.unit->clearRecords();
    QTest::mouseClick(panel, Qt::LeftButton, {}, FsPanelGeometry::button(tap, panel->width()).center());
    ASSERT_TRUE(waitFor([&] { return !writes(A::footswitchFunctions).empty(); }));
    // The third byte belongs to FS3, the row selected just before. The button index found earlier
    // still fits, as the language does not change the order.
    EXPECT_EQ(writes(A::footswitchFunctions).back().at(2), char(13));
    ASSERT_TRUE(settled()) << unitEqualsMirror().join(";").toStdString();

    // Closed by its close button.
    QTest::mouseClick(d, Qt::LeftButton, {}, d->closeRect().center());
    ASSERT_TRUE(waitFor([] { return PatchSettingsDialog::current() == nullptr; }));
}

TEST_P(PatchSettingsE2E, QuickAccessAndPedalTabsAgainstTheUnit)
{
    start(GetParam());
    PatchSettingsDialog* d = openDialog();
    ASSERT_TRUE(d);
    const int pedals = DeviceLayout::expPedalCount();
    // Two fixed tabs, footswitches and quick access, are followed by one tab per pedal. The pedal
    // tabs therefore start at index 2 and the last one is at 1 + pedals.
    EXPECT_EQ(d->getTabWidgets().size(), 2 + pedals);
    if (QString::fromLatin1(GetParam()) == "Corvane II Stomp")
        EXPECT_EQ(pedals, 2);
    else
        EXPECT_EQ(pedals, 3);

    // Quick access: Patch Volume (8 bytes, param -1), then A1-AMP and its
    // second parameter (9 bytes).
    clickTab(d, 1);
    auto* q = qobject_cast<VNQparamSetting*>(d->getTabWidgets()[1]);
    ASSERT_TRUE(q && q->isVisible());
    clickRow(q->list(), 1);
    sim.unit->clearRecords();
    clickListRow(q->targets(), rowOf(q->targets(), "Patch Volume"));
    ASSERT_TRUE(waitFor([&] { return !writes(A::quickKnobAssign).empty(); }));
    // The fields are knob, target, category, four bytes of model code and parameter, which makes 8
    // bytes. Target 12 is the patch volume, the first value after the twelve chain positions; it
    // has no model, so the remaining fields are -1.
    EXPECT_EQ(writes(A::quickKnobAssign).back(), le(1, 1) + le(12, 1) + le(-1, 1) + le(-1, 4) + le(-1, 1));
    clickListRow(q->targets(), rowOf(q->targets(), "A1-AMP"));
    ASSERT_TRUE(waitFor([&] { return writes(A::quickKnobAssign).size() == 2; }));
    // Only knob, position and category are compared here, since the model code that follows comes
    // from the catalogue.
    EXPECT_EQ(writes(A::quickKnobAssign).back().left(3), le(1, 1) + le(0, 1) + le(kAmp, 1));
    // The parameter list is filled from the chosen target. Row 1 can be clicked once there are at
    // least two rows.
    ASSERT_TRUE(waitFor([&] { return q->parameters()->rowCount() > 1; }));
    clickListRow(q->parameters(), 1);
    ASSERT_TRUE(waitFor([&] { return writes(A::quickKnobAssign).size() == 3; }));
    EXPECT_EQ(writes(A::quickKnobAssign).back().size(), 9);
    // A chosen parameter is sent in two bytes instead of one: seven bytes of knob, target and
    // model plus two give the 9 checked above.
    EXPECT_EQ(writes(A::quickKnobAssign).back().right(2), le(1, 2));
    ASSERT_TRUE(settled()) << unitEqualsMirror().join(";").toStdString();
    // The selected target row carries the accent corner border.
    const QRect sel = q->targets()->rowRect(q->targets()->selected());
    // The point lies five pixels in from the corner and one below the top edge, on the border
    // itself.
    EXPECT_EQ(pixel(q->targets(), sel.topLeft() + QPoint(5, 1)).rgb(), VNColors::app_main.rgb());

    // Last pedal, target 1: Patch Tempo gives 40..300; dragging Min writes the range.
    clickTab(d, 1 + pedals);
    auto* e = qobject_cast<VNEXPSetting*>(d->getTabWidgets()[1 + pedals]);
    ASSERT_TRUE(e && e->isVisible());
    sim.unit->clearRecords();
    clickListRow(e->targets(), rowOf(e->targets(), "Patch Tempo"));
    ASSERT_TRUE(waitFor([&] { return !writes(A::expTarget).empty(); }));
    // Pedal and target are counted from 0. Target 13 is the patch tempo, one past the volume at
    // 12, and it has no category, model or parameter.
    EXPECT_EQ(writes(A::expTarget).back(), le(pedals - 1, 1) + le(0, 1) + le(13, 1) + le(-1, 1) + le(-1, 4) + le(-1, 1));
    ASSERT_TRUE(e->minSlider());
    EXPECT_EQ(e->range().lo, 40);
    EXPECT_EQ(e->range().hi, 300);
    VnSlider* min = e->minSlider();
    const int y = qRound(min->barRect().center().y());
    // The press lands at 60 and the drag ends at 80. Positions are rounded to whole pixels, so the
    // check below asks for at least 70 and not for exactly 80.
    QTest::mousePress(min, Qt::LeftButton, {}, QPoint(qRound(min->xForValue(60)), y));
    QTest::mouseMove(min, QPoint(qRound(min->xForValue(80)), y));
    QTest::mouseRelease(min, Qt::LeftButton, {}, QPoint(qRound(min->xForValue(80)), y));
    ASSERT_TRUE(waitFor([&] { return !writes(A::expRange).empty(); }));
    const QByteArray range = writes(A::expRange).back();
    EXPECT_EQ(range.size(), 16);
    // Pedal and target take two bytes each here, then come minimum, maximum and curve as floats at
    // offsets 4, 8 and 12. Dragging Min thus sends the untouched maximum of 300 along with it.
    EXPECT_EQ(range.left(4), le(pedals - 1, 2) + le(0, 2));
    EXPECT_EQ(range.mid(8, 4), f32(300.0f));
    EXPECT_GE(e->range().min, 70);
    ASSERT_TRUE(settled()) << unitEqualsMirror().join(";").toStdString();

    // A slot target: A1-AMP takes its first parameter's range; then its second parameter.
    clickRow(e->list(), 1);
    sim.unit->clearRecords();
    clickListRow(e->targets(), rowOf(e->targets(), "A1-AMP"));
    ASSERT_TRUE(waitFor([&] { return !writes(A::expTarget).empty(); }));
    ASSERT_TRUE(waitFor([&] { return e->parameters()->rowCount() > 1; }));
    clickListRow(e->parameters(), 1);
    ASSERT_TRUE(waitFor([&] { return writes(A::expTarget).size() == 2; }));
    // Pedal, target, position, category and four bytes of model code fill offsets 0 to 7, so the
    // parameter stands at offset 8.
    EXPECT_EQ(writes(A::expTarget).back().at(8), char(1));
    ASSERT_TRUE(settled()) << unitEqualsMirror().join(";").toStdString();

    // Closed by a tap outside: the tabs end with it.
    QTest::mouseClick(window()->routes()->topRoute(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitFor([] { return PatchSettingsDialog::current() == nullptr; }));
    settle(50);
    // Closing the dialog must not leave the unit and the mirror different.
    ASSERT_TRUE(unitEqualsMirror().isEmpty()) << unitEqualsMirror().join(";").toStdString();

    // Opened again on the last pedal, whose target 1 is the patch tempo, the
    // last row: the list scrolls to it once it stands in the dialog.
    d = openDialog();
    ASSERT_TRUE(d);
    clickTab(d, 1 + pedals);
    e = qobject_cast<VNEXPSetting*>(d->getTabWidgets()[1 + pedals]);
    ASSERT_TRUE(e && e->isVisible());
    const int tempo = rowOf(e->targets(), "Patch Tempo");
    ASSERT_EQ(e->targets()->selected(), tempo);
    ASSERT_TRUE(waitFor([&] { return e->targetScroller() && e->targetScroller()->last().has_value(); }));
    // Each row is 56 high. With "FS OFF", A1, B3 and the volume above it, the tempo is row 4 and
    // the requested position is 224.
    EXPECT_EQ(e->targetScroller()->last()->to, tempo * 56);
    EXPECT_EQ(e->targetScroller()->last()->durationMs, 300);
    EXPECT_EQ(e->targetScroller()->last()->curve, ScrollCurve::easeIn);
    QScrollArea* area = e->targetArea();
    ASSERT_TRUE(waitFor([&] {
        const QRect r = e->targets()->rowRect(tempo);
        // The scroll bar stops at its maximum, which can be less than the requested position. The
        // test therefore checks that the whole row is inside the viewport once the motion has
        // ended.
        const int top = area->verticalScrollBar()->value();
        return !e->targetScroller()->running() && r.top() >= top && r.bottom() < top + area->viewport()->height();
    }, 3000)) << "row " << tempo << " max " << area->verticalScrollBar()->maximum();
    QTest::mouseClick(window()->routes()->topRoute(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitFor([] { return PatchSettingsDialog::current() == nullptr; }));
}

// Showing every tab on a preset the views cannot show as it is (a parameter
// index past the model, a pedal target on an empty position, B input 6)
// writes nothing and leaves the mirror equal to the unit.
TEST_P(PatchSettingsE2E, ViewsNeverChangeThePreset)
{
    start(GetParam());
    // Changes the unit's state directly and not through the app, so the mirror does not know about
    // it until the preset is read again.
    sim.unit->withState([](vu::UnitState& s) {
        vu::UnitPreset& p = s.edit;
        // The third quick access knob points at A1 with parameter 40, an index beyond the end of
        // that model's list.
        p.knobObj[2] = 0;
        p.knobParam[2] = 40;
        p.expTarget[0] = 3;  // position 3 is empty
        p.expParam[0] = 2;
        p.expMax[0] = vu::UnitPreset::bits(500.0f);
        p.expCurve[0] = vu::UnitPreset::bits(-1.0f);
        p.inputSource[1] = 6;
        return 0;
    });
    // The editor reads the changed preset back as it does after a preset change.
    ctl().requestCurretPreset(9);
    // The mirror holds the old preset until the reply has been taken in. Waiting for the value 40
    // proves that the new one has arrived.
    ASSERT_TRUE(waitFor([&] { return ctl().currentPreset && ctl().currentPreset->qKnob.param.value(2) == 40; }));
    ASSERT_TRUE(waitFor([&] { return unitEqualsMirror().isEmpty(); })) << unitEqualsMirror().join(";").toStdString();
    // A full copy, taken before the dialog opens, which the preset must still equal after all tabs
    // have been shown.
    const VNModelPreset before = *ctl().currentPreset;
    sim.unit->clearRecords();
    PatchSettingsDialog* d = openDialog();
    ASSERT_TRUE(d);
    for (int i = 0; i < d->getTabWidgets().size(); ++i) {
        clickTab(d, i);
        if (auto* q = qobject_cast<VNQparamSetting*>(d->getTabWidgets()[i])) {
            // Selects the third knob, the one with the parameter past the end of the list.
            clickRow(q->list(), 2);
            EXPECT_EQ(q->parameters()->selected(), -1) << "an index past the list marks nothing";
        }
        // Pedal 0 holds the target on the empty position 3. The other pedal tabs are merely shown.
        if (auto* e = qobject_cast<VNEXPSetting*>(d->getTabWidgets()[i]); e && e->pedalIndex() == 0) {
            EXPECT_EQ(e->targets()->selected(), 0) << "an orphan target shows FS OFF";
            EXPECT_FALSE(e->range().shown);
        }
    }
    // Leaves time for a delayed write to arrive. Requests are allowed in the records, writes are
    // not.
    settle(200);
    for (const auto& r : sim.unit->records())
        EXPECT_NE(r.kind, "write") << r.address;
    EXPECT_TRUE(*ctl().currentPreset == before);
    EXPECT_TRUE(unitEqualsMirror().isEmpty()) << unitEqualsMirror().join(";").toStdString();
    // Escape closes it like any route.
    QTest::keyClick(window()->routes()->topRoute(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([] { return PatchSettingsDialog::current() == nullptr; }));
}

TEST_P(PatchSettingsE2E, ScreenshotsOfEveryTab)
{
    start(GetParam());
    // Something to show: FS1 on a CTRL row switching A1 and B3, quick access 1
    // on A1, pedal 1 on Patch Tempo.
    auto* fsBefore = openDialog();
    ASSERT_TRUE(fsBefore);
    auto* fs = qobject_cast<VNFSControl*>(fsBefore->getTabWidgets()[0]);
    // The edits below must come after the unit's footswitch list, because its arrival would
    // replace functions set earlier.
    ASSERT_TRUE(waitFor([&] { return fs->listArrived(); }));
    // The control takes the function's table name, so the code is converted first. These edits go
    // straight to the control, as this test is about the pictures and not the taps.
    ctl().setFSSettings(0, fsTableKey(12));
    ctl().setCtrlSetting(0, 0, 1);
    ctl().setCtrlSetting(0, 8, 1);
    ctl().setFSSettings(1, fsTableKey(13));
    ctl().setQKnobTarget(0, 0);
    ctl().setExpTarget(0, 0, 13);
    ASSERT_TRUE(settled()) << unitEqualsMirror().join(";").toStdString();
    // Takes the last word of the device name, so "Corvane II Stage" becomes "stage" in the file
    // names.
    const QString variant = QString::fromLatin1(GetParam()).section(' ', -1).toLower();
    shots(fsBefore, variant);
    // A footswitch without a CTRL row: its slot box drawn disabled.
    if (DeviceLayout::footswitchCount() > DeviceLayout::ctrlCount()) {
        clickTab(fsBefore, 0);
        // Rows are counted from 0, so the number of CTRL rows is also the index of the first
        // footswitch without one. With five rows that is index 5, the sixth footswitch.
        clickRow(fs->list(), DeviceLayout::ctrlCount());
        settle(FsSlotPanel::kFadeMs + 50);
        EXPECT_TRUE(window()->grab().save(artifact(QStringLiteral("patch_settings_%1_no_ctrl_row_en.png").arg(variant))));
    }
}

// Adding a device name here runs each test above on that variant too. The tests take footswitch
// and pedal counts from the device layout and expect three pedals for a name other than Stomp.
INSTANTIATE_TEST_SUITE_P(Variants, PatchSettingsE2E,
                         ::testing::Values("Corvane II Stage", "Corvane II Stomp", "Corvane II MIDI"));

}  // namespace

int main(int argc, char** argv)
{
    return runEditorE2E(argc, argv, "kx264-patch-settings-e2e", socketPath());
}
