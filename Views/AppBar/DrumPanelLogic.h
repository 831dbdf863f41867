#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

// What the app bar's drum panel shows and sends, from the drum record alone.
struct DrumPanelLogic {
    static constexpr int kWidth = 150;
    static constexpr int kHeight = 40;
    static constexpr int kIconSize = 18;
    static constexpr int kDividerX = 40;
    // The label keeps the theme's body size whatever text size the user chose.
    static constexpr int kLabelTextSize = 14;

    // The unit's 100 pattern names in pattern order (shared with the drum pop-up).
    static const QStringList& drumName();
    // The names as shown: the metronome's word in the user's language, the
    // rhythms' names as the unit has them.
    static QStringList shownNames();

    // The label: the pattern's name followed by "▽"; a pattern the table does not
    // have shows its number instead, so the label never reads past the table.
    static QString label(int pattern);

    // The play button shows pause only while the drum plays (1); any other value
    // shows play.
    static QString playPicture(int play);

    // The play value a tap sends: 0 while playing, 1 otherwise.
    static int nextPlay(int play) { return play == 1 ? 0 : 1; }

    // Fixed geometry of the panel's parts.
    static QRect playButtonRect();  // the icon
    static QRect playHitRect();     // left of the divider
    static QRect labelRect();       // right of the divider
};
