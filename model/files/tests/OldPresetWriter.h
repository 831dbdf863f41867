/*
 * Builds old-format files for the reader to parse. The constructor lays neutral records over a
 * body full of marker bytes, a test then overwrites just the records it cares about, and file()
 * puts the header in front. The setters all end in a few big-endian primitives that write into one
 * buffer, at offsets counted from the start of the body and not of the file. Nothing checks
 * ranges, so record numbers and offsets must stay inside the body.
 */
#pragma once

// Writes files of the old binary preset layout for the tests: a 17-byte
// header ("TSRP", user-IR flag, checksum marker and nibbles) and a 2712-byte
// body of big-endian records. Every record is placed at its body offset; the
// leads are filled with a marker byte that the reader must skip.

#include <QByteArray>
#include <QString>

#include <cstring>

namespace files {

class OldPresetWriter
{
public:
    static constexpr int kHeader = 17;
    static constexpr int kBody = 2712;

    // Volume, tempo and the node records are not among the defaults: they keep the marker, which
    // reads as -23131 in a signed 16-bit field, until a test calls their setters.
    OldPresetWriter() : m_body(kBody, char(0xA5))
    {
        // A valid, neutral preset: records numbered in order.
        for (int r = 0; r < 3; ++r) {
            footswitch(r, r, -1);
            quickKnob(r, r, -1, -1);
        }
        for (int p = 0; p < 12; ++p) {
            i16(92 + p * 2, p);
            slot(p, p, -1, -1, 0);
            // Twelve parameter records of 108 bytes start at 362 and end at 1658, where the first
            // source table begins.
            i16(362 + p * 108 + 6, p);
            for (int k = 0; k < 25; ++k)
                real(362 + p * 108 + 8 + k * 4, 0.0f);
        }
        // Each group has two 12-byte source records followed by two 108-byte parameter records:
        // 1658 + 24 = 1682, and 1682 + 216 = 1898, where the second group starts.
        for (int c = 0; c < 2; ++c) {
            source(1658, c, c, 0);
            source(1898, c, c, 0);
            sourceParams(1682, c, c, 0.0f);
            sourceParams(1922, c, c, 0.0f);
        }
        for (int t = 0; t < 4; ++t) {
            expression(t, t, -1, -1, -1, -1);
            expReal(2454, t, t, 0.0f);
            expReal(2502, t, t, 100.0f);
            expReal(2550, t, t, 1.0f);
        }
        for (int i = 0; i < 12; ++i)
            i16(2606 + i * 2, 0);
        text(40, 16, "Old One");
        text(2636, 20, "Someone");
        text(2662, 50, "From before");
    }

    // Only the low 16 bits are kept, high byte first, so -1 is stored as FF FF.
    void i16(int at, int v)
    {
        m_body[at] = char((v >> 8) & 0xFF);
        m_body[at + 1] = char(v & 0xFF);
    }
    void i32(int at, int v)
    {
        // The unsigned cast keeps the shifts well defined for negative values; 0x06000001 is
        // stored as 06 00 00 01.
        for (int i = 0; i < 4; ++i)
            m_body[at + i] = char((quint32(v) >> (24 - 8 * i)) & 0xFF);
    }
    void real(int at, float f)
    {
        // The float's bit pattern is copied unchanged, so 1.0f is stored as 3F 80 00 00.
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        i32(at, int(bits));
    }
    // Stores bit patterns that are awkward to pass as a float, such as a particular NaN.
    void rawReal(int at, quint32 bits) { i32(at, int(bits)); }
    void text(int at, int size, const QByteArray &t)
    {
        // Shorter text is padded with zeros and longer text is cut; text that fills the field has
        // no closing zero.
        for (int i = 0; i < size; ++i)
            m_body[at + i] = i < t.size() ? t[i] : '\0';
    }

