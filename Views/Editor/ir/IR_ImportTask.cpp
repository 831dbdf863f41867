/*
 * Sends a list of IR wave files to the unit one at a time, waiting for the answer to each before
 * going on, and finally asks for the refreshed name list. The steps are states of a task in the
 * shared runner: a file is prepared, on a worker thread if it needs converting, then sent, and its
 * answer or a skip is fed back as the input that starts the next. m_phase tells which event the
 * run is waiting for, so events that come at another time are ignored. m_generation is raised
 * whenever a step is started or given up, which makes older callbacks void. A run ends through
 * finish, abort or cancel, and each of them emits finished.
 */
#include "Views/Editor/ir/IR_ImportTask.h"

#include "vn_components_package/UiLog.h"
#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QThread>

#include "Views/Editor/ir/IrImportMessage.h"
#include "Views/Editor/ir/IrPickRules.h"
#include "Views/Editor/ir/IrWavReader.h"
#include "model/MessageAddress.h"
#include "model/files/VNUserFile.h"
#include "model/task/VNask.h"
#include "model/task/VNaskMangager.h"
#include "usb_tools/VNLinkTiming.h"

namespace {

// Set when the runner starts the first step, not at construction, so a run still waiting in the
// queue does not show up here. The QPointer turns null if the task is deleted.
QPointer<IR_ImportTask>& current()
{
    static QPointer<IR_ImportTask> task;
    return task;
}

// Each byte passes through quint8 first, because a plain char of 0x80 or more could be negative
// and would fill the upper bits. FF FF FF FF gives -1. The caller makes sure four bytes exist at
// the offset.
qint32 le32(QByteArrayView b, qsizetype at)
{
    return qint32(quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
                  | quint32(quint8(b[at + 3])) << 24);
}

// The library converts into one fixed file: conversions and the reading of
// their result never overlap, also across runs.
QMutex& conversionLock()
{
    static QMutex lock;
    return lock;
}

}  // namespace

