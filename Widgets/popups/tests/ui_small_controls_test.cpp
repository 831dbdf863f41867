/*
 * Drives the small popup controls with synthetic mouse and key input and checks what they report
 * through callbacks, where their parts lie and which pixels they paint. The fixture builds a fresh
 * window for each test, and its home widget is the parent of most controls. Callbacks append to
 * local lists, so both the order and the number of reports can be checked. The ripple test steps a
 * manual clock by hand, while others wait in real time for layouts and fades to settle. The last
 * test saves pictures of the controls in two languages.
 */
#include "vn_components_package/AnimationTimeline.h"
#include <cmath>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "PopupTestWindow.h"
#include "vn_components_package/ScreenAdapt.h"
#include "Widgets/popups/ContextMenu.h"
#include "Widgets/popups/DropdownSearch.h"
#include "Widgets/popups/List_checkBox.h"
#include "Widgets/popups/SearchBarWidget.h"
#include "Widgets/popups/UpDownButton.h"
#include "res/VNColors.h"

namespace {

class UiSmallControls : public ::testing::Test {
protected:
    PopupTestWindow win;
};

// The row reports the state it would like and keeps its own until setChecked is called. That is
// why two clicks on a checked row both ask for false: the first one changed nothing.
TEST_F(UiSmallControls, ACheckBoxRowAsksForTheOtherStateAndWaitsForItsOwner)
{
    std::vector<bool> asked;
    auto* row = new List_checkBox(true, [&](bool v) { asked.push_back(v); }, QStringLiteral("Preset 1"), 200, win.home);
    row->setGeometry(20, 20, 300, 40);
    row->show();
    QTest::mouseClick(row, Qt::LeftButton, {}, row->labelRect().center());  // on the label
    QTest::mouseClick(row, Qt::LeftButton, {}, row->boxRect().center());    // on the box
    EXPECT_EQ(asked, (std::vector<bool>{false, false}));
    EXPECT_TRUE(row->checked());
    row->setChecked(false);  // the owner's rebuild
    // x = 290 lies inside the 300 wide row but beyond the label, so this shows that the whole row
    // takes clicks. The row is unchecked by now, hence the request for true.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(290, 20));  // the row's empty end
    EXPECT_EQ(asked.back(), true);

    // Pixels: the tick in the accent colour only while checked; the border grey.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row->ripple()->isRunning(); }));
    // Grabbed after the ripple has ended, since its tint over the row would change the colours
    // compared below.
    row->setChecked(true);
    QImage img = row->grab().toImage();
    const QRect box = row->boxRect();
    EXPECT_EQ(img.pixelColor(box.left(), box.center().y()), QColor(0x66, 0x66, 0x66));
    // A point expected on the tick's stroke, given as fractions of the box so that it follows the
    // box's size. The same point is read again once the row is unchecked.
    const QPoint tick(box.left() + qRound(box.width() * 0.42), box.top() + qRound(box.height() * 0.72) - 1);
    EXPECT_EQ(img.pixelColor(tick), VNColors::app_main);
    row->setChecked(false);
    img = row->grab().toImage();
    EXPECT_NE(img.pixelColor(tick), VNColors::app_main);
}

// The gaps before and after the box are 20 scaled like text (x window width
// / 1300): a resized window gives the row the room they take.
TEST_F(UiSmallControls, ACheckBoxRowsGapsFollowTheWindowsWidth)
{
    // A window of its own with a layout, because the row's width has to come from its size hint
    // here; the other tests fix it with setGeometry.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* row = new List_checkBox(false, [](bool) {}, QStringLiteral("User IR 1"), 200, &window);
    column->addWidget(row, 0, Qt::AlignLeft);
    column->addStretch(1);
    window.show();
    // The gap is 20 x width / 1300, rounded: 1920 gives 29.5, so 30; 1600 gives 24.6, so 25; 1300
    // gives 20 itself.
    struct Case {
        QSize window;
        int gap;
    } cases[] = {{{1920, 1080}, 30}, {{1600, 900}, 25}, {{1300, 740}, 20}};
    for (const Case& c : cases) {
        // The scale is set before the resize, so that the row already finds the new factor when
        // the resize reaches it. The layout may settle later, hence the wait of up to two seconds.
        ScreenAdapt::setWindowSize(c.window);
        window.resize(c.window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return row->width() == c.gap + List_checkBox::kBox + 200; }, 2000))
            << c.window.width() << ": " << row->width();
        EXPECT_EQ(row->boxRect().left(), c.gap);
        // The label starts after two gaps and the box, but the row is just one gap, the box and
        // 200 wide. The label therefore has at most 200 minus one gap: 170 at a gap of 30.
        EXPECT_EQ(row->labelRect().left(), c.gap + List_checkBox::kBox + c.gap);
        EXPECT_LE(row->labelRect().right(), row->width() - 1);
    }
}

