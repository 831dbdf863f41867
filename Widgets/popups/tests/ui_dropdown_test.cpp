/*
 * Drives DropdownSearch fields and their pop-ups in a real window by mouse, keyboard and manual
 * clock. Opening a field pushes its DropdownPopup as a route of win.host; a pick, a press outside,
 * Escape, closePopup() or the field's deletion takes that route off again. Of these, just the pick
 * emits picked. The pop-up has its final geometry from the start and the animation changes only
 * its look, so most tests can measure and click without waiting.
 */
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "PopupTestWindow.h"
#include "Widgets/popups/DropdownSearch.h"
#include "vn_components_package/AnimationTimeline.h"
#include "vn_components_package/MotionLook.h"
#include <QGraphicsDropShadowEffect>
#include <QScrollBar>

namespace {

// Each value equals its position, so a row number, an index and a picked value can be compared
// directly. Six rows of 40 need 240, more than the default height of 200, so the full list
// scrolls.
const QList<DropdownEntry> kCabs{{"Tweed 1x12", 0}, {"Brit 4x12", 1}, {"Blackface 2x12", 2}, {"Boutique 1x12", 3},
                                 {"Vintage 4x10", 4}, {"Modern 4x12", 5}};

class UiDropdown : public ::testing::Test {
protected:
    DropdownSearch* field(const QList<DropdownEntry>& entries, const QVariant& current, QRect at)
    {
        // Tests that create fields in a loop delete them themselves, so that earlier ones do not
        // stay on the page.
        auto* d = new DropdownSearch(entries, current, win.home);
        d->setGeometry(at);
        d->show();
        return d;
    }
    PopupTestWindow win;
};

TEST_F(UiDropdown, ATapOpensTheListUnderTheFieldAndAPickClosesItAndReportsTheValue)
{
    DropdownSearch* d = field(kCabs, 1, {100, 100, 220, 36});
    QSignalSpy picked(d, &DropdownSearch::picked);
    EXPECT_EQ(d->currentText(), QStringLiteral("Brit 4x12"));
    QTest::mouseClick(d, Qt::LeftButton);
    ASSERT_TRUE(d->isPopupOpen());
    EXPECT_TRUE(d->isFocusedFlag());
    EXPECT_EQ(win.host->routeCount(), 1);
    DropdownPopup* popup = d->popup();
    EXPECT_EQ(popup->window(), win.surface());  // inside the window, no window of its own
    // The top is 100 + 36 = 136, right under the field, and the 240 of the six rows is cut to 200.
    EXPECT_EQ(popup->geometry(), QRect(100, 136, 220, 200));
    EXPECT_EQ(popup->shownEntries(), kCabs);

    // The row is clicked without waiting for the opening animation, so rows must accept a pick
    // from the first moment.
    QTest::mouseClick(popup->row(3), Qt::LeftButton);
    EXPECT_FALSE(d->isPopupOpen());
    EXPECT_EQ(win.host->routeCount(), 0);
    // Asserted rather than expected, because the next line indexes into the spy.
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0][0], QVariant(3));
    EXPECT_EQ(d->currentText(), QStringLiteral("Boutique 1x12"));
    EXPECT_FALSE(d->isFocusedFlag());

    // Picking the entry already shown reports it again.
    QTest::mouseClick(d, Qt::LeftButton);
    QTest::mouseClick(d->popup()->row(3), Qt::LeftButton);
    ASSERT_EQ(picked.size(), 2);
    EXPECT_EQ(picked[1][0], QVariant(3));
}

