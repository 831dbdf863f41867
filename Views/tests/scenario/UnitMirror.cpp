/*
 * Compares what the simulated unit holds with the editor's own model objects and turns
 * disagreements into readable lines. take() copies the unit's state into a UnitSide in one
 * withState call; the compare functions then set that copy against the live singletons (preset
 * control, IR list, global settings, EQ) and append to one QStringList. The unit's edit buffer
 * goes through the editor's own preset parser first, so both sides are compared field by field as
 * the same type. differences() picks the comparisons by the bits of its mask, and dump() prints
 * both sides around that result.
 */
#include "UnitMirror.h"

#include <QTextStream>

#include <cmath>

#include "VirtualUnit.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/global/GlobalDataStruct.h"
#include "model/global/VNGlobalEQModel.h"
#include "model/preset/PresetLayout.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"

namespace UnitMirror {
namespace {

VNModelPresetControl& ctl() { return VNModelPresetControl::sharedInstance(); }

QString q(const std::string& s) { return QString::fromStdString(s); }

// Finds the first index where two lists part and describes it; empty text when they are equal.
// Past the end of the shorter list "-" stands for the value: unit {1,2} against mirror {1,2,7}
// gives i = 2 and "first at 2: unit - mirror 7 (sizes 2/3)". Later differences are not listed.
template <class L>
QString firstDifference(const L& unit, const L& mirror)
{
    qsizetype i = 0;
    while (i < unit.size() && i < mirror.size() && unit[i] == mirror[i])
        ++i;
    if (i == unit.size() && i == mirror.size())
        return {};
    QString u = i < unit.size() ? QString::number(unit[i]) : QStringLiteral("-");
    QString m = i < mirror.size() ? QString::number(mirror[i]) : QStringLiteral("-");
    return QStringLiteral("first at %1: unit %2 mirror %3 (sizes %4/%5)")
        .arg(i).arg(u, m).arg(unit.size()).arg(mirror.size());
}

// A copy of the unit's side at one moment. The comparisons work on it after withState has
// returned, so they hold no reference into the unit.
struct UnitSide {
    std::string variant;
    int currentPreset = 0, currentScene = 0;
    vu::Bytes edit;
    std::vector<std::string> names;
    std::vector<std::string> irs;
    std::vector<uint8_t> io, usbAudio, midi, display;
    std::array<float, vu::UnitState::kEqBands> eq{};
    int eqSwitch = 0, eqOutput = 0;
};

UnitSide take(vu::VirtualUnit& unit)
{
    return unit.withState([&](vu::UnitState& s) {
        UnitSide u;
        u.variant = s.layout.name;
        u.currentPreset = s.currentPreset;
        u.currentScene = s.currentScene;
        u.edit = s.edit.toStream(s.layout);
        for (const vu::UnitPreset& p : s.presets)
            u.names.push_back(p.name);
        u.irs = s.userIrNames;
        u.io = s.io;
        u.usbAudio = s.usbAudio;
        u.midi = s.midi;
        u.display = s.display;
        u.eq = s.eq;
        u.eqSwitch = s.eqSwitch;
        u.eqOutput = s.eqOutput;
        return u;
    });
}

void comparePreset(const UnitSide& u, QStringList& out)
{
    if (u.currentPreset != ctl().index)
        out << QStringLiteral("current preset: unit %1 mirror %2").arg(u.currentPreset).arg(ctl().index);
    if (u.currentScene != ctl().scene)
        out << QStringLiteral("current scene: unit %1 mirror %2").arg(u.currentScene).arg(ctl().scene);
    if (!ctl().currentPreset) {
        out << QStringLiteral("the editor holds no current preset");
        return;
    }
    // The layout must fit the variant that wrote the bytes; a name the editor does not know falls
    // back to the stage layout.
    PresetLayout layout;
    if (!PresetLayout::forVariant(q(u.variant), &layout))
        layout = PresetLayout::stage();
    VNModelPreset unit(layout);
    if (unit.readData(QByteArray(reinterpret_cast<const char*>(u.edit.data()), qsizetype(u.edit.size())), layout)
        != VNModelPreset::ParseResult::Ok) {
        out << QStringLiteral("the unit's edit buffer does not parse");
        return;
    }
    const VNModelPreset& m = *ctl().currentPreset;
    if (unit.info.name != m.info.name)
        out << QStringLiteral("edit buffer name: unit '%1' mirror '%2'").arg(unit.info.name, m.info.name);
    // One unequal slot block gives three lines, whichever list differs. firstDifference returns
    // empty text for a list that agrees, so a line that ends after "chain order" means the order
    // itself is the same.
    if (!(unit.slot == m.slot)) {
        out << QStringLiteral("edit buffer chain order %1").arg(firstDifference(unit.slot.seq, m.slot.seq));
        out << QStringLiteral("edit buffer categories %1").arg(firstDifference(unit.slot.mod, m.slot.mod));
        out << QStringLiteral("edit buffer models %1").arg(firstDifference(unit.slot.alg, m.slot.alg));
    }
    const auto& us = unit.scene;
    const auto& ms = m.scene;
    if (us.effectSlotAlgroParam != ms.effectSlotAlgroParam)
        out << QStringLiteral("edit buffer parameters %1").arg(firstDifference(us.effectSlotAlgroParam, ms.effectSlotAlgroParam));
    if (us.effectSlotState != ms.effectSlotState)
        out << QStringLiteral("edit buffer slot states %1").arg(firstDifference(us.effectSlotState, ms.effectSlotState));
    if (us.patchVol != ms.patchVol)
        out << QStringLiteral("edit buffer scene volumes %1").arg(firstDifference(us.patchVol, ms.patchVol));
    if (us.patchTempo != ms.patchTempo)
        out << QStringLiteral("edit buffer scene tempi %1").arg(firstDifference(us.patchTempo, ms.patchTempo));
    if (!(us.follow == ms.follow))
        out << QStringLiteral("edit buffer scene follow masks");
    // The block is compared whole, but the detail comes from the click list alone: nothing after
    // "click" means the difference lies in another field.
    if (!(unit.fs == m.fs))
        out << QStringLiteral("edit buffer footswitches (click %1)").arg(firstDifference(unit.fs.click, m.fs.click));
    if (!(unit.exp == m.exp))
        out << QStringLiteral("edit buffer expression pedals (targets %1)")
                   .arg(firstDifference(unit.exp.expTargetAlgorObjectList, m.exp.expTargetAlgorObjectList));
    if (!(unit.qKnob == m.qKnob))
        out << QStringLiteral("edit buffer quick knobs");
    if (!(unit.ctrl == m.ctrl))
        out << QStringLiteral("edit buffer CTRL switches");
    if (!(unit.template_ == m.template_))
        out << QStringLiteral("edit buffer routing");
}

void compareList(const UnitSide& u, QStringList& out)
{
    const auto& list = ctl().presetList;
    // Different sizes end the comparison, because the loop below indexes both lists with the same
    // i.
    if (list.size() != qsizetype(u.names.size())) {
        out << QStringLiteral("preset list: unit %1 entries, mirror %2").arg(u.names.size()).arg(list.size());
        return;
    }
    int shown = 0;
    // At most five lines: shown counts up only for a name that differs, since && skips it
    // otherwise, so a wholly shifted list does not flood the report.
    for (size_t i = 0; i < u.names.size(); ++i)
        if (q(u.names[i]) != list[qsizetype(i)].name && shown++ < 5)
            out << QStringLiteral("preset list %1: unit '%2' mirror '%3'").arg(i).arg(q(u.names[i]), list[qsizetype(i)].name);
}

void compareIrs(const UnitSide& u, QStringList& out)
{
    const QList<VNUserIR>& list = VNModelManagerCenter::sharedInstance()->userIRList();
    if (list.size() != qsizetype(u.irs.size())) {
        out << QStringLiteral("user IRs: unit %1 slots, mirror %2").arg(u.irs.size()).arg(list.size());
        return;
    }
    for (size_t i = 0; i < u.irs.size(); ++i) {
        // An empty slot is reported as all 0xFF and shown under its number.
        const QString unitName = u.irs[i].empty() ? QStringLiteral("User IR %1").arg(i + 1) : q(u.irs[i]);
        // The default name counts from 1 but the report from 0: an empty first slot should read
        // "User IR 1" and is reported as "user IR 0".
        if (unitName != list[qsizetype(i)].name)
            out << QStringLiteral("user IR %1: unit '%2' mirror '%3'").arg(i).arg(unitName, list[qsizetype(i)].name);
    }
}

void compareSettings(const UnitSide& u, unsigned parts, QStringList& out)
{
    struct Group {
        Part part;
        const char* name;
        quint32 base;
        const std::vector<uint8_t>* bytes;
    };
    // Item n of a group, counted from 1, is looked up at base + n: the third MIDI byte, bytes[2],
    // is field 0x60003 and is reported as midi.3.
    const Group groups[] = {{Io, "io", 0x10000, &u.io},
                            {UsbAudio, "usbAudio", 0x20000, &u.usbAudio},
                            {Midi, "midi", 0x60000, &u.midi},
                            {Display, "display", 0x80000, &u.display}};
    GlobalDataStruct& g = GlobalDataStruct::sharedInstance();
    for (const Group& group : groups)
        for (size_t item = 0; item < group.bytes->size(); ++item) {
            if (!(parts & group.part))
                break;
            const int* field = g.itemField(group.base + quint32(item + 1));
            // Items for which itemField gives null have no counterpart to compare and are skipped.
            // The mirror's int is cut to its low byte, so -1 there equals 255 on the unit; the
            // report prints the whole int.
            if (field && (*field & 0xFF) != (*group.bytes)[item])
                out << QStringLiteral("%1.%2: unit %3 mirror %4")
                           .arg(QLatin1String(group.name)).arg(item + 1).arg((*group.bytes)[item]).arg(*field);
        }
}

void compareEq(const UnitSide& u, QStringList& out)
{
    const VNGlobalEQModel& m = VNGlobalEQModel::sharedInstance();
    for (int i = 0; i < VNGlobalEQModel::kValueCount; ++i) {
        // Both values are compared as float, as the unit stores them; a wider number in the mirror
        // could otherwise differ by rounding alone. Two NaN count as equal, which == would deny.
        const float a = u.eq[size_t(i)], b = float(m.values.value(i));
        if (!(a == b || (std::isnan(a) && std::isnan(b))))
            out << QStringLiteral("EQ value %1: unit %2 mirror %3").arg(i).arg(a).arg(b);
    }
    if (u.eqSwitch != m.eqSwitch)
        out << QStringLiteral("EQ switch: unit %1 mirror %2").arg(u.eqSwitch).arg(m.eqSwitch);
    if (u.eqOutput != m.output)
        out << QStringLiteral("EQ outputs: unit %1 mirror %2").arg(u.eqOutput).arg(m.output);
}

} // namespace

QStringList differences(vu::VirtualUnit& unit, unsigned parts)
{
    const UnitSide u = take(unit);
    QStringList out;
    if (parts & CurrentPreset)
        comparePreset(u, out);
    if (parts & PresetList)
        compareList(u, out);
    if (parts & UserIrs)
        compareIrs(u, out);
    // Called without a test here, because it checks its four bits itself, group by group.
    compareSettings(u, parts, out);
    if (parts & Eq)
        compareEq(u, out);
    return out;
}

QString dump(vu::VirtualUnit& unit)
{
    const UnitSide u = take(unit);
    QString text;
    QTextStream s(&text);
    s << "variant " << q(u.variant) << "\n";
    s << "current preset unit " << u.currentPreset << " mirror " << ctl().index << "; scene unit " << u.currentScene
      << " mirror " << ctl().scene << "\n";
    s << "differences:\n";
    // Takes a second copy of the unit, so a unit that is still changing can show differences that
    // do not match the lines above.
    for (const QString& d : differences(unit))
        s << "  " << d << "\n";
    s << "preset list (unit | mirror):\n";
    for (size_t i = 0; i < u.names.size(); ++i)
        s << "  " << i << " " << q(u.names[i]) << " | " << ctl().presetList.value(qsizetype(i)).name << "\n";
    s << "user IRs (unit):\n";
    for (size_t i = 0; i < u.irs.size(); ++i)
        if (!u.irs[i].empty())
            s << "  " << i << " " << q(u.irs[i]) << "\n";
    s << "EQ (unit): switch " << u.eqSwitch << " outputs " << u.eqOutput << " values";
    for (float v : u.eq)
        s << " " << v;
    s << "\n";
    return text;
}

} // namespace UnitMirror
