/*
 * Drives the routing node panel through the application window with synthetic mouse and wheel
 * events and checks what arrives at a simulated unit. A test loads a shaped preset, taps a node in
 * the chain, works a row of the panel that opens, then compares the recorded writes with expected
 * payloads and waits until the unit and the local mirror agree. Window and page come from the
 * shared EditorUnderTest, while the unit session belongs to the fixture and is started and stopped
 * around each test. The suite runs once per device name, and main hands over the same socket path
 * the fixture uses.
 */
#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "Views/AppWindow.h"
#include "Views/Editor/nodes/EffectOperateParameterWidget.h"
#include "Views/Editor/nodes/tests/NodePayloads.h"
#include "Views/Global/tests/GlobalUiSupport.h"
#include "Views/testing/EditorUnitFixture.h"
#include "Widgets/controls/VnSliderApp.h"
#include "model/MessageAddress.h"
#include "model/preset/PresetByteWriter.h"
#include "provider/EffectChainProvider.h"
#include "res/VNColors.h"

// The node panel in the real window, driven by mouse events, against the
// simulated unit: the bytes the unit received, the unit's routing against the
// mirror, pixels of the header at computed points, and screenshots.
namespace {

using namespace editor_e2e;
using A = MessageAddress;
using namespace node_payloads;

// The static keeps one path for the whole process, so the fixtures' sessions and main cannot end
// up with different ones.
std::string socketPath()
{
    static const std::string path = LinkSimulatedUnit::socketPath("nodes-e2e");
    return path;
}

// A plain chain: a few models, no nodes, every source on 0, known levels.
void basePreset(vu::UnitPreset& p, const vu::Catalogue& cat)
{
    // The chain is emptied first, since the models placed next have to land in a known layout.
    // Slots 0 and 3 get the first model of the category with the same number, so those categories
    // must not be empty.
    LinkSimulatedUnit::emptyChainInSlotOrder(p);
    for (int i : {0, 3})
        LinkSimulatedUnit::placeModel(p, i, i, cat.category(i)->models.front().code);
    p.splitAddr = -1;
    p.mixAddr = -1;
    p.inputSource = {0, 0};
    p.outputSource = {0, 0};
    // Values repeat in groups of four: the level is second in an input group and first in an
    // output group, so inputParams[1] is -6 and outputParams[4] is -3. The bound taken from
    // inputParams also serves outputParams, which must be at least as long.
    for (size_t k = 0; k < p.inputParams.size(); ++k) {
        p.inputParams[k] = vu::UnitPreset::bits(k % 4 == 1 ? -6.0f : 0.0f);
        p.outputParams[k] = vu::UnitPreset::bits(k % 4 == 0 ? -3.0f : 0.0f);
    }
    p.splitMode = 0;
    for (size_t k = 0; k < p.splitParams.size(); ++k)
        p.splitParams[k] = vu::UnitPreset::bits(k < 2 ? 100.0f : k == 2 ? 46.0f : 0.0f);
    // Index 1 is A Pan. Its odd start of -11 lets the wheel test tell a step of one from a jump to
    // a round number.
    for (size_t k = 0; k < p.mixParams.size(); ++k)
        p.mixParams[k] = vu::UnitPreset::bits(k == 1 ? -11.0f : k < 6 ? 50.0f : 0.0f);
}

// Takes a point in the widget's own coordinates and scales it to device pixels. A match needs the
// exact colour, alpha aside, but may lie one pixel off in either direction, which absorbs the
// rounding of the scaled point.
bool colourNear(QWidget* w, QPointF at, QColor colour)
{
    const QImage img = w->grab().toImage();
    const QPoint c = (at * img.devicePixelRatio()).toPoint();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (img.pixelColor(c + QPoint(dx, dy)).rgb() == colour.rgb())
                return true;
    return false;
}

// The parameter is the device name the simulated unit starts with. Helpers that use ASSERT_*
// return void because the macro needs it; a failure there ends the helper, not the calling test.
class NodePanelE2E : public ::testing::TestWithParam<const char*> {
public:
    void SetUp() override { ASSERT_TRUE(unit.start(GetParam())); }
    void TearDown() override { unit.stop(); }

