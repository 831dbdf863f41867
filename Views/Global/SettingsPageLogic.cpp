/*
 * Turns the mirrored global settings of the connected unit into lists of SettingRow, one list for
 * each settings page. current() gathers the device name, firmware, live data and redraw callback
 * into a Context, and a page's row function reads its values from there. A choice travels the
 * other way: the row's handler writes the mirrored field first, then sends the value, and asks for
 * a rebuild where the rows must be drawn again. The traffic ranges let a page decide through
 * inRanges whether an address concerns it, so the address of a new row has to lie inside them.
 */
#include "Views/Global/SettingsPageLogic.h"

#include "model/VNBaseDefine.h"
#include "model/global/GlobalDataStruct.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"

namespace SettingsPageLogic {

namespace {

// The device name is compared whole with these texts, so case and spacing must match exactly. A
// name equal to none of them gets the rows that are not tied to one unit.
const QString kStage = QStringLiteral("Corvane II Stage");
const QString kStomp = QStringLiteral("Corvane II Stomp");
const QString kMidi = QStringLiteral("Corvane II MIDI");

// Each text is read as UTF-8 and translated at the time of the call, and the input order is kept.
// Callers rely on that order, because the position of an option is often the stored value.
QStringList translated(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* t : texts)
        out << vnTr(QString::fromUtf8(t));
    return out;
}

// A drop-down over a one-byte item whose position is its value.
SettingRow byteDrop(const Context& c, const QString& key, const QString& title, const QStringList& options,
                    int* field, quint32 address, double width = 200, double gap = 15)
{
    // Position and value agree only while no option is empty. Positions count offered texts, so an
    // empty one would shift every option after it.
    SettingRow r;
    r.key = key;
    r.kind = SettingRow::Kind::DropDown;
    r.title = title;
    r.options = options;
    // The stored number is not checked here. Under DownboxRules::shown a number outside the
    // options displays the first text, while the field itself stays unchanged until a choice is
    // made.
    r.index = *field;
    r.fieldWidth = width;
    r.gapAfter = gap;
    r.address = address;
    GlobalDataStruct* data = c.data;
    // The handler keeps raw pointers into the settings, so the GlobalDataStruct must outlive the
    // row. The field and the address must belong to the same item, as one is written and the other
    // is sent.
    r.onChoose = [data, field, address](qint64 position) {
        *field = int(position);
        data->setGlobalControlValue(address, int(position));
    };
    return r;
}

// A switch over a one-byte item: the value is stored and sent, then the page
// redraws so the tint follows.
SettingRow byteSwitch(const Context& c, SettingRow::Kind kind, const QString& key, const QString& title,
                      const QString& note, int* field, quint32 address)
{
    SettingRow r;
    r.key = key;
    r.kind = kind;
    r.title = title;
    r.subtitle = note;
    r.value = *field;
    r.address = address;
    GlobalDataStruct* data = c.data;
    // The callback is copied, because the handler runs later, when the Context passed by reference
    // may be gone.
    auto rebuild = c.rebuild;
    r.onChoose = [data, field, address, rebuild](qint64 v) {
        *field = int(v);
        data->setGlobalControlValue(address, int(v));
        // Calling an empty std::function throws, so a Context without a callback just skips the
        // redraw. It comes last so that the new rows are built from the value already stored.
        if (rebuild)
            rebuild();
    };
    return r;
}

// A slider over a one-byte item; the reported value loses its fraction.
SettingRow byteSlider(const Context& c, const QString& key, const QString& title, double min, double max,
                      const QString& conversion, double width, int* field, quint32 address, double gap)
{
    SettingRow r;
    r.key = key;
    r.kind = SettingRow::Kind::Slider;
    r.title = title;
    r.min = min;
    r.max = max;
    r.value = *field;
    r.conversionId = conversion;
    r.sliderWidth = width;
    r.gapAfter = gap;
    r.address = address;
    GlobalDataStruct* data = c.data;
    r.onSlide = [data, field, address](double v) {
        // Converting NaN or an infinity to int is undefined behaviour, so such a value is dropped
        // before anything is stored or sent.
        if (!std::isfinite(v))
            return;
        // The cut goes towards zero on both sides: 19.9 gives 19 and -60.5 gives -60. The mirrored
        // field and the sent value are therefore the same whole number.
        const int whole = int(std::trunc(v));
        *field = whole;
        data->setGlobalControlValue(address, whole);
    };
    return r;
}

}  // namespace

