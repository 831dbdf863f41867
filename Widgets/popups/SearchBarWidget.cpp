/*
 * Wraps a line edit in a painted pill and reports what the user does to it through both a signal
 * and an optional callback. Typing passes through onEdited(), while a text set by code only
 * reaches the textChanged handler, which updates the clear button and reports nothing. The clear
 * button is no child widget: it is painted from clearRect() and hit-tested in the mouse handlers,
 * with m_showClear deciding whether it is there.
 */
#include "Widgets/popups/SearchBarWidget.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "res/VNFonts.h"
#include "vn_components_package/AppImages.h"

namespace {
constexpr int kIcon = 25;
constexpr int kClear = 18;
const char* const kSearchIcon = "assets/image/prst_list_icon_search.png";
}

SearchBarWidget::SearchBarWidget(std::function<void(const QString&)> onChanged,
                                 std::function<void()> onEditingComplete, QWidget* parent)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged))
    , m_onEditingComplete(std::move(onEditingComplete))
    , m_field(new QLineEdit(this))
{
    setObjectName(QStringLiteral("SearchBarWidget"));
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setFrame(false);
    m_field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont f(QString::fromLatin1(VNFonts::family()));
    // A pixel size must be above 0 for QFont, so a size that rounds to 0 becomes 1.
    f.setPixelSize(qMax(1, qRound(VNFonts::size30Alt)));
    m_field->setFont(f);
    m_field->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:#CCCCCC;border:none;"
                                          "selection-background-color:#555555;}"));
    QPalette pal = m_field->palette();
    pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(0xFF666666));
    m_field->setPalette(pal);
    // The user's edits are reported; any change of the text (the page's own too)
    // shows or hides the clear button.
    connect(m_field, &QLineEdit::textEdited, this, &SearchBarWidget::onEdited);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (m_showClear != !t.isEmpty()) {
            m_showClear = !t.isEmpty();
            update();
        }
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // Confirming leaves the field, as the keyboard's search key does.
        m_field->clearFocus();
        Q_EMIT editingComplete();
        if (m_onEditingComplete)
            m_onEditingComplete();
    });
    setMinimumHeight(40);
}

QString SearchBarWidget::text() const { return m_field->text(); }

void SearchBarWidget::setText(const QString& text) { m_field->setText(text); }

void SearchBarWidget::setHintText(const QString& hint) { m_field->setPlaceholderText(hint); }

QSize SearchBarWidget::sizeHint() const { return {300, 50}; }

QRect SearchBarWidget::clearRect() const
{
    // In a field of 300 x 50 the button sits at (270, 16), which leaves 12 to the right edge.
    return QRect(width() - 12 - kClear, (height() - kClear) / 2, kClear, kClear);
}

void SearchBarWidget::onEdited(const QString& text)
{
    // The flag is settled before the edit is reported, so a listener that reads showClear() gets
    // the state matching the new text.
    const bool show = !text.isEmpty();
    if (show != m_showClear) {
        m_showClear = show;
        update();
    }
    Q_EMIT textEdited(text);
    if (m_onChanged)
        m_onChanged(text);
}

void SearchBarWidget::clear()
{
    // Set by hand because the delayed clearing below blocks the field's signals, so the
    // textChanged handler won't run for it. Until that clearing happens text() still returns the
    // old text; listeners should use the reported empty string. The field is the timer's context,
    // so nothing runs if it is destroyed first.
    m_showClear = false;
    update();
    // The field empties after this frame; the empty text is reported at once.
    QTimer::singleShot(0, m_field, [f = m_field] {
        const QSignalBlocker quiet(f);
        f->clear();
    });
    Q_EMIT textEdited(QString());
    if (m_onChanged)
        m_onChanged(QString());
}

void SearchBarWidget::layoutField()
{
    // The left margin of 55 ends 10 past the icon, which is painted from 20 to 45. The right
    // margin of 36 keeps the line edit clear of the button and of the 4 extra pixels around it
    // that take clicks; a child lying over them would receive those presses instead. A width of
    // 300 leaves 209 for the text.
    const int left = 10 + 10 + kIcon + 10;
    const int right = 2 + kClear + 12 + 4;
    m_field->setGeometry(left, 0, qMax(0, width() - left - right), height());
}

void SearchBarWidget::resizeEvent(QResizeEvent*) { layoutField(); }

void SearchBarWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    // Up to a height of 60 the ends are full half circles, such as radius 25 at height 50; taller
    // fields keep radius 30.
    const qreal r = qMin<qreal>(30, height() / 2.0);
    pill.addRoundedRect(QRectF(rect()), r, r);
    p.fillPath(pill, QColor::fromRgba(0xFF2B2C30));
    AppImages::paint(p, QString::fromLatin1(kSearchIcon), QRectF(20, (height() - kIcon) / 2.0, kIcon, kIcon),
                     QColor::fromRgba(0xFFCECECE));
    if (m_showClear) {
        const QRectF c = QRectF(clearRect());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFF8A8A8A));
        p.drawEllipse(c);
        p.setPen(QPen(QColor::fromRgba(0xFF2B2C30), 1.8, Qt::SolidLine, Qt::RoundCap));
        const qreal d = c.width() * 0.27;
        p.drawLine(c.center() + QPointF(-d, -d), c.center() + QPointF(d, d));
        p.drawLine(c.center() + QPointF(-d, d), c.center() + QPointF(d, -d));
    }
}

void SearchBarWidget::mousePressEvent(QMouseEvent* e)
{
    // The target is 4 larger than the drawn button on each side, 26 x 26 in all, and exists only
    // while the button shows. A press elsewhere on the pill, such as on the icon, puts the cursor
    // in the field.
    m_clearPressed = m_showClear && clearRect().adjusted(-4, -4, 4, 4).contains(e->position().toPoint());
    if (!m_clearPressed)
        m_field->setFocus(Qt::MouseFocusReason);
    e->accept();
}

void SearchBarWidget::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    // Press and release must both land on the button, so dragging off it cancels the clearing.
    const bool tapped = m_clearPressed && clearRect().adjusted(-4, -4, 4, 4).contains(e->position().toPoint());
    m_clearPressed = false;
    if (tapped)
        clear();
}
