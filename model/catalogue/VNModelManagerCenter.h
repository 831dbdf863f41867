#pragma once

#include "model/catalogue/VNModelCategory.h"
#include "model/catalogue/VNUserIR.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The effect catalogue: categories, models and parameters from the catalogue
// asset, the value conversions, the DSP costs, the model filters and the user IR
// names. One per process (sharedInstance); tests may make their own.
//
// Objects handed out are shared: a reload builds a new set and swaps it in, and
// whoever still holds a model or knob of the old set keeps a valid object.
struct CatalogueParseResultHolder;

class VNModelManagerCenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double irImportProgress READ irImportProgress WRITE setIrImportProgress NOTIFY irImportProgressChanged)
    Q_PROPERTY(QString irImportProgressText READ irImportProgressText WRITE setIrImportProgressText NOTIFY
                   irImportProgressTextChanged)

public:
    // Creates the catalogue on first use and starts loading the asset.
    static VNModelManagerCenter *sharedInstance();

    // An empty catalogue that loads nothing until asked (tests, tools).
    explicit VNModelManagerCenter(QObject *parent = nullptr);
    ~VNModelManagerCenter() override;

    static QString defaultAssetPath(); // ":/assets/data/algorithm.json"
    void setAssetPath(const QString &path);
    QString assetPath() const;

    // Start hook: (re)reads the asset asynchronously, see reloadWithDevice.
    void onInit();
    // Reads and parses the asset on a worker thread and swaps the result in
    // on this object's thread, so a start-up never waits on it. Each
    // completed read ends in loadJsonFinished (or loadFailed).
    void reloadWithDevice();

    enum class LoadOutcome {
        Loaded,    // parsed and swapped in
        Unchanged, // the same text as the catalogue in use: nothing parsed
        Failed,    // unreadable or malformed: the catalogue in use stays
    };
    // Synchronous forms of the load, firing the same notifications.
    LoadOutcome loadFromData(const QByteArray &jsonText);
    LoadOutcome loadFromFile(const QString &path);
    QString lastError() const { return m_lastError; }
    QStringList lastWarnings() const { return m_lastWarnings; }

    const VNModelCategoryList &modelCategoryList() const { return m_categories; }

    // Lookups; "nothing" is nullptr / std::nullopt / -1 / an empty list.
    VNModelPtr getModel(int categoryIndex, int code) const;
    int getKnobIndex(int categoryIndex, int code, int id) const;
    VNKnobModelPtr getKnobWithIndex(int categoryIndex, int code, int position) const;
    QStringList getKnobNames(int categoryIndex, int code) const;
    VNModelCategoryPtr getCategortWithModel(const VNModel *model) const;
    VNModelCategoryPtr getCategortWithModel(const VNModelPtr &model) const { return getCategortWithModel(model.get()); }
    std::optional<QString> getCategoryName(int categoryIndex) const;
    VNModelCategoryPtr categoryWithIndex(int categoryIndex) const;
    // The catalogue models of chain positions 0..slotCount-1 of the current preset.
    QList<VNModelPtr> getAllModel() const;

    // Value conversions (see ValToStrTable).
    static QString getControlsConversionValue(const QString &id, double value, int decimals = -1);
    static double getControlsConversionValueNumber(const QString &id, const QString &text);
    static int getValuePrecision(const QString &stepText);
    static QString setValuePrecision(double value, int decimals);

    // Tempo-sync switch-over. The user turned the switch at position of model:
    // its partner changes form, the partner's new default is stored for the
    // selected slot, and VNKnobEvent announces it. False when the model is not in
    // the catalogue (a caller's mistake; logged).
    bool changeSyncModelWithSyncIndex(const VNModelPtr &model, int position, bool on);
    // The preset reports the switch at position of the model in slotId; with
    // store, the partner's default is stored for that slot. No announcement.
    bool machineChangeSyncModelWithSyncIndex(int slotId, int position, bool on, bool store);

    // DSP costs (table in VNModelManager::algTimes).
    int getAlgTime(const VNModel *model) const;
    int getAlgTime(const VNModelPtr &model) const { return getAlgTime(model.get()); }
    int getModelIndex(int categoryIndex, int code, const std::optional<QString> &classify = std::nullopt) const;
    // Applies the unit's algorithm-times reply to the table; false on a short reply.
    bool loadAlgTime(QByteArrayView reply) const;

    // Model filtering and user IRs.
    QList<VNModelPtr> getModels(int categoryIndex, const QString &classify);
    void AddUserIRList(QList<VNModelPtr> &list);
    QStringList getAllClassifyName(int categoryIndex) const;
    VNModelCategoryList getModelCategotyArrayWithNone() const;
    const QList<VNUserIR> &userIRList() const { return m_userIRList; }
    void setUserIRList(const QList<VNUserIR> &list);

    // Preset files, kept by VNPresetFiles; here because the pages reach them
    // through the catalogue.
    static bool exportPresetToFilePath(const QString &file, const QByteArray &presetBytes);
    static QString getSaveFileWithSavePath(const QString &folder, const QString &name);
    static QString getSaveFileWithSavePathWithExtern(const QString &folder, const QString &name,
                                                     const QString &extension);
    static bool importPreset(const QString &path, int index);

    // Hands an IR import to the import task 400 ms later (see setIrImportStarter).
    void MODELMNAGE_StartIrImport(const QList<int> &destinations, const QStringList &paths,
                                  const QList<QByteArray> &data, const QStringList &names);

    double irImportProgress() const { return m_irImportProgress; }
    void setIrImportProgress(double progress);
    QString irImportProgressText() const { return m_irImportProgressText; }
    void setIrImportProgressText(const QString &text);

    // Position of the first user IR model in the IR category, and that category's index.
    static constexpr int kIRCategoryIndex = 7;
    static constexpr int kFirstUserIRPosition = 30;
    static constexpr int kMaxUserIRNameLength = 100;
    static inline const QString kStompName = QStringLiteral("Corvane II Stomp");

    // Collaborators that live in other layers, given from outside.
    using IrImportStarter = std::function<void(const QList<int> &destinations, const QStringList &paths,
                                               const QList<QByteArray> &data, const QStringList &names)>;
    void setIrImportStarter(IrImportStarter starter) { m_irImportStarter = std::move(starter); }
    // Name of the connected unit ("" when none); the Stomp variant hides "Vocal"
    // models. Unless set, the device manager's current unit.
    using DeviceNameProvider = std::function<QString()>;
    void setDeviceNameProvider(DeviceNameProvider provider) { m_deviceName = std::move(provider); }
    // (category, algorithm) of each chain position 0..slotCount-1 of the current
    // preset, category -1 for a position without a slot; empty without a preset.
    // Unless set, the preset controller's current preset.
    using ChainProvider = std::function<QList<QPair<int, int>>()>;
    void setChainProvider(ChainProvider provider) { m_chain = std::move(provider); }
    // Builds the change handler of each knob when a catalogue is loaded: the knob,
    // its position and its model, and whether the model uses the list form.
    // Unless set, the catalogue's own handlers: the value goes to the preset
    // controller, and a switch of a list-form model also switches its partner.
    using KnobHandler = std::function<void(const QVariant &)>;
    using KnobHandlerFactory = std::function<KnobHandler(const std::weak_ptr<VNKnobModel> &knob, int position,
                                                         const std::weak_ptr<VNModel> &model, bool listForm)>;
    // Applies to the catalogue in use at once and to every later load.
    void setKnobHandlerFactory(KnobHandlerFactory factory);

    bool isStompConnected() const;

