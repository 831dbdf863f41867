#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "Views/Editor/EditorReactions.h"
#include "Views/Editor/params/EditModelNoteVisibility.h"
#include "Views/Editor/params/VNKnobView.h"
#include "res/AppPreferences.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "Views/Editor/picker/EffectPictures.h"
#include "Views/Editor/picker/VNModelSelect.h"
#include "Views/Editor/presetlist/PresetListSourceController.h"
#include "Views/Editor/toolbar/EditToolBar.h"
#include "Views/Editor/toolbar/PresetNameField.h"
#include "Views/Editor/toolbar/SceneList.h"
#include "Widgets/controls/VnSliderApp.h"
#include "dialog/Toast.h"
#include "model/DeviceLayout.h"
#include "model/MessageAddress.h"
#include "model/catalogue/VNModelManager.h"
#include "model/preset/edit_tests/EditFixture.h"
#include "provider/EffectChainProvider.h"
#include "provider/AppNavigator.h"
#include "usb_tools/VNLinkTiming.h"
#include "vn_components_package/AppImages.h"
#include "vn_components_package/RouteHost.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

namespace {

using namespace edits;
using A = MessageAddress;

QByteArray le(int v, int n)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char((quint32(v) >> (8 * i)) & 0xFF);
    return b;
}

void settle(int ms) { QTest::qWait(ms); }

// Toasts and menus need a window to show on.
void ensureHost()
{
    static QWidget* surface = [] {
        auto* w = new QWidget;
        w->resize(1300, 740);
        w->show();
        AppNavigator::setHost(new RouteHost(w));
        return w;
    }();
    (void)surface;
}

QString toastText() { return Toast::current() ? Toast::current()->text() : QString(); }

class EditorLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        VNLinkTiming::setScale(0.05);
        ensureHost();
        freshControl();
        settle(5);
        cap.sent.clear();
    }
    void TearDown() override
    {
        EditToolBarSeams::instance() = {};
        VNModelManager::resetAlgTimes();
        settle(5);
    }
    QList<Sent> writesTo(quint32 address) const
    {
        QList<Sent> out;
        for (const Sent& s : cap.sent)
            if (s.kind == PresetLink::Write && s.address == address)
                out.append(s);
        return out;
    }
    int requestsTo(quint32 address) const
    {
        int n = 0;
        for (const Sent& s : cap.sent)
            n += s.kind == PresetLink::Request && s.address == address;
        return n;
    }
    bool waitWrite(quint32 address, int ms = 1000)
    {
        return spinUntil([&] { return !writesTo(address).isEmpty(); }, ms);
    }
    VNModelPresetControl& c() { return VNModelPresetControl::sharedInstance(); }

    Capture cap;
};

// ---- Name field

TEST(PresetNameRule, OneRuleForEveryNameField)
{
    struct Case {
        QString text;
        bool acceptable;
    };
    const QList<Case> cases = {
        {"Clean Lead", true},       {"A~!@#%&^*.,?_+-'\"();:<=>[]\\`{}|", false /* too long */},
        {"a$b", false},             {"a/b", false},
        {"", false},                {QString(16, 'x'), true},
        {QString(17, 'x'), false},  {QString::fromUtf8("caf\xc3\xa9"), false},
        {"tab\there", false},       {"~", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PresetNameValidator::acceptable(c.text), c.acceptable) << c.text.toStdString();
}

TEST_F(EditorLogic, ARefusedCharacterKeepsThePreviousText)
{
    PresetNameField field(c());
    field.showName("Fixture");
    field.show();
    field.setFocus();
    field.setCursorPosition(7);
    QTest::keyClicks(&field, "$/");
    EXPECT_EQ(field.text(), "Fixture");
    QTest::keyClicks(&field, " 2");
    EXPECT_EQ(field.text(), "Fixture 2");
    QTest::keyClicks(&field, "abcdefghij");
    EXPECT_EQ(field.text().size(), 16);
}

TEST_F(EditorLogic, EnterRenamesOnceAndTheFocusLossAfterSendsNothing)
{
    QWidget host;
    auto* field = new PresetNameField(c(), &host);
    auto* other = new QLineEdit(&host);
    other->move(0, 40);
    field->showName("Fixture");
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "Lead");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitWrite(A::presetName));
    EXPECT_EQ(toastText(), "Rename Success");
    other->setFocus();
    settle(50);
    const auto w = writesTo(A::presetName);
    ASSERT_EQ(w.size(), 1);
    EXPECT_EQ(w[0].payload.left(4), le(7, 4));
    EXPECT_TRUE(w[0].payload.mid(4).startsWith("Lead"));
    EXPECT_EQ(c().presetList[7].name, "Lead");
}

