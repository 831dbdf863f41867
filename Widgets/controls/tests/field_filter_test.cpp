// The value fields' character and length rule, the same for typing and pasting.

#include "Widgets/controls/ValueFieldFilter.h"

#include <gtest/gtest.h>

namespace {

TEST(ValueFieldFilter, CharactersAndLength)
{
    struct Case
    {
        const char* name;
        ValueFieldFilter filter;
        // Text in the field before the edit. A refused edit gives this back whole rather than a
        // shortened paste: with limit 5, "123456" over "1" leaves "1", not "12345".
        const char* before;
        const char* after;
        const char* kept;
    };
    using O = ValueFieldFilter::Order;
    // Order decides which text is measured. Under LengthFirst the raw text counts, so "12 dB" (5
    // characters) fails a limit of 4 although "12" would fit.
    const Case cases[] = {
        {"typed digit", ValueFieldFilter(5), "10", "100", "100"},
        {"typed letter", ValueFieldFilter(5), "10", "10a", "10"},
        {"pasted with unit", ValueFieldFilter(5), "", "440Hz", "440"},
        {"sixth character refused", ValueFieldFilter(5), "100.0", "100.05", "100.0"},
        {"pasted too long refused", ValueFieldFilter(5), "1", "123456", "1"},
        {"gain: fifth character refused", ValueFieldFilter(4, O::LengthFirst), "-20", "-20.5", "-20"},
        {"length first: raw paste too long", ValueFieldFilter(4, O::LengthFirst), "", "12 dB", ""},
        {"length first: strips after", ValueFieldFilter(7, O::LengthFirst), "", "1000Hz", "1000"},
        {"already too long is cut", ValueFieldFilter(3), "abcdef", "abcdef1", "1"},
    };
    for (const Case& c : cases) {
        // All rows share one assertion, so the trace names the failing row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.filter.apply(QString::fromLatin1(c.before), QString::fromLatin1(c.after)),
                  QString::fromLatin1(c.kept));
    }
    // Room for one decimal: "100.0" takes 5, and a sign makes "-12.0" 5 too.
    EXPECT_EQ(ValueFieldFilter::lengthOfMax(100), 5);
    EXPECT_EQ(ValueFieldFilter::lengthOfMax(12, true), 5);
    EXPECT_EQ(ValueFieldFilter::lengthOfMax(20000), 7);
    // No decimal part here: "-20" takes 3.
    EXPECT_EQ(ValueFieldFilter::integerLengthOfMax(20, true), 3);
}

} // namespace
