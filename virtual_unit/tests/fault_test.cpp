/*
 * Loads fault scripts into a virtual unit and checks what its replies look like afterwards. A
 * script is parsed into one rule per line; a rule picks replies by address, and its skip and count
 * decide which of the matching ones it hits. Tests of whole messages look at decoded replies,
 * while tests of single chunks compare the raw wire with that of a unit without rules. Time moves
 * only through the harness clock and drain, so delays and timeouts need no real waiting.
 */
#include <gtest/gtest.h>

#include "UnitHarness.h"

using namespace vu;
using vu::testing::UnitHarness;

namespace {

Bytes le32(int32_t v)
{
    return ByteWriter().i32(v).take();
}

// Each call builds a new unit, so rule counters and the clock start afresh. The check is EXPECT
// because ASSERT needs a function returning void; a refused script therefore fails the test but
// still yields a harness.
std::unique_ptr<UnitHarness> withFaults(const std::string& text)
{
    auto h = std::make_unique<UnitHarness>();
    std::string error;
    EXPECT_TRUE(h->unit->setFaults(text, &error)) << error;
    return h;
}

// The offset is split into seven-bit halves, low half first: 183 is stored as 55 in byte 11 and 1
// in byte 12, since 55 + 1 * 128 = 183.
uint16_t offsetOf(const Bytes& chunk)
{
    return static_cast<uint16_t>(chunk[11] | chunk[12] << 7);
}

}  // namespace

