#pragma once

#include "Views/Global/widgets/SettingsControls.h"

class QLineEdit;

// Stand-in slider with a value field: the track shows the value's place between
// min and max, the field its text in the conversion's units. A drag moves the
// value when the control is editable and enabled; a typed value is committed,
// limited to the range, when the field loses focus.
class SettingsValueSlider : public QWidget, public ValueSliderControl {
    Q_OBJECT
public:
    SettingsValueSlider(const ValueSliderSpec& spec, QWidget* parent);

    QWidget* widget() override { return this; }
    void apply(const ValueSliderSpec& spec) override;
    void setOnChanged(std::function<void(double)> fn) override { m_onChanged = std::move(fn); }
    double value() const override { return m_spec.value; }
    QString valueText() const override;

    QLineEdit* field() const { return m_field; }
    // Track geometry in widget coordinates (the same mapping paints and hits).
    QRectF trackRect() const { return m_track; }
    double xForValue(double v) const;
    double valueForX(double x) const;
    int decimals() const;
    QSize sizeHint() const override;

    // The field's typing rules: at most as many characters as max has in its
    // default text form, and only 0-9, "." and "-".
    static QString filterTyped(const QString& text, double max);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void moveTo(double x);
    void commitField();
    void showValue();

    ValueSliderSpec m_spec;
    class EnableFade* m_enableFade = nullptr;  // the track's enable animation
    std::function<void(double)> m_onChanged;
    QLineEdit* m_field;
    QRectF m_outline;
    QRectF m_strip;
    QRectF m_track;
    QRectF m_title;
    QRectF m_fieldRect;
};
