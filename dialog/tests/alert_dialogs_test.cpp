/*
 * Checks the rules of the alerts first on plain logic objects and then on real widgets in a
 * window. The AlertSurface fixture supplies the window with its route host and records what is
 * sent over PresetLink, so a test opens an alert, drives it with QTest and looks at callbacks,
 * route count and recorded messages. Since routes leave and alerts are freed through the event
 * loop, many checks wait with qWaitFor(). Some tests also write screenshots, where only the saving
 * is checked.
 */
#include "vn_components_package/AnimationTimeline.h"
#include "dialog/AlertSlide.h"
#include <cmath>
#include <QDir>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include "Views/Editor/presetlist/PresetListSourceController.h"
#include "Views/Editor/toolbar/PresetNameField.h"
#include "Widgets/popups/DropdownSearch.h"
#include "Widgets/popups/List_checkBox.h"
#include "Widgets/save_template_dialog/SaveTemplateDialog.h"
#include "Widgets/save_template_dialog/SaveTemplateLocatoinDialog.h"
#include "dialog/AlertLogic.h"
#include "dialog/DialogHelper.h"
#include "dialog/PromptDialog.h"
#include "dialog/Toast.h"
#include "dialog/VNAlertWidget.h"
#include "dialog/VNImportLocationPicker.h"
#include "dialog/VNPresetSaveWindow.h"
#include "dialog/DialogFrame.h"
#include "Views/Editor/ir/IrManageView.h"
#include "res/VNFonts.h"
#include "Widgets/popups/List_checkBox.h"
#include <QScrollArea>
#include "dialog/VNRenameAlert.h"
#include "dialog/VNTipAlert.h"
#include "model/MessageAddress.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/PresetLayout.h"
#include "model/preset/PresetLink.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include "provider/AppNavigator.h"
#include "res/VNColors.h"
#include "res/VNLocalizations.h"
#include "vn_components_package/RouteHost.h"
#include "vn_components_package/ScreenAdapt.h"

