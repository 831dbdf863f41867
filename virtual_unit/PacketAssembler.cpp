/*
 * Rebuilds one packet from chunks fed in order, holding the bytes gathered so far between calls to
 * feed(). Offset 0 starts a packet and drops one still unfinished; a later chunk has to continue
 * exactly where the bytes end. A completed or malformed packet resets the state, so the same
 * object can take the next one.
 */
#include "PacketAssembler.h"

namespace vu {

void PacketAssembler::reset()
{
    active_ = false;
    packet_.clear();
    address_ = 0;
    bodyLength_ = 0;
}

PacketAssembler::Result PacketAssembler::feed(const wire::Chunk& chunk)
{
    Result r;
    auto malformed = [&](std::string why) {
        r.status = Status::Malformed;
        r.reason = std::move(why);
        // Copied before reset(), which zeroes address_.
        r.address = address_;
        reset();
        return r;
    };
    if (chunk.offset == 0) {
        if (active_) {
            // A new packet starts before the old one ended: the old one is lost.
            r.address = address_;
        }
        reset();
        if (chunk.data.size() < wire::kPacketHeaderBytes)
            return malformed("first chunk shorter than the packet header");
        active_ = true;
        ByteReader h(chunk.data);
        address_ = static_cast<uint32_t>(h.i32());
        bodyLength_ = static_cast<uint32_t>(h.i32());
        flag_ = chunk.flag;
        totalLength_ = chunk.totalLength;
        // The upper bound is tested first, so a huge announced length cannot wrap round in the sum
        // and seem to match.
        if (bodyLength_ > wire::kMaxPacketBytes - wire::kPacketHeaderBytes
            || bodyLength_ + wire::kPacketHeaderBytes != totalLength_)
            return malformed("header length disagrees with the chunk length");
    } else if (!active_) {
        r.status = Status::Malformed;
        r.reason = "continuation chunk without a packet";
        // Nothing is in progress, so there is no state to clear and the address stays 0.
        return r;
    } else if (chunk.offset != packet_.size()) {
        return malformed("chunk offset " + std::to_string(chunk.offset) + " where " + std::to_string(packet_.size())
                         + " was expected");
    } else if (chunk.totalLength != totalLength_ || chunk.flag != flag_) {
        return malformed("chunk header changed within a packet");
    }
    // Tested after the header is read, so the malformed result can still name the address.
    if (!chunk.checksumOk)
        return malformed("chunk checksum mismatch");
    packet_.insert(packet_.end(), chunk.data.begin(), chunk.data.end());
    if (packet_.size() > totalLength_)
        return malformed("packet longer than announced");
    if (packet_.size() < totalLength_)
        return r;
    r.status = Status::Complete;
    r.packet.address = address_;
    r.packet.flag = flag_;
    r.packet.body.assign(packet_.begin() + wire::kPacketHeaderBytes, packet_.end());
    r.address = address_;
    reset();
    return r;
}

}  // namespace vu
