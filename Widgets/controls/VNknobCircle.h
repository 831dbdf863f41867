#pragma once

#include "Widgets/controls/KnobLogic.h"

#include <QWidget>

#include <functional>

class NumericField;
class RotateContainer;

// The rotary knob of one effect parameter: its name, the face, and the value
// field under it. Turning, wheel and typing report through onChanged; the owner
// stores and sends. The size is fixed (105 wide), so nothing it does relays out
// its parent.
class VNknobCircle : public QWidget
{
    Q_OBJECT
public:
    using OnChanged = std::function<void(double)>;
    using OnDrag = std::function<void(bool pressed, double value, int knobIndex)>;

    static constexpr int kWidth = 105;
    static constexpr int kNameHeight = 24;
    static constexpr int kNameGap = 6;
    static constexpr int kFieldHeight = 26;
    static constexpr int kHeight = kNameHeight + kNameGap + 84 + kFieldHeight + 1;

    VNknobCircle(int type, int categoryIndex, const QString& name, double min, double max, double value, double step,
                 int knobIndex, const QString& conversionId, OnChanged onChanged, OnDrag onDrag = {},
                 QWidget* parent = nullptr, KnobLogic::Clock clock = {});
    ~VNknobCircle() override;

    // The owner's rebuild: a new value for the same parameter. Nothing is reported.
    void setValue(double value);
    double value() const { return m_logic.value(); }
    QString name() const { return m_name; }
    int knobIndex() const { return m_knobIndex; }
    int categoryIndex() const { return m_categoryIndex; }

    KnobLogic& logic() { return m_logic; }
    RotateContainer* face() const { return m_face; }
    NumericField* field() const { return m_field; }
    QList<QColor> colours() const;
    QRect faceRect() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void afterReport(std::optional<double> reported);
    void onCommitted(const QString& text);
    void turnStarts();

    KnobLogic m_logic;
    QString m_name;
    int m_knobIndex;
    int m_categoryIndex;
    OnChanged m_onChanged;
    OnDrag m_onDrag;
    RotateContainer* m_face = nullptr;
    NumericField* m_field = nullptr;
    bool m_destroying = false;
};
