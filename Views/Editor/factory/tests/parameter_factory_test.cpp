// The parameter control factory over the shipped catalogue and a preset held
// by the model: one row per control type, the tempo-sync switch-over, and the
// order of a cabinet pick's announcement and write.

#include "Views/Editor/factory/ParameterControlFactory.h"
#include "Widgets/controls/RotateContainer.h"
#include "Widgets/controls/SliderWidget.h"
#include "Widgets/controls/SwitchButton.h"
#include "Widgets/controls/VNknobCircle.h"
#include "Widgets/controls/VnEQSlider.h"
#include "model/MessageAddress.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/catalogue/ValToStrTable.h"
#include "model/preset/edit_tests/EditFixture.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using edits::Capture;

VNModelManagerCenter* cat() { return VNModelManagerCenter::sharedInstance(); }

constexpr int kDelaySlot = 7; // the fixture's slot 7 runs the delay, at position 3
constexpr int kDelayPosition = 3;

// Gives a test its starting state: a fresh preset control, edits resolved against the shared
// catalogue, and the delay's position selected. Tests call it first so that changes made by an
// earlier one do not carry over.
VNModelPresetControl& control()
{
    auto& c = edits::freshControl();
    VNModelPresetControl::setEditCatalogue(cat());
    c.selectModelIndex = kDelayPosition;
    return c;
}

// The first model of a category with a knob of the given type.
std::pair<VNModelPtr, VNKnobModelPtr> firstWithType(int category, int type)
{
    // An unknown category, like one without a matching knob, returns a pair of null pointers.
    const auto c = cat()->categoryWithIndex(category);
    if (!c)
        return {};
    for (const VNModelPtr& m : c->models)
        for (const VNKnobModelPtr& k : m->knobs)
            if (k->type == type)
                return {m, k};
    return {};
}

// Remembers what the factory asked of its drop-down.
struct DropDownSpy
{
    ParameterControlFactory::DropDownRequest last;
    int built = 0;
    DropDownSpy()
    {
        // The builder captures this spy, so the spy must outlive each build. It returns a bare
        // QWidget in place of the real list, which leaves the recorded request as the thing to
        // check.
        ParameterControlFactory::setDropDownBuilder([this](const ParameterControlFactory::DropDownRequest& r, QWidget* p) {
            last = r;
            ++built;
            return new QWidget(p);
        });
    }
    // An empty builder brings the built-in drop-down back and keeps later tests from calling into
    // a destroyed spy.
    ~DropDownSpy() { ParameterControlFactory::setDropDownBuilder({}); }
};

// Reads the delay slot's parameter in the current scene, past any widget, to show what was really
// stored.
double stored(VNModelPresetControl& c, int parameter) { return c.getAlgParamValue(c.scene, kDelaySlot, parameter); }

