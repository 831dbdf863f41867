/*
 * Each control test builds real widgets, mostly on a Stage, and lets their callbacks append to a
 * local vector. The test then sends events and compares the vector, the field text or probed
 * pixels with values worked out from the range and step. Typed text is committed by moving the
 * focus away, which is why many tests place a second line edit. The callbacks record and do not
 * answer with setValue(), so a control that leaves its value to its owner keeps the old one until
 * the test sets it. The hover flags, the window size and the locale outlast a test and are put
 * back.
 */
#include "vn_components_package/AnimationTimeline.h"
#include "Widgets/controls/EnableFade.h"
// The controls as a user meets them: QTest mouse, wheel and key events on the
// real widgets, pixel probes at computed points, and a screenshot of each.

#include "Widgets/controls/EQSliderWidget.h"
#include "Widgets/controls/HoverFlag.h"
#include "Widgets/controls/ImageToggleButton.h"
#include "Widgets/controls/KnobAppearance.h"
#include "Widgets/controls/NumericField.h"
#include "Widgets/controls/RotateContainer.h"
#include "Widgets/controls/SliderWidget.h"
#include "Widgets/controls/SmallPieces.h"
#include "Widgets/controls/SwitchButton.h"
#include "Widgets/controls/VNThumbShape.h"
#include "Widgets/controls/VNknobCircle.h"
#include "Widgets/controls/VnEQSlider.h"
#include "Widgets/controls/VnSlider.h"
#include "Widgets/controls/VnSliderApp.h"
#include "res/VNLocalizations.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "vn_components_package/ScreenAdapt.h"

#include <cmath>
#include <limits>

namespace {

// The category number whose knobs use the "cab" pointer picture and the amber accent probed below.
constexpr int kCab = 6;

// A dark window the control stands on, shown and active so focus works.
struct Stage
{
    QWidget window;
    Stage()
    {
        window.setAutoFillBackground(true);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, Qt::black);
        window.setPalette(pal);
        window.resize(400, 400);
    }
    template <class W>
    W* place(W* w, QPoint at = {20, 20})
    {
        // setParent() hides a widget, so show() has to follow it. The window owns the widget from
        // here on, and the test must not delete it except on purpose.
        w->setParent(&window);
        w->move(at);
        w->show();
        return w;
    }
    void show()
    {
        window.show();
        // Qt gives keyboard focus to widgets of the active window; without activation the tests on
        // hasFocus() and on committing by focus loss would not work.
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowExposed(&window);
    }
};

