/*
 * Turns environment variables, and the files they name, into the settings a loader starts with.
 * fromEnvironment drives the rest: it parses the fault script, loads the image and packs with
 * readFile, and parses the challenge tables. The two parsers return nothing on the first bad entry
 * and explain it through the optional error pointer. fromEnvironment carries on after a failure
 * and leaves a message in problem, where a later failure replaces an earlier one.
 */
#include "loader/LoaderSettings.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vu::loader {

namespace {

std::string trim(const std::string& s)
{
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    const auto b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Base 0 lets the prefix choose the radix: "16" and "0x10" both give 16, "010" gives 8. Text left
// over after the number is refused, and out then keeps its old value.
bool toInt(const std::string& s, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 0);
    if (s.empty() || end == nullptr || *end != '\0')
        return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

std::optional<LoaderFaults> LoaderFaults::parse(const std::string& text, std::string* error)
{
    LoaderFaults f;
    std::string all = text;
    // Splitting at ';' comes before comments are cut, so a '#' reaches only to the next ';':
    // "drop-reply=2 # late; short-hello" yields both rules.
    for (char& c : all)
        if (c == ';')
            c = '\n';
    std::istringstream lines(all);
    std::string line;
    while (std::getline(lines, line)) {
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        line = trim(line);
        if (line.empty())
            continue;
        const auto eq = line.find('=');
        // Without '=', find gives npos and substr takes the whole line as the key, which is how a
        // bare short-hello matches.
        const std::string key = trim(line.substr(0, eq));
        const std::string value = eq == std::string::npos ? std::string() : trim(line.substr(eq + 1));
        bool ok = true;
        if (key == "silent-from")
            ok = toInt(value, f.silentFrom);
        else if (key == "drop-reply")
            ok = toInt(value, f.dropReply) && f.dropReply >= 0;
        else if (key == "refuse-section")
            ok = toInt(value, f.refuseSection);
        else if (key == "refuse-packet") {
            // "3x2" splits into packet 3 and two refusals; a plain "3" leaves refuseTimes at its
            // default of 1.
            const auto x = value.find('x');
            ok = toInt(value.substr(0, x), f.refusePacket) &&
                 (x == std::string::npos || toInt(value.substr(x + 1), f.refuseTimes));
        } else if (key == "packet-size")
            ok = toInt(value, f.packetSize) && f.packetSize >= 0 && f.packetSize <= 0x7FF;
        else if (key == "short-hello")
            f.shortHello = true;
        else if (key == "challenge-length")
            ok = toInt(value, f.challengeLength) && f.challengeLength >= 0 && f.challengeLength <= 64;
        else if (key == "restart-delay")
            ok = toInt(value, f.restartDelayMs) && f.restartDelayMs >= 0;
        else
            ok = false;
        // One bad rule rejects the whole script; the rules already read go with it.
        if (!ok) {
            if (error)
                *error = "bad loader fault: " + line;
            return std::nullopt;
        }
    }
    return f;
}

std::optional<ChallengeTables> ChallengeTables::parse(const std::string& text, std::string* error)
{
    std::vector<int> scramble, index;
    // Points at the list that the latest heading opened. It is null until a heading is seen, so a
    // value before one is refused.
    std::vector<int>* into = nullptr;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            if (w == "scrambleTable:") {
                into = &scramble;
            } else if (w == "indexTable:") {
                into = &index;
            } else {
                char* end = nullptr;
                // Values are hexadecimal with or without 0x, and must fit a byte.
                const long v = std::strtol(w.c_str(), &end, 16);
                if (into == nullptr || *end != '\0' || v < 0 || v > 0xFF) {
                    if (error)
                        *error = "bad value in tables: " + w;
                    return std::nullopt;
                }
                into->push_back(static_cast<int>(v));
            }
        }
    }
    if (scramble.size() != 128 || index.size() != 64) {
        if (error)
            *error = "tables need 128 scramble and 64 index values";
        return std::nullopt;
    }
    ChallengeTables t;
    for (size_t i = 0; i < 128; ++i)
        t.scramble[i] = static_cast<uint8_t>(scramble[i]);
    for (size_t i = 0; i < 64; ++i) {
        // Index values select an entry of the 128-entry scramble table when a challenge reply is
        // checked, so this bound keeps that lookup inside the array.
        if (index[i] >= 128) {
            if (error)
                *error = "index table value out of range";
            return std::nullopt;
        }
        t.index[i] = static_cast<uint8_t>(index[i]);
    }
    return t;
}

// Gives nothing when the file cannot be opened, but an empty vector for an empty file. Binary mode
// keeps the bytes from being translated, which the byte-for-byte comparisons rely on.
std::optional<std::vector<uint8_t>> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string LoaderSettings::defaultTablesPath()
{
#ifdef VU_DEFAULT_CHALLENGE_TABLES
    return VU_DEFAULT_CHALLENGE_TABLES;
#else
    // Relative, so it resolves against the working directory of the process.
    return "native/data/vn_challenge_tables.txt";
#endif
}

LoaderSettings LoaderSettings::fromEnvironment()
{
    LoaderSettings s;
    // An unset variable and an empty one look the same to the code below.
    auto env = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? v : "";
    };
    std::string error;
    if (const std::string f = env("VNVU_LOADER_FAULTS"); !f.empty()) {
        // On a bad script s.faults keeps its defaults, so the loader runs without faults.
        if (auto parsed = LoaderFaults::parse(f, &error))
            s.faults = *parsed;
        else
            s.problem = error;
    }
    if (const std::string p = env("VNVU_LOADER_IMAGE"); !p.empty()) {
        s.image = readFile(p);
        if (!s.image)
            s.problem = "cannot read " + p;
    }
    if (const std::string packs = env("VNVU_BOOT_PACKS"); !packs.empty()) {
        std::istringstream list(packs);
        std::string p;
        while (std::getline(list, p, ':')) {
            // The position in bootPacks is the index the boot loader compares a finished pack
            // against, so list order matters.
            if (auto bytes = readFile(p))
                s.bootPacks.push_back(std::move(*bytes));
            else
                s.problem = "cannot read " + p;
        }
    }
    // Unlike the other settings, the tables are looked for even when their variable is unset, so a
    // missing default file also sets problem.
    std::string tablesPath = env("VNVU_CHALLENGE_TABLES");
    if (tablesPath.empty())
        tablesPath = defaultTablesPath();
    if (auto text = readFile(tablesPath)) {
        s.tables = ChallengeTables::parse(std::string(text->begin(), text->end()), &error);
        if (!s.tables)
            s.problem = tablesPath + ": " + error;
    } else {
        s.problem = "cannot read " + tablesPath;
    }
    return s;
}

}  // namespace vu::loader
