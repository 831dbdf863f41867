// The start-up chain of requests against the simulated unit, through the real
// library and the loopback link: afterwards the editor's mirror must equal the
// unit's own state.

#include "model/MessageAddress.h"
#include "model/global/GlobalDataStruct.h"
#include "model/global/VNGlobalEQModel.h"
#include "model/preset/PresetByteReader.h"
#include "model/preset/PresetChunkCodec.h"
#include "model/preset/PresetLink.h"
#include "model/preset/UnitLayout.h"
#include "model/preset/VNModelPresetControl.h"
#include "model/preset/testing/UnitProcessRun.h"
#include "res/vn_functions.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "usb_tools/thirdTools/EventBus/VNEvents.h"

#include "Catalogue.h"
#include "UnitPreset.h"
#include "UnitState.h"
#include "VariantLayout.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

using A = MessageAddress;

using presettest::binDir;

// The simulated unit is started with this same file. Expected state built from another catalogue
// would not match it.
std::string cataloguePath()
{
    return presettest::catalogueFile().toStdString();
}

// The static directory lives as long as the process, so main, which puts the path in the
// environment, and each UnitProcess agree on one socket.
QString socketPath()
{
    static QTemporaryDir dir;
    return dir.filePath("unit.sock");
}

// Waits while events are handled, since the notices the tests wait for arrive through handlers in
// this same thread. Returns whether the condition came true within the time in milliseconds.
bool waitFor(const std::function<bool()> &done, int ms = 8000)
{
    return presettest::pump(done, ms);
}

// Ties the simulated unit to a scope. As a local of the test body it is stopped even when an
// ASSERT returns early, and before TearDown runs.
class UnitProcess
{
public:
    // The seed fixes the unit's contents, which lets the test rebuild the same state on its own
    // side instead of asking the unit for it.
    bool start(const QString &variant, const QString &firmware, unsigned seed)
    {
        return presettest::startUnitProcess(m_proc, socketPath(),
                                            {"--variant", variant, "--firmware", firmware, "--seed",
                                             QString::number(seed), "--catalogue", presettest::catalogueFile()});
    }
    ~UnitProcess() { presettest::stopUnitProcess(m_proc); }

private:
    QProcess m_proc;
};

struct Param
{
    const char *variant;
    const char *firmware;
};

// Stable names for the test list (the default printer would show addresses).
void PrintTo(const Param &p, std::ostream *os)
{
    *os << p.variant << " " << p.firmware;
}

// Test names may hold only letters, digits and underscores, and must be unique.
std::string paramName(const ::testing::TestParamInfo<Param> &info)
{
    // Skips the eleven characters of "Corvane II ", so the Stage variant with V1.0.3 becomes
    // Stage_V1_0_3. A shorter product prefix would need another offset.
    std::string s = std::string(info.param.variant).substr(11) + "_" + info.param.firmware;
    for (char &c : s) {
        // isalnum is undefined for negative values, which a plain char can have.
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return s;
}

class ModelUnitE2E : public ::testing::TestWithParam<Param>
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs and so has to cope
        // with there being no device.
        if (!presettest::unitBinariesPresent())
            FAIL() << "needs vn-virtual-unit and libVNUSBTools.so in \"" << binDir().toStdString()
                      << "\": set VN_TEST_BIN_DIR to the build's bin/ folder and VN_SOURCE_DIR to the source tree, as ctest does";
        // These objects are singletons and keep what the previous test loaded. Without the reset a
        // request that brought nothing could still pass on old data.
        VNModelPresetControl::sharedInstance().resetForTest();
        GlobalDataStruct::sharedInstance().resetForTest();
        VNGlobalEQModel::sharedInstance().resetForTest();
        UnitLayout::set(PresetLayout::stage());
        // The hooks and the notice handler below write into this fixture through a captured this,
        // so each test installs its own.
        VNModelPresetControl::CatalogueHooks hooks;
        // The name made here is the key under which storeAlgTimes files its costs; the end of the
        // test looks them up by the same pattern.
        hooks.categoryName = [](int i) { return QString("category %1").arg(i); };
        hooks.storeAlgTimes = [this](const QString &name, const QList<int> &costs) { m_costs[name] = costs; };
        hooks.setUserIrNames = [this](const QStringList &names) { m_irNames = names; };
        VNModelPresetControl::sharedInstance().setCatalogueHooks(hooks);
        GlobalEventBus::instance().on<VNMessageNoticeEvent>(&m_context, [this](const VNMessageNoticeEvent &e) {
            m_notices.append(e.address);
        });
    }
    void TearDown() override
    {
        if (VNDevice *d = VNDeviceManager::instance().getCurrentDevice())
            VNDeviceManager::instance().disConnectDevice(d);
        // The condition is never true, so this simply handles events for 50 ms and gives the
        // disconnection time to finish before the next test connects.
        waitFor([] { return false; }, 50);
    }

    // Asks for a scan again at each poll until a device is there, because one scan may come too
    // early to find the unit. Gives up after the default wait.
    bool connect()
    {
        return waitFor([] {
            if (!VNDeviceManager::instance().getCurrentDevice())
                VNDeviceManager::instance().startScanDevices();
            return VNDeviceManager::instance().getCurrentDevice() != nullptr;
        });
    }

    // Sends one request and waits for the unit's answer to reach the pages.
    bool ask(const std::function<void()> &request, quint32 address)
    {
        // Cleared before the request, never after it: an older notice for the same address would
        // end the wait at once, and clearing later could drop an answer that has already come.
        m_notices.clear();
        request();
        return waitFor([&] { return m_notices.contains(address); });
    }

    QObject m_context;
    // Addresses of the notices since the last ask. Those that arrive beside the awaited one stay
    // here and can be waited for afterwards.
    QList<quint32> m_notices;
    QMap<QString, QList<int>> m_costs;
    QStringList m_irNames;
};

