#pragma once

#include <QList>
#include <QPair>
#include <QString>

// What the catalogue needs of the rest of the editor: the connected unit, the
// text table, the current preset and the event bus. Kept behind this one class
// so the catalogue and its tests can be built without the layers around it.
class CatalogueHost
{
public:
    // Name of the connected unit, "" when none.
    static QString connectedDeviceName();
    // The text table's text for an English wording.
    static QString translate(const QString &english);
    // (category, algorithm) per chain position 0..slotCount-1 of the current
    // preset; category -1 for a position without a slot; empty without a preset.
    static QList<QPair<int, int>> currentChain();
    // (category, algorithm) held by a slot id of the current preset; (-1, -1) without one.
    static QPair<int, int> slotModel(int slotId);
    // A knob's change: stored as that parameter of the selected slot in the current
    // scene and written to the unit.
    static void changeKnobValue(int parameter, double value);
    // A sync partner's new default, stored for the selected slot (or the given slot
    // id) in the current scene without a message to the unit.
    static void storeSyncDefault(int category, int algorithm, int knobId, double value);
    static void storeSyncDefaultForSlot(int category, int slotId, int algorithm, int knobId, double value);
    // The catalogue has (re)loaded: VNloadJsonFinishEvent on the event bus.
    static void announceLoaded();
    // A tempo-sync switch changed a knob's form: VNKnobEvent on the event bus.
    static void announceKnobChanged();
};
