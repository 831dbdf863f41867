/*
 * These tests check how the settings pages turn a shared in-memory mirror of the device,
 * GlobalDataStruct, into lists of rows, and which message a row sends when the user picks or
 * slides something. A typical test calls useVariant, sets mirror fields, builds a page's rows with
 * ctx(), calls a row's onChoose or onSlide, then reads the messages that a CapturedLink collected.
 * A row carries values read when its list was built, so the rows are built again after a mirror
 * change that should show. The mirror is a singleton, so each step sees what earlier steps stored.
 * The last tests cover the menu, software settings, factory reset texts and web links through
 * static functions.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "GlobalTestSupport.h"
#include "Views/Global/GlobalControllerWidget.h"
#include "Views/Global/SettingRow.h"
#include "Views/Global/SettingsPageLogic.h"
#include "Views/Global/SoftwareSetWidget.h"
#include "Views/Global/WebLinks.h"
#include "Views/Global/FactoryResetWidget.h"
#include "model/VNBaseDefine.h"
#include "res/AppPreferences.h"
#include "res/VNLocalizations.h"

#include <cmath>

using namespace SettingsPageLogic;

namespace {

const QString kStage = QStringLiteral("Corvane II Stage");
const QString kStomp = QStringLiteral("Corvane II Stomp");
const QString kMidi = QStringLiteral("Corvane II MIDI");

// The callback given to the Context counts redraw requests. It keeps the pointer itself, so the
// counter must outlive every row built from this Context. With null, requests are ignored.
Context ctx(int* rebuilds = nullptr)
{
    return current([rebuilds] {
        if (rebuilds)
            ++*rebuilds;
    });
}

// Keeps the list's order and duplicates, so comparing the result with an expected list checks the
// order of the rows as well as their presence.
QStringList keys(const QList<SettingRow>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << r.key;
    return out;
}

// The pointer leads into the caller's list and lasts only as long as that list is alive and
// unchanged. The first match wins, and an absent key gives null, so a test that dereferences the
// result directly relies on the key being there.
const SettingRow* row(const QList<SettingRow>& rows, const QString& key)
{
    // The loop variable must be a reference: the address returned has to be that of the list's
    // element, not of a loop copy.
    for (const auto& r : rows)
        if (r.key == key)
            return &r;
    return nullptr;
}

// A row of a temporary list, held by value so that it cannot dangle.
struct OwnedRow {
    SettingRow r;
    // The two operators let a test read an OwnedRow just like the pointer from the other overload,
    // so row(...)->title is written the same way for named and temporary lists.
    const SettingRow* operator->() const { return &r; }
    const SettingRow& operator*() const { return r; }
};
// Overload resolution picks this one when the list is a temporary, as in row(midiRows(ctx()),
// "inChannel"). A named list binds to the pointer version above.
OwnedRow row(QList<SettingRow>&& rows, const QString& key)
{
    // Inside the function the parameter has a name and so counts as an lvalue. This call therefore
    // reaches the pointer overload and does not recurse.
    const SettingRow* found = row(rows, key);
    // ADD_FAILURE marks the test as failed but lets it run on, so a default row is returned in
    // place of the missing one and no null pointer is dereferenced.
    if (!found)
        ADD_FAILURE() << "no row " << key.toStdString();
    return {found ? *found : SettingRow()};
}

// A mapped drop-down brings its own text, because its stored value may match no offered option.
// The other kinds look up the text by position, where an out-of-range index falls back to the
// first option.
QString shownOf(const SettingRow& r)
{
    return r.kind == SettingRow::Kind::DropDownMap ? r.shownText : DownboxRules::shown(r.options, r.index);
}

}  // namespace

TEST(DownboxRules, OfferedShownAndChosenPositions)
{
    // An empty string marks an option that is not offered, and positions count offered options
    // only. "B" sits at index 2 of the raw list but at position 1, both when shown and when looked
    // up.
    const QStringList withGap = {"A", "", "B"};
    EXPECT_EQ(DownboxRules::offered(withGap), (QStringList{"A", "B"}));
    EXPECT_EQ(DownboxRules::shown(withGap, 1), "B");
    EXPECT_EQ(DownboxRules::positionOf(withGap, "B"), 1);
    struct Case {
        QStringList options;
        int index;
        QString shown;
    };
    // Any position outside the list, above or below, shows the first option. A list with nothing
    // to offer, whether empty or all blanks, gives an empty text.
    const Case cases[] = {{{"A", "B"}, 5, "A"}, {{"A", "B"}, -1, "A"}, {{"A", "B"}, -2, "A"}, {{}, 0, ""}, {{"", ""}, 0, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(DownboxRules::shown(c.options, c.index), c.shown) << c.index;
    // The lookup does not share that fallback: an unknown text gives -1, so a caller can tell it
    // from the first option at 0.
    EXPECT_EQ(DownboxRules::positionOf({"A", "B"}, "C"), -1);
}

// Which rows each variant and firmware shows on the input/output, USB audio and
// MIDI pages.
TEST(SettingsPageRows, RowTablesPerVariantAndFirmware)
{
    struct Case {
        QString device;
        QString firmware;
        QStringList io;
        QStringList usb;
        QStringList midi;
    };
    const QStringList stageIoOld = {"inputModeL", "inputModeR-combo", "phantomPower", "unbalOut", "balOut", "bypassMode",
                                    "unbalSource", "balSource", "fxSendSource", "powerOnMode"};
    // The longer lists are built from the shorter ones: 10 rows on an old Stage, 12 with the two
    // no-cab rows, and 13 on the MIDI unit with auxVol last. A change to the first list therefore
    // alters all three expectations.
    const QStringList stageIoNew = stageIoOld + QStringList{"noCabL", "noCabR"};
    const QStringList stompIo = {"inputModeL", "inputModeR-combo", "outputMode", "bypassMode", "outputSource",
                                 "fxSendSource", "noCabL", "noCabR"};
    const QStringList midiIo = stageIoNew + QStringList{"auxVol"};
    const QStringList usbAll = {"rec12", "rec34", "rec56", "rec78", "monitor", "usbUnbal", "usbBal", "usbFxSend"};
    const QStringList usbStomp = {"rec12", "rec34", "rec56", "rec78", "monitor", "usbOutput", "usbFxSend"};
    const QStringList midiStage = {"inSource", "inChannel", "inChannelBt", "inChannelUsb", "outChannel",
                                   "outChannelUsb", "clockSource", "clockOut", "clockOutUsb"};
    const QStringList midiOther = {"inSource-map", "inChannel", "inChannelUsb", "outChannel",
                                   "outChannelUsb", "clockSource", "clockOut", "clockOutUsb"};
    // Firmware changes the rows only for the Stage's input/output page, where V1.0.4 adds noCabL
    // and noCabR. B1.0.3 and an unreadable version count as old there. The other two variants show
    // the same rows for all four strings.
    const Case cases[] = {
        {kStage, "V1.0.3", stageIoOld, usbAll, midiStage},   {kStage, "V1.0.4", stageIoNew, usbAll, midiStage},
        {kStage, "B1.0.3", stageIoOld, usbAll, midiStage},   {kStage, "garbage", stageIoOld, usbAll, midiStage},
        {kStomp, "V1.0.3", stompIo, usbStomp, midiOther},    {kStomp, "V1.0.4", stompIo, usbStomp, midiOther},
        {kStomp, "B1.0.3", stompIo, usbStomp, midiOther},    {kStomp, "garbage", stompIo, usbStomp, midiOther},
        {kMidi, "V1.0.3", midiIo, usbAll, midiOther},        {kMidi, "V1.0.4", midiIo, usbAll, midiOther},
        {kMidi, "B1.0.3", midiIo, usbAll, midiOther},        {kMidi, "garbage", midiIo, usbAll, midiOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.device + " " + c.firmware).toStdString());
        // The row functions receive no device or firmware, only the Context, so the variant has to
        // be set before ctx() is called.
        useVariant(c.device, c.firmware);
        EXPECT_EQ(keys(inputOutputRows(ctx())), c.io);
        EXPECT_EQ(keys(usbAudioRows(ctx())), c.usb);
        EXPECT_EQ(keys(midiRows(ctx())), c.midi);
    }
    useVariant(kStomp);
    const auto midi = midiRows(ctx());
    for (const char* k : {"inChannel", "outChannel", "clockOut"})
        EXPECT_TRUE(row(midi, k)->title.endsWith("(DIN)")) << k;
    useVariant(kStage);
    EXPECT_TRUE(row(midiRows(ctx()), "inChannel")->title.endsWith("(TRS)"));
}

// Every drop-down and switch of the three pages writes its one item: address
// and byte, stored in the mirror first.
TEST(SettingsPageRows, EveryChoiceWritesItsItemAtOnce)
{
    for (const QString& device : {kStage, kStomp, kMidi}) {
        SCOPED_TRACE(device.toStdString());
        useVariant(device);
        // The list of function pointers deduces one type, so the three row functions must keep
        // identical signatures for this loop to compile.
        for (auto rowsOf : {&inputOutputRows, &usbAudioRows, &midiRows}) {
            int rebuilds = 0;
            for (const SettingRow& r : rowsOf(ctx(&rebuilds))) {
                SCOPED_TRACE(r.key.toStdString());
                // A new link for each row, together with the counter reset below, makes the counts
                // after the choice belong to this row alone.
                CapturedLink link;
                rebuilds = 0;
                int expected = 1;
                if (r.kind == SettingRow::Kind::Slider) {
                    // The fraction shows that the handler cuts toward zero instead of rounding
                    // down. With a minimum of -61 the slide is to -59.3, which must store -59 and
                    // not -60.
                    r.onSlide(r.min + 1.7);
                    expected = int(std::trunc(r.min + 1.7));
                } else if (r.kind == SettingRow::Kind::DropDownMap) {
                    // A mapped drop-down is given the stored value of the chosen text, not its
                    // position. The last offered text stands for 3.
                    r.onChoose(r.map.value(DownboxRules::offered(r.options).last()));
                    expected = 3;
                } else {
                    // For most rows position 1 is also the value sent. The combined right input is
                    // the exception: its second option is stored as 3.
                    r.onChoose(1);
                    if (r.key == "inputModeR-combo")
                        expected = 3;
                }
                // Stops here when nothing was sent, because first() below needs a non-empty list.
                ASSERT_EQ(link.writes().size(), 1);
                EXPECT_EQ(link.writes().first(), (SentMessage{PresetLink::Write, r.address, bytes({expected})}));
                // Looking the field up by address gives a pointer to the mirror's own integer, so
                // the loop can check what was stored without knowing which field belongs to which
                // row.
                int* field = GlobalDataStruct::sharedInstance().itemField(r.address);
                ASSERT_NE(field, nullptr);
                EXPECT_EQ(*field, expected);
                // On these pages only the two switch kinds ask for a redraw. A drop-down or slider
                // must not, even though it has just changed the mirror.
                const bool redraws = r.kind == SettingRow::Kind::Switch || r.kind == SettingRow::Kind::ClockSwitch;
                EXPECT_EQ(rebuilds, redraws ? 1 : 0);
            }
        }
    }
}

// The message every row writes, by the title the user sees, on every page and
// every variant: the addresses as the pages' tables give them, not as the row
// tables under test hold them. A row found on a page but missing here fails.
TEST(SettingsPageRows, EveryRowWritesTheAddressOfItsTitle)
{
    // Titles are held as untranslated keys and pass through vnTr only when compared, so the check
    // follows the language in use.
    struct Expected {
        const char* title;  // "" where the variant decides the title (checked below)
        quint32 address;
        int payloadIndex;   // the int16 index leading the payload of the jack rows, or -1
    };
    // The lookup goes from the rows shown to the table, so an entry whose row is not on the page
    // is never tried. One example is inputModeR, which a later test finds when kanotrs is 1.
    const QHash<QString, Expected> io = {
        {"inputModeL", {"Input Mode (L)", 0x00010001, -1}},
        {"inputModeR", {"Input Mode (R)", 0x00010002, -1}},
        {"inputModeR-combo", {"Input Mode (R)", 0x00010002, -1}},
        {"phantomPower", {"48V(R)", 0x0001000A, -1}},
        {"unbalOut", {"Unbalanced Output", 0x00010003, -1}},
        {"balOut", {"Balanced Output", 0x00010004, -1}},
        {"outputMode", {"Output Level", 0x0001000E, -1}},
        {"bypassMode", {"Bypass Mode", 0x00010009, -1}},
        {"unbalSource", {"Unbalanced Source", 0x00010007, -1}},
        {"balSource", {"Balanced Source", 0x0001000B, -1}},
        {"outputSource", {"Output Source ", 0x0001000F, -1}},
        {"fxSendSource", {"FX Send Source", 0x00010008, -1}},
        {"powerOnMode", {"Power-On Mode", 0x0001000C, -1}},
        {"noCabL", {"No Cab Mode(L)", 0x00010010, -1}},
        {"noCabR", {"No Cab Mode(R)", 0x00010011, -1}},
        {"auxVol", {"Aux in level", 0x00010012, -1}},
    };
    const QHash<QString, Expected> usb = {
        {"rec12", {"Rec Level (1/2)", 0x00020001, -1}},     {"rec34", {"Rec Level (3/4)", 0x00020002, -1}},
        {"rec56", {"Rec Level (5/6)", 0x00020003, -1}},     {"rec78", {"Rec Level (7/8)", 0x00020004, -1}},
        {"monitor", {"Monitor Level", 0x00020005, -1}},     {"usbUnbal", {"Unbalanced Source", 0x00020006, -1}},
        {"usbBal", {"Balanced Source", 0x00020008, -1}},    {"usbOutput", {"Output Source ", 0x00020009, -1}},
        {"usbFxSend", {"FX Send Source", 0x00020007, -1}},
    };
    const QHash<QString, Expected> midi = {
        {"inSource", {"MIDI In Source", 0x00060001, -1}},
        {"inSource-map", {"MIDI In Source", 0x00060001, -1}},
        {"inChannel", {"", 0x00060002, -1}},  // "Input Channel " + port suffix
        {"inChannelBt", {"Input Channel (Bluetooth)", 0x00060009, -1}},
        {"inChannelUsb", {"Input Channel (USB)", 0x00060003, -1}},
        {"outChannel", {"", 0x00060004, -1}},  // "Output Channel " + port suffix
        {"outChannelUsb", {"Output Channel (USB)", 0x00060005, -1}},
        {"clockSource", {"Clock Source", 0x00060008, -1}},
        {"clockOut", {"", 0x00060006, -1}},  // "Clock Out " + port suffix
        {"clockOutUsb", {"Clock Out (USB)", 0x00060007, -1}},
    };
    // Several rows share one address and differ only in the index at the start of the payload.
    // Single rows are indexed by jack, so EXT FS3 has index 1 there. Dual rows take two entries
    // per jack, so the same title has index 2.
    const QHash<QString, Expected> controls = {
        {"unitMode", {"Unit Mode", 0x00080003, -1}},
        {"patchFsFunc", {"PATCH FS FUNC", 0x00070005, -1}},
        {"bankSelect", {"Bank Select Mode", 0x00080004, -1}},
        {"autoCab", {"Auto Cab Match", 0x00080001, -1}},
        {"jack0", {"", 0x00070001, 0}},  // "EXP/CTRL 1 Function" on the Stage, else "EXP/CTRL Function"
        {"single0", {"EXT FS1", 0x00070002, 0}},
        {"dual0", {"EXT FS1", 0x00070003, 0}},
        {"dual1", {"EXT FS2", 0x00070003, 1}},
        {"jack1", {"EXP/CTRL 2 Function", 0x00070001, 1}},
        {"single1", {"EXT FS3", 0x00070002, 1}},
        {"dual2", {"EXT FS3", 0x00070003, 2}},
        {"dual3", {"EXT FS4", 0x00070003, 3}},
    };
    const QHash<QString, Expected> display = {
        {"language", {"Language", 0x00080005, -1}},
        {"color", {"Color", 0x00080006, -1}},
        {"displayTime", {"Display Time", 0x00080007, -1}},
        {"ledStrip", {"LED Strip", 0x0008000B, -1}},
        {"brightness", {"Brightness", 0x0008000A, -1}},
    };

    // One choice on a row: what it wrote.
    auto choose = [](const SettingRow& r) {
        // The link lives for this one choice, and the messages are returned as a copy, so they
        // outlast it and hold nothing from other rows.
        CapturedLink link;
        switch (r.kind) {
        case SettingRow::Kind::Slider: r.onSlide(r.min + 1); break;
        case SettingRow::Kind::DropDownMap: r.onChoose(r.map.value(DownboxRules::offered(r.options).last())); break;
        // A color row takes the color's id, not its position in the palette, so 1 would not be a
        // fitting argument here.
        case SettingRow::Kind::Colors: r.onChoose(0xFF4F78FF); break;
        default: r.onChoose(1); break;
        }
        return link.writes();
    };
    // Counts the rows actually tried, so that pages coming back empty cannot pass unnoticed. The
    // floor at the end is loose: the MIDI unit alone brings 13 + 8 + 8 = 29 rows before its
    // controls and display pages.
    int checked = 0;
    // An ASSERT that fails leaves only this lambda, so the remaining rows of the page are skipped
    // while the other pages still run. The rows were built before the loop, so a choice on one row
    // changes the mirror but not the list being walked.
    auto checkPage = [&](const QList<SettingRow>& rows, const QHash<QString, Expected>& table) {
        for (const SettingRow& r : rows) {
            // Notes have no entry in the tables, and pictures keep their choices in groups, which
            // are tried at the end of each variant.
            if (r.kind == SettingRow::Kind::Note || r.kind == SettingRow::Kind::Pictures)
                continue;
            SCOPED_TRACE(r.key.toStdString());
            // This has to stop the page: for an unknown key, value() would return an Expected with
            // a null title, and the test of its first character would dereference it.
            ASSERT_TRUE(table.contains(r.key)) << "a row this test does not know";
            const Expected e = table.value(r.key);
            if (*e.title) {
                // The whole text is compared, so the trailing space in "Output Source " counts.
                EXPECT_EQ(r.title, vnTr(QString::fromUtf8(e.title)));
            }
            const auto written = choose(r);
            ASSERT_EQ(written.size(), 1);
            EXPECT_EQ(written.first().address, e.address) << "0x" << QString::number(written.first().address, 16).toStdString();
            if (e.payloadIndex >= 0) {
                // The index is a 16-bit number with its low byte first, so index 3 leads the
                // payload as 3, 0. The size is checked first so that a short payload fails
                // clearly.
                ASSERT_GE(written.first().payload.size(), 2);
                EXPECT_EQ(written.first().payload.left(2), bytes({e.payloadIndex, 0}));
            }
            ++checked;
        }
    };

    struct Variant {
        QString device;
        QString firmware;
        QString suffix;
    };
    // The Stage runs with two firmwares because its rows change at V1.0.4: the no-cab rows appear
    // and unitMode gives way to patchFsFunc. One run alone would leave one of those top rows
    // untried.
    const Variant variants[] = {{kStage, "V1.0.3", "(TRS)"}, {kStage, "V1.0.4", "(TRS)"}, {kStomp, "V1.0.4", "(DIN)"},
                                {kMidi, "V1.0.4", "(DIN)"}};
    for (const Variant& v : variants) {
        SCOPED_TRACE((v.device + " " + v.firmware).toStdString());
        useVariant(v.device, v.firmware);
        checkPage(inputOutputRows(ctx()), io);
        checkPage(usbAudioRows(ctx()), usb);
        const auto midiRowsShown = midiRows(ctx());
        checkPage(midiRowsShown, midi);
        // The suffix is joined on after translation. The key handed to vnTr therefore keeps its
        // trailing space and does not contain the port.
        EXPECT_EQ(row(midiRowsShown, "inChannel")->title, vnTr("Input Channel ") + v.suffix);
        EXPECT_EQ(row(midiRowsShown, "outChannel")->title, vnTr("Output Channel ") + v.suffix);
        EXPECT_EQ(row(midiRowsShown, "clockOut")->title, vnTr("Clock Out ") + v.suffix);
        checkPage(displayRows(ctx()), display);

        // The controls page with every kind of jack row: one jack on one
        // switch and the other on two, then the other way round.
        const int jacks = v.device == kStage ? 2 : 1;
        // With modes 1, 2 the Stage shows single0, dual2 and dual3; with 2, 1 it shows dual0,
        // dual1 and single1. Together they reach every switch row.
        for (const QList<int>& modes : {QList<int>{1, 2}, QList<int>{2, 1}}) {
            // A variant with one jack keeps only the first mode, 1 and then 2. Setting the modes
            // on each pass also undoes what the previous checkPage call chose on the jack rows.
            GlobalDataStruct::sharedInstance().exp.expCtrlMode = modes.mid(0, jacks);
            checkPage(controlRows(ctx()), controls);
        }
        EXPECT_EQ(row(controlRows(ctx()), "jack0")->title,
                  vnTr(v.device == kStage ? "EXP/CTRL 1 Function" : "EXP/CTRL Function"));

        // The display pictures: Patch Mode and Stomp Mode.
        const OwnedRow pictures = row(displayRows(ctx()), "pictures");
        // The loop below indexes both groups, so a wrong count must end the test here.
        ASSERT_EQ(pictures->groups.size(), 2);
        const quint32 pictureAddresses[2] = {0x00080002, 0x0008000D};
        for (int g = 0; g < 2; ++g) {
            CapturedLink link;
            pictures->groups.at(g).onChoose(1);
            ASSERT_EQ(link.writes().size(), 1);
            EXPECT_EQ(link.writes().first().address, pictureAddresses[g]) << g;
        }
    }
    // Every row of the four variants was tried.
    EXPECT_GE(checked, 4 * 30);
}

TEST(SettingsPageRows, SamplesOfTheInputOutputUsbAndMidiPages)
{
    useVariant(kStage);
    GlobalDataStruct& d = GlobalDataStruct::sharedInstance();
    {
        CapturedLink link;
        const auto rows = inputOutputRows(ctx());
        const SettingRow* fx = row(rows, "fxSendSource");
        // This list has no gaps between position and value: "Dry" is at position 2, and 2 is the
        // byte sent.
        EXPECT_EQ(DownboxRules::positionOf(fx->options, "Dry"), 2);
        fx->onChoose(2);
        EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x00010008, bytes({2})}));
    }
    // The right input by its kind.
    d.io.kanotrs = 0;
    // The stored value 3 has two meanings. With kanotrs at 0 it reads as line input on the
    // combined row; with kanotrs at 1, further down, the row inputModeR shows the same 3 as
    // "Electric Guitar".
    d.io.inputModeR = 3;
    EXPECT_EQ(shownOf(*row(inputOutputRows(ctx()), "inputModeR-combo")), vnTr("Input Line"));
    {
        CapturedLink link;
        row(inputOutputRows(ctx()), "inputModeR-combo")->onChoose(0);
        EXPECT_EQ(link.writes().last().payload, bytes({0}));
    }
    d.io.kanotrs = 1;
    d.io.inputModeR = 3;
    EXPECT_EQ(shownOf(*row(inputOutputRows(ctx()), "inputModeR")), "Electric Guitar");

    // USB levels: -61 is "Mute"; the handler cuts the fraction.
    d.usbAudio.recLevel12 = -61;
    // Built after the level is set, because the row takes its value from the mirror at that
    // moment.
    const auto usb = usbAudioRows(ctx());
    EXPECT_EQ(row(usb, "rec12")->value, -61);
    EXPECT_EQ(row(usb, "rec12")->conversionId, "ValToStr_116");
    {
        CapturedLink link;
        // -12.7 becomes -12 and travels as one byte in two's complement: 256 - 12 = 244, or 0xF4.
        // In the same way -61 becomes 195, or 0xC3. The mirror keeps the signed number.
        row(usb, "rec12")->onSlide(-12.7);
        row(usb, "monitor")->onSlide(-61);
        EXPECT_EQ(link.writes().at(0), (SentMessage{PresetLink::Write, 0x00020001, bytes({0xF4})}));
        EXPECT_EQ(link.writes().at(1), (SentMessage{PresetLink::Write, 0x00020005, bytes({0xC3})}));
        EXPECT_EQ(d.usbAudio.recLevel12, -12);
    }
    d.usbAudio.fxSendSource = 7;
    EXPECT_EQ(shownOf(*row(usbAudioRows(ctx()), "usbFxSend")), "USB Out OFF");

    // MIDI channels: 16 is Omni, 17 shows channel 1 and writes nothing.
    d.midi.inChannelUsb = 16;
    // Channel positions start at 0, so "Omni" at 16 follows the sixteen numbered channels and is
    // sent as 0x10. A stored 17 lies past the end and falls back to the first option.
    d.midi.inChannel = 17;
    {
        CapturedLink link;
        const auto midi = midiRows(ctx());
        EXPECT_EQ(shownOf(*row(midi, "inChannelUsb")), "Omni");
        EXPECT_EQ(shownOf(*row(midi, "inChannel")), "1");
        // Building and showing the rows must not repair an out-of-range value on the device; only
        // a choice by the user sends something.
        EXPECT_TRUE(link.writes().isEmpty());
        row(midi, "inChannelUsb")->onChoose(DownboxRules::positionOf(row(midi, "inChannelUsb")->options, "Omni"));
        EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x00060003, bytes({0x10})}));
        row(midi, "clockSource")->onChoose(DownboxRules::positionOf(row(midi, "clockSource")->options, "External"));
        EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x00060008, bytes({3})}));
    }
    // Stage In Source 1 is "Bluetooth Only"; the MIDI unit shows it without offering it.
    d.midi.inSource = 1;
    EXPECT_EQ(shownOf(*row(midiRows(ctx()), "inSource")), "Bluetooth Only");
    // The reference d stays valid across the change of variant because it refers to the singleton.
    // The row has another key on this unit and is a mapped drop-down.
    useVariant(kMidi);
    d.midi.inSource = 1;
    OwnedRow in = row(midiRows(ctx()), "inSource-map");
    EXPECT_EQ(in->shownText, "Bluetooth Only");
    // The offered texts stand for 0, 2 and 3 in the checks below, with 1 left out. Positions and
    // stored values therefore drift apart, which is why this row goes through a map.
    EXPECT_FALSE(DownboxRules::offered(in->options).contains("Bluetooth Only"));
    // A value the map does not know shows the text that belongs to 0, unlike 1, which still has
    // its own name.
    d.midi.inSource = 9;
    EXPECT_EQ(row(midiRows(ctx()), "inSource-map")->shownText, "DIN Only");
    d.midi.inSource = 2;
    in = row(midiRows(ctx()), "inSource-map");
    EXPECT_EQ(in->shownText, vnTr("MIDI USB Only"));
    {
        CapturedLink link;
        // Both texts are turned into values by the row's map: "Mixed" sends 3 and "DIN Only" sends
        // 0.
        in->onChoose(in->map.value("Mixed"));
        in->onChoose(in->map.value("DIN Only"));
        EXPECT_EQ(link.writes().at(0).payload, bytes({3}));
        EXPECT_EQ(link.writes().at(1).payload, bytes({0}));
    }
    // A clock switch holding 5 turns on.
    d.midi.clockOutUsb = 5;
    {
        CapturedLink link;
        // The byte sent is the state asked for, not something worked out from the odd value in the
        // mirror.
        row(midiRows(ctx()), "clockOutUsb")->onChoose(1);
        EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x00060007, bytes({1})}));
    }
}

TEST(SettingsPageRows, ControlsTopRowFollowsVariantAndFirmware)
{
    struct Case {
        QString device, firmware, top;
    };
    // The Stage needs V1.0.4 for the newer top row, and a version that cannot be read counts as
    // old. The other variants have that row even with V1.0.3 or B1.0.3.
    const Case cases[] = {{kStage, "V1.0.3", "unitMode"},   {kStage, "B1.0.3", "unitMode"},
                          {kStage, "V1.0.4", "patchFsFunc"}, {kStage, "garbage", "unitMode"},
                          {kStomp, "V1.0.3", "patchFsFunc"}, {kMidi, "B1.0.3", "patchFsFunc"}};
    for (const Case& c : cases) {
        useVariant(c.device, c.firmware);
        EXPECT_EQ(controlRows(ctx()).first().key, c.top) << c.device.toStdString() << " " << c.firmware.toStdString();
    }
    useVariant(kStage, "V1.0.3");
    EXPECT_EQ(controlRows(ctx()).first().title, "Unit Mode");
    useVariant(kStage, "V1.0.4");
    EXPECT_EQ(controlRows(ctx()).first().title, "PATCH FS FUNC");
    EXPECT_EQ(keys(controlRows(ctx())), (QStringList{"patchFsFunc", "bankSelect", "autoCab", "jack0", "jack1"}));
    useVariant(kMidi);
    EXPECT_EQ(keys(controlRows(ctx())), (QStringList{"patchFsFunc", "bankSelect", "autoCab", "jack0"}));
    EXPECT_EQ(expString(kMidi), "EXP/CTRL Function");
    EXPECT_EQ(expList(kMidi).first(), "EXP 3");
    // The answer follows the device passed in, not the current variant, which is still the MIDI
    // unit here.
    EXPECT_EQ(expList(kStomp).first(), "EXP 1/2");
    // The index comes first and the value second, the same order as in the payloads of the jack
    // and switch rows.
    EXPECT_EQ(getSendValueWithIndex(1, 54), (QList<int>{1, 54}));
}

TEST(SettingsPageRows, ControlsWritesAndJackRows)
{
    useVariant(kStage);
    GlobalDataStruct& d = GlobalDataStruct::sharedInstance();
    int rebuilds = 0;
    {
        CapturedLink link;
        // The row is copied because the list is a temporary that ends with this statement; a
        // pointer or reference into it would dangle.
        const SettingRow top = controlRows(ctx()).first();
        top.onChoose(DownboxRules::positionOf(top.options, "Patch/Bypass"));
        // What is sent is the function's code, not its position in the list: 54 is 0x36, spread
        // over four bytes with the lowest first.
        EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x00070005, bytes({0x36, 0, 0, 0})}));
        EXPECT_EQ(d.exp.psFsClike, 54);
        EXPECT_EQ(shownOf(controlRows(ctx()).first()), "Patch/Bypass");
    }
    // Auto Cab Match holding 2 turns on and redraws.
    d.display.autoCabMatch = 2;
    {
        CapturedLink link;
        row(controlRows(ctx(&rebuilds)), "autoCab")->onChoose(1);
        EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x00080001, bytes({1})}));
        EXPECT_EQ(rebuilds, 1);
    }
    // Jack 1 Single -> Dual: the single row gives way to two rows from the dual list.
    d.exp.expCtrlMode = {1, 0};
    d.exp.extFsSingle = {60, 61};
    const QStringList tap = vn_functions::kFSTapListForDevice(kStage);
    // The mirror holds function codes, so the names are converted before they are stored. Entries
    // 0 and 1 belong to the first jack, 2 and 3 to the second.
    d.exp.extFsDual = {VNBaseDefine::getFsValueWithName(tap.at(2)), VNBaseDefine::getFsValueWithName(tap.at(3)), 0, 0};
    EXPECT_EQ(keys(controlRows(ctx())), (QStringList{"patchFsFunc", "bankSelect", "autoCab", "jack0", "single0", "jack1"}));
    {
        CapturedLink link;
        rebuilds = 0;
        row(controlRows(ctx(&rebuilds)), "jack0")->onChoose(2);
        // Two 16-bit numbers, low byte first: jack index 0, then mode 2. The redraw is needed
        // because a new mode changes which rows exist.
        EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x00070001, bytes({0, 0, 2, 0})}));
        EXPECT_EQ(rebuilds, 1);
    }
    // The earlier list still describes single mode. Only a rebuilt one shows the two switch rows,
    // filled from the dual list.
    auto rows = controlRows(ctx());
    EXPECT_EQ(keys(rows), (QStringList{"patchFsFunc", "bankSelect", "autoCab", "jack0", "dual0", "dual1", "jack1"}));
    EXPECT_EQ(row(rows, "dual0")->title, "EXT FS1");
    EXPECT_EQ(row(rows, "dual1")->title, "EXT FS2");
    EXPECT_EQ(shownOf(*row(rows, "dual0")), tap.at(2));
    EXPECT_EQ(shownOf(*row(rows, "dual1")), tap.at(3));
    {
        CapturedLink link;
        row(rows, "dual1")->onChoose(4);
        const int code = VNBaseDefine::getFsValueWithName(tap.at(4));
        // The payload is entry 1 followed by the code, split into low and high byte. A code of
        // 300, for example, would be sent as 0x2C, 0x01.
        EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x00070003, bytes({1, 0, code & 0xFF, code >> 8})}));
    }
    // Back to EXP: no switch rows; the stored functions stay.
    row(controlRows(ctx()), "jack0")->onChoose(0);
    EXPECT_EQ(keys(controlRows(ctx())), (QStringList{"patchFsFunc", "bankSelect", "autoCab", "jack0", "jack1"}));
    EXPECT_EQ(d.exp.extFsSingle, (QList<int>{60, 61}));
    // Jack 2 in mode 2 shows EXT FS3 and EXT FS4 from dual entries 2 and 3.
    d.exp.expCtrlMode = {0, 2};
    rows = controlRows(ctx());
    // The switch numbers belong to the jack and do not close up: the second jack's rows start at
    // EXT FS3 even though the first jack is in mode 0 and shows no switches.
    EXPECT_EQ(row(rows, "dual2")->title, "EXT FS3");
    EXPECT_EQ(row(rows, "dual3")->title, "EXT FS4");
}

// A mirrored list shorter than the rows read builds every row; short entries
// show the first option and write nothing.
TEST(SettingsPageRows, ShortControllerListsAndUnknownCodes)
{
    useVariant(kStage);
    GlobalDataStruct& d = GlobalDataStruct::sharedInstance();
    d.exp.expCtrlMode = {2};
    d.exp.extFsDual = {5};
    // No function has this code, so the top row falls back to its first option.
    d.exp.psFsClike = 999;
    // This link covers the building of the rows as well as both choices, so the check for no
    // writes applies to all of it.
    CapturedLink link;
    const auto rows = controlRows(ctx());
    EXPECT_EQ(keys(rows), (QStringList{"patchFsFunc", "bankSelect", "autoCab", "jack0", "dual0", "dual1", "jack1"}));
    // The mode list has one entry and the second jack has none. Its index is -1, which shows the
    // first option, "EXP".
    EXPECT_EQ(row(rows, "jack1")->index, -1);
    EXPECT_EQ(shownOf(*row(rows, "jack1")), "EXP");
    EXPECT_EQ(shownOf(*row(rows, "dual1")), vn_functions::kFSTapListForDevice(kStage).first());
    EXPECT_EQ(shownOf(rows.first()), "Patch");
    // A choice needs an entry to store into. Without one, nothing is sent and the list is not
    // lengthened, as the last check confirms.
    row(rows, "jack1")->onChoose(1);
    row(rows, "dual1")->onChoose(1);
    EXPECT_TRUE(link.writes().isEmpty());
    EXPECT_EQ(d.exp.expCtrlMode, (QList<int>{2}));
}

TEST(SettingsPageRows, DisplayRowsAndWrites)
{
    struct Case {
        QString device;
        bool led, brightness;
    };
    // The two display extras do not come as a pair: the MIDI unit has brightness but no LED strip,
    // and the Stomp has neither.
    for (const Case& c : {Case{kStage, true, true}, Case{kMidi, false, true}, Case{kStomp, false, false}}) {
        useVariant(c.device);
        const QStringList k = keys(displayRows(ctx()));
        EXPECT_EQ(k.contains("ledStrip"), c.led) << c.device.toStdString();
        EXPECT_EQ(k.contains("brightness"), c.brightness) << c.device.toStdString();
    }
    // Each call tries another variant, so together they cover the three name endings: _218, _253
    // and none.
    EXPECT_EQ(displayPatch1ImagePath(kStomp), "assets/image/global/global_settings_img_display_patch_1_218.png");
    EXPECT_EQ(displayFxImagePath(kMidi), "assets/image/global/global_settings_img_display_fxchain_253.png");
    EXPECT_EQ(displayStompImagePath(kStage), "assets/image/global/global_settings_img_display_stomp.png");

    useVariant(kStage);
    GlobalDataStruct& d = GlobalDataStruct::sharedInstance();
    d.display.colorIndex = 12;
    // The row's value is a color id, not the stored index. An index with no color behind it gives
    // -1, so nothing is marked as selected.
    EXPECT_EQ(row(displayRows(ctx()), "color")->value, -1);
    int rebuilds = 0;
    CapturedLink link;
    auto rows = displayRows(ctx(&rebuilds));
    row(rows, "color")->onChoose(0xFF4F78FF);
    // The id is turned back into its palette index, 2, for the message and the mirror. Unlike the
    // drop-downs of the first three pages, this choice asks for a redraw.
    EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x00080006, bytes({2})}));
    EXPECT_EQ(d.display.colorIndex, 2);
    EXPECT_EQ(rebuilds, 1);
    row(rows, "brightness")->onSlide(37.9);
    EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x0008000A, bytes({37})}));
    // The selected picture sends its value again.
    d.display.patchMode = 1;
    // Rebuilt so that the row knows picture 1 is already the current one. The choice must be sent
    // even though nothing changes.
    rows = displayRows(ctx());
    row(rows, "pictures")->groups.at(0).onChoose(1);
    EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x00080002, bytes({1})}));
    row(rows, "pictures")->groups.at(1).onChoose(1);
    EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x0008000D, bytes({1})}));
}

TEST(SettingsPageRows, NoticeRangesOfEachPage)
{
    // The upper bound belongs to the range: 0x12 is the address of auxVol, the highest on that
    // page, and 0x13 is already outside.
    EXPECT_TRUE(inRanges(inputOutputTraffic(), 0x00010012));
    EXPECT_FALSE(inRanges(inputOutputTraffic(), 0x00010013));
    EXPECT_TRUE(inRanges(usbAudioTraffic(), 0x00020009));
    EXPECT_FALSE(inRanges(usbAudioTraffic(), 0x0002000A));
    EXPECT_TRUE(inRanges(midiTraffic(), 0x00060000));
    // The controls page follows two address blocks, 0x0007 and 0x0008, and the second reaches the
    // address of the second picture group. The display page leaves the 0x0007 block out.
    EXPECT_TRUE(inRanges(controlsTraffic(), 0x0008000D));
    EXPECT_TRUE(inRanges(controlsTraffic(), 0x00070005));
    EXPECT_FALSE(inRanges(controlsTraffic(), 0x00070006));
    EXPECT_FALSE(inRanges(displayTraffic(), 0x00070001));
}

TEST(GlobalMenu, TitlesIconsAndDots)
{
    EXPECT_EQ(GlobalControllerWidget::entryTitles().size(), 10);
    EXPECT_EQ(GlobalControllerWidget::entryTitles().at(8), "Software Settings");
    EXPECT_EQ(GlobalControllerWidget::entryIcons().at(0), "assets/image/global/global_settings_icon_in&out.png");
    // The first flag governs the dot on entry 8 and the second the dot on entry 9. With only the
    // second set, entry 8 must stay plain, so the flags cannot be swapped unnoticed.
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(GlobalControllerWidget::entryShowsDot(i, false, false));
        EXPECT_EQ(GlobalControllerWidget::entryShowsDot(i, true, true), i == 8 || i == 9);
        EXPECT_EQ(GlobalControllerWidget::entryShowsDot(i, false, true), i == 9);
    }
}

TEST(SoftwareSettings, StoredValuesOutsideTheirListsShowTheDefaults)
{
    EXPECT_EQ(SoftwareSetWidget::languagePosition("zh"), 1);
    // Only the exact code "zh" matches. A longer code or other letter case falls back to position
    // 0, like an unknown or empty one.
    for (const char* v : {"en", "fr", "", "zh_CN", "ZH"})
        EXPECT_EQ(SoftwareSetWidget::languagePosition(v), 0) << v;
    EXPECT_EQ(SoftwareSetWidget::shownFontSize(2), 2);
    // Out-of-range sizes go to the default, 1, and are not clamped: 7 does not become the largest
    // size, nor -1 the smallest.
    EXPECT_EQ(SoftwareSetWidget::shownFontSize(7), 1);
    EXPECT_EQ(SoftwareSetWidget::shownFontSize(-1), 1);
    // The ids are 64-bit because 0xFF4F78FF does not fit a signed 32-bit integer, where it would
    // turn negative.
    EXPECT_EQ(SoftwareSetWidget::shownColor(0xFF4F78FFLL), 0xFF4F78FFLL);
    EXPECT_EQ(SoftwareSetWidget::shownColor(0x12345678LL), AppPreferences::kDefaultColorId);
    EXPECT_EQ(SoftwareSetWidget::shownColor(-1), AppPreferences::kDefaultColorId);
}

TEST(FactoryReset, PatchRangeTextsPerVariant)
{
    EXPECT_EQ(FactoryResetWidget::getResetText(kStomp), "This operation will reset P00-1~P32-3 to factory patches.");
    EXPECT_EQ(FactoryResetWidget::getResetText(kMidi), "This operation will reset P01-1~P31-4 to factory patches.");
    EXPECT_EQ(FactoryResetWidget::getResetTipText(kStage),
              "This operation will reset P01-1~P25-5 to factory patches. Do you want to continue?");
    // An unknown device name gets the Stage's text, so the result is never empty.
    EXPECT_EQ(FactoryResetWidget::getResetText("other"), FactoryResetWidget::getResetText(kStage));
}

TEST(WebLinks, OnlyAnHttpsHostMakesALink)
{
    struct Case {
        const char* host;
        const char* url;
    };
    // A host is accepted only with https, a non-empty name and no query or fragment. A trailing
    // slash is absorbed, so the last two cases give the same link with a single slash before the
    // path.
    const Case cases[] = {{"", ""},
                          {"http://vantor.example", ""},
                          {"file:///etc", ""},
                          {"https://", ""},
                          {"https://vantor.example?x=1", ""},
                          // A bare "?" or "#" would move the page's path into the query or fragment.
                          {"https://vantor.example?", ""},
                          {"https://vantor.example#", ""},
                          {"https://vantor.example/?", ""},
                          {"https://vantor.example", "https://vantor.example/about?type=1"},
                          {"https://vantor.example/", "https://vantor.example/about?type=1"}};
    for (const Case& c : cases) {
        WebLinks::setHostForTest(QString::fromLatin1(c.host));
        EXPECT_EQ(WebLinks::url("/about?type=1").toString(), QString::fromLatin1(c.url)) << c.host;
    }
    QList<QUrl> launched;
    WebLinks::setLauncher([&](const QUrl& u) {
        launched << u;
        return false;
    });
    WebLinks::setHostForTest("");
    EXPECT_FALSE(WebLinks::open("/news"));
    // Without a usable host, open() gives up before reaching the launcher.
    EXPECT_TRUE(launched.isEmpty());
    WebLinks::setHostForTest("https://vantor.example");
    EXPECT_FALSE(WebLinks::open("/news"));  // the launch failed: logged, nothing else
    // Exactly one entry shows that the link was handed over once and not tried again after the
    // failure.
    EXPECT_EQ(launched, (QList<QUrl>{QUrl("https://vantor.example/news")}));
    // Launcher and host outlast the test, so both are reset here. Otherwise a later open() could
    // call a lambda whose list no longer exists.
    WebLinks::setLauncher({});
    WebLinks::setHostForTest(QString());
}
