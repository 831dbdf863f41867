/*
 * Keeps the state of one firmware transfer and moves it on message by message. onSysEx splits off
 * direct frames, decides whether a hello opens a new transfer, numbers the message for the faults
 * and dispatches on its fourth byte. A section passes through start (startedSlot_), header (slot_
 * and its lengths), data (rebuilt_) and end (sectionOk_). A challenge is given only once all four
 * sections are marked good, and the apply frame needs those marks plus challengePassed_. That
 * frame sets restartAt_, and onTick then carries out the restart. Setting ended_ lets the next
 * hello start over through beginTransfer.
 */
#include "loader/UpdateLoader.h"

#include "UnitCodec.h"

namespace vu::loader {

namespace {

// Reads four bytes, low byte first, without a bounds check; the caller must ensure at + 4 <=
// b.size().
uint32_t le32(const Bytes& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(b[at + 3]) << 24;
}

// Maps a section number to its place in wire order, the index used for expected_, rebuilt_ and
// sectionOk_. Section 0x10 comes last, in slot 3; -1 means unknown.
int slotOfSection(int s)
{
    switch (s) {
    case 0x00: return 0;
    case 0x01: return 1;
    case 0x02: return 2;
    case 0x10: return 3;
    default: return -1;
    }
}

const Bytes kAck{0xF0, 0x7E, 0x48, 0x03, 0x7F, 0xF7};
const Bytes kNak{0xF0, 0x7E, 0x48, 0x03, 0x00, 0xF7};

}  // namespace

std::optional<std::array<Bytes, 4>> imageSections(const Bytes& image, std::string* version)
{
    // The last table entry read is the length at offset 76, so 80 bytes are the least that le32
    // can work on here.
    if (image.size() < 80 || image[0] != 'F' || image[1] != 'R' || image[2] != 'M' || image[3] != 'W')
        return std::nullopt;
    // The table lists sections 0x00, 0x10, 0x01, 0x02; the wire order is 0x00, 0x01, 0x02, 0x10.
    const size_t tableOfSlot[4] = {48, 64, 72, 56};
    std::array<Bytes, 4> sections;
    for (size_t slot = 0; slot < 4; ++slot) {
        // Table offsets count from the end of a 48-byte header: a stored 32 means byte 80 of the
        // file. 64-bit arithmetic keeps start + length from wrapping before the bounds check.
        const uint64_t start = static_cast<uint64_t>(le32(image, tableOfSlot[slot])) + 48;
        const uint64_t length = le32(image, tableOfSlot[slot] + 4);
        if (start + length > image.size())
            return std::nullopt;
        sections[slot].assign(image.begin() + static_cast<long>(start), image.begin() + static_cast<long>(start + length));
    }
    // Written only on success, so the constructor's newVersion_ keeps the host's current version
    // when the image is unusable.
    if (version)
        *version = "V" + std::to_string(image[11]) + "." + std::to_string(image[10]) + "." + std::to_string(image[33]);
    return sections;
}

UpdateLoader::UpdateLoader(UnitHost& host, LoaderSettings settings) : host_(host), settings_(std::move(settings))
{
    newVersion_ = host_.firmwareVersion();
    if (settings_.image)
        expected_ = imageSections(*settings_.image, &newVersion_);
}

void UpdateLoader::send(Bytes m)
{
    // The message has already taken effect by now; only its answer is lost, so the sender and the
    // loader disagree about progress.
    if (dropNextReply_) {
        dropNextReply_ = false;
        host_.recordSysEx(m, "loader", "reply lost (fault)");
        return;
    }
    host_.sendSysEx(m);
}

void UpdateLoader::ack(bool ok, const std::string& note, const Bytes& message)
{
    host_.recordSysEx(message, "loader", note);
    // Refusals other than a data packet's end the editor's transfer.
    if (!ok && message.size() > 3 && message[3] != 0x04)
        ended_ = true;
    send(ok ? kAck : kNak);
}

void UpdateLoader::beginTransfer()
{
    // Moving past 1 turns faultsActive() off, which is what makes a retry run clean.
    ++transfer_;
    messages_ = 0;
    ended_ = false;
    started_ = false;
    startedSlot_ = -1;
    slot_ = -1;
    nextPacket_ = 0;
    globalPacket_ = 0;
    refused_ = 0;
    for (auto& r : rebuilt_)
        r.clear();
    sectionOk_ = {};
    challenge_.clear();
    challengePassed_ = false;
}

void UpdateLoader::onSysEx(const Bytes& m)
{
    // Comes before all other handling, so nothing can alter the transfer once the restart is
    // scheduled.
    if (restartAt_) {
        // Between the apply frame and the restart the unit still listens; what
        // arrives now (the editor's queue moving again) is only recorded.
        host_.recordSysEx(m, "after-apply", wire::isDirectFrame(m) ? "direct" : "sysex");
        return;
    }
    // Direct frames are neither numbered for the faults nor counted as activity for the idle time.
    if (wire::isDirectFrame(m)) {
        onDirect(m);
        return;
    }
    if (m.size() < 5 || m[0] != 0xF0 || m[1] != 0x7E || m[2] != 0x48) {
        host_.recordSysEx(m, "loader", "not a loader message");
        return;
    }
    const int64_t now = host_.nowMs();
    // A hello opens a transfer if it is the first, if the last one ended, or after 300 ms without
    // a loader message. Otherwise it goes to onHello under the old state and is ignored there if
    // that transfer has started.
    if (m[3] == 0x01 && (transfer_ == 0 || ended_ || now - lastMessageMs_ >= kIdleMs))
        beginTransfer();
    lastMessageMs_ = now;
    // Numbering comes after the reset above, so the opening hello is message 0 and silentFrom = 0
    // mutes that too. Muted messages still count and still refresh lastMessageMs_.
    const int number = messages_++;
    if (faultsActive() && settings_.faults.silentFrom >= 0 && number >= settings_.faults.silentFrom) {
        host_.recordSysEx(m, "loader", "silent (fault)");
        return;
    }
    dropNextReply_ = faultsActive() && settings_.faults.dropReply == number;
    switch (m[3]) {
    case 0x01: return onHello(m);
    case 0x7F: return onStart(m);
    case 0x02: return onHeader(m);
    case 0x04: return onData(m);
    case 0x05: return onEnd(m);
    case 0x07: return onChallengeRequest(m);
    case 0x08: return onChallengeReply(m);
    default: host_.recordSysEx(m, "loader", "unknown loader message");
    }
}

void UpdateLoader::onDirect(const Bytes& m)
{
    const auto frame = wire::parseDirectFrame(m);
    if (!frame) {
        host_.recordSysEx(m, "direct", "does not parse");
        return;
    }
    if (frame->address == wire::kSoftStatePing) {
        host_.recordSysEx(m, "direct", "soft-state poll answered");
        send(wire::buildDirectFrame(wire::kSoftStatePing, {}, 0));
        return;
    }
    if (frame->address == wire::kFirmwareApply) {
        // Apply gets no reply in either case: a refusal is only recorded, and success shows as the
        // restart.
        const bool allSections = sectionOk_[0] && sectionOk_[1] && sectionOk_[2] && sectionOk_[3];
        if (!challengePassed_ || !allSections) {
            host_.recordSysEx(m, "direct", "apply refused: transfer incomplete");
            return;
        }
        host_.recordSysEx(m, "direct", "apply: restarting as " + newVersion_);
        restartAt_ = host_.nowMs() + settings_.faults.restartDelayMs;
        return;
    }
    host_.recordSysEx(m, "direct", "ignored by the loader");
}

void UpdateLoader::onTick(int64_t nowMs)
{
    if (restartAt_ && nowMs >= *restartAt_) {
        // Clearing the time first makes the restart happen once, however many ticks follow.
        restartAt_.reset();
        host_.restartAsNormal(newVersion_);
    }
}

void UpdateLoader::onHello(const Bytes& m)
{
    if (started_) {
        host_.recordSysEx(m, "loader", "hello during a transfer ignored");
        return;
    }
    started_ = true;
    // The packet size is the unit's choice; only the first transfer may get a broken one.
    LoaderFaults f = faultsActive() ? settings_.faults : LoaderFaults();
    // A positive size from the script holds for retries as well; a size of 0 acts on the first
    // transfer only, and later ones fall back to 128.
    f.packetSize = settings_.faults.packetSize > 0 || faultsActive() ? settings_.faults.packetSize
                                                                     : LoaderFaults().packetSize;
    packetSize_ = f.packetSize;
    if (f.shortHello) {
        ended_ = true;
        host_.recordSysEx(m, "loader", "short hello reply (fault)");
        send({0xF0, 0x7E, 0x48, 0x01, 0x00, 0x00, 0xF7});
        return;
    }
    Bytes r{0xF0, 0x7E, 0x48, 0x01};
    for (int i = 0; i < 16; ++i)
        r.push_back(static_cast<uint8_t>(0x20 + i));
    r.push_back(0x02);  // device information, not interpreted by the editor
    r.push_back(0x40);
    // The size goes out as seven high bits and four low bits: 128 becomes 0x08 0x00, 0x7FF becomes
    // 0x7F 0x0F.
    r.push_back(static_cast<uint8_t>((f.packetSize >> 4) & 0x7F));
    r.push_back(static_cast<uint8_t>(f.packetSize & 0x0F));
    r.push_back(0x00);
    r.push_back(0x00);
    r.push_back(0xF7);
    // No section header can be accepted with size 0, so the next hello must be free to begin
    // again.
    if (f.packetSize == 0)
        ended_ = true;
    host_.recordSysEx(m, "loader", "hello, packet size " + std::to_string(f.packetSize));
    send(r);
}

void UpdateLoader::onStart(const Bytes& m)
{
    // Six bytes are the least that make m[4] a section number rather than the closing 0xF7.
    const int slot = m.size() >= 6 ? slotOfSection(m[4]) : -1;
    started_ = true;
    if (slot < 0) {
        host_.recordSysEx(m, "loader", "start of an unknown section refused");
        send({0xF0, 0x7E, 0x48, 0x7F, 0x00, 0x7F, 0xF7});
        return;
    }
    // Compares the section number, not the slot: the last section is 0x10, so the script says 16
    // or 0x10.
    const bool refuse = faultsActive() && settings_.faults.refuseSection == m[4];
    if (refuse)
        ended_ = true;
    startedSlot_ = slot;
    // Closes any open section; data is refused until a new header sets slot_ again.
    slot_ = -1;
    host_.recordSysEx(m, "loader", refuse ? "section start refused (fault)" : "section start");
    send({0xF0, 0x7E, 0x48, 0x7F, m[4], static_cast<uint8_t>(refuse ? 0x7F : 0x00), 0xF7});
}

// Finds the slot a header after this start belongs to. With expected lengths 100, 0, 0, 50, a
// start at slot 1 leads to slot 3; 4 means everything left is empty. Without an expected image
// nothing is skipped.
int UpdateLoader::slotAfterSkipping(int slot) const
{
    // The editor skips empty sections without a start of their own.
    if (!expected_)
        return slot;
    while (slot < 4 && (*expected_)[static_cast<size_t>(slot)].empty()) {
        if (slot == 3)
            return 4;
        ++slot;
    }
    return slot;
}

void UpdateLoader::onHeader(const Bytes& m)
{
    // 21 bytes are four of prefix, eight nibbles of length, eight of packet count and the closing
    // 0xF7.
    if (m.size() != 21 || startedSlot_ < 0) {
        ack(false, "malformed section header", m);
        return;
    }
    uint32_t length = 0, packets = 0;
    for (size_t i = 0; i < 8; ++i) {
        // Nibbles come highest first: 0 0 0 0 1 2 3 4 reads as 0x1234.
        length = length << 4 | (m[4 + i] & 0x0F);
        packets = packets << 4 | (m[12 + i] & 0x0F);
    }
    const uint32_t size = static_cast<uint32_t>(packetSize_);
    const int slot = slotAfterSkipping(startedSlot_);
    // The test for size 0 must precede the division. The count is rounded up: 300 bytes at 128 per
    // packet need (300 + 127) / 128 = 3.
    if (slot > 3 || size == 0 || packets != (length + size - 1) / size ||
        (expected_ && (*expected_)[static_cast<size_t>(slot)].size() != length)) {
        ack(false, "section header does not fit", m);
        return;
    }
    // The sections skipped on the way were empty, and so arrived intact.
    for (int s = startedSlot_; s < slot; ++s)
        sectionOk_[static_cast<size_t>(s)] = true;
    slot_ = slot;
    sectionLength_ = length;
    sectionPackets_ = packets;
    nextPacket_ = 0;
    // A repeated header starts the section afresh instead of appending to what came before.
    rebuilt_[static_cast<size_t>(slot)].clear();
    ack(true, "section header: " + std::to_string(length) + " bytes in " + std::to_string(packets) + " packets", m);
}

void UpdateLoader::onData(const Bytes& m)
{
    // Each byte travels as two nibbles. The other eight bytes are four of prefix, the packet
    // number, two checksum nibbles and 0xF7, so a 128-byte packet makes a 264-byte message.
    const size_t width = 2u * static_cast<size_t>(packetSize_);
    // The packet number has only seven bits: packet 130 arrives as 2.
    if (slot_ < 0 || m.size() != width + 8 || m[4] != (nextPacket_ & 0x7F) || nextPacket_ >= sectionPackets_) {
        ack(false, "unexpected data packet", m);
        return;
    }
    auto& f = settings_.faults;
    // globalPacket_ runs on across sections: after a section of three packets, refusePacket = 4
    // hits the second packet of the next. It does not advance on refusal, so a resend is tested
    // against refuseTimes again.
    if (faultsActive() && f.refusePacket == globalPacket_ && (f.refuseTimes < 0 || refused_ < f.refuseTimes)) {
        ++refused_;
        ack(false, "packet refused (fault)", m);
        return;
    }
    uint8_t sum = 0;
    for (size_t i = 0; i < width; ++i) {
        if (m[5 + i] > 0x0F) {
            ack(false, "packet is not nibble-coded", m);
            return;
        }
        // The sum is over nibbles, not rebuilt bytes, and wraps at 256: 256 nibbles of 0x0F add up
        // to 0xF00, so the checksum is 0x00.
        sum = static_cast<uint8_t>(sum + m[5 + i]);
    }
    if (m[5 + width] != (sum >> 4) || m[6 + width] != (sum & 0x0F)) {
        ack(false, "packet checksum mismatch", m);
        return;
    }
    auto& out = rebuilt_[static_cast<size_t>(slot_)];
    // Joins nibbles, high one first. Past sectionLength_ only 0xFF fill may follow: the third
    // packet of a 300-byte section holds 44 bytes of data and 84 of fill.
    for (size_t i = 0; i < width; i += 2) {
        const uint8_t b = static_cast<uint8_t>(m[5 + i] << 4 | m[6 + i]);
        if (out.size() < sectionLength_)
            out.push_back(b);
        else if (b != 0xFF) {
            ack(false, "packet fill is not 0x0F", m);
            return;
        }
    }
    ++nextPacket_;
    ++globalPacket_;
    refused_ = 0;
    host_.recordSysEx(m, "loader", "packet " + std::to_string(nextPacket_ - 1));
    send(kAck);
}

void UpdateLoader::onEnd(const Bytes& m)
{
    if (m.size() != 6 || m[4] != 0x7B) {
        ack(false, "malformed end of data", m);
        return;
    }
    if (slot_ < 0) {
        // After a start whose section and every later one were empty.
        const int slot = slotAfterSkipping(startedSlot_);
        if (startedSlot_ < 0 || slot <= 3) {
            ack(false, "end of data without a section", m);
            return;
        }
        for (int s = startedSlot_; s < 4; ++s)
            sectionOk_[static_cast<size_t>(s)] = true;
        ack(true, "end of data: remaining sections empty", m);
        return;
    }
    const auto& got = rebuilt_[static_cast<size_t>(slot_)];
    // Without an expected image, a complete section is good enough; with one, the bytes must match
    // too.
    bool ok = nextPacket_ == sectionPackets_ && got.size() == sectionLength_;
    std::string note = "section " + std::to_string(slot_) + " rebuilt: " + std::to_string(got.size()) + " bytes";
    if (ok && expected_) {
        ok = got == (*expected_)[static_cast<size_t>(slot_)];
        note += ok ? ", identical to the image" : ", DIFFERS from the image";
    }
    sectionOk_[static_cast<size_t>(slot_)] = ok;
    // Both are cleared whatever the result, so the next section needs its own start. On a mismatch
    // the ack below also ends the transfer.
    slot_ = -1;
    startedSlot_ = -1;
    ack(ok, note, m);
}

void UpdateLoader::onChallengeRequest(const Bytes& m)
{
    const bool allSections = sectionOk_[0] && sectionOk_[1] && sectionOk_[2] && sectionOk_[3];
    if (!allSections) {
        ack(false, "challenge requested before every section arrived", m);
        return;
    }
    // A new request replaces the old challenge, so a reply is checked against the latest one.
    challenge_.clear();
    Bytes r{0xF0, 0x7E, 0x48, 0x07};
    uint32_t x = static_cast<uint32_t>(host_.nowMs()) * 2654435761u + 0x9E3779B9u;
    const int length = faultsActive() ? settings_.faults.challengeLength : 8;
    // onChallengeReply accepts only an 8-byte challenge, so any other length cannot be completed
    // and the next hello may begin again.
    if (length != 8)
        ended_ = true;
    for (int i = 0; i < length; ++i) {
        // One xorshift step per byte, seeded from the host clock; the low byte is used and sent as
        // two nibbles, high one first.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const uint8_t b = static_cast<uint8_t>(x);
        challenge_.push_back(b);
        r.push_back(b >> 4);
        r.push_back(b & 0x0F);
    }
    r.push_back(0xF7);
    host_.recordSysEx(m, "loader", "challenge of " + std::to_string(challenge_.size()) + " bytes");
    send(r);
}

void UpdateLoader::onChallengeReply(const Bytes& m)
{
    // 149 bytes are four of prefix, 16 nibbles of answer, the 128 scramble entries and the closing
    // 0xF7.
    if (!settings_.tables || m.size() != 149 || challenge_.size() != 8) {
        ack(false, settings_.tables ? "challenge reply does not fit" : "loader has no challenge tables", m);
        return;
    }
    const auto& t = *settings_.tables;
    bool ok = true;
    for (size_t i = 0; i < 8; ++i) {
        uint8_t x = static_cast<uint8_t>(~challenge_[i]);
        // k * i is at most 49, inside the 64-entry index table. For i = 0 the same entry is XORed
        // eight times and cancels out, so a first challenge byte of 0xA7 must come back as 0x58,
        // in nibbles 5 and 8.
        for (size_t k = 0; k < 8; ++k)
            x = static_cast<uint8_t>(x ^ static_cast<uint8_t>(~t.scramble[t.index[k * i]]));
        ok = ok && m[4 + 2 * i] == (x >> 4) && m[5 + 2 * i] == (x & 0x0F);
    }
    for (size_t i = 0; i < 128; ++i)
        ok = ok && m[20 + i] == t.scramble[i];
    // Assigned rather than only set, so a wrong reply also withdraws an earlier pass.
    challengePassed_ = ok;
    ack(ok, ok ? "challenge answered" : "challenge reply wrong", m);
}

}  // namespace vu::loader
