/*
 * Runs the real start-up against prepared preferences and checks the window that results: its
 * size, position, language, visibility and first-run tips. The usual path is to clear the store,
 * write the settings under test, call AppStartup::run and inspect the returned window, which the
 * test then owns. Preferences, GlobalSoftwareSettings and the current locale are shared by the
 * whole process, so what one start leaves behind is seen by the next unless clearStore runs
 * between them. Growth runs on an animation clock that a test can step by hand, and this clock has
 * to be in place before the start. The last test saves pictures of the main states in both
 * languages.
 */
#include <QAbstractButton>
#include <QDir>
#include <QPainter>
#include <QRawFont>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include "Views/AppStartup.h"
#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/MainView.h"
#include "Views/Editor/VNEditorPage.h"
#include "Views/Editor/chain/EffectChainWidget.h"
#include "vn_components_package/AppImages.h"
#include "dialog/DialogHelper.h"
#include "dialog/Toast.h"
#include "vn_components_package/RouteHost.h"
#include "model/global/GlobalSoftwareSettings.h"
#include "res/AppPreferences.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "vn_components_package/AnimationTimeline.h"

namespace {

// Emptying the stored preferences is not enough, because the shared settings object outlives every
// window in the process. Its three flags are put back by hand, so that a value loaded by an
// earlier start cannot pass for a default.
void clearStore()
{
    AppPreferences::instance().settings().clear();
    AppPreferences::instance().sync();
    auto& s = GlobalSoftwareSettings::sharedInstance();
    s.firstInstallation = true;
    s.modelNoteVisibility = true;
    s.categoryList = false;
}

QString artifactsDir()
{
    // With VN_TEST_BIN_DIR set to /b/bin the result is /b/bin/../artifacts; without it the folder
    // is created under the current directory. mkpath also succeeds when the folder already exists,
    // so repeated calls are fine.
    const QString bin = qEnvironmentVariable("VN_TEST_BIN_DIR");
    QDir d(bin.isEmpty() ? QDir::currentPath() : bin + QStringLiteral("/.."));
    d.mkpath(QStringLiteral("artifacts"));
    return d.filePath(QStringLiteral("artifacts"));
}

// True when every character of the text is drawn from a font that has a glyph for it.
bool rendersWithoutBoxes(const QString& text)
{
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(18);
    // A QTextLayout has no glyph runs until a line has been created between beginLayout and
    // endLayout. Characters taken from a fallback font arrive in runs of their own, so they are
    // examined too.
    QTextLayout layout(text, f);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (quint32 g : run.glyphIndexes()) {
            // Glyph index 0 is a font's missing-glyph entry, normally drawn as a box.
            if (g == 0)
                return false;
            ++glyphs;
        }
    }
    // Text that yields no glyphs, such as an empty string, counts as a failure instead of passing
    // unchecked.
    return glyphs > 0;
}

// Starts the editor on a clock of the test's own and lets the window's growth
// run to its end.
AppWindow* startGrown(const QString& systemLanguage)
{
    // Declared before the start so that the growth begins on this clock; one advance by the full
    // duration then finishes it without real waiting. The caller owns the returned window.
    ManualClockScope clock;
    AppWindow* w = AppStartup::run(false, systemLanguage);
    clock.advance(AppWindow::growSpec().durationMs);
    return w;
}

TEST(UiStartup, FirstStartUsesDefaultsAndTheSystemLanguage)
{
    clearStore();
    std::unique_ptr<AppWindow> w(AppStartup::run(false, QStringLiteral("de")));
    EXPECT_EQ(w->size(), QSize(1300, 740));
    // A first installation keeps its window fixed until the tips are confirmed;
    // FirstRunTipsShowOnce follows that change.
    EXPECT_FALSE(w->isResizable());
    EXPECT_EQ(VNLocalizations::currentLocale(), QStringLiteral("en_US"));
    // The first window goes before the second starts. The store is not cleared in between, so the
    // Chinese result also shows that the first start did not store English as the user's choice.
    w.reset();
    std::unique_ptr<AppWindow> zh(AppStartup::run(false, QStringLiteral("zh")));
    EXPECT_EQ(VNLocalizations::currentLocale(), QStringLiteral("zh_CN"));
}