QImage grabOf(QWidget* w)
{
    // grab() renders at once, with no need to wait for a paint event. The fixed format makes
    // pixelColor() comparable between grabs. Probes use widget coordinates as pixel coordinates,
    // which holds at a device pixel ratio of 1.
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

bool near(QColor a, QColor b, int tolerance = 40)
{
    // Compares channel by channel and ignores alpha. With the default of 40, a red of 0xF4 (244)
    // accepts 204 and above.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The pixel whose centre lies nearest a computed point.
QPoint pixelAt(QPointF p)
{
    // Pixel n covers n up to n + 1, so 28.7 belongs to pixel 28. Rounding would pick 29, the
    // neighbour.
    return QPoint(int(std::floor(p.x())), int(std::floor(p.y())));
}

void wheel(QWidget* w, int angleDeltaY)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    // An angle delta of 120 is one notch of an ordinary mouse wheel. The event goes straight to
    // the widget, so the real cursor position plays no part and the handler has run when this
    // returns.
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, angleDeltaY), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

void leaveField(QWidget* other)
{
    // Moving the focus makes the field that had it commit its text. processEvents() then runs
    // whatever was queued by that, so the caller can check the result directly.
    other->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
}

QString artifactsDir()
{
    const QString bin = qEnvironmentVariable("VN_TEST_BIN_DIR");
    // The folder stands beside the binary directory if the environment names one, else under the
    // current directory. It is created here because saving an image does not create missing
    // folders.
    QDir out(bin.isEmpty() ? QDir::currentPath() : bin + QStringLiteral("/.."));
    out.mkpath(QStringLiteral("artifacts"));
    return out.filePath(QStringLiteral("artifacts"));
}

// ---------------------------------------------------------------- knob

TEST(KnobWidget, ArcProbesAtZeroHalfAndFull)
{
    const QColor accent = QColor::fromRgba(0xFFF4B755);
    const QColor track = KnobAppearance::trackColour();
    // The positions are fractions of the arc, from 0 at its start to 1 at its end; lit ones must
    // show the accent and dark ones the bare track.
    struct Case
    {
        double value;
        std::vector<double> lit;
        std::vector<double> dark;
    };
    // At 50 the arc ends at 0.5, so the probes stop at 0.45 and resume at 0.55, clear of the
    // blended edge.
    const Case cases[] = {{0, {}, {0.1, 0.5, 0.9}}, {50, {0.05, 0.25, 0.45}, {0.55, 0.75, 0.95}},
                          {100, {0.05, 0.5, 0.95}, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Stage s;
        auto* k = s.place(new VNknobCircle(0, kCab, QStringLiteral("Distance"), 0, 100, c.value, 1, 2,
                                           QStringLiteral("ValToStr_030"), {}));
        s.show();
        const QImage img = grabOf(k->face());
        const QRectF face(0, 0, img.width(), img.height());
        for (double a : c.lit) {
            const QPoint p = pixelAt(KnobAppearance::arcPoint(face, a));
            EXPECT_TRUE(near(img.pixelColor(p), accent)) << "lit at " << a << ": " << img.pixelColor(p).name().toStdString();
        }
        for (double a : c.dark) {
            const QPoint p = pixelAt(KnobAppearance::arcPoint(face, a));
            // The tighter tolerance of 20 keeps a faintly lit arc from passing as bare track.
            EXPECT_TRUE(near(img.pixelColor(p), track, 20)) << "dark at " << a << ": " << img.pixelColor(p).name().toStdString();
        }
        // The pointer sweeps 300 degrees over the range: 0, 150 and 300 for the three cases.
        EXPECT_DOUBLE_EQ(k->face()->pointerAngle(), c.value / 100 * 300);
    }
}

TEST(KnobWidget, KnobUsesItsCategoryColoursAndPointer)
{
    Stage s;
    auto* cab = s.place(new VNknobCircle(0, kCab, QStringLiteral("Level"), 0, 10, 1, 1, 0, QString(), {}));
    // value(1) returns an invalid colour instead of asserting if the list is too short, so a
    // missing colour fails the comparison and not the process.
    EXPECT_EQ(cab->colours().value(1), QColor::fromRgba(0xECF4B755));
    EXPECT_EQ(cab->face()->pointerAsset(), QStringLiteral("assets/image/Module/edit_knob_pointer_cab.png"));
    // -1 stands for no category and gets the general pointer, while a number the catalogue does
    // not know (99, below) gets the category file name with an empty category part. The two cases
    // must stay apart.
    auto* none = s.place(new VNknobCircle(0, -1, QStringLiteral("X"), 0, 10, 1, 1, 0, QString(), {}));
    EXPECT_EQ(none->face()->pointerAsset(), QStringLiteral("assets/image/Module/knob_pointer.png"));
    EXPECT_EQ(none->colours().size(), 3);
    auto* lost = s.place(new VNknobCircle(0, 99, QStringLiteral("X"), 0, 10, 1, 1, 0, QString(), {}));
    EXPECT_EQ(lost->face()->pointerAsset(), QStringLiteral("assets/image/Module/edit_knob_pointer_.png"));
    auto* pre = s.place(new VNknobCircle(0, 5, QStringLiteral("X"), 0, 10, 1, 1, 0, QString(), {}));
    EXPECT_EQ(pre->face()->pointerAsset(), QStringLiteral("assets/image/Module/edit_knob_pointer_pre_amp.png"));
}

TEST(KnobWidget, DragUpReportsEachStepAndTheFieldFollows)
{
    Stage s;
    std::vector<double> got;
    std::vector<std::pair<bool, double>> drags;
    auto* k = s.place(new VNknobCircle(0, kCab, QStringLiteral("Mix"), 0, 100, 50, 1, 3, QStringLiteral("ValToStr_030"),
                                       [&](double v) { got.push_back(v); },
                                       [&](bool down, double v, int index) {
                                           // The index given to the constructor comes back with
                                           // both the press and the release report.
                                           EXPECT_EQ(index, 3);
                                           drags.push_back({down, v});
                                       }));
    s.show();
    QWidget* face = k->face();
    const QPoint c = face->rect().center();
    QTest::mousePress(face, Qt::LeftButton, {}, c);
    // Ten moves of one pixel upwards with a step of 1 must give ten reports, 51 to 60, with none
    // skipped or merged.
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(face, c - QPoint(0, i));
    // The height equals that of the last move, so the total upward travel stays 10 pixels and the
    // vector gets no eleventh entry.
    QTest::mouseMove(face, c + QPoint(30, -10)); // sideways turns nothing
    QTest::mouseRelease(face, Qt::LeftButton, {}, c + QPoint(30, -10));
    EXPECT_EQ(got, (std::vector<double>{51, 52, 53, 54, 55, 56, 57, 58, 59, 60}));
    EXPECT_EQ(k->field()->text(), QStringLiteral("60%"));
    ASSERT_EQ(drags.size(), 2u);
    // The press reports the value before the turn and the release the one after it, so an owner
    // can tell where a drag began and ended.
    EXPECT_EQ(drags[0], std::make_pair(true, 50.0));
    EXPECT_EQ(drags[1], std::make_pair(false, 60.0));
}

TEST(KnobWidget, WheelOverTheFaceAndTheHoverFlag)
{
    Stage s;
    std::vector<double> got;
    auto* k = s.place(new VNknobCircle(0, kCab, QStringLiteral("Time"), 1, 2000, 400, 1, 0,
                                       QStringLiteral("ValToStr_025"), [&](double v) { got.push_back(v); }));
    s.show();
    wheel(k->face(), 120);
    // Eight pieces of 15 add up to 120, one full notch, so they must produce a single report and
    // not eight.
    for (int i = 0; i < 8; ++i)
        wheel(k->face(), 15); // one notch in high-resolution pieces
    EXPECT_EQ(got.size(), 2u);
    // The range is 1999 wide and a tenth of it is 199.9; 400 + 199.9 = 599.9, which the step of 1
    // turns into 600.
    EXPECT_EQ(got.at(0), 600); // 10 % of the range, quantised to the step
    EXPECT_EQ(k->field()->text(), k->logic().textOf(got.back()));

    // The flag does not belong to this knob, so the test first makes sure it starts cleared, and
    // the leave event clears it again for the tests after it.
    EXPECT_FALSE(rotateContainer::knobHover().value());
    // The enter and leave events are built by hand, so the result does not depend on where the
    // real cursor is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(k->face(), &enter);
    EXPECT_TRUE(rotateContainer::knobHover().value());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(k->face(), &leave);
    EXPECT_FALSE(rotateContainer::knobHover().value());
}

TEST(KnobWidget, TypedValueCommitsOnLeavingAndUntouchedReportsOnce)
{
    Stage s;
    std::vector<double> got;
    auto* k = s.place(new VNknobCircle(0, kCab, QStringLiteral("Mix"), 0, 100, 30, 1, 2, QString(),
                                       [&](double v) { got.push_back(v); }));
    auto* other = s.place(new QLineEdit, {200, 300});
    s.show();
    k->field()->setFocus(Qt::MouseFocusReason);
    k->field()->selectAll();
    QTest::keyClicks(k->field(), QStringLiteral("999"));
    leaveField(other);
    // 999 lies above the range and comes back as its maximum, in the report, in the field and in
    // value().
    EXPECT_EQ(got, std::vector<double>{100});
    EXPECT_EQ(k->field()->text(), QStringLiteral("100"));
    EXPECT_EQ(k->value(), 100);

    got.clear();
    k->field()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    leaveField(other);
    // Leaving the field without typing still reports the current value, and does so once; a second
    // entry here would mean the commit ran twice.
    EXPECT_EQ(got, std::vector<double>{100});

    // Letters and a sixth character never reach the field ("100.0" is five).
    got.clear();
    k->field()->setFocus(Qt::MouseFocusReason);
    k->field()->selectAll();
    // x and y are dropped, which leaves 1, 2, the point, 5 and 5. That fills the five places, so
    // the last 5 is refused.
    QTest::keyClicks(k->field(), QStringLiteral("1x2.5y55"));
    EXPECT_EQ(k->field()->text(), QStringLiteral("12.55"));
    leaveField(other);
    // The step is 1, so the typed 12.55 is reported as the whole number 13.
    EXPECT_EQ(got, std::vector<double>{13});
}

TEST(KnobWidget, ALongPressOnTheFaceGivesTheFieldTheFocus)
{
    Stage s;
    auto* k = s.place(new VNknobCircle(0, kCab, QStringLiteral("Mix"), 0, 100, 30, 1, 2, QString(), {}));
    s.show();
    // The short press time keeps the test fast; the wait below ends as soon as the focus has moved
    // and gives up after one second.
    k->face()->setLongPressMs(5);
    QTest::mousePress(k->face(), Qt::LeftButton, {}, k->face()->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return k->field()->hasFocus(); }, 1000));
    // The release ends the press before the Stage is torn down.
    QTest::mouseRelease(k->face(), Qt::LeftButton, {}, k->face()->rect().center());
}

