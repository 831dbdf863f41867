/*
 * Checks the conversion between a parameter's number and its displayed text, in both directions.
 * Short helpers wrap the static ValToStrTable calls; the tests fix the set of ids, then worked
 * pairs, rounding, special values, values without an entry, and finally a round trip over every
 * id. The translator is state shared by all conversions, so a test that sets one has to clear it
 * before it ends, or later tests would see its texts.
 */
#include "model/catalogue/ValToStrTable.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <limits>

namespace {

// Pads the number with zeros to three digits, so 7 gives "ValToStr_007".
QString id(int n)
{
    return QStringLiteral("ValToStr_%1").arg(n, 3, 10, QLatin1Char('0'));
}

// A negative decimals value, the default here, shows no decimals: 42.4 becomes "42".
QString text(const QString &conv, double v, int decimals = -1)
{
    return ValToStrTable::toText(conv, v, decimals);
}

double number(const QString &conv, const QString &t)
{
    return ValToStrTable::toNumber(conv, t);
}

// Rounds by way of the displayed text, so the expected number has gone through the same rounding
// as the text it is compared with.
double roundedAt(double v, int decimals)
{
    return ValToStrTable::setValuePrecision(v, decimals).toDouble();
}

} // namespace

TEST(CatalogueConversion, TheIdSetIsExactlyTheKnownOne)
{
    QSet<QString> expected;
    // Both ends of a range are included. The ranges hold 137 numbers, which with 0x99999999 make
    // the 138 ids checked below.
    const int ranges[][2] = {{0, 16},    {18, 18},   {22, 25},   {27, 27},   {30, 45},   {47, 50},
                             {52, 55},   {57, 66},   {69, 70},   {72, 79},   {81, 82},   {87, 88},
                             {90, 92},   {95, 101},  {103, 103}, {105, 109}, {111, 117}, {119, 120},
                             {123, 123}, {126, 130}, {133, 133}, {136, 137}, {139, 157}, {163, 169},
                             {173, 176}, {185, 186}};
    for (const auto &r : ranges) {
        for (int n = r[0]; n <= r[1]; ++n)
            expected.insert(id(n));
    }
    expected.insert(QStringLiteral("0x99999999"));
    const QStringList all = ValToStrTable::allIds();
    // The size is checked as well as the set, because turning the list into a set would hide an id
    // listed twice.
    EXPECT_EQ(all.size(), 138);
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()), expected);
    EXPECT_EQ(all.last(), QStringLiteral("0x99999999"));

    int lists = 0;
    for (const QString &i : all) {
        if (const QStringList *entries = ValToStrTable::listEntries(i)) {
            ++lists;
            // Reading a text back finds the entry by its wording, so two equal entries could not
            // both return their own index.
            EXPECT_EQ(QSet<QString>(entries->begin(), entries->end()).size(), entries->size())
                << "an entry appears twice in " << i.toStdString();
        }
    }
    EXPECT_EQ(lists, 89); // 88 "ValToStr_" lists and the note values
}

