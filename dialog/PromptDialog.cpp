/*
 * Builds a message card on which Cancel, OK and the close cross all end in closeRequested. The
 * signal is a request: whoever shows the card connects to it and takes the card down.
 */
#include "dialog/PromptDialog.h"

#include <QAbstractButton>
#include <QVBoxLayout>

#include "res/VNFonts.h"
#include "res/VNLocalizations.h"

PromptDialog::PromptDialog(const QString& message, const QString& title, std::function<void()> onOk,
                           bool ifCancelBtn, QWidget* parent)
    : DialogFrame(400, vnTr(title), true, true, parent)
{
    setObjectName(QStringLiteral("PromptDialog"));
    setBorder(QColor::fromRgba(0xFF1D1E1F));
    // The title wraps to at most three lines; the whole of it stays in the tool tip.
    titleLabel()->setText(elidedToLines(vnTr(title), titleLabel()->font(), titleWidth(), 3));
    titleLabel()->setToolTip(vnTr(title));
    // Caps the label at the three lines its text was cut to, with 2 px to spare.
    titleLabel()->setMaximumHeight(titleLabel()->fontMetrics().lineSpacing() * 3 + 2);
    auto* msg = plainLabel(vnTr(message), VNFonts::size14, QColor::fromRgba(0xFFCECECE), this);
    msg->setWordWrap(true);
    msg->setObjectName(QStringLiteral("message"));
    body()->addWidget(msg);
    body()->addSpacing(30);
    QList<QAbstractButton*> buttons;
    if (ifCancelBtn) {
        QAbstractButton* cancel = makeCancel();
        connect(cancel, &QAbstractButton::clicked, this, &PromptDialog::closeRequested);
        buttons << cancel;
    }
    QAbstractButton* ok = makeOk();
    // The callback runs before closeRequested, so it must not delete the dialog: the signal is
    // still emitted from it afterwards. An empty callback is skipped and OK just closes.
    connect(ok, &QAbstractButton::clicked, this, [this, onOk = std::move(onOk)] {
        if (onOk)
            onOk();
        Q_EMIT closeRequested();
    });
    // OK is appended last, so it follows Cancel, or stands alone without it.
    buttons << ok;
    body()->addLayout(buttonRow(buttons));
    connect(closeCross(), &CloseCross::clicked, this, &PromptDialog::closeRequested);
}
