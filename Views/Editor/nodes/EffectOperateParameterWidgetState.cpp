/*
 * Turns the selected routing node into rows of controls and writes the user's changes back to the
 * preset controller. The provider's selection and the current preset decide which node is shown,
 * and the title, option lists, current value and rows all follow from that answer. A change enters
 * through apply or setCurrentSourceIndex, goes out through the controller and ends in the rebuild
 * callback. Choosing the other chain as source or destination selects the split early, and a
 * delayed call settles that selection; m_from and m_generation link the two halves.
 */
#include "Views/Editor/nodes/EffectOperateParameterWidgetState.h"

#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include "provider/EffectChainProvider.h"

#include <cmath>
#include <memory>

using namespace NodeRoutingTables;

namespace {

constexpr double kLevelMin = -61, kLevelMax = 20;
constexpr double kPanMin = -50, kPanMax = 50;

// The template's source of a chain, or -1.
int sourceOf(const QList<int>& sources, int chain)
{
    // value() covers a list shorter than the number of chains: with sources {3}, chain 0 gives 3
    // and chain 1 gives -1.
    return sources.value(chain, -1);
}

// A stored real shown as a list position; anything not a number reads as -1
// (the list's first entry).
int wholeIndex(double v)
{
    // The range test comes before the cast because converting a double that int cannot hold is
    // undefined. Truncation goes toward zero, so 2.9 becomes 2 and -0.5 becomes 0.
    return std::isfinite(v) && std::abs(v) < 1e6 ? int(std::trunc(v)) : -1;
}

NodeRow indexDrop(const QString& title, const QStringList& options, int current, int chain = 0)
{
    NodeRow r;
    r.kind = NodeRow::Kind::indexDrop;
    r.action = NodeRow::Action::source;
    r.title = title;
    r.options = options;
    // A position outside the list falls back to the first entry: with five options, 4 stays 4
    // while 5 and -1 become 0. An empty list also gives 0, so current alone does not prove that an
    // option exists.
    r.current = current >= 0 && current < options.size() ? current : 0;
    r.chain = chain;
    return r;
}

NodeRow slider(const QString& title, NodeRow::Action action, double min, double max, double value,
               NodeRow::Labels labels, int chain, int param = 0)
{
    NodeRow r;
    r.kind = NodeRow::Kind::slider;
    r.action = action;
    r.title = title;
    r.min = min;
    r.max = max;
    r.value = value;
    r.labels = labels;
    r.chain = chain;
    r.param = param;
    return r;
}

}  // namespace

EffectOperateParameterWidgetState::EffectOperateParameterWidgetState(EffectChainProvider& provider, Variant variant)
    : m_provider(provider)
    , m_variant(variant)
{
}

VNModelPresetControl& EffectOperateParameterWidgetState::control() const
{
    return m_provider.presetControl();
}

int EffectOperateParameterWidgetState::splitAddr() const
{
    const auto& p = control().currentPreset;
    return p ? EffectChainRowsBuilder::displayAddr(p->template_.splitNodeAddr) : -1;
}

// The order is a priority: the split flag wins over the mix flag, and both win over a clicked
// input or output. A flagged split or mix node that the preset does not place gives none at once
// and does not fall through to the clicked items.
NodeKind EffectOperateParameterWidgetState::selectedNode() const
{
    const auto& p = control().currentPreset;
    if (!p)
        return NodeKind::none;
    if (m_provider.splitNodeSelected)
        return splitAddr() >= 0 ? NodeKind::split : NodeKind::none;
    if (m_provider.mixNodeSelected)
        return EffectChainRowsBuilder::displayAddr(p->template_.mixerNodeAddr) >= 0 ? NodeKind::mix : NodeKind::none;
    const auto clicked = [](const EffectItemPtr& item) { return item && item->hasClick; };
    if (clicked(m_provider.inputA))
        return NodeKind::inputA;
    if (clicked(m_provider.outputA))
        return NodeKind::outputA;
    if (clicked(m_provider.inputB))
        return NodeKind::inputB;
    if (clicked(m_provider.outputB))
        return NodeKind::outputB;
    return NodeKind::none;
}

