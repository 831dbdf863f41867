#pragma once

#include "Views/Editor/chain/EffectChainGeometry.h"
#include "provider/EffectChainProvider.h"

// The rules of a drag in the chain and the record of the one drag under way.
// The widget reports pointer facts (start, the target entered, release, cancel);
// this decides what is accepted and calls the provider. Nothing here paints.
class EffectChainDragController {
public:
    enum class Source { effect, node, ioNode };

    struct Record {
        bool active = false;
        EffectItemPtr item;  // the dragged item as it was when the drag began
        EffectType kind = EffectType::effect;
        Source source = Source::effect;
        bool movedDuringDrag = false;  // a hover moved the dragged node
        bool endRun = false;
        // The target the pointer is over and whether it accepted the hover.
        EffectItemPtr target;
        bool targetIsIo = false;
        bool targetAccepted = false;
    };

    explicit EffectChainDragController(EffectChainProvider& provider) : m_provider(provider) {}

    // May this item start a drag now (editing allowed, draggable, shown)?
    bool canDrag(const EffectItemPtr& item, bool isIo) const;
    // Starts a drag of item; false when it may not be dragged.
    bool start(const EffectItemPtr& item, bool isIo);
    // A move of the pointer during the drag.
    void update();
    // The pointer entered a new target (a row cell, or an I/O node with isIo);
    // null when it is over nothing. Returns whether the target accepts.
    bool enter(const EffectItemPtr& target, bool isIo);
    // Release: a drop on the current target when it accepted, then the end.
    void release(WillAcceptState side);
    // Escape, a lost grab or a deactivated window: the drag ends unaccepted.
    void cancel();

    const Record& record() const { return m_record; }
    bool active() const { return m_record.active; }

    // The hover rules, without side effects beyond the node moves they make.
    bool willAcceptCell(const EffectItemPtr& target);
    bool willAcceptIo(const EffectItemPtr& target);

private:
    bool isCurrentRowItem(const EffectItemPtr& item) const;
    void finish(bool accepted);
    bool splitMove(const EffectItemPtr& target);
    bool mixMove(const EffectItemPtr& target);
    bool draggedIsInputB() const;
    bool draggedIsOutputB() const;

    EffectChainProvider& m_provider;
    Record m_record;
};
