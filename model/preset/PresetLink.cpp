/*
 * Hands each message to the replacement sink if one is set, else to the device sink, and reports
 * it unsent if there is neither.
 */
#include "model/preset/PresetLink.h"

#include "model/ModelLog.h"

#include <QDebug>

namespace {

// Made on first use, so a sink can be set during static initialisation.
PresetLink::Sink &sinkSlot()
{
    static PresetLink::Sink sink;
    return sink;
}

PresetLink::Sink &deviceSinkSlot()
{
    static PresetLink::Sink sink;
    return sink;
}

} // namespace

void PresetLink::setDeviceSink(Sink sink)
{
    deviceSinkSlot() = std::move(sink);
}

// The copy bypasses the replacement sink; one that forwarded through write() would call itself
// again.
PresetLink::Sink PresetLink::deviceSink()
{
    return deviceSinkSlot();
}

void PresetLink::setSink(Sink sink)
{
    sinkSlot() = std::move(sink);
}

bool PresetLink::request(quint32 address, const QByteArray &payload)
{
    return deliver(Request, address, payload).ok;
}

PresetLink::Sent PresetLink::write(quint32 address, const QByteArray &payload)
{
    return deliver(Write, address, payload);
}

PresetLink::Sent PresetLink::deliver(Kind kind, quint32 address, const QByteArray &payload)
{
    if (sinkSlot())
        return sinkSlot()(kind, address, payload);
    if (deviceSinkSlot())
        return deviceSinkSlot()(kind, address, payload);
    qCDebug(lcModel) << "no unit connected; not sent:" << Qt::hex << address;
    // Converts to a Sent with ok false and both sequence numbers -1.
    return false;
}
