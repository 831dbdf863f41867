/*
 * Carries out the user's edits to the preset list and user IRs: an operation tests its location,
 * builds a small payload with PresetByteWriter and hands it to PresetEditOutbox. All writes go
 * through that one queue, so they leave in the order they were made, behind any edit still waiting
 * for a pause. They bypass writeEdit and so stay out of the record of own writes; copy and move
 * announce their payload through expectConfirmation instead. Choosing a preset also starts a
 * delayed fetch, which a later choice cancels through a shared counter.
 */
#include "model/preset/VNModelPresetControl.h"

#include "model/MessageAddress.h"
#include "model/ModelLog.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/VNModelPresetControl_editsSupport.h"
#include "usb_tools/VNLinkTiming.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

// Operations on the unit's stored presets and user IRs. Each adjusts the local
// list where the result is known in advance and writes one message; the unit's
// answers come back through the dispatcher.

namespace {
constexpr int kCount = VNModelPresetControl::kPresetCount;
constexpr int kNameSize = 17;
constexpr int kStyleSize = 10;
constexpr int kIrNameSize = 32;
// User IR i is known to the unit as id i + 30.
constexpr int kIrIdOffset = 30;
// Indices 0 to 49 therefore travel as ids 30 to 79.
constexpr int kIrCount = 50;
// The unit needs this long after an index change before it serves the preset.
constexpr int kSelectDelayMs = 200;

// Tests against the fixed preset count, not the length of presetList, which may be shorter. Code
// that indexes the list needs its own size check.
bool validLocation(int i)
{
    return i >= 0 && i < kCount;
}

QByteArray locationAndText(int location, const QString &text, int size)
{
    PresetByteWriter w;
    w.i32(location);
    w.text(text, size);
    return w.take();
}

// Only the latest selection is fetched once its delay has passed.
quint64 &selectGeneration()
{
    // One counter serves the whole program, so a selection through any controller outdates the
    // fetches still waiting.
    static quint64 g = 0;
    return g;
}
} // namespace

// Only the loaded preset's own name follows here; presetList is left as it is.
void VNModelPresetControl::savePreset(int location, const QString &name)
{
    if (!validLocation(location)) {
        qCDebug(lcModel) << "savePreset: no location" << location;
        return;
    }
    PresetEditOutbox::instance().write(MessageAddress::presetSave, locationAndText(location, name, kNameSize));
    if (location == index && currentPreset)
        currentPreset->info.name = name;
}

// Returns true even for a refused location, so the result does not tell whether anything was
// written. The list entry changes here only for the loaded preset; onPresetName stores a name for
// any location.
bool VNModelPresetControl::presetRename(int location, const QString &name)
{
    if (!validLocation(location)) {
        qCDebug(lcModel) << "presetRename: no location" << location;
        return true;
    }
    if (location == index && currentPreset) {
        currentPreset->info.name = name;
        if (location < presetList.size())
            presetList[location].name = name;
    }
    PresetEditOutbox::instance().write(MessageAddress::presetName, locationAndText(location, name, kNameSize));
    Q_EMIT localNotice(MessageAddress::presetName, 0, QByteArray());
    return true;
}

// Wraps at both ends: -1 selects the last preset and kPresetCount selects 0. The member index is
// not changed here, while scene goes back to 0 at once.
void VNModelPresetControl::changeCurretIndex(int location)
{
    if (location < 0)
        location = kCount - 1;
    else if (location > kCount - 1)
        location = 0;
    PresetByteWriter w;
    w.i32(location);
    PresetEditOutbox::instance().write(MessageAddress::currentPresetIndex, w.data());
    scene = 0;
    const quint64 generation = ++selectGeneration();
    // With two quick selections numbered 1 and 2, the first timer finds the counter at 2 and
    // requests nothing; only the second fetches. Passing this as context drops the timer if the
    // controller is destroyed first.
    QTimer::singleShot(VNLinkTiming::ms(kSelectDelayMs), this, [this, location, generation] {
        if (generation == selectGeneration())
            requestCurretPreset(location);
    });
}

