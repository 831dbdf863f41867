#pragma once

// The editor page in the real window against the simulated unit: starting a
// variant, shaping and selecting a stored preset, and reading back what the
// unit received and holds. Shared by the end-to-end tests of the editor page,
// its dialogs and panels.
//
// EditorUnit does the plugging, preset selection and record reading; the two
// front ends differ only in which preset sections they compare and in how
// they report: EditorUnitFixture (a test-class base whose steps assert) and
// editor_e2e::UnitSession (a member whose steps return AssertionResult).
//
//   class MyE2E : public ::testing::Test, public EditorUnitFixture {
//   public:
//       MyE2E() : EditorUnitFixture(mySocketPath()) {}
//       void TearDown() override { stopUnit(); }
//   };

#include "vn_components_package/AnimationTimeline.h"
#include <QByteArray>
#include <QRectF>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/ConnectPageController.h"
#include "Views/Connection/MainView.h"
#include "Views/Editor/VNEditorPage.h"
#include "Views/Editor/chain/EffectChainWidget.h"
#include "Views/Editor/params/VNKnobView.h"
#include "Views/Editor/toolbar/EditToolBar.h"
#include "Widgets/popups/ContextMenu.h"
#include <QTest>
#include "Views/testing/EditorE2E.h"
#include "model/MessageAddress.h"
#include "model/preset/PresetLayout.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/VNLocalizations.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "vn_components_package/RouteHost.h"

// The editor window, started once per test binary.
struct EditorUnderTest {
    std::unique_ptr<AppWindow> window;
    ConnectPageController* controller = nullptr;

    static EditorUnderTest& get()
    {
        static EditorUnderTest* e = [] {
            auto* ed = new EditorUnderTest;
            ed->window.reset(startEditorWindow(&ed->controller));
            return ed;
        }();
        return *e;
    }
    VNEditorPage* page() const
    {
        MainView* v = window->connectPage()->mainView();
        return v ? qobject_cast<VNEditorPage*>(v->currentPage()) : nullptr;
    }
    EffectChainWidget* chain() const { return page() ? page()->chain() : nullptr; }
    RouteHost* routes() const { return window->routes(); }
};

inline bool e2eWaitFor(const std::function<bool()>& cond, int timeoutMs = 8000) { return linkWaitFor(cond, timeoutMs); }
inline void e2eSettle(int ms = 150) { e2eWaitFor([] { return false; }, ms); }

// Little-endian bytes of v, n long.
inline QByteArray leBytes(int v, int n)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char((quint32(v) >> (8 * i)) & 0xFF);
    return b;
}

namespace editor_e2e {

// Chain geometry in the chain widget's pixels.
inline QRectF chainPixels(EffectChainWidget* chain, const QRectF& design)
{
    return QRectF(chain->toWidget(design.topLeft()), chain->toWidget(design.bottomRight()));
}

inline QRectF cellOfKind(EffectChainWidget* chain, EffectType kind)
{
    for (const ChainCell& c : chain->geometryShown().cells)
        if (c.item->effectType == kind)
            return chainPixels(chain, c.cell);
    return {};
}

inline void saveShot(QWidget* w, const QString& name)
{
    // A still picture: what is animating (a panel coming in, a menu fading) ends first.
    e2eWaitFor([] { return AnimationTimeline::runningCount() == 0; }, 2000);
    EXPECT_TRUE(w->grab().save(artifact(name))) << name.toStdString();
}

}  // namespace editor_e2e

inline PresetLayout presetLayoutOf(const std::string& variant)
{
    if (variant == "Corvane II Stomp")
        return PresetLayout::stomp();
    if (variant == "Corvane II MIDI")
        return PresetLayout::midi();
    return PresetLayout::stage();
}

// One simulated unit plugged into the editor for a test.
class EditorUnit {
public:
    explicit EditorUnit(std::string socket)
        : m_socket(std::move(socket))
    {
    }

