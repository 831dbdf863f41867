#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "VNBootUpdatePack.h"
#include "VNFirmwareOutbox.h"
#include "VNUpdateDriver.h"

// Uploads boot packs pack by pack: header, 1,024-byte packets, pack end, each
// acknowledged by a status packet from the unit. Steps come from host ticks
// (type 1); status packets arrive on the MIDI input thread as packets with
// the boot addresses, reassembled by the device's receive path.
class VNBootUpdate : public VNUpdateDriver {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Frames and sends one uncompressed packet (address, payload) with kind 0x12.
    using SendPacketFn = std::function<void(uint32_t, const std::vector<uint8_t>&)>;
    // (status, done, total, source 1).
    using ProgressFn = std::function<void(int32_t, int32_t, int32_t, int32_t)>;
    // Reassembles one whole packet from a chunk message; returns true and fills
    // address and body when a packet completed.
    using ChunkReader = std::function<bool(const uint8_t*, size_t, uint32_t&, std::vector<uint8_t>&)>;

    static constexpr int32_t kProgressSource = 1;
    // The unit answers each packet within milliseconds; silence this long ends the upload.
    static constexpr std::chrono::milliseconds kStatusTimeout{5000};

    // Loads every pack the description names and checks it before anything is
    // sent. 0 ok (packs may be empty: nothing to send), -2 INI unreadable,
    // -3 FirmwareNum wrong or a pack without its Base, -1 a pack refused or
    // unreadable. why says which.
    static int32_t loadPacks(const std::string& iniPath, std::deque<BootPack>& packs, std::string* why = nullptr);

    // Reassembles the unit's special-address packets from whole messages, as
    // the receive path does (one reader per driver; one thread at a time).
    static ChunkReader chunkReader();

    VNBootUpdate(std::deque<BootPack> packs, SendPacketFn send, ChunkReader reader, Clock clock = {});

    void setProgress(ProgressFn progress);

    // A whole message: read by the reader, whose complete packets go on to
    // onSpecialPacket.
    void onIncoming(const uint8_t* sysex, size_t length) override;
    void onSpecialPacket(uint32_t address, const uint8_t* body, size_t length) override;
    void tick(int type) override;
    // A complete status packet: the status word is the LE int32 at payload bytes 8-11.
    void handleBootReply(uint32_t statusWord);

    size_t packsLeft() const;
    bool finished() const;
    bool waitingForPackEnd() const;

private:
    void step();
    void finishBoot(int32_t code);
    void sendPacket(uint32_t address, std::vector<uint8_t> payload);

    mutable std::mutex mutex_;
    std::deque<BootPack> packs_;
    bool waitingForPackEnd_ = false;
    bool finished_ = false;
    std::chrono::steady_clock::time_point lastActivity_{};
    SendPacketFn send_;
    ChunkReader reader_;
    Clock clock_;
    ProgressFn progress_;
    VNFirmwareOutbox outbox_;
};