// Makes the Context for one build of the rows. Device name and firmware are taken as they are now,
// while data points to the shared settings, so handlers work on the live values. A Context kept
// after another unit connects would still choose rows for the old one.
Context current(std::function<void()> rebuild)
{
    Context c;
    c.device = vn_functions::connectedDeviceName();
    c.data = &GlobalDataStruct::sharedInstance();
    c.firmware = c.data->firwareVersion;
    c.rebuild = std::move(rebuild);
    return c;
}

bool isStage(const Context& c) { return c.device == kStage; }
bool isStomp(const Context& c) { return c.device == kStomp; }
bool isMidiUnit(const Context& c) { return c.device == kMidi; }

bool firmwareNewerThan103(const QString& version)
{
    // Every capital V and B is removed wherever it stands, so "V1.0.4B" is compared as "1.0.4".
    // Only a result of 1 counts as newer.
    QString v = version;
    v.remove(QLatin1Char('V'));
    v.remove(QLatin1Char('B'));
    return vn_functions::compareVersion(v, QStringLiteral("1.0.3")) == 1;
}

PageTraffic inputOutputTraffic() { return {0x00010000, {{0x00010000, 0x00010012}}}; }
PageTraffic usbAudioTraffic() { return {0x00020000, {{0x00020000, 0x00020009}}}; }
PageTraffic midiTraffic() { return {0x00060000, {{0x00060000, 0x00060009}}}; }
// Two ranges are needed, because the controls page mixes 0x0007 items with auto cab match, unit
// mode and bank select at 0x00080001, 0x00080003 and 0x00080004.
PageTraffic controlsTraffic() { return {0x00070000, {{0x00070000, 0x00070005}, {0x00080000, 0x0008000D}}}; }
PageTraffic displayTraffic() { return {0x00080000, {{0x00080000, 0x0008000D}}}; }

// Both ends of a range belong to it. Ranges of different pages may overlap: 0x00080004 matches the
// controls page and the display page alike.
bool inRanges(const PageTraffic& t, quint32 address)
{
    for (const auto& [lo, hi] : t.notices)
        if (address >= lo && address <= hi)
            return true;
    return false;
}

// ---------------------------------------------------------------- Input/Output

