// The Global EQ page in the whole editor against the simulated unit: drags,
// sliders, switches and the reset driven by QTest mouse and key events on the
// real window; the bytes the unit received, unit == mirror, pixel probes at
// computed points and screenshots.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "Views/AppBar/MainPageController.h"
#include "Views/AppStartup.h"
#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/MainView.h"
#include "Views/Global/EQ/DragMoveBox.h"
#include "Views/Global/EQ/EQBarButton.h"
#include "Views/Global/EQ/EQCurveView.h"
#include "Views/Global/EQ/GlobalEQBands.h"
#include "Views/Global/EQ/VNGlobalEQ.h"
#include "Views/Global/GlobalControllerWidget.h"
#include "Views/Global/ListViewCell.h"
#include "Views/testing/EditorE2E.h"
#include "Widgets/controls/EQSliderWidget.h"
#include "Widgets/controls/ImageToggleButton.h"
#include "Widgets/controls/NumericField.h"
#include "Widgets/popups/DropdownSearch.h"
#include "dialog/PromptDialog.h"
#include "dialog/VNTipAlert.h"
#include <QAbstractButton>
#include "model/MessageAddress.h"
#include "model/global/VNGlobalEQModel.h"
#include "model/preset/PresetLink.h"
#include "res/AppPreferences.h"
#include "res/VNColors.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "usb_tools/testing/NoticeCount.h"
#include "vn_components_package/RouteHost.h"

