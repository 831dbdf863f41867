#pragma once

// Builds WAV files for the IR import tests, the fuzz seeds and the benchmark,
// written apart from the reader under test.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace wavfix {

inline void put16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
inline void put32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// A chunk with its pad byte after an odd body.
inline QByteArray chunk(const char* id, const QByteArray& body)
{
    QByteArray c(id, 4);
    put32(c, quint32(body.size()));
    c.append(body);
    if (body.size() % 2 == 1)
        c.append('\0');
    return c;
}

struct Format {
    quint16 tag = 1;  // 1 PCM, 3 float, 0xFFFE extensible
    quint16 channels = 1;
    quint32 rate = 44100;
    quint16 bits = 24;
    int fmtSize = 16;  // 16, 18 or 40
    quint16 subTag = 1;
};

inline QByteArray fmtBody(const Format& f)
{
    QByteArray b;
    put16(b, f.tag);
    put16(b, f.channels);
    put32(b, f.rate);
    const quint16 align = quint16(f.channels * f.bits / 8);
    put32(b, f.rate * align);
    put16(b, align);
    put16(b, f.bits);
    if (f.fmtSize >= 18)
        put16(b, quint16(f.fmtSize - 18));
    if (f.fmtSize == 40) {
        put16(b, f.bits);
        put32(b, f.channels == 1 ? 4 : 3);
        put16(b, f.subTag);
        b.append(QByteArray::fromHex("000000001000800000AA00389B71"));
    }
    return b;
}

// RIFF/WAVE with the format chunk first and the given chunks after it.
inline QByteArray wav(const Format& f, const QByteArray& chunksAfterFmt)
{
    QByteArray body = "WAVE" + chunk("fmt ", fmtBody(f)) + chunksAfterFmt;
    QByteArray out("RIFF");
    put32(out, quint32(body.size()));
    return out + body;
}

// Interleaved frames of a decaying tone per channel, as the format stores them.
inline QByteArray frames(const Format& f, int count)
{
    QByteArray d;
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < f.channels; ++c) {
            const double v = std::sin(0.05 * i * (c + 1) + c) * std::exp(-i / 400.0) * 0.8;
            if (f.tag == 3 || (f.tag == 0xFFFE && f.subTag == 3)) {
                const float x = float(v);
                quint32 u;
                std::memcpy(&u, &x, 4);
                put32(d, u);
            } else if (f.bits == 16) {
                put16(d, quint16(qint16(std::lround(v * 32767))));
            } else if (f.bits == 24) {
                const qint32 s = qint32(std::lround(v * 8388607));
                d.append(char(s & 0xFF));
                d.append(char((s >> 8) & 0xFF));
                d.append(char((s >> 16) & 0xFF));
            } else if (f.bits == 32) {
                put32(d, quint32(qint32(std::lround(v * 2147483647.0))));
            }
        }
    }
    return d;
}

// Bytes i*37+11: every byte value, odd sign bits.
inline QByteArray ramp(int bytes)
{
    QByteArray d(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        d[i] = char((i * 37 + 11) & 0xFF);
    return d;
}

// The 8192 IRdata bytes the unit must store for raw 3-byte data, computed
// apart from the reader: whole and partial samples of the first 6144 bytes,
// sign-extended, zero-filled.
inline QByteArray expectedIrData(const QByteArray& data)
{
    QByteArray out(8192, '\0');
    const int n = std::min<int>(int(data.size()), 6144);
    for (int s = 0; s * 3 < n; ++s) {
        quint8 b[3] = {0, 0, 0};
        for (int k = 0; k < 3 && s * 3 + k < n; ++k)
            b[k] = quint8(data[s * 3 + k]);
        out[s * 4] = char(b[0]);
        out[s * 4 + 1] = char(b[1]);
        out[s * 4 + 2] = char(b[2]);
        out[s * 4 + 3] = char(b[2] >= 0x80 ? 0xFF : 0x00);
    }
    return out;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace wavfix
