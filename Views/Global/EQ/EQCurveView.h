#pragma once

#include "Views/Global/EQ/VNGlobalEQGeometry.h"
#include "Views/Global/EQ/VNGlobalEQPainter.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

// The curve view of the EQ page: the background grid, the gain and frequency
// labels and the response drawn by a VNGlobalEQPainter made for the values
// last handed in (the painter does all arithmetic when it is made).
class EQCurveView : public QWidget
{
    Q_OBJECT
public:
    EQCurveView(const VNGlobalEQGeometry& geometry, QWidget* parent = nullptr);

    // The page laid out for a new window size: the labels move, the painter
    // is made again at the new size for the same values and every kept
    // picture is made again when next needed.
    void setPageGeometry(const VNGlobalEQGeometry& geometry);
    const VNGlobalEQGeometry& pageGeometry() const { return m_geometry; }

    // A rebuild: a new painter for these values.
    void setValues(const QList<double>& values);
    const VNGlobalEQPainter* painter() const { return m_painter ? &*m_painter : nullptr; }
    // Where the painter's (0, 0) lies in this view.
    QPointF curveOrigin() const;
    QList<QLabel*> gainLabels() const { return m_gainLabels; }
    QList<QLabel*> freqLabels() const { return m_freqLabels; }
    int paintCount() const { return m_paints; }

    // The band whose area is drawn between the kept layers (-1: none kept).
    int layeredBand() const { return m_layerBand; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void placeLabels();
    // Pictures of what a drag leaves unchanged: the background, and the areas
    // of the bands below and above the one that changes, at the device scale.
    void keepLayers(int band);
    QPixmap layer(const std::function<void(QPainter&)>& draw, QSize size) const;

    VNGlobalEQGeometry m_geometry;
    std::optional<VNGlobalEQPainter> m_painter;
    QList<double> m_values;
    QColor m_accent;
    QPixmap m_background;
    int m_layerBand = -1;
    QPixmap m_below, m_above;
    QList<QLabel*> m_gainLabels;
    QList<QLabel*> m_freqLabels;
    int m_paints = 0;
};
