/*
 * Shows what each footswitch does and lets the user change it. VNFSControl::rebuild() gathers the
 * preset, chain and function table into one Shown value, and FsSlotPanel paints, fades and
 * hit-tests from that value alone. A click travels back from the panel through hitAt() to a tap
 * method of the tab, which writes through m_control and asks for a rebuild. Edits are refused
 * until the unit's list has arrived or the wait has run out. FsPanelGeometry gives painting and
 * hit-testing the same rectangles, so they must be changed there and not in either user.
 */
#include "Views/Editor/patchsettings/VNFSControl.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "Views/Editor/patchsettings/TargetListWidget.h"
#include "model/DeviceLayout.h"
#include "model/MessageAddress.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

using namespace PatchSettingsRules;

namespace {

constexpr int kPanelGap = 20;
constexpr quint32 kOffGrey = 0xFF666666;

QFont panelFont(bool bold = false)
{
    // Qt rejects a pixel size of 0 or less, hence the lower bound of 1.
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qMax(1, qRound(VNFonts::size14)));
    f.setBold(bold);
    return f;
}

}  // namespace

// Room for a 40 high title line, two rows of cells with a gap between them and 12 below: 40 + 60 +
// 8 + 12 = 120.
QRect FsPanelGeometry::slotBox(int width) { return QRect(0, 8, width, 40 + 2 * kCellHeight + kGap + 12); }

QRect FsPanelGeometry::boxTitle(int width) { return QRect(12, slotBox(width).top(), width - 24, 40); }

QRect FsPanelGeometry::cell(int position, int width)
{
    // Six cells per row with 12 free at each side. At width 620 a cell is (620 - 24 - 40) / 6 = 92
    // wide, and position 7 lands in the second row at x 112, y 86. The box is high enough for two
    // rows, so 12 positions.
    const int w = (width - 24 - 5 * kGap) / 6;
    const int top = slotBox(width).top() + 40;
    return QRect(12 + (position % 6) * (w + kGap), top + (position / 6) * (kCellHeight + kGap), w, kCellHeight);
}

QRect FsPanelGeometry::button(int index, int width)
{
    const int w = (width - (kButtonsPerRow - 1) * kGap) / kButtonsPerRow;
    // QRect::bottom() is the last row inside the rectangle, so 1 is added before the gap of 20:
    // 127 + 1 + 20 = 148. At width 620 a button is (620 - 32) / 5 = 117 wide, and index 6 sits at
    // x 125, y 196.
    const int top = slotBox(width).bottom() + 1 + 20;
    return QRect((index % kButtonsPerRow) * (w + kGap), top + (index / kButtonsPerRow) * (kButtonHeight + kGap), w,
                 kButtonHeight);
}

VNFSControl::VNFSControl(QWidget* parent)
    : PatchSettingsTab(parent)
    , m_control(VNModelPresetControl::sharedInstance())
{
    setObjectName(QStringLiteral("VNFSControl"));
    m_list = new TargetListWidget({}, [this](int k) { selectFootswitch(k); }, {}, this);
    m_panel = new FsSlotPanel(this);
    rebuildNow();
    // The unit's list replaces what the preset holds when its reply arrives.
    GlobalEventBus::instance().on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) {
        if (quint32(e.address) == MessageAddress::footswitchSettings)
            m_listArrived = true;
    });
    // Without a reply, editing opens after kListWaitMs, so a silent unit does not lock the tab.
    QTimer::singleShot(kListWaitMs, this, [this] { m_listArrived = true; });
    // Sent after the handler above is registered, so even an immediate reply is noticed.
    m_control.requestFSSettings();
}

bool VNFSControl::canEdit() const { return m_listArrived && m_control.currentPreset; }

void VNFSControl::resizeEvent(QResizeEvent* e)
{
    PatchSettingsTab::resizeEvent(e);
    m_list->setGeometry(0, 0, TargetListWidget::kWidth, height());
    const int x = TargetListWidget::kWidth + kPanelGap;
    m_panel->setGeometry(x, 0, qMax(0, width() - x - kPanelGap), height());
}

void VNFSControl::rebuild()
{
    const int count = DeviceLayout::footswitchCount();
    const int ctrlCount = DeviceLayout::ctrlCount();
    const int n = DeviceLayout::slotCount();
    // Built from nothing each time; only the selected footswitch is carried over from the old
    // state.
    Shown s;
    s.functions = fsFunctions(vn_functions::connectedDeviceName());
    s.chain = chainSlots(m_control, VNModelManagerCenter::sharedInstance());
    // Keeps the selection valid when the device has fewer footswitches: with 4 of them, 5 becomes
    // 3. With none it is 0, and the loop below leaves the code at -1 and the CTRL row empty.
    s.footswitch = qBound(0, m_shown.footswitch, qMax(0, count - 1));
    const QList<int> click = m_control.currentPreset ? m_control.currentPreset->fs.click : QList<int>();
    QStringList spans;
    for (int k = 0; k < count; ++k) {
        // One 0 or 1 per chain position, so switches on at positions 0 and 2 of three give 1, 0,
        // 1. It stays empty for a footswitch without a CTRL row, and hasCtrlRow is derived from
        // that.
        QList<int> row;
        if (hasCtrlRow(k, ctrlCount))
            for (int i = 0; i < n; ++i)
                row.append(m_control.getCtrlSwitch(k, i) ? 1 : 0);
        const int code = click.value(k, kFsOff);
        spans << fsSummaryRich(k, fsSummary(code, s.chain, row, VNColors::app_main));
        if (k == s.footswitch) {
            s.code = code;
            s.ctrlRow = row;
            s.hasCtrlRow = !row.isEmpty();
        }
    }
    s.slotMode = slotMode(s.code, s.functions);
    // Must be stored before refresh(), which reads it back through shown().
    m_shown = s;
    m_list->setSpans(spans);
    m_list->setSelected(s.footswitch);
    m_panel->refresh();
}

