// The real library, loaded at run time, against the simulated unit over the
// loopback link: what the editor sends arrives at the unit byte for byte, and
// what the unit sends is posted to the editor intact, or dropped cleanly.
#include <gtest/gtest.h>

#include <random>

#include "LibraryHost.h"
#include "LoopbackServer.h"
#include "NormalPersonality.h"
#include "VirtualUnit.h"

using namespace vu;
using vu::testing::LibraryHost;
using vu::testing::Posted;

namespace {

// The values differ so that element 1 of a posted array shows which of the three registrations it
// belongs to. kPort is compared with the port the array was posted to.
constexpr int64_t kOnData = 0x1111;
constexpr int64_t kOnState = 0x2222;
constexpr int64_t kOnQueue = 0x3333;
constexpr int64_t kPort = 77;

Bytes le32(int32_t v)
{
    return ByteWriter().i32(v).take();
}

Bytes randomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& c : b)
        c = static_cast<uint8_t>(rng());
    return b;
}

// Each test gets its own unit and server, while the library stays loaded for the whole process and
// is shared. A test calls startUnit, then connect, and then talks through request or the library's
// own functions.
class VirtualUnitEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        lib = &LibraryHost::instance();
        ASSERT_TRUE(lib->loaded()) << lib->loadError();
        // Arrays recorded during an earlier test would otherwise be counted as replies in this
        // one.
        lib->clearPosted();
    }

    void TearDown() override
    {
        // The device is closed while the unit is still there, and the server goes before the unit
        // because it was built on a reference to it. The short pump then lets the library process
        // the lost link before the next test. A test whose device the library has already ended
        // must set the pointer to null, or it would be disconnected here a second time.
        if (device)
            lib->disConnectDevice(device);
        device = nullptr;
        server.reset();
        unit.reset();
        if (lib->loaded()) {
            lib->pump(nullptr, 5);
            lib->clearPosted();
        }
    }

    void startUnit(VirtualUnitOptions o = {})
    {
        // This is the same path the library was given through its environment, which is how the
        // two find each other.
        o.socketPath = LibraryHost::socketPath();
        const char* src = std::getenv("VN_SOURCE_DIR");
        o.cataloguePath = src && *src ? std::string(src) + "/assets/data/algorithm.json" : defaultCataloguePath();
        unit = std::make_unique<VirtualUnit>(o);
        server = std::make_unique<LoopbackServer>(*unit, o.socketPath);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
    }

    void connect(const std::string& name = "Corvane II Stage")
    {
        int in = -1, out = -1;
        // The ports may take a moment to appear after the server starts, so this polls with
        // findPorts and not with a single scan.
        ASSERT_TRUE(lib->findPorts(name, in, out)) << "the unit's ports never showed";
        device = lib->connectDevice(in, out, "97", kOnData, kOnState, kOnQueue);
        ASSERT_NE(device, nullptr);
        lib->registerSendPort(device, kPort);
    }

    // A Data array has seven elements with the address in the fourth. It is compared as an
    // unsigned 32-bit value, so a sign picked up on the way through int32_t makes no difference.
    static bool isData(const Posted& p, uint32_t address)
    {
        return p.elements.size() == 7 && p.elements[0] == VNMessageKindData
               && static_cast<uint32_t>(p.elements[3]) == address;
    }

    // Works on a copy of the recorded list and keeps the order of arrival, which request relies on
    // to pick out the newest reply.
    std::vector<Posted> dataFor(uint32_t address)
    {
        std::vector<Posted> out;
        for (auto& p : lib->posted())
            if (isData(p, address))
                out.push_back(p);
        return out;
    }

    // Sends and pumps until the reply under the same address is posted.
    std::optional<Posted> request(uint32_t address, const Bytes& payload = {}, int flag = 0x11, int timeoutMs = 3000)
    {
        // Counting the replies already recorded under this address lets the next one be
        // recognised, so the list need not be cleared first. With two earlier replies, the answer
        // is the one at index 2.
        const size_t before = dataFor(address).size();
        if (lib->sendMidiMessage(device, static_cast<int32_t>(address), payload.data(),
                                 static_cast<int32_t>(payload.size()), flag) < 0)
            return std::nullopt;
        // The wait adds up the requested pump times, not the clock, so the real limit can be
        // somewhat longer than timeoutMs. A timeout and a refused send both return nullopt.
        for (int waited = 0; dataFor(address).size() <= before; waited += 2) {
            if (waited >= timeoutMs)
                return std::nullopt;
            lib->pump(device, 2);
        }
        return dataFor(address)[before];
    }

    bool unitReceived(uint32_t address, const Bytes& payload, int timeoutMs = 3000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            // The whole payload has to match, and only requests and writes count, so a write
            // logged as "decoy" is never taken for a delivery.
            for (const auto& r : unit->records())
                if (r.address == address && r.payload == payload && (r.kind == "request" || r.kind == "write"))
                    return true;
            lib->pump(device, 2);
        }
        return false;
    }

    LibraryHost* lib = nullptr;
    std::unique_ptr<VirtualUnit> unit;
    std::unique_ptr<LoopbackServer> server;
    void* device = nullptr;
};

}  // namespace

