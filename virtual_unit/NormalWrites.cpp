#include "NormalPersonality.h"

namespace vu {

// The writes the unit applies to its memory and confirms.
struct NormalWrites {
    static const std::map<uint32_t, NormalPersonality::Handler>& table()
    {
        static const std::map<uint32_t, NormalPersonality::Handler> handlers;
        return handlers;
    }
};

const std::map<uint32_t, NormalPersonality::Handler>& NormalPersonality::writeHandlers()
{
    return NormalWrites::table();
}

}  // namespace vu