TEST(VirtualUnitFaults, ScriptParsing)
{
    std::string error;
    auto rules = FaultInjector::parse("# comment\n\ndrop address=presetList skip=1 count=0\n"
                                      "delay address=0x90000 ms=250\nheartbeat-stop after=3000\n"
                                      "direct-mid address=* other=0x3000006\n",
                                      &error);
    ASSERT_TRUE(rules) << error;
    // The comment and the blank line produce no rule, so six lines give four.
    ASSERT_EQ(rules->size(), 4u);
    EXPECT_EQ((*rules)[0].type, FaultType::Drop);
    EXPECT_EQ(*(*rules)[0].address, 0x1080000u);
    EXPECT_EQ((*rules)[0].skip, 1);
    EXPECT_EQ((*rules)[0].count, 0);
    EXPECT_EQ((*rules)[1].ms, 250);
    // The script gives this rule no address; the parser fills in the heartbeat's own.
    EXPECT_EQ(*(*rules)[2].address, 0x500000Fu);
    // An address of * is kept as an empty optional, which stands for every address.
    EXPECT_FALSE((*rules)[3].address);
    EXPECT_EQ((*rules)[3].otherAddress, 0x3000006u);

    // In order: an unknown type, an unknown message name, a negative number, a key without a value
    // and an unknown key.
    for (const char* bad : {"explode", "drop address=nowhere", "delay ms=-5", "delay ms", "drop colour=red"}) {
        EXPECT_FALSE(FaultInjector::parse(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(VirtualUnitFaults, SkipAndCountSelectWhichReplies)
{
    // The first reply is skipped, the second and third are dropped, and the fourth passes because
    // the count is used up. Replies from another address are untouched.
    auto h = withFaults("drop address=currentPresetIndex skip=1 count=2");
    EXPECT_TRUE(h->ask(0x90000));
    EXPECT_FALSE(h->ask(0x90000));
    EXPECT_FALSE(h->ask(0x90000));
    EXPECT_TRUE(h->ask(0x90000));
    EXPECT_TRUE(h->ask(0x3000001));

    // A count of 0 means no limit, not no effect.
    auto always = withFaults("drop address=currentScene count=0");
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(always->ask(0x3000001));
}

TEST(VirtualUnitFaults, DelayAndDuplicate)
{
    // Both rules act on the same reply, so the copy is held back as well. Nothing arrives at 0 or
    // 499 ms, and both messages arrive together at 500.
    auto h = withFaults("delay address=presetData ms=500\nduplicate address=presetData");
    h->send(0x1000000, le32(3));
    EXPECT_TRUE(h->drain().empty());
    EXPECT_TRUE(h->drain(499).empty());
    const auto replies = UnitHarness::decode(h->drain(1));
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].payload, replies[1].payload);
    EXPECT_EQ(replies[0].address, 0x1000000u);
}

TEST(VirtualUnitFaults, ChunkLevelFaultsShapeTheWire)
{
    UnitHarness clean;
    clean.send(0x1000000, le32(5));
    const auto good = clean.drain();
    // Chunk numbers in rules start at 0. Three chunks are the least that lets chunk 1 have a
    // neighbour on both sides and lets a cut at chunk 2 lose something.
    ASSERT_GE(good.size(), 3u);

    {
        auto h = withFaults("corrupt-checksum address=presetData chunk=1");
        h->send(0x1000000, le32(5));
        auto wire = h->drain();
        ASSERT_EQ(wire.size(), good.size());
        EXPECT_NE(wire[1][7], good[1][7]);
        EXPECT_EQ(wire[0], good[0]);
        // One bad checksum costs the whole message, not just its chunk.
        EXPECT_TRUE(UnitHarness::decode(wire).empty());
    }
    {
        auto h = withFaults("misorder address=presetData");
        h->send(0x1000000, le32(5));
        auto wire = h->drain();
        ASSERT_EQ(wire.size(), good.size());
        // Only the last two chunks trade places.
        EXPECT_EQ(wire[wire.size() - 1], good[good.size() - 2]);
        EXPECT_EQ(wire[wire.size() - 2], good[good.size() - 1]);
    }
    {
        // A reply of one chunk has nothing to swap with, so the rule shows in the chunk's offset
        // instead.
        auto h = withFaults("misorder address=currentScene");
        h->send(0x3000001);
        auto wire = h->drain();
        ASSERT_EQ(wire.size(), 1u);
        EXPECT_EQ(offsetOf(wire[0]), 183);
    }
    {
        auto h = withFaults("repeat-chunk address=presetData chunk=1");
        h->send(0x1000000, le32(5));
        auto wire = h->drain();
        ASSERT_EQ(wire.size(), good.size() + 1);
        // The repeat follows its original directly and adds one chunk to the total.
        EXPECT_EQ(wire[1], wire[2]);
    }
    {
        auto h = withFaults("direct-mid address=presetData");
        h->send(0x1000000, le32(5));
        auto wire = h->drain();
        ASSERT_EQ(wire.size(), good.size() + 1);
        EXPECT_EQ(wire[0], good[0]);
        ASSERT_TRUE(wire::isDirectFrame(wire[1]));
        // The direct frame goes in after the first chunk, and this is its address when the rule
        // names no other.
        EXPECT_EQ(wire::parseDirectFrame(wire[1])->address, 0x3000008u);
        EXPECT_EQ(wire[2], good[1]);
    }
    {
        // Chunks 0 and 1 are sent and the rest is withheld, so the message never completes and
        // decodes to nothing.
        auto h = withFaults("cut address=presetData chunk=2");
        h->send(0x1000000, le32(5));
        auto wire = h->drain();
        ASSERT_EQ(wire.size(), 2u);
        EXPECT_TRUE(UnitHarness::decode(wire).empty());
    }
}

TEST(VirtualUnitFaults, PayloadFaults)
{
    {
        // The shortened message still decodes, so the chunks are consistent with the cut payload;
        // only its length is wrong.
        auto h = withFaults("truncate address=presetList bytes=5699");
        auto r = h->ask(0x1080000);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->payload.size(), 5699u);
    }
    {
        // The message from the other address comes ahead of the real reply and does not replace
        // it.
        auto h = withFaults("unknown-address address=currentScene other=0x7E7E0001");
        h->send(0x3000001);
        const auto replies = UnitHarness::decode(h->drain());
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_EQ(replies[0].address, 0x7E7E0001u);
        EXPECT_EQ(replies[1].address, 0x3000001u);
    }
}

TEST(VirtualUnitFaults, HeartbeatStopsAfterATime)
{
    auto h = withFaults("heartbeat-stop after=60000");
    h->clock->advance(59000);
    EXPECT_TRUE(h->ask(0x500000F));
    // The limit is inclusive: at 59000 ms the heartbeat still answers, at 60000 it no longer does.
    // Other requests keep getting replies.
    h->clock->advance(1000);
    EXPECT_FALSE(h->ask(0x500000F));
    EXPECT_TRUE(h->ask(0x90000));
    // The time counts from the latest plug-in.
    h->unit->unplug();
    h->unit->replug();
    h->unit->linkConnected();
    EXPECT_TRUE(h->ask(0x500000F));
}

TEST(VirtualUnitFaults, VanishAtAStartupStep)
{
    // Requests before the named step are answered normally. The request for that step gets no
    // reply and leaves the unit unplugged.
    auto h = withFaults("vanish step=presetList");
    EXPECT_TRUE(h->ask(0x90000));
    EXPECT_TRUE(h->ask(0x1000000, le32(0)));
    EXPECT_TRUE(h->ask(0x3000001));
    EXPECT_FALSE(h->ask(0x1080000));
    EXPECT_FALSE(h->unit->pluggedIn());
    // It stays away until plugged in again, then answers the chain anew.
    EXPECT_TRUE(h->drain(100000).empty());
    EXPECT_FALSE(h->unit->pluggedIn());
    h->unit->replug();
    // The rule has been used up by the first departure, so the same request now succeeds.
    EXPECT_TRUE(h->ask(0x1080000));
}

TEST(VirtualUnitFaults, IgnoreNeitherAppliesNorAnswersAndNamesTheSystemMessages)
{
    auto h = withFaults("ignore address=factoryReset\nignore address=0x80006 count=0");
    const Bytes colour{3};
    EXPECT_FALSE(h->ask(0x80006, colour, 0x12));
    EXPECT_FALSE(h->ask(0x80006, colour, 0x12));
    // Silence alone would look the same as a dropped reply; the unchanged state shows that the
    // write was not applied either.
    EXPECT_NE(h->unit->withState([](UnitState& s) { return s.display[5]; }), 3);
    EXPECT_FALSE(h->ask(0x5000006, ByteWriter().i32(2).take(), 0x12));
    // count=1 by default: the next reset is applied and confirmed.
    EXPECT_TRUE(h->ask(0x5000006, ByteWriter().i32(2).take(), 0x12));

    const std::pair<const char*, uint32_t> names[] = {
        {"operationResult", 0x6000000}, {"presetDelete", 0x5000001},    {"presetStyle", 0x1010003},
        {"irImport", 0x4000000},        {"factoryReset", 0x5000006},    {"enterUpdateMode", 0x500000E},
        {"globalEqReset", 0x30004},
    };
    // The lookup returns an optional, so an unknown name would compare unequal to any address.
    for (const auto& [name, address] : names)
        EXPECT_EQ(FaultInjector::addressByName(name), address) << name;
}

// A rule's numbers are plain decimal, as in the state file: a leading zero
// changes nothing, and a hex number or one with letters is no number here.
TEST(VirtualUnitFaults, NumbersAreDecimalWithLeadingZeros)
{
    struct Case {
        const char* line;
        int64_t ms;  // -1: the line is refused
    };
    // Read as octal, 010 would be 8 and 09 would be invalid. A plus sign is accepted, but an
    // exponent, trailing letters or a missing value refuses the line.
    const Case cases[] = {
        {"delay ms=010", 10}, {"delay ms=09", 9},    {"delay ms=0", 0},      {"delay ms=00250", 250},
        {"delay ms=0x10", -1}, {"delay ms=+5", 5},   {"delay ms=1e2", -1},  {"delay ms=", -1},
        {"delay ms=12abc", -1},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto rules = FaultInjector::parse(c.line, &error);
        if (c.ms < 0) {
            EXPECT_FALSE(rules) << c.line;
            EXPECT_NE(error.find("bad number"), std::string::npos) << c.line << ": " << error;
            continue;
        }
        ASSERT_TRUE(rules) << c.line << ": " << error;
        ASSERT_EQ(rules->size(), 1u) << c.line;
        EXPECT_EQ((*rules)[0].ms, c.ms) << c.line;
    }
    // The same reading holds for the other numeric keys: count=011 is 11, not 9, and b=010 is 10,
    // not 8.
    std::string error;
    const auto rules = FaultInjector::parse("drop skip=08 count=011\nswap a=07 b=010 after=0100\n"
                                            "current-index index=0299",
                                            &error);
    ASSERT_TRUE(rules) << error;
    EXPECT_EQ((*rules)[0].skip, 8);
    EXPECT_EQ((*rules)[0].count, 11);
    EXPECT_EQ((*rules)[1].a, 7);
    EXPECT_EQ((*rules)[1].b, 10);
    EXPECT_EQ((*rules)[1].after, 100);
    EXPECT_EQ((*rules)[2].index, 299);
}

// An address is a message name, hex with 0x, or decimal; a leading zero does
// not make it octal.
TEST(VirtualUnitFaults, AddressesAreHexWithPrefixElseDecimal)
{
    struct Case {
        const char* text;
        std::optional<uint32_t> address;
    };
    // The value must fit 32 bits, however many digits it has: 4294967295 is the largest accepted,
    // and one more is refused rather than wrapped to 0. Leading zeros after 0x do not count
    // towards the size. 589824 is the decimal form of 0x90000.
    const Case cases[] = {
        {"presetList", 0x1080000u}, {"0x90000", 0x90000u},   {"0X90000", 0x90000u}, {"589824", 589824u},
        {"0589824", 589824u},       {"010", 10u},            {"09", 9u},            {"4294967295", 0xFFFFFFFFu},
        {"4294967296", std::nullopt}, {"0x", std::nullopt}, {"-1", std::nullopt},  {"0x1g", std::nullopt},
        {"0x0000000100000000", std::nullopt}, {"0x000000FFFFFFFF", 0xFFFFFFFFu}, {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FaultInjector::addressByName(c.text), c.address) << c.text;
}