// A is the type through which each raw value is read, and inside the template it hides the
// MessageAddress alias. It decides the sign: the byte 0xFF gives -1 through int8_t and 255 through
// uint8_t.
template <typename A, typename B>
QList<int> ints(const B &values)
{
    QList<int> out;
    for (const auto v : values)
        out << int(A(v));
    return out;
}

// The unit's record keeps reals as float32 bit patterns. Converting the integer by value would
// turn 0x3F800000 into 1065353216 instead of 1.0.
QList<double> reals(const std::vector<uint32_t> &bits)
{
    QList<double> out;
    for (const uint32_t b : bits)
        out << PresetByteReader::realFromBits(b);
    return out;
}

// Field by field against the simulated unit's own record, with no codec of
// the editor in between.
void expectMirrorIsTheUnitsRecord(const VNModelPreset &m, const vu::UnitPreset &up)
{
    EXPECT_EQ(m.info.version, up.version);
    // The unit may hold longer texts than the stream has room for, so each is cut to its field
    // width before comparing. Shorter texts pass through substr unchanged.
    EXPECT_EQ(m.info.name.toStdString(), up.name.substr(0, 17));
    EXPECT_EQ(m.info.patchAuthorInfo.toStdString(), up.author.substr(0, 20));
    EXPECT_EQ(m.info.info.toStdString(), up.info.substr(0, 50));
    EXPECT_EQ(m.info.pathTypeinfo.toStdString(), up.style.substr(0, 10));
    // The type given to ints states how the field must be read: signed where -1 is a possible
    // entry, unsigned for flags and masks.
    EXPECT_EQ(m.qKnob.obj, ints<int8_t>(up.knobObj));
    EXPECT_EQ(m.qKnob.param, ints<int8_t>(up.knobParam));
    EXPECT_EQ(m.fs.click, ints<int8_t>(up.fsClick));
    EXPECT_EQ(m.fs.hold, ints<int8_t>(up.fsHold));
    EXPECT_EQ(m.fs.comb, ints<int8_t>(up.fsComb));
    EXPECT_EQ(m.slot.seq, ints<int8_t>(up.seq));
    EXPECT_EQ(m.slot.mod, ints<int8_t>(up.mod));
    EXPECT_EQ(m.slot.alg, ints<int32_t>(up.alg));
    EXPECT_EQ(m.scene.effectSlotAlgroParam, reals(up.params));
    EXPECT_EQ(m.scene.effectSlotState, ints<int8_t>(up.states));
    EXPECT_EQ(m.scene.patchVol, ints<int16_t>(up.volume));
    EXPECT_EQ(m.scene.patchTempo, ints<int16_t>(up.tempo));
    // Despite the two names the values are equal, not inverted: the mirror's empty carries the
    // unit's sceneUsed as it is.
    EXPECT_EQ(m.scene.empty, ints<uint8_t>(up.sceneUsed));
    EXPECT_EQ(m.scene.follow.vol, int(up.followVol));
    EXPECT_EQ(m.scene.follow.bpm, int(up.followBpm));
    EXPECT_EQ(m.scene.follow.sta, ints<uint8_t>(up.followSta));
    EXPECT_EQ(m.scene.follow.para, ints<uint8_t>(up.followPara));
    EXPECT_EQ(m.template_.inputSource, ints<int16_t>(up.inputSource));
    EXPECT_EQ(m.template_.outputSource, ints<int16_t>(up.outputSource));
    EXPECT_EQ(m.template_.inputSourceParam, reals(up.inputParams));
    EXPECT_EQ(m.template_.outputSourceParam, reals(up.outputParams));
    EXPECT_EQ(m.template_.splitNodeAddr, int(up.splitAddr));
    EXPECT_EQ(m.template_.mixerNodeAddr, int(up.mixAddr));
    EXPECT_EQ(m.template_.splitNodeMode, int(up.splitMode));
    EXPECT_EQ(m.template_.mixerNodeMode, int(up.mixMode));
    EXPECT_EQ(m.template_.splitNodeModeParam, reals(up.splitParams));
    EXPECT_EQ(m.template_.mixerNodeModeParam, reals(up.mixParams));
    EXPECT_EQ(m.exp.expState, ints<int8_t>(up.expState));
    EXPECT_EQ(m.exp.expTargetAlgorObjectList, ints<int8_t>(up.expTarget));
    EXPECT_EQ(m.exp.expTargetAlgorEffectNum, ints<int8_t>(up.expParam));
    EXPECT_EQ(m.exp.expTargetAlgorMin, reals(up.expMin));
    EXPECT_EQ(m.exp.expTargetAlgorMax, reals(up.expMax));
    EXPECT_EQ(m.exp.expTargetAlgorCurve, reals(up.expCurve));
    EXPECT_EQ(m.ctrl.ctrlLED, ints<uint8_t>(up.ctrlLed));
    EXPECT_EQ(m.ctrl.ctrlTargetSlot, ints<uint8_t>(up.ctrlTarget));
}

} // namespace