TEST_F(EditorLogic, RenameIsDroppedWhenAnotherPresetBecameCurrent)
{
    PresetNameField field(c());
    field.showName("Fixture");
    field.show();
    field.setFocus();
    QTest::keyClicks(&field, "X");
    c().index = 8; // the unit switched while typing
    EXPECT_EQ(field.commit(true), PresetNameField::Outcome::Dropped);
    field.setText("");
    EXPECT_EQ(field.commit(true), PresetNameField::Outcome::Refused);
    settle(20);
    EXPECT_TRUE(writesTo(A::presetName).isEmpty());
}

// ---- Tool bar

TEST_F(EditorLogic, TempoAndVolumeWriteTheCurrentScene)
{
    EditToolBar bar(c(), nullptr);
    bar.resize(1000, 48);
    bar.show();
    c().scene = 0;
    VnSliderApp* tempo = bar.tempo();
    const QRectF r = tempo->sliderRect();
    QTest::mouseClick(tempo, Qt::LeftButton, {}, QPoint(int(r.right()), int(r.center().y())));
    ASSERT_TRUE(waitWrite(A::sceneTempo));
    EXPECT_EQ(writesTo(A::sceneTempo).last().payload, le(0, 2) + le(300, 2));
    VnSliderApp* vol = bar.volume();
    const QRectF vr = vol->sliderRect();
    QTest::mouseClick(vol, Qt::LeftButton, {}, QPoint(int(std::round(vol->xForValue(55))), int(vr.center().y())));
    ASSERT_TRUE(waitWrite(A::sceneVolume));
    EXPECT_EQ(writesTo(A::sceneVolume).last().payload, le(0, 2) + le(55, 2));
}

TEST_F(EditorLogic, TemplateButtonFollowsTheScene)
{
    EditToolBar bar(c(), nullptr);
    EXPECT_TRUE(bar.canEdit());
    SceneList scenes(c());
    scenes.tap(1);
    settle(20);
    EXPECT_FALSE(bar.canEdit());
    EXPECT_FALSE(bar.templateButton()->enabledFlag());
    bar.chooseTemplate(4);
    settle(10);
    EXPECT_TRUE(writesTo(A::templateSelect).isEmpty());
    scenes.tap(0);
    settle(20);
    EXPECT_TRUE(bar.canEdit());
    bar.chooseTemplate(4);
    ASSERT_TRUE(waitWrite(A::templateSelect));
    EXPECT_EQ(writesTo(A::templateSelect).last().payload, le(4, 4));
}

TEST_F(EditorLogic, SavePatchSavesWhereChosenThenSwitches)
{
    int offeredIndex = -1;
    QString offeredName;
    EditToolBarSeams::instance().savePatch = [&](QWidget*, const QString& name, int index, auto onSave) {
        offeredIndex = index;
        offeredName = name;
        onSave(12, "Saved Here");
    };
    c().applyPreset(edits::fixturePreset(), 3); // loaded from 3
    c().index = 40;                             // asked for ahead of the unit, not arrived
    EditToolBar bar(c(), nullptr);
    bar.savePatch();
    EXPECT_EQ(offeredIndex, 3);
    EXPECT_EQ(offeredName, "Fixture");
    ASSERT_TRUE(waitWrite(A::presetSave));
    EXPECT_EQ(writesTo(A::presetSave).last().payload.left(4), le(12, 4));
    EXPECT_EQ(c().presetList[12].name, "Saved Here");
    EXPECT_TRUE(writesTo(A::currentPresetIndex).isEmpty()); // not before the pause
    ASSERT_TRUE(waitWrite(A::currentPresetIndex));
    EXPECT_EQ(writesTo(A::currentPresetIndex).last().payload, le(12, 4));
    // A bad name is refused before anything is sent.
    cap.sent.clear();
    bar.savePatchAt(5, "a/b");
    bar.savePatchAt(300, "ok");
    settle(30);
    EXPECT_TRUE(writesTo(A::presetSave).isEmpty());
}

