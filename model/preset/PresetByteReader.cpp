/*
 * Decodes little-endian integers, floats and text from a byte view. The reads all go through need,
 * which checks the bounds, advances the position and records failure; the typed readers only turn
 * its pointer into a value. The list readers check their full size first and then repeat a
 * single-value reader.
 */
#include "model/preset/PresetByteReader.h"

#include <QStringList>

#include <cstring>

const uchar *PresetByteReader::need(qsizetype count)
{
    // Comparing with what is left avoids the overflow that adding count to the position could
    // cause. A failed read does not advance.
    if (!m_ok || count < 0 || count > m_data.size() - m_pos) {
        m_ok = false;
        return nullptr;
    }
    const auto *p = reinterpret_cast<const uchar *>(m_data.data()) + m_pos;
    m_pos += count;
    return p;
}

int PresetByteReader::i8()
{
    const uchar *p = need(1);
    // The cast restores the sign: byte c3 gives -61 here and 195 in u8.
    return p ? static_cast<qint8>(p[0]) : 0;
}

int PresetByteReader::u8()
{
    const uchar *p = need(1);
    return p ? p[0] : 0;
}

int PresetByteReader::i16()
{
    const uchar *p = need(2);
    return p ? static_cast<qint16>(static_cast<quint16>(p[0] | (p[1] << 8))) : 0;
}

quint32 PresetByteReader::u32()
{
    const uchar *p = need(4);
    if (!p)
        return 0;
    // Each byte is widened before its shift, so a high bit in the last one does not reach the sign
    // bit of an int.
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

int PresetByteReader::i32()
{
    return static_cast<qint32>(u32());
}

double PresetByteReader::realFromBits(quint32 bits)
{
    // Tested on the bits, because as a float this pattern is a NaN and equals nothing.
    if (bits == 0xFFFFFFFFu)
        return -1.0;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double PresetByteReader::real()
{
    return realFromBits(u32()); // a failed read gives the bits 0, that is 0.0
}

QString PresetByteReader::decodeText(QByteArrayView field)
{
    QString out;
    for (char ch : field) {
        const auto c = static_cast<uchar>(ch);
        if (c == 0)
            break;
        // 127 still passes, though it is a control character.
        if (c < 32 || c > 127)
            break;
        out.append(QChar(c));
    }
    return out;
}

QString PresetByteReader::byteList(QByteArrayView bytes)
{
    QStringList parts;
    for (char c : bytes)
        parts << QString::number(static_cast<uchar>(c));
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}

QString PresetByteReader::text(int size)
{
    // Consumes the full field even when the text ends early, so the next read starts at the right
    // place.
    const uchar *p = need(size);
    if (!p)
        return {};
    return decodeText(QByteArrayView(reinterpret_cast<const char *>(p), size));
}

template <typename T, typename Read>
QList<T> PresetByteReader::list(int count, int width, Read read)
{
    QList<T> out;
    // The product is taken in 64 bits so that a huge count cannot wrap, and the check precedes
    // reserve so that a bad count allocates nothing.
    if (count < 0 || qint64(count) * width > remaining()) {
        m_ok = false;
        return out;
    }
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append((this->*read)());
    return out;
}

QList<int> PresetByteReader::i8s(int count)
{
    return list<int>(count, 1, &PresetByteReader::i8);
}

QList<int> PresetByteReader::u8s(int count)
{
    return list<int>(count, 1, &PresetByteReader::u8);
}

QList<int> PresetByteReader::i16s(int count)
{
    return list<int>(count, 2, &PresetByteReader::i16);
}

QList<int> PresetByteReader::i32s(int count)
{
    return list<int>(count, 4, &PresetByteReader::i32);
}

QList<double> PresetByteReader::reals(int count)
{
    return list<double>(count, 4, &PresetByteReader::real);
}

QByteArrayView PresetByteReader::take(qsizetype count)
{
    // The result points into the reader's data without a copy, so that data must outlive it.
    const uchar *p = need(count);
    if (!p)
        return {};
    return QByteArrayView(reinterpret_cast<const char *>(p), count);
}

QByteArrayView PresetByteReader::rest()
{
    return take(remaining());
}
