// The old binary preset format, from files written by a small writer here.

#include "OldPresetWriter.h"

#include "model/files/VNOldPresetReader.h"
#include "model/preset/VNModelPreset.h"

#include <gtest/gtest.h>

using files::OldPresetWriter;
using R = VNOldPresetReader;

namespace {

// A catalogue of two models: (3, 0x300) with parameter ids 0..5, and
// (4, 0x400) whose parameters have the ids 9, 2, 7 in that order.
std::optional<QList<int>> knobIds(int category, int algorithm)
{
    if (category == 3 && algorithm == 0x300)
        return QList<int>{0, 1, 2, 3, 4, 5};
    if (category == 4 && algorithm == 0x400)
        return QList<int>{9, 2, 7};
    return std::nullopt;
}

// Reads with the Stage layout and the small catalogue above. The result is empty when the file is
// refused, and the reason then goes to why.
std::optional<VNModelPreset> read(const QByteArray &file, QString *why = nullptr)
{
    return R::read(file, PresetLayout::stage(), knobIds, why);
}

} // namespace

// The version is 1 for a plain old file, 2 with the user IR flag, and -1 for bytes that are no old
// preset or whose checksum is wrong.
TEST(FilesOld, HeaderChecksumAndUserIrFlag)
{
    OldPresetWriter w;
    EXPECT_EQ(VNModelPreset::oldPresetVersionOfBytes(w.file()), 1);
    EXPECT_EQ(VNModelPreset::oldPresetVersionOfBytes(w.file(true, true)), 2);
    EXPECT_EQ(VNModelPreset::oldPresetVersionOfBytes(w.file(false)), 1) << "no checksum marker, nothing to check";
    QByteArray bad = w.file();
    // Adding 1 to a body byte moves the low byte of the sum by one, also when the byte wraps from
    // 255 to 0, so the checksum can't match by chance.
    bad[100] = char(bad[100] + 1);
    EXPECT_EQ(VNModelPreset::oldPresetVersionOfBytes(bad), -1);
    QByteArray notOld = w.file();
    // Byte 0 is part of the header, so here it is the start marker that is refused.
    notOld[0] = 'X';
    EXPECT_EQ(VNModelPreset::oldPresetVersionOfBytes(notOld), -1);
}