TEST_F(UiDropdown, ATapOutsideClosesWithoutReportingAndClearsTheFocusFlag)
{
    DropdownSearch* d = field(kCabs, 0, {100, 100, 220, 36});
    QSignalSpy picked(d, &DropdownSearch::picked);
    QSignalSpy closed(d, &DropdownSearch::popupClosed);
    d->openPopup();
    // The point is clear of the pop-up, which covers x 100 to 320 and y 136 to 336, so the press
    // lands on the route around it.
    QTest::mouseClick(win.host->topRoute(), Qt::LeftButton, {}, QPoint(800, 500));
    EXPECT_FALSE(d->isPopupOpen());
    EXPECT_EQ(picked.size(), 0);
    // popupClosed comes without a pick as well, so a listener can rely on it for the end of the
    // pop-up.
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(d->isFocusedFlag());
    EXPECT_EQ(d->currentValue(), QVariant(0));
}

TEST_F(UiDropdown, PopupPlacementNearTheEdgesAndItsHeight)
{
    struct Case {
        const char* what;
        QRect field;
        std::optional<int> maxHeight;
        int entries;
        QRect expected;
    };
    // Rows are 40 high, so four need 160 and stop at 150, while one row, or a maximum of 20, is
    // raised to 48. Near the bottom the top moves up to 740 - 200 = 540.
    const Case cases[] = {
        {"maxHeight 150 with two entries: as high as the two rows", {100, 100, 220, 36}, 150, 2, {100, 136, 220, 80}},
        {"maxHeight 150 with three entries: as high as the three rows", {100, 100, 220, 36}, 150, 3, {100, 136, 220, 120}},
        {"maxHeight 150 with four entries: 150 high, scrolls", {100, 100, 220, 36}, 150, 4, {100, 136, 220, 150}},
        {"one entry: never lower than 48", {100, 100, 220, 36}, 150, 1, {100, 136, 220, 48}},
        {"right half: right edges meet", {1000, 100, 220, 36}, std::nullopt, 6, {1000, 136, 220, 200}},
        {"near the bottom: covers the field", {100, 680, 220, 36}, std::nullopt, 6, {100, 540, 220, 200}},
        {"too small for one entry: 48 high", {100, 100, 220, 36}, 20, 6, {100, 136, 220, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DropdownSearch* d = field(kCabs.mid(0, c.entries), 0, c.field);
        // Set before opening, as the pop-up's height is checked right after openPopup().
        d->setMaxHeight(c.maxHeight);
        d->openPopup();
        ASSERT_TRUE(d->isPopupOpen());
        EXPECT_EQ(d->popup()->geometry(), c.expected);
        d->closePopup();
        delete d;
    }
}

TEST_F(UiDropdown, AnEmptyListShowsNoDataFound)
{
    for (const QString& locale : {QStringLiteral("en_US"), QStringLiteral("zh_CN")}) {
        // Switched before the field and its pop-up exist, so that their texts are made in this
        // language.
        LocaleScope lang(locale);
        DropdownSearch* d = field({}, 0, {100, 100, 220, 36});
        QSignalSpy picked(d, &DropdownSearch::picked);
        d->openPopup();
        ASSERT_TRUE(d->popup()->showsNoData());
        auto* none = d->popup()->findChild<QLabel*>(QStringLiteral("noDataFound"));
        ASSERT_NE(none, nullptr);
        EXPECT_TRUE(none->isVisible());
        EXPECT_EQ(none->text(), vnTr(QStringLiteral("No data found")));
        // Without rows the pop-up keeps the default 200 instead of shrinking to the floor of 48 as
        // a one-row list does.
        EXPECT_EQ(d->popup()->height(), 200);
        QTest::qWait(5);
        EXPECT_TRUE(win.grab().save(PopupTestWindow::artifact(QStringLiteral("popups_dropdown_empty_%1.png").arg(locale))));
        QTest::mouseClick(none, Qt::LeftButton);  // the card, not the barrier: stays open
        EXPECT_TRUE(d->isPopupOpen());
        d->closePopup();
        EXPECT_EQ(picked.size(), 0);
        delete d;
    }
}

TEST_F(UiDropdown, AShownValueWithoutAnEntryShowsAnEmptyFieldAndSendsNothingUntilAPick)
{
    DropdownSearch* d = field(kCabs, -1.0, {100, 100, 220, 36});
    QSignalSpy picked(d, &DropdownSearch::picked);
    EXPECT_EQ(d->currentIndex(), -1);
    EXPECT_EQ(d->currentText(), QString());
    // An unmatched value is not kept: the field returns an invalid QVariant, not the -1 it was
    // given.
    EXPECT_FALSE(d->currentValue().isValid());
    // None of these steps gives the field an entry: no entry has the value 99 or the text "Nope",
    // and replacing the list does not select one by itself.
    d->setCurrentValue(99);
    d->setCurrentText(QStringLiteral("Nope"));
    d->setEntries(kCabs.mid(0, 2));
    d->setEntries({});
    EXPECT_EQ(d->currentIndex(), -1);
    d->setEntries(kCabs);
    d->setCurrentValue(5);
    EXPECT_EQ(d->currentText(), QStringLiteral("Modern 4x12"));
    // Entries shrink under the shown value: empty field, never a stale index.
    d->setEntries(kCabs.mid(0, 3));
    EXPECT_EQ(d->currentIndex(), -1);
    EXPECT_EQ(d->currentText(), QString());
    // Setting values, texts or entries from code stays silent; picked is reserved for the user's
    // choice, so a caller can refresh the field without a feedback loop.
    EXPECT_EQ(picked.size(), 0);
    d->openPopup();
    QTest::mouseClick(d->popup()->row(2), Qt::LeftButton);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0][0], QVariant(2));
}