TEST(UiStartup, StoredSettingsAreRestored)
{
    clearStore();
    auto& prefs = AppPreferences::instance();
    prefs.setWindowSize(1500, 900);
    prefs.setSoftwareLanguage(QStringLiteral("en"));
    prefs.setFirstInstallation(false);
    prefs.setModelNoteVisibility(false);
    // The system language is the opposite of the stored one in both halves of this test, so a
    // start that ignored the preference would give the wrong locale.
    std::unique_ptr<AppWindow> w(startGrown(QStringLiteral("zh")));
    EXPECT_EQ(w->size(), QSize(1500, 900));
    // The stored size sets where the window opens, while the design size stays the lower limit for
    // resizing.
    EXPECT_EQ(w->minimumSize(), QSize(1300, 740));
    EXPECT_TRUE(w->isResizable());
    EXPECT_EQ(VNLocalizations::currentLocale(), QStringLiteral("en_US"));  // stored "en" beats the system
    // clearStore left this flag true, so false shows that the preference reached the shared
    // settings.
    EXPECT_FALSE(GlobalSoftwareSettings::sharedInstance().modelNoteVisibility);
    w.reset();
    prefs.setSoftwareLanguage(QStringLiteral("zh"));
    w.reset(startGrown(QStringLiteral("en")));
    EXPECT_EQ(VNLocalizations::currentLocale(), QStringLiteral("zh_CN"));
}

TEST(UiStartup, TheStoredSizeIsBoundedByTheScreen)
{
    // The expected sizes follow one rule for each dimension: limit the stored value to the
    // available one, then raise it to at least the design value. For 30000 x 800 on 1920 x 1040,
    // the width drops to 1920 and the height stays 800. The design size wins over the screen, so
    // 1280 x 720 still gives 1300 x 740.
    const QSize design(1300, 740);
    struct Case {
        QSize stored, available, expected;
    } cases[] = {
        {{1500, 900}, {1920, 1040}, {1500, 900}},
        {{30000, 30000}, {1920, 1040}, {1920, 1040}},
        {{30000, 800}, {1920, 1040}, {1920, 800}},
        {{1000, 600}, {1920, 1040}, {1300, 740}},
        {{1600, 900}, {1280, 720}, {1300, 740}},  // a screen smaller than the design size
        {{1600, 900}, {}, {1300, 740}},           // no screen known
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppWindow::startSize(c.stored, design, c.available), c.expected)
            << c.stored.width() << "x" << c.stored.height();
    // Moved back onto the screen only as far as needed.
    const QRect avail(0, 0, 1920, 1040);
    // The width fits, as 310 + 1500 = 1810, but 150 + 900 = 1050 passes the bottom at 1040, so
    // only y moves up, by 10.
    EXPECT_EQ(AppWindow::startPosition({310, 150}, {1500, 900}, avail), QPoint(310, 140));
    // 310 + 1300 = 1610 and 150 + 740 = 890 both fit, so the position is left alone.
    EXPECT_EQ(AppWindow::startPosition({310, 150}, {1300, 740}, avail), QPoint(310, 150));
    EXPECT_EQ(AppWindow::startPosition({310, 150}, {1920, 1040}, avail), QPoint(0, 0));
    // The right edge and the bottom edge both kept on the screen: 500 + 1500 > 1920.
    EXPECT_EQ(AppWindow::startPosition({500, 150}, {1500, 900}, avail), QPoint(420, 140));

    // The settings file of the report: 30000 x 30000 opens a window that fits the screen.
    clearStore();
    auto& prefs = AppPreferences::instance();
    prefs.setWindowSize(30000, 30000);
    prefs.setFirstInstallation(false);
    std::unique_ptr<AppWindow> w(startGrown(QStringLiteral("en")));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The upper bound is the larger of screen and design size, since a screen below 1300 x 740
    // does not shrink the window further.
    EXPECT_LE(w->width(), std::max(screen.width(), 1300));
    EXPECT_LE(w->height(), std::max(screen.height(), 740));
    EXPECT_GE(w->width(), 1300);
    // Only the corner is checked: on a screen smaller than the design size the far edges may lie
    // outside it.
    EXPECT_TRUE(screen.contains(w->frameGeometry().topLeft())) << "the corner stays on the screen";
    w.reset();
    // Values no screen has, and one that is not a number of pixels at all.
    prefs.settings().setValue(QStringLiteral("window_width"), QStringLiteral("inf"));
    // Written by key as a raw value. 1e300 is far beyond the range of int, and converting such a
    // double to int is undefined in C++, so this exercises the bounds on input that is no usable
    // pixel count.
    prefs.settings().setValue(QStringLiteral("window_height"), 1e300);
    w.reset(startGrown(QStringLiteral("en")));
    EXPECT_LE(w->width(), std::max(screen.width(), 1300));
    EXPECT_LE(w->height(), std::max(screen.height(), 740));
}

