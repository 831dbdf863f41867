/*
 * Checks a firmware image and expands its four sections into nibbles for sending. Loading reads
 * the file with a size cap and passes the bytes to the parser, which reads the header, verifies
 * magic, ranges and checksum, and only then expands. Header and nibbles are replaced together at
 * the very end, so they describe the same image.
 */
#include "VNFirmwareImage.h"

#include "VNRegularFile.h"


namespace {

// Assembles the value byte by byte, independent of host byte order and alignment: 46 52 4D 57
// gives 0x574D5246.
uint32_t le32(const uint8_t* data, size_t size, size_t at)
{
    if (at + 4 > size)
        return 0;
    return static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
           static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
}

uint8_t byteAt(const uint8_t* data, size_t size, size_t at)
{
    return at < size ? data[at] : 0;
}

// The file lists sections at table positions 48, 56, 64, 72 for the wire
// numbers 0x00, 0x10, 0x01, 0x02; the updater sends them as 0x00, 0x01, 0x02, 0x10.
constexpr std::array<size_t, 4> kTablePositionOfTransferSlot{48, 64, 72, 56};

}  // namespace

// Must cope with data of any length, because parse calls it before checking the size.
FirmwareImageHeader VNFirmwareImage::readHeader(const uint8_t* data, size_t size)
{
    FirmwareImageHeader h;
    h.magic = le32(data, size, 0);
    h.dataLength = le32(data, size, 4);
    h.versionMinor = byteAt(data, size, 10);
    h.versionMajor = byteAt(data, size, 11);
    h.checksum = byteAt(data, size, 14);
    if (size >= 32)
        for (size_t i = 0; i < 16; ++i)
            h.modelText[i] = data[16 + i];
    h.versionBuild = byteAt(data, size, 33);
    for (size_t slot = 0; slot < 4; ++slot) {
        const size_t at = kTablePositionOfTransferSlot[slot];
        if (at + 8 <= size) {
            // Stored offsets count from byte 48, so a stored 32 becomes file position 80, just
            // past the header. This 32-bit sum can wrap; parse repeats it in 64 bits before using
            // the offset.
            h.sectionOffset[slot] = le32(data, size, at) + static_cast<uint32_t>(kChecksumStart);
            h.sectionLength[slot] = le32(data, size, at + 4);
        }
    }
    return h;
}

std::vector<uint8_t> bytesToNibbles(const uint8_t* bytes, size_t n)
{
    std::vector<uint8_t> out(2 * n);
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = static_cast<uint8_t>(bytes[i] >> 4);
        out[2 * i + 1] = static_cast<uint8_t>(bytes[i] & 0x0F);
    }
    return out;
}

VNFirmwareImage::Result VNFirmwareImage::parse(const std::vector<uint8_t>& file)
{
    const FirmwareImageHeader h = readHeader(file.data(), file.size());
    if (h.magic != kMagic)
        return Result::BadMagic;
    // The checksum range and every section must lie inside the file; the
    // unit would otherwise be sent bytes the image does not have.
    const uint64_t size = file.size();
    // Widening to 64 bits keeps a huge dataLength from wrapping past the test. The check must
    // precede the checksum loop, which indexes the file directly.
    if (size < kHeaderSize || kChecksumStart + static_cast<uint64_t>(h.dataLength) > size)
        return Result::OutOfRange;
    uint8_t sum = 0;
    // Adds the bytes modulo 256, so FF and 02 sum to 01. The range starts at the section table,
    // which is therefore covered too.
    for (size_t i = kChecksumStart; i < kChecksumStart + h.dataLength; ++i)
        sum = static_cast<uint8_t>(sum + file[i]);
    if (sum != h.checksum)
        return Result::BadChecksum;
    // The section offset is stored 32-bit; 48 added to it must not wrap.
    for (size_t slot = 0; slot < 4; ++slot) {
        // With a stored offset of 0xFFFFFFF0, a 32-bit sum would wrap to 0x20 and look valid; in
        // 64 bits it stays beyond the file's end and is refused.
        const uint64_t start = static_cast<uint64_t>(le32(file.data(), file.size(), kTablePositionOfTransferSlot[slot])) + kChecksumStart;
        if (start + h.sectionLength[slot] > size)
            return Result::OutOfRange;
    }
    std::array<std::vector<uint8_t>, 4> nibbles;
    // Every range has been proved to lie in the file by now, so the pointer arithmetic stays in
    // bounds. An empty section yields an empty vector.
    for (size_t slot = 0; slot < 4; ++slot)
        nibbles[slot] = bytesToNibbles(file.data() + h.sectionOffset[slot], h.sectionLength[slot]);
    header_ = h;
    nibbles_ = std::move(nibbles);
    return Result::Ok;
}

VNFirmwareImage::Result VNFirmwareImage::load(const std::string& utf8Path)
{
    std::vector<uint8_t> bytes;
    switch (vnfile::readRegularFile(utf8Path, kMaxFileSize, bytes)) {
    case vnfile::ReadStatus::Ok: return parse(bytes);
    case vnfile::ReadStatus::NotAFile: return Result::NotAFile;
    case vnfile::ReadStatus::Unreadable: return Result::Unreadable;
    // An oversized file has no result of its own and is reported as OutOfRange.
    case vnfile::ReadStatus::TooLarge: return Result::OutOfRange;
    }
    return Result::Unreadable;
}

const char* VNFirmwareImage::describe(Result r)
{
    switch (r) {
    case Result::Ok: return "ok";
    case Result::NotAFile: return "not a file";
    case Result::Unreadable: return "unreadable";
    case Result::BadMagic: return "not a firmware image";
    case Result::BadChecksum: return "checksum mismatch";
    case Result::OutOfRange: return "checksum range or section table points past the end of the file";
    }
    return "?";
}
