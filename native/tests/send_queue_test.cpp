/*
 * Checks how VNSendQueue orders, replaces and sends packets. Messages are added through a small
 * wrapper that records the chunks put on the wire and the events raised, and each pump call stands
 * for one timer tick. A tick sends at most one chunk of the head packet; once the last chunk has
 * gone, a further tick retires the head and reports it as sent. Replacement happens on adding and
 * concerns only a packet waiting behind the head.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "VNFraming.h"
#include "VNSendQueue.h"

using Bytes = std::vector<uint8_t>;

namespace {

// One number carries two things to keep the tables short: 0x212 means kind 0x12 with a selector of
// two payload bytes. Queue::add takes them apart again.
struct Msg {
    int32_t id;
    int32_t flag;  // kind | selector bytes << 8
    Bytes payload;
};

constexpr int32_t kSlotParam = 0x00090003;
constexpr int32_t kEqBand = 0x00030002;
constexpr int32_t kVolume = 0x00090001;
constexpr int32_t kScene = 0x03000001;

int32_t flag(uint8_t kind, uint8_t selector = 0)
{
    return kind | (selector << 8);
}

// Wraps the queue under test and gathers what it emits. The members are public so that tests can
// also reach the queue directly.
class Queue {
public:
    Queue()
    {
        // The hook keeps a pointer to this object, so a Queue must stay at its address as long as
        // it is in use.
        q.setEventHook([this](int32_t seq, int32_t event, int32_t id) { events.emplace_back(seq, event, id); });
    }

    // Returns the sequence number the queue gave the message, the same number later events carry.
    int32_t add(const Msg& m)
    {
        auto message = VNMIDIMessage::create(m.id, m.payload, static_cast<uint8_t>(m.flag & 0xFF), false,
                                             static_cast<uint8_t>((m.flag >> 8) & 0xFF));
        return q.queueMessage(std::move(message));
    }

    // The chunk is copied into wire, so later ticks can use the same buffer without changing what
    // was recorded.
    void tick() { q.pump([this](const Bytes& chunk) { wire.push_back(chunk); }, buffer); }

    // Head first, in sending order.
    std::vector<Bytes> payloads() const
    {
        std::vector<Bytes> out;
        for (size_t i = 0; i < q.size(); ++i)
            out.push_back(q.at(i).payload);
        return out;
    }

    VNSendQueue q;
    Bytes buffer;
    std::vector<Bytes> wire;
    std::vector<std::tuple<int32_t, int32_t, int32_t>> events;
};

}  // namespace

TEST(NativeSendQueue, ReplacesOnlyAWaitingPacketForTheSameTarget)
{
    struct Case {
        std::string name;
        std::vector<Msg> queued;
        std::vector<Bytes> remaining;  // payloads left, in order
        std::vector<int32_t> replacedSequences;
    };
    const auto set = VNFraming::kKindSet;
    const auto req = VNFraming::kKindRequest;
    // A new packet replaces the last one in the queue if that is not the head and has the same id,
    // kind, selector length and selector bytes. With selector 2, {1, 4, 7} replaces {1, 4, 9}
    // because 1 and 4 match, while {1, 5, 9} does not. Selector 0 lets any write to the same id
    // match. Requests must agree in the whole payload, even with selector 0. A selector longer
    // than the payload never matches, so 0xFF works as "do not replace". Since only the last
    // packet is looked at, nothing is replaced across a packet in between, such as a scene change.
    const std::vector<Case> cases = {
        {"head is never replaced",
         {{kVolume, flag(set), {1}}, {kVolume, flag(set), {2}}},
         {{1}, {2}},
         {}},
        {"a waiting write of one value is replaced and moves to the back",
         {{kVolume, flag(set), {1}}, {kEqBand, flag(set, 1), {0, 5}}, {kVolume, flag(set), {2}},
          {kVolume, flag(set), {3}}},
         {{1}, {0, 5}, {3}},
         {2}},
        {"a parameter of another slot is kept",
         {{kVolume, flag(set), {0}}, {kSlotParam, flag(set, 2), {1, 4, 9}}, {kSlotParam, flag(set, 2), {2, 4, 9}}},
         {{0}, {1, 4, 9}, {2, 4, 9}},
         {}},
        {"another parameter of the same slot is kept",
         {{kVolume, flag(set), {0}}, {kSlotParam, flag(set, 2), {1, 4, 9}}, {kSlotParam, flag(set, 2), {1, 5, 9}}},
         {{0}, {1, 4, 9}, {1, 5, 9}},
         {}},
        {"the same parameter of the same slot is replaced",
         {{kVolume, flag(set), {0}}, {kSlotParam, flag(set, 2), {1, 4, 9}}, {kSlotParam, flag(set, 2), {1, 4, 7}}},
         {{0}, {1, 4, 7}},
         {1}},
        {"another EQ band is kept",
         {{kVolume, flag(set), {0}}, {kEqBand, flag(set, 1), {3, 1}}, {kEqBand, flag(set, 1), {4, 1}}},
         {{0}, {3, 1}, {4, 1}},
         {}},
        {"a request is not replaced by a write",
         {{kVolume, flag(set), {0}}, {kSlotParam, flag(req), {1}}, {kSlotParam, flag(set), {1}}},
         {{0}, {1}, {1}},
         {}},
        {"a write is not replaced by a request",
         {{kVolume, flag(set), {0}}, {kSlotParam, flag(set), {1}}, {kSlotParam, flag(req), {1}}},
         {{0}, {1}, {1}},
         {}},
        {"a request is replaced by an identical request",
         {{kVolume, flag(set), {0}}, {kSlotParam, flag(req), {1, 2}}, {kSlotParam, flag(req), {1, 2}}},
         {{0}, {1, 2}},
         {1}},
        {"a request for something else is kept",
         {{kVolume, flag(set), {0}}, {kSlotParam, flag(req), {1, 2}}, {kSlotParam, flag(req), {1, 3}}},
         {{0}, {1, 2}, {1, 3}},
         {}},
        {"a payload shorter than its selector is kept",
         {{kVolume, flag(set), {0}}, {kSlotParam, flag(set, 2), {1}}, {kSlotParam, flag(set, 2), {1}}},
         {{0}, {1}, {1}},
         {}},
        {"different selector lengths are kept",
         {{kVolume, flag(set), {0}}, {kSlotParam, flag(set, 1), {1, 4}}, {kSlotParam, flag(set, 2), {1, 4}}},
         {{0}, {1, 4}, {1, 4}},
         {}},
        {"other addresses never interfere",
         {{kVolume, flag(set), {0}}, {kEqBand, flag(set), {1}}, {kVolume + 1, flag(set), {1}}},
         {{0}, {1}, {1}},
         {}},
        {"only the last waiting packet is replaced: a write behind another keeps its place",
         {{kVolume, flag(set), {0}}, {kVolume, flag(set), {1}}, {kEqBand, flag(set), {2}}, {kVolume, flag(set), {3}},
          {kVolume, flag(set), {4}}},
         {{0}, {1}, {2}, {4}},
         {3}},
        {"a parameter set before a scene change is not replaced by the same parameter after it",
         {{kVolume, flag(set), {0}}, {kSlotParam, flag(set, 2), {1, 4, 9}}, {kScene, flag(set), {2}},
          {kSlotParam, flag(set, 2), {1, 4, 7}}},
         {{0}, {1, 4, 9}, {2}, {1, 4, 7}},
         {}},
        {"a write whose selector no payload reaches is never replaced",
         {{kVolume, flag(set), {0}}, {kSlotParam, flag(set, 0xFF), {1, 4, 9}}, {kSlotParam, flag(set, 0xFF), {1, 4, 9}}},
         {{0}, {1, 4, 9}, {1, 4, 9}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing is pumped in this test, so the head is kept because of its position and not
        // because part of it was sent.
        Queue q;
        for (const auto& m : c.queued)
            q.add(m);
        EXPECT_EQ(q.payloads(), c.remaining);
        std::vector<int32_t> replaced;
        for (const auto& [seq, event, id] : q.events) {
            // Without a tick no packet can be sent, so any other event is an error. The number
            // reported is that of the packet that was dropped, not of its replacement.
            EXPECT_EQ(event, VNSendQueue::Replaced);
            replaced.push_back(seq);
        }
        EXPECT_EQ(replaced, c.replacedSequences);
    }
}

TEST(NativeSendQueue, SequenceNumbersCountEveryQueuedPacket)
{
    Queue q;
    EXPECT_EQ(q.add({kVolume, flag(0x12), {0}}), 0);
    EXPECT_EQ(q.add({kEqBand, flag(0x12), {0}}), 1);
    EXPECT_EQ(q.add({kEqBand, flag(0x12), {1}}), 2);  // replaces 1, still gets its own number
    // Three numbers were given out although only two packets remain, so a sequence number cannot
    // serve as a queue position.
    EXPECT_EQ(q.q.nextSequence(), 3);
}

TEST(NativeSendQueue, OneChunkPerTickThenOneTickToLeave)
{
    Queue q;
    // The 8 header bytes bring it to 184, one more than a chunk holds, so the second chunk carries
    // a single packet byte.
    q.add({kVolume, flag(0x12), Bytes(176, 7)});  // 184-byte packet
    q.add({kEqBand, flag(0x12), {1}});
    EXPECT_TRUE(q.q.running());

    q.tick();
    ASSERT_EQ(q.wire.size(), 1u);
    // 13 header bytes, two nibbles for each of 183 packet bytes, and the closing F7: 13 + 366 + 1.
    EXPECT_EQ(q.wire[0].size(), 380u);
    q.tick();
    ASSERT_EQ(q.wire.size(), 2u);
    // The offset travels in 7-bit halves, low half first: 0x37 + 1 * 128 = 183, where the first
    // chunk ended.
    EXPECT_EQ(q.wire[1][11], 0x37);
    EXPECT_EQ(q.wire[1][12], 0x01);
    // The last chunk is out, but the packet is reported only when the next tick removes it.
    EXPECT_TRUE(q.events.empty());
    q.tick();  // removal only
    EXPECT_EQ(q.wire.size(), 2u);
    ASSERT_EQ(q.events.size(), 1u);
    EXPECT_EQ(q.events[0], std::make_tuple(0, int32_t{VNSendQueue::Sent}, kVolume));

    q.tick();
    ASSERT_EQ(q.wire.size(), 3u);
    // Only the kind goes on the wire.
    EXPECT_EQ(q.wire[2][8], 0x12);
    // Retires the second packet, which needed just one chunk. With nothing left the queue stops
    // running by itself.
    q.tick();
    EXPECT_EQ(q.q.size(), 0u);
    EXPECT_FALSE(q.q.running());
    q.tick();  // empty queue: nothing
    EXPECT_EQ(q.wire.size(), 3u);
}

TEST(NativeSendQueue, AFlagWithSelectorBitsPutsOnlyTheKindOnTheWire)
{
    Queue q;
    // 0x112 is kind 0x12 with one selector byte; the 1 in the upper byte must not leak into byte 8
    // of the chunk.
    q.add({kSlotParam, 0x112, {1, 2}});
    q.tick();
    ASSERT_EQ(q.wire.size(), 1u);
    EXPECT_EQ(q.wire[0][8], 0x12);
}

TEST(NativeSendQueue, APartlySentHeadKeepsGoingWhileNewerPacketsWait)
{
    Queue q;
    // 308 packet bytes, so two chunks: 183 and 125.
    q.add({kVolume, flag(0x12), Bytes(300, 1)});
    q.tick();  // head partly sent
    q.add({kVolume, flag(0x12), Bytes(300, 2)});
    // Replaces the second packet, which waits at the back, and leaves the head alone although all
    // three share one id.
    q.add({kVolume, flag(0x12), Bytes(300, 3)});
    EXPECT_EQ(q.payloads(), (std::vector<Bytes>{Bytes(300, 1), Bytes(300, 3)}));
    // The first of these ticks sends the head's remaining chunk and the second removes it, which
    // moves the surviving packet to the front.
    q.tick();
    q.tick();
    EXPECT_EQ(q.q.at(0).payload, Bytes(300, 3));
}

// What the host's pump reads to know whether the queue is idle: the length,
// a sent head waiting to be retired included, and the packets still to send.
TEST(NativeSendQueue, UnsentCountsEveryPacketButASentHead)
{
    Queue t;
    std::vector<uint8_t> buffer;
    // Queue length first, packets still to send second. They differ only between a head's last
    // chunk and its removal.
    auto state = [&] { return std::pair<size_t, size_t>(t.q.size(), t.q.unsent()); };
    EXPECT_EQ(state(), (std::pair<size_t, size_t>(0, 0)));
    t.add({kVolume, flag(0x12), Bytes(200, 1)});  // two chunks
    EXPECT_EQ(state(), (std::pair<size_t, size_t>(1, 1)));
    // Pumped directly with a sink that discards the chunks, since only the counts matter here.
    t.q.pump([](const std::vector<uint8_t>&) {}, buffer);
    EXPECT_EQ(state(), (std::pair<size_t, size_t>(1, 1))) << "partly sent still has chunks to go";
    t.add({kEqBand, flag(0x12), Bytes(4, 2)});
    EXPECT_EQ(state(), (std::pair<size_t, size_t>(2, 2)));
    t.q.pump([](const std::vector<uint8_t>&) {}, buffer);
    EXPECT_EQ(state(), (std::pair<size_t, size_t>(2, 1))) << "the head's last chunk went";
    t.q.pump([](const std::vector<uint8_t>&) {}, buffer);
    EXPECT_EQ(state(), (std::pair<size_t, size_t>(1, 1)));
    // The four-byte packet fits one chunk, so one pump sends it and the next removes it.
    t.q.pump([](const std::vector<uint8_t>&) {}, buffer);
    t.q.pump([](const std::vector<uint8_t>&) {}, buffer);
    EXPECT_EQ(state(), (std::pair<size_t, size_t>(0, 0)));
}
