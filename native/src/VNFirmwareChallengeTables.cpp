/*
 * Turns a text file into the two challenge tables and decides which file to read. Loading by
 * default goes from the list of candidate paths to the first usable file, then through a bounded
 * read into the parser, which fills a result only after both lists have passed their checks.
 * Failures travel upward as an empty optional plus an error text, to which the file loader adds
 * the path. No state is kept between calls, so environment and files are consulted afresh.
 */
#include "VNFirmwareChallengeTables.h"

#include "VNRegularFile.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

// Accepts one or two hex digits with an optional 0x prefix; out is written only on success. "0x4F"
// loses its prefix and becomes 4 * 16 + 15 = 79.
bool parseHexByte(const std::string& token, uint8_t& out)
{
    std::string t = token;
    // Strip only when something follows the prefix. A bare "0x" stays as it is and is then refused
    // at the x.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        t = t.substr(2);
    if (t.empty() || t.size() > 2)
        return false;
    unsigned v = 0;
    for (char c : t) {
        v <<= 4;
        if (c >= '0' && c <= '9')
            v |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            v |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            v |= static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
    }
    out = static_cast<uint8_t>(v);
    return true;
}

// Asks the dynamic linker which loaded object contains this very function, so the result is the
// library's directory even when the host executable lives elsewhere. An empty string means the
// object could not be identified.
std::string directoryOfThisBinary()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&directoryOfThisBinary), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

// Works as a small state machine: a label token selects the list that later values are appended
// to. Line breaks carry no meaning, so a table may span many lines and the two may come in either
// order.
std::optional<VNFirmwareChallengeTables> VNFirmwareChallengeTables::parse(const std::string& text, std::string& error)
{
    std::vector<uint8_t> scramble, index;
    std::vector<uint8_t>* current = nullptr;
    bool sawScramble = false, sawIndex = false;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        ++lineNo;
        // Cut the comment before splitting into tokens, so that a label or value inside it is not
        // read.
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream tokens(line);
        std::string token;
        while (tokens >> token) {
            if (token == "scrambleTable:") {
                if (sawScramble) { error = "scrambleTable given twice"; return std::nullopt; }
                sawScramble = true;
                current = &scramble;
                continue;
            }
            if (token == "indexTable:") {
                if (sawIndex) { error = "indexTable given twice"; return std::nullopt; }
                sawIndex = true;
                current = &index;
                continue;
            }
            uint8_t v = 0;
            // A value ahead of the first label has no list to go to, so it is refused just like a
            // malformed one.
            if (current == nullptr || !parseHexByte(token, v)) {
                error = "line " + std::to_string(lineNo) + ": unexpected \"" + token + "\"";
                return std::nullopt;
            }
            current->push_back(v);
        }
    }
    // Counts are checked after the whole text is read. This catches short and overlong lists alike
    // and keeps the fixed-size copies below within bounds.
    if (scramble.size() != 128) {
        error = "scrambleTable needs 128 values, has " + std::to_string(scramble.size());
        return std::nullopt;
    }
    if (index.size() != 64) {
        error = "indexTable needs 64 values, has " + std::to_string(index.size());
        return std::nullopt;
    }
    VNFirmwareChallengeTables t;
    for (size_t i = 0; i < 128; ++i) {
        // The table travels inside a System Exclusive message as it stands.
        if (scramble[i] < 0x20 || scramble[i] > 0x7E) {
            error = "scrambleTable value " + std::to_string(i) + " is not printable";
            return std::nullopt;
        }
        t.scrambleTable[i] = scramble[i];
    }
    for (size_t i = 0; i < 64; ++i) {
        // The bound equals the size of scrambleTable, so an accepted value is a valid position in
        // it: 127 passes, 128 does not.
        if (index[i] >= 128) {
            error = "indexTable value " + std::to_string(i) + " is 128 or more";
            return std::nullopt;
        }
        t.indexTable[i] = index[i];
    }
    return t;
}

std::optional<VNFirmwareChallengeTables> VNFirmwareChallengeTables::loadFile(const std::string& path, std::string& error)
{
    // Read one byte past the limit, never more, and only from a regular file:
    // the path may name anything, a pipe or a device included.
    constexpr size_t kMaxBytes = 65536;
    std::string text;
    const vnfile::ReadStatus status = vnfile::readRegularFile(path, kMaxBytes, text);
    if (status == vnfile::ReadStatus::TooLarge) {
        error = path + " is too large";
        return std::nullopt;
    }
    if (status != vnfile::ReadStatus::Ok) {
        error = "cannot open " + path + " (" + vnfile::describe(status) + ")";
        return std::nullopt;
    }
    auto t = parse(text, error);
    if (!t)
        error = path + ": " + error;
    return t;
}

// Each source keeps its fixed slot, and an empty string marks one that does not apply. loadDefault
// relies on slot 0 being the explicitly named file.
std::array<std::string, 3> VNFirmwareChallengeTables::searchPaths()
{
    std::array<std::string, 3> paths;
    if (const char* p = std::getenv(kPathVariable); p != nullptr && *p != '\0')
        paths[0] = p;
    // A relative XDG_CONFIG_HOME counts as unset and HOME is tried instead. Once an absolute one
    // is found, HOME is not consulted, even if no file exists there.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && *x == '/')
        paths[1] = std::string(x) + "/VNUSBTools/" + kFileName;
    else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        paths[1] = std::string(home) + "/.config/VNUSBTools/" + kFileName;
    if (const std::string dir = directoryOfThisBinary(); !dir.empty())
        paths[2] = dir + "/" + kFileName;
    return paths;
}

std::optional<VNFirmwareChallengeTables> VNFirmwareChallengeTables::loadDefault(std::string& error)
{
    const auto paths = searchPaths();
    // A path named explicitly must work; it is never silently passed over.
    if (!paths[0].empty())
        return loadFile(paths[0], error);
    // The first readable candidate decides the outcome. If its contents are bad, the error is
    // returned and the later path is not tried.
    for (size_t i = 1; i < paths.size(); ++i) {
        if (paths[i].empty())
            continue;
        // Looked at, not opened: opening a pipe would wait for a writer.
        struct stat st {};
        if (::stat(paths[i].c_str(), &st) == 0 && ::access(paths[i].c_str(), R_OK) == 0)
            return loadFile(paths[i], error);
    }
    error = "no challenge tables file (" + std::string(kFileName) + ")";
    return std::nullopt;
}
