#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Views/AppStartup.h"
#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/ConnectPageController.h"
#include "Views/Connection/MainView.h"
#include "Views/Editor/VNEditorPage.h"
#include "Views/Editor/chain/EffectChainWidget.h"
#include "Views/Editor/params/VNKnobView.h"
#include "Views/Editor/picker/VNModelSelect.h"
#include "Views/Editor/toolbar/EditToolBar.h"
#include "Views/Editor/toolbar/PresetNameField.h"
#include "Views/Editor/toolbar/SceneList.h"
#include "Views/testing/EditorE2E.h"
#include "Views/testing/EditorUnitFixture.h"
#include "Widgets/controls/RotateContainer.h"
#include "Widgets/controls/VNknobCircle.h"
#include "Widgets/controls/VnSliderApp.h"
#include "Widgets/popups/ContextMenu.h"
#include "model/MessageAddress.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/PresetLayout.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/AppPreferences.h"
#include "res/VNColors.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include <QScrollArea>
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/VNDevice.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "vn_components_package/RouteHost.h"

// The editor page in the real window, driven by mouse events, against the
// simulated unit: bytes the unit received, the unit's preset against the
// editor's mirror, pixels at computed points, and screenshots.
namespace {

using A = MessageAddress;

std::string socketPath()
{
    static const std::string path = LinkSimulatedUnit::socketPath("editor-e2e");
    return path;
}

bool waitFor(const std::function<bool()>& cond, int timeoutMs = 8000) { return e2eWaitFor(cond, timeoutMs); }
void settle(int ms = 150) { e2eSettle(ms); }
QByteArray le(int v, int n) { return leBytes(v, n); }
using Editor = EditorUnderTest;

class EditorE2E : public ::testing::TestWithParam<const char*>, public EditorUnitFixture {
public:
    EditorE2E()
        : EditorUnitFixture(socketPath())
    {
    }
    void TearDown() override { stopUnit(); }
};

TEST_F(EditorE2E, SelectTurnChangeSwitchAgainstTheUnit)
{
    startUnit("Corvane II Stage");
    loadPreset();
    VNEditorPage* page = Editor::get().page();
    ASSERT_TRUE(page);

    // Select the delay slot: its knobs show the preset's values.
    QTest::mouseClick(page->chain(), Qt::LeftButton, {}, cellOfPosition(1));
    ASSERT_TRUE(waitFor([&] { return ctl().selectModelIndex == 1; }));
    QTest::mouseClick(page->chain(), Qt::LeftButton, {}, cellOfPosition(0));
    ASSERT_TRUE(waitFor([&] { return ctl().selectModelIndex == 0 && page->knobView()->slotId() == 0; }));
    settle(100);
    VNknobCircle* knob = nullptr;
    for (QWidget* w : page->knobView()->controls())
        if ((knob = qobject_cast<VNknobCircle*>(w)))
            break;
    ASSERT_TRUE(knob) << "the delay has a rotary knob";
    EXPECT_EQ(page->picker()->shownCategory(), kDelay);

    // Turn it: slotParam reaches the unit and the unit equals the mirror.
    QWidget* faceWidget = knob->face();
    const QPoint face = faceWidget->rect().center();
    QTest::mousePress(faceWidget, Qt::LeftButton, {}, face);
    for (int dy = 1; dy <= 10; ++dy)
        QTest::mouseMove(faceWidget, face - QPoint(0, dy));
    QTest::mouseRelease(faceWidget, Qt::LeftButton, {}, face - QPoint(0, 10));
    ASSERT_TRUE(waitFor([&] { return !writes(A::slotParam).empty(); }));
    EXPECT_EQ(bytes(writes(A::slotParam).front()).at(0), char(0)) << "slot 0";
    ASSERT_TRUE(waitFor([&] { return !ctl().editWritesPending() && unitEqualsMirror().isEmpty(); }))
        << unitEqualsMirror().join(";").toStdString();
    settle(200);
    ASSERT_TRUE(unitEqualsMirror().isEmpty()) << unitEqualsMirror().join(";").toStdString();

    // Change the model by a tap in the picker.
    VNModelSelect* picker = page->picker();
    const auto models = picker->shownModels();
    int target = -1;
    for (int i = 0; i < models.size() && target < 0; ++i)
        if (models[i]->code != picker->chosenModel()
            && PickerRules::canTimeSelect(ctl(), *VNModelManagerCenter::sharedInstance(), models[i].get(), picker->slotTime()))
            target = i;
    ASSERT_GE(target, 0);
    sim.unit->clearRecords();
    QTest::mouseClick(picker->modelArea(), Qt::LeftButton, {}, picker->modelRect(target).center());
    ASSERT_TRUE(waitFor([&] { return !writes(A::slotModel).empty(); }));
    const QByteArray model = bytes(writes(A::slotModel).front());
    EXPECT_EQ(model.left(2), le(0, 1) + le(kDelay, 1));
    EXPECT_EQ(model.mid(2, 4), le(models[target]->code, 4));
    ASSERT_TRUE(waitFor([&] { return unitEqualsMirror().isEmpty(); })) << unitEqualsMirror().join(";").toStdString() << [&] {
        std::string s;
        for (const auto& r : sim.unit->records())
            s += r.kind + " " + std::to_string(r.address) + " " + bytes(r).toHex().toStdString() + "\n";
        return s;
    }();
    ASSERT_TRUE(waitFor([&] { return page->knobView()->slotId() == 0 && !page->knobView()->controls().isEmpty(); }));

    // Tempo 300 in scene 0.
    sim.unit->clearRecords();
    VnSliderApp* tempo = page->toolBar()->tempo();
    QTest::mouseClick(tempo, Qt::LeftButton, {}, QPoint(int(tempo->sliderRect().right()), tempo->height() / 2));
    ASSERT_TRUE(waitFor([&] { return !writes(A::sceneTempo).empty(); }));
    EXPECT_EQ(bytes(writes(A::sceneTempo).back()), le(0, 2) + le(300, 2));

    // Switch to Scene 2: currentScene 1, the template button greys.
    sim.unit->clearRecords();
    SceneList* scenes = page->sceneList();
    QTest::mouseClick(scenes, Qt::LeftButton, {}, SceneListLogic::entryRect(1).center());
    ASSERT_TRUE(waitFor([&] { return !writes(A::currentScene).empty(); }));
    EXPECT_EQ(bytes(writes(A::currentScene).front()), le(1, 1));
    ASSERT_TRUE(waitFor([&] { return !page->toolBar()->templateButton()->enabledFlag(); }));
    ASSERT_TRUE(waitFor([&] { return sim.unit->withState([](vu::UnitState& s) { return s.currentScene; }) == 1; }));
    ASSERT_TRUE(waitFor([&] { return unitEqualsMirror().isEmpty(); })) << unitEqualsMirror().join(";").toStdString();

    // Pixels: the hovered scene entry's fill, the greyed template glyph.
    QTest::mouseMove(scenes, SceneListLogic::entryRect(2).topLeft() + QPoint(4, 4));
    settle(50);
    const QImage img = scenes->grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    const QPoint probe = SceneListLogic::entryRect(2).topLeft() + QPoint(6, 18);
    EXPECT_EQ(img.pixelColor(probe * dpr).rgb(), QColor::fromRgba(0xFF333333).rgb());
    const QPoint plain = SceneListLogic::entryRect(3).topLeft() + QPoint(6, 18);
    EXPECT_NE(img.pixelColor(plain * dpr).rgb(), QColor::fromRgba(0xFF333333).rgb());
    EditToolImageButton* tpl = page->toolBar()->templateButton();
    EXPECT_EQ(tpl->glyphColour().rgb(), QColor::fromRgba(0xFF999999).rgb());

    // Back to scene 0.
    QTest::mouseClick(scenes, Qt::LeftButton, {}, SceneListLogic::entryRect(0).center());
    ASSERT_TRUE(waitFor([&] { return page->toolBar()->templateButton()->enabledFlag(); }));
}

// A unit whose answers come late, as on a loaded machine, is not taken for a
// lost one while the link runs fast: the heartbeat's answer is waited for as
// long as with a real unit, and the page keeps working.
TEST_F(EditorE2E, ASlowUnitIsNotTakenForALostOne)
{
    startUnit("Corvane II Stage", "delay address=heartbeat ms=700 count=0");
    ASSERT_TRUE(VNDeviceManager::instance().getCurrentDevice());
    const quint64 serial = VNDeviceManager::instance().getCurrentDevice()->serial();
    int drops = 0;
    QObject watch;
    GlobalEventBus::instance().on<VNDeviceStateChangeEvent>(&watch, [&](const VNDeviceStateChangeEvent& e) {
        drops += e.status == ConnectionStatus::notConnected ? 1 : 0;
    });
    // Two heartbeats the unit answers late, a period (1.5 s here) apart: no
    // retry in between, as the first answer was on its way.
    const auto secondBeat = [&] {
        const auto beats = requests(A::heartbeat);
        return beats.size() >= 2 ? beats[1].timeMs - beats[0].timeMs : -1;
    };
    ASSERT_TRUE(waitFor([&] { return secondBeat() >= 0 || drops > 0; }, 30000));
    EXPECT_EQ(drops, 0) << "the editor dropped a unit that was only slow";
    EXPECT_GE(secondBeat(), 1000) << "a retry for an answer that was on its way";
    ASSERT_TRUE(VNDeviceManager::instance().getCurrentDevice());
    EXPECT_EQ(VNDeviceManager::instance().getCurrentDevice()->serial(), serial);
}

TEST_F(EditorE2E, TemplateMenuAndSavePatchAgainstTheUnit)
{
    startUnit("Corvane II Stage");
    loadPreset();
    VNEditorPage* page = Editor::get().page();
    ASSERT_TRUE(page);
    RouteHost* routes = Editor::get().window->routes();

    // Template "Serial" from the menu: templateSelect 4, the unit answers with
    // the routing and the mirror follows.
    ASSERT_TRUE(chooseTemplateFromMenu(QStringLiteral("Factory Template"), QStringLiteral("Serial")));
    ASSERT_TRUE(waitFor([&] { return !writes(A::templateSelect).empty(); }));
    EXPECT_EQ(routes->routeCount(), 0) << "the menu and its group close with the choice";
    EXPECT_EQ(bytes(writes(A::templateSelect).front()), le(4, 4));
    ASSERT_TRUE(waitFor([&] { return unitEqualsMirror().isEmpty(); })) << unitEqualsMirror().join(";").toStdString();
    routes->popUntilFirst();

    // Save Patch to 12 while preset 9 is current: stored there, the list entry
    // takes the name, and the unit switches to 12 afterwards.
    int offered = -1;
    EditToolBarSeams::instance().savePatch = [&](QWidget*, const QString&, int index, auto onSave) {
        offered = index;
        onSave(12, QStringLiteral("Saved E2E"));
    };
    sim.unit->clearRecords();
    page->toolBar()->savePatch();
    EditToolBarSeams::instance() = {};
    EXPECT_EQ(offered, 9);
    ASSERT_TRUE(waitFor([&] { return !writes(A::presetSave).empty(); }));
    EXPECT_EQ(bytes(writes(A::presetSave).front()).left(4), le(12, 4));
    EXPECT_EQ(ctl().presetList.value(12).name, QStringLiteral("Saved E2E"));
    ASSERT_TRUE(waitFor([&] { return !writes(A::currentPresetIndex).empty(); }));
    EXPECT_EQ(bytes(writes(A::currentPresetIndex).front()), le(12, 4));
    ASSERT_TRUE(waitFor([&] {
        return sim.unit->withState([](vu::UnitState& s) { return s.currentPreset; }) == 12 && ctl().index == 12;
    }));
}

TEST_F(EditorE2E, ModelNamesFitAndTheFontSizeRebuildsThePage)
{
    startUnit("Corvane II Stage");
    loadPreset();
    VNEditorPage* page = Editor::get().page();
    ASSERT_TRUE(page);
    VNModelSelect* picker = page->picker();
    auto namesFit = [&] {
        const QFontMetrics fm(PickerGeometry::nameFont(picker->modelArea()->font()));
        const int room = picker->modelColumn()->viewport()->width();
        QStringList cut;
        for (int c = 0; c < 16; ++c)
            for (const auto& m : VNModelManagerCenter::sharedInstance()->getModels(c, QStringLiteral("All")))
                if (m && PickerGeometry::kListTextLeft + fm.horizontalAdvance(m->getName()) + PickerGeometry::kListTextRight > room)
                    cut << m->getName();
        return cut;
    };
    EXPECT_TRUE(namesFit().isEmpty()) << namesFit().join(", ").toStdString();

    // Pixel probe: the DYN row (row 1) carries its drawn icon in the category's colour.
    {
        const QRect row = picker->categoryRowRect(1);
        const QImage img = picker->categoryColumn()->grab(QRect(row.left(), row.top(), 34, row.height())).toImage();
        int tinted = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor px = img.pixelColor(x, y);
                tinted += px.blue() > 180 && px.red() < 120;
            }
        EXPECT_GT(tinted, 5) << "the dynamics icon is drawn";
    }