void VNModelPresetControl::patchBindStyle(const QString &style, int location)
{
    if (!validLocation(location)) {
        qCDebug(lcModel) << "patchBindStyle: no location" << location;
        return;
    }
    if (location < presetList.size())
        presetList[location].patchType = style;
    PresetByteWriter w;
    w.i32(location);
    w.text(style, kStyleSize);
    PresetEditOutbox::instance().write(MessageAddress::presetStyle, w.data());
}

// The local list stays untouched; only the message goes out.
void VNModelPresetControl::deletePreset(int location)
{
    if (!validLocation(location)) {
        qCDebug(lcModel) << "deletePreset: no location" << location;
        return;
    }
    PresetByteWriter w;
    w.i32(location);
    PresetEditOutbox::instance().write(MessageAddress::presetDelete, w.data());
}

void VNModelPresetControl::copyPreset(int target, int source)
{
    if (!validLocation(target) || !validLocation(source)) {
        qCDebug(lcModel) << "copyPreset: no location" << target << source;
        return;
    }
    // Only a complete list is edited, which makes both checked locations valid indices.
    if (presetList.size() == kCount) {
        VNPresetListModel entry;
        entry.setpresetModel(presetList[source]);
        // The target keeps its own id, because movePreset finds the current preset again by id and
        // a duplicate could lead it to the wrong entry.
        entry.id = presetList[target].id;
        presetList[target] = entry;
    }
    PresetByteWriter w;
    w.i32(target);
    w.i32(source);
    // The unit confirms with the same payload; the copy is already made here.
    expectConfirmation(MessageAddress::presetCopy, w.data());
    PresetEditOutbox::instance().write(MessageAddress::presetCopy, w.data());
}

void VNModelPresetControl::movePreset(int newLocation, int oldLocation)
{
    if (!validLocation(newLocation) || !validLocation(oldLocation)) {
        qCDebug(lcModel) << "movePreset: no location" << newLocation << oldLocation;
        return;
    }
    if (presetList.size() == kCount) {
        // Remembered before the move, since the entries between the two locations shift and index
        // would then point at another preset.
        const int id = index >= 0 && index < presetList.size() ? presetList[index].id : -1;
        presetList.move(oldLocation, newLocation);
        if (oldLocation == index)
            index = newLocation;
        // Moving 5 to 2 pushes entries 2, 3 and 4 to 3, 4 and 5, so a current index of 3 is found
        // again at 4.
        for (int i = 0; i < presetList.size(); ++i) {
            if (presetList[i].id == id) {
                index = i;
                break;
            }
        }
    }
    // The new location goes first, the reverse of the argument order of QList::move above.
    PresetByteWriter w;
    w.i32(newLocation);
    w.i32(oldLocation);
    // The unit confirms with the same payload; the move is already made here.
    expectConfirmation(MessageAddress::presetMove, w.data());
    PresetEditOutbox::instance().write(MessageAddress::presetMove, w.data());
}

void VNModelPresetControl::deleteUserIr(int irIndex)
{
    qCDebug(lcModel).noquote() << "Delete User IR:" + QString::number(irIndex);
    // The range is tested before the offset is added, as an index of -1 would otherwise go out as
    // id 29.
    if (irIndex < 0 || irIndex >= kIrCount)
        return;
    PresetByteWriter w;
    w.i32(irIndex + kIrIdOffset);
    PresetEditOutbox::instance().write(MessageAddress::irDelete, w.data());
}

void VNModelPresetControl::renameUserIr(int irIndex, const QString &name)
{
    if (irIndex < 0 || irIndex >= kIrCount)
        return;
    PresetByteWriter w;
    w.i32(irIndex + kIrIdOffset);
    w.text(name, kIrNameSize);
    PresetEditOutbox::instance().write(MessageAddress::irRename, w.data());
}
