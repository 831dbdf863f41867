/*
 * Supplies the catalogue of categories, models and knobs, either read from a JSON file or
 * generated from the cost table below. load() falls back to builtIn() when the file cannot be
 * used, so callers get a filled catalogue either way. The lookups then scan that data by category
 * index, model code or knob number and return pointers into the catalogue, valid only while it
 * lives unchanged. dspCosts() joins the categories to the cost table by name.
 */
#include "Catalogue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>
#include <map>

namespace vu {

namespace {

// An entry's place in costs is the model's place in its category, so inserting a figure shifts the
// ones after it.
struct CostRow {
    const char* name;
    std::vector<int> costs;
};

// The unit's own DSP figures per model position, in category order.
const std::vector<CostRow>& costTable()
{
    // Row order matters to builtIn(), which takes the category index and the model codes from it;
    // dspCosts() matches by name instead.
    static const std::vector<CostRow> table = {
        {"DYN", {43, 48, 42, 49, 66, 90, 61, 20, 62, 20, 54, 16, 43, 69, 17, 17, 18}},
        {"FREQ", {33, 44, 18, 17, 17, 18, 17, 19, 18, 17, 21, 23, 22, 54, 53, 36, 59, 66, 68, 108, 240, 48, 53,
                  54, 118, 103, 130, 131, 253, 190, 302, 125, 140, 255, 67, 254, 129, 202, 106, 41, 28, 53, 63, 39,
                  152, 133}},
        {"WAH", {49, 49, 49, 49, 49, 50, 49, 42, 50, 53, 54, 50, 51}},
        {"DRV", {69, 64, 56, 76, 70, 74, 78, 76, 68, 76, 108, 62, 93, 191, 74, 89, 69, 110, 160, 116, 24, 23, 143,
                 68, 88, 91, 66, 87, 73, 71, 87, 71, 74, 128, 88, 100, 99, 136}},
        {"AMP", {63, 83, 73, 65, 76, 87, 79, 89, 105, 95, 76, 108, 86, 94, 88, 74, 75, 81, 79, 96, 105, 85, 48, 107,
                 100, 80, 82, 68, 68, 80, 74, 96, 85, 79, 64, 216, 151, 181, 76, 67, 86, 92, 70, 118, 111, 114, 109,
                 122, 127, 74, 82, 102, 76, 81, 99, 82, 95, 77, 90, 90, 64, 210, 91, 64, 85, 78, 156, 199, 73, 96, 83,
                 79, 185, 117, 108, 101, 101, 75, 114, 79, 133, 130, 114, 80, 86, 88, 192, 28, 68, 21, 71, 76, 82}},
        {"PRE AMP", {18, 81, 38, 68, 68, 21, 47, 31, 50, 47, 78, 68, 59, 80, 69, 39, 28, 69, 27, 57, 47, 86, 43, 90,
                     59, 59, 76, 67, 53, 69, 68, 83, 80, 36, 57, 123, 144, 132, 82, 87, 68, 45, 69, 63, 67, 71, 62,
                     65, 74, 68, 104, 89, 68, 82, 78, 79, 70, 69, 74, 74, 64, 127, 81, 62, 71, 73, 157, 129, 67, 47,
                     90, 71, 120, 115, 102, 98, 98, 66, 62, 67, 80, 86, 68, 68, 73, 75, 127, 25, 64, 30, 20, 71, 69,
                     24}},
        {"CAB", std::vector<int>(68, 112)},
        {"IR", std::vector<int>(80, 104)},
        {"EQ", {59, 67, 68, 62, 40, 29, 28, 44, 45, 58}},
        {"MOD", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 0}},
        {"DLY", {37, 70, 47, 76, 36, 58, 67, 84, 120, 52, 53, 118, 76, 105, 78, 64, 82, 93, 95, 91, 89, 75, 52, 45,
                 49, 54, 62, 97, 155, 157, 161, 215}},
        {"RVB", {140, 155, 170, 163, 141, 141, 255, 276, 276, 204, 214, 143, 173}},
        {"FX SND", {15}},
        {"FX RTN", {16}},
        {"FX LOOP", {17}},
        {"VOL", {20}},
    };
    return table;
}

// Takes a JSON number or a number written as text, such as " 4.5 "; a missing key, another type or
// unreadable text gives the fallback.
float realOf(const QJsonValue& v, float fallback)
{
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? static_cast<float>(d) : fallback;
    }
    if (v.isDouble())
        return static_cast<float>(v.toDouble());
    return fallback;
}

