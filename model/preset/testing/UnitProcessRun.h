#pragma once

// The simulated unit as a process of its own, for the tests that reach it
// through the real library over the loopback link: where its binary is, how
// it starts and stops, and an event-loop wait for its outcomes.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

#include "usb_tools/testing/LinkWait.h"

namespace presettest {

inline QString binDir()
{
    return qEnvironmentVariable("VN_TEST_BIN_DIR");
}

inline QString catalogueFile()
{
    return qEnvironmentVariable("VN_SOURCE_DIR") + "/assets/data/algorithm.json";
}

inline bool unitBinariesPresent()
{
    return QFile::exists(binDir() + "/vn-virtual-unit") && QFile::exists(binDir() + "/libVNUSBTools.so");
}

// Runs the event loop until `done`; false when it does not come within ms of
// time this process could run (see linkWaitFor).
inline bool pump(const std::function<bool()> &done, int ms = 8000)
{
    return linkWaitFor(done, ms);
}

// Starts vn-virtual-unit listening on `socket` with these further arguments,
// and waits until the socket is there for the library to dial.
inline bool startUnitProcess(QProcess &proc, const QString &socket, const QStringList &args)
{
    QFile::remove(socket);
    proc.setProgram(binDir() + "/vn-virtual-unit");
    proc.setArguments(QStringList{"--socket", socket} + args);
    proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc.start();
    if (!proc.waitForStarted(5000))
        return false;
    return pump([socket] { return QFile::exists(socket); }, 5000);
}

inline void stopUnitProcess(QProcess &proc)
{
    proc.terminate();
    if (!proc.waitForFinished(3000))
        proc.kill();
    proc.waitForFinished(1000);
}

} // namespace presettest
