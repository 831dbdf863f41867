/*
 * Runs one chain drag from start to finish: start fills the record, enter judges each new target,
 * and release or cancel ends in finish, which clears the record. Drags of a split, mix or I/O node
 * change the provider's node addresses while still hovering, whereas an effect drag calls onAccept
 * only at release. Because a hover can rebuild the provider's rows, the record keeps its own item
 * pointers and release looks the target up in the rows again before it drops.
 */
#include "Views/Editor/chain/EffectChainDragController.h"

bool EffectChainDragController::canDrag(const EffectItemPtr& item, bool isIo) const
{
    if (!item || !m_provider.canEditModelWithScene() || !item->canDrag || !item->isVisibity)
        return false;
    if (isIo)
        return item == m_provider.inputB || item == m_provider.outputB;
    // An empty or placeholder cell fails here even if its canDrag flag is set.
    return item->effectType == EffectType::effect || item->effectType == EffectType::split
        || item->effectType == EffectType::mix;
}

bool EffectChainDragController::start(const EffectItemPtr& item, bool isIo)
{
    // A start during a running drag is refused, which leaves the first drag's record intact.
    if (m_record.active || !canDrag(item, isIo))
        return false;
    m_record = Record();
    m_record.active = true;
    m_record.item = item;
    m_record.kind = item->effectType;
    m_record.source = isIo ? Source::ioNode
                           : (item->effectType == EffectType::effect ? Source::effect : Source::node);
    if (m_record.source == Source::effect) {
        m_provider.setDraggingDelete(true, item);
    } else {
        // For an I/O drag inputB plays the split and outputB the mix, the same pairing that
        // willAcceptCell uses.
        m_provider.dragNodeIsSplit = isIo ? item == m_provider.inputB : item->effectType == EffectType::split;
    }
    return true;
}

void EffectChainDragController::update()
{
    // Node drags do their work in enter, when the target changes, so plain pointer moves matter to
    // effect drags only.
    if (m_record.active && m_record.source == Source::effect)
        m_provider.setDraggingDelete(true, m_record.item, false);
}

bool EffectChainDragController::draggedIsInputB() const
{
    return m_record.source == Source::ioNode && m_record.item == m_provider.inputB;
}

bool EffectChainDragController::draggedIsOutputB() const
{
    return m_record.source == Source::ioNode && m_record.item == m_provider.outputB;
}

// Puts the split at the hovered cell t. Without a split the address is t's realIndex; otherwise it
// is one step from the split's own realIndex, however far away t is. A split with both indices 2,
// hovering logicIndex 5, passes address 3 together with 5. False means the split is already there
// and no call was made.
bool EffectChainDragController::splitMove(const EffectItemPtr& t)
{
    m_provider.dragNodeIsSplit = true;
    const EffectItemPtr split = m_provider.splitNode;
    if (split && split->logicIndex == t->logicIndex)
        return false;
    const int L = t->logicIndex;
    if (!split)
        m_provider.setSplitNodeAddr(t->realIndex, L);
    else if (split->logicIndex < L)
        m_provider.setSplitNodeAddr(split->realIndex + 1, L);
    else
        m_provider.setSplitNodeAddr(split->realIndex - 1, L);
    // Keeps finish from removing the node when it is let go where nothing accepts it.
    m_record.movedDuringDrag = true;
    return true;
}

// Mirrors splitMove for the mix: with both indices 4, hovering logicIndex 1 passes address 3
// together with 1.
bool EffectChainDragController::mixMove(const EffectItemPtr& t)
{
    m_provider.dragNodeIsSplit = false;
    const EffectItemPtr mix = m_provider.mixNode;
    if (mix && mix->logicIndex == t->logicIndex)
        return false;
    const int L = t->logicIndex;
    if (!mix)
        m_provider.setMixNodeAddr(t->realIndex, L);
    else if (mix->logicIndex < L)
        m_provider.setMixNodeAddr(mix->realIndex + 1, L);
    else
        m_provider.setMixNodeAddr(mix->realIndex - 1, L);
    m_record.movedDuringDrag = true;
    return true;
}

bool EffectChainDragController::willAcceptCell(const EffectItemPtr& t)
{
    const EffectItemPtr& d = m_record.item;
    if (!d || !t)
        return false;
    const EffectType dk = m_record.kind;
    const bool dIsSlot = dk == EffectType::effect || dk == EffectType::none;
    // Comparing index and kind can also catch the dragged item's own cell after a rebuild has
    // replaced the object, which the pointer test below would miss.
    if (d->realIndex == t->realIndex && dk == t->effectType)
        return false;
    if (d == t)
        return false;
    if (dIsSlot && (t->effectType == EffectType::mix || t->effectType == EffectType::split))
        return false;
    // A dragged I/O node reacts only to cells of the other row.
    if ((dk == EffectType::input || dk == EffectType::output) && d->listIndex == t->listIndex)
        return false;
    if ((dk == EffectType::split || dk == EffectType::mix) && t->listIndex == 1)
        return false;
    // A node hovering a cell moves; the kind of the dragged item decides which.
    if (draggedIsInputB() || dk == EffectType::split)
        return splitMove(t);
    if (draggedIsOutputB() || dk == EffectType::mix)
        return mixMove(t);
    // An effect that gets this far is accepted with nothing changed yet; the drop waits for
    // release.
    return true;
}

