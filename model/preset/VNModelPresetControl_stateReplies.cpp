/*
 * Takes in the unit's replies about its preset list, scene, modified flag, IR names and list
 * operations. A handler reads the payload and returns false if it is too short or holds an index
 * it cannot use. List and table replies are decoded in full before they replace anything, so a
 * damaged one leaves the old data in place. Results end up in members such as presetList, index
 * and scene, in GlobalDataStruct or the catalogue, or go out as signals. m_modifiedAsked ties the
 * save, content and flag handlers together.
 */
#include "model/preset/VNModelPresetControl.h"

#include "model/MessageAddress.h"
#include "model/ModelLog.h"
#include "model/global/GlobalDataStruct.h"
#include "model/preset/PresetByteReader.h"
#include "model/preset/PresetByteWriter.h"

#include <QDebug>

// Replies about the preset list, the unit's state, user IRs and list operations.

namespace {

constexpr int kCount = VNModelPresetControl::kPresetCount;

bool validPreset(int i)
{
    return i >= 0 && i < kCount;
}

// Reorders the list; the current index follows the entry it pointed at (by the
// unit's id, which moves with the entry).
template <typename Reorder>
void reorderKeepingCurrent(QList<VNPresetListModel> &list, int &index, Reorder reorder)
{
    // With index 3 on the entry with id 40, a move of that entry to the front makes index 0. This
    // relies on ids being unique, because the first match wins. If index lies outside the list, -1
    // is searched for, and index stays as it is when no entry has that id.
    const int id = index >= 0 && index < list.size() ? list[index].id : -1;
    reorder(list);
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].id == id) {
            index = i;
            break;
        }
    }
}

} // namespace

bool VNModelPresetControl::onPresetList(QByteArrayView b)
{
    constexpr int kIds = 2 * kCount;
    constexpr int kNames = 17 * kCount;
    constexpr int kAuthors = 20 * kCount;
    constexpr int kInfos = 50 * kCount;
    constexpr int kStyles = 10 * kCount;
    const qsizetype size = b.size();
    if (size < kIds + kNames)
        return false;
    // The reply does not say which blocks it holds; its size decides. Per preset, ids and names
    // take 19 bytes, authors end at 39 and infos at 89. A reply of 29 bytes per preset thus has
    // its styles at 19, one of 49 at 39, and one of 99 at 89.
    const bool hasAuthors = size >= kIds + kNames + kAuthors + 1;
    const bool hasInfos = size >= kIds + kNames + kAuthors + kInfos + 1;
    const qsizetype stylesAt = hasInfos ? kIds + kNames + kAuthors + kInfos
                                        : (hasAuthors ? kIds + kNames + kAuthors : kIds + kNames);
    const bool hasStyles = size > stylesAt;
    // A style block that is cut short means the reply is damaged: keep the old list.
    if (hasStyles && size - stylesAt < kStyles)
        return false;

    PresetByteReader r(b);
    const QList<int> ids = r.i16s(kCount);
    QList<VNPresetListModel> list(kCount);
    for (int i = 0; i < kCount; ++i) {
        list[i].id = ids[i];
        list[i].name = r.text(17);
    }
    if (hasAuthors) {
        for (int i = 0; i < kCount; ++i)
            list[i].author = r.text(20);
    }
    if (hasInfos) {
        for (int i = 0; i < kCount; ++i)
            list[i].info = r.text(50);
    }
    if (hasStyles) {
        r.skip(stylesAt - r.position());
        for (int i = 0; i < kCount; ++i)
            list[i].patchType = r.text(10);
    }
    if (!r.ok())
        return false;
    presetList = list;
    createAllModelListType();
    return true;
}

// Collects the distinct styles in order of first appearance: Rock, empty, Blues, Rock gives Rock,
// Blues. Once filled, the list is not rebuilt by later replies; while it is empty, the next preset
// list tries again.
void VNModelPresetControl::createAllModelListType()
{
    if (!presetStyleTypes.isEmpty())
        return;
    for (const VNPresetListModel &e : std::as_const(presetList)) {
        if (!e.patchType.isEmpty() && !presetStyleTypes.contains(e.patchType))
            presetStyleTypes << e.patchType;
    }
}

