#include "vn_components_package/MotionLook.h"

#include <QPainter>

#include "vn_components_package/AnimationTimeline.h"

QRectF MotionLook::drawnRect(const QSizeF& size) const
{
    const QPointF o(origin.x() * size.width(), origin.y() * size.height());
    return QRectF(o + (QPointF(0, 0) - o) * scale, size * scale);
}

QRectF MotionLook::clipRect(const QSizeF& size) const
{
    return QRectF(shown.x() * size.width(), shown.y() * size.height(), shown.width() * size.width(),
                  shown.height() * size.height());
}

void MotionLook::paint(QPainter& p, const QPixmap& picture, const QSizeF& size) const
{
    if (opacity <= 0 || scale <= 0 || shown.isEmpty())
        return;
    p.save();
    p.setOpacity(p.opacity() * std::min(1.0, opacity));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF drawn = drawnRect(size);
    p.translate(drawn.topLeft());
    p.scale(scale, scale);
    p.setClipRect(clipRect(size));
    p.drawPixmap(QRectF(QPointF(0, 0), size), picture, QRectF(picture.rect()));
    p.restore();
}

MotionEffect::MotionEffect(QObject* parent)
    : QGraphicsEffect(parent)
{
}

void MotionEffect::setLook(const MotionLook& look)
{
    if (look == m_look)
        return;
    m_look = look;
    update();
}

void MotionEffect::draw(QPainter* painter)
{
    if (m_look.isPlain()) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (picture.isNull())
        return;
    const QSizeF size = QSizeF(picture.size()) / picture.devicePixelRatio();
    painter->save();
    painter->translate(offset);
    m_look.paint(*painter, picture, size);
    painter->restore();
}

ExitGhost* ExitGhost::play(QWidget* leaving, QWidget* surface, AnimationTimeline* timeline,
                           std::function<MotionLook(double)> lookAt)
{
    if (!leaving || !surface || !timeline || !leaving->isVisible() || leaving->size().isEmpty()) {
        delete timeline;
        return nullptr;
    }
    // The live widget may be drawn through an effect; the ghost starts from its plain look.
    QGraphicsEffect* effect = leaving->graphicsEffect();
    const bool wasOn = effect && effect->isEnabled();
    if (effect)
        effect->setEnabled(false);
    const QPixmap picture = leaving->grab();
    if (effect)
        effect->setEnabled(wasOn);
    auto* ghost = new ExitGhost(surface, picture, timeline, std::move(lookAt));
    ghost->setGeometry(QRect(surface->mapFromGlobal(leaving->mapToGlobal(QPoint(0, 0))), leaving->size()));
    ghost->show();
    ghost->raise();
    return ghost;
}

ExitGhost::ExitGhost(QWidget* surface, const QPixmap& picture, AnimationTimeline* timeline,
                     std::function<MotionLook(double)> lookAt)
    : QWidget(surface)
    , m_picture(picture)
    , m_timeline(timeline)
    , m_lookAt(std::move(lookAt))
{
    setObjectName(QStringLiteral("exitGhost"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    timeline->setParent(this);
    m_value = timeline->value();
    connect(timeline, &AnimationTimeline::changed, this, [this](double v) {
        m_value = v;
        update();
    });
    connect(timeline, &AnimationTimeline::finished, this, &QObject::deleteLater);
    timeline->reverse();
    if (!timeline->isRunning())
        deleteLater();
}

void ExitGhost::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    look().paint(p, m_picture, size());
}
