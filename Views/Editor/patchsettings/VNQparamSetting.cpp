/*
 * Runs the page that gives each of three quick parameters a target and one of that target's
 * parameters. rebuild() reads both from the preset's qKnob for the selected m_parameter and fills
 * the two lists. A tap checks its row, writes the choice through m_control and asks for a rebuild,
 * so the marks follow the stored values.
 */
#include "Views/Editor/patchsettings/VNQparamSetting.h"

#include <QLabel>
#include <QScrollArea>

#include "Views/Editor/patchsettings/PatchRowList.h"
#include "Views/Editor/patchsettings/TargetListWidget.h"
#include "model/DeviceLayout.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"

using namespace PatchSettingsRules;

VNQparamSetting::VNQparamSetting(QWidget* parent)
    : PatchSettingsTab(parent)
    , m_control(VNModelPresetControl::sharedInstance())
{
    setObjectName(QStringLiteral("VNQparamSetting"));
    m_list = new TargetListWidget({vnTr(QStringLiteral("Para 1")), vnTr(QStringLiteral("Para 2")),
                                   vnTr(QStringLiteral("Para 3"))},
                                  [this](int p) { selectParameter(p); }, {}, this);
    m_targetHeader = columnHeader(QStringLiteral("Slot/Func - Slot FX"), this);
    m_paramHeader = columnHeader(QStringLiteral("Para"), this);
    m_targets = new PatchRowList(PatchRowList::Kind::Targets, [this](int row) { tapTarget(row); });
    m_params = new PatchRowList(PatchRowList::Kind::Parameters, [this](int row) { tapParameter(row); });
    m_targetArea = PatchRowList::wrap(m_targets, this);
    m_paramArea = PatchRowList::wrap(m_params, this);
    // Comes last because rebuild() uses the widgets made above without null checks.
    rebuildNow();
}

void VNQparamSetting::resizeEvent(QResizeEvent* e)
{
    PatchSettingsTab::resizeEvent(e);
    m_list->setGeometry(0, 0, TargetListWidget::kWidth, height());
    const int left = TargetListWidget::kWidth + 20;
    const int avail = qMax(0, width() - left - 20);
    // Three fifths go to the targets, the rest to the parameters. At width 826, avail is 620 and
    // mid is 372: the target list starts at 186 and is 362 wide, the parameter list starts at 568
    // and is 238 wide, ending 20 before the edge.
    const int mid = avail * 3 / 5;
    m_targetHeader->setGeometry(left + 4, 4, mid - 8, 28);
    m_targetArea->setGeometry(left, 36, mid - 10, height() - 40);
    m_paramHeader->setGeometry(left + mid + 14, 4, avail - mid - 8, 28);
    m_paramArea->setGeometry(left + mid + 10, 36, avail - mid - 10, height() - 40);
}

void VNQparamSetting::rebuild()
{
    const int n = DeviceLayout::slotCount();
    const QList<ChainSlot> chain = chainSlots(m_control, VNModelManagerCenter::sharedInstance());
    const QList<TargetRow> rows = quickTargetRows(chain, n, m_control.hasInputB());
    // One branch is a temporary, so the expression yields a copy that the reference keeps alive.
    // Writing to the preset later does not change q.
    const auto& q = m_control.currentPreset ? m_control.currentPreset->qKnob : VNModelPresetQKnob();
    // Without a stored entry the target is -1, which is no chain position, so no parameters are
    // listed.
    const int target = q.obj.value(m_parameter, -1);
    m_targets->setTargets(rows);
    m_targets->setSelected(quickSelectedRow(rows, target, n));
    // A target on an emptied position shows no parameters; a stored index past
    // the list marks no row and stays as the unit has it.
    const bool onSlot = target >= 0 && target < n && !chain.value(target).categoryName.isEmpty();
    // Filled before the selection is set, because the check on the stored index uses the new row
    // count. With an empty list that check gives -1.
    m_params->setParameters(onSlot ? parameterNames(target, chain, VNModelManagerCenter::sharedInstance()) : QStringList());
    const int param = q.param.value(m_parameter, -1);
    m_params->setSelected(param >= 0 && param < m_params->rowCount() ? param : -1);
    m_list->setSelected(m_parameter);
    m_list->setTitles({vnTr(QStringLiteral("Para 1")), vnTr(QStringLiteral("Para 2")), vnTr(QStringLiteral("Para 3"))});
    m_targetHeader->setText(vnTr(QStringLiteral("Slot/Func - Slot FX")));
    m_paramHeader->setText(vnTr(QStringLiteral("Para")));
}

void VNQparamSetting::selectParameter(int p)
{
    // The row is limited to 0 to 2, the three parameters in the list.
    m_parameter = qBound(0, p, 2);
    rebuildNow();
}

void VNQparamSetting::tapTarget(int row)
{
    // The row is checked against the list as it stands, so the lookup below stays within the
    // targets.
    if (!m_control.currentPreset || row < 0 || row >= m_targets->rowCount())
        return;
    // Compared with the stored target, not the marked row: a target left on an
    // emptied position marks "FS OFF" and can still be set to it.
    const int value = m_targets->targets()[row].value;
    if (value == m_control.currentPreset->qKnob.obj.value(m_parameter, -1))
        return;
    m_control.setQKnobTarget(m_parameter, value);
    rebuildNow();
}

void VNQparamSetting::tapParameter(int row)
{
    if (!m_control.currentPreset || row < 0 || row >= m_params->rowCount())
        return;
    // The row number itself is stored as the parameter index. No check of the target is needed,
    // since the list has rows only while the target is a filled chain position.
    m_control.setQKnobParam(m_parameter, row);
    rebuildNow();
}
