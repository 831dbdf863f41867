// The simulated loaders on their own: they must catch what a real loader
// would refuse, or the end-to-end tests would prove nothing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "UnitCodec.h"
#include "loader/BootLoader.h"
#include "loader/UpdateLoader.h"

using namespace vu;

namespace {

// Stands in for the unit around a loader and keeps what the loader sends and notes. Time moves
// only when a test changes now, so nothing depends on real delays.
struct FakeHost final : UnitHost {
    std::vector<Bytes> sent;
    std::vector<std::pair<uint32_t, Bytes>> packets;
    std::vector<std::string> notes;
    // Empty until the loader asks for a restart; a test can thus tell no restart from a restart
    // with some version.
    std::optional<std::string> restartedAs;
    int64_t now = 0;
    VirtualUnitOptions opts;

    void sendSysEx(const Bytes& m, int64_t) override { sent.push_back(m); }
    void sendPacket(uint32_t a, const Bytes& p, uint8_t, int64_t) override { packets.emplace_back(a, p); }
    void switchPersonality(PersonalityKind) override {}
    void restartAsNormal(const std::string& v) override { restartedAs = v; }
    void vanish() override {}
    int64_t nowMs() const override { return now; }
    const VirtualUnitOptions& options() const override { return opts; }
    std::string firmwareVersion() const override { return "V1.0.0"; }
    void recordSysEx(const Bytes&, const std::string&, const std::string& note) override { notes.push_back(note); }
};

// A smaller image than the one in the end-to-end tests: only the first table entry is filled, so
// the other sections are empty. The size goes into a single byte, which limits section0 to 255
// bytes.
Bytes imageOf(const Bytes& section0)
{
    Bytes f(80, 0);
    f[0] = 'F'; f[1] = 'R'; f[2] = 'M'; f[3] = 'W';
    f[11] = 3; f[10] = 1; f[33] = 4;
    f[48] = 32;  // section 0x00 at 48 + 32
    f[52] = static_cast<uint8_t>(section0.size());
    f.insert(f.end(), section0.begin(), section0.end());
    return f;
}

// Builds one data frame. Each byte is sent as two nibbles, high one first, because SysEx data
// bytes must stay below 0x80. Short data is filled up with 0xFF, and the filler counts in the sum:
// {9, 10} at size 4 gives 9 + 10 + 30 + 30 = 79, or 0x4F, sent as 04 0F.
Bytes dataPacket(const Bytes& bytes, size_t size, uint8_t index, bool breakSum = false)
{
    Bytes m{0xF0, 0x7E, 0x48, 0x04, index};
    uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = i < bytes.size() ? bytes[i] : 0xFF;
        m.push_back(b >> 4);
        m.push_back(b & 0x0F);
        sum = static_cast<uint8_t>(sum + (b >> 4) + (b & 0x0F));
    }
    // Only the sum is spoilt; the data stays right, so a refusal can come from the checksum alone.
    if (breakSum)
        ++sum;
    m.push_back(sum >> 4);
    m.push_back(sum & 0x0F);
    m.push_back(0xF7);
    return m;
}

// Both numbers go out as eight nibbles, highest first, so a length of 10 ends in 0A and a count of
// 3 in 03.
Bytes header(uint32_t length, uint32_t packets)
{
    Bytes m{0xF0, 0x7E, 0x48, 0x02};
    for (uint32_t v : {length, packets})
        for (int s = 28; s >= 0; s -= 4)
            m.push_back(static_cast<uint8_t>((v >> s) & 0x0F));
    m.push_back(0xF7);
    return m;
}

const Bytes kAck{0xF0, 0x7E, 0x48, 0x03, 0x7F, 0xF7};

