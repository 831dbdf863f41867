#pragma once

#include <cstdint>

// LZO1X-1 compression and bounded LZO1X decompression of preset data for the
// application's files. The destination of both is the caller's 50,000-byte
// buffer; it is written only on success.
namespace VNLzoTools {

constexpr int32_t kDestinationSize = 50000;

// Returns the compressed length, or -1 (bad arguments, result over 50,000 bytes).
int32_t compress(const uint8_t* src, int32_t len, uint8_t* dst);
// Returns the decompressed length, or -1 (bad arguments, not LZO1X data, more
// than 50,000 bytes of output).
int32_t decompress(const uint8_t* src, int32_t len, uint8_t* dst);

}  // namespace VNLzoTools
