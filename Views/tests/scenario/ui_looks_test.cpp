// What a new user sees: the real window at 1600 x 900 on a private X server,
// connected to the simulated unit, every page in English and Chinese at the
// smallest, the default and the largest font. Each page leaves a screenshot
// under build/artifacts/ (looks_<unit>_<language>_<font>_<page>.png); on each,
// no text of a label is cut and no two labels' texts overlap.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>

#include "XvfbServer.h"
#include "Views/AppBar/AppBarTab.h"
#include "Views/AppBar/VNAppBar.h"
#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/MainView.h"
#include "Views/Editor/VNEditorPage.h"
#include "Views/Editor/params/VNKnobView.h"
#include "Views/Global/GlobalControllerWidget.h"
#include "Views/Global/ListViewCell.h"
#include "Views/testing/EditorE2E.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/AppPreferences.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "usb_tools/thirdTools/EventBus/VNEvents.h"
#include "vn_components_package/RouteHost.h"

namespace {

// One path for the process: main() and plug() both ask for it and must get the same socket.
std::string socketPath()
{
    static const std::string path = LinkSimulatedUnit::socketPath("looks");
    return path;
}

bool waitFor(const std::function<bool()>& cond, int timeoutMs = 8000) { return linkWaitFor(cond, timeoutMs); }
// The condition never holds, so this lasts the full time.
void settle(int ms) { waitFor([] { return false; }, ms); }

// Built on first use and shared by the tests of the three units, which is why TearDown has to put
// back the language, font and routes.
AppWindow* window()
{
    static AppWindow* w = [] {
        // At the size it opens with on a 1600 x 900 screen.
        return startEditorWindow(nullptr, QStringLiteral("en"));
    }();
    return w;
}

// The lines of a label's text and the rectangle they take inside the label.
QRect textRect(const QLabel* l)
{
    const QFontMetrics fm = l->fontMetrics();
    const QStringList lines = l->text().split(QLatin1Char('\n'));
    int w = 0;
    for (const QString& line : lines)
        w = std::max(w, fm.horizontalAdvance(line));
    // Two lines at a height of 16 need 32. The result is not cut to cr: a text too big for the
    // label gives a larger rectangle, which textProblems looks for.
    const int h = fm.height() * int(lines.size());
    const QRect cr = l->contentsRect();
    return QStyle::alignedRect(l->layoutDirection(), l->alignment(), QSize(w, h), cr);
}

// textRect splits at line breaks and measures plain characters, so wrapped, rich or picture labels
// would be measured wrongly and are left out.
bool plainOneBlock(const QLabel* l)
{
    return !l->text().isEmpty() && !l->wordWrap() && l->pixmap().isNull() &&
           (l->textFormat() == Qt::PlainText ||
            (l->textFormat() == Qt::AutoText && !Qt::mightBeRichText(l->text())));
}

// Labels whose text is wider or higher than the label, and pairs of labels
// whose texts overlap, among those shown in root.
QStringList textProblems(QWidget* root)
{
    QStringList out;
    QList<QPair<QLabel*, QRect>> shown;
    const QRect visible = root->rect();
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(root) || !plainOneBlock(l))
            continue;
        const QRect inWindow(l->mapTo(root, QPoint(0, 0)), l->size());
        // A label scrolled wholly out of the window is not seen and not judged.
        if (!visible.intersects(inWindow))
            continue;
        const QRect t = textRect(l);
        const QRect cr = l->contentsRect();
        // Small allowance: with 100 px of room a text of 101 passes and one of 102 is cut; in
        // height 2 px are let through.
        if (t.width() > cr.width() + 1 || t.height() > cr.height() + 2)
            out << QStringLiteral("cut: \"%1\" needs %2x%3, has %4x%5")
                       .arg(l->text())
                       .arg(t.width())
                       .arg(t.height())
                       .arg(cr.width())
                       .arg(cr.height());
        // Clipped to what the label can show, then moved from label to window coordinates so that
        // the texts of different labels can be compared.
        shown.append({l, t.intersected(cr).translated(inWindow.topLeft())});
    }
    // Each pair is tested once. The rectangles shrink by 1 px on each side: spans 0..9 and 8..17
    // become 1..8 and 9..16 and pass, while 0..9 and 7..16 still meet at 8.
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            if (shown[i].second.adjusted(1, 1, -1, -1).intersects(shown[j].second.adjusted(1, 1, -1, -1)))
                out << QStringLiteral("overlap: \"%1\" and \"%2\"").arg(shown[i].first->text(), shown[j].first->text());
    return out;
}

struct Variant {
    const char* device;
    const char* tag;
};

// gtest calls this to print the parameter, giving the tag rather than raw bytes.
void PrintTo(const Variant& v, std::ostream* os) { *os << v.tag; }

