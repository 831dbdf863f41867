/*
 * Supplies the drum panel's texts, picture paths and rectangles as static functions without widget
 * state, so the same answers serve painting and hit testing. The pattern number is the position in
 * the name table; shownNames() translates a copy of that table and label() picks from the copy.
 * The order of the names is therefore data, not presentation.
 */
#include "Views/AppBar/DrumPanelLogic.h"

#include "res/VNLocalizations.h"

const QStringList& DrumPanelLogic::drumName()
{
    static const QStringList names = [] {
        QStringList n{
            "Metro 1/4",    "Metro 2/4",    "Metro 3/4",     "Metro 4/4",     "Metro 5/4",
            "Metro 6/4",    "Metro 7/4",    "Metro 6/8",     "Metro 7/8",     "Metro 9/8",
            "Rock n' Roll", "Classic Rock", "Pop Rock",      "Slow Rock",     "Rock Shuffle",
            "Rock Ballad",  "Punk",         "New Wave",      "Hard Rock",     "Metal",
            "Classic Funk", "Funk Rock",    "Electric Funk", "Soul",          "R&B",
            "Jazz",         "Big Band",     "Fusion",        "Swing",         "Dixieland",
            "Blues",        "Country",      "Country Folk",  "Rockabilly",    "Bluegrass",
            "Bossanova",    "Rumba",        "Samba",         "Cha Cha",       "Tango",
            "Reggae",       "Beguine",      "Latin Pop",     "Latin Rock",    "Latin Dance",
            "Hip Hop",      "Trip Hop",     "Techno",        "Break Beat",    "Drum n' Bass",
            "Waltz",        "Polka",        "March",         "6/8 March",     "Army March",
            "Mazurke",      "Musette",      "Ska",           "New Age",       "World",
        };
        // Follows the 60 names above: 8Beat1 to 8Beat10 take patterns 60 to 69, 16Beat 70 to 79
        // and 4Beat 80 to 89. The ten odd-metre beats below end the table at 99.
        for (const char* family : {"8Beat", "16Beat", "4Beat"})
            for (int i = 1; i <= 10; ++i)
                n << QString::fromLatin1(family) + QString::number(i);
        n << QStringLiteral("3/4 Beat1") << QStringLiteral("3/4 Beat2") << QStringLiteral("6/8 Beat1")
          << QStringLiteral("6/8 Beat2") << QStringLiteral("5/4 Beat") << QStringLiteral("6/4 Beat")
          << QStringLiteral("7/4 Beat") << QStringLiteral("9/8 Beat") << QStringLiteral("10/8 Beat")
          << QStringLiteral("11/8 Beat");
        return n;
    }();
    return names;
}

QStringList DrumPanelLogic::shownNames()
{
    // The trailing space belongs to the prefix; trimmed() drops it for the translation lookup, and
    // mid() keeps the rest, such as "3/4".
    const QString metro = QStringLiteral("Metro ");
    QStringList names = drumName();
    for (QString& n : names)
        if (n.startsWith(metro))
            n = vnTr(metro.trimmed()) + QLatin1Char(' ') + n.mid(metro.size());
    return names;
}

QString DrumPanelLogic::label(int pattern)
{
    const QStringList names = shownNames();
    // Pattern 12 reads "Pop Rock▽", while 100 or -1 falls back to its digits.
    const QString name = pattern >= 0 && pattern < names.size() ? names[pattern] : QString::number(pattern);
    return name + QStringLiteral("▽");
}

QString DrumPanelLogic::playPicture(int play)
{
    return play == 1 ? QStringLiteral("assets/image/Nav/nav_btn_drum_pause.png")
                     : QStringLiteral("assets/image/Nav/nav_btn_drum_play.png");
}

QRect DrumPanelLogic::playButtonRect()
{
    // Centred in the part left of the divider: (40 - 18) / 2 puts the icon at 11, 11.
    return QRect((kDividerX - kIconSize) / 2, (kHeight - kIconSize) / 2, kIconSize, kIconSize);
}

QRect DrumPanelLogic::playHitRect() { return QRect(0, 0, kDividerX, kHeight); }

// Skips the 2 px divider and a 10 px margin, and leaves 8 px at the right: x is 52 and the width
// 90.
QRect DrumPanelLogic::labelRect() { return QRect(kDividerX + 2 + 10, 0, kWidth - (kDividerX + 2 + 10) - 8, kHeight); }
