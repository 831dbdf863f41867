/*
 * Turns a text script into a list of fault rules and decides, message by message, which of them
 * strike. parse builds the list; the queries then walk the stored rules in list order, and those
 * that go by address match through take, which counts down a rule's skip and count. Asking
 * therefore changes state: a second question about the same message would spend the counts early.
 * The heartbeat check and the unasked messages go by the time since plug-in instead. A count of -1
 * marks a used-up rule.
 */
#include "FaultInjector.h"

#include "DecimalNumber.h"

#include <map>
#include <sstream>

namespace vu {

namespace {

const std::map<std::string, FaultType>& typeNames()
{
    static const std::map<std::string, FaultType> names = {
        {"drop", FaultType::Drop},
        {"delay", FaultType::Delay},
        {"duplicate", FaultType::Duplicate},
        {"corrupt-checksum", FaultType::CorruptChecksum},
        {"misorder", FaultType::Misorder},
        {"repeat-chunk", FaultType::RepeatChunk},
        {"direct-mid", FaultType::DirectMid},
        {"truncate", FaultType::Truncate},
        {"cut", FaultType::Cut},
        {"unknown-address", FaultType::UnknownAddress},
        {"heartbeat-stop", FaultType::HeartbeatStop},
        {"vanish", FaultType::Vanish},
        {"ignore", FaultType::Ignore},
        {"delay-ack", FaultType::DelayAck},
        {"fail", FaultType::Fail},
        {"wrong-index", FaultType::WrongIndex},
        {"swap", FaultType::Swap},
        {"list-changed", FaultType::ListChanged},
        {"current-index", FaultType::CurrentIndex},
    };
    return names;
}

// A rule's numbers are decimal, like the state file's.
std::optional<int64_t> integer(const std::string& text)
{
    long long v = 0;
    if (!readDecimal(text, v))
        return std::nullopt;
    return v;
}

// An address may also be written in hex, with its 0x.
std::optional<int64_t> addressNumber(const std::string& text)
{
    // Only a text longer than the bare prefix is read as hex; "0x" alone goes on to the decimal
    // reader, which refuses the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        int64_t v = 0;
        for (size_t i = 2; i < text.size(); ++i) {
            const char c = text[i];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            // Tested before the multiplication, so v is at most 0xFFFFFFFF there and the result
            // stays below 2^36, well inside int64_t. Nine digits can still yield 0x1FFFFFFFF,
            // which addressByName's range check turns away; a tenth digit after that is refused
            // here.
            if (d < 0 || v > 0xFFFFFFFFll)  // past 32 bits stays past them
                return std::nullopt;
            v = v * 16 + d;
        }
        return v;
    }
    return integer(text);
}

}  // namespace

// Tries the text as an exact, case-sensitive message name first and as a number second, so
// "presetList" and "0x1080000" give the same address. The result is empty for an unknown word and
// for a number outside 32 bits. The '*' wildcard is not known here; parse handles it before
// calling.
std::optional<uint32_t> FaultInjector::addressByName(const std::string& name)
{
    static const std::map<std::string, uint32_t> names = {
        {"currentPresetIndex", 0x90000},  {"presetData", 0x1000000},     {"presetTransfer", 0x1000001},
        {"currentScene", 0x3000001},      {"presetList", 0x1080000},     {"firmwareVersion", 0x3000005},
        {"drumSettings", 0xA0000},        {"presetModified", 0x3000003}, {"irNames", 0x4000003},
        {"algorithmTimes", 0x300000A},    {"heartbeat", 0x500000F},      {"ioSettings", 0x10000},
        {"usbAudioSettings", 0x20000},    {"globalEqSettings", 0x30000}, {"midiSettings", 0x60000},
        {"controllerSettings", 0x70000},  {"displaySettings", 0x80000},  {"footswitchSettings", 0x1030000},
        {"userTemplateNames", 0x2000004}, {"systemLog", 0x5000010},      {"slotDspTime", 0x10A0003},
        {"operationResult", 0x6000000},   {"presetDelete", 0x5000001},   {"presetStyle", 0x1010003},
        {"irImport", 0x4000000},          {"factoryReset", 0x5000006},   {"enterUpdateMode", 0x500000E},
        {"irDelete", 0x4000001},          {"irRename", 0x4000002},
        {"globalEqReset", 0x30004},
        {"presetMove", 0x5000004},        {"presetCopy", 0x5000003},     {"presetSwap", 0x5000002},
        {"presetSave", 0x5000000},        {"presetName", 0x1010001},     {"presetListChanged", 0x1080001},
    };
    const auto it = names.find(name);
    if (it != names.end())
        return it->second;
    if (auto v = addressNumber(name); v && *v >= 0 && *v <= 0xFFFFFFFFll)
        return static_cast<uint32_t>(*v);
    return std::nullopt;
}

