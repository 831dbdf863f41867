// The IR import's WAV reader: any picked file, before and after conversion.
// It answers nothing or exactly the 8192 bytes of the unit's IR data, and
// never reads outside the bytes it is given.

#include "FuzzSupport.h"

#include "Views/Editor/ir/IrWavReader.h"
#include "WavFixture.h"

namespace {
vnfuzz::Bytes qbytes(const QByteArray& b) { return vnfuzz::Bytes(b.begin(), b.end()); }
}  // namespace

std::vector<vnfuzz::Seed> vnfuzz::seeds()
{
    using namespace wavfix;
    Format mono, fmt18, fmt40, stereo, f16;
    fmt18.fmtSize = 18;
    fmt40.fmtSize = 40;
    // 0xFFFE is the tag of WAVE_FORMAT_EXTENSIBLE, whose fmt chunk is 40 bytes long.
    fmt40.tag = 0xFFFE;
    stereo.channels = 2;
    f16.bits = 16;
    std::vector<Seed> out;
    out.push_back({"mono-24", qbytes(wav(mono, chunk("data", ramp(301))))});
    out.push_back({"fmt18", qbytes(wav(fmt18, chunk("data", ramp(90))))});
    out.push_back({"extensible", qbytes(wav(fmt40, chunk("data", ramp(90))))});
    // The LIST body has an odd length, which RIFF pads to an even offset, and an empty data chunk
    // comes before the one with samples.
    out.push_back({"odd-list", qbytes(wav(mono, chunk("LIST", "abc") + chunk("data", {}) + chunk("data", ramp(9))))});
    out.push_back({"stereo", qbytes(wav(stereo, chunk("data", frames(stereo, 20))))});
    out.push_back({"pcm16", qbytes(wav(f16, chunk("data", frames(f16, 20))))});
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView in(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto h = IrWavReader::getFileWavHdr(in);
    // The rule goes one way only: a file of 37 bytes or more may still be refused.
    vnfuzz::check(!h || size >= 37, "a header from fewer than 37 bytes");
    if (!h)
        return 0;
    // A header without a data chunk is a valid outcome. A chunk may end exactly at the last byte
    // of the file, but not after it.
    if (const auto d = IrWavReader::findData(in, *h)) {
        vnfuzz::check(d->start >= 0 && d->size >= 0 && d->start + d->size <= qint64(size),
                      "the data chunk reaches past the file");
    }
    // This runs whether or not findData() found a chunk, so both cases must end in an empty or a
    // full result.
    const QByteArray out = IrWavReader::getWavData(in);
    vnfuzz::check(out.isEmpty() || out.size() == IrWavReader::kDataBytes, "IR data that is not 8192 bytes");
    // Each group of four bytes is a 24-bit sample, low byte first, widened to 32 bits. If byte 2
    // is 0x80, byte 3 must be 0xFF; if it is 0x7F, byte 3 must be 0. An empty result skips the
    // loop.
    for (qsizetype i = 0; i + 3 < out.size(); i += 4) {
        const char sign = quint8(out[i + 2]) >= 0x80 ? char(0xFF) : char(0);
        vnfuzz::check(out[i + 3] == sign, "a sample that is not sign-extended");
    }
    return 0;
}
