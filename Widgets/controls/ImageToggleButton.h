#pragma once

#include <QWidget>

#include <functional>

// A picture above a title that toggles its own selected flag on a tap (the EQ
// page's band switches). Not the push button of the dialogs (ImageButton).
class ImageToggleButton : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kPictureHeight = 22.5;
    static constexpr double kSelectedOpacity = 1.0;
    static constexpr double kUnselectedOpacity = 0.4;

    ImageToggleButton(const QString& picture, const QString& title, double width, double height,
                      std::function<void(bool selected, int index)> onTap, bool selected, int index,
                      QWidget* parent = nullptr);

    // The owner builds the button anew with a flag of its own.
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    int index() const { return m_index; }
    QString title() const { return m_title; }

    QRectF pictureBox() const;
    QRectF titleRect() const;
    QColor titleColour() const;
    double pictureOpacity() const { return m_selected ? kSelectedOpacity : kUnselectedOpacity; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString m_picture;
    QString m_title;
    std::function<void(bool, int)> m_onTap;
    bool m_selected;
    int m_index;
    bool m_pressed = false;
};