namespace {

using S = VNGlobalEQState;

// The path is computed once and kept for the life of the process, because main hands it to the
// editor run and openPage hands it to the simulated unit; the two must agree or they never meet.
std::string socketPath()
{
    static const std::string path = LinkSimulatedUnit::socketPath("ui-eq-e2e");
    return path;
}

// Returns whether the condition came true in time, so callers must look at the result. The
// condition may run many times before it holds and should therefore do little more than read
// state.
bool waitFor(const std::function<bool()>& cond, int timeoutMs = 8000)
{
    return linkWaitFor(cond, timeoutMs);
}

// NaN never equals itself, so a plain comparison would report a difference when unit and mirror
// both hold NaN, as they do for index 16 in the out-of-range test. Equal infinities already pass
// the first half.
bool sameFloat(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Compares channel by channel and ignores alpha. With a tolerance of 24, a red of 200 matches 224
// but not 225; one channel out of bounds is enough to fail.
bool nearColour(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// One decoded EQ value write. The index points into the 31 EQ values: for band arguments 1 and up,
// the tests place on/off at 3 + 4 * (band - 1), then frequency, Q and gain. Band 3 thus has 11,
// 12, 13 and 14. Band 0 has its switch at 0 and its frequency at 1, and index 30 is the volume.
struct EqWrite
{
    int index;
    float value;
};

// Each test calls openPage once, which starts a unit with a seeded state and clicks through to the
// EQ page. The test then acts through the window or injects reports from the unit, and compares
// three places: the unit's state, the model that mirrors it, and what the page shows. Both sides
// work asynchronously, so checks on the unit go through waitFor, while a short fixed wait before a
// count shows that nothing more was sent.
class UiGlobalEqE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The scale is global, and openPage raises it for the retry tests. Setting it here keeps a
        // slower scale from leaking into the next test.
        VNLinkTiming::setScale(0.05);
        ASSERT_TRUE(DeviceManager::instance().isAvailable());
        window = editorWindow();
        // The model is a singleton that outlives a test. Without the reset, values from the
        // previous unit could pass for defaults, which the test without a reply compares against.
        VNGlobalEQModel::sharedInstance().resetForTest();
    }
    void TearDown() override
    {
        // The unit is absent when a start failed or openPage was never called.
        if (sim.unit)
            sim.unit->unplug();
        // Waits for the editor to notice the unplugging before the simulation stops. Otherwise the
        // next openPage could find the old main view and go on before the new unit has connected.
        waitFor([&] { return window->connectPage()->notConnectedView() != nullptr; }, 3000);
        sim.stop();
    }

    // Starts the unit with the seeded state, opens Global Settings and its
    // "Global EQ" entry, and waits until the page shows the unit's EQ.
    VNGlobalEQ* openPage(const std::string& seed, const std::string& faults = {},
                         const std::string& variant = "Corvane II Stage", bool waitForValues = true,
                         double pageTimeScale = 0)
    {
        vu::VirtualUnitOptions o = LinkSimulatedUnit::options(variant, "V1.0.4", socketPath());
        o.stateText = seed;
        std::string error;
        // The ASSERT macros return void and cannot be used in a function that returns a pointer.
        // Failures are therefore recorded with ADD_FAILURE and signalled by a null page, which
        // each test checks before going on.
        if (!sim.start(o, faults, &error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        if (!waitFor([&] { return window->connectPage()->mainView() != nullptr; }, 15000)) {
            ADD_FAILURE() << "no main view";
            return nullptr;
        }
        window->activateWindow();
        // Keyboard focus goes to widgets of the active window, and the typed-value test depends on
        // a field really getting and losing it.
        QApplication::setActiveWindow(window);
        MainPageController::instance().setPageIndex(2);
        GlobalControllerWidget* shell = nullptr;
        // The page switch may take effect later. The cast yields null for any other kind of page,
        // so the wait ends only once the settings page is the current one.
        if (!waitFor([&] {
                shell = qobject_cast<GlobalControllerWidget*>(window->connectPage()->mainView()->currentPage());
                return shell != nullptr;
            })) {
            ADD_FAILURE() << "no settings page";
            return nullptr;
        }
        QTest::qWait(20);
        // The retry tests time the page's own timer on a slower scale than the
        // link's, so that building the page never takes a large part of a period.
        if (pageTimeScale > 0)
            VNLinkTiming::setScale(pageTimeScale);
        // The counter has to exist before the click: the page asks for the EQ when it opens, and
        // an answer that arrived uncounted would make the comparison with the requests at the unit
        // fall short.
        NoticeCount notices;
        QTest::mouseClick(shell->cell(GlobalControllerWidget::GlobalEq), Qt::LeftButton);
        VNGlobalEQ* page = qobject_cast<VNGlobalEQ*>(shell->shownPage());
        if (!page) {
            ADD_FAILURE() << "entry 4 shows no EQ page";
            return nullptr;
        }
        // Equality of model and unit alone does not prove that the page was redrawn, hence the
        // demand for a rebuild beyond the first. The repeats must have stopped too, or the number
        // of requests could still grow during the test.
        if (waitForValues &&
            !waitFor([&] { return page->rebuildCount() > 1 && mirrorEqualsUnit() && !page->state()->retrying(); })) {
            ADD_FAILURE() << "the page never showed the unit's EQ";
            return nullptr;
        }
        // A repeat sent before the first reply came may still be answered:
        // let every request's answer land before the test edits, as a user's
        // hand would. How many requests reach the unit is not the number the
        // page made: a repeat that finds the previous request still waiting in
        // the library's send queue takes its place (one target, one waiting
        // packet). So, the page having stopped repeating (above), one request
        // of another kind goes out behind them, the USB audio settings
        // (nothing else asks for them here): the unit answers in order, so
        // once that answer is in, every EQ request that reached the unit is
        // answered.
        auto requestsAtUnit = [&] { return sim.count(MessageAddress::globalEqSettings, "request"); };
        if (waitForValues) {
            PresetLink::request(MessageAddress::usbAudioSettings);
            if (!waitFor([&] {
                    return notices(MessageAddress::usbAudioSettings) >= 1 &&
                           notices(MessageAddress::globalEqSettings) >= requestsAtUnit() && busDelivered() &&
                           mirrorEqualsUnit();
                })) {
                ADD_FAILURE() << "the unit and the mirror differ: " << requestsAtUnit() << " requests at the unit, "
                              << 1 + page->state()->repeatCount() << " made, "
                              << notices(MessageAddress::globalEqSettings) << " answers, mirror "
                              << (mirrorEqualsUnit() ? "equal" : "different");
                return nullptr;
            }
        }
        return page;
    }

    // Compares all 31 values, the switch and the output. The unit's three parts are copied in one
    // withState call, so they belong to the same moment. The model's doubles are narrowed to float
    // first because the unit stores floats; a value such as 0.71 could otherwise differ in the
    // digits a float cannot hold.
    bool mirrorEqualsUnit()
    {
        const auto [eq, sw, out] =
            sim.unit->withState([](vu::UnitState& s) { return std::make_tuple(s.eq, s.eqSwitch, s.eqOutput); });
        const VNGlobalEQModel& m = VNGlobalEQModel::sharedInstance();
        for (int i = 0; i < 31; ++i)
            if (!sameFloat(float(m.values[i]), eq[size_t(i)]))
                return false;
        return m.eqSwitch == sw && m.output == out;
    }
    // Returns a copy, so a test can keep it and compare later, as the reset test does with the
    // factory values.
    std::array<float, 31> unitEq()
    {
        return sim.unit->withState([](vu::UnitState& s) { return s.eq; });
    }
    // Rebuilds the list from the unit's records on each call, in recorded order. Tests note the
    // size before an action and then read the entries from that position on, which shows both how
    // many writes an action caused and their order.
    std::vector<EqWrite> eqWrites() const
    {
        std::vector<EqWrite> out;
        for (const auto& r : sim.unit->records())
            if (r.address == MessageAddress::globalEqValue && r.kind == "write" && r.payload.size() == 8) {
                // The payload is a little-endian 32-bit index followed by the four bytes of a
                // float; records of another length were filtered out above.
                EqWrite w;
                w.index = qFromLittleEndian<qint32>(r.payload.data());
                std::memcpy(&w.value, r.payload.data() + 4, 4);
                out.push_back(w);
            }
        return out;
    }
    int writesTo(quint32 address) const { return sim.count(address, "write"); }

    // Mouse events on the window itself, so the pressed widget keeps the
    // pointer for the moves as with a real mouse.
    QPoint inWindow(QWidget* w, QPoint p) const { return w->mapTo(window, p); }
    // The event goes to the native window rather than to a widget, so Qt picks the receiver by
    // position. The position is remembered because moveBy and release continue from it.
    void press(QPoint at)
    {
        QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, at);
        pointer = at;
    }
    // Splits the movement into steps so that the widget sees a drag and not one jump. Each
    // position is computed from the start, so rounding does not add up: for (40, -30) in 8 steps
    // the first offset is (5, -4) and the last exactly (40, -30).
    void moveBy(QPoint delta, int steps = 8)
    {
        const QPoint from = pointer;
        for (int i = 1; i <= steps; ++i) {
            pointer = from + delta * i / steps;
            QTest::mouseMove(window->windowHandle(), pointer);
            // Lets each move be handled before the next is sent, so the handle follows step by
            // step.
            QCoreApplication::processEvents();
        }
    }
    void release() { QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, pointer); }
    bool underPointer(QWidget* w) const { return QRect(inWindow(w, QPoint(0, 0)), w->size()).contains(pointer); }
    void pressOnHandle(DragMoveBox* h) { press(inWindow(h, h->rect().center())); }

    AppWindow* window = nullptr;
    LinkSimulatedUnit sim;
    // Last position sent by press or moveBy, in window coordinates. The plain mouseClick calls in
    // the tests do not change it.
    QPoint pointer;
};

// The fault rule keeps the unit's answers away, so the page has to give up by itself. The values
// are not waited for, since they never come, and the slower scale of 0.25 keeps the gaps between
// requests long enough to measure.
TEST_F(UiGlobalEqE2E, WithoutAReplyFourRequestsTwoSecondsApartThenNone)
{
    VNGlobalEQ* page = openPage("", "drop address=globalEqSettings count=0", "Corvane II Stage", false, 0.25);
    ASSERT_NE(page, nullptr);
    // Read after openPage, which has changed the scale by then; an earlier reading would give a
    // period far shorter than the one the page uses.
    const int period = VNLinkTiming::ms(S::kRetryPeriodMs);
    ASSERT_TRUE(waitFor([&] { return sim.count(MessageAddress::globalEqSettings, "request") == 4; }))
        << sim.count(MessageAddress::globalEqSettings, "request");

    // The repeats end one period after the last; nothing is sent after that.
    ASSERT_TRUE(waitFor([&] { return !page->state()->retrying(); }));
    // Two further periods leave room for a fifth request to show up if the page had not really
    // stopped.
    QTest::qWait(2 * period);
    EXPECT_EQ(sim.count(MessageAddress::globalEqSettings, "request"), 4);
    EXPECT_FALSE(page->state()->retrying());
    std::vector<int64_t> at;
    for (const auto& r : sim.unit->records())
        if (r.address == MessageAddress::globalEqSettings && r.kind == "request")
            at.push_back(r.timeMs);
    ASSERT_EQ(at.size(), 4u);
    // The unit's clock sees them as they arrive; the first may wait behind the
    // page's other traffic, the later ones come a period apart.
    // (A loaded machine may hold a tick back, never bring one forward.)
    EXPECT_LE(double(at[1] - at[0]), period * 4);
    // The bounds are wide on purpose. With a period of 500 ms, for example, a gap between 300 and
    // 2000 ms passes, while requests sent back to back do not.
    for (size_t i = 2; i < at.size(); ++i) {
        EXPECT_GE(double(at[i] - at[i - 1]), period * 0.6) << i;
        EXPECT_LE(double(at[i] - at[i - 1]), period * 4) << i;
    }
    // The page shows what the model holds: its defaults.
    EXPECT_EQ(page->bandSlider(3, S::Freq)->value(), 500);
}

TEST_F(UiGlobalEqE2E, AValueNoticeAfterTheFirstRequestStopsTheRepeats)
{
    VNGlobalEQ* page = openPage("", "drop address=globalEqSettings count=0", "Corvane II Stage", false, 0.25);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return sim.count(MessageAddress::globalEqSettings, "request") >= 1; }));
    const int rebuilt = page->rebuildCount();
    // Index 12 is the frequency of band 3. This is a notice for one value and not the requested
    // answer, yet it has to end the repeats just the same.
    sim.unit->inject(MessageAddress::globalEqValue, vu::ByteWriter().i32(12).f32(440).take());
    ASSERT_TRUE(waitFor([&] { return page->rebuildCount() > rebuilt; }));
    const int requests = sim.count(MessageAddress::globalEqSettings, "request");
    // The first request and at most one repeat can have gone out before the notice was handled.
    EXPECT_LE(requests, 2);
    // Five periods outlast the whole series of four requests, so a repeat timer still running
    // would raise the count within this wait.
    QTest::qWait(5 * VNLinkTiming::ms(S::kRetryPeriodMs));
    EXPECT_EQ(sim.count(MessageAddress::globalEqSettings, "request"), requests);
    EXPECT_EQ(page->bandSlider(3, S::Freq)->value(), 440);
}

