/*
 * Two fixtures share the helpers of DialogsUnit: EditorDialogsE2E walks through the dialogs one by
 * one, and UnsavedMarkE2E runs a single long scenario once for each MarkCase. A step clicks or
 * types into real widgets, then waits until the unit has recorded the write or both sides agree,
 * because nothing crosses the link at once. Records are cleared before a step whose writes are to
 * be examined, so that front() and empty() speak of that step alone. Dialogs are found through the
 * window's top route, and a route count of 0 shows that none is left open.
 */
#include <QAbstractButton>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include "Views/Editor/VNEditorPage.h"
#include "Views/Editor/presetlist/PresetListSourceController.h"
#include "Views/Editor/presetlist/VNPresetList.h"
#include "Views/Editor/toolbar/EditToolBar.h"
#include "Views/testing/EditorUnitFixture.h"
#include "Widgets/controls/VnSliderApp.h"
#include "Widgets/popups/ContextMenu.h"
#include "Widgets/popups/DropdownSearch.h"
#include "Widgets/popups/List_checkBox.h"
#include "Widgets/popups/UpDownButton.h"
#include "Widgets/save_template_dialog/SaveTemplateDialog.h"
#include "Widgets/save_template_dialog/SaveTemplateLocatoinDialog.h"
#include "dialog/VNAlertWidget.h"
#include "dialog/VNImportLocationPicker.h"
#include "dialog/VNPresetSaveWindow.h"
#include "dialog/VNRenameAlert.h"
#include "dialog/VNTipAlert.h"
#include "model/MessageAddress.h"
#include "res/VNColors.h"
#include "res/VNLocalizations.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

// The editor's dialogs in the real window, driven by mouse and keyboard,
// against the simulated unit: Save As, the save prompt, template saving and
// template select; the bytes the unit received, its state against the mirror,
// a few pixels, and screenshots in both languages.
namespace {

using A = MessageAddress;

// One path for the whole process: DialogsUnit hands it to its base and main hands it to the
// runner, so both name the same socket.
std::string socketPath()
{
    static const std::string path = LinkSimulatedUnit::socketPath("editor-dialogs-e2e");
    return path;
}

// The unit and the helpers that find and answer the editor's dialogs.
class DialogsUnit : public EditorUnitFixture {
public:
    DialogsUnit()
        : EditorUnitFixture(socketPath())
    {
    }

    EditToolBar* toolBar() const { return editor().page()->toolBar(); }
    // Looks only at the topmost route, so a dialog covered by another one is not found. Gives null
    // when no route is open or the top one holds another type.
    template <class T>
    T* topDialog() const
    {
        Route* r = editor().routes()->topRoute();
        return r ? qobject_cast<T*>(r->content()) : nullptr;
    }
    // Waits up to 3 s for the dialog and then up to 2 s for it to settle. The second result is
    // ignored, so a returned dialog may still be moving; null means that it never came, and
    // callers must check for that.
    template <class T>
    T* waitDialog() const
    {
        T* d = nullptr;
        e2eWaitFor([&] { return (d = topDialog<T>()) != nullptr; }, 3000);
        if (d)
            e2eWaitFor([&] { return d->isSettled(); }, 2000);
        return d;
    }
    // Opens a tool bar menu and clicks the entry with `text`.
    bool clickMenuEntry(QWidget* button, const QString& text)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        if (!e2eWaitFor([&] { return toolBar()->openMenu() != nullptr; }, 3000))
            return false;
        // Lets the menu finish fading in before an entry is looked up and clicked.
        e2eSettle(ContextMenu::kFadeInMs + 50);
        for (auto* e : toolBar()->openMenu()->findChildren<ContextMenuEntry*>())
            if (e->text().trimmed() == text) {
                QTest::mouseClick(e, Qt::LeftButton);
                // Leaves right after the click, since the click may close the menu and take the
                // remaining entries with it.
                return true;
            }
        return false;
    }
    // Sends real key events so that the field's own input rules act on each character, which
    // setText would not guarantee. The old text is selected and deleted first, or the new text
    // would be added to it.
    static void typeName(QLineEdit* field, const QString& text)
    {
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    // Counts pixels whose three channel differences add up to less than 60: 20+20+19 counts,
    // 20+20+20 does not. The margin admits slightly blended edges. The grab is in device pixels,
    // so the count grows with the screen's scale factor; compare it with a low threshold, not an
    // exact number.
    static int accentPixels(QWidget* w, const QRect& area)
    {
        const QImage img = w->grab(area).toImage();
        const QColor accent = VNColors::app_main;
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                n += qAbs(c.red() - accent.red()) + qAbs(c.green() - accent.green()) + qAbs(c.blue() - accent.blue()) < 60;
            }
        return n;
    }
    // Reads the stored preset, not the unit's edit state, so it changes only once a save has
    // landed.
    std::string unitPresetName(int i)
    {
        return sim.unit->withState([i](vu::UnitState& s) { return s.preset(i).name; });
    }
};

