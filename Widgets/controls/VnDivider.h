#pragma once

#include <QColor>
#include <QWidget>

// A 1-pixel line across the available width (or height).
class VnDivider : public QWidget
{
    Q_OBJECT
public:
    explicit VnDivider(Qt::Orientation direction = Qt::Horizontal, const QColor& colour = QColor::fromRgba(0xFF222222),
                       QWidget* parent = nullptr);
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor m_colour;
};
