#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Builds "FRMW" images for the tests: sections given in wire order 0x00, 0x01,
// 0x02, 0x10, laid out in the file in table order (0x00, 0x10, 0x01, 0x02).
namespace fwtest {

inline void put32(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

inline std::vector<uint8_t> pattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return v;
}

struct Image {
    std::array<std::vector<uint8_t>, 4> sections;  // wire order 0x00, 0x01, 0x02, 0x10
    uint8_t major = 1, minor = 2, build = 3;
    std::string model = "KX264";
    size_t trailing = 0;  // bytes after the checked range

    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> f(80, 0);
        f[0] = 'F'; f[1] = 'R'; f[2] = 'M'; f[3] = 'W';
        f[10] = minor;
        f[11] = major;
        for (size_t i = 0; i < model.size() && i < 16; ++i)
            f[16 + i] = static_cast<uint8_t>(model[i]);
        f[33] = build;
        // Table positions 48, 56, 64, 72 hold wire sections 0x00, 0x10, 0x01, 0x02.
        const size_t tableOfWire[4] = {48, 64, 72, 56};
        const int fileOrder[4] = {0, 3, 1, 2};
        uint32_t offset = 32;  // counted from byte 48: data follows the table
        std::array<uint32_t, 4> offsets{};
        for (int w : fileOrder) {
            offsets[static_cast<size_t>(w)] = offset;
            offset += static_cast<uint32_t>(sections[static_cast<size_t>(w)].size());
        }
        for (int w = 0; w < 4; ++w) {
            put32(f, tableOfWire[w], offsets[static_cast<size_t>(w)]);
            put32(f, tableOfWire[w] + 4, static_cast<uint32_t>(sections[static_cast<size_t>(w)].size()));
        }
        for (int w : fileOrder)
            f.insert(f.end(), sections[static_cast<size_t>(w)].begin(), sections[static_cast<size_t>(w)].end());
        const uint32_t dataLength = static_cast<uint32_t>(f.size() - 48);
        put32(f, 4, dataLength);
        uint8_t sum = 0;
        for (size_t i = 48; i < f.size(); ++i)
            sum = static_cast<uint8_t>(sum + f[i]);
        f[14] = sum;
        f.insert(f.end(), trailing, 0xAB);
        return f;
    }
};

inline std::string writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace fwtest
