#pragma once

#include "Widgets/controls/EQSliderWidgetLogic.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class NumericField;

enum class EQSliderAlignment { UpAndDown, LeftAndRight };

// The horizontal slider with an editable value text of the settings pages,
// shown and typed in the units of a conversion id. Every accepted value goes
// to onChanged; the control sends nothing itself.
class EQSliderWidget : public QWidget
{
    Q_OBJECT
public:
    struct Properties
    {
        std::optional<QString> title;
        QString conversionId;
        QString symbol;
        double min = 0;
        double max = 1;
        int index = 0;
        double step = 1;
        double value = 0;
        double width = 300;
        double height = 30;
        double trackHeight = 10;
        double sizeBoxHeight = 0;
        double textFont = 14;
        QColor activeColor = QColor::fromRgba(0xFFF4B755);
        QColor inactiveColor = Qt::black;
        EQSliderAlignment alignment = EQSliderAlignment::LeftAndRight;
        bool editable = true;
        bool enabled = true;
        std::function<void(double)> onChanged;
        std::function<void(bool pressed, double value, int index)> onPointer;
    };

    explicit EQSliderWidget(Properties properties, QWidget* parent = nullptr);
    ~EQSliderWidget() override;

    // The creator supplies the control again (a rebuild).
    void setValue(double value);
    void setEditable(bool editable);
    // Enabled or disabled by its creator: the track's colours blend between
    // their disabled and enabled looks over the enable animation; the value,
    // the field's text and its focus stay.
    void setControlEnabled(bool enabled);
    // A new size (its page laid out for a new window size): the value, the
    // field's text, its focus and a drag going on stay.
    void setSize(double width, double height, double trackHeight);
    double value() const { return m_logic.value(); }
    const Properties& properties() const { return m_props; }
    EQSliderWidgetLogic& logic() { return m_logic; }
    NumericField* field() const { return m_field; }

    QRectF sliderRect() const;
    double valueForX(double x) const;
    double xForValue(double v) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    class EnableFade* m_enableFade;  // the track colours' enable animation
    struct Layout
    {
        QRectF outline;
        QRectF strip;
        QRectF slider;
        QRectF title;
        QRectF field;
    };
    Layout computeLayout() const;
    void applyLayout();
    void refreshField();
    void moveTo(double x);

    Properties m_props;
    EQSliderWidgetLogic m_logic;
    Layout m_layout;
    NumericField* m_field = nullptr;
    bool m_dragging = false;
    bool m_destroying = false;
};
