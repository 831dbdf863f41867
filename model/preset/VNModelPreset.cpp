/*
 * Reads and writes a whole preset as a run of chunks, each an int32 type, an int32 length and a
 * body that PresetChunkCodec handles. readData works on copies of the record and the layout and
 * replaces the originals only after the stream has been accepted. The file checks run the same
 * parser on a throwaway record, after decoding and decompressing the text; files of the old format
 * are recognised by their first bytes and never reach it.
 */
#include "model/preset/VNModelPreset.h"

#include "model/files/VNPresetFileCodec.h"
#include "model/files/VNUserFile.h"
#include "model/preset/PresetByteReader.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/PresetChunkCodec.h"
#include "model/preset/PresetChunkType.h"
#include "model/preset/UnitLayout.h"

namespace {

// Both ends are included: 0x00 to 0x31 makes 50 ids.
constexpr int kUserIrFirst = 0x0A100000;
constexpr int kUserIrLast = 0x0A100031;

VNModelPreset::Decompressor &decompressorSlot()
{
    static VNModelPreset::Decompressor d;
    return d;
}

// An st chunk changes the layout that sizes the chunks after it, so it has to come before those
// that depend on it.
bool readChunk(VNModelPreset &p, PresetLayout &layout, int type, QByteArrayView body)
{
    using namespace PresetChunkCodec;
    switch (static_cast<PresetChunkType>(type)) {
    case PresetChunkType::st: return readSt(body, layout);
    case PresetChunkType::info: return readInfo(body, p.info);
    case PresetChunkType::knob: return readKnob(body, p.qKnob);
    case PresetChunkType::fs: return readFs(body, layout, p.fs);
    case PresetChunkType::effect: return readEffect(body, layout, p.slot);
    case PresetChunkType::scene: return readScene(body, layout, p.scene);
    case PresetChunkType::temp: return readTemp(body, p.template_);
    case PresetChunkType::exp: return readExp(body, layout, p.exp);
    case PresetChunkType::ctrl: return readCtrl(body, layout, p.ctrl);
    }
    return false;
}

void appendChunk(PresetByteWriter &w, PresetChunkType type, const QByteArray &body)
{
    w.i32(static_cast<int>(type));
    w.i32(int(body.size()));
    w.bytes(body);
}

} // namespace

VNModelPreset::VNModelPreset(const PresetLayout &l)
    : scene(l), fs(l), slot(l), exp(l), ctrl(l)
{
}

VNModelPreset::VNModelPreset() : VNModelPreset(UnitLayout::current()) {}

VNModelPreset::ParseResult VNModelPreset::readData(QByteArrayView bytes, PresetLayout &layout)
{
    // Starting from the present record means that chunks absent from the stream keep their old
    // contents.
    VNModelPreset next = *this;
    PresetLayout nextLayout = layout;
    PresetByteReader r(bytes);
    bool first = true;
    while (!r.atEnd()) {
        // One to seven bytes cannot hold a header, so such a remainder makes the stream Truncated
        // even after good chunks.
        if (r.remaining() < 8)
            return ParseResult::Truncated;
        const int type = r.i32();
        const int length = r.i32();
        if (type < 0 || type > 8 || length < 0) {
            // An unknown chunk after a good one ends the stream; as the first
            // chunk it means this is no preset at all.
            if (first)
                return ParseResult::Rejected;
            break;
        }
        // A length beyond the end in the first header means this is no preset; in a later one,
        // that the stream was cut off.
        if (length > r.remaining())
            return first ? ParseResult::Rejected : ParseResult::Truncated;
        // Only an st body can be refused for its counts, hence Malformed; the other readers fail
        // on a short body.
        if (!readChunk(next, nextLayout, type, r.take(length)))
            return type == int(PresetChunkType::st) ? ParseResult::Malformed : ParseResult::Truncated;
        first = false;
    }
    // An empty stream never enters the loop and must not pass as Ok.
    if (first)
        return ParseResult::Truncated;
    *this = std::move(next);
    layout = nextLayout;
    return ParseResult::Ok;
}

