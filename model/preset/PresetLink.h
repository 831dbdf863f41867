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

    // What became of a message handed to the road. A road that only says
    // whether it sent converts from bool and knows no sequence numbers.
    struct Sent
    {
        bool ok = false;
        // The library's sequence number of the packet, -1 when unknown.
        int sequence = -1;
        // The waiting packet this one took the place of in the library's
        // send queue (it never reaches the unit), -1 when none.
        int replaced = -1;
        Sent(bool sent = false) : ok(sent) {}
        Sent(bool sent, int seq, int replacedSeq) : ok(sent), sequence(seq), replaced(replacedSeq) {}
        operator bool() const { return ok; }
    };
    using Sink = std::function<Sent(Kind kind, quint32 address, const QByteArray &payload)>;

    // Returns false when nothing could be sent (no unit connected).
    static bool request(quint32 address, const QByteArray &payload = {});
    static Sent write(quint32 address, const QByteArray &payload);

    // Replaces the road (tests); an empty sink restores the connected unit.
    static void setSink(Sink sink);
    // The road to the connected unit, installed once by the device bridge.
    static void setDeviceSink(Sink sink);
    // That road itself, so a test can watch what leaves and pass it on.
    static Sink deviceSink();

private:
    static Sent deliver(Kind kind, quint32 address, const QByteArray &payload);
};