// Model codes use all 32 bits (0x06000001 and up): read through a float they
// lose their low bits and no longer name a model, so they are read exactly.
int integerOf(const QJsonValue& v, int fallback)
{
    double d = 0;
    if (v.isString()) {
        bool ok = false;
        // Whole numbers in text are parsed as integers first: "100663297" is 0x06000001, which a
        // float would round to 100663296.
        const qlonglong n = v.toString().trimmed().toLongLong(&ok, 10);
        if (ok && n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return static_cast<int>(n);
        // Text such as "3.7" is not a whole number, so it is read as a double and cut to 3 below.
        // Integers too large for an int also come here and are turned away by the range test.
        d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            return fallback;
    } else if (v.isDouble()) {
        d = v.toDouble();
    } else {
        return fallback;
    }
    // The test must come before the cast, because converting a double that does not fit an int is
    // undefined. NaN would pass both comparisons, hence isfinite().
    if (!std::isfinite(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(std::trunc(d));
}

CatalogueKnob knobOf(const QJsonObject& o, int position)
{
    CatalogueKnob k;
    // A knob without an ID takes its place in the JSON list as its number.
    k.id = integerOf(o.value("ID"), position);
    k.defaultValue = realOf(o.value("DefaultValue"), 0);
    k.min = realOf(o.value("DisplayMin"), 0);
    k.max = realOf(o.value("DisplayMax"), 0);
    k.type = integerOf(o.value("Type"), 0);
    // -1 means no link. A default of 0 would tie the knob to the first one in the list.
    k.sync = integerOf(o.value("Sync"), -1);
    k.syncDefault = realOf(o.value("SyncDefault"), 4.0f);
    return k;
}

}  // namespace

Catalogue Catalogue::builtIn()
{
    // Every category with its full model count, so positions and DSP rows
    // line up with the unit's figures; codes are category * 100 + position.
    Catalogue c;
    const auto& table = costTable();
    for (size_t i = 0; i < table.size(); ++i) {
        CatalogueCategory cat;
        cat.name = table[i].name;
        cat.index = static_cast<int>(i);
        for (size_t m = 0; m < table[i].costs.size(); ++m) {
            CatalogueModel model;
            model.module = cat.name;
            // Model 2 of row 4 gets code 402. A row of more than 100 models would run into the
            // codes of the next row.
            model.code = static_cast<int>(i * 100 + m);
            // Numbering starts again after the factory entries: at m equal to kFactoryIrCount the
            // name is "User IR 1".
            if (cat.index == kIrCategory && m >= static_cast<size_t>(kFactoryIrCount))
                model.name = "User IR " + std::to_string(m - kFactoryIrCount + 1);
            else
                model.name = cat.name + " " + std::to_string(m + 1);
            for (int k = 0; k < 4; ++k)
                model.knobs.push_back({k, 50.0f, 0.0f, 100.0f});
            cat.models.push_back(std::move(model));
        }
        c.categories_.push_back(std::move(cat));
    }
    return c;
}

Catalogue Catalogue::load(const std::string& path, std::string* warning)
{
    // Shared exit for each failure: it records the reason if the caller passed a string and
    // returns the generated catalogue. On success the string is left untouched.
    auto fallback = [&](const std::string& why) {
        if (warning)
            *warning = why;
        return builtIn();
    };
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return fallback("catalogue not readable: " + path);
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &err);
    if (err.error != QJsonParseError::NoError)
        return fallback("catalogue is not JSON: " + err.errorString().toStdString());
    // A missing key gives an undefined value, and toObject() turns that into an empty object, so
    // the chain needs no check at each step; the array test below catches a break anywhere along
    // it.
    const QJsonValue list = doc.object().value("PluginProperties").toObject().value("Modules").toObject().value(
        "Catalog");
    if (!list.isArray())
        return fallback("catalogue has no category list");

    Catalogue c;
    c.fromAsset_ = true;
    const QJsonArray categories = list.toArray();
    for (int j = 0; j < categories.size(); ++j) {
        const QJsonObject co = categories[j].toObject();
        CatalogueCategory cat;
        cat.name = co.value("Name").toString().toStdString();
        // The stored index may differ from the place in the array, which is why category()
        // compares this field instead of subscripting.
        cat.index = integerOf(co.value("Index"), j);
        for (const QJsonValue& mv : co.value("Alg").toArray()) {
            const QJsonObject mo = mv.toObject();
            CatalogueModel model;
            model.name = mo.value("Name").toString().toStdString();
            model.module = mo.value("Module").toString().toStdString();
            model.code = integerOf(mo.value("Code"), -1);
            const QJsonValue widget = mo.value("Widget");
            // Widget may be a list of knobs or one bare object; with anything else the model
            // simply has no knobs.
            if (widget.isArray()) {
                const QJsonArray knobs = widget.toArray();
                for (int p = 0; p < knobs.size(); ++p)
                    model.knobs.push_back(knobOf(knobs[p].toObject(), p));
            } else if (widget.isObject()) {
                model.knobs.push_back(knobOf(widget.toObject(), 0));
                model.knobs.back().sync = -1;  // a single knob has no partner
            }
            // A knob is addressed both by its parameter number and by its place
            // in the list, so only knobs whose number is their place among the
            // kept ones (and one of the slot's 25 parameters) are kept.
            std::vector<CatalogueKnob> kept;
            // Numbers 0, 1, 3, 2 keep 0, 1 and 2: when 3 comes up only two are kept, so it is
            // dropped, and 2 then fits. A repeated number is dropped the same way.
            for (const CatalogueKnob& k : model.knobs)
                if (k.id >= 0 && k.id < 25 && k.id == static_cast<int>(kept.size()))
                    kept.push_back(k);
            model.knobs = std::move(kept);
            // A sync link names another knob of the list, from a switch.
            for (size_t p = 0; p < model.knobs.size(); ++p) {
                // Links are checked only after the filter, since sync is an index into the kept
                // list. One that points past its end, at the knob itself or from a knob that is
                // not a switch is cleared.
                CatalogueKnob& k = model.knobs[p];
                if (k.sync < 0 || k.type != CatalogueModel::kSwitch || k.sync >= static_cast<int>(model.knobs.size())
                    || k.sync == static_cast<int>(p))
                    k.sync = -1;
            }
            cat.models.push_back(std::move(model));
        }
        c.categories_.push_back(std::move(cat));
    }
    // Too short a list discards everything read so far in favour of the generated catalogue.
    if (c.categories_.size() < 8)
        return fallback("catalogue has fewer than eight categories");
    return c;
}

// Goes from a switch's number to the knob it is linked to. Returns null if the number is unknown,
// the knob is not a switch or it has no link.
const CatalogueKnob* CatalogueModel::syncPartnerOf(int id) const
{
    for (const CatalogueKnob& k : knobs)
        if (k.id == id && k.type == kSwitch && k.sync >= 0 && static_cast<size_t>(k.sync) < knobs.size())
            return &knobs[static_cast<size_t>(k.sync)];
    return nullptr;
}

// The index comes from the file and may repeat; the first category carrying it wins.
const CatalogueCategory* Catalogue::category(int index) const
{
    for (const auto& c : categories_)
        if (c.index == index)
            return &c;
    return nullptr;
}

// Codes are searched only within the given category, so the same code in another category is not
// found.
const CatalogueModel* Catalogue::model(int categoryIndex, int code) const
{
    const CatalogueCategory* c = category(categoryIndex);
    if (!c)
        return nullptr;
    for (const auto& m : c->models)
        if (m.code == code)
            return &m;
    return nullptr;
}

std::vector<std::vector<int>> Catalogue::dspCosts() const
{
    // The map can hold plain pointers because the table is static and outlives this call.
    std::map<std::string, const std::vector<int>*> byName;
    for (const auto& row : costTable())
        byName[row.name] = &row.costs;
    std::vector<std::vector<int>> out;
    for (const auto& cat : categories_) {
        std::vector<int> costs;
        const auto it = byName.find(cat.name);
        for (size_t m = 0; m < cat.models.size(); ++m) {
            // Costs go by place, not by code: the third model of "DYN" gets 42. A model beyond the
            // end of its row, or in a category the table does not name, gets 50, so the result has
            // one figure per model.
            if (it != byName.end() && m < it->second->size())
                costs.push_back((*it->second)[m]);
            else
                costs.push_back(50);
        }
        out.push_back(std::move(costs));
    }
    return out;
}

// The reverse of syncPartnerOf(): if knob 2 is a switch whose sync is 1, position 1 returns knob
// 2, while syncPartnerOf(2) returns knob 1. When several switches link to one knob, the first in
// the list is returned.
const CatalogueKnob* CatalogueModel::syncSwitchOf(int position) const
{
    for (size_t p = 0; p < knobs.size(); ++p) {
        const CatalogueKnob& k = knobs[p];
        if (k.type == kSwitch && k.sync == position && static_cast<int>(p) != position)
            return &k;
    }
    return nullptr;
}

}  // namespace vu
