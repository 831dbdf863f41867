/*
 * Drives the catalogue loader with small JSON texts built in memory and checks what it parses,
 * refuses, keeps and announces. The twoForms text is the usual input: one model with a list of
 * knobs and one with a single knob object. Later tests start from a loaded catalogue and go on to
 * lookups, change handlers and the tempo-sync switch. The catalogue_stub counters and call lists
 * are shared between tests, so tests compare against a value taken beforehand or clear them first.
 */
#include "CatalogueFixture.h"
#include "CatalogueHostStub.h"

#include "model/catalogue/VNModelManagerCenter.h"
#include "model/catalogue/VNModelManager.h"
#include "usb_tools/testing/LinkWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

using namespace fixture;

namespace {

// Counts the catalogue's notifications.
struct Events {
    int finished = 0;
    int failed = 0;
    QString lastError;
    // Counting starts here, so an Events made after a load does not see that load. The lambdas
    // capture this, so the object must stay in place while its catalogue can still emit signals.
    explicit Events(VNModelManagerCenter &c)
    {
        QObject::connect(&c, &VNModelManagerCenter::loadJsonFinished, &c, [this] { ++finished; });
        QObject::connect(&c, &VNModelManagerCenter::loadFailed, &c, [this](const QString &e) {
            ++failed;
            lastError = e;
        });
    }
};

// The result is dropped on purpose: a timeout shows up in the expectation that follows each call.
void waitFor(const std::function<bool()> &done, int ms = 3000)
{
    (void)linkWaitFor(done, ms);
}

// Category 0 holds model 100 with four knobs in a list; category 1 holds model 200 whose knob is a
// bare object. The text is the same on each call, which the tests for the Unchanged outcome depend
// on.
QByteArray twoForms()
{
    // This knob carries a value for each field that tempo sync swaps, so the switch-over test can
    // tell a restored value from a default.
    QJsonObject timeKnob = knob("Time", 0, "ValToStr_025");
    timeKnob.insert("SyncDefault", "7");
    timeKnob.insert("Step", "0.5");
    timeKnob.insert("DisplayMax", "2000");
    QJsonObject fraction = knob("Fraction", 1);
    fraction["ID"] = "1.7"; // list form: a real, truncated
    fraction.insert("knobID", "12.5");
    // Type 3 marks a switch, and Sync "0" names the knob with ID 0, Time, as the one it controls.
    QJsonObject syncSwitch = knob("Sync", 2, "ValToStr_000", 3);
    syncSwitch.insert("Sync", "0");
    // Null values must act like absent keys; knob 1 leaves the same keys out for comparison.
    QJsonObject nulls = knob("Nulls", 3);
    nulls.insert("Step", QJsonValue::Null);
    nulls.insert("Sync", QJsonValue::Null);
    nulls.insert("SyncDefault", QJsonValue::Null);

    QJsonObject single = knob("Level", 0, "ValToStr_039", 5);
    single.insert("Step", "0.1");

    QJsonObject listModel = model("Listy", 100, QJsonArray{timeKnob, fraction, syncSwitch, nulls}, "Digital", "DLY");
    listModel.insert("Signal", "2");
    QJsonObject singleModel = model("Single", 200, single, QJsonValue::Null, "VOL");

    return document({category("DLY", 0, {listModel}), category("VOL", 1, {singleModel})});
}

} // namespace