TEST(KnobWidget, ATurnWhileTypingWinsAndTheTypedTextIsNeverSent)
{
    Stage s;
    std::vector<double> got;
    auto* k = s.place(new VNknobCircle(0, kCab, QStringLiteral("Mix"), 0, 100, 30, 1, 2, QString(),
                                       [&](double v) { got.push_back(v); }));
    auto* other = s.place(new QLineEdit, {200, 300});
    s.show();
    k->field()->setFocus(Qt::MouseFocusReason);
    k->field()->selectAll();
    // 77 now stands in the field uncommitted. The turn that follows must discard it, or leaving
    // the field would send 77 after the turned value.
    QTest::keyClicks(k->field(), QStringLiteral("77"));
    const QPoint c = k->face()->rect().center();
    QTest::mousePress(k->face(), Qt::LeftButton, {}, c);
    // One move of 2 pixels gives one report of 30 + 2 = 32, not one report for each step passed.
    QTest::mouseMove(k->face(), c - QPoint(0, 2));
    QTest::mouseRelease(k->face(), Qt::LeftButton, {}, c - QPoint(0, 2));
    leaveField(other);
    QApplication::processEvents();
    EXPECT_EQ(got, std::vector<double>{32});
    // The turn itself takes the focus away from the field, so the field can show the turned value
    // again.
    EXPECT_FALSE(k->field()->hasFocus());
    EXPECT_EQ(k->field()->text(), QStringLiteral("32"));
}

TEST(KnobWidget, ARebuildDoesNotEraseTextBeingTyped)
{
    Stage s;
    auto* k = s.place(new VNknobCircle(0, kCab, QStringLiteral("Mix"), 0, 100, 30, 1, 2, QString(), {}));
    s.show();
    k->field()->setFocus(Qt::MouseFocusReason);
    k->field()->selectAll();
    QTest::keyClicks(k->field(), QStringLiteral("4"));
    k->setValue(70); // a notice from the unit arrives mid-typing
    EXPECT_EQ(k->field()->text(), QStringLiteral("4"));
    // The new value is held at once although the field still shows the typed text, so the two may
    // differ until the typing ends.
    EXPECT_EQ(k->value(), 70);
    k->setValue(250); // out of range: shown as min, nothing sent
    // A value from outside falls back to the minimum, 0, and is not clamped to 100. Typed text
    // behaves differently: 999 became the maximum in the test above.
    EXPECT_EQ(k->value(), 0);
}

