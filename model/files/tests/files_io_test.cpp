// Export, free names, the device log and import with its fall-back, against
// real files in a temporary folder.

#include "FilesFixture.h"
#include "OldPresetWriter.h"

#include "model/MessageAddress.h"
#include "model/files/VNPresetFileCodec.h"
#include "model/preset/PresetByteReader.h"
#include "model/preset/PresetByteWriter.h"
#include "native/tests/SpecialFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace files;
using F = VNPresetFiles;

namespace {

// A file that can't be opened and an empty file both give an empty array, so a comparison with
// non-empty content also fails when the file is missing.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper: the
// calling test is marked as failed but runs on. The bytes are flushed when f is closed by its
// destructor.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Builds the payload expected from an import: the preset location first, then the stream.
// OldFilesAreRebuiltAndSent takes a payload apart in the same order.
QByteArray transfer(int index, const QByteArray &stream)
{
    PresetByteWriter w;
    w.i32(index);
    w.bytes(stream);
    return w.take();
}

// A stream consistent in itself whose chunk 0 gives counts no unit has.
QByteArray absurdStream(int count)
{
    PresetLayout l = PresetLayout::stage();
    l.footswitchCount = count;
    l.sceneCount = count;
    // The same layout sizes the record and drives the writing, so the stream agrees with its own
    // counts. A reader can refuse it only by judging the counts themselves.
    return VNModelPreset(l).getSendData(l);
}

// The file text with every byte written as another writer may: bytes of 128
// and more as negative numbers, the others plus a multiple of 256.
QByteArray otherWritersText(const QByteArray &compressed)
{
    QByteArray json = "[";
    for (qsizetype i = 0; i < compressed.size(); ++i) {
        const int b = static_cast<uchar>(compressed[i]);
        // The low byte of each number is still the original byte. For example 200 is written as
        // -56, and 5 as 5, 261 or 517 depending on whether i % 3 is 0, 1 or 2.
        json += (i ? "," : "") + QByteArray::number(b >= 128 ? b - 256 : b + 256 * (i % 3));
    }
    return (json + "]").toBase64();
}

} // namespace

// The Stage has five positions to a bank, both counted from 1: index 7 gives bank 7 / 5 + 1 = 2
// and position 7 % 5 + 1 = 3, and index 299 gives P60-5. The MIDI has four, so index 5 is P02-2.
// The Stomp counts its banks from 0.
TEST(FilesExport, NamesComeFromBankPositionAndTheSafeName)
{
    EXPECT_EQ(F::presetBaseName(0, "Clean/Lead", "Corvane II Stage"), "P01-1-Clean%2FLead");
    EXPECT_EQ(F::presetBaseName(7, "A", "Corvane II Stage"), "P02-3-A");
    EXPECT_EQ(F::presetBaseName(5, "A", "Corvane II MIDI"), "P02-2-A");
    EXPECT_EQ(F::presetBaseName(0, "A", "Corvane II Stomp"), "P00-1-A");
    EXPECT_EQ(F::presetBaseName(299, "A", "Corvane II Stage"), "P60-5-A");
    // An escaped character becomes a percent sign and two upper-case hex digits of its code, such
    // as %3A for the colon. Control characters follow the same rule, so a tab is %09.
    EXPECT_EQ(F::safeFileName("a:b*c?\"d<e>f|g\\h$"), "a%3Ab%2Ac%3F%22d%3Ce%3Ef%7Cg%5Ch%24");
    EXPECT_EQ(F::safeFileName(QString("tab\there\nnl")), "tab%09here%0Anl");
    // Dots and blanks at the end of a name are escaped as well, not just characters that are
    // special inside a path.
    EXPECT_EQ(F::safeFileName("dots.. "), "dots%2E%2E%20");
    // With no slash left, a preset name can't lead the export out of the chosen folder.
    EXPECT_FALSE(F::safeFileName("../../etc/passwd").contains('/'));
}

