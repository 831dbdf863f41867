#include <QAbstractButton>
#include <QDir>
#include <QPainter>
#include <QRawFont>
#include <QSettings>
#include <QTest>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "Views/AppStartup.h"
#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/MainView.h"
#include "dialog/DialogHelper.h"
#include "dialog/Toast.h"
#include "vn_components_package/RouteHost.h"
#include "model/global/GlobalSoftwareSettings.h"
#include "res/AppPreferences.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"

namespace {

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
    QTextLayout layout(text, f);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (quint32 g : run.glyphIndexes()) {
            if (g == 0)
                return false;
            ++glyphs;
        }
    }
    return glyphs > 0;
}

TEST(UiStartup, FirstStartUsesDefaultsAndTheSystemLanguage)
{
    clearStore();
    std::unique_ptr<AppWindow> w(AppStartup::run(false, QStringLiteral("de")));
    EXPECT_EQ(w->size(), QSize(1300, 740));
    EXPECT_FALSE(w->isResizable());
    EXPECT_EQ(VNLocalizations::currentLocale(), QStringLiteral("en_US"));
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
    std::unique_ptr<AppWindow> w(AppStartup::run(false, QStringLiteral("zh")));
    EXPECT_EQ(w->size(), QSize(1500, 900));
    EXPECT_EQ(w->minimumSize(), QSize(1300, 740));
    EXPECT_TRUE(w->isResizable());
    EXPECT_EQ(VNLocalizations::currentLocale(), QStringLiteral("en_US"));  // stored "en" beats the system
    EXPECT_FALSE(GlobalSoftwareSettings::sharedInstance().modelNoteVisibility);
    w.reset();
    prefs.setSoftwareLanguage(QStringLiteral("zh"));
    w.reset(AppStartup::run(false, QStringLiteral("en")));
    EXPECT_EQ(VNLocalizations::currentLocale(), QStringLiteral("zh_CN"));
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
    QTest::mouseClick(mv->tipsOverlay()->findChild<QAbstractButton*>(QStringLiteral("tipsOk")), Qt::LeftButton);
    QTest::qWait(5);
    EXPECT_EQ(mv->tipsOverlay(), nullptr);
    EXPECT_TRUE(w->isResizable());
    EXPECT_FALSE(AppPreferences::instance().firstInstallation());
    w.reset(AppStartup::run(false, QStringLiteral("en")));
    w->connectPage()->setStatus(ConnectionStatus::connected, QStringLiteral("Corvane II Stage"));
    EXPECT_EQ(w->connectPage()->mainView()->tipsOverlay(), nullptr);
    EXPECT_TRUE(w->isResizable());
}

TEST(UiScreenshots, MainAndNotConnectedViewsInBothLanguages)
{
    vn_functions::setUpdateServiceHost(QString());
    for (const char* lang : {"en", "zh"}) {
        clearStore();
        AppPreferences::instance().setFirstInstallation(false);
        AppPreferences::instance().setSoftwareLanguage(QString::fromLatin1(lang));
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
        w->routes()->popUntilFirst();
        GlobalSoftwareSettings::sharedInstance().firstInstallation = true;
        w->connectPage()->setStatus(ConnectionStatus::notConnected, QString());
        w->connectPage()->setStatus(ConnectionStatus::connected, QStringLiteral("Corvane II MIDI"));
        QTest::qWait(20);
        ASSERT_TRUE(w->grab().toImage().save(base + QStringLiteral("_tips.png")));
    }
    EXPECT_TRUE(rendersWithoutBoxes(QStringLiteral("未连接设备 全局设置 编辑")));
    EXPECT_TRUE(rendersWithoutBoxes(QStringLiteral("No Device Connected")));
}

}  // namespace
