/*
 * Drives the editor's widgets with synthetic keys, clicks and bus events and compares the bytes
 * they send, their geometry and their state with fixed expectations. The fixture classes rebuild a
 * shared preset control before a test and record its outgoing messages; a test acts on a widget,
 * runs the event loop and then reads that record. Picker tests add a chain provider and a model
 * list on top, while plain tests call the layout, naming and scrolling rules directly with worked
 * numbers. Locale, font size, algorithm costs, preferences, the toast and the window host are
 * global to the process, so tests that change the locale or font put it back at their end. Several
 * tests also save pictures for a person to look at.
 */
#include <QHelpEvent>
#include <QPaintEngine>
#include <climits>
#include <QScrollBar>
#include <QScrollArea>
#include <QToolTip>
#include <QDir>
#include <QHBoxLayout>
#include <cmath>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "Views/Editor/EditorReactions.h"
#include "Views/Editor/params/EditModelNoteVisibility.h"
#include "Views/Editor/params/VNKnobView.h"
#include "res/AppPreferences.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "Views/Editor/picker/EffectPictures.h"
#include "Views/Editor/picker/PickerScroll.h"
#include "Views/Editor/picker/ModelBadge.h"
#include <QPainter>
#include "vn_components_package/ScrollMotion.h"
#include <QScrollBar>
#include "Views/Editor/picker/VNModelSelect.h"
#include "Views/testing/EditorE2E.h"
#include "Widgets/popups/ContextMenu.h"
#include "Widgets/popups/DropdownSearch.h"
#include "Views/Editor/presetlist/PresetListSourceController.h"
#include "Views/Editor/toolbar/EditToolBar.h"
#include "Views/Editor/toolbar/PresetNameField.h"
#include "Views/Editor/toolbar/SceneList.h"
#include "Widgets/controls/VnSliderApp.h"
#include "Widgets/controls/VNknobCircle.h"
#include <QLabel>
#include "dialog/Toast.h"
#include "model/DeviceLayout.h"
#include "model/MessageAddress.h"
#include "model/catalogue/VNModelManager.h"
#include "model/preset/edit_tests/EditFixture.h"
#include "provider/EffectChainProvider.h"
#include "Views/Editor/params/ModelNoteSlot.h"
#include <QApplication>
#include <QSet>
#include "provider/AppNavigator.h"
#include "usb_tools/VNLinkTiming.h"
#include "vn_components_package/AnimationTimeline.h"
#include "vn_components_package/AppImages.h"
#include "vn_components_package/RouteHost.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "TextRecorder.h"

namespace {

using namespace edits;
using A = MessageAddress;

// Gives the low n bytes of v, lowest byte first, as the payload checks expect them. le(300, 2) is
// 2C 01, since 300 = 1 * 256 + 44. The cast to quint32 makes negative values wrap, so le(-1, 4) is
// four FF bytes and le(-1, 1) is one. Keep n at 4 or less: a shift by 32 or more on a quint32 is
// undefined.
QByteArray le(int v, int n)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char((quint32(v) >> (8 * i)) & 0xFF);
    return b;
}

// Keeps the event loop running for the given time, so timers, posted events and queued calls are
// handled. A plain sleep would hold them back. Tests use it both to let an effect arrive and to
// give an unwanted one the time to show up.
void settle(int ms) { QTest::qWait(ms); }

// Toasts and menus need a window to show on.
void ensureHost()
{
    // The static initialiser runs on the first call and never again, so the tests of one process
    // share this window and its host. A menu or dialog left open by one test would still lie there
    // in the next, which is why tests close what they open.
    static QWidget* surface = [] {
        auto* w = new QWidget;
        w->resize(1300, 740);
        w->show();
        AppNavigator::setHost(new RouteHost(w));
        return w;
    }();
    (void)surface;
}

// Gives an empty string when there is no current toast, so a comparison with a message simply
// fails. It can't tell a new toast from an older one with the same text.
QString toastText() { return Toast::current() ? Toast::current()->text() : QString(); }

// Gives a test a fresh preset control, shortened link timing and an empty record of sent messages.
// Tests look for effects by address in that record instead of talking to a device.
class EditorLogic : public ::testing::Test {
protected:
    // The order matters: timing is scaled and the host exists before the control is made fresh,
    // and the record is emptied last, after the loop has run, so what the set-up itself sends
    // isn't counted as a test's own write.
    void SetUp() override
    {
        VNLinkTiming::setScale(0.05);
        ensureHost();
        freshControl();
        settle(5);
        cap.sent.clear();
    }
    // Undoes global state. Assigning an empty seams object drops handlers that may hold references
    // to the locals of the finished test, and the reset of the algorithm times keeps one test's
    // prices out of the next. The short wait lets work already posted run before the following
    // set-up.
    void TearDown() override
    {
        EditToolBarSeams::instance() = {};
        VNModelManager::resetAlgTimes();
        settle(5);
    }
    // Filters the record without changing it and keeps the sending order, so last() is the newest
    // write to the address and size() is how often it was written.
    QList<Sent> writesTo(quint32 address) const
    {
        QList<Sent> out;
        for (const Sent& s : cap.sent)
            if (s.kind == PresetLink::Write && s.address == address)
                out.append(s);
        return out;
    }
    // The comparison yields 0 or 1, which is added up. Requests are kept apart from writes because
    // the same address can serve both.
    int requestsTo(quint32 address) const
    {
        int n = 0;
        for (const Sent& s : cap.sent)
            n += s.kind == PresetLink::Request && s.address == address;
        return n;
    }
    // Waits until the record holds at least one write to the address. It returns true at once if
    // an earlier step left one there, so clear cap.sent before waiting for a second write, and it
    // doesn't wait for further writes that may follow the first.
    bool waitWrite(quint32 address, int ms = 1000)
    {
        return spinUntil([&] { return !writesTo(address).isEmpty(); }, ms);
    }
    // A shortcut to the shared control that widgets under test also work on. Fields set through it
    // take effect without an event, so a test that needs a widget to notice fires the matching
    // notice itself.
    VNModelPresetControl& c() { return VNModelPresetControl::sharedInstance(); }

    // A member of the fixture, so it is constructed before SetUp runs and is already there when
    // the control is made fresh. Clearing its list starts a new stretch of counting.
    Capture cap;
};

// ---- Name field

TEST(PresetNameRule, OneRuleForEveryNameField)
{
    struct Case {
        QString text;
        bool acceptable;
    };
    // The pairs mark the edges of the rule: 16 characters pass and 17 don't, an empty name
    // doesn't, and neither do the dollar sign, the slash, a tab or a letter outside ASCII. The
    // single tilde passes, which shows that the long symbol string fails on its length and not on
    // its first odd character.
    const QList<Case> cases = {
        {"Clean Lead", true},       {"A~!@#%&^*.,?_+-'\"();:<=>[]\\`{}|", false /* too long */},
        {"a$b", false},             {"a/b", false},
        {"", false},                {QString(16, 'x'), true},
        {QString(17, 'x'), false},  {QString::fromUtf8("caf\xc3\xa9"), false},
        {"tab\there", false},       {"~", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PresetNameValidator::acceptable(c.text), c.acceptable) << c.text.toStdString();
}

// Sends keys to the visible, focused field, so the check happens while typing and not only when a
// finished name is committed. A refused key must leave the old text standing instead of clearing
// it.
TEST_F(EditorLogic, ARefusedCharacterKeepsThePreviousText)
{
    PresetNameField field(c());
    field.showName("Fixture");
    field.show();
    field.setFocus();
    // Puts the caret behind the seven letters of "Fixture", so accepted characters are appended.
    field.setCursorPosition(7);
    QTest::keyClicks(&field, "$/");
    EXPECT_EQ(field.text(), "Fixture");
    QTest::keyClicks(&field, " 2");
    EXPECT_EQ(field.text(), "Fixture 2");
    // "Fixture 2" has 9 characters, so of these ten letters seven still go in and the last three
    // are refused, which leaves 16.
    QTest::keyClicks(&field, "abcdefghij");
    EXPECT_EQ(field.text().size(), 16);
}

// Enter and the loss of focus both end editing. The test commits with Enter, moves the focus away
// and then counts the writes, so a second commit of the same name would show as a second write.
TEST_F(EditorLogic, EnterRenamesOnceAndTheFocusLossAfterSendsNothing)
{
    QWidget host;
    auto* field = new PresetNameField(c(), &host);
    auto* other = new QLineEdit(&host);
    other->move(0, 40);
    field->showName("Fixture");
    host.show();
    // Keyboard focus only works in an active window. Without this wait the focus calls below might
    // give no focus events, and the test would pass without having tried the focus loss.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "Lead");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitWrite(A::presetName));
    EXPECT_EQ(toastText(), "Rename Success");
    // Here the field loses its focus with the new name already sent. The 50 ms that follow leave
    // time for a repeated write to appear before the count is taken.
    other->setFocus();
    settle(50);
    const auto w = writesTo(A::presetName);
    ASSERT_EQ(w.size(), 1);
    // The payload starts with the preset's index, 7, in four bytes, and the name follows from byte
    // 4. Only the start of the name is compared, so whatever fills the rest of the payload isn't
    // pinned down here.
    EXPECT_EQ(w[0].payload.left(4), le(7, 4));
    EXPECT_TRUE(w[0].payload.mid(4).startsWith("Lead"));
    // The local preset list has the new name although no answer from a unit was fed in.
    EXPECT_EQ(c().presetList[7].name, "Lead");
}

// Enter commits whatever the field holds: an emptied name is refused at the
// key, not only when the focus leaves.
TEST_F(EditorLogic, EnterOnAnEmptiedNameShowsTheErrorAtOnce)
{
    QWidget host;
    auto* field = new PresetNameField(c(), &host);
    field->showName("Fixture");
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    field->setFocus();
    // Shows a placeholder message first, so that the error read below must have come from the
    // Enter key and can't be a toast left by an earlier step.
    Toast::showToast(QStringLiteral("-"), ToastMessageType::hint);
    // Empties the field by keys, as a user would, since setText would bypass the handling of typed
    // input.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    ASSERT_EQ(field->text(), "");
    QTest::keyClick(field, Qt::Key_Return);
    // The focus is still in the field, so the error can't have come from the path that runs when
    // the focus leaves.
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(toastText(), "Rename Error");
    // Typed again, Enter on the keypad renames.
    QTest::keyClicks(field, "Keys");
    // Qt has two codes for this: Key_Return is the main key and Key_Enter the one on the keypad.
    // Both have to commit.
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(waitWrite(A::presetName));
    EXPECT_EQ(toastText(), "Rename Success");
    // One write in total: the refused empty name sent nothing.
    EXPECT_EQ(writesTo(A::presetName).size(), 1);
    EXPECT_EQ(c().presetList[7].name, "Keys");
}

// The field's caret, where QLineEdit keeps its scroll: at the text's start
// when the name's first letter shows.
struct ProbedNameField : PresetNameField {
    using PresetNameField::PresetNameField;
    // cursorRect() is protected in QLineEdit, hence this derived class. The rectangle is in the
    // field's own coordinates, so it moves left and right with the hidden scroll of the text and
    // shows more than cursorPosition() does.
    QRect caret() const { return cursorRect(); }
};

// A 16-character name wider than the field shows its start once editing ends,
// by Enter or by leaving the field, and when it is shown from the unit.
TEST_F(EditorLogic, ANameWiderThanTheFieldShowsItsStartAfterEditing)
{
    const QString name = QStringLiteral("Crimson Room Amp");
    ASSERT_EQ(name.size(), 16);
    QWidget host;
    auto* field = new ProbedNameField(c(), &host);
    auto* other = new QLineEdit(&host);
    other->move(0, 40);
    QFont f = field->font();
    f.setPixelSize(22);
    field->setFont(f);
    // Precondition for the whole test: a name that fits never scrolls, and the caret checks would
    // then hold without proving anything. The 22 pixel font above is there to force this.
    ASSERT_GT(field->fontMetrics().horizontalAdvance(name), field->width() - 16) << "the name must not fit";
    const int home = field->caret().left();  // empty field: the caret at the text's start
    field->showName(QStringLiteral("Fixture"));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    // Saves the field's picture to the artifacts folder next to the directory named by the
    // environment variable. The result of saving isn't checked, so a folder that can't be written
    // doesn't fail the test.
    const auto shot = [&](const char* n) {
        const QString dir = qEnvironmentVariable("VN_TEST_BIN_DIR") + QStringLiteral("/../artifacts");
        QDir().mkpath(dir);
        field->grab().save(dir + QStringLiteral("/name_field_%1.png").arg(QLatin1String(n)));
    };

    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, name);
    ASSERT_EQ(field->text(), name);
    // Confirms that typing has really moved the caret away from the start, so that the return to
    // the start after Enter is a change and not the initial state.
    ASSERT_GT(field->caret().left(), home + 20) << "typing leaves the caret at the end";
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitWrite(A::presetName));
    shot("after_enter");
    EXPECT_EQ(field->cursorPosition(), 0);
    // The one pixel of slack allows for rounding in the caret's place. Position 0 alone wouldn't
    // be enough, because the check is about what is visible.
    EXPECT_LE(field->caret().left(), home + 1) << "after Enter the name's start shows";

    // Puts the caret at the far end again, so leaving the field has a scroll to undo. After Enter
    // it already stood at the start.
    field->setCursorPosition(name.size());
    other->setFocus();
    settle(20);
    EXPECT_EQ(field->cursorPosition(), 0);
    EXPECT_LE(field->caret().left(), home + 1) << "after leaving the field the name's start shows";

    field->showName(QStringLiteral("Velvet Hall Lead"));
    EXPECT_EQ(field->cursorPosition(), 0);
    EXPECT_LE(field->caret().left(), home + 1) << "a name shown from the unit shows its start";
    shot("shown");
}