bool EffectChainDragController::willAcceptIo(const EffectItemPtr& t)
{
    const EffectItemPtr& d = m_record.item;
    if (!d || !t)
        return false;
    const EffectType dk = m_record.kind;
    if (dk == EffectType::effect || dk == EffectType::none)
        return false;
    const bool inA = t == m_provider.inputA, outA = t == m_provider.outputA;
    auto moveSplit = [this](int address) {
        m_provider.setSplitNodeAddr(address, 0);
        m_record.movedDuringDrag = true;
    };
    auto moveMix = [this](int address) {
        m_provider.setMixNodeAddr(address, 0);
        m_record.movedDuringDrag = true;
    };
    // In these four pairs the target picks the address, 0 at inputA and kNodeLast at outputA, and
    // the dragged end picks the node. Unlike the split and mix hovers further down, they count as
    // accepted.
    if (inA && draggedIsInputB()) {
        moveSplit(0);
        return true;
    }
    if (outA && draggedIsInputB()) {
        moveSplit(EffectChainRowsBuilder::kNodeLast);
        return true;
    }
    if (outA && draggedIsOutputB()) {
        moveMix(EffectChainRowsBuilder::kNodeLast);
        return true;
    }
    if (inA && draggedIsOutputB()) {
        moveMix(0);
        return true;
    }
    // A dragged node moves to the row's end it is held over; the hover itself is
    // refused, so a release there ends the drag without a drop.
    if (dk == EffectType::split && (inA || outA)) {
        moveSplit(inA ? 0 : EffectChainRowsBuilder::kNodeLast);
        return false;
    }
    if (dk == EffectType::mix && (inA || outA)) {
        moveMix(inA ? 0 : EffectChainRowsBuilder::kNodeLast);
        return false;
    }
    // What is left is a case such as inputB held over outputB, where the target's own flag decides
    // and no node moves.
    if (d == t)
        return false;
    return t->canAccecpt;
}

bool EffectChainDragController::enter(const EffectItemPtr& target, bool isIo)
{
    if (!m_record.active)
        return false;
    m_record.target = target;
    m_record.targetIsIo = isIo;
    // Cleared before the null test, so moving off a target onto nothing also withdraws its
    // acceptance.
    m_record.targetAccepted = false;
    if (!target)
        return false;
    const bool ok = isIo ? willAcceptIo(target) : willAcceptCell(target);
    // The hover may have rebuilt the rows; the record keeps the target it entered.
    m_record.targetAccepted = ok;
    return ok;
}

bool EffectChainDragController::isCurrentRowItem(const EffectItemPtr& item) const
{
    // The match is by pointer, so a rebuilt cell with the same indices does not count as the old
    // one.
    for (const auto& row : m_provider.list)
        if (row.items.contains(item))
            return true;
    return false;
}

void EffectChainDragController::release(WillAcceptState side)
{
    if (!m_record.active)
        return;
    const bool accepted = m_record.target && m_record.targetAccepted;
    // Node and I/O drags have already moved their node during the hover, so only an effect has a
    // drop left to make.
    if (accepted && !m_record.targetIsIo && m_record.source == Source::effect) {
        const EffectItemPtr& t = m_record.target;
        const EffectItemPtr& d = m_record.item;
        // A placeholder, or a cell that a rebuild has replaced, takes no drop.
        if (t->effectType != EffectType::placeholder && t->isVisibity && isCurrentRowItem(t)) {
            // For a cell with realIndex 3, a left drop passes 2, while right and middle both pass
            // 3; the last argument tells those two apart.
            const int target = side == WillAcceptState::left ? t->realIndex - 1 : t->realIndex;
            m_provider.onAccept(t->listIndex, d->listIndex, d->realIndex, target, d->effectType, t->effectType,
                                side == WillAcceptState::middle);
        }
    }
    finish(accepted);
}

void EffectChainDragController::cancel()
{
    if (m_record.active)
        finish(false);
}

void EffectChainDragController::finish(bool accepted)
{
    if (m_record.endRun)
        return;
    m_record.endRun = true;
    // The copy lets the record be reset before the provider is called, so a call back into release
    // or cancel finds no active drag.
    const Record r = m_record;
    m_record = Record();
    if (r.source == Source::effect) {
        m_provider.setDraggingDelete(false, r.item);
        return;
    }
    // A split or mix node let go where nothing took it, without having moved
    // in this drag, leaves the row; either way both addresses go out once.
    if (r.source == Source::node && !accepted && !r.movedDuringDrag) {
        m_provider.dragNodeIsSplit = r.kind == EffectType::split;
        m_provider.removeNode(r.kind == EffectType::split);
    }
    // I/O drags skip the removal above but still end here; effect drags have returned by now.
    m_provider.operatorNodeDragEnd();
}
