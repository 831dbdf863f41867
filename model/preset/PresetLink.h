#pragma once

#include <QByteArray>

#include <functional>

// The one road from the preset and global models to the connected unit. Every
// request (kind 17) and write (kind 18) of these models leaves through here as
// address plus payload bytes, so a test can take the unit's place and see the
// exact bytes, and the model never builds a message in two ways.
class PresetLink
{
public:
    enum Kind { Request = 17, Write = 18 };
    using Sink = std::function<bool(Kind kind, quint32 address, const QByteArray &payload)>;

    // Returns false when nothing could be sent (no unit connected).
    static bool request(quint32 address, const QByteArray &payload = {});
    static bool write(quint32 address, const QByteArray &payload);

    // Replaces the road (tests); an empty sink restores the connected unit.
    static void setSink(Sink sink);
    // The road to the connected unit, installed once by the device bridge.
    static void setDeviceSink(Sink sink);
    // That road itself, so a test can watch what leaves and pass it on.
    static Sink deviceSink();

private:
    static bool deliver(Kind kind, quint32 address, const QByteArray &payload);
};
