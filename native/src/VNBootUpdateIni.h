#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The INI description of a boot-pack update: [General] FirmwareNum, PackSize;
// per pack in [Firmware] Patch, Base, Check, ID, Mark.
struct BootDescription {
    int32_t firmwareNum = 0;
    int32_t packSize = 0;
    std::vector<std::string> patches;
    std::vector<uint32_t> bases;
    std::vector<int32_t> checks;
    std::vector<int32_t> ids;
    std::vector<int32_t> marks;

    // A description is a few hundred bytes; a file larger than this is not one.
    static constexpr size_t kMaxIniBytes = 1024 * 1024;

    // 0 read; -2 the file is not a regular file, cannot be read, is larger than
    // kMaxIniBytes, or inih failed.
    static int32_t read(const std::string& iniPath, BootDescription& out);
    // Every hexadecimal digit in order; anything else (the x of 0x) skipped.
    static uint32_t parseBase(const char* text);
};

// The pack file a Patch names: the INI's folder joined with the Patch by a
// separator. Patches are written Windows-style, so a backslash separates too
// and one leading backslash means "from the INI's folder". Refused (empty
// result): an empty Patch, a Unix-absolute one, a drive or network path, and
// one with a ".." part, since a description must not reach outside its folder.
std::string bootPackPath(const std::string& iniPath, const std::string& patch);
