#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// What the start of a WAV file says about its format. Offsets follow the
// canonical layout with the format chunk first, at byte 12.
struct Wav_hdr {
    QByteArray riffId;    // bytes 0-3, "RIFF"
    QByteArray formType;  // bytes 8-11, "WAVE"
    QByteArray fmtId;     // bytes 12-15, id of the first chunk
    quint32 fmtSize = 0;  // bytes 16-19
    quint16 formatTag = 0;
    quint16 channels = 0;
    quint32 sampleRate = 0;
    quint16 blockAlign = 0;
    quint16 bitsPerSample = 0;
    quint16 extensionSize = 0;    // bytes 36-37 when fmtSize is above 16
    quint16 subFormatTag = 0;     // first two bytes of the extensible sub-format
};

// Reads WAV files for the unit's user IRs. Every read is bounds-checked against
// the bytes handed in; offsets are 64-bit so no size field can wrap them.
class IrWavReader {
public:
    static constexpr int kMaxSamples = 2048;
    static constexpr int kSampleBytes = 3;
    static constexpr int kDataBytes = kMaxSamples * 4;  // 8192 on the wire

    // The header, or nothing when the file is too short to hold it (37 bytes, or
    // 38 when the format chunk is larger than 16 and carries an extension size).
    static std::optional<Wav_hdr> getFileWavHdr(QByteArrayView bytes);

    // True only for what the unit takes as it stands: PCM (also extensible PCM),
    // one channel, 44,100 Hz, 24-bit, block align 3. Anything else is converted first.
    static bool isDirect(const Wav_hdr& h);

    // The 8192 "IRdata" bytes: up to 2048 samples of the data chunk, each 3-byte
    // sample sign-extended to 4 bytes, then zeros. Empty on any format fault.
    static QByteArray getWavData(QByteArrayView bytes);

    // One stored 3-byte sample as the unit's 4-byte sign-extended value.
    static void appendSample(QByteArray& out, quint8 b0, quint8 b1, quint8 b2);

    // Where the data chunk starts and how many of its bytes the file really holds.
    struct DataChunk {
        qint64 start = 0;
        qint64 size = 0;
    };
    static std::optional<DataChunk> findData(QByteArrayView bytes, const Wav_hdr& h);
};
