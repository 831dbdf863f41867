#pragma once

#include <QWidget>

#include <functional>

// A selectable menu entry: icon, title and an optional red dot; the selected
// entry wears the accent colour and corner marks. A tap anywhere calls onTap.
class ListViewCell : public QWidget {
    Q_OBJECT
public:
    ListViewCell(double width, const QString& iconAsset, bool selected, const QString& title,
                 std::function<void()> onTap, bool showDot, QWidget* parent = nullptr);

    void setState(bool selected, const QString& title, bool showDot);
    bool selected() const { return m_selected; }
    bool showsDot() const { return m_dot; }
    QString title() const { return m_title; }

    // Geometry the painting uses (tests probe pixels there).
    QRectF iconRect() const;
    QRectF titleRect() const;
    QRectF dotRect() const;
    QSize sizeHint() const override;

    static constexpr double kHeight = 40;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    double m_width;
    QString m_icon;
    bool m_selected;
    QString m_title;
    std::function<void()> m_onTap;
    bool m_dot;
    bool m_keyboardFocus = false;
};
