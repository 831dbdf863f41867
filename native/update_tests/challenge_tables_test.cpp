/*
 * Checks how the two challenge tables are read from text and which file is chosen. tablesText
 * builds small inputs with chosen counts and values for parse and for files on disk. The
 * loadDefault tests steer the choice through environment variables, which are shared by the whole
 * process, so each sets or clears the path variable before loading.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "VNFirmwareChallengeTables.h"
#include "../../usb_tools/testing/TestTemp.h"

namespace {

std::string shippedFile()
{
    return std::string(VN_UPDATE_SOURCE_DIR) + "/native/data/vn_challenge_tables.txt";
}

// The defaults make valid values, so a test changes just the part it wants refused. The high digit
// of scrambleValue is written as a decimal number, which holds up to 0x9F: 0x41 becomes 4 and 1.
std::string tablesText(int scrambleCount, int indexCount, int scrambleValue = 0x41, int indexValue = 0x05)
{
    std::string t = "# comment\nscrambleTable:\n";
    for (int i = 0; i < scrambleCount; ++i)
        t += " " + std::to_string(scrambleValue / 16) + "0123456789ABCDEF"[scrambleValue % 16];
    t += "\nindexTable: ";
    char buf[8];
    for (int i = 0; i < indexCount; ++i) {
        std::snprintf(buf, sizeof buf, " 0x%02X", indexValue);
        t += buf;
    }
    return t + "\n";
}

}  // namespace

TEST(UpdateChallengeTables, ShippedPlaceholderFileParses)
{
    std::string error;
    const auto t = VNFirmwareChallengeTables::loadFile(shippedFile(), error);
    ASSERT_TRUE(t) << error;
    for (uint8_t v : t->scrambleTable)
        EXPECT_TRUE(v >= 0x20 && v <= 0x7E);
    for (uint8_t v : t->indexTable)
        EXPECT_LT(v, 128);
}

TEST(UpdateChallengeTables, MalformedFilesAreRefused)
{
    std::string error;
    // The accepted case comes first, so the refusals after it stem from the one thing each
    // changes.
    EXPECT_TRUE(VNFirmwareChallengeTables::parse(tablesText(128, 64), error)) << error;
    EXPECT_FALSE(VNFirmwareChallengeTables::parse(tablesText(127, 64), error));
    EXPECT_FALSE(VNFirmwareChallengeTables::parse(tablesText(128, 65), error));
    EXPECT_FALSE(VNFirmwareChallengeTables::parse(tablesText(128, 64, 0x1F), error));  // not printable
    EXPECT_FALSE(VNFirmwareChallengeTables::parse(tablesText(128, 64, 0x41, 0x80), error));  // index 128
    EXPECT_FALSE(VNFirmwareChallengeTables::parse("41 42\n", error));  // values before a table name
    EXPECT_FALSE(VNFirmwareChallengeTables::parse(tablesText(128, 64) + "indexTable: 01\n", error));
    EXPECT_FALSE(VNFirmwareChallengeTables::parse("", error));
}

TEST(UpdateChallengeTables, NamedFileIsUsedAndNeverPassedOver)
{
    const std::string path = testTempBase() + "/vn_update_tables_test.txt";
    std::ofstream(path) << tablesText(128, 64, 0x5A);
    ::setenv(VNFirmwareChallengeTables::kPathVariable, path.c_str(), 1);
    std::string error;
    auto t = VNFirmwareChallengeTables::loadDefault(error);
    ASSERT_TRUE(t) << error;
    // The fill value 0x5A differs from the helper's default 0x41 and marks the table as coming
    // from the named file.
    EXPECT_EQ(t->scrambleTable[0], 0x5A);
    ::setenv(VNFirmwareChallengeTables::kPathVariable, (testTempBase() + "/vn_update_no_such_tables.txt").c_str(), 1);
    // A named file that is missing is an error; no other location may stand in for it.
    EXPECT_FALSE(VNFirmwareChallengeTables::loadDefault(error));
    ::unsetenv(VNFirmwareChallengeTables::kPathVariable);
    std::remove(path.c_str());
}

TEST(UpdateChallengeTables, AnEndlessFileIsRefusedWithoutReadingItAll)
{
    std::string error;
    EXPECT_FALSE(VNFirmwareChallengeTables::loadFile("/dev/zero", error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    const std::string big = testTempBase() + "/vn_update_tables_big_" + std::to_string(::getpid()) + ".txt";
    // 65,537 is 64 KiB plus one byte. The error text tells the size refusal from a parse error.
    std::ofstream(big) << std::string(65537, ' ');
    EXPECT_FALSE(VNFirmwareChallengeTables::loadFile(big, error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    std::remove(big.c_str());
}

TEST(UpdateChallengeTables, DefaultIsFoundBesideTheBinary)
{
    ::unsetenv(VNFirmwareChallengeTables::kPathVariable);
    ::setenv("XDG_CONFIG_HOME", "/nonexistent-vn-config", 1);
    // With the variable cleared and the config folder pointing nowhere, a user's own tables cannot
    // make this pass.
    std::string error;
    EXPECT_TRUE(VNFirmwareChallengeTables::loadDefault(error)) << error;
}
