// The catalogue's host for tests that build it on its own: no unit, no preset,
// texts as written, and the announcements counted.

#include "CatalogueHostStub.h"

#include "model/catalogue/CatalogueHost.h"

namespace catalogue_stub {
// Nothing here sets these globals back, so a test that counts must zero them first or compare with
// the earlier value.
int loadedAnnouncements = 0;
int knobAnnouncements = 0;
QString deviceName;
QHash<int, QPair<int, int>> slots;
QStringList presetCalls;
} // namespace catalogue_stub

QString CatalogueHost::connectedDeviceName()
{
    return catalogue_stub::deviceName;
}

QString CatalogueHost::translate(const QString &english)
{
    return english;
}

QList<QPair<int, int>> CatalogueHost::currentChain()
{
    // The chain stays empty whatever the slots hash holds.
    return {};
}

QPair<int, int> CatalogueHost::slotModel(int slotId)
{
    // A slot id that is not in the hash answers (-1, -1).
    return catalogue_stub::slots.value(slotId, {-1, -1});
}

void CatalogueHost::changeKnobValue(int parameter, double value)
{
    // Parameter 3 set to 0.5 leaves the text "value 3 0.5".
    catalogue_stub::presetCalls << QStringLiteral("value %1 %2").arg(parameter).arg(value);
}

void CatalogueHost::storeSyncDefault(int category, int algorithm, int knobId, double value)
{
    catalogue_stub::presetCalls << QStringLiteral("sync %1 %2 %3 %4").arg(category).arg(algorithm).arg(knobId).arg(value);
}

void CatalogueHost::storeSyncDefaultForSlot(int category, int slotId, int algorithm, int knobId, double value)
{
    // The slot comes before the algorithm: category 10, slot 2, algorithm 5, knob 1 and value 0.5
    // leave "slot sync 10 2 5 1 0.5".
    catalogue_stub::presetCalls
        << QStringLiteral("slot sync %1 %2 %3 %4 %5").arg(category).arg(slotId).arg(algorithm).arg(knobId).arg(value);
}

void CatalogueHost::announceLoaded()
{
    ++catalogue_stub::loadedAnnouncements;
}

void CatalogueHost::announceKnobChanged()
{
    ++catalogue_stub::knobAnnouncements;
}
