#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vu {

// What can go wrong on the unit's side of the wire.
enum class FaultType {
    Drop,            // the reply is never sent
    Delay,           // the reply goes out ms later
    Duplicate,       // the reply goes out twice
    CorruptChecksum, // chunk `chunk` carries a wrong checksum
    Misorder,        // the last two chunks swap places (a lone chunk gets a wrong offset)
    RepeatChunk,     // chunk `chunk` goes out twice
    DirectMid,       // a direct frame goes out after the first chunk
    Truncate,        // the payload is cut to `bytes` bytes
    Cut,             // only the first `chunk` chunks go out
    UnknownAddress,  // a packet under an address nobody knows goes out first
    HeartbeatStop,   // heartbeat requests go unanswered `after` ms after plug-in
    Vanish,          // the unit leaves the bus instead of answering
    Ignore,          // a packet of the address is neither applied nor answered
    DelayAck,        // the operation result answering a write of the address goes out ms later
    Fail,            // a stored-preset write is not applied; its operation result reads 0
    WrongIndex,      // a stored-preset write is applied; its operation result names another index
    // Unasked messages, sent `after` ms after plug-in:
    Swap,            // presetSwap {a, b}; the unit swaps the two entries itself
    ListChanged,     // presetListChanged, no payload
    CurrentIndex,    // currentPresetIndex {index}, whatever the value
};

struct FaultRule {
    FaultType type = FaultType::Drop;
    std::optional<uint32_t> address;  // nothing = every address
    int skip = 0;                     // matching replies let through first
    int count = 1;                    // times applied; 0 = every time
    int64_t ms = 0;
    int bytes = 0;
    int chunk = 0;
    int64_t after = 0;
    uint32_t otherAddress = 0x7F7F0001;  // UnknownAddress: the address; DirectMid: the frame's address
    int a = 0, b = 0;                     // Swap: the two locations
    int index = 0;                        // CurrentIndex: the index sent
};

// What one reply is to suffer.
struct ReplyPlan {
    bool drop = false;
    int64_t delayMs = 0;
    bool duplicate = false;
    std::vector<int> corruptChunks;
    bool misorder = false;
    std::vector<int> repeatChunks;
    std::optional<uint32_t> directMid;
    std::optional<int> truncateTo;
    std::optional<int> cutAfter;
    std::optional<uint32_t> unknownAddress;
};

// The active fault rules. Rules are matched against the address of each
// reply (or, for Vanish, of each request) in order; each match uses up one
// of the rule's count after its skip.
class FaultInjector {
public:
    // One rule per line: TYPE [address=A] [skip=N] [count=N] [ms=N] [bytes=N]
    // [chunk=N] [after=N] [other=A]. '#' starts a comment. N is plain decimal
    // ("010" is ten); A is hex (0x...), decimal, a message name (presetList,
    // heartbeat, ...) or '*'.
    static std::optional<std::vector<FaultRule>> parse(const std::string& text, std::string* error);
    static std::optional<uint32_t> addressByName(const std::string& name);

    void setRules(std::vector<FaultRule> rules) { rules_ = std::move(rules); }
    void addRule(const FaultRule& rule) { rules_.push_back(rule); }
    void clear() { rules_.clear(); }
    const std::vector<FaultRule>& rules() const { return rules_; }

    ReplyPlan planReply(uint32_t address);
    bool vanishOnRequest(uint32_t address);
    bool ignorePacket(uint32_t address);
    bool heartbeatSilenced(int64_t msSincePlugIn) const;
    // Extra delay of the operation result that answers a write of ackedAddress.
    int64_t ackDelayMs(uint32_t ackedAddress);
    bool failWrite(uint32_t address);
    bool wrongIndex(uint32_t address);
    // The unasked messages due by msSincePlugIn, each handed out once; and the
    // time of the next one still waiting.
    std::vector<FaultRule> takeUnasked(int64_t msSincePlugIn);
    std::optional<int64_t> nextUnaskedAfter() const;
    static bool isUnasked(FaultType type);

private:
    bool take(FaultRule& rule, uint32_t address);
    std::vector<FaultRule> rules_;
};

}  // namespace vu
