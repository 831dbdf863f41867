/*
 * Checks the patch settings in two layers without a unit. The first tests call the rule functions
 * directly with hand-made chains and compare rows, codes, colours and ranges. The rest build the
 * real tabs or the whole dialog over a fixture preset, call the tap functions and compare the
 * captured writes byte by byte. They share the preset control, the event bus, the route host and
 * the language, so the fixture resets the preset before each test and closes the dialog
 * afterwards.
 */
#include "vn_components_package/AnimationTimeline.h"
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include "Views/Editor/patchsettings/PatchRowList.h"
#include "Views/Editor/patchsettings/PatchSettingsDialog.h"
#include "Views/Editor/patchsettings/PatchSettingsRules.h"
#include "Views/Editor/patchsettings/TargetListWidget.h"
#include "Views/Editor/patchsettings/VNEXPSetting.h"
#include "Views/Editor/patchsettings/VNFSControl.h"
#include "Views/Editor/patchsettings/VNQparamSetting.h"
#include "model/DeviceLayout.h"
#include "model/MessageAddress.h"
#include "model/VNBaseDefine.h"
#include "model/preset/edit_tests/EditFixture.h"
#include "provider/AppNavigator.h"
#include "res/VNColors.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/RouteHost.h"

namespace {

using namespace PatchSettingsRules;
using namespace edits;
using A = MessageAddress;

// Writes the lowest byte first. The unsigned cast lets negative numbers keep their two's
// complement bytes: -1 in four bytes is ff ff ff ff, and 300 in two bytes is 2c 01.
QByteArray le(int v, int n)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char((quint32(v) >> (8 * i)) & 0xFF);
    return b;
}

