/*
 * Parses key=value text into a copy of the unit's state and puts the copy in place once every line
 * has passed. The part of the key before the first dot picks the target, the rest the item in it,
 * and each branch checks index and value before it writes. Lines take effect in order, so a later
 * line overrides an earlier one and is checked against the sizes the earlier ones left.
 */
#include "StateSeed.h"

#include "DecimalNumber.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace vu {

namespace {

std::string trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    // The cast matters: isspace is undefined for negative char values other than EOF. Text of
    // spaces alone ends with a equal to b and gives an empty string.
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// A plain decimal number, spaces around it allowed.
bool decimal(const std::string& text, long long& out) { return readDecimal(trim(text), out); }

// Used for item numbers. A range with hi below lo, as an empty list gives, refuses every number.
bool integer(const std::string& text, long long lo, long long hi, long long& out)
{
    return decimal(text, out) && out >= lo && out <= hi;
}

// Separators are dropped before the digits are paired, so "4 86 5" reads as 0x48 0x65. Bad input
// returns before out is cleared; empty text succeeds and leaves out empty.
bool hexBytes(const std::string& text, std::vector<uint8_t>& out)
{
    std::string digits;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        digits += c;
    }
    if (digits.size() % 2 != 0)
        return false;
    out.clear();
    for (size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
    return true;
}

}  // namespace

bool applyStateSeed(UnitState& target, const std::string& text, std::string* error)
{
    // The branches below write through s alone, so a fault on the last line leaves target as it
    // was.
    UnitState s = target;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "state line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    // A value in lo..hi; a text that is not a decimal number, or one outside the
    // range (saying so in `outside`), fails the line.
    auto valueIn = [&](const std::string& text, long long lo, long long hi, long long& out, const std::string& outside) {
        if (!decimal(text, out))
            return fail("'" + trim(text) + "' is not a decimal number");
        // fail() returns false after writing the message, so callers just return false themselves.
        return out >= lo && out <= hi ? true : fail(outside);
    };
    while (std::getline(lines, line)) {
        // Blank and comment lines count too, which keeps the number in an error equal to the line
        // in the text.
        ++lineNo;
        // The cut comes before any parsing, so a '#' ends the line even inside a user IR name.
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        if (trim(line).empty())
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            return fail("expected key=value");
        const std::string key = trim(line.substr(0, eq));
        const std::string value = line.substr(eq + 1);
        const auto dot = key.find('.');
        // Without a dot, find gives npos and group is the whole key. This is why "eqSwitch" does
        // not fall into the "eq" group.
        const std::string group = key.substr(0, dot);
        const std::string item = dot == std::string::npos ? std::string() : key.substr(dot + 1);
        long long n = 0, v = 0;

        std::vector<uint8_t>* bytes = group == "io"         ? &s.io
                                      : group == "usbAudio" ? &s.usbAudio
                                      : group == "midi"     ? &s.midi
                                      : group == "display"  ? &s.display
                                                            : nullptr;
        if (bytes) {
            // Items count from 1 here and are stored from 0: io.1 sets s.io[0]. A key without an
            // item, such as "io", fails because the item is empty.
            if (!integer(item, 1, static_cast<long long>(bytes->size()), n))
                return fail("no item '" + item + "' in " + group);
            // Signed and unsigned spellings share a byte: -1 and 255 both store 0xFF.
            if (!valueIn(value, -128, 255, v, "value outside -128..255"))
                return false;
            (*bytes)[static_cast<size_t>(n - 1)] = static_cast<uint8_t>(v & 0xFF);
        } else if (key == "controllers") {
            std::vector<uint8_t> list;
            std::istringstream parts(value);
            std::string part;
            while (std::getline(parts, part, ',')) {
                // Empty parts are skipped, so "1,,2" gives two bytes and an empty value gives an
                // empty record.
                if (trim(part).empty())
                    continue;
                if (!valueIn(part, -128, 255, v, "controller value outside -128..255"))
                    return false;
                list.push_back(static_cast<uint8_t>(v & 0xFF));
            }
            s.controllers = std::move(list);
        } else if (group == "controllers") {
            // The size is cast before 1 is subtracted; an empty record then gives an upper limit
            // of -1 instead of a huge unsigned number.
            if (!integer(item, 0, static_cast<long long>(s.controllers.size()) - 1, n))
                return fail("'" + key + "' names no controller byte");
            if (!valueIn(value, -128, 255, v, "value outside -128..255"))
                return false;
            s.controllers[static_cast<size_t>(n)] = static_cast<uint8_t>(v & 0xFF);
        } else if (group == "eq") {
            if (!integer(item, 0, UnitState::kEqBands - 1, n))
                return fail("no EQ value '" + item + "'");
            char* end = nullptr;
            const std::string t = trim(value);
            const double x = std::strtod(t.c_str(), &end);
            // nan and inf pass: a test may need a unit that reports them.
            if (t.empty() || !end || *end != '\0')
                return fail("EQ value is not a number");
            s.eq[static_cast<size_t>(n)] = static_cast<float>(x);
        } else if (key == "eqSwitch" || key == "eqOutput") {
            if (!valueIn(value, -1000, 1000, v, "value outside -1000..1000"))
                return false;
            (key == "eqSwitch" ? s.eqSwitch : s.eqOutput) = static_cast<int>(v);
        } else if (group == "drum") {
            // These pointers lead into the copy s, not into target.
            int* field = item == "sync"      ? &s.drumSync
                         : item == "volume"  ? &s.drumVolume
                         : item == "tempo"   ? &s.drumTempo
                         : item == "pattern" ? &s.drumPattern
                         : item == "play"    ? &s.drumPlay
                                             : nullptr;
            if (!field)
                return fail("no drum value '" + item + "'");
            if (!valueIn(value, -32768, 32767, v, "value outside -32768..32767"))
                return false;
            *field = static_cast<int>(v);
        } else if (group == "userIr") {
            if (!integer(item, 0, static_cast<long long>(s.userIrNames.size()) - 1, n))
                return fail("no user IR slot '" + item + "'");
            std::string name = trim(value);
            // Counted in bytes after trimming, so a name with multibyte UTF-8 characters holds
            // fewer than 31 of them.
            if (name.size() > 31)
                return fail("user IR name longer than 31 bytes");
            s.userIrNames[static_cast<size_t>(n)] = name;
        } else if (key == "log") {
            if (!hexBytes(value, s.log))
                return fail("log is not hex bytes");
        } else {
            return fail("unknown key '" + key + "'");
        }
    }
    target = std::move(s);
    return true;
}

}  // namespace vu