TEST_F(UiGlobalEqE2E, LowCutHandleMovesOnlyItsFrequencyAndWritesAtTheEnd)
{
    VNGlobalEQ* page = openPage("eq.0 = 1\neq.1 = 100\n");
    ASSERT_NE(page, nullptr);
    DragMoveBox* h = page->handle(0);
    ASSERT_TRUE(h->isVisible());
    const int y0 = h->y();
    // A copy taken before the drag, so that the other 30 values can be compared one by one.
    const QList<double> before = VNGlobalEQModel::sharedInstance().values;
    const size_t writes = eqWrites().size();

    pressOnHandle(h);
    moveBy(QPoint(80, 40));
    EXPECT_EQ(h->y(), y0) << "vertical movement is ignored";
    // Only the horizontal position is checked. The pointer also went 40 pixels down while the
    // handle kept its height, so the pointer may well lie outside the handle vertically.
    const QPoint left = inWindow(h, QPoint(0, 0));
    EXPECT_TRUE(pointer.x() >= left.x() && pointer.x() < left.x() + h->width()) << "it follows the pointer sideways";
    // Gives an unwanted write time to reach the unit before the count is compared.
    QTest::qWait(100);
    EXPECT_EQ(eqWrites().size(), writes) << "nothing goes out during the drag";
    const QList<double> during = VNGlobalEQModel::sharedInstance().values;
    for (int i = 0; i < 31; ++i)
        if (i != 1) {
            EXPECT_EQ(during[i], before[i]) << i;
        }
    // The expected frequency is derived from the handle's own position with the page's geometry,
    // so the test does not depend on the width of the curve. The model must hold exactly this
    // double; what is sent is the same value narrowed to float.
    const double f = page->geometry().valuesFor(0, h->lastPosition()).freq;
    EXPECT_EQ(during[1], f);
    EXPECT_GT(f, 100);
    EXPECT_EQ(page->bandSlider(0, S::Freq)->value(), f);

    release();
    ASSERT_TRUE(waitFor([&] { return eqWrites().size() == writes + 1; }));
    EXPECT_EQ(eqWrites().back().index, 1);
    EXPECT_EQ(eqWrites().back().value, float(f));
    ASSERT_TRUE(waitFor([&] { return unitEq()[1] == float(f) && mirrorEqualsUnit(); }));
    // The count was already right above; this wait catches a second write, for instance one set
    // off by the unit's echo.
    QTest::qWait(100);
    EXPECT_EQ(eqWrites().size(), writes + 1);
}

