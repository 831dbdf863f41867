#include "VNSendQueue.h"

#include <limits>

#include "VNLog.h"

int32_t VNSendQueue::queueMessage(std::unique_ptr<VNMIDIMessage> message)
{
    for (size_t i = messages_.size(); i-- > 1;) {
        if (messages_[i]->sameTarget(*message)) {
            remove(i, Replaced);
            break;
        }
    }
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