TEST(KnobWidget, DestroyingAFocusedKnobCommitsNothing)
{
    Stage s;
    int calls = 0;
    auto* k = s.place(new VNknobCircle(0, kCab, QStringLiteral("Mix"), 0, 100, 30, 1, 2, QString(),
                                       [&](double) { ++calls; }));
    s.show();
    k->field()->setFocus(Qt::MouseFocusReason);
    // Leaves changed, uncommitted text in a focused field, the state in which the loss of focus
    // during deletion could set off a commit.
    QTest::keyClicks(k->field(), QStringLiteral("5"));
    delete k;
    // Would also run a commit that had been queued and not called directly.
    QApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

// ---------------------------------------------------------------- sliders

TEST(SliderAppWidget, WheelDragAndEditor)
{
    Stage s;
    std::vector<double> got;
    VnSliderApp::Settings set;
    set.min = 40;
    set.max = 300;
    set.value = 120;
    set.labelWidth = 45;
    auto* slider = s.place(new VnSliderApp(set, [&](double v) { got.push_back(v); }));
    // At this width the label takes the last 45 pixels, from 255 to 300, and the slider the first
    // 246.
    slider->resize(300, 22);
    auto* other = s.place(new QLineEdit, {200, 300});
    s.show();
    // A tap on the label opens the editor; 30 ms later it has the focus.
    QTest::mouseClick(slider, Qt::LeftButton, {}, slider->labelRect().center().toPoint());
    EXPECT_TRUE(slider->editing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->editor()->hasFocus(); }, 1000));
    // The editor fills its text when the focus arrives, so this is checked after the wait and not
    // right after the click.
    EXPECT_EQ(slider->editor()->text(), QStringLiteral("120"));
    slider->editor()->selectAll();
    QTest::keyClicks(slider->editor(), QStringLiteral("5a00"));
    leaveField(other);
    // The text holds a stray letter and would read as 500 without it; one report of the upper
    // limit, 300, must come out.
    EXPECT_EQ(got, std::vector<double>{300});
    EXPECT_FALSE(slider->editing());

    got.clear();
    // The callback did not store the 300, so the slider still holds 120 until it is set here.
    slider->setValue(300);
    wheel(slider, 120);
    // At the upper limit a notch upwards has nowhere to go and must stay silent. From 299, below,
    // the notch is cut short at 300 and reported once.
    EXPECT_TRUE(got.empty());
    slider->setValue(299);
    wheel(slider, 120);
    EXPECT_EQ(got, std::vector<double>{300});

    got.clear();
    const double x = slider->xForValue(100.4);
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(int(std::round(x)), slider->height() / 2));
    ASSERT_EQ(got.size(), 1u);
    // The range of 260 lies on fewer than 246 pixels, so one pixel is worth more than one unit.
    // Rounding x to a whole pixel may move the value by over half a unit, hence the tolerance of
    // 1.
    EXPECT_NEAR(got[0], 101, 1.0);

    // The unit's unset value is shown at the range's end, never reported.
    got.clear();
    slider->setValue(-1.0);
    EXPECT_EQ(slider->value(), 40);
    // clamp would pass NaN through, so the label's "40" shows that it was caught before it was
    // stored.
    slider->setValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(slider->getValueDescription(), QStringLiteral("40"));
    EXPECT_TRUE(got.empty());

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(slider, &enter);
    EXPECT_TRUE(vn_slider_app::sliderMouseOnScroll().value());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(slider, &leave);
    EXPECT_FALSE(vn_slider_app::sliderMouseOnScroll().value());
}

TEST(SliderWidgetWidget, ValueBoxTypingAndMute)
{
    Stage s;
    std::vector<double> got;
    auto* slider = s.place(new SliderWidget(QStringLiteral("Level"), -61, 20, 0, 200, 600,
                                            [&](double v) { got.push_back(v); }), {0, 0});
    auto* other = s.place(new QLineEdit, {200, 300});
    s.show();
    NumericField* box = slider->valueBox();
    box->setFocus(Qt::MouseFocusReason);
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("-999"));
    // Three characters fit: two for the maximum of 20 and one for the minus sign that the negative
    // minimum allows. The last 9 is refused.
    EXPECT_EQ(box->text(), QStringLiteral("-99"));
    leaveField(other);
    // -99 lies below the range and is brought to -61, the minimum, which the box shows as a word
    // and not as a number.
    EXPECT_EQ(got, std::vector<double>{-61});
    EXPECT_EQ(box->text(), QStringLiteral("Mute"));

    got.clear();
    box->setFocus(Qt::MouseFocusReason);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    leaveField(other);
    // An emptied box commits 0; it neither keeps the previous -61 nor stays silent.
    EXPECT_EQ(got, std::vector<double>{0});

    got.clear();
    const QPoint at(int(std::round(slider->xForValue(-60.19))), int(slider->sliderRect().center().y()));
    QTest::mouseClick(slider, Qt::LeftButton, {}, at);
    ASSERT_EQ(got.size(), 1u);
    // -60.19 is 0.81 above the minimum, one hundredth of the range of 81. The click fell on a
    // whole pixel, so a match within 1e-9 means that the value was snapped to that hundredth.
    EXPECT_NEAR(got[0], -60.19, 1e-9);
    // The report keeps its decimals while the box shows a whole number.
    EXPECT_EQ(box->text(), QStringLiteral("-60"));
}

