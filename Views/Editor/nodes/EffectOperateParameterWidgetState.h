#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "Views/Editor/nodes/NodeRoutingTables.h"

class EffectChainProvider;
class VNModelPresetControl;

// The routing node whose controls the panel shows.
enum class NodeKind { none, inputA, inputB, outputA, outputB, split, mix };
// What the header box names: the I/O picture with "Input Source" or
// "Output Source", or the node dot with "Node".
enum class NodeHeader { inputSource, outputSource, node };

// One control row of the panel, as data: what it shows and what a change writes.
struct NodeRow {
    enum class Kind { indexDrop, mapDrop, slider };
    enum class Action { source, channel, inputLevel, outputLevel, outputPan, splitParam, mixParam };
    // How a slider's value reads.
    enum class Labels { plain, level, pan, polarity, onOff };

    Kind kind = Kind::slider;
    Action action = Action::source;
    QString title;  // text key
    int chain = 0;  // 0 A, 1 B (source rows)
    int param = 0;  // node parameter index (split and mix rows)
    // Index drop-downs: the option keys by position. Map drop-downs: the list by
    // value (for the shown text); the menu is `menu`.
    QStringList options;
    QList<NodeRoutingTables::OutputEntry> menu;
    int current = 0;  // index drop-downs: the value shown (outside the list: the first entry)
    QString shown;    // map drop-downs: the key the field shows, possibly empty
    double min = 0, max = 0, value = 0;  // sliders: the stored value, unclamped
    Labels labels = Labels::plain;

    // Same control in the same place: the widget can take new values in place.
    bool sameShape(const NodeRow& o) const
    {
        return kind == o.kind && action == o.action && title == o.title && chain == o.chain && param == o.param
            && options == o.options && menu == o.menu && min == o.min && max == o.max && labels == o.labels;
    }
};

struct NodePanelView {
    NodeKind node = NodeKind::none;
    NodeHeader header = NodeHeader::inputSource;
    QString title;  // key; empty for the split node at the end of row A (no title box)
    QList<NodeRow> rows;
};

// The node panel's logic over the chain provider and the preset controller:
// which node is shown, its rows, and what each choice writes. Building reads
// only; nothing is stored or sent except by the setters, on the user's change.
class EffectOperateParameterWidgetState {
public:
    using Scheduler = std::function<void(int ms, std::function<void()>)>;
    static constexpr int kReselectMs = 300;

    EffectOperateParameterWidgetState(EffectChainProvider& provider, NodeRoutingTables::Variant variant);

    // Runs a call after a delay (the widget's single-shot timer; tests step it).
    void setScheduler(Scheduler s) { m_schedule = std::move(s); }
    // Called after every change the panel makes and after the re-selection delay.
    void setRebuild(std::function<void()> r) { m_rebuild = std::move(r); }

    NodeRoutingTables::Variant variant() const { return m_variant; }

    // The node the provider has selected (none when none is, or when the
    // selected split or mix node is not in the preset).
    NodeKind selectedNode() const;
    // The node the panel shows: the selected one, or, while a "Chain A" /
    // "Chain B" choice waits for the unit's split node, the node it was made on.
    NodeKind shownNode() const;
    bool reselectionPending() const { return m_from != NodeKind::none; }
    // The split node's place, -1..6 (clamped as the chain shows it).
    int splitAddr() const;

    // The whole panel, or nothing when no node is shown (the panel then keeps
    // what it built last).
    std::optional<NodePanelView> build() const;

    QString getTitle() const;
    int getCurrentSourceIndex() const;
    QStringList getSource() const;
    QList<NodeRoutingTables::OutputEntry> getOutputSourceMap() const;
    QStringList getOutputSourceList() const;

    // The user's choice in the source, destination or mode drop-down.
    void setCurrentSourceIndex(int v);
    // The user's change of any other row. Sliders write only a value that
    // differs from the stored one.
    void apply(const NodeRow& row, double v);

private:
    VNModelPresetControl& control() const;
    std::optional<NodeRoutingTables::OutputList> outputListOf(NodeKind node) const;
    QList<NodeRow> rowsOf(NodeKind node) const;
    void selectSplitAhead(NodeKind from);
    void finishReselection(int generation);
    void rebuild();

    EffectChainProvider& m_provider;
    NodeRoutingTables::Variant m_variant;
    Scheduler m_schedule;
    std::function<void()> m_rebuild;
    NodeKind m_from = NodeKind::none;
    int m_generation = 0;
};
