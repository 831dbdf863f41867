#pragma once

#include <QString>

namespace catalogue_stub {
extern int loadedAnnouncements;
extern int knobAnnouncements;
extern QString deviceName; // what connectedDeviceName() reports
} // namespace catalogue_stub
