// LZO and inih, bound at their first call instead of when the library loads:
// a program that only converts a WAV file, or only talks to a unit without
// compression, never loads them.
//
// A call that finds its library missing fails the way the library itself
// reports a failure: LZO_E_ERROR (and nothing written) for LZO, -1 for
// inih. The callers treat those as any other failure.
#include <lzo/lzo1x.h>
#include <ini.h>

#include "VNLateBinding.h"

namespace {
VN_LATE_LIBRARY(lzo, "liblzo2.so.2")
VN_LATE_LIBRARY(inih, "libinih.so.1")
}  // namespace

VN_LATE_CALL(lzo, nullptr, int, LZO_E_ERROR, __lzo_init_v2,
             (unsigned v, int s1, int s2, int s3, int s4, int s5, int s6, int s7, int s8, int s9),
             (v, s1, s2, s3, s4, s5, s6, s7, s8, s9))

extern "C" int lzo1x_1_compress(const lzo_bytep src, lzo_uint src_len, lzo_bytep dst, lzo_uintp dst_len,
                                lzo_voidp wrkmem)
{
    using Fn = int (*)(const lzo_bytep, lzo_uint, lzo_bytep, lzo_uintp, lzo_voidp);
    static const auto fn = reinterpret_cast<Fn>(vnLateSymbol(lzo(), "lzo1x_1_compress", nullptr));
    if (fn == nullptr) {
        *dst_len = 0;
        return LZO_E_ERROR;
    }
    return fn(src, src_len, dst, dst_len, wrkmem);
}

VN_LATE_CALL(lzo, nullptr, int, LZO_E_ERROR, lzo1x_decompress_safe,
             (const lzo_bytep src, lzo_uint src_len, lzo_bytep dst, lzo_uintp dst_len, lzo_voidp wrkmem),
             (src, src_len, dst, dst_len, wrkmem))

VN_LATE_CALL(inih, nullptr, int, -1, ini_parse_string, (const char* string, ini_handler handler, void* user),
             (string, handler, user))
