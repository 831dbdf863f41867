#pragma once

#include <functional>

#include "dialog/VNAlert.h"

class QAbstractButton;
class QLineEdit;

// The name step of saving the routing as a user template: a name field (the
// editor's name rule with 11 characters), "Cancel" and "OK". OK only hands the
// text to the callback; the caller decides whether the dialog closes.
class SaveTemplateDialog : public VNAlert {
    Q_OBJECT
public:
    explicit SaveTemplateDialog(std::function<void(const QString&)> onOk, QWidget* parent = nullptr);

    // Shows the dialog in the middle of the context's window (a tap outside
    // closes it). Null when there is no window.
    static SaveTemplateDialog* open(QWidget* context, std::function<void(const QString&)> onOk);

    QLineEdit* field() const { return m_field; }
    QAbstractButton* okButton() const { return m_ok; }
    QAbstractButton* cancelButton() const { return m_cancel; }

private:
    QLineEdit* m_field;
    QAbstractButton* m_ok;
    QAbstractButton* m_cancel;
};