// The dialog factory's alerts and the template dialogs: their rules as pure
// logic, then the real widgets on a window's route host, driven by QTest.
namespace {

// Encodes a number with the same writer class the presets use, so expected payloads do not spell
// out its byte layout.
QByteArray i32(int v)
{
    PresetByteWriter w;
    w.i32(v);
    return w.data();
}

// ---- Logic

TEST(PresetPositionLabelTest, BanksPerVariant)
{
    // The label is the index divided by the bank size. Stage has five per bank, counted from 1: 7
    // is bank 1, rest 2, so P02-3. Stomp has three, counted from 0: 7 is bank 2, rest 1, so P02-2.
    // MIDI has four, from 1: 7 is bank 1, rest 3, so P02-4. Index 299 checks the last place of
    // each.
    struct Case {
        int index;
        const char* device;
        const char* label;
    } cases[] = {
        {0, "Corvane II Stage", "P01-1"}, {7, "Corvane II Stage", "P02-3"},  {299, "Corvane II Stage", "P60-5"},
        {0, "Corvane II Stomp", "P00-1"}, {7, "Corvane II Stomp", "P02-2"},  {299, "Corvane II Stomp", "P99-3"},
        {7, "Corvane II MIDI", "P02-4"},  {299, "Corvane II MIDI", "P75-4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PresetPositionLabel::text(c.index, QString::fromLatin1(c.device)), QString::fromLatin1(c.label))
            << c.device << " " << c.index;
}

TEST(ImportPickerModelTest, ThreeFilesOneTargetThenAllSelect)
{
    ImportPickerModel m(300, {10}, 3);
    EXPECT_EQ(m.checkedCount(), 1);
    EXPECT_FALSE(m.importEnabled());
    // No list is needed as long as the press does not end in "done".
    EXPECT_EQ(m.pressImport(nullptr), ImportPickerModel::Press::nothing);
    // With three files and row 10 already checked there is room for two more, which go to rows 0
    // and 1.
    m.setAllSelect(true);
    EXPECT_EQ(m.checkedRows(), (QList<int>{0, 1, 10})) << "the first unchecked rows in order, the target kept";
    EXPECT_TRUE(m.importEnabled());
    QList<int> locations;
    EXPECT_EQ(m.pressImport(&locations), ImportPickerModel::Press::done);
    EXPECT_EQ(locations, (QList<int>{0, 1, 10}));
    // A fourth row is refused; unchecking is always allowed.
    EXPECT_EQ(m.requestToggle(20, true), ImportPickerModel::Toggle::refusedTooMany);
    // The refusal must leave the row as it was.
    EXPECT_FALSE(m.checked(20));
    EXPECT_EQ(m.requestToggle(1, false), ImportPickerModel::Toggle::changed);
    EXPECT_EQ(m.checkedCount(), 2);
    EXPECT_TRUE(m.allSelect()) << "rows do not change the flag";
    // Switching the flag off empties all rows, not just the two it had added.
    m.setAllSelect(false);
    EXPECT_EQ(m.checkedCount(), 0) << "clears the pre-checked target too";
}

TEST(ImportPickerModelTest, MoreTargetsThanFiles)
{
    ImportPickerModel m(300, {4, 8, 9}, 2);
    EXPECT_EQ(m.checkedCount(), 3);
    // Too many rows leave Import enabled on purpose of the rule: the press itself is what gives
    // the tooManyRows answer.
    EXPECT_TRUE(m.importEnabled());
    EXPECT_EQ(m.pressImport(nullptr), ImportPickerModel::Press::tooManyRows);
    EXPECT_EQ(m.requestToggle(0, true), ImportPickerModel::Toggle::refusedTooMany);
    // Targets outside the list are ignored.
    EXPECT_EQ(ImportPickerModel(300, {-1, 300}, 1).checkedCount(), 0);
}

TEST(TemplatePlaceChoiceTest, SingleChoiceAndIds)
{
    TemplatePlaceChoice c;
    EXPECT_EQ(c.templateId(), -1);
    // The template id is the row plus 5, while the label counts from 1: row 0 is id 5 and reads
    // "01".
    const int expected[] = {5, 6, 7, 8, 9};
    for (int row = 0; row < 5; ++row) {
        c.tapRow(row);
        EXPECT_EQ(c.templateId(), expected[row]);
        EXPECT_EQ(TemplatePlaceChoice::rowLabel(row), QStringLiteral("0%1").arg(row + 1));
    }
    c.tapRow(1);
    c.tapRow(1);
    EXPECT_EQ(c.chosen(), -1) << "a second tap clears";
    c.setRowChecked(2, true);
    EXPECT_EQ(c.chosen(), 2);
    // Unchecking a row that is not the chosen one must not clear the choice; unchecking row 2
    // itself does.
    c.setRowChecked(3, false);
    EXPECT_EQ(c.chosen(), 2);
    c.setRowChecked(2, false);
    EXPECT_EQ(c.chosen(), -1);
    // There are five rows, so row 7 does not exist and the tap is ignored.
    c.tapRow(7);
    EXPECT_EQ(c.chosen(), -1);
}

// ---- Widgets on a window's route host

class AlertSurface : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 1300 x 740 is the size at which lengths are unscaled, so later checks can use design
        // numbers directly.
        ScreenAdapt::setWindowSize(QSize(1300, 740));
        VNColors::setAppMainColor(VNColors::kDefaultAppMain);
        VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
        window.resize(1300, 740);
        // The window owns the host, so the raw pointer needs no delete.
        host = new RouteHost(&window);
        // Lets the tests pass a null context: the alerts then open on this host.
        AppNavigator::setHost(host);
        window.show();
        // Stands in for the connection: every message is kept in traffic and reported as sent.
        PresetLink::setSink([this](PresetLink::Kind kind, quint32 address, const QByteArray& payload) {
            traffic.append({kind, address, payload});
            return true;
        });
        // The preset control is shared by the whole process, so state from an earlier test would
        // otherwise leak in.
        control().resetForTest();
    }
    void TearDown() override
    {
        // Routes are closed while the host is still registered, and the event loop then gets a
        // turn to finish what closing put off.
        host->popUntilFirst();
        QApplication::processEvents();
        AppNavigator::setHost(nullptr);
        // The sink captured this fixture, so it must be gone before the fixture is destroyed.
        PresetLink::setSink({});
        control().resetForTest();
    }
    static VNModelPresetControl& control() { return VNModelPresetControl::sharedInstance(); }
    // Puts a fresh Stage preset in place as the current one, for tests whose dialogs need a loaded
    // preset.
    void loadPreset(const QString& name = QStringLiteral("Loaded"))
    {
        control().currentPreset = std::make_unique<VNModelPreset>(PresetLayout::stage());
        control().currentPreset->info.name = name;
    }
    // Waits until the alert has slid in, so its buttons stay where they are.
    static void settled(VNAlert* a) { ASSERT_TRUE(QTest::qWaitFor([a] { return a->isSettled(); }, 2000)); }
    // Clicks near the top left corner of the top route, which fills the window, so the point lies
    // on the overlay beside the centred card.
    void tapOverlay()
    {
        Route* top = host->topRoute();
        ASSERT_TRUE(top);
        QTest::mouseClick(top, Qt::LeftButton, {}, QPoint(3, 3));
        QApplication::processEvents();
    }
    struct Sent {
        PresetLink::Kind kind;
        quint32 address;
        QByteArray payload;
    };
    // Picks the messages for one address in the order they were sent.
    QList<Sent> sent(quint32 address) const
    {
        QList<Sent> out;
        for (const auto& s : traffic)
            if (s.address == address)
                out.append(s);
        return out;
    }

    QWidget window;
    RouteHost* host = nullptr;
    QList<Sent> traffic;
};

// Runs each way out of the tip alert with a fresh alert and compares the number of callbacks. The
// last two rows have no cancelChange, so leaving must report nothing.
TEST_F(AlertSurface, TipAlertOutcomes)
{
    struct Case {
        const char* how;
        bool cancelBut;
        bool withCancelChange;
        int oks;
        int cancels;
    } cases[] = {
        {"ok", true, true, 1, 0},
        {"cancel", true, true, 0, 1},
        {"overlay", true, true, 0, 1},
        {"overlay", false, false, 0, 0},
        {"cancel", true, false, 0, 0},
    };
    for (const auto& c : cases) {
        // A callback with true adds 1 and one with false adds 100, so a wrong argument shows up as
        // a wrong count.
        int oks = 0, cancels = 0;
        std::function<void(bool)> cancelChange;
        if (c.withCancelChange)
            cancelChange = [&](bool v) { cancels += v ? 1 : 100; };
        VNTipAlert* a = VNAlertWidget::getInstance().getTipAlert(
            nullptr, QStringLiteral("Save"), QStringLiteral("Text"), [&](bool v) { oks += v ? 1 : 100; }, c.cancelBut,
            cancelChange);
        ASSERT_TRUE(a);
        // Becomes null when the alert is destroyed, which is how the last check sees that it was
        // freed.
        QPointer<VNTipAlert> alive(a);
        EXPECT_EQ(a->cancelButton() != nullptr, c.cancelBut);
        // Clicks go to real positions, so the alert has to stand still first.
        settled(a);
        const QString how = QString::fromLatin1(c.how);
        if (how == "ok")
            QTest::mouseClick(a->okButton(), Qt::LeftButton);
        else if (how == "cancel")
            QTest::mouseClick(a->cancelButton(), Qt::LeftButton);
        else
            tapOverlay();
        ASSERT_TRUE(QTest::qWaitFor([&] { return host->routeCount() == 0; }, 1000)) << c.how;
        // Leaves time for a second, unwanted callback to arrive before the counts are compared.
        QTest::qWait(10);
        EXPECT_EQ(oks, c.oks) << c.how;
        EXPECT_EQ(cancels, c.cancels) << c.how << " cancelChange runs exactly once when left without OK";
        EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 1000)) << "the alert is freed with its route";
    }
}

