/*
 * Checks the global settings models, the whole-number conversion, the version comparison, the
 * footswitch lookups and the check address. Tests on the fixture start with reset settings and EQ
 * singletons and with a sink in place of the link, which records each write so that a test can
 * compare kind, address and bytes in order. The connected device name and the update host are
 * process-wide state too, and are cleared after each test.
 */
#include "model/MessageAddress.h"
#include "model/VNBaseDefine.h"
#include "model/global/GlobalDataStruct.h"
#include "model/global/GlobalSoftwareSettings.h"
#include "model/global/VNGlobalEQModel.h"
#include "model/preset/PresetLink.h"
#include "model/preset/WholeNumber.h"
#include "res/vn_functions.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// One recorded write; the defaulted equality lets a whole list of writes be compared in one
// expectation.
struct Sent
{
    PresetLink::Kind kind;
    quint32 address;
    QByteArray payload;
    bool operator==(const Sent &) const = default;
};

class ModelGlobal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The singletons outlive a test, so values stored by an earlier one would otherwise still
        // be there.
        GlobalDataStruct::sharedInstance().resetForTest();
        VNGlobalEQModel::sharedInstance().resetForTest();
        // Returning true makes the write count as delivered, which is what lets the setters answer
        // true in the tests.
        PresetLink::setSink([this](PresetLink::Kind k, quint32 a, const QByteArray &p) {
            sent.append({k, a, p});
            return true;
        });
    }
    void TearDown() override
    {
        // The sink captures this fixture, which is destroyed after the test, so it must be removed
        // here.
        PresetLink::setSink({});
        vn_functions::setConnectedDeviceName({});
        vn_functions::setUpdateServiceHost({});
    }
    QList<Sent> sent;
};

QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

} // namespace

TEST_F(ModelGlobal, FreshInstancesHoldTheirDefaults)
{
    const auto &g = GlobalDataStruct::sharedInstance();
    EXPECT_EQ(g.display.displayTime, 4);
    EXPECT_EQ(g.display.brightness, 50);
    EXPECT_EQ(g.drum.bpm, 40);
    EXPECT_EQ(g.exp.psFsClike, 51);
    EXPECT_EQ(g.firwareVersion, "1.0.0");
    EXPECT_EQ(g.exp.extFsDual.size(), 4);
    // This singleton has no reset, so these expectations hold only while nothing in the process
    // has loaded or changed the switches before.
    const auto &s = GlobalSoftwareSettings::sharedInstance();
    EXPECT_FALSE(s.categoryList);
    EXPECT_TRUE(s.modelNoteVisibility);
    EXPECT_TRUE(s.firstInstallation);

    const auto &eq = VNGlobalEQModel::sharedInstance();
    EXPECT_EQ(eq.eqSwitch, 0);
    EXPECT_EQ(eq.output, 0);
    // The frequency indexes are irregular at the ends: band 0 has no gain, so its frequency is at
    // 1, band 1 starts at 3, and band 7 has its frequency at 28.
    const QList<double> freqs{eq.values[1], eq.values[4], eq.values[8], eq.values[12],
                              eq.values[16], eq.values[20], eq.values[24], eq.values[28]};
    EXPECT_EQ(freqs, (QList<double>{20, 20, 100, 500, 1600, 5000, 20000, 20000}));
    for (int q : {2, 5, 9, 13, 17, 21, 25, 29})
        EXPECT_EQ(eq.values[q], 0.71);
    for (int on : {0, 3, 7, 11, 15, 19, 23, 27})
        EXPECT_EQ(eq.values[on], 0);
    EXPECT_EQ(eq.values[30], 0);
}

