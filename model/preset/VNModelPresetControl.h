#pragma once

#include "model/preset/PresetLayout.h"
#include "model/preset/PresetLink.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNPresetListModel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

// The one controller of the current preset, scene, selected chain position and
// the 300-entry preset list. Every reply of the unit passes through
// analysisData before any page hears of it.
//
// The class is spread over several files along its seams:
//   VNModelPresetControl.cpp                  state, read accessors, applying a preset
//   VNModelPresetControl_requests.cpp         the requests that ask the unit for its state
//   VNModelPresetControl_dispatch.cpp         analysisData and the table of reply handlers
//   VNModelPresetControl_presetReplies.cpp    replies about the current preset's contents
//   VNModelPresetControl_settingsReplies.cpp  global settings, EQ, jacks, drum
//   VNModelPresetControl_stateReplies.cpp     preset list, unit state, IRs, list operations
//   VNModelPresetControl_stores.cpp           scene-follow rules and slot stores shared
//                                             by the replies and the user's edits
//   VNModelPresetControl_ownWrites.cpp        the editor's own writes until the unit
//                                             confirms them
// The user's edit operations live in files of their own and declare themselves
// in the "Edit operations" section below.
class VNModelPresetControl : public QObject
{
    Q_OBJECT

public:
    static VNModelPresetControl &sharedInstance();

    static constexpr int kPresetCount = 300;
    static constexpr int kParamsPerSlot = 25;

    // ---- State --------------------------------------------------------------
    int index = 0;             // current preset 0..299
    int scene = 0;             // current scene
    int selectModelIndex = 0;  // selected chain position in the editor
    int copiedPresetIndex = -1;
    std::unique_ptr<VNModelPreset> currentPreset;
    QList<VNPresetListModel> presetList;
    QStringList presetStyleTypes;

    // ---- Read accessors -----------------------------------------------------
    void resetScene() { scene = 0; }
    int getAlgIDWithSlotID(int slotId) const;
    double getAlgParamValue(int scene, int slotId, int parameter) const;
    int getSlotID(int position) const;
    int getCategoryIDWithSlotID(int slotId) const;
    // Drops the current preset and the list (the unit went away).
    void clearForDisconnect();

    // Makes `preset` the current preset at `index`; the unsaved-changes flag
    // passes over from the preset it replaces. `index` must be 0..299.
    bool applyPreset(std::unique_ptr<VNModelPreset> preset, int index);
    // Where the current preset was loaded from: the place of the last preset
    // applied (following its entry when the list is reordered), unlike `index`,
    // which moves as soon as another preset is asked for. -1 with none loaded.
    int loadedPresetIndex() const;

    // ---- Device requests ----------------------------------------------------
    void requestSoftState();
    void requestCurretIndex();
    void requestCurretPreset(int i);
    void requestPresetWithIndex(int i);
    void requesetCurretScene();
    void startLoadPresetList();
    void requestFirwareVersion();
    void requestDrumSettings();
    void requestPersetStar();
    void requestUserIrNameList();
    void requestAlgTimes();
    void requestFSSettings();
    void getSlotTimeData(int slotId);
    void requestPresetExportWithIndex(int i);

    // ---- Reply dispatcher ---------------------------------------------------
    enum class Reply {
        Handled,   // the model took the reply (or it needs nothing)
        Unhandled, // no handler has the address; still announced to the pages
        Refused,   // malformed or out of range: the model is unchanged, no notice
    };
    Reply analysisData(quint32 address, QByteArrayView bytes);
    // Whether the caller should announce the reply to the pages.
    static bool announce(Reply r) { return r != Reply::Refused; }

    // Splits a DSP cost reply into per-category lists and hands them on.
    bool loadAlgTime(QByteArrayView bytes, int categoryIndex = 0);

    // Replies a user action has already applied locally: the next confirmation
    // from the unit with the same address and payload is not applied again.
    void expectConfirmation(quint32 address, const QByteArray &payload);

