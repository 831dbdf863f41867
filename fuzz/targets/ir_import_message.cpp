// The irImport payload built from any slot, file name and IR data: either
// nothing, or 8230 bytes the unit accepts (idnum in the user slots, a name
// NUL-terminated within 32 bytes, the 16-bit sum the unit checks).

#include "FuzzSupport.h"

#include "Views/Editor/ir/IrImportMessage.h"

#include <QString>

// Each seed follows the order in which the target reads it: one slot byte, the name as a piece
// with its length in two bytes, low byte first, then the IR data. In the first seed 3, 0 is the
// length of "abc" and 1, 0, 0 is the data.
std::vector<vnfuzz::Seed> vnfuzz::seeds()
{
    std::vector<Seed> out;
    vnfuzz::Bytes abc = {0, 3, 0, 'a', 'b', 'c', 1, 0, 0};
    out.push_back({"abc-slot0", abc});
    // 49 is the highest slot the target expects to be accepted, and 40 bytes of name are more than
    // the 32-byte field holds.
    vnfuzz::Bytes longName = {49, 40, 0};
    for (int i = 0; i < 40; ++i)
        longName.push_back(uint8_t(0xE4 + (i % 3)));  // multi-byte UTF-8 pieces
    out.push_back({"long-utf8-name", longName});
    out.push_back({"wav-only", {7, 4, 0, '.', 'w', 'a', 'v', 0xFF, 0xFF, 0x7F}});
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vnfuzz::Reader r(data, size);
    // The signed cast lets one byte reach both sides of the range: 0xFF becomes slot -1, 0x32
    // becomes 50.
    const int slot = int(int8_t(r.u8()));
    const vnfuzz::Bytes nameBytes = r.piece();
    const vnfuzz::Bytes rest = r.rest();
    const QString file = QString::fromUtf8(reinterpret_cast<const char*>(nameBytes.data()), qsizetype(nameBytes.size()));
    // Longer input is cut to exactly 8192 bytes and so still counts as full data; shorter input
    // stays short and has to be refused.
    QByteArray irData(reinterpret_cast<const char*>(rest.data()), qsizetype(std::min<size_t>(rest.size(), 8192)));
    const bool fullData = irData.size() == 8192;
    const QByteArray p = IrImportMessage::build(slot, file, irData);
    if (slot < 0 || slot >= 50 || !fullData) {
        vnfuzz::check(p.isEmpty(), "a payload for a slot or data the unit does not take");
        return 0;
    }
    vnfuzz::check(p.size() == 8230, "a payload that is not 8230 bytes");
    // The casts to quint8 keep bytes from 0x80 up from spreading their sign into the higher ones.
    // Slot 49 has to give 79, stored as 4F 00 00 00.
    const int idnum = quint8(p[0]) | quint8(p[1]) << 8 | quint8(p[2]) << 16 | quint8(p[3]) << 24;
    vnfuzz::check(idnum == slot + 30, "idnum is not the slot + 30");
    // The name field is bytes 4 to 35. The position found here also ends the first part of the sum
    // below.
    qsizetype nul = 4;
    while (nul < 36 && p[nul] != '\0')
        ++nul;
    vnfuzz::check(nul < 36, "the name is not NUL-terminated within 32 bytes");
    for (qsizetype i = nul; i < 36; ++i)
        vnfuzz::check(p[i] == '\0', "the name's padding is not zero");
    vnfuzz::check(p.mid(36, 8192) == irData, "the IR data changed on the way");
    // The sum takes the idnum and name, then the IR data, and leaves out the padding, which was
    // just checked to be zero. Its low 16 bits stand in bytes 8228 and 8229, low byte first.
    quint32 sum = 0;
    for (qsizetype i = 0; i < nul; ++i)
        sum += quint8(p[i]);
    for (qsizetype i = 36; i < 36 + 8192; ++i)
        sum += quint8(p[i]);
    vnfuzz::check((sum & 0xFFFF) == (quint32(quint8(p[8228])) | quint32(quint8(p[8229])) << 8),
                  "the checksum differs from the unit's");
    return 0;
}
