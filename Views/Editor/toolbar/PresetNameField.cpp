#include "Views/Editor/toolbar/PresetNameField.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

#include "dialog/Toast.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/VNColors.h"
#include "res/VNLocalizations.h"

bool PresetNameValidator::allowedChar(QChar c)
{
    const ushort u = c.unicode();
    return u >= 0x20 && u <= 0x7E && u != '$' && u != '/';
}

bool PresetNameValidator::acceptable(const QString& name, int maxLength)
{
    if (name.isEmpty() || name.size() > maxLength)
        return false;
    for (QChar c : name) {
        if (!allowedChar(c))
            return false;
    }
    return true;
}

QValidator::State PresetNameValidator::validate(QString& input, int&) const
{
    if (input.size() > m_maxLength)
        return Invalid;
    for (QChar c : input) {
        if (!allowedChar(c))
            return Invalid;
    }
    // Empty is allowed while typing; the commit refuses it.
    return input.isEmpty() ? Intermediate : Acceptable;
}

void PresetNameValidator::install(QLineEdit* field, int maxLength)
{
    field->setMaxLength(maxLength);
    field->setValidator(new PresetNameValidator(field, maxLength));
}

PresetNameField::PresetNameField(VNModelPresetControl& control, QWidget* parent)
    : QLineEdit(parent)
    , m_control(control)
{
    setObjectName(QStringLiteral("presetNameField"));
    PresetNameValidator::install(this);
    setFixedSize(200, 32);
    setFrame(false);
    setTextMargins(8, 0, 8, 0);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, QColor::fromRgba(0xFFCCCCCC));
    pal.setColor(QPalette::Highlight, VNColors::app_main);
    setPalette(pal);
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (m_editingIndex < 0)
            beginEditing();
    });
}

void PresetNameField::showName(const QString& name)
{
    if (hasFocus() && m_editingIndex >= 0 && m_editingIndex == m_control.index)
        return;
    if (text() != name) {
        setText(name.left(PresetNameValidator::kMaxLength));
        showStart();
    }
}

void PresetNameField::showStart()
{
    // QLineEdit scrolls to keep its cursor in view, and setText() or typing
    // leaves it at the end: a name wider than the field would show its tail.
    deselect();
    setCursorPosition(0);
}

void PresetNameField::beginEditing() { m_editingIndex = m_control.currentPreset ? m_control.index : -1; }

void PresetNameField::focusInEvent(QFocusEvent* e)
{
    beginEditing();
    QLineEdit::focusInEvent(e);
}

void PresetNameField::keyPressEvent(QKeyEvent* e)
{
    // QLineEdit reports Enter only for a text its validator accepts, and an
    // empty text is only "intermediate" to it; Enter commits whatever the text.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        if (commit(true) != Outcome::Refused)
            showStart();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void PresetNameField::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    commit(false);
    m_editingIndex = -1;
    showStart();
}

PresetNameField::Outcome PresetNameField::commit(bool byEnter)
{
    // Enter or leaving the field, a refused name is a failure either way.
    Q_UNUSED(byEnter);
    const int index = m_editingIndex;
    if (!m_control.currentPreset || index < 0)
        return Outcome::Dropped;
    if (index != m_control.index) {
        // Another preset came in while typing: its name is shown, nothing renamed.
        m_editingIndex = m_control.index;
        setText(m_control.currentPreset->info.name);
        return Outcome::Dropped;
    }
    const QString name = text();
    if (!PresetNameValidator::acceptable(name)) {
        Toast::showToast(vnTr("Rename Error"), ToastMessageType::error);
        return Outcome::Refused;
    }
    if (name == m_control.currentPreset->info.name)
        return Outcome::Unchanged;
    m_control.presetRename(index, name);
    Toast::showToast(vnTr("Rename Success"), ToastMessageType::ok);
    return Outcome::Renamed;
}

void PresetNameField::paintEvent(QPaintEvent* e)
{
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFF2B2C2E));
        p.drawRoundedRect(rect(), 4, 4);
    }
    QLineEdit::paintEvent(e);
}
