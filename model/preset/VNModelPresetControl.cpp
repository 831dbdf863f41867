/*
 * Holds the state of the controller: it swaps the current preset, answers bounds-checked reads of
 * it, and tracks where it was loaded from. Reads go straight to the lists in currentPreset and
 * return -1 or 0.0 when there is no preset or an argument is out of range. Applying a preset or
 * disconnecting resets the bookkeeping of own writes before changed() is emitted, so listeners see
 * a consistent state.
 */
#include "model/preset/VNModelPresetControl.h"

#include "model/preset/PresetDeviceBridge.h"
#include "model/preset/UnitLayout.h"

VNModelPresetControl &VNModelPresetControl::sharedInstance()
{
    static VNModelPresetControl *instance = new VNModelPresetControl();
    return *instance;
}

VNModelPresetControl::VNModelPresetControl(QObject *parent) : QObject(parent)
{
    PresetDeviceBridge::install(*this);
}

PresetLayout VNModelPresetControl::layout() const
{
    return UnitLayout::current();
}

bool VNModelPresetControl::validScene(int s) const
{
    if (!currentPreset)
        return false;
    // The unit's layout and the preset's own lists are both checked, because the lists were sized
    // separately and an index must fit all of them.
    return s >= 0 && s < layout().sceneCount && s < currentPreset->scene.empty.size()
           && s < currentPreset->scene.patchVol.size() && s < currentPreset->scene.patchTempo.size();
}

bool VNModelPresetControl::validSlot(int slotId) const
{
    if (!currentPreset)
        return false;
    const auto &sl = currentPreset->slot;
    return slotId >= 0 && slotId < layout().slotCount && slotId < sl.mod.size() && slotId < sl.alg.size();
}

int VNModelPresetControl::getAlgIDWithSlotID(int slotId) const
{
    if (!currentPreset || slotId < 0 || slotId >= currentPreset->slot.alg.size())
        return -1;
    return currentPreset->slot.alg[slotId];
}

// Maps a chain position to the slot id stored there; the other accessors take that id, not the
// position.
int VNModelPresetControl::getSlotID(int position) const
{
    if (!currentPreset || position < 0 || position >= currentPreset->slot.seq.size())
        return -1;
    return currentPreset->slot.seq[position];
}

int VNModelPresetControl::getCategoryIDWithSlotID(int slotId) const
{
    if (!currentPreset || slotId < 0 || slotId >= layout().slotCount || slotId >= currentPreset->slot.mod.size())
        return -1;
    return currentPreset->slot.mod[slotId];
}

double VNModelPresetControl::getAlgParamValue(int sceneIndex, int slotId, int parameter) const
{
    if (!currentPreset || slotId < 0 || parameter < 0 || parameter >= kParamsPerSlot)
        return 0.0;
    // With 10 slots, slot 2 and parameter 3 give p = 2 * 25 + 3 = 53; if scene 1 is the one shown,
    // at = 1 * 10 * 25 + 53 = 303.
    const int p = slotId * kParamsPerSlot + parameter;
    const int shown = getActualShowSceneIndexWithIndex(sceneIndex, 3, p);
    const qsizetype at = qsizetype(shown) * layout().slotCount * kParamsPerSlot + p;
    const auto &params = currentPreset->scene.effectSlotAlgroParam;
    return at >= 0 && at < params.size() ? params[at] : 0.0;
}

// Takes ownership of the preset even when it returns false. The index may lie beyond a list that
// is still short or empty; then no name is updated and the loaded id is -1.
bool VNModelPresetControl::applyPreset(std::unique_ptr<VNModelPreset> preset, int presetIndex)
{
    if (!preset || presetIndex < 0 || presetIndex >= kPresetCount)
        return false;
    if (presetIndex < presetList.size())
        presetList[presetIndex].name = preset->info.name;
    if (currentPreset)
        preset->change = currentPreset->change;
    index = presetIndex;
    m_loadedIndex = presetIndex;
    m_loadedId = presetIndex < presetList.size() ? presetList[presetIndex].id : -1;
    // These belong to the replaced preset; left in place, a later rebuild could put its contents
    // over the new one.
    m_ownWrites.clear();
    m_unitPreset.reset();
    m_rebuildDue = false;
    resetScene();
    currentPreset = std::move(preset);
    // Works on currentPreset, so it must follow the move, and it comes before changed() so that
    // views read the restored forms.
    showSyncForms();
    Q_EMIT changed();
    return true;
}

void VNModelPresetControl::showSyncForms()
{
    if (currentPreset && m_catalogue.restoreSyncDisplay)
        m_catalogue.restoreSyncDisplay(*currentPreset);
}

// Looks for the entry by id: a preset loaded at 4 whose entry now sits at 9 gives 9. If no entry
// has the id, the old place is returned.
int VNModelPresetControl::loadedPresetIndex() const
{
    if (!currentPreset || m_loadedIndex < 0)
        return -1;
    if (m_loadedIndex < presetList.size() && presetList[m_loadedIndex].id == m_loadedId)
        return m_loadedIndex;
    for (int i = 0; i < presetList.size(); ++i)
        if (presetList[i].id == m_loadedId)
            return i;
    return m_loadedIndex;
}

void VNModelPresetControl::clearForDisconnect()
{
    currentPreset.reset();
    m_loadedIndex = -1;
    m_loadedId = -1;
    index = 0;
    presetList.clear();
    m_expectedConfirmations.clear();
    m_ownWrites.clear();
    m_modifiedAsked = false;
    m_unitPreset.reset();
    m_rebuildDue = false;
    Q_EMIT changed();
}

void VNModelPresetControl::expectConfirmation(quint32 address, const QByteArray &payload)
{
    // A unit that never confirms must not make the list grow for ever.
    if (m_expectedConfirmations.size() >= 64)
        m_expectedConfirmations.removeFirst();
    m_expectedConfirmations.append({address, payload});
}

bool VNModelPresetControl::consumeConfirmation(quint32 address, QByteArrayView payload)
{
    for (qsizetype i = 0; i < m_expectedConfirmations.size(); ++i) {
        const auto &[a, p] = m_expectedConfirmations[i];
        // A reply may be longer than the stored payload: 01 02 matches 01 02 00. An empty payload
        // would be a prefix of everything, so it never matches. One reply uses up one entry, even
        // among duplicates.
        if (a == address && payload.startsWith(p) && p.size() > 0) {
            m_expectedConfirmations.removeAt(i);
            return true;
        }
    }
    return false;
}

// Unlike a disconnect, this also resets the scene, selection and copied index, and emits no
// signal. The catalogue hooks stay installed.
void VNModelPresetControl::resetForTest()
{
    m_loadedIndex = -1;
    m_loadedId = -1;
    index = 0;
    scene = 0;
    selectModelIndex = 0;
    copiedPresetIndex = -1;
    currentPreset.reset();
    presetList.clear();
    presetStyleTypes.clear();
    m_expectedConfirmations.clear();
    m_ownWrites.clear();
    m_modifiedAsked = false;
    m_unitPreset.reset();
    m_rebuildDue = false;
}