// m_from takes effect only while the split is flagged but has no place in the preset. Once the
// preset has a split address, selectedNode answers split and the panel moves on, even if the delay
// is still running.
NodeKind EffectOperateParameterWidgetState::shownNode() const
{
    const NodeKind selected = selectedNode();
    // The split chosen ahead of the unit is selected but not there yet: the
    // panel stays on the node the choice was made on.
    if (m_from != NodeKind::none && m_provider.splitNodeSelected && selected == NodeKind::none
        && control().currentPreset)
        return m_from;
    return selected;
}

QString EffectOperateParameterWidgetState::getTitle() const
{
    switch (shownNode()) {
    case NodeKind::inputA: return QStringLiteral("A Input Node");
    case NodeKind::inputB: return QStringLiteral("B Input Node");
    case NodeKind::outputA: return QStringLiteral("A Output Node");
    case NodeKind::outputB: return QStringLiteral("B Output Node");
    case NodeKind::split: return splitAddr() == EffectChainRowsBuilder::kNodeLast ? QString() : QStringLiteral("Split Node");
    case NodeKind::mix: return QStringLiteral("Mix Node");
    case NodeKind::none: break;
    }
    return QString();
}

int EffectOperateParameterWidgetState::getCurrentSourceIndex() const
{
    const auto& p = control().currentPreset;
    if (!p)
        return -1;
    const auto& t = p->template_;
    // Reads only: row B's dim state is the chain model's to compute.
    switch (shownNode()) {
    case NodeKind::inputA: return sourceOf(t.inputSource, 0);
    case NodeKind::inputB: return sourceOf(t.inputSource, 1);
    case NodeKind::outputA: return sourceOf(t.outputSource, 0);
    case NodeKind::outputB: {
        const int b = sourceOf(t.outputSource, 1);
        // With A on kOutMain, a stored kOutBalancedPhones on B reads as kOutNone, and the preset
        // keeps its value. outputRows then stops after the destination row, because kOutNone is
        // B's value without level and pan.
        return b == kOutBalancedPhones && sourceOf(t.outputSource, 0) == kOutMain ? kOutNone : b;
    }
    case NodeKind::split:
        // A split at the end of the row acts as A's output, so its current value is A's
        // destination; elsewhere it is the split mode.
        return splitAddr() == EffectChainRowsBuilder::kNodeLast ? sourceOf(t.outputSource, 0) : t.splitNodeMode;
    case NodeKind::mix:
    case NodeKind::none: break;
    }
    return -1;
}

std::optional<OutputList> EffectOperateParameterWidgetState::outputListOf(NodeKind node) const
{
    const bool splitAtEnd = splitAddr() == EffectChainRowsBuilder::kNodeLast;
    if (node == NodeKind::outputA || (node == NodeKind::split && splitAtEnd))
        return OutputList::aOutput;
    if (node == NodeKind::outputB) {
        const auto& p = control().currentPreset;
        // B's list depends on where A goes and on whether the split is at the end, so a change on
        // A can alter the choices offered for B.
        return bOutputKind(p ? sourceOf(p->template_.outputSource, 0) : -1, splitAtEnd);
    }
    return std::nullopt;
}

QStringList EffectOperateParameterWidgetState::getSource() const
{
    const NodeKind node = shownNode();
    if (node == NodeKind::inputA)
        return aInputSources();
    if (node == NodeKind::inputB)
        return bInputSources();
    // Asked before the split test below: a split at the end has an output list and returns here,
    // so only a split placed elsewhere offers the modes.
    if (const auto list = outputListOf(node))
        return outputList(*list, m_variant);
    if (node == NodeKind::split)
        return splitModes();
    return {};
}

QList<OutputEntry> EffectOperateParameterWidgetState::getOutputSourceMap() const
{
    const auto list = outputListOf(shownNode());
    return list ? outputMenu(*list, m_variant) : QList<OutputEntry>{};
}