// The unsaved-changes prompt: its Cancel throws work away, so only its buttons
// answer it. A tap outside and Escape leave it open and call nothing; closed by
// its owner, only `unanswered` runs, once.
TEST_F(AlertSurface, TheSavePromptIsAnsweredOnlyByItsButtons)
{
    int oks = 0, cancels = 0, unanswered = 0;
    VNTipAlert* a = VNAlertWidget::getInstance().getSaveChangesAlert(
        nullptr, [&](bool) { ++oks; }, [&](bool) { ++cancels; }, [&] { ++unanswered; });
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->answerOnly());
    EXPECT_EQ(a->textLabel()->text(), QStringLiteral("Previous patch has been changed, do you want to save the patch?"));
    settled(a);
    tapOverlay();
    // Sent to the route, as the key would arrive when no field takes it.
    QTest::keyClick(host->topRoute(), Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_EQ(host->routeCount(), 1);
    EXPECT_TRUE(a->isOpen());
    // One sum covers the three counters: none of them may have moved.
    EXPECT_EQ(oks + cancels + unanswered, 0);
    // Plays the owner that closes the prompt by its handle, the one way out that is not a button.
    a->dismiss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->routeCount() == 0; }, 1000));
    EXPECT_EQ(unanswered, 1);
    EXPECT_EQ(oks + cancels, 0);

    // Its buttons answer as the tip alert's do.
    for (const bool ok : {true, false}) {
        // The counters are shared with the first part and between both rounds, so each round
        // starts from zero.
        oks = cancels = unanswered = 0;
        a = VNAlertWidget::getInstance().getSaveChangesAlert(
            nullptr, [&](bool) { ++oks; }, [&](bool) { ++cancels; }, [&] { ++unanswered; });
        ASSERT_TRUE(a);
        settled(a);
        QTest::mouseClick(ok ? a->okButton() : a->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return host->routeCount() == 0; }, 1000));
        EXPECT_EQ(oks, ok ? 1 : 0);
        EXPECT_EQ(cancels, ok ? 0 : 1);
        EXPECT_EQ(unanswered, 0);
    }
}

TEST_F(AlertSurface, AlertsSlideUpOver400MsAndToastsComeAndGoOverASecondEach)
{
    EXPECT_EQ(AlertSlide::spec().durationMs, 400);
    EXPECT_EQ(AlertSlide::spec().curve.type, QEasingCurve::OutCubic);
    // At the start the card's top is at the window's lower edge, 740. At the end a card 200 high
    // is centred: (740 - 200) / 2 = 270.
    EXPECT_EQ(AlertSlide::top(0, 740, 200), 740);
    EXPECT_EQ(AlertSlide::top(1, 740, 200), 270);
    // From here on the animations move when the test advances the clock, so positions at a given
    // moment can be compared exactly.
    ManualClockScope clock;
    const QString dir = qEnvironmentVariable("VN_TEST_BIN_DIR") + QStringLiteral("/../artifacts");
    QDir().mkpath(dir);
    // Saves the window as it looks at this moment; the result of saving is not checked here.
    auto shot = [&](const char* name) { window.grab().save(dir + QStringLiteral("/anim_%1.png").arg(QLatin1String(name))); };
    int oks = 0;
    VNTipAlert* a = VNAlertWidget::getInstance().getTipAlert(nullptr, QStringLiteral("Save"), QStringLiteral("Text"),
                                                             [&](bool v) { oks += v; });
    ASSERT_TRUE(a && a->slide());
    const int h = a->height();
    EXPECT_EQ(a->y(), 740);
    shot("alert_slide_0_start");
    clock.advance(200);
    // Half the time of a cubic ease-out covers 1 - 0.5 x 0.5 x 0.5 = 0.875 of the way. A card 200
    // high would stand at 740 - 470 x 0.875, which rounds to 329.
    EXPECT_EQ(a->y(), qRound(740 + ((740 - h) / 2 - 740) * 0.875));
    shot("alert_slide_1_middle");
    // A press on OK while it still moves is taken at once.
    QTest::mouseClick(a->okButton(), Qt::LeftButton);
    EXPECT_EQ(oks, 1);
    // The first alert was answered in mid-slide, so a second one is needed to see the end
    // position. Its callback is empty, which the alert allows.
    a = VNAlertWidget::getInstance().getTipAlert(nullptr, QStringLiteral("Save"), QStringLiteral("Text"), {});
    clock.advance(400);
    EXPECT_TRUE(a->isSettled());
    EXPECT_EQ(a->y(), (740 - h) / 2);
    shot("alert_slide_2_end");
    // Clears the alert away before the toast is measured and photographed.
    host->popUntilFirst();

    EXPECT_EQ(Toast::motionSpec().durationMs, 1000);
    EXPECT_EQ(Toast::motionSpec().curve.type, QEasingCurve::OutCirc);
    Toast::showToast(QStringLiteral("Finished"), ToastMessageType::success);
    ToastWidget* t = Toast::current();
    ASSERT_TRUE(t);
    // A toast starts invisible and at its lowest point; both values change together.
    EXPECT_EQ(t->opacity(), 0.0);
    EXPECT_EQ(t->alignment(), 1.0);
    clock.advance(500);
    // The circular curve at half time gives the root of 1 - 0.5 x 0.5, about 0.87.
    EXPECT_NEAR(t->opacity(), std::sqrt(0.75), 1e-9);  // circular ease-out at half time
    shot("toast_1_middle");
    clock.advance(500);
    EXPECT_EQ(t->opacity(), 1.0);
    EXPECT_NEAR(t->alignment(), 0.8, 1e-9);
    shot("toast_2_top");
    // The toast turns back without a pause: 500 ms after its top it has the same opacity as 500 ms
    // after its start.
    clock.advance(500);
    EXPECT_NEAR(t->opacity(), std::sqrt(0.75), 1e-9);  // on its way back
    clock.advance(500);
    // After 2000 ms in all it is back at its starting values.
    EXPECT_EQ(t->opacity(), 0.0);
    EXPECT_EQ(t->alignment(), 1.0);
}

