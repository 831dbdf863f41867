/*
 * Loads the effect catalogue, answers lookups in it and carries knob changes to CatalogueHost. A
 * new text ends in install, which swaps in a complete set of fresh objects, gives each knob its
 * handler and then announces the result; a failed load leaves the previous set in place. An
 * unchanged text keeps the current objects. Model and knob lookups return shared pointers to the
 * catalogue's own objects, so a change made through one is seen by other holders until the next
 * swap.
 */
#include "model/catalogue/VNModelManagerCenter.h"

#include "model/catalogue/CatalogueHost.h"
#include "model/catalogue/CatalogueParser.h"
#include "model/catalogue/VNModelManager.h"
#include "model/catalogue/ValToStrTable.h"

#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <memory>

Q_LOGGING_CATEGORY(lcVnCatalogue, "vn.catalogue", QtInfoMsg)

namespace {
constexpr int kIrImportDelayMs = 400;
} // namespace

VNModelManagerCenter *VNModelManagerCenter::sharedInstance()
{
    // The instance is never deleted. onInit only schedules the first load, so the first caller
    // gets an empty catalogue and must wait for loadJsonFinished.
    static VNModelManagerCenter *instance = [] {
        auto *c = new VNModelManagerCenter();
        c->onInit();
        return c;
    }();
    return instance;
}

VNModelManagerCenter::VNModelManagerCenter(QObject *parent) : QObject(parent), m_assetPath(defaultAssetPath()) {}

VNModelManagerCenter::~VNModelManagerCenter() = default;

QString VNModelManagerCenter::defaultAssetPath()
{
    return QStringLiteral(":/assets/data/algorithm.json");
}

void VNModelManagerCenter::setAssetPath(const QString &path)
{
    m_assetPath = path;
}

QString VNModelManagerCenter::assetPath() const
{
    return m_assetPath;
}

void VNModelManagerCenter::onInit()
{
    reloadWithDevice();
}

// Carries a load's outcome from the worker to install. When read is false only readError counts;
// when parsedHere is false, parsed still has its defaults and must not be installed.
struct CatalogueParseResultHolder
{
    bool read = false;
    QString readError;
    QByteArray text;
    bool parsedHere = false; // false: the text equals the one in use, not parsed again
    CatalogueParser::Result parsed;
};

void VNModelManagerCenter::reloadWithDevice()
{
    QCoreApplication *app = QCoreApplication::instance();
    // The worker's result is delivered on the application's thread. An object living in another
    // thread could be destroyed during that delivery, so it loads synchronously from its own event
    // loop instead.
    if (app == nullptr || thread() != app->thread()) {
        QTimer::singleShot(0, this, [this] { loadFromFile(m_assetPath); });
        return;
    }
    // Parsing the whole catalogue takes tens of milliseconds; it happens on a
    // worker and only the swap runs here, between two events.
    QPointer<VNModelManagerCenter> self(this);
    const QString path = m_assetPath;
    const QByteArray inUse = m_categories.isEmpty() ? QByteArray() : m_loadedText;
    // The worker uses only these copies and never the members, which the object's own thread may
    // change meanwhile.
    QThreadPool::globalInstance()->start([self, path, inUse, app] {
        auto result = std::make_shared<CatalogueParseResultHolder>();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            result->read = true;
            result->text = file.readAll();
            if (inUse.isEmpty() || result->text != inUse) {
                result->parsed = CatalogueParser::parse(result->text);
                result->parsedHere = true;
            }
        } else {
            result->readError = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        }
        // Posted to the application and not to self, since self may be gone by then; the guarded
        // pointer is tested in the thread the object lives in.
        QMetaObject::invokeMethod(
            app,
            [self, result] {
                if (self)
                    self->install(result->text, *result);
            },
            Qt::QueuedConnection);
    });
}