TEST(CatalogueLoader, ListAndSingleObjectForms)
{
    VNModelManagerCenter c;
    Events ev(c);
    // The stub counts over the whole test run, so only the increase by one means anything here.
    const int announced = catalogue_stub::loadedAnnouncements;
    ASSERT_EQ(c.loadFromData(twoForms()), VNModelManagerCenter::LoadOutcome::Loaded) << c.lastError().toStdString();
    EXPECT_EQ(ev.finished, 1);
    EXPECT_EQ(catalogue_stub::loadedAnnouncements, announced + 1);
    EXPECT_TRUE(c.lastWarnings().isEmpty());
    ASSERT_EQ(c.modelCategoryList().size(), 2);

    const auto listy = c.getModel(0, 100);
    ASSERT_TRUE(listy);
    EXPECT_EQ(listy->classify, QStringLiteral("Digital"));
    EXPECT_EQ(listy->descriptionCN, QString::fromUtf8("Listy 中文"));
    ASSERT_EQ(listy->knobs.size(), 4);
    const auto &time = *listy->knobs[0];
    EXPECT_EQ(time.step, 0.5);
    // List-form knobs keep a second copy of their asset values in the origin fields, because tempo
    // sync overwrites the working ones and needs something to go back to.
    EXPECT_EQ(time.originStep, 0.5);
    EXPECT_EQ(time.syncDefault, 7.0);
    EXPECT_EQ(time.originCodeing, "ValToStr_025");
    EXPECT_EQ(time.originDisplayMax, 2000.0);
    EXPECT_EQ(time.originDefaultValue, 1.0);
    EXPECT_EQ(time.categoryIndex, 0);
    EXPECT_TRUE(time.isListForm());
    // The text "1.7" was cut to 1, which matches the knob's position in the list and so lets it
    // stay.
    EXPECT_EQ(listy->knobs[1]->id, 1);
    EXPECT_EQ(listy->knobs[2]->sync, 0);
    EXPECT_EQ(listy->knobs[2]->type, 3);
    // Optional keys: absent or null take their defaults.
    for (int p : {1, 3}) {
        EXPECT_EQ(listy->knobs[p]->step, 1.0);
        EXPECT_EQ(listy->knobs[p]->sync, -1);
        EXPECT_EQ(listy->knobs[p]->syncDefault, 4.0);
    }

    const auto single = c.getModel(1, 200);
    ASSERT_TRUE(single);
    // A JSON null for classify ends as an empty optional and not as an empty string.
    EXPECT_FALSE(single->classify.has_value());
    ASSERT_EQ(single->knobs.size(), 1);
    const auto &level = *single->knobs[0];
    EXPECT_FALSE(level.isListForm());
    EXPECT_EQ(level.step, 0.1);
    EXPECT_EQ(level.originStep, 0.1);
    EXPECT_EQ(level.type, 5);
    EXPECT_EQ(level.categoryIndex, 1);
    // The single form keeps no origin values besides the step.
    EXPECT_EQ(level.originDefaultValue, 0.0);
    EXPECT_EQ(level.originCodeing, QString());
    EXPECT_EQ(level.originDisplayMin, 0.0);
    EXPECT_EQ(level.originDisplayMax, 0.0);
}

