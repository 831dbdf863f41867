/*
 * Runs LZO on private buffers and copies the result to the caller only after the library has
 * reported success, so a failed call leaves the destination untouched. Both directions first pass
 * through lzoReady() and turn bad arguments, library errors and failed allocations into -1.
 */
#include "VNLzoTools.h"

#include <lzo/lzo1x.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace VNLzoTools {

namespace {

bool lzoReady()
{
    // Initialised once, at first use; a failure is remembered and not retried.
    static const bool ok = lzo_init() == LZO_E_OK;
    return ok;
}

}  // namespace

int32_t compress(const uint8_t* src, int32_t len, uint8_t* dst)
{
    if (dst == nullptr || len < 0 || (src == nullptr && len > 0) || !lzoReady())
        return -1;
    try {
        // LZO1X-1's worst case, so the compressor never writes past its buffer;
        // the work memory is per call, so calls from two threads are safe.
        const size_t n = static_cast<size_t>(len);
        std::vector<uint8_t> out(n + n / 16 + 64 + 3);
        std::unique_ptr<uint8_t[]> work(new uint8_t[LZO1X_1_MEM_COMPRESS]);
        static const uint8_t empty = 0;
        lzo_uint outLen = 0;
        if (lzo1x_1_compress(src != nullptr ? src : &empty, n, out.data(), &outLen, work.get()) != LZO_E_OK)
            return -1;
        // Data that doesn't shrink can come out longer than it went in, so the size is tested
        // before the copy.
        if (outLen > static_cast<lzo_uint>(kDestinationSize))
            return -1;
        std::memcpy(dst, out.data(), outLen);
        return static_cast<int32_t>(outLen);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int32_t decompress(const uint8_t* src, int32_t len, uint8_t* dst)
{
    if (src == nullptr || dst == nullptr || len <= 0 || !lzoReady())
        return -1;
    try {
        std::vector<uint8_t> out(static_cast<size_t>(kDestinationSize));
        // Goes in as the capacity and comes back as the length.
        lzo_uint outLen = out.size();
        if (lzo1x_decompress_safe(src, static_cast<lzo_uint>(len), out.data(), &outLen, nullptr) != LZO_E_OK)
            return -1;
        std::memcpy(dst, out.data(), outLen);
        return static_cast<int32_t>(outLen);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

}  // namespace VNLzoTools