TEST(FilesExport, ClashesGetTheNextFreeNumber)
{
    Unit unit;
    QTemporaryDir dir;
    const QByteArray stream = presetStream(PresetLayout::stage());
    const QString base = F::presetBaseName(0, "Clean/Lead", "Corvane II Stage");
    QStringList written;
    // Each export leaves its file behind, and that file is what pushes the next one on. The first
    // clash gets " 1" before the extension, the second " 2".
    for (int i = 0; i < 3; ++i)
        written << QFileInfo(F::exportToFolder(dir.path(), base, "prst", stream)).fileName();
    EXPECT_EQ(written, (QStringList{"P01-1-Clean%2FLead.prst", "P01-1-Clean%2FLead 1.prst", "P01-1-Clean%2FLead 2.prst"}));
    // The name is chosen against what is in the folder at that moment. Three files exist by now,
    // so the next free number is 3.
    EXPECT_EQ(F::getSaveFileWithSavePath(dir.path(), base), dir.filePath("P01-1-Clean%2FLead 3.prst"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("P01-1-Clean%2FLead 3.prst"))) << "choosing a name creates nothing";
}

// A link whose target is gone still takes its name: the export goes to the
// next free name instead of failing on it, and the link is left alone.
TEST(FilesExport, ADanglingLinkTakesItsName)
{
    Unit unit;
    QTemporaryDir dir;
    const QByteArray stream = presetStream(PresetLayout::stage());
    // The link x.prst points to "gone", which is never created. QFileInfo::exists follows links
    // and reports false for such a link, so that test alone would take x.prst for a free name.
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), dir.filePath("x.prst")));
    EXPECT_EQ(F::getSaveFileWithSavePath(dir.path(), "x"), dir.filePath("x 1.prst"));
    EXPECT_EQ(F::exportToFolder(dir.path(), "x", "prst", stream), dir.filePath("x 1.prst"));
    // A file called "gone" would mean that the export had written through the link.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone")));
}

TEST(FilesExport, TheFileHoldsTheLayersOfTheCompressedPreset)
{
    Unit unit;
    QTemporaryDir dir;
    const QByteArray stream = presetStream(PresetLayout::stage());
    const QString path = dir.filePath("one.prst");
    ASSERT_TRUE(F::exportPresetToFilePath(path, stream));
    const QByteArray text = readAll(path);
    // The text form is fixed to the byte: base64 without a line end, around a JSON list without
    // blanks.
    EXPECT_FALSE(text.endsWith('\n'));
    const QByteArray json = QByteArray::fromBase64(text);
    EXPECT_TRUE(json.startsWith('[') && json.endsWith(']') && !json.contains(' '));
    // The layers come off in the reverse order of writing: base64 and the number list in decode(),
    // then LZO, which must give back the stream unchanged.
    const auto compressed = VNPresetFileCodec::decode(text);
    ASSERT_TRUE(compressed);
    EXPECT_EQ(lzoDecompress(*compressed), stream);
}

TEST(FilesExport, AFileIsNeverOverwrittenAndFailuresLeaveNoFile)
{
    Unit unit;
    QTemporaryDir dir;
    const QByteArray stream = presetStream(PresetLayout::stage());
    const QString taken = dir.filePath("taken.prst");
    writeFile(taken, "somebody else's");
    EXPECT_FALSE(F::exportPresetToFilePath(taken, stream));
    EXPECT_EQ(readAll(taken), QByteArray("somebody else's"));

    // An empty result stands for a compressor that failed. The export has to notice it before a
    // file is left behind.
    F::setCompressor([](const QByteArray &) { return QByteArray(); });
    const QString failed = dir.filePath("failed.prst");
    EXPECT_FALSE(F::exportPresetToFilePath(failed, stream));
    EXPECT_FALSE(QFileInfo::exists(failed));
    F::setCompressor([](const QByteArray &) { return QByteArray(50001, 'x'); });
    EXPECT_FALSE(F::exportPresetToFilePath(failed, stream)) << "more than a file can hold";
    EXPECT_FALSE(QFileInfo::exists(failed));
    // The compressor set above stays in place until it is replaced. Without this line the exports
    // below would be refused because of the oversized result and would say nothing about their
    // paths.
    F::setCompressor(lzoCompress);

    EXPECT_FALSE(F::exportPresetToFilePath(dir.filePath("no/such/folder/x.prst"), stream));
    EXPECT_TRUE(F::exportToFolder(dir.filePath("missing"), "x", "prst", stream).isEmpty());
    EXPECT_FALSE(F::exportPresetToFilePath(dir.filePath("empty.prst"), QByteArray()));
    // /dev/full isn't present on every system. Where it exists, the export must refuse it as a
    // path that is already taken.
    if (QFile::exists("/dev/full")) {
        EXPECT_FALSE(F::exportPresetToFilePath("/dev/full", stream)) << "an existing file is not written";
    }
}

