/*
 * Loads the native library through the path nativeLibraryPath() returns while the working
 * directory is an empty temporary one, then calls its InitHostApi export with two host tables and
 * checks both results.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QTemporaryDir>

#include "VNUSBTools.h"
#include "usb_tools/NativeLibrary.h"

static bool discardPost(int64_t, const VNHostElement*, int32_t)
{
    return true;
}

TEST(NativeLibrary, IsFoundBesideTheExecutableNotInTheWorkingDirectory)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString before = QDir::currentPath();
    // From here a path resolved against the working directory no longer matches the executable's
    // directory, so the comparison below can tell the two apart.
    QDir::setCurrent(elsewhere.path());

    const QString path = nativeLibraryPath();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QCoreApplication::applicationDirPath());

    QLibrary lib(path);
    EXPECT_TRUE(lib.load()) << lib.errorString().toStdString();
    auto init = reinterpret_cast<int64_t (*)(void*)>(lib.resolve("InitHostApi"));
    ASSERT_NE(init, nullptr);
    // Without a posting function the library has no way to report and refuses.
    VNHostApi empty{VN_HOST_API_MAJOR, VN_HOST_API_MINOR, 0, nullptr};
    EXPECT_EQ(init(&empty), -1);
    VNHostFunction post{VN_HOST_POST_NAME, reinterpret_cast<void*>(&discardPost)};
    VNHostApi api{VN_HOST_API_MAJOR, VN_HOST_API_MINOR, 1, &post};
    EXPECT_EQ(init(&api), 0);
    QDir::setCurrent(before);
}

int main(int argc, char** argv)
{
    // applicationDirPath() needs an application object, so this one exists before the tests run.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