QStringList EffectOperateParameterWidgetState::getOutputSourceList() const
{
    // These keys follow the menu's order, while getSource lists them by value, so a position in
    // one need not fit the other.
    QStringList out;
    for (const OutputEntry& e : getOutputSourceMap())
        out << e.key;
    return out;
}

// Needs a current preset, which build checks first. The node must also be the one shownNode
// returns, since the current value read below belongs to that node.
QList<NodeRow> EffectOperateParameterWidgetState::rowsOf(NodeKind node) const
{
    const VNModelPresetControl& c = control();
    const auto& t = c.currentPreset->template_;
    QList<NodeRow> rows;
    const int current = getCurrentSourceIndex();
    using A = NodeRow::Action;
    using L = NodeRow::Labels;

    auto inputRows = [&](int chain, const QStringList& sources, int lastWithRows) {
        rows << indexDrop(QStringLiteral("Source"), sources, current, chain);
        // An unknown source, or one past lastWithRows, keeps only the source drop-down. For B the
        // limit is the entry just before kInputChainA, so choosing chain A removes the channel and
        // level rows.
        if (current < 0 || current > lastWithRows)
            return;
        NodeRow channel = indexDrop(QStringLiteral("Input Channel"), inputChannels(),
                                    wholeIndex(c.getInputSourceParam(chain, 0)), chain);
        // indexDrop marks its rows as source choices. Without this line, picking a channel would
        // change the input source instead.
        channel.action = A::channel;
        rows << channel;
        rows << slider(QStringLiteral("Level"), A::inputLevel, kLevelMin, kLevelMax, c.getInputSourceParam(chain, 1),
                       L::level, chain);
    };
    auto outputRows = [&](int chain, OutputList list, int noRowsValue) {
        NodeRow r;
        r.kind = NodeRow::Kind::mapDrop;
        r.action = A::source;
        r.title = QStringLiteral("Output To");
        r.chain = chain;
        r.options = outputList(list, m_variant);
        r.menu = outputMenu(list, m_variant);
        r.current = current;
        // A value the tables do not know shows the menu's first entry.
        r.shown = current >= 0 && current <= kOutLast ? r.options.value(current)
                                                      : (r.menu.isEmpty() ? QString() : r.menu.first().key);
        rows << r;
        // noRowsValue is the destination that has no level or pan: kOutChainB for A, kOutNone for
        // B. A value outside the tables also leaves just the drop-down.
        if (current == noRowsValue || current < 0 || current > kOutLast)
            return;
        // The title counts in NodeRow::sameShape, so moving to or from kOutFxSend makes this a
        // different row, not the same row with a new value.
        const QString level = current == kOutFxSend ? QStringLiteral("Send Level") : QStringLiteral("Output Level");
        rows << slider(level, A::outputLevel, kLevelMin, kLevelMax, c.getOutputSourceParam(chain, 0), L::level, chain);
        rows << slider(QStringLiteral("Pan"), A::outputPan, kPanMin, kPanMax, c.getOutputSourceParam(chain, 1), L::pan,
                       chain);
    };
    auto splitRow = [&](const char* title, int i, bool balance) {
        rows << slider(QString::fromLatin1(title), A::splitParam, balance ? kPanMin : 0, balance ? kPanMax : 100,
                       c.getSplitNodeParam(i), balance ? L::pan : L::plain, 0, i);
    };

    switch (node) {
    case NodeKind::inputA: inputRows(0, aInputSources(), kInputNone); break;
    case NodeKind::inputB: inputRows(1, bInputSources(), kInputChainA - 1); break;
    case NodeKind::outputA: outputRows(0, OutputList::aOutput, kOutChainB); break;
    // outputListOf has a list for outputB in every case, so the dereference needs no test.
    case NodeKind::outputB: outputRows(1, *outputListOf(node), kOutNone); break;
    case NodeKind::split:
        if (splitAddr() == EffectChainRowsBuilder::kNodeLast) {
            outputRows(0, OutputList::aOutput, kOutChainB);
            break;
        }
        rows << indexDrop(QStringLiteral("Mode"), splitModes(), t.splitNodeMode);
        splitRow("Level To A", 0, false);
        // The same parameter index means different things by mode: index 1 is Balance A in the
        // last mode but Level To B in the others. The test uses the row's corrected position, so a
        // stored mode outside the list gets the two-level layout if the list has more than one
        // mode.
        if (rows.first().current == splitModes().size() - 1) {
            splitRow("Balance A", 1, true);
            splitRow("Level To B", 2, false);
            splitRow("Balance B", 3, true);
        } else {
            splitRow("Level To B", 1, false);
        }
        break;
    case NodeKind::mix: {
        struct MixRow {
            const char* title;
            double min, max;
            L labels;
        };
        // The order is the mixer's parameter order. Entry i reads getMixNodeParam(i), and apply
        // writes back to the same index, so Master is parameter 5; reordering entries would
        // connect titles to the wrong parameters.
        static const MixRow kMix[] = {
            {"A Level", 0, 100, L::plain}, {"A Pan", kPanMin, kPanMax, L::pan},   {"B Level", 0, 100, L::plain},
            {"B Pan", kPanMin, kPanMax, L::pan}, {"B Polarity", 0, 1, L::polarity}, {"Master", 0, 100, L::plain},
            {"Master SUM", 0, 1, L::onOff},
        };
        for (int i = 0; i < int(std::size(kMix)); ++i)
            rows << slider(QString::fromLatin1(kMix[i].title), A::mixParam, kMix[i].min, kMix[i].max,
                           c.getMixNodeParam(i), kMix[i].labels, 0, i);
        break;
    }
    case NodeKind::none: break;
    }
    return rows;
}

