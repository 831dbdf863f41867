/*
 * Measures one rebuild of the effect chain: the provider reads the preset, the layout places its
 * items, and the wiring path is built from that layout. Preparing the preset stays outside the
 * timed loop.
 */
#include <benchmark/benchmark.h>
#include "usb_tools/testing/BenchArgsGoogle.h"

#include <QCoreApplication>

#include "Views/Editor/chain/EffectChainGeometry.h"
#include "model/catalogue/testing/BenchCatalogue.h"
#include "model/preset/edit_tests/EditFixture.h"
#include "provider/EffectChainProvider.h"

// The chain is rebuilt from the preset at every notice: rows, layout and the
// wiring path together must stay far below a frame.
static void BM_ChainRowsLayoutAndWires(benchmark::State& state)
{
    auto& c = edits::freshControl();
    // Both nodes are placed so that the run includes the branching wires. The 2 and 5 passed to
    // wireInputFor in the loop have to match these two values.
    c.currentPreset->template_.splitNodeAddr = 2;
    c.currentPreset->template_.mixerNodeAddr = 5;
    EffectChainProvider p(&c);
    for (auto _ : state) {
        p.initData();
        const ChainGeometry g = layoutChain(p.list, 760);
        const QPainterPath wires = chainWires(wireInputFor(g, 2, 5));
        benchmark::DoNotOptimize(wires.elementCount());
    }
}
BENCHMARK(BM_ChainRowsLayoutAndWires)->Repetitions(5)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    vnbench::readGoogleBenchmarkArgs(argc, argv,
                                     {"chain_bench",
                                      "The chain's rows, layout and wires per rebuild.\n",
                                      {}});
    QCoreApplication app(argc, argv);
    // The catalogue has to be in place before the benchmark runs, as its preset comes from the
    // edit fixture.
    if (!bench::useSourceCatalogue("chain_bench", [] { return edits::catalogue(); }))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
