#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include "Views/AppBar/AppBarTab.h"
#include "Views/AppBar/VNAppBar.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/MainView.h"
#include "Views/Global/GlobalControllerWidget.h"
#include "Views/Global/ListViewCell.h"
#include "Views/testing/EditorE2E.h"
#include "Views/testing/EditorUnitFixture.h"
#include "res/VNFonts.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"

// The keyboard walk through the whole window on the editor page and on every
// settings page, against the simulated unit: Tab and Shift+Tab reach every
// control that takes the keyboard, in reading order, and every stop shows.
namespace {

std::string socketPath()
{
    static const std::string path = LinkSimulatedUnit::socketPath("keyboard-walk");
    return path;
}

using editor_e2e::settle;
using editor_e2e::waitFor;

std::string nameOf(const QWidget* w)
{
    if (!w)
        return "nothing";
    QString text = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        text += QLatin1Char(' ') + w->objectName();
    // The settings row that holds it, for a field without a name of its own.
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (p->parentWidget() && p->parentWidget()->objectName() == QLatin1String("settingsColumn")) {
            text += QStringLiteral(" in row ") + p->objectName();
            break;
        }
    if (!w->accessibleName().isEmpty())
        text += QStringLiteral(" \"") + w->accessibleName() + QLatin1Char('"');
    return text.toStdString();
}

// The widgets of the window that Tab should stop at: shown, enabled, taking
// the keyboard by Tab, and not covered by a hidden ancestor.
QList<QWidget*> tabStopsOf(QWidget* window)
{
    QList<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()
            && w->window() == window)
            out << w;
    return out;
}

// Reading order: of the two ancestors under the closest common one, the upper
// comes first when one lies wholly above the other, else the one further left
// (columns side by side are read one after the other).
bool readsBefore(QWidget* a, QWidget* b)
{
    if (a == b)
        return false;
    QList<QWidget*> chainA;
    for (QWidget* w = a; w; w = w->parentWidget())
        chainA.prepend(w);
    QList<QWidget*> chainB;
    for (QWidget* w = b; w; w = w->parentWidget())
        chainB.prepend(w);
    int i = 0;
    while (i < chainA.size() && i < chainB.size() && chainA.at(i) == chainB.at(i))
        ++i;
    if (i == chainA.size())
        return true;  // a holds b
    if (i == chainB.size())
        return false;
    const QRect ra = chainA.at(i)->geometry();
    const QRect rb = chainB.at(i)->geometry();
    if (ra.bottom() < rb.top())
        return true;
    if (rb.bottom() < ra.top())
        return false;
    return ra.left() < rb.left();
}

int differingPixels(const QImage& before, const QRect& was, const QImage& after, const QRect& is)
{
    int n = 0;
    const int w = std::min(was.width(), is.width());
    const int h = std::min(was.height(), is.height());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QPoint p0 = was.topLeft() + QPoint(x, y);
            const QPoint p1 = is.topLeft() + QPoint(x, y);
            if (!before.rect().contains(p0) || !after.rect().contains(p1))
                continue;
            const QColor c0 = before.pixelColor(p0), c1 = after.pixelColor(p1);
            n += std::abs(c0.red() - c1.red()) + std::abs(c0.green() - c1.green()) + std::abs(c0.blue() - c1.blue())
                 > 40;
        }
    return n;
}

// A steady caret shows a field that has the keyboard by a thin line; the mark
// of a stop is a frame around the control, several times more pixels.
constexpr int kMarkPixels = 60;

class KeyboardWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_flash = QApplication::cursorFlashTime();
        // A blinking caret would make a stop look shown in one picture and not
        // in the next: it stays lit while the walk runs.
        QApplication::setCursorFlashTime(0);
        ASSERT_TRUE(unit.start("Corvane II Stage"));
    }
    void TearDown() override
    {
        unit.stop();
        QApplication::setCursorFlashTime(m_flash);
    }
    static EditorUnderTest& editor() { return EditorUnderTest::get(); }

    GlobalControllerWidget* shell() const
    {
        for (auto* s : editor().window->findChildren<GlobalControllerWidget*>())
            if (s->isVisible())
                return s;
        return nullptr;
    }
    void showMainPage(int index)
    {
        AppBarTab* tab = editor().window->connectPage()->mainView()->appBar()->tab(index);
        QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
    }

    // Walks with Tab (forward) or Shift+Tab from nothing focused until the
    // first stop comes round again; checks each stop shows, and returns them.
    QList<QWidget*> walk(bool forward, int limit)
    {
        QWidget* window = editor().window.get();
        if (QWidget* f = QApplication::focusWidget())
            f->clearFocus();
        settle(60);
        QList<QWidget*> stops;
        for (int press = 0; press < limit; ++press) {
            QHash<QWidget*, QRect> placeBefore;
            for (QWidget* w : tabStopsOf(window))
                placeBefore.insert(w, QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
            const QImage before = window->grab().toImage();
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
            QTest::keyClick(target, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            settle(40);
            QWidget* f = QApplication::focusWidget();
            if (!f) {
                ADD_FAILURE() << "press " << press << ": the keyboard went nowhere";
                break;
            }
            if (!stops.isEmpty() && f == stops.first())
                break;
            stops << f;
            const QImage after = window->grab().toImage();
            const QRect is = QRect(f->mapTo(window, QPoint(0, 0)), f->size()).adjusted(-2, -2, 2, 2);
            const QRect was = placeBefore.value(f, QRect(is.topLeft() + QPoint(2, 2), f->size())).adjusted(-2, -2, 2, 2);
            const int changed = differingPixels(before, was, after, is);
            EXPECT_GE(changed, kMarkPixels) << (forward ? "Tab" : "Shift+Tab") << " press " << press
                                            << ": nothing shows on " << nameOf(f) << " (" << changed << " pixels)";
        }
        return stops;
    }

    // Both directions over the page now shown.
    void checkPage(const std::string& page)
    {
        SCOPED_TRACE(page);
        QWidget* window = editor().window.get();
        QList<QWidget*> expected = tabStopsOf(window);
        std::stable_sort(expected.begin(), expected.end(), readsBefore);
        ASSERT_FALSE(expected.isEmpty());
        const int limit = int(expected.size()) * 2 + 10;
        for (bool forward : {true, false}) {
            SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
            QList<QWidget*> stops = walk(forward, limit);
            if (!forward)
                std::reverse(stops.begin(), stops.end());
            // The walk may start anywhere in the cycle: it is compared from the
            // first control in reading order on.
            const qsizetype first = stops.indexOf(expected.first());
            if (first > 0)
                std::rotate(stops.begin(), stops.begin() + first, stops.end());
            for (QWidget* w : expected)
                EXPECT_TRUE(stops.contains(w)) << "never reached: " << nameOf(w);
            for (QWidget* w : stops)
                EXPECT_TRUE(expected.contains(w)) << "a stop that is no control of the page: " << nameOf(w);
            if (stops == expected)
                continue;
            std::string got, want;
            for (QWidget* w : stops)
                got += "\n  " + nameOf(w);
            for (QWidget* w : expected)
                want += "\n  " + nameOf(w);
            ADD_FAILURE() << "stops out of reading order; got:" << got << "\nreading order:" << want;
        }
    }

    editor_e2e::UnitSession unit{socketPath()};

private:
    int m_flash = 0;
};

TEST_F(KeyboardWalk, TabAndShiftTabReachEveryControlInReadingOrderAndEveryStopShows)
{
    struct Page {
        std::string name;
        std::function<bool()> open;
    };
    std::vector<Page> pages;
    pages.push_back({"editor", [this] {
                         showMainPage(0);
                         return waitFor([] { return editor().page() && editor().page()->isVisible(); });
                     }});
    for (int entry = 0; entry < GlobalControllerWidget::kEntries; ++entry)
        pages.push_back({"settings: " + GlobalControllerWidget::entryTitles().at(entry).toStdString(), [this, entry] {
                             if (!shell()) {
                                 showMainPage(2);
                                 if (!waitFor([this] { return shell() != nullptr; }))
                                     return false;
                             }
                             ListViewCell* cell = shell()->cell(entry);
                             QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
                             return waitFor([this, entry] {
                                 return shell()->selectedEntry() == entry && shell()->shownPage()
                                        && shell()->shownPage()->isVisible();
                             });
                         }});
    ASSERT_TRUE(unit.loadPreset(9, [](vu::UnitPreset&) {}));
    for (const Page& page : pages) {
        ASSERT_TRUE(page.open()) << page.name;
        // The unit's answers and the rows they bring are in.
        settle(400);
        checkPage(page.name);
    }
    showMainPage(0);
    waitFor([] { return editor().page() && editor().page()->isVisible(); });
}

// For eyes: the mark on the preset search field, on the shown page's own menu
// entry and on a drop-down of the Input/Output page, in both languages at the
// smallest and the largest text.
TEST_F(KeyboardWalk, ScreenshotsOfTheMarksInBothLanguagesAtBothTextSizes)
{
    unit.stop();
    struct Look {
        const char* name;
        const char* locale;
        int fontChoice;
    };
    const Look looks[] = {{"en_small", "en_US", 2}, {"zh_large", "zh_CN", 0}};
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        VNFonts::applyFontSizeChoice(look.fontChoice);
        ASSERT_TRUE(unit.start("Corvane II Stage", QString::fromLatin1(look.locale)));
        QWidget* window = editor().window.get();
        const auto tabTo = [&](const std::function<bool(QWidget*)>& wanted) {
            if (QWidget* f = QApplication::focusWidget())
                f->clearFocus();
            for (int i = 0; i < 80; ++i) {
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
                if (QApplication::focusWidget() && wanted(QApplication::focusWidget()))
                    break;
            }
            settle(60);
            return QApplication::focusWidget() && wanted(QApplication::focusWidget());
        };
        const QString suffix = QString::fromLatin1(look.name) + QStringLiteral(".png");
        EXPECT_TRUE(tabTo([](QWidget* w) { return w->objectName() == QLatin1String("presetSearch"); }));
        editor_e2e::saveShot(window, QStringLiteral("keyboard_mark_search_") + suffix);
        showMainPage(2);
        ASSERT_TRUE(waitFor([this] { return shell() != nullptr; }));
        settle(400);
        EXPECT_TRUE(tabTo([this](QWidget* w) { return w == shell()->cell(GlobalControllerWidget::InputOutput); }));
        editor_e2e::saveShot(window, QStringLiteral("keyboard_mark_menu_entry_") + suffix);
        EXPECT_TRUE(tabTo([](QWidget* w) {
            for (QWidget* p = w; p; p = p->parentWidget())
                if (p->objectName() == QLatin1String("inputModeR-combo") || p->objectName() == QLatin1String("inputModeR"))
                    return true;
            return false;
        }));
        editor_e2e::saveShot(window, QStringLiteral("keyboard_mark_input_mode_r_") + suffix);
        showMainPage(0);
        unit.stop();
    }
    VNFonts::applyFontSizeChoice(1);
    ASSERT_TRUE(unit.start("Corvane II Stage"));
}

}  // namespace

int main(int argc, char** argv) { return runEditorE2E(argc, argv, "kx264-keyboard-walk", socketPath()); }