std::optional<NodePanelView> EffectOperateParameterWidgetState::build() const
{
    const NodeKind node = shownNode();
    if (node == NodeKind::none || !control().currentPreset)
        return std::nullopt;
    NodePanelView v;
    v.node = node;
    v.header = node == NodeKind::inputA || node == NodeKind::inputB     ? NodeHeader::inputSource
               : node == NodeKind::outputA || node == NodeKind::outputB ? NodeHeader::outputSource
                                                                        : NodeHeader::node;
    v.title = getTitle();
    v.rows = rowsOf(node);
    return v;
}

void EffectOperateParameterWidgetState::setCurrentSourceIndex(int v)
{
    VNModelPresetControl& c = control();
    // Taken once, before any write, because selectSplitAhead below sets m_from, which shownNode
    // reads.
    const NodeKind node = shownNode();
    if (node == NodeKind::none || !c.currentPreset)
        return;
    // The unit's routing echo that follows must not move the selection.
    m_provider.keepOperateSelection = true;
    switch (node) {
    case NodeKind::inputA: c.setInputSource(0, v, true); break;
    case NodeKind::inputB:
        if (v == kInputChainA)
            selectSplitAhead(NodeKind::inputB);
        // This provider call comes before the source is written. Every value except kInputNone,
        // chain A included, takes the reset.
        if (v == kInputNone)
            m_provider.bChainStateToNone();
        else
            m_provider.bChainStateReset();
        c.setInputSource(1, v, true);
        break;
    case NodeKind::outputA:
        if (v == kOutChainB)
            selectSplitAhead(NodeKind::outputA);
        c.setOutputSource(0, v, true);
        break;
    case NodeKind::outputB: c.setOutputSource(1, v, true); break;
    case NodeKind::split:
        if (splitAddr() == EffectChainRowsBuilder::kNodeLast) {
            c.setOutputSource(0, v, true);
            // When A no longer feeds chain B, the selection moves from the split to A's output.
            // The tap is made here because the flag set above keeps the routing echo from moving
            // it.
            if (v != kOutChainB)
                m_provider.operateOnTap(m_provider.outputA);
        } else {
            // Only the mode is sent; the unit resets the parameters to the same defaults.
            c.currentPreset->template_.splitNodeModeParam = v == 0 ? m_provider.splitDefaultMode1Param
                                                                   : m_provider.splitDefaultMode2Param;
            c.setSplitMode(v);
        }
        break;
    case NodeKind::mix:
    case NodeKind::none: break;
    }
    rebuild();
}

