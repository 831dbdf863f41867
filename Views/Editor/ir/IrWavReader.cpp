/*
 * Turns raw WAV bytes into the fixed block of 4-byte samples the unit stores. getWavData drives
 * it: it parses the header, lets findData walk the chunks from the end of the format chunk, then
 * widens each 3-byte sample through appendSample. No state is kept between calls, and a failed
 * step returns nothing. The sample bytes are taken as 24-bit mono whatever the header says, so
 * isDirect is a separate question for the caller.
 */
#include "Views/Editor/ir/IrWavReader.h"

#include <algorithm>

namespace {

quint32 u32(QByteArrayView b, qint64 at)
{
    // The quint8 casts keep a byte such as 0x80 from being sign-extended where char is signed. The
    // caller must know that at + 3 lies inside b.
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
           | quint32(quint8(b[at + 3])) << 24;
}

quint16 u16(QByteArrayView b, qint64 at) { return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8); }

}  // namespace

std::optional<Wav_hdr> IrWavReader::getFileWavHdr(QByteArrayView b)
{
    if (b.size() < 37)
        return std::nullopt;
    Wav_hdr h;
    h.riffId = b.sliced(0, 4).toByteArray();
    h.formType = b.sliced(8, 4).toByteArray();
    h.fmtId = b.sliced(12, 4).toByteArray();
    h.fmtSize = u32(b, 16);
    h.formatTag = u16(b, 20);
    h.channels = u16(b, 22);
    h.sampleRate = u32(b, 24);
    h.blockAlign = u16(b, 32);
    h.bitsPerSample = u16(b, 34);
    if (h.fmtSize > 16) {
        if (b.size() < 38)
            return std::nullopt;
        h.extensionSize = u16(b, 36);
        // The extensible format names its real format in the sub-format id at 44.
        if (h.fmtSize >= 40 && b.size() >= 46)
            h.subFormatTag = u16(b, 44);
    }
    return h;
}

bool IrWavReader::isDirect(const Wav_hdr& h)
{
    const bool pcm = h.formatTag == 1 || (h.formatTag == 0xFFFE && h.subFormatTag == 1);
    return pcm && h.channels == 1 && h.sampleRate == 44100 && h.bitsPerSample == 24 && h.blockAlign == 3;
}

void IrWavReader::appendSample(QByteArray& out, quint8 b0, quint8 b1, quint8 b2)
{
    out.append(char(b0));
    out.append(char(b1));
    out.append(char(b2));
    out.append(char(b2 >= 0x80 ? 0xFF : 0x00));
}

std::optional<IrWavReader::DataChunk> IrWavReader::findData(QByteArrayView b, const Wav_hdr& h)
{
    if (h.riffId != "RIFF" || h.formType != "WAVE" || h.fmtSize < 16)
        return std::nullopt;
    const qint64 end = b.size();
    // An extensible header with fmtSize 40 and extensionSize 22 starts the walk at 38 + 22 = 60.
    qint64 o = h.fmtSize == 16 ? 36 : 38 + qint64(h.extensionSize);
    // Each step moves forward by at least 8, so the walk always ends.
    while (o + 8 <= end) {
        const quint32 size = u32(b, o + 4);
        // An empty data chunk is stepped over like a foreign one, so a later data chunk can still
        // be found.
        if (size > 0 && b.sliced(o, 4) == QByteArrayView("data")) {
            const qint64 start = o + 8;
            return DataChunk{start, std::min<qint64>(size, end - start)};
        }
        const qint64 next = o + 8 + qint64(size) + (size & 1);  // odd chunks carry a pad byte
        if (next > end)
            return std::nullopt;  // a chunk running past the end ends the walk
        o = next;
    }
    return std::nullopt;
}

QByteArray IrWavReader::getWavData(QByteArrayView b)
{
    const auto h = getFileWavHdr(b);
    if (!h)
        return {};
    const auto data = findData(b, *h);
    if (!data)
        return {};
    const qint64 n = std::min<qint64>(data->size, qint64(kMaxSamples) * kSampleBytes);
    QByteArray out;
    out.reserve(kDataBytes);
    for (qint64 k = 0; k < n; k += kSampleBytes) {
        quint8 s[kSampleBytes] = {0, 0, 0};
        // A last partial sample is zero-filled; nothing past the chunk is read.
        for (qint64 i = 0; i < kSampleBytes && k + i < n; ++i)
            s[i] = quint8(b[data->start + k + i]);
        appendSample(out, s[0], s[1], s[2]);
    }
    // At most 2048 samples of 4 bytes were appended, so the count is never negative: 4 data bytes
    // give 2 samples and 8184 zeros.
    out.append(QByteArray(kDataBytes - out.size(), '\0'));
    return out;
}
