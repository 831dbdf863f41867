/*
 * Drives real context menus in a shown window and checks their routes, geometry, clicks and
 * animation. A menu opens through showContextMenu or a ContextMenuArea and becomes a route of
 * win.host. Its stored heights start at -1 and are filled in once the event loop runs, after which
 * the geometry grows from the estimate to the measured size. Tests therefore poll with waitFor, or
 * hold time still with ManualClockScope and advance it by hand. Closing takes the route away at
 * once, while an ExitGhost plays the fade.
 */
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "PopupTestWindow.h"
#include "Widgets/popups/ContextMenu.h"
#include "Widgets/popups/ContextMenuPlacement.h"
#include "res/VNLocalizations.h"
#include "vn_components_package/AnimationTimeline.h"

namespace {

// An entry of a fixed height, the way a caller's own entry views come.
QWidget* fixedEntry(int height)
{
    auto* w = new QWidget;
    w->setFixedHeight(height);
    return w;
}

ContextMenuBuilder entriesOf(int count, int height)
{
    // Both numbers are captured by value because the builder runs after entriesOf has returned.
    // Each call makes new widgets, so two menus never share an entry.
    return [count, height](ContextMenu&) {
        QList<QWidget*> out;
        for (int i = 0; i < count; ++i)
            out << fixedEntry(height);
        return out;
    };
}

bool waitFor(const std::function<bool()>& cond, int ms = 2000)
{
    // Keeps the event loop running while it polls, which is what lets measurements, timers and
    // animations move on. It returns false when the time is up, so callers assert on it.
    return QTest::qWaitFor(cond, ms);
}

class UiContextMenu : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no route or open menu carries over from
    // one to the next.
    PopupTestWindow win;
};

TEST_F(UiContextMenu, FirstLaysOutUnmeasuredEntriesAt24ThenGrowsToTheirHeights)
{
    ContextMenu* menu = ContextMenu::showContextMenu({300, 200}, entriesOf(3, 30), win.host);
    ASSERT_NE(menu, nullptr);
    // The event loop has not run since the menu was made, so nothing is measured and each entry
    // counts as 24: 16 + 3 * 24 = 88.
    EXPECT_EQ(menu->storedHeights(), (QList<int>{-1, -1, -1}));
    EXPECT_EQ(menu->targetRect(win.surface()->size()), QRect(300, 200, 170, 88));
    ASSERT_TRUE(waitFor([&] { return menu->storedHeights() == QList<int>({30, 30, 30}); }));
    EXPECT_EQ(menu->targetRect(win.surface()->size()), QRect(300, 200, 170, 106));
    // targetRect jumps to 16 + 90 = 106 as soon as the heights are known, but the real geometry
    // gets there through the resize animation, hence a second wait.
    ASSERT_TRUE(waitFor([&] { return menu->geometry() == QRect(300, 200, 170, 106); }));
    // Measured once: later layouts keep the stored heights.
    menu->entries().first()->setFixedHeight(50);
    QTest::qWait(10);
    EXPECT_EQ(menu->storedHeights(), (QList<int>{30, 30, 30}));
}

