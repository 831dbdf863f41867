#pragma once

#include <QWidget>

// What the window shows while no unit is loaded: the background, the unit's icon and
// two grey lines.
class NotConnectedView : public QWidget {
    Q_OBJECT
public:
    explicit NotConnectedView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
};