TEST_P(ModelUnitE2E, MirrorEqualsTheUnitAfterTheStartUpChain)
{
    const Param p = GetParam();
    // Used for the process and again for the expected state; the two must stay the same number.
    constexpr unsigned kSeed = 4711;
    UnitProcess unit;
    ASSERT_TRUE(unit.start(p.variant, p.firmware, kSeed));
    ASSERT_TRUE(connect()) << "the unit was not found";
    auto &ctl = VNModelPresetControl::sharedInstance();
    auto &g = GlobalDataStruct::sharedInstance();

    // The chain of the connection page, each request after the answer before it.
    ASSERT_TRUE(ask([&] { ctl.requestCurretIndex(); }, A::presetData));
    // No request is made here. The notice may already have arrived during the ask above, which is
    // why the list is not cleared in between.
    ASSERT_TRUE(waitFor([&] { return m_notices.contains(A::currentScene); })) << "the scene request follows the preset";
    ASSERT_TRUE(ask([&] { ctl.startLoadPresetList(); }, A::presetList));
    ASSERT_TRUE(ask([&] { ctl.requestFirwareVersion(); }, A::firmwareVersion));
    ASSERT_TRUE(ask([&] { ctl.requestDrumSettings(); }, A::drumSettings));
    ASSERT_TRUE(ask([&] { ctl.requestPersetStar(); }, A::presetModified));
    ASSERT_TRUE(ask([&] { ctl.requestUserIrNameList(); }, A::irNames));
    // Reads the version the unit has just reported, so it has to come after the firmware request.
    // The result 1 means the first version is the later one: V1.0.4 counts as newer, V1.0.3 does
    // not.
    const bool newer = vn_functions::compareVersion(g.firwareVersion, "V1.0.3") == 1;
    if (newer) {
        ASSERT_TRUE(ask([&] { ctl.requestAlgTimes(); }, A::algorithmTimes));
    }
    // What the settings pages ask for when they open.
    for (quint32 group : {quint32(A::ioSettings), quint32(A::usbAudioSettings), quint32(A::midiSettings),
                          quint32(A::controllerSettings), quint32(A::displaySettings), quint32(A::globalEqSettings)}) {
        // Groups are asked for one at a time, each awaited under its own address. The group is
        // printed in hex if no answer comes.
        ASSERT_TRUE(ask([&] { PresetLink::request(group); }, group)) << std::hex << group;
    }

    // The unit's own state, rebuilt from the same seed.
    const vu::VariantLayout vl = vu::VariantLayout::forVariant(p.variant);
    // This is the state the unit started with. The comparisons hold only as long as the requests
    // above read from the unit and change nothing in it.
    const vu::UnitState state = vu::UnitState::factory(vl, vu::Catalogue::load(cataloguePath()), kSeed);
    PresetLayout layout;
    ASSERT_TRUE(PresetLayout::forVariant(p.variant, &layout));
    EXPECT_EQ(UnitLayout::current(), layout);

    // Current preset: the unit's stream read back equals the mirror, and a few
    // fields compared with the unit's record directly.
    EXPECT_EQ(ctl.index, state.currentPreset);
    EXPECT_EQ(ctl.scene, state.currentScene);
    ASSERT_TRUE(ctl.currentPreset);
    const vu::UnitPreset &up = state.preset(state.currentPreset);
    const vu::Bytes stream = up.toStream(vl);
    // readData may overwrite the layout it is given, so it works on a copy and the expected layout
    // stays intact for the checks below.
    PresetLayout readLayout = layout;
    VNModelPreset expected(layout);
    // The view does not copy the bytes; stream has to stay alive during the call.
    ASSERT_EQ(expected.readData(QByteArrayView(reinterpret_cast<const char *>(stream.data()), qsizetype(stream.size())),
                                readLayout),
              VNModelPreset::ParseResult::Ok);
    // The modified mark is not set by the stream but by a request of its own, so it is taken from
    // the unit's state before whole records are compared.
    expected.change = state.modified;
    EXPECT_TRUE(*ctl.currentPreset == expected);
    // The comparison above reads the unit's stream with the editor's own codec,
    // which would hide a fault of that codec; this one takes the unit's record.
    expectMirrorIsTheUnitsRecord(*ctl.currentPreset, up);
    EXPECT_EQ(ctl.currentPreset->info.name.toStdString(), up.name);
    for (int i = 0; i < layout.slotCount; ++i) {
        EXPECT_EQ(ctl.currentPreset->slot.seq[i], up.seq[size_t(i)]);
        EXPECT_EQ(ctl.currentPreset->slot.alg[i], up.alg[size_t(i)]);
    }
    for (int s = 0; s < layout.sceneCount; ++s)
        EXPECT_EQ(ctl.currentPreset->scene.patchTempo[s], up.tempo[size_t(s)]);

    // The list.
    ASSERT_EQ(ctl.presetList.size(), 300);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(ctl.presetList[i].id, state.presetIds[size_t(i)]);
        // The list carries at most 16 characters of a name, one fewer than the preset itself,
        // where the cut is at 17.
        EXPECT_EQ(ctl.presetList[i].name.toStdString(), state.preset(i).name.substr(0, 16));
        EXPECT_EQ(ctl.presetList[i].patchType.toStdString(), state.preset(i).style);
    }

    // Settings groups, item by item; the Stage unit before 1.0.4 reports 13 io items.
    EXPECT_EQ(g.firwareVersion, p.firmware);
    // The letters are removed before comparing: V1.0.3 becomes 1.0.3, which is not later than
    // 1.0.3, so the Stage unit counts as older, while B1.0.7 becomes 1.0.7 and does not.
    const bool olderStage = QString(p.variant) == "Corvane II Stage"
                            && vn_functions::compareVersion(QString(p.firmware).remove('V').remove('B'), "1.0.3") != 1;
    const int ioItems = olderStage ? 13 : 18;
    for (int k = 1; k <= ioItems; ++k) {
        // Items count from 1 within their group and the unit's arrays from 0, hence k - 1. The
        // pointer is null for an item without a field in the mirror, and such items are passed
        // over.
        if (int *f = g.itemField(A::ioSettings + k)) {
            EXPECT_EQ(*f, int8_t(state.io[size_t(k - 1)])) << "io item " << k;
        }
    }
    // Unlike the io and display groups, these two must have a field for each of the nine items, as
    // the pointers are used without a test.
    for (int k = 1; k <= 9; ++k) {
        EXPECT_EQ(*g.itemField(A::usbAudioSettings + k), int8_t(state.usbAudio[size_t(k - 1)]));
        EXPECT_EQ(*g.itemField(A::midiSettings + k), int8_t(state.midi[size_t(k - 1)]));
    }
    for (int k = 1; k <= 13; ++k) {
        if (int *f = g.itemField(A::displaySettings + k)) {
            EXPECT_EQ(*f, int8_t(state.display[size_t(k - 1)])) << "display item " << k;
        }
    }
    // The unit keeps all controller settings in one flat array in blocks of j, the number of
    // jacks. With j = 2, entries 0 and 1 are the modes, 2 and 3 the single switches, 4 to 7 the
    // dual switches, and entry 14 the psFsClike value.
    const int j = layout.expCtrlJackCount;
    for (int i = 0; i < j; ++i) {
        EXPECT_EQ(g.exp.expCtrlMode[i], state.controllers[size_t(i)]);
        EXPECT_EQ(g.exp.extFsSingle[i], state.controllers[size_t(j + i)]);
    }
    ASSERT_EQ(g.exp.extFsDual.size(), 2 * j);
    for (int i = 0; i < 2 * j; ++i)
        EXPECT_EQ(g.exp.extFsDual[i], state.controllers[size_t(2 * j + i)]) << "dual switch " << i;
    // The entry after the first 7 * j is not always there, so it is compared only when the array
    // reaches that far.
    if (state.controllers.size() > size_t(7 * j)) {
        EXPECT_EQ(g.exp.psFsClike, int8_t(state.controllers[size_t(7 * j)]));
    }
    EXPECT_EQ(g.drum, (GlobalDataDrum{state.drumPlay, state.drumTempo, state.drumVolume, state.drumSync,
                                      state.drumPattern}));
    const auto &eq = VNGlobalEQModel::sharedInstance();
    EXPECT_EQ(eq.eqSwitch, state.eqSwitch);
    EXPECT_EQ(eq.output, state.eqOutput);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(eq.values[i], double(state.eq[size_t(i)])) << "EQ " << i;

    // IR names and DSP costs.
    ASSERT_EQ(m_irNames.size(), qsizetype(state.userIrNames.size()));
    for (size_t i = 0; i < state.userIrNames.size(); ++i) {
        // An unnamed IR gets a made-up name counted from 1: the empty entry at index 0 is shown as
        // "User IR 1".
        const std::string want = state.userIrNames[i].empty() ? "User IR " + std::to_string(i + 1)
                                                               : state.userIrNames[i];
        EXPECT_EQ(m_irNames[qsizetype(i)].toStdString(), want);
    }
    if (newer) {
        // Equal sizes rule out extra or missing categories, which the lookup by name below would
        // not show by itself.
        ASSERT_EQ(m_costs.size(), qsizetype(state.dspCosts.size()));
        for (size_t i = 0; i < state.dspCosts.size(); ++i)
            EXPECT_EQ(m_costs[QString("category %1").arg(i)], QList<int>(state.dspCosts[i].begin(), state.dspCosts[i].end()));
    } else {
        // Older firmware was not asked for the costs, so the hook must not have been called with
        // any.
        EXPECT_TRUE(m_costs.isEmpty());
    }
}

