// The knob's costs: a 100-pixel drag (no widget made, no parent relaid out, one
// report per changed value) and painting one frame, beside an empty widget.

#include "Widgets/controls/RotateContainer.h"
#include "Widgets/controls/VNknobCircle.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/catalogue/testing/BenchCatalogue.h"

#include <benchmark/benchmark.h>
#include "usb_tools/testing/BenchArgsGoogle.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <set>

namespace {

// Counts what a drag must not cause in the knob's parent.
class ParentWatch : public QObject
{
public:
    int childrenAdded = 0;
    int layoutRequests = 0;

protected:
    // Counts and then passes the event on: the base class returns false, so the watched widget
    // still gets it.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::ChildAdded)
            ++childrenAdded;
        if (e->type() == QEvent::LayoutRequest)
            ++layoutRequests;
        return QObject::eventFilter(o, e);
    }
};

void BM_KnobDrag100Pixels(benchmark::State& state)
{
    QWidget page;
    auto* row = new QHBoxLayout(&page);
    std::vector<double> reports;
    auto* knob = new VNknobCircle(0, 10, QStringLiteral("Time"), 1, 2000, 400, 1, 0, QStringLiteral("ValToStr_025"),
                                  [&](double v) { reports.push_back(v); });
    row->addWidget(knob);
    // The first show lays the page out, so its events are drained before the filters go in;
    // installed earlier, they would count that layout as the drag's.
    page.show();
    QApplication::processEvents();
    ParentWatch watch;
    page.installEventFilter(&watch);
    knob->installEventFilter(&watch);
    const int childrenBefore = int(page.findChildren<QObject*>().size());
    QWidget* face = knob->face();
    const QPoint c(42, 80);
    for (auto _ : state) {
        reports.clear();
        // Each pass starts at the minimum so the drag has room: a pixel is 1 % of the range
        // 1..2000, or 19.99, and 100 pixels climb from 1 to 2000. Without the reset a pass would
        // start where the one before it ended.
        knob->setValue(1);
        QTest::mousePress(face, Qt::LeftButton, {}, c);
        for (int i = 1; i <= 100; ++i)
            QTest::mouseMove(face, c - QPoint(0, i));
        QTest::mouseRelease(face, Qt::LeftButton, {}, c);
        // Layout requests are posted events: they have to be delivered here to reach the watch, so
        // their cost is part of the timed pass.
        QApplication::processEvents();
    }
    // The list is cleared in each pass, so this looks at the last pass, while the watch counts run
    // over all of them. Reports of 20, 40, 40 would give a size of 3 against 2 distinct values.
    const std::set<double> distinct(reports.begin(), reports.end());
    state.counters["reports"] = double(reports.size());
    state.counters["distinct"] = double(distinct.size());
    state.counters["childrenAdded"] = watch.childrenAdded;
    state.counters["layoutRequests"] = watch.layoutRequests;
    state.counters["widgetsMade"] = double(page.findChildren<QObject*>().size()) - childrenBefore;
    if (watch.childrenAdded || watch.layoutRequests || distinct.size() != reports.size())
        state.SkipWithError("the drag made widgets, relaid out its parent or repeated a report");
}

void paintFrames(benchmark::State& state, QWidget* w)
{
    QImage frame(w->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::black);
        // DrawChildren without DrawWindowBackground leaves the background out, so the black fill
        // stays wherever the widget paints nothing.
        w->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.bits());
    }
}

void BM_PaintKnobFace(benchmark::State& state)
{
    VNknobCircle knob(0, 10, QStringLiteral("Time"), 1, 2000, 1200, 1, 0, QStringLiteral("ValToStr_025"), {});
    paintFrames(state, knob.face());
}

void BM_PaintEmptyWidget(benchmark::State& state)
{
    QWidget empty;
    // Gives the cost of the fill and of an empty render() at this size, to hold the knob's paint
    // times against.
    empty.resize(84, 84);
    paintFrames(state, &empty);
}

void BM_PaintWholeKnob(benchmark::State& state)
{
    VNknobCircle knob(0, 10, QStringLiteral("Time"), 1, 2000, 1200, 1, 0, QStringLiteral("ValToStr_025"), {});
    paintFrames(state, &knob);
}

BENCHMARK(BM_KnobDrag100Pixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintEmptyWidget)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintKnobFace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintWholeKnob)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    vnbench::readGoogleBenchmarkArgs(argc, argv,
                                     {"knob_drag_bench",
                                      "A 100-pixel knob drag and one painted knob, against an empty widget's paint.\n",
                                      {}});
    // Qt picks its platform plugin while QApplication is constructed, so the default has to be in
    // the environment before that; a value set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!bench::useSourceCatalogue("knob_drag_bench", [] { return VNModelManagerCenter::sharedInstance(); }))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
