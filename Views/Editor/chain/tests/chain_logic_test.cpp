/*
 * Checks the effect chain from its data up to its drawing: how slots, split and mix are laid out
 * in two rows, how drops and drags change the preset, which wires are drawn, and how the widget
 * repaints and animates. Each test starts from a preset control given by freshControl() and, where
 * sending matters, a Capture whose recorded writes are compared. Changes go through
 * EffectChainProvider, whose rows are rebuilt after a change, so items and cells are looked up
 * again by position. Widget tests drive the same path with mouse events, and the motion tests step
 * a manual clock instead of waiting.
 */
#include "vn_components_package/AnimationTimeline.h"
#include <QDir>
#include <gtest/gtest.h>

#include <QPainterPath>
#include <QTest>

#include "Views/Editor/chain/EffectChainDragController.h"
#include "Views/Editor/chain/EffectChainGeometry.h"
#include "Views/Editor/chain/EffectChainWidget.h"
#include "model/MessageAddress.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/edit_tests/EditFixture.h"
#include "provider/EffectChainProvider.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

using namespace edits;
using A = MessageAddress;

namespace {

// Bundles the provider's own I/O nodes and placeholders for the row builder. The builder sets
// visibility and selectability on these same objects, which is why a test can read the result from
// p after build().
EffectChainFixedItems fixed(EffectChainProvider& p)
{
    return {p.inputA, p.outputA, p.inputB, p.outputB, p.leadingPlaceholder, p.trailingPlaceholder};
}

// A row as text: s<position> for slots, S and M for the nodes, _ for a placeholder.
QString rowText(const EffectList& row)
{
    // Only slots carry a number, taken from realIndex, so a node put into a row shifts the text
    // but not the slot numbers: split 2 and mix 2 give "s0 s1 S M s2 s3 s4 s5".
    QStringList out;
    for (const auto& i : row.items) {
        switch (i->effectType) {
        case EffectType::split: out << "S"; break;
        case EffectType::mix: out << "M"; break;
        case EffectType::placeholder: out << "_"; break;
        default: out << QString("s%1").arg(i->realIndex);
        }
    }
    return out.join(' ');
}

// Encodes a value with the preset's own byte writer, so an expected payload can be compared byte
// for byte with a captured write, negative places such as -1 included.
QByteArray int32(int v)
{
    PresetByteWriter w;
    w.i32(v);
    return w.data();
}

// Keeps the captured writes to one address in the order they were sent, so a test can check both
// their number and their payload without being disturbed by writes to other addresses.
QList<Sent> writesTo(const Capture& cap, quint32 address)
{
    QList<Sent> out;
    for (const Sent& s : cap.writes())
        if (s.address == address)
            out.append(s);
    return out;
}

}  // namespace

TEST(ChainRows, NodesPlaceholdersLogicIndexAndIoNodesFollowTheRouting)
{
    // One routing and what must be shown for it. A place n from 0 to 6 puts the node in front of
    // slot n of row A, 6 being behind the last slot, and -1 means no node. A split puts a
    // placeholder at the front of row B and a mix puts one at its end.
    struct Case {
        int split, mix;
        const char* rowA;
        const char* rowB;
        bool outA, inB, outB;      // visible
        bool outASel, inBSel, outBSel;  // selectable
    };
    const Case cases[] = {
        {-1, -1, "s0 s1 s2 s3 s4 s5", "s6 s7 s8 s9 s10 s11", true, true, true, true, true, true},
        {6, -1, "s0 s1 s2 s3 s4 s5 S", "_ s6 s7 s8 s9 s10 s11", false, false, true, false, false, true},
        {2, 2, "s0 s1 S M s2 s3 s4 s5", "_ s6 s7 s8 s9 s10 s11 _", true, false, false, true, false, false},
        {0, 6, "S s0 s1 s2 s3 s4 s5 M", "_ s6 s7 s8 s9 s10 s11 _", true, false, false, true, false, false},
        {-1, 0, "M s0 s1 s2 s3 s4 s5", "s6 s7 s8 s9 s10 s11 _", true, true, false, true, true, false},
        {3, 5, "s0 s1 s2 S s3 s4 M s5", "_ s6 s7 s8 s9 s10 s11 _", true, false, false, true, false, false},
        // Places from the unit outside -1..6 are shown clamped.
        {9, -4, "s0 s1 s2 s3 s4 s5 S", "_ s6 s7 s8 s9 s10 s11", false, false, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("split %1 mix %2").arg(c.split).arg(c.mix).toStdString());
        // A new provider for each case, because the builder leaves its flags on the provider's
        // fixed items and they would otherwise carry over into the next case.
        EffectChainProvider p;
        EffectChainRowsInput in;
        in.hasPreset = true;
        in.splitAddr = c.split;
        in.mixAddr = c.mix;
        in.inputSourceA = 0;
        in.inputSourceB = 0;
        const EffectChainRows rows = EffectChainRowsBuilder::build(in, fixed(p));
        ASSERT_EQ(rows.list.size(), 2);
        EXPECT_EQ(rowText(rows.list[0]), c.rowA);
        EXPECT_EQ(rowText(rows.list[1]), c.rowB);
        // logicIndex counts cells, nodes and placeholders included, and runs on from row A into
        // row B. With split 6 row A has 7 cells, so row B's placeholder has logicIndex 7 while its
        // first slot still has realIndex 6.
        int logic = 0;
        for (const auto& row : rows.list)
            for (const auto& item : row.items)
                EXPECT_EQ(item->logicIndex, logic++);
        EXPECT_TRUE(p.inputA->isVisibity);
        // Without a mix, a split at 6 hides output A, as the whole of row A then runs into row B.
        // Any split hides input B, and any mix hides output B.
        EXPECT_EQ(p.outputA->isVisibity, c.outA);
        EXPECT_EQ(p.inputB->isVisibity, c.inB);
        EXPECT_EQ(p.outputB->isVisibity, c.outB);
        EXPECT_EQ(p.outputA->selectable, c.outASel);
        EXPECT_EQ(p.inputB->selectable, c.inBSel);
        EXPECT_EQ(p.outputB->selectable, c.outBSel);
        // Holds for the clamped case too: 9 becomes 6 and gives a split node, while -4 becomes -1
        // and gives no mix node.
        EXPECT_EQ(rows.splitNode != nullptr, c.split >= 0);
        EXPECT_EQ(rows.mixNode != nullptr, c.mix >= 0);
    }
}

