#pragma once

#include <QWidget>
#include <functional>

// One check-box row with a label. A tap anywhere on the row asks for the other state
// through onChanged; the row itself keeps showing `checked` until its owner sets it.
class List_checkBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static constexpr int kBox = 18;

    List_checkBox(bool checked, std::function<void(bool)> onChanged, const QString& label, double labelWidth,
                  QWidget* parent = nullptr);

    bool checked() const { return m_checked; }
    void setChecked(bool checked);  // the owner's rebuild
    QString label() const { return m_label; }
    QRect boxRect() const;
    QRect labelRect() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void changeRequested(bool wanted);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void request();

    bool m_checked;
    std::function<void(bool)> m_onChanged;
    QString m_label;
    double m_labelWidth;
    bool m_pressed = false;
};
