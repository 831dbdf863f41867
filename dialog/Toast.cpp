/*
 * Shows one short notice at a time on the navigator's overlay layer. Toast::showToast removes the
 * previous pill, creates a ToastWidget and starts the timer that removes it again. Meanwhile the
 * widget's own timeline runs forward and then back, setting opacity and height at each change, and
 * relayout() recomputes the geometry from the layer's current size.
 */
#include "dialog/Toast.h"

#include "vn_components_package/AnimationTimeline.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "provider/AppNavigator.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "vn_components_package/AppImages.h"
#include "vn_components_package/RouteHost.h"

namespace {

constexpr int kPillHeight = 44;
constexpr int kPadding = 16;
constexpr int kIcon = 24;
constexpr int kGap = 8;

// Guarded pointers: they turn null by themselves if the layer is destroyed and takes the pill and
// its timer along.
QPointer<ToastWidget> g_current;
QPointer<QTimer> g_timer;

QFont toastFont()
{
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(14);
    f.setWeight(QFont::Normal);
    return f;
}

}  // namespace

QString Toast::iconFor(ToastMessageType kind)
{
    switch (kind) {
    case ToastMessageType::success: return QStringLiteral("assets/image/note_icon_save ok.png");
    case ToastMessageType::hint: return QStringLiteral("assets/image/note_icon_note.png");
    case ToastMessageType::ok: return QStringLiteral("assets/image/note_icon_ok.png");
    case ToastMessageType::error: return QStringLiteral("assets/image/note_icon_warning.png");
    }
    return {};
}

ToastWidget* Toast::current() { return g_current.data(); }

void Toast::showToast(const QString& text, ToastMessageType kind)
{
    // The timer is a child of the old pill, so the delete below destroys it at once and the
    // deferred deletion lapses with it.
    if (g_timer) {
        g_timer->stop();
        g_timer->deleteLater();
    }
    // Deleted immediately, not deferred, so the old pill is gone before a new one appears, and
    // also when no host is found below.
    if (g_current)
        delete g_current.data();
    RouteHost* host = AppNavigator::host();
    if (!host)
        return;
    auto* w = new ToastWidget(text, kind, host->overlayLayer());
    w->show();
    g_current = w;
    auto* timer = new QTimer(w);
    timer->setSingleShot(true);
    // The pill is the connection's context, so deleting it early drops the timeout. After a
    // timeout current() is null at once, while the widget lives until the event loop handles
    // deleteLater.
    QObject::connect(timer, &QTimer::timeout, w, [w] {
        if (g_current == w)
            g_current = nullptr;
        w->deleteLater();
    });
    timer->start(kShowMs);
    g_timer = timer;
}

ToastWidget::ToastWidget(const QString& text, ToastMessageType kind, QWidget* layer)
    : QWidget(layer)
    , m_text(text)
    , m_kind(kind)
    , m_anim(new AnimationTimeline(Toast::motionSpec(), this))
{
    setObjectName(QStringLiteral("Toast"));
    // Presses go through the pill to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child gets no event when its parent is resized, so the pill watches the layer to stay
    // centred.
    layer->installEventFilter(this);
    connect(m_anim, &AnimationTimeline::changed, this, [this](double t) {
        m_opacity = t;
        m_align = 1.0 - 0.2 * t;
        relayout();
        update();
    });
    // In, then straight back out: the notice is gone when the 2 s removal comes.
    connect(m_anim, &AnimationTimeline::finished, this, [this] {
        // The reversed run ends in the same signal; without this check it could start another
        // pass.
        if (!m_anim->isReverse() && m_anim->value() >= 1)
            m_anim->reverse();
    });
    // Places the pill before the first change arrives: at the bottom edge, still fully
    // transparent.
    relayout();
    m_anim->forward();
}

AnimationSpec Toast::motionSpec()
{
    AnimationSpec s;
    s.durationMs = kShowMs / 2;
    s.curve = {QEasingCurve::OutCirc};
    return s;
}

QString ToastWidget::iconAsset() const { return Toast::iconFor(m_kind); }

bool ToastWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    // The layer's events are observed here, not consumed.
    return QWidget::eventFilter(watched, event);
}

void ToastWidget::relayout()
{
    QWidget* layer = parentWidget();
    if (!layer)
        return;
    const QFontMetrics fm(toastFont());
    // On a layer 400 wide the limit is 356, which leaves 356 - 32 - 24 - 8 = 292 for the text.
    const int maxWidth = int(0.85 * layer->width() + 16);
    const int textRoom = qMax(0, maxWidth - 2 * kPadding - kIcon - kGap);
    // Outside text is shown as it is: one line, elided, never interpreted.
    QString oneLine = m_text;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_shown = fm.elidedText(oneLine, Qt::ElideRight, textRoom);
    // A short text shrinks the pill around it; the extra pixel gives the measured text some slack.
    const int w = qMin(maxWidth, 2 * kPadding + kIcon + kGap + fm.horizontalAdvance(m_shown) + 1);
    m_pill = QSize(w, kPillHeight);
    // Vertical alignment on a -1 (top) .. 1 (bottom) scale.
    const int y = int((m_align + 1.0) / 2.0 * (layer->height() - kPillHeight));
    // On a layer 644 high the pill has 600 px of travel: y is 600 at alignment 1 and about 540 at
    // 0.8.
    setGeometry((layer->width() - w) / 2, y, w, kPillHeight);
}

void ToastWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Applies to everything painted after it, so background, icon and text fade together.
    p.setOpacity(m_opacity);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kPillHeight / 2.0, kPillHeight / 2.0);
    p.fillPath(path, QColor::fromRgba(0xFF212121));
    const QRectF icon(kPadding, (height() - kIcon) / 2.0, kIcon, kIcon);
    AppImages::paint(p, iconAsset(), icon, VNColors::app_main);
    p.setFont(toastFont());
    p.setPen(Qt::white);
    p.drawText(QRectF(kPadding + kIcon + kGap, 0, width() - 2 * kPadding - kIcon - kGap + 1, height()),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_shown);
}