TEST_F(UiDropdown, APickOfAnEntryRemovedMeanwhileIsDropped)
{
    DropdownSearch* d = field(kCabs, 0, {100, 100, 220, 36});
    QSignalSpy picked(d, &DropdownSearch::picked);
    d->openPopup();
    // The open pop-up keeps the rows it was built with, so row 5 can still be clicked although the
    // field now has two entries.
    d->setEntries(kCabs.mid(0, 2));
    QTest::mouseClick(d->popup()->row(5), Qt::LeftButton);
    EXPECT_FALSE(d->isPopupOpen());
    // The pick is checked against the field's current entries. Entry 5 is gone, so the pop-up
    // closes, nothing is reported and index 0 stays selected.
    EXPECT_EQ(picked.size(), 0);
    EXPECT_EQ(d->currentIndex(), 0);
}

TEST_F(UiDropdown, ItClosesOnlyItsOwnRouteAndGoesWithItsField)
{
    DropdownSearch* d = field(kCabs, 0, {100, 100, 220, 36});
    d->openPopup();
    Route* dialog = win.host->push(new QLabel(QStringLiteral("dialog")), Route::Options());
    // The pop-up's route now lies under the dialog's, so closing must remove that very route and
    // not the top one.
    d->closePopup();
    EXPECT_EQ(win.host->routeCount(), 1);
    EXPECT_EQ(win.host->topRoute(), dialog);
    win.host->remove(dialog);

    d->openPopup();
    EXPECT_EQ(win.host->routeCount(), 1);
    delete d;  // the field goes while its pop-up is open
    // The route goes during the delete itself. Left behind, it would go on covering the page for a
    // field that no longer exists.
    EXPECT_EQ(win.host->routeCount(), 0);
    // Gives deferred work a chance to run now that the field is gone, so that a late use of it
    // would show up within this test.
    QTest::qWait(5);
}

