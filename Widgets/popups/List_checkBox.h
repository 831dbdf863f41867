#pragma once

#include <QWidget>
#include <functional>

#include "vn_components_package/AnimationTimeline.h"

// One check-box row with a label. A tap anywhere on the row asks for the other state
// through onChanged; the row itself keeps showing `checked` until its owner sets it.
class List_checkBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static constexpr int kBox = 18;

    List_checkBox(bool checked, std::function<void(bool)> onChanged, const QString& label, double labelWidth,
                  QWidget* parent = nullptr);

    bool checked() const { return m_checked; }
    void setChecked(bool checked);  // the owner's rebuild
    QString label() const { return m_label; }
    QRect boxRect() const;
    QRect labelRect() const;

    QSize sizeHint() const override;
    double labelWidth() const { return m_labelWidth; }
    void setLabelWidth(double width);

    // The tap ripple: 200 ms from the press, a circle that spreads from the
    // pointer over the whole row (clipped to its corners of radius 5) and fades.
    static constexpr int kRippleMs = 200;
    static AnimationSpec rippleSpec();
    struct Ripple {
        QPointF centre;
        double radius = 0;
        int alpha = 0;
        bool operator==(const Ripple&) const = default;
    };
    static Ripple rippleAt(double v, QPointF origin, QSizeF row);
    AnimationTimeline* ripple() const { return m_ripple; }
    Ripple currentRipple() const;

Q_SIGNALS:
    void changeRequested(bool wanted);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void request();

    bool m_checked;
    std::function<void(bool)> m_onChanged;
    QString m_label;
    double m_labelWidth;
    bool m_pressed = false;
    AnimationTimeline* m_ripple;
    QPointF m_rippleOrigin;
};
