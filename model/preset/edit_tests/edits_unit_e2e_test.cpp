// The edits' writes as the simulated unit receives them: the golden table,
// checked at the far end of the real library and the loopback link.

#include "GoldenWrites.h"
#include "UnitLink.h"

#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNLinkTiming.h"

#include "model/MessageAddress.h"
#include "model/global/GlobalDataStruct.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/PresetChunkCodec.h"
#include "model/preset/PresetDeviceBridge.h"
#include "res/vn_functions.h"
#include "usb_tools/VNDevice.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "usb_tools/thirdTools/EventBus/VNEvents.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRandomGenerator>

using namespace edits;

namespace {

// What the tests against the simulated unit lack, empty when nothing: they
// fail with it rather than pass without running.
std::string missingForUnit()
{
    const std::string hint = "set VN_TEST_BIN_DIR to the build's bin/ folder and VN_SOURCE_DIR to the source tree, "
                             "as ctest does (docs/running.md)";
    if (binDir().isEmpty())
        return "VN_TEST_BIN_DIR is not set: " + hint;
    if (!unitBinariesPresent())
        return "no vn-virtual-unit and libVNUSBTools.so in \"" + binDir().toStdString() + "\": " + hint;
    if (qEnvironmentVariableIsEmpty("VN_SOURCE_DIR") || !QFile::exists(presettest::catalogueFile()))
        return "no catalogue at \"" + presettest::catalogueFile().toStdString() + "\": " + hint;
    return {};
}

} // namespace

TEST(EditsUnit, TheUnitReceivesEveryGoldenWrite)
{
    if (const std::string missing = missingForUnit(); !missing.empty())
        FAIL() << missing;
    UnitProcess unit;
    ASSERT_TRUE(unit.start());
    ASSERT_TRUE(UnitProcess::connect()) << "the unit was not found";
    for (const GoldenCase &g : goldenCases()) {
        SCOPED_TRACE(g.name);
        const qsizetype mark = unit.records().size();
        auto &c = freshControl();
        g.op(c);
        // Each case's writes reach the unit before the next case, so that the
        // library's queue never merges two of them.
        ASSERT_TRUE(pump([&] { return !c.editWritesPending() && unit.writesSince(mark).size() >= g.writes.size(); }))
            << "only " << unit.writesSince(mark).size() << " writes arrived";
        const QList<UnitRecord> got = unit.writesSince(mark);
        ASSERT_EQ(got.size(), g.writes.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].address, g.writes[i].address) << i;
            EXPECT_EQ(got[i].payload.toHex(' '), hex(g.writes[i].payload).toHex(' ')) << i;
        }
    }
}

TEST(EditsUnit, WritesWaitingWhenTheUnitGoesAreDropped)
{
    if (const std::string missing = missingForUnit(); !missing.empty())
        FAIL() << missing;
    UnitProcess unit;
    ASSERT_TRUE(unit.start());
    ASSERT_TRUE(UnitProcess::connect());
    VNLinkTiming::setScale(1.0); // the full pause, so the disconnect comes first
    auto &c = freshControl();
    const qsizetype mark = unit.records().size();
    ASSERT_TRUE(c.deleteSlotData(0, 0));
    ASSERT_TRUE(c.editWritesPending());
    VNDeviceManager::instance().disConnectDevice(VNDeviceManager::instance().getCurrentDevice());
    EXPECT_FALSE(c.editWritesPending());
    pump([] { return false; }, 80);
    VNLinkTiming::setScale(0.02);
    for (const UnitRecord &r : unit.writesSince(mark))
        EXPECT_NE(r.address, quint32(MessageAddress::sceneSlotParams));
}

