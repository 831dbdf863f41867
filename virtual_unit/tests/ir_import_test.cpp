/*
 * Builds import payloads byte by byte, sends them to a simulated unit and checks both the result
 * it reports and what it has stored. irPayload makes the bytes, and importInto sends them to
 * 0x4000000 and picks the answer out of the replies under 0x6000000. Refusals are proved by
 * comparing the stored names and data before and after. The last test depends on elapsed time, so
 * its sends and drains must keep their order.
 */
#include <gtest/gtest.h>

#include "UnitHarness.h"

using namespace vu;
using vu::testing::UnitHarness;

// The unit checks every irImport payload before it stores anything.
namespace {

constexpr uint8_t kWrite = 0x12;

// Layout: idnum in four bytes, lowest first; the name padded with NULs to 32 bytes; the data; a
// two-byte checksum, low byte first. The checksum is the sum of all bytes before it, cut to 16
// bits; the padding adds nothing to it. name must fit in 32 bytes, the size of the buffer it is
// copied into.
Bytes irPayload(int32_t idnum, const std::string& name, const Bytes& data, int checksumDelta = 0)
{
    Bytes p;
    for (int i = 0; i < 4; ++i)
        p.push_back(uint8_t(uint32_t(idnum) >> (8 * i)));
    Bytes n(32, 0);
    std::copy(name.begin(), name.end(), n.begin());
    p.insert(p.end(), n.begin(), n.end());
    p.insert(p.end(), data.begin(), data.end());
    uint32_t sum = 0;
    for (size_t i = 0; i < 4; ++i)
        sum += p[i];
    for (char c : name)
        sum += uint8_t(c);
    for (uint8_t b : data)
        sum += b;
    sum += uint32_t(checksumDelta);
    p.push_back(uint8_t(sum & 0xFF));
    p.push_back(uint8_t((sum >> 8) & 0xFF));
    return p;
}

// The -1 defaults keep a missing answer apart from a refusal, which reports 0.
struct Result {
    int32_t address = 0, result = -1, index = -1;
};

Result importInto(UnitHarness& h, const Bytes& payload)
{
    h.send(0x4000000, payload, kWrite);
    Result out;
    for (const vu::testing::Reply& r : UnitHarness::decode(h.drain()))
        if (r.address == 0x6000000) {
            ByteReader b(r.payload);
            out.address = b.i32();
            out.result = b.i32();
            out.index = b.i32();
        }
    return out;
}

}  // namespace

TEST(VirtualUnitIrImport, TheChecksumVectorIsAcceptedAndStored)
{
    UnitHarness h;
    Bytes data(8192, 0);
    data[0] = 1;
    const Bytes p = irPayload(30, "abc", data);
    // 4 + 32 + 8192 + 2 = 8230. The sum is 30 for the idnum, 97 + 98 + 99 for the name and 1 for
    // the data: 325 or 0x0145, sent as 0x45 0x01.
    ASSERT_EQ(p.size(), 8230u);
    EXPECT_EQ(p[8228], 0x45);
    EXPECT_EQ(p[8229], 0x01);
    const Result r = importInto(h, p);
    EXPECT_EQ(r.address, 0x4000000);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.index, 30);  // the idnum as received
    h.unit->withState([&](UnitState& s) {
        EXPECT_EQ(s.userIrNames[0], "abc");
        EXPECT_EQ(s.userIrData[0], data);
        return 0;
    });
}

TEST(VirtualUnitIrImport, AnyFaultIsRefusedWholeAndStoresNothing)
{
    Bytes data(8192, 0x7F);
    const Bytes good = irPayload(79, "last", data);
    Bytes longName = good;
    std::fill(longName.begin() + 4, longName.begin() + 36, uint8_t('x'));  // no NUL within 32 bytes
    struct Case {
        const char* what;
        Bytes payload;
        int32_t index;
    };
    // 29 and 80 lie just outside the accepted idnums 30 to 79. The answer still carries the idnum
    // of the refused payload, even when the length is wrong.
    const Case cases[] = {
        {"checksum off by one", irPayload(31, "abc", data, 1), 31},
        {"idnum below the user slots", irPayload(29, "abc", data), 29},
        {"idnum past the user slots", irPayload(80, "abc", data), 80},
        {"one byte short", Bytes(good.begin(), good.end() - 1), 79},
        {"one byte long", [&] { Bytes b = good; b.push_back(0); return b; }(), 79},
        {"name not terminated", longName, 79},
    };
    for (const Case& c : cases) {
        UnitHarness h;
        const auto before = h.unit->withState([](UnitState& s) { return std::make_pair(s.userIrNames, s.userIrData); });
        const Result r = importInto(h, c.payload);
        EXPECT_EQ(r.address, 0x4000000) << c.what;
        EXPECT_EQ(r.result, 0) << c.what;
        EXPECT_EQ(r.index, c.index) << c.what;
        const auto after = h.unit->withState([](UnitState& s) { return std::make_pair(s.userIrNames, s.userIrData); });
        EXPECT_EQ(after, before) << c.what;
    }
    // The payload that the length cases were cut from is accepted, so their refusal comes from the
    // changed length alone.
    UnitHarness h;
    EXPECT_EQ(importInto(h, good).result, 1);
}

// A late acknowledgement, to cross the editor's resend: the first import's
// result leaves after the second send's, which is answered at once.
TEST(VirtualUnitIrImport, ADelayedAcknowledgementCrossesAResend)
{
    UnitHarness h;
    std::string error;
    ASSERT_TRUE(h.unit->setFaults("delay-ack address=irImport ms=6000 count=1", &error)) << error;
    const Bytes p = irPayload(30, "abc", Bytes(8192, 0));
    h.send(0x4000000, p, kWrite);
    EXPECT_TRUE(UnitHarness::decode(h.drain(5000)).empty()) << "nothing before 6 s";
    h.send(0x4000000, p, kWrite);
    // The first result is due at 6000 ms and 5000 have passed, so this drain must end within the
    // remaining 1000 for the two answers to stay apart.
    const auto resent = UnitHarness::decode(h.drain());
    ASSERT_EQ(resent.size(), 1u);
    EXPECT_EQ(resent[0].address, 0x6000000u);
    const auto late = UnitHarness::decode(h.drain(1000));
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].address, 0x6000000u);
    // Other operation results are not held back.
    h.send(0x4000001, Bytes{31, 0, 0, 0}, kWrite);
    EXPECT_EQ(UnitHarness::decode(h.drain()).size(), 1u);
}
