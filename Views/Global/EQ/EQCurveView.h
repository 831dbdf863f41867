#pragma once

#include "Views/Global/EQ/VNGlobalEQGeometry.h"
#include "Views/Global/EQ/VNGlobalEQPainter.h"

#include <QList>
#include <QWidget>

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

    // A rebuild: a new painter for these values.
    void setValues(const QList<double>& values);
    const VNGlobalEQPainter* painter() const { return m_painter ? &*m_painter : nullptr; }
    // Where the painter's (0, 0) lies in this view.
    QPointF curveOrigin() const;
    QList<QLabel*> gainLabels() const { return m_gainLabels; }
    QList<QLabel*> freqLabels() const { return m_freqLabels; }
    int paintCount() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    VNGlobalEQGeometry m_geometry;
    std::optional<VNGlobalEQPainter> m_painter;
    QList<QLabel*> m_gainLabels;
    QList<QLabel*> m_freqLabels;
    int m_paints = 0;
};