    // ---- Scene-follow rules and slot stores (no message is sent) ------------
    bool getSceneFollow(int scene, int kind, int index) const;
    int getActualShowSceneIndexWithIndex(int scene, int kind, int index) const;
    void setSceneFollow(int scene, int kind, int index);
    void changeSceneToNotEmpty(int scene, int kind, int index);
    void resetSlotFollow(int slotId);
    void copySlotFollow(int fromSlotId, int toSlotId);
    int getAlgParamStartIndex(int scene, int slotId, int parameter) const;
    bool setCategoryID(int slotId, int category);
    bool setAlgIDWithSlotID(int slotId, int algorithmId);
    // Stores the state; with send, writes the scene's states to the unit.
    bool setModelSwitch(int scene, int slotId, int on, bool send);
    void setAlgParamValueWithScene(int scene, int slotId, int parameter, double value);
    void changePresetSelectParams(int scene, int slotId, const QList<double> &params);
    bool parseSlot(int fromSlotId, int toSlotId);
    bool parseSlotData(int slotId, int category, int state, int algorithmId, const QList<double> &params,
                       bool send = true);
    // Clears the slot at a chain position / with a slot id in `scene`, without a message.
    bool deleteSlotDataWithOutSenc(int scene, int position);
    bool clearSlotWithoutSend(int scene, int slotId);
    void setExpControlAllParam(int pedal, int target, int value, int parameter);
    bool setExpRange(int pedal, int target, double min, double max, double curve, bool send);
    bool setCtrlsSetting(int ctrl, QByteArrayView bytes);

    // ---- Edit operations (user edits that write to the unit) ----------------
    // >>> Preset edits, assignments, routing and list operations (the
    // VNModelPresetControl_edits/_scenes/_routing/_assign/_listOps files).
    // Writes of these edits leave in call order; a pause that the unit needs
    // between two writes holds later writes back instead of the UI thread.

    // Slot and model edits.
    int getCurretCategoryID() const;
    int getCurretCategoryID(int specifyId) const;
    int getCurretAlgID() const;
    int getCurretAlgID(int specifyId) const;
    int getModelSwitch(int scene, int slotId) const;
    int IRSlotNum() const;
    // The selected chain position; tells the chain views, sends nothing.
    void setSelectModelIndex(int position);
    void setSelectModel(int slotId, int category, int algorithmId);
    bool setCurretAlgID(int category, int algorithmId);
    void setDefaultParamWithAlgID(int scene, int slotId, int algorithmId);
    void setCurretAlgWithMsg(int slotId, int category, int algorithmId);
    void setCurretAlgStateWithScene(int scene, const QList<int> &states);
    void algKnobChangeValue(int parameter, double value);
    void algKnobChangeSyncValue(int category, int algorithmId, int knobId, double value);
    void algKnobChangeSyncValueWithSlotID(int category, int slotId, int algorithmId, int knobId, double value);
    bool deleteSlotData(int scene, int position);
    void effectChainReorder(int from, int to, bool swap);
    // The catalogue the edits consult (the shared one unless a test sets another).
    static void setEditCatalogue(class VNModelManagerCenter *catalogue);
    // True while a write of these edits waits for its pause to pass.
    bool editWritesPending() const;
    // True while an own write (an edit's or a drum value's) waits for the
    // unit's confirmation.
    bool hasOwnWritesOnTheirWay() const { return !m_ownWrites.isEmpty(); }
    // Drops waiting writes (the unit went away).
    void dropPendingEditWrites();
    // Stores a drum machine value (drumSync .. drumPlay) in the global mirror
    // and writes it at once; its late confirmation never shows an older value
    // over a newer one. False, with the mirror as it was, when the value does
    // not fit the item or no unit took the write.
    bool writeDrumItem(quint32 address, int value);

    // Scenes.
    int getActualShowSceneIndex(int kind, int index) const;
    void changeScene(int scene);
    void setVol(double volume);
    int getVol() const;
    void setBpmWithInt(int tempo);
    int getBpm() const;

