#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QWidget>

#include <functional>

class KnobLogic;
class QTimer;

// The knob face: background, arc and turning pointer, and the drag, wheel and
// hover input. Built only by VNknobCircle, which owns the arithmetic.
class RotateContainer : public QWidget
{
    Q_OBJECT
public:
    RotateContainer(KnobLogic& logic, const QList<QColor>& colours, const QString& pointerAsset,
                    QWidget* parent = nullptr);
    ~RotateContainer() override;

    // The face's position changed: recompute what is drawn.
    void refresh();

    const QList<QColor>& colours() const { return m_colours; }
    QString pointerAsset() const { return m_pointerAsset; }
    double pointerAngle() const { return m_pointerAngle; }
    // How long a press must rest before it counts as a long press (500 ms).
    void setLongPressMs(int ms);

Q_SIGNALS:
    void pressed(bool down);
    void dragged(double dy);
    void wheeled(int angleDeltaY);
    void longPressed();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    KnobLogic& m_logic;
    QList<QColor> m_colours;
    QString m_pointerAsset;
    QPixmap m_background;
    QImage m_gradient;
    double m_pointerAngle = 0;
    double m_progressSpan = 0;
    double m_lastY = 0;
    bool m_dragging = false;
    bool m_moved = false;
    QTimer* m_longPress = nullptr;
};
