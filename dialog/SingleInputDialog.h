#pragma once

#include "dialog/DialogFrame.h"
#include <functional>

class QLabel;
class QLineEdit;

// One-line name entry: at most 16 characters from an allow-list; anything else
// empties the field. It opens with the current name selected, the length hint
// under it and the keyboard focus in the field. A current name longer than 16
// (the unit keeps longer IR names) shows whole: edits may shorten it but not
// lengthen it, OK leaves it as it is while it is unchanged, and OK on a changed
// name still over 16 is refused, the hint turning to the warning colour.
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
    static bool allowedText(const QString& text);
    // The field's text after an edit from `before` to `after`.
    static QString applyEdit(const QString& before, const QString& after);
    // Whether OK takes `text` in a dialog opened on `current`.
    static bool okAccepts(const QString& current, const QString& text);

Q_SIGNALS:
    void closeRequested();

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    void showHint(bool refused);

    QLineEdit* m_field;
    QLabel* m_hint;
    QString m_current;
    QString m_lastText;
};
