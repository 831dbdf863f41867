#pragma once

#include <QLabel>
#include <QWidget>

// Pieces shared by the connection page's views.
namespace ConnectViewParts {

// A label that shows its text as plain text in the application font.
QLabel* plainText(const QString& text, double size, const QColor& color, QWidget* parent);

// A fixed-size picture, fitted into its box.
QWidget* picture(const QString& asset, QSize box, QWidget* parent);

// Paints the connection background over the whole widget.
void paintBackground(QWidget* w);

}  // namespace ConnectViewParts

// Read-only progress bar in the look of the settings sliders: a track, the filled
// part in the accent colour, and the value with its "%" suffix. Ignores the pointer.
class UpdateProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit UpdateProgressBar(QWidget* parent = nullptr);
    void setValue(double v);
    double value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    double m_value = 0;
};
