/*
 * Turns a record of a received message into one JSON object without a line break, escaping its
 * free text and writing the payload as hex.
 */
#include "PacketRecord.h"

#include <cstdio>

namespace vu {

namespace {

std::string jsonString(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    return out + "\"";
}

}  // namespace

std::string toJsonLine(const PacketRecord& r)
{
    char address[16];
    std::snprintf(address, sizeof address, "0x%08X", r.address);
    // Only kind and note can hold arbitrary text, so only they go through jsonString.
    std::string line = "{\"time\":" + std::to_string(r.timeMs) + ",\"port\":" + std::to_string(r.port)
                       + ",\"address\":\"" + address + "\",\"kind\":" + jsonString(r.kind)
                       + ",\"flag\":" + std::to_string(r.flag) + ",\"length\":" + std::to_string(r.payload.size())
                       + ",\"payload\":\"" + toHex(r.payload) + "\"";
    // The note key is absent, not empty, when there is nothing to say.
    if (!r.note.empty())
        line += ",\"note\":" + jsonString(r.note);
    return line + "}";
}

}  // namespace vu