namespace {

// Forwards the model's requests and writes to the connected unit through the
// device bridge's own road, counting the writes.
struct CountingRoad
{
    CountingRoad()
    {
        PresetLink::setSink([this](PresetLink::Kind kind, quint32 address, const QByteArray &payload) {
            const PresetLink::Sink road = PresetLink::deviceSink();
            const PresetLink::Sent sent = road ? road(kind, address, payload) : PresetLink::Sent(false);
            if (sent.ok && kind == PresetLink::Write)
                ++writes;
            return sent;
        });
    }
    ~CountingRoad() { PresetLink::setSink({}); }
    int writes = 0;
};

// The first value a scene shows differently in two presets, each read
// through its own follow masks; empty when every scene shows the same. Named
// besides the differing fields, it tells a value the player hears from one
// that a following scene only keeps unseen.
QString shownSceneDifference(const VNModelPreset &pa, const VNModelPreset &pb, const PresetLayout &l)
{
    const auto shown = [](int scene, int mask) { return scene == 0 || ((mask >> scene) & 1) ? 0 : scene; };
    const auto &a = pa.scene;
    const auto &b = pb.scene;
    const int n = l.slotCount;
    for (int c = 0; c < l.sceneCount; ++c) {
        if (a.patchVol.value(shown(c, a.follow.vol)) != b.patchVol.value(shown(c, b.follow.vol)))
            return QString("scene %1 volume").arg(c);
        if (a.patchTempo.value(shown(c, a.follow.bpm)) != b.patchTempo.value(shown(c, b.follow.bpm)))
            return QString("scene %1 tempo").arg(c);
        for (int s = 0; s < n; ++s) {
            const int sa = a.effectSlotState.value(shown(c, a.follow.sta.value(s)) * n + s);
            const int sb = b.effectSlotState.value(shown(c, b.follow.sta.value(s)) * n + s);
            if (sa != sb)
                return QString("scene %1 slot %2 state: unit %3, mirror %4").arg(c).arg(s).arg(sa).arg(sb);
            for (int k = 0; k < 25; ++k) {
                const int i = s * 25 + k;
                const double va = a.effectSlotAlgroParam.value(shown(c, a.follow.para.value(i)) * n * 25 + i);
                const double vb = b.effectSlotAlgroParam.value(shown(c, b.follow.para.value(i)) * n * 25 + i);
                if (va != vb)
                    return QString("scene %1 slot %2 parameter %3: unit %4, mirror %5").arg(c).arg(s).arg(k).arg(va).arg(vb);
            }
        }
    }
    return {};
}

// Names the sections of two streams that differ.
QStringList differingSections(const QByteArray &a, const QByteArray &b)
{
    QStringList out;
    PresetLayout la = PresetLayout::stage(), lb = PresetLayout::stage();
    VNModelPreset pa(la), pb(lb);
    if (pa.readData(a, la) != VNModelPreset::ParseResult::Ok || pb.readData(b, lb) != VNModelPreset::ParseResult::Ok)
        return {"unreadable stream"};
    if (!(pa.info == pb.info)) out << "info";
    if (!(pa.qKnob == pb.qKnob)) out << "quick knobs";
    if (!(pa.fs == pb.fs)) out << "footswitches";
    if (!(pa.slot == pb.slot)) out << "slots";
    if (pa.scene.patchVol != pb.scene.patchVol) out << "scene volumes";
    if (pa.scene.patchTempo != pb.scene.patchTempo) out << "scene tempos";
    if (pa.scene.effectSlotState != pb.scene.effectSlotState) out << "scene states";
    if (pa.scene.effectSlotAlgroParam != pb.scene.effectSlotAlgroParam) {
        for (qsizetype i = 0; i < pa.scene.effectSlotAlgroParam.size(); ++i) {
            if (pa.scene.effectSlotAlgroParam[i] != pb.scene.effectSlotAlgroParam.value(i)) {
                out << QString("scene parameters (first at %1: unit %2, mirror %3)")
                           .arg(i)
                           .arg(pa.scene.effectSlotAlgroParam[i])
                           .arg(pb.scene.effectSlotAlgroParam.value(i));
                break;
            }
        }
    }
    if (pa.scene.empty != pb.scene.empty) out << "scene own-value flags";
    if (!(pa.scene.follow == pb.scene.follow)) out << "follow masks";
    if (!(pa.scene == pb.scene)) {
        if (const QString d = shownSceneDifference(pa, pb, la); !d.isEmpty())
            out << "shown: " + d;
    }
    if (!(pa.template_ == pb.template_)) {
        const auto &ta = pa.template_;
        const auto &tb = pb.template_;
        QStringList what;
        const auto list = [](const auto &l) {
            QStringList t;
            for (const auto &v : l)
                t << QString::number(v);
            return t.join(',');
        };
        if (ta.inputSource != tb.inputSource || ta.outputSource != tb.outputSource)
            what << QString("sources %1/%2 vs %3/%4").arg(list(ta.inputSource), list(ta.outputSource),
                                                         list(tb.inputSource), list(tb.outputSource));
        for (qsizetype i = 0; i < ta.inputSourceParam.size(); ++i)
            if (ta.inputSourceParam[i] != tb.inputSourceParam.value(i))
                what << QString("in param %1: %2 vs %3")
                            .arg(i)
                            .arg(ta.inputSourceParam[i])
                            .arg(tb.inputSourceParam.value(i));
        for (qsizetype i = 0; i < ta.outputSourceParam.size(); ++i)
            if (ta.outputSourceParam[i] != tb.outputSourceParam.value(i))
                what << QString("out param %1: %2 vs %3")
                            .arg(i)
                            .arg(ta.outputSourceParam[i])
                            .arg(tb.outputSourceParam.value(i));
        if (ta.splitNodeAddr != tb.splitNodeAddr || ta.mixerNodeAddr != tb.mixerNodeAddr
            || ta.splitNodeMode != tb.splitNodeMode || ta.mixerNodeMode != tb.mixerNodeMode)
            what << "nodes";
        if (ta.splitNodeModeParam != tb.splitNodeModeParam)
            what << "split params " + list(ta.splitNodeModeParam) + " vs " + list(tb.splitNodeModeParam);
        if (ta.mixerNodeModeParam != tb.mixerNodeModeParam)
            what << "mix params";
        out << "routing (" + what.join("; ") + ")";
    }
    if (!(pa.exp == pb.exp)) out << "expression";
    if (!(pa.ctrl == pb.ctrl)) out << "ctrl";
    return out;
}

} // namespace

