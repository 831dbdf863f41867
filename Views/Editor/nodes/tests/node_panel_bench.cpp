#include <benchmark/benchmark.h>
#include "usb_tools/testing/BenchArgsGoogle.h"

#include <QApplication>
#include <QTest>

#include "Views/Editor/nodes/EffectOperateParameterWidget.h"
#include "model/catalogue/testing/BenchCatalogue.h"
#include "Widgets/controls/VnSliderApp.h"
#include "model/preset/edit_tests/EditFixture.h"
#include "provider/EffectChainProvider.h"

// A drag over the level slider reports every pointer move; the unit must get
// only the whole values that changed, and each in-place refresh of the panel
// must stay far below a frame.
static void BM_LevelDragWritesOnlyChangedWholeValues(benchmark::State& state)
{
    edits::Capture cap;
    auto& c = edits::freshControl();
    c.currentPreset->template_.inputSource = {0, 0};
    EffectChainProvider p(&c);
    p.operateOnTap(p.inputA);
    EffectOperateParameterWidget panel(&p);
    panel.resize(900, 300);
    auto* slider = panel.row(QStringLiteral("Level"))->findChild<VnSliderApp*>();
    const int y = slider->height() / 2;
    const int left = int(slider->sliderRect().left()), right = int(slider->sliderRect().right());
    qint64 moves = 0;
    for (auto _ : state) {
        cap.sent.clear();
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(left, y));
        // Four pointer moves per pixel, as a fast mouse reports them.
        for (int x = left; x <= right; ++x)
            for (int i = 0; i < 4; ++i, ++moves)
                QTest::mouseMove(slider, QPoint(x, y));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(right, y));
        // Whole values from -61 to 20: at most 82 writes, never the same one twice running.
        const auto writes = cap.writes();
        int repeats = 0;
        for (int i = 1; i < writes.size(); ++i)
            repeats += writes[i].payload == writes[i - 1].payload;
        state.counters["writes"] = double(writes.size());
        state.counters["repeats"] = repeats;
    }
    state.counters["moves"] = benchmark::Counter(double(moves), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LevelDragWritesOnlyChangedWholeValues)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    vnbench::readGoogleBenchmarkArgs(argc, argv,
                                     {"node_panel_bench",
                                      "A level-slider drag, with the writes it sends as counters.\n",
                                      {}});
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!bench::useSourceCatalogue("node_panel_bench", [] { return edits::catalogue(); }))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
