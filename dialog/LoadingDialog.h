#pragma once

#include <QWidget>

class QTimer;
class Route;

// The modal spinner shown while a view waits for the unit: a box of the given size on
// a transparent layer, holding a fading circle of dots. Only its opener closes it.
class LoadingDialog : public QWidget {
    Q_OBJECT
public:
    LoadingDialog(const QString& text, double width, double height, QWidget* parent = nullptr);

    // Opens one on the root navigator the way every opener does: modal, a press beside
    // it does not close it, back requests are refused; width = window width less 180
    // design units, height = 300 design units. Returns its route.
    static Route* open();

    QSize sizeHint() const override;
    int spinnerStep() const { return m_step; }

    static constexpr int kDots = 12;
    static constexpr int kTurnMs = 1200;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QString m_text;
    QSize m_size;
    QTimer* m_timer;
    int m_step = 0;
};
