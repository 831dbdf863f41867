/*
 * Turns the program's command line into a VirtualUnitOptions and supplies the texts, names and
 * file reading that go with it. parseOptions starts from the defaults in the struct and overwrites
 * only what the arguments name, sending a variant through variantNamed so that one fixed spelling
 * is stored. Paths are kept as plain text there and nothing is opened while parsing; readInputFile
 * is a separate step for the caller. Failures come back as an empty optional or false with a
 * one-line reason in an error string, and nothing here prints, exits or keeps state between calls.
 */
#include "VirtualUnitOptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vu {

// Written by hand, so it must change together with the list of short names in variantNamed.
const char* acceptedVariantsText()
{
    return "Stage, Stomp or MIDI (or in full: \"Corvane II Stage\", \"Corvane II Stomp\", \"Corvane II MIDI\")";
}

// Lowers both sides before comparing but returns the spelling built here, so "stomp" and "CORVANE
// II STOMP" both give "Corvane II Stomp". Only whole names match: "Stom" or an empty text gives
// nothing.
std::optional<std::string> variantNamed(const std::string& name)
{
    auto lower = [](std::string t) {
        for (char& ch : t)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return t;
    };
    const std::string wanted = lower(name);
    for (const char* shortName : {"Stage", "Stomp", "MIDI"}) {
        const std::string full = std::string("Corvane II ") + shortName;
        if (wanted == lower(shortName) || wanted == lower(full))
            return full;
    }
    return std::nullopt;
}

std::string defaultCataloguePath()
{
#ifdef VU_DEFAULT_CATALOGUE
    // The build must define the macro as a quoted string, since it is returned as text.
    return VU_DEFAULT_CATALOGUE;
#else
    // A relative path, so this fallback is found only when the program runs from the directory
    // that holds assets.
    return "assets/data/algorithm.json";
#endif
}

const char* usageText()
{
    // The defaults and limits quoted here are copies: V1.0.4 and the mask 1023 (0x3FF) come from
    // VirtualUnitOptions, the list sizes from the check in parseOptions. Change them together.
    return "usage: vn-virtual-unit --help | --version | --socket PATH [--variant NAME] [--firmware TEXT] [--faults FILE]\n"
           "                       [--state FILE] [--mode normal|loader|boot] [--catalogue PATH] [--list-size 8700|14700|29700]\n"
           "                       [--record FILE] [--time-scale X] [--decoy] [--raw-bodies] [--restart-delay MS]\n"
           "                       [--seed N] [--meters MS] [--dump-state FILE] [--unit-changes N]\n"
           "                       [--unit-change-kinds MASK] [--modified-on-request]\n"
           "--variant NAME: Stage (the default), Stomp or MIDI; the full names \"Corvane II Stage\",\n"
           "  \"Corvane II Stomp\" and \"Corvane II MIDI\" are accepted too, in any letter case.\n"
           "--firmware TEXT: the version the unit reports, V1.0.4 by default.\n"
           "fault script: one rule per line, TYPE [address=A] [skip=N] [count=N(0=always)] [ms=N] [bytes=N]\n"
           "  [chunk=N] [after=N] [other=A]; TYPE is drop, delay, duplicate, corrupt-checksum, misorder,\n"
           "  repeat-chunk, direct-mid, truncate, cut, unknown-address, heartbeat-stop or vanish; N is decimal\n"
           "  (010 is ten); A is hex (0x...), decimal, a message name (presetList, heartbeat, ...) or *;\n"
           "  ignore address=A takes the unit's packets of A without applying or answering them;\n"
           "  delay-ack address=A ms=N sends the operation result answering a write of A N ms late;\n"
           "  fail address=A refuses a stored-preset write (nothing applied, operation result 0),\n"
           "  wrong-index address=A applies it and names another index. Unasked messages after=MS from\n"
           "  plug-in: swap a=I b=J, list-changed, current-index index=N.\n"
           "--modified-on-request: presetModified is only answered, never announced unasked.\n"
           "--dump-state FILE: the 300 stored-preset list entries (index, id, name, style) when it ends.\n"
           "--unit-changes N: before every N-th write it receives, a player changes something on the unit\n"
           "  (chain order, scene volume or tempo, a slot switch, a chain source, a split parameter, a pedal\n"
           "  range, a pasted slot or a knob), chosen by --seed; the unit reports it unasked. MASK (bits 0..9 in\n"
           "  that order, default 1023) allows only some of those kinds.\n"
           "state file: key=value lines, e.g. io.2=9, usbAudio.1=-61, midi.3=17, display.6=12,\n"
           "  controllers=1,0, eq.30=-3.5, drum.tempo=90, userIr.4=My Cab, log=48 65 6c 6c 6f.\n"
           "signals: SIGUSR1 unplugs the unit, SIGUSR2 plugs it in again.\n";
}

