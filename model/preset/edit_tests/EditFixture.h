#pragma once

// Shared parts of the preset edit tests: a preset with a known chain, the
// catalogue from the source tree, and a capture of every request and write the
// model hands to the unit.

#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/PresetLayout.h"
#include "model/preset/PresetLink.h"
#include "model/preset/UnitLayout.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include "model/preset/testing/PresetTestCatalogue.h"
#include "usb_tools/testing/LinkWait.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>

#include <functional>
#include <memory>

namespace edits {

// Models of the catalogue asset the fixtures use.
constexpr int kComp = 0;            // DYN "Granite Comp"
constexpr int kCompAlg = 0x03000001;
constexpr int kBoost = 3;           // DRV "Amber Boost"
constexpr int kBoostAlg = 0x06000001;
constexpr int kDelay = 10;          // DLY "Digital Delay" (its switch 5 syncs knob 0)
constexpr int kDelayAlg = 0x0D000001;

using presettest::catalogue;

struct Sent
{
    int kind = 0;
    quint32 address = 0;
    QByteArray payload;
    bool operator==(const Sent &) const = default;
};

// Every request and write the model sends, in order, numbered as the
// library's send queue numbers its packets.
class Capture
{
public:
    Capture()
    {
        PresetLink::setSink([this](PresetLink::Kind kind, quint32 address, const QByteArray &payload) {
            if (!connected)
                return PresetLink::Sent(false);
            int replaced = -1;
            if (mergeNext && kind == PresetLink::Write && !sent.isEmpty()) {
                // The send queue puts this write in the place of the one before,
                // which never reaches the unit.
                replaced = m_sequence - 1;
                sent.removeLast();
            }
            mergeNext = false;
            sent.append({int(kind), address, payload});
            return PresetLink::Sent(true, m_sequence++, replaced);
        });
    }
    ~Capture() { PresetLink::setSink({}); }
    QList<Sent> writes() const
    {
        QList<Sent> w;
        for (const Sent &s : sent) {
            if (s.kind == PresetLink::Write)
                w.append(s);
        }
        return w;
    }
    QList<Sent> sent;
    bool connected = true;
    // The next write takes the place of the write before it in the send queue.
    bool mergeNext = false;

private:
    int m_sequence = 0;
};

// Hands every captured write back as the unit's confirmation: the unit
// confirms a write under the write's own address with the same bytes.
inline void confirmAll(VNModelPresetControl &c, Capture &cap)
{
    for (const Sent &w : cap.writes())
        c.analysisData(w.address, w.payload);
    cap.sent.clear();
}

// Stage layout. Chain: position 3 holds slot 7 and position 7 slot 3; position
// 11 holds no slot. Slot 0 runs the compressor, slot 3 the boost, slot 7 the
// delay; the others are empty. Scene 0 only; every scene follows it.
inline std::unique_ptr<VNModelPreset> fixturePreset()
{
    const PresetLayout l = PresetLayout::stage();
    auto p = std::make_unique<VNModelPreset>(l);
    p->info.name = "Fixture";
    p->slot.seq = {0, 1, 2, 7, 4, 5, 6, 3, 8, 9, 10, -1};
    p->slot.mod = QList<int>(l.slotCount, -1);
    p->slot.alg = QList<int>(l.slotCount, -1);
    p->slot.mod[0] = kComp;
    p->slot.alg[0] = kCompAlg;
    p->slot.mod[3] = kBoost;
    p->slot.alg[3] = kBoostAlg;
    p->slot.mod[7] = kDelay;
    p->slot.alg[7] = kDelayAlg;
    auto &sc = p->scene;
    for (int s = 0; s < l.sceneCount; ++s) {
        sc.patchVol[s] = 50;
        sc.patchTempo[s] = 120;
    }
    for (int i = 0; i < sc.effectSlotState.size(); ++i)
        sc.effectSlotState[i] = 0;
    for (int s : {0, 3, 7})
        sc.effectSlotState[s] = 1;
    for (int i = 0; i < l.slotCount * 25; ++i)
        sc.effectSlotAlgroParam[i] = i / 25 + (i % 25) / 100.0;
    p->fs.click = QList<int>(l.footswitchCount, -1);
    p->qKnob.obj = {-1, -1, 0};
    p->qKnob.param = {-1, -1, 1};
    p->template_.inputSource = {0, 3};
    p->template_.outputSource = {0, 0};
    p->exp.expTargetAlgorCurve = QList<double>(4 * l.expPedalCount, 1.0);
    return p;
}

// A controller with the fixture preset as its current preset.
inline VNModelPresetControl &freshControl()
{
    auto &c = VNModelPresetControl::sharedInstance();
    c.dropPendingEditWrites();
    c.resetForTest();
    UnitLayout::set(PresetLayout::stage());
    VNModelPresetControl::setEditCatalogue(catalogue());
    c.currentPreset = fixturePreset();
    c.index = 7;
    c.presetList = QList<VNPresetListModel>(VNModelPresetControl::kPresetCount);
    for (int i = 0; i < c.presetList.size(); ++i) {
        c.presetList[i].id = 1000 + i;
        c.presetList[i].name = QString("Preset %1").arg(i);
    }
    return c;
}

// Runs the event loop until done holds; the budget only fires on a real hang
// (time spent waiting for a processor on a loaded machine is given back).
inline bool spinUntil(const std::function<bool()> &done, int ms = 3000)
{
    return linkWaitFor(done, ms);
}

inline QByteArray hex(const char *h)
{
    return QByteArray::fromHex(QByteArray(h).replace(' ', ""));
}

} // namespace edits
