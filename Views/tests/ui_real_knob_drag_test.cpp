// The real editor program and the real simulated unit on a private X screen;
// a knob turned with the pointer through X input events (XTest), as a user
// turns it. The turn must reach the unit, and the editor must print nothing
// on its terminal while it happens (debug lines stay off unless
// QT_LOGGING_RULES asks for them).

#include "Views/tests/scenario/XvfbServer.h"
#include "model/preset/testing/UnitProcessRun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

using presettest::binDir;
using presettest::pump;

namespace {

constexpr int kScreenW = 1600;
constexpr int kScreenH = 900;

QString artifactPath(const QString &name)
{
    const QString bin = binDir();
    QDir out(bin.isEmpty() ? QDir::currentPath() : bin + QStringLiteral("/.."));
    out.mkpath(QStringLiteral("artifacts"));
    return out.filePath(QStringLiteral("artifacts/") + name);
}

struct DisplayCloser
{
    void operator()(Display *d) const
    {
        if (d)
            XCloseDisplay(d);
    }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The editor's top-level window: the largest viewable child of the root
// (there is no window manager on the private screen).
bool editorWindow(Display *dpy, QRect *geometry)
{
    Window root = DefaultRootWindow(dpy);
    Window rootRet = 0, parent = 0;
    Window *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, root, &rootRet, &parent, &children, &n))
        return false;
    int bestArea = 0;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable || a.c_class != InputOutput)
            continue;
        if (a.width * a.height > bestArea) {
            bestArea = a.width * a.height;
            *geometry = QRect(a.x, a.y, a.width, a.height);
        }
    }
    if (children)
        XFree(children);
    return bestArea > 400 * 300;
}

QImage grabScreen(Display *dpy)
{
    XImage *x = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, kScreenW, kScreenH, AllPlanes, ZPixmap);
    if (!x)
        return {};
    QImage img(kScreenW, kScreenH, QImage::Format_RGB32);
    for (int y = 0; y < kScreenH; ++y)
        for (int xx = 0; xx < kScreenW; ++xx)
            img.setPixel(xx, y, QRgb(XGetPixel(x, xx, y)) | 0xff000000u);
    XDestroyImage(x);
    return img;
}

void moveTo(Display *dpy, QPoint p)
{
    XTestFakeMotionEvent(dpy, -1, p.x(), p.y(), CurrentTime);
    XFlush(dpy);
}

void button(Display *dpy, bool down)
{
    XTestFakeButtonEvent(dpy, 1, down ? True : False, CurrentTime);
    XFlush(dpy);
}

// What the unit has received so far, one JSON line each.
QList<QByteArray> recordLines(const QString &record)
{
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> out;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.isEmpty())
            out << line;
    return out;
}

int countMatching(const QList<QByteArray> &lines, const QByteArray &text)
{
    int n = 0;
    for (const QByteArray &l : lines)
        n += l.contains(text) ? 1 : 0;
    return n;
}

// Waits until the unit's record stops growing for quietMs (the editor has
// asked and written all it had to), or until timeoutMs.
bool waitRecordQuiet(const QString &record, int quietMs, int timeoutMs, const std::function<bool()> &also = {})
{
    qsizetype last = -1;
    QDeadlineTimer quiet(quietMs);
    return pump([&] {
        const qsizetype now = recordLines(record).size();
        if (now != last) {
            last = now;
            quiet.setRemainingTime(quietMs);
        }
        return (!also || also()) && quiet.hasExpired();
    }, timeoutMs);
}

class Processes
{
public:
    ~Processes()
    {
        for (QProcess *p : {&editor, &unit}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(1000);
        }
    }
    QProcess unit;
    QProcess editor;
};

// Where the first rotary knob of the selected block (the start-up preset's
// first slot) sits in the editor's window at its first size on a 1600 x 900
// screen. When the layout moves, the drag misses and the test says so.
constexpr QPoint kFirstKnobInWindow(722, 424);

struct DragRun
{
    QString failure;          // empty when the editor connected and the drag ran
    int paramWrites = 0;      // parameter writes the unit received from the drag
    QStringList printed;      // the editor's stderr lines from the press until all was written
    QString screenshot;
};