// Builds one control for each of the six knob types and checks its class, its id and how it shows
// the stored value. The value is near 7 throughout, so each type's own handling of it, such as
// truncation or range, becomes visible.
TEST(ParameterFactory, OneControlPerTypeWithThePresetsValue)
{
    auto& c = control();
    DropDownSpy spy;
    // The fixture stores slot * 1 + parameter / 100 for every parameter.
    struct Row
    {
        const char* name;
        int category;
        int type;
    };
    // The third column is the knob type that firstWithType looks for and that the switch below
    // branches on.
    const Row rows[] = {{"knob", 10, 0}, {"discrete knob", 1, 1}, {"drop-down", 6, 2},
                        {"switch", 10, 3}, {"EQ band", 4, 4},     {"slider", 14, 5}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto [model, knob] = firstWithType(r.category, r.type);
        ASSERT_TRUE(model && knob);
        // Slot 7 and knob id 5, for example, give 7.05.
        const double value = kDelaySlot + knob->id / 100.0;
        ASSERT_NEAR(ParameterControlRules::valueShown(*knob, kDelaySlot, model->code, *cat(), c), value, 1e-6);
        // Built without a parent, so the unique_ptr is the sole owner.
        std::unique_ptr<QWidget> w(ParameterControlFactory::getKnobWidget(knob, kDelaySlot, model->code, nullptr, cat()));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(ParameterControlFactory::knobIdOf(w.get()), knob->id);
        switch (r.type) {
        case 0:
        case 1: {
            auto* k = qobject_cast<VNknobCircle*>(w.get());
            ASSERT_NE(k, nullptr);
            EXPECT_EQ(k->logic().discrete(), knob->getTpye(knob->type) != 0);
            EXPECT_EQ(k->knobIndex(), knob->id);
            // A value outside the range shows as the minimum, not as the nearer bound: with a
            // range of 0 to 5, a stored 7.01 shows 0.
            const double shown = value < knob->displayMin || value > knob->displayMax ? knob->displayMin : value;
            EXPECT_DOUBLE_EQ(k->value(), shown);
            break;
        }
        case 2:
            EXPECT_EQ(w->size(), QSize(105, 120));
            // Both bounds are included, hence the 1; the count holds only if each value in the
            // range has a text.
            EXPECT_EQ(spy.last.entries.size(), int(knob->displayMax) - int(knob->displayMin) + 1);
            // With no gaps in the list, the index is the distance from the minimum: 7 in a list
            // starting at 0 is entry 7.
            EXPECT_EQ(spy.last.selected, int(value) - int(knob->displayMin));
            EXPECT_EQ(spy.last.textColour, QColor::fromRgba(0xFFF4B755));
            EXPECT_EQ(spy.last.popupMaxHeight, 150);
            // The picture box is found by its object name, which is its asset path.
            EXPECT_NE(w->findChild<QWidget*>(ParameterControlRules::cabPicture(spy.last.entries.at(spy.last.selected).text)),
                      nullptr);
            break;
        case 3: {
            EXPECT_EQ(w->size(), QSize(105, 120));
            auto* s = w->findChild<SwitchButton*>();
            ASSERT_NE(s, nullptr);
            EXPECT_FALSE(s->value()); // 7.05 truncates to 7: off
            EXPECT_EQ(s->onImage(), QStringLiteral("assets/image/Switch/edit_btn_para_on_dly.png"));
            break;
        }
        case 4: {
            auto* eq = qobject_cast<VnEQSlider*>(w.get());
            ASSERT_NE(eq, nullptr);
            EXPECT_EQ(eq->width(), 43);
            EXPECT_NEAR(eq->value(), value, 1e-6);
            break;
        }
        case 5: {
            auto* s = qobject_cast<SliderWidget*>(w.get());
            ASSERT_NE(s, nullptr);
            // The slider works in whole numbers, so the fraction made from the knob's id is cut
            // off.
            EXPECT_EQ(s->value(), 7);
            break;
        }
        }
    }
}

// Without a current preset, valueShown falls back to the knob's default, which is 400 for the
// delay's first knob.
TEST(ParameterFactory, WithoutAPresetTheDefaultsShow)
{
    auto& c = control();
    // Only the preset is dropped; the catalogue still knows the model, so the missing preset alone
    // causes the fallback.
    c.currentPreset.reset();
    const VNModelPtr delay = cat()->getModel(10, edits::kDelayAlg);
    ASSERT_TRUE(delay);
    std::unique_ptr<QWidget> w(ParameterControlFactory::getKnobWidget(delay->knobs.at(0), kDelaySlot, delay->code, nullptr, cat()));
    EXPECT_DOUBLE_EQ(qobject_cast<VNknobCircle*>(w.get())->value(), 400);
}

