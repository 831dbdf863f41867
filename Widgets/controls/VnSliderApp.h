#pragma once

#include "Widgets/controls/SliderAppLogic.h"

#include <QColor>
#include <QWidget>

#include <functional>

class NumericField;

// The flat bar slider with a value label that turns into an inline editor when
// tapped: the tool bar's volume and tempo and the settings rows. It shows the
// value its owner passes in; moves, wheel notches and the editor report.
class VnSliderApp : public QWidget
{
    Q_OBJECT
public:
    struct Settings
    {
        double labelGap = 8;
        QString title;
        double min = 0;
        double max = 100;
        double value = 0;
        QColor inactiveColor = QColor::fromRgba(0xFF050505);
        SliderAppLogic::Labels labels;
        double barHeight = 14;
        double trackHeight = 6;
        double labelWidth = 60;
    };

    VnSliderApp(const Settings& settings, std::function<void(double)> onChanged, QWidget* parent = nullptr);
    ~VnSliderApp() override;

    void setValue(double value);
    double value() const { return m_settings.value; }
    QString getValueDescription() const { return m_logic.valueDescription(m_settings.value); }
    bool hasTap() const { return m_logic.hasTap(); }
    bool editing() const { return m_editing; }
    NumericField* editor() const { return m_editor; }

    // The bar's slider area and the one mapping between its x and a value.
    QRectF sliderRect() const;
    double xForValue(double v) const;
    double valueForX(double x) const;
    QRectF labelRect() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    class EnableFade* m_enableFade;  // the track colours' enable animation
    void moveTo(double x);
    void startEditing();
    void report(double v);

    Settings m_settings;
    SliderAppLogic m_logic;
    std::function<void(double)> m_onChanged;
    NumericField* m_editor = nullptr;
    bool m_editing = false;
    bool m_dragging = false;
};
