// From an input event to the next painted frame, for the drags and keystrokes
// a user makes most: an EQ band handle moved, the EQ volume slider dragged, a
// knob turned, a slot dragged along the chain, a letter typed into the preset
// search. The EQ cases run in the whole editor connected to the simulated
// unit (each step's write goes out over the link, as in use); the others on
// pages of their own. Beside them, in the same run, the repaint of an empty
// widget. Each
// step is one input event followed by the event loop until the window has
// painted (its update request handled) and, on a real X server, the server
// has taken the frame (one round trip after the paint). Goal: p99 of every
// case within one frame (16 ms), also with the cores busy, and an EQ handle
// step within 1.5 ms of the UI thread's CPU time (a QSlider drag step in the
// same window is the reference):
//
//   taskset -c 2,3 build/bin/ui_frame_latency_bench --load 2 [--steps N]
//
// --load N spins N busy threads beside the UI thread for the whole run. Each
// case shows the UI thread's CPU time per step (mean and p99), and beside its
// slowest step the CPU time in that one.

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSlider>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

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
#include "Views/AppBar/MainPageController.h"
#include "Views/AppStartup.h"
#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/MainView.h"
#include "Views/Editor/VNEditorPage.h"
#include "Views/Editor/chain/EffectChainWidget.h"
#include "Views/Editor/params/VNKnobView.h"
#include "Views/Editor/presetlist/VNPresetList.h"
#include "Views/Global/EQ/DragMoveBox.h"
#include "Views/Global/EQ/GlobalEQBands.h"
#include "Views/Global/EQ/VNGlobalEQ.h"
#include "Views/Global/GlobalControllerWidget.h"
#include "Views/Global/ListViewCell.h"
#include "Widgets/controls/EQSliderWidget.h"
#include "Widgets/controls/RotateContainer.h"
#include "Widgets/controls/VNknobCircle.h"
#include "model/MessageAddress.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/global/VNGlobalEQModel.h"
#include "model/preset/edit_tests/EditFixture.h"
#include "net/DownloadFolder.h"
#include "provider/EffectChainProvider.h"
#include "provider/Provider.h"
#include "res/AppPreferences.h"
#include "res/vn_functions.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "vn_components_package/RouteHost.h"
#include "vn_components_package/ScreenAdapt.h"
#include "usb_tools/testing/BenchArgs.h"