// The float's bytes as they lie in memory, for comparison with the range payloads.
QByteArray f32(float v)
{
    QByteArray b(4, 0);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// Builds an occupied slot whose id equals its position. The category number stays 0 because the
// list and summary rules tested with it work from the category name.
ChainSlot slot(int position, const char* category, bool on)
{
    ChainSlot s;
    s.position = position;
    s.slotId = position;
    s.category = 0;
    s.categoryName = QString::fromLatin1(category);
    s.on = on;
    return s;
}

// Twelve empty positions.
QList<ChainSlot> emptyChain()
{
    // These slots carry a position and otherwise default values, which the rules treat as empty.
    QList<ChainSlot> c;
    for (int i = 0; i < 12; ++i) {
        ChainSlot s;
        s.position = i;
        c.append(s);
    }
    return c;
}

// Twelve positions, AMP at A1 and DLY at B3 (both on), the rest empty.
QList<ChainSlot> ampAndDelay()
{
    QList<ChainSlot> c = emptyChain();
    c[0] = slot(0, "AMP", true);
    c[8] = slot(8, "DLY", true);
    return c;
}

// Flattens rows to text such as "A1-AMP", or the bare name for rows without a position label, so
// that a whole list can be compared at once.
QStringList names(const QList<TargetRow>& rows)
{
    QStringList out;
    for (const TargetRow& r : rows)
        out << (r.label.isEmpty() ? r.name : r.label + "-" + r.name);
    return out;
}

// ---- Rules

TEST(PatchSettingsRules, TabsFollowThePedalCount)
{
    struct Case {
        int pedals;
        int tabs;
    };
    // Two fixed tabs plus one per pedal, with at most three pedals shown: four pedals still give
    // five tabs.
    for (const Case c : {Case{0, 2}, Case{1, 3}, Case{2, 4}, Case{3, 5}, Case{4, 5}})
        EXPECT_EQ(tabKeys(c.pedals).size(), c.tabs) << c.pedals;
    EXPECT_EQ(tabKeys(2).last(), "EXP2 Settings");
}

TEST(PatchSettingsRules, FunctionsPerVariant)
{
    // Joins names and codes in button order, so one comparison covers the order, the codes and the
    // absence of extra buttons.
    auto keys = [](const QString& device) {
        QStringList out;
        for (const FsFunction& f : fsFunctions(device))
            out << f.key + "=" + QString::number(f.code);
        return out.join(' ');
    };
    EXPECT_EQ(keys("Corvane II Stage"), "Scene 1=27 Scene 2=28 Scene 3=29 Scene 4=30 Scene 5=31 Bank -=16 Bank +=15 "
                                        "Patch -=39 Patch +=38 Tap Tempo=13 EXP 1/2=41 FS OFF=-1");
    EXPECT_EQ(keys("Corvane II MIDI"), "Scene 1=27 Scene 2=28 Scene 3=29 Scene 4=30 Tap Tempo=13 EXP 1/2=41 Bypass=19 FS OFF=-1");
    EXPECT_EQ(keys("Corvane II Stomp"), "Scene 1=27 Scene 2=28 Scene 3=29 Tap Tempo=13 EXP 1/2=41 Bypass=19 FS OFF=-1");
    // An unknown device name falls back to the Stage list.
    EXPECT_EQ(keys("something else"), keys("Corvane II Stage"));
}

TEST(PatchSettingsRules, CtrlCodesAndRows)
{
    // The first CTRL code is 12 and the next six run from 32 to 37. Index 7 is past the last one
    // and gives -2.
    const int codes[] = {12, 32, 33, 34, 35, 36, 37, -2};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(ctrlCodeFor(k), codes[k]) << k;
    // Stage: seven footswitches over five CTRL rows.
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(hasCtrlRow(k, 5), k < 5) << k;
    EXPECT_FALSE(hasCtrlRow(-1, 5));
    EXPECT_TRUE(isCtrlCode(12) && isCtrlCode(37) && !isCtrlCode(13) && !isCtrlCode(31));
    // Slot mode means that the code is not one of the variant's own buttons. Code 13 is a Stage
    // button, so it is not slot mode; 12 is on no button, so it is.
    EXPECT_FALSE(slotMode(13, fsFunctions("Corvane II Stage")));
    EXPECT_TRUE(slotMode(12, fsFunctions("Corvane II Stage")));
    EXPECT_TRUE(slotMode(19, fsFunctions("Corvane II Stage"))) << "Bypass is not a Stage button";
}

TEST(PatchSettingsRules, EveryOfferedCodeHasATableKeyThatLeadsBack)
{
    // Starts with the CTRL codes and adds each code offered as a button. Code to name and back
    // must give the same number, because the name is what gets stored through the control.
    QList<int> codes = {12, 32, 33, 34, 35, 36, 37};
    for (const char* d : {"Corvane II Stage", "Corvane II MIDI", "Corvane II Stomp"})
        for (const FsFunction& f : fsFunctions(d))
            codes << f.code;
    for (int code : codes) {
        const QString key = fsTableKey(code);
        ASSERT_FALSE(key.isEmpty()) << code;
        EXPECT_EQ(VNBaseDefine::getFsValueWithName(key), code);
    }
    // Codes without a table entry give an empty name.
    EXPECT_TRUE(fsTableKey(-2).isEmpty());
    EXPECT_TRUE(fsTableKey(99).isEmpty());
}

TEST(PatchSettingsRules, FootswitchSummaries)
{
    const QColor accent = VNColors::app_main;
    QList<ChainSlot> chain = ampAndDelay();
    // Two DLY slots, B2 off and B3 on, let the cases tell a switched position from one that merely
    // has the same category.
    chain[7] = slot(7, "DLY", false);  // B2, off
    QList<int> none(12, 0);
    QList<int> a1b2 = none;
    a1b2[0] = 1;
    a1b2[7] = 1;
    QList<int> b2 = none;
    b2[7] = 1;
    QList<int> emptyOnly = none;
    emptyOnly[3] = 1;  // an empty position counts for nothing
    struct Case {
        const char* what;
        int code;
        QList<ChainSlot> chain;
        QList<int> row;
        QString text;
        QColor colour;
    };
    // A1 is turned off in this copy, so both slots switched by the row are off.
    QList<ChainSlot> bothOff = chain;
    bothOff[0].on = false;
    // Each case pairs a code and a CTRL row with the expected text and number colour. With two
    // switched slots the colour tells whether they differ or are both off, while a single slot
    // that is off makes the number dim. An empty row stands for a footswitch without one, whose
    // code is then shown by name.
    const QList<Case> cases = {
        {"tap tempo", 13, chain, {}, "Tap Tempo", accent},
        {"fs off", -1, chain, {}, vnTr("FS OFF"), QColor::fromRgba(0xFF333333)},
        {"ctrl, nothing switched", 12, chain, emptyOnly, vnTr("OFF "), accent},
        {"ctrl, one on one off", 12, chain, a1b2, "A1 AMP,B2 DLY", QColor::fromRgba(0xFFF3B85D)},
        {"ctrl, both off", 12, bothOff, a1b2, "A1 AMP,B2 DLY", QColor::fromRgba(0xFF5356FC)},
        {"ctrl, one off entry", 32, chain, b2, "B2 DLY", QColor::fromRgba(0xFF333333)},
        {"ctrl code without a row", 36, chain, {}, "Ctrl 6", accent},
        {"unknown code", 99, chain, {}, "error", accent},
    };
    for (const Case& c : cases) {
        const FsSummary s = fsSummary(c.code, c.chain, c.row, accent);
        EXPECT_EQ(s.text, c.text) << c.what;
        EXPECT_EQ(s.numberColour.rgba(), c.colour.rgba()) << c.what;
    }
    // Index 1 is printed as number 2. The number takes the summary's colour, while each entry is
    // coloured by its own slot's state.
    const QString rich = fsSummaryRich(1, fsSummary(12, chain, a1b2, accent));
    EXPECT_TRUE(rich.contains("color:#f3b85d;font-weight:bold\">2</span>")) << rich.toStdString();
    EXPECT_TRUE(rich.contains("color:#599bfc\">A1 AMP")) << rich.toStdString();
    EXPECT_TRUE(rich.contains("color:#333333\">B2 DLY")) << "an off slot's entry is dim";
}

// Positions 0 to 5 are A1 to A6, 6 to 11 are B1 to B6: the labels at the
// row ends (5, 6, 11) in the footswitch summary and both target lists.
TEST(PatchSettingsRules, PositionLabelsAtTheRowEnds)
{
    const char* const labels[12] = {"A1", "A2", "A3", "A4", "A5", "A6", "B1", "B2", "B3", "B4", "B5", "B6"};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(positionLabel(i), QString::fromLatin1(labels[i])) << i;

    QList<ChainSlot> chain = emptyChain();
    chain[5] = slot(5, "DRV", true);
    chain[6] = slot(6, "MOD", true);
    chain[11] = slot(11, "RVB", true);
    QList<int> row(12, 0);
    // Switches just the three occupied positions at the row ends, so a label shifted by one would
    // show in the text.
    row[5] = row[6] = row[11] = 1;
    EXPECT_EQ(fsSummary(12, chain, row, VNColors::app_main).text, "A6 DRV,B1 MOD,B6 RVB");
    EXPECT_EQ(names(quickTargetRows(chain, 12, false)),
              QStringList({"FS OFF", "A6-DRV", "B1-MOD", "B6-RVB", "Patch Volume", "Patch Tempo", "Input Level A"}));
    EXPECT_EQ(names(expTargetRows(chain, 12)),
              QStringList({"FS OFF", "A6-DRV", "B1-MOD", "B6-RVB", "Patch Volume", "Patch Tempo"}));
}

TEST(PatchSettingsRules, QuickTargetRows)
{
    const QList<ChainSlot> chain = ampAndDelay();
    // "FS OFF" comes first, then the occupied positions in chain order, then the targets that
    // belong to no slot.
    const auto rows = quickTargetRows(chain, 12, false);
    EXPECT_EQ(names(rows), QStringList({"FS OFF", "A1-AMP", "B3-DLY", "Patch Volume", "Patch Tempo", "Input Level A"}));
    EXPECT_EQ(names(quickTargetRows(chain, 12, true)).last(), "Input Level B");
    struct Case {
        int target;
        int row;
    };
    // 13 is Patch Tempo; an emptied position and -1 mark FS OFF; Input Level B
    // without an input B marks nothing.
    for (const Case c : {Case{13, 4}, Case{12, 3}, Case{14, 5}, Case{8, 2}, Case{3, 0}, Case{-1, 0}, Case{15, -1}})
        EXPECT_EQ(quickSelectedRow(rows, c.target, 12), c.row) << c.target;
}

TEST(PatchSettingsRules, PedalTargetRowsFollowTheSlotCount)
{
    const QList<ChainSlot> chain = ampAndDelay();
    const auto rows = expTargetRows(chain, 12);
    EXPECT_EQ(names(rows), QStringList({"FS OFF", "A1-AMP", "B3-DLY", "Patch Volume", "Patch Tempo"}));
    EXPECT_EQ(rows[3].value, 12);
    EXPECT_EQ(rows[4].value, 13);
    // The values after the slots follow the chain's length: with ten slots the volume is 10 and
    // the tempo 11.
    EXPECT_EQ(expTargetRows(chain.mid(0, 10), 10).last().value, 11) << "tempo is slotCount + 1";
    // Unlike the quick access list, a pedal target that is not in the list marks row 0 whatever
    // its value, so 40 gives the same row as an empty position 5.
    for (auto [target, row] : {std::pair{13, 4}, {0, 1}, {5, 0}, {40, 0}, {-1, 0}})
        EXPECT_EQ(expSelectedRow(rows, target), row) << target;
}

TEST(PatchSettingsRules, PedalRange)
{
    const QList<ChainSlot> chain = ampAndDelay();
    // The arguments are target, parameter, stored minimum, maximum and curve, slot count, chain
    // and catalogue. Volume and tempo have fixed ranges, so they work with a null catalogue.
    ExpRangeView tempo = expRange(13, -1, 0, 0, 0, 12, chain, nullptr);
    EXPECT_TRUE(tempo.shown);
    EXPECT_EQ(tempo.lo, 40);
    EXPECT_EQ(tempo.hi, 300);
    EXPECT_EQ(tempo.min, 40) << "a stored 0 outside 40..300 shows the bound";
    ExpRangeView volume = expRange(12, -1, 20, 150, 1, 12, chain, nullptr);
    EXPECT_EQ(volume.min, 20);
    EXPECT_EQ(volume.max, 100) << "a stored 150 on 0..100 shows 100";
    EXPECT_EQ(volume.curve, 1);
    EXPECT_EQ(expRange(12, -1, 0, 0, -1.0, 12, chain, nullptr).curve, 0) << "an unset curve shows the first entry";
    // A curve value between two entries counts as unset, just like a negative one.
    EXPECT_EQ(expRange(12, -1, 0, 0, 2.5, 12, chain, nullptr).curve, 0);
    // Without a target there is no range to show.
    EXPECT_FALSE(expRange(-1, -1, 0, 0, 0, 12, chain, nullptr).shown);
    // A slot parameter takes the catalogue's range, step and precision.
    QList<ChainSlot> real = chain;
    // A1 now names a model that exists in the fixture's catalogue, so the expected range can be
    // read from the same knob.
    real[0].category = kDelay;
    real[0].algorithm = kDelayAlg;
    const auto knob = catalogue()->getKnobWithIndex(kDelay, kDelayAlg, 0);
    ASSERT_TRUE(knob);
    // Stored values far outside the range are pulled to its two ends.
    ExpRangeView p = expRange(0, 0, -1e9, 1e9, 0, 12, real, catalogue());
    EXPECT_EQ(p.lo, knob->displayMin);
    EXPECT_EQ(p.hi, knob->displayMax);
    EXPECT_EQ(p.min, knob->displayMin);
    EXPECT_EQ(p.max, knob->displayMax);
    EXPECT_EQ(p.precision, countDecimalPlaces(knob->step));
}

TEST(PatchSettingsRules, DecimalPlacesAndSteps)
{
    // Whole numbers give -1 and not 0; fractions give their count of decimals, so 0.25 gives 2.
    for (auto [x, n] : {std::pair{1.0, -1}, {0.5, 1}, {0.01, 2}, {10.0, -1}, {0.25, 2}})
        EXPECT_EQ(countDecimalPlaces(x), n) << x;
    // Rounds to the nearest step and stays within the range: 0.34 with steps of 0.1 becomes 0.3,
    // and 130 on 0 to 100 becomes 100.
    EXPECT_DOUBLE_EQ(snapToStep(0.34, 0, 1, 0.1), 0.3);
    EXPECT_DOUBLE_EQ(snapToStep(57.6, 0, 100, 1), 58);
    EXPECT_DOUBLE_EQ(snapToStep(130, 0, 100, 1), 100);
    EXPECT_DOUBLE_EQ(snapToStep(-5, 40, 300, 1), 40);
}

// ---- The tabs over the model (writes captured, no unit)

void ensureHost()
{
    // The surface and its host are created on the first call and kept for the rest of the run, so
    // later tests open their dialogs on the same host.
    static QWidget* surface = [] {
        auto* w = new QWidget;
        w->resize(1300, 740);
        w->show();
        AppNavigator::setHost(new RouteHost(w));
        return w;
    }();
    (void)surface;
}

// Gives each test a fresh Stage preset and a capture of everything the control sends. Tests may
// change the preset directly through the control, since the next setup replaces it.
class PatchTabs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Shortens the link's waiting times to a twentieth.
        VNLinkTiming::setScale(0.05);
        ensureHost();
        // The dialog reads the shared catalogue, which is separate from the fixture's own. It is
        // loaded once per run, as the tests need the same data.
        static bool loaded = [] {
            VNModelManagerCenter::sharedInstance()->loadFromFile(qEnvironmentVariable("VN_SOURCE_DIR")
                                                                 + "/assets/data/algorithm.json");
            return true;
        }();
        (void)loaded;
        vn_functions::setConnectedDeviceName("Corvane II Stage");
        freshControl();
        // Lets messages and notices left over from the setup go through before the capture is
        // emptied, so a test sees just its own.
        QTest::qWait(5);
        cap.sent.clear();
    }
    void TearDown() override
    {
        // Closes a dialog that a test left open, or one left by a failed assertion, so the next
        // test does not find it as the current one.
        if (PatchSettingsDialog* d = PatchSettingsDialog::current())
            d->close();
        // Some tests switch to Chinese; later ones compare English texts.
        VNLocalizations::setCurrentLocale("en_US");
        QTest::qWait(5);
    }
    QList<Sent> writes() const { return cap.writes(); }
    // A tab at its size in the patch settings dialog, shown.
    static void showTab(QWidget& tab)
    {
        tab.resize(814, 364);
        tab.show();
    }
    // The unit's answer to the footswitch tab's request.
    static void listArrives(VNFSControl& tab)
    {
        // The notice is queued, so events have to run before the tab marks its list as arrived.
        GlobalEventBus::instance().fire(VNMessageNoticeEvent(int(A::footswitchSettings)));
        spinUntil([&] { return tab.listArrived(); });
    }
    VNModelPresetControl& ctl() { return VNModelPresetControl::sharedInstance(); }
    Capture cap;
};