    // Routing of the current preset.
    bool setInputSource(int chain, int source, bool send);
    bool setOutputSource(int chain, int source, bool send);
    bool setInputSourceParam(int chain, int k, double value, bool send);
    bool setOutputSourceParam(int chain, int k, double value, bool send);
    double getInputSourceParam(int chain, int k) const;
    double getOutputSourceParam(int chain, int k) const;
    bool setSplitNodeAddr(int position, bool send);
    bool setMixNodeAddr(int position, bool send);
    bool setSplitMode(int mode);
    bool setSplitNodeParam(int i, double value, bool send);
    bool setMixNodeParam(int i, double value, bool send);
    double getSplitNodeParam(int i) const;
    double getMixNodeParam(int i) const;
    bool hasInputB() const;
    void setEffectData(int id);
    void setUserTmplate(int slot, const QString &name);
    void getUserTemplateList();

    // Footswitch, quick-knob, expression and CTRL assignments.
    bool setFSSettings(int footswitch, const QString &functionName);
    void setQKnobTarget(int knob, int target);
    void setQKnobParam(int knob, int parameter);
    void resetQknobTarget(int target);
    void setExpTarget(int pedal, int control, int target);
    void setExpCtrlParam(int pedal, int control, int target, int parameter);
    double getExpRangeValue(int pedal, int control, int which) const;
    void setCtrlSetting(int ctrl, int slotId, int value);
    bool getCtrlSwitch(int ctrl, int slotId) const;

    // Preset list operations.
    void savePreset(int location, const QString &name);
    bool presetRename(int location, const QString &name);
    void changeCurretIndex(int location);
    void patchBindStyle(const QString &style, int location);
    void deletePreset(int location);
    void copyPreset(int target, int source);
    void movePreset(int newLocation, int oldLocation);
    void deleteUserIr(int irIndex);
    void renameUserIr(int irIndex, const QString &name);
    // <<< end of preset edits

    // ---- Catalogue seam -----------------------------------------------------
    // What the controller needs of the effect catalogue; the catalogue installs
    // these. Unset hooks do nothing.
    struct CatalogueHooks
    {
        // The catalogue's name of the category at a position of the DSP cost reply.
        std::function<QString(int categoryIndex)> categoryName;
        std::function<void(const QString &category, const QList<int> &costs)> storeAlgTimes;
        std::function<void(const QStringList &names)> setUserIrNames;
        // A preset became current: restore the tempo-sync display of its switch knobs.
        std::function<void(const VNModelPreset &preset)> restoreSyncDisplay;
        // A slot got a new model from the unit: its sync partners leave sync mode.
        std::function<void(int category, int algorithmId)> resetSyncPartners;
        // A parameter of a slot changed on the unit (searchSync with store).
        std::function<void(int slotId, int parameter, double value)> searchSync;
    };
    void setCatalogueHooks(CatalogueHooks hooks) { m_catalogue = std::move(hooks); }

    // Back to a fresh controller (tests).
    void resetForTest();

Q_SIGNALS:
    // Something a view shows changed.
    void changed();
    void presetExport(int index, const QByteArray &data);
    void slotTime(int slotId, double time);
    void operate(int code, const QByteArray &data);
    // A notice the dispatcher fires itself, besides the caller's notice of the reply.
    void localNotice(quint32 address, int status, const QByteArray &data);
    void userIrNamesChanged(const QStringList &names);

private:
    // (loadedPresetIndex) the place and list id of the last preset applied.
    int m_loadedIndex = -1;
    int m_loadedId = -1;

    explicit VNModelPresetControl(QObject *parent = nullptr);