TEST(ChainRows, RowBIsInactiveOnlyWhenFedByNothing)
{
    // The first case is the inactive one; each of the others changes just one of its three values,
    // which is enough to make row B active.
    struct Case {
        int inA, inB, split;
        EffectState want;
    };
    const Case cases[] = {{0, 6, -1, EffectState::inActive},
                          {0, 6, 3, EffectState::active},
                          {2, 6, -1, EffectState::active},
                          {0, 0, -1, EffectState::active}};
    for (const Case& c : cases) {
        EffectChainProvider p;
        EffectChainRowsInput in;
        in.hasPreset = true;
        in.inputSourceA = c.inA;
        in.inputSourceB = c.inB;
        in.splitAddr = c.split;
        const EffectChainRows rows = EffectChainRowsBuilder::build(in, fixed(p));
        EXPECT_EQ(rows.bChainState, c.want);
        // The state is stored on the row result and on each item of row B alike, and the two must
        // agree. Row A stays active whatever feeds row B.
        for (const auto& item : rows.list[1].items)
            EXPECT_EQ(item->state, c.want);
        for (const auto& item : rows.list[0].items)
            EXPECT_EQ(item->state, EffectState::active);
    }
}

TEST(ChainRows, ProviderReadsSlotsAndKeepsTheDraggedLook)
{
    auto& c = freshControl();
    EffectChainProvider p(&c);
    p.initData();
    // The fixture holds models at positions 0, 3 and 7.
    QList<int> filled;
    for (const auto& row : p.list)
        for (const auto& item : row.items)
            if (item->effectType == EffectType::effect)
                filled << item->realIndex;
    EXPECT_EQ(filled, (QList<int>{0, 3, 7}));
    // initData() builds the row items anew, so the look of a dragged item has to be carried over
    // to the item that takes its place. Without that, a rebuild in the middle of a drag would show
    // the tile as if it were at rest. The neighbour at index 2 shows that the flag does not
    // spread.
    p.setDraggingDelete(true, p.list[0].items[3], false);
    p.initData();
    EXPECT_TRUE(p.list[0].items[3]->hasDrag);
    EXPECT_FALSE(p.list[0].items[2]->hasDrag);
}

TEST(ChainDrop, SideBoundaries)
{
    // The middle band is 20 wide and ends at s itself, both ends included: with s = 300, 279 is
    // left, 280 to 300 is middle and 301 is right.
    const double s = 300;
    EXPECT_EQ(dropSideFor(s - 21, s), WillAcceptState::left);
    EXPECT_EQ(dropSideFor(s - 20, s), WillAcceptState::middle);
    EXPECT_EQ(dropSideFor(s, s), WillAcceptState::middle);
    EXPECT_EQ(dropSideFor(s + 1, s), WillAcceptState::right);
}

TEST(ChainDrop, ASlotIsSelectedWhereItLanded)
{
    // A plain move puts the slot behind position `to`, and -1 stands for in front of the first
    // position. Moving 6 behind 1 turns 0 1 2 ... 6 into 0 1 6 2 ..., so the slot is found at 2.
    // Moving 1 behind 6 first closes the gap at 1, so it ends at 6 itself.
    struct Case {
        int from, to;
        bool swap;
        int selected;
    };
    const Case cases[] = {
        {1, 6, false, 6},   // left to right: the target
        {6, 1, false, 2},   // right to left: behind the target, where the slot now is
        {4, -1, false, 0},  // in front of the first position
        {2, 9, true, 9},    // a swap: the target
        {3, 3, false, 3},   // a left drop on the right neighbour
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(QString("%1 -> %2").arg(k.from).arg(k.to).toStdString());
        Capture cap;
        auto& c = freshControl();
        // With the identity order each slot's ID equals its first position, so after the move
        // getSlotID(selected) can be compared directly with `from`.
        c.currentPreset->slot.seq = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        EffectChainProvider p(&c);
        p.onAccept(0, 0, k.from, k.to, EffectType::effect, EffectType::effect, k.swap);
        EXPECT_EQ(c.selectModelIndex, k.selected);
        // The slot that moved is the one now selected.
        if (k.from != k.to) {
            EXPECT_EQ(c.getSlotID(k.selected), k.from);
        }
        // A move onto its own place must not send an unchanged order; any other move sends the
        // whole order in one write.
        EXPECT_EQ(writesTo(cap, A::chainOrder).size(), k.from == k.to ? 0 : 1);
    }
}

