#pragma once

#include <optional>
#include <string>
#include <vector>

#include "PacketAssembler.h"
#include "UnitPersonality.h"
#include "loader/LoaderSettings.h"

namespace vu::loader {

// The unit's boot loader: takes packs as uncompressed packets (header, 1,024-
// byte packets, pack end), checks each sum, answers every packet with a
// status packet, and compares each finished pack with the one it expects.
class BootLoader final : public UnitPersonality {
public:
    static constexpr uint32_t kHeader = 0x500000A;
    static constexpr uint32_t kEnd = 0x500000B;
    static constexpr uint32_t kPacket = 0x500000C;
    static constexpr uint32_t kStatus = 0x500000D;

    BootLoader(UnitHost& host, LoaderSettings settings);

    PersonalityKind kind() const override { return PersonalityKind::BootLoader; }
    void onSysEx(const Bytes& message) override;

    struct Pack {
        int id = 0, mark = 0, packetCount = 0;
        uint32_t size = 0, base = 0;
        uint16_t sum16 = 0;
        Bytes data;
        bool ok = false;
    };
    const std::vector<Pack>& packs() const { return packs_; }

private:
    void status(uint16_t high, uint16_t low);
    void onPacket(uint32_t address, const Bytes& payload);

    UnitHost& host_;
    LoaderSettings settings_;
    PacketAssembler assembler_;
    std::optional<Pack> current_;
    std::vector<Pack> packs_;
    int packets_ = 0;
    int refused_ = 0;
    int packetsSeen_ = 0;
};

}  // namespace vu::loader
