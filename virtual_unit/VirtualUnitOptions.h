#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vu {

enum class PersonalityKind { Normal, UpdateLoader, BootLoader };

// What the program (or a test) asks the unit to play.
struct VirtualUnitOptions {
    std::string variant = "Corvane II Stage";
    std::string firmwareVersion = "V1.0.4";
    std::string socketPath;
    std::string faultScript;        // path of a fault script, or empty
    std::string faultText;          // fault rules given inline (tests)
    std::string statePath;          // key=value lines seeding the unit's memory (StateSeed.h), or empty
    std::string stateText;          // the same given inline (tests)
    std::string cataloguePath;      // effect catalogue; empty = built-in default path
    std::string recordPath;         // JSON lines of every received packet, or empty
    std::string dumpPath;           // the 300 stored-preset list entries, written when the unit ends
    PersonalityKind mode = PersonalityKind::Normal;
    int presetListBytes = 8700;     // 8700, 14700 or 29700
    double timeScale = 1.0;         // unit milliseconds per real millisecond
    bool decoy = false;             // also announce a port pair with a near-miss name
    bool compressBodies = true;     // packet bodies are LZO1X-1 both ways
    int restartDelayMs = 1500;      // time off the bus when the unit restarts
    unsigned seed = 264;            // preset generation
    int meterIntervalMs = 0;        // level meters pushed every so often (0 = never)
    int unitChangeEvery = 0;        // a change made on the unit before every N-th write (0 = never)
    int unitChangeKinds = 0x3FF;    // bit k allows kind k of those changes (see --unit-changes)
    bool announceModified = true;   // presetModified also sent unasked when it changes
    bool help = false;              // --help: print the usage and stop
    bool version = false;           // --version: print the program's version and stop
};

// The compiled-in location of the effect catalogue (the source tree's asset).
std::string defaultCataloguePath();

// Parses the command line; returns nothing and fills error on a bad argument.
// --help (or -h) anywhere wins over everything else and needs no socket.
std::optional<VirtualUnitOptions> parseOptions(const std::vector<std::string>& args, std::string& error);

const char* usageText();

// The full variant name for a short (Stage, Stomp, MIDI) or full name in any
// letter case; nothing for any other text.
std::optional<std::string> variantNamed(const std::string& name);
// The accepted names, as the usage and the error of a wrong one list them.
const char* acceptedVariantsText();

// The most a state file or a fault script may hold: both are a few lines.
constexpr size_t kMaxInputFileBytes = size_t{1} << 20;
// Reads a state file or fault script named on the command line into text. Only
// a regular file of at most kMaxInputFileBytes is read; otherwise false, with a
// one-line reason in error that names what (e.g. "state file") and path.
bool readInputFile(const std::string& what, const std::string& path, std::string& text, std::string& error);

}  // namespace vu