VNModelManagerCenter::LoadOutcome VNModelManagerCenter::install(const QByteArray &jsonText,
                                                                CatalogueParseResultHolder &result)
{
    if (!result.read) {
        m_lastError = result.readError;
        qCWarning(lcVnCatalogue).noquote() << "catalogue not loaded:" << m_lastError;
        Q_EMIT loadFailed(m_lastError);
        return LoadOutcome::Failed;
    }
    // Parsed while another load changed the catalogue: judge it afresh.
    if (!result.parsedHere)
        return loadFromData(jsonText);
    // Two reloads may be under way at once. When the first has already installed this text, the
    // second drops its own parse so the objects in use survive.
    if (!m_categories.isEmpty() && jsonText == m_loadedText) {
        notifyLoaded();
        return LoadOutcome::Unchanged;
    }
    CatalogueParser::Result &parsed = result.parsed;
    m_lastWarnings = parsed.warnings;
    for (const QString &w : std::as_const(parsed.warnings))
        qCWarning(lcVnCatalogue).noquote() << w;
    if (!parsed.ok) {
        m_lastError = parsed.error;
        qCWarning(lcVnCatalogue).noquote() << "catalogue not loaded, the previous one stays:" << m_lastError;
        Q_EMIT loadFailed(m_lastError);
        return LoadOutcome::Failed;
    }
    // From here the old objects live only as long as somebody else holds them. The text must
    // change together with the categories, because later loads compare against it.
    m_categories = std::move(parsed.categories);
    m_loadedText = jsonText;
    m_lastError.clear();
    // Fresh knobs have no onChanged yet, so the handlers go in before listeners are told about
    // them.
    installHandlers();
    notifyLoaded();
    return LoadOutcome::Loaded;
}

VNModelManagerCenter::LoadOutcome VNModelManagerCenter::loadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_lastError = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        qCWarning(lcVnCatalogue).noquote() << "catalogue not loaded:" << m_lastError;
        Q_EMIT loadFailed(m_lastError);
        return LoadOutcome::Failed;
    }
    return loadFromData(file.readAll());
}

VNModelManagerCenter::LoadOutcome VNModelManagerCenter::loadFromData(const QByteArray &jsonText)
{
    // The model picker reloads each time it is set up; the same text gives the same
    // catalogue, so the objects in use (with their tempo-sync state) are kept.
    if (!m_categories.isEmpty() && jsonText == m_loadedText) {
        notifyLoaded();
        return LoadOutcome::Unchanged;
    }

    // The text is already at hand, so the holder is marked as read. parsedHere must be true as
    // well, or install would call this method again.
    CatalogueParseResultHolder result;
    result.read = true;
    result.parsedHere = true;
    result.parsed = CatalogueParser::parse(jsonText);
    return install(jsonText, result);
}

// Also replaces the handlers of knobs already loaded; an empty factory brings the default handlers
// back.
void VNModelManagerCenter::setKnobHandlerFactory(KnobHandlerFactory factory)
{
    m_handlerFactory = std::move(factory);
    installHandlers();
}

void VNModelManagerCenter::installHandlers()
{
    for (const auto &c : std::as_const(m_categories)) {
        for (const auto &m : std::as_const(c->models)) {
            for (qsizetype p = 0; p < m->knobs.size(); ++p) {
                const VNKnobModelPtr &k = m->knobs.at(p);
                const int position = static_cast<int>(p);
                k->onChanged = m_handlerFactory ? m_handlerFactory(k, position, m, k->isListForm())
                                                : defaultHandler(k, position, m, k->isListForm());
            }
        }
    }
}

// The handlers hold their knob and model weakly (a knob owns its handler) and
// the catalogue through a guarded pointer.
VNModelManagerCenter::KnobHandler VNModelManagerCenter::defaultHandler(const std::weak_ptr<VNKnobModel> &knob,
                                                                       int position,
                                                                       const std::weak_ptr<VNModel> &model,
                                                                       bool listForm)
{
    QPointer<VNModelManagerCenter> self(this);
    if (!listForm) {
        return [knob](const QVariant &v) {
            const auto k = knob.lock();
            if (!k)
                return;
            const double value = v.typeId() == QMetaType::Bool ? (v.toBool() ? 1.0 : 0.0) : v.toDouble();
            CatalogueHost::changeKnobValue(k->id, value);
        };
    }
    return [self, knob, position, model](const QVariant &v) {
        const auto k = knob.lock();
        if (!k)
            return;
        qCDebug(lcVnCatalogue).noquote() << "knobValue: " << v.toString();
        // The value's type decides, not the knob's: a bool is sent as 1 or 0 and then switches the
        // partner over, while a number is only sent.
        if (v.typeId() == QMetaType::Bool) {
            const bool on = v.toBool();
            CatalogueHost::changeKnobValue(k->id, on ? 1.0 : 0.0);
            if (self)
                self->changeSyncModelWithSyncIndex(model.lock(), position, on);
            return;
        }
        CatalogueHost::changeKnobValue(k->id, v.toDouble());
    };
}