// Checks the pure ripple function first, then a live row at the start, middle and end of its
// ripple. rippleAt takes the eased value, so 0.5 means half the final radius, whereas half the
// time gives more than that.
TEST_F(UiSmallControls, ACheckBoxRowRipplesFromThePointerFor200Ms)
{
    EXPECT_EQ(List_checkBox::rippleSpec().durationMs, 200);
    // From the middle of a 300 by 40 row the farthest corner is 151.33 away.
    const auto mid = List_checkBox::rippleAt(0.5, {150, 20}, {300, 40});
    EXPECT_NEAR(mid.radius, std::hypot(150.0, 20.0) / 2, 1e-9);
    EXPECT_EQ(List_checkBox::rippleAt(1, {150, 20}, {300, 40}).alpha, 0);

    // From here on the test moves the ripple's time with advance(), which makes exact radii
    // comparable however slow the machine is.
    ManualClockScope clock;
    std::vector<bool> asked;
    auto* row = new List_checkBox(false, [&](bool v) { asked.push_back(v); }, QStringLiteral("User IR 1"), 200, win.home);
    row->setGeometry(20, 20, 300, 40);
    row->show();
    const QString dir = PopupTestWindow::artifact(QString());
    auto shot = [&](const char* name) {
        row->grab().save(PopupTestWindow::artifact(QStringLiteral("anim_checkbox_ripple_%1.png").arg(QLatin1String(name))));
    };
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(150, 20));
    EXPECT_EQ(row->currentRipple().radius, 0.0);
    shot("0_start");
    clock.advance(100);
    // Half of the 200 ms on an ease-out cubic curve is 1 - 0.5^3 = 0.875, so the radius is about
    // 132.4 of the final 151.33.
    EXPECT_NEAR(row->currentRipple().radius, std::hypot(150.0, 20.0) * 0.875, 1e-9);
    EXPECT_GT(row->currentRipple().alpha, 0);
    shot("1_middle");
    // The release asks at once, whatever the ripple is doing.
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(150, 20));
    EXPECT_EQ(asked, (std::vector<bool>{true}));
    // Brings the total to 200 ms, the full duration: the ripple must have faded out and stopped by
    // itself.
    clock.advance(100);
    EXPECT_EQ(row->currentRipple().alpha, 0);
    EXPECT_FALSE(row->ripple()->isRunning());
    shot("2_end");
}

