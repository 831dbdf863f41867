/*
 * Decides which picked files may be imported and which slots they go to, with no widgets of its
 * own. checkNames() judges the names as a list and readPicked() then loads each file, while a
 * Selection keeps the slot marks and holds them to the number of files.
 */
#include "Views/Editor/ir/IrPickRules.h"

#include "model/files/VNUserFile.h"

namespace IrPickRules {

bool checkFileLegality(const QStringList& names)
{
    for (const QString& n : names) {
        // The last dot counts and case does not: "a.b.WAV" passes, "a.wav.txt" and a bare "wav"
        // fail.
        const qsizetype dot = n.lastIndexOf(QLatin1Char('.'));
        if (dot < 0 || n.mid(dot + 1).toLower() != QLatin1String("wav"))
            return false;
    }
    return true;
}

QString firstSpecialFile(const QStringList& paths)
{
    for (const QString& p : paths)
        if (VNUserFile::isSpecialFile(p))
            return p;
    return {};
}

QString notRegularText()
{
    return VNUserFile::notRegularFileText() + QStringLiteral("Please choose the WAV file again. ");
}

bool nameCharsLegal(const QString& name)
{
    for (QChar c : name) {
        const ushort u = c.unicode();
        // Printable ASCII only: a space (0x20) passes, an accented letter such as 0xE9 does not.
        if (u < 0x20 || u > 0x7E || c == QLatin1Char('$') || c == QLatin1Char('/'))
            return false;
    }
    return true;
}

// The order sets which message the user sees: a pick that is both too long and holds a wrong type
// is reported as the wrong type.
Verdict checkNames(const QStringList& names)
{
    if (!checkFileLegality(names))
        return Verdict::WrongType;
    if (names.size() > kMaxFiles)
        return Verdict::TooMany;
    for (const QString& n : names)
        if (!nameCharsLegal(n))
            return Verdict::BadName;
    return Verdict::Ok;
}

ReadVerdict readPicked(const QString& path, PickedFile* out)
{
    QByteArray bytes;
    const vnfile::ReadStatus s = VNUserFile::read(path, kMaxFileBytes, &bytes);
    out->path = path;
    out->bytes.clear();
    out->oversized = false;
    if (s == vnfile::ReadStatus::TooLarge) {
        out->oversized = true;  // what was read to find out is dropped at once
        return ReadVerdict::Ok;
    }
    // NotAFile alone is not enough; unless the path is a special file, it falls through to
    // Unreadable.
    if (s == vnfile::ReadStatus::NotAFile && VNUserFile::isSpecialFile(path))
        return ReadVerdict::NotRegular;
    if (s != vnfile::ReadStatus::Ok)
        return ReadVerdict::Unreadable;
    out->bytes = bytes;
    return ReadVerdict::Ok;
}

Selection::Selection(int slots, int files) : m_marks(std::max(0, slots), false), m_files(std::max(0, files)) {}

int Selection::checkedCount() const { return int(m_marks.count(true)); }

QList<int> Selection::destinations() const
{
    QList<int> out;
    for (int i = 0; i < m_marks.size(); ++i)
        if (m_marks[i])
            out.append(i);
    return out;
}

bool Selection::toggle(int row)
{
    // A row out of range changes nothing yet answers true, since false stands for "limit reached".
    if (row < 0 || row >= m_marks.size())
        return true;
    bool ok = true;
    if (m_marks[row])
        m_marks[row] = false;
    else if (checkedCount() >= m_files)
        ok = false;
    else
        m_marks[row] = true;
    // With two files, marking the second row turns the flag on and unmarking either turns it off.
    m_all = checkedCount() == m_files;
    return ok;
}

void Selection::setAllSelect(bool on)
{
    m_all = on;
    if (on) {
        // Rows already marked count towards the limit: with three files and row 4 marked, only
        // rows 0 and 1 are added.
        for (int i = 0; i < m_marks.size() && checkedCount() < m_files; ++i)
            m_marks[i] = true;
    } else {
        m_marks.fill(false);
    }
}

}  // namespace IrPickRules