TEST_F(AlertSurface, TipAlertOnlyClosesItself)
{
    // Two alerts lie on top of each other; the lower one is closed to show that dismiss() finds
    // its own route and does not take the top one.
    VNTipAlert* under = VNAlertWidget::getInstance().getTipAlert(nullptr, "A", "under", {});
    VNTipAlert* top = VNAlertWidget::getInstance().getTipAlert(nullptr, "B", "top", {});
    ASSERT_EQ(host->routeCount(), 2);
    under->dismiss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->routeCount() == 1; }, 1000));
    EXPECT_EQ(host->topRoute(), top->route()) << "closing by handle leaves the other alert";
}

// Typing and pasting into a dialog's name field: a refused edit keeps the text.
TEST_F(AlertSurface, NameFieldsKeepTheTextOnARefusedEdit)
{
    // Typed text is judged key by key, so "ab$c" loses only the "$". Pasted text is judged as a
    // whole, so "x/y" changes nothing. The last row has exactly 11 characters and shows that its
    // signs are all accepted.
    struct Case {
        int max;
        const char* typed;
        const char* paste;
        const char* result;
    } cases[] = {
        {16, "ab$c", nullptr, "abc"},
        {16, "ab/c", nullptr, "abc"},
        {16, "abcdefghijklmnopq", nullptr, "abcdefghijklmnop"},
        {16, "ok", "x/y", "ok"},
        {16, "", "Tab\tbed", ""},
        {11, "abcdefghijkl", nullptr, "abcdefghijk"},
        {11, "Tpl ~!@#%^&", nullptr, "Tpl ~!@#%^&"},
    };
    for (const auto& c : cases) {
        QLineEdit* field = VNRenameAlert::makeNameField(c.max, &window);
        field->show();
        // The paste and the keys go to this field directly, without an alert around it.
        field->setFocus();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        if (c.paste) {
            QApplication::clipboard()->setText(QString::fromLatin1(c.paste));
            field->paste();
        }
        EXPECT_EQ(field->text(), QString::fromLatin1(c.result)) << c.typed;
        // The field is a child of the window and would otherwise stay there for the following
        // cases.
        delete field;
    }
}

TEST_F(AlertSurface, RenameAlertRefusesAnEmptyName)
{
    QString got;
    VNRenameAlert* a = VNAlertWidget::getInstance().getReName(nullptr, QStringLiteral("Name"), QStringLiteral("Rename"),
                                                               QStringLiteral("Old"), [&](const QString& s) { got = s; });
    ASSERT_TRUE(a);
    settled(a);
    EXPECT_EQ(a->field()->text(), QStringLiteral("Old"));
    EXPECT_EQ(a->findChild<QLabel*>(QStringLiteral("hint"))->text(), QStringLiteral("1-16 characters/numbers"));
    // Empties the field the way a user does, so the validator must let the deletion pass.
    a->field()->selectAll();
    QTest::keyClick(a->field(), Qt::Key_Backspace);
    QTest::mouseClick(a->okButton(), Qt::LeftButton);
    // An empty name must neither close the alert nor reach the callback.
    EXPECT_TRUE(a->isOpen());
    EXPECT_TRUE(got.isEmpty());
    QTest::keyClicks(a->field(), QStringLiteral("New"));
    // Return stands for OK, so the name must arrive at once and the alert must close.
    QTest::keyClick(a->field(), Qt::Key_Return);
    EXPECT_EQ(got, QStringLiteral("New"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->routeCount() == 0; }, 1000));
}

// Every one-line name dialog opens with the keyboard in its field and its name
// selected: the first keys typed replace it, sent to whatever has the focus.
TEST_F(AlertSurface, NameDialogsOpenWithTheKeyboardInTheirField)
{
    // Qt reports a focus widget only for an active window, so without this the checks below could
    // fail for a reason outside the dialogs.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    struct Case {
        const char* what;
        // Opens the dialog and returns its name field, or null when it could not be opened.
        std::function<QLineEdit*()> open;
        const char* shown;
    } cases[] = {
        {"rename", [] {
             VNRenameAlert* a = VNAlertWidget::getInstance().getReName(nullptr, QStringLiteral("Name"),
                                                                        QStringLiteral("Rename"), QStringLiteral("Old"),
                                                                        [](const QString&) {});
             return a ? a->field() : nullptr;
         }, "Old"},
        {"save as", [this] {
             VNPresetSaveWindow* w = VNAlertWidget::getInstance().getPresetSaveWindow(
                 nullptr, QStringLiteral("Save As"), QStringLiteral("Clean"), 7, [](int, const QString&) {});
             return w && w->present(&window) ? w->nameField() : nullptr;
         }, "Clean"},
        {"save template", [this] {
             SaveTemplateDialog* d = SaveTemplateDialog::open(&window, [](const QString&) {});
             return d ? d->findChild<QLineEdit*>(QStringLiteral("nameField")) : nullptr;
         }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit* field = c.open();
        ASSERT_TRUE(field);
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(field->selectedText(), QString::fromLatin1(c.shown));
        // The keys go to the focused widget and not to the field by name; otherwise a dialog that
        // forgets the focus would pass.
        QWidget* keys = QApplication::focusWidget();
        ASSERT_TRUE(keys);
        QTest::keyClicks(keys, QStringLiteral("Lead"));
        EXPECT_EQ(field->text(), QStringLiteral("Lead"));
        // Each dialog is closed before the next opens, so the focus seen belongs to the new one.
        host->popUntilFirst();
        QApplication::processEvents();
    }
}

