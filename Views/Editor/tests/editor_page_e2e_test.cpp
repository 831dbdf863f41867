/*
 * Drives a live editor window with clicks, drags, wheel turns and Tab presses, and checks the
 * result at both ends: the writes and state of a simulated unit, and the mirror, widgets and
 * pixels of the editor. Each test starts its own unit through the fixture, brings a known preset
 * on it where it needs one, acts, and then polls with waitFor(), because the answers come back
 * over the link while events are processed. clearRecords() goes before an action so that writes()
 * holds only what that action caused. The window is reached through Editor::get() and outlives a
 * single test, so window size, font choice and the picker's view are put back by the tests that
 * change them.
 */
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLayout>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWindow>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Views/AppStartup.h"
#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/ConnectPageController.h"
#include "Views/Connection/MainView.h"
#include "Views/Editor/VNEditorPage.h"
#include "dialog/VNTipAlert.h"
#include "dialog/VNAlertWidget.h"
#include "Views/Editor/presetlist/PresetListSourceController.h"
#include "Views/Editor/presetlist/VNPresetList.h"
#include "Views/Editor/presetlist/PresetRowsView.h"
#include "Views/Editor/chain/EffectChainWidget.h"
#include "Views/AppBar/AppBarTab.h"
#include "Views/AppBar/VNAppBar.h"
#include "Views/Editor/nodes/EffectOperateParameterWidget.h"
#include "Views/Global/GlobalControllerWidget.h"
#include "Views/Global/ListViewCell.h"
#include "Views/Global/widgets/SettingsKitControls.h"
#include "Views/Global/widgets/SettingsRows.h"
#include "Views/Editor/params/EditModelNoteVisibility.h"
#include "Views/Editor/params/ModelNoteSlot.h"
#include "Views/Editor/params/VNKnobView.h"
#include "Views/Editor/factory/ParameterControlFactory.h"
#include "Widgets/controls/SwitchButton.h"
#include <QWheelEvent>
#include <cstring>
#include <optional>
#include "Views/Editor/presetlist/VNPresetList.h"
#include "usb_tools/thirdTools/EventBus/VNEvents.h"
#include "Widgets/controls/NumericField.h"
#include "Widgets/controls/SliderWidget.h"
#include "model/catalogue/VNKnobModel.h"
#include "model/preset/VNModelPresetControl_editsSupport.h"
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
#include "Widgets/popups/DropdownSearch.h"
#include "model/MessageAddress.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/PresetLayout.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/AppPreferences.h"
#include "res/VNColors.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include <QScrollArea>
#include <QScrollBar>
#include "vn_components_package/ScrollMotion.h"
#include "vn_components_package/ScreenAdapt.h"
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

// One string for the whole process: the fixture and main() both take the path from here and must
// agree on it.
std::string socketPath()
{
    static const std::string path = LinkSimulatedUnit::socketPath("editor-e2e");
    return path;
}

// Processes events until the condition holds or the time is up, and then gives the outcome, so a
// test has to assert on it. The condition is evaluated many times and should be cheap to repeat.
bool waitFor(const std::function<bool()>& cond, int timeoutMs = 8000) { return e2eWaitFor(cond, timeoutMs); }
void settle(int ms = 150) { e2eSettle(ms); }
// The value v laid out in n bytes, for comparing with a recorded write: le(0, 1) + le(kDelay, 1)
// is matched against the first two bytes.
QByteArray le(int v, int n) { return leBytes(v, n); }
using Editor = EditorUnderTest;

// Collects what the program would print on the terminal while it lives: every
// message of an enabled category, debug lines included.
class PrintedLines {
public:
    // The lines are cleared first, so an object sees only messages from its own lifetime. The list
    // is shared by the class, so two objects must not live at the same time.
    PrintedLines()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&PrintedLines::collect);
    }
    // Puts back the handler that was there before, which is why the object is held in a narrow
    // scope around the actions it watches.
    ~PrintedLines() { qInstallMessageHandler(m_previous); }
    // A copy would put the previous handler back a second time, at a moment when another one may
    // be installed.
    PrintedLines(const PrintedLines&) = delete;
    PrintedLines& operator=(const PrintedLines&) = delete;
    QStringList lines() const { return s_lines; }

