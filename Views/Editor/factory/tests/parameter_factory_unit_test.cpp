// Controls built by the factory, turned with the mouse, against the simulated
// unit through the real library: the bytes the unit received and its stored
// values beside the editor's model.

#include "Views/Editor/factory/ParameterControlFactory.h"
#include "Widgets/controls/RotateContainer.h"
#include "Widgets/controls/SwitchButton.h"
#include "Widgets/controls/VNknobCircle.h"
#include "model/MessageAddress.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/PresetDeviceBridge.h"
#include "model/preset/UnitLayout.h"
#include "model/preset/VNModelPresetControl.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>

std::string factoryUnitSocket();

namespace {

constexpr int kDelay = 10;
constexpr int kDelayAlg = 0x0D000001; // "Digital Delay": switch 5 syncs knob 0

// The bits are copied rather than read through a cast pointer, which C++ aliasing rules forbid.
// 0x3F800000 comes back as 1.0f.
float realOf(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// A parameter write is eight bytes: a 16-bit slot, a 16-bit parameter number, then the value as a
// 32-bit float from byte 4. There is no length check, so p must hold at least eight bytes.
float payloadReal(const vu::Bytes& p)
{
    uint32_t bits = 0;
    std::memcpy(&bits, p.data() + 4, 4);
    return realOf(bits);
}

// Each test starts with a connected simulated unit, the delay already in a slot and an empty
// packet record, so the writes found later come from the test's own mouse actions. The editor side
// consists of shared singletons that outlive a test, which is why TearDown has to disconnect the
// device.
class FactoryUnit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VNLinkTiming::setScale(0.05);
        ASSERT_TRUE(DeviceManager::instance().isAvailable()) << DeviceManager::instance().unavailableReason().toStdString();
        PresetDeviceBridge::install(VNModelPresetControl::sharedInstance());
        VNModelPresetControl::setEditCatalogue(VNModelManagerCenter::sharedInstance());
        std::string error;
        ASSERT_TRUE(sim.start(LinkSimulatedUnit::options("Corvane II Stage", "V1.0.4", factoryUnitSocket()), {}, &error))
            << error;
        // Scanning is asked for again on each poll while no device is current, so one scan that
        // finds nothing does not fail the set-up.
        ASSERT_TRUE(linkWaitFor([] {
            if (!VNDeviceManager::instance().getCurrentDevice())
                VNDeviceManager::instance().startScanDevices();
            return VNDeviceManager::instance().getCurrentDevice() != nullptr;
        }, 10000));
        auto& c = VNModelPresetControl::sharedInstance();
        c.requestCurretIndex();
        // The preset arrives some time after the request, and the slot lookup below needs it.
        ASSERT_TRUE(linkWaitFor([&] { return c.currentPreset != nullptr; }, 10000));
        // Put the delay into the slot at chain position 0 and wait until the unit has it.
        c.setSelectModelIndex(0);
        // Chain position and slot number are different things; the tests address parameters by
        // slot. A negative result must stop here, because slot is cast to size_t below.
        slot = c.getSlotID(0);
        ASSERT_GE(slot, 0);
        c.setSelectModel(slot, kDelay, kDelayAlg);
        // Both sides have to settle: the unit holds the module and its algorithm, and the editor
        // has no write pending. A write left over from the set-up would otherwise be counted as
        // the test's own.
        ASSERT_TRUE(linkWaitFor([&] {
            return sim.unit->withState([&](vu::UnitState& s) {
                return s.edit.mod.at(size_t(slot)) == kDelay && s.edit.alg.at(size_t(slot)) == kDelayAlg;
            }) && !c.editWritesPending();
        }, 10000));
        // The condition is never true, so this only lets the link run on for a moment. Late
        // packets then land in the record before it is cleared.
        linkWaitFor([] { return false; }, 200);
        sim.unit->clearRecords();
    }
    void TearDown() override
    {
        // The editor lets go of the device while the unit is still there; the short wait gives the
        // disconnect time to go through before the simulator stops.
        if (VNDevice* d = VNDeviceManager::instance().getCurrentDevice())
            VNDeviceManager::instance().disConnectDevice(d);
        linkWaitFor([] { return false; }, 50);
        sim.stop();
    }

    // Reads the unit's own stored word for its current scene and turns the bits into a float,
    // without going through the editor's model.
    float unitParam(int parameter)
    {
        return sim.unit->withState([&](vu::UnitState& s) {
            return realOf(s.edit.params.at(s.edit.paramIndex(s.currentScene, slot, parameter)));
        });
    }
    // The editor's copy of the same parameter. It is a double, so comparisons with the unit cast
    // it to float first.
    double modelParam(int parameter)
    {
        auto& c = VNModelPresetControl::sharedInstance();
        return c.getAlgParamValue(c.scene, slot, parameter);
    }
    // Keeps the order in which the unit recorded the packets, which the ordering check relies on.
    std::vector<vu::PacketRecord> slotParamWrites()
    {
        std::vector<vu::PacketRecord> out;
        for (const auto& r : sim.unit->records())
            if (r.kind == "write" && r.address == uint32_t(MessageAddress::slotParam))
                out.push_back(r);
        return out;
    }

