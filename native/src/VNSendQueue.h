#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "VNMIDIMessage.h"

// The packets waiting to go to the unit. The host's pump moves it one step
// per tick: one chunk goes out, or one finished packet leaves. A newer packet
// for the same target takes the place of a waiting one; the head, which may
// be partly sent, is never replaced. Not thread-safe: the device guards it.
class VNSendQueue {
public:
    enum QueueEvent : int32_t { Sent = 2, Replaced = 3 };

    // (sequence, event, address)
    using EventFn = std::function<void(int32_t, int32_t, int32_t)>;
    // One whole chunk message.
    using SendFn = std::function<void(const std::vector<uint8_t>&)>;

    // Appends the packet (replacing the last waiting one when it has the same
    // target) and returns its sequence number.
    int32_t queueMessage(std::unique_ptr<VNMIDIMessage> message);

    // One step: sends the head's next chunk through send, or removes the
    // head when its last chunk has gone. chunkBuffer is reused for the chunk.
    void pump(const SendFn& send, std::vector<uint8_t>& chunkBuffer);

    void clear() { messages_.clear(); running_ = false; }

    void setEventHook(EventFn hook) { eventHook_ = std::move(hook); }

    size_t size() const { return messages_.size(); }
    // Packets with chunks still to go (all but a head whose last chunk went).
    size_t unsent() const;
    bool running() const { return running_; }
    int32_t nextSequence() const { return nextSequence_; }
    const VNMIDIMessage& at(size_t index) const { return *messages_[index]; }

private:
    void remove(size_t index, QueueEvent event);

    std::deque<std::unique_ptr<VNMIDIMessage>> messages_;
    int32_t nextSequence_ = 0;
    bool running_ = false;
    EventFn eventHook_;
};
