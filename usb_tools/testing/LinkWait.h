#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

// Runs the event loop until cond holds or timeoutMs passes; false on timeout.
// Replies, notices and pump ticks of the link all arrive through the event
// loop, so a test waits for an outcome instead of sleeping a fixed time.
inline bool linkWaitFor(const std::function<bool()>& cond, int timeoutMs = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