QList<SettingRow> inputOutputRows(const Context& c)
{
    // This has to be a reference. The rows take the addresses of its fields, and a local copy
    // would leave the handlers with dangling pointers.
    GlobalDataIO& io = c.data->io;
    const QStringList inputModes = translated({"Electric Guitar", "Acoustic Guitar", "Input Line"});
    const QStringList levels = translated({"Instrument", "Output Line"});
    const QStringList bypass = translated({"True Bypass", "DSP Bypass"});
    const QStringList sources = translated({"Normal", "USB Only", "Dry"});
    const QStringList powerOn = translated({"Power Normal", "Power Mute"});
    const QStringList noCab = translated({"OFF", "CAB Only", "IR Only", "CAB+IR"});
    const bool stomp = isStomp(c);

    QList<SettingRow> rows;
    rows << byteDrop(c, QStringLiteral("inputModeL"), vnTr(QStringLiteral("Input Mode (L)")), inputModes,
                     &io.inputModeL, 0x00010001);

    // Built as an ordinary three-way drop-down first; the branch below then either limits the
    // index or replaces key, options, index and handler together.
    SettingRow right = byteDrop(c, QStringLiteral("inputModeR"), vnTr(QStringLiteral("Input Mode (R)")), inputModes,
                                &io.inputModeR, 0x00010002);
    if (io.kanotrs == 1) {
        // The three options cover 0 to 2. A value above that, such as the 3 which the combo branch
        // stores for "Input Line", shows "Electric Guitar" here.
        right.index = io.inputModeR > 2 ? 0 : io.inputModeR;
    } else {
        // A combo input: "Mic" is 0 and "Input Line" is 3 on the wire.
        right.key = QStringLiteral("inputModeR-combo");
        right.options = translated({"Mic", "Input Line"});
        // Only 3 selects "Input Line"; 1 and 2 have no text in this list and show "Mic".
        right.index = io.inputModeR == 3 ? 1 : 0;
        GlobalDataStruct* data = c.data;
        // Replaces the handler from byteDrop, which would store the position itself. "Input Line"
        // is at position 1 here but has to be stored and sent as 3.
        right.onChoose = [data](qint64 position) {
            const int v = position == 1 ? 3 : 0;
            data->io.inputModeR = v;
            data->setGlobalControlValue(0x00010002, v);
        };
    }
    rows << right;

    // A Stomp gets a single output level row and, further down, a single output source row. The
    // other units get separate unbalanced and balanced rows, each with its own field and address.
    if (!stomp) {
        rows << byteSwitch(c, SettingRow::Kind::Switch, QStringLiteral("phantomPower"), vnTr(QStringLiteral("48V(R)")),
                           vnTr(QStringLiteral("Phantom power switch for Combo input")), &io.phantomPower, 0x0001000A);
        rows << byteDrop(c, QStringLiteral("unbalOut"), vnTr(QStringLiteral("Unbalanced Output")), levels,
                         &io.unbalOut, 0x00010003);
        rows << byteDrop(c, QStringLiteral("balOut"), vnTr(QStringLiteral("Balanced Output")), levels, &io.balOut,
                         0x00010004);
    } else {
        rows << byteDrop(c, QStringLiteral("outputMode"), vnTr(QStringLiteral("Output Level")), levels,
                         &io.outputMode, 0x0001000E);
    }
    rows << byteDrop(c, QStringLiteral("bypassMode"), vnTr(QStringLiteral("Bypass Mode")), bypass, &io.bypassMode,
                     0x00010009);
    if (!stomp) {
        rows << byteDrop(c, QStringLiteral("unbalSource"), vnTr(QStringLiteral("Unbalanced Source")), sources,
                         &io.unbalSource, 0x00010007);
        rows << byteDrop(c, QStringLiteral("balSource"), vnTr(QStringLiteral("Balanced Source")), sources,
                         &io.balSource, 0x0001000B);
    } else {
        rows << byteDrop(c, QStringLiteral("outputSource"), vnTr(QStringLiteral("Output Source ")), sources,
                         &io.outputSource, 0x0001000F);
    }
    rows << byteDrop(c, QStringLiteral("fxSendSource"), vnTr(QStringLiteral("FX Send Source")), sources,
                     &io.fxSendSource, 0x00010008);
    if (!stomp)
        rows << byteDrop(c, QStringLiteral("powerOnMode"), vnTr(QStringLiteral("Power-On Mode")), powerOn,
                         &io.powerOnMode, 0x0001000C);
    // True for every unit but a Stage whose firmware is not newer than 1.0.3. Stomp and MIDI units
    // get both rows whatever firmware they report.
    if (!(isStage(c) && !firmwareNewerThan103(c.firmware))) {
        rows << byteDrop(c, QStringLiteral("noCabL"), vnTr(QStringLiteral("No Cab Mode(L)")), noCab, &io.noCabModelL,
                         0x00010010);
        rows << byteDrop(c, QStringLiteral("noCabR"), vnTr(QStringLiteral("No Cab Mode(R)")), noCab, &io.noCabModelR,
                         0x00010011);
    }
    if (isMidiUnit(c)) {
        rows << byteSlider(c, QStringLiteral("auxVol"), vnTr(QStringLiteral("Aux in level")), 0, 100,
                           QStringLiteral("ValToStr_000000"), 250, &io.auxVol, 0x00010012, 15);
        // byteSlider has no parameter for this flag, so it is set on the row just appended.
        // Another row added in between would receive it instead.
        rows.last().scaledTrack = true;
    }
    return rows;
}

// ---------------------------------------------------------------- USB audio