// Ties a rename to the preset it was begun on. The field takes the name while index 7 is current;
// once the index is 8, committing must not rename the wrong preset.
TEST_F(EditorLogic, RenameIsDroppedWhenAnotherPresetBecameCurrent)
{
    PresetNameField field(c());
    field.showName("Fixture");
    field.show();
    field.setFocus();
    QTest::keyClicks(&field, "X");
    c().index = 8; // the unit switched while typing
    EXPECT_EQ(field.commit(true), PresetNameField::Outcome::Dropped);
    // With the index still different, an empty text gives Refused and not Dropped, so the check of
    // the text comes before the check of the preset.
    field.setText("");
    EXPECT_EQ(field.commit(true), PresetNameField::Outcome::Refused);
    settle(20);
    EXPECT_TRUE(writesTo(A::presetName).isEmpty());
}

// ---- Tool bar

TEST_F(EditorLogic, TempoAndVolumeWriteTheCurrentScene)
{
    // Clicks the sliders at computed points and reads the bytes written. Both payloads are two
    // bytes of scene followed by two bytes of value, so a write to the wrong scene would show as
    // well as a wrong value.
    EditToolBar bar(c(), nullptr);
    bar.resize(1000, 48);
    bar.show();
    c().scene = 0;
    VnSliderApp* tempo = bar.tempo();
    const QRectF r = tempo->sliderRect();
    // A click on the right edge of the slider's track picks the top of the range, which the check
    // below expects to be 300.
    QTest::mouseClick(tempo, Qt::LeftButton, {}, QPoint(int(r.right()), int(r.center().y())));
    ASSERT_TRUE(waitWrite(A::sceneTempo));
    // Scene 0 and tempo 300 make the four bytes 00 00 2C 01.
    EXPECT_EQ(writesTo(A::sceneTempo).last().payload, le(0, 2) + le(300, 2));
    VnSliderApp* vol = bar.volume();
    const QRectF vr = vol->sliderRect();
    // Asks the slider itself where 55 lies and rounds to a whole pixel, so the test doesn't depend
    // on the slider's width or margins as long as a pixel is fine enough to hit the value.
    QTest::mouseClick(vol, Qt::LeftButton, {}, QPoint(int(std::round(vol->xForValue(55))), int(vr.center().y())));
    ASSERT_TRUE(waitWrite(A::sceneVolume));
    EXPECT_EQ(writesTo(A::sceneVolume).last().payload, le(0, 2) + le(55, 2));
}

// A template can be chosen only in scene 0. The test goes to scene 1 and back through the scene
// list, so the bar has to follow the control's changes by itself.
TEST_F(EditorLogic, TemplateButtonFollowsTheScene)
{
    EditToolBar bar(c(), nullptr);
    EXPECT_TRUE(bar.canEdit());
    SceneList scenes(c());
    scenes.tap(1);
    settle(20);
    EXPECT_FALSE(bar.canEdit());
    EXPECT_FALSE(bar.templateButton()->enabledFlag());
    // Calls the method directly, past the disabled button. The refusal must therefore sit in the
    // method too, or a menu still open during a scene change could write.
    bar.chooseTemplate(4);
    settle(10);
    EXPECT_TRUE(writesTo(A::templateSelect).isEmpty());
    scenes.tap(0);
    settle(20);
    EXPECT_TRUE(bar.canEdit());
    bar.chooseTemplate(4);
    ASSERT_TRUE(waitWrite(A::templateSelect));
    // Back in scene 0 the same call goes through, with the template's id 4 in four bytes.
    EXPECT_EQ(writesTo(A::templateSelect).last().payload, le(4, 4));
}

// With one group's entries open, one click on the other group's row opens
// that group; a click on the open group's own row closes it.
TEST_F(EditorLogic, OneClickSwitchesTheTemplateGroups)
{
    RouteHost* host = AppNavigator::host();
    ASSERT_NE(host, nullptr);
    QWidget* surface = host->surface();
    // The bar has the shared window as its parent but is owned by this pointer, so it goes at the
    // reset below and doesn't stay behind in the window for later tests.
    auto bar = std::make_unique<EditToolBar>(c(), nullptr, surface);
    bar->show();
    ASSERT_TRUE(bar->canEdit());
    bar->toggleTemplateMenu();
    ASSERT_TRUE(spinUntil([&] { return surface->findChildren<TemplateGroupRow*>().size() == 2; }, 2000));
    // Lets the menu finish fading in, so that the click meets it in its resting state.
    settle(ContextMenu::kFadeInMs + 50);
    // A click as the window gets it: to whatever lies on top at that point.
    const auto clickAt = [&](QWidget* w) {
        // The click is given to the native window at the mapped point, so Qt's own hit testing
        // chooses the receiver. Sending it straight to the row would succeed even when something
        // transparent covers the row and swallows the first click.
        const QPoint p = w->mapTo(surface, w->rect().center());
        QTest::mouseClick(surface->windowHandle(), Qt::LeftButton, {}, p);
    };
    // The five picture entries exist only while the factory group is open, so their number tells
    // which group is showing without asking the bar.
    const auto factoryShown = [&] { return surface->findChildren<TemplatePictureEntry*>().size() == 5; };
    TemplateGroupRow* factory = surface->findChild<TemplateGroupRow*>(QStringLiteral("templateGroup0"));
    TemplateGroupRow* user = surface->findChild<TemplateGroupRow*>(QStringLiteral("templateGroup1"));
    ASSERT_TRUE(factory && user);
    clickAt(factory);
    ASSERT_TRUE(spinUntil(factoryShown, 2000));
    ASSERT_NE(bar->openSubmenu(), nullptr);
    settle(ContextMenu::kFadeInMs + 50);

    clickAt(user);
    // Both halves are needed: a submenu alone could be the factory one that was open before, and
    // missing factory entries alone could mean that everything closed.
    EXPECT_TRUE(spinUntil([&] { return bar->openSubmenu() != nullptr && !factoryShown(); }, 1000))
        << "one click on User Template opens it";
    EXPECT_TRUE(bar->openMenu() && bar->openMenu()->isOpen()) << "the group menu stays open";
    settle(ContextMenu::kFadeInMs + 50);
    const QString dir = qEnvironmentVariable("VN_TEST_BIN_DIR") + QStringLiteral("/../artifacts");
    QDir().mkpath(dir);
    surface->grab().save(dir + QStringLiteral("/template_menu_switched_to_user.png"));

    clickAt(factory);
    EXPECT_TRUE(spinUntil(factoryShown, 1000)) << "and one click back on Factory Template";
    settle(ContextMenu::kFadeInMs + 50);
    clickAt(factory);
    EXPECT_TRUE(spinUntil([&] { return bar->openSubmenu() == nullptr; }, 1000)) << "its own row closes it";
    // Closes the menus before the bar that opened them is destroyed, and leaves the shared host as
    // the test found it.
    host->popUntilFirst();
    bar.reset();
    settle(5);
}

TEST_F(EditorLogic, TemplateMenuTextsShowWholeAtTheLargestFontInBothLanguages)
{
    RouteHost* host = AppNavigator::host();
    ASSERT_NE(host, nullptr);
    // Set before a bar is built, so that the menus are laid out at this size from the start.
    VNFonts::applyFontSizeChoice(0);  // the largest font size
    // Every text of the cards on screen against the room its row draws it in.
    const auto fits = [](QWidget* surface, QStringList* cut) {
        // Measures with the 14 size of the current choice, then compares each row's text width
        // with the rectangle the row class gives for its text at its present size. It returns how
        // many texts it saw and adds the ones that are too wide to the list.
        QFont f(QString::fromLatin1(VNFonts::family()));
        f.setPixelSize(qMax(1, qRound(VNFonts::size14)));
        const QFontMetrics fm(f);
        int seen = 0;
        for (auto* row : surface->findChildren<TemplateGroupRow*>()) {
            ++seen;
            if (fm.horizontalAdvance(row->text()) > TemplateGroupRow::textRect(row->width(), row->height()).width())
                *cut << QStringLiteral("%1 (%2 in %3)").arg(row->text()).arg(fm.horizontalAdvance(row->text())).arg(row->width());
        }
        for (auto* e : surface->findChildren<TemplatePictureEntry*>()) {
            ++seen;
            if (fm.horizontalAdvance(e->text()) > TemplatePictureEntry::textRect(e->width(), e->height()).width())
                *cut << QStringLiteral("%1 (%2 in %3)").arg(e->text()).arg(fm.horizontalAdvance(e->text())).arg(e->width());
        }
        return seen;
    };
    for (const char* locale : {"en_US", "zh_CN"}) {
        SCOPED_TRACE(locale);
        VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
        auto bar = std::make_unique<EditToolBar>(c(), nullptr, host->surface());
        bar->show();
        ASSERT_TRUE(bar->canEdit());
        bar->toggleTemplateMenu();
        QStringList cut;
        ASSERT_TRUE(spinUntil([&] { return host->surface()->findChildren<TemplateGroupRow*>().size() == 2; }, 2000));
        // The list is emptied at every poll, so rows caught before they reached their final width
        // leave no false entry. The outcome of the wait isn't used here; the check that follows
        // names what is still cut.
        spinUntil([&] { cut.clear(); return fits(host->surface(), &cut) == 2 && cut.isEmpty(); }, 1000);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
        TemplateGroupRow* factory = host->surface()->findChild<TemplateGroupRow*>(QStringLiteral("templateGroup0"));
        ASSERT_NE(factory, nullptr);
        QTest::mouseClick(factory, Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return host->surface()->findChildren<TemplatePictureEntry*>().size() == 5; }, 2000));
        // Seven texts are expected: the two group rows stay on screen while the five factory
        // entries are open. Fewer would mean the measurement came too early.
        spinUntil([&] { cut.clear(); return fits(host->surface(), &cut) == 7 && cut.isEmpty(); }, 1000);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
        const QString dir = qEnvironmentVariable("VN_TEST_BIN_DIR") + QStringLiteral("/../artifacts");
        QDir().mkpath(dir);
        settle(ContextMenu::kFadeInMs + 150);
        host->surface()->grab().save(dir + QStringLiteral("/template_menu_font_max_%1.png").arg(QLatin1String(locale).left(2)));
        host->popUntilFirst();
        bar.reset();
        settle(5);
    }
    // Locale and font size are global, so they go back to the values other tests start from.
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    VNFonts::applyFontSizeChoice(1);
}

