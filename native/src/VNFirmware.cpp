/*
 * Sends a firmware image to the unit as a SysEx conversation driven by one state machine. arm()
 * puts it in Hello, ticks repeat the greeting, and from then on each reply passed to handleReply()
 * decides the next message: section start, section header, data packets, section end, and after
 * the last section a challenge, its answer and the apply frame. Ticks after the greeting only
 * count silence. State is changed under mutex_, while messages and progress calls are queued in
 * outbox_ and drained after the lock is released, so callbacks do not run inside it.
 */
#include "VNFirmware.h"

#include <array>

namespace {

constexpr uint8_t kNextSection[] = {0x01, 0x02, 0x10, 0x11};  // after 0x00, 0x01, 0x02, 0x10
constexpr uint8_t kSectionDone = 0x11;

// Walks 0x00, 0x01, 0x02, 0x10 and then kSectionDone, which slotOf() maps to no slot; that is how
// the senders notice the end.
uint8_t nextSection(uint8_t s)
{
    switch (s) {
    case 0x00: return kNextSection[0];
    case 0x01: return kNextSection[1];
    case 0x02: return kNextSection[2];
    default: return kSectionDone;
    }
}

// Writes eight bytes, highest nibble first, since SysEx data bytes must stay below 0x80: 0x1234
// becomes 00 00 00 00 01 02 03 04.
void appendNibbles32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 28; shift >= 0; shift -= 4)
        out.push_back(static_cast<uint8_t>((v >> shift) & 0x0F));
}

bool isAck(const uint8_t* m, size_t n)
{
    return n >= 5 && m[3] == 0x03 && m[4] == 0x7F;
}

}  // namespace

VNFirmware::VNFirmware() = default;
VNFirmware::~VNFirmware() = default;

void VNFirmware::setOutput(SendFn output)
{
    std::lock_guard lock(mutex_);
    output_ = std::move(output);
}

void VNFirmware::setProgress(ProgressFn progress)
{
    std::lock_guard lock(mutex_);
    progress_ = std::move(progress);
}

void VNFirmware::setApplyFrame(std::vector<uint8_t> frame)
{
    std::lock_guard lock(mutex_);
    applyFrame_ = std::move(frame);
}

// Image and tables are both loaded before arm() is called, so a failure here leaves the current
// transfer and its state untouched.
int32_t VNFirmware::loadFirmwareFile(const std::string& utf8Path, std::string* why)
{
    VNFirmwareImage image;
    const auto r = image.load(utf8Path);
    if (r != VNFirmwareImage::Result::Ok) {
        if (why != nullptr)
            *why = VNFirmwareImage::describe(r);
        return -2;
    }
    std::string error;
    const auto tables = VNFirmwareChallengeTables::loadDefault(error);
    if (!tables) {
        if (why != nullptr)
            *why = error;
        return -2;
    }
    arm(image, *tables);
    return 0;
}

void VNFirmware::arm(const VNFirmwareImage& image, const VNFirmwareChallengeTables& tables)
{
    std::lock_guard lock(mutex_);
    image_ = image;
    tables_ = tables;
    // Every load starts a fresh transfer: a retry after a failure must not
    // inherit the failed one's counts.
    section_ = 0x00;
    // The next type 2 tick sends the first greeting; nothing goes out from here.
    state_ = FirmwareState::Hello;
    retryTicks_ = 0;
    helloCount_ = 0;
    deviceInfo_[0] = deviceInfo_[1] = 0;
    packetSize_ = 0;
    for (auto& c : packetCount_)
        c = 0;
    packetsDone_ = 0;
    packetIndex_ = 0;
    resends_ = 0;
    challenge_.clear();
}

VNFirmware::Status VNFirmware::status() const
{
    std::lock_guard lock(mutex_);
    Status s{state_, section_, helloCount_, retryTicks_, packetsDone_, packetIndex_, total(), packetSize_,
             {packetCount_[0], packetCount_[1], packetCount_[2], packetCount_[3]},
             {deviceInfo_[0], deviceInfo_[1]}};
    return s;
}