bool VNModelPresetControl::onCurrentScene(QByteArrayView b)
{
    PresetByteReader r(b);
    const int s = r.i16();
    // The second value is not used, but reading it makes a reply without it fail the check below.
    r.i16();
    if (!r.ok())
        return false;
    if (s >= 0 && s < layout().sceneCount) {
        scene = s;
    } else {
        // A scene the layout does not have falls back to 0 instead of being refused, so scene
        // stays usable as an index. showSyncForms follows in both cases, after scene is set.
        scene = 0;
        qCDebug(lcModel).noquote() << QStringLiteral("从下位机获取的 scene 出错,curretScene:") + QString::number(s);
    }
    showSyncForms();
    return true;
}

bool VNModelPresetControl::onPresetModified(QByteArrayView b)
{
    // Cleared before the payload is read, so that even a damaged answer lets presetContentReplied
    // ask again.
    m_modifiedAsked = false;
    return PresetByteReader::oneInt32(b, [this](int v) {
        if (currentPreset)
            currentPreset->change = v;
    });
}

bool VNModelPresetControl::onPresetSaved(QByteArrayView)
{
    // A save of the current preset clears the unit's flag; a save elsewhere
    // does not. The unit's answer tells which.
    askPresetModified();
    return true;
}

// Asks even if an earlier request is still open, because after a save the flag may have changed
// since. The mark is set before sending, so that an answer, however quick, finds it set and can
// clear it.
void VNModelPresetControl::askPresetModified()
{
    m_modifiedAsked = true;
    requestPersetStar();
}

void VNModelPresetControl::presetContentReplied()
{
    // A change to a preset the unit still counts as unchanged may be its first
    // edit; once the flag is set, further changes leave it as it is. One ask
    // at a time is enough.
    if (!currentPreset || currentPreset->change != 0 || m_modifiedAsked)
        return;
    askPresetModified();
}

bool VNModelPresetControl::onFirmwareVersion(QByteArrayView b)
{
    // Stored as sent, letters included. onIoSettings strips V and B from this text and chooses its
    // item count by it, so the version should be known before those settings arrive.
    GlobalDataStruct::sharedInstance().firwareVersion = PresetByteReader::decodeText(b);
    return true;
}

// The levels are read only to check the length and are not stored. Eight bytes pass as two values;
// from nine bytes on four values are required, so 12 bytes fail and 16 pass.
bool VNModelPresetControl::onMeterLevels(QByteArrayView b)
{
    PresetByteReader r(b);
    r.i32();
    r.i32();
    if (b.size() >= 9) {
        r.i32();
        r.i32();
    }
    return r.ok();
}

bool VNModelPresetControl::onMeterLevelsPair(QByteArrayView b)
{
    PresetByteReader r(b);
    r.i32();
    r.i32();
    return r.ok();
}

bool VNModelPresetControl::onDspOverload(QByteArrayView b)
{
    PresetByteReader r(b);
    const int v = r.i32();
    if (!r.ok())
        return false;
    qCDebug(lcModel).noquote() << "VN_DYNAMIC_DATA_SINGLE_OVERLOAD: " + PresetByteReader::byteList(b);
    Q_EMIT localNotice(MessageAddress::dspOverload, v, QByteArray());
    return true;
}

bool VNModelPresetControl::onAlgorithmTimes(QByteArrayView b)
{
    return loadAlgTime(b, 0);
}

// The payload is a run of blocks, each an int16 count followed by that many int16 times. With
// categoryIndex 0, the values 2, 10, 12, 1, 7 give category 0 the times 10 and 12 and category 1
// the time 7. An empty payload succeeds and stores nothing.
bool VNModelPresetControl::loadAlgTime(QByteArrayView bytes, int categoryIndex)
{
    // Read every block before storing any, so a damaged reply leaves the
    // table as it was.
    QList<QList<int>> blocks;
    PresetByteReader r(bytes);
    while (!r.atEnd()) {
        const int count = r.i16();
        if (!r.ok() || count < 0)
            return false;
        blocks << r.i16s(count);
        if (!r.ok())
            return false;
    }
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        // A block whose category has no name is skipped but still counts, so the blocks after it
        // keep their categories.
        const QString name = m_catalogue.categoryName ? m_catalogue.categoryName(categoryIndex + int(i)) : QString();
        if (!name.isEmpty() && m_catalogue.storeAlgTimes)
            m_catalogue.storeAlgTimes(name, blocks[i]);
    }
    return true;
}