// Follows one text through typing, confirming, clearing and setting from code. User edits must be
// reported, text set through setText must not.
TEST_F(UiSmallControls, TheSearchBarShowsItsClearButtonWhileItHoldsText)
{
    QStringList reported;
    int confirmed = 0;
    auto* bar = new SearchBarWidget([&](const QString& t) { reported << t; }, [&] { ++confirmed; }, win.home);
    bar->setGeometry(20, 20, 360, 50);
    bar->show();
    bar->field()->setFocus();
    QTest::keyClick(bar->field(), Qt::Key_C);
    EXPECT_TRUE(bar->showClear());
    QTest::keyClick(bar->field(), Qt::Key_Backspace);
    EXPECT_FALSE(bar->showClear());
    QTest::keyClicks(bar->field(), QStringLiteral("Clean"));
    EXPECT_EQ(reported.last(), QStringLiteral("Clean"));
    // Return confirms once and also takes the focus away from the field.
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(confirmed, 1);
    EXPECT_FALSE(bar->field()->hasFocus());

    // Typing has already produced several reports, so the clear is measured against this count and
    // not against a fixed number.
    const int before = reported.size();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->clearRect().center());
    ASSERT_EQ(reported.size(), before + 1);  // reported once, at once
    EXPECT_EQ(reported.last(), QString());
    EXPECT_FALSE(bar->showClear());
    // Runs the event loop briefly, so that a second report queued by the clear would show up in
    // the count below.
    QTest::qWait(5);
    EXPECT_EQ(bar->text(), QString());
    EXPECT_EQ(reported.size(), before + 1);

    // The page's own text shows the clear button and is not reported back.
    bar->setText(QStringLiteral("Lead"));
    EXPECT_TRUE(bar->showClear());
    EXPECT_EQ(reported.size(), before + 1);
}

// neighbour() steps through all places and wraps at both ends, by default over 300 of them (0 to
// 299). neighbourMatch() steps through an ascending list of matches. Both give -1 when there is
// nothing to step to.
TEST_F(UiSmallControls, StepLogicWrapsAroundTheListAndTheMatches)
{
    EXPECT_EQ(PresetStepLogic::neighbour(0, false), 299);
    EXPECT_EQ(PresetStepLogic::neighbour(299, true), 0);
    EXPECT_EQ(PresetStepLogic::neighbour(10, true), 11);
    EXPECT_EQ(PresetStepLogic::neighbour(10, false), 9);
    EXPECT_EQ(PresetStepLogic::neighbour(5, true, 0), -1);
    const QList<int> m{5, 17, 42};
    EXPECT_EQ(PresetStepLogic::neighbourMatch(m, 42, true), 5);
    EXPECT_EQ(PresetStepLogic::neighbourMatch(m, 5, false), 42);
    EXPECT_EQ(PresetStepLogic::neighbourMatch(m, 5, true), 17);
    // 20 is not a match itself: stepping back goes to the nearest match below it, 17.
    EXPECT_EQ(PresetStepLogic::neighbourMatch(m, 20, false), 17);
    EXPECT_EQ(PresetStepLogic::neighbourMatch({}, 20, false), -1);
}

// With an empty search text the buttons call goToPrevious and goToNext; with text they call
// updateSelectedIndexWithBool instead. Its first flag is false for previous and true for next, and
// its second is true both times, so the log reads "search 0 1" and "search 1 1".
TEST_F(UiSmallControls, UpDownStepsBySearchStateAndTintsOnlyTheHoveredButton)
{
    QString search;
    QStringList calls;
    PresetStepTarget t;
    t.searchText = [&] { return search; };
    t.goToPrevious = [&](QWidget*) { calls << QStringLiteral("previous"); };
    t.goToNext = [&](QWidget*) { calls << QStringLiteral("next"); };
    t.updateSelectedIndexWithBool = [&](bool down, bool device) {
        calls << QStringLiteral("search %1 %2").arg(down).arg(device);
    };
    auto* b = new UpDownButton(t, win.home);
    b->setGeometry(20, 20, 100, 40);
    b->show();
    QTest::mouseClick(b, Qt::LeftButton, {}, b->previousRect().center());
    QTest::mouseClick(b, Qt::LeftButton, {}, b->nextRect().center());
    search = QStringLiteral("clean");
    // The text lives outside the control and is read through a callback, so the control is told
    // that it has changed.
    b->searchTextChanged();
    QTest::mouseClick(b, Qt::LeftButton, {}, b->previousRect().center());
    QTest::mouseClick(b, Qt::LeftButton, {}, b->nextRect().center());
    EXPECT_EQ(calls, (QStringList{"previous", "next", "search 0 1", "search 1 1"}));

    QTest::mouseMove(b, b->nextRect().center());
    EXPECT_TRUE(b->hover()->nextHovered());
    EXPECT_FALSE(b->hover()->previousHovered());
    const QImage img = b->grab().toImage();
    // A pixel of each background's frame, on its straight top edge.
    const QPoint nextBg(b->nextRect().center().x(), b->nextRect().top() + 1);
    // One pixel below the top edge and at the middle of the width, away from rounded corners where
    // blending would spoil an exact colour match.
    const QPoint prevBg(b->previousRect().center().x(), b->previousRect().top() + 1);
    EXPECT_EQ(img.pixelColor(nextBg), VNColors::app_main);
    EXPECT_EQ(img.pixelColor(prevBg), QColor(0x33, 0x33, 0x33));
}

