/*
 * Holds the dialogs' rules apart from any widget: preset labels, the marks of the import picker
 * and the single template place. The picker recounts its marks after each change, so m_checked
 * agrees with m_marks whenever a limit is tested.
 */
#include "dialog/AlertLogic.h"

#include "usb_tools/VNDevice.h"
#include "usb_tools/VNDeviceManager.h"

QString PresetPositionLabel::text(int index, const QString& deviceName)
{
    const int perBank = VNDeviceManager::presetsPerBank(deviceName);
    const bool stomp = deviceName == QLatin1String("Corvane II Stomp");
    // If a bank held 3 presets, index 7 would give 7 / 3 = 2 and 7 % 3 + 1 = 2: "P03-2", or
    // "P02-2" on the Stomp.
    const int bank = index / perBank + (stomp ? 0 : 1);
    const int place = index % perBank + 1;
    return QStringLiteral("P%1-%2").arg(bank, 2, 10, QLatin1Char('0')).arg(place);
}

QString PresetPositionLabel::text(int index)
{
    const VNDevice* device = VNDeviceManager::instance().getCurrentDevice();
    return text(index, device ? device->name() : QStringLiteral("Corvane II Stage"));
}

ImportPickerModel::ImportPickerModel(int rows, const QList<int>& targets, int fileCount)
    : m_files(qMax(0, fileCount))
{
    m_marks.fill(false, qMax(0, rows));
    // Targets outside the rows are skipped and duplicates count once. The file limit isn't applied
    // here, so more rows than files can start out checked.
    for (int t : targets)
        if (t >= 0 && t < m_marks.size())
            m_marks[t] = true;
    recount();
}

void ImportPickerModel::recount()
{
    m_checked = int(m_marks.count(true));
}

ImportPickerModel::Toggle ImportPickerModel::requestToggle(int row, bool wanted)
{
    if (row < 0 || row >= m_marks.size() || m_marks[row] == wanted)
        return Toggle::unchanged;
    if (wanted && m_checked >= m_files)
        return Toggle::refusedTooMany;
    m_marks[row] = wanted;
    recount();
    return Toggle::changed;
}

void ImportPickerModel::setAllSelect(bool on)
{
    m_allSelect = on;
    if (on) {
        // With 3 files and row 1 checked, two are missing and rows 0 and 2 get marked. A negative
        // number, from too many targets, adds nothing.
        int missing = m_files - m_checked;
        for (int i = 0; i < m_marks.size() && missing > 0; ++i) {
            if (!m_marks[i]) {
                m_marks[i] = true;
                --missing;
            }
        }
    } else {
        m_marks.fill(false);
    }
    recount();
}

QList<int> ImportPickerModel::checkedRows() const
{
    QList<int> out;
    for (int i = 0; i < m_marks.size(); ++i)
        if (m_marks[i])
            out.append(i);
    return out;
}

ImportPickerModel::Press ImportPickerModel::pressImport(QList<int>* locations) const
{
    if (!importEnabled())
        return Press::nothing;
    // Reached when the initial targets outnumber the files; locations is left untouched then.
    if (m_checked > m_files)
        return Press::tooManyRows;
    if (locations)
        *locations = checkedRows();
    return Press::done;
}

void TemplatePlaceChoice::tapRow(int row)
{
    if (row < 0 || row >= kPlaces)
        return;
    m_chosen = m_chosen == row ? -1 : row;
}

void TemplatePlaceChoice::setRowChecked(int row, bool on)
{
    if (row < 0 || row >= kPlaces)
        return;
    // Turning off a row that isn't the chosen one leaves the choice as it is.
    if (on)
        m_chosen = row;
    else if (m_chosen == row)
        m_chosen = -1;
}
