#pragma once

#include "Widgets/controls/ValueFieldFilter.h"

#include <QLineEdit>

#include <functional>

// The one-line value field of the controls. Every edit, typed or pasted, passes
// the field's filter; the owner's text only replaces the field's while the user
// is not editing it; leaving the field (focus out or Enter) commits once.
class NumericField : public QLineEdit
{
    Q_OBJECT
public:
    explicit NumericField(QWidget* parent = nullptr);

    void setFilter(const ValueFieldFilter& filter) { m_filter = filter; }
    const ValueFieldFilter& filter() const { return m_filter; }
    // A further test an edited text must pass, or the edit is refused.
    void setAccepts(std::function<bool(const QString&)> accepts) { m_accepts = std::move(accepts); }

    // Shows the owner's text with the caret at `caret` (-1: the end), unless the
    // field has the focus and the user has changed its text.
    void showValueText(const QString& text, int caret = -1);
    // Whether the user changed the text since the owner last set it.
    bool userEdited() const { return m_userEdited; }

    // Takes the focus away without a commit; the owner's text comes back.
    void dropFocusWithoutCommit(const QString& ownerText);
    // The owner is going away: no further commit.
    void blockCommits() { m_blocked = true; }

Q_SIGNALS:
    void committed(const QString& text);
    void focusGained();

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void onEdited(const QString& text);
    void setOwnText(const QString& text, int caret);

    ValueFieldFilter m_filter;
    std::function<bool(const QString&)> m_accepts;
    QString m_before;
    bool m_userEdited = false;
    bool m_skipCommit = false;
    bool m_blocked = false;
};
