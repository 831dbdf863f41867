/*
 * Turns the current preset's routing and slots into two rows of items, and turns drags, pastes and
 * deletes back into preset edits. A snapshot from rowsInput() goes through the builder, which
 * touches no preset, and initData() stores the outcome. Edits write to the preset's template or
 * the control and emit changed() without rebuilding, so indexes stay those of the last initData().
 * While a node is dragged only the template changes; operatorNodeDragEnd() then passes the final
 * addresses to the control. Input, output and placeholder items are reused across builds; slots,
 * split and mix are made anew.
 */
#include "provider/EffectChainProvider.h"

#include "model/MessageAddress.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/VNModelPresetControl_editsSupport.h"
#include "model/preset/VNModelPresetControl.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

#include "vn_components_package/UiLog.h"
#include <QDebug>

#include <algorithm>

namespace {

// realIndex depends on the type: the slot position for an effect, the chain address for split and
// mix, -1 for a placeholder. logicIndex is left for build() to number.
EffectItemPtr makeItem(int row, EffectType type, int realIndex, bool canDrag, bool canAccept, bool selectable = true)
{
    auto item = std::make_shared<EffectItem>();
    item->listIndex = row;
    item->effectType = type;
    item->realIndex = realIndex;
    item->canDrag = canDrag;
    item->canAccecpt = canAccept;
    item->selectable = selectable;
    return item;
}

bool categoryInCatalogue(int category)
{
    if (category < 0)
        return false;
    const auto& cats = presetEditCatalogue()->modelCategoryList();
    return std::any_of(cats.begin(), cats.end(), [category](const VNModelCategoryPtr& c) { return c && c->index == category; });
}

int storedAddr(int addr)
{
    return std::clamp(addr, -1, EffectChainRowsBuilder::kNodeLast);
}

}  // namespace

// Negative addresses collapse to -1, which stands for "no node"; those above kNodeLast land on
// kNodeLast.
int EffectChainRowsBuilder::displayAddr(int addr)
{
    return std::clamp(addr, -1, kNodeLast);
}

// Writes through the shared pointers in `fixed` although the reference is const: visibility and
// tap rules of the I/O items, logicIndex and state of the placeholders. The returned rows hold
// those same placeholder objects.
EffectChainRows EffectChainRowsBuilder::build(const EffectChainRowsInput& in, const EffectChainFixedItems& fixed)
{
    EffectChainRows out;
    out.list.resize(2);
    // Rows of six slots; caculateIndex numbers them 0..11.
    int position = 0;
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < kRowSlots; ++i, ++position) {
            auto item = makeItem(row, EffectType::effect, position, true, true);
            // Slots past the end of `occupied` stay effects, so a short list does not blank the
            // rest.
            if (position < in.occupied.size() && !in.occupied[position])
                item->effectType = EffectType::none;
            // The slot items are new, so the drag mark is copied back; otherwise a rebuild during
            // a drag would lose it.
            if (position == in.dragRealIndex)
                item->hasDrag = in.dragHasDrag;
            out.list[row].items.append(item);
        }
    }

    const int split = in.hasPreset ? displayAddr(in.splitAddr) : -1;
    const int mix = in.hasPreset ? displayAddr(in.mixAddr) : -1;
    // initSplitNode / initMixNode.
    fixed.outputA->isVisibity = split != kNodeLast;
    fixed.inputB->isVisibity = split < 0;
    if (split >= 0) {
        out.splitNode = makeItem(0, EffectType::split, split, true, true, false);
        // The click mark comes from the provider's flag, because the item that was tapped is
        // replaced by this one.
        out.splitNode->hasClick = in.splitSelected;
    }
    fixed.outputB->isVisibity = mix < 0;
    if (mix >= 0) {
        out.mixNode = makeItem(0, EffectType::mix, mix, true, true, false);
        out.mixNode->hasClick = in.mixSelected;
    }
    // insertSplitNode / insertMixNode: equal addresses put the split first.
    auto& rowA = out.list[0].items;
    if (out.splitNode)
        rowA.insert(std::min<qsizetype>(split, rowA.size()), out.splitNode);
    // An inserted split has moved the later slots by one, hence the +1. Split 2 and mix 4 go in at
    // indexes 2 and 5, with slots 2 and 3 between them; when both are 2 they take indexes 2 and 3.
    if (out.mixNode)
        rowA.insert(std::min<qsizetype>(mix + (out.splitNode ? 1 : 0), rowA.size()), out.mixNode);
    // initPlaceholder.
    auto& rowB = out.list[1].items;
    if (out.splitNode)
        rowB.prepend(fixed.leadingPlaceholder);
    if (out.mixNode)
        rowB.append(fixed.trailingPlaceholder);
    // caculateLogicIndex.
    int logic = 0;
    // Must follow the insertions, as nodes and placeholders are counted too and the count runs on
    // into row B. With both nodes present row A takes 0 to 7 and the leading placeholder gets 8.
    for (auto& row : out.list)
        for (auto& item : row.items)
            item->logicIndex = logic++;
    // Row B's state.
    out.bChainState = in.bChainState;
    // Without a preset the incoming state passes through. With one, a split node makes row B
    // active whatever the sources are.
    if (in.hasPreset)
        out.bChainState = (in.inputSourceA != 2 && in.inputSourceB == 6 && !out.splitNode) ? EffectState::inActive
                                                                                         : EffectState::active;
    for (auto& item : rowB)
        item->state = out.bChainState;
    // Tap rules of the I/O nodes.
    fixed.outputA->selectable = split < kNodeLast;
    fixed.inputB->selectable = split < 0;
    fixed.outputB->selectable = mix < 0;
    return out;
}

