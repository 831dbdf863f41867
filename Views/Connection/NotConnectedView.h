#pragma once

#include <QWidget>

class QLabel;

// What the window shows while no unit is loaded: the background, the unit's icon and
// two grey lines. When a unit is attached but does not answer, it says so and
// gives the steps that bring the unit to a state the editor can talk to.
class NotConnectedView : public QWidget {
    Q_OBJECT
public:
    explicit NotConnectedView(QWidget* parent = nullptr);

    // deviceName: the unit that does not answer, or "" for none.
    void setSilentUnit(const QString& deviceName);
    bool guidanceShown() const;
    QString guidanceText() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QLabel* m_title;
    QWidget* m_guidance;
    QLabel* m_heading;
    QLabel* m_steps;
};