TEST_F(UiSmallControls, ScreenshotOfEveryPopupControlInBothLanguages)
{
    for (const QString& locale : {QStringLiteral("en_US"), QStringLiteral("zh_CN")}) {
        // The locale is set before any control is built, because vnTr translates at the call and
        // the controls keep the resulting string.
        LocaleScope lang(locale);
        PopupTestWindow page;
        auto* bar = new SearchBarWidget({}, {}, page.home);
        bar->setHintText(vnTr(QStringLiteral("Search")));
        bar->setGeometry(40, 30, 360, 50);
        auto* typed = new SearchBarWidget({}, {}, page.home);
        typed->setGeometry(440, 30, 360, 50);
        typed->setText(QStringLiteral("Clean"));
        int y = 110;
        for (const char* t : {"Preset", "Global Settings", "Drum"}) {
            // The first row, at y = 110, is the checked one; those at 150 and 190 show the
            // unchecked look.
            auto* row = new List_checkBox(y == 110, {}, vnTr(QString::fromLatin1(t)), 240, page.home);
            row->setGeometry(40, y, 320, 40);
            y += 40;
        }
        auto* steps = new UpDownButton(PresetStepTarget{}, page.home);
        steps->setGeometry(440, 110, 100, 40);
        // Sets the hover state directly, so the picture doesn't depend on where the pointer is.
        steps->hover()->setNextHovered(true);
        const QList<DropdownEntry> entries{{"1/4", 0}, {"1/8", 1}, {"1/8D", 2}, {"1/16", 3}, {"1/4T", 4}};
        auto* unset = new DropdownSearch(entries, -1, page.home);
        unset->setHintText(vnTr(QStringLiteral("Search")));
        unset->setGeometry(40, 260, 200, 36);
        auto* open = new DropdownSearch(entries, 2, page.home);
        open->setGeometry(440, 260, 200, 36);
        open->setMaxHeight(150);
        // Children added to a parent that is already visible stay hidden until shown. This runs
        // before the popup and the menu open, so it leaves them alone.
        for (QWidget* w : page.home->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            w->show();
        open->openPopup();
        ContextMenu::showContextMenu({800, 200},
                                     [](ContextMenu& m) {
                                         QList<QWidget*> out;
                                         for (const char* t : {"Copy", "Paste", "Rename", "Delete"})
                                             out << new ContextMenuEntry(vnTr(QString::fromLatin1(t)), {}, m);
                                         return out;
                                     },
                                     page.host);
        // Waits out the menu's fade-in with 40 ms to spare, so the picture shows it at full
        // strength.
        QTest::qWait(ContextMenu::kFadeInMs + 40);
        EXPECT_TRUE(page.grab().save(PopupTestWindow::artifact(QStringLiteral("popups_controls_%1.png").arg(locale))));
    }
}

}  // namespace
