/*
 * Drives the simulated unit with fault scripts and checks how its preset list answers, changes and
 * is dumped. unitWith loads a script into a new harness, the tests send writes or let time pass
 * with drain, and results picks the operation results out of the decoded replies. State is checked
 * through withState and the text of presetListDump, because a reply alone doesn't show whether a
 * write was applied. The timed test adds up its drains, so their order and lengths matter.
 */
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "NormalPersonality.h"
#include "UnitHarness.h"
#include "../../usb_tools/testing/TestTemp.h"

using namespace vu;
using vu::testing::Reply;
using vu::testing::UnitHarness;

// The stored-preset list's faults, unasked messages and state dump.
namespace {

constexpr uint8_t kWrite = 0x12;
constexpr uint32_t kOperationResult = 0x6000000;

struct Result {
    uint32_t address;
    int32_t result;
    int32_t index;
};

// Keeps the order of arrival and skips replies under other addresses, so a test can check both the
// number of results and their content.
std::vector<Result> results(const std::vector<Reply>& replies)
{
    std::vector<Result> out;
    for (const Reply& r : replies) {
        if (r.address != kOperationResult)
            continue;
        ByteReader b(r.payload);
        // The three reads must happen in this order, as the payload holds address, result and
        // index one after the other. Braces guarantee evaluation from left to right; arguments in
        // parentheses would not.
        Result x{static_cast<uint32_t>(b.i32()), b.i32(), b.i32()};
        out.push_back(x);
    }
    return out;
}

// A script that doesn't parse only marks the test as failed; the harness is returned all the same,
// so callers never get null.
std::unique_ptr<UnitHarness> unitWith(const std::string& faults)
{
    auto h = std::make_unique<UnitHarness>();
    std::string error;
    EXPECT_TRUE(h->unit->setFaults(faults, &error)) << error;
    return h;
}

}  // namespace

TEST(VirtualUnitListScript, ParsesTheNewRules)
{
    std::string error;
    auto rules = FaultInjector::parse("fail address=presetDelete count=1\nwrong-index address=presetStyle\n"
                                      "swap after=500 a=1 b=3\nlist-changed after=700\ncurrent-index after=900 index=300\n",
                                      &error);
    ASSERT_TRUE(rules) << error;
    ASSERT_EQ(rules->size(), 5u);
    EXPECT_EQ((*rules)[0].type, FaultType::Fail);
    // The script gives addresses by name: presetDelete stands for 0x5000001.
    EXPECT_EQ(*(*rules)[0].address, 0x5000001u);
    EXPECT_EQ((*rules)[1].type, FaultType::WrongIndex);
    EXPECT_EQ((*rules)[2].a, 1);
    EXPECT_EQ((*rules)[2].b, 3);
    EXPECT_EQ((*rules)[4].index, 300);
}

// One row per operation: a failed write leaves the unit as it was and reports 0
// under the address the operation is acknowledged with.
TEST(VirtualUnitListScript, FailAppliesNothingAndReportsZero)
{
    struct Case {
        const char* rule;
        uint32_t address;
        Bytes payload;
        uint32_t acknowledged;
    };
    // Both rows write to index 4. The style is written to 0x1010003 but acknowledged under
    // 0x1010000, so the address in the result can differ from the one written to.
    const Case cases[] = {
        {"fail address=presetDelete", 0x5000001, ByteWriter().i32(4).take(), 0x5000001},
        {"fail address=presetStyle", 0x1010003, ByteWriter().i32(4).text("Metal", 10).take(), 0x1010000},
    };
    for (const Case& c : cases) {
        auto h = unitWith(c.rule);
        // The dump is compared as a whole, so a change to any preset it shows is noticed, not only
        // one at index 4.
        const std::string before = h->unit->presetListDump();
        h->send(c.address, c.payload, kWrite);
        const auto got = results(UnitHarness::decode(h->drain()));
        ASSERT_EQ(got.size(), 1u) << c.rule;
        EXPECT_EQ(got[0].address, c.acknowledged) << c.rule;
        EXPECT_EQ(got[0].result, 0) << c.rule;
        EXPECT_EQ(got[0].index, 4) << c.rule;
        EXPECT_EQ(h->unit->presetListDump(), before) << c.rule;
        // count=1 by default: the next write goes through.
        h->send(c.address, c.payload, kWrite);
        const auto again = results(UnitHarness::decode(h->drain()));
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again[0].result, 1);
        EXPECT_NE(h->unit->presetListDump(), before) << c.rule;
    }
}

