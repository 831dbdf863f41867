#pragma once

#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

// A picture the user drags inside a strip (the EQ page's band handles). Each
// pointer move adds the pointer's movement to the handle's place and keeps the
// whole picture inside the strip; the place is reported to onMove, and once
// more to onEnd when the button is released. While a drag lasts the creator's
// positions are ignored, so the handle stays under the pointer whatever the
// page shows meanwhile.
class DragMoveBox : public QWidget
{
    Q_OBJECT
public:
    using Report = std::function<void(int index, QPointF offset)>;

    // strip: the area the picture stays in, in the parent's coordinates;
    // position: the picture's top-left corner from the strip's corner.
    DragMoveBox(const QString& image, QPointF position, int index, Report onMove, Report onEnd, QRectF strip,
                double size, QWidget* parent = nullptr);

    // The creator hands the place again (a rebuild): taken when it differs
    // from the last one reported and no drag is going on.
    void setPosition(QPointF position);
    QPointF lastPosition() const { return m_last; }
    bool dragging() const { return m_dragging; }
    int index() const { return m_index; }
    QString image() const { return m_image; }
    QRectF strip() const { return m_strip; }
    double pictureSide() const { return m_size; }
    // A new page size: the strip, the picture's size and the place in the new
    // strip, taken even while a drag lasts (the drag goes on from there). The
    // kept picture is made again at the new size when next painted.
    void setStrip(QRectF strip, double size, QPointF position);
    // The size of the kept picture (empty before the first paint).
    QSizeF keptPictureSize() const { return m_picture.isNull() ? QSizeF() : m_picture.deviceIndependentSize(); }
    // The clamp of the strip: the whole picture stays inside.
    QPointF clamped(QPointF p) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void place();

    QString m_image;
    int m_index;
    Report m_onMove;
    Report m_onEnd;
    QRectF m_strip;
    double m_size;
    // The picture drawn once at the widget's size and the screen's pixel
    // ratio: a drag step repaints every handle over the curve.
    QPixmap m_picture;
    QPointF m_last;
    QPointF m_pointer;
    bool m_pressed = false;
    bool m_dragging = false;
};