QList<SettingRow> usbAudioRows(const Context& c)
{
    GlobalDataUSBAudio& u = c.data->usbAudio;
    // The position is the stored number: 0 is "USB Out OFF" and 2 is "USB Out 3/4". A new route
    // can therefore only go at the end without changing the meaning of stored values.
    const QStringList sources = translated({"USB Out OFF", "USB Out 1/2", "USB Out 3/4", "USB Out 5/6", "USB Out 7/8"});
    const QString conv = QStringLiteral("ValToStr_116");
    QList<SettingRow> rows;
    // Levels are stored and sent as the slider reports them, negative numbers included, with no
    // offset added. The four record sliders reach 20, the monitor slider stops at 6.
    rows << byteSlider(c, QStringLiteral("rec12"), vnTr(QStringLiteral("Rec Level (1/2)")), -61, 20, conv, 300,
                       &u.recLevel12, 0x00020001, 20);
    rows << byteSlider(c, QStringLiteral("rec34"), vnTr(QStringLiteral("Rec Level (3/4)")), -61, 20, conv, 300,
                       &u.recLevel34, 0x00020002, 20);
    rows << byteSlider(c, QStringLiteral("rec56"), vnTr(QStringLiteral("Rec Level (5/6)")), -61, 20, conv, 300,
                       &u.recLevel56, 0x00020003, 20);
    rows << byteSlider(c, QStringLiteral("rec78"), vnTr(QStringLiteral("Rec Level (7/8)")), -61, 20, conv, 300,
                       &u.recLevel78, 0x00020004, 20);
    rows << byteSlider(c, QStringLiteral("monitor"), vnTr(QStringLiteral("Monitor Level")), -61, 6, conv, 300,
                       &u.monitorLevel, 0x00020005, 20);
    if (!isStomp(c)) {
        rows << byteDrop(c, QStringLiteral("usbUnbal"), vnTr(QStringLiteral("Unbalanced Source")), sources,
                         &u.unbalSource, 0x00020006, 220);
        rows << byteDrop(c, QStringLiteral("usbBal"), vnTr(QStringLiteral("Balanced Source")), sources, &u.balSource,
                         0x00020008, 220);
    } else {
        rows << byteDrop(c, QStringLiteral("usbOutput"), vnTr(QStringLiteral("Output Source ")), sources,
                         &u.outputSource, 0x00020009, 220);
    }
    rows << byteDrop(c, QStringLiteral("usbFxSend"), vnTr(QStringLiteral("FX Send Source")), sources, &u.fxSendSource,
                     0x00020007, 220);
    return rows;
}

// ---------------------------------------------------------------- MIDI