TEST(VirtualUnitListScript, WrongIndexAppliesButNamesAnotherIndex)
{
    auto h = unitWith("wrong-index address=presetDelete");
    h->send(0x5000001, ByteWriter().i32(7).take(), kWrite);
    const auto got = results(UnitHarness::decode(h->drain()));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].result, 1);
    // The delete was for 7 and is reported as 8, yet preset 7 is the one that was emptied.
    EXPECT_EQ(got[0].index, 8);
    EXPECT_EQ(h->unit->withState([](UnitState& s) { return s.preset(7).name; }), "Empty");
}

TEST(VirtualUnitListScript, UnaskedMessagesGoOutOnTimeAndOnce)
{
    auto h = unitWith("swap after=500 a=1 b=3\nlist-changed after=700\ncurrent-index after=900 index=300\n");
    // Copied before any time passes, since the swap at 500 ms changes the list in place.
    const auto ids = h->unit->withState([](UnitState& s) { return s.presetIds; });
    const auto names = h->unit->withState([](UnitState& s) { return std::make_pair(s.preset(1).name, s.preset(3).name); });
    // The drains add up to the times in the script: 499 + 1 = 500 for the swap, 700 for
    // list-changed and 900 for current-index. The empty drain at 499 shows that nothing leaves
    // early.
    EXPECT_TRUE(UnitHarness::decode(h->drain(499)).empty());
    auto r = UnitHarness::decode(h->drain(1));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].address, 0x5000002u);
    EXPECT_EQ(r[0].payload, ByteWriter().i32(1).i32(3).take());
    // The swap changes the unit's own list as well as sending the message: the ids at 1 and 3 have
    // changed places and the name has moved with them.
    h->unit->withState([&](UnitState& s) {
        EXPECT_EQ(s.presetIds[1], ids[3]);
        EXPECT_EQ(s.presetIds[3], ids[1]);
        EXPECT_EQ(s.preset(1).name, names.second);
        return 0;
    });
    r = UnitHarness::decode(h->drain(200));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].address, 0x1080001u);
    EXPECT_TRUE(r[0].payload.empty());
    r = UnitHarness::decode(h->drain(200));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].address, 0x90000u);
    EXPECT_EQ(r[0].payload, ByteWriter().i32(300).take());
    // Another 5 s without a message shows that each rule fires once and doesn't repeat.
    EXPECT_TRUE(UnitHarness::decode(h->drain(5000)).empty());
}

TEST(VirtualUnitListScript, DumpWrittenWhenTheUnitEnds)
{
    const std::string path = testTempBase() + "/vu-dump-" + std::to_string(::getpid()) + ".txt";
    VirtualUnitOptions o;
    o.dumpPath = path;
    {
        // The inner scope destroys the harness, and the unit with it, before the file is opened;
        // the dump is written only at that point.
        UnitHarness h(o);
        h.send(0x5000001, ByteWriter().i32(2).take(), kWrite);
        h.drain();
    }
    std::ifstream in(path);
    std::string line;
    int lines = 0;
    std::string third;
    // Lines count from 0 like the presets, so the third line belongs to the deleted preset 2. It
    // must begin with its index and a tab and hold the name Empty between tabs.
    while (std::getline(in, line)) {
        if (lines == 2)
            third = line;
        ++lines;
    }
    EXPECT_EQ(lines, 300);
    EXPECT_EQ(third.rfind("2\t", 0), 0u);
    EXPECT_NE(third.find("\tEmpty\t"), std::string::npos);
    std::remove(path.c_str());
}
