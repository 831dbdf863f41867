#include "model/preset/VNModelPresetControl.h"

#include "model/MessageAddress.h"
#include "model/ModelLog.h"
#include "model/global/GlobalDataStruct.h"
#include "model/global/VNGlobalEQModel.h"
#include "model/preset/PresetByteReader.h"
#include "model/preset/PresetLink.h"
#include "model/preset/UnitLayout.h"
#include "model/preset/WholeNumber.h"
#include "res/vn_functions.h"

#include <QDebug>

#include <algorithm>
#include <climits>

// Replies of the unit's global settings: inputs and outputs, USB audio, EQ,
// MIDI, EXP/CTRL jacks, display, the current preset index and the drum.

namespace {

bool isStage()
{
    return vn_functions::connectedDeviceName() == QLatin1String("Corvane II Stage");
}

} // namespace

bool VNModelPresetControl::bulkSettings(quint32 group, int count, QByteArrayView b)
{
    // Units with other firmware send fewer or more items: the items present
    // are stored, a short reply then ends as a range error (no notice), and
    // bytes past the items the editor keeps are ignored.
    const int present = int(std::min<qsizetype>(b.size(), count));
    for (int k = 1; k <= present; ++k)
        analysisData(group + quint32(k), b.sliced(k - 1, 1));
    return present == count;
}

bool VNModelPresetControl::onIoSettings(QByteArrayView b)
{
    // Stage units up to firmware 1.0.3 report 13 items.
    QString version = GlobalDataStruct::sharedInstance().firwareVersion;
    version.remove(QLatin1Char('V')).remove(QLatin1Char('B'));
    const bool older = isStage() && vn_functions::compareVersion(version, QStringLiteral("1.0.3")) != 1;
    return bulkSettings(MessageAddress::ioSettings, older ? 13 : 18, b);
}

bool VNModelPresetControl::onUsbAudioSettings(QByteArrayView b)
{
    return bulkSettings(MessageAddress::usbAudioSettings, 9, b);
}

bool VNModelPresetControl::onMidiSettings(QByteArrayView b)
{
    return bulkSettings(MessageAddress::midiSettings, 9, b);
}

bool VNModelPresetControl::onDisplaySettings(QByteArrayView b)
{
    return bulkSettings(MessageAddress::displaySettings, 13, b);
}

bool VNModelPresetControl::onSettingItem(QByteArrayView b)
{
    PresetByteReader r(b);
    const int v = r.i8();
    if (!r.ok())
        return false;
    if (int *field = GlobalDataStruct::sharedInstance().itemField(m_replyAddress))
        *field = v;
    return true;
}

bool VNModelPresetControl::onGlobalEqSettings(QByteArrayView b)
{
    // Whole reals only; trailing bytes that make no real are ignored.
    const int m = int(b.size() / 4);
    if (m < 1)
        return false;
    PresetByteReader r(b);
    const QList<double> reals = r.reals(m);
    if (!r.ok())
        return false;
    std::optional<qint64> out;
    if (m >= 2) {
        out = WholeNumber::fromReal(reals[m - 1], INT_MIN, INT_MAX);
        if (!out)
            return false;
    }
    auto &eq = VNGlobalEQModel::sharedInstance();
    eq.setEQSwitch(reals[0] == 1.0 ? 1 : 0, false);
    // A longer reply still ends with the output; values past the 31 EQ
    // indexes have no place and are not stored.
    for (int i = 1; i <= std::min(m - 2, int(VNGlobalEQModel::kValueCount)); ++i)
        eq.setEQValue(i - 1, reals[i], false);
    if (out) {
        eq.setEQOutput(int(*out), false);
    }
    return true;
}

bool VNModelPresetControl::onGlobalEqSwitch(QByteArrayView b)
{
    return PresetByteReader::oneInt32(b, [](int v) { VNGlobalEQModel::sharedInstance().setEQSwitch(v, false); });
}

bool VNModelPresetControl::onGlobalEqValue(QByteArrayView b)
{
    PresetByteReader r(b);
    const int i = r.i32();
    const double v = r.real();
    if (!r.ok() || i < 0 || i >= VNGlobalEQModel::kValueCount)
        return false;
    VNGlobalEQModel::sharedInstance().setEQValue(i, v, false);
    return true;
}

