/*
 * Drives a real AppWindow through the states of a connection and checks the resulting views,
 * dialogs and stored sizes. The status set on the connect page decides which view is up, so a test
 * sets the status first and fetches the view afterwards. Inside the main view, the index held by
 * MainPageController picks the page under the app bar. The firmware file flow runs on injected
 * hooks in place of a file dialog and a unit, and its outcome is read from the routes and the
 * toast. Page index, text size and preferences are process-wide, while the window is built anew
 * for each test.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QElapsedTimer>
#include <QLayout>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "Views/AppBar/MainPageController.h"
#include "Views/AppBar/VNAppBar.h"
#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/MainView.h"
#include "Views/Connection/NotConnectedView.h"
#include "Views/Connection/UpdateFirmwareView.h"
#include "Views/Global/GlobalControllerWidget.h"
#include "Views/Global/SettingsRowsPage.h"
#include "dialog/LoadingDialog.h"
#include "dialog/Toast.h"
#include "model/global/GlobalSoftwareSettings.h"
#include "res/AppPreferences.h"
#include "res/VNFonts.h"
#include "res/vn_functions.h"
#include "vn_components_package/RouteHost.h"

namespace {

class UiConnectionViews : public ::testing::Test {
protected:
    // The process-wide settings are written before the window is constructed, so its constructor
    // already runs under them.
    void SetUp() override
    {
        vn_functions::setUpdateServiceHost(QString());
        GlobalSoftwareSettings::sharedInstance().firstInstallation = false;
        window = std::make_unique<AppWindow>();
        window->show();
        page = window->connectPage();
    }
    // The QFile closes when it goes out of scope, so the bytes are on disk by the time the caller
    // uses the path.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Declared before the window and therefore destroyed after it: the files outlast whatever may
    // still refer to them.
    QTemporaryDir dir;
    std::unique_ptr<AppWindow> window;
    // Borrowed from the window, and valid only as long as the window lives.
    ConnectPage* page = nullptr;
};

// The not-connected view is there before any status is set and serves the connecting state too.
TEST_F(UiConnectionViews, StatusChoosesTheView)
{
    EXPECT_NE(page->notConnectedView(), nullptr);
    page->setStatus(ConnectionStatus::connecting);
    EXPECT_NE(page->notConnectedView(), nullptr);
    page->setStatus(ConnectionStatus::connected_Firmware, QStringLiteral("Corvane II Stomp"));
    ASSERT_NE(page->updateView(), nullptr);
    page->setStatus(ConnectionStatus::connected, QStringLiteral("Corvane II MIDI"));
    ASSERT_NE(page->mainView(), nullptr);
    EXPECT_EQ(page->mainView()->appBar()->navLogoPath(), QStringLiteral("assets/image/Nav/nav_logo_253.png"));
}

TEST_F(UiConnectionViews, TextsSevenTenthsOfTheWindowWideFollowItsSize)
{
    window->setResizable(true);
    page->setStatus(ConnectionStatus::connected_Firmware, QStringLiteral("Corvane II Stomp"));
    ASSERT_NE(page->updateView(), nullptr);
    auto* note = page->updateView()->findChild<QLabel*>(QStringLiteral("transferNote"));
    ASSERT_NE(note, nullptr);
    // The sizes go up and then down, so the text has to follow both growing and shrinking.
    for (const QSize& size : {QSize(1600, 900), QSize(1920, 1080), QSize(1300, 740)}) {
        window->resize(size);
        // A turn of the event loop lets the pending layout work run before the width is read.
        QTest::qWait(1);
        // The cast truncates: 1600 gives 1120, but 1300 * 0.7 lands just below 910 in double
        // arithmetic and gives 909. A view that rounds instead would be one pixel off here.
        EXPECT_EQ(note->width(), int(size.width() * 0.7)) << size.width();
    }
    page->setStatus(ConnectionStatus::notConnected);
    ASSERT_NE(page->notConnectedView(), nullptr);
    auto* guidance = page->notConnectedView()->findChild<QWidget*>(QStringLiteral("silentUnitGuidance"));
    ASSERT_NE(guidance, nullptr);
    for (const QSize& size : {QSize(1920, 1080), QSize(1600, 900), QSize(1300, 740)}) {
        window->resize(size);
        QTest::qWait(1);
        for (QLabel* text : guidance->findChildren<QLabel*>())
            EXPECT_EQ(text->width(), int(size.width() * 0.7)) << size.width();
    }
}

TEST_F(UiConnectionViews, UpdateViewPicturesPerVariant)
{
    EXPECT_EQ(UpdateFirmwareView::getCollectImagePath1(QStringLiteral("Corvane II Stomp")),
              QStringLiteral("assets/image/Connect/connect_img_stomp 1.png"));
    EXPECT_EQ(UpdateFirmwareView::getCollectImagePath2(QStringLiteral("Corvane II MIDI")),
              QStringLiteral("assets/image/Connect/connect_device_corvane ii.png"));
    // A name the view does not know gets the same pictures as the Stage.
    for (const char* other : {"Corvane II Stage", "Unexpected"}) {
        EXPECT_EQ(UpdateFirmwareView::getCollectImagePath1(QString::fromLatin1(other)),
                  QStringLiteral("assets/image/Connect/connect_img_stage 1.png"));
        EXPECT_EQ(UpdateFirmwareView::getCollectImagePath2(QString::fromLatin1(other)),
                  QStringLiteral("assets/image/Connect/connect_img_stage 2.png"));
    }
}

TEST_F(UiConnectionViews, ButtonAndProgressFollowTheTransfer)
{
    page->setStatus(ConnectionStatus::connected_Firmware, QStringLiteral("Corvane II Stage"));
    UpdateFirmwareView* v = page->updateView();
    EXPECT_TRUE(v->buttonShown());
    EXPECT_FALSE(v->progressShown());
    // Any progress above zero is expected to swap the button for the progress display, with 40 as
    // the sample.
    page->setProgress(40);
    EXPECT_FALSE(v->buttonShown());
    EXPECT_TRUE(v->progressShown());
    page->setProgress(0);  // a failed transfer brings the button back
    EXPECT_TRUE(v->buttonShown());
    // The progress is back at 0 here, so only the wait for a path can be what hides the button.
    page->setFirmwarePathWaiting(true);
    EXPECT_FALSE(v->buttonShown());
}

TEST_F(UiConnectionViews, FirmwareFileChoice)
{
    QString chosen;
    bool attached = true;
    QStringList started;
    // The hooks stand in for the file chooser, the check that a unit is attached, the check of the
    // image's bytes and the start of the transfer. They capture locals by reference, so each case
    // below only changes chosen and attached, and the hooks must not run after this test body
    // ends.
    page->setFirmwareHooks({[&] { return chosen; }, [&] { return attached; },
                            [&](const QByteArray& b) { return b.startsWith("KX218"); },
                            [&](const QString& p) { started << p; }});
    page->setStatus(ConnectionStatus::connected_Firmware, QStringLiteral("Corvane II Stomp"));
    RouteHost* host = window->routes();
    // Clicks and at once reports how many routes are open. Nothing waits in between, so the file
    // flow has to finish within the click.
    auto press = [&] {
        QTest::mouseClick(page->updateView()->updateButton(), Qt::LeftButton);
        return host->routeCount();
    };
    struct Case {
        const char* name;
        QString file;
        bool attached;
        QString toast;
        bool starts;
    };
    const QString good = writeFile(QStringLiteral("fw.bin"), "KX218 image");
    // The bytes are those of the good image, so only the extension can get this file refused.
    const QString caps = writeFile(QStringLiteral("fw.BIN"), "KX218 image");
    const QString other = writeFile(QStringLiteral("other.bin"), "KX264 image");
    // Each refused case breaks one condition and leaves the others met. The other model's file
    // starts with KX264, which the image hook rejects, and gone.bin is never written. A unit that
    // vanished is reported with the same text as a wrong image.
    const Case cases[] = {
        {"cancelled", QString(), true, QString(), false},
        {"capital extension", caps, true, QStringLiteral("Please check the file you want to update and try again. "), false},
        {"other model", other, true, QStringLiteral("The firmware file is not compatible with your device. "), false},
        {"unreadable", dir.filePath(QStringLiteral("gone.bin")), true,
         QStringLiteral("The file cannot be found, or it is a folder. Please choose the firmware file again. "), false},
        {"unit vanished", good, false, QStringLiteral("The firmware file is not compatible with your device. "), false},
        {"good image", good, true, QString(), true},
    };
    for (const Case& c : cases) {
        chosen = c.file;
        attached = c.attached;
        started.clear();
        // A toast left from the case before would be read as this one's: the good image expects
        // none, right after a case that shows one.
        if (Toast::current())
            delete Toast::current();
        EXPECT_EQ(press(), 0) << c.name;  // the loading dialog is closed in every case
        // No toast at all is read as a null string, which equals the empty expectation.
        EXPECT_EQ(Toast::current() ? Toast::current()->text() : QString(), c.toast) << c.name;
        EXPECT_EQ(started.size(), c.starts ? 1 : 0) << c.name;
    }
}

// The unit may go and come back while the file dialog is open: the disconnect closes
// the file flow's spinner, and the new connection opens its own. The file flow then
// ends by closing its own dialog only, never the one of the new connection.
TEST_F(UiConnectionViews, FileFlowClosesOnlyItsOwnDialog)
{
    RouteHost* host = window->routes();
    QString chosen;
    // A QPointer turns null when its object is deleted, which is how the test notices that the
    // flow closed a dialog it did not open.
    QPointer<Route> chainDialog;
    // The chooser hook plays the reconnect while the flow waits for its answer: it closes all
    // dialogs, the flow's own included, and opens a new one.
    page->setFirmwareHooks({[&] {
                                host->popUntilFirst();
                                chainDialog = LoadingDialog::open();
                                return chosen;
                            },
                            [] { return true; }, [](const QByteArray&) { return false; }, [](const QString&) {}});
    page->setStatus(ConnectionStatus::connected_Firmware, QStringLiteral("Corvane II Stomp"));
    const QString refused = writeFile(QStringLiteral("fw.BIN"), "KX218 image");
    // The two rounds end the flow by different ways out, a cancelled choice and a file refused for
    // its extension.
    for (const QString& file : {QString(), refused}) {
        chosen = file;
        QTest::mouseClick(page->updateView()->updateButton(), Qt::LeftButton);
        // Gives a close that was only queued time to happen, so that it cannot slip past the
        // checks.
        QTest::qWait(5);
        EXPECT_FALSE(chainDialog.isNull()) << file.toStdString();
        EXPECT_EQ(host->topRoute(), chainDialog.data()) << file.toStdString();
        // Removes the surviving dialog, so the next round's click reaches the button again.
        host->popUntilFirst();
    }
}

TEST_F(UiConnectionViews, PageAreaFollowsTheIndex)
{
    page->setStatus(ConnectionStatus::connected, QStringLiteral("Corvane II Stage"));
    MainView* mv = page->mainView();
    const QStringList names{QStringLiteral("VNEditorPage"), QStringLiteral("PatchManage"),
                            QStringLiteral("GlobalControllerWidget"), QStringLiteral("emptyPage")};
    // Each step after the first changes the index, and the last one leaves the shared controller
    // at 0.
    for (int i : {1, 2, 3, 0}) {
        MainPageController::instance().setPageIndex(i);
        ASSERT_NE(mv->currentPage(), nullptr);
        EXPECT_EQ(mv->currentPage()->objectName(), names[i]) << i;
        // Under the app bar: the only other item of the column.
        EXPECT_EQ(mv->layout()->indexOf(mv->currentPage()), 1);
        EXPECT_EQ(mv->layout()->count(), 2);
    }
}

// The editor and settings pages are made once and shown again; the settings
// page opens on its first entry with that entry's page made afresh each time,
// whether it got it ready while hidden or makes it when opened.
TEST_F(UiConnectionViews, SwitchingShowsTheKeptPagesAndTheSettingsOpenOnTheFirstEntry)
{
    page->setStatus(ConnectionStatus::connected, QStringLiteral("Corvane II Stage"));
    MainView* mv = page->mainView();
    MainPageController::instance().setPageIndex(0);
    QPointer<QWidget> editor = mv->currentPage();
    ASSERT_TRUE(editor);
    MainPageController::instance().setPageIndex(2);
    QPointer<GlobalControllerWidget> settings = qobject_cast<GlobalControllerWidget*>(mv->currentPage());
    ASSERT_TRUE(settings);
    EXPECT_FALSE(editor->isVisible());
    // The first round returns to the settings at once, before the delayed preparation can run. The
    // second stays away long enough for it.
    for (bool waitWhileHidden : {false, true}) {
        // Moves away from the first entry, otherwise its selection on return would prove nothing.
        settings->select(GlobalControllerWidget::Midi);
        QPointer<QWidget> midi = settings->shownPage();
        QPointer<QWidget> firstBefore;
        MainPageController::instance().setPageIndex(0);
        EXPECT_EQ(mv->currentPage(), editor.data());
        EXPECT_TRUE(editor->isVisible());
        EXPECT_FALSE(settings->isVisible());
        // The page switched away from must leave the layout, which holds just the app bar and the
        // current page.
        EXPECT_EQ(mv->layout()->count(), 2);
        if (waitWhileHidden) {
            // The 200 ms on top of the delay leave room for a late timer and for building the
            // page.
            QTest::qWait(GlobalControllerWidget::kPrepareDelayMs + 200);
            EXPECT_TRUE(settings->preparedAhead());
            EXPECT_TRUE(midi.isNull());
            auto* ready = qobject_cast<SettingsRowsPage*>(settings->shownPage());
            ASSERT_NE(ready, nullptr);
            // Made ahead, it asks the unit only once it shows.
            EXPECT_TRUE(ready->askPending());
            firstBefore = ready;
        }
        MainPageController::instance().setPageIndex(2);
        ASSERT_EQ(mv->currentPage(), settings.data()) << waitWhileHidden;
        EXPECT_TRUE(settings->isVisible());
        EXPECT_EQ(settings->selectedEntry(), int(GlobalControllerWidget::InputOutput)) << waitWhileHidden;
        auto* shown = qobject_cast<SettingsRowsPage*>(settings->shownPage());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->objectName(), QStringLiteral("InpOutpSetWidget"));
        EXPECT_TRUE(shown->isVisible());
        EXPECT_FALSE(shown->askPending()) << waitWhileHidden;
        if (waitWhileHidden) {
            // The page made ahead is the very one shown; opening the settings must not build a
            // second one.
            EXPECT_EQ(shown, firstBefore.data());
        }
        QApplication::processEvents();
        // The round that waited has already seen the Midi page go. For the other round this is the
        // check that opening the settings drops it.
        EXPECT_TRUE(midi.isNull()) << waitWhileHidden;
    }
}

// A kept page built under another text size is made again when shown.
TEST_F(UiConnectionViews, AKeptPageHiddenUnderAnotherTextSizeIsMadeAgain)
{
    page->setStatus(ConnectionStatus::connected, QStringLiteral("Corvane II Stage"));
    MainView* mv = page->mainView();
    MainPageController::instance().setPageIndex(0);
    QPointer<QWidget> editor = mv->currentPage();
    MainPageController::instance().setPageIndex(2);
    // The size changes while the editor is hidden, so the kept editor was built under another size
    // than the one in force when it is shown next.
    VNFonts::applyFontSizeChoice(0);
    MainPageController::instance().setPageIndex(0);
    // Applied before the first assertion, because a failed ASSERT leaves the function and choice 0
    // would then stay in force for later tests.
    VNFonts::applyFontSizeChoice(1);
    ASSERT_NE(mv->currentPage(), nullptr);
    // Holds whether the old page still awaits deletion or is already gone, since data() is then
    // null and the current page is not.
    EXPECT_NE(mv->currentPage(), editor.data());
    EXPECT_EQ(mv->currentPage()->objectName(), QStringLiteral("VNEditorPage"));
    // deleteLater() only posts an event, and no event loop is running here to deliver it, so it is
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull());
}

TEST_F(UiConnectionViews, ResizeNotificationsStoreTheSizeOnceAfterTheLast)
{
    QSignalSpy stored(page, &ConnectPage::windowSizeStored);
    window->setResizable(true);
    // Each store is timed from the latest resize. A coarse timer may fire up
    // to 5 % early and a loaded machine only makes it later, so "never sooner
    // than the debounce after the latest notification, and of the latest
    // size" holds on any machine; with 100 ms between the notifications it
    // leaves room for exactly one store, after the last.
    QElapsedTimer gap;
    QSize latest;
    QList<qint64> storedAfter;
    QList<QSize> latestAtStore;
    // The slot notes the elapsed time and the newest requested size at the moment of the store.
    // The spy and this slot each add one entry per signal, so the same index means the same store
    // in all three lists.
    QObject::connect(page, &ConnectPage::windowSizeStored, page, [&] {
        storedAfter << gap.elapsed();
        latestAtStore << latest;
    });
    const QSize sizes[] = {{1400, 800}, {1450, 810}, {1500, 820}};
    for (const QSize& sz : sizes) {
        // Only the gaps between resizes are waited out: three sizes make two waits of 100 ms.
        if (gap.isValid())
            QTest::qWait(100);
        // Set before the resize, so a store set off by it would already be compared with the new
        // size.
        latest = sz;
        window->resize(sz);
        gap.restart();
    }
    EXPECT_TRUE(page->resizePending());
    // Waits for a store with nothing left pending, so a store from between the resizes does not
    // end the wait too early. The 3 seconds are only an upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored.size() >= 1 && !page->resizePending(); }, 3000));
    // The loop below indexes the lists by the spy's count, so they must be equally long.
    ASSERT_EQ(storedAfter.size(), stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        // Multiplying before dividing keeps the integer arithmetic from dropping to 0. A debounce
        // of 500 ms, for example, would give a bound of 470.
        EXPECT_GE(storedAfter[i], ConnectPage::kResizeDebounceMs * 94 / 100) << "store " << i << " came too soon";
        EXPECT_EQ(stored[i].first().toSize(), latestAtStore[i]) << "store " << i << " took an old size";
    }
    EXPECT_FALSE(page->resizePending()) << "nothing is left to store";
    EXPECT_EQ(stored.last().first().toSize(), QSize(1500, 820));
    // The signal alone does not show that the size was kept, so the preferences are read back too.
    EXPECT_EQ(AppPreferences::instance().windowWidth(), 1500);
    EXPECT_EQ(AppPreferences::instance().windowHeight(), 820);
}

}  // namespace
