/*
 * Runs the editor window against a simulated unit and checks what drags, right clicks and the
 * on/off button do to the chain. One window is built on first use and shared by the tests, while
 * each test runs a unit of its own. A test shapes preset 9 through loadPreset, which waits until
 * the editor holds it and clears the packet records, then sends mouse events to points taken from
 * the chain's geometry, and compares the recorded writes and the unit's preset with the mirror. As
 * the window outlives a test, scene, locale and open routes have to be put back.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Views/AppStartup.h"
#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/ConnectPageController.h"
#include "Views/Connection/MainView.h"
#include "Views/Editor/VNEditorPage.h"
#include "Views/Editor/chain/EffectChainWidget.h"
#include "Views/Editor/chain/SlotMenuEntryView.h"
#include "Views/testing/EditorE2E.h"
#include "Widgets/popups/ContextMenu.h"
#include "model/MessageAddress.h"
#include "model/preset/PresetLayout.h"
#include "model/preset/PresetLink.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/AppPreferences.h"
#include "res/VNColors.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "vn_components_package/RouteHost.h"

// The chain in the real window, driven by mouse events, against the simulated
// unit: the bytes the unit received, the unit's preset against the editor's
// mirror, and pixels at points computed from the chain's own geometry.
namespace {

using A = MessageAddress;

// The static keeps one path for the whole run: main passes it to the runner and SetUp starts the
// unit on it, and both must name the same socket.
std::string socketPath()
{
    static const std::string path = LinkSimulatedUnit::socketPath("chain-e2e");
    return path;
}

bool waitFor(const std::function<bool()>& cond, int timeoutMs = 8000)
{
    return linkWaitFor(cond, timeoutMs);
}

VNModelPresetControl& ctl()
{
    return VNModelPresetControl::sharedInstance();
}

// The application window as the tests see it. chain() goes through the connect page and the main
// view to the page now shown, so it is null whenever that page is not the editor; SetUp waits for
// it for this reason.
struct Editor {
    std::unique_ptr<AppWindow> window;
    ConnectPageController* controller = nullptr;

    static Editor& get()
    {
        // Built on the first call and left allocated until the process ends, so no static
        // destructor takes widgets down after the QApplication is gone. Each later call returns
        // the same window, with whatever state the last test left in it.
        static Editor* e = [] {
            auto* ed = new Editor;
            ed->window.reset(startEditorWindow(&ed->controller));
            return ed;
        }();
        return *e;
    }
    ConnectPage* page() const { return window->connectPage(); }
    EffectChainWidget* chain() const
    {
        MainView* v = page()->mainView();
        auto* editor = v ? qobject_cast<VNEditorPage*>(v->currentPage()) : nullptr;
        return editor ? editor->chain() : nullptr;
    }
};

// The chain every test starts from: A1..A6, B1, B2 and B4 hold models, B3, B5
// and B6 are empty; no split or mix; every slot on in every scene.
const int kCategories[] = {0, 3, 4, 6, 10, 11, 9, 8, -1, 1};
constexpr int kIr = 7;

std::vector<uint8_t> streamOf(const vu::UnitPreset& p, const vu::VariantLayout& l)
{
    return p.toStream(l);
}

class ChainE2E : public ::testing::Test {
public:
    // The window must exist before the unit starts, as the waits below watch it connect. The scale
    // of 0.05 keeps the pauses on the link short. If an assertion here fails, googletest skips the
    // test body but still runs TearDown.
    void SetUp() override
    {
        VNLinkTiming::setScale(0.05);
        ASSERT_TRUE(DeviceManager::instance().isAvailable());
        Editor& e = Editor::get();
        VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
        vu::VirtualUnitOptions o = LinkSimulatedUnit::options("Corvane II Stage", "V1.0.4", socketPath());
        std::string error;
        ASSERT_TRUE(sim.start(o, {}, &error)) << error;
        ASSERT_TRUE(waitFor([&] { return e.chain() != nullptr && ctl().currentPreset != nullptr; }, 15000));
        // Let the start-up chain finish before shaping the preset.
        ASSERT_TRUE(waitFor([&] { return e.window->routes()->routeCount() == 0; }));
        waitFor([] { return false; }, 100);
    }
    // Also runs after a failed SetUp, so neither the chain nor the unit may be taken for granted.
    // Routes are popped while the unit is still connected; then the unplug gets up to 3 seconds to
    // show as the not-connected view before the simulation stops, so the next test can start from
    // a disconnected window.
    void TearDown() override
    {
        VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
        Editor& e = Editor::get();
        e.window->routes()->popUntilFirst();
        e.chain() ? e.chain()->setMenuOpener({}) : void();
        if (sim.unit)
            sim.unit->unplug();
        waitFor([] { return Editor::get().page()->notConnectedView() != nullptr; }, 3000);
        sim.stop();
        waitFor([] { return false; }, 50);
    }

    // Reshapes stored preset 9 on the unit, selects it there and waits until the
    // editor holds it.
    void loadPreset(const std::function<void(vu::UnitPreset&)>& shape = {})
    {
        const vu::Catalogue& cat = sim.unit->catalogue();
        // The slots are first emptied and the order set to the identity, so slot number and
        // position are the same until a test reorders them. shape runs last and can therefore
        // override the defaults, such as the split and mix addresses of -1.
        sim.unit->withState([&](vu::UnitState& s) {
            vu::UnitPreset& p = s.preset(9);
            const int N = p.slotCount();
            for (int i = 0; i < N; ++i) {
                p.seq[static_cast<size_t>(i)] = static_cast<int8_t>(i);
                p.mod[static_cast<size_t>(i)] = -1;
                p.alg[static_cast<size_t>(i)] = -1;
            }
            for (size_t i = 0; i < std::size(kCategories); ++i) {
                if (kCategories[i] < 0)
                    continue;
                p.mod[i] = static_cast<int8_t>(kCategories[i]);
                p.alg[i] = cat.category(kCategories[i])->models.front().code;
            }
            std::fill(p.states.begin(), p.states.end(), 1);
            p.splitAddr = -1;
            p.mixAddr = -1;
            p.inputSource = {0, 0};
            p.outputSource = {0, 0};
            if (shape)
                shape(p);
            return 0;
        });
        const auto want = sim.unit->withState([](vu::UnitState& s) { return s.preset(9).seq; });
        ASSERT_TRUE(sim.unit->selectPresetOnUnit(9));
        // From the second load in a test on, index is already 9, so that check passes at once and
        // the comparison with the mirror does the waiting. On a timeout its list of differing
        // sections becomes the failure message.
        ASSERT_TRUE(waitFor([&] {
            return ctl().index == 9 && ctl().currentPreset
                && unitEqualsMirror().isEmpty();
        })) << unitEqualsMirror().join("; ").toStdString();
        sim.unit->clearRecords();
        waitFor([] { return false; }, 30);
    }

    // The sections of the unit's current preset that differ from the mirror.
    QStringList unitEqualsMirror()
    {
        if (!ctl().currentPreset)
            return {"no preset"};
        // The unit's edited preset is serialised and read back with the application's own parser,
        // so both sides are compared as VNModelPreset fields and not byte by byte. An empty list
        // means that the compared sections are equal.
        const auto bytes = sim.unit->withState([](vu::UnitState& s) { return streamOf(s.edit, s.layout); });
        PresetLayout l = PresetLayout::stage();
        VNModelPreset unit(l);
        if (unit.readData(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), l)
            != VNModelPreset::ParseResult::Ok)
            return {"unreadable"};
        const VNModelPreset& m = *ctl().currentPreset;
        QStringList out;
        if (!(unit.slot == m.slot))
            out << "slots";
        if (unit.scene.effectSlotState != m.scene.effectSlotState)
            out << "scene states";
        if (unit.scene.effectSlotAlgroParam != m.scene.effectSlotAlgroParam)
            out << "scene parameters";
        if (!(unit.scene.follow == m.scene.follow))
            out << "follow masks";
        const auto& ut = unit.template_;
        const auto& mt = m.template_;
        // The message gives split, mix and input source 1. If both halves show the same numbers,
        // the difference lies in another input source or in the output sources.
        if (ut.splitNodeAddr != mt.splitNodeAddr || ut.mixerNodeAddr != mt.mixerNodeAddr
            || ut.inputSource != mt.inputSource || ut.outputSource != mt.outputSource)
            out << QString("routing (unit %1/%2 in %3 mirror %4/%5 in %6)")
                       .arg(ut.splitNodeAddr).arg(ut.mixerNodeAddr).arg(ut.inputSource.value(1))
                       .arg(mt.splitNodeAddr).arg(mt.mixerNodeAddr).arg(mt.inputSource.value(1));
        return out;
    }

    std::vector<vu::PacketRecord> writes(uint32_t address) const { return sim.unit->records(address, "write"); }
    int writeCount() const
    {
        int n = 0;
        for (const auto& r : sim.unit->records())
            n += r.kind == "write" ? 1 : 0;
        return n;
    }

    EffectChainWidget* chain() const { return Editor::get().chain(); }
    // The cell of a chain position, a node, or an item, in widget pixels.
    QRectF cellOfPosition(int position) const
    {
        // Nodes are cells too, so the type is checked along with realIndex. An unknown position
        // gives a null rectangle whose centre is 0,0, and a click there would land in the widget's
        // top left corner.
        for (const ChainCell& c : chain()->geometryShown().cells)
            if ((c.item->effectType == EffectType::effect || c.item->effectType == EffectType::none)
                && c.item->realIndex == position)
                return QRectF(chain()->toWidget(c.cell.topLeft()), chain()->toWidget(c.cell.bottomRight()));
        return {};
    }
    QRectF cellOfKind(EffectType kind) const
    {
        for (const ChainCell& c : chain()->geometryShown().cells)
            if (c.item->effectType == kind)
                return QRectF(chain()->toWidget(c.cell.topLeft()), chain()->toWidget(c.cell.bottomRight()));
        return {};
    }
    QRectF widgetRect(const QRectF& design) const
    {
        return QRectF(chain()->toWidget(design.topLeft()), chain()->toWidget(design.bottomRight()));
    }

    // A drag with the left button from one point to another, in a few steps.
    void dragTo(QPoint from, QPoint to, bool release = true)
    {
        EffectChainWidget* w = chain();
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        QTest::mouseMove(w, from + QPoint(8, 8));
        QTest::mouseMove(w, to);
        if (release)
            QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    }
    // The condition never holds, so the full time passes. Needed before checking that nothing was
    // sent, since there is no event to wait for.
    void settle(int ms = 150) { waitFor([] { return false; }, ms); }

    static QByteArray bytes(const vu::PacketRecord& r)
    {
        return QByteArray(reinterpret_cast<const char*>(r.payload.data()), qsizetype(r.payload.size()));
    }
    static QByteArray order(const QList<int>& seq)
    {
        // One byte per position, holding the number of the slot that stands there: the order 0, 2,
        // 1 becomes 00 02 01.
        QByteArray b;
        for (int v : seq)
            b.append(char(v));
        return b;
    }
    static QByteArray int32(int v)
    {
        // Low byte first. The cast to unsigned keeps the bit pattern of negative values: 3 gives
        // 03 00 00 00, and -1, a node that is not placed, gives FF FF FF FF.
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char((quint32(v) >> (8 * i)) & 0xFF);
        return b;
    }

    // Captures the slot menu of a right click at a point.
    QList<SlotMenuEntry> rightClick(QPoint at)
    {
        // The opener takes the place of the real menu, so no route opens and the entries' actions
        // can be called directly. An empty list means that the click opened no menu.
        QList<SlotMenuEntry> got;
        bool opened = false;
        chain()->setMenuOpener([&](QPoint, const QList<SlotMenuEntry>& entries) {
            got = entries;
            opened = true;
        });
        QTest::mouseClick(chain(), Qt::RightButton, {}, at);
        // The opener refers to locals of this function and has to go before they do. With none
        // set, a right click opens the real menu again.
        chain()->setMenuOpener({});
        return opened ? got : QList<SlotMenuEntry>{};
    }
    static const SlotMenuEntry* entry(const QList<SlotMenuEntry>& entries, const char* text)
    {
        // The result points into the list passed in and is valid only as long as that list: a
        // temporary from rightClick lasts to the end of its full expression. Texts are matched in
        // English, the locale set by SetUp.
        for (const SlotMenuEntry& e : entries)
            if (e.text == QLatin1String(text))
                return &e;
        return nullptr;
    }
    QAbstractButton* dialogButton(const char* name) const
    {
        RouteHost* routes = Editor::get().window->routes();
        Route* top = routes->topRoute();
        return top ? top->findChild<QAbstractButton*>(QLatin1String(name)) : nullptr;
    }

    // Screenshots of the slot menu and of the paste question.
    void shotMenuAndQuestion(const QString& tag);

    LinkSimulatedUnit sim;
};

void saveShot(QWidget* w, const QString& name);

const QList<int> kIdentity = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

TEST_F(ChainE2E, ReordersByDragReachTheUnitAndSelectWhereTheSlotLanded)
{
    struct Case {
        const char* name;
        int from;
        int onto;
        double at;  // where in the target cell the pointer is let go (0 left edge .. 1 right edge)
        QList<int> order;
        int selected;
    };
    // Landing places for a start in identity order. Near an edge the slot is inserted: slot 1
    // leaves position 1, slots 2 to 6 move down one place, and dropped at 0.75 of B1 it lands at
    // 6, after slot 6. Slot 9 comes from the right, so at 0.75 of A2 it lands at 2. At 0.5 the two
    // slots trade places and nothing between them moves.
    const Case cases[] = {
        {"A2 onto the right of B1", 1, 6, 0.75, {0, 2, 3, 4, 5, 6, 1, 7, 8, 9, 10, 11}, 6},
        {"A5 onto the left of A1", 4, 0, 0.05, {4, 0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11}, 0},
        {"B4 onto the right of A2", 9, 1, 0.75, {0, 1, 9, 2, 3, 4, 5, 6, 7, 8, 10, 11}, 2},
        {"A1 onto the middle of B2 (swap)", 0, 7, 0.5, {7, 1, 2, 3, 4, 5, 6, 0, 8, 9, 10, 11}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadPreset();
        // B4 holds a model for the third case.
        const int paints = chain()->paintCount();
        // Both cells are read before the press, while no box is open. For 0.75 on a cell that
        // starts at x 100 and is 80 wide, the drop is at 160.
        const QRectF from = cellOfPosition(c.from), onto = cellOfPosition(c.onto);
        const QPoint grab = from.center().toPoint();
        const QPoint drop(qRound(onto.left() + onto.width() * c.at), qRound(onto.center().y()));
        dragTo(grab, drop);
        ASSERT_TRUE(waitFor([&] { return writes(A::chainOrder).size() == 1; }));
        EXPECT_EQ(bytes(writes(A::chainOrder)[0]), order(c.order));
        ASSERT_TRUE(waitFor([&] { return unitEqualsMirror().isEmpty(); })) << unitEqualsMirror().join(";").toStdString();
        EXPECT_EQ(ctl().currentPreset->slot.seq, c.order);
        EXPECT_EQ(ctl().selectModelIndex, c.selected);
        EXPECT_EQ(ctl().getSlotID(c.selected), c.from) << "the moved slot is the selected one";
        EXPECT_FALSE(chain()->provider().isDragging);
        settle(50);
        EXPECT_GT(chain()->paintCount(), paints) << "redrawn";
    }
}

TEST_F(ChainE2E, ASlotLetGoOverItselfOrLeftOfItsNeighbourSendsNothing)
{
    loadPreset();
    ctl().setSelectModelIndex(5);
    // The left edge of A4 is the place just after slot 2. Inserting there takes slot 2 out of
    // position 2 and puts it back at 2, so the order stays the identity and there is nothing to
    // send.
    const QRectF a3 = cellOfPosition(2), a4 = cellOfPosition(3);
    // Out and back over its own cell.
    EffectChainWidget* w = chain();
    QTest::mousePress(w, Qt::LeftButton, {}, a3.center().toPoint());
    QTest::mouseMove(w, a3.center().toPoint() + QPoint(0, 40));
    QTest::mouseMove(w, a3.center().toPoint());
    QTest::mouseRelease(w, Qt::LeftButton, {}, a3.center().toPoint());
    settle();
    EXPECT_EQ(writeCount(), 0);
    EXPECT_EQ(ctl().selectModelIndex, 5);
    EXPECT_FALSE(w->provider().isDragging);
    // On the left side of its right neighbour: nothing sent, that position selected.
    dragTo(a3.center().toPoint(), QPoint(qRound(a4.left() + 3), qRound(a4.center().y())));
    settle();
    EXPECT_EQ(writeCount(), 0);
    EXPECT_EQ(ctl().selectModelIndex, 2);
    EXPECT_EQ(ctl().currentPreset->slot.seq, kIdentity);
}

TEST_F(ChainE2E, NodeDragsSendEachPlaceOnceAndTheEchoMatchesTheModel)
{
    struct Case {
        const char* name;
        int split, mix;  // before
        // The points are functions, not values, because they depend on the layout for the case's
        // split and mix, which exists once loadPreset has run.
        std::function<QPoint(ChainE2E&)> from;
        std::function<QPoint(ChainE2E&)> to;
        int wantSplit, wantMix;
    };
    // The split may not lie after the mix: in the third case the split goes to 3 while the mix is
    // at 1, so the mix moves along to 3. A drop on row A's output gives 6, one past the last
    // position of row A, and a drop on row B takes the split away, giving -1.
    const Case cases[] = {
        {"B input onto A4", -1, -1, [](ChainE2E& t) { return t.widgetRect(t.chain()->geometryShown().inputB).center().toPoint(); },
         [](ChainE2E& t) { return t.cellOfPosition(3).center().toPoint(); }, 3, -1},
        {"B input onto the A output", -1, -1,
         [](ChainE2E& t) { return t.widgetRect(t.chain()->geometryShown().inputB).center().toPoint(); },
         [](ChainE2E& t) { return t.widgetRect(t.chain()->geometryShown().outputA).center().toPoint(); }, 6, -1},
        {"B input onto A4 with the mix at 1", -1, 1,
         [](ChainE2E& t) { return t.widgetRect(t.chain()->geometryShown().inputB).center().toPoint(); },
         [](ChainE2E& t) { return t.cellOfPosition(3).center().toPoint(); }, 3, 3},
        {"the split dragged off onto row B", 2, -1, [](ChainE2E& t) { return t.cellOfKind(EffectType::split).center().toPoint(); },
         [](ChainE2E& t) { return t.cellOfPosition(8).center().toPoint(); }, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadPreset([&](vu::UnitPreset& p) {
            p.splitAddr = static_cast<int8_t>(c.split);
            p.mixAddr = static_cast<int8_t>(c.mix);
            // Source 5 goes with a placed split and 0 with none. The start state follows the same
            // pairing that the end of the loop expects after the drag.
            p.inputSource[1] = c.split >= 0 ? 5 : 0;
        });
        dragTo(c.from(*this), c.to(*this));
        // Waiting for the mix position also covers the split: if its write is not there by then,
        // the next assertion fails. Both are sent even when one value stays the same, as the mix
        // does at -1 in the first case.
        ASSERT_TRUE(waitFor([&] { return writes(A::mixNodePosition).size() == 1; }));
        const auto split = writes(A::splitNodePosition), mix = writes(A::mixNodePosition);
        ASSERT_EQ(split.size(), 1u);
        EXPECT_EQ(bytes(split[0]), int32(c.wantSplit));
        EXPECT_EQ(bytes(mix[0]), int32(c.wantMix));
        EXPECT_EQ(writeCount(), 2);
        // The unit's routing echo (with its source rule) reaches the model.
        ASSERT_TRUE(waitFor([&] { return sim.count(A::routingSummary, "write") == 0 && unitEqualsMirror().isEmpty(); }))
            << unitEqualsMirror().join(";").toStdString();
        const auto& t = ctl().currentPreset->template_;
        EXPECT_EQ(t.splitNodeAddr, c.wantSplit);
        EXPECT_EQ(t.mixerNodeAddr, c.wantMix);
        if (t.splitNodeAddr >= 0 && t.mixerNodeAddr >= 0) {
            EXPECT_LE(t.splitNodeAddr, t.mixerNodeAddr);
        }
        EXPECT_EQ(t.inputSource.value(1), c.wantSplit >= 0 ? 5 : 0);
        EXPECT_EQ(ctl().currentPreset->slot.seq, kIdentity);
    }
}

TEST_F(ChainE2E, CopyPasteAndDeleteThroughTheSlotMenu)
{
    loadPreset();
    Editor& e = Editor::get();
    RouteHost* routes = e.window->routes();
    // Copy A1, paste into the empty B3: no question, slotData for B3's slot.
    QList<SlotMenuEntry> menu = rightClick(cellOfPosition(0).center().toPoint());
    ASSERT_EQ(menu.size(), 3);
    EXPECT_EQ(menu[0].text, "Copy");
    EXPECT_EQ(menu[1].text, "Paste");
    EXPECT_EQ(menu[2].text, "Delete");
    EXPECT_FALSE(menu[1].enabled) << "nothing copied yet";
    menu[0].action();
    menu = rightClick(cellOfPosition(8).center().toPoint());
    EXPECT_FALSE(entry(menu, "Copy")->enabled);
    EXPECT_FALSE(entry(menu, "Delete")->enabled);
    ASSERT_TRUE(entry(menu, "Paste")->enabled);
    entry(menu, "Paste")->action();
    ASSERT_TRUE(waitFor([&] { return writes(A::slotData).size() == 1; }));
    const QByteArray data = bytes(writes(A::slotData)[0]);
    // The write names its slot in two bytes, low byte first: 08 00 is slot 8, the one at B3 in the
    // identity order. The third byte is the category, here 0 as copied from A1.
    EXPECT_EQ(data.left(2), QByteArray::fromHex("0800"));
    EXPECT_EQ(int(qint8(data[2])), kCategories[0]);
    ASSERT_TRUE(waitFor([&] { return unitEqualsMirror().isEmpty(); })) << unitEqualsMirror().join(";").toStdString();
    EXPECT_EQ(ctl().getCategoryIDWithSlotID(8), kCategories[0]);

    // Paste over an effect asks first; Cancel sends nothing.
    sim.unit->clearRecords();
    menu = rightClick(cellOfPosition(1).center().toPoint());
    entry(menu, "Paste")->action();
    ASSERT_EQ(routes->routeCount(), 1);
    QAbstractButton* cancel = dialogButton("cancelButton");
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    settle();
    EXPECT_EQ(routes->routeCount(), 0);
    EXPECT_EQ(writeCount(), 0);

    // Delete after a reorder: the slot now at the position, in both writes, 30 ms apart.
    const QRectF a1 = cellOfPosition(0), a3 = cellOfPosition(2);
    dragTo(a1.center().toPoint(), a3.center().toPoint());  // swap positions 0 and 2
    ASSERT_TRUE(waitFor([&] { return unitEqualsMirror().isEmpty() && writes(A::chainOrder).size() == 1; }));
    // After the swap position 0 holds slot 2, so position and slot number differ. The writes below
    // must carry 2; a delete that sent the position would carry 0.
    const int slotAtA1 = ctl().getSlotID(0);
    ASSERT_EQ(slotAtA1, 2);
    menu = rightClick(cellOfPosition(0).center().toPoint());
    entry(menu, "Delete")->action();
    QAbstractButton* ok = dialogButton("okButton");
    ASSERT_NE(ok, nullptr);
    // The unit's pause between the two writes, at its real length, measured
    // where the writes leave for the library (its pump adds its own jitter).
    VNLinkTiming::setScale(1.0);
    QElapsedTimer clock;
    clock.start();
    QList<QPair<quint32, qint64>> left;
    const PresetLink::Sink device = PresetLink::deviceSink();
    PresetLink::setSink([&](PresetLink::Kind kind, quint32 address, const QByteArray& payload) {
        // Requests (the page asks for the new slot's time) are not part of the delete.
        if (kind == PresetLink::Write)
            left.append({address, clock.elapsed()});
        return device(kind, address, payload);
    });
    QTest::mouseClick(ok, Qt::LeftButton);
    // The result is kept and asserted after the sink and the scale are set back. An assertion that
    // returned earlier would leave behind a sink that refers to dead locals.
    const bool sent = waitFor([&] { return writes(A::sceneSlotParams).size() == 1; });
    PresetLink::setSink({});
    VNLinkTiming::setScale(0.05);
    ASSERT_TRUE(sent);
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].first, quint32(A::slotModel));
    EXPECT_EQ(left[1].first, quint32(A::sceneSlotParams));
    EXPECT_GE(left[1].second - left[0].second, 30);
    const auto model = writes(A::slotModel), params = writes(A::sceneSlotParams);
    ASSERT_EQ(model.size(), 1u);
    EXPECT_EQ(int(model[0].payload[0]), slotAtA1);
    EXPECT_EQ(bytes(params[0]).mid(2, 2), QByteArray::fromHex("0200"));
    // The unit reads in arrival order; its clock shows the pause only when its
    // reader is not starved (both writes can be read in the same millisecond),
    // so the pause is measured above where it is made.
    const auto records = sim.unit->records();
    // Index of the first write to an address, or -1. As -1 would pass for the earlier one, the
    // order check relies on both writes having been found above.
    const auto at = [&](uint32_t address) {
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].address == address && records[i].kind == "write")
                return int(i);
        return -1;
    };
    EXPECT_LT(at(A::slotModel), at(A::sceneSlotParams));
    EXPECT_GE(params[0].timeMs, model[0].timeMs);
    ASSERT_TRUE(waitFor([&] { return unitEqualsMirror().isEmpty(); })) << unitEqualsMirror().join(";").toStdString();
}

TEST_F(ChainE2E, TheSlotMenuOpensAtThePointerOnTheWindowsContextMenuRoute)
{
    loadPreset();
    RouteHost* routes = Editor::get().window->routes();
    const QPoint at = cellOfPosition(8).center().toPoint();
    QTest::mouseClick(chain(), Qt::RightButton, {}, at);
    ASSERT_EQ(routes->routeCount(), 1);
    auto* menu = routes->topRoute()->findChild<ContextMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->position(), chain()->mapTo(routes->surface(), at));
    EXPECT_EQ(ctl().selectModelIndex, 8) << "the right click selected the slot first";
    QList<SlotMenuEntryView*> entries = menu->findChildren<SlotMenuEntryView*>();
    ASSERT_EQ(entries.size(), 3);
    // An empty slot with nothing copied: every entry grey.
    for (SlotMenuEntryView* e : entries)
        EXPECT_EQ(e->textColour(), QColor::fromRgba(SlotMenuEntryView::kDisabled)) << e->text().toStdString();
    // A disabled entry takes the click but returns before closeMenu, so the menu route stays open
    // and has to be popped by hand.
    QTest::mouseClick(entries[0], Qt::LeftButton);
    EXPECT_EQ(routes->routeCount(), 1) << "a disabled entry does nothing";
    routes->popUntilFirst();

    QTest::mouseClick(chain(), Qt::RightButton, {}, cellOfPosition(0).center().toPoint());
    menu = routes->topRoute()->findChild<ContextMenu*>();
    ASSERT_NE(menu, nullptr);
    entries = menu->findChildren<SlotMenuEntryView*>();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->text(), "Copy");
    EXPECT_EQ(entries[0]->textColour(), QColor::fromRgba(SlotMenuEntryView::kText));
    EXPECT_EQ(entries[2]->textColour(), QColor::fromRgba(SlotMenuEntryView::kRed));
    QTest::mouseClick(entries[0], Qt::LeftButton);
    EXPECT_EQ(routes->routeCount(), 0) << "choosing an entry closes the menu";
    // Slot 0 is a valid copy, so an empty buffer is mapped to -1 to keep the two apart.
    EXPECT_EQ(chain()->provider().slotIdData.value_or(-1), 0);
}

TEST_F(ChainE2E, WithTwoIrSlotsAnIrPastesOnlyOverAnIr)
{
    const vu::Catalogue& cat = sim.unit->catalogue();
    const int32_t ir = cat.category(kIr)->models.front().code;
    loadPreset([&](vu::UnitPreset& p) {
        p.mod[2] = kIr;
        p.alg[2] = ir;
        p.mod[5] = kIr;
        p.alg[5] = ir;
    });
    ASSERT_EQ(ctl().IRSlotNum(), 2);
    rightClick(cellOfPosition(2).center().toPoint())[0].action();  // copy an IR
    // Two IR slots are in use, so a paste here would make a third. Positions 0 and 1 hold other
    // effects, 8 and 11 are empty. Over position 5, an IR already, the number stays 2.
    for (int position : {0, 1, 8, 11}) {
        SCOPED_TRACE(position);
        EXPECT_FALSE(entry(rightClick(cellOfPosition(position).center().toPoint()), "Paste")->enabled);
    }
    EXPECT_TRUE(entry(rightClick(cellOfPosition(5).center().toPoint()), "Paste")->enabled);
    // The copied slot belongs to this unit: a disconnect empties the buffer.
    ASSERT_TRUE(chain()->provider().slotIdData.has_value());
    // Taken from the window and before the unplug: chain() needs the editor page to be shown, and
    // after the disconnect the not-connected view is up.
    EffectChainProvider* provider = Editor::get().window->effectChain();
    sim.unit->unplug();
    ASSERT_TRUE(waitFor([] { return Editor::get().page()->notConnectedView() != nullptr; }));
    EXPECT_FALSE(provider->slotIdData.has_value());
    EXPECT_FALSE(provider->paramsData.has_value());
}

TEST_F(ChainE2E, OutsideSceneZeroOnlyTheOnOffButtonWorks)
{
    loadPreset();
    ctl().changeScene(2);
    ASSERT_TRUE(waitFor([&] { return sim.unit->withState([](vu::UnitState& s) { return s.currentScene; }) == 2; }));
    settle();
    // The scene change itself reaches the unit, so it has to settle and be cleared before the
    // check that the drag and the right click send nothing.
    sim.unit->clearRecords();
    const QRectF a2 = cellOfPosition(1);
    dragTo(a2.center().toPoint(), cellOfPosition(4).center().toPoint());
    EXPECT_TRUE(rightClick(a2.center().toPoint()).isEmpty()) << "no menu";
    settle();
    EXPECT_EQ(writeCount(), 0);
    // The on/off button of A2 (slot 1): 8 from the tile's right edge, on its bottom edge.
    const double s = chain()->scale();
    // The button's centre: 8 to its right edge plus 11 to its middle, in design units times the
    // scale. At scale 1 that is 19 pixels in from the cell's right side and 11 above its bottom.
    const QPoint button(qRound(a2.right() - (8 + 11) * s), qRound(a2.bottom() - 11 * s));
    QTest::mouseClick(chain(), Qt::LeftButton, {}, button);
    ASSERT_TRUE(waitFor([&] { return writes(A::sceneSlotStates).size() == 1; }));
    const QByteArray states = bytes(writes(A::sceneSlotStates)[0]);
    // Byte 0 is the scene and the slot states follow, so slot 1 is at index 2. It started at 1, as
    // loadPreset turns the slots on, and the click made it 0.
    EXPECT_EQ(int(states[0]), 2);
    EXPECT_EQ(int(states[1 + 1]), 0);
    ASSERT_TRUE(waitFor([&] { return unitEqualsMirror().isEmpty(); })) << unitEqualsMirror().join(";").toStdString();
    ctl().changeScene(0);
    ASSERT_TRUE(waitFor([&] { return ctl().scene == 0; }));
}

// ---- Pixels and screenshots

QColor pixel(QWidget* w, QPointF at)
{
    // A grab has device pixels, so the point is scaled first: at a ratio of 2 the widget point
    // 10,5 is read at 20,10.
    const QImage img = w->grab().toImage();
    return img.pixelColor((at * img.devicePixelRatio()).toPoint());
}

// Whether a pixel within one pixel of a point has the colour: a stroke of width
// 2 on a fractional place covers one of them fully.
bool colourNear(QWidget* w, QPointF at, QColor colour)
{
    const QImage img = w->grab().toImage();
    const QPoint c = (at * img.devicePixelRatio()).toPoint();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (img.pixelColor(c + QPoint(dx, dy)).rgb() == colour.rgb())
                return true;
    return false;
}

void saveShot(QWidget* w, const QString& name)
{
    EXPECT_TRUE(w->grab().save(artifact(name)));
}

TEST_F(ChainE2E, WireColoursNodeCornersAndRowBDimmingAtComputedPoints)
{
    loadPreset([](vu::UnitPreset& p) {
        p.splitAddr = 2;
        p.mixAddr = 5;
        p.inputSource[1] = 5;
    });
    EffectChainWidget* w = chain();
    const ChainGeometry& g = w->geometryShown();
    // Row A's wire between A1 and A2, at yA.
    const QRectF a1 = cellOfPosition(0), a2 = cellOfPosition(1);
    // Halfway between the two cells, so that the wire and not a tile is read. Height 35 is in
    // design units and goes through toWidget; x is in widget pixels already.
    const QPointF onWire((a1.right() + a2.left()) / 2, w->toWidget(QPointF(0, 35)).y());
    EXPECT_EQ(pixel(w, onWire).rgb(), QColor::fromRgba(EffectChainWidget::kWireColour).rgb());

    // A tapped split node shows the corner border of its 32 x 32 box in the accent colour.
    const QRectF splitCell = cellOfKind(EffectType::split);
    QTest::mouseClick(w, Qt::LeftButton, {}, splitCell.center().toPoint());
    ASSERT_TRUE(w->provider().splitNodeSelected);
    // The box reaches 16 units from the centre each way. The point -16,-13 lies on its left side,
    // 3 below the top, where the corner border still runs; -16,0 is the middle of the same side,
    // which must stay free.
    const QPointF corner = splitCell.center() + QPointF(-16, -13) * w->scale();
    EXPECT_TRUE(colourNear(w, corner, VNColors::app_main));
    // No side lines between the corners.
    EXPECT_FALSE(colourNear(w, splitCell.center() + QPointF(-16, 0) * w->scale(), VNColors::app_main));
    saveShot(Editor::get().window.get(), "chain_split_selected_en.png");

    // Scene 2: every wire in the not-editable colour.
    ctl().changeScene(2);
    ASSERT_TRUE(waitFor([&] { return sim.unit->withState([](vu::UnitState& s) { return s.currentScene; }) == 2; }));
    settle();
    EXPECT_EQ(pixel(w, onWire).rgb(), QColor::fromRgba(EffectChainWidget::kWireDisabledColour).rgb());
    saveShot(Editor::get().window.get(), "chain_scene2_en.png");
    ctl().changeScene(0);
    ASSERT_TRUE(waitFor([&] { return ctl().scene == 0; }));
    Q_UNUSED(g);
}

TEST_F(ChainE2E, RowBFedByNothingIsDimmedAndScreenshotsInBothLanguages)
{
    loadPreset([](vu::UnitPreset& p) { p.inputSource[1] = 6; });
    EffectChainWidget* w = chain();
    ASSERT_EQ(w->provider().bChainState, EffectState::inActive);
    // The tiles' outlines at the same spot of B1 (dimmed) and A1 (not).
    const QRectF a1 = cellOfPosition(0), b1 = cellOfPosition(6);
    auto at = [&](const QRectF& r) { return QPointF(r.left() + r.width() * 0.5, r.top() + 3 * w->scale()); };
    const QColor lit = pixel(w, at(a1)), dim = pixel(w, at(b1));
    // The dimmed outline is judged against the lit one and not against a fixed colour: a lit value
    // of 0.8 demands less than 0.6.
    EXPECT_LT(dim.valueF(), lit.valueF() * 0.75);
    EXPECT_LT(dim.hsvSaturationF(), 0.6);
    // The selected slot's corners.
    ctl().setSelectModelIndex(0);
    settle();
    EXPECT_TRUE(colourNear(w, a1.topLeft() + QPointF(1, 4) * w->scale(), VNColors::app_main));
    saveShot(Editor::get().window.get(), "chain_en.png");

    shotMenuAndQuestion("en");

    // Mid-drag: A2 held over the left side of B5, whose box has opened with the ghost.
    loadPreset();
    const QRectF a2 = cellOfPosition(1), b5 = cellOfPosition(10);
    // The press and the moves are sent one by one because the button must stay down: the picture
    // shows the box that opens during a drag.
    QTest::mousePress(w, Qt::LeftButton, {}, a2.center().toPoint());
    QTest::mouseMove(w, a2.center().toPoint() + QPoint(12, 12));
    const QPoint over(qRound(b5.left() + 4), qRound(b5.center().y()));
    QTest::mouseMove(w, over);
    settle(EffectChainWidget::kFeedbackMs + 100);
    // Looks the cell up anew at each call, as the rectangles change while the box opens. Position
    // 10 is empty, hence the type none.
    const auto hoveredCell = [&]() -> const ChainCell* {
        for (const ChainCell& c : w->geometryShown().cells)
            if (c.item->realIndex == 10 && c.item->effectType == EffectType::none)
                return &c;
        return nullptr;
    };
    // The box animation runs on the real clock: a loaded machine may need a little longer.
    waitFor([&] { const ChainCell* c = hoveredCell(); return c && c->box.width() == 70; });
    const ChainCell* hovered = hoveredCell();
    ASSERT_NE(hovered, nullptr);
    EXPECT_DOUBLE_EQ(hovered->box.width(), 70) << "the left box is open after 200 ms";
    EXPECT_LT(hovered->box.right(), hovered->tile.left() + 0.01);
    saveShot(Editor::get().window.get(), "chain_drag_en.png");
    // Escape comes before the release: it ends the drag, and the release that follows must then
    // move nothing.
    QTest::keyClick(w, Qt::Key_Escape);
    QTest::mouseRelease(w, Qt::LeftButton, {}, over);
    settle();
    EXPECT_EQ(writeCount(), 0);
    EXPECT_FALSE(w->provider().isDragging);
}

TEST_F(ChainE2E, ScreenshotsInChinese)
{
    // The window is built in the language chosen when the unit connects.
    VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
    // SetUp has already connected the unit under English. Unplugging it and starting sim again
    // makes the window connect once more under the new locale; TearDown sets en_US back.
    sim.unit->unplug();
    ASSERT_TRUE(waitFor([] { return Editor::get().page()->notConnectedView() != nullptr; }));
    vu::VirtualUnitOptions o = LinkSimulatedUnit::options("Corvane II Stage", "V1.0.4", socketPath());
    std::string error;
    ASSERT_TRUE(sim.start(o, {}, &error)) << error;
    ASSERT_TRUE(waitFor([&] { return chain() != nullptr && ctl().currentPreset != nullptr; }, 15000));
    ASSERT_TRUE(waitFor([&] { return Editor::get().window->routes()->routeCount() == 0; }));
    loadPreset([](vu::UnitPreset& p) {
        p.splitAddr = 2;
        p.mixAddr = 5;
        p.inputSource[1] = 5;
    });
    settle(300);
    saveShot(Editor::get().window.get(), "chain_zh.png");
    shotMenuAndQuestion("zh");
}

// Entries are chosen by index, 0 for Copy and 1 for Paste, and the dialog button by object name,
// since the visible texts change with the locale. Needs a loaded preset with effects at positions
// 1 and 3, and leaves the slot from position 1 in the copy buffer.
void ChainE2E::shotMenuAndQuestion(const QString& tag)
{
    RouteHost* routes = Editor::get().window->routes();
    QTest::mouseClick(chain(), Qt::RightButton, {}, cellOfPosition(1).center().toPoint());
    settle(300);
    saveShot(Editor::get().window.get(), QStringLiteral("chain_menu_%1.png").arg(tag));
    // Copy, then paste over another effect: the question.
    auto* menu = routes->topRoute() ? routes->topRoute()->findChild<ContextMenu*>() : nullptr;
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu->findChildren<SlotMenuEntryView*>().value(0), Qt::LeftButton);
    QTest::mouseClick(chain(), Qt::RightButton, {}, cellOfPosition(3).center().toPoint());
    menu = routes->topRoute() ? routes->topRoute()->findChild<ContextMenu*>() : nullptr;
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu->findChildren<SlotMenuEntryView*>().value(1), Qt::LeftButton);
    settle(400);
    ASSERT_NE(dialogButton("cancelButton"), nullptr);
    saveShot(Editor::get().window.get(), QStringLiteral("chain_paste_question_%1.png").arg(tag));
    // Popping the route leaves the question unanswered, so the paste must not happen and no write
    // may be recorded.
    routes->popUntilFirst();
    settle();
    EXPECT_EQ(writeCount(), 0);
}

}  // namespace

int main(int argc, char** argv)
{
    return runEditorE2E(argc, argv, "kx264-chain-e2e", socketPath());
}
