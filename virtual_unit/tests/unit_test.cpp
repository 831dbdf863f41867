/*
 * Drives an in-process virtual unit through a test harness and checks its replies, its traffic
 * records and the port names it reports. A test sets options, starts a harness and calls ask,
 * which yields a reply or nothing, while send followed by drain covers input that must stay
 * unanswered. withState reads or sets the unit's state directly, so a test can compare what the
 * unit holds with what it sends. Expected sizes are literals, so a changed layout shows up as a
 * failed test.
 */
#include <gtest/gtest.h>

#include "NormalPersonality.h"
#include "UnitHarness.h"

using namespace vu;
using vu::testing::Reply;
using vu::testing::UnitHarness;

namespace {

// With the default firmware the Stage answers 0x10000 with 18 bytes; with V1.0.3 it answers with
// 13.
VirtualUnitOptions variant(const std::string& name, const std::string& firmware = "V1.0.4")
{
    VirtualUnitOptions o;
    o.variant = name;
    o.firmwareVersion = firmware;
    return o;
}

// Low byte first, so 300 becomes 2C 01 00 00.
Bytes le32(int32_t v)
{
    return ByteWriter().i32(v).take();
}

// Chunk types and body lengths of a preset byte stream.
std::vector<std::pair<int, int>> chunkSizes(const Bytes& stream)
{
    std::vector<std::pair<int, int>> out;
    size_t pos = 0;
    // Each chunk has an eight-byte header, type then body length, so a 101-byte body moves pos on
    // by 109.
    while (pos + 8 <= stream.size()) {
        ByteReader r(stream.data() + pos, 8);
        const int type = r.i32();
        const int len = r.i32();
        out.emplace_back(type, len);
        pos += 8 + static_cast<size_t>(len);
    }
    // Fails when a body length runs past the end or when fewer than eight stray bytes trail the
    // last chunk. It is not fatal, so the list is still returned for comparison.
    EXPECT_EQ(pos, stream.size());
    return out;
}

}  // namespace

TEST(VirtualUnitCatalogue, LoadsTheAssetInDspOrder)
{
    const Catalogue c = Catalogue::load(UnitHarness::catalogue());
    ASSERT_TRUE(c.fromAsset());
    // Fatal, because the lookups at 6 and 7 below need the entries to exist.
    ASSERT_EQ(c.categories().size(), 16u);
    EXPECT_EQ(c.categories()[6].name, "CAB");
    EXPECT_EQ(c.categories()[7].name, "IR");
    size_t models = 0;
    for (const auto& cat : c.categories())
        models += cat.models.size();
    EXPECT_EQ(models, 536u);
    const auto costs = c.dspCosts();
    EXPECT_EQ(costs[0][0], 43);
    EXPECT_EQ(costs[6].size(), 68u);

    // A path that cannot be loaded still gives 16 categories, and fromAsset is what tells the two
    // sources apart.
    const Catalogue fallback = Catalogue::load("/nonexistent/algorithm.json");
    EXPECT_FALSE(fallback.fromAsset());
    EXPECT_EQ(fallback.categories().size(), 16u);
}

