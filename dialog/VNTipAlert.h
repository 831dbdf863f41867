#pragma once

#include <functional>

#include "dialog/VNAlert.h"

class QAbstractButton;

// The tip alert: title, rule, text, "Cancel" (optional) and "OK". "OK" closes it
// and calls onOk(true); leaving it any other way (Cancel, a tap on the overlay)
// calls cancelChange(true) exactly once, when one is given.
class VNTipAlert : public VNAlert {
    Q_OBJECT
public:
    VNTipAlert(const QString& title, const QString& text, std::function<void(bool)> onOk, bool cancelBut,
               std::function<void(bool)> cancelChange, QWidget* parent = nullptr);

    // For a question whose "Cancel" throws the user's work away: only the two
    // buttons answer it. Shown this way, a tap on the overlay and Escape leave
    // it open (a stray click must not decide for the user); when its owner
    // closes it without an answer, `unanswered` runs instead of cancelChange.
    Route* presentAnswerOnly(QWidget* context, std::function<void()> unanswered);
    bool answerOnly() const { return m_answerOnly; }

    QAbstractButton* okButton() const { return m_ok; }
    QAbstractButton* cancelButton() const { return m_cancel; }
    QLabel* textLabel() const { return m_text; }

private:
    QAbstractButton* m_ok = nullptr;
    QAbstractButton* m_cancel = nullptr;
    QLabel* m_text = nullptr;
    bool m_handled = false;
    bool m_answerOnly = false;
    std::function<void()> m_unanswered;
};
