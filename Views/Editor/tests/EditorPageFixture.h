/*
 * Drives one long-lived editor window against a simulated unit that is started and unplugged again
 * for each test. A test calls startUnit before anything else, because loadPreset, unitEqualsMirror
 * and writes all read sim.unit. After that it usually loads the known preset, acts on the widgets,
 * and checks both the packets the unit recorded and the unit's edit state against the editor's
 * mirror. Edits cross a link and arrive later, so results are polled with waitFor instead of being
 * read at once. TearDown brings the shared window back to its unconnected view for the next test.
 */
#pragma once

// The editor page in the real window against the simulated unit on the
// loopback link: the window, the unit, and what the tests compare (bytes the
// unit received, the unit's preset against the editor's mirror).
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
#include "Views/Editor/toolbar/SceneList.h"
#include "Views/testing/EditorE2E.h"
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
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "vn_components_package/RouteHost.h"

namespace editor_e2e {

using A = MessageAddress;

// The static is filled on the first call, so the whole process uses one path.
inline std::string socketPath()
{
    static const std::string path = LinkSimulatedUnit::socketPath("editor-e2e");
    return path;
}

inline bool waitFor(const std::function<bool()>& cond, int timeoutMs = 8000) { return linkWaitFor(cond, timeoutMs); }
// The condition is never true, so this waits the full time; use it only where there is nothing to
// poll for.
inline void settle(int ms = 150) { waitFor([] { return false; }, ms); }

inline VNModelPresetControl& ctl() { return VNModelPresetControl::sharedInstance(); }

// Holds the one window of the process. The first get() builds widgets, so a QApplication must
// exist by then, and whatever state a test leaves in the window is seen by the next one.
struct Editor {
    std::unique_ptr<AppWindow> window;
    ConnectPageController* controller = nullptr;

    static Editor& get()
    {
        static Editor* e = [] {
            auto* ed = new Editor;
            ed->window.reset(startEditorWindow(&ed->controller));
            return ed;
        }();
        return *e;
    }
    // Null while there is no main view or its current page is of another type. Look it up again
    // after each connection instead of keeping the pointer.
    VNEditorPage* page() const
    {
        MainView* v = window->connectPage()->mainView();
        return v ? qobject_cast<VNEditorPage*>(v->currentPage()) : nullptr;
    }
};

// Low byte first: le(300, 4) gives 2C 01 00 00. Keep n at 4 or less, since shifting a 32-bit value
// by 32 or more is undefined.
inline QByteArray le(int v, int n)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char((quint32(v) >> (8 * i)) & 0xFF);
    return b;
}

class EditorE2E : public ::testing::TestWithParam<const char*> {
public:
    // An ASSERT in here returns only from this method, so a caller has to check HasFatalFailure()
    // before it relies on the unit or the page.
    void startUnit(const char* variant, const std::string& faults = {})
    {
        VNLinkTiming::setScale(0.05);
        ASSERT_TRUE(DeviceManager::instance().isAvailable());
        Editor& e = Editor::get();
        VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
        vu::VirtualUnitOptions o = LinkSimulatedUnit::options(variant, "V1.0.4", socketPath());
        std::string error;
        ASSERT_TRUE(sim.start(o, faults, &error)) << error;
        // The page is tested first because it is null until the connection is up. The knob view
        // and the mirror's preset must both exist before a test can touch them.
        ASSERT_TRUE(waitFor([&] { return e.page() && e.page()->knobView() && ctl().currentPreset != nullptr; }, 15000));
        ASSERT_TRUE(waitFor([&] { return e.window->routes()->routeCount() == 0; }));
        settle(100);
    }
    // Runs after a failed test too, hence the check for a unit that never started. Routes are
    // closed first, then the unit is unplugged and the window gets up to 3 s to notice before the
    // simulation stops. The result of that wait is ignored, so a slow window does not fail the
    // test here.
    void TearDown() override
    {
        VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
        Editor& e = Editor::get();
        e.window->routes()->popUntilFirst();
        if (sim.unit)
            sim.unit->unplug();
        waitFor([] { return Editor::get().window->connectPage()->notConnectedView() != nullptr; }, 3000);
        sim.stop();
        settle(50);
    }

