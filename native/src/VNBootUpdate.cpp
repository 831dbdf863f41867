/*
 * Loads the packs an INI description names and sends them to the unit one at a time, never having
 * more than one message unanswered. Host ticks run step(), which sends the next message or checks
 * for a timeout; status packets run handleBootReply(), which only records what the next tick may
 * send. Both sides change the front pack and the flags under mutex_. Outgoing packets and progress
 * calls are queued in outbox_ while the lock is held and drained after it is released, so a
 * callback can call back into this object without deadlock.
 */
#include "VNBootUpdate.h"

#include <memory>

#include "VNBootUpdateIni.h"
#include "VNFraming.h"
#include "VNPacketReceiver.h"
#include "VNRegularFile.h"

using VNFraming::kBootPackEnd;
using VNFraming::kBootPackHeader;
using VNFraming::kBootPacket;

int32_t VNBootUpdate::loadPacks(const std::string& iniPath, std::deque<BootPack>& packs, std::string* why)
{
    auto say = [why](const std::string& text) {
        if (why != nullptr)
            *why = text;
    };
    // Cleared first and filled only after the last pack has loaded, so a failure leaves the caller
    // with no packs rather than some of them.
    packs.clear();
    BootDescription d;
    if (BootDescription::read(iniPath, d) != 0) {
        say("cannot read " + iniPath);
        return -2;
    }
    if (d.firmwareNum <= 0 || static_cast<size_t>(d.firmwareNum) != d.patches.size()) {
        say("FirmwareNum does not match the Patch entries");
        return -3;
    }
    // A pack without its load address would be written to address 0.
    if (d.bases.size() < d.patches.size()) {
        say("a pack has no Base");
        return -3;
    }
    std::deque<BootPack> loaded;
    for (size_t i = 0; i < d.patches.size(); ++i) {
        const std::string path = bootPackPath(iniPath, d.patches[i]);
        if (path.empty()) {
            say("Patch \"" + d.patches[i] + "\" leaves the description's folder");
            return -1;
        }
        std::vector<uint8_t> bytes;
        const vnfile::ReadStatus status = vnfile::readRegularFile(path, BootPack::kMaxFileBytes, bytes);
        if (status == vnfile::ReadStatus::TooLarge) {
            say(path + " is larger than a pack can describe");
            return -1;
        }
        if (status != vnfile::ReadStatus::Ok) {
            say("cannot open " + path + " (" + vnfile::describe(status) + ")");
            return -1;
        }
        if (bytes.empty())
            continue;  // nothing to upload for an empty pack
        // ID and Mark entries are optional and default to 0. Base has no such default: the check
        // above guarantees that bases[i] exists.
        auto entry = [](const std::vector<int32_t>& v, size_t k) { return k < v.size() ? v[k] : 0; };
        loaded.push_back(BootPack::fromBytes(std::move(bytes), static_cast<uint8_t>(entry(d.ids, i)),
                                             static_cast<uint8_t>(entry(d.marks, i)), d.bases[i]));
    }
    packs = std::move(loaded);
    return 0;
}

VNBootUpdate::ChunkReader VNBootUpdate::chunkReader()
{
    // std::function needs a copyable target, so the receiver is shared: copies of the reader
    // continue the same half-received packet.
    auto receiver = std::make_shared<VNPacketReceiver>();
    return [receiver](const uint8_t* m, size_t n, uint32_t& address, std::vector<uint8_t>& body) {
        // Loader messages (F0 7E 48 ...) are never chunks.
        if (m == nullptr || n < 2 || m[1] != 0x21)
            return false;
        const auto r = receiver->feed(m, n, false);
        if (r.kind != VNPacketReceiver::Result::Special)
            return false;
        address = r.id;
        body.assign(r.data, r.data + r.length);
        return true;
    };
}

VNBootUpdate::VNBootUpdate(std::deque<BootPack> packs, SendPacketFn send, ChunkReader reader, Clock clock)
    : packs_(std::move(packs)), send_(std::move(send)), reader_(std::move(reader)), clock_(std::move(clock))
{
    // A caller may pass its own clock to control the timeout; without one the steady clock is
    // used, which wall-clock changes do not move.
    if (!clock_)
        clock_ = [] { return std::chrono::steady_clock::now(); };
    lastActivity_ = clock_();
}

void VNBootUpdate::setProgress(ProgressFn progress)
{
    std::lock_guard lock(mutex_);
    progress_ = std::move(progress);
}

size_t VNBootUpdate::packsLeft() const
{
    std::lock_guard lock(mutex_);
    return packs_.size();
}