bool VNModelPresetControl::onGlobalEqOutput(QByteArrayView b)
{
    return PresetByteReader::oneInt32(b, [](int v) { VNGlobalEQModel::sharedInstance().setEQOutput(v, false); });
}

bool VNModelPresetControl::onGlobalEqReset(QByteArrayView b)
{
    qCDebug(lcModel).noquote() << "VN_CMD_CODE_ADDR_EQ_SWITCH: " + PresetByteReader::byteList(b);
    // The unit has reset its EQ; ask for the values rather than writing a reset
    // back, which could start an endless exchange.
    PresetLink::request(MessageAddress::globalEqSettings);
    return true;
}

bool VNModelPresetControl::onControllerSettings(QByteArrayView b)
{
    // The lists are stored one by one up to the first incomplete one, which
    // ends the handling as a range error.
    const int j = UnitLayout::current().expCtrlJackCount;
    auto &exp = GlobalDataStruct::sharedInstance().exp;
    PresetByteReader r(b);
    const QList<int> modes = r.u8s(j);
    if (!r.ok())
        return false;
    exp.expCtrlMode = modes;
    const QList<int> single = r.u8s(j);
    if (!r.ok())
        return false;
    exp.extFsSingle = single;
    const QList<int> dual = r.u8s(2 * j);
    if (!r.ok())
        return false;
    exp.extFsDual = dual;
    r.skip(3 * j);
    if (!r.ok())
        return false;
    if (r.remaining() > 0)
        exp.psFsClike = r.i8();
    return true;
}

namespace {
bool storeIndexed(QByteArrayView b, QList<int> &list)
{
    PresetByteReader r(b);
    const int i = r.i16();
    const int v = r.i16();
    if (!r.ok() || i < 0 || i >= list.size())
        return false;
    list[i] = v;
    return true;
}
} // namespace

bool VNModelPresetControl::onExpCtrlMode(QByteArrayView b)
{
    return storeIndexed(b, GlobalDataStruct::sharedInstance().exp.expCtrlMode);
}

bool VNModelPresetControl::onExtFsSingle(QByteArrayView b)
{
    return storeIndexed(b, GlobalDataStruct::sharedInstance().exp.extFsSingle);
}

bool VNModelPresetControl::onExtFsDual(QByteArrayView b)
{
    return storeIndexed(b, GlobalDataStruct::sharedInstance().exp.extFsDual);
}

bool VNModelPresetControl::onPatchFsFunction(QByteArrayView b)
{
    return PresetByteReader::oneInt32(b, [](int v) { GlobalDataStruct::sharedInstance().exp.psFsClike = v; });
}

bool VNModelPresetControl::onCurrentPresetIndex(QByteArrayView b)
{
    PresetByteReader r(b);
    const int v = r.i16();
    if (!r.ok() || v < 0 || v >= kPresetCount)
        return false;
    requestCurretPreset(v);
    return true;
}

bool VNModelPresetControl::onDrumSettings(QByteArrayView b)
{
    PresetByteReader r(b);
    const int sync = r.u8();
    const int volume = r.u8();
    const int bpm = r.i16();
    const int pattern = r.u8();
    const int play = r.u8();
    if (!r.ok())
        return false;
    auto &drum = GlobalDataStruct::sharedInstance().drum;
    drum.sync = sync;
    drum.volume = volume;
    drum.bpm = bpm;
    drum.pattern = pattern;
    drum.play = play;
    return true;
}

bool VNModelPresetControl::onDrumItem(QByteArrayView b)
{
    auto &drum = GlobalDataStruct::sharedInstance().drum;
    PresetByteReader r(b);
    const int v = m_replyAddress == MessageAddress::drumTempo ? r.i16() : r.i8();
    if (!r.ok())
        return false;
    switch (m_replyAddress) {
    case MessageAddress::drumSync: drum.sync = v; break;
    case MessageAddress::drumVolume: drum.volume = v; break;
    case MessageAddress::drumTempo: drum.bpm = v; break;
    case MessageAddress::drumPattern: drum.pattern = v; break;
    case MessageAddress::drumPlay: drum.play = v; break;
    default: break;
    }
    return true;
}