void EffectOperateParameterWidgetState::apply(const NodeRow& row, double v)
{
    VNModelPresetControl& c = control();
    if (!c.currentPreset)
        return;
    using A = NodeRow::Action;
    if (row.action == A::source) {
        // The node shown now, not row.chain, decides where a source choice is written.
        setCurrentSourceIndex(int(v));
        return;
    }
    if (row.action == A::channel) {
        // Unlike the sliders below, a channel choice is written even when it equals the stored
        // value.
        c.setInputSourceParam(row.chain, 0, v, true);
        rebuild();
        return;
    }
    double stored = 0;
    // The switch picks the stored value and its matching write together, so one comparison below
    // serves all sliders. The lambdas refer to this call's arguments and must run before it
    // returns.
    std::function<void()> write;
    switch (row.action) {
    case A::inputLevel:
        stored = c.getInputSourceParam(row.chain, 1);
        write = [&] { c.setInputSourceParam(row.chain, 1, v, true); };
        break;
    case A::outputLevel:
    case A::outputPan: {
        const int k = row.action == A::outputLevel ? 0 : 1;
        stored = c.getOutputSourceParam(row.chain, k);
        // k is captured by copy because it ends with this case block, before write is called.
        write = [&, k] { c.setOutputSourceParam(row.chain, k, v, true); };
        break;
    }
    case A::splitParam:
        stored = c.getSplitNodeParam(row.param);
        write = [&] { c.setSplitNodeParam(row.param, v, true); };
        break;
    case A::mixParam:
        stored = c.getMixNodeParam(row.param);
        write = [&] { c.setMixNodeParam(row.param, v, true); };
        break;
    default: return;
    }
    // A drag reports every pointer move; only a new whole value goes out.
    if (v == stored)
        return;
    write();
    rebuild();
}

void EffectOperateParameterWidgetState::selectSplitAhead(NodeKind from)
{
    m_from = from;
    // Each choice makes earlier timers stale. If a second choice follows within 300 ms, the first
    // callback carries 1 while m_generation is 2 and does nothing; the second one finishes the
    // wait.
    const int generation = ++m_generation;
    auto split = std::make_shared<EffectItem>();
    split->effectType = EffectType::split;
    split->realIndex = EffectChainRowsBuilder::kNodeLast;
    split->canDrag = true;
    split->selectable = false;
    m_provider.operateOnTap(split);
    // The callback holds a plain this, so the scheduler must not run it after this object is gone.
    // With no scheduler set, nothing here ends the wait.
    if (m_schedule)
        m_schedule(kReselectMs, [this, generation] { finishReselection(generation); });
}

void EffectOperateParameterWidgetState::finishReselection(int generation)
{
    if (generation != m_generation || m_from == NodeKind::none)
        return;
    const NodeKind from = m_from;
    // Cleared before the tap or rebuild, so shownNode follows the real selection again.
    m_from = NodeKind::none;
    // No split came from the unit: back to the node the choice was made on, so
    // the panel never stands without a selected node.
    if (m_provider.splitNodeSelected && splitAddr() < 0) {
        // Only inputB and outputA start a wait, so these two cover every case.
        m_provider.operateOnTap(from == NodeKind::inputB ? m_provider.inputB : m_provider.outputA);
        return;
    }
    // Reached when the split has a place in the preset, or when another node was selected during
    // the wait.
    rebuild();
}

void EffectOperateParameterWidgetState::rebuild()
{
    // Changes made before setRebuild are still written; they just refresh nothing.
    if (m_rebuild)
        m_rebuild();
}