// Follows a drag on a real knob from the mouse to both ends: the bytes written to the link and the
// value stored in the preset.
TEST(ParameterFactory, TurningAKnobStoresAndWritesParameterId)
{
    auto& c = control();
    Capture cap;
    const VNModelPtr delay = cat()->getModel(10, edits::kDelayAlg);
    const QList<QWidget*> ws = ParameterControlFactory::getKnobWidgets(delay, kDelaySlot, nullptr, cat());
    // getKnobWidgets leaves out knobs without a control, so equal sizes show that none was dropped
    // and that ws.at(1) belongs to the knob at position 1.
    ASSERT_EQ(ws.size(), delay->knobs.size());
    auto* feedback = qobject_cast<VNknobCircle*>(ws.at(1));
    ASSERT_NE(feedback, nullptr);
    feedback->show();
    // The drag goes three pixels up, from y 40 to y 37.
    QTest::mousePress(feedback->face(), Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseMove(feedback->face(), QPoint(40, 37));
    QTest::mouseRelease(feedback->face(), Qt::LeftButton, {}, QPoint(40, 37));
    const auto writes = cap.writes();
    ASSERT_FALSE(writes.isEmpty());
    EXPECT_EQ(writes.last().address, quint32(MessageAddress::slotParam));
    // The first four bytes are two little-endian 16-bit numbers: 0700 is 7 and 0100 is 1.
    EXPECT_EQ(writes.last().payload.left(4).toHex(), QByteArray("07000100")); // slot 7, parameter id 1
    EXPECT_DOUBLE_EQ(stored(c, 1), feedback->value());
    // The controls were built without a parent, so the test deletes them itself.
    qDeleteAll(ws);
}

// Clicks the delay's sync switch on and off again. The partner knob must take its note-value form
// and then return to each of its former settings, with one message per click.
TEST(ParameterFactory, TempoSyncOnThenOffRestoresThePartnerExactly)
{
    auto& c = control();
    Capture cap;
    const VNModelPtr delay = cat()->getModel(10, edits::kDelayAlg);
    const VNKnobModelPtr time = delay->knobs.at(0);
    // A copy by value, because the switch-over changes the shared knob in place and a second
    // pointer would show the changed settings.
    const VNKnobModel before = *time;
    int knobEvents = 0;
    // Counts calls of the replaceable firer, while the bus subscription below counts real bus
    // events; the two are compared at the end.
    ParameterControlFactory::setKnobEventFirer([&] { ++knobEvents; });
    QObject ctx;
    int busKnobEvents = 0;
    GlobalEventBus::instance().on<VNKnobEvent>(&ctx, [&](const VNKnobEvent&) { ++busKnobEvents; });

    // The knob at position 5 is the sync switch, whose partner is the time knob at position 0.
    std::unique_ptr<QWidget> box(ParameterControlFactory::getKnobWidget(delay->knobs.at(5), kDelaySlot, delay->code, nullptr, cat()));
    auto* sync = box->findChild<SwitchButton*>();
    ASSERT_NE(sync, nullptr);
    box->show();
    // The click lands in the middle of the switch's picture.
    QTest::mouseClick(sync, Qt::LeftButton, {}, sync->imageRect().center().toPoint());
    EXPECT_EQ(time->codeing, ValToStrTable::kSyncId);
    EXPECT_EQ(time->displayMin, 0);
    EXPECT_EQ(time->displayMax, 10);
    EXPECT_EQ(time->step, 1);
    EXPECT_EQ(time->defaultValue, time->syncDefault);
    EXPECT_EQ(stored(c, 0), time->syncDefault); // stored without a message
    // Only the switch itself is sent; a second write here would mean that the partner's new
    // default had gone out too.
    ASSERT_EQ(cap.writes().size(), 1);
    // The last four bytes are the value as a little-endian float: 0000803f is 0x3F800000, which is
    // 1.0.
    EXPECT_EQ(cap.writes().first().payload.toHex(), QByteArray("070005000000803f")); // slot 7, id 5, 1.0f
    // The rebuilt partner is a discrete note-value knob.
    std::unique_ptr<QWidget> partner(ParameterControlFactory::getKnobWidget(time, kDelaySlot, delay->code, nullptr, cat()));
    EXPECT_TRUE(qobject_cast<VNknobCircle*>(partner.get())->logic().discrete());

    QTest::mouseClick(sync, Qt::LeftButton, {}, sync->imageRect().center().toPoint());
    EXPECT_EQ(time->codeing, before.codeing);
    EXPECT_EQ(time->displayMin, before.displayMin);
    EXPECT_EQ(time->displayMax, before.displayMax);
    EXPECT_EQ(time->defaultValue, before.defaultValue);
    EXPECT_EQ(time->step, before.step);
    EXPECT_EQ(cap.writes().size(), 2);
    // Lets the event loop run before the bus events are counted.
    QTest::qWait(1);
    QApplication::processEvents();
    EXPECT_EQ(busKnobEvents, 2); // the catalogue announces each switch-over
    EXPECT_EQ(knobEvents, 0);    // not a cabinet pick
    // The firer refers to a local counter, so it must be removed before the test returns.
    ParameterControlFactory::setKnobEventFirer({});
}

// Records announcements and parameter writes in one list, so their order can be compared. The
// announcement must come first for a cabinet pick and be absent for other categories.
TEST(ParameterFactory, ACabinetPickAnnouncesBeforeItsWrite)
{
    // Called for its reset alone; the returned control is not needed here.
    control();
    QStringList order;
    // The sink stands in for the link and returns true for each message; only slot parameter
    // writes are noted.
    PresetLink::setSink([&](PresetLink::Kind kind, quint32 address, const QByteArray&) {
        if (kind == PresetLink::Write && address == quint32(MessageAddress::slotParam))
            order << QStringLiteral("slotParam");
        return true;
    });
    ParameterControlFactory::setKnobEventFirer([&] { order << QStringLiteral("VNKnobEvent"); });
    DropDownSpy spy;
    const auto [cab, mic] = firstWithType(6, 2);
    std::unique_ptr<QWidget> w(ParameterControlFactory::getKnobWidget(mic, kDelaySlot, cab->code, nullptr, cat()));
    // Guards the pick of index 2 that follows.
    ASSERT_GE(spy.last.entries.size(), 3);
    // Calls the factory's pick handler directly, without a list on screen.
    spy.last.onPick(2);
    EXPECT_EQ(order, (QStringList{QStringLiteral("VNKnobEvent"), QStringLiteral("slotParam")}));
    // The handler's range check returns before both the announcement and the write, so the count
    // stays at 2.
    spy.last.onPick(99); // nothing indexes past the list
    EXPECT_EQ(order.size(), 2);

    // Outside the cabinet category a pick writes without an announcement.
    order.clear();
    const auto [dyn, type] = firstWithType(0, 2);
    std::unique_ptr<QWidget> w2(ParameterControlFactory::getKnobWidget(type, kDelaySlot, dyn->code, nullptr, cat()));
    // Building w2 replaced the recorded request, so this pick belongs to the second knob.
    spy.last.onPick(0);
    EXPECT_EQ(order, QStringList{QStringLiteral("slotParam")});
    ParameterControlFactory::setKnobEventFirer({});
    // Both hooks capture the local list by reference and must not outlive it.
    PresetLink::setSink({});
}

// Checks the rules without building widgets: which values get an entry, how a value finds its
// entry, when a switch is on, and how the picture paths are formed.
TEST(ParameterControlRules, DropDownEntriesSwitchesAndPictures)
{
    VNKnobModel k;
    k.codeing = QStringLiteral("ValToStr_036"); // None, Left, Right, Both
    k.displayMin = 0;
    k.displayMax = 3;
    EXPECT_EQ(ParameterControlRules::dropDownEntries(k).size(), 4);
    // Starting at 1 drops "None" and leaves Left, Right and Both at indices 0 to 2.
    k.displayMin = 1;
    const auto entries = ParameterControlRules::dropDownEntries(k);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries.first(), (ParameterControlRules::Entry{QStringLiteral("Left"), 1}));
    // A range beyond the list builds only the entries the list has.
    k.displayMax = 9;
    // The range 1 to 9 offers nine values, but only 1, 2 and 3 have a text.
    EXPECT_EQ(ParameterControlRules::dropDownEntries(k).size(), 3);
    // A shown value with no entry selects nothing.
    EXPECT_EQ(ParameterControlRules::selectedEntry(k, entries, -1.0), -1);
    EXPECT_EQ(ParameterControlRules::selectedEntry(k, entries, 7), -1);
    // The value 2 reads "Right", the second entry, so the index is 1 although the value is 2.
    EXPECT_EQ(ParameterControlRules::selectedEntry(k, entries, 2), 1);

    EXPECT_TRUE(ParameterControlRules::switchOn(1.7));
    EXPECT_FALSE(ParameterControlRules::switchOn(0.9));
    EXPECT_FALSE(ParameterControlRules::switchOn(-1));
    EXPECT_EQ(ParameterControlRules::switchOnPicture(14, *cat()),
              QStringLiteral("assets/image/Switch/edit_btn_para_on_fx_loop.png"));
    // No category has index 77, so the name part of the path stays empty.
    EXPECT_EQ(ParameterControlRules::switchOnPicture(77, *cat()),
              QStringLiteral("assets/image/Switch/edit_btn_para_on_.png"));
    // Cabinet pictures keep the space in their name, while switch pictures turn it into an
    // underscore.
    EXPECT_EQ(ParameterControlRules::cabPicture(QStringLiteral("Dyn 57")),
              QStringLiteral("assets/image/Edit-ParaEdit/cab/dyn 57.png"));
}

} // namespace

