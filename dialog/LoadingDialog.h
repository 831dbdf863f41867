#pragma once

#include <QWidget>

#include "vn_components_package/AnimationTimeline.h"

class Route;

// The modal spinner shown while a view waits for the unit: a box of the given size on
// a transparent layer, holding a fading circle of dots. Only its opener closes it.
class LoadingDialog : public QWidget {
    Q_OBJECT
public:
    LoadingDialog(const QString& text, double width, double height, QWidget* parent = nullptr);

    // Opens one on the root navigator the way every opener does: modal, a press beside
    // it does not close it, back requests are refused; width = window width less 180
    // design units, height = 300 design units, taken again whenever the window
    // is resized. Returns its route.
    static Route* open();
    // The size open() gives a window of `window`.
    static QSize openSize(const QSize& window);

    QSize sizeHint() const override;
    int spinnerStep() const { return m_step; }
    bool followsWindow() const { return m_followsWindow; }

    static constexpr int kDots = 12;
    static constexpr int kTurnMs = 1200;
    // One turn of the spinner on the shared timeline, repeated while it shows;
    // the lit dot is the step of the turn's value.
    static AnimationSpec turnSpec();
    static int stepAt(double turnValue);
    const AnimationTimeline* turn() const { return m_turn; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QString m_text;
    QSize m_size;
    bool m_followsWindow = false;
    AnimationTimeline* m_turn;
    int m_step = 0;
};
