#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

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
        "Qt's own options (-platform NAME, -display DISPLAY, -style NAME, ...) are accepted as well;\n"
        "any other argument is refused.\n"
        "The window needs a display: without one, start it through scripts/run.sh, which\n"
        "starts its own Xvfb screen, or under xvfb-run -a."));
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

// Qt's own options (QGuiApplication, QApplication and the X11 platform take
// them out of the arguments), with one dash or two.
bool isQtOptionWithValue(const std::string& name)
{
    for (const char* word : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
                             "qwindowicon", "icon", "qwindowtitle", "title", "session", "style", "stylesheet",
                             "display", "name", "visual", "qmljsdebugger"})
        if (name == word)
            return true;
    return false;
}

// Those that Qt also takes as -name=value.
bool isQtOptionWithJoinedValue(const std::string& name)
{
    return name == "style" || name == "stylesheet" || name == "qmljsdebugger";
}

bool isQtFlag(const std::string& name)
{
    for (const char* word : {"reverse", "widgetcount", "sync", "nograb", "dograb", "testability"})
        if (name == word)
            return true;
    return false;
}

// The editor takes no argument of its own besides --help and --version; any
// other word that is not one of Qt's options is refused with a line on
// standard error, before a window system is needed. Returns the exit code,
// or -1 when the arguments are fine.
int refuseUnknownArguments(int argc, char* argv[])
{
    auto refuse = [](const std::string& what) {
        std::fprintf(stderr, "kx264: %s; kx264 --help lists the options.\n", what.c_str());
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.size() < 2 || arg[0] != '-')
            return refuse("unexpected argument '" + arg + "'");
        std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
        const size_t equals = name.find('=');
        const bool hasValue = equals != std::string::npos;
        if (hasValue)
            name.resize(equals);
        if (isQtOptionWithValue(name) && (!hasValue || isQtOptionWithJoinedValue(name))) {
            if (!hasValue && ++i >= argc)
                return refuse("the option '" + arg + "' needs a value");
            continue;
        }
        if (isQtFlag(name) && !hasValue)
            continue;
        return refuse("unknown option '" + arg + "'");
    }
    return -1;
}

// Qt ends the program when no window system can be reached, with advice
// ("Reinstalling the application may fix this problem") that does not fit
// when what is missing is a display. A platform that fails for another
// reason keeps Qt's own message.
QtMessageHandler qtHandler = nullptr;
bool displayUnreachable = false;

void sayThatADisplayIsNeeded(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("could not connect to display")))
        displayUnreachable = true;
    const bool noDisplaySet = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin")) &&
        (displayUnreachable || noDisplaySet)) {
        const QByteArray display = qgetenv("DISPLAY");
        std::fprintf(stderr,
                     "kx264: no display to show the window on (DISPLAY is %s).\n"
                     "kx264: start it in a desktop session or over ssh -X; without a display, scripts/run.sh\n"
                     "kx264: starts it on an Xvfb screen of its own, as xvfb-run -a build/bin/kx264 does.\n",
                     display.isEmpty() ? "not set" : ("\"" + display + "\"").constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (qtHandler)
        qtHandler(type, context, message);
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("kx264"));
    QCoreApplication::setOrganizationName(QStringLiteral("Vantor"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(VersionCheckService::kEditorVersion));
    if (const int code = answerHelpOrVersion(argc, argv); code >= 0)
        return code;
    if (const int code = refuseUnknownArguments(argc, argv); code >= 0)
        return code;

    qtHandler = qInstallMessageHandler(sayThatADisplayIsNeeded);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtHandler);
    AppPreferences::openStore(qEnvironmentVariable("KX264_SETTINGS_DIR"));

    std::unique_ptr<AppWindow> window(AppStartup::run());
    return app.exec();
}
