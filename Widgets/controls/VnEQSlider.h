#pragma once

#include "Widgets/controls/EqBandSliderLogic.h"

#include <QWidget>

#include <functional>

class NumericField;

// The upright EQ band slider: number field on top, the slider (min at the
// bottom), the label under it. 43 wide; as high as its row allows.
class VnEQSlider : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 43;
    static constexpr int kFieldBox = 24;
    static constexpr int kLabelGap = 8;
    static constexpr int kLabelHeight = 16;
    static constexpr double kTrackHeight = 6;

    VnEQSlider(double min, double max, double value, const QString& label, std::function<void(double)> onChanged,
               QWidget* parent = nullptr);
    ~VnEQSlider() override;

    void setValue(double value);
    double value() const { return m_logic.value(); }
    QString label() const { return m_label; }
    NumericField* field() const { return m_field; }
    EqBandSliderLogic& logic() { return m_logic; }

    // The slider area, and the one mapping between its y and a value.
    QRectF sliderRect() const;
    QPointF thumbCentre() const;
    double valueForY(double y) const;

    QSize sizeHint() const override { return {kWidth, 240}; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    class EnableFade* m_enableFade;  // the track colours' enable animation
    void moveTo(double y);
    void report(double v);

    EqBandSliderLogic m_logic;
    QString m_label;
    std::function<void(double)> m_onChanged;
    NumericField* m_field = nullptr;
    bool m_dragging = false;
    bool m_destroying = false;
};
