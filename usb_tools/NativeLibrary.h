#pragma once

#include <QString>

// Where the editor finds its MIDI transport library: beside its own executable,
// never in the working directory or on the loader's search path.
QString nativeLibraryFileName();
QString nativeLibraryPath();