TEST_F(VirtualUnitEndToEnd, ScanFindsTheUnitByNameAndNotTheDecoy)
{
    VirtualUnitOptions o;
    o.decoy = true;
    startUnit(o);
    int in = -1, out = -1;
    ASSERT_TRUE(lib->findPorts("Corvane II Stage", in, out));
    // Only the real unit's port matches its full name. The empty name below matches both that port
    // and the decoy, hence two results.
    EXPECT_EQ(lib->scanIn("Corvane II Stage"), (std::vector<int32_t>{1}));
    EXPECT_EQ(lib->scanOut("Corvane II Stage"), (std::vector<int32_t>{1}));
    EXPECT_TRUE(lib->scanIn("Corvane II Stomp").empty());
    EXPECT_TRUE(lib->scanIn("Corvane II MIDI").empty());
    EXPECT_EQ(lib->scanIn("").size(), 2u);

    connect();
    auto reply = request(0x90000);
    ASSERT_TRUE(reply);
    // The scan alone does not show where messages go, so after a full exchange the unit's log is
    // searched for anything that reached the decoy.
    for (const auto& r : unit->records())
        EXPECT_NE(r.kind, "decoy") << "the library wrote to the decoy port";
}

TEST_F(VirtualUnitEndToEnd, RequestReachesTheUnitAndTheReplyIsPostedExactly)
{
    VirtualUnitOptions o;
    o.variant = "Corvane II Stomp";
    startUnit(o);
    connect("Corvane II Stomp");
    // Set after connecting and before the request, so the reply has to reflect the unit's state at
    // that moment. 123 is sent as 16 bits, low byte first, which gives the payload 123, 0 and a
    // length of 2 in element 5.
    unit->withState([](UnitState& s) { return s.currentPreset = 123; });

    auto reply = request(0x90000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->elements[1], kOnData);
    EXPECT_EQ(reply->elements[2], reinterpret_cast<intptr_t>(device));
    EXPECT_EQ(reply->port, kPort);
    EXPECT_EQ(reply->payload, (Bytes{123, 0}));
    EXPECT_EQ(reply->elements[5], 2);
    EXPECT_EQ(reply->elements[6], 0x11);

    const auto records = unit->records();
    ASSERT_FALSE(records.empty());
    // The first record is the request itself, so connecting must not have sent anything that the
    // unit logs.
    EXPECT_EQ(records[0].address, 0x90000u);
    EXPECT_EQ(records[0].kind, "request");
    EXPECT_TRUE(records[0].payload.empty());

    // A multi-chunk reply: the preset, exactly as the unit holds it.
    auto preset = request(0x1000000, le32(250));
    ASSERT_TRUE(preset);
    // The expected bytes come from the unit's own state through withState, so the test needs no
    // stored copy of a preset.
    const Bytes expected = unit->withState([](UnitState& s) { return NormalPersonality::presetPayload(s, 250); });
    EXPECT_EQ(preset->payload, expected);
    EXPECT_TRUE(unitReceived(0x1000000, le32(250)));
}

TEST_F(VirtualUnitEndToEnd, PayloadSizesTravelBothWaysIntact)
{
    startUnit();
    connect();
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "raw");
        // Both ends have to be switched together, since each one decodes bodies according to its
        // own setting.
        unit->setBodyCompression(compressed);
        ASSERT_TRUE(lib->setDeviceCompress(device, compressed ? 1 : 0));
        // With the eight header bytes, 175 fills one 183-byte chunk exactly and 176 needs a
        // second. 16375 makes a packet of 16383 bytes, the largest length that two 7-bit groups
        // can carry.
        for (size_t n : {0, 1, 175, 176, 183, 1000, 16375}) {
            SCOPED_TRACE(n);
            lib->clearPosted();
            Bytes payload = randomBytes(n, static_cast<unsigned>(n + compressed));
            // Out of every 97 bytes, 90 are replaced by a repeating run of seven values from 0x20
            // to 0x26 and the other seven stay random, so the data compresses well without being
            // uniform.
            if (compressed)  // compressed bodies must still fit one packet
                for (size_t i = 0; i < payload.size(); ++i)
                    payload[i] = static_cast<uint8_t>(i % 97 < 90 ? 0x20 + i % 7 : payload[i]);
            // The size is part of the address, so a late message from another size cannot be
            // mistaken for this one: 1000 bytes go to 0x7F0103E8. The largest size is 0x3FF7,
            // which stays clear of the range used for the other direction.
            const uint32_t toUnit = 0x7F010000u + static_cast<uint32_t>(n);
            ASSERT_GE(lib->sendMidiMessage(device, static_cast<int32_t>(toUnit), payload.data(),
                                           static_cast<int32_t>(payload.size()), 0x12),
                      0);
            EXPECT_TRUE(unitReceived(toUnit, payload, 10000));

            const uint32_t toHost = 0x7F020000u + static_cast<uint32_t>(n);
            unit->inject(toHost, payload);
            ASSERT_TRUE(lib->pumpUntil(device, 3000, [&](const Posted& p) { return isData(p, toHost); }));
            const auto got = dataFor(toHost);
            // Exactly one array is expected, so a payload delivered twice fails here even when its
            // bytes are right.
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].payload, payload);
            EXPECT_EQ(got[0].elements[5], static_cast<int64_t>(n));
        }
    }
}

