#include "dialog/SingleInputDialog.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>

#include "dialog/VNRenameAlert.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"

QString SingleInputDialog::applyInputRules(const QString& text)
{
    static const QRegularExpression allowed(
        QStringLiteral("^[a-zA-Z0-9~!@#%.&^*.,?_+\\-'\"();:<=>\\[\\]\\\\`{}| ]+$"));
    QString t = text.left(kMaxLength);
    return allowed.match(t).hasMatch() ? t : QString();
}

SingleInputDialog::SingleInputDialog(const QString& title, std::function<void(const QString&)> onOk,
                                     QWidget* parent, const QString& current)
    : DialogFrame(450, vnTr(title), true, false, parent)
{
    setObjectName(QStringLiteral("SingleInputDialog"));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("nameField"));
    m_field->setFixedHeight(36);
    m_field->setFrame(false);
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qRound(VNFonts::size14));
    m_field->setFont(f);
    m_field->setTextMargins(8, 0, 8, 0);
    m_field->setStyleSheet(QStringLiteral("QLineEdit{background:#343434;border-radius:4px;color:#CCCCCC;"
                                          "selection-background-color:%1;selection-color:#1A1A1A;}")
                               .arg(VNColors::app_main.name()));
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& t) {
        const QString ruled = applyInputRules(t);
        if (ruled != t)
            m_field->setText(ruled);
    });
    body()->addWidget(m_field);
    // The current name, selected so typing replaces it. A longer name (the unit
    // keeps longer IR names) shows whole, so an unchanged OK never cuts it; a
    // name with characters the rules refuse shows as an empty field.
    const bool allowed = std::all_of(current.begin(), current.end(),
                                     [](QChar c) { return !applyInputRules(QString(c)).isEmpty(); });
    m_field->setText(allowed ? current : QString());
    m_field->selectAll();
    setFocusProxy(m_field);
    body()->addSpacing(8);
    m_hint = plainLabel(VNRenameAlert::hintText(kMaxLength), VNFonts::size12, QColor::fromRgba(0xFF999999), this);
    m_hint->setObjectName(QStringLiteral("hint"));
    body()->addWidget(m_hint);
    body()->addSpacing(22);
    QAbstractButton* cancel = makeCancel();
    connect(cancel, &QAbstractButton::clicked, this, &SingleInputDialog::closeRequested);
    QAbstractButton* ok = makeOk();
    connect(ok, &QAbstractButton::clicked, this, [this, onOk = std::move(onOk)] {
        if (onOk)
            onOk(m_field->text());
        Q_EMIT closeRequested();
    });
    body()->addLayout(buttonRow({cancel, ok}));
    connect(closeCross(), &CloseCross::clicked, this, &SingleInputDialog::closeRequested);
}

void SingleInputDialog::mousePressEvent(QMouseEvent* e) { e->accept(); }
