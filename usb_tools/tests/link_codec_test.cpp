/*
 * Checks the byte formats and lookup tables of the link without a unit or a library. Field maps go
 * through VNMessageManager into little-endian bytes, VNBaseDefine reads such bytes back,
 * MessageAddress tells how many leading bytes select a target, and DeviceLayout holds the counts
 * that differ between models. Most tests walk a table of inputs and expected results. DeviceLayout
 * is shared by the whole process, so the layout test resets it before and after use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>
#include <stdexcept>

#include "model/DeviceLayout.h"
#include "model/MessageAddress.h"
#include "model/VNBaseDefine.h"
#include "usb_tools/VNMessageManager.h"

namespace {

using List = VNMapDataEle::List;

// Wraps one field in a map, because the encoder takes whole maps. The key is arbitrary: it does
// not appear in the bytes.
VNBytes encode(const VNMapDataEle& field)
{
    return VNMessageManager::makeDataList(VNFieldMap{{QStringLiteral("f"), field}});
}

// The text in what is printed when a row fails, since the bytes alone would not tell which row it
// was.
struct EncodingCase
{
    const char* what;
    VNMapDataEle field;
    VNBytes bytes;
};

} // namespace

// Covers two kinds of leniency. Numbers too large for their field are cut to the low bytes, and an
// int or string field holding the wrong kind of value, or a field of unknown type, adds no bytes
// at all. The fields in BadValuesStopTheWholePayload throw instead.
TEST(LinkEncoding, FieldTable)
{
    // 300 is 0x12C and becomes 2C 01 00 00, while -1 in ten bytes is sign-extended to ten FF. A
    // float takes four bytes even with length 0. String length counts UTF-8 bytes, so two bytes of
    // "aé" keep 61 and the first half of C3 A9. An int16Array of length 5 rounds up to three
    // elements, six bytes. In a charArray 0x141 keeps 0x41, 2.9 becomes 2, and zeros fill the
    // rest.
    const EncodingCase cases[] = {
        {"int 4 300", VNMapDataEle(4, "int", 300), {0x2C, 0x01, 0x00, 0x00}},
        {"int 2 -2", VNMapDataEle(2, "int", -2), {0xFE, 0xFF}},
        {"int 10 -1", VNMapDataEle(10, "int", -1), VNBytes(10, 0xFF)},
        {"int 10 1", VNMapDataEle(10, "int", 1), {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"int 1 255", VNMapDataEle(1, "int", 255), {0xFF}},
        {"int 1 -1", VNMapDataEle(1, "int", -1), {0xFF}},
        {"int 1 256", VNMapDataEle(1, "int", 256), {0x00}},
        {"int holding a real", VNMapDataEle(4, "int", 3.0), {}},
        {"int length 0", VNMapDataEle(0, "int", 5), {}},
        {"string 6 abc", VNMapDataEle(6, "string", "abc"), {0x61, 0x62, 0x63, 0, 0, 0}},
        {"string empty", VNMapDataEle(3, "string", ""), {0, 0, 0}},
        {"string cut inside a character", VNMapDataEle(2, "string", QString::fromUtf8("a\xC3\xA9")), {0x61, 0xC3}},
        {"string holding an int", VNMapDataEle(4, "string", 7), {}},
        {"float 1.0", VNMapDataEle(4, "float", 1.0), {0x00, 0x00, 0x80, 0x3F}},
        {"float -1.0", VNMapDataEle(0, "float", -1.0), {0x00, 0x00, 0x80, 0xBF}},
        {"int16Array [1,-1]", VNMapDataEle(4, "int16Array", std::vector<int>{1, -1}), {0x01, 0x00, 0xFF, 0xFF}},
        {"int16Array odd length takes one more",
         VNMapDataEle(5, "int16Array", std::vector<int>{1, 2, 3}),
         {1, 0, 2, 0, 3, 0}},
        {"int8Array", VNMapDataEle(2, "int8Array", std::vector<int>{-1, 300}), {0xFF, 0x2C}},
        {"intArray", VNMapDataEle(4, "intArray", std::vector<int>{-2}), {0xFE, 0xFF, 0xFF, 0xFF}},
        {"floatArray", VNMapDataEle(8, "floatArray", std::vector<double>{1.0, -1.0}),
         {0, 0, 0x80, 0x3F, 0, 0, 0x80, 0xBF}},
        {"charArray empty", VNMapDataEle(0, "charArray", List{}), {}},
        {"charArray pads and truncates reals", VNMapDataEle(4, "charArray", List{int64_t{0x141}, 2.9}),
         {0x41, 0x02, 0, 0}},
        {"unknown type", VNMapDataEle(4, "double", 1.0), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encode(c.field), c.bytes) << c.what;
}

TEST(LinkEncoding, MapOrderNotKeyOrderDecidesBytes)
{
    // The field inserted first is written first, although "a" sorts before "b". The order of
    // fields in a map is therefore part of the message format.
    VNFieldMap map{{"b", VNMapDataEle(1, "int", 1)}, {"a", VNMapDataEle(1, "int", 2)}};
    EXPECT_EQ(VNMessageManager::makeDataList(map), (VNBytes{1, 2}));
    // Setting an existing key keeps its place.
    map.insert("b", VNMapDataEle(1, "int", 9));
    EXPECT_EQ(VNMessageManager::makeDataList(map), (VNBytes{9, 2}));
    // An empty map is a valid payload of no bytes, not an error.
    EXPECT_TRUE(VNMessageManager::makeDataList(VNFieldMap{}).empty());
}

TEST(LinkEncoding, LongTextsAndArrays)
{
    const QString name = QStringLiteral("ABCDEFGHIJKLMNOPQRST");
    const VNBytes cut = encode(VNMapDataEle(17, "string", name));
    ASSERT_EQ(cut.size(), 17u);
    // Q is the 17th letter, so a name that fills its field has no terminating zero.
    EXPECT_EQ(cut.back(), 'Q');
    EXPECT_EQ(encode(VNMapDataEle(17, "string", "")), VNBytes(17, 0));

    List hundred(100, int64_t{7});
    const VNBytes ir = encode(VNMapDataEle(8192, "charArray", hundred));
    ASSERT_EQ(ir.size(), 8192u);
    // The hundred values take indexes 0 to 99; from 100 up to 8191 the field is zero padding.
    EXPECT_EQ(ir[99], 7);
    EXPECT_EQ(ir[100], 0);

    // 25 floats of four bytes give exactly 100. A floatArray has to match its length: one float
    // fewer throws in the next test.
    EXPECT_EQ(encode(VNMapDataEle(100, "floatArray", std::vector<double>(25, 0.5))).size(), 100u);
}

TEST(LinkEncoding, BadValuesStopTheWholePayload)
{
    // Unlike charArray, a floatArray is not padded: 24 floats make 96 bytes where 100 are
    // declared. Value types are not converted either, so an int in a float field or doubles in an
    // intArray throw. The last row is well typed but declares 1048576 bytes, which is refused,
    // while 8192 is accepted above.
    const std::vector<VNMapDataEle> bad = {
        VNMapDataEle(100, "floatArray", std::vector<double>(24, 0.5)),
        VNMapDataEle(4, "float", "x"),
        VNMapDataEle(4, "float", 1),
        VNMapDataEle(4, "charArray", "text"),
        VNMapDataEle(4, "intArray", std::vector<double>{1.5}),
        VNMapDataEle(4, "floatArray", std::vector<int>{1}),
        VNMapDataEle(4, "int16Array", 5),
        VNMapDataEle(1 << 20, "charArray", List{}),
    };
    for (const auto& field : bad) {
        // The good field comes first, so its byte is already due when the bad one is met; no
        // partial payload may come back.
        VNFieldMap map{{"ok", VNMapDataEle(1, "int", 1)}, {"bad", field}};
        EXPECT_THROW(VNMessageManager::makeDataList(map), VNEncodeError) << field.toString().toStdString();
        QString error;
        // The variant that does not throw reports failure as an empty optional plus a text. An
        // empty byte list could not serve as the signal, because an empty map produces one.
        EXPECT_FALSE(VNMessageManager::tryMakeDataList(map, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(LinkEncoding, HelpersAndDebugText)
{
    EXPECT_EQ(VNMessageManager::coverIntToList(-1, 10), VNBytes(10, 0xFF));
    EXPECT_EQ(VNMessageManager::coverFloatTocharList(1.0), (VNBytes{0, 0, 0x80, 0x3F}));
    // The text gives the declared length and type next to the value, which is what the failure
    // output of the bad-value test relies on.
    EXPECT_EQ(VNMapDataEle(4, "int", 300).toString(), QStringLiteral("length: 4 --- type: int --- value: 300"));
}

TEST(LinkBytes, IntegerReaders)
{
    struct Case
    {
        VNBytes bytes;
        int width;
        int64_t value;
    };
    // Bytes are read lowest first and the top bit of the last one gives the sign: 2C 01 is 0x012C
    // = 300, and 00 80 is 0x8000 = -32768. In the last row the width is 2, so 0x99 is ignored;
    // surplus bytes are allowed.
    const std::vector<Case> cases = {
        {{0xFF}, 1, -1},
        {{0x80}, 1, -128},
        {{0x2C, 0x01}, 2, 300},
        {{0x00, 0x80}, 2, -32768},
        {{0x54, 0x53, 0x52, 0x50}, 4, 0x50525354},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 4, 2147483647},
        {{0x00, 0x00, 0x00, 0x80}, 4, -2147483648LL},
        {{0x01, 0x02, 0x99}, 2, 0x0201},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VNBaseDefine::coverCharListToInt(c.bytes, c.width), c.value);
    EXPECT_EQ(VNBaseDefine::CoverCharListToInt(VNBytes{0xFF, 0xFF}, 2), -1);
    // Too few bytes and a width of 0 raise different exceptions, so a short message can be told
    // from a wrong call.
    EXPECT_THROW(VNBaseDefine::coverCharListToInt(VNBytes{1}, 2), std::out_of_range);
    EXPECT_THROW(VNBaseDefine::coverCharListToInt(VNBytes{1}, 0), std::invalid_argument);
}

TEST(LinkBytes, FloatReaders)
{
    EXPECT_EQ(VNBaseDefine::coverCharListToFloat(VNBytes{0, 0, 0x80, 0x3F}), 1.0);
    EXPECT_EQ(VNBaseDefine::coverCharListToFloat(VNBytes{0, 0, 0x80, 0xBF}), -1.0);
    // Read as an IEEE float these four bytes would be a NaN, but the reader returns -1.0.
    EXPECT_EQ(VNBaseDefine::coverCharListToFloat(VNBytes{0xFF, 0xFF, 0xFF, 0xFF}), -1.0);
    // Only the exact all-ones pattern is special; its neighbour is a NaN.
    EXPECT_TRUE(std::isnan(VNBaseDefine::coverCharListToFloat(VNBytes{0xFE, 0xFF, 0xFF, 0xFF})));
    EXPECT_THROW(VNBaseDefine::coverCharListToFloat(VNBytes{0, 0, 0}), std::out_of_range);

    // The list reader applies the same all-ones rule to each element, here to the second.
    const auto list = VNBaseDefine::coverCharListToFloatList(VNBytes{0, 0, 0x80, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF}, 2);
    EXPECT_EQ(list, (std::vector<double>{1.0, -1.0}));
    // Two floats need eight bytes; seven throw, and the one complete float is not returned.
    EXPECT_THROW(VNBaseDefine::coverCharListToFloatList(VNBytes(7, 0), 2), std::out_of_range);
}

TEST(LinkBytes, SignedListsTextsAndWriters)
{
    EXPECT_TRUE(VNBaseDefine::coverIntListToSigned(VNBytes{}, 2).empty());
    EXPECT_EQ(VNBaseDefine::coverIntListToSigned(VNBytes{0xFF, 0x01}, 1), (std::vector<int64_t>{-1, 1}));
    // With width 2 the bytes pair up as 0xFFFE = -2 and 0x0002 = 2.
    EXPECT_EQ(VNBaseDefine::coverIntListToSigned(VNBytes{0xFE, 0xFF, 0x02, 0x00}, 2), (std::vector<int64_t>{-2, 2}));
    // A leftover byte is an error and is not dropped.
    EXPECT_THROW(VNBaseDefine::coverIntListToSigned(VNBytes{1, 2, 3}, 2), std::out_of_range);

    VNBytes lead = {'L', 'e', 'a', 'd'};
    lead.resize(17, 0);
    EXPECT_EQ(VNBaseDefine::getDataString(lead), QStringLiteral("Lead"));
    // Text ends at the first zero, so whatever an older, longer name left behind it is ignored.
    EXPECT_EQ(VNBaseDefine::getDataString(VNBytes{'A', 'B', 0, 'C', 'D'}), QStringLiteral("AB"));
    EXPECT_EQ(VNBaseDefine::getDataString(VNBytes{0, 0, 0}), QString());
    EXPECT_EQ(VNBaseDefine::getDataString(VNBytes{0xFF, 'a'}), QString());
    // A stray 0x80 ends the text and keeps what came before it. When such a byte stands first, as
    // in the line above, nothing remains.
    EXPECT_EQ(VNBaseDefine::getDataString(VNBytes{'C', 'l', 'e', 'a', 'n', 0x80, 'x'}), QStringLiteral("Clean"));
    // 0x7F is still kept as a character. The literal is split because a hex escape would otherwise
    // take the following c as another digit.
    EXPECT_EQ(VNBaseDefine::getDataString(VNBytes{'a', 'b', 0x7F, 'c'}), QStringLiteral("ab\x7F" "c"));

    EXPECT_EQ(VNBaseDefine::CoverIntToList(-1), (VNBytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(VNBaseDefine::CoverIntToList(300), (VNBytes{0x2C, 0x01, 0, 0}));
    // Only the low byte remains: 300 - 256 = 44 = 0x2C.
    EXPECT_EQ(VNBaseDefine::CoverIntToList1(300), (VNBytes{0x2C}));

    const VNBytes payload = {1, 2, 3, 4};
    EXPECT_EQ(VNBaseDefine::slice(payload, 1, 2).size(), 2u);
    // The arguments are start and length: three plus two would reach index 5 of a four-byte
    // payload. The range throws and is not shortened.
    EXPECT_THROW(VNBaseDefine::slice(payload, 3, 2), std::out_of_range);
    EXPECT_THROW(VNBaseDefine::sliceFrom(payload, 5), std::out_of_range);
}

TEST(LinkAddresses, TableAndSelectors)
{
    EXPECT_TRUE(MessageAddress::isKnown(MessageAddress::heartbeat));
    EXPECT_STREQ(MessageAddress::name(0x1040003), "slotParam");
    // Both numbers lie between known addresses, so testing for a range instead of looking up the
    // entry would wrongly accept them.
    EXPECT_FALSE(MessageAddress::isKnown(0x70004));
    EXPECT_FALSE(MessageAddress::isKnown(0x1010002));
    EXPECT_EQ(MessageAddress::name(0x70004), nullptr);

    // Targets that must not replace one another in the send queue.
    EXPECT_EQ(MessageAddress::selectorLength(MessageAddress::slotParam), 4);
    EXPECT_EQ(MessageAddress::selectorLength(MessageAddress::globalEqValue), 4);
    EXPECT_EQ(MessageAddress::selectorLength(MessageAddress::extFsSingle), 2);
    EXPECT_EQ(MessageAddress::selectorLength(MessageAddress::presetTransfer), 4);
    EXPECT_EQ(MessageAddress::selectorLength(MessageAddress::presetCopy), 8);
    // Single-value writes: the address alone is the target.
    EXPECT_EQ(MessageAddress::selectorLength(MessageAddress::drumTempo), 0);
    EXPECT_EQ(MessageAddress::selectorLength(0x7FFFFFFF), 0);

    // The selector length goes into the byte above the kind: 4 and 0x12 give 0x412. With length 0
    // the kind stays as it is, 0x11.
    EXPECT_EQ(MessageAddress::sendFlag(MessageAddress::slotParam, 0x12), 0x412);
    EXPECT_EQ(MessageAddress::sendFlag(MessageAddress::drumTempo, 0x11), 0x11);
    // Writes with effects beyond their value are each delivered.
    EXPECT_EQ(MessageAddress::sendFlag(MessageAddress::sceneSlotStates, 0x12), 0xFF12);
    EXPECT_EQ(MessageAddress::sendFlag(MessageAddress::slotModel, 0x12), 0xFF12);
    EXPECT_EQ(MessageAddress::sendFlag(MessageAddress::slotData, 0x12), 0xFF12);
    // The 0xFF marker belongs to writes, kind 0x12. A request of kind 0x11 to the same address
    // carries its ordinary selector length of 1.
    EXPECT_EQ(MessageAddress::sendFlag(MessageAddress::slotModel, 0x11), 0x111);
}

// Every address the editor sends to with a payload that names one target among
// several, and how many leading bytes name it. Written out independently of the
// address table: a wrong number here lets the send queue drop a write to another
// slot, band or jack, or keep two writes to the same target waiting.
TEST(LinkAddresses, SelectorsCoverExactlyTheTargetBytes)
{
    using A = MessageAddress;
    const std::map<int32_t, int> selectors = {
        {0x30002, 4},     // globalEqValue: int32 band
        {0x70001, 2},     // expCtrlMode: int16 jack
        {0x70002, 2},     // extFsSingle: int16 jack
        {0x70003, 2},     // extFsDual: int16 switch
        {0x1000000, 4},   // presetData: int32 index
        {0x1000001, 4},   // presetTransfer: int32 index
        {0x1010001, 4},   // presetName: int32 position
        {0x1010003, 4},   // presetStyle: int32 preset
        {0x1020001, 1},   // quickKnobAssign: int8 knob
        {0x1040002, 1},   // slotModel: uint8 slot
        {0x1040003, 4},   // slotParam: int16 slot, int16 parameter
        {0x1050001, 2},   // chainInputSource: int16 chain
        {0x1050002, 2},   // chainOutputSource: int16 chain
        {0x1050003, 4},   // chainInputParam: int16 chain, int16 parameter
        {0x1050004, 4},   // chainOutputParam: int16 chain, int16 parameter
        {0x1050009, 4},   // splitNodeParam: int32 parameter
        {0x105000A, 4},   // mixNodeParam: int32 parameter
        {0x1060002, 2},   // expTarget: int8 pedal, int8 control
        {0x1060003, 4},   // expRange: int16 pedal, int16 control
        {0x1070001, 1},   // ctrlSwitches: int8 CTRL switch
        {0x1090001, 2},   // sceneVolume: int16 scene
        {0x1090002, 2},   // sceneTempo: int16 scene
        {0x1090004, 1},   // sceneSlotStates: scene byte
        {0x1090005, 4},   // sceneSlotParams: int16 scene, int16 slot
        {0x10A0002, 2},   // slotData: int16 slot
        {0x10A0003, 4},   // slotDspTime: int32 slot
        {0x2000002, 4},   // userTemplateSave: int32 template
        {0x4000000, 4},   // irImport: int32 destination
        {0x4000001, 4},   // irDelete: int32 IR
        {0x4000002, 4},   // irRename: int32 IR
        {0x5000000, 4},   // presetSave: int32 position
        {0x5000001, 4},   // presetDelete: int32 index
        {0x5000003, 8},   // presetCopy: both positions
        {0x5000004, 8},   // presetMove: both positions
    };
    // Builds candidates from a group and an item, for example 0x104 and 3 give 0x1040003, and
    // skips the unknown ones. A known address without a row above must have selector length 0, so
    // a new selector cannot slip in unnoticed. Items end at 0x12: an address such as 0x3800 is
    // outside this walk.
    for (int32_t group = 0; group <= 0x600; ++group) {
        for (int32_t item = 0; item <= 0x12; ++item) {
            const int32_t a = (group << 16) | item;
            if (!A::isKnown(a))
                continue;
            const auto it = selectors.find(a);
            EXPECT_EQ(A::selectorLength(a), it == selectors.end() ? 0 : it->second) << A::name(a);
        }
    }
    // The walk above skips unknown numbers, so a mistyped row would never be compared. This pass
    // finds it.
    for (const auto& [a, n] : selectors)
        EXPECT_TRUE(A::isKnown(a)) << std::hex << a;
}

// A few addresses whose numbers are easy to get wrong by one digit.
TEST(LinkAddresses, Numbers)
{
    using A = MessageAddress;
    const std::vector<std::pair<int32_t, const char*>> rows = {
        {0x3800, "softStatePing"},        {0x1000D, "rightInputKind"},  {0x10012, "auxInLevel"},
        {0x20009, "usbOutputSource"},     {0x60009, "midiInChannelBluetooth"},
        {0x70005, "patchFsFunction"},     {0x8000D, "stompDisplayMode"}, {0xA0005, "drumPlay"},
        {0x1080001, "presetListChanged"}, {0x105000B, "routingSummary"},
        {0x10A0003, "slotDspTime"},       {0x300000A, "algorithmTimes"}, {0x500000F, "heartbeat"},
        {0x5000010, "systemLog"},         {0x6000000, "operationResult"},
    };
    // Compares the text of the names; the address is printed in hex to match the table.
    for (const auto& [a, name] : rows)
        EXPECT_STREQ(A::name(a), name) << std::hex << a;
}

TEST(LinkLayout, RowsAndChunkZero)
{
    // Starts from the default layout, whatever an earlier test in the process has set.
    DeviceLayout::reset();
    EXPECT_EQ(DeviceLayout::values(), (DeviceLayout::Values{7, 3, 12, 3, 5, 5, 2, 2}));

    EXPECT_TRUE(DeviceLayout::setForDeviceName("Corvane II Stomp"));
    EXPECT_EQ(DeviceLayout::footswitchCount(), 3);
    EXPECT_EQ(DeviceLayout::sceneCount(), 3);
    EXPECT_EQ(DeviceLayout::expPedalCount(), 2);
    EXPECT_EQ(DeviceLayout::ctrlCount(), 3);

    // An unknown name is refused and the layout of the last known model stays in force.
    EXPECT_FALSE(DeviceLayout::setForDeviceName("Something Else"));
    EXPECT_EQ(DeviceLayout::footswitchCount(), 3);

    EXPECT_TRUE(DeviceLayout::setForDeviceName("Corvane II MIDI"));
    EXPECT_EQ(DeviceLayout::values(), (DeviceLayout::Values{4, 3, 12, 3, 4, 4, 2, 1}));

    const VNBytes six = {7, 4, 12, 3, 4, 4};
    // Six bytes fill the first six values. The last two come out as 2 and 2 although the layout
    // passed in ends in 2 and 1, so they are not simply copied from it.
    EXPECT_EQ(DeviceLayout::fromChunkBody(six, DeviceLayout::values()), (DeviceLayout::Values{7, 4, 12, 3, 4, 4, 2, 2}));
    // A file's chunk is read with its own values and leaves the record alone.
    EXPECT_EQ(DeviceLayout::values(), (DeviceLayout::Values{4, 3, 12, 3, 4, 4, 2, 1}));
    // Reads the same bytes but stores the result in the shared record, as the next line shows.
    DeviceLayout::applyUnitChunkBody(six);
    EXPECT_EQ(DeviceLayout::values(), (DeviceLayout::Values{7, 4, 12, 3, 4, 4, 2, 2}));
    // Leaves the defaults for tests that run later in the same process.
    DeviceLayout::reset();
}