// Each malformed text is refused as a whole: the catalogue in use stays, the
// failure is reported and no load event fires.
TEST(CatalogueLoader, MalformedTextKeepsTheCatalogueInUse)
{
    auto withModel = [](const QJsonObject &m) { return document({category("X", 0, {m})}); };
    // A valid model from which most cases start. Each case breaks one thing in a copy, so a
    // refusal can be pinned to that one change.
    QJsonObject ok = model("M", 1, QJsonArray{knob("K", 0)});

    struct Case {
        const char *what;
        QByteArray text;
    };
    QList<Case> cases;
    cases.append(Case{"not JSON", "{\"PluginProperties\": "});
    cases.append(Case{"root is a list", "[]"});
    cases.append(Case{"no PluginProperties", "{}"});
    cases.append(Case{"Catalog not a list", R"({"PluginProperties":{"Modules":{"Catalog":{}}}})"});
    {
        QJsonObject cat = category("X", 0, {ok});
        cat["Alg"] = QJsonObject();
        cases.append(Case{"Alg not a list", document({cat})});
    }
    {
        QJsonObject cat = category("X", 0, {ok});
        // The value itself would be fine as text; it is the JSON type that gets the document
        // refused.
        cat["Index"] = 0;
        cases.append(Case{"number where a string is required", document({cat})});
    }
    {
        QJsonObject m = ok;
        m.remove("desInforEN");
        cases.append(Case{"missing description", withModel(m)});
    }
    {
        QJsonObject m = ok;
        m["Code"] = "12a";
        cases.append(Case{"code not an integer", withModel(m)});
    }
    {
        QJsonObject m = ok;
        m["Signal"] = "stereo";
        cases.append(Case{"Signal not an integer", withModel(m)});
    }
    {
        QJsonObject m = ok;
        m["classify"] = 3;
        cases.append(Case{"classify a number", withModel(m)});
    }
    {
        QJsonObject m = ok;
        m.remove("Widget");
        cases.append(Case{"no Widget", withModel(m)});
    }
    {
        QJsonObject k = knob("K", 0);
        // The single form is stricter than the list form: there "1.7" is accepted and cut, here
        // even a fraction of zero is refused.
        k["ID"] = "0.0";
        cases.append(Case{"single-object ID with a fraction", withModel(model("M", 1, k))});
    }
    {
        QJsonObject k = knob("K", 0);
        k["DefaultValue"] = "loud";
        cases.append(Case{"default not a number", withModel(model("M", 1, QJsonArray{k}))});
    }
    {
        QJsonObject k = knob("K", 0);
        // Qt's number parsing accepts "nan" as a double, so a successful conversion is not enough
        // and the loader has to test for a finite value as well.
        k["Step"] = "nan";
        cases.append(Case{"step not finite", withModel(model("M", 1, QJsonArray{k}))});
    }
    {
        QJsonObject k = knob("K", 0);
        k["Sync"] = 1;
        cases.append(Case{"Sync a number", withModel(model("M", 1, QJsonArray{k}))});
    }
    {
        // The first knob is valid, so this shows that one bad element refuses the whole text and
        // does not leave a model with one knob.
        QJsonArray knobs{knob("K", 0), QJsonValue("K2")};
        cases.append(Case{"knob not an object", withModel(model("M", 1, knobs))});
    }

    // Each case gets a fresh catalogue with a good text loaded, so that there is something to lose
    // when the bad text arrives.
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.what);
        VNModelManagerCenter c;
        ASSERT_EQ(c.loadFromData(twoForms()), VNModelManagerCenter::LoadOutcome::Loaded);
        const auto before = c.modelCategoryList();
        const auto held = c.getModel(0, 100);
        // Made after the good load, so finished must stay at 0 and failed must reach exactly 1.
        Events ev(c);
        const int announced = catalogue_stub::loadedAnnouncements;
        EXPECT_EQ(c.loadFromData(cs.text), VNModelManagerCenter::LoadOutcome::Failed);
        EXPECT_EQ(ev.finished, 0);
        EXPECT_EQ(catalogue_stub::loadedAnnouncements, announced);
        EXPECT_EQ(ev.failed, 1);
        EXPECT_FALSE(ev.lastError.isEmpty());
        // The lists and the model are compared with what was held before, so a rebuilt catalogue
        // with the same content would not pass.
        EXPECT_EQ(c.modelCategoryList(), before);
        EXPECT_EQ(c.getModel(0, 100), held);
        // The good text loads again afterwards, without reparsing.
        EXPECT_EQ(c.loadFromData(twoForms()), VNModelManagerCenter::LoadOutcome::Unchanged);
    }

    // With nothing loaded before, a failed load leaves an empty catalogue, and lookups answer with
    // null or -1.
    VNModelManagerCenter empty;
    Events ev(empty);
    EXPECT_EQ(empty.loadFromData("nonsense"), VNModelManagerCenter::LoadOutcome::Failed);
    EXPECT_TRUE(empty.modelCategoryList().isEmpty());
    EXPECT_EQ(empty.getModel(0, 100), nullptr);
    EXPECT_EQ(empty.getKnobIndex(0, 100, 0), -1);
    EXPECT_EQ(ev.finished, 0);
}

