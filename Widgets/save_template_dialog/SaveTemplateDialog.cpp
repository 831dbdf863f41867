/*
 * Builds the name dialog and hands the typed text to the callback when OK is clicked or Return is
 * pressed. Cancel dismisses the dialog, while OK leaves it open for the callback's owner to close.
 */
#include "Widgets/save_template_dialog/SaveTemplateDialog.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Views/Editor/toolbar/PresetNameField.h"
#include "dialog/VNRenameAlert.h"
#include "res/VNLocalizations.h"

SaveTemplateDialog::SaveTemplateDialog(std::function<void(const QString&)> onOk, QWidget* parent)
    : VNAlert(450, vnTr(QStringLiteral("Save Template")), false, parent)
{
    setObjectName(QStringLiteral("SaveTemplateDialog"));
    m_field = VNRenameAlert::makeNameField(PresetNameValidator::kTemplateMaxLength, this);
    m_field->setFixedHeight(34);
    setFocusProxy(m_field);
    body()->addWidget(m_field);
    body()->addSpacing(24);
    m_cancel = makeCancel();
    m_ok = makeOk();
    connect(m_cancel, &QAbstractButton::clicked, this, &VNAlert::dismiss);
    connect(m_ok, &QAbstractButton::clicked, this, [this, onOk = std::move(onOk)] {
        if (onOk)
            onOk(m_field->text());
    });
    // Return goes through the button's click, so both ways share one handler, and a disabled OK
    // button blocks both.
    connect(m_field, &QLineEdit::returnPressed, m_ok, &QAbstractButton::click);
    QHBoxLayout* row = buttonRow({m_cancel, m_ok});
    row->setSpacing(30);
    body()->addLayout(row);
}

SaveTemplateDialog* SaveTemplateDialog::open(QWidget* context, std::function<void(const QString&)> onOk)
{
    auto* dialog = new SaveTemplateDialog(std::move(onOk));
    Presentation how;
    how.slideIn = false;
    // The dialog was created without a parent, so when it can't be presented it has to be deleted
    // here.
    if (!dialog->present(context, how)) {
        delete dialog;
        return nullptr;
    }
    dialog->m_field->setFocus();
    return dialog;
}