TEST_F(EditorLogic, SavePatchSavesWhereChosenThenSwitches)
{
    int offeredIndex = -1;
    QString offeredName;
    // Stands in for the save dialog: it notes what it was offered and answers at once with place
    // 12 and a new name. It holds references to locals of this test, so it mustn't outlive it;
    // TearDown removes it.
    EditToolBarSeams::instance().savePatch = [&](QWidget*, const QString& name, int index, auto onSave) {
        offeredIndex = index;
        offeredName = name;
        onSave(12, "Saved Here");
    };
    c().applyPreset(edits::fixturePreset(), 3); // loaded from 3
    c().index = 40;                             // asked for ahead of the unit, not arrived
    EditToolBar bar(c(), nullptr);
    bar.savePatch();
    // The place offered is 3, where the loaded data came from, and not 40, the index merely asked
    // for. Offering 40 would invite the user to overwrite a preset that was never loaded.
    EXPECT_EQ(offeredIndex, 3);
    EXPECT_EQ(offeredName, "Fixture");
    ASSERT_TRUE(waitWrite(A::presetSave));
    // The save names place 12 in its first four bytes, the place picked in the dialog and not the
    // one it offered.
    EXPECT_EQ(writesTo(A::presetSave).last().payload.left(4), le(12, 4));
    EXPECT_EQ(c().presetList[12].name, "Saved Here");
    EXPECT_TRUE(writesTo(A::currentPresetIndex).isEmpty()); // not before the pause
    // Switching to the saved preset comes later than the save itself, so the test waits for it
    // separately after having seen that it wasn't sent together with the save.
    ASSERT_TRUE(waitWrite(A::currentPresetIndex));
    EXPECT_EQ(writesTo(A::currentPresetIndex).last().payload, le(12, 4));
    // A bad name is refused before anything is sent.
    cap.sent.clear();
    // One call has a good index and a bad name, the other a good name and index 300. Neither sends
    // anything, so both arguments are checked before the write.
    bar.savePatchAt(5, "a/b");
    bar.savePatchAt(300, "ok");
    settle(30);
    EXPECT_TRUE(writesTo(A::presetSave).isEmpty());
}

TEST_F(EditorLogic, SceneListDrawsTheCapacityAndIgnoresTapsOutside)
{
    SceneList scenes(c());
    // The list is as long as the smaller of two numbers: the scenes the device has and the scene
    // volumes the preset carries. That way no row stands for a scene that one of them lacks.
    EXPECT_EQ(scenes.count(), std::min(DeviceLayout::sceneCount(), int(c().currentPreset->scene.patchVol.size())));
    // These are the nearest wrong values on either side, one below the first row and one past the
    // last.
    scenes.tap(-1);
    scenes.tap(scenes.count());
    settle(10);
    EXPECT_TRUE(writesTo(A::currentScene).isEmpty());
    scenes.tap(1);
    ASSERT_TRUE(waitWrite(A::currentScene));
    // Unlike tempo and volume, the scene change is a single byte.
    EXPECT_EQ(writesTo(A::currentScene).last().payload, le(1, 1));
    // The second argument is the number of rows. The centre of row 2 is a hit among three rows (0
    // to 2), while the place where row 3 would be gives -1.
    EXPECT_EQ(SceneListLogic::hit(SceneListLogic::entryRect(2).center(), 3), 2);
    EXPECT_EQ(SceneListLogic::hit(SceneListLogic::entryRect(3).center(), 3), -1);
}

// ---- Picker

class PickerTest : public EditorLogic {
protected:
    // The selection is set before the picker is built, so that the picker opens on slot 7. The
    // record is cleared again at the end because building the provider and picker may send
    // messages of its own.
    void SetUp() override
    {
        EditorLogic::SetUp();
        provider = std::make_unique<EffectChainProvider>(&c());
        c().selectModelIndex = 3; // the delay in slot 7
        picker = std::make_unique<VNModelSelect>(provider.get(), nullptr, catalogue());
        picker->resize(500, 400);
        cap.sent.clear();
    }
    // Takes things down in reverse: the picker holds a plain pointer to the provider and has to go
    // first, and both go before the base class lets the last posted work run.
    void TearDown() override
    {
        picker.reset();
        provider.reset();
        EditorLogic::TearDown();
    }
    // Asks the control for the category in slot 7 at each call. Tests that are about to change a
    // slot keep the value in a local first.
    int delayCategory() { return c().getCategoryIDWithSlotID(7); }
    // Costs of the delay category: model i costs 40 + 20 i.
    void priceDelays()
    {
        // Gives the models rising costs: the first 40, the second 60, the third 80. The same list
        // is stored under the name of each model's module and under the category's name, so a
        // lookup by either key finds equal prices.
        const auto cat = catalogue()->categoryWithIndex(delayCategory());
        QList<int> costs;
        for (int i = 0; i < cat->models.size(); ++i)
            costs.append(40 + 20 * i);
        for (const auto& m : cat->models)
            VNModelManager::algTimes[m->module] = costs;
        VNModelManager::algTimes[cat->name] = costs;
    }
    // Declared before the picker: members are destroyed in reverse order, so the picker would go
    // first even without TearDown.
    std::unique_ptr<EffectChainProvider> provider;
    std::unique_ptr<VNModelSelect> picker;
};

// Checks the rules as plain functions, without a visible picker. What decides is the scene, the
// time available to the slot, the price of the model and the number of IR slots already in use.
TEST_F(PickerTest, RulesTable)
{
    priceDelays();
    const auto& cat = *catalogue();
    const auto models = catalogue()->getModels(delayCategory(), "All");
    ASSERT_GE(models.size(), 3);
    // No time yet: everything in scene 0.
    for (const auto& m : models)
        EXPECT_TRUE(PickerRules::canTimeSelect(c(), cat, m.get(), std::nullopt));
    // Index -1 is the empty choice.
    EXPECT_TRUE(PickerRules::canCategory(c(), cat, -1, std::nullopt));
    // Time 80: exactly the models costing 80 or less.
    for (const auto& m : models)
        EXPECT_EQ(PickerRules::canTimeSelect(c(), cat, m.get(), 80.0), cat.getAlgTime(m) <= 80) << m->name.toStdString();
    // The third model costs 40 + 20 * 2 = 80, so this is the exact boundary: a cost equal to the
    // time still fits.
    EXPECT_TRUE(PickerRules::canTimeSelect(c(), cat, models[2].get(), 80.0)); // 80 itself fits
    // The cheapest delay costs 40, so with 39 left not one model fits and the category as a whole
    // is refused.
    EXPECT_FALSE(PickerRules::canCategory(c(), cat, delayCategory(), 39.0));
    // Two IR slots disable the IR row, and scene 2 disables everything.
    c().currentPreset->slot.mod[0] = PickerRules::kIrCategory;
    // The second IR slot; together with the one above the limit is reached and the IR row is
    // refused even though no time limit is given.
    c().currentPreset->slot.mod[3] = PickerRules::kIrCategory;
    EXPECT_FALSE(PickerRules::canCategory(c(), cat, PickerRules::kIrCategory, std::nullopt));
    c().scene = 2;
    // Outside scene 0 even the empty choice is refused, because emptying a slot is an edit of the
    // chain too.
    EXPECT_FALSE(PickerRules::canCategory(c(), cat, -1, std::nullopt));
    EXPECT_FALSE(PickerRules::canTimeSelect(c(), cat, models[0].get(), std::nullopt));
}

TEST_F(PickerTest, TheFilterShowsTranslatedNamesAndKeepsTheCatalogueOnes)
{
    for (const char* locale : {"en_US", "zh_CN"}) {
        SCOPED_TRACE(locale);
        VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
        picker->setFilter(QStringLiteral("All"));
        // An entry has two sides: the value used for filtering, which keeps the catalogue's word,
        // and the text shown, which is translated. If the value were translated too, filtering
        // would find nothing in the other language.
        const QList<DropdownEntry> entries = picker->filterBox()->entries();
        ASSERT_FALSE(entries.isEmpty());
        EXPECT_EQ(entries.front().value.toString(), QStringLiteral("All"));
        // The std::string on the right makes this a comparison of contents; two plain char
        // pointers would be compared by address.
        EXPECT_EQ(entries.front().text, QString::fromUtf8(locale == std::string("zh_CN") ? "全部" : "All"));
        EXPECT_EQ(picker->filterBox()->currentText(), entries.front().text);
    }
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
}

using PaintedTexts = TextRecorder;

// The category column's first row, the empty choice, reads "NONE" in every
// language, as the catalogue's category names do.
TEST_F(PickerTest, TheEmptyCategoryReadsNoneInEveryLanguage)
{
    picker->show();
    QApplication::processEvents();
    const auto cats = picker->categories();
    ASSERT_FALSE(cats.isEmpty());
    ASSERT_TRUE(cats.front() && cats.front()->index == -1) << "the empty choice leads the column";
    for (const char* locale : {"en_US", "zh_CN"}) {
        SCOPED_TRACE(locale);
        VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
        QWidget* column = picker->categoryColumn();
        // A paint device that collects the strings drawn on it. The column's words are read from
        // its own painting, so the check covers what a user sees and not just what the data says.
        PaintedTexts rec(column->size());
        // The flags leave out DrawChildren, so only the column itself is painted and the words of
        // child widgets can't slip into the list.
        column->render(&rec, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const QStringList texts = rec.texts();
        EXPECT_TRUE(texts.contains(QStringLiteral("NONE"))) << texts.join(", ").toStdString();
        EXPECT_FALSE(texts.contains(QString::fromUtf8("\xe6\x97\xa0"))) << texts.join(", ").toStdString();
        const QString dir = qEnvironmentVariable("VN_TEST_BIN_DIR") + QStringLiteral("/../artifacts");
        QDir().mkpath(dir);
        column->grab().save(dir + QStringLiteral("/picker_categories_%1.png").arg(QLatin1String(locale)));
    }
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
}

TEST_F(PickerTest, TheListStaysBesideItsScrollBarAndNamesShowWholeAsTooltips)
{
    picker->show();
    QApplication::processEvents();
    if (picker->grid())
        picker->switchView();
    picker->resize(500, 160);  // fewer rows than models: the list scrolls
    QApplication::processEvents();
    picker->setFilter(QStringLiteral("All"));
    QApplication::processEvents();
    // Makes sure the list is really taller than its window. Without a scroll bar the width checks
    // that follow would say nothing.
    ASSERT_GT(picker->modelArea()->height(), picker->modelColumn()->viewport()->height());
    ASSERT_TRUE(picker->modelColumn()->verticalScrollBar()->isVisible());
    // The rows, with the selection's right corners, end where the bar begins.
    EXPECT_LE(picker->modelArea()->width(), picker->modelColumn()->viewport()->width());
    // QRect::right() is the last column inside the rectangle, left + width - 1, so it is compared
    // with the viewport's width less one.
    EXPECT_LE(picker->modelRect(0).right(), picker->modelColumn()->viewport()->width() - 1);

    const auto models = picker->shownModels();
    ASSERT_FALSE(models.isEmpty());
    for (bool grid : {false, true}) {
        if (picker->grid() != grid)
            picker->switchView();
        QApplication::processEvents();
        const QPoint at = picker->modelRect(0).center();
        // Sends the tooltip request straight to the list, which spares the test the pointer
        // movement and the hover delay. The event needs both the local point and the global one.
        QHelpEvent help(QEvent::ToolTip, at, picker->modelArea()->mapToGlobal(at));
        QApplication::sendEvent(picker->modelArea(), &help);
        EXPECT_EQ(QToolTip::text(), models[0]->getName()) << (grid ? "grid" : "list");
        // Hides the tip before the other view is tried, so the second pass can't read the text of
        // the first.
        QToolTip::hideText();
    }

    // The cabinets in the grid, for the eye.
    const auto cats = picker->categories();
    for (int row = 0; row < cats.size(); ++row)
        if (cats[row] && cats[row]->index == PickerRules::kIrCategory)
            picker->chooseCategoryRow(row);
    picker->resize(520, 420);
    QApplication::processEvents();
    // A second pass, so that work posted while the first one ran is also done before the picture
    // is taken.
    QApplication::processEvents();
    EXPECT_TRUE(picker->grab().save(artifact(QStringLiteral("picker_grid_ir.png"))));
}

// Follows the picker through several time budgets for one slot. Choosing a category must write its
// first affordable model, which needn't be its first model, and must write nothing when none is
// affordable.
TEST_F(PickerTest, CategoryWritesTheFirstModelThatFitsOrNothing)
{
    priceDelays();
    const int delay = delayCategory();
    c().selectModelIndex = 0; // the compressor's slot 0
    // Changing the selection field alone tells nobody. The notice makes the picker read the
    // selected slot again, which the check on slot 0 confirms.
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::chainOrder)));
    settle(10);
    ASSERT_EQ(picker->slot(), 0);
    // Times arrive for all slots on one bus, so the picker has to compare the slot number. Taking
    // this 10 would leave almost nothing selectable.
    GlobalEventBus::instance().fire(VNSlotTimeEvent(5, 10.0)); // another slot: ignored
    settle(10);
    EXPECT_FALSE(picker->slotTime().has_value());
    GlobalEventBus::instance().fire(VNSlotTimeEvent(0, 85.0));
    settle(10);
    ASSERT_EQ(picker->slotTime(), 85.0);
    // Costs 40, 60, 80, ...: 85 fits the first; make the first too dear.
    auto costs = VNModelManager::algTimes[catalogue()->categoryWithIndex(delay)->name];
    // With 85 available the first model would fit at 40. At 200 it no longer does, and the second,
    // at 60, becomes the first that fits. The list is a copy, so it has to be stored again under
    // each key.
    costs[0] = 200;
    for (const auto& m : catalogue()->categoryWithIndex(delay)->models)
        VNModelManager::algTimes[m->module] = costs;
    VNModelManager::algTimes[catalogue()->categoryWithIndex(delay)->name] = costs;
    cap.sent.clear();
    // Row 0 is the empty choice, so category d sits in row d + 1.
    picker->chooseCategoryRow(delay + 1);
    ASSERT_TRUE(waitWrite(A::slotModel));
    const auto models = catalogue()->getModels(delay, "All");
    // Slot, category, the model's code in four bytes and a closing 1. The code is that of
    // models[1], which proves that the dear first model was passed over.
    EXPECT_EQ(writesTo(A::slotModel).last().payload, le(0, 1) + le(delay, 1) + le(models[1]->code, 4) + le(1, 1));
    // Nothing fits: nothing written.
    GlobalEventBus::instance().fire(VNSlotTimeEvent(0, 30.0));
    settle(10);
    cap.sent.clear();
    // The empty choice needs no time, so it is written even with a budget of 30.
    picker->chooseCategoryRow(0); // NONE always fits; then back to a dear category
    ASSERT_TRUE(waitWrite(A::slotModel));
    ASSERT_EQ(picker->shownCategory(), -1);
    // Every model too dear: the row is disabled and a tap writes nothing.
    cap.sent.clear();
    // Raises each price to 500, far above the 30 available, so that the three ways of asking
    // agree: no first fitting model, the category refused, and a tap that writes nothing.
    for (auto& v : costs)
        v = 500;
    for (const auto& m : catalogue()->categoryWithIndex(delay)->models)
        VNModelManager::algTimes[m->module] = costs;
    // Returns -1 when nothing fits. Callers must test for it before using the result as an index.
    EXPECT_EQ(PickerRules::firstFitting(models, *catalogue(), 30.0), -1);
    EXPECT_FALSE(PickerRules::canCategory(c(), *catalogue(), delay, 30.0));
    picker->chooseCategoryRow(delay + 1);
    settle(30);
    EXPECT_TRUE(writesTo(A::slotModel).isEmpty());
}