std::optional<VirtualUnitOptions> parseOptions(const std::vector<std::string>& args, std::string& error)
{
    VirtualUnitOptions options;
    // A pass of its own, so help and version work without a socket and despite bad arguments
    // elsewhere. It also looks at words standing where a value would: "--socket --help" asks for
    // help and does not name a path.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return options;
        }
        if (arg == "--version") {
            options.version = true;
            return options;
        }
    }
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument and moves i onto it, so the loop does not read it again as an
        // option; arg stays bound to the option itself. With nothing left it returns empty, the
        // branch's condition is false, and the argument falls through to the final else, which
        // refuses it.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        // The whole text must be a number: "12abc" leaves end before the terminator and fails.
        // Empty text needs its own test because strtod then stops at the terminator as well. Forms
        // strtod knows, such as 1e3 or 0x3FF, are accepted.
        auto number = [&](const std::string& text, double& out) {
            char* end = nullptr;
            out = std::strtod(text.c_str(), &end);
            return !text.empty() && end && *end == '\0';
        };
        std::optional<std::string> v;
        double n = 0;
        // The value as a number in n; false, with the error naming `what`,
        // when it is none or `fits` refuses it.
        auto numberThat = [&](const char* what, auto fits) {
            // Reads *v, so it may be called only once value() has filled v. A NaN passes number()
            // but fails the range comparisons in fits.
            if (number(*v, n) && fits(n))
                return true;
            error = std::string("bad ") + what + ": " + *v;
            return false;
        };
        if (arg == "--variant" && (v = value())) {
            const auto variant = variantNamed(*v);
            if (!variant) {
                error = "unknown variant \"" + *v + "\"; accepted: " + acceptedVariantsText();
                return std::nullopt;
            }
            options.variant = *variant;
        } else if (arg == "--firmware" && (v = value())) {
            options.firmwareVersion = *v;
        } else if (arg == "--socket" && (v = value())) {
            options.socketPath = *v;
        } else if (arg == "--faults" && (v = value())) {
            options.faultScript = *v;
        } else if (arg == "--state" && (v = value())) {
            options.statePath = *v;
        } else if (arg == "--catalogue" && (v = value())) {
            options.cataloguePath = *v;
        } else if (arg == "--record" && (v = value())) {
            options.recordPath = *v;
        } else if (arg == "--dump-state" && (v = value())) {
            options.dumpPath = *v;
        } else if (arg == "--mode" && (v = value())) {
            if (*v == "normal")
                options.mode = PersonalityKind::Normal;
            else if (*v == "loader")
                options.mode = PersonalityKind::UpdateLoader;
            else if (*v == "boot")
                options.mode = PersonalityKind::BootLoader;
            else {
                error = "unknown mode: " + *v;
                return std::nullopt;
            }
        } else if (arg == "--list-size" && (v = value())) {
            // Compared as text, so the std::stoi below sees only three known strings and cannot
            // throw; "08700" is refused.
            if (*v != "8700" && *v != "14700" && *v != "29700") {
                error = "list size must be 8700, 14700 or 29700";
                return std::nullopt;
            }
            options.presetListBytes = std::stoi(*v);
        } else if (arg == "--time-scale" && (v = value())) {
            if (!numberThat("time scale", [](double x) { return x > 0 && x <= 10000; }))
                return std::nullopt;
            options.timeScale = n;
        } else if (arg == "--restart-delay" && (v = value())) {
            if (!numberThat("restart delay", [](double x) { return x >= 0 && x <= 600000; }))
                return std::nullopt;
            // The range was checked first, so the value fits an int; the cast drops a fraction,
            // and 1500.9 becomes 1500.
            options.restartDelayMs = static_cast<int>(n);
        } else if (arg == "--seed" && (v = value())) {
            // The upper bound is the largest 32-bit unsigned value, which a double holds exactly;
            // converting anything beyond the type's range would be undefined.
            if (!numberThat("seed", [](double x) { return x >= 0 && x <= 4294967295.0; }))
                return std::nullopt;
            options.seed = static_cast<unsigned>(n);
        } else if (arg == "--meters" && (v = value())) {
            if (!numberThat("meter interval", [](double x) { return x >= 0 && x <= 600000; }))
                return std::nullopt;
            options.meterIntervalMs = static_cast<int>(n);
        } else if (arg == "--unit-changes" && (v = value())) {
            if (!numberThat("unit change interval", [](double x) { return x >= 0 && x <= 1000000; }))
                return std::nullopt;
            options.unitChangeEvery = static_cast<int>(n);
        } else if (arg == "--unit-change-kinds" && (v = value())) {
            // The limit 0x3FF is ten set bits, one for each kind; 5, for example, allows kinds 0
            // and 2.
            if (!numberThat("unit change kinds", [](double x) { return x > 0 && x <= 0x3FF; }))
                return std::nullopt;
            options.unitChangeKinds = static_cast<int>(n);
        } else if (arg == "--decoy") {
            options.decoy = true;
        } else if (arg == "--modified-on-request") {
            options.announceModified = false;
        } else if (arg == "--raw-bodies") {
            options.compressBodies = false;
        } else {
            // A lone "-" counts as an unexpected argument, while "-x" is an unknown option.
            error = (arg.size() > 1 && arg[0] == '-' ? "unknown option '" : "unexpected argument '") + arg + "'";
            return std::nullopt;
        }
    }
    // Tested after the loop so that --socket may stand anywhere; an empty path given explicitly is
    // refused too.
    if (options.socketPath.empty()) {
        error = "--socket is required";
        return std::nullopt;
    }
    return options;
}