TEST_F(UiContextMenu, RightClickAndLongPressOpenTheSameMenuInsideTheWindow)
{
    auto* target = new QWidget(win.home);
    target->setGeometry(0, 0, 1300, 740);
    target->show();
    int built = 0;
    auto* area = new ContextMenuArea(target, [&](ContextMenu& m) {
        ++built;
        return QList<QWidget*>{new ContextMenuEntry(QStringLiteral("Copy"), {}, m),
                               new ContextMenuEntry(QStringLiteral("Paste"), {}, m)};
    });
    // Shortened so that the test need not sit through a normal press; the 60 ms wait further down
    // is chosen against this value.
    area->setLongPressMs(20);

    // 100 from the right edge: the menu's right edge lies on the window's.
    QTest::mousePress(target, Qt::RightButton, {}, QPoint(1200, 300));
    // The menu is already there on the press, before any release.
    ASSERT_NE(area->lastMenu(), nullptr);
    ContextMenu* menu = area->lastMenu();
    EXPECT_EQ(win.host->routeCount(), 1);
    // position() keeps the point that was pressed, even though the card itself is shifted left to
    // fit.
    EXPECT_EQ(menu->position(), QPoint(1200, 300));
    ASSERT_TRUE(waitFor([&] { return menu->geometry().height() == 16 + 2 * ContextMenuEntry::kHeight; }));
    // QRect::right() is left + width - 1, so the edge is right() + 1: 1130 + 170 = 1300.
    EXPECT_EQ(menu->geometry().right() + 1, 1300);
    EXPECT_EQ(menu->geometry().left(), 1130);
    EXPECT_EQ(win.host->topRoute(), menu->route());
    EXPECT_EQ(menu->window(), win.surface());  // a route inside the window, not a window of its own
    QTest::mouseRelease(target, Qt::RightButton, {}, QPoint(1200, 300));
    menu->closeMenu();
    // Closing drops the route synchronously. The count must be back at 0 here, or the wait for 1
    // below could be met by the old menu.
    ASSERT_EQ(win.host->routeCount(), 0);

    // Near the bottom edge, by a long press: moved up onto the bottom edge.
    QTest::mousePress(target, Qt::LeftButton, {}, QPoint(400, 730));
    // The button is still held down here; the wait runs the event loop so that the long-press
    // timer can fire.
    ASSERT_TRUE(waitFor([&] { return win.host->routeCount() == 1; }));
    QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(400, 730));
    // Fetched again, since the old pointer refers to the menu that was closed above.
    menu = area->lastMenu();
    ASSERT_TRUE(waitFor([&] { return menu->geometry().bottom() + 1 == 740; }));
    EXPECT_EQ(menu->geometry().left(), 400);
    // The builder ran once per opening, not again for layout or measurement.
    EXPECT_EQ(built, 2);

    // A press that moves away is a drag, not a long press.
    menu->closeMenu();
    QTest::mousePress(target, Qt::LeftButton, {}, QPoint(400, 300));
    QTest::mouseMove(target, QPoint(440, 300));
    // Three times the long-press delay: had the 40 pixel move not cancelled the timer, a menu
    // would be open by now.
    QTest::qWait(60);
    EXPECT_EQ(win.host->routeCount(), 0);
    QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(440, 300));
}

TEST_F(UiContextMenu, TheReleaseEndingALongPressIsNotAlsoAClick)
{
    auto* button = new QPushButton(QStringLiteral("Clean 1"), win.home);
    button->setGeometry(100, 100, 200, 40);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    auto* area = new ContextMenuArea(button, entriesOf(2, 30));
    area->setLongPressMs(20);
    // A quick click sends press and release back to back, so it must reach the button as usual and
    // open no menu.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(win.host->routeCount(), 0);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(waitFor([&] { return win.host->routeCount() == 1; }));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 20));
    // Still the one click from before: the area swallowed the release that ended the long press,
    // or the button would have counted a second.
    EXPECT_EQ(clicks, 1);
    // The position is in window coordinates: the button's corner (100, 100) plus the press at (20,
    // 20).
    EXPECT_EQ(area->lastMenu()->position(), QPoint(120, 120));
}

TEST_F(UiContextMenu, MoreEntriesThanFitMakeItAsHighAsTheWindowAndTheListScrolls)
{
    ContextMenu* menu = ContextMenu::showContextMenu({500, 400}, entriesOf(40, 30), win.host);
    ASSERT_TRUE(waitFor([&] { return menu->storedHeights().first() == 30; }));
    // The entries need 16 + 40 * 30 = 1216, more than 740, so the card takes the full height and
    // its top moves from 400 to 0. x stays, as 500 + 170 fits.
    ASSERT_TRUE(waitFor([&] { return menu->geometry() == QRect(500, 0, 170, 740); }));
    EXPECT_GT(menu->list()->verticalScrollBar()->maximum(), 0);
    // Entries keep their height rather than being squeezed.
    EXPECT_EQ(menu->storedHeights(), QList<int>(40, 30));
}

TEST_F(UiContextMenu, InAWindowNarrowerThanTheMenuItsLeftEdgeStaysOnTheWindow)
{
    PopupTestWindow narrow(QSize(120, 400));
    ContextMenu* menu = ContextMenu::showContextMenu({60, 20}, entriesOf(2, 30), narrow.host);
    // 120 - 170 would put the left edge at -50, so it is held at 0. The height is 16 + 2 * 30 =
    // 76, and y stays where the pointer was.
    ASSERT_TRUE(waitFor([&] { return menu->geometry() == QRect(0, 20, 170, 76); }));
}

