// Loading the full catalogue asset: parse, object construction and swap.

#include "model/catalogue/CatalogueParser.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/catalogue/ValToStrTable.h"

#include <benchmark/benchmark.h>
#include "usb_tools/testing/BenchArgsGoogle.h"

#include <QFile>

namespace {

QByteArray assetText()
{
    QFile f(QStringLiteral(VN_CATALOGUE_ASSET_PATH));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void BM_ParseFullAsset(benchmark::State &state)
{
    const QByteArray text = assetText();
    for (auto _ : state) {
        auto result = CatalogueParser::parse(text);
        if (!result.ok)
            state.SkipWithError("asset did not parse");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_ParseFullAsset)->Unit(benchmark::kMillisecond);

// What a changed asset costs the catalogue: read, parse, swap in. Two texts that
// differ by a trailing blank alternate, so every load parses.
void BM_LoadFullAsset(benchmark::State &state)
{
    VNModelManagerCenter c;
    const QByteArray a = assetText();
    const QByteArray b = a + ' ';
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        if (c.loadFromData(flip ? a : b) != VNModelManagerCenter::LoadOutcome::Loaded)
            state.SkipWithError("asset did not load");
    }
}
BENCHMARK(BM_LoadFullAsset)->Unit(benchmark::kMillisecond);

// The model picker reloads the unchanged asset each time it is set up.
void BM_ReloadUnchangedAsset(benchmark::State &state)
{
    VNModelManagerCenter c;
    c.loadFromFile(QStringLiteral(VN_CATALOGUE_ASSET_PATH));
    for (auto _ : state)
        benchmark::DoNotOptimize(c.loadFromFile(QStringLiteral(VN_CATALOGUE_ASSET_PATH)));
}
BENCHMARK(BM_ReloadUnchangedAsset)->Unit(benchmark::kMillisecond);

void BM_ConversionText(benchmark::State &state)
{
    const QStringList ids = ValToStrTable::allIds();
    for (auto _ : state) {
        for (const QString &id : ids)
            benchmark::DoNotOptimize(ValToStrTable::toText(id, 12.34, 1));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ids.size());
}
BENCHMARK(BM_ConversionText);

} // namespace

int main(int argc, char** argv)
{
    vnbench::readGoogleBenchmarkArgs(argc, argv,
                                     {"catalogue_load_bench",
                                      "Parsing and loading the catalogue asset, a reload of the same text, and a\n"
                                      "value conversion.\n",
                                      {}});
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
