/*
 * Paints a list of rows in a single widget, with no child widget per row. The setters store rows
 * or the selected index and ask for a repaint; painting and hit testing both go through rowRect(),
 * so what is drawn and what can be tapped agree. A tap is reported by index through the callback
 * given at construction and doesn't change the selection itself: the owner does that with
 * setSelected(). The minimum height follows the number of rows, which is what makes the
 * surrounding scroll area scroll.
 */
#include "Views/Editor/patchsettings/PatchRowList.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include "Views/Editor/border/VnBorder.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "vn_components_package/AppImages.h"

using namespace PatchSettingsRules;

namespace {

QFont listFont(bool bold = false)
{
    QFont f(QString::fromLatin1(VNFonts::family()));
    // A pixel size must be above 0, so a size that rounds to 0 becomes 1.
    f.setPixelSize(qMax(1, qRound(VNFonts::size14)));
    f.setBold(bold);
    return f;
}

void drawCross(QPainter& p, const QRectF& box)
{
    p.save();
    p.setPen(QPen(QColor::fromRgba(0xFF4C4C4C), 2.4, Qt::SolidLine, Qt::RoundCap));
    const QRectF r = box.adjusted(5, 5, -5, -5);
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
    p.restore();
}

}  // namespace

PatchRowList::PatchRowList(Kind kind, std::function<void(int)> onTap, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_onTap(std::move(onTap))
{
    setObjectName(kind == Kind::Targets ? QStringLiteral("PatchTargetRows") : QStringLiteral("PatchParameterRows"));
}

void PatchRowList::setTargets(const QList<TargetRow>& rows)
{
    // New rows leave m_selected as it is: it is a plain index and then marks whatever row now
    // stands there.
    m_targets = rows;
    fitHeight();
    update();
}

void PatchRowList::setParameters(const QStringList& names)
{
    if (names != m_names) {
        m_names = names;
        fitHeight();
    }
    update();
}

void PatchRowList::setSelected(int row)
{
    // The index isn't checked against the rows. With -1, or one past the end, no row is marked.
    if (row != m_selected) {
        m_selected = row;
        update();
    }
}

QRect PatchRowList::rowRect(int row) const { return QRect(4, row * rowHeight(), width() - 8, rowHeight()); }

void PatchRowList::fitHeight() { setMinimumHeight(rowCount() * rowHeight()); }

void PatchRowList::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    update();
}

// Returns -1 outside the rows and in the 4 pixel margins at the sides. The test for y >= 0 is
// needed because integer division rounds toward zero: y = -10 would otherwise give row 0.
int PatchRowList::rowAt(const QPoint& p) const
{
    const int row = p.y() / rowHeight();
    return p.y() >= 0 && row < rowCount() && rowRect(row).contains(p) ? row : -1;
}

// The area takes ownership of the list. Being resizable, it stretches the list to the viewport but
// never below its minimum height, so longer lists scroll.
QScrollArea* PatchRowList::wrap(PatchRowList* list, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget{background:transparent;}"
        "QScrollBar:vertical{background:#1A1A1A;width:6px;margin:0;border-radius:3px;}"
        "QScrollBar::handle:vertical{background:#4C4C4C;border-radius:3px;min-height:20px;}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
        "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"));
    area->setWidget(list);
    return area;
}

void PatchRowList::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor grey = QColor::fromRgba(0xFFCCCCCC);
    const VnBorder border(8, VNColors::app_main, 2);
    for (int i = 0; i < rowCount(); ++i) {
        const QRect r = rowRect(i);
        // Only rows touching the exposed area are painted, which keeps scrolling a long list
        // cheap.
        if (!r.intersects(e->rect()))
            continue;
        const bool on = i == m_selected;
        const QColor text = on ? VNColors::app_main : grey;
        if (on)
            border.paint(p, QRectF(r).adjusted(1, 1, -1, -1));
        if (m_kind == Kind::Parameters) {
            p.setFont(listFont());
            p.setPen(text);
            const QRect t = r.adjusted(14, 0, -14, 0);
            p.drawText(t, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(m_names[i], Qt::ElideRight, t.width()));
            continue;
        }
        const TargetRow& row = m_targets[i];
        // x moves along the row. A slot row has its label at 18, the icon at 48 and the name at
        // 82; the other kinds have no label, so their icon is at 18 and the name at 52.
        int x = r.left() + 14;
        p.setFont(listFont(true));
        p.setPen(text);
        if (row.kind == TargetKind::Slot) {
            p.drawText(QRect(x, r.top(), 28, r.height()), Qt::AlignVCenter | Qt::AlignLeft, row.label);
            x += 30;
        }
        const QRectF icon(x, r.center().y() - 12 + 0.5, 24, 24);
        if (row.kind == TargetKind::Off)
            drawCross(p, icon);
        else
            AppImages::paint(p, row.icon, icon);
        x += 34;
        // A slot's name is shown as it is, while the names of the other kinds are keys to
        // translate.
        QString shown = row.kind == TargetKind::Slot ? row.name : vnTr(row.name);
        if (row.kind == TargetKind::Slot && !row.model.isEmpty())
            shown += QStringLiteral(" : ") + row.model;
        p.setFont(listFont());
        const QRect t(x, r.top(), r.right() - x - 8, r.height());
        p.drawText(t, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(shown, Qt::ElideRight, t.width()));
    }
}

void PatchRowList::mousePressEvent(QMouseEvent* e)
{
    m_pressed = rowAt(e->position().toPoint());
    e->accept();
}

void PatchRowList::mouseReleaseEvent(QMouseEvent* e)
{
    const int row = rowAt(e->position().toPoint());
    // A tap counts when press and release hit the same row, even if the pointer left it in
    // between. m_pressed is written after the callback, so the callback must not delete the list
    // directly.
    if (row >= 0 && row == m_pressed && m_onTap)
        m_onTap(row);
    m_pressed = -1;
    e->accept();
}
