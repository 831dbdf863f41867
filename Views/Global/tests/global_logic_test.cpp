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

Context ctx(int* rebuilds = nullptr)
{
    return current([rebuilds] {
        if (rebuilds)
            ++*rebuilds;
    });
}

QStringList keys(const QList<SettingRow>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << r.key;
    return out;
}

const SettingRow* row(const QList<SettingRow>& rows, const QString& key)
{
    for (const auto& r : rows)
        if (r.key == key)
            return &r;
    return nullptr;
}

// A row of a temporary list, held by value so that it cannot dangle.
struct OwnedRow {
    SettingRow r;
    const SettingRow* operator->() const { return &r; }
    const SettingRow& operator*() const { return r; }
};
OwnedRow row(QList<SettingRow>&& rows, const QString& key)
{
    const SettingRow* found = row(rows, key);
    if (!found)
        ADD_FAILURE() << "no row " << key.toStdString();
    return {found ? *found : SettingRow()};
}

QString shownOf(const SettingRow& r)
{
    return r.kind == SettingRow::Kind::DropDownMap ? r.shownText : DownboxRules::shown(r.options, r.index);
}

}  // namespace

TEST(DownboxRules, OfferedShownAndChosenPositions)
{
    const QStringList withGap = {"A", "", "B"};
    EXPECT_EQ(DownboxRules::offered(withGap), (QStringList{"A", "B"}));
    EXPECT_EQ(DownboxRules::shown(withGap, 1), "B");
    EXPECT_EQ(DownboxRules::positionOf(withGap, "B"), 1);
    struct Case {
        QStringList options;
        int index;
        QString shown;
    };
    const Case cases[] = {{{"A", "B"}, 5, "A"}, {{"A", "B"}, -1, "A"}, {{"A", "B"}, -2, "A"}, {{}, 0, ""}, {{"", ""}, 0, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(DownboxRules::shown(c.options, c.index), c.shown) << c.index;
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
        for (auto rowsOf : {&inputOutputRows, &usbAudioRows, &midiRows}) {
            int rebuilds = 0;
            for (const SettingRow& r : rowsOf(ctx(&rebuilds))) {
                SCOPED_TRACE(r.key.toStdString());
                CapturedLink link;
                rebuilds = 0;
                int expected = 1;
                if (r.kind == SettingRow::Kind::Slider) {
                    r.onSlide(r.min + 1.7);
                    expected = int(std::trunc(r.min + 1.7));
                } else if (r.kind == SettingRow::Kind::DropDownMap) {
                    r.onChoose(r.map.value(DownboxRules::offered(r.options).last()));
                    expected = 3;
                } else {
                    r.onChoose(1);
                    if (r.key == "inputModeR-combo")
                        expected = 3;
                }
                ASSERT_EQ(link.writes().size(), 1);
                EXPECT_EQ(link.writes().first(), (SentMessage{PresetLink::Write, r.address, bytes({expected})}));
                int* field = GlobalDataStruct::sharedInstance().itemField(r.address);
                ASSERT_NE(field, nullptr);
                EXPECT_EQ(*field, expected);
                const bool redraws = r.kind == SettingRow::Kind::Switch || r.kind == SettingRow::Kind::ClockSwitch;
                EXPECT_EQ(rebuilds, redraws ? 1 : 0);
            }
        }
    }
}

TEST(SettingsPageRows, SamplesOfTheInputOutputUsbAndMidiPages)
{
    useVariant(kStage);
    GlobalDataStruct& d = GlobalDataStruct::sharedInstance();
    {
        CapturedLink link;
        const auto rows = inputOutputRows(ctx());
        const SettingRow* fx = row(rows, "fxSendSource");
        EXPECT_EQ(DownboxRules::positionOf(fx->options, "Dry"), 2);
        fx->onChoose(2);
        EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x00010008, bytes({2})}));
    }
    // The right input by its kind.
    d.io.kanotrs = 0;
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
    const auto usb = usbAudioRows(ctx());
    EXPECT_EQ(row(usb, "rec12")->value, -61);
    EXPECT_EQ(row(usb, "rec12")->conversionId, "ValToStr_116");
    {
        CapturedLink link;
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
    d.midi.inChannel = 17;
    {
        CapturedLink link;
        const auto midi = midiRows(ctx());
        EXPECT_EQ(shownOf(*row(midi, "inChannelUsb")), "Omni");
        EXPECT_EQ(shownOf(*row(midi, "inChannel")), "1");
        EXPECT_TRUE(link.writes().isEmpty());
        row(midi, "inChannelUsb")->onChoose(DownboxRules::positionOf(row(midi, "inChannelUsb")->options, "Omni"));
        EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x00060003, bytes({0x10})}));
        row(midi, "clockSource")->onChoose(DownboxRules::positionOf(row(midi, "clockSource")->options, "External"));
        EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x00060008, bytes({3})}));
    }
    // Stage In Source 1 is "Bluetooth Only"; the MIDI unit shows it without offering it.
    d.midi.inSource = 1;
    EXPECT_EQ(shownOf(*row(midiRows(ctx()), "inSource")), "Bluetooth Only");
    useVariant(kMidi);
    d.midi.inSource = 1;
    OwnedRow in = row(midiRows(ctx()), "inSource-map");
    EXPECT_EQ(in->shownText, "Bluetooth Only");
    EXPECT_FALSE(DownboxRules::offered(in->options).contains("Bluetooth Only"));
    d.midi.inSource = 9;
    EXPECT_EQ(row(midiRows(ctx()), "inSource-map")->shownText, "DIN Only");
    d.midi.inSource = 2;
    in = row(midiRows(ctx()), "inSource-map");
    EXPECT_EQ(in->shownText, vnTr("MIDI USB Only"));
    {
        CapturedLink link;
        in->onChoose(in->map.value("Mixed"));
        in->onChoose(in->map.value("DIN Only"));
        EXPECT_EQ(link.writes().at(0).payload, bytes({3}));
        EXPECT_EQ(link.writes().at(1).payload, bytes({0}));
    }
    // A clock switch holding 5 turns on.
    d.midi.clockOutUsb = 5;
    {
        CapturedLink link;
        row(midiRows(ctx()), "clockOutUsb")->onChoose(1);
        EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x00060007, bytes({1})}));
    }
}

