#pragma once

#include <functional>

#include "dialog/VNAlert.h"

class QAbstractButton;
class QLineEdit;

// The rename alert: a label and a name field (the editor's name rule, 16
// characters), the hint "1-16 characters/numbers", "Cancel" and "OK". OK with an
// empty field does nothing and the alert stays open.
class VNRenameAlert : public VNAlert {
    Q_OBJECT
public:
    VNRenameAlert(const QString& label, const QString& title, const QString& current,
                  std::function<void(const QString&)> onOk, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QAbstractButton* okButton() const { return m_ok; }
    QAbstractButton* cancelButton() const { return m_cancel; }

    // The hint line under the field for a limit of `max` characters.
    static QString hintText(int max);
    // A one-line name field of the dialogs, with the name rule installed.
    static QLineEdit* makeNameField(int maxLength, QWidget* parent);

private:
    QLineEdit* m_field;
    QAbstractButton* m_ok;
    QAbstractButton* m_cancel;
};