TEST(UiStartup, TheWindowGrowsToTheStoredSizeOnTheSharedClockAndThenShows)
{
    clearStore();
    auto& prefs = AppPreferences::instance();
    prefs.setWindowSize(1500, 900);
    prefs.setFirstInstallation(false);
    // The count covers the whole process, so later checks compare against this starting value
    // rather than zero.
    const int before = AnimationTimeline::runningCount();
    ManualClockScope clock;
    std::unique_ptr<AppWindow> w(AppStartup::run(false, QStringLiteral("en")));
    // Connecting after the start loses no signal, because the growth cannot move until the clock
    // is advanced.
    QSignalSpy shown(w.get(), &AppWindow::shownAtStoredSize);
    // Start-up has returned; the window is at the design size, centred, and grows
    // on the shared timeline before it shows.
    ASSERT_NE(w->growth(), nullptr);
    const AnimationSpec spec = AppWindow::growSpec();
    ASSERT_GT(spec.durationMs, 0);
    EXPECT_EQ(AnimationTimeline::runningCount(), before + 1);
    EXPECT_EQ(w->size(), QSize(1300, 740));
    EXPECT_FALSE(w->isVisible());
    const QPoint topLeft = w->pos();
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // Integer halving can shift the centre slightly on either axis, hence the small tolerance.
    EXPECT_LE((QRect(topLeft, QSize(1300, 740)).center() - avail.center()).manhattanLength(), 2) << "centred";
    // Halfway through, the size only has to lie strictly between both ends, which makes no
    // assumption about how progress runs over time.
    clock.advance(spec.durationMs / 2);
    EXPECT_GT(w->width(), 1300);
    EXPECT_LT(w->width(), 1500);
    EXPECT_GT(w->height(), 740);
    EXPECT_LT(w->height(), 900);
    EXPECT_EQ(w->pos(), topLeft) << "grows keeping its top-left corner";
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(shown.count(), 0);
    // Advances by the remainder rather than by a second half: for an odd duration such as 301, the
    // steps are 150 and 151, while two halves would stop one millisecond short.
    clock.advance(spec.durationMs - spec.durationMs / 2);
    EXPECT_EQ(w->size(), QSize(1500, 900));
    EXPECT_EQ(w->pos(), topLeft);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isResizable());
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(AnimationTimeline::runningCount(), before);
    // The size at each point is the linear blend of the two ends.
    EXPECT_EQ(AppWindow::grownSize({1300, 740}, {1500, 900}, 0.0), QSize(1300, 740));
    // Halfway is 1300 + 200 / 2 = 1400 by 740 + 160 / 2 = 820.
    EXPECT_EQ(AppWindow::grownSize({1300, 740}, {1500, 900}, 0.5), QSize(1400, 820));
    EXPECT_EQ(AppWindow::grownSize({1300, 740}, {1500, 900}, 1.0), QSize(1500, 900));
    w.reset();

    // Nothing to grow: the window shows at once.
    clearStore();
    // The emptied store gives the design size as the target, so no animation is created and the
    // window is visible without any advance of the clock.
    w.reset(AppStartup::run(false, QStringLiteral("en")));
    EXPECT_EQ(w->growth(), nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->size(), QSize(1300, 740));
}

