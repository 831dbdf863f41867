/*
 * Tests the reader of FRMW images: magic, length, checksum, section table and the split into
 * nibbles. Sample images come from the fwtest writer or are built by hand as raw bytes, then
 * damaged in one place and parsed. The checksum covers the section table as well as the data, so a
 * test aimed at the table has to recompute byte 14 first, or parse stops at BadChecksum.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "FirmwareImageWriter.h"
#include "VNFirmwareImage.h"
#include "../../usb_tools/testing/TestTemp.h"

namespace {

fwtest::Image sampleImage()
{
    fwtest::Image img;
    // The four lengths all differ, so a section that lands in the wrong place shows by its size
    // alone.
    img.sections = {fwtest::pattern(100, 1), fwtest::pattern(7, 2), fwtest::pattern(33, 3), fwtest::pattern(5, 4)};
    return img;
}

using R = VNFirmwareImage::Result;

}  // namespace

TEST(UpdateFirmwareImage, ReadsHeaderAndExpandsSectionsInTransferOrder)
{
    const auto img = sampleImage();
    VNFirmwareImage image;
    ASSERT_EQ(image.parse(img.bytes()), R::Ok);
    EXPECT_EQ(image.header().magic, VNFirmwareImage::kMagic);
    EXPECT_EQ(image.header().versionMajor, 1);
    EXPECT_EQ(image.header().versionMinor, 2);
    EXPECT_EQ(image.header().versionBuild, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.header().modelText.data()), 5), "KX264");
    for (int s = 0; s < 4; ++s) {
        const auto& bytes = img.sections[static_cast<size_t>(s)];
        EXPECT_EQ(image.sectionBytes(s), bytes.size());
        const auto& nib = image.sectionNibbles()[static_cast<size_t>(s)];
        ASSERT_EQ(nib.size(), 2 * bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i) {
            // The high nibble goes first, so a byte 0x12 becomes 1, 2 and each section doubles in
            // length.
            EXPECT_EQ(nib[2 * i], bytes[i] >> 4);
            EXPECT_EQ(nib[2 * i + 1], bytes[i] & 0x0F);
        }
    }
}

TEST(UpdateFirmwareImage, TablePositionsMapToWireSections)
{
    // Positions 48, 56, 64, 72 hold wire sections 0x00, 0x10, 0x01, 0x02.
    std::vector<uint8_t> f(80 + 4, 0);
    f[0] = 'F'; f[1] = 'R'; f[2] = 'M'; f[3] = 'W';
    fwtest::put32(f, 4, static_cast<uint32_t>(f.size() - 48));
    // Table offsets count from byte 48, so 32 + i points at byte 80 + i, right behind the four
    // 8-byte entries. Each section is one byte whose high nibble is its table slot plus one.
    for (int i = 0; i < 4; ++i) {
        fwtest::put32(f, 48 + 8 * static_cast<size_t>(i), 32 + static_cast<uint32_t>(i));
        fwtest::put32(f, 52 + 8 * static_cast<size_t>(i), 1);
        f[80 + static_cast<size_t>(i)] = static_cast<uint8_t>(0x10 * (i + 1));  // 0x10, 0x20, 0x30, 0x40
    }
    // The checksum is the byte sum from 48 on, modulo 256. Here offsets give 134, lengths 4 and
    // data 160, together 298, which is stored as 42.
    uint8_t sum = 0;
    for (size_t i = 48; i < f.size(); ++i)
        sum = static_cast<uint8_t>(sum + f[i]);
    f[14] = sum;
    VNFirmwareImage image;
    ASSERT_EQ(image.parse(f), R::Ok);
    // Transfer order: position 48, then 64, then 72, then 56.
    EXPECT_EQ(image.sectionNibbles()[0][0], 1);
    EXPECT_EQ(image.sectionNibbles()[1][0], 3);
    EXPECT_EQ(image.sectionNibbles()[2][0], 4);
    EXPECT_EQ(image.sectionNibbles()[3][0], 2);
}

TEST(UpdateFirmwareImage, AcceptanceTable)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        R expected;
    };
    const auto good = sampleImage().bytes();
    // Flipping one bit always changes an 8-bit sum, so both flips must give BadChecksum. In the
    // last case 0xFFFFFFF0 + 48 would wrap to 32 in 32-bit arithmetic and look in range.
    const std::vector<Case> cases = {
        {"unchanged", [](auto&) {}, R::Ok},
        {"magic", [](auto& f) { f[3] = 'X'; }, R::BadMagic},
        {"byte in checked range", [](auto& f) { f[100] ^= 0x01; }, R::BadChecksum},
        {"table byte is checked too", [](auto& f) { f[48] ^= 0x40; }, R::BadChecksum},
        {"byte 15 not compared", [](auto& f) { f[15] = 0x77; }, R::Ok},
        {"header byte 20", [](auto& f) { f[20] = 'Z'; }, R::Ok},
        {"header byte 40", [](auto& f) { f[40] = 9; }, R::Ok},
        {"byte past the checked range", [](auto& f) { f.push_back(1); f.push_back(2); }, R::Ok},
        {"shorter than the magic", [](auto& f) { f.resize(3); }, R::BadMagic},
        {"shorter than the header", [](auto& f) { f.resize(60); }, R::OutOfRange},
        {"checksum range past the end", [](auto& f) { fwtest::put32(f, 4, static_cast<uint32_t>(f.size())); }, R::OutOfRange},
        {"truncated image", [](auto& f) { f.pop_back(); }, R::OutOfRange},
        {"dataLength near 4 GiB", [](auto& f) { fwtest::put32(f, 4, 0xFFFFFFF0u); }, R::OutOfRange},
    };
    for (const auto& c : cases) {
        auto f = good;
        c.change(f);
        VNFirmwareImage image;
        EXPECT_EQ(image.parse(f), c.expected) << c.name;
    }
}

TEST(UpdateFirmwareImage, SectionTablePastTheEndIsRefused)
{
    // Keep the checksum right so only the table is at fault.
    auto rechecked = [](std::vector<uint8_t> f) {
        uint8_t sum = 0;
        // The length is read low byte first. The top byte is widened before the shift, because a
        // shift by 24 as int could reach the sign bit.
        for (size_t i = 48; i < 48 + (f[4] | f[5] << 8 | f[6] << 16 | static_cast<size_t>(f[7]) << 24); ++i)
            sum = static_cast<uint8_t>(sum + f[i]);
        f[14] = sum;
        return f;
    };
    // The first value wraps around when a small number is added in 32 bits; the second is plainly
    // larger than the file.
    for (uint32_t bad : {0xFFFFFFF0u, 0x10000u}) {
        auto f = sampleImage().bytes();
        fwtest::put32(f, 52, bad);  // length of the section at position 48
        VNFirmwareImage image;
        EXPECT_EQ(image.parse(rechecked(f)), R::OutOfRange) << bad;
        // Starts from a fresh image so that the bad length does not stay in and cause the refusal
        // by itself.
        f = sampleImage().bytes();
        fwtest::put32(f, 64, bad);  // offset of the section at position 64
        EXPECT_EQ(image.parse(rechecked(f)), R::OutOfRange) << bad;
    }
}

TEST(UpdateFirmwareImage, EmptyDataLengthNeedsZeroChecksum)
{
    std::vector<uint8_t> f(80, 0);
    f[0] = 'F'; f[1] = 'R'; f[2] = 'M'; f[3] = 'W';
    VNFirmwareImage image;
    EXPECT_EQ(image.parse(f), R::Ok);
    // A data length of 0 sums no bytes, so the expected checksum is 0 and a stored 1 no longer
    // matches.
    f[14] = 1;
    EXPECT_EQ(image.parse(f), R::BadChecksum);
}

TEST(UpdateFirmwareImage, RefusedParseKeepsThePreviousImage)
{
    VNFirmwareImage image;
    ASSERT_EQ(image.parse(sampleImage().bytes()), R::Ok);
    auto bad = sampleImage().bytes();
    // Inverting a byte v changes the sum by 255 - 2v, which is odd and so never 0 modulo 256.
    bad[100] ^= 0xFF;
    EXPECT_EQ(image.parse(bad), R::BadChecksum);
    // 100 is the first section's size from the good image; a refused parse must leave the earlier
    // result whole.
    EXPECT_EQ(image.sectionBytes(0), 100u);
}

TEST(UpdateFirmwareImage, LoadsFromPathsAndRefusesFoldersAndMissingFiles)
{
    std::string dirTemplate = testTempBase() + "/vn_update_imgXXXXXX";
    char* dir = dirTemplate.data();
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string d = dir;
    // A non-ASCII name must open: paths arrive as UTF-8.
    const std::string path = fwtest::writeFile(d + "/fw \xC3\xA9t\xC3\xA9.bin", sampleImage().bytes());
    VNFirmwareImage image;
    EXPECT_EQ(image.load(path), R::Ok);
    EXPECT_EQ(image.load(d), R::NotAFile);
    EXPECT_EQ(image.load(d + "/missing.bin"), R::NotAFile);
    EXPECT_EQ(image.load(""), R::NotAFile);
    ::unlink(path.c_str());
    ::rmdir(dir);
}

TEST(UpdateFirmwareImage, BytesToNibbles)
{
    const uint8_t in[] = {0x12, 0x34, 0xFF, 0x00};
    EXPECT_EQ(bytesToNibbles(in, 4), (std::vector<uint8_t>{1, 2, 3, 4, 15, 15, 0, 0}));
    EXPECT_TRUE(bytesToNibbles(in, 0).empty());
}
