// The shipped catalogue asset, checked against what the loader and the rest of
// the editor rely on, and the filters and DSP costs that work on it.

#include "CatalogueHostStub.h"

#include "model/catalogue/VNModelManager.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/catalogue/ValToStrTable.h"
#include "usb_tools/testing/LinkWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {

QString assetPath()
{
    // QStringLiteral accepts only a string literal, so the build has to define the macro as a
    // quoted path.
    return QStringLiteral(VN_CATALOGUE_ASSET_PATH);
}

// Gives each test its own loaded catalogue. The DSP cost table is static in VNModelManager and
// outlives that catalogue, so it is reset both before and after a test; otherwise costs set by one
// test would leak into the next.
class CatalogueAsset : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VNModelManager::resetAlgTimes();
        const QString path = assetPath();
        // A fatal failure in SetUp keeps the test body from running, so the bodies can rely on a
        // loaded catalogue.
        ASSERT_EQ(c.loadFromFile(path), VNModelManagerCenter::LoadOutcome::Loaded) << c.lastError().toStdString();
    }
    void TearDown() override { VNModelManager::resetAlgTimes(); }

    VNModelManagerCenter c;
};

// A name's position is its category's index, and the cost blocks of a unit reply follow the same
// order: 6 is CAB, 7 is IR, 10 is DLY.
const QStringList kCategoryNames = {"DYN", "FREQ", "WAH",  "DRV",    "AMP",    "PRE AMP", "CAB",     "IR",
                                    "EQ",  "MOD",  "DLY",  "RVB",    "FX SND", "FX RTN",  "FX LOOP", "VOL"};

// Writes each value as 16 bits, low byte first, in two's complement: 300 becomes 2C 01 and -5
// becomes FB FF. Higher bits are dropped, so values must fit in 16 bits.
QByteArray int16s(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values) {
        out.append(char(v & 0xFF));
        out.append(char((v >> 8) & 0xFF));
    }
    return out;
}

// One category's part of a unit reply: the number of costs, then the costs. Costs 90 and 95 give
// 02 00 5A 00 5F 00. The block carries no category name; only its place in the reply tells whose
// it is.
QByteArray block(const QList<int> &costs)
{
    QByteArray out = int16s({int(costs.size())});
    for (int v : costs)
        out += int16s({v});
    return out;
}

} // namespace

TEST_F(CatalogueAsset, MeetsTheLoadersConstraints)
{
    EXPECT_TRUE(c.lastWarnings().isEmpty()) << c.lastWarnings().join('\n').toStdString();
    const auto &cats = c.modelCategoryList();
    // Fatal because the loop below indexes kCategoryNames by position, and a longer list would run
    // past its end.
    ASSERT_EQ(cats.size(), 16);
    int total = 0;
    for (qsizetype j = 0; j < cats.size(); ++j) {
        const auto &cat = *cats[j];
        SCOPED_TRACE(cat.name.toStdString());
        EXPECT_EQ(cat.name, kCategoryNames[j]);
        EXPECT_EQ(cat.index, j);
        // The built-in costs are matched to models by position, so a model added to the asset
        // needs a cost added to its category's row as well.
        EXPECT_EQ(cat.models.size(), VNModelManager::builtInAlgTimes().value(cat.name).size());
        total += int(cat.models.size());
        // A new set for each category: codes must be unique within a category, but may recur in
        // another one.
        QSet<int> codes;
        for (const auto &m : cat.models) {
            SCOPED_TRACE(m->name.toStdString());
            EXPECT_EQ(m->module, cat.name);
            EXPECT_FALSE(codes.contains(m->code));
            codes.insert(m->code);
            EXPECT_FALSE(m->descriptionEN.isEmpty());
            EXPECT_FALSE(m->desInforEN.isEmpty());
            static const QRegularExpression han(QStringLiteral("\\p{Han}"));
            EXPECT_TRUE(m->descriptionCN.contains(han));
            EXPECT_TRUE(m->desInforCN.contains(han));
            EXPECT_FALSE(m->knobs.isEmpty());
            EXPECT_LE(m->knobs.size(), 25);
            for (qsizetype p = 0; p < m->knobs.size(); ++p) {
                const auto &k = *m->knobs[p];
                SCOPED_TRACE(k.name.toStdString());
                // The id must equal the position, because a knob's sync value is used as an index
                // into this same list.
                EXPECT_EQ(k.id, p);
                EXPECT_EQ(k.categoryIndex, j);
                EXPECT_LE(k.displayMin, k.defaultValue);
                EXPECT_LE(k.defaultValue, k.displayMax);
                EXPECT_GT(k.step, 0);
                if (const QStringList *entries = ValToStrTable::listEntries(k.codeing)) {
                    EXPECT_GE(k.displayMin, 0);
                    // A list value is truncated to find its entry, so the maximum is truncated
                    // here too: with 11 entries 10.9 still passes and 11 does not.
                    EXPECT_LT(std::trunc(k.displayMax), entries->size());
                }
                // A negative sync means the knob is tied to no other. Otherwise it must be a
                // list-form switch that points at a different knob of the same model.
                if (k.sync >= 0) {
                    EXPECT_EQ(k.type, VNKnobModel::Switch);
                    EXPECT_TRUE(k.isListForm());
                    EXPECT_NE(k.sync, p);
                    EXPECT_LT(k.sync, m->knobs.size());
                }
                if (k.type == VNKnobModel::Switch) {
                    EXPECT_EQ(k.displayMin, 0);
                    EXPECT_EQ(k.displayMax, 1);
                }
            }
        }
    }
    EXPECT_EQ(total, 536);
}

