/*
 * Draws a circle of dots that turns in steps, and opens it as a modal route. A looping timeline
 * feeds stepAt, a changed step triggers a repaint, and paintEvent derives the brightness of each
 * dot from that step. A dialog constructed directly keeps the size it was given, while open()
 * lifts that fixed size so the route can follow the window through sizeHint().
 */
#include "dialog/LoadingDialog.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>
#include <algorithm>

#include "provider/AppNavigator.h"
#include "res/VNFonts.h"
#include "vn_components_package/RouteHost.h"
#include "vn_components_package/ScreenAdapt.h"
#include "vn_components_package/UiLog.h"

namespace {
const QColor kSpinnerColor = QColor::fromRgba(0xFFE2AA50);
constexpr double kSpinnerSize = 50.0;
}

LoadingDialog::LoadingDialog(const QString& text, double width, double height, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_size(qMax(1, qRound(width)), qMax(1, qRound(height)))
    , m_turn(new AnimationTimeline(turnSpec(), this))
{
    qCDebug(lcUi) << "object LoadingDialog";
    setObjectName(QStringLiteral("LoadingDialog"));
    setFixedSize(m_size);
    connect(m_turn, &AnimationTimeline::changed, this, [this](double v) {
        const int step = stepAt(v);
        // Values within the same twelfth of a turn, 100 ms of the 1200, give the same picture, so
        // they cause no repaint.
        if (step != m_step) {
            m_step = step;
            update();
        }
    });
    // The end of a turn rewinds to 0 and starts the next one, which keeps the spinner going for as
    // long as the widget exists.
    connect(m_turn, &AnimationTimeline::finished, this, [this] {
        m_turn->jumpTo(0);
        m_turn->forward();
    });
    m_turn->forward();
}

AnimationSpec LoadingDialog::turnSpec() { return AnimationSpec{kTurnMs, AnimationCurve{QEasingCurve::Linear}}; }

// A value of 0.5 gives step 6; the end value 1.0 gives 12, which wraps to 0 so the last instant
// matches the start of the next turn.
int LoadingDialog::stepAt(double turnValue) { return std::clamp(int(turnValue * kDots), 0, kDots) % kDots; }

QSize LoadingDialog::openSize(const QSize& window)
{
    const double width = window.width() - ScreenAdapt::w(180, window);
    const double height = ScreenAdapt::h(300, window);
    return {qMax(1, qRound(width)), qMax(1, qRound(height))};
}

Route* LoadingDialog::open()
{
    RouteHost* host = AppNavigator::host();
    // With no host nothing is created and the caller receives null.
    if (!host)
        return nullptr;
    const QSize size = openSize(ScreenAdapt::windowSize());
    auto* dialog = new LoadingDialog(QString(), size.width(), size.height());
    // The route lays its content out again on every resize, from its size hint.
    dialog->m_followsWindow = true;
    // The constructor fixed both limits to the initial size; they are opened here because a fixed
    // size would win over the changing size hint.
    dialog->setMinimumSize(1, 1);
    dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    Route::Options o;
    o.barrier = Qt::transparent;
    o.barrierDismissible = false;
    o.refuseBack = true;
    return host->push(dialog, o);
}

QSize LoadingDialog::sizeHint() const
{
    if (!m_followsWindow)
        return m_size;
    // The window's own size: while it is being resized its layout places the
    // routes before anything else hears of the new size.
    return openSize(isWindow() ? ScreenAdapt::windowSize() : window()->size());
}

void LoadingDialog::mousePressEvent(QMouseEvent* e) { e->accept(); }

void LoadingDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = rect().center();
    const double radius = kSpinnerSize / 2.0;
    const double dot = kSpinnerSize * 0.15;
    for (int i = 0; i < kDots; ++i) {
        // The dot at the current step is fully lit; the ones behind it fade out.
        const int age = (m_step - i + kDots) % kDots;
        QColor col = kSpinnerColor;
        // At step 2, dot 1 has age 1 and alpha 0.92, while dot 3 has age 11 and its 0.08 is raised
        // to the floor of 0.15, so no dot disappears.
        col.setAlphaF(qMax(0.15, 1.0 - age / double(kDots)));
        // Angle 0 points right and y grows downward, so the quarter turn taken off puts dot 0 at
        // the top and later dots follow clockwise.
        const double a = 2 * M_PI * i / kDots - M_PI / 2;
        // Centres sit half a dot inside the radius, 25 - 3.75 = 21.25, so the outer edges stay
        // within the 50 px circle.
        const QPointF pos(c.x() + std::cos(a) * (radius - dot / 2), c.y() + std::sin(a) * (radius - dot / 2));
        p.setPen(Qt::NoPen);
        p.setBrush(col);
        p.drawEllipse(pos, dot / 2, dot / 2);
    }
    if (!m_text.isEmpty()) {
        QFont f(QString::fromLatin1(VNFonts::family()));
        f.setPixelSize(qRound(VNFonts::size14));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, c.y() + radius + 10, width(), 30), Qt::AlignHCenter | Qt::AlignTop, m_text);
    }
}