// The helpers come in as a second base, so the same set serves this plain fixture and the
// parameterised one further down. gtest calls TearDown even after a fatal failure in the test
// body, so the unit is stopped in that case too.
class EditorDialogsE2E : public ::testing::Test, public DialogsUnit {
public:
    void TearDown() override { stopUnit(); }
};

// Follows one save through every place that has to agree: the two packets and their order, the
// editor's preset list, the unit's stored name and the current index on both sides.
TEST_F(EditorDialogsE2E, SaveAsStoresThePresetWhereTheUserChose)
{
    startUnit("Corvane II Stage");
    loadPreset();
    ASSERT_TRUE(clickMenuEntry(toolBar()->saveButton(), QStringLiteral("Save Patch")));
    VNPresetSaveWindow* w = waitDialog<VNPresetSaveWindow>();
    ASSERT_TRUE(w);
    // Places are numbered in banks of five, both parts from 1: index 9 is 9/5+1 = 2 and 9%5+1 = 5,
    // hence P02-5. Index 12 gives P03-3 in the same way.
    EXPECT_EQ(w->positionField()->currentText(), QStringLiteral("P02-5")) << "the place preset 9 was loaded from";
    EXPECT_EQ(w->nameField()->text(), ctl().currentPreset->info.name);
    saveShot(editor().window.get(), QStringLiteral("dialog_save_as_en.png"));

    // Pick P03-3 (index 12) from the list and type a name; "/" is refused.
    QTest::mouseClick(w->positionField(), Qt::LeftButton);
    ASSERT_TRUE(e2eWaitFor([&] { return w->positionField()->popup() != nullptr; }, 2000));
    DropdownPopup* popup = w->positionField()->popup();
    // Row 12 may lie outside the visible part of the list, and a click has to land on a row that
    // is on show.
    popup->list()->ensureWidgetVisible(popup->row(12));
    e2eSettle(50);
    QTest::mouseClick(popup->row(12), Qt::LeftButton);
    ASSERT_TRUE(e2eWaitFor([&] { return !w->positionField()->isPopupOpen(); }, 2000));
    EXPECT_EQ(w->positionField()->currentText(), QStringLiteral("P03-3"));
    typeName(w->nameField(), QStringLiteral("Saved/E2E"));
    EXPECT_EQ(w->nameField()->text(), QStringLiteral("SavedE2E"));
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);

    ASSERT_TRUE(e2eWaitFor([&] { return !writes(A::presetSave).empty(); }));
    const auto save = writes(A::presetSave).front();
    // The payload starts with the place as four little-endian bytes, here 0C 00 00 00, and the
    // name follows.
    EXPECT_EQ(bytes(save).left(4), leBytes(12, 4));
    // Eight characters and the closing zero make nine bytes. The explicit length keeps that zero,
    // which QByteArray would otherwise drop.
    EXPECT_EQ(bytes(save).mid(4, 9), QByteArray("SavedE2E\0", 9));
    // Checked without a wait: by the time the unit has recorded the save, the editor must already
    // have renamed its own list entry.
    EXPECT_EQ(ctl().presetList.value(12).name, QStringLiteral("SavedE2E"));
    ASSERT_TRUE(e2eWaitFor([&] { return !writes(A::currentPresetIndex).empty(); }));
    const auto sw = writes(A::currentPresetIndex).front();
    EXPECT_EQ(bytes(sw), leBytes(12, 4));
    // Equal times are accepted because both packets can fall within the same millisecond.
    EXPECT_GE(sw.timeMs, save.timeMs) << "the switch follows the save";
    // Three values have to reach 12, the unit's current preset, the editor's index and the index
    // of the preset it has loaded, and they need not change at the same moment.
    ASSERT_TRUE(e2eWaitFor([&] {
        return sim.unit->withState([](vu::UnitState& s) { return s.currentPreset; }) == 12 && ctl().index == 12
               && ctl().loadedPresetIndex() == 12;
    }));
    EXPECT_EQ(unitPresetName(12), "SavedE2E");
    ASSERT_TRUE(e2eWaitFor([&] { return unitEqualsMirror().isEmpty(); })) << unitEqualsMirror().join(";").toStdString();
    EXPECT_EQ(editor().routes()->routeCount(), 0);
}