private:
    // Static, because Qt takes a plain function as its message handler and passes no object along.
    // The category can be null and then counts as empty.
    static void collect(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        s_lines << QString::fromUtf8(context.category ? context.category : "") + QStringLiteral(": ") + text;
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// The fixture takes a parameter for the screenshot test at the end, which runs once per unit name.
// The TEST_F cases use the same class without one and must not call GetParam().
class EditorE2E : public ::testing::TestWithParam<const char*>, public EditorUnitFixture {
public:
    EditorE2E()
        : EditorUnitFixture(socketPath())
    {
    }
    // googletest calls this after a failed ASSERT too, so the unit is stopped and the next test
    // can start its own.
    void TearDown() override { stopUnit(); }
};

// Follows one editing session from slot to knob, model, tempo and scene. After the steps that
// change the preset it waits until unitEqualsMirror() lists no difference between the two sides.
TEST_F(EditorE2E, SelectTurnChangeSwitchAgainstTheUnit)
{
    startUnit("Corvane II Stage");
    loadPreset();
    VNEditorPage* page = Editor::get().page();
    ASSERT_TRUE(page);

    // Select the delay slot: its knobs show the preset's values.
    QTest::mouseClick(page->chain(), Qt::LeftButton, {}, cellOfPosition(1));
    ASSERT_TRUE(waitFor([&] { return ctl().selectModelIndex == 1; }));
    // Position 1 was tapped first so that this tap changes the selection, whichever slot was
    // selected at the start.
    QTest::mouseClick(page->chain(), Qt::LeftButton, {}, cellOfPosition(0));
    // The selection and the parameter view are awaited together, since the view must have followed
    // to slot 0 before its controls are read.
    ASSERT_TRUE(waitFor([&] { return ctl().selectModelIndex == 0 && page->knobView()->slotId() == 0; }));
    settle(100);
    VNknobCircle* knob = nullptr;
    // Leaves the loop with the first rotary knob. If there is none, the last failed cast leaves
    // null and the assertion below reports it.
    for (QWidget* w : page->knobView()->controls())
        if ((knob = qobject_cast<VNknobCircle*>(w)))
            break;
    ASSERT_TRUE(knob) << "the delay has a rotary knob";
    EXPECT_EQ(page->picker()->shownCategory(), kDelay);

    // Turn it: slotParam reaches the unit and the unit equals the mirror.
    // With the logging rules a user has by default, the drag and the unit's
    // answers print nothing.
    QWidget* faceWidget = knob->face();
    const QPoint face = faceWidget->rect().center();
    {
        // Lives only for this block, so the lines collected are those of the drag and the unit's
        // answers, and the normal output is back for the rest of the test.
        const PrintedLines printed;
        QTest::mousePress(faceWidget, Qt::LeftButton, {}, face);
        // Ten moves of one pixel upwards, as a hand would make them, rather than a single jump.
        for (int dy = 1; dy <= 10; ++dy)
            QTest::mouseMove(faceWidget, face - QPoint(0, dy));
        QTest::mouseRelease(faceWidget, Qt::LeftButton, {}, face - QPoint(0, 10));
        // Two waits are needed: right after the release nothing may have reached the unit yet, and
        // after the first write others can still be on their way.
        ASSERT_TRUE(waitFor([&] { return !writes(A::slotParam).empty(); }));
        ASSERT_TRUE(waitFor([&] { return !ctl().editWritesPending(); }));
        settle(100);
        EXPECT_TRUE(printed.lines().isEmpty()) << printed.lines().join('\n').toStdString();
    }
    EXPECT_EQ(bytes(writes(A::slotParam).front()).at(0), char(0)) << "slot 0";
    ASSERT_TRUE(waitFor([&] { return !ctl().editWritesPending() && unitEqualsMirror().isEmpty(); }))
        << unitEqualsMirror().join(";").toStdString();
    // The comparison is made again after a pause, so that a late answer which changes either side
    // is noticed as well.
    settle(200);
    ASSERT_TRUE(unitEqualsMirror().isEmpty()) << unitEqualsMirror().join(";").toStdString();

    // Change the model by a tap in the picker.
    VNModelSelect* picker = page->picker();
    // Looks for the first model other than the chosen one that canTimeSelect() accepts for this
    // slot's time. A tap on a refused model would write nothing and the wait below would run out.
    const auto models = picker->shownModels();
    int target = -1;
    for (int i = 0; i < models.size() && target < 0; ++i)
        if (models[i]->code != picker->chosenModel()
            && PickerRules::canTimeSelect(ctl(), *VNModelManagerCenter::sharedInstance(), models[i].get(), picker->slotTime()))
            target = i;
    ASSERT_GE(target, 0);
    // Drops the knob writes from the records, so that front() below is the write of this tap.
    sim.unit->clearRecords();
    QTest::mouseClick(picker->modelArea(), Qt::LeftButton, {}, picker->modelRect(target).center());
    ASSERT_TRUE(waitFor([&] { return !writes(A::slotModel).empty(); }));
    const QByteArray model = bytes(writes(A::slotModel).front());
    // The write starts with the slot and the category in one byte each, followed by the model's
    // code in four bytes.
    EXPECT_EQ(model.left(2), le(0, 1) + le(kDelay, 1));
    EXPECT_EQ(model.mid(2, 4), le(models[target]->code, 4));
    // On failure the message lists each record the unit kept; googletest evaluates the streamed
    // part only when the assertion fails.
    ASSERT_TRUE(waitFor([&] { return unitEqualsMirror().isEmpty(); })) << unitEqualsMirror().join(";").toStdString() << [&] {
        std::string s;
        for (const auto& r : sim.unit->records())
            s += r.kind + " " + std::to_string(r.address) + " " + bytes(r).toHex().toStdString() + "\n";
        return s;
    }();
    // The next steps rely on a finished page, so the test waits until the view for the new model
    // has its controls.
    ASSERT_TRUE(waitFor([&] { return page->knobView()->slotId() == 0 && !page->knobView()->controls().isEmpty(); }));

    // Tempo 300 in scene 0.
    sim.unit->clearRecords();
    VnSliderApp* tempo = page->toolBar()->tempo();
    // A click at the right end of the track asks for the highest tempo, 300.
    QTest::mouseClick(tempo, Qt::LeftButton, {}, QPoint(int(tempo->sliderRect().right()), tempo->height() / 2));
    ASSERT_TRUE(waitFor([&] { return !writes(A::sceneTempo).empty(); }));
    // Takes the last write, as the slider may send more than one on the way. The first two bytes
    // are the scene, the next two the tempo.
    EXPECT_EQ(bytes(writes(A::sceneTempo).back()), le(0, 2) + le(300, 2));

    // Switch to Scene 2: currentScene 1, the template button greys.
    sim.unit->clearRecords();
    SceneList* scenes = page->sceneList();
    // Entries count from 0, so entry 1 is the second scene and the unit receives the number 1.
    QTest::mouseClick(scenes, Qt::LeftButton, {}, SceneListLogic::entryRect(1).center());
    ASSERT_TRUE(waitFor([&] { return !writes(A::currentScene).empty(); }));
    EXPECT_EQ(bytes(writes(A::currentScene).front()), le(1, 1));
    ASSERT_TRUE(waitFor([&] { return !page->toolBar()->templateButton()->enabledFlag(); }));
    // Asks the unit's own state too: the recorded write shows that the message came, this shows
    // that the unit acted on it.
    ASSERT_TRUE(waitFor([&] { return sim.unit->withState([](vu::UnitState& s) { return s.currentScene; }) == 1; }));
    ASSERT_TRUE(waitFor([&] { return unitEqualsMirror().isEmpty(); })) << unitEqualsMirror().join(";").toStdString();

    // Pixels: the hovered scene entry's fill, the greyed template glyph.
    QTest::mouseMove(scenes, SceneListLogic::entryRect(2).topLeft() + QPoint(4, 4));
    settle(50);
    // The picture is in device pixels while the entry rectangles are in widget units, so the probe
    // points are multiplied by the pixel ratio.
    const QImage img = scenes->grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    const QPoint probe = SceneListLogic::entryRect(2).topLeft() + QPoint(6, 18);
    EXPECT_EQ(img.pixelColor(probe * dpr).rgb(), QColor::fromRgba(0xFF333333).rgb());
    // The next entry is probed at the same offset as a control: without it, a fill that covers the
    // whole list would pass as well.
    const QPoint plain = SceneListLogic::entryRect(3).topLeft() + QPoint(6, 18);
    EXPECT_NE(img.pixelColor(plain * dpr).rgb(), QColor::fromRgba(0xFF333333).rgb());
    EditToolImageButton* tpl = page->toolBar()->templateButton();
    EXPECT_EQ(tpl->glyphColour().rgb(), QColor::fromRgba(0xFF999999).rgb());

    // Back to scene 0.
    QTest::mouseClick(scenes, Qt::LeftButton, {}, SceneListLogic::entryRect(0).center());
    // Leaves the unit in scene 0, and shows that the template button comes back with it.
    ASSERT_TRUE(waitFor([&] { return page->toolBar()->templateButton()->enabledFlag(); }));
}

// A tempo-sync switch turned in the editor, or reported by the unit, gives
// its partner knob the note-value form at once: the knob shows a note value
// and its next turn writes a note index (0 to 10); the switch turned off gives
// the knob back its own form.
TEST_F(EditorE2E, ATempoSyncSwitchGivesItsPartnerTheNoteValueFormAtOnce)
{
    // The model is placed in two slots, so that the test can tell a form kept per slot from one
    // shared by the model.
    constexpr int kMod = 9;
    constexpr int kThruZeroFlanger = 201326601; // Rate (0) synced by the switch Sync (6)
    startUnit("Corvane II Stage");
    ASSERT_TRUE(selectPreset(
        9,
        [&](vu::UnitPreset& p) {
            LinkSimulatedUnit::emptyChainInSlotOrder(p);
            LinkSimulatedUnit::placeModel(p, 0, kMod, kThruZeroFlanger);
            LinkSimulatedUnit::placeModel(p, 1, kMod, kThruZeroFlanger);
            // Turns each slot on in each scene.
            std::fill(p.states.begin(), p.states.end(), 1);
            // Each scene gets the same start, a rate of 3.5 with the switch at 0, so the text
            // expected first is 3.50Hz whichever scene is current.
            for (int scene = 0; scene < p.sceneCount(); ++scene) {
                for (int slot : {0, 1}) {
                    p.params[p.paramIndex(scene, slot, 0)] = vu::UnitPreset::bits(3.5f);
                    p.params[p.paramIndex(scene, slot, 6)] = vu::UnitPreset::bits(0.0f);
                }
            }
        },
        [this] { return unitEqualsMirror(); }));
    VNEditorPage* page = Editor::get().page();
    ASSERT_TRUE(page);
    QTest::mouseClick(page->chain(), Qt::LeftButton, {}, cellOfPosition(0));
    ASSERT_TRUE(waitFor([&] { return ctl().selectModelIndex == 0 && page->knobView()->slotId() == 0; }));
    // Searches by parameter id on each call and keeps no pointer, because the view can make its
    // controls again when the switch changes the form.
    const auto control = [&](int id) -> QWidget* {
        for (QWidget* w : page->knobView()->controls())
            if (ParameterControlFactory::knobIdOf(w) == id)
                return w;
        return nullptr;
    };
    const auto rate = [&] { return qobject_cast<VNknobCircle*>(control(0)); };
    const auto rateText = [&] { return rate() ? rate()->field()->text() : QString(); };
    // An ASSERT inside a lambda leaves only the lambda; the wait for the new text that follows
    // each call then stops the test.
    const auto clickSync = [&] {
        SwitchButton* sync = control(6) ? control(6)->findChild<SwitchButton*>() : nullptr;
        ASSERT_NE(sync, nullptr);
        QTest::mouseClick(sync, Qt::LeftButton, {}, sync->imageRect().center().toPoint());
    };
    // One notch up on the Rate knob; the value the unit received.
    const auto turnRate = [&]() -> std::optional<float> {
        // The switch's own write is through first.
        if (!waitFor([&] { return !ctl().editWritesPending(); }))
            return std::nullopt;
        settle(50);
        // Comes after the pending writes are through; cleared any earlier, the switch's own write
        // could be taken for the knob's.
        sim.unit->clearRecords();
        RotateContainer* face = rate() ? rate()->face() : nullptr;
        if (!face)
            return std::nullopt;
        const QPointF pos(face->width() / 2.0, face->height() / 2.0);
        // A wheel delta of 120 is one notch in Qt. The event carries both local and global
        // positions, as a real one does.
        QWheelEvent e(pos, face->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(face, &e);
        if (!waitFor([&] { return !writes(A::slotParam).empty(); })) {
            ADD_FAILURE() << "no write after the turn; the knob shows " << rateText().toStdString();
            return std::nullopt;
        }
        // Layout of the write: slot in two bytes, parameter in two, then a four-byte float, so
        // fewer than 8 bytes cannot be read. Only slot 0, parameter 0 is accepted.
        const QByteArray b = bytes(writes(A::slotParam).back());
        if (b.size() < 8 || b.left(4) != le(0, 2) + le(0, 2)) {
            ADD_FAILURE() << "a write to another parameter: " << b.toHex().toStdString();
            return std::nullopt;
        }
        float v = 0;
        // Copied byte by byte because the data has no guaranteed alignment for a float.
        std::memcpy(&v, b.constData() + 4, 4);
        return v;
    };
    // A whole number from 0 to 10: 8.0 passes, 1.3 does not. This tells the note form from the Hz
    // form by the written value alone.
    const auto isNoteIndex = [](float v) { return v >= 0 && v <= 10 && v == std::trunc(v); };
    ASSERT_EQ(rateText(), QStringLiteral("3.50Hz"));

    // On in the editor: the note value at once, and a turn writes a note index.
    clickSync();
    ASSERT_TRUE(waitFor([&] { return rateText() == QStringLiteral("1/8"); })) << rateText().toStdString();
    const std::optional<float> turned = turnRate();
    ASSERT_TRUE(turned.has_value());
    EXPECT_TRUE(isNoteIndex(*turned)) << *turned;
    // One notch moves the index by one, so 1/8 stands at index 7 and the turn gives 8, which the
    // knob then shows as 1/8D.
    EXPECT_EQ(*turned, 8.0f) << "one note further than 1/8";
    ASSERT_TRUE(waitFor([&] { return rateText() == QStringLiteral("1/8D"); })) << rateText().toStdString();
    ASSERT_TRUE(waitFor([&] { return !ctl().editWritesPending() && unitEqualsMirror().isEmpty(); }))
        << unitEqualsMirror().join(";").toStdString();

    // The same model in the next slot, its switch off: its own form there, and
    // the note values again back in the first slot.
    QTest::mouseClick(page->chain(), Qt::LeftButton, {}, cellOfPosition(1));
    // The first slot's switch is on by now. If the form were kept with the model, this slot would
    // show a note value as well.
    ASSERT_TRUE(waitFor([&] { return page->knobView()->slotId() == 1; }));
    ASSERT_TRUE(waitFor([&] { return rateText() == QStringLiteral("3.50Hz"); })) << rateText().toStdString();
    QTest::mouseClick(page->chain(), Qt::LeftButton, {}, cellOfPosition(0));
    ASSERT_TRUE(waitFor([&] { return page->knobView()->slotId() == 0; }));
    ASSERT_TRUE(waitFor([&] { return rateText() == QStringLiteral("1/8D"); })) << rateText().toStdString();

    // The page rebuilt in either language, at the smallest and largest font
    // and window sizes, shows the note value too.
    AppWindow* window = Editor::get().window.get();
    // The earlier setting is kept to be put back, as the window must be resizable for the sizes
    // below.
    const bool resizable = window->isResizable();
    window->setResizable(true);
    // The event goes last, so that whoever answers it finds the preference and the font sizes
    // already changed.
    const auto setFont = [](int choice) {
        AppPreferences::instance().setFontSize(choice);
        VNFonts::applyFontSizeChoice(choice);
        GlobalEventBus::instance().fire(VNFontSizeEvent());
    };
    for (const char* lang : {"en", "zh"}) {
        VNLocalizations::setCurrentLocale(QLatin1String(lang) == QLatin1String("zh") ? QStringLiteral("zh_CN")
                                                                                     : QStringLiteral("en_US"));
        // Choice 2 is the smallest font and 0 the largest; 1, set again after the loops, is the
        // middle one.
        for (const auto& font : {std::pair<int, const char*>{2, "min"}, std::pair<int, const char*>{0, "max"}}) {
            setFont(font.first);
            for (const QSize size : {QSize(1300, 740), QSize(1920, 1080)}) {
                window->resize(size);
                settle(300);
                // The page is asked for again after each change, so that the checks read the page
                // shown now and not a pointer from before.
                page = Editor::get().page();
                ASSERT_TRUE(page);
                ASSERT_TRUE(waitFor([&] { return rateText() == QStringLiteral("1/8D"); }))
                    << lang << " " << font.second << " " << size.width() << ": " << rateText().toStdString();
                saveShot(window, QStringLiteral("looks_tempo_sync_%1_%2_%3.png")
                                     .arg(QLatin1String(lang), QLatin1String(font.second))
                                     .arg(size.width()));
            }
        }
    }
    // Back to the middle font, English and 1300 x 740 before the switch is clicked again, so the
    // steps below run on the layout they started with.
    setFont(1);
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    window->resize(1300, 740);
    window->setResizable(resizable);
    settle(200);
    page = Editor::get().page();
    ASSERT_TRUE(page);

    // Off in the editor: the knob's own form again, at its own default.
    clickSync();
    // The knob shows the default of its Hz form, not the 3.50 the preset started with.
    ASSERT_TRUE(waitFor([&] { return rateText() == QStringLiteral("1.20Hz"); })) << rateText().toStdString();
    const std::optional<float> hz = turnRate();
    ASSERT_TRUE(hz.has_value());
    EXPECT_GT(*hz, 1.2f) << "a turn up from 1.20Hz";
    // Being above 1.2 is not enough, as a note index such as 8 would pass too; the value must also
    // lie between whole numbers.
    EXPECT_FALSE(isNoteIndex(*hz)) << *hz << ": a value of the Hz form, between two note indexes";
    ASSERT_TRUE(waitFor([&] { return !ctl().editWritesPending(); }));

    // On, reported by the unit: the same.
    ASSERT_TRUE(sim.unit->turnKnobOnUnit(0, 6, 1.0f));
    // The mirror is awaited before the text, so that a failure tells a lost report from a knob
    // that did not follow.
    ASSERT_TRUE(waitFor([&] { return ctl().getAlgParamValue(ctl().scene, 0, 6) == 1.0; }));
    ASSERT_TRUE(waitFor([&] { return rateText() == QStringLiteral("1/8"); })) << rateText().toStdString();
    const std::optional<float> reported = turnRate();
    ASSERT_TRUE(reported.has_value());
    EXPECT_TRUE(isNoteIndex(*reported)) << *reported;
    // Off, reported by the unit.
    ASSERT_TRUE(sim.unit->turnKnobOnUnit(0, 6, 0.0f));
    // Only the unit of the text is checked here, not the number before it.
    ASSERT_TRUE(waitFor([&] { return rateText().endsWith(QStringLiteral("Hz")); })) << rateText().toStdString();
}

// A unit whose answers come late, as on a loaded machine, is not taken for a
// lost one while the link runs fast: the heartbeat's answer is waited for as
// long as with a real unit, and the page keeps working.
TEST_F(EditorE2E, ASlowUnitIsNotTakenForALostOne)
{
    // The unit holds back its heartbeat answers for 700 ms, which is late but still within the 1.5
    // s period.
    startUnit("Corvane II Stage", "delay address=heartbeat ms=700 count=0");
    ASSERT_TRUE(VNDeviceManager::instance().getCurrentDevice());
    // Compared at the end: a device that was dropped and found again in between could otherwise
    // look like an unbroken connection.
    const quint64 serial = VNDeviceManager::instance().getCurrentDevice()->serial();
    int drops = 0;
    QObject watch;
    // Counts each notice of a lost connection, so even a short drop that heals by itself fails the
    // test.
    GlobalEventBus::instance().on<VNDeviceStateChangeEvent>(&watch, [&](const VNDeviceStateChangeEvent& e) {
        drops += e.status == ConnectionStatus::notConnected ? 1 : 0;
    });
    // Two heartbeats the unit answers late, a period (1.5 s here) apart: no
    // retry in between, as the first answer was on its way.
    const auto secondBeat = [&] {
        const auto beats = requests(A::heartbeat);
        return beats.size() >= 2 ? beats[1].timeMs - beats[0].timeMs : -1;
    };
    // Also ends on a drop, so a failure shows at once and not after the full 30 seconds.
    ASSERT_TRUE(waitFor([&] { return secondBeat() >= 0 || drops > 0; }, 30000));
    EXPECT_EQ(drops, 0) << "the editor dropped a unit that was only slow";
    // A regular second beat comes about 1500 ms after the first, a retry sooner; the limit of 1000
    // leaves 500 ms for a loaded machine.
    EXPECT_GE(secondBeat(), 1000) << "a retry for an answer that was on its way";
    ASSERT_TRUE(VNDeviceManager::instance().getCurrentDevice());
    EXPECT_EQ(VNDeviceManager::instance().getCurrentDevice()->serial(), serial);
}

// Checks two actions that change more than a slot: a template, where the unit sends back a new
// routing, and a save to another preset, where the unit has to end up on the preset saved to.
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
    // A route left open would lie over the page and take the clicks meant for it.
    EXPECT_EQ(routes->routeCount(), 0) << "the menu and its group close with the choice";
    EXPECT_EQ(bytes(writes(A::templateSelect).front()), le(4, 4));
    ASSERT_TRUE(waitFor([&] { return unitEqualsMirror().isEmpty(); })) << unitEqualsMirror().join(";").toStdString();
    routes->popUntilFirst();

    // Save Patch to 12 while preset 9 is current: stored there, the list entry
    // takes the name, and the unit switches to 12 afterwards.
    int offered = -1;
    // Stands in for the save dialog: it notes the preset number it was offered and answers at once
    // with 12 and a new name.
    EditToolBarSeams::instance().savePatch = [&](QWidget*, const QString&, int index, auto onSave) {
        offered = index;
        onSave(12, QStringLiteral("Saved E2E"));
    };
    sim.unit->clearRecords();
    page->toolBar()->savePatch();
    // The seam holds a reference to a local variable, so it is taken out right after the call. It
    // has run by then, which the check of the offered number relies on.
    EditToolBarSeams::instance() = {};
    EXPECT_EQ(offered, 9);
    ASSERT_TRUE(waitFor([&] { return !writes(A::presetSave).empty(); }));
    // Only the preset number in the first four bytes is compared; the rest of the write is left
    // out of the check.
    EXPECT_EQ(bytes(writes(A::presetSave).front()).left(4), le(12, 4));
    EXPECT_EQ(ctl().presetList.value(12).name, QStringLiteral("Saved E2E"));
    ASSERT_TRUE(waitFor([&] { return !writes(A::currentPresetIndex).empty(); }));
    EXPECT_EQ(bytes(writes(A::currentPresetIndex).front()), le(12, 4));
    // Both ends must reach 12: the unit by its current preset, the editor by its own index.
    ASSERT_TRUE(waitFor([&] {
        return sim.unit->withState([](vu::UnitState& s) { return s.currentPreset; }) == 12 && ctl().index == 12;
    }));
}

// Checks the layout before and after a font change, and that going back to the middle size
// restores the column width exactly.
TEST_F(EditorE2E, ModelNamesFitAndTheFontSizeRebuildsThePage)
{
    startUnit("Corvane II Stage");
    loadPreset();
    VNEditorPage* page = Editor::get().page();
    ASSERT_TRUE(page);
    VNModelSelect* picker = page->picker();
    // Returns the names that do not fit, so an empty list is the good case and a failure prints
    // the culprits. The font is read on each call, which lets the same check run again after the
    // font has changed.
    auto namesFit = [&] {
        const QFontMetrics fm(PickerGeometry::nameFont(picker->modelArea()->font()));
        const int room = picker->modelColumn()->viewport()->width();
        QStringList cut;
        // A name fits if the left inset, its width and the right inset together are no wider than
        // the visible column.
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
        // Only the first 34 pixels of the row are taken, where the icon stands, so the text beside
        // it cannot add to the count.
        const QImage img = picker->categoryColumn()->grab(QRect(row.left(), row.top(), 34, row.height())).toImage();
        int tinted = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor px = img.pixelColor(x, y);
                // The comparison adds 1 for each clearly blue pixel: strong blue with little red.
                tinted += px.blue() > 180 && px.red() < 120;
            }
        EXPECT_GT(tinted, 5) << "the dynamics icon is drawn";
    }

    // The starting numbers are kept because the page is shared and may have been rebuilt by
    // earlier tests.
    const int before = page->fontRebuildCount();
    const int knobBuilds = page->knobView()->buildCount();
    const int narrow = picker->modelColumn()->minimumWidth();
    VNFonts::applyFontSizeChoice(0);
    GlobalEventBus::instance().fire(VNFontSizeEvent());
    // The rebuild is awaited through its counter; the sizes below would otherwise be read from the
    // old layout.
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
    // The event is sent again without a new size: it makes the page build its texts anew in the
    // language just set.
    GlobalEventBus::instance().fire(VNFontSizeEvent());
    settle(80);
    saveShot(Editor::get().window.get(), QStringLiteral("editor_picker_grid_zh.png"));
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    if (!wasGrid)
        picker->switchView();
}