TEST_F(PickerTest, NoneEmptiesTheSlot)
{
    picker->chooseCategoryRow(0);
    ASSERT_TRUE(waitWrite(A::slotModel));
    // Emptying writes -1 for the category and for the code: after the slot byte 07 come five FF
    // bytes, one for the category and four for the code, then the closing 01.
    EXPECT_EQ(writesTo(A::slotModel).last().payload, le(7, 1) + le(-1, 1) + le(-1, 4) + le(1, 1));
}

// Every scroll to the choice ends by applying it again without a write: a
// re-read of the preset, a filter change and a view switch each fire the
// refresh event with the shown choice and refresh the chain, and send nothing.
TEST_F(PickerTest, ReReadsFiltersAndViewSwitchesRefreshTheChainWithoutAWrite)
{
    picker->show();
    QApplication::processEvents();
    int events = 0;
    // Starts from -2, since -1 already means the empty choice. A handler that never ran can't look
    // like a valid event.
    VNAlgorithmRefreshEvent last{-2, -2};
    // The owner of the subscription. It is declared after the two locals the handler writes to, so
    // it is destroyed before them.
    QObject watch;
    GlobalEventBus::instance().on<VNAlgorithmRefreshEvent>(&watch, [&](const VNAlgorithmRefreshEvent& e) {
        ++events;
        last = e;
    });
    // Counts the provider's change signal, which is what makes the chain redraw. The bus event and
    // this signal are two separate effects and both are required.
    QSignalSpy chain(provider.get(), &EffectChainProvider::changed);
    const auto classifies = catalogue()->getAllClassifyName(delayCategory());
    // At least two entries, so that the filter step below can choose another one than the first.
    ASSERT_GE(classifies.size(), 2);
    const struct {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"re-read", [] { GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::presetData))); }},
        {"filter", [&] { picker->setFilter(classifies.last()); }},
        {"view switch", [&] { picker->switchView(); }},
        {"view switch back", [&] { picker->switchView(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each action with all three records empty, so an effect of the previous action
        // can't satisfy the wait.
        events = 0;
        chain.clear();
        cap.sent.clear();
        c.act();
        EXPECT_TRUE(spinUntil([&] { return events >= 1 && chain.size() >= 1; }, 1000));
        EXPECT_EQ(last.category, delayCategory());
        EXPECT_EQ(last.model, picker->chosenModel());
        EXPECT_EQ(picker->slot(), 7);
        // The refresh has been seen by now; a little more time lets a write that follows it show
        // up before its absence is asserted.
        settle(20);
        EXPECT_TRUE(writesTo(A::slotModel).isEmpty());
    }
}

// The grid lays out another number of models a row at another width: the
// chosen model is brought back into view where the new layout put it.
TEST_F(PickerTest, TheGridKeepsTheChosenModelInViewThroughAResize)
{
    picker->resize(700, 300);
    picker->show();
    QApplication::processEvents();
    if (!picker->grid())
        picker->switchView();
    // The IR category has the most models; choose its last.
    const auto cats = picker->categories();
    for (int row = 0; row < cats.size(); ++row)
        if (cats[row] && cats[row]->index == PickerRules::kIrCategory)
            picker->chooseCategoryRow(row);
    ASSERT_EQ(picker->shownCategory(), PickerRules::kIrCategory);
    // Choosing the last model of the longest category puts the target far down, so a new number of
    // columns shifts it by many rows.
    const int last = int(picker->shownModels().size()) - 1;
    ASSERT_GT(last, 20);
    // Compares in the coordinates of the whole list, where the scroll bar's value is the top of
    // what is visible. The model counts only when it is visible from top to bottom, not when an
    // edge is cut.
    auto inView = [&] {
        const QRect r = picker->modelRect(last);
        const int top = picker->modelColumn()->verticalScrollBar()->value();
        return r.top() >= top && r.bottom() < top + picker->modelColumn()->viewport()->height();
    };
    // Waits for the scroll to end as well, because the model may pass through the view while the
    // list is still moving towards another place.
    auto settledInView = [&] {
        return !picker->modelScroller()->running() && inView();
    };
    picker->chooseModel(last);
    picker->jumpToSelect();
    ASSERT_TRUE(spinUntil(settledInView, 2000));
    // Three changes in a row: narrower, then wide and low, then taller. Each starts from where the
    // last one left the list.
    for (QSize size : {QSize(420, 300), QSize(900, 260), QSize(560, 420)}) {
        SCOPED_TRACE(size.width());
        picker->resize(size);
        EXPECT_TRUE(spinUntil(settledInView, 2000))
            << picker->modelColumn()->verticalScrollBar()->value() << " " << picker->modelRect(last).top();
    }
}

// A cabinet whose name the grid cuts in the middle shows its whole name when
// the pointer rests on it.
TEST_F(PickerTest, AGridNameCutInTheMiddleShowsWholeOnHover)
{
    QWidget window;
    window.resize(520, 420);
    VNModelSelect* shown = new VNModelSelect(provider.get(), &window, catalogue());
    shown->resize(520, 420);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    if (!shown->grid())
        shown->switchView();
    const auto cats = shown->categories();
    for (int row = 0; row < cats.size(); ++row)
        if (cats[row] && cats[row]->index == PickerRules::kIrCategory)
            shown->chooseCategoryRow(row);
    QApplication::processEvents();
    // Uses the same font rule as the picker's own list, so the test finds the same cuts that are
    // drawn.
    const QFontMetrics fm(PickerGeometry::nameFont(shown->modelArea()->font()));
    const auto models = shown->shownModels();
    int cut = -1;
    for (int i = 0; i < models.size() && cut < 0; ++i) {
        const QString name = PickerRules::shownName(*models[i]);
        const QStringList lines = PickerGeometry::gridNameLines(fm, name, PickerGeometry::kCellW - 6);
        // A name counts as cut when its joined lines differ from it and the last line holds the
        // ellipsis character. Merely being spread over two lines doesn't count. The search stops
        // at the first hit.
        if (lines.join(QLatin1Char(' ')) != name && lines.last().contains(QChar(0x2026)))
            cut = i;
    }
    ASSERT_GE(cut, 0) << "some cabinet name is cut in the grid";
    shown->jumpToSelect();
    // Scrolls the row into view with 60 pixels of margin above and below, since the pointer can
    // only rest on something visible.
    shown->modelColumn()->ensureVisible(0, shown->modelRect(cut).center().y(), 0, 60);
    QApplication::processEvents();
    const QPoint at = shown->modelRect(cut).center();
    QToolTip::hideText();
    // Through the window, as the pointer's own moves come.
    QWindow* handle = window.windowHandle();
    // Moves in two steps, two pixels apart, so that the second is a real movement that ends on the
    // target.
    QTest::mouseMove(handle, shown->modelArea()->mapTo(&window, at - QPoint(2, 2)));
    QTest::mouseMove(handle, shown->modelArea()->mapTo(&window, at));
    // The wait is long because the tip appears only after the toolkit's own hover delay, which is
    // part of what is tested.
    ASSERT_TRUE(spinUntil([] { return QToolTip::isVisible(); }, 3000));
    EXPECT_EQ(QToolTip::text(), PickerRules::shownName(*models[cut]));
    QToolTip::hideText();
}

TEST_F(PickerTest, UserIrIndexCountsOnlyUserIrsOfTheShownList)
{
    // Sets only the classification, the one field this rule looks at.
    auto model = [](const char* classify) {
        auto m = std::make_shared<VNModel>();
        m->classify = QString::fromLatin1(classify);
        return m;
    };
    // Two cabinets stand before three user IRs. Row 4 is the third of the user IRs and gives 2, a
    // cabinet row gives -1, and so does row 5, which lies past the end.
    const QList<VNModelPtr> shown = {model("Cab"), model("Cab"), model("User IR"), model("User IR"), model("User IR")};
    EXPECT_EQ(PickerRules::userIrIndex(shown, 0), -1);
    EXPECT_EQ(PickerRules::userIrIndex(shown, 2), 0);
    EXPECT_EQ(PickerRules::userIrIndex(shown, 4), 2);
    EXPECT_EQ(PickerRules::userIrIndex(shown, 5), -1);
}

// The operation result that answers a user IR delete: address 0x04000001,
// result 1 for done, and the IR's id (index + 30) when the unit names one.
TEST(PickerIrDelete, TheOperationResultAnswersTheDeleteOfItsOwnIr)
{
    // Packs the words as the unit sends them, four bytes each with the lowest first, and can then
    // drop some bytes from the end to imitate a message that was cut short.
    const auto result = [](std::initializer_list<qint32> words, size_t cut = 0) {
        std::vector<uint8_t> b;
        for (qint32 w : words)
            for (int k = 0; k < 4; ++k)
                b.push_back(uint8_t(quint32(w) >> (8 * k)));
        b.resize(b.size() - cut);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        // Three outcomes: true for done, false for refused, and no value when the message doesn't
        // answer this delete at all. An empty answer must not be taken for a refusal.
        std::optional<bool> answer;
    } cases[] = {
        {"done", result({0x04000001, 1, 32}), true},
        {"refused", result({0x04000001, 0, 32}), false},
        {"no index named", result({0x04000001, 1}), true},
        {"another IR", result({0x04000001, 1, 33}), std::nullopt},
        {"another operation", result({0x04000000, 1, 32}), std::nullopt},
        {"short", result({0x04000001, 1}, 1), std::nullopt},
        {"empty", {}, std::nullopt},
    };
    // The delete in question is for id 32, that is index 2 + 30. Id 33 belongs to another IR, and
    // the cut message has 7 bytes, one too few for its two words.
    for (const Case& c : cases)
        EXPECT_EQ(VNModelSelect::irDeleteResult(c.payload, 32), c.answer) << c.what;
}

// A rename or delete of a user IR is first only asked for; the local list changes when the answer
// comes. Without an answer the list stays and the names are read again.
TEST_F(PickerTest, RenameWaitsForTheUnit)
{
    QList<VNUserIR> irs;
    for (int i = 0; i < 20; ++i)
        irs.append(VNUserIR(QString("User IR %1").arg(i + 1)));
    catalogue()->setUserIRList(irs);
    // An empty name is refused before anything is sent.
    picker->renameUserIr(2, "");
    settle(10);
    EXPECT_TRUE(writesTo(A::irRename).isEmpty());
    picker->renameUserIr(2, "Room");
    ASSERT_TRUE(waitWrite(A::irRename));
    // The id on the wire is the index plus 30, so index 2 is sent as 32.
    EXPECT_EQ(writesTo(A::irRename).last().payload.left(4), le(32, 4));
    EXPECT_EQ(catalogue()->userIRList()[2].name, "User IR 3"); // not before the answer
    // Plays the unit's answer to the rename. Only now does the name in the catalogue change and
    // the success message appear.
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::irRename), 0, {}));
    settle(10);
    EXPECT_EQ(catalogue()->userIRList()[2].name, "Room");
    EXPECT_EQ(toastText(), "Rename Success");
    // No answer: the error shows and the names are asked for again.
    cap.sent.clear();
    picker->deleteUserIr(1);
    ASSERT_TRUE(waitWrite(A::irDelete));
    // No answer is given to the delete, so the picker gives up after its waiting time and asks for
    // the names once, to learn what the unit really holds.
    ASSERT_TRUE(spinUntil([&] { return requestsTo(A::irNames) == 1; }, 2000));
    EXPECT_EQ(catalogue()->userIRList()[1].name, "User IR 2");
    EXPECT_EQ(toastText(), "Delete Error");
}