TEST(FilesExport, DeviceLogGoesToSyslogFiles)
{
    Unit unit;
    QTemporaryDir dir;
    // The length 4 is given because the bytes contain zeros, which would end a plain C string.
    // Keeping the text in a second array also stops the hex escape \x05 from swallowing the "b" of
    // "boot".
    const QByteArray reply = QByteArray("\x10\x00\x00\x05", 4) + QByteArray("boot ok\nfirmware V1.0.4\n");
    const QString first = F::exportDeviceLog(dir.path(), reply);
    const QString second = F::exportDeviceLog(dir.path(), reply);
    EXPECT_EQ(QFileInfo(first).fileName(), "Syslog.log");
    EXPECT_EQ(QFileInfo(second).fileName(), "Syslog 1.log");
    const auto compressed = VNPresetFileCodec::decode(readAll(first));
    ASSERT_TRUE(compressed);
    // The first four bytes of the reply are not part of the log and don't reach the file.
    EXPECT_EQ(lzoDecompress(*compressed), reply.mid(4));
    // A reply of just those four bytes has no log text, so there is no file and the returned path
    // is empty.
    EXPECT_TRUE(F::exportDeviceLog(dir.path(), QByteArray("\0\0\0\0", 4)).isEmpty());
}

TEST(FilesImport, ExportThenImportSendsTheSameBytesAndFillsTheListEntry)
{
    Unit unit;
    QTemporaryDir dir;
    const QByteArray stream = presetStream(PresetLayout::stage());
    const QString path = F::exportToFolder(dir.path(), "x", "prst", stream);
    ASSERT_FALSE(path.isEmpty());
    QString why;
    ASSERT_TRUE(F::importPreset(path, 12, &why)) << why.toStdString();
    ASSERT_EQ(unit.writes.size(), 1);
    EXPECT_EQ(unit.writes[0].address, quint32(MessageAddress::presetTransfer));
    // One write carries the location and the whole stream, byte for byte as it was exported.
    EXPECT_EQ(unit.writes[0].payload, transfer(12, stream));
    // The name, type, author and info of the entry come from the imported preset. The id belongs
    // to the list and must survive the import.
    const VNPresetListModel &e = unit.list()[12];
    EXPECT_EQ(e.name, "Clean/Lead");
    EXPECT_EQ(e.patchType, "Blues");
    EXPECT_EQ(e.author, "Ann");
    EXPECT_EQ(e.info, "warm and round");
    EXPECT_EQ(e.id, 512) << "the entry keeps its id";
}

TEST(FilesImport, AFileOfAnotherVariantNeverChangesTheUnitsCapacities)
{
    Unit unit;
    QTemporaryDir dir;
    const QByteArray stomp = presetStream(PresetLayout::stomp());
    const QString path = F::exportToFolder(dir.path(), "stomp", "prst", stomp);
    ASSERT_TRUE(F::importPreset(path, 3));
    // The imported stream has the Stomp layout while the unit is a Stage. Reading it must not
    // replace the current layout, because other presets are read with that one.
    EXPECT_EQ(UnitLayout::current(), PresetLayout::stage());
    ASSERT_EQ(unit.writes.size(), 1);
    EXPECT_EQ(unit.writes[0].payload, transfer(3, stomp));
}