// host is declared before unit because the loader works on a reference to it and has to be
// destroyed first.
struct Rig {
    FakeHost host;
    std::unique_ptr<loader::UpdateLoader> unit;
    explicit Rig(const Bytes& expectedSection, const std::string& faults = "packet-size=4")
    {
        loader::LoaderSettings s;
        // The result is used without a check, so faults must be a script that parses.
        s.faults = *loader::LoaderFaults::parse(faults);
        s.image = imageOf(expectedSection);
        loader::ChallengeTables t;
        for (size_t i = 0; i < 128; ++i)
            t.scramble[i] = static_cast<uint8_t>(0x30 + i % 64);
        for (size_t i = 0; i < 64; ++i)
            t.index[i] = static_cast<uint8_t>(i);
        s.tables = t;
        unit = std::make_unique<loader::UpdateLoader>(host, s);
    }
    Bytes say(const Bytes& m)
    {
        // Old replies are dropped first, so an empty result means that the loader stayed silent.
        // If it sends several messages, the last one is returned.
        host.sent.clear();
        unit->onSysEx(m);
        return host.sent.empty() ? Bytes{} : host.sent.back();
    }
    // Hello and section 0x00 with the given bytes, up to its end of data.
    Bytes sendSection(const Bytes& bytes, bool breakSum = false)
    {
        // The packet count is rounded up for 4-byte packets, 10 bytes giving 3, so this fits only
        // a loader with packet-size=4. The first reply other than kAck ends the transfer and is
        // returned. breakSum spoils the second packet, so it has no effect on sections of up to 4
        // bytes.
        say({0xF0, 0x7E, 0x48, 0x01, 0xF7});
        say({0xF0, 0x7E, 0x48, 0x7F, 0x00, 0xF7});
        EXPECT_EQ(say(header(static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>((bytes.size() + 3) / 4))), kAck);
        for (size_t k = 0; k * 4 < bytes.size(); ++k) {
            const Bytes part(bytes.begin() + static_cast<long>(k * 4),
                             bytes.begin() + static_cast<long>(std::min(bytes.size(), k * 4 + 4)));
            const Bytes r = say(dataPacket(part, 4, static_cast<uint8_t>(k), breakSum && k == 1));
            if (r != kAck)
                return r;
        }
        return say({0xF0, 0x7E, 0x48, 0x05, 0x7B, 0xF7});
    }
};

}  // namespace

TEST(UpdateVirtualLoader, AnswersThePollAndTheHello)
{
    Rig rig({1, 2, 3});
    const Bytes poll = wire::buildDirectFrame(wire::kSoftStatePing, {}, 0);
    const Bytes reply = rig.say(poll);
    EXPECT_TRUE(wire::isDirectFrame(reply));
    EXPECT_EQ(wire::parseDirectFrame(reply)->address, wire::kSoftStatePing);
    const Bytes hello = rig.say({0xF0, 0x7E, 0x48, 0x01, 0xF7});
    ASSERT_EQ(hello.size(), 27u);
    // The packet size travels as two nibbles; 0 and 4 give the 4 bytes set by the rig's fault
    // script.
    EXPECT_EQ(hello[22] << 4 | hello[23], 4);
    // A second hello of the same transfer goes unanswered.
    EXPECT_TRUE(rig.say({0xF0, 0x7E, 0x48, 0x01, 0xF7}).empty());
}

