/*
 * Checks that preset records survive the trip to the unit's chunk stream and back, and that bad
 * streams and preset files are refused. Most tests build bytes by hand or from filledRecord, pass
 * them to VNModelPreset::readData together with a PresetLayout, then compare both the record and
 * that layout, since the call can change either. Later tests wrap such streams as file text, or
 * build files of an older format, and run the file checks on them. UnitLayout is state shared by
 * the whole process, so the fixture puts it back to the Stage layout around each test.
 */
#include "model/preset/PresetChunkCodec.h"
#include "model/preset/PresetChunkType.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/UnitLayout.h"
#include "model/preset/VNModelPreset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <lzo/lzo1x.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// One row per unit variant. The four numbers are expected body sizes in bytes, without the
// eight-byte header, of chunks 3, 5, 7 and 8, whose size depends on the layout.
struct Variant
{
    const char *name;
    PresetLayout layout;
    int fs, scene, exp, ctrl;
};

// Worked for Stomp, with 3 footswitches, 12 slots, 2 pedals, 3 CTRL rows and 3 scenes. Pedals: 2
// state bytes plus 8 targets of 14 bytes (two bytes and three float32) give 114. CTRL: 3 LEDs plus
// 3 * 12 slot flags give 39. Each further scene costs 1217 bytes, 1200 of them for 12 * 25 float32
// parameters, which is the step between the rows of the scene column.
const Variant kVariants[] = {
    {"Stage", PresetLayout::stage(), 17, 6399, 170, 65},
    {"MIDI", PresetLayout::midi(), 11, 5182, 170, 52},
    {"Stomp", PresetLayout::stomp(), 8, 3965, 114, 39},
};

// Frames a body as the stream does: type, then length, then the bytes. The length counts the body
// alone, so a chunk takes 8 bytes more than it states.
QByteArray chunk(int type, const QByteArray &body)
{
    PresetByteWriter w;
    w.i32(type);
    w.i32(int(body.size()));
    w.bytes(body);
    return w.take();
}

// Splits a written stream into (type, size) pairs.
QList<QPair<int, int>> chunkSizes(const QByteArray &s)
{
    // A header can start at an odd offset, for example 125 after chunks 0 and 1 (16 + 109), so its
    // fields are copied out with memcpy instead of being read through an int pointer. Fewer than
    // eight bytes left at the end cannot hold a header and end the loop.
    QList<QPair<int, int>> out;
    qsizetype pos = 0;
    while (pos + 8 <= s.size()) {
        int type = 0, len = 0;
        memcpy(&type, s.constData() + pos, 4);
        memcpy(&len, s.constData() + pos + 4, 4);
        out.append({type, len});
        pos += 8 + len;
    }
    return out;
}

