/*
 * Computes what the preset list shows and how it reacts to input, from plain values and without
 * drawing. PresetRowMap::build turns the list and a search text into full-list positions, and
 * styleGroups sorts the same positions into groups. The selection functions read one of these two
 * and add to a selection the caller owns. Since positions go stale when the list or the search
 * changes, maps and groups have to be built again after either.
 */
#include "Views/Editor/presetlist/PresetListLogic.h"

#include <QWidget>
#include <algorithm>

#include "vn_components_package/RouteHost.h"

#include "res/vn_functions.h"
#include "usb_tools/VNDeviceManager.h"

// Matching positions are kept in list order. If only entries 2 and 7 match the search, the rows
// are {2, 7}, so indexAt(1) is 7, rowOf(2) is 0 and rowOf(3) is -1.
PresetRowMap PresetRowMap::build(const QList<VNPresetListModel>& list, const QString& search)
{
    PresetRowMap map;
    map.m_rows.reserve(list.size());
    if (search.isEmpty()) {
        for (int i = 0; i < list.size(); ++i)
            map.m_rows.append(i);
        return map;
    }
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).name.contains(search, Qt::CaseInsensitive))
            map.m_rows.append(i);
    }
    return map;
}

namespace PresetListRules {

namespace {
// Keeps the selection free of duplicates and in the order of first addition. Negative indexes are
// dropped, so the -1 of a failed lookup can be passed in unchecked.
void addOnce(QList<int>& selection, int index)
{
    if (index >= 0 && !selection.contains(index))
        selection.append(index);
}

// Group and place of a preset among the groups; group 0, place 0 when in none.
std::pair<int, int> cellOf(const QList<PresetStyleGroup>& groups, int index)
{
    for (int g = 0; g < groups.size(); ++g) {
        const int place = static_cast<int>(groups.at(g).cells.indexOf(index));
        if (place >= 0)
            return {g, place};
    }
    return {0, 0};
}
} // namespace

// A style without presets still gets its group, with empty cells, so group numbers match the order
// of the style names. The comparison is exact, including case.
QList<PresetStyleGroup> styleGroups(const QList<VNPresetListModel>& list)
{
    QList<PresetStyleGroup> groups;
    for (const QString& style : vn_functions::listName_en()) {
        PresetStyleGroup g;
        g.storedName = style;
        for (int i = 0; i < list.size(); ++i) {
            if (list.at(i).patchType == style)
                g.cells.append(i);
        }
        groups.append(g);
    }
    return groups;
}

AnimationSpec groupArrowSpec()
{
    AnimationSpec s;
    s.durationMs = 200;
    s.curve = {QEasingCurve::InQuad};
    return s;
}

void ctrlAdd(QList<int>& selection, int selectedIndex, int clicked)
{
    addOnce(selection, selectedIndex);
    addOnce(selection, clicked);
}

// Works in either direction: with the selected preset on row 5 and a click on row 2, rows 2 to 5
// are added from the top down. What was selected before stays.
void shiftAddRows(QList<int>& selection, const PresetRowMap& map, int selectedIndex, int clickedRow)
{
    const int s = map.rowOf(selectedIndex);
    if (s < 0 || clickedRow < 0 || clickedRow >= map.size())
        return;
    for (int p = std::min(s, clickedRow); p <= std::max(s, clickedRow); ++p)
        addOnce(selection, map.indexAt(p));
}

void shiftAddCells(QList<int>& selection, const QList<PresetStyleGroup>& groups, int selectedIndex, int clicked)
{
    if (groups.isEmpty())
        return;
    // Pairs compare by group first and then by place, so the swap puts the upper cell in a
    // whichever was clicked.
    auto a = cellOf(groups, clicked);
    auto b = cellOf(groups, selectedIndex);
    if (b < a)
        std::swap(a, b);
    for (int g = a.first; g <= b.first; ++g) {
        const auto& cells = groups.at(g).cells;
        // Only the end groups are cut. From {0, 2} to {2, 1} this takes group 0 from place 2 on,
        // the whole of group 1, and places 0 and 1 of group 2.
        const int from = g == a.first ? a.second : 0;
        const int to = g == b.first ? b.second : static_cast<int>(cells.size()) - 1;
        // The size check covers cellOf's fallback {0, 0} when group 0 is empty.
        for (int place = from; place <= to && place < cells.size(); ++place)
            addOnce(selection, cells.at(place));
    }
}

QList<int> selectAllRows(const PresetRowMap& map) { return map.rows(); }

QList<int> selectAllCells(const QList<PresetStyleGroup>& groups)
{
    QList<int> out;
    for (const auto& g : groups)
        for (int i : g.cells)
            addOnce(out, i);
    return out;
}

// The walk starts at the widget itself, so a focused Route counts as well as anything inside one.
// With no focused widget the result is true.
bool keepsFocusFrom(const QWidget* focused)
{
    for (const QWidget* w = focused; w; w = w->parentWidget()) {
        if (qobject_cast<const Route*>(w))
            return false;
    }
    return !(focused && focused->testAttribute(Qt::WA_InputMethodEnabled));
}

// The order of the tests is the priority: a click on the selected preset clears the
// multi-selection even with a modifier held, and Ctrl wins over Shift.
Click classify(bool clickReady, bool onSelected, bool ctrl, bool shift)
{
    if (!clickReady)
        return Click::Ignored;
    if (onSelected)
        return Click::ClearMulti;
    if (ctrl)
        return Click::Ctrl;
    if (shift)
        return Click::Shift;
    return Click::Plain;
}

int gapAt(int y, int count)
{
    if (y <= 0)
        return 0;
    // Adding half a row rounds to the nearest row edge: y 44 gives gap 1, y 45 gives gap 2.
    return std::clamp((y + kRowHeight / 2) / kRowHeight, 0, count);
}

// Taking the row out moves later gaps up by one. From row 2, gap 5 gives position 4, while gaps 2
// and 3 both leave it at 2.
int dropTarget(int from, int gap) { return from < gap ? gap - 1 : gap; }

// copiedIndex only tells whether something was copied; the search goes by id, and the first match
// wins when ids repeat.
int resolveCopied(const QList<VNPresetListModel>& list, int copiedIndex, int copiedId)
{
    if (copiedIndex < 0)
        return -1;
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).id == copiedId)
            return i;
    }
    return -1;
}

