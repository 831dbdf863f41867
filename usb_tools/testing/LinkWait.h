#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace linkwait {

// Milliseconds the threads of this process have spent ready to run but
// waiting for a processor, summed over the threads now alive; 0 where the
// system does not tell.
inline qint64 starvedMs()
{
    qint64 ns = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // "time on a processor" "time waiting for one" "time slices", in ns.
        const QList<QByteArray> fields = f.readAll().simplified().split(' ');
        if (fields.size() >= 2)
            ns += fields.at(1).toLongLong();
    }
    return ns / 1000000;
}

} // namespace linkwait

// Runs the event loop until cond holds; false when it does not within
// timeoutMs. Replies, notices and pump ticks of the link all arrive through the
// event loop, so a test waits for an outcome instead of sleeping a fixed time.
//
// The loop sleeps until an event comes (or a short tick, for conditions that
// another thread changes, such as the simulated unit's records) rather than
// spinning, so waiting tests do not load the machine themselves. The budget
// counts only time in which this process could run: what its threads spent
// waiting for a processor on a loaded machine is given back, so load slows a
// wait down but cannot use it up.
inline bool linkWaitFor(const std::function<bool()>& cond, int timeoutMs = 3000)
{
    QElapsedTimer t;
    t.start();
    const qint64 starvedBefore = linkwait::starvedMs();
    QTimer tick;
    tick.start(2);
    while (!cond()) {
        if (t.elapsed() > timeoutMs) {
            const qint64 starved = std::max<qint64>(0, linkwait::starvedMs() - starvedBefore);
            if (t.elapsed() - starved > timeoutMs)
                return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}
