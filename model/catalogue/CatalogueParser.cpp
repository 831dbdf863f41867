/*
 * Turns the catalogue's JSON text into categories that hold models that hold knobs. parse walks
 * down the nested objects, readModel builds a model with its knobs, and enforceKnobConstraints
 * trims those before the model joins its category. A missing required key, a wrong type or an
 * unreadable number throws ParseError and ends the whole parse with an error text; an unusable
 * knob or sync link, a repeated code or an unexpected category index only adds a warning. Numbers
 * are stored as JSON strings, so the number readers build on the string readers. A Where goes down
 * with the reading so that an error can name its place.
 */
#include "model/catalogue/CatalogueParser.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <stdexcept>

namespace {

// Thrown inside the parser only; parse() turns it into Result::error.
struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where the reader is; the text is only built when something fails there.
struct Where {
    qsizetype category = -1;
    qsizetype model = -1;
    qsizetype knob = -1; // -1: not in a knob; -2: the single-object knob
    // Set for places above the category list, where there is no index to print; it then replaces
    // the built text.
    const char *fixed = nullptr;

    // Category 2, model 5, knob 0 gives "Catalog[2].Alg[5].Widget[0]", counted from 0 as in the
    // JSON lists.
    QString text() const
    {
        if (fixed)
            return QString::fromLatin1(fixed);
        QString t = QStringLiteral("Catalog[%1]").arg(category);
        if (model >= 0)
            t += QStringLiteral(".Alg[%1]").arg(model);
        if (knob >= 0)
            t += QStringLiteral(".Widget[%1]").arg(knob);
        else if (knob == -2)
            t += QStringLiteral(".Widget");
        return t;
    }
};

// Joins a place and a key only when text() is called, so a successful read builds no path string.
// It refers to the Where instead of copying it, so the Where must outlive it.
struct KeyPath {
    const Where &where;
    QLatin1StringView key;
    QString text() const { return key.isEmpty() ? where.text() : where.text() + QLatin1Char('.') + key; }
};

[[noreturn]] void fail(const KeyPath &at, const QString &why)
{
    throw ParseError((at.text() + QStringLiteral(": ") + why).toStdString());
}

// For errors about the element itself: the empty key makes the path end at the place.
[[noreturn]] void fail(const Where &where, const QString &why)
{
    fail(KeyPath{where, QLatin1StringView()}, why);
}

KeyPath keyPath(const Where &where, QLatin1StringView key)
{
    return KeyPath{where, key};
}

QString requireString(const QJsonObject &o, QLatin1StringView key, const Where &where)
{
    // An absent key reads as undefined and is reported as missing; a null is present and fails the
    // string test below.
    const QJsonValue v = o.value(key);
    if (v.isUndefined())
        fail(keyPath(where, key), QStringLiteral("missing"));
    if (!v.isString())
        fail(keyPath(where, key), QStringLiteral("not a string"));
    return v.toString();
}

// Optional keys: absent and null both read as "not given". Anything else must be a string.
std::optional<QString> optionalString(const QJsonObject &o, QLatin1StringView key, const Where &where)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        fail(keyPath(where, key), QStringLiteral("not a string"));
    return v.toString();
}

double toReal(const QString &text, const KeyPath &where)
{
    const QString t = text.trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);
    // toDouble also reads "inf" and "nan", which are no decimal numbers.
    if (!ok || !std::isfinite(v))
        fail(where, QStringLiteral("\"%1\" is not a number").arg(text));
    return v;
}

// Takes whole decimal numbers within the range of int. "3.0" fails here although toReal accepts
// it, so the choice of reader decides which spellings a key may use.
int toInteger(const QString &text, const KeyPath &where)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok)
        fail(where, QStringLiteral("\"%1\" is not an integer").arg(text));
    return v;
}

double requireReal(const QJsonObject &o, QLatin1StringView key, const Where &where)
{
    return toReal(requireString(o, key, where), keyPath(where, key));
}

int requireInteger(const QJsonObject &o, QLatin1StringView key, const Where &where)
{
    return toInteger(requireString(o, key, where), keyPath(where, key));
}

// An absent key arrives as an undefined value and also fails here, with the same wording as a
// wrong type.
QJsonObject requireObject(const QJsonValue &v, const Where &where)
{
    if (!v.isObject())
        fail(where, QStringLiteral("not an object"));
    return v.toObject();
}