// Returns false only for a null model or one outside the current catalogue; having no partner
// counts as success.
bool VNModelManagerCenter::changeSyncModelWithSyncIndex(const VNModelPtr &model, int position, bool on)
{
    if (!model)
        return false;
    if (position < 0 || position >= model->knobs.size() || model->knobs.at(position)->sync < 0)
        return true; // a switch without a partner only sends its value
    // Looked up before the switch-over, so a model left from a replaced catalogue is not altered.
    const auto category = getCategortWithModel(model);
    if (!category) {
        qCWarning(lcVnCatalogue) << "sync switch-over for a model outside the catalogue:" << model->name;
        return false;
    }
    const VNKnobModelPtr partner = model->switchSyncPartner(position, on);
    if (!partner)
        return true;
    // Read after the switch-over, defaultValue belongs to the new form: with syncDefault 4 and an
    // asset default of 30, on stores 4 and off stores 30. Storing comes before the announcements
    // so listeners find it in place.
    CatalogueHost::storeSyncDefault(category->index, model->code, partner->id, partner->defaultValue);
    Q_EMIT knobChanged();
    CatalogueHost::announceKnobChanged();
    return true;
}

// Does the switch-over for the model in a slot. Unlike changeSyncModelWithSyncIndex it emits no
// signal, and it stores the default only when store is set.
bool VNModelManagerCenter::machineChangeSyncModelWithSyncIndex(int slotId, int position, bool on, bool store)
{
    const auto [category, algorithm] = CatalogueHost::slotModel(slotId);
    const VNModelPtr model = getModel(category, algorithm);
    if (!model) {
        qCWarning(lcVnCatalogue) << "sync switch-over for slot" << slotId << "whose model" << category << algorithm
                                 << "is not in the catalogue";
        return false;
    }
    // This alters the catalogue's own knob, which slots holding the same model share.
    const VNKnobModelPtr partner = model->switchSyncPartner(position, on);
    if (partner && store)
        CatalogueHost::storeSyncDefaultForSlot(category, slotId, model->code, partner->id, partner->defaultValue);
    return true;
}

// Also called when the text was unchanged, so listeners can't take it as a sign of new objects.
void VNModelManagerCenter::notifyLoaded()
{
    Q_EMIT loadJsonFinished();
    CatalogueHost::announceLoaded();
}

// ---------------------------------------------------------------- lookups

VNModelCategoryPtr VNModelManagerCenter::categoryWithIndex(int categoryIndex) const
{
    for (const auto &c : m_categories) {
        if (c->index == categoryIndex)
            return c;
    }
    return nullptr;
}

VNModelPtr VNModelManagerCenter::getModel(int categoryIndex, int code) const
{
    const auto c = categoryWithIndex(categoryIndex);
    return c ? c->modelWithCode(code) : nullptr;
}

// Turns a knob id into its position in the model; with ids 3, 7 and 9 the id 7 gives 1. An unknown
// model and an unknown id both give -1.
int VNModelManagerCenter::getKnobIndex(int categoryIndex, int code, int id) const
{
    const auto m = getModel(categoryIndex, code);
    if (!m)
        return -1;
    for (qsizetype p = 0; p < m->knobs.size(); ++p) {
        if (m->knobs.at(p)->id == id)
            return static_cast<int>(p);
    }
    return -1;
}

VNKnobModelPtr VNModelManagerCenter::getKnobWithIndex(int categoryIndex, int code, int position) const
{
    const auto m = getModel(categoryIndex, code);
    if (!m || position < 0 || position >= m->knobs.size())
        return nullptr;
    return m->knobs.at(position);
}

QStringList VNModelManagerCenter::getKnobNames(int categoryIndex, int code) const
{
    QStringList names;
    if (const auto m = getModel(categoryIndex, code)) {
        for (const auto &k : m->knobs)
            names << k->name;
    }
    return names;
}

