#include "model/preset/PresetByteWriter.h"

#include <cstring>

void PresetByteWriter::i16(int v)
{
    m_out.append(static_cast<char>(v & 0xFF));
    m_out.append(static_cast<char>((v >> 8) & 0xFF));
}

void PresetByteWriter::i32(int v)
{
    const auto u = static_cast<quint32>(v);
    for (int i = 0; i < 4; ++i)
        m_out.append(static_cast<char>((u >> (8 * i)) & 0xFF));
}

void PresetByteWriter::real(double v)
{
    const float f = static_cast<float>(v);
    quint32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    // All ones reads back as the unset value -1.0, not as the NaN it is here
    // (a signalling NaN read from outside comes back quieted to that
    // pattern): the NaN keeps its sign and loses its payload instead.
    if (bits == 0xFFFFFFFFu)
        bits = 0xFFC00000u;
    i32(static_cast<int>(bits));
}

void PresetByteWriter::text(const QString &s, int size)
{
    QByteArray utf8 = s.toUtf8();
    if (utf8.size() > size)
        utf8.truncate(size);
    m_out.append(utf8);
    m_out.append(QByteArray(size - utf8.size(), '\0'));
}

void PresetByteWriter::i8s(const QList<int> &values, int count, int fill)
{
    for (int i = 0; i < count; ++i)
        i8(i < values.size() ? values[i] : fill);
}

void PresetByteWriter::i16s(const QList<int> &values, int count, int fill)
{
    for (int i = 0; i < count; ++i)
        i16(i < values.size() ? values[i] : fill);
}

void PresetByteWriter::i32s(const QList<int> &values, int count, int fill)
{
    for (int i = 0; i < count; ++i)
        i32(i < values.size() ? values[i] : fill);
}

void PresetByteWriter::reals(const QList<double> &values, int count, double fill)
{
    for (int i = 0; i < count; ++i)
        real(i < values.size() ? values[i] : fill);
}
