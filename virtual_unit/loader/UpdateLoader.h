#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "UnitPersonality.h"
#include "loader/LoaderSettings.h"

namespace vu::loader {

// The unit's firmware update loader: answers the soft-state poll, then takes
// an image section by section over 7E 48 messages (hello, start, header, data
// packets, end), checks every packet and every rebuilt section against the
// image it expects, poses the challenge, checks the reply against its tables,
// and on the apply frame restarts as the normal firmware with the image's
// version. Its fault script acts on the first transfer; a retry runs clean.
class UpdateLoader final : public UnitPersonality {
public:
    UpdateLoader(UnitHost& host, LoaderSettings settings);

    PersonalityKind kind() const override { return PersonalityKind::UpdateLoader; }
    void onSysEx(const Bytes& message) override;
    void onTick(int64_t nowMs) override;
    std::optional<int64_t> nextTickAt() const override { return restartAt_; }

    // Sections as they arrived, in wire order 0x00, 0x01, 0x02, 0x10.
    const std::array<Bytes, 4>& rebuilt() const { return rebuilt_; }

private:
    // A hello after this much silence, or after the loader refused something,
    // begins a new transfer (the editor's retry).
    static constexpr int64_t kIdleMs = 300;

    void beginTransfer();
    bool faultsActive() const { return transfer_ == 1; }
    void send(Bytes m);
    void ack(bool ok, const std::string& note, const Bytes& message);
    void onHello(const Bytes& m);
    void onStart(const Bytes& m);
    void onHeader(const Bytes& m);
    void onData(const Bytes& m);
    void onEnd(const Bytes& m);
    void onChallengeRequest(const Bytes& m);
    void onChallengeReply(const Bytes& m);
    void onDirect(const Bytes& m);
    int slotAfterSkipping(int slot) const;

    UnitHost& host_;
    LoaderSettings settings_;
    std::optional<std::array<Bytes, 4>> expected_;
    std::string newVersion_;
    int transfer_ = 0;  // faults act on the first transfer only
    int messages_ = 0;
    int64_t lastMessageMs_ = 0;
    bool ended_ = false;
    bool started_ = false;
    int packetSize_ = 0;
    int startedSlot_ = -1;
    int slot_ = -1;
    uint32_t sectionLength_ = 0;
    uint32_t sectionPackets_ = 0;
    uint32_t nextPacket_ = 0;
    int globalPacket_ = 0;
    int refused_ = 0;
    bool dropNextReply_ = false;
    std::array<Bytes, 4> rebuilt_;
    std::array<bool, 4> sectionOk_{};
    std::vector<uint8_t> challenge_;
    bool challengePassed_ = false;
    std::optional<int64_t> restartAt_;
};

// The sections of a "FRMW" image in wire order, or nothing when it is not one.
std::optional<std::array<Bytes, 4>> imageSections(const Bytes& image, std::string* version);

}  // namespace vu::loader