TEST_F(EditorDialogsE2E, SavePromptSavesTheChangedPresetBeforeTheStep)
{
    startUnit("Corvane II Stage");
    loadPreset();
    // An edit the unit counts as a change: tempo 300.
    VnSliderApp* tempo = toolBar()->tempo();
    // A click at the right end of the slider's track sets the highest value.
    QTest::mouseClick(tempo, Qt::LeftButton, {}, QPoint(int(tempo->sliderRect().right()), tempo->height() / 2));
    ASSERT_TRUE(e2eWaitFor([&] { return sim.unit->withState([](vu::UnitState& s) { return int(s.modified); }) == 1; }));
    ASSERT_TRUE(e2eWaitFor([&] { return unitEqualsMirror().isEmpty(); }));
    ctl().currentPreset->change = 1; // what the unit's modified notice sets
    // Taken before the step, because switching replaces the edit state. The bytes are compared
    // below with what the unit stored at 9.
    const auto edited = sim.unit->withState([](vu::UnitState& s) { return s.edit.toStream(s.layout); });
    sim.unit->clearRecords();

    PresetListSourceController* list = PresetListSourceController::shared();
    ASSERT_TRUE(list);
    // Wraps at the end of the 300 presets: 9 leads to 10, and 299 leads to 0.
    const int target = (list->selectedIndex() + 1) % 300;
    UpDownButton* steps = toolBar()->upDown();
    QTest::mouseClick(steps, Qt::LeftButton, {}, steps->nextRect().center());
    VNTipAlert* prompt = waitDialog<VNTipAlert>();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->textLabel()->text(), QStringLiteral("Previous patch has been changed, do you want to save the patch?"));
    saveShot(editor().window.get(), QStringLiteral("dialog_save_prompt_en.png"));
    QTest::mouseClick(prompt->okButton(), Qt::LeftButton);

    ASSERT_TRUE(e2eWaitFor([&] { return !writes(A::presetSave).empty(); }));
    EXPECT_EQ(bytes(writes(A::presetSave).front()).left(4), leBytes(9, 4)) << "where the changed preset came from";
    ASSERT_TRUE(e2eWaitFor([&] { return !writes(A::currentPresetIndex).empty(); }, 3000));
    EXPECT_EQ(bytes(writes(A::currentPresetIndex).front()), leBytes(target, 4));
    EXPECT_GE(writes(A::currentPresetIndex).front().timeMs, writes(A::presetSave).front().timeMs);
    // Comparing whole streams shows that the complete edit was stored, not just the tempo, and
    // that it happened before the switch could overwrite it.
    const auto stored = sim.unit->withState([](vu::UnitState& s) { return s.preset(9).toStream(s.layout); });
    EXPECT_EQ(stored, edited) << "the unit stored the edits at 9";
    ASSERT_TRUE(e2eWaitFor([&] { return ctl().loadedPresetIndex() == target && unitEqualsMirror().isEmpty(); }));
}