namespace {

using framebench::FrameProbe;
using framebench::percentile;
using framebench::threadCpuMs;

struct Figures {
    const char* name;
    std::vector<double> ms;
    // The UI thread's own CPU time in each step.
    std::vector<double> cpu = {};
    // The UI thread's own CPU time in the slowest step: far below its wall
    // time, the thread was waiting for a core, not working.
    double slowestCpuMs = 0;
    void add(double wallMs, double cpuMs)
    {
        if (ms.empty() || wallMs > *std::max_element(ms.begin(), ms.end()))
            slowestCpuMs = cpuMs;
        ms.push_back(wallMs);
        cpu.push_back(cpuMs);
    }
    double meanCpu() const
    {
        double sum = 0;
        for (double c : cpu)
            sum += c;
        return cpu.empty() ? 0 : sum / double(cpu.size());
    }
};

// On a real X server the painted frame is only sent; a round trip after it
// returns once the server has taken it (and drawn it into the screen).
bool syncWithServer()
{
    static const bool xcb = QGuiApplication::platformName() == QLatin1String("xcb");
    return xcb;
}

// One input, then the loop until the window painted; milliseconds of wall
// time, and of the thread's CPU time in cpuMs.
double toNextFrame(FrameProbe& probe, const std::function<void()>& input, double* cpuMs = nullptr)
{
    probe.painted = false;
    QElapsedTimer t;
    const double cpu0 = threadCpuMs();
    t.start();
    input();
    while (!probe.painted && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (syncWithServer())
        QGuiApplication::sync();
    if (cpuMs)
        *cpuMs = threadCpuMs() - cpu0;
    return double(t.nsecsElapsed()) / 1e6;
}

void settle()
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

// A window whose paints the probe watches.
struct Window {
    QWidget top;
    FrameProbe probe;
    Window()
    {
        top.resize(1300, 740);
        top.installEventFilter(&probe);
    }
};

Figures measure(const char* name, Window& w, int steps, const std::function<void(int)>& step,
                Figures* firstSteps = nullptr)
{
    Figures f{name, {}};
    double cpu = 0;
    for (int i = 0; i < 20; ++i) {  // warm-up, kept apart when asked for
        const double ms = toNextFrame(w.probe, [&] { step(i); }, &cpu);
        if (firstSteps)
            firstSteps->add(ms, cpu);
    }
    for (int i = 0; i < steps; ++i) {
        const double ms = toNextFrame(w.probe, [&] { step(i); }, &cpu);
        f.add(ms, cpu);
    }
    return f;
}

// Back and forth over `span` steps of `stride` pixels.
int swing(int i, int span) { return (i / span) % 2 == 0 ? i % span : span - i % span; }

}  // namespace

int main(int argc, char** argv)
{
    int load = 0;
    int steps = 400;
    vnbench::readArgs(argc, argv,
                      {"ui_frame_latency_bench",
                       "From an input event to the next painted frame for the costliest drags and keystrokes,\n"
                       "against an empty widget's repaint and a plain QSlider (goal: p99 within 16 ms).\n"
                       "  --load N   busy threads beside it, 0 to 64 (default 0)\n"
                       "  --steps N  steps per case, at least 50 (default 400)\n",
                       {vnbench::whole("--load", 0, 64, load), vnbench::whole("--steps", 50, 100000, steps)}});
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VN_SOURCE_DIR"))
        qputenv("VN_SOURCE_DIR", VN_BENCH_SOURCE_DIR);
    // The simulated unit's socket; the library's log, the preferences and
    // downloads in a private folder.
    const std::string socket = LinkSimulatedUnit::socketPath("frame-latency-bench");
    QTemporaryDir state;
    ::setenv("VNUSBTOOLS_LOOPBACK", socket.c_str(), 1);
    ::setenv("XDG_STATE_HOME", (state.path() + QStringLiteral("/state")).toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    AppPreferences::openStore(state.filePath(QStringLiteral("settings")));
    DownloadFolder::setLocationForTests(state.filePath(QStringLiteral("downloads")));
    int eqWrites = 0;
    VNLinkTiming::setScale(0.05);
    ScreenAdapt::setWindowSize(QSize(1300, 740));
    VNModelManagerCenter::sharedInstance()->loadFromFile(qEnvironmentVariable("VN_SOURCE_DIR")
                                                         + QStringLiteral("/assets/data/algorithm.json"));

    framebench::BusyThreads busy(load);

    std::vector<Figures> all;

    // The reference: an empty widget asked to repaint.
    {
        Window w;
        w.top.show();
        settle();
        all.push_back(measure("empty widget repaint (reference)", w, steps, [&](int) { w.top.update(); }));
    }

    // The editor page on the fixture preset, the delay (position 3) selected.
    {
        edits::freshControl();
        VNModelPresetControl::sharedInstance().selectModelIndex = 3;
        Window w;
        auto* content = new QWidget;
        auto* root = new Provider<EffectChainProvider>([] { return std::make_unique<EffectChainProvider>(); },
                                                       &EffectChainProvider::changed, content, &w.top);
        root->setGeometry(w.top.rect());
        auto* page = new VNEditorPage(content);
        page->setGeometry(w.top.rect());
        w.top.show();
        settle();

        VNknobCircle* knob = nullptr;
        for (QWidget* c : page->knobView()->controls())
            if ((knob = qobject_cast<VNknobCircle*>(c)))
                break;
        if (knob) {
            QWidget* face = knob->face();
            const QPoint c = face->rect().center();
            QTest::mousePress(face, Qt::LeftButton, {}, c);
            all.push_back(measure("knob drag step", w, steps, [&](int i) {
                QTest::mouseMove(face, c - QPoint(0, swing(i, 40)));
            }));
            QTest::mouseRelease(face, Qt::LeftButton, {}, c);
            settle();
        }

        EffectChainWidget* chain = page->chain();
        QPointF from;
        for (const ChainCell& cell : chain->geometryShown().cells)
            if (cell.item && cell.item->effectType == EffectType::effect) {
                from = chain->toWidget(cell.cell.center());
                break;
            }
        if (!from.isNull()) {
            const QPoint start = from.toPoint();
            // The first drag since start-up: its start measured on its own.
            Figures firstStart{"chain slot drag start, the first", {}};
            double cpu = 0;
            const double wall = toNextFrame(w.probe, [&] {
                QTest::mousePress(chain, Qt::LeftButton, {}, start);
                QTest::mouseMove(chain, start + QPoint(QApplication::startDragDistance() + 4, 0));
            }, &cpu);
            firstStart.add(wall, cpu);
            settle();
            if (!chain->drag().active())
                std::fprintf(stderr, "the chain drag did not start\n");
            // The first steps of the first drag after start-up come apart: they
            // draw pictures at sizes not drawn before.
            Figures first{"chain slot drag, first 20 steps", {}};
            all.push_back(measure("chain slot drag step", w, steps, [&](int i) {
                QTest::mouseMove(chain, start + QPoint(4 * swing(i, 120), 0));
            }, &first));
            all.push_back(firstStart);
            all.push_back(first);
            // Back to where it was taken, and let go: no move.
            QTest::keyClick(chain, Qt::Key_Escape);
            QTest::mouseRelease(chain, Qt::LeftButton, {}, start);
            settle();
            // The step that starts a drag (past the start distance), then Escape.
            all.push_back(measure("chain slot drag start", w, std::max(50, steps / 4), [&](int) {
                QTest::keyClick(chain, Qt::Key_Escape);
                QTest::mouseRelease(chain, Qt::LeftButton, {}, start);
                settle();
                QTest::mousePress(chain, Qt::LeftButton, {}, start);
                QTest::mouseMove(chain, start + QPoint(QApplication::startDragDistance() + 4, 0));
            }));
            QTest::keyClick(chain, Qt::Key_Escape);
            QTest::mouseRelease(chain, Qt::LeftButton, {}, start);
            settle();
        }

        QLineEdit* search = page->presetList() ? page->presetList()->searchField() : nullptr;
        if (search) {
            search->setFocus();
            const QString typed = QStringLiteral("drive 1");
            all.push_back(measure("preset search keystroke", w, steps, [&](int i) {
                const int n = i % (2 * int(typed.size()));
                if (n < typed.size())
                    QTest::keyClick(search, typed.at(n).toLatin1());
                else
                    QTest::keyClick(search, Qt::Key_Backspace);
            }));
        }
    }

    // The Global EQ page with every band on, in the whole editor connected to
    // the simulated unit: each step's write goes out over the link as a user's
    // drag does, and the unit's answers come back while the drag goes on.
    std::vector<Figures> eqFigures;
    {
        VNLinkTiming::setScale(1.0);
        LinkSimulatedUnit sim;
        std::string error;
        vu::VirtualUnitOptions o = LinkSimulatedUnit::options("Corvane II Stage", "V1.0.4", socket);
        if (!sim.start(o, {}, &error)) {
            std::fprintf(stderr, "simulated unit: %s\n", error.c_str());
            return 2;
        }
        sim.unit->withState([](vu::UnitState& st) {
            for (int b = 0; b < GlobalEQBands::kCount; ++b)
                st.eq[size_t(GlobalEQBands::band(b).onIndex)] = 1.0f;
        });
        AppPreferences::instance().setFirstInstallation(false);
        vn_functions::setUpdateServiceHost(QString());
        std::unique_ptr<AppWindow> window(AppStartup::run(false, QStringLiteral("en")));
        window->resize(1300, 740);
        AppStartup::attachDeviceLink(window.get());
        if (!linkWaitFor([&] { return window->connectPage()->mainView() != nullptr; }, 20000)) {
            std::fprintf(stderr, "the editor never reached its main view\n");
            return 2;
        }
        MainPageController::instance().setPageIndex(2);
        auto* shell = qobject_cast<GlobalControllerWidget*>(window->connectPage()->mainView()->currentPage());
        if (!shell) {
            std::fprintf(stderr, "no settings page\n");
            return 2;
        }
        settle();
        QTest::mouseClick(shell->cell(GlobalControllerWidget::GlobalEq), Qt::LeftButton);
        auto* eq = qobject_cast<VNGlobalEQ*>(shell->shownPage());
        if (!eq || !linkWaitFor([&] { return eq->rebuildCount() > 1; }, 10000)) {
            std::fprintf(stderr, "the EQ page never showed the unit's EQ\n");
            return 2;
        }
        linkWaitFor([] { return false; }, 500);
        FrameProbe probe;
        window->installEventFilter(&probe);
        auto measureHere = [&](const char* name, const std::function<void(int)>& step) {
            Figures f{name, {}};
            double cpu = 0;
            for (int i = 0; i < 20 + steps; ++i) {
                const double ms = toNextFrame(probe, [&] { step(i); }, &cpu);
                if (i >= 20)
                    f.add(ms, cpu);
            }
            return f;
        };
        auto* handle = eq->findChild<DragMoveBox*>(QStringLiteral("eqHandle3"));
        if (!handle || !handle->isVisible()) {
            std::fprintf(stderr, "no visible EQ handle\n");
            return 2;
        }
        const QPoint c = handle->rect().center();
        const int writesBefore = sim.count(MessageAddress::globalEqValue, "write");
        QTest::mousePress(handle, Qt::LeftButton, {}, c);
        eqFigures.push_back(measureHere("EQ band handle move", [&](int i) {
            // The handle moves with the pointer: the delta is what counts.
            QTest::mouseMove(handle, c + QPoint(i % 2 ? 3 : -3, i % 4 < 2 ? 2 : -2));
        }));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, c);
        settle();
        // The drag sends its values when the handle is let go (the send queue's pump takes them out).
        linkWaitFor([&] { return sim.count(MessageAddress::globalEqValue, "write") > writesBefore; }, 3000);
        eqWrites = sim.count(MessageAddress::globalEqValue, "write") - writesBefore;
        // The reference: a plain QSlider on the same page, dragged the same way.
        {
            auto* slider = new QSlider(Qt::Horizontal, eq);
            slider->setRange(0, 1000);
            slider->setGeometry(handle->mapTo(eq, QPoint(0, 0)).x(), 4, 300, 24);
            slider->show();
            settle();
            const QPoint grip(slider->style()->sliderPositionFromValue(0, 1000, 0, slider->width()) + 4,
                              slider->height() / 2);
            QTest::mousePress(slider, Qt::LeftButton, {}, grip);
            eqFigures.push_back(measureHere("QSlider drag step (reference)", [&](int i) {
                QTest::mouseMove(slider, grip + QPoint(3 * swing(i, 60), 0));
            }));
            QTest::mouseRelease(slider, Qt::LeftButton, {}, grip);
            delete slider;
            settle();
        }
        auto* volume = eq->findChild<EQSliderWidget*>(QStringLiteral("eqVolume"));
        if (volume) {
            const int y = volume->height() / 2;
            QTest::mousePress(volume, Qt::LeftButton, {}, QPoint(20, y));
            eqFigures.push_back(measureHere("EQ volume slider drag step", [&](int i) {
                QTest::mouseMove(volume, QPoint(20 + 3 * swing(i, 60), y));
            }));
            QTest::mouseRelease(volume, Qt::LeftButton, {}, QPoint(20, y));
        }
        settle();
        window->removeEventFilter(&probe);
        window.reset();
        VNDeviceManager::resetForTests();
        sim.stop();
        ::unlink(socket.c_str());
    }
    all.insert(all.begin() + 1, eqFigures.begin(), eqFigures.end());

    busy.stop();

    std::printf("from input to the next painted frame%s, %d steps each, %d busy threads beside:\n",
                syncWithServer() ? " taken by the X server" : "", steps, load);
    std::printf("%-36s %8s %8s %8s %8s %10s %9s %9s\n", "case", "p50 ms", "p90 ms", "p99 ms", "max ms", "(its CPU)",
                "CPU mean", "CPU p99");
    bool met = true;
    const Figures* eqHandle = nullptr;
    const Figures* qslider = nullptr;
    for (const Figures& f : all) {
        const double p99 = percentile(f.ms, 99);
        std::printf("%-36s %8.2f %8.2f %8.2f %8.2f %10.2f %9.2f %9.2f\n", f.name, percentile(f.ms, 50),
                    percentile(f.ms, 90), p99, percentile(f.ms, 100), f.slowestCpuMs, f.meanCpu(),
                    percentile(f.cpu, 99));
        met = met && p99 <= 16.0;
        if (!std::strcmp(f.name, "EQ band handle move"))
            eqHandle = &f;
        if (!std::strcmp(f.name, "QSlider drag step (reference)"))
            qslider = &f;
    }
    std::printf("frame budget 16 ms at p99: %s\n", met ? "met" : "MISSED");
    std::printf("the EQ cases ran connected to the simulated unit: letting the handle go sent %d EQ writes to it\n", eqWrites);
    if (eqHandle) {
        const bool cpuMet = eqHandle->meanCpu() <= 1.5;
        std::printf("EQ band handle step, UI-thread CPU per step: mean %.2f ms (goal <= 1.5 ms; QSlider %.2f ms): %s\n",
                    eqHandle->meanCpu(), qslider ? qslider->meanCpu() : 0.0, cpuMet ? "met" : "MISSED");
        met = met && cpuMet;
    }
    return met ? 0 : 1;
}
