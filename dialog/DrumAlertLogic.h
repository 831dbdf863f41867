#pragma once

#include "vn_components_package/AnimationTimeline.h"

#include <QList>
#include <QRect>

#include <optional>

// The drum pop-up's rules and geometry, free of widgets so tests drive them
// directly. Every rectangle is in the pop-up's own coordinates.
struct DrumAlertLogic {
    static constexpr int kWidth = 430;
    static constexpr int kHeight = 320;
    static constexpr int kRowHeight = 40;
    static constexpr int kCellWidth = 110;
    static constexpr int kTempoMin = 40;
    static constexpr int kTempoMax = 300;
    static constexpr int kVolumeMax = 100;
    static constexpr int kSlideMs = 400;
    static constexpr int kScrollDelayMs = 500;
    static constexpr int kScrollMs = 300;
    // The pattern list's scroll to the current pattern: 300 ms, ease-in.
    static AnimationSpec scrollSpec();

    // A tap on play: 0 while the record says playing (1), any other value plays.
    static int nextPlay(int play) { return play == 1 ? 0 : 1; }
    // A tap on the sync switch: any value other than 0 counts as on and turns it off.
    static int nextSync(int sync) { return sync == 0 ? 1 : 0; }
    // A slider value as the integer that is stored and written (cut, not rounded),
    // kept inside [lo, hi] so a stray value never reaches the unit.
    static int truncated(double v, int lo, int hi);
    // The row drawn selected, or -1 when the pattern is not in the list.
    static int selectedRow(int pattern, int rowCount);
    // Where the list scrolls to for a pattern, inside the list's scroll range.
    static int scrollOffset(int pattern, int rowCount, int viewHeight);
    // The row under a y inside the list's content, or -1.
    static int rowAt(int contentY, int rowCount);
    // A scene's own stored tempo, or nothing for an index the preset does not have.
    static std::optional<int> sceneTempo(const QList<int>& tempos, int scene);

    static QRect titleRect() { return {20, 0, 300, 50}; }
    static QRect closeRect() { return {kWidth - 46, 7, 36, 36}; }
    static int ruleY() { return 50; }
    static QRect columnRect() { return {20, 70, 200, 230}; }
    static QRect playRect() { return {95, 72, 50, 50}; }
    static QRect tempoSliderRect() { return {45, 135, 150, 30}; }
    static QRect volumeSliderRect() { return {45, 190, 150, 30}; }
    static QRect syncTextRect() { return {30, 245, 130, 30}; }
    static QRect syncSwitchRect() { return {170, 245, 30, 30}; }
    static int dividerX() { return 240; }
    static QRect listRect() { return {265, 80, 140, 210}; }
    // A row's cell inside the list's content.
    static QRect cellRect(int row) { return {10, row * kRowHeight + 4, kCellWidth, kRowHeight - 8}; }
};
