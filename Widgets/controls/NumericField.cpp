/*
 * Runs a line edit whose text has two writers, the user and the owner. User edits arrive through
 * textEdited and pass the filter, then the optional test, which can put the previous text back.
 * Owner texts go through setOwnText() and become the base for the next edit. Once the user has
 * changed something, showValueText() is ignored until the focus goes.
 */
#include "Widgets/controls/NumericField.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

NumericField::NumericField(QWidget* parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QLineEdit::textEdited, this, &NumericField::onEdited);
}

void NumericField::setOwnText(const QString& text, int caret)
{
    // setText() does not emit textEdited, so onEdited() will not run and the base has to be set
    // here.
    m_before = text;
    setText(text);
    setCursorPosition(caret < 0 ? int(text.size()) : std::min(caret, int(text.size())));
}

void NumericField::showValueText(const QString& text, int caret)
{
    // A notice arriving mid-typing must not erase what the user typed.
    if (hasFocus() && m_userEdited)
        return;
    m_userEdited = false;
    if (text == this->text() && caret < 0)
        return;
    setOwnText(text, caret);
}

void NumericField::onEdited(const QString& text)
{
    QString kept = m_filter.apply(m_before, text);
    if (m_accepts && !m_accepts(kept))
        kept = m_before;
    if (kept != text) {
        // The caret keeps its distance from the end: if "12a3" with the caret after the "a" is cut
        // to "123", back is 1 and the caret lands at 2.
        const int back = int(text.size()) - cursorPosition();
        setText(kept);
        setCursorPosition(std::max(0, int(kept.size()) - back));
    }
    if (kept != m_before)
        m_userEdited = true;
    m_before = kept;
}

void NumericField::dropFocusWithoutCommit(const QString& ownerText)
{
    if (hasFocus()) {
        // clearFocus() runs focusOutEvent() before it returns, so the flag covers just this one
        // loss of focus.
        m_skipCommit = true;
        clearFocus();
        m_skipCommit = false;
    }
    m_userEdited = false;
    setOwnText(ownerText, -1);
}

void NumericField::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    if (e->reason() != Qt::PopupFocusReason) {
        Q_EMIT focusGained();
        // Put off to the event loop, because the mouse press that brought the focus would still
        // set the caret and undo the selection.
        QTimer::singleShot(0, this, [this] {
            if (hasFocus() && !m_userEdited)
                selectAll();
        });
    }
}

void NumericField::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    if (e->reason() == Qt::PopupFocusReason || m_skipCommit || m_blocked)
        return;
    const QString t = text();
    m_userEdited = false;
    Q_EMIT committed(t);
}

void NumericField::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter commits by way of focusOutEvent(), so leaving the field afterwards does not commit
        // a second time.
        clearFocus();
        return;
    }
    QLineEdit::keyPressEvent(e);
}