QJsonArray requireArray(const QJsonObject &o, QLatin1StringView key, const Where &where)
{
    const QJsonValue v = o.value(key);
    if (!v.isArray())
        fail(keyPath(where, key), v.isUndefined() ? QStringLiteral("missing") : QStringLiteral("not a list"));
    return v.toArray();
}

// Reads one knob of a Widget list. The display range, coding, default and step are stored twice,
// in the working fields and in the origin fields, so the loaded values stay at hand when the
// working ones change.
VNKnobModelPtr readListKnob(const QJsonObject &o, int categoryPos, const Where &where)
{
    auto k = std::make_shared<VNKnobModel>();
    k->name = requireString(o, QLatin1StringView("Name"), where);
    const double def = requireReal(o, QLatin1StringView("DefaultValue"), where);
    const double lo = requireReal(o, QLatin1StringView("DisplayMin"), where);
    const double hi = requireReal(o, QLatin1StringView("DisplayMax"), where);
    k->codeing = requireString(o, QLatin1StringView("Codeing"), where);
    // Without the key syncDefault stays as constructed; no number is put in its place.
    if (auto s = optionalString(o, QLatin1StringView("SyncDefault"), where))
        k->syncDefault = toReal(*s, keyPath(where, QLatin1StringView("SyncDefault")));
    k->defaultValue = def;
    k->categoryIndex = categoryPos;
    // Read only as a check: the value is not kept, but a knobID that is no number still ends the
    // parse. The fallback "-1" lets an absent key pass.
    toReal(optionalString(o, QLatin1StringView("knobID"), where).value_or(QStringLiteral("-1")),
           keyPath(where, QLatin1StringView("knobID")));
    // The ID may be written as a decimal here: "3.0" and "3.7" both become 3. The range test must
    // come before the cast, because converting a double that does not fit an int is undefined.
    const double id = requireReal(o, QLatin1StringView("ID"), where);
    if (std::fabs(id) > 1e9)
        fail(keyPath(where, QLatin1StringView("ID")), QStringLiteral("out of range"));
    k->id = static_cast<int>(std::trunc(id));
    k->step = toReal(optionalString(o, QLatin1StringView("Step"), where).value_or(QStringLiteral("1")),
                     keyPath(where, QLatin1StringView("Step")));
    k->originStep = k->step;
    k->displayMin = lo;
    k->displayMax = hi;
    k->type = requireInteger(o, QLatin1StringView("Type"), where);
    // -1 stands for no link. Whether the link's target exists can only be tested once the model's
    // whole knob list is read, in enforceKnobConstraints.
    k->sync = toInteger(optionalString(o, QLatin1StringView("Sync"), where).value_or(QStringLiteral("-1")),
                        keyPath(where, QLatin1StringView("Sync")));
    // These copies must follow the reads above, or they would hold the initial values of a new
    // knob.
    k->originCodeing = k->codeing;
    k->originDefaultValue = k->defaultValue;
    k->originDisplayMin = k->displayMin;
    k->originDisplayMax = k->displayMax;
    // enforceKnobConstraints keeps a sync link only on a knob in list form.
    k->setListForm(true);
    return k;
}

// Reads the knob of a Widget that is a single object. Unlike the list reader it accepts only an
// integer as ID and copies only the step to an origin field. A sync link read here does not
// survive enforceKnobConstraints: the knob is alone in its list, so there is no other position to
// link to.
VNKnobModelPtr readSingleKnob(const QJsonObject &o, int categoryPos, const Where &where)
{
    auto k = std::make_shared<VNKnobModel>();
    k->name = requireString(o, QLatin1StringView("Name"), where);
    k->categoryIndex = categoryPos;
    k->defaultValue = requireReal(o, QLatin1StringView("DefaultValue"), where);
    k->id = requireInteger(o, QLatin1StringView("ID"), where);
    toReal(optionalString(o, QLatin1StringView("knobID"), where).value_or(QStringLiteral("-1")),
           keyPath(where, QLatin1StringView("knobID")));
    k->step = toReal(optionalString(o, QLatin1StringView("Step"), where).value_or(QStringLiteral("1")),
                     keyPath(where, QLatin1StringView("Step")));
    k->originStep = k->step;
    k->displayMin = requireReal(o, QLatin1StringView("DisplayMin"), where);
    k->displayMax = requireReal(o, QLatin1StringView("DisplayMax"), where);
    k->codeing = requireString(o, QLatin1StringView("Codeing"), where);
    k->type = requireInteger(o, QLatin1StringView("Type"), where);
    k->sync = toInteger(optionalString(o, QLatin1StringView("Sync"), where).value_or(QStringLiteral("-1")),
                        keyPath(where, QLatin1StringView("Sync")));
    if (auto s = optionalString(o, QLatin1StringView("SyncDefault"), where))
        k->syncDefault = toReal(*s, keyPath(where, QLatin1StringView("SyncDefault")));
    return k;
}