TEST_F(AlertSurface, SaveAsOffersThePlaceAndRefusesAnEmptyName)
{
    // Stays -1 until the callback runs, since no real place has that number.
    int position = -1;
    QString name;
    VNPresetSaveWindow* w = VNAlertWidget::getInstance().getPresetSaveWindow(
        nullptr, QStringLiteral("Save As"), QStringLiteral("Clean"), 7, [&](int p, const QString& n) {
            position = p;
            name = n;
        });
    ASSERT_TRUE(w);
    EXPECT_EQ(host->routeCount(), 0) << "built, not shown";
    ASSERT_TRUE(w->present(&window));
    settled(w);
    // Place 7 with five to a bank is bank 2, third entry.
    EXPECT_EQ(w->positionField()->currentText(), QStringLiteral("P02-3"));
    EXPECT_EQ(w->nameField()->text(), QStringLiteral("Clean"));
    // Pick place 12 in the list, clear the name: Save is refused.
    QTest::mouseClick(w->positionField(), Qt::LeftButton);
    // The popup opens through the event loop, so it has to be waited for before it is used.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->positionField()->popup() != nullptr; }, 1000));
    DropdownPopup* popup = w->positionField()->popup();
    // Row 12 may lie outside the visible part of the list, and a click must land on something
    // visible.
    popup->list()->ensureWidgetVisible(popup->row(12));
    QApplication::processEvents();
    QTest::mouseClick(popup->row(12), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->positionField()->isPopupOpen(); }, 1000));
    EXPECT_EQ(w->chosenPosition(), 12);
    // 12 divided by 5 is 2, rest 2: third bank, third entry. Window state and shown text must
    // agree.
    EXPECT_EQ(w->positionField()->currentText(), QStringLiteral("P03-3"));
    w->nameField()->selectAll();
    QTest::keyClick(w->nameField(), Qt::Key_Delete);
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    // Save was pressed with an empty name, so the callback must not have run.
    EXPECT_EQ(position, -1);
    EXPECT_TRUE(w->isOpen());
    QTest::keyClicks(w->nameField(), QStringLiteral("Lead/Solo"));
    // The refused "/" drops out and typing goes on after it.
    EXPECT_EQ(w->nameField()->text(), QStringLiteral("LeadSolo"));
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    EXPECT_EQ(position, 12);
    EXPECT_EQ(name, QStringLiteral("LeadSolo"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->routeCount() == 0; }, 1000));
}

TEST_F(AlertSurface, DialogsTakeTheirPartsOfTheWindowOnEveryResize)
{
    // The IR dialog: its list half the scaled height, each name 0.3 of the
    // width, "All Select" 120 scaled units.
    auto* ir = new IrManageView({QStringLiteral("Room"), QStringLiteral("Hall")}, 1);
    // Pushed straight on the host: this view is opened here without the import flow that normally
    // comes before it.
    host->push(ir, Route::Options());
    // The sizes go up and down again to show that the parts follow in both directions; 600 lies
    // below the least height used for scaling.
    const QSize sizes[] = {{1600, 900}, {1920, 1080}, {1300, 740}, {1300, 600}};
    for (const QSize& size : sizes) {
        window.resize(size);
        QApplication::processEvents();
        // Heights below 700 count as 700. At 600 the list is therefore 740 x 700 / 740 / 2 = 350
        // high, and at 1080 it is 540.
        const double hs = std::max(size.height(), 700) / 740.0;
        EXPECT_EQ(ir->listArea()->height(), qRound(740 * hs * 0.5)) << size.width() << "x" << size.height();
        EXPECT_DOUBLE_EQ(ir->row(1)->labelWidth(), size.width() * 0.3) << size.width();
        // At 1600 pixels of width this is 120 x 1600 / 1300, about 147.7; labels keep fractions.
        EXPECT_DOUBLE_EQ(ir->allSelectBox()->labelWidth(), 120.0 * size.width() / 1300) << size.width();
        // Whatever the size, the dialog must stay inside its route.
        EXPECT_TRUE(host->topRoute()->rect().contains(ir->geometry())) << size.width();
    }
    host->popUntilFirst();
    QApplication::processEvents();

    // A frame whose gap under the title is 20 text units: 20 x width / 1300.
    auto* frame = new DialogFrame(400, QStringLiteral("Title"), false, true, &window);
    frame->show();
    window.resize(1300, 740);
    QApplication::processEvents();
    // Taken at the design width, where the gap is 20, as the base for the comparison.
    const int designHeight = frame->sizeHint().height();
    window.resize(1950, 900);
    QApplication::processEvents();
    // 1950 is one and a half times 1300, so the gap grows from 20 to 30 and the frame by the
    // difference.
    EXPECT_EQ(frame->sizeHint().height() - designHeight, 30 - 20);
    delete frame;

    // Save As: the gap above its buttons is 3 % of the window's height (at least 12).
    window.resize(1300, 740);
    VNPresetSaveWindow* w = VNAlertWidget::getInstance().getPresetSaveWindow(
        nullptr, QStringLiteral("Save As"), QStringLiteral("Clean"), 7, [](int, const QString&) {});
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->present(&window));
    settled(w);
    // Measures from the lower edge of the name field to the upper edge of Save, both in the
    // window's own coordinates. Events are processed first, so that the layout has taken in the
    // last resize.
    auto gapAbove = [&] {
        QApplication::processEvents();
        return w->saveButton()->mapTo(w, QPoint()).y() - w->nameField()->mapTo(w, QPoint(0, w->nameField()->height())).y();
    };
    // The distance also contains the layout's fixed spacing, so the test compares differences and
    // not the value itself.
    const int small = gapAbove();
    window.resize(1920, 1080);
    // 3 % of 1080 is 32 and of 740 is 22, so the distance must grow by 10.
    EXPECT_EQ(gapAbove() - small, qRound(1080 * 0.03) - qRound(740 * 0.03));
    window.resize(1300, 740);
    // Going back must give the old distance; nothing may add up over several resizes.
    EXPECT_EQ(gapAbove(), small);
}

