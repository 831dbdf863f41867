#pragma once

#include <QString>

// The character and length rules of a numeric value field. Applied to the text
// an edit would leave (typed or pasted alike), so both paths obey one rule.
class ValueFieldFilter
{
public:
    enum class Order {
        CharactersFirst, // drop foreign characters, then hold the length
        LengthFirst,     // hold the length of the raw edit, then drop foreign characters
    };

    ValueFieldFilter() = default;
    ValueFieldFilter(int maxLength, Order order = Order::CharactersFirst)
        : m_maxLength(maxLength)
        , m_order(order)
    {
    }

    // The text the field keeps after an edit turned `before` into `after`. An
    // edit that would make the text too long is refused (the field keeps
    // `before`) unless `before` was already too long, which is cut instead.
    QString apply(const QString& before, const QString& after) const;

    int maxLength() const { return m_maxLength; }

    // Keeps only the characters of "[0-9.-]".
    static QString numericCharacters(const QString& text);
    // Characters of `max` written as a decimal number with at least one decimal
    // (100 -> "100.0": 5), plus one when `negativeMin`.
    static int lengthOfMax(double max, bool negativeMin = false);
    // Characters of `max` written as an integer (20 -> 2), plus one when `negativeMin`.
    static int integerLengthOfMax(double max, bool negativeMin = false);

private:
    QString limit(const QString& before, const QString& text) const;

    int m_maxLength = 32;
    Order m_order = Order::CharactersFirst;
};
