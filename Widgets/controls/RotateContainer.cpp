#include "Widgets/controls/RotateContainer.h"

#include "Widgets/controls/HoverFlag.h"
#include "Widgets/controls/KnobAppearance.h"
#include "Widgets/controls/KnobLogic.h"
#include "vn_components_package/AppImages.h"

#include <QConicalGradient>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

namespace {

// The category's colours laid round the face as the arc's gradient. Worked out
// once per colour list: a conical gradient computed per pixel on every frame
// would cost most of a frame's time.
QImage gradientRing(const QList<QColor>& colours, int size)
{
    static QHash<QString, QImage> cache;
    if (colours.isEmpty())
        return {};
    QString key = QString::number(size);
    for (const QColor& c : colours)
        key += u' ' + c.name(QColor::HexArgb);
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        // Conical gradients run counter-clockwise from their start angle; the
        // arc runs clockwise from 120 degrees below 3 o'clock, so it reads the
        // gradient backwards.
        QConicalGradient g(QPointF(size / 2.0, size / 2.0), -120.0);
        const int n = int(colours.size());
        for (int i = 0; i < n; ++i)
            g.setColorAt(1.0 - (300.0 / 360.0) * (n == 1 ? 0 : double(i) / (n - 1)), colours.at(i));
        g.setColorAt(0.0, colours.first());
        p.fillRect(img.rect(), g);
    }
    cache.insert(key, img);
    return img;
}

} // namespace

RotateContainer::RotateContainer(KnobLogic& logic, const QList<QColor>& colours, const QString& pointerAsset,
                                 QWidget* parent)
    : QWidget(parent)
    , m_logic(logic)
    , m_colours(colours)
    , m_pointerAsset(pointerAsset)
{
    const int face = int(KnobAppearance::kFaceSize);
    setFixedSize(face, face);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    const int bg = int(KnobAppearance::kBackgroundSize);
    const qreal dpr = devicePixelRatioF();
    m_background = AppImages::pixmap(KnobAppearance::backgroundAsset(), QSize(bg, bg), QColor(), dpr);
    m_gradient = gradientRing(m_colours, face);
    m_longPress = new QTimer(this);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(500);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        if (!m_moved)
            Q_EMIT longPressed();
    });
    refresh();
}

RotateContainer::~RotateContainer()
{
    if (underMouse())
        rotateContainer::knobHover().set(false);
}

void RotateContainer::setLongPressMs(int ms) { m_longPress->setInterval(ms); }

void RotateContainer::refresh()
{
    const double angle = m_logic.pointerAngle();
    if (angle == m_pointerAngle && m_progressSpan == angle)
        return;
    m_pointerAngle = angle;
    m_progressSpan = angle;
    update();
}

void RotateContainer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRectF face(0, 0, width(), height());
    const QPointF c = face.center();
    const double bg = KnobAppearance::kBackgroundSize;
    p.drawPixmap(QPointF(c.x() - bg / 2, c.y() - bg / 2), m_background);

    const QRectF arc = KnobAppearance::arcRect(face);
    // Qt counts angles counter-clockwise in sixteenths; the arc starts at 120
    // degrees clockwise from 3 o'clock and runs 300 degrees clockwise.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(KnobAppearance::trackColour(), KnobAppearance::kArcWidth, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(arc, -120 * 16, -300 * 16);
    if (m_progressSpan > 0 && !m_gradient.isNull()) {
        p.setPen(QPen(QBrush(m_gradient), KnobAppearance::kArcWidth, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(arc, -120 * 16, -int(std::lround(m_progressSpan * 16)));
    }

    // The pointer is a vector drawing: turning the painter costs nothing, where
    // turning a bitmap would resample it every frame.
    const double ptr = KnobAppearance::kPointerSize;
    p.translate(c);
    p.rotate(m_pointerAngle);
    AppImages::paint(p, m_pointerAsset, QRectF(-ptr / 2, -ptr / 2, ptr, ptr));
}

void RotateContainer::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    m_dragging = true;
    m_moved = false;
    m_lastY = e->position().y();
    m_longPress->start();
    Q_EMIT pressed(true);
}

void RotateContainer::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_dragging)
        return;
    const double y = e->position().y();
    const double dy = y - m_lastY;
    m_lastY = y;
    if (dy == 0)
        return; // a horizontal movement turns nothing
    m_moved = true;
    m_longPress->stop();
    Q_EMIT dragged(dy);
}

void RotateContainer::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_dragging)
        return QWidget::mouseReleaseEvent(e);
    m_dragging = false;
    m_longPress->stop();
    Q_EMIT pressed(false);
}

void RotateContainer::wheelEvent(QWheelEvent* e)
{
    e->accept();
    if (e->angleDelta().y() != 0)
        Q_EMIT wheeled(e->angleDelta().y());
}

void RotateContainer::enterEvent(QEnterEvent* e)
{
    QWidget::enterEvent(e);
    rotateContainer::knobHover().set(true);
}

void RotateContainer::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    rotateContainer::knobHover().set(false);
}