EffectChainProvider::EffectChainProvider(VNModelPresetControl* control, QObject* parent)
    : QObject(parent)
    , m_control(control ? control : &VNModelPresetControl::sharedInstance())
{
    leadingPlaceholder = makeItem(1, EffectType::placeholder, -1, true, true, false);
    trailingPlaceholder = makeItem(1, EffectType::placeholder, -1, true, true, false);
    inputA = makeItem(0, EffectType::input, 0, false, false);
    outputA = makeItem(0, EffectType::output, 0, false, true);
    inputB = makeItem(1, EffectType::input, 0, true, false);
    outputB = makeItem(1, EffectType::output, 0, true, false);
}

EffectChainFixedItems EffectChainProvider::fixedItems() const
{
    return {inputA, outputA, inputB, outputB, leadingPlaceholder, trailingPlaceholder};
}

EffectChainRowsInput EffectChainProvider::rowsInput() const
{
    EffectChainRowsInput in;
    const VNModelPresetControl& c = *m_control;
    in.hasPreset = c.currentPreset != nullptr;
    if (in.hasPreset) {
        const auto& t = c.currentPreset->template_;
        in.splitAddr = t.splitNodeAddr;
        in.mixAddr = t.mixerNodeAddr;
        // A source absent from the list reads as -1, which cannot match the 6 that build() tests
        // for, so row B stays active.
        in.inputSourceA = t.inputSource.value(0, -1);
        in.inputSourceB = t.inputSource.value(1, -1);
    }
    for (int p = 0; p < 2 * EffectChainRowsBuilder::kRowSlots; ++p) {
        const int slot = c.getSlotID(p);
        // The slot test comes first so that a negative ID is not looked up. A slot whose category
        // is not in the catalogue counts as empty.
        in.occupied.append(slot >= 0 && categoryInCatalogue(c.getCategoryIDWithSlotID(slot)));
    }
    // Split and mix are left out because their realIndex is an address: a split dragged at address
    // 2 would otherwise mark slot 2 as dragged.
    if (dragItem && (dragItem->effectType == EffectType::effect || dragItem->effectType == EffectType::none)) {
        in.dragRealIndex = dragItem->realIndex;
        in.dragHasDrag = dragItem->hasDrag;
    }
    in.splitSelected = splitNodeSelected;
    in.mixSelected = mixNodeSelected;
    in.bChainState = bChainState;
    return in;
}

void EffectChainProvider::initData()
{
    EffectChainRows rows = EffectChainRowsBuilder::build(rowsInput(), fixedItems());
    list = std::move(rows.list);
    splitNode = rows.splitNode;
    mixNode = rows.mixNode;
    // Fed back through rowsInput(), which is how the last state survives a build without a preset.
    bChainState = rows.bChainState;
}

bool EffectChainProvider::canEditModelWithScene() const
{
    return m_control->currentPreset != nullptr && m_control->scene == 0;
}

void EffectChainProvider::notify()
{
    Q_EMIT changed();
}

void EffectChainProvider::refresh()
{
    qCDebug(lcUi) << "EffectChain Refresh";
    notify();
}

