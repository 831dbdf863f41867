/*
 * Builds the card that dialogs fill: the constructor lays out title, optional cross, rule and an
 * empty body, and callers add their own content to body(). The static helpers make matching
 * labels, buttons and button rows, which come back without a parent unless one is passed, so a
 * layout installed on a widget has to adopt them. Only the width is fixed; the height follows the
 * layout. The cross merely emits clicked(), and closing is left to whoever connects to it.
 */
#include "dialog/DialogFrame.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "vn_components_package/ImageButton.h"
#include "vn_components_package/ScreenAdapt.h"

DialogFrame::DialogFrame(int width, const QString& title, bool withClose, bool scaledGap, QWidget* parent)
    : QWidget(parent)
    , m_cardWidth(width)
{
    setFixedWidth(width);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    outer->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(kHeaderGap);
    m_title = plainLabel(title, VNFonts::size16, QColor::fromRgba(0xFFCCCCCC));
    m_title->setWordWrap(true);
    header->addWidget(m_title, 1);
    if (withClose) {
        m_close = new CloseCross(this);
        m_close->setObjectName(QStringLiteral("closeCross"));
        header->addWidget(m_close, 0, Qt::AlignTop);
    }
    // The title was made without a parent; adding the header to the layout installed on this card
    // makes the card its owner.
    outer->addLayout(header);

    auto* gap = new QSpacerItem(0, 20, QSizePolicy::Minimum, QSizePolicy::Fixed);
    outer->addSpacerItem(gap);
    if (scaledGap) {
        // 20 text units: a part of the window's width, following it.
        ScreenAdapt::follow(this, [gap, outer](const QSize& window) {
            gap->changeSize(0, qRound(ScreenAdapt::w(20, window)), QSizePolicy::Minimum, QSizePolicy::Fixed);
            // A spacer's changed size takes effect only once its layout is invalidated.
            outer->invalidate();
        });
    }
    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    // A plain QWidget paints no background of its own, so without this the rule would be
    // invisible.
    rule->setAutoFillBackground(true);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(0xFF666666));
    rule->setPalette(pal);
    outer->addWidget(rule);
    outer->addSpacing(20);

    m_body = new QVBoxLayout;
    m_body->setSpacing(0);
    outer->addLayout(m_body);
}

QLabel* DialogFrame::plainLabel(const QString& text, double size, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(parent);
    // Set before the text, so that markup in a title or message shows as typed instead of being
    // interpreted.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qMax(1, qRound(size)));
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

int DialogFrame::titleWidth() const
{
    // With the cross, a card 400 wide leaves 400 - 40 - 28 = 332; without it, 360.
    return m_cardWidth - 2 * kPadding - (m_close ? kCrossSide + kHeaderGap : 0);
}

// Lays the text out once to learn where each line starts, then keeps everything before the last
// allowed line and elides the rest into one line. With line starts 0, 18 and 35 and two lines
// allowed, the first 18 characters stay and the text from 18 on is shortened to the width. No line
// break is inserted, so the result must be shown at the same width and font. A limit below 1
// returns the text uncut.
QString DialogFrame::elidedToLines(const QString& text, const QFont& font, int width, int maxLines)
{
    QTextLayout layout(text, font);
    QTextOption o;
    o.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(o);
    layout.beginLayout();
    QList<int> starts;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts.append(line.textStart());
    }
    layout.endLayout();
    if (maxLines < 1 || starts.size() <= maxLines)
        return text;
    const int last = starts.at(maxLines - 1);
    return text.left(last) + QFontMetrics(font).elidedText(text.mid(last), Qt::ElideRight, width);
}

QHBoxLayout* DialogFrame::buttonRow(const QList<QAbstractButton*>& buttons)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(20);
    row->addStretch(1);
    for (QAbstractButton* b : buttons)
        row->addWidget(b);
    return row;
}

QAbstractButton* DialogFrame::makeOk()
{
    auto* b = new ImageButton(QStringLiteral("assets/image/Button/window_bg_ok.png"), vnTr(QStringLiteral("OK")),
                              VNColors::app_main, VNFonts::size14);
    b->setFixedSize(80, 40);
    b->setObjectName(QStringLiteral("okButton"));
    return b;
}

QAbstractButton* DialogFrame::makeCancel()
{
    auto* b = new ImageButton(QStringLiteral("assets/image/Button/window_bg_cancel.png"),
                              vnTr(QStringLiteral("Cancel")), QColor::fromRgba(0xFF666666), VNFonts::size14);
    b->setFixedSize(80, 40);
    b->setObjectName(QStringLiteral("cancelButton"));
    return b;
}

void DialogFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor::fromRgba(0xFF181818));
    // An unset border colour is invalid and draws no outline.
    p.setPen(m_border.isValid() ? QPen(m_border, 1) : Qt::NoPen);
    // The half-pixel inset centres the 1-wide pen on whole pixels and keeps it inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

CloseCross::CloseCross(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(DialogFrame::kCrossSide, DialogFrame::kCrossSide);
    setCursor(Qt::PointingHandCursor);
}

void CloseCross::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(0xFFCCCCCC), 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 5), QPointF(15, 15));
    p.drawLine(QPointF(15, 5), QPointF(5, 15));
}

// Accepting the press keeps it from the parent and makes this widget receive the release.
void CloseCross::mousePressEvent(QMouseEvent* e) { e->accept(); }

void CloseCross::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    // Releasing outside the cross cancels the click.
    if (rect().contains(e->position().toPoint()))
        Q_EMIT clicked();
}