TEST_F(EditorLogic, SceneListDrawsTheCapacityAndIgnoresTapsOutside)
{
    SceneList scenes(c());
    EXPECT_EQ(scenes.count(), std::min(DeviceLayout::sceneCount(), int(c().currentPreset->scene.patchVol.size())));
    scenes.tap(-1);
    scenes.tap(scenes.count());
    settle(10);
    EXPECT_TRUE(writesTo(A::currentScene).isEmpty());
    scenes.tap(1);
    ASSERT_TRUE(waitWrite(A::currentScene));
    EXPECT_EQ(writesTo(A::currentScene).last().payload, le(1, 1));
    EXPECT_EQ(SceneListLogic::hit(SceneListLogic::entryRect(2).center(), 3), 2);
    EXPECT_EQ(SceneListLogic::hit(SceneListLogic::entryRect(3).center(), 3), -1);
}

// ---- Picker

class PickerTest : public EditorLogic {
protected:
    void SetUp() override
    {
        EditorLogic::SetUp();
        provider = std::make_unique<EffectChainProvider>(&c());
        c().selectModelIndex = 3; // the delay in slot 7
        picker = std::make_unique<VNModelSelect>(provider.get(), nullptr, catalogue());
        picker->resize(500, 400);
        cap.sent.clear();
    }
    void TearDown() override
    {
        picker.reset();
        provider.reset();
        EditorLogic::TearDown();
    }
    int delayCategory() { return c().getCategoryIDWithSlotID(7); }
    // Costs of the delay category: model i costs 40 + 20 i.
    void priceDelays()
    {
        const auto cat = catalogue()->categoryWithIndex(delayCategory());
        QList<int> costs;
        for (int i = 0; i < cat->models.size(); ++i)
            costs.append(40 + 20 * i);
        for (const auto& m : cat->models)
            VNModelManager::algTimes[m->module] = costs;
        VNModelManager::algTimes[cat->name] = costs;
    }
    std::unique_ptr<EffectChainProvider> provider;
    std::unique_ptr<VNModelSelect> picker;
};

TEST_F(PickerTest, RulesTable)
{
    priceDelays();
    const auto& cat = *catalogue();
    const auto models = catalogue()->getModels(delayCategory(), "All");
    ASSERT_GE(models.size(), 3);
    // No time yet: everything in scene 0.
    for (const auto& m : models)
        EXPECT_TRUE(PickerRules::canTimeSelect(c(), cat, m.get(), std::nullopt));
    EXPECT_TRUE(PickerRules::canCategory(c(), cat, -1, std::nullopt));
    // Time 80: exactly the models costing 80 or less.
    for (const auto& m : models)
        EXPECT_EQ(PickerRules::canTimeSelect(c(), cat, m.get(), 80.0), cat.getAlgTime(m) <= 80) << m->name.toStdString();
    EXPECT_TRUE(PickerRules::canTimeSelect(c(), cat, models[2].get(), 80.0)); // 80 itself fits
    EXPECT_FALSE(PickerRules::canCategory(c(), cat, delayCategory(), 39.0));
    // Two IR slots disable the IR row, and scene 2 disables everything.
    c().currentPreset->slot.mod[0] = PickerRules::kIrCategory;
    c().currentPreset->slot.mod[3] = PickerRules::kIrCategory;
    EXPECT_FALSE(PickerRules::canCategory(c(), cat, PickerRules::kIrCategory, std::nullopt));
    c().scene = 2;
    EXPECT_FALSE(PickerRules::canCategory(c(), cat, -1, std::nullopt));
    EXPECT_FALSE(PickerRules::canTimeSelect(c(), cat, models[0].get(), std::nullopt));
}