IR_ImportTask::IR_ImportTask(QList<int> destinations, QStringList paths, QList<QByteArray> fileBytes,
                             QStringList names, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_destinations(std::move(destinations))
    , m_paths(std::move(paths))
    , m_fileBytes(std::move(fileBytes))
    , m_names(std::move(names))
    , m_hooks(std::move(hooks))
{
    // The resend timer repeats, as one file may be sent several times; the wait for the names runs
    // out only once.
    m_resendTimer.setInterval(VNLinkTiming::ms(kResendMs));
    connect(&m_resendTimer, &QTimer::timeout, this, &IR_ImportTask::fireResendTimer);
    m_namesTimer.setSingleShot(true);
    m_namesTimer.setInterval(VNLinkTiming::ms(kNamesWaitMs));
    connect(&m_namesTimer, &QTimer::timeout, this, &IR_ImportTask::fireNamesTimer);
}

IR_ImportTask::~IR_ImportTask()
{
    // Another run may have taken the place by now, and its entry must stay.
    if (current() == this)
        current() = nullptr;
}

IR_ImportTask* IR_ImportTask::running() { return current().data(); }

// Begins with fresh counters, so index is 0. Four paths with only three names import three files.
void IR_ImportTask::importIR()
{
    m_input = IRTaskInput{};
    m_input.destinations = m_destinations;
    m_input.names = m_names;
    // Every list has one entry per file; a shorter one would be read past its end.
    m_input.total = int(std::min({m_paths.size(), m_fileBytes.size(), m_names.size(), m_destinations.size()}));
    StartImportIRTask();
}

// The path is state 0 to 1 on start, 1 to 1 for each further file, 1 to 2 after the last one, and
// 2 to the end once the names are in. The callbacks hold a QPointer, since the runner shares
// ownership of the task and may keep it longer than this object lives.
void IR_ImportTask::StartImportIRTask()
{
    auto task = std::make_shared<VNask>();
    QPointer<IR_ImportTask> self(this);
    auto act = [self](void (IR_ImportTask::*fn)()) {
        return [self, fn](std::any&) {
            if (self)
                (self.data()->*fn)();
        };
    };
    task->AddRunCallBack(0, VNask::kStartInput, act(&IR_ImportTask::FSM_ImportIrActionNowIndex), 1);
    task->AddRunCallBack(1, AckInput, act(&IR_ImportTask::FSM_ImportIrActionNext), 1);
    task->AddRunCallBack(1, EndInput, act(&IR_ImportTask::FSM_ImportIrReqIrnameList), 2);
    task->AddRunCallBack(2, NamesInput, act(&IR_ImportTask::finish), VNask::kEndState);
    m_task = task;
    VNaskMangager& runner = VNaskMangager::instance();
    runner.AddNewTask(task);
    // Started here only when it is the one running; a task waiting behind
    // another is started by the runner when that one ends.
    if (runner.head() == task)
        runner.InputEvent(VNask::kStartInput);
}

// The runner passes an input to the task at its head, so without this check a waiting or finished
// run would drive somebody else's task.
void IR_ImportTask::feed(int input)
{
    VNaskMangager& runner = VNaskMangager::instance();
    if (m_task && runner.head() == m_task)
        runner.InputEvent(input);
}

// index counts the files already dealt with: one of four gives 0.25 and "1/4". An empty list
// reports nothing, which also avoids dividing by zero.
void IR_ImportTask::setProgress()
{
    if (m_hooks.progress && m_input.total > 0)
        m_hooks.progress(double(m_input.index) / m_input.total,
                         QStringLiteral("%1/%2").arg(m_input.index).arg(m_input.total));
}

void IR_ImportTask::FSM_ImportIrActionNowIndex()
{
    current() = this;
    setProgress();
    if (m_input.total <= 0) {
        feed(EndInput);
        return;
    }
    FSM_ACTImportIR();
}

// Reached for accepted and for skipped files alike. With three files, the third answer raises
// index from 2 to 3 and ends the loop.
void IR_ImportTask::FSM_ImportIrActionNext()
{
    stopTimers();
    ++m_input.index;
    if (m_input.index >= m_input.total) {
        feed(EndInput);
        return;
    }
    FSM_ACTImportIR();
    setProgress();
}

void IR_ImportTask::FSM_ImportIrReqIrnameList()
{
    stopTimers();
    // The phase is set before the request goes out, because irNamesArrived drops an answer that
    // finds any other phase.
    m_phase = Phase::AwaitingNames;
    if (!m_hooks.manualTimers)
        m_namesTimer.start();
    if (m_hooks.requestNames)
        m_hooks.requestNames();
}

// Reaching this point counts as success even if some files were skipped on the way. The progress
// value goes back to 0 while its text keeps the final count.
void IR_ImportTask::finish()
{
    stopTimers();
    m_phase = Phase::Done;
    if (current() == this)
        current() = nullptr;
    if (m_hooks.progress)
        m_hooks.progress(0.0, QStringLiteral("%1/%2").arg(m_input.index).arg(m_input.total));
    if (m_hooks.closeDialogs)
        m_hooks.closeDialogs();
    if (m_hooks.succeeded)
        m_hooks.succeeded();
    Q_EMIT finished(true);
}

// There are three outcomes: no RIFF/WAVE header leaves the data empty, which the caller treats as
// a failed file; a format the unit does not take directly asks for conversion; anything else
// yields the wave data.
IR_ImportTask::Prepared IR_ImportTask::prepare(const QByteArray& bytes)
{
    Prepared p;
    const auto h = IrWavReader::getFileWavHdr(bytes);
    if (!h || h->riffId != "RIFF" || h->formType != "WAVE")
        return p;
    if (!IrWavReader::isDirect(*h)) {
        p.needsConversion = true;
        return p;
    }
    p.data = IrWavReader::getWavData(bytes);
    return p;
}

// Drops whatever stands between the 12-byte RIFF head and the "fmt " chunk. If "fmt " is found at
// 48, bytes 12 to 47 go and it moves to 12. An empty result means the file is unusable.
QByteArray IR_ImportTask::dataFromConverted(QByteArray converted)
{
    for (qsizetype i = 12; i + 4 <= converted.size(); ++i) {
        if (QByteArrayView(converted).sliced(i, 4) == QByteArrayView("fmt ")) {
            if (i > 12)
                converted.remove(12, i - 12);
            break;
        }
    }
    // The converted file must itself be what the unit takes.
    const auto h = IrWavReader::getFileWavHdr(converted);
    if (!h || !IrWavReader::isDirect(*h))
        return {};
    return IrWavReader::getWavData(converted);
}

void IR_ImportTask::FSM_ACTImportIR()
{
    m_phase = Phase::Preparing;
    // If this step gets number 4 and a cancel raises the counter to 5, the delayed call and the
    // worker's result both see the mismatch and do nothing.
    const quint64 generation = ++m_generation;
    const int index = m_input.index;
    // A later turn of the event loop, so the runner's step has returned first.
    QTimer::singleShot(0, this, [this, generation, index] {
        if (generation != m_generation || m_phase != Phase::Preparing)
            return;
        const Prepared p = prepare(m_fileBytes.value(index));
        if (!p.needsConversion) {
            if (p.data.isEmpty())
                qCDebug(lcUi).noquote() << "[IR]read wav file[" + m_names.value(index) + "] failed, empty.";
            beginWith(p.data);
            return;
        }
        // The worker touches only these shared values and its own copies of path and hook, never
        // the task, which may be deleted while it runs. The results are read after the thread has
        // finished, so they need no lock of their own.
        auto converted = std::make_shared<QByteArray>();
        auto readFailed = std::make_shared<bool>(false);
        const QString path = m_paths.value(index);
        const auto convert = m_hooks.convert;
        QThread* worker = QThread::create([converted, readFailed, path, convert] {
            QMutexLocker lock(&conversionLock());
            const QString out = convert ? convert(path) : QString();
            QByteArray bytes;
            const vnfile::ReadStatus s = VNUserFile::read(out, IrPickRules::kMaxFileBytes, &bytes);
            // Removed even when the read failed, so a later conversion that writes nothing cannot
            // pick up this result.
            if (!out.isEmpty() && QFile::exists(out))
                QFile::remove(out);
            if (s != vnfile::ReadStatus::Ok) {
                qCDebug(lcUi).noquote() << "readByteError: " + QString::fromUtf8(vnfile::describe(s));
                *readFailed = true;
                return;
            }
            *converted = IR_ImportTask::dataFromConverted(bytes);
        });
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        // With this as context, the handler runs in the task's thread and is dropped if the task
        // is gone.
        connect(worker, &QThread::finished, this, [this, generation, index, converted, readFailed] {
            if (generation != m_generation || m_phase != Phase::Preparing)
                return;
            if (*readFailed) {
                ++m_readErrors;
                m_fileBytes[index] = QByteArray();
            }
            if (converted->isEmpty())
                qCDebug(lcUi).noquote() << "[IR]read wav file[" + m_names.value(index) + "] failed, empty.";
            beginWith(*converted);
        });
        worker->start();
    });
}

// Direct and converted files meet here. Empty data or a message that could not be built goes to
// the error prompt instead of the unit.
void IR_ImportTask::beginWith(const QByteArray& data)
{
    const int index = m_input.index;
    const int slot = m_input.destinations.value(index, -1);
    m_payload = data.isEmpty() ? QByteArray() : IrImportMessage::build(slot, m_names.value(index), data);
    if (m_payload.isEmpty()) {
        fileFailed();
        return;
    }
    m_idnum = slot + IrImportMessage::kFirstUserIr;
    m_sends = 1;
    // The phase changes before the send, since acknowledge refuses answers in any other phase.
    // sentCount counts files; resends do not raise it.
    m_phase = Phase::AwaitingAck;
    ++m_input.sentCount;
    if (m_hooks.send)
        m_hooks.send(m_payload);
    if (!m_hooks.manualTimers)
        m_resendTimer.start();
}

// Hands the decision to the fileError hook through two callbacks, which may be called much later.
// Only the first call counts: it changes the phase, so a second one, or one after a cancel, does
// nothing. Without a hook the run stops.
void IR_ImportTask::fileFailed()
{
    stopTimers();
    m_phase = Phase::Prompting;
    const quint64 generation = ++m_generation;
    QPointer<IR_ImportTask> self(this);
    auto stillAsking = [self, generation] {
        return self && self->m_generation == generation && self->m_phase == Phase::Prompting;
    };
    auto skip = [self, stillAsking] {
        if (stillAsking()) {
            self->m_phase = Phase::Preparing;
            self->feed(AckInput);
        }
    };
    auto stop = [self, stillAsking] {
        if (stillAsking())
            self->abort(true);
    };
    if (m_hooks.fileError)
        m_hooks.fileError(m_names.value(m_input.index), skip, stop);
    else
        stop();
}

// Returns true only if the packet answered the file now waiting. It starts with three
// little-endian 32-bit words: address, result and index.
bool IR_ImportTask::acknowledge(QByteArrayView b)
{
    if (b.size() < 12 || le32(b, 0) != qint32(MessageAddress::irImport))
        return false;
    if (m_phase != Phase::AwaitingAck)
        return false;  // late: its file is done already
    const int result = le32(b, 4);
    const int index = le32(b, 8);
    const int slot = m_idnum - IrImportMessage::kFirstUserIr;
    // The unit answers with the idnum it received. A slot number is taken too,
    // unless it is also the idnum of a file this run sent before: an answer to
    // that one arriving late must not pass for this file's.
    const bool bySlot = index == slot && !m_sentIdnums.contains(slot);
    if (index != m_idnum && !bySlot)
        return false;
    stopTimers();
    // Noted for refused files too, as a repeated answer to those can also come late.
    m_sentIdnums.append(m_idnum);
    if (result != 1) {
        fileFailed();
        return true;
    }
    // Leaving AwaitingAck before feeding the input keeps a duplicate answer from advancing the run
    // twice.
    m_phase = Phase::Preparing;
    feed(AckInput);
    return true;
}

void IR_ImportTask::irNamesArrived()
{
    if (m_phase == Phase::AwaitingNames)
        feed(NamesInput);
}

void IR_ImportTask::fireResendTimer()
{
    if (m_phase != Phase::AwaitingAck)
        return;
    // m_sends includes the first send. With kMaxResends at 3, the first three ticks send again and
    // the fourth gives up, so the last copy also gets a full interval.
    if (m_sends < kMaxResends + 1) {
        ++m_sends;
        if (m_hooks.send)
            m_hooks.send(m_payload);
        return;
    }
    FSM_ACTImportIR_TimeOut();
}

void IR_ImportTask::fireNamesTimer()
{
    // The files are in the unit; only the refreshed names are late. The run
    // ends as if they had come, and the lists catch up when they do.
    if (m_phase == Phase::AwaitingNames)
        feed(NamesInput);
}

void IR_ImportTask::FSM_ACTImportIR_TimeOut()
{
    stopTimers();
    // The dialogs stay open here; the timedOut hook is called after finished(false) has gone out.
    abort(false);
    if (m_hooks.timedOut)
        m_hooks.timedOut();
}

void IR_ImportTask::abort(bool closeDialogs)
{
    ++m_generation;
    // The names are asked for again so the lists show what did arrive; the run
    // itself is over, so that answer finishes nothing.
    feed(EndInput);
    stopTimers();
    m_phase = Phase::Aborted;
    if (current() == this)
        current() = nullptr;
    VNaskMangager::instance().cancelalltask();
    m_task.reset();
    if (closeDialogs && m_hooks.closeDialogs)
        m_hooks.closeDialogs();
    Q_EMIT finished(false);
}

// Unlike abort, this does not ask for the names again. Calling it on a run that has already ended
// has no effect, so finished is not emitted twice.
void IR_ImportTask::cancel()
{
    if (m_phase == Phase::Done || m_phase == Phase::Aborted)
        return;
    ++m_generation;
    stopTimers();
    m_phase = Phase::Aborted;
    if (current() == this)
        current() = nullptr;
    if (m_task && VNaskMangager::instance().head() == m_task)
        VNaskMangager::instance().cancelalltask();
    m_task.reset();
    if (m_hooks.closeDialogs)
        m_hooks.closeDialogs();
    Q_EMIT finished(false);
}

// Stopping an idle timer does nothing, so callers need not know which of the two is running.
void IR_ImportTask::stopTimers()
{
    m_resendTimer.stop();
    m_namesTimer.stop();
}