Q_SIGNALS:
    // Also announced on the event bus as VNloadJsonFinishEvent.
    void loadJsonFinished();
    // A knob changed form (VNKnobEvent on the event bus).
    void knobChanged();
    void loadFailed(const QString &error);
    void userIRListChanged();
    void irImportProgressChanged(double progress);
    void irImportProgressTextChanged(const QString &text);

private:
    void installHandlers();
    KnobHandler defaultHandler(const std::weak_ptr<VNKnobModel> &knob, int position,
                               const std::weak_ptr<VNModel> &model, bool listForm);
    void notifyLoaded();
    // The swap of a finished parse (UI thread).
    LoadOutcome install(const QByteArray &jsonText, CatalogueParseResultHolder &parsed);
    QList<VNModelPtr> filterByClassify(const VNModelCategory &category, const QString &classify) const;

    VNModelCategoryList m_categories;
    QList<VNUserIR> m_userIRList;
    double m_irImportProgress = 0.0;
    QString m_irImportProgressText;

    QString m_assetPath;
    QByteArray m_loadedText; // the text behind m_categories, to skip parsing it again
    QString m_lastError;
    QStringList m_lastWarnings;

    IrImportStarter m_irImportStarter;
    DeviceNameProvider m_deviceName;
    ChainProvider m_chain;
    KnobHandlerFactory m_handlerFactory;
};