// ---- Reactions

TEST_F(EditorLogic, FactoryResetFollowUpsRunOnceHoweverOftenThePageWasShown)
{
    EffectChainProvider provider(&c());
    EditorReactions* first = nullptr;
    for (int i = 0; i < 5; ++i) {
        // Asks for the reactions five times for the same provider, as a page shown five times
        // would. The same object must come back, otherwise each showing would add another set of
        // handlers and every follow-up would be sent several times.
        EditorReactions* r = EditorReactions::ensure(&provider);
        first = first ? first : r;
        EXPECT_EQ(r, first);
    }
    // Shortens the pause between follow-ups to 40 ms, which is still long enough to see one step
    // finished and the next not yet begun.
    first->setFollowUpMs(40);
    cap.sent.clear();
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::factoryReset)));
    ASSERT_TRUE(spinUntil([&] { return requestsTo(A::irNames) == 1; }, 500));
    // The steps run one after another: IR names, drum settings, preset list. These zero checks
    // between the waits are what proves the order.
    EXPECT_EQ(requestsTo(A::drumSettings), 0);
    ASSERT_TRUE(spinUntil([&] { return requestsTo(A::drumSettings) == 1; }, 500));
    EXPECT_EQ(requestsTo(A::presetList), 0);
    ASSERT_TRUE(spinUntil([&] { return requestsTo(A::presetList) == 1; }, 500));
    // Waits for more than two further pauses, so a chain that ran twice would have repeated
    // requests to show in the counts below.
    settle(100);
    EXPECT_EQ(requestsTo(A::irNames), 1);
    EXPECT_EQ(requestsTo(A::drumSettings), 1);
    EXPECT_EQ(requestsTo(A::presetList), 1);
    // A disconnect stops the chain.
    cap.sent.clear();
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::factoryReset)));
    // The connection goes right after the reset, before a 40 ms pause can have passed. The 150 ms
    // below would be enough for three pauses, so a chain that kept going would be noticed.
    GlobalEventBus::instance().fire(VNDeviceStateChangeEvent{ConnectionStatus::notConnected});
    settle(150);
    EXPECT_EQ(requestsTo(A::drumSettings), 0);
    EXPECT_EQ(requestsTo(A::presetList), 0);
}

TEST_F(EditorLogic, OneOverloadCautionAtATime)
{
    EffectChainProvider provider(&c());
    EditorReactions* r = EditorReactions::ensure(&provider);
    RouteHost* host = AppNavigator::host();
    // The host is shared, so the number of routes is compared with what it was at the start and
    // not with a fixed count.
    const int before = host->routeCount();
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::dspOverload), 1, {}));
    settle(10);
    EXPECT_EQ(host->routeCount(), before) << "only over the editor page";
    r->setPageShown(true);
    // The value 0 opens nothing, and of the two notices with 1 that follow only the first opens a
    // caution. Together they add exactly one route.
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::dspOverload), 0, {}));
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::dspOverload), 1, {}));
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::dspOverload), 1, {}));
    settle(10);
    EXPECT_EQ(host->routeCount(), before + 1);
    ASSERT_TRUE(r->caution());
    host->remove(r->caution());
    settle(50);
    EXPECT_EQ(host->routeCount(), before);
    // Once the first caution is gone, the next overload must open one again, so the memory of an
    // open caution has to be cleared when it is removed from outside.
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::dspOverload), 1, {}));
    settle(10);
    EXPECT_EQ(host->routeCount(), before + 1);
    // Takes the second caution away too, since the host lives on into later tests.
    host->remove(r->caution());
    settle(50);
}

// ---- Parameter view

TEST_F(EditorLogic, KnobViewRebuildsOnlyForAnotherSlot)
{
    c().selectModelIndex = 3;
    VNKnobView view(c(), catalogue());
    view.resize(600, 300);
    view.show();
    // Building the view already counts, so the number is kept as a baseline for the two
    // comparisons below.
    const int builds = view.buildCount();
    const auto controls = view.controls();
    ASSERT_FALSE(controls.isEmpty());
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::slotParam)));
    GlobalEventBus::instance().fire(VNKnobEvent{});
    settle(20);
    EXPECT_EQ(view.buildCount(), builds);
    // Compares the widget pointers, so controls that were deleted and made again would be noticed
    // even if they looked the same. A rebuild under the user's hand would break off a drag.
    EXPECT_EQ(view.controls(), controls);
    c().selectModelIndex = 0;
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::chainOrder)));
    settle(20);
    // Exactly one rebuild for the change of slot, even though a single change might reach the view
    // by more than one path.
    EXPECT_EQ(view.buildCount(), builds + 1);
}

// One rule for every model of the catalogue, in both languages and at every
// font size: a drop-down's name stands as far above its list as a knob's name
// above its knob, its name and each of its choices show whole in the width
// they are given, the controls of a line start at one height (their names on
// one line), and the controls stand in the middle of the view when they fit,
// whatever their number.
TEST_F(EditorLogic, EveryModelsControlsFollowOneRuleForNamesAndVerticalPlace)
{
    c().selectModelIndex = 3;
    const int slot = c().getSlotID(c().selectModelIndex);
    ASSERT_GE(slot, 0);
    VNKnobView view(c(), catalogue());
    // As wide as a line of five controls with its two 6-wide margins: the
    // widest line fills the view.
    view.resize(5 * 105 + 4 * KnobViewLayout::kGapX + 12 + 3, 420);
    view.show();
    const QString dir = qEnvironmentVariable("VN_TEST_BIN_DIR") + QStringLiteral("/../artifacts");
    QDir().mkpath(dir);
    // Counts of what was really examined. They are checked at the end, because a loop that skipped
    // everything would otherwise report no problems.
    int models = 0, dropDowns = 0, centred = 0;
    QStringList problems;
    struct Look {
        const char* locale;
        int fontChoice;  // 0 largest, 1 middle, 2 smallest
    };
    const Look looks[] = {{"en_US", 2}, {"en_US", 1}, {"en_US", 0}, {"zh_CN", 2}, {"zh_CN", 1}, {"zh_CN", 0}};
    for (const Look& look : looks) {
    VNLocalizations::setCurrentLocale(QString::fromLatin1(look.locale));
    VNFonts::applyFontSizeChoice(look.fontChoice);
    const QString lookName = QStringLiteral("%1_font%2").arg(QLatin1String(look.locale)).arg(look.fontChoice);
    for (const auto& cat : catalogue()->modelCategoryList()) {
        if (!cat)
            continue;
        for (const auto& m : cat->models) {
            if (!m)
                continue;
            // Puts each model into the same slot by writing the preset's fields directly. The slot
            // doesn't change, so the rebuild has to be forced by its argument.
            c().currentPreset->slot.mod[slot] = cat->index;
            c().currentPreset->slot.alg[slot] = m->code;
            view.rebuild(true);
            QApplication::processEvents();
            // The equaliser has a layout of its own, and a model without controls has nothing to
            // measure.
            if (view.mode() == KnobViewLayout::Mode::Equaliser || view.controls().isEmpty())
                continue;
            ++models;
            const QString what = lookName + QStringLiteral(": ") + cat->name + QStringLiteral(" / ") + m->getName();
            QRect block;
            QList<QRect> rects;
            for (QWidget* w : view.controls()) {
                rects.append(w->geometry());
                // Grows to the rectangle around all controls, which is what the centring check
                // uses.
                block |= w->geometry();
                auto* list = w->findChild<DropdownSearch*>();
                auto* label = w->findChild<QLabel*>();
                // Only a control with both a list and a label is a drop-down; a knob is still part
                // of the checks on lines and margins below.
                if (!list || !label)
                    continue;
                ++dropDowns;
                if (label->height() != VNknobCircle::kNameHeight)
                    problems << what + QStringLiteral(": name %1 high").arg(label->height());
                if (label->y() != 0)
                    problems << what + QStringLiteral(": name at %1").arg(label->y());
                // What stands under the name: the list, or the cabinet's picture over it.
                const QWidget* under = list;
                // Looks for the topmost visible child between the label and the list. A cabinet's
                // picture stands there, and the gap must then be measured to the picture, not to
                // the list under it.
                for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                    if (child != label && child->isVisible() && child->y() > label->y() && child->y() < under->y())
                        under = child;
                // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the
                // first row below the label.
                const int gap = under->y() - (label->geometry().bottom() + 1);
                if (gap != VNknobCircle::kNameGap)
                    problems << what + QStringLiteral(": %1 below its name").arg(gap);
                if (list->geometry().bottom() >= w->height())
                    problems << what + QStringLiteral(": the list leaves its box");
                // Whole texts, never an ellipsis: the name in its label, and
                // every choice the list can show in the room its field gives it.
                // (Named by category: many models share one list.)
                const QString where = lookName + QStringLiteral(": ") + cat->name;
                if (QFontMetrics(label->font()).horizontalAdvance(label->text()) > label->contentsRect().width())
                    problems << where + QStringLiteral(": the name \"%1\" is cut").arg(label->text());
                // Uses the font the list draws with, which can differ from the label's, and tries
                // all choices and not only the one now shown.
                const QFontMetrics choiceMetrics(list->textFont());
                for (const DropdownEntry& e : list->entries())
                    if (choiceMetrics.horizontalAdvance(e.text) > list->textRect().width())
                        problems << where + QStringLiteral(": \"%1: %2\" is cut (%3 wide in %4)")
                                               .arg(label->text(), e.text)
                                               .arg(choiceMetrics.horizontalAdvance(e.text))
                                               .arg(list->textRect().width());
            }
            // No control crowds the column divider or the scroll bar.
            const int inner = view.scrollArea()->viewport()->width();
            // Both edges keep 20 pixels free. Since right() is the last column inside, the far
            // limit is inner - 1 - 20.
            for (const QRect& r : rects)
                if (r.left() < 20 || r.right() > inner - 1 - 20)
                    problems << what + QStringLiteral(": a control from %1 to %2 in a view %3 wide")
                                           .arg(r.left()).arg(r.right()).arg(inner);
            // Controls that share a line share their top.
            for (const QRect& a : rects)
                for (const QRect& b : rects)
                    if (a.top() != b.top() && a.top() < b.bottom() && b.top() < a.bottom())
                        problems << what + QStringLiteral(": tops %1 and %2 in one line").arg(a.top()).arg(b.top());
            // The import button belongs to the group that is centred, so it is added to the block
            // before the space above and below is compared.
            if (view.importButton())
                block |= view.importButton()->geometry();
            const int room = view.scrollArea()->viewport()->height();
            if (block.height() <= room) {
                ++centred;
                const int above = block.top();
                // Rows left under the block: the last row of the view is room - 1. When the free
                // space is odd the two sides differ by one, which the check allows.
                const int below = room - 1 - block.bottom();
                if (std::abs(above - below) > 1)
                    problems << what + QStringLiteral(": %1 above and %2 below").arg(above).arg(below);
            } else if (block.top() != 0) {
                // A block taller than the view can't be centred. It has to start at 0, or its top
                // would lie above the reach of the scroll bar.
                problems << what + QStringLiteral(": scrolls but starts at %1").arg(block.top());
            }
            // A few for the eye: the first of each category.
            if (m == cat->models.front())
                view.grab().save(dir + QStringLiteral("/param_view_%1_%2.png")
                                           .arg(cat->name, lookName)
                                           .replace(QLatin1Char(' '), QLatin1Char('_')));
        }
    }
    }
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    VNFonts::applyFontSizeChoice(1);
    EXPECT_GT(models, 20);
    EXPECT_GT(dropDowns, 0);
    EXPECT_GT(centred, 0);
    // The same finding can occur for many models that share a list, so repeats are dropped before
    // the report is cut to 80 lines.
    problems.removeDuplicates();
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems:\n"
                                    << problems.mid(0, 80).join(QLatin1Char('\n')).toStdString();
}

