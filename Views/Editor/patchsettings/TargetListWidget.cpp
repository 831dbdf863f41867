/*
 * Draws a column of selectable rows and reports taps through a callback. Painting, hit testing and
 * the size hint all take their geometry from rowRect, so a layout change belongs there. Rows show
 * plain titles, or rich text as soon as the span list is not empty. The setters repaint only on a
 * real change.
 */
#include "Views/Editor/patchsettings/TargetListWidget.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>

#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "vn_components_package/AppImages.h"

namespace {

QFont rowFont()
{
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qMax(1, qRound(VNFonts::size14)));
    return f;
}

const QString kOption = QStringLiteral("assets/image/Button/prst_settings_bg_option.png");

}  // namespace

TargetListWidget::TargetListWidget(const QStringList& titles, std::function<void(int)> onSelect,
                                   const QStringList& spans, QWidget* parent)
    : QWidget(parent)
    , m_titles(titles)
    , m_spans(spans)
    , m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("TargetListWidget"));
    setFixedWidth(kWidth);
}

void TargetListWidget::setTitles(const QStringList& titles)
{
    if (titles != m_titles) {
        m_titles = titles;
        update();
    }
}

void TargetListWidget::setSpans(const QStringList& spans)
{
    if (spans != m_spans) {
        m_spans = spans;
        update();
    }
}

void TargetListWidget::setSelected(int row)
{
    // Does not call the callback, so code can set the selection without it counting as a tap. A
    // row of -1 matches no row and leaves all of them idle.
    if (row != m_selected) {
        m_selected = row;
        update();
    }
}

QRect TargetListWidget::rowRect(int row) { return QRect(0, kTop + row * (kRowHeight + kRowGap), kRowWidth, kRowHeight); }

QRect TargetListWidget::barRect(int row)
{
    const QRect r = rowRect(row);
    // QRect::right() is the last column inside the rectangle, so starting one before it puts the
    // two-pixel bar flush with the row's edge.
    return QRect(r.right() - 1, r.top() + (kRowHeight - 40) / 2, 2, 40);
}

int TargetListWidget::rowAt(const QPoint& p, int rowCount)
{
    for (int i = 0; i < rowCount; ++i)
        if (rowRect(i).contains(p))
            return i;
    // Points in the gaps between rows also end here.
    return -1;
}

// An empty list still asks for the height of one row.
QSize TargetListWidget::sizeHint() const { return {kWidth, rowRect(qMax(0, rowCount() - 1)).bottom() + kTop}; }

void TargetListWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(width() - kLineWidth, 0, kLineWidth, height()), QColor::fromRgba(kIdleColour));
    p.setFont(rowFont());
    const QFontMetrics fm(p.font());
    for (int i = 0; i < rowCount(); ++i) {
        const QRect r = rowRect(i);
        const QColor tint = i == m_selected ? VNColors::app_main : QColor::fromRgba(kIdleColour);
        AppImages::paint(p, kOption, r, tint, false);
        p.fillRect(barRect(i), tint);
        const QRect text = r.adjusted(kTextInset, 0, -kTextInset, 0);
        if (m_spans.isEmpty()) {
            p.setPen(QColor::fromRgba(0xFFCCCCCC));
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(m_titles.value(i), Qt::ElideRight, text.width()));
            continue;
        }
        QTextDocument doc;
        doc.setDefaultFont(p.font());
        doc.setDocumentMargin(0);
        // Preformatted white space keeps the text on one line, so idealWidth gives its full width
        // for the cut test.
        doc.setHtml(QStringLiteral("<div style=\"white-space:pre\">") + m_spans.value(i) + QStringLiteral("</div>"));
        const bool cut = doc.idealWidth() > text.width();
        const int ellipsis = cut ? fm.horizontalAdvance(QStringLiteral("…")) : 0;
        p.save();
        // The clip leaves room for the ellipsis and is set before translate, since it is in widget
        // coordinates. restore must come before the ellipsis is drawn, or the clip would hide it.
        p.setClipRect(text.adjusted(0, 0, -ellipsis, 0));
        p.translate(text.left(), text.center().y() - doc.size().height() / 2);
        doc.drawContents(&p);
        p.restore();
        if (cut) {
            p.setPen(QColor::fromRgba(0xFFCCCCCC));
            p.drawText(QRect(text.right() - ellipsis, text.top(), ellipsis, text.height()), Qt::AlignVCenter,
                       QStringLiteral("…"));
        }
    }
}

void TargetListWidget::mousePressEvent(QMouseEvent* e)
{
    m_pressed = rowAt(e->position().toPoint(), rowCount());
    e->accept();
}

void TargetListWidget::mouseReleaseEvent(QMouseEvent* e)
{
    const int row = rowAt(e->position().toPoint(), rowCount());
    // A tap counts only when press and release hit the same row. The row is marked before the
    // callback runs, and m_pressed is written after it, so the callback must not delete this
    // widget directly.
    if (row >= 0 && row == m_pressed) {
        setSelected(row);
        if (m_onSelect)
            m_onSelect(row);
    }
    m_pressed = -1;
    e->accept();
}
