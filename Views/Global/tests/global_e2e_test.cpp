/*
 * Drives the settings pages of the editor window with clicks, keys and wheel turns while a
 * simulated unit is connected over a socket. Every test calls start() with a variant and, where
 * needed, a firmware, faults and seeded state; it then works the pages and compares what they
 * show, what the unit recorded and what the editor mirrors. One window serves the whole process,
 * so a test that changes the language, the text size or another global setting has to put it back.
 * The resize tests check that a page is laid out in place instead of being made again.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>
#include <gtest/gtest.h>
#include <QPointer>
#include <unistd.h>

#include "GlobalUiSupport.h"
#include "Views/AppBar/AppBarTab.h"
#include "Views/AppBar/VNAppBar.h"
#include "Views/AppStartup.h"
#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/MainView.h"
#include "Views/Global/ControlWidget.h"
#include "Views/Global/DeviceLogExport.h"
#include "Views/Global/EQ/DragMoveBox.h"
#include "Views/Global/EQ/EQCurveView.h"
#include "Views/Global/EQ/VNGlobalEQ.h"
#include "Widgets/controls/ImageToggleButton.h"
#include "Views/Global/FactoryResetWidget.h"
#include "Views/Global/Firmware/FirmwareUpWidget.h"
#include "Widgets/controls/EQSliderWidget.h"
#include "Widgets/controls/NumericField.h"
#include "model/MessageAddress.h"
#include "res/VNFonts.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include <QLineEdit>
#include <QScrollArea>
#include <QWheelEvent>
#include "Views/Global/GlobalControllerWidget.h"
#include "Views/Global/HelpWidget.h"
#include "Views/Global/ListViewCell.h"
#include "vn_components_package/ScreenAdapt.h"
#include "Views/Global/SettingsRowsPage.h"
#include "Views/Global/WaitDialog.h"
#include "Views/Global/widgets/SettingsRows.h"
#include "vn_components_package/ScreenAdapt.h"
#include "Views/testing/EditorE2E.h"
#include "Widgets/controls/NumericField.h"
#include "dialog/Toast.h"
#include "Widgets/popups/DropdownSearch.h"
#include "res/VNFonts.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "usb_tools/thirdTools/EventBus/VNEvents.h"
#include "dialog/VNTipAlert.h"
#include "model/files/VNPresetFileCodec.h"
#include "model/files/VNPresetFiles.h"
#include "model/global/GlobalDataStruct.h"
#include "res/AppPreferences.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "vn_components_package/RouteHost.h"

namespace {

// Worked out once and kept, because main and every start() have to name the same socket: the
// editor run is given it at launch and each simulated unit is set up on it later.
std::string socketPath()
{
    static const std::string path = LinkSimulatedUnit::socketPath("global-e2e");
    return path;
}

// Besides waiting for a condition, the tests call this with one that is never true to let a fixed
// time pass, for example before checking that something did not happen. The result of such a call
// is ignored.
bool waitFor(const std::function<bool()>& cond, int timeoutMs = 8000) { return linkWaitFor(cond, timeoutMs); }

// The editor under test, started once and used by all tests in turn. Whatever a test leaves open
// or changed in it is what the next test finds.
struct Editor {
    std::unique_ptr<AppWindow> window;
    static Editor& get()
    {
        // Made at the first get(), which SetUp calls. The object is never deleted, so the window
        // is not destroyed among the static objects at exit.
        static Editor* e = [] {
            auto* ed = new Editor;
            ed->window.reset(startEditorWindow());
            return ed;
        }();
        return *e;
    }
    ConnectPage* page() const { return window->connectPage(); }
    RouteHost* routes() const { return window->routes(); }
};

// Copies the unit's bytes into the type the expected payloads have, so that the two can be
// compared with ==.
QByteArray toBytes(const vu::Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())); }

// Gives each test its own simulated unit on the shared window. start() plugs it in and TearDown()
// unplugs it; tests that go through several variants call TearDown() themselves between two
// starts, so it may run twice in a row.
class GlobalE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scale holds for the whole process. A test that waits for a link period converts it
        // with VNLinkTiming::ms, so that its wait follows the same scale.
        VNLinkTiming::setScale(0.05);
        // A fatal failure here keeps the test body from running, so no test goes on to connect a
        // unit without an available device manager.
        ASSERT_TRUE(DeviceManager::instance().isAvailable());
        Editor::get();
    }
    void TearDown() override
    {
        if (sim.unit)
            sim.unit->unplug();
        // The editor has to be back on its unconnected view before the next start(): that one
        // waits for a main view, and the old one still standing would satisfy it at once.
        waitFor([] { return Editor::get().page()->notConnectedView() != nullptr; }, 3000);
        sim.stop();
    }

    // Connects a unit and opens Global Settings with a click on its tab.
    void start(const std::string& variant, const std::string& firmware = "V1.0.4", const std::string& faults = {},
               const std::string& state = {})
    {
        vu::VirtualUnitOptions o = LinkSimulatedUnit::options(variant, firmware, socketPath());
        o.stateText = state;
        std::string error;
        ASSERT_TRUE(sim.start(o, faults, &error)) << error;
        Editor& e = Editor::get();
        // Both conditions count: the main view shows that the unit is connected, and no route may
        // lie over it, or the click below could land on a dialog instead of the tab.
        ASSERT_TRUE(waitFor([&] { return e.page()->mainView() != nullptr && e.routes()->routeCount() == 0; }, 15000));
        // Tab 2 leads to the settings; tab 0, used further down, leaves them again.
        AppBarTab* tab = e.page()->mainView()->appBar()->tab(2);
        QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
        ASSERT_TRUE(waitFor([&] { return shell() != nullptr; }));
    }
    // The main page keeps a settings page while another page shows: the shown one.
    GlobalControllerWidget* shell() const
    {
        for (GlobalControllerWidget* s : Editor::get().window->findChildren<GlobalControllerWidget*>())
            if (s->isVisible())
                return s;
        // Null means that no settings page is showing. Tests rely on this both to wait for the
        // page and to confirm that it has been left.
        return nullptr;
    }
    // Clicks a menu entry and waits for its page. The name is checked along with the type because
    // several entries show a SettingsRowsPage, and the page of the previous entry would pass a
    // check of the type alone. The result is null when the shown page is not a T.
    template <class T = SettingsRowsPage>
    T* open(int entry, const QString& name)
    {
        ListViewCell* cell = shell()->cell(entry);
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
        T* page = nullptr;
        waitFor([&] {
            page = qobject_cast<T*>(shell()->shownPage());
            return page && page->objectName() == name;
        });
        return page;
    }
    // Waits until the unit has received this write and the mirror holds its echo.
    bool waitWrite(uint32_t address, const QByteArray& payload)
    {
        // Searches all records the unit holds, so an equal write made earlier satisfies it too.
        // Where the number of writes matters, writesTo() is the one to use.
        return waitFor([&] {
            for (const auto& r : sim.unit->records())
                if (r.kind == "write" && r.address == address && toBytes(r.payload) == payload)
                    return true;
            return false;
        });
    }
    // Used mostly with 0, to show that displaying or cancelling something sent nothing to this
    // address.
    int writesTo(uint32_t address) const { return sim.count(address, "write"); }
    // Every one-byte item of a group: what the unit holds equals the mirror.
    void expectGroupMirrored(SettingsRowsPage* page, std::vector<uint8_t> vu::UnitState::*bytes)
    {
        // The echo of the last write arrives after the record: let it land first.
        waitFor([] { return false; }, 150);
        // The member pointer picks the group, such as &vu::UnitState::io. Its bytes are copied out
        // first and compared afterwards, outside the call that reaches into the unit's state.
        const std::vector<uint8_t> unit = sim.unit->withState([&](vu::UnitState& s) { return s.*bytes; });
        for (quint32 address : page->rowAddresses()) {
            // The low 16 bits of an address number the items from 1, while the unit's bytes count
            // from 0: 0x20007 is item 7 and therefore byte 6.
            const size_t item = (address & 0xFFFF) - 1;
            int* field = GlobalDataStruct::sharedInstance().itemField(address);
            ASSERT_NE(field, nullptr);
            ASSERT_LT(item, unit.size());
            // The mirror holds signed numbers and the unit raw bytes, so the low byte is compared:
            // a mirrored -13 becomes 0xF3, the byte the unit holds.
            EXPECT_EQ(*field & 0xFF, unit[item]) << std::hex << address;
        }
    }
    // Writes an expected payload as plain numbers and keeps the low byte of each, so b({-61}) and
    // b({0xC3}) are the same single byte.
    static QByteArray b(std::initializer_list<int> list)
    {
        QByteArray out;
        for (int v : list)
            out.append(char(v & 0xFF));
        return out;
    }

    // Belongs to the fixture object, which the test framework makes anew for each test; records
    // and faults of one test therefore do not reach the next.
    LinkSimulatedUnit sim;
};

TEST_F(GlobalE2E, ShellOpensOnInputOutputWithTenEntriesAndDots)
{
    start("Corvane II Stage");
    EXPECT_EQ(shell()->selectedEntry(), 0);
    EXPECT_EQ(shell()->shownPage()->objectName(), "InpOutpSetWidget");
    // The request made by opening the page has to be counted first. Only then does the final check
    // for 1 prove that the tap added none.
    ASSERT_TRUE(waitFor([&] { return sim.count(0x10000, "request") == 1; }));
    // A tap on the selected entry redraws the menu (the dots follow the flags)
    // and asks the unit nothing again.
    GlobalDataStruct::sharedInstance().softwareUpdateAvailable = true;
    QTest::mouseClick(shell()->cell(0), Qt::LeftButton, {}, shell()->cell(0)->rect().center());
    // With the flag set, entry 8 is the only one of the ten that carries a dot.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(shell()->cell(i)->showsDot(), i == 8) << i;
    // The flag sits in a process-wide object, so it is cleared here and later tests find the menu
    // without the dot.
    GlobalDataStruct::sharedInstance().softwareUpdateAvailable = false;
    // Gives an unwanted second request time to arrive; without the pause the count could be read
    // too early and pass by chance.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(sim.count(0x10000, "request"), 1);
}

// Row tables of the input/output page per variant and firmware against the
// unit, and the bytes of a choice on each row.
TEST_F(GlobalE2E, InputOutputRowsAndWritesPerVariant)
{
    // One connection and the rows expected for it: noCab says whether the noCabL row is there, and
    // stomp whether outputMode stands in the list in place of phantomPower.
    struct Case {
        const char* variant;
        const char* firmware;
        bool noCab;
        bool stomp;
    };
    // The first variant is tried on both sides of a firmware limit: V1.0.4 shows noCabL, while
    // V1.0.3, B1.0.3 and a text that is no version do not. The other two variants show it already
    // at 1.0.3, so the limit holds for the first one only.
    for (const Case& c : {Case{"Corvane II Stage", "V1.0.3", false, false}, Case{"Corvane II Stage", "V1.0.4", true, false},
                          Case{"Corvane II Stage", "B1.0.3", false, false}, Case{"Corvane II Stage", "garbage", false, false},
                          Case{"Corvane II Stomp", "V1.0.3", true, true}, Case{"Corvane II MIDI", "B1.0.3", true, false}}) {
        // Names the variant and firmware in each failure message, since all six cases run through
        // the same checks.
        SCOPED_TRACE(std::string(c.variant) + " " + c.firmware);
        start(c.variant, c.firmware);
        auto* page = open(0, "InpOutpSetWidget");
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(waitFor([&] { return page->rebuildCount() > 1; }));  // the unit's reply
        EXPECT_EQ(page->rowKeys().contains("noCabL"), c.noCab);
        EXPECT_EQ(page->rowKeys().contains("outputMode"), c.stomp);
        EXPECT_EQ(page->rowKeys().contains("phantomPower"), !c.stomp);
        ASSERT_TRUE(clickChoice(page->rowWidget("fxSendSource"), "Dry"));
        EXPECT_TRUE(waitWrite(0x10008, b({2})));
        ASSERT_TRUE(clickChoice(page->rowWidget("bypassMode"), "DSP Bypass"));
        EXPECT_TRUE(waitWrite(0x10009, b({1})));
        if (!c.stomp) {
            // The starting state is read rather than assumed, because the tap only reverses it:
            // from 1 the unit has to receive 0, from anything else 1.
            const int before = GlobalDataStruct::sharedInstance().io.phantomPower;
            tapSwitch(page->rowWidget("phantomPower"));
            EXPECT_TRUE(waitWrite(0x1000A, b({before == 1 ? 0 : 1})));
        }
        expectGroupMirrored(page, &vu::UnitState::io);
        // Unplugs this variant so that the next turn can connect its own. After the last turn the
        // framework calls TearDown() once more, which then finds the editor already unconnected.
        TearDown();
    }
}

TEST_F(GlobalE2E, UsbLevelsMuteAndADragWritesWholeDecibels)
{
    // Item 1 starts at -61, the bottom of the level range, which the slider shows as "Mute". Item
    // 7 starts at 7, which the drop-down shows as "USB Out OFF".
    start("Corvane II MIDI", "V1.0.4", {}, "usbAudio.1=-61\nusbAudio.7=7");
    auto* page = open(1, "UsbAudioWidget");
    // Waits for the seeded value as well as a second build of the rows: before the unit has
    // answered, the page would show the editor's own values and the text checks would read those.
    ASSERT_TRUE(waitFor([&] { return GlobalDataStruct::sharedInstance().usbAudio.recLevel12 == -61 && page->rebuildCount() > 1; }));
    EXPECT_EQ(sliderOf(page->rowWidget("rec12"))->logic().text(), "Mute");
    EXPECT_EQ(shownText(page->rowWidget("usbFxSend")), "USB Out OFF");
    // Showing the seeded 7 as OFF must not correct it on the unit, so no write may have gone out
    // before the user chooses something.
    EXPECT_EQ(writesTo(0x20007), 0);
    // The press lands at -12.7 dB, but levels are sent as whole decibels: it is rounded to -13,
    // and 256 - 13 = 243 gives the byte 0xF3.
    pressSliderAt(sliderOf(page->rowWidget("rec12")), -12.7);
    EXPECT_TRUE(waitWrite(0x20001, b({0xF3})));
    ASSERT_TRUE(clickChoice(page->rowWidget("usbFxSend"), "USB Out 5/6"));
    EXPECT_TRUE(waitWrite(0x20007, b({3})));
    expectGroupMirrored(page, &vu::UnitState::usbAudio);
    EXPECT_EQ(GlobalDataStruct::sharedInstance().usbAudio.recLevel12, -13);
}

// A number typed into a level's value field is brought into the row's range
// (-61..20 dB) before it is sent: the unit receives 20 for 99 and -61 for -99.
TEST_F(GlobalE2E, ALevelTypedOutsideItsRangeIsSentClamped)
{
    // Both levels start at 0, so each typed number changes the level and has to cause a write.
    start("Corvane II MIDI", "V1.0.4", {}, "usbAudio.1=0\nusbAudio.2=0");
    auto* page = open(1, "UsbAudioWidget");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return GlobalDataStruct::sharedInstance().usbAudio.recLevel34 == 0 && page->rebuildCount() > 1; }));
    AppWindow* window = Editor::get().window.get();
    struct Case {
        const char* row;
        const char* typed;
        quint32 address;
        int sent;
    };
    // The two ends of the range as bytes: 99 is held at 20, which is 0x14, and -99 at -61, which
    // is 256 - 61 = 195 or 0xC3.
    for (const Case& c : {Case{"rec12", "99", 0x20001, 0x14}, Case{"rec34", "-99", 0x20002, 0xC3}}) {
        EQSliderWidget* slider = sliderOf(page->rowWidget(QString::fromLatin1(c.row)));
        ASSERT_NE(slider, nullptr) << c.row;
        NumericField* field = slider->field();
        // Sent to the window at the field's position rather than to the field itself, so that Qt
        // finds the widget under the pointer and moves the focus as it does for a user's click.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, field->mapTo(window, field->rect().center()));
        ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }, 2000)) << c.row;
        // Selects the old text so that the typed digits replace it; otherwise they would be added
        // to the 0 already there.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(waitWrite(c.address, b({c.sent}))) << c.row << " " << c.typed;
        // Goes through every write to the address and not just the last. On the way to 99 the
        // field reads 9, and a value sent while typing would fail here although the final one is
        // right.
        for (const auto& r : sim.unit->records()) {
            if (r.kind == "write" && r.address == c.address) {
                EXPECT_EQ(toBytes(r.payload), b({c.sent})) << c.row << ": a value outside the range reached the unit";
            }
        }
    }
    expectGroupMirrored(page, &vu::UnitState::usbAudio);
}

TEST_F(GlobalE2E, MidiChannelsOmniAndClockSwitch)
{
    // Item 2 starts at 17, which the drop-down shows as channel "1", and item 7 at 5, a clock
    // switch value other than 0 or 1.
    start("Corvane II Stomp", "V1.0.4", {}, "midi.2=17\nmidi.7=5");
    auto* page = open(3, "MidiWidget");
    ASSERT_TRUE(waitFor([&] { return GlobalDataStruct::sharedInstance().midi.inChannel == 17 && page->rebuildCount() > 1; }));
    EXPECT_EQ(shownText(page->rowWidget("inChannel")), "1");
    EXPECT_TRUE(page->rowTitles().contains("Input Channel (DIN)"));
    // This variant lists no Bluetooth channel row, while the DIN and USB ones are there.
    EXPECT_FALSE(page->rowKeys().contains("inChannelBt"));
    // Omni has its own value, 0x10, that is 16, in the channel's byte.
    ASSERT_TRUE(clickChoice(page->rowWidget("inChannelUsb"), "Omni"));
    EXPECT_TRUE(waitWrite(0x60003, b({0x10})));
    tapSwitch(page->rowWidget("clockOutUsb"));
    EXPECT_TRUE(waitWrite(0x60007, b({1})));
    // The switch's look is checked apart from the write, and waited for, since the write reaching
    // the unit does not yet prove that the row was redrawn.
    EXPECT_TRUE(waitFor([&] { return qobject_cast<SwitchRow*>(page->rowWidget("clockOutUsb"))->tinted(); }));
    ASSERT_TRUE(clickChoice(page->rowWidget("inSource-map"), "Mixed"));
    EXPECT_TRUE(waitWrite(0x60001, b({3})));
    expectGroupMirrored(page, &vu::UnitState::midi);
    EXPECT_EQ(writesTo(0x60002), 0);  // the seeded 17 is shown as 1, never written back
}

// The longest MIDI titles ("Input Channel (Bluetooth)") are not cut, and every
// drop-down's field starts at the same x.
TEST_F(GlobalE2E, MidiTitlesFitAndFieldsLineUp)
{
    start("Corvane II Stage", "V1.0.4", {}, {});
    auto* page = open(3, "MidiWidget");
    ASSERT_TRUE(waitFor([&] { return page->rebuildCount() > 1; }));
    QApplication::processEvents();
    // -1 stands for no field measured yet: the first drop-down sets the column and each later one
    // is compared with it.
    int fieldX = -1;
    int rows = 0;
    for (const QString& key : page->rowKeys()) {
        auto* row = qobject_cast<DownboxRow*>(page->rowWidget(key));
        if (!row)
            continue;
        ++rows;
        QLabel* title = row->titleLabel();
        // A label at least as wide as its text in its own font shows the title in full; a narrower
        // one would cut it.
        EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(row->title())) << row->title().toStdString();
        const int x = row->choice()->widget()->mapTo(page, QPoint(0, 0)).x();
        if (fieldX < 0)
            fieldX = x;
        EXPECT_EQ(x, fieldX) << row->title().toStdString();
    }
    // Guards against passing with nothing measured: if the rows stopped being DownboxRow objects,
    // the loop would skip them all.
    EXPECT_GE(rows, 7);
}

// Whichever settings page shows, in either language: the drop-down and slider
// fields start on one line, every switch has one size and ends where the
// fields end, and the MIDI rows stand as far apart as the others.
TEST_F(GlobalE2E, EverySettingsPageHasOneFieldColumnAndOneSwitchSize)
{
    // The pages made of rows, with their menu entries and object names. Entry 4 is not among them,
    // so the numbers jump from 3 to 5.
    const struct {
        int entry;
        const char* name;
    } pages[] = {{0, "InpOutpSetWidget"}, {1, "UsbAudioWidget"}, {2, "ControlWidget"}, {3, "MidiWidget"},
                 {5, "DeviceDisplayWidget"}};
    for (const char* variant : {"Corvane II Stage", "Corvane II MIDI", "Corvane II Stomp"}) {
        start(variant, "V1.0.4", {}, {});
        for (const QString& locale : {QStringLiteral("en_US"), QStringLiteral("zh_CN")}) {
            SCOPED_TRACE(std::string(variant) + " " + locale.toStdString());
            VNLocalizations::setCurrentLocale(locale);
            // Reset for each language but not for each page, so the first field found sets the
            // column that all five pages are measured against.
            int fieldX = -1, fieldRight = -1;
            for (const auto& p : pages) {
                auto* page = open(p.entry, QString::fromLatin1(p.name));
                ASSERT_TRUE(page) << p.name;
                // The language was changed while a page was already showing, and choosing the
                // selected entry again does not make its rows anew. Building them here puts every
                // title into the current language before it is measured.
                page->rebuild();
                QApplication::processEvents();
                // Tops of the drop-down and switch rows in list order, used for the MIDI page's
                // spacing. Slider rows are left out.
                QList<int> rowTops;
                for (const QString& key : page->rowKeys()) {
                    QWidget* w = page->rowWidget(key);
                    QWidget* field = nullptr;
                    QLabel* title = nullptr;
                    if (auto* row = qobject_cast<DownboxRow*>(w)) {
                        field = row->choice()->widget();
                        title = row->titleLabel();
                        rowTops << w->y();
                    } else if (auto* slider = qobject_cast<TitledSliderRow*>(w)) {
                        field = slider->slider()->widget();
                        title = slider->titleLabel();
                    } else if (auto* sw = qobject_cast<SwitchRow*>(w)) {
                        EXPECT_EQ(sw->tapArea()->size(), QSize(40, 30)) << p.name << " " << key.toStdString();
                        // The right edge is known only once a drop-down of the common width has
                        // been met, so switches that come before it are checked for size alone.
                        if (fieldRight >= 0) {
                            EXPECT_EQ(sw->tapArea()->mapTo(page, QPoint(sw->tapArea()->width(), 0)).x(), fieldRight)
                                << p.name << " " << key.toStdString();
                        }
                        rowTops << w->y();
                        continue;
                    } else {
                        continue;
                    }
                    EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()))
                        << p.name << " " << title->text().toStdString();
                    const int x = field->mapTo(page, QPoint(0, 0)).x();
                    if (fieldX < 0)
                        fieldX = x;
                    EXPECT_EQ(x, fieldX) << p.name << " " << key.toStdString();
                    // The common field is 200 wide; the switches end with it.
                    if (auto* row = qobject_cast<DownboxRow*>(w); row && field->width() == qRound(ScreenAdapt::w(200)))
                        fieldRight = field->mapTo(page, QPoint(field->width(), 0)).x();
                }
                if (QString::fromLatin1(p.name) == QLatin1String("MidiWidget")) {
                    // Fatal, because the spacing below is measured from the first two entries and
                    // would read past the end of a shorter list.
                    ASSERT_GE(rowTops.size(), 8);
                    // The distance between the first two rows is the measure: if they start at 0
                    // and 40, each further row has to start 40 below the one before.
                    for (int i = 1; i < rowTops.size(); ++i)
                        EXPECT_EQ(rowTops[i] - rowTops[i - 1], rowTops[1] - rowTops[0])
                            << "MIDI row " << i << " at " << rowTops[i] << " after " << rowTops[i - 1];
                }
            }
        }
        VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
        // The last variant stays connected for the framework's own TearDown(); the two before it
        // have to be unplugged here to make room for the next.
        if (std::string(variant) != "Corvane II Stomp")
            TearDown();
    }
}

// Takes the first row and a jack's rows through their forms: the top title depends on the
// firmware, and each choice for the jack exchanges the rows that depend on it.
TEST_F(GlobalE2E, ControlsTopRowPatchFsFunctionAndJackRows)
{
    // Firmware 1.0.3 of either letter begins the page with "Unit Mode"; from the start below,
    // V1.0.4 has the patch footswitch row there instead.
    for (const char* fw : {"V1.0.3", "B1.0.3"}) {
        start("Corvane II Stage", fw);
        auto* page = open(2, "ControlWidget");
        EXPECT_EQ(page->rowTitles().first(), "Unit Mode") << fw;
        TearDown();
    }
    start("Corvane II Stage", "V1.0.4");
    auto* page = open(2, "ControlWidget");
    ASSERT_TRUE(waitFor([&] { return sim.count(0x80000, "request") == 1; }));  // the delayed display request
    EXPECT_EQ(page->rowTitles().first(), "PATCH FS FUNC");
    ASSERT_TRUE(clickChoice(page->rowWidget("patchFsFunc"), "Patch/Bypass"));
    // This group sends four bytes per write, unlike the single bytes of the other pages. The
    // choice is in the first byte here, and in the third for the jack below, where 1 is single and
    // 2 is dual.
    EXPECT_TRUE(waitWrite(0x70005, b({0x36, 0, 0, 0})));
    ASSERT_TRUE(clickChoice(page->rowWidget("jack0"), "Single FS"));
    EXPECT_TRUE(waitWrite(0x70001, b({0, 0, 1, 0})));
    // The dependent rows appear only after the page has been built again, so their keys are waited
    // for before the next choice is made on the new rows.
    ASSERT_TRUE(waitFor([&] { return page->rowKeys().contains("single0"); }));
    ASSERT_TRUE(clickChoice(page->rowWidget("jack0"), "Dual FS"));
    EXPECT_TRUE(waitWrite(0x70001, b({0, 0, 2, 0})));
    ASSERT_TRUE(waitFor([&] { return page->rowKeys().contains("dual0") && page->rowKeys().contains("dual1"); }));
    // Going from single to dual has to take the old row away and not merely add the two new ones.
    EXPECT_FALSE(page->rowKeys().contains("single0"));
    // Titles and keys run in the same order, so the place of a key is also the place of its title.
    EXPECT_EQ(page->rowTitles().at(page->rowKeys().indexOf("dual1")), "EXT FS2");
    // The echo comes after the record that waitWrite() saw. The pause lets it reach the mirror
    // before both sides are compared.
    waitFor([] { return false; }, 150);
    const auto unit = sim.unit->withState([](vu::UnitState& s) { return s.controllers; });
    const GlobalDataEXP& exp = GlobalDataStruct::sharedInstance().exp;
    // The group comparison expects one byte per item, which does not fit these four-byte writes,
    // so one value from each end of the unit's list is compared by hand.
    EXPECT_EQ(unit.back(), exp.psFsClike);
    EXPECT_EQ(unit.at(0), exp.expCtrlMode.at(0));
}

TEST_F(GlobalE2E, DisplayColourAndAnUnknownColourIndex)
{
    // Colour 12 is not one of the swatches: the row then marks none and reports -1, instead of
    // marking a wrong one.
    start("Corvane II Stage", "V1.0.4", {}, "display.6=12");
    auto* page = open(5, "DeviceDisplayWidget");
    ASSERT_TRUE(waitFor([&] { return GlobalDataStruct::sharedInstance().display.colorIndex == 12 && page->rebuildCount() > 1; }));
    auto* colors = qobject_cast<ColorRow*>(page->rowWidget("color"));
    EXPECT_EQ(colors->markedSwatch(), -1);
    EXPECT_TRUE(page->rowKeys().contains("ledStrip"));
    // The swatches are areas painted inside one row, not widgets of their own, so the click goes
    // to the row at the centre of the fourth swatch. Its index, 3, is the byte sent.
    QTest::mouseClick(colors, Qt::LeftButton, {}, colors->swatchRect(3).center().toPoint());
    EXPECT_TRUE(waitWrite(0x80006, b({3})));
    EXPECT_TRUE(waitFor([&] { return colors->markedSwatch() == 3; }));
    ASSERT_TRUE(clickChoice(page->rowWidget("displayTime"), "10 Min"));
    EXPECT_TRUE(waitWrite(0x80007, b({3})));
    expectGroupMirrored(page, &vu::UnitState::display);
}

TEST_F(GlobalE2E, FactoryResetConfirmCancelAndTimeOut)
{
    // The fault makes the unit ignore a reset once, so the first confirmed one runs into the
    // time-out and the second is answered.
    start("Corvane II Stomp", "V1.0.4", "ignore address=factoryReset");
    Editor& e = Editor::get();
    auto* page = open<FactoryResetWidget>(6, "FactoryResetWidget");
    ASSERT_NE(page, nullptr);
    // The buttons are found by name, with the kind of reset as the number at the end. The same
    // number is the first byte of the message sent.
    auto press = [&](int kind) {
        auto* button = page->findChild<OutlineButton*>(QStringLiteral("resetButton%1").arg(kind));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QApplication::processEvents();
    };
    // Searches only the topmost route, so a button with the same text on a page below is not
    // pressed. The text is translated the same way as the dialog's, which keeps the search working
    // in either language.
    auto pressDialogButton = [&](bool ok) {
        Route* top = e.routes()->topRoute();
        ASSERT_NE(top, nullptr);
        const QString want = ok ? vnTr("OK") : vnTr("Cancel");
        for (auto* b : top->findChildren<QAbstractButton*>())
            if (b->text() == want) {
                QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
                QApplication::processEvents();
                return;
            }
        FAIL() << "no button " << want.toStdString();
    };
    press(1);
    {
        // The dialog factory's tip alert, titled with the button's text, no close cross.
        Route* top = e.routes()->topRoute();
        auto* tip = top ? qobject_cast<VNTipAlert*>(top->content()) : nullptr;
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->titleLabel()->text(), QStringLiteral("Reset Patches"));
        EXPECT_EQ(tip->textLabel()->text(),
                  QStringLiteral("This operation will reset P00-1~P32-3 to factory patches. Do you want to continue?"));
        // The dialog slides in and has no cross, so OK and Cancel are the buttons the test presses
        // to close it.
        ASSERT_NE(tip->slide(), nullptr);
        EXPECT_EQ(tip->slide()->spec().durationMs, 400);
        EXPECT_EQ(tip->closeCross(), nullptr);
    }
    pressDialogButton(false);
    EXPECT_EQ(e.routes()->routeCount(), 0);
    // Cancelling must send nothing, which can only be seen after giving a write some time to
    // arrive.
    waitFor([] { return false; }, 100);
    EXPECT_EQ(writesTo(0x5000006), 0);

    // The unit ignores the first reset: the spinner closes at its time-out with the toast.
    press(2);
    pressDialogButton(true);
    // Reset kind 2 goes out as four bytes with the kind first. The write is recorded although the
    // unit does not answer it.
    ASSERT_TRUE(waitWrite(0x5000006, b({2, 0, 0, 0})));
    // The spinner is checked as open first; otherwise the wait for it to close would also pass if
    // it had never appeared.
    EXPECT_TRUE(page->waitDialog()->isOpen());
    ASSERT_TRUE(waitFor([&] { return !page->waitDialog()->isOpen(); }, 5000));
    ASSERT_NE(Toast::current(), nullptr);
    EXPECT_EQ(Toast::current()->text(), "Data transfer timeout. Please try again.");

    // The next one is answered: its echo closes the spinner.
    press(0);
    pressDialogButton(true);
    ASSERT_TRUE(waitWrite(0x5000006, b({0, 0, 0, 0})));
    EXPECT_TRUE(waitFor([&] { return !page->waitDialog()->isOpen() && e.routes()->routeCount() == 0; }, 1000));
}

// The language drop-down names each language in its own name, in either
// language. A font size picked from its drop-down leaves the keyboard on the
// page: no menu entry takes it as if by Tab, so only "Software Settings" looks
// selected.
TEST_F(GlobalE2E, SoftwarePageLanguageNamesAndTheFocusAfterAFontSizeChange)
{
    start("Corvane II Stage");
    Editor& e = Editor::get();
    // English comes last, so the checks after the loop and the tests that follow run in English
    // without a separate step back.
    for (const char* locale : {"zh_CN", "en_US"}) {
        VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
        // A page takes its texts when it is made, so another entry is opened first. The Software
        // page opened next is then built in the language just set.
        open<QWidget>(GlobalControllerWidget::InputOutput, QStringLiteral("InpOutpSetWidget"));
        QWidget* page = open<QWidget>(GlobalControllerWidget::Software, QStringLiteral("SoftwareSetWidget"));
        ASSERT_NE(page, nullptr) << locale;
        auto* lang = page->findChild<DownboxRow*>(QStringLiteral("languageRow"));
        ASSERT_NE(lang, nullptr);
        EXPECT_EQ(lang->choice()->offeredTexts(), (QStringList{QStringLiteral("English"), QStringLiteral(u"中文")}))
            << locale;
    }
    QWidget* page = shell()->shownPage();
    auto* font = page->findChild<DownboxRow*>(QStringLiteral("fontSizeRow"));
    ASSERT_NE(font, nullptr);
    QWidget* field = font->choice()->widget();
    // Puts the focus on the field as a click would, so that closing the list has a definite place
    // to give it back to.
    field->setFocus(Qt::MouseFocusReason);
    font->choice()->openList();
    DropdownPopup* popup = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // The kept editor page may hold drop-downs of its own: the open one.
        popup = nullptr;
        for (DropdownPopup* p : e.window->findChildren<DropdownPopup*>())
            if (p->isVisible())
                popup = p;
        return popup && popup->row(0);
    }));
    // Lets the list come to rest before its row is clicked.
    waitFor([] { return false; }, 300);
    // Row 0 is the largest size, which changes the most on the page behind the list.
    QWidget* max = popup->row(0);
    QTest::mouseClick(max, Qt::LeftButton, {}, max->rect().center());
    ASSERT_TRUE(waitFor([&] { return e.routes()->routeCount() == 0; }));
    waitFor([] { return false; }, 200);
    // Every entry is looked at, not just the neighbours, since focus handed on by Tab order could
    // end on any of them.
    for (int i = 0; i < 10; ++i) {
        ListViewCell* cell = shell()->cell(i);
        EXPECT_FALSE(cell->hasFocus()) << "menu entry " << i << " took the keyboard";
    }
    EXPECT_TRUE(e.window->grab().save(QStringLiteral("%1/../artifacts/global_software_after_font_max.png")
                                          .arg(qEnvironmentVariable("VN_TEST_BIN_DIR"))));
    // Back to the middle size for the tests that follow.
    VNFonts::applyFontSizeChoice(1);
    // The preference is written along with the applied size and the event sent, since all of these
    // reach beyond the page: the size and the stored choice would otherwise stay large for the
    // next tests.
    AppPreferences::instance().setFontSize(1);
    GlobalEventBus::instance().fire(VNFontSizeEvent());
}

// A larger text chosen on the Software Settings page shows on the settings
// page opened again after the editor: a page made anew, that looks as a
// settings page first opened at that size.
TEST_F(GlobalE2E, ATextSizeChosenOnTheSettingsPageShowsWhenItIsOpenedAgain)
{
    // Compares two pictures pixel by pixel: the settings reopened after the text size was changed,
    // and the settings made for a unit plugged in again at that size.
    start("Corvane II Stage");
    Editor& e = Editor::get();
    QWidget* page = open<QWidget>(GlobalControllerWidget::Software, QStringLiteral("SoftwareSetWidget"));
    ASSERT_NE(page, nullptr);
    auto* font = page->findChild<DownboxRow*>(QStringLiteral("fontSizeRow"));
    ASSERT_NE(font, nullptr);
    font->choice()->openList();
    DropdownPopup* popup = nullptr;
    ASSERT_TRUE(waitFor([&] {
        popup = nullptr;
        for (DropdownPopup* p : e.window->findChildren<DropdownPopup*>())
            if (p->isVisible())
                popup = p;
        return popup && popup->row(0);
    }));
    waitFor([] { return false; }, 300);
    QTest::mouseClick(popup->row(0), Qt::LeftButton, {}, popup->row(0)->rect().center());
    ASSERT_TRUE(waitFor([&] { return e.routes()->routeCount() == 0; }));
    // The largest choice means an offset of 2.0. Fatal, because the comparison would prove nothing
    // if the size had stayed as it was.
    ASSERT_EQ(VNFonts::fontOffset, 2.0);
    const auto showMainPage = [&](int index) {
        AppBarTab* tab = e.page()->mainView()->appBar()->tab(index);
        QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
    };
    // The settings page as it looks, settled, on its first entry.
    const auto settledShell = [&]() -> QImage {
        if (!waitFor([&] {
                return shell() && shell()->shownPage() && shell()->shownPage()->objectName() == "InpOutpSetWidget";
            }))
            return {};
        waitFor([] { return false; }, 600);
        return shell()->grab().toImage();
    };
    // A guarded pointer: if the old page is deleted it turns null instead of dangling, and the
    // comparison with the new page below still holds.
    const QPointer<GlobalControllerWidget> before = shell();
    showMainPage(0);
    ASSERT_TRUE(waitFor([&] { return shell() == nullptr; }));
    // Stays away longer than the page's prepare delay, so whatever the hidden page does after that
    // time has happened before it is shown again.
    waitFor([] { return false; }, GlobalControllerWidget::kPrepareDelayMs + 200);
    showMainPage(2);
    const QImage reopened = settledShell();
    ASSERT_FALSE(reopened.isNull());
    // Kept while hidden, the page is still made again for a text size other
    // than the one it was built for, as a page made each time would be: parts
    // sized when they are built would keep the old size.
    EXPECT_NE(shell(), before.data()) << "the page built for the old text size came back";

    // A settings page made at the larger size: the unit plugged in again.
    TearDown();
    start("Corvane II Stage");
    const QImage fresh = settledShell();
    ASSERT_FALSE(fresh.isNull());
    // Fatal, because the loop reads both images within the bounds of one; different sizes would
    // read outside the other.
    ASSERT_EQ(reopened.size(), fresh.size());
    int differing = 0;
    for (int y = 0; y < fresh.height(); ++y)
        for (int x = 0; x < fresh.width(); ++x)
            differing += reopened.pixel(x, y) != fresh.pixel(x, y);
    EXPECT_EQ(differing, 0) << "the settings page opened again differs from a new one in " << differing << " pixels";
    // The pictures are kept only when they differ, to be looked at side by side.
    if (differing) {
        reopened.save(artifact(QStringLiteral("global_text_size_reopened.png")));
        fresh.save(artifact(QStringLiteral("global_text_size_fresh.png")));
    }
    VNFonts::applyFontSizeChoice(1);
    AppPreferences::instance().setFontSize(1);
    GlobalEventBus::instance().fire(VNFontSizeEvent());
}

TEST_F(GlobalE2E, DeviceLogRoundTripNamesAndShortReplies)
{
    QTemporaryDir dir;
    // The first two names are taken in advance by empty files, so the export has to number its own
    // file 2 and leave these alone.
    QFile(dir.filePath("Syslog.log")).open(QIODevice::WriteOnly);
    QFile(dir.filePath("Syslog 1.log")).open(QIODevice::WriteOnly);
    int chooserCalls = 0;
    // Stands in for the folder dialog, which would wait for a user. It refers to local variables
    // of this test, so it has to be taken out again before the test ends.
    DeviceLogExport::setFolderChooser([&] {
        ++chooserCalls;
        return dir.path();
    });
    // The fault lets one log reply through whole and cuts the next to two bytes, so a single
    // connection covers both the good and the failed export.
    start("Corvane II Stomp", "V1.0.4", "truncate address=systemLog bytes=2 skip=1",
          "log=48 65 6c 6c 6f 20 6c 6f 67 0a");
    auto* help = open<HelpWidget>(7, "HelpWidget");
    ASSERT_NE(help, nullptr);
    // An unasked log opens nothing.
    sim.unit->inject(0x5000010, vu::Bytes{3, 0, 0, 0, 'a', 'b', 'c'});
    waitFor([] { return false; }, 200);
    EXPECT_EQ(chooserCalls, 0);

    auto* exportRow = help->findChild<QWidget*>("exportRow");
    ASSERT_NE(exportRow, nullptr);
    auto* button = exportRow->findChild<OutlineButton*>();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // Two things are waited for: the folder was asked for, and the export is no longer pending.
    // Either one alone could be true before the file is complete.
    ASSERT_TRUE(waitFor([&] { return chooserCalls == 1 && !help->logExport()->pending(); }));
    const QString path = dir.filePath("Syslog 2.log");
    ASSERT_TRUE(QFile::exists(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString why;
    // The file is not plain text: it is decoded first and then decompressed, and only the result
    // is compared with the log the unit was given.
    const auto compressed = VNPresetFileCodec::decode(f.readAll(), &why);
    ASSERT_TRUE(compressed) << why.toStdString();
    EXPECT_EQ(VNPresetFiles::decompress(*compressed), QByteArray("Hello log\n"));

    // The second reply is cut to 2 bytes.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(waitFor([&] { return !help->logExport()->pending(); }));
    // Still 1: the short reply is turned down before a folder is asked for, so the user sees the
    // message and no dialog.
    EXPECT_EQ(chooserCalls, 1);
    ASSERT_NE(Toast::current(), nullptr);
    EXPECT_EQ(Toast::current()->text(), "Export error. ");
    DeviceLogExport::setFolderChooser({});
    TearDown();

    start("Corvane II Stage");
    help = open<HelpWidget>(7, "HelpWidget");
    // This variant offers no log export, so its Help page has no such row at all.
    EXPECT_EQ(help->findChild<QWidget*>("exportRow"), nullptr);
}

// Every settings page in both languages, for eyes.
// A larger window: the menu takes its scaled width at once and the shown page
// is laid out again in place for the new size, on the same entry.
TEST_F(GlobalE2E, TheSettingsPagesAreLaidOutAgainForANewWindowSize)
{
    start("Corvane II Stage");
    Editor& e = Editor::get();
    const QString bin = qEnvironmentVariable("VN_TEST_BIN_DIR");
    QDir out(bin.isEmpty() ? QDir::currentPath() : bin + QStringLiteral("/.."));
    out.mkpath(QStringLiteral("artifacts"));
    // Kept so that the shared window can be given back its own setting after the sizes have been
    // tried.
    const bool resizable = e.window->isResizable();
    e.window->setResizable(true);
    ASSERT_TRUE(open(GlobalControllerWidget::Midi, QStringLiteral("MidiWidget")));
    struct Case {
        QSize window;
        int menuWidth;
        int fieldWidth;  // the drop-down fields: 200 design units
    } cases[] = {{{1600, 900}, 283, 246}, {{1920, 1080}, 340, 295}, {{1300, 740}, 230, 200}};
    for (const Case& c : cases) {
        // Guarded, so that a page deleted by the resize reads as null and cannot compare equal to
        // the one now shown.
        QPointer<QWidget> before = shell()->shownPage();
        e.window->resize(c.window);
        QWidget* menu = shell()->findChild<QWidget*>(QStringLiteral("globalMenu"));
        ASSERT_TRUE(waitFor([&] { return menu->width() == c.menuWidth; }))
            << c.window.width() << ": window " << e.window->width() << " menu " << menu->width() << " shell " << shell()->width() << " adapt " << ScreenAdapt::windowSize().width();
        // The menu takes its width first and the page follows, so the page's own size is waited
        // for separately before anything on it is measured.
        ASSERT_TRUE(waitFor([&] { return shell()->laidOutFor() == c.window; })) << c.window.width();
        EXPECT_EQ(shell()->shownPage(), before.data()) << "the same page, laid out again";
        EXPECT_EQ(shell()->selectedEntry(), int(GlobalControllerWidget::Midi));
        auto* page = qobject_cast<SettingsRowsPage*>(shell()->shownPage());
        ASSERT_NE(page, nullptr);
        // The switches still end where the fields end (once the layouts have run).
        waitFor([] { return false; }, 100);
        int fieldsEnd = -1;
        // The furthest right edge of any field, in page coordinates, is where the switches have to
        // end. Two pixels are allowed for rounding at scaled sizes.
        for (auto* row : page->findChildren<DownboxRow*>())
            fieldsEnd = std::max(fieldsEnd, row->choice()->widget()->mapTo(page, QPoint(row->choice()->widget()->width(), 0)).x());
        for (auto* sw : page->findChildren<SwitchRow*>()) {
            if (sw->isVisible()) {
                EXPECT_NEAR(sw->tapArea()->mapTo(page, QPoint(sw->tapArea()->width(), 0)).x(), fieldsEnd, 2)
                    << c.window.width() << " " << sw->title().toStdString();
            }
        }
        for (auto* row : page->findChildren<DownboxRow*>()) {
            EXPECT_EQ(row->choice()->widget()->width(), c.fieldWidth) << c.window.width();
            EXPECT_LE(QRect(row->choice()->widget()->mapTo(page, QPoint(0, 0)), row->choice()->widget()->size()).right(),
                      page->width())
                << c.window.width();
        }
        waitFor([] { return false; }, 100);
        for (const QString& locale : {QStringLiteral("en_US"), QStringLiteral("zh_CN")}) {
            VNLocalizations::setCurrentLocale(locale);
            // Leaving the entry and coming back makes the page again, now in the language just
            // set.
            shell()->select(GlobalControllerWidget::InputOutput);
            shell()->select(GlobalControllerWidget::Midi);
            waitFor([] { return false; }, 100);
            EXPECT_TRUE(e.window->grab().save(out.filePath(QStringLiteral("artifacts/global_midi_%1x%2_%3.png")
                                                               .arg(c.window.width())
                                                               .arg(c.window.height())
                                                               .arg(locale.left(2)))));
        }
        VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    }
    e.window->setResizable(resizable);
}

// A resize keeps the shown page: what is typed and where the focus is, the
// requests it made (none again), the EQ page's repeats and an open wait that
// its reply then closes.
class GlobalResize : public GlobalE2E {
protected:
    // With a name, the window at each size is saved for eyes (the page as laid out in place).
    void resizeAround(const QString& shots = {})
    {
        Editor& e = Editor::get();
        m_resizable = e.window->isResizable();
        e.window->setResizable(true);
        const QString bin = qEnvironmentVariable("VN_TEST_BIN_DIR");
        QDir out(bin.isEmpty() ? QDir::currentPath() : bin + QStringLiteral("/.."));
        out.mkpath(QStringLiteral("artifacts"));
        // Grows twice and ends at 1300 x 740, where a design unit is one pixel, so a test can
        // check plain design widths afterwards.
        for (const QSize size : {QSize(1600, 900), QSize(1920, 1080), QSize(1300, 740)}) {
            e.window->resize(size);
            // The layout follows the resize with a delay. Without waiting for it, the next size
            // could arrive before this one was ever laid out.
            ASSERT_TRUE(waitFor([&] { return shell()->laidOutFor() == size; })) << size.width();
            if (!shots.isEmpty()) {
                waitFor([] { return false; }, 60);
                EXPECT_TRUE(e.window->grab().save(out.filePath(
                    QStringLiteral("artifacts/%1_inplace_%2x%3.png").arg(shots).arg(size.width()).arg(size.height()))));
            }
        }
        e.window->setResizable(m_resizable);
    }
    // The window's own setting from before the resizes, given back after the last one.
    bool m_resizable = false;
};

TEST_F(GlobalResize, InputOutputAsksTheUnitOnceWhateverTheResizes)
{
    start("Corvane II Stage");
    QPointer<SettingsRowsPage> page = open(GlobalControllerWidget::InputOutput, QStringLiteral("InpOutpSetWidget"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return sim.count(0x10000, "request") >= 1; }));
    waitFor([] { return false; }, 100);
    // Counted after a pause, so a late request from opening the page belongs to the starting
    // number and is not blamed on the resizes.
    const int asked = sim.count(0x10000, "request");
    const int rebuilds = page->rebuildCount();
    // The first row's widget is remembered as well as the page: the page could stay and still
    // exchange its rows, and what a user was doing in one of them would be lost.
    QPointer<QWidget> field = page->rowWidget(page->rowKeys().first());
    resizeAround(QStringLiteral("global_io"));
    waitFor([] { return false; }, 150);
    EXPECT_EQ(sim.count(0x10000, "request"), asked);
    ASSERT_TRUE(page) << "the page was made again";
    EXPECT_EQ(shell()->shownPage(), page);
    EXPECT_EQ(page->rebuildCount(), rebuilds);
    EXPECT_EQ(page->rowWidget(page->rowKeys().first()), field.data());
}

TEST_F(GlobalResize, ATypedFirmwarePathAndItsFocusStay)
{
    start("Corvane II Stage");
    QPointer<FirmwareUpWidget> page = open<FirmwareUpWidget>(GlobalControllerWidget::Firmware, QStringLiteral("FirmwareUpWidget"));
    ASSERT_TRUE(page);
    QLineEdit* path = page->pathField();
    QTest::mouseClick(path, Qt::LeftButton, {}, path->rect().center());
    QTest::keyClicks(path, QStringLiteral("/tmp/typed/firmware.bin"));
    ASSERT_EQ(path->text(), QStringLiteral("/tmp/typed/firmware.bin"));
    // The focus is confirmed before resizing, so the same check afterwards is about keeping it and
    // not about the click.
    ASSERT_TRUE(path->hasFocus());
    resizeAround(QStringLiteral("global_firmware"));
    ASSERT_TRUE(page) << "the page was made again";
    EXPECT_EQ(shell()->shownPage(), page);
    EXPECT_EQ(page->pathField(), path);
    EXPECT_EQ(path->text(), QStringLiteral("/tmp/typed/firmware.bin"));
    EXPECT_TRUE(path->hasFocus());
    EXPECT_EQ(path->width(), 550) << "550 design units at 1300 x 740";
}

TEST_F(GlobalResize, TheEqRepeatsRunOnAndATypedValueStays)
{
    // The unit's answers about the equaliser are dropped, so the page keeps repeating its request
    // while the window changes size.
    start("Corvane II Stage", "V1.0.4", "drop address=globalEqSettings count=0");
    QPointer<VNGlobalEQ> page = open<VNGlobalEQ>(GlobalControllerWidget::GlobalEq, QStringLiteral("VNGlobalEQ"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return sim.count(MessageAddress::globalEqSettings, "request") >= 1; }));
    VNGlobalEQState* repeats = page->state();
    NumericField* typed = page->volumeSlider()->field();
    typed->setFocus(Qt::MouseFocusReason);
    typed->selectAll();
    // Typed without Return, so the value exists only in the field. Laying the page out must not
    // replace it with the stored one.
    QTest::keyClicks(typed, QStringLiteral("42"));
    // Takes the text as the field shows it after typing, so the later comparison does not depend
    // on how the field formats the number.
    const QString shown = typed->text();
    resizeAround();
    ASSERT_TRUE(page) << "the page was made again";
    EXPECT_EQ(shell()->shownPage(), page);
    EXPECT_EQ(page->volumeSlider()->field(), typed);
    EXPECT_EQ(typed->text(), shown);
    EXPECT_TRUE(typed->hasFocus());
    // The same cycle of at most four requests, not started again by the resizes.
    EXPECT_EQ(page->state(), repeats);
    ASSERT_TRUE(waitFor([&] { return !page->state()->retrying(); }, 15000));
    // Waits two more repeat periods after the cycle has ended; a cycle started again by a resize
    // would send a fifth request in that time.
    QTest::qWait(2 * VNLinkTiming::ms(VNGlobalEQState::kRetryPeriodMs));
    EXPECT_LE(sim.count(MessageAddress::globalEqSettings, "request"), 4);
}

TEST_F(GlobalResize, AFactoryResetWaitIsClosedByItsReplyAfterAResize)
{
    // The answer comes 700 ms late, which has to be longer than the three resizes take: the test
    // is about a reply that arrives after them.
    start("Corvane II Stomp", "V1.0.4", "delay address=factoryReset ms=700");
    QPointer<FactoryResetWidget> page =
        open<FactoryResetWidget>(GlobalControllerWidget::FactoryReset, QStringLiteral("FactoryResetWidget"));
    ASSERT_TRUE(page);
    // Starts the reset directly, without the question dialog, because only the wait for the reply
    // matters here.
    page->startReset(0);
    ASSERT_TRUE(waitWrite(0x5000006, b({0, 0, 0, 0})));
    ASSERT_TRUE(page->waitDialog()->isOpen());
    resizeAround();
    ASSERT_TRUE(page) << "the page, and the wait its reply closes, were made again";
    EXPECT_EQ(shell()->shownPage(), page);
    ASSERT_TRUE(page->waitDialog()->isOpen()) << "the reply is still on its way";
    ASSERT_TRUE(waitFor([&] { return !page->waitDialog()->isOpen(); }, 5000));
    // A message of another kind may still be showing from before, so only the time-out text counts
    // against the reply.
    EXPECT_TRUE(Toast::current() == nullptr ||
                Toast::current()->text() != QStringLiteral("Data transfer timeout. Please try again."))
        << "closed by the reply, not by the time-out";
}

namespace {

// Every widget of the EQ page's content, in the order made, with its place in
// the content; the drop-down's own parts left out (its layout runs when shown).
struct Placed {
    // The widget's identity, compared before and after a resize of the same page. A page built
    // separately has other widgets, so there the name and place are compared.
    QWidget* widget;
    // Class name and object name joined by a slash; for a widget without a name, the class alone
    // is left to tell it by.
    QString name;
    QRect rect;
};

// Makes a flat list in which the same index means the same widget, for one page over time as well
// as for two pages built by the same steps.
QList<Placed> placedIn(VNGlobalEQ* page)
{
    QList<Placed> out;
    QWidget* content = page->content();
    out.append({content, QStringLiteral("content"), QRect(QPoint(0, 0), content->size())});
    for (QWidget* w : content->findChildren<QWidget*>()) {
        bool insideDropdown = false;
        // Starts at the parent, so a drop-down itself stays in the list and only the widgets
        // inside it are dropped.
        for (QWidget* p = w->parentWidget(); p && p != content; p = p->parentWidget())
            insideDropdown = insideDropdown || p->inherits("DropdownSearch");
        if (insideDropdown)
            continue;
        out.append({w, QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('/') + w->objectName(),
                    QRect(w->mapTo(content, QPoint(0, 0)), w->size())});
    }
    return out;
}

}  // namespace

// The EQ page takes the sizes it would be built with at the new window size,
// in place: the same widgets, what is typed and the focus stay, the curve and
// the handles share the new mapping, and nothing is asked of the unit.
TEST_F(GlobalResize, TheEqPageTakesTheNewSizesInPlace)
{
    start("Corvane II Stage");
    Editor& e = Editor::get();
    const bool resizable = e.window->isResizable();
    e.window->setResizable(true);
    e.window->resize(1300, 740);
    // Waits for the smallest size first, so the state remembered below belongs to it and the first
    // resize is a real change.
    ASSERT_TRUE(waitFor([&] { return shell()->laidOutFor() == QSize(1300, 740); }));
    QPointer<VNGlobalEQ> page = open<VNGlobalEQ>(GlobalControllerWidget::GlobalEq, QStringLiteral("VNGlobalEQ"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return sim.count(MessageAddress::globalEqSettings, "request") >= 1; }));
    // The page's own repeats have to be over, or one of them would raise the request count and
    // look as if a resize had caused it.
    ASSERT_TRUE(waitFor([&] { return !page->state()->retrying(); }, 15000));
    // Band 2 on, so its handle and area are shown.
    QTest::mouseClick(page->bandSwitch(3), Qt::LeftButton, {}, page->bandSwitch(3)->rect().center());
    // A click only reverses the switch. If the band was on already, the first click turned it off
    // and this one turns it back on.
    if (!page->bandSwitch(3)->selected())
        QTest::mouseClick(page->bandSwitch(3), Qt::LeftButton, {}, page->bandSwitch(3)->rect().center());
    ASSERT_TRUE(page->bandSwitch(3)->selected());
    ASSERT_TRUE(waitFor([&] { return page->handle(3)->isVisible(); }));
    waitFor([] { return false; }, 150);
    const int asked = sim.count(MessageAddress::globalEqSettings, "request");
    const int rebuilds = page->rebuildCount();
    // A value being typed in Band 2's Q field.
    NumericField* typed = page->bandSlider(3, VNGlobalEQState::Q)->field();
    typed->setFocus(Qt::MouseFocusReason);
    typed->selectAll();
    QTest::keyClicks(typed, QStringLiteral("2.5"));
    const QString shown = typed->text();
    const QList<Placed> before = placedIn(page);

    const QString bin = qEnvironmentVariable("VN_TEST_BIN_DIR");
    QDir out(bin.isEmpty() ? QDir::currentPath() : bin + QStringLiteral("/.."));
    out.mkpath(QStringLiteral("artifacts"));
    // Keeps the places found at each size for the comparison with newly built pages further down.
    QList<QPair<QSize, QList<Placed>>> laidOut;
    // Larger, smaller and larger again: sizes worked out from the current ones instead of the
    // design would drift, and the second visit to 1920 x 1080 would show it.
    for (const QSize size : {QSize(1920, 1080), QSize(1300, 740), QSize(1920, 1080)}) {
        e.window->resize(size);
        ASSERT_TRUE(waitFor([&] { return shell()->laidOutFor() == size; })) << size.width();
        ASSERT_TRUE(page) << "the page was made again";
        EXPECT_EQ(shell()->shownPage(), page);
        const QList<Placed> now = placedIn(page);
        ASSERT_EQ(now.size(), before.size());
        for (int i = 0; i < now.size(); ++i)
            EXPECT_EQ(now.at(i).widget, before.at(i).widget) << "the same widgets: " << i;
        EXPECT_EQ(page->bandSlider(3, VNGlobalEQState::Q)->field(), typed);
        EXPECT_EQ(typed->text(), shown);
        EXPECT_TRUE(typed->hasFocus());

        // Sizes from the page's design: W = 954 (w), H = 580 (h), text like widths.
        const double sw = size.width() / 1300.0, sh = size.height() / 740.0;
        const double W = 954 * sw, H = 580 * sh;
        EXPECT_DOUBLE_EQ(page->pageWidth(), W);
        EXPECT_DOUBLE_EQ(page->pageHeight(), H);
        EXPECT_EQ(page->content()->width(), qRound(W));
        for (int b = 0; b < 8; ++b) {
            // The parts round in different ways, and the checks have to follow each: at a factor
            // of 1.477 the switch's 100 becomes 148 rounded up, the slider's 100 becomes 147 cut
            // off, and the handle's 20 becomes 30 rounded to nearest.
            EXPECT_EQ(page->bandSwitch(b)->width(), int(std::ceil(100 * sw))) << b;
            EXPECT_EQ(page->bandSlider(b, VNGlobalEQState::Freq)->width(), int(100 * sw)) << b;
            EXPECT_DOUBLE_EQ(page->bandSlider(b, VNGlobalEQState::Freq)->properties().trackHeight, 10 * sw) << b;
            EXPECT_EQ(page->handle(b)->width(), qRound(20 * sw)) << b;
        }
        EXPECT_EQ(page->curveArea()->width(), qRound(W));
        EXPECT_EQ(page->curveView()->size(), page->curveArea()->size());
        ASSERT_NE(page->curveView()->painter(), nullptr);
        EXPECT_DOUBLE_EQ(page->curveView()->painter()->width, 0.91 * W);
        EXPECT_DOUBLE_EQ(page->curveView()->painter()->height, 0.397 * H);

        // Band 2's handle: x = 0.915 W log10(f / 20) / 3 and y = 0.325 H (20 - g) / 40 in the
        // band strip (left 0.051 W, top 0.215 H - 0.18 H), so it sits on the band's point of the
        // curve, and a position reads back the values drawn there.
        const QList<double> values = page->state()->shownValues();
        // Places 12 and 14 of the shown values are the frequency and the gain of the band with
        // index 3.
        const double f = values.at(12), g = values.at(14);
        DragMoveBox* h = page->handle(3);
        // The frequency axis is logarithmic over three decades: 20 Hz gives log10(1) = 0 and the
        // left edge at 0.051 W, 20 kHz gives 3 / 3 = 1 and 0.966 W. The gain runs downwards: +20
        // lies at 0.035 H, 0 at 0.1975 H and -20 at 0.36 H.
        const QPointF expected(0.051 * W + 0.915 * W * std::log10(f / 20) / 3,
                               0.035 * H + 0.325 * H * (20 - g) / 40);
        EXPECT_NEAR(h->x(), expected.x(), 1.0) << size.width();
        EXPECT_NEAR(h->y(), expected.y(), 1.0) << size.width();
        // The way back, from position to values. The frequency is allowed a share of itself,
        // because on a logarithmic axis the same small distance means more hertz at the high end.
        const auto back = page->state()->geometry().valuesFor(3, h->lastPosition());
        EXPECT_NEAR(back.freq, f, f * 0.001);
        EXPECT_NEAR(back.gain, g, 0.01);
        // The painter counts from its own corner, so the curve's origin is added before the point
        // is compared with the handle's centre. The limits grow with the page: at the smallest
        // size they are about 9.5 and 11.6 pixels.
        const QPointF point = page->curveView()->curveOrigin() + page->curveView()->painter()->pointForFrequency(f, g);
        const QPointF centre = QRectF(h->geometry()).center();
        EXPECT_NEAR(centre.x(), point.x(), 0.01 * W) << size.width();
        EXPECT_NEAR(centre.y(), point.y(), 0.02 * H) << size.width();
        // The handle's kept picture is made again at its new size.
        h->grab();
        EXPECT_EQ(h->keptPictureSize(), QSizeF(h->size())) << size.width();

        waitFor([] { return false; }, 60);
        EXPECT_TRUE(e.window->grab().save(out.filePath(
            QStringLiteral("artifacts/global_eq_inplace_%1x%2.png").arg(size.width()).arg(size.height()))));
        laidOut.append({size, now});
    }
    waitFor([] { return false; }, 150);
    // The count is compared with the one taken before the first resize, so it covers all three of
    // them together.
    EXPECT_EQ(sim.count(MessageAddress::globalEqSettings, "request"), asked) << "a resize asks the unit nothing";
    EXPECT_EQ(page->rebuildCount(), rebuilds);
    EXPECT_EQ(typed->text(), shown);

    // A page built at each size has every widget where the resized one has it.
    const QSize adapt = ScreenAdapt::windowSize();
    for (const auto& [size, now] : laidOut) {
        // Sizes are worked out from this global value, so changing it alone is enough to build a
        // page for another window size while the real window stays as it is.
        ScreenAdapt::setWindowSize(size);
        std::unique_ptr<VNGlobalEQ> fresh(VNGlobalEQ::create(nullptr));
        // The new page is here only to be measured. Its requests are stopped so that it does not
        // go on asking the unit.
        fresh->state()->stopRetrying();
        const QList<Placed> built = placedIn(fresh.get());
        // Fatal, because the two lists are read by the same index below.
        ASSERT_EQ(built.size(), now.size());
        for (int i = 0; i < built.size(); ++i) {
            EXPECT_EQ(now.at(i).name, built.at(i).name) << i;
            EXPECT_EQ(now.at(i).rect, built.at(i).rect) << size.width() << " " << now.at(i).name.toStdString();
        }
    }
    // Put back before the real window is used again, since its own pages read the same value.
    ScreenAdapt::setWindowSize(adapt);

    // For eyes, in both languages: the page laid out in place after a resize
    // beside one built at that size.
    for (const QString& locale : {QStringLiteral("en_US"), QStringLiteral("zh_CN")}) {
        VNLocalizations::setCurrentLocale(locale);
        for (const QSize size : {QSize(1300, 740), QSize(1920, 1080)}) {
            e.window->resize(size);
            ASSERT_TRUE(waitFor([&] { return shell()->laidOutFor() == size; })) << size.width();
            for (const char* kind : {"inplace", "built"}) {
                // The resized page is photographed first. Going to Help and back then replaces it
                // with one built at the current size, for the second picture.
                if (QLatin1String(kind) == QLatin1String("built")) {
                    shell()->select(GlobalControllerWidget::Help);
                    shell()->select(GlobalControllerWidget::GlobalEq);
                }
                waitFor([] { return false; }, 60);
                EXPECT_TRUE(e.window->grab().save(out.filePath(QStringLiteral("artifacts/global_eq_%1_%2x%3_%4.png")
                                                                   .arg(QLatin1String(kind))
                                                                   .arg(size.width())
                                                                   .arg(size.height())
                                                                   .arg(locale.left(2)))));
            }
        }
    }
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    e.window->setResizable(resizable);
}

// Every settings page scrolls when it is taller than its place: at the smallest
// window with the largest text, the last row of each can be brought into view
// with the wheel, in both languages.
TEST_F(GlobalE2E, EveryPagesLastRowIsReachableAtTheSmallestWindowAndLargestText)
{
    // Looks for the lowest part of each page, turns the wheel as a user would and checks that this
    // part is then wholly in view.
    start("Corvane II MIDI");
    Editor& e = Editor::get();
    const bool resizable = e.window->isResizable();
    e.window->setResizable(true);
    e.window->resize(1300, 740);
    ASSERT_TRUE(waitFor([&] { return shell()->laidOutFor() == QSize(1300, 740); }));
    // Choice 0 is the largest text, the one that makes the pages tallest.
    VNFonts::applyFontSizeChoice(0);
    GlobalEventBus::instance().fire(VNFontSizeEvent());
    const QString bin = qEnvironmentVariable("VN_TEST_BIN_DIR");
    QDir out(bin.isEmpty() ? QDir::currentPath() : bin + QStringLiteral("/.."));
    out.mkpath(QStringLiteral("artifacts"));
    for (const QString& locale : {QStringLiteral("en_US"), QStringLiteral("zh_CN")}) {
        VNLocalizations::setCurrentLocale(locale);
        for (int entry = 0; entry < GlobalControllerWidget::kEntries; ++entry) {
            // Another entry is chosen first, so that the wanted page is made again in the current
            // language. Entry 0 needs a different one to come from, hence the 1.
            shell()->select(entry == 0 ? 1 : 0);
            shell()->select(entry);
            waitFor([] { return false; }, 120);
            QWidget* page = shell()->shownPage();
            ASSERT_NE(page, nullptr);
            // The last row: the lowest visible widget that is not a container
            // of others (a scroll area's own parts left out).
            QWidget* last = nullptr;
            int lowest = -1;
            for (QWidget* w : page->findChildren<QWidget*>()) {
                // isVisibleTo leaves out widgets that are hidden within the page but keeps those
                // merely scrolled out of sight, and it is the latter that the test is about.
                if (!w->isVisibleTo(page) || !w->findChildren<QWidget*>().isEmpty() || w->inherits("QScrollBar") ||
                    w->size().isEmpty())
                    continue;
                // The bottom edge in page coordinates, which allows widgets at different depths to
                // be compared.
                const int bottom = w->mapTo(page, QPoint(0, w->height())).y();
                if (bottom > lowest) {
                    lowest = bottom;
                    last = w;
                }
            }
            ASSERT_NE(last, nullptr) << entry;
            // The scroll area that holds it: the page's own, else the shell's.
            QScrollArea* scroll = nullptr;
            // Climbs from the widget and stops at the nearest scroll area. The climb may go past
            // the page itself, for pages that rely on the scroll area around them.
            for (QWidget* p = last->parentWidget(); p && !scroll; p = p->parentWidget())
                scroll = qobject_cast<QScrollArea*>(p);
            ASSERT_NE(scroll, nullptr) << entry;
            QWidget* view = scroll->viewport();
            const QPoint centre = view->rect().center();
            // Sixty notches of 120 units each are meant to be more than any page needs; once the
            // end is reached, further ones move nothing.
            for (int notch = 0; notch < 60; ++notch) {
                QWheelEvent wheel(centre, view->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(view, &wheel);
            }
            QApplication::processEvents();
            // The place in the viewport after scrolling. The whole widget has to lie inside, so a
            // last row that is half cut off fails.
            const QRect inView(last->mapTo(view, QPoint(0, 0)), last->size());
            EXPECT_TRUE(view->rect().contains(inView))
                << locale.toStdString() << " entry " << entry << " " << last->metaObject()->className() << " "
                << last->objectName().toStdString() << " at " << inView.y() << "+" << inView.height() << " of "
                << view->height();
            if (entry == GlobalControllerWidget::Firmware || entry == GlobalControllerWidget::Help) {
                EXPECT_TRUE(e.window->grab().save(out.filePath(
                    QStringLiteral("artifacts/global_%1_fontmax_scrolled_%2.png").arg(entry).arg(locale.left(2)))));
            }
        }
    }
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    // Back to the middle size for the tests that follow, and announced so that the open pages take
    // it up.
    VNFonts::applyFontSizeChoice(1);
    GlobalEventBus::instance().fire(VNFontSizeEvent());
    e.window->setResizable(resizable);
}

TEST_F(GlobalE2E, ScreenshotsOfEveryPageInEnglishAndChinese)
{
    // The seeded values put the pages into states worth seeing, such as a muted level beside one
    // at -6 dB.
    start("Corvane II Stage", "V1.0.4", {}, "io.8=1\nusbAudio.1=-61\nusbAudio.2=-6\nmidi.3=16\ndisplay.6=2");
    Editor& e = Editor::get();
    const QString bin = qEnvironmentVariable("VN_TEST_BIN_DIR");
    QDir out(bin.isEmpty() ? QDir::currentPath() : bin + QStringLiteral("/.."));
    out.mkpath(QStringLiteral("artifacts"));
    // The page translates when made: leave and choose the tab again.
    auto reopen = [&](const QString& locale) {
        VNLocalizations::setCurrentLocale(locale);
        AppBarTab* edit = e.page()->mainView()->appBar()->tab(0);
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        // Carries out deletions that were put off until the event loop runs, so a settings page
        // marked for deletion is gone before the check below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(shell(), nullptr);
        AppBarTab* tab = e.page()->mainView()->appBar()->tab(2);
        QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
        // Leaves only this lambda when it fails, and the failure is recorded for the test.
        ASSERT_TRUE(waitFor([&] { return shell() != nullptr; }));
    };
    for (const QString& locale : {QStringLiteral("en_US"), QStringLiteral("zh_CN")}) {
        reopen(locale);
        for (int i = 0; i < 10; ++i) {
            QTest::mouseClick(shell()->cell(i), Qt::LeftButton, {}, shell()->cell(i)->rect().center());
            // Time for the page to be shown and for the unit's answer to fill its rows before the
            // picture is taken.
            waitFor([] { return false; }, 250);
            // The entry number and the first two letters of the language make the name, as in
            // global_3_zh.png, so no picture overwrites another of this run.
            const QString name = QStringLiteral("artifacts/global_%1_%2.png").arg(i).arg(locale.left(2));
            EXPECT_TRUE(e.window->grab().save(out.filePath(name)));
        }
    }
    // An open drop-down over the page.
    reopen(QStringLiteral("en_US"));
    waitFor([] { return false; }, 200);
    auto* page = qobject_cast<SettingsRowsPage*>(shell()->shownPage());
    DropdownSearch* d = dropdownOf(page->rowWidget("fxSendSource"));
    QTest::mouseClick(d, Qt::LeftButton, {}, d->rect().center());
    waitFor([] { return false; }, 100);
    EXPECT_TRUE(e.window->grab().save(out.filePath("artifacts/global_dropdown_open_en.png")));
    // The window is shared, and a list left open would lie over the next test's page.
    d->closePopup();
}

}  // namespace

// The editor run gets the same socket path that the tests give to their simulated units, and its
// result becomes the exit code of the program.
int main(int argc, char** argv)
{
    return runEditorE2E(argc, argv, "kx264-global-e2e", socketPath());
}