TEST_F(PatchTabs, FunctionButtonSendsTheWholeList)
{
    VNFSControl tab;
    showTab(tab);
    EXPECT_TRUE(std::any_of(cap.sent.begin(), cap.sent.end(),
                            [](const Sent& s) { return s.address == A::footswitchSettings && s.payload.isEmpty(); }))
        << "opening asks for the unit's list";
    cap.sent.clear();
    tab.selectFootswitch(1);
    // Button 9 is Tap Tempo in the Stage list. This first tap comes before the list and must have
    // no effect.
    tab.tapFunction(9);
    EXPECT_TRUE(writes().isEmpty()) << "a tap before the unit's list arrives would be overwritten by it";
    listArrives(tab);
    tab.tapFunction(9);  // Tap Tempo
    ASSERT_EQ(writes().size(), 1);
    EXPECT_EQ(writes()[0].address, A::footswitchFunctions);
    // Seven bytes for seven footswitches: 0d is code 13 on the second one, and ff is "FS OFF".
    EXPECT_EQ(writes()[0].payload, QByteArray::fromHex("ff0dffffffffff"));
    EXPECT_FALSE(tab.shown().slotMode);
    // In Chinese the same tap sends the same bytes.
    VNLocalizations::setCurrentLocale("zh_CN");
    cap.sent.clear();
    tab.selectFootswitch(2);
    tab.tapFunction(9);
    ASSERT_EQ(writes().size(), 1);
    // FS2 keeps its function from the earlier tap and FS3 gets the same one, as each write carries
    // the whole list.
    EXPECT_EQ(writes()[0].payload, QByteArray::fromHex("ff0d0dffffffff"));
}

