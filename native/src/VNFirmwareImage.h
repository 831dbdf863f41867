#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The 80-byte header at the start of a firmware image, as the updater keeps it.
struct FirmwareImageHeader {
    uint32_t magic = 0;
    uint32_t dataLength = 0;
    uint8_t versionMinor = 0;
    uint8_t versionMajor = 0;
    uint8_t checksum = 0;
    std::array<uint8_t, 16> modelText{};
    uint8_t versionBuild = 0;
    // Indexed by transfer position (0x00, 0x01, 0x02, 0x10); offset already
    // counted from the start of the file.
    std::array<uint32_t, 4> sectionOffset{};
    std::array<uint32_t, 4> sectionLength{};
};

// A parsed "FRMW" image: the header and, per section in transfer order, the
// section bytes expanded to nibbles (high nibble first), ready for packets.
class VNFirmwareImage {
public:
    static constexpr uint32_t kMagic = 0x574D5246;  // "FRMW" read little-endian
    static constexpr size_t kHeaderSize = 80;
    static constexpr size_t kChecksumStart = 48;
    static constexpr int kSectionCount = 4;
    // Wire numbers of the sections, in the order they are sent.
    static constexpr std::array<uint8_t, 4> kSectionNumbers{0x00, 0x01, 0x02, 0x10};
    // Refuse files that cannot be a firmware image before reading them whole.
    static constexpr uint64_t kMaxFileSize = 64u * 1024u * 1024u;

    enum class Result { Ok, NotAFile, Unreadable, BadMagic, BadChecksum, OutOfRange };

    // Header fields as stored in the file; a field the data cannot hold whole reads as 0.
    static FirmwareImageHeader readHeader(const uint8_t* data, size_t size);

    // Checks and expands an image held in memory. Nothing of *this changes on failure.
    Result parse(const std::vector<uint8_t>& file);
    // Reads the file at a UTF-8 path in one go and parses it.
    Result load(const std::string& utf8Path);

    const FirmwareImageHeader& header() const { return header_; }
    const std::array<std::vector<uint8_t>, 4>& sectionNibbles() const { return nibbles_; }
    // Byte length of section i in transfer order.
    uint32_t sectionBytes(int i) const { return header_.sectionLength[static_cast<size_t>(i)]; }

    static const char* describe(Result r);

private:
    FirmwareImageHeader header_;
    std::array<std::vector<uint8_t>, 4> nibbles_;
};

// Each byte b becomes b >> 4, b & 0x0F.
std::vector<uint8_t> bytesToNibbles(const uint8_t* bytes, size_t n);
