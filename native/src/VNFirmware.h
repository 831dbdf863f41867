#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "VNFirmwareChallengeTables.h"
#include "VNFirmwareImage.h"
#include "VNFirmwareOutbox.h"
#include "VNUpdateDriver.h"

enum class FirmwareState : int {
    Hello = 0,
    SectionStart = 1,
    SectionHeader = 2,
    SendingData = 3,
    SectionEnd = 4,
    Challenge = 5,
    ChallengeReply = 6,
    Applied = 7,
    Idle = 8,
};

// Sends a firmware image to a unit waiting in its update loader: hello, then
// per section start / header / data packets / end, then the challenge and the
// apply frame. Driven by host ticks (type 2) and by the unit's replies, which
// arrive on another thread; one lock guards the state, and whatever a step
// decides to send or report is emitted after the lock is released, in the
// order the steps were taken, so a peer that answers from inside the send
// call is handled without recursion.
class VNFirmware : public VNUpdateDriver {
public:
    // One whole System Exclusive message, F0 ... F7.
    using SendFn = std::function<void(const std::vector<uint8_t>&)>;
    // (status, done, total, source): 1 step done, 0 finished, -1 failed; source 2.
    using ProgressFn = std::function<void(int32_t, int32_t, int32_t, int32_t)>;

    static constexpr int kHelloLimit = 100;
    static constexpr int kReplyTimeoutTicks = 100;
    // A unit that refuses one packet this many times in a row ends the transfer.
    static constexpr int kPacketResendLimit = 32;
    static constexpr int kChallengeBytes = 8;
    static constexpr int32_t kProgressSource = 2;

    VNFirmware();
    ~VNFirmware() override;

    // The unit's output; while unset, messages are dropped but states still move.
    void setOutput(SendFn output);
    void setProgress(ProgressFn progress);
    // The direct frame that tells the loader to apply the image.
    void setApplyFrame(std::vector<uint8_t> frame);

    // Loads and checks the image and the challenge tables; on success arms the
    // transfer in Hello with every counter at 0 and returns 0. On -2 nothing
    // changes: a transfer already running goes on.
    int32_t loadFirmwareFile(const std::string& utf8Path, std::string* why = nullptr);
    // The same for an image and tables already checked.
    void arm(const VNFirmwareImage& image, const VNFirmwareChallengeTables& tables);

    void onIncoming(const uint8_t* sysex, size_t length) override;
    void tick(int type) override;
    void timerCallback(int id) { tick(id); }
    // Ends a running transfer as failed.
    void resetUpdate();

    // Snapshot for the host and for tests.
    struct Status {
        FirmwareState state;
        uint8_t section;
        int32_t helloCount, retryTicks, packetsDone, packetIndex, total;
        uint16_t packetSize;
        int32_t packetCount[4];
        uint8_t deviceInfo[2];
    };
    Status status() const;

    // Message builders, shared with the tests.
    static std::vector<uint8_t> buildSectionHeader(uint32_t sectionBytes, uint32_t packetCount);
    static std::vector<uint8_t> buildDataPacket(const std::vector<uint8_t>& nibbles, uint32_t packetIndex,
                                                uint16_t packetSize);
    static std::vector<uint8_t> buildChallengeReply(const uint8_t* challenge, const VNFirmwareChallengeTables& t);

private:
    // All called with mutex_ held.
    void send(std::vector<uint8_t> bytes);
    void report(int32_t status, int32_t done, int32_t total);
    void fail();
    void startSection();
    void sendSectionHeader();
    void sendDataPacket();
    int slotOf(uint8_t section) const;
    int32_t total() const;
    void handleReply(const uint8_t* m, size_t n);
    void countTimeout();

    mutable std::mutex mutex_;
    FirmwareState state_ = FirmwareState::Idle;
    uint8_t section_ = 0;
    int32_t retryTicks_ = 0;
    int32_t helloCount_ = 0;
    uint8_t deviceInfo_[2] = {0, 0};
    uint16_t packetSize_ = 0;
    int32_t packetCount_[4] = {0, 0, 0, 0};
    int32_t packetsDone_ = 0;
    int32_t packetIndex_ = 0;
    int32_t resends_ = 0;
    std::vector<uint8_t> challenge_;
    VNFirmwareImage image_;
    VNFirmwareChallengeTables tables_;
    std::vector<uint8_t> applyFrame_;
    SendFn output_;
    ProgressFn progress_;

    VNFirmwareOutbox outbox_;
};
