/*
 * Turns parameter values into display text and back through one table of rules, keyed by
 * conversion id. The table is built on the first lookup and is constant from then on. toText and
 * toNumber both fetch the rule with ruleOf, switch on its kind, and for special rules switch again
 * on the special case; an id without a rule is treated as a plain number. Numbers are printed by
 * setValuePrecision and read by parseOrZero. The only state that can change is the translator of
 * the mute text, which both directions consult.
 */
#include "model/catalogue/ValToStrTable.h"

#include "model/catalogue/CatalogueHost.h"

#include <QHash>
#include <QLocale>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// The warning threshold keeps the qCDebug output of toText off unless this category is enabled by
// a logging rule.
Q_LOGGING_CATEGORY(lcValToStr, "vn.catalogue.valtostr", QtWarningMsg)

const QString ValToStrTable::kSyncId = QStringLiteral("0x99999999");

namespace {

// The names drop sign and decimal point: OffAt009 matches 0.09, MuteAt61 matches -61 and
// LimitAt201 matches 20.1. Each case is handled in both toText and toNumber, so a new one needs a
// branch in each.
enum class Special {
    None,
    OffAt19,    // 022
    OffAt20001, // 023
    OffAt009,   // 152
    MuteAt61,   // 116
    LimitAt201, // 059, 060
    OffBelow1,  // 043
    PlusOne,    // 047
    Pan,        // 117
};

// The kind decides which fields count: list is read for Kind::List, suffix for Unit and Special,
// and special for Special alone. The rest keep their defaults.
struct Rule {
    ValToStrTable::Kind kind = ValToStrTable::Kind::None;
    QStringList list;
    QString suffix;
    Special special = Special::None;
};

using RuleMap = QHash<QString, Rule>;

// Pads to three digits, so 7 gives "ValToStr_007". The padding also makes text order equal numeric
// order, which allIds relies on when it sorts.
QString idOf(int n)
{
    return QStringLiteral("ValToStr_%1").arg(n, 3, 10, QLatin1Char('0'));
}

// Numbers that appear in none of the calls below, such as 17, get no rule and so show the plain
// number. Inserting the same number twice would silently replace the earlier rule.
RuleMap buildRules()
{
    RuleMap rules;
    // The position of an entry is the value it stands for, so inserting or reordering entries
    // changes the meaning of existing values. With {"Off", "On"}, 0 is "Off" and 1 is "On".
    auto list = [&rules](int n, QStringList entries) {
        Rule r;
        r.kind = ValToStrTable::Kind::List;
        r.list = std::move(entries);
        rules.insert(idOf(n), r);
    };
    // Gives one suffix to a whole group of ids. The suffix is appended to the number as it stands,
    // so any space between the two must be part of it.
    auto unit = [&rules](std::initializer_list<int> ids, const QString &suffix) {
        for (int n : ids) {
            Rule r;
            r.kind = ValToStrTable::Kind::Unit;
            r.suffix = suffix;
            rules.insert(idOf(n), r);
        }
    };
    // The suffix follows the number only for values without a text of their own; an empty one
    // means that a bare number is shown.
    auto special = [&rules](int n, Special s, const QString &suffix) {
        Rule r;
        r.kind = ValToStrTable::Kind::Special;
        r.special = s;
        r.suffix = suffix;
        rules.insert(idOf(n), r);
    };

    list(0, {"Off", "On"});
    list(1, {"Clean", "Fat", "Tweed"});
    list(2, {"Normal", "Bold"});
    list(3, {"Mid Gain", "Harmony"});
    list(4, {"Cool", "Hot"});
    list(5, {"V1", "V2"});
    list(6, {"I", "II", "III"});
    list(7, {"Old", "New"});
    list(8, {"L", "H"});
    list(9, {"L", "M", "T"});
    list(10, {"Rock", "Jazz"});
    list(11, {"Edge", "Crunch"});
    list(12, {"Normal", "Thick"});
    list(13, {"Rough", "Smooth"});
    list(14, {"Open", "Focused"});
    list(15, {"Mark IIC+", "Mark IV", "Extreme"});
    list(16, {"220Hz", "450Hz", "800Hz", "1.6kHz", "3kHz"});
    list(18, {"Triode", "Pentode"});
    list(24, {"Dyn 57", "Dyn 421", "Rib 121", "Rib 160", "Con 87", "Con 414", "Mix 1", "Mix 2",
              "Mix 3", "Mix 4"});
    list(27, {"Delay", "Chorus"});
    list(31, {"Past", "Present", "Future"});
    list(36, {"None", "Left", "Right", "Both"});
    list(37, {"Off", "100Hz", "200Hz", "400Hz"});
    list(38, {"33kHz", "8kHz", "4kHz", "2kHz"});
    list(41, {"Crunch", "Lead"});
    list(42, {"LP", "HP"});
    list(44, {"CompCut", "FM", "Vintage"});
    list(45, {"Standard", "MOSFET"});
    list(48, {"Off", "Clean", "OD", "Dist"});
    list(49, {"Natural", "Modern", "Vintage"});
    list(50, {"Vintage", "Modern"});
    list(52, {"Cut", "Boost", "Flat"});
    list(53, {"Raw", "Thin", "Fat"});
    list(54, {"I", "II"});
    list(55, {"Comp", "Limit"});
    list(69, {"Standard", "Jumbo", "Enhanced", "Piezo"});
    list(73, {"Guitar", "Bass"});
    list(74, {"LP", "BP", "HP", "Mix"});
    list(75, {"Up", "Down"});
    list(76, {"Sine", "Triangle", "Square", "Saw", "Ramp", "Random"});
    list(77, {QString::fromUtf8("0°"), QString::fromUtf8("45°"), QString::fromUtf8("90°"),
              QString::fromUtf8("135°"), QString::fromUtf8("180°")});
    list(79, {"A", "I", "E", "O", "U", "Random"});
    list(81, {"Normal", "High"});
    list(82, {"Slow", "Fast"});
    list(87, {"Mono", "Poly"});
    list(90, {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"});
    list(91, {"Major", "Minor"});
    list(92, {"-Oct", "-7th", "-6th", "-5th", "-4th", "-3rd", "-2nd", "+2nd", "+3rd", "+4th",
              "+5th", "+6th", "+7th", "+Oct"});
    list(95, {"Line", "Exp"});
    list(96, {"1930s Carbon", "1930s Dynamic", "1940s Dynamic"});
    list(97, {"50Hz", "100Hz", "200Hz", "300Hz", "400Hz"});
    list(98, {"Shelf", "Bell"});
    list(99, {"400Hz", "800Hz", "1.5kHz", "3kHz", "5kHz"});
    list(100, {"5kHz", "7kHz", "10kHz", "12.5kHz", "15kHz"});
    list(103, {"3kHz", "4kHz", "5kHz", "8kHz", "10kHz", "12kHz"});
    list(109, {"Off", "Dyn57", "Dyn58", "Dyn421", "Dyn16", "Dyn112", "Dyn609", "ConU67", "Con87A",
               "Con U87", "Rib 121"});
    list(111, {"Mono", "Stereo"});
    list(112, {"Chorus", "Vibrato"});
    list(113, {"Sine", "Triangle", "Square", "Sawtooth"});
    list(114, {"F1", "F2"});
    list(119, {"Neutral", "Aggressive", "Classic"});
    list(120, {"Shallow", "Deep"});
    list(123, {"Warm", "Sharp"});
    list(127, {"1", "2", "3", "4"});
    list(128, {"LP", "BP", "HP"});
    list(129, {"Normal", "Scoop", "Edge"});
    list(133, {"-2 Oct", "-1 Oct", "+1 Oct", "+2 Oct", "+/-1Oct", "+/-2Oct"});
    list(139, {"6L6", "EL34", "EL84", "6V6", "KT66", "KT88", "6550"});
    list(141, {"Lo Cut", "Lo Shelf", "Peak"});
    list(143, {"Lo Shelf", "Peak"});
    list(145, {"Hi Shelf", "Peak"});
    list(146, {"Hi Cut", "Hi Shelf", "Peak"});
    list(148, {"Mono (L)", "Mono (R)", "Stereo"});
    list(149, {"1", "2", "3", "4", "5"});
    list(151, {"Line", "Exp", "Log"});
    list(153, {"Dyn 421", "Rib 160", "Con 87", "Mix"});
    list(154, {"Input L", "Input R", "FX RTN L", "FX RTN R", "Prev FX", "USB Out 3", "USB Out 4",
               "USB Out 5", "USB Out 6", "USB Out 7", "USB Out 8"});
    list(155, {"Major", "Minor", "H. Minor", "Dorian", "Phrygian", "Lydian", "Mixolydian",
               "Locrian"});
    list(157, {"Center", "Near Center", "Cap Edge", "Cone", "Near Edge", "Edge"});
    list(166, {"Normal", "Invert"});
    list(168, {"5751", "12AT7", "12AU7", "12AX7A", "12AX7B"});
    list(169, {"5881", "6550", "6V6", "6L6GC", "EL34", "EL84", "KT66", "KT77", "KT88"});
    list(173, {"-Oct", "-11", "-10", "-9", "-8", "-7", "-6", "-5", "-4", "-3", "-2", "-1",
               "-50 cents", "-20 cents", "0", "+20 cents", "+50 cents", "1", "2", "3", "4", "5",
               "6", "7", "8", "9", "10", "11", "+Oct", "+Oct & 5th", "+2Oct"});
    list(174, {"Glitch", "1/4", "1/8D", "1/8"});
    list(175, {"Short", "Medium", "Long"});
    list(176, {"A", "B", "C", "D", "Transparent"});
    list(185, {"None", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"});
    list(186, {"Major", "Minor", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Locrian"});

    unit({25, 40, 63, 64, 65, 66, 115, 130, 136, 150}, QStringLiteral("ms"));
    unit({30, 163}, QStringLiteral("%"));
    unit({164, 165}, QString::fromUtf8("°"));
    unit({32, 33, 34, 35, 72, 78, 105, 106, 107, 108, 137, 142, 144, 147, 156}, QStringLiteral("Hz"));
    unit({39, 57, 58, 61, 62, 70, 101, 126, 140, 167}, QStringLiteral("dB"));
    // The leading space is part of the suffix, so 20 shows as "20 cents". toNumber compares
    // against this exact string to choose its parsing, so both places must change together.
    unit({88}, QStringLiteral(" cents"));

    special(22, Special::OffAt19, QStringLiteral("Hz"));
    special(23, Special::OffAt20001, QStringLiteral("Hz"));
    special(152, Special::OffAt009, QStringLiteral("Hz"));
    special(116, Special::MuteAt61, QStringLiteral("dB"));
    // An ordinary 4 shows as "4:1"; only 20.1 is replaced by "Limit".
    special(59, Special::LimitAt201, QStringLiteral(":1"));
    special(60, Special::LimitAt201, QStringLiteral(":1"));
    special(43, Special::OffBelow1, QString());
    special(47, Special::PlusOne, QString());
    special(117, Special::Pan, QString());

    // Inserted by hand because its key is not of the form idOf produces. The eleven note values
    // stand for 0 to 10, so 4 is "1/4" and 10 is "1/16".
    Rule sync;
    sync.kind = ValToStrTable::Kind::List;
    sync.list = {"1/1", "1/2", "1/2D", "1/2T", "1/4", "1/4D", "1/4T", "1/8", "1/8D", "1/8T", "1/16"};
    rules.insert(ValToStrTable::kSyncId, sync);
    return rules;
}

const RuleMap &rules()
{
    // Built once, on first use, and never modified. That is what keeps the pointers returned by
    // ruleOf and listEntries valid after the call.
    static const RuleMap map = buildRules();
    return map;
}

// Returns nullptr for an unknown id, and callers must test for it. The pointer refers into the
// static table and must not be deleted.
const Rule *ruleOf(const QString &id)
{
    const RuleMap &map = rules();
    auto it = map.constFind(id);
    return it == map.constEnd() ? nullptr : &it.value();
}

// Returns a reference so that setTranslator can assign to the same object muteText reads.
ValToStrTable::Translator &translator()
{
    static ValToStrTable::Translator t;
    return t;
}

// Used for showing the text as well as for recognising it, so a value survives the round trip as
// long as the translation stays the same in between.
QString muteText()
{
    const QString mute = QStringLiteral("Mute");
    const auto &t = translator();
    return t ? t(mute) : CatalogueHost::translate(mute);
}

// The unit sends these values as float32; 20.1 and 0.09 are not exact in binary, so
// both sides are compared at the precision in which they travelled.
bool sameAsFloat(double a, double b)
{
    // A float32 20.1 widened to double is about 20.1000004 and differs from the double 20.1;
    // narrowing both sides makes them equal.
    return static_cast<float>(a) == static_cast<float>(b);
}

// "usual decimal syntax, white space around it ignored, 0 when that fails"
double parseOrZero(const QString &text)
{
    bool ok = false;
    const QString t = text.trimmed();
    // QString::toDouble also takes "inf" and "nan", which are no decimal numbers.
    if (t.isEmpty() || t.contains(QLatin1String("inf"), Qt::CaseInsensitive)
        || t.contains(QLatin1String("nan"), Qt::CaseInsensitive))
        return 0.0;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// Takes the text by value because QString::remove edits in place. A text without the suffix comes
// back unchanged, so bare numbers are accepted too.
QString removeAll(QString text, const QString &what)
{
    text.remove(what);
    return text;
}

// Index into a list for value, or -1 when the value has no entry.
qsizetype listIndex(const Rule &rule, double value)
{
    // NaN would pass both range comparisons below, since they are false for it, and reach the
    // integer cast.
    if (!std::isfinite(value))
        return -1;
    // Fractions are cut, not rounded: 2.9 selects entry 2, and -0.5 still selects entry 0. The
    // range is checked while the value is a double, so a huge one cannot overflow the cast.
    const double t = std::trunc(value);
    if (t < 0 || t >= static_cast<double>(rule.list.size()))
        return -1;
    return static_cast<qsizetype>(t);
}

} // namespace

// Works on a string of decimal digits: print the magnitude in full, cut after the wanted digits,
// carry a round-up through the string, then put back the point and the sign.
QString ValToStrTable::setValuePrecision(double value, int decimals)
{
    // Infinity and NaN have no digits to round, so they take Qt's own text.
    if (!std::isfinite(value))
        return QString::number(value);
    // No double has more than 1074 fractional digits; a larger request only pads.
    constexpr int kMaxDecimals = 1100;
    // A negative request, such as the default -1 of toText, becomes 0 digits.
    const int d = std::clamp(decimals, 0, kMaxDecimals);
    if (value == 0.0)
        return d == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(d, QLatin1Char('0'));

    // Print the exact decimal expansion of the binary value (glibc prints doubles
    // exactly), then round half away from zero at d digits by hand; printf itself
    // would round ties to even.
    int exponent = 0;
    // The lowest bit of a 53-bit mantissa is worth 2^(exponent - 53), so 53 - exponent fractional
    // digits are enough to print the value exactly. For 2.5 the exponent is 2, which gives 51.
    std::frexp(value, &exponent);
    const int exactDigits = std::max(0, 53 - exponent);
    // At least one digit beyond the kept ones is needed, because frac[d] decides the rounding.
    const int precision = std::max(d + 1, exactDigits);
    // The extra 400 bytes cover the integer part, at most 309 digits for a double, plus the point
    // and the terminator.
    std::vector<char> buf(static_cast<size_t>(precision) + 400);
    std::snprintf(buf.data(), buf.size(), "%.*f", precision, std::fabs(value));
    std::string digits(buf.data());

    const size_t point = digits.find('.');
    std::string intPart = digits.substr(0, point);
    std::string frac = point == std::string::npos ? std::string() : digits.substr(point + 1);
    frac.resize(static_cast<size_t>(precision), '0');
    // Since the digits are exact, this one digit settles it: 2.5 at 0 digits has '5' and becomes
    // "3", while 1.005 at 2 digits is stored as 1.00499... and stays "1.00".
    const bool roundUp = frac[static_cast<size_t>(d)] >= '5';
    std::string kept = intPart + frac.substr(0, static_cast<size_t>(d));
    if (roundUp) {
        // Carries from the right: each 9 turns into 0 and passes the carry on, and the first other
        // digit absorbs it.
        int i = static_cast<int>(kept.size()) - 1;
        for (; i >= 0; --i) {
            if (kept[static_cast<size_t>(i)] == '9') {
                kept[static_cast<size_t>(i)] = '0';
            } else {
                ++kept[static_cast<size_t>(i)];
                break;
            }
        }
        // Running off the left end means every digit was 9. For 9.96 at 1 digit, "99" became "00"
        // and now becomes "100".
        if (i < 0)
            kept.insert(kept.begin(), '1');
    }
    // Counted from the right, because the carry may have lengthened the integer part: "100" with
    // one decimal splits into "10" and "0", giving "10.0".
    const size_t intLen = kept.size() - static_cast<size_t>(d);
    std::string out = kept.substr(0, intLen);
    if (d > 0)
        out += '.' + kept.substr(intLen);
    // The digits came from the absolute value, so the sign is added last.
    if (value < 0)
        out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

int ValToStrTable::getValuePrecision(const QString &stepText)
{
    // Only the exact text "1.0" is treated as a whole step. "2.0" counts as one decimal, and
    // "0.05" as two.
    const QString t = stepText == QLatin1String("1.0") ? QStringLiteral("1") : stepText;
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return -1;
    return static_cast<int>(t.size() - dot - 1);
}

QString ValToStrTable::stepText(double step)
{
    if (!std::isfinite(step))
        return QString::number(step);
    // The bound keeps the value well within qint64, so the cast is exact. Larger whole steps go
    // through the general form below and get no ".0".
    if (step == std::trunc(step) && std::fabs(step) < 1e15)
        return QString::number(static_cast<qint64>(step)) + QStringLiteral(".0");
    // Writes the fewest digits that read back as the same double, without an exponent, so that
    // counting the digits after the point is meaningful.
    QString s = QString::number(step, 'f', QLocale::FloatingPointShortest);
    return s;
}

// Tries the rule's own text first and falls back to the number, so every id and value yields some
// text.
QString ValToStrTable::toText(const QString &id, double value, int decimals)
{
    const Rule *rule = ruleOf(id);
    const auto number = [&] { return setValuePrecision(value, decimals); };
    if (!rule)
        return number();

    switch (rule->kind) {
    case Kind::None:
        return number();
    case Kind::List: {
        const qsizetype i = listIndex(*rule, value);
        if (i < 0) {
            qCDebug(lcValToStr) << "no entry of" << id << "for" << value;
            return number();
        }
        return rule->list.at(i);
    }
    case Kind::Unit:
        if (rule->suffix == QLatin1String("dB"))
            qCDebug(lcValToStr).noquote() << "value: " << value;
        return number() + rule->suffix;
    case Kind::Special:
        break;
    }

    // Only Kind::Special gets here; the other kinds have returned.
    switch (rule->special) {
    case Special::OffAt19:
        return sameAsFloat(value, 19) ? QStringLiteral("Off") : number() + rule->suffix;
    case Special::OffAt20001:
        return sameAsFloat(value, 20001) ? QStringLiteral("Off") : number() + rule->suffix;
    case Special::OffAt009:
        return sameAsFloat(value, 0.09) ? QStringLiteral("Off") : number() + rule->suffix;
    case Special::MuteAt61:
        return sameAsFloat(value, -61) ? muteText() : number() + rule->suffix;
    case Special::LimitAt201:
        return sameAsFloat(value, 20.1) ? QStringLiteral("Limit") : number() + rule->suffix;
    case Special::OffBelow1:
        // Everything strictly between -1 and 1 truncates to zero, so 0.9 shows "Off" as well.
        return std::trunc(value) == 0.0 ? QStringLiteral("Off") : number();
    case Special::PlusOne:
        if (!std::isfinite(value))
            return number();
        // Shows a zero-based value counted from one, without decimals whatever was requested: 0
        // gives "1" and 2.7 gives "3".
        return setValuePrecision(std::trunc(value) + 1.0, 0);
    case Special::Pan:
        if (value == 0.0)
            return QStringLiteral("Center");
        // The minus sign stays behind the letter, so -30 shows "L-30". toNumber strips the letter
        // and reads -30 back. Positive values carry no letter.
        if (value < 0)
            return QStringLiteral("L") + number();
        return number();
    case Special::None:
        break;
    }
    return number();
}

// Mirrors toText case by case. Texts of their own are matched exactly, including case, before
// anything is parsed as a number.
double ValToStrTable::toNumber(const QString &id, const QString &text)
{
    const Rule *rule = ruleOf(id);
    if (!rule)
        return parseOrZero(text);

    switch (rule->kind) {
    case Kind::None:
        return parseOrZero(text);
    case Kind::List: {
        // Entries win over numeric reading: for "ValToStr_173" the text "1" is entry 17 and gives
        // 17, not 1. Only a text that is no entry is parsed as a number.
        const qsizetype i = rule->list.indexOf(text);
        return i >= 0 ? static_cast<double>(i) : parseOrZero(text);
    }
    case Kind::Unit: {
        const QString &s = rule->suffix;
        // These two cut at the first suffix and ignore whatever follows, so "50% wet" gives 50.
        // The other units delete the suffix wherever it occurs and need the remainder to be a
        // number.
        if (s == QLatin1String("%") || s == QString::fromUtf8("°")) {
            const qsizetype at = text.indexOf(s);
            return parseOrZero(at >= 0 ? text.left(at) : text);
        }
        // Removes the word without its leading space, so "20 cents" and "20cents" both give 20;
        // parseOrZero trims the space that is left.
        if (s == QLatin1String(" cents"))
            return parseOrZero(removeAll(text, QStringLiteral("cents")));
        return parseOrZero(removeAll(text, s));
    }
    case Kind::Special:
        break;
    }

    switch (rule->special) {
    case Special::OffAt19:
        return text == QLatin1String("Off") ? 19.0 : parseOrZero(removeAll(text, rule->suffix));
    case Special::OffAt20001:
        return text == QLatin1String("Off") ? 20001.0 : parseOrZero(removeAll(text, rule->suffix));
    case Special::OffAt009:
        return text == QLatin1String("Off") ? 0.09 : parseOrZero(removeAll(text, rule->suffix));
    case Special::MuteAt61:
        // A mute text in another language than the current translation does not match and, not
        // being a number, reads as 0 instead of -61.
        return text == muteText() ? -61.0 : parseOrZero(removeAll(text, rule->suffix));
    case Special::LimitAt201:
        return text == QLatin1String("Limit") ? 20.1 : parseOrZero(removeAll(text, rule->suffix));
    case Special::OffBelow1:
        return text == QLatin1String("Off") ? 0.0 : parseOrZero(text);
    case Special::PlusOne: {
        bool ok = false;
        const qlonglong n = text.trimmed().toLongLong(&ok, 10);
        // Undoes the shift of toText, so "3" gives 2. Only whole numbers are accepted: "3.0" fails
        // and gives -1.
        return ok ? static_cast<double>(n) - 1.0 : -1.0;
    }
    case Special::Pan: {
        if (text == QLatin1String("Center"))
            return 0.0;
        QString t = text;
        // Both letters are dropped without affecting the sign, so "R30" gives 30 and "L-30" gives
        // -30.
        t.remove(QLatin1Char('L'));
        t.remove(QLatin1Char('R'));
        return parseOrZero(t);
    }
    case Special::None:
        break;
    }
    return parseOrZero(text);
}

// Uses the same listIndex test as toText, so false means exactly that toText would fall back to
// the number.
bool ValToStrTable::hasText(const QString &id, double value)
{
    const Rule *rule = ruleOf(id);
    if (!rule || rule->kind != Kind::List)
        return true;
    return listIndex(*rule, value) >= 0;
}

ValToStrTable::Kind ValToStrTable::kindOf(const QString &id)
{
    const Rule *rule = ruleOf(id);
    return rule ? rule->kind : Kind::None;
}

// The pointer refers to the table's own list and stays valid for as long as the table exists.
const QStringList *ValToStrTable::listEntries(const QString &id)
{
    const Rule *rule = ruleOf(id);
    return rule && rule->kind == Kind::List ? &rule->list : nullptr;
}

QString ValToStrTable::suffixOf(const QString &id)
{
    const Rule *rule = ruleOf(id);
    return rule ? rule->suffix : QString();
}

QStringList ValToStrTable::allIds()
{
    // QHash returns its keys in no defined order, hence the sort. The sync id starts with '0' and
    // would sort ahead of "ValToStr_000", so it is taken out first and appended last.
    QStringList ids = rules().keys();
    ids.removeAll(kSyncId);
    ids.sort();
    ids.append(kSyncId);
    return ids;
}

// Takes effect from the next conversion on. Passing an empty function restores the default,
// CatalogueHost::translate.
void ValToStrTable::setTranslator(Translator translate)
{
    translator() = std::move(translate);
}