// The factory's widths (0.2 and 0.6 of the window's width) are parts of the
// control's own width, which its owner gives it: wide, the parts as laid out
// for a whole window's width; narrow, the value box keeps the room its widest
// text needs and the slider gives way, so nothing runs past the right edge.
TEST(SliderWidgetWidget, PartsOfItsOwnWidthAndTheValueBoxAlwaysInside)
{
    struct Case {
        QSize window;
        // The pairs cover a control as wide as its window, one of about half that width, and one
        // too narrow for its parts at their given sizes.
        int width;
    } cases[] = {{{1300, 740}, 1300}, {{1920, 1080}, 1920}, {{1300, 740}, 700}, {{1920, 1080}, 1100},
                 {{1300, 740}, 300},  {{1920, 1080}, 240}};
    for (const Case& c : cases) {
        // Must come before the control is built, whose height follows the window's: 0.06 of 740 is
        // 44.4 and gives 44, and 0.06 of 1080 is 64.8 and gives 65.
        ScreenAdapt::setWindowSize(c.window);
        QWidget window;
        window.resize(c.window);
        auto* slider = new SliderWidget(QStringLiteral("Volume"), -61, 100, 0, 0.2 * c.window.width(),
                                        0.6 * c.window.width(), {}, &window);
        slider->resize(c.width, slider->height());
        window.show();
        QApplication::processEvents();
        const double w = c.width;
        // The text goes into the message of each check, as the loop would otherwise not tell which
        // size failed.
        const QString at = QStringLiteral("%1 wide in %2").arg(c.width).arg(c.window.width());
        EXPECT_EQ(slider->height(), int(std::round(0.06 * c.window.height()))) << at.toStdString();
        EXPECT_NEAR(slider->sliderRect().left(), 0.2 * w, 1e-6) << at.toStdString();
        const QRect box = slider->valueBox()->geometry();
        EXPECT_GE(box.left(), slider->sliderRect().right()) << at.toStdString();
        // QRect::right() is the last pixel inside the box, so the limit is the width less one.
        EXPECT_LE(box.right(), c.width - 1) << at.toStdString();
        const QFontMetrics fm(slider->valueBox()->font());
        // Both texts are measured in the box's own font, because either of them can be the wider
        // one depending on the font.
        EXPECT_GE(box.width(), fm.horizontalAdvance(QStringLiteral("Mute"))) << at.toStdString();
        EXPECT_GE(box.width(), fm.horizontalAdvance(QStringLiteral("-61"))) << at.toStdString();
        // The thumb at either end stays on the control.
        EXPECT_GE(slider->xForValue(-61) - 15 * c.window.width() / 1300.0, -0.5) << at.toStdString();
        EXPECT_LE(slider->xForValue(100), box.left()) << at.toStdString();
        // The given parts hold when 0.08 of the width is enough for the box: 104 pixels at 1300,
        // but 24 at 300. The box then starts at 0.82, which is 0.2 + 0.6 and a gap of 0.02.
        if (0.08 * w >= box.width() - 1) {
            // Room enough: the parts as given.
            EXPECT_NEAR(slider->sliderRect().width(), 0.6 * w, 1) << at.toStdString();
            EXPECT_NEAR(box.x(), 0.82 * w, 1) << at.toStdString();
        }
    }
    // The window size is shared by the whole process; later tests expect the 1300 by 740 one. The
    // checks above do not end the test on failure, so this line is still reached.
    ScreenAdapt::setWindowSize(QSize(1300, 740));
}

TEST(EqBandWidget, ThumbProbeWheelAndField)
{
    Stage s;
    std::vector<double> got;
    auto* eq = s.place(new VnEQSlider(-12, 12, 0, QStringLiteral("400Hz"), [&](double v) { got.push_back(v); }));
    // At a height of 240 the slider area runs from 24 to 216, which puts its middle, and the thumb
    // for the value 0, at y = 120.
    eq->setFixedHeight(240);
    auto* other = s.place(new QLineEdit, {200, 300});
    s.show();
    const QImage img = grabOf(eq);
    const QPoint c = pixelAt(eq->thumbCentre());
    // The cyan line in the middle, the inner grip, then the outer grip.
    EXPECT_TRUE(near(img.pixelColor(c), QColor::fromRgba(0xFF53DFDB), 30)) << img.pixelColor(c).name().toStdString();
    EXPECT_TRUE(near(img.pixelColor(c + QPoint(5, 0)), QColor::fromRgba(0xFF313131), 12));
    EXPECT_TRUE(near(img.pixelColor(c + QPoint(9, 0)), QColor::fromRgba(0xFF161618), 12));
    EXPECT_TRUE(near(img.pixelColor(c + QPoint(0, -11)), QColor::fromRgba(0xFF161618), 12));
    // Middle of the range: the thumb sits half-way up the slider area.
    EXPECT_NEAR(c.y(), eq->sliderRect().center().y(), 2);

    wheel(eq, 120);
    // One notch moves the band by 1 and reports it once; unlike VnSliderApp, this slider stores
    // the new value itself, so the field follows without the owner.
    EXPECT_EQ(got, std::vector<double>{1});
    EXPECT_EQ(eq->field()->text(), QStringLiteral("1"));

    got.clear();
    eq->field()->setFocus(Qt::MouseFocusReason);
    eq->field()->selectAll();
    QTest::keyClicks(eq->field(), QStringLiteral("20"));
    leaveField(other);
    // 20 lies above the range of -12 to 12 and is reported and shown as 12.
    EXPECT_EQ(got, std::vector<double>{12});
    EXPECT_EQ(eq->field()->text(), QStringLiteral("12"));

    got.clear();
    // One pixel above the lower edge is still inside the slider area and close to the minimum, as
    // the slider grows upwards. The loose bound leaves room for where the track really begins.
    const int y = int(std::round(eq->sliderRect().bottom() - 1));
    QTest::mouseClick(eq, Qt::LeftButton, {}, QPoint(eq->width() / 2, y));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_LT(got[0], -11);
}

