/*
 * Moves presets between files on disk and locations on the unit. Export compresses a stream, wraps
 * it as text and creates a new file under a free name. Import reads a bounded file, unwraps,
 * decompresses and parses it, and turns to the old binary reader when the bytes are of that
 * format. Both import routes end in one send, after which the shared preset list is updated. The
 * compressor and decompressor sit in static slots shared by all callers, and the library does the
 * work while a slot is empty.
 */
#include "model/files/VNPresetFiles.h"

#include "model/MessageAddress.h"
#include "model/VNBaseDefine.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/files/VNOldPresetReader.h"
#include "model/files/VNPresetFileCodec.h"
#include "model/files/VNUserFile.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/PresetLink.h"
#include "model/preset/UnitLayout.h"
#include "model/preset/VNModelPresetControl_editsSupport.h"
#include "model/preset/VNModelPresetControl.h"
#include "usb_tools/VNDeviceManager.h"

#include "model/ModelLog.h"
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Built on first use and returned by reference, so the setter can replace the function in place.
VNPresetFiles::Codec &compressorSlot()
{
    static VNPresetFiles::Codec c;
    return c;
}

VNPresetFiles::Codec &decompressorSlot()
{
    static VNPresetFiles::Codec c;
    return c;
}

QByteArray viaLibrary(const QByteArray &in, bool compress)
{
    const VNBytes bytes(reinterpret_cast<const uint8_t *>(in.constData()),
                        reinterpret_cast<const uint8_t *>(in.constData()) + in.size());
    const VNBytes out = compress ? VNDeviceManager::startCompressData(bytes) : VNDeviceManager::startDecompressData(bytes);
    // The copy is needed because out, which owns the data, ends with this function.
    return QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size()));
}

// Returning false lets a caller refuse in one statement. The reason is logged even when the caller
// passes no place for it.
bool failWith(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    qCDebug(lcModel).noquote() << "preset import refused:" << reason;
    return false;
}

// The fields of the preset's info section that the list shows.
void takeListEntry(const VNModelPresetInfo &info, int index)
{
    // By now the preset has been sent, so an index beyond the present list is skipped and not
    // treated as a failure.
    auto &list = VNModelPresetControl::sharedInstance().presetList;
    if (index < 0 || index >= list.size())
        return;
    list[index].name = info.name;
    list[index].patchType = info.pathTypeinfo;
    list[index].author = info.patchAuthorInfo;
    list[index].info = info.info;
}

// Sends the preset stream to the location, then shows its info in the list; a
// send that cannot leave changes nothing.
bool sendPreset(int index, const QByteArray &stream, const VNModelPresetInfo &info, QString *why)
{
    PresetByteWriter w;
    w.i32(index);
    w.bytes(stream);
    if (!PresetLink::write(MessageAddress::presetTransfer, w.data()))
        return failWith(why, QStringLiteral("no unit connected"));
    takeListEntry(info, index);
    return true;
}

// Every refusal here has already filled in the reason, so callers just return false.
std::optional<QByteArray> readBounded(const QString &path, QString *why)
{
    // Only a regular file, opened without blocking, and never more than one
    // byte past the largest valid file, whatever size the file claims.
    QByteArray bytes;
    switch (VNUserFile::read(path, VNPresetFileCodec::kMaxFileBytes, &bytes)) {
    case vnfile::ReadStatus::Ok: return bytes;
    case vnfile::ReadStatus::NotAFile: failWith(why, QStringLiteral("not a file")); break;
    case vnfile::ReadStatus::Unreadable: failWith(why, QStringLiteral("cannot read the file")); break;
    case vnfile::ReadStatus::TooLarge: failWith(why, QStringLiteral("larger than any preset file")); break;
    }
    return std::nullopt;
}

// A name is taken also by a link whose target is gone: creating the file
// exclusively would fail on it.
bool nameTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool validIndex(int index)
{
    return index >= 0 && index < VNModelPresetControl::kPresetCount;
}

// The ids keep the catalogue's order. A null knob still takes its place as -1, because dropping it
// would shift the ids after it onto the wrong parameters.
std::optional<QList<int>> catalogueKnobIds(int category, int algorithm)
{
    VNModelManagerCenter *catalogue = presetEditCatalogue();
    const VNModelPtr model = catalogue ? catalogue->getModel(category, algorithm) : nullptr;
    if (!model)
        return std::nullopt;
    QList<int> ids;
    for (const VNKnobModelPtr &k : std::as_const(model->knobs))
        ids << (k ? k->id : -1);
    return ids;
}