    // The shape runs after basePreset, so a test states just what differs from the plain chain.
    // Waiting for the old panel to go keeps a later tapNode from taking it for the one it opened.
    void load(const std::function<void(vu::UnitPreset&)>& shape = {})
    {
        const vu::Catalogue& cat = unit.sim.unit->catalogue();
        ASSERT_TRUE(unit.loadPreset(9, [&](vu::UnitPreset& p) {
            basePreset(p, cat);
            if (shape)
                shape(p);
        }));
        // The preset's arrival closes any node panel.
        ASSERT_TRUE(waitFor([&] { return page()->nodePanel() == nullptr; }));
    }

    VNEditorPage* page() const { return EditorUnderTest::get().page(); }
    EffectChainWidget* chain() const { return EditorUnderTest::get().chain(); }
    EffectChainProvider& provider() const { return chain()->provider(); }
    EffectOperateParameterWidget* panel() const { return page()->nodePanel(); }

    // Taps a node of the chain and waits for its panel.
    void tapNode(const std::function<QRectF(const ChainGeometry&)>& where, NodeKind expect)
    {
        // The position is read from the geometry at the moment of the tap, because splits and
        // mixes move with the preset. An empty rectangle means there is nothing to click and fails
        // here instead of as a timeout.
        const QRectF r = chainPixels(chain(), where(chain()->geometryShown()));
        ASSERT_FALSE(r.isEmpty());
        QTest::mouseClick(chain(), Qt::LeftButton, {}, r.center().toPoint());
        // Waits for the expected kind and not just for a panel, as the panel of the node tapped
        // before may still be open.
        ASSERT_TRUE(waitFor([&] { return panel() && panel()->shownNode() == expect; }))
            << "shown " << int(panel() ? panel()->shownNode() : NodeKind::none);
        QApplication::processEvents();
    }
    // Takes a pointer to the geometry member, so one helper serves the four inputs and outputs.
    void tapIo(QRectF ChainGeometry::*io, NodeKind expect)
    {
        tapNode([io](const ChainGeometry& g) { return g.*io; }, expect);
    }
    void tapSplit() { tapNode([](const ChainGeometry& g) { return g.splitBox; }, NodeKind::split); }
    void tapMix() { tapNode([](const ChainGeometry& g) { return g.mixBox; }, NodeKind::mix); }

    // Rows are found by their English key whatever the locale. Look a row up again after a choice
    // or a resize: the panel may have made its rows anew, and a kept pointer would be stale.
    QWidget* row(const char* key) const { return panel() ? panel()->row(QString::fromLatin1(key)) : nullptr; }
    VnSliderApp* sliderIn(const char* key) const
    {
        QWidget* r = row(key);
        return r ? r->findChild<VnSliderApp*>() : nullptr;
    }
    // Needs an open panel, unlike row(), which returns null without one.
    QStringList rowTitles() const
    {
        QStringList out;
        for (const NodeRow& r : panel()->rowSpecs())
            out << r.title;
        return out;
    }
    // Opens the real popup and reads the texts as shown, so results compare with vnTr() of the
    // keys. The popup is closed again, leaving the next click to reach the panel. The list is
    // empty when there is no dropdown or no popup opened.
    QStringList menuOf(const char* key) const
    {
        DropdownSearch* d = dropdownOf(row(key));
        if (!d)
            return {};
        QTest::mouseClick(d, Qt::LeftButton, {}, d->rect().center());
        QApplication::processEvents();
        QStringList out;
        if (DropdownPopup* popup = d->popup()) {
            for (const auto& e : popup->shownEntries())
                out << e.text;
            d->closePopup();
        }
        QApplication::processEvents();
        return out;
    }
    // Qt counts 120 units of angle delta per notch, so notches = -1 sends -120, a turn down.
    static void wheel(QWidget* w, int notches)
    {
        const QPointF at = QRectF(w->rect()).center();
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
        QApplication::processEvents();
    }
    // Both conditions are needed: with edits still pending, unit and mirror could agree on the
    // state before the edit. On a timeout, diff() names the differences.
    bool settledEqual()
    {
        return waitFor([&] { return !ctl().editWritesPending() && unit.unitEqualsMirror().isEmpty(); });
    }
    std::string diff() const { return unit.unitEqualsMirror().join("; ").toStdString(); }
    // The last word of the device name in lower case: "Corvane II Stage" gives "stage". It keeps
    // the variants' screenshots apart.
    QString name() const { return QString::fromLatin1(GetParam()).section(' ', -1).toLower(); }

