#pragma once

#include <QWidget>

// One page tab of the app bar: a label, the underline slot under it and the optional
// red dot. Selected when the shared page index equals its own.
class AppBarTab : public QWidget {
    Q_OBJECT
public:
    AppBarTab(int index, const QString& text, QWidget* parent = nullptr);

    int index() const { return m_index; }
    QString text() const { return m_text; }
    bool isSelected() const;
    void setUpdateIcon(bool on);
    bool updateIcon() const { return m_updateIcon; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QFont labelFont(bool selected) const;

    int m_index;
    QString m_text;
    bool m_updateIcon = false;
};
