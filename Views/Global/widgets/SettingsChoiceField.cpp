/*
 * Draws a drop-down field by hand and opens its texts as a list on a route of the window. The
 * current spec lives in m_spec: apply() replaces it, painting and the size read it, and choose()
 * changes its shown text and reports it. A pick from the list and a step with the arrow keys both
 * end in choose(), while apply() never calls the callback. m_route tells whether a list is open;
 * it blocks a second one and keeps the field's border in the accent colour.
 */
#include "Views/Global/widgets/SettingsChoiceField.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "provider/AppNavigator.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "vn_components_package/AppImages.h"
#include "vn_components_package/RouteHost.h"
#include "Views/Global/widgets/ScaledSizes.h"
#include "vn_components_package/ScreenAdapt.h"

namespace {

const QString kArrow = QStringLiteral("assets/image/global/global_settings_icon_global_eq_drop_down.png");

QFont fieldFont()
{
    QFont f(QString::fromLatin1(VNFonts::family()));
    // setPixelSize() needs a size above zero, hence the lower bound of 1.
    f.setPixelSize(qMax(1, qRound(VNFonts::size14)));
    return f;
}

// The full-window layer of an open list: the list stands under the field it
// belongs to (above it when there is no room below); a press beside it closes
// the route through the route's barrier.
class ChoiceListLayer : public QWidget {
public:
    ChoiceListLayer(QWidget* anchor, QListWidget* list) : m_anchor(anchor), m_list(list)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // The layer becomes the list's parent, so the list is destroyed together with it.
        list->setParent(this);
    }
    QSize sizeHint() const override
    {
        QWidget* surface = AppNavigator::context();
        return surface ? surface->size() : QSize(800, 600);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        QWidget* surface = AppNavigator::context();
        if (!m_anchor || !surface)
            return;
        // Both points are taken in window coordinates, so their difference is the field's place
        // inside the surface. A field at (300, 400) on a surface that starts at (0, 40) gives
        // (300, 360).
        const QPoint topLeft = m_anchor->mapTo(surface->window(), QPoint(0, 0)) - surface->mapTo(surface->window(), QPoint(0, 0));
        const int rows = m_list->count();
        // The 2 extra pixels hold the list's 1px border at top and bottom. Three rows give 3 * 30
        // + 2 = 92; eight rows stop at 150 + 2 = 152 and scroll.
        const int h = qMin(int(SettingsChoiceField::kListMaxHeight), qMax(1, rows) * int(SettingsChoiceField::kItemHeight)) + 2;
        // With the field's top at 360, its height 35 and a list of 92, y is 397 and the list ends
        // at 489. In a layer only 450 high that does not fit, so the list moves up to 360 - 92 - 2
        // = 266, and never above 0.
        int y = topLeft.y() + m_anchor->height() + 2;
        if (y + h > height())
            y = qMax(0, topLeft.y() - h - 2);
        m_list->setGeometry(topLeft.x(), y, m_anchor->width(), h);
    }
    void mousePressEvent(QMouseEvent* e) override { e->ignore(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->ignore(); }

private:
    // Guarded because the field can be destroyed while the layer still exists; resizeEvent() then
    // leaves the list where it is.
    QPointer<QWidget> m_anchor;
    QListWidget* m_list;
};

}  // namespace

SettingsChoiceField::SettingsChoiceField(const ChoiceFieldSpec& spec, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsChoiceField"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    apply(spec);
}

SettingsChoiceField::~SettingsChoiceField()
{
    // The list's route belongs to the window's host and not to this field, so it has to be taken
    // down here or it would outlast the field it reports to.
    if (m_route)
        if (RouteHost* host = AppNavigator::host())
            host->remove(m_route);
}

void SettingsChoiceField::apply(const ChoiceFieldSpec& spec)
{
    // apply() runs on each new spec, but the resize function may be registered only once. It reads
    // m_spec when it is called, so later window sizes use the width of the latest spec.
    if (!m_sized) {
        m_sized = true;
        ScaledSizes::add(this, [this](const QSize& window) {
            setFixedSize(qRound(ScreenAdapt::w(m_spec.width, window)), qRound(m_spec.height));
        });
    }
    m_spec = spec;
    // Only the width scales with the window; the height is used as given.
    setFixedSize(qRound(ScreenAdapt::w(spec.width)), qRound(spec.height));
    setAccessibleName(spec.shown);
    update();
}

