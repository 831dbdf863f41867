/*
 * Drives whole IR imports through the real editor window and checks both ends of the link: what
 * the simulated unit received and stored, and what the app lists afterwards. Each test plugs the
 * unit in with startUnit, feeds file paths through the picker hook, clicks the dialog's rows and
 * buttons, and polls with waitFor until a prompt, packet or state appears. Expected packets are
 * built here from the WAV bytes, so app and unit are compared with a separate calculation. The
 * picker and send hooks are shared by the process, which is why TearDown resets them. Faults given
 * to the unit (dropped, delayed or failed answers) steer the retry, time-out and error paths.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/ConnectPageController.h"
#include "Views/Connection/MainView.h"
#include "Views/Editor/VNEditorPage.h"
#include "Views/Editor/chain/EffectChainWidget.h"
#include "Views/Editor/chain/SlotMenuEntryView.h"
#include "Views/Editor/ir/IR_ImportTask.h"
#include "Views/Editor/ir/IrImportFlow.h"
#include "Views/Editor/ir/IrManageView.h"
#include "vn_components_package/AnimationTimeline.h"
#include "vn_components_package/MotionLook.h"
#include "Views/Editor/ir/ir_list_controller.h"
#include "Views/Editor/ir/tests/WavFixture.h"
#include "Views/Editor/params/VNKnobView.h"
#include "Views/Editor/picker/VNModelSelect.h"
#include "Views/testing/EditorE2E.h"
#include "Views/testing/EditorUnitFixture.h"
#include "Widgets/popups/ContextMenu.h"
#include "Widgets/popups/List_checkBox.h"
#include "dialog/LinearProgressDialog.h"
#include "dialog/PromptDialog.h"
#include "dialog/VNTipAlert.h"
#include "dialog/SingleInputDialog.h"
#include "dialog/Toast.h"
#include "dialog/VNAlertWidget.h"
#include "model/MessageAddress.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/VNColors.h"
#include "res/VNLocalizations.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "vn_components_package/RouteHost.h"

// IR import in the real window against the simulated unit: WAV files built
// here go through the file picker seam, the IR dialog is driven by mouse
// events, and the unit's stored 8192 bytes, the bytes it received and its IR
// names are compared with what this test computes on its own.
namespace {

using namespace wavfix;
using A = MessageAddress;

// The fixture's constructor and main both need this path and must agree on it, so it is computed
// once and kept in a static.
std::string socketPath()
{
    static const std::string path = LinkSimulatedUnit::socketPath("ir-import-e2e");
    return path;
}

// Returns whether the condition came true within the time limit, so callers wrap it in an
// assertion when the rest of the test depends on it.
bool waitFor(const std::function<bool()>& cond, int timeoutMs = 10000) { return linkWaitFor(cond, timeoutMs); }
// Waits on a condition that stays false, so the full time is spent. Used where a test must show
// that nothing more happens, or let late traffic arrive before going on.
void settle(int ms = 150) { waitFor([] { return false; }, ms); }

// The window size the import pictures are taken at.
EditorUnderTest& editorAtSize()
{
    // Resizes only when the size differs, which spares a relayout in tests that find the window
    // already at 1300 x 740.
    EditorUnderTest& e = EditorUnderTest::get();
    if (e.window->size() != QSize(1300, 740))
        e.window->resize(1300, 740);
    return e;
}

// What the unit must store and receive for one file, computed here.
struct Expect {
    QString file;
    QByteArray data;  // 8192 bytes
};

// Builds the import packet byte by byte: 0-3 slot + 30, 4-35 the name padded with zeros, 36-8227
// the data, and from 8228 a 16-bit checksum. Slot 4 therefore starts with byte 34. The badsum hook
// and the resend-order test rely on these offsets.
QByteArray lePayload(int slot, const QString& file, const QByteArray& data)
{
    QString name = file;
    name.remove(".wav");
    // At most 16 characters of the name travel, so "a-very-long-impulse-name" is sent as
    // "a-very-long-impu" and the padding is at least 16 zeros.
    const QByteArray n = name.left(16).toLatin1();
    QByteArray p;
    put32(p, quint32(slot + 30));
    p += n + QByteArray(32 - n.size(), '\0') + data;
    // The sum covers the slot field, the name and the data. The name's zero padding is left out
    // because it would add nothing.
    quint32 sum = 0;
    // p already holds the whole packet here; the first four bytes are the slot field.
    for (qsizetype i = 0; i < 4; ++i)
        sum += quint8(p[i]);
    for (char c : n)
        sum += quint8(c);
    for (char c : data)
        sum += quint8(c);
    // 8192 data bytes can sum to about two million, far beyond 65535, so just the low 16 bits are
    // kept.
    put16(p, quint16(sum & 0xFFFF));
    return p;
}

// The data chunk of a canonical or JUNK-led file, found by a plain scan.
QByteArray dataChunkOf(const QByteArray& file)
{
    // Starts at byte 12, behind the RIFF tag, the size and the WAVE tag. The loop condition
    // guarantees a full 8-byte chunk header before it is read.
    for (qsizetype o = 12; o + 8 <= file.size();) {
        // Each byte goes through quint8 first: a plain char may be signed, and 0x80 would then
        // spread ones over the upper bits of the size.
        const quint32 size = quint32(quint8(file[o + 4])) | quint32(quint8(file[o + 5])) << 8
                             | quint32(quint8(file[o + 6])) << 16 | quint32(quint8(file[o + 7])) << 24;
        // An empty data chunk is stepped over, so a file with a zero-length one in front still
        // yields the samples of the second. mid() stops at the end of the file if the size claims
        // more.
        if (file.mid(o, 4) == "data" && size > 0)
            return file.mid(o + 8, size);
        // Chunks are padded to an even length without counting the pad byte: a 5-byte LIST chunk
        // advances the scan by 8 + 5 + 1 = 14.
        o += 8 + size + (size & 1);
    }
    return {};
}

// What the library makes of a file, read back by this test's own scan.
QByteArray libraryConversion(const QString& path)
{
    // The library writes its converted WAV to a file of its own and returns the path. This helper
    // reads that file, removes it, and reduces its samples with expectedIrData. An empty result
    // means the conversion or the reading failed, and the caller asserts against that.
    const QString out = DeviceManager::instance().getNormalWav(path);
    QFile f(out);
    if (out.isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    f.close();
    QFile::remove(out);
    return expectedIrData(dataChunkOf(bytes));
}

// The dialog on top: a text prompt or a tip alert of the dialog factory.
DialogFrame* topPrompt()
{
    // Gives null both when no route is open and when the top one is some other dialog, such as the
    // IR dialog itself, so callers can poll it while the prompt is still to come.
    Route* r = EditorUnderTest::get().routes()->topRoute();
    if (!r)
        return nullptr;
    if (auto* p = qobject_cast<PromptDialog*>(r->content()))
        return p;
    return qobject_cast<VNTipAlert*>(r->content());
}
// qobject_cast accepts null, so without a prompt this is simply false.
bool topIsTipAlert() { return qobject_cast<VNTipAlert*>(topPrompt()) != nullptr; }
QString promptText(DialogFrame* p)
{
    // The two kinds of prompt name their text label differently, so both names are tried. No
    // prompt or no label gives an empty string.
    auto* l = p ? p->findChild<QLabel*>(QStringLiteral("message")) : nullptr;
    if (!l && p)
        l = p->findChild<QLabel*>(QStringLiteral("tipText"));
    return l ? l->text() : QString();
}
// A null point means the widget's centre. QPoint(0, 0) counts as null too, so the top left corner
// can't be clicked through this helper. The assertion leaves just the helper: the test is marked
// failed but its body runs on.
void click(QWidget* w, QPoint at = {})
{
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
}
// Buttons are found by object name, not by their text, so the helper works in either language.
void clickPromptButton(DialogFrame* p, const char* name)
{
    ASSERT_TRUE(p);
    click(p->findChild<QAbstractButton*>(QString::fromLatin1(name)));
}

// Joins the googletest fixture with the simulated unit. The constructor names the socket and the
// time scale; the unit is plugged in by startUnit, so each test can choose its own faults first.
class IrImportE2E : public ::testing::Test, public EditorUnit {
public:
    IrImportE2E()
        : EditorUnit(socketPath())
    {
        // Link times run at a tenth: the 5 s resend interval becomes 500 ms. The waits and spacing
        // limits in the tests below are chosen for this value.
        timeScale = 0.1;
    }
    // Has to come first in a test: it returns once the app's IR list holds its 50 names, which
    // later checks read without testing for null.
    void startUnit(const std::string& faults = {})
    {
        editorAtSize();
        ASSERT_TRUE(plugIn("Corvane II Stage", faults));
        ASSERT_TRUE(waitFor([] {
            return ir_list_controller::find() && ir_list_controller::find()->irList().size() == 50;
        }));
        // The extra wait lets the start-up traffic finish before the records are cleared, so
        // packet counts in a test cover just what the test itself causes.
        settle(100);
        sim.unit->clearRecords();
    }
    void TearDown() override
    {
        // Both hooks outlive the test that set them. One picker refers to a counter local to its
        // test, so keeping it would leave a dangling reference for the next import.
        IrImportFlow::setFilePicker({});
        IrImportFlow::setHookAdjuster({});
        unplug();
    }

    // Uses EXPECT because the ASSERT macros need a function returning void. The file sits in the
    // fixture's temporary directory and goes away with it.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString p = dir.filePath(name);
        EXPECT_TRUE(writeFile(p, bytes));
        return p;
    }
    // Opens "Import IR" the way the parameter view's button does.
    void openImport(const QStringList& paths)
    {
        // The picker keeps its own copy of the paths, so it stays valid after this function has
        // returned.
        IrImportFlow::setFilePicker([paths](QWidget*) { return paths; });
        VNAlertWidget::getInstance().getIrManageView(EditorUnderTest::get().window.get());
    }
    // Checks the rows (scrolled into view first) and presses "Import".
    void checkRowsAndImport(const QList<int>& rows)
    {
        IrManageView* v = IrImportFlow::view();
        ASSERT_TRUE(v);
        for (int r : rows) {
            // The row has to be scrolled into view and the pending events handled before the
            // click, so that the mouse event meets the row at its final place.
            v->listArea()->ensureWidgetVisible(v->row(r));
            QApplication::processEvents();
            click(v->row(r), v->row(r)->boxRect().center());
        }
        // A disabled button would ignore the click, and the test would then fail much later in an
        // unrelated wait.
        ASSERT_TRUE(v->importButton()->isEnabled());
        click(v->importButton());
    }
    // Answers every file-error prompt with OK (recording its text) until the
    // run ends; returns the texts and whether "Import Success" came.
    std::pair<QStringList, bool> finishRun(int timeoutMs = 20000)
    {
        QStringList errors;
        bool success = false;
        // The condition does the work itself: each poll looks at the top prompt, records its text
        // and presses OK. It returns false after an error so that polling goes on to the next
        // prompt. On a time-out the texts gathered so far come back with success false.
        waitFor([&] {
            DialogFrame* p = topPrompt();
            if (!p)
                return false;
            // The text is taken before the click, since the click may close the prompt it belongs
            // to.
            const QString text = promptText(p);
            // The run's questions and its end are tip alerts, without a close cross.
            EXPECT_TRUE(topIsTipAlert()) << text.toStdString();
            EXPECT_EQ(p->closeCross(), nullptr) << text.toStdString();
            // Matches the English text, so a test running in another language has to wait for its
            // own success prompt.
            if (text == QLatin1String("Import Success")) {
                success = true;
                clickPromptButton(p, "okButton");
                return true;
            }
            errors << text;
            clickPromptButton(p, "okButton");
            return false;
        }, timeoutMs);
        return {errors, success};
    }
    // Keeps resends as separate entries; tests that count sends use this list, those that compare
    // files use importedFiles.
    std::vector<vu::PacketRecord> imports() const
    {
        std::vector<vu::PacketRecord> out;
        for (const auto& r : sim.unit->records())
            if (r.address == A::irImport && r.kind == "write")
                out.push_back(r);
        return out;
    }
    // The imports as the unit received them, a resend (the same bytes again
    // while the file waits for its acknowledgement) folded into its file.
    std::vector<QByteArray> importedFiles() const
    {
        std::vector<QByteArray> out;
        for (const auto& r : imports())
            if (out.empty() || out.back() != bytes(r))
                out.push_back(bytes(r));
        return out;
    }
    static QByteArray bytes(const vu::PacketRecord& r)
    {
        return QByteArray(reinterpret_cast<const char*>(r.payload.data()), qsizetype(r.payload.size()));
    }
    QByteArray storedData(int slot)
    {
        // The lambda returns by value, so the comparison works on a copy and not on state the unit
        // may still be changing.
        const auto d = sim.unit->withState([slot](vu::UnitState& s) { return s.userIrData[size_t(slot)]; });
        return QByteArray(reinterpret_cast<const char*>(d.data()), qsizetype(d.size()));
    }
    QStringList unitNames()
    {
        const auto names = sim.unit->withState([](vu::UnitState& s) { return s.userIrNames; });
        QStringList out;
        // An unnamed slot is shown under a default name counted from one, so the empty name of
        // slot 1 becomes "User IR 2". Without this the lists could not be compared with the app's.
        for (size_t i = 0; i < names.size(); ++i)
            out << (names[i].empty() ? QStringLiteral("User IR %1").arg(i + 1) : QString::fromStdString(names[i]));
        return out;
    }
    QStringList mirrorNames()
    {
        QStringList out;
        for (const VNUserIR& ir : VNModelManagerCenter::sharedInstance()->userIRList())
            out << ir.name;
        return out;
    }
    // Three lists must agree: the unit's names, the model's and the list controller's. Tests poll
    // this, because the app may learn of a change after the unit has applied it. Needs a
    // controller to exist, which startUnit has waited for.
    bool unitEqualsMirror()
    {
        const ir_list_controller* c = ir_list_controller::find();
        QStringList listed;
        for (const VNUserIR& ir : c->irList())
            listed << ir.name;
        return unitNames() == mirrorNames() && listed == mirrorNames();
    }

    QTemporaryDir dir;
};

// Sends fifteen files to slots 20 to 34 in one run. Ten are 24-bit mono variants whose samples
// must arrive unchanged; five have another format and must match what the library's conversion
// gives. Expected values, paths and rows share one index, so the three lists must be kept in the
// same order.
TEST_F(IrImportE2E, WavMatrixFromTheParameterViewButton)
{
    startUnit();
    // An IR model in slot 0, selected: the parameter view shows "Import IR".
    const vu::Catalogue& cat = sim.unit->catalogue();
    // The preset is edited inside the unit before it is selected, so the app reads the IR model
    // along with the preset when it loads it.
    sim.unit->withState([&](vu::UnitState& s) {
        vu::UnitPreset& p = s.preset(9);
        p.mod[0] = int8_t(7);
        p.alg[0] = cat.category(7)->models.front().code;
        return 0;
    });
    ASSERT_TRUE(sim.unit->selectPresetOnUnit(9));
    ASSERT_TRUE(waitFor([&] { return ctl().index == 9 && ctl().currentPreset; }));
    VNEditorPage* page = EditorUnderTest::get().page();
    ASSERT_TRUE(waitFor([&] { return page->knobView()->slotId() >= 0; }));
    settle(200);
    // The view may show another slot than 0. Selecting slot 0 and rebuilding at each poll makes
    // the button appear once the model data is there.
    if (!page->knobView()->importButton() || page->knobView()->slotId() != 0) {
        ctl().selectModelIndex = 0;
        ASSERT_TRUE(waitFor([&] {
            page->knobView()->rebuild(true);
            return page->knobView()->importButton() != nullptr;
        }));
    }

    // Default-built Format is the plain case; each variant changes the fields of one trait, so a
    // failing file name points at it. Tag 0xFFFE marks the extensible header and tag 3 marks float
    // samples, which is why the float variant also sets 32 bits.
    Format mono;
    Format fmt18 = mono;
    fmt18.fmtSize = 18;
    Format fmt40 = mono;
    fmt40.fmtSize = 40;
    fmt40.tag = 0xFFFE;
    Format stereo = mono;
    stereo.channels = 2;
    Format f48 = mono;
    f48.rate = 48000;
    Format b16 = mono;
    b16.bits = 16;
    Format b32 = mono;
    b32.bits = 32;
    Format fl = mono;
    fl.tag = 3;
    fl.bits = 32;
    const QByteArray raw = frames(mono, 1500);
    QByteArray riffLong = wav(mono, chunk("data", ramp(600)));
    riffLong[4] = char(0xF0);  // RIFF size far beyond the end
    riffLong[7] = char(0x7F);

    struct Direct {
        QString name;
        QByteArray file;
        QByteArray data;
    };
    // The third field holds the samples that must come out. It matches the file's data chunk and
    // ignores what surrounds it: longer headers, an odd LIST chunk, an empty data chunk or a wrong
    // RIFF size.
    const QList<Direct> direct = {
        {"mono 44k1 24.wav", wav(mono, chunk("data", raw)), raw},
        {"fmt18.wav", wav(fmt18, chunk("data", ramp(900))), ramp(900)},
        {"extensible.wav", wav(fmt40, chunk("data", ramp(900))), ramp(900)},
        {"odd list.wav", wav(mono, chunk("LIST", "abcde") + chunk("data", ramp(600))), ramp(600)},
        {"zero data first.wav", wav(mono, chunk("data", {}) + chunk("data", ramp(600))), ramp(600)},
        {"ten thousand.wav", wav(mono, chunk("data", ramp(10000))), ramp(10000)},
        {"three hundred.wav", wav(mono, chunk("data", ramp(300))), ramp(300)},
        {"three hundred one.wav", wav(mono, chunk("data", ramp(301))), ramp(301)},
        {"riff too long.wav", riffLong, ramp(600)},
        {"a-very-long-impulse-name.wav", wav(mono, chunk("data", ramp(30))), ramp(30)},
    };
    // Has no field for expected samples: they come from running the library on the file, so these
    // cases check that the import sends that conversion, not how good it is.
    struct Converted {
        QString name;
        QByteArray file;
    };
    const QList<Converted> converted = {
        {"stereo.wav", wav(stereo, chunk("data", frames(stereo, 1500)))},
        {"rate48k.wav", wav(f48, chunk("data", frames(f48, 1500)))},
        {"bits16.wav", wav(b16, chunk("data", frames(b16, 1500)))},
        {"bits32.wav", wav(b32, chunk("data", frames(b32, 1500)))},
        {"float.wav", wav(fl, chunk("data", frames(fl, 1500)))},
    };
    QStringList paths;
    QList<Expect> expect;
    for (const Direct& d : direct) {
        paths << file(d.name, d.file);
        expect.append({d.name, expectedIrData(d.data)});
    }
    for (const Converted& c : converted) {
        paths << file(c.name, c.file);
        expect.append({c.name, libraryConversion(paths.last())});
        // An empty expectation would make the later comparison meaningless, so a failed conversion
        // stops the test here.
        ASSERT_FALSE(expect.last().data.isEmpty()) << c.name.toStdString();
    }
    // The stereo file at 44.1 kHz keeps its first channel, sample for sample.
    {
        QByteArray left;
        const QByteArray st = frames(stereo, 1500);
        // A stereo frame is 6 bytes, two 24-bit samples; taking 3 of every 6 leaves the first
        // channel.
        for (qsizetype i = 0; i < st.size(); i += 6)
            left += st.mid(i, 3);
        const QByteArray want = expectedIrData(left);
        // The stereo file must stay first in the converted list: it is found at index 10, right
        // behind the ten direct ones.
        const QByteArray got = expect[direct.size()].data;
        int worst = 0;
        // The 8192 bytes are 2048 samples of 4 bytes each, of which the first three are compared.
        for (int i = 0; i + 3 < 8192; i += 4) {
            auto v24 = [](const QByteArray& b, int at) {
                // The three bytes are placed in the upper part of the word so that their sign bit
                // becomes bit 31, and the shift back by 8 extends it: FF FF FF turns into FFFFFF00
                // and then -1.
                return qint32(quint32(quint8(b[at])) << 8 | quint32(quint8(b[at + 1])) << 16
                              | quint32(quint8(b[at + 2])) << 24) >> 8;
            };
            worst = std::max(worst, std::abs(v24(got, i) - v24(want, i)));
        }
        // The resampler runs also at the same rate; it stays within a few steps of 2^23.
        EXPECT_LT(worst, 8388607 / 1000) << "left channel of the stereo file";
    }

    // The picker is set directly instead of through openImport, because here the parameter view's
    // own button has to start the import.
    IrImportFlow::setFilePicker([paths](QWidget*) { return paths; });
    click(page->knobView()->importButton());
    ASSERT_TRUE(waitFor([] { return IrImportFlow::view() != nullptr && IrImportFlow::view()->isSettled(); }));
    IrManageView* v = IrImportFlow::view();
    EXPECT_EQ(v->countLabel()->text(), QStringLiteral("Select Location (0 / %1)").arg(paths.size()));
    EXPECT_FALSE(v->importButton()->isEnabled());
    // Slots 20.. take the files: "All Select" would take the first rows, so pick them.
    QList<int> rows;
    for (int i = 0; i < paths.size(); ++i)
        rows << 20 + i;
    // Just three rows at first, so that checked rows (20 to 22) and an unchecked one (23) can be
    // compared in the same picture.
    for (int r : rows.mid(0, 3)) {
        v->listArea()->ensureWidgetVisible(v->row(r));
        QApplication::processEvents();
        click(v->row(r), v->row(r)->boxRect().center());
    }
    EXPECT_EQ(v->countLabel()->text(), QStringLiteral("Select Location (3 / %1)").arg(paths.size()));
    // Pixel probes: a checked row's tick in the accent colour, an unchecked box empty.
    {
        List_checkBox* on = v->row(20);
        const QImage img = v->grab().toImage();
        // The box is given in the row's coordinates and the picture in the dialog's, hence mapTo.
        // Pixel positions are used as they are, which takes one image pixel per widget unit.
        const QRect box(on->mapTo(v, on->boxRect().topLeft()), on->boxRect().size());
        auto accentPixels = [&](const QImage& image, const QRect& r) {
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // The comparison applies to the whole sum, so each pixel adds 0 or 1.
                    // Differences of 20, 20 and 19 count as accent colour, three times 20 does
                    // not; the margin allows for smoothed edges.
                    n += std::abs(c.red() - VNColors::app_main.red()) + std::abs(c.green() - VNColors::app_main.green())
                                 + std::abs(c.blue() - VNColors::app_main.blue()) < 60;
                }
            return n;
        };
        EXPECT_GE(accentPixels(img, box), 8) << "the tick of a checked row";
        const QRect offBox(v->row(23)->mapTo(v, v->row(23)->boxRect().topLeft()), v->row(23)->boxRect().size());
        EXPECT_EQ(accentPixels(img, offBox), 0) << "no tick in an unchecked row";
        List_checkBox* off = v->row(23);
        const QImage dialog = v->grab().toImage();
        const QColor empty = dialog.pixelColor(off->mapTo(v, off->boxRect().center()));
        // No accent pixels alone would also fit a box filled with some light colour, so the centre
        // must be dark as well.
        EXPECT_LT(empty.red() + empty.green(), 120) << empty.name().toStdString();
    }
    EXPECT_TRUE(EditorUnderTest::get().window->grab().save(artifact("ir_manager_en.png")));
    for (int r : rows.mid(3)) {
        v->listArea()->ensureWidgetVisible(v->row(r));
        QApplication::processEvents();
        click(v->row(r), v->row(r)->boxRect().center());
    }
    ASSERT_TRUE(v->importButton()->isEnabled());
    click(v->importButton());
    ASSERT_TRUE(waitFor([] { return IrImportFlow::progressRoute() != nullptr; }));
    // With two packets out, the picture shows a run that is well under way and not its first
    // moment.
    ASSERT_TRUE(waitFor([&] { return imports().size() >= 2; }));
    EXPECT_TRUE(EditorUnderTest::get().window->grab().save(artifact("ir_import_progress_en.png")));
    const auto [errors, success] = finishRun(60000);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
    ASSERT_TRUE(success);
    EXPECT_EQ(IrImportFlow::view(), nullptr) << "the IR dialog closed by its handle";
    EXPECT_EQ(IrImportFlow::progressRoute(), nullptr);

    // Each file once, in order (a resend under load repeats the same bytes).
    const auto sent = importedFiles();
    ASSERT_EQ(int(sent.size()), paths.size());
    for (int i = 0; i < expect.size(); ++i) {
        const int slot = rows[i];
        SCOPED_TRACE(expect[i].file.toStdString());
        // The same file is checked at three places: the packet as received, the bytes the unit
        // stored, and the name it kept, cut to 16 characters.
        EXPECT_EQ(sent[size_t(i)], lePayload(slot, expect[i].file, expect[i].data));
        EXPECT_EQ(storedData(slot), expect[i].data);
        QString name = expect[i].file;
        name.remove(".wav");
        EXPECT_EQ(unitNames()[slot], name.left(16));
    }
    ASSERT_TRUE(waitFor([&] { return unitEqualsMirror(); }));
}

// Five files take the first five slots. Three are refused when read (cut short, wrong tag, too
// large), the fourth is sent but refused by the unit, and the last is good. Each refusal has to
// ask once, leave its slot as it was, and let the run go on.
TEST_F(IrImportE2E, BrokenAndRefusedFilesAskWithTheSystemTextsAndStoreNothing)
{
    startUnit();
    QByteArray notRiff = wav(Format{}, chunk("data", ramp(300)));
    // Just the leading tag changes; the rest of the file stays valid, so the tag must be what gets
    // it refused.
    notRiff.replace(0, 4, "RIFX");
    const QString big = dir.filePath("big.wav");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(wav(Format{}, chunk("data", ramp(300))));
        // Starts as a valid WAV and is then stretched to one byte over 16 MiB, so its size is the
        // reason for the refusal.
        ASSERT_TRUE(f.resize(16 * 1024 * 1024 + 1));
    }
    const QStringList paths = {
        file("short.wav", wav(Format{}, chunk("data", ramp(300))).left(37)),
        file("notriff.wav", notRiff),
        big,
        file("badsum.wav", wav(Format{}, chunk("data", ramp(300)))),
        file("good.wav", wav(Format{}, chunk("data", ramp(300)))),
    };
    // The checksum of one file is spoiled on its way out: the unit refuses it.
    IrImportFlow::setHookAdjuster([](IR_ImportTask::Hooks& h) {
        // The original send is copied first; calling h.send inside the new function would make it
        // call itself.
        auto send = h.send;
        h.send = [send](const QByteArray& p) {
            QByteArray q = p;
            // The name starts at byte 4 of the packet and the checksum at 8228. Flipping one bit
            // there makes the sum wrong while slot, name and samples stay intact. Resends of this
            // file are spoiled in the same way.
            if (q.mid(4, 6) == "badsum")
                q[8228] = char(q[8228] ^ 0x01);
            return send(q);
        };
    });
    // Names and data are copied before the run, so slots 0 to 3 can be compared with their own
    // former content.
    const auto before = sim.unit->withState([](vu::UnitState& s) { return std::make_pair(s.userIrNames, s.userIrData); });
    openImport(paths);
    ASSERT_TRUE(waitFor([] { return IrImportFlow::view() != nullptr && IrImportFlow::view()->isSettled(); }));
    click(IrImportFlow::view()->allSelectBox());
    EXPECT_EQ(IrImportFlow::view()->selection().destinations(), (QList<int>{0, 1, 2, 3, 4}));
    click(IrImportFlow::view()->importButton());
    // Each bad file asks at its turn, in order.
    ASSERT_TRUE(waitFor([] { return topPrompt() && promptText(topPrompt()).startsWith("short.wav"); }));
    EXPECT_EQ(promptText(topPrompt()), "short.wav file error, will it continue?");
    EXPECT_EQ(topPrompt()->titleLabel()->text(), "Import IR");
    EXPECT_TRUE(EditorUnderTest::get().window->grab().save(artifact("ir_file_error_en.png")));
    // The first prompt was inspected but not answered, so finishRun meets it again and its text
    // heads the list of four.
    const auto [errors, success] = finishRun();
    EXPECT_EQ(errors, (QStringList{"short.wav file error, will it continue?", "notriff.wav file error, will it continue?", "big.wav file error, will it continue?",
                                   "badsum.wav file error, will it continue?"}));
    EXPECT_TRUE(success) << "OK skips; the run goes on to the last file";
    const auto sent = importedFiles();
    ASSERT_EQ(sent.size(), 2u) << "only the two readable files left";
    // sent[0] is the packet with the spoiled checksum, so the comparison with a correct packet is
    // made for the second one.
    EXPECT_EQ(sent[1], lePayload(4, "good.wav", expectedIrData(ramp(300))));
    const auto after = sim.unit->withState([](vu::UnitState& s) { return std::make_pair(s.userIrNames, s.userIrData); });
    for (int slot : {0, 1, 2, 3}) {
        EXPECT_EQ(after.first[size_t(slot)], before.first[size_t(slot)]) << slot;
        EXPECT_EQ(after.second[size_t(slot)], before.second[size_t(slot)]) << slot;
    }
    EXPECT_EQ(storedData(4), expectedIrData(ramp(300)));
    ASSERT_TRUE(waitFor([&] { return unitEqualsMirror(); }));
}

TEST_F(IrImportE2E, PickChecksShowTheirPrompts)
{
    startUnit();
    const QString good = file("ok.wav", wav(Format{}, chunk("data", ramp(30))));
    // One path repeated 51 times is enough, since the number of picked files is what gets refused.
    QStringList fiftyOne;
    for (int i = 0; i < 51; ++i)
        fiftyOne << good;
    const QString fifo = dir.filePath("pipe.wav");
    // Opening a pipe for reading normally blocks until someone writes to it, so a check that
    // opened the file would hang here instead of showing its prompt.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath("zero.wav");
    // The link has a harmless .wav name but leads to a device that can be read without end, so the
    // check has to look at the link's target.
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString notRegular = "This is not a regular file (it is a pipe, a device or another special file). "
                               "Please choose the WAV file again. ";
    // The flag is set to a known value before each pick. For the mp3 it starts false and must stay
    // false, for a refused name or special file it starts true and must become false; either way a
    // wrong write shows. x.mp3 is not created, so its name alone has to cause the refusal.
    struct Case {
        const char* what;
        QStringList paths;
        QString title, message;
        bool legalBefore;  // what the flag held before the pick
        bool legalAfter;   // what the pick leaves in it
    } cases[] = {
        {"51 files", fiftyOne, "Warning", "The number of files imported into IR cannot exceed 50", true, true},
        {"mp3", {good, dir.filePath("x.mp3")}, "Wrong file type", "", false, false},
        {"dollar", {good, file("co$t.wav", wav(Format{}, chunk("data", ramp(30))))}, "Warning",
         "The audio file name you selected contains unsupported characters. please try again.", true, false},
        {"fifo", {fifo}, "Warning", notRegular, true, false},
        {"fifo after a good file", {good, fifo}, "Warning", notRegular, true, false},
        {"device", {"/dev/zero"}, "Warning", notRegular, true, false},
        {"link to a device", {zero}, "Warning", notRegular, true, false},
    };
    for (const Case& c : cases) {
        VNAlertWidget::getInstance().namesLegal = c.legalBefore;
        openImport(c.paths);
        ASSERT_TRUE(waitFor([] { return topPrompt() != nullptr; })) << c.what;
        EXPECT_EQ(topPrompt()->titleLabel()->text(), c.title) << c.what;
        EXPECT_EQ(promptText(topPrompt()), c.message) << c.what;
        // The pick's refusals are text prompts, with their close cross.
        EXPECT_TRUE(qobject_cast<PromptDialog*>(topPrompt())) << c.what;
        EXPECT_NE(topPrompt()->closeCross(), nullptr) << c.what;
        EXPECT_EQ(IrImportFlow::view(), nullptr) << c.what;
        // Type and count are checked before the names: those leave the flag alone.
        EXPECT_EQ(VNAlertWidget::getInstance().namesLegal, c.legalAfter) << c.what;
        // Closes the prompt, otherwise the next case's wait would end at once on the old one.
        EditorUnderTest::get().routes()->popUntilFirst();
    }
    // The pipe's prompt, to be looked at in both languages.
    for (const char* locale : {"en_US", "zh_CN"}) {
        // The former language is put back after each picture, so the checks that follow run in the
        // language the test began with.
        const QString before = VNLocalizations::currentLocale();
        VNLocalizations::setCurrentLocale(locale);
        openImport({fifo});
        ASSERT_TRUE(waitFor([] { return topPrompt() != nullptr; }));
        waitFor([] { return false; }, 400);  // its transition ends
        EXPECT_TRUE(EditorUnderTest::get().window->grab().save(
            artifact(QString("ir_not_regular_%1.png").arg(QString(locale).left(2)))));
        EditorUnderTest::get().routes()->popUntilFirst();
        VNLocalizations::setCurrentLocale(before);
    }
    // 50 files are taken.
    openImport(fiftyOne.mid(0, 50));
    ASSERT_TRUE(waitFor([] { return IrImportFlow::view() != nullptr && IrImportFlow::view()->isSettled(); }));
    // The refused pipes before this left the flag false, so finding it true shows that an accepted
    // pick sets it again.
    EXPECT_TRUE(VNAlertWidget::getInstance().namesLegal);
    click(IrImportFlow::view()->allSelectBox());
    EXPECT_EQ(IrImportFlow::view()->selection().checkedCount(), 50);
    EXPECT_TRUE(IrImportFlow::view()->importButton()->isEnabled());
    click(IrImportFlow::view()->cancelButton());
    EXPECT_TRUE(waitFor([] { return IrImportFlow::view() == nullptr; }));
    EXPECT_TRUE(imports().empty());
}

// Runs the dialog's opening on a clock moved by hand, so the start, the middle and the end can be
// checked exactly instead of by timing.
TEST_F(IrImportE2E, TheDialogGrowsIntoViewOver300MsAndTakesClicksMeanwhile)
{
    EXPECT_EQ(IrManageView::growSpec().durationMs, 300);
    EXPECT_EQ(IrManageView::growLook(0).scale, 0.0);
    EXPECT_TRUE(IrManageView::growLook(1).isPlain());
    startUnit();
    const QString path = file("grow.wav", wav(Format{}, chunk("data", ramp(300))));
    // Must exist before the dialog opens, so that the animation starts on this clock and stands
    // still until advance is called.
    ManualClockScope clock;
    openImport({path});
    // Waits for the dialog alone: isSettled could not come true while the clock stands still.
    ASSERT_TRUE(waitFor([] { return IrImportFlow::view() != nullptr; }));
    IrManageView* v = IrImportFlow::view();
    // Works just while the animation's effect is attached. At the end the dialog has no effect any
    // more, so this must not be called after the last advance.
    auto look = [v] { return static_cast<MotionEffect*>(v->graphicsEffect())->look(); };
    ASSERT_NE(v->growing(), nullptr);
    EXPECT_EQ(look().scale, 0.0);
    EXPECT_TRUE(EditorUnderTest::get().window->grab().save(artifact("anim_ir_dialog_0_start.png")));
    clock.advance(150);
    // The curve is 1 - (1 - t)^3; at 150 of 300 ms that is 1 - 0.5^3 = 0.875.
    EXPECT_NEAR(look().scale, 0.875, 1e-9);  // ease-out cubic at half time
    EXPECT_EQ(look().origin, QPointF(0.5, 0.5));
    EXPECT_TRUE(EditorUnderTest::get().window->grab().save(artifact("anim_ir_dialog_1_middle.png")));
    // Mid-way its rows already take clicks (the widgets stand at their places).
    click(v->row(0), v->row(0)->boxRect().center());
    EXPECT_EQ(v->selection().checkedCount(), 1);
    clock.advance(150);
    EXPECT_TRUE(v->isSettled());
    EXPECT_EQ(v->graphicsEffect(), nullptr);
    EXPECT_TRUE(EditorUnderTest::get().window->grab().save(artifact("anim_ir_dialog_2_end.png")));
    click(v->cancelButton());
    EXPECT_TRUE(waitFor([] { return IrImportFlow::view() == nullptr; }));
    EXPECT_TRUE(imports().empty());
}

// The unit's results are dropped, so the one file is resent until the task gives up and reports a
// time-out.
TEST_F(IrImportE2E, UnansweredImportsAreSentFourTimesThenTimeOut)
{
    startUnit("drop address=operationResult count=0");
    openImport({file("lonely.wav", wav(Format{}, chunk("data", ramp(300))))});
    ASSERT_TRUE(waitFor([] { return IrImportFlow::view() != nullptr && IrImportFlow::view()->isSettled(); }));
    checkRowsAndImport({0});
    ASSERT_TRUE(waitFor([] {
        return topPrompt() && promptText(topPrompt()) == "Data transfer timeout. Please try again.";
    }, 15000));
    EXPECT_TRUE(topIsTipAlert());
    EXPECT_EQ(topPrompt()->findChild<QAbstractButton*>(QStringLiteral("cancelButton")), nullptr) << "OK only";
    const auto sent = imports();
    // Uses imports() and not importedFiles(), because the resends are what is being counted and
    // folding would leave a single entry.
    ASSERT_EQ(sent.size(), 4u);
    for (const auto& r : sent)
        EXPECT_EQ(bytes(r), bytes(sent[0]));
    // The sends are 5 s apart (scaled): the spacing of the unit's arrival times.
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_GE(sent[i].timeMs - sent[i - 1].timeMs, 5000 * 0.1 * 0.6) << i;
    EXPECT_TRUE(EditorUnderTest::get().window->grab().save(artifact("ir_timeout_en.png")));
    clickPromptButton(topPrompt(), "okButton");
    EXPECT_TRUE(waitFor([] { return EditorUnderTest::get().routes()->routeCount() == 0; }))
        << "the time-out closes the progress and IR dialogs with it";
    // One second is twice the scaled resend interval, long enough for a fifth send to show up.
    settle(1000);
    EXPECT_EQ(imports().size(), 4u);
    EXPECT_EQ(EditorUnderTest::get().routes()->routeCount(), 0) << "no success after the names answer";
}

TEST_F(IrImportE2E, ADelayedAcknowledgementCrossesAResendAndEachFileLeavesOnce)
{
    // The first acknowledgement comes 6 s (scaled) late, after the 5 s resend.
    startUnit("delay-ack address=irImport ms=600 count=1");
    const QStringList paths = {file("first.wav", wav(Format{}, chunk("data", ramp(300)))),
                               file("second.wav", wav(Format{}, chunk("data", ramp(600))))};
    openImport(paths);
    ASSERT_TRUE(waitFor([] { return IrImportFlow::view() != nullptr && IrImportFlow::view()->isSettled(); }));
    checkRowsAndImport({10, 11});
    const auto [errors, success] = finishRun();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
    ASSERT_TRUE(success);
    std::vector<int> order;
    for (const auto& r : imports())
        order.push_back(quint8(r.payload[0]) - 30);
    // The resend went out before the late acknowledgement, and the second file
    // only after it (a loaded machine may add resends of the same file).
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], 10);
    EXPECT_EQ(order[1], 10) << "the first file was resent before its acknowledgement came";
    const auto firstOfSecond = std::find(order.begin(), order.end(), 11);
    ASSERT_NE(firstOfSecond, order.end());
    // Splitting the list at the first 11 shows that the files do not mix: a resend of slot 10
    // after the second file had started would fail the next check.
    EXPECT_TRUE(std::all_of(order.begin(), firstOfSecond, [](int s) { return s == 10; }));
    EXPECT_TRUE(std::all_of(firstOfSecond, order.end(), [](int s) { return s == 11; }));
    EXPECT_EQ(importedFiles().size(), 2u);
    EXPECT_EQ(storedData(10), expectedIrData(ramp(300)));
    EXPECT_EQ(storedData(11), expectedIrData(ramp(600)));
    ASSERT_TRUE(waitFor([&] { return unitEqualsMirror(); }));
}

// The first result is dropped, so the run is still waiting on its first file when the unit goes
// away. Neither the disconnect nor the reconnect may leave a task behind that goes on sending.
TEST_F(IrImportE2E, UnplugMidImportCancelsAndTheReconnectFinishesNothing)
{
    startUnit("drop address=operationResult count=1");
    openImport({file("a.wav", wav(Format{}, chunk("data", ramp(300)))),
                file("b.wav", wav(Format{}, chunk("data", ramp(300))))});
    ASSERT_TRUE(waitFor([] { return IrImportFlow::view() != nullptr && IrImportFlow::view()->isSettled(); }));
    checkRowsAndImport({0, 1});
    ASSERT_TRUE(waitFor([&] { return imports().size() == 1; }));
    sim.unit->unplug();
    ASSERT_TRUE(waitFor([] { return EditorUnderTest::get().window->connectPage()->notConnectedView() != nullptr; }));
    EXPECT_EQ(IR_ImportTask::running(), nullptr);
    // Cleared between unplug and replug, so whatever import is found later was sent after the
    // reconnect.
    sim.unit->clearRecords();
    sim.unit->replug();
    ASSERT_TRUE(waitFor([] { return EditorUnderTest::get().page() && ctl().currentPreset; }, 15000));
    ASSERT_TRUE(waitFor([] { return EditorUnderTest::get().routes()->routeCount() == 0; }));
    // 1500 ms is three times the scaled resend interval.
    settle(1500);  // past the resend time of the old run
    EXPECT_TRUE(imports().empty()) << "nothing more sent";
    EXPECT_EQ(EditorUnderTest::get().routes()->routeCount(), 0) << "the start-up irNames closed nothing and showed nothing";
    EXPECT_EQ(IR_ImportTask::running(), nullptr);
}

TEST_F(IrImportE2E, ChineseTexts)
{
    startUnit();
    // The language changes before the dialog is opened, so its texts are built in Chinese.
    VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
    openImport({file("cn.wav", wav(Format{}, chunk("data", ramp(300))))});
    ASSERT_TRUE(waitFor([] { return IrImportFlow::view() != nullptr && IrImportFlow::view()->isSettled(); }));
    EXPECT_TRUE(IrImportFlow::view()->countLabel()->text().startsWith(QStringLiteral(u"选择位置")));
    click(IrImportFlow::view()->row(0), IrImportFlow::view()->row(0)->boxRect().center());
    EXPECT_TRUE(EditorUnderTest::get().window->grab().save(artifact("ir_manager_zh.png")));
    click(IrImportFlow::view()->importButton());
    // finishRun looks for the English success text, so this test waits for the Chinese one itself.
    ASSERT_TRUE(waitFor([] { return topPrompt() && promptText(topPrompt()) == QStringLiteral(u"导入成功"); }));
    EXPECT_TRUE(EditorUnderTest::get().window->grab().save(artifact("ir_import_success_zh.png")));
}

// Rename and delete of a user IR from the picker's menu reach the unit, which
// applies them, and the editor's list follows.
TEST_F(IrImportE2E, RenameAndDeleteUserIrFromThePicker)
{
    startUnit();
    VNModelSelect* picker = EditorUnderTest::get().page()->picker();
    picker->chooseCategoryRow(0);
    // The row is looked up by category index because a row number is not the category's index, and
    // the list may hold null entries.
    int row = -1;
    for (int i = 0; i < picker->categories().size(); ++i)
        if (picker->categories()[i] && picker->categories()[i]->index == PickerRules::kIrCategory)
            row = i;
    ASSERT_GE(row, 0);
    picker->chooseCategoryRow(row);
    ASSERT_TRUE(waitFor([&] { return picker->shownCategory() == PickerRules::kIrCategory; }));
    // Finds the place in the shown list of the user IR with index 1, the second one. The later
    // checks on names read the same index.
    int position = -1;
    const auto shown = picker->shownModels();
    for (int i = 0; i < shown.size() && position < 0; ++i)
        if (PickerRules::userIrIndex(shown, i) == 1)
            position = i;
    ASSERT_GE(position, 0);

    auto openMenu = [&] {
        QWidget* area = picker->modelArea();
        // A scroll area puts its content in a viewport, so the area's grandparent is the scroll
        // area. If it is something else, scrolling is skipped.
        QScrollArea* scroll = qobject_cast<QScrollArea*>(area->parentWidget()->parentWidget());
        if (scroll)
            scroll->ensureVisible(picker->modelRect(position).center().x(), picker->modelRect(position).center().y());
        QApplication::processEvents();
        QTest::mouseClick(area, Qt::RightButton, {}, picker->modelRect(position).center());
        // Exactly one open route means the menu. Earlier dialogs therefore have to be closed
        // first, which is why each step waits for a count of 0.
        return waitFor([] { return EditorUnderTest::get().routes()->routeCount() == 1; });
    };
    auto entry = [](const QString& text) -> SlotMenuEntryView* {
        Route* r = EditorUnderTest::get().routes()->topRoute();
        if (!r)
            return nullptr;
        // Entries are matched by their visible text. A text that is not in the menu gives null,
        // which click reports as a failure.
        for (SlotMenuEntryView* e : r->findChildren<SlotMenuEntryView*>())
            if (e->text() == text)
                return e;
        return nullptr;
    };
    ASSERT_TRUE(openMenu());
    click(entry("Rename"));
    ASSERT_TRUE(waitFor([] { return EditorUnderTest::get().routes()->topRoute()
                                    && qobject_cast<SingleInputDialog*>(EditorUnderTest::get().routes()->topRoute()->content()); }));
    auto* dialog = qobject_cast<SingleInputDialog*>(EditorUnderTest::get().routes()->topRoute()->content());
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
    ASSERT_TRUE(field);
    // It opens on the IR's whole name, selected, with the keyboard in it:
    // typing replaces it.
    EXPECT_EQ(field->selectedText(), mirrorNames().value(1));
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(field, "Room Mic");
    click(dialog->findChild<QAbstractButton*>(QStringLiteral("okButton")));
    ASSERT_TRUE(waitFor([&] { return sim.count(A::irRename, "write") == 1; }));
    ASSERT_TRUE(waitFor([&] { return unitNames()[1] == "Room Mic" && mirrorNames().value(1) == "Room Mic"; }));
    ASSERT_TRUE(waitFor([&] { return unitEqualsMirror(); }));
    ASSERT_TRUE(waitFor([] { return EditorUnderTest::get().routes()->routeCount() == 0; }));

    // The menu's "Import IR" opens the import: the file picker comes up.
    int picks = 0;
    // Returning no paths stands for a cancelled pick. The counter is captured by reference and
    // must outlive the hook's use within this test.
    IrImportFlow::setFilePicker([&picks](QWidget*) {
        ++picks;
        return QStringList();
    });
    ASSERT_TRUE(openMenu());
    click(entry("Import IR"));
    ASSERT_TRUE(waitFor([&] { return picks == 1; }));
    ASSERT_TRUE(waitFor([] { return EditorUnderTest::get().routes()->routeCount() == 0; })) << "a cancelled pick opens nothing";

    // The unit confirms a delete through its operation result: the name is
    // "User IR 2" and the success shows with that answer, not after a wait.
    const auto toastText = [] { return Toast::current() ? Toast::current()->text() : QString(); };
    // The count is taken before the delete and compared after it, so requests from earlier steps
    // do not matter.
    const int namesAsked = sim.count(A::irNames, "request");
    ASSERT_TRUE(openMenu());
    click(entry("Delete"));
    ASSERT_TRUE(waitFor([] { return topPrompt() != nullptr; }));
    clickPromptButton(topPrompt(), "okButton");
    ASSERT_TRUE(waitFor([&] { return sim.count(A::irDelete, "write") == 1; }));
    // Waits for either outcome, success or error; the exact comparison after it then prints the
    // wrong text at once instead of running into a time-out.
    ASSERT_TRUE(waitFor([&] { return toastText().startsWith("Delete"); }));
    EXPECT_EQ(toastText(), "Delete Success");
    // Read without waiting: when the success toast shows, the app's list must already have the
    // default name.
    EXPECT_EQ(mirrorNames().value(1), "User IR 2");
    EXPECT_EQ(unitNames()[1], "User IR 2");
    EXPECT_EQ(sim.count(A::irNames, "request"), namesAsked) << "a confirmed delete needs no new list";
    ASSERT_TRUE(waitFor([&] { return unitEqualsMirror(); }))
        << unitNames().join(",").toStdString() << " / " << mirrorNames().join(",").toStdString();

    // A delete the unit refuses: the error shows, the name stays, and the
    // list is asked for again.
    sim.unit->withState([](vu::UnitState& st) {
        // Written straight into the unit, so the app knows nothing of the new name until the list
        // is requested below.
        st.userIrNames[1] = "Kept Cab";
        return 0;
    });
    VNModelPresetControl::sharedInstance().requestUserIrNameList();
    ASSERT_TRUE(waitFor([&] { return mirrorNames().value(1) == "Kept Cab"; }));
    std::string error;
    ASSERT_TRUE(sim.unit->setFaults("fail address=irDelete", &error)) << error;
    ASSERT_TRUE(openMenu());
    click(entry("Delete"));
    ASSERT_TRUE(waitFor([] { return topPrompt() != nullptr; }));
    clickPromptButton(topPrompt(), "okButton");
    // The successful delete is still in the records, so the refused one makes the count 2.
    ASSERT_TRUE(waitFor([&] { return sim.count(A::irDelete, "write") == 2; }));
    ASSERT_TRUE(waitFor([&] { return toastText() == "Delete Error"; })) << toastText().toStdString();
    EXPECT_EQ(unitNames()[1], "Kept Cab");
    EXPECT_EQ(mirrorNames().value(1), "Kept Cab");
    ASSERT_TRUE(waitFor([&] { return unitEqualsMirror(); }))
        << unitNames().join(",").toStdString() << " / " << mirrorNames().join(",").toStdString();
}

}  // namespace

// Hands over the same socket path that the fixture's constructor gives to its unit.
int main(int argc, char** argv) { return runEditorE2E(argc, argv, "ir-import-e2e", socketPath()); }
