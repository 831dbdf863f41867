/*
 * Rebuilds one packet body from chunks that must arrive strictly in order, logging each attempt
 * whether it is appended or refused.
 */
#include "PacketAccumulator.h"

#include "VNLog.h"

PacketAccumulator::PacketAccumulator(int32_t id_, int32_t flag_, int32_t totalLen_)
    : id(id_), flag(flag_), totalLen(totalLen_)
{
    // A negative total cast to size_t would ask for a huge reservation.
    data.reserve(static_cast<size_t>(totalLen_ > 0 ? totalLen_ : 0));
}

int PacketAccumulator::putData(const uint8_t* bytes, int32_t count, int32_t offset)
{
    // A repeated chunk or a gap is refused and leaves data unchanged.
    if (offset != received) {
        writeLog("putData error -----size:" + std::to_string(count) + "   bOffset:" + std::to_string(offset) +
                 "   offset:" + std::to_string(received));
        return -1;
    }
    if (count > 0) {
        data.insert(data.end(), bytes, bytes + count);
        received += count;
    }
    writeLog("putData suer-----size:" + std::to_string(count) + "   bOffset:" + std::to_string(offset) +
             "   offset:" + std::to_string(received));
    return 0;
}