TEST(SettingsPageRows, ControlsTopRowFollowsVariantAndFirmware)
{
    struct Case {
        QString device, firmware, top;
    };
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
    EXPECT_EQ(expList(kStomp).first(), "EXP 1/2");
    EXPECT_EQ(getSendValueWithIndex(1, 54), (QList<int>{1, 54}));
}

TEST(SettingsPageRows, ControlsWritesAndJackRows)
{
    useVariant(kStage);
    GlobalDataStruct& d = GlobalDataStruct::sharedInstance();
    int rebuilds = 0;
    {
        CapturedLink link;
        const SettingRow top = controlRows(ctx()).first();
        top.onChoose(DownboxRules::positionOf(top.options, "Patch/Bypass"));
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
    d.exp.extFsDual = {VNBaseDefine::getFsValueWithName(tap.at(2)), VNBaseDefine::getFsValueWithName(tap.at(3)), 0, 0};
    EXPECT_EQ(keys(controlRows(ctx())), (QStringList{"patchFsFunc", "bankSelect", "autoCab", "jack0", "single0", "jack1"}));
    {
        CapturedLink link;
        rebuilds = 0;
        row(controlRows(ctx(&rebuilds)), "jack0")->onChoose(2);
        EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x00070001, bytes({0, 0, 2, 0})}));
        EXPECT_EQ(rebuilds, 1);
    }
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
        EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x00070003, bytes({1, 0, code & 0xFF, code >> 8})}));
    }
    // Back to EXP: no switch rows; the stored functions stay.
    row(controlRows(ctx()), "jack0")->onChoose(0);
    EXPECT_EQ(keys(controlRows(ctx())), (QStringList{"patchFsFunc", "bankSelect", "autoCab", "jack0", "jack1"}));
    EXPECT_EQ(d.exp.extFsSingle, (QList<int>{60, 61}));
    // Jack 2 in mode 2 shows EXT FS3 and EXT FS4 from dual entries 2 and 3.
    d.exp.expCtrlMode = {0, 2};
    rows = controlRows(ctx());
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
    d.exp.psFsClike = 999;
    CapturedLink link;
    const auto rows = controlRows(ctx());
    EXPECT_EQ(keys(rows), (QStringList{"patchFsFunc", "bankSelect", "autoCab", "jack0", "dual0", "dual1", "jack1"}));
    EXPECT_EQ(row(rows, "jack1")->index, -1);
    EXPECT_EQ(shownOf(*row(rows, "jack1")), "EXP");
    EXPECT_EQ(shownOf(*row(rows, "dual1")), vn_functions::kFSTapListForDevice(kStage).first());
    EXPECT_EQ(shownOf(rows.first()), "Patch");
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
    for (const Case& c : {Case{kStage, true, true}, Case{kMidi, false, true}, Case{kStomp, false, false}}) {
        useVariant(c.device);
        const QStringList k = keys(displayRows(ctx()));
        EXPECT_EQ(k.contains("ledStrip"), c.led) << c.device.toStdString();
        EXPECT_EQ(k.contains("brightness"), c.brightness) << c.device.toStdString();
    }
    EXPECT_EQ(displayPatch1ImagePath(kStomp), "assets/image/global/global_settings_img_display_patch_1_218.png");
    EXPECT_EQ(displayFxImagePath(kMidi), "assets/image/global/global_settings_img_display_fxchain_253.png");
    EXPECT_EQ(displayStompImagePath(kStage), "assets/image/global/global_settings_img_display_stomp.png");

    useVariant(kStage);
    GlobalDataStruct& d = GlobalDataStruct::sharedInstance();
    d.display.colorIndex = 12;
    EXPECT_EQ(row(displayRows(ctx()), "color")->value, -1);
    int rebuilds = 0;
    CapturedLink link;
    auto rows = displayRows(ctx(&rebuilds));
    row(rows, "color")->onChoose(0xFF4F78FF);
    EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x00080006, bytes({2})}));
    EXPECT_EQ(d.display.colorIndex, 2);
    EXPECT_EQ(rebuilds, 1);
    row(rows, "brightness")->onSlide(37.9);
    EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x0008000A, bytes({37})}));
    // The selected picture sends its value again.
    d.display.patchMode = 1;
    rows = displayRows(ctx());
    row(rows, "pictures")->groups.at(0).onChoose(1);
    EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x00080002, bytes({1})}));
    row(rows, "pictures")->groups.at(1).onChoose(1);
    EXPECT_EQ(link.writes().last(), (SentMessage{PresetLink::Write, 0x0008000D, bytes({1})}));
}

