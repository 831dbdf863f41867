#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Number <-> text conversions of effect parameters and settings, keyed by a
// conversion id ("ValToStr_000" ... "ValToStr_186", and "0x99999999" for tempo-sync
// note values). The rules are fixed; an id without a rule shows the plain number.
class ValToStrTable
{
public:
    enum class Kind {
        None,    // no rule: the plain number
        List,    // texts of the values 0, 1, 2, ...
        Unit,    // the number and a fixed suffix
        Special, // a few values with their own text, otherwise number and suffix
    };

    // Forward rule. decimals < 0 shows no decimals. A list id given a value outside
    // its list, or a value that is not finite, shows the number itself: a control
    // fed an unset (-1.0) or corrupt parameter still draws.
    static QString toText(const QString &id, double value, int decimals = -1);

    // Inverse rule; never fails (unrecognised texts read as 0, or -1 for "ValToStr_047").
    static double toNumber(const QString &id, const QString &text);

    // Whether toText(id, value) has a text of its own for value, i.e. the value lies
    // inside id's list (always true for ids that are not lists).
    static bool hasText(const QString &id, double value);

    // Decimals to show for a control whose step is written as stepText
    // ("1.0" and texts without a point give -1).
    static int getValuePrecision(const QString &stepText);

    // value in fixed-point notation with max(decimals, 0) digits, rounded half away
    // from zero on the exact binary value; an exact zero shows no sign.
    static QString setValuePrecision(double value, int decimals);

    // The shortest round-trip text of a step, with ".0" on integral values
    // (1 -> "1.0", 0.5 -> "0.5"), the text callers pass to getValuePrecision.
    static QString stepText(double step);

    static Kind kindOf(const QString &id);
    // The entries of a list id; nullptr for ids that are not lists.
    static const QStringList *listEntries(const QString &id);
    // The suffix of a unit or special id ("" when none).
    static QString suffixOf(const QString &id);
    // Every id with a rule, "ValToStr_000" first, "0x99999999" last.
    static QStringList allIds();

    // The tempo-sync conversion id.
    static const QString kSyncId;

    // Translation of "Mute" (shown by "ValToStr_116"); the text table unless set.
    using Translator = std::function<QString(const QString &)>;
    static void setTranslator(Translator translate);
};