class Looks : public ::testing::TestWithParam<Variant> {
protected:
    void SetUp() override
    {
        VNLinkTiming::setScale(0.05);
        ASSERT_TRUE(DeviceManager::instance().isAvailable());
        window()->show();
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    }
    void TearDown() override
    {
        window()->routes()->popUntilFirst();
        unplug();
        setFont(1);
        VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    }
    // Runs at the end of each language and again from TearDown, so it must also work with no unit.
    // The window has up to 3 s to show its unconnected view before the simulation stops.
    void unplug()
    {
        if (sim.unit)
            sim.unit->unplug();
        waitFor([] { return window()->connectPage()->notConnectedView() != nullptr; }, 3000);
        sim.stop();
    }
    // The main view is built in the language set when the unit connects.
    void plug(const char* device)
    {
        std::string error;
        ASSERT_TRUE(sim.start(LinkSimulatedUnit::options(device, "V1.0.4", socketPath()), {}, &error)) << error;
        // Ready means more than connected: the editor page stands with its knobs, a preset is
        // loaded and no route covers it.
        ASSERT_TRUE(waitFor([] {
            MainView* v = window()->connectPage()->mainView();
            auto* page = v ? qobject_cast<VNEditorPage*>(v->currentPage()) : nullptr;
            return page && page->knobView() && VNModelPresetControl::sharedInstance().currentPreset &&
                   window()->routes()->routeCount() == 0;
        }, 20000));
        settle(300);
    }
    // As the Software Settings page does it.
    static void setFont(int choice)
    {
        // The event goes last, so that its handlers find the choice already stored and applied.
        AppPreferences::instance().setFontSize(choice);
        VNFonts::applyFontSizeChoice(choice);
        GlobalEventBus::instance().fire(VNFontSizeEvent());
    }
    MainView* mainView() const { return window()->connectPage()->mainView(); }
    void openTab(int index)
    {
        AppBarTab* tab = mainView()->appBar()->tab(index);
        ASSERT_NE(tab, nullptr);
        QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
        settle(150);
    }
    void shoot(const QString& name)
    {
        settle(60);
        QScreen* screen = window()->screen();
        // Taken from the screen, so it shows what the X server displays; the widget's own
        // rendering is the fallback. The checks below are EXPECTs, so one bad page does not stop
        // the others from being shot.
        const QPixmap shot = screen ? screen->grabWindow(window()->winId()) : window()->grab();
        EXPECT_TRUE(shot.save(artifact(QStringLiteral("looks_%1.png").arg(name)))) << name.toStdString();
        const QStringList problems = textProblems(window());
        EXPECT_TRUE(problems.isEmpty()) << name.toStdString() << ":\n" << problems.join('\n').toStdString();
    }

    LinkSimulatedUnit sim;
};

// Two languages times three sizes, six rounds per unit. Each language replugs the unit, since the
// main view takes its language on connecting; the sizes change while it stays connected.
TEST_P(Looks, EveryPageInBothLanguagesAtEveryFontSize)
{
    const Variant& v = GetParam();
    // The choice numbers run against the size: 0 is the largest font, 2 the smallest.
    const struct {
        int choice;
        const char* name;
    } fonts[] = {{2, "min"}, {1, "default"}, {0, "max"}};
    for (const char* lang : {"en", "zh"}) {
        VNLocalizations::setCurrentLocale(QLatin1String(lang) == QLatin1String("zh") ? QStringLiteral("zh_CN")
                                                                                     : QStringLiteral("en_US"));
        plug(v.device);
        // A failed ASSERT inside plug() leaves only plug(), so the test has to stop itself.
        if (HasFatalFailure())
            return;
        for (const auto& f : fonts) {
            SCOPED_TRACE(std::string(v.tag) + " " + lang + " " + f.name);
            setFont(f.choice);
            const QString stem = QStringLiteral("%1_%2_%3_").arg(QLatin1String(v.tag), QLatin1String(lang),
                                                                 QLatin1String(f.name));
            openTab(0);
            shoot(stem + QStringLiteral("editor"));
            openTab(2);
            auto* shell = qobject_cast<GlobalControllerWidget*>(mainView()->currentPage());
            ASSERT_NE(shell, nullptr);
            // Entries without a cell are skipped and the others keep their number:
            // looks_stage_en_min_settings3.png shows entry 3 whichever others exist.
            for (int entry = 0; entry < 10; ++entry) {
                ListViewCell* cell = shell->cell(entry);
                if (!cell)
                    continue;
                QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
                settle(120);
                shoot(stem + QStringLiteral("settings%1").arg(entry));
            }
            openTab(0);
        }
        unplug();
    }
}

// The tags also become test names, for which gtest takes letters, digits and underscores.
const Variant kVariants[] = {{"Corvane II Stage", "stage"}, {"Corvane II Stomp", "stomp"}, {"Corvane II MIDI", "midi"}};

INSTANTIATE_TEST_SUITE_P(Units, Looks, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.tag); });

}  // namespace

int main(int argc, char** argv)
{
    return runOnPrivateDisplay(argc, argv, 1600, 900, "looks",
                               [&] { return runEditorE2E(argc, argv, "kx264-looks", socketPath()); });
}