TEST(FilesImport, OldFilesAreRebuiltAndSent)
{
    Unit unit;
    QTemporaryDir dir;
    OldPresetWriter w;
    w.volume(80);
    // The boost goes into slot 2, with 7.0 as the value of its parameters. Footswitch 1 gets code
    // 4, which names slot 4.
    w.slot(2, 2, files::kBoostCategory, files::kBoostAlg, 1);
    w.params(2, 2, 7.0f, 0.0f);
    w.footswitch(1, 1, 4);
    const QString path = dir.filePath("old.prst");
    writeFile(path, w.file(true, true));
    QString why;
    ASSERT_TRUE(F::importPreset(path, 40, &why)) << why.toStdString();
    ASSERT_EQ(unit.writes.size(), 1);
    // An old file can't be compared with the sent bytes directly. The payload is taken apart
    // instead: the location, then a stream that must parse as a current preset.
    PresetByteReader r(unit.writes[0].payload);
    EXPECT_EQ(r.i32(), 40);
    PresetLayout layout = PresetLayout::stage();
    VNModelPreset sent(layout);
    ASSERT_EQ(sent.readData(r.rest(), layout), VNModelPreset::ParseResult::Ok);
    EXPECT_EQ(sent.info.name, "Old One");
    EXPECT_EQ(sent.scene.patchVol[0], 80);
    EXPECT_EQ(sent.slot.mod[2], files::kBoostCategory);
    // The boost has parameters 0..2 only.
    EXPECT_DOUBLE_EQ(sent.scene.effectSlotAlgroParam[2 * 25 + 2], 7.0);
    // Parameters lie 25 to a slot, so slot 2 starts at 50. Index 52 is parameter 2 and takes the
    // stored 7.0; index 53 is parameter 3, which the boost lacks, so the stored value must not
    // show up there.
    EXPECT_NE(sent.scene.effectSlotAlgroParam[2 * 25 + 3], 7.0);
    EXPECT_EQ(sent.fs.click[1], 32);
    // Each footswitch has a row of 12 slot flags. Row 1 starts at 12, so slot 4 is at index 16.
    EXPECT_EQ(sent.ctrl.ctrlTargetSlot[12 + 4], 1);
    EXPECT_EQ(unit.list()[40].name, "Old One");
    EXPECT_EQ(unit.list()[40].author, "Someone");
    EXPECT_EQ(unit.list()[40].info, "From before");
}