// Gives up at the first bad line, so the caller gets the rules of the whole script or none. A text
// of blanks and comments yields an empty list, which is not a failure. error may be null and is
// written only on failure.
std::optional<std::vector<FaultRule>> FaultInjector::parse(const std::string& text, std::string* error)
{
    std::vector<FaultRule> rules;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    // lineNo is captured by reference, so the message names the line being read when it fails;
    // blank and comment lines are counted too.
    auto fail = [&](const std::string& why) -> std::optional<std::vector<FaultRule>> {
        if (error)
            *error = "fault line " + std::to_string(lineNo) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(lines, line)) {
        ++lineNo;
        // Cut before the words are split, so a comment needs no space in front: "drop
        // count=2#twice" reads as count=2.
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        const auto type = typeNames().find(word);
        if (type == typeNames().end())
            return fail("unknown fault '" + word + "'");
        FaultRule rule;
        rule.type = type->second;
        // Set before the keys are read, so an other= on the line still replaces it.
        if (rule.type == FaultType::DirectMid)
            rule.otherAddress = 0x3000008;
        while (words >> word) {
            const auto eq = word.find('=');
            if (eq == std::string::npos)
                return fail("expected key=value, got '" + word + "'");
            const std::string key = word.substr(0, eq);
            const std::string value = word.substr(eq + 1);
            if (key == "address" || key == "step" || key == "other") {
                // '*' also undoes an address given earlier on the line. other has no wildcard:
                // "other=*" goes on to the name lookup and fails there.
                if (value == "*" && key != "other") {
                    rule.address.reset();
                    continue;
                }
                // address and step write the same field, so the last of them on the line wins.
                const auto a = addressByName(value);
                if (!a)
                    return fail("unknown address '" + value + "'");
                (key == "other" ? rule.otherAddress : rule.address.emplace()) = *a;
                continue;
            }
            const auto n = integer(value);
            // The upper bound keeps the int casts below in range and catches the numbers
            // readDecimal saturated. Refusing negatives keeps a script from writing the -1 that
            // means used up.
            if (!n || *n < 0 || *n > 100000000)
                return fail("bad number '" + value + "'");
            if (key == "skip")
                rule.skip = static_cast<int>(*n);
            else if (key == "count")
                rule.count = static_cast<int>(*n);
            else if (key == "ms")
                rule.ms = *n;
            else if (key == "bytes")
                rule.bytes = static_cast<int>(*n);
            else if (key == "chunk")
                rule.chunk = static_cast<int>(*n);
            else if (key == "after")
                rule.after = *n;
            else if (key == "a")
                rule.a = static_cast<int>(*n);
            else if (key == "b")
                rule.b = static_cast<int>(*n);
            else if (key == "index")
                rule.index = static_cast<int>(*n);
            else
                return fail("unknown key '" + key + "'");
        }
        // Set after the keys, so it overrides an address= on the line.
        if (rule.type == FaultType::HeartbeatStop)
            rule.address = 0x500000F;
        rules.push_back(rule);
    }
    return rules;
}

// Decides whether the rule strikes a message of this address and books the use. With skip=1
// count=2 the first match only lowers skip, the second takes count to 1, the third takes it to 0
// and on to -1, and the fourth finds the rule used up. Messages of other addresses leave both
// numbers alone.
bool FaultInjector::take(FaultRule& rule, uint32_t address)
{
    if (rule.address && *rule.address != address)
        return false;
    if (rule.count < 0)
        return false;  // used up
    if (rule.skip > 0) {
        --rule.skip;
        return false;
    }
    // A count of 0 means every time, so one that runs down to 0 has to become -1, or the rule
    // would go on for ever.
    if (rule.count > 0 && --rule.count == 0)
        rule.count = -1;
    return true;
}