std::vector<uint8_t> VNFirmware::buildSectionHeader(uint32_t sectionBytes, uint32_t packetCount)
{
    std::vector<uint8_t> m{0xF0, 0x7E, 0x48, 0x02};
    appendNibbles32(m, sectionBytes);
    appendNibbles32(m, packetCount);
    m.push_back(0xF7);
    return m;
}

// Frames one packet as header, 2 * packetSize nibbles, checksum and F7. The index byte keeps only
// seven bits, so packet 130 is labelled 2, but the position in the section uses the full index.
std::vector<uint8_t> VNFirmware::buildDataPacket(const std::vector<uint8_t>& nibbles, uint32_t packetIndex,
                                                 uint16_t packetSize)
{
    const size_t width = 2u * packetSize;
    std::vector<uint8_t> m;
    m.reserve(width + 8);
    m.insert(m.end(), {0xF0, 0x7E, 0x48, 0x04, static_cast<uint8_t>(packetIndex & 0x7F)});
    const size_t from = width * packetIndex;
    uint8_t sum = 0;
    for (size_t i = 0; i < width; ++i) {
        // The last packet of a section is filled up with 0x0F.
        const uint8_t v = from + i < nibbles.size() ? nibbles[from + i] : 0x0F;
        m.push_back(v);
        // The sum covers the nibbles, padding included, modulo 256, and is sent as two nibbles:
        // four nibbles of 0x0F add up to 0x3C, sent as 03 0C.
        sum = static_cast<uint8_t>(sum + v);
    }
    m.push_back(static_cast<uint8_t>(sum >> 4));
    m.push_back(static_cast<uint8_t>(sum & 0x0F));
    m.push_back(0xF7);
    return m;
}

// Reads kChallengeBytes bytes from challenge, so the caller must have checked the length. Each
// output byte is the inverted challenge byte XORed with inverted scrambleTable entries picked
// through indexTable[k * i]. For i = 0 the same entry is used eight times and cancels out, so 0x5A
// gives 0xA5.
std::vector<uint8_t> VNFirmware::buildChallengeReply(const uint8_t* challenge, const VNFirmwareChallengeTables& t)
{
    constexpr int L = kChallengeBytes;
    uint8_t c[L];
    for (int i = 0; i < L; ++i) {
        uint8_t x = static_cast<uint8_t>(~challenge[i]);
        for (int k = 0; k < L; ++k)
            x = static_cast<uint8_t>(x ^ static_cast<uint8_t>(~t.scrambleTable[t.indexTable[static_cast<size_t>(k * i)]]));
        c[i] = x;
    }
    std::vector<uint8_t> m{0xF0, 0x7E, 0x48, 0x08};
    const auto nib = bytesToNibbles(c, L);
    m.insert(m.end(), nib.begin(), nib.end());
    m.insert(m.end(), t.scrambleTable.begin(), t.scrambleTable.end());
    m.push_back(0xF7);
    return m;
}

// ---- steps (mutex_ held) ----

void VNFirmware::send(std::vector<uint8_t> bytes)
{
    // An empty message is dropped, so with no apply frame set the transfer still reaches Applied
    // without sending one.
    if (!output_ || bytes.empty())
        return;
    // The callback is copied into the queued call, so a later setOutput() does not affect messages
    // already waiting.
    outbox_.push([out = output_, m = std::move(bytes)] { out(m); });
}

void VNFirmware::report(int32_t status, int32_t done, int32_t totalCount)
{
    if (!progress_)
        return;
    outbox_.push([p = progress_, status, done, totalCount] { p(status, done, totalCount, kProgressSource); });
}

int VNFirmware::slotOf(uint8_t section) const
{
    switch (section) {
    case 0x00: return 0;
    case 0x01: return 1;
    case 0x02: return 2;
    case 0x10: return 3;
    default: return -1;
    }
}

int32_t VNFirmware::total() const
{
    return packetCount_[0] + packetCount_[1] + packetCount_[2] + packetCount_[3];
}

