/*
 * Checks the path a firmware file takes before a transfer: reading it under a size limit, matching
 * it to a unit's variant, naming the reason for a refusal and holding a private copy. The images
 * are built in memory by the fwimage helpers, and put writes them into a temporary folder where a
 * real file is needed. readImage yields a result and the bytes, which judge combines with the path
 * and the variant into one Refusal. hold and keepForUnit leave state that later calls see, so the
 * tests using them call releaseHeld before they finish. One test also changes environment
 * variables of the whole process and puts them back.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestFirmwareImage.h"
#include "Views/Global/Firmware/FirmwareImageCheck.h"
#include "usb_tools/VNDevice.h"

namespace {

using namespace FirmwareImageCheck;

// The default version 1.0.6 is relied on by the version label test, which expects "V 1.0.6" from
// image("KX264").
QByteArray image(const std::string& model, uint8_t major = 1, uint8_t minor = 0, uint8_t build = 6)
{
    return fwimage::bytes(model, major, minor, build, 10);
}

using fwimage::put;

// The tag is decided before the structure. With 21 bytes the tag can be matched and the verdict is
// BadImage; with 20 it cannot, so the same image counts as WrongVariant. A KX264 image belongs to
// the Stage and a KX218 image to the Stomp.
TEST(FirmwareImageCheck, VariantTagAndStructurePerDevice)
{
    VNDevice stage(QStringLiteral("Corvane II Stage"));
    VNDevice stomp(QStringLiteral("Corvane II Stomp"));
    VNDevice other(QStringLiteral("Something Else"));
    const QByteArray good = image("KX264");
    const QByteArray badSum = fwimage::badChecksum("KX264", 10);
    QByteArray cut = good.left(90);
    struct Case {
        const char* name;
        QByteArray bytes;
        const VNDevice* device;
        // BadImage covers both a cut image and a wrong checksum here; judge splits these into
        // Incomplete and Damaged.
        Verdict want;
    } cases[] = {
        {"stage image on stage", good, &stage, Verdict::Ok},
        {"stage image on stomp", good, &stomp, Verdict::WrongVariant},
        {"unknown device", good, &other, Verdict::WrongVariant},
        {"no device", good, nullptr, Verdict::WrongVariant},
        {"bad checksum", badSum, &stage, Verdict::BadImage},
        {"cut inside a section", cut, &stage, Verdict::BadImage},
        {"only the tag", good.left(21), &stage, Verdict::BadImage},
        {"20 bytes", good.left(20), &stage, Verdict::WrongVariant},
        {"stomp image on stomp", image("KX218"), &stomp, Verdict::Ok},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check(c.bytes, c.device), c.want) << c.name;
}

TEST(FirmwareImageCheck, VersionLabelFromBytes11_10_33)
{
    EXPECT_EQ(versionLabel(image("KX264", 1, 0, 6)), QStringLiteral("V 1.0.6"));
    // 255 shows that the version bytes are read as unsigned; a signed char would print -1.
    EXPECT_EQ(versionLabel(image("KX264", 2, 255, 10)), QStringLiteral("V 2.255.10"));
    // The highest byte needed is at index 33, so 34 bytes are just enough and 33 give an empty
    // label.
    EXPECT_EQ(versionLabel(image("KX264").left(34)), QStringLiteral("V 1.0.6"));
    EXPECT_EQ(versionLabel(image("KX264").left(33)), QString());
    EXPECT_EQ(versionLabel(QByteArray()), QString());
}

TEST(FirmwareImageCheck, BinSuffixIsCaseSensitiveAndAWholeNameCounts)
{
    EXPECT_TRUE(hasBinSuffix(QStringLiteral("/a/b/image.bin")));
    // A name without a dot is compared as a whole, so a file called just "bin" passes.
    EXPECT_TRUE(hasBinSuffix(QStringLiteral("/a/b/bin")));
    EXPECT_TRUE(hasBinSuffix(QStringLiteral("/a/x.tar.bin")));
    EXPECT_FALSE(hasBinSuffix(QStringLiteral("/a/b/image.BIN")));
    // Only the last path component counts, not a folder that ends in .bin.
    EXPECT_FALSE(hasBinSuffix(QStringLiteral("/a/b.bin/image")));
    EXPECT_FALSE(hasBinSuffix(QStringLiteral("/a/image.bin.txt")));
    EXPECT_FALSE(hasBinSuffix(QStringLiteral("/a/image.")));
}

TEST(FirmwareImageCheck, BoundedReadRefusesFoldersPipesDevicesAndOversize)
{
    QTemporaryDir dir;
    const QByteArray good = image("KX264");
    QByteArray out;
    EXPECT_EQ(readImage(put(dir, QStringLiteral("a.bin"), good), &out), Read::Ok);
    EXPECT_EQ(out, good);
    EXPECT_EQ(readImage(dir.path(), &out), Read::NotAFile);
    // out still held the good image from the read above, so this shows that a refused read clears
    // it.
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(readImage(dir.filePath(QStringLiteral("missing.bin")), &out), Read::NotAFile);
    // An empty path is only NotAFile at this level; judge turns it into NoPath.
    EXPECT_EQ(readImage(QString(), &out), Read::NotAFile);
    // A pipe or a device is said to be what it is, not "not found".
    EXPECT_EQ(readImage(QStringLiteral("/dev/zero"), &out), Read::NotRegular);
    const QString fifo = dir.filePath(QStringLiteral("pipe.bin"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The pipe has no writer, so a plain blocking open for reading would hang the test here. The
    // type has to be known before such an open.
    EXPECT_EQ(readImage(fifo, &out), Read::NotRegular);  // and does not block
    EXPECT_TRUE(out.isEmpty());
    const QString device = dir.filePath(QStringLiteral("zero.bin"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    // The link is judged by its target: a name ending in .bin does not make /dev/zero a regular
    // file.
    EXPECT_EQ(readImage(device, &out), Read::NotRegular);
    // The limit is inclusive: with 100 as the limit, 101 bytes are refused and the 100 bytes of
    // cap.bin below are read.
    EXPECT_EQ(readImage(put(dir, QStringLiteral("big.bin"), QByteArray(101, 'x')), &out, 100), Read::TooLarge);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(readImage(put(dir, QStringLiteral("cap.bin"), QByteArray(100, 'x')), &out, 100), Read::Ok);
    // Root can read a file whatever its mode bits say, so the locked case would not fail for it.
    if (::geteuid() != 0) {
        const QString locked = put(dir, QStringLiteral("locked.bin"), good);
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
        EXPECT_EQ(readImage(locked, &out), Read::Unreadable);
    }
}

// Every reason a file is refused, each told apart, with the read result first,
// then the name (Browse only), the tag and the image itself.
TEST(FirmwareImageCheck, JudgeNamesTheReason)
{
    const QString stage = QStringLiteral("Corvane II Stage");
    const QByteArray good = image("KX264");
    QByteArray noMagic = good;
    // Writing through the index detaches this copy, so good keeps its first byte for the other
    // cases. The variant tag stays intact, which is why the answer is NotAnImage and not
    // WrongVariant.
    noMagic[0] = 'X';
    struct Case {
        const char* name;
        QString path;
        Read read;
        QByteArray bytes;
        QString variant;
        // True stands for Browse, where the .bin name is required; false for Update Now, which
        // takes any name.
        bool needBin;
        Refusal want;
    } cases[] = {
        {"good", QStringLiteral("a.bin"), Read::Ok, good, stage, true, Refusal::None},
        {"good, any name on Update Now", QStringLiteral("good_stage.img"), Read::Ok, good, stage, false, Refusal::None},
        {"any name on Browse", QStringLiteral("good_stage.img"), Read::Ok, good, stage, true, Refusal::NotBin},
        {"nothing typed", QString(), Read::NotAFile, {}, stage, false, Refusal::NoPath},
        {"folder or missing", QStringLiteral("x.bin"), Read::NotAFile, {}, stage, false, Refusal::NotAFile},
        {"pipe or device", QStringLiteral("x.bin"), Read::NotRegular, {}, stage, false, Refusal::NotRegular},
        {"locked", QStringLiteral("x.bin"), Read::Unreadable, {}, stage, false, Refusal::Unreadable},
        {"65 MiB", QStringLiteral("x.bin"), Read::TooLarge, {}, stage, false, Refusal::TooLarge},
        {"other variant", QStringLiteral("x.bin"), Read::Ok, image("KX218"), stage, false, Refusal::WrongVariant},
        {"no unit", QStringLiteral("x.bin"), Read::Ok, good, QString(), false, Refusal::WrongVariant},
        {"20 bytes", QStringLiteral("x.bin"), Read::Ok, good.left(20), stage, false, Refusal::WrongVariant},
        {"21 bytes", QStringLiteral("x.bin"), Read::Ok, good.left(21), stage, false, Refusal::Incomplete},
        {"cut inside a section", QStringLiteral("x.bin"), Read::Ok, good.left(90), stage, false, Refusal::Incomplete},
        {"bad checksum", QStringLiteral("x.bin"), Read::Ok, fwimage::badChecksum("KX264", 10), stage, false,
         Refusal::Damaged},
        {"no FRMW", QStringLiteral("x.bin"), Read::Ok, noMagic, stage, false, Refusal::NotAnImage},
    };
    QStringList texts;
    for (const Case& c : cases) {
        // An empty path wins over the read result: the "nothing typed" case passes NotAFile and
        // still expects NoPath.
        EXPECT_EQ(judge(c.path, c.read, c.bytes, c.variant, c.needBin), c.want) << c.name;
        if (c.want != Refusal::None) {
            EXPECT_FALSE(refusalText(c.want).isEmpty()) << c.name;
            texts << refusalText(c.want);
        }
    }
    EXPECT_EQ(refusalText(Refusal::None), QString());
    texts.removeDuplicates();
    // 13 cases are refused; WrongVariant occurs three times and Incomplete twice, which leaves 10
    // different texts. A case with a new reason changes this number.
    EXPECT_EQ(texts.size(), 10) << "one text per reason";
    EXPECT_TRUE(refusalText(Refusal::NotRegular).contains(QStringLiteral("not a regular file")));
    EXPECT_FALSE(refusalText(Refusal::NotRegular).contains(QStringLiteral("cannot be found")));
}

// Without a usable temporary folder the private copy goes to the user's
// runtime folder, else the cache folder; never to the root of the disk.
TEST(FirmwareImageCheck, APrivateCopyNeedsARealFolder)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // qgetenv gives a null array for a variable that is not set, and restore below uses that to
    // tell unset from empty.
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
    QTemporaryDir cache;
    // The last ASSERT of this test. A failing ASSERT returns at once, so one placed after the
    // qputenv calls could skip the restore and leave later tests with the changed environment.
    ASSERT_TRUE(cache.isValid());
    // Both temporary folders have to exist by now, because QTemporaryDir creates its folder under
    // QDir::tempPath(), which follows TMPDIR.
    qputenv("TMPDIR", "/nonexistent-tmp-for-this-test");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    EXPECT_EQ(privateCopyBase(), QDir::cleanPath(runtime.path()));
    // With the runtime folder gone as well, the cache folder is the next choice.
    qputenv("XDG_RUNTIME_DIR", "/nonexistent-runtime-for-this-test");
    const QString base = privateCopyBase();
    EXPECT_TRUE(base.startsWith(QDir::cleanPath(cache.path()))) << base.toStdString();
    releaseHeld();
    const QString path = hold(image("KX264"), QStringLiteral("Corvane II Stage"));
    // An empty path is accepted too: holding nothing is allowed, writing somewhere else is not.
    EXPECT_TRUE(path.isEmpty() || path.startsWith(QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/')) ||
                path.startsWith(base + QLatin1Char('/')))
        << path.toStdString();
    // If base were empty, the prefix above would be just "/" and would match a copy in the root of
    // the disk; this line still catches that.
    EXPECT_FALSE(path.startsWith(QStringLiteral("/kx264-firmware"))) << path.toStdString();
    releaseHeld();
    auto restore = [](const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("TMPDIR", tmpBefore);
    restore("XDG_RUNTIME_DIR", runtimeBefore);
    restore("XDG_CACHE_HOME", cacheBefore);
}

// A kept download whose copy changed before its unit came back is not sent, and said.
TEST(FirmwareImageCheck, AChangedKeptImageIsToldApart)
{
    const QString stage = QStringLiteral("Corvane II Stage");
    const QString path = keepForUnit(image("KX264"), stage);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(keptFor(stage).has_value());
    EXPECT_FALSE(keptChangedFor(stage));
    {
        // The inner scope closes the file, so the buffered byte is on disk before the kept image
        // is looked up again.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Overwrites one byte in place. The length stays the same, so the change shows only in the
        // content.
        f.seek(50);
        f.write("x");
    }
    EXPECT_FALSE(keptFor(stage).has_value());
    // The failed lookup above does not wipe the fact that something was kept; the change can still
    // be reported, and only for the unit it was kept for.
    EXPECT_TRUE(keptChangedFor(stage));
    EXPECT_FALSE(keptChangedFor(QStringLiteral("Corvane II Stomp")));
    EXPECT_TRUE(refusalText(Refusal::Changed).contains(QStringLiteral("download it again")));
    releaseHeld();
    // releaseHeld also forgets the kept image, so there is no change left to report.
    EXPECT_FALSE(keptChangedFor(stage));
}

// The held copy is what the transfer reads: written privately, given back only
// while it still holds exactly the checked bytes.
TEST(FirmwareImageCheck, HeldImageIsAPrivateCopyOfTheCheckedBytes)
{
    const QByteArray good = image("KX264", 1, 0, 9);
    const QString path = hold(good, QStringLiteral("Corvane II Stage"));
    ASSERT_FALSE(path.isEmpty());
    QFileInfo info(path);
    EXPECT_TRUE(info.isFile());
    // Masks out the owner's bits and requires the group and other bits for reading and writing to
    // be clear.
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                    QFileDevice::WriteOther),
              QFileDevice::Permissions());
    auto h = heldAt(path);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->bytes, good);
    EXPECT_EQ(h->label, QStringLiteral("V 1.0.9"));
    // The held copy is found by its exact path, not merely because something is held.
    EXPECT_FALSE(heldAt(path + QStringLiteral(".other")).has_value());
    // A copy changed behind our back is no longer the held image.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(100);
        f.write("x");
    }
    EXPECT_FALSE(heldAt(path).has_value());
    // A new hold replaces the old; release removes the copy.
    const QString again = hold(image("KX218"), QStringLiteral("Corvane II Stomp"));
    // Has to be an ASSERT: the next line dereferences held() without testing it.
    ASSERT_TRUE(heldAt(again).has_value());
    EXPECT_EQ(held()->variant, QStringLiteral("Corvane II Stomp"));
    releaseHeld();
    EXPECT_FALSE(held().has_value());
    // Releasing removes the file from disk as well as the record in memory.
    EXPECT_FALSE(QFileInfo::exists(again));
}

}  // namespace
