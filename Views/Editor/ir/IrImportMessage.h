#pragma once

#include <QByteArray>
#include <QString>

// The 8,230-byte payload of one irImport write: idnum (4), IRName (32),
// IRdata (8192), CheckSum (2), all little-endian.
struct IrImportMessage {
    static constexpr int kFirstUserIr = 30;   // user slots follow the factory IRs
    static constexpr int kUserSlots = 50;
    static constexpr int kNameBytes = 32;
    static constexpr int kNameChars = 16;
    static constexpr int kDataBytes = 8192;
    static constexpr int kPayloadBytes = 4 + kNameBytes + kDataBytes + 2;

    // The IR name for a picked file: every ".wav" removed (case-sensitive), then
    // the first 16 characters; a name left empty falls back to the file name itself.
    static QString irName(const QString& fileName);

    // The low 16 bits of the byte sum of data, name and idnum.
    static quint16 checksum(int idnum, const QByteArray& name, const QByteArray& data);

    // The payload for slot 0..49, or empty when the slot or the data are not valid.
    static QByteArray build(int slot, const QString& fileName, const QByteArray& data);
};
