#pragma once

#include <QWidget>
#include <functional>

class QLineEdit;

// A pill-shaped search field with a search icon and, while it holds text, a clear
// button. Reports every edit and the user's confirmation (Enter).
class SearchBarWidget : public QWidget {
    Q_OBJECT
public:
    SearchBarWidget(std::function<void(const QString&)> onChanged, std::function<void()> onEditingComplete,
                    QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QString text() const;
    // The page's own change of the text: shown, not reported.
    void setText(const QString& text);
    void setHintText(const QString& hint);
    bool showClear() const { return m_showClear; }
    QRect clearRect() const;
    // Empties the field the way the clear button does.
    void clear();

    QSize sizeHint() const override;

Q_SIGNALS:
    void textEdited(const QString& text);
    void editingComplete();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void onEdited(const QString& text);
    void layoutField();

    std::function<void(const QString&)> m_onChanged;
    std::function<void()> m_onEditingComplete;
    QLineEdit* m_field;
    bool m_showClear = false;
    bool m_clearPressed = false;
};