QList<SettingRow> midiRows(const Context& c)
{
    GlobalDataMIDI& m = c.data->midi;
    const bool stage = isStage(c);
    const QString suffix = stage ? QStringLiteral("(TRS)") : QStringLiteral("(DIN)");
    QStringList channels;
    for (int i = 1; i <= 16; ++i)
        channels << QString::number(i);
    // Channels 1 to 16 take positions 0 to 15 and "Omni" takes 16. A stored 9 therefore means
    // channel 10.
    channels << vnTr(QStringLiteral("Omni"));
    // Only the text at position 1 depends on the unit. The order is the same in both lists, so a
    // stored clock source keeps its position on each of them.
    const QStringList clocks = stage ? translated({"Internal", "TRS Only", "MIDI USB Only", "External", "Mixed"})
                                     : translated({"Internal", "DIN Only", "MIDI USB Only", "External", "Mixed"});
    GlobalDataStruct* data = c.data;
    // Serves both forms of the row below. The Stage row reports a position and the other row a map
    // value, but both are the source number from 0 to 3, so it can be stored as it comes.
    auto setInSource = [data](qint64 v) {
        data->midi.inSource = int(v);
        data->setGlobalControlValue(0x00060001, int(v));
    };

    // Every row stands as far from the next as on the other settings pages.
    constexpr double kMidiGap = 15;
    QList<SettingRow> rows;
    if (stage) {
        SettingRow r = byteDrop(c, QStringLiteral("inSource"), vnTr(QStringLiteral("MIDI In Source")),
                                translated({"TRS Only", "Bluetooth Only", "MIDI USB Only", "Mixed"}), &m.inSource,
                                0x00060001, 200, kMidiGap);
        r.onChoose = setInSource;
        rows << r;
    } else {
        const QStringList texts = translated({"DIN Only", "Bluetooth Only", "MIDI USB Only", "Mixed"});
        SettingRow r;
        // The key differs from the Stage row's "inSource", because this row is of another kind and
        // reports map values instead of positions.
        r.key = QStringLiteral("inSource-map");
        r.kind = SettingRow::Kind::DropDownMap;
        r.title = vnTr(QStringLiteral("MIDI In Source"));
        // Entry 1, "Bluetooth Only", is left out of the choices but stays in texts, so that the
        // list can still be indexed by the stored value.
        r.options = {texts.at(0), texts.at(2), texts.at(3)};
        // The map closes the gap left by the missing option: "Mixed" is third in the list, at
        // position 2, but reports 3. The texts are the keys, so their translations must differ
        // from each other.
        r.map = {{texts.at(0), 0}, {texts.at(2), 2}, {texts.at(3), 3}};
        // A reported 1 shows "Bluetooth Only" although it is not offered; a
        // value no text stands for shows the first option.
        r.shownText = m.inSource >= 0 && m.inSource < texts.size() ? texts.at(m.inSource) : texts.at(0);
        r.titleWidth = 150;
        r.fieldWidth = 200;
        r.gapAfter = kMidiGap;
        r.address = 0x00060001;
        r.onChoose = setInSource;
        rows << r;
    }
    // The suffix is joined on after translation and stays as written; the space at the end of the
    // title separates the two.
    rows << byteDrop(c, QStringLiteral("inChannel"), vnTr(QStringLiteral("Input Channel ")) + suffix, channels,
                     &m.inChannel, 0x00060002, 200, kMidiGap);
    if (stage)
        rows << byteDrop(c, QStringLiteral("inChannelBt"), vnTr(QStringLiteral("Input Channel (Bluetooth)")), channels,
                         &m.inChannelBluetooth, 0x00060009, 200, kMidiGap);
    rows << byteDrop(c, QStringLiteral("inChannelUsb"), vnTr(QStringLiteral("Input Channel (USB)")), channels,
                     &m.inChannelUsb, 0x00060003, 200, kMidiGap);
    rows << byteDrop(c, QStringLiteral("outChannel"), vnTr(QStringLiteral("Output Channel ")) + suffix, channels,
                     &m.outChannel, 0x00060004, 200, kMidiGap);
    rows << byteDrop(c, QStringLiteral("outChannelUsb"), vnTr(QStringLiteral("Output Channel (USB)")), channels,
                     &m.outChannelUsb, 0x00060005, 200, kMidiGap);
    rows << byteDrop(c, QStringLiteral("clockSource"), vnTr(QStringLiteral("Clock Source")), clocks, &m.clockSource,
                     0x00060008, 200, kMidiGap);
    // The clock rows go through byteSwitch, so they redraw the page after each change. Their empty
    // note leaves the subtitle blank.
    rows << byteSwitch(c, SettingRow::Kind::ClockSwitch, QStringLiteral("clockOut"),
                       vnTr(QStringLiteral("Clock Out ")) + suffix, QString(), &m.clockOut, 0x00060006);
    rows << byteSwitch(c, SettingRow::Kind::ClockSwitch, QStringLiteral("clockOutUsb"),
                       vnTr(QStringLiteral("Clock Out (USB)")), QString(), &m.clockOutUsb, 0x00060007);
    return rows;
}

// ---------------------------------------------------------------- Controls

QStringList expList(const QString& device)
{
    // The order is fixed by the mode numbers: addExtRows adds one switch row for position 1 and
    // two for position 2. Only the text at position 0 differs between units.
    if (device == kStage)
        return translated({"EXP", "Single FS", "Dual FS"});
    if (device == kMidi)
        return translated({"EXP 3", "Single FS", "Dual FS"});
    return translated({"EXP 1/2", "Single FS", "Dual FS"});
}

// The Stage title carries a number because controlRows gives that unit a second jack row,
// "EXP/CTRL 2 Function".
QString expString(const QString& device)
{
    return vnTr(device == kStage ? QStringLiteral("EXP/CTRL 1 Function") : QStringLiteral("EXP/CTRL Function"));
}

// Entry first, then value: index 1 with value 2 gives {1, 2}.
QList<int> getSendValueWithIndex(int index, int value) { return {index, value}; }