TEST_F(PatchTabs, CellToggleSendsTheRowThenTheFunctions)
{
    VNFSControl tab;
    showTab(tab);
    listArrives(tab);
    tab.selectFootswitch(0);
    tab.tapCell(3);  // not in slot mode: the footswitch becomes "Ctrl 1", the cell stays
    ASSERT_EQ(writes().size(), 1);
    EXPECT_EQ(writes()[0].payload.left(1), le(12, 1));
    EXPECT_TRUE(tab.shown().slotMode);
    // The first tap only enters slot mode, so the cell itself is still off. It takes a second tap
    // to switch it.
    EXPECT_EQ(tab.shown().ctrlRow.value(3), 0);
    cap.sent.clear();
    tab.tapCell(3);
    // The row has to leave before the function list, so the order of the two writes is checked and
    // not just their presence.
    ASSERT_EQ(writes().size(), 2);
    EXPECT_EQ(writes()[0].address, A::ctrlSwitches);
    // Row 0 followed by twelve flags, where the fourth one is the tapped cell.
    EXPECT_EQ(writes()[0].payload, le(0, 1) + QByteArray::fromHex("000000010000000000000000"));
    EXPECT_EQ(writes()[1].address, A::footswitchFunctions);
    EXPECT_EQ(tab.shown().ctrlRow.value(3), 1);
    // The switched cell fades in; the others stay at half.
    EXPECT_LT(tab.panel()->cellOpacity(3), 1.0);
    // This test runs on real time, so it waits for the end of the fade; the exact steps in between
    // are checked in the next test.
    EXPECT_TRUE(spinUntil([&] { return tab.panel()->cellOpacity(3) == 1.0; }, 2000));
    EXPECT_EQ(tab.panel()->cellOpacity(4), 0.5);
}

