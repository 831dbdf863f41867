#pragma once

#include <cstdint>
#include <vector>

// Payload bytes as they travel between the editor and the unit: one value 0..255
// per element, never a signed char.
using VNBytes = std::vector<uint8_t>;