TEST(FilesOld, FieldsLandInSceneZeroOfTheNewRecord)
{
    OldPresetWriter w;
    w.volume(-2);
    w.tempo(140);
    w.order(0, 5);
    w.order(5, 0);
    w.order(11, -1);
    w.slot(3, 3, 3, 0x300, 1);
    w.params(3, 3, 0.5f, 1.0f);
    // These two calls must follow params(), which fills the record with 0.5, 1.5, 2.5 and so on.
    // They replace parameters 1 and 2 by raw bits. FF FF FF FF is not a number as an IEEE float,
    // yet must read as -1.0. 3F 80 00 00 is 1.0 with the high byte first.
    w.rawReal(w.paramAt(3, 1), 0xFFFFFFFF);
    w.rawReal(w.paramAt(3, 2), 0x3F800000);
    w.quickKnob(1, 1, 4, 2);
    // The parameter record names a chain but no source. Its place in the new list follows from the
    // source set here: chain 1 starts at 28 and source 3 adds 3 * 4, so the values begin at 40.
    w.source(1658, 1, 1, 3);
    w.sourceParams(1682, 1, 1, 0.25f);
    w.nodes(2, 4, 1);
    const auto p = read(w.file());
    ASSERT_TRUE(p);
    const int n = 12;
    EXPECT_EQ(p->scene.patchVol[0], -2) << "FF FE reads as -2";
    EXPECT_EQ(p->scene.patchTempo[0], 140);
    EXPECT_EQ(p->slot.seq[0], 5);
    EXPECT_EQ(p->slot.seq[5], 0);
    EXPECT_EQ(p->slot.seq[11], -1);
    EXPECT_EQ(p->slot.mod[3], 3);
    EXPECT_EQ(p->slot.alg[3], 0x300);
    // An old preset has no scenes. Its state goes to scene 0, and slot 3 of scene 1, at index 12 +
    // 3, keeps the value of a new preset.
    EXPECT_EQ(p->scene.effectSlotState[3], 1);
    EXPECT_EQ(p->scene.effectSlotState[n + 3], VNModelPreset(PresetLayout::stage()).scene.effectSlotState[n + 3])
        << "only scene 0";
    // Parameters 0..5 exist in the slot's model; 6..24 keep their defaults.
    const auto &params = p->scene.effectSlotAlgroParam;
    EXPECT_DOUBLE_EQ(params[3 * 25 + 0], 0.5);
    EXPECT_DOUBLE_EQ(params[3 * 25 + 1], -1.0) << "FF FF FF FF";
    EXPECT_DOUBLE_EQ(params[3 * 25 + 2], 1.0) << "3F 80 00 00";
    EXPECT_DOUBLE_EQ(params[3 * 25 + 5], 5.5);
    // Comparing with a new preset shows that parameters unknown to the model keep their defaults,
    // whatever the file holds for them.
    const VNModelPreset empty(PresetLayout::stage());
    for (int k = 6; k < 25; ++k)
        EXPECT_EQ(params[3 * 25 + k], empty.scene.effectSlotAlgroParam[3 * 25 + k]) << k;
    EXPECT_EQ(p->qKnob.obj[1], 4);
    EXPECT_EQ(p->qKnob.param[1], 2);
    EXPECT_EQ(p->template_.inputSource[1], 3);
    // Chain B's source 3: parameters 0..3 at 28 + 12; the others are not stored.
    EXPECT_DOUBLE_EQ(p->template_.inputSourceParam[28 + 12 + 0], 0.25);
    EXPECT_DOUBLE_EQ(p->template_.inputSourceParam[28 + 12 + 3], 3.25);
    EXPECT_EQ(p->template_.splitNodeAddr, 2);
    EXPECT_EQ(p->template_.mixerNodeAddr, 4);
    EXPECT_EQ(p->template_.splitNodeMode, 1);
    EXPECT_DOUBLE_EQ(p->template_.splitNodeModeParam[9], 19.0);
    EXPECT_DOUBLE_EQ(p->template_.mixerNodeModeParam[0], 50.0);
    EXPECT_EQ(p->info.name, "Old One");
    EXPECT_EQ(p->info.patchAuthorInfo, "Someone");
    EXPECT_EQ(p->info.info, "From before");
    EXPECT_EQ(p->exp.expState[0], 1);
    EXPECT_EQ(p->exp.expState[1], 2);
}

