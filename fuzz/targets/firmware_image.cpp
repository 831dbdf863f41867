// The firmware image reader: header, checksum range and section table of a
// "FRMW" file. An accepted image expands every section in full; a refused one
// leaves the reader as it was; reading the same bytes from a file agrees.

#include "FuzzSupport.h"
#include "VNFirmwareImage.h"

#include "FirmwareImageWriter.h"

namespace {

// Each section gets its own pattern seed, counting up from the given one, so equal lengths need
// not mean equal contents.
std::vector<uint8_t> goodImage(size_t a, size_t b, size_t c, size_t d, uint32_t seed)
{
    fwtest::Image img;
    img.sections = {fwtest::pattern(a, seed), fwtest::pattern(b, seed + 1), fwtest::pattern(c, seed + 2),
                    fwtest::pattern(d, seed + 3)};
    return img.bytes();
}

}  // namespace

std::vector<vnfuzz::Seed> vnfuzz::seeds()
{
    std::vector<Seed> out;
    out.push_back({"small", goodImage(40, 17, 3, 64, 1)});
    out.push_back({"empty-sections", goodImage(0, 0, 0, 0, 2)});
    out.push_back({"one-section", goodImage(0, 300, 0, 0, 3)});
    fwtest::Image trailing;
    trailing.sections = {fwtest::pattern(10, 4), {}, fwtest::pattern(5, 5), {}};
    trailing.trailing = 9;
    out.push_back({"trailing", trailing.bytes()});
    auto badSum = goodImage(20, 20, 20, 20, 6);
    // XOR with a non-zero mask is certain to change the byte, whatever value it had; assigning a
    // constant could leave it as it was.
    badSum[14] ^= 0x5A;
    out.push_back({"bad-checksum", badSum});
    const auto whole = goodImage(1, 1, 1, 1, 7);
    // The cut needs an image of at least 80 bytes; a shorter one would put the end iterator out of
    // range.
    out.push_back({"header-only", Bytes(whole.begin(), whole.begin() + 80)});
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> file(data, data + size);
    // The header reader gets the raw input before any validation, whatever its size. Its result is
    // dropped because the call itself is the test.
    const FirmwareImageHeader h = VNFirmwareImage::readHeader(data, size);
    (void)h;

    static const std::vector<uint8_t> known = goodImage(8, 4, 2, 1, 9);
    VNFirmwareImage image;
    // Loading a good image first gives the reader contents to lose. On an empty reader, a refusal
    // that cleared everything would look the same as one that changed nothing.
    vnfuzz::check(image.parse(known) == VNFirmwareImage::Result::Ok, "the known image was refused");
    // Plain auto makes a copy, which the next parse on the same object cannot alter.
    const auto before = image.sectionNibbles();

    const auto r = image.parse(file);
    vnfuzz::check(VNFirmwareImage::describe(r) != nullptr, "a result without a description");
    if (r != VNFirmwareImage::Result::Ok) {
        vnfuzz::check(image.sectionNibbles() == before, "a refused image changed the reader");
    } else {
        for (int i = 0; i < VNFirmwareImage::kSectionCount; ++i) {
            const auto& n = image.sectionNibbles()[static_cast<size_t>(i)];
            // Each byte becomes two entries, so a section of 17 bytes must give 34.
            vnfuzz::check(n.size() == 2 * static_cast<size_t>(image.sectionBytes(i)), "a section not expanded whole");
            vnfuzz::check(image.sectionBytes(i) <= size, "a section longer than the file");
            for (uint8_t x : n)
                vnfuzz::check(x <= 0x0F, "a nibble above 0x0F");
        }
    }

    const std::string path = vnfuzz::scratchDir() + "/image.bin";
    vnfuzz::writeFile(path, file);
    // A fresh reader keeps the earlier parses out of this result. The result codes must be equal,
    // so a refusal has to give the same reason both ways.
    VNFirmwareImage fromFile;
    vnfuzz::check(fromFile.load(path) == r, "reading the image from a file gives another result");
    return 0;
}
