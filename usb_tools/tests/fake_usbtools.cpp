// A stand-in for VNUSBTools that the link's tests load instead of the real
// library: it records every call and answers as the tests configure it, so the
// device manager's scan, connect, send, pump, presence and heartbeat paths can
// be driven exactly. Built twice; the partial build lacks some exports.
#include "VNUSBTools.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// One message accepted by sendMidiMessage. The bytes are a copy, so tests can read them after the
// caller's buffer is gone, and the entry's position in gSent is its sequence number.
struct Sent
{
    int32_t address;
    std::vector<uint8_t> bytes;
    int32_t flag;
};

// Held wherever gSent is appended to, read or cleared. It is not recursive, so it must not be held
// while gPost runs: a host that sent or counted messages from there would block.
std::mutex gLock;
// Null until InitHostApi finds the posting function in the host's table; until then the post
// functions do nothing.
VNHostPostFn gPost = nullptr;
int gInitCalls = 0;
int64_t gPort = 0;
// Values the host hands over and gets back as element 1 of a posted array. They are carried as
// plain integers and not called here.
int64_t gOnData = 0, gOnState = 0, gOnProgress = 0;
std::string gUnitName;
bool gPresent = false;
int gDeviceTag = 0; // the handle's target; a new one per connect
bool gConnected = false;
std::vector<Sent> gSent;
int gTimerCalls[16] = {};
int gDisconnects = 0;
int gChecks = 0;
bool gAnswerHeartbeat = true;
int gStartUpdateResult = 0;
std::string gLastDeviceType;
// Shared by all replies; a payload passed to postData may be at most 65536 bytes long.
uint8_t gReplyBuffer[65536];

void* handle()
{
    return &gDeviceTag;
}

void postData(int32_t address, const uint8_t* data, int32_t len)
{
    if (gPost == nullptr || gPort == 0)
        return;
    // Mimic the library: the payload lives in a buffer the next reply reuses.
    if (len > 0)
        std::memcpy(gReplyBuffer, data, static_cast<std::size_t>(len));
    VNHostElement el[7] = {{VNElementInt32, VNMessageKindData},
                           {VNElementInt64, gOnData},
                           {VNElementInt64, reinterpret_cast<int64_t>(handle())},
                           {VNElementInt32, address},
                           {VNElementInt64, reinterpret_cast<int64_t>(gReplyBuffer)},
                           {VNElementInt32, len},
                           {VNElementInt32, 0x12}};
    gPost(gPort, el, 7);
    // Overwriting the buffer once gPost returns exposes a host that kept the pointer instead of
    // copying: it would read 0xEE in every byte.
    if (len > 0)
        std::memset(gReplyBuffer, 0xEE, static_cast<std::size_t>(len));
}

} // namespace