TEST(UiStartup, FirstRunTipsShowOnce)
{
    clearStore();
    std::unique_ptr<AppWindow> w(AppStartup::run(false, QStringLiteral("en")));
    w->connectPage()->setStatus(ConnectionStatus::connected, QStringLiteral("Corvane II Stage"));
    MainView* mv = w->connectPage()->mainView();
    ASSERT_NE(mv->tipsOverlay(), nullptr);
    EXPECT_EQ(MainView::tipsImagePath(), QStringLiteral("assets/image/Connect/img_tips_en.png"));
    EXPECT_FALSE(w->isResizable());
    // Over the chain the overlay is only its veil, in either language: its hint
    // stands in the app bar, not over the slots.
    {
        auto* page = qobject_cast<VNEditorPage*>(mv->currentPage());
        ASSERT_TRUE(page && page->chain());
        // Lets the event loop run so that pending layout is done before the chain's position is
        // read.
        QTest::qWait(20);
        // The overlay covers the main view: its coordinates are the view's.
        const QRect chain(page->chain()->mapTo(mv, QPoint(0, 0)), page->chain()->size());
        for (const char* lang : {"en", "cn"}) {
            const QString path = QStringLiteral("assets/image/Connect/img_tips_%1.png").arg(QString::fromLatin1(lang));
            // The picture is painted alone on a transparent image of the overlay's size. Its alpha
            // values are therefore its own, and its pixels line up with the chain rectangle in
            // view coordinates.
            QImage shown(mv->tipsOverlay()->size(), QImage::Format_ARGB32_Premultiplied);
            shown.fill(Qt::transparent);
            QPainter p(&shown);
            AppImages::paint(p, path, QRectF(shown.rect()), QColor(), false);
            p.end();
            // One pixel serves as the reference for the whole chain area; any hint or card
            // reaching into it would differ. QRect's bottom and right are the last pixels inside,
            // so the loops include them.
            const QRgb veil = shown.pixel(chain.topLeft());
            int marked = 0;
            for (int y = chain.top(); y <= chain.bottom(); ++y)
                for (int x = chain.left(); x <= chain.right(); ++x)
                    marked += shown.pixel(x, y) != veil;
            EXPECT_EQ(marked, 0) << lang << ": pixels drawn over the chain";
            // The veil dims the page well, and the welcome's text stands on an
            // opaque card: below the app bar no light pixel lets the page through.
            EXPECT_GE(qAlpha(veil), 224) << lang << ": the veil lets too much of the page through";
            int light = 0;
            int seeThrough = 0;
            for (int y = 80; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) {
                    // For this format pixel() returns premultiplied channels. White at alpha 100
                    // reads as grey 100 and would be skipped as dark; unpremultiplied it is 255
                    // and is counted as see-through.
                    const QRgb px = qUnpremultiply(shown.pixel(x, y));
                    if (qGray(px) < 128)
                        continue;
                    ++light;
                    seeThrough += qAlpha(px) < 255;
                }
            // Without a minimum number of light pixels, the next check would also pass for a
            // picture with no text at all.
            EXPECT_GT(light, 200) << lang << ": the welcome's texts";
            EXPECT_EQ(seeThrough, 0) << lang << ": text pixels over the page, not on the card";
            shown.save(qEnvironmentVariable("VN_TEST_BIN_DIR") +
                       QStringLiteral("/../artifacts/tips_picture_%1.png").arg(QLatin1String(lang)));
        }
    }
    w->grab().save(artifactsDir() + QStringLiteral("/tips_window_en.png"));
    QTest::mouseClick(mv->tipsOverlay()->findChild<QAbstractButton*>(QStringLiteral("tipsOk")), Qt::LeftButton);
    // The overlay is deleted later: QTest::qWaitFor lets deferred deletes run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mv->tipsOverlay() == nullptr; }, 10000));
    EXPECT_EQ(mv->tipsOverlay(), nullptr);
    // Confirming the tips both frees the window's size and stores that the first run is over.
    EXPECT_TRUE(w->isResizable());
    EXPECT_FALSE(AppPreferences::instance().firstInstallation());
    // The store is deliberately not cleared here: the saved flag is what keeps the tips away on
    // the second start.
    w.reset(AppStartup::run(false, QStringLiteral("en")));
    w->connectPage()->setStatus(ConnectionStatus::connected, QStringLiteral("Corvane II Stage"));
    EXPECT_EQ(w->connectPage()->mainView()->tipsOverlay(), nullptr);
    EXPECT_TRUE(w->isResizable());
}