#include "Widgets/popups/DropdownSearch.h"
#include "Widgets/popups/tests/PopupTestWindow.h"
#include "res/VNLocalizations.h"

#include <QDir>
#include <QHBoxLayout>

namespace {

// Repeats the cabinet order check through the real drop-down, from the click that opens the list
// to the click on a row, and also checks that the popup's route is removed again.
TEST(ParameterFactoryDropDown, ACabinetPickInThePopUpAnnouncesBeforeItsWriteAndClosesItsRoute)
{
    control();
    PopupTestWindow win;
    QStringList order;
    // The payload is noted too, so the final check covers the slot, the parameter and the value as
    // well as the order.
    PresetLink::setSink([&](PresetLink::Kind kind, quint32 address, const QByteArray& payload) {
        if (kind == PresetLink::Write && address == quint32(MessageAddress::slotParam))
            order << QStringLiteral("slotParam ") + QString::fromLatin1(payload.toHex());
        return true;
    });
    ParameterControlFactory::setKnobEventFirer([&] { order << QStringLiteral("VNKnobEvent"); });
    const auto [cab, mic] = firstWithType(6, 2);
    // The window's home widget is the parent and owns the box, so no unique_ptr is used here.
    QWidget* box = ParameterControlFactory::getKnobWidget(mic, kDelaySlot, cab->code, win.home, cat());
    box->move(100, 100);
    box->show();
    auto* d = box->findChild<DropdownSearch*>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->currentText(), QStringLiteral("Mix 2")); // the fixture's 7.0
    EXPECT_EQ(d->popupListHeight(), 150);
    // The popup opens as a route of the window's host, which is why the route count goes to 1 and
    // must be back at 0 after the pick.
    QTest::mouseClick(d, Qt::LeftButton);
    ASSERT_TRUE(d->isPopupOpen());
    EXPECT_EQ(win.host->routeCount(), 1);
    QTest::mouseClick(d->popup()->row(2), Qt::LeftButton);
    EXPECT_FALSE(d->isPopupOpen());
    EXPECT_EQ(win.host->routeCount(), 0);
    // Slot 7, parameter 0, 2.0f ("Rib 121").
    EXPECT_EQ(order, (QStringList{QStringLiteral("VNKnobEvent"), QStringLiteral("slotParam 0700000000000040")}));
    // Removed while the list they write to still exists.
    ParameterControlFactory::setKnobEventFirer({});
    PresetLink::setSink({});
}