// Compares object addresses, so a copy or a model from a replaced catalogue belongs to no category
// even if its code matches.
VNModelCategoryPtr VNModelManagerCenter::getCategortWithModel(const VNModel *model) const
{
    if (!model)
        return nullptr;
    for (const auto &c : m_categories) {
        if (c->positionOf(model) >= 0)
            return c;
    }
    return nullptr;
}

std::optional<QString> VNModelManagerCenter::getCategoryName(int categoryIndex) const
{
    const auto c = categoryWithIndex(categoryIndex);
    return c ? std::optional<QString>(c->name) : std::nullopt;
}

// Entries with a negative category and models the catalogue lacks are left out, so the result can
// be shorter than the chain and its positions are not slot numbers.
QList<VNModelPtr> VNModelManagerCenter::getAllModel() const
{
    QList<VNModelPtr> models;
    const QList<QPair<int, int>> chain = m_chain ? m_chain() : CatalogueHost::currentChain();
    for (const auto &[category, algorithm] : chain) {
        if (category < 0)
            continue;
        if (auto m = getModel(category, algorithm))
            models << m;
    }
    return models;
}

// ---------------------------------------------------------------- conversions

QString VNModelManagerCenter::getControlsConversionValue(const QString &id, double value, int decimals)
{
    return ValToStrTable::toText(id, value, decimals);
}

double VNModelManagerCenter::getControlsConversionValueNumber(const QString &id, const QString &text)
{
    return ValToStrTable::toNumber(id, text);
}

int VNModelManagerCenter::getValuePrecision(const QString &stepText)
{
    return ValToStrTable::getValuePrecision(stepText);
}

QString VNModelManagerCenter::setValuePrecision(double value, int decimals)
{
    return ValToStrTable::setValuePrecision(value, decimals);
}

// ---------------------------------------------------------------- DSP costs

int VNModelManagerCenter::getModelIndex(int categoryIndex, int code, const std::optional<QString> &classify) const
{
    const auto c = categoryWithIndex(categoryIndex);
    if (!c)
        return -1;
    const bool all = !classify || *classify == QLatin1String("All");
    int position = 0;
    for (const auto &m : c->models) {
        // Skipped models don't advance position. With classify values A, B, A the third model is
        // at 2 for All and at 1 for A.
        if (!all && m->classify != classify)
            continue;
        if (m->code == code)
            return position;
        ++position;
    }
    return -1;
}

// Gives 0 whenever no figure can be found, so 0 doesn't prove that a model costs nothing.
int VNModelManagerCenter::getAlgTime(const VNModel *model) const
{
    if (!model)
        return 0;
    const auto it = VNModelManager::algTimes.constFind(model->module);
    if (it == VNModelManager::algTimes.constEnd())
        return 0;
    const auto c = getCategortWithModel(model);
    if (!c) {
        qCWarning(lcVnCatalogue) << "cost asked for a model outside the catalogue:" << model->name;
        return 0;
    }
    // Asked without a classify, because the cost lists follow the category's full, unfiltered
    // order. A reply may have brought a shorter list, hence the check against its size.
    const int position = getModelIndex(c->index, model->code);
    if (position < 0 || position >= it->size())
        return 0;
    return it->at(position);
}

bool VNModelManagerCenter::loadAlgTime(QByteArrayView reply) const
{
    // Names come from the catalogue as it is now. Before one is loaded each block is skipped, yet
    // a well-formed reply still gives true.
    return VNModelManager::loadAlgTime(reply, [this](int index) { return getCategoryName(index); });
}

// ---------------------------------------------------------------- filtering and user IRs

bool VNModelManagerCenter::isStompConnected() const
{
    const QString name = m_deviceName ? m_deviceName() : CatalogueHost::connectedDeviceName();
    return name == kStompName;
}

QList<VNModelPtr> VNModelManagerCenter::filterByClassify(const VNModelCategory &category, const QString &classify) const
{
    QList<VNModelPtr> out;
    for (const auto &m : category.models) {
        if (m->classify == classify)
            out << m;
    }
    return out;
}