// A record with a distinct value in every field, so a round trip that drops or
// shifts anything shows.
VNModelPreset filledRecord(const PresetLayout &l)
{
    // The constructor sizes the lists for the layout; the loops below write by index and rely on
    // that.
    VNModelPreset p(l);
    p.info.version = 7;
    p.info.name = "Lead Tone";
    p.info.patchAuthorInfo = "someone";
    p.info.info = "a description";
    p.info.pathTypeinfo = "Metal";
    p.qKnob.obj = {0, 5, 12};
    p.qKnob.param = {3, -1, 24};
    for (int i = 0; i < l.footswitchCount; ++i) {
        p.fs.click[i] = i == 1 ? -1 : i + 1; // -1: no function
        p.fs.hold[i] = 40 - i;
    }
    p.fs.comb = QList<int>(l.footswitchComboCount, 19);
    for (int i = 0; i < l.slotCount; ++i) {
        p.slot.seq[i] = l.slotCount - 1 - i;
        p.slot.mod[i] = i % 8;
        // The set top byte needs the full width of an int32, and the step of 7 tells the slots
        // apart: slot 2 holds 0x0100000E.
        p.slot.alg[i] = 0x01000000 + i * 7;
    }
    // Halves are exact in float32. The period of 97 is no divisor of 25 or 300, so values shifted
    // by a whole slot or a whole scene do not match by chance.
    for (int i = 0; i < p.scene.effectSlotAlgroParam.size(); ++i)
        p.scene.effectSlotAlgroParam[i] = (i % 97) * 0.5 - 3.0;
    // A genuine -1.0 has to survive too, although -1.0 is also what the unset bit pattern reads
    // as.
    p.scene.effectSlotAlgroParam[5] = -1.0;
    for (int i = 0; i < p.scene.effectSlotState.size(); ++i)
        p.scene.effectSlotState[i] = i % 2;
    for (int s = 0; s < l.sceneCount; ++s) {
        // Signed int16 values: a reader taking them unsigned shows here.
        p.scene.patchVol[s] = s == 1 ? -1 : 50 + s;
        // The lowest int16 sits in scene 2, which exists even in the Stomp layout with its three
        // scenes.
        p.scene.patchTempo[s] = s == 2 ? -32768 : 120 + s;
        p.scene.empty[s] = s % 2;
    }
    // This value and many of the para values below, which run from 255 down to 56, lie above 127,
    // so a reader that takes the bytes as signed shows here.
    p.scene.follow.vol = 0xF5;
    p.scene.follow.bpm = 0x3;
    for (int i = 0; i < p.scene.follow.sta.size(); ++i)
        p.scene.follow.sta[i] = i;
    for (int i = 0; i < p.scene.follow.para.size(); ++i)
        p.scene.follow.para[i] = 255 - (i % 200);
    p.template_.inputSource = {0, 5};
    p.template_.outputSource = {-1, 2};
    // The round trip test narrows only the slot parameters to float before comparing. Reals set
    // here and in the pedal part must therefore be exact in float32, as multiples of 0.25 and 0.5
    // are; a value such as 0.1 would come back different.
    for (int i = 0; i < 56; ++i) {
        p.template_.inputSourceParam[i] = i;
        p.template_.outputSourceParam[i] = -i * 0.25;
    }
    // -1: no split node; read as an unsigned byte it would be 255.
    p.template_.splitNodeAddr = -1;
    p.template_.mixerNodeAddr = 4;
    p.template_.splitNodeMode = 1;
    p.template_.mixerNodeMode = 0;
    p.template_.splitNodeModeParam = VNModelPresetTemplate::splitDefaultMode2Param();
    p.template_.mixerNodeModeParam = VNModelPresetTemplate::splitDefaultMode1Param();
    p.exp.expState = {1, 0};
    // Each pedal has four targets, stored one pedal after the other in flat lists, so Stomp with
    // two pedals fills eight entries.
    for (int i = 0; i < 4 * l.expPedalCount; ++i) {
        p.exp.expTargetAlgorObjectList[i] = i;
        p.exp.expTargetAlgorEffectNum[i] = 24 - i;
        p.exp.expTargetAlgorMin[i] = i;
        p.exp.expTargetAlgorMax[i] = 100 - i;
        p.exp.expTargetAlgorCurve[i] = 0.5 * i;
    }
    for (int i = 0; i < l.ctrlCount; ++i)
        p.ctrl.ctrlLED[i] = i % 2;
    for (int i = 0; i < p.ctrl.ctrlTargetSlot.size(); ++i)
        p.ctrl.ctrlTargetSlot[i] = (i % 3) == 0;
    return p;
}

// A test may change UnitLayout, and the value would outlive it. Setting it on both sides keeps the
// result independent of the order in which tests run.
class ModelPresetStream : public ::testing::Test
{
protected:
    void SetUp() override { UnitLayout::set(PresetLayout::stage()); }
    void TearDown() override { UnitLayout::set(PresetLayout::stage()); }
};

} // namespace