// NONE on an empty slot is the row already shown: a tap only resets the
// filter. Nothing reaches the unit, the preset stays unmarked, and switching
// presets then asks nothing. NONE on a slot with a model still empties it.
TEST_F(EditorE2E, NoneOnAnEmptySlotSendsNothing)
{
    startUnit("Corvane II Stage");
    loadPreset();  // slots 0 and 1 hold models, 2 and on are empty
    VNEditorPage* page = Editor::get().page();
    ASSERT_TRUE(page);
    VNModelSelect* picker = page->picker();
    QTest::mouseClick(page->chain(), Qt::LeftButton, {}, cellOfPosition(2));
    ASSERT_TRUE(waitFor([&] { return ctl().selectModelIndex == 2 && picker->slot() == 2; }));
    // Category -1 stands for an empty slot, here and in the write further down.
    ASSERT_EQ(picker->shownCategory(), -1);
    // The traffic caused by the selection must be over before the records are cleared, or it would
    // be counted against the tap.
    settle(200);
    sim.unit->clearRecords();
    // Row 0 of the category column is NONE; the categories follow from row 1.
    QTest::mouseClick(picker->categoryColumn(), Qt::LeftButton, {}, picker->categoryRowRect(0).center());
    // There is nothing to wait for when no write is expected, so a fixed time passes before the
    // count is read.
    settle(400);
    EXPECT_EQ(writeCount(), 0) << [&] {
        std::string s;
        for (const auto& r : sim.unit->records())
            s += r.kind + " " + std::to_string(r.address) + " " + bytes(r).toHex().toStdString() + "\n";
        return s;
    }();
    EXPECT_EQ(ctl().currentPreset->change, 0) << "the preset list would show it with \" *\"";
    EXPECT_EQ(picker->shownCategory(), -1);
    EXPECT_EQ(picker->filter(), QStringLiteral("All"));
    EXPECT_TRUE(unitEqualsMirror().isEmpty()) << unitEqualsMirror().join(";").toStdString();

    // The slot with the delay: NONE empties it with one write.
    QTest::mouseClick(page->chain(), Qt::LeftButton, {}, cellOfPosition(0));
    ASSERT_TRUE(waitFor([&] { return picker->shownCategory() == kDelay; }));
    settle(200);
    sim.unit->clearRecords();
    QTest::mouseClick(picker->categoryColumn(), Qt::LeftButton, {}, picker->categoryRowRect(0).center());
    ASSERT_TRUE(waitFor([&] { return writes(A::slotModel).size() == 1; }));
    // Slot 0, then -1 for the category in one byte and -1 for the model in four, and a last byte
    // of 1: seven bytes in all.
    EXPECT_EQ(bytes(writes(A::slotModel).front()), le(0, 1) + le(-1, 1) + le(-1, 4) + le(1, 1));
    ASSERT_TRUE(waitFor([&] { return !ctl().editWritesPending() && unitEqualsMirror().isEmpty(); }))
        << unitEqualsMirror().join(";").toStdString();
}

// NONE on a slot that holds a model writes slotModel alone. The unit and the
// mirror then agree: the slot is empty, on in this scene and follows scene 0
// again; its parameters stay as they were; the quick knob and the pedal aimed
// at its position keep the position and restart at parameter 0, while those
// aimed elsewhere keep theirs. Choosing a model again agrees as well.
TEST_F(EditorE2E, NoneOnAHeldSlotLeavesUnitAndMirrorEqual)
{
    startUnit("Corvane II Stage");
    const vu::Catalogue& cat = sim.unit->catalogue();
    ASSERT_TRUE(selectPreset(9, [&](vu::UnitPreset& p) {
        LinkSimulatedUnit::emptyChainInSlotOrder(p);
        LinkSimulatedUnit::placeModel(p, 0, kDelay, cat.category(kDelay)->models.front().code);
        LinkSimulatedUnit::placeModel(p, 1, 0, cat.category(0)->models.front().code);
        std::fill(p.states.begin(), p.states.end(), 1);
        // Quick knob 0 aims at position 0, parameter 5, and knob 1 at position 1, parameter 4; the
        // third aims at nothing. The two pedals are set up the same way with parameters 3 and 2.
        p.knobObj = {0, 1, -1};
        p.knobParam = {5, 4, -1};
        p.expTarget[0] = 0;
        p.expParam[0] = 3;
        p.expTarget[1] = 1;
        p.expParam[1] = 2;
    }, [this] { return unitEqualsMirror(); }));
    // Hands back a copy of the preset, so the values can be compared at leisure while the unit
    // goes on working.
    const auto unitPreset = [&] { return sim.unit->withState([](vu::UnitState& s) { return s.edit; }); };
    // Taken before the tap; the parameters and the scene use are compared with it afterwards.
    const vu::UnitPreset before = unitPreset();
    VNEditorPage* page = Editor::get().page();
    ASSERT_TRUE(page);
    VNModelSelect* picker = page->picker();
    QTest::mouseClick(page->chain(), Qt::LeftButton, {}, cellOfPosition(0));
    ASSERT_TRUE(waitFor([&] { return picker->shownCategory() == kDelay; }));
    settle(200);
    sim.unit->clearRecords();

    QTest::mouseClick(picker->categoryColumn(), Qt::LeftButton, {}, picker->categoryRowRect(0).center());
    ASSERT_TRUE(waitFor([&] { return !ctl().editWritesPending() && writes(A::slotModel).size() == 1; }));
    ASSERT_TRUE(waitFor([&] { return unitEqualsMirror().isEmpty(); })) << unitEqualsMirror().join(";").toStdString();
    // One write in total, so the knob and pedal changes checked below were not sent by the editor:
    // the unit makes them itself and the mirror has to make the same ones.
    EXPECT_EQ(writeCount(), 1);
    EXPECT_EQ(bytes(writes(A::slotModel).front()), le(0, 1) + le(-1, 1) + le(-1, 4) + le(1, 1));
    vu::UnitPreset after = unitPreset();
    EXPECT_EQ(after.mod[0], -1);
    EXPECT_EQ(after.alg[0], -1);
    EXPECT_EQ(after.states[after.stateIndex(0, 0)], 1);
    // Emptying the slot leaves its parameter values in the preset, checked here for scene 0.
    for (int k = 0; k < vu::UnitPreset::kParams; ++k)
        EXPECT_EQ(after.params[after.paramIndex(0, 0, k)], before.params[before.paramIndex(0, 0, k)]) << "parameter " << k;
    // The targets stay {0, 1, -1}, while the parameters go from {5, 4, -1} to {0, 4, -1}: only the
    // knob aimed at the emptied position restarts.
    EXPECT_EQ(after.knobObj, (std::array<int8_t, 3>{0, 1, -1}));
    EXPECT_EQ(after.knobParam, (std::vector<int8_t>{0, 4, -1}));
    EXPECT_EQ(after.expTarget[0], 0);
    EXPECT_EQ(after.expParam[0], 0);
    EXPECT_EQ(after.expTarget[1], 1);
    EXPECT_EQ(after.expParam[1], 2);
    EXPECT_EQ(after.sceneUsed, before.sceneUsed);

    // The delay again, from its category row.
    sim.unit->clearRecords();
    // Category c stands in row c + 1, since row 0 is NONE.
    const QRect delayRow = picker->categoryRowRect(kDelay + 1);
    // The row may be scrolled out of sight, and a click has to land on a visible part of the
    // column.
    picker->categoryScrollArea()->ensureVisible(0, delayRow.center().y(), 0, 40);
    settle(100);
    QTest::mouseClick(picker->categoryColumn(), Qt::LeftButton, {}, delayRow.center());
    ASSERT_TRUE(waitFor([&] { return !ctl().editWritesPending() && writes(A::slotModel).size() == 1; }));
    ASSERT_TRUE(waitFor([&] { return unitEqualsMirror().isEmpty(); })) << unitEqualsMirror().join(";").toStdString();
    EXPECT_EQ(writeCount(), 1);
    after = unitPreset();
    EXPECT_EQ(after.mod[0], kDelay);
    EXPECT_EQ(after.sceneUsed, before.sceneUsed);
}

