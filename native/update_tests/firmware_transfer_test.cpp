/*
 * Runs VNFirmware against an in-process FakeLoader and checks the frames it sends, the reports it
 * makes and the state it ends in. Rig connects the two in a loop: tick sends a frame, onHost
 * answers it, and the answer re-enters onIncoming before the send has returned, so a whole
 * transfer fits in one tick. A transfer runs hello, then start, header, data and end for a section
 * with content, then the challenge and the apply frame. Further ticks matter when the loader falls
 * silent, because they run down the time-outs. The last test puts the loader on its own thread
 * instead.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "FakeLoader.h"
#include "FirmwareImageWriter.h"
#include "VNFirmware.h"

namespace {

using Report = std::array<int32_t, 4>;

// The second byte is not 0x7E, which is how the tests below tell this frame from the protocol's
// own messages. Its fourth byte, 0x7F, is the same as in a start-section message.
const std::vector<uint8_t> kApplyFrame{0xF0, 0x21, 0x25, 0x7F, 0x4B, 0x58, 0x01, 0x2C,
                                       0x12, 0x00, 0x00, 0x3A, 0x00, 0x0E, 0x0D, 0xF7};

VNFirmwareChallengeTables testTables()
{
    VNFirmwareChallengeTables t;
    // Values run from 0x21 to 0x7E, so they stay below 0x80 and can travel as SysEx data bytes.
    // For i = 5 the entry is 0x21 + 35 = 0x44.
    for (size_t i = 0; i < 128; ++i)
        t.scrambleTable[i] = static_cast<uint8_t>(0x21 + (i * 7) % 94);
    // The modulo keeps each entry a valid index into the 128 bytes of scrambleTable: i = 1 gives
    // 18, and i = 10 gives 135, which wraps to 7.
    for (size_t i = 0; i < 64; ++i)
        t.indexTable[i] = static_cast<uint8_t>((i * 13 + 5) % 128);
    return t;
}

VNFirmwareImage parsed(const fwtest::Image& img)
{
    VNFirmwareImage image;
    EXPECT_EQ(image.parse(img.bytes()), VNFirmwareImage::Result::Ok);
    return image;
}

fwtest::Image imageOf(size_t a, size_t b, size_t c, size_t d)
{
    fwtest::Image img;
    img.sections = {fwtest::pattern(a, 11), fwtest::pattern(b, 12), fwtest::pattern(c, 13), fwtest::pattern(d, 14)};
    return img;
}

// The updater wired to the in-process loader; the loader answers from inside
// the send, the hardest ordering for the updater.
struct Rig {
    // Declaration order matters: members are built in this order, and loader's constructor reads
    // img and tables. The callbacks set in the constructor hold this, so a Rig has to stay where
    // it was built.
    fwtest::Image img;
    VNFirmwareChallengeTables tables = testTables();
    fwtest::FakeLoader loader;
    VNFirmware fw;
    std::vector<Report> reports;

    explicit Rig(fwtest::Image i, fwtest::LoaderFaults faults = {})
        : img(std::move(i)), loader(img.sections, tables.scrambleTable, tables.indexTable, faults)
    {
        fw.setOutput([this](const std::vector<uint8_t>& m) { loader.onHost(m); });
        loader.setReply([this](const std::vector<uint8_t>& r) { fw.onIncoming(r.data(), r.size()); });
        fw.setProgress([this](int32_t s, int32_t d, int32_t t, int32_t src) { reports.push_back({s, d, t, src}); });
        fw.setApplyFrame(kApplyFrame);
        fw.arm(parsed(img), tables);
    }

    // Ticks until the transfer reports an end; returns the ticks used.
    int runUntilEnd(int maxTicks)
    {
        for (int t = 1; t <= maxTicks; ++t) {
            fw.tick(2);
            if (ended())
                return t;
        }
        return -1;
    }
    // The first value of a report is 1 while the transfer runs, 0 after success and -1 after
    // failure. Before the first report the transfer counts as still running.
    bool ended() const { return !reports.empty() && reports.back()[0] != 1; }
    int failures() const
    {
        int n = 0;
        for (const auto& r : reports)
            n += r[0] == -1;
        return n;
    }
};

// Rounds up: 130 bytes in packets of 64 give (130 + 63) / 64 = 3. Zero bytes give zero packets,
// and size must be above zero.
int32_t packets(size_t bytes, int size)
{
    return static_cast<int32_t>((bytes + static_cast<size_t>(size) - 1) / static_cast<size_t>(size));
}

}  // namespace

TEST(UpdateFirmwareTransfer, FullTransferDeliversEverySectionAndReportsInOrder)
{
    Rig rig(imageOf(1000, 130, 64, 1));
    EXPECT_EQ(rig.runUntilEnd(5), 1);
    EXPECT_TRUE(rig.loader.sectionsMatch());
    EXPECT_TRUE(rig.loader.challengePassed);
    EXPECT_TRUE(rig.loader.applied);
    // 16 + 3 + 1 + 1 = 21 packets, each reported once before the final report, so 22 reports are
    // expected. The done value runs from 0 to 20 and reaches 21 in the final one.
    const int32_t total = packets(1000, 64) + packets(130, 64) + packets(64, 64) + packets(1, 64);
    ASSERT_EQ(rig.reports.size(), static_cast<size_t>(total) + 1);
    for (int32_t i = 0; i < total; ++i)
        EXPECT_EQ(rig.reports[static_cast<size_t>(i)], (Report{1, i, total, 2}));
    EXPECT_EQ(rig.reports.back(), (Report{0, total, total, 2}));
    EXPECT_EQ(rig.fw.status().state, FirmwareState::Applied);
    ASSERT_FALSE(rig.loader.received.empty());
    EXPECT_EQ(rig.loader.received.back(), kApplyFrame);
}

TEST(UpdateFirmwareTransfer, WireOrderOfACompleteTransfer)
{
    Rig rig(imageOf(3, 2, 1, 1), {.packetSize = 2});
    rig.runUntilEnd(3);
    std::vector<uint8_t> kinds;
    for (const auto& m : rig.loader.received) {
        ASSERT_GE(m.size(), 4u);
        kinds.push_back(m[1] == 0x7E ? m[3] : 0xAA);
    }
    // hello; per section start, header, data..., end; challenge request, reply, apply.
    EXPECT_EQ(kinds, (std::vector<uint8_t>{0x01, 0x7F, 0x02, 0x04, 0x04, 0x05, 0x7F, 0x02, 0x04, 0x05, 0x7F, 0x02,
                                           0x04, 0x05, 0x7F, 0x02, 0x04, 0x05, 0x07, 0x08, 0xAA}));
    // A transfer that went wrong fails here rather than reading past the end below.
    ASSERT_EQ(rig.loader.received.size(), 21u);
    EXPECT_EQ(rig.loader.received[1], (std::vector<uint8_t>{0xF0, 0x7E, 0x48, 0x7F, 0x00, 0xF7}));
    EXPECT_EQ(rig.loader.received[2], VNFirmware::buildSectionHeader(3, 2));
    // Length and packet count, eight bytes each with the lowest digit last. Packet size and packet
    // count are both 2 here; the empty-section test, with 5 bytes and packet size 8, shows that
    // the second number is the count.
    EXPECT_EQ(rig.loader.received[2],
              (std::vector<uint8_t>{0xF0, 0x7E, 0x48, 0x02, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 2, 0xF7}));
    EXPECT_EQ(rig.loader.received[14], (std::vector<uint8_t>{0xF0, 0x7E, 0x48, 0x7F, 0x10, 0xF7}));
    EXPECT_EQ(rig.loader.received[18], (std::vector<uint8_t>{0xF0, 0x7E, 0x48, 0x07, 0xF7}));
    EXPECT_EQ(rig.loader.received[19].size(), 149u);
}

TEST(UpdateFirmwareTransfer, LastPacketIsFilledAndItsChecksumCountsTheFill)
{
    // Packet size 4 and 10 bytes: 3 packets, the third with 4 data and 4 fill nibbles.
    const auto bytes = fwtest::pattern(10, 5);
    const auto nib = bytesToNibbles(bytes.data(), bytes.size());
    const auto third = VNFirmware::buildDataPacket(nib, 2, 4);
    ASSERT_EQ(third.size(), 4u + 1 + 8 + 2 + 1);
    EXPECT_EQ(third[4], 2);
    uint8_t sum = 0;
    for (size_t i = 0; i < 8; ++i) {
        const uint8_t expect = i < 4 ? nib[16 + i] : 0x0F;
        EXPECT_EQ(third[5 + i], expect);
        sum = static_cast<uint8_t>(sum + expect);
    }
    // The sum goes out as two nibbles, high one first. Eight nibbles add up to at most 120, so the
    // byte does not overflow here; the four fill nibbles alone add 60.
    EXPECT_EQ(third[13], sum >> 4);
    EXPECT_EQ(third[14], sum & 0x0F);

    Rig rig(imageOf(10, 0, 0, 0), {.packetSize = 4});
    rig.runUntilEnd(2);
    EXPECT_EQ(rig.fw.status().packetCount[0], 3);
    EXPECT_TRUE(rig.loader.sectionsMatch());
}

TEST(UpdateFirmwareTransfer, EmptySectionsAreSkipped)
{
    Rig rig(imageOf(5, 0, 5, 5), {.packetSize = 8});
    rig.runUntilEnd(2);
    EXPECT_TRUE(rig.loader.applied);
    // After section 0x00 ends, start-section 0x01 goes out; its start reply is
    // followed directly by the header of section 0x02.
    const auto& r = rig.loader.received;
    size_t at = 0;
    // The apply frame also has 0x7F as its fourth byte, so the section number has to be compared
    // too. Section 0x00 has the same header as section 0x02, hence the search for the start
    // message instead of the header.
    while (at < r.size() && !(r[at][3] == 0x7F && r[at][4] == 0x01))
        ++at;
    ASSERT_LT(at + 1, r.size());
    EXPECT_EQ(r[at + 1], VNFirmware::buildSectionHeader(5, 1));

    Rig empty(imageOf(0, 0, 0, 0));
    empty.runUntilEnd(2);
    EXPECT_TRUE(empty.loader.applied);
    EXPECT_EQ(empty.reports, (std::vector<Report>{{0, 0, 0, 2}}));
}

TEST(UpdateFirmwareTransfer, IndexByteWrapsAfter128Packets)
{
    // The index is a SysEx data byte with seven bits, so packet 128 is sent as 0 and packet 129 as
    // 1. A section of more than 128 packets is needed to see it.
    Rig rig(imageOf(130, 0, 0, 0), {.packetSize = 1});
    rig.runUntilEnd(2);
    EXPECT_TRUE(rig.loader.sectionsMatch());
    std::vector<uint8_t> indexes;
    for (const auto& m : rig.loader.received)
        if (m[1] == 0x7E && m[3] == 0x04)
            indexes.push_back(m[4]);
    ASSERT_EQ(indexes.size(), 130u);
    EXPECT_EQ(indexes[127], 0x7F);
    EXPECT_EQ(indexes[128], 0x00);
    EXPECT_EQ(indexes[129], 0x01);
}

TEST(UpdateFirmwareTransfer, HelloReplyRecognition)
{
    struct Case {
        size_t length;
        uint8_t byte3;
        bool accepted;
    };
    // The first case passes on its length although its fourth byte is not 0x01, the second on that
    // byte although it is one shorter. The third has neither and leaves the updater in Hello.
    for (const Case c : {Case{27, 0x05, true}, Case{26, 0x01, true}, Case{26, 0x02, false}}) {
        VNFirmware fw;
        fw.arm(parsed(imageOf(4, 0, 0, 0)), testTables());
        fw.tick(2);
        std::vector<uint8_t> m(c.length, 0);
        m[0] = 0xF0; m[1] = 0x7E; m[2] = 0x48; m[3] = c.byte3;
        m[23] = 2;
        m.back() = 0xF7;
        fw.onIncoming(m.data(), m.size());
        EXPECT_EQ(fw.status().state, c.accepted ? FirmwareState::SectionStart : FirmwareState::Hello) << c.length;
    }
}

TEST(UpdateFirmwareTransfer, SilentUnitFailsAfterAHundredHellos)
{
    Rig rig(imageOf(10, 0, 0, 0), {.silentFromMessage = 0});
    EXPECT_EQ(rig.runUntilEnd(200), 101);
    EXPECT_EQ(rig.loader.received.size(), 100u);
    EXPECT_EQ(rig.reports, (std::vector<Report>{{-1, 0, 0, 2}}));
    EXPECT_EQ(rig.fw.status().state, FirmwareState::Idle);
}

// Every loader fault ends in exactly one failure report, and nothing more is
// sent afterwards.
TEST(UpdateFirmwareTransfer, LoaderFaultTable)
{
    struct Case {
        const char* name;
        fwtest::LoaderFaults faults;
        int maxTicks;
    };
    const std::vector<Case> cases = {
        {"silent after the hello reply", {.silentFromMessage = 1}, 200},
        {"silent in the middle of the data", {.silentFromMessage = 6}, 200},
        {"silent before the challenge", {.silentFromMessage = 30}, 200},
        {"refuses section 0x01", {.refuseSection = 0x01}, 5},
        {"refuses a packet for ever", {.refusePacket = 3, .refuseTimes = -1}, 5},
        {"packet size 0", {.packetSize = 0}, 5},
        {"short hello", {.shortHello = true}, 5},
        {"challenge of 7 bytes", {.challengeLength = 7}, 5},
        {"challenge of 9 bytes", {.challengeLength = 9}, 5},
        {"challenge of 0 bytes", {.challengeLength = 0}, 5},
        {"start reply without a verdict", {.shortStartReply = true}, 5},
    };
    for (const auto& c : cases) {
        auto faults = c.faults;
        // 64 is what a case gets when it names no packet size. The smaller size makes the transfer
        // long enough: these sections in packets of 64 take 23 messages, so silence from message
        // 30 would never begin, while packets of 16 take 35. The case with size 0 keeps its 0.
        if (faults.packetSize == 64)
            faults.packetSize = 16;
        Rig rig(imageOf(200, 20, 20, 20), faults);
        EXPECT_GT(rig.runUntilEnd(c.maxTicks), 0) << c.name;
        EXPECT_FALSE(rig.loader.overrun) << c.name << ": the updater never stopped sending";
        EXPECT_EQ(rig.failures(), 1) << c.name;
        ASSERT_FALSE(rig.reports.empty()) << c.name;
        EXPECT_EQ(rig.reports.back()[0], -1) << c.name;
        EXPECT_EQ(rig.reports.back()[2], 0) << c.name;
        EXPECT_FALSE(rig.loader.applied) << c.name;
        const size_t sent = rig.loader.received.size();
        for (int i = 0; i < 300; ++i)
            rig.fw.tick(2);
        EXPECT_EQ(rig.loader.received.size(), sent) << c.name;
        EXPECT_EQ(rig.failures(), 1) << c.name;
    }
}

TEST(UpdateFirmwareTransfer, SilenceInTheDataFailsAfterTheTimeOut)
{
    Rig rig(imageOf(200, 0, 0, 0), {.silentFromMessage = 6, .packetSize = 16});
    // The first tick carries the transfer to the unanswered message, kReplyTimeoutTicks ticks pass
    // without an answer, and the next one reports the failure.
    EXPECT_EQ(rig.runUntilEnd(300), 1 + VNFirmware::kReplyTimeoutTicks + 1);
    EXPECT_EQ(rig.failures(), 1);
}

TEST(UpdateFirmwareTransfer, RefusedPacketIsResentWithTheSameIndex)
{
    // 100 bytes make 7 packets. Packet 2 is refused three times and accepted at the fourth try, so
    // reports 2 to 5 carry done = 2 and report 6 is the first with 3.
    Rig rig(imageOf(100, 0, 0, 0), {.refusePacket = 2, .refuseTimes = 3, .packetSize = 16});
    rig.runUntilEnd(2);
    EXPECT_TRUE(rig.loader.applied);
    EXPECT_TRUE(rig.loader.sectionsMatch());
    std::vector<uint8_t> indexes;
    for (const auto& m : rig.loader.received)
        if (m[1] == 0x7E && m[3] == 0x04)
            indexes.push_back(m[4]);
    EXPECT_EQ(indexes, (std::vector<uint8_t>{0, 1, 2, 2, 2, 2, 3, 4, 5, 6}));
    // Each resend reports the same done value again.
    EXPECT_EQ(rig.reports[2], (Report{1, 2, 7, 2}));
    EXPECT_EQ(rig.reports[5], (Report{1, 2, 7, 2}));
    EXPECT_EQ(rig.reports[6], (Report{1, 3, 7, 2}));
}

TEST(UpdateFirmwareTransfer, SecondTransferAfterAFailureStartsFromZero)
{
    Rig rig(imageOf(100, 10, 10, 10), {.silentFromMessage = 0});
    rig.runUntilEnd(200);
    ASSERT_EQ(rig.failures(), 1);

    // The same updater and unit, now answering: counters must not carry over.
    rig.loader.faults_.silentFromMessage = -1;
    rig.loader.newTransfer();
    rig.reports.clear();
    rig.fw.arm(parsed(rig.img), rig.tables);
    EXPECT_EQ(rig.fw.status().helloCount, 0);
    EXPECT_EQ(rig.fw.status().packetsDone, 0);
    EXPECT_EQ(rig.runUntilEnd(3), 1);
    EXPECT_TRUE(rig.loader.applied);
    EXPECT_TRUE(rig.loader.sectionsMatch());
    EXPECT_EQ(rig.reports.front()[1], 0);
    EXPECT_EQ(rig.reports.back()[0], 0);
}

TEST(UpdateFirmwareTransfer, NewStartDuringATransferRestartsFromHello)
{
    // Message 5, counted from 0, is the third data packet, after hello, start, header and two
    // packets, so the tick leaves the updater waiting in the middle of a section.
    Rig rig(imageOf(100, 0, 0, 0), {.silentFromMessage = 5, .packetSize = 16});
    rig.fw.tick(2);
    EXPECT_EQ(rig.fw.status().state, FirmwareState::SendingData);
    rig.fw.arm(parsed(imageOf(50, 0, 0, 0)), testTables());
    const auto s = rig.fw.status();
    EXPECT_EQ(s.state, FirmwareState::Hello);
    EXPECT_EQ(s.packetsDone, 0);
    EXPECT_EQ(s.helloCount, 0);
}

TEST(UpdateFirmwareTransfer, ChallengeReplyFollowsTheTables)
{
    const auto t = testTables();
    const uint8_t c[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const auto m = VNFirmware::buildChallengeReply(c, t);
    ASSERT_EQ(m.size(), 149u);
    EXPECT_EQ(m[0], 0xF0);
    EXPECT_EQ(m[3], 0x08);
    EXPECT_EQ(m.back(), 0xF7);
    for (size_t i = 0; i < 8; ++i) {
        uint8_t x = static_cast<uint8_t>(~c[i]);
        for (size_t k = 0; k < 8; ++k)
            x ^= static_cast<uint8_t>(~t.scrambleTable[t.indexTable[k * i]]);
        EXPECT_EQ(m[4 + 2 * i], x >> 4);
        EXPECT_EQ(m[5 + 2 * i], x & 0x0F);
    }
    EXPECT_TRUE(std::equal(t.scrambleTable.begin(), t.scrambleTable.end(), m.begin() + 20));

    // The same reply worked out by hand, so that a slip shared by the loop
    // above and the library cannot pass. Eight NOTs cancel, so byte i is
    // NOT c[i] XOR the eight table bytes. i = 0: every k * i is 0, so
    // index[0] = 5 eight times, which cancels: NOT 0x01 = 0xFE. i = 1:
    // index[0..7] = 5, 18, 31, 44, 57, 70, 83, 96 give 0x44 0x41 0x3E 0x3B
    // 0x38 0x35 0x32 0x2F, whose XOR is 0x10; NOT 0x23 = 0xDC, 0xDC ^ 0x10 = 0xCC.
    const std::vector<uint8_t> expected{0xF0, 0x7E, 0x48, 0x08, 0x0F, 0x0E, 0x0C, 0x0C, 0x0B, 0x0E,
                                        0x09, 0x04, 0x05, 0x06, 0x03, 0x04, 0x02, 0x02, 0x02, 0x0E};
    // i = 2 is the first byte whose indexes wrap: 5, 31, 57, 83, 109, 7, 33 and 59 give 0x44 0x3E
    // 0x38 0x32 0x2C 0x52 0x4C 0x46, whose XOR is 0x04; NOT 0x45 = 0xBA, and 0xBA ^ 0x04 = 0xBE,
    // sent as 0x0B 0x0E.
    EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + 20), expected);
}

TEST(UpdateFirmwareTransfer, WithoutAnOutputStatesStillMove)
{
    VNFirmware fw;
    std::vector<Report> reports;
    fw.setProgress([&](int32_t s, int32_t d, int32_t t, int32_t src) { reports.push_back({s, d, t, src}); });
    fw.arm(parsed(imageOf(4, 0, 0, 0)), testTables());
    for (int i = 0; i < 101; ++i)
        fw.tick(2);
    EXPECT_EQ(reports, (std::vector<Report>{{-1, 0, 0, 2}}));
}

// Replies on one thread, ticks on another, as with a real MIDI input; run
// under ThreadSanitizer too.
TEST(UpdateFirmwareTransfer, RepliesOnAnotherThreadWhileTicksRun)
{
    auto img = imageOf(3000, 200, 200, 200);
    const auto tables = testTables();
    fwtest::FakeLoader loader(img.sections, tables.scrambleTable, tables.indexTable, {.packetSize = 32});
    VNFirmware fw;
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::vector<uint8_t>> toUnit;
    std::atomic<bool> done{false};
    std::atomic<int> finalStatus{1};
    fw.setOutput([&](const std::vector<uint8_t>& msg) {
        // Just queues the message, so the send returns without waiting for a reply, the reverse of
        // Rig.
        std::lock_guard lock(m);
        toUnit.push_back(msg);
        cv.notify_one();
    });
    fw.setProgress([&](int32_t s, int32_t, int32_t, int32_t) {
        if (s != 1) {
            // The status is stored before done, so a thread that sees done set by this callback
            // also sees the final status. If no end comes it stays 1 and the check after the join
            // fails.
            finalStatus = s;
            done = true;
        }
    });
    fw.setApplyFrame(kApplyFrame);
    loader.setReply([&](const std::vector<uint8_t>& r) { fw.onIncoming(r.data(), r.size()); });
    fw.arm(parsed(img), tables);
    std::thread unit([&] {
        while (!done) {
            std::unique_lock lock(m);
            // Nobody notifies cv when done is set, so the wait is limited to 5 ms and the loop
            // then looks at done again.
            cv.wait_for(lock, std::chrono::milliseconds(5), [&] { return !toUnit.empty(); });
            if (toUnit.empty())
                continue;
            auto msg = std::move(toUnit.front());
            toUnit.pop_front();
            // The lock has to go before onHost: the reply can make the updater send its next
            // message on this thread, and the output callback locks m again, which would deadlock.
            lock.unlock();
            loader.onHost(msg);
        }
    });
    // Ticks far apart compared with a reply, as with the editor's 500 ms.
    for (int i = 0; i < 20000 && !done; ++i) {
        fw.tick(2);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Stops the unit thread even when the ticks ran out; the loader is read after the join, when
    // that thread no longer touches it.
    done = true;
    unit.join();
    EXPECT_EQ(finalStatus.load(), 0);
    EXPECT_TRUE(loader.sectionsMatch());
}
