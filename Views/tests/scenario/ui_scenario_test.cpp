// A musician's whole session with the editor: the real window on a private X
// server, the simulated unit on the loopback link, every step done with the
// mouse and the keyboard. Each step leaves a screenshot under
// build/artifacts/; at the end the unit's state must equal the editor's
// mirror and what the steps asked for. Run once per variant and language.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "FirmwareImageWriter.h"
#include "LoopbackServer.h"
#include "UnitMirror.h"
#include "XvfbServer.h"
#include "Views/AppBar/AppBarTab.h"
#include "Views/AppBar/VNAppBar.h"
#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/ConnectPageController.h"
#include "Views/Connection/MainView.h"
#include "Views/Connection/NotConnectedView.h"
#include "Views/Connection/UpdateFirmwareView.h"
#include "Views/Editor/VNEditorPage.h"
#include "Views/Editor/chain/EffectChainWidget.h"
#include "Views/Editor/params/VNKnobView.h"
#include "Views/Editor/picker/VNModelSelect.h"
#include "Views/Editor/toolbar/EditToolBar.h"
#include "Views/Editor/toolbar/PresetNameField.h"
#include "Views/Editor/toolbar/SceneList.h"
#include "Views/Global/EQ/DragMoveBox.h"
#include "Views/Global/EQ/VNGlobalEQ.h"
#include "Views/Global/EQ/VNGlobalEQState.h"
#include "Views/Global/Firmware/FirmwareUpWidget.h"
#include "Views/Global/GlobalControllerWidget.h"
#include "Views/Global/ListViewCell.h"
#include "Views/Global/SettingsRowsPage.h"
#include "Views/Global/tests/GlobalUiSupport.h"
#include "Views/testing/EditorE2E.h"
#include "Widgets/controls/RotateContainer.h"
#include "Widgets/controls/VNknobCircle.h"
#include "Widgets/controls/VnSliderApp.h"
#include "Widgets/popups/ContextMenu.h"
#include "model/MessageAddress.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/global/GlobalDataStruct.h"
#include "model/global/VNGlobalEQModel.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/VNLocalizations.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "vn_components_package/RouteHost.h"

#include "Views/Editor/presetlist/PresetListMenu.h"
#include "Views/Editor/presetlist/PresetRowsView.h"
#include "Views/Editor/presetlist/VNPresetList.h"
#include <QScrollArea>
#include "Views/Editor/patchsettings/PatchRowList.h"
#include "Views/Editor/patchsettings/PatchSettingsDialog.h"
#include "Views/Editor/patchsettings/PatchSettingsRules.h"
#include "Views/Editor/patchsettings/TargetListWidget.h"
#include "Views/Editor/patchsettings/VNEXPSetting.h"
#include "Views/Editor/patchsettings/VNFSControl.h"
#include "Views/Editor/ir/IrImportFlow.h"
#include "Views/Editor/ir/IrManageView.h"
#include "Views/Editor/ir/tests/WavFixture.h"
#include "Widgets/popups/List_checkBox.h"
#include "dialog/PromptDialog.h"
#include "dialog/VNTipAlert.h"
#include "dialog/VNPresetSaveWindow.h"
#include "dialog/VNImportLocationPicker.h"
#include "Widgets/popups/List_checkBox.h"

namespace {

// One path for the whole process: main() passes it to runEditorE2E and plugUnit() opens the unit's
// server there, so both have to get the same string.
std::string socketPath()
{
    static const std::string path = LinkSimulatedUnit::socketPath("scenario");
    return path;
}

bool waitFor(const std::function<bool()>& cond, int timeoutMs = 8000) { return linkWaitFor(cond, timeoutMs); }
// The condition never holds, so this waits out the full time. It serves where there is no state to
// wait for, for example before a picture is taken.
void settle(int ms) { waitFor([] { return false; }, ms); }

VNModelPresetControl& ctl() { return VNModelPresetControl::sharedInstance(); }

// One run of the session: which unit is simulated, in which language the window speaks, and what
// the steps expect to find for it. The lists hold row keys of the settings pages: those in
// midiRows and ioRows must be there, those in noMidiRows and noIoRows must not.
struct Variant {
    const char* device;
    const char* language; // "en" or "zh"
    const char* tag;      // file-name part
    const char* modelTag; // the firmware image's model
    const char* logo;
    int scenes;
    // Rows of the MIDI and input/output pages that only some variants have.
    QStringList midiRows, noMidiRows, ioRows, noIoRows;
};

// The first two entries differ in language and tag alone, so a failure in just one of them points
// to the language. The tag goes into file names and gtest's test names, which take letters, digits
// and underscores.
const Variant kVariants[] = {
    {"Corvane II Stage", "en", "stage_en", "KX264", "assets/image/Nav/nav_logo_stage.png", 5,
     {"inSource", "inChannelBt"}, {"inSource-map"}, {"phantomPower", "unbalSource", "balSource", "powerOnMode"},
     {"outputMode", "outputSource", "auxVol"}},
    {"Corvane II Stage", "zh", "stage_zh", "KX264", "assets/image/Nav/nav_logo_stage.png", 5,
     {"inSource", "inChannelBt"}, {"inSource-map"}, {"phantomPower", "unbalSource", "balSource", "powerOnMode"},
     {"outputMode", "outputSource", "auxVol"}},
    {"Corvane II Stomp", "en", "stomp_en", "KX218", "assets/image/Nav/nav_logo_stomp.png", 3, {"inSource-map"},
     {"inSource", "inChannelBt"}, {"outputMode", "outputSource"},
     {"phantomPower", "unbalSource", "balSource", "powerOnMode", "auxVol"}},
    {"Corvane II MIDI", "en", "midi_en", "KX253", "assets/image/Nav/nav_logo_253.png", 4, {"inSource-map"},
     {"inSource", "inChannelBt"}, {"phantomPower", "unbalSource", "balSource", "auxVol"},
     {"outputMode", "outputSource"}},
};

void PrintTo(const Variant& v, std::ostream* os) { *os << v.tag; }

// The preset the session works on, and the category placed first in its chain.
constexpr int kPreset = 12;
// Category numbers in the unit's catalogue: plugUnit() puts the first model of this one into slot
// 0 and the first of kIr into slot 2.
constexpr int kDelay = 10;
constexpr int kIr = 7;
// The search step types "vet l", which is found in this name across the space and in another case.
const char* const kPresetName = "Velvet Lead";
const char* const kNewName = "Night Drive";

// The window and its controller, made once and kept for the rest of the process, because the
// variants share one window. get() uses its language on the first call only; later variants get
// the existing window, and SetUp() switches the locale itself.
struct Editor {
    AppWindow* window = nullptr;
    ConnectPageController* controller = nullptr;