TEST(FilesOld, FootswitchesBecomeCtrlSwitches)
{
    // Codes 0 to 11 name a slot. They become the footswitch's own Ctrl function, which is 12, 32
    // or 33 for footswitch 0, 1 or 2, and the slot is marked in its row. Codes 13 and 41 stay as
    // they are, while 19 ends up as -1, like a switch without a function.
    struct Case
    {
        int fs, code;
        int click;
    };
    for (const Case k : {Case{1, 4, 32}, Case{2, 11, 33}, Case{0, 0, 12}, Case{2, 13, 13}, Case{1, 41, 41},
                         Case{0, 19, -1}, Case{1, -1, -1}}) {
        SCOPED_TRACE(QString("footswitch %1 code %2").arg(k.fs).arg(k.code).toStdString());
        OldPresetWriter w;
        w.footswitch(k.fs, k.fs, k.code);
        const auto p = read(w.file());
        ASSERT_TRUE(p);
        EXPECT_EQ(p->fs.click[k.fs], k.click);
        const auto &ctrl = p->ctrl.ctrlTargetSlot;
        for (int s = 0; s < 12; ++s)
            EXPECT_EQ(ctrl[k.fs * 12 + s], (k.code >= 0 && k.code <= 11 && s == k.code) ? 1 : 0) << s;
    }

    // "Ctrl 1" copies the controller flags into the footswitch's row.
    OldPresetWriter w;
    w.footswitch(0, 0, 12);
    w.ctrlFlag(2, 1);
    w.ctrlFlag(9, 1);
    const auto p = read(w.file());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->fs.click[0], 12);
    // The first 12 flags are the row of footswitch 0. With code 12 they come from the stored
    // controller flags 2 and 9, not from the code itself.
    QList<int> row = p->ctrl.ctrlTargetSlot.mid(0, 12);
    EXPECT_EQ(row, (QList<int>{0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
}

TEST(FilesOld, ExpressionParametersBecomeCatalogueListPositions)
{
    OldPresetWriter w;
    w.expression(0, 0, 3, 4, 0x400, 7); // id 7 is the third knob of (4, 0x400)
    w.expression(1, 1, 3, 4, 0x400, 8); // no knob with id 8
    w.expression(2, 2, 5, 9, 0x999, 4); // a model the catalogue lacks
    w.expression(3, 3, 20, 4, 0x400, 7); // not a chain position: id kept
    // Minimum, maximum and curve lie in three separate tables, at 2454, 2502 and 2550.
    w.expReal(2454, 0, 0, 12.5f);
    w.expReal(2502, 0, 0, 80.0f);
    w.expReal(2550, 0, 0, 2.0f);
    const auto p = read(w.file());
    ASSERT_TRUE(p);
    const auto &e = p->exp;
    EXPECT_EQ(e.expTargetAlgorObjectList.mid(0, 4), (QList<int>{3, 3, 5, 20}));
    // The file stores a knob's id, the new record its position in the model's list. Id 7 in {9, 2,
    // 7} is at position 2. A known model without the id gives -1, but an unknown model gives 0.
    EXPECT_EQ(e.expTargetAlgorEffectNum.mid(0, 4), (QList<int>{2, -1, 0, 7}));
    EXPECT_DOUBLE_EQ(e.expTargetAlgorMin[0], 12.5);
    EXPECT_DOUBLE_EQ(e.expTargetAlgorMax[0], 80.0);
    EXPECT_DOUBLE_EQ(e.expTargetAlgorCurve[0], 2.0);
}

TEST(FilesOld, AWholeBodyIsRequiredAndBytesAfterItAreIgnored)
{
    OldPresetWriter w;
    const QByteArray whole = w.file();
    // The 2729 bytes are a header of 17 and a body of 2712. One byte less is refused, and so is
    // the header alone.
    ASSERT_EQ(whole.size(), 2729);
    EXPECT_TRUE(read(whole));
    QString why;
    EXPECT_FALSE(read(whole.left(2728), &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(read(whole.left(17)));
    const auto longer = read(w.file(true, false, 300));
    ASSERT_TRUE(longer);
    EXPECT_EQ(*longer, *read(whole));
}

TEST(FilesOld, RecordsNamingSomethingOutsideItsListAreRefused)
{
    // Records carry the number of the thing they describe, and that number picks the place in the
    // new lists. It must be checked before use: footswitches and quick knobs run from 0 to 2,
    // slots from 0 to 11, chains from 0 to 1. The value -1 is fine in the slot order but not as
    // the number of a slot record.
    const QList<QPair<const char *, std::function<void(OldPresetWriter &)>>> cases = {
        {"footswitch 3", [](OldPresetWriter &w) { w.footswitch(2, 3, 13); }},
        {"slot 12 in the order", [](OldPresetWriter &w) { w.order(4, 12); }},
        {"slot record 12", [](OldPresetWriter &w) { w.slot(0, 12, 1, 1, 1); }},
        {"slot record -1", [](OldPresetWriter &w) { w.slot(0, -1, 1, 1, 1); }},
        {"quick knob 3", [](OldPresetWriter &w) { w.quickKnob(0, 3, 1, 1); }},
        {"parameter record for slot 40", [](OldPresetWriter &w) { w.params(0, 40, 0, 0); }},
        {"chain 2", [](OldPresetWriter &w) { w.source(1658, 0, 2, 0); }},
        {"source 9", [](OldPresetWriter &w) { w.source(1898, 1, 1, 9); }},
        {"output parameter chain 5", [](OldPresetWriter &w) { w.sourceParams(1922, 0, 5, 0); }},
        {"pedal target 12", [](OldPresetWriter &w) { w.expression(0, 12, 1, 1, 1, 1); }},
        {"minimum record -1", [](OldPresetWriter &w) { w.expReal(2454, 3, -1, 0); }},
    };
    for (const auto &[name, change] : cases) {
        // A fresh writer for each case keeps the change under test the only one in the file.
        OldPresetWriter w;
        change(w);
        QString why;
        EXPECT_FALSE(read(w.file(), &why)) << name;
        EXPECT_FALSE(why.isEmpty()) << name;
    }
}

TEST(FilesOld, BigEndianHelpers)
{
    EXPECT_EQ(R::getListWithOldVersionList({1, 2, 3}), (QList<int>{3, 2, 1}));
    // The first byte is the highest and the length of the list sets the sign bit: FF FE is 65534
    // as two bytes, less 65536 gives -2. An empty list gives 0.
    EXPECT_EQ(R::getIntWithOldVersionList({0xFF, 0xFE}), -2);
    EXPECT_EQ(R::getIntWithOldVersionList({0x01, 0x00}), 256);
    EXPECT_EQ(R::getIntWithOldVersionList({0x80, 0, 0, 0}), qint64(INT32_MIN));
    EXPECT_EQ(R::getIntWithOldVersionList({0x7F}), 127);
    EXPECT_EQ(R::getIntWithOldVersionList({}), 0);
}

TEST(FilesOld, DamagedFilesAreReadOrRefusedNeverMisread)
{
    // Random damage anywhere in the body: the reader either refuses with a
    // reason or gives a record whose lists keep the sizes of the layout.
    OldPresetWriter w;
    // Written without a checksum, so that damaged bytes get as far as the field checks instead of
    // being stopped at the header.
    const QByteArray good = w.file(false);
    const VNModelPreset empty(PresetLayout::stage());
    // A fixed start value makes each run produce the same damage, so a failing round can be
    // repeated. The shift drops the lowest bits, which repeat after few steps in a generator of
    // this kind.
    quint32 state = 264;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int round = 0; round < 3000; ++round) {
        QByteArray file = good;
        const int hits = 1 + int(next() % 8);
        // Positions run from 17 to 2728. The header stays whole and the file is still taken for an
        // old preset.
        for (int h = 0; h < hits; ++h)
            file[17 + int(next() % 2712)] = char(next() & 0xFF);
        // Every seventh round also cuts the file at least one byte short.
        if (round % 7 == 0)
            file.truncate(int(next() % good.size()));
        QString why;
        const auto p = read(file, &why);
        if (!p) {
            EXPECT_FALSE(why.isEmpty());
            continue;
        }
        EXPECT_EQ(p->slot.seq.size(), empty.slot.seq.size());
        EXPECT_EQ(p->scene.effectSlotAlgroParam.size(), empty.scene.effectSlotAlgroParam.size());
        EXPECT_EQ(p->ctrl.ctrlTargetSlot.size(), empty.ctrl.ctrlTargetSlot.size());
        EXPECT_EQ(p->exp.expTargetAlgorObjectList.size(), empty.exp.expTargetAlgorObjectList.size());
        // Damage to the slot order must be caught by the reader: a record that is returned holds
        // just -1 or a slot from 0 to 11.
        for (int s : p->slot.seq)
            EXPECT_TRUE(s >= -1 && s < 12);
    }
}