// In the editor's window a cabinet whose name the grid cuts in the middle
// shows its whole name when the pointer rests on it.
TEST_F(EditorE2E, AGridNameCutInTheMiddleShowsWholeOnHover)
{
    startUnit("Corvane II Stage");
    loadPreset();
    VNEditorPage* page = Editor::get().page();
    ASSERT_TRUE(page);
    VNModelSelect* picker = page->picker();
    const bool wasGrid = picker->grid();
    if (!wasGrid)
        picker->switchView();
    // Position 2 is empty in the loaded preset, so the category chosen next comes from the picker
    // and not from the slot.
    QTest::mouseClick(page->chain(), Qt::LeftButton, {}, cellOfPosition(2));
    ASSERT_TRUE(waitFor([&] { return picker->slot() == 2; }));
    const auto cats = picker->categories();
    int irRow = -1;
    // The list can hold null entries, so each is checked before its index is read.
    for (int row = 0; row < cats.size(); ++row)
        if (cats[row] && cats[row]->index == PickerRules::kIrCategory)
            irRow = row;
    ASSERT_GE(irRow, 0);
    picker->categoryScrollArea()->ensureVisible(0, picker->categoryRowRect(irRow).center().y(), 0, 40);
    settle(100);
    QTest::mouseClick(picker->categoryColumn(), Qt::LeftButton, {}, picker->categoryRowRect(irRow).center());
    ASSERT_TRUE(waitFor([&] { return picker->shownCategory() == PickerRules::kIrCategory; }));
    settle(150);
    const QFontMetrics fm(PickerGeometry::nameFont(picker->modelArea()->font()));
    const auto models = picker->shownModels();
    // The cells are placed in the coordinates of the whole content, so the scroll offset and the
    // visible height say which of them can be seen.
    const int top = picker->modelColumn()->verticalScrollBar()->value();
    const int visible = picker->modelColumn()->viewport()->height();
    int cut = -1;
    for (int i = 0; i < models.size() && cut < 0; ++i) {
        const QString name = PickerRules::shownName(*models[i]);
        const QRect r = picker->modelRect(i);
        // 0x2026 is the ellipsis character, which marks a cut name. The cell must lie in view as a
        // whole, or the pointer could not rest on its centre.
        if (r.top() >= top && r.bottom() < top + visible
            && PickerGeometry::gridNameLines(fm, name, PickerGeometry::kCellW - 6).last().contains(QChar(0x2026)))
            cut = i;
    }
    ASSERT_GE(cut, 0) << "a cabinet name cut in the grid, in view";
    QWidget* window = Editor::get().window.get();
    const QPoint at = picker->modelRect(cut).center();
    // Hides a tool tip left from before, so that the one awaited below belongs to this hover.
    QToolTip::hideText();
    // The moves go to the native window in its own coordinates, so Qt finds the widget under the
    // pointer itself. The first lands two pixels off, which makes the second a real movement.
    QTest::mouseMove(window->windowHandle(), picker->modelArea()->mapTo(window, at - QPoint(2, 2)));
    QTest::mouseMove(window->windowHandle(), picker->modelArea()->mapTo(window, at));
    ASSERT_TRUE(waitFor([] { return QToolTip::isVisible(); }, 3000));
    EXPECT_EQ(QToolTip::text(), PickerRules::shownName(*models[cut]));
    saveShot(window, QStringLiteral("editor_picker_grid_tooltip_en.png"));
    QToolTip::hideText();
    if (!wasGrid)
        picker->switchView();
}

// The picker opens on a slot whose model sits far down both columns: the last
// category, and the last model of the biggest one, in the list and the grid.
TEST_F(EditorE2E, ThePickerScrollsToTheSlotsCategoryAndModel)
{
    startUnit("Corvane II Stage");
    const vu::Catalogue& cat = sim.unit->catalogue();
    auto* centre = VNModelManagerCenter::sharedInstance();
    const auto cats = centre->getModelCategotyArrayWithNone();
    const int last = cats.last()->index;
    // Starts with category 0 and moves on only for a strictly larger one, so of two equally big
    // categories the first is used.
    int biggest = 0;
    for (const auto& c : cats)
        if (c && c->models.size() > centre->categoryWithIndex(biggest)->models.size())
            biggest = c->index;
    ASSERT_TRUE(selectPreset(
        9,
        [&](vu::UnitPreset& p) {
            LinkSimulatedUnit::emptyChainInSlotOrder(p);
            LinkSimulatedUnit::placeModel(p, 0, kDelay, cat.category(kDelay)->models.front().code);
            // The last model of a category stands at the bottom of the model column, which needs
            // the longest scroll.
            LinkSimulatedUnit::placeModel(p, 1, last, cat.category(last)->models.back().code);
            LinkSimulatedUnit::placeModel(p, 2, biggest, cat.category(biggest)->models.back().code);
            std::fill(p.states.begin(), p.states.end(), 1);
        },
        [this] { return unitEqualsMirror(); }));
    VNEditorPage* page = Editor::get().page();
    ASSERT_TRUE(page);
    VNModelSelect* picker = page->picker();
    const bool wasGrid = picker->grid();
    if (wasGrid)
        picker->switchView();

    // Whether the shown category's whole row is visible. A category that is not found counts as
    // row 0.
    auto categoryRowInView = [&] {
        const int row = [&] {
            for (int r = 0; r < cats.size(); ++r)
                if (cats[r] && cats[r]->index == picker->shownCategory())
                    return r;
            return 0;
        }();
        const QRect rect = picker->categoryRowRect(row);
        const int top = picker->categoryScrollArea()->verticalScrollBar()->value();
        const int h = picker->categoryScrollArea()->viewport()->height();
        // QRect::bottom() is the last pixel inside. A row 40 high at 300 ends at 339 and is just
        // in view with an offset of 100 and a height of 240, as 339 < 340.
        return rect.top() >= top && rect.bottom() < top + h;
    };
    // The same question for the chosen model; a model missing from the shown list counts as not in
    // view.
    auto modelInView = [&] {
        const auto models = picker->shownModels();
        for (int i = 0; i < models.size(); ++i)
            if (models[i]->code == picker->chosenModel()) {
                const QRect rect = picker->modelRect(i);
                const int top = picker->modelColumn()->verticalScrollBar()->value();
                const int h = picker->modelColumn()->viewport()->height();
                return rect.top() >= top && rect.bottom() < top + h;
            }
        return false;
    };
    // The columns glide to their place, so an offset read while a scroller runs would be a value
    // in passing.
    auto settled = [&] {
        return !picker->categoryScroller()->running() && !picker->modelScroller()->running();
    };
    // The picker's columns are shorter than their content.
    ASSERT_LT(picker->categoryScrollArea()->viewport()->height(), int(cats.size()) * PickerGeometry::kCategoryRow);

    // The third case returns to the first position, so the columns have to travel in both
    // directions.
    struct Case {
        int position;
        int category;
        const char* what;
    } cases[] = {{1, last, "last category"}, {2, biggest, "last model of the biggest category"},
                 {1, last, "back to the last category"}};
    for (bool grid : {false, true}) {
        if (grid != picker->grid())
            picker->switchView();
        for (const Case& c : cases) {
            QTest::mouseClick(page->chain(), Qt::LeftButton, {}, cellOfPosition(c.position));
            ASSERT_TRUE(waitFor([&] { return picker->shownCategory() == c.category; })) << c.what;
            // The two results in the message tell which column failed to follow.
            ASSERT_TRUE(waitFor([&] { return settled() && categoryRowInView() && modelInView(); }, 3000))
                << c.what << (grid ? " grid" : " list") << " category " << categoryRowInView() << " model "
                << modelInView();
            // Both columns come to rest on whole rows: no row cut at the top.
            const int categoryTop = picker->categoryScrollArea()->verticalScrollBar()->value();
            const int modelTop = picker->modelColumn()->verticalScrollBar()->value();
            // With the offset a multiple of the row height, the top edge of the column falls on
            // the start of a row.
            EXPECT_EQ(categoryTop % PickerGeometry::kCategoryRow, 0) << c.what << " category column at " << categoryTop;
            EXPECT_EQ(modelTop % (grid ? PickerGeometry::kCellH : PickerGeometry::kListRow), 0)
                << c.what << (grid ? " grid" : " list") << " at " << modelTop;
            saveShot(Editor::get().window.get(), QStringLiteral("editor_picker_whole_rows_%1_%2.png")
                                                     .arg(grid ? QStringLiteral("grid") : QStringLiteral("list"))
                                                     .arg(c.position));
        }
    }
    // A filter change keeps the chosen model in view, and so does a view switch.
    picker->setFilter(QStringLiteral("All"));
    picker->switchView();
    ASSERT_TRUE(waitFor([&] { return settled() && modelInView(); }, 3000));
    saveShot(Editor::get().window.get(), QStringLiteral("editor_picker_scrolled_en.png"));
    if (wasGrid != picker->grid())
        picker->switchView();
}

// Opens the template menu and its first group in both languages and looks for the accent colour in
// each entry's picture.
TEST_F(EditorE2E, TheFactoryTemplatesShowTheirPictures)
{
    startUnit("Corvane II Stage");
    loadPreset();
    EditToolBar* bar = Editor::get().page()->toolBar();
    for (const char* locale : {"en_US", "zh_CN"}) {
        VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
        // A menu still open is used as it is; another click on the button could close it.
        if (!bar->openMenu())
            QTest::mouseClick(bar->templateButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return bar->openMenu() != nullptr; }));
        // The rows are clicked and pictured once the menu has faded in, with 50 ms to spare.
        settle(ContextMenu::kFadeInMs + 50);
        const auto rows = bar->openMenu()->findChildren<TemplateGroupRow*>();
        ASSERT_FALSE(rows.isEmpty());
        QTest::mouseClick(rows.first(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return bar->openSubmenu() != nullptr; }));
        settle(ContextMenu::kFadeInMs + 50);
        const auto entries = bar->openSubmenu()->findChildren<TemplatePictureEntry*>();
        ASSERT_EQ(entries.size(), 5);
        for (TemplatePictureEntry* e : entries) {
            // The boxes of the drawing are in the accent of the drawings.
            const QImage img = e->grab(e->pictureRect()).toImage();
            int boxes = 0;
            // Counts pixels with strong red and little blue. More than 8 are asked for, so a few
            // stray edge pixels do not pass for a drawing.
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    boxes += img.pixelColor(x, y).red() > 200 && img.pixelColor(x, y).blue() < 120;
            EXPECT_GT(boxes, 8) << e->text().toStdString();
        }
        saveShot(Editor::get().window.get(), QStringLiteral("editor_template_menu_%1.png").arg(QString::fromLatin1(locale).left(2)));
        bar->openSubmenu()->closeMenu();
        // Asked again because the menu may have gone together with its submenu.
        if (bar->openMenu())
            bar->openMenu()->closeMenu();
        settle(ContextMenu::kFadeInMs + 100);
    }
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
}

