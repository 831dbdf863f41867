#include "usb_tools/VNQueuePump.h"

#include <algorithm>
#include <utility>

VNQueuePump::VNQueuePump(int periodMs, Hooks hooks)
    : m_periodMs(periodMs), m_hooks(std::move(hooks))
{
}

void VNQueuePump::start()
{
    if (m_running)
        return;
    m_running = true;
    const int64_t now = m_hooks.nowMs();
    const int first = due(now) ? m_periodMs : static_cast<int>(m_lastChunkMs + m_periodMs - now);
    m_hooks.arm(std::max(first, 0), m_periodMs);
}

void VNQueuePump::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_sendWhenDue = false;
    m_hooks.disarm();
}

bool VNQueuePump::due(int64_t now) const
{
    return !m_haveChunk || now - m_lastChunkMs >= m_periodMs;
}

void VNQueuePump::stepOnce(const QueueState* before)
{
    // A step sends a chunk unless it retires a sent head, which is the only
    // packet that can be fully sent.
    const bool sendsChunk = before == nullptr || (before->unsent > 0 && before->length == before->unsent);
    m_hooks.step();
    if (sendsChunk) {
        m_haveChunk = true;
        m_lastChunkMs = m_hooks.nowMs();
    }
}

void VNQueuePump::sendNow(const QueueState& state)
{
    if (state.length > state.unsent) {
        m_hooks.step(); // retire the sent head
        QueueState after{state.length - 1, state.unsent};
        stepOnce(&after);
    } else {
        stepOnce(&state);
    }
}

void VNQueuePump::packetQueued()
{
    QueueState state;
    if (!m_eager || !m_hooks.queueState || !m_hooks.queueState(state)) {
        start();
        return;
    }
    // Exactly one packet with chunks to go and at most a sent head before it:
    // the queue was idle until now.
    const bool wasIdle = state.unsent == 1 && state.length - state.unsent <= 1;
    if (!wasIdle) {
        start();
        return;
    }
    const int64_t now = m_hooks.nowMs();
    if (due(now)) {
        m_sendWhenDue = false;
        sendNow(state);
        m_running = true;
        m_hooks.arm(m_periodMs, m_periodMs);
        return;
    }
    // Too soon after the last chunk: it leaves the moment the period is up.
    m_sendWhenDue = true;
    m_running = true;
    m_hooks.arm(std::max(0, static_cast<int>(m_lastChunkMs + m_periodMs - now)), m_periodMs);
}

void VNQueuePump::timerFired()
{
    if (!m_running)
        return;
    QueueState state;
    const bool known = m_hooks.queueState && m_hooks.queueState(state);
    if (!known) {
        stepOnce(nullptr);
        return;
    }
    if (state.length > 0) {
        // Retiring a sent head puts nothing on the wire, so it does not take
        // a period of its own: the packet behind it sends its first chunk in
        // the same tick, one period after the last chunk, as if the queue had
        // been idle.
        const bool retireAndSend = state.unsent > 0 && state.length > state.unsent && due(m_hooks.nowMs());
        if (m_eager && state.unsent > 0 && (m_sendWhenDue || retireAndSend))
            sendNow(state);
        else
            stepOnce(&state);
    }
    m_sendWhenDue = false;
    if (!m_eager || !m_hooks.queueState(state) || state.length > 0)
        return;
    stop();
    if (m_hooks.drained)
        m_hooks.drained();
}
