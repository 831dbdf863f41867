/*
 * Stateless arithmetic for the drum pop-up: it bounds slider values, converts between list
 * positions and rows, and looks up a scene's tempo.
 */
#include "dialog/DrumAlertLogic.h"

#include <algorithm>
#include <cmath>

int DrumAlertLogic::truncated(double v, int lo, int hi)
{
    // NaN would pass through the clamp, and converting it to int is undefined, so it becomes lo
    // first.
    if (std::isnan(v))
        return lo;
    const double cut = std::trunc(std::clamp(v, double(lo), double(hi)));
    return int(cut);
}

int DrumAlertLogic::selectedRow(int pattern, int rowCount) { return pattern >= 0 && pattern < rowCount ? pattern : -1; }

int DrumAlertLogic::scrollOffset(int pattern, int rowCount, int viewHeight)
{
    const int maxOffset = std::max(0, rowCount * kRowHeight - viewHeight);
    // Widened so a large pattern cannot overflow; row 5 of 10 in a 210 px view wants 200 and gets
    // 190.
    const qint64 wanted = qint64(std::max(0, pattern)) * kRowHeight;
    return int(std::min<qint64>(wanted, maxOffset));
}

int DrumAlertLogic::rowAt(int contentY, int rowCount)
{
    // Division truncates toward zero, so -39 to -1 would otherwise count as row 0.
    if (contentY < 0)
        return -1;
    const int row = contentY / kRowHeight;
    return row < rowCount ? row : -1;
}

std::optional<int> DrumAlertLogic::sceneTempo(const QList<int>& tempos, int scene)
{
    if (scene < 0 || scene >= tempos.size())
        return std::nullopt;
    return tempos[scene];
}

AnimationSpec DrumAlertLogic::scrollSpec()
{
    AnimationSpec s;
    s.durationMs = kScrollMs;
    s.curve = {QEasingCurve::InQuad};
    return s;
}