TEST_F(UiContextMenu, ClosingByItsHandleNeverClosesADialogOpenedMeanwhile)
{
    // Set by the entry's action through a reference capture, so it stays null until the entry has
    // really been triggered.
    Route* dialog = nullptr;
    ContextMenu* menu = ContextMenu::showContextMenu(
        {300, 200},
        [&](ContextMenu& m) {
            return QList<QWidget*>{new ContextMenuEntry(QStringLiteral("Rename"), [&] {
                dialog = win.host->push(new QLabel(QStringLiteral("dialog")), Route::Options());
            }, m)};
        },
        win.host);
    // The entry must be laid out before it is clicked, and a stored height shows that it has been.
    ASSERT_TRUE(waitFor([&] { return menu->storedHeights() == QList<int>({ContextMenuEntry::kHeight}); }));
    QPointer<ContextMenu> guard(menu);
    QTest::mouseClick(menu->entries().first(), Qt::LeftButton);
    ASSERT_NE(dialog, nullptr);
    // One route remains and it is the dialog. Had the menu closed whatever was on top, a dialog
    // pushed by the action could have gone in its place.
    EXPECT_EQ(win.host->routeCount(), 1);
    EXPECT_EQ(win.host->topRoute(), dialog);

    // A menu whose route is no longer on top closes only itself.
    win.host->remove(dialog);
    menu = ContextMenu::showContextMenu({300, 200}, entriesOf(1, 30), win.host);
    Route* later = win.host->push(new QLabel(QStringLiteral("later")), Route::Options());
    // The menu's route now lies beneath another one, so closing has to find it by its own handle
    // rather than take the top.
    menu->closeMenu();
    EXPECT_EQ(win.host->routeCount(), 1);
    EXPECT_EQ(win.host->topRoute(), later);
    menu = nullptr;
    QTest::qWait(1);
    win.host->remove(later);
}

