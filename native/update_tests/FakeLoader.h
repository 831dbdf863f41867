#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A small in-process stand-in for the unit's update loader, written from the
// wire description alone, so the updater's state machine can be driven without
// a socket. The simulated unit has its own, fuller loader.
namespace fwtest {

struct LoaderFaults {
    int silentFromMessage = -1;   // stop answering at this host message (0-based)
    int refuseSection = -1;       // answer this section's start with a refusal
    int refusePacket = -1;        // refuse this data packet (global index) ...
    int refuseTimes = 0;          // ... this many times (-1: always)
    int packetSize = 64;
    bool shortHello = false;
    int challengeLength = 8;
    bool shortStartReply = false;
};

class FakeLoader {
public:
    using Reply = std::function<void(const std::vector<uint8_t>&)>;

    FakeLoader(std::array<std::vector<uint8_t>, 4> expected, std::array<uint8_t, 128> scramble,
               std::array<uint8_t, 64> index, LoaderFaults faults = {})
        : faults_(faults), expected_(std::move(expected)), scramble_(scramble), index_(index)
    {
    }

    void setReply(Reply r) { reply_ = std::move(r); }

    // Every message the host sends, in order.
    std::vector<std::vector<uint8_t>> received;
    std::array<std::vector<uint8_t>, 4> rebuilt;
    bool challengePassed = false;
    bool applied = false;
    int packetsAccepted = 0;

    LoaderFaults faults_;  // may be changed between transfers
    void newTransfer() { helloAnswered_ = false; }

    bool sectionsMatch() const { return rebuilt == expected_; }

    // More host messages than any transfer of these tests needs: beyond it the
    // loader falls silent, so an updater that never stops resending fails its
    // test at once instead of running into the test runner's time-out.
    static constexpr size_t kMaxMessages = 20000;
    bool overrun = false;

    void onHost(const std::vector<uint8_t>& m)
    {
        const int number = static_cast<int>(received.size());
        if (received.size() >= kMaxMessages) {
            overrun = true;
            return;
        }
        received.push_back(m);
        if (faults_.silentFromMessage >= 0 && number >= faults_.silentFromMessage)
            return;
        if (m.size() == 16 && m[1] == 0x21 && m[3] == 0x7F && m[8] == 0x12 && m[11] == 0x3A) {
            applied = challengePassed;
            return;
        }
        if (m.size() < 5 || m[0] != 0xF0 || m[1] != 0x7E || m[2] != 0x48)
            return;
        switch (m[3]) {
        case 0x01: return hello();
        case 0x7F: return start(m[4]);
        case 0x02: return header(m);
        case 0x04: return data(m);
        case 0x05: return ack();
        case 0x07: return challenge();
        case 0x08: return check(m);
        default: return;
        }
    }

private:
    static int slotOf(uint8_t s) { return s == 0x10 ? 3 : s; }

    void send(std::vector<uint8_t> m)
    {
        if (reply_)
            reply_(m);
    }
    void ack() { send({0xF0, 0x7E, 0x48, 0x03, 0x7F, 0xF7}); }

    void hello()
    {
        // Like the unit, answer the hello once: a second hello that crossed
        // the reply on the wire must not be taken for the next step's answer.
        if (helloAnswered_)
            return;
        helloAnswered_ = true;
        if (faults_.shortHello) {
            send({0xF0, 0x7E, 0x48, 0x01, 0x00, 0x00, 0xF7});
            return;
        }
        std::vector<uint8_t> r{0xF0, 0x7E, 0x48, 0x01};
        for (int i = 4; i < 20; ++i)
            r.push_back(static_cast<uint8_t>(i));
        r.push_back(0x12);
        r.push_back(0x34 & 0x7F);
        r.push_back(static_cast<uint8_t>((faults_.packetSize >> 4) & 0x7F));
        r.push_back(static_cast<uint8_t>(faults_.packetSize & 0x0F));
        r.push_back(0);
        r.push_back(0);
        r.push_back(0xF7);
        send(r);
    }