// Gathers all matching rules into one plan, so several faults can hit the same reply. Delays of
// 100 and 50 add up to 150 and chunk numbers collect in lists, while for a single value such as
// truncateTo the last rule wins. A matching rule is spent even if another one drops the reply.
ReplyPlan FaultInjector::planReply(uint32_t address)
{
    ReplyPlan plan;
    for (FaultRule& rule : rules_) {
        // These types have queries of their own. Passing them over before take keeps a reply from
        // spending their counts.
        if (rule.type == FaultType::Vanish || rule.type == FaultType::HeartbeatStop || rule.type == FaultType::Ignore
            || rule.type == FaultType::DelayAck || rule.type == FaultType::Fail || rule.type == FaultType::WrongIndex
            || isUnasked(rule.type))
            continue;
        if (!take(rule, address))
            continue;
        switch (rule.type) {
        case FaultType::Drop: plan.drop = true; break;
        case FaultType::Delay: plan.delayMs += rule.ms; break;
        case FaultType::Duplicate: plan.duplicate = true; break;
        case FaultType::CorruptChecksum: plan.corruptChunks.push_back(rule.chunk); break;
        case FaultType::Misorder: plan.misorder = true; break;
        case FaultType::RepeatChunk: plan.repeatChunks.push_back(rule.chunk); break;
        case FaultType::DirectMid: plan.directMid = rule.otherAddress; break;
        case FaultType::Truncate: plan.truncateTo = rule.bytes; break;
        case FaultType::Cut: plan.cutAfter = rule.chunk; break;
        case FaultType::UnknownAddress: plan.unknownAddress = rule.otherAddress; break;
        default: break;
        }
    }
    return plan;
}

// The type is tested before take, so rules of other types are not counted. The first strike ends
// the search, and a later vanish rule for the same address keeps its skip and count for another
// request.
bool FaultInjector::vanishOnRequest(uint32_t address)
{
    for (FaultRule& rule : rules_)
        if (rule.type == FaultType::Vanish && take(rule, address))
            return true;
    return false;
}

bool FaultInjector::ignorePacket(uint32_t address)
{
    for (FaultRule& rule : rules_)
        if (rule.type == FaultType::Ignore && take(rule, address))
            return true;
    return false;
}

// Does not stop at the first strike: the delays of all matching rules add up, and each of those
// rules spends a use.
int64_t FaultInjector::ackDelayMs(uint32_t ackedAddress)
{
    int64_t ms = 0;
    for (FaultRule& rule : rules_)
        if (rule.type == FaultType::DelayAck && take(rule, ackedAddress))
            ms += rule.ms;
    return ms;
}

// Looks at the type and the time alone. Skip, count and address play no part, so nothing is used
// up and the method can be const.
bool FaultInjector::heartbeatSilenced(int64_t msSincePlugIn) const
{
    for (const FaultRule& rule : rules_)
        if (rule.type == FaultType::HeartbeatStop && msSincePlugIn >= rule.after)
            return true;
    return false;
}

// A strike is spent on this one write, so the answer has to be kept rather than asked for again.
bool FaultInjector::failWrite(uint32_t address)
{
    for (FaultRule& rule : rules_)
        if (rule.type == FaultType::Fail && take(rule, address))
            return true;
    return false;
}

bool FaultInjector::wrongIndex(uint32_t address)
{
    for (FaultRule& rule : rules_)
        if (rule.type == FaultType::WrongIndex && take(rule, address))
            return true;
    return false;
}

bool FaultInjector::isUnasked(FaultType type)
{
    return type == FaultType::Swap || type == FaultType::ListChanged || type == FaultType::CurrentIndex;
}

// Hands out the due rules in list order, not sorted by time. skip is not consulted, and even
// count=0, elsewhere "every time", goes out once.
std::vector<FaultRule> FaultInjector::takeUnasked(int64_t msSincePlugIn)
{
    std::vector<FaultRule> due;
    for (FaultRule& rule : rules_) {
        if (!isUnasked(rule.type) || rule.count < 0 || msSincePlugIn < rule.after)
            continue;
        // Copied before the mark is set, so the caller's rule still carries its own count.
        due.push_back(rule);
        rule.count = -1;  // sent once
    }
    return due;
}

// Finds the smallest after among the rules not yet handed out. It can lie in the past when
// takeUnasked has not run since; empty means that none is waiting.
std::optional<int64_t> FaultInjector::nextUnaskedAfter() const
{
    std::optional<int64_t> next;
    for (const FaultRule& rule : rules_)
        if (isUnasked(rule.type) && rule.count >= 0 && (!next || rule.after < *next))
            next = rule.after;
    return next;
}

}  // namespace vu