TEST_F(PickerTest, CategoryWritesTheFirstModelThatFitsOrNothing)
{
    priceDelays();
    const int delay = delayCategory();
    c().selectModelIndex = 0; // the compressor's slot 0
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::chainOrder)));
    settle(10);
    ASSERT_EQ(picker->slot(), 0);
    GlobalEventBus::instance().fire(VNSlotTimeEvent(5, 10.0)); // another slot: ignored
    settle(10);
    EXPECT_FALSE(picker->slotTime().has_value());
    GlobalEventBus::instance().fire(VNSlotTimeEvent(0, 85.0));
    settle(10);
    ASSERT_EQ(picker->slotTime(), 85.0);
    // Costs 40, 60, 80, ...: 85 fits the first; make the first too dear.
    auto costs = VNModelManager::algTimes[catalogue()->categoryWithIndex(delay)->name];
    costs[0] = 200;
    for (const auto& m : catalogue()->categoryWithIndex(delay)->models)
        VNModelManager::algTimes[m->module] = costs;
    VNModelManager::algTimes[catalogue()->categoryWithIndex(delay)->name] = costs;
    cap.sent.clear();
    picker->chooseCategoryRow(delay + 1);
    ASSERT_TRUE(waitWrite(A::slotModel));
    const auto models = catalogue()->getModels(delay, "All");
    EXPECT_EQ(writesTo(A::slotModel).last().payload, le(0, 1) + le(delay, 1) + le(models[1]->code, 4) + le(1, 1));
    // Nothing fits: nothing written.
    GlobalEventBus::instance().fire(VNSlotTimeEvent(0, 30.0));
    settle(10);
    cap.sent.clear();
    picker->chooseCategoryRow(0); // NONE always fits; then back to a dear category
    ASSERT_TRUE(waitWrite(A::slotModel));
    ASSERT_EQ(picker->shownCategory(), -1);
    // Every model too dear: the row is disabled and a tap writes nothing.
    cap.sent.clear();
    for (auto& v : costs)
        v = 500;
    for (const auto& m : catalogue()->categoryWithIndex(delay)->models)
        VNModelManager::algTimes[m->module] = costs;
    EXPECT_EQ(PickerRules::firstFitting(models, *catalogue(), 30.0), -1);
    EXPECT_FALSE(PickerRules::canCategory(c(), *catalogue(), delay, 30.0));
    picker->chooseCategoryRow(delay + 1);
    settle(30);
    EXPECT_TRUE(writesTo(A::slotModel).isEmpty());
}

TEST_F(PickerTest, NoneEmptiesTheSlot)
{
    picker->chooseCategoryRow(0);
    ASSERT_TRUE(waitWrite(A::slotModel));
    EXPECT_EQ(writesTo(A::slotModel).last().payload, le(7, 1) + le(-1, 1) + le(-1, 4) + le(1, 1));
}

TEST_F(PickerTest, UserIrIndexCountsOnlyUserIrsOfTheShownList)
{
    auto model = [](const char* classify) {
        auto m = std::make_shared<VNModel>();
        m->classify = QString::fromLatin1(classify);
        return m;
    };
    const QList<VNModelPtr> shown = {model("Cab"), model("Cab"), model("User IR"), model("User IR"), model("User IR")};
    EXPECT_EQ(PickerRules::userIrIndex(shown, 0), -1);
    EXPECT_EQ(PickerRules::userIrIndex(shown, 2), 0);
    EXPECT_EQ(PickerRules::userIrIndex(shown, 4), 2);
    EXPECT_EQ(PickerRules::userIrIndex(shown, 5), -1);
}

