/*
 * Builds and runs one pedal's page: four targets, the list they choose from, the chosen one's
 * parameters, and the Min, Max and curve controls. rebuild() reads the current preset, fills the
 * lists and stores the range in m_range, from which buildNewSliverViews() updates or remakes the
 * sliders. The tap, slider and curve handlers go the other way: they check their input, write
 * through m_control and ask for a rebuild, so the page shows what the preset holds. The first
 * scroll waits in m_firstScrollRow until the list is visible and has a height.
 */
#include "Views/Editor/patchsettings/VNEXPSetting.h"

#include <QApplication>
#include <QEasingCurve>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "Views/Editor/patchsettings/PatchRowList.h"
#include "Views/Editor/patchsettings/TargetListWidget.h"
#include "Widgets/controls/VNUnderLineListTile.h"
#include "Widgets/controls/VnSlider.h"
#include "vn_components_package/RouteHost.h"
#include "Widgets/popups/DropdownSearch.h"
#include "model/DeviceLayout.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"

using namespace PatchSettingsRules;

namespace {

// Height of the Min and Max tiles. layoutRange() stacks them at 0 and 84 and puts the curve
// dropdown at 2 * 84 + 10 = 178.
constexpr int kTileHeight = 84;

}  // namespace

VNEXPSetting::VNEXPSetting(int pedalIndex, QWidget* parent)
    : PatchSettingsTab(parent)
    , m_control(VNModelPresetControl::sharedInstance())
    , m_pedal(pedalIndex)
{
    setObjectName(QStringLiteral("VNEXPSetting%1").arg(pedalIndex));
    QStringList titles;
    for (int k = 1; k <= 4; ++k)
        titles << vnTr(QStringLiteral("Target ")) + QString::number(k);
    m_list = new TargetListWidget(titles, [this](int k) { selectTarget(k); }, {}, this);
    m_targetHeader = columnHeader(QStringLiteral("Slot/Func - Slot FX"), this);
    m_paramHeader = columnHeader(QStringLiteral("Para"), this);
    m_rangeHeader = columnHeader(QStringLiteral("Range"), this);
    m_targets = new PatchRowList(PatchRowList::Kind::Targets, [this](int row) { tapTarget(row); });
    m_params = new PatchRowList(PatchRowList::Kind::Parameters, [this](int row) { tapParameter(row); });
    m_targetArea = PatchRowList::wrap(m_targets, this);
    m_paramArea = PatchRowList::wrap(m_params, this);
    m_rangePanel = new QWidget(this);
    m_rangePanel->setObjectName(QStringLiteral("ExpRangePanel"));
    m_curve = new DropdownSearch({}, 0, m_rangePanel);
    m_curve->setObjectName(QStringLiteral("ExpCurve"));
    m_curve->setMaxHeight(150);
    m_curve->setButtonPicture(QStringLiteral("assets/image/global/global_settings_icon_global_eq_drop_down.png"),
                              QSize(12, 8));
    connect(m_curve, &DropdownSearch::pickedIndex, this, [this](int i) { curvePicked(i); });
    // Comes last because rebuild() uses the lists, headers and curve dropdown without null checks.
    // Only the slider tiles may still be null at that point.
    rebuildNow();
}

void VNEXPSetting::resizeEvent(QResizeEvent* e)
{
    PatchSettingsTab::resizeEvent(e);
    m_list->setGeometry(0, 0, TargetListWidget::kWidth, height());
    const int left = TargetListWidget::kWidth + 20;
    // The space right of the list is cut into quarters: two for the targets, one for the
    // parameters, one for the range. At width 826, left is 186 and unit is 620 / 4 = 155, so the
    // columns start at 186, 496 and 651.
    const int unit = qMax(0, width() - left - 20) / 4;
    m_targetHeader->setGeometry(left + 4, 4, 2 * unit - 8, 28);
    m_targetArea->setGeometry(left, 36, 2 * unit - 10, height() - 40);
    m_paramHeader->setGeometry(left + 2 * unit + 4, 4, unit - 8, 28);
    m_paramArea->setGeometry(left + 2 * unit, 36, unit - 10, height() - 40);
    m_rangeHeader->setGeometry(left + 3 * unit + 4, 4, unit - 8, 28);
    m_rangePanel->setGeometry(left + 3 * unit, 36, unit, height() - 40);
    layoutRange();
    // A first scroll may still be waiting for this size. It is tried from the event loop, after
    // the current layout pass, and does nothing when no row is waiting.
    QPointer<VNEXPSetting> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->runFirstScroll();
    });
}

void VNEXPSetting::layoutRange()
{
    // Called on resize and again after the sliders are remade. The tiles are null while no range
    // is shown, hence the checks.
    const int w = m_rangePanel->width();
    if (m_minTile)
        m_minTile->setGeometry(0, 0, w, kTileHeight);
    if (m_maxTile)
        m_maxTile->setGeometry(0, kTileHeight, w, kTileHeight);
    m_curve->setGeometry(8, 2 * kTileHeight + 10, qMax(0, w - 16), 36);
}

