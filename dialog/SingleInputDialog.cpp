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

bool SingleInputDialog::allowedText(const QString& text)
{
    static const QRegularExpression allowed(
        QStringLiteral("^[a-zA-Z0-9~!@#%.&^*.,?_+\\-'\"();:<=>\\[\\]\\\\`{}| ]+$"));
    return allowed.match(text).hasMatch();
}

namespace {
const QColor kHint = QColor::fromRgba(0xFF999999);
const QColor kRefusedHint = QColor::fromRgba(0xFFE5484D);
} // namespace

QString SingleInputDialog::applyInputRules(const QString& text)
{
    QString t = text.left(kMaxLength);
    return allowedText(t) ? t : QString();
}

QString SingleInputDialog::applyEdit(const QString& before, const QString& after)
{
    // A name the unit reported longer than the rule may be shortened, never
    // lengthened: an edit that would grow it leaves it as it was, instead of
    // cutting letters off its end that the user did not touch.
    if (before.size() > kMaxLength && after.size() > kMaxLength) {
        if (after.size() > before.size())
            return before;
        return allowedText(after) ? after : QString();
    }
    return applyInputRules(after);
}

bool SingleInputDialog::okAccepts(const QString& current, const QString& text)
{
    return text.size() <= kMaxLength || text == current;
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
        const QString ruled = applyEdit(m_lastText, t);
        if (ruled != t) {
            const int cursor = m_field->cursorPosition() - int(t.size() - ruled.size());
            m_field->setText(ruled);
            if (ruled == m_lastText)
                m_field->setCursorPosition(std::clamp(cursor, 0, int(ruled.size())));
        }
        m_lastText = m_field->text();
        showHint(false);
    });
    body()->addWidget(m_field);
    // The current name, selected so typing replaces it. A longer name (the unit
    // keeps longer IR names) shows whole, so an unchanged OK never cuts it; a
    // name with characters the rules refuse shows as an empty field.
    const bool allowed = std::all_of(current.begin(), current.end(),
                                     [](QChar c) { return !applyInputRules(QString(c)).isEmpty(); });
    m_current = allowed ? current : QString();
    m_field->setText(m_current);
    m_lastText = m_current;
    m_field->selectAll();
    setFocusProxy(m_field);
    body()->addSpacing(8);
    m_hint = plainLabel(VNRenameAlert::hintText(kMaxLength), VNFonts::size12, kHint, this);
    m_hint->setObjectName(QStringLiteral("hint"));
    body()->addWidget(m_hint);
    body()->addSpacing(22);
    QAbstractButton* cancel = makeCancel();
    connect(cancel, &QAbstractButton::clicked, this, &SingleInputDialog::closeRequested);
    QAbstractButton* ok = makeOk();
    connect(ok, &QAbstractButton::clicked, this, [this, onOk = std::move(onOk)] {
        const QString text = m_field->text();
        // OK agrees with the hint: a longer name the unit reported is kept
        // whole while it is left as it was (nothing is renamed), and a changed
        // name over the limit is refused with the hint shown as the reason.
        if (!okAccepts(m_current, text)) {
            showHint(true);
            return;
        }
        if (text.size() > kMaxLength) {
            Q_EMIT closeRequested();
            return;
        }
        if (onOk)
            onOk(text);
        Q_EMIT closeRequested();
    });
    body()->addLayout(buttonRow({cancel, ok}));
    connect(closeCross(), &CloseCross::clicked, this, &SingleInputDialog::closeRequested);
}

void SingleInputDialog::showHint(bool refused)
{
    QPalette pal = m_hint->palette();
    pal.setColor(QPalette::WindowText, refused ? kRefusedHint : kHint);
    m_hint->setPalette(pal);
}

void SingleInputDialog::mousePressEvent(QMouseEvent* e) { e->accept(); }
