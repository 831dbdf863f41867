#pragma once

#include <QObject>
#include <QPointer>
#include <QScrollBar>
#include <optional>

#include "vn_components_package/AnimationTimeline.h"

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
    // The offset at the curved value `v` (0..1) of the run.
    int offsetAt(double v) const;
    // The curve's progress (0..1) at `t` (0..1).
    static double progress(ScrollCurve curve, double t);
    static AnimationCurve curveOf(ScrollCurve curve);
    // The timeline this scroll runs on.
    AnimationSpec spec() const { return AnimationSpec{durationMs, curveOf(curve)}; }

    friend bool operator==(const ScrollMotion&, const ScrollMotion&) = default;
};

// Plays motions onto a scroll bar on the shared animation timeline, so the
// clock every other animation reads moves the scrolls too and a scroll counts
// among the running animations. A new motion starts from where the bar is, so
// an interrupted scroll turns from its current place.
class ScrollMotionPlayer : public QObject {
    Q_OBJECT
public:
    explicit ScrollMotionPlayer(QScrollBar* bar, QObject* parent = nullptr);

    // Starts `m` from the bar's current value (its `from` is replaced by it); a
    // jump sets the value at once.
    void play(ScrollMotion m);
    void stop();
    bool running() const;
    // The motion last played (with its real start), for tests.
    std::optional<ScrollMotion> last() const { return m_last; }
    QScrollBar* bar() const { return m_bar; }
    const AnimationTimeline* timeline() const { return m_timeline; }

Q_SIGNALS:
    void finished();

private:
    QPointer<QScrollBar> m_bar;
    AnimationTimeline* m_timeline = nullptr;
    std::optional<ScrollMotion> m_last;
};