TEST_F(ModelPresetStream, RoundTripEveryVariantWithItsSizes)
{
    for (const Variant &v : kVariants) {
        SCOPED_TRACE(v.name);
        const VNModelPreset written = filledRecord(v.layout);
        const QByteArray stream = written.getSendData(v.layout);
        // Chunks go out in type order, and chunk 0 has to lead because it carries the capacities
        // by which the later bodies are measured.
        const QList<QPair<int, int>> expected{{0, 8},   {1, 101},     {2, 6},     {3, v.fs},  {4, 72},
                                              {5, v.scene}, {6, 540}, {7, v.exp}, {8, v.ctrl}};
        EXPECT_EQ(chunkSizes(stream), expected);

        // Read back starting from another variant's layout: chunk 0 brings the
        // stream's own capacities.
        PresetLayout layout = PresetLayout::midi() == v.layout ? PresetLayout::stomp() : PresetLayout::midi();
        VNModelPreset read(layout);
        // The layout is passed in and out: it starts as a wrong guess and ends as the one in the
        // stream. The comparisons below mean nothing after a failed read, hence the ASSERT.
        ASSERT_EQ(read.readData(stream, layout), VNModelPreset::ParseResult::Ok);
        EXPECT_EQ(layout, v.layout);
        VNModelPreset expectedRecord = written;
        expectedRecord.exp.expState = {1, 0}; // the chunk carries two
        // float32 on the wire
        for (double &d : expectedRecord.scene.effectSlotAlgroParam)
            d = static_cast<float>(d);
        EXPECT_EQ(read.info, expectedRecord.info);
        EXPECT_EQ(read.qKnob, expectedRecord.qKnob);
        EXPECT_EQ(read.fs, expectedRecord.fs);
        EXPECT_EQ(read.slot, expectedRecord.slot);
        EXPECT_EQ(read.scene, expectedRecord.scene);
        EXPECT_EQ(read.template_, expectedRecord.template_);
        EXPECT_EQ(read.exp, expectedRecord.exp);
        EXPECT_EQ(read.ctrl, expectedRecord.ctrl);
        // And it writes the same bytes again.
        EXPECT_EQ(read.getSendData(layout), stream);
    }
}

// The first chunk decides whether the data is a preset at all: an unknown type or a length past
// the end gives Rejected. Damage after that gives Truncated, while an unknown type in a later
// chunk ends the reading with Ok. Chunk 0 may be absent; the layout passed in then applies.
TEST_F(ModelPresetStream, FirstChunkRules)
{
    const PresetLayout l = PresetLayout::stage();
    const QByteArray info = PresetChunkCodec::writeInfo(VNModelPresetInfo{"Clean", "", "", 3, "Pop"});
    // The info body is 101 bytes. Chopping the finished chunk leaves a header that promises 101
    // with 100 present, which is Rejected in first place. Cutting the body before framing gives a
    // header that agrees with its 100 bytes but falls short of what the layout needs, which is
    // Truncated. Three stray bytes are too few for another header.
    struct Case
    {
        const char *what;
        QByteArray stream;
        VNModelPreset::ParseResult result;
    } cases[] = {
        {"info then unknown type 9", chunk(1, info) + chunk(9, "xyz"), VNModelPreset::ParseResult::Ok},
        {"first chunk type 9", chunk(9, info), VNModelPreset::ParseResult::Rejected},
        {"first chunk negative type", chunk(-1, info), VNModelPreset::ParseResult::Rejected},
        {"first length one past the end", chunk(1, info).chopped(1), VNModelPreset::ParseResult::Rejected},
        {"later chunk cut short", chunk(1, info) + chunk(2, "123456").chopped(2),
         VNModelPreset::ParseResult::Truncated},
        {"body shorter than its layout", chunk(1, info.left(100)), VNModelPreset::ParseResult::Truncated},
        {"three bytes after the last chunk", chunk(1, info) + "abc", VNModelPreset::ParseResult::Truncated},
        {"empty stream", QByteArray(), VNModelPreset::ParseResult::Truncated},
        {"only chunk 0", chunk(0, PresetChunkCodec::writeSt(PresetLayout::stomp())),
         VNModelPreset::ParseResult::Ok},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own layout and record, so an accepted stream leaves nothing behind
        // for the next one.
        PresetLayout layout = l;
        VNModelPreset p(l);
        const VNModelPreset before = p;
        const auto result = p.readData(c.stream, layout);
        EXPECT_EQ(result, c.result);
        // A failed read must be all or nothing: chunks parsed before the fault may not reach the
        // record, nor their capacities the caller's layout.
        if (result != VNModelPreset::ParseResult::Ok) {
            EXPECT_EQ(p, before) << "a refused stream changes nothing";
            EXPECT_EQ(layout, l);
        }
    }
    PresetLayout layout = l;
    VNModelPreset p(l);
    // The empty chunk 9 is well formed, so only its type can stop the reader. Chunk 2 behind it
    // has the right six bytes and would replace the -1 defaults if it were reached.
    ASSERT_EQ(p.readData(chunk(1, info) + chunk(9, "") + chunk(2, "\x01\x02\x03\x04\x05\x06"), layout),
              VNModelPreset::ParseResult::Ok);
    EXPECT_EQ(p.info.name, "Clean");
    EXPECT_EQ(p.qKnob.obj, QList<int>(3, -1)) << "nothing after the unknown chunk is read";
}