TEST_F(PatchTabs, CellsAndFunctionButtonsFadeOver300MsAndTurnBackMidFade)
{
    EXPECT_EQ(FsSlotPanel::fadeSpec().durationMs, 300);
    EXPECT_EQ(FsSlotPanel::fadeSpec().curve.type, QEasingCurve::Linear);
    // Time moves only through advance while this object lives, so the opacities below can be
    // compared exactly.
    ManualClockScope clock;
    VNFSControl tab;
    showTab(tab);
    listArrives(tab);
    tab.selectFootswitch(0);
    tab.tapCell(3);  // "Ctrl 1": slot mode
    // Finishes the fades started by entering slot mode, so the cell begins the next one at rest.
    clock.advance(300);
    const QString dir = qEnvironmentVariable("VN_TEST_BIN_DIR") + QStringLiteral("/../artifacts");
    QDir().mkpath(dir);
    auto shot = [&](const char* name) {
        tab.grab().save(dir + QStringLiteral("/anim_fs_fade_%1.png").arg(QLatin1String(name)));
    };
    cap.sent.clear();
    tab.tapCell(3);
    // The write leaves at once; only the picture fades.
    ASSERT_EQ(writes().size(), 2);
    // No time has passed since the tap, so the cell is still at its starting value.
    EXPECT_EQ(tab.panel()->cellOpacity(3), 0.5);
    shot("0_start");
    clock.advance(150);
    // Half of 300 ms on a straight line from 0.5 to 1 gives 0.75.
    EXPECT_DOUBLE_EQ(tab.panel()->cellOpacity(3), 0.75);
    shot("1_middle");
    // Switched off again half way: back from 0.75, over a fresh 300 ms.
    tab.tapCell(3);
    // Turning back keeps the current opacity, so there is no visible jump.
    EXPECT_DOUBLE_EQ(tab.panel()->cellOpacity(3), 0.75);
    clock.advance(150);
    // The new fade runs from 0.75 down to 0.5. After half its time, 0.125 of the difference of
    // 0.25 is gone, which leaves 0.625.
    EXPECT_DOUBLE_EQ(tab.panel()->cellOpacity(3), 0.625);
    clock.advance(150);
    EXPECT_EQ(tab.panel()->cellOpacity(3), 0.5);
    EXPECT_EQ(tab.panel()->cellOpacity(4), 0.5);
    // A function button: the chosen one comes up to 1, the one left goes to 0.5.
    tab.tapFunction(2);
    clock.advance(300);
    EXPECT_EQ(tab.panel()->buttonOpacity(2), 1.0);
    tab.tapFunction(9);
    clock.advance(150);
    // The two fades cross: button 9 rises from 0.5 and button 2 falls from 1, so both are at 0.75
    // half way.
    EXPECT_DOUBLE_EQ(tab.panel()->buttonOpacity(9), 0.75);
    EXPECT_DOUBLE_EQ(tab.panel()->buttonOpacity(2), 0.75);
    clock.advance(150);
    EXPECT_EQ(tab.panel()->buttonOpacity(2), 0.5);
    EXPECT_EQ(tab.panel()->buttonOpacity(9), 1.0);
    shot("2_end");
}