// multiSelect and canPaste only disable entries, which stay in the menu; hideCopyDelete leaves
// entries out.
QList<MenuEntry> rowMenu(bool multiSelect, bool hideCopyDelete, bool canPaste)
{
    QList<MenuEntry> out;
    out.append({MenuOp::Import, QStringLiteral("Import Patch")});
    out.append({MenuOp::Export, QStringLiteral("Export Patch")});
    out.append({MenuOp::Rename, QStringLiteral("Rename"), !multiSelect});
    if (!hideCopyDelete) {
        out.append({MenuOp::Copy, QStringLiteral("Copy"), !multiSelect});
        out.append({MenuOp::Paste, QStringLiteral("Paste"), !multiSelect && canPaste});
    }
    out.append({MenuOp::Style, QStringLiteral("select Style")});
    if (!hideCopyDelete)
        out.append({MenuOp::Delete, QStringLiteral("Delete Patch"), true, true});
    return out;
}

// The bank size must not be 0. With 4 presets per bank, index 9 gives P03-2, or P02-2 where banks
// count from 0.
QString rowLabel(int index, const QString& deviceName)
{
    const int n = VNDeviceManager::presetsPerBank(deviceName);
    const bool stomp = deviceName == QLatin1String("Corvane II Stomp");
    const int bank = index / n + (stomp ? 0 : 1);
    return QStringLiteral("P%1-%2").arg(bank, 2, 10, QLatin1Char('0')).arg(index % n + 1);
}

bool hasUnsupportedCharacters(const QString& fileName)
{
    static const QString bad = QStringLiteral("<>:\"/|?*");
    for (const QChar c : fileName) {
        if (c.unicode() < 0x20 || bad.contains(c))
            return true;
    }
    return false;
}

// A name without a dot is compared whole, and the case must match.
bool hasPresetExtension(const QString& fileName) { return fileName.split(QLatin1Char('.')).last() == QLatin1String("prst"); }

} // namespace PresetListRules