    void volume(int v) { i16(6, v); }
    void tempo(int v) { i16(14, v); }
    void footswitch(int record, int number, int code)
    {
        // Records are ten bytes long with a six-byte lead that keeps the marker, so record 2 has
        // its number at 56 + 20 + 6 = 82.
        i16(56 + record * 10 + 6, number);
        i16(56 + record * 10 + 8, code);
    }
    void order(int position, int slotId) { i16(92 + position * 2, slotId); }
    void slot(int record, int slotId, int category, int algorithm, int state)
    {
        // The record's place and the slot it names are separate arguments, so a test can store
        // slots out of order.
        const int b = 116 + record * 16;
        i16(b + 6, slotId);
        i16(b + 8, category);
        i32(b + 10, algorithm);
        i16(b + 14, state);
    }
    void quickKnob(int record, int number, int target, int parameter)
    {
        const int b = 308 + record * 18;
        i16(b + 6, number);
        i16(b + 8, target);
        // This field and the next get a conspicuous filler and not an argument, so a reader that
        // takes the parameter from the wrong place is caught.
        i16(b + 10, 0x7777);
        i32(b + 12, 0x77777777);
        i16(b + 16, parameter);
    }
    void params(int record, int slotId, float first, float step)
    {
        const int b = 362 + record * 108;
        i16(b + 6, slotId);
        for (int k = 0; k < 25; ++k)
            real(b + 8 + k * 4, first + step * k);
    }
    // For overwriting a single value with real or rawReal: record 1, k 2 is at 362 + 108 + 8 + 8 =
    // 486.
    int paramAt(int record, int k) const { return 362 + record * 108 + 8 + k * 4; }
    void source(int base, int record, int chain, int src)
    {
        i16(base + record * 12 + 6, chain);
        i32(base + record * 12 + 8, src);
    }
    void sourceParams(int base, int record, int chain, float first)
    {
        i16(base + record * 108 + 6, chain);
        for (int k = 0; k < 25; ++k)
            real(base + record * 108 + 8 + k * 4, first + k);
    }
    void nodes(int split, int mix, int mode)
    {
        i16(2138 + 6, split);
        i16(2146 + 6, mix);
        i16(2154 + 6, mode);
        // The two runs hold 10 to 34 and 50 to 74; they share no value, so swapping them cannot go
        // unnoticed.
        for (int i = 0; i < 25; ++i) {
            real(2168 + i * 4, 10.0f + i);
            real(2274 + i * 4, 50.0f + i);
        }
    }
    void expression(int record, int number, int target, int category, int algorithm, int parameterId)
    {
        const int b = 2382 + record * 18;
        i16(b + 6, number);
        i16(b + 8, target);
        i16(b + 10, category);
        i32(b + 12, algorithm);
        i16(b + 16, parameterId);
    }
    void expReal(int base, int record, int number, float v)
    {
        i16(base + record * 12 + 6, number);
        real(base + record * 12 + 8, v);
    }
    void ctrlFlag(int slotId, int v) { i16(2606 + slotId * 2, v); }

    // The whole file. With a checksum the marker is 256 and bytes 15 and 16
    // hold the nibbles of the low byte of the body's sum.
    QByteArray file(bool checksum = true, bool userIr = false, int extra = 0) const
    {
        // Extra bytes join the body before the sum is taken, so they count in the checksum.
        QByteArray body = m_body + QByteArray(extra, char(0x5A));
        QByteArray h(kHeader, '\0');
        std::memcpy(h.data(), "TSRP", 4);
        h[8] = userIr ? 1 : 0;
        if (checksum) {
            h[13] = 0;
            h[14] = 1; // int16 256, little-endian
            unsigned sum = 0;
            for (char c : body)
                sum += uchar(c);
            // A sum of 0x12B7 has the low byte 0xB7, stored as 0x0B and then 0x07.
            h[15] = char((sum & 0xFF) >> 4);
            h[16] = char(sum & 0x0F);
        }
        return h + body;
    }

private:
    QByteArray m_body;
};

} // namespace files