TEST_F(UiGlobalEqE2E, Band2HandleToTheEdgesGivesTheRangeEndsFrequencyWrittenBeforeGain)
{
    VNGlobalEQ* page = openPage("eq.11 = 1\neq.12 = 1000\neq.13 = 0.71\neq.14 = 0\n");
    ASSERT_NE(page, nullptr);
    DragMoveBox* h = page->handle(3);
    ASSERT_TRUE(h->isVisible());
    struct Step
    {
        QPoint delta;
        int freqWrite;      // -1: any
        double freq, gain;  // NaN: any
    };
    // NaN marks a gain that is not checked. It has to be tested with isnan, since comparing with
    // it is false even for NaN itself.
    const double any = std::nan("");
    // The steps build on each other: each drag starts where the last one left the handle. The
    // second therefore moves 600 pixels down from the top edge, and the third goes left from the
    // bottom edge.
    const Step steps[] = {
        {{0, -400}, -1, 1000, 20},  // the top edge
        {{0, 600}, -1, 1000, -20},  // the bottom edge (a result beyond is clamped)
        {{-1200, 0}, -1, 20, any},  // the left edge: exactly 20 Hz
    };
    for (const Step& s : steps) {
        const size_t writes = eqWrites().size();
        pressOnHandle(h);
        moveBy(s.delta, 12);
        QTest::qWait(60);
        EXPECT_EQ(eqWrites().size(), writes);
        release();
        // A release sends two writes even when the handle moved along one axis: frequency first,
        // gain second. The upward drag still sends 1000 Hz, and the sideways drag still sends a
        // gain.
        ASSERT_TRUE(waitFor([&] { return eqWrites().size() == writes + 2; }));
        const EqWrite f = eqWrites()[writes], g = eqWrites()[writes + 1];
        EXPECT_EQ(f.index, 12);
        EXPECT_EQ(g.index, 14);
        // The value comes from a pixel position, so a deviation of 0.1 % is allowed: 1 Hz at 1000
        // Hz and 0.02 Hz at 20 Hz. The exact 20 Hz is checked after the loop.
        EXPECT_NEAR(f.value, s.freq, 1e-3 * s.freq);
        if (!std::isnan(s.gain)) {
            EXPECT_EQ(g.value, float(s.gain));
        }
        // The gain is the later of the two writes, so once the unit holds it the frequency has
        // arrived too, and the next drag starts from a settled state.
        ASSERT_TRUE(waitFor([&] { return mirrorEqualsUnit() && unitEq()[14] == g.value; }));
    }
    EXPECT_EQ(unitEq()[12], 20.0f);
    EXPECT_EQ(VNGlobalEQModel::sharedInstance().values[12], 20.0);
}

TEST_F(UiGlobalEqE2E, TheDraggedHandleStaysUnderThePointerWhileTheUnitReports)
{
    VNGlobalEQ* page = openPage("eq.11 = 1\neq.12 = 1000\neq.13 = 0.71\neq.14 = 0\n");
    ASSERT_NE(page, nullptr);
    DragMoveBox* h = page->handle(3);
    auto& m = VNGlobalEQModel::sharedInstance();
    const size_t writes = eqWrites().size();

    pressOnHandle(h);
    moveBy(QPoint(40, -30));
    ASSERT_TRUE(underPointer(h));
    // The drag changes the model as it goes. Its values are kept here because the reports injected
    // below overwrite them there.
    const double dragFreq = m.values[12];
    const double dragGain = m.values[14];
    EXPECT_GT(dragFreq, 1000);
    EXPECT_GT(dragGain, 0);

    // The unit reports other values for the band (and a whole EQ) mid-drag.
    const int rebuilt = page->rebuildCount();
    sim.unit->inject(MessageAddress::globalEqValue, vu::ByteWriter().i32(12).f32(5000).take());
    sim.unit->inject(MessageAddress::globalEqValue, vu::ByteWriter().i32(14).f32(-12).take());
    // The model takes the reported -12 although the drag goes on. From here model and page differ:
    // the model holds what the unit said, and shownValues puts the drag's values on top.
    ASSERT_TRUE(waitFor([&] { return m.values[14] == -12.0 && page->rebuildCount() >= rebuilt + 2; }));
    EXPECT_TRUE(underPointer(h));
    EXPECT_TRUE(h->isVisible());
    // The drag's values win on the page until its end writes them.
    EXPECT_EQ(page->bandSlider(3, S::Freq)->value(), GlobalEQBands::shownFreq(page->state()->shownValues(), 3));
    EXPECT_NEAR(page->state()->shownValues()[12], dragFreq, 1e-9);
    EXPECT_NEAR(page->bandSlider(3, S::Gain)->value(), dragGain, 1e-9);

    moveBy(QPoint(30, 20));
    EXPECT_TRUE(underPointer(h));
    // Read before the release, while the position is still purely the result of the drag; both
    // writes are compared with it.
    const auto last = page->geometry().valuesFor(3, h->lastPosition());
    release();
    ASSERT_TRUE(waitFor([&] { return eqWrites().size() == writes + 2; }));
    EXPECT_EQ(eqWrites()[writes].index, 12);
    EXPECT_EQ(eqWrites()[writes].value, float(last.freq));
    EXPECT_EQ(eqWrites()[writes + 1].index, 14);
    EXPECT_EQ(eqWrites()[writes + 1].value, float(last.gain));
    ASSERT_TRUE(waitFor([&] { return mirrorEqualsUnit() && unitEq()[12] == float(last.freq); }));
    // Time for the unit's echoes to come back, as a late one could still move the handle.
    QTest::qWait(60);
    EXPECT_TRUE(underPointer(h)) << "the echoes leave the handle where it was dropped";
}