namespace {

// A jack's function row: position = mode; changes which rows exist, so redraws.
SettingRow jackRow(const Context& c, int jack, const QString& title)
{
    SettingRow r;
    r.key = QStringLiteral("jack%1").arg(jack);
    r.kind = SettingRow::Kind::DropDown;
    r.title = title;
    r.options = expList(c.device);
    QList<int>& modes = c.data->exp.expCtrlMode;
    // The list may be shorter than the jack number, for instance before the unit has reported it.
    // Then -1 stands for no known mode.
    r.index = jack < modes.size() ? modes.at(jack) : -1;
    r.address = 0x00070001;
    GlobalDataStruct* data = c.data;
    auto rebuild = c.rebuild;
    r.onChoose = [data, jack, rebuild](qint64 position) {
        // The list is fetched again on each call, and its size is checked again, since it may have
        // changed after the row was built.
        QList<int>& list = data->exp.expCtrlMode;
        if (jack >= list.size())
            return;  // the unit has not reported this jack
        list[jack] = int(position);
        // The jacks share one address, so the jack number travels with the mode: choosing "Dual
        // FS" on jack 1 sends {1, 2}.
        data->setGlobalControlValue(0x00070001, QVariantList{jack, int(position)}, 4, true);
        if (rebuild)
            rebuild();
    };
    return r;
}

// An external footswitch row over entry `entry` of a list of kFSMapFunc codes.
SettingRow switchFunctionRow(const Context& c, const QString& key, const QString& title, QList<int> GlobalDataEXP::*list,
                             int entry, quint32 address)
{
    SettingRow r;
    r.key = key;
    r.kind = SettingRow::Kind::DropDown;
    r.title = title;
    r.options = vn_functions::kFSTapListForDevice(c.device);
    const QList<int>& codes = c.data->exp.*list;
    // The stored number is a function code, not a position, so it is turned into its name and the
    // name is looked up in this unit's list. The result is -1 when the entry does not exist or the
    // list lacks that name.
    r.index = entry < codes.size() ? int(r.options.indexOf(VNBaseDefine::getFsFuncNameWithValue(codes.at(entry)))) : -1;
    r.address = address;
    GlobalDataStruct* data = c.data;
    // The handler keeps its own copy of the options, so a position is resolved against the same
    // list the row was built with.
    const QStringList options = r.options;
    r.onChoose = [data, list, entry, address, options](qint64 position) {
        QList<int>& codes = data->exp.*list;
        // Both the entry and the position are checked before use, as at() and operator[] on a
        // QList require a valid index.
        if (entry >= codes.size() || position < 0 || position >= options.size())
            return;
        // The way back from position to code also goes through the name. A negative code is
        // refused, and nothing is stored or sent.
        const int code = VNBaseDefine::getFsValueWithName(options.at(int(position)));
        if (code < 0)
            return;
        codes[entry] = code;
        data->setGlobalControlValue(address, QVariantList{entry, code}, 4, true);
    };
    return r;
}

// Adds the footswitch rows that belong to the jack's current mode: one for mode 1, two for mode 2,
// none for other values. firstNumber affects only the titles, while jack selects the list entries.
void addExtRows(const Context& c, QList<SettingRow>& rows, int jack, int firstNumber)
{
    const QList<int>& modes = c.data->exp.expCtrlMode;
    const int mode = jack < modes.size() ? modes.at(jack) : 0;
    const QString fsA = vnTr(QStringLiteral("EXT FS%1").arg(firstNumber));
    const QString fsB = vnTr(QStringLiteral("EXT FS%1").arg(firstNumber + 1));
    if (mode == 1) {
        rows << switchFunctionRow(c, QStringLiteral("single%1").arg(jack), fsA, &GlobalDataEXP::extFsSingle, jack,
                                  0x00070002);
    } else if (mode == 2) {
        // The dual list holds two entries for each jack. Jack 1 uses entries 2 and 3, and with
        // firstNumber 3 they are titled "EXT FS3" and "EXT FS4".
        rows << switchFunctionRow(c, QStringLiteral("dual%1").arg(jack * 2), fsA, &GlobalDataEXP::extFsDual, jack * 2,
                                  0x00070003);
        rows << switchFunctionRow(c, QStringLiteral("dual%1").arg(jack * 2 + 1), fsB, &GlobalDataEXP::extFsDual,
                                  jack * 2 + 1, 0x00070003);
    }
}

}  // namespace