TEST_F(UiContextMenu, APressOutsideClosesItAndAPressOnTheCardDoesNot)
{
    int closed = 0;
    ContextMenu* menu = ContextMenu::showContextMenu({300, 200}, entriesOf(3, 30), win.host);
    QObject::connect(menu, &ContextMenu::closed, [&] { ++closed; });
    ASSERT_TRUE(waitFor([&] { return menu->geometry().height() == 106; }));
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(20, 3));  // the padding above the entries
    EXPECT_EQ(win.host->routeCount(), 1);
    // The route widget around the card takes presses that miss it; (100, 100) lies outside a card
    // that starts at (300, 200).
    QTest::mouseClick(win.host->topRoute(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(win.host->routeCount(), 0);
    // Exactly one signal: the press on the padding sent none, and the outside press did not send
    // it twice.
    EXPECT_EQ(closed, 1);
}

TEST_F(UiContextMenu, ScreenshotsOfAnOpenMenuInBothLanguagesWithItsCardColour)
{
    for (const QString& locale : {QStringLiteral("en_US"), QStringLiteral("zh_CN")}) {
        // Must be alive while the menu is built, because the builder calls vnTr for each label at
        // that moment.
        LocaleScope lang(locale);
        ContextMenu* menu = ContextMenu::showContextMenu(
            {520, 180},
            [](ContextMenu& m) {
                QList<QWidget*> out;
                for (const char* t : {"Copy", "Paste", "Rename", "Delete", "Export", "Import"})
                    out << new ContextMenuEntry(vnTr(QString::fromLatin1(t)), {}, m);
                return out;
            },
            win.host);
        ASSERT_TRUE(waitFor([&] { return menu->geometry().height() == 16 + 6 * ContextMenuEntry::kHeight; }));
        // Faded in: the picture is the menu's end state.
        ASSERT_TRUE(waitFor([&] { return !menu->transition()->isRunning() && !menu->resizing()->isRunning(); }, 10000));
        const QImage img = win.grab();
        // Inside the card (its padding row) and outside it.
        EXPECT_EQ(img.pixelColor(menu->geometry().left() + 80, menu->geometry().top() + 3), QColor(0x1D, 0x1E, 0x1F));
        // This is the page colour PopupTestWindow sets, so an open menu leaves the page around it
        // untinted.
        EXPECT_EQ(img.pixelColor(menu->geometry().left() - 10, menu->geometry().top() + 3), QColor(0x11, 0x12, 0x14));
        EXPECT_TRUE(img.save(PopupTestWindow::artifact(QStringLiteral("popups_context_menu_%1.png").arg(locale))));
        menu->closeMenu();
    }
}

TEST_F(UiContextMenu, FadesAndScalesIn150AndOut75AndGrowsOver75AsMeasurementsArrive)
{
    const AnimationSpec t = ContextMenu::transitionSpec();
    EXPECT_EQ(t.durationMs, 150);
    EXPECT_EQ(t.reverseMs(), 75);
    EXPECT_EQ(ContextMenu::resizeSpec().durationMs, 75);
    EXPECT_TRUE(ContextMenu::lookAt(1, {0, 0}).isPlain());  // open: drawn as it is

    // Created before the menu, so that its animations move by advance() alone and the positions
    // below are exact.
    ManualClockScope clock;
    const int h = ContextMenuEntry::kHeight;
    ContextMenu* menu = ContextMenu::showContextMenu(
        {300, 200},
        [](ContextMenu& m) {
            return QList<QWidget*>{new ContextMenuEntry(QStringLiteral("Copy"), {}, m),
                                   new ContextMenuEntry(QStringLiteral("Paste"), {}, m),
                                   new ContextMenuEntry(QStringLiteral("Delete"), {}, m, true, true)};
        },
        win.host);
    EXPECT_EQ(menu->currentLook().opacity, 0.0);
    // Handles events without moving the manual clock. The heights become known here, yet the
    // geometry is still the 88 of the estimate.
    QTest::qWait(1);  // the first frame: the entries are measured
    ASSERT_EQ(menu->storedHeights(), (QList<int>{h, h, h}));
    EXPECT_EQ(menu->geometry(), QRect(300, 200, 170, 88));
    win.grab().save(PopupTestWindow::artifact(QStringLiteral("anim_context_menu_0_start.png")));
    clock.advance(37);
    // Half way through the 75 ms growth, and still fading in.
    EXPECT_EQ(menu->geometry(), QRect(300, 200, 170, 88 + qRound((16 + 3 * h - 88) * 37 / 75.0)));
    EXPECT_GT(menu->currentLook().opacity, 0.0);
    EXPECT_LT(menu->currentLook().opacity, 1.0);
    EXPECT_LT(menu->currentLook().scale, 1.0);
    // During the growth the card is lower than its entries need, yet no scroll bar may flash up.
    EXPECT_FALSE(menu->list()->verticalScrollBar()->isVisible());
    win.grab().save(PopupTestWindow::artifact(QStringLiteral("anim_context_menu_1_middle.png")));
    clock.advance(38);
    // 37 + 38 = 75 ms completes the growth. The fade takes 150 ms, so it needs the further 75
    // below.
    EXPECT_EQ(menu->geometry(), QRect(300, 200, 170, 16 + 3 * h));
    clock.advance(75);
    EXPECT_TRUE(menu->currentLook().isPlain());
    // Once the menu is fully open, no effect may be left on the widget.
    EXPECT_EQ(menu->graphicsEffect(), nullptr);
    QTest::qWait(1);
    EXPECT_FALSE(menu->list()->verticalScrollBar()->isVisible());
    win.grab().save(PopupTestWindow::artifact(QStringLiteral("anim_context_menu_2_end.png")));

    // Closing: the route goes at once; its picture fades out over 75 ms.
    menu->closeMenu();
    EXPECT_EQ(win.host->routeCount(), 0);
    auto* ghost = win.surface()->findChild<ExitGhost*>();
    ASSERT_NE(ghost, nullptr);
    // The picture lingers over the page after the menu has gone, so mouse events have to pass
    // through to what lies beneath.
    EXPECT_TRUE(ghost->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(ghost->geometry(), QRect(300, 200, 170, 16 + 3 * h));
    clock.advance(37);
    // Closing runs the opening curve backwards: after 37 of 75 ms, 38/75 of the way is left.
    EXPECT_NEAR(ghost->look().opacity, ContextMenu::lookAt(t.curve.at(38 / 75.0), {}).opacity, 1e-9);
    win.grab().save(PopupTestWindow::artifact(QStringLiteral("anim_context_menu_3_closing.png")));
    clock.advance(38);
    // A turn of the event loop lets a deferred deletion take place before the ghost is looked up
    // again.
    QTest::qWait(1);
    EXPECT_EQ(win.surface()->findChild<ExitGhost*>(), nullptr);
}

TEST_F(UiContextMenu, ClosedWhileOpeningItFadesOutFromWhereItWas)
{
    ManualClockScope clock;
    ContextMenu* menu = ContextMenu::showContextMenu({300, 200}, entriesOf(2, 30), win.host);
    QTest::qWait(1);
    clock.advance(75);  // half way in
    const double shown = menu->currentLook().opacity;
    // A tap outside mid-opening.
    QTest::mouseClick(win.host->topRoute(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(win.host->routeCount(), 0);
    auto* ghost = win.surface()->findChild<ExitGhost*>();
    ASSERT_NE(ghost, nullptr);
    // The ghost takes over at the opacity the menu had reached. Starting from fully open instead
    // would make it flash.
    EXPECT_DOUBLE_EQ(ghost->look().opacity, shown);
    // Half the way back at the closing rate: 37.5 ms.
    clock.advance(38);
    QTest::qWait(1);
    EXPECT_EQ(win.surface()->findChild<ExitGhost*>(), nullptr);
}

}  // namespace