    static Editor& get(const QString& language)
    {
        static Editor* e = [&] {
            auto* ed = new Editor;
            ed->window = startEditorWindow(&ed->controller, language);
            return ed;
        }();
        return *e;
    }
};

// Holds the unit, the window and the helpers for one session. step() runs a piece of the session
// and leaves its picture, the unit helpers prepare or read the simulated unit, and the window
// helpers act through mouse and key events. Results are mostly awaited with waitFor() and not with
// fixed pauses, since the editor and the unit answer each other over a link.
class Scenario : public ::testing::TestWithParam<Variant> {
protected:
    void SetUp() override
    {
        VNLinkTiming::setScale(0.05);
        ASSERT_TRUE(DeviceManager::instance().isAvailable());
        const Variant& v = GetParam();
        Editor& e = Editor::get(QLatin1String(v.language));
        window = e.window;
        controller = e.controller;
        VNLocalizations::setCurrentLocale(QLatin1String(v.language) == QLatin1String("zh") ? QStringLiteral("zh_CN")
                                                                                           : QStringLiteral("en_US"));
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << "the window never showed on the X server";
        // The artefacts of an earlier run of this variant go: the folder shows one session.
        QDir out = QFileInfo(artifact(QStringLiteral("x"))).dir();
        // Matches by tag, so the pictures of other variants stay: "scenario_stage_en_*" leaves
        // those of stage_zh alone.
        for (const QString& f : out.entryList({QStringLiteral("scenario_%1_*").arg(QLatin1String(v.tag))}, QDir::Files))
            out.remove(f);
        stepClock.start();
    }
    // Also runs after a failed step, so it undoes what the steps may have left behind: the
    // firmware file chooser, the toolbar's seams, the loader variable and open routes. The unit is
    // unplugged and the window given up to 3 s to notice before the simulation stops; a unit that
    // was never built is passed over.
    void TearDown() override
    {
        FirmwareUpWidget::setFileChooser({});
        EditToolBarSeams::instance() = {};
        ::unsetenv("VNVU_LOADER_IMAGE");
        window->routes()->popUntilFirst();
        if (sim.unit)
            sim.unit->unplug();
        waitFor([&] { return connectPage()->notConnectedView() != nullptr; }, 3000);
        sim.stop();
        settle(50);
    }

    // ---- Steps: each runs, then leaves its screenshot; a failed one also
    // leaves both sides' state and stops the session.
    bool step(const QString& name, const std::function<void()>& body)
    {
        // An ASSERT inside body leaves only that lambda, so the outcome is read back through
        // HasFailure(). That covers the whole test so far, EXPECT failures included: any of them
        // makes step() return false, and the caller then ends the session, since the later steps
        // build on this one.
        ++stepNumber;
        const QString label = QStringLiteral("step %1 '%2' (%3)").arg(stepNumber).arg(name, QLatin1String(GetParam().tag));
        QElapsedTimer t;
        t.start();
        {
            SCOPED_TRACE(label.toStdString());
            body();
        }
        const bool failed = HasFailure();
        shoot(name, failed);
        std::printf("[scenario] %s: %lld ms%s\n", qPrintable(label), static_cast<long long>(t.elapsed()),
                    failed ? " FAILED" : "");
        std::fflush(stdout);
        if (failed && sim.unit) {
            QFile f(artifact(QStringLiteral("scenario_%1_%2_state.txt").arg(QLatin1String(GetParam().tag)).arg(stepNumber, 2, 10, QLatin1Char('0'))));
            if (f.open(QIODevice::WriteOnly))
                f.write(UnitMirror::dump(*sim.unit).toUtf8());
        }
        return !failed;
    }
    // What the X server shows of the window.
    void shoot(const QString& name, bool failed)
    {
        // Gives the window 40 ms to paint. A picture taken inside a step shares the step's number:
        // in step 2 "found" becomes scenario_stage_en_02_found.png, and the step's own end picture
        // is scenario_stage_en_02_find_preset_12.png.
        settle(40);
        QString file = QStringLiteral("scenario_%1_%2_%3%4.png")
                           .arg(QLatin1String(GetParam().tag))
                           .arg(stepNumber, 2, 10, QLatin1Char('0'))
                           .arg(QString(name).replace(QLatin1Char(' '), QLatin1Char('_')))
                           .arg(failed ? QStringLiteral("_FAILED") : QString());
        QScreen* screen = window->screen();
        const QPixmap shot = screen ? screen->grabWindow(window->winId()) : window->grab();
        EXPECT_TRUE(shot.save(artifact(file))) << file.toStdString();
    }
    // Unit == mirror, waited for with a bound; the differences otherwise.
    void expectMirrored(unsigned parts, int timeoutMs = 8000)
    {
        // Agreement alone is not enough: while the editor still has edit writes pending, the two
        // sides can be equal now and differ a moment later. d keeps the last comparison for the
        // message, so a failure with an empty list means that the sides agreed but writes were
        // still pending.
        QStringList d;
        const bool same = waitFor([&] {
            d = UnitMirror::differences(*sim.unit, parts);
            return d.isEmpty() && !ctl().editWritesPending();
        }, timeoutMs);
        EXPECT_TRUE(same) << d.join(QStringLiteral("\n")).toStdString();
    }

    // ---- The unit
    // The unit as the session finds it: preset 12 named and with a delay in
    // its first slot and a model of category 0 in the second, the EQ's band 2
    // flat at 1 kHz.
    void plugUnit(int currentPreset)
    {
        const Variant& v = GetParam();
        vu::VirtualUnitOptions o = LinkSimulatedUnit::options(v.device, "V1.0.4", socketPath());
        o.stateText = "eq.11 = 1\neq.12 = 1000\neq.13 = 0.71\neq.14 = 0\n";
        // The unit is built here and its server started last, so that its memory can be prepared
        // before the editor gets to read it.
        sim.unit = std::make_unique<vu::VirtualUnit>(o);
        const vu::Catalogue& cat = sim.unit->catalogue();
        sim.unit->withState([&](vu::UnitState& s) {
            vu::UnitPreset& p = s.preset(kPreset);
            p.name = kPresetName;
            // The chain is emptied and put in slot order first, so slot n sits at position n until
            // the drag step.
            LinkSimulatedUnit::emptyChainInSlotOrder(p);
            LinkSimulatedUnit::placeModel(p, 0, kDelay, cat.category(kDelay)->models.front().code);
            LinkSimulatedUnit::placeModel(p, 1, 0, cat.category(0)->models.front().code);
            LinkSimulatedUnit::placeModel(p, 2, kIr, cat.category(kIr)->models.front().code);
            std::fill(p.states.begin(), p.states.end(), 1);
            // Order matters: the preset is edited before load(), and the copies in storedAtStart
            // are made last. They therefore include the prepared preset 12, and the final step can
            // tell what the session itself changed.
            s.load(currentPreset);
            for (const vu::UnitPreset& stored : s.presets)
                storedAtStart.push_back(stored.toStream(s.layout));
            return 0;
        });
        sim.server = std::make_unique<vu::LoopbackServer>(*sim.unit, o.socketPath);
        std::string error;
        ASSERT_TRUE(sim.server->start(&error)) << error;
    }
    std::vector<vu::PacketRecord> writes(uint32_t address) const
    {
        std::vector<vu::PacketRecord> out;
        for (const auto& r : sim.unit->records())
            if (r.address == address && r.kind == "write")
                out.push_back(r);
        return out;
    }
    // Hands the unit's state to fn and passes back what fn returns. The results used here are
    // copies, not references into the state; a lambda with nothing to report returns 0.
    template <class F>
    auto unitState(F&& fn)
    {
        return sim.unit->withState(std::forward<F>(fn));
    }