extern "C" {

VN_EXPORT int64_t InitHostApi(void* data)
{
    std::lock_guard lock(gLock);
    // Counted before any check, so refused calls show up in fakeInitCalls too.
    ++gInitCalls;
    auto* api = static_cast<const VNHostApi*>(data);
#ifdef FAKE_REFUSE_INIT
    // A library built for another major version of the posting interface.
    (void)api;
    // Leaves before gPost is set, so this build never posts anything.
    return -1;
#endif
    if (api == nullptr || api->major != VN_HOST_API_MAJOR)
        return -1;
    // The function is looked up by name, so its place in the host's table does not matter.
    for (int i = 0; i < api->functionCount; ++i)
        if (std::strcmp(api->functions[i].name, VN_HOST_POST_NAME) == 0)
            gPost = reinterpret_cast<VNHostPostFn>(api->functions[i].function);
    return gPost != nullptr ? 0 : -1;
}

VN_EXPORT void registerSendPort(void* h, int64_t port)
{
    if (h == handle())
        gPort = port;
}

static void scan(const char* name, VNScanResultFn result)
{
    int32_t index = 3;
    // The searched name only has to occur somewhere in the unit's name: "Stage" finds a unit
    // called "Stage 2".
    const bool match = gPresent && name != nullptr && gUnitName.find(name) != std::string::npos;
    // The callback runs before scan returns and gets a pointer to a local, so it must copy the
    // index during the call. Without a match it still runs, with null and a count of 0.
    result(match ? &index : nullptr, match ? 1 : 0);
}

VN_EXPORT void scanInDevice(const char* name, VNScanResultFn result)
{
    scan(name, result);
}

VN_EXPORT void scanOutDevice(const char* name, VNScanResultFn result)
{
    scan(name, result);
}

VN_EXPORT void* connectDevice(int32_t, int32_t, const char* type, int64_t onData, int64_t onState, int64_t)
{
    // One connection at a time: a second connect gets null until a disconnect, a failed presence
    // check or fakeReset clears gConnected.
    if (!gPresent || gConnected)
        return nullptr;
    gLastDeviceType = type != nullptr ? type : "";
    gOnData = onData;
    gOnState = onState;
    gConnected = true;
    ++gDeviceTag;
    return handle();
}

VN_EXPORT void disConnectDevice(void* h)
{
    if (h == handle()) {
        ++gDisconnects;
        gConnected = false;
        // With the port cleared, posts are dropped until registerSendPort is called again.
        gPort = 0;
    }
}

VN_EXPORT bool checkDeviceConnecting(void* h)
{
    // Polls with a wrong handle, or after the connection ended, are counted as well.
    ++gChecks;
    if (h != handle() || !gConnected)
        return false;
    // Removing the unit with fakeSetUnit does not end the connection by itself; it ends here, at
    // the next check. Until then sendMidiMessage still accepts messages.
    if (!gPresent) {
        gConnected = false;
        return false;
    }
    return true;
}

VN_EXPORT int32_t deviceProcessCallback(void* h, int64_t onProgress)
{
    if (h != handle())
        return -1;
    gOnProgress = onProgress;
    return 0;
}

VN_EXPORT int64_t executeCallback(VNExecuteFn fn)
{
    return fn != nullptr ? fn(0, 1, 0, 1, 1) : 0;
}

#ifndef FAKE_PARTIAL
VN_EXPORT int32_t sendMidiMessage(void* h, int32_t id, const uint8_t* data, int32_t len, int32_t flag)
{
    if (h != handle() || !gConnected)
        return -1;
    int32_t seq = 0;
    {
        std::lock_guard lock(gLock);
        gSent.push_back(Sent{id, data != nullptr && len > 0 ? std::vector<uint8_t>(data, data + len) : std::vector<uint8_t>{}, flag});
        // Indexes start at 0, so the third message since a reset gets 2. A refused send returns -1
        // and is not recorded.
        seq = static_cast<int32_t>(gSent.size()) - 1;
    }
    // The join means the reply has been posted, from a foreign thread, before the send returns.
    // gLock is already released here.
    if (id == 0x500000F && gAnswerHeartbeat) {
        // The unit answers from its own thread, as MIDI input does.
        std::thread([] {
            const uint8_t none = 0;
            postData(0x500000F, &none, 0);
        }).join();
    }
    // Address 0x3800 answers 0 whatever its place: sent as the third message it is stored at index
    // 2, yet returns 0.
    return id == 0x3800 ? 0 : seq;
}

VN_EXPORT int32_t toolStartCompress(const uint8_t* src, int32_t len, uint8_t* dst)
{
    // Not LZO: a tag byte and the bytes reversed, enough to see the round trip.
    if (src == nullptr || len <= 0)
        return -1;
    // dst needs room for len + 1 bytes and must not overlap src. The bytes 1, 2, 3 become 0xC0, 3,
    // 2, 1, and the result is 4.
    dst[0] = 0xC0;
    for (int32_t i = 0; i < len; ++i)
        dst[1 + i] = src[len - 1 - i];
    return len + 1;
}
#endif

VN_EXPORT int32_t toolStartDecompress(const uint8_t* src, int32_t len, uint8_t* dst)
{
    // A tag with nothing after it is refused, matching the compressor, which takes no empty input.
    if (src == nullptr || len <= 1 || src[0] != 0xC0)
        return -1;
    // Undoes the reversal: for 0xC0, 3, 2, 1 the first step copies src[3], which is 1, to dst[0],
    // and the result is 3.
    for (int32_t i = 1; i < len; ++i)
        dst[i - 1] = src[len - i];
    return len - 1;
}

VN_EXPORT void timerCallback(void*, int32_t type)
{
    // Types outside 0 to 15 are ignored, and fakeTimerCalls answers 0 for them.
    if (type >= 0 && type < 16)
        ++gTimerCalls[type];
}

VN_EXPORT int32_t deviceStartUpdate(void* h, const char*)
{
    return h == handle() ? gStartUpdateResult : -1;
}

VN_EXPORT const char* getNormalWav(const char*)
{
    return nullptr;
}

// ---- control of the fake, for the tests ----

VN_EXPORT void fakeReset()
{
    // gPost and gInitCalls survive a reset, so the host need not initialise again, but it must
    // register its port anew before anything is posted.
    std::lock_guard lock(gLock);
    gUnitName.clear();
    gPresent = false;
    gConnected = false;
    gSent.clear();
    std::memset(gTimerCalls, 0, sizeof gTimerCalls);
    gDisconnects = 0;
    gChecks = 0;
    gAnswerHeartbeat = true;
    gStartUpdateResult = 0;
    gPort = 0;
}

VN_EXPORT void fakeSetUnit(const char* name, int present)
{
    gUnitName = name != nullptr ? name : "";
    gPresent = present != 0;
}

VN_EXPORT void fakeSetAnswerHeartbeat(int on)
{
    gAnswerHeartbeat = on != 0;
}

VN_EXPORT void fakeSetStartUpdateResult(int result)
{
    gStartUpdateResult = result;
}

VN_EXPORT int fakeInitCalls()
{
    return gInitCalls;
}

VN_EXPORT int fakeConnected()
{
    return gConnected ? 1 : 0;
}

VN_EXPORT const char* fakeLastDeviceType()
{
    // The pointer is good only until the next successful connect, which assigns the string again.
    return gLastDeviceType.c_str();
}

VN_EXPORT int fakeTimerCalls(int type)
{
    return type >= 0 && type < 16 ? gTimerCalls[type] : 0;
}

VN_EXPORT int fakeDisconnects()
{
    return gDisconnects;
}

VN_EXPORT int fakeSentCount()
{
    std::lock_guard lock(gLock);
    return static_cast<int>(gSent.size());
}

// Copies sent message i into the caller's buffers; answers its length or -1.
VN_EXPORT int fakeSent(int i, int32_t* address, int32_t* flag, uint8_t* bytes, int capacity)
{
    std::lock_guard lock(gLock);
    if (i < 0 || i >= static_cast<int>(gSent.size()))
        return -1;
    const Sent& s = gSent[static_cast<std::size_t>(i)];
    *address = s.address;
    *flag = s.flag;
    const int n = static_cast<int>(s.bytes.size());
    // When the buffer is too small, address and flag have already been filled in, but no bytes are
    // copied.
    if (n > capacity)
        return -1;
    if (n > 0)
        std::memcpy(bytes, s.bytes.data(), s.bytes.size());
    return n;
}

VN_EXPORT void fakePostData(int32_t address, const uint8_t* data, int32_t len)
{
    postData(address, data, len);
}

VN_EXPORT void fakePostProgress(int32_t status, int32_t value, int32_t total)
{
    if (gPost == nullptr || gPort == 0)
        return;
    VNHostElement el[7] = {{VNElementInt32, VNMessageKindProgress},
                           {VNElementInt64, gOnProgress},
                           {VNElementInt32, static_cast<int32_t>(reinterpret_cast<intptr_t>(handle()))},
                           {VNElementInt32, status},
                           {VNElementInt32, value},
                           {VNElementInt32, total},
                           {VNElementInt32, 2}};
    gPost(gPort, el, 7);
}

// Posts an array whose element 1 is a function address, as a hostile or broken
// library might; the host must not call it.
VN_EXPORT void fakePostWithForeignCallback(int64_t callback)
{
    if (gPost == nullptr || gPort == 0)
        return;
    // Static, so the payload stays valid for a host that reads it after this function has
    // returned.
    static uint8_t payload[2] = {0xAB, 0xCD};
    VNHostElement el[7] = {{VNElementInt32, VNMessageKindData},
                           {VNElementInt64, callback},
                           {VNElementInt64, reinterpret_cast<int64_t>(handle())},
                           {VNElementInt32, 0x1234},
                           {VNElementInt64, reinterpret_cast<int64_t>(payload)},
                           {VNElementInt32, 2},
                           {VNElementInt32, 0}};
    gPost(gPort, el, 7);
    // Only two elements instead of seven: the host must check the count before it reads further.
    VNHostElement bad[2] = {{VNElementInt32, 7}, {VNElementInt64, callback}};
    gPost(gPort, bad, 2);
}

} // extern "C"
