/*
 * Sends state changes, incoming data and progress to the host as arrays of tagged integers. init()
 * searches the host's function table and keeps the post function in one atomic pointer, the state
 * that all calls share. Each message starts with its kind and the host's callback value, is built
 * on the stack and leaves through post(), which drops it while the pointer is null or the port is
 * 0.
 */
#include "VNHostPoster.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "VNLog.h"

namespace VNHostPoster {

namespace {

std::atomic<VNHostPostFn> postFn{nullptr};

// The block is the host's; nothing in it is trusted beyond what is read here.
constexpr int32_t kMaxFunctions = 4096;

VNHostElement i32(int32_t v)
{
    return VNHostElement{VNElementInt32, v};
}

VNHostElement i64(int64_t v)
{
    return VNHostElement{VNElementInt64, v};
}

void post(int64_t port, const VNHostElement* elements, int32_t count)
{
    // Loaded once, so a reset() between the test and the call cannot turn this into a call through
    // null.
    const VNHostPostFn fn = postFn.load();
    if (fn == nullptr || port == 0)
        return;
    fn(port, elements, count);
}

}  // namespace

int64_t init(const void* block)
{
    writeLog("InitHostApi: host posting interface");
    const auto* api = static_cast<const VNHostApi*>(block);
    if (api == nullptr || api->major != VN_HOST_API_MAJOR)
        return -1;
    if (api->functions == nullptr || api->functionCount <= 0 || api->functionCount > kMaxFunctions)
        return -1;
    for (int32_t i = 0; i < api->functionCount; ++i) {
        const VNHostFunction& f = api->functions[i];
        if (f.name != nullptr && f.function != nullptr && std::strcmp(f.name, VN_HOST_POST_NAME) == 0) {
            // The only store besides reset(): an init() that fails later leaves the earlier
            // function in use.
            postFn.store(reinterpret_cast<VNHostPostFn>(f.function));
            return 0;
        }
    }
    return -1;
}

void reset()
{
    postFn.store(nullptr);
}

bool ready()
{
    return postFn.load() != nullptr;
}

void postState(int64_t port, int64_t onState, int64_t device, int32_t state)
{
    // The device is cut to 32 bits here and in postProgress(), while postData() sends all 64.
    const VNHostElement a[] = {i32(VNMessageKindState), i64(onState), i32(static_cast<int32_t>(device)), i32(state)};
    post(port, a, 4);
}

void postData(int64_t port, int64_t onData, int64_t device, uint32_t id, const uint8_t* bytes, size_t length,
              int32_t flag)
{
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    if (consoleLinesWanted()) {
        std::printf("\nonIncoming\nCurrent timestamp: %lld\n", static_cast<long long>(now));
        std::fflush(stdout);
    }
    // The payload travels as a bare address, so bytes must stay valid until post() returns. An id
    // of 0x80000000 or more arrives as a negative number.
    const VNHostElement a[] = {i32(VNMessageKindData),
                               i64(onData),
                               i64(device),
                               i32(static_cast<int32_t>(id)),
                               i64(static_cast<int64_t>(reinterpret_cast<intptr_t>(bytes))),
                               i32(static_cast<int32_t>(length)),
                               i32(flag)};
    char line[32];
    // Logs the low 32 bits of the address: at most 3 + 8 + 4 characters and the terminator, 16 of
    // the 32 bytes.
    std::snprintf(line, sizeof line, "   %x   :", static_cast<unsigned>(reinterpret_cast<uintptr_t>(bytes)));
    writeLog(line);
    post(port, a, 7);
}

void postProgress(int64_t port, int64_t onProgress, int64_t device, int32_t status, int32_t done, int32_t total,
                  int32_t source)
{
    const VNHostElement a[] = {i32(VNMessageKindProgress), i64(onProgress), i32(static_cast<int32_t>(device)),
                               i32(status), i32(done), i32(total), i32(source)};
    post(port, a, 7);
}

}  // namespace VNHostPoster