TEST_F(AlertSurface, ScreenshotsOfTheDialogsThatFollowTheWindow)
{
    const QString dir = qEnvironmentVariable("VN_TEST_BIN_DIR") + QStringLiteral("/../artifacts");
    QDir().mkpath(dir);
    struct Look {
        const char* locale;
        int font;  // 0 large, 1 normal, 2 small
        QSize window;
    };
    // Each language gets three window sizes with normal text, then large text in the small window
    // and small text in the large one: ten looks in all.
    QList<Look> looks;
    for (const char* locale : {"en_US", "zh_CN"}) {
        for (const QSize& size : {QSize(1300, 740), QSize(1600, 900), QSize(1920, 1080)})
            looks.append({locale, 1, size});
        looks.append({locale, 0, QSize(1300, 740)});
        looks.append({locale, 2, QSize(1920, 1080)});
    }
    for (const Look& l : looks) {
        VNLocalizations::setCurrentLocale(QString::fromLatin1(l.locale));
        VNFonts::applyFontSizeChoice(l.font);
        // Becomes part of the file name, such as en_US_1300x740_font1, so no look overwrites
        // another.
        const QString tag = QStringLiteral("%1_%2x%3_font%4")
                                .arg(QLatin1String(l.locale))
                                .arg(l.window.width())
                                .arg(l.window.height())
                                .arg(l.font);
        // Opened at the design size, then the window is resized under it.
        window.resize(1300, 740);
        auto* ir = new IrManageView({QStringLiteral("Room"), QStringLiteral("Hall"), QStringLiteral("User IR 3")}, 2);
        host->push(ir, Route::Options());
        window.resize(l.window);
        QApplication::processEvents();
        EXPECT_TRUE(window.grab().save(dir + QStringLiteral("/window_parts_ir_%1.png").arg(tag)));
        host->popUntilFirst();
        QApplication::processEvents();
        window.resize(1300, 740);
        VNPresetSaveWindow* w = VNAlertWidget::getInstance().getPresetSaveWindow(
            nullptr, QStringLiteral("Save As"), QStringLiteral("Clean"), 7, [](int, const QString&) {});
        ASSERT_TRUE(w && w->present(&window));
        // The slide must have ended, or the picture would show the card on its way.
        settled(w);
        window.resize(l.window);
        QApplication::processEvents();
        EXPECT_TRUE(window.grab().save(dir + QStringLiteral("/window_parts_save_%1.png").arg(tag)));
        host->popUntilFirst();
        QApplication::processEvents();
    }
    // The font choice is global and SetUp() does not set it, so later tests would run with the
    // last look's size.
    VNFonts::applyFontSizeChoice(1);
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
}