TEST(CatalogueConversion, WorkedValues)
{
    EXPECT_EQ(text(id(25), 250, 0), "250ms");
    EXPECT_EQ(text(id(25), 250, -1), "250ms");
    EXPECT_EQ(text(id(39), -0.0, 1), "0.0dB");
    // Below zero an L goes in front of the number, which keeps its minus sign; above zero nothing
    // is added.
    EXPECT_EQ(text(id(117), -10, 0), "L-10");
    EXPECT_EQ(text(id(117), 10, 0), "10");
    EXPECT_EQ(text(id(117), 0, 0), "Center");
    // For this id "Off" is the value 19, one below the 20 Hz that is shown as a frequency, and it
    // reads back as 19. Id 23 does the same at the top end with 20001.
    EXPECT_EQ(text(id(22), 19, 0), "Off");
    EXPECT_EQ(text(id(22), 20, 0), "20Hz");
    EXPECT_EQ(number(id(22), "20Hz"), 20);
    EXPECT_EQ(number(id(22), "Off"), 19);
    // The value is truncated before the test for "Off", so 0.7 counts as 0.
    EXPECT_EQ(text(id(43), 0.7, 1), "Off");
    EXPECT_EQ(text(id(43), 1.5, 1), "1.5");
    // Truncates and then counts from one: 3.9 becomes 3 and is shown as "4", which reads back as
    // 3. A text that is not a whole number gives -1.
    EXPECT_EQ(text(id(47), 3.9, 2), "4");
    EXPECT_EQ(text("0x99999999", 8, 0), "1/8D");
    EXPECT_EQ(number("0x99999999", "1/8D"), 8);
    // Id 017 is not in the table, so only the rounded number appears, with no unit.
    EXPECT_EQ(text("ValToStr_017", 1.25, 1), "1.3");
    EXPECT_EQ(number(id(30), "45%"), 45);
    EXPECT_EQ(number(id(30), "45"), 45);
    EXPECT_EQ(number(id(30), "%"), 0);
    EXPECT_EQ(number(id(47), "four"), -1);
    EXPECT_EQ(number(id(47), "4"), 3);
    EXPECT_EQ(number(id(47), "4.5"), -1);
    EXPECT_EQ(number(id(117), "L-10"), -10);
    EXPECT_EQ(number(id(117), "10"), 10);
    EXPECT_EQ(number(id(88), "12 cents"), 12);
    EXPECT_EQ(text(id(88), 12, 0), "12 cents");
    EXPECT_EQ(text(id(164), 90, 0), QString::fromUtf8("90°"));
    EXPECT_EQ(number(id(164), QString::fromUtf8("90°")), 90);
    EXPECT_EQ(text(id(59), 4, 1), "4.0:1");
    EXPECT_EQ(number(id(59), "4.0:1"), 4);
    EXPECT_EQ(text(id(23), 20001, 0), "Off");
    EXPECT_EQ(number(id(23), "Off"), 20001);
    EXPECT_EQ(text(id(116), -61, 1), "Mute");
    EXPECT_EQ(number(id(116), "Mute"), -61);
    EXPECT_EQ(text(id(116), -6, 1), "-6.0dB");
    // Ids the global settings pages pass that have no rule show the number.
    EXPECT_EQ(text("ValToStr_071", 3, 0), "3");
    EXPECT_EQ(text("ValToStr_000000", 42.4, -1), "42");
    EXPECT_EQ(text(id(72), 120, 0), "120Hz");
    EXPECT_EQ(number(id(72), "120Hz"), 120);
    EXPECT_EQ(number(id(140), "-3.5dB"), -3.5);

    // A text that is neither a number nor an entry reads as 0 for every id but 047.
    for (const QString &i : ValToStrTable::allIds()) {
        if (i == id(47))
            continue;
        EXPECT_EQ(number(i, "garbage"), 0) << i.toStdString();
    }
    EXPECT_EQ(number(id(0), "Off "), 0); // exact match only; the fallback parse gives 0
    EXPECT_EQ(number(id(0), " 1 "), 1);  // no entry matches: the number is parsed
}