TEST_F(CatalogueAsset, CoversEveryControlTypeAndConversion)
{
    QSet<int> types;
    QSet<QString> codeings;
    QSet<QString> syncCategories;
    bool cabDropDown = false;
    // Set once any knob uses the single form, so the asset keeps exercising both forms the loader
    // accepts.
    bool singleForm = false;
    for (const auto &cat : c.modelCategoryList()) {
        for (const auto &m : cat->models) {
            for (const auto &k : m->knobs) {
                types.insert(k->type);
                codeings.insert(k->codeing);
                singleForm |= !k->isListForm();
                if (k->sync >= 0) {
                    syncCategories.insert(cat->name);
                    // The target is looked up by position without a bounds check here;
                    // MeetsTheLoadersConstraints is the test that checks the range. A switch may
                    // not point at another switch.
                    EXPECT_NE(m->knobs[k->sync]->type, VNKnobModel::Switch);
                }
                cabDropDown |= cat->index == 6 && k->type == VNKnobModel::DropDown;
            }
        }
    }
    for (int t : {2, 3, 4, 5})
        EXPECT_TRUE(types.contains(t)) << t;
    EXPECT_TRUE(types.contains(0)); // rotary knobs
    // Works from the table towards the asset: a conversion id added to the table fails here until
    // some knob uses it.
    for (const QString &id : ValToStrTable::allIds())
        EXPECT_TRUE(codeings.contains(id)) << id.toStdString();
    EXPECT_TRUE(syncCategories.contains("DLY"));
    EXPECT_TRUE(syncCategories.contains("MOD"));
    EXPECT_TRUE(cabDropDown);
    EXPECT_TRUE(singleForm);
}

