#pragma once

#include <QList>
#include <QString>

// The label of a preset place as the dialogs show it: "P" + bank (two digits) +
// "-" + place in the bank. Stage and MIDI count banks from 1, Stomp from 0.
namespace PresetPositionLabel {
QString text(int index, const QString& deviceName);
// With the connected unit's variant (Stage numbering when none is connected).
QString text(int index);
} // namespace PresetPositionLabel

// The marks of the preset-import location picker: one per row, at most as many
// checked as there are files (`fileCount`); the k-th file goes to the k-th
// checked row in ascending order.
class ImportPickerModel {
public:
    ImportPickerModel(int rows, const QList<int>& targets, int fileCount);

    enum class Toggle { changed, refusedTooMany, unchanged };
    // A tap on row i asking for `wanted`. Checking is refused once as many rows as
    // files are checked already.
    Toggle requestToggle(int row, bool wanted);
    // The "All Select" check box: on fills unchecked rows in order up to the file
    // count, off clears every row (pre-checked targets too).
    void setAllSelect(bool on);
    bool allSelect() const { return m_allSelect; }

    int rows() const { return int(m_marks.size()); }
    bool checked(int row) const { return row >= 0 && row < m_marks.size() && m_marks[row]; }
    int checkedCount() const { return m_checked; }
    int fileCount() const { return m_files; }
    // "Import" is enabled while at least as many rows as files are checked.
    bool importEnabled() const { return m_checked >= m_files && m_files > 0; }

    enum class Press { done, tooManyRows, nothing };
    // "Import" pressed: done (with `locations`) when the counts are equal.
    Press pressImport(QList<int>* locations) const;
    QList<int> checkedRows() const;

private:
    void recount();

    QList<bool> m_marks;
    int m_files;
    int m_checked = 0;
    bool m_allSelect = false;
};

// The single choice of the template place dialog: rows 0..4 (places "01".."05"),
// -1 for none.
class TemplatePlaceChoice {
public:
    static constexpr int kPlaces = 5;
    static constexpr int kUserTemplateBase = 5;

    int chosen() const { return m_chosen; }
    // A tap on a row chooses it, a second tap clears the choice.
    void tapRow(int row);
    // The row's check box turned on or off.
    void setRowChecked(int row, bool on);
    // The template id OK writes (5..9), or -1 when no place is chosen.
    int templateId() const { return m_chosen < 0 ? -1 : m_chosen + kUserTemplateBase; }
    static QString rowLabel(int row) { return QStringLiteral("0%1").arg(row + 1); }

private:
    int m_chosen = -1;
};
