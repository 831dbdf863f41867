#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The checks on picked WAV files and the choice of destination slots, without
// widgets, so tests drive them directly.
namespace IrPickRules {

constexpr int kMaxFiles = 50;
// A picked file above this is never read into memory: it fails at its turn.
constexpr qsizetype kMaxFileBytes = 16 * 1024 * 1024;

// True when every name's last part after a "." is "wav" in any case; a name
// without "." fails.
bool checkFileLegality(const QStringList& names);
// The first of paths that names a pipe, a device or a socket; empty when none.
// Checked before anything else, as the firmware page does.
QString firstSpecialFile(const QStringList& paths);
// The prompt's text (its translation key) for such a pick.
QString notRegularText();
// Printable ASCII other than "$" and "/", the editor's rule for names the user gives.
bool nameCharsLegal(const QString& name);

enum class Verdict { Ok, WrongType, TooMany, BadName };
// The first check the names fail, in the order the user is told about them.
Verdict checkNames(const QStringList& names);

// One picked file as read when picked: its bytes, or nothing when it is over the
// size cap (it then fails at its turn without having been read).
struct PickedFile {
    QString path;
    QString name;
    QByteArray bytes;
    bool oversized = false;
};
enum class ReadVerdict { Ok, Unreadable, NotRegular };
// Reads the regular file at path, up to the cap. A pipe, a device or a socket
// is NotRegular (never opened); missing, a folder or a failed read Unreadable.
ReadVerdict readPicked(const QString& path, PickedFile* out);

// The marks of the slot list: m files, one mark per user slot.
class Selection {
public:
    Selection(int slots, int files);

    int files() const { return m_files; }
    int checkedCount() const;
    bool isChecked(int row) const { return row >= 0 && row < m_marks.size() && m_marks[row]; }
    bool allSelect() const { return m_all; }
    bool importEnabled() const { return m_files > 0 && checkedCount() >= m_files; }
    // The checked rows in ascending order: the k-th file goes to the k-th.
    QList<int> destinations() const;

    // False when the row could not be checked because enough rows already are
    // (the caller shows the hint).
    bool toggle(int row);
    void setAllSelect(bool on);

private:
    QList<bool> m_marks;
    int m_files;
    bool m_all = false;
};

}  // namespace IrPickRules
