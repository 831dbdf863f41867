#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "model/preset/VNPresetListModel.h"
#include "vn_components_package/AnimationTimeline.h"

// The preset list's rules without pixels: which full-list entry each shown row
// stands for, the multi-selection rules, the style groups, where a dragged row
// lands and which row-menu entries are usable.

// Shown rows of the "All Patch" list and the full-list position each stands
// for. Built when filtering, so rows map to positions, not ids: with duplicate
// ids in a faulty list reply two rows still act on two presets.
class PresetRowMap {
public:
    static PresetRowMap build(const QList<VNPresetListModel>& list, const QString& search);

    int size() const { return static_cast<int>(m_rows.size()); }
    // The full-list position of a shown row; -1 for a row that is not there.
    int indexAt(int row) const { return row >= 0 && row < m_rows.size() ? m_rows.at(row) : -1; }
    // The row showing a full-list position; -1 when it is hidden.
    int rowOf(int index) const { return m_rows.indexOf(index); }
    const QList<int>& rows() const { return m_rows; }

private:
    QList<int> m_rows;
};

// One group of the "Style" tab: its stored style name and its presets.
struct PresetStyleGroup {
    QString storedName;
    QList<int> cells;
};

class QWidget;

namespace PresetListRules {
constexpr int kRowHeight = 30;

// The ten groups, in style order; a preset of another style is in none.
QList<PresetStyleGroup> styleGroups(const QList<VNPresetListModel>& list);

// A style group's arrow: a half turn over 200 ms on the ease-in curve, forward
// when the group opens and back when it closes.
AnimationSpec groupArrowSpec();
inline double arrowTurns(double value) { return 0.5 * value; }

// Ctrl-click: the selected preset and the clicked one join the multi-selection.
void ctrlAdd(QList<int>& selection, int selectedIndex, int clicked);
// Shift-click on "All Patch": every shown row between the selected preset's row
// and the clicked row; nothing when the selected preset is hidden.
void shiftAddRows(QList<int>& selection, const PresetRowMap& map, int selectedIndex, int clickedRow);
// Shift-click on "Style": every cell from one of the two cells to the other in
// group order. A selected preset in no group counts as group 0, place 0.
void shiftAddCells(QList<int>& selection, const QList<PresetStyleGroup>& groups, int selectedIndex, int clicked);
QList<int> selectAllRows(const PresetRowMap& map);
QList<int> selectAllCells(const QList<PresetStyleGroup>& groups);

// What a click does, decided from the click's own modifiers.
enum class Click { Ignored, ClearMulti, Ctrl, Shift, Plain };
Click classify(bool clickReady, bool onSelected, bool ctrl, bool shift);

// While a switch is under way the list takes the keyboard back from where it
// went, except from a field to type in and from a dialog opened over the page:
// a unit that never answers must not keep the user from typing.
bool keepsFocusFrom(const QWidget* focused);

// The gap a row dropped at y falls into (0..count), rows of kRowHeight.
int gapAt(int y, int count);
// The row position a dragged row takes when dropped into gap n.
int dropTarget(int from, int gap);

// The preset a Paste copies: the entry with the copied id, wherever it is now;
// -1 when nothing was copied or that entry is gone.
int resolveCopied(const QList<VNPresetListModel>& list, int copiedIndex, int copiedId);

// The row menu.
enum class MenuOp { Import, Export, Rename, Copy, Paste, Style, Delete };
struct MenuEntry {
    MenuOp op;
    QString text;
    bool enabled = true;
    bool red = false;
};
// hideCopyDelete: the "Style" tab's rows, whose menu has no Copy, Paste or Delete.
QList<MenuEntry> rowMenu(bool multiSelect, bool hideCopyDelete, bool canPaste);

// The row label P<bank>-<position>.
QString rowLabel(int index, const QString& deviceName);

// A chosen file name that a preset file may not carry: < > : " / | ? * and
// control characters. A backslash is allowed.
bool hasUnsupportedCharacters(const QString& fileName);
// The part after the last "." is exactly "prst".
bool hasPresetExtension(const QString& fileName);
} // namespace PresetListRules
