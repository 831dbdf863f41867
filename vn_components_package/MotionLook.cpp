/*
 * Draws a widget's picture with an opacity, a scale and a clip, for a live widget through
 * MotionEffect or for a leaving one through ExitGhost. ExitGhost::play() grabs the pictures and
 * hands them to a ghost, whose constructor starts the timeline backward. Each change of the
 * timeline's value triggers a repaint, where the look is computed afresh, and the end of the run
 * deletes the ghost.
 */
#include "vn_components_package/MotionLook.h"

#include <QPainter>
#include <algorithm>

#include "vn_components_package/AnimationTimeline.h"

// The origin is the point that stays put. Size 100x50 at scale 0.5 about its centre (50, 25) gives
// a 50x25 rectangle at (25, 12.5).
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
    // Multiplied with the painter's own opacity, so an outer fade still counts.
    p.setOpacity(p.opacity() * std::min(1.0, opacity));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF drawn = drawnRect(size);
    p.translate(drawn.topLeft());
    p.scale(scale, scale);
    // Set after the translation and scale, since clipRect() is in unscaled widget units and must
    // shrink along with the picture.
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
    // Pixmap sizes are in device pixels; the look works in widget units.
    const QSizeF size = QSizeF(picture.size()) / picture.devicePixelRatio();
    painter->save();
    painter->translate(offset);
    m_look.paint(*painter, picture, size);
    painter->restore();
}

ExitGhost* ExitGhost::play(QWidget* leaving, QWidget* surface, AnimationTimeline* timeline,
                           std::function<MotionLook(double)> lookAt, const QList<Layer>& layers)
{
    // The timeline belongs to this call even when it fails: it is deleted here, so a caller that
    // gets null must not use it again.
    if (!leaving || !surface || !timeline || !leaving->isVisible() || leaving->size().isEmpty()) {
        delete timeline;
        return nullptr;
    }
    // The live widget may be drawn through an effect; the ghost starts from its plain look.
    QGraphicsEffect* effect = leaving->graphicsEffect();
    const bool wasOn = effect && effect->isEnabled();
    if (effect)
        effect->setEnabled(false);
    QList<Picture> parts;
    QList<QWidget*> hidden;
    for (const Layer& l : layers) {
        // Also skips a child whose listed ancestor was hidden in an earlier round; it is already
        // in that ancestor's picture.
        if (!l.child || !l.child->isVisible() || !leaving->isAncestorOf(l.child))
            continue;
        QGraphicsEffect* own = l.child->graphicsEffect();
        if (own)
            own->setEnabled(false);
        parts.append({l.child->grab(), QRect(l.child->mapTo(leaving, QPoint(0, 0)), l.child->size()), l.opacityAt});
        if (own)
            own->setEnabled(true);
        // Hidden so that the grab of the whole widget below leaves it out; otherwise it would be
        // drawn twice. Only visible children get here, so showing them all afterwards restores
        // their state.
        l.child->setVisible(false);
        hidden.append(l.child);
    }
    const QPixmap picture = leaving->grab();
    for (QWidget* w : std::as_const(hidden))
        w->setVisible(true);
    if (effect)
        effect->setEnabled(wasOn);
    auto* ghost = new ExitGhost(surface, picture, timeline, std::move(lookAt));
    ghost->m_layers = parts;
    // Mapped through global coordinates, so the two widgets need not be related.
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
    // Read before the run starts, so the first paint matches where the timeline stands.
    m_value = timeline->value();
    connect(timeline, &AnimationTimeline::changed, this, [this](double v) {
        m_value = v;
        update();
    });
    // Connected before reverse(), so an end reported during that call is not missed.
    connect(timeline, &AnimationTimeline::finished, this, &QObject::deleteLater);
    timeline->reverse();
    // Covers a run that is over at once. The deletion is deferred, so play() can still finish
    // setting up the ghost and return it.
    if (!timeline->isRunning())
        deleteLater();
}

void ExitGhost::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_layers.isEmpty()) {
        look().paint(p, m_picture, size());
        return;
    }
    // The layers are first merged into one picture, and the look is applied once. Fading each part
    // separately would let the lower picture show through the layers.
    QPixmap whole(m_picture.size());
    whole.setDevicePixelRatio(m_picture.devicePixelRatio());
    whole.fill(Qt::transparent);
    {
        QPainter w(&whole);
        w.drawPixmap(0, 0, m_picture);
        for (const Picture& l : std::as_const(m_layers)) {
            w.setOpacity(l.opacityAt ? std::clamp(l.opacityAt(m_value), 0.0, 1.0) : 1.0);
            w.drawPixmap(l.rect, l.picture);
        }
    }
    look().paint(p, whole, size());
}
