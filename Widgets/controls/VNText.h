#pragma once

#include <QFont>
#include <QWidget>

// One line of text, cut with an ellipsis when too long; white unless the style
// gives a colour.
class VNText : public QWidget
{
    Q_OBJECT
public:
    explicit VNText(const QString& text, const QFont& style = defaultStyle(), QWidget* parent = nullptr);

    static QFont defaultStyle();
    void setText(const QString& text);
    QString text() const { return m_text; }
    // What is drawn in the current width.
    QString shownText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_text;
};