// Chunk 0 holds one byte per layout item, eight in full. A shorter body is accepted, unlike a
// short info body, and here items 6 and 7 take the value 2.
TEST_F(ModelPresetStream, StChunkFillsMissingItemsWithTwo)
{
    PresetLayout layout = PresetLayout::stage();
    VNModelPreset p(layout);
    ASSERT_EQ(p.readData(chunk(0, QByteArray("\x07\x04\x0c\x03\x04\x04", 6)), layout),
              VNModelPreset::ParseResult::Ok);
    EXPECT_EQ(layout, (PresetLayout{7, 4, 12, 3, 4, 4, 2, 2}));
}

// A scene body may end at sceneBaseSize, before the follow masks. It still counts as complete, and
// the masks in the record stay as they were.
TEST_F(ModelPresetStream, SceneTailIsOptional)
{
    const PresetLayout l = PresetLayout::stomp();
    VNModelPreset src = filledRecord(l);
    QByteArray body = PresetChunkCodec::writeScene(src.scene, l);
    ASSERT_EQ(body.size(), 3965);
    PresetLayout layout = l;
    VNModelPreset p(l);
    ASSERT_EQ(p.readData(chunk(5, body.left(PresetChunkCodec::sceneBaseSize(l))), layout),
              VNModelPreset::ParseResult::Ok);
    EXPECT_EQ(p.scene.patchTempo, src.scene.patchTempo);
    EXPECT_EQ(p.scene.follow, VNModelSceneFollow(l)) << "no tail: masks keep their values";
    // Reading the full body into the same record shows that the masks are taken as soon as the
    // tail is there.
    ASSERT_EQ(p.readData(chunk(5, body), layout), VNModelPreset::ParseResult::Ok);
    EXPECT_EQ(p.scene.follow, src.scene.follow);
}

TEST_F(ModelPresetStream, UnsetFloatReadsMinusOneAndWritesOrdinaryPattern)
{
    const PresetLayout l = PresetLayout::stomp();
    QByteArray body = PresetChunkCodec::writeScene(VNModelPresetScene(l), l);
    // The first four bytes of a scene body are parameter 0 of the first slot in the first scene.
    // All ones is the unset pattern, which as a float would be a NaN.
    body.replace(0, 4, QByteArray(4, '\xff'));
    PresetLayout layout = l;
    VNModelPreset p(l);
    ASSERT_EQ(p.readData(chunk(5, body), layout), VNModelPreset::ParseResult::Ok);
    EXPECT_EQ(p.scene.effectSlotAlgroParam[0], -1.0);
    // These are the little-endian bytes of 0xBF800000, the float -1.0. An unset value thus does
    // not keep its bytes across a read and a write. The explicit length is needed because the
    // literal begins with zero bytes.
    EXPECT_EQ(PresetChunkCodec::writeScene(p.scene, l).left(4), QByteArray("\x00\x00\x80\xbf", 4));
}