TEST_F(CatalogueAsset, IRCategoryLayout)
{
    const auto ir = c.categoryWithIndex(7);
    ASSERT_TRUE(ir);
    EXPECT_EQ(ir->name, "IR");
    EXPECT_EQ(c.getCategoryName(6), QStringLiteral("CAB"));
    ASSERT_EQ(ir->models.size(), 80);
    // The first 30 models are the built-in ones. None of them may use the user class or a code
    // from the user range, which spans 0x0A100000 to 0x0A100031, 50 codes in all.
    for (int i = 0; i < 30; ++i) {
        EXPECT_FALSE(ir->models[i]->isUserIR()) << i;
        EXPECT_NE(ir->models[i]->classify, QStringLiteral("User IR"));
        EXPECT_FALSE(ir->models[i]->code >= 0x0A100000 && ir->models[i]->code <= 0x0A100031);
    }
    // The 50 user slots follow in order, so slot i sits at position 30 + i with code 0x0A100000 +
    // i. Slot 0 is named "User IR 1", since names count from one.
    for (int i = 0; i < 50; ++i) {
        const auto &m = *ir->models[30 + i];
        EXPECT_EQ(m.module, "IR");
        EXPECT_EQ(m.name, QStringLiteral("User IR %1").arg(i + 1));
        // The name field carries the slot number, while getName() gives the bare "User IR".
        EXPECT_EQ(m.getName(), "User IR");
        EXPECT_EQ(m.classify, QStringLiteral("User IR"));
        EXPECT_EQ(m.code, 0x0A100000 + i);
    }
}

TEST_F(CatalogueAsset, VocalModelsAndTheStompVariant)
{
    int vocalCategory = -1;
    for (const auto &cat : c.modelCategoryList()) {
        for (const auto &m : cat->models) {
            // Keeps the first category that holds a Vocal model; later ones do not replace it.
            if (m->classify == QStringLiteral("Vocal") && vocalCategory < 0)
                vocalCategory = cat->index;
        }
    }
    ASSERT_GE(vocalCategory, 0);
    const auto cat = c.categoryWithIndex(vocalCategory);
    EXPECT_EQ(c.getModels(vocalCategory, "All"), cat->models);
    EXPECT_TRUE(c.getAllClassifyName(vocalCategory).contains("Vocal"));

    QString unit = QStringLiteral("Corvane II Stomp");
    // The lambda holds unit by reference, so assigning unit further down changes the reported
    // device without setting a new provider. This also shows that the name is asked for again on
    // later calls and not remembered.
    c.setDeviceNameProvider([&unit] { return unit; });
    const auto stomp = c.getModels(vocalCategory, "All");
    // On this unit "All" leaves out the Vocal models, and the class name disappears from the list
    // of classes too.
    EXPECT_LT(stomp.size(), cat->models.size());
    for (const auto &m : stomp)
        EXPECT_NE(m->classify, QStringLiteral("Vocal"));
    EXPECT_FALSE(c.getAllClassifyName(vocalCategory).contains("Vocal"));
    EXPECT_FALSE(c.getModels(vocalCategory, "Vocal").isEmpty()); // an explicit filter still lists them

    unit = QStringLiteral("Corvane II Stage");
    // With another unit name the full list is back, with no reload in between.
    EXPECT_EQ(c.getModels(vocalCategory, "All"), cat->models);
}

// Without a provider of its own the catalogue asks the device manager.
TEST_F(CatalogueAsset, StompTestAsksTheConnectedUnit)
{
    const auto pre = c.categoryWithIndex(5);
    catalogue_stub::deviceName = QStringLiteral("Corvane II Stomp");
    const auto stomp = c.getModels(5, "All");
    // The stub's name is a global that outlives this test, so it is cleared right after the one
    // call that needs it. The empty name then serves as the case of a unit that is not a Stomp.
    catalogue_stub::deviceName.clear();
    EXPECT_LT(stomp.size(), pre->models.size());
    EXPECT_EQ(c.getModels(5, "All"), pre->models);
}

