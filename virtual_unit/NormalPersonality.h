#pragma once

#include <functional>
#include <map>
#include <random>

#include "Catalogue.h"
#include "FaultInjector.h"
#include "PacketAssembler.h"
#include "PacketRecord.h"
#include "UnitPersonality.h"
#include "UnitState.h"

namespace vu {

// What the normal firmware works with besides its link.
struct NormalContext {
    UnitState& state;
    const Catalogue& catalogue;
    FaultInjector& faults;
    const bool& compress;
    const int& presetListBytes;
    const int64_t& plugTime;
    unsigned seed;
    std::function<void(PacketRecord)> record;
    // Every this many writes received, a player changes something on the
    // unit just before the write is applied (0 = never).
    int unitChangeEvery = 0;
    int unitChangeKinds = 0x3FF;  // bit k allows kind k (see changeOnUnit)
};

// The unit's normal firmware: reassembles the editor's chunked packets,
// answers every request with the reply layout the editor reads, applies
// writes to its memory and confirms them under the same address. It never
// answers the soft-state poll (only the update loader does).
class NormalPersonality final : public UnitPersonality {
public:
    NormalPersonality(UnitHost& host, NormalContext context);

    PersonalityKind kind() const override { return PersonalityKind::Normal; }
    void onConnected() override;
    void onSysEx(const Bytes& message) override;
    void onTick(int64_t nowMs) override;
    std::optional<int64_t> nextTickAt() const override;

    // Reply layouts, also used by tests to know what to expect.
    static Bytes presetListPayload(const UnitState& state, int bytes);
    static Bytes ioSettingsPayload(const UnitState& state, const std::string& firmwareVersion);
    static Bytes eqPayload(const UnitState& state);
    static Bytes drumPayload(const UnitState& state);
    static Bytes irNamesPayload(const UnitState& state);
    static Bytes dspCostPayload(const UnitState& state);
    static Bytes presetPayload(const UnitState& state, int index);
    static Bytes fsChunkBody(const UnitPreset& preset);
    // -1, 0 or 1; parts that are not numbers count as 0.
    static int compareVersion(const std::string& a, const std::string& b);
    // The 300 list entries, one line each: location, id, name, style.
    static std::string presetListDump(const UnitState& state);

private:
    using Handler = std::function<void(NormalPersonality&, const Bytes& payload, uint8_t flag)>;
    static const std::map<uint32_t, Handler>& requestHandlers();
    static const std::map<uint32_t, Handler>& writeHandlers();

    void handlePacket(uint32_t address, uint8_t flag, const Bytes& payload);
    // Sends a reply, shaped by the active faults.
    void reply(uint32_t address, Bytes payload, uint8_t flag);
    // An operation result for a write of ackedAddress, late when a fault says so.
    void replyOperationResult(uint32_t ackedAddress, Bytes payload);
    void note(uint32_t address, const std::string& text);
    // Tells the editor unasked when the unsaved-changes flag has news.
    void announceModified();
    UnitPreset* currentPreset();
    int dspLeftFor(int slot);
    // The budget left by every slot of the current preset; negative when over.
    int dspBudgetLeft();
    int dspUsedBy(int exceptSlot);

    // Faults and unasked messages of the stored-preset list (ListScript.cpp).
    // True when a `fail` rule refused the write (operation result 0 sent).
    bool refuseByListFault(uint32_t address, const Bytes& payload);
    // The index an operation result reports: another one under `wrong-index`.
    int32_t reportedIndex(int32_t index);
    void sendUnasked(int64_t nowMs);
    // A change made on the unit's own controls, applied and reported unasked.
    void changeOnUnit(std::mt19937& rng);
    std::optional<int64_t> nextUnaskedAt() const;

    static constexpr int kDspBudget = 1000;

    UnitHost& host_;
    NormalContext ctx_;
    PacketAssembler assembler_;
    uint32_t handlingAddress_ = 0;
    bool onPanel_ = false;  // the change being applied was made on the unit's own controls
    int64_t extraReplyDelayMs_ = 0;  // added to the next reply's delay
    int64_t nextMeterAt_ = 0;
    uint32_t meterPhase_ = 0;
    uint64_t writesSeen_ = 0;
    std::mt19937 changeRng_;

    friend struct NormalWrites;
};

}  // namespace vu