QList<SettingRow> controlRows(const Context& c)
{
    GlobalDataDisplay& d = c.data->display;
    GlobalDataStruct* data = c.data;
    QList<SettingRow> rows;
    // A Stage whose firmware is not newer than 1.0.3 gets the unit mode row; every other case gets
    // the patch footswitch function in its place. The two are different items with different keys
    // and addresses.
    if (isStage(c) && !firmwareNewerThan103(c.firmware)) {
        rows << byteDrop(c, QStringLiteral("unitMode"), vnTr(QStringLiteral("Unit Mode")),
                         translated({"Patch Mode", "Stomp Mode"}), &d.unitMode, 0x00080003);
    } else {
        SettingRow r;
        r.key = QStringLiteral("patchFsFunc");
        r.kind = SettingRow::Kind::DropDown;
        r.title = vnTr(QStringLiteral("PATCH FS FUNC"));
        r.options = vn_functions::patchFsFuncList();
        // As in switchFunctionRow, the stored code is found by its name, and a code whose name is
        // not offered gives -1.
        r.index = int(r.options.indexOf(VNBaseDefine::getFsFuncNameWithValue(data->exp.psFsClike)));
        r.address = 0x00070005;
        const QStringList options = r.options;
        r.onChoose = [data, options](qint64 position) {
            if (position < 0 || position >= options.size())
                return;
            const int code = VNBaseDefine::getFsValueWithName(options.at(int(position)));
            if (code < 0)
                return;
            data->exp.psFsClike = code;
            // This item goes out through a call of its own that takes just the code, without the
            // address.
            data->setGlobalControlValueInt32(code);
        };
        rows << r;
    }
    rows << byteDrop(c, QStringLiteral("bankSelect"), vnTr(QStringLiteral("Bank Select Mode")),
                     translated({"Initial", "Wait"}), &d.bankSelectMode, 0x00080004);
    rows << byteSwitch(c, SettingRow::Kind::Switch, QStringLiteral("autoCab"), vnTr(QStringLiteral("Auto Cab Match")),
                       vnTr(QStringLiteral("Automatically match a cab when switching amps")), &d.autoCabMatch,
                       0x00080001);
    // Each jack row stands directly before its switch rows. Its handler rebuilds the page, because
    // a new mode changes which rows addExtRows creates.
    rows << jackRow(c, 0, expString(c.device));
    addExtRows(c, rows, 0, 1);
    if (isStage(c)) {
        rows << jackRow(c, 1, vnTr(QStringLiteral("EXP/CTRL 2 Function")));
        // The second jack counts from 3 even when the first one shows fewer than two switches, so
        // a title keeps its number whatever the other jack is set to.
        addExtRows(c, rows, 1, 3);
    }
    return rows;
}

// ---------------------------------------------------------------- Device display

namespace {

// Picks the picture drawn for the unit: "patch_1" ends in "patch_1_218.png" on a Stomp,
// "patch_1_253.png" on a MIDI unit and "patch_1.png" on anything else.
QString byVariant(const QString& device, const QString& stem)
{
    const QString base = QStringLiteral("assets/image/global/global_settings_img_display_") + stem;
    if (device == kStomp)
        return base + QStringLiteral("_218.png");
    if (device == kMidi)
        return base + QStringLiteral("_253.png");
    return base + QStringLiteral(".png");
}

}  // namespace

QString displayPatch1ImagePath(const QString& device) { return byVariant(device, QStringLiteral("patch_1")); }
QString displayPatch2ImagePath(const QString& device) { return byVariant(device, QStringLiteral("patch_2")); }
QString displayStompImagePath(const QString& device) { return byVariant(device, QStringLiteral("stomp")); }
QString displayFxImagePath(const QString& device) { return byVariant(device, QStringLiteral("fxchain")); }

