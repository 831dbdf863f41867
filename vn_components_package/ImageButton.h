#pragma once

#include <QAbstractButton>
#include <QColor>

class QPainter;

// A push button drawn on one of the editor's pictures, with a centred label.
class ImageButton : public QAbstractButton {
    Q_OBJECT
public:
    ImageButton(const QString& backgroundAsset, const QString& text, const QColor& textColor, double fontSize,
                QWidget* parent = nullptr);

    void setTextColor(const QColor& c);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void paintBackground(QPainter& p);

    bool m_keyboardFocus = false;
    QString m_background;
    QColor m_textColor;
};