TEST_F(VirtualUnitEndToEnd, UnplugIsSeenAndReplugConnectsAgain)
{
    startUnit();
    connect();
    ASSERT_TRUE(request(0x90000));
    EXPECT_TRUE(lib->checkDeviceConnecting(device));

    unit->unplug();
    bool gone = false;
    for (int i = 0; i < 300 && !gone; ++i) {
        // Pumped without the device, because the library may end that handle during any of these
        // rounds. 300 rounds of 10 ms allow about three seconds.
        lib->pump(nullptr, 10);
        gone = !lib->checkDeviceConnecting(device);
    }
    ASSERT_TRUE(gone) << "checkDeviceConnecting never saw the unplug";
    const void* oldHandle = device;
    device = nullptr;  // the library ended it
    bool statePosted = false;
    for (const auto& p : lib->posted())
        if (p.elements.size() == 4 && p.elements[0] == VNMessageKindState && p.elements[3] == -1) {
            statePosted = true;
            EXPECT_EQ(p.elements[1], kOnState);
            // State arrays carry the handle cut to its low 32 bits, whereas Data arrays carry all
            // of it, so the expected value goes through the same narrowing: a handle of
            // 0x7F1234567890 would appear as 0x34567890. The old handle is only compared here,
            // never used.
            EXPECT_EQ(p.elements[2], static_cast<int32_t>(reinterpret_cast<intptr_t>(oldHandle)));
            EXPECT_EQ(p.port, kPort);
        }
    EXPECT_TRUE(statePosted);
    EXPECT_TRUE(lib->scanIn("Corvane II Stage").empty());

    unit->replug();
    connect();
    auto again = request(0x3000005);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->payload, (Bytes{'V', '1', '.', '0', '.', '4', 0}));
    // One connection from the start and one after the replug; a higher count would mean that the
    // library had reconnected in between.
    EXPECT_EQ(server->connections(), 2);
}

