#pragma once

#include <QList>
#include <QObject>

#include <memory>
#include <optional>

class VNModelPresetControl;

// What a chain item is.
enum class EffectType { effect, none, split, mix, placeholder, input, output };
enum class EffectState { active, inActive };

// One item of a chain row. Shared by pointer between the provider and the views;
// row and node items are made anew by every initData, the I/O items and the
// placeholders live as long as the provider.
struct EffectItem {
    int listIndex = 0;  // 0 row A, 1 row B
    bool canDrag = true;
    EffectType effectType = EffectType::effect;
    int realIndex = -1;  // chain position, node address, or 0 for I/O nodes
    bool isVisibity = true;
    bool canAccecpt = true;
    bool selectable = true;
    bool hasDrag = false;
    bool hasClick = false;
    int logicIndex = -1;
    EffectState state = EffectState::active;
    bool hover = false;
};
using EffectItemPtr = std::shared_ptr<EffectItem>;

struct EffectList {
    QList<EffectItemPtr> items;
};

// The persistent items the rows are built around.
struct EffectChainFixedItems {
    EffectItemPtr inputA, outputA, inputB, outputB;
    EffectItemPtr leadingPlaceholder, trailingPlaceholder;
};

// Everything the two rows are made from.
struct EffectChainRowsInput {
    bool hasPreset = false;
    int splitAddr = -1;
    int mixAddr = -1;
    int inputSourceA = -1;
    int inputSourceB = -1;
    QList<bool> occupied;  // per chain position: the slot holds a model of the catalogue
    int dragRealIndex = -1;  // chain position of the effect being dragged, or -1
    bool dragHasDrag = false;
    bool splitSelected = false;
    bool mixSelected = false;
    EffectState bChainState = EffectState::active;
};

struct EffectChainRows {
    QList<EffectList> list;  // row A, row B
    EffectItemPtr splitNode, mixNode;
    EffectState bChainState = EffectState::active;
};

namespace EffectChainRowsBuilder {
constexpr int kRowSlots = 6;
constexpr int kNodeLast = 6;
// The rows for a routing and chain: a pure function of its input, besides the
// visibility and tap flags it sets on the fixed I/O items and placeholders.
EffectChainRows build(const EffectChainRowsInput& in, const EffectChainFixedItems& fixed);
// Node addresses shown: anything the unit sends outside -1..6 is clamped.
int displayAddr(int addr);
}  // namespace EffectChainRowsBuilder

// The observable view model of the effect chain shown in the editor: the two
// rows, the selected routing node, the drag bookkeeping and the one-slot copy
// buffer. It turns chain edits into calls of the preset controller.
class EffectChainProvider : public QObject {
    Q_OBJECT
public:
    explicit EffectChainProvider(VNModelPresetControl* control = nullptr, QObject* parent = nullptr);

    VNModelPresetControl& presetControl() const { return *m_control; }

    // Rows and node items.
    QList<EffectList> list;
    EffectItemPtr splitNode, mixNode;
    bool splitNodeSelected = false;
    bool mixNodeSelected = false;
    bool operateSelected = false;
    bool showOperatePanel = false;
    bool isDragging = false;
    EffectItemPtr dragItem;
    bool dragNodeIsSplit = false;
    bool keepOperateSelection = false;
    EffectItemPtr leadingPlaceholder, trailingPlaceholder;
    QList<double> splitDefaultMode1Param{100, 100, 46, 0, 0, 0, 0, 0, 0, 0};
    QList<double> splitDefaultMode2Param{100, 0, 100, 0, 0, 0, 0, 0, 0, 0};
    EffectItemPtr inputA, outputA, inputB, outputB;
    // Copy buffer.
    std::optional<int> slotIdData, modData, stateData, algData;
    std::optional<QList<double>> paramsData;
    EffectState bChainState = EffectState::active;

    // Rebuilds both rows from the current preset; does not notify.
    void initData();
    bool canEditModelWithScene() const;
    void refresh();
    void operateOnTap(const EffectItemPtr& item);
    void setOperateCancelClick();
    void setDraggingDelete(bool dragging, const EffectItemPtr& item, bool isRefresh = true);
    // Live node moves during a drag: stored in the preset, nothing sent.
    void setSplitNodeAddr(int address, int targetLogicIndex);
    void setMixNodeAddr(int address, int targetLogicIndex);
    // After a node drag: selects the moved node and sends both addresses, once.
    void operatorNodeDragEnd();
    // Takes the split or mix node out of the row (no message); the caller
    // sends the addresses, so a drag writes each address once.
    void removeNode(bool split);
    // Removes the node, sends -1; item must be a node of the current build.
    void cancelMixOrSplit(const EffectItemPtr& item);
    void onAccept(int targetRow, int sourceRow, int sourceIndex, int targetIndex, EffectType sourceType,
                  EffectType targetType, bool swap);
    void copy(int slotId, int category, int state, int alg, const QList<double>& params);
    bool paset(int targetSlotId);
    bool deleteItem(const EffectItemPtr& item);
    void clearCopyData();
    void bChainStateReset() { bChainState = EffectState::active; }
    void bChainStateToNone() { bChainState = EffectState::inActive; }

    // The input of initData taken from the preset controller.
    EffectChainRowsInput rowsInput() const;
    // Where a slot landed after a reorder: the position to select.
    static int landingPosition(int sourceIndex, int targetIndex, bool swap);

Q_SIGNALS:
    void changed();

private:
    EffectChainFixedItems fixedItems() const;
    // Split never after mix: pushes the other node on, removing it past the row.
    void keepSplitBeforeMix(bool splitMoved);
    void notify();

    VNModelPresetControl* m_control;
};