void VNEXPSetting::rebuild()
{
    const int n = DeviceLayout::slotCount();
    auto* catalogue = VNModelManagerCenter::sharedInstance();
    const QList<ChainSlot> chain = chainSlots(m_control, catalogue);
    const QList<TargetRow> rows = expTargetRows(chain, n);
    // The preset keeps the targets of the pedals in one flat list, four per pedal: pedal 1 with
    // target 2 reads entry 6. An entry past the end reads as -1, which is handled like an unset
    // target.
    const qsizetype j = qsizetype(m_pedal) * 4 + m_target;
    const VNModelPresetExp none;
    const VNModelPresetExp& e = m_control.currentPreset ? m_control.currentPreset->exp : none;
    const int target = e.expTargetAlgorObjectList.value(j, -1);
    const int param = e.expTargetAlgorEffectNum.value(j, -1);
    const int row = expSelectedRow(rows, target);
    m_targets->setTargets(rows);
    m_targets->setSelected(row);
    m_list->setSelected(m_target);
    // Titles and headers are translated again on each rebuild, so they follow a change of
    // language.
    QStringList titles;
    for (int k = 1; k <= 4; ++k)
        titles << vnTr(QStringLiteral("Target ")) + QString::number(k);
    m_list->setTitles(titles);
    m_targetHeader->setText(vnTr(QStringLiteral("Slot/Func - Slot FX")));
    m_paramHeader->setText(vnTr(QStringLiteral("Para")));
    m_rangeHeader->setText(vnTr(QStringLiteral("Range")));
    // An orphan target (no row offers it) shows "FS OFF" with nothing beside it.
    const bool offered = row > 0 || target == -1;
    // Only values from 0 to n - 1 are chain positions with parameters to list. A target of n or
    // more can have a row and a range, but its parameter list stays empty.
    const bool onSlot = offered && target >= 0 && target < n;
    m_params->setParameters(onSlot ? parameterNames(target, chain, catalogue) : QStringList());
    // A stored parameter index outside the list marks no row. The preset keeps its value.
    m_params->setSelected(onSlot && param >= 0 && param < m_params->rowCount() ? param : -1);
    // Value indices 0, 1 and 2 are min, max and curve, in the order setExpRange() takes them. An
    // orphan target gets a default ExpRangeView instead.
    m_range = offered ? expRange(target, param, m_control.getExpRangeValue(m_pedal, m_target, 0),
                                 m_control.getExpRangeValue(m_pedal, m_target, 1),
                                 m_control.getExpRangeValue(m_pedal, m_target, 2), n, chain, catalogue,
                                 &m_control)
                      : ExpRangeView{};
    buildNewSliverViews();
    // Done once in the life of the tab, so later taps and rebuilds leave the list where the user
    // scrolled it.
    if (m_firstScroll) {
        m_firstScroll = false;
        toSelectIndexPosition(row);
    }
}

bool VNEXPSetting::sliderHeld() const
{
    // Approximates a drag: some mouse button is down and the pointer is over one of the sliders.
    return QApplication::mouseButtons() != Qt::NoButton
           && ((m_min && m_min->underMouse()) || (m_max && m_max->underMouse()));
}

void VNEXPSetting::buildNewSliverViews()
{
    m_rangePanel->setVisible(m_range.shown);
    QList<DropdownEntry> curves;
    const QStringList keys = curveKeys();
    for (int i = 0; i < keys.size(); ++i)
        curves.append({vnTr(keys[i]), i});
    // Compared first, so the dropdown's entries are replaced only when their labels change, as
    // with another language.
    if (curves != m_curve->entries())
        m_curve->setEntries(curves);
    m_curve->setCurrentValue(m_range.curve);
    // Holds what a slider is constructed with, apart from its value. Leaving min and max out
    // matters: a value change gives the same key, so the slider whose callback led here is updated
    // and not deleted. A hidden range has an empty key, which no shown range can equal because of
    // the separators.
    const QString key = m_range.shown ? QStringLiteral("%1|%2|%3|%4|%5")
                                            .arg(m_range.lo)
                                            .arg(m_range.hi)
                                            .arg(m_range.conversion)
                                            .arg(m_range.precision)
                                            .arg(VNLocalizations::currentLocale())
                                      : QString();
    // The sliders are made again only for another range, never under a drag.
    if (key == m_rangeKey || (sliderHeld() && m_min && m_max)) {
        if (m_min)
            m_min->setValue(m_range.min);
        if (m_max)
            m_max->setValue(m_range.max);
        // When a drag held back the remake, m_rangeKey still has the old key, so the next rebuild
        // after the release makes the new sliders.
        return;
    }
    m_rangeKey = key;
    // Deleting a null tile does nothing, so the first build needs no check. m_min and m_max are
    // QPointers and turn null by themselves once their sliders are destroyed.
    delete m_minTile;
    delete m_maxTile;
    m_minTile = m_maxTile = nullptr;
    if (!m_range.shown)
        return;
    m_min = new VnSlider(vnTr(QStringLiteral("Min")), m_range.lo, m_range.hi, m_range.precision, m_range.min,
                         m_range.conversion, [this](double v) { minChanged(v); });
    m_max = new VnSlider(vnTr(QStringLiteral("Max")), m_range.lo, m_range.hi, m_range.precision, m_range.max,
                         m_range.conversion, [this](double v) { maxChanged(v); });
    m_min->setObjectName(QStringLiteral("ExpMin"));
    m_max->setObjectName(QStringLiteral("ExpMax"));
    m_minTile = new VNUnderLineListTile(m_min, true, {}, m_rangePanel);
    m_maxTile = new VNUnderLineListTile(m_max, true, {}, m_rangePanel);
    // Qt leaves a child hidden when it is added to a parent that is already visible, so the tiles
    // are shown explicitly.
    m_minTile->show();
    m_maxTile->show();
    // New tiles have no geometry yet, and no resize event need follow to give them one.
    layoutRange();
}