QString describeModel(const VNModelCategory &c, const VNModel &m)
{
    return QStringLiteral("%1 / %2 (code %3)").arg(c.name, m.name).arg(m.code);
}

// Parameter numbers and knob positions are used interchangeably by the preset
// model, so a knob whose id is not its position (counted among the kept knobs)
// or lies outside 0..24 cannot be addressed and is dropped. A sync link must
// name another knob of the same list-form model from a switch; otherwise the
// link (not the knob) is dropped.
void enforceKnobConstraints(const VNModelCategory &c, VNModel &m, QStringList &warnings)
{
    QList<VNKnobModelPtr> kept;
    kept.reserve(m.knobs.size());
    for (qsizetype p = 0; p < m.knobs.size(); ++p) {
        const VNKnobModelPtr &k = m.knobs.at(p);
        // kept.size() is the position the knob would get. IDs 0, 1, 3, 2 keep 0, 1 and 2: at 3 the
        // list holds two knobs, so 3 goes and 2 then fits. With 0, 2, 3 only 0 stays, because
        // neither of the others matches position 1. The warning gives the position in the file's
        // list.
        if (k->id < 0 || k->id >= CatalogueParser::kMaxKnobs || k->id != kept.size()) {
            warnings << QStringLiteral("%1: dropped knob \"%2\" at position %3: ID %4 is not its position in 0..24")
                            .arg(describeModel(c, m), k->name)
                            .arg(p)
                            .arg(k->id);
            continue;
        }
        kept.append(k);
    }
    // The links are tested against the shortened list, where position and ID agree. A link to
    // position 2 therefore fails if only two knobs were kept.
    m.knobs = kept;

    for (qsizetype p = 0; p < m.knobs.size(); ++p) {
        VNKnobModel &k = *m.knobs.at(p);
        // Any negative number means no link; it becomes -1 without a warning.
        if (k.sync < 0) {
            k.sync = -1;
            continue;
        }
        // With three knobs, the one at position 1 may link to 0 or 2; 1 is itself and 3 is past
        // the end.
        const bool partnerExists = k.sync < m.knobs.size() && k.sync != p;
        if (!partnerExists || !k.isListForm() || k.type != VNKnobModel::Switch) {
            warnings << QStringLiteral("%1: knob \"%2\" drops its sync link to position %3")
                            .arg(describeModel(c, m), k.name)
                            .arg(k.sync);
            // Cleared after the warning, which still prints the old number.
            k.sync = -1;
        }
    }
}

// Builds one model; the JSON type of Widget decides which knob reader runs. categoryPos is the
// position in the Catalog list, not the category's Index, and ends up in each knob's
// categoryIndex.
VNModelPtr readModel(const QJsonObject &o, int categoryPos, const Where &where)
{
    auto m = std::make_shared<VNModel>();
    m->name = requireString(o, QLatin1StringView("Name"), where);
    m->module = requireString(o, QLatin1StringView("Module"), where);
    m->code = requireInteger(o, QLatin1StringView("Code"), where);
    m->classify = optionalString(o, QLatin1StringView("classify"), where);
    m->descriptionEN = requireString(o, QLatin1StringView("descriptionEN"), where);
    m->descriptionCN = requireString(o, QLatin1StringView("descriptionCN"), where);
    m->desInforCN = requireString(o, QLatin1StringView("desInforCN"), where);
    m->desInforEN = requireString(o, QLatin1StringView("desInforEN"), where);
    // Signal is checked but not stored: a value that is no integer ends the parse, an absent one
    // is fine.
    if (auto signal = optionalString(o, QLatin1StringView("Signal"), where))
        toInteger(*signal, keyPath(where, QLatin1StringView("Signal")));

    const QJsonValue widget = o.value(QLatin1StringView("Widget"));
    if (widget.isArray()) {
        // An empty list is valid and gives a model without knobs.
        const QJsonArray list = widget.toArray();
        m->knobs.reserve(list.size());
        for (qsizetype p = 0; p < list.size(); ++p) {
            // A copy with the knob position filled in, so that errors inside the knob name it
            // while the model's own place stays unchanged.
            Where kwhere = where;
            kwhere.knob = p;
            m->knobs.append(readListKnob(requireObject(list.at(p), kwhere), categoryPos, kwhere));
        }
    } else if (widget.isObject()) {
        Where kwhere = where;
        kwhere.knob = -2;
        m->knobs.append(readSingleKnob(widget.toObject(), categoryPos, kwhere));
    } else {
        fail(keyPath(where, QLatin1StringView("Widget")),
             widget.isUndefined() ? QStringLiteral("missing") : QStringLiteral("neither a list nor an object"));
    }
    return m;
}

} // namespace

