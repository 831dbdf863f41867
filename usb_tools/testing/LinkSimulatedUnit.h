#pragma once

// The simulated unit on the loopback link, as the editor-side tests start it:
// one variant and firmware text, the catalogue of the source tree, a short
// restart delay, and the socket path that the library under test dials.
//
//   LinkSimulatedUnit sim;
//   ASSERT_TRUE(sim.start(LinkSimulatedUnit::options("stage", "V1.0.4", socketPath), {}, &error)) << error;
//   sim.count(MessageAddress::heartbeat, "request");

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "LoopbackServer.h"
#include "TestTemp.h"
#include "VirtualUnit.h"

class LinkSimulatedUnit
{
public:
    // A socket path of this test process: parallel test runs never share one.
    static std::string socketPath(const std::string& prefix)
    {
        return testSocketPath(prefix);
    }

    static vu::VirtualUnitOptions options(const std::string& variant, const std::string& version,
                                          const std::string& socketPath)
    {
        vu::VirtualUnitOptions o;
        o.variant = variant;
        o.firmwareVersion = version;
        o.socketPath = socketPath;
        o.restartDelayMs = 200;
        const char* src = std::getenv("VN_SOURCE_DIR");
        o.cataloguePath = src && *src ? std::string(src) + "/assets/data/algorithm.json" : vu::defaultCataloguePath();
        return o;
    }

    // Empties every slot of a stored preset and puts its chain in slot order.
    static void emptyChainInSlotOrder(vu::UnitPreset& p)
    {
        for (int i = 0; i < p.slotCount(); ++i) {
            p.seq[size_t(i)] = int8_t(i);
            p.mod[size_t(i)] = -1;
            p.alg[size_t(i)] = -1;
        }
    }
    // Puts the model `code` of `category` into a slot of a stored preset.
    static void placeModel(vu::UnitPreset& p, int slot, int category, int code)
    {
        p.mod[size_t(slot)] = int8_t(category);
        p.alg[size_t(slot)] = code;
    }

    LinkSimulatedUnit() = default;
    LinkSimulatedUnit(const LinkSimulatedUnit&) = delete;
    LinkSimulatedUnit& operator=(const LinkSimulatedUnit&) = delete;
    ~LinkSimulatedUnit() { stop(); }

    // Starts the unit (with the given fault script, if any) and its listener.
    bool start(const vu::VirtualUnitOptions& o, const std::string& faults = {}, std::string* error = nullptr)
    {
        stop();
        unit = std::make_unique<vu::VirtualUnit>(o);
        if (!faults.empty() && !unit->setFaults(faults, error))
            return false;
        server = std::make_unique<vu::LoopbackServer>(*unit, o.socketPath);
        return server->start(error);
    }

    void stop()
    {
        if (server)
            server->stop();
        server.reset();
        unit.reset();
    }

    bool running() const { return unit != nullptr; }

    // How many packets of this address and kind ("request", "write") reached the unit.
    int count(uint32_t address, const std::string& kind) const
    {
        int n = 0;
        if (unit)
            for (const auto& r : unit->records())
                n += (r.address == address && r.kind == kind) ? 1 : 0;
        return n;
    }

    std::unique_ptr<vu::VirtualUnit> unit;
    std::unique_ptr<vu::LoopbackServer> server;
};
