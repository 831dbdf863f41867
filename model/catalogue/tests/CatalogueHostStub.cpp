// The catalogue's host for tests that build it on its own: no unit, no preset,
// texts as written, and the announcements counted.

#include "CatalogueHostStub.h"

#include "model/catalogue/CatalogueHost.h"

namespace catalogue_stub {
int loadedAnnouncements = 0;
int knobAnnouncements = 0;
QString deviceName;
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
    return {};
}

void CatalogueHost::announceLoaded()
{
    ++catalogue_stub::loadedAnnouncements;
}

void CatalogueHost::announceKnobChanged()
{
    ++catalogue_stub::knobAnnouncements;
}