// Saves a template under a new name, then proves that it is usable: another routing is loaded
// first, and the saved one is picked by name from the menu.
TEST_F(EditorDialogsE2E, TemplateSaveThenSelectIt)
{
    startUnit("Corvane II Stage");
    loadPreset();
    ASSERT_TRUE(clickMenuEntry(toolBar()->saveButton(), QStringLiteral("Save Template")));
    SaveTemplateDialog* nameDialog = waitDialog<SaveTemplateDialog>();
    ASSERT_TRUE(nameDialog);
    QTest::mouseClick(nameDialog->okButton(), Qt::LeftButton);
    // Comparing the pointer shows that it is the same dialog still open, not a second one opened
    // in its place.
    EXPECT_EQ(topDialog<SaveTemplateDialog>(), nameDialog) << "an empty name leaves it open";
    typeName(nameDialog->field(), QStringLiteral("Eleven Char+"));
    // Twelve characters were typed and the first eleven stay in the field.
    EXPECT_EQ(nameDialog->field()->text(), QStringLiteral("Eleven Char"));
    saveShot(editor().window.get(), QStringLiteral("dialog_template_name_en.png"));
    QTest::keyClick(nameDialog->field(), Qt::Key_Return);

    SaveTemplateLocatoinDialog* place = waitDialog<SaveTemplateLocatoinDialog>();
    ASSERT_TRUE(place);
    // Exactly one route means that the place dialog replaced the name dialog instead of covering
    // it.
    EXPECT_EQ(editor().routes()->routeCount(), 1) << "the name dialog closed";
    QTest::mouseClick(place->row(2), Qt::LeftButton);
    e2eSettle(30);
    // The chosen row must show some accent colour and its neighbour none, which also proves that
    // only one place is ticked.
    EXPECT_GT(accentPixels(place->row(2), place->row(2)->boxRect()), 3) << "the chosen place's tick";
    EXPECT_EQ(accentPixels(place->row(1), place->row(1)->boxRect()), 0);
    saveShot(editor().window.get(), QStringLiteral("dialog_template_place_en.png"));
    QTest::mouseClick(place->okButton(), Qt::LeftButton);

    ASSERT_TRUE(e2eWaitFor([&] { return !writes(A::userTemplateSave).empty(); }));
    // Row 2 goes out as id 7, so ids of user places are the row plus 5. The name takes twelve
    // bytes: eleven characters and the closing zero.
    EXPECT_EQ(bytes(writes(A::userTemplateSave).front()), leBytes(7, 4) + QByteArray("Eleven Char\0", 12));
    // After the save the editor asks the unit for its template names again; the menu used below
    // depends on that answer.
    ASSERT_TRUE(e2eWaitFor([&] { return !requests(A::userTemplateNames).empty(); }));
    EXPECT_GE(requests(A::userTemplateNames).front().timeMs, writes(A::userTemplateSave).front().timeMs);
    EXPECT_EQ(sim.unit->withState([](vu::UnitState& s) { return s.userTemplateNames[2]; }), "Eleven Char");
    ASSERT_TRUE(e2eWaitFor([&] { return editor().routes()->routeCount() == 0; }));
    // The mirror learns the name from the unit's reply, so it can lag behind the unit's own state
    // checked above.
    ASSERT_TRUE(e2eWaitFor([&] {
        return ctl().currentPreset && ctl().currentPreset->template_.userTemplateNames.value(2) == "Eleven Char";
    }));

    // Serial first, so the saved routing is not the one on the unit already.
    sim.unit->clearRecords();
    ASSERT_TRUE(chooseTemplateFromMenu(QStringLiteral("Factory Template"), QStringLiteral("Serial")));
    ASSERT_TRUE(e2eWaitFor([&] { return !writes(A::templateSelect).empty(); }));
    ASSERT_TRUE(e2eWaitFor([&] { return unitEqualsMirror().isEmpty(); })) << unitEqualsMirror().join(";").toStdString();
    // Closes whatever the template choice left open, so the next click reaches the tool bar.
    editor().routes()->popUntilFirst();

    // The user template menu shows the unit's names; choosing it selects id 7.
    sim.unit->clearRecords();
    QTest::mouseClick(toolBar()->templateButton(), Qt::LeftButton);
    ASSERT_TRUE(e2eWaitFor([&] { return toolBar()->openMenu() != nullptr; }));
    e2eSettle(ContextMenu::kFadeInMs + 50);
    {
        TemplateGroupRow* user = toolBar()->openMenu()->findChild<TemplateGroupRow*>(QStringLiteral("templateGroup1"));
        ASSERT_TRUE(user);
        QTest::mouseClick(user, Qt::LeftButton);
        ASSERT_TRUE(e2eWaitFor([&] { return toolBar()->openSubmenu() != nullptr; }));
        e2eSettle(ContextMenu::kFadeInMs + 50);
        const QRect sub = toolBar()->openSubmenu()->geometry();
        const QRect main = toolBar()->openMenu()->geometry();
        // geometry() is relative to the parent widget, so the two rectangles can be compared only
        // while both menus have the same parent.
        EXPECT_FALSE(sub.intersects(main)) << "the group opens beside the menu";
        saveShot(editor().window.get(), QStringLiteral("editor_template_menu_en.png"));
    }
    ASSERT_TRUE(chooseTemplateFromMenu(QStringLiteral("User Template"), QStringLiteral("Eleven Char")));
    ASSERT_TRUE(e2eWaitFor([&] { return !writes(A::templateSelect).empty(); }));
    EXPECT_EQ(bytes(writes(A::templateSelect).front()), leBytes(7, 4));
    ASSERT_TRUE(e2eWaitFor([&] { return unitEqualsMirror().isEmpty(); })) << unitEqualsMirror().join(";").toStdString();
}