    struct OwnWrite;
    using Handler = bool (VNModelPresetControl::*)(QByteArrayView);
    struct HandlerEntry
    {
        Handler handler;
        bool needsPreset;
    };
    static const QHash<quint32, HandlerEntry> &handlers();
    bool consumeConfirmation(quint32 address, QByteArrayView payload);
    // The editor's own writes of preset edits, remembered from the moment
    // they are made until the unit confirms them. The mirror applies an edit
    // when it is made, so the unit's confirmation of it carries nothing new:
    // applied late, after newer edits, it would overwrite them.
    void writeEdit(quint32 address, const QByteArray &payload);
    void writeEditAfterPause(int pauseMs, quint32 address, const QByteArray &payload);
    // Records a write that has not left yet; its id.
    quint64 holdOwnWrite(quint32 address, const QByteArray &payload, bool direct);
    // The write left for the library: it takes its place on the wire, and the
    // packet it replaced in the send queue, if any, leaves the record.
    void ownWriteLeft(quint64 id, const PresetLink::Sent &sent);
    // Called by every edit that writes, before it changes the mirror: with no
    // write of the editor on its way, the mirror is what the unit holds, and a
    // copy of it is kept as the unit's preset until they are all confirmed.
    void keepUnitPreset();
    bool presetWritesPending() const;
    // The reply confirms the oldest own write on its way when it is aimed at
    // the same target with that write's bytes; the write leaves the record
    // into `confirmed`. Otherwise it confirms nothing.
    bool takeConfirmedWrite(quint32 address, QByteArrayView payload, OwnWrite *confirmed = nullptr);
    // After a drum value or record from the unit, the drum writes still on their way
    // are applied again: the unit applies them after it.
    void reapplyPendingDrumWrites();
    bool applyReply(quint32 address, QByteArrayView payload);
    // Puts the tempo-sync partner knobs in the form the current scene's
    // switches give them.
    void showSyncForms();
    // The partner knob a tempo-sync switch of the slot moves, in the current scene.
    void storeSyncPartner(int slotId, int parameter, double value);
    bool storeSourceParamReply(QByteArrayView b, bool input);
    bool storeSceneValue(QByteArrayView b, int kind, QList<int> &values);
    // Stores a scene's N slot states by the unit's rule: a slot whose state
    // changes, or differs from scene 0's, holds its own state from then on.
    void storeSceneStates(int scene, const QList<int> &states);
    bool validScene(int s) const;
    bool validSlot(int slotId) const;
    PresetLayout layout() const;

    // Replies about the current preset.
    bool onPresetData(QByteArrayView b);
    bool onPresetTransfer(QByteArrayView b);
    bool onPresetName(QByteArrayView b);
    bool onPresetStyle(QByteArrayView b);
    bool onQuickKnobAssign(QByteArrayView b);
    bool onFootswitchSettings(QByteArrayView b);
    bool onFootswitchFunctions(QByteArrayView b);
    bool onChainOrder(QByteArrayView b);
    bool onSlotModel(QByteArrayView b);
    bool onSlotParam(QByteArrayView b);
    bool onSlotFull(QByteArrayView b);
    bool onChainInputSource(QByteArrayView b);
    bool onChainOutputSource(QByteArrayView b);
    bool onChainInputParam(QByteArrayView b);
    bool onChainOutputParam(QByteArrayView b);
    bool onSplitNodePosition(QByteArrayView b);
    bool onMixNodePosition(QByteArrayView b);
    bool onSplitMode(QByteArrayView b);
    bool onMixMode(QByteArrayView b);
    bool onSplitNodeParam(QByteArrayView b);
    bool onMixNodeParam(QByteArrayView b);
    bool onRoutingSummary(QByteArrayView b);
    bool onExpSettings(QByteArrayView b);
    bool onExpTarget(QByteArrayView b);
    bool onExpRange(QByteArrayView b);
    bool onExpItem04(QByteArrayView b);
    bool onCtrlSwitches(QByteArrayView b);
    bool onSceneVolume(QByteArrayView b);
    bool onSceneTempo(QByteArrayView b);
    bool onSceneSlotStates(QByteArrayView b);
    bool onSceneSlotParams(QByteArrayView b);
    bool onSlotCopy(QByteArrayView b);
    bool onSlotClear(QByteArrayView b);
    bool onSlotData(QByteArrayView b);
    bool onSlotDspTime(QByteArrayView b);
    bool onTemplateData(QByteArrayView b);
    bool onUserTemplateAck(QByteArrayView b);
    bool onIgnored(QByteArrayView b);
    bool onUserTemplateNames(QByteArrayView b);

