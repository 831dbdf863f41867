// Switching pages with the app bar's tabs, "Edit" <-> "Global Settings", in
// the whole editor connected to the simulated unit: from the click on a tab to
// the first painted frame, the UI thread's CPU time up to that frame, and its
// CPU time in the 300 ms after the click. Beside it, in the same run, a bare QTabWidget of the same size
// switched between two tabs by clicks on its tab bar. Goal: p99 of the first
// frame within one frame (16 ms) with no load. Run it on a real X server (each
// step then also waits for a round trip to the server after the paint):
//
//   DISPLAY=:N QT_QPA_PLATFORM=xcb build/bin/ui_page_switch_bench [--load N] [--rounds N]
//
// --rounds N (at least 10, default 60) switches each way; --load N spins N busy
// threads beside the UI thread for the whole run; --shots DIR saves a picture
// of each page after the last switches.

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "FrameBenchSupport.h"
#include "Views/AppBar/AppBarTab.h"
#include "Views/AppBar/MainPageController.h"
#include "Views/AppBar/VNAppBar.h"
#include "Views/AppStartup.h"
#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/MainView.h"
#include "net/DownloadFolder.h"
#include "res/AppPreferences.h"
#include "res/vn_functions.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "usb_tools/testing/BenchArgs.h"

namespace {

using framebench::FrameProbe;
using framebench::percentile;
using framebench::threadCpuMs;

bool onX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

struct Figures {
    const char* name;
    std::vector<double> ms = {};
    std::vector<double> cpuToFrame = {};
    std::vector<double> cpuAfter = {};
};

// Runs the loop (sleeping while it has nothing to do) for ms of wall time.
void runFor(qint64 ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(int(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The UI thread's CPU time spent in ms of the loop.
double cpuOver(int ms)
{
    const double cpu0 = threadCpuMs();
    runFor(ms);
    return threadCpuMs() - cpu0;
}

// One click, then the loop until the window painted (and the X server took
// the frame); then the rest of the 300 ms after the click, counting the UI
// thread's CPU time from the click on.
void clickAndMeasure(QWidget* target, QPoint at, FrameProbe& probe, Figures& f)
{
    probe.painted = false;
    QElapsedTimer t;
    const double cpu0 = threadCpuMs();
    t.start();
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    while (!probe.painted && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (onX())
        QGuiApplication::sync();
    f.ms.push_back(double(t.nsecsElapsed()) / 1e6);
    f.cpuToFrame.push_back(threadCpuMs() - cpu0);
    runFor(300 - t.elapsed());
    f.cpuAfter.push_back(threadCpuMs() - cpu0);
}

}  // namespace

int main(int argc, char** argv)
{
    int load = 0;
    int rounds = 60;
    // --shots DIR: pictures of both pages after the last switches, to look at.
    std::string shotsDir;
    vnbench::readArgs(argc, argv,
                      {"ui_page_switch_bench",
                       "The whole editor connected to the simulated unit, \"Edit\" to \"Global Settings\" and\n"
                       "back by clicks on the app bar's tabs, against a bare QTabWidget (goal: p99 within 16 ms).\n"
                       "  --load N     busy threads beside it, 0 to 64 (default 0)\n"
                       "  --rounds N   switches each way, at least 10 (default 60)\n"
                       "  --shots DIR  saves a picture of each page after the last switches into DIR\n"
                       "               (made when missing)\n",
                       {vnbench::whole("--load", 0, 64, load), vnbench::whole("--rounds", 10, 100000, rounds),
                        vnbench::folder("--shots", shotsDir)}});
    const QString shots = QString::fromLocal8Bit(shotsDir.c_str());

    const std::string socket = LinkSimulatedUnit::socketPath("page-switch-bench");
    QTemporaryDir state;
    ::setenv("VNUSBTOOLS_LOOPBACK", socket.c_str(), 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef VN_BENCH_SOURCE_DIR
    if (qEnvironmentVariableIsEmpty("VN_SOURCE_DIR"))
        qputenv("VN_SOURCE_DIR", VN_BENCH_SOURCE_DIR);
#endif
    // The library's log, the preferences and downloads stay in a private folder.
    ::setenv("XDG_STATE_HOME", (state.path() + QStringLiteral("/state")).toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    AppPreferences::openStore(state.filePath(QStringLiteral("settings")));
    DownloadFolder::setLocationForTests(state.filePath(QStringLiteral("downloads")));

    LinkSimulatedUnit sim;
    std::string error;
    if (!sim.start(LinkSimulatedUnit::options("Corvane II Stage", "V1.0.4", socket), {}, &error)) {
        std::fprintf(stderr, "simulated unit: %s\n", error.c_str());
        return 1;
    }
    AppPreferences::instance().setFirstInstallation(false);
    vn_functions::setUpdateServiceHost(QString());
    std::unique_ptr<AppWindow> window(AppStartup::run(false, QStringLiteral("en")));
    AppStartup::attachDeviceLink(window.get());
    if (!linkWaitFor([&] { return window->connectPage()->mainView() != nullptr; }, 20000)) {
        std::fprintf(stderr, "the editor never reached its main view\n");
        return 1;
    }
    MainView* mv = window->connectPage()->mainView();
    // The preset and the chain arrive after the main view.
    cpuOver(2000);

    framebench::BusyThreads busy(load);

    // The connected editor's own idle cost, for what the 300 ms after a click add.
    std::vector<double> idle;
    for (int i = 0; i < 5; ++i)
        idle.push_back(cpuOver(300));

    FrameProbe probe;
    window->installEventFilter(&probe);
    Figures toGlobal{"Edit -> Global Settings"}, toEdit{"Global Settings -> Edit"};
    const QString globalName = QStringLiteral("GlobalControllerWidget"), editName = QStringLiteral("VNEditorPage");
    bool wrongPage = false;
    for (int i = 0; i < rounds + 3; ++i) {
        Figures scratchG{"", {}}, scratchE{"", {}};
        AppBarTab* g = mv->appBar()->tab(2);
        clickAndMeasure(g, g->rect().center(), probe, i < 3 ? scratchG : toGlobal);  // three to warm up
        wrongPage = wrongPage || !mv->currentPage() || mv->currentPage()->objectName() != globalName
                    || !mv->currentPage()->isVisible();
        AppBarTab* e = mv->appBar()->tab(0);
        clickAndMeasure(e, e->rect().center(), probe, i < 3 ? scratchE : toEdit);
        wrongPage = wrongPage || !mv->currentPage() || mv->currentPage()->objectName() != editName
                    || !mv->currentPage()->isVisible();
    }
    window->removeEventFilter(&probe);
    if (!shots.isEmpty()) {
        runFor(400);
        window->grab().save(shots + QStringLiteral("/page_switch_edit.png"));
        MainPageController::instance().setPageIndex(2);
        runFor(400);
        window->grab().save(shots + QStringLiteral("/page_switch_global.png"));
        MainPageController::instance().setPageIndex(0);
        runFor(400);
    }

    // The reference: a bare QTabWidget in a window of the same size.
    Figures tabsA{"QTabWidget tab 1 -> 2 (reference)"}, tabsB{"QTabWidget tab 2 -> 1 (reference)"};
    {
        QWidget top;
        top.resize(window->size());
        auto* col = new QVBoxLayout(&top);
        auto* tabs = new QTabWidget(&top);
        col->addWidget(tabs);
        tabs->addTab(new QLabel(QStringLiteral("Edit")), QStringLiteral("Edit"));
        tabs->addTab(new QLabel(QStringLiteral("Global Settings")), QStringLiteral("Global Settings"));
        FrameProbe tprobe;
        top.installEventFilter(&tprobe);
        top.show();
        cpuOver(300);
        QTabBar* bar = tabs->tabBar();
        for (int i = 0; i < rounds + 3; ++i) {
            Figures scratch{"", {}};
            clickAndMeasure(bar, bar->tabRect(1).center(), tprobe, i < 3 ? scratch : tabsA);
            clickAndMeasure(bar, bar->tabRect(0).center(), tprobe, i < 3 ? scratch : tabsB);
        }
    }

    busy.stop();

    std::printf("from a tab click to the first painted frame%s, %d switches each way, %d busy threads beside:\n",
                onX() ? " taken by the X server" : "", rounds, load);
    std::printf("%-36s %8s %8s %8s %8s %10s %10s %14s %14s\n", "case", "p50 ms", "p90 ms", "p99 ms", "max ms",
                "CPU p50", "CPU p99", "CPU 300ms p50", "CPU 300ms p99");
    bool met = true;
    for (const Figures* f : {&toGlobal, &toEdit, &tabsA, &tabsB}) {
        const double p99 = percentile(f->ms, 99);
        std::printf("%-36s %8.2f %8.2f %8.2f %8.2f %10.2f %10.2f %14.2f %14.2f\n", f->name, percentile(f->ms, 50),
                    percentile(f->ms, 90), p99, percentile(f->ms, 100), percentile(f->cpuToFrame, 50),
                    percentile(f->cpuToFrame, 99), percentile(f->cpuAfter, 50), percentile(f->cpuAfter, 99));
        if (f == &toGlobal || f == &toEdit)
            met = met && p99 <= 16.0;
    }
    std::printf("the connected editor idle: %.2f ms of UI-thread CPU per 300 ms (median of 5)\n",
                percentile(idle, 50));
    std::printf("frame budget 16 ms at p99 for the editor's switches: %s\n", met ? "met" : "MISSED");
    if (wrongPage)
        std::printf("a switch did not end on the page of its tab\n");

    window.reset();
    VNDeviceManager::resetForTests();
    sim.stop();
    ::unlink(socket.c_str());
    AppPreferences::closeStore();
    return wrongPage ? 1 : met ? 0 : 1;
}