// The category rows carry their icons 34 wide; the filter drop-down shows its
// own picture, a solid caret, not the thin chevron a drop-down draws by itself.
TEST_F(EditorE2E, CategoryIconsAre34WideAndTheFilterShowsItsOwnPicture)
{
    startUnit("Corvane II Stage");
    loadPreset();
    VNModelSelect* picker = Editor::get().page()->picker();
    AppWindow* window = Editor::get().window.get();
    settle(100);
    const QImage shot = window->grab().toImage();
    // Along the middle of a row, from where its icon starts (the row's inset
    // of 4 and 2 more): the icon still covers x = 31, and x = 38 is background
    // again, before the name.
    const QWidget* viewport = picker->categoryColumn()->parentWidget();
    int probed = 0;
    // Seventeen rows: NONE and the sixteen categories.
    for (int row = 0; row < 17; ++row) {
        const QRect r = picker->categoryRowRect(row);
        const QPoint inViewport = picker->categoryColumn()->mapTo(viewport, r.center());
        // Rows with their centre within 20 pixels of the upper or lower edge are left out, as they
        // may be cut or covered there.
        if (!viewport->rect().adjusted(0, 20, 0, -20).contains(inViewport))
            continue;
        ++probed;
        const QPoint iconLeft = picker->categoryColumn()->mapTo(window, QPoint(r.left() + 4 + 2, r.center().y()));
        // The row's own background, sampled 4 pixels left of the icon and still inside the row; a
        // selected row has another colour than its neighbours.
        const QColor bg = shot.pixelColor(iconLeft - QPoint(4, 0));
        const auto differs = [&](int x) {
            const QColor c = shot.pixelColor(iconLeft + QPoint(x, 0));
            // The three channels are added up, and a sum over 12 counts as drawn, which lets small
            // rounding differences through.
            return std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) + std::abs(c.blue() - bg.blue()) > 12;
        };
        EXPECT_TRUE(differs(31)) << "row " << row << ": the icon ends before x = 31";
        EXPECT_FALSE(differs(38)) << "row " << row << ": the icon reaches x = 38";
    }
    // Without this the test would pass when no row at all was in view.
    EXPECT_GE(probed, 4);
    // The page keeps the description panel in its slot beside the controls.
    EXPECT_TRUE(qobject_cast<ModelNoteSlot*>(Editor::get().page()->note()->parentWidget()));
    DropdownSearch* filter = picker->filterBox();
    EXPECT_EQ(filter->buttonPicture(), QStringLiteral("assets/image/Edit-ParaEdit/edit_para_icon_category.png"));
    // The caret is filled: its middle is drawn, where a chevron leaves a gap.
    const QRect b = filter->buttonRect();
    // The probe sits a little above the middle, at 5/12 of the height: 10 pixels down in a button
    // 24 high.
    const QColor middle = shot.pixelColor(filter->mapTo(window, QPoint(b.center().x(), b.top() + b.height() * 5 / 12)));
    EXPECT_GT(middle.lightness(), 150) << middle.name().toStdString();
    saveShot(window, QStringLiteral("editor_picker_icons_en.png"));
}

// The template menu's entries are 40 high in both groups; the save menu hangs
// from the save button on black, right edges lined up, as wide as its entries
// need; in both languages at the smallest and largest font.
TEST_F(EditorE2E, TemplateEntriesAre40HighAndTheSaveMenuHangsFromItsButton)
{
    startUnit("Corvane II Stage");
    loadPreset();
    EditToolBar* bar = Editor::get().page()->toolBar();
    RouteHost* routes = Editor::get().window->routes();
    // Closes whatever is open and waits for the fade-out, so the next click reaches the button and
    // not a menu on its way out.
    const auto closeAll = [&] {
        routes->popUntilFirst();
        settle(ContextMenu::kFadeOutMs + 100);
    };
    for (const char* locale : {"en_US", "zh_CN"}) {
        for (int font : {2, 0}) {  // Min, Max
            const QString tag = QStringLiteral("%1_%2").arg(QString::fromLatin1(locale).left(2),
                                                            font == 0 ? QStringLiteral("max") : QStringLiteral("min"));
            VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
            VNFonts::applyFontSizeChoice(font);
            GlobalEventBus::instance().fire(VNFontSizeEvent());
            settle(100);
            // Group 0 holds the five factory templates, group 1 the user's own, as many as the
            // current preset has names for.
            for (int group = 0; group < 2; ++group) {
                QTest::mouseClick(bar->templateButton(), Qt::LeftButton);
                ASSERT_TRUE(waitFor([&] { return bar->openMenu() != nullptr; }));
                settle(ContextMenu::kFadeInMs + 50);
                const auto rows = bar->openMenu()->findChildren<TemplateGroupRow*>();
                ASSERT_EQ(rows.size(), 2);
                EXPECT_EQ(rows[group]->height(), 40);
                QTest::mouseClick(rows[group], Qt::LeftButton);
                ASSERT_TRUE(waitFor([&] { return bar->openSubmenu() != nullptr; }));
                // The submenu also changes its size while it appears, so both times are waited for
                // before the heights are read.
                settle(ContextMenu::kFadeInMs + ContextMenu::kResizeMs + 80);
                const QList<QWidget*> entries = bar->openSubmenu()->entries();
                ASSERT_EQ(entries.size(), group == 0 ? 5 : ctl().currentPreset->template_.userTemplateNames.size());
                for (QWidget* e : entries)
                    EXPECT_EQ(e->height(), 40) << tag.toStdString() << " group " << group;
                if (group == 0)
                    saveShot(Editor::get().window.get(), QStringLiteral("editor_template_entries_%1.png").arg(tag));
                closeAll();
            }

            QTest::mouseClick(bar->saveButton(), Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return bar->openMenu() != nullptr; }));
            settle(ContextMenu::kFadeInMs + ContextMenu::kResizeMs + 80);
            ContextMenu* menu = bar->openMenu();
            QWidget* surface = routes->surface();
            // Button and menu are both mapped to the route surface, because they have different
            // parents and their own positions cannot be compared.
            const QRect button(bar->saveButton()->mapTo(surface, QPoint(0, 0)), bar->saveButton()->size());
            const QRect shown(menu->mapTo(surface, QPoint(0, 0)), menu->size());
            EXPECT_EQ(shown.right(), button.right()) << tag.toStdString();
            // QRect::bottom() is the last pixel row inside, so the menu touches the button without
            // a gap: a button from 10 to 39 has its menu at 40.
            EXPECT_EQ(shown.top(), button.bottom() + 1) << tag.toStdString();
            QFont f(QString::fromLatin1(VNFonts::family()));
            f.setPixelSize(qRound(VNFonts::size14));
            const QFontMetrics fm(f);
            // The width is worked out from the same texts in the current language and font, not
            // from fixed numbers.
            const int widest = std::max(fm.horizontalAdvance(vnTr(QStringLiteral("Save Patch"))),
                                        fm.horizontalAdvance(vnTr(QStringLiteral("Save Template"))));
            EXPECT_GE(shown.width(), 16 + widest + 12) << "every entry's text fits: " << tag.toStdString();
            // A menu with a widest text of 90 must be from 118 to 134 wide: 16 and 12 around the
            // text, and at most 16 to spare.
            EXPECT_LE(shown.width(), 16 + widest + 12 + 16) << "no wider than its entries need: " << tag.toStdString();
            const QImage img = Editor::get().window->grab().toImage();
            // Close to the upper right corner, where no text or icon is in the way, so the card's
            // own colour is read.
            const QPoint card = surface->mapTo(Editor::get().window.get(), QPoint(shown.right() - 4, shown.top() + 3));
            EXPECT_EQ(img.pixelColor(card), QColor(Qt::black)) << tag.toStdString();
            saveShot(Editor::get().window.get(), QStringLiteral("editor_save_menu_%1.png").arg(tag));
            closeAll();
        }
    }
    // Both the font and the language go back to the usual values; the event lets the page take the
    // size over.
    VNFonts::applyFontSizeChoice(1);
    GlobalEventBus::instance().fire(VNFontSizeEvent());
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
}

// The page is laid out again for a larger window: the list, the top block and
// the chain take their scaled sizes, and the picker still shows the choice.
// The grid keeps the chosen model in view through window resizes, which lay
// the grid out with another number of models a row.
TEST_F(EditorE2E, TheGridKeepsTheChosenModelInViewThroughWindowResizes)
{
    startUnit("Corvane II Stage");
    const vu::Catalogue& cat = sim.unit->catalogue();
    auto* centre = VNModelManagerCenter::sharedInstance();
    int biggest = 0;
    // Entries of the list can be null; the first of the largest categories is taken.
    for (const auto& c : centre->getModelCategotyArrayWithNone())
        if (c && c->models.size() > centre->categoryWithIndex(biggest)->models.size())
            biggest = c->index;
    ASSERT_TRUE(selectPreset(
        9,
        [&](vu::UnitPreset& p) {
            LinkSimulatedUnit::emptyChainInSlotOrder(p);
            LinkSimulatedUnit::placeModel(p, 0, biggest, cat.category(biggest)->models.back().code);
            std::fill(p.states.begin(), p.states.end(), 1);
        },
        [this] { return unitEqualsMirror(); }));
    AppWindow* window = Editor::get().window.get();
    const bool resizable = window->isResizable();
    window->setResizable(true);
    VNEditorPage* page = Editor::get().page();
    ASSERT_TRUE(page);
    VNModelSelect* picker = page->picker();
    const bool wasGrid = picker->grid();
    if (!wasGrid)
        picker->switchView();
    QTest::mouseClick(page->chain(), Qt::LeftButton, {}, cellOfPosition(0));
    ASSERT_TRUE(waitFor([&] { return picker->shownCategory() == biggest; }));
    // True only if the whole cell lies between the scroll offset and the lower edge of the view.
    auto modelInView = [&] {
        const auto models = picker->shownModels();
        for (int i = 0; i < models.size(); ++i)
            if (models[i]->code == picker->chosenModel()) {
                const QRect rect = picker->modelRect(i);
                const int top = picker->modelColumn()->verticalScrollBar()->value();
                return rect.top() >= top && rect.bottom() < top + picker->modelColumn()->viewport()->height();
            }
        return false;
    };
    // A position counts only when the scroller has stopped; the model could also be in view just
    // in passing.
    auto settledInView = [&] { return !picker->modelScroller()->running() && modelInView(); };
    ASSERT_TRUE(waitFor(settledInView, 3000));
    // Goes up and back twice, so that both more and fewer models a row are covered, each time from
    // a different starting width.
    for (QSize size : {QSize(1920, 1080), QSize(1300, 740), QSize(1600, 900), QSize(1300, 740)}) {
        window->resize(size);
        settle(150);
        // An EXPECT, so one failing size does not keep the others from being tried.
        EXPECT_TRUE(waitFor(settledInView, 3000))
            << size.width() << ": offset " << picker->modelColumn()->verticalScrollBar()->value();
    }
    if (!wasGrid)
        picker->switchView();
    window->setResizable(resizable);
}