TEST_F(ModelGlobal, SettingWritesCarryExactBytes)
{
    auto &g = GlobalDataStruct::sharedInstance();
    // 120 is 0x78, and the two-byte width adds the high byte 00.
    EXPECT_TRUE(g.setGlobalControlValue(MessageAddress::drumTempo, 120, 2));
    EXPECT_TRUE(g.setGlobalControlValue(MessageAddress::expCtrlMode, QVariantList{1, 2}, 1, true));
    EXPECT_TRUE(g.setGlobalControlValueInt32(53));
    EXPECT_TRUE(g.setGlobalControlValue(MessageAddress::usbRecLevel12, -61));
    // The real is cut, not rounded: 80.9 is sent as 80, which is 0x50.
    EXPECT_TRUE(g.setGlobalControlValue(MessageAddress::displayBrightness, 80.9)); // a slider's real
    EXPECT_EQ(sent, (QList<Sent>{{PresetLink::Write, MessageAddress::drumTempo, hex("7800")},
                                 {PresetLink::Write, MessageAddress::expCtrlMode, hex("01000200")},
                                 {PresetLink::Write, MessageAddress::patchFsFunction, hex("35000000")},
                                 {PresetLink::Write, MessageAddress::usbRecLevel12, hex("c3")},
                                 {PresetLink::Write, MessageAddress::displayBrightness, hex("50")}}));

    // Reals that are no whole number of the field, and values of the wrong kind,
    // are refused: nothing goes to the unit.
    sent.clear();
    const double inf = std::numeric_limits<double>::infinity();
    // 256.0 and -129 do not fit one byte; the text "7" and the empty variant show that only
    // numbers are accepted, with no parsing of text.
    for (const QVariant &bad : {QVariant(std::numeric_limits<double>::quiet_NaN()), QVariant(inf), QVariant(-inf),
                                QVariant(256.0), QVariant(-129), QVariant(QStringLiteral("7")), QVariant()}) {
        EXPECT_FALSE(g.setGlobalControlValue(MessageAddress::displayBrightness, bad)) << bad.toString().toStdString();
    }
    EXPECT_FALSE(g.setGlobalControlValue(MessageAddress::expCtrlMode, QVariantList{1}, 1, true));
    // The first item is valid and the second too large for two bytes; the whole pair must be
    // refused, with no half payload sent.
    EXPECT_FALSE(g.setGlobalControlValue(MessageAddress::expCtrlMode, QVariantList{1, 1e9}, 1, true));
    EXPECT_TRUE(sent.isEmpty());
}

TEST(ModelWholeNumber, RealsAtTheEdgeOfTheWidestFieldAreRefusedNotWrapped)
{
    using namespace WholeNumber;
    const qint64 lo = fieldMin(8), hi = fieldMax(8);
    // 2^63 is one past INT64_MAX; as a double the bound itself rounds up to it.
    EXPECT_EQ(fromReal(9223372036854775808.0, lo, hi), std::nullopt);
    EXPECT_EQ(fromReal(1e19, lo, hi), std::nullopt);
    // -2^63 is exactly representable as a double and equals the lower bound, so it is accepted,
    // unlike its positive counterpart.
    EXPECT_EQ(fromReal(-9223372036854775808.0, lo, hi), std::optional<qint64>(lo));
    EXPECT_EQ(fromReal(-1e19, lo, hi), std::nullopt);
    // The bound 2^53 + 3 has no exact double and would round up to 2^53 + 4, the tested value, so
    // a comparison in doubles would wrongly accept it.
    EXPECT_EQ(fromReal(9007199254740996.0, 0, 9007199254740995), std::nullopt) << "bounds compared as integers";
    // The fraction is dropped before the range check: -2.9 becomes -2, which is within -2..2.
    EXPECT_EQ(fromReal(-2.9, -2, 2), std::optional<qint64>(-2));
    EXPECT_EQ(fromReal(std::numeric_limits<double>::quiet_NaN(), lo, hi), std::nullopt);
    EXPECT_EQ(fromVariant(QVariant(9223372036854775808.0), lo, hi), std::nullopt);
}

TEST_F(ModelGlobal, EqSettersStoreAndWrite)
{
    auto &eq = VNGlobalEQModel::sharedInstance();
    eq.setEQValue(30, 50.0, true);
    EXPECT_EQ(eq.values[30], 50.0);
    // Index 31 is one past the end: the list must not grow, yet the write still goes out as 1f 00
    // 00 00 and the float 1.0.
    eq.setEQValue(31, 1.0, true);
    EXPECT_EQ(eq.values.size(), 31);
    // Sent with send off, so the expected list below has no switch write.
    eq.setEQSwitch(1, false);
    EXPECT_EQ(eq.eqSwitch, 1);
    eq.setEQOutput(2, true);
    eq.reset();
    EXPECT_EQ(sent, (QList<Sent>{{PresetLink::Write, MessageAddress::globalEqValue, hex("1e00000000004842")},
                                 {PresetLink::Write, MessageAddress::globalEqValue, hex("1f0000000000803f")},
                                 {PresetLink::Write, MessageAddress::globalEqOutput, hex("02000000")},
                                 {PresetLink::Write, MessageAddress::globalEqReset, {}}}));
}