namespace {

enum Op {
    kScene, kVolume, kTempo, kParamA, kParamB, kParamC, kSwitch, kModel, kDelete, kPaste, kReorder, kInput, kOutput,
    kInputParam, kOutputParam, kNodePlace, kSplitMode, kNodeParam, kFootswitch, kKnobTarget, kKnobParam, kExpTarget,
    kExpParam, kExpRange, kCtrl, kTemplate, kDrum, kOpCount,
    // Two writes to one target back to back, which the send queue merges
    // when they wait behind others: a quick knob's target then its
    // parameter, a pedal entry's target then its parameter. Kept out of
    // kOpCount so that the seeds of the tests above replay as they did.
    kKnobPair = kOpCount, kExpPair, kAllOps
};

enum class Pace {
    // Each edit reaches the unit, and its confirmation the mirror, before the next.
    Confirmed,
    // Edits follow each other as fast as the event loop turns, with now and
    // then a short pause: confirmations arrive after newer edits, and the send
    // queue replaces writes to one target that have not left yet.
    Fast,
    // Edits come in bursts of 1 to 50 within one turn of the event loop, as
    // fast as the calls return: every write of a burst is on its way before
    // any reply to it is read.
    Burst,
};

// Runs `steps` random edits of the allowed kinds against the simulated unit,
// then compares the unit's preset with the editor's mirror section by section.
// With Pace::Confirmed, VN_EDITS_CHECK_EACH compares after every edit and names
// the first one that made them differ. `replugs` times, evenly spread, the
// unit's cable is pulled, a few edits are tried without a unit, and the cable
// goes back in; the editor then loads the unit's preset again, as it does on
// every connect.
// `unitArgs` go to the simulated unit's command line; with Pace::Fast and
// `drainEvery` > 0, every `drainEvery` edits the writes drain and the unit's
// preset is compared with the mirror, as VN_EDITS_CHECK_EVERY does.
void runRandomEdits(const QList<int> &allowed, int steps, quint32 seed, bool volumeOutsideSceneZero,
                    Pace pace = Pace::Confirmed, int replugs = 0, const QStringList &unitArgs = {},
                    int drainEvery = 0, int maxBurst = 50)
{
    UnitProcess unit;
    ASSERT_TRUE(unit.start("Corvane II Stage", unitArgs));
    ASSERT_TRUE(UnitProcess::connect());
    CountingRoad road;
    auto &c = VNModelPresetControl::sharedInstance();
    c.dropPendingEditWrites();
    c.resetForTest();
    UnitLayout::set(PresetLayout::stage());
    VNModelPresetControl::setEditCatalogue(catalogue());
    QObject context;
    QByteArray unitPreset;
    QByteArray unitDrum;
    int barriers = 0;
    int scenesHeard = 0;
    GlobalEventBus::instance().on<VNMessageNoticeEvent>(&context, [&](const VNMessageNoticeEvent &e) {
        const auto bytes = [&e] {
            return QByteArray(reinterpret_cast<const char *>(e.data.data()), qsizetype(e.data.size()));
        };
        if (e.address == int32_t(MessageAddress::firmwareVersion))
            ++barriers;
        if (e.address == int32_t(MessageAddress::presetData))
            unitPreset = bytes();
        if (e.address == int32_t(MessageAddress::drumSettings))
            unitDrum = bytes();
        if (e.address == int32_t(MessageAddress::currentScene))
            ++scenesHeard;
    });

    const PresetLayout l = UnitLayout::current();
    const int n = l.slotCount;
    QRandomGenerator rng(seed);
    const auto r = [&](int bound) { return int(rng.bounded(bound)); };
    const auto value = [&] { return r(800) * 0.25 - 100.0; };
    const VNModelCategoryList &cats = catalogue()->modelCategoryList();
    const auto model = [&]() -> std::pair<int, int> {
        const auto &cat = cats.at(r(int(cats.size())));
        const auto &m = cat->models.at(r(int(cat->models.size())));
        return {cat->index, m->code};
    };
    const vn_functions::FsMap &fs = vn_functions::kFSMapFunc();
    int received = 0;
    QElapsedTimer clock;
    clock.start();
    const bool checkEach = pace == Pace::Confirmed && !qEnvironmentVariableIsEmpty("VN_EDITS_CHECK_EACH");
    const bool trace = !qEnvironmentVariableIsEmpty("VN_EDITS_TRACE");
    const int checkEveryAsked = qEnvironmentVariableIntValue("VN_EDITS_CHECK_EVERY");
    // VN_EDITS_CHECK_FROM=n compares after every burst from edit n on.
    const int checkFrom = qEnvironmentVariableIntValue("VN_EDITS_CHECK_FROM");
    const bool unpaced = pace != Pace::Confirmed;
    const int checkEvery = unpaced ? (checkEveryAsked > 0 ? checkEveryAsked : drainEvery) : 0;
    // With the barrier every confirmation of an edit is in before the next
    // edit (Pace::Confirmed); VN_EDITS_NO_BARRIER lets them overlap.
    const bool noBarrier = !qEnvironmentVariableIsEmpty("VN_EDITS_NO_BARRIER");
    const int drumPatterns = 10;

    const auto edit = [&](int op) {
        switch (op) {
        case kScene: c.changeScene(r(l.sceneCount)); break;
        case kVolume: c.setVol(r(101) / 100.0); break;
        case kTempo: c.setBpmWithInt(40 + r(261)); break;
        case kParamA:
        case kParamB:
        case kParamC: c.setSelectModelIndex(r(n)); c.algKnobChangeValue(r(25), value()); break;
        case kSwitch: {
            // Half of these switch to the state the scene already shows, which
            // must leave the scene following as it did.
            const int s = r(n);
            const int on = r(2);
            c.setModelSwitch(c.scene, s, on, true);
            break;
        }
        case kModel: {
            const int p = r(n);
            const auto [cat, code] = model();
            c.setSelectModelIndex(p);
            if (checkEach)
                std::printf("model choice: position %d slot %d model %d/%x\n", p, c.getSlotID(p), cat, code);
            c.setSelectModel(c.getSlotID(p), cat, code);
            break;
        }
        case kDelete: c.deleteSlotData(c.scene, r(n)); break;
        case kPaste: {
            const auto [cat, code] = model();
            QList<double> params;
            for (int k = 0; k < 25; ++k)
                params << value();
            c.parseSlotData(r(n), cat, r(2), code, params);
            break;
        }
        case kReorder: c.effectChainReorder(r(n), r(n), r(2) == 1); break;
        case kInput: c.setInputSource(r(2), r(7), true); break;
        case kOutput: c.setOutputSource(r(2), r(7), true); break;
        case kInputParam: c.setInputSourceParam(r(2), r(4), value(), true); break;
        case kOutputParam: c.setOutputSourceParam(r(2), r(4), value(), true); break;
        case kNodePlace:
            // Places 7..11 too, which neither the editor nor the unit takes.
            r(2) ? c.setSplitNodeAddr(r(13) - 1, true) : c.setMixNodeAddr(r(13) - 1, true);
            break;
        case kSplitMode: c.setSplitMode(r(2)); break;
        case kNodeParam: r(2) ? c.setSplitNodeParam(r(10), value(), true) : c.setMixNodeParam(r(10), value(), true); break;
        case kFootswitch: c.setFSSettings(r(l.footswitchCount), fs.at(r(int(fs.size()))).first); break;
        case kKnobTarget: c.setQKnobTarget(r(3), r(16) - 1); break;
        case kKnobParam: c.setQKnobParam(r(3), r(25)); break;
        case kKnobPair: {
            const int knob = r(3);
            c.setQKnobTarget(knob, r(16) - 1);
            c.setQKnobParam(knob, r(25));
            break;
        }
        case kExpPair: {
            const int pedal = r(l.expPedalCount);
            const int control = r(4);
            const int target = r(16) - 1;
            c.setExpTarget(pedal, control, target);
            c.setExpCtrlParam(pedal, control, target, r(7) - 1);
            break;
        }
        case kExpTarget: c.setExpTarget(r(l.expPedalCount), r(4), r(16) - 1); break;
        case kExpParam:
            // Parameter -1 too: no knob of the model, the range 0..100.
            c.setExpCtrlParam(r(l.expPedalCount), r(4), r(12), r(7) - 1);
            break;
        case kExpRange: c.setExpRange(r(l.expPedalCount), r(4), r(50), 50 + r(250), r(3), true); break;
        case kCtrl: c.setCtrlSetting(r(l.ctrlCount), r(n), r(2)); break;
        case kTemplate: c.setEffectData(r(5)); break;
        case kDrum:
            switch (r(5)) {
            case 0: c.writeDrumItem(MessageAddress::drumSync, r(2)); break;
            case 1: c.writeDrumItem(MessageAddress::drumVolume, r(101)); break;
            case 2: c.writeDrumItem(MessageAddress::drumTempo, 40 + r(261)); break;
            case 3: c.writeDrumItem(MessageAddress::drumPattern, r(drumPatterns)); break;
            default: c.writeDrumItem(MessageAddress::drumPlay, r(2)); break;
            }
            break;
        }
    };
    // Loads what the unit holds, as the start-up chain does on a connect.
    const auto load = [&] {
        unitPreset.clear();
        unitDrum.clear();
        const int scenes = scenesHeard;
        c.requestCurretIndex();
        c.requestDrumSettings();
        return pump([&] {
            return !unitPreset.isEmpty() && c.currentPreset && scenesHeard > scenes && !unitDrum.isEmpty();
        });
    };
    ASSERT_TRUE(load());
    const int replugEvery = replugs > 0 ? std::max(1, steps / (replugs + 1)) : 0;
    int replugged = 0;
    int burstLeft = pace == Pace::Burst ? 1 + r(maxBurst) : 0;
    int sinceDrain = 0;
    int drains = 0;

    for (int step = 0; step < steps; ++step) {
        if (replugEvery > 0 && replugged < replugs && step > 0 && step % replugEvery == 0) {
            ++replugged;
            // The edits come faster than the link carries them: let the queue
            // drain, so that the edits before the cut reach the unit, then cut
            // the cable with a few writes still on their way.
            ASSERT_TRUE(pump([] {
                VNDevice *d = VNDeviceManager::instance().getCurrentDevice();
                return d && !d->isQueuePumpRunning();
            }, 30000));
            for (int i = r(6); i > 0; --i)
                edit(allowed.at(r(int(allowed.size()))));
            // The editor's port scan notices a unit that went, as it does for a real cable.
            VNDeviceManager::instance().startScanTimer();
            ASSERT_TRUE(unit.unplug());
            const bool gone = pump([] { return !VNDeviceManager::instance().getCurrentDevice(); });
            VNDeviceManager::instance().stopScanTimer();
            ASSERT_TRUE(gone) << "step " << step << ": the unplug was not noticed";
            EXPECT_FALSE(c.currentPreset) << "the mirror outlived its unit";
            EXPECT_FALSE(c.editWritesPending());
            // Without a unit an edit changes and sends nothing, and nothing breaks.
            const int writesBefore = road.writes;
            for (int i = 0; i < 30; ++i)
                edit(allowed.at(r(int(allowed.size()))));
            EXPECT_EQ(road.writes, writesBefore);
            EXPECT_FALSE(c.currentPreset);
            ASSERT_TRUE(unit.replug());
            ASSERT_TRUE(UnitProcess::connect()) << "the unit did not come back";
            ASSERT_TRUE(load()) << "the unit's preset did not load after the replug";
        }
        int op = allowed.at(r(int(allowed.size())));
        if (volumeOutsideSceneZero && (op == kVolume || op == kTempo) && c.scene == 0)
            op = kScene;
        const QByteArray before = c.currentPreset->getSendData(l);
        const int sceneBefore = c.scene;
        edit(op);
        if (pace == Pace::Burst) {
            if (trace)
                std::printf("step %d op %d scene %d -> %d\n", step, op, sceneBefore, c.scene);
            ++sinceDrain;
            // The burst goes on within this turn of the event loop.
            if (--burstLeft > 0 && step + 1 < steps)
                continue;
            burstLeft = 1 + r(maxBurst);
            QCoreApplication::processEvents();
            if (r(4) == 0)
                pump([] { return false; }, 1 + r(3));
            // Drains at the end of the first burst that reaches checkEvery edits.
            if (checkEvery <= 0 || (sinceDrain < checkEvery && (checkFrom <= 0 || step < checkFrom)))
                continue;
            sinceDrain = 0;
            ++drains;
            ASSERT_TRUE(pump([&] { return !c.editWritesPending(); }, 20000)) << "step " << step;
        } else if (pace == Pace::Fast) {
            if (trace)
                std::printf("step %d op %d scene %d -> %d\n", step, op, sceneBefore, c.scene);
            QCoreApplication::processEvents();
            if (r(8) == 0)
                pump([] { return false; }, 1 + r(3));
            // VN_EDITS_CHECK_EVERY=k compares after every k-th edit.
            if (checkEvery <= 0 || step % checkEvery != checkEvery - 1)
                continue;
            ++drains;
            ASSERT_TRUE(pump([&] { return !c.editWritesPending(); }));
        } else {
            // Each edit reaches the unit before the next one is made.
            ASSERT_TRUE(pump([&] {
                received += unit.newWrites();
                return !c.editWritesPending() && received >= road.writes;
            })) << "step " << step << ": " << received << " of " << road.writes << " writes arrived";
        }
        // The unit answers in order: once this answer is in, every confirmation
        // of the edit has been through the dispatcher too. The unit never sends
        // this address unasked, nor does the editor ask for it by itself.
        if (!noBarrier) {
            const int expected = barriers + 1;
            c.requestFirwareVersion();
            ASSERT_TRUE(pump([&] { return barriers >= expected; })) << "step " << step;
        }
        if (checkEach || checkEvery > 0) {
            pump([] { return false; }, 20);
            const QByteArray mine = c.currentPreset->getSendData(l);
            unitPreset.clear();
            PresetByteWriter q;
            q.i32(c.index);
            const int keep = c.scene;
            PresetLink::request(MessageAddress::presetData, q.data());
            ASSERT_TRUE(pump([&] { return !unitPreset.isEmpty(); }));
            pump([&] { return c.scene == keep; }, 500);
            if (!differingSections(unitPreset.mid(4), mine).isEmpty()) {
                ADD_FAILURE() << "step " << step << " op " << op << " scene " << sceneBefore << ": "
                              << differingSections(unitPreset.mid(4), mine).join(", ").toStdString()
                              << (before == mine ? " (mirror unchanged by the edit)" : "");
                const QList<UnitRecord> all = unit.records();
                for (qsizetype i = std::max<qsizetype>(0, all.size() - 8); i < all.size(); ++i)
                    std::printf("  unit got %08x %s %s %s\n", all[i].address, qPrintable(all[i].kind),
                                all[i].payload.left(12).toHex(' ').constData(), qPrintable(all[i].note));
                return;
            }
        }
    }
    // Every write and every confirmation is through once the unit has answered
    // a request sent after the last write.
    ASSERT_TRUE(pump([&] { return !c.editWritesPending(); }));
    const int lastBarrier = barriers + 1;
    c.requestFirwareVersion();
    ASSERT_TRUE(pump([&] { return barriers >= lastBarrier; }, 20000)) << "the unit did not answer";
    ASSERT_TRUE(c.currentPreset);
    const QByteArray mirror = c.currentPreset->getSendData(l);
    // The unit's current scene is the mirror's: its answer changes nothing.
    const int mirrorScene = c.scene;
    const GlobalDataDrum mirrorDrum = GlobalDataStruct::sharedInstance().drum;
    const int scenes = scenesHeard;
    c.requesetCurretScene();
    ASSERT_TRUE(pump([&] { return scenesHeard > scenes; }));
    EXPECT_EQ(c.scene, mirrorScene) << "the unit's current scene";
    unitDrum.clear();
    c.requestDrumSettings();
    ASSERT_TRUE(pump([&] { return !unitDrum.isEmpty(); }));
    // No write waits any more: the reply replaced the mirror's drum record.
    EXPECT_EQ(GlobalDataStruct::sharedInstance().drum, mirrorDrum) << "the drum machine";
    unitPreset.clear();
    PresetByteWriter w;
    w.i32(c.index);
    PresetLink::request(MessageAddress::presetData, w.data());
    ASSERT_TRUE(pump([&] { return !unitPreset.isEmpty(); }));
    std::printf("seed %u: %d edits, %d replugs, %d drains compared, %d writes, %d reached the unit, in %lld ms\n", seed,
                steps, replugged, drains, road.writes, received + unit.newWrites(), static_cast<long long>(clock.elapsed()));
    EXPECT_TRUE(unit.refusals().isEmpty()) << unit.refusals().join("\n").toStdString();
    // Compared section by section: the two writers may lay out reserved bytes differently.
    const QStringList differ = differingSections(unitPreset.mid(4), mirror);
    EXPECT_TRUE(differ.isEmpty()) << "the unit and the mirror differ in: " << differ.join("; ").toStdString();
}

// One unit and the editor's controller attached to it, with the unit's
// preset loaded, for the named sequences below.
struct UnitSession
{
    UnitProcess unit;
    CountingRoad *road = nullptr;
    QObject context;
    QByteArray unitPreset;
    int barriers = 0;
    int scenesHeard = 0;
    VNModelPresetControl &c = VNModelPresetControl::sharedInstance();

