/*
 * Runs the node routing tables, the panel state and the panel widget against a fixture preset and
 * checks both what is shown and what is sent. The state tests go through Panel: a test edits the
 * preset template directly, selects a node, then reads the built rows or applies a value and
 * compares the captured writes. Timers do not run by the clock there; the scheduler only stores
 * callbacks, and the test decides when they fire. The widget tests build the real widget on the
 * same provider and also set process-wide values, the connected device name and the slider wheel
 * flag, which they put back before they end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "Views/Editor/nodes/EffectOperateParameterWidget.h"
#include "Views/Editor/nodes/EffectOperateParameterWidgetState.h"
#include "Views/Editor/nodes/NodeRoutingTables.h"
#include "Views/Editor/nodes/tests/NodePayloads.h"
#include "Widgets/controls/HoverFlag.h"
#include "Widgets/controls/VnSliderApp.h"
#include "model/MessageAddress.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/edit_tests/EditFixture.h"
#include "provider/EffectChainProvider.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"

using namespace edits;
using namespace NodeRoutingTables;
using A = MessageAddress;
using namespace node_payloads;

namespace {

// Only the texts, in menu order, so that a whole menu compares as one list and a wrong order fails
// as well as a wrong entry.
QStringList keys(const QList<OutputEntry>& menu)
{
    QStringList out;
    for (const auto& e : menu)
        out << e.key;
    return out;
}

QStringList titles(const QList<NodeRow>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << r.title;
    return out;
}

// Goes through the preset's own byte writer, so the expected payload has the same integer layout
// as other preset data.
QByteArray int32(int v)
{
    PresetByteWriter w;
    w.i32(v);
    return w.data();
}

// The fixture preset behind a provider whose rows follow every notification,
// as the chain view does, and a panel state with a hand-stepped timer.
struct Panel {
    // Members are built in the order they are declared: the provider needs the control, and the
    // state needs the provider. Keep that order when adding fields.
    Capture cap;
    VNModelPresetControl& c = freshControl();
    EffectChainProvider p{&c};
    EffectOperateParameterWidgetState s;
    // Callbacks waiting for stepTimers; nothing else in this struct runs them.
    QList<std::function<void()>> timers;
    int rebuilds = 0;

    explicit Panel(Variant v = Variant::stage)
        : s(p, v)
    {
        // Edits made straight on the template raise no signal by themselves, so this covers only
        // the changes the provider announces. select() reads the rows again for the others.
        QObject::connect(&p, &EffectChainProvider::changed, &p, [this] { p.initData(); });
        // Stands in for a real delay: the callback is queued and its delay is checked at each
        // call. The lambdas keep this pointer, so a Panel must stay where it was built.
        s.setScheduler([this](int ms, std::function<void()> fn) {
            EXPECT_EQ(ms, EffectOperateParameterWidgetState::kReselectMs);
            timers << std::move(fn);
        });
        s.setRebuild([this] { ++rebuilds; });
        // Both chains start on source 0 and output 0, whatever the fixture holds, so each test
        // names only the routing it changes.
        c.currentPreset->template_.outputSource = {0, 0};
        c.currentPreset->template_.inputSource = {0, 0};
        p.initData();
    }
    VNModelPresetTemplate& t() { return c.currentPreset->template_; }
    // Selects a node the way a tap does. The rows are read again first, because tests usually
    // change the template just before this call and the tap must meet the current routing.
    void select(NodeKind node)
    {
        p.initData();
        switch (node) {
        case NodeKind::inputA: p.operateOnTap(p.inputA); break;
        case NodeKind::inputB: p.operateOnTap(p.inputB); break;
        case NodeKind::outputA: p.operateOnTap(p.outputA); break;
        case NodeKind::outputB: p.operateOnTap(p.outputB); break;
        case NodeKind::split: p.operateOnTap(p.splitNode); break;
        case NodeKind::mix: p.operateOnTap(p.mixNode); break;
        case NodeKind::none: p.setOperateCancelClick(); break;
        }
    }
    // Builds the panel afresh at each call, so the row carries the present value and not one from
    // an earlier build. A missing title is recorded as a failure and an empty row comes back,
    // which lets the test run on.
    NodeRow rowTitled(const QString& title) const
    {
        const auto view = s.build();
        if (view)
            for (const NodeRow& r : view->rows)
                if (r.title == title)
                return r;
        ADD_FAILURE() << "no row " << title.toStdString();
        return {};
    }
    void stepTimers()
    {
        // The list is emptied before the callbacks run. One that schedules again adds to the new
        // list, which waits for the next step and does not disturb this loop.
        const auto due = std::exchange(timers, {});
        for (const auto& fn : due)
            fn();
    }
};

}  // namespace

// Checks the menus per variant against fixed lists, then that each offered text is also found
// under its value in the list indexed by value.
TEST(NodeTables, OutputMenusPerVariantKeepTheMapOrderAndTheStompDropsTheBalancedOutputs)
{
    struct Case {
        Variant v;
        OutputList list;
        QStringList menu;
    };
    const Case cases[] = {
        {Variant::stage, OutputList::aOutput, {"All Output", "Unbalanced", "Balanced & Phones", "FX Send", "Chain B"}},
        {Variant::stomp, OutputList::aOutput, {"Output", "FX Send", "Chain B"}},
        {Variant::other, OutputList::aOutput, {"Output", "Unbalanced", "Balanced & Phones", "FX Send", "Chain B"}},
        {Variant::stage, OutputList::bOutput, {"All Output", "FX Send", "None"}},
        {Variant::stage, OutputList::bWhenAFxSend, {"All Output", "Unbalanced", "Balanced & Phones", "FX Send", "None"}},
        {Variant::stomp, OutputList::bWhenAFxSend, {"Output", "FX Send", "None"}},
        {Variant::stage, OutputList::bWhenSplitAtEnd, {"All Output", "Unbalanced", "Balanced & Phones", "FX Send", "None"}},
        {Variant::stage, OutputList::bWhenAOnBalanced, {"Unbalanced", "Balanced & Phones", "FX Send", "None"}},
    };
    for (const Case& c : cases) {
        // Puts the list's number into the failure text; rows that share a list are told apart by
        // the menu printed with it.
        SCOPED_TRACE(int(c.list));
        EXPECT_EQ(keys(outputMenu(c.list, c.v)), c.menu);
        // Every text offered names its value in the list by value.
        for (const auto& e : outputMenu(c.list, c.v))
            EXPECT_EQ(outputList(c.list, c.v).value(e.value), e.key);
    }
    // The list is indexed by the stored value and has holes: "None" sits at 3, while 2, 4 and 5
    // are empty because this menu does not offer them. A row whose stored value falls in a hole
    // shows an empty text.
    EXPECT_EQ(outputList(OutputList::bOutput, Variant::stomp), (QStringList{"Output", "FX Send", "", "None", "", ""}));
    EXPECT_EQ(variantOfDevice("Corvane II Stage"), Variant::stage);
    EXPECT_EQ(variantOfDevice("Corvane II Stomp"), Variant::stomp);
    EXPECT_EQ(variantOfDevice("Corvane II MIDI"), Variant::other);
    // B output's list by chain A's destination and the split at 6.
    EXPECT_EQ(bOutputKind(4, true), OutputList::bWhenAOnBalanced);
    // With the split at the end, A on 0 gives the split's list, yet A on 4 above gives the
    // balanced one under the same flag, so A's destination is decided first there.
    EXPECT_EQ(bOutputKind(0, true), OutputList::bWhenSplitAtEnd);
    EXPECT_EQ(bOutputKind(1, false), OutputList::bWhenAFxSend);
    EXPECT_EQ(bOutputKind(2, false), OutputList::bOutput);
}

// Walks one table of routings through select and build, checking the node, the title, the row
// titles and the first row's text. It includes stored values outside the menus, such as input 6 on
// chain A or split mode 7, where the panel shows a fallback text.
TEST(NodePanelState, RowsPerNodeAndRouting)
{
    struct Case {
        const char* name;
        Variant v;
        NodeKind node;
        // Changes the template before the node is selected, so both the selection and the build
        // see the routing under test.
        std::function<void(VNModelPresetTemplate&)> shape;
        QString title;
        QStringList rows;
        QString shown;  // the first row's shown text (map rows) or option at current (index rows)
    };
    using T = VNModelPresetTemplate;
    const Case cases[] = {
        {"A input", Variant::stage, NodeKind::inputA, [](T&) {}, "A Input Node", {"Source", "Input Channel", "Level"}, "Input"},
        {"A input 6 shows the first entry", Variant::stage, NodeKind::inputA, [](T& t) { t.inputSource[0] = 6; },
         "A Input Node", {"Source", "Input Channel", "Level"}, "Input"},
        {"B input USB", Variant::stage, NodeKind::inputB, [](T& t) { t.inputSource[1] = 2; }, "B Input Node",
         {"Source", "Input Channel", "Level"}, "USB Out 3/4"},
        {"B input None", Variant::stage, NodeKind::inputB, [](T& t) { t.inputSource[1] = 6; }, "B Input Node", {"Source"}, "None"},
        {"A output main", Variant::stage, NodeKind::outputA, [](T&) {}, "A Output Node", {"Output To", "Output Level", "Pan"},
         "All Output"},
        {"A output FX Send", Variant::stomp, NodeKind::outputA, [](T& t) { t.outputSource[0] = 1; }, "A Output Node",
         {"Output To", "Send Level", "Pan"}, "FX Send"},
        {"A output Chain B", Variant::stage, NodeKind::outputA, [](T& t) { t.outputSource[0] = 2; }, "A Output Node",
         {"Output To"}, "Chain B"},
        {"Stomp A output on 4 still reads Unbalanced", Variant::stomp, NodeKind::outputA, [](T& t) { t.outputSource[0] = 4; },
         "A Output Node", {"Output To", "Output Level", "Pan"}, "Unbalanced"},
        {"A output 9 shows the first entry, no level rows", Variant::stage, NodeKind::outputA,
         [](T& t) { t.outputSource[0] = 9; }, "A Output Node", {"Output To"}, "All Output"},
        {"B output 5 with A on 0 reads None", Variant::stage, NodeKind::outputB, [](T& t) { t.outputSource = {0, 5}; },
         "B Output Node", {"Output To"}, "None"},
        {"B output 5 with A on FX Send", Variant::stage, NodeKind::outputB, [](T& t) { t.outputSource = {1, 5}; },
         "B Output Node", {"Output To", "Output Level", "Pan"}, "Balanced & Phones"},
        {"split mode I", Variant::stage, NodeKind::split, [](T& t) { t.splitNodeAddr = 2; t.splitNodeMode = 0; },
         "Split Node", {"Mode", "Level To A", "Level To B"}, "I"},
        {"split mode II", Variant::stage, NodeKind::split, [](T& t) { t.splitNodeAddr = 2; t.splitNodeMode = 1; },
         "Split Node", {"Mode", "Level To A", "Balance A", "Level To B", "Balance B"}, "II"},
        {"split mode 7 reads I", Variant::stage, NodeKind::split, [](T& t) { t.splitNodeAddr = 2; t.splitNodeMode = 7; },
         "Split Node", {"Mode", "Level To A", "Level To B"}, "I"},
        {"split at 6: A output rows, no title", Variant::stage, NodeKind::split,
         [](T& t) { t.splitNodeAddr = 6; t.outputSource[0] = 0; }, "", {"Output To", "Output Level", "Pan"}, "All Output"},
        {"mix", Variant::stage, NodeKind::mix, [](T& t) { t.mixerNodeAddr = 4; }, "Mix Node",
         {"A Level", "A Pan", "B Level", "B Pan", "B Polarity", "Master", "Master SUM"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Panel for each case, so no routing or selection carries over from the case before.
        Panel f(c.v);
        c.shape(f.t());
        f.select(c.node);
        const auto view = f.s.build();
        // Has to stop the case here, since the lines below dereference the view.
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(view->node, c.node);
        EXPECT_EQ(view->title, c.title);
        EXPECT_EQ(titles(view->rows), c.rows);
        const NodeRow& first = view->rows.first();
        // The kind decides where the visible text lives: a map row carries it in shown, an index
        // row finds it through current. A first row of another kind, as for the mix node, has no
        // text to compare.
        if (first.kind == NodeRow::Kind::mapDrop) {
            EXPECT_EQ(first.shown, c.shown);
        } else if (first.kind == NodeRow::Kind::indexDrop) {
            // value() gives an empty string for an index outside the options, so a wrong index
            // fails the comparison instead of stopping the run.
            EXPECT_EQ(first.options.value(first.current), c.shown);
        }
    }
}

// Chain A's destination chooses B's list. With A on 4, B's list has no entry for 0, so B's stored
// 0 shows as an empty text although the menu itself has four choices.
TEST(NodePanelState, OutputMenusFollowChainAAndTheVariant)
{
    Panel stage(Variant::stage);
    stage.t().outputSource = {4, 0};
    stage.select(NodeKind::outputB);
    EXPECT_EQ(stage.s.getOutputSourceList(), (QStringList{"Unbalanced", "Balanced & Phones", "FX Send", "None"}));
    EXPECT_EQ(stage.rowTitled("Output To").shown, "") << "B on 0 has no name in this list";

    Panel stomp(Variant::stomp);
    stomp.select(NodeKind::outputA);
    EXPECT_EQ(stomp.s.getOutputSourceList(), (QStringList{"Output", "FX Send", "Chain B"}));
}

// Fills the preset with values a build might be tempted to correct, then builds each node and
// compares the whole template with a copy taken before. Reading must not correct, store or send
// anything; only a user's choice may.
TEST(NodePanelState, BuildingNeverChangesThePresetTheRowBStateOrSendsAnything)
{
    Panel f;
    auto& t = f.t();
    t.inputSource = {5, 6};
    t.outputSource = {9, 5};
    t.splitNodeMode = 7;
    t.splitNodeModeParam = QList<double>(10, -1.0);
    t.mixerNodeModeParam = QList<double>(10, 250.0);
    // Set against the routing on purpose: B's input is on 6, None, and choosing None makes row B
    // inactive. A build that worked the state out again would show up here.
    f.p.bChainState = EffectState::active;
    const VNModelPresetTemplate before = t;
    for (NodeKind node : {NodeKind::inputA, NodeKind::inputB, NodeKind::outputA, NodeKind::outputB}) {
        f.select(node);
        // Set again after select, because that reads the rows anew and may touch the state; from
        // here on only the build and the index getter can change it.
        f.p.bChainState = EffectState::active;  // the chain model's own value, whatever the panel reads
        ASSERT_TRUE(f.s.build());
        EXPECT_EQ(f.p.bChainState, EffectState::active);
        f.s.getCurrentSourceIndex();
        EXPECT_EQ(f.p.bChainState, EffectState::active);
    }
    // The split and the mix get places on the chain before they are tapped. A second copy is then
    // needed, since these two edits are the test's own.
    t.splitNodeAddr = 1;
    t.mixerNodeAddr = 4;
    const VNModelPresetTemplate withNodes = t;
    f.select(NodeKind::split);
    ASSERT_TRUE(f.s.build());
    f.select(NodeKind::mix);
    const auto mix = f.s.build();
    ASSERT_TRUE(mix);
    EXPECT_EQ(mix->rows.at(0).value, 250.0) << "stored as it is; the slider shows it clamped";
    EXPECT_EQ(t, withNodes);
    // With the two addresses put back, the first copy can be compared too, which covers the whole
    // test and not only the last two builds.
    t.splitNodeAddr = before.splitNodeAddr;
    t.mixerNodeAddr = before.mixerNodeAddr;
    EXPECT_EQ(t, before);
    EXPECT_TRUE(f.cap.writes().isEmpty());
}

// Follows a value from a row to the model and to the message sent. Each write must carry the right
// address, the chain where there is one, the parameter's index and the value as a double.
TEST(NodePanelState, SliderAndChannelWritesCarryTheirChainParameterAndValue)
{
    Panel f;
    f.select(NodeKind::inputA);
    f.s.apply(f.rowTitled("Level"), -61);
    f.s.apply(f.rowTitled("Input Channel"), 3);
    // The arguments are chain, parameter and value: Level is parameter 1 and Input Channel is
    // parameter 0, although the channel row stands above the level row.
    EXPECT_EQ(f.cap.writes(), (QList<Sent>{{PresetLink::Write, A::chainInputParam, chainParam(0, 1, -61.0)},
                                           {PresetLink::Write, A::chainInputParam, chainParam(0, 0, 3.0)}}));
    // The model is changed as well as the unit, so the next build shows the new value without
    // waiting for an answer.
    EXPECT_EQ(f.c.getInputSourceParam(0, 1), -61.0);
    EXPECT_EQ(f.rowTitled("Input Channel").current, 3);
    f.cap.sent.clear();

    // A drag reports each pointer move: an unchanged whole value writes nothing.
    f.s.apply(f.rowTitled("Level"), -61);
    f.s.apply(f.rowTitled("Level"), -60);
    f.s.apply(f.rowTitled("Level"), -60);
    // Of -61, -60 and -60 only the first -60 differs from the stored value, so three calls make
    // one write.
    EXPECT_EQ(f.cap.writes(), (QList<Sent>{{PresetLink::Write, A::chainInputParam, chainParam(0, 1, -60.0)}}));
    f.cap.sent.clear();

    // Output 1 is FX Send, which names the row "Send Level"; on a main output the same first
    // parameter is titled "Output Level".
    f.t().outputSource = {1, 0};
    f.select(NodeKind::outputA);
    f.s.apply(f.rowTitled("Send Level"), -3);
    f.s.apply(f.rowTitled("Pan"), 30);
    f.t().mixerNodeAddr = 5;
    f.select(NodeKind::mix);
    f.s.apply(f.rowTitled("A Pan"), -12);
    f.s.apply(f.rowTitled("B Polarity"), 1);
    f.t().splitNodeAddr = 2;
    // Mode 1 is needed for this step, as the balance rows exist only in the second mode.
    f.t().splitNodeMode = 1;
    f.select(NodeKind::split);
    f.s.apply(f.rowTitled("Balance B"), 20);
    // Node parameters carry no chain. Their index follows the rows: A Pan is 1 and B Polarity 4 on
    // the mix, Balance B is 3 on the split, the Mode row not being counted.
    EXPECT_EQ(f.cap.writes(), (QList<Sent>{{PresetLink::Write, A::chainOutputParam, chainParam(0, 0, -3.0)},
                                           {PresetLink::Write, A::chainOutputParam, chainParam(0, 1, 30.0)},
                                           {PresetLink::Write, A::mixNodeParam, nodeParam(1, -12.0)},
                                           {PresetLink::Write, A::mixNodeParam, nodeParam(4, 1.0)},
                                           {PresetLink::Write, A::splitNodeParam, nodeParam(3, 20.0)}}));
    EXPECT_EQ(f.t().mixerNodeModeParam[1], -12.0);
    EXPECT_GT(f.rebuilds, 0);
}

// Choosing the second split mode resets its parameters in the model, but only the mode goes out.
// Sending the four values too would add writes this test does not allow.
TEST(NodePanelState, SplitModeTwoSendsOnlyTheModeAndShowsTheResetValues)
{
    Panel f;
    f.t().splitNodeAddr = 3;
    f.t().splitNodeMode = 0;
    // Values left from the first mode; none of 40, 60 and 46 may survive the change.
    f.t().splitNodeModeParam = {40, 60, 46, 0, 0, 0, 0, 0, 0, 0};
    f.select(NodeKind::split);
    f.s.setCurrentSourceIndex(1);
    EXPECT_EQ(f.cap.writes(), (QList<Sent>{{PresetLink::Write, A::splitMode, int32(1)}}));
    // Both levels go to 100 and both balances to 0, in the order level A, balance A, level B,
    // balance B.
    EXPECT_EQ(f.t().splitNodeModeParam, (QList<double>{100, 0, 100, 0, 0, 0, 0, 0, 0, 0}));
    const auto view = f.s.build();
    EXPECT_EQ(titles(view->rows), (QStringList{"Mode", "Level To A", "Balance A", "Level To B", "Balance B"}));
    // Row 0 is the Mode row, so row n shows parameter n - 1.
    EXPECT_EQ(view->rows[1].value, 100);
    EXPECT_EQ(view->rows[2].value, 0);
    EXPECT_EQ(view->rows[3].value, 100);
    EXPECT_EQ(view->rows[4].value, 0);
    EXPECT_TRUE(f.p.keepOperateSelection);
}

// The choice marks the split as selected before the unit has placed one. The panel keeps showing
// the node the choice was made on, and when the wait ends with no split, the selection returns to
// that node.
TEST(NodePanelState, ChainAChoiceSelectsTheSplitAheadAndFallsBackWhenNoneArrives)
{
    Panel f;
    f.select(NodeKind::inputB);
    f.s.setCurrentSourceIndex(kInputChainA);
    // Chain 1 is B, and 5 is the value of "Chain A" as an input source.
    EXPECT_EQ(f.cap.writes(), (QList<Sent>{{PresetLink::Write, A::chainInputSource, chainValue(1, 5)}}));
    EXPECT_TRUE(f.p.splitNodeSelected);
    EXPECT_TRUE(f.p.keepOperateSelection);
    // Before the unit's split: the panel stays on the B input, with its header.
    EXPECT_EQ(f.s.shownNode(), NodeKind::inputB);
    const auto pending = f.s.build();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->title, "B Input Node");
    // A source taken from chain A has no channel or level of its own, so only the source row is
    // left while waiting.
    EXPECT_EQ(titles(pending->rows), QStringList{"Source"});
    ASSERT_EQ(f.timers.size(), 1);
    // The wait ends with the template unchanged, which is the case of a unit that never placed a
    // split.
    f.stepTimers();
    EXPECT_FALSE(f.p.splitNodeSelected);
    EXPECT_TRUE(f.p.inputB->hasClick) << "back on the node the choice was made on";
    EXPECT_EQ(f.s.shownNode(), NodeKind::inputB);
}

// The same early selection, this time with the split arriving before the wait ends. The selection
// then stays, and the end of the wait rebuilds the panel to show the split.
TEST(NodePanelState, ChainBChoiceKeepsTheSplitOnceTheUnitPlacedIt)
{
    Panel f;
    f.select(NodeKind::outputA);
    f.s.setCurrentSourceIndex(kOutChainB);
    EXPECT_EQ(f.cap.writes(), (QList<Sent>{{PresetLink::Write, A::chainOutputSource, chainValue(0, 2)}}));
    // The unit's echo: the split at the end of row A.
    f.t().splitNodeAddr = 6;
    // The template was written directly, so the provider has to be told before the timer looks for
    // the split.
    f.p.refresh();
    // Counted after the refresh, so the rise checked below can only come from the timer.
    const int before = f.rebuilds;
    f.stepTimers();
    EXPECT_TRUE(f.p.splitNodeSelected);
    EXPECT_GT(f.rebuilds, before);
    const auto view = f.s.build();
    EXPECT_EQ(view->node, NodeKind::split);
    EXPECT_EQ(view->title, "");
    // At 6 the split shows chain A's output rows. That output is now 2, Chain B, which has no
    // level or pan, so one row remains.
    EXPECT_EQ(titles(view->rows), QStringList{"Output To"});

    // From the split at 6, FX Send goes to chain A's output and selects the A output.
    f.cap.sent.clear();
    f.s.setCurrentSourceIndex(kOutFxSend);
    EXPECT_EQ(f.cap.writes(), (QList<Sent>{{PresetLink::Write, A::chainOutputSource, chainValue(0, 1)}}));
    EXPECT_TRUE(f.p.outputA->hasClick);
    EXPECT_FALSE(f.p.splitNodeSelected);
}

// The split is selected ahead of the unit, and the panel looks again 300 ms
// after the choice. A second Chain A / Chain B choice within those 300 ms
// starts its own wait: the first one's timer then does nothing at all.
TEST(NodePanelState, ASecondChainChoiceWithin300MillisecondsOutlivesTheFirst)
{
    Panel f;
    // Kept apart from the panel's own list, because stepTimers runs everything due together and
    // this test must end the two waits one at a time.
    QList<QPair<int, std::function<void()>>> waits;
    f.s.setScheduler([&](int ms, std::function<void()> fn) { waits.append({ms, std::move(fn)}); });

    f.select(NodeKind::inputB);
    f.s.setCurrentSourceIndex(5);  // "Chain A"
    ASSERT_EQ(waits.size(), 1);
    EXPECT_EQ(waits[0].first, 300);

    // Before the first wait ends: chain A's output to "Chain B".
    f.select(NodeKind::outputA);
    f.s.setCurrentSourceIndex(2);  // "Chain B"
    ASSERT_EQ(waits.size(), 2);
    EXPECT_EQ(waits[1].first, 300);
    EXPECT_TRUE(f.p.splitNodeSelected);
    // While waiting, the node shown is the one of the latest choice, so the B input of the first
    // choice no longer counts.
    EXPECT_EQ(f.s.shownNode(), NodeKind::outputA);

    // The first wait ends: it neither falls back to the B input nor rebuilds.
    const int rebuilds = f.rebuilds;
    // Run late on purpose, as a timer that can't be called back would: the callback itself has to
    // notice that a newer choice has replaced it.
    waits[0].second();
    EXPECT_TRUE(f.p.splitNodeSelected);
    EXPECT_FALSE(f.p.inputB->hasClick);
    EXPECT_EQ(f.rebuilds, rebuilds);
    EXPECT_TRUE(f.s.reselectionPending());
    EXPECT_EQ(f.s.shownNode(), NodeKind::outputA);

    // The second ends with no split from the unit: back on the A output.
    waits[1].second();
    EXPECT_FALSE(f.p.splitNodeSelected);
    EXPECT_TRUE(f.p.outputA->hasClick);
    EXPECT_FALSE(f.p.inputB->hasClick);
    EXPECT_FALSE(f.s.reselectionPending());
}

// Row B's state follows its input at once: None, stored as 6, makes it inactive and any real
// source, here 1, makes it active again.
TEST(NodePanelState, BInputNoneDimsRowBAndAnotherSourceLightsIt)
{
    Panel f;
    f.select(NodeKind::inputB);
    f.s.setCurrentSourceIndex(kInputNone);
    EXPECT_EQ(f.p.bChainState, EffectState::inActive);
    f.s.setCurrentSourceIndex(1);
    EXPECT_EQ(f.p.bChainState, EffectState::active);
    EXPECT_EQ(f.cap.writes(), (QList<Sent>{{PresetLink::Write, A::chainInputSource, chainValue(1, 6)},
                                           {PresetLink::Write, A::chainInputSource, chainValue(1, 1)}}));
    // Neither choice brings in a split, so there is nothing to wait for.
    EXPECT_TRUE(f.timers.isEmpty());
}

// Checks the texts the sliders show and that a new value reaches an existing row without the row
// being made anew.
TEST(NodePanelWidget, SliderTextsAndInPlaceRowsFollowTheState)
{
    Panel f;
    // Set before the widget is made, which has no variant argument and takes its menus from the
    // connected device.
    vn_functions::setConnectedDeviceName(QStringLiteral("Corvane II Stomp"));
    f.t().mixerNodeAddr = 3;
    // In the order of the mix rows: A Pan is -20 and reads L20, B Pan is 30 and reads R30, B
    // Polarity is 0 and Master SUM is 1.
    f.t().mixerNodeModeParam = {50, -20, 50, 30, 0, 70, 1, 0, 0, 0};
    f.select(NodeKind::mix);
    EffectOperateParameterWidget w(&f.p);
    // A missing row or slider gives the word "missing", so the comparison fails with a readable
    // text instead of following a null pointer.
    auto text = [&](const char* title) {
        QWidget* r = w.row(QString::fromLatin1(title));
        auto* s = r ? r->findChild<VnSliderApp*>() : nullptr;
        return s ? s->getValueDescription() : QString("missing");
    };
    EXPECT_EQ(text("A Pan"), "L20");
    EXPECT_EQ(text("B Pan"), "R30");
    EXPECT_EQ(text("B Polarity"), vnTr("Normal 2")) << "the text table's wording of the key";
    EXPECT_EQ(text("Master SUM"), vnTr("ON"));
    EXPECT_EQ(w.headerBox()->text(), vnTr("Node"));
    EXPECT_EQ(w.titleBox()->text(), vnTr("Mix Node"));
    // Held across the refresh: replacing the row would drop the slider under the user's pointer in
    // the middle of a drag.
    QWidget* aPan = w.row("A Pan");
    f.c.setMixNodeParam(1, 0, false);
    f.p.refresh();
    EXPECT_EQ(w.row("A Pan"), aPan) << "same row, new value";
    EXPECT_EQ(text("A Pan"), vnTr("Center"));

    // The input panel: level at -61 reads Mute.
    f.t().inputSourceParam[1] = -61;
    f.select(NodeKind::inputA);
    EXPECT_EQ(text("Level"), vnTr("Mute"));
    EXPECT_EQ(w.headerBox()->text(), vnTr("Input Source"));
    EXPECT_EQ(w.headerBox()->look(), NodeHeaderBox::Look::ioPicture);
    // The Stomp's menu has no balanced outputs.
    f.select(NodeKind::outputA);
    EXPECT_EQ(w.state().getOutputSourceList(), (QStringList{"Output", "FX Send", "Chain B"}));
    // The name is shared by the whole process, so it is cleared for the tests that run after this
    // one.
    vn_functions::setConnectedDeviceName(QString());
}

// A wheel over the rows must either scroll them or be left to the slider under the pointer, never
// both. The shared flag tells which, and the test sets it directly instead of moving a pointer.
TEST(NodePanelWidget, TheRowsScrollUnlessThePointerIsOverASlider)
{
    Panel f;
    f.t().mixerNodeAddr = 3;
    f.select(NodeKind::mix);
    EffectOperateParameterWidget w(&f.p);
    // Seven times 34 is 238, about twice the height given.
    w.resize(800, 120);  // seven rows of 34 do not fit
    w.show();
    // The layout has to be done before the scroll range is read.
    QApplication::processEvents();
    auto* area = qobject_cast<QScrollArea*>(w.rowsArea());
    ASSERT_TRUE(area);
    // Without a range the bar would stay at 0 in any case, and the first check below would prove
    // nothing.
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0);
    auto wheel = [&] {
        const QPointF at(10, 10);
        // An angle of -120 is one notch towards the user, which scrolls down and so raises the
        // bar's value.
        QWheelEvent e(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &e);
    };
    vn_slider_app::sliderMouseOnScroll().set(true);
    wheel();
    EXPECT_EQ(area->verticalScrollBar()->value(), 0) << "the slider under the pointer takes the wheel";
    // Also leaves the shared flag off for later tests.
    vn_slider_app::sliderMouseOnScroll().set(false);
    wheel();
    EXPECT_GT(area->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(f.cap.writes().isEmpty());
}