    // ---- The window
    ConnectPage* connectPage() const { return window->connectPage(); }
    MainView* mainView() const { return connectPage()->mainView(); }
    // Null with no main view or with another page in it, so the steps that work on the chain need
    // the editor tab open.
    VNEditorPage* editorPage() const
    {
        MainView* v = mainView();
        return v ? qobject_cast<VNEditorPage*>(v->currentPage()) : nullptr;
    }
    bool connected() const
    {
        // Ready for the next step: the editor page stands with its knobs, a preset is held and no
        // dialog or other route lies on top. The steps wait for this after connecting, after
        // opening another preset and after the unit comes back.
        VNEditorPage* p = editorPage();
        return p && p->knobView() && ctl().currentPreset && window->routes()->routeCount() == 0;
    }
    // A point of (0,0) is the default and means the middle of the widget, so the top left pixel
    // itself cannot be clicked. processEvents() lets posted events run before the caller goes on.
    static void click(QWidget* w, QPoint at = {})
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
        QApplication::processEvents();
    }
    void openTab(int index)
    {
        AppBarTab* tab = mainView()->appBar()->tab(index);
        ASSERT_NE(tab, nullptr);
        click(tab);
    }
    GlobalControllerWidget* settingsShell() const
    {
        MainView* v = mainView();
        return v ? qobject_cast<GlobalControllerWidget*>(v->currentPage()) : nullptr;
    }
    // Clicks an entry of the settings list and waits until the page shown is a T. Both waits
    // assign inside their condition, so shell and page are set when the wait succeeds; on a
    // timeout the result is null and the caller has to check it. The settings tab must be open.
    template <class T>
    T* openSettingsEntry(int entry)
    {
        GlobalControllerWidget* shell = nullptr;
        if (!waitFor([&] { return (shell = settingsShell()) != nullptr; }))
            return nullptr;
        click(shell->cell(entry));
        T* page = nullptr;
        waitFor([&] { return (page = qobject_cast<T*>(shell->shownPage())) != nullptr; });
        return page;
    }
    // position is a place in the chain, not a slot number: after the drag step the order is
    // {1,2,0}, and slot 0 is found at position 2. Cells of types other than effect and none are
    // passed over. The corners go through toWidget() because mouse events need the widget's
    // coordinates. A position not shown gives (0,0), which click() takes for the middle of the
    // chain.
    QPoint cellOfPosition(int position) const
    {
        EffectChainWidget* chain = editorPage()->chain();
        for (const ChainCell& c : chain->geometryShown().cells)
            if ((c.item->effectType == EffectType::effect || c.item->effectType == EffectType::none)
                && c.item->realIndex == position)
                return QRectF(chain->toWidget(c.cell.topLeft()), chain->toWidget(c.cell.bottomRight())).center().toPoint();
        return {};
    }
    // The same lookup, but the whole rectangle, for a drop point off the centre. Empty when the
    // position is not shown, which the drag step checks.
    QRect cellRect(int position) const
    {
        EffectChainWidget* chain = editorPage()->chain();
        for (const ChainCell& c : chain->geometryShown().cells)
            if ((c.item->effectType == EffectType::effect || c.item->effectType == EffectType::none)
                && c.item->realIndex == position)
                return QRectF(chain->toWidget(c.cell.topLeft()), chain->toWidget(c.cell.bottomRight())).toRect();
        return {};
    }
    // Controls of other kinds in the view are left out, so index 1 is the second knob and not the
    // second control.
    QList<VNknobCircle*> knobs() const
    {
        QList<VNknobCircle*> out;
        for (QWidget* w : editorPage()->knobView()->controls())
            if (auto* k = qobject_cast<VNknobCircle*>(w))
                out << k;
        return out;
    }
    // A quick upward (or downward) turn of a knob by the pointer, not waiting for anything.
    static void turn(VNknobCircle* knob, int dy)
    {
        // One mouse move per pixel. Positive dy goes up, against the y axis: turn(k, 12) runs from
        // c to c - (0,12) in twelve moves, and turn(k, -12) ends 12 px below c.
        QWidget* face = knob->face();
        const QPoint c = face->rect().center();
        QTest::mousePress(face, Qt::LeftButton, {}, c);
        const int steps = std::abs(dy);
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(face, c - QPoint(0, dy > 0 ? i : -i));
        QTest::mouseRelease(face, Qt::LeftButton, {}, c - QPoint(0, dy));
    }
    // Mouse events on the window itself, so the pressed widget keeps the
    // pointer through the moves as with a real mouse.
    void dragInWindow(QWidget* w, QPoint from, QPoint delta, int steps = 10)
    {
        QWindow* h = window->windowHandle();
        // The window gets the events, so the point is mapped to its coordinates first. A delta of
        // (0,-60) in 10 steps moves 6 px at a time; the last move already lands on start + delta,
        // where the button is released.
        const QPoint start = w->mapTo(window, from);
        QTest::mousePress(h, Qt::LeftButton, {}, start);
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(h, start + delta * i / steps);
            QCoreApplication::processEvents();
        }
        QTest::mouseRelease(h, Qt::LeftButton, {}, start + delta);
        QCoreApplication::processEvents();
    }
    static QString tr(const char* english) { return vnTr(QString::fromLatin1(english)); }
    // Waits until a widget has kept its place in the window for a moment (an
    // opening animation has ended).
    bool waitStill(QWidget* w)
    {
        // Asks for the position about every 20 ms and needs three equal readings in a row, so some
        // 60 ms of rest; any movement starts the count again. Without it a click aimed at a
        // sliding button could land beside it. Gives up after 5 s.
        QPoint last = w->mapTo(window, QPoint(0, 0));
        int still = 0;
        return waitFor([&] {
            settle(20);
            const QPoint now = w->mapTo(window, QPoint(0, 0));
            still = now == last ? still + 1 : 0;
            last = now;
            return still >= 3;
        }, 5000);
    }
    // Keys enter through the window, as the X server's do: the focused widget takes them.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(window->windowHandle(), k, mods); }
    void type(const QString& text)
    {
        // toLatin1() limits this to Latin-1 text; the names typed here are plain ASCII.
        for (QChar c : text)
            QTest::keyClick(window->windowHandle(), c.toLatin1());
    }
    static QPoint rowPoint(PresetRowsView* rows, int index)
    {
        // The row has to be listed: lineOfIndex() gives a negative line for a preset the search
        // has filtered out.
        return rows->geometryOf(rows->lineOfIndex(index)).name.center();
    }
    // Turns the wheel over the list until the row of `index` is in view.
    static bool showRow(PresetRowsView* rows, int index)
    {
        // 120 is one notch of the wheel, positive to scroll up. The geometry is read anew after
        // every notch, because the row has moved. The limit of 100 turns ends the search when the
        // row does not come to fit into the view.
        for (int turns = 0; turns < 100; ++turns) {
            const int line = rows->lineOfIndex(index);
            if (line < 0)
                return false;
            const QRect r = rows->geometryOf(line).line;
            if (rows->rect().contains(r))
                return true;
            const int delta = r.top() < 0 ? 120 : -120;
            QWheelEvent wheel(QPointF(rows->rect().center()), rows->mapToGlobal(QPointF(rows->rect().center())), {},
                              QPoint(0, delta), Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(rows, &wheel);
            QApplication::processEvents();
        }
        return false;
    }
    static bool clickMenuEntry(VNPresetList* list, const char* english)
    {
        if (!waitFor([&] { return list->lastMenu() != nullptr; }, 2000))
            return false;
        // Entries are found by their visible text in the language of the run; the caller passes
        // the English text and tr() does the rest.
        for (auto* e : list->lastMenu()->findChildren<PresetMenuEntry*>())
            if (e->text() == tr(english)) {
                click(e);
                return true;
            }
        return false;
    }

    AppWindow* window = nullptr;
    ConnectPageController* controller = nullptr;
    LinkSimulatedUnit sim;
    std::vector<vu::Bytes> storedAtStart; // every stored preset as the session found it
    // Holds the exported presets, the WAV files and the firmware image; removed together with the
    // fixture.
    QTemporaryDir files;
    int stepNumber = 0;
    QElapsedTimer stepClock;
};