    bool start(const QStringList &unitArgs = {})
    {
        if (!unit.start("Corvane II Stage", unitArgs) || !UnitProcess::connect())
            return false;
        road = new CountingRoad;
        c.dropPendingEditWrites();
        c.resetForTest();
        UnitLayout::set(PresetLayout::stage());
        VNModelPresetControl::setEditCatalogue(catalogue());
        GlobalEventBus::instance().on<VNMessageNoticeEvent>(&context, [this](const VNMessageNoticeEvent &e) {
            if (e.address == int32_t(MessageAddress::firmwareVersion))
                ++barriers;
            if (e.address == int32_t(MessageAddress::presetData))
                unitPreset = QByteArray(reinterpret_cast<const char *>(e.data.data()), qsizetype(e.data.size()));
            if (e.address == int32_t(MessageAddress::currentScene))
                ++scenesHeard;
        });
        const int scenes = scenesHeard;
        c.requestCurretIndex();
        return pump([&] { return !unitPreset.isEmpty() && c.currentPreset && scenesHeard > scenes; });
    }
    ~UnitSession() { delete road; }

    // Every answer to what was sent so far has been handled once the unit
    // answers a request sent after it: the unit answers in order.
    bool barrier()
    {
        const int expected = barriers + 1;
        c.requestFirwareVersion();
        return pump([&] { return barriers >= expected; });
    }