TEST_F(UiDropdown, TheKeyboardOpensMovesPicksAndEscapes)
{
    DropdownSearch* d = field(kCabs, 4, {100, 100, 220, 36});
    QSignalSpy picked(d, &DropdownSearch::picked);
    d->setFocus();
    QTest::keyClick(d, Qt::Key_Space);
    ASSERT_TRUE(d->isPopupOpen());
    DropdownPopup* popup = d->popup();
    // The pop-up takes the focus from the field, which is why the later keys are sent to it.
    EXPECT_TRUE(popup->hasFocus());
    EXPECT_EQ(popup->keyboardRow(), 4);  // opens on the entry shown
    QTest::qWait(5);
    // From row 4 the first Down reaches 5 and the other two stay there; the list does not wrap
    // round. Up then returns to 4, which is what Return picks.
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);  // stops at the last entry
    EXPECT_EQ(popup->keyboardRow(), 5);
    QTest::keyClick(popup, Qt::Key_Up);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_FALSE(d->isPopupOpen());
    ASSERT_EQ(picked.size(), 1);
    // The value is the one the field had to begin with, and it is reported all the same.
    EXPECT_EQ(picked[0][0], QVariant(4));

    d->openPopup();
    QTest::keyClick(d->popup(), Qt::Key_Down);
    QTest::keyClick(d->popup(), Qt::Key_Escape);
    EXPECT_FALSE(d->isPopupOpen());
    // Moving the keyboard row selects nothing by itself, so Escape leaves both the count and the
    // value as they were.
    EXPECT_EQ(picked.size(), 1);
    EXPECT_EQ(d->currentValue(), QVariant(4));
}

TEST_F(UiDropdown, ScreenshotsOfAnOpenDropDownInBothLanguages)
{
    for (const QString& locale : {QStringLiteral("en_US"), QStringLiteral("zh_CN")}) {
        LocaleScope lang(locale);
        DropdownSearch* d = field(kCabs, 2, {520, 160, 220, 36});
        d->setMaxHeight(150);
        // No entry has the value -1, so this second field is empty and the picture shows its hint
        // text.
        auto* hint = field(kCabs, -1, {520, 100, 220, 36});
        hint->setHintText(vnTr(QStringLiteral("Search")));
        QTest::mouseClick(d, Qt::LeftButton);
        // The pixel checks need the finished look, as a card that is still fading in would blend
        // with the page.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d->popup()->opening()->isRunning(); }));
        QTest::qWait(10);
        const QImage img = win.grab();
        const QRect pr = d->popup()->geometry();
        EXPECT_EQ(pr, QRect(520, 196, 220, 150));
        EXPECT_EQ(img.pixelColor(pr.right() - 20, pr.bottom() - 4), QColor(0x18, 0x18, 0x19));  // card under the rows
        // The point lies 5 pixels inside the field's left edge and at half its height, 160 + 18.
        EXPECT_EQ(img.pixelColor(525, 178), QColor(0x26, 0x26, 0x26));                          // the field
        EXPECT_TRUE(img.save(PopupTestWindow::artifact(QStringLiteral("popups_dropdown_open_%1.png").arg(locale))));
        d->closePopup();
        delete d;
        delete hint;
    }
}

