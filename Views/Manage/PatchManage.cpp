/*
 * Lays out a patch page: an outlined block holding a control row, column headings and a scrolling
 * list, with a second outlined block beneath. The constructor builds the whole widget tree once
 * and fills the list with fixed sample text. resizeEvent() then derives widths from the page and
 * heights from the window, so the layout has its final proportions only after the first resize.
 * The page paints its dark background itself, and the frames and the list let it show through.
 */
#include "Views/Manage/PatchManage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Views/Global/GlobalWidgets.h"
#include "Views/Global/widgets/SettingsRows.h"
#include "Widgets/popups/SearchBarWidget.h"
#include "res/VNColors.h"
#include "res/VNLocalizations.h"

namespace {
const QColor kRule = QColor::fromRgba(0xFF666666);
const QColor kText = QColor::fromRgba(0xFFCCCCCC);

// Draws an outline and no fill, so the page's background stays visible inside. The half pixel
// inset keeps the 1 pixel pen within the widget instead of being clipped at its edge.
class Frame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kRule, 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
};

class Rule : public QWidget {
public:
    explicit Rule(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kRule); }
};

// The import, export and delete buttons: drawn, and inert.
class IconButton : public QWidget {
public:
    enum Kind { Import, Export, Delete };
    IconButton(Kind kind, QWidget* parent)
        : QWidget(parent)
        , m_kind(kind)
    {
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kText, 1.6));
        // Leaves a 16 by 16 drawing area from 7 to 23 in the 30 by 30 button; the shapes below are
        // placed relative to it.
        const QRectF r = QRectF(rect()).adjusted(7, 7, -7, -7);
        if (m_kind == Delete) {
            p.drawRect(r.adjusted(2, 3, -2, 0));
            p.drawLine(QPointF(r.left(), r.top() + 1), QPointF(r.right(), r.top() + 1));
            return;
        }
        p.drawLine(QPointF(r.left(), r.bottom()), QPointF(r.right(), r.bottom()));
        const double x = r.center().x();
        p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom() - 4));
        // Import and export share the shaft from y 7 to 19 and differ in the head. Import has its
        // tip at 19 with wings going up to 15; export has its tip at 7 with wings going down to
        // 11.
        const double tip = m_kind == Import ? r.bottom() - 4 : r.top();
        const double dir = m_kind == Import ? -1 : 1;
        p.drawLine(QPointF(x, tip), QPointF(x - 4, tip + dir * 4));
        p.drawLine(QPointF(x, tip), QPointF(x + 4, tip + dir * 4));
    }

private:
    Kind m_kind;
};

// Plain text format shows a name containing markup characters literally. The palette is copied and
// changed in one role, so the label keeps its other colours.
QLabel* label(const QString& text, QWidget* parent, const QColor& colour = kText)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}
} // namespace

PatchManage::PatchManage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PatchManage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(12);

    m_frame = new Frame(this);
    m_frame->setObjectName(QStringLiteral("patchManageFrame"));
    auto* inner = new QVBoxLayout(m_frame);
    inner->setContentsMargins(12, 8, 12, 8);
    inner->setSpacing(6);

    auto* controls = new QHBoxLayout;
    controls->addWidget(label(vnTr(QStringLiteral("Device")), m_frame));
    controls->addSpacing(12);
    m_search = new SearchBarWidget([](const QString&) {}, [] {}, m_frame);
    controls->addWidget(m_search);
    controls->addStretch(1);
    for (auto kind : {IconButton::Import, IconButton::Export, IconButton::Delete}) {
        auto* b = new IconButton(kind, m_frame);
        m_icons.append(b);
        controls->addWidget(b);
    }
    inner->addLayout(controls);
    inner->addWidget(new Rule(m_frame));

    auto* header = new QHBoxLayout;
    // The stretch factors 1, 2, 2, 2 are repeated in the list rows below; change both together or
    // the headings drift away from their columns.
    header->addWidget(label(vnTr(QStringLiteral("NO.")), m_frame), 1);
    header->addWidget(label(vnTr(QStringLiteral("Name")), m_frame), 2);
    header->addWidget(GlobalWidgets::getInstance().getDownbox(QStringLiteral("123"), 120,
                                                              {QStringLiteral("123"), QStringLiteral("123")}, 0,
                                                              [](int) {}, kRule, 0, m_frame),
                      2);
    header->addWidget(label(vnTr(QStringLiteral("Note")), m_frame), 2);
    inner->addLayout(header);
    inner->addWidget(new Rule(m_frame));

    auto* scroll = new QScrollArea(m_frame);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list follow the viewport's width, which the rows need to spread their columns.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("background:transparent"));
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    m_list = new QWidget;
    auto* rows = new QVBoxLayout(m_list);
    rows->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < kSampleRows; ++i) {
        auto* row = new QHBoxLayout;
        row->addWidget(label(QStringLiteral("P01-1"), m_list), 1);
        row->addWidget(label(QStringLiteral("name"), m_list), 2);
        row->addWidget(label(QStringLiteral("category"), m_list), 2);
        row->addWidget(label(QStringLiteral("note"), m_list, kRule), 2);
        rows->addLayout(row);
    }
    // Takes up spare height, so the rows stay packed at the top when the viewport is taller than
    // they are.
    rows->addStretch(1);
    scroll->setWidget(m_list);
    inner->addWidget(scroll);
    m_list->setProperty("listArea", true);
    column->addWidget(m_frame, 0, Qt::AlignHCenter);

    m_lower = new Frame(this);
    m_lower->setObjectName(QStringLiteral("patchManageLower"));
    column->addWidget(m_lower, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// Heights come from the window, so they do not depend on the page height they help to determine. A
// page 1000 wide in a window 800 high gives frames 950 wide, a search bar of 450, a list of 320
// and a lower frame of 160.
void PatchManage::resizeEvent(QResizeEvent*)
{
    const int w = qRound(width() * 0.95);
    m_frame->setFixedWidth(w);
    m_lower->setFixedSize(w, qRound(window()->height() * 0.2));
    m_search->setFixedWidth(qRound(width() * 0.45));
    // Looks the scroll area up by type, so another QScrollArea placed inside m_frame could be
    // picked instead.
    if (auto* scroll = m_frame->findChild<QScrollArea*>())
        scroll->setFixedHeight(qRound(window()->height() * 0.4));
}

void PatchManage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), QColor::fromRgba(0xFF050505)); }