    // Waits for every write and its confirmation, then names the sections in
    // which the unit's preset and the mirror differ.
    QStringList settledDifferences()
    {
        if (!pump([&] { return !c.editWritesPending(); }) || !barrier() || !c.currentPreset)
            return {"the writes did not settle"};
        const QByteArray mine = c.currentPreset->getSendData(UnitLayout::current());
        const int keep = c.scene;
        const int scenes = scenesHeard;
        unitPreset.clear();
        PresetByteWriter w;
        w.i32(c.index);
        PresetLink::request(MessageAddress::presetData, w.data());
        // The unit sends its current scene after the preset.
        if (!pump([&] { return !unitPreset.isEmpty() && scenesHeard > scenes; }))
            return {"the unit did not send its preset and scene"};
        if (c.scene != keep)
            return {QString("the unit shows scene %1, the mirror %2").arg(c.scene).arg(keep)};
        return differingSections(unitPreset.mid(4), mine);
    }
};

quint32 seedFromEnvironment()
{
    const int s = qEnvironmentVariableIntValue("VN_EDITS_SEED");
    return s > 0 ? quint32(s) : 264u;
}

int stepsFromEnvironment(int fallback)
{
    const int s = qEnvironmentVariableIntValue("VN_EDITS_STEPS");
    return s > 0 ? s : fallback;
}

} // namespace

// Thousands of edits on a scaled clock, of every kind on which the editor and
// the simulated unit agree today; afterwards the unit's preset equals the
// editor's mirror.
TEST(EditsUnit, LongRandomEditSequenceLeavesTheUnitEqualToTheMirror)
{
    if (const std::string missing = missingForUnit(); !missing.empty())
        FAIL() << missing;
    const QList<int> agreed = {kScene, kVolume, kTempo, kParamA, kParamB, kParamC, kPaste, kReorder, kInput,
                               kOutput, kInputParam, kOutputParam, kNodePlace, kSplitMode, kNodeParam, kFootswitch,
                               kKnobTarget, kKnobParam, kExpRange, kCtrl, kTemplate};
    runRandomEdits(agreed, stepsFromEnvironment(1500), seedFromEnvironment(), true);
}

// Every kind of edit, scene 0's volume and tempo included. Each edit waits for
// the unit's confirmation before the next one (see runRandomEdits).
TEST(EditsUnit, EveryEditKindLeavesTheUnitEqualToTheMirror)
{
    if (const std::string missing = missingForUnit(); !missing.empty())
        FAIL() << missing;
    QList<int> all;
    for (int op = 0; op < kOpCount; ++op)
        all << op;
    runRandomEdits(all, stepsFromEnvironment(2000), seedFromEnvironment(),
                   false);
}

// Every kind of edit at a musician's pace: no edit waits for the unit, so
// confirmations arrive after newer edits of the same and of other targets.
// VN_EDITS_SEED, VN_EDITS_SEEDS and VN_EDITS_STEPS choose the first seed, the
// number of seeds and the edits per seed (VN_EDITS_SEEDS=20 VN_EDITS_STEPS=2000
// is the long run).
void runFastSeeds(quint32 first, int count, int steps, int replugs = 0)
{
    if (const std::string missing = missingForUnit(); !missing.empty())
        FAIL() << missing;
    QList<int> all;
    for (int op = 0; op < kOpCount; ++op)
        all << op;
    if (qEnvironmentVariableIntValue("VN_EDITS_SEED") > 0)
        first = seedFromEnvironment();
    if (qEnvironmentVariableIntValue("VN_EDITS_SEEDS") > 0)
        count = qEnvironmentVariableIntValue("VN_EDITS_SEEDS");
    steps = stepsFromEnvironment(steps);
    QElapsedTimer clock;
    clock.start();
    for (quint32 seed = first; seed < first + quint32(count); ++seed) {
        SCOPED_TRACE(seed);
        runRandomEdits(all, steps, seed, false, Pace::Fast, replugs);
        if (::testing::Test::HasFailure())
            break;
    }
    std::printf("seeds %u..%u of %d edits in %lld ms\n", first, first + quint32(count) - 1, steps,
                static_cast<long long>(clock.elapsed()));
}

TEST(EditsUnit, FastRandomEditsWithoutWaitingLeaveTheUnitEqualToTheMirror)
{
    runFastSeeds(1, 4, 500);
}

// A musician's long session: every kind of edit, scene changes and the drum
// machine included, never waiting for the unit, and three times the cable
// pulled out and put back. Scaled to two seeds of 1,000 edits; VN_SOAK_FULL=1
// runs the full soak, five seeds of 10,000 edits (the VN_EDITS_* variables
// above still choose seeds and sizes).
TEST(EditsUnit, SoakWithThreeReplugsLeavesTheUnitEqualToTheMirror)
{
    const bool full = !qEnvironmentVariableIsEmpty("VN_SOAK_FULL");
    runFastSeeds(101, full ? 5 : 2, full ? 10000 : 1000, 3);
}

