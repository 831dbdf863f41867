#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <optional>

class QTimer;

// The time animations read. The application runs on the monotonic clock; a test
// installs a ManualClock and moves time by hand, so every animation it builds
// is at a known point without waiting.
class AnimationClock : public QObject {
    Q_OBJECT
public:
    virtual qint64 nowMs() const = 0;
    // True when the clock drives its timelines itself (by `advanced`), so they
    // need no frame timer of their own.
    virtual bool isManual() const { return false; }

    // The clock that timelines made from now on use (the monotonic one unless a
    // test has installed another).
    static AnimationClock* current();
    static void setCurrent(AnimationClock* clock);

Q_SIGNALS:
    void advanced();
};

// A clock that stands still until advance() is called.
class ManualClock : public AnimationClock {
    Q_OBJECT
public:
    qint64 nowMs() const override { return m_now; }
    bool isManual() const override { return true; }
    void advance(qint64 ms)
    {
        m_now += ms;
        Q_EMIT advanced();
    }

private:
    qint64 m_now = 1000;
};

// Installs a ManualClock for the life of the scope (tests).
struct ManualClockScope {
    ManualClockScope()
        : previous(AnimationClock::current())
    {
        AnimationClock::setCurrent(&clock);
    }
    ~ManualClockScope() { AnimationClock::setCurrent(previous); }
    void advance(qint64 ms) { clock.advance(ms); }
    ManualClock clock;
    AnimationClock* previous;
};

// A curve over a part of the run: the value is 0 before `begin`, 1 after `end`
// and follows `type` in between (an interval of 0..1 is the whole run). A
// BezierSpline type is the cubic from (0,0) to (1,1) through `c1` and `c2`.
struct AnimationCurve {
    QEasingCurve::Type type = QEasingCurve::Linear;
    double begin = 0;
    double end = 1;
    QPointF c1 = {};
    QPointF c2 = {};

    static AnimationCurve cubic(QPointF c1, QPointF c2)
    {
        return AnimationCurve{QEasingCurve::BezierSpline, 0, 1, c1, c2};
    }

    double at(double t) const;
    bool operator==(const AnimationCurve&) const = default;
};

// What an animation is: how long it runs each way and along which curves. Data
// that a test reads; the widget only plays it.
struct AnimationSpec {
    int durationMs = 0;
    AnimationCurve curve;
    // Backward runs; a negative duration means the forward one, and without a
    // reverse curve the forward curve is used.
    int reverseDurationMs = -1;
    std::optional<AnimationCurve> reverseCurve = std::nullopt;

    int reverseMs() const { return reverseDurationMs < 0 ? durationMs : reverseDurationMs; }
    const AnimationCurve& curveFor(bool reverse) const
    {
        return reverse && reverseCurve ? *reverseCurve : curve;
    }
};

// One animation's position in time: a linear progress t from 0 to 1 that runs
// forward or backward at the rate its AnimationSpec gives, and the curved value read from it.
// Reversing mid-run turns back from the current point: t never jumps, and the
// curve chosen when the run left its rest stays until it comes to rest again,
// so the value never jumps either.
class AnimationTimeline : public QObject {
    Q_OBJECT
public:
    explicit AnimationTimeline(const AnimationSpec& spec, QObject* parent = nullptr);
    ~AnimationTimeline() override;

    // How many timelines are running now (screenshots wait for a still picture).
    static int runningCount();

    const AnimationSpec& spec() const { return m_spec; }

    // Runs toward 1 / toward 0 from wherever it is now.
    void forward();
    void reverse();
    // Runs toward the given end (true: 1).
    void runTo(bool end) { end ? forward() : reverse(); }
    // Stops at t without animating.
    void jumpTo(double t);
    // Takes over another timeline's run as it stands now (a widget that goes
    // hands its animation to what plays its exit).
    void continueFrom(const AnimationTimeline& other);

    double progress() const;  // linear t, 0..1
    double value() const;     // curved, 0..1
    bool isRunning() const;
    bool isReverse() const { return m_dir < 0; }
    // Where the current (or last) run ends: 1 forward, 0 backward.
    double target() const { return m_target; }

Q_SIGNALS:
    // Each frame while running, and once when a jump or a run ends.
    void changed(double value);
    void finished();

private:
    void start(int dir);
    void setDirection(int dir);
    void tick();
    double progressAt(qint64 now) const;

    AnimationSpec m_spec;
    QPointer<AnimationClock> m_clock;
    QTimer* m_frames = nullptr;
    double m_t0 = 0;
    qint64 m_startMs = 0;
    int m_dir = 0;        // +1, -1, 0 at rest
    int m_curveDir = 0;   // the direction whose curve is in use, 0 at rest
    double m_target = 0;
};