// Ends the transfer and drops the image, so a retry has to go through arm() again. packetsDone_ is
// kept so the -1 report can say how far the transfer got.
void VNFirmware::fail()
{
    challenge_.clear();
    state_ = FirmwareState::Idle;
    section_ = 0;
    deviceInfo_[0] = deviceInfo_[1] = 0;
    image_ = VNFirmwareImage();
    packetIndex_ = 0;
    packetSize_ = 0;
    for (auto& c : packetCount_)
        c = 0;
    report(-1, packetsDone_, 0);
}

void VNFirmware::startSection()
{
    state_ = FirmwareState::SectionStart;
    send({0xF0, 0x7E, 0x48, 0x7F, section_, 0xF7});
}

void VNFirmware::sendSectionHeader()
{
    state_ = FirmwareState::SectionHeader;
    packetIndex_ = 0;
    resends_ = 0;
    int slot = slotOf(section_);
    // Skips sections with no data. With counts 3, 0, 0, 5 the header after section 0x00 is the one
    // for 0x10.
    while (slot >= 0 && packetCount_[slot] == 0) {
        section_ = nextSection(section_);
        slot = slotOf(section_);
    }
    // Nothing is left to send, so the end message goes out with section_ already at kSectionDone,
    // and its acknowledgement leads straight to the challenge.
    if (slot < 0) {
        section_ = kSectionDone;
        state_ = FirmwareState::SectionEnd;
        send({0xF0, 0x7E, 0x48, 0x05, 0x7B, 0xF7});
        return;
    }
    send(buildSectionHeader(image_.sectionBytes(slot), static_cast<uint32_t>(packetCount_[slot])));
}

void VNFirmware::sendDataPacket()
{
    state_ = FirmwareState::SendingData;
    const int slot = slotOf(section_);
    if (slot < 0 || packetIndex_ >= packetCount_[slot]) {
        packetIndex_ = 0;
        resends_ = 0;
        state_ = FirmwareState::SectionEnd;
        // section_ moves on before the end message is acknowledged, so the SectionEnd state sees
        // the section to start next, not the one just finished.
        section_ = nextSection(section_);
        send({0xF0, 0x7E, 0x48, 0x05, 0x7B, 0xF7});
        return;
    }
    send(buildDataPacket(image_.sectionNibbles()[static_cast<size_t>(slot)], static_cast<uint32_t>(packetIndex_),
                         packetSize_));
    report(1, packetsDone_, total());
}

void VNFirmware::countTimeout()
{
    // The counter is compared before it is raised, so the transfer fails on the tick after
    // kReplyTimeoutTicks silent ones.
    if (retryTicks_ >= kReplyTimeoutTicks)
        fail();
    else
        ++retryTicks_;
}

