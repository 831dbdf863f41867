/*
 * Loads the built shared library with dlopen() and calls it through dlsym(), as a host process
 * would, to check what it exports and what it pulls in. Each test opens the library through a
 * Library object, which closes it again at the end of the test, so function pointers must not be
 * used after that object is gone. Loaded libraries are read from the process's own memory map,
 * before and after a first call.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "FakeLoopbackPeer.h"
#include "VNUSBTools.h"

namespace {

// Without VN_TEST_BIN_DIR the library is looked for in the current folder.
std::string libraryPath()
{
    const char* dir = std::getenv("VN_TEST_BIN_DIR");
    return std::string(dir != nullptr ? dir : ".") + "/libVNUSBTools.so";
}

// RTLD_NOW resolves the library's functions while loading, so an unresolved one fails here and not
// in the middle of a test. RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded
// later.
struct Library {
    void* handle = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ~Library()
    {
        if (handle != nullptr)
            dlclose(handle);
    }
};

}  // namespace

TEST(NativeExports, SharedLibraryShowsExactlyItsCFunctions)
{
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    // Looked up by plain name, so a function that lost its C linkage would be missing here even
    // though it still exists under a mangled name.
    for (const char* name : {"InitHostApi", "registerSendPort", "scanInDevice", "scanOutDevice",
                             "connectDevice", "disConnectDevice", "checkDeviceConnecting",
                             "deviceProcessCallback", "executeCallback", "sendMidiMessage",
                             "timerCallback", "deviceStartUpdate", "deviceStartBoot",
                             "setDeviceCompress", "toolStartCompress", "toolStartDecompress",
                             "getNormalWav", "sendQueueState"})
        EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;
    // Library internals stay hidden.
    EXPECT_EQ(dlsym(lib.handle, "_ZN4juce6String6appendERKS0_m"), nullptr);
}

namespace {

// The shared libraries this process has mapped, one per line.
std::string loadedLibraries()
{
    // On Linux each line of this file is one mapped range with the path last, so the text after
    // the last space is the path. A library has several ranges and shows up several times, which
    // does not matter for a search.
    std::ifstream maps("/proc/self/maps");
    std::string line, loaded;
    while (std::getline(maps, line))
        if (line.find(".so") != std::string::npos)
            loaded += line.substr(line.rfind(' ') + 1) + "\n";
    return loaded;
}

}  // namespace

// Loading the library loads what every use of it needs and no more: ALSA,
// LZO and inih are bound at their first call, zlib is not used at all. The
// first LZO call loads LZO and works.
TEST(NativeExports, LibrariesSomeCallsNeedLoadAtTheFirstOfThem)
{
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    // Taken before any function of the library is called; a call made earlier could already have
    // loaded what must be absent here.
    const std::string atLoad = loadedLibraries();
    EXPECT_NE(atLoad.find("libVNUSBTools.so"), std::string::npos) << atLoad;
    for (const char* name : {"libasound", "libz.so", "liblzo2", "libinih"})
        EXPECT_EQ(atLoad.find(name), std::string::npos) << name << " in\n" << atLoad;

    // decltype takes only the type from the header. The function itself comes from the loaded
    // library.
    auto compress = reinterpret_cast<decltype(&toolStartCompress)>(dlsym(lib.handle, "toolStartCompress"));
    auto decompress = reinterpret_cast<decltype(&toolStartDecompress)>(dlsym(lib.handle, "toolStartDecompress"));
    ASSERT_NE(compress, nullptr);
    ASSERT_NE(decompress, nullptr);
    std::vector<uint8_t> data(4000);
    // Every seventh byte is the low byte of its index and the rest are 0: index 7 gives 7, index 8
    // gives 0, index 259 gives 3. Such data must come out shorter than its 4000 bytes.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i % 7 == 0 ? i : 0);
    // The functions are not told how large the output buffer is, so both get 1 MiB, far more than
    // 4000 bytes need.
    std::vector<uint8_t> packed(1 << 20), unpacked(1 << 20);
    const int32_t n = compress(data.data(), static_cast<int32_t>(data.size()), packed.data());
    ASSERT_GT(n, 0);
    EXPECT_LT(n, static_cast<int32_t>(data.size()));
    ASSERT_EQ(decompress(packed.data(), n, unpacked.data()), static_cast<int32_t>(data.size()));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), unpacked.begin()));
    EXPECT_NE(loadedLibraries().find("liblzo2"), std::string::npos);
}

TEST(NativeExports, InitHostApiChecksTheMajorVersion)
{
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    auto init = reinterpret_cast<int64_t (*)(void*)>(dlsym(lib.handle, "InitHostApi"));
    ASSERT_NE(init, nullptr);
    VNHostApi wrong{1, 0, 0, nullptr};
    EXPECT_EQ(init(&wrong), -1);
    EXPECT_EQ(init(nullptr), -1);
}

namespace {
// Global because the scan callback has no context argument.
std::vector<int32_t> found;
void onFound(const int32_t* indices, int32_t count)
{
    found.assign(indices, indices + count);
}
}  // namespace

TEST(NativeExports, TheLoopbackLinkIsUsedWhenItsVariableIsSet)
{
    // The peer comes first because its path goes into the variable, and the variable is set before
    // the library is loaded. The one input it announces is the only entry in the list, hence index
    // 0 below.
    FakeLoopbackPeer unit(FakeLoopbackPeer::hello(R"({"inputs": ["Corvane II Stomp"], "outputs": ["Corvane II Stomp"]})"));
    ::setenv("VNUSBTOOLS_LOOPBACK", unit.path().c_str(), 1);
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    auto scan = reinterpret_cast<void (*)(const char*, VNScanResultFn)>(dlsym(lib.handle, "scanInDevice"));
    ASSERT_NE(scan, nullptr);
    scan("Corvane II", onFound);
    EXPECT_EQ(found, (std::vector<int32_t>{0}));
    EXPECT_EQ(unit.connections(), 1);
    ::unsetenv("VNUSBTOOLS_LOOPBACK");
}
