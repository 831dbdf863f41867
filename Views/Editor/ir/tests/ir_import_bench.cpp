// Importing 50 IRs into the simulated unit over the loopback link at the
// unit's own timing (no scale). Per file it splits the run into the editor's
// part (from the previous acknowledgement to this file's send: reading the
// header, conversion, extraction, the message) and the unit's part (send to
// acknowledgement: the 8 KB message on the wire and the unit's answer).
// Beside it, on the same files: `sox IN -b 24 -c 1 OUT rate -v 44100 remix 1`
// as a separate process, the usual way to make such a file by hand.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "Views/Editor/ir/IR_ImportTask.h"
#include "Views/Editor/ir/IrImportFlow.h"
#include "Views/Editor/ir/tests/WavFixture.h"
#include "Views/testing/EditorE2E.h"
#include "model/task/VNaskMangager.h"
#include "res/testing/PrivatePreferences.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "usb_tools/thirdTools/EventBus/VNEvents.h"
#include "usb_tools/testing/BenchArgs.h"

using namespace wavfix;

namespace {
// Takes its own copy to sort, leaving the caller's order alone. For an even count it returns the
// upper middle value: index 25 of 50.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv)
{
    vnbench::readArgs(argc, argv,
                      {"ir_import_bench",
                       "50 IRs imported into the simulated unit at its own timing: the editor's time per\n"
                       "file against the unit's send to acknowledgement, and sox converting the same files.\n",
                       {}});
    const std::string socket = LinkSimulatedUnit::socketPath("ir-import-bench");
    ::setenv("VNUSBTOOLS_LOOPBACK", socket.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt picks its platform plugin while this object is constructed, so the environment must be
    // set before it.
    QApplication app(argc, argv);
    PrivatePreferences prefs;
    LinkSimulatedUnit sim;
    std::string error;
    // The unit has to be listening before the editor window starts and looks for it.
    if (!sim.start(LinkSimulatedUnit::options("Corvane II Stage", "V1.0.4", socket), {}, &error)) {
        std::fprintf(stderr, "simulated unit: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "ir_import_bench: connecting to the simulated unit\n");
    AppWindow* window = startEditorWindow();
    if (!linkWaitFor([] { return VNDeviceManager::instance().getCurrentDevice() != nullptr; }, 20000)) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    // The condition is never true, so this is a plain wait of 3 seconds that keeps start-up
    // traffic out of the measured run.
    linkWaitFor([] { return false; }, 3000);  // the start-up chain

    // 50 files of one second: half as the unit takes them, half stereo 48 kHz.
    QTemporaryDir dir;
    QStringList paths, names;
    QList<QByteArray> bytes;
    QList<int> dest;
    Format mono, st48;
    st48.channels = 2;
    st48.rate = 48000;
    for (int i = 0; i < 50; ++i) {
        // Even files are direct and odd ones need conversion. The split of the results and the sox
        // loop below rely on the same parity.
        const Format& f = i % 2 ? st48 : mono;
        const QString name = QStringLiteral("bench%1.wav").arg(i);
        // As many frames as the rate gives one second: 44100 * 3 = 132300 data bytes for mono,
        // 48000 * 6 = 288000 for stereo.
        const QByteArray file = wav(f, chunk("data", frames(f, int(f.rate))));
        writeFile(dir.filePath(name), file);
        paths << dir.filePath(name);
        names << name;
        bytes << file;
        dest << i;
    }

    QElapsedTimer clock;
    std::vector<qint64> sends, acks;
    bool done = false;
    IR_ImportTask::Hooks h = IrImportFlow::defaultHooks();
    // The real hook is copied first, because the replacement below still has to call it.
    auto send = h.send;
    h.send = [&](const QByteArray& p) {
        // Stamped before the call, so the time spent inside send counts towards the unit's part.
        sends.push_back(clock.nsecsElapsed());
        return send(p);
    };
    h.closeDialogs = [] {};
    h.succeeded = [&] { done = true; };
    // Stops at the first bad file, since there is no user here to answer a dialog.
    h.fileError = [&](const QString& n, std::function<void()>, std::function<void()> stop) {
        std::fprintf(stderr, "file error: %s\n", qPrintable(n));
        stop();
    };
    h.timedOut = [&] { std::fprintf(stderr, "time-out\n"); };
    GlobalEventBus::instance().on<VNOperateEvent>(window, [&](const VNOperateEvent& e) {
        // The size test guards the read of the fourth byte, which must be 0x04 for the event to
        // count as an acknowledgement.
        if (e.data.size() >= 4 && e.data[3] == 0x04) {
            acks.push_back(clock.nsecsElapsed());
            if (acks.size() % 10 == 0)
                std::fprintf(stderr, "ir_import_bench: %zu of 50 files in the unit (%.0f s)\n", acks.size(),
                             clock.nsecsElapsed() / 1e9);
        }
    });
    // The four lists run in parallel: entry i of each describes the same file, and file i goes to
    // slot i.
    IR_ImportTask task(dest, paths, bytes, names, h);
    std::fprintf(stderr, "ir_import_bench: importing 50 IRs at the unit's own timing (about two minutes)\n");
    // Started right before the import, because file 0 is measured from clock zero.
    clock.start();
    task.importIR();
    // An aborted run ends the wait early instead of using up the 10 minutes, and the second test
    // then reports it as a failure.
    if (!linkWaitFor([&] { return done || task.phase() == IR_ImportTask::Phase::Aborted; }, 600000) || !done) {
        std::fprintf(stderr, "the run did not finish\n");
        return 1;
    }
    const double totalMs = clock.nsecsElapsed() / 1e6;
    std::vector<double> editorDirect, editorConverted, unit;
    // Send i is paired with acknowledgement i, which holds as long as each file is sent once and
    // answered before the next. File 3, for example, gives the editor the time from acks[2] to
    // sends[3], and the unit the time from there to acks[3].
    for (size_t i = 0; i < sends.size() && i < acks.size(); ++i) {
        const qint64 from = i == 0 ? 0 : acks[i - 1];
        (i % 2 ? editorConverted : editorDirect).push_back((sends[i] - from) / 1e6);
        unit.push_back((acks[i] - sends[i]) / 1e6);
    }
    const double editorSum = std::accumulate(editorDirect.begin(), editorDirect.end(), 0.0)
                             + std::accumulate(editorConverted.begin(), editorConverted.end(), 0.0);
    // The editor and unit spans follow each other without a gap, so the two shares add up to
    // nearly 100 %; the rest is what follows the last acknowledgement.
    const double unitSum = std::accumulate(unit.begin(), unit.end(), 0.0);

    // sox on the converted half.
    std::fprintf(stderr, "ir_import_bench: converting the same files with sox\n");
    std::vector<double> sox;
    // The odd indices are the 25 stereo files, the same ones the editor had to convert.
    for (int i = 1; i < 50; i += 2) {
        QElapsedTimer t;
        // Started before the process is, so the figure includes launching sox as well as its work.
        t.start();
        QProcess p;
        p.start(QStringLiteral("sox"), {paths[i], QStringLiteral("-b"), QStringLiteral("24"), QStringLiteral("-c"),
                                        QStringLiteral("1"), dir.filePath(QStringLiteral("sox%1.wav").arg(i)),
                                        QStringLiteral("rate"), QStringLiteral("-v"), QStringLiteral("44100"),
                                        QStringLiteral("remix"), QStringLiteral("1")});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            std::fprintf(stderr, "sox failed or is missing\n");
            // Drops the partial results, so the median is printed as 0.00 and not taken from a few
            // files.
            sox.clear();
            break;
        }
        sox.push_back(t.nsecsElapsed() / 1e6);
    }

    std::printf("50 IRs imported, %zu sends, %zu acknowledgements, %.0f ms in all\n", sends.size(), acks.size(), totalMs);
    std::printf("%-34s %10s\n", "per file (median)", "ms");
    std::printf("%-34s %10.2f\n", "editor, direct file", median(editorDirect));
    std::printf("%-34s %10.2f\n", "editor, converted (stereo 48 kHz)", median(editorConverted));
    std::printf("%-34s %10.2f\n", "sox process on the same file", median(sox));
    std::printf("%-34s %10.2f\n", "unit: send to acknowledgement", median(unit));
    std::printf("share of the run: editor %.0f %%, send to acknowledgement %.0f %%\n", 100 * editorSum / totalMs,
                100 * unitSum / totalMs);
    sim.stop();
    return 0;
}