// Compares the real layout with sizes worked out beforehand, and asks sizesFor() for the same
// numbers on its own.
TEST_F(EditorE2E, TheLayoutScalesWithTheWindow)
{
    startUnit("Corvane II Stage");
    loadPreset();
    AppWindow* window = Editor::get().window.get();
    const bool resizable = window->isResizable();
    window->setResizable(true);
    // Widths scale by width / 1300 and heights by height / 740, rounded. At 1600 x 900 the list is
    // 258 * 1600 / 1300 = 317.5, so 318, the top block 260 * 900 / 740 = 316.2, so 316, and the
    // gap 15 becomes 18.
    struct Case {
        QSize window;
        int listWidth, topHeight;
        QSize meter;   // 6 x 200
        int chainGap;  // 15
    } cases[] = {{{1300, 740}, 258, 260, {6, 200}, 15},
                 {{1600, 900}, 318, 316, {7, 243}, 18},
                 {{1920, 1080}, 381, 379, {9, 292}, 22}};
    for (const Case& c : cases) {
        EXPECT_EQ(VNEditorPage::sizesFor(c.window, 100).listWidth, c.listWidth);
        EXPECT_EQ(VNEditorPage::sizesFor(c.window, 100).topHeight, c.topHeight);
        window->resize(c.window);
        VNEditorPage* page = Editor::get().page();
        ASSERT_TRUE(page);
        // The layout follows the resize through events, so the sizes are awaited; the message then
        // shows at which stage the new size was lost.
        ASSERT_TRUE(waitFor([&] {
            return page->presetListPlace()->width() == c.listWidth && page->topBlock()->height() == c.topHeight;
        })) << c.window.width() << " window " << window->width() << " adapt " << ScreenAdapt::windowSize().width() << " page " << page->width() << " list " << page->presetListPlace()->width() << " top " << page->topBlock()->height();
        // The chain grows with the block around it and stays inside it.
        const QRect chain(page->chain()->mapTo(page->topBlock(), QPoint(0, 0)), page->chain()->size());
        EXPECT_TRUE(page->topBlock()->rect().contains(chain)) << c.window.width();
        // The level-meter places and the gaps beside the chain scale too.
        const QList<QWidget*> meters = page->meterPlaces();
        ASSERT_EQ(meters.size(), 4);
        // The gaps on either side of the chain. QRect::right() is the last pixel inside, hence the
        // + 1; on the left a further 4 are taken off and not counted as gap.
        const auto gaps = [&] {
            const int leftOfChain = meters.at(1)->geometry().right() + 1 + 4;
            return std::pair(page->chain()->x() - leftOfChain,
                             meters.at(2)->x() - (page->chain()->geometry().right() + 1));
        };
        EXPECT_TRUE(waitFor([&] { return gaps() == std::pair(c.chainGap, c.chainGap); }))
            << c.window.width() << ": " << gaps().first << ", " << gaps().second;
        for (QWidget* m : meters)
            EXPECT_EQ(m->size(), c.meter) << c.window.width();
        settle(100);
        for (const char* locale : {"en_US", "zh_CN"}) {
            // Setting the language redraws nothing by itself here, so each widget is told to paint
            // again before the picture.
            VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
            for (QWidget* w : page->findChildren<QWidget*>())
                w->update();
            settle(60);
            saveShot(window, QStringLiteral("editor_page_%1x%2_%3.png")
                                 .arg(c.window.width())
                                 .arg(c.window.height())
                                 .arg(QString::fromLatin1(locale).left(2)));
        }
        VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    }
    // The largest and the smallest text at the largest size.
    for (int choice : {0, 2}) {
        VNFonts::applyFontSizeChoice(choice);
        GlobalEventBus::instance().fire(VNFontSizeEvent());
        settle(150);
        saveShot(window, QStringLiteral("editor_page_1920x1080_font%1_en.png").arg(choice));
    }
    // The size is put back while the window can still be resized; the flag is restored last.
    VNFonts::applyFontSizeChoice(1);
    GlobalEventBus::instance().fire(VNFontSizeEvent());
    window->resize(1300, 740);
    settle(100);
    window->setResizable(resizable);
}

// Widths follow the window's width and heights its height: the chain's
// slots (70 x 70 design units), the 3-unit frames of the blocks and the 2-unit
// dividers; the tile pictures keep their square shape inside their slots.
TEST_F(EditorE2E, TheChainSlotsFramesAndDividersScaleWidthByWidthAndHeightByHeight)
{
    startUnit("Corvane II Stage");
    loadPreset();
    AppWindow* window = Editor::get().window.get();
    const bool resizable = window->isResizable();
    window->setResizable(true);
    VNEditorPage* page = Editor::get().page();
    ASSERT_TRUE(page);
    // At 1920 x 740 only the width grows: a slot becomes 70 * 1920 / 1300 = 103.4 wide and stays
    // 70 high. A common factor for both axes would fail here.
    for (const QSize size : {QSize(1920, 740), QSize(1920, 1080), QSize(1300, 740)}) {
        window->resize(size);
        // The top block's height is the sign that the layout is done; the window has its new size
        // earlier than its contents.
        ASSERT_TRUE(waitFor([&] { return window->size() == size && page->topBlock()->height() == qRound(260 * size.height() / 740.0); }));
        settle(100);
        const double sx = size.width() / 1300.0, sy = size.height() / 740.0;
        const QString at = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        EffectChainWidget* chain = page->chain();
        int slots = 0;
        // The chain also holds cells that are no slots, such as routing nodes; only effect slots
        // and empty ones are measured.
        for (const ChainCell& c : chain->geometryShown().cells) {
            if (c.item->effectType != EffectType::effect && c.item->effectType != EffectType::none)
                continue;
            ++slots;
            const QRectF px = editor_e2e::chainPixels(chain, c.cell);
            // One pixel of tolerance, since cells are rounded to the pixel grid.
            EXPECT_NEAR(px.width(), 70 * sx, 1) << at.toStdString();
            EXPECT_NEAR(px.height(), 70 * sy, 1) << at.toStdString();
            EXPECT_TRUE(QRectF(chain->rect()).contains(px)) << at.toStdString();
            const QRectF picture = chain->tilePicture(px);
            EXPECT_DOUBLE_EQ(picture.width(), picture.height());
            EXPECT_TRUE(px.contains(picture));
        }
        // Makes sure that the loop above measured something.
        EXPECT_GT(slots, 0);
        for (QWidget* block : {page->presetListPlace(), page->topBlock(), page->lowerBlock()}) {
            // The frames are the layout margins: 3 units at 1920 wide give 4.43, so 4 on the left,
            // while the top stays 3 at a height of 740.
            const QMargins m = block->layout()->contentsMargins();
            EXPECT_EQ(m.left(), qRound(3 * sx)) << at.toStdString();
            EXPECT_EQ(m.top(), qRound(3 * sy)) << at.toStdString();
        }
        // Upright dividers scale in width and lying ones in height: 2 units at 1920 wide become
        // 2.95, so 3.
        for (QWidget* line : page->findChildren<QWidget*>(QStringLiteral("dividerV")))
            EXPECT_EQ(line->width(), qRound(2 * sx)) << at.toStdString();
        for (QWidget* line : page->findChildren<QWidget*>(QStringLiteral("dividerH")))
            EXPECT_EQ(line->height(), qRound(2 * sy)) << at.toStdString();
        for (const char* locale : {"en_US", "zh_CN"}) {
            VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
            for (QWidget* w : page->findChildren<QWidget*>())
                w->update();
            settle(60);
            saveShot(window, QStringLiteral("editor_chain_%1_%2.png").arg(at, QString::fromLatin1(locale).left(2)));
        }
        VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    }
    window->setResizable(resizable);
}

// The selection corners hug the picture of the tile they select, at every
// window size: in a wide, low window the cells are wider than high while the
// pictures keep their square shape. Probed by pixels: what changes inside a
// slot's cell when the selection moves to another slot is the frame.
TEST_F(EditorE2E, TheSelectionFrameHugsTheTileAtEveryWindowSize)
{
    startUnit("Corvane II Stage");
    loadPreset();
    AppWindow* window = Editor::get().window.get();
    const bool resizable = window->isResizable();
    window->setResizable(true);
    VNEditorPage* page = Editor::get().page();
    ASSERT_TRUE(page);
    EffectChainWidget* chain = page->chain();
    // An empty rectangle means that there is no such slot; the caller asserts against it.
    const auto cellPx = [&](int position) {
        for (const ChainCell& c : chain->geometryShown().cells)
            if ((c.item->effectType == EffectType::effect || c.item->effectType == EffectType::none)
                && c.item->realIndex == position)
                return editor_e2e::chainPixels(chain, c.cell);
        return QRectF();
    };
    // The selection is awaited with EXPECT because the lambda has to return a picture in any case.
    const auto selectAndGrab = [&](int position) {
        QTest::mouseClick(chain, Qt::LeftButton, {}, cellOfPosition(position));
        EXPECT_TRUE(waitFor([&] { return ctl().selectModelIndex == position; }));
        // The pointer off every cell, so no button shows its hover size.
        QTest::mouseMove(chain, QPoint(1, 1));
        settle(80);
        chain->repaint();
        return chain->grab().toImage();
    };
    // Where two pictures differ inside `area`, as a bounding box.
    const auto changed = [](const QImage& a, const QImage& b, const QRect& area) {
        QRect box;
        for (int y = std::max(0, area.top()); y <= std::min(a.height() - 1, area.bottom()); ++y)
            for (int x = std::max(0, area.left()); x <= std::min(a.width() - 1, area.right()); ++x) {
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 60)
                    box |= QRect(x, y, 1, 1);
            }
        return box;
    };
    for (const QSize size : {QSize(1920, 740), QSize(1300, 740), QSize(1920, 1080), QSize(1600, 740)}) {
        window->resize(size);
        ASSERT_TRUE(waitFor([&] { return window->size() == size && page->topBlock()->height() == qRound(260 * size.height() / 740.0); }));
        settle(150);
        const QString at = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(at.toStdString());
        // Slot 0 holds an effect, slot 2 is empty; slot 1 is the reference.
        const QImage effectSelected = selectAndGrab(0);
        const QImage emptySelected = selectAndGrab(2);
        const QImage neither = selectAndGrab(1);
        for (const auto& [position, shot] : {std::pair{0, effectSelected}, std::pair{2, emptySelected}}) {
            const QRectF cell = cellPx(position);
            ASSERT_FALSE(cell.isEmpty());
            // The tile's picture: square, its side the cell's shorter side, centred.
            const double side = std::min(cell.width(), cell.height());
            const QRectF picture(cell.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
            // Looks 6 pixels beyond the cell on each side, so a frame that is too large is
            // measured and not cut off.
            const QRect frame = changed(shot, neither, cell.toAlignedRect().adjusted(-6, -6, 6, 6));
            ASSERT_FALSE(frame.isEmpty()) << "slot " << position << ": no frame drawn";
            EXPECT_NEAR(frame.left(), picture.left(), 2) << "slot " << position;
            // QRect::right() names the last pixel inside while QRectF::right() is the edge itself,
            // hence the + 1.
            EXPECT_NEAR(frame.right() + 1, picture.right(), 2) << "slot " << position;
            EXPECT_NEAR(frame.top(), picture.top(), 2) << "slot " << position;
            EXPECT_NEAR(frame.bottom() + 1, picture.bottom(), 2) << "slot " << position;
        }
        for (const char* locale : {"en_US", "zh_CN"}) {
            VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
            for (QWidget* w : page->findChildren<QWidget*>())
                w->update();
            settle(60);
            saveShot(window, QStringLiteral("editor_chain_selection_%1_%2.png").arg(at, QString::fromLatin1(locale).left(2)));
        }
        VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    }
    // The last size in the loop was 1600 x 740, so the usual window size is put back here.
    window->resize(1300, 740);
    settle(100);
    window->setResizable(resizable);
}