    void start(uint8_t s)
    {
        section_ = slotOf(s);
        if (faults_.shortStartReply) {
            send({0xF0, 0x7E, 0x48, 0x7F, 0xF7});
            return;
        }
        send({0xF0, 0x7E, 0x48, 0x7F, s, static_cast<uint8_t>(faults_.refuseSection == s ? 0x7F : 0x00), 0xF7});
    }

    void header(const std::vector<uint8_t>& m)
    {
        if (m.size() != 21)
            return;
        uint32_t len = 0;
        for (int i = 0; i < 8; ++i)
            len = len << 4 | m[4 + static_cast<size_t>(i)];
        // The header names the section that is about to come (empty ones are skipped).
        while (section_ < 3 && expected_[static_cast<size_t>(section_)].empty())
            ++section_;
        rebuilt[static_cast<size_t>(section_)].clear();
        sectionLength_ = len;
        nextIndex_ = 0;
        ack();
    }

    void data(const std::vector<uint8_t>& m)
    {
        const size_t width = 2u * static_cast<size_t>(faults_.packetSize);
        if (m.size() != width + 8 || m[4] != (nextIndex_ & 0x7F))
            return send({0xF0, 0x7E, 0x48, 0x03, 0x00, 0xF7});
        if (faults_.refusePacket == globalPacket_ && (faults_.refuseTimes < 0 || refused_ < faults_.refuseTimes)) {
            ++refused_;
            return send({0xF0, 0x7E, 0x48, 0x03, 0x00, 0xF7});
        }
        uint8_t sum = 0;
        for (size_t i = 0; i < width; ++i)
            sum = static_cast<uint8_t>(sum + m[5 + i]);
        if (m[5 + width] != (sum >> 4) || m[6 + width] != (sum & 0x0F))
            return send({0xF0, 0x7E, 0x48, 0x03, 0x00, 0xF7});
        auto& out = rebuilt[static_cast<size_t>(section_)];
        for (size_t i = 0; i + 1 < width && out.size() < sectionLength_; i += 2)
            out.push_back(static_cast<uint8_t>(m[5 + i] << 4 | m[6 + i]));
        ++nextIndex_;
        ++globalPacket_;
        ++packetsAccepted;
        ack();
    }

    void challenge()
    {
        std::vector<uint8_t> r{0xF0, 0x7E, 0x48, 0x07};
        challenge_.clear();
        for (int i = 0; i < faults_.challengeLength; ++i) {
            const uint8_t b = static_cast<uint8_t>(0x5A + 37 * i);
            challenge_.push_back(b);
            r.push_back(b >> 4);
            r.push_back(b & 0x0F);
        }
        r.push_back(0xF7);
        send(r);
    }

    void check(const std::vector<uint8_t>& m)
    {
        if (m.size() != 149 || challenge_.size() != 8)
            return send({0xF0, 0x7E, 0x48, 0x03, 0x00, 0xF7});
        bool ok = true;
        for (size_t i = 0; i < 8; ++i) {
            unsigned x = ~challenge_[i] & 0xFFu;
            for (size_t k = 0; k < 8; ++k)
                x ^= ~scramble_[index_[k * i]] & 0xFFu;
            ok = ok && m[4 + 2 * i] == (x >> 4) && m[5 + 2 * i] == (x & 0x0F);
        }
        for (size_t i = 0; i < 128; ++i)
            ok = ok && m[20 + i] == scramble_[i];
        challengePassed = ok;
        if (ok)
            ack();
        else
            send({0xF0, 0x7E, 0x48, 0x03, 0x00, 0xF7});
    }

    std::array<std::vector<uint8_t>, 4> expected_;
    std::array<uint8_t, 128> scramble_;
    std::array<uint8_t, 64> index_;
    Reply reply_;
    int section_ = 0;
    uint32_t sectionLength_ = 0;
    uint32_t nextIndex_ = 0;
    int globalPacket_ = 0;
    int refused_ = 0;
    bool helloAnswered_ = false;
    std::vector<uint8_t> challenge_;
};

}  // namespace fwtest