TEST(VirtualUnitStartup, AnswersTheWholeChainInEachVariantsSizes)
{
    // The sizes that differ between variants: fs, scene, exp and ctrl are the bodies of chunks 3,
    // 5, 7 and 8, and controllers is the reply length at 0x70000. fs is also the reply length at
    // 0x1030000.
    struct Case {
        std::string variant;
        size_t fs, scene, exp, ctrl, controllers;
    };
    const Case cases[] = {
        {"Corvane II Stage", 17, 6399, 170, 65, 15},
        {"Corvane II MIDI", 11, 5182, 170, 52, 8},
        {"Corvane II Stomp", 8, 3965, 114, 39, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        UnitHarness h(variant(c.variant));

        auto index = h.ask(0x90000);
        ASSERT_TRUE(index);
        EXPECT_EQ(index->payload, (Bytes{0, 0}));

        // Changing the state behind the protocol shows that the index reply follows the live value
        // and is not a fixed answer.
        h.unit->withState([](UnitState& s) { s.currentPreset = 7; return 0; });
        index = h.ask(0x90000);
        ASSERT_TRUE(index);
        EXPECT_EQ(index->payload, (Bytes{7, 0}));

        auto preset = h.ask(0x1000000, le32(42));
        ASSERT_TRUE(preset);
        EXPECT_EQ(preset->flag, 0x11);
        // Must hold before the payload is cut at byte 4: the first four bytes echo the preset
        // number and the chunk stream follows.
        ASSERT_GT(preset->payload.size(), 4u);
        EXPECT_EQ(Bytes(preset->payload.begin(), preset->payload.begin() + 4), le32(42));
        const auto sizes = chunkSizes(Bytes(preset->payload.begin() + 4, preset->payload.end()));
        const std::vector<std::pair<int, int>> expected = {
            {0, 8}, {1, 101}, {2, 6}, {3, int(c.fs)}, {4, 72}, {5, int(c.scene)},
            {6, 540}, {7, int(c.exp)}, {8, int(c.ctrl)}};
        EXPECT_EQ(sizes, expected);
        // Asking at 0x1000000 also selects the preset, so the current one has moved from 7 to 42.
        EXPECT_EQ(h.unit->withState([](UnitState& s) { return s.currentPreset; }), 42);

        auto scene = h.ask(0x3000001);
        ASSERT_TRUE(scene);
        EXPECT_EQ(scene->payload, (Bytes{0, 0, 0, 0}));

        auto list = h.ask(0x1080000);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->payload.size(), 8700u);

        auto fw = h.ask(0x3000005);
        ASSERT_TRUE(fw);
        EXPECT_EQ(std::string(fw->payload.begin(), fw->payload.end()), std::string("V1.0.4") + '\0');

        auto drum = h.ask(0xA0000);
        ASSERT_TRUE(drum);
        EXPECT_EQ(drum->payload.size(), 6u);

        auto modified = h.ask(0x3000003);
        ASSERT_TRUE(modified);
        EXPECT_EQ(modified->payload, le32(0));

        auto irs = h.ask(0x4000003);
        ASSERT_TRUE(irs);
        // Fifty slots of 32 bytes, so slot 2 starts at byte 64.
        EXPECT_EQ(irs->payload.size(), 50u * 32);
        EXPECT_EQ(irs->payload[2 * 32], 0xFF);  // an empty slot

        auto costs = h.ask(0x300000A);
        ASSERT_TRUE(costs);
        // The reply is a run of blocks, each a 16-bit count followed by that many 16-bit costs.
        // The totals must agree with the catalogue's 16 categories and 536 models.
        ByteReader r(costs->payload);
        int blocks = 0, total = 0;
        while (r.remaining() > 0) {
            const int count = r.i16();
            for (int i = 0; i < count; ++i)
                r.i16();
            ++blocks;
            total += count;
        }
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(blocks, 16);
        EXPECT_EQ(total, 536);

        auto heartbeat = h.ask(0x500000F);
        ASSERT_TRUE(heartbeat);

        EXPECT_EQ(h.ask(0x10000)->payload.size(), 18u);
        EXPECT_EQ(h.ask(0x20000)->payload.size(), 9u);
        EXPECT_EQ(h.ask(0x30000)->payload.size(), 33u * 4);
        EXPECT_EQ(h.ask(0x60000)->payload.size(), 9u);
        EXPECT_EQ(h.ask(0x70000)->payload.size(), c.controllers);
        EXPECT_EQ(h.ask(0x80000)->payload.size(), 13u);
        EXPECT_EQ(h.ask(0x1030000)->payload.size(), c.fs);
    }
}

