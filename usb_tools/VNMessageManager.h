#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "usb_tools/VNBytes.h"
#include "usb_tools/VNMapDataEle.h"

// A value that cannot be encoded as its field type asks (a text in a "float"
// field, an array shorter than its length): nothing of the payload is sent.
class VNEncodeError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// Flattens field maps into payload bytes: only the values travel, little-endian,
// in map order.
class VNMessageManager
{
public:
    static VNMessageManager& instance();

    // Throws VNEncodeError; see tryMakeDataList for the non-throwing form.
    static VNBytes makeDataList(const VNFieldMap& map);
    static std::optional<VNBytes> tryMakeDataList(const VNFieldMap& map, QString* error = nullptr);

    // value little-endian in count bytes, sign-extended past the eighth byte.
    static VNBytes coverIntToList(int64_t value, int count);
    // IEEE-754 single, little-endian.
    static VNBytes coverFloatTocharList(double value);

private:
    VNMessageManager() = default;
};