TEST(UpdateVirtualLoader, ComparesEverySectionWithTheImage)
{
    const Bytes expected{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(Rig(expected).sendSection(expected), kAck);
    Bytes wrong = expected;
    // Same length, and the packet sums are computed from the changed data, so only the comparison
    // with the image can notice the last byte.
    wrong[9] = 11;
    Rig differs(expected);
    EXPECT_NE(differs.sendSection(wrong), kAck);
    EXPECT_NE(std::find_if(differs.host.notes.begin(), differs.host.notes.end(),
                           [](const std::string& n) { return n.find("DIFFERS") != std::string::npos; }),
              differs.host.notes.end());
    EXPECT_NE(Rig(expected).sendSection(expected, true), kAck) << "a packet checksum is checked";
}

TEST(UpdateVirtualLoader, ChecksTheChallengeAndAppliesOnlyAfterIt)
{
    const Bytes expected{9, 8, 7};
    Rig rig(expected);
    ASSERT_EQ(rig.sendSection(expected), kAck);
    // Remaining sections are empty: start 0x01, then end of data straight away.
    rig.say({0xF0, 0x7E, 0x48, 0x7F, 0x01, 0xF7});
    ASSERT_EQ(rig.say({0xF0, 0x7E, 0x48, 0x05, 0x7B, 0xF7}), kAck);
    const Bytes challenge = rig.say({0xF0, 0x7E, 0x48, 0x07, 0xF7});
    ASSERT_EQ(challenge.size(), 21u);
    // A wrong answer is refused and the apply frame is then ignored.
    Bytes wrong{0xF0, 0x7E, 0x48, 0x08};
    wrong.insert(wrong.end(), 16 + 128, 0);
    wrong.push_back(0xF7);
    EXPECT_NE(rig.say(wrong), kAck);
    rig.say(wire::buildDirectFrame(wire::kFirmwareApply, {}, 1));
    // Gives a pending restart both the time and the tick to happen; without them an empty
    // restartedAs would prove nothing.
    rig.host.now += 1000;
    rig.unit->onTick(rig.host.now);
    EXPECT_FALSE(rig.host.restartedAs);
}

TEST(UpdateVirtualLoader, FaultScriptParses)
{
    std::string error;
    // Mixes the accepted separators, semicolon and line break, with a comment after #.
    const auto f = loader::LoaderFaults::parse("silent-from=3; refuse-packet=2x-1\nshort-hello # c\nchallenge-length=7", &error);
    ASSERT_TRUE(f) << error;
    EXPECT_EQ(f->silentFrom, 3);
    EXPECT_EQ(f->refusePacket, 2);
    EXPECT_EQ(f->refuseTimes, -1);
    EXPECT_TRUE(f->shortHello);
    EXPECT_EQ(f->challengeLength, 7);
    // A key that is not in the script keeps -1, which stands for no such fault.
    EXPECT_EQ(f->dropReply, -1);
    const auto lost = loader::LoaderFaults::parse("drop-reply=12", &error);
    ASSERT_TRUE(lost) << error;
    EXPECT_EQ(lost->dropReply, 12);
    EXPECT_FALSE(loader::LoaderFaults::parse("drop-reply=-2", &error));
    EXPECT_FALSE(loader::LoaderFaults::parse("refuse-packet=x", &error));
    EXPECT_FALSE(loader::LoaderFaults::parse("unknown", &error));
}

TEST(UpdateVirtualLoader, BootLoaderChecksTheHeaderSum)
{
    FakeHost host;
    loader::BootLoader unit(host, {});
    Bytes h{1, 2, 1, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 4, 13, 0};  // sum should be 12
    for (const Bytes& chunk : wire::splitPacket(wire::buildPacket(loader::BootLoader::kHeader, h, false), 0x12))
        unit.onSysEx(chunk);
    ASSERT_EQ(host.packets.size(), 1u);
    // The status word starts at byte 8, low byte first: byte 10 begins its high half, 1 for
    // accepted and 2 for refused.
    EXPECT_EQ(host.packets[0].first, loader::BootLoader::kStatus);
    EXPECT_EQ(host.packets[0].second[10], 2) << "high half 2: refused";
    // The same loader must take the corrected header, so a refusal may not leave it stuck.
    h[14] = 12;
    for (const Bytes& chunk : wire::splitPacket(wire::buildPacket(loader::BootLoader::kHeader, h, false), 0x12))
        unit.onSysEx(chunk);
    ASSERT_EQ(host.packets.size(), 2u);
    EXPECT_EQ(host.packets[1].second[10], 1);
    EXPECT_EQ(host.packets[1].second[8], 10);
}

TEST(UpdateVirtualLoader, BootLoaderRefusesAPackSizeBeyondItsPacketCount)
{
    // A size near 4 GiB with a packet count of 0 must not pass the count check
    // by wrapping, or the pack end would make the loader allocate that size.
    FakeHost host;
    loader::BootLoader unit(host, {});
    Bytes h{1, 2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    // The sum is made correct, 1 + 2 + 4 * 255 = 1023, stored as FF 03, so the refusal must come
    // from the size and not from the sum.
    uint32_t sum = 0;
    for (size_t i = 0; i < 14; ++i)
        sum += h[i];
    h[14] = static_cast<uint8_t>(sum);
    h[15] = static_cast<uint8_t>(sum >> 8);
    for (const Bytes& chunk : wire::splitPacket(wire::buildPacket(loader::BootLoader::kHeader, h, false), 0x12))
        unit.onSysEx(chunk);
    ASSERT_EQ(host.packets.size(), 1u);
    EXPECT_EQ(host.packets[0].second[10], 2) << "high half 2: refused";
    // If the refused header had left a pack open, this end message would complete it.
    const Bytes end{0, 0, 0x55, 0x55};
    for (const Bytes& chunk : wire::splitPacket(wire::buildPacket(loader::BootLoader::kEnd, end, false), 0x12))
        unit.onSysEx(chunk);
    ASSERT_EQ(host.packets.size(), 2u);
    EXPECT_EQ(host.packets[1].second[10], 2) << "no pack to end";
    EXPECT_TRUE(unit.packs().empty());
}

TEST(UpdateVirtualLoader, ShippedTablesAreTheDefault)
{
    ::unsetenv("VNVU_CHALLENGE_TABLES");
    const auto s = loader::LoaderSettings::fromEnvironment();
    EXPECT_TRUE(s.tables) << s.problem;
}