TEST_F(EditorDialogsE2E, ScreenshotsInEnglishAndChinese)
{
    startUnit("Corvane II Stage");
    QWidget* win = editor().window.get();
    for (const char* locale : {"en_US", "zh_CN"}) {
        VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
        const QString lang = QString::fromLatin1(locale).left(2);
        // An ASSERT in this lambda leaves only the lambda, so the remaining dialogs are still
        // tried after a failure. It waits until the dismissed dialog's route is gone, because the
        // next dialog must be pictured over the bare page.
        auto shoot = [&](VNAlert* a, const QString& stem) {
            ASSERT_TRUE(a);
            ASSERT_TRUE(e2eWaitFor([&] { return a->isSettled(); }, 2000));
            e2eSettle(30);
            saveShot(win, stem + QStringLiteral("_") + lang + QStringLiteral(".png"));
            a->dismiss();
            ASSERT_TRUE(e2eWaitFor([&] { return editor().routes()->routeCount() == 0; }));
        };
        VNPresetSaveWindow* w = VNAlertWidget::getInstance().getPresetSaveWindow(
            win, QStringLiteral("Save As"), ctl().currentPreset->info.name, ctl().loadedPresetIndex(), {});
        // This window is presented by the test itself; for the other dialogs the call that returns
        // them is all the test makes.
        w->present(win);
        shoot(w, QStringLiteral("dialog_save_as"));
        shoot(VNAlertWidget::getInstance().getTipAlert(win, QStringLiteral("Save"),
                                                       QStringLiteral("Previous patch has been changed, do you want to save the patch?"), {}),
              QStringLiteral("dialog_save_prompt"));
        shoot(VNAlertWidget::getInstance().getReName(win, QStringLiteral("Name"), QStringLiteral("Rename"),
                                                     ctl().currentPreset->info.name, {}),
              QStringLiteral("dialog_rename"));
        shoot(VNAlertWidget::getInstance().getImprtAlert({3}, win, {"a.prst", "b.prst"}, {}),
              QStringLiteral("dialog_import_picker"));
        shoot(SaveTemplateDialog::open(win, {}), QStringLiteral("dialog_template_name"));
        SaveTemplateLocatoinDialog* place = SaveTemplateLocatoinDialog::open(win, QStringLiteral("T"));
        // Ticks a place first, so that the picture shows the dialog with a choice made.
        place->tapRow(2);
        shoot(place, QStringLiteral("dialog_template_place"));
    }
}

} // namespace