    // Stored preset 9 with the delay category in slot 0 and the chain in slot order.
    void loadPreset()
    {
        const vu::Catalogue& cat = sim.unit->catalogue();
        sim.unit->withState([&](vu::UnitState& s) {
            vu::UnitPreset& p = s.preset(9);
            // Empties each slot first, so nothing from the stored preset survives in the chain; -1
            // in mod and alg marks a slot without a model.
            for (int i = 0; i < p.slotCount(); ++i) {
                p.seq[size_t(i)] = int8_t(i);
                p.mod[size_t(i)] = -1;
                p.alg[size_t(i)] = -1;
            }
            p.mod[0] = int8_t(kDelay);
            p.alg[0] = cat.category(kDelay)->models.front().code;
            p.mod[1] = 0;
            p.alg[1] = cat.category(0)->models.front().code;
            std::fill(p.states.begin(), p.states.end(), 1);
            return 0;
        });
        // The lines above changed only the stored copy; selecting it makes it the current preset.
        // The index alone is not enough to wait for, so the contents must match as well.
        ASSERT_TRUE(sim.unit->selectPresetOnUnit(9));
        ASSERT_TRUE(waitFor([&] { return ctl().index == 9 && ctl().currentPreset && unitEqualsMirror().isEmpty(); }))
            << unitEqualsMirror().join("; ").toStdString();
        settle(100);
        // Cleared after the pause, so that writes() later reports what the test caused and not the
        // loading.
        sim.unit->clearRecords();
    }

    // Serialises the unit's edit state, parses it with the editor's own preset reader and compares
    // field groups. An empty list means equal; otherwise each entry names a difference. Only
    // slots, scene states, scene parameters, tempo and volume are compared, so a differing preset
    // name goes unnoticed.
    QStringList unitEqualsMirror()
    {
        if (!ctl().currentPreset)
            return {"no preset"};
        const auto bytes = sim.unit->withState([](vu::UnitState& s) { return s.edit.toStream(s.layout); });
        PresetLayout l = PresetLayout::stage();
        VNModelPreset unit(l);
        if (unit.readData(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), l)
            != VNModelPreset::ParseResult::Ok)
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
            // Finds the first difference: 1,2,3 against 1,5,3 stops at 1 and reports 2 and 5. If
            // one list is merely shorter, it stops at that length and value() supplies a default
            // for the missing entry.
            while (first < std::min(u.size(), e.size()) && u[first] == e[first])
                ++first;
            out << QString("scene parameters (first at %1: unit %2 mirror %3)")
                       .arg(first).arg(u.value(first)).arg(e.value(first));
        }
        if (unit.scene.patchTempo != m.scene.patchTempo)
            out << "tempo";
        if (unit.scene.patchVol != m.scene.patchVol)
            out << "volume";
        return out;
    }
    std::vector<vu::PacketRecord> writes(uint32_t address) const
    {
        std::vector<vu::PacketRecord> out;
        for (const auto& r : sim.unit->records())
            if (r.address == address && r.kind == "write")
                out.push_back(r);
        return out;
    }
    static QByteArray bytes(const vu::PacketRecord& r)
    {
        return QByteArray(reinterpret_cast<const char*>(r.payload.data()), qsizetype(r.payload.size()));
    }
    // Centre of the cell in chain widget coordinates, ready for a mouse click. Other kinds of cell
    // are passed over even if their realIndex matches. A position that is not shown gives a null
    // point.
    QPoint cellOfPosition(int position) const
    {
        EffectChainWidget* chain = Editor::get().page()->chain();
        for (const ChainCell& c : chain->geometryShown().cells)
            if ((c.item->effectType == EffectType::effect || c.item->effectType == EffectType::none)
                && c.item->realIndex == position)
                return QRectF(chain->toWidget(c.cell.topLeft()), chain->toWidget(c.cell.bottomRight())).center().toPoint();
        return {};
    }
    static void saveShot(QWidget* w, const QString& name)
    {
        EXPECT_TRUE(w->grab().save(artifact(name)));
    }

    // Serves both as the catalogue category and as the slot's stored mod value, so it has to fit
    // in an int8_t.
    static constexpr int kDelay = 10;
    LinkSimulatedUnit sim;
};

} // namespace editor_e2e