TEST_F(AlertSurface, ImportPickerCountsChecksAndWarns)
{
    // Gives every place a name that contains its index, so a row showing the wrong preset is easy
    // to see.
    control().presetList = QList<VNPresetListModel>(300);
    for (int i = 0; i < 300; ++i) {
        control().presetList[i].id = i;
        control().presetList[i].name = QStringLiteral("Preset %1").arg(i);
    }
    PresetListSourceController::registerShared(control());
    QList<int> done;
    // One target and three files: the picker opens two rows short, with Import disabled.
    VNImportLocationPicker* p = VNAlertWidget::getInstance().getImprtAlert(
        {5}, nullptr, {"a.prst", "b.prst", "c.prst"}, [&](const QList<int>& l) { done = l; });
    ASSERT_TRUE(p);
    settled(p);
    EXPECT_EQ(p->countText(), QStringLiteral("Select Patch import Location (1 / 3)"));
    // Position, five spaces and the name. Place 5 is the first entry of the second bank.
    EXPECT_EQ(p->row(5)->label(), QStringLiteral("P02-1     Preset 5"));
    EXPECT_FALSE(p->importButton()->isEnabled());
    // Pixel probe: the disabled Import button is dimmed against Cancel's picture.
    const QImage dim = p->importButton()->grab().toImage();
    // A point near the left edge, away from the text in the middle, so it compares the button's
    // picture.
    const QPoint probe(6, p->importButton()->height() / 2);
    QTest::mouseClick(p->allSelectBox(), Qt::LeftButton);
    // The two missing rows are taken from the top, and the target 5 stays.
    EXPECT_EQ(p->model().checkedRows(), (QList<int>{0, 1, 5}));
    EXPECT_EQ(p->countText(), QStringLiteral("Select Patch import Location (3 / 3)"));
    ASSERT_TRUE(p->importButton()->isEnabled());
    const QImage lit = p->importButton()->grab().toImage();
    // The grabbed image counts in device pixels, so the point is multiplied by the image's own
    // ratio.
    EXPECT_LT(qGray(dim.pixel(probe * dim.devicePixelRatio())), qGray(lit.pixel(probe * lit.devicePixelRatio())))
        << "dimmed while disabled";
    // A fourth row: the hint toast, nothing checked.
    p->list()->ensureWidgetVisible(p->row(9));
    QTest::mouseClick(p->row(9), Qt::LeftButton);
    // The click is refused because three of three are taken; the row must not stay checked.
    EXPECT_FALSE(p->model().checked(9));
    ASSERT_TRUE(Toast::current());
    EXPECT_EQ(Toast::current()->text(),
              QStringLiteral("The selected locations are already more than the patch files your selected."));
    QTest::mouseClick(p->importButton(), Qt::LeftButton);
    // The rows reach the callback in ascending order.
    EXPECT_EQ(done, (QList<int>{0, 1, 5}));
    EXPECT_TRUE(p->isOpen()) << "the caller closes it when the import ends";
    // The test plays the caller here, who ends the picker after the import.
    p->dismiss();
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->routeCount() == 0; }, 1000));

    // Two files, three targets: Import warns and imports nothing.
    done.clear();
    // Three targets for two files: the picker accepts more checked rows than files at the start,
    // and the warning comes with the press on Import.
    p = VNAlertWidget::getInstance().getImprtAlert({4, 8, 9}, nullptr, {"a", "b"}, [&](const QList<int>& l) { done = l; });
    settled(p);
    EXPECT_TRUE(p->countText().endsWith(QStringLiteral("(3 / 2)")));
    QTest::mouseClick(p->importButton(), Qt::LeftButton);
    EXPECT_TRUE(done.isEmpty());
    // The warning has a route of its own above the picker, which stays open beneath it.
    ASSERT_EQ(host->routeCount(), 2);
    auto* warning = qobject_cast<PromptDialog*>(host->topRoute()->content());
    ASSERT_TRUE(warning);
    // The warning offers OK alone.
    EXPECT_FALSE(warning->findChild<QAbstractButton*>(QStringLiteral("cancelButton")));
    QTest::mouseClick(warning->findChild<QAbstractButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->routeCount() == 1; }, 1000));
    // The close cross closes the picker.
    QTest::mouseClick(p->closeCross(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->routeCount() == 0; }, 1000));
}

TEST_F(AlertSurface, TemplateDialogsWriteThePlaceThenAskForNames)
{
    loadPreset();
    QStringList offered;
    SaveTemplateDialog* nameDialog = SaveTemplateDialog::open(&window, [&](const QString& n) { offered << n; });
    ASSERT_TRUE(nameDialog);
    QTest::mouseClick(nameDialog->okButton(), Qt::LeftButton);
    // This dialog leaves the judgement of the name to its caller: even an empty text is handed
    // over.
    EXPECT_EQ(offered, QStringList{QString()}) << "OK hands over the text, the dialog stays";
    EXPECT_TRUE(nameDialog->isOpen());
    QTest::keyClicks(nameDialog->field(), QStringLiteral("Eleven Char+"));
    // The field takes 11 characters, so the "+" as the twelfth is refused.
    EXPECT_EQ(nameDialog->field()->text(), QStringLiteral("Eleven Char"));
    nameDialog->dismiss();

    struct Case {
        int row;
        int id;
    } cases[] = {{0, 5}, {2, 7}, {4, 9}};
    for (const auto& c : cases) {
        traffic.clear();
        SaveTemplateLocatoinDialog* d = SaveTemplateLocatoinDialog::open(&window, QStringLiteral("Eleven Char"));
        ASSERT_TRUE(d);
        // Pressed without a chosen place first, to show that nothing is sent.
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
        EXPECT_TRUE(traffic.isEmpty()) << "no place chosen: nothing";
        // Two clicks on the same row cancel each other; the third one below makes the choice that
        // counts.
        QTest::mouseClick(d->row(c.row), Qt::LeftButton);
        QTest::mouseClick(d->row(c.row), Qt::LeftButton);
        EXPECT_EQ(d->choice().chosen(), -1);
        QTest::mouseClick(d->row(c.row), Qt::LeftButton);
        EXPECT_TRUE(d->row(c.row)->checked());
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
        const auto saves = sent(MessageAddress::userTemplateSave);
        ASSERT_EQ(saves.size(), 1);
        // The message is the template id as a number, the name, and one closing zero byte.
        EXPECT_EQ(saves.front().payload, i32(c.id) + QByteArray("Eleven Char") + QByteArray(1, '\0'));
        EXPECT_TRUE(sent(MessageAddress::userTemplateNames).isEmpty()) << "the names follow 50 ms later";
        // The dialog waits for its follow-up before it closes.
        EXPECT_TRUE(d->isOpen());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sent(MessageAddress::userTemplateNames).isEmpty(); }, 1000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return host->routeCount() == 0; }, 1000)) << "and the dialog closes";
        // Checked after closing as well, so a second request made on the way out would be seen.
        EXPECT_EQ(sent(MessageAddress::userTemplateNames).size(), 1);
    }

    // Closed by a tap outside before the follow-up: the names are still asked for, once.
    traffic.clear();
    SaveTemplateLocatoinDialog* d = SaveTemplateLocatoinDialog::open(&window, QStringLiteral("T"));
    d->tapRow(1);
    // Calls the dialog's own methods and not clicks, so the tap outside comes before the follow-up
    // is due.
    d->pressOk();
    tapOverlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sent(MessageAddress::userTemplateNames).isEmpty(); }, 10000));
    // Longer than the 50 ms of the follow-up, so a second request would have arrived by now.
    QTest::qWait(80);
    EXPECT_EQ(sent(MessageAddress::userTemplateNames).size(), 1);

    // No preset loaded: nothing is written, the dialog still closes.
    control().currentPreset.reset();
    traffic.clear();
    d = SaveTemplateLocatoinDialog::open(&window, QStringLiteral("T"));
    d->tapRow(0);
    d->pressOk();
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->routeCount() == 0; }, 1000));
    // Neither the save nor the request for names may be sent.
    EXPECT_TRUE(traffic.isEmpty());
}