// One long session in steps that depend on each other, so the first failing step ends it. Several
// steps keep what they changed in the variables below, and the last step checks the unit's state
// against them as well as against the mirror.
TEST_P(Scenario, AWholeSessionLeavesTheUnitAsTheEditorShowsIt)
{
    const Variant& v = GetParam();

    // What the steps ask of the unit, checked again at the end.
    QList<int> order;
    int chosenModel = -1;
    int sceneVolume = -1;
    QList<double> knobValues;

    if (!step(QStringLiteral("connect"), [&] {
            const int first = 0; // preset 12 is found in the list
            plugUnit(first);
            ASSERT_TRUE(waitFor([&] { return connected() && ctl().index == first; }, 20000))
                << "the editor never showed the unit's preset";
            EXPECT_EQ(mainView()->appBar()->navLogoPath(), QLatin1String(v.logo));
            EXPECT_EQ(editorPage()->sceneList()->count(), v.scenes);
            EXPECT_EQ(ctl().presetList.value(kPreset).name, QLatin1String(kPresetName));
            // The settings and EQ parts are left out here: the editor holds a settings group once
            // its page has asked for it, which the later steps bring about.
            expectMirrored(UnitMirror::CurrentPreset | UnitMirror::PresetList | UnitMirror::UserIrs);
        }))
        return;

    if (!step(QStringLiteral("find preset 12"), [&] {
            VNPresetList* list = editorPage()->presetList();
            ASSERT_NE(list, nullptr);
            QLineEdit* search = list->searchField();
            click(search);
            ASSERT_TRUE(waitFor([&] { return search->hasFocus(); }, 2000)) << "the search field took no focus";
            type(QStringLiteral("vet l"));
            PresetRowsView* rows = list->allView();
            // Only names holding the typed text stay; preset 12's is one of them.
            ASSERT_TRUE(waitFor([&] { return rows->lineOfIndex(kPreset) >= 0 && rows->lines().size() < 300; }))
                << "the search did not narrow the list to preset 12";
            for (const PresetLine& line : rows->lines())
                EXPECT_TRUE(ctl().presetList.value(line.index).name.contains(QStringLiteral("vet l"), Qt::CaseInsensitive))
                    << "preset " << line.index << " shown";
            // The list has to report that it takes clicks; the same wait stands before the other
            // left clicks on its rows.
            ASSERT_TRUE(waitFor([&] { return list->clickReady(); }));
            click(rows, rows->geometryOf(rows->lineOfIndex(kPreset)).name.center());
            // The unit and the editor can switch at different moments, so the wait asks for both.
            ASSERT_TRUE(waitFor([&] {
                return unitState([](vu::UnitState& s) { return s.currentPreset; }) == kPreset && ctl().index == kPreset
                       && connected();
            })) << "preset 12 did not open";
            shoot(QStringLiteral("found"), false);
            // The search emptied: every preset is listed again.
            click(search);
            key(Qt::Key_A, Qt::ControlModifier);
            key(Qt::Key_Backspace);
            ASSERT_TRUE(waitFor([&] { return rows->lines().size() == 300; }));
            expectMirrored(UnitMirror::CurrentPreset | UnitMirror::PresetList);
        }))
        return;

    if (!step(QStringLiteral("rename"), [&] {
            PresetNameField* name = editorPage()->toolBar()->nameField();
            click(name);
            ASSERT_TRUE(waitFor([&] { return name->hasFocus(); }, 2000)) << "the name field took no focus";
            // Keys go to the window; the focused field takes them.
            key(Qt::Key_A, Qt::ControlModifier);
            // The Ctrl+A before this makes the typing replace the old name instead of adding to
            // it.
            type(QLatin1String(kNewName));
            key(Qt::Key_Return);
            // Looks at the stored preset, not at the edit buffer: a rename reaches the unit's list
            // without the save step.
            ASSERT_TRUE(waitFor([&] {
                return unitState([](vu::UnitState& s) { return s.preset(kPreset).name; }) == kNewName;
            })) << "the unit's preset 12 is still called '"
                << unitState([](vu::UnitState& s) { return s.preset(kPreset).name; }) << "'";
            EXPECT_EQ(ctl().presetList.value(kPreset).name, QLatin1String(kNewName));
            EXPECT_EQ(name->text(), QLatin1String(kNewName));
            expectMirrored(UnitMirror::CurrentPreset | UnitMirror::PresetList);
        }))
        return;

    if (!step(QStringLiteral("drag a slot"), [&] {
            // The delay at the first position goes to the right side of the third.
            const QRect onto = cellRect(2);
            ASSERT_FALSE(onto.isEmpty());
            EffectChainWidget* chain = editorPage()->chain();
            // The drop point lies at three quarters of the third cell's width: with left 200 and
            // width 80 that is x = 260, in the half that puts the slot behind this cell.
            const QPoint grab = cellOfPosition(0), drop(onto.left() + onto.width() * 3 / 4, onto.center().y());
            QTest::mousePress(chain, Qt::LeftButton, {}, grab);
            QTest::mouseMove(chain, grab + QPoint(8, 8));
            QTest::mouseMove(chain, drop);
            QTest::mouseRelease(chain, Qt::LeftButton, {}, drop);
            ASSERT_TRUE(waitFor([&] { return !writes(MessageAddress::chainOrder).empty(); })) << "no chain order sent";
            order = ctl().currentPreset->slot.seq;
            ASSERT_GE(order.size(), 3);
            // seq lists slot numbers by position. It starts as {0,1,2}; slot 0 is lifted out,
            // which leaves {1,2}, and goes in after slot 2: {1,2,0}. From here on slot and
            // position differ, and the later steps name the one they mean.
            EXPECT_EQ(order.mid(0, 3), (QList<int>{1, 2, 0}));
            expectMirrored(UnitMirror::CurrentPreset);
        }))
        return;

    if (!step(QStringLiteral("change the model"), [&] {
            // The delay now sits at position 2: a tap selects it, a tap in the picker changes it.
            click(editorPage()->chain(), cellOfPosition(2));
            // The tap is at position 2 and the slot shown is 0: selectModelIndex counts positions,
            // slotId() slots.
            ASSERT_TRUE(waitFor([&] { return ctl().selectModelIndex == 2 && editorPage()->knobView()->slotId() == 0; }));
            VNModelSelect* picker = editorPage()->picker();
            ASSERT_TRUE(waitFor([&] { return picker->shownCategory() == kDelay; }));
            const auto models = picker->shownModels();
            // Takes the first model that is not the chosen one and that canTimeSelect() accepts
            // with the slot's time; the loop ends on the first hit because target is then no
            // longer negative.
            int target = -1;
            for (int i = 0; i < models.size() && target < 0; ++i)
                if (models[i]->code != picker->chosenModel()
                    && PickerRules::canTimeSelect(ctl(), *VNModelManagerCenter::sharedInstance(), models[i].get(),
                                                  picker->slotTime()))
                    target = i;
            ASSERT_GE(target, 0) << "no other delay model fits";
            chosenModel = models[target]->code;
            click(picker->modelArea(), picker->modelRect(target).center());
            // alg is indexed by slot number, so the delay is still alg[0] after its move.
            ASSERT_TRUE(waitFor([&] {
                return unitState([](vu::UnitState& s) { return s.edit.alg[0]; }) == chosenModel;
            })) << "the unit's slot 0 holds another model";
            expectMirrored(UnitMirror::CurrentPreset);
        }))
        return;

    if (!step(QStringLiteral("turn two knobs"), [&] {
            ASSERT_TRUE(waitFor([&] { return knobs().size() >= 2; })) << "the delay shows fewer than two knobs";
            const QList<VNknobCircle*> k = knobs();
            // Read before the turns, to prove later that both values moved. The last argument
            // tells the two knobs' parameters apart.
            const double before0 = ctl().getAlgParamValue(0, 0, 0), before1 = ctl().getAlgParamValue(0, 0, 1);
            // One after the other, without waiting for the unit.
            turn(k[0], 12);
            turn(k[1], -12);
            // The second turn starts while the first may still be on its way to the unit, so this
            // waits until no write is pending and both have arrived.
            expectMirrored(UnitMirror::CurrentPreset);
            knobValues = {ctl().getAlgParamValue(0, 0, 0), ctl().getAlgParamValue(0, 0, 1)};
            EXPECT_NE(knobValues[0], before0) << "the first knob did not move";
            EXPECT_NE(knobValues[1], before1) << "the second knob did not move";
        }))
        return;

    if (!step(QStringLiteral("scene 2 level"), [&] {
            SceneList* scenes = editorPage()->sceneList();
            // Scenes count from 0 here and from 1 in the window: entry 1 is scene 2.
            click(scenes, SceneListLogic::entryRect(1).center());
            ASSERT_TRUE(waitFor([&] { return unitState([](vu::UnitState& s) { return s.currentScene; }) == 1; }))
                << "the unit did not switch to scene 2";
            ASSERT_TRUE(waitFor([&] { return ctl().scene == 1; }));
            VnSliderApp* volume = editorPage()->toolBar()->volume();
            const QRectF r = volume->sliderRect();
            // Clicks at 30 % of the slider's length: with left 10 and width 100 that is x = 40.
            // The height is the widget's middle, not that of the slider's rectangle.
            click(volume, QPoint(int(r.left() + r.width() * 0.3), volume->height() / 2));
            ASSERT_TRUE(waitFor([&] { return !writes(MessageAddress::sceneVolume).empty(); })) << "no volume sent";
            expectMirrored(UnitMirror::CurrentPreset);
            // Taken from the mirror once both sides agree. The check against scene 1 shows that
            // the click set the level of one scene and not of both.
            sceneVolume = ctl().currentPreset->scene.patchVol.value(1);
            EXPECT_NE(sceneVolume, ctl().currentPreset->scene.patchVol.value(0)) << "scene 2 kept scene 1's level";
            EXPECT_EQ(unitState([](vu::UnitState& s) { return int(s.edit.volume.at(1)); }), sceneVolume);
        }))
        return;

    if (!step(QStringLiteral("footswitch and pedal"), [&] {
            click(editorPage()->toolBar()->settingsButton());
            PatchSettingsDialog* d = nullptr;
            ASSERT_TRUE(waitFor([&] { return (d = PatchSettingsDialog::current()) != nullptr; }))
                << "the patch settings dialog did not open";
            ASSERT_TRUE(waitStill(d));
            auto* fs = qobject_cast<VNFSControl*>(d->getTabWidgets().value(0));
            ASSERT_NE(fs, nullptr);
            const int footswitches = unitState([](vu::UnitState& s) { return s.layout.footswitches; });
            ASSERT_TRUE(waitFor([&] { return fs->list()->rowCount() == footswitches && fs->listArrived(); }))
                << "the footswitch list never came";
            // FS2 becomes Tap Tempo.
            click(fs->list(), TargetListWidget::rowRect(1).center());
            const QList<PatchSettingsRules::FsFunction> functions = PatchSettingsRules::fsFunctions(QLatin1String(v.device));
            // The panel's button number is the function's index in the list for this device, so
            // the code 13 is searched for and not used as an index itself.
            int tap = -1;
            for (int i = 0; i < functions.size(); ++i)
                if (functions[i].code == 13)
                    tap = i;
            ASSERT_GE(tap, 0) << "no Tap Tempo button";
            click(fs->panel(), FsPanelGeometry::button(tap, fs->panel()->width()).center());
            ASSERT_TRUE(waitFor([&] { return unitState([](vu::UnitState& s) { return int(s.edit.fsClick.at(1)); }) == 13; }))
                << "the unit's FS2 is not Tap Tempo";
            shoot(QStringLiteral("footswitch"), false);
            // The first pedal drives the patch tempo.
            QTest::mouseClick(d->tabBar(), Qt::LeftButton, {}, d->tabBar()->buttonRect(2).center());
            auto* pedal = qobject_cast<VNEXPSetting*>(d->getTabWidgets().value(2));
            ASSERT_TRUE(pedal && waitFor([&] { return pedal->isVisible(); }));
            PatchRowList* targets = pedal->targets();
            int row = -1;
            for (int i = 0; i < targets->targets().size(); ++i)
                if (targets->targets()[i].name == QLatin1String("Patch Tempo"))
                    row = i;
            ASSERT_GE(row, 0) << "no Patch Tempo target";
            // A QScrollArea puts its content into a viewport, so the area itself is the content's
            // grandparent. The row is scrolled into view before it is clicked, and the short
            // settle lets its new place take effect.
            if (auto* area = qobject_cast<QScrollArea*>(targets->parentWidget()->parentWidget()))
                area->ensureVisible(0, targets->rowRect(row).center().y(), 0, targets->rowHeight());
            settle(20);
            click(targets, targets->rowRect(row).center());
            ASSERT_TRUE(waitFor([&] { return unitState([](vu::UnitState& s) { return int(s.edit.expTarget.at(0)); }) == 13; }))
                << "the unit's first pedal does not drive the tempo";
            shoot(QStringLiteral("pedal"), false);
            click(d, d->closeRect().center());
            ASSERT_TRUE(waitFor([] { return PatchSettingsDialog::current() == nullptr; }));
            expectMirrored(UnitMirror::CurrentPreset);
        }))
        return;

    if (!step(QStringLiteral("save"), [&] {
            // Back to scene 1, then the save menu's "Save Patch" at the same place.
            click(editorPage()->sceneList(), SceneListLogic::entryRect(0).center());
            ASSERT_TRUE(waitFor([&] { return unitState([](vu::UnitState& s) { return s.currentScene; }) == 0; }));
            click(editorPage()->toolBar()->saveButton());
            ContextMenu* menu = nullptr;
            ASSERT_TRUE(waitFor([&] { return (menu = editorPage()->toolBar()->openMenu()) != nullptr; }));
            ContextMenuEntry* save = nullptr;
            for (auto* e : menu->findChildren<ContextMenuEntry*>())
                if (e->text().trimmed() == tr("Save Patch"))
                    save = e;
            ASSERT_NE(save, nullptr) << "no Save Patch entry";
            click(save);
            // "Save As" offers the preset's own place and name; Save keeps them.
            VNPresetSaveWindow* dialog = nullptr;
            ASSERT_TRUE(waitFor([&] {
                Route* top = window->routes()->topRoute();
                return top && (dialog = top->findChild<VNPresetSaveWindow*>()) != nullptr;
            })) << "no Save As dialog";
            EXPECT_EQ(dialog->chosenPosition(), kPreset);
            EXPECT_EQ(dialog->nameField()->text(), QLatin1String(kNewName));
            // A hand waits for the dialog to stop sliding in before it aims.
            ASSERT_TRUE(waitStill(dialog->saveButton()));
            shoot(QStringLiteral("save as"), false);
            click(dialog->saveButton());
            ASSERT_TRUE(waitFor([&] { return !writes(MessageAddress::presetSave).empty(); })) << "nothing saved";
            ASSERT_TRUE(waitFor([&] {
                // A save that was sent is not yet a save that was stored. The stored bytes are
                // compared with the edit buffer in the same layout, and modified has to be back at
                // 0.
                return unitState([](vu::UnitState& s) {
                    return s.modified == 0 && s.preset(kPreset).toStream(s.layout) == s.edit.toStream(s.layout);
                });
            })) << "the stored preset 12 differs from what was edited";
            EXPECT_EQ(unitState([](vu::UnitState& s) { return s.preset(kPreset).name; }), kNewName);
            expectMirrored(UnitMirror::CurrentPreset | UnitMirror::PresetList);
        }))
        return;

    // The exported presets, as the unit stored them.
    std::vector<vu::Bytes> exported;
    const QString exportDir = files.filePath(QStringLiteral("export"));
    if (!step(QStringLiteral("export three presets"), [&] {
            VNPresetList* list = editorPage()->presetList();
            PresetRowsView* rows = list->allView();
            // 12 is open; Ctrl adds 13 and 14.
            for (int index : {13, 14}) {
                ASSERT_TRUE(showRow(rows, index));
                ASSERT_TRUE(waitFor([&] { return list->clickReady(); }));
                // Ctrl keeps the rows already chosen; without it the click would open the preset,
                // as the plain click in the next step does.
                QTest::mouseClick(rows, Qt::LeftButton, Qt::ControlModifier, rowPoint(rows, index));
            }
            ASSERT_EQ(list->targetsFor(14), (QList<int>{12, 13, 14})) << "the multi-selection is not 12, 13, 14";
            QTest::mouseClick(rows, Qt::RightButton, {}, rowPoint(rows, 14));
            ASSERT_TRUE(QDir().mkpath(exportDir));
            // Answers the question for a folder, so it has to be in place before the menu entry is
            // clicked. The file choosers of the later steps follow the same order.
            list->dialogs().chooseFolder = [exportDir](QWidget*) { return exportDir; };
            ASSERT_TRUE(clickMenuEntry(list, "Export Patch"));
            // Three files can be on disk before the export has ended; a progressRoute() of null
            // tells that it is done.
            ASSERT_TRUE(waitFor([&] {
                return QDir(exportDir).entryList(QDir::Files).size() == 3 && list->progressRoute() == nullptr;
            }, 15000)) << "three files were not written: " << QDir(exportDir).entryList(QDir::Files).join(", ").toStdString();
            // The reference is read from the unit and not from the files, so the import step
            // checks the whole way into the files and back.
            unitState([&](vu::UnitState& s) {
                for (int i : {12, 13, 14})
                    exported.push_back(s.preset(i).toStream(s.layout));
                return 0;
            });
        }))
        return;

    if (!step(QStringLiteral("import them elsewhere"), [&] {
            VNPresetList* list = editorPage()->presetList();
            PresetRowsView* rows = list->allView();
            // A plain click on 20 opens it and ends the multi-selection.
            ASSERT_TRUE(showRow(rows, 20));
            ASSERT_TRUE(waitFor([&] { return list->clickReady(); }));
            click(rows, rowPoint(rows, 20));
            ASSERT_TRUE(waitFor([&] { return ctl().index == 20 && connected(); }));
            QStringList paths;
            for (const QString& f : QDir(exportDir).entryList(QDir::Files, QDir::Name))
                paths << QDir(exportDir).filePath(f);
            list->dialogs().chooseFiles = [paths](QWidget*) { return paths; };
            QTest::mouseClick(rows, Qt::RightButton, {}, rowPoint(rows, 20));
            ASSERT_TRUE(clickMenuEntry(list, "Import Patch"));
            // The location picker comes with 20 checked; 21 and 22 are ticked by hand.
            VNImportLocationPicker* picker = nullptr;
            ASSERT_TRUE(waitFor([&] {
                Route* top = window->routes()->topRoute();
                return top && (picker = top->findChild<VNImportLocationPicker*>()) != nullptr;
            })) << "no import location picker";
            ASSERT_TRUE(waitStill(picker));
            for (int r : {21, 22}) {
                picker->list()->ensureWidgetVisible(picker->row(r));
                QApplication::processEvents();
                click(picker->row(r), picker->row(r)->boxRect().center());
            }
            shoot(QStringLiteral("import locations"), false);
            ASSERT_TRUE(picker->importButton()->isEnabled()) << picker->countText().toStdString();
            click(picker->importButton());
            ASSERT_TRUE(waitFor([&] {
                return unitState([&](vu::UnitState& s) {
                    std::vector<vu::Bytes> got;
                    for (int i : {20, 21, 22})
                        got.push_back(s.preset(i).toStream(s.layout));
                    // Both sides are sorted: the files come in name order, which need not be the
                    // order of the presets, so the check asks for the same three presets in any
                    // places among 20 to 22.
                    std::vector<vu::Bytes> want = exported;
                    std::sort(got.begin(), got.end());
                    std::sort(want.begin(), want.end());
                    return got == want;
                }) && list->progressRoute() == nullptr;
            }, 20000)) << "presets 20 to 22 are not the three exported ones";
            shoot(QStringLiteral("imported"), false);
            expectMirrored(UnitMirror::PresetList);
            // Back to preset 12.
            ASSERT_TRUE(showRow(rows, kPreset));
            ASSERT_TRUE(waitFor([&] { return list->clickReady(); }));
            click(rows, rowPoint(rows, kPreset));
            ASSERT_TRUE(waitFor([&] { return ctl().index == kPreset && connected(); }));
            expectMirrored(UnitMirror::CurrentPreset | UnitMirror::PresetList);
        }))
        return;

    if (!step(QStringLiteral("import two IRs"), [&] {
            // The IR slot sits at position 1 since the drag.
            click(editorPage()->chain(), cellOfPosition(1));
            // The IR model was put into slot 2, and the order {1,2,0} places slot 2 at position 1,
            // hence the two different numbers.
            ASSERT_TRUE(waitFor([&] { return editorPage()->knobView()->slotId() == 2 && editorPage()->knobView()->importButton(); }))
                << "the IR slot shows no Import IR";
            using namespace wavfix;
            // Two kinds of source: one file in the default format and one in stereo at 48 kHz,
            // both 1500 frames long. The unit must end up with the same data size for both.
            Format mono;
            Format stereo48 = mono;
            stereo48.channels = 2;
            stereo48.rate = 48000;
            const QString direct = files.filePath(QStringLiteral("Room Mono.wav"));
            const QString converted = files.filePath(QStringLiteral("Hall Wide.wav"));
            ASSERT_TRUE(writeFile(direct, wav(mono, chunk("data", frames(mono, 1500)))));
            ASSERT_TRUE(writeFile(converted, wav(stereo48, chunk("data", frames(stereo48, 1500)))));
            IrImportFlow::setFilePicker([=](QWidget*) { return QStringList{direct, converted}; });
            click(editorPage()->knobView()->importButton());
            ASSERT_TRUE(waitFor([] { return IrImportFlow::view() != nullptr; })) << "the IR dialog did not open";
            IrManageView* view = IrImportFlow::view();
            ASSERT_TRUE(waitStill(view));
            for (int r : {20, 21}) {
                view->listArea()->ensureWidgetVisible(view->row(r));
                QApplication::processEvents();
                click(view->row(r), view->row(r)->boxRect().center());
            }
            shoot(QStringLiteral("ir dialog"), false);
            ASSERT_TRUE(view->importButton()->isEnabled());
            click(view->importButton());
            QStringList prompts;
            bool success = false;
            // The condition does the work: whenever a settled tip alert is on top, it reads the
            // text and presses OK. "Import Success" ends the wait; any other text goes into
            // prompts, to be reported below, and the run goes on. An alert that is still opening
            // is left for the next round, as its button may not be in place yet.
            waitFor([&] {
                Route* top = window->routes()->topRoute();
                // The run's end and its questions are the dialog factory's tip alerts.
                auto* p = top ? qobject_cast<VNTipAlert*>(top->content()) : nullptr;
                if (!p || !p->isSettled())
                    return false;
                auto* label = p->textLabel();
                const QString text = label ? label->text() : QString();
                success = text == tr("Import Success");
                if (!success)
                    prompts << text;
                click(p->findChild<QAbstractButton*>(QStringLiteral("okButton")));
                return success;
            }, 30000);
            EXPECT_TRUE(prompts.isEmpty()) << prompts.join(" | ").toStdString();
            ASSERT_TRUE(success) << "no Import Success";
            unitState([](vu::UnitState& s) {
                // The unit names the slots after the files without ".wav", and holds 8192 bytes
                // for each, although the two files differ in channels and rate.
                EXPECT_EQ(s.userIrNames.at(20), "Room Mono");
                EXPECT_EQ(s.userIrNames.at(21), "Hall Wide");
                EXPECT_EQ(s.userIrData.at(20).size(), 8192u);
                EXPECT_EQ(s.userIrData.at(21).size(), 8192u);
                return 0;
            });
            expectMirrored(UnitMirror::UserIrs);
        }))
        return;

    if (!step(QStringLiteral("settings rows"), [&] {
            openTab(2);
            auto* io = openSettingsEntry<SettingsRowsPage>(GlobalControllerWidget::InputOutput);
            ASSERT_NE(io, nullptr);
            // A count above 1 means the page has rebuilt its rows at least once more after the
            // first time; the rows are read after that, and not from the first state.
            ASSERT_TRUE(waitFor([&] { return io->rebuildCount() > 1; }));
            for (const QString& key : v.ioRows)
                EXPECT_TRUE(io->rowKeys().contains(key)) << "input/output row " << key.toStdString() << " missing";
            for (const QString& key : v.noIoRows)
                EXPECT_FALSE(io->rowKeys().contains(key)) << "input/output row " << key.toStdString() << " shown";
            // Just the Io group: its page has asked the unit for it, while the pages of the other
            // groups are still to be opened.
            expectMirrored(UnitMirror::Io);
        }))
        return;

    if (!step(QStringLiteral("midi setting"), [&] {
            auto* midi = openSettingsEntry<SettingsRowsPage>(GlobalControllerWidget::Midi);
            ASSERT_NE(midi, nullptr);
            ASSERT_TRUE(waitFor([&] { return midi->rebuildCount() > 1; }));
            for (const QString& key : v.midiRows)
                EXPECT_TRUE(midi->rowKeys().contains(key)) << "MIDI row " << key.toStdString() << " missing";
            for (const QString& key : v.noMidiRows)
                EXPECT_FALSE(midi->rowKeys().contains(key)) << "MIDI row " << key.toStdString() << " shown";
            // The kind of socket is part of the row's title: TRS on the Stage, DIN on the others.
            // The text passed to tr() ends in a space, which keeps it apart from the suffix.
            const QString suffix = QLatin1String(v.device) == QLatin1String("Corvane II Stage") ? QStringLiteral("(TRS)")
                                                                                                 : QStringLiteral("(DIN)");
            EXPECT_TRUE(midi->rowTitles().contains(tr("Input Channel ") + suffix)) << midi->rowTitles().join(", ").toStdString();
            ASSERT_TRUE(clickChoice(midi->rowWidget(QStringLiteral("inChannelUsb")), tr("Omni")));
            // midi[2] is the third item of the group, midi.3 in a difference line; choosing Omni
            // has to store 0x10 there.
            ASSERT_TRUE(waitFor([&] { return unitState([](vu::UnitState& s) { return int(s.midi[2]); }) == 0x10; }))
                << "the unit's USB input channel is not Omni";
            EXPECT_EQ(shownText(midi->rowWidget(QStringLiteral("inChannelUsb"))), tr("Omni"));
            expectMirrored(UnitMirror::Midi);
        }))
        return;

    if (!step(QStringLiteral("eq band"), [&] {
            auto* eq = openSettingsEntry<VNGlobalEQ>(GlobalControllerWidget::GlobalEq);
            ASSERT_NE(eq, nullptr);
            ASSERT_TRUE(waitFor([&] { return eq->rebuildCount() > 1 && !eq->state()->retrying(); }))
                << "the EQ page never showed the unit's values";
            // Compared before the drag as well, so that a difference after it can be put down to
            // the drag.
            expectMirrored(UnitMirror::Eq);
            DragMoveBox* band2 = eq->handle(3);
            ASSERT_NE(band2, nullptr);
            ASSERT_TRUE(band2->isVisible());
            // The state text of plugUnit() starts the band flat, and 60 px upward must bring its
            // gain above 0.5. The bound asks for a clear rise and not for an exact value, so it
            // does not hang on how many pixels the page gives a decibel.
            dragInWindow(band2, band2->rect().center(), QPoint(0, -60));
            ASSERT_TRUE(waitFor([&] { return unitState([](vu::UnitState& s) { return s.eq[14]; }) > 0.5f; }))
                << "band 2's gain did not rise on the unit";
            expectMirrored(UnitMirror::Eq);
        }))
        return;

    if (!step(QStringLiteral("unplug and plug back"), [&] {
            openTab(0);
            ASSERT_TRUE(waitFor([&] { return editorPage() != nullptr && knobs().size() >= 1; }));
            // A knob is being turned as the cable comes out.
            turn(knobs()[0], 6);
            // There is no wait after the turn, so its write may or may not have reached the unit.
            // The step asks only that both sides agree once the unit is back.
            sim.unit->unplug();
            ASSERT_TRUE(waitFor([&] { return connectPage()->notConnectedView() != nullptr; }))
                << "the editor did not notice the unplug";
            shoot(QStringLiteral("unplugged"), false);
            EXPECT_EQ(window->routes()->routeCount(), 0);
            sim.unit->replug();
            ASSERT_TRUE(waitFor([&] { return connected() && ctl().index == kPreset; }, 20000))
                << "the editor did not come back to preset 12";
            expectMirrored(UnitMirror::CurrentPreset | UnitMirror::PresetList | UnitMirror::UserIrs);
            knobValues = {ctl().getAlgParamValue(0, 0, 0), ctl().getAlgParamValue(0, 0, 1)};
        }))
        return;

    if (!step(QStringLiteral("firmware from a file"), [&] {
            openTab(2);
            auto* fw = openSettingsEntry<FirmwareUpWidget>(GlobalControllerWidget::Firmware);
            ASSERT_NE(fw, nullptr);
            fwtest::Image img;
            // The image carries the variant's own model tag and version 1.0.6, above the V1.0.4
            // the unit starts with, so the change can be seen afterwards.
            img.model = v.modelTag;
            img.major = 1;
            img.minor = 0;
            img.build = 6;
            img.sections = {fwtest::pattern(600, 1), fwtest::pattern(300, 2), fwtest::pattern(200, 3),
                            fwtest::pattern(100, 4)};
            const QString path = QString::fromStdString(
                fwtest::writeFile(files.filePath(QStringLiteral("update.bin")).toStdString(), img.bytes()));
            // The system's file dialog is the one piece not drawn by the editor: its answer is given.
            FirmwareUpWidget::setFileChooser([path] { return path; });
            click(fw->browseButton());
            // Can be checked without a wait, as the chooser set above answers at once.
            ASSERT_EQ(fw->pathField()->text(), path);
            EXPECT_EQ(fw->versionLabel()->text(), QStringLiteral("V 1.0.6"));
            shoot(QStringLiteral("firmware picked"), false);
            ::setenv("VNVU_LOADER_IMAGE", QFile::encodeName(path).constData(), 1);
            // The variable set just before names the same file and has to be there before the
            // update starts; TearDown() takes it out again.
            click(fw->updateButton());
            // The unit restarts into its loader and the connection page sends it the image.
            ASSERT_TRUE(waitFor([&] { return connectPage()->updateView() != nullptr && controller->progress() > 0; },
                                15000))
                << "no transfer to the unit's loader was seen";
            shoot(QStringLiteral("firmware transfer"), false);
            // connected() alone would also hold for a unit that came back with the old version, so
            // the version it reports is part of the wait. The 40 s have to cover the rest of the
            // transfer and the restart.
            ASSERT_TRUE(waitFor([&] {
                return connected() && GlobalDataStruct::sharedInstance().firwareVersion == QLatin1String("V1.0.6");
            }, 40000)) << "the unit did not come back running 1.0.6 (it reports "
                       << GlobalDataStruct::sharedInstance().firwareVersion.toStdString() << ")";
            EXPECT_EQ(sim.unit->firmwareVersion(), "V1.0.6");
        }))
        return;

    const QList<int> importedTo = {20, 21, 22};
    step(QStringLiteral("final state"), [&] {
        openTab(0);
        ASSERT_TRUE(waitFor([&] { return connected(); }));
        // The mirror of every page's data against the unit.
        // Every settings group is asked for by the page that shows it.
        openTab(2);
        for (int entry : {GlobalControllerWidget::InputOutput, GlobalControllerWidget::UsbAudio,
                          GlobalControllerWidget::Midi, GlobalControllerWidget::DeviceDisplay}) {
            auto* page = openSettingsEntry<SettingsRowsPage>(entry);
            ASSERT_NE(page, nullptr) << "settings entry " << entry;
            ASSERT_TRUE(waitFor([&] { return page->rebuildCount() > 1; })) << "settings entry " << entry;
        }
        auto* eq = openSettingsEntry<VNGlobalEQ>(GlobalControllerWidget::GlobalEq);
        ASSERT_NE(eq, nullptr);
        ASSERT_TRUE(waitFor([&] { return eq->rebuildCount() > 1 && !eq->state()->retrying(); }));
        // Compares every part at once, which needs the settings and EQ pages above to have been
        // opened.
        expectMirrored(UnitMirror::All, 10000);
        // And what the steps asked for.
        unitState([&](vu::UnitState& s) {
            // Reads the stored preset 12 as the save step left it, not the edit buffer, so these
            // checks also show that it outlived the replug and the firmware update.
            const vu::UnitPreset& p = s.preset(kPreset);
            EXPECT_EQ(p.name, kNewName);
            EXPECT_EQ(s.currentPreset, kPreset);
            QList<int> seq(p.seq.begin(), p.seq.end());
            EXPECT_EQ(seq, order);
            EXPECT_EQ(p.alg[0], chosenModel);
            EXPECT_EQ(p.mod[0], kDelay);
            EXPECT_EQ(int(p.volume.at(1)), sceneVolume);
            EXPECT_EQ(s.midi[2], 0x10);
            EXPECT_GT(s.eq[14], 0.5f);
            // Nothing else was stored anywhere.
            for (int i = 0; i < int(s.presets.size()); ++i)
                if (i != kPreset && !importedTo.contains(i)) {
                    // Byte for byte against the copies from plugUnit(). With 300 presets, and
                    // preset 12 and the three import places left out, that makes 296 that must not
                    // have changed.
                    EXPECT_TRUE(s.preset(i).toStream(s.layout) == storedAtStart.at(size_t(i))) << "stored preset " << i << " changed";
                }
            return 0;
        });
        // The picture of this step is taken after the body, so it shows the editor.
        openTab(0);
    });
    std::printf("[scenario] %s: whole session %lld ms\n", v.tag, static_cast<long long>(stepClock.elapsed()));
}

INSTANTIATE_TEST_SUITE_P(VariantsAndLanguages, Scenario, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.tag); });

} // namespace

// runEditorE2E() is called inside the callback, so the display variables are set before it brings
// up Qt.
int main(int argc, char** argv)
{
    return runOnPrivateDisplay(argc, argv, 1600, 1000, "scenario",
                               [&] { return runEditorE2E(argc, argv, "kx264-scenario", socketPath()); });
}