// Three variants with four firmware strings each. The strings matter beyond their name: they
// decide whether costs are requested and how many io items a Stage unit is expected to report.
INSTANTIATE_TEST_SUITE_P(Variants, ModelUnitE2E,
                         ::testing::Values(Param{"Corvane II Stage", "V1.0.3"}, Param{"Corvane II Stage", "V1.0.4"},
                                           Param{"Corvane II Stage", "B1.0.7"}, Param{"Corvane II Stage", "V1.x.?"},
                                           Param{"Corvane II MIDI", "V1.0.3"}, Param{"Corvane II MIDI", "V1.0.4"},
                                           Param{"Corvane II MIDI", "B1.0.7"}, Param{"Corvane II MIDI", "V1.x.?"},
                                           Param{"Corvane II Stomp", "V1.0.3"}, Param{"Corvane II Stomp", "V1.0.4"},
                                           Param{"Corvane II Stomp", "B1.0.7"}, Param{"Corvane II Stomp", "V1.x.?"}),
                         paramName);

// A main of its own is needed because the application object, the socket path and the library path
// must be in place before the first test connects.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Set before any test can load the library, so that the library finds the loopback socket when
    // it starts.
    qputenv("VNUSBTOOLS_LOOPBACK", socketPath().toUtf8());
    DeviceManager::setLibraryPath(binDir() + "/libVNUSBTools.so");
    // Shortens the link's timing to a twentieth for the whole run. The limits in waitFor are
    // separate and remain in real milliseconds.
    VNLinkTiming::setScale(0.05);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
