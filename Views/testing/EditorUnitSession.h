/*
 * Drives the one editor window against a simulated unit that each test plugs in, and compares the
 * presets held at both ends. A session starts the unit, changes a stored preset on it, waits until
 * the editor's mirror agrees and empties the packet records, so that later counts cover only what
 * the test causes. The window and the preset control outlive the session, so it must be stopped
 * before the next one starts. EditorUnitFixture.h defines the same names in this namespace, so a
 * source file can include only one of the two.
 */
#pragma once

// The editor window against the simulated unit, as the page tests drive it:
// start a variant, shape and select a stored preset on the unit, read what
// reached the unit, and compare the unit's current preset with the mirror
// section by section (slots, scenes, routing). Built on EditorE2E.h.

#include <QByteArray>
#include <QRectF>
#include <QStringList>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/MainView.h"
#include "Views/Editor/VNEditorPage.h"
#include "Views/Editor/chain/EffectChainWidget.h"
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

namespace editor_e2e {

inline bool waitFor(const std::function<bool()>& cond, int timeoutMs = 8000)
{
    return linkWaitFor(cond, timeoutMs);
}

// The condition never comes true, so the wait runs for its full length.
inline void settle(int ms = 150)
{
    waitFor([] { return false; }, ms);
}

inline VNModelPresetControl& ctl()
{
    return VNModelPresetControl::sharedInstance();
}

// The editor, started once for the test binary.
struct EditorUnderTest {
    std::unique_ptr<AppWindow> window;

    static EditorUnderTest& get()
    {
        // Built on the first call, which needs a running QApplication. The holder is never
        // deleted, so the window is not destroyed among the statics at exit, after the application
        // object has gone.
        static EditorUnderTest* e = [] {
            auto* ed = new EditorUnderTest;
            ed->window.reset(startEditorWindow());
            return ed;
        }();
        return *e;
    }
    VNEditorPage* page() const
    {
        MainView* v = window->connectPage()->mainView();
        // Null while there is no main view or while it shows another page, so callers outside a
        // started session must check.
        return v ? qobject_cast<VNEditorPage*>(v->currentPage()) : nullptr;
    }
    EffectChainWidget* chain() const { return page() ? page()->chain() : nullptr; }
    RouteHost* routes() const { return window->routes(); }
};

// Every name but the two matched here gets the stage layout; a variant with a layout of its own
// needs a branch.
inline PresetLayout presetLayoutOf(const std::string& variant)
{
    if (variant == "Corvane II Stomp")
        return PresetLayout::stomp();
    if (variant == "Corvane II MIDI")
        return PresetLayout::midi();
    return PresetLayout::stage();
}

// One simulated unit plugged into the editor for a test.
class UnitSession {
public:
    explicit UnitSession(std::string socket)
        : m_socket(std::move(socket))
    {
    }

    // Plugs a unit of this variant in and waits until the editor page holds
    // its preset and the start-up requests are over.
    ::testing::AssertionResult start(const std::string& variant, const QString& locale = QStringLiteral("en_US"))
    {
        // Link periods shrink to a twentieth, so 1000 ms becomes 50 ms. The setting is global and
        // stop() leaves it in place.
        VNLinkTiming::setScale(0.05);
        if (!DeviceManager::instance().isAvailable())
            return ::testing::AssertionFailure() << "no device library";
        EditorUnderTest& e = EditorUnderTest::get();
        VNLocalizations::setCurrentLocale(locale);
        // Kept for unitEqualsMirror(), which picks the layout for the unit's bytes from it.
        m_variant = variant;
        std::string error;
        if (!sim.start(LinkSimulatedUnit::options(variant, "V1.0.4", m_socket), {}, &error))
            return ::testing::AssertionFailure() << error;
        // Connecting and loading the first preset gets 15 s instead of the default 8 s.
        if (!waitFor([&] { return e.chain() != nullptr && ctl().currentPreset != nullptr; }, 15000))
            return ::testing::AssertionFailure() << "the editor page did not come up";
        // Nothing here closes a dialog; the wait relies on the start-up ones going away by
        // themselves.
        if (!waitFor([&] { return e.routes()->routeCount() == 0; }))
            return ::testing::AssertionFailure() << "a start-up dialog stayed open";
        settle(100);
        return ::testing::AssertionSuccess();
    }