TEST_F(UiGlobalEqE2E, AnOffBandsSliderDoesNotMoveButATypedValueIsWrittenOnFocusLoss)
{
    VNGlobalEQ* page = openPage("eq.11 = 0\neq.12 = 1000\n");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->handle(3)->isVisible());
    EQSliderWidget* freq = page->bandSlider(3, S::Freq);
    const size_t writes = eqWrites().size();
    const QRectF track = freq->sliderRect();
    // Starts close to the left end of the track. On a band that is on, a 60 pixel drag from here
    // would change the frequency, so an unchanged value shows that the slider is locked.
    press(inWindow(freq, QPoint(int(track.left() + 8), int(track.center().y()))));
    moveBy(QPoint(60, 0));
    release();
    QTest::qWait(60);
    EXPECT_EQ(freq->value(), 1000);
    EXPECT_EQ(eqWrites().size(), writes);

    NumericField* field = freq->field();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, inWindow(field, field->rect().center()));
    ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }, 2000));
    // Selects the old text so that the typed digits replace it; without this they would be added
    // to the 1000 already there.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("440"));
    EXPECT_EQ(eqWrites().size(), writes);
    // A tap on the page where no control is takes the focus and commits.
    const QPoint empty = inWindow(page->content(), QPoint(320, 18));
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, empty);
    ASSERT_TRUE(waitFor([&] { return eqWrites().size() == writes + 1; }));
    EXPECT_EQ(eqWrites().back().index, 12);
    EXPECT_EQ(eqWrites().back().value, 440.0f);
    ASSERT_TRUE(waitFor([&] { return unitEq()[12] == 440.0f && mirrorEqualsUnit(); }));
    EXPECT_EQ(freq->value(), 440);
    // The new frequency is stored and sent, but it does not switch the band on, so the handle
    // stays hidden.
    EXPECT_FALSE(page->handle(3)->isVisible());
}

TEST_F(UiGlobalEqE2E, BandSwitchOnOffOutputAndVolumeWrites)
{
    VNGlobalEQ* page = openPage("eq.11 = 0\neqSwitch = 1\neqOutput = 2\n");
    ASSERT_NE(page, nullptr);
    ImageToggleButton* sw = page->bandSwitch(3);
    EXPECT_FALSE(sw->selected());
    // Taken anew before each part of the test, because the list of writes grows throughout.
    size_t writes = eqWrites().size();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, inWindow(sw, sw->rect().center()));
    ASSERT_TRUE(waitFor([&] { return eqWrites().size() == writes + 1; }));
    EXPECT_EQ(eqWrites().back().index, 11);
    EXPECT_EQ(eqWrites().back().value, 1.0f);
    ASSERT_TRUE(waitFor([&] { return unitEq()[11] == 1.0f && mirrorEqualsUnit() && page->handle(3)->isVisible(); }));
    EXPECT_TRUE(page->bandSlider(3, S::Freq)->properties().editable);
    ASSERT_TRUE(waitFor([&] { return unitEq()[11] == 1.0f && mirrorEqualsUnit(); }));

    // The EQ on/off button.
    EXPECT_EQ(page->switchButton()->text(), vnTr(QStringLiteral("ON ")));
    EXPECT_EQ(page->switchButton()->borderColour(), VNColors::app_main);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      inWindow(page->switchButton(), page->switchButton()->rect().center()));
    // Checked right after the click and without waiting, so the button has to change by itself and
    // not on the unit's answer. The trailing space belongs to the text that is looked up for
    // translation.
    EXPECT_EQ(page->switchButton()->text(), vnTr(QStringLiteral("OFF ")));
    EXPECT_EQ(page->switchButton()->borderColour(), QColor::fromRgba(0xFF666666));
    ASSERT_TRUE(waitFor([&] { return writesTo(MessageAddress::globalEqSwitch) == 1; }));
    ASSERT_TRUE(waitFor([&] { return sim.unit->withState([](vu::UnitState& s) { return s.eqSwitch; }) == 0; }));

    // The output drop-down: "Balanced Output".
    DropdownSearch* out = page->outputChoice();
    ASSERT_NE(out, nullptr);
    // The seed sets output 2, shown as "All Outputs"; row 1 of the list, chosen below, makes the
    // unit store 1.
    EXPECT_EQ(out->currentText(), QStringLiteral("All Outputs"));
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, inWindow(out, out->rect().center()));
    // The row is needed as well as the open popup, because its position in the window is used for
    // the next click.
    ASSERT_TRUE(waitFor([&] { return out->isPopupOpen() && out->popup() && out->popup()->row(1); }, 2000));
    QTest::qWait(20);
    EXPECT_EQ(page->outputFrame()->borderColour(), VNColors::app_main);
    QWidget* row = out->popup()->row(1);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, inWindow(row, row->rect().center()));
    ASSERT_TRUE(waitFor([&] { return writesTo(MessageAddress::globalEqOutput) == 1; }));
    ASSERT_TRUE(waitFor([&] { return sim.unit->withState([](vu::UnitState& s) { return s.eqOutput; }) == 1; }));
    EXPECT_EQ(out->currentText(), QStringLiteral("Balanced Output"));

    // The volume slider: a tap on its track.
    EQSliderWidget* vol = page->volumeSlider();
    writes = eqWrites().size();
    const QRectF track = vol->sliderRect();
    // A tap at 70 % of the track. The resulting volume is not computed here; the value sent is
    // compared with the one the slider shows, so the two must agree whatever the rounding.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      inWindow(vol, QPoint(int(track.left() + track.width() * 0.7), int(track.center().y()))));
    ASSERT_TRUE(waitFor([&] { return eqWrites().size() == writes + 1; }));
    EXPECT_EQ(eqWrites().back().index, 30);
    EXPECT_EQ(eqWrites().back().value, float(vol->value()));
    ASSERT_TRUE(waitFor([&] { return mirrorEqualsUnit() && unitEq()[30] == float(vol->value()); }));

    // And the band off again.
    writes = eqWrites().size();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, inWindow(sw, sw->rect().center()));
    ASSERT_TRUE(waitFor([&] { return eqWrites().size() == writes + 1; }));
    EXPECT_EQ(eqWrites().back().value, 0.0f);
    EXPECT_FALSE(page->handle(3)->isVisible());
    ASSERT_TRUE(waitFor([&] { return mirrorEqualsUnit(); }));
}