QSize SettingsChoiceField::sizeHint() const { return QSize(qRound(ScreenAdapt::w(m_spec.width)), qRound(m_spec.height)); }

QListWidget* SettingsChoiceField::openListWidget() const
{
    return m_route ? m_route->findChild<QListWidget*>() : nullptr;
}

void SettingsChoiceField::openList()
{
    RouteHost* host = AppNavigator::host();
    // An open list, a missing host or nothing to offer makes this a no-op.
    if (!host || m_route || m_spec.offered.isEmpty())
        return;
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("settingsChoiceList"));
    list->setFont(fieldFont());
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The item height written here has to be the kItemHeight that ChoiceListLayer multiplies by
    // the row count, or the list would be cut off or leave a gap.
    list->setStyleSheet(QStringLiteral("QListWidget{background:#2A2B2F;color:#CCCCCC;border:1px solid %1;border-radius:5px;}"
                                       "QListWidget::item{height:%2px;padding-left:8px;}"
                                       "QListWidget::item:selected{color:%1;background:#3A3B40;}")
                            .arg(VNColors::app_main.name())
                            .arg(int(kItemHeight)));
    for (const QString& t : m_spec.offered)
        list->addItem(t);
    // A shown text that is not among the offered ones gives -1, and the list opens with no row
    // set.
    const int current = int(m_spec.offered.indexOf(m_spec.shown));
    if (current >= 0)
        list->setCurrentRow(current);
    Route::Options o;
    o.barrier = Qt::transparent;
    o.barrierDismissible = true;
    m_route = host->push(new ChoiceListLayer(this, list), o);
    QPointer<SettingsChoiceField> self(this);
    connect(list, &QListWidget::itemClicked, list, [self, host](QListWidgetItem* item) {
        if (!self || !item)
            return;
        // The text is copied before the route is removed, so the item is not read once its list is
        // being taken down.
        const QString text = item->text();
        if (self->m_route)
            host->remove(self->m_route);
        self->choose(text);
    });
    list->setFocus();
    update();
}

void SettingsChoiceField::choose(const QString& text)
{
    // The new text is stored before the callback runs, so shownText() already returns it there.
    m_spec.shown = text;
    setAccessibleName(text);
    update();
    if (m_onChosen)
        m_onChosen(text);
}

void SettingsChoiceField::mouseReleaseEvent(QMouseEvent* e)
{
    // A release outside the field, after dragging away, opens nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        setFocus(Qt::MouseFocusReason);
        openList();
    }
}

void SettingsChoiceField::keyPressEvent(QKeyEvent* e)
{
    // A shown text that is not offered gives -1, so both Down (-1 + 1) and Up (limited to 0) go to
    // the first text. At either end the same text is chosen again, and the callback still runs.
    const int at = int(m_spec.offered.indexOf(m_spec.shown));
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: openList(); return;
    case Qt::Key_Down:
        if (e->modifiers() & Qt::AltModifier) {
            openList();
        } else if (!m_spec.offered.isEmpty()) {
            choose(m_spec.offered.at(qMin(int(m_spec.offered.size()) - 1, at + 1)));
        }
        return;
    case Qt::Key_Up:
        if (!m_spec.offered.isEmpty())
            choose(m_spec.offered.at(qMax(0, at - 1)));
        return;
    default: QWidget::keyPressEvent(e);
    }
}

void SettingsChoiceField::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    update();
}

void SettingsChoiceField::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    update();
}

void SettingsChoiceField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The open list takes the keyboard focus, so the route is checked too to keep the border lit.
    const bool focused = hasFocus() || m_route;
    p.setPen(QPen(focused ? VNColors::app_main : m_spec.borderColor, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    const double arrowH = 8;
    // For a field 200 wide and 35 high the arrow is 12.8 wide and starts at x = 175.2. The text
    // box then runs from 10 to 169.2, 6px short of the arrow, and longer texts are elided.
    const QRectF arrow(width() - 12 - arrowH * 1.6, (height() - arrowH) / 2, arrowH * 1.6, arrowH);
    AppImages::paint(p, kArrow, arrow, QColor::fromRgba(0xFFCCCCCC));
    p.setFont(fieldFont());
    p.setPen(QColor::fromRgba(0xFFCCCCCC));
    const QRectF textBox(10, 0, arrow.left() - 16, height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(m_spec.shown, Qt::ElideRight, int(textBox.width())));
}