// A signalling NaN from outside, FF BF FF FF, becomes all ones once quieted; it
// must not be written as the unset pattern, or the written stream would read
// back as -1.0 where the record holds a NaN.
TEST_F(ModelPresetStream, ANaNIsNeverWrittenAsTheUnsetPattern)
{
    const PresetLayout l = PresetLayout::stomp();
    QByteArray body = PresetChunkCodec::writeScene(VNModelPresetScene(l), l);
    // Little-endian bytes of 0xFFBFFFFF. Its quiet bit, 0x00400000, is clear; setting it, as a
    // conversion between float and double may do, gives 0xFFFFFFFF.
    body.replace(0, 4, QByteArray("\xff\xff\xbf\xff", 4));
    PresetLayout layout = l;
    VNModelPreset p(l);
    ASSERT_EQ(p.readData(chunk(5, body), layout), VNModelPreset::ParseResult::Ok);
    ASSERT_TRUE(std::isnan(p.scene.effectSlotAlgroParam[0]));
    const QByteArray written = PresetChunkCodec::writeScene(p.scene, l);
    // NaN goes out as 0xFFC00000, a quiet NaN that differs from the unset pattern. From this first
    // write on, the bytes stay the same through further round trips.
    EXPECT_EQ(written.left(4), QByteArray("\x00\x00\xc0\xff", 4));
    VNModelPreset again(l);
    ASSERT_EQ(again.readData(chunk(5, written), layout), VNModelPreset::ParseResult::Ok);
    EXPECT_TRUE(std::isnan(again.scene.effectSlotAlgroParam[0]));
    EXPECT_EQ(PresetChunkCodec::writeScene(again.scene, l), written);
}

// The name ends at the first character outside the range; that character is not replaced, and the
// plain letters after it are lost as well.
TEST_F(ModelPresetStream, NameOutsidePrintableAsciiIsCut)
{
    VNModelPresetInfo info;
    info.name = QString::fromUtf8("Caf\xc3\xa9 Bleu");
    VNModelPresetInfo read;
    ASSERT_TRUE(PresetChunkCodec::readInfo(PresetChunkCodec::writeInfo(info), read));
    EXPECT_EQ(read.name, "Caf");
}

TEST_F(ModelPresetStream, FreshRecordDefaults)
{
    VNModelPreset p(PresetLayout::stomp());
    p.init();
    EXPECT_EQ(p.info.version, 1);
    EXPECT_EQ(p.info.name, "KX-264");
    EXPECT_EQ(p.fs.click.size(), 3);
    EXPECT_EQ(p.scene.patchVol.size(), 3);
    // Four targets for each of two pedals; the 36 below is three CTRL rows of twelve slots.
    EXPECT_EQ(p.exp.expTargetAlgorObjectList.size(), 8);
    EXPECT_EQ(p.ctrl.ctrlTargetSlot.size(), 36);
    EXPECT_EQ(p.slot.alg, QList<int>(12, -1));
    EXPECT_EQ(p.scene.effectSlotAlgroParam, QList<double>(3 * 12 * 25, 0.0));
    EXPECT_FALSE(p.isUserIRPreset());
    // This id lies 0x32, or 50, above the one set next and does not count as a user IR. It stays
    // in slot 3 while slot 4 changes, so a single matching slot is enough.
    p.slot.alg[3] = 0x0A100032;
    EXPECT_FALSE(p.isUserIRPreset());
    p.slot.alg[4] = 0x0A100000;
    EXPECT_TRUE(p.isUserIRPreset());
}

// --- file check -----------------------------------------------------------

