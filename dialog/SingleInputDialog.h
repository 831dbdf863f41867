#pragma once

#include "dialog/DialogFrame.h"
#include <functional>

class QLabel;
class QLineEdit;

// One-line name entry: at most 16 characters from an allow-list; anything else
// empties the field. It opens with the current name selected, the length hint
// under it and the keyboard focus in the field.
class SingleInputDialog : public DialogFrame {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 16;

    SingleInputDialog(const QString& title, std::function<void(const QString&)> onOk, QWidget* parent = nullptr,
                      const QString& current = QString());

    QLineEdit* field() const { return m_field; }
    QLabel* hint() const { return m_hint; }

    // The input rules applied to every edit: cut to 16, then the whole text must
    // match the allow-list or becomes empty.
    static QString applyInputRules(const QString& text);

Q_SIGNALS:
    void closeRequested();

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    QLineEdit* m_field;
    QLabel* m_hint;
};
