#pragma once

// The editor page in the real window against the simulated unit: starting a
// variant, loading a known preset, and reading back what the unit received and
// holds. Shared by the end-to-end tests of the editor page and its dialogs.
//
//   class MyE2E : public ::testing::Test, public EditorUnitFixture {
//   public:
//       MyE2E() : EditorUnitFixture(mySocketPath()) {}
//       void TearDown() override { stopUnit(); }
//   };

#include <QByteArray>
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
#include "model/preset/PresetLayout.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/VNLocalizations.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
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

class EditorUnitFixture {
public:
    static constexpr int kDelay = 10;

    explicit EditorUnitFixture(std::string socket)
        : m_socket(std::move(socket))
    {
    }

    static VNModelPresetControl& ctl() { return VNModelPresetControl::sharedInstance(); }
    static EditorUnderTest& editor() { return EditorUnderTest::get(); }

    // Starts the unit of `variant` and waits for the editor page with a preset.
    void startUnit(const char* variant, const std::string& faults = {})
    {
        VNLinkTiming::setScale(0.05);
        ASSERT_TRUE(DeviceManager::instance().isAvailable());
        EditorUnderTest& e = editor();
        VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
        vu::VirtualUnitOptions o = LinkSimulatedUnit::options(variant, "V1.0.4", m_socket);
        std::string error;
        ASSERT_TRUE(sim.start(o, faults, &error)) << error;
        ASSERT_TRUE(e2eWaitFor([&] { return e.page() && e.page()->knobView() && ctl().currentPreset != nullptr; }, 15000));
        ASSERT_TRUE(e2eWaitFor([&] { return e.routes()->routeCount() == 0; }));
        e2eSettle(100);
    }

    // Unplugs the unit and waits for the editor to notice; for TearDown.
    void stopUnit()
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

    // Stored preset 9 with the delay category in slot 0 and the chain in slot order.
    void loadPreset()
    {
        const vu::Catalogue& cat = sim.unit->catalogue();
        sim.unit->withState([&](vu::UnitState& s) {
            vu::UnitPreset& p = s.preset(9);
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
        ASSERT_TRUE(sim.unit->selectPresetOnUnit(9));
        ASSERT_TRUE(e2eWaitFor([&] { return ctl().index == 9 && ctl().currentPreset && unitEqualsMirror().isEmpty(); }))
            << unitEqualsMirror().join("; ").toStdString();
        e2eSettle(100);
        sim.unit->clearRecords();
    }

    // What differs between the unit's edit buffer and the editor's mirror.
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
            while (first < std::min(u.size(), e.size()) && u[first] == e[first])
                ++first;
            out << QString("scene parameters (first at %1: unit %2 mirror %3)")
                       .arg(first).arg(u.value(first)).arg(e.value(first));
        }
        if (unit.scene.patchTempo != m.scene.patchTempo)
            out << "tempo";
        if (unit.scene.patchVol != m.scene.patchVol)
            out << "volume";
        if (unit.info.name != m.info.name)
            out << "name";
        // Routing; the user template names travel apart from the preset.
        VNModelPresetTemplate ut = unit.template_, mt = m.template_;
        ut.userTemplateNames.clear();
        mt.userTemplateNames.clear();
        if (!(ut == mt))
            out << "routing";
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
    std::vector<vu::PacketRecord> requests(uint32_t address) const
    {
        std::vector<vu::PacketRecord> out;
        for (const auto& r : sim.unit->records())
            if (r.address == address && r.kind == "request")
                out.push_back(r);
        return out;
    }
    static QByteArray bytes(const vu::PacketRecord& r)
    {
        return QByteArray(reinterpret_cast<const char*>(r.payload.data()), qsizetype(r.payload.size()));
    }
    // The centre of the chain cell at `position`, in the chain widget.
    QPoint cellOfPosition(int position) const
    {
        EffectChainWidget* chain = editor().page()->chain();
        for (const ChainCell& c : chain->geometryShown().cells)
            if ((c.item->effectType == EffectType::effect || c.item->effectType == EffectType::none)
                && c.item->realIndex == position)
                return QRectF(chain->toWidget(c.cell.topLeft()), chain->toWidget(c.cell.bottomRight())).center().toPoint();
        return {};
    }
    static void saveShot(QWidget* w, const QString& name) { EXPECT_TRUE(w->grab().save(artifact(name))); }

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

    LinkSimulatedUnit sim;

private:
    std::string m_socket;
};