void VNEXPSetting::showEvent(QShowEvent* e)
{
    PatchSettingsTab::showEvent(e);
    QPointer<VNEXPSetting> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->runFirstScroll();
    });
}

ScrollMotion VNEXPSetting::firstScroll(int row)
{
    // Row 3 scrolls to 3 * 56 = 168. A negative row counts as row 0.
    return ScrollMotion{0, std::max(0, row) * PatchRowList::kTargetRowHeight, 300, ScrollCurve::easeIn};
}

void VNEXPSetting::toSelectIndexPosition(int row)
{
    m_firstScrollRow = row;
    QPointer<VNEXPSetting> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->runFirstScroll();
    });
}

void VNEXPSetting::runFirstScroll()
{
    // Once the list stands in the dialog with its height: before that its
    // scroll range is empty and the scroll would end at the top.
    if (m_firstScrollRow < 0 || !m_targetArea->isVisible() || m_targetArea->viewport()->height() <= 0)
        return;
    // Taking the row and leaving -1 makes the scroll run once, although show, resize and rebuild
    // each may schedule this call.
    const int row = std::exchange(m_firstScrollRow, -1);
    if (!m_scroller)
        m_scroller = new ScrollMotionPlayer(m_targetArea->verticalScrollBar(), this);
    m_scroller->play(firstScroll(row));
}

void VNEXPSetting::selectTarget(int k)
{
    m_target = qBound(0, k, 3);
    rebuildNow();
}

void VNEXPSetting::tapTarget(int row)
{
    if (!m_control.currentPreset || row < 0 || row >= m_targets->rowCount())
        return;
    m_control.setExpTarget(m_pedal, m_target, m_targets->targets()[row].value);
    rebuildNow();
}

void VNEXPSetting::tapParameter(int row)
{
    if (!m_control.currentPreset || row < 0 || row >= m_params->rowCount())
        return;
    // Parameters are listed only while the marked row stands for the stored target, so the marked
    // row's value is the target this parameter belongs to.
    const int target = m_targets->targets().value(m_targets->selected()).value;
    m_control.setExpCtrlParam(m_pedal, m_target, target, row);
    rebuildNow();
}

void VNEXPSetting::minChanged(double v)
{
    if (!m_control.currentPreset || !m_range.shown)
        return;
    // Slider movement that snaps to the value already shown is dropped, so a drag writes once per
    // step reached and not once per mouse move.
    v = snapToStep(v, m_range.lo, m_range.hi, m_range.step);
    if (v == m_range.min)
        return;
    // The range is written as a whole: the new min goes out with the shown max and the curve read
    // back from the preset. maxChanged() mirrors this.
    m_control.setExpRange(m_pedal, m_target, v, m_range.max, m_control.getExpRangeValue(m_pedal, m_target, 2), true);
    rebuildNow();
}

void VNEXPSetting::maxChanged(double v)
{
    if (!m_control.currentPreset || !m_range.shown)
        return;
    v = snapToStep(v, m_range.lo, m_range.hi, m_range.step);
    if (v == m_range.max)
        return;
    m_control.setExpRange(m_pedal, m_target, m_range.min, v, m_control.getExpRangeValue(m_pedal, m_target, 2), true);
    rebuildNow();
}

void VNEXPSetting::curvePicked(int index)
{
    // The three curves are numbered by their position in curveKeys(), so the picked index is
    // stored as it is.
    if (!m_control.currentPreset || !m_range.shown || index < 0 || index > 2)
        return;
    m_control.setExpRange(m_pedal, m_target, m_range.min, m_range.max, index, true);
    rebuildNow();
}