TEST(VirtualUnitStartup, PresetListSizesAndOldStageFirmware)
{
    // Names take 300 * 17 bytes from 600 to 5700 and styles fill the last 3000 bytes. At 8700 the
    // two areas touch; at 14700 a gap of 6000 bytes lies between them, so styles must be located
    // from the end.
    for (int size : {8700, 14700, 29700}) {
        VirtualUnitOptions o = variant("Corvane II Stage");
        o.presetListBytes = size;
        UnitHarness h(o);
        auto list = h.ask(0x1080000);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->payload.size(), static_cast<size_t>(size));
        // Names at 600, styles in the last block: all 300 distinct.
        std::set<std::string> names;
        for (int i = 0; i < 300; ++i) {
            ByteReader name(list->payload.data() + 600 + 17 * i, 17);
            names.insert(name.text(17));
            ByteReader style(list->payload.data() + size - 3000 + 10 * i, 10);
            EXPECT_FALSE(style.text(10).empty());
        }
        EXPECT_EQ(names.size(), 300u);
    }
    // Stage firmware below V1.0.4 gives the shorter reply, and a version that does not parse is
    // treated the same way.
    for (const std::string fw : {"V1.0.3", "V1.0.2", "garbage"}) {
        UnitHarness h(variant("Corvane II Stage", fw));
        EXPECT_EQ(h.ask(0x10000)->payload.size(), 13u) << fw;
    }
    // The short reply belongs to the Stage alone: the MIDI keeps 18 bytes at V1.0.3. A Stage
    // version starting with B also gets 18.
    UnitHarness midi(variant("Corvane II MIDI", "V1.0.3"));
    EXPECT_EQ(midi.ask(0x10000)->payload.size(), 18u);
    UnitHarness boot(variant("Corvane II Stage", "B1.0.7"));
    EXPECT_EQ(boot.ask(0x10000)->payload.size(), 18u);
}

TEST(VirtualUnitStartup, PresetsAreDistinctAndParseBack)
{
    UnitHarness h(variant("Corvane II Stomp"));
    std::set<Bytes> streams;
    // Steps of 37 visit 0, 37 and so on up to 296, which makes the nine streams counted below.
    for (int i = 0; i < 300; i += 37) {
        auto p = h.ask(0x1000001, le32(i));
        ASSERT_TRUE(p);
        const Bytes stream(p->payload.begin() + 4, p->payload.end());
        streams.insert(stream);
        UnitPreset back = UnitPreset::empty(VariantLayout::forVariant("Corvane II Stomp"));
        ASSERT_TRUE(back.fromStream(stream, VariantLayout::forVariant("Corvane II Stomp")));
        // Parsing and writing back must reproduce every byte, so a field lost or altered on the
        // way shows here.
        EXPECT_EQ(back.toStream(VariantLayout::forVariant("Corvane II Stomp")), stream);
        int placed = 0;
        // An entry of zero or more counts as a placed model; negative ones are empty.
        for (auto m : back.mod)
            placed += m >= 0;
        EXPECT_GE(placed, 5);
    }
    EXPECT_EQ(streams.size(), 9u);
    // A transfer request does not change the unit's current preset.
    EXPECT_EQ(h.unit->withState([](UnitState& s) { return s.currentPreset; }), 0);
    // A stream made for the Stage does not fit a Stomp.
    const auto stage = UnitState::factory(VariantLayout::forVariant("Corvane II Stage"), h.unit->catalogue(), 1);
    UnitPreset p = UnitPreset::empty(VariantLayout::forVariant("Corvane II Stomp"));
    // Chunk 3 alone already differs, with 17 bytes on the Stage against 8 on the Stomp.
    EXPECT_FALSE(p.fromStream(stage.preset(0).toStream(stage.layout), VariantLayout::forVariant("Corvane II Stomp")));
}