void VNFirmware::handleReply(const uint8_t* m, size_t n)
{
    // Any reply that reaches this point restarts the silence count, even one the current state
    // then ignores or rejects.
    retryTicks_ = 0;
    switch (state_) {
    case FirmwareState::Idle:
        return;
    case FirmwareState::Hello: {
        // Other messages are ignored rather than failing the transfer, because ticks keep
        // repeating the greeting until a fitting answer comes.
        if (!(n >= 27 || (n >= 4 && m[3] == 0x01)))
            return;
        // The packet size sits in bytes 22 and 23, before the closing F7; a
        // reply too short to hold it, or a size of 0, cannot drive a transfer.
        if (n < 25) {
            fail();
            return;
        }
        // The high part comes first: 0x08 and 0x00 give a packet size of 128 bytes.
        const uint16_t size = static_cast<uint16_t>((m[22] << 4) | m[23]);
        if (size == 0) {
            fail();
            return;
        }
        deviceInfo_[0] = m[20];
        deviceInfo_[1] = m[21];
        packetSize_ = size;
        // Rounds up, so 1,000 bytes in packets of 128 need 8. An empty section gets 0 and is
        // skipped later.
        for (int i = 0; i < 4; ++i)
            packetCount_[i] = static_cast<int32_t>((image_.sectionBytes(i) + size - 1u) / size);
        startSection();
        return;
    }
    case FirmwareState::SectionStart:
        // A reply too short to say whether the section was accepted is no acceptance.
        if (n < 6 || m[5] == 0x7F)
            fail();
        else
            sendSectionHeader();
        return;
    case FirmwareState::SectionHeader:
        if (isAck(m, n))
            sendDataPacket();
        else
            fail();
        return;
    case FirmwareState::SendingData: {
        if (isAck(m, n)) {
            ++packetIndex_;
            resends_ = 0;
            // Adds up the whole sections before this one: with counts 3, 0, 4 and two packets of
            // section 0x02 acknowledged, packetsDone_ is 3 + 0 + 2 = 5.
            int32_t finished = 0;
            for (int i = 0; i < slotOf(section_); ++i)
                finished += packetCount_[i];
            packetsDone_ = finished + packetIndex_;
            sendDataPacket();
            return;
        }
        // Anything but an acknowledgement repeats the same packet, as packetIndex_ has not moved.
        // The limit applies per packet, because an acknowledgement sets resends_ back to 0.
        if (++resends_ > kPacketResendLimit) {
            fail();
            return;
        }
        retryTicks_ = 1;
        sendDataPacket();
        return;
    }
    case FirmwareState::SectionEnd:
        if (!isAck(m, n)) {
            // section_ already names the next section here, so kSectionDone means the last one has
            // just been acknowledged.
            fail();
        } else if (section_ == kSectionDone) {
            state_ = FirmwareState::Challenge;
            send({0xF0, 0x7E, 0x48, 0x07, 0xF7});
        } else {
            startSection();
        }
        return;
    case FirmwareState::Challenge: {
        if (n < 4 || m[3] != 0x07) {
            fail();
            return;
        }
        // Takes off the four leading bytes and the closing F7, then pairs nibbles: a 21-byte reply
        // holds (21 - 5) / 2 = 8 bytes.
        const size_t len = n >= 5 ? (n - 5) / 2 : 0;
        // The reply carries exactly eight challenge bytes; a challenge of any
        // other length cannot be answered.
        if (len != kChallengeBytes) {
            fail();
            return;
        }
        challenge_.resize(len);
        for (size_t k = 0; k < len; ++k)
            challenge_[k] = static_cast<uint8_t>((m[4 + 2 * k] << 4) | m[5 + 2 * k]);
        state_ = FirmwareState::ChallengeReply;
        send(buildChallengeReply(challenge_.data(), tables_));
        return;
    }
    case FirmwareState::ChallengeReply:
        if (!isAck(m, n)) {
            fail();
            return;
        }
        // Success is reported once the apply frame is queued, without waiting for an answer; a
        // later reply in this state repeats the report.
        state_ = FirmwareState::Applied;
        send(applyFrame_);
        report(0, packetsDone_, total());
        return;
    case FirmwareState::Applied:
        report(0, packetsDone_, total());
        return;
    }
}

void VNFirmware::onIncoming(const uint8_t* sysex, size_t length)
{
    // Byte 1 is not compared, while the length check makes sure byte 2 can be read. Longer fields
    // are checked by each state in handleReply().
    if (sysex == nullptr || length < 3 || sysex[0] != 0xF0 || sysex[2] != 0x48)
        return;
    {
        std::lock_guard lock(mutex_);
        handleReply(sysex, length);
    }
    outbox_.drain();
}

void VNFirmware::tick(int type)
{
    if (type != 2)
        return;
    {
        std::lock_guard lock(mutex_);
        switch (state_) {
        case FirmwareState::Idle:
        case FirmwareState::Applied:
            break;
        case FirmwareState::Hello:
            // One greeting goes out per tick, and the tick after the last allowed one gives up.
            // arm() resets the count for a new attempt.
            if (helloCount_ >= kHelloLimit) {
                fail();
            } else {
                send({0xF0, 0x7E, 0x48, 0x01, 0xF7});
                ++helloCount_;
            }
            break;
        default:
            // Data packets wait for their acknowledgement like every other
            // step: a unit that falls silent mid-section ends the transfer.
            countTimeout();
            break;
        }
    }
    outbox_.drain();
}

void VNFirmware::resetUpdate()
{
    {
        std::lock_guard lock(mutex_);
        // When idle there is nothing to cancel, and calling fail() would send the host a needless
        // -1 report.
        if (state_ != FirmwareState::Idle)
            fail();
    }
    outbox_.drain();
}
