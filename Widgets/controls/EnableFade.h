#pragma once

#include <QObject>

#include "vn_components_package/AnimationTimeline.h"

class QWidget;

// A slider's enable animation: when its widget is enabled or disabled, the
// track colours blend between their disabled and enabled looks over 75 ms
// instead of switching. amount() is 1 when enabled, 0 when disabled.
class EnableFade : public QObject {
    Q_OBJECT
public:
    static constexpr int kMs = 75;
    static AnimationSpec spec();

    explicit EnableFade(QWidget* widget);
    // For a control whose enabled look comes from its own data rather than the
    // widget's state: run toward `enabled` (at once when not animated).
    void follow(bool enabled, bool animated = true);
    double amount() const { return m_run->value(); }
    AnimationTimeline* timeline() const { return m_run; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_widget;
    AnimationTimeline* m_run;
};