TEST(ChainNodes, SplitNeverStandsAfterMix)
{
    // Places before the move, the node that is moved and where to, and both places afterwards. The
    // moved node gets the place asked for, limited to 6, and the other node gives way: split to 3
    // with the mix at 1 gives 3 and 3. Equal places are allowed, the split then standing in front
    // of the mix.
    struct Case {
        const char* name;
        int split, mix;
        bool moveSplit;
        int to;
        int wantSplit, wantMix;
    };
    const Case cases[] = {
        {"split placed past the mix pushes it on", -1, 1, true, 3, 3, 3},
        {"split at the end takes the mix along", 2, 5, true, 6, 6, 6},
        {"mix placed before the split pushes it back", 3, -1, false, 1, 1, 1},
        {"mix at 0 takes the split along", 2, -1, false, 0, 0, 0},
        {"a place above the row is stored as 6", -1, -1, true, 9, 6, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Capture cap;
        auto& c = freshControl();
        c.currentPreset->template_.splitNodeAddr = k.split;
        c.currentPreset->template_.mixerNodeAddr = k.mix;
        EffectChainProvider p(&c);
        p.initData();
        if (k.moveSplit)
            p.setSplitNodeAddr(k.to, 0);
        else
            p.setMixNodeAddr(k.to, 0);
        const auto& t = c.currentPreset->template_;
        EXPECT_EQ(t.splitNodeAddr, k.wantSplit);
        EXPECT_EQ(t.mixerNodeAddr, k.wantMix);
        // The order rule only applies when both nodes are in the row, since -1 for an absent node
        // would compare as the smaller place.
        if (t.splitNodeAddr >= 0 && t.mixerNodeAddr >= 0) {
            EXPECT_LE(t.splitNodeAddr, t.mixerNodeAddr);
        }
        // Setting a place changes only the preset in memory. The two places are sent when a drag
        // is released, so a node can follow the pointer without a write for each step.
        EXPECT_TRUE(cap.writes().isEmpty()) << "live moves send nothing";
    }
}

TEST(ChainNodes, TheMixFirstInRowMovesAsideForASplitAtZero)
{
    auto& c = freshControl();
    c.currentPreset->template_.mixerNodeAddr = 0;
    EffectChainProvider p(&c);
    p.initData();
    // This is the exception to equal places being left alone: a split set to 0 while the mix
    // already stands at 0 pushes the mix to 1, whereas a mix moved to 0 behind a split leaves both
    // at 0.
    p.setSplitNodeAddr(0, 0);
    EXPECT_EQ(c.currentPreset->template_.splitNodeAddr, 0);
    EXPECT_EQ(c.currentPreset->template_.mixerNodeAddr, 1);
}

namespace {

// A provider over the fixture whose rows are rebuilt at every notice, as the
// chain view does.
struct DragFixture {
    // The members are built in the order they are declared and each needs the one before it: the
    // provider takes the control and the drag controller takes the provider. Changing this order
    // would hand out objects that do not exist yet.
    Capture cap;
    VNModelPresetControl& c = freshControl();
    EffectChainProvider p{&c};
    EffectChainDragController drag{p};
    DragFixture(int split = -1, int mix = -1)
    {
        c.currentPreset->template_.splitNodeAddr = split;
        c.currentPreset->template_.mixerNodeAddr = mix;
        // The lambda holds `this`, so a DragFixture must stay where it was built. The connection
        // ends together with p, which is also its context object.
        QObject::connect(&p, &EffectChainProvider::changed, &p, [this] { p.initData(); });
        p.initData();
    }
    // Finds a cell of row A by its place on screen, nodes included. Rows are remade after each
    // change, so the result is only right for the row as it stands at the time of the call.
    EffectItemPtr rowA(int logicIndex) const
    {
        for (const auto& i : p.list[0].items)
            if (i->logicIndex == logicIndex)
                return i;
        return nullptr;
    }
    // Finds a slot in either row by its chain position. The type check passes over nodes and
    // placeholders, so only a filled or an empty slot can match. Gives null when there is none.
    EffectItemPtr slotAt(int position) const
    {
        for (const auto& row : p.list)
            for (const auto& i : row.items)
                if ((i->effectType == EffectType::effect || i->effectType == EffectType::none) && i->realIndex == position)
                    return i;
        return nullptr;
    }
};

}  // namespace

TEST(ChainDragRules, BInputOverASlotPlacesTheSplitAndSendsBothPlacesOnceAtTheEnd)
{
    DragFixture f;
    // The second argument is true for I/O nodes and false for items of the rows, both here and in
    // enter().
    ASSERT_TRUE(f.drag.start(f.p.inputB, true));
    EXPECT_TRUE(f.drag.enter(f.slotAt(3), false));
    EXPECT_EQ(f.c.currentPreset->template_.splitNodeAddr, 3);
    EXPECT_TRUE(f.cap.writes().isEmpty());
    f.drag.release(WillAcceptState::middle);
    // Both places are sent even though only the split changed: 3 for the split and -1 for the mix
    // that is not there.
    EXPECT_EQ(writesTo(f.cap, A::splitNodePosition), (QList<Sent>{{PresetLink::Write, A::splitNodePosition, int32(3)}}));
    EXPECT_EQ(writesTo(f.cap, A::mixNodePosition), (QList<Sent>{{PresetLink::Write, A::mixNodePosition, int32(-1)}}));
    EXPECT_EQ(f.c.currentPreset->slot.seq, fixturePreset()->slot.seq) << "the chain order stays";
    EXPECT_TRUE(f.p.splitNodeSelected);
    EXPECT_FALSE(f.drag.active());
}

TEST(ChainDragRules, ASplitLetGoWithoutAMoveLeavesTheRowWithOneWriteOfEachPlace)
{
    DragFixture f(2, 4);
    const EffectItemPtr split = f.p.splitNode;
    // No hover moves the split after this start, and the release takes that as pulling it out of
    // the row. The place therefore goes from 2 to -1, while the mix is sent again with its
    // unchanged 4.
    ASSERT_TRUE(f.drag.start(split, false));
    // Over row B: refused.
    EXPECT_FALSE(f.drag.enter(f.slotAt(8), false));
    f.drag.release(WillAcceptState::middle);
    EXPECT_EQ(f.c.currentPreset->template_.splitNodeAddr, -1);
    EXPECT_EQ(writesTo(f.cap, A::splitNodePosition).size(), 1);
    EXPECT_EQ(writesTo(f.cap, A::splitNodePosition)[0].payload, int32(-1));
    EXPECT_EQ(writesTo(f.cap, A::mixNodePosition).size(), 1);
    EXPECT_EQ(writesTo(f.cap, A::mixNodePosition)[0].payload, int32(4));
    // With the split gone the B input is shown again, and it takes over the selection.
    EXPECT_TRUE(f.p.inputB->hasClick);
}

TEST(ChainDragRules, ASplitMovedByAHoverStaysWhereItWasLetGo)
{
    DragFixture f(2, -1);
    ASSERT_TRUE(f.drag.start(f.p.splitNode, false));
    // Over the A input: moved to 0, the hover itself refused.
    EXPECT_FALSE(f.drag.enter(f.p.inputA, true));
    EXPECT_EQ(f.c.currentPreset->template_.splitNodeAddr, 0);
    f.drag.release(WillAcceptState::middle);
    ASSERT_EQ(writesTo(f.cap, A::splitNodePosition).size(), 1);
    EXPECT_EQ(writesTo(f.cap, A::splitNodePosition)[0].payload, int32(0));
}

TEST(ChainDragRules, EffectHoverRules)
{
    DragFixture f(2, 4);
    // The items are fetched again for each hover. One kept from before start() would belong to
    // rows that have since been replaced.
    ASSERT_TRUE(f.drag.start(f.slotAt(0), false));
    EXPECT_FALSE(f.drag.enter(f.slotAt(0), false)) << "its own cell, remade by the drag start";
    EXPECT_FALSE(f.drag.enter(f.p.splitNode, false)) << "never on a node";
    EXPECT_FALSE(f.drag.enter(f.p.mixNode, false));
    EXPECT_FALSE(f.drag.enter(f.p.outputA, true));
    EXPECT_TRUE(f.drag.enter(f.slotAt(9), false));
    EXPECT_TRUE(f.drag.enter(f.p.leadingPlaceholder, false));
    // A drop on a placeholder changes nothing.
    f.drag.release(WillAcceptState::middle);
    EXPECT_TRUE(f.cap.writes().isEmpty());
    EXPECT_FALSE(f.p.isDragging);
}

TEST(ChainDragRules, EscapeEndsTheDragOnceAndNoFlagStays)
{
    DragFixture f;
    ASSERT_TRUE(f.drag.start(f.slotAt(3), false));
    EXPECT_TRUE(f.p.isDragging);
    f.drag.enter(f.slotAt(5), false);
    // A cancel may be followed by another one or by the mouse button's release, as happens when
    // Escape is pressed with the button still down. Whatever comes after the first cancel must
    // find no drag and change nothing.
    f.drag.cancel();
    f.drag.cancel();
    f.drag.release(WillAcceptState::left);
    EXPECT_FALSE(f.p.isDragging);
    EXPECT_FALSE(f.drag.active());
    EXPECT_TRUE(f.cap.writes().isEmpty());
    for (const auto& row : f.p.list)
        for (const auto& i : row.items)
            EXPECT_FALSE(i->hasDrag);
}

TEST(ChainDragRules, NoDragOutsideSceneZero)
{
    DragFixture f;
    // The scene is set straight on the control and read when a drag starts, so no rebuild is
    // needed between these calls.
    f.c.scene = 2;
    EXPECT_FALSE(f.drag.start(f.slotAt(3), false));
    EXPECT_FALSE(f.drag.start(f.p.inputB, true));
    f.c.scene = 0;
    EXPECT_FALSE(f.drag.start(f.slotAt(1), false)) << "an empty slot is no drag source";
    EXPECT_FALSE(f.drag.start(f.p.inputA, true));
}

TEST(ChainCopyBuffer, PasteWithAnEmptyBufferSendsNothing)
{
    Capture cap;
    auto& c = freshControl();
    EffectChainProvider p(&c);
    // The paste target is a slot ID, not a position, hence getSlotID(1). With nothing copied the
    // call returns false and sends nothing; after copy() the same call succeeds with a single slot
    // data write.
    EXPECT_FALSE(p.paset(c.getSlotID(1)));
    EXPECT_TRUE(cap.writes().isEmpty());
    p.copy(0, kComp, 1, kCompAlg, QList<double>(25, 1.0));
    EXPECT_TRUE(p.paset(c.getSlotID(1)));
    EXPECT_EQ(writesTo(cap, A::slotData).size(), 1);
    p.clearCopyData();
    // Clearing must empty both halves of the buffer, the slot data and the parameters, so that a
    // later paste finds nothing to combine.
    EXPECT_FALSE(p.slotIdData.has_value());
    EXPECT_FALSE(p.paramsData.has_value());
}

TEST(ChainPictures, NamesFollowTheCategory)
{
    // The category is put into the file name in lower case with its space as an underscore. A
    // button that is off is different: its name leaves the category out.
    EXPECT_EQ(ChainPictures::tile("PRE AMP", true), "assets/image/Edit-EffectChain/edit_chain_icon_pre_amp_on.png");
    EXPECT_EQ(ChainPictures::tile("PRE AMP", false), "assets/image/Edit-EffectChain/edit_chain_icon_pre_amp_off.png");
    EXPECT_EQ(ChainPictures::button("PRE AMP", true), "assets/image/Edit-EffectChain/edit_chain_btn_pre_amp_on.png");
    EXPECT_EQ(ChainPictures::button("PRE AMP", false), "assets/image/Edit-EffectChain/edit_chain_btn_module_off.png");
}

// ---- Wiring

namespace {

// Lists the path's elements in drawing order. For a curve, QPainterPath also stores the control
// points as elements, so these appear in the list next to the corners and ends of the lines.
QList<QPointF> points(const QPainterPath& p)
{
    QList<QPointF> out;
    for (int i = 0; i < p.elementCount(); ++i) {
        const auto e = p.elementAt(i);
        out.append(QPointF(e.x, e.y));
    }
    return out;
}

// Looks for a point anywhere in the path, allowing 0.01 on each axis because rounded corners come
// from floating-point arithmetic. The order of points is not checked, so tests that care about an
// end compare first() or last().
bool hasPoint(const QPainterPath& p, QPointF want)
{
    for (const QPointF& q : points(p))
        if (std::abs(q.x() - want.x()) < 0.01 && std::abs(q.y() - want.y()) < 0.01)
            return true;
    return false;
}

}  // namespace

TEST(ChainWires, PathsPerCase)
{
    // W is the width of the chain and w that of an I/O node, so a plain wire runs from 46 to 800 -
    // 46 = 754. yA and yB are the heights of the two rows' wires.
    const double W = 800, w = 46;
    const double yA = 35, yB = 121;
    {
        SCOPED_TRACE("no node: two straight wires");
        WireInput in;
        in.W = W;
        const QPainterPath p = chainWires(in);
        EXPECT_EQ(points(p), (QList<QPointF>{{w, yA}, {W - w, yA}, {w, yB}, {W - w, yB}}));
    }
    {
        SCOPED_TRACE("split at 6: row A runs into row B");
        WireInput in;
        in.W = W;
        in.split = 6;
        in.splitX = 660;
        const QPainterPath p = chainWires(in);
        // The column of a node is the middle of its 70 wide cell: 660 + 35 = 695.
        const double cS = 695;
        EXPECT_EQ(points(p).first(), QPointF(w, yA));
        EXPECT_TRUE(hasPoint(p, {cS, yA}));
        EXPECT_TRUE(hasPoint(p, {cS, yA + 33}));
        EXPECT_TRUE(hasPoint(p, {cS - 10, 78}));  // onto the gap line
        // The wire drops from row A, turns on a radius of 10 and runs left between the rows: 685 -
        // (800 - 70 - 92 - 10) = 57. Another turn takes it to x = 47, down to row B and then right
        // again, ending at 57 + 709 = 766.
        const double left = cS - 10 - (W - 70 - 2 * w - 10);
        EXPECT_TRUE(hasPoint(p, {left, 78}));
        EXPECT_TRUE(hasPoint(p, {left - 10, 88}));
        EXPECT_TRUE(hasPoint(p, {left - 10, 111.5}));
        EXPECT_EQ(points(p).last(), QPointF(left + (W - w - 35 - 10), 121.5));
        // Nothing reaches the hidden A output.
        for (const QPointF& q : points(p))
            if (q.y() == yA) {
                EXPECT_LE(q.x(), cS);
            }
    }
    {
        SCOPED_TRACE("split at 3 with a mix: branch runs to the mix");
        WireInput in;
        in.W = W;
        in.split = 3;
        in.splitX = 300;
        in.mix = 5;
        in.mixX = 500;
        const QPainterPath p = chainWires(in);
        // With a split inside the row, row A's own wire still goes all the way to its output; only
        // the branch leaves at x = 335.
        EXPECT_TRUE(hasPoint(p, {W - w, yA}));
        EXPECT_TRUE(hasPoint(p, {335, 68}));
        EXPECT_TRUE(hasPoint(p, {325, 78}));
        // The branch runs back by the distance from the I/O node to the split: 325 - (300 - 46) =
        // 71. From there it goes along row B for 500 - 35 - 20 = 445, to x = 516.
        EXPECT_TRUE(hasPoint(p, {325 - (300 - w), 78}));
        EXPECT_TRUE(hasPoint(p, {325 - (300 - w) - 10 + 10 + (500 - 35 - 20), 121.5}));
        // The mix path comes back to just right of the split's column.
        EXPECT_EQ(points(p).last(), QPointF(300 + 35 + 10, yB));
    }
    {
        SCOPED_TRACE("split at 0 without a mix: straight down, then along row B");
        WireInput in;
        in.W = W;
        in.split = 0;
        in.splitX = 60;
        const QPainterPath p = chainWires(in);
        // At 0 there is no slot in front of the split to lead the wire back under, so it goes down
        // at x = 60 + 35 = 95, turns into row B at 105 and ends at 105 + 800 - 92 - 60 = 753.
        EXPECT_TRUE(hasPoint(p, {95, yA + 76}));
        EXPECT_TRUE(hasPoint(p, {105, 121}));
        EXPECT_EQ(points(p).last(), QPointF(105 + W - 2 * w - 60, 121));
    }
    {
        SCOPED_TRACE("mix without a split: row B's wire reaches x = 0");
        WireInput in;
        in.W = W;
        in.mix = 6;
        in.mixX = 700;
        const QPainterPath p = chainWires(in);
        // The mix column is 700 + 35 = 735. The path comes up to it from row B, and its last point
        // is the far left end of that row.
        EXPECT_TRUE(hasPoint(p, {735, yA + 76}));
        EXPECT_EQ(points(p).last(), QPointF(0, yB));
    }
}

TEST(ChainLayout, RowsSitBetweenTheIoNodesWithEqualSpaceAround)
{
    EffectChainProvider p;
    EffectChainRowsInput in;
    in.hasPreset = true;
    in.splitAddr = 3;
    const EffectChainRows rows = EffectChainRowsBuilder::build(in, fixed(p));
    const ChainGeometry g = layoutChain(rows.list, 800);
    // A split without a mix adds one cell to each row: the node to row A and the leading
    // placeholder to row B. Index 3 is therefore the split and index 7 the first cell of row B.
    ASSERT_EQ(g.cells.size(), 7 + 7);
    // Row A: 7 cells over 800 - 2 x 46.
    const double around = (800 - 92 - 7 * 70) / 7.0;
    // Half of the free space stands at either end of a row and a full one between cells. Here it
    // is 218 / 7, about 31.14, so the first cell starts at about 61.57 and the second at about
    // 162.71.
    EXPECT_DOUBLE_EQ(g.cells[0].cell.left(), 46 + around / 2);
    EXPECT_DOUBLE_EQ(g.cells[1].cell.left(), 46 + around * 1.5 + 70);
    EXPECT_EQ(g.splitBox, g.cells[3].cell);
    EXPECT_DOUBLE_EQ(g.cells[7].cell.top(), 90);
    EXPECT_EQ(g.inputA, QRectF(0, 12, 46, 46));
    EXPECT_EQ(g.outputB, QRectF(800 - 46, 160 - 12 - 46, 46, 46));
    // A left box opens in front of the tile and moves it right.
    const ChainGeometry open = layoutChain(rows.list, 800, ChainMetrics(), [&](const EffectItem* i) {
        // Feedback is asked for per item and matched by pointer, so the rows passed to
        // layoutChain() must be the ones the lambda looks into. Items given an empty CellFeedback
        // keep their normal layout.
        CellFeedback f;
        if (i == rows.list[0].items[1].get())
            f.leftBox = 70;
        return f;
    });
    EXPECT_DOUBLE_EQ(open.cells[1].box.width(), 70);
    EXPECT_DOUBLE_EQ(open.cells[1].tile.left(), open.cells[1].box.right());
}

// ---- The widget's own counts

namespace {

struct ShownChain {
    // The widget is declared last because it points to the provider, which points to the control.
    // It is also destroyed first, while what it uses still exists.
    Capture cap;
    VNModelPresetControl& c = freshControl();
    EffectChainProvider p{&c};
    EffectChainWidget w{&p};
    ShownChain()
    {
        w.resize(760, 160);
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        settle();
    }
    // The condition never comes true, so this runs the event loop for the full time. Pending
    // rebuilds and repaints are then done before a test reads a counter or a position.
    void settle() { spinUntil([] { return false; }, 30); }
    QPoint at(const QRectF& design) const { return w.toWidget(design.center()).toPoint(); }
    // Gives the middle of a slot's cell in widget coordinates, from the geometry shown at the
    // moment. Call it anew after each hover, as a node moved into the row shifts the cells. An
    // unknown position gives QPoint(), the top left corner, and raises no error.
    QPoint cellOf(int position) const
    {
        for (const ChainCell& cell : w.geometryShown().cells)
            if ((cell.item->effectType == EffectType::effect || cell.item->effectType == EffectType::none)
                && cell.item->realIndex == position)
                return at(cell.cell);
        return {};
    }
};

}  // namespace

TEST(ChainWidgetCounts, ANotificationRebuildsAndRepaintsOnce)
{
    ShownChain s;
    // Showing the widget has already rebuilt and painted it, so only the difference from here on
    // counts.
    const int rebuilds = s.w.rebuildCount(), paints = s.w.paintCount();
    s.p.refresh();
    s.settle();
    EXPECT_EQ(s.w.rebuildCount(), rebuilds + 1);
    EXPECT_EQ(s.w.paintCount(), paints + 1);
}

TEST(ChainWidgetCounts, MeterNoticesAtFiftyHertzNeverRepaintTheChain)
{
    ShownChain s;
    const int rebuilds = s.w.rebuildCount(), paints = s.w.paintCount();
    for (int i = 0; i < 50; ++i) {
        GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::meterLevels)));
        GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::meterLevelsPair)));
        // Events are handled in each round. Otherwise repaint requests from many notices could be
        // merged into one and the test would see less work than the notices cause.
        QCoreApplication::processEvents();
    }
    s.settle();
    EXPECT_EQ(s.w.rebuildCount(), rebuilds);
    EXPECT_EQ(s.w.paintCount(), paints);
}

