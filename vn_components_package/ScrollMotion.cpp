#include "vn_components_package/ScrollMotion.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace {
ScrollMotionPlayer::Clock& clockSlot()
{
    static ScrollMotionPlayer::Clock c;
    return c;
}

qint64 steadyNow()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}

QEasingCurve bezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1.0, 1.0));
    return curve;
}
} // namespace

double ScrollMotion::progress(ScrollCurve curve, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    static const QEasingCurve ease = bezier({0.25, 0.1}, {0.25, 1.0});
    static const QEasingCurve easeIn = bezier({0.42, 0.0}, {1.0, 1.0});
    static const QEasingCurve easeOut = bezier({0.0, 0.0}, {0.58, 1.0});
    switch (curve) {
    case ScrollCurve::ease: return ease.valueForProgress(t);
    case ScrollCurve::easeIn: return easeIn.valueForProgress(t);
    case ScrollCurve::easeOut: return easeOut.valueForProgress(t);
    }
    return t;
}

int ScrollMotion::valueAt(qint64 elapsedMs) const
{
    if (isJump() || elapsedMs >= durationMs)
        return to;
    if (elapsedMs <= 0)
        return from;
    const double p = progress(curve, double(elapsedMs) / durationMs);
    return from + int(std::lround((to - from) * p));
}

ScrollMotionPlayer::ScrollMotionPlayer(QScrollBar* bar, QObject* parent)
    : QObject(parent ? parent : bar)
    , m_bar(bar)
{
    m_frame.setInterval(kFrameMs);
    connect(&m_frame, &QTimer::timeout, this, &ScrollMotionPlayer::tick);
}

void ScrollMotionPlayer::setClock(Clock clock) { clockSlot() = std::move(clock); }

qint64 ScrollMotionPlayer::now() { return clockSlot() ? clockSlot()() : steadyNow(); }

void ScrollMotionPlayer::play(ScrollMotion m)
{
    if (!m_bar)
        return;
    m.from = m_bar->value();
    m_motion = m;
    m_last = m;
    m_start = now();
    if (m.isJump()) {
        stop();
        m_bar->setValue(m.to);
        Q_EMIT finished();
        return;
    }
    m_running = true;
    m_frame.start();
}

void ScrollMotionPlayer::tick()
{
    if (!m_running || !m_bar) {
        stop();
        return;
    }
    const qint64 elapsed = now() - m_start;
    m_bar->setValue(m_motion.valueAt(elapsed));
    if (elapsed >= m_motion.durationMs) {
        stop();
        Q_EMIT finished();
    }
}

void ScrollMotionPlayer::stop()
{
    m_running = false;
    m_frame.stop();
}