bool importOldBytes(const QByteArray &bytes, int index, QString *why)
{
    // Only versions 1 and 2 go on to the reader; any other answer is refused.
    const int version = VNModelPreset::oldPresetVersionOfBytes(bytes);
    if (version != 1 && version != 2)
        return failWith(why, QStringLiteral("neither a preset file nor an old preset file"));
    const PresetLayout layout = UnitLayout::current();
    QString reason;
    const std::optional<VNModelPreset> preset = VNOldPresetReader::read(bytes, layout, catalogueKnobIds, &reason);
    if (!preset)
        return failWith(why, reason);
    // The record was built for this layout, so it must be serialised with the same one.
    return sendPreset(index, preset->getSendData(layout), preset->info, why);
}

} // namespace

void VNPresetFiles::setCompressor(Codec compress)
{
    compressorSlot() = std::move(compress);
}

void VNPresetFiles::setDecompressor(Codec decompress)
{
    decompressorSlot() = std::move(decompress);
}

QByteArray VNPresetFiles::compress(const QByteArray &bytes)
{
    // An oversized result becomes an empty one, which callers take as failure. The decoder would
    // refuse a file with that many elements anyway.
    const QByteArray out = compressorSlot() ? compressorSlot()(bytes) : viaLibrary(bytes, true);
    return out.size() > VNPresetFileCodec::kMaxCompressedBytes ? QByteArray() : out;
}

QByteArray VNPresetFiles::decompress(const QByteArray &bytes)
{
    // The limit for compressed data applies to the unpacked stream as well: more than 50,000 bytes
    // gives an empty result.
    const QByteArray out = decompressorSlot() ? decompressorSlot()(bytes) : viaLibrary(bytes, false);
    return out.size() > VNPresetFileCodec::kMaxCompressedBytes ? QByteArray() : out;
}

bool VNPresetFiles::exportPresetToFilePath(const QString &file, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    const QByteArray compressed = compress(bytes);
    if (compressed.isEmpty())
        return false;
    const QByteArray text = VNPresetFileCodec::encode(compressed);
    QFile f(file);
    // A file that appeared since its name was chosen is someone else's.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // A short write already counts as failure; flush then hands Qt's buffered bytes to the system,
    // where a full disk can show up.
    const bool written = f.write(text) == text.size() && f.flush();
    f.close();
    // The error is read after close because closing can fail too, while the result of the write
    // was kept from before it.
    if (!written || f.error() != QFileDevice::NoError) {
        // The open succeeded only because the file was new, so this removes nothing but this
        // call's own file.
        f.remove();
        return false;
    }
    return true;
}

QString VNPresetFiles::safeFileName(const QString &text)
{
    QString s = VNBaseDefine::strPathToUrlPath(text);
    QString out;
    out.reserve(s.size());
    for (const QChar c : std::as_const(s)) {
        // The first percent sign stays and %1 is replaced by two hex digits: a tab (0x09) becomes
        // "%09" and 0x1F becomes "%1F".
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    // Trailing dots and blanks vanish from names on some file systems.
    qsizetype end = out.size();
    while (end > 0 && (out[end - 1] == QLatin1Char('.') || out[end - 1] == QLatin1Char(' ')))
        --end;
    // Only the run at the end is coded: "Mr. X. " becomes "Mr. X%2E%20". A name of dots alone,
    // such as "..", becomes "%2E%2E" and so cannot point to a parent folder.
    QString tail;
    for (qsizetype i = end; i < out.size(); ++i)
        tail += out[i] == QLatin1Char('.') ? QStringLiteral("%2E") : QStringLiteral("%20");
    return out.left(end) + tail;
}

QString VNPresetFiles::getSaveFileWithSavePathWithExtern(const QString &folder, const QString &baseName,
                                                         const QString &extension)
{
    const QString base = safeFileName(baseName);
    const QString ext = safeFileName(extension);
    QString path = folder + QLatin1Char('/') + base + QLatin1Char('.') + ext;
    // The plain name is tried first and numbers start at 1. The answer holds only for the moment
    // of the check, so the file must still be opened as new.
    for (int n = 1; nameTaken(path); ++n)
        path = folder + QLatin1Char('/') + base + QLatin1Char(' ') + QString::number(n) + QLatin1Char('.') + ext;
    return path;
}

QString VNPresetFiles::getSaveFileWithSavePath(const QString &folder, const QString &baseName)
{
    return getSaveFileWithSavePathWithExtern(folder, baseName, QStringLiteral("prst"));
}

QString VNPresetFiles::exportToFolder(const QString &folder, const QString &baseName, const QString &extension,
                                      const QByteArray &bytes)
{
    if (!QFileInfo(folder).isDir())
        return {};
    // Another writer may take a free name before it is used; then the next one is tried.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString path = getSaveFileWithSavePathWithExtern(folder, baseName, extension);
        if (exportPresetToFilePath(path, bytes))
            return path;
        // If the name is still free, the export failed for another reason, such as compression or
        // a full disk, and a further try would not help. If it is taken, the next round picks
        // another name.
        if (!nameTaken(path))
            return {};
    }
    return {};
}