    LinkSimulatedUnit sim;
    int slot = -1;
};

// Drags the knob up in ten small moves, then compares the packets, the unit's stored value and the
// model with the knob's final value.
TEST_F(FactoryUnit, TurningTheDelayTimeKnobReachesTheUnitInOrder)
{
    const VNModelPtr delay = VNModelManagerCenter::sharedInstance()->getModel(kDelay, kDelayAlg);
    ASSERT_TRUE(delay);
    QWidget page;
    const QList<QWidget*> controls = ParameterControlFactory::getKnobWidgets(delay, slot, &page);
    auto* time = qobject_cast<VNknobCircle*>(controls.at(0));
    ASSERT_NE(time, nullptr);
    page.show();
    // A low start leaves the knob room to rise during the drag.
    time->setValue(1);
    std::vector<double> reports;
    const double before = time->value();
    QWidget* face = time->face();
    const QPoint c = face->rect().center();
    QTest::mousePress(face, Qt::LeftButton, {}, c);
    // Screen y grows downwards, so subtracting i moves the pointer up: i = 3 is three pixels above
    // the centre.
    for (int i = 1; i <= 10; ++i) {
        QTest::mouseMove(face, c - QPoint(0, i));
        reports.push_back(time->value());
    }
    QTest::mouseRelease(face, Qt::LeftButton, {}, c - QPoint(0, 10));
    const double last = time->value();
    EXPECT_GT(last, before);

    auto& control = VNModelPresetControl::sharedInstance();
    // The emptiness test must come before back(). The payload is a float and gets a tolerance,
    // while the model must hold the knob's double exactly.
    ASSERT_TRUE(linkWaitFor([&] {
        const auto w = slotParamWrites();
        // The unit confirms every write it applied; the mirror settles on the last.
        return !control.editWritesPending() && !w.empty() && std::abs(payloadReal(w.back().payload) - last) < 1e-3 &&
               modelParam(0) == last;
    }, 10000));
    const auto writes = slotParamWrites();
    // The send queue may merge waiting writes, never reorder them.
    ASSERT_LE(writes.size(), reports.size());
    // Each value must be strictly above the one before, so 10, 12, 11 fails at 11. Starting at -1
    // lets the first write pass.
    float previous = -1;
    for (const auto& w : writes) {
        ASSERT_EQ(w.payload.size(), 8u);
        EXPECT_EQ(w.payload[0] | (w.payload[1] << 8), slot);
        EXPECT_EQ(w.payload[2] | (w.payload[3] << 8), 0); // parameter number = the knob's id
        EXPECT_GT(payloadReal(w.payload), previous);
        previous = payloadReal(w.payload);
    }
    EXPECT_FLOAT_EQ(unitParam(0), float(modelParam(0)));
    EXPECT_DOUBLE_EQ(modelParam(0), last);
}

// One click on the switch must send one packet only, yet the unit and the editor must both move
// knob 0 to its sync default. A second click must bring both back to the original default.
TEST_F(FactoryUnit, ASyncSwitchLeavesThePartnerAtItsSyncDefaultInBothWithoutAnExtraWrite)
{
    const VNModelPtr delay = VNModelManagerCenter::sharedInstance()->getModel(kDelay, kDelayAlg);
    const VNKnobModelPtr time = delay->knobs.at(0);
    QWidget page;
    const QList<QWidget*> controls = ParameterControlFactory::getKnobWidgets(delay, slot, &page);
    auto* sync = controls.at(5)->findChild<SwitchButton*>();
    ASSERT_NE(sync, nullptr);
    ASSERT_FALSE(sync->value());
    page.show();
    QTest::mouseClick(sync, Qt::LeftButton, {}, sync->imageRect().center().toPoint());

    auto& control = VNModelPresetControl::sharedInstance();
    ASSERT_TRUE(linkWaitFor([&] { return !control.editWritesPending() && !slotParamWrites().empty(); }, 10000));
    // A wrong second write for the partner knob would need time to show up; counting at once could
    // miss it.
    linkWaitFor([] { return false; }, 300);
    const auto writes = slotParamWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].payload[2], 5); // the switch alone
    EXPECT_FLOAT_EQ(payloadReal(writes[0].payload), 1.0f);
    // The knob was fetched before the click, so the new coding shows that the shared model object
    // was changed in place.
    EXPECT_EQ(time->codeing, QStringLiteral("0x99999999"));
    EXPECT_DOUBLE_EQ(modelParam(0), time->syncDefault);
    EXPECT_FLOAT_EQ(unitParam(0), float(time->syncDefault));
    EXPECT_FLOAT_EQ(unitParam(5), 1.0f);

    QTest::mouseClick(sync, Qt::LeftButton, {}, sync->imageRect().center().toPoint());
    // The record was not cleared in between, so two writes means one for each click.
    ASSERT_TRUE(linkWaitFor([&] { return !control.editWritesPending() && slotParamWrites().size() == 2; }, 10000));
    EXPECT_EQ(time->codeing, time->originCodeing);
    EXPECT_DOUBLE_EQ(modelParam(0), time->originDefaultValue);
    EXPECT_FLOAT_EQ(unitParam(0), float(time->originDefaultValue));
}

} // namespace
