#pragma once

// The host side of the posting interface: records every posted array, and
// copies a Data array's payload before returning, as the header asks of
// every host. Arrays are read later, as a host's UI thread would.

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "VNUSBTools.h"

struct PostedArray {
    int64_t port = 0;
    std::vector<VNHostElement> elements;
    std::vector<uint8_t> payload;  // Data arrays: the bytes copied at post time

    int64_t at(size_t i) const { return elements.at(i).value; }
    int32_t typeAt(size_t i) const { return elements.at(i).type; }
};

class FakeHost {
public:
    static FakeHost& instance()
    {
        static FakeHost host;
        return host;
    }

    static bool post(int64_t port, const VNHostElement* elements, int32_t count)
    {
        PostedArray a;
        a.port = port;
        a.elements.assign(elements, elements + count);
        if (count == 7 && elements[0].value == VNMessageKindData) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(elements[4].value));
            const auto n = static_cast<size_t>(elements[5].value);
            if (n > 0)
                a.payload.assign(bytes, bytes + n);
        }
        auto& h = instance();
        std::lock_guard lock(h.mutex_);
        h.arrays_.push_back(std::move(a));
        return true;
    }

    // A block of the given major version that offers the post function.
    VNHostApi block(int32_t major = VN_HOST_API_MAJOR)
    {
        return VNHostApi{major, VN_HOST_API_MINOR, 2, functions_};
    }

    std::vector<PostedArray> take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(arrays_, {});
    }

    std::vector<PostedArray> ofKind(int32_t kind)
    {
        std::vector<PostedArray> out;
        for (auto& a : take())
            if (a.at(0) == kind)
                out.push_back(std::move(a));
        return out;
    }

private:
    static void unrelated() {}

    std::mutex mutex_;
    std::vector<PostedArray> arrays_;
    VNHostFunction functions_[2] = {{"SomethingElse", reinterpret_cast<void*>(&FakeHost::unrelated)},
                                    {VN_HOST_POST_NAME, reinterpret_cast<void*>(&FakeHost::post)}};
};
