/*
 * Asks for a new name in one text field and passes it to a callback. The constructor lays out
 * label, field, hint and buttons; OK reads the field at the moment of the click. makeNameField()
 * and hintText() are static so that other dialogs can use them: the save window takes its field
 * from here.
 */
#include "dialog/VNRenameAlert.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Views/Editor/toolbar/PresetNameField.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"

QString VNRenameAlert::hintText(int max)
{
    // Two separate entries of the text table surround the number, so the final wording depends on
    // the language's texts for both.
    return vnTr(QStringLiteral("Max. ")) + QString::number(max) + vnTr(QStringLiteral("characters"));
}

QLineEdit* VNRenameAlert::makeNameField(int maxLength, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("nameField"));
    field->setFrame(false);
    QFont f(QString::fromLatin1(VNFonts::family()));
    // setPixelSize() takes whole pixels, so a scaled text size is rounded.
    f.setPixelSize(qRound(VNFonts::size14));
    field->setFont(f);
    field->setTextMargins(8, 0, 8, 0);
    // The accent colour is written into the style sheet once; a field that already exists keeps it
    // when the colour changes.
    field->setStyleSheet(QStringLiteral("QLineEdit{background:#343434;border-radius:4px;color:#CCCCCC;"
                                        "selection-background-color:%1;selection-color:#1A1A1A;}")
                             .arg(VNColors::app_main.name()));
    // The limit comes from the caller, so a field with 11 characters follows the same rule as one
    // with 16.
    PresetNameValidator::install(field, maxLength);
    return field;
}

VNRenameAlert::VNRenameAlert(const QString& label, const QString& title, const QString& current,
                             std::function<void(const QString&)> onOk, QWidget* parent)
    : VNAlert(440, vnTr(title), false, parent)
{
    setObjectName(QStringLiteral("VNRenameAlert"));
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* name = plainLabel(vnTr(label), VNFonts::size14, QColor::fromRgba(0xFFCCCCCC), this);
    name->setFixedWidth(100);
    row->addWidget(name);
    m_field = makeNameField(PresetNameValidator::kMaxLength, this);
    m_field->setFixedSize(250, 50);
    // The current text goes in unchecked by the validator only when it obeys it.
    m_field->setText(PresetNameValidator::acceptable(current) ? current : QString());
    // With the old name selected, the first key typed replaces it.
    m_field->selectAll();
    // Focus given to the alert goes on to the field.
    setFocusProxy(m_field);
    row->addWidget(m_field);
    row->addStretch(1);
    body()->addLayout(row);
    body()->addSpacing(8);
    auto* hint = plainLabel(hintText(PresetNameValidator::kMaxLength), VNFonts::size12,
                            QColor::fromRgba(0xFF999999), this);
    hint->setObjectName(QStringLiteral("hint"));
    // Equals the width of the label, and the row has no spacing, so the hint starts under the
    // field's left edge.
    hint->setContentsMargins(100, 0, 0, 0);
    body()->addWidget(hint);
    body()->addSpacing(24);
    m_cancel = makeCancel();
    m_cancel->setFixedSize(86, 40);
    m_ok = makeOk();
    m_ok->setFixedSize(86, 40);
    connect(m_cancel, &QAbstractButton::clicked, this, &VNAlert::dismiss);
    connect(m_ok, &QAbstractButton::clicked, this, [this, onOk = std::move(onOk)] {
        // Read before the callback runs, so the same text is tested and delivered.
        const QString text = m_field->text();
        if (text.isEmpty())
            return;
        if (onOk)
            onOk(text);
        dismiss();
    });
    connect(m_field, &QLineEdit::returnPressed, m_ok, &QAbstractButton::click);
    body()->addLayout(buttonRow({m_cancel, m_ok}));
}