TEST_F(EditorLogic, DescriptionPanelKeepsItsStateAndDescribesTheSelectedModel)
{
    c().selectModelIndex = 3; // the delay
    AppPreferences::instance().setModelNoteVisibility(true);
    {
        // Puts animations on a clock that only moves when told to, for this block. The second
        // panel below is built after the block has ended.
        ManualClockScope clock;
        EditModelNoteVisibility note(c(), catalogue());
        ASSERT_TRUE(note.model());
        EXPECT_EQ(note.description(), note.model()->descriptionEN);
        EXPECT_EQ(note.minimumWidth(), EditModelNoteVisibility::kOpenWidth);
        note.toggle();
        // Advances by the whole length of the closing, so the panel must have reached its small
        // square.
        clock.advance(500);
        EXPECT_EQ(note.size(), QSize(48, 48));
    }
    EditModelNoteVisibility again(c(), catalogue());
    // The new panel reads the stored preference that the first one wrote when it was toggled, so
    // the state survives the widget.
    EXPECT_FALSE(again.expanded()) << "comes back closed";
    again.toggle();
    EXPECT_TRUE(AppPreferences::instance().modelNoteVisibility());
    // Here the selection points to no slot. The panel learns of it by the notice and must then
    // hold no model, not keep the old description.
    c().selectModelIndex = 11; // no slot there
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::chainOrder)));
    settle(10);
    EXPECT_FALSE(again.model());
}

TEST_F(EditorLogic, DescriptionPanelChangesSizeOver500MsAndTurnsBackWhenToggledMidWay)
{
    EXPECT_EQ(ModelNoteMotion::boxSpec().durationMs, 500);
    EXPECT_EQ(ModelNoteMotion::sectionSpec().durationMs, 500);
    EXPECT_EQ(ModelNoteMotion::kSectionHeightCurve, QEasingCurve::InSine);

    ManualClockScope clock;
    c().selectModelIndex = 3;
    AppPreferences::instance().setModelNoteVisibility(true);
    // The panel in a column 400 high, as the page holds it.
    QWidget host;
    host.resize(260, 400);
    auto* row = new QHBoxLayout(&host);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto* column = new QVBoxLayout;
    auto* note = new EditModelNoteVisibility(c(), catalogue(), &host);
    column->addWidget(note, 1);
    column->addStretch(0);
    row->addLayout(column);
    host.show();
    QTest::qWait(1);
    const auto shot = [&](const char* name) {
        host.grab().save(QString::fromLatin1("%1/../artifacts/anim_description_%2.png")
                             .arg(qEnvironmentVariable("VN_TEST_BIN_DIR"), QLatin1String(name)));
    };
    QDir(qEnvironmentVariable("VN_TEST_BIN_DIR") + QStringLiteral("/..")).mkpath(QStringLiteral("artifacts"));

    // Set up open: the box is open at once, its section comes in once over 500 ms.
    EXPECT_EQ(note->size(), QSize(180, 400));
    EXPECT_EQ(note->frame().section.height(), 0);
    clock.advance(250);
    // The section starts 44 below the top, so of a height of 400 there remain 356 for it.
    const int body = 400 - ModelNoteMotion::kSectionTop;
    // At half time the curve 1 - cos(t * pi / 2) gives about 0.293, so the section is 356 * 0.293,
    // rounded to 104 high. A linear curve would give 178.
    EXPECT_EQ(note->frame().section.height(), qRound(body * (1 - std::cos(M_PI / 4))));  // ease-in sine at 0.5
    // The text inside moves evenly and not along the same curve: half way it is still half its
    // height, 178, above its place.
    EXPECT_EQ(note->frame().sectionBody.top(), -body / 2);  // sliding down from one own height above
    EXPECT_DOUBLE_EQ(note->frame().opacity, 0.5);
    clock.advance(250);
    EXPECT_EQ(note->frame().section, QRect(0, 44, 180, body));
    EXPECT_EQ(note->frame().sectionBody, QRect(0, 0, 180, body));

    // Closing: the preference is written at once, the box shrinks over 500 ms.
    note->toggle();
    EXPECT_FALSE(AppPreferences::instance().modelNoteVisibility());
    shot("0_start");
    clock.advance(250);
    // Moving the clock changes the wanted size; one turn of the event loop lets the surrounding
    // layout apply it.
    QTest::qWait(1);
    // Half way between 180 x 400 and 48 x 48: the width is 48 + 132 / 2 = 114 and the height 48 +
    // 352 / 2 = 224.
    EXPECT_EQ(note->size(), QSize(48 + 66, 48 + (400 - 48) / 2));
    EXPECT_DOUBLE_EQ(note->frame().opacity, 0.5);
    shot("1_middle");
    // Toggled again half way: it turns back from where it is, taking 250 ms.
    note->toggle();
    EXPECT_TRUE(AppPreferences::instance().modelNoteVisibility());
    // Right after the second toggle the size is unchanged, so turning back starts without a jump.
    EXPECT_EQ(note->size(), QSize(114, 224));
    // Half of the 250 ms the way back takes. A full 500 ms run would still be short of the open
    // size after the second step of 125.
    clock.advance(125);
    EXPECT_GT(note->width(), 114);
    clock.advance(125);
    QTest::qWait(1);
    EXPECT_EQ(note->size(), QSize(180, 400));
    EXPECT_EQ(note->frame().section, QRect(0, 44, 180, body));
    // And closed to the end: the 48 square with no section.
    note->toggle();
    clock.advance(500);
    QTest::qWait(1);
    EXPECT_EQ(note->size(), QSize(48, 48));
    // At rest in the closed state the section is hidden and not just squeezed to nothing.
    EXPECT_FALSE(note->section()->isVisible());
    shot("2_end");
}

// The page's parameter controls beside the description panel, on the injected
// clock: while the panel closes and opens again (500 ms each way) the controls
// take their places once, at the start of an opening or the end of a closing,
// while the panel itself still moves every frame.
TEST_F(EditorLogic, TheControlsBesideTheDescriptionAreLaidOutOnceWhileItMoves)
{
    ManualClockScope clock;
    c().selectModelIndex = 3;  // the delay: its knobs wrap into lines
    AppPreferences::instance().setModelNoteVisibility(true);
    // The lower row of the page as VNEditorPage builds it: picker 11, knobs 19,
    // then the panel in its slot.
    QWidget window;
    window.resize(1000, 420);
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* picker = new QWidget(&window);
    row->addWidget(picker, 11);
    auto* knobs = new VNKnobView(c(), catalogue(), &window);
    row->addWidget(knobs, 19);
    auto* note = new EditModelNoteVisibility(c(), catalogue(), &window);
    // The slot stands between the layout and the panel. The panel can change its width every frame
    // inside it while the controls beside it get new room only once.
    row->addWidget(new ModelNoteSlot(note, &window));
    window.show();
    // One layout pass can post another for nested widgets, so several rounds run before positions
    // are read.
    const auto settleLayout = [] {
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
    };
    settleLayout();
    clock.advance(600);  // the section that comes in at set-up
    settleLayout();
    ASSERT_TRUE(note->expanded());
    ASSERT_GE(knobs->controls().size(), 3);
    // Maps each control to the window, so a shift of a parent shows up as well as a move within
    // it. The picker's rectangle is added because the same row squeezes it.
    const auto places = [&] {
        QList<QRect> out;
        for (QWidget* w : knobs->controls())
            out << QRect(w->mapTo(&window, QPoint(0, 0)), w->size());
        out << picker->geometry();
        return out;
    };
    for (const bool opening : {false, true}) {
        const char* way = opening ? "opening" : "closing";
        // Holds the distinct arrangements in the order they appeared, starting with the one before
        // the toggle.
        QList<QList<QRect>> seen{places()};
        QList<int> noteWidths;
        note->toggle();
        settleLayout();
        // Samples every 25 ms over 550 ms, a little past the 500 ms the motion takes, so the last
        // samples see the panel at rest.
        for (int t = 0; t < 550; t += 25) {
            const QList<QRect> now = places();
            // Only a change from the last arrangement is stored. Two entries at the end therefore
            // mean one single move, whenever it came.
            if (now != seen.last())
                seen << now;
            noteWidths << note->width();
            clock.advance(25);
            settleLayout();
        }
        // The last advance happens after its sample was taken, so a change caused by it is caught
        // here.
        if (places() != seen.last())
            seen << places();
        EXPECT_EQ(seen.size(), 2) << way << ": the controls took " << seen.size() << " arrangements";
        // The panel itself moved through the widths between 48 and 180.
        EXPECT_GE(QSet<int>(noteWidths.begin(), noteWidths.end()).size(), 10) << way;
        EXPECT_EQ(note->width(), opening ? 180 : 48) << way;
        // Where the controls went: with the room the panel leaves at rest.
        if (seen.size() == 2) {
            EXPECT_NE(seen.first(), seen.last()) << way;
        }
    }
}

TEST(KnobViewLayoutTest, ModesAndWrapping)
{
    // Four controls are centred and six scroll. Two with the second flag set scroll as well, and
    // the first flag leads to the equaliser with any flag or number tried here.
    EXPECT_EQ(KnobViewLayout::modeFor(false, false, 4), KnobViewLayout::Mode::Centred);
    EXPECT_EQ(KnobViewLayout::modeFor(false, false, 6), KnobViewLayout::Mode::Scrolling);
    EXPECT_EQ(KnobViewLayout::modeFor(false, true, 2), KnobViewLayout::Mode::Scrolling);
    EXPECT_EQ(KnobViewLayout::modeFor(true, false, 8), KnobViewLayout::Mode::Equaliser);
    // A fourth box in the first line would need 4 * 100 + 3 * 50 = 550, more than 500, so the line
    // breaks after three.
    const auto rects = KnobViewLayout::wrap(QList<QSize>(5, QSize(100, 120)), 500);
    ASSERT_EQ(rects.size(), 5);
    // Three fit in 500 (100 + 50 + 100 + 50 + 100 = 400), centred: 50 each side.
    EXPECT_EQ(rects[0].topLeft(), QPoint(50, 0));
    EXPECT_EQ(rects[3].top(), 120 + KnobViewLayout::kGapY);
    // The second line is centred by itself: two boxes and one gap are 250 wide, which puts its
    // left edge at 125 and not under the first box of the line above.
    EXPECT_EQ(rects[3].left(), (500 - 250) / 2);
    // The ruler runs downwards from 50 to -50. These 100 units take 200 of the 250 pixels, with 25
    // left free at either end.
    EXPECT_DOUBLE_EQ(RulerPainter::tickY(50, 250), 25);
    EXPECT_DOUBLE_EQ(RulerPainter::tickY(-50, 250), 225);
}