TEST(CatalogueConversion, Precision)
{
    // A step of exactly one asks for no decimals, however it is written. Other steps count the
    // digits after the point, so "2.0" gives 1.
    EXPECT_EQ(ValToStrTable::getValuePrecision("1.0"), -1);
    EXPECT_EQ(ValToStrTable::getValuePrecision("1"), -1);
    EXPECT_EQ(ValToStrTable::getValuePrecision("0.1"), 1);
    EXPECT_EQ(ValToStrTable::getValuePrecision("2.0"), 1);
    EXPECT_EQ(ValToStrTable::getValuePrecision("10.0"), 1);
    EXPECT_EQ(ValToStrTable::getValuePrecision("0.5"), 1);
    EXPECT_EQ(ValToStrTable::getValuePrecision("0.01"), 2);

    // Whole steps are written with ".0", so a step of 2 leads to one decimal when
    // getValuePrecision reads the text.
    EXPECT_EQ(ValToStrTable::stepText(1), "1.0");
    EXPECT_EQ(ValToStrTable::stepText(2), "2.0");
    EXPECT_EQ(ValToStrTable::stepText(0.5), "0.5");
    EXPECT_EQ(ValToStrTable::stepText(0.01), "0.01");
    EXPECT_EQ(ValToStrTable::stepText(0.1), "0.1");

    struct Case {
        double v;
        int d;
        const char *want;
    };
    // Halves round away from zero, judged on the exact binary value: 1.25 is exact and goes up to
    // "1.3", but 1.005 lies just below the half. Negative zero loses its sign, while -1e-300
    // rounds to "-0".
    const Case cases[] = {
        {1.25, 1, "1.3"},   {-1.25, 1, "-1.3"}, {2.5, 0, "3"},      {-2.5, 0, "-3"},  {0.125, 2, "0.13"},
        {1.005, 2, "1.00"}, // 1.005 is 1.00499999... in binary
        {0.0, 2, "0.00"},   {-0.0, 0, "0"},     {9.96, 1, "10.0"},  {-9.96, 1, "-10.0"},
        {99.5, 0, "100"},   {250, -3, "250"},   {1e20, 0, "100000000000000000000"},
        {0.1, 20, "0.10000000000000000555"},    {123.456, 2, "123.46"}, {5e-324, 2, "0.00"},
        {-1e-300, 0, "-0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ValToStrTable::setValuePrecision(c.v, c.d), QString::fromLatin1(c.want)) << c.v << " " << c.d;
    // The decimals are capped: "1." takes two characters and 1100 digits follow.
    EXPECT_EQ(ValToStrTable::setValuePrecision(1.5, std::numeric_limits<int>::max()).size(), 1102);
}

// Values from the unit arrive as float32; the special values must still be found.
TEST(CatalogueConversion, SpecialValuesMatchAtFloatPrecision)
{
    // Widening 20.1f to double does not give the double 20.1, so a plain equality test would miss
    // "Limit". The assertions below confirm that these inputs really differ.
    const double limit = static_cast<double>(20.1f);
    const double off = static_cast<double>(0.09f);
    ASSERT_NE(limit, 20.1);
    ASSERT_NE(off, 0.09);
    EXPECT_EQ(text(id(59), limit, 1), "Limit");
    EXPECT_EQ(text(id(60), limit, 1), "Limit");
    EXPECT_EQ(text(id(152), off, 2), "Off");
    EXPECT_EQ(text(id(152), 0.1, 2), "0.10Hz");
    // Ordinary values close to a special one must stay ordinary: 20.0 next to 20.1 here, and 0.1
    // next to 0.09 above.
    EXPECT_EQ(text(id(59), 20.0, 1), "20.0:1");
    EXPECT_EQ(text(id(116), static_cast<double>(-61.0f), 1), "Mute");
}

// An unset parameter (-1.0), a corrupt one or one past the list shows its number
// instead of failing the whole control.
TEST(CatalogueConversion, ListValuesWithoutEntryShowTheNumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(text(id(0), -1.0, 1), "-1.0");
    EXPECT_EQ(text(id(0), 2, 0), "2");
    EXPECT_EQ(text("0x99999999", 11, 0), "11");
    EXPECT_EQ(text(id(173), 31, -1), "31");
    // 30.99 truncates to 30 and still finds an entry; 31 is already past the list.
    EXPECT_EQ(text(id(173), 30.99, -1), "+2Oct");
    // Only asks for some text, since the point is that NaN and infinity do not break the
    // conversion.
    EXPECT_FALSE(text(id(1), nan, 0).isEmpty());
    EXPECT_FALSE(text(id(47), nan, 0).isEmpty());
    EXPECT_FALSE(text(id(43), std::numeric_limits<double>::infinity(), 0).isEmpty());
    EXPECT_FALSE(ValToStrTable::hasText(id(0), -1.0));
    EXPECT_FALSE(ValToStrTable::hasText(id(0), nan));
    EXPECT_TRUE(ValToStrTable::hasText(id(0), 1.9));
    // An id without a list can show any number, so it has a text even for -1.0.
    EXPECT_TRUE(ValToStrTable::hasText(id(25), -1.0));
    // -0.5 truncates to 0: it has an entry.
    EXPECT_EQ(text(id(0), -0.5, 0), "Off");
}

// Every id across its range: the text reads back as the value rounded to the
// decimals shown (lists and 047: truncated; 043: 0 below one).
TEST(CatalogueConversion, RoundTripOverEveryId)
{
    for (const QString &conv : ValToStrTable::allIds()) {
        SCOPED_TRACE(conv.toStdString());
        if (const QStringList *entries = ValToStrTable::listEntries(conv)) {
            for (qsizetype i = 0; i < entries->size(); ++i) {
                for (double frac : {0.0, 0.4, 0.99}) {
                    // Adding up to 0.99 must not move the value to the next entry: 2.99 still
                    // reads back as 2.
                    const double v = static_cast<double>(i) + frac;
                    EXPECT_EQ(number(conv, text(conv, v, 1)), static_cast<double>(i)) << v;
                }
            }
            continue;
        }
        // Coarse steps at both ends and fine ones around zero, where signs, "Off" and "Center"
        // change the text. The top end runs past 20001, the "Off" value of id 23.
        QList<double> values;
        for (double v = -120.0; v < -3.0; v += 9.7)
            values << v;
        for (double v = -3.0; v < 130.0; v += 0.37)
            values << v;
        for (double v = 130.0; v <= 20050.0; v += 97.13)
            values << v;
        for (int decimals : {-1, 0, 1, 2}) {
            for (double v : values) {
                const QString t = text(conv, v, decimals);
                const double back = number(conv, t);
                if (conv == id(47)) {
                    EXPECT_EQ(back, std::trunc(v)) << v << " -> " << t.toStdString();
                } else if (conv == id(43) && std::trunc(v) == 0) {
                    // Anything strictly between -1 and 1 is shown as "Off", so its fraction is
                    // lost and 0 comes back.
                    EXPECT_EQ(back, 0) << v;
                } else {
                    // The text holds only the digits shown, so the result is compared with the
                    // rounded value: 0.37 at one decimal must return 0.4.
                    EXPECT_DOUBLE_EQ(back, roundedAt(v, decimals)) << v << " -> " << t.toStdString();
                }
            }
        }
    }

    // The values with a text of their own read back exactly.
    struct Special {
        int n;
        double v;
        const char *t;
    };
    const Special specials[] = {{22, 19, "Off"},      {23, 20001, "Off"}, {152, 0.09, "Off"}, {116, -61, "Mute"},
                                {59, 20.1, "Limit"},  {60, 20.1, "Limit"}, {43, 0, "Off"},    {117, 0, "Center"}};
    for (const Special &s : specials) {
        EXPECT_EQ(text(id(s.n), s.v, 2), QString::fromLatin1(s.t)) << s.n;
        // "Limit" must return exactly 20.1, even though the float form of that number shows the
        // same text.
        EXPECT_EQ(number(id(s.n), QString::fromLatin1(s.t)), s.v) << s.n;
    }
}

TEST(CatalogueConversion, MuteFollowsTheTextTable)
{
    // Replaces one word and passes all other texts through unchanged.
    ValToStrTable::setTranslator([](const QString &s) {
        return s == QLatin1String("Mute") ? QString::fromUtf8("静音") : s;
    });
    EXPECT_EQ(text(id(116), -61, 1), QString::fromUtf8("静音"));
    // Reading uses the translated word too, so a text shown under this translator still finds its
    // value.
    EXPECT_EQ(number(id(116), QString::fromUtf8("静音")), -61);
    EXPECT_EQ(number(id(116), "Mute"), 0); // only the language it was shown in
    ValToStrTable::setTranslator(nullptr);
    EXPECT_EQ(text(id(116), -61, 1), "Mute");
}
