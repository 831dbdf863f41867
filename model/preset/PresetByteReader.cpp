#include "model/preset/PresetByteReader.h"

#include <cstring>

const uchar *PresetByteReader::need(qsizetype count)
{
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

int PresetByteReader::i32()
{
    const uchar *p = need(4);
    if (!p)
        return 0;
    const quint32 v = quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    return static_cast<qint32>(v);
}

double PresetByteReader::realFromBits(quint32 bits)
{
    if (bits == 0xFFFFFFFFu)
        return -1.0;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double PresetByteReader::real()
{
    const uchar *p = need(4);
    if (!p)
        return 0.0;
    const quint32 v = quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    return realFromBits(v);
}

QString PresetByteReader::decodeText(QByteArrayView field)
{
    QString out;
    for (char ch : field) {
        const auto c = static_cast<uchar>(ch);
        if (c == 0)
            break;
        if (c < 32 || c > 127)
            break;
        out.append(QChar(c));
    }
    return out;
}

QString PresetByteReader::text(int size)
{
    const uchar *p = need(size);
    if (!p)
        return {};
    return decodeText(QByteArrayView(reinterpret_cast<const char *>(p), size));
}

QList<int> PresetByteReader::i8s(int count)
{
    QList<int> out;
    if (count < 0 || count > remaining()) {
        m_ok = false;
        return out;
    }
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(i8());
    return out;
}

QList<int> PresetByteReader::u8s(int count)
{
    QList<int> out;
    if (count < 0 || count > remaining()) {
        m_ok = false;
        return out;
    }
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(u8());
    return out;
}

QList<int> PresetByteReader::i16s(int count)
{
    QList<int> out;
    if (count < 0 || qint64(count) * 2 > remaining()) {
        m_ok = false;
        return out;
    }
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(i16());
    return out;
}

QList<int> PresetByteReader::i32s(int count)
{
    QList<int> out;
    if (count < 0 || qint64(count) * 4 > remaining()) {
        m_ok = false;
        return out;
    }
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(i32());
    return out;
}

QList<double> PresetByteReader::reals(int count)
{
    QList<double> out;
    if (count < 0 || qint64(count) * 4 > remaining()) {
        m_ok = false;
        return out;
    }
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(real());
    return out;
}

QByteArrayView PresetByteReader::take(qsizetype count)
{
    const uchar *p = need(count);
    if (!p)
        return {};
    return QByteArrayView(reinterpret_cast<const char *>(p), count);
}

QByteArrayView PresetByteReader::rest()
{
    return take(remaining());
}