TEST(ChainWidgetCounts, ANodeDragAcrossTheRowSendsNothingUntilReleaseThenTwoWrites)
{
    ShownChain s;
    QTest::mousePress(&s.w, Qt::LeftButton, {}, s.at(s.w.geometryShown().inputB));
    // The press alone starts nothing; the pointer has to leave the pressed spot before it becomes
    // a drag.
    QTest::mouseMove(&s.w, s.at(s.w.geometryShown().inputB) + QPoint(10, -10));
    for (int position = 0; position < 6; ++position) {
        QTest::mouseMove(&s.w, s.cellOf(position));
        EXPECT_TRUE(s.cap.writes().isEmpty()) << "during the drag, over A" << position + 1;
    }
    EXPECT_TRUE(s.w.drag().active());
    QTest::mouseRelease(&s.w, Qt::LeftButton, {}, s.cellOf(5));
    // The total is checked over all addresses, so a chain order write slipping in would fail the
    // test as well. The split's place goes first and the mix's second.
    ASSERT_EQ(s.cap.writes().size(), 2);
    EXPECT_EQ(s.cap.writes()[0].address, quint32(A::splitNodePosition));
    EXPECT_EQ(s.cap.writes()[1].address, quint32(A::mixNodePosition));
    EXPECT_FALSE(s.w.drag().active());
}