QList<VNModelPtr> VNModelManagerCenter::getModels(int categoryIndex, const QString &classify)
{
    const auto c = categoryWithIndex(categoryIndex);
    if (!c)
        return {};
    const bool all = classify == QLatin1String("All");
    if (c->name == QLatin1String("IR")) {
        if (all) {
            // The scratch list is thrown away; the call is made because it writes the reported
            // names into the shared models returned next.
            QList<VNModelPtr> scratch;
            AddUserIRList(scratch);
            return c->models;
        }
        if (classify == QLatin1String("User IR")) {
            QList<VNModelPtr> list;
            AddUserIRList(list);
            return list;
        }
        return filterByClassify(*c, classify);
    }
    if (!all)
        return filterByClassify(*c, classify);
    // The device matters only for All: asking for Vocal by name still returns those models.
    if (!isStompConnected())
        return c->models;
    QList<VNModelPtr> out;
    for (const auto &m : c->models) {
        if (m->classify != QStringLiteral("Vocal"))
            out << m;
    }
    return out;
}

// Matches the reported IRs to catalogue models by order: entry i renames the model at
// kFirstUserIRPosition + i, which is then appended to list. The names stay in the catalogue
// afterwards, and entries beyond its last model are ignored.
void VNModelManagerCenter::AddUserIRList(QList<VNModelPtr> &list)
{
    const auto irs = categoryWithIndex(kIRCategoryIndex);
    if (!irs)
        return;
    for (qsizetype i = 0; i < m_userIRList.size(); ++i) {
        const qsizetype position = kFirstUserIRPosition + i;
        if (irs->models.size() <= position)
            break;
        const QString &reported = m_userIRList.at(i).name;
        const VNModelPtr &m = irs->models.at(position);
        m->name = reported.size() <= kMaxUserIRNameLength ? reported : QStringLiteral("ERROR");
        list << m;
    }
}

QStringList VNModelManagerCenter::getAllClassifyName(int categoryIndex) const
{
    // All comes first even for an unknown index; the rest follow in order of first appearance.
    QStringList names{QStringLiteral("All")};
    const auto c = categoryWithIndex(categoryIndex);
    if (!c)
        return names;
    const bool stomp = isStompConnected();
    QSet<QString> seen;
    for (const auto &m : c->models) {
        if (!m->classify || seen.contains(*m->classify))
            continue;
        if (stomp && *m->classify == QLatin1String("Vocal"))
            continue;
        seen.insert(*m->classify);
        names << *m->classify;
    }
    return names;
}

VNModelCategoryList VNModelManagerCenter::getModelCategotyArrayWithNone() const
{
    // This entry is new on each call, while the categories after it are the catalogue's own
    // objects, each one position later than in m_categories.
    auto none = std::make_shared<VNModelCategory>();
    none->name = QStringLiteral("NONE");
    none->index = -1;
    VNModelCategoryList list{none};
    list << m_categories;
    return list;
}

// Only stores the list. The models get their new names at the next getModels call for the IR
// category with All or User IR.
void VNModelManagerCenter::setUserIRList(const QList<VNUserIR> &list)
{
    m_userIRList = list;
    Q_EMIT userIRListChanged();
}

void VNModelManagerCenter::MODELMNAGE_StartIrImport(const QList<int> &destinations, const QStringList &paths,
                                                     const QList<QByteArray> &data, const QStringList &names)
{
    // The lists are copied into the timer so the caller's may change meanwhile.
    QTimer::singleShot(kIrImportDelayMs, this, [this, destinations, paths, data, names] {
        // Tested when the timer fires, so a starter installed during the delay is used. The timer
        // is bound to this object and lapses if it is destroyed.
        if (!m_irImportStarter) {
            qCWarning(lcVnCatalogue) << "IR import asked for, but no import task is installed";
            return;
        }
        m_irImportStarter(destinations, paths, data, names);
    });
}

void VNModelManagerCenter::setIrImportProgress(double progress)
{
    // Equal values end here, which keeps a listener that writes the value back from looping.
    if (m_irImportProgress == progress)
        return;
    m_irImportProgress = progress;
    Q_EMIT irImportProgressChanged(progress);
}

void VNModelManagerCenter::setIrImportProgressText(const QString &text)
{
    if (m_irImportProgressText == text)
        return;
    m_irImportProgressText = text;
    Q_EMIT irImportProgressTextChanged(text);
}
