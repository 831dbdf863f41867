#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The two tables of the firmware challenge step. Their values belong to the
// unit's update loader, so they are a setting read from a text file rather
// than constants of the library. The file shipped with the library holds
// placeholder values that only the simulated unit knows; a real unit needs the
// maker's tables in their place.
//
// File format: lines of whitespace-separated tokens; '#' starts a comment.
// "scrambleTable:" is followed by 128 byte values (printable ASCII, 0x20..0x7E),
// "indexTable:" by 64 values below 128. Values are hexadecimal ("41" or "0x41").
struct VNFirmwareChallengeTables {
    std::array<uint8_t, 128> scrambleTable{};
    std::array<uint8_t, 64> indexTable{};

    static constexpr const char* kFileName = "vn_challenge_tables.txt";
    static constexpr const char* kPathVariable = "VNUSBTOOLS_CHALLENGE_TABLES";

    // Parses the text of a tables file; error says what is wrong.
    static std::optional<VNFirmwareChallengeTables> parse(const std::string& text, std::string& error);
    static std::optional<VNFirmwareChallengeTables> loadFile(const std::string& path, std::string& error);

    // The tables in effect: the file named by VNUSBTOOLS_CHALLENGE_TABLES, else
    // the user's own copy ($XDG_CONFIG_HOME/VNUSBTools/, default ~/.config),
    // else the file installed beside the library. Read at every call, so a
    // changed file takes effect at the next transfer.
    static std::optional<VNFirmwareChallengeTables> loadDefault(std::string& error);
    // Where loadDefault looks, in order.
    static std::array<std::string, 3> searchPaths();
};
