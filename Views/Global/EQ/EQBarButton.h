#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

// The framed buttons of the EQ page's top bar: the EQ on/off button (picture
// and text) and the reset button (picture only). A tap emits clicked.
class EQBarButton : public QWidget
{
    Q_OBJECT
public:
    EQBarButton(const QString& picture, double pictureWidth, double pictureHeight, QWidget* parent = nullptr);

    // Border, picture tint and text colour; an invalid tint draws the picture as
    // it is.
    void setLook(const QString& text, const QColor& border, const QColor& tint, const QColor& textColour);
    QString text() const { return m_text; }
    QColor borderColour() const { return m_border; }
    QRectF pictureRect() const;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString m_picture;
    double m_pictureWidth;
    double m_pictureHeight;
    QString m_text;
    QColor m_border = QColor::fromRgba(0xFF666666);
    QColor m_tint;
    QColor m_textColour = QColor::fromRgba(0xFFCCCCCC);
    bool m_pressed = false;
};

// A 1-wide rounded frame around a child control, grey, in the accent colour
// while `focused` says so.
class EQOutlineFrame : public QWidget
{
    Q_OBJECT
public:
    explicit EQOutlineFrame(QWidget* parent = nullptr);
    void setFocusedTest(std::function<bool()> focused) { m_focused = std::move(focused); }
    QColor borderColour() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::function<bool()> m_focused;
};
