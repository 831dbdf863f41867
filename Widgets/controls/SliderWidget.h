#pragma once

#include "Widgets/controls/SliderWidgetLogic.h"

#include <QWidget>

#include <functional>

class NumericField;

// The integer slider with an editable value box of the parameter panel: the
// label at the left, the slider with 101 positions, the value box ("Mute" at -61).
class SliderWidget : public QWidget
{
    Q_OBJECT
public:
    SliderWidget(const QString& label, int min, int max, int value, double valueBoxWidth, double sliderWidth,
                 std::function<void(double)> onChanged, QWidget* parent = nullptr);
    ~SliderWidget() override;

    void setValue(int value);
    int value() const { return m_value; }
    NumericField* valueBox() const { return m_box; }
    QString valueText() const { return SliderWidgetLogic::textOf(m_value); }

    QRectF sliderRect() const;
    QRectF valueBoxRect() const { return m_geometry.valueBox; }
    // As wide as the window, as the factory's widths are given; an owner gives
    // it the width it has and the parts follow (resize).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    double xForValue(double v) const;
    double valueForX(double x) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void moveTo(double x);
    void relayout();
    double valueTextWidth() const;

    QString m_label;
    SliderWidgetLogic m_logic;
    int m_value;
    double m_boxWidth;
    double m_sliderWidth;
    double m_boxPart;
    double m_sliderPart;
    SliderWidgetLogic::Geometry m_geometry;
    std::function<void(double)> m_onChanged;
    NumericField* m_box = nullptr;
    bool m_dragging = false;
    double m_lastMoved = 0;
    bool m_destroying = false;
};
