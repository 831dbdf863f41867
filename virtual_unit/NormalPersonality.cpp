/*
 * Turns incoming SysEx into answers from the emulated unit: a message is sorted into direct frame,
 * chunk or foreign SysEx, chunks are joined into a packet, and its body is unpacked, recorded and
 * handed to a handler found by address. Handlers read and change the UnitState shared through
 * ctx_, and their answers go out through reply, where the active faults bend delay, size, chunk
 * content and order. handlePacket has to set handlingAddress_ before it runs a handler, since the
 * generic ones answer under it. Ticks run beside this path and push level packets directly to the
 * host.
 */
#include "NormalPersonality.h"

#include <sstream>
#include <utility>

#include "UnitCodec.h"

namespace vu {

namespace {

// The flag picks the handler table: kWrite goes to the write handlers, and any other value, not
// just kRequest, is looked up among the requests.
constexpr uint8_t kRequest = 0x11;
constexpr uint8_t kWrite = 0x12;

// Splits a version at its dots into numbers, so "V1.0.3" gives 1, 0, 3 and "1.x.2" gives 1, 0, 2.
// A dot at the very end adds no part, because getline finds nothing behind it.
std::vector<int> versionParts(const std::string& text)
{
    std::string t = text;
    // A text carrying a V or B loses its first character.
    if (t.find('V') != std::string::npos || t.find('B') != std::string::npos)
        t = t.substr(1);
    std::vector<int> parts;
    std::stringstream ss(t);
    std::string part;
    while (std::getline(ss, part, '.')) {
        int v = 0;
        // At most eight digits, so stoi cannot overflow an int. An empty or longer part stays 0.
        bool number = !part.empty() && part.size() < 9;
        for (char c : part)
            number = number && c >= '0' && c <= '9';
        if (number)
            v = std::stoi(part);
        // Pushed even when the part is no number, so that the parts behind it keep their places in
        // the comparison.
        parts.push_back(v);
    }
    return parts;
}

// The value means something only when ok comes back true, so callers test ok before the range.
int32_t readIndex(const Bytes& payload, bool& ok)
{
    ByteReader r(payload);
    const int32_t v = r.i32();
    ok = r.ok();
    return v;
}

}  // namespace

// The generator is seeded from ctx_ because the parameter has already been moved from. This relies
// on ctx_ being declared before changeRng_ in the class. The same seed gives the same run of
// changes made on the unit.
NormalPersonality::NormalPersonality(UnitHost& host, NormalContext context)
    : host_(host), ctx_(std::move(context)), changeRng_(ctx_.seed)
{
}

void NormalPersonality::onConnected()
{
    // Chunks left over from an earlier connection must not be joined with those of the new one.
    assembler_.reset();
    ctx_.state.modifiedNews = false;
    // Due at once: with meters switched on, the first tick after connecting sends levels instead
    // of waiting a whole interval.
    nextMeterAt_ = host_.nowMs();
}

void NormalPersonality::onTick(int64_t nowMs)
{
    sendUnasked(nowMs);
    // A playing unit pushes its input and output levels unasked.
    const int interval = host_.options().meterIntervalMs;
    if (interval <= 0 || nowMs < nextMeterAt_)
        return;
    // Counted from now and not from the missed time, so a late tick sends one packet and no burst.
    // With an interval of 100, a packet due at 1000 but sent at 1250 is followed by one at 1350.
    nextMeterAt_ = nowMs + interval;
    ++meterPhase_;
    ByteWriter w;
    // Four made-up levels from 0 to 99 that move with every packet: phase 1 gives 7, 20, 33 and
    // 46, phase 2 gives 14, 27, 40 and 53.
    for (uint32_t k = 0; k < 4; ++k)
        w.i32(static_cast<int32_t>((meterPhase_ * 7 + k * 13) % 100));
    // Does not pass through reply, so no reply plan is drawn up for it.
    host_.sendPacket(0x3000006, w.take(), 0x12);
}

// The earlier of the next unasked message and the next meter packet. With meters off only the
// unasked one counts, and an empty result means there is nothing to wait for.
std::optional<int64_t> NormalPersonality::nextTickAt() const
{
    const std::optional<int64_t> unasked = nextUnaskedAt();
    if (host_.options().meterIntervalMs <= 0)
        return unasked;
    return unasked ? std::min(*unasked, nextMeterAt_) : nextMeterAt_;
}

// Compares part by part as numbers, so "1.0.10" is above "1.0.9". A missing part counts as 0,
// which makes "1.0" equal to "1.0.0".
int NormalPersonality::compareVersion(const std::string& a, const std::string& b)
{
    const auto pa = versionParts(a);
    const auto pb = versionParts(b);
    for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const int x = i < pa.size() ? pa[i] : 0;
        const int y = i < pb.size() ? pb[i] : 0;
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

// The edit buffer and not the stored entry: what handlers change through this pointer reaches the
// preset list only when a save copies it there. It is never null here.
UnitPreset* NormalPersonality::currentPreset()
{
    return &ctx_.state.edit;
}

void NormalPersonality::note(uint32_t address, const std::string& text)
{
    PacketRecord r;
    r.timeMs = host_.nowMs();
    r.address = address;
    r.kind = "note";
    r.note = text;
    ctx_.record(std::move(r));
}

// Leaves one record for a message or finished packet, whatever became of it. A chunk that only
// continues a packet leaves none, so the record counts packets and not chunks.
void NormalPersonality::onSysEx(const Bytes& message)
{
    PacketRecord rec;
    rec.timeMs = host_.nowMs();
    // Direct frames are recorded and never answered. They do not touch assembler_, so one that
    // arrives between two chunks does not break the packet being joined.
    if (wire::isDirectFrame(message)) {
        const auto frame = wire::parseDirectFrame(message);
        rec.kind = "direct";
        if (!frame) {
            rec.kind = "malformed";
            rec.payload = message;
            rec.note = "direct frame does not parse";
            ctx_.record(std::move(rec));
            return;
        }
        rec.address = frame->address;
        rec.flag = frame->kind;
        rec.payload = frame->data;
        // A wrong checksum only adds a note. The record stays "direct", since the frame itself
        // could be read.
        if (!frame->checksumOk)
            rec.note = "direct frame checksum mismatch";
        else if (frame->address == wire::kSoftStatePing)
            rec.note = "soft-state poll: the normal firmware stays silent";
        ctx_.record(std::move(rec));
        return;
    }

    wire::ChunkError error = wire::ChunkError::None;
    const auto chunk = wire::parseChunk(message, &error);
    if (!chunk) {
        rec.kind = error == wire::ChunkError::NotAChunk ? "sysex" : "malformed";
        rec.payload = message;
        rec.note = error == wire::ChunkError::NotAChunk ? "not for the normal firmware" : "chunk does not parse";
        // A broken chunk spoils the packet being joined, so what was collected is dropped. A
        // foreign SysEx is no part of that packet and leaves it alone.
        if (error != wire::ChunkError::NotAChunk)
            assembler_.reset();
        ctx_.record(std::move(rec));
        return;
    }
    auto result = assembler_.feed(*chunk);
    if (result.status == PacketAssembler::Status::Incomplete)
        return;
    if (result.status == PacketAssembler::Status::Malformed) {
        rec.kind = "malformed";
        rec.address = result.address;
        // The flag comes from the last chunk, because a packet that failed to join has none of its
        // own to offer.
        rec.flag = chunk->flag;
        rec.note = result.reason;
        ctx_.record(std::move(rec));
        return;
    }

    const ReceivedPacket& packet = result.packet;
    Bytes payload;
    // The body is taken as it is when it is empty, when the address is a special one or when
    // compression is off. Otherwise it must decompress, and a body that does not is recorded in
    // its raw form and gets no answer.
    if (packet.body.empty() || wire::isSpecialAddress(packet.address) || !ctx_.compress) {
        payload = packet.body;
    } else if (!wire::lzoDecompress(packet.body.data(), packet.body.size(), payload)) {
        rec.kind = "malformed";
        rec.address = packet.address;
        rec.flag = packet.flag;
        rec.payload = packet.body;
        rec.note = "body does not decompress";
        ctx_.record(std::move(rec));
        return;
    }
    rec.address = packet.address;
    rec.flag = packet.flag;
    rec.kind = packet.flag == kRequest ? "request" : packet.flag == kWrite ? "write" : "packet";
    rec.payload = payload;
    // Recorded before it is handled, so that the notes a handler writes follow the packet that
    // caused them.
    ctx_.record(std::move(rec));
    handlePacket(packet.address, packet.flag, payload);
}

// The order of the tests counts: a vanishing or ignoring fault ends the packet before a list fault
// can refuse it, and a packet stopped by any of the three is not counted in writesSeen_ and
// triggers no change on the unit.
void NormalPersonality::handlePacket(uint32_t address, uint8_t flag, const Bytes& payload)
{
    if (ctx_.faults.vanishOnRequest(address)) {
        note(address, "vanishing instead of answering");
        host_.vanish();
        return;
    }
    if (ctx_.faults.ignorePacket(address)) {
        note(address, "ignored by fault: not applied, not answered");
        return;
    }
    if (flag == kWrite && refuseByListFault(address, payload))
        return;
    // With unitChangeEvery at 3, the third, sixth and ninth write each find a change already made
    // on the unit. The counter stands still while the setting is 0.
    if (flag == kWrite && ctx_.unitChangeEvery > 0 && ++writesSeen_ % static_cast<uint64_t>(ctx_.unitChangeEvery) == 0)
        changeOnUnit(changeRng_);
    // Set after changeOnUnit, which leaves the address of its own change here. Set any earlier, it
    // would make the handler confirm under the wrong address.
    handlingAddress_ = address;
    const auto& table = flag == kWrite ? writeHandlers() : requestHandlers();
    const auto it = table.find(address);
    if (it != table.end()) {
        it->second(*this, payload, flag);
        announceModified();
        return;
    }
    note(address, "no handler: not answered");
}

// Faults are applied in layers. Truncation shortens the payload before the packet is built, so the
// receiver gets a whole packet with too little in it. Cutting, corrupting and misordering work on
// the finished chunks and so damage the transfer itself.
void NormalPersonality::reply(uint32_t address, Bytes payload, uint8_t flag)
{
    ReplyPlan plan = ctx_.faults.planReply(address);
    // The extra delay is taken and cleared in one step, before the drop test, so even a dropped
    // reply uses it up and it cannot slip into a later one.
    plan.delayMs += std::exchange(extraReplyDelayMs_, 0);
    if (plan.drop) {
        note(address, "reply dropped by fault");
        return;
    }
    if (plan.unknownAddress)
        host_.sendPacket(*plan.unknownAddress, Bytes{1, 2, 3, 4}, flag, plan.delayMs);
    // A limit at or above the payload's size changes nothing. A negative one becomes a huge size_t
    // and so has no effect either.
    if (plan.truncateTo && static_cast<size_t>(*plan.truncateTo) < payload.size())
        payload.resize(static_cast<size_t>(*plan.truncateTo));

    const Bytes packet = wire::buildPacket(address, payload, ctx_.compress);
    // Measured on the built packet, so with compression on it is the packed size that counts.
    if (packet.size() > wire::kMaxPacketBytes) {
        note(address, "reply too long for the wire: not sent");
        return;
    }
    std::vector<Bytes> chunks = wire::splitPacket(packet, flag);
    // A cut after 2 of 5 chunks sends chunks 0 and 1; a cut after 0 sends none, which is why the
    // steps below allow for an empty list.
    if (plan.cutAfter && static_cast<size_t>(*plan.cutAfter) < chunks.size())
        chunks.resize(static_cast<size_t>(*plan.cutAfter));
    // One is added to a byte and the sum kept to seven bits, so the byte is sure to differ and
    // remains a legal SysEx data byte: 0x7F becomes 0x00. Chunk numbers outside the list are
    // skipped.
    for (int k : plan.corruptChunks)
        if (k >= 0 && static_cast<size_t>(k) < chunks.size())
            chunks[static_cast<size_t>(k)][7] = static_cast<uint8_t>((chunks[static_cast<size_t>(k)][7] + 1) & 0x7F);
    // With two or more chunks the last two change places. A single chunk has nothing to swap with,
    // so its offset is rewritten instead: 0x37 is 55 and 0x01 counts 128, together 183.
    if (plan.misorder) {
        if (chunks.size() >= 2) {
            std::swap(chunks[chunks.size() - 2], chunks[chunks.size() - 1]);
        } else if (!chunks.empty()) {
            chunks[0][11] = 0x37;  // offset 183: a continuation nobody started
            chunks[0][12] = 0x01;
        }
    }
    // Chunk numbers here count after cutting and swapping. Repeating chunk 1 of three sends 0, 1,
    // 1, 2, while duplicate sends the whole sequence twice, a direct frame behind the first chunk
    // included.
    std::vector<Bytes> sequence;
    for (size_t i = 0; i < chunks.size(); ++i) {
        sequence.push_back(chunks[i]);
        if (std::find(plan.repeatChunks.begin(), plan.repeatChunks.end(), static_cast<int>(i))
            != plan.repeatChunks.end())
            sequence.push_back(chunks[i]);
        if (i == 0 && plan.directMid)
            sequence.push_back(wire::buildDirectFrame(*plan.directMid, Bytes{0, 0, 0, 1}, 0));
    }
    for (int round = 0; round < (plan.duplicate ? 2 : 1); ++round)
        for (const Bytes& m : sequence)
            host_.sendSysEx(m, plan.delayMs);
}

void NormalPersonality::announceModified()
{
    UnitState& s = ctx_.state;
    // The news is cleared before the option is looked at, so with announcing off it is dropped and
    // not saved up for later.
    if (!std::exchange(s.modifiedNews, false) || !host_.options().announceModified)
        return;
    // Behind the reply that caused it, as the unit's own status message.
    host_.sendPacket(0x3000003, ByteWriter().i32(s.modified).take(), kWrite);
}

// ackedAddress only picks the delay and labels the note. The packet itself goes out under the
// operation result's address, so reply looks up its faults for that address and not for the
// write's.
void NormalPersonality::replyOperationResult(uint32_t ackedAddress, Bytes payload)
{
    extraReplyDelayMs_ = ctx_.faults.ackDelayMs(ackedAddress);
    if (extraReplyDelayMs_ > 0)
        note(ackedAddress, "operation result delayed by fault");
    reply(0x6000000, std::move(payload), kWrite);  // operationResult
}

// The slot's own cost is left out: if the other slots take 700 of 1000, the answer is 300 whatever
// this slot runs now. An overspent budget answers 0.
int NormalPersonality::dspLeftFor(int slot)
{
    return std::max(0, kDspBudget - dspUsedBy(slot));
}

// No slot has number -1, so every slot is counted. The result is not held at 0, because
// checkDspBudget needs to see it go negative.
int NormalPersonality::dspBudgetLeft() { return kDspBudget - dspUsedBy(-1); }

int NormalPersonality::dspUsedBy(int slot)
{
    // What the slots of the current preset other than `slot` take of the budget.
    const UnitState& s = ctx_.state;
    const UnitPreset& p = s.edit;
    int used = 0;
    for (int other = 0; other < p.slotCount(); ++other) {
        if (other == slot)
            continue;
        const int category = p.mod[static_cast<size_t>(other)];
        const CatalogueCategory* cat = ctx_.catalogue.category(category);
        // A slot whose category is unknown or has no cost row takes nothing from the budget.
        if (!cat || category < 0 || static_cast<size_t>(category) >= s.dspCosts.size())
            continue;
        for (size_t m = 0; m < cat->models.size(); ++m)
            if (cat->models[m].code == p.alg[static_cast<size_t>(other)]) {
                // Costs are found by the model's position in its category's list, not by its code,
                // so the cost rows must keep the catalogue's order. A model beyond the end of its
                // row costs nothing.
                const auto& row = s.dspCosts[static_cast<size_t>(category)];
                used += m < row.size() ? row[m] : 0;
                break;
            }
    }
    return used;
}

// ---- Reply layouts

Bytes NormalPersonality::presetListPayload(const UnitState& s, int bytes)
{
    // For 300 presets, ids (600 bytes), names (5100) and styles (3000) make 8700 bytes. Authors
    // add 6000 to reach 14700 and infos another 15000 to reach 29700, which are the two thresholds
    // below. A size between them gets the smaller layout: 20000 brings authors but no infos.
    // Styles come last in each layout, so their offset depends on it.
    ByteWriter w;
    for (int i = 0; i < UnitState::kPresetCount; ++i)
        w.i16(s.presetIds[static_cast<size_t>(i)]);
    for (const auto& p : s.presets)
        w.text(p.name, 17);
    if (bytes >= 14700)
        for (const auto& p : s.presets)
            w.text(p.author, 20);
    if (bytes >= 29700)
        for (const auto& p : s.presets)
            w.text(p.info, 50);
    for (const auto& p : s.presets)
        w.text(p.style, 10);
    return w.take();
}

Bytes NormalPersonality::ioSettingsPayload(const UnitState& s, const std::string& firmwareVersion)
{
    // Only the copy is shortened; the state keeps its other items.
    Bytes b = s.io;
    // The Stage firmware up to 1.0.3 knows only the first thirteen items.
    if (s.layout.name == "Corvane II Stage" && compareVersion(firmwareVersion, "1.0.3") != 1)
        b.resize(13);
    return b;
}

// The switch and the output choice travel as floats here like the bands, although the writes for
// them carry integers.
Bytes NormalPersonality::eqPayload(const UnitState& s)
{
    ByteWriter w;
    w.f32(s.eqSwitch ? 1.0f : 0.0f);
    for (float v : s.eq)
        w.f32(v);
    w.f32(static_cast<float>(s.eqOutput));
    return w.take();
}

Bytes NormalPersonality::drumPayload(const UnitState& s)
{
    // Six bytes in all. The tempo takes two of them because its writes allow up to 300, more than
    // a byte can hold.
    ByteWriter w;
    w.u8(s.drumSync).u8(s.drumVolume).i16(s.drumTempo).u8(s.drumPattern).u8(s.drumPlay);
    return w.take();
}

Bytes NormalPersonality::irNamesPayload(const UnitState& s)
{
    ByteWriter w;
    // An empty name becomes 32 bytes of 0xFF, which marks a free slot and keeps the following
    // names at multiples of 32.
    for (const auto& name : s.userIrNames) {
        if (name.empty())
            w.fill(0xFF, 32);
        else
            w.text(name, 32);
    }
    return w.take();
}

Bytes NormalPersonality::dspCostPayload(const UnitState& s)
{
    ByteWriter w;
    // Each row is led by its length, so a reader can step through categories with different
    // numbers of models.
    for (const auto& row : s.dspCosts) {
        w.i16(static_cast<int>(row.size()));
        for (int c : row)
            w.i16(c);
    }
    return w.take();
}

Bytes NormalPersonality::presetPayload(const UnitState& s, int index)
{
    // Reads the stored preset, so unsaved edits do not show. The index is not tested here; it must
    // be in range already.
    ByteWriter w;
    w.i32(index).bytes(s.preset(index).toStream(s.layout));
    return w.take();
}

Bytes NormalPersonality::fsChunkBody(const UnitPreset& p)
{
    // The three lists follow each other without counts, so the reader has to know their lengths
    // from the variant.
    ByteWriter w;
    for (auto v : p.fsClick)
        w.i8(v);
    for (auto v : p.fsHold)
        w.i8(v);
    for (auto v : p.fsComb)
        w.i8(v);
    return w.take();
}

// ---- Requests

const std::map<uint32_t, NormalPersonality::Handler>& NormalPersonality::requestHandlers()
{
    using P = NormalPersonality;
    // Makes a handler from a layout function that needs nothing but the state. It answers under
    // handlingAddress_, so the address stands only in the table.
    auto simple = [](Bytes (*make)(const UnitState&)) {
        return [make](P& u, const Bytes&, uint8_t flag) { u.reply(u.handlingAddress_, make(u.ctx_.state), flag); };
    };
    // Built on the first call and shared by all instances, which is why handlers get the
    // personality as an argument and capture none.
    static const std::map<uint32_t, Handler> table = {
        {0x90000, [](P& u, const Bytes&, uint8_t flag) {
             u.reply(0x90000, ByteWriter().i16(u.ctx_.state.currentPreset).take(), flag);
         }},
        {0x1000000, [](P& u, const Bytes& payload, uint8_t flag) {
             bool ok = false;
             const int32_t index = readIndex(payload, ok);
             if (!ok || index < 0 || index >= UnitState::kPresetCount)
                 return u.note(0x1000000, "preset index out of range: not answered");
             // Asking for another preset loads it; the current one comes
             // as it is being edited (its unsaved changes included).
             if (index != u.ctx_.state.currentPreset)
                 u.ctx_.state.load(index);
             // Sent from the edit buffer in both cases, after the load if there was one.
             u.reply(0x1000000, ByteWriter().i32(index).bytes(u.ctx_.state.edit.toStream(u.ctx_.state.layout)).take(),
                     flag);
         }},
        {0x1000001, [](P& u, const Bytes& payload, uint8_t flag) {
             bool ok = false;
             const int32_t index = readIndex(payload, ok);
             if (!ok || index < 0 || index >= UnitState::kPresetCount)
                 return u.note(0x1000001, "preset index out of range: not answered");
             // Unlike 0x1000000, this reads the stored preset and switches nothing.
             u.reply(0x1000001, presetPayload(u.ctx_.state, index), flag);
         }},
        {0x3000001, [](P& u, const Bytes&, uint8_t flag) {
             u.reply(0x3000001, ByteWriter().i16(u.ctx_.state.currentScene).i16(0).take(), flag);
         }},
        {0x1080000, [](P& u, const Bytes&, uint8_t flag) {
             u.reply(0x1080000, presetListPayload(u.ctx_.state, u.ctx_.presetListBytes), flag);
         }},
        {0x3000005, [](P& u, const Bytes&, uint8_t flag) {
             const std::string v = u.host_.firmwareVersion();
             // The field is one byte wider than the string, so the text never fills it completely.
             u.reply(0x3000005, ByteWriter().text(v, v.size() + 1).take(), flag);
         }},
        {0xA0000, simple(&P::drumPayload)},
        {0x3000003, [](P& u, const Bytes&, uint8_t flag) {
             u.reply(0x3000003, ByteWriter().i32(u.ctx_.state.modified).take(), flag);
         }},
        {0x4000003, simple(&P::irNamesPayload)},
        {0x300000A, simple(&P::dspCostPayload)},
        {0x500000F, [](P& u, const Bytes&, uint8_t flag) {
             if (u.ctx_.faults.heartbeatSilenced(u.host_.nowMs() - u.ctx_.plugTime))
                 return u.note(0x500000F, "heartbeat silenced by fault");
             u.reply(0x500000F, ByteWriter().i32(1).take(), flag);
         }},
        {0x10000, [](P& u, const Bytes&, uint8_t flag) {
             u.reply(0x10000, ioSettingsPayload(u.ctx_.state, u.host_.firmwareVersion()), flag);
         }},
        {0x20000, [](P& u, const Bytes&, uint8_t flag) { u.reply(0x20000, u.ctx_.state.usbAudio, flag); }},
        {0x30000, simple(&P::eqPayload)},
        {0x60000, [](P& u, const Bytes&, uint8_t flag) { u.reply(0x60000, u.ctx_.state.midi, flag); }},
        {0x70000, [](P& u, const Bytes&, uint8_t flag) { u.reply(0x70000, u.ctx_.state.controllers, flag); }},
        {0x80000, [](P& u, const Bytes&, uint8_t flag) { u.reply(0x80000, u.ctx_.state.display, flag); }},
        {0x1030000, [](P& u, const Bytes&, uint8_t flag) {
             u.reply(0x1030000, fsChunkBody(u.ctx_.state.edit), flag);
         }},
        {0x1060000, [](P& u, const Bytes&, uint8_t flag) {
             const UnitPreset& p = u.ctx_.state.edit;
             ByteWriter w;
             w.i8(p.expState[0]).i8(p.expState[1]);
             for (auto v : p.expTarget)
                 w.i8(v);
             for (auto v : p.expParam)
                 w.i8(v);
             // The three lists go out whole, one after another, as the raw 32-bit patterns the
             // preset holds.
             for (const auto* list : {&p.expMin, &p.expMax, &p.expCurve})
                 for (uint32_t v : *list)
                     w.i32(v);
             u.reply(0x1060000, w.take(), flag);
         }},
        {0x105000B, [](P& u, const Bytes&, uint8_t flag) {
             const UnitPreset& p = u.ctx_.state.edit;
             // Ten bytes with the same layout as the summary sent after routing writes; the two
             // must change together.
             u.reply(0x105000B,
                     ByteWriter()
                         .i16(p.inputSource[0]).i16(p.inputSource[1]).i16(p.outputSource[0]).i16(p.outputSource[1])
                         .i8(p.splitAddr).i8(p.mixAddr).take(),
                     flag);
         }},
        {0x10A0003, [](P& u, const Bytes& payload, uint8_t flag) {
             bool ok = false;
             const int32_t slot = readIndex(payload, ok);
             if (!ok || slot < 0 || slot >= u.ctx_.state.layout.slots)
                 return u.note(0x10A0003, "slot out of range: not answered");
             u.reply(0x10A0003, ByteWriter().i32(slot).f32(static_cast<float>(u.dspLeftFor(slot))).take(), flag);
         }},
        {0x2000004, [](P& u, const Bytes&, uint8_t flag) {
             ByteWriter w;
             for (const auto& n : u.ctx_.state.userTemplateNames)
                 w.text(n, 12);
             u.reply(0x2000004, w.take(), flag);
         }},
        {0x5000010, [](P& u, const Bytes&, uint8_t flag) {
             const auto& log = u.ctx_.state.log;
             u.reply(0x5000010, ByteWriter().i32(static_cast<int64_t>(log.size())).bytes(log).take(), flag);
         }},
    };
    return table;
}

}  // namespace vu