TEST(TemplateMenuTest, GroupsEntriesAndIds)
{
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    // The second name is empty and the third only blanks; both have to show as "Empty" and still
    // keep their place in the numbering.
    const auto groups = ChainTemplates::menu({QStringLiteral("My Stereo"), QString(), QStringLiteral("  "),
                                              QStringLiteral("Lead")});
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].title, QStringLiteral("Factory Template"));
    const char* factory[] = {"Parallel", "Split->Mix", "A/B->Y", "Y->A/B", "Serial"};
    const char* pictures[] = {"assets/image/effect_edit_icon/icon_template_parallel.png",
                              "assets/image/effect_edit_icon/icon_template_split to mix.png",
                              "assets/image/effect_edit_icon/icon_template_ab to y.png",
                              "assets/image/effect_edit_icon/icon_template_y to ab.png",
                              "assets/image/effect_edit_icon/icon_template_serial.png"};
    ASSERT_EQ(groups[0].entries.size(), 5);
    QList<QImage> drawn;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(groups[0].entries[i].text, QString::fromLatin1(factory[i]));
        // The id is what gets written to the unit, so it must equal the position, 0 to 4, whatever
        // the text says.
        EXPECT_EQ(groups[0].entries[i].id, i);
        EXPECT_EQ(groups[0].entries[i].picture, QString::fromLatin1(pictures[i]));
        // Each has a drawing of its own, 20 by 20.
        ASSERT_TRUE(AppImages::exists(groups[0].entries[i].picture)) << factory[i];
        EXPECT_EQ(AppImages::naturalSize(groups[0].entries[i].picture), QSize(20, 20)) << factory[i];
        const QImage img = AppImages::pixmap(groups[0].entries[i].picture, QSize(20, 20)).toImage();
        // Compares the pixels with the pictures before it, so two templates with different file
        // names but the same drawing would be found.
        EXPECT_FALSE(drawn.contains(img)) << factory[i] << " looks like another template";
        drawn.append(img);
    }
    const auto withUser = ChainTemplates::menu({QStringLiteral("Lead")});
    for (const auto& e : withUser[1].entries)
        EXPECT_TRUE(e.picture.isEmpty());
    EXPECT_EQ(groups[1].title, QStringLiteral("User Template"));
    // User templates go on counting after the five factory ones, so the id is 5 plus the position.
    // Leaving out the empty ones would give "Lead" 6 in place of 8 and choose the wrong template.
    const struct {
        const char* text;
        int id;
    } user[] = {{"My Stereo", 5}, {"Empty", 6}, {"Empty", 7}, {"Lead", 8}};
    ASSERT_EQ(groups[1].entries.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(groups[1].entries[i].text, QString::fromLatin1(user[i].text));
        EXPECT_EQ(groups[1].entries[i].id, user[i].id);
    }
    // "Empty" stays as written in Chinese; the group titles are translated.
    VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
    const auto zh = ChainTemplates::menu({QString()});
    EXPECT_EQ(zh[1].entries[0].text, QStringLiteral("Empty"));
    EXPECT_NE(zh[0].title, QStringLiteral("Factory Template"));
    EXPECT_TRUE(ChainTemplates::menu({})[1].entries.isEmpty());
    // Beside the menu: right where there is room, else left.
    EXPECT_EQ(ChainTemplates::submenuAt(QRect(100, 50, 170, 40), 1300), QPoint(270, 50));
    // To the right the entries would begin at 1130 + 170 = 1300, the very edge. They go to the
    // left, one menu width back, at 1130 - 170 = 960.
    EXPECT_EQ(ChainTemplates::submenuAt(QRect(1130, 90, 170, 40), 1300), QPoint(960, 90));
    // With 300 in all there is no room on the right, and the left side would begin at 100 - 170 =
    // -70, which is held at 0.
    EXPECT_EQ(ChainTemplates::submenuAt(QRect(100, 90, 170, 40), 300), QPoint(0, 90));
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
}

TEST(PickerGeometryTest, GridNamesTakeTwoLinesAndStayApart)
{
    for (int choice : {2, 1, 0}) {
        VNFonts::applyFontSizeChoice(choice);
        const QFontMetrics fm(PickerGeometry::nameFont(QFont()));
        // The room for the text is the cell's width less 6. The width test below uses the same
        // number, so text and limit can't drift apart.
        const int width = PickerGeometry::kCellW - 6;
        const QStringList names = {QStringLiteral("1x12 Aldren Open"), QStringLiteral("1x12 Varden Closed"),
                                   QStringLiteral("2x12 Aldren Open"), QStringLiteral("Opto"),
                                   QStringLiteral("Supercalifragilistic Cabinet Name")};
        QStringList shown;
        for (const QString& n : names) {
            const QStringList lines = PickerGeometry::gridNameLines(fm, n, width);
            ASSERT_GE(lines.size(), 1);
            EXPECT_LE(lines.size(), 2) << n.toStdString();
            for (const QString& l : lines)
                EXPECT_LE(fm.horizontalAdvance(l), width) << n.toStdString() << ": " << l.toStdString();
            // Where two lines hold it, the name is whole.
            if (!lines.join(QString()).contains(QChar(0x2026))) {
                EXPECT_EQ(lines.join(QLatin1Char(' ')), n) << choice;
            }
            // Joins the lines with a mark that isn't in the names, so the place of the break takes
            // part in the comparison further down.
            shown << lines.join(QLatin1Char('|'));
        }
        EXPECT_EQ(PickerGeometry::gridNameLines(fm, QStringLiteral("Opto"), width), QStringList{QStringLiteral("Opto")});
        // The three cabinets read differently.
        EXPECT_NE(shown[0], shown[1]);
        EXPECT_NE(shown[0], shown[2]);
        EXPECT_NE(shown[1], shown[2]);
        // Two lines fit the cell under a smaller picture.
        const int side = PickerGeometry::gridPictureSide(fm, 2);
        // Adds up the cell from the top: 2 above the picture, the picture, 4 between, and two
        // lines of text, with 2 left free at the bottom. The picture has to shrink as the font
        // grows.
        EXPECT_LE(2 + side + 4 + 2 * fm.lineSpacing(), PickerGeometry::kCellH - 2) << choice;
        // Without a name under it the picture has its full side of 68, whatever the font size.
        EXPECT_EQ(PickerGeometry::gridPictureSide(QFontMetrics(PickerGeometry::nameFont(QFont())), 0), 68);
    }
    VNFonts::applyFontSizeChoice(1);
}

// A name under its picture keeps clear of the selection corners drawn on its
// tile's edges (a 2-wide stroke): every model of the catalogue, at every font
// size, in both languages.
TEST_F(PickerTest, GridNamesKeepClearOfTheSelectionCorners)
{
    // The first cell of a grid 400 wide stands for all cells: only the position within the tile
    // matters.
    const QRectF tile = PickerGeometry::tileRect(PickerGeometry::cellRect(0, 400, true));
    // The stroke covers one pixel either side of the edge; two more stay free.
    const QRectF clear = tile.adjusted(3, 3, -3, -3);
    QStringList problems;
    int names = 0;
    for (const char* locale : {"en_US", "zh_CN"}) {
        VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
        for (int choice : {2, 1, 0}) {
            VNFonts::applyFontSizeChoice(choice);
            const QFontMetrics fm(PickerGeometry::nameFont(QApplication::font()));
            for (const auto& cat : catalogue()->modelCategoryList()) {
                if (!cat)
                    continue;
                for (const auto& m : cat->models) {
                    if (!m)
                        continue;
                    ++names;
                    const QString name = PickerRules::shownName(*m);
                    const QStringList lines = PickerGeometry::gridNameLines(fm, name, PickerGeometry::gridNameWidth());
                    // Takes the picture's side for two lines even if a name has one, as the drawn
                    // tiles are measured here with one common picture size.
                    const int side = PickerGeometry::gridPictureSide(fm, 2);
                    for (int l = 0; l < lines.size(); ++l) {
                        const QRectF line = PickerGeometry::gridNameLineRect(tile, side, l, fm.lineSpacing());
                        // The text as drawn: centred in its line.
                        const double w = fm.horizontalAdvance(lines[l]);
                        // Builds the rectangle the words really cover, centred in the line by
                        // their own width. The line's rectangle alone is wider and would say
                        // nothing about a short name.
                        const QRectF text(line.center().x() - w / 2, line.top(), w, fm.lineSpacing());
                        if (!clear.contains(text))
                            problems << QStringLiteral("%1 font %2: \"%3\" line %4 at (%5,%6 %7x%8) in a tile (%9,%10 %11x%12)")
                                            .arg(QLatin1String(locale)).arg(choice).arg(name).arg(l)
                                            .arg(text.left()).arg(text.top()).arg(text.width()).arg(text.height())
                                            .arg(tile.left()).arg(tile.top()).arg(tile.width()).arg(tile.height());
                    }
                }
            }
        }
    }
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    // For the eye: the IR grid with a long name chosen, at the smallest and the largest font.
    const QString dir = qEnvironmentVariable("VN_TEST_BIN_DIR") + QStringLiteral("/../artifacts");
    QDir().mkpath(dir);
    for (int choice : {2, 0}) {
        VNFonts::applyFontSizeChoice(choice);
        // A new window and picker for each font, so that both are laid out at the chosen size from
        // the beginning.
        QWidget window;
        window.resize(520, 420);
        auto* shown = new VNModelSelect(provider.get(), &window, catalogue());
        shown->resize(520, 420);
        window.show();
        QApplication::processEvents();
        if (!shown->grid())
            shown->switchView();
        const auto cats = shown->categories();
        for (int row = 0; row < cats.size(); ++row)
            if (cats[row] && cats[row]->index == PickerRules::kIrCategory)
                shown->chooseCategoryRow(row);
        QApplication::processEvents();
        const auto models = shown->shownModels();
        for (int i = 0; i < models.size(); ++i)
            if (models[i] && models[i]->name == QLatin1String("2x12 Closed Dyn Off-Axis A")) {
                shown->chooseModel(i);
                shown->modelColumn()->ensureVisible(0, shown->modelRect(i).center().y(), 0, 60);
            }
        QApplication::processEvents();
        window.grab().save(dir + QStringLiteral("/picker_ir_grid_font%1.png").arg(choice));
        shown->switchView();
        QApplication::processEvents();
        window.grab().save(dir + QStringLiteral("/picker_ir_list_font%1.png").arg(choice));
    }
    VNFonts::applyFontSizeChoice(1);
    // Guards against an empty catalogue, with which the list of problems would be empty as well.
    EXPECT_GT(names, 100);
    problems.removeDuplicates();
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " names:\n" << problems.mid(0, 20).join(QLatin1Char('\n')).toStdString();
}

TEST(PickerGeometryTest, ListColumnFitsTheWidestName)
{
    QFont f = PickerGeometry::nameFont(QFont());
    const QFontMetrics fm(f);
    const QStringList names = {QStringLiteral("Duck Gate"), QStringLiteral("Twin Stage Comp"), QStringLiteral("Opto")};
    // The width must hold the longest name together with the space on its left, the space on its
    // right and the scroll bar, so the bar never covers the end of a name.
    const int w = PickerGeometry::listMinimumWidth(fm, names);
    for (const QString& n : names)
        EXPECT_LE(PickerGeometry::kListTextLeft + fm.horizontalAdvance(n) + PickerGeometry::kListTextRight
                      + PickerGeometry::kScrollBar,
                  w)
            << n.toStdString();
    EXPECT_EQ(PickerGeometry::listMinimumWidth(fm, {}), PickerGeometry::kCellW) << "never narrower than a grid cell";
    // A larger font size needs more room.
    const double before = VNFonts::size13;
    VNFonts::applyFontSizeChoice(0);
    const int larger = PickerGeometry::listMinimumWidth(QFontMetrics(PickerGeometry::nameFont(QFont())), names);
    VNFonts::applyFontSizeChoice(1);
    // The same names at the largest font must ask for more room. If the width were worked out only
    // once, it would stay the same and cut them.
    EXPECT_GT(larger, w);
    // Checks that choice 1 restores the size noted before, so this test hands the global font on
    // unchanged.
    EXPECT_DOUBLE_EQ(VNFonts::size13, before);
}

