// The challenge tables file of the firmware update: tokens, comments, the two
// table names and hexadecimal values. An accepted file holds values in range.

#include "FuzzSupport.h"
#include "VNFirmwareChallengeTables.h"

#include <cstdio>

namespace {

// Writes both tables as text. The scramble count is variable so that a table can be made too
// short, while the index table is fixed at 64 values.
std::string tablesText(bool prefixed, int scrambleCount, bool comments)
{
    std::string t = comments ? "# tables made for the fuzz corpus\n" : "";
    char v[8];
    t += "scrambleTable:\n";
    for (int i = 0; i < scrambleCount; ++i) {
        // Values stay within 0x20..0x7E: i = 1 gives 0x45, i = 3 gives 0x20 + 111 % 95 = 0x30. The
        // longest form, "0x7E", fits the buffer with its terminator.
        std::snprintf(v, sizeof v, prefixed ? "0x%02X" : "%02x", 0x20 + (i * 37) % 95);
        t += std::string(" ") + v + (i % 16 == 15 ? "\n" : "");
    }
    // The leading line break matters when the last row is partial: 100 values leave four on it,
    // and the label would otherwise follow on the same line.
    t += "\nindexTable: ";
    for (int i = 0; i < 64; ++i) {
        std::snprintf(v, sizeof v, "%02X", (i * 5 + 3) % 128);
        // The line break after "# half" keeps values 32 to 63 out of the comment.
        t += std::string(v) + (comments && i == 31 ? " # half\n" : " ");
    }
    return t + "\n";
}

}  // namespace

std::vector<vnfuzz::Seed> vnfuzz::seeds()
{
    return {{"plain", vnfuzz::bytesOf(tablesText(false, 128, false))},
            {"prefixed-comments", vnfuzz::bytesOf(tablesText(true, 128, true))},
            {"short", vnfuzz::bytesOf(tablesText(false, 100, false))}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    const auto t = VNFirmwareChallengeTables::parse(std::string(reinterpret_cast<const char*>(data), size), error);
    if (!t) {
        vnfuzz::check(!error.empty(), "a refused tables file without a reason");
        return 0;
    }
    for (uint8_t b : t->scrambleTable)
        vnfuzz::check(b >= 0x20 && b <= 0x7E, "a scramble value outside printable ASCII");
    // Each index selects one of 128 scramble values, so 127 is the highest usable one.
    for (uint8_t b : t->indexTable)
        vnfuzz::check(b < 128, "an index past the scramble table");
    return 0;
}