// Own edits that never wait for the unit, and now and then a change made on
// the unit itself (chain order, scene volume and tempo, slot switches, chain
// sources, split parameters, pedal ranges, pasted slots, knobs), which it
// applies and reports unasked before the next write reaches it. After every
// drain of the editor's writes the unit's preset equals the mirror, in every
// scene. Scaled to two seeds of 300 edits with a change on the unit before
// every fifth write; VN_UNIT_CHANGES_FULL=1 runs five seeds of 3,000 edits
// (some 300 changes on the unit each). VN_EDITS_SEED, VN_EDITS_SEEDS and
// VN_EDITS_STEPS choose seeds and sizes as above. VN_UNIT_CHANGE_KINDS is the
// unit's --unit-change-kinds mask (all ten kinds, 1023, by default).
TEST(EditsUnit, ChangesOnTheUnitAmongOwnEditsLeaveTheUnitEqualToTheMirror)
{
    if (const std::string missing = missingForUnit(); !missing.empty())
        FAIL() << missing;
    const bool full = !qEnvironmentVariableIsEmpty("VN_UNIT_CHANGES_FULL");
    QList<int> all;
    for (int op = 0; op < kOpCount; ++op)
        all << op;
    quint32 first = qEnvironmentVariableIntValue("VN_EDITS_SEED") > 0 ? seedFromEnvironment() : 31u;
    const int count = qEnvironmentVariableIntValue("VN_EDITS_SEEDS") > 0 ? qEnvironmentVariableIntValue("VN_EDITS_SEEDS")
                                                                        : (full ? 5 : 2);
    const int steps = stepsFromEnvironment(full ? 3000 : 300);
    const int every = full ? 10 : 5;
    for (quint32 seed = first; seed < first + quint32(count); ++seed) {
        SCOPED_TRACE(seed);
        runRandomEdits(all, steps, seed, false, Pace::Fast, 0,
                       {"--unit-changes", QString::number(every), "--seed", QString::number(seed),
                        "--unit-change-kinds", qEnvironmentVariable("VN_UNIT_CHANGE_KINDS", "1023")},
                       25);
        if (::testing::Test::HasFailure())
            break;
    }
}

// The editor asks the unit whether the preset is changed after a reply about
// the preset's contents only while it shows the preset unchanged (one ask at
// a time), and asks again after a save of the current preset, which the unit
// answers without sending the preset again. Counted on the unit's record.
TEST(EditsUnit, ThePresetIsAskedForItsChangedFlagOnlyWhileUnmarkedAndAfterASave)
{
    if (const std::string missing = missingForUnit(); !missing.empty())
        FAIL() << missing;
    UnitProcess unit;
    // The unit announces nothing unasked: every presetModified it sends is an answer.
    ASSERT_TRUE(unit.start("Corvane II Stage", {"--modified-on-request"}));
    ASSERT_TRUE(UnitProcess::connect());
    CountingRoad road;
    auto &c = VNModelPresetControl::sharedInstance();
    c.dropPendingEditWrites();
    c.resetForTest();
    UnitLayout::set(PresetLayout::stage());
    VNModelPresetControl::setEditCatalogue(catalogue());
    QObject context;
    int scenes = 0;
    int barriers = 0;
    GlobalEventBus::instance().on<VNMessageNoticeEvent>(&context, [&](const VNMessageNoticeEvent &e) {
        if (e.address == int32_t(MessageAddress::currentScene))
            ++scenes;
        if (e.address == int32_t(MessageAddress::firmwareVersion))
            ++barriers;
    });
    c.requestCurretIndex();
    ASSERT_TRUE(pump([&] { return c.currentPreset && scenes > 0; }));
    const auto asks = [&] {
        int n = 0;
        for (const UnitRecord &r : unit.records())
            n += r.kind == QLatin1String("request") && r.address == quint32(MessageAddress::presetModified);
        return n;
    };
    // The asks on the unit's record once every reply to what was sent so far
    // has been handled, and every ask those replies raised has been answered
    // (-1 when the unit does not answer). The unit answers in order: once the
    // first barrier's answer is in, every confirmation of the writes before it
    // has been handled, and any ask it raised was sent before the second
    // barrier, which the unit records and answers after it.
    const auto settledAsks = [&] {
        if (!pump([&] { return !c.editWritesPending(); }))
            return -1;
        for (int round = 0; round < 2; ++round) {
            const int barrier = barriers;
            c.requestFirwareVersion();
            if (!pump([&] { return barriers > barrier; }))
                return -1;
        }
        return asks();
    };
    const int start = settledAsks();
    ASSERT_GE(start, 0);
    ASSERT_EQ(c.currentPreset->change, 0) << "the unit's preset starts unchanged";

    // The first edit's confirmation is the first reply about the contents
    // while unmarked: one ask, whose answer marks the preset.
    c.setBpmWithInt(101);
    ASSERT_TRUE(pump([&] { return c.currentPreset->change == 1; }));
    const int marked = settledAsks();
    EXPECT_EQ(marked, start + 1) << "the edit's ask";

    // Marked: further confirmations ask nothing.
    c.setBpmWithInt(102);
    c.setVol(0.3);
    c.setBpmWithInt(103);
    const int edited = settledAsks();
    EXPECT_EQ(edited, marked) << "asks while the preset is marked";

    // A save of the current preset: the unit confirms it and sends no preset;
    // the editor asks once, and the answer clears the mark.
    c.savePreset(c.index, "Saved");
    ASSERT_TRUE(pump([&] { return c.currentPreset->change == 0; })) << "no ask after the save";
    EXPECT_EQ(settledAsks(), edited + 1) << "the save's ask";
}

// Two quick-knob writes to one knob made back to back behind a backlog: the
// send queue puts the second in the place of the first, and the unit confirms
// it in its short form, with the bytes of the first. Only the write that went
// out may take that confirmation; the edits after it then stay in the scene
// they were made in.
TEST(EditsUnit, AQuickKnobPairMergedBehindABacklogLeavesTheNextEditsInTheirScene)
{
    if (const std::string missing = missingForUnit(); !missing.empty())
        FAIL() << missing;
    UnitSession s;
    ASSERT_TRUE(s.start());
    auto &c = s.c;
    c.changeScene(1);
    c.setSelectModelIndex(0);
    for (int k = 0; k < 3; ++k)
        c.algKnobChangeValue(k, -10.0 - k);
    c.setQKnobTarget(2, 7);
    c.setQKnobParam(2, 0);
    // The quick knob's confirmation is in before the next edit is made.
    ASSERT_TRUE(s.barrier());
    c.setSelectModelIndex(3);
    c.algKnobChangeValue(20, -81.5);
    c.changeScene(2);
    const QStringList differ = s.settledDifferences();
    EXPECT_TRUE(differ.isEmpty()) << differ.join("; ").toStdString();
}

