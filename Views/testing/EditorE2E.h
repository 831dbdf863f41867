#pragma once

// Scaffolding shared by the end-to-end tests that drive the whole editor
// window against the simulated unit on the loopback link.

#include <QApplication>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include "Views/AppStartup.h"
#include "Views/AppWindow.h"
#include "net/DownloadFolder.h"
#include "res/AppPreferences.h"
#include "res/vn_functions.h"
#include "usb_tools/testing/TestStateHome.h"

class ConnectPageController;

// Path of a screenshot or other artefact under build/artifacts/.
inline QString artifact(const QString& name)
{
    const QString bin = qEnvironmentVariable("VN_TEST_BIN_DIR");
    QDir out(bin.isEmpty() ? QDir::currentPath() : bin + QStringLiteral("/.."));
    out.mkpath(QStringLiteral("artifacts"));
    return out.filePath(QStringLiteral("artifacts/") + name);
}

// Starts the editor the way main() does, without the first-run tips and
// without asking any update host, on a system of this language; the caller
// owns the window.
inline AppWindow* startEditorWindow(ConnectPageController** controller = nullptr,
                                    const QString& systemLanguage = QStringLiteral("en"))
{
    AppPreferences::instance().setFirstInstallation(false);
    vn_functions::setUpdateServiceHost(QString());
    AppWindow* win = AppStartup::run(false, systemLanguage);
    ConnectPageController* c = AppStartup::attachDeviceLink(win);
    if (controller)
        *controller = c;
    return win;
}

// The editor, started once for the whole run.
inline AppWindow* editorWindow()
{
    static AppWindow* w = startEditorWindow();
    return w;
}

// The test binary's main(): the link goes to the simulated unit's socket,
// preferences live in a private folder for the run, and the socket is
// removed afterwards.
inline int runEditorE2E(int argc, char** argv, const char* appName, const std::string& socket)
{
    ::setenv("VNUSBTOOLS_LOOPBACK", socket.c_str(), 1);
    useTestStateHome();
    QTemporaryDir prefs;
    int rc = 0;
    {
        QApplication app(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("Vantor"));
        QApplication::setApplicationName(QString::fromUtf8(appName));
        AppPreferences::openStore(prefs.path());
        // Downloads, too, stay out of the user's own folders.
        DownloadFolder::setLocationForTests(prefs.filePath(QStringLiteral("downloads")));
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
        ::unlink(socket.c_str());
    }
    // The settings are written now, while their folder is there: left open,
    // they would write themselves at exit into a folder made again.
    AppPreferences::closeStore();
    return rc;
}