namespace {

QByteArray lzoCompress(const QByteArray &in)
{
    // The static makes lzo_init run once per process, before the first compression.
    static bool inited = lzo_init() == LZO_E_OK;
    EXPECT_TRUE(inited);
    // LZO1X can make incompressible data longer, and the compressor does not check the room it
    // has. This is the library's worst case: 1600 bytes of input need 1600 + 100 + 67 = 1767.
    QByteArray out(in.size() + in.size() / 16 + 64 + 3, '\0');
    QByteArray work(LZO1X_1_MEM_COMPRESS, '\0');
    lzo_uint outLen = 0;
    lzo1x_1_compress(reinterpret_cast<const lzo_bytep>(in.constData()), in.size(),
                     reinterpret_cast<lzo_bytep>(out.data()), &outLen, work.data());
    out.resize(qsizetype(outLen));
    return out;
}

// Handed to checkFileText as its decompressor. An empty result stands for failure, including
// output that would exceed the 1 MiB buffer.
QByteArray lzoDecompress(const QByteArray &in)
{
    QByteArray out(1 << 20, '\0');
    // Goes in as the capacity of the buffer and comes back as the number of bytes written.
    lzo_uint outLen = lzo_uint(out.size());
    if (lzo1x_decompress_safe(reinterpret_cast<const lzo_bytep>(in.constData()), in.size(),
                              reinterpret_cast<lzo_bytep>(out.data()), &outLen, nullptr) != LZO_E_OK)
        return {};
    out.resize(qsizetype(outLen));
    return out;
}

// Builds the text of a preset file in three layers: LZO data, a JSON list of its byte values, then
// Base64. The bytes 01 FF become [1,255] before the last step.
QByteArray presetFileText(const QByteArray &stream)
{
    const QByteArray c = lzoCompress(stream);
    QByteArray json = "[";
    for (qsizetype i = 0; i < c.size(); ++i) {
        if (i)
            json += ",";
        // Where char is signed, 0xFF would otherwise be printed as -1, outside the range of 0 to
        // 255.
        json += QByteArray::number(static_cast<uchar>(c[i]));
    }
    json += "]";
    return json.toBase64();
}

// Header of 17 bytes: magic at 0, flag at 8, checksum marker at 13 and 14, the sum at 15 and 16,
// then the body. A fixSum that is not a multiple of 256 makes the stored sum wrong on purpose.
QByteArray oldFile(uchar flag, bool checksum, const QByteArray &body, int fixSum = 0)
{
    QByteArray f("TSRP");
    f += QByteArray(4, '\0');
    f += char(flag);
    f += QByteArray(4, '\0');
    // The lengths are explicit because both literals hold zero bytes, at which a plain C string
    // would end.
    f += checksum ? QByteArray("\x00\x01", 2) : QByteArray("\x00\x00", 2);
    unsigned s = 0;
    for (char c : body)
        s += static_cast<uchar>(c);
    // The sum is kept modulo 256 and stored as two half bytes, high one first, each in a byte of
    // its own.
    s = (s + unsigned(fixSum)) & 0xFF;
    f += char(s >> 4);
    f += char(s & 0x0F);
    f += body;
    return f;
}

} // namespace

TEST_F(ModelPresetStream, FileCheckUsesItsOwnLayout)
{
    const PresetLayout unit = PresetLayout::stage();
    UnitLayout::set(unit);
    // The file is for Stomp while the unit is a Stage, so the check has to take its capacities
    // from chunk 0 of the file.
    const QByteArray stompStream = filledRecord(PresetLayout::stomp()).getSendData(PresetLayout::stomp());
    EXPECT_TRUE(VNModelPreset::checkFileText(presetFileText(stompStream), lzoDecompress));
    EXPECT_EQ(UnitLayout::current(), unit) << "checking a file never changes the unit's capacities";

    // The cases fail at different layers. The truncated stream is cut before compression, so it
    // unpacks correctly and only the parser can refuse it: 100 bytes off the end remove chunk 8
    // (47 with its header) and the last 53 of chunk 7.
    struct Case
    {
        const char *what;
        QByteArray text;
    } bad[] = {
        {"empty list", QByteArray("[]").toBase64()},
        {"not json", QByteArray("hello").toBase64()},
        {"not base64", "*** not base64 ***"},
        {"value above 255", QByteArray("[1,2,300]").toBase64()},
        {"not integers", QByteArray("[1.5]").toBase64()},
        {"truncated stream", presetFileText(stompStream.left(stompStream.size() - 100))},
        {"first chunk type 9", presetFileText(chunk(9, "abc"))},
    };
    for (const Case &c : bad) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(VNModelPreset::checkFileText(c.text, lzoDecompress));
    }
}

