#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "Clock.h"
#include "FaultInjector.h"
#include "PacketRecord.h"
#include "UnitPersonality.h"
#include "UnitState.h"
#include "VirtualUnitOptions.h"

namespace vu {

// One simulated unit: its identity on the link, the program it runs (a
// personality), its memory, the faults it is told to commit and the record
// of everything it received. It does no I/O: a link (LoopbackServer, or a
// test in-process) hands it messages and takes what it has to send.
// Every public member is thread-safe.
//
// Against the real library, in a test:
//     VirtualUnitOptions o;
//     o.variant = "Corvane II Stomp";
//     o.socketPath = path;                 // the same path as VNUSBTOOLS_LOOPBACK
//     VirtualUnit unit(o);                 // wall clock; o.timeScale speeds it up
//     LoopbackServer server(unit, path);
//     server.start();
//     ... scan, connect and talk through the library ...
//     unit.records();                      // what reached the unit, in order
//     unit.withState([](UnitState& s) { ... });  // what the unit now holds
// In-process without a socket, give it a ManualClock and call receive(),
// tick() and takeDue() yourself (tests/UnitHarness.h does).
class VirtualUnit {
public:
    explicit VirtualUnit(VirtualUnitOptions options, std::shared_ptr<Clock> clock = nullptr);
    ~VirtualUnit();
    VirtualUnit(const VirtualUnit&) = delete;
    VirtualUnit& operator=(const VirtualUnit&) = delete;

    // ---- Link side
    struct Hello {
        std::vector<std::string> inputs;   // ports the library reads from
        std::vector<std::string> outputs;  // ports the library writes to
    };
    Hello hello() const;
    int unitPort() const;          // index of the unit's own port in both lists
    bool pluggedIn() const;
    uint64_t plugGeneration() const;  // grows at every unplug
    void linkConnected();
    void linkDisconnected();
    // A MIDI frame from the library on output port `port`.
    void receive(int port, const Bytes& message);
    // Runs the personality's timers and a pending restart.
    void tick();
    // Messages whose time has come, in sending order; they go out on unitPort().
    std::vector<Bytes> takeDue();
    // Wall-clock milliseconds until the next message, restart or timer of
    // the personality is due, or -1 when nothing is planned.
    int64_t realMsUntilNextDue() const;
    // Called (under the unit's lock, so it must not call back) whenever
    // something changes that the link's loop must look at: a message queued,
    // an unplug, a replug or restart planned. The loop sleeps on its socket
    // and this wakes it.
    void setWakeHook(std::function<void()> hook);

    // ---- Control (tests and the program)
    void unplug();
    void replug();
    bool setFaults(const std::string& text, std::string* error = nullptr);
    // Seeds the unit's memory from key=value lines (StateSeed.h); false leaves it unchanged.
    bool seedState(const std::string& text, std::string* error = nullptr);
    void addFault(const FaultRule& rule);
    void clearFaults();
    void setBodyCompression(bool on);
    void setPresetListBytes(int bytes);
    // Sends a packet the unit was not asked for (faults do not apply).
    void inject(uint32_t address, const Bytes& payload, uint8_t flag = 0x12);
    void injectSysEx(const Bytes& message);

    // What a player does on the unit itself; the normal firmware reports it
    // to the editor as it happens. False when the unit is not running its
    // normal firmware or the value is out of range.
    bool selectPresetOnUnit(int index);
    bool selectSceneOnUnit(int scene);
    bool turnKnobOnUnit(int slot, int parameter, float value);
    bool switchSlotOnUnit(int slot, bool on);

    // The stored-preset list, one line per location: index, id, name, style.
    std::string presetListDump() const;
    std::vector<PacketRecord> records() const;
    // The records of one address and kind ("write", "request", ...), in order.
    std::vector<PacketRecord> records(uint32_t address, const std::string& kind) const;
    void clearRecords();
    // Blocks (wall clock) until a record satisfies pred; false on timeout.
    bool waitForRecord(const std::function<bool(const PacketRecord&)>& pred, int timeoutMs) const;
    void setRecordSink(std::function<void(const PacketRecord&)> sink);

    PersonalityKind personality() const;
    std::string firmwareVersion() const;
    const VirtualUnitOptions& options() const { return options_; }
    Clock& clock() { return *clock_; }
    const Catalogue& catalogue() const { return catalogue_; }
    // Runs fn as the current personality would: with the unit's host, under
    // its lock; a restart or switch fn asks for takes effect afterwards.
    void withHost(const std::function<void(UnitHost&)>& fn);
    // Runs fn on the unit's memory under its lock.
    template <typename F>
    auto withState(F&& fn)
    {
        std::lock_guard lock(mutex_);
        return fn(state_);
    }

private:
    class Host;
    struct Outgoing {
        int64_t due;
        uint64_t order;
        Bytes message;
    };

    std::unique_ptr<UnitPersonality> makePersonality(PersonalityKind kind);
    void queue(Bytes message, int64_t delayMs);
    void queuePacket(uint32_t address, const Bytes& payload, uint8_t flag, int64_t delayMs);
    void addRecord(PacketRecord record);
    void applyPending();
    void unplugLocked();
    // Sends presetModified unasked when the unit's flag has news.
    void announceModifiedLocked();
    void wake();
    void writeDumpAtExit() const;

    VirtualUnitOptions options_;
    std::shared_ptr<Clock> clock_;
    Catalogue catalogue_;
    mutable std::mutex mutex_;
    mutable std::condition_variable recordAdded_;
    std::unique_ptr<Host> host_;
    UnitState state_;
    FaultInjector faults_;
    std::unique_ptr<UnitPersonality> personality_;
    std::string firmwareVersion_;
    bool compress_ = true;
    int presetListBytes_ = 8700;

    bool plugged_ = true;
    uint64_t generation_ = 0;
    int64_t plugTime_ = 0;
    std::optional<int64_t> replugAt_;
    PersonalityKind nextKind_ = PersonalityKind::Normal;
    std::optional<PersonalityKind> pendingSwitch_;
    std::optional<std::string> pendingVersion_;
    bool pendingVanish_ = false;

    std::vector<Outgoing> outbox_;
    uint64_t order_ = 0;
    std::vector<PacketRecord> records_;
    std::function<void(const PacketRecord&)> sink_;
    std::function<void()> wakeHook_;
};

}  // namespace vu
