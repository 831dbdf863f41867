#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>

// An on/off picture switch with the parameter's name above it. A tap (on
// release) flips the value, shows the other picture and reports.
class SwitchButton : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kWidth = 105;
    static constexpr double kGap = 20;

    SwitchButton(const QString& onImage, const QString& name, const QString& offImage,
                 std::function<void(bool)> onChanged, bool value, QWidget* parent = nullptr);

    void setValue(bool value);
    bool value() const { return m_value; }
    QString name() const { return m_name; }
    QString onImage() const { return m_onImage; }
    QString offImage() const { return m_offImage; }
    // The picture shown now.
    QString shownImage() const { return m_value ? m_onImage : m_offImage; }
    // The picture box (57.75 x 31.5), centred under the name.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int nameHeight() const;
    QPixmap pictureFor(bool on) const;

    QString m_onImage;
    QString m_name;
    QString m_offImage;
    std::function<void(bool)> m_onChanged;
    bool m_value;
    bool m_pressed = false;
    QPixmap m_onPixmap;
    QPixmap m_offPixmap;
};
