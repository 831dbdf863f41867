// The editor page's costs while the unit talks: a parameter echo during a knob
// drag (no control made again, no scroll moved), level-meter notices (nothing
// rebuilt), and selecting another slot (the parameter view built once), each
// beside a reference measured in the same run.

#include <benchmark/benchmark.h>
#include "usb_tools/testing/BenchArgsGoogle.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "Views/Editor/VNEditorPage.h"
#include "Views/Editor/chain/EffectChainWidget.h"
#include "Views/Editor/params/VNKnobView.h"
#include "Views/Editor/picker/VNModelSelect.h"
#include "Widgets/controls/RotateContainer.h"
#include "Widgets/controls/VNknobCircle.h"
#include "vn_components_package/RouteHost.h"
#include "model/MessageAddress.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/catalogue/testing/BenchCatalogue.h"
#include "model/preset/edit_tests/EditFixture.h"
#include "provider/EffectChainProvider.h"
#include "provider/Provider.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

namespace {

using A = MessageAddress;

// The page under the chain provider, as the window holds it, on the fixture
// preset with the delay (position 3) selected.
struct PageUnderTest {
    QWidget window;
    QWidget* content = nullptr;
    VNEditorPage* page = nullptr;

    // The slot is chosen before the page is made, so the page starts on position 3 and no
    // selection change falls into a measurement. The closing settle() lets the work queued by
    // show() finish before anything is counted.
    PageUnderTest()
    {
        edits::freshControl();
        VNModelPresetControl::sharedInstance().selectModelIndex = 3;
        window.resize(1300, 740);
        content = new QWidget;
        auto* root = new Provider<EffectChainProvider>([] { return std::make_unique<EffectChainProvider>(); },
                                                       &EffectChainProvider::changed, content, &window);
        root->setGeometry(window.rect());
        page = new VNEditorPage(content);
        page->setGeometry(window.rect());
        window.show();
        settle();
    }
    static void settle()
    {
        // One pass may post events that only the next pass delivers, such as a layout followed by
        // a repaint, hence several passes.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // Gives null when the shown model has no rotary knob; dragSteps() turns that into a skipped
    // run rather than a crash.
    VNknobCircle* firstKnob() const
    {
        for (QWidget* w : page->knobView()->controls())
            if (auto* k = qobject_cast<VNknobCircle*>(w))
                return k;
        return nullptr;
    }
    int scroll() const
    {
        QScrollArea* s = page->knobView()->scrollArea();
        return s ? s->verticalScrollBar()->value() : 0;
    }
    // Running totals since the page was made. They mean something only as a difference of two
    // readings, since the benchmarks share one page.
    struct Counts {
        int knobBuilds, pickerRebuilds, chainRebuilds;
    };
    Counts counts() const
    {
        return {page->knobView()->buildCount(), page->picker()->rebuildCount(),
                page->chain() ? page->chain()->rebuildCount() : 0};
    }
};

// Built on the first call, which comes from a benchmark and so after main() has the QApplication
// and the catalogue. It is not deleted, so no widget is destroyed after the application object.
// The selection one benchmark leaves is what the next one finds.
PageUnderTest& pageUnderTest()
{
    static PageUnderTest* p = new PageUnderTest;
    return *p;
}

void fire(quint32 address) { GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(address))); }

// One drag step with (echo) or without (reference) the unit's parameter echo.
void dragSteps(benchmark::State& state, bool echo)
{
    PageUnderTest& t = pageUnderTest();
    VNknobCircle* knob = t.firstKnob();
    if (!knob) {
        state.SkipWithError("no knob in the parameter view");
        return;
    }
    // Kept to compare the widgets themselves after the drag, which also shows a control that was
    // swapped without the build count moving.
    const QList<QWidget*> controls = t.page->knobView()->controls();
    const auto before = t.counts();
    const int scrollBefore = t.scroll();
    QWidget* face = knob->face();
    const QPoint c = face->rect().center();
    QTest::mousePress(face, Qt::LeftButton, {}, c);
    int dy = 0;
    for (auto _ : state) {
        // Runs 1, 2, up to 39, then 0, so the pointer is at a new place in each step and stays
        // within 39 pixels of the press however many iterations are run.
        dy = (dy + 1) % 40;
        QTest::mouseMove(face, c - QPoint(0, dy));
        if (echo)
            fire(A::slotParam);
        QApplication::processEvents();
    }
    QTest::mouseRelease(face, Qt::LeftButton, {}, c - QPoint(0, dy));
    PageUnderTest::settle();
    const auto after = t.counts();
    // Totals for the whole run, not per step; zero is the expected value however long the run was.
    state.counters["controlsRecreated"] = after.knobBuilds - before.knobBuilds;
    state.counters["pickerRebuilds"] = after.pickerRebuilds - before.pickerRebuilds;
    state.counters["scrollMoved"] = t.scroll() - scrollBefore;
    // Checked after the timed loop, so it costs nothing in the measurement. Picker rebuilds are
    // reported above but do not fail the run.
    if (after.knobBuilds != before.knobBuilds || t.page->knobView()->controls() != controls
        || t.scroll() != scrollBefore)
        state.SkipWithError("an echo during the drag made controls again or moved the scroll");
}

