#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class VNModelManagerCenter;
class VNModelPresetControl;

// What the patch settings dialog shows and which values its taps write, as
// functions of the preset's data: the tab set, the footswitch functions of each
// variant, the footswitch summaries, the target lists of the quick-access and
// pedal tabs and the pedal range. Nothing here reads or changes the model; the
// tabs take a snapshot (chainSlots) and hand it in.
namespace PatchSettingsRules {

constexpr int kDialogWidth = 1000;
constexpr int kDialogHeight = 450;
constexpr int kMaxExpTabs = 3;

// Tab titles (untranslated): footswitch, quick access, then one per pedal, at most three.
QStringList tabKeys(int expPedalCount);

// ---- Footswitch functions

// A function button: its code and its English key (the text-table key of its title).
struct FsFunction {
    QString key;
    int code = -1;
    bool operator==(const FsFunction&) const = default;
};

// The functions offered by a variant, in button order; a name that is none of the
// three variants counts as the Stage.
QList<FsFunction> fsFunctions(const QString& deviceName);

constexpr int kCtrl1 = 12;
constexpr int kCtrl2 = 32;
constexpr int kCtrl7 = 37;
constexpr int kFsOff = -1;

bool isCtrlCode(int code);
// "Ctrl k+1" of footswitch k: 12, then 32 to 37; -2 past "Ctrl 7".
int ctrlCodeFor(int footswitch);
// Whether footswitch k has a CTRL row behind it: the switch rows of the preset
// number ctrlCount, and a footswitch past them has none to edit or to assign.
bool hasCtrlRow(int footswitch, int ctrlCount);
// Slot mode: the footswitch's function is none of the variant's buttons.
bool slotMode(int code, const QList<FsFunction>& functions);

// The shown name of a code: the English key of the footswitch table through the
// text table ("Ctrl n" untranslated), "error" for a code the table lacks.
QString fsDisplayName(int code);
// The name setFSSettings takes for a code: the footswitch table's own key, or an
// empty text when that key would not lead back to the same code.
QString fsTableKey(int code);

// ---- Chain snapshot

struct ChainSlot {
    int position = -1;
    int slotId = -1;
    int category = -1;
    int algorithm = -1;
    QString categoryName;  // empty: empty position or a category the catalogue lacks
    QString modelName;     // empty when the catalogue lacks the model
    bool on = false;       // as the current scene shows it
};

// One entry per chain position of the current preset (empty without one).
QList<ChainSlot> chainSlots(const VNModelPresetControl& control, const VNModelManagerCenter* catalogue);

// "A1" to "A6" for positions 0 to 5, "B1" to "B6" for 6 to 11.
QString positionLabel(int position);

// The colour of a category in the summaries; invalid when it has none.
QColor categoryColour(const QString& categoryName);

// ---- Footswitch summary

constexpr quint32 kDimColour = 0xFF333333;
constexpr quint32 kTextColour = 0xFFCCCCCC;
constexpr quint32 kMixedColour = 0xFFF3B85D;
constexpr quint32 kMostlyOffColour = 0xFF5356FC;

struct FsSummary {
    QColor numberColour;
    QString text;                             // plain summary text
    QList<QPair<QString, QColor>> entries;    // CTRL entries ("A3 DRV") and their colours
};

// Summary of footswitch k holding `code`; ctrlRow is CTRL row k (empty when the
// footswitch has none: a CTRL code then shows as its function name).
FsSummary fsSummary(int code, const QList<ChainSlot>& chain, const QList<int>& ctrlRow, const QColor& accent);
// The rich text of the summary: the number in bold, two blanks, the summary.
QString fsSummaryRich(int footswitch, const FsSummary& summary);

// ---- Target lists of the quick-access and pedal tabs

enum class TargetKind { Off, Slot, PatchVolume, PatchTempo, InputLevelA, InputLevelB };

struct TargetRow {
    TargetKind kind = TargetKind::Off;
    int value = -1;
    QString label;  // "A1" for slot rows
    QString name;   // category name, or the English key of a fixed row
    QString model;  // model name of a slot row, empty when unknown
    QString icon;   // asset path; empty for "FS OFF" (a drawn cross)
};

// FS OFF, the occupied positions, Patch Volume (slotCount), Patch Tempo
// (slotCount + 1), Input Level A (slotCount + 2), Input Level B (slotCount + 3)
// while the routing has an input B.
QList<TargetRow> quickTargetRows(const QList<ChainSlot>& chain, int slotCount, bool hasInputB);
// FS OFF, the occupied positions, Patch Volume (slotCount), Patch Tempo (slotCount + 1).
QList<TargetRow> expTargetRows(const QList<ChainSlot>& chain, int slotCount);

// The row a stored target marks: the row with that value; an empty position or -1
// marks row 0; a fixed target that no row offers (Input Level B without an input
// B) marks none (-1).
int quickSelectedRow(const QList<TargetRow>& rows, int target, int slotCount);
// The row a stored pedal target marks; a target no row offers shows as row 0.
int expSelectedRow(const QList<TargetRow>& rows, int target);

// Parameter names of the model at a chain position target, empty for any other.
QStringList parameterNames(int target, const QList<ChainSlot>& chain, const VNModelManagerCenter* catalogue);

// ---- Pedal range

struct ExpRangeView {
    bool shown = false;   // nothing while the target is -1
    double lo = 0, hi = 100;      // allowed range
    double min = 0, max = 100;    // shown values: stored, or the bound when outside
    double step = 1;
    QString conversion;
    int precision = -1;
    int curve = 0;        // shown curve entry: a stored curve outside 0..2 shows the first
};

// With the preset's controller, a tempo-sync partner's range and texts are
// those of the form the slot's switch gives it.
ExpRangeView expRange(int target, int parameter, double storedMin, double storedMax, double storedCurve,
                      int slotCount, const QList<ChainSlot>& chain, const VNModelManagerCenter* catalogue,
                      const VNModelPresetControl* control = nullptr);

// Digits after the point of x written as a decimal, trailing zeros dropped; -1 without any.
int countDecimalPlaces(double x);
// A slider position as a value: on the step grid from lo, within lo..hi.
double snapToStep(double v, double lo, double hi, double step);
QStringList curveKeys();

}  // namespace PatchSettingsRules
