#pragma once

#include <cctype>
#include <cstdlib>
#include <string>

namespace vu {

// The unit's files (state file, fault script) read their numbers alike: an
// optional sign and decimal digits only, so "010" is ten and "09" nine, never
// octal; "0x10", "1e2", "12abc", " 5" and "" are not numbers. Too many digits
// saturate, and so fall outside every range a caller checks.
inline bool readDecimal(const std::string& text, long long& out)
{
    const size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (text.size() == digits)
        return false;
    for (size_t i = digits; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    out = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

}  // namespace vu
