#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "VNLog.h"

TEST(NativeLog, LivesInTheUsersStateFolderAndStaysBelowItsCap)
{
    // A folder of its own, set before the first line opens the file.
    char dir[] = "/tmp/vnlogXXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string state = std::string(dir) + "/state";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    EXPECT_EQ(VNLog::defaultPath(), state + "/VNUSBTools/logfile.txt");

    writeLog("first line");
    const std::string path = VNLog::getLogger().path();
    ASSERT_EQ(path, VNLog::defaultPath());

    const std::string line(199, 'x');
    for (long written = 0; written < 3 * VNLog::kCapBytes; written += 200)
        writeLog(line);
    writeLog("last line");

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_LE(st.st_size, VNLog::kCapBytes);
    EXPECT_GE(st.st_size, VNLog::kKeepBytes / 2);

    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.substr(text.size() - 10), "last line\n");
    EXPECT_EQ(text.find("first line"), std::string::npos);  // the oldest part went
    EXPECT_EQ(text.front(), 'x');                            // cut at a line boundary

    std::remove(path.c_str());
    ::rmdir((state + "/VNUSBTools").c_str());
    ::rmdir(state.c_str());
    ::rmdir(dir);
}