void BM_KnobDragStep(benchmark::State& state) { dragSteps(state, false); }
void BM_KnobDragStepWithEcho(benchmark::State& state) { dragSteps(state, true); }

void notices(benchmark::State& state, const QList<quint32>& addresses)
{
    // With an empty list the loop times processEvents() alone, which is the reference for the
    // meter run; the check at the end is then skipped.
    PageUnderTest& t = pageUnderTest();
    const auto before = t.counts();
    for (auto _ : state) {
        for (quint32 a : addresses)
            fire(a);
        QApplication::processEvents();
    }
    const auto after = t.counts();
    state.counters["knobBuilds"] = after.knobBuilds - before.knobBuilds;
    state.counters["pickerRebuilds"] = after.pickerRebuilds - before.pickerRebuilds;
    state.counters["chainRebuilds"] = after.chainRebuilds - before.chainRebuilds;
    if (!addresses.isEmpty()
        && (after.knobBuilds != before.knobBuilds || after.pickerRebuilds != before.pickerRebuilds
            || after.chainRebuilds != before.chainRebuilds))
        state.SkipWithError("a meter notice rebuilt part of the page");
}

void BM_IdleLoop(benchmark::State& state) { notices(state, {}); }
void BM_MeterNotices(benchmark::State& state) { notices(state, {A::meterLevels, A::meterLevelsPair}); }

// Selecting another slot, the way the chain does it: the parameter view is
// built once per selection.
void BM_SelectAnotherSlot(benchmark::State& state)
{
    PageUnderTest& t = pageUnderTest();
    auto& control = VNModelPresetControl::sharedInstance();
    const auto before = t.counts();
    qint64 selections = 0;
    for (auto _ : state) {
        // Toggles between positions 3 and 0, so each step is a real change; any other starting
        // value goes to 3 first.
        control.selectModelIndex = control.selectModelIndex == 3 ? 0 : 3;
        fire(A::chainOrder);
        QApplication::processEvents();
        ++selections;
    }
    const auto after = t.counts();
    // With no iterations the division is left out. Otherwise 500 selections with 500 builds give
    // 1.0, while 501 builds give 1.002 and fail the run.
    const double perSelection = selections ? double(after.knobBuilds - before.knobBuilds) / double(selections) : 0;
    state.counters["knobBuildsPerSelection"] = perSelection;
    if (selections && perSelection != 1.0)
        state.SkipWithError("the parameter view was not built exactly once per selection");
}

BENCHMARK(BM_KnobDragStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KnobDragStepWithEcho)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeterNotices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectAnotherSlot)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    vnbench::readGoogleBenchmarkArgs(argc, argv,
                                     {"editor_page_bench",
                                      "The editor page while the unit talks: a knob drag step with the unit's echo\n"
                                      "against one without, level-meter notices against an idle loop, and selecting\n"
                                      "another slot.\n",
                                      {}});
    // Qt reads both variables while the application is constructed, so they must be set before it.
    // A value given by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "vn.*.debug=false");
    QApplication app(argc, argv);
    VNLinkTiming::setScale(0.05);
    // The catalogue has to be in place before the first benchmark builds the page; without it the
    // program ends with 1 and measures nothing.
    if (!bench::useSourceCatalogue("editor_page_bench", [] { return VNModelManagerCenter::sharedInstance(); }))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