    static VNModelPresetControl& ctl() { return VNModelPresetControl::sharedInstance(); }
    static EditorUnderTest& editor() { return EditorUnderTest::get(); }

    // Plugs a unit of `variant` in and waits until the editor page holds its
    // preset and the start-up dialogs are gone.
    ::testing::AssertionResult plugIn(const std::string& variant, const std::string& faults = {},
                                      const QString& locale = QStringLiteral("en_US"))
    {
        VNLinkTiming::setScale(timeScale);
        // Fast periods, but the unit is judged lost only after the nominal
        // waits: a loaded machine slows the unit's answers down, and a test
        // that takes that for an unplug fails at random.
        VNLinkTiming::setDeadlineScale(1.0);
        if (!DeviceManager::instance().isAvailable())
            return ::testing::AssertionFailure() << "no device library";
        EditorUnderTest& e = editor();
        VNLocalizations::setCurrentLocale(locale);
        m_variant = variant;
        std::string error;
        vu::VirtualUnitOptions options = LinkSimulatedUnit::options(variant, "V1.0.4", m_socket);
        options.announceModified = announceModified;
        if (!sim.start(options, faults, &error))
            return ::testing::AssertionFailure() << error;
        if (!e2eWaitFor([&] { return e.page() && e.page()->knobView() && e.chain() && ctl().currentPreset != nullptr; },
                        15000))
            return ::testing::AssertionFailure() << "the editor page did not come up";
        if (!e2eWaitFor([&] { return e.routes()->routeCount() == 0; }))
            return ::testing::AssertionFailure() << "a start-up dialog stayed open";
        e2eSettle(100);
        return ::testing::AssertionSuccess();
    }

    // Unplugs the unit and waits for the editor to notice; for TearDown.
    void unplug()
    {
        VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
        EditorUnderTest& e = editor();
        e.routes()->popUntilFirst();
        if (sim.unit)
            sim.unit->unplug();
        e2eWaitFor([&] { return e.window->connectPage()->notConnectedView() != nullptr; }, 3000);
        sim.stop();
        e2eSettle(50);
    }

    // Shapes stored preset `index` on the unit, selects it there, and waits
    // until `differences` finds nothing; the records start empty afterwards.
    ::testing::AssertionResult selectPreset(int index, const std::function<void(vu::UnitPreset&)>& shape,
                                            const std::function<QStringList()>& differences)
    {
        sim.unit->withState([&](vu::UnitState& s) {
            shape(s.preset(index));
            return 0;
        });
        // The switch ends with the scene reply that follows the preset.
        bool presetArrived = false;
        bool sceneArrived = false;
        QObject listening;
        GlobalEventBus::instance().on<VNMessageNoticeEvent>(&listening, [&](const VNMessageNoticeEvent& e) {
            if (quint32(e.address) == MessageAddress::presetData)
                presetArrived = true;
            else if (presetArrived && quint32(e.address) == MessageAddress::currentScene)
                sceneArrived = true;
        });
        if (!sim.unit->selectPresetOnUnit(index))
            return ::testing::AssertionFailure() << "the unit refused preset " << index;
        if (!e2eWaitFor([&] {
                return sceneArrived && ctl().index == index && ctl().currentPreset && differences().isEmpty();
            }))
            return ::testing::AssertionFailure() << differences().join("; ").toStdString();
        e2eSettle(100);
        sim.unit->clearRecords();
        return ::testing::AssertionSuccess();
    }

