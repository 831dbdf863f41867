#pragma once

// The catalogue asset of the source tree, loaded once per test run, for the
// tests that edit presets or read and write preset files.

#include "model/catalogue/VNModelManagerCenter.h"

#include <QString>

namespace presettest {

inline VNModelManagerCenter *catalogue()
{
    static VNModelManagerCenter *c = [] {
        auto *center = new VNModelManagerCenter();
        center->loadFromFile(qEnvironmentVariable("VN_SOURCE_DIR") + "/assets/data/algorithm.json");
        return center;
    }();
    return c;
}

} // namespace presettest