bool VNBootUpdate::finished() const
{
    std::lock_guard lock(mutex_);
    return finished_;
}

bool VNBootUpdate::waitingForPackEnd() const
{
    std::lock_guard lock(mutex_);
    return waitingForPackEnd_;
}

void VNBootUpdate::sendPacket(uint32_t address, std::vector<uint8_t> payload)
{
    // Restarts the silence timeout, which therefore runs from the last message sent or status
    // received, whichever is later.
    lastActivity_ = clock_();
    if (send_)
        outbox_.push([s = send_, address, p = std::move(payload)] { s(address, p); });
}

void VNBootUpdate::finishBoot(int32_t code)
{
    // Later ticks and replies return early once this is set, so the final code is reported once.
    // Packs not yet acknowledged stay in packs_, and packsLeft() still counts them after a
    // failure.
    finished_ = true;
    waitingForPackEnd_ = false;
    if (progress_)
        outbox_.push([p = progress_, code] { p(code, 0, 0, kProgressSource); });
}

void VNBootUpdate::step()
{
    if (finished_)
        return;
    // Reached on the tick after the last pack end was acknowledged, or on the first tick when
    // there was nothing to send.
    if (packs_.empty()) {
        finishBoot(0);
        return;
    }
    BootPack& pack = packs_.front();
    // A finished pack waits only once its pack end has gone out; before that, states 1 and 2 mean
    // a header or packet is still unanswered.
    const bool awaiting = pack.done ? waitingForPackEnd_ : (pack.state == 1 || pack.state == 2);
    if (awaiting) {
        if (clock_() - lastActivity_ > kStatusTimeout)
            finishBoot(-1);
        return;
    }
    if (pack.done) {
        waitingForPackEnd_ = true;
        sendPacket(kBootPackEnd, pack.endPayload());
    } else if (pack.state == 0) {
        pack.state = 1;
        sendPacket(kBootPackHeader, pack.headerPayload());
    } else if (pack.state == -1 && pack.packetsLeft()) {
        // State -1 is set by a good status alone, so each acknowledgement releases one packet.
        pack.state = 2;
        sendPacket(kBootPacket, pack.packetPayload(pack.nextPacket));
        ++pack.nextPacket;
        pack.bytesSent += BootPack::kBytesPerPacketSent;
        if (progress_)
            outbox_.push([p = progress_, done = pack.bytesSent, total = pack.size] { p(1, done, total, kProgressSource); });
    }
}

void VNBootUpdate::handleBootReply(uint32_t statusWord)
{
    {
        std::lock_guard lock(mutex_);
        if (finished_ || packs_.empty())
            return;
        lastActivity_ = clock_();
        // The high half must be 1 and the low half is the code: 0x0001000A is code 10 and moves
        // the upload on, while 0x0002000A ends it with -1.
        if ((statusWord >> 16) != 1) {
            finishBoot(-1);
        } else {
            const uint32_t low = statusWord & 0xFFFF;
            BootPack& pack = packs_.front();
            if (low == 10 || low == 12) {
                // A 2,500-byte pack has three packets: the replies to the header and to the first
                // two packets set state -1, and the reply to the third finds none left, so the
                // next tick sends the pack end.
                if (!pack.packetsLeft())
                    pack.done = true;
                else
                    pack.state = -1;
            } else if (low == 11 && pack.done) {
                // Code 11 counts only for a pack whose packets have all been acknowledged. Popping
                // it makes the next pack, still in state 0, start with its header.
                packs_.pop_front();
                waitingForPackEnd_ = false;
            }
        }
    }
    outbox_.drain();
}

void VNBootUpdate::onIncoming(const uint8_t* sysex, size_t length)
{
    if (!reader_ || sysex == nullptr)
        return;
    uint32_t address = 0;
    std::vector<uint8_t> body;
    if (reader_(sysex, length, address, body))
        onSpecialPacket(address, body.data(), body.size());
}

void VNBootUpdate::onSpecialPacket(uint32_t address, const uint8_t* body, size_t length)
{
    // The status word sits in payload bytes 8-11; a shorter reply says nothing.
    if (!VNFraming::isSpecialId(address) || body == nullptr || length < 12)
        return;
    handleBootReply(static_cast<uint32_t>(body[8]) | static_cast<uint32_t>(body[9]) << 8 |
                    static_cast<uint32_t>(body[10]) << 16 | static_cast<uint32_t>(body[11]) << 24);
}

void VNBootUpdate::tick(int type)
{
    // Other tick types are ignored, so they neither send anything nor check the timeout.
    if (type != 1)
        return;
    {
        std::lock_guard lock(mutex_);
        step();
    }
    outbox_.drain();
}