    // The unit's edit buffer read in `layout`; false when it does not parse.
    bool readUnitPreset(VNModelPreset& into, PresetLayout& layout) const
    {
        const auto bytes = sim.unit->withState([](vu::UnitState& s) { return s.edit.toStream(s.layout); });
        return into.readData(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), layout)
            == VNModelPreset::ParseResult::Ok;
    }

    // The sections of the unit's edit buffer that differ from the editor's
    // mirror; empty when they are equal.
    QStringList unitEqualsMirror() const
    {
        if (!ctl().currentPreset)
            return {"no preset"};
        PresetLayout l = presetLayoutOf(variant());
        VNModelPreset unit(l);
        if (!readUnitPreset(unit, l))
            return {"unreadable"};
        const VNModelPreset& m = *ctl().currentPreset;
        QStringList out;
        if (!(unit.slot == m.slot))
            out << "slots";
        if (unit.scene.effectSlotState != m.scene.effectSlotState)
            out << "scene states";
        if (unit.scene.effectSlotAlgroParam != m.scene.effectSlotAlgroParam) {
            const auto& u = unit.scene.effectSlotAlgroParam;
            const auto& e = m.scene.effectSlotAlgroParam;
            int first = 0;
            while (first < std::min(u.size(), e.size()) && u[first] == e[first])
                ++first;
            out << QString("scene parameters (first at %1: unit %2 mirror %3)")
                       .arg(first).arg(u.value(first)).arg(e.value(first));
        }
        if (!(unit.scene.follow == m.scene.follow))
            out << "follow masks";
        if (unit.scene.empty != m.scene.empty)
            out << "scenes with values of their own";
        if (unit.scene.patchTempo != m.scene.patchTempo)
            out << "tempo";
        if (unit.scene.patchVol != m.scene.patchVol)
            out << "volume";
        if (unit.info.name != m.info.name)
            out << "name";
        if (!(unit.qKnob == m.qKnob))
            out << "quick knobs";
        if (unit.exp.expTargetAlgorObjectList != m.exp.expTargetAlgorObjectList
            || unit.exp.expTargetAlgorEffectNum != m.exp.expTargetAlgorEffectNum)
            out << "pedal targets";
        const auto& u = unit.template_;
        const auto& e = m.template_;
        if (u.inputSource != e.inputSource || u.outputSource != e.outputSource)
            out << QString("sources (unit in %1,%2 out %3,%4; mirror in %5,%6 out %7,%8)")
                       .arg(u.inputSource.value(0)).arg(u.inputSource.value(1))
                       .arg(u.outputSource.value(0)).arg(u.outputSource.value(1))
                       .arg(e.inputSource.value(0)).arg(e.inputSource.value(1))
                       .arg(e.outputSource.value(0)).arg(e.outputSource.value(1));
        if (u.inputSourceParam != e.inputSourceParam || u.outputSourceParam != e.outputSourceParam)
            out << "source parameters";
        if (u.splitNodeAddr != e.splitNodeAddr || u.mixerNodeAddr != e.mixerNodeAddr)
            out << QString("node places (unit %1/%2, mirror %3/%4)")
                       .arg(u.splitNodeAddr).arg(u.mixerNodeAddr).arg(e.splitNodeAddr).arg(e.mixerNodeAddr);
        if (u.splitNodeMode != e.splitNodeMode || u.splitNodeModeParam != e.splitNodeModeParam
            || u.mixerNodeModeParam != e.mixerNodeModeParam)
            out << "node parameters";
        // The rest of the routing; the user template names travel apart
        // from the preset.
        VNModelPresetTemplate ut = u, mt = e;
        ut.userTemplateNames.clear();
        mt.userTemplateNames.clear();
        if (!(ut == mt))
            out << "routing";
        return out;
    }

    std::vector<vu::PacketRecord> writes(uint32_t address) const { return sim.unit->records(address, "write"); }
    std::vector<vu::PacketRecord> requests(uint32_t address) const { return sim.unit->records(address, "request"); }
    int writeCount() const
    {
        int n = 0;
        for (const auto& r : sim.unit->records())
            n += r.kind == "write" ? 1 : 0;
        return n;
    }
    static QByteArray bytes(const vu::PacketRecord& r)
    {
        return QByteArray(reinterpret_cast<const char*>(r.payload.data()), qsizetype(r.payload.size()));
    }
    const std::string& variant() const { return m_variant; }
    LinkSimulatedUnit sim;
    // How fast the link's timers run against real time while plugged in.
    double timeScale = 0.05;
    // Whether the unit tells its unsaved-changes flag unasked (as units do) or
    // only answers when asked.
    bool announceModified = true;

