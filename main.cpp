#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <memory>

#include "Views/AppBar/VersionCheckService.h"
#include "Views/AppStartup.h"
#include "Views/AppWindow.h"
#include "res/AppPreferences.h"

namespace {

bool asksForHelpOrVersion(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char* word : {"--help", "-h", "-?", "--help-all", "--version", "-v"})
            if (std::strcmp(argv[i], word) == 0)
                return true;
    }
    return false;
}

// --help and --version are answered before any window system is opened, so
// both work on a machine without a display. Returns the exit code, or -1 when
// the editor should start.
int answerHelpOrVersion(int argc, char* argv[])
{
    if (!asksForHelpOrVersion(argc, argv))
        return -1;
    int coreArgc = argc;
    QCoreApplication core(coreArgc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Editor and librarian for the Corvane II units (Stage, Stomp, MIDI).\n"
        "\n"
        "Environment:\n"
        "  VNUSBTOOLS_LOOPBACK=SOCKET  talk to a simulated unit (vn-virtual-unit --socket SOCKET)\n"
        "                              instead of the system's MIDI ports\n"
        "  KX264_SETTINGS_DIR=DIR      settings in DIR/Vantor/kx264.conf instead of\n"
        "                              ~/.config/Vantor/kx264.conf\n"
        "  QT_LOGGING_RULES=...        debug lines, e.g. \"kx264.*.debug=true\"\n"
        "Qt's own options (-platform, -style, ...) are accepted as well."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Anything else belongs to Qt or is ignored, as when the editor starts.
    parser.parse(core.arguments());
    if (parser.isSet(version)) {
        std::printf("kx264 %s\n", qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    std::fputs(qPrintable(parser.helpText()), stdout);
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("kx264"));
    QCoreApplication::setOrganizationName(QStringLiteral("Vantor"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(VersionCheckService::kEditorVersion));
    if (const int code = answerHelpOrVersion(argc, argv); code >= 0)
        return code;

    QApplication app(argc, argv);
    AppPreferences::openStore(qEnvironmentVariable("KX264_SETTINGS_DIR"));

    std::unique_ptr<AppWindow> window(AppStartup::run());
    return app.exec();
}
