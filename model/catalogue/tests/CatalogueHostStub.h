#pragma once

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>

namespace catalogue_stub {
extern int loadedAnnouncements;
extern int knobAnnouncements;
extern QString deviceName; // what connectedDeviceName() reports
// The current preset's slots: slot id -> (category, algorithm).
extern QHash<int, QPair<int, int>> slots;
// Calls into the preset controller, one text each.
extern QStringList presetCalls;
} // namespace catalogue_stub