// The operation result that answers a user IR delete: address 0x04000001,
// result 1 for done, and the IR's id (index + 30) when the unit names one.
TEST(PickerIrDelete, TheOperationResultAnswersTheDeleteOfItsOwnIr)
{
    const auto result = [](std::initializer_list<qint32> words, size_t cut = 0) {
        std::vector<uint8_t> b;
        for (qint32 w : words)
            for (int k = 0; k < 4; ++k)
                b.push_back(uint8_t(quint32(w) >> (8 * k)));
        b.resize(b.size() - cut);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        std::optional<bool> answer;
    } cases[] = {
        {"done", result({0x04000001, 1, 32}), true},
        {"refused", result({0x04000001, 0, 32}), false},
        {"no index named", result({0x04000001, 1}), true},
        {"another IR", result({0x04000001, 1, 33}), std::nullopt},
        {"another operation", result({0x04000000, 1, 32}), std::nullopt},
        {"short", result({0x04000001, 1}, 1), std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VNModelSelect::irDeleteResult(c.payload, 32), c.answer) << c.what;
}

TEST_F(PickerTest, RenameWaitsForTheUnit)
{
    QList<VNUserIR> irs;
    for (int i = 0; i < 20; ++i)
        irs.append(VNUserIR(QString("User IR %1").arg(i + 1)));
    catalogue()->setUserIRList(irs);
    picker->renameUserIr(2, "");
    settle(10);
    EXPECT_TRUE(writesTo(A::irRename).isEmpty());
    picker->renameUserIr(2, "Room");
    ASSERT_TRUE(waitWrite(A::irRename));
    EXPECT_EQ(writesTo(A::irRename).last().payload.left(4), le(32, 4));
    EXPECT_EQ(catalogue()->userIRList()[2].name, "User IR 3"); // not before the answer
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::irRename), 0, {}));
    settle(10);
    EXPECT_EQ(catalogue()->userIRList()[2].name, "Room");
    EXPECT_EQ(toastText(), "Rename Success");
    // No answer: the error shows and the names are asked for again.
    cap.sent.clear();
    picker->deleteUserIr(1);
    ASSERT_TRUE(waitWrite(A::irDelete));
    ASSERT_TRUE(spinUntil([&] { return requestsTo(A::irNames) == 1; }, 2000));
    EXPECT_EQ(catalogue()->userIRList()[1].name, "User IR 2");
    EXPECT_EQ(toastText(), "Delete Error");
}

// ---- Reactions

TEST_F(EditorLogic, FactoryResetFollowUpsRunOnceHoweverOftenThePageWasShown)
{
    EffectChainProvider provider(&c());
    EditorReactions* first = nullptr;
    for (int i = 0; i < 5; ++i) {
        EditorReactions* r = EditorReactions::ensure(&provider);
        first = first ? first : r;
        EXPECT_EQ(r, first);
    }
    first->setFollowUpMs(40);
    cap.sent.clear();
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::factoryReset)));
    ASSERT_TRUE(spinUntil([&] { return requestsTo(A::irNames) == 1; }, 500));
    EXPECT_EQ(requestsTo(A::drumSettings), 0);
    ASSERT_TRUE(spinUntil([&] { return requestsTo(A::drumSettings) == 1; }, 500));
    EXPECT_EQ(requestsTo(A::presetList), 0);
    ASSERT_TRUE(spinUntil([&] { return requestsTo(A::presetList) == 1; }, 500));
    settle(100);
    EXPECT_EQ(requestsTo(A::irNames), 1);
    EXPECT_EQ(requestsTo(A::drumSettings), 1);
    EXPECT_EQ(requestsTo(A::presetList), 1);
    // A disconnect stops the chain.
    cap.sent.clear();
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::factoryReset)));
    GlobalEventBus::instance().fire(VNDeviceStateChangeEvent{ConnectionStatus::notConnected});
    settle(150);
    EXPECT_EQ(requestsTo(A::drumSettings), 0);
    EXPECT_EQ(requestsTo(A::presetList), 0);
}