// Every fault ends in a clean delivery or a drop; the link is never wedged.
TEST_F(VirtualUnitEndToEnd, EveryFaultEndsInADropOrACleanDelivery)
{
    struct Case {
        const char* script;
        uint32_t address;
        int32_t index;       // presetData index, or -1 for a plain request
        int minDelivered;    // deliveries of a well-formed reply expected
        int maxDelivered;
        int truncatedTo = -1;  // the reply is well formed when it is the first this many bytes
    };
    // The two counts are a range for replies whose payload is exactly right. Where they are equal
    // the outcome is fixed; the repeated chunks allow either a drop or one good delivery. A
    // truncated reply counts as right when it matches the shortened payload.
    const Case cases[] = {
        {"drop address=presetData", 0x1000000, 5, 0, 0},
        {"delay address=presetData ms=150", 0x1000000, 6, 1, 1},
        {"duplicate address=presetData", 0x1000000, 7, 2, 2},
        // The library uses a packet whose checksum is wrong (the nibbles are sound).
        {"corrupt-checksum address=presetData chunk=1", 0x1000000, 8, 1, 1},
        {"corrupt-checksum address=currentScene", 0x3000001, -1, 1, 1},
        {"misorder address=presetData", 0x1000000, 9, 0, 0},
        {"misorder address=currentScene", 0x3000001, -1, 0, 0},
        {"repeat-chunk address=presetData chunk=1", 0x1000000, 10, 0, 1},
        {"repeat-chunk address=presetData chunk=0", 0x1000000, 11, 0, 1},
        {"direct-mid address=presetData", 0x1000000, 12, 0, 0},
        {"cut address=presetData chunk=2", 0x1000000, 13, 0, 0},
        {"truncate address=presetData bytes=3", 0x1000000, 14, 1, 1, 3},
        {"truncate address=presetData bytes=0", 0x1000000, 15, 1, 1, 0},
        {"unknown-address address=presetData", 0x1000000, 16, 1, 1},
    };
    startUnit();
    connect();
    // All cases run over one unit and one connection, so damage left behind by a fault shows in
    // the request that closes its own case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::string error;
        ASSERT_TRUE(unit->setFaults(c.script, &error)) << error;
        lib->clearPosted();
        const Bytes payload = c.index >= 0 ? le32(c.index) : Bytes{};
        ASSERT_GE(lib->sendMidiMessage(device, static_cast<int32_t>(c.address), payload.data(),
                                       static_cast<int32_t>(payload.size()), 0x11),
                  0);
        // Computed for the dropped replies as well, where it serves to show that nothing matching
        // came through. A plain request expects the current scene followed by a 16-bit zero.
        Bytes expected = unit->withState([&](UnitState& s) {
            return c.index >= 0 ? NormalPersonality::presetPayload(s, c.index)
                                : ByteWriter().i16(s.currentScene).i16(0).take();
        });
        // For bytes=0 this leaves an empty payload, so the reply still has to be posted, only
        // without data.
        if (c.truncatedTo >= 0)
            expected.resize(static_cast<size_t>(c.truncatedTo));
        auto countWellFormed = [&] {
            int n = 0;
            for (const auto& p : dataFor(c.address))
                n += p.payload == expected;
            return n;
        };
        // Wait for what must arrive, then a little longer for what must not.
        for (int waited = 0; waited < 5000 && countWellFormed() < c.minDelivered; waited += 10)
            lib->pump(device, 10);
        // Gives a stray second copy or a late fragment time to show up before the final counts are
        // taken.
        lib->pump(device, 250);

        const int wellFormed = countWellFormed();
        for (const auto& p : dataFor(c.address))  // nothing else is ever delivered
            EXPECT_EQ(p.payload, expected);
        EXPECT_GE(wellFormed, c.minDelivered);
        EXPECT_LE(static_cast<int>(dataFor(c.address).size()), std::max(c.maxDelivered, 1) * 2);
        EXPECT_LE(wellFormed, c.maxDelivered);

        // The link still works: a clean request gets exactly its answer.
        unit->clearFaults();
        lib->clearPosted();
        auto after = request(0x90000);
        ASSERT_TRUE(after) << "the link is wedged";
        const int current = unit->withState([](UnitState& s) { return s.currentPreset; });
        EXPECT_EQ(after->payload, ByteWriter().i16(current).take());
    }
}

TEST_F(VirtualUnitEndToEnd, VanishAtAStartupStepAndSilentHeartbeat)
{
    VirtualUnitOptions o;
    // Two faults, one per line: the unit stops answering from a given step on, and its heartbeat
    // is silent from the start.
    o.faultText = "vanish step=presetList\nheartbeat-stop after=0";
    startUnit(o);
    connect();
    ASSERT_TRUE(request(0x90000));
    // No answer is expected to these two requests, so a short limit keeps the test from waiting
    // the default three seconds for each.
    EXPECT_FALSE(request(0x500000F, {}, 0x11, 300));
    EXPECT_FALSE(request(0x1080000, {}, 0x11, 300));
    bool gone = false;
    for (int i = 0; i < 300 && !gone; ++i) {
        lib->pump(nullptr, 10);
        gone = !lib->checkDeviceConnecting(device);
    }
    EXPECT_TRUE(gone);
    // If the library has not ended the device, the pointer is kept so that TearDown still
    // disconnects it.
    if (gone)
        device = nullptr;
}

// Replies back to back, faster than the host handles them: every payload
// arrives intact, in order.
TEST_F(VirtualUnitEndToEnd, BackToBackRepliesAllArriveIntact)
{
    startUnit();
    connect();
    std::vector<Bytes> sent;
    for (int i = 0; i < 60; ++i) {
        // Sizes run from 1 to 400 and jump around: i = 10 gives 371 bytes and i = 11 gives 8. They
        // are never 0, so the write to payload[0] below is valid, and that byte makes each payload
        // distinct and shows its place in the order.
        Bytes payload = randomBytes(static_cast<size_t>(1 + (i * 37) % 400), static_cast<unsigned>(i));
        payload[0] = static_cast<uint8_t>(i);
        sent.push_back(payload);
        // Nothing is pumped inside this loop, so all 60 messages are handed to the unit before the
        // host starts working through them.
        unit->inject(0x7F030000u, payload);
    }
    for (int waited = 0; waited < 5000 && dataFor(0x7F030000u).size() < sent.size(); waited += 10)
        lib->pump(device, 10);
    const auto got = dataFor(0x7F030000u);
    // The counts have to agree before the payloads are compared by index, or the loop could read
    // past the end of got.
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(got[i].payload, sent[i]) << i;
}
