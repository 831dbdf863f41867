#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "res/AppPreferences.h"
#include "res/testing/PrivatePreferences.h"

int main(int argc, char** argv)
{
    // The offscreen platform's own screen is 800 x 800, smaller than the
    // window's design size; the shell is tested on a desktop-sized screen.
    QTemporaryDir screenDir;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        QFile config(screenDir.filePath(QStringLiteral("screen.json")));
        if (config.open(QIODevice::WriteOnly)) {
            config.write(R"({"screens":[{"name":"desktop","x":0,"y":0,"width":1920,"height":1080,)"
                         R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
            config.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
        }
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vantor"));
    QApplication::setApplicationName(QStringLiteral("kx264-ui-test"));
    // Every test process keeps its preferences in a folder of its own.
    PrivatePreferences prefs;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