// The unsaved-changes mark of the preset list and the save prompt follow the
// unit's flag, with a unit that announces it and with one that only answers.
struct MarkCase {
    const char* variant;
    // Copied to announceModified in SetUp, before the unit starts.
    bool announcing;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of MarkCase.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const MarkCase& c, std::ostream* os)
{
    *os << c.variant << (c.announcing ? ", announcing" : ", only answering");
}

// Records each notice from the event bus together with the name the list shows at that moment, so
// a test can check not only that the mark appears but with which notice.
class UnsavedMarkE2E : public ::testing::TestWithParam<MarkCase>, public DialogsUnit {
public:
    void SetUp() override
    {
        announceModified = GetParam().announcing;
        startUnit(GetParam().variant);
        // A failed ASSERT in startUnit ends only that call. Without this check the lines below
        // would use a page that may not exist.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(list());
        // An empty search and the tab with all patches make every preset reachable by its index,
        // which clickRow relies on.
        PresetListSourceController::shared()->setSearchText({});
        list()->setTab(VNPresetList::AllPatch);
        ASSERT_TRUE(e2eWaitFor([this] { return list()->clickReady() && ctl().presetList.size() == 300; }));
        // The name is read while the notice is being delivered. The checks on it hold only if the
        // list has dealt with the same notice before this handler runs.
        GlobalEventBus::instance().on<VNMessageNoticeEvent>(&m_events, [this](const VNMessageNoticeEvent& e) {
            notices.append({quint32(e.address), shownName(ctl().index)});
        });
    }
    void TearDown() override
    {
        // Put back so that the setting of one case does not carry over into a later test.
        announceModified = true;
        stopUnit();
    }

