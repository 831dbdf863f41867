#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Little-endian writer of chunk bodies and reply payloads. Every integer is
// written as its low bytes (-1 becomes FF in a byte field, FF FF in an int16);
// list fields take exactly `count` items, cutting a longer list and filling a
// shorter one with `fill`, so a written chunk always has the size it declares.
class PresetByteWriter
{
public:
    void i8(int v) { m_out.append(static_cast<char>(v & 0xFF)); }
    void i16(int v);
    void i32(int v);
    void real(double v);
    // UTF-8, cut or zero-padded to the field size.
    void text(const QString &s, int size);

    void i8s(const QList<int> &values, int count, int fill = -1);
    void i16s(const QList<int> &values, int count, int fill = -1);
    void i32s(const QList<int> &values, int count, int fill = -1);
    void reals(const QList<double> &values, int count, double fill = -1.0);
    void bytes(const QByteArray &b) { m_out.append(b); }

    const QByteArray &data() const { return m_out; }
    QByteArray take() { return std::move(m_out); }
    qsizetype size() const { return m_out.size(); }

private:
    QByteArray m_out;
};