TEST_F(UiDropdown, OpensFromItsTopEndCornerAndClosesFromWhereItIs)
{
    ManualClockScope clock;
    // The steps below are tenths of this duration, so the test follows if the spec changes.
    const int ms = DropdownLogic::popupSpec().durationMs;
    DropdownSearch* d = field(kCabs, 1, {520, 160, 220, 36});
    QTest::mouseClick(d, Qt::LeftButton);
    DropdownPopup* popup = d->popup();
    ASSERT_NE(popup, nullptr);
    // The route is there at once; only the look moves.
    EXPECT_EQ(popup->geometry(), QRect(520, 196, 220, 200));
    // The look is computed for one entry although the list has six rows: the scrolling list fades
    // in as a whole, not row by row.
    EXPECT_EQ(popup->currentLook(), DropdownLogic::popupLook(0, 1));
    win.grab().save(PopupTestWindow::artifact(QStringLiteral("anim_dropdown_0_start.png")));
    clock.advance(ms * 2 / 10);  // v = 0.2: half wide and half long, from the top right corner
    QImage img = win.grab();
    EXPECT_EQ(popup->currentLook(), DropdownLogic::popupLook(0.2, 1));
    const QColor page(0x11, 0x12, 0x14);
    // At half size the card covers x 630 to 740 and y 196 to 296. So (720, 216) lies on it, while
    // (540, 216) and (720, 376) still show the page.
    EXPECT_NE(img.pixelColor(520 + 200, 196 + 20), page);  // the card, 0.6 opaque
    EXPECT_EQ(img.pixelColor(520 + 20, 196 + 20), page);   // not yet shown on the left
    EXPECT_EQ(img.pixelColor(520 + 200, 196 + 180), page); // nor at the bottom
    img.save(PopupTestWindow::artifact(QStringLiteral("anim_dropdown_1_middle.png")));
    clock.advance(ms * 5 / 10);  // v = 0.7: the card is whole, its entry half faded in
    win.grab().save(PopupTestWindow::artifact(QStringLiteral("anim_dropdown_2_entries.png")));
    clock.advance(ms * 3 / 10);
    EXPECT_FALSE(popup->opening()->isRunning());
    // A QWidget holds one graphics effect at a time; after the opening it has to be the drop
    // shadow.
    EXPECT_NE(qobject_cast<QGraphicsDropShadowEffect*>(popup->graphicsEffect()), nullptr);
    QTest::qWait(1);
    img = win.grab();
    img.save(PopupTestWindow::artifact(QStringLiteral("anim_dropdown_3_end.png")));
    // Six rows of 40 in 200: the thumb shows without any scrolling, in 0xFF404040.
    QScrollBar* bar = popup->list()->verticalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), 0);
    // With the bar at value 0 the thumb sits at the top, so a point 10 pixels down the middle of
    // the bar is on it.
    const QPoint thumb = bar->mapTo(win.surface(), QPoint(bar->width() / 2, 10));
    EXPECT_EQ(img.pixelColor(thumb), QColor(0x40, 0x40, 0x40));

    // Closed by a pick: reported at once, the picture closes after holding a third.
    QSignalSpy picked(d, &DropdownSearch::picked);
    QTest::mouseClick(popup->row(4), Qt::LeftButton);
    EXPECT_EQ(picked.size(), 1);
    EXPECT_EQ(win.host->routeCount(), 0);
    auto* ghost = win.surface()->findChild<ExitGhost*>();
    ASSERT_NE(ghost, nullptr);
    // One millisecond before the hold ends the picture must still be whole and opaque. The two
    // later steps take the total past kCloseMs.
    clock.advance(DropdownLogic::kCloseMs / 3 - 1);
    EXPECT_DOUBLE_EQ(ghost->look().opacity, 1.0);
    EXPECT_EQ(ghost->look().shown, QRectF(0, 0, 1, 1));
    clock.advance(DropdownLogic::kCloseMs / 2);
    win.grab().save(PopupTestWindow::artifact(QStringLiteral("anim_dropdown_4_closing.png")));
    clock.advance(DropdownLogic::kCloseMs);
    QTest::qWait(1);
    EXPECT_EQ(win.surface()->findChild<ExitGhost*>(), nullptr);

    // Closed while still opening: the picture turns back from where it was.
    QTest::mouseClick(d, Qt::LeftButton);
    // A tenth of the way in the opacity is about 3 * 0.1 = 0.3, so a ghost that started from fully
    // open would be noticed.
    clock.advance(ms / 10);
    const double shown = d->popup()->currentLook().opacity;
    QTest::mouseClick(win.host->topRoute(), Qt::LeftButton, {}, QPoint(100, 600));
    ghost = win.surface()->findChild<ExitGhost*>();
    ASSERT_NE(ghost, nullptr);
    EXPECT_DOUBLE_EQ(ghost->look().opacity, shown);
    // A tenth of the opening is undone in a tenth of kCloseMs; the extra 1 covers what the integer
    // division drops.
    clock.advance(DropdownLogic::kCloseMs / 10 + 1);
    QTest::qWait(1);
    EXPECT_EQ(win.surface()->findChild<ExitGhost*>(), nullptr);
}

}  // namespace