TEST_F(PatchTabs, FootswitchWithoutACtrlRowWritesNothing)
{
    // Sets a CTRL code on a footswitch that has no CTRL row. The tab must show it without changing
    // it.
    ctl().currentPreset->fs.click[5] = 36;  // "Ctrl 6" from elsewhere
    const VNModelPreset before = *ctl().currentPreset;
    VNFSControl tab;
    showTab(tab);
    listArrives(tab);
    cap.sent.clear();
    // Stage has five CTRL rows, so indexes 5 and 6 are the footswitches without one.
    for (int k : {5, 6}) {
        tab.selectFootswitch(k);
        EXPECT_FALSE(tab.shown().hasCtrlRow);
        tab.tapBox();
        tab.tapCell(0);
        tab.tapCell(11);
    }
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_TRUE(*ctl().currentPreset == before);
    EXPECT_TRUE(tab.list()->spans().value(5).contains("Ctrl 6")) << tab.list()->spans().value(5).toStdString();
    // Footswitch 6 can still take a function button.
    tab.selectFootswitch(6);
    tab.tapFunction(0);
    ASSERT_EQ(writes().size(), 1);
    // Button 0 is Scene 1 with code 27, written at offset 6 for the seventh footswitch.
    EXPECT_EQ(writes()[0].payload.at(6), char(27));
}

TEST_F(PatchTabs, QuickTargetsAndParameters)
{
    VNQparamSetting tab;
    showTab(tab);
    // Fixture: slot 0 (DYN) at A1, slot 7 (DLY) at A4, slot 3 (DRV) at B2; input B present.
    QStringList rows;
    for (const TargetRow& r : tab.targets()->targets())
        rows << (r.label.isEmpty() ? r.name : r.label + "-" + r.name);
    EXPECT_EQ(rows, QStringList({"FS OFF", "A1-DYN", "A4-DLY", "B2-DRV", "Patch Volume", "Patch Tempo", "Input Level A",
                                 "Input Level B"}));
    tab.tapTarget(4);  // Patch Volume: 8 bytes, param -1
    ASSERT_EQ(writes().size(), 1);
    EXPECT_EQ(writes()[0].payload, le(0, 1) + le(12, 1) + le(-1, 1) + le(-1, 4) + le(-1, 1));
    cap.sent.clear();
    tab.tapTarget(2);  // A4: the delay of slot 7, param 0
    ASSERT_EQ(writes().size(), 1);
    // The second field is the chain position 3 and not the slot's id 7. Choosing a slot also picks
    // its first parameter, sent here as a single 0 byte.
    EXPECT_EQ(writes()[0].payload, le(0, 1) + le(3, 1) + le(kDelay, 1) + le(kDelayAlg, 4) + le(0, 1));
    ASSERT_GT(tab.parameters()->rowCount(), 2);
    cap.sent.clear();
    tab.tapParameter(2);
    ASSERT_EQ(writes().size(), 1);
    EXPECT_EQ(writes()[0].payload.size(), 9);
    // A parameter chosen by hand takes two bytes, which explains the length of 9 against 8 for a
    // target.
    EXPECT_EQ(writes()[0].payload.right(2), le(2, 2));
    cap.sent.clear();
    tab.tapTarget(2);
    EXPECT_TRUE(writes().isEmpty()) << "the stored target again writes nothing";
}

TEST_F(PatchTabs, TargetOnAnEmptiedPositionCanBeSetToOff)
{
    // The stored target is a position without a model, which differs from "FS OFF" even though
    // both are shown as row 0.
    ctl().currentPreset->qKnob.obj[0] = 1;  // position 1 holds slot 1, which is empty
    ctl().currentPreset->qKnob.param[0] = 0;
    VNQparamSetting tab;
    showTab(tab);
    EXPECT_EQ(tab.targets()->selected(), 0) << "shown as FS OFF";
    // Row 0 is already marked, yet the tap must write: the stored target is compared, not the
    // marked row.
    tab.tapTarget(0);
    ASSERT_EQ(writes().size(), 1);
    EXPECT_EQ(writes()[0].payload, le(0, 1) + le(-1, 1) + le(-1, 1) + le(-1, 4) + le(-1, 1));
}

