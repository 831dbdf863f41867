/*
 * Reassembles SysEx chunks into whole packets and takes them through header, data packets and pack
 * end to rebuild one pack at a time. onSysEx feeds the assembler and applies the silence fault;
 * onPacket picks the step by address and answers through status, with high word 1 for accepted or
 * 2 for refused and a low word that tells the step. current_ is set from an accepted header until
 * a fitting pack end, and packets_ is both the count taken and the index expected next. Finished
 * packs move to packs_, whose size numbers the next one.
 */
#include "loader/BootLoader.h"

#include "UnitCodec.h"

namespace vu::loader {

BootLoader::BootLoader(UnitHost& host, LoaderSettings settings) : host_(host), settings_(std::move(settings)) {}

void BootLoader::status(uint16_t high, uint16_t low)
{
    ByteWriter w;
    // The high word lands in the upper 16 bits: status(2, 10) sends 0x0002000A.
    w.fill(0, 8).i32(static_cast<int64_t>(static_cast<uint32_t>(high) << 16 | low));
    host_.sendPacket(kStatus, w.take(), 0x12);
}

void BootLoader::onSysEx(const Bytes& m)
{
    wire::ChunkError error = wire::ChunkError::None;
    const auto chunk = wire::parseChunk(m, &error);
    if (!chunk) {
        host_.recordSysEx(m, "boot", "not a chunk");
        return;
    }
    auto r = assembler_.feed(*chunk);
    if (r.status == PacketAssembler::Status::Malformed) {
        host_.recordSysEx(m, "boot", "malformed packet: " + r.reason);
        return;
    }
    if (r.status != PacketAssembler::Status::Complete)
        return;
    // Only whole packets are counted, so silentFrom = 0 mutes the very first. A muted packet does
    // not reach onPacket and so changes no pack state.
    const int number = packetsSeen_++;
    if (settings_.faults.silentFrom >= 0 && number >= settings_.faults.silentFrom) {
        host_.recordSysEx(r.packet.body, "boot", "silent (fault)");
        return;
    }
    onPacket(r.packet.address, r.packet.body);
}

void BootLoader::onPacket(uint32_t address, const Bytes& p)
{
    auto note = [&](const std::string& text) { host_.recordSysEx(p, "boot", text); };
    auto& f = settings_.faults;
    if (address == kHeader) {
        if (p.size() != 16) {
            note("pack header of the wrong size");
            return status(2, 10);
        }
        uint32_t sum = 0;
        for (size_t i = 0; i < 14; ++i)
            sum += p[i];
        ByteReader in(p);
        Pack pack;
        pack.id = in.u8();
        pack.mark = in.u8();
        // The mask undoes sign extension, so a count above 32767 stays positive.
        pack.packetCount = in.i16() & 0xFFFF;
        pack.size = static_cast<uint32_t>(in.i32());
        pack.base = static_cast<uint32_t>(in.i32());
        pack.sum16 = static_cast<uint16_t>(in.i16());
        const uint16_t headerSum = static_cast<uint16_t>(in.i16());
        const bool refuse = f.refuseSection == static_cast<int>(packs_.size());
        // The count must be the size rounded up to whole packets: 1025 bytes give (1025 + 1023) /
        // 1024 = 2. The 64-bit sum keeps sizes near 2^32 from wrapping.
        if (headerSum != static_cast<uint16_t>(sum) || refuse ||
            pack.packetCount != static_cast<int>((uint64_t{pack.size} + 1023) / 1024)) {
            note(refuse ? "pack refused (fault)" : "pack header does not add up");
            return status(2, 10);
        }
        // An accepted header drops a pack still in progress; a refused one leaves it as it was.
        current_ = pack;
        packets_ = 0;
        note("pack header: id " + std::to_string(pack.id) + ", " + std::to_string(pack.size) + " bytes at 0x" +
             [&] { char b[16]; std::snprintf(b, sizeof b, "%X", pack.base); return std::string(b); }());
        return status(1, 10);
    }
    if (address == kPacket) {
        if (!current_ || p.size() != 1026 || packets_ >= current_->packetCount) {
            note("unexpected pack packet");
            return status(2, 12);
        }
        // A refusal does not advance packets_, so the resend meets the same index; with
        // refuseTimes = 1 it then passes.
        if (f.refusePacket == packets_ && (f.refuseTimes < 0 || refused_ < f.refuseTimes)) {
            ++refused_;
            note("packet refused (fault)");
            return status(2, 12);
        }
        uint32_t sum = 0;
        for (size_t i = 0; i < 1024; ++i)
            sum += p[i];
        // The trailer is the low 16 bits, low byte first: 1024 bytes of 0xFF add up to 0x3FC00,
        // sent as 0x00 0xFC.
        if ((p[1024] | p[1025] << 8) != static_cast<int>(sum & 0xFFFF)) {
            note("packet sum mismatch");
            return status(2, 12);
        }
        current_->data.insert(current_->data.end(), p.begin(), p.begin() + 1024);
        ++packets_;
        note("packet " + std::to_string(packets_ - 1));
        return status(1, 12);
    }
    if (address == kEnd) {
        if (!current_ || p.size() != 4 || (p[0] | p[1] << 8) != current_->packetCount || p[2] != 0x55 || p[3] != 0x55 ||
            packets_ != current_->packetCount) {
            note("pack end does not fit");
            return status(2, 11);
        }
        Pack pack = std::move(*current_);
        // Moving out of an optional leaves it engaged; without the reset, a second pack end would
        // not be refused for want of a pack.
        current_.reset();
        // Past the pack's size the last packet is zero-filled.
        bool ok = true;
        for (size_t i = pack.size; i < pack.data.size(); ++i)
            ok = ok && pack.data[i] == 0;
        // The header check ensures packetCount * 1024 >= size, so this only cuts: 1500 bytes
        // arrive as 2048. sum16 covers the cut data.
        pack.data.resize(pack.size);
        uint32_t sum = 0;
        for (uint8_t b : pack.data)
            sum += b;
        ok = ok && static_cast<uint16_t>(sum) == pack.sum16;
        const size_t n = packs_.size();
        std::string text = "pack " + std::to_string(n) + " complete";
        // Packs beyond the expected list are judged by fill and sum alone.
        if (ok && n < settings_.bootPacks.size()) {
            ok = pack.data == settings_.bootPacks[n];
            text += ok ? ", identical to the expected pack" : ", DIFFERS from the expected pack";
        }
        pack.ok = ok;
        packs_.push_back(std::move(pack));
        note(text);
        return status(ok ? 1 : 2, 11);
    }
    note("ignored by the boot loader");
}

}  // namespace vu::loader