TEST(EQSliderWidgetWidget, GainFieldRefusesAFifthCharacterAndKeepsTypedText)
{
    Stage s;
    std::vector<double> got;
    EQSliderWidget::Properties p;
    p.conversionId = QStringLiteral("ValToStr_140");
    p.min = -20;
    p.max = 20;
    p.value = -3;
    p.width = 300;
    p.height = 30;
    p.onChanged = [&](double v) { got.push_back(v); };
    auto* eq = s.place(new EQSliderWidget(p));
    EXPECT_EQ(eq->field()->text(), QStringLiteral("-3dB"));
    // With a converted text the cursor starts at the end, after the unit: "-3dB" has four
    // characters.
    EXPECT_EQ(eq->field()->cursorPosition(), 4);
    EQSliderWidget::Properties percent = p;
    percent.conversionId.clear();
    percent.symbol = QStringLiteral("%");
    percent.min = 0;
    percent.max = 100;
    percent.value = 70;
    // This one is never placed on the Stage; its starting text and cursor can be read without
    // showing it.
    EQSliderWidget withSymbol(percent);
    EXPECT_EQ(withSymbol.field()->text(), QStringLiteral("70%"));
    EXPECT_EQ(withSymbol.field()->cursorPosition(), 2); // before the symbol
    auto* other = s.place(new QLineEdit, {200, 300});
    s.show();
    eq->field()->setFocus(Qt::MouseFocusReason);
    eq->field()->selectAll();
    QTest::keyClicks(eq->field(), QStringLiteral("-12.5"));
    // The limit is four characters, as many as "20.0" has, and the minus sign counts as one of
    // them. The final 5 is therefore refused.
    EXPECT_EQ(eq->field()->text(), QStringLiteral("-12."));
    // The rebuilt value neither replaces the typed text nor wins over it: leaving the field
    // commits -12, not 4.
    eq->setValue(4); // the creator rebuilds mid-typing
    EXPECT_EQ(eq->field()->text(), QStringLiteral("-12."));
    leaveField(other);
    EXPECT_EQ(got, std::vector<double>{-12});
    EXPECT_EQ(eq->field()->text(), QStringLiteral("-12dB"));

    got.clear();
    QTest::mouseClick(eq, Qt::LeftButton, {}, QPoint(int(eq->xForValue(10)), 15));
    ASSERT_EQ(got.size(), 1u);
    // The x is cut to a whole pixel, so the value may lie slightly off 10.
    EXPECT_NEAR(got[0], 10, 1);
    // A slider that is not editable must ignore the same kind of click that has just worked.
    eq->setEditable(false);
    got.clear();
    QTest::mouseClick(eq, Qt::LeftButton, {}, QPoint(int(eq->xForValue(-10)), 15));
    EXPECT_TRUE(got.empty());
}

TEST(VnSliderWidget, ReportsEveryValueUnrounded)
{
    Stage s;
    std::vector<double> got;
    auto* sl = s.place(new VnSlider(QStringLiteral("Min"), 0, 100, 0, 2.2, QString(),
                                    [&](double v) { got.push_back(v); }));
    sl->resize(240, sl->sizeHint().height());
    s.show();
    // The text rounds up at precision 0: 2.2 is shown as 3, not as 2.
    EXPECT_EQ(sl->getValueDescription(), QStringLiteral("3"));
    const int y = int(sl->barRect().center().y());
    QTest::mousePress(sl, Qt::LeftButton, {}, QPoint(int(sl->xForValue(20)), y));
    // One pixel further is enough for a second report; the release adds none, which gives the two
    // entries checked below.
    QTest::mouseMove(sl, QPoint(int(sl->xForValue(20)) + 1, y));
    QTest::mouseRelease(sl, Qt::LeftButton, {}, QPoint(int(sl->xForValue(20)) + 1, y));
    ASSERT_EQ(got.size(), 2u);
    // 100 units lie on at most 240 pixels, so a whole pixel rarely meets a whole value. The report
    // must carry that fraction on.
    EXPECT_NE(got[0], std::round(got[0]));
}

TEST(VnSliderWidget, TheTrackFadesBetweenEnabledAndDisabledAndTurnsBackMidWay)
{
    EXPECT_EQ(EnableFade::spec().durationMs, 75);
    // With the manual clock, time passes when advance() is called and at no other moment, so the
    // fade can be stopped at an exact point. It is created before the slider, whose fade must run
    // on it.
    ManualClockScope clock;
    Stage s;
    auto* sl = s.place(new VnSlider(QStringLiteral("Min"), 0, 100, 0, 60, QString(), [](double) {}));
    sl->resize(240, sl->sizeHint().height());
    s.show();
    // The fade is a child object of the slider, so it can be found by its type alone.
    auto* fade = sl->findChild<EnableFade*>();
    ASSERT_NE(fade, nullptr);
    // A point on the filled part of the track, away from the thumb.
    const QPoint onTrack(int(sl->xForValue(20)), int(sl->barRect().center().y()));
    const QColor lit = grabOf(sl).pixelColor(onTrack);
    grabOf(sl).save(artifactsDir() + QStringLiteral("/anim_slider_enable_0_start.png"));
    sl->setEnabled(false);
    EXPECT_EQ(fade->amount(), 1.0);
    clock.advance(37);
    // 37 of 75 ms are gone, so the amount is 1 - 0.4933 = 0.5067.
    EXPECT_NEAR(fade->amount(), 1 - 37 / 75.0, 1e-9);
    const QColor half = grabOf(sl).pixelColor(onTrack);
    grabOf(sl).save(artifactsDir() + QStringLiteral("/anim_slider_enable_1_middle.png"));
    // Enabled again half way: back from there.
    sl->setEnabled(true);
    EXPECT_NEAR(fade->amount(), 1 - 37 / 75.0, 1e-9);
    clock.advance(37);
    // Turning back starts from 0.5067 and the 37 ms add 0.4933, which reaches 1 exactly. A fade
    // that restarted from 0 would stand at about half here.
    EXPECT_EQ(fade->amount(), 1.0);
    sl->setEnabled(false);
    clock.advance(75);
    EXPECT_EQ(fade->amount(), 0.0);
    const QColor off = grabOf(sl).pixelColor(onTrack);
    grabOf(sl).save(artifactsDir() + QStringLiteral("/anim_slider_enable_2_end.png"));
    // The middle grab must differ from both ends; otherwise the colours would jump and not fade.
    EXPECT_NE(lit, off);
    EXPECT_NE(half, lit);
    EXPECT_NE(half, off);
}