// A pedal aimed at a knob that a tempo-sync switch holds in note values takes
// the note-value range (0 to 10), on the unit and in the mirror alike, however
// the editor came to show the knob: the same sequence without the replug and
// with it (after which the loaded preset puts the editor's knobs in their
// switched form).
TEST(EditsUnit, APedalAimedAtATempoSyncedKnobTakesTheSameRangeAfterAReplug)
{
    if (const std::string missing = missingForUnit(); !missing.empty())
        FAIL() << missing;
    // The editor's own catalogue and hooks, as the application installs them.
    VNModelManagerCenter *app = VNModelManagerCenter::sharedInstance();
    app->loadFromFile(presettest::catalogueFile());
    struct Restore
    {
        ~Restore()
        {
            VNModelPresetControl::sharedInstance().setCatalogueHooks({});
            VNModelPresetControl::setEditCatalogue(catalogue());
        }
    } restore;
    constexpr int kMod = 9;
    constexpr int kChorusEnsemble = 201326598; // Rate (0) synced by the switch Sync (6)
    // The knob's own form shown last (as another slot of the same model with
    // its switch off would leave it) must not change the range either.
    for (const auto &[replug, ownFormShown] : {std::pair{false, false}, {true, false}, {true, true}}) {
        SCOPED_TRACE(replug ? "with a replug" : "without a replug");
        SCOPED_TRACE(ownFormShown ? "the knob last shown in its own form" : "the knob shown as it comes");
        UnitSession s;
        ASSERT_TRUE(s.start());
        VNModelPresetControl::setEditCatalogue(app);
        s.c.setCatalogueHooks(PresetDeviceBridge::catalogueHooks());
        auto &c = s.c;
        c.setSelectModelIndex(0);
        c.setSelectModel(c.getSlotID(0), kMod, kChorusEnsemble);
        c.algKnobChangeValue(6, 1.0);
        ASSERT_TRUE(s.settledDifferences().isEmpty());
        if (replug) {
            ASSERT_TRUE(s.unit.unplug());
            VNDeviceManager::instance().startScanTimer();
            const bool gone = pump([] { return !VNDeviceManager::instance().getCurrentDevice(); });
            VNDeviceManager::instance().stopScanTimer();
            ASSERT_TRUE(gone) << "the unplug was not noticed";
            ASSERT_TRUE(s.unit.replug());
            ASSERT_TRUE(UnitProcess::connect()) << "the unit did not come back";
            const int scenes = s.scenesHeard;
            s.unitPreset.clear();
            c.requestCurretIndex();
            ASSERT_TRUE(pump([&] { return !s.unitPreset.isEmpty() && c.currentPreset && s.scenesHeard > scenes; }));
        }
        ASSERT_EQ(c.getAlgParamValue(c.scene, c.getSlotID(0), 6), 1.0) << "the switch is on";
        if (ownFormShown)
            app->getKnobWithIndex(kMod, kChorusEnsemble, 0)->applySyncMode(false);
        c.setExpTarget(0, 0, 0);
        c.setExpCtrlParam(0, 0, 0, 0);
        // The mirror's range, then the unit's (the preset it sends replaces the mirror).
        ASSERT_TRUE(pump([&] { return !c.editWritesPending(); }) && s.barrier());
        for (const char *whose : {"the mirror", "the unit"}) {
            if (std::string(whose) == "the unit") {
                const QStringList differ = s.settledDifferences();
                EXPECT_TRUE(differ.isEmpty()) << differ.join("; ").toStdString();
            }
            EXPECT_EQ(c.getExpRangeValue(0, 0, 0), 0.0) << whose << ": the note values' minimum";
            EXPECT_EQ(c.getExpRangeValue(0, 0, 1), 10.0) << whose << ": the note values' maximum";
        }
    }
}

// A player sets the volume, then in another run the tempo, of scene 2, which
// holds no values of its own but stores states unlike scene 0's: the unit
// detaches that one value and copies nothing of scene 0 into the scene, and
// so does the mirror. The editor's own volume in scene 3, which holds no
// values of its own either (unless the player got there first), copies scene
// 0 into it on both sides. Each time the unit's preset then equals the mirror
// field by field.
TEST(EditsUnit, SceneValuesFromThePanelAndFromTheEditorLeaveTheUnitEqualToTheMirror)
{
    if (const std::string missing = missingForUnit(); !missing.empty())
        FAIL() << missing;
    for (const quint32 address : {quint32(MessageAddress::sceneVolume), quint32(MessageAddress::sceneTempo)}) {
        SCOPED_TRACE(address);
        const int kind = address == MessageAddress::sceneVolume ? 2 : 4; // the unit's change kinds 1 and 2
        UnitSession s;
        ASSERT_TRUE(s.start({"--unit-changes", "1", "--seed", "7", "--unit-change-kinds", QString::number(kind)}));
        auto &c = s.c;
        QObject context;
        int reportedScene = -1;
        GlobalEventBus::instance().on<VNMessageNoticeEvent>(&context, [&](const VNMessageNoticeEvent &e) {
            if (quint32(e.address) == address && e.data.size() >= 2)
                reportedScene = e.data[0] | (e.data[1] << 8);
        });
        c.changeScene(2);
        ASSERT_TRUE(s.barrier());
        reportedScene = -1; // a value the player set before, in scene 0
        const int n = UnitLayout::current().slotCount;
        const auto &sc = c.currentPreset->scene;
        ASSERT_NE(sc.empty[2], 1);
        ASSERT_NE(sc.effectSlotState.mid(2 * n, n), sc.effectSlotState.mid(0, n)) << "scene 2 stores states of its own";
        // Writes that touch no scene, until the player has set scene 2's value.
        for (int i = 0; i < 200 && reportedScene < 0; ++i) {
            ASSERT_TRUE(c.setInputSource(0, i % 2 == 0 ? 3 : 0, true));
            ASSERT_TRUE(s.barrier());
        }
        ASSERT_EQ(reportedScene, 2);
        EXPECT_EQ(sc.empty[2], 1);
        QStringList differ = s.settledDifferences();
        EXPECT_TRUE(differ.isEmpty()) << "after the panel: " << differ.join("; ").toStdString();

        c.changeScene(3);
        ASSERT_TRUE(s.barrier());
        ASSERT_NE(c.currentPreset->scene.empty[3], 1);
        c.setVol(0.4);
        differ = s.settledDifferences();
        EXPECT_TRUE(differ.isEmpty()) << "after the editor's volume: " << differ.join("; ").toStdString();
    }
}