TEST(ChainWidgetCounts, ARebuildDuringADragKeepsItAndEscapeEndsItUnaccepted)
{
    ShownChain s;
    const QPoint a4 = s.cellOf(3);
    QTest::mousePress(&s.w, Qt::LeftButton, {}, a4);
    QTest::mouseMove(&s.w, a4 + QPoint(12, 12));
    QTest::mouseMove(&s.w, s.cellOf(9));
    ASSERT_TRUE(s.w.drag().active());
    // A notice rebuilds the rows; the widget and its drag stay.
    s.p.refresh();
    s.settle();
    EXPECT_TRUE(s.w.drag().active());
    EXPECT_TRUE(s.p.isDragging);
    // Escape arrives while the button is still down and the pointer is over slot 9, which would
    // accept a drop. The release that follows must not be taken as that drop, so the order stays
    // that of the fixture.
    QTest::keyClick(&s.w, Qt::Key_Escape);
    EXPECT_FALSE(s.w.drag().active());
    EXPECT_FALSE(s.p.isDragging);
    QTest::mouseRelease(&s.w, Qt::LeftButton, {}, s.cellOf(9));
    EXPECT_TRUE(s.cap.writes().isEmpty());
    EXPECT_EQ(s.c.currentPreset->slot.seq, fixturePreset()->slot.seq);
}

