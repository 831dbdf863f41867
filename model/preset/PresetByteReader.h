#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// Bounds-checked little-endian reader of one payload or chunk body. A read past
// the end fails the reader for good: every later read gives 0 and ok() stays
// false, so a parse reads its whole layout and then decides once whether to apply.
class PresetByteReader
{
public:
    explicit PresetByteReader(QByteArrayView data) : m_data(data) {}

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }
    qsizetype position() const { return m_pos; }
    qsizetype remaining() const { return m_ok ? m_data.size() - m_pos : 0; }
    bool atEnd() const { return remaining() == 0; }

    int i8();
    int u8();
    int i16();
    int i32();
    // float32; the all-ones pattern is the unset value -1.0, not a NaN.
    double real();
    // Fixed-size text field of `size` bytes.
    QString text(int size);

    QList<int> i8s(int count);
    QList<int> u8s(int count);
    QList<int> i16s(int count);
    QList<int> i32s(int count);
    QList<double> reals(int count);

    QByteArrayView take(qsizetype count);
    QByteArrayView rest();
    void skip(qsizetype count) { take(count); }

    // The unit's text fields: printable ASCII up to the first 0; any byte outside
    // 0 and 32..127 ends the text.
    static QString decodeText(QByteArrayView field);
    static double realFromBits(quint32 bits);
    // Bytes in list form for the log, e.g. [1, 0, 255].
    static QString byteList(QByteArrayView bytes);

    // A payload that starts with one int32: hands it to `apply` and answers true,
    // or answers false (nothing applied) when the payload is shorter.
    template <typename Apply>
    static bool oneInt32(QByteArrayView payload, Apply &&apply)
    {
        PresetByteReader r(payload);
        const int v = r.i32();
        if (!r.ok())
            return false;
        apply(v);
        return true;
    }

private:
    const uchar *need(qsizetype count);
    quint32 u32();
    // `count` values of `width` bytes each, or nothing (and the reader failed)
    // when the data holds fewer.
    template <typename T, typename Read>
    QList<T> list(int count, int width, Read read);

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    bool m_ok = true;
};
