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
    // The catalogue has (re)loaded: VNloadJsonFinishEvent on the event bus.
    static void announceLoaded();
    // A tempo-sync switch changed a knob's form: VNKnobEvent on the event bus.
    static void announceKnobChanged();
};