TEST(EffectPicturesTest, EveryCategoryAndModelHasADrawing)
{
    EXPECT_EQ(EffectPictures::categoryIcon(QStringLiteral("PRE AMP")),
              QStringLiteral("assets/image/Edit-ParaEdit/edit_para_icon_pre_amp.png"));
    QStringList missing;
    // A null entry in this list is read as the empty choice: it needs an icon under the name NONE
    // but has no models to go through.
    for (const auto& cat : catalogue()->getModelCategotyArrayWithNone()) {
        const QString name = cat ? cat->name : QStringLiteral("NONE");
        if (!AppImages::exists(EffectPictures::categoryIcon(name)))
            missing << name;
        if (!cat)
            continue;
        for (const auto& m : cat->models) {
            if (m && !AppImages::exists(EffectPictures::shownModelPicture(*m)))
                missing << m->getName();
            // The classification is optional, so a missing one is read as an empty string. User
            // IRs share a single picture, and the picture shown must be that one, with no
            // replacement.
            if (m && m->classify.value_or(QString()) == QLatin1String("User IR")) {
                EXPECT_TRUE(EffectPictures::modelPicture(*m).endsWith(QStringLiteral("/IR/User_IR.png")));
                EXPECT_EQ(EffectPictures::shownModelPicture(*m), EffectPictures::modelPicture(*m));
            }
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

TEST(PickerScrollTest, BothColumnsScrollOnlyForWhatIsOutOfView)
{
    // Category rows are 40 high under NONE; list rows 30, grid rows 100.
    struct CategoryCase {
        int position, offset, visible, max;
        std::optional<int> to;
    };
    // Row p begins at (p + 1) * 40, because the empty choice takes the first 40. A row that is cut
    // or outside is brought to the top of the view: p = 6 gives 280. For p = 15 the top would be
    // 640, which is limited to the column's maximum of 380.
    const CategoryCase cats[] = {
        {-1, 0, 300, 380, std::nullopt},  // NONE at the top, in view
        {5, 0, 300, 380, std::nullopt},   // row 6: 240..280
        {6, 0, 300, 380, 280},            // row 7: 280..320, cut at the lower edge
        {15, 0, 300, 380, 380},           // the last row: as far as the column goes
        {0, 200, 300, 380, 40},           // above the view
        {-2, 0, 300, 380, std::nullopt},  // no row
    };
    for (const auto& c : cats) {
        const auto m = PickerScroll::category(c.position, c.offset, c.visible, c.max);
        // Compares first whether there is a scroll at all. Only then is the expected target read,
        // since an optional without a value mustn't be dereferenced.
        ASSERT_EQ(m.has_value(), c.to.has_value()) << c.position;
        if (m) {
            EXPECT_EQ(m->to, *c.to) << c.position;
            EXPECT_EQ(m->durationMs, 50);
            EXPECT_EQ(m->curve, ScrollCurve::ease);
        }
    }
    struct ModelCase {
        int index;
        bool grid;
        int perRow, offset, visible;
        std::optional<int> to;
    };
    // A list row begins at index * 30, a grid row at (index / perRow) * 100 in whole numbers.
    // Model 13 lies in row 3 with four to a row, at 300, but in row 6 with two, at 600.
    const ModelCase models[] = {
        {9, false, 1, 0, 300, std::nullopt},  // 270..300
        {10, false, 1, 0, 300, 300},
        {93, false, 1, 0, 300, 2790},
        {3, false, 1, 600, 300, 90},          // above
        {7, true, 4, 0, 300, std::nullopt},   // grid row 1 at four a row: 100..200
        {13, true, 4, 0, 300, 300},           // grid row 3: 300..400
        {13, true, 2, 0, 300, 600},           // the same model two to a row
        {-1, false, 1, 120, 300, 0},          // no model: the top
    };
    for (const auto& c : models) {
        // The maximum is set far beyond all targets, so no result here is the product of the
        // limit.
        const auto m = PickerScroll::model(c.index, c.grid, c.perRow, c.offset, c.visible, 100000);
        ASSERT_EQ(m.has_value(), c.to.has_value()) << c.index;
        if (m) {
            EXPECT_EQ(m->to, *c.to) << c.index;
            EXPECT_EQ(m->durationMs, 50);
        }
    }
    const ScrollMotion top = PickerScroll::top();
    EXPECT_EQ(top.to, 0);
    EXPECT_EQ(top.durationMs, 50);
    EXPECT_EQ(top.curve, ScrollCurve::easeOut);
}

TEST(ScrollMotionTest, APlayerFollowsTheInjectedClockAndTurnsFromWhereItIs)
{
    // Animations of other widgets may be running already, so the counts below are taken relative
    // to this one.
    const int before = AnimationTimeline::runningCount();
    {
    ManualClockScope clock;
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 1000);
    ScrollMotionPlayer player(&bar);
    // The four values are start, end, duration in ms and curve.
    player.play({0, 400, 100, ScrollCurve::ease});
    EXPECT_TRUE(player.running());
    // A scroll is one of the running animations (screenshots wait for it).
    EXPECT_EQ(AnimationTimeline::runningCount(), before + 1);
    clock.advance(50);
    // Half the time of the ease curve is well past half the way.
    EXPECT_GT(bar.value(), 250);
    EXPECT_LT(bar.value(), 400);
    const int halfway = bar.value();
    // Interrupted: the new scroll starts where the bar is.
    player.play({0, 0, 100, ScrollCurve::easeIn});
    // The new scroll was given 0 as its start, but the player takes the bar's present value. Using
    // the given start would make the list jump.
    EXPECT_EQ(player.last()->from, halfway);
    // Still only one more than at the start: the interrupted scroll was replaced and not left
    // running beside the new one.
    EXPECT_EQ(AnimationTimeline::runningCount(), before + 1);
    clock.advance(10);
    EXPECT_GT(bar.value(), 0);
    EXPECT_LE(bar.value(), halfway);
    // Together with the 10 ms before this goes past the 100 ms of the scroll; the value must stop
    // exactly at its end and not run beyond it.
    clock.advance(100);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_FALSE(player.running());
    EXPECT_EQ(AnimationTimeline::runningCount(), before);
    // A jump lands at once.
    player.play({0, 700, 0, ScrollCurve::ease});
    // A duration of 0 sets the value during the call itself, without waiting for the clock.
    EXPECT_EQ(bar.value(), 700);
    EXPECT_FALSE(player.running());
    // A bar that goes ends its scroll.
    auto* gone = new QScrollBar(Qt::Vertical);
    gone->setRange(0, 1000);
    QObject owner;
    // This player belongs to another object than its bar, so it lives on when the bar is deleted
    // and has to notice the loss by itself.
    auto* orphan = new ScrollMotionPlayer(gone, &owner);
    orphan->play({0, 500, 100, ScrollCurve::ease});
    delete gone;
    // The next tick after the deletion. The player must end its scroll here and not touch the bar
    // that is gone.
    clock.advance(20);
    EXPECT_FALSE(orphan->running());
    }
    EXPECT_EQ(AnimationTimeline::runningCount(), before);
    // The curves: ease-in starts slow, ease-out starts fast, both end at 1.
    EXPECT_LT(ScrollMotion::progress(ScrollCurve::easeIn, 0.25), 0.25);
    // A quarter of the way through the time, the ease-out curve is ahead of an even motion, while
    // the ease-in curve above is behind it.
    EXPECT_GT(ScrollMotion::progress(ScrollCurve::easeOut, 0.25), 0.25);
    for (ScrollCurve c : {ScrollCurve::ease, ScrollCurve::easeIn, ScrollCurve::easeOut}) {
        EXPECT_NEAR(ScrollMotion::progress(c, 0.0), 0.0, 1e-6);
        EXPECT_NEAR(ScrollMotion::progress(c, 1.0), 1.0, 1e-6);
    }
}

TEST_F(PickerTest, EmptyUserIrSlotsReadWithTheirNumbers)
{
    // The unit reports an empty slot as "User IR" and its number (slot 3 here).
    QList<VNUserIR> irs = {VNUserIR(QStringLiteral("Room")), VNUserIR(QStringLiteral("Hall")),
                           VNUserIR(QStringLiteral("User IR 3")), VNUserIR(QStringLiteral("User IR 4"))};
    // Puts four user IRs into the shared catalogue. The two unnamed ones already carry their
    // number in the name, so the check is that showing them neither removes nor repeats it.
    catalogue()->setUserIRList(irs);
    const auto shown = catalogue()->getModels(PickerRules::kIrCategory, QStringLiteral("User IR"));
    ASSERT_EQ(shown.size(), 4);
    QStringList names;
    for (const auto& m : shown)
        names << PickerRules::shownName(*m);
    EXPECT_EQ(names, (QStringList{"Room", "Hall", "User IR 3", "User IR 4"}));
    // The picture stays the one user IR picture.
    EXPECT_TRUE(EffectPictures::modelPicture(*shown[2]).endsWith(QStringLiteral("/IR/User_IR.png")));
}

TEST(ModelBadgeTest, MarksComeFromTheName)
{
    // Several words give their initials, so "Tape Echo Dual" becomes TED. The single word "Opto"
    // gives its first two letters, the number "1959" its first three digits, and an empty name a
    // question mark, so a badge is never blank.
    const struct {
        const char* name;
        const char* mark;
    } cases[] = {{"Digital Delay", "DD"}, {"Tape Echo Dual", "TED"}, {"Opto", "Op"}, {"US Double Nrm", "UDN"},
                 {"Plexi 100", "P"},  // a number that does not fit is left out {"4x12 Green", "4G"}, {"User IR 3", "UI3"}, {"A/B Box", "ABB"},
                 {"1959", "195"}, {"", "?"}};
    for (const auto& c : cases) {
        const QString mark = ModelBadge::markOf(QString::fromLatin1(c.name));
        EXPECT_EQ(mark, QString::fromLatin1(c.mark)) << c.name;
        EXPECT_LE(mark.size(), 3) << c.name;
    }
}

// Every model of the catalogue looks different from the others of its category
// at 48 pixels, and the same on every build of the list.
TEST(ModelBadgeTest, EveryModelOfACategoryHasAPictureOfItsOwnAt48Pixels)
{
    int models = 0;
    for (const auto& cat : catalogue()->getModelCategotyArrayWithNone()) {
        if (!cat)
            continue;
        // Badges are worked out for a whole category at once and looked up by the model's code.
        // The second call must give the same result, or a model's mark could change whenever the
        // list is built again.
        const auto badges = ModelBadge::forCategory(cat->models);
        EXPECT_EQ(badges, ModelBadge::forCategory(cat->models)) << "stable";
        QHash<QByteArray, QString> seen;
        for (const auto& m : cat->models) {
            ASSERT_TRUE(badges.contains(m->code)) << m->name.toStdString();
            QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
            // A new QImage has undefined contents. Without this fill, leftover memory would take
            // part in the comparison and hide two equal pictures.
            img.fill(Qt::transparent);
            {
                // The inner block ends the painter before the pixels are read, so the drawing is
                // complete by then.
                QPainter p(&img);
                ModelBadge::paint(p, EffectPictures::shownModelPicture(*m), badges.value(m->code), QRectF(0, 0, 48, 48));
            }
            // Copies all bytes of the image into the key, so only two pictures that agree in every
            // pixel count as the same. The name stored with it lets the message say which model is
            // the twin.
            const QByteArray key(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes());
            EXPECT_FALSE(seen.contains(key)) << cat->name.toStdString() << ": " << m->name.toStdString() << " looks like "
                                             << seen.value(key).toStdString();
            seen.insert(key, m->name);
            ++models;
        }
    }
    // Shows that the comparison really went through a full catalogue and not through a handful of
    // entries.
    EXPECT_GT(models, 500);
}

} // namespace