TEST(FilesImport, EveryBrokenFileLeavesTheUnitAndTheListUntouched)
{
    QTemporaryDir dir;
    const auto b64 = [](const QByteArray &s) { return s.toBase64(); };
    OldPresetWriter old;
    QByteArray badSum = old.file();
    // Flipping one bit changes the sum of the body by 16 up or down, so its low byte can't match
    // the stored checksum any more.
    badSum[200] = char(badSum[200] ^ 0x10);
    OldPresetWriter shortOld;
    const QByteArray shortBody = shortOld.file().left(2000);
    QByteArray shortWithSum = shortBody;
    {
        // The checksum is the low byte of the sum of all bytes from 17 on, kept as two halves: a
        // sum of 0x1A7 puts 0x0A into byte 15 and 0x07 into byte 16. It is worked out again for
        // the shortened file so that the missing bytes, not the checksum, cause the refusal.
        unsigned sum = 0;
        for (int i = 17; i < shortWithSum.size(); ++i)
            sum += uchar(shortWithSum[i]);
        shortWithSum[15] = char((sum & 0xFF) >> 4);
        shortWithSum[16] = char(sum & 0x0F);
    }
    OldPresetWriter outside;
    outside.slot(0, 30, 1, 1, 1);
    // The stream is cut before compression. Every outer layer of the file is therefore intact and
    // the fault shows up only when the preset itself is parsed.
    const QByteArray damagedStream = presetStream(PresetLayout::stage()).left(300);

    struct Case
    {
        const char *name;
        QByteArray content;
        // The location used unless a case gives its own. The last two cases hold a good file and
        // fail on the location alone.
        int index = 5;
    };
    // Each case gets past the checks before the one it aims at. Numbers within 32 bits count by
    // their low byte: 256 reads as 0 and -3 as 253. The value 4294967296 is 2 to the power 32, and
    // its low byte is 0 too, so it must be refused for its range rather than be cut down.
    const QList<Case> cases = {
        {"empty file", ""},
        {"not base64", "%%%%"},
        {"empty list, not an old file", b64("[]")},
        {"a value taken as its low byte: an empty stream", b64("[17,0,256]")},
        {"a negative value taken as its low byte: does not decompress", b64("[17,-3,0]")},
        {"a value beyond 32 bits", b64("[17,0,4294967296]")},
        {"a fraction", b64("[17,0.5,0]")},
        {"255 footswitches and scenes", VNPresetFileCodec::encode(lzoCompress(absurdStream(255)))},
        {"no footswitch and no scene", VNPresetFileCodec::encode(lzoCompress(absurdStream(0)))},
        {"not UTF-8", b64("[17,\xff]")},
        {"a JSON object", b64("{}")},
        {"does not decompress", b64("[1,2,3,4]")},
        {"a damaged preset stream", VNPresetFileCodec::encode(lzoCompress(damagedStream))},
        {"text that only starts like an old file", b64("TSRP")},
        {"old file with a wrong checksum", badSum},
        {"old file cut short, checksum right", shortWithSum},
        {"old file naming slot 30", outside.file()},
        {"larger than any preset file", QByteArray(VNPresetFileCodec::kMaxFileBytes + 10, 'A')},
        {"a good file for location 300", VNPresetFileCodec::encode(lzoCompress(presetStream(PresetLayout::stage()))),
         300},
        {"a good file for location -1", VNPresetFileCodec::encode(lzoCompress(presetStream(PresetLayout::stage()))),
         -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A new unit for each case, so a write or a list change can't be carried over from the
        // case before.
        Unit unit;
        const QList<VNPresetListModel> before = unit.list();
        const QString path = dir.filePath("broken.prst");
        QFile::remove(path);
        writeFile(path, k.content);
        QString why;
        EXPECT_FALSE(F::importPreset(path, k.index, &why));
        // A refusal must come with a reason for the user, whichever layer found the fault.
        EXPECT_FALSE(why.isEmpty());
        EXPECT_TRUE(unit.writes.isEmpty());
        EXPECT_EQ(unit.list(), before);
        EXPECT_EQ(UnitLayout::current(), PresetLayout::stage());
    }

    Unit unit;
    // The reason pointer is optional: the call is made here without one.
    EXPECT_FALSE(F::importPreset(dir.filePath("does-not-exist.prst"), 1));
    EXPECT_TRUE(unit.writes.isEmpty());
}

TEST(FilesImport, WithoutAUnitNothingChanges)
{
    Unit unit;
    // Both files are well formed, one in each format. The refusal must come before the list entry
    // is filled, or the list would show a preset that the unit never received.
    unit.connected = false;
    QTemporaryDir dir;
    const QByteArray stream = presetStream(PresetLayout::stage());
    const QString path = F::exportToFolder(dir.path(), "x", "prst", stream);
    OldPresetWriter old;
    const QString oldPath = dir.filePath("old.prst");
    writeFile(oldPath, old.file());
    const QList<VNPresetListModel> before = unit.list();
    QString why;
    EXPECT_FALSE(F::importPreset(path, 9, &why));
    EXPECT_FALSE(F::importPreset(oldPath, 9, &why));
    EXPECT_EQ(unit.list(), before);
}

// The import check and the import decode with one decoder: for every white
// space variant of a good file both say yes, or both say no.
TEST(FilesImport, TheCheckAndTheImportAcceptTheSameFiles)
{
    QTemporaryDir dir;
    // checkData has to decompress the file as well, so the decompressor is set before the loop.
    VNModelPreset::setDecompressor(lzoDecompress);
    const QByteArray stream = presetStream(PresetLayout::stage());
    const QByteArray good = VNPresetFileCodec::encode(lzoCompress(stream));
    // One expected answer serves both checkData and importPreset. White space around the base64
    // text is accepted, but inside it even a single blank or line break is refused.
    struct Case
    {
        const char *what;
        QByteArray text;
        bool accepted;
    } cases[] = {
        {"as written", good, true},
        {"one line end", good + "\n", true},
        {"CR LF", good + "\r\n", true},
        {"two line ends", good + "\n\n", true},
        {"a leading blank", " " + good, true},
        {"a leading blank line", "\n" + good, true},
        {"tabs and blanks around", "\t " + good + " \t\r\n", true},
        {"a blank inside", good.left(8) + " " + good.mid(8), false},
        {"a line break inside", good.left(8) + "\n" + good.mid(8), false},
        {"a stray character after", good + "*", false},
        {"bytes written by another writer", otherWritersText(lzoCompress(stream)), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Unit unit;
        const QString path = dir.filePath("variant.prst");
        QFile::remove(path);
        writeFile(path, c.text);
        EXPECT_EQ(VNModelPreset::checkData(path), c.accepted);
        QString why;
        EXPECT_EQ(F::importPreset(path, 8, &why), c.accepted) << why.toStdString();
        if (c.accepted) {
            ASSERT_EQ(unit.writes.size(), 1);
            // Neither the white space nor the way the numbers are written may reach the unit: it
            // gets the same bytes in every accepted case.
            EXPECT_EQ(unit.writes[0].payload, transfer(8, stream));
        } else {
            EXPECT_TRUE(unit.writes.isEmpty());
        }
    }
}

// A named pipe blocks an ordinary open until someone writes into it, and a
// device reports size 0 and never ends: the import, its check and the old
// format check refuse both at once and read nothing.
TEST(FilesImport, PipesAndDevicesAreRefusedAtOnce)
{
    Unit unit;
    VNModelPreset::setDecompressor(lzoDecompress);
    specialfiles::TempFifo fifo("pipe.prst");
    ASSERT_TRUE(fifo.ok());
    const QString pipe = QString::fromStdString(fifo.path());
    // Each result starts with a value that the checks below reject, so a call that never assigned
    // its result can't pass as a refusal.
    bool imported = true;
    bool oldImported = true;
    bool checked = true;
    int old = 0;
    EXPECT_TRUE(specialfiles::returnsAtOnce(fifo, [&] { imported = F::importPreset(pipe, 1); }));
    EXPECT_TRUE(specialfiles::returnsAtOnce(fifo, [&] { oldImported = F::importOldVersionPreset(pipe, 1); }));
    EXPECT_TRUE(specialfiles::returnsAtOnce(fifo, [&] { checked = VNModelPreset::checkData(pipe); }));
    EXPECT_TRUE(specialfiles::returnsAtOnce(fifo, [&] { old = VNModelPreset::checkFilePathisOldPresetVersion(pipe); }));
    EXPECT_FALSE(imported);
    EXPECT_FALSE(oldImported);
    EXPECT_FALSE(checked);
    // -2 means that the path is not a regular file. Bytes that were read but are not a valid old
    // preset give -1.
    EXPECT_EQ(old, -2);
    for (const char *device : specialfiles::kEndlessDevices) {
        SCOPED_TRACE(device);
        QString why;
        EXPECT_FALSE(F::importPreset(device, 1, &why));
        // The exact reason matters: it shows that the kind of file was checked, and not that some
        // content was read and found bad.
        EXPECT_EQ(why, "not a file");
        EXPECT_FALSE(VNModelPreset::checkData(device));
        EXPECT_EQ(VNModelPreset::checkFilePathisOldPresetVersion(device), -2);
    }
    QTemporaryDir dir;
    // A folder is no regular file either and is refused in the same way.
    EXPECT_FALSE(F::importPreset(dir.path(), 1));
    EXPECT_FALSE(VNModelPreset::checkData(dir.path()));
    EXPECT_TRUE(unit.writes.isEmpty());
}