// Own edits of every kind in bursts of 1 to 50 per turn of the event loop,
// none waiting for the unit, while a player changes something on the unit
// before every fifth write it receives: each kind of change on its own and
// all ten together. After every drain of the editor's writes (at the end of
// the first burst past 200 edits, so that the writes on their way pile up)
// the unit's preset equals the mirror field by field, every scene included.
// ctest runs one seed of 450 edits per kind; VN_BURSTS_FULL=1 runs 20 seeds of
// 3,000 edits per kind. VN_EDITS_SEED, VN_EDITS_SEEDS and VN_EDITS_STEPS choose
// seeds and sizes, VN_EDITS_CHECK_EVERY the edits between drains;
// VN_UNIT_CHANGE_KINDS runs only that mask of the unit's --unit-change-kinds.
TEST(EditsUnit, BurstsOfEditsAmongChangesOnTheUnitLeaveTheUnitEqualToTheMirror)
{
    if (const std::string missing = missingForUnit(); !missing.empty())
        FAIL() << missing;
    const bool full = !qEnvironmentVariableIsEmpty("VN_BURSTS_FULL");
    QList<int> all;
    for (int op = 0; op < kOpCount; ++op)
        all << op;
    QList<int> masks;
    if (qEnvironmentVariableIntValue("VN_UNIT_CHANGE_KINDS") > 0) {
        masks << qEnvironmentVariableIntValue("VN_UNIT_CHANGE_KINDS");
    } else {
        for (int kind = 0; kind < 10; ++kind)
            masks << (1 << kind);
        masks << 1023;
    }
    const quint32 first = qEnvironmentVariableIntValue("VN_EDITS_SEED") > 0 ? seedFromEnvironment() : 72u;
    const int count = qEnvironmentVariableIntValue("VN_EDITS_SEEDS") > 0 ? qEnvironmentVariableIntValue("VN_EDITS_SEEDS")
                                                                        : (full ? 20 : 1);
    const int steps = stepsFromEnvironment(full ? 3000 : 450);
    QElapsedTimer clock;
    clock.start();
    for (int mask : masks) {
        for (quint32 seed = first; seed < first + quint32(count); ++seed) {
            SCOPED_TRACE(QString("kinds %1, seed %2").arg(mask).arg(seed).toStdString());
            runRandomEdits(all, steps, seed, false, Pace::Burst, 0,
                           {"--unit-changes", "5", "--seed", QString::number(seed), "--unit-change-kinds",
                            QString::number(mask)},
                           200);
            if (::testing::Test::HasFailure())
                return;
        }
        std::printf("kinds %d: seeds %u..%u of %d edits, %lld ms so far\n", mask, first, first + quint32(count) - 1,
                    steps, static_cast<long long>(clock.elapsed()));
    }
}

namespace {

// Own edits in bursts of 1 to 200 per turn of the event loop, the merged pairs
// included, alone (mask 0) or among changes made on the unit of the kinds in
// `mask`; the unit's preset is compared with the mirror at every drain.
void runMirrorSeed(quint32 seed, int mask, int steps)
{
    QList<int> all;
    for (int op = 0; op < kAllOps; ++op)
        all << op;
    QStringList unitArgs;
    if (mask != 0)
        unitArgs << "--unit-changes" << "5" << "--seed" << QString::number(seed) << "--unit-change-kinds"
                 << QString::number(mask);
    // Printed first, so that a run that fails or hangs can be replayed.
    std::printf("mirror run: VN_EDITS_SEED=%u VN_UNIT_CHANGE_KINDS=%d VN_EDITS_STEPS=%d\n", seed, mask, steps);
    std::fflush(stdout);
    SCOPED_TRACE(QString("seed %1, unit change kinds %2").arg(seed).arg(mask).toStdString());
    runRandomEdits(all, steps, seed, false, Pace::Burst, 0, unitArgs, 100, 200);
}

// Seeds that once left the unit and the mirror different; each replays the
// same sequence for ever.
struct NamedSeed
{
    quint32 seed;
    int mask;
    int steps;
};
const QList<NamedSeed> kNamedSeeds = {
    // A quick knob's target and parameter merged in the send queue, then
    // confirmed with the target write's bytes: from then on every
    // confirmation counted as a change made on the unit.
    {1001, 0, 250},
    {3000, 0, 800},
    {5000, 1023, 950},
};

} // namespace

TEST(EditsUnit, SeedsThatOnceLeftTheMirrorUnlikeTheUnitNowLeaveThemEqual)
{
    if (const std::string missing = missingForUnit(); !missing.empty())
        FAIL() << missing;
    for (const NamedSeed &n : kNamedSeeds) {
        runMirrorSeed(n.seed, n.mask, n.steps);
        if (::testing::Test::HasFailure())
            return;
    }
}

// Fresh seeds at every run (printed; VN_EDITS_SEED replays one): own edits
// alone, among each kind of change made on the unit, and among all kinds.
// ctest runs one seed of 600 edits each; VN_MIRROR_FULL=1 runs own edits
// alone and among all kinds, 200 seeds of 1,500 edits each
// (VN_EDITS_SEEDS and VN_EDITS_STEPS change the count and the size,
// VN_UNIT_CHANGE_KINDS runs only that mask, 0 for own edits alone).
TEST(EditsUnit, FreshSeedsOfOwnEditsLeaveTheUnitEqualToTheMirrorAtEveryCheckpoint)
{
    if (const std::string missing = missingForUnit(); !missing.empty())
        FAIL() << missing;
    const bool full = !qEnvironmentVariableIsEmpty("VN_MIRROR_FULL");
    const quint32 first = qEnvironmentVariableIntValue("VN_EDITS_SEED") > 0
                              ? seedFromEnvironment()
                              : 1 + QRandomGenerator::system()->bounded(1u << 30);
    const int count = qEnvironmentVariableIntValue("VN_EDITS_SEEDS") > 0 ? qEnvironmentVariableIntValue("VN_EDITS_SEEDS")
                                                                        : (full ? 200 : 1);
    const int steps = stepsFromEnvironment(full ? 1500 : 600);
    // ctest: alone, each kind of change on the unit on its own, all kinds.
    QList<int> masks = {0};
    if (!full) {
        for (int kind = 0; kind < 10; ++kind)
            masks << (1 << kind);
    }
    masks << 1023;
    if (qEnvironmentVariableIsSet("VN_UNIT_CHANGE_KINDS"))
        masks = {qEnvironmentVariableIntValue("VN_UNIT_CHANGE_KINDS")};
    for (int mask : masks) {
        for (quint32 seed = first; seed < first + quint32(count); ++seed) {
            runMirrorSeed(seed, mask, steps);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("VNUSBTOOLS_LOOPBACK", unitSocket().toUtf8());
    DeviceManager::setLibraryPath(binDir() + "/libVNUSBTools.so");
    VNLinkTiming::setScale(0.02);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