TEST(VirtualUnitStartup, SilentWhereTheUnitIsSilent)
{
    UnitHarness h;
    h.unit->receive(0, wire::buildDirectFrame(0x3800, {}, 0));
    EXPECT_TRUE(h.drain(1000).empty());
    h.send(0x7F000001);
    EXPECT_TRUE(h.drain(1000).empty());
    // Presets run from 0 to 299, so 300 is the first number out of range. The next send has a
    // valid address but only two of the four argument bytes.
    h.send(0x1000000, le32(300));
    EXPECT_TRUE(h.drain(1000).empty());
    h.send(0x1000000, {1, 0});
    EXPECT_TRUE(h.drain(1000).empty());

    const auto records = h.unit->records();
    // Silence still leaves a trace: one direct entry, then a request and a note for each of the
    // three sends.
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0].kind, "direct");
    EXPECT_EQ(records[0].address, 0x3800u);
    EXPECT_EQ(records[1].kind, "request");
    EXPECT_EQ(records[2].kind, "note");
    EXPECT_EQ(records[3].payload, le32(300));
}

TEST(VirtualUnitRecord, KeepsOrderKindAndDecodedPayload)
{
    UnitHarness h;
    // The harness clock moves only when set, which makes the recorded times exact.
    h.clock->set(1000);
    h.send(0x90000);
    h.clock->set(2000);
    h.send(0x1040003, ByteWriter().i16(3).i16(4).f32(0.5f).take(), 0x12);
    h.clock->set(3000);
    h.send(0x1080000, Bytes(300, 7), 0x12, false);  // not compressed: refused
    const auto r = h.unit->records();
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(r[0].timeMs, 1000);
    EXPECT_EQ(r[0].kind, "request");
    EXPECT_EQ(r[1].timeMs, 2000);
    EXPECT_EQ(r[1].kind, "write");
    // Two 16-bit numbers, then 0.5 as a 32-bit float, 0x3F000000, low byte first.
    EXPECT_EQ(r[1].payload, (Bytes{3, 0, 4, 0, 0, 0, 0, 0x3F}));
    EXPECT_EQ(r.back().kind, "malformed");
    EXPECT_EQ(r.back().note, "body does not decompress");

    const std::string line = toJsonLine(r[1]);
    // The flag is printed in decimal, so 0x12 appears as 18, while the address and payload stay in
    // hex.
    EXPECT_EQ(line, "{\"time\":2000,\"port\":0,\"address\":\"0x01040003\",\"kind\":\"write\",\"flag\":18,"
                    "\"length\":8,\"payload\":\"030004000000003f\"}");
}

TEST(VirtualUnitIdentity, DecoyPortsAndPlugState)
{
    VirtualUnitOptions o;
    o.decoy = true;
    UnitHarness h(o);
    const auto hello = h.unit->hello();
    ASSERT_EQ(hello.inputs.size(), 2u);
    EXPECT_EQ(hello.inputs[1], "Corvane II Stage");
    EXPECT_EQ(hello.inputs[0].find("Corvane II Stage"), std::string::npos);
    // The decoy name has the same length as the real one but does not contain it, and it comes
    // first, which moves the unit to port 1.
    EXPECT_EQ(hello.inputs[0].size(), hello.inputs[1].size());
    EXPECT_EQ(h.unit->unitPort(), 1);

    // Traffic on the decoy port is recorded and never answered.
    for (const Bytes& c : wire::splitPacket(wire::buildPacket(0x90000, {}, true), 0x11))
        h.unit->receive(0, c);
    EXPECT_TRUE(h.drain().empty());
    EXPECT_EQ(h.unit->records().back().kind, "decoy");

    // The generation must grow on unplugging, so a caller holding the old number can tell that the
    // connection changed.
    const uint64_t g = h.unit->plugGeneration();
    h.unit->unplug();
    EXPECT_FALSE(h.unit->pluggedIn());
    EXPECT_GT(h.unit->plugGeneration(), g);
    h.send(0x90000);
    EXPECT_TRUE(h.drain().empty());
    h.unit->replug();
    EXPECT_TRUE(h.unit->pluggedIn());
    EXPECT_TRUE(h.ask(0x90000));
}