private:
    std::string m_socket;
    std::string m_variant;
};

class EditorUnitFixture : public EditorUnit {
public:
    static constexpr int kDelay = 10;

    explicit EditorUnitFixture(std::string socket)
        : EditorUnit(std::move(socket))
    {
    }

    // Starts the unit of `variant` and waits for the editor page with a preset.
    void startUnit(const char* variant, const std::string& faults = {}) { ASSERT_TRUE(plugIn(variant, faults)); }

    void stopUnit() { unplug(); }

    // Stored preset 9 with the delay category in slot 0 and the chain in slot order.
    void loadPreset()
    {
        const vu::Catalogue& cat = sim.unit->catalogue();
        ASSERT_TRUE(selectPreset(
            9,
            [&](vu::UnitPreset& p) {
                LinkSimulatedUnit::emptyChainInSlotOrder(p);
                LinkSimulatedUnit::placeModel(p, 0, kDelay, cat.category(kDelay)->models.front().code);
                LinkSimulatedUnit::placeModel(p, 1, 0, cat.category(0)->models.front().code);
                std::fill(p.states.begin(), p.states.end(), 1);
            },
            [this] { return unitEqualsMirror(); }));
    }

    // The centre of the chain cell at `position`, in the chain widget.
    QPoint cellOfPosition(int position) const
    {
        EffectChainWidget* chain = editor().page()->chain();
        for (const ChainCell& c : chain->geometryShown().cells)
            if ((c.item->effectType == EffectType::effect || c.item->effectType == EffectType::none)
                && c.item->realIndex == position)
                return editor_e2e::chainPixels(chain, c.cell).center().toPoint();
        return {};
    }
    static void saveShot(QWidget* w, const QString& name) { editor_e2e::saveShot(w, name); }

    // Opens the tool bar's template menu, then the group ("Factory Template",
    // "User Template") beside it, and clicks the entry; false when one is missing.
    bool chooseTemplateFromMenu(const QString& group, const QString& entry)
    {
        EditToolBar* bar = editor().page()->toolBar();
        if (!bar->openMenu())
            QTest::mouseClick(bar->templateButton(), Qt::LeftButton);
        if (!e2eWaitFor([&] { return bar->openMenu() != nullptr; }, 3000))
            return false;
        e2eSettle(ContextMenu::kFadeInMs + 50);
        TemplateGroupRow* row = nullptr;
        for (auto* r : bar->openMenu()->findChildren<TemplateGroupRow*>())
            if (r->text() == group)
                row = r;
        if (!row)
            return false;
        QTest::mouseClick(row, Qt::LeftButton);
        if (!e2eWaitFor([&] { return bar->openSubmenu() != nullptr; }, 3000))
            return false;
        e2eSettle(ContextMenu::kFadeInMs + 50);
        for (auto* e : bar->openSubmenu()->findChildren<ContextMenuEntry*>())
            if (e->text().trimmed() == entry) {
                QTest::mouseClick(e, Qt::LeftButton);
                return true;
            }
        return false;
    }
};

namespace editor_e2e {

inline bool waitFor(const std::function<bool()>& cond, int timeoutMs = 8000) { return e2eWaitFor(cond, timeoutMs); }
inline void settle(int ms = 150) { e2eSettle(ms); }
inline VNModelPresetControl& ctl() { return EditorUnit::ctl(); }

// A unit held as a member of the test class instead of as its fixture.
class UnitSession : public EditorUnit {
public:
    using EditorUnit::EditorUnit;

    ::testing::AssertionResult start(const std::string& variant, const QString& locale = QStringLiteral("en_US"))
    {
        return plugIn(variant, {}, locale);
    }
    void stop() { unplug(); }

    ::testing::AssertionResult loadPreset(int index, const std::function<void(vu::UnitPreset&)>& shape)
    {
        return selectPreset(index, shape, [this] { return unitEqualsMirror(); });
    }
};

}  // namespace editor_e2e
