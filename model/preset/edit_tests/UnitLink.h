/*
 * Runs a simulated unit as a child process, connects the device manager to it and reads back what
 * the unit logged as received. A test calls start() first, then connect(), makes its edits and
 * looks at the record file. records() and writesSince() parse that file from the beginning on each
 * call, while newWrites() remembers how far it has read and takes only what was added. On
 * destruction the device is disconnected before the process is stopped.
 */
#pragma once

// A simulated unit in its own process, reached through the real library over
// the loopback link, and the record of every packet it received.

#include "model/preset/testing/UnitProcessRun.h"
#include "usb_tools/VNDeviceManager.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include <signal.h>

namespace edits {

using presettest::binDir;
using presettest::pump;
using presettest::unitBinariesPresent;

// A function-local static gives the whole test process one directory, created on first use and
// removed at exit. The socket and the record both live in it, so units started in one test process
// share these paths and must run one after the other.
inline QTemporaryDir &unitDir()
{
    static QTemporaryDir dir;
    return dir;
}

inline QString unitSocket()
{
    return unitDir().filePath("unit.sock");
}

struct UnitRecord
{
    quint32 address = 0;
    QString kind;
    QByteArray payload;
    QString note;
};

class UnitProcess
{
public:
    bool start(const QString &variant = "Corvane II Stage", const QStringList &extra = {})
    {
        m_record = unitDir().filePath("record.jsonl");
        // The record path is the same for each unit of the run, so a leftover file would be
        // counted as this unit's traffic.
        QFile::remove(m_record);
        return presettest::startUnitProcess(
            m_proc, unitSocket(),
            QStringList{"--variant", variant, "--record", m_record, "--catalogue", presettest::catalogueFile()} + extra);
    }

    ~UnitProcess()
    {
        if (VNDevice *d = VNDeviceManager::instance().getCurrentDevice())
            VNDeviceManager::instance().disConnectDevice(d);
        // The condition stays false, so this is a plain wait that lets the disconnect go through
        // while the unit is still there.
        pump([] { return false; }, 30);
        presettest::stopUnitProcess(m_proc);
    }

    static bool connect()
    {
        return pump([] {
            // Asked again on each poll, but only until a device is present.
            if (!VNDeviceManager::instance().getCurrentDevice())
                VNDeviceManager::instance().startScanDevices();
            return VNDeviceManager::instance().getCurrentDevice() != nullptr;
        });
    }

    // Every packet the unit has received so far.
    QList<UnitRecord> records() const
    {
        QList<UnitRecord> out;
        QFile f(m_record);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            // Splitting leaves an empty piece after the last newline, and a line still being
            // written does not parse; both give an empty object and are skipped.
            if (o.isEmpty())
                continue;
            UnitRecord r;
            r.address = o.value("address").toString().toUInt(nullptr, 16);
            r.kind = o.value("kind").toString();
            r.payload = QByteArray::fromHex(o.value("payload").toString().toLatin1());
            r.note = o.value("note").toString();
            out.append(r);
        }
        return out;
    }

    // The start index counts records of every kind, not only writes, so take it from
    // records().size() before the edit.
    QList<UnitRecord> writesSince(qsizetype from) const
    {
        QList<UnitRecord> out;
        const QList<UnitRecord> all = records();
        for (qsizetype i = from; i < all.size(); ++i) {
            if (all[i].kind == QLatin1String("write"))
                out.append(all[i]);
        }
        return out;
    }

    // Writes received since the last call, read incrementally from the record.
    int newWrites()
    {
        QFile f(m_record);
        if (!f.open(QIODevice::ReadOnly) || !f.seek(m_readOffset))
            return 0;
        const QByteArray chunk = f.readAll();
        const qsizetype end = chunk.lastIndexOf('\n');
        if (end < 0)
            return 0;
        // Only whole lines are consumed. With "a\nb\nc" the last newline is at 3, the offset moves
        // on by 4, and "c" is read again on the next call once its line is complete.
        m_readOffset += end + 1;
        int count = 0;
        for (const QByteArray &line : chunk.left(end).split('\n')) {
            // A text match, not a parse: it relies on the record having no blank after the colon.
            if (line.contains("\"kind\":\"write\""))
                ++count;
            // Collected across calls, so refusals() knows only the lines that newWrites() has
            // already read.
            if (line.contains("not applied"))
                m_refusals << QString::fromUtf8(line);
        }
        return count;
    }
    QStringList refusals() const { return m_refusals; }

    // Pulls the unit's cable out and puts it back (the simulated unit takes
    // SIGUSR1 and SIGUSR2 for that); its state lives on in between.
    bool unplug() { return ::kill(pid_t(m_proc.processId()), SIGUSR1) == 0; }
    bool replug() { return ::kill(pid_t(m_proc.processId()), SIGUSR2) == 0; }

private:
    QProcess m_proc;
    QString m_record;
    qint64 m_readOffset = 0;
    QStringList m_refusals;
};

} // namespace edits
