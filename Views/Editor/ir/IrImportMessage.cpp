/*
 * Packs a slot number, a file name and the IR data into the fixed-size payload that the import
 * task sends, with the name shortened first and a checksum over the parts at the end.
 */
#include "Views/Editor/ir/IrImportMessage.h"

QString IrImportMessage::irName(const QString& fileName)
{
    QString name = fileName;
    name.remove(QStringLiteral(".wav"), Qt::CaseSensitive);
    if (name.isEmpty())
        name = fileName;  // ".wav" alone would otherwise send an empty name
    return name.left(kNameChars);
}

quint16 IrImportMessage::checksum(int idnum, const QByteArray& name, const QByteArray& data)
{
    quint32 sum = 0;
    // The cast matters where char is signed: 0xFF has to add 255, not -1.
    for (char c : data)
        sum += quint8(c);
    for (char c : name)
        sum += quint8(c);
    for (int i = 0; i < 4; ++i)
        sum += (quint32(idnum) >> (8 * i)) & 0xFF;
    return quint16(sum & 0xFFFF);
}

QByteArray IrImportMessage::build(int slot, const QString& fileName, const QByteArray& data)
{
    if (slot < 0 || slot >= kUserSlots || data.size() != kDataBytes)
        return {};
    // Slot 0 becomes 30 and slot 49 becomes 79.
    const int idnum = slot + kFirstUserIr;
    QByteArray name = irName(fileName).toUtf8().left(kNameBytes - 1);  // always NUL-terminated
    QByteArray out;
    out.reserve(kPayloadBytes);
    for (int i = 0; i < 4; ++i)
        out.append(char((quint32(idnum) >> (8 * i)) & 0xFF));
    out.append(name);
    out.append(QByteArray(kNameBytes - name.size(), '\0'));
    out.append(data);
    // The unpadded name will do, since the zero padding adds nothing to the sum.
    const quint16 sum = checksum(idnum, name, data);
    out.append(char(sum & 0xFF));
    out.append(char(sum >> 8));
    return out;
}
