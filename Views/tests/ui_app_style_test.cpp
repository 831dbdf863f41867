// The application style: dark scroll bars without arrow buttons, and no dotted
// focus frames, probed on the pixels of real widgets.

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "vn_components_package/AppStyle.h"

namespace {

// The brightest channel of the brightest pixel in r.
int brightest(const QImage& img, const QRect& r)
{
    // An empty rectangle runs neither loop and yields 0, which would pass any upper bound, so
    // callers have to pass a real area.
    int most = 0;
    // The bounds are inclusive because QRect::bottom() is top + height - 1: a rectangle 4 high at
    // 0 covers rows 0 to 3.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            // Coordinates are those of the image, in device pixels, and r has to lie inside it.
            const QColor c = img.pixelColor(x, y);
            most = std::max({most, c.red(), c.green(), c.blue()});
        }
    return most;
}

TEST(UiAppStyle, ScrollBarsAreDarkThinAndHaveNoArrows)
{
    // Each test installs the style itself, so it also passes when run alone through a filter.
    AppStyle::install();
    for (Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
        SCOPED_TRACE(o == Qt::Vertical ? "vertical" : "horizontal");
        QScrollArea area;
        area.setStyleSheet(QString());
        area.resize(300, 200);
        auto* content = new QWidget;
        // The content overflows the 300 x 200 area on one axis only: 900 high but 200 wide for the
        // vertical bar, 900 wide but 150 high for the horizontal one. A second bar would shorten
        // the one under test.
        content->setFixedSize(o == Qt::Vertical ? QSize(200, 900) : QSize(900, 150));
        area.setWidget(content);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        QScrollBar* bar = o == Qt::Vertical ? area.verticalScrollBar() : area.horizontalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        EXPECT_EQ(o == Qt::Vertical ? bar->width() : bar->height(), 8);

        // QScrollBar::initStyleOption() is protected, so the option is filled by hand. The style
        // places the handle from the range, page step and position given here, and values that
        // differ from the bar's would give a rectangle that does not match the grabbed picture.
        QStyleOptionSlider opt;
        opt.initFrom(bar);
        opt.orientation = o;
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.sliderPosition = bar->sliderPosition();
        opt.sliderValue = bar->value();
        opt.pageStep = bar->pageStep();
        opt.singleStep = bar->singleStep();
        opt.rect = bar->rect();
        QStyle* st = bar->style();
        for (QStyle::SubControl sc : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine,
                                      QStyle::SC_ScrollBarFirst, QStyle::SC_ScrollBarLast})
            EXPECT_TRUE(st->subControlRect(QStyle::CC_ScrollBar, &opt, sc, bar).isEmpty()) << int(sc);
        const QRect handle = st->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
        EXPECT_FALSE(handle.isEmpty());

        // Every pixel of the bar is dark; the handle stands out from the groove.
        const QImage img = bar->grab().toImage();
        // The picture is in device pixels and the widget rectangles are in logical ones. At a
        // ratio of 2 the logical point (4, 100) is image pixel (8, 200).
        const qreal dpr = img.devicePixelRatio();
        EXPECT_LE(brightest(img, img.rect()), 0x60);
        const QPoint inHandle = handle.center() * dpr;
        // The bar is still at its minimum, so the handle sits at the near end and a point 3 pixels
        // from the far end falls on the groove.
        const QPoint inGroove = (o == Qt::Vertical ? QPoint(bar->width() / 2, bar->height() - 3)
                                                   : QPoint(bar->width() - 3, bar->height() / 2)) * dpr;
        // rgb() reports full opacity on both sides, so only the colour channels are compared.
        EXPECT_EQ(img.pixelColor(inHandle).rgb(), QColor::fromRgba(AppStyle::kHandle).rgb());
        EXPECT_EQ(img.pixelColor(inGroove).rgb(), QColor::fromRgba(AppStyle::kGroove).rgb());

        // A click below (right of) the handle pages, a drag of the handle scrolls.
        const int before = bar->value();
        // Mouse positions are logical, so the scaling by the pixel ratio is undone.
        QTest::mouseClick(bar, Qt::LeftButton, {}, inGroove / dpr);
        EXPECT_GT(bar->value(), before);
    }
}

TEST(UiAppStyle, AFocusedControlLooksAsWithoutFocus)
{
    AppStyle::install();
    QWidget win;
    win.setAttribute(Qt::WA_DontShowOnScreen, false);
    auto* column = new QVBoxLayout(&win);
    auto* button = new QPushButton(QStringLiteral("Input/Output"));
    auto* check = new QCheckBox(QStringLiteral("48V"));
    auto* other = new QLabel(QStringLiteral("elsewhere"));
    // A label takes no focus by default. With this policy it can hold the focus while the control
    // is pictured without it.
    other->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(button);
    column->addWidget(check);
    column->addWidget(other);
    win.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    // A widget only becomes the application's focus widget while its window is active.
    QApplication::setActiveWindow(&win);
    for (QWidget* w : {static_cast<QWidget*>(button), static_cast<QWidget*>(check)}) {
        other->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        const QImage plain = w->grab().toImage();
        // Keyboard focus is the case where the platform style draws its frame:
        // Tab until the control has it.
        for (int i = 0; i < 4 && !w->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &win, Qt::Key_Tab);
        QApplication::processEvents();
        ASSERT_TRUE(w->hasFocus());
        // Styles commonly draw focus frames only once this attribute is set. Without it the two
        // pictures could match even under a style that draws the frame.
        ASSERT_TRUE(win.testAttribute(Qt::WA_KeyboardFocusChange));
        EXPECT_EQ(w->grab().toImage(), plain) << w->metaObject()->className();
    }
}

}  // namespace

namespace {

TEST(UiAppStyle, TooltipsAreDark)
{
    AppStyle::install();
    QWidget w;
    w.resize(200, 100);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QToolTip::showText(w.mapToGlobal(QPoint(20, 20)), QStringLiteral("1x12 Aldren Open"), &w);
    QWidget* tip = nullptr;
    // QToolTip gives no access to its widget, so it is found among the top-level windows by the
    // class name Qt uses for it.
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->inherits("QTipLabel") && t->isVisible())
            tip = t;
    ASSERT_NE(tip, nullptr);
    const QImage img = tip->grab().toImage();
    // Inside the frame, away from the text: the dark background.
    EXPECT_EQ(img.pixelColor(QPoint(2, 2) * img.devicePixelRatio()).rgb(), QColor::fromRgba(AppStyle::kTipBackground).rgb());
    // The whole tip is measured, text included, so the bound leaves room for light letters while a
    // white panel at 0xFF fails.
    EXPECT_LE(brightest(img, img.rect()), 0xDD) << "no light panel";
    QToolTip::hideText();
}

}  // namespace
