#include "VNSendQueue.h"

#include <limits>

#include "VNLog.h"

int32_t VNSendQueue::queueMessage(std::unique_ptr<VNMIDIMessage> message)
{
    // Only the last waiting packet is replaced. Taking the place of one further
    // up would move its target behind the packets queued after it, and the
    // unit would apply it in another order than it was made: a parameter set
    // before a scene change would land in the new scene, and the value meant
    // for the old one would never arrive.
    if (messages_.size() >= 2 && messages_.back()->sameTarget(*message))
        remove(messages_.size() - 1, Replaced);
    message->sequence = nextSequence_;
    nextSequence_ = nextSequence_ == std::numeric_limits<int32_t>::max() ? 0 : nextSequence_ + 1;
    const int32_t sequence = message->sequence;
    messages_.push_back(std::move(message));
    writeLog("messageQueue.size():" + std::to_string(messages_.size()));
    writeLog("startQueueTimer-----" + std::to_string(messages_.size()) + "----" + (running_ ? "true" : "false"));
    if (!running_) {
        writeLog("startQueueTimer-----1");
        running_ = true;
    }
    return sequence;
}

void VNSendQueue::pump(const SendFn& send, std::vector<uint8_t>& chunkBuffer)
{
    if (!messages_.empty()) {
        VNMIDIMessage& head = *messages_.front();
        if (head.state == VNMIDIMessage::LastChunkSent) {
            remove(0, Sent);
        } else {
            writeLog("sendMessage----");
            chunkBuffer.clear();
            head.buildNextChunk(chunkBuffer);
            send(chunkBuffer);
        }
    }
    if (messages_.empty())
        running_ = false;
}

size_t VNSendQueue::unsent() const
{
    if (messages_.empty())
        return 0;
    return messages_.front()->state == VNMIDIMessage::LastChunkSent ? messages_.size() - 1 : messages_.size();
}

void VNSendQueue::remove(size_t index, QueueEvent event)
{
    const VNMIDIMessage& m = *messages_[index];
    if (eventHook_)
        eventHook_(m.sequence, event, m.id);
    messages_.erase(messages_.begin() + static_cast<std::ptrdiff_t>(index));
}