// Success is recorded as the last step of the walk. Warnings go straight into the result, so those
// gathered before a failure are returned along with the error.
CatalogueParser::Result CatalogueParser::parse(const QByteArray &jsonText)
{
    Result result;
    QJsonParseError jsonError;
    const QJsonDocument doc = QJsonDocument::fromJson(jsonText, &jsonError);
    // Handled apart from ParseError: without a parsed tree there is no place to name, only an
    // offset into the text.
    if (jsonError.error != QJsonParseError::NoError) {
        result.error = QStringLiteral("not JSON: %1 at offset %2").arg(jsonError.errorString()).arg(jsonError.offset);
        return result;
    }
    try {
        if (!doc.isObject())
            fail(Where{-1, -1, -1, "root"}, QStringLiteral("not an object"));
        const QJsonObject root = doc.object();
        const QJsonObject props = requireObject(root.value(QLatin1StringView("PluginProperties")),
                                                Where{-1, -1, -1, "PluginProperties"});
        const QJsonObject modules = requireObject(props.value(QLatin1StringView("Modules")),
                                                  Where{-1, -1, -1, "PluginProperties.Modules"});
        const QJsonArray catalog = requireArray(modules, QLatin1StringView("Catalog"),
                                                Where{-1, -1, -1, "PluginProperties.Modules"});

        // Filled locally and moved into the result after the loop, so a failure in a late category
        // does not hand out the earlier ones as if they were the whole catalogue.
        VNModelCategoryList categories;
        categories.reserve(catalog.size());
        for (qsizetype j = 0; j < catalog.size(); ++j) {
            const Where where{j};
            const QJsonObject co = requireObject(catalog.at(j), where);
            auto c = std::make_shared<VNModelCategory>();
            c->name = requireString(co, QLatin1StringView("Name"), where);
            c->index = requireInteger(co, QLatin1StringView("Index"), where);
            const QJsonArray algs = requireArray(co, QLatin1StringView("Alg"), where);
            c->models.reserve(algs.size());
            // Starts empty for each category, so the same code in two categories gives no warning.
            QHash<int, QString> codes;
            for (qsizetype i = 0; i < algs.size(); ++i) {
                const Where mwhere{j, i};
                VNModelPtr m = readModel(requireObject(algs.at(i), mwhere), static_cast<int>(j), mwhere);
                enforceKnobConstraints(*c, *m, result.warnings);
                // The model is kept either way. Only the first name is stored under a code, so a
                // third model with that code is also reported against the first.
                if (codes.contains(m->code))
                    result.warnings << QStringLiteral("%1: code also used by %2; lookups find the first")
                                           .arg(describeModel(*c, *m), codes.value(m->code));
                else
                    codes.insert(m->code, m->name);
                c->models.append(std::move(m));
            }
            // Only reported, not corrected: index keeps the file's number, while the knobs carry
            // the position j.
            if (c->index != j)
                result.warnings << QStringLiteral("category %1 has Index %2 at position %3").arg(c->name).arg(c->index).arg(j);
            categories.append(std::move(c));
        }
        result.categories = std::move(categories);
        result.ok = true;
    } catch (const ParseError &e) {
        // Only the parser's own errors are turned into a result; other exceptions, such as
        // std::bad_alloc, reach the caller.
        result.error = QString::fromStdString(e.what());
    }
    return result;
}
