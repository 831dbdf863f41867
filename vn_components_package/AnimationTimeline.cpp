/*
 * Moves a progress value between 0 and 1 against a clock, emitting changed on the way and finished
 * at the end. Progress is worked out on demand from a start point and a start time, so a late tick
 * does not slow the run. Ticks come from a timer, or from the clock itself when it is manual.
 * Direction 0 means at rest.
 */
#include "vn_components_package/AnimationTimeline.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace {

class MonotonicClock : public AnimationClock {
public:
    MonotonicClock() { m_timer.start(); }
    qint64 nowMs() const override { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};

// Timelines in motion across the whole process. It is a plain int, so timelines must stay on one
// thread.
int g_running = 0;

AnimationClock*& installed()
{
    static AnimationClock* clock = nullptr;
    return clock;
}

}  // namespace

AnimationClock* AnimationClock::current()
{
    if (AnimationClock* c = installed())
        return c;
    static MonotonicClock monotonic;
    return &monotonic;
}

// The clock is not owned here, and null brings back the monotonic default. Existing timelines keep
// the clock they were built with.
void AnimationClock::setCurrent(AnimationClock* clock) { installed() = clock; }

double AnimationCurve::at(double t) const
{
    if (t <= begin)
        return 0;
    // An empty window becomes a step, which also avoids dividing by zero. With begin 0.2 and end
    // 0.6, t = 0.3 gives x = 0.25.
    if (t >= end || end <= begin)
        return 1;
    const double x = (t - begin) / (end - begin);
    if (type == QEasingCurve::BezierSpline) {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(c1, c2, QPointF(1.0, 1.0));
        return curve.valueForProgress(x);
    }
    return QEasingCurve(type).valueForProgress(x);
}

AnimationTimeline::AnimationTimeline(const AnimationSpec& spec, QObject* parent)
    : QObject(parent)
    , m_spec(spec)
    , m_clock(AnimationClock::current())
{
    if (!m_clock->isManual()) {
        m_frames = new QTimer(this);
        m_frames->setInterval(16);
        m_frames->setTimerType(Qt::PreciseTimer);
        connect(m_frames, &QTimer::timeout, this, &AnimationTimeline::tick);
    } else {
        connect(m_clock, &AnimationClock::advanced, this, &AnimationTimeline::tick);
        // A test's clock that goes ends the runs it was driving, at their ends.
        connect(m_clock, &QObject::destroyed, this, &AnimationTimeline::tick);
    }
}

// Takes a timeline destroyed in mid-run out of the running count.
AnimationTimeline::~AnimationTimeline() { setDirection(0); }

int AnimationTimeline::runningCount() { return g_running; }

void AnimationTimeline::setDirection(int dir)
{
    // Only a change between rest and motion counts; turning from +1 to -1 leaves the total alone.
    if ((m_dir != 0) != (dir != 0))
        g_running += dir != 0 ? 1 : -1;
    m_dir = dir;
}

double AnimationTimeline::progressAt(qint64 now) const
{
    if (m_dir == 0)
        return m_t0;
    const int ms = m_dir > 0 ? m_spec.durationMs : m_spec.reverseMs();
    if (ms <= 0)
        return m_dir > 0 ? 1.0 : 0.0;
    // The duration is for the full range: from 0.25, 100 ms into a 200 ms forward run gives 0.75.
    return std::clamp(m_t0 + m_dir * double(now - m_startMs) / ms, 0.0, 1.0);
}

double AnimationTimeline::progress() const
{
    // A test's clock that has gone: the run is over, at its end.
    if (!m_clock)
        return m_dir != 0 ? m_target : m_t0;
    return progressAt(m_clock->nowMs());
}

double AnimationTimeline::value() const
{
    const double t = progress();
    // At rest the value is the plain end state, whichever curve brought it there.
    if (m_curveDir == 0)
        return m_spec.curve.at(t);
    return m_spec.curveFor(m_curveDir < 0).at(t);
}

bool AnimationTimeline::isRunning() const { return m_dir != 0; }

void AnimationTimeline::forward() { start(+1); }
void AnimationTimeline::reverse() { start(-1); }

void AnimationTimeline::start(int dir)
{
    // Read before any field changes, since progress depends on the old direction and start.
    const double t = progress();
    m_target = dir > 0 ? 1.0 : 0.0;
    // A run turned round midway keeps its curve, so the value does not jump.
    if (m_dir == 0)
        m_curveDir = dir;
    m_t0 = t;
    m_startMs = m_clock ? m_clock->nowMs() : 0;
    setDirection(dir);
    if (m_frames)
        m_frames->start();
    // A run with no distance or duration finishes here, before start returns.
    tick();
}

void AnimationTimeline::jumpTo(double t)
{
    m_t0 = std::clamp(t, 0.0, 1.0);
    m_target = m_t0;
    setDirection(0);
    m_curveDir = 0;
    if (m_frames)
        m_frames->stop();
    Q_EMIT changed(value());
}

void AnimationTimeline::continueFrom(const AnimationTimeline& other)
{
    m_t0 = other.progress();
    m_startMs = m_clock ? m_clock->nowMs() : 0;
    setDirection(other.m_dir);
    m_curveDir = other.m_curveDir;
    m_target = other.m_target;
    if (m_frames) {
        if (m_dir != 0)
            m_frames->start();
        else
            m_frames->stop();
    }
}

void AnimationTimeline::tick()
{
    if (m_dir == 0)
        return;
    const double t = progress();
    const bool done = m_dir > 0 ? t >= 1.0 : t <= 0.0;
    if (!done) {
        Q_EMIT changed(value());
        return;
    }
    // Settled before the signals go out, so a slot sees the timeline at rest and may start a new
    // run.
    m_t0 = t;
    setDirection(0);
    m_curveDir = 0;
    if (m_frames)
        m_frames->stop();
    Q_EMIT changed(value());
    Q_EMIT finished();
}
