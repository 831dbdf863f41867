#include <QAbstractButton>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include "Views/Editor/presetlist/PresetListSourceController.h"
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

// The editor's dialogs in the real window, driven by mouse and keyboard,
// against the simulated unit: Save As, the save prompt, template saving and
// template select; the bytes the unit received, its state against the mirror,
// a few pixels, and screenshots in both languages.
namespace {

using A = MessageAddress;

std::string socketPath()
{
    static const std::string path = LinkSimulatedUnit::socketPath("editor-dialogs-e2e");
    return path;
}

class EditorDialogsE2E : public ::testing::Test, public EditorUnitFixture {
public:
    EditorDialogsE2E()
        : EditorUnitFixture(socketPath())
    {
    }
    void TearDown() override { stopUnit(); }

    EditToolBar* toolBar() const { return editor().page()->toolBar(); }
    template <class T>
    T* topDialog() const
    {
        Route* r = editor().routes()->topRoute();
        return r ? qobject_cast<T*>(r->content()) : nullptr;
    }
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
        e2eSettle(ContextMenu::kFadeInMs + 50);
        for (auto* e : toolBar()->openMenu()->findChildren<ContextMenuEntry*>())
            if (e->text().trimmed() == text) {
                QTest::mouseClick(e, Qt::LeftButton);
                return true;
            }
        return false;
    }
    static void typeName(QLineEdit* field, const QString& text)
    {
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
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
    std::string unitPresetName(int i)
    {
        return sim.unit->withState([i](vu::UnitState& s) { return s.preset(i).name; });
    }
};

TEST_F(EditorDialogsE2E, SaveAsStoresThePresetWhereTheUserChose)
{
    startUnit("Corvane II Stage");
    loadPreset();
    ASSERT_TRUE(clickMenuEntry(toolBar()->saveButton(), QStringLiteral("Save Patch")));
    VNPresetSaveWindow* w = waitDialog<VNPresetSaveWindow>();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->positionField()->currentText(), QStringLiteral("P02-5")) << "the place preset 9 was loaded from";
    EXPECT_EQ(w->nameField()->text(), ctl().currentPreset->info.name);
    saveShot(editor().window.get(), QStringLiteral("dialog_save_as_en.png"));

    // Pick P03-3 (index 12) from the list and type a name; "/" is refused.
    QTest::mouseClick(w->positionField(), Qt::LeftButton);
    ASSERT_TRUE(e2eWaitFor([&] { return w->positionField()->popup() != nullptr; }, 2000));
    DropdownPopup* popup = w->positionField()->popup();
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
    EXPECT_EQ(bytes(save).left(4), leBytes(12, 4));
    EXPECT_EQ(bytes(save).mid(4, 9), QByteArray("SavedE2E\0", 9));
    EXPECT_EQ(ctl().presetList.value(12).name, QStringLiteral("SavedE2E"));
    ASSERT_TRUE(e2eWaitFor([&] { return !writes(A::currentPresetIndex).empty(); }));
    const auto sw = writes(A::currentPresetIndex).front();
    EXPECT_EQ(bytes(sw), leBytes(12, 4));
    EXPECT_GE(sw.timeMs, save.timeMs) << "the switch follows the save";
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
    QTest::mouseClick(tempo, Qt::LeftButton, {}, QPoint(int(tempo->sliderRect().right()), tempo->height() / 2));
    ASSERT_TRUE(e2eWaitFor([&] { return sim.unit->withState([](vu::UnitState& s) { return int(s.modified); }) == 1; }));
    ASSERT_TRUE(e2eWaitFor([&] { return unitEqualsMirror().isEmpty(); }));
    ctl().currentPreset->change = 1; // what the unit's modified notice sets
    const auto edited = sim.unit->withState([](vu::UnitState& s) { return s.edit.toStream(s.layout); });
    sim.unit->clearRecords();