QByteArray VNModelPreset::getSendData(const PresetLayout &l) const
{
    using namespace PresetChunkCodec;
    PresetByteWriter w;
    // st goes first because readData sizes the later bodies by it. With the stage layout the
    // stream has 7378 body bytes and nine headers of 8, 7450 in all.
    appendChunk(w, PresetChunkType::st, writeSt(l));
    appendChunk(w, PresetChunkType::info, writeInfo(info));
    appendChunk(w, PresetChunkType::knob, writeKnob(qKnob));
    appendChunk(w, PresetChunkType::fs, writeFs(fs, l));
    appendChunk(w, PresetChunkType::effect, writeEffect(slot, l));
    appendChunk(w, PresetChunkType::scene, writeScene(scene, l));
    appendChunk(w, PresetChunkType::temp, writeTemp(template_));
    appendChunk(w, PresetChunkType::exp, writeExp(exp, l));
    appendChunk(w, PresetChunkType::ctrl, writeCtrl(ctrl, l));
    return w.take();
}

bool VNModelPreset::isUserIRPreset() const
{
    // The list may be shorter than the unit's slot count, so the smaller of the two bounds the
    // loop.
    const int n = std::min<int>(int(slot.alg.size()), UnitLayout::current().slotCount);
    for (int i = 0; i < n; ++i) {
        if (slot.alg[i] >= kUserIrFirst && slot.alg[i] <= kUserIrLast)
            return true;
    }
    return false;
}

void VNModelPreset::setDecompressor(Decompressor decompress)
{
    decompressorSlot() = std::move(decompress);
}

bool VNModelPreset::checkData(const QString &filePath)
{
    // Read once, through the guard the import uses: only a regular file, at
    // most one byte more than any preset file holds.
    QByteArray bytes;
    if (VNUserFile::read(filePath, VNPresetFileCodec::kMaxFileBytes, &bytes) != vnfile::ReadStatus::Ok)
        return false;
    const int old = oldPresetVersionOfBytes(bytes);
    if (old == 1 || old == 2)
        return true;
    // Only -1, not the old format, goes on to the full check, which needs the decompressor set
    // beforehand; -2 is refused.
    if (old != -1 || !decompressorSlot())
        return false;
    return checkFileText(bytes, decompressorSlot());
}

bool VNModelPreset::checkFileText(const QByteArray &fileText, const Decompressor &decompress)
{
    const std::optional<QByteArray> compressed = VNPresetFileCodec::decode(fileText);
    if (!compressed)
        return false;
    // Without a decompressor the stream stays empty, which fails just like data that decompresses
    // to nothing.
    const QByteArray stream = decompress ? decompress(*compressed) : QByteArray();
    if (stream.isEmpty())
        return false;
    // The file's own capacities, starting from the unit's; chunk 0 of the file
    // replaces them in this copy only.
    PresetLayout fileLayout = UnitLayout::current();
    VNModelPreset record(fileLayout);
    return record.readData(stream, fileLayout) == ParseResult::Ok;
}

// Answers 1 or 2 for an old-format file, -1 for anything else, and -2 when the file cannot be read
// or is too short to tell.
int VNModelPreset::checkFilePathisOldPresetVersion(const QString &filePath)
{
    QByteArray bytes;
    switch (VNUserFile::read(filePath, VNPresetFileCodec::kMaxFileBytes, &bytes)) {
    case vnfile::ReadStatus::Ok: return oldPresetVersionOfBytes(bytes);
    // Large files are only tested for the magic; no file of the old format is
    // anywhere near this size.
    case vnfile::ReadStatus::TooLarge: return bytes.startsWith("TSRP") ? -2 : -1;
    case vnfile::ReadStatus::NotAFile:
    case vnfile::ReadStatus::Unreadable: return -2;
    }
    return -2;
}

int VNModelPreset::oldPresetVersionOfBytes(QByteArrayView b)
{
    if (b.size() < 4)
        return -2;
    if (b.first(4) != QByteArrayView("TSRP"))
        return -1;
    // The fixed fields read below reach up to byte 16.
    if (b.size() < 17)
        return -2;
    const auto byte = [&](qsizetype i) { return static_cast<uchar>(b[i]); };
    const int flag = byte(8);
    // Low byte first, so 256 means byte 13 is 0 and byte 14 is 1. Only then is the checksum
    // tested.
    const int marker = byte(13) | (byte(14) << 8);
    if (marker == 256) {
        unsigned sum = 0;
        for (qsizetype i = 17; i < b.size(); ++i)
            sum += byte(i);
        // The low eight bits of the sum are stored as two halves, the high one first: a sum of
        // 0x1A7 leaves 0xA7, so byte 15 must be 0x0A and byte 16 0x07.
        const unsigned s = sum & 0xFF;
        if (byte(15) != (s >> 4) || byte(16) != (s & 0x0F))
            return -1;
    }
    return flag == 1 ? 2 : 1;
}
