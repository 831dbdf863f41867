// Preset files (".prst"): base64 around UTF-8 JSON around the LZO bytes of a
// preset stream. The decoder takes exactly what the encoder writes; the
// import check accepts only what the decoder reads and the stream reader
// takes.

#include "FuzzSupport.h"

#include "model/files/VNPresetFileCodec.h"
#include "model/preset/PresetLayout.h"
#include "model/preset/VNModelPreset.h"

#include <lzo/lzo1x.h>

namespace {

using vnfuzz::Bytes;

// Serves as the decompressor that checkFileText() calls. A failed stream, one that would exceed
// 50000 bytes, and one that inflates to nothing all give an empty array.
QByteArray inflate(const QByteArray& compressed)
{
    QByteArray out(50000, '\0');
    // The library reads n as the room in the output buffer and sets it to the length written, so
    // it must hold the capacity before the call.
    lzo_uint n = lzo_uint(out.size());
    if (lzo1x_decompress_safe(reinterpret_cast<const unsigned char*>(compressed.constData()),
                              lzo_uint(compressed.size()), reinterpret_cast<unsigned char*>(out.data()), &n,
                              nullptr) != LZO_E_OK)
        return {};
    out.resize(qsizetype(n));
    return out;
}

// Compresses a preset stream for the seeds. The work memory is kept between calls, as the library
// needs no particular content in it.
QByteArray deflate(const QByteArray& in)
{
    static std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    // lzo1x_1_compress does not check the room in its output, so the buffer must hold the
    // library's worst case for data that does not shrink: 1000 bytes of input need 1000 + 62 + 64
    // + 3 = 1129.
    QByteArray out(in.size() + in.size() / 16 + 64 + 3, '\0');
    lzo_uint n = 0;
    lzo1x_1_compress(reinterpret_cast<const unsigned char*>(in.constData()), lzo_uint(in.size()),
                     reinterpret_cast<unsigned char*>(out.data()), &n, work.data());
    out.resize(qsizetype(n));
    return out;
}

Bytes toBytes(const QByteArray& a)
{
    return Bytes(a.begin(), a.end());
}

// Builds a whole file the way an export nests it: preset, stream, LZO bytes, text. The slots are
// put in reverse order so that the sequence differs from a plain 0, 1, 2.
QByteArray fileOf(const PresetLayout& l, const QString& name)
{
    VNModelPreset p(l);
    p.info.name = name;
    for (int i = 0; i < l.slotCount; ++i)
        p.slot.seq[i] = l.slotCount - 1 - i;
    return VNPresetFileCodec::encode(deflate(p.getSendData(l)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lzo_init();
    return 0;
}

std::vector<vnfuzz::Seed> vnfuzz::seeds()
{
    // The seeds compress data themselves, so they do not rely on LLVMFuzzerInitialize() having
    // run; calling lzo_init() twice does no harm.
    lzo_init();
    // The first three are whole files, two of them with a line ending after the text and one with
    // a name of two three-byte UTF-8 characters. The last two are valid base64 and JSON without a
    // preset: a short list of numbers, and an object where a list belongs.
    return {{"stage", toBytes(fileOf(PresetLayout::stage(), "Clean"))},
            {"stomp-crlf", toBytes(fileOf(PresetLayout::stomp(), "Drive") + "\r\n")},
            {"midi-newline", toBytes(fileOf(PresetLayout::midi(), QString::fromUtf8("\xe9\x9f\xb3\xe8\x89\xb2")) + "\n")},
            {"small-list", toBytes(QByteArray("[17,0,0,32,255]").toBase64())},
            {"not-a-list", toBytes(QByteArray("{\"a\":1}").toBase64())}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));

    QString why;
    const auto decoded = VNPresetFileCodec::decode(text, &why);
    if (decoded) {
        vnfuzz::check(!decoded->isEmpty() && decoded->size() <= VNPresetFileCodec::kMaxCompressedBytes,
                      "a decoded file of impossible length");
        // The comparison is between optionals, so a second decode that refuses the text fails the
        // check as well.
        vnfuzz::check(VNPresetFileCodec::decode(VNPresetFileCodec::encode(*decoded)) == decoded,
                      "a decoded file does not encode back to the same bytes");
    } else {
        vnfuzz::check(!why.isEmpty(), "a refused file without a reason");
    }

    // The bytes as the compressed part of a file of our own.
    if (size > 0 && size <= size_t(VNPresetFileCodec::kMaxCompressedBytes)) {
        // The codec only wraps bytes and does not inflate them, so any input of 1 to
        // kMaxCompressedBytes bytes has to come back, whether or not it is an LZO stream.
        const auto back = VNPresetFileCodec::decode(VNPresetFileCodec::encode(text));
        vnfuzz::check(back && *back == text, "written bytes do not read back");
    }

    // What the check accepts, the import's decoder reads.
    if (VNModelPreset::checkFileText(text, inflate))
        vnfuzz::check(decoded.has_value(), "the import check accepts a file the import refuses");
    return 0;
}