    UnitSession unit{socketPath()};
};

TEST_P(NodePanelE2E, InputLevelAndBInputChainAReachTheUnitAndTheSplitPanelShowsAfterTheEcho)
{
    load();
    tapIo(&ChainGeometry::inputA, NodeKind::inputA);
    EXPECT_EQ(rowTitles(), (QStringList{"Source", "Input Channel", "Level"}));
    EXPECT_EQ(panel()->headerBox()->text(), vnTr("Input Source"));
    EXPECT_EQ(panel()->titleBox()->text(), vnTr("A Input Node"));

    // Level at its left end: -61, which reads Mute.
    VnSliderApp* level = sliderIn("Level");
    ASSERT_TRUE(level);
    // One pixel inside the left end, so that rounding cannot put the press outside the slider.
    const QPoint left(qRound(level->sliderRect().left()) + 1, qRound(level->sliderRect().center().y()));
    QTest::mousePress(level, Qt::LeftButton, {}, left);
    QTest::mouseRelease(level, Qt::LeftButton, {}, left);
    ASSERT_TRUE(waitFor([&] { return !unit.writes(A::chainInputParam).empty(); }));
    // back() takes the last write, the value that stands after the release. Parameter 1 of chain 0
    // is A's level.
    EXPECT_EQ(UnitSession::bytes(unit.writes(A::chainInputParam).back()), chainParam(0, 1, -61.0));
    EXPECT_EQ(sliderIn("Level")->getValueDescription(), vnTr("Mute"));
    ASSERT_TRUE(settledEqual()) << diff();

    // B input "Chain A": the split is selected ahead; the unit's echo places it
    // at the end of row A and the split's panel (chain A's output) shows.
    unit.sim.unit->clearRecords();
    tapIo(&ChainGeometry::inputB, NodeKind::inputB);
    ASSERT_TRUE(clickChoice(row("Source"), vnTr("Chain A")));
    ASSERT_TRUE(waitFor([&] { return !unit.writes(A::chainInputSource).empty(); }));
    // Chain 1 is B, and 5 is kInputChainA, the position of "Chain A" among B's sources.
    EXPECT_EQ(UnitSession::bytes(unit.writes(A::chainInputSource).front()), chainValue(1, 5));
    // -1 was loaded, so a 6 in the mirror shows that the unit's answer has arrived; the panel is
    // checked after that.
    ASSERT_TRUE(waitFor([&] { return ctl().currentPreset->template_.splitNodeAddr == 6; }));
    ASSERT_TRUE(waitFor([&] { return panel() && panel()->shownNode() == NodeKind::split; }));
    EXPECT_TRUE(provider().splitNodeSelected);
    EXPECT_FALSE(panel()->titleShown()) << "the split at the end of row A has no title";
    EXPECT_EQ(rowTitles().value(0), "Output To");
    // Past the re-selection delay the split keeps the selection.
    settle(EffectOperateParameterWidgetState::kReselectMs + 100);
    EXPECT_TRUE(provider().splitNodeSelected);
    ASSERT_TRUE(settledEqual()) << diff();
    saveShot(EditorUnderTest::get().window.get(), QStringLiteral("node_panel_%1_split_end_en.png").arg(name()));
}

// Covers two writes to different addresses. The channel goes out as a parameter and the source as
// a routing value, so front() finds the right message for both without clearing the records in
// between.
TEST_P(NodePanelE2E, BInputChannelThenNoneDimsRowBWithTheSameRoutingOnTheUnit)
{
    load([](vu::UnitPreset& p) { p.inputSource = {0, 1}; });
    tapIo(&ChainGeometry::inputB, NodeKind::inputB);
    EXPECT_EQ(shownText(row("Source")), vnTr("FX Return"));
    ASSERT_TRUE(clickChoice(row("Input Channel"), vnTr("Stereo")));
    ASSERT_TRUE(waitFor([&] { return !unit.writes(A::chainInputParam).empty(); }));
    // "Stereo" is at position 3 of inputChannels and goes out as the real number 3.0, in parameter
    // 0 of chain 1.
    EXPECT_EQ(UnitSession::bytes(unit.writes(A::chainInputParam).front()), chainParam(1, 0, 3.0));
    ASSERT_TRUE(settledEqual()) << diff();
    EXPECT_EQ(shownText(row("Input Channel")), vnTr("Stereo"));

    ASSERT_TRUE(clickChoice(row("Source"), vnTr("None")));
    ASSERT_TRUE(waitFor([&] { return !unit.writes(A::chainInputSource).empty(); }));
    EXPECT_EQ(UnitSession::bytes(unit.writes(A::chainInputSource).front()), chainValue(1, 6));
    ASSERT_TRUE(settledEqual()) << diff();
    EXPECT_EQ(provider().bChainState, EffectState::inActive);
    // With the source on None there is nothing to set a channel or a level for, so one row
    // remains.
    EXPECT_EQ(rowTitles(), QStringList{"Source"});
    EXPECT_EQ(panel()->shownNode(), NodeKind::inputB) << "the routing echo keeps the selection";
}

TEST_P(NodePanelE2E, WithoutTheUnitsSplitTheSelectionFallsBackToTheBInputAfterTheDelay)
{
    load();
    tapIo(&ChainGeometry::inputB, NodeKind::inputB);
    std::string error;
    // The fault makes the unit ignore one message. No split comes back, and the selection made
    // ahead has nothing to settle on. It has to be set before the choice is clicked.
    ASSERT_TRUE(unit.sim.unit->setFaults("ignore address=0x1050001 count=1", &error)) << error;
    ASSERT_TRUE(clickChoice(row("Source"), vnTr("Chain A")));
    // Until the delay is over the panel stays on the B input, header and all.
    EXPECT_TRUE(provider().splitNodeSelected);
    EXPECT_EQ(panel()->shownNode(), NodeKind::inputB);
    EXPECT_EQ(panel()->titleBox()->text(), vnTr("B Input Node"));
    // The limit of 2000 must stay above the re-selection delay, or the wait would end before the
    // fallback can happen.
    ASSERT_TRUE(waitFor([&] { return provider().inputB->hasClick; }, 2000));
    EXPECT_FALSE(provider().splitNodeSelected);
    ASSERT_TRUE(panel());
    EXPECT_EQ(panel()->shownNode(), NodeKind::inputB);
    EXPECT_EQ(panel()->headerBox()->text(), vnTr("Input Source"));
    // The mirror never got a split either: the selection ahead is a matter of the panel and leaves
    // the preset's address at -1.
    EXPECT_EQ(ctl().currentPreset->template_.splitNodeAddr, -1);
}

// Follows chain A's output through three destinations in one session. Records are cleared before a
// step whose address was already written, so that front() is that step's first write.
TEST_P(NodePanelE2E, OutputMenusPerVariantAndAChainBChoicePutsTheSplitAtTheEnd)
{
    load([](vu::UnitPreset& p) { p.outputSource = {0, 5}; });
    const bool stage = unit.variant() == "Corvane II Stage";
    // B output 5 with A on the main output reads None, with no level or pan.
    tapIo(&ChainGeometry::outputB, NodeKind::outputB);
    // bOutputKind(0, false) gives bOutput, where position 5 has no name; the panel is expected to
    // show "None" for such a value.
    EXPECT_EQ(shownText(row("Output To")), vnTr("None"));
    EXPECT_EQ(rowTitles(), QStringList{"Output To"});

    tapIo(&ChainGeometry::outputA, NodeKind::outputA);
    // The lists follow the menu's order, not the values: "FX Send" is value 1 but stands fourth on
    // the Stage. The Stomp loses the two middle entries.
    const QStringList want = stage ? QStringList{"All Output", "Unbalanced", "Balanced & Phones", "FX Send", "Chain B"}
                                   : QStringList{"Output", "FX Send", "Chain B"};
    QStringList wantShown;
    for (const QString& k : want)
        wantShown << vnTr(k);
    EXPECT_EQ(menuOf("Output To"), wantShown);

    // FX Send: the level row becomes the send level; a drag sends whole values only when they change.
    ASSERT_TRUE(clickChoice(row("Output To"), vnTr("FX Send")));
    ASSERT_TRUE(waitFor([&] { return !unit.writes(A::chainOutputSource).empty(); }));
    EXPECT_EQ(UnitSession::bytes(unit.writes(A::chainOutputSource).front()), chainValue(0, 1));
    // The rows change with the destination, so the slider must be looked up after this wait.
    ASSERT_TRUE(waitFor([&] { return rowTitles() == QStringList({"Output To", "Send Level", "Pan"}); }));
    ASSERT_TRUE(settledEqual()) << diff();
    unit.sim.unit->clearRecords();
    VnSliderApp* send = sliderIn("Send Level");
    ASSERT_TRUE(send);
    const int y = qRound(send->sliderRect().center().y());
    // The send level starts at -3, so the press at -20 is already a change and the move to -10 a
    // second one. The repeated positions in the loop must add no writes, hence at most two.
    const int x1 = qRound(send->xForValue(-20)), x2 = qRound(send->xForValue(-10));
    QTest::mousePress(send, Qt::LeftButton, {}, QPoint(x1, y));
    for (int x : {x1, x1, x2, x2, x2})
        QTest::mouseMove(send, QPoint(x, y));
    QTest::mouseRelease(send, Qt::LeftButton, {}, QPoint(x2, y));
    ASSERT_TRUE(settledEqual()) << diff();
    const auto levels = unit.writes(A::chainOutputParam);
    ASSERT_GE(levels.size(), 1u);
    EXPECT_LE(levels.size(), 2u) << "two whole values were reached";
    for (size_t i = 1; i < levels.size(); ++i)
        EXPECT_NE(UnitSession::bytes(levels[i]), UnitSession::bytes(levels[i - 1]));

    // Chain B: {0, 2}; the unit places the split at 6 and its panel shows.
    unit.sim.unit->clearRecords();
    ASSERT_TRUE(clickChoice(row("Output To"), vnTr("Chain B")));
    ASSERT_TRUE(waitFor([&] { return !unit.writes(A::chainOutputSource).empty(); }));
    // 2 is kOutChainB. The split is not part of this message; the unit places it by itself, which
    // the next wait confirms.
    EXPECT_EQ(UnitSession::bytes(unit.writes(A::chainOutputSource).front()), chainValue(0, 2));
    ASSERT_TRUE(waitFor([&] { return ctl().currentPreset->template_.splitNodeAddr == 6; }));
    ASSERT_TRUE(waitFor([&] { return panel() && panel()->shownNode() == NodeKind::split; }));
    ASSERT_TRUE(settledEqual()) << diff();
}

TEST_P(NodePanelE2E, SplitModeTwoSendsOnlyTheModeAndMixPanSendsItsParameter)
{
    // A source of 5 feeds B from chain A, so the split at 2 and the mix at 4 both stand within the
    // chain.
    load([](vu::UnitPreset& p) {
        p.splitAddr = 2;
        p.mixAddr = 4;
        p.inputSource = {0, 5};
    });
    tapSplit();
    EXPECT_EQ(rowTitles(), (QStringList{"Mode", "Level To A", "Level To B"}));
    ASSERT_TRUE(clickChoice(row("Mode"), "II"));
    ASSERT_TRUE(waitFor([&] { return !unit.writes(A::splitMode).empty(); }));
    ASSERT_TRUE(settledEqual()) << diff();
    // Counts writes to any address, after the states agree. Mode II adds two balance rows, and
    // filling them must not send their values.
    EXPECT_EQ(unit.writeCount(), 1) << "only the mode";
    // "II" is position 1 of splitModes, sent as a 32-bit integer with the low byte first.
    EXPECT_EQ(UnitSession::bytes(unit.writes(A::splitMode).front()), QByteArray::fromHex("01000000"));
    EXPECT_EQ(rowTitles(), (QStringList{"Mode", "Level To A", "Balance A", "Level To B", "Balance B"}));
    EXPECT_EQ(sliderIn("Level To A")->getValueDescription(), "100");
    EXPECT_EQ(sliderIn("Balance A")->getValueDescription(), vnTr("Center"));
    EXPECT_EQ(sliderIn("Level To B")->getValueDescription(), "100");
    EXPECT_EQ(sliderIn("Balance B")->getValueDescription(), vnTr("Center"));
    saveShot(EditorUnderTest::get().window.get(), QStringLiteral("node_panel_%1_split_en.png").arg(name()));

    // Mix: A Pan one wheel notch down from -11.
    unit.sim.unit->clearRecords();
    tapMix();
    EXPECT_EQ(rowTitles().size(), 7);
    QWidget* pan = sliderIn("A Pan");
    ASSERT_TRUE(pan);
    wheel(pan, -1);
    ASSERT_TRUE(waitFor([&] { return !unit.writes(A::mixNodeParam).empty(); }));
    // Parameter 1 goes from -11 to -12 with one notch; negative values read as left, hence "L12"
    // below.
    EXPECT_EQ(UnitSession::bytes(unit.writes(A::mixNodeParam).front()), nodeParam(1, -12.0));
    EXPECT_EQ(sliderIn("A Pan")->getValueDescription(), "L12");
    ASSERT_TRUE(settledEqual()) << diff();

    // Pixels: the header's corner border in the accent colour, the node dot's ring.
    NodeHeaderBox* header = panel()->headerBox();
    const QRectF b = header->borderRect();
    // Samples the left edge 4 units below the top corner, then the bottom edge 4 units before the
    // opposite corner. The middle of the top edge must lack the colour, which tells corner marks
    // from a full frame.
    EXPECT_TRUE(colourNear(header, b.topLeft() + QPointF(0, 4), VNColors::app_main));
    EXPECT_TRUE(colourNear(header, b.bottomRight() - QPointF(4, 0), VNColors::app_main));
    EXPECT_FALSE(colourNear(header, QPointF(b.center().x(), b.top()), VNColors::app_main)) << "no side line";
    const QRectF dot = header->iconRect();
    // Half the ring's thickness below the dot's top edge is the middle of the ring, clear of its
    // blended borders.
    EXPECT_TRUE(colourNear(header, QPointF(dot.center().x(), dot.top() + NodeHeaderBox::kRing / 2),
                           QColor::fromRgba(NodeHeaderBox::kRingColour)));
    EXPECT_TRUE(colourNear(header, dot.center(), Qt::black));
    saveShot(EditorUnderTest::get().window.get(), QStringLiteral("node_panel_%1_mix_en.png").arg(name()));
}

// Rows may clamp what they show but must not store or send the clamped value. Otherwise just
// looking at a node would alter the user's preset.
TEST_P(NodePanelE2E, OpeningEveryPanelOnOddValuesChangesNothing)
{
    // B input None, values outside the rows' ranges, mode 7.
    load([](vu::UnitPreset& p) {
        p.inputSource = {0, 6};
        // Value 1 sends A to FX Send, which makes the panel read the parameter group starting at
        // index 4.
        p.outputSource = {1, 0};
        p.inputParams[1] = vu::UnitPreset::bits(-90.0f);
        p.outputParams[4] = vu::UnitPreset::bits(30.0f);  // chain A, FX Send, level
        p.outputParams[5] = vu::UnitPreset::bits(75.0f);  // and pan
    });
    const VNModelPresetTemplate before = ctl().currentPreset->template_;
    const EffectState dim = provider().bChainState;
    EXPECT_EQ(dim, EffectState::inActive);
    tapIo(&ChainGeometry::inputA, NodeKind::inputA);
    EXPECT_EQ(sliderIn("Level")->getValueDescription(), vnTr("Mute")) << "-90 shows clamped";
    tapIo(&ChainGeometry::inputB, NodeKind::inputB);
    EXPECT_EQ(rowTitles(), QStringList{"Source"});
    tapIo(&ChainGeometry::outputA, NodeKind::outputA);
    // 30 is cut to the upper end of 20, and the pan of 75 to 50 on the right.
    EXPECT_EQ(sliderIn("Send Level")->getValueDescription(), "20dB");
    EXPECT_EQ(sliderIn("Pan")->getValueDescription(), "R50");
    tapIo(&ChainGeometry::outputB, NodeKind::outputB);
    EXPECT_EQ(provider().bChainState, dim);
    saveShot(EditorUnderTest::get().window.get(), QStringLiteral("node_panel_%1_output_en.png").arg(name()));

    load([](vu::UnitPreset& p) {
        p.splitAddr = 1;
        p.mixAddr = 5;
        p.inputSource = {0, 5};
        p.splitMode = 7;
        p.mixParams[0] = vu::UnitPreset::bits(250.0f);
    });
    const VNModelPresetTemplate nodes = ctl().currentPreset->template_;
    tapSplit();
    // Mode 7 lies outside the two entries of splitModes and is shown as the first, while the
    // preset keeps the 7.
    EXPECT_EQ(shownText(row("Mode")), "I");
    tapMix();
    EXPECT_EQ(sliderIn("A Level")->getValueDescription(), "100");
    // Leaves time for a delayed write to turn up; without the pause the count of zero could be
    // read too early.
    settle(100);
    EXPECT_EQ(unit.writeCount(), 0);
    // Compares the whole template, so a clamped 250 or a corrected mode written back to the mirror
    // would fail here even if it was never sent.
    EXPECT_TRUE(ctl().currentPreset->template_ == nodes);
    EXPECT_TRUE(unit.unitEqualsMirror().isEmpty()) << diff();
    Q_UNUSED(before);
}

TEST_P(NodePanelE2E, ScreenshotsInChinese)
{
    // The panel looks its texts up when it is made: make it anew in Chinese.
    VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
    load([](vu::UnitPreset& p) {
        p.splitAddr = 2;
        p.mixAddr = 4;
        p.inputSource = {0, 5};
    });
    tapIo(&ChainGeometry::inputA, NodeKind::inputA);
    EXPECT_EQ(panel()->titleBox()->text(), vnTr("A Input Node"));
    // Guards the check above: were the Chinese text missing, both sides could be the English key
    // and still match.
    EXPECT_NE(vnTr("A Input Node"), "A Input Node");
    saveShot(EditorUnderTest::get().window.get(), QStringLiteral("node_panel_%1_input_zh.png").arg(name()));
    tapMix();
    saveShot(EditorUnderTest::get().window.get(), QStringLiteral("node_panel_%1_mix_zh.png").arg(name()));
    tapIo(&ChainGeometry::outputA, NodeKind::outputA);
    // The row is found by its English key, but the choice is clicked by its translated text.
    ASSERT_TRUE(clickChoice(row("Output To"), vnTr("FX Send")));
    ASSERT_TRUE(waitFor([&] { return !unit.writes(A::chainOutputSource).empty(); }));
    EXPECT_EQ(UnitSession::bytes(unit.writes(A::chainOutputSource).front()), chainValue(0, 1))
        << "the same bytes in Chinese";
    ASSERT_TRUE(settledEqual()) << diff();
    tapSplit();
    saveShot(EditorUnderTest::get().window.get(), QStringLiteral("node_panel_%1_split_zh.png").arg(name()));
}

// Widths given in design units follow the window's width (x width / 1300):
// the open panel's rows are made again at the new size, with their values.
TEST_P(NodePanelE2E, RowWidthsFollowAResizedWindow)
{
    AppWindow* window = EditorUnderTest::get().window.get();
    // The window is shared between tests, so its resizable state is kept and put back at the end.
    const bool resizable = window->isResizable();
    window->setResizable(true);
    // Widths are rounded to whole pixels: 280 x 1920 / 1300 = 413.5 gives 414, and 200 x 1920 /
    // 1300 = 295.4 gives 295. At 1300 the design units apply unchanged.
    struct Case {
        QSize window;
        int slider, field;  // 280 and 200 design units
    } cases[] = {{{1920, 1080}, 414, 295}, {{1600, 900}, 345, 246}, {{1300, 740}, 280, 200}};
    for (const char* locale : {"en_US", "zh_CN"}) {
        // The locale is set before the panel is opened, since its texts are looked up when it is
        // made.
        VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
        load();
        tapIo(&ChainGeometry::inputA, NodeKind::inputA);
        const QStringList titles = rowTitles();
        for (const Case& c : cases) {
            window->resize(c.window);
            // Slider and dropdown are looked up on each poll because the resize makes the rows
            // anew. The field's width is that of the dropdown's parent, not of the dropdown
            // itself.
            ASSERT_TRUE(waitFor([&] {
                VnSliderApp* level = sliderIn("Level");
                DropdownSearch* channel = dropdownOf(row("Input Channel"));
                return level && channel && level->width() == c.slider && channel->parentWidget()->width() == c.field;
            })) << c.window.width() << ": slider " << (sliderIn("Level") ? sliderIn("Level")->width() : -1);
            EXPECT_EQ(rowTitles(), titles);
            EXPECT_EQ(panel()->shownNode(), NodeKind::inputA);
            // The rows stay inside the panel.
            QWidget* level = sliderIn("Level");
            // Maps the slider's right edge into the panel's coordinates, which also counts the
            // offsets of the widgets in between.
            EXPECT_LE(level->mapTo(panel(), QPoint(level->width(), 0)).x(), panel()->width()) << c.window.width();
            settle(60);
            saveShot(window, QStringLiteral("node_panel_%1_input_%2x%3_%4.png")
                                 .arg(name())
                                 .arg(c.window.width())
                                 .arg(c.window.height())
                                 .arg(QString::fromLatin1(locale).left(2)));
        }
    }
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    window->setResizable(resizable);
}

// The names must be ones the simulated unit can start as. Their last words should differ, since
// name() builds the screenshot file names from them.
INSTANTIATE_TEST_SUITE_P(Variants, NodePanelE2E, ::testing::Values("Corvane II Stage", "Corvane II Stomp"));

}  // namespace

// Passes the fixture's socket path on, so that the editor and the simulated unit meet at the same
// place.
int main(int argc, char** argv)
{
    return runEditorE2E(argc, argv, "kx264-nodes-e2e", socketPath());
}