TEST(SettingsPageRows, NoticeRangesOfEachPage)
{
    EXPECT_TRUE(inRanges(inputOutputTraffic(), 0x00010012));
    EXPECT_FALSE(inRanges(inputOutputTraffic(), 0x00010013));
    EXPECT_TRUE(inRanges(usbAudioTraffic(), 0x00020009));
    EXPECT_FALSE(inRanges(usbAudioTraffic(), 0x0002000A));
    EXPECT_TRUE(inRanges(midiTraffic(), 0x00060000));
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
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(GlobalControllerWidget::entryShowsDot(i, false, false));
        EXPECT_EQ(GlobalControllerWidget::entryShowsDot(i, true, true), i == 8 || i == 9);
        EXPECT_EQ(GlobalControllerWidget::entryShowsDot(i, false, true), i == 9);
    }
}

TEST(SoftwareSettings, StoredValuesOutsideTheirListsShowTheDefaults)
{
    EXPECT_EQ(SoftwareSetWidget::languagePosition("zh"), 1);
    for (const char* v : {"en", "fr", "", "zh_CN", "ZH"})
        EXPECT_EQ(SoftwareSetWidget::languagePosition(v), 0) << v;
    EXPECT_EQ(SoftwareSetWidget::shownFontSize(2), 2);
    EXPECT_EQ(SoftwareSetWidget::shownFontSize(7), 1);
    EXPECT_EQ(SoftwareSetWidget::shownFontSize(-1), 1);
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
    EXPECT_EQ(FactoryResetWidget::getResetText("other"), FactoryResetWidget::getResetText(kStage));
}

TEST(WebLinks, OnlyAnHttpsHostMakesALink)
{
    struct Case {
        const char* host;
        const char* url;
    };
    const Case cases[] = {{"", ""},
                          {"http://vantor.example", ""},
                          {"file:///etc", ""},
                          {"https://", ""},
                          {"https://vantor.example?x=1", ""},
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
    EXPECT_TRUE(launched.isEmpty());
    WebLinks::setHostForTest("https://vantor.example");
    EXPECT_FALSE(WebLinks::open("/news"));  // the launch failed: logged, nothing else
    EXPECT_EQ(launched, (QList<QUrl>{QUrl("https://vantor.example/news")}));
    WebLinks::setLauncher({});
    WebLinks::setHostForTest(QString());
}
