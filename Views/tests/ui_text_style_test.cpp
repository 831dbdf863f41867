/*
 * Checks the translation tables, the rule from language code to locale, and the adjustable font
 * sizes and accent colour. All of these are process-wide values that the tests switch in place, so
 * the tests that change them finish by setting a known state again. Lookups go through vnTr, which
 * answers for the current locale, while the table test reads the raw entries directly.
 */
#include <gtest/gtest.h>

#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "res/VNLocalizationsData.h"

namespace {

// The destructor also runs when an ASSERT leaves the test early, so later tests start in English.
// It sets en_US outright and does not remember the locale that was active before.
struct LocaleGuard {
    ~LocaleGuard() { VNLocalizations::setCurrentLocale(QStringLiteral("en_US")); }
};

TEST(UiTextTable, ChineseAndEnglishLookups)
{
    LocaleGuard g;
    struct Row {
        const char16_t* key;
        const char16_t* zh;
        const char16_t* en;
    };
    // Keys match exactly, including case and trailing spaces: "OFF" and "OFF " have different
    // Chinese texts, and so do "Output Source" and "Output Source ". A key without an entry comes
    // back unchanged, as "Reset patches" does beside the translated "Reset Patches".
    const Row rows[] = {
        {u"OFF", u"关", u"OFF"},
        {u"OFF ", u"关闭", u"OFF"},
        {u"Reset patches", u"Reset patches", u"Reset patches"},
        {u"Reset Patches", u"恢复出厂预设", u"Reset Patches"},
        {u"Corvane II Stomp", u"Corvane II Stomp", u"Corvane II Stomp"},
        {u"Output Source", u"输出", u"Output"},
        {u"Output Source ", u"输出源", u"Output Source "},
        {u"Input Line", u"线性输入", u"Line"},
        {u"Output Line", u"线性电平", u"Line"},
        {u"EXP 1/2", u"踏板 1/2", u"EXP 1/2"},
        {u"Edit", u"编辑", u"Edit"},
        {u"Global Settings", u"全局设置", u"Global Settings"},
        {u"OK", u"好的", u"OK"},
        {u"Current software version: V ", u"当前软件版本：V ", u"Current software version: V "},
        {u"System overload !\n Please try to reorganize your effect chain !", u"系统过载！\n 请尝试重新调整效果链！",
         u"System overload !\n Please try to reorganize your effect chain !"},
        // The footswitch function and the model filter's first entry.
        {u"UI Open", u"打开界面", u"UI Open"},
        {u"All", u"全部", u"All"},
        // Keys misspelt in the table: Chinese unchanged, English spelt right.
        {u"Patch/Sence 2", u"预设/场景 2", u"Patch/Scene 2"},
        {u"Do you need to reset the Global EQ parameters to a defaul state?", u"是否要将全局EQ参数恢复为默认状态？",
         u"Do you need to reset the Global EQ parameters to a default state?"},
        {u"There current firmware version has been updated. Do you want to download it now?",
         u"当前固件已有新版本，是否立即下载？", u"A newer firmware version is available. Do you want to download it now?"},
    };
    for (const Row& r : rows) {
        const QString key = QString::fromUtf16(r.key);
        // The locale has to be set before each lookup, because vnTr takes no language argument.
        // The key is added to the message because all rows fail at the same place.
        VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
        EXPECT_EQ(vnTr(key), QString::fromUtf16(r.zh)) << key.toStdString();
        VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
        EXPECT_EQ(vnTr(key), QString::fromUtf16(r.en)) << key.toStdString();
    }
}

TEST(UiTextTable, TablesHoldEveryKeyOnceAndChineseValuesAreChinese)
{
    const auto& t = VNLocalizations::keys();
    ASSERT_EQ(t.size(), 2);
    // value() yields an empty table if the locale is missing, which the size checks below would
    // catch.
    const auto& zh = t.value(QStringLiteral("zh_CN"));
    // Every row is its own key: no row of the raw table is shadowed by a later one.
    EXPECT_EQ(zh.size(), vnText::kZhCNCount);
    // The count comparison alone would still pass if rows were dropped from the source table,
    // since both sides shrink together; this floor catches that.
    EXPECT_GE(zh.size(), 441);
    // Its absence is what makes the lookup test get this key back untranslated.
    EXPECT_FALSE(zh.contains(QStringLiteral("Reset patches")));
    // Every Chinese value differs from its key, except names that stay as they are.
    const QStringList same{QStringLiteral("CAB+IR"), QStringLiteral("English"), QStringLiteral("中文"),
                           QStringLiteral("A/B->Y"), QStringLiteral("Y->A/B")};
    for (auto it = zh.cbegin(); it != zh.cend(); ++it) {
        if (!same.contains(it.key())) {
            EXPECT_NE(it.key(), it.value()) << it.key().toStdString();
        }
        EXPECT_FALSE(it.value().isEmpty());
    }
    const auto& en = t.value(QStringLiteral("en_US"));
    // English entries may differ completely from their keys, and spaces belong to both: the key
    // "Max. " ends in one and the value here begins with one.
    EXPECT_EQ(en.value(QStringLiteral("characters")), QStringLiteral(" characters/numbers"));
    EXPECT_EQ(en.value(QStringLiteral("Max. ")), QStringLiteral("1-"));
}

// The comparison is exact and case-sensitive. Even the locale name "zh_CN" gives en_US, so callers
// must pass a language code and not a locale.
TEST(UiTextTable, LanguageRuleIsExactlyZh)
{
    EXPECT_EQ(VNLocalizations::localeForLanguageCode(QStringLiteral("zh")), QStringLiteral("zh_CN"));
    for (const char* code : {"en", "ZH", "zh_CN", "", "de"})
        EXPECT_EQ(VNLocalizations::localeForLanguageCode(QString::fromLatin1(code)), QStringLiteral("en_US")) << code;
}

TEST(UiStyle, FontSizeChoicesAndAccentColour)
{
    // One offset moves the sizes together: from choice 0 to choice 2, size14 goes from 16 to 12
    // and size30Alt from 32 to 28, four less in both cases.
    VNFonts::applyFontSizeChoice(0);
    EXPECT_EQ(VNFonts::size14, 16);
    EXPECT_EQ(VNFonts::size30Alt, 32);
    VNFonts::applyFontSizeChoice(2);
    EXPECT_EQ(VNFonts::size14, 12);
    EXPECT_EQ(VNFonts::size30Alt, 28);
    VNFonts::applyFontSizeChoice(7);  // unknown: the offset stays
    EXPECT_EQ(VNFonts::size14, 12);
    // Ends on the choice at which size18 is really 18, so the larger or smaller sizes do not carry
    // over into later tests.
    VNFonts::applyFontSizeChoice(1);
    EXPECT_EQ(VNFonts::size18, 18);
    EXPECT_EQ(VNFonts::size25Alt, VNFonts::size25);

    // The value has a bit above the 32 that a colour holds; only the low 32 bits remain, so
    // 0x1FF112233 becomes 0xFF112233.
    VNColors::setAppMainColor(0x1FF112233LL);
    EXPECT_EQ(VNColors::app_main.rgba(), 0xFF112233u);
    // Puts the default accent back, as the colour is shared by the whole process.
    VNColors::setAppMainColor(VNColors::kDefaultAppMain);
    EXPECT_EQ(VNColors::app_main.rgba(), 0xFFF4B755u);
}

}  // namespace