    // Unplugs the unit and waits for the editor to notice.
    void stop()
    {
        // The locale is global, so a test run in another language must not pass it on to the next.
        VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
        EditorUnderTest& e = EditorUnderTest::get();
        // Routes a test left open would otherwise stay over the shared window.
        e.routes()->popUntilFirst();
        // The check lets stop() run after a start() that failed before there was a unit.
        if (sim.unit)
            sim.unit->unplug();
        waitFor([] { return EditorUnderTest::get().window->connectPage()->notConnectedView() != nullptr; }, 3000);
        sim.stop();
        settle(50);
    }

    // Shapes stored preset `index` on the unit, selects it there, and waits
    // until the mirror equals it; the records start empty afterwards.
    ::testing::AssertionResult loadPreset(int index, const std::function<void(vu::UnitPreset&)>& shape)
    {
        // The stored preset is shaped before it is selected, so the selection loads the new
        // content. The unit must be running; the returned 0 is not used.
        sim.unit->withState([&](vu::UnitState& s) {
            shape(s.preset(index));
            return 0;
        });
        if (!sim.unit->selectPresetOnUnit(index))
            return ::testing::AssertionFailure() << "the unit refused preset " << index;
        // If `index` was selected already, the first two conditions hold at once, and only the
        // comparison shows that the new content has arrived. After a timeout an empty message can
        // mean that the sections matched but the index did not.
        if (!waitFor([&] { return ctl().index == index && ctl().currentPreset && unitEqualsMirror().isEmpty(); }))
            return ::testing::AssertionFailure() << unitEqualsMirror().join("; ").toStdString();
        // Late packets from the switch get time to be recorded before the records are emptied.
        settle(100);
        sim.unit->clearRecords();
        return ::testing::AssertionSuccess();
    }

    // The sections of the unit's current preset that differ from the mirror.
    QStringList unitEqualsMirror() const
    {
        if (!ctl().currentPreset)
            return {"no preset"};
        const auto bytes = sim.unit->withState([](vu::UnitState& s) { return s.edit.toStream(s.layout); });
        PresetLayout l = presetLayoutOf(m_variant);
        VNModelPreset unit(l);
        // A failed parse counts as a difference, so loadPreset() keeps waiting instead of
        // accepting it.
        if (unit.readData(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), l)
            != VNModelPreset::ParseResult::Ok)
            return {"unreadable"};
        const VNModelPreset& m = *ctl().currentPreset;
        QStringList out;
        if (!(unit.slot == m.slot))
            out << "slots";
        if (unit.scene.effectSlotState != m.scene.effectSlotState)
            out << "scene states";
        if (unit.scene.effectSlotAlgroParam != m.scene.effectSlotAlgroParam)
            out << "scene parameters";
        if (unit.scene.patchTempo != m.scene.patchTempo || unit.scene.patchVol != m.scene.patchVol)
            out << "tempo or volume";
        const auto& u = unit.template_;
        const auto& e = m.template_;
        // value() gives 0 for a missing entry, so a short list can still be printed.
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
        // Empty means only that the sections above agree; the name, quick knobs and pedal targets
        // are not compared here.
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
    int writeCount() const
    {
        // Counts writes to all addresses and skips other kinds: two writes and one request give 2.
        int n = 0;
        for (const auto& r : sim.unit->records())
            n += r.kind == "write" ? 1 : 0;
        return n;
    }
    static QByteArray bytes(const vu::PacketRecord& r)
    {
        // Makes a deep copy with an explicit size, so zero bytes are kept and the result outlives
        // the record.
        return QByteArray(reinterpret_cast<const char*>(r.payload.data()), qsizetype(r.payload.size()));
    }

    const std::string& variant() const { return m_variant; }
    LinkSimulatedUnit sim;

private:
    // Has to be the path given to runEditorE2E(), where the editor's link connects.
    std::string m_socket;
    std::string m_variant;
};

// Chain geometry in the chain widget's pixels.
inline QRectF chainPixels(EffectChainWidget* chain, const QRectF& design)
{
    return QRectF(chain->toWidget(design.topLeft()), chain->toWidget(design.bottomRight()));
}

inline QRectF cellOfKind(EffectChainWidget* chain, EffectType kind)
{
    // The first cell of this kind wins; without one the result is a null rectangle.
    for (const ChainCell& c : chain->geometryShown().cells)
        if (c.item->effectType == kind)
            return chainPixels(chain, c.cell);
    return {};
}

inline void saveShot(QWidget* w, const QString& name)
{
    // A failed save marks the test as failed but lets it go on. The image format follows the
    // suffix of `name`.
    EXPECT_TRUE(w->grab().save(artifact(name))) << name.toStdString();
}

}  // namespace editor_e2e
