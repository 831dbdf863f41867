/*
 * Times how the open patch settings dialog copes with 50 notices fired in a row while the
 * footswitch, quick access or first pedal tab is shown. The dialog is built on first use and
 * shared by the three benchmarks, so rebuilds are measured as differences from a snapshot taken
 * before the timed loop. main has to load both catalogues before the benchmarks run, because
 * building the dialog and its preset already uses them.
 */
#include <benchmark/benchmark.h>
#include "usb_tools/testing/BenchArgsGoogle.h"

#include <QApplication>
#include <QWidget>

#include "Views/Editor/patchsettings/PatchSettingsDialog.h"
#include "Views/Editor/patchsettings/PatchSettingsTab.h"
#include "model/catalogue/testing/BenchCatalogue.h"
#include "model/MessageAddress.h"
#include "model/preset/edit_tests/EditFixture.h"
#include "provider/AppNavigator.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/RouteHost.h"

// A burst of notices (a preset change brings dozens) costs the open dialog one
// rebuild of the shown tab per turn of the event loop and none of the hidden
// ones. Reports the rebuilds per burst as counters beside the time.
namespace {

PatchSettingsDialog* dialog()
{
    // The surface, the route host and a fresh preset have to exist before open, as the dialog is
    // placed on the surface and its tabs read the preset.
    static PatchSettingsDialog* d = [] {
        auto* surface = new QWidget;
        surface->resize(1300, 740);
        surface->show();
        AppNavigator::setHost(new RouteHost(surface));
        edits::freshControl();
        return PatchSettingsDialog::open(surface);
    }();
    return d;
}

void burst(benchmark::State& state, int tab)
{
    PatchSettingsDialog* d = dialog();
    d->selectTab(tab);
    // Lets a rebuild caused by the tab change finish here, so it is not charged to the first
    // burst.
    QApplication::processEvents();
    const auto& tabs = d->getTabWidgets();
    QList<int> before;
    for (auto* t : tabs)
        before << t->rebuildCount();
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i)
            GlobalEventBus::instance().fire(VNMessageNoticeEvent(int(MessageAddress::presetData)));
        // Fired notices wait in the bus's queue, so events are processed until it is empty.
        while (GlobalEventBus::instance().pendingCount() > 0)
            QApplication::processEvents();
        // One more turn for a rebuild that the last delivered notice scheduled.
        QApplication::processEvents();
    }
    double hidden = 0;
    for (int i = 0; i < tabs.size(); ++i)
        if (i != tab)
            hidden += tabs[i]->rebuildCount() - before[i];
    state.counters["shownRebuildsPerBurst"] =
        benchmark::Counter(double(tabs[tab]->rebuildCount() - before[tab]) / double(state.iterations()));
    // A total over all iterations, not an average like the counter above: one stray rebuild shows
    // as 1.
    state.counters["hiddenRebuilds"] = hidden;
}

void BM_NoticeBurstFootswitchTab(benchmark::State& state) { burst(state, 0); }
void BM_NoticeBurstQuickAccessTab(benchmark::State& state) { burst(state, 1); }
void BM_NoticeBurstPedalTab(benchmark::State& state) { burst(state, 2); }

}  // namespace

BENCHMARK(BM_NoticeBurstFootswitchTab)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoticeBurstQuickAccessTab)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoticeBurstPedalTab)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    vnbench::readGoogleBenchmarkArgs(argc, argv,
                                     {"patch_settings_bench",
                                      "A burst of 50 notices to the open patch settings dialog per tab, with the tab\n"
                                      "rebuilds as counters.\n",
                                      {}});
    // A platform chosen by the caller is kept. The variable must be set before QApplication is
    // constructed, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The dialog reads the shared catalogue, the preset fixture its own.
    if (!bench::useSourceCatalogue("patch_settings_bench", [] { return VNModelManagerCenter::sharedInstance(); })
        || !bench::useSourceCatalogue("patch_settings_bench", [] { return edits::catalogue(); }))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
