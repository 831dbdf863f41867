/*
 * Runs the unit behind its link: messages come in, the current personality answers, and answers
 * leave when they are due. receive() and tick() call the personality, whose replies come back
 * through Host into outbox_, and takeDue() empties that queue by time. Host only notes a request
 * to restart or leave the bus; applyPending() acts on it once the handler has returned, and tick()
 * later builds the next personality. One mutex guards this state: the entry points that change it
 * take the lock, while helpers such as queue(), addRecord() and unplugLocked() expect it to be
 * held.
 */
#include "VirtualUnit.h"

#include "StateSeed.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include "NormalPersonality.h"
#include "UnitCodec.h"
#include "loader/LoaderPersonality.h"

namespace vu {

// The personalities' view of the unit. Every call arrives with the unit's
// lock held (personalities are only called from inside VirtualUnit).
class VirtualUnit::Host final : public UnitHost {
public:
    explicit Host(VirtualUnit& unit) : unit_(unit) {}
    void sendSysEx(const Bytes& message, int64_t delayMs) override { unit_.queue(message, delayMs); }
    void sendPacket(uint32_t address, const Bytes& payload, uint8_t flag, int64_t delayMs) override
    {
        unit_.queuePacket(address, payload, flag, delayMs);
    }
    // Only noted here: acting at once would unplug the unit in the middle of the personality's own
    // handler. A second request in the same call replaces the first.
    void switchPersonality(PersonalityKind kind) override { unit_.pendingSwitch_ = kind; }
    void restartAsNormal(const std::string& firmwareVersion) override
    {
        unit_.pendingSwitch_ = PersonalityKind::Normal;
        unit_.pendingVersion_ = firmwareVersion;
    }
    void vanish() override { unit_.pendingVanish_ = true; }
    int64_t nowMs() const override { return unit_.clock_->nowMs(); }
    const VirtualUnitOptions& options() const override { return unit_.options_; }
    std::string firmwareVersion() const override { return unit_.firmwareVersion_; }
    void recordSysEx(const Bytes& message, const std::string& kind, const std::string& note) override
    {
        PacketRecord r;
        r.timeMs = nowMs();
        r.port = unit_.unitPort();
        r.kind = kind;
        r.payload = message;
        r.note = note;
        unit_.addRecord(std::move(r));
    }

private:
    VirtualUnit& unit_;
};

VirtualUnit::VirtualUnit(VirtualUnitOptions options, std::shared_ptr<Clock> clock)
    : options_(std::move(options)),
      clock_(clock ? std::move(clock) : std::make_shared<ScaledClock>(options_.timeScale)),
      host_(std::make_unique<Host>(*this))
{
    std::string warning;
    const std::string path = options_.cataloguePath.empty() ? defaultCataloguePath() : options_.cataloguePath;
    catalogue_ = Catalogue::load(path, &warning);
    state_ = UnitState::factory(VariantLayout::forVariant(options_.variant), catalogue_, options_.seed);
    firmwareVersion_ = options_.firmwareVersion;
    compress_ = options_.compressBodies;
    presetListBytes_ = options_.presetListBytes;
    // setFaults() replaces the whole rule set while the script's rules are added to it, so this
    // text has to come first for both to apply.
    if (!options_.faultText.empty())
        setFaults(options_.faultText);
    if (!options_.stateText.empty())
        seedState(options_.stateText);
    if (!options_.faultScript.empty()) {
        std::string text, error;
        if (!readInputFile("fault script", options_.faultScript, text, error))
            text.clear();
        if (auto rules = FaultInjector::parse(text, &error))
            for (const auto& r : *rules)
                faults_.addRule(r);
    }
    nextKind_ = options_.mode;
    // Built last, because the personality is given the state, catalogue, fault rules and options
    // prepared above.
    personality_ = makePersonality(options_.mode);
    plugTime_ = clock_->nowMs();
}

VirtualUnit::~VirtualUnit() { writeDumpAtExit(); }

std::unique_ptr<UnitPersonality> VirtualUnit::makePersonality(PersonalityKind kind)
{
    switch (kind) {
    case PersonalityKind::UpdateLoader:
        return makeUpdateLoader(*host_, options_);
    case PersonalityKind::BootLoader:
        return makeBootLoader(*host_, options_);
    case PersonalityKind::Normal:
        break;
    }
    NormalContext ctx{state_, catalogue_, faults_, compress_, presetListBytes_, plugTime_, options_.seed,
                      [this](PacketRecord r) {
                          // The port is stamped here, so the personality need not know whether a
                          // decoy port comes first.
                          r.port = unitPort();
                          addRecord(std::move(r));
                      }};
    ctx.unitChangeEvery = options_.unitChangeEvery;
    ctx.unitChangeKinds = options_.unitChangeKinds;
    return std::make_unique<NormalPersonality>(*host_, std::move(ctx));
}

VirtualUnit::Hello VirtualUnit::hello() const
{
    Hello h;
    if (options_.decoy) {
        // Close to the real name, yet no scan for a variant name matches it.
        std::string decoy = options_.variant;
        if (const auto pos = decoy.find(" II "); pos != std::string::npos)
            decoy.replace(pos, 4, " Il ");
        h.inputs.push_back(decoy);
        h.outputs.push_back(decoy);
    }
    // The real port comes after the decoy, so its index is 1 with a decoy and 0 without, as
    // unitPort() reports.
    h.inputs.push_back(options_.variant);
    h.outputs.push_back(options_.variant);
    return h;
}

int VirtualUnit::unitPort() const
{
    return options_.decoy ? 1 : 0;
}

bool VirtualUnit::pluggedIn() const
{
    std::lock_guard lock(mutex_);
    return plugged_;
}

uint64_t VirtualUnit::plugGeneration() const
{
    std::lock_guard lock(mutex_);
    // The number grows with each unplugging, so a caller can notice that the unit left and came
    // back between two looks, when pluggedIn() was true both times.
    return generation_;
}

void VirtualUnit::linkConnected()
{
    std::lock_guard lock(mutex_);
    plugTime_ = clock_->nowMs();
    personality_->onConnected();
    applyPending();
}

void VirtualUnit::linkDisconnected()
{
    std::lock_guard lock(mutex_);
    // Answers not yet taken belong to the closed connection and must not open the next one.
    outbox_.clear();
    personality_->onDisconnected();
    applyPending();
}

void VirtualUnit::receive(int port, const Bytes& message)
{
    std::lock_guard lock(mutex_);
    // A message that arrives while the unit is off the bus is dropped without a record.
    if (!plugged_)
        return;
    if (port != unitPort()) {
        PacketRecord r;
        r.timeMs = clock_->nowMs();
        r.port = port;
        r.kind = "decoy";
        r.payload = message;
        r.note = "written to the decoy port";
        addRecord(std::move(r));
        return;
    }
    personality_->onSysEx(message);
    applyPending();
}

void VirtualUnit::tick()
{
    std::lock_guard lock(mutex_);
    const int64_t now = clock_->nowMs();
    // The restart delay is over, so the unit returns as nextKind_. Until this point personality_
    // still holds the old program's object, which gets no ticks while unplugged.
    if (replugAt_ && now >= *replugAt_) {
        replugAt_.reset();
        personality_ = makePersonality(nextKind_);
        plugged_ = true;
    }
    if (plugged_) {
        personality_->onTick(now);
        applyPending();
    }
}

std::vector<Bytes> VirtualUnit::takeDue()
{
    std::lock_guard lock(mutex_);
    std::vector<Bytes> due;
    if (!plugged_)
        return due;
    const int64_t now = clock_->nowMs();
    // Sorts by due time, then by the running number from queue(). A message queued at 0 with a
    // delay of 20 leaves after one queued at 5 with none, while messages due together, such as a
    // packet's chunks, keep their order.
    std::stable_sort(outbox_.begin(), outbox_.end(), [](const Outgoing& a, const Outgoing& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    auto it = outbox_.begin();
    while (it != outbox_.end() && it->due <= now) {
        due.push_back(std::move(it->message));
        ++it;
    }
    outbox_.erase(outbox_.begin(), it);
    return due;
}

int64_t VirtualUnit::realMsUntilNextDue() const
{
    std::lock_guard lock(mutex_);
    // Takes the earliest of three times: a queued message, the end of a restart and the
    // personality's next tick. With none of them the result is -1, meaning nothing is planned.
    std::optional<int64_t> next;
    for (const auto& o : outbox_)
        next = next ? std::min(*next, o.due) : o.due;
    if (replugAt_)
        next = next ? std::min(*next, *replugAt_) : *replugAt_;
    if (plugged_ && personality_) {
        if (const auto tick = personality_->nextTickAt())
            next = next ? std::min(*next, *tick) : *tick;
    }
    return next ? clock_->realMsUntil(*next) : -1;
}

void VirtualUnit::setWakeHook(std::function<void()> hook)
{
    std::lock_guard lock(mutex_);
    wakeHook_ = std::move(hook);
}

void VirtualUnit::wake()
{
    // The hook runs while the caller holds the unit's lock, so other threads wait until it
    // returns.
    if (wakeHook_)
        wakeHook_();
}

void VirtualUnit::queue(Bytes message, int64_t delayMs)
{
    // Nothing can be queued while the unit is off the bus, so no old message is waiting when it
    // returns.
    if (!plugged_)
        return;
    // A negative delay counts as 0. order_ settles ties between messages due in the same
    // millisecond.
    outbox_.push_back({clock_->nowMs() + std::max<int64_t>(0, delayMs), order_++, std::move(message)});
    wake();
}

void VirtualUnit::queuePacket(uint32_t address, const Bytes& payload, uint8_t flag, int64_t delayMs)
{
    const Bytes packet = wire::buildPacket(address, payload, compress_);
    // A packet above 16383 bytes is dropped whole, since the chunk header could not carry its
    // length. One of 400 bytes goes out as three chunks of 183, 183 and 34.
    if (packet.size() > wire::kMaxPacketBytes)
        return;
    for (auto& chunk : wire::splitPacket(packet, flag))
        queue(std::move(chunk), delayMs);
}

void VirtualUnit::addRecord(PacketRecord record)
{
    // The sink sees the record before it is stored, and is called with the lock held.
    if (sink_)
        sink_(record);
    records_.push_back(std::move(record));
    recordAdded_.notify_all();
}

void VirtualUnit::unplugLocked()
{
    if (!plugged_)
        return;
    plugged_ = false;
    ++generation_;
    outbox_.clear();
    // Remembers the running program so that replug() brings the same one back, unless
    // applyPending() then chooses another.
    nextKind_ = personality_->kind();
}

void VirtualUnit::applyPending()
{
    // Handled before the switch, so if one handler asked for both, the switch sets replugAt_ again
    // and the unit does return.
    if (pendingVanish_) {
        pendingVanish_ = false;
        unplugLocked();
        replugAt_.reset();
        wake();
    }
    if (pendingSwitch_) {
        const PersonalityKind kind = *pendingSwitch_;
        pendingSwitch_.reset();
        // Must come before nextKind_ is set, because unplugLocked() writes the old program's kind
        // there.
        unplugLocked();
        nextKind_ = kind;
        // The new version counts from the moment the unit drops off the bus, not from its return
        // after the delay.
        if (pendingVersion_) {
            firmwareVersion_ = *pendingVersion_;
            pendingVersion_.reset();
        }
        replugAt_ = clock_->nowMs() + options_.restartDelayMs;
        wake();
    }
}

void VirtualUnit::withHost(const std::function<void(UnitHost&)>& fn)
{
    std::lock_guard lock(mutex_);
    fn(*host_);
    applyPending();
}

void VirtualUnit::unplug()
{
    std::lock_guard lock(mutex_);
    unplugLocked();
    // Cancels a restart in progress, so the unit stays away until replug(). That call still starts
    // the kind the restart had chosen, since unplugLocked() changes nothing on a unit already
    // unplugged.
    replugAt_.reset();
    wake();
}

void VirtualUnit::replug()
{
    std::lock_guard lock(mutex_);
    if (plugged_)
        return;
    // Plugging in by hand cuts a restart short; the cleared time keeps tick() from building the
    // personality a second time.
    replugAt_.reset();
    personality_ = makePersonality(nextKind_);
    plugged_ = true;
    wake();
}

bool VirtualUnit::setFaults(const std::string& text, std::string* error)
{
    // Parsed before the lock is taken; if the text is refused, the current rules stay in force.
    auto rules = FaultInjector::parse(text, error);
    if (!rules)
        return false;
    std::lock_guard lock(mutex_);
    faults_.setRules(std::move(*rules));
    return true;
}

bool VirtualUnit::seedState(const std::string& text, std::string* error)
{
    std::lock_guard lock(mutex_);
    return applyStateSeed(state_, text, error);
}

void VirtualUnit::addFault(const FaultRule& rule)
{
    std::lock_guard lock(mutex_);
    faults_.addRule(rule);
}

void VirtualUnit::clearFaults()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
}

void VirtualUnit::setBodyCompression(bool on)
{
    std::lock_guard lock(mutex_);
    // Read when a packet is queued, so messages already waiting keep the form they have.
    compress_ = on;
}

void VirtualUnit::setPresetListBytes(int bytes)
{
    std::lock_guard lock(mutex_);
    presetListBytes_ = bytes;
}

void VirtualUnit::inject(uint32_t address, const Bytes& payload, uint8_t flag)
{
    std::lock_guard lock(mutex_);
    queuePacket(address, payload, flag, 0);
}

void VirtualUnit::injectSysEx(const Bytes& message)
{
    std::lock_guard lock(mutex_);
    queue(message, 0);
}

bool VirtualUnit::selectPresetOnUnit(int index)
{
    std::lock_guard lock(mutex_);
    if (!plugged_ || personality_->kind() != PersonalityKind::Normal || index < 0
        || index >= UnitState::kPresetCount)
        return false;
    // Loading replaces the edit buffer, unsaved edits included, and sets modifiedNews, so the call
    // below has a cleared modified flag to report.
    state_.load(index);
    queuePacket(0x90000, ByteWriter().i16(index).take(), 0x12, 0);
    announceModifiedLocked();
    return true;
}

bool VirtualUnit::selectSceneOnUnit(int scene)
{
    std::lock_guard lock(mutex_);
    if (!plugged_ || personality_->kind() != PersonalityKind::Normal || scene < 0 || scene >= state_.layout.scenes)
        return false;
    // Choosing a scene is not an edit: modified stays as it is and nothing is announced.
    state_.currentScene = scene;
    queuePacket(0x3000001, ByteWriter().i16(scene).i16(0).take(), 0x12, 0);
    return true;
}

bool VirtualUnit::turnKnobOnUnit(int slot, int parameter, float value)
{
    std::lock_guard lock(mutex_);
    UnitPreset& p = state_.edit;
    if (!plugged_ || personality_->kind() != PersonalityKind::Normal || slot < 0 || slot >= p.slotCount()
        || parameter < 0 || parameter >= UnitPreset::kParams)
        return false;
    const int scene = state_.currentScene;
    // Detaches the parameter first, so that the value written next is the one the scene shows. For
    // scene 2, slot 3, parameter 4 and 12 slots, the mask index is 79 and the value lands at (2 *
    // 12 + 3) * 25 + 4 = 679. In scene 0 nothing is detached, and following scenes show the new
    // value too.
    p.changeSceneToNotEmpty(scene, 3, slot * UnitPreset::kParams + parameter);
    p.params[p.paramIndex(scene, slot, parameter)] = UnitPreset::bits(value);
    state_.markEdited();
    queuePacket(0x1040003, ByteWriter().i16(slot).i16(parameter).f32(value).take(), 0x12, 0);
    announceModifiedLocked();
    return true;
}

bool VirtualUnit::switchSlotOnUnit(int slot, bool on)
{
    std::lock_guard lock(mutex_);
    UnitPreset& p = state_.edit;
    if (!plugged_ || personality_->kind() != PersonalityKind::Normal || slot < 0 || slot >= p.slotCount())
        return false;
    const int scene = state_.currentScene;
    p.changeSceneToNotEmpty(scene, 2, slot);
    p.states[p.stateIndex(scene, slot)] = on ? 1 : 0;
    state_.markEdited();
    ByteWriter w;
    // The packet carries the scene and then one byte for each slot, 13 bytes with 12 slots, not
    // just the switch that changed.
    w.u8(scene);
    for (int i = 0; i < p.slotCount(); ++i)
        w.i8(p.states[p.stateIndex(scene, i)]);
    queuePacket(0x1090004, w.take(), 0x12, 0);
    announceModifiedLocked();
    return true;
}

void VirtualUnit::announceModifiedLocked()
{
    // The exchange runs first, so the news is used up even when announcing is off. Two knob turns
    // in a row on a clean preset give one packet, because markEdited() raises the news only for
    // the first.
    if (!std::exchange(state_.modifiedNews, false) || !options_.announceModified)
        return;
    queuePacket(0x3000003, ByteWriter().i32(state_.modified).take(), 0x12, 0);
}

std::vector<PacketRecord> VirtualUnit::records() const
{
    std::lock_guard lock(mutex_);
    return records_;
}

std::vector<PacketRecord> VirtualUnit::records(uint32_t address, const std::string& kind) const
{
    std::lock_guard lock(mutex_);
    std::vector<PacketRecord> out;
    for (const PacketRecord& r : records_)
        if (r.address == address && r.kind == kind)
            out.push_back(r);
    return out;
}

void VirtualUnit::clearRecords()
{
    std::lock_guard lock(mutex_);
    records_.clear();
}

bool VirtualUnit::waitForRecord(const std::function<bool(const PacketRecord&)>& pred, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    // Records stored before the call count too, as the whole list is searched each time. Waiting
    // releases the lock, so another thread can add records; the predicate itself runs with it
    // held. The result is false if nothing matches in time.
    return recordAdded_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::any_of(records_.begin(), records_.end(), pred);
    });
}

void VirtualUnit::setRecordSink(std::function<void(const PacketRecord&)> sink)
{
    std::lock_guard lock(mutex_);
    // Takes effect for records added from now on; earlier ones are not passed to it.
    sink_ = std::move(sink);
}

PersonalityKind VirtualUnit::personality() const
{
    std::lock_guard lock(mutex_);
    // During a restart this is still the old program's kind, until tick() or replug() builds the
    // next one.
    return personality_->kind();
}

std::string VirtualUnit::firmwareVersion() const
{
    std::lock_guard lock(mutex_);
    return firmwareVersion_;
}

}  // namespace vu
