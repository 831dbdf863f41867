// The app bar's tab at another font size: the label and its underline take the
// new size at once, not at the next tab switch.

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

#include "Views/AppBar/AppBarTab.h"
#include "Views/AppBar/MainPageController.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "usb_tools/thirdTools/EventBus/VNEvents.h"

namespace {

// Columns of the bar where the underline (accent colour) is drawn.
int underlineWidth(QWidget* tab)
{
    const QImage img = tab->grab().toImage();
    int widest = 0;
    for (int y = 0; y < img.height(); ++y) {
        int run = 0;
        for (int x = 0; x < img.width(); ++x)
            run += img.pixelColor(x, y).rgb() == VNColors::app_main.rgb();
        widest = std::max(widest, run);
    }
    return widest;
}

TEST(UiAppBarTab, ALargerFontWidensTheLabelAndItsUnderlineAtOnce)
{
    MainPageController::instance().setPageIndex(2);
    QWidget bar;
    auto* row = new QHBoxLayout(&bar);
    auto* tab = new AppBarTab(2, QStringLiteral("Global Settings"), &bar);
    row->addWidget(tab);
    row->addStretch(1);
    bar.resize(600, 60);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    for (int choice : {1, 0, 2}) {
        SCOPED_TRACE(choice);
        VNFonts::applyFontSizeChoice(choice);
        GlobalEventBus::instance().fire(VNFontSizeEvent());
        QApplication::processEvents();
        QApplication::processEvents();
        QFont f(QString::fromLatin1(VNFonts::family()));
        f.setPixelSize(qRound(VNFonts::size18));
        f.setWeight(QFont::Bold);
        const int label = QFontMetrics(f).horizontalAdvance(tab->text());
        // The whole label fits, and the underline is the label's width + 20.
        EXPECT_GE(tab->width(), label + 20);
        EXPECT_NEAR(underlineWidth(tab), label + 20, 2);
    }
    VNFonts::applyFontSizeChoice(1);
    GlobalEventBus::instance().fire(VNFontSizeEvent());
}

}  // namespace
