#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <functional>
#include <optional>

// The curves the lists scroll with, by name, so a test can read which one a
// scroll uses. `ease` is the slow-fast-slow cubic (0.25, 0.1, 0.25, 1).
enum class ScrollCurve { ease, easeIn, easeOut };

// One scroll of a list: from an offset to another over a time along a curve.
// A duration of 0 is a jump. What a list does is this value; the player below
// only applies it over time.
struct ScrollMotion {
    int from = 0;
    int to = 0;
    int durationMs = 0;
    ScrollCurve curve = ScrollCurve::ease;

    bool isJump() const { return durationMs <= 0; }
    // The offset `elapsedMs` after the start (the end once the time is over).
    int valueAt(qint64 elapsedMs) const;
    // The curve's progress (0..1) at `t` (0..1).
    static double progress(ScrollCurve curve, double t);

    friend bool operator==(const ScrollMotion&, const ScrollMotion&) = default;
};

// Plays motions onto a scroll bar. Time comes from a millisecond clock that a
// test may replace for every player at once; a frame timer applies the value
// for the clock's time. A new motion starts from where the bar is, so an
// interrupted scroll turns from its current place.
class ScrollMotionPlayer : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;
    static constexpr int kFrameMs = 16;

    explicit ScrollMotionPlayer(QScrollBar* bar, QObject* parent = nullptr);

    // Starts `m` from the bar's current value (its `from` is replaced by it); a
    // jump sets the value at once.
    void play(ScrollMotion m);
    // Applies the value for the clock's time now; ends the motion at its end.
    void tick();
    void stop();
    bool running() const { return m_running; }
    // The motion last played (with its real start), for tests.
    std::optional<ScrollMotion> last() const { return m_last; }
    QScrollBar* bar() const { return m_bar; }

    // The clock every player reads; an empty function restores the steady clock.
    static void setClock(Clock clock);
    static qint64 now();

Q_SIGNALS:
    void finished();

private:
    QPointer<QScrollBar> m_bar;
    QTimer m_frame;
    ScrollMotion m_motion;
    std::optional<ScrollMotion> m_last;
    qint64 m_start = 0;
    bool m_running = false;
};