// A stored value that matches no entry must leave the field empty, and merely showing the control
// must not write a replacement value.
TEST(ParameterFactoryDropDown, AValueWithoutAnEntryShowsAnEmptyFieldAndSendsNothing)
{
    auto& c = control();
    Capture cap;
    PopupTestWindow win;
    const auto [cab, mic] = firstWithType(6, 2);
    // Stored before the control is built, because the selection is worked out during the build.
    c.setAlgParamValueWithScene(c.scene, kDelaySlot, mic->id, -1.0); // the unset value
    QWidget* box = ParameterControlFactory::getKnobWidget(mic, kDelaySlot, cab->code, win.home, cat());
    box->show();
    auto* d = box->findChild<DropdownSearch*>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->currentIndex(), -1);
    EXPECT_TRUE(d->currentText().isEmpty());
    // Handles pending events first, so that a write triggered by showing the box would be caught
    // too.
    QApplication::processEvents();
    EXPECT_TRUE(cap.writes().isEmpty());
}

// The parameter panel of a few models, as the editor page will hold it.
TEST(ParameterFactoryDropDown, PanelScreenshotsInEnglishAndChinese)
{
    // One reset serves both languages, as the loop only shows controls and changes no value.
    control();
    for (const char* locale : {"en_US", "zh_CN"}) {
        // Set before the window and its controls are built, so they are created under the language
        // being pictured.
        VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
        PopupTestWindow win(QSize(1300, 700));
        auto* col = new QVBoxLayout(win.home);
        // The delay, a cabinet, a graphic EQ and a chorus with its sync switch.
        const std::pair<int, int> models[] = {{10, edits::kDelayAlg}, {6, 0x09000001}, {8, 0x0B000002}, {9, 0x0C000001}};
        for (const auto& [category, code] : models) {
            VNModelPtr m = cat()->getModel(category, code);
            ASSERT_TRUE(m) << category << " " << code;
            auto* row = new QHBoxLayout;
            // The controls become children of the window's home widget, which deletes them at the
            // end of each pass.
            for (QWidget* w : ParameterControlFactory::getKnobWidgets(m, kDelaySlot, win.home, cat()))
                row->addWidget(w, 0, Qt::AlignTop);
            row->addStretch(1);
            col->addLayout(row);
        }
        win.home->show();
        QApplication::processEvents();
        const QString bin = qEnvironmentVariable("VN_TEST_BIN_DIR");
        // Pictures go to an artifacts folder beside the test's binary directory, or under the
        // current directory when the variable is not set.
        QDir out(bin.isEmpty() ? QDir::currentPath() : bin + QStringLiteral("/.."));
        // Saving a picture does not create missing folders, so the folder is made first.
        out.mkpath(QStringLiteral("artifacts"));
        EXPECT_TRUE(win.window->grab().save(out.filePath(QStringLiteral("artifacts/parameter_panel_%1.png").arg(QString::fromLatin1(locale)))));
    }
    // The locale outlives this test, so English is put back for the tests that follow.
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
}

} // namespace