TEST(ChainWidgetCounts, IoNodesOpenTheirPanelOnlyWhenTheyCanBeTapped)
{
    ShownChain s;
    // Setting the place on the preset tells nobody, so refresh() is needed for the widget to
    // rebuild and hide the B input. Its rectangle is still in the geometry, which lets the test
    // click exactly where it would be.
    s.c.currentPreset->template_.splitNodeAddr = 3;
    s.p.refresh();
    s.settle();
    // The hidden B input under a split: nothing.
    QTest::mouseClick(&s.w, Qt::LeftButton, {}, s.at(s.w.geometryShown().inputB));
    EXPECT_FALSE(s.p.operateSelected);
    EXPECT_FALSE(s.p.inputB->hasClick);
    QTest::mouseClick(&s.w, Qt::LeftButton, {}, s.at(s.w.geometryShown().outputA));
    EXPECT_TRUE(s.p.outputA->hasClick);
    EXPECT_TRUE(s.p.showOperatePanel);
    // A slot tap ends the node selection.
    QTest::mouseClick(&s.w, Qt::LeftButton, {}, s.cellOf(4));
    EXPECT_FALSE(s.p.operateSelected);
    EXPECT_EQ(s.c.selectModelIndex, 4);
    // Outside scene 0 the I/O nodes do nothing.
    s.c.scene = 1;
    QTest::mouseClick(&s.w, Qt::LeftButton, {}, s.at(s.w.geometryShown().inputA));
    EXPECT_FALSE(s.p.inputA->hasClick);
    // Selecting nodes and slots by tapping is local to the editor and never reaches the unit.
    EXPECT_TRUE(s.cap.writes().isEmpty());
}

TEST(ChainDragRules, NodeHoversStepOneCellAtATimeAndNeverActInRowB)
{
    {
        DragFixture f;
        ASSERT_TRUE(f.drag.start(f.p.inputB, true));
        EXPECT_FALSE(f.drag.enter(f.slotAt(8), false)) << "the B input never acts in row B";
        // Nothing was moved, so cancelling leaves the split out of the row, in contrast to a
        // refused hover over input A, which does move a split.
        f.drag.cancel();
        EXPECT_EQ(f.c.currentPreset->template_.splitNodeAddr, -1);
    }
    DragFixture f(2, -1);
    // The split at logicIndex 2: the cell at logicIndex 3 moves it one step right.
    ASSERT_EQ(f.p.splitNode->logicIndex, 2);
    ASSERT_TRUE(f.drag.start(f.p.splitNode, false));
    // The row reads s0 s1 S s2 ..., so logicIndex 3 is slot 2 and the split steps behind it to
    // place 3. The split then has logicIndex 3 itself, and the cell on its left, at 2, is that
    // same slot 2; entering it brings the split back to place 2.
    EXPECT_TRUE(f.drag.enter(f.rowA(3), false));
    EXPECT_EQ(f.c.currentPreset->template_.splitNodeAddr, 3);
    // Over its own (remade) cell: nothing moves.
    EXPECT_FALSE(f.drag.enter(f.p.splitNode, false));
    EXPECT_EQ(f.c.currentPreset->template_.splitNodeAddr, 3);
    // Over the cell on its left: one step back.
    EXPECT_TRUE(f.drag.enter(f.rowA(f.p.splitNode->logicIndex - 1), false));
    EXPECT_EQ(f.c.currentPreset->template_.splitNodeAddr, 2);
    EXPECT_TRUE(f.cap.writes().isEmpty());
    f.drag.release(WillAcceptState::middle);
    EXPECT_EQ(writesTo(f.cap, A::splitNodePosition).size(), 1);
}