// The drop-downs show their accent frame while their list is open and while
// the keyboard stands on them after Tab; a focus left behind by a mouse pick
// shows nothing. The picker's filter, the node panel's Mode and the software
// page's font size, each picked with the mouse and then reached by Tab.
TEST_F(EditorE2E, TheDropDownsShowTheirFrameOnlyWhenReachedByTab)
{
    startUnit("Corvane II Stage");
    loadPreset();
    Editor& e = Editor::get();
    AppWindow* window = e.window.get();
    VNEditorPage* page = e.page();
    ASSERT_TRUE(page);
    // Pixels of the field's top edge, between its rounded corners, that differ
    // from the same field with no focus: the frame.
    const auto framePixels = [](QWidget* outline, const QImage& plain) {
        const QImage now = outline->grab().toImage();
        int n = 0;
        for (int y = 0; y < 2; ++y)
            for (int x = now.width() / 4; x < now.width() * 3 / 4; ++x) {
                const QColor a = now.pixelColor(x, y), b = plain.pixelColor(x, y);
                n += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 40;
            }
        return n;
    };
    // The pause lets the field repaint without its frame before it is pictured.
    const auto noFocus = [] {
        if (QWidget* f = QApplication::focusWidget())
            f->clearFocus();
        settle(60);
    };
    // Picks entry `pick` of the drop-down's list with the mouse.
    const auto mousePick = [&](DropdownSearch* d, int pick) {
        QTest::mouseClick(d, Qt::LeftButton, {}, d->rect().center());
        ASSERT_TRUE(waitFor([&] { return d->popup() && d->popup()->row(pick); }, 3000));
        settle(300);
        QWidget* row = d->popup()->row(pick);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        // No route left means that the list has closed with the choice.
        ASSERT_TRUE(waitFor([&] { return e.routes()->routeCount() == 0; }, 3000));
        settle(300);
    };
    // Tab from nowhere until the keyboard stands on the drop-down.
    const auto tabTo = [&](DropdownSearch* d) {
        noFocus();
        for (int i = 0; i < 60 && QApplication::focusWidget() != d; ++i) {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
            QTest::keyClick(target, Qt::Key_Tab);
        }
        settle(60);
        return QApplication::focusWidget() == d;
    };
    // The fields are found through functions and not kept as pointers, because a pick can make the
    // page build them again. The outline is the widget whose edge carries the frame, which need
    // not be the drop-down itself.
    struct Field {
        const char* name;
        std::function<QWidget*()> outline;
        std::function<DropdownSearch*()> dropdown;
        int pick;
    };
    // Gives null for a missing row or one of another kind, so it can be polled while a panel is
    // still being built.
    const auto kitDropdown = [](QWidget* row) -> DropdownSearch* {
        auto* box = qobject_cast<DownboxRow*>(row);
        auto* kit = box ? dynamic_cast<KitChoiceField*>(box->choice()) : nullptr;
        return kit ? kit->dropdown() : nullptr;
    };
    const auto kitOutline = [](QWidget* row) -> QWidget* {
        auto* box = qobject_cast<DownboxRow*>(row);
        return box ? box->choice()->widget() : nullptr;
    };
    // Gives null until the node panel exists; it comes up only after the split has been clicked.
    const auto modeRow = [page] { return page->nodePanel() ? page->nodePanel()->row(QStringLiteral("Mode")) : nullptr; };
    // The page laid out again after a new size keeps the old row until it is deleted.
    const auto fontRow = [window]() -> QWidget* {
        for (QWidget* w : window->findChildren<QWidget*>(QStringLiteral("fontSizeRow")))
            if (w->isVisible())
                return w;
        return nullptr;
    };
    // The last number is the entry to pick from the list.
    const Field fields[] = {
        {"filter", [page] { return page->picker()->filterBox(); }, [page] { return page->picker()->filterBox(); }, 3},
        {"node Mode", [&] { return kitOutline(modeRow()); }, [&] { return kitDropdown(modeRow()); }, 1},
        {"font size", [&] { return kitOutline(fontRow()); }, [&] { return kitDropdown(fontRow()); }, 1},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        // The filter is on the page from the start. The other two need a panel opened first, the
        // split's in the chain or the software page in the settings.
        if (QString::fromLatin1(f.name) == QStringLiteral("node Mode")) {
            // The split is placed in design units; chainPixels() turns them into the widget's
            // pixels for the click.
            const QRectF split = editor_e2e::chainPixels(page->chain(), page->chain()->geometryShown().splitBox);
            ASSERT_FALSE(split.isEmpty());
            QTest::mouseClick(page->chain(), Qt::LeftButton, {}, split.center().toPoint());
            ASSERT_TRUE(waitFor([&] { return f.dropdown() != nullptr && f.dropdown()->isVisible(); }));
        } else if (QString::fromLatin1(f.name) == QStringLiteral("font size")) {
            AppBarTab* tab = window->connectPage()->mainView()->appBar()->tab(2);
            ASSERT_TRUE(tab);
            QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
            GlobalControllerWidget* shell = nullptr;
            // The pointer is assigned inside the condition, so it is set once the wait has
            // succeeded.
            ASSERT_TRUE(waitFor([&] { return (shell = window->findChild<GlobalControllerWidget*>()) != nullptr; }));
            ListViewCell* cell = shell->cell(GlobalControllerWidget::Software);
            QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
            ASSERT_TRUE(waitFor([&] { return f.dropdown() != nullptr && f.dropdown()->isVisible(); }));
        }
        settle(200);
        // The reference picture must be free of any focus mark, including one from the clicks just
        // made.
        noFocus();
        const QImage plain = f.outline()->grab().toImage();
        ASSERT_NO_FATAL_FAILURE(mousePick(f.dropdown(), f.pick));
        // A new font size lays the page out again: find the field anew.
        ASSERT_TRUE(waitFor([&] { return f.dropdown() != nullptr && f.dropdown()->isVisible(); }));
        settle(150);
        // A new font size can change the field's size, and pictures of two sizes cannot be
        // compared. A new plain picture is then taken without focus, and the focus is given back
        // with a reason other than Tab, so it brings no frame of its own.
        const QImage plainNow = f.outline()->size() == plain.size() ? plain : [&] {
            QWidget* keep = QApplication::focusWidget();
            noFocus();
            const QImage img = f.outline()->grab().toImage();
            if (keep)
                keep->setFocus(Qt::OtherFocusReason);
            return img;
        }();
        // The focus may still be on the field here; only its mark must be absent.
        EXPECT_EQ(framePixels(f.outline(), plainNow), 0) << "a frame after a mouse pick";
        saveShot(window, QStringLiteral("dropdown_after_mouse_pick_%1.png").arg(QString::fromLatin1(f.name).replace(' ', '_')));
        ASSERT_TRUE(tabTo(f.dropdown())) << "Tab never reaches it";
        // Ten pixels in the strip are enough to show a frame, without fixing its colour or
        // thickness.
        EXPECT_GT(framePixels(f.outline(), plainNow), 10) << "no frame after Tab";
        saveShot(window, QStringLiteral("dropdown_after_tab_%1.png").arg(QString::fromLatin1(f.name).replace(' ', '_')));
    }
    // Back to the middle font size and the editor for the tests that follow.
    VNFonts::applyFontSizeChoice(1);
    // The pick also changed the stored preference, so it is put back together with the applied
    // size.
    AppPreferences::instance().setFontSize(1);
    GlobalEventBus::instance().fire(VNFontSizeEvent());
    AppBarTab* edit = window->connectPage()->mainView()->appBar()->tab(0);
    // Tab 0 is the editor; the next test expects it in front.
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    ASSERT_TRUE(waitFor([&] { return e.page() && e.page()->isVisible(); }));
    settle(100);
}

// Every Tab stop of the editor page shows where the keyboard is: each press
// changes the picture where the focus lands. Controls that need no keyboard
// (the scroll areas around the picker, the knobs and the description) are no
// stop at all.
TEST_F(EditorE2E, EveryTabStopOfTheEditorPageShowsWhereTheKeyboardIs)
{
    startUnit("Corvane II Stage");
    loadPreset();
    Editor& e = Editor::get();
    AppWindow* window = e.window.get();
    QTest::mouseClick(e.page()->chain(), Qt::LeftButton, {}, cellOfPosition(0));
    settle(200);
    if (QWidget* f = QApplication::focusWidget())
        f->clearFocus();
    settle(60);
    QSet<QWidget*> stops;
    for (int press = 0; press < 12; ++press) {
        // Taken anew before each press: the mark of the previous stop is part of it, and a change
        // there lies outside the area compared.
        const QImage before = window->grab().toImage();
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(target, Qt::Key_Tab);
        settle(60);
        QWidget* f = QApplication::focusWidget();
        ASSERT_TRUE(f) << "press " << press << ": the focus went nowhere";
        const std::string name = std::string(f->metaObject()->className()) + " " + f->objectName().toStdString();
        stops.insert(f);
        EXPECT_FALSE(qobject_cast<QAbstractScrollArea*>(f)) << "press " << press << ": a bare scroll area, " << name;
        const QImage after = window->grab().toImage();
        // Two pixels more on each side, for a mark drawn just outside the widget, cut to the
        // picture so that no pixel beyond it is read.
        const QRect area = QRect(f->mapTo(window, QPoint(0, 0)), f->size()).adjusted(-2, -2, 2, 2) & after.rect();
        int changed = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor a = before.pixelColor(x, y), b = after.pixelColor(x, y);
                changed += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 40;
            }
        EXPECT_GT(changed, 8) << "press " << press << ": nothing shows on " << name;
        // Saves a picture while new stops keep coming, and one more. With 5 different stops, press
        // 5 is still below 6 and is saved; press 6 is not.
        if (press < int(stops.size()) + 1)
            saveShot(window, QStringLiteral("editor_tab_%1_en.png").arg(press));
    }
    // Twelve presses on one or two widgets would pass the checks above, so at least three
    // different stops are asked for.
    EXPECT_GE(stops.size(), 3u);

    // The preset list: the mark stands on the current row after Tab, and a
    // click on that row (which switches nothing) takes it away.
    PresetRowsView* rows = e.page()->presetList()->allView();
    // Counts differing pixels over the part both pictures have in common.
    const auto differing = [](const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < std::min(a.height(), b.height()); ++y)
            for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                n += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 40;
            }
        return n;
    };
    if (QWidget* f = QApplication::focusWidget())
        f->clearFocus();
    settle(60);
    // Pictured without focus, for both comparisons below.
    const QImage plain = rows->grab().toImage();
    for (int i = 0; i < 20 && QApplication::focusWidget() != rows; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), rows);
    settle(60);
    EXPECT_GT(differing(rows->grab().toImage(), plain), 8) << "no mark after Tab";
    // The line has to belong to the selected preset: a click on another would switch presets and
    // change the picture for a different reason.
    const int current = rows->lineOfIndex(PresetListSourceController::shared()->selectedIndex());
    ASSERT_GE(current, 0);
    QTest::mouseClick(rows, Qt::LeftButton, {}, rows->geometryOf(current).line.center());
    settle(100);
    EXPECT_TRUE(rows->hasFocus());
    // Not one pixel may differ from the picture without focus, although the list still has it.
    EXPECT_EQ(differing(rows->grab().toImage(), plain), 0) << "the mark stays after a click";
}

// For eyes: the selection corners, the preset list's keyboard mark and the
// save prompt left open by a click beside it, at the smallest and the largest
// window and a wide, low one, in both languages, at the smallest and the
// largest font.
TEST_F(EditorE2E, ScreenshotsOfTheSelectionTheKeyboardMarkAndTheSavePrompt)
{
    startUnit("Corvane II Stage");
    loadPreset();
    Editor& e = Editor::get();
    AppWindow* window = e.window.get();
    const bool resizable = window->isResizable();
    window->setResizable(true);
    for (const QSize size : {QSize(1300, 740), QSize(1920, 1080), QSize(1920, 740)}) {
        window->resize(size);
        ASSERT_TRUE(waitFor([&] { return window->size() == size; }));
        for (const int font : {0, 2}) {
            VNFonts::applyFontSizeChoice(font);
            GlobalEventBus::instance().fire(VNFontSizeEvent());
            settle(200);
            for (const char* locale : {"en_US", "zh_CN"}) {
                VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
                VNEditorPage* page = e.page();
                ASSERT_TRUE(page);
                QTest::mouseClick(page->chain(), Qt::LeftButton, {}, cellOfPosition(1));
                // Moves the pointer off the tiles, so that no hover effect gets into the pictures.
                QTest::mouseMove(page->chain(), QPoint(1, 1));
                settle(150);
                // Each round starts its Tab presses from nowhere, so the way to the list does not
                // depend on where the round before ended.
                if (QWidget* f = QApplication::focusWidget())
                    f->clearFocus();
                PresetRowsView* rows = page->presetList()->allView();
                for (int i = 0; i < 20 && QApplication::focusWidget() != rows; ++i)
                    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
                EXPECT_EQ(QApplication::focusWidget(), rows);
                for (QWidget* w : window->findChildren<QWidget*>())
                    w->update();
                settle(80);
                const QString tag = QStringLiteral("%1x%2_font%3_%4")
                                        .arg(size.width())
                                        .arg(size.height())
                                        .arg(font)
                                        .arg(QString::fromLatin1(locale).left(2));
                saveShot(window, QStringLiteral("editor_marks_%1.png").arg(tag));
                DropdownSearch* filter = page->picker()->filterBox();
                // Goes on from the preset list without clearing the focus, so the filter is
                // reached in the page's own Tab order.
                for (int i = 0; i < 20 && QApplication::focusWidget() != filter; ++i)
                    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
                EXPECT_EQ(QApplication::focusWidget(), filter);
                settle(60);
                saveShot(window, QStringLiteral("editor_filter_after_tab_%1.png").arg(tag));
                VNTipAlert* ask = VNAlertWidget::getInstance().getSaveChangesAlert(window, {}, {});
                ASSERT_TRUE(ask);
                // The click has to wait until the prompt has come to rest, since its place is read
                // from its geometry.
                ASSERT_TRUE(waitFor([&] { return ask->isSettled(); }, 2000));
                Route* route = e.routes()->topRoute();
                // Halfway between the left edge and the prompt: with the prompt starting at 400,
                // the click lands at 200.
                QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(ask->geometry().left() / 2, ask->geometry().center().y()));
                settle(60);
                EXPECT_TRUE(ask->isOpen()) << tag.toStdString();
                saveShot(window, QStringLiteral("editor_save_prompt_%1.png").arg(tag));
                ask->dismiss();
                // The prompt must be gone before the next round, or it would cover the page.
                ASSERT_TRUE(waitFor([&] { return e.routes()->routeCount() == 0; }));
            }
        }
    }
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    VNFonts::applyFontSizeChoice(1);
    GlobalEventBus::instance().fire(VNFontSizeEvent());
    window->resize(1300, 740);
    settle(150);
    window->setResizable(resizable);
}