TEST_F(CatalogueAsset, UserIRNames)
{
    const auto ir = c.categoryWithIndex(7);
    // No names reported yet: the whole category with the asset's names.
    const auto all = c.getModels(7, "All");
    // Before any names are reported the two filters differ: "All" lists the user slots too, while
    // "User IR" lists none.
    EXPECT_EQ(all, ir->models);
    EXPECT_EQ(all[30]->name, "User IR 1");
    EXPECT_TRUE(c.getModels(7, "User IR").isEmpty());

    // Three cases in one list: an ordinary name, a name equal to the slot's own, and one of 101
    // characters.
    c.setUserIRList({VNUserIR("Room Mic"), VNUserIR("User IR 2"), VNUserIR(QString(101, 'x'))});
    const auto users = c.getModels(7, "User IR");
    ASSERT_EQ(users.size(), 3);
    // Reported names go by position onto the existing models from 30 onwards, so the filter
    // returns the same objects, renamed, and not copies.
    EXPECT_EQ(users[0], ir->models[30]);
    EXPECT_EQ(users[2], ir->models[32]);
    EXPECT_EQ(users[0]->name, "Room Mic");
    EXPECT_EQ(users[1]->name, "User IR 2");
    // A name of 101 characters is replaced by "ERROR"; the next step shows that 100 characters are
    // still accepted.
    EXPECT_EQ(users[2]->name, "ERROR");
    c.setUserIRList({VNUserIR(QString(100, 'y'))});
    EXPECT_EQ(c.getModels(7, "All")[30]->name, QString(100, 'y'));

    // More reported slots than user IR models: the extra ones are not shown.
    QList<VNUserIR> many;
    for (int i = 0; i < 60; ++i)
        many << VNUserIR(QStringLiteral("IR %1").arg(i));
    c.setUserIRList(many);
    EXPECT_EQ(c.getModels(7, "User IR").size(), 50);

    const auto guitar = c.getModels(7, "Guitar");
    EXPECT_FALSE(guitar.isEmpty());
    for (const auto &m : guitar)
        EXPECT_EQ(m->classify, QStringLiteral("Guitar"));
    // An unknown category gives an empty list, and its classes shrink to "All" alone.
    EXPECT_TRUE(c.getModels(42, "All").isEmpty());
    EXPECT_EQ(c.getAllClassifyName(42), QStringList{"All"});

    // A reload undoes the renaming.
    QFile f(assetPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    // The edit makes the text differ from the loaded one, so it is parsed again rather than
    // treated as unchanged.
    text.replace("Acoustic Nylon", "Acoustic Nylon 2");
    ASSERT_EQ(c.loadFromData(text), VNModelManagerCenter::LoadOutcome::Loaded);
    // The 60 names above had renamed this model to "IR 0".
    EXPECT_EQ(c.categoryWithIndex(7)->models[30]->name, "User IR 1");
}

TEST_F(CatalogueAsset, CategoryListWithNone)
{
    const auto list = c.getModelCategotyArrayWithNone();
    // The 16 categories plus the NONE entry in front, which shifts each category up by one: list
    // position 1 holds category 0. Code that takes a list position for a category index must allow
    // for this.
    ASSERT_EQ(list.size(), 17);
    EXPECT_EQ(list[0]->name, "NONE");
    EXPECT_EQ(list[0]->index, -1);
    EXPECT_TRUE(list[0]->models.isEmpty());
    EXPECT_EQ(list[1], c.modelCategoryList().first());

    // NONE is there even when nothing has been loaded.
    VNModelManagerCenter empty;
    EXPECT_EQ(empty.getModelCategotyArrayWithNone().size(), 1);
}

TEST_F(CatalogueAsset, BuiltInDspCosts)
{
    const auto dyn = c.categoryWithIndex(0);
    const auto mod = c.categoryWithIndex(9);
    const auto cab = c.categoryWithIndex(6);
    EXPECT_EQ(c.getAlgTime(dyn->models.first()), 43);
    EXPECT_EQ(c.getAlgTime(mod->models.last()), 0);
    for (const auto &m : cab->models)
        EXPECT_EQ(c.getAlgTime(m), 112);
    EXPECT_EQ(c.getAlgTime(c.categoryWithIndex(7)->models.last()), 104);
    // Every model against the table, position by position.
    for (const auto &cat : c.modelCategoryList()) {
        // value() returns a copy; binding it to a const reference keeps it alive to the end of the
        // loop body.
        const auto &row = VNModelManager::builtInAlgTimes().value(cat->name);
        for (qsizetype i = 0; i < cat->models.size(); ++i)
            EXPECT_EQ(c.getAlgTime(cat->models[i]), row.value(i)) << cat->name.toStdString() << i;
    }
    // A model no category holds costs nothing.
    VNModel stray = *dyn->models.first();
    // The copy has the code of a model that costs 43, yet it costs 0: matching by code alone would
    // fail here.
    EXPECT_EQ(c.getAlgTime(&stray), 0);
}

TEST_F(CatalogueAsset, UnitReplyReplacesCosts)
{
    const auto &builtIn = VNModelManager::builtInAlgTimes();
    QByteArray reply;
    // Blocks are matched by order alone, so the six categories before CAB need blocks of their
    // own. They repeat the built-in costs and so change nothing.
    for (int i = 0; i < 6; ++i)
        reply += block(builtIn.value(kCategoryNames[i]));
    reply += block({90, 95});
    ASSERT_TRUE(c.loadAlgTime(reply));
    const auto cab = c.categoryWithIndex(6);
    EXPECT_EQ(c.getAlgTime(cab->models[0]), 90);
    EXPECT_EQ(c.getAlgTime(cab->models[1]), 95);
    // A block replaces its category's whole row. With only two costs sent, the later CAB models
    // drop to 0 instead of keeping their built-in 112.
    for (qsizetype i = 2; i < cab->models.size(); ++i)
        EXPECT_EQ(c.getAlgTime(cab->models[i]), 0);
    EXPECT_EQ(c.getAlgTime(c.categoryWithIndex(0)->models.first()), 43);
    EXPECT_EQ(VNModelManager::algTimes.value("IR"), builtIn.value("IR")); // no block: kept

    // Signed costs, and blocks beyond the catalogue's categories are skipped.
    QByteArray signedReply = block({-5, 300});
    // Fifteen blocks after the DYN one make 16, one for each category, so the block appended after
    // the loop is the 17th and has no category to go to.
    for (int i = 1; i < 16; ++i)
        signedReply += block({1});
    signedReply += block({7, 7, 7});
    ASSERT_TRUE(c.loadAlgTime(signedReply));
    EXPECT_EQ(VNModelManager::algTimes.value("DYN"), QList<int>({-5, 300}));
    EXPECT_EQ(VNModelManager::algTimes.size(), 16);

    // A count running past the end: earlier blocks stay, the rest is untouched.
    VNModelManager::resetAlgTimes();
    // The second block announces 5 costs but holds 2. DYN already has its new row when the reading
    // fails, and FREQ keeps its built-in row instead of a partial one.
    QByteArray shortReply = block({1, 2}) + int16s({5, 1, 2});
    EXPECT_FALSE(c.loadAlgTime(shortReply));
    EXPECT_EQ(VNModelManager::algTimes.value("DYN"), QList<int>({1, 2}));
    EXPECT_EQ(VNModelManager::algTimes.value("FREQ"), builtIn.value("FREQ"));
    // A single byte cannot hold a count, so it fails, while an empty reply is a valid one with no
    // blocks.
    EXPECT_FALSE(c.loadAlgTime(QByteArray(1, 0)));
    EXPECT_TRUE(c.loadAlgTime(QByteArray()));
}

TEST_F(CatalogueAsset, ModelIndexWithClassify)
{
    const auto dly = c.categoryWithIndex(10);
    const auto last = dly->models.last();
    EXPECT_EQ(c.getModelIndex(10, last->code), dly->models.size() - 1);
    EXPECT_EQ(c.getModelIndex(10, last->code, QStringLiteral("All")), dly->models.size() - 1);
    ASSERT_TRUE(last->classify.has_value());
    const auto filtered = c.getModels(10, *last->classify);
    // The index counts within the filtered list. Filtering keeps the order, so the category's last
    // model is also the last of its class.
    EXPECT_EQ(c.getModelIndex(10, last->code, last->classify), filtered.size() - 1);
    EXPECT_EQ(c.getModelIndex(10, last->code, QStringLiteral("No Such Class")), -1);
    EXPECT_EQ(c.getModelIndex(10, -12345), -1);
    EXPECT_EQ(c.getModelIndex(99, last->code), -1);
}

TEST(CatalogueClassify, DistinctNamesInFirstSeenOrder)
{
    // Builds a complete model with one switch knob, so that classify is the only thing that
    // varies. An undefined value leaves the key out, which is a different input from null.
    auto m = [](const char *name, int code, const QJsonValue &classify) {
        QJsonObject k{{"Name", "K"},         {"DefaultValue", "0"}, {"DisplayMin", "0"}, {"DisplayMax", "1"},
                      {"Codeing", "ValToStr_000"}, {"ID", "0"},     {"Type", "3"}};
        QJsonObject o{{"Name", name},   {"Module", "X"},      {"Code", QString::number(code)},
                      {"descriptionEN", ""}, {"descriptionCN", ""}, {"desInforCN", ""},
                      {"desInforEN", ""},    {"Widget", QJsonArray{k}}};
        if (!classify.isUndefined())
            o.insert("classify", classify);
        return o;
    };
    // Covers a repeated class, a null one and a missing one. Neither null nor missing adds a name,
    // and "A" is listed once, where it is first seen.
    QJsonArray models{m("a", 1, "A"), m("b", 2, QJsonValue::Null), m("c", 3, "A"), m("d", 4, "B"),
                      m("e", 5, QJsonValue::Undefined)};
    QJsonObject cat{{"Name", "X"}, {"Index", "0"}, {"Alg", models}};
    QJsonObject doc{{"PluginProperties", QJsonObject{{"Modules", QJsonObject{{"Catalog", QJsonArray{cat}}}}}}};
    VNModelManagerCenter c;
    ASSERT_EQ(c.loadFromData(QJsonDocument(doc).toJson()), VNModelManagerCenter::LoadOutcome::Loaded);
    EXPECT_EQ(c.getAllClassifyName(0), QStringList({"All", "A", "B"}));
    EXPECT_EQ(c.getModels(0, "A").size(), 2);
    // The model with code 3 is third in the category but second among the "A" models, hence index
    // 1. Under "B" it is not found.
    EXPECT_EQ(c.getModelIndex(0, 3, QStringLiteral("A")), 1);
    EXPECT_EQ(c.getModelIndex(0, 3, QStringLiteral("B")), -1);
}

TEST(CatalogueIrImport, StartsTheTaskLaterWithCopiesOfTheLists)
{
    VNModelManagerCenter c;
    QList<int> gotDestinations;
    QStringList gotNames;
    int calls = 0;
    // The starter records what it gets through references to the locals above, so these must stay
    // in scope until it has run.
    c.setIrImportStarter([&](const QList<int> &d, const QStringList &, const QList<QByteArray> &data,
                             const QStringList &names) {
        ++calls;
        gotDestinations = d;
        gotNames = names;
        EXPECT_EQ(data.size(), 1);
    });
    QList<int> destinations{30};
    QStringList names{"Room"};
    c.MODELMNAGE_StartIrImport(destinations, {"/tmp/room.wav"}, {QByteArray("RIFF")}, names);
    // Emptying the caller's lists before the starter runs proves that it works from copies.
    destinations.clear();
    names.clear();
    // Still zero after the request has returned: the starter runs later, during the wait below.
    EXPECT_EQ(calls, 0);
    (void)linkWaitFor([&] { return calls != 0; }, 3000);
    // Checked after the wait because its result is ignored; this is where a starter that never ran
    // shows up.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(gotDestinations, QList<int>{30});
    EXPECT_EQ(gotNames, QStringList{"Room"});

    c.setIrImportProgress(0.5);
    c.setIrImportProgressText("1/2");
    // property() gives an invalid variant for an unknown name, which would read as 0 and as empty
    // text, so a renamed property fails here.
    EXPECT_EQ(c.property("irImportProgress").toDouble(), 0.5);
    EXPECT_EQ(c.property("irImportProgressText").toString(), "1/2");
}