void EffectChainProvider::operateOnTap(const EffectItemPtr& item)
{
    // Clears the old selection first, since it resets the very flags set below. It also emits
    // changed(), so a tap on an item signals twice, the first time with nothing selected.
    setOperateCancelClick();
    if (!item)
        return;
    item->hasClick = true;
    operateSelected = true;
    if (item->effectType == EffectType::split)
        splitNodeSelected = true;
    else if (item->effectType == EffectType::mix)
        mixNodeSelected = true;
    showOperatePanel = true;
    notify();
}

void EffectChainProvider::setOperateCancelClick()
{
    operateSelected = false;
    for (const auto& item : {inputA, outputA, inputB, outputB, splitNode, mixNode})
        if (item)
            item->hasClick = false;
    splitNodeSelected = false;
    mixNodeSelected = false;
    showOperatePanel = false;
    notify();
}

void EffectChainProvider::setDraggingDelete(bool dragging, const EffectItemPtr& item, bool isRefresh)
{
    // A repeated call with the same state changes nothing, not even the remembered item.
    if (dragging == isDragging)
        return;
    isDragging = dragging;
    dragItem = item;
    if (item)
        item->hasDrag = dragging;
    if (isRefresh)
        notify();
}

// Restores split <= mix by shifting the node that was not moved; equal addresses are allowed.
// Split 4 and mix 2 become 4 and 4 if the split moved, 2 and 2 if the mix did. An absent node (-1)
// leaves nothing to order.
void EffectChainProvider::keepSplitBeforeMix(bool splitMoved)
{
    if (!m_control->currentPreset)
        return;
    auto& t = m_control->currentPreset->template_;
    t.splitNodeAddr = storedAddr(t.splitNodeAddr);
    t.mixerNodeAddr = storedAddr(t.mixerNodeAddr);
    while (t.splitNodeAddr >= 0 && t.mixerNodeAddr >= 0 && t.splitNodeAddr > t.mixerNodeAddr) {
        if (splitMoved) {
            ++t.mixerNodeAddr;
            if (t.mixerNodeAddr > EffectChainRowsBuilder::kNodeLast)
                t.mixerNodeAddr = -1;
        } else {
            --t.splitNodeAddr;
            if (t.splitNodeAddr < 0)
                t.splitNodeAddr = -1;
        }
    }
}

void EffectChainProvider::setSplitNodeAddr(int address, int targetLogicIndex)
{
    dragNodeIsSplit = true;
    if (!m_control->currentPreset)
        return;
    auto& t = m_control->currentPreset->template_;
    // A mix that is the first item of row A makes room for a split dropped at address 0.
    if (mixNode && mixNode->logicIndex == 0 && address == 0)
        t.mixerNodeAddr = 1;
    // Dragging right with at most one slot between the nodes pushes the mix ahead. Split 2 and mix
    // 3 have logic indexes 2 and 4, so the mix goes to 4; pushed beyond kNodeLast it leaves the
    // chain.
    if (splitNode && mixNode && targetLogicIndex > splitNode->logicIndex
        && mixNode->logicIndex - splitNode->logicIndex <= 2) {
        const int pushed = mixNode->realIndex + 1;
        t.mixerNodeAddr = pushed > EffectChainRowsBuilder::kNodeLast ? -1 : pushed;
    }
    t.splitNodeAddr = storedAddr(address);
    keepSplitBeforeMix(true);
    notify();
}

void EffectChainProvider::setMixNodeAddr(int address, int targetLogicIndex)
{
    dragNodeIsSplit = false;
    if (!m_control->currentPreset)
        return;
    auto& t = m_control->currentPreset->template_;
    if (splitNode && splitNode->realIndex == EffectChainRowsBuilder::kNodeLast && address >= EffectChainRowsBuilder::kNodeLast)
        t.splitNodeAddr = 5;
    // The mirror case: dragging the mix left pushes a near split back by one, from 2 to 1, and
    // from 0 out of the chain.
    if (splitNode && mixNode && targetLogicIndex < mixNode->logicIndex
        && mixNode->logicIndex - splitNode->logicIndex <= 2) {
        const int pushed = splitNode->realIndex - 1;
        t.splitNodeAddr = pushed < 0 ? -1 : pushed;
    }
    t.mixerNodeAddr = storedAddr(address);
    keepSplitBeforeMix(false);
    notify();
}