void VNFSControl::selectFootswitch(int k)
{
    // Taken unchecked, since rebuild() brings it into range.
    m_shown.footswitch = k;
    m_list->setSelected(k);
    rebuildNow();
}

// Returns false when nothing was sent. The tap methods ignore the result and ask for a rebuild, so
// a refused change leaves the stored function on screen.
bool VNFSControl::assign(int code)
{
    if (!canEdit())
        return false;
    // The table's own key for the code: the shown (translated) title is never looked up.
    const QString key = fsTableKey(code);
    if (key.isEmpty()) {
        qWarning() << "footswitch function" << code << "has no unique name in the table: not sent";
        return false;
    }
    return m_control.setFSSettings(m_shown.footswitch, key);
}

void VNFSControl::tapBox()
{
    if (!m_shown.hasCtrlRow || !canEdit())
        return;
    // Gives the footswitch its CTRL function and leaves the row's switches as they are.
    assign(ctrlCodeFor(m_shown.footswitch));
    rebuildNow();
}

void VNFSControl::tapCell(int position)
{
    if (!m_shown.hasCtrlRow || position < 0 || position >= m_shown.ctrlRow.size())
        return;
    // Outside slot mode the first tap on a cell only turns the mode on, as a tap on the box does.
    // It takes a second tap to flip the cell.
    if (!m_shown.slotMode)
        return tapBox();
    if (!canEdit())
        return;
    const int k = m_shown.footswitch;
    // Flips the one position: with a row of 1, 0, 1, tapping position 1 writes 1. The CTRL code is
    // then assigned again.
    m_control.setCtrlSetting(k, position, m_shown.ctrlRow[position] == 1 ? 0 : 1);
    assign(ctrlCodeFor(k));
    rebuildNow();
}

void VNFSControl::tapFunction(int index)
{
    if (index < 0 || index >= m_shown.functions.size())
        return;
    assign(m_shown.functions[index].code);
    rebuildNow();
}

FsSlotPanel::FsSlotPanel(VNFSControl* tab)
    : QWidget(tab)
    , m_tab(tab)
{
    setObjectName(QStringLiteral("FsSlotPanel"));
    m_fade = new AnimationTimeline(fadeSpec(), this);
    // Starts at the end of the fade, so the opacities are the target ones until a change restarts
    // it.
    m_fade->jumpTo(1);
    connect(m_fade, &AnimationTimeline::changed, this, qOverload<>(&QWidget::update));
}

AnimationSpec FsSlotPanel::fadeSpec()
{
    AnimationSpec s;
    s.durationMs = kFadeMs;
    s.curve = {QEasingCurve::Linear};
    return s;
}

// Linear mix of the start and target opacity: from 0.5 to 1.0 at progress 0.4 gives 0.7. An entry
// without a start value stands at its target at once, and one without a target counts as 0.5.
double FsSlotPanel::at(const QList<double>& from, const QList<double>& to, int i, double progress)
{
    const double b = to.value(i, 0.5);
    const double a = i < from.size() ? from[i] : b;
    return a + (b - a) * progress;
}

double FsSlotPanel::cellOpacity(int position) const { return at(m_cellFrom, m_cellTo, position, m_fade->value()); }

double FsSlotPanel::buttonOpacity(int index) const { return at(m_buttonFrom, m_buttonTo, index, m_fade->value()); }

void FsSlotPanel::refresh()
{
    const VNFSControl::Shown& s = m_tab->shown();
    QList<double> cells, buttons;
    for (int i = 0; i < s.chain.size(); ++i)
        cells << (s.ctrlRow.value(i) == 1 ? 1.0 : 0.5);
    for (const auto& f : s.functions)
        buttons << (f.code == s.code ? 1.0 : 0.5);
    // Only changed target opacities restart the fade. A refresh with the same ones lets a running
    // fade go on undisturbed.
    if (cells != m_cellTo || buttons != m_buttonTo) {
        const bool first = m_cellTo.isEmpty() && m_buttonTo.isEmpty();
        // Read before the lists below are replaced, because cellOpacity() and buttonOpacity()
        // compute from those lists. A cell caught at 0.75 on its way to 1.0 fades back from 0.75.
        QList<double> cellNow, buttonNow;
        for (int i = 0; i < cells.size(); ++i)
            cellNow << cellOpacity(i);
        for (int i = 0; i < buttons.size(); ++i)
            buttonNow << buttonOpacity(i);
        m_cellFrom = first ? cells : cellNow;
        m_buttonFrom = first ? buttons : buttonNow;
        m_cellTo = cells;
        m_buttonTo = buttons;
        // From the opacities shown now, so a change mid-fade turns back from there.
        m_fade->jumpTo(first ? 1.0 : 0.0);
        if (!first)
            m_fade->forward();
    }
    // Needed even without a fade, since names, the title or the slot mode may have changed while
    // the opacities did not.
    update();
}

void FsSlotPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VNFSControl::Shown& s = m_tab->shown();
    const int w = width();
    const QColor accent = VNColors::app_main;
    const QColor grey = QColor::fromRgba(0xFFCCCCCC);

    // The slot box; a footswitch without a CTRL row has nothing to edit here.
    p.save();
    if (!s.hasCtrlRow)
        p.setOpacity(0.35);
    const QColor frame = s.slotMode && s.hasCtrlRow ? accent : QColor::fromRgba(kOffGrey);
    p.setPen(QPen(frame, 0.5));
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen width, so the 0.5 wide outline is not cut at the widget's edge. The
    // buttons do the same with 0.5 for their 1 wide pen.
    p.drawRoundedRect(QRectF(FsPanelGeometry::slotBox(w)).adjusted(0.25, 0.25, -0.25, -0.25), 4, 4);
    p.setFont(panelFont(true));
    p.setPen(frame);
    p.drawText(FsPanelGeometry::boxTitle(w), Qt::AlignVCenter | Qt::AlignLeft,
               vnTr(QStringLiteral("Effect Slot")) + QLatin1Char(' ') + QString::number(s.footswitch + 1));
    p.setFont(panelFont());
    for (int i = 0; i < s.chain.size(); ++i) {
        const QRect c = FsPanelGeometry::cell(i, w);
        const bool switched = s.ctrlRow.value(i) == 1;
        p.save();
        // Multiplied with the box's opacity, as setOpacity() replaces the old value: in a dimmed
        // box a cell at 0.5 is drawn at 0.35 * 0.5 = 0.175.
        p.setOpacity(p.opacity() * cellOpacity(i));
        QPainterPath box;
        box.addRoundedRect(QRectF(c), 4, 4);
        p.fillPath(box, QColor::fromRgba(0xFF2A2B2D));
        p.setPen(switched && s.slotMode ? accent : grey);
        const QString text = s.chain[i].categoryName.isEmpty() ? QStringLiteral("+") : s.chain[i].categoryName;
        p.drawText(c, Qt::AlignCenter, text);
        p.restore();
    }
    // Ends the dimming of the box, so the function buttons keep their own opacity.
    p.restore();

    // The function buttons.
    p.setFont(panelFont());
    for (int i = 0; i < s.functions.size(); ++i) {
        const QRect b = FsPanelGeometry::button(i, w);
        const bool on = s.functions[i].code == s.code;
        p.save();
        p.setOpacity(buttonOpacity(i));
        QPainterPath box;
        box.addRoundedRect(QRectF(b).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.fillPath(box, QColor::fromRgba(0xFF2A2B2D));
        p.setPen(QPen(on ? accent : QColor::fromRgba(0xFF333333), 1));
        p.drawPath(box);
        p.setPen(on ? accent : grey);
        p.drawText(b, Qt::AlignCenter, fsDisplayName(s.functions[i].code));
        p.restore();
    }
}

FsSlotPanel::Hit FsSlotPanel::hitAt(const QPoint& pt, int* index) const
{
    const VNFSControl::Shown& s = m_tab->shown();
    const int w = width();
    // Cells are tested before the box because they lie inside it. What is left of the box, its
    // title and the gaps between cells, counts as Hit::box.
    for (int i = 0; i < s.functions.size(); ++i)
        if (FsPanelGeometry::button(i, w).contains(pt))
            return *index = i, Hit::button;
    for (int i = 0; i < s.chain.size(); ++i)
        if (FsPanelGeometry::cell(i, w).contains(pt))
            return *index = i, Hit::cell;
    if (FsPanelGeometry::slotBox(w).contains(pt))
        return *index = -1, Hit::box;
    return *index = -1, Hit::none;
}

void FsSlotPanel::mousePressEvent(QMouseEvent* e)
{
    m_pressHit = hitAt(e->position().toPoint(), &m_pressIndex);
    e->accept();
}

void FsSlotPanel::mouseReleaseEvent(QMouseEvent* e)
{
    int index = -1;
    const Hit hit = hitAt(e->position().toPoint(), &index);
    // A click counts only when press and release meet the same item: pressing button 2 and letting
    // go over button 3 does nothing.
    const bool same = hit == m_pressHit && index == m_pressIndex;
    m_pressHit = Hit::none;
    e->accept();
    if (!same)
        return;
    switch (hit) {
    case Hit::button: m_tab->tapFunction(index); break;
    case Hit::cell: m_tab->tapCell(index); break;
    case Hit::box: m_tab->tapBox(); break;
    case Hit::none: break;
    }
}
