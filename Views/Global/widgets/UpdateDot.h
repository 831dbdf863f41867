#pragma once

#include <QColor>
#include <QWidget>

// The small red dot that marks where a newer editor or firmware is offered: beside
// "Check Update" rows and on the settings menu's entries.
inline QColor updateDotColour() { return QColor(0xE5, 0x39, 0x35); }

class UpdateDot : public QWidget {
public:
    explicit UpdateDot(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;
};