// Selects what the drag left behind: the node if it is still in the chain, else the row B input or
// output that its absence makes visible. The temporary items serve only to set the selection
// flags, which the next build copies to the real node.
void EffectChainProvider::operatorNodeDragEnd()
{
    keepOperateSelection = true;
    auto* preset = m_control->currentPreset.get();
    const int split = preset ? storedAddr(preset->template_.splitNodeAddr) : -1;
    const int mix = preset ? storedAddr(preset->template_.mixerNodeAddr) : -1;
    auto markIo = [this](const EffectItemPtr& keep) {
        for (const auto& item : {inputA, outputA, inputB, outputB})
            item->hasClick = item == keep;
        splitNodeSelected = false;
        mixNodeSelected = false;
    };
    if (dragNodeIsSplit) {
        if (split < 0)
            markIo(inputB);
        else
            operateOnTap(makeItem(0, EffectType::split, split, true, true, false));
    } else {
        if (mix < 0)
            markIo(outputB);
        else
            operateOnTap(makeItem(0, EffectType::mix, mix, true, true, false));
    }
    if (!preset)
        return;
    m_control->setSplitNodeAddr(split, true);
    m_control->setMixNodeAddr(mix, true);
}

void EffectChainProvider::removeNode(bool split)
{
    if (!m_control->currentPreset)
        return;
    auto& t = m_control->currentPreset->template_;
    (split ? t.splitNodeAddr : t.mixerNodeAddr) = -1;
    EffectItemPtr& node = split ? splitNode : mixNode;
    // The item must leave the row before the reset below, as it is found by its pointer. The
    // remaining logic indexes keep their gap until the next build.
    if (node && !list.isEmpty())
        list[0].items.removeAll(node);
    node.reset();
    for (const auto& item : {inputA, outputA, inputB, outputB})
        item->hasClick = item == (split ? inputB : outputB);
    splitNodeSelected = false;
    mixNodeSelected = false;
    notify();
}

// Nodes are matched by pointer, so an item kept from before a rebuild matches neither and only
// triggers a notification.
void EffectChainProvider::cancelMixOrSplit(const EffectItemPtr& item)
{
    if (item && item == splitNode) {
        removeNode(true);
        m_control->setSplitNodeAddr(-1, true);
    } else if (item && item == mixNode) {
        removeNode(false);
        m_control->setMixNodeAddr(-1, true);
    } else {
        notify();
    }
}

// A move to the left lands just after the target, a move to the right on it: 5 to 2 gives 3, 1 to
// 4 gives 4. A negative target means the front, and a swap takes the target's own place.
int EffectChainProvider::landingPosition(int sourceIndex, int targetIndex, bool swap)
{
    if (targetIndex < 0)
        return 0;
    if (swap || sourceIndex <= targetIndex)
        return targetIndex;
    return targetIndex + 1;
}

void EffectChainProvider::onAccept(int targetRow, int sourceRow, int sourceIndex, int targetIndex,
                                   EffectType sourceType, EffectType targetType, bool swap)
{
    Q_UNUSED(targetRow);
    Q_UNUSED(sourceRow);
    Q_UNUSED(sourceType);
    Q_UNUSED(targetType);
    m_control->effectChainReorder(sourceIndex, targetIndex, swap);
    // The slot is selected where it landed, so the editor goes on editing the
    // effect the user moved.
    m_control->setSelectModelIndex(landingPosition(sourceIndex, targetIndex, swap));
    notify();
}

void EffectChainProvider::copy(int slotId, int category, int state, int alg, const QList<double>& params)
{
    slotIdData = slotId;
    modData = category;
    stateData = state;
    algData = alg;
    paramsData = params;
}

bool EffectChainProvider::paset(int targetSlotId)
{
    // An empty buffer has nothing to write.
    if (!slotIdData || !modData || !stateData || !algData || !paramsData)
        return false;
    const bool ok = m_control->parseSlotData(targetSlotId, *modData, *stateData, *algData, *paramsData, true);
    notify();
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(static_cast<int32_t>(MessageAddress::chainOrder)));
    GlobalEventBus::instance().fire("slotTime");
    return ok;
}

bool EffectChainProvider::deleteItem(const EffectItemPtr& item)
{
    // Without an item nothing is deleted, but the notification and both events still go out.
    if (item)
        m_control->deleteSlotData(m_control->scene, item->realIndex);
    notify();
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(static_cast<int32_t>(MessageAddress::chainOrder)));
    GlobalEventBus::instance().fire("slotTime");
    return true;
}

void EffectChainProvider::clearCopyData()
{
    slotIdData.reset();
    modData.reset();
    stateData.reset();
    algData.reset();
    paramsData.reset();
}
