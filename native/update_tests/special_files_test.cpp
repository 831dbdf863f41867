// Every read of a path from outside (firmware images, challenge tables, boot
// descriptions and their packs) takes only regular files, never waits on a
// named pipe and never reads past its bound on a device.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "../tests/SpecialFiles.h"
#include "FirmwareImageWriter.h"
#include "VNBootUpdate.h"
#include "VNBootUpdateIni.h"
#include "VNFirmwareChallengeTables.h"
#include "VNFirmwareImage.h"
#include "VNRegularFile.h"
#include "../../usb_tools/testing/TestTemp.h"

using specialfiles::returnsAtOnce;
using specialfiles::TempFifo;

TEST(UpdateSpecialFiles, TheGuardedReadTakesRegularFilesUpToItsBound)
{
    // mkdtemp fills in the Xs in place, so tmpl points into tmplTemplate, which has to stay alive
    // and unchanged while tmpl is used.
    std::string tmplTemplate = testTempBase() + "/vn_regular_fileXXXXXX";
    char* tmpl = tmplTemplate.data();
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/ten.bin";
    // The unnamed stream closes at the end of this statement, so the ten bytes are written out
    // before the first read.
    std::ofstream(path, std::ios::binary) << "0123456789";
    std::vector<uint8_t> bytes;
    EXPECT_EQ(vnfile::readRegularFile(path, 10, bytes), vnfile::ReadStatus::Ok);
    EXPECT_EQ(bytes.size(), 10u);
    // A file over the bound is noticed by reading one byte past it: bound 9 leaves 10 bytes and
    // bound 0 leaves 1, so bytes is not empty after TooLarge.
    EXPECT_EQ(vnfile::readRegularFile(path, 9, bytes), vnfile::ReadStatus::TooLarge);
    EXPECT_EQ(bytes.size(), 10u) << "cap + 1 bytes, no more";
    EXPECT_EQ(vnfile::readRegularFile(path, 0, bytes), vnfile::ReadStatus::TooLarge);
    EXPECT_EQ(bytes.size(), 1u);
    // A folder, a missing path and an empty path give the same status as a device, so a caller
    // cannot tell them apart by it.
    EXPECT_EQ(vnfile::readRegularFile(std::string(tmpl), 10, bytes), vnfile::ReadStatus::NotAFile);
    EXPECT_EQ(vnfile::readRegularFile(std::string(tmpl) + "/missing", 10, bytes), vnfile::ReadStatus::NotAFile);
    EXPECT_EQ(vnfile::readRegularFile(std::string(), 10, bytes), vnfile::ReadStatus::NotAFile);
    for (const char* device : specialfiles::kEndlessDevices) {
        EXPECT_EQ(vnfile::readRegularFile(device, 1 << 20, bytes), vnfile::ReadStatus::NotAFile) << device;
        EXPECT_TRUE(bytes.empty());
    }
    TempFifo fifo;
    ASSERT_TRUE(fifo.ok());
    // Starts as Ok so that the check below fails if the read never stores its result.
    vnfile::ReadStatus status = vnfile::ReadStatus::Ok;
    EXPECT_TRUE(returnsAtOnce(fifo, [&] { status = vnfile::readRegularFile(fifo.path(), 10, bytes); }));
    EXPECT_EQ(status, vnfile::ReadStatus::NotAFile);
    ::unlink(path.c_str());
    ::rmdir(tmpl);
}

TEST(UpdateSpecialFiles, FirmwareImagesAreRegularFilesOnly)
{
    TempFifo fifo("image.bin");
    ASSERT_TRUE(fifo.ok());
    VNFirmwareImage image;
    VNFirmwareImage::Result r = VNFirmwareImage::Result::Ok;
    EXPECT_TRUE(returnsAtOnce(fifo, [&] { r = image.load(fifo.path()); }));
    EXPECT_EQ(r, VNFirmwareImage::Result::NotAFile);
    for (const char* device : specialfiles::kEndlessDevices)
        EXPECT_EQ(image.load(device), VNFirmwareImage::Result::NotAFile) << device;
}

