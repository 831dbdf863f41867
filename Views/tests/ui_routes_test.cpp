/*
 * Drives pop-ups of the application window with simulated clicks, keys and time, and checks which
 * callbacks run, what the user sees and how many routes stay open. Dialog tests open a route
 * through a static helper, look up widgets by object name in the top route, act on them, then read
 * the route count of the window's host. Two further groups render the built-in pictures and check
 * how a provided model reaches widgets below it. Some tests alter process-wide state such as the
 * locale, environment variables or the message handler, and put it back before they end.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QPainter>
#include <QSvgRenderer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "usb_tools/testing/LinkWait.h"
#include "Views/AppWindow.h"
#include "dialog/DialogFrame.h"
#include "dialog/DialogHelper.h"
#include "dialog/LinearProgressDialog.h"
#include "dialog/LoadingDialog.h"
#include "dialog/SingleInputDialog.h"
#include "dialog/Toast.h"
#include "Views/Editor/ir/IrImportFlow.h"
#include "res/AppPreferences.h"
#include "res/VNLocalizations.h"
#include "vn_components_package/AnimationTimeline.h"
#include "vn_components_package/AppImages.h"
#include "vn_components_package/RouteHost.h"

namespace {

// Gives each test its own shown window, so a route left open at a test's end cannot reach the next
// one. The dialog helpers are not passed this window, yet the tests expect their routes in its
// host.
class UiRoutes : public ::testing::Test {
protected:
    // The short wait runs the event loop once the window is shown, so pending show and layout
    // events are handled before a test measures or clicks.
    void SetUp() override
    {
        window = std::make_unique<AppWindow>();
        window->show();
        QTest::qWait(1);
    }
    RouteHost* host() { return window->routes(); }
    // Searches the top route alone, so a widget of the same name in a lower dialog is not found.
    // The result is null when no route is open or nothing matches; a caller that clicks the result
    // needs the widget to exist.
    template <typename T>
    T* find(const char* name)
    {
        Route* top = host()->topRoute();
        return top ? top->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    void settle() { QTest::qWait(5); }
    std::unique_ptr<AppWindow> window;
};

// One set of options serves three prompts, closed in turn by Escape, by OK and by the cross. The
// counters run on across them, so each expected number includes the earlier closings.
TEST_F(UiRoutes, PromptWithoutCancelOrBarrierClosesOnlyByOkOrCross)
{
    int ok = 0, cancelled = 0;
    DialogHelper::PromptOptions o;
    o.barrierDismissible = false;
    o.ifCancelBtn = false;
    o.onCancel = [&] { ++cancelled; };
    DialogHelper::textPromptDialog([&] { ++ok; }, QStringLiteral("Message"), QStringLiteral("Title"), o);
    ASSERT_EQ(host()->routeCount(), 1);
    EXPECT_EQ(find<QAbstractButton>("cancelButton"), nullptr);
    // The point (3, 3) lies in the route's corner, outside the card, so this click lands on the
    // barrier.
    QTest::mouseClick(host()->topRoute(), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::keyClick(host()->topRoute(), Qt::Key_Escape);  // back is allowed, barrier is not
    EXPECT_EQ(host()->routeCount(), 0);
    EXPECT_EQ(cancelled, 1);

    DialogHelper::textPromptDialog([&] { ++ok; }, QStringLiteral("Message"), QStringLiteral("Title"), o);
    QTest::mouseClick(host()->topRoute(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(host()->routeCount(), 1);
    QTest::mouseClick(find<QAbstractButton>("okButton"), Qt::LeftButton);
    EXPECT_EQ(host()->routeCount(), 0);
    EXPECT_EQ(ok, 1);
    // OK runs both callbacks: ok goes from 0 to 1 and cancelled from 1 to 2. A caller that gives
    // onCancel must expect it after OK as well.
    EXPECT_EQ(cancelled, 2);

    DialogHelper::textPromptDialog([&] { ++ok; }, QStringLiteral("Message"), QStringLiteral("Title"), o);
    QTest::mouseClick(find<QWidget>("closeCross"), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(host()->routeCount(), 0);
    EXPECT_EQ(ok, 1);
    // The cross counts as a cancel only: ok stays at 1 while cancelled goes from 2 to 3.
    EXPECT_EQ(cancelled, 3);
}

// The lines a label's text takes at the label's width.
int shownLines(const QLabel* l)
{
    // Lays the text out again apart from the label, with the label's own font and word wrapping,
    // because a QLabel does not tell how many lines it drew.
    QTextLayout layout(l->text(), l->font());
    QTextOption o;
    o.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(o);
    layout.beginLayout();
    int lines = 0;
    // Before the increment, lines is the index of the line just created. Its width must be set
    // before the next createLine call, since the width decides how much text the line takes and
    // where the next one starts. An invalid line means the text is used up.
    while (layout.createLine().isValid()) {
        layout.lineAt(lines).setLineWidth(l->contentsRect().width());
        ++lines;
    }
    layout.endLayout();
    return lines;
}

TEST_F(UiRoutes, APromptTitleWrapsToAtMostThreeLinesAndEndsInAnEllipsis)
{
    const QString longTitle = QStringLiteral("A title long enough to need far more than three lines in a prompt card "
                                             "four hundred wide, so the end of it cannot be shown in full and has to "
                                             "give way to an ellipsis at the end of the third line");
    // Ninety ideographs without a space: this title has to wrap between characters, where the
    // English one wraps between words.
    const QString longChinese = QString(90, QChar(0x6807));
    for (const QString& title : {longTitle, longChinese}) {
        DialogHelper::textPromptDialog({}, QStringLiteral("Message"), title);
        // The checks below read the label's laid-out size, so pending layout events get their turn
        // first.
        settle();
        auto* prompt = host()->topRoute()->findChild<DialogFrame*>();
        ASSERT_NE(prompt, nullptr);
        QLabel* t = prompt->titleLabel();
        const int line = t->fontMetrics().lineSpacing();
        EXPECT_EQ(shownLines(t), 3) << t->text().toStdString();
        EXPECT_TRUE(t->text().endsWith(QChar(0x2026))) << t->text().toStdString();
        // The three lines are shown whole, and nothing of a fourth.
        EXPECT_GE(t->contentsRect().height(), 3 * t->fontMetrics().height());
        // Together with the check above, this holds the height between three and four lines: room
        // for a fourth would show the top of cut-off text under the ellipsis.
        EXPECT_LT(t->contentsRect().height(), 4 * line - 2);
        EXPECT_EQ(t->toolTip(), title) << "the whole title stays readable";
        // Empties the stack, so the next title's prompt is not opened on top of this one.
        host()->popUntilFirst();
    }
    // A short title stays as it is, on one line.
    DialogHelper::textPromptDialog({}, QStringLiteral("Message"), QStringLiteral("Warning"));
    settle();
    QLabel* t = host()->topRoute()->findChild<DialogFrame*>()->titleLabel();
    EXPECT_EQ(t->text(), QStringLiteral("Warning"));
    EXPECT_EQ(shownLines(t), 1);
}

TEST_F(UiRoutes, PromptTapOnMessageClosesWithoutOkAndShowsMarkupAsText)
{
    int ok = 0;
    DialogHelper::textPromptDialog([&] { ++ok; }, QStringLiteral("<b>Clean 1</b>"), QStringLiteral("Title"));
    auto* msg = find<QLabel>("message");
    ASSERT_NE(msg, nullptr);
    // With plain text the tags in the message appear as typed; automatic detection would turn them
    // into bold type.
    EXPECT_EQ(msg->textFormat(), Qt::PlainText);
    QTest::mouseClick(msg, Qt::LeftButton);
    EXPECT_EQ(host()->routeCount(), 0);
    // A tap on the message closes the prompt as a dismissal, so the OK callback must not have run.
    EXPECT_EQ(ok, 0);
}

TEST_F(UiRoutes, NameEntryRules)
{
    struct Case {
        QString typed;
        QString kept;
    };
    // Two rules with different results: a text that is too long is cut, so the 17 letters A to Q
    // lose the Q, while one character outside the accepted set empties the whole text, so "a/b"
    // gives nothing and not "ab".
    const Case cases[] = {
        {QStringLiteral("Clean 1"), QStringLiteral("Clean 1")},
        {QStringLiteral("ABCDEFGHIJKLMNOPQ"), QStringLiteral("ABCDEFGHIJKLMNOP")},
        {QStringLiteral("Caf\u00e9"), QString()},
        {QStringLiteral("Lead \u4e2d"), QString()},
        {QStringLiteral("a/b"), QString()},
        {QStringLiteral("cost $"), QString()},
        {QStringLiteral("[x]\\`{}|\"'"), QStringLiteral("[x]\\`{}|\"'")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SingleInputDialog::applyInputRules(c.typed), c.kept) << c.typed.toStdString();

    // The start value differs from an empty string, because an empty string is a real result here
    // and must be told apart from a callback that did not run.
    QString got = QStringLiteral("unset");
    DialogHelper::sinlgeInputDialog([&](const QString& t) { got = t; }, QStringLiteral("Rename"));
    auto* field = find<QLineEdit>("nameField");
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("Clean 1"));
    EXPECT_EQ(field->text(), QStringLiteral("Clean 1"));
    // The rule applies to the whole field at each edit: one slash after "Clean 1" clears the seven
    // characters already there.
    QTest::keyClicks(field, QStringLiteral("/"));
    EXPECT_EQ(field->text(), QString());
    QTest::mouseClick(find<QAbstractButton>("okButton"), Qt::LeftButton);
    EXPECT_EQ(got, QString());  // an empty field still reaches onOk
    EXPECT_EQ(host()->routeCount(), 0);
}

// The one-line name dialog opens on the current name, selected, with the
// length hint under it and the keyboard in the field: keys typed at once,
// to whatever has the focus, replace the name.
TEST_F(UiRoutes, SingleInputDialogOpensOnTheCurrentNameWithTheKeyboardInIt)
{
    // A widget gets the keyboard focus only in an active window; without this wait the focus check
    // below could fail for reasons outside the dialog.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The name given to the dialog and what the field then shows. The length limit does not apply
    // to the opening name, so 26 characters stay whole, but a slash still empties it.
    struct Case {
        const char* current;
        const char* shown;
    } cases[] = {
        {"Room Mic", "Room Mic"},
        {"A name longer than sixteen", "A name longer than sixteen"},
        {"Room Mic long enough/", ""},
        {"a/b", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        QString got = QStringLiteral("unset");
        DialogHelper::sinlgeInputDialog([&](const QString& t) { got = t; }, QStringLiteral("Rename"),
                                        QString::fromLatin1(c.current));
        auto* field = find<QLineEdit>("nameField");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(field->selectedText(), QString::fromLatin1(c.shown));
        ASSERT_NE(find<QLabel>("hint"), nullptr);
        EXPECT_EQ(find<QLabel>("hint")->text(), QStringLiteral("1-16 characters/numbers"));
        // This has to stop the test on failure, as the next line sends keys to whatever has the
        // focus and would otherwise use a null or wrong widget.
        ASSERT_EQ(QApplication::focusWidget(), field);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hall"));
        // Nothing was cleared first, so the four letters stand alone only because the opening name
        // was selected and typing replaced it.
        EXPECT_EQ(field->text(), QStringLiteral("Hall"));
        QTest::mouseClick(find<QAbstractButton>("okButton"), Qt::LeftButton);
        EXPECT_EQ(got, QStringLiteral("Hall"));
        EXPECT_EQ(host()->routeCount(), 0);
    }
}

// A user IR name the unit reported longer than the hint's 1-16 characters:
// it shows whole, OK on it unchanged renames nothing (the name stays whole),
// an edit can shorten it but never silently cuts its end, and OK sends only
// names the hint allows; a changed name still over 16 is refused, the dialog
// staying open with the hint in the warning colour.
TEST_F(UiRoutes, ALongerReportedNameAndTheHintAgreeAtOk)
{
    const QString seventeen = QStringLiteral("Crimson Room Amp1");
    const QString twenty = QStringLiteral("Crimson Room Amp 123");
    // The cases rest on this name being one over the limit of 16: a single Backspace must make it
    // valid.
    ASSERT_EQ(seventeen.size(), 17);
    const QColor hintColour = QColor::fromRgba(0xFF999999);
    // One row is a whole session: the opening name, the keys pressed, the text expected
    // afterwards, whether OK closes the dialog and what the callback receives.
    struct Case {
        const char* what;
        QString current;
        std::function<void(QLineEdit*)> edit;
        QString shownAfterEdit;
        bool okCloses;
        QString sent;  // "unset": onOk not called
    };
    const QString unset = QStringLiteral("unset");
    // Closing and sending are separate results: an unchanged 17-character name closes the dialog
    // without a callback, a 16-character one closes and is sent, and a changed one of 19 does
    // neither.
    const Case cases[] = {
        {"unchanged", seventeen, [](QLineEdit*) {}, seventeen, true, unset},
        {"typing at its end adds nothing",
         seventeen,
         [](QLineEdit* f) {
             // End drops the selection the dialog opens with; without it the next key would
             // replace or delete the whole name.
             QTest::keyClick(f, Qt::Key_End);
             QTest::keyClicks(f, QStringLiteral("xy"));
         },
         seventeen, true, unset},
        {"shortened to 16", seventeen,
         [](QLineEdit* f) {
             QTest::keyClick(f, Qt::Key_End);
             QTest::keyClick(f, Qt::Key_Backspace);
         },
         seventeen.left(16), true, seventeen.left(16)},
        {"shortened but still over 16", twenty,
         [](QLineEdit* f) {
             QTest::keyClick(f, Qt::Key_End);
             QTest::keyClick(f, Qt::Key_Backspace);
         },
         twenty.left(19), false, unset},
        {"replaced", seventeen, [](QLineEdit* f) { QTest::keyClicks(f, QStringLiteral("Hall")); },
         QStringLiteral("Hall"), true, QStringLiteral("Hall")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString got = unset;
        DialogHelper::sinlgeInputDialog([&](const QString& t) { got = t; }, QStringLiteral("Rename"), c.current);
        auto* field = find<QLineEdit>("nameField");
        auto* hint = find<QLabel>("hint");
        ASSERT_NE(field, nullptr);
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(field->text(), c.current) << "shown whole";
        c.edit(field);
        EXPECT_EQ(field->text(), c.shownAfterEdit);
        QTest::mouseClick(find<QAbstractButton>("okButton"), Qt::LeftButton);
        EXPECT_EQ(got, c.sent);
        EXPECT_EQ(host()->routeCount(), c.okCloses ? 0 : 1);
        if (!c.okCloses) {
            EXPECT_NE(hint->palette().color(QPalette::WindowText), hintColour) << "the hint tells why";
            // The picture is for a person to look at; the result of save is not checked, so it has
            // no say in whether the test passes.
            window->grab().save(qEnvironmentVariable("VN_TEST_BIN_DIR") +
                                QStringLiteral("/../artifacts/rename_refused_long_name.png"));
            // The refused text has 19 characters, so three Backspaces bring it to 16, the longest
            // name OK will send.
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClick(field, Qt::Key_Backspace);
            EXPECT_EQ(hint->palette().color(QPalette::WindowText), hintColour) << "an edit puts the hint back";
            QTest::mouseClick(find<QAbstractButton>("okButton"), Qt::LeftButton);
            EXPECT_EQ(got, twenty.left(16));
            EXPECT_EQ(host()->routeCount(), 0);
        }
    }
}

// The IR import's file dialog, as "Import IR" opens it: in the window's
// language, and in the folder of the last pick, or at first in the home's
// Music folder, never in the process's working folder.
TEST_F(UiRoutes, IrImportFileDialogSpeaksTheWindowsLanguageAndOpensWhereTheUserPicks)
{
    // A temporary home holds the folders, so the test neither depends on nor touches the user's
    // own files and settings.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString music = home.filePath(QStringLiteral("Music"));
    const QString irs = home.filePath(QStringLiteral("irs"));
    ASSERT_TRUE(QDir().mkpath(music));
    ASSERT_TRUE(QDir().mkpath(irs));
    QFile wav(irs + QStringLiteral("/Room.wav"));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    // Four bytes are enough, as the test needs a file that can be picked and checks nothing about
    // its import.
    wav.write("RIFF");
    wav.close();
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    // With no remembered folder the first dialog has to fall back to Music, whatever an earlier
    // run or test stored.
    AppPreferences::instance().setIrImportFolder(QString());
    VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
    QApplication::processEvents();

    struct Seen {
        QString folder;
        QStringList texts;
    };
    // Runs `act` on the file dialog once it shows, from inside its own loop.
    const auto onDialog = [](Seen* seen, std::function<void(QFileDialog*)> act) {
        auto* poll = new QTimer;
        poll->setInterval(10);
        // The action is captured by value, since this helper has returned by the time the timer
        // fires.
        QObject::connect(poll, &QTimer::timeout, poll, [poll, seen, act] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QFileDialog*>(w);
                if (!d || !d->isVisible())
                    continue;
                // Read before the action runs, because selecting a file can move the dialog to
                // another folder.
                seen->folder = d->directory().absolutePath();
                for (QLabel* l : d->findChildren<QLabel*>())
                    seen->texts << l->text();
                for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
                    seen->texts << b->text();
                d->grab().save(qEnvironmentVariable("VN_TEST_BIN_DIR") +
                               QStringLiteral("/../artifacts/ir_file_dialog_zh.png"));
                act(d);
                // The timer is deleted later and not at once, because this code still runs inside
                // its own timeout signal.
                poll->deleteLater();
                poll->stop();
                return;
            }
        });
        poll->start();
    };
    // Looks for a character of the main block of CJK ideographs. That block fits in single UTF-16
    // units, so testing one QChar at a time is enough.
    const auto hasChinese = [](const QStringList& texts) {
        for (const QString& t : texts)
            for (QChar c : t)
                if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
                    return true;
        return false;
    };

    Seen first;
    onDialog(&first, [&](QFileDialog* d) {
        d->selectFile(irs + QStringLiteral("/Room.wav"));
        // QFileDialog's accept is protected, so it is invoked by name through the meta-object; the
        // direct connection runs it before this line returns.
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
    });
    IrImportFlow::start(window.get());
    EXPECT_EQ(first.folder, QDir(music).absolutePath());
    EXPECT_NE(first.folder, QDir::currentPath());
    EXPECT_TRUE(hasChinese(first.texts)) << first.texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(first.texts.contains(QStringLiteral("Cancel"))) << first.texts.join(QStringLiteral(" | ")).toStdString();
    host()->popUntilFirst();
    // Takes off whatever the accepted pick opened and the call above left, so that the later route
    // count of 0 speaks for the cancelled pick alone.
    while (host()->routeCount() > 0)
        host()->remove(host()->topRoute());
    QApplication::processEvents();

    Seen second;
    // Cancelling is enough here: the folder was noted as the dialog appeared, and it shows what
    // the first pick left behind.
    onDialog(&second, [](QFileDialog* d) { d->reject(); });
    IrImportFlow::start(window.get());
    EXPECT_EQ(second.folder, QDir(irs).absolutePath()) << "the folder of the last pick";
    EXPECT_EQ(host()->routeCount(), 0) << "a cancelled pick opens nothing";

    // The locale, the environment and the preference outlive this window, so they are reset for
    // the tests that follow.
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    QApplication::processEvents();
    qputenv("HOME", oldHome);
    // qgetenv returns an empty value for an unset variable, so an empty one is removed again and
    // not set to an empty path.
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    AppPreferences::instance().setIrImportFolder(QString());
}

TEST_F(UiRoutes, ProgressDialogCallsOnDoneAtEveryRebuildAtOne)
{
    ProgressState state;
    int done = 0;
    DialogHelper::linearProgressDialog([&] { ++done; }, &state, QStringLiteral("Import"));
    state.setProgress(0.5);
    EXPECT_EQ(done, 0);
    state.setText(QStringLiteral("1/2"));
    EXPECT_EQ(find<QLabel>("status")->text(), QStringLiteral("1/2"));
    state.setProgress(1.0);
    state.setProgress(1.2);
    // The update to 1.0 and the one to 1.2 each call onDone, while 0.5 did not. The callback must
    // therefore cope with being called more than once.
    EXPECT_EQ(done, 2);
    QTest::keyClick(host()->topRoute(), Qt::Key_Escape);
    QTest::mouseClick(host()->topRoute(), Qt::LeftButton, {}, QPoint(3, 3));
    // Neither Escape nor a tap outside closes the dialog, and reaching 1 does not either: its
    // route is still there after both calls.
    EXPECT_EQ(host()->routeCount(), 1);
}

TEST_F(UiRoutes, LoadingDialogRefusesBackAndOutsideTapsAndClosesWithTheStack)
{
    // From here on animation time moves only through advance, so the steps below do not depend on
    // the machine's speed.
    ManualClockScope clock;
    const int before = AnimationTimeline::runningCount();
    Route* r = LoadingDialog::open();
    ASSERT_NE(r, nullptr);
    auto* spinner = r->findChild<LoadingDialog*>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->width(), 1300 - 180);
    EXPECT_EQ(spinner->height(), 300);
    // Twelve dots, one turn in 1200 ms, on the shared clock; the turn repeats.
    EXPECT_EQ(AnimationTimeline::runningCount(), before + 1);
    // A step lasts 1200 / 12 = 100 ms. The advances add up to 100, 1100, 1200 and 1550 ms, which
    // gives steps 1, 11, 0 and 3: the last is 350 ms into the second turn, rounded down.
    EXPECT_EQ(spinner->spinnerStep(), 0);
    clock.advance(100);
    EXPECT_EQ(spinner->spinnerStep(), 1);
    clock.advance(1000);
    EXPECT_EQ(spinner->spinnerStep(), 11);
    clock.advance(100);
    EXPECT_EQ(spinner->spinnerStep(), 0);
    clock.advance(350);
    EXPECT_EQ(spinner->spinnerStep(), 3);
    EXPECT_TRUE(spinner->turn()->isRunning());
    QTest::keyClick(r, Qt::Key_Escape);
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(host()->maybePop());
    EXPECT_EQ(host()->routeCount(), 1);
    DialogHelper::textPromptDialog({}, QStringLiteral("m"), QStringLiteral("t"));
    EXPECT_EQ(host()->routeCount(), 2);
    // Unlike Escape or maybePop, this closes the loading route too, along with the prompt above
    // it.
    host()->popUntilFirst();
    EXPECT_EQ(host()->routeCount(), 0);
    // Closed routes are deleted later, and the spinner's timeline stops counting once its widget
    // is gone. The deletes are forced here, or the count could still include it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(AnimationTimeline::runningCount(), before);
}

TEST_F(UiRoutes, LoadingDialogFollowsTheWindowSize)
{
    Route* r = LoadingDialog::open();
    ASSERT_NE(r, nullptr);
    auto* spinner = r->findChild<LoadingDialog*>();
    ASSERT_NE(spinner, nullptr);
    // Width: the window's width less 180 scaled by width / 1300; height: 300
    // scaled by max(height, 700) / 740; centred in the window.
    const struct {
        QSize window, box;
    } cases[] = {
        {{1300, 740}, {1120, 300}},
        {{1600, 900}, {1378, 365}},
        {{1920, 1080}, {1654, 438}},
        {{1300, 740}, {1120, 300}},
    };
    // For 1600 x 900 the width is 1600 - 180 * 1600 / 1300 = 1378 and the height 300 * 900 / 740 =
    // 365. The last row returns to the first size, so shrinking is checked as well as growing.
    for (const auto& c : cases) {
        window->resize(c.window);
        QTest::qWait(1);
        EXPECT_EQ(spinner->size(), c.box) << c.window.width();
        EXPECT_EQ(spinner->mapTo(window.get(), spinner->rect().center()),
                  QRect(QPoint(0, 0), c.window).center()) << c.window.width();
    }
    host()->popUntilFirst();
}

TEST_F(UiRoutes, AClosingRouteGivesTheFocusBackToWhereItWasNotAlongTheTabChain)
{
    // Two fields on the home page; the second had the focus when a pop-up opened.
    QWidget* home = host()->home();
    // Creation order sets the tab order, and a wrong hand-over of focus along that chain would
    // show up in this other field.
    auto* first = new QLineEdit(home);
    auto* second = new QLineEdit(home);
    first->setGeometry(10, 10, 100, 24);
    second->setGeometry(10, 40, 100, 24);
    first->show();
    second->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    second->setFocus();
    ASSERT_TRUE(second->hasFocus());

    struct Case {
        const char* name;
        bool closeByPop;    // pop() or remove() of the route
        bool openerHidden;  // the field went away while the pop-up was up
        QWidget* focusAfter;
    };
    // When the opener is hidden the expected focus is none at all, not the neighbouring field.
    const Case cases[] = {
        {"closed by pop", true, false, second},
        {"closed by its handle", false, false, second},
        {"its opener hidden meanwhile", true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        second->show();
        second->setFocus();
        auto* inside = new QLineEdit;
        Route* r = host()->push(inside, {});
        inside->setFocus();
        ASSERT_TRUE(inside->hasFocus());
        if (c.openerHidden)
            second->hide();
        if (c.closeByPop)
            host()->pop();
        else
            host()->remove(r);
        EXPECT_EQ(QApplication::focusWidget(), c.focusAfter);
        EXPECT_FALSE(first->hasFocus()) << "the focus went on to the next field";
    }

    // Nested: closing the upper route returns to the field of the lower one.
    second->show();
    second->setFocus();
    auto* lower = new QLineEdit;
    host()->push(lower, {});
    lower->setFocus();
    auto* upper = new QLineEdit;
    host()->push(upper, {});
    upper->setFocus();
    host()->pop();
    EXPECT_TRUE(lower->hasFocus());
    host()->pop();
    EXPECT_TRUE(second->hasFocus());
    delete first;
    delete second;
}

TEST_F(UiRoutes, ToastReplacesTheLastOneFloatsAboveDialogsAndElides)
{
    DialogHelper::textPromptDialog({}, QStringLiteral("m"), QStringLiteral("t"));
    Toast::showToast(QStringLiteral("first"), ToastMessageType::success);
    // A QPointer turns null when its widget is deleted, so the test can ask whether the toast is
    // gone without touching freed memory.
    QPointer<ToastWidget> first = Toast::current();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->iconAsset(), QStringLiteral("assets/image/note_icon_save ok.png"));
    // Uses up part of the first toast's time. If the second one ran on the first one's timer, it
    // would leave early and fall short of the elapsed time checked at the end.
    QTest::qWait(500);
    // A coarse timer may fire up to 5 % early, never late by its own doing; a
    // loaded machine only makes it later. So the time to its end is bounded below.
    QElapsedTimer since;
    // Started before the toast is shown, so the measured time cannot be shorter than the toast's
    // life.
    since.start();
    ExToast::showToast(QString(400, QLatin1Char('x')));
    // No events run between the two calls, so the first toast must be deleted at once and not by a
    // deferred delete.
    EXPECT_TRUE(first.isNull());
    ToastWidget* second = Toast::current();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->iconAsset(), QStringLiteral("assets/image/note_icon_ok.png"));
    EXPECT_TRUE(second->shownText().endsWith(QChar(0x2026)));
    EXPECT_LE(second->width(), int(0.85 * window->width() + 16));
    // The toast layer lies above every route.
    const auto kids = host()->surface()->children();
    // Qt keeps sibling widgets in stacking order in the children list, so a higher index means
    // drawn on top.
    EXPECT_GT(kids.indexOf(host()->overlayLayer()), kids.indexOf(host()->topRoute()));
    QPointer<ToastWidget> s = second;
    EXPECT_TRUE(linkWaitFor([&] { return s.isNull(); }, Toast::kShowMs + 3000));
    EXPECT_TRUE(s.isNull());
    EXPECT_GE(since.elapsed(), Toast::kShowMs * 94 / 100) << "the toast left before its time";
}

TEST(UiPictures, EveryNamedPictureExists)
{
    const char* assets[] = {
        "assets/image/Connect/connect_bg.png", "assets/image/Connect/connect_icon_corvane ii.png",
        "assets/image/Connect/connect_img_stomp 1.png", "assets/image/Connect/connect_img_stomp 2.png",
        "assets/image/Connect/connect_img_corvane ii.png", "assets/image/Connect/connect_device_corvane ii.png",
        "assets/image/Connect/connect_img_stage 1.png", "assets/image/Connect/connect_img_stage 2.png",
        "assets/image/Connect/img_tips_cn.png", "assets/image/Connect/img_tips_en.png",
        "assets/image/Button/window_bg_ok.png", "assets/image/Button/window_bg_cancel.png",
        "assets/image/Nav/nav_logo_stomp.png", "assets/image/Nav/nav_logo_253.png",
        "assets/image/Nav/nav_logo_stage.png", "assets/image/Nav/nav_logo_vantor.png",
        "assets/image/Nav/nav_btn_drum_pause.png", "assets/image/Nav/nav_btn_drum_play.png",
        "assets/image/note_icon_save ok.png", "assets/image/note_icon_note.png", "assets/image/note_icon_ok.png",
        "assets/image/note_icon_warning.png"};
    for (const char* a : assets) {
        EXPECT_TRUE(AppImages::exists(QString::fromLatin1(a))) << a;
        const QImage img = AppImages::pixmap(QString::fromLatin1(a), QSize(64, 64)).toImage();
        bool drawn = false;
        // Stops at the first pixel that is not fully transparent. A picture that failed to load
        // gives an image of no size, the loops do not run, and drawn stays false.
        for (int y = 0; y < img.height() && !drawn; ++y)
            for (int x = 0; x < img.width() && !drawn; ++x)
                drawn = qAlpha(img.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << a;
    }
    // Shows that exists can say no; otherwise the checks above would prove nothing.
    EXPECT_FALSE(AppImages::exists(QStringLiteral("assets/image/none.png")));
}

// The pictures are drawn by Qt's SVG renderer, which knows only SVG Tiny: a drawing
// that leans on anything beyond it (patterns, masks) comes out wrong, with a warning.
QStringList g_svgWarnings;

// Qt takes a plain function pointer as handler, so the messages go into a global list and not a
// captured one. Messages of other categories are dropped while it is installed.
void collectSvgWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && context.category && QByteArray(context.category).startsWith("qt.svg"))
        g_svgWarnings << message;
}

TEST(UiPictures, EveryPictureStaysWithinWhatTheRendererDraws)
{
    QDirIterator it(QStringLiteral(":/images"), {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
    int seen = 0;
    while (it.hasNext()) {
        const QString file = it.next();
        g_svgWarnings.clear();
        // Installed for one file at a time, so warnings are blamed on the right picture and other
        // output is lost only briefly. The block below ends the painter and renderer before the
        // old handler returns.
        const QtMessageHandler previous = qInstallMessageHandler(collectSvgWarnings);
        {
            QSvgRenderer r(file);
            QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            r.render(&p);
        }
        qInstallMessageHandler(previous);
        EXPECT_TRUE(g_svgWarnings.isEmpty()) << file.toStdString() << ": " << g_svgWarnings.join(QStringLiteral("; ")).toStdString();
        ++seen;
    }
    // An empty or missing resource folder would let the loop pass without looking at anything;
    // this lower bound catches that.
    EXPECT_GE(seen, 20);

    // The "ok" notice icon is a disc with the tick cut out of it, not a plain disc.
    const QImage ok = AppImages::pixmap(QStringLiteral("assets/image/note_icon_ok.png"), QSize(48, 48)).toImage();
    EXPECT_GT(qAlpha(ok.pixel(24, 4)), 200);          // the disc
    EXPECT_LT(qAlpha(ok.pixel(21, 32)), 60);          // the tick, near its corner
    EXPECT_EQ(qAlpha(ok.pixel(1, 1)), 0);             // outside the disc

    // The waiting screen's background is lighter in the middle than at its edges.
    const QImage bg = AppImages::pixmap(QStringLiteral("assets/image/Connect/connect_bg.png"), QSize(130, 74)).toImage();
    // The margin of 8 grey levels keeps a flat background, or one with slight rounding
    // differences, from passing.
    EXPECT_GT(qGray(bg.pixel(65, 31)), qGray(bg.pixel(2, 2)) + 8);
}

}  // namespace

#include "provider/Provider.h"

namespace {

// A small model whose signal goes out after the value has changed, so a watcher that reads it
// during a rebuild sees the new number. Its Q_OBJECT in a source file is why the moc output is
// included at the end.
class CounterModel : public QObject {
    Q_OBJECT
public:
    int value = 0;
    void bump()
    {
        ++value;
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();
};

TEST(UiProvider, ModelIsMadeOnceAndWatchersFollowIt)
{
    int made = 0;
    auto* leaf = new QWidget;
    auto* middle = new QWidget;
    leaf->setParent(middle);
    // The provider is given a factory, the signal that stands for a change, and the widget whose
    // subtree may find the model.
    Provider<CounterModel> root([&] { ++made; return std::make_unique<CounterModel>(); }, &CounterModel::changed, middle);
    // The model exists as soon as the provider does, before anyone asks for it.
    EXPECT_EQ(made, 1);
    CounterModel* got = Consumer::get<CounterModel>(leaf);
    ASSERT_EQ(got, root.typedModel());
    int rebuilt = 0;
    // Declared after the provider, so it is destroyed first and has left its parent by the time
    // the other widgets can go; a parent must not delete a widget that lives on the stack.
    QWidget watcher(leaf);
    EXPECT_EQ(Consumer::watch<CounterModel>(&watcher, [&] { ++rebuilt; }), got);
    got->bump();
    got->bump();
    // Two changes give two rebuilds, so registering the watcher does not itself call the callback.
    EXPECT_EQ(rebuilt, 2);
    EXPECT_EQ(made, 1);
    QWidget outside;
    // A widget outside the provider's tree gets null, so callers there have to check the result.
    EXPECT_EQ(Consumer::get<CounterModel>(&outside), nullptr);
}

}  // namespace

#include "ui_routes_test.moc"