// Unlike malformed text, a knob that breaks a constraint costs only itself or its sync link: the
// load succeeds and a warning is recorded.
TEST(CatalogueLoader, KnobsBreakingTheConstraintsAreDropped)
{
    QJsonObject badId = knob("Stray", 5);
    QJsonObject tooHigh = knob("High", 25);
    QJsonObject negative = knob("Neg", -1);
    QJsonObject dangling = knob("Dangling", 2, "ValToStr_000", 3);
    dangling.insert("Sync", "9");
    QJsonObject notSwitch = knob("NotSwitch", 3);
    notSwitch.insert("Sync", "0");
    QJsonObject self = knob("Self", 4, "ValToStr_000", 3);
    self.insert("Sync", "4");
    QJsonObject good = knob("Good", 5, "ValToStr_000", 3);
    good.insert("Sync", "0");
    // A knob stays only if its ID equals the number of knobs kept so far. Stray has ID 5 when two
    // are kept, so it goes; Dangling with ID 2 then fits. High and Neg go as well, and Good
    // arrives with ID 5 when five are kept, so it stays.
    QJsonArray knobs{knob("A", 0), knob("B", 1), badId, dangling, tooHigh, notSwitch, negative, self, good};
    // A single-form knob has position 0, so ID 3 drops it and leaves the model with no knobs.
    QJsonObject singleWrongId = knob("Single", 3);
    QJsonObject syncSingle = knob("SyncSingle", 0, "ValToStr_000", 3);
    syncSingle.insert("Sync", "0");

    VNModelManagerCenter c;
    ASSERT_EQ(c.loadFromData(document({category("MOD", 0,
                                                 {model("M", 1, knobs), model("S", 2, singleWrongId),
                                                  model("T", 3, syncSingle)})})),
              VNModelManagerCenter::LoadOutcome::Loaded);
    const auto m = c.getModel(0, 1);
    ASSERT_TRUE(m);
    QStringList names;
    for (const auto &k : m->knobs)
        names << k->name;
    EXPECT_EQ(names, QStringList({"A", "B", "Dangling", "NotSwitch", "Self", "Good"}));
    // This is the rule lookups can build on: after loading, a knob's ID is also its position in
    // the list.
    for (qsizetype p = 0; p < m->knobs.size(); ++p)
        EXPECT_EQ(m->knobs[p]->id, p);
    EXPECT_EQ(m->knobs[2]->sync, -1); // no knob at 9
    EXPECT_EQ(m->knobs[3]->sync, -1); // not a switch
    EXPECT_EQ(m->knobs[4]->sync, -1); // itself
    EXPECT_EQ(m->knobs[5]->sync, 0);
    EXPECT_TRUE(c.getModel(0, 2)->knobs.isEmpty());
    EXPECT_EQ(c.getModel(0, 3)->knobs.at(0)->sync, -1); // single form has no partners
    // Four knobs are dropped (Stray, High, Neg, Single) and four sync links are cleared (Dangling,
    // NotSwitch, Self, SyncSingle), one warning for each.
    EXPECT_EQ(c.lastWarnings().size(), 8) << c.lastWarnings().join('\n').toStdString();
}

TEST(CatalogueLoader, HandedOutObjectsSurviveReloads)
{
    VNModelManagerCenter c;
    Events ev(c);
    ASSERT_EQ(c.loadFromData(twoForms()), VNModelManagerCenter::LoadOutcome::Loaded);
    // These handles are taken before the reloads and must outlive the catalogue's own use of the
    // objects.
    const auto model = c.getModel(0, 100);
    const auto knob0 = c.getKnobWithIndex(0, 100, 0);
    const auto category0 = c.modelCategoryList().first();

    // The same text again: nothing parsed, the same objects, the event still fires.
    EXPECT_EQ(c.loadFromData(twoForms()), VNModelManagerCenter::LoadOutcome::Unchanged);
    EXPECT_EQ(c.getModel(0, 100), model);
    EXPECT_EQ(ev.finished, 2);

    // A changed text: new objects; the held ones stay usable.
    QByteArray changed = twoForms();
    // The replacement also changes the descriptions built from the name, while category index and
    // code stay the same, so the same lookup finds the new model.
    changed.replace("Listy", "Lister");
    EXPECT_EQ(c.loadFromData(changed), VNModelManagerCenter::LoadOutcome::Loaded);
    EXPECT_EQ(ev.finished, 3);
    EXPECT_NE(c.getModel(0, 100), model);
    EXPECT_EQ(c.getModel(0, 100)->name, "Lister");
    EXPECT_EQ(model->name, "Listy");
    EXPECT_EQ(knob0->name, "Time");
    // The old category still leads to the old model, so a held tree stays consistent and does not
    // mix with new objects.
    EXPECT_EQ(category0->models.first(), model);
    // Identity lookups do not mistake an old object for its new copy.
    EXPECT_EQ(c.getCategortWithModel(model), nullptr);
    EXPECT_EQ(c.getCategortWithModel(c.getModel(0, 100)), c.modelCategoryList().first());
}

