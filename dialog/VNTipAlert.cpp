/*
 * Shows a text with OK and an optional Cancel and reports one outcome. Three paths can end it: the
 * two buttons and the closed() signal of the base class. They share m_handled, which is set before
 * a callback runs, so that the closed() that follows a button does not report a second time.
 */
#include "dialog/VNTipAlert.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "res/VNFonts.h"
#include "res/VNLocalizations.h"

VNTipAlert::VNTipAlert(const QString& title, const QString& text, std::function<void(bool)> onOk, bool cancelBut,
                       std::function<void(bool)> cancelChange, QWidget* parent)
    : VNAlert(440, vnTr(title), false, parent)
{
    setObjectName(QStringLiteral("VNTipAlert"));
    m_text = plainLabel(vnTr(text), VNFonts::size14, QColor::fromRgba(0xFFCECECE), this);
    m_text->setObjectName(QStringLiteral("tipText"));
    // Long texts wrap at this width, which leaves room at the sides of the 440 wide card.
    m_text->setWordWrap(true);
    m_text->setFixedWidth(400);
    body()->addWidget(m_text);
    body()->addSpacing(30);
    QList<QAbstractButton*> buttons;
    auto* row = new QHBoxLayout;
    row->setSpacing(20);
    row->addStretch(1);
    if (cancelBut) {
        m_cancel = makeCancel();
        m_cancel->setFixedSize(86, 40);
        row->addWidget(m_cancel);
        // Copies cancelChange, because the closed() handler below needs it as well and moves it.
        connect(m_cancel, &QAbstractButton::clicked, this, [this, cancelChange] {
            if (m_handled)
                return;
            // Without a callback m_handled stays false and closed() ends the matter.
            if (cancelChange) {
                m_handled = true;
                cancelChange(true);
            }
            dismiss();
        });
    } else {
        // Holds some room where Cancel would have been.
        row->addSpacing(75);
    }
    m_ok = makeOk();
    m_ok->setFixedSize(86, 40);
    row->addWidget(m_ok);
    connect(m_ok, &QAbstractButton::clicked, this, [this, onOk = std::move(onOk)] {
        if (m_handled)
            return;
        // Set before dismiss(), or closed() would count this as leaving without OK.
        m_handled = true;
        dismiss();
        if (onOk)
            onOk(true);
    });
    body()->addLayout(row);
    // Closed without OK (the overlay): the change is cancelled, once. A
    // question that only its buttons answer was closed by its owner: nothing
    // was chosen, so nothing is cancelled either.
    connect(this, &VNAlert::closed, this, [this, cancelChange = std::move(cancelChange)] {
        if (m_handled)
            return;
        if (m_answerOnly) {
            m_handled = true;
            if (m_unanswered)
                m_unanswered();
        } else if (cancelChange) {
            m_handled = true;
            cancelChange(true);
        }
    });
}

Route* VNTipAlert::presentAnswerOnly(QWidget* context, std::function<void()> unanswered)
{
    // Both members are set before the alert is shown, so closed() finds them whenever it comes.
    m_answerOnly = true;
    m_unanswered = std::move(unanswered);
    Presentation how;
    how.barrierDismissible = false;
    how.refuseBack = true;
    return present(context, how);
}