QList<SettingRow> displayRows(const Context& c)
{
    GlobalDataDisplay& d = c.data->display;
    GlobalDataStruct* data = c.data;
    auto rebuild = c.rebuild;
    QList<SettingRow> rows;

    SettingRow note;
    note.key = QStringLiteral("note");
    note.kind = SettingRow::Kind::Note;
    note.title = vnTr(QStringLiteral("The following operations are used to adjust the display of the device"));
    note.gapAfter = 20;
    rows << note;

    // Makes the handler for one picture group. The field is a pointer to member, so both groups
    // share this code and the write goes to the live display settings.
    auto pick = [data, rebuild](int GlobalDataDisplay::*field, quint32 address) {
        return [data, rebuild, field, address](qint64 v) {
            data->display.*field = int(v);
            data->setGlobalControlValue(address, int(v));
            if (rebuild)
                rebuild();
        };
    };
    SettingRow pictures;
    pictures.key = QStringLiteral("pictures");
    pictures.kind = SettingRow::Kind::Pictures;
    pictures.gapAfter = 20;
    // The last number of each picture is the value it reports when picked. It is compared in
    // meaning with the group's chosen field, so both must use the same numbering.
    pictures.groups << SettingRow::PictureGroup{vnTr(QStringLiteral("Patch Mode")),
                                                {{displayPatch1ImagePath(c.device), vnTr(QStringLiteral("Mode 1")), 0},
                                                 {displayPatch2ImagePath(c.device), vnTr(QStringLiteral("Mode 2")), 1}},
                                                d.patchMode,
                                                pick(&GlobalDataDisplay::patchMode, 0x00080002)};
    pictures.groups << SettingRow::PictureGroup{
        vnTr(QStringLiteral("Stomp Mode")),
        {{displayStompImagePath(c.device), vnTr(QStringLiteral("Dis Footswitch")), 0},
         {displayFxImagePath(c.device), vnTr(QStringLiteral("Effect Chain")), 1}},
        d.stompMode,
        pick(&GlobalDataDisplay::stompMode, 0x0008000D)};
    rows << pictures;

    // Position 0 is English and 1 is Chinese. The second name is not passed through vnTr, so it
    // reads the same in either language.
    rows << byteDrop(c, QStringLiteral("language"), vnTr(QStringLiteral("Language")),
                     {vnTr(QStringLiteral("English")), QStringLiteral("中文")}, &d.language, 0x00080005);

    SettingRow colors;
    colors.key = QStringLiteral("color");
    colors.kind = SettingRow::Kind::Colors;
    colors.title = vnTr(QStringLiteral("Color"));
    const QList<quint32>& bg = vn_functions::vn_bgColors();
    // A colour index the unit reports outside the seven marks no swatch.
    colors.value = d.colorIndex >= 0 && d.colorIndex < bg.size() ? qint64(bg.at(d.colorIndex)) : -1;
    colors.address = 0x00080006;
    colors.onChoose = [data, rebuild](qint64 argb) {
        // The swatch reports a colour, but the unit stores an index, so the colour is looked up in
        // the same list that produced it.
        const int position = int(vn_functions::vn_bgColors().indexOf(quint32(argb & 0xFFFFFFFF)));
        // The sign test is needed besides the lookup: -1 masked to 32 bits is 0xFFFFFFFF, which
        // would match opaque white if the list held it.
        if (position < 0 || argb < 0)
            return;
        data->display.colorIndex = position;
        data->setGlobalControlValue(0x00080006, position);
        if (rebuild)
            rebuild();
    };
    rows << colors;

    // The stored number is the position in this list, not minutes: 3 stands for "10 Min".
    rows << byteDrop(c, QStringLiteral("displayTime"), vnTr(QStringLiteral("Display Time")),
                     translated({"Always On", "1 Min", "5 Min", "10 Min", "20 Min", "30 Min", "40 Min", "50 Min",
                                 "60 Min"}),
                     &d.displayTime, 0x00080007);
    if (isStage(c))
        rows << byteDrop(c, QStringLiteral("ledStrip"), vnTr(QStringLiteral("LED Strip")),
                         translated({"RGBNormal", "Intensity", "OFF"}), &d.ledStrip, 0x0008000B);
    // A Stomp gets no brightness row, and the LED strip row above is added for a Stage alone.
    if (!isStomp(c))
        rows << byteSlider(c, QStringLiteral("brightness"), vnTr(QStringLiteral("Brightness")), 0, 100,
                           QStringLiteral("ValToStr_000000"), 250, &d.brightness, 0x0008000A, 15);
    return rows;
}

}  // namespace SettingsPageLogic
