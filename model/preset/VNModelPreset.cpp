#include "model/preset/VNModelPreset.h"

#include "model/preset/PresetByteReader.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/PresetChunkCodec.h"
#include "model/preset/PresetChunkType.h"
#include "model/preset/UnitLayout.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

namespace {

// A valid preset file is a few tens of kilobytes; anything far larger is not one
// and is not read whole into memory.
constexpr qint64 kMaxPresetFileSize = 16 * 1024 * 1024;
constexpr int kUserIrFirst = 0x0A100000;
constexpr int kUserIrLast = 0x0A100031;

VNModelPreset::Decompressor &decompressorSlot()
{
    static VNModelPreset::Decompressor d;
    return d;
}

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
    VNModelPreset next = *this;
    PresetLayout nextLayout = layout;
    PresetByteReader r(bytes);
    bool first = true;
    while (!r.atEnd()) {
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
        if (length > r.remaining())
            return first ? ParseResult::Rejected : ParseResult::Truncated;
        if (!readChunk(next, nextLayout, type, r.take(length)))
            return ParseResult::Truncated;
        first = false;
    }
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
    const int old = checkFilePathisOldPresetVersion(filePath);
    if (old == 1 || old == 2)
        return true;
    if (old != -1)
        return false;
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxPresetFileSize)
        return false;
    const QByteArray text = f.readAll();
    if (!decompressorSlot())
        return false;
    return checkFileText(text, decompressorSlot());
}

bool VNModelPreset::checkFileText(const QByteArray &fileText, const Decompressor &decompress)
{
    auto decoded = QByteArray::fromBase64Encoding(fileText.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString json = utf8(*decoded);
    if (utf8.hasError())
        return false;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return false;
    const QJsonArray list = doc.array();
    if (list.isEmpty())
        return false;
    QByteArray compressed;
    compressed.reserve(list.size());
    for (const QJsonValue &v : list) {
        if (!v.isDouble())
            return false;
        const double d = v.toDouble();
        if (!(d >= 0 && d <= 255) || d != static_cast<int>(d))
            return false;
        compressed.append(static_cast<char>(static_cast<int>(d)));
    }
    const QByteArray stream = decompress ? decompress(compressed) : QByteArray();
    if (stream.isEmpty())
        return false;
    // The file's own capacities, starting from the unit's; chunk 0 of the file
    // replaces them in this copy only.
    PresetLayout fileLayout = UnitLayout::current();
    VNModelPreset record(fileLayout);
    return record.readData(stream, fileLayout) == ParseResult::Ok;
}

int VNModelPreset::checkFilePathisOldPresetVersion(const QString &filePath)
{
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly))
        return -2;
    if (f.size() > kMaxPresetFileSize) {
        // Large files are only tested for the magic; none of the old format is
        // anywhere near this size.
        return f.peek(4) == QByteArrayView("TSRP") ? -2 : -1;
    }
    return oldPresetVersionOfBytes(f.readAll());
}

int VNModelPreset::oldPresetVersionOfBytes(QByteArrayView b)
{
    if (b.size() < 4)
        return -2;
    if (b.first(4) != QByteArrayView("TSRP"))
        return -1;
    if (b.size() < 17)
        return -2;
    const auto byte = [&](qsizetype i) { return static_cast<uchar>(b[i]); };
    const int flag = byte(8);
    const int marker = byte(13) | (byte(14) << 8);
    if (marker == 256) {
        unsigned sum = 0;
        for (qsizetype i = 17; i < b.size(); ++i)
            sum += byte(i);
        const unsigned s = sum & 0xFF;
        if (byte(15) != (s >> 4) || byte(16) != (s & 0x0F))
            return -1;
    }
    return flag == 1 ? 2 : 1;
}
