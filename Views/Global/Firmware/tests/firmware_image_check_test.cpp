#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestFirmwareImage.h"
#include "Views/Global/Firmware/FirmwareImageCheck.h"
#include "usb_tools/VNDevice.h"

namespace {

using namespace FirmwareImageCheck;

QByteArray image(const std::string& model, uint8_t major = 1, uint8_t minor = 0, uint8_t build = 6)
{
    return fwimage::bytes(model, major, minor, build, 10);
}

using fwimage::put;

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
    EXPECT_EQ(versionLabel(image("KX264", 2, 255, 10)), QStringLiteral("V 2.255.10"));
    EXPECT_EQ(versionLabel(image("KX264").left(34)), QStringLiteral("V 1.0.6"));
    EXPECT_EQ(versionLabel(image("KX264").left(33)), QString());
    EXPECT_EQ(versionLabel(QByteArray()), QString());
}

TEST(FirmwareImageCheck, BinSuffixIsCaseSensitiveAndAWholeNameCounts)
{
    EXPECT_TRUE(hasBinSuffix(QStringLiteral("/a/b/image.bin")));
    EXPECT_TRUE(hasBinSuffix(QStringLiteral("/a/b/bin")));
    EXPECT_TRUE(hasBinSuffix(QStringLiteral("/a/x.tar.bin")));
    EXPECT_FALSE(hasBinSuffix(QStringLiteral("/a/b/image.BIN")));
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
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(readImage(dir.filePath(QStringLiteral("missing.bin")), &out), Read::NotAFile);
    EXPECT_EQ(readImage(QString(), &out), Read::NotAFile);
    EXPECT_EQ(readImage(QStringLiteral("/dev/zero"), &out), Read::NotAFile);
    const QString fifo = dir.filePath(QStringLiteral("pipe.bin"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(readImage(fifo, &out), Read::NotAFile);  // and does not block
    EXPECT_EQ(readImage(put(dir, QStringLiteral("big.bin"), QByteArray(101, 'x')), &out, 100), Read::TooLarge);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(readImage(put(dir, QStringLiteral("cap.bin"), QByteArray(100, 'x')), &out, 100), Read::Ok);
    if (::geteuid() != 0) {
        const QString locked = put(dir, QStringLiteral("locked.bin"), good);
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
        EXPECT_EQ(readImage(locked, &out), Read::Unreadable);
    }
}

}  // namespace