bool VNModelPresetControl::onIrRename(QByteArrayView b)
{
    qCDebug(lcModel).noquote() << QStringLiteral("VN_CMD_CODE_RENAME_IR: 预设重命名完成");
    // The length has to be given: without it the text would end at the first zero byte and only
    // one of the four bytes would be kept.
    QByteArray data("\x02\x00\x00\x04", 4);
    data.append(b.toByteArray());
    Q_EMIT operate(MessageAddress::irRename, data);
    return true;
}

bool VNModelPresetControl::onIrNames(QByteArrayView b)
{
    constexpr int kNameSize = 32;
    if (b.size() % kNameSize != 0)
        return false;
    QStringList names;
    for (qsizetype at = 0, g = 0; at < b.size(); at += kNameSize, ++g) {
        const QByteArrayView group = b.sliced(at, kNameSize);
        // A first byte of 255 marks a field without a name. The place number counts from 1, so
        // such a field at byte 64 becomes "User IR 3".
        names << (static_cast<uchar>(group[0]) == 255 ? QStringLiteral("User IR %1").arg(g + 1)
                                                      : PresetByteReader::decodeText(group));
    }
    for (const QString &n : std::as_const(names))
        qCDebug(lcModel).noquote() << "recevie IR name list data:" + n;
    // The catalogue is updated before the signal, so a receiver that looks there finds the new
    // names.
    if (m_catalogue.setUserIrNames)
        m_catalogue.setUserIrNames(names);
    Q_EMIT userIrNamesChanged(names);
    return true;
}

bool VNModelPresetControl::onPresetSwap(QByteArrayView b)
{
    PresetByteReader r(b);
    const int a = r.i32();
    const int c = r.i32();
    if (!r.ok() || !validPreset(a) || !validPreset(c))
        return false;
    // Without a complete list there is nothing to reorder, yet the reply itself was valid. With
    // one, the checks above also keep a and c inside the list.
    if (presetList.size() != kCount)
        return true;
    reorderKeepingCurrent(presetList, index, [a, c](auto &list) { list.swapItemsAt(a, c); });
    return true;
}

bool VNModelPresetControl::onPresetCopy(QByteArrayView b)
{
    PresetByteReader r(b);
    const int des = r.i32();
    const int src = r.i32();
    if (!r.ok() || !validPreset(des) || !validPreset(src))
        return false;
    // first(8) needs eight bytes, which the two int32 reads have already proved to be there.
    if (consumeConfirmation(MessageAddress::presetCopy, b.first(8)))
        return true;
    if (presetList.size() != kCount)
        return true;
    VNPresetListModel entry;
    entry.setpresetModel(presetList[src]);
    // The target keeps its own id. Taking over the source's would put the same id in the list
    // twice, and reorderKeepingCurrent could then follow the wrong entry.
    entry.id = presetList[des].id;
    entry.patchType.clear();
    presetList[des] = entry;
    return true;
}

bool VNModelPresetControl::onPresetMove(QByteArrayView b)
{
    PresetByteReader r(b);
    const int to = r.i32();
    const int from = r.i32();
    if (!r.ok() || !validPreset(to) || !validPreset(from))
        return false;
    if (consumeConfirmation(MessageAddress::presetMove, b.first(8)))
        return true;
    if (presetList.size() != kCount)
        return true;
    // The payload names the target first, but move takes the origin first. Moving 2 to 5 shifts
    // entries 3..5 down by one, so an index of 4 becomes 3.
    reorderKeepingCurrent(presetList, index, [from, to](auto &list) { list.move(from, to); });
    return true;
}

bool VNModelPresetControl::onHeartbeat(QByteArrayView)
{
    GlobalDataStruct::sharedInstance().heartbeatAck = true;
    return true;
}

bool VNModelPresetControl::onOperationResult(QByteArrayView b)
{
    // The acknowledged index may be missing; address and result may not.
    if (b.size() < 8)
        return false;
    // The bytes go on undecoded, so a receiver must check the length itself before it reads the
    // index.
    Q_EMIT operate(MessageAddress::operationResult, b.toByteArray());
    return true;
}
