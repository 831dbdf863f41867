// The LZO tools behind preset files: bounded decompression of whatever a file
// holds, and compression that the decompressor undoes exactly.

#include "FuzzSupport.h"
#include "VNFraming.h"
#include "VNLzoTools.h"

#include <memory>

std::vector<vnfuzz::Seed> vnfuzz::seeds()
{
    std::vector<Seed> out;
    // Every seventh byte is the counter cut to 8 bits and the rest run through 'a' to 'e', so the
    // text has repeats with breaks in them.
    Bytes text;
    for (int i = 0; i < 2000; ++i)
        text.push_back(static_cast<uint8_t>(i % 7 == 0 ? i : 'a' + i % 5));
    out.push_back({"stream-text", VNFraming::lzoCompress(text.data(), text.size())});
    out.push_back({"stream-zeros", VNFraming::lzoCompress(Bytes(30000, 0).data(), 30000)});
    out.push_back({"stream-short", VNFraming::lzoCompress(text.data(), 9)});
    // This is raw text, not compressor output, fed to the decompressor as if it were a stream.
    out.push_back({"plain", Bytes(text.begin(), text.begin() + 300)});
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Both buffers are allocated once and reused, so they still hold bytes of earlier inputs. Only
    // the length returned by a call tells how much of them is current.
    static const auto dst = std::make_unique<uint8_t[]>(VNLzoTools::kDestinationSize);
    static const auto back = std::make_unique<uint8_t[]>(VNLzoTools::kDestinationSize);
    const auto len = static_cast<int32_t>(size);

    // -1 stands for a refused stream; 0 and up is the number of bytes written to dst.
    const int32_t inflated = VNLzoTools::decompress(data, len, dst.get());
    vnfuzz::check(inflated >= -1 && inflated <= VNLzoTools::kDestinationSize, "decompressed length out of range");

    if (size == 0)
        return 0;
    // The library's own bounded reader agrees with the tool.
    vnfuzz::Bytes viaFraming;
    // The limit is the same as the tool's buffer size; with another limit the two could rightly
    // disagree on a long stream.
    const bool framingOk = VNFraming::lzoDecompress(data, size, viaFraming, VNLzoTools::kDestinationSize);
    vnfuzz::check(framingOk == (inflated >= 0), "the two LZO readers disagree on a stream");
    // This comparison has to come before compress(), which overwrites dst. The check above has
    // already shown that inflated is not negative here.
    if (framingOk)
        vnfuzz::check(viaFraming == vnfuzz::Bytes(dst.get(), dst.get() + inflated),
                      "the two LZO readers inflate a stream differently");

    // The same input now serves as plain data. A negative result ends the run without a failure.
    const int32_t packed = VNLzoTools::compress(data, len, dst.get());
    if (packed < 0)
        return 0;
    // The packed bytes lie in dst, so the output needs the second buffer.
    const int32_t unpacked = VNLzoTools::decompress(dst.get(), packed, back.get());
    // The length is compared first, so std::equal only looks at bytes this call has written.
    vnfuzz::check(unpacked == len && std::equal(data, data + size, back.get()),
                  "compressed data did not come back unchanged");
    return 0;
}