namespace {

// Builds the path for a saved picture and makes its folder when needed. The pictures are for
// looking at; the tests check numbers and pixels and do not depend on the files.
QString chainShot(const char* name)
{
    const QString dir = qEnvironmentVariable("VN_TEST_BIN_DIR") + QStringLiteral("/../artifacts");
    QDir().mkpath(dir);
    return dir + QStringLiteral("/anim_chain_%1.png").arg(QLatin1String(name));
}

// Gives the cell of a slot as currently laid out, with its box and tile in their animated state,
// or null when no such slot is shown. Tests call it again after each clock step to read the new
// values.
const ChainCell* shownCellAt(const EffectChainWidget& w, int position)
{
    for (const ChainCell& c : w.geometryShown().cells)
        if (c.item->realIndex == position && (c.item->effectType == EffectType::none || c.item->effectType == EffectType::effect))
            return &c;
    return nullptr;
}

}  // namespace

TEST(ChainWidgetMotion, AHoverBoxOpensOver200MsAndClosesFromWhereItIs)
{
    EXPECT_EQ(ChainMotion::feedbackSpec().durationMs, 200);
    EXPECT_EQ(ChainMotion::feedbackSpec().curve.type, QEasingCurve::OutCubic);
    // Declared before the widget, so it is in place when the widget is made and outlives it.
    // Animations then move only with advance(), which makes the sizes half way exact.
    ManualClockScope clock;
    ShownChain s;
    const QPoint a4 = s.cellOf(3);
    QTest::mousePress(&s.w, Qt::LeftButton, {}, a4);
    QTest::mouseMove(&s.w, a4 + QPoint(12, 12));
    ASSERT_TRUE(s.w.drag().active());
    const ChainCell* b5 = shownCellAt(s.w, 10);
    ASSERT_NE(b5, nullptr);
    // Over the left side of B5: its left box opens.
    const QPoint over(s.w.toWidget(QPointF(b5->cell.left() + 4, b5->cell.center().y())).toPoint());
    QTest::mouseMove(&s.w, over);
    EXPECT_EQ(shownCellAt(s.w, 10)->box.width(), 0.0);
    s.w.grab().save(chainShot("hover_0_start"));
    clock.advance(100);
    // OutCubic at half time is 1 - 0.5^3 = 0.875, so after 100 of 200 ms the box is 61.25 wide.
    EXPECT_DOUBLE_EQ(shownCellAt(s.w, 10)->box.width(), 70 * 0.875);
    s.w.grab().save(chainShot("hover_1_middle"));
    clock.advance(100);
    EXPECT_DOUBLE_EQ(shownCellAt(s.w, 10)->box.width(), 70.0);
    s.w.grab().save(chainShot("hover_2_end"));
    // Away half way through opening again: the box closes from where it stands.
    QTest::mouseMove(&s.w, QPoint(s.w.width() / 2, 1));
    clock.advance(200);
    EXPECT_EQ(shownCellAt(s.w, 10)->box.width(), 0.0);
    QTest::mouseMove(&s.w, over);
    clock.advance(100);
    // Leaving while the box is still opening must start the closing at its present width. Starting
    // from the full 70 would make the box jump wider first.
    QTest::mouseMove(&s.w, QPoint(s.w.width() / 2, 1));
    const double was = shownCellAt(s.w, 10)->box.width();
    EXPECT_GT(was, 0.0);
    EXPECT_LT(was, 70.0);
    clock.advance(100);
    // Closing takes the full 200 ms again on the same curve: from 61.25, half the time leaves one
    // eighth, about 7.66.
    EXPECT_NEAR(shownCellAt(s.w, 10)->box.width(), was * (1 - 0.875), 1e-9);
    clock.advance(100);
    EXPECT_EQ(shownCellAt(s.w, 10)->box.width(), 0.0);
    // Over its middle band: no box, the tile slides up by 0.3 of its height, on the same curve.
    const QPoint middle(s.w.toWidget(QPointF(b5->cell.left() + 25, b5->cell.center().y())).toPoint());
    QTest::mouseMove(&s.w, middle);
    clock.advance(100);
    EXPECT_EQ(shownCellAt(s.w, 10)->box.width(), 0.0);
    // The tile moves while its cell stays put, so the slide is the distance between their top
    // edges: 0.3 x 70 = 21 at the end and 18.375 half way.
    EXPECT_NEAR(shownCellAt(s.w, 10)->cell.top() - shownCellAt(s.w, 10)->tile.top(), 0.3 * 70 * 0.875, 1e-9);
    s.w.grab().save(chainShot("slide_1_middle"));
    clock.advance(100);
    EXPECT_NEAR(shownCellAt(s.w, 10)->cell.top() - shownCellAt(s.w, 10)->tile.top(), 0.3 * 70, 1e-9);
    QTest::keyClick(&s.w, Qt::Key_Escape);
    QTest::mouseRelease(&s.w, Qt::LeftButton, {}, QPoint(s.w.width() / 2, 1));
    EXPECT_TRUE(s.cap.writes().isEmpty());
}

