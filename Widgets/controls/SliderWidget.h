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
    double xForValue(double v) const;
    double valueForX(double x) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void moveTo(double x);

    QString m_label;
    SliderWidgetLogic m_logic;
    int m_value;
    double m_boxWidth;
    double m_sliderWidth;
    std::function<void(double)> m_onChanged;
    NumericField* m_box = nullptr;
    bool m_dragging = false;
    double m_lastMoved = 0;
    bool m_destroying = false;
};