TEST(UpdateSpecialFiles, ChallengeTablesAreRegularFilesOnly)
{
    TempFifo fifo("tables.txt");
    ASSERT_TRUE(fifo.ok());
    std::string error;
    bool loaded = true;
    EXPECT_TRUE(returnsAtOnce(fifo, [&] {
        loaded = VNFirmwareChallengeTables::loadFile(fifo.path(), error).has_value();
    }));
    EXPECT_FALSE(loaded);
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    // The same through the search: a named path is tried, and refused at once.
    ::setenv(VNFirmwareChallengeTables::kPathVariable, fifo.path().c_str(), 1);
    EXPECT_TRUE(returnsAtOnce(fifo, [&] { loaded = VNFirmwareChallengeTables::loadDefault(error).has_value(); }));
    EXPECT_FALSE(loaded);
    ::unsetenv(VNFirmwareChallengeTables::kPathVariable);
    // A pipe in the user's folder of the search is looked at, never opened.
    std::string configTemplate = testTempBase() + "/vn_tables_configXXXXXX";
    char* config = configTemplate.data();
    ASSERT_NE(::mkdtemp(config), nullptr);
    const std::string folder = std::string(config) + "/VNUSBTools";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string tablesPipe = folder + "/" + VNFirmwareChallengeTables::kFileName;
    // Named and placed as the search expects, so that loadDefault comes across it once
    // XDG_CONFIG_HOME points at config.
    ASSERT_EQ(::mkfifo(tablesPipe.c_str(), 0600), 0);
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    // Copied, because setenv may invalidate the pointer from getenv; oldConfig is afterwards used
    // just to tell whether the variable was set.
    const std::string savedConfig = oldConfig ? oldConfig : "";
    ::setenv("XDG_CONFIG_HOME", config, 1);
    std::atomic<bool> returned{false};
    // Runs on its own thread, because opening a pipe for reading normally blocks until a writer
    // appears, and that would hang the test. What loadDefault finds is not checked, just that it
    // returns.
    std::thread t([&] {
        std::string e;
        VNFirmwareChallengeTables::loadDefault(e);
        returned = true;
    });
    // 300 waits of 10 ms give the search at least 3 seconds.
    for (int i = 0; i < 300 && !returned; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(returned) << "the search waited on a pipe";
    // Frees a search stuck on the pipe, so that join can return. Opening the write end lets a
    // blocked reader through and closing it gives end of file; with O_NONBLOCK the open fails
    // while there is no reader, so it is tried again.
    while (!returned) {
        const int fd = ::open(tablesPipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    t.join();
    if (oldConfig)
        ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    ::unlink(tablesPipe.c_str());
    ::rmdir(folder.c_str());
    ::rmdir(config);
}

TEST(UpdateSpecialFiles, BootDescriptionsAndPacksAreRegularFilesOnly)
{
    std::deque<BootPack> packs;
    {
        TempFifo fifo("boot.ini");
        ASSERT_TRUE(fifo.ok());
        int32_t r = 0;
        EXPECT_TRUE(returnsAtOnce(fifo, [&] { r = VNBootUpdate::loadPacks(fifo.path(), packs); }));
        // -2 is the result when the description itself is not a regular file, -1 below when a pack
        // it names is not.
        EXPECT_EQ(r, -2);
    }
    for (const char* device : specialfiles::kEndlessDevices)
        EXPECT_EQ(VNBootUpdate::loadPacks(device, packs), -2) << device;

    // A description naming a pipe as its pack.
    TempFifo fifo("pack.bin");
    ASSERT_TRUE(fifo.ok());
    // The description lies beside the pipe, and Patch=\pack.bin is looked up in that folder, so
    // the load gets as far as the pack before it refuses.
    const std::string ini = fifo.dir() + "/boot.ini";
    std::ofstream(ini, std::ios::binary) << "[General]\nFirmwareNum=1\n[Firmware]\nPatch=\\pack.bin\nBase=0\n";
    int32_t r = 0;
    std::string why;
    EXPECT_TRUE(returnsAtOnce(fifo, [&] { r = VNBootUpdate::loadPacks(ini, packs, &why); }));
    EXPECT_EQ(r, -1);
    EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
    EXPECT_TRUE(packs.empty());
    ::unlink(ini.c_str());
}
