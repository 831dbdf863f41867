#pragma once

#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class AnimationTimeline;

// How a widget looks at one point of an animation: its opacity, its scale about
// an origin, and the part of it that shows (both as fractions of its rectangle).
struct MotionLook {
    double opacity = 1;
    double scale = 1;
    QPointF origin{0.5, 0.5};
    QRectF shown{0, 0, 1, 1};

    bool isPlain() const { return opacity >= 1 && scale == 1 && shown == QRectF(0, 0, 1, 1); }
    // The rectangle drawn for a widget of `size`, in its own coordinates.
    QRectF drawnRect(const QSizeF& size) const;
    QRectF clipRect(const QSizeF& size) const;
    bool operator==(const MotionLook&) const = default;

    // Draws `picture` (a widget's look at rest, `size` in widget units) as this look.
    void paint(QPainter& p, const QPixmap& picture, const QSizeF& size) const;
};

// Plays a MotionLook on a live widget: the widget and its children are drawn off
// screen and put on screen through the look. A plain look draws nothing extra.
class MotionEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit MotionEffect(QObject* parent = nullptr);
    void setLook(const MotionLook& look);
    const MotionLook& look() const { return m_look; }

protected:
    void draw(QPainter* painter) override;

private:
    MotionLook m_look;
};

// The picture of a widget that has already gone, played out over a timeline and
// then removed. It takes no input: what it covers is already live again. The
// timeline is the ghost's own; `lookAt` turns its value into a look.
class ExitGhost : public QWidget {
    Q_OBJECT
public:
    // Grabs `leaving` (still shown) and puts its picture on `surface` at the same
    // place. Returns the ghost, or null when there is nothing to show.
    // Children of `leaving` listed in `layers` are taken apart and drawn over the
    // rest at their own opacity (of the same value) before the whole look applies.
    struct Layer {
        QWidget* child = nullptr;
        std::function<double(double)> opacityAt;
    };
    static ExitGhost* play(QWidget* leaving, QWidget* surface, AnimationTimeline* timeline,
                           std::function<MotionLook(double)> lookAt, const QList<Layer>& layers = {});

    MotionLook look() const { return m_lookAt ? m_lookAt(m_value) : MotionLook(); }
    AnimationTimeline* timeline() const { return m_timeline; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    struct Picture {
        QPixmap picture;
        QRect rect;
        std::function<double(double)> opacityAt;
    };
    ExitGhost(QWidget* surface, const QPixmap& picture, AnimationTimeline* timeline,
              std::function<MotionLook(double)> lookAt);

    QPixmap m_picture;
    QList<Picture> m_layers;
    AnimationTimeline* m_timeline;
    std::function<MotionLook(double)> m_lookAt;
    double m_value = 1;
};