    // Null while no editor page is shown. shownName copes with that and gives an empty string, but
    // clickRow needs the list to be there.
    VNPresetList* list() const { return editor().page() ? editor().page()->presetList() : nullptr; }
    // The name the list shows for preset `index`, mark included.
    QString shownName(int index) const
    {
        PresetRowsView* v = list() ? list()->allView() : nullptr;
        if (!v)
            return {};
        const PresetLineLook look = v->lookOfLine(v->lineOfIndex(index));
        return look.name + look.mark;
    }
    // What the list should show for an edited preset: a preset named Lead becomes "Lead *".
    QString marked(int index) const { return ctl().presetList.value(index).name + QStringLiteral(" *"); }
    void clickRow(int index)
    {
        PresetRowsView* v = list()->allView();
        // Scrolls the row to about 60 pixels below the top edge; for the first rows the scroll bar
        // limits the value to 0. The position is an estimate, so the click takes the line's
        // geometry after the scroll.
        v->scrollBar()->setValue(index * PresetLineGeometry::kRowHeight - 60);
        QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, v->geometryOf(v->lineOfIndex(index)).line.center());
    }
    // The preset at `index` is the unit's and the editor's, its scene reply in.
    ::testing::AssertionResult switchedTo(int index)
    {
        // All three have to hold: the editor has loaded the preset, the list takes clicks again,
        // and the unit is on the same index. Returning an AssertionResult lets the calling test
        // stop itself and print the index that was not reached.
        if (!e2eWaitFor([&] {
                return ctl().loadedPresetIndex() == index && list()->clickReady()
                       && sim.unit->withState([](vu::UnitState& s) { return s.currentPreset; }) == index;
            }))
            return ::testing::AssertionFailure() << "not switched to " << index;
        return ::testing::AssertionSuccess();
    }
    // An edit the unit counts as a change: the tempo slider to its top. The
    // first notice after the unit's confirmation is the flag, which the list
    // shows with that notice.
    void editAndSeeTheMark(int index)
    {
        sim.unit->clearRecords();
        // Emptied so that the search below finds the notices of this edit and not those of an
        // earlier one.
        notices.clear();
        VnSliderApp* tempo = toolBar()->tempo();
        QTest::mouseClick(tempo, Qt::LeftButton, {}, QPoint(int(tempo->sliderRect().right()), tempo->height() / 2));
        ASSERT_TRUE(e2eWaitFor([&] {
            for (const auto& n : notices)
                if (n.first == A::presetModified)
                    return true;
            return false;
        })) << "the flag never came";
        // Position of the first tempo confirmation, or -1 if there was none. With the notices
        // tempo, modified it becomes 0, and entry 1 must be the flag.
        qsizetype confirmed = -1;
        for (qsizetype i = 0; i < notices.size() && confirmed < 0; ++i)
            if (notices[i].first == A::sceneTempo)
                confirmed = i;
        ASSERT_GE(confirmed, 0);
        // Guards the access to the next entry, as the confirmation could be the last notice
        // received.
        ASSERT_LT(confirmed + 1, notices.size());
        EXPECT_EQ(notices[confirmed + 1].first, A::presetModified) << "within one reply of the confirmation";
        EXPECT_EQ(notices[confirmed + 1].second, marked(index));
        EXPECT_EQ(shownName(index), marked(index));
    }
    VNTipAlert* prompt() { return waitDialog<VNTipAlert>(); }

    QList<QPair<quint32, QString>> notices;

private:
    QObject m_events;
};