TEST_F(PatchTabs, PedalTempoAndAClampedMaximum)
{
    VNEXPSetting tab(0);
    showTab(tab);
    // Patch Tempo is the last pedal target, whatever the number of occupied slots.
    const int tempoRow = int(tab.targets()->targets().size()) - 1;
    tab.tapTarget(tempoRow);
    ASSERT_EQ(writes().size(), 1);
    EXPECT_EQ(writes()[0].address, A::expTarget);
    EXPECT_EQ(writes()[0].payload, le(0, 1) + le(0, 1) + le(13, 1) + le(-1, 1) + le(-1, 4) + le(-1, 1));
    EXPECT_EQ(tab.range().lo, 40);
    EXPECT_EQ(tab.range().hi, 300);
    ASSERT_TRUE(tab.minSlider());
    // Target 2 on Patch Volume with a stored maximum of 150: shown 100, and moving
    // Min writes 100 as the maximum.
    auto& e = ctl().currentPreset->exp;
    // Changes the model directly, without a notice. Selecting target 2 afterwards makes the tab
    // read the new values.
    e.expTargetAlgorObjectList[1] = 12;
    e.expTargetAlgorMin[1] = 0;
    e.expTargetAlgorMax[1] = 150;
    tab.selectTarget(1);
    EXPECT_EQ(tab.range().max, 100);
    EXPECT_EQ(tab.maxSlider()->value(), 100);
    cap.sent.clear();
    VnSlider* min = tab.minSlider();
    // Aims at the value 30 in the middle of the slider's bar. Press and release at the same point
    // must give a single write.
    const QPoint at(qRound(min->xForValue(30)), qRound(min->barRect().center().y()));
    QTest::mousePress(min, Qt::LeftButton, {}, at);
    QTest::mouseRelease(min, Qt::LeftButton, {}, at);
    ASSERT_EQ(writes().size(), 1);
    const QByteArray b = writes()[0].payload;
    EXPECT_EQ(b.size(), 16);
    EXPECT_EQ(b.left(4), le(0, 2) + le(1, 2));
    // The write carries the shown maximum and not the stored one, so 150 becomes 100 with the
    // first move of Min.
    EXPECT_EQ(b.mid(8, 4), f32(100.0f));
    EXPECT_EQ(b.mid(12, 4), f32(1.0f)) << "the stored curve";
}

// A pedal aimed at a knob of a tempo-sync pair takes, and the tab shows, the
// range of the form the slot's switch gives the knob: the note values 0 to 10
// while the switch is on, the knob's own range while it is off, whatever form
// the catalogue's shared knob was last shown in.
TEST_F(PatchTabs, APedalOnATempoSyncedKnobTakesTheRangeOfTheSwitchedForm)
{
    constexpr int kMod = 9;
    constexpr int kChorusEnsemble = 201326598; // Rate (0) synced by the switch Sync (6)
    // The chain position is turned into a slot number first, because the model arrays are indexed
    // by slot and not by position.
    const int slot = ctl().getSlotID(0);
    ASSERT_GE(slot, 0);
    ctl().currentPreset->slot.mod[slot] = kMod;
    ctl().currentPreset->slot.alg[slot] = kChorusEnsemble;
    QList<VNKnobModelPtr> rates;
    // The same knob is taken from the shared catalogue and from the fixture's own, so neither can
    // keep a form left from elsewhere.
    for (VNModelManagerCenter* c : {VNModelManagerCenter::sharedInstance(), catalogue()})
        rates << c->getKnobWithIndex(kMod, kChorusEnsemble, 0);
    ASSERT_TRUE(rates[0] && rates[1]);
    const auto showRatesAs = [&](bool noteValues) {
        for (const VNKnobModelPtr& k : rates)
            k->applySyncMode(noteValues);
    };
    struct Case {
        double sync;
        bool shownAsNotes; // the form the shared knobs were last given
        double lo, hi;
        QString conversion;
    };
    // In each case the knobs are put into the form opposite to the switch. A range taken from the
    // knob's last form would therefore fail both cases.
    const QList<Case> cases = {
        {1.0, false, 0.0, 10.0, QStringLiteral("0x99999999")},
        {0.0, true, 0.1, 10.0, QStringLiteral("ValToStr_032")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sync);
        // Parameter 6 is the Sync switch, set for the current scene before the tab is built.
        ctl().setAlgParamValueWithScene(ctl().scene, slot, 6, c.sync);
        showRatesAs(c.shownAsNotes);
        VNEXPSetting tab(0);
        showTab(tab);
        int row = -1;
        const auto rows = tab.targets()->targets();
        // Finds the row by kind and position, since its index depends on which slots are occupied.
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].kind == TargetKind::Slot && rows[i].value == 0)
                row = i;
        ASSERT_GE(row, 0);
        tab.tapTarget(row);
        // The last argument chooses the end of the stored range: 0 is the minimum and 1 the
        // maximum.
        EXPECT_EQ(ctl().getExpRangeValue(0, 0, 0), c.lo);
        EXPECT_EQ(ctl().getExpRangeValue(0, 0, 1), c.hi);
        EXPECT_EQ(tab.range().lo, c.lo);
        EXPECT_EQ(tab.range().hi, c.hi);
        EXPECT_EQ(tab.range().conversion, c.conversion);
    }
    // The knobs are shared with other tests, so they go back to their own range.
    showRatesAs(false);
}

