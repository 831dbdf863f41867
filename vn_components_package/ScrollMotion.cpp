/*
 * Works out scroll offsets along a curve and drives a scroll bar with them. Playing a motion stops
 * the run in progress, then either sets a jump's end value directly or starts a new timeline whose
 * changes pass through offsetAt to the bar. A run cut short by stop or by a newer motion does not
 * emit finished.
 */
#include "vn_components_package/ScrollMotion.h"

#include <QScrollBar>
#include <algorithm>
#include <cmath>

AnimationCurve ScrollMotion::curveOf(ScrollCurve curve)
{
    switch (curve) {
    case ScrollCurve::ease: return AnimationCurve::cubic({0.25, 0.1}, {0.25, 1.0});
    case ScrollCurve::easeIn: return AnimationCurve::cubic({0.42, 0.0}, {1.0, 1.0});
    case ScrollCurve::easeOut: return AnimationCurve::cubic({0.0, 0.0}, {0.58, 1.0});
    }
    return AnimationCurve();
}

double ScrollMotion::progress(ScrollCurve curve, double t) { return curveOf(curve).at(std::clamp(t, 0.0, 1.0)); }

int ScrollMotion::offsetAt(double v) const
{
    if (v >= 1.0)
        return to;
    if (v <= 0.0)
        return from;
    // The distance is signed: from 100 to 0 at v = 0.25 this gives 100 - 25 = 75.
    return from + int(std::lround((to - from) * v));
}

int ScrollMotion::valueAt(qint64 elapsedMs) const
{
    // Testing for a jump first keeps a zero duration out of the division below.
    if (isJump() || elapsedMs >= durationMs)
        return to;
    if (elapsedMs <= 0)
        return from;
    return offsetAt(progress(curve, double(elapsedMs) / durationMs));
}

ScrollMotionPlayer::ScrollMotionPlayer(QScrollBar* bar, QObject* parent)
    : QObject(parent ? parent : bar)
    , m_bar(bar)
{
}

bool ScrollMotionPlayer::running() const { return m_timeline && m_timeline->isRunning(); }

void ScrollMotionPlayer::play(ScrollMotion m)
{
    if (!m_bar)
        return;
    m.from = m_bar->value();
    m_last = m;
    stop();
    if (m.isJump()) {
        m_bar->setValue(m.to);
        Q_EMIT finished();
        return;
    }
    // A timeline of its own per run: it reads the clock installed when the run
    // starts, as every other animation does.
    m_timeline = new AnimationTimeline(m.spec(), this);
    connect(m_timeline, &AnimationTimeline::changed, this, [this, m](double v) {
        if (m_bar)
            m_bar->setValue(m.offsetAt(v));
        else
            stop();
    });
    connect(m_timeline, &AnimationTimeline::finished, this, &ScrollMotionPlayer::finished);
    m_timeline->forward();
}

void ScrollMotionPlayer::stop()
{
    if (!m_timeline)
        return;
    // The member is cleared and the signals disconnected before jumpTo, so ending the run there
    // reports nothing to this player. Deletion is deferred because the timeline's own changed
    // signal can lead here.
    AnimationTimeline* t = m_timeline;
    m_timeline = nullptr;
    t->disconnect(this);
    t->jumpTo(t->progress());
    t->deleteLater();
}
