/*
 * Exercises the Global settings rows, pages, alerts and dialogs as live widgets: cases place them
 * in a shared window, drive them with synthetic mouse, key and event-bus input, and read the
 * result from accessors, captured link messages or pixels of a grabbed picture. The fixture
 * registers a RouteHost on that window, so alerts and prompts open there and can be counted as
 * routes. Window size, accent colour, locale, font choice, link timing, choosers and launchers are
 * process-wide. SetUp resets the size, the accent colour, the device variant and the host, so a
 * case that changes something else has to put it back before it ends. Values that a page reads
 * while it is built, such as locale, font or variant, are set before the page is made.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "GlobalTestSupport.h"
#include "vn_components_package/AnimationTimeline.h"
#include "Widgets/controls/EnableFade.h"
#include "Widgets/controls/NumericField.h"
#include "Views/Global/widgets/SettingsKitControls.h"
#include "GlobalUiSupport.h"
#include "Views/Global/DeviceLogExport.h"
#include "Views/Global/Firmware/FirmwareUpWidget.h"
#include "Views/Global/GlobalControllerWidget.h"
#include "Views/Global/GlobalWidgets.h"
#include "Views/Global/InpOutpSetWidget.h"
#include "Views/Global/ListViewCell.h"
#include "Views/Global/SoftwareSetWidget.h"
#include "Views/Global/UsbAudioWidget.h"
#include "Views/Global/WaitDialog.h"
#include "Views/Global/WebLinks.h"
#include "Widgets/controls/VnSliderApp.h"
#include "dialog/DialogHelper.h"
#include "dialog/Toast.h"
#include "model/files/VNPresetFileCodec.h"
#include "model/files/VNPresetFiles.h"
#include "provider/AppNavigator.h"
#include "res/AppPreferences.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/RouteHost.h"
#include "vn_components_package/ScreenAdapt.h"

namespace {

// A window-sized surface with the navigator the rows' pop-ups and dialogs open on.
class Surface : public ::testing::Test {
protected:
    void SetUp() override
    {
        // At this size one design unit is one pixel (a 300 unit bar is 300 wide). It is set before
        // any widget is made, so a size or accent colour left by an earlier case has no effect
        // here.
        ScreenAdapt::setWindowSize(QSize(1300, 740));
        VNColors::setAppMainColor(VNColors::kDefaultAppMain);
        window.resize(1300, 740);
        // Parented to window, which goes away with the fixture; the host member only borrows it.
        host = new RouteHost(&window);
        AppNavigator::setHost(host);
        window.show();
        // The device variant decides which rows a page offers, so a case that needs another one
        // switches it before making the page.
        useVariant(QStringLiteral("Corvane II Stage"));
    }
    void TearDown() override
    {
        // Closes prompts that a case leaves open, such as the restart prompt of the software
        // settings, while the host is still registered. The event loop then runs once so that
        // queued closing work is done before the host is taken away.
        host->popUntilFirst();
        QApplication::processEvents();
        // The navigator's host is set through a static call and outlives the fixture, so it must
        // not keep a pointer that dies with window.
        AppNavigator::setHost(nullptr);
        vn_functions::setConnectedDeviceName(QString());
    }
    // Puts w into window, shows it and lets pending layout and paint events run, so that its
    // geometry, clicks and pictures can be used on return. From then on window owns w; a case
    // deletes it itself when it has to go sooner. Widgets placed one after another lie on the same
    // spot, which does no harm as clicks and grabs go straight to the widget named.
    template <class W>
    W* place(W* w)
    {
        // setParent() hides a widget, so the show() below is needed in any case.
        w->setParent(&window);
        w->move(10, 10);
        // At least 900 x 60, and more where the hint asks for it: a hint of 200 x 80 gives 900 x
        // 80.
        w->resize(w->sizeHint().expandedTo(QSize(900, 60)));
        w->show();
        QApplication::processEvents();
        return w;
    }
    // grab() renders this widget and its children directly, so a widget covered by another still
    // gives its own picture.
    QImage shot(QWidget* w) { return w->grab().toImage(); }

    QWidget window;
    RouteHost* host = nullptr;
};

// Compares red, green and blue one by one and ignores alpha; the bound is inclusive. With the
// default of 40 a channel of 0xCC (204) accepts 164 to 244, which leaves room for blended edges at
// a probed point.
bool near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

TEST_F(Surface, SwitchRowTapsAlternateBeforeARebuildAndTintOnlyOnOne)
{
    QList<int> reported;
    // A value of 2 is drawn untinted, and the first tap on it reports 1.
    auto* two = place(GlobalWidgets::getInstance().getTextImageButWidget("48V(R)", "note", 2, [&](int v) { reported << v; }));
    EXPECT_FALSE(two->tinted());
    tapSwitch(two);
    EXPECT_EQ(reported, (QList<int>{1}));
    reported.clear();
    auto* one = place(GlobalWidgets::getInstance().getTextImageButWidget("48V(R)", "", 1, [&](int v) { reported << v; }));
    EXPECT_TRUE(one->tinted());
    // The row keeps its own switch state between taps: built with 1, three taps give 0, 1, 0
    // although nobody hands it a new value in between.
    for (int i = 0; i < 3; ++i)
        tapSwitch(one);
    EXPECT_EQ(reported, (QList<int>{0, 1, 0}));
    EXPECT_TRUE(one->tinted());  // the tint follows a rebuild only
    // Pixel probe: the switch's knob is drawn in the accent colour when on, grey when off.
    const QImage on = shot(one->tapArea());
    const QImage off = shot(two->tapArea());
    // The point is worked out from one's tap area and used on both pictures, which holds as long
    // as the two tap areas are equal in size.
    const QPoint knob(qRound(one->tapArea()->width() * 0.68), one->tapArea()->height() / 2);
    EXPECT_TRUE(near(on.pixelColor(knob), VNColors::app_main)) << on.pixelColor(knob).name().toStdString();
    EXPECT_TRUE(near(off.pixelColor(knob), QColor::fromRgba(0xFFCCCCCC))) << off.pixelColor(knob).name().toStdString();
}

TEST_F(Surface, ColorRowMarksOnlyItsOwnColourAndReportsTheTappedOne)
{
    qint64 chosen = 0;
    // 0xFF123456 is not among the swatches, so no swatch is marked and the index is -1; 0xFF4F78FF
    // below is the colour at index 2.
    auto* none = place(GlobalWidgets::getInstance().getColorWidget("Color", 0xFF123456, [&](qint64 c) { chosen = c; }));
    EXPECT_EQ(none->markedSwatch(), -1);
    auto* marked = place(GlobalWidgets::getInstance().getColorWidget("Color", 0xFF4F78FF, [&](qint64 c) { chosen = c; }));
    EXPECT_EQ(marked->markedSwatch(), 2);
    // The tick crosses the marked swatch at a third of its width; the others stay plain there.
    auto tickPoint = [](const QRectF& r) { return QPoint(qRound(r.left() + r.width() * 0.34), qRound(r.top() + r.height() * 0.6)); };
    const QImage img = shot(marked);
    // The tick may be off white by up to 60 per channel, while a plain swatch is a flat fill and
    // has to match within 10.
    EXPECT_TRUE(near(img.pixelColor(tickPoint(marked->swatchRect(2))), Qt::white, 60));
    EXPECT_TRUE(near(img.pixelColor(tickPoint(marked->swatchRect(1))), QColor::fromRgba(vn_functions::vn_bgColors().at(1)), 10));
    const QImage plain = shot(none);
    // Swatch 2 again, this time in the row without a mark: it shows its own colour at that point,
    // so the white seen above is the tick and not the swatch.
    EXPECT_TRUE(near(plain.pixelColor(tickPoint(none->swatchRect(2))), QColor::fromRgba(vn_functions::vn_bgColors().at(2)), 10));
    // The tap reports the colour value itself, not the index of the swatch.
    QTest::mouseClick(marked, Qt::LeftButton, {}, marked->swatchRect(4).center().toPoint());
    EXPECT_EQ(chosen, qint64(vn_functions::vn_bgColors().at(4)));
}

TEST_F(Surface, DownboxOffersNonEmptyTextsAndReportsPositionsAmongThem)
{
    QList<int> got;
    // Positions are counted after the empty text is dropped: A is 0 and B is 1, so the initial 1
    // shows B.
    auto* row = place(GlobalWidgets::getInstance().getDownbox("Title", 200, {"A", "", "B"}, 1, [&](int v) { got << v; }));
    EXPECT_EQ(shownText(row), "B");
    // B is already shown, yet picking it is still reported: the list of reports starts with 1
    // before A adds 0.
    ASSERT_TRUE(clickChoice(row, "B"));
    ASSERT_TRUE(clickChoice(row, "A"));
    EXPECT_EQ(got, (QList<int>{1, 0}));
    EXPECT_EQ(shownText(row), "A");

    // Position 5 in a list of two is out of range, and the row falls back to the first text.
    auto* far = place(GlobalWidgets::getInstance().getDownbox("", 200, {"A", "B"}, 5, [&](int v) { got << v; }));
    EXPECT_EQ(shownText(far), "A");
    // An empty title takes no room: the field follows the left gap.
    EXPECT_FALSE(far->titleLabel()->isVisible());
    EXPECT_EQ(far->choice()->widget()->x(), qRound(ScreenAdapt::w(50)));

    got.clear();
    // With no texts the row shows nothing and clickChoice() finds nothing to pick, so the callback
    // stays silent.
    auto* empty = place(GlobalWidgets::getInstance().getDownbox("Empty", 200, {}, 0, [&](int v) { got << v; }));
    EXPECT_EQ(shownText(empty), "");
    EXPECT_FALSE(clickChoice(empty, ""));
    EXPECT_TRUE(got.isEmpty());

    // A map row calls nothing for a text its map lacks.
    auto* map = place(GlobalWidgets::getInstance().getDownboxMap("Map", 150, 200, {"X", "Y"}, {{"X", 5}}, "Bluetooth Only",
                                                                   [&](int v) { got << v; }));
    // The initial text is shown as given, although it is neither in the list nor in the map.
    EXPECT_EQ(shownText(map), "Bluetooth Only");
    ASSERT_TRUE(clickChoice(map, "Y"));
    EXPECT_TRUE(got.isEmpty());
    // X is at position 0 but mapped to 5, and the mapped number is what arrives.
    ASSERT_TRUE(clickChoice(map, "X"));
    EXPECT_EQ(got, (QList<int>{5}));
}

// The slider with value field fills its track up to the value.
TEST_F(Surface, SliderFillsItsTrackToTheValue)
{
    // The probes at 25 and 75 lie between the three values: 0 fills neither, 50 fills the first
    // and 100 fills both. Each probe is at least 25 units from the value, away from the centre of
    // the handle.
    for (double value : {0.0, 50.0, 100.0}) {
        SCOPED_TRACE(value);
        ValueSliderControl* c = GlobalWidgets::getInstance().getSliderWidget(
            false, 300, 15, 0, 100, 1, value, 1, "ValToStr_000000", VNColors::app_main, true, {},
            QColor::fromRgba(0xFF080808), 8, 0, 14, QString(), &window);
        c->widget()->move(10, 100);
        c->widget()->show();
        // The control was made under window, so parentWidget() is set and the search runs in the
        // control's own widget; with no parent sliderOf() would be handed a null pointer.
        EQSliderWidget* s = sliderOf(c->widget()->parentWidget() ? c->widget() : nullptr);
        ASSERT_NE(s, nullptr);
        const QImage img = shot(s);
        const int y = qRound(s->sliderRect().center().y());
        // xForValue() turns a value into an x in the slider's own coordinates, which are also
        // those of the picture grabbed from it.
        const auto at = [&](double v) { return img.pixelColor(qRound(s->xForValue(v)), y); };
        EXPECT_EQ(near(at(25), VNColors::app_main), value >= 50);
        EXPECT_EQ(near(at(75), VNColors::app_main), value >= 100);
        EXPECT_EQ(c->valueText(), QString::number(int(value)));
        delete c->widget();
    }
}

// The settings rows' own slider (the kit's, as every page makes it) keeps its
// widget when the page disables or enables it, and its track fades over 75 ms.
TEST_F(Surface, AValueSliderTrackFadesToItsDisabledColourAndBack)
{
    // The fade is moved on by clock.advance() and not by waiting, which is what makes exact
    // fractions possible below. The scope has to cover the whole life of the slider.
    ManualClockScope clock;
    ValueSliderSpec spec;
    spec.activeColor = VNColors::app_main;
    ValueSliderControl* c = SettingsControlKit::current().makeSlider(spec, &window);
    // Makes sure that the kit's own slider is under test, whatever else the current kit could hand
    // out.
    ASSERT_NE(dynamic_cast<KitValueSlider*>(c), nullptr);
    auto* fade = c->widget()->findChild<EnableFade*>();
    ASSERT_NE(fade, nullptr);
    // amount() is 1.0 for the enabled look and 0.0 for the disabled one. A slider made enabled is
    // at 1.0 at once and does not fade in.
    EXPECT_EQ(fade->amount(), 1.0);
    spec.enabled = false;
    c->apply(spec);  // the page's rebuild with the control disabled
    ASSERT_EQ(c->widget()->findChild<EnableFade*>(), fade) << "the same slider, not a new one";
    clock.advance(37);
    // 37 of 75 ms are gone, so the amount is 1 - 0.4933 = 0.5067.
    EXPECT_NEAR(fade->amount(), 1 - 37 / 75.0, 1e-9);
    spec.enabled = true;
    c->apply(spec);  // enabled again half way: back from there
    // Turning round must not jump: right after apply() the amount is still the one reached so far.
    // The way back covers just the part already faded, so another 37 ms, not a full 75, ends at
    // 1.0.
    EXPECT_NEAR(fade->amount(), 1 - 37 / 75.0, 1e-9);
    clock.advance(37);
    EXPECT_EQ(fade->amount(), 1.0);
    // Made disabled, it starts with the disabled look.
    spec.enabled = false;
    ValueSliderControl* off = SettingsControlKit::current().makeSlider(spec, &window);
    EXPECT_EQ(off->widget()->findChild<EnableFade*>()->amount(), 0.0);
    delete off->widget();
    delete c->widget();
}

// A number typed into the value field of the settings rows' own slider is
// reported inside the row's range: a level row (-61..20 dB) reports 20 for 99
// and -61 for -99, a value inside the range as typed.
TEST_F(Surface, AValueTypedIntoTheSettingsSliderIsReportedInsideItsRange)
{
    struct Case {
        const char* typed;
        double reported;
    };
    for (const Case& c : {Case{"99", 20}, Case{"-99", -61}, Case{"-7", -7}}) {
        SCOPED_TRACE(c.typed);
        ValueSliderSpec spec;
        spec.min = -61;
        spec.max = 20;
        spec.conversionId = QStringLiteral("ValToStr_116");
        spec.activeColor = VNColors::app_main;
        ValueSliderControl* slider = SettingsControlKit::current().makeSlider(spec, &window);
        ASSERT_NE(dynamic_cast<KitValueSlider*>(slider), nullptr);
        // Collects every report, so the comparison below also fails if the single keys or the
        // Return key bring more than one.
        std::vector<double> got;
        slider->setOnChanged([&](double v) { got.push_back(v); });
        slider->widget()->move(10, 100);
        slider->widget()->show();
        NumericField* field = sliderOf(slider->widget())->field();
        // The field commits when it loses the keyboard, which needs it first.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(field->hasFocus());
        // The typed text has to replace the value shown; without the selection it would be added
        // to it.
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(got, std::vector<double>{c.reported});
        // The control itself holds the limited value too, so what it shows and what it reported
        // agree.
        EXPECT_EQ(slider->value(), c.reported);
        delete slider->widget();
    }
}

TEST_F(Surface, AlertsShowTheirProgressAndOnlyTheButtonsAskedFor)
{
    ProgressState progress;
    progress.setProgress(10);
    Route* r = GlobalWidgets::getInstance().getProgressAlert(&window, "Title", "Text", &progress);
    ASSERT_NE(r, nullptr);
    // Set after the alert is open: the text checked below shows that the bar follows the
    // ProgressState it was given. 42.4 is displayed as a whole number.
    progress.setProgress(42.4);
    auto* bar = r->findChild<EQSliderWidget*>();
    ASSERT_NE(bar, nullptr);
    // It slides in from the bottom and comes to rest centred.
    QWidget* card = r->content();
    // Measured before the event loop has run, while the top edge of the card is still in the lower
    // half of the route.
    EXPECT_GT(card->y(), r->height() / 2);
    // One pixel of slack, since QRect::center() works in whole pixels and an odd difference in
    // size cannot be halved evenly.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(card->geometry().center().y() - r->rect().center().y()) <= 1; }, 2000));
    EXPECT_LE(std::abs(card->geometry().center().x() - r->rect().center().x()), 1);
    EXPECT_EQ(bar->logic().text(), "42%");
    // No close button; a press beside it and the back key leave it up.
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(host->maybePop());
    EXPECT_EQ(host->routeCount(), 1);
    // The user has no way to dismiss a progress alert, so whoever opened it has to remove its
    // route.
    host->remove(r);

    bool ok = false;
    Route* u = GlobalWidgets::getInstance().getUpdateAlert(&window, "T", "X", false, false, false, nullptr, [&](bool b) { ok = b; });
    // With its first two flags false the update alert has neither the link nor the cancel button.
    // UpdateAlertLinkOpensTheNewsPageOnlyWithAHost passes true for both and finds the two.
    EXPECT_EQ(u->findChild<QWidget*>("viewUpdatesLink"), nullptr);
    EXPECT_EQ(u->findChild<QWidget*>("alertCancel"), nullptr);
    auto* okButton = u->findChild<OutlineButton*>("alertOk");
    ASSERT_NE(okButton, nullptr);
    QTest::mouseClick(okButton, Qt::LeftButton, {}, okButton->rect().center());
    // Lets the alert finish closing before the routes are counted.
    QApplication::processEvents();
    EXPECT_TRUE(ok);
    EXPECT_EQ(host->routeCount(), 0);

    // With no window to open on, every alert is refused and nothing it made outlives it.
    RouteHost* const kept = AppNavigator::host();
    AppNavigator::setHost(nullptr);
    // Tried with the first two flags on and then off, because the two alerts are put together from
    // different widgets.
    EXPECT_EQ(GlobalWidgets::getInstance().getUpdateAlert(&window, "T", "X", true, true, false, nullptr, {}), nullptr);
    EXPECT_EQ(GlobalWidgets::getInstance().getUpdateAlert(&window, "T", "X", false, false, false, nullptr, {}), nullptr);
    AppNavigator::setHost(kept);
}

// The progress bar of an alert is 300 design units wide: it follows the
// window's width (x width / 1300) while the alert is up, and keeps its value.
TEST_F(Surface, AlertProgressBarFollowsTheWindowsWidth)
{
    ProgressState progress;
    progress.setProgress(42);
    // Expected widths, rounded to whole pixels. At 1920 the bar is 300 x 1920 / 1300 = 443.08, so
    // 443, and the card 420 x 1920 / 1300 = 620.3, so 620. At 1600 they are 369.2 and 516.9, so
    // 369 and 517.
    struct Case {
        QSize window;
        int bar, card;  // 300 and 420 design units
    } cases[] = {{{1920, 1080}, 443, 620}, {{1600, 900}, 369, 517}, {{1300, 740}, 300, 420}};
    for (const char* locale : {"en_US", "zh_CN"}) {
        VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
        // One alert stays up through all three sizes, as the point is how an open alert follows
        // the window. The texts are translated here, before the call, so the other language needs
        // a new alert.
        Route* r = GlobalWidgets::getInstance().getProgressAlert(&window, vnTr("Firmware Settings"),
                                                                 vnTr("Global EQ"), &progress);
        ASSERT_NE(r, nullptr);
        for (const Case& c : cases) {
            // The scale is changed before the window, so that whatever the resize lays out already
            // reads the new one.
            ScreenAdapt::setWindowSize(c.window);
            window.resize(c.window);
            ASSERT_TRUE(QTest::qWaitFor([&] {
                // Looked up again at every poll, so the check also holds if the alert replaces its
                // bar on the way to the new size.
                auto* bar = r->findChild<EQSliderWidget*>();
                return bar && bar->width() == c.bar;
            }, 2000)) << c.window.width();
            auto* bar = r->findChild<EQSliderWidget*>();
            EXPECT_EQ(bar->logic().text(), "42%");
            // The card grows around it and stays centred in the window.
            QWidget* card = r->content();
            EXPECT_TRUE(QTest::qWaitFor([&] { return card->width() == c.card; }, 2000)) << card->width();
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return std::abs(card->geometry().center().x() - r->rect().center().x()) <= 1
                       && std::abs(card->geometry().center().y() - r->rect().center().y()) <= 1;
            }, 2000)) << c.window.width();
            // The bar's rectangle is mapped into the card and must lie wholly inside; a bar that
            // grew without its card would stick out.
            EXPECT_TRUE(card->rect().contains(QRect(bar->mapTo(card, QPoint(0, 0)), bar->size())));
            // The picture goes into an artifacts folder beside the directory named by
            // VN_TEST_BIN_DIR, or below the current directory when that is not set. It is there to
            // be looked at: the result of save() does not decide the case.
            const QString bin = qEnvironmentVariable("VN_TEST_BIN_DIR");
            QDir out(bin.isEmpty() ? QDir::currentPath() : bin + QStringLiteral("/.."));
            out.mkpath(QStringLiteral("artifacts"));
            window.grab().save(out.filePath(QStringLiteral("artifacts/progress_alert_%1x%2_%3.png")
                                                .arg(c.window.width())
                                                .arg(c.window.height())
                                                .arg(QString::fromLatin1(locale).left(2))));
        }
        host->remove(r);
    }
    // SetUp does not touch the locale, so without this line later cases would run in Chinese and
    // their English texts would not match.
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
}

TEST_F(Surface, ListViewCellLayoutAndCornerMarks)
{
    auto* plain = place(new ListViewCell(210, QString(), false, "Help", [] {}, false));
    // Without an icon the title starts at 10; the icon of the next cell pushes it beyond 30.
    EXPECT_EQ(plain->titleRect().left(), 10);
    auto* cell = place(new ListViewCell(210, "assets/image/global/global_settings_icon_help.png", true, "Help", [] {}, true));
    EXPECT_GT(cell->titleRect().left(), 30);
    QImage img = shot(cell);
    // The cell made with both flags set has the accent colour in its top left corner and a red dot
    // at dotRect(); the plain one lacks the accent at the same point.
    EXPECT_TRUE(near(img.pixelColor(1, 1), VNColors::app_main));
    EXPECT_TRUE(near(img.pixelColor(cell->dotRect().center().toPoint()), QColor(0xE5, 0x39, 0x35)));
    EXPECT_FALSE(near(shot(plain).pixelColor(1, 1), VNColors::app_main));
    // A new accent colour shows at once.
    VNColors::setAppMainColor(0xFF4F78FF);
    // Fired after the colour is set, so a cell that repaints on the event reads the new value.
    // SetUp restores the default accent for the next case.
    GlobalEventBus::instance().fire(VNAppMainColorEvent());
    QApplication::processEvents();
    img = shot(cell);
    EXPECT_TRUE(near(img.pixelColor(1, 1), QColor(0x4F, 0x78, 0xFF))) << img.pixelColor(1, 1).name().toStdString();
}

TEST_F(Surface, ShellMenuDotsAndNoSecondRequestForTheSelectedEntry)
{
    // Counts the requests by their code and keeps the writes sent while it is in scope. It has to
    // exist before the shell, whose first page sends its request while the shell is being built.
    CapturedLink link;
    // Both flags sit in the shared data and are set before the menu is built; of its ten entries
    // just 8 and 9 then carry a dot.
    GlobalDataStruct::sharedInstance().softwareUpdateAvailable = true;
    GlobalDataStruct::sharedInstance().firmwareUpdateAvailable = true;
    auto* shell = new GlobalControllerWidget(&window);
    shell->resize(1300, 680);
    shell->show();
    QApplication::processEvents();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(shell->cell(i)->title(), GlobalControllerWidget::entryTitles().at(i));
        EXPECT_EQ(shell->cell(i)->showsDot(), i == 8 || i == 9) << i;
    }
    // Entry 0 is selected from the start, so its page has asked once without any tap.
    EXPECT_EQ(link.requests(0x00010000), 1);
    EXPECT_EQ(shell->shownPage()->objectName(), "InpOutpSetWidget");
    // Kept to compare the page object itself: a tap on the entry already shown must neither build
    // the page again nor send its request again.
    QWidget* before = shell->shownPage();
    QTest::mouseClick(shell->cell(0), Qt::LeftButton, {}, shell->cell(0)->rect().center());
    EXPECT_EQ(link.requests(0x00010000), 1);
    EXPECT_EQ(shell->shownPage(), before);
    QTest::mouseClick(shell->cell(1), Qt::LeftButton, {}, shell->cell(1)->rect().center());
    // A change of entry sends the request of the new page and moves the selection along with it.
    EXPECT_EQ(link.requests(0x00020000), 1);
    EXPECT_TRUE(shell->cell(1)->selected());
    EXPECT_FALSE(shell->cell(0)->selected());
    QTest::mouseClick(shell->cell(4), Qt::LeftButton, {}, shell->cell(4)->rect().center());
    EXPECT_EQ(shell->shownPage()->objectName(), "VNGlobalEQ");
    QTest::mouseClick(shell->cell(9), Qt::LeftButton, {}, shell->cell(9)->rect().center());
    EXPECT_EQ(shell->shownPage()->objectName(), "FirmwareUpWidget");
    delete shell;
}

// The controls page's delayed request belongs to the page.
// The firmware page's path text is as large as the page's other texts at the
// smallest and the largest font.
TEST_F(Surface, FirmwarePathTextFollowsTheFontSize)
{
    // Choice 2 is the smallest font and 0 the largest; 1 lies between them and is put back at the
    // end.
    for (int choice : {0, 2}) {
        SCOPED_TRACE(choice);
        VNFonts::applyFontSizeChoice(choice);
        // Made after the font choice is applied, one page per choice, so that the page is built
        // with the font under test.
        auto* page = place(new FirmwareUpWidget);
        page->resize(1100, 700);
        page->pathField()->setText(QStringLiteral("/home/user/Downloads/KX264_V1.0.8.bin"));
        const QLabel* version = page->findChild<QLabel*>(QStringLiteral("currentVersion"));
        ASSERT_NE(version, nullptr);
        // QFontInfo tells the size really in use, also for a font set in points, where
        // QFont::pixelSize() would return -1 and two different sizes could look equal.
        EXPECT_EQ(QFontInfo(page->pathField()->font()).pixelSize(), QFontInfo(version->font()).pixelSize());
        // The field has to hold a full line of text, or the largest font would be cut off.
        EXPECT_GE(page->pathField()->height(), page->pathField()->fontMetrics().height());
        page->grab().save(qEnvironmentVariable("VN_TEST_BIN_DIR") +
                          QStringLiteral("/../artifacts/firmware_path_font_%1.png").arg(choice));
        delete page;
    }
    // The font choice is shared by all widgets and SetUp does not reset it.
    VNFonts::applyFontSizeChoice(1);
}

// A file Browse refuses is named, with the reason, in a line of the firmware
// page's own: it takes its place among the rows and lies over none of the
// instructions, in both languages, at the smallest and the largest font and
// window. No toast is laid over the page.
TEST_F(Surface, AFirmwareRefusalNamesTheFileInALineOverNothingElse)
{
    QTemporaryDir dir;
    const QString refused = dir.filePath(QStringLiteral("KX264_V1.0.8.BIN"));
    {
        // The block closes the file, so its 64 bytes are on disk before the page looks at it.
        QFile f(refused);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(64, 'x'));
    }
    // browse() gets its path from this function, so no file dialog opens. The path is captured by
    // value and does not depend on the local variable.
    FirmwareUpWidget::setFileChooser([refused] { return refused; });
    // Two languages, two fonts and two window sizes make eight runs. A new shell is built for
    // each, so a refusal line from one run cannot carry over into the next.
    for (const char* locale : {"en_US", "zh_CN"})
        for (int choice : {2, 0})
            for (const QSize size : {QSize(1300, 740), QSize(1920, 1080)}) {
                // Names the combination both in a failure message and in the file name of the
                // picture.
                const QString look = QStringLiteral("%1_font%2_%3x%4")
                                         .arg(QLatin1String(locale)).arg(choice).arg(size.width()).arg(size.height());
                SCOPED_TRACE(look.toStdString());
                VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
                VNFonts::applyFontSizeChoice(choice);
                // Window size and scale are both in place before the shell is made, so the page is
                // built at its final size.
                window.resize(size);
                ScreenAdapt::setWindowSize(size);
                auto* shell = new GlobalControllerWidget(&window);
                shell->setGeometry(QRect(QPoint(), size));
                shell->show();
                QTest::mouseClick(shell->cell(GlobalControllerWidget::Firmware), Qt::LeftButton, {},
                                  shell->cell(GlobalControllerWidget::Firmware)->rect().center());
                auto* page = qobject_cast<FirmwareUpWidget*>(shell->shownPage());
                ASSERT_NE(page, nullptr);
                QApplication::processEvents();
                // Hidden until a file is refused, so the line seen further down is the work of
                // browse().
                EXPECT_FALSE(page->refusalLine()->isVisible());
                page->browse();
                QApplication::processEvents();
                const QLabel* line = page->refusalLine();
                ASSERT_TRUE(line->isVisible());
                EXPECT_TRUE(line->text().contains(QStringLiteral("KX264_V1.0.8.BIN"))) << line->text().toStdString();
                EXPECT_TRUE(line->text().contains(
                    vnTr(QStringLiteral("Please check the file you want to update and try again. ")).trimmed()))
                    << line->text().toStdString();
                // Looks for a toast with this very text, as a toast with another message would say
                // nothing about the refusal.
                EXPECT_FALSE(Toast::current() &&
                             Toast::current()->text().contains(
                                 vnTr(QStringLiteral("Please check the file you want to update and try again. ")).trimmed()))
                    << "a toast laid over the page";
                // Whole: as high as its wrapped text needs.
                EXPECT_GE(line->height(), line->heightForWidth(line->width()));
                // geometry() is relative to a widget's own parent, so rectangles from different
                // layouts cannot be compared. Both sides are mapped to the page first.
                const QRect mine(line->mapTo(page, QPoint()), line->size());
                int others = 0;
                // Compares the line with the visible labels, buttons and line edits of the page.
                // Its ancestors and children overlap it by nature and are passed over, and so are
                // other kinds of widgets, such as the containers that merely hold a row.
                for (const QWidget* w : page->findChildren<QWidget*>()) {
                    if (w == line || !w->isVisible() || w->isAncestorOf(line) || line->isAncestorOf(w) ||
                        (!qobject_cast<const QLabel*>(w) && !qobject_cast<const QAbstractButton*>(w) &&
                         !qobject_cast<const QLineEdit*>(w)))
                        continue;
                    ++others;
                    const QRect theirs(w->mapTo(page, QPoint()), w->size());
                    EXPECT_FALSE(mine.intersects(theirs))
                        << w->objectName().toStdString() << " \"" << (qobject_cast<const QLabel*>(w) ? qobject_cast<const QLabel*>(w)->text().toStdString() : std::string()) << "\"";
                }
                // Keeps the loop honest: if the filter let nothing through, the overlap check
                // would pass without having compared anything.
                EXPECT_GT(others, 8);
                page->grab().save(qEnvironmentVariable("VN_TEST_BIN_DIR") +
                                  QStringLiteral("/../artifacts/firmware_refusal_%1.png").arg(look));
                delete shell;
            }
    // The chooser, the locale and the font choice outlive this case, and SetUp restores none of
    // them.
    FirmwareUpWidget::setFileChooser({});
    window.resize(1300, 740);
    ScreenAdapt::setWindowSize(QSize(1300, 740));
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    VNFonts::applyFontSizeChoice(1);
}

TEST_F(Surface, LeavingTheControlsPageDropsItsDelayedRequest)
{
    // Shortens the link's delays to a fiftieth: the 60 ms wait below stands for 60 / 0.02 = 3000
    // ms at full scale.
    VNLinkTiming::setScale(0.02);
    CapturedLink link;
    auto* shell = new GlobalControllerWidget(&window);
    shell->show();
    QTest::mouseClick(shell->cell(2), Qt::LeftButton, {}, shell->cell(2)->rect().center());
    // Entry 2 sends 0x00070000 at once and 0x00080000 after a delay; the second one is the request
    // this case is about.
    EXPECT_EQ(link.requests(0x00070000), 1);
    QTest::mouseClick(shell->cell(3), Qt::LeftButton, {}, shell->cell(3)->rect().center());
    // The page has been left before its delay ran out. The wait gives a request that was not
    // dropped the time to turn up in the count.
    QTest::qWait(60);
    EXPECT_EQ(link.requests(0x00080000), 0);
    QTest::mouseClick(shell->cell(2), Qt::LeftButton, {}, shell->cell(2)->rect().center());
    // The counterpart to the zero above: when the page stays open, the delayed request does go
    // out, and once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return link.requests(0x00080000) == 1; }, 2000)) << "still " << link.requests(0x00080000);
    delete shell;
    VNLinkTiming::setScale(1.0);
}

TEST_F(Surface, WithoutAUnitNothingIsRequested)
{
    // With false the link acts as if no unit were connected. Building the shell, which otherwise
    // sends a request straight away, then has to stay silent.
    CapturedLink link(false);
    auto* shell = new GlobalControllerWidget(&window);
    EXPECT_TRUE(link.sent.isEmpty());
    delete shell;
}

// The aux-in level's track is 8 design units high (x max(height, 700) / 740);
// the USB levels' track stays 8 at every size.
TEST_F(Surface, AuxInLevelTrackHeightFollowsTheWindowsHeight)
{
    // Switched before the page is made, since the page has to come up with its auxVol row for this
    // check.
    useVariant(QStringLiteral("Corvane II MIDI"));
    // The expected heights: 1080 x 8 / 740 = 11.68 and 740 x 8 / 740 = 8. A window 600 high counts
    // as 700, which gives 7.57 and not 6.49.
    for (const auto& [size, track] : {std::pair(QSize(1920, 1080), 1080 * 8 / 740.0), std::pair(QSize(1300, 740), 8.0),
                                      std::pair(QSize(1300, 600), 700 * 8 / 740.0)}) {
        ScreenAdapt::setWindowSize(size);
        window.resize(size);
        auto* page = place(new InpOutpSetWidget);
        QWidget* aux = page->rowWidget("auxVol");
        ASSERT_NE(aux, nullptr);
        auto* slider = aux->findChild<EQSliderWidget*>();
        ASSERT_NE(slider, nullptr);
        EXPECT_DOUBLE_EQ(slider->properties().trackHeight, track) << size.width() << "x" << size.height();
        delete page;
        // Heights below 740 are checked but not pictured.
        if (size.height() >= 740) {
            const QString bin = qEnvironmentVariable("VN_TEST_BIN_DIR");
            QDir out(bin.isEmpty() ? QDir::currentPath() : bin + QStringLiteral("/.."));
            out.mkpath(QStringLiteral("artifacts"));
            for (const char* locale : {"en_US", "zh_CN"}) {
                VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
                // A new page for each language, because the texts are translated while the page is
                // built.
                auto* shown = place(new InpOutpSetWidget);
                shown->resize(size - QSize(20, 20));
                QApplication::processEvents();
                shown->grab().save(out.filePath(QStringLiteral("artifacts/io_page_midi_%1x%2_%3.png")
                                                    .arg(size.width())
                                                    .arg(size.height())
                                                    .arg(QString::fromLatin1(locale).left(2))));
                delete shown;
            }
            // Back to English before the USB page and the next size are built.
            VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
        }
        auto* usb = place(new UsbAudioWidget);
        for (EQSliderWidget* s : usb->findChildren<EQSliderWidget*>())
            EXPECT_EQ(s->properties().trackHeight, 8.0) << size.width();
        delete usb;
    }
    ScreenAdapt::setWindowSize(QSize(1300, 740));
    window.resize(1300, 740);
}

// A refresh gives the existing widgets new values: the row under the pointer
// and the focused field survive it.
TEST_F(Surface, RefreshUpdatesRowsInPlace)
{
    CapturedLink link;
    auto* page = place(new InpOutpSetWidget);
    QWidget* fx = page->rowWidget("fxSendSource");
    ASSERT_NE(fx, nullptr);
    // A row built anew would lose the focus. Together with the pointer comparison below, this
    // tells an update in place from a replacement.
    dropdownOf(fx)->setFocus();
    // The value goes into the shared data first; the event carries just a code, and the page
    // fetches the value from the data when it refreshes.
    GlobalDataStruct::sharedInstance().io.fxSendSource = 2;
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(0x00010008));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownText(page->rowWidget("fxSendSource")) == QString("Dry"); }, 2000)) << "still " << shownText(page->rowWidget("fxSendSource")).toStdString();
    EXPECT_EQ(page->rowWidget("fxSendSource"), fx);
    EXPECT_TRUE(dropdownOf(fx)->hasFocus());
    // The page does not rebuild for the next code: after 20 ms of event handling the count is
    // still the same.
    const int n = page->rebuildCount();
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(0x00010013));
    QTest::qWait(20);
    EXPECT_EQ(page->rebuildCount(), n);
    delete page;
}

TEST_F(Surface, UsbLevelDragLandsOnWholeDecibelsAndMuteShowsAsText)
{
    CapturedLink link;
    // -61 is displayed as the word Mute, while -60, one step above, is displayed as a level.
    GlobalDataStruct::sharedInstance().usbAudio.recLevel12 = -61;
    GlobalDataStruct::sharedInstance().usbAudio.recLevel34 = -60;
    auto* page = place(new UsbAudioWidget);
    EXPECT_EQ(sliderOf(page->rowWidget("rec12"))->logic().text(), "Mute");
    EXPECT_EQ(sliderOf(page->rowWidget("rec34"))->logic().text(), "-60dB");
    // -12.7 lands on -13. As one signed byte that is 256 - 13 = 243, or 0xF3, which is what goes
    // out to 0x00020001; the shared data takes the same whole number.
    pressSliderAt(sliderOf(page->rowWidget("rec12")), -12.7);
    // An assertion and not an expectation, because last() must not be called on an empty list.
    ASSERT_FALSE(link.writes().isEmpty());
    EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x00020001, bytes({0xF3})}));
    EXPECT_EQ(GlobalDataStruct::sharedInstance().usbAudio.recLevel12, -13);
    delete page;
}

TEST_F(Surface, WaitDialogRefusesOutsideTapsAndEscapeAndClosesAtItsTimeOut)
{
    // 30000 ms at this scale are 300 ms: long enough to try the tap and the key while the dialog
    // is up, and well within the 2000 ms allowed below.
    VNLinkTiming::setScale(0.01);
    WaitDialog wait;
    bool timedOut = false;
    ASSERT_TRUE(wait.open(30000, [&] { timedOut = true; }));
    Route* r = wait.route();
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(3, 3));
    // Sent directly to the route, so the result does not depend on which widget has the focus.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(r, &esc);
    EXPECT_FALSE(host->maybePop());
    EXPECT_TRUE(wait.isOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return timedOut; }, 2000));
    // By the time the callback has been seen, the dialog has closed itself and its route is gone;
    // the caller need not close it.
    EXPECT_FALSE(wait.isOpen());
    EXPECT_EQ(host->routeCount(), 0);
    VNLinkTiming::setScale(1.0);
}

TEST_F(Surface, SoftwareSettingsApplyFontColourAndLanguage)
{
    // The stored preference and the font in use are set apart from each other, so both have to
    // start at 1 for the page to open in a known state.
    AppPreferences::instance().setFontSize(1);
    VNFonts::applyFontSizeChoice(1);
    auto* page = place(new SoftwareSetWidget);
    // Finds the label anew at each call, since a choice can rebuild the page and a kept pointer
    // would then be left dangling.
    auto fontOf = [&] { return page->findChild<QLabel*>("versionText")->font().pixelSize(); };
    const int before = fontOf();
    ASSERT_TRUE(clickChoice(page->findChild<QWidget*>("fontSizeRow"), "Font Size(Min)"));
    // Destroys at once what the rebuild has queued with deleteLater(); otherwise findChild() could
    // still come upon an old row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(AppPreferences::instance().fontSize(), 2);
    // From choice 1 to choice 2 the version text shrinks by 2 pixels.
    EXPECT_EQ(fontOf(), before - 2);
    VNFonts::applyFontSizeChoice(1);

    auto* colors = page->findChild<ColorRow*>();
    QTest::mouseClick(colors, Qt::LeftButton, {}, colors->swatchRect(2).center().toPoint());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(AppPreferences::instance().colorId(), 0xFF4F78FFLL);
    EXPECT_EQ(VNColors::app_main, QColor::fromRgba(0xFF4F78FF));
    // Fetched again for the same reason: the tap on the swatch may have replaced the row.
    colors = page->findChild<ColorRow*>();
    EXPECT_EQ(colors->markedSwatch(), 2);

    ASSERT_TRUE(clickChoice(page->findChild<QWidget*>("languageRow"), QStringLiteral("中文")));
    EXPECT_EQ(AppPreferences::instance().softwareLanguage("en"), "zh");
    EXPECT_EQ(host->routeCount(), 1);  // the restart prompt
    EXPECT_EQ(vnTr("Language"), "Language");  // the language in use stays

    AppPreferences::instance().setSoftwareLanguage("fr");
    // The stored language is read when the page is built, so it takes a new page to show the
    // change. A language that the row does not offer appears as English.
    delete page;
    page = place(new SoftwareSetWidget);
    EXPECT_EQ(shownText(page->findChild<QWidget*>("languageRow")), "English");
    delete page;
}

TEST_F(Surface, DeviceLogExportTakesOnlyAnAskedReply)
{
    QTemporaryDir dir;
    int chooserCalls = 0;
    // The number of calls shows when the user would be asked for a folder: not for a reply nobody
    // wanted, nor for one that cannot be read.
    DeviceLogExport::setFolderChooser([&] {
        ++chooserCalls;
        return dir.path();
    });
    QByteArray stored;
    VNPresetFiles::setCompressor([](const QByteArray& b) { return b; });
    CapturedLink link;
    DeviceLogExport log;
    // A reply starts with the length of the log in four bytes, lowest first, and the text follows:
    // 5 for the five letters of Hello.
    const QByteArray reply = bytes({5, 0, 0, 0}) + QByteArray("Hello");
    EXPECT_EQ(log.take(reply), DeviceLogExport::Outcome::NotAsked);
    EXPECT_EQ(chooserCalls, 0);

    // ask() sends one request and makes the export ready for one reply. take() uses that up, so
    // the same reply a second time counts as not asked for and the folder chooser is not run
    // again.
    ASSERT_TRUE(log.ask());
    EXPECT_EQ(link.requests(0x05000010), 1);
    EXPECT_EQ(log.take(reply), DeviceLogExport::Outcome::Saved);
    EXPECT_EQ(QFileInfo(log.lastPath()).fileName(), "Syslog.log");
    EXPECT_EQ(log.take(reply), DeviceLogExport::Outcome::NotAsked);  // a duplicate
    EXPECT_EQ(chooserCalls, 1);

    ASSERT_TRUE(log.ask());
    // Two bytes cannot hold the four byte length. The export fails before a folder is chosen, so
    // the count stays at 1, and a toast tells the user.
    EXPECT_EQ(log.take(bytes({1, 0})), DeviceLogExport::Outcome::Failed);
    EXPECT_EQ(chooserCalls, 1);
    ASSERT_NE(Toast::current(), nullptr);
    EXPECT_EQ(Toast::current()->text(), "Export error. ");

    ASSERT_TRUE(log.ask());
    // A length of 0 is a valid, empty log. Syslog.log already lies in the folder, so the new file
    // gets a number and the first one is not overwritten.
    EXPECT_EQ(log.take(bytes({0, 0, 0, 0})), DeviceLogExport::Outcome::Saved);
    EXPECT_EQ(QFileInfo(log.lastPath()).fileName(), "Syslog 1.log");
    EXPECT_EQ(QFileInfo(log.lastPath()).size(), 0);

    ASSERT_TRUE(log.ask());
    // Gives up the wish by hand; a reply that arrives afterwards is treated like one never asked
    // for.
    log.drop();
    EXPECT_EQ(log.take(reply), DeviceLogExport::Outcome::NotAsked);

    // The wish lapses after its time-out (scaled here) and on disconnect.
    VNLinkTiming::setScale(0.005);
    ASSERT_TRUE(log.ask());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !log.pending(); }, 2000));
    VNLinkTiming::setScale(1.0);
    EXPECT_EQ(log.take(reply), DeviceLogExport::Outcome::NotAsked);

    // From here on a link without a unit is in force: ask() refuses and leaves nothing pending
    // that a later reply could meet.
    CapturedLink offline(false);
    EXPECT_FALSE(log.ask());
    EXPECT_FALSE(log.pending());
    // The chooser is static but refers to locals of this case, so it has to be cleared before they
    // go out of scope.
    DeviceLogExport::setFolderChooser({});
    VNPresetFiles::setCompressor({});
}

TEST_F(Surface, ParameSliderReportsMovesAndReadsItsLabels)
{
    QList<double> got;
    ParameSliderLabels labels;
    labels.valueSuffix = "%";
    QWidget* row = place(GlobalWidgets::getInstance().getParameSlider(100, 0, [&](double v) { got << v; }, "Mix", 42, labels));
    auto* s = row->findChild<VnSliderApp*>();
    ASSERT_NE(s, nullptr);
    // The suffix follows the number directly: 42 and % read as 42%.
    EXPECT_EQ(s->getValueDescription(), "42%");
    const QPoint at(qRound(s->xForValue(80)), qRound(s->sliderRect().center().y()));
    // Pressed and released at one point with no move in between, so a plain click on the track is
    // enough to set a value.
    QTest::mousePress(s, Qt::LeftButton, {}, at);
    QTest::mouseRelease(s, Qt::LeftButton, {}, at);
    ASSERT_FALSE(got.isEmpty());
    // The click position is rounded to whole pixels, so the value may miss 80 slightly.
    EXPECT_NEAR(got.last(), 80, 1.0);
}

// Pages that come later plug in through the shell's factory seam.
TEST_F(Surface, LaterPagesPlugIntoTheShell)
{
    CapturedLink link;
    // Replaces the maker of one entry's page. The shell passes itself or a widget of its own as
    // parent, and the factory hands that on, so the new page is owned by it.
    GlobalControllerWidget::setPageFactory(GlobalControllerWidget::GlobalEq, [](QWidget* parent) {
        auto* w = new QLabel("eq", parent);
        w->setObjectName("eqStub");
        return w;
    });
    auto* shell = new GlobalControllerWidget(&window);
    shell->select(GlobalControllerWidget::GlobalEq);
    EXPECT_EQ(shell->shownPage()->objectName(), "eqStub");
    // An empty factory brings the built-in page back, but not for a page already on show.
    // Selecting the entry that is already shown builds nothing, so the way leads over Firmware to
    // have the page made again.
    GlobalControllerWidget::setPageFactory(GlobalControllerWidget::GlobalEq, {});
    shell->select(GlobalControllerWidget::Firmware);
    shell->select(GlobalControllerWidget::GlobalEq);
    EXPECT_EQ(shell->shownPage()->objectName(), "VNGlobalEQ");
    delete shell;
}

TEST_F(Surface, UpdateAlertLinkOpensTheNewsPageOnlyWithAHost)
{
    QList<QUrl> launched;
    // Takes the addresses that would otherwise be opened, so no browser starts during the test.
    WebLinks::setLauncher([&](const QUrl& u) {
        launched << u;
        return true;
    });
    WebLinks::setHostForTest("");
    Route* r = GlobalWidgets::getInstance().getUpdateAlert(&window, "T", "X", true, true, false, nullptr, {});
    auto* link = r->findChild<LinkLabel*>("viewUpdatesLink");
    ASSERT_NE(link, nullptr);
    // A disabled link is still present in the alert, but a click on it launches nothing.
    EXPECT_FALSE(link->linkEnabled());
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    EXPECT_TRUE(launched.isEmpty());
    auto* cancel = r->findChild<OutlineButton*>("alertCancel");
    // Cancel has to close the alert even though no callback was given to it.
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    QApplication::processEvents();
    EXPECT_EQ(host->routeCount(), 0);

    WebLinks::setHostForTest("https://vantor.example");
    r = GlobalWidgets::getInstance().getUpdateAlert(&window, "T", "X", true, true, false, nullptr, {});
    link = r->findChild<LinkLabel*>("viewUpdatesLink");
    EXPECT_TRUE(link->linkEnabled());
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    // The launched address is the host with /news added.
    EXPECT_EQ(launched, (QList<QUrl>{QUrl("https://vantor.example/news")}));
    // The launcher holds a reference to launched, so it has to be taken away before this case
    // returns.
    WebLinks::setLauncher({});
    WebLinks::setHostForTest(QString());
}

// A click (the 48V switch, a page in the list) or a rebuild that hands the focus
// on leaves no frame; Tab shows the accent-coloured mark.
TEST_F(Surface, FocusShowsOnlyWhenItCameFromTheKeyboard)
{
    auto* row = place(GlobalWidgets::getInstance().getTextImageButWidget("48V(R)", "note", 0, [](int) {}));
    auto* cell = place(new ListViewCell(210, QString(), false, "Input/Output", [] {}, false));
    // place() puts both widgets at the same spot; moved down, the cell is clear of the row.
    cell->move(10, 100);
    // A widget has the focus only while its window is the active one, and the focus checks below
    // rely on that.
    QApplication::setActiveWindow(&window);
    for (QWidget* w : {row->tapArea(), static_cast<QWidget*>(cell)}) {
        SCOPED_TRACE(w->metaObject()->className());
        // Takes the focus away from w, so that plain is its look without focus. The later pictures
        // are compared with it pixel by pixel.
        window.setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        const QImage plain = shot(w);
        QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
        // The focus is given by hand between press and release, with the reason a real click would
        // carry.
        w->setFocus(Qt::MouseFocusReason);
        QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
        QApplication::processEvents();
        ASSERT_TRUE(w->hasFocus());
        EXPECT_EQ(shot(w), plain) << "a click leaves a frame";
        w->clearFocus();
        w->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        EXPECT_EQ(shot(w), plain) << "focus handed on by a rebuild leaves a frame";
        // Qt hands the focus on with the Tab reason when the control holding
        // it is hidden (a page rebuilt after a font size change): after a
        // click that is no keyboard step and shows nothing.
        w->clearFocus();
        auto* field = new QLineEdit(&window);
        field->setGeometry(300, 10, 80, 24);
        field->show();
        // Puts the field directly before w in the tab order, so that hiding it makes Qt pass the
        // focus on to w.
        QWidget::setTabOrder(field, w);
        // The last input before the focus moves is a mouse click. That is what separates this step
        // from the Tab press further down, where the same focus reason does show the mark.
        QTest::mouseClick(field, Qt::LeftButton);
        field->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(field->hasFocus());
        field->hide();
        QApplication::processEvents();
        EXPECT_TRUE(w->hasFocus()) << "the hidden field hands its focus to the next in the chain";
        EXPECT_EQ(shot(w), plain) << "focus handed on by a hidden control leaves a frame";
        // Gone before the Tab step, so it no longer takes part in the tab order.
        delete field;
        // A real Tab press: the mark shows.
        w->clearFocus();
        // The Tab reason alone is not enough, as the hidden field has shown; the key press ahead
        // of it makes the difference.
        QTest::keyClick(&window, Qt::Key_Tab);
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QImage keyed = shot(w);
        // The middle of the top edge, where the frame runs. The picture is measured in device
        // pixels, so the point is multiplied by the pixel ratio before the colour is read.
        const QPoint edge(w->width() / 2, 0);
        EXPECT_TRUE(near(keyed.pixelColor(edge * keyed.devicePixelRatio()), VNColors::app_main, 90))
            << keyed.pixelColor(edge).name().toStdString();
    }
}
