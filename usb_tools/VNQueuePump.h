#pragma once

#include <cstdint>
#include <functional>

// When the host moves the library's send queue. Each step (the library's
// timerCallback type 0) sends one chunk or retires one sent packet; chunks
// stay at least one period apart, so the unit sees the pacing it is built for.
//
// - A packet that enters an idle queue (empty, or holding only a sent packet
//   waiting to be retired) leaves at once when a period has passed since the
//   last chunk, or as soon as it has; the retire step, if any, runs just
//   before it.
// - Otherwise the queue sends one chunk per period. Retiring a sent head puts
//   nothing on the wire and takes no period of its own: it runs just before
//   the next packet's first chunk, in the same tick. A tick with nothing left
//   to send only retires.
// Without the eager mode (setEager(false)) every tick is one library step, a
// retire included.
// - The pump stops once the queue is empty and starts again with the next
//   packet, so an idle link costs no wake-ups.
// Without the library's queue state (an older library) the pump behaves as a
// plain periodic timer that never stops.
//
// Pure logic: the timer, the clock and the library come in as hooks, so tests
// drive it in virtual time.
class VNQueuePump
{
public:
    struct QueueState
    {
        int length = 0; // packets queued, a sent one waiting to be retired included
        int unsent = 0; // packets with chunks still to go
    };
    struct Hooks
    {
        std::function<void()> step;                    // one library step
        std::function<bool(QueueState&)> queueState;   // false: unknown
        std::function<void(int firstMs, int periodMs)> arm; // (re)start the timer
        std::function<void()> disarm;
        std::function<int64_t()> nowMs;                // monotonic
        std::function<void()> drained;                 // the pump stopped on an empty queue
    };

    VNQueuePump(int periodMs, Hooks hooks);

    // Runs the pump (a packet may be waiting); does nothing while it runs.
    void start();
    void stop();
    bool running() const { return m_running; }

    // The host has just queued a packet.
    void packetQueued();
    // The timer fired.
    void timerFired();

    // Off: the plain periodic pump of earlier versions (no send at once, no
    // stop), kept to measure against.
    void setEager(bool on) { m_eager = on; }

    int periodMs() const { return m_periodMs; }
    void setPeriodMs(int ms) { m_periodMs = ms; }

private:
    // One step, remembering when it sent a chunk.
    void stepOnce(const QueueState* before);
    // Retires a sent head if there is one, then sends the next chunk.
    void sendNow(const QueueState& state);
    bool due(int64_t now) const;

    int m_periodMs;
    Hooks m_hooks;
    bool m_eager = true;
    bool m_running = false;
    bool m_sendWhenDue = false;
    bool m_haveChunk = false;
    int64_t m_lastChunkMs = 0;
};
