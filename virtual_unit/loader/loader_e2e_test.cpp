// The library's firmware transfer and boot-pack upload against the simulated
// unit's loaders, over the loopback link, the way the editor drives them.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "Clock.h"
#include "LoopbackServer.h"
#include "VirtualUnit.h"
#include "loader/BootLoader.h"
#include "tests/LibraryHost.h"
#include "../../usb_tools/testing/TestTemp.h"

using namespace std::chrono_literals;
using vu::testing::LibraryHost;
using vu::testing::Posted;

namespace {

// The library hands this number back as element 1 of each progress post, and progress() checks it
// there.
constexpr int64_t kOnProgress = 0x5150;
// Registered as the send port in connect(); progress() drops posts that carry another port.
constexpr int64_t kPort = 4242;

// Repeatable filler bytes: a xorshift generator keeps 32 bits of state and gives out the low byte
// of each step. The same seed and length give the same bytes in every run, and image() uses a
// different seed for each section, so swapped sections would not compare equal. A length of 0
// gives an empty vector.
std::vector<uint8_t> pattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 7;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return v;
}

// Writes v at offset at, low byte first, so put32(f, 48, 32) stores 20 00 00 00 in hex. It
// overwrites existing bytes and never grows the vector: at + 4 must not exceed its size.
void put32(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A "FRMW" image with sections given in wire order 0x00, 0x01, 0x02, 0x10.
std::vector<uint8_t> image(const std::string& model, std::array<size_t, 4> sizes, uint8_t major, uint8_t minor,
                           uint8_t build)
{
    // 48 bytes of header fields, then a table of four 8-byte entries at 48 to 79, each holding an
    // offset and a size. Section data follows from byte 80.
    std::vector<uint8_t> f(80, 0);
    f[0] = 'F'; f[1] = 'R'; f[2] = 'M'; f[3] = 'W';
    f[10] = minor;
    f[11] = major;
    f[33] = build;
    // The rest of the name field stays zero. The build byte at 33 is already set, so a model of
    // more than 17 characters would overwrite it.
    for (size_t i = 0; i < model.size(); ++i)
        f[16 + i] = static_cast<uint8_t>(model[i]);
    // Position of the table entry for each wire index. Section 0x10 is last on the wire, index 3,
    // but has the second entry, at 56.
    const size_t tableOfWire[4] = {48, 64, 72, 56};
    // Offsets count from byte 48, where the table starts, so the first section, at byte 80, has
    // offset 32.
    uint32_t offset = 32;
    // This order follows the table, not the wire. With sizes {3000, 700, 1500, 129} the offsets
    // are 32 for 0x00, 3032 for 0x10, 3161 for 0x01 and 3861 for 0x02.
    for (int w : {0, 3, 1, 2}) {
        put32(f, tableOfWire[w], offset);
        put32(f, tableOfWire[w] + 4, static_cast<uint32_t>(sizes[static_cast<size_t>(w)]));
        const auto bytes = pattern(sizes[static_cast<size_t>(w)], static_cast<uint32_t>(w + 1));
        f.insert(f.end(), bytes.begin(), bytes.end());
        offset += static_cast<uint32_t>(bytes.size());
    }
    // The length leaves out the first 48 bytes: for the sizes above the file has 5409 bytes and
    // this field holds 5361.
    put32(f, 4, static_cast<uint32_t>(f.size() - 48));
    // The sum covers the table and all section data modulo 256, so it has to come after every
    // write from byte 48 on. Byte 14 lies before that range, and storing the sum there does not
    // change it.
    uint8_t sum = 0;
    for (size_t i = 48; i < f.size(); ++i)
        sum = static_cast<uint8_t>(sum + f[i]);
    f[14] = sum;
    return f;
}

std::string writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is given to anyone.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Elements 3 to 6 of a progress post. Status 1 means still running, 0 finished and -1 failed;
// source is 2 for a firmware update and 1 for a boot upload.
struct Progress {
    int32_t status, done, total, source;
    bool operator==(const Progress& o) const
    {
        return status == o.status && done == o.done && total == o.total && source == o.source;
    }
};

// Lets a failed gtest comparison print the four numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Progress& p)
{
    return os << "(" << p.status << ", " << p.done << ", " << p.total << ", " << p.source << ")";
}

// One simulated unit on the loopback socket, the library loaded as the editor
// loads it, and the update exports the shared test host does not bind.
class UpdateLoaderE2E : public ::testing::Test {
protected:
    // When this skips or fails, gtest leaves out the test body but still runs TearDown, which
    // therefore copes with a null device and an empty dir.
    void SetUp() override
    {
        if (!lib().loaded())
            GTEST_SKIP() << "library not loaded: " << lib().loadError();
        // RTLD_NOLOAD gives a handle only if the library is already in the process, so the exports
        // come from the same instance that LibraryHost drives. The dlclose below gives back just
        // this extra reference, and the pointers stay valid while the host keeps the library
        // loaded.
        void* h = ::dlopen((binDir() + "/libVNUSBTools.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(h, nullptr);
        startUpdate = reinterpret_cast<decltype(startUpdate)>(::dlsym(h, "deviceStartUpdate"));
        startBoot = reinterpret_cast<decltype(startBoot)>(::dlsym(h, "deviceStartBoot"));
        processCallback = reinterpret_cast<decltype(processCallback)>(::dlsym(h, "deviceProcessCallback"));
        ::dlclose(h);
        ASSERT_TRUE(startUpdate && startBoot && processCallback);
        std::string tmplTemplate = testTempBase() + "/vn_update_e2eXXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer.
        char* tmpl = tmplTemplate.data();
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }

    void TearDown() override
    {
        // The client side goes first, while the server still answers. The server was built on
        // *unit and has to be gone before the unit is.
        if (device)
            lib().disConnectDevice(device);
        server.reset();
        unit.reset();
        if (!dir.empty()) {
            const std::string cmd = "rm -rf '" + dir + "'";
            (void)std::system(cmd.c_str());
        }
        // The environment outlives a test, and a fault script left here would reach the next test
        // in the same process.
        for (const char* v : {"VNVU_LOADER_IMAGE", "VNVU_LOADER_FAULTS", "VNVU_BOOT_PACKS"})
            ::unsetenv(v);
    }

    static LibraryHost& lib() { return LibraryHost::instance(); }

    static std::string binDir()
    {
        const char* bin = std::getenv("VN_TEST_BIN_DIR");
        return bin ? bin : ".";
    }

    // Plugs in a unit running the given program and connects to it.
    void plugIn(vu::PersonalityKind mode, const std::string& variant = "Corvane II Stage")
    {
        // A second call replaces the unit, in the same order as TearDown: device, server, unit.
        // Tests that need the VNVU_ variables set them before they call this.
        if (device) {
            lib().disConnectDevice(device);
            device = nullptr;
        }
        server.reset();
        unit.reset();
        vu::VirtualUnitOptions o;
        o.variant = variant;
        o.mode = mode;
        o.socketPath = LibraryHost::socketPath();
        // Keeps the restart after an apply short; the full update test waits at most 5 seconds for
        // it.
        o.restartDelayMs = 50;
        unit = std::make_unique<vu::VirtualUnit>(o, std::make_shared<vu::ScaledClock>(1.0));
        server = std::make_unique<vu::LoopbackServer>(*unit, o.socketPath);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        connect(variant);
    }

    // Finds the unit's ports, opens the device and routes its progress posts to kPort and
    // kOnProgress. Posts made so far are dropped last, so progress() starts from an empty list.
    // The full update test calls this again after the restart, when the old connection is gone.
    void connect(const std::string& variant)
    {
        int in = -1, out = -1;
        ASSERT_TRUE(lib().findPorts(variant, in, out, 5000));
        device = lib().connectDevice(in, out, "97", 1, 2, 3);
        ASSERT_NE(device, nullptr);
        lib().registerSendPort(device, kPort);
        ASSERT_EQ(processCallback(device, kOnProgress), 0);
        lib().clearPosted();
    }

    // Returns all reports since the last clearPosted() in order of arrival. Nothing is consumed,
    // so pumpUntilFinal() can poll the list and the test can still read it in full afterwards.
    std::vector<Progress> progress()
    {
        std::vector<Progress> out;
        for (const Posted& p : lib().posted())
            if (p.elements.size() == 7 && p.elements[0] == VNMessageKindProgress && p.port == kPort) {
                EXPECT_EQ(p.elements[1], kOnProgress);
                out.push_back({static_cast<int32_t>(p.elements[3]), static_cast<int32_t>(p.elements[4]),
                               static_cast<int32_t>(p.elements[5]), static_cast<int32_t>(p.elements[6])});
            }
        return out;
    }

    // Pumps like the editor: the message loop and the queue every millisecond,
    // update ticks every tickMs, until a final report arrives.
    bool pumpUntilFinal(int type, int tickMs, std::chrono::milliseconds limit)
    {
        // type selects the update tick, 2 for firmware and 1 for boot, the same numbers as
        // Progress::source. Each round sleeps 1 ms, so a tickMs of 5 sends a tick in rounds 0, 5,
        // 10 and so on; it must not be 0. Any status other than 1 ends the wait, failure included,
        // so the caller has to check which one came. Reports pile up, so a second transfer needs
        // clearPosted() first or the old final report would end the wait at once.
        const auto end = std::chrono::steady_clock::now() + limit;
        for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
            lib().timerCallback(nullptr, 9);
            lib().timerCallback(device, 0);
            if (i % tickMs == 0)
                lib().timerCallback(device, type);
            for (const auto& p : progress())
                if (p.status != 1)
                    return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    // Looks for part anywhere in the notes recorded so far, without waiting.
    bool recordNote(const std::string& part)
    {
        for (const auto& r : unit->records())
            if (r.note.find(part) != std::string::npos)
                return true;
        return false;
    }
    // The unit records a message on its own thread, after the library sent it:
    // a note about the last message of a transfer may still be on its way.
    bool waitForNote(const std::string& part, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        // The note is looked up before the deadline is checked, so one that is already there
        // succeeds even with a limit of 0.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!recordNote(part)) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    int recordCount(const std::string& kind)
    {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& r : unit->records())
            n += r.kind == kind;
        return n;
    }

    // The device takes packets again and sends them: the unit records the chunks.
    void expectQueueFlows()
    {
        // Taken before the send, so that the wait below can only be ended by a record made after
        // this point.
        const size_t before = unit->records().size();
        const uint8_t payload[4] = {1, 2, 3, 4};
        ASSERT_GE(lib().sendMidiMessage(device, 0x10000, payload, 4, 0x12), 0);
        // The unit's thread may lag on a loaded machine: wait on its record, with a bound.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Pumps at least once before looking, since the packet is queued and goes out while the
        // device is being pumped.
        do {
            lib().pump(device, 50);
        } while (unit->records().size() <= before && std::chrono::steady_clock::now() < deadline);
        EXPECT_GT(unit->records().size(), before) << "a packet queued after the transfer reached the unit";
    }

    // dlsym knows no types: these signatures must match the library's exports exactly, as nothing
    // checks them.
    int32_t (*startUpdate)(void*, const char*) = nullptr;
    int32_t (*startBoot)(void*, const char*) = nullptr;
    int32_t (*processCallback)(void*, int64_t) = nullptr;
    std::unique_ptr<vu::VirtualUnit> unit;
    // Declared after unit, so default destruction would also end the server before the unit it
    // refers to.
    std::unique_ptr<vu::LoopbackServer> server;
    void* device = nullptr;
    std::string dir;
};

// name is the variant to plug in and the port name to look for, model goes into the image header,
// and sizes are in wire order. packetSize is what the simulated loader is told to ask for.
struct VariantCase {
    const char* name;
    const char* model;
    std::array<size_t, 4> sizes;
    int packetSize;
};

void PrintTo(const VariantCase& c, std::ostream* os)
{
    *os << c.name;
}

class UpdateLoaderVariants : public UpdateLoaderE2E, public ::testing::WithParamInterface<VariantCase> {};

}  // namespace

TEST_P(UpdateLoaderVariants, FullUpdateReachesTheUnitIntact)
{
    const auto& c = GetParam();
    // Major 1, minor 2 and build 7 are what the unit must later report as V1.2.7.
    const auto img = image(c.model, c.sizes, 1, 2, 7);
    const std::string path = writeFile(dir + "/fw.bin", img);
    ::setenv("VNVU_LOADER_IMAGE", path.c_str(), 1);
    ::setenv("VNVU_LOADER_FAULTS", ("packet-size=" + std::to_string(c.packetSize)).c_str(), 1);
    plugIn(vu::PersonalityKind::UpdateLoader, c.name);

    // The loader answers the soft-state poll with the direct frame.
    ASSERT_EQ(lib().sendMidiMessage(device, 0x3800, nullptr, 0, 0x11), 0);
    EXPECT_TRUE(lib().pumpUntil(device, 2000, [](const Posted& p) {
        return p.elements.size() == 7 && p.elements[0] == VNMessageKindData && p.elements[3] == 0x3800;
    }));

    ASSERT_EQ(startUpdate(device, path.c_str()), 0);
    // Queued during the transfer; it waits, then flows once the device is normal again.
    ASSERT_GE(lib().sendMidiMessage(device, 0x3000005, nullptr, 0, 0x11), 0);
    ASSERT_TRUE(pumpUntilFinal(2, 5, 30s));
    const auto reports = progress();
    // Each section is rounded up to whole packets by itself. For {3000, 700, 1500, 129} at 128
    // bytes that is 24 + 6 + 12 + 2 = 44 packets; an empty section adds none.
    int32_t total = 0;
    for (size_t s : c.sizes)
        total += static_cast<int32_t>((s + static_cast<size_t>(c.packetSize) - 1) / static_cast<size_t>(c.packetSize));
    // One report for each packet and one final report, 45 in the example. Running reports count
    // done from 0, and only the final one reaches the total.
    ASSERT_EQ(reports.size(), static_cast<size_t>(total) + 1);
    for (int32_t i = 0; i < total; ++i)
        ASSERT_EQ(reports[static_cast<size_t>(i)], (Progress{1, i, total, 2}));
    EXPECT_EQ(reports.back(), (Progress{0, total, total, 2}));
    // The notes number sections by wire index, so 0x10 appears as section 3. Empty sections are
    // not looked for.
    for (size_t s = 0; s < 4; ++s) {
        if (c.sizes[s] > 0) {
            EXPECT_TRUE(recordNote("section " + std::to_string(s) + " rebuilt: " + std::to_string(c.sizes[s]) +
                                   " bytes, identical to the image"))
                << s;
        }
    }
    EXPECT_TRUE(recordNote("challenge answered"));
    EXPECT_TRUE(waitForNote("apply: restarting as V1.2.7"));
    // The packet queued during the transfer went out before the unit restarted.
    lib().pump(device, 40);
    EXPECT_GE(recordCount("after-apply"), 1);

    // The unit comes back as its normal firmware with the new version.
    const auto end = std::chrono::steady_clock::now() + 5s;
    // Both conditions are needed: the personality must have changed and the unit must be plugged
    // in again before its ports can be found.
    while (std::chrono::steady_clock::now() < end &&
           !(unit->personality() == vu::PersonalityKind::Normal && unit->pluggedIn()))
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(unit->firmwareVersion(), "V1.2.7");
    lib().pump(nullptr, 20);
    EXPECT_FALSE(lib().checkDeviceConnecting(device)) << "the restart took the old ports away";
    // The old handle is no longer connected. Clearing it keeps TearDown from disconnecting it if
    // connect() fails.
    device = nullptr;
    connect(c.name);
    ASSERT_GE(lib().sendMidiMessage(device, 0x3000005, nullptr, 0, 0x11), 0);
    std::string version;
    EXPECT_TRUE(lib().pumpUntil(device, 3000, [&](const Posted& p) {
        if (p.elements.size() == 7 && p.elements[0] == VNMessageKindData && p.elements[3] == 0x3000005) {
            version.assign(p.payload.begin(), p.payload.end());
            // Cuts the text at its first zero byte; otherwise padding in the payload would make
            // the comparison below fail.
            version.resize(std::strlen(version.c_str()));
            return true;
        }
        return false;
    }));
    EXPECT_EQ(version, "V1.2.7");
}

// The sizes cover empty sections, an exactly full packet (64 of 64), one byte too many (129 at
// 128) and a section of a single byte. Tests are named after the model because gtest names may not
// contain the spaces of the variant names.
INSTANTIATE_TEST_SUITE_P(
    UpdateE2E, UpdateLoaderVariants,
    ::testing::Values(VariantCase{"Corvane II Stage", "KX264", {3000, 700, 1500, 129}, 128},
                      VariantCase{"Corvane II Stomp", "KX218", {2048, 0, 900, 64}, 64},
                      VariantCase{"Corvane II MIDI", "KX253", {5000, 333, 0, 1}, 256}),
    [](const auto& info) { return std::string(info.param.model); });

// name becomes part of the test name, so it has to be a plain identifier; faults is the script for
// VNVU_LOADER_FAULTS.
struct FaultCase {
    const char* name;
    const char* faults;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.faults;
}

class UpdateLoaderFaults : public UpdateLoaderE2E, public ::testing::WithParamInterface<FaultCase> {};

// Each fault ends in exactly one failure report and a device that works; a
// second transfer then succeeds.
TEST_P(UpdateLoaderFaults, FailsOnceThenRetrySucceeds)
{
    const auto img = image("KX264", {1500, 300, 200, 100}, 2, 0, 1);
    const std::string path = writeFile(dir + "/fw.bin", img);
    ::setenv("VNVU_LOADER_IMAGE", path.c_str(), 1);
    ::setenv("VNVU_LOADER_FAULTS", GetParam().faults, 1);
    plugIn(vu::PersonalityKind::UpdateLoader);

    ASSERT_EQ(startUpdate(device, path.c_str()), 0);
    ASSERT_TRUE(pumpUntilFinal(2, 2, 30s));
    // Keeps pumping after the final report, so that a second failure report would arrive in time
    // to be counted.
    lib().pump(device, 20);
    auto reports = progress();
    int failures = 0;
    for (const auto& r : reports)
        failures += r.status == -1;
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(reports.back().status, -1);
    EXPECT_EQ(reports.back().total, 0);
    EXPECT_FALSE(recordNote("apply: restarting"));
    expectQueueFlows();

    // Retry: the loader treats a hello after its refusal, or after a pause, as a new transfer.
    std::this_thread::sleep_for(400ms);
    // Without this the old failure would end the next wait immediately. The unit and its fault
    // script stay as they were, so the retry also shows that the fault does not carry over into a
    // new transfer.
    lib().clearPosted();
    ASSERT_EQ(startUpdate(device, path.c_str()), 0);
    ASSERT_TRUE(pumpUntilFinal(2, 5, 30s));
    reports = progress();
    EXPECT_EQ(reports.back().status, 0);
    EXPECT_EQ(reports.front(), (Progress{1, 0, reports.back().total, 2})) << "counters start again";
    EXPECT_TRUE(waitForNote("apply: restarting"));
}

// In refuse-packet the number before the x is the packet and the one after it is how often it is
// refused; -1 sets no limit.
INSTANTIATE_TEST_SUITE_P(
    UpdateE2E, UpdateLoaderFaults,
    ::testing::Values(FaultCase{"silent_from_the_start", "silent-from=0"},
                      FaultCase{"silent_after_the_hello", "silent-from=1"},
                      FaultCase{"silent_in_the_data", "silent-from=8"},
                      FaultCase{"one_data_reply_lost", "drop-reply=8"},
                      FaultCase{"refuses_section_0x02", "refuse-section=2"},
                      FaultCase{"refuses_a_packet_for_ever", "refuse-packet=5x-1"},
                      FaultCase{"packet_size_0", "packet-size=0"},
                      FaultCase{"short_hello", "short-hello"},
                      FaultCase{"challenge_of_7_bytes", "challenge-length=7"},
                      FaultCase{"challenge_of_9_bytes", "challenge-length=9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateLoaderE2E, UpdateRefusedPacketIsResentAndTheTransferCompletes)
{
    const auto img = image("KX264", {1500, 300, 200, 100}, 2, 0, 1);
    const std::string path = writeFile(dir + "/fw.bin", img);
    ::setenv("VNVU_LOADER_IMAGE", path.c_str(), 1);
    ::setenv("VNVU_LOADER_FAULTS", "refuse-packet=3x4", 1);
    plugIn(vu::PersonalityKind::UpdateLoader);
    ASSERT_EQ(startUpdate(device, path.c_str()), 0);
    ASSERT_TRUE(pumpUntilFinal(2, 5, 30s));
    const auto reports = progress();
    EXPECT_EQ(reports.back().status, 0);
    // Packet 3 went out five times, each time reporting done 3.
    int sameDone = 0;
    // Packet 3 is refused four times and accepted on the fifth try. Counting starts at 0, so done
    // is 3 while that packet is on its way.
    for (const auto& r : reports)
        sameDone += r.status == 1 && r.done == 3;
    EXPECT_EQ(sameDone, 5);
}

TEST_F(UpdateLoaderE2E, UpdateRefusedImageLeavesTheDeviceNormal)
{
    plugIn(vu::PersonalityKind::UpdateLoader);
    auto img = image("KX264", {100, 0, 0, 0}, 1, 0, 0);
    // Byte 100 lies in the section data, 80 to 179, which the sum covers. Inverting a byte b
    // changes the sum by 255 - 2b, an odd number, so it can never cancel out modulo 256.
    img[100] ^= 0xFF;  // checksum no longer matches
    const std::string path = writeFile(dir + "/bad.bin", img);
    EXPECT_EQ(startUpdate(device, path.c_str()), -2);
    EXPECT_EQ(startUpdate(device, (dir + "/missing.bin").c_str()), -2);
    EXPECT_EQ(startUpdate(device, dir.c_str()), -2);
    EXPECT_EQ(startUpdate(nullptr, path.c_str()), -1);
    lib().pump(device, 20);
    // The bad checksum, the missing file and the directory each post one failure. The call with a
    // null device returns -1 and posts nothing.
    EXPECT_EQ(progress(), (std::vector<Progress>{{-1, 0, 0, 2}, {-1, 0, 0, 2}, {-1, 0, 0, 2}}));
    expectQueueFlows();
}

// Boot packs, checked by the simulated boot loader.
TEST_F(UpdateLoaderE2E, UpdateBootPacksWithTheWorkedValues)
{
    std::vector<uint8_t> a(2500);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> ones(1024, 0x01);
    const std::string pa = writeFile(dir + "/a.bin", a);
    const std::string pb = writeFile(dir + "/ones.bin", ones);
    ::setenv("VNVU_BOOT_PACKS", (pa + ":" + pb).c_str(), 1);
    // The first Patch begins with a backslash and the second does not; both must be found next to
    // boot.ini.
    std::ofstream(dir + "/boot.ini") << "[General]\nFirmwareNum=2\nPackSize=1024\n"
                                        "[Firmware]\nPatch=\\a.bin\nBase=0x08000000\nID=5\nMark=1\n"
                                        "Patch=ones.bin\nBase=0\nID=1\nMark=2\n";
    plugIn(vu::PersonalityKind::BootLoader);
    ASSERT_EQ(startBoot(device, (dir + "/boot.ini").c_str()), 0);
    ASSERT_TRUE(pumpUntilFinal(1, 2, 30s));
    const auto reports = progress();
    // Done grows by 1026 for each packet, two more than PackSize. The 2500 bytes need three
    // packets, and the last counts in full although only 452 bytes remain, so done ends at 3078,
    // above the total. The second pack starts counting again with its own total.
    EXPECT_EQ(reports, (std::vector<Progress>{{1, 1026, 2500, 1},
                                              {1, 2052, 2500, 1},
                                              {1, 3078, 2500, 1},
                                              {1, 1026, 1024, 1},
                                              {0, 0, 0, 1}}));
    EXPECT_TRUE(recordNote("pack 0 complete, identical to the expected pack"));
    EXPECT_TRUE(recordNote("pack 1 complete, identical to the expected pack"));
    // The second header carries the worked sum: 12.
    bool sawHeader = false;
    for (const auto& r : unit->records())
        if (r.note.rfind("pack header: id 1", 0) == 0) {
            sawHeader = true;
            // Bytes 2 and 3 hold the packet count, 1, and bytes 4 to 7 the size, 1024, low byte
            // first. The last two bytes are the sum of the first fourteen: 1 + 2 + 1 + 4 + 4 = 12.
            EXPECT_EQ(r.payload, (vu::Bytes{1, 2, 1, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 4, 12, 0}));
        }
    // Without this the test would pass if no header had been recorded, since the check sits inside
    // the loop.
    EXPECT_TRUE(sawHeader);
    expectQueueFlows();
}

TEST_F(UpdateLoaderE2E, UpdateBootRefusalsAndFaults)
{
    const std::string pa = writeFile(dir + "/a.bin", pattern(3000, 9));
    // Three scripts: one that is accepted, one whose Patch leaves the directory, and one that
    // announces two firmwares but lists one. They are expected to give 0, -1 and -3.
    std::ofstream(dir + "/boot.ini") << "[General]\nFirmwareNum=1\n[Firmware]\nPatch=a.bin\nBase=0x100\n";
    std::ofstream(dir + "/escape.ini") << "[General]\nFirmwareNum=1\n[Firmware]\nPatch=..\\a.bin\nBase=0\n";
    std::ofstream(dir + "/count.ini") << "[General]\nFirmwareNum=2\n[Firmware]\nPatch=a.bin\nBase=0\n";
    ::setenv("VNVU_LOADER_FAULTS", "refuse-packet=1", 1);
    plugIn(vu::PersonalityKind::BootLoader);
    EXPECT_EQ(startBoot(device, (dir + "/missing.ini").c_str()), -2);
    EXPECT_EQ(startBoot(device, (dir + "/count.ini").c_str()), -3);
    EXPECT_EQ(startBoot(device, (dir + "/escape.ini").c_str()), -1);
    EXPECT_EQ(startBoot(nullptr, (dir + "/boot.ini").c_str()), -1);
    // A refused packet (status high half 2) fails the upload once; the device works on.
    ASSERT_EQ(startBoot(device, (dir + "/boot.ini").c_str()), 0);
    ASSERT_TRUE(pumpUntilFinal(1, 2, 30s));
    const auto reports = progress();
    EXPECT_EQ(reports.back(), (Progress{-1, 0, 0, 1}));
    expectQueueFlows();
    // A firmware transfer in progress turns a boot start away.
    const std::string fw = writeFile(dir + "/fw.bin", image("KX264", {10, 0, 0, 0}, 1, 0, 0));
    // Nothing is pumped between the two starts, so the update is still under way when the boot
    // start is turned away with -4. TearDown then disconnects in the middle of it.
    ASSERT_EQ(startUpdate(device, fw.c_str()), 0);
    EXPECT_EQ(startBoot(device, (dir + "/boot.ini").c_str()), -4);
}

TEST_F(UpdateLoaderE2E, UpdateAndBootExcludeEachOther)
{
    ::setenv("VNVU_LOADER_FAULTS", "refuse-section=0", 1);
    writeFile(dir + "/a.bin", pattern(5000, 2));
    std::ofstream(dir + "/boot.ini") << "[General]\nFirmwareNum=1\n[Firmware]\nPatch=a.bin\nBase=0\n";
    plugIn(vu::PersonalityKind::BootLoader);
    ASSERT_EQ(startBoot(device, (dir + "/boot.ini").c_str()), 0);
    const std::string fw = writeFile(dir + "/fw.bin", image("KX264", {10, 0, 0, 0}, 1, 0, 0));
    // The refusal is -1 in this direction, while a boot start during an update gets -4.
    EXPECT_EQ(startUpdate(device, fw.c_str()), -1) << "a boot upload is running";
    // The boot loader refuses the pack: one failure, and the device is free again.
    ASSERT_TRUE(pumpUntilFinal(1, 2, 30s));
    // The list has exactly one entry, with source 1: the rejected update start posted nothing, and
    // no pack data was reported before the refusal.
    EXPECT_EQ(progress(), (std::vector<Progress>{{-1, 0, 0, 1}}));
    expectQueueFlows();
    EXPECT_EQ(startUpdate(device, fw.c_str()), 0) << "the device is normal again";
}