// ---------------------------------------------------------------- switches and buttons

TEST(SwitchButtonWidget, TapFlipsThePictureAndReports)
{
    Stage s;
    std::vector<bool> got;
    auto* sw = s.place(new SwitchButton(QStringLiteral("assets/image/Switch/edit_btn_para_on_dly.png"),
                                        QStringLiteral("Sync"), QStringLiteral("assets/image/Switch/edit_btn_para_off.png"),
                                        [&](bool v) { got.push_back(v); }, true));
    s.show();
    // A point at 73 % of the picture's width lies on the white knob when the switch is on and
    // beside it when it is off, so one probe tells the states apart.
    const QPoint knobOn = (sw->imageRect().topLeft() + QPointF(sw->imageRect().width() * 0.73,
                                                                sw->imageRect().height() / 2)).toPoint();
    EXPECT_TRUE(near(grabOf(sw).pixelColor(knobOn), Qt::white, 10));
    QTest::mouseClick(sw, Qt::LeftButton, {}, sw->imageRect().center().toPoint());
    // The picture flips by the tap itself, with a callback that merely records.
    EXPECT_EQ(sw->shownImage(), sw->offImage());
    EXPECT_FALSE(near(grabOf(sw).pixelColor(knobOn), Qt::white, 10));
    QTest::mouseClick(sw, Qt::LeftButton, {}, sw->imageRect().center().toPoint());
    EXPECT_EQ(got, (std::vector<bool>{false, true}));
    EXPECT_EQ(sw->shownImage(), sw->onImage());
}

TEST(ImageToggleButtonWidget, TwoStatesProbedAndTapped)
{
    Stage s;
    std::vector<std::pair<bool, int>> got;
    auto* b = s.place(new ImageToggleButton(QStringLiteral("assets/image/Nav/nav_btn_drum_play.png"),
                                            QStringLiteral("Band 2"), 60, 45,
                                            [&](bool on, int i) { got.push_back({on, i}); }, false, 2));
    s.show();
    // The play picture's white triangle, centred in the 60 x 22.5 box.
    const QPoint inPicture(28, 11);
    const QImage off = grabOf(b);
    // The unselected picture is drawn at 40 % over the black window, so white comes out as about
    // 102.
    EXPECT_NEAR(off.pixelColor(inPicture).red(), int(0.4 * 255), 20);
    EXPECT_EQ(b->titleColour(), QColor::fromRgba(0xFF666666));
    // This point lies in the lower half, on the title and not on the picture, so it also shows
    // that the title can be tapped.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(30, 30));
    const QImage on = grabOf(b);
    EXPECT_GT(on.pixelColor(inPicture).red(), 240);
    EXPECT_EQ(b->titleColour(), QColor::fromRgba(0xFFCCCCCC));
    // The report carries the new state and the index 2 given to the constructor.
    EXPECT_EQ(got, (std::vector<std::pair<bool, int>>{{true, 2}}));
    // Some title pixel is drawn in the selected grey.
    bool titleSeen = false;
    const QRect t = b->titleRect().toRect();
    // Which pixels a letter covers depends on the font, so the title area is searched until one
    // pixel has nearly the full text colour.
    for (int y = t.top(); y < t.bottom() && !titleSeen; ++y)
        for (int x = t.left(); x < t.right() && !titleSeen; ++x)
            titleSeen = near(on.pixelColor(x, y), QColor::fromRgba(0xFFCCCCCC), 8);
    EXPECT_TRUE(titleSeen);
}

TEST(SmallPieces, TextElidesDividerAndMeterPlace)
{
    Stage s;
    auto* t = s.place(new VNText(QStringLiteral("A very long parameter name that does not fit")));
    t->resize(80, 20);
    // 0x2026 is the single ellipsis character, which Qt puts at the end of text elided on the
    // right.
    EXPECT_TRUE(t->shownText().endsWith(QChar(0x2026)));
    auto* d = s.place(new VnDivider);
    d->resize(100, 1);
    s.show();
    // The line is one pixel high, so row 0 is all there is to probe.
    EXPECT_EQ(grabOf(d).pixelColor(50, 0), QColor::fromRgba(0xFF222222));
    VNGradientProgress meter;
    EXPECT_EQ(meter.size(), QSize(10, 200));
    auto* slider = new VnSlider(QStringLiteral("Max"), 0, 10, 0, 3, QString(), {});
    VNUnderLineListTile tile(slider);
    EXPECT_EQ(tile.content(), slider);
    ASSERT_NE(tile.divider(), nullptr);
    auto* child = new QLabel(QStringLiteral("kept"));
    KeepAliveWrapper keep(true, child);
    // Built with true, the wrapper must not allow its child to be let go.
    EXPECT_FALSE(keep.releasable());
    EXPECT_EQ(keep.child(), child);
}

// ---------------------------------------------------------------- gallery