TEST_F(AlertSurface, SavePromptThroughTheTipAlert)
{
    control().presetList = QList<VNPresetListModel>(300);
    for (int i = 0; i < 300; ++i) {
        control().presetList[i].id = i;
        control().presetList[i].name = QStringLiteral("Preset %1").arg(i);
    }
    // A list of its own, separate from the shared one, so its delays can be changed for this test.
    PresetListSourceController list(control());
    list.setDelays({30, 20, 200, 10});
    loadPreset(QStringLiteral("Typed Name"));
    control().currentPreset->change = 1;
    auto loaded = std::make_unique<VNModelPreset>(PresetLayout::stage());
    loaded->info.name = QStringLiteral("Typed Name");
    // Loads the preset at place 3; the save further down must go to this place.
    control().applyPreset(std::move(loaded), 3);

    // "Cancel" here switches without saving, so a tap outside does not answer
    // it: the prompt stays, nothing is selected or saved. Cancel selects at once.
    list.updateSelectedIndex(&window, 20);
    // Selecting place 20 opened the question and did not switch yet.
    ASSERT_EQ(host->routeCount(), 1);
    auto* alert = qobject_cast<VNTipAlert*>(host->topRoute()->content());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->textLabel()->text(), QStringLiteral("Previous patch has been changed, do you want to save the patch?"));
    settled(alert);
    tapOverlay();
    EXPECT_EQ(host->routeCount(), 1);
    EXPECT_TRUE(alert->isOpen());
    // The selection stays at its starting value until the question is answered.
    EXPECT_EQ(list.selectedIndex(), 0);
    QTest::mouseClick(alert->cancelButton(), Qt::LeftButton);
    // Cancel switches within the click itself, with no wait.
    EXPECT_EQ(list.selectedIndex(), 20);
    EXPECT_TRUE(sent(MessageAddress::presetSave).isEmpty());

    // OK saves at the loaded place under the preset's own name, selects later.
    traffic.clear();
    list.updateSelectedIndex(&window, 40);
    alert = qobject_cast<VNTipAlert*>(host->topRoute()->content());
    ASSERT_TRUE(alert);
    settled(alert);
    QTest::mouseClick(alert->okButton(), Qt::LeftButton);
    const auto saves = sent(MessageAddress::presetSave);
    ASSERT_EQ(saves.size(), 1);
    // The payload begins with the place the preset was loaded from, not with place 40 that was
    // asked for.
    EXPECT_TRUE(saves.front().payload.startsWith(i32(3)));
    EXPECT_TRUE(saves.front().payload.contains("Typed Name"));
    // Right after OK the old selection still stands; the switch to 40 follows a little later,
    // after the save.
    EXPECT_EQ(list.selectedIndex(), 20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.selectedIndex() == 40; }, 1000));
}

} // namespace

namespace {

// The two rename dialogs as they open, in both languages, at the smallest
// window with the largest text and at the largest window with the smallest.
TEST_F(AlertSurface, ScreenshotsOfTheNameDialogs)
{
    const QString dir = qEnvironmentVariable("VN_TEST_BIN_DIR") + QStringLiteral("/../artifacts");
    QDir().mkpath(dir);
    struct Look {
        const char* locale;
        int font;  // 0 large, 2 small
        QSize window;
    } looks[] = {{"en_US", 0, {1300, 740}}, {"en_US", 2, {1920, 1080}}, {"zh_CN", 0, {1300, 740}},
                 {"zh_CN", 2, {1920, 1080}}};
    // The settings are applied before each dialog is built, so it opens with them and is not
    // changed afterwards.
    for (const Look& l : looks) {
        VNLocalizations::setCurrentLocale(QString::fromLatin1(l.locale));
        VNFonts::applyFontSizeChoice(l.font);
        window.resize(l.window);
        // Sets the size used for scaling by hand, so that it matches the window from the start.
        ScreenAdapt::setWindowSize(l.window);
        QApplication::processEvents();
        const QString tag = QStringLiteral("%1_%2x%3_font%4")
                                .arg(QLatin1String(l.locale))
                                .arg(l.window.width())
                                .arg(l.window.height())
                                .arg(l.font);
        VNRenameAlert* a = VNAlertWidget::getInstance().getReName(nullptr, QStringLiteral("Name"),
                                                                   QStringLiteral("Rename"), QStringLiteral("Clean Lead"),
                                                                   [](const QString&) {});
        ASSERT_TRUE(a);
        settled(a);
        EXPECT_TRUE(window.grab().save(dir + QStringLiteral("/name_dialog_preset_%1.png").arg(tag)));
        // Closes the first dialog, so the next picture shows only the second.
        host->popUntilFirst();
        QApplication::processEvents();
        // The picture is taken without keeping a handle; popUntilFirst() closes the dialog.
        DialogHelper::sinlgeInputDialog([](const QString&) {}, QStringLiteral("Rename"), QStringLiteral("User IR 3"));
        QApplication::processEvents();
        EXPECT_TRUE(window.grab().save(dir + QStringLiteral("/name_dialog_user_ir_%1.png").arg(tag)));
        host->popUntilFirst();
        QApplication::processEvents();
    }
    // Puts the global text size, language and scaling size back for the tests that follow.
    VNFonts::applyFontSizeChoice(1);
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    ScreenAdapt::setWindowSize(QSize(1300, 740));
}

} // namespace
