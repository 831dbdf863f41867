/*
 * Turns preset data into plain values for the patch settings tabs: tab keys, function buttons,
 * coloured summaries, target rows and pedal ranges. chainSlots takes a snapshot of the chain, and
 * the summary, row and range functions work from that list. A stored target is a single integer:
 * -1 for off, a chain position below slotCount, or slotCount plus an offset for a fixed target.
 * The row builders, the row finders and expRange all depend on that numbering. The only state kept
 * here is constant tables, built on first use.
 */
#include "Views/Editor/patchsettings/PatchSettingsRules.h"

#include <QHash>

#include <algorithm>
#include <cmath>

#include "model/DeviceLayout.h"
#include "model/VNBaseDefine.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/KnobForms.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"

namespace PatchSettingsRules {

namespace {

// No CTRL code (12, 32 to 37) may appear in this or the two lists below: slotMode recognises a
// CTRL footswitch by its code being absent from the buttons.
const QList<FsFunction>& stageFunctions()
{
    static const QList<FsFunction> list = {
        {"Scene 1", 27}, {"Scene 2", 28}, {"Scene 3", 29}, {"Scene 4", 30},  {"Scene 5", 31},  {"Bank -", 16},
        {"Bank +", 15},  {"Patch -", 39}, {"Patch +", 38}, {"Tap Tempo", 13}, {"EXP 1/2", 41}, {"FS OFF", -1},
    };
    return list;
}

const QList<FsFunction>& midiFunctions()
{
    static const QList<FsFunction> list = {
        {"Scene 1", 27},   {"Scene 2", 28}, {"Scene 3", 29}, {"Scene 4", 30},
        {"Tap Tempo", 13}, {"EXP 1/2", 41}, {"Bypass", 19},  {"FS OFF", -1},
    };
    return list;
}

const QList<FsFunction>& stompFunctions()
{
    static const QList<FsFunction> list = {
        {"Scene 1", 27}, {"Scene 2", 28}, {"Scene 3", 29}, {"Tap Tempo", 13},
        {"EXP 1/2", 41}, {"Bypass", 19},  {"FS OFF", -1},
    };
    return list;
}

// Uses the position as a list index, which holds because chainSlots keeps an entry for empty
// positions too. The pointer is valid only while the chain list stays unchanged.
const ChainSlot* slotAt(const QList<ChainSlot>& chain, int position)
{
    return position >= 0 && position < chain.size() ? &chain[position] : nullptr;
}

// Row 0 is always FS OFF, which the row finders use as their fallback. Unoccupied positions are
// skipped, so a row index is not a chain position; with only A1 and A3 filled, row 2 has value 2
// but row 1 has value 0.
QList<TargetRow> slotRows(const QList<ChainSlot>& chain)
{
    QList<TargetRow> rows;
    rows.append({TargetKind::Off, -1, {}, QStringLiteral("FS OFF"), {}, {}});
    for (const ChainSlot& s : chain) {
        if (s.categoryName.isEmpty())
            continue;
        TargetRow r;
        r.kind = TargetKind::Slot;
        r.value = s.position;
        r.label = positionLabel(s.position);
        r.name = s.categoryName;
        r.model = s.modelName;
        r.icon = QStringLiteral("assets/image/ext_setting/patch setting_effect_icon_") + s.categoryName.toLower()
                 + QStringLiteral(".png");
        rows.append(r);
    }
    return rows;
}

TargetRow fixedRow(TargetKind kind, int value, const char* name, const char* icon)
{
    return {kind, value, {}, QString::fromLatin1(name), {}, QString::fromLatin1(icon)};
}

}  // namespace

QStringList tabKeys(int expPedalCount)
{
    QStringList keys = {QStringLiteral("Footswitch Settings"), QStringLiteral("Quick Access Para")};
    // The loop bound caps the pedals, so a count of 5 still gives three EXP tabs, and zero or less
    // gives none.
    for (int p = 0; p < expPedalCount && p < kMaxExpTabs; ++p)
        keys << QStringLiteral("EXP%1 Settings").arg(p + 1);
    return keys;
}

QList<FsFunction> fsFunctions(const QString& deviceName)
{
    if (deviceName == QLatin1String("Corvane II MIDI"))
        return midiFunctions();
    if (deviceName == QLatin1String("Corvane II Stomp"))
        return stompFunctions();
    return stageFunctions();
}

bool isCtrlCode(int code) { return code == kCtrl1 || (code >= kCtrl2 && code <= kCtrl7); }

int ctrlCodeFor(int footswitch)
{
    if (footswitch == 0)
        return kCtrl1;
    // Footswitch 1 gives 32 and footswitch 6 gives 37, the last CTRL code. Anything else gets -2,
    // because -1 already means FS OFF.
    if (footswitch >= 1 && footswitch <= kCtrl7 - kCtrl2 + 1)
        return kCtrl2 + footswitch - 1;
    return -2;
}

bool hasCtrlRow(int footswitch, int ctrlCount)
{
    return footswitch >= 0 && footswitch < ctrlCount && ctrlCodeFor(footswitch) != -2;
}

bool slotMode(int code, const QList<FsFunction>& functions)
{
    // FS OFF is in each variant's list, so -1 never counts as slot mode. The answer depends on the
    // variant: code 16 is a button on the Stage but not in the two shorter lists.
    return std::none_of(functions.begin(), functions.end(), [code](const FsFunction& f) { return f.code == code; });
}

QString fsDisplayName(int code)
{
    const QString key = vn_functions::fsEnglishName(code);
    if (key.isEmpty())
        return QStringLiteral("error");
    // CTRL names leave before the translation step.
    if (isCtrlCode(code))
        return key;
    // The footswitch table takes "Tap Tempo" through the text table twice.
    return code == 13 ? vnTr(vnTr(key)) : vnTr(key);
}

QString fsTableKey(int code)
{
    const QString key = VNBaseDefine::getFsFuncNameWithValue(code);
    // The name is looked up and turned back into a code. If two codes share a name, only the one
    // the reverse lookup returns passes, so a caller cannot store a different function by name.
    if (key == QLatin1String("error") || VNBaseDefine::getFsValueWithName(key) != code)
        return {};
    return key;
}

QList<ChainSlot> chainSlots(const VNModelPresetControl& control, const VNModelManagerCenter* catalogue)
{
    QList<ChainSlot> out;
    // Without a preset the list is empty, so slotAt finds nothing and the target lists hold only
    // their fixed rows.
    if (!control.currentPreset)
        return out;
    const int n = DeviceLayout::slotCount();
    for (int i = 0; i < n; ++i) {
        ChainSlot s;
        s.position = i;
        s.slotId = control.getSlotID(i);
        // An empty position keeps its default ids and names but is still appended below. Dropping
        // it would shift later entries and break the rule that list index equals position.
        if (s.slotId >= 0) {
            s.category = control.getCategoryIDWithSlotID(s.slotId);
            s.algorithm = control.getAlgIDWithSlotID(s.slotId);
            // The switch is read for the current scene, so the snapshot goes out of date when the
            // scene changes.
            s.on = control.getModelSwitch(control.scene, s.slotId) == 1;
            if (catalogue && s.category >= 0) {
                s.categoryName = catalogue->getCategoryName(s.category).value_or(QString());
                if (const VNModelPtr m = catalogue->getModel(s.category, s.algorithm))
                    s.modelName = m->name;
            }
        }
        out.append(s);
    }
    return out;
}

QString positionLabel(int position)
{
    // Position 5 gives "A6" and position 6 gives "B1". The range is not checked here.
    return position < 6 ? QStringLiteral("A%1").arg(position + 1) : QStringLiteral("B%1").arg(position - 5);
}

QColor categoryColour(const QString& categoryName)
{
    static const QHash<QString, quint32> table = {
        {"AMP", 0xFF599BFC},    {"CAB", 0xFFF3B85D},    {"DLY", 0xFFED4A94},     {"DRV", 0xFFFE5557},
        {"DYN", 0xFF2ABDFC},    {"EQ", 0xFF56DEDA},     {"FREQ", 0xFF5356FC},    {"FX LOOP", 0xFFE77C35},
        {"FX RTN", 0xFFE77C35}, {"FX SND", 0xFFE77C35}, {"IR", 0xFFE5E5E5},      {"MOD", 0xFF47EA61},
        {"PRE AMP", 0xFFB1FF4B}, {"RVB", 0xFFEDD952},   {"VOL", 0xFFC24CE6},     {"WAH", 0xFF9B58E2},
        {"Scene 1", 0xFFCCCCCC}, {"Scene 2", 0xFFCCCCCC}, {"Scene 3", 0xFFCCCCCC}, {"Scene 4", 0xFFCCCCCC},
        {"Scene 5", 0xFFCCCCCC}, {"Bank +", 0xFFCCCCCC},
    };
    // The lookup is exact and case-sensitive. An unknown name returns an invalid colour, which
    // fsSummary tests with isValid and shows as dim.
    const auto it = table.constFind(categoryName);
    return it == table.constEnd() ? QColor() : QColor::fromRgba(*it);
}

FsSummary fsSummary(int code, const QList<ChainSlot>& chain, const QList<int>& ctrlRow, const QColor& accent)
{
    FsSummary s;
    // Ordinary functions, and CTRL codes without a row, show just their name and leave entries
    // empty. fsSummaryRich reads empty entries as the sign to use the plain text.
    if (!isCtrlCode(code) || ctrlRow.isEmpty()) {
        s.text = fsDisplayName(code);
        s.numberColour = code == kFsOff ? QColor::fromRgba(kDimColour) : accent;
        return s;
    }
    int count = 0;
    for (const ChainSlot& slot : chain) {
        // The row may be shorter than the chain, so the size test must come before the index. A
        // position flagged 1 but with no category name is left out.
        if (slot.position >= ctrlRow.size() || ctrlRow[slot.position] != 1 || slot.categoryName.isEmpty())
            continue;
        const QColor c = categoryColour(slot.categoryName);
        const QColor shown = slot.on && c.isValid() ? c : QColor::fromRgba(kDimColour);
        s.entries.append({positionLabel(slot.position) + QLatin1Char(' ') + slot.categoryName, shown});
        // The balance of on against off slots picks the number's colour when several are assigned.
        // One on and two off give 1 - 1 - 1 = -1, the mostly-off colour; a tie gives 0 and the
        // mixed colour.
        count += slot.on ? 1 : -1;
    }
    if (s.entries.isEmpty()) {
        s.text = vnTr(QStringLiteral("OFF "));
        s.numberColour = accent;
    } else if (s.entries.size() == 1) {
        s.text = s.entries.front().first;
        s.numberColour = s.entries.front().second;
    } else {
        QStringList parts;
        for (const auto& e : s.entries)
            parts << e.first;
        s.text = parts.join(QLatin1Char(','));
        s.numberColour = QColor::fromRgba(count < 0 ? kMostlyOffColour : kMixedColour);
    }
    return s;
}

QString fsSummaryRich(int footswitch, const FsSummary& summary)
{
    const QString grey = QColor::fromRgba(kTextColour).name();
    // Footswitches are counted from 0 but shown from 1.
    QString out = QStringLiteral("<span style=\"color:%1;font-weight:bold\">%2</span>&nbsp;&nbsp;")
                      .arg(summary.numberColour.name())
                      .arg(footswitch + 1);
    if (summary.entries.isEmpty())
        return out + QStringLiteral("<span style=\"color:%1\">%2</span>").arg(grey, summary.text.toHtmlEscaped());
    QStringList parts;
    // Names are escaped because the result is parsed as HTML. Passing both values to one arg call
    // also keeps a percent sign in the first from being taken as a placeholder.
    for (const auto& e : summary.entries)
        parts << QStringLiteral("<span style=\"color:%1\">%2</span>").arg(e.second.name(), e.first.toHtmlEscaped());
    return out + parts.join(QStringLiteral("<span style=\"color:%1\">,</span>").arg(grey));
}

QList<TargetRow> quickTargetRows(const QList<ChainSlot>& chain, int slotCount, bool hasInputB)
{
    // Fixed targets are numbered from slotCount upwards, clear of the chain positions. With 12
    // slots, volume is 12, tempo 13, input A 14 and input B 15, so slotCount must match the
    // chain's length.
    QList<TargetRow> rows = slotRows(chain);
    rows.append(fixedRow(TargetKind::PatchVolume, slotCount, "Patch Volume", "assets/image/Edit-Tool/edit_icon_volume.png"));
    rows.append(fixedRow(TargetKind::PatchTempo, slotCount + 1, "Patch Tempo", "assets/image/Edit-Tool/edit_icon_tempo.png"));
    rows.append(fixedRow(TargetKind::InputLevelA, slotCount + 2, "Input Level A",
                         "assets/image/ext_setting/patch settings_icon_input_level.png"));
    if (hasInputB)
        rows.append(fixedRow(TargetKind::InputLevelB, slotCount + 3, "Input Level B",
                             "assets/image/ext_setting/patch settings_icon_input_level.png"));
    return rows;
}

QList<TargetRow> expTargetRows(const QList<ChainSlot>& chain, int slotCount)
{
    QList<TargetRow> rows = slotRows(chain);
    rows.append(fixedRow(TargetKind::PatchVolume, slotCount, "Patch Volume", "assets/image/Edit-Tool/edit_icon_volume.png"));
    rows.append(fixedRow(TargetKind::PatchTempo, slotCount + 1, "Patch Tempo", "assets/image/Edit-Tool/edit_icon_tempo.png"));
    return rows;
}

int quickSelectedRow(const QList<TargetRow>& rows, int target, int slotCount)
{
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].value == target)
            return i;
    // Reached when no row has the target. With 12 slots and no input B, target 15 marks nothing,
    // while target 4 on an empty position falls back to FS OFF.
    return target >= slotCount ? -1 : 0;
}