    // Global settings.
    bool onIoSettings(QByteArrayView b);
    bool onUsbAudioSettings(QByteArrayView b);
    bool onMidiSettings(QByteArrayView b);
    bool onDisplaySettings(QByteArrayView b);
    bool onSettingItem(QByteArrayView b);
    bool onGlobalEqSettings(QByteArrayView b);
    bool onGlobalEqSwitch(QByteArrayView b);
    bool onGlobalEqValue(QByteArrayView b);
    bool onGlobalEqOutput(QByteArrayView b);
    bool onGlobalEqReset(QByteArrayView b);
    bool onControllerSettings(QByteArrayView b);
    bool onExpCtrlMode(QByteArrayView b);
    bool onExtFsSingle(QByteArrayView b);
    bool onExtFsDual(QByteArrayView b);
    bool onPatchFsFunction(QByteArrayView b);
    bool onCurrentPresetIndex(QByteArrayView b);
    bool onDrumSettings(QByteArrayView b);
    bool onDrumItem(QByteArrayView b);
    bool bulkSettings(quint32 group, int count, QByteArrayView b);

    // Preset list, unit state, IRs, list operations.
    bool onPresetList(QByteArrayView b);
    bool onCurrentScene(QByteArrayView b);
    bool onPresetModified(QByteArrayView b);
    bool onPresetSaved(QByteArrayView b);
    // The unsaved-changes flag is the unit's: asked for again whenever it may
    // have changed, for a unit that only answers and never announces it.
    void askPresetModified();
    void presetContentReplied();
    bool m_modifiedAsked = false; // an ask after an edit waits for its answer
    bool onFirmwareVersion(QByteArrayView b);
    bool onMeterLevels(QByteArrayView b);
    bool onMeterLevelsPair(QByteArrayView b);
    bool onDspOverload(QByteArrayView b);
    bool onAlgorithmTimes(QByteArrayView b);
    bool onIrRename(QByteArrayView b);
    bool onIrNames(QByteArrayView b);
    bool onPresetSwap(QByteArrayView b);
    bool onPresetCopy(QByteArrayView b);
    bool onPresetMove(QByteArrayView b);
    bool onHeartbeat(QByteArrayView b);
    bool onOperationResult(QByteArrayView b);
    void createAllModelListType();

    quint32 m_replyAddress = 0; // address of the reply being handled
    QList<QPair<quint32, QByteArray>> m_expectedConfirmations;
    struct OwnWrite
    {
        quint64 id = 0;
        quint32 address = 0;
        QByteArray payload;
        // A drum write, straight to the library rather than through the edit
        // outbox: no part of the preset.
        bool direct = false;
        // Still in the edit outbox: it has not left for the library.
        bool held = true;
        // The library's sequence number once it left (-1 when the road does not tell).
        int sequence = -1;
        // Replies matching newer writes seen while this one waits.
        int passed = 0;
    };
    // Applies an own write to the current preset as the unit applies it.
    void applyOwnWrite(const OwnWrite &w);
    // Runs `f` with the unit's preset and scene in place of the mirror's.
    void onUnitPreset(const std::function<void()> &f);
    // The mirror again: the unit's preset with the own writes still on their
    // way applied on top, in the order they were made.
    void rebuildMirror();
    // rebuildMirror at the next turn of the event loop, or at the next reply
    // about the preset, whichever comes first.
    void rebuildMirrorSoon();
    bool m_rebuildDue = false;
    // The stores of a model choice for a slot in a scene, without a write.
    void storeModelChoice(int sceneIndex, int slotId, int category, int algorithmId, int on = 1);
    // The unit's clearing of a slot by a model write without a model.
    void storeSlotCleared(int sceneIndex, int slotId, int category, int algorithmId, int on);
    // The unit's range of a pedal entry whose target or parameter changed.
    void storeExpTarget(int pedal, int control, int target, int parameter);
    QList<OwnWrite> m_ownWrites;
    quint64 m_lastOwnWriteId = 0;
    // The preset and the scene as the unit holds them, from the replies heard,
    // while own writes are on their way (null otherwise).
    std::unique_ptr<VNModelPreset> m_unitPreset;
    int m_unitScene = 0;
    CatalogueHooks m_catalogue;
};