// The slider row with a value box (the Volume Pedal's "Volume", the FX
// Loop's "Mix") lies inside the parameter view: its whole track with the thumb
// at either end and its value box, at the smallest and the largest window,
// with the description panel open and closed, in both languages.
TEST_F(EditorE2E, TheSliderRowFitsTheParameterViewForEveryModelThatUsesIt)
{
    startUnit("Corvane II Stage");
    loadPreset();
    AppWindow* window = Editor::get().window.get();
    const bool resizable = window->isResizable();
    window->setResizable(true);
    VNEditorPage* page = Editor::get().page();
    ASSERT_TRUE(page);
    struct Model {
        int category;
        VNModelPtr model;
    };
    QList<Model> models;
    for (const auto& cat : presetEditCatalogue()->modelCategoryList())
        for (const VNModelPtr& m : cat->models)
            for (const VNKnobModelPtr& k : m->knobs)
                if (k->type == VNKnobModel::Slider) {
                    // One slider is enough, and leaving the inner loop here keeps a model from
                    // being listed twice.
                    models.append({cat->index, m});
                    break;
                }
    ASSERT_GE(models.size(), 2) << "the Volume Pedal and the FX Loop";
    QTest::mouseClick(page->chain(), Qt::LeftButton, {}, cellOfPosition(0));
    ASSERT_TRUE(waitFor([&] { return ctl().selectModelIndex == 0; }));
    const int slot = ctl().getSlotID(0);
    ASSERT_GE(slot, 0);
    for (const QSize size : {QSize(1300, 740), QSize(1920, 1080)}) {
        window->resize(size);
        // The row's sizes are scaled by ScreenAdapt, so it must have taken the new window size as
        // well.
        ASSERT_TRUE(waitFor([&] { return window->size() == size && ScreenAdapt::windowSize() == size; }));
        for (const Model& m : models) {
            // One value for each parameter the slot can hold: the defaults by knob id, zero where
            // the model has no knob. An id outside the list is passed over.
            QList<double> params(VNModelPresetControl::kParamsPerSlot, 0.0);
            for (const VNKnobModelPtr& k : m.model->knobs)
                if (k->id >= 0 && k->id < params.size())
                    params[k->id] = k->defaultValue;
            // Goes into the mirror without a click in the picker; the event after it then makes
            // the page show the new model.
            ASSERT_TRUE(ctl().parseSlotData(slot, m.category, 1, m.model->code, params, true));
            GlobalEventBus::instance().fire(VNAlgorithmRefreshEvent{m.model->code, m.category});
            SliderWidget* slider = nullptr;
            // Finds the slider again and sets the pointer as it goes, since the view can replace
            // its controls at any rebuild.
            const auto findSlider = [&] {
                for (QWidget* w : page->knobView()->controls())
                    if ((slider = qobject_cast<SliderWidget*>(w)))
                        return true;
                return false;
            };
            ASSERT_TRUE(waitFor(findSlider)) << m.model->name.toStdString();
            for (bool open : {true, false}) {
                // Toggled only when needed, because the panel's state is carried over from the
                // round before.
                if (page->note()->expanded() != open)
                    page->note()->toggle();
                // Long enough for the panel to finish moving and for the parameter view to take
                // its new width.
                settle(700);
                // The view may have made its controls again meanwhile.
                ASSERT_TRUE(waitFor(findSlider)) << m.model->name.toStdString();
                QWidget* view = page->knobView()->scrollArea()->viewport();
                const QRect inView = view->rect();
                // Maps a rectangle from the slider to the visible part of the view. One that is
                // cut by even a pixel does not count as inside.
                const auto inside = [&](const QRectF& r) {
                    const QRect mapped(slider->mapTo(view, r.topLeft().toPoint()), r.size().toSize());
                    return inView.contains(mapped);
                };
                // The thumb's radius of 15 units grows with the width, to 22.2 at 1920. Its centre
                // lies on the track's end, so it reaches that far beyond the track.
                const double radius = 15 * size.width() / 1300.0;
                const QRectF track = slider->sliderRect();
                const double y = track.center().y();
                const QString what = QStringLiteral("%1 at %2x%3, panel %4")
                                         .arg(m.model->name)
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(open ? "open" : "closed");
                // Values far outside any range stand for the two ends of the track, so the model's
                // own limits need not be known here.
                for (double v : {double(INT_MIN), double(INT_MAX)}) {
                    const double x = slider->xForValue(v);
                    EXPECT_TRUE(inside(QRectF(x - radius, y - radius, 2 * radius, 2 * radius)))
                        << what.toStdString() << ": thumb at x " << x << " of a view " << inView.width();
                }
                EXPECT_TRUE(inside(slider->valueBox()->geometry()))
                    << what.toStdString() << ": value box " << slider->valueBox()->geometry().x() << "+"
                    << slider->valueBox()->width() << " of a view " << inView.width();
                // The value box shows the whole value.
                const QFontMetrics fm(slider->valueBox()->font());
                // Room for "100" in the box's own font, measured and not assumed, as the font
                // scales with the window.
                EXPECT_GE(slider->valueBox()->width(), fm.horizontalAdvance(QStringLiteral("100")))
                    << what.toStdString();
                // Pictures are taken only of models whose single control is the slider, which
                // keeps their number small.
                if (m.model->knobs.size() == 1) {
                    for (const char* locale : {"en_US", "zh_CN"}) {
                        VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
                        for (QWidget* w : page->findChildren<QWidget*>())
                            w->update();
                        settle(60);
                        saveShot(window, QStringLiteral("editor_slider_row_%1x%2_%3_%4.png")
                                             .arg(size.width())
                                             .arg(size.height())
                                             .arg(open ? "panel" : "nopanel")
                                             .arg(QString::fromLatin1(locale).left(2)));
                    }
                    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
                }
            }
            // The inner loop ends with the panel closed, so it is opened again for the next model.
            if (!page->note()->expanded())
                page->note()->toggle();
        }
    }
    window->resize(1300, 740);
    settle(100);
    window->setResizable(resizable);
}

// For the eye: the editor in both languages at the smallest and the largest
// font, in the smallest and a large window, with the preset list on each tab
// and the parameter view of each of the first slots.
TEST_F(EditorE2E, LooksAtBothFontSizesAndWindowSizesInBothLanguages)
{
    startUnit("Corvane II Stage");
    // Slots whose models bring knobs, switches, drop-down lists and a cabinet picture.
    const vu::Catalogue& cat = sim.unit->catalogue();
    // Gives null if there is no such category or if it has no models, as front() on an empty list
    // would not be allowed.
    const auto categoryNamed = [&](const char* name) {
        for (const auto& c : cat.categories())
            if (c.name == name && !c.models.empty())
                return &c;
        return static_cast<const vu::CatalogueCategory*>(nullptr);
    };
    const auto* cab = categoryNamed("CAB");
    const auto* amp = categoryNamed("AMP");
    const auto* drv = categoryNamed("DRV");
    ASSERT_TRUE(cab && amp && drv);
    ASSERT_TRUE(selectPreset(
        9,
        [&](vu::UnitPreset& p) {
            LinkSimulatedUnit::emptyChainInSlotOrder(p);
            LinkSimulatedUnit::placeModel(p, 0, kDelay, cat.category(kDelay)->models.front().code);
            LinkSimulatedUnit::placeModel(p, 1, cab->index, cab->models.front().code);
            LinkSimulatedUnit::placeModel(p, 2, amp->index, amp->models.front().code);
            LinkSimulatedUnit::placeModel(p, 3, drv->index, drv->models.front().code);
            std::fill(p.states.begin(), p.states.end(), 1);
        },
        [this] { return unitEqualsMirror(); }));
    AppWindow* window = Editor::get().window.get();
    const bool resizable = window->isResizable();
    window->setResizable(true);
    // Stores the choice, applies the sizes and only then sends the event, so the page is rebuilt
    // with both in place.
    const auto setFont = [](int choice) {
        AppPreferences::instance().setFontSize(choice);
        VNFonts::applyFontSizeChoice(choice);
        GlobalEventBus::instance().fire(VNFontSizeEvent());
    };
    for (const char* lang : {"en", "zh"}) {
        VNLocalizations::setCurrentLocale(QLatin1String(lang) == QLatin1String("zh") ? QStringLiteral("zh_CN")
                                                                                     : QStringLiteral("en_US"));
        for (const auto& font : {std::pair<int, const char*>{2, "min"}, std::pair<int, const char*>{0, "max"}}) {
            setFont(font.first);
            for (const QSize size : {QSize(1300, 740), QSize(1920, 1080)}) {
                window->resize(size);
                settle(300);
                VNEditorPage* page = Editor::get().page();
                ASSERT_TRUE(page);
                const QString stem = QStringLiteral("looks_editor_%1_%2_%3").arg(QLatin1String(lang),
                                                                                QLatin1String(font.second))
                                         .arg(size.width());
                for (int slot = 0; slot < 4; ++slot) {
                    QTest::mouseClick(page->chain(), Qt::LeftButton, {}, cellOfPosition(slot));
                    settle(250);
                    saveShot(window, stem + QStringLiteral("_slot%1.png").arg(slot));
                }
                // The routing nodes' panel: the A input and the split.
                const auto tapNode = [&](const QRectF& design, const char* tag) {
                    const QRectF r = editor_e2e::chainPixels(page->chain(), design);
                    QTest::mouseClick(page->chain(), Qt::LeftButton, {}, r.center().toPoint());
                    settle(250);
                    saveShot(window, stem + QStringLiteral("_%1.png").arg(QLatin1String(tag)));
                };
                tapNode(page->chain()->geometryShown().inputA, "node_input_a");
                tapNode(page->chain()->geometryShown().splitBox, "node_split");
                // The list goes back to the tab with all patches afterwards, so the next round's
                // slot pictures show the same list.
                page->presetList()->setTab(VNPresetList::Style);
                settle(150);
                saveShot(window, stem + QStringLiteral("_style.png"));
                page->presetList()->setTab(VNPresetList::AllPatch);
                settle(50);
            }
        }
    }
    // Leaves the font, language and window as the other tests expect them.
    setFont(1);
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    window->resize(1300, 740);
    window->setResizable(resizable);
    settle(200);
}

// Runs once for each name in the list at the end, so that units with different numbers of scenes
// are covered.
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
    // The last word in lower case names the pictures: "Corvane II Stage" gives "stage".
    const QString name = QString::fromLatin1(GetParam()).section(' ', -1).toLower();
    if (name == "stomp") {
        EXPECT_EQ(scenes, 3);
    }
    saveShot(e.window.get(), QStringLiteral("editor_page_%1_en.png").arg(name));
    VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
    e.window->update();
    page->update();
    // Every widget of the page is told to repaint, since the texts are to appear in the new
    // language without the page being built again.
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
    // Hands over the same path that the fixture uses, so the application under test and the
    // simulated unit meet on one socket.
    return runEditorE2E(argc, argv, "kx264-editor-e2e", socketPath());
}