TEST_F(UiGlobalEqE2E, ResetOkWritesFourZeroBytesAndTheFactoryValuesShowAfterTheNotice)
{
    VNGlobalEQ* page = openPage("eq.11 = 1\neq.12 = 3000\neq.14 = 6\neq.30 = 70\n");
    ASSERT_NE(page, nullptr);
    // Clicks the reset button and returns the alert, or null if none appeared in time, which
    // callers check. It waits until the alert has settled because the position of its buttons is
    // used for the next click, and a moving button could be missed.
    auto clickReset = [&] {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          inWindow(page->resetButton(), page->resetButton()->rect().center()));
        // The dialog factory's tip alert: it slides in over 400 ms and has no close cross.
        VNTipAlert* d = nullptr;
        waitFor([&] { return (d = window->findChild<VNTipAlert*>()) != nullptr && d->isSettled(); }, 2000);
        EXPECT_EQ(window->findChild<PromptDialog*>(), nullptr);
        if (d) {
            EXPECT_NE(d->slide(), nullptr);
            if (d->slide()) {
                EXPECT_EQ(d->slide()->spec().durationMs, 400);
            }
            EXPECT_EQ(d->closeCross(), nullptr);
        }
        return d;
    };
    // Cancel: nothing goes out.
    VNTipAlert* d = clickReset();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Global EQ"));
    EXPECT_EQ(d->textLabel()->text(), QStringLiteral("Do you need to reset the Global EQ parameters to a default state?"));
    auto* cancel = d->cancelButton();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, inWindow(cancel, cancel->rect().center()));
    // The first alert must be gone before reset is clicked again, or the second search could
    // return it instead of the new one.
    ASSERT_TRUE(waitFor([&] { return window->findChild<VNTipAlert*>() == nullptr; }, 2000));
    QTest::qWait(100);
    EXPECT_EQ(writesTo(MessageAddress::globalEqReset), 0);

    // OK: one reset with a 4-byte zero; the page changes nothing itself.
    d = clickReset();
    ASSERT_NE(d, nullptr);
    auto* ok = d->okButton();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, inWindow(ok, ok->rect().center()));
    // Without a wait in between, the page must still show the seeded 3000 Hz: confirming sends the
    // command and leaves the values to the unit.
    EXPECT_EQ(page->bandSlider(3, S::Freq)->value(), 3000);
    EXPECT_TRUE(page->bandSwitch(3)->selected());
    ASSERT_TRUE(waitFor([&] {
        // Until the unit's values arrive, the page shows the old ones.
        if (VNGlobalEQModel::sharedInstance().values[12] == 3000.0) {
            EXPECT_EQ(page->bandSlider(3, S::Freq)->value(), 3000);
        }
        return writesTo(MessageAddress::globalEqReset) == 1;
    }));
    for (const auto& r : sim.unit->records())
        if (r.address == MessageAddress::globalEqReset && r.kind == "write") {
            EXPECT_EQ(r.payload, (vu::Bytes{0, 0, 0, 0}));
        }
    // Before the reset takes effect, unit and mirror are equal too, both with the old values. The
    // check for a value other than 3000 is what makes this wait for the reset itself.
    ASSERT_TRUE(waitFor([&] { return unitEq()[12] != 3000.0f && mirrorEqualsUnit(); }));
    // The factory values are read from the unit, so apart from the band being off the test makes
    // no assumption about them.
    const auto factory = unitEq();
    // The model takes a reply before the page hears its notice.
    ASSERT_TRUE(waitFor([&] { return page->bandSlider(3, S::Freq)->value() == double(factory[12]); }));
    EXPECT_EQ(factory[11], 0.0f);
    EXPECT_EQ(page->bandSlider(3, S::Freq)->value(), double(factory[12]));
    EXPECT_FALSE(page->bandSwitch(3)->selected());
    EXPECT_FALSE(page->handle(3)->isVisible());
    EXPECT_EQ(page->volumeSlider()->value(), double(factory[30]));
    EXPECT_EQ(writesTo(MessageAddress::globalEqReset), 1);
}