// A stream consistent in itself but with layout counts no unit has is
// malformed, whether it comes from the unit or from a file: taking it would
// size the mirror, and every preset after it, by those counts.
TEST_F(ModelPresetStream, LayoutCountsNoUnitHasAreMalformed)
{
    // Starts from the valid Stage layout and changes one count, so a refusal can only come from
    // that item. Items are numbered in the order of the bytes in chunk 0.
    const auto with = [](int item, int value) {
        PresetLayout l = PresetLayout::stage();
        l.setItem(item, value);
        return l;
    };
    struct Case
    {
        const char *what;
        PresetLayout layout;
        bool taken;
    } cases[] = {
        {"stage", PresetLayout::stage(), true},
        {"stomp", PresetLayout::stomp(), true},
        {"one footswitch", with(0, 1), true},
        {"no footswitch", with(0, 0), false},
        {"255 footswitches", with(0, 255), false},
        {"no combinations", with(1, 0), true},
        {"four combinations", with(1, 4), true},
        {"five combinations", with(1, 5), false},
        {"11 slots", with(2, 11), false},
        {"13 slots", with(2, 13), false},
        {"no pedal", with(3, 0), true},
        {"four pedals", with(3, 4), false},
        {"seven CTRL rows", with(4, 7), true},
        {"eight CTRL rows", with(4, 8), false},
        {"one scene", with(5, 1), true},
        {"no scene", with(5, 0), false},
        {"255 scenes", with(5, 255), false},
        {"no jack modes", with(6, 0), false},
        {"three jacks", with(7, 3), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Record and stream are both built with the odd layout, so every chunk length agrees with
        // chunk 0. What remains to refuse is the count itself, hence Malformed and not Truncated.
        const QByteArray stream = VNModelPreset(c.layout).getSendData(c.layout);
        PresetLayout layout = PresetLayout::stage();
        VNModelPreset p(layout);
        const VNModelPreset before = p;
        const auto result = p.readData(stream, layout);
        if (c.taken) {
            EXPECT_EQ(result, VNModelPreset::ParseResult::Ok);
            EXPECT_EQ(layout, c.layout);
        } else {
            EXPECT_EQ(result, VNModelPreset::ParseResult::Malformed);
            EXPECT_EQ(layout, PresetLayout::stage());
            EXPECT_EQ(p, before);
        }
        // The file check must draw the same line as the reader, or a file could be accepted that
        // cannot be loaded.
        EXPECT_EQ(VNModelPreset::checkFileText(presetFileText(stream), lzoDecompress), c.taken);
        EXPECT_EQ(UnitLayout::current(), PresetLayout::stage());
    }
}

// Results: 1 for an old file without user IRs, 2 for one with them, -1 for another format or a
// wrong checksum, -2 when there are too few bytes to decide.
TEST_F(ModelPresetStream, OldFormatRecognition)
{
    // The forty bytes sum to 0x84 modulo 256, stored as 08 and 04. A fixSum of 1 stores 08 and 05,
    // which fails only if the marker asks for the check.
    QByteArray body(40, '\0');
    for (int i = 0; i < body.size(); ++i)
        body[i] = char(i * 11);
    struct Case
    {
        const char *what;
        QByteArray file;
        int expected;
    } cases[] = {
        {"checksum good, plain", oldFile(0, true, body), 1},
        {"checksum good, user IRs", oldFile(1, true, body), 2},
        {"checksum wrong", oldFile(1, true, body, 1), -1},
        {"no checksum marker, wrong sum ignored", oldFile(0, false, body, 5), 1},
        {"other magic", QByteArray("PRST") + QByteArray(30, '\0'), -1},
        {"too short to tell", QByteArray("TS"), -2},
        {"magic but header cut", QByteArray("TSRP") + QByteArray(5, '\0'), -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VNModelPreset::oldPresetVersionOfBytes(c.file), c.expected);
    }
    // The worked sum: bytes summing to 0x1A3 need 0x0A and 0x03.
    QByteArray sumBody;
    sumBody.append(char(0xFF));
    sumBody.append(char(0xA4));
    QByteArray f = oldFile(0, true, sumBody);
    EXPECT_EQ(static_cast<uchar>(f[15]), 0x0A);
    EXPECT_EQ(static_cast<uchar>(f[16]), 0x03);
    EXPECT_EQ(VNModelPreset::oldPresetVersionOfBytes(f), 1);

    QTemporaryDir dir;
    const QString path = dir.filePath("old.prst");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(oldFile(1, true, body));
    // Closing flushes the buffered bytes to disk before the checks below open the file by its
    // path.
    out.close();
    EXPECT_EQ(VNModelPreset::checkFilePathisOldPresetVersion(path), 2);
    EXPECT_TRUE(VNModelPreset::checkData(path));
    // A missing file gives the same code as one that is too short.
    EXPECT_EQ(VNModelPreset::checkFilePathisOldPresetVersion(dir.filePath("missing")), -2);
    EXPECT_FALSE(VNModelPreset::checkData(dir.filePath("missing")));
}
