// The send-queue pump in virtual time: a fake library queue, a clock that
// only moves when the test moves it, and a timer that fires exactly on time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "usb_tools/VNQueuePump.h"

namespace {

constexpr int kPeriod = 50;
constexpr int kChunkBytes = 183;

struct Rig
{
    struct Packet
    {
        int id = 0;
        int chunksLeft = 0;
        bool sent = false;
    };

    int64_t now = 0;
    std::optional<int64_t> nextFire;
    int period = 0;
    bool stateKnown = true;
    int drains = 0;
    std::deque<Packet> queue;
    struct Chunk
    {
        int64_t at;
        int packet;
    };
    std::vector<Chunk> chunks;
    std::vector<std::pair<int64_t, int>> retired;
    VNQueuePump pump{kPeriod, hooks()};

    VNQueuePump::Hooks hooks()
    {
        VNQueuePump::Hooks h;
        h.step = [this] {
            if (queue.empty())
                return;
            Packet& head = queue.front();
            if (head.sent) {
                retired.emplace_back(now, head.id);
                queue.pop_front();
                return;
            }
            chunks.push_back({now, head.id});
            head.sent = --head.chunksLeft == 0;
        };
        h.queueState = [this](VNQueuePump::QueueState& s) {
            if (!stateKnown)
                return false;
            s.length = static_cast<int>(queue.size());
            s.unsent = static_cast<int>(std::count_if(queue.begin(), queue.end(), [](const Packet& p) { return !p.sent; }));
            return true;
        };
        h.arm = [this](int first, int p) {
            nextFire = now + first;
            period = p;
        };
        h.disarm = [this] { nextFire.reset(); };
        h.nowMs = [this] { return now; };
        h.drained = [this] { ++drains; };
        return h;
    }

    // Queues a packet of the given size at time t (after running the timer up to t).
    void queueAt(int64_t t, int id, int bytes)
    {
        runUntil(t);
        queue.push_back({id, std::max(1, (bytes + kChunkBytes - 1) / kChunkBytes), false});
        pump.packetQueued();
    }

    void runUntil(int64_t t)
    {
        while (nextFire && *nextFire <= t) {
            now = *nextFire;
            nextFire = now + period;
            pump.timerFired();
        }
        now = t;
    }

    std::vector<int64_t> chunkTimes(int id) const
    {
        std::vector<int64_t> out;
        for (const Chunk& c : chunks)
            if (c.packet == id)
                out.push_back(c.at);
        return out;
    }
};

} // namespace

