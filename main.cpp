#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// Qt ends the program when its platform cannot be started, after lines of
// its own (the xcb plugin's "could not connect to display", a note on
// xcb-cursor) and advice ("Reinstalling the application may fix this
// problem") that does not fit when what is missing is a display or the
// platform named does not exist. While QApplication is made, Qt's messages
// are held: when it cannot start, the editor says what is missing in one
// line instead; when it starts, the held messages go out as they came. A
// platform that fails for another reason keeps Qt's own messages.
QtMessageHandler qtHandler = nullptr;

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::vector<HeldMessage>* heldMessages = nullptr;
std::mutex heldMessagesLock;  // a thread Qt starts may log meanwhile

void passOn(QtMsgType type, const QByteArray& category, const QString& text)
{
    const QMessageLogContext context(nullptr, 0, nullptr, category.isEmpty() ? nullptr : category.constData());
    if (qtHandler)
        qtHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// What keeps the window system from starting, in one line; empty when it is
// none of the cases the editor knows.
std::string whyNoWindowSystem(const QString& fatal)
{
    QString all = fatal;
    for (const HeldMessage& m : *heldMessages)
        all += QLatin1Char('\n') + m.text;
    static const QRegularExpression missing(QStringLiteral("Could not find the Qt platform plugin \"([^\"]*)\""));
    if (const QRegularExpressionMatch m = missing.match(all); m.hasMatch()) {
        static const QRegularExpression available(QStringLiteral("Available platform plugins are: ([^\\n]*)\\."));
        const QRegularExpressionMatch list = available.match(all);
        return "there is no Qt platform \"" + m.captured(1).toStdString() + "\"" +
               (list.hasMatch() ? "; Qt has " + list.captured(1).toStdString() : std::string()) +
               " (-platform NAME or QT_QPA_PLATFORM chooses one)";
    }
    const bool unreachable = all.contains(QLatin1String("could not connect to display"));
    const QByteArray display = qgetenv("DISPLAY");
    const bool noDisplaySet = display.isEmpty() && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!unreachable && !noDisplaySet)
        return {};
    return "no display to show the window on (DISPLAY is " +
           (display.isEmpty() ? std::string("not set") : "\"" + display.toStdString() + "\", which cannot be reached") +
           "); start it in a desktop session or over ssh -X, or without a display through scripts/run.sh"
           " (an Xvfb screen of its own) or xvfb-run -a build/bin/kx264";
}

void holdWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    std::unique_lock lock(heldMessagesLock);
    if (heldMessages == nullptr) {  // started meanwhile
        lock.unlock();
        passOn(type, QByteArray(context.category), message);
        return;
    }
    if (type != QtFatalMsg) {
        heldMessages->push_back({type, QByteArray(context.category), message});
        return;
    }
    if (const std::string why = whyNoWindowSystem(message); !why.empty()) {
        std::fprintf(stderr, "kx264: %s\n", why.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    for (const HeldMessage& m : *heldMessages)
        passOn(m.type, m.category, m.text);
    heldMessages->clear();
    passOn(type, QByteArray(context.category), message);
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

    std::vector<HeldMessage> held;
    heldMessages = &held;
    qtHandler = qInstallMessageHandler(holdWhileStarting);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtHandler);
    {
        std::lock_guard lock(heldMessagesLock);
        for (const HeldMessage& m : held)
            passOn(m.type, m.category, m.text);
        heldMessages = nullptr;
    }
    AppPreferences::openStore(qEnvironmentVariable("KX264_SETTINGS_DIR"));

    std::unique_ptr<AppWindow> window(AppStartup::run());
    return app.exec();
}