DragRun dragKnob(const QString &loggingRules, const QString &shotName)
{
    DragRun out;
    XvfbServer xvfb;
    std::string error;
    if (!xvfb.start(kScreenW, kScreenH, &error)) {
        out.failure = QString::fromStdString(error);
        return out;
    }
    DisplayPtr dpy(XOpenDisplay(xvfb.display().c_str()));
    int evBase = 0, errBase = 0, major = 0, minor = 0;
    if (!dpy || !XTestQueryExtension(dpy.get(), &evBase, &errBase, &major, &minor)) {
        out.failure = QStringLiteral("cannot open %1 or it has no XTEST").arg(QString::fromStdString(xvfb.display()));
        return out;
    }

    QTemporaryDir dir;
    const QString socket = dir.filePath("unit.sock");
    const QString record = dir.filePath("record.jsonl");
    // No first-run tips over the page.
    QDir().mkpath(dir.filePath("settings/Vantor"));
    QFile conf(dir.filePath("settings/Vantor/kx264.conf"));
    if (!conf.open(QIODevice::WriteOnly) || conf.write("[General]\nfirstInstallation=false\n") <= 0) {
        out.failure = QStringLiteral("cannot write the editor's settings");
        return out;
    }
    conf.close();

    Processes run;
    if (!presettest::startUnitProcess(run.unit, socket, {"--variant", "Corvane II Stage", "--record", record})) {
        out.failure = QStringLiteral("the simulated unit did not start");
        return out;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_LOGGING_RULES", "QT_LOGGING_CONF", "VNUSBTOOLS_CONSOLE", "QT_QPA_PLATFORM",
                             "WAYLAND_DISPLAY", "XAUTHORITY"})
        env.remove(QString::fromLatin1(name));
    if (!loggingRules.isEmpty())
        env.insert("QT_LOGGING_RULES", loggingRules);
    env.insert("DISPLAY", QString::fromStdString(xvfb.display()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("VNUSBTOOLS_LOOPBACK", socket);
    env.insert("KX264_SETTINGS_DIR", dir.filePath("settings"));
    env.insert("XDG_STATE_HOME", dir.filePath("state"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    run.editor.setProcessEnvironment(env);
    run.editor.setProcessChannelMode(QProcess::SeparateChannels);
    run.editor.start(binDir() + "/kx264", {});
    if (!run.editor.waitForStarted(5000)) {
        out.failure = QStringLiteral("the editor did not start");
        return out;
    }

    // Connected: the window is up, the start-up chain has loaded the preset,
    // and the editor asks nothing more for a while.
    QRect win;
    const QByteArray presetRequest = "\"address\":\"0x01000000\",\"kind\":\"request\"";
    if (!waitRecordQuiet(record, 800, 30000, [&] {
            return editorWindow(dpy.get(), &win) && countMatching(recordLines(record), presetRequest) > 0;
        })) {
        grabScreen(dpy.get()).save(artifactPath(shotName + "_not_connected.png"));
        out.failure = QStringLiteral("the editor did not connect and load the preset; stderr:\n")
                      + QString::fromUtf8(run.editor.readAllStandardError());
        return out;
    }
    // Whatever was printed up to here is not the drag's.
    run.editor.readAllStandardError();

    const QByteArray paramWrite = "\"address\":\"0x01040003\",\"kind\":\"write\"";
    const QPoint knob = win.topLeft() + kFirstKnobInWindow;
    // A page still settling on a loaded machine may take the first press
    // elsewhere; a drag that missed writes nothing and is tried again. Every
    // line printed meanwhile counts.
    for (int attempt = 0; attempt < 3 && countMatching(recordLines(record), paramWrite) == 0; ++attempt) {
        moveTo(dpy.get(), knob);
        button(dpy.get(), true);
        for (int dy = 3; dy <= 60; dy += 3)
            moveTo(dpy.get(), knob - QPoint(0, dy));
        button(dpy.get(), false);
        waitRecordQuiet(record, 1000, 5000, [&] { return countMatching(recordLines(record), paramWrite) > 0; });
    }
    out.paramWrites = countMatching(recordLines(record), paramWrite);
    out.screenshot = artifactPath(shotName + ".png");
    grabScreen(dpy.get()).save(out.screenshot);
    for (const QByteArray &line : run.editor.readAllStandardError().split('\n'))
        if (!line.trimmed().isEmpty())
            out.printed << QString::fromUtf8(line);
    return out;
}

} // namespace

TEST(UiRealKnobDrag, AKnobTurnedWithThePointerReachesTheUnitAndPrintsNothing)
{
    if (!QFile::exists(binDir() + "/kx264") || !presettest::unitBinariesPresent())
        FAIL() << "needs kx264, vn-virtual-unit and libVNUSBTools.so in \"" << binDir().toStdString()
               << "\": set VN_TEST_BIN_DIR to the build's bin/ folder and VN_SOURCE_DIR to the source tree, as ctest does";

    const DragRun quiet = dragKnob({}, QStringLiteral("real_knob_drag"));
    ASSERT_TRUE(quiet.failure.isEmpty()) << quiet.failure.toStdString();
    ASSERT_GT(quiet.paramWrites, 0) << "the drag at the first knob's place reached no knob (has the layout moved?); "
                                    << "see " << quiet.screenshot.toStdString();
    EXPECT_TRUE(quiet.printed.isEmpty()) << quiet.printed.size() << " lines:\n"
                                         << quiet.printed.join('\n').toStdString();

    // The same drag with the debug lines asked for prints them: what is
    // counted above is the program's real stderr.
    const DragRun verbose = dragKnob(QStringLiteral("kx264.*.debug=true\nvn.*.debug=true"),
                                     QStringLiteral("real_knob_drag_verbose"));
    ASSERT_TRUE(verbose.failure.isEmpty()) << verbose.failure.toStdString();
    ASSERT_GT(verbose.paramWrites, 0);
    const auto has = [&](const QString &text) {
        return std::any_of(verbose.printed.cbegin(), verbose.printed.cend(),
                           [&](const QString &l) { return l.contains(text); });
    };
    EXPECT_TRUE(has(QStringLiteral("knobValue: "))) << verbose.printed.join('\n').toStdString();
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