TEST_F(EditorLogic, OneOverloadCautionAtATime)
{
    EffectChainProvider provider(&c());
    EditorReactions* r = EditorReactions::ensure(&provider);
    RouteHost* host = AppNavigator::host();
    const int before = host->routeCount();
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::dspOverload), 1, {}));
    settle(10);
    EXPECT_EQ(host->routeCount(), before) << "only over the editor page";
    r->setPageShown(true);
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::dspOverload), 0, {}));
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::dspOverload), 1, {}));
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::dspOverload), 1, {}));
    settle(10);
    EXPECT_EQ(host->routeCount(), before + 1);
    ASSERT_TRUE(r->caution());
    host->remove(r->caution());
    settle(50);
    EXPECT_EQ(host->routeCount(), before);
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::dspOverload), 1, {}));
    settle(10);
    EXPECT_EQ(host->routeCount(), before + 1);
    host->remove(r->caution());
    settle(50);
}

// ---- Parameter view

TEST_F(EditorLogic, KnobViewRebuildsOnlyForAnotherSlot)
{
    c().selectModelIndex = 3;
    VNKnobView view(c(), catalogue());
    view.resize(600, 300);
    view.show();
    const int builds = view.buildCount();
    const auto controls = view.controls();
    ASSERT_FALSE(controls.isEmpty());
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::slotParam)));
    GlobalEventBus::instance().fire(VNKnobEvent{});
    settle(20);
    EXPECT_EQ(view.buildCount(), builds);
    EXPECT_EQ(view.controls(), controls);
    c().selectModelIndex = 0;
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::chainOrder)));
    settle(20);
    EXPECT_EQ(view.buildCount(), builds + 1);
}

TEST_F(EditorLogic, DescriptionPanelKeepsItsStateAndDescribesTheSelectedModel)
{
    c().selectModelIndex = 3; // the delay
    AppPreferences::instance().setModelNoteVisibility(true);
    {
        EditModelNoteVisibility note(c(), catalogue());
        ASSERT_TRUE(note.model());
        EXPECT_EQ(note.description(), note.model()->descriptionEN);
        EXPECT_EQ(note.minimumWidth(), EditModelNoteVisibility::kOpenWidth);
        note.toggle();
        EXPECT_EQ(note.size(), QSize(48, 48));
    }
    EditModelNoteVisibility again(c(), catalogue());
    EXPECT_FALSE(again.expanded()) << "comes back closed";
    again.toggle();
    EXPECT_TRUE(AppPreferences::instance().modelNoteVisibility());
    c().selectModelIndex = 11; // no slot there
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(A::chainOrder)));
    settle(10);
    EXPECT_FALSE(again.model());
}

TEST(KnobViewLayoutTest, ModesAndWrapping)
{
    EXPECT_EQ(KnobViewLayout::modeFor(false, false, 4), KnobViewLayout::Mode::Centred);
    EXPECT_EQ(KnobViewLayout::modeFor(false, false, 6), KnobViewLayout::Mode::Scrolling);
    EXPECT_EQ(KnobViewLayout::modeFor(false, true, 2), KnobViewLayout::Mode::Scrolling);
    EXPECT_EQ(KnobViewLayout::modeFor(true, false, 8), KnobViewLayout::Mode::Equaliser);
    const auto rects = KnobViewLayout::wrap(QList<QSize>(5, QSize(100, 120)), 500);
    ASSERT_EQ(rects.size(), 5);
    // Three fit in 500 (100 + 50 + 100 + 50 + 100 = 400), centred: 50 each side.
    EXPECT_EQ(rects[0].topLeft(), QPoint(50, 0));
    EXPECT_EQ(rects[3].top(), 120 + KnobViewLayout::kGapY);
    EXPECT_EQ(rects[3].left(), (500 - 250) / 2);
    EXPECT_DOUBLE_EQ(RulerPainter::tickY(50, 250), 25);
    EXPECT_DOUBLE_EQ(RulerPainter::tickY(-50, 250), 225);
}

