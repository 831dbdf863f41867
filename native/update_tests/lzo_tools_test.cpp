/*
 * Checks VNLzoTools::compress and decompress by their return values, the byte count or -1, and by
 * what they leave in the destination. Destinations are filled with 0xCD where a refused call has
 * to be shown to have written nothing. Noise supplies data that hardly compresses and zeros supply
 * data that shrinks to very little, which puts inputs and results on either side of the
 * 50,000-byte limit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "VNLzoTools.h"

namespace {

constexpr int32_t kDst = VNLzoTools::kDestinationSize;

std::vector<uint8_t> noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// A destination filled with a marker, so "untouched" can be checked.
std::vector<uint8_t> marked()
{
    return std::vector<uint8_t>(static_cast<size_t>(kDst), 0xCD);
}

bool untouched(const std::vector<uint8_t>& d)
{
    for (uint8_t b : d)
        if (b != 0xCD)
            return false;
    return true;
}

}  // namespace

TEST(LzoTools, EmptyInputGivesTheEndMarker)
{
    auto dst = marked();
    ASSERT_EQ(VNLzoTools::compress(nullptr, 0, dst.data()), 3);
    EXPECT_EQ(dst[0], 0x11);
    EXPECT_EQ(dst[1], 0x00);
    EXPECT_EQ(dst[2], 0x00);
    auto out = marked();
    // The three-byte marker is a complete stream that expands to nothing. A null source is
    // accepted above because the size is 0; with size 4 it is refused in the last test.
    EXPECT_EQ(VNLzoTools::decompress(dst.data(), 3, out.data()), 0);
    EXPECT_TRUE(untouched(out));
}

TEST(LzoTools, RoundTripsUpToTheLargestInputThatFits)
{
    // 46,996 bytes of incompressible data is the largest input whose worst case
    // still fits 50,000 bytes; text-like data round-trips well beyond.
    for (size_t n : {size_t{1}, size_t{183}, size_t{4096}, size_t{46996}}) {
        // LZO's worst case is n + n / 16 + 67 bytes: 46,996 + 2,937 + 67 = 50,000 exactly.
        const auto in = noise(n, static_cast<unsigned>(n));
        auto packed = marked();
        const int32_t c = VNLzoTools::compress(in.data(), static_cast<int32_t>(n), packed.data());
        ASSERT_GT(c, 0) << n;
        auto out = marked();
        ASSERT_EQ(VNLzoTools::decompress(packed.data(), c, out.data()), static_cast<int32_t>(n)) << n;
        EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin())) << n;
    }
    // The limit applies to the actual result: 50,000 zeros pack small enough although their worst
    // case exceeds it, and they expand to exactly the largest size allowed.
    std::vector<uint8_t> zeros(50000, 0);
    auto packed = marked();
    const int32_t c = VNLzoTools::compress(zeros.data(), 50000, packed.data());
    ASSERT_GT(c, 0);
    auto out = marked();
    EXPECT_EQ(VNLzoTools::decompress(packed.data(), c, out.data()), 50000);
}

TEST(LzoTools, RefusalsLeaveTheDestinationUntouched)
{
    // Compression whose result would not fit 50,000 bytes.
    const auto big = noise(49990, 7);
    auto dst = marked();
    EXPECT_EQ(VNLzoTools::compress(big.data(), static_cast<int32_t>(big.size()), dst.data()), -1);
    EXPECT_TRUE(untouched(dst));

    // An expansion past 50,000 bytes.
    std::vector<uint8_t> zeros(50001, 0);
    // compress accepts 50,001 zeros because the packed form is small; the refusal comes from
    // decompress, one byte over the limit.
    std::vector<uint8_t> packed(60000);
    const int32_t c = VNLzoTools::compress(zeros.data(), 50001, packed.data());
    ASSERT_GT(c, 0);
    dst = marked();
    EXPECT_EQ(VNLzoTools::decompress(packed.data(), c, dst.data()), -1);
    EXPECT_TRUE(untouched(dst));

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const auto good = [] {
        const auto in = noise(3000, 3);
        std::vector<uint8_t> p(60000);
        p.resize(static_cast<size_t>(VNLzoTools::compress(in.data(), 3000, p.data())));
        return p;
    }();
    // Taking 3 bytes off the end of good removes exactly the end marker seen in the empty-input
    // test.
    std::vector<Case> cases = {
        {"garbage", noise(500, 9)},
        {"all 0xFF", std::vector<uint8_t>(64, 0xFF)},
        {"truncated stream", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"trailing bytes", [&] { auto v = good; v.push_back(0); return v; }()},
        {"no end marker", std::vector<uint8_t>(good.begin(), good.end() - 3)},
    };
    for (const auto& k : cases) {
        dst = marked();
        EXPECT_EQ(VNLzoTools::decompress(k.bytes.data(), static_cast<int32_t>(k.bytes.size()), dst.data()), -1)
            << k.name;
        EXPECT_TRUE(untouched(dst)) << k.name;
    }
}

TEST(LzoTools, BadArgumentsAreRefused)
{
    // 0x11 0 0 is a valid empty stream, so the size-3 call with a null destination fails for that
    // pointer alone.
    uint8_t src[4] = {0x11, 0, 0, 0};
    auto dst = marked();
    EXPECT_EQ(VNLzoTools::decompress(src, 0, dst.data()), -1);
    EXPECT_EQ(VNLzoTools::decompress(src, -5, dst.data()), -1);
    EXPECT_EQ(VNLzoTools::decompress(nullptr, 3, dst.data()), -1);
    EXPECT_EQ(VNLzoTools::decompress(src, 3, nullptr), -1);
    EXPECT_EQ(VNLzoTools::compress(src, -1, dst.data()), -1);
    EXPECT_EQ(VNLzoTools::compress(nullptr, 4, dst.data()), -1);
    EXPECT_EQ(VNLzoTools::compress(src, 4, nullptr), -1);
    EXPECT_TRUE(untouched(dst));
}