// The pictures are saved for viewing, not compared, so within the loop a failed save is what fails
// the test. The order of the status changes matters, since each picture shows the state left by
// the steps before it.
TEST(UiScreenshots, MainAndNotConnectedViewsInBothLanguages)
{
    vn_functions::setUpdateServiceHost(QString());
    for (const char* lang : {"en", "zh"}) {
        clearStore();
        AppPreferences::instance().setFirstInstallation(false);
        AppPreferences::instance().setSoftwareLanguage(QString::fromLatin1(lang));
        // The system language is English in both rounds, so the Chinese pictures depend on the
        // stored preference.
        std::unique_ptr<AppWindow> w(AppStartup::run(false, QStringLiteral("en")));
        const QString base = artifactsDir() + QStringLiteral("/ui_") + QString::fromLatin1(lang);
        QTest::qWait(20);
        const QImage notConnected = w->grab().toImage();
        ASSERT_TRUE(notConnected.save(base + QStringLiteral("_not_connected.png")));
        w->connectPage()->setStatus(ConnectionStatus::connected, QStringLiteral("Corvane II Stage"));
        QTest::qWait(20);
        ASSERT_TRUE(w->grab().toImage().save(base + QStringLiteral("_main.png")));
        w->connectPage()->setStatus(ConnectionStatus::connected_Firmware, QStringLiteral("Corvane II Stomp"));
        QTest::qWait(20);
        ASSERT_TRUE(w->grab().toImage().save(base + QStringLiteral("_update.png")));
        // A prompt over the main view with a notice above it, and the first-run tips.
        w->connectPage()->setStatus(ConnectionStatus::connected, QStringLiteral("Corvane II Stomp"));
        DialogHelper::textPromptDialog([] {}, QStringLiteral("Are you sure to clear the selected patch?"),
                                       QStringLiteral("Warning"));
        ExToast::showErrorToast(vnTr(QStringLiteral("Connection Timeout")));
        QTest::qWait(600);
        ASSERT_TRUE(w->grab().toImage().save(base + QStringLiteral("_dialog.png")));
        // Takes the unanswered prompt off the route stack so that it does not cover the tips
        // picture.
        w->routes()->popUntilFirst();
        // The stored preference says the first run is over, so the shared flag is raised directly.
        // Going through notConnected and back then repeats the connection step that brings up the
        // tips. The next round's clearStore resets the stored values.
        GlobalSoftwareSettings::sharedInstance().firstInstallation = true;
        w->connectPage()->setStatus(ConnectionStatus::notConnected, QString());
        w->connectPage()->setStatus(ConnectionStatus::connected, QStringLiteral("Corvane II MIDI"));
        QTest::qWait(20);
        ASSERT_TRUE(w->grab().toImage().save(base + QStringLiteral("_tips.png")));
    }
    // A saved picture cannot reveal missing glyphs by itself, so this checks that the Chinese
    // labels have real ones.
    EXPECT_TRUE(rendersWithoutBoxes(QStringLiteral("未连接设备 全局设置 编辑")));
    EXPECT_TRUE(rendersWithoutBoxes(QStringLiteral("No Device Connected")));
}

}  // namespace