TEST_F(ModelGlobal, CompareVersionNeverFails)
{
    struct Case
    {
        const char *a, *b;
        // The sign of the comparison: 1 when a is newer, 0 when equal, -1 when older. Parts
        // compare as numbers, so 1.0.10 is above 1.0.9, missing parts count as 0, and a part too
        // large for an integer ranks below 1.
        int expected;
    } cases[] = {
        {"V1.0.4", "1.0.3", 1},  {"1.0", "1.0.0", 0},   {"1.0", "1.0.1", -1},   {"B1.0.7", "1.0.7", 0},
        {"1.0.10", "1.0.9", 1},  {"V1.0.3", "1.0.3", 0}, {"1.0.0a", "1.0.0", 0}, {"x.y.z", "0.0.0", 0},
        {"", "1.0.0", -1},       {"1.2", "V1.10", -1},  {"99999999999999999999", "1", -1},
        // Only a leading letter is dropped.
        {"1.0.V4", "1.0.4", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vn_functions::compareVersion(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST_F(ModelGlobal, FootswitchTablesAndLookups)
{
    EXPECT_EQ(vn_functions::kFSMapFunc().size(), 56);
    EXPECT_EQ(VNBaseDefine::getFsValueWithName("EXP 1/2"), 41);
    // An unknown name gives -2 because -1 is a real value, that of "FS OFF".
    EXPECT_EQ(VNBaseDefine::getFsValueWithName("nothing"), -2);
    EXPECT_EQ(VNBaseDefine::getFsFuncNameWithValue(14), "error");
    EXPECT_EQ(VNBaseDefine::getFsFuncNameWithValue(-1), vn_functions::translate("FS OFF"));
    EXPECT_EQ(VNBaseDefine::getPatchFsFuncListIndexWithName(vn_functions::translate("Patch/Bypass")), 3);

    struct Case
    {
        const char *device;
        // The expected index of "Bypass" in the device's list, or -2 where that list has no such
        // entry.
        int count, bypass;
    } cases[] = {{"Corvane II Stomp", 33, 20}, {"Corvane II MIDI", 34, 21}, {"Corvane II Stage", 33, -2}};
    for (const Case &c : cases) {
        // The list depends on the connected device, so the name must be set before the lookups.
        vn_functions::setConnectedDeviceName(c.device);
        EXPECT_EQ(vn_functions::kFSTapList().size(), c.count) << c.device;
        EXPECT_EQ(VNBaseDefine::getFSTapListIndexWithName(vn_functions::translate("Bypass")), c.bypass) << c.device;
    }
    EXPECT_EQ(vn_functions::listName_en().size(), 10);
    EXPECT_EQ(vn_functions::vn_bgColors().first(), 0xFFF4B755u);
    EXPECT_EQ(vn_functions::vn_bgColors().size(), 7);
}

TEST_F(ModelGlobal, FileNameEscapingAndCheckAddress)
{
    EXPECT_EQ(VNBaseDefine::strPathToUrlPath("Input Mode (L)"), "Input Mode %25L%26");
    EXPECT_EQ(VNBaseDefine::strPathToUrlPath("Patch/Bypass"), "Patch%2FBypass");
    // The dollar sign and the percent sign pass through unchanged.
    EXPECT_EQ(VNBaseDefine::strPathToUrlPath("a*b\"c:d?e\\f<g>h|i$j%"), "a%2Ab%22c%3Ad%3Fe%5Cf%3Cg%3Eh%7Ci%24j%");

    vn_functions::setConnectedDeviceName("Corvane II MIDI");
    EXPECT_EQ(VNBaseDefine::getFirwareCheckUrl(), "") << "no host set: no check";
    vn_functions::setUpdateServiceHost("updates.example.test");
    // A bare host gets the https scheme, and the device name decides the number before the
    // version: 12 here, 13 for the Stomp below.
    EXPECT_EQ(VNBaseDefine::getFirwareCheckUrl(),
              "https://updates.example.test/software_info/tp5/public/index.php?s=/getAppInfo/12/1.0.0");
    vn_functions::setUpdateServiceHost("http://updates.example.test");
    EXPECT_EQ(VNBaseDefine::getFirwareCheckUrl(), "") << "only over TLS";
    vn_functions::setUpdateServiceHost("https://updates.example.test");
    vn_functions::setConnectedDeviceName("Something Else");
    // A device name that is not known gives no address, even with a valid host.
    EXPECT_EQ(VNBaseDefine::getFirwareCheckUrl(), "");
    vn_functions::setConnectedDeviceName("Corvane II Stomp");
    EXPECT_TRUE(VNBaseDefine::getFirwareCheckUrl().endsWith("getAppInfo/13/1.0.0"));
}