TEST_F(UiGlobalEqE2E, OutOfRangeValuesShowClampedAndAreNeverWrittenBack)
{
    // Covers both kinds of bad value. Finite ones are shown at the nearest limit: frequency 0 as
    // 20, Q 0 as 0.1, gain 99 as 20, volume 250 as 100. NaN and the infinities have no nearest
    // limit and are shown as the band's default.
    VNGlobalEQ* page = openPage("eq.11 = 1\neq.12 = 0\neq.13 = 0\neq.14 = 99\n"
                                "eq.15 = 1\neq.16 = nan\neq.17 = -inf\neq.18 = inf\n"
                                "eq.3 = 0.5\neq.30 = 250\neqOutput = 7\n");
    ASSERT_NE(page, nullptr);
    // The model keeps the raw value. Correction happens on the way to the display, which is why
    // the mirror can still equal the unit at the end.
    EXPECT_TRUE(std::isnan(VNGlobalEQModel::sharedInstance().values[16]));
    EXPECT_EQ(page->bandSlider(3, S::Freq)->value(), 20);
    EXPECT_EQ(page->bandSlider(3, S::Q)->value(), 0.1);
    EXPECT_EQ(page->bandSlider(3, S::Gain)->value(), 20);
    // The lowest frequency lies at the left edge and the highest gain at the top, so the clamped
    // 20 Hz and +20 dB give the origin.
    EXPECT_EQ(page->handle(3)->lastPosition(), QPointF(0, 0));
    EXPECT_EQ(page->bandSlider(4, S::Freq)->value(),
              1600);                                      // NaN: Band 3's default
    EXPECT_EQ(page->bandSlider(4, S::Q)->value(), 0.71);  // -infinity: the default
    EXPECT_EQ(page->bandSlider(4, S::Gain)->value(), 0);  // infinity: the default
    EXPECT_FALSE(page->bandSwitch(1)->selected());        // 0.5 is not on
    EXPECT_FALSE(page->handle(1)->isVisible());
    EXPECT_EQ(page->outputChoice()->currentText(), QStringLiteral("Unbalanced Output"));
    EXPECT_EQ(page->volumeSlider()->value(), 100);
    const VNGlobalEQPainter* painter = page->curveView()->painter();
    ASSERT_NE(painter, nullptr);
    EXPECT_FALSE(painter->sumPieces().isEmpty());
    // A single NaN or infinity reaching the curve calculation would spread into the sum of all
    // bands, so each point of each piece is checked.
    for (const QPolygonF& piece : painter->sumPieces())
        for (const QPointF& p : piece)
            ASSERT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));

    // Setting up the controls with corrected values could trigger their change signals. This wait
    // gives such writes time to arrive before the counts are compared with zero.
    QTest::qWait(300);
    EXPECT_EQ(writesTo(MessageAddress::globalEqValue), 0);
    EXPECT_EQ(writesTo(MessageAddress::globalEqOutput), 0);
    EXPECT_EQ(writesTo(MessageAddress::globalEqSwitch), 0);
    const auto eq = unitEq();
    EXPECT_EQ(eq[12], 0.0f);
    EXPECT_EQ(eq[14], 99.0f);
    EXPECT_TRUE(std::isnan(eq[16]));
    EXPECT_EQ(sim.unit->withState([](vu::UnitState& s) { return s.eqOutput; }), 7);
    EXPECT_TRUE(mirrorEqualsUnit());
}

TEST_F(UiGlobalEqE2E, PixelProbesOfTheCurveAtComputedPoints)
{
    VNGlobalEQ* page = openPage("");  // the factory EQ: every band off
    ASSERT_NE(page, nullptr);
    EQCurveView* view = page->curveView();
    const QColor accent = VNColors::app_main;
    const QRect curve = page->geometry().curveRect().toAlignedRect();
    // Counts the pixels close to the accent colour. The area is cut to the image first, so a probe
    // near the border does not read outside it.
    auto accentPixels = [&](const QImage& img, const QRect& area) {
        int n = 0;
        for (int y = std::max(0, area.top()); y <= std::min(img.height() - 1, area.bottom()); ++y)
            for (int x = std::max(0, area.left()); x <= std::min(img.width() - 1, area.right()); ++x)
                n += nearColour(img.pixelColor(x, y), accent, 24) ? 1 : 0;
        return n;
    };

    // All bands off: no accent pixel anywhere in the curve area.
    QImage img = page->curveArea()->grab().toImage();
    EXPECT_EQ(accentPixels(img, img.rect()), 0);

    // "Band 2" at 1 kHz, Q 0.71, +6 dB: the sum line passes the computed point.
    auto set = [&](int index, float v) {
        sim.unit->inject(MessageAddress::globalEqValue, vu::ByteWriter().i32(index).f32(v).take());
    };
    set(12, 1000), set(13, 0.71f), set(14, 6), set(11, 1);
    ASSERT_TRUE(waitFor([&] { return GlobalEQBands::isOn(VNGlobalEQModel::sharedInstance().values, 3); }));
    ASSERT_TRUE(waitFor(busDelivered));
    img = view->grab().toImage();
    const QPointF peak = view->curveOrigin() + view->painter()->pointForFrequency(1000, 6);
    // The square of 3 by 3 pixels allows for the computed point being rounded to whole pixels.
    EXPECT_GT(accentPixels(img, QRect(peak.toPoint() - QPoint(1, 1), QSize(3, 3))), 0) << peak.x() << "," << peak.y();
    // 30 Hz is about five octaves below the bell, where its effect has faded and the line runs at
    // 0 dB again.
    const QPointF flat = view->curveOrigin() + view->painter()->pointForFrequency(30, 0);
    EXPECT_GT(accentPixels(img, QRect(flat.toPoint() - QPoint(1, 1), QSize(3, 3))), 0);
    // Between the bell and the 0 dB line lies the band's green area, not the
    // line.
    const QPointF inside = view->curveOrigin() + view->painter()->pointForFrequency(1000, 3);
    EXPECT_EQ(accentPixels(img, QRect(inside.toPoint() - QPoint(1, 1), QSize(3, 3))), 0);
    const QColor area = img.pixelColor(inside.toPoint());
    EXPECT_GT(area.green(), area.red() + 20);
    // The handle sits on the peak.
    const QPoint handleCentre = page->handle(3)->geometry().center();
    // The peak is in the coordinates of the curve view and the handle in those of the surrounding
    // area, so the peak is shifted before the two are compared.
    const QPointF peakInArea = QPointF(view->mapTo(page->curveArea(), QPoint(0, 0))) + peak;
    EXPECT_LE(std::abs(handleCentre.x() - peakInArea.x()), 4);
    EXPECT_LE(std::abs(handleCentre.y() - peakInArea.y()), 4);

    // Two +20 dB bands at 1 kHz: the sum leaves the range and comes back; nothing
    // is drawn above the top row of the curve.
    set(16, 1000), set(17, 0.71f), set(18, 20), set(14, 20), set(15, 1);
    ASSERT_TRUE(waitFor([&] {
        return VNGlobalEQModel::sharedInstance().values[18] == 20.0 &&
               GlobalEQBands::isOn(VNGlobalEQModel::sharedInstance().values, 4);
    }));
    ASSERT_TRUE(waitFor(busDelivered));
    img = view->grab().toImage();
    EXPECT_EQ(accentPixels(img, QRect(0, 0, img.width(), curve.top())), 0);
    // The line must reach the top rows where it leaves the range. This shows that it is cut at the
    // edge and not missing altogether.
    EXPECT_GT(accentPixels(img, QRect(curve.left(), curve.top(), curve.width(), 2)), 0);
    const int x1k = int(std::lround(peak.x()));
    // Around 1 kHz the sum lies far above the range. A line here would mean that it was pressed to
    // the edge instead of being interrupted.
    EXPECT_EQ(accentPixels(img, QRect(x1k - 2, curve.top(), 5, curve.height() / 4)), 0);

    // The gain labels, top to bottom.
    QStringList texts;
    // Starts below zero so that a first label at y = 0 passes the strict comparison.
    int lastY = -1;
    for (QLabel* l : view->gainLabels()) {
        texts << l->text();
        EXPECT_GT(l->y(), lastY);
        lastY = l->y();
    }
    EXPECT_EQ(texts, QStringList({"25", "20", "15", "10", "5", "0", "-5", "-10", "-15", "-20", "-25"}));
    EXPECT_TRUE(view->grab().save(artifact(QStringLiteral("global_eq_curve_two_bands_20dB.png"))));
}