    PresetListSourceController* list = PresetListSourceController::shared();
    ASSERT_TRUE(list);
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
    const auto stored = sim.unit->withState([](vu::UnitState& s) { return s.preset(9).toStream(s.layout); });
    EXPECT_EQ(stored, edited) << "the unit stored the edits at 9";
    ASSERT_TRUE(e2eWaitFor([&] { return ctl().loadedPresetIndex() == target && unitEqualsMirror().isEmpty(); }));
}

TEST_F(EditorDialogsE2E, TemplateSaveThenSelectIt)
{
    startUnit("Corvane II Stage");
    loadPreset();
    ASSERT_TRUE(clickMenuEntry(toolBar()->saveButton(), QStringLiteral("Save Template")));
    SaveTemplateDialog* nameDialog = waitDialog<SaveTemplateDialog>();
    ASSERT_TRUE(nameDialog);
    QTest::mouseClick(nameDialog->okButton(), Qt::LeftButton);
    EXPECT_EQ(topDialog<SaveTemplateDialog>(), nameDialog) << "an empty name leaves it open";
    typeName(nameDialog->field(), QStringLiteral("Eleven Char+"));
    EXPECT_EQ(nameDialog->field()->text(), QStringLiteral("Eleven Char"));
    saveShot(editor().window.get(), QStringLiteral("dialog_template_name_en.png"));
    QTest::keyClick(nameDialog->field(), Qt::Key_Return);

    SaveTemplateLocatoinDialog* place = waitDialog<SaveTemplateLocatoinDialog>();
    ASSERT_TRUE(place);
    EXPECT_EQ(editor().routes()->routeCount(), 1) << "the name dialog closed";
    QTest::mouseClick(place->row(2), Qt::LeftButton);
    e2eSettle(30);
    EXPECT_GT(accentPixels(place->row(2), place->row(2)->boxRect()), 3) << "the chosen place's tick";
    EXPECT_EQ(accentPixels(place->row(1), place->row(1)->boxRect()), 0);
    saveShot(editor().window.get(), QStringLiteral("dialog_template_place_en.png"));
    QTest::mouseClick(place->okButton(), Qt::LeftButton);

    ASSERT_TRUE(e2eWaitFor([&] { return !writes(A::userTemplateSave).empty(); }));
    EXPECT_EQ(bytes(writes(A::userTemplateSave).front()), leBytes(7, 4) + QByteArray("Eleven Char\0", 12));
    ASSERT_TRUE(e2eWaitFor([&] { return !requests(A::userTemplateNames).empty(); }));
    EXPECT_GE(requests(A::userTemplateNames).front().timeMs, writes(A::userTemplateSave).front().timeMs);
    EXPECT_EQ(sim.unit->withState([](vu::UnitState& s) { return s.userTemplateNames[2]; }), "Eleven Char");
    ASSERT_TRUE(e2eWaitFor([&] { return editor().routes()->routeCount() == 0; }));
    ASSERT_TRUE(e2eWaitFor([&] {
        return ctl().currentPreset && ctl().currentPreset->template_.userTemplateNames.value(2) == "Eleven Char";
    }));

    // Serial first, so the saved routing is not the one on the unit already.
    sim.unit->clearRecords();
    ASSERT_TRUE(chooseTemplateFromMenu(QStringLiteral("Factory Template"), QStringLiteral("Serial")));
    ASSERT_TRUE(e2eWaitFor([&] { return !writes(A::templateSelect).empty(); }));
    ASSERT_TRUE(e2eWaitFor([&] { return unitEqualsMirror().isEmpty(); })) << unitEqualsMirror().join(";").toStdString();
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
        place->tapRow(2);
        shoot(place, QStringLiteral("dialog_template_place"));
    }
}

} // namespace

int main(int argc, char** argv)
{
    return runEditorE2E(argc, argv, "kx264-editor-dialogs-e2e", socketPath());
}