    const int before = page->fontRebuildCount();
    const int knobBuilds = page->knobView()->buildCount();
    const int narrow = picker->modelColumn()->minimumWidth();
    VNFonts::applyFontSizeChoice(0);
    GlobalEventBus::instance().fire(VNFontSizeEvent());
    ASSERT_TRUE(waitFor([&] { return page->fontRebuildCount() == before + 1; }));
    settle(50);
    EXPECT_GT(picker->modelColumn()->minimumWidth(), narrow);
    EXPECT_EQ(page->toolBar()->nameField()->font().pixelSize(), qRound(VNFonts::size14));
    EXPECT_GT(page->knobView()->buildCount(), knobBuilds) << "the controls are made with the new size";
    EXPECT_TRUE(namesFit().isEmpty()) << namesFit().join(", ").toStdString();
    saveShot(Editor::get().window.get(), QStringLiteral("editor_page_large_font_en.png"));
    VNFonts::applyFontSizeChoice(1);
    GlobalEventBus::instance().fire(VNFontSizeEvent());
    ASSERT_TRUE(waitFor([&] { return page->fontRebuildCount() == before + 2; }));
    settle(50);
    EXPECT_EQ(picker->modelColumn()->minimumWidth(), narrow);

    // The model pictures in the grid, in both languages.
    const bool wasGrid = picker->grid();
    if (!wasGrid)
        picker->switchView();
    settle(50);
    saveShot(Editor::get().window.get(), QStringLiteral("editor_picker_grid_en.png"));
    VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
    GlobalEventBus::instance().fire(VNFontSizeEvent());
    settle(80);
    saveShot(Editor::get().window.get(), QStringLiteral("editor_picker_grid_zh.png"));
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    if (!wasGrid)
        picker->switchView();
}

TEST_P(EditorE2E, ScreenshotsInEnglishAndChinese)
{
    startUnit(GetParam());
    Editor& e = Editor::get();
    VNEditorPage* page = e.page();
    ASSERT_TRUE(page);
    // Select the first slot so the parameter view has controls.
    QTest::mouseClick(page->chain(), Qt::LeftButton, {}, cellOfPosition(0));
    settle(300);
    const int scenes = page->sceneList()->count();
    const QString name = QString::fromLatin1(GetParam()).section(' ', -1).toLower();
    if (name == "stomp")
        EXPECT_EQ(scenes, 3);
    saveShot(e.window.get(), QStringLiteral("editor_page_%1_en.png").arg(name));
    VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
    e.window->update();
    page->update();
    for (QWidget* w : page->findChildren<QWidget*>())
        w->update();
    settle(100);
    saveShot(e.window.get(), QStringLiteral("editor_page_%1_zh.png").arg(name));
}

INSTANTIATE_TEST_SUITE_P(Variants, EditorE2E,
                         ::testing::Values("Corvane II Stage", "Corvane II Stomp", "Corvane II MIDI"));

} // namespace

int main(int argc, char** argv)
{
    return runEditorE2E(argc, argv, "kx264-editor-e2e", socketPath());
}