// One chain of switches, 20 to 21 to 22 to 23, where each one leaves a preset in a different
// state: untouched, edited and cancelled, edited and saved from the prompt, edited and saved from
// the tool bar. The steps build on each other, so their order matters.
TEST_P(UnsavedMarkE2E, TheMarkAndThePromptFollowTheUnit)
{
    ASSERT_FALSE(HasFatalFailure());
    // A preset never touched: no mark, and a switch asks nothing.
    clickRow(20);
    ASSERT_TRUE(switchedTo(20));
    EXPECT_EQ(ctl().currentPreset->change, 0);
    EXPECT_EQ(shownName(20), ctl().presetList.value(20).name);
    EXPECT_EQ(editor().routes()->routeCount(), 0);

    // An edit marks it; a switch then asks, and Cancel switches without a save.
    ASSERT_NO_FATAL_FAILURE(editAndSeeTheMark(20));
    // The file names carry only the language, so one case alone takes the pictures and the others
    // cannot overwrite them. The locale goes back to English afterwards because the prompt's text
    // is compared in English below.
    if (GetParam().announcing && QString::fromLatin1(GetParam().variant).endsWith(QStringLiteral("Stage"))) {
        for (const char* locale : {"en_US", "zh_CN"}) {
            VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
            list()->repaint();
            saveShot(list(), QStringLiteral("preset_list_unsaved_mark_%1.png").arg(QString::fromLatin1(locale).left(2)));
        }
        VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    }
    sim.unit->clearRecords();
    clickRow(21);
    VNTipAlert* ask = prompt();
    ASSERT_TRUE(ask) << "the edit would be lost silently";
    EXPECT_EQ(ask->textLabel()->text(), QStringLiteral("Previous patch has been changed, do you want to save the patch?"));
    QTest::mouseClick(ask->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(switchedTo(21));
    // Meaningful only after the switch has completed; asked earlier, it would pass simply because
    // nothing had been sent yet.
    EXPECT_TRUE(writes(A::presetSave).empty());
    EXPECT_EQ(ctl().currentPreset->change, 0);
    EXPECT_EQ(shownName(21), ctl().presetList.value(21).name) << "the next preset was never touched";

    // Edited again: OK saves where the edit came from, then switches.
    ASSERT_NO_FATAL_FAILURE(editAndSeeTheMark(21));
    // Taken while 21 is still being edited, since the switch to 22 replaces the edit state.
    const auto edited = sim.unit->withState([](vu::UnitState& s) { return s.edit.toStream(s.layout); });
    sim.unit->clearRecords();
    clickRow(22);
    ask = prompt();
    ASSERT_TRUE(ask);
    QTest::mouseClick(ask->okButton(), Qt::LeftButton);
    ASSERT_TRUE(switchedTo(22));
    // Fatal, because the next line reads the first element; it also rules out a second save.
    ASSERT_EQ(writes(A::presetSave).size(), 1u);
    EXPECT_EQ(bytes(writes(A::presetSave).front()).left(4), leBytes(21, 4));
    EXPECT_EQ(sim.unit->withState([](vu::UnitState& s) { return s.preset(21).toStream(s.layout); }), edited);
    EXPECT_EQ(shownName(22), ctl().presetList.value(22).name);

    // Saved in place from the tool bar: the mark goes, and the next switch asks nothing.
    ASSERT_NO_FATAL_FAILURE(editAndSeeTheMark(22));
    // Takes the place of the save window and answers at once with the index and name it was given,
    // so the preset is stored where it came from.
    EditToolBarSeams::instance().savePatch = [](QWidget*, const QString& name, int index, auto onSave) {
        onSave(index, name);
    };
    sim.unit->clearRecords();
    notices.clear();
    toolBar()->savePatch();
    // The seams are one shared object, so the replacement must not outlive this step. Resetting it
    // here relies on savePatch() having used it before returning.
    EditToolBarSeams::instance() = {};
    ASSERT_TRUE(e2eWaitFor([&] { return shownName(22) == ctl().presetList.value(22).name; })) << "the mark stayed";
    EXPECT_EQ(sim.unit->withState([](vu::UnitState& s) { return s.modified; }), 0);
    // The tool bar loads the saved preset again; its scene reply ends that.
    ASSERT_TRUE(e2eWaitFor([&] {
        return !writes(A::currentPresetIndex).empty()
               && std::any_of(notices.begin(), notices.end(), [](const auto& n) { return n.first == A::currentScene; });
    }));
    ASSERT_TRUE(switchedTo(22));
    EXPECT_EQ(shownName(22), ctl().presetList.value(22).name);
    // The save just made is still in the records and would break the check below that the next
    // switch stores nothing.
    sim.unit->clearRecords();
    clickRow(23);
    ASSERT_TRUE(switchedTo(23));
    EXPECT_EQ(editor().routes()->routeCount(), 0) << "a saved preset asks nothing";
    EXPECT_TRUE(writes(A::presetSave).empty());
}

// Both variants with and without the announcement, four runs of the same scenario.
INSTANTIATE_TEST_SUITE_P(Units, UnsavedMarkE2E,
                         ::testing::Values(MarkCase{"Corvane II Stage", true}, MarkCase{"Corvane II Stage", false},
                                           MarkCase{"Corvane II Stomp", true}, MarkCase{"Corvane II Stomp", false}),
                         [](const ::testing::TestParamInfo<MarkCase>& i) {
                             // gtest allows only letters, digits and underscores here and wants
                             // each name to be unique, so the variant with its spaces is cut down
                             // to one word: the first case becomes StageAnnouncing. A further
                             // variant without "Stage" in it would also be called Stomp and clash.
                             return std::string(std::string(i.param.variant).find("Stage") != std::string::npos ? "Stage" : "Stomp")
                                    + (i.param.announcing ? "Announcing" : "OnlyAnswering");
                         });

int main(int argc, char** argv)
{
    // The runner's result becomes the exit status of the process.
    return runEditorE2E(argc, argv, "kx264-editor-dialogs-e2e", socketPath());
}