// Five bands are on, at 45, 120, 900, 3500 and 12000 Hz, with boosts and a cut, so that the
// screenshots show a curve with some shape.
const char* const kNiceEq = "eq.0 = 1\neq.1 = 45\n"
                            "eq.3 = 1\neq.4 = 120\neq.6 = 4\n"
                            "eq.11 = 1\neq.12 = 900\neq.13 = 1.2\neq.14 = -5\n"
                            "eq.19 = 1\neq.20 = 3500\neq.21 = 2\neq.22 = 6\n"
                            "eq.27 = 1\neq.28 = 12000\neq.30 = 80\neqSwitch = 1\neqOutput = 2\n";

TEST_F(UiGlobalEqE2E, ScreenshotInEnglish)
{
    VNGlobalEQ* page = openPage(kNiceEq);
    ASSERT_NE(page, nullptr);
    // Band arguments run one ahead of the printed numbers here: 3 is titled "Band 2".
    EXPECT_EQ(page->bandSwitch(3)->title(), QStringLiteral("Band 2"));
    EXPECT_TRUE(window->grab().save(artifact(QStringLiteral("global_eq_en_US.png"))));
}

TEST_F(UiGlobalEqE2E, ScreenshotInChinese)
{
    // Set before the page is opened, so that its texts are created in this language.
    VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
    VNGlobalEQ* page = openPage(kNiceEq);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->bandSwitch(3)->title(), vnTr(QStringLiteral("Band 2")));
    // If the translation were missing and the lookup returned its key, the comparison above would
    // still pass; this one would not.
    EXPECT_NE(page->bandSwitch(3)->title(), QStringLiteral("Band 2"));
    EXPECT_TRUE(window->grab().save(artifact(QStringLiteral("global_eq_zh_CN.png"))));
    // The locale is shared by the whole process, and other tests compare English texts.
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
}

TEST_F(UiGlobalEqE2E, OnTheStompNoOutputChoiceAndEverythingElseInPlace)
{
    VNGlobalEQ* page = openPage(kNiceEq, {}, "Corvane II Stomp");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->outputChoice(), nullptr);
    // The label belonging to the drop-down has to be gone too, or it would stand there without its
    // control.
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("eqForLabel")), nullptr);
    const VNGlobalEQGeometry& g = page->geometry();
    EXPECT_EQ(page->volumeSlider()->pos(), g.volumeSliderRect().topLeft().toPoint());
    EXPECT_EQ(page->switchButton()->geometry(), g.switchButtonRect().toAlignedRect());
    EXPECT_EQ(page->resetButton()->geometry(), g.resetButtonRect().toAlignedRect());
    // The comparisons above use the page's own geometry and would follow a change in it; the fixed
    // number pins the position itself.
    EXPECT_EQ(page->switchButton()->x(), 740);
    EXPECT_TRUE(window->grab().save(artifact(QStringLiteral("global_eq_stomp_en_US.png"))));
}

}  // namespace

// Uses the same socket path as openPage; the result of the run becomes the exit code.
int main(int argc, char** argv)
{
    return runEditorE2E(argc, argv, "kx264-eq-e2e", socketPath());
}