TEST(LinkQueuePump, AThousandByteWriteGoesOutOneChunkPerPeriodFromTheMomentItIsQueued)
{
    Rig rig;
    rig.queueAt(10'000, 1, 1000);
    rig.runUntil(20'000);
    EXPECT_EQ(rig.chunkTimes(1), (std::vector<int64_t>{10'000, 10'050, 10'100, 10'150, 10'200, 10'250}));
    ASSERT_EQ(rig.retired.size(), 1u);
    EXPECT_EQ(rig.retired[0].first, 10'300);
    EXPECT_FALSE(rig.pump.running()) << "the pump stops on an empty queue";
    EXPECT_FALSE(rig.nextFire.has_value());
    EXPECT_EQ(rig.drains, 1);
}

TEST(LinkQueuePump, WhenTheFirstChunkOfAnEditLeaves)
{
    struct Case
    {
        const char* name;
        int64_t previousAt; // a one-chunk edit queued at this time
        int64_t editAt;
        int64_t expectedFirstChunk;
    };
    const Case cases[] = {
        {"isolated edit on a quiet link", 0, 5'000, 5'000},
        {"one period after the last chunk", 0, 50, 50},
        {"sent head still waiting to be retired", 0, 20, 50},
        {"just after the retire step", 0, 60, 60},
        {"well after", 0, 130, 130},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.queueAt(c.previousAt, 1, 8);
        rig.queueAt(c.editAt, 2, 8);
        rig.runUntil(c.editAt + 1'000);
        const auto times = rig.chunkTimes(2);
        ASSERT_EQ(times.size(), 1u) << c.name;
        EXPECT_EQ(times[0], c.expectedFirstChunk) << c.name;
        EXPECT_LE(times[0] - c.editAt, 50) << c.name;
        EXPECT_FALSE(rig.pump.running()) << c.name;
    }
}

TEST(LinkQueuePump, ABusyQueueSendsOneChunkPerPeriodAndRetiresInTheSameTick)
{
    Rig rig;
    rig.queueAt(0, 1, 400);  // three chunks
    rig.queueAt(10, 2, 8);   // waits its turn behind a partly sent packet
    rig.runUntil(1'000);
    EXPECT_EQ(rig.chunkTimes(1), (std::vector<int64_t>{0, 50, 100}));
    EXPECT_EQ(rig.chunkTimes(2), (std::vector<int64_t>{150})) << "retired at 150, sent in the same tick";
    EXPECT_EQ(rig.retired, (std::vector<std::pair<int64_t, int>>{{150, 1}, {200, 2}}));
    EXPECT_FALSE(rig.pump.running());
}

// Packets queued together (a reply's handler often asks for two things at
// once) or while others wait: each first chunk goes out one period after the
// chunk before it, never a period later for the retire of the packet before.
TEST(LinkQueuePump, PacketsQueuedTogetherGoOutOnePeriodApart)
{
    struct Queued
    {
        int64_t at;
        int bytes;
    };
    struct Case
    {
        const char* name;
        std::vector<Queued> packets;            // ids 0, 1, 2, ... in this order
        std::vector<int64_t> expectedFirstChunks; // one per packet
    };
    const Case cases[] = {
        {"two requests in one turn", {{1'000, 8}, {1'000, 8}}, {1'000, 1'050}},
        {"three requests in one turn", {{1'000, 8}, {1'000, 8}, {1'000, 8}}, {1'000, 1'050, 1'100}},
        {"a request queued while another waits behind a sent head", {{0, 8}, {20, 8}, {30, 8}}, {0, 50, 100}},
        {"behind a three-chunk write", {{0, 400}, {0, 8}}, {0, 150}},
        {"two in one turn a little after the last chunk", {{0, 8}, {20, 8}, {20, 8}}, {0, 50, 100}},
    };
    for (const Case& c : cases) {
        Rig rig;
        for (size_t i = 0; i < c.packets.size(); ++i)
            rig.queueAt(c.packets[i].at, static_cast<int>(i), c.packets[i].bytes);
        rig.runUntil(c.packets.back().at + 2'000);
        for (size_t i = 0; i < c.packets.size(); ++i) {
            const auto times = rig.chunkTimes(static_cast<int>(i));
            ASSERT_FALSE(times.empty()) << c.name << ", packet " << i;
            EXPECT_EQ(times.front(), c.expectedFirstChunks[i]) << c.name << ", packet " << i;
        }
        EXPECT_TRUE(rig.queue.empty()) << c.name;
        EXPECT_FALSE(rig.pump.running()) << c.name;
        EXPECT_EQ(rig.drains, 1) << c.name;
    }
}

TEST(LinkQueuePump, ChunksNeverCloserThanOnePeriodAndEverythingLeaves)
{
    std::mt19937 random(7);
    for (int run = 0; run < 20; ++run) {
        Rig rig;
        int64_t t = 0;
        for (int id = 0; id < 200; ++id) {
            t += std::uniform_int_distribution<int>(0, 180)(random);
            rig.queueAt(t, id, std::uniform_int_distribution<int>(1, 600)(random));
        }
        rig.runUntil(t + 200 * 4 * kPeriod);
        ASSERT_TRUE(rig.queue.empty());
        EXPECT_FALSE(rig.pump.running());
        for (size_t i = 1; i < rig.chunks.size(); ++i)
            ASSERT_GE(rig.chunks[i].at - rig.chunks[i - 1].at, kPeriod) << "run " << run << " chunk " << i;
    }
}

// Fresh seeds at every run (printed; VN_PUMP_SEED replays one; seeds that ever
// failed are kept in kNamedSeeds): random sizes at random moments, often
// several in one turn. Every chunk goes out exactly one period after the one
// before it, or when its packet was queued if the link was quiet for longer;
// so no period passes without a chunk while one is waiting, and none comes
// early.
TEST(LinkQueuePump, NoPeriodIsLostWhilePacketsWait)
{
    constexpr uint32_t kNamedSeeds[] = {7u};
    std::vector<uint32_t> seeds(std::begin(kNamedSeeds), std::end(kNamedSeeds));
    if (const char* env = std::getenv("VN_PUMP_SEED"); env != nullptr && *env != '\0')
        seeds.push_back(static_cast<uint32_t>(std::strtoul(env, nullptr, 10)));
    else
        for (int i = 0; i < 5; ++i)
            seeds.push_back(std::random_device{}());
    for (const uint32_t seed : seeds) {
        SCOPED_TRACE("VN_PUMP_SEED=" + std::to_string(seed));
        std::printf("pump seed %u\n", seed);
        std::mt19937 random(seed);
        Rig rig;
        std::vector<int64_t> queuedAt;
        int64_t t = 0;
        for (int id = 0; id < 300; ++id) {
            // A third come in the same turn as the one before.
            if (std::uniform_int_distribution<int>(0, 2)(random) != 0)
                t += std::uniform_int_distribution<int>(1, 240)(random);
            queuedAt.push_back(t);
            rig.queueAt(t, id, std::uniform_int_distribution<int>(1, 500)(random));
        }
        rig.runUntil(t + 300 * 4 * kPeriod);
        ASSERT_TRUE(rig.queue.empty());
        EXPECT_FALSE(rig.pump.running());
        ASSERT_FALSE(rig.chunks.empty());
        EXPECT_EQ(rig.chunks[0].at, queuedAt[0]);
        for (size_t i = 1; i < rig.chunks.size(); ++i) {
            const Rig::Chunk& c = rig.chunks[i];
            const bool first = c.packet != rig.chunks[i - 1].packet;
            const int64_t expected = first ? std::max(rig.chunks[i - 1].at + kPeriod, queuedAt[static_cast<size_t>(c.packet)])
                                           : rig.chunks[i - 1].at + kPeriod;
            ASSERT_EQ(c.at, expected) << "chunk " << i << " of packet " << c.packet << (first ? " (its first)" : "");
        }
    }
}

TEST(LinkQueuePump, WithoutTheQueueStateItIsAPlainPeriodicPump)
{
    Rig rig;
    rig.stateKnown = false;
    rig.queueAt(1'000, 1, 8);
    EXPECT_TRUE(rig.chunks.empty()) << "nothing is known of the queue: wait for the tick";
    rig.runUntil(2'000);
    EXPECT_EQ(rig.chunkTimes(1), (std::vector<int64_t>{1'050}));
    EXPECT_TRUE(rig.pump.running()) << "it never knows the queue is empty";
    EXPECT_EQ(rig.drains, 0);
}