TEST(ChainWidgetMotion, ARowATileSlidUpStaysWholeInsideTheChainAndHitsStayOnItsCell)
{
    ManualClockScope clock;
    ShownChain s;
    // A spot just under A2's top edge, right of where the dragged picture will be.
    const auto spot = [&](const QRectF& tile) { return s.w.toWidget(QPointF(tile.right() - 6, tile.top() + 10)).toPoint(); };
    // Taken before the drag starts, so the colour is that of a tile with no hover and no dragged
    // picture over it.
    const QImage atRest = s.w.grab().toImage();
    const QColor restColour = atRest.pixelColor(spot(shownCellAt(s.w, 1)->tile));
    const QPoint a4 = s.cellOf(3);
    QTest::mousePress(&s.w, Qt::LeftButton, {}, a4);
    QTest::mouseMove(&s.w, a4 + QPoint(12, 12));
    ASSERT_TRUE(s.w.drag().active());
    const ChainCell* a2 = shownCellAt(s.w, 1);
    ASSERT_NE(a2, nullptr);
    ASSERT_EQ(a2->row, 0);
    // Over A2's middle band, a little below its centre: the tile slides up by 21.
    const QPointF middle(a2->cell.left() + 25, a2->cell.center().y() + 10);
    QTest::mouseMove(&s.w, s.w.toWidget(middle).toPoint());
    clock.advance(200);
    s.w.repaint();
    const ChainCell* slid = shownCellAt(s.w, 1);
    ASSERT_NE(slid, nullptr);
    EXPECT_NEAR(slid->cell.top() - slid->tile.top(), 21.0, 1e-9);
    // The whole slid tile is drawn inside the widget, none of it cut at the top.
    const QRectF drawn = s.w.toWidget(slid->tile);
    // Row A is the upper row, so its tiles slide towards the widget's edge and the mapping to
    // widget coordinates has to leave room above them. The small tolerance covers rounding only.
    EXPECT_GE(drawn.top(), -0.01) << "the slid tile's top is cut off above the chain";
    EXPECT_LE(drawn.bottom(), s.w.height() + 0.01);
    // Its top edge shows above the dragged picture, drawn as at rest.
    const QImage shot = s.w.grab().toImage();
    shot.save(chainShot("slide_row_a"));
    const QPoint top = spot(slid->tile);
    ASSERT_TRUE(shot.rect().contains(top)) << top.y();
    // rgb() compares the colour as opaque. A match shows that the slid tile is drawn with the same
    // picture at its new place and is neither faded nor covered there.
    EXPECT_EQ(shot.pixelColor(top).rgb(), restColour.rgb()) << "same spot of the tile slid and at rest";
    // Hits are measured on the cell, mapped back the way it is drawn.
    EXPECT_EQ(s.w.toDesign(s.w.toWidget(a2->cell.center())), a2->cell.center());
    QTest::keyClick(&s.w, Qt::Key_Escape);
    QTest::mouseRelease(&s.w, Qt::LeftButton, {}, s.w.toWidget(middle).toPoint());
    EXPECT_TRUE(s.cap.writes().isEmpty());
}

TEST(ChainWidgetMotion, AnOpeningBoxDrawsNoNewPictureAtItsEverySizeAndKeptPicturesStayBounded)
{
    ManualClockScope clock;
    ShownChain s;
    const QPoint a4 = s.cellOf(3);
    QTest::mousePress(&s.w, Qt::LeftButton, {}, a4);
    QTest::mouseMove(&s.w, a4 + QPoint(12, 12));
    ASSERT_TRUE(s.w.drag().active());
    // repaint() draws at once, without waiting for the event loop. The dragged tile's picture is
    // thus already made when the count is taken below, and only pictures caused by the opening box
    // could raise it.
    s.w.repaint();
    const ChainCell* b5 = shownCellAt(s.w, 10);
    ASSERT_NE(b5, nullptr);
    const QPoint over(s.w.toWidget(QPointF(b5->cell.left() + 4, b5->cell.center().y())).toPoint());
    QTest::mouseMove(&s.w, over);
    s.w.repaint();
    const int made = s.w.picturesMade();
    // Ten frames of the box opening, each at a width of its own.
    for (int step = 1; step <= 10; ++step) {
        clock.advance(20);
        s.w.repaint();
    }
    EXPECT_DOUBLE_EQ(shownCellAt(s.w, 10)->box.width(), 70.0);
    EXPECT_EQ(s.w.picturesMade(), made) << "the box is drawn from the dragged tile's picture";
    QTest::keyClick(&s.w, Qt::Key_Escape);
    QTest::mouseRelease(&s.w, Qt::LeftButton, {}, over);

    // Sizes the widget passes through (a window resized by hand) are not all
    // kept: the least recently drawn go once the limit is reached.
    s.w.setPictureCacheLimitKiB(2048);
    const QSize was = s.w.size();
    const int before = s.w.picturesMade();
    // Passes through 31 widths from 500 to 1400 with the height in proportion, 105 to 294 after
    // integer division. The limit is checked at each size, since it has to hold during the
    // resizing and not just at its end.
    for (int width = 500; width <= 1400; width += 30) {
        s.w.resize(width, width * 160 / 760);
        s.w.repaint();
        EXPECT_LE(s.w.picturesKeptKiB(), 2048) << width;
    }
    // More pictures made during the sweep than are held at its end means that some were dropped,
    // so the limit really was reached and the size check above was not met by chance.
    EXPECT_GT(s.w.picturesMade() - before, s.w.picturesKept()) << "some were let go";
    // The pictures of the size shown now are kept: a repaint draws none anew.
    const int now = s.w.picturesMade();
    s.w.repaint();
    EXPECT_EQ(s.w.picturesMade(), now);
    s.w.resize(was);
}

TEST(ChainWidgetMotion, IoPicturesFollowASizeChangeOver300MsFromTheirBottomCentre)
{
    EXPECT_EQ(ChainMotion::ioSizeSpec().durationMs, 300);
    EXPECT_EQ(ChainMotion::ioSizeSpec().curve.type, QEasingCurve::OutCubic);
    // The smaller picture keeps the bottom edge and the horizontal middle of its node: x = 10 + 23
    // - 11.5 = 21.5 and y = 20 + 46 - 23 = 43.
    EXPECT_EQ(ChainMotion::ioPictureRect(QRectF(10, 20, 46, 46), 23), QRectF(21.5, 43, 23, 23));
    ManualClockScope clock;
    ShownChain s;
    // On first showing, the pictures have their final size straight away; only later size changes
    // are animated.
    EXPECT_DOUBLE_EQ(s.w.ioPictureSide(), 46 * s.w.scale());
    s.w.grab().save(chainShot("io_0_start"));
    const double before = s.w.ioPictureSide();
    s.w.resize(760 * 2, 320);
    const double after = 46 * s.w.scale();
    ASSERT_GT(after, before);
    // The scale already has its new value here while the pictures still have the old side, so the
    // growth starts without a jump.
    EXPECT_DOUBLE_EQ(s.w.ioPictureSide(), before);
    clock.advance(150);
    EXPECT_DOUBLE_EQ(s.w.ioPictureSide(), before + (after - before) * 0.875);
    s.w.grab().save(chainShot("io_1_middle"));
    // Made small again half way: back from the side it shows.
    const double mid = s.w.ioPictureSide();
    s.w.resize(760, 160);
    // The second resize arrives during the first animation. The new one starts at the side now
    // shown, seven eighths of the way to the large size, and takes its own 300 ms back to the
    // small one.
    EXPECT_DOUBLE_EQ(s.w.ioPictureSide(), mid);
    clock.advance(300);
    EXPECT_DOUBLE_EQ(s.w.ioPictureSide(), before);
    s.w.resize(760 * 2, 320);
    clock.advance(300);
    EXPECT_DOUBLE_EQ(s.w.ioPictureSide(), after);
    s.w.grab().save(chainShot("io_2_end"));
}