#include <QFile>

namespace {

// A switch built before the catalogue was loaded again belongs to a model the
// catalogue no longer has: its switch-over is logged and left, the value still goes.
TEST(ParameterFactory, ASwitchOfAModelGoneWithAReloadStillSendsAndNeverAborts)
{
    // The order of steps matters here: the switch is built from the old model, the catalogue is
    // loaded again, and only then is the switch clicked.
    control();
    Capture cap;
    const QString path = qEnvironmentVariable("VN_SOURCE_DIR") + QStringLiteral("/assets/data/algorithm.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray original = f.readAll();
    QByteArray changed = original;
    changed.replace("\"Version\": \"1.0\"", "\"Version\": \"1.0.1\"");
    // Fails early if the version text was not found in the file, as the reload would then use
    // unchanged data.
    ASSERT_NE(changed, original);

    VNModelPtr delay = cat()->getModel(10, edits::kDelayAlg);
    std::unique_ptr<QWidget> box(ParameterControlFactory::getKnobWidget(delay->knobs.at(5), kDelaySlot, delay->code, nullptr, cat()));
    // Held on its own so the old partner can still be examined after its model is gone.
    const VNKnobModelPtr oldPartner = delay->knobs.at(0);
    // Gives up the test's reference to the model, so that it does not keep the old model alive
    // through the reload.
    delay.reset();
    ASSERT_EQ(cat()->loadFromData(changed), VNModelManagerCenter::LoadOutcome::Loaded);
    auto* sync = box->findChild<SwitchButton*>();
    box->show();
    QTest::mouseClick(sync, Qt::LeftButton, {}, sync->imageRect().center().toPoint());
    ASSERT_EQ(cap.writes().size(), 1);
    // The same bytes as for a switch of a live model: slot 7, parameter 5, value 1.0.
    EXPECT_EQ(cap.writes().first().payload.toHex(), QByteArray("070005000000803f"));
    EXPECT_EQ(oldPartner->codeing, oldPartner->originCodeing); // nothing switched over
    // The reloaded model's partner must be untouched as well, since the old switch has no claim on
    // it.
    EXPECT_EQ(cat()->getModel(10, edits::kDelayAlg)->knobs.at(0)->codeing, oldPartner->originCodeing);
    // Later tests share this catalogue, so the original data are loaded back.
    ASSERT_EQ(cat()->loadFromData(original), VNModelManagerCenter::LoadOutcome::Loaded);
}

} // namespace
