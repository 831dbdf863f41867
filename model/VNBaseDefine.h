#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

#include "usb_tools/VNBytes.h"

// Little-endian readers and writers for reply payloads and preset chunks.
//
// Readers take the bytes of a reply (or a slice of them). A slice shorter than
// what a reader needs throws std::out_of_range: the caller's parse ends there and
// what it stored before stays. A width of 0 throws std::invalid_argument.
// Names that differ only in their first letter are the same operation.
class VNBaseDefine
{
public:
    using Bytes = std::span<const uint8_t>;

    // Signed integer of width n from the first n bytes, sign-extended for n <= 8.
    static int64_t coverCharListToInt(Bytes bytes, int width);
    static int64_t CoverCharListToInt(Bytes bytes, int width) { return coverCharListToInt(bytes, width); }

    // Single-precision float from the first four bytes, widened. FF FF FF FF (the
    // pattern of a parameter that was never written) reads as -1.0.
    static double coverCharListToFloat(Bytes bytes);
    static double CoverCharListToFloat(Bytes bytes) { return coverCharListToFloat(bytes); }

    static std::vector<double> coverCharListToFloatList(Bytes bytes, int count);

    // One signed value per width-byte group; a trailing partial group throws.
    static std::vector<int64_t> coverIntListToSigned(Bytes bytes, int width);

    // A fixed-size text field: printable ASCII up to the first 0; any byte of
    // 128 or more, or a control character, ends the text.
    static QString getDataString(Bytes bytes);

    // Four bytes of the low 32 bits, little-endian.
    static VNBytes CoverIntToList(int64_t value);
    // One byte: the low 8 bits.
    static VNBytes CoverIntToList1(int64_t value);

    // The slice [offset, offset + length) of bytes; throws std::out_of_range when
    // it does not lie inside them.
    static Bytes slice(Bytes bytes, std::size_t offset, std::size_t length);
    static Bytes sliceFrom(Bytes bytes, std::size_t offset);

    // Lookups over the footswitch tables of vn_functions and the two text
    // helpers (VNBaseDefine_tables.cpp): -2 or "error" for what is not found.
    static int getFsValueWithName(const QString& name);
    static QString getFsFuncNameWithValue(int code);
    static int getFSTapListIndexWithName(const QString& name);
    static int getPatchFsFuncListIndexWithName(const QString& name);
    static QString strPathToUrlPath(const QString& text);
    static QString getFirwareCheckUrl();
};
