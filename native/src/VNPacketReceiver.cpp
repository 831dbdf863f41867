/*
 * Sorts each incoming message by shape: a direct frame, a raw message on an unchunked device, or a
 * chunk of a larger packet. feed() gathers chunks in incoming_ until the packet is complete, and
 * complete() then ends it and decides between special, plain and compressed bodies. For
 * reassembled packets the Result points into body_ or inflated_, which a later packet overwrites.
 */
#include "VNPacketReceiver.h"

#include "VNLog.h"

namespace {

int32_t readLE32(const uint8_t* p)
{
    // Widened to unsigned first so that the shifts stay defined; 10 00 00 00 gives 16, and FF FF
    // FF FF gives -1.
    return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                                (uint32_t{p[3]} << 24));
}

}  // namespace

bool VNPacketReceiver::isChunkedType(const std::string& deviceType)
{
    return deviceType == "97";
}

bool VNPacketReceiver::passesPrefixTest(const uint8_t* m, size_t length)
{
    if (length < 3)
        return false;
    return m[0] == 0xF0 && (m[1] == 0x21 || m[1] == 0x7E) && (m[2] == 0x25 || m[2] == 0x48);
}

VNPacketReceiver::Result VNPacketReceiver::feed(const uint8_t* m, size_t length, bool compressed)
{
    Result r;
    if (m == nullptr || length <= 4 || !passesPrefixTest(m, length))
        return r;

    // Tested before chunked_, so direct frames are recognised in both modes. A malformed one
    // leaves a packet in progress untouched.
    if (VNFraming::hasDirectMagic(m, length)) {
        const auto frame = VNFraming::parseDirectFrame(m, length);
        if (!frame)
            return r;
        incoming_.reset();
        r.kind = Result::Data;
        r.id = frame->address;
        r.flag = frame->kind;
        r.data = frame->data;
        r.length = frame->length;
        return r;
    }

    if (!chunked_) {
        incoming_.reset();
        r.kind = Result::Data;
        r.data = m;
        // Leaves out the last byte, the closing F7, but keeps the leading F0; data points into the
        // caller's buffer.
        r.length = length - 1;
        return r;
    }

    switch (VNFraming::parseChunk(m, length, chunk_)) {
    case VNFraming::ChunkParse::TooShort:
        return r;
    case VNFraming::ChunkParse::Corrupt:
        writeLog("chunk with a byte outside the nibble range dropped");
        return r;
    case VNFraming::ChunkParse::Ok:
        break;
    }
    if (!chunk_.checksumMatches())
        writeLog("crc fail != crcFlag -----");

    const auto n = static_cast<int32_t>(chunk_.bytes.size());
    const uint8_t* bytes = chunk_.bytes.data();
    // Offset 0 starts afresh and drops an unfinished packet. The first 8 bytes are the address and
    // the body length, both little-endian.
    if (chunk_.offset == 0) {
        incoming_.reset();
        if (n < static_cast<int32_t>(VNFraming::kPacketHeaderBytes))
            return r;
        const int32_t totalLen = readLE32(bytes + 4);
        if (totalLen < 0 || totalLen > static_cast<int32_t>(VNFraming::kMaxBodyBytes)) {
            writeLog("packet with an impossible length dropped: " + std::to_string(totalLen));
            return r;
        }
        incoming_.emplace(readLE32(bytes), chunk_.flag, totalLen);
        incoming_->putData(bytes + 8, n - 8, 0);
    } else {
        if (!incoming_)
            return r;
        // Chunk offsets count from the start of the packet, header included: offset 108 is body
        // position 100.
        const int ret = incoming_->putData(bytes, n, chunk_.offset - 8);
        writeLog(ret != 0 ? "ret != 0 -----" : "ret == 0 -----1111");
    }

    if (!incoming_->complete()) {
        writeLog("put data address-----" + std::to_string(static_cast<uint32_t>(incoming_->id)) +
                 "   totalLen:" + std::to_string(incoming_->totalLen) +
                 " / len:" + std::to_string(incoming_->received));
        return r;
    }
    return complete(compressed);
}

VNPacketReceiver::Result VNPacketReceiver::complete(bool compressed)
{
    Result r;
    PacketAccumulator packet = std::move(*incoming_);
    // A complete packet ends its reassembly whether or not it is delivered,
    // so a repeated or stray later chunk can never complete it a second time.
    incoming_.reset();

    const auto id = static_cast<uint32_t>(packet.id);
    writeLog("put data finsh address -----" + std::to_string(id));
    const bool special = VNFraming::isSpecialId(id);
    if (special || !compressed)
        writeLog("not deCompress  ----- ");

    // The bytes move into a member because the Result only points at them and packet dies on
    // return.
    body_ = std::move(packet.data);
    body_.resize(static_cast<size_t>(packet.totalLen));
    r.id = id;
    r.flag = packet.flag;

    if (special) {
        r.kind = Result::Special;
        r.data = body_.data();
        r.length = body_.size();
        return r;
    }
    // An empty body skips the decompressor and still arrives as Data of length 0.
    if (!compressed || body_.empty()) {
        r.kind = Result::Data;
        r.data = body_.data();
        r.length = body_.size();
        return r;
    }

    // If inflating fails the packet is lost: incoming_ is already reset and the caller sees None.
    if (!VNFraming::lzoDecompress(body_.data(), body_.size(), inflated_))
        return Result{};
    r.kind = Result::Data;
    r.data = inflated_.data();
    r.length = inflated_.size();
    return r;
}