TEST(CatalogueLoader, AsynchronousLoadFromAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("catalogue.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(twoForms());
    // Closing writes out buffered data, so the load that follows sees the complete text.
    f.close();

    VNModelManagerCenter c;
    Events ev(c);
    c.setAssetPath(path);
    c.onInit();
    EXPECT_TRUE(c.modelCategoryList().isEmpty()); // arrives later
    waitFor([&] { return ev.finished == 1; });
    ASSERT_EQ(ev.finished, 1);
    EXPECT_EQ(c.modelCategoryList().size(), 2);

    // Two reads in flight: each completes and fires once.
    c.onInit();
    // Started before the first read is done. The count must go from 1 to 3, so neither request may
    // be merged with the other or dropped, even though the text has not changed.
    c.onInit();
    waitFor([&] { return ev.finished == 3; });
    EXPECT_EQ(ev.finished, 3);

    c.setAssetPath(dir.filePath("missing.json"));
    const auto before = c.modelCategoryList();
    // A file that cannot be read is reported through loadFailed, as malformed text is, and the
    // list in use stays.
    c.reloadWithDevice();
    waitFor([&] { return ev.failed == 1; });
    EXPECT_EQ(ev.failed, 1);
    EXPECT_EQ(c.modelCategoryList(), before);
}

TEST(CatalogueLoader, Lookups)
{
    // A category sitting at position 0 whose index is 5.
    QJsonObject ir = model("User IR 12", 7, QJsonArray{knob("Level", 0), knob("Mix", 1)}, "User IR", "IR");
    QJsonObject other = model("User IR 12", 8, QJsonArray{knob("Level", 0)}, QJsonValue::Undefined, "EQ");
    VNModelManagerCenter c;
    ASSERT_EQ(c.loadFromData(document({category("IR", 5, {ir, other})})), VNModelManagerCenter::LoadOutcome::Loaded);
    EXPECT_EQ(c.lastWarnings().size(), 1); // the index is not the position

    // Lookups take the category's index, not its position in the list: 0 finds nothing although
    // the only category sits there.
    EXPECT_EQ(c.getModel(0, 7), nullptr);
    const auto m = c.getModel(5, 7);
    ASSERT_TRUE(m);
    // The number at the end is left out for this model, while model 8 with the same text keeps it,
    // so the result does not depend on the name alone.
    EXPECT_EQ(m->getName(), "User IR");
    EXPECT_EQ(c.getModel(5, 8)->getName(), "User IR 12");
    EXPECT_EQ(c.getModel(5, 9), nullptr);
    EXPECT_EQ(c.getKnobIndex(5, 7, 1), 1);
    EXPECT_EQ(c.getKnobIndex(5, 7, 2), -1);
    EXPECT_EQ(c.getKnobIndex(4, 7, 0), -1);
    EXPECT_EQ(c.getKnobWithIndex(5, 7, 1)->name, "Mix");
    EXPECT_EQ(c.getKnobWithIndex(5, 7, 2), nullptr);
    // A negative position must be caught before the list is read, not just one past the end.
    EXPECT_EQ(c.getKnobWithIndex(5, 7, -1), nullptr);
    EXPECT_EQ(c.getKnobNames(5, 7), QStringList({"Level", "Mix"}));
    EXPECT_TRUE(c.getKnobNames(6, 7).isEmpty());
    EXPECT_EQ(m->getKnobModelWithId(1)->name, "Mix");
    EXPECT_EQ(m->getKnobModelWithId(3), nullptr);
    EXPECT_EQ(c.getCategoryName(5), QStringLiteral("IR"));
    EXPECT_FALSE(c.getCategoryName(0).has_value());
    VNModel copy = *m;
    // Equal content is not enough: the copy has the same code and name but is not the object the
    // category holds.
    EXPECT_EQ(c.getCategortWithModel(&copy), nullptr);
    EXPECT_EQ(c.getCategortWithModel(m)->index, 5);

    // The current chain, position by position.
    EXPECT_TRUE(c.getAllModel().isEmpty());
    // Pairs are category index and model code. {-1, 0} and {5, 99} match no model and are skipped
    // without leaving a gap, so four positions give two models in chain order: 8, then 7.
    c.setChainProvider([] { return QList<QPair<int, int>>{{5, 8}, {-1, 0}, {5, 99}, {5, 7}}; });
    const auto chain = c.getAllModel();
    ASSERT_EQ(chain.size(), 2);
    EXPECT_EQ(chain[0]->code, 8);
    EXPECT_EQ(chain[1]->code, 7);
}

TEST(CatalogueLoader, HandlersAreBoundToTheirKnob)
{
    VNModelManagerCenter c;
    ASSERT_EQ(c.loadFromData(twoForms()), VNModelManagerCenter::LoadOutcome::Loaded);
    EXPECT_TRUE(c.getKnobWithIndex(0, 100, 2)->onChanged); // the catalogue's own
    QList<QString> calls;
    // The handler is stored in the knob itself, so the factory gets weak pointers. A handler that
    // held its knob or model strongly would form a cycle and keep old catalogues alive.
    c.setKnobHandlerFactory([&calls](const std::weak_ptr<VNKnobModel> &knob, int position,
                                     const std::weak_ptr<VNModel> &model, bool listForm) {
        return [&calls, knob, position, model, listForm](const QVariant &v) {
            auto k = knob.lock();
            auto m = model.lock();
            calls << QStringLiteral("%1/%2/%3/%4/%5")
                         .arg(m ? m->name : "-", k ? k->name : "-")
                         .arg(position)
                         .arg(listForm)
                         .arg(v.toString());
        };
    });
    // There was no load since the factory was set, so setting it must have replaced the handlers
    // of knobs that already exist.
    c.getKnobWithIndex(0, 100, 2)->onChanged(true);
    c.getKnobWithIndex(1, 200, 0)->onChanged(3.5);
    // The parts are model, knob, position, list form and value; the flag prints as 1 for Listy's
    // list and 0 for the single object.
    EXPECT_EQ(calls, QStringList({"Listy/Sync/2/1/true", "Single/Level/0/0/3.5"}));
    // A reload builds new knobs, and they get handlers too.
    QByteArray changed = twoForms();
    changed.replace("Listy", "Other");
    ASSERT_EQ(c.loadFromData(changed), VNModelManagerCenter::LoadOutcome::Loaded);
    c.getKnobWithIndex(0, 100, 0)->onChanged(2);
    EXPECT_EQ(calls.last(), "Other/Time/0/1/2");
}

TEST(CatalogueLoader, TempoSyncSwitchOverRestoresTheAssetValues)
{
    VNModelManagerCenter c;
    ASSERT_EQ(c.loadFromData(twoForms()), VNModelManagerCenter::LoadOutcome::Loaded);
    const auto m = c.getModel(0, 100);
    // Knob 2 is the switch and its sync is 0, so the call changes knob 0 in place and returns it.
    // Switched on, the knob takes a fixed coding, range 0 to 10 and step 1, and its default comes
    // from its own SyncDefault of 7.
    const auto partner = m->switchSyncPartner(2, true);
    ASSERT_EQ(partner, m->knobs[0]);
    EXPECT_EQ(partner->codeing, "0x99999999");
    EXPECT_EQ(partner->displayMin, 0.0);
    EXPECT_EQ(partner->displayMax, 10.0);
    EXPECT_EQ(partner->defaultValue, 7.0);
    EXPECT_EQ(partner->step, 1.0);
    EXPECT_EQ(partner->getTpye(0), 2);
    // Switching off copies the origin values back: the range returns to 2000, the default to 1 and
    // the step to 0.5.
    m->switchSyncPartner(2, false);
    EXPECT_EQ(partner->codeing, "ValToStr_025");
    EXPECT_EQ(partner->displayMin, 0.0);
    EXPECT_EQ(partner->displayMax, 2000.0);
    EXPECT_EQ(partner->defaultValue, 1.0);
    EXPECT_EQ(partner->step, 0.5);
    EXPECT_EQ(m->switchSyncPartner(1, true), nullptr); // no partner
    // Position 9 lies past the four knobs and must give null, not an access outside the list.
    EXPECT_EQ(m->switchSyncPartner(9, true), nullptr);
}

TEST(CatalogueLoader, KnobKindsAndColours)
{
    VNKnobModel k;
    k.codeing = "ValToStr_071";
    k.displayMin = 0;
    k.displayMax = 10;
    k.step = 1;
    // The kind depends on range and step: 0 to 10 in whole steps gives 2, but a step of 0.5 over
    // the same range gives 0.
    EXPECT_EQ(k.getTpye(0), 2);
    k.step = 0.5;
    EXPECT_EQ(k.getTpye(0), 0);
    k.step = 1;
    k.displayMax = 100;
    EXPECT_EQ(k.getTpye(1), 1);
    // This coding gives kind 2 by itself: the range is still 0 to 100 here, which does not count
    // as a short list of whole steps.
    k.codeing = "0x99999999";
    EXPECT_EQ(k.getTpye(0), 2);

    // The literal is read as alpha, red, green, blue, so the leading FF means opaque.
    EXPECT_EQ(VNKnobModel::progressColorsForCategory("FX RTN").first(), QColor::fromRgba(0xFFE87A27));
    EXPECT_EQ(VNKnobModel::progressColorsForCategory("AMP").size(), 2);
    EXPECT_EQ(VNKnobModel::progressColorsForCategory("").size(), 3);
}

TEST(CatalogueLoader, OwnHandlersReachThePresetController)
{
    VNModelManagerCenter c;
    ASSERT_EQ(c.loadFromData(twoForms()), VNModelManagerCenter::LoadOutcome::Loaded);
    int knobEvents = 0;
    QObject::connect(&c, &VNModelManagerCenter::knobChanged, &c, [&] { ++knobEvents; });
    // Taken before the first change because the stub's counter also holds what earlier tests
    // added.
    const int announced = catalogue_stub::knobAnnouncements;
    catalogue_stub::presetCalls.clear();

    const auto m = c.getModel(0, 100);
    const auto time = m->knobs[0];
    time->onChanged(250.0);
    // The handler first sends the switch's own value, then switches the partner over and sends its
    // new default: "value 2 1" followed by "sync 0 100 0 7". Switching off ends in 1, the asset
    // default.
    m->knobs[2]->onChanged(true);
    EXPECT_EQ(time->codeing, "0x99999999");
    m->knobs[2]->onChanged(false);
    EXPECT_EQ(time->codeing, "ValToStr_025");
    m->knobs[3]->onChanged(true); // a switch-typed value on a knob without partner
    c.getModel(1, 200)->knobs[0]->onChanged(true);
    c.getModel(1, 200)->knobs[0]->onChanged(2.5);
    EXPECT_EQ(catalogue_stub::presetCalls,
              QStringList({"value 0 250", "value 2 1", "sync 0 100 0 7", "value 2 0", "sync 0 100 0 1", "value 3 1",
                           "value 0 1", "value 0 2.5"}));
    // Six values were sent but only the two sync changes raise knobChanged; a plain value does
    // not.
    EXPECT_EQ(knobEvents, 2);
    EXPECT_EQ(catalogue_stub::knobAnnouncements, announced + 2);

    // The unit reports the switch of slot 3.
    catalogue_stub::presetCalls.clear();
    // The stub maps slot 3 to category 0 and model 100, which is how the call below finds the
    // model from a slot number.
    catalogue_stub::slots = {{3, {0, 100}}};
    // The last argument decides whether the preset controller is told. It is false here and true
    // in the next call, so one "slot sync" entry is expected although the knob changes both times.
    EXPECT_TRUE(c.machineChangeSyncModelWithSyncIndex(3, 2, true, false));
    EXPECT_EQ(time->codeing, "0x99999999");
    EXPECT_TRUE(c.machineChangeSyncModelWithSyncIndex(3, 2, false, true));
    EXPECT_EQ(time->codeing, "ValToStr_025");
    // Slot 4 is not in the map, so there is no model to change and nothing is sent.
    EXPECT_FALSE(c.machineChangeSyncModelWithSyncIndex(4, 2, true, true));
    EXPECT_EQ(catalogue_stub::presetCalls, QStringList({"slot sync 0 3 100 0 1"}));
    EXPECT_EQ(knobEvents, 2);
    // The map is shared, so it is emptied for the tests that follow.
    catalogue_stub::slots.clear();

    // A model of an earlier catalogue is no longer the catalogue's: refused.
    QByteArray changed = twoForms();
    changed.replace("Listy", "Other");
    ASSERT_EQ(c.loadFromData(changed), VNModelManagerCenter::LoadOutcome::Loaded);
    catalogue_stub::presetCalls.clear();
    // The held model is still usable as an object, but changing it would send preset calls for
    // something the catalogue no longer shows.
    EXPECT_FALSE(c.changeSyncModelWithSyncIndex(m, 2, true));
    EXPECT_TRUE(catalogue_stub::presetCalls.isEmpty());
}