int expSelectedRow(const QList<TargetRow>& rows, int target)
{
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].value == target)
            return i;
    return 0;
}

QStringList parameterNames(int target, const QList<ChainSlot>& chain, const VNModelManagerCenter* catalogue)
{
    // Fixed targets lie past the end of the chain, so they find no slot and give an empty list.
    const ChainSlot* s = slotAt(chain, target);
    if (!s || !catalogue || s->category < 0)
        return {};
    return catalogue->getKnobNames(s->category, s->algorithm);
}

ExpRangeView expRange(int target, int parameter, double storedMin, double storedMax, double storedCurve,
                      int slotCount, const QList<ChainSlot>& chain, const VNModelManagerCenter* catalogue,
                      const VNModelPresetControl* control)
{
    ExpRangeView v;
    // Returns with shown still false; the other fields keep their defaults.
    if (target == -1)
        return v;
    v.shown = true;
    // Any target that yields no knob keeps the default range of 0 to 100, except the tempo below.
    const ChainSlot* s = target < slotCount ? slotAt(chain, target) : nullptr;
    VNKnobModelPtr knob;
    if (s && catalogue && s->category >= 0)
        knob = catalogue->getKnobWithIndex(s->category, s->algorithm, parameter);
    if (knob) {
        // The catalogue's values are the starting point, and the controller's form for this slot
        // replaces them when both it and the model are available.
        VNKnobModel::Form f{knob->codeing, knob->displayMin, knob->displayMax, knob->step, knob->defaultValue};
        if (control) {
            if (const VNModelPtr model = catalogue->getModel(s->category, s->algorithm))
                f = KnobForms::formOf(*control, s->slotId, *model, parameter);
        }
        v.lo = f.displayMin;
        v.hi = f.displayMax;
        // A step of zero or less becomes 1, but the precision below still comes from the original
        // step: 0.1 gives 1 digit and a whole step gives -1.
        v.step = f.step > 0 ? f.step : 1;
        v.conversion = f.codeing;
        v.precision = countDecimalPlaces(f.step);
    } else if (target == slotCount + 1) {
        v.lo = 40;
        v.hi = 300;
    }
    // Each stored bound is tested on its own, and NaN or infinity fails. For tempo, a stored
    // minimum of 20 shows as 40 while a stored maximum of 120 stays. The two are not put in order.
    const auto inside = [&](double x) { return std::isfinite(x) && x >= v.lo && x <= v.hi; };
    v.min = inside(storedMin) ? storedMin : v.lo;
    v.max = inside(storedMax) ? storedMax : v.hi;
    const double c = storedCurve;
    // The value is compared before the cast, so NaN or a huge number never reaches the integer
    // conversion.
    v.curve = (c == 0.0 || c == 1.0 || c == 2.0) ? int(c) : 0;
    return v;
}

