/*
 * Builds a whole packet up front and hands it out in chunks: sentOffset marks how much has gone,
 * and state follows from it. The payload is kept beside the packet so that sameTarget can compare
 * messages by their uncompressed bytes.
 */
#include "VNMIDIMessage.h"

#include <algorithm>

#include "VNFraming.h"

std::unique_ptr<VNMIDIMessage> VNMIDIMessage::create(int32_t id, std::vector<uint8_t> payload, uint8_t flag,
                                                     bool compress, uint8_t selectorLength)
{
    auto packet = VNFraming::buildPacket(static_cast<uint32_t>(id), payload.data(), payload.size(), compress);
    if (!packet)
        return nullptr;
    auto m = std::make_unique<VNMIDIMessage>();
    m->id = id;
    m->flag = flag;
    m->selectorLength = selectorLength;
    m->totalLen = static_cast<uint16_t>(packet->size());
    m->packet = std::move(*packet);
    m->payload = std::move(payload);
    return m;
}

uint16_t VNMIDIMessage::buildNextChunk(std::vector<uint8_t>& sysexOut)
{
    if (state == LastChunkSent)
        return state;
    const size_t remaining = static_cast<size_t>(totalLen - sentOffset);
    // With a limit of M bytes, a packet of 2M + 1 takes three chunks; one of exactly 2M ends with
    // the second, as no empty chunk follows.
    const size_t n = std::min(remaining, VNFraming::kMaxChunkPacketBytes);
    VNFraming::appendChunk(sysexOut, flag, totalLen, sentOffset, packet.data() + sentOffset, n);
    sentOffset = static_cast<uint16_t>(sentOffset + n);
    state = sentOffset >= totalLen ? LastChunkSent : PartlySent;
    return state;
}

bool VNMIDIMessage::sameTarget(const VNMIDIMessage& newer) const
{
    if (newer.id != id || newer.flag != flag)
        return false;
    if (flag == VNFraming::kKindRequest)
        return newer.payload == payload;
    if (newer.selectorLength != selectorLength)
        return false;
    const size_t n = selectorLength;
    // With selectorLength 2, payloads 01 02 05 and 01 02 09 share a target, 01 03 05 does not. A
    // payload shorter than the selector matches nothing.
    if (payload.size() < n || newer.payload.size() < n)
        return false;
    return std::equal(payload.begin(), payload.begin() + n, newer.payload.begin());
}
