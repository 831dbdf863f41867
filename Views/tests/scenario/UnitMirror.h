#pragma once

#include <QString>
#include <QStringList>

namespace vu {
class VirtualUnit;
}

// What the simulated unit holds against what the editor mirrors of it.
namespace UnitMirror {

enum Part : unsigned {
    CurrentPreset = 1, // index, scene and the edit buffer, section by section
    PresetList = 2,    // the 300 names
    UserIrs = 4,       // the user IR slot names
    // The one-byte items of each settings group: the editor mirrors a group
    // once the page that shows it has asked the unit for it.
    Io = 8,
    UsbAudio = 16,
    Midi = 32,
    Display = 64,
    Settings = Io | UsbAudio | Midi | Display,
    Eq = 128, // the output EQ values, switch and outputs
    All = 255,
};

// One line per difference ("preset list 12: unit 'A' mirror 'B'"), empty when
// the two agree on every part asked for.
QStringList differences(vu::VirtualUnit& unit, unsigned parts = All);

// A readable dump of both sides, for the artefact written when a step fails.
QString dump(vu::VirtualUnit& unit);

} // namespace UnitMirror
