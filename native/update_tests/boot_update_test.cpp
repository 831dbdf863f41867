/*
 * Drives a boot-loader upload from its ini description to the last status reply. Temporary ini and
 * pack files go through VNBootUpdate::loadPacks, which fills a deque of packs or returns a
 * negative code. Upload tests hand that deque to a Rig, which records what is sent and reported
 * and holds a clock moved by hand. Ticks send packets and status words answer them, so the two
 * have to alternate: header, data packets, pack end, then the next pack. Base parsing, path
 * joining and the chunk reader are also tested directly.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <string>

#include "VNBootUpdate.h"
#include "VNBootUpdateIni.h"
#include "VNFraming.h"
#include "../../usb_tools/testing/TestTemp.h"

namespace {

using Report = std::array<int32_t, 4>;
using namespace std::chrono_literals;

class UpdateBoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer that lives
        // until dir has copied the name.
        std::string tmplTemplate = testTempBase() + "/vn_update_bootXXXXXX";
        char* tmpl = tmplTemplate.data();
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        // rmdir removes empty folders and nothing else, so the files go first. The call for sub
        // simply fails in tests that made no such folder.
        for (const auto& f : created)
            ::unlink(f.c_str());
        ::rmdir((dir + "/sub").c_str());
        ::rmdir(dir.c_str());
    }
    std::string file(const std::string& name, const std::string& text)
    {
        const std::string p = dir + "/" + name;
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and closed before anyone reads the path.
        std::ofstream(p, std::ios::binary) << text;
        created.push_back(p);
        return p;
    }
    std::string pack(const std::string& name, size_t size, uint8_t fill = 0x01)
    {
        return file(name, std::string(size, static_cast<char>(fill)));
    }
    std::string dir;
    std::vector<std::string> created;
};

// A boot loader reduced to its status replies, answering through the driver's
// own entry point.
struct Rig {
    std::deque<BootPack> packs;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> sent;
    // In these tests state 1 comes with progress, 0 with the successful end and -1 with a failure.
    std::vector<Report> reports;
    std::chrono::steady_clock::time_point now{};
    std::unique_ptr<VNBootUpdate> boot;

    // The packs are copied before p is moved into the uploader. The callbacks capture this, so a
    // Rig has to stay at the address where it was built.
    explicit Rig(std::deque<BootPack> p) : packs(p)
    {
        boot = std::make_unique<VNBootUpdate>(
            std::move(p), [this](uint32_t a, const std::vector<uint8_t>& b) { sent.emplace_back(a, b); },
            VNBootUpdate::chunkReader(), [this] { return now; });
        boot->setProgress([this](int32_t s, int32_t d, int32_t t, int32_t src) { reports.push_back({s, d, t, src}); });
    }
    // Steps, answering each packet with the status the unit gives it.
    void run(int steps)
    {
        for (int i = 0; i < steps && !boot->finished(); ++i) {
            const size_t before = sent.size();
            boot->tick(1);
            // A tick that sent nothing gets no reply; the address read below would belong to an
            // older packet.
            if (sent.size() == before)
                continue;
            const uint32_t a = sent.back().first;
            // The high half 1 means success and the low half tells what is acknowledged: header
            // 0x500000A gets 0x1000A, pack end 0x500000B gets 0x1000B, data packets get 0x1000C.
            boot->handleBootReply(a == 0x500000B ? 0x1000B : a == 0x500000A ? 0x1000A : 0x1000C);
        }
    }
};

}  // namespace

TEST_F(UpdateBoot, IniCountsAndKeys)
{
    pack("a.bin", 10);
    std::deque<BootPack> packs;
    // FirmwareNum says 2 but three Patch and Base pairs follow. a.bin exists, so the -3 comes from
    // the count and not from a missing pack.
    EXPECT_EQ(VNBootUpdate::loadPacks(file("n2.ini", "[General]\nFirmwareNum=2\n[Firmware]\nPatch=\\a.bin\nBase=0\n"
                                                      "Patch=\\a.bin\nBase=0\nPatch=\\a.bin\nBase=0\n"),
                                      packs),
              -3);
    EXPECT_EQ(VNBootUpdate::loadPacks(file("n0.ini", "[General]\nFirmwareNum=0\n"), packs), -3);
    EXPECT_EQ(VNBootUpdate::loadPacks(dir + "/missing.ini", packs), -2);
    EXPECT_EQ(VNBootUpdate::loadPacks("", packs), -2);
    // A line inih cannot read is skipped; the rest still counts.
    EXPECT_EQ(VNBootUpdate::loadPacks(file("bad.ini", "[General]\nFirmwareNum=1\nthis line is wrong\n"
                                                       "[Firmware1]\nPatch=a.bin\nBase=0x10\nID=3\nMark=4\n"),
                                      packs),
              0);
    ASSERT_EQ(packs.size(), 1u);
    EXPECT_EQ(packs[0].id, 3);
    EXPECT_EQ(packs[0].mark, 4);
    EXPECT_EQ(packs[0].base, 0x10);
    // A pack without its Base is refused before anything is loaded.
    EXPECT_EQ(VNBootUpdate::loadPacks(file("nobase.ini", "[General]\nFirmwareNum=1\n[Firmware]\nPatch=a.bin\n"), packs),
              -3);
    // The load before this one left a pack in the deque, so this also shows that a refused load
    // clears it.
    EXPECT_TRUE(packs.empty());
}

TEST_F(UpdateBoot, BaseTakesEveryHexDigit)
{
    EXPECT_EQ(BootDescription::parseBase("0x08000000"), 0x08000000u);
    EXPECT_EQ(BootDescription::parseBase("08000000"), 0x08000000u);
    EXPECT_EQ(BootDescription::parseBase("0xAbC"), 0xABCu);
    EXPECT_EQ(BootDescription::parseBase(""), 0u);
}

TEST(UpdateBootPackPath, JoinsWithASeparatorAndStaysInTheFolder)
{
    struct Case {
        const char* patch;
        const char* expected;  // "" = refused
    };
    // One leading backslash is dropped and the others become slashes. A leading slash, a drive
    // letter, a double backslash, a .. component and a trailing separator are refused, while dots
    // inside a name, as in a..b.bin, are ordinary text.
    for (const Case c : {Case{"\\a.bin", "/upd/a.bin"}, Case{"a.bin", "/upd/a.bin"}, Case{"sub\\b.bin", "/upd/sub/b.bin"},
                         Case{"sub/b.bin", "/upd/sub/b.bin"}, Case{"/etc/passwd", ""}, Case{"..\\x.bin", ""},
                         Case{"sub\\..\\..\\x.bin", ""}, Case{"..", ""}, Case{"C:\\x.bin", ""},
                         Case{"\\\\server\\x.bin", ""}, Case{"", ""}, Case{"sub\\", ""}, Case{"a..b.bin", "/upd/a..b.bin"}})
        EXPECT_EQ(bootPackPath("/upd/boot.ini", c.patch), c.expected) << c.patch;
    EXPECT_EQ(bootPackPath("boot.ini", "a.bin"), "./a.bin");
}

TEST_F(UpdateBoot, EveryPackIsCheckedBeforeAnythingIsSent)
{
    pack("a.bin", 100);
    std::deque<BootPack> packs;
    std::string why;
    EXPECT_EQ(VNBootUpdate::loadPacks(file("m.ini", "[General]\nFirmwareNum=2\n[Firmware]\nPatch=\\a.bin\nBase=0\n"
                                                    "Patch=\\gone.bin\nBase=0\n"),
                                      packs, &why),
              -1);
    EXPECT_TRUE(packs.empty()) << "the first pack is not kept for an upload";
    EXPECT_EQ(VNBootUpdate::loadPacks(file("up.ini", "[General]\nFirmwareNum=1\n[Firmware]\nPatch=..\\boot.bin\nBase=0\n"),
                                      packs, &why),
              -1);
    // A missing pack gives -1 as well, so the text is what shows that the path itself was refused.
    EXPECT_NE(why.find("leaves"), std::string::npos);
    // An empty pack is skipped; a folder is no pack.
    pack("empty.bin", 0);
    EXPECT_EQ(VNBootUpdate::loadPacks(file("e.ini", "[General]\nFirmwareNum=1\n[Firmware]\nPatch=empty.bin\nBase=0\n"),
                                      packs),
              0);
    EXPECT_TRUE(packs.empty());
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0700), 0);
    EXPECT_EQ(VNBootUpdate::loadPacks(file("d.ini", "[General]\nFirmwareNum=1\n[Firmware]\nPatch=sub\nBase=0\n"), packs),
              -1);
}

TEST_F(UpdateBoot, WorkedHeaderValues)
{
    pack("ones.bin", 1024, 0x01);
    std::deque<BootPack> packs;
    ASSERT_EQ(VNBootUpdate::loadPacks(file("h.ini", "[General]\nFirmwareNum=1\n[Firmware]\nPatch=\\ones.bin\nBase=0\n"
                                                    "ID=1\nMark=2\n"),
                                      packs),
              0);
    ASSERT_EQ(packs.size(), 1u);
    const BootPack& p = packs[0];
    EXPECT_EQ(p.packetCount, 1);
    EXPECT_EQ(p.size, 1024);
    EXPECT_EQ(p.sum16, 1024);
    EXPECT_EQ(p.headerSum, 12);
    // Fields are little-endian: ID 1, Mark 2, packet count 1 in two bytes, size 1,024 as 0, 4, 0,
    // 0, base 0 in four bytes, sum16 as 0, 4, then headerSum. That last value adds up the 14 bytes
    // before it: 1 + 2 + 1 + 4 + 4 = 12.
    EXPECT_EQ(p.headerPayload(), (std::vector<uint8_t>{1, 2, 1, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 4, 12, 0}));
    EXPECT_EQ(p.endPayload(), (std::vector<uint8_t>{1, 0, 0x55, 0x55}));
}

TEST_F(UpdateBoot, A2500BytePackGoesOutAsThreePackets)
{
    std::string bytes;
    // i * 7 cut to 8 bits runs through all 256 values before it repeats, so data taken from a
    // slightly wrong offset shows.
    for (int i = 0; i < 2500; ++i)
        bytes.push_back(static_cast<char>(i * 7));
    file("p.bin", bytes);
    std::deque<BootPack> packs;
    ASSERT_EQ(VNBootUpdate::loadPacks(file("p.ini", "[General]\nFirmwareNum=1\n[Firmware]\nPatch=p.bin\nBase=0x08000000\n"),
                                      packs),
              0);
    ASSERT_EQ(packs[0].packetCount, 3);
    Rig rig(packs);
    rig.run(50);
    ASSERT_TRUE(rig.boot->finished());
    // header, 3 packets, pack end
    ASSERT_EQ(rig.sent.size(), 5u);
    EXPECT_EQ(rig.sent[0].first, 0x500000Au);
    EXPECT_EQ(rig.sent[4].first, 0x500000Bu);
    // Entry 0 is the header, so entry 3 is the third data packet: 2,500 - 2,048 = 452 real bytes,
    // zeros up to 1,024, then two checksum bytes.
    const auto& third = rig.sent[3].second;
    ASSERT_EQ(third.size(), 1026u);
    uint32_t sum = 0;
    for (size_t i = 0; i < 1024; ++i) {
        const uint8_t expect = i < 452 ? static_cast<uint8_t>((2048 + i) * 7) : 0;
        EXPECT_EQ(third[i], expect) << i;
        sum += third[i];
    }
    // The checksum is the low 16 bits of the byte sum, low byte first, taken over the padded 1,024
    // bytes.
    EXPECT_EQ(third[1024] | third[1025] << 8, static_cast<int>(sum & 0xFFFF));
    // Progress counts 1,026 bytes a packet, checksum included, while the total is the 2,500 bytes
    // of the pack, so the last count, 3 * 1,026 = 3,078, goes past it.
    EXPECT_EQ(rig.reports, (std::vector<Report>{{1, 1026, 2500, 1}, {1, 2052, 2500, 1}, {1, 3078, 2500, 1}, {0, 0, 0, 1}}));
    EXPECT_FALSE(rig.boot->waitingForPackEnd());
    // A 1,034-byte packet travels as six chunks.
    const auto packet = VNFraming::buildPacket(0x500000C, third.data(), third.size(), false);
    ASSERT_TRUE(packet);
    EXPECT_EQ(VNFraming::chunksOfPacket(*packet, 0x12).size(), 6u);
}

TEST_F(UpdateBoot, StatusRepliesAndFailures)
{
    pack("a.bin", 3000);
    std::deque<BootPack> packs;
    ASSERT_EQ(VNBootUpdate::loadPacks(file("a.ini", "[General]\nFirmwareNum=1\n[Firmware]\nPatch=a.bin\nBase=0\n"), packs), 0);
    {
        Rig rig(packs);
        rig.boot->tick(1);  // header
        rig.boot->handleBootReply(0x1000A);
        rig.boot->tick(1);  // packet 0
        // Status 11 while packets are still unacknowledged is ignored.
        rig.boot->handleBootReply(0x1000B);
        EXPECT_EQ(rig.boot->packsLeft(), 1u);
        rig.boot->handleBootReply(0x2000A);  // high half 2: failure
        EXPECT_TRUE(rig.boot->finished());
        EXPECT_EQ(rig.reports.back(), (Report{-1, 0, 0, 1}));
        const size_t sent = rig.sent.size();
        rig.boot->tick(1);
        EXPECT_EQ(rig.sent.size(), sent);
    }
    {
        // A unit that stops answering ends the upload instead of stalling it.
        Rig rig(packs);
        rig.boot->tick(1);
        // Ten silent seconds have to cross the reply timeout. The single report expected below
        // shows that later ticks do not announce the failure again.
        for (int i = 0; i < 10; ++i) {
            rig.now += 1s;
            rig.boot->tick(1);
        }
        EXPECT_TRUE(rig.boot->finished());
        EXPECT_EQ(rig.reports, (std::vector<Report>{{-1, 0, 0, 1}}));
        EXPECT_FALSE(rig.boot->waitingForPackEnd());
    }
    {
        // Silence after the pack end, too.
        Rig rig(packs);
        // The data status 0x1000C answers every round here, the header's too. Six rounds and one
        // more tick leave the pack end sent and unanswered.
        for (int i = 0; i < 6; ++i) {
            rig.boot->tick(1);
            rig.boot->handleBootReply(0x1000C);
        }
        rig.boot->tick(1);
        EXPECT_TRUE(rig.boot->waitingForPackEnd());
        rig.now += 6s;
        rig.boot->tick(1);
        EXPECT_TRUE(rig.boot->finished());
        EXPECT_FALSE(rig.boot->waitingForPackEnd());
    }
}

TEST_F(UpdateBoot, SeveralPacksInOrder)
{
    pack("a.bin", 1500, 0x11);
    pack("b.bin", 10, 0x22);
    std::deque<BootPack> packs;
    // 1,500 bytes take two data packets and 10 bytes take one. With a header and an end for each
    // pack that makes 4 + 3 = 7 packets.
    ASSERT_EQ(VNBootUpdate::loadPacks(file("ab.ini", "[General]\nFirmwareNum=2\nPackSize=1024\n[Firmware]\n"
                                                     "Patch=a.bin\nBase=0x1000\nID=1\nMark=1\n"
                                                     "Patch=b.bin\nBase=0x2000\nID=2\nMark=1\n"),
                                      packs),
              0);
    Rig rig(packs);
    rig.run(100);
    ASSERT_TRUE(rig.boot->finished());
    std::vector<uint32_t> order;
    for (const auto& s : rig.sent)
        order.push_back(s.first);
    EXPECT_EQ(order, (std::vector<uint32_t>{0x500000A, 0x500000C, 0x500000C, 0x500000B, 0x500000A, 0x500000C, 0x500000B}));
    ASSERT_EQ(rig.sent.size(), 7u);
    ASSERT_FALSE(rig.sent[4].second.empty());
    // Byte 0 of a header payload is the ID, so 2 shows that this header belongs to b.bin.
    EXPECT_EQ(rig.sent[4].second[0], 2);
    EXPECT_EQ(rig.reports.back(), (Report{0, 0, 0, 1}));
}

TEST(UpdateBootChunkReader, ReadsStatusPacketsFromChunks)
{
    auto reader = VNBootUpdate::chunkReader();
    std::vector<uint8_t> payload(12, 0);
    // The status word starts at offset 8, low byte first: 0x0A at 8 and 0x01 at 10 read as
    // 0x0001000A.
    payload[8] = 0x0A;
    payload[10] = 0x01;
    const auto packet = VNFraming::buildPacket(0x500000D, payload.data(), payload.size(), false);
    ASSERT_TRUE(packet);
    const auto chunks = VNFraming::chunksOfPacket(*packet, 0x12);
    ASSERT_EQ(chunks.size(), 1u);
    uint32_t address = 0;
    std::vector<uint8_t> body;
    ASSERT_TRUE(reader(chunks[0].data(), chunks[0].size(), address, body));
    EXPECT_EQ(address, 0x500000Du);
    EXPECT_EQ(body, payload);
    // A long reply in several chunks, and messages that are no chunks at all.
    std::vector<uint8_t> big(400, 0x33);
    const auto bigPacket = VNFraming::buildPacket(0x500000D, big.data(), big.size(), false);
    const auto bigChunks = VNFraming::chunksOfPacket(*bigPacket, 0x12);
    ASSERT_GT(bigChunks.size(), 1u);
    // The reader keeps pieces between calls and returns false until the last chunk completes the
    // packet, so chunks must be fed in order. The finished body replaces the old contents of the
    // output vector.
    for (size_t i = 0; i + 1 < bigChunks.size(); ++i)
        EXPECT_FALSE(reader(bigChunks[i].data(), bigChunks[i].size(), address, body));
    ASSERT_TRUE(reader(bigChunks.back().data(), bigChunks.back().size(), address, body));
    EXPECT_EQ(body, big);
    const uint8_t hello[] = {0xF0, 0x7E, 0x48, 0x01, 0xF7};
    EXPECT_FALSE(reader(hello, sizeof hello, address, body));
    const auto direct = VNFraming::buildSoftStateRequest();
    EXPECT_FALSE(reader(direct.data(), direct.size(), address, body));
    const uint8_t shortChunk[] = {0xF0, 0x21, 0x25, 0xF7};
    EXPECT_FALSE(reader(shortChunk, sizeof shortChunk, address, body));
}

TEST_F(UpdateBoot, StatusArrivesAsChunksThroughOnIncoming)
{
    pack("a.bin", 10);
    std::deque<BootPack> packs;
    ASSERT_EQ(VNBootUpdate::loadPacks(file("c.ini", "[General]\nFirmwareNum=1\n[Firmware]\nPatch=a.bin\nBase=0\n"), packs), 0);
    Rig rig(packs);
    // Sends the word the way a unit would, packed and cut into chunks, whereas Rig::run gives it
    // straight to handleBootReply.
    auto status = [&](uint32_t word) {
        std::vector<uint8_t> payload(12, 0);
        for (int i = 0; i < 4; ++i)
            payload[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(word >> (8 * i));
        const auto packet = VNFraming::buildPacket(0x500000D, payload.data(), payload.size(), false);
        for (const auto& c : VNFraming::chunksOfPacket(*packet, 0x12))
            rig.boot->onIncoming(c.data(), c.size());
    };
    // A 10-byte pack has one data packet, so three replies carry it through: header, data, pack
    // end. Each must come after the tick that sends its packet.
    for (uint32_t word : {0x1000Au, 0x1000Cu, 0x1000Bu}) {
        rig.boot->tick(1);
        status(word);
    }
    rig.boot->tick(1);
    EXPECT_TRUE(rig.boot->finished());
    EXPECT_EQ(rig.reports.back(), (Report{0, 0, 0, 1}));
}
