// One frame of a handle drag: a new painter for the dragged values (all eight
// responses on the grid, the sum, its pieces) and its paint, beside an empty
// paint of the same size in the same run. A frame has 16 ms.

#include "Views/Global/EQ/VNGlobalEQPainter.h"
#include "model/global/VNGlobalEQModel.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include "usb_tools/testing/BenchArgsGoogle.h"

namespace {

constexpr double kWidth = 0.91 * 954, kHeight = 0.397 * 580;

QList<double> everyBandOn()
{
    QList<double> v = VNGlobalEQModel::defaultValues();
    for (int i : {0, 3, 7, 11, 15, 19, 23, 27})
        v[i] = 1.0;
    v[6] = 4, v[10] = -6, v[14] = 8, v[18] = -3, v[22] = 5, v[26] = -2;
    v[1] = 60, v[28] = 12000;
    return v;
}

void BM_EmptyPaint(benchmark::State& st)
{
    QImage img(int(kWidth), int(kHeight), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        img.fill(Qt::black);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        benchmark::DoNotOptimize(img.bits());
    }
}
BENCHMARK(BM_EmptyPaint)->Unit(benchmark::kMillisecond);

void BM_DragFrameEvaluateAndPaint(benchmark::State& st)
{
    QImage img(int(kWidth), int(kHeight), QImage::Format_ARGB32_Premultiplied);
    QList<double> v = everyBandOn();
    double f = 200;
    for (auto _ : st) {
        // The dragged band moves every frame, so nothing could be reused.
        f = f > 15000 ? 200 : f * 1.07;
        v[12] = f;
        img.fill(Qt::black);
        const VNGlobalEQPainter painter(kWidth, kHeight, v, QColor::fromRgba(0xFFF4B755));
        QPainter p(&img);
        painter.paint(p, QSizeF(kWidth, kHeight));
        benchmark::DoNotOptimize(img.bits());
    }
}
BENCHMARK(BM_DragFrameEvaluateAndPaint)->Unit(benchmark::kMillisecond);

void BM_EvaluateOnly(benchmark::State& st)
{
    QList<double> v = everyBandOn();
    for (auto _ : st) {
        const VNGlobalEQPainter painter(kWidth, kHeight, v, QColor::fromRgba(0xFFF4B755));
        benchmark::DoNotOptimize(painter.sumPieces().size());
    }
}
BENCHMARK(BM_EvaluateOnly)->Unit(benchmark::kMillisecond);

// Paints through `draw` with one painter for every band on, made once.
template <typename Draw>
void paintWithOnePainter(benchmark::State& st, Draw draw)
{
    QImage img(int(kWidth), int(kHeight), QImage::Format_ARGB32_Premultiplied);
    const VNGlobalEQPainter painter(kWidth, kHeight, everyBandOn(), QColor::fromRgba(0xFFF4B755));
    for (auto _ : st) {
        img.fill(Qt::black);
        QPainter p(&img);
        draw(painter, p);
        benchmark::DoNotOptimize(img.bits());
    }
}

void BM_PaintOnly(benchmark::State& st)
{
    paintWithOnePainter(st, [](const VNGlobalEQPainter& e, QPainter& p) { e.paint(p, QSizeF(kWidth, kHeight)); });
}
BENCHMARK(BM_PaintOnly)->Unit(benchmark::kMillisecond);

// What the curve view paints per drag step with the other bands kept as layers:
// the dragged band's area and the sum.
void BM_PaintOneAreaAndSum(benchmark::State& st)
{
    paintWithOnePainter(st, [](const VNGlobalEQPainter& e, QPainter& p) {
        e.paintAreas(p, 3, 3);
        e.paintSum(p);
    });
}
BENCHMARK(BM_PaintOneAreaAndSum)->Unit(benchmark::kMillisecond);

void BM_PaintSumOnly(benchmark::State& st)
{
    paintWithOnePainter(st, [](const VNGlobalEQPainter& e, QPainter& p) { e.paintSum(p); });
}
BENCHMARK(BM_PaintSumOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    vnbench::readGoogleBenchmarkArgs(argc, argv,
                                     {"eq_curve_bench",
                                      "The EQ curve's arithmetic and painting per drag frame, and what a frame paints\n"
                                      "while the other bands are kept as pictures, against an empty widget's paint.\n",
                                      {}});
    QGuiApplication app(argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    return 0;
}