QWidget* gallery()
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(0xFF161616));
    page->setPalette(pal);
    auto* grid = new QVBoxLayout(page);
    grid->setContentsMargins(16, 16, 16, 16);

    auto* knobs = new QHBoxLayout;
    // One row for each knob: steps from 0.01 to 1, values at the lower and upper limits as well as
    // between, and one knob without a category (-1).
    const struct { int cat; const char* name; double min, max, value, step; const char* conv; } ks[] = {
        {10, "Time", 1, 2000, 400, 1, "ValToStr_025"}, {9, "Rate", 0.1, 10, 1.2, 0.01, "ValToStr_032"},
        {6, "Distance", 0, 12, 6, 0.5, "ValToStr_071"}, {4, "Gain", 0, 10, 10, 0.1, ""},
        {3, "Drive", 0, 100, 0, 1, "ValToStr_030"}, {-1, "Level", -12, 12, -1, 0.5, "ValToStr_167"}};
    for (const auto& k : ks)
        knobs->addWidget(new VNknobCircle(0, k.cat, QString::fromLatin1(k.name), k.min, k.max, k.value, k.step, 0,
                                          QString::fromLatin1(k.conv), {}));
    knobs->addWidget(new VNknobCircle(2, 10, QStringLiteral("Note"), 0, 10, 4, 1, 0, QStringLiteral("0x99999999"), {}));
    knobs->addStretch(1);
    grid->addLayout(knobs);

    auto* row = new QHBoxLayout;
    // Only the first entry names std::pair; the plain braces after it take its type.
    for (const auto& [v, label] : {std::pair{3.0, "100Hz"}, {-7.0, "400Hz"}, {12.0, "1.6kHz"}}) {
        auto* eq = new VnEQSlider(-12, 12, v, QString::fromLatin1(label), {});
        eq->setFixedHeight(200);
        row->addWidget(eq);
    }
    row->addSpacing(20);
    row->addWidget(new SwitchButton(QStringLiteral("assets/image/Switch/edit_btn_para_on_dly.png"), QStringLiteral("Sync"),
                                    QStringLiteral("assets/image/Switch/edit_btn_para_off.png"), {}, true));
    row->addWidget(new SwitchButton(QStringLiteral("assets/image/Switch/edit_btn_para_on_mod.png"), QStringLiteral("Listen"),
                                    QStringLiteral("assets/image/Switch/edit_btn_para_off.png"), {}, false));
    row->addWidget(new ImageToggleButton(QStringLiteral("assets/image/Nav/nav_btn_drum_play.png"),
                                         VNLocalizations::tr(QStringLiteral("On")), 60, 45, {}, true, 0));
    row->addWidget(new ImageToggleButton(QStringLiteral("assets/image/Nav/nav_btn_drum_play.png"),
                                         VNLocalizations::tr(QStringLiteral("Off")), 60, 45, {}, false, 1));
    auto* col = new QVBoxLayout;
    SliderAppLogic::Labels panLabels;
    panLabels.midString = VNLocalizations::tr(QStringLiteral("Center"));
    panLabels.lessThanPrefix = QStringLiteral("L");
    panLabels.moreThanPrefix = QStringLiteral("R");
    panLabels.lessMidValueIgnoreNegative = true;
    VnSliderApp::Settings vol;
    vol.value = 72;
    VnSliderApp::Settings panSet;
    // The range is even about 0, so the value -20 falls in the lower half and uses the label
    // settings for values below the middle.
    panSet.min = -50;
    panSet.max = 50;
    panSet.value = -20;
    panSet.labels = panLabels;
    panSet.barHeight = 16;
    panSet.trackHeight = 8;
    panSet.inactiveColor = Qt::black;
    panSet.labelGap = 20;
    // Both sliders get the same width, so the differences in bar height, track height and label
    // gap can be compared in the picture.
    for (const auto& set : {vol, panSet}) {
        auto* a = new VnSliderApp(set, {});
        a->setFixedWidth(320);
        col->addWidget(a);
    }
    auto* plain = new VnSlider(VNLocalizations::tr(QStringLiteral("Min")), 0, 100, 0, 35, QStringLiteral("ValToStr_030"), {});
    plain->setFixedWidth(320);
    // The tile takes the slider as its content, so the layout gets the tile and not the slider
    // itself.
    col->addWidget(new VNUnderLineListTile(plain));
    EQSliderWidget::Properties freq;
    freq.conversionId = QStringLiteral("ValToStr_072");
    freq.min = 20;
    freq.max = 20000;
    freq.value = 1000;
    freq.width = 320;
    freq.height = 26;
    col->addWidget(new EQSliderWidget(freq));
    col->addWidget(new VNText(QStringLiteral("VNText: a line that is cut when it runs out of room")));
    col->addWidget(new VnDivider);
    row->addLayout(col);
    row->addWidget(new VNGradientProgress(200));
    row->addStretch(1);
    grid->addLayout(row);
    grid->addWidget(new SliderWidget(QStringLiteral("Mix"), -61, 20, -61, 200, 600, {}));
    grid->addStretch(1);
    return page;
}

TEST(ControlsGallery, ScreenshotsInEnglishAndChinese)
{
    for (const char* locale : {"en_US", "zh_CN"}) {
        // The page is built anew for each locale after the switch, since an existing page keeps
        // the texts it was built with.
        VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
        std::unique_ptr<QWidget> page(gallery());
        page->resize(1300, 520);
        page->show();
        // Puts the focus on the page itself, which keeps it off the value fields.
        page->setFocus();
        QApplication::processEvents();
        const QString file = artifactsDir() + QStringLiteral("/controls_%1.png").arg(QString::fromLatin1(locale));
        // What is checked is that the picture could be written; its content is not compared with
        // anything.
        EXPECT_TRUE(page->grab().save(file)) << file.toStdString();
    }
    // The locale holds for the whole process, so English is set again for whatever runs next.
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
}

} // namespace