TEST(TemplateMenuTest, GroupsEntriesAndIds)
{
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    const auto groups = ChainTemplates::menu({QStringLiteral("My Stereo"), QString(), QStringLiteral("  "),
                                              QStringLiteral("Lead")});
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].title, QStringLiteral("Factory Template"));
    const char* factory[] = {"Parallel", "Split->Mix", "A/B->Y", "Y->A/B", "Serial"};
    ASSERT_EQ(groups[0].entries.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(groups[0].entries[i].text, QString::fromLatin1(factory[i]));
        EXPECT_EQ(groups[0].entries[i].id, i);
    }
    EXPECT_EQ(groups[1].title, QStringLiteral("User Template"));
    const struct {
        const char* text;
        int id;
    } user[] = {{"My Stereo", 5}, {"Empty", 6}, {"Empty", 7}, {"Lead", 8}};
    ASSERT_EQ(groups[1].entries.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(groups[1].entries[i].text, QString::fromLatin1(user[i].text));
        EXPECT_EQ(groups[1].entries[i].id, user[i].id);
    }
    // "Empty" stays as written in Chinese; the group titles are translated.
    VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
    const auto zh = ChainTemplates::menu({QString()});
    EXPECT_EQ(zh[1].entries[0].text, QStringLiteral("Empty"));
    EXPECT_NE(zh[0].title, QStringLiteral("Factory Template"));
    EXPECT_TRUE(ChainTemplates::menu({})[1].entries.isEmpty());
    // Beside the menu: right where there is room, else left.
    EXPECT_EQ(ChainTemplates::submenuAt(QRect(100, 50, 170, 40), 1300), QPoint(270, 50));
    EXPECT_EQ(ChainTemplates::submenuAt(QRect(1130, 90, 170, 40), 1300), QPoint(960, 90));
    EXPECT_EQ(ChainTemplates::submenuAt(QRect(100, 90, 170, 40), 300), QPoint(0, 90));
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
}

TEST(PickerGeometryTest, ListColumnFitsTheWidestName)
{
    QFont f = PickerGeometry::nameFont(QFont());
    const QFontMetrics fm(f);
    const QStringList names = {QStringLiteral("Duck Gate"), QStringLiteral("Twin Stage Comp"), QStringLiteral("Opto")};
    const int w = PickerGeometry::listMinimumWidth(fm, names);
    for (const QString& n : names)
        EXPECT_LE(PickerGeometry::kListTextLeft + fm.horizontalAdvance(n) + PickerGeometry::kListTextRight
                      + PickerGeometry::kScrollBar,
                  w)
            << n.toStdString();
    EXPECT_EQ(PickerGeometry::listMinimumWidth(fm, {}), PickerGeometry::kCellW) << "never narrower than a grid cell";
    // A larger font size needs more room.
    const double before = VNFonts::size13;
    VNFonts::applyFontSizeChoice(0);
    const int larger = PickerGeometry::listMinimumWidth(QFontMetrics(PickerGeometry::nameFont(QFont())), names);
    VNFonts::applyFontSizeChoice(1);
    EXPECT_GT(larger, w);
    EXPECT_DOUBLE_EQ(VNFonts::size13, before);
}

TEST(EffectPicturesTest, EveryCategoryAndModelHasADrawing)
{
    EXPECT_EQ(EffectPictures::categoryIcon(QStringLiteral("PRE AMP")),
              QStringLiteral("assets/image/Edit-ParaEdit/edit_para_icon_pre_amp.png"));
    QStringList missing;
    for (const auto& cat : catalogue()->getModelCategotyArrayWithNone()) {
        const QString name = cat ? cat->name : QStringLiteral("NONE");
        if (!AppImages::exists(EffectPictures::categoryIcon(name)))
            missing << name;
        if (!cat)
            continue;
        for (const auto& m : cat->models) {
            if (m && !AppImages::exists(EffectPictures::shownModelPicture(*m)))
                missing << m->getName();
            if (m && m->classify.value_or(QString()) == QLatin1String("User IR")) {
                EXPECT_TRUE(EffectPictures::modelPicture(*m).endsWith(QStringLiteral("/IR/User_IR.png")));
                EXPECT_EQ(EffectPictures::shownModelPicture(*m), EffectPictures::modelPicture(*m));
            }
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

} // namespace