TEST_F(PatchTabs, BuildingTheDialogChangesNothing)
{
    // A parameter index past the model, an orphan pedal target, B input 6.
    auto& p = *ctl().currentPreset;
    p.qKnob.obj[2] = 0;
    p.qKnob.param[2] = 40;
    p.exp.expTargetAlgorObjectList[0] = 1;  // empty position
    p.exp.expTargetAlgorEffectNum[0] = 3;
    p.exp.expTargetAlgorMax[0] = 500;
    p.exp.expTargetAlgorCurve[0] = -1;
    p.template_.inputSource[1] = 6;
    const VNModelPreset before = p;
    PatchSettingsDialog* d = PatchSettingsDialog::open(AppNavigator::host()->surface());
    ASSERT_TRUE(d);
    for (int i = 0; i < d->getTabWidgets().size(); ++i) {
        d->selectTab(i);
        if (auto* q = qobject_cast<VNQparamSetting*>(d->getTabWidgets()[i]))
            q->selectParameter(2);
        // A notice for each shown tab makes it rebuild as well, so both building and rebuilding
        // are covered.
        GlobalEventBus::instance().fire(VNMessageNoticeEvent(int(A::presetData)));
        QTest::qWait(5);
    }
    // The first pedal tab follows the two fixed ones, so it is at index 2.
    auto* exp = qobject_cast<VNEXPSetting*>(d->getTabWidgets()[2]);
    ASSERT_TRUE(exp);
    EXPECT_EQ(exp->targets()->selected(), 0) << "an orphan target shows FS OFF";
    EXPECT_FALSE(exp->range().shown);
    EXPECT_TRUE(p == before);
    // Requests to the unit are expected while the tabs open; just writes are ruled out.
    for (const Sent& s : cap.sent)
        EXPECT_NE(s.kind, int(PresetLink::Write)) << s.address;
    EXPECT_EQ(d->getTabWidgets().size(), 5);
}

TEST_F(PatchTabs, NoticeBurstRebuildsTheShownTabOnceAndHiddenTabsNever)
{
    PatchSettingsDialog* d = PatchSettingsDialog::open(AppNavigator::host()->surface());
    ASSERT_TRUE(d);
    // Lets the work left from opening finish before the rebuild counts are taken.
    QTest::qWait(5);
    QList<int> before;
    for (auto* t : d->getTabWidgets())
        before << t->rebuildCount();
    for (int i = 0; i < 50; ++i)
        GlobalEventBus::instance().fire(VNMessageNoticeEvent(int(A::footswitchSettings)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // An empty queue alone is not enough, as the rebuild comes after delivery; a rebuild
            // alone could come before the last notices.
            return GlobalEventBus::instance().pendingCount() == 0 && d->getTabWidgets()[0]->rebuildCount() > before[0];
        },
        10000));
    QTest::qWait(20);
    // Two rebuilds are allowed because the burst may be delivered over more than one turn of the
    // event loop.
    EXPECT_LE(d->getTabWidgets()[0]->rebuildCount() - before[0], 2);
    EXPECT_GE(d->getTabWidgets()[0]->rebuildCount() - before[0], 1);
    for (int i = 1; i < before.size(); ++i)
        EXPECT_EQ(d->getTabWidgets()[i]->rebuildCount(), before[i]) << i;
}

TEST_F(PatchTabs, SubscriptionsEndWithTheDialog)
{
    // Gives objects left by earlier tests time to go, so their subscriptions are not part of the
    // starting count.
    QTest::qWait(5);
    const int before = GlobalEventBus::instance().subscriptionCount();
    PatchSettingsDialog* d = PatchSettingsDialog::open(AppNavigator::host()->surface());
    ASSERT_TRUE(d);
    EXPECT_GT(GlobalEventBus::instance().subscriptionCount(), before);
    QTest::mouseClick(d, Qt::LeftButton, {}, d->closeRect().center());
    EXPECT_EQ(PatchSettingsDialog::current(), nullptr);
    EXPECT_TRUE(spinUntil([&] {
        // Objects released with deleteLater are destroyed by a deferred event. It is sent
        // explicitly here, so the subscriptions can end while the test is still waiting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return GlobalEventBus::instance().subscriptionCount() == before;
    }));
}

TEST_F(PatchTabs, StompHasTwoPedalTabs)
{
    // The layout is set before the dialog opens, since the number of pedal tabs comes from it.
    UnitLayout::set(PresetLayout{3, 2, 12, 2, 3, 3, 1, 1});
    PatchSettingsDialog* d = PatchSettingsDialog::open(AppNavigator::host()->surface());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->getTabWidgetsNames(), QStringList({"Footswitch Settings", "Quick Access Para", "EXP1 Settings",
                                                    "EXP2 Settings"}));
    // The layout is shared by the whole process, and other tests expect the five tabs of Stage.
    UnitLayout::set(PresetLayout::stage());
}

}  // namespace