int countDecimalPlaces(double x)
{
    if (!std::isfinite(x))
        return -1;
    // Ten fixed decimals avoid exponent notation and hide binary noise. 0.25 becomes
    // "0.2500000000" and gives 2; 5 is stripped to "5." and gives -1.
    QString t = QString::number(x, 'f', 10);
    if (!t.contains(QLatin1Char('.')))
        return -1;
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        return -1;
    return int(t.size() - t.indexOf(QLatin1Char('.')) - 1);
}

double snapToStep(double v, double lo, double hi, double step)
{
    if (!std::isfinite(v))
        return lo;
    // The grid starts at lo, not at zero: with lo 1 and step 2, 3.8 becomes 1 + round(1.4) * 2 =
    // 3.
    if (step > 0)
        v = lo + std::round((v - lo) / step) * step;
    // Keep the grid's own decimals: 0.1 steps should not leave 0.30000000000000004.
    const int places = countDecimalPlaces(step);
    if (places > 0)
        v = std::round(v * std::pow(10.0, places)) / std::pow(10.0, places);
    // Clamping comes last because rounding can pass the top. With a range of 0 to 10 and step 4,
    // 10 rounds to 12 and comes back to 10, so hi stays reachable off the grid. lo must not exceed
    // hi.
    return std::clamp(v, lo, hi);
}

// Three keys, for the three curve values 0 to 2 that expRange lets through.
QStringList curveKeys() { return {QStringLiteral("Line"), QStringLiteral("Exp Line"), QStringLiteral("Log")}; }

}  // namespace PatchSettingsRules
