/*
 * Checks the drum panel's plain logic with no widget and no unit: the table of pattern names, the
 * label and picture chosen from a pattern or play value, and the rectangles of the panel's parts.
 * The label depends on the current locale, which the whole process shares. The test that switches
 * it therefore ends by setting en_US again, the language in which the other label checks are
 * written.
 */
#include <QSet>
#include <gtest/gtest.h>

#include "Views/AppBar/DrumPanelLogic.h"
#include "res/VNLocalizations.h"

namespace {

TEST(DrumPanelLogic, TheTableHoldsTheHundredPatternsInTheUnitsOrder)
{
    const QStringList& n = DrumPanelLogic::drumName();
    ASSERT_EQ(n.size(), 100);
    const std::pair<int, const char*> rows[] = {
        {0, "Metro 1/4"}, {9, "Metro 9/8"},   {10, "Rock n' Roll"}, {24, "R&B"},      {25, "Jazz"},
        {49, "Drum n' Bass"}, {55, "Mazurke"}, {59, "World"},      {60, "8Beat1"},    {69, "8Beat10"},
        {70, "16Beat1"},  {79, "16Beat10"},   {80, "4Beat1"},       {89, "4Beat10"},  {90, "3/4 Beat1"},
        {93, "6/8 Beat2"}, {94, "5/4 Beat"},  {98, "10/8 Beat"},    {99, "11/8 Beat"},
    };
    for (const auto& [i, name] : rows)
        EXPECT_EQ(n[i], QString::fromUtf8(name)) << i;
    // A set drops duplicates, so a size of 100 proves that no two patterns share a name, which the
    // sampled rows above would miss.
    EXPECT_EQ(QSet<QString>(n.begin(), n.end()).size(), 100);
}

TEST(DrumPanelLogic, LabelAndPlayPicture)
{
    struct Case {
        int pattern;
        const char* label;
    };
    // 99 is the last index in the table. 100, 255 and -1 lie outside it and show as the bare
    // number with the arrow.
    const Case cases[] = {{3, "Metro 4/4▽"}, {25, "Jazz▽"}, {99, "11/8 Beat▽"},
                          {100, "100▽"}, {-1, "-1▽"}, {255, "255▽"}};
    for (const Case& c : cases)
        EXPECT_EQ(DrumPanelLogic::label(c.pattern), QString::fromUtf8(c.label)) << c.pattern;

    EXPECT_EQ(DrumPanelLogic::playPicture(1), QStringLiteral("assets/image/Nav/nav_btn_drum_pause.png"));
    // Only 1 counts as playing. A tap on 2 or -1 therefore gives 1, not some arithmetic flip such
    // as 1 - play.
    for (int play : {0, 2, -1, 255})
        EXPECT_EQ(DrumPanelLogic::playPicture(play), QStringLiteral("assets/image/Nav/nav_btn_drum_play.png")) << play;
    EXPECT_EQ(DrumPanelLogic::nextPlay(1), 0);
    for (int play : {0, 2, -1})
        EXPECT_EQ(DrumPanelLogic::nextPlay(play), 1) << play;
}

TEST(DrumPanelLogic, TheMetronomesWordFollowsTheLanguageTheRhythmsKeepTheirNames)
{
    struct Case {
        const char* locale;
        int pattern;
        const char* label;
    };
    const Case cases[] = {{"zh_CN", 3, "节拍器 4/4▽"}, {"zh_CN", 9, "节拍器 9/8▽"}, {"zh_CN", 25, "Jazz▽"},
                          {"zh_CN", 90, "3/4 Beat1▽"}, {"en_US", 3, "Metro 4/4▽"}, {"en_US", 25, "Jazz▽"}};
    for (const Case& c : cases) {
        VNLocalizations::setCurrentLocale(QString::fromLatin1(c.locale));
        EXPECT_EQ(DrumPanelLogic::label(c.pattern), QString::fromUtf8(c.label)) << c.locale << " " << c.pattern;
        EXPECT_EQ(DrumPanelLogic::shownNames().value(c.pattern) + QStringLiteral("▽"), QString::fromUtf8(c.label));
    }
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
}

TEST(DrumPanelLogic, PartsSitInsideThePanelOnTheirSideOfTheDivider)
{
    const QRect panel(0, 0, DrumPanelLogic::kWidth, DrumPanelLogic::kHeight);
    EXPECT_TRUE(panel.contains(DrumPanelLogic::playButtonRect()));
    EXPECT_TRUE(panel.contains(DrumPanelLogic::labelRect()));
    EXPECT_LT(DrumPanelLogic::playButtonRect().right(), DrumPanelLogic::kDividerX);
    // The label has to start beyond the column after kDividerX too, so the divider has two columns
    // to itself.
    EXPECT_GT(DrumPanelLogic::labelRect().left(), DrumPanelLogic::kDividerX + 1);
    EXPECT_EQ(DrumPanelLogic::playButtonRect().size(), QSize(18, 18));
}

}  // namespace
