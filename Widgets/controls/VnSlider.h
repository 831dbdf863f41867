#pragma once

#include <QWidget>

#include <functional>

// The plain bar slider with a title and a value text above it (the
// expression-pedal range). It shows the value its owner passes in.
class VnSlider : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kGap = 12;
    static constexpr double kBarHeight = 26;
    static constexpr double kTrackHeight = 12;

    VnSlider(const QString& title, double min, double max, int precision, double value, const QString& conversionId,
             std::function<void(double)> onChanged, QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return m_value; }
    QString getValueDescription() const;

    QRectF barRect() const;
    double valueForX(double x) const;
    double xForValue(double v) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    class EnableFade* m_enableFade;  // the track colours' enable animation
    int textRowHeight() const;

    QString m_title;
    double m_min;
    double m_max;
    int m_precision;
    double m_value;
    QString m_conversionId;
    std::function<void(double)> m_onChanged;
    bool m_dragging = false;
};