// Fills text only on success and error only on failure, so a failed read leaves the caller's text
// as it was.
bool readInputFile(const std::string& what, const std::string& path, std::string& text, std::string& error)
{
    auto fail = [&](const std::string& why) {
        error = "cannot read " + what + " " + path + ": " + why;
        return false;
    };
    // Not blocking: a FIFO named here must not hold the program at its start.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(std::strerror(errno));
    struct stat st {};
    // Opening a directory for reading succeeds, so it is turned away here. The check uses the open
    // descriptor, which keeps it on the same file that is read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    const std::string tooLarge = "larger than " + std::to_string(kMaxInputFileBytes) + " bytes";
    // Refuses a file already known to be too large before the buffer is allocated.
    if (static_cast<uint64_t>(st.st_size) > kMaxInputFileBytes) {
        ::close(fd);
        return fail(tooLarge);
    }
    // One byte more than the limit is asked for, so a file that grows while it
    // is read is refused too.
    std::string out(kMaxInputFileBytes + 1, '\0');
    size_t have = 0;
    // read may deliver less than was asked for, so each round continues at have until the file
    // ends or the buffer is full.
    while (have < out.size()) {
        const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        // A signal arriving during the read is no failure; the same read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved first, because close may overwrite errno.
            const int e = errno;
            ::close(fd);
            return fail(std::strerror(e));
        }
        if (n == 0)
            break;
        have += static_cast<size_t>(n);
    }
    ::close(fd);
    // A file of exactly 1048576 bytes passes; have reaches 1048577 only when there was more.
    if (have > kMaxInputFileBytes)
        return fail(tooLarge);
    // Cuts off the unused zero bytes; an empty file gives an empty text and still counts as
    // success.
    out.resize(have);
    text = std::move(out);
    return true;
}

}  // namespace vu