QString VNPresetFiles::presetBaseName(int index, const QString &presetName, const QString &deviceName)
{
    const int n = VNDeviceManager::presetsPerBank(deviceName);
    const bool stomp = deviceName == QLatin1String("Corvane II Stomp");
    // With four presets per bank, index 7 gives 7 / 4 + 1 = bank 02 and 7 % 4 + 1 = position 4, so
    // "P02-4-". The Stomp counts banks from 0 and gets "P01-4-" for the same numbers.
    const int bank = index / n + (stomp ? 0 : 1);
    const int position = index % n + 1;
    // The name must go in last: it may hold codes such as "%2E", which a later arg call could take
    // for a place marker.
    return QStringLiteral("P%1-%2-%3")
        .arg(bank, 2, 10, QLatin1Char('0'))
        .arg(position)
        .arg(safeFileName(presetName));
}

QString VNPresetFiles::exportDeviceLog(const QString &folder, const QByteArray &logReply)
{
    // A reply of four bytes or fewer has no log in it, and no file is made.
    if (logReply.size() <= 4)
        return {};
    // The log takes the same path as a preset, so the file holds compressed, encoded text and not
    // readable lines.
    return exportToFolder(folder, QStringLiteral("Syslog"), QStringLiteral("log"), logReply.mid(4));
}

bool VNPresetFiles::importPreset(const QString &path, int index, QString *why)
{
    if (!validIndex(index))
        return failWith(why, QStringLiteral("no preset location %1").arg(index));
    const std::optional<QByteArray> bytes = readBounded(path, why);
    if (!bytes)
        return false;

    // Keeps why the text route failed, for the message given when the file is not of the old
    // format either.
    QString reason;
    if (const std::optional<QByteArray> compressed = VNPresetFileCodec::decode(*bytes, &reason)) {
        const QByteArray stream = decompress(*compressed);
        // Empty stands for both failed decompression and a result over the limit.
        if (stream.isEmpty()) {
            reason = QStringLiteral("the preset data does not decompress");
        } else {
            // Parsed against a private copy of the capacities: a file never
            // changes what the editor knows of the unit.
            PresetLayout fileLayout = UnitLayout::current();
            VNModelPreset preset(fileLayout);
            // The parse checks the data and supplies the list fields; what is sent is the file's
            // own stream, not a newly serialised one.
            if (preset.readData(stream, fileLayout) == VNModelPreset::ParseResult::Ok)
                return sendPreset(index, stream, preset.info, why);
            reason = QStringLiteral("the preset data is damaged");
        }
    }
    // Only a file that really is of the old format goes to the old reader.
    if (VNModelPreset::oldPresetVersionOfBytes(*bytes) == -1)
        return failWith(why, reason);
    return importOldBytes(*bytes, index, why);
}

// Skips the text layers altogether, so the bytes must carry an old version number to be accepted.
bool VNPresetFiles::importOldVersionPreset(const QString &path, int index, QString *why)
{
    if (!validIndex(index))
        return failWith(why, QStringLiteral("no preset location %1").arg(index));
    const std::optional<QByteArray> bytes = readBounded(path, why);
    if (!bytes)
        return false;
    return importOldBytes(*bytes, index, why);
}
