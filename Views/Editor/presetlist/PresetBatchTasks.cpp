/*
 * Runs preset imports, deletes, style changes and exports as chains of single steps driven by
 * events from the global bus. A task subscribes when it is built; its start method arms a guard
 * timer and issues the first request, and a matching reply records the result, advances step and
 * issues the next one. State leaves 0 once, for 1 or -1, and replies that come later are ignored.
 * Effects on the unit, the preset list and the disk go through a set of functions that the centre
 * copies into the task it makes.
 */
#include "Views/Editor/presetlist/PresetBatchTasks.h"

#include "model/files/VNPresetFiles.h"
#include "model/preset/PresetByteReader.h"
#include "model/preset/PresetLayout.h"
#include "model/preset/UnitLayout.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include "usb_tools/VNDevice.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

QtBatchStepTimer::QtBatchStepTimer()
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (m_onFire)
            m_onFire();
    });
}

void QtBatchStepTimer::start(int ms, std::function<void()> onFire)
{
    // The callback is replaced before the timer is armed, so a restart drops the earlier callback
    // along with the earlier deadline.
    m_onFire = std::move(onFire);
    // The guard judges the unit unresponsive: it runs on the time scale of the
    // link's other such waits, so a unit slowed down by a loaded machine is not
    // taken for one that never answers.
    m_timer.start(VNLinkTiming::deadlineMs(ms));
}

// Leaves askUserIr empty, since that question needs a dialog; an export whose caller sets none
// skips the presets that use user IRs. The control is looked up at each call, not when the set is
// built.
BatchSteps BatchSteps::live()
{
    BatchSteps s;
    auto control = []() -> VNModelPresetControl& { return VNModelPresetControl::sharedInstance(); };
    s.importFile = [](const QString& path, int location) { return VNPresetFiles::importPreset(path, location); };
    s.deletePreset = [control](int location) { control().deletePreset(location); };
    s.setStyle = [control](const QString& style, int location) { control().patchBindStyle(style, location); };
    s.markDeleted = [control](int location) {
        auto& list = control().presetList;
        // The list may have changed size since the delete was sent, so a location outside it is
        // ignored.
        if (location < 0 || location >= list.size())
            return;
        list[location].name = QStringLiteral("Empty");
        list[location].patchType.clear();
        list[location].author.clear();
        list[location].info.clear();
    };
    s.requestPreset = [control](int index) { control().requestPresetExportWithIndex(index); };
    s.usesUserIr = [](const QByteArray& bytes) {
        // A private copy of the capacities: exported data never changes what
        // the editor knows of the unit.
        PresetLayout layout = UnitLayout::current();
        VNModelPreset preset(layout);
        if (preset.readData(bytes, layout) != VNModelPreset::ParseResult::Ok)
            return -1;
        return preset.isUserIRPreset() ? 1 : 0;
    };
    s.baseName = [control](int index) {
        const auto& list = control().presetList;
        // An index outside the list gives an empty name, and a missing device an empty device
        // name; the base name is still built from what is left.
        const QString name = index >= 0 && index < list.size() ? list.at(index).name : QString();
        VNDevice* device = VNDeviceManager::instance().getCurrentDevice();
        return VNPresetFiles::presetBaseName(index, name, device ? device->name() : QString());
    };
    s.writeFile = [](const QString& folder, const QString& base, const QByteArray& bytes) {
        return VNPresetFiles::exportToFolder(folder, base, QStringLiteral("prst"), bytes);
    };
    s.makeTimer = [] { return std::make_unique<QtBatchStepTimer>(); };
    return s;
}

// ---- VNModelOperate ---------------------------------------------------------

VNModelOperate::VNModelOperate(QList<int> indexes_, quint32 operationId_, BatchSteps steps, QObject* parent)
    : QObject(parent)
    , indexes(std::move(indexes_))
    , operationId(operationId_)
    , m_steps(std::move(steps))
    , m_timer(m_steps.makeTimer ? m_steps.makeTimer() : std::make_unique<QtBatchStepTimer>())
{
    subscribe();
}

VNModelOperate::~VNModelOperate() { unsubscribe(); }

void VNModelOperate::subscribe()
{
    // Results on the bus are not addressed to one task, so every task sees them all and checkTask
    // picks out its own.
    m_subscription = GlobalEventBus::instance().on<VNOperateEvent>(this, [this](const VNOperateEvent& e) {
        if (state != 0 || checkAllDone())
            return;
        checkTask(QByteArray(reinterpret_cast<const char*>(e.data.data()), static_cast<qsizetype>(e.data.size())));
    });
}

void VNModelOperate::unsubscribe()
{
    // The handle is zeroed as it is cancelled, so the destructor can call this again after the
    // task has ended without cancelling twice.
    if (m_subscription)
        GlobalEventBus::instance().cancel(std::exchange(m_subscription, 0));
}

void VNModelOperate::startOperate()
{
    if (state != 0)
        return;
    step = 0;
    if (indexes.isEmpty()) {
        end(1);
        return;
    }
    // The guard is armed before the step runs because a failing import ends the task inside
    // goNext. In the other order the guard would be started after end() had stopped it.
    startTimer();
    goNext();
}

void VNModelOperate::goNext()
{
    if (step < 0 || step >= indexes.size())
        return;
    const int location = indexes.at(step);
    switch (operationId) {
    case kImport: {
        // Paths pair with steps, not with locations: with indexes {7, 3}, step 1 writes the second
        // path into location 3. A missing path reads as an empty string.
        const QString path = extraPaths.value(step);
        // A file that cannot be read or sent is never acknowledged: end now
        // rather than after the whole guard time.
        if (!m_steps.importFile || !m_steps.importFile(path, location))
            end(-1);
        break;
    }
    case kDelete:
        if (m_steps.deletePreset)
            m_steps.deletePreset(location);
        break;
    case kStyle:
        if (m_steps.setStyle)
            m_steps.setStyle(extraStyle, location);
        break;
    default: end(-1); break;
    }
}

void VNModelOperate::startTimer()
{
    m_timer->start(kStepTimeoutMs, [this] {
        if (state == 0)
            end(-1);
    });
}

void VNModelOperate::stopTimer() { m_timer->stop(); }

// The state is set and the subscription dropped before the signal, so a slot sees the final state.
// The first call wins; a later one neither changes the state nor signals again.
void VNModelOperate::end(int newState)
{
    if (state != 0)
        return;
    state = newState;
    stopTimer();
    unsubscribe();
    Q_EMIT fired(this);
}

void VNModelOperate::checkTask(const QByteArray& d)
{
    // Eight bytes hold the address and the result, the least a reply needs to be judged.
    if (state != 0 || d.size() < 8 || step >= indexes.size())
        return;
    PresetByteReader r(d);
    const quint32 a = static_cast<quint32>(r.i32());
    const int result = r.i32();
    // A style change is also acknowledged under the kInfo address; import and delete accept only
    // their own.
    if (a != operationId && !(a == kInfo && operationId == kStyle))
        return;
    // A result other than 1 does not end the task: the step stays open and the guard keeps running
    // until a good reply or the time-out.
    if (result != 1)
        return;
    // The index is compared only when the reply carries one. With indexes {4, 9} at step 1, a
    // 12-byte reply for 4 is dropped and one for 9 counts, while an 8-byte reply counts for
    // whichever step is open.
    if (d.size() >= 12) {
        const int index = r.i32();
        if (index != indexes.at(step))
            return;
    }
    if (a == kDelete && m_steps.markDeleted)
        m_steps.markDeleted(indexes.at(step));
    // Keyed by step rather than by preset, so a location listed twice still counts as two finished
    // steps.
    doneSteps.insert(step, QStringLiteral("done"));
    ++step;
    stopTimer();
    if (checkAllDone()) {
        unsubscribe();
        Q_EMIT fired(this);
        return;
    }
    startTimer();
    goNext();
    // goNext may have ended the task, and end() has then signalled already; the test avoids a
    // second signal for the same change.
    if (state == 0)
        Q_EMIT fired(this);
}

bool VNModelOperate::checkAllDone()
{
    if (state == 1)
        return true;
    // Asking also performs the change to finished and stops the guard, but emits nothing; the
    // caller has to signal.
    if (state == 0 && doneSteps.size() == indexes.size()) {
        state = 1;
        stopTimer();
        return true;
    }
    return false;
}

int VNModelOperate::percent() const
{
    // Whole percent, rounded down: 2 of 3 steps give 200 / 3 = 66.
    return indexes.isEmpty() ? 100 : static_cast<int>(doneSteps.size() * 100 / indexes.size());
}

// ---- VNModelExport ----------------------------------------------------------

VNModelExport::VNModelExport(QList<int> indexes_, BatchSteps steps, QObject* parent)
    : QObject(parent)
    , indexes(std::move(indexes_))
    , m_steps(std::move(steps))
    , m_timer(m_steps.makeTimer ? m_steps.makeTimer() : std::make_unique<QtBatchStepTimer>())
{
    m_subscription = GlobalEventBus::instance().on<VNPresetExportEvent>(this, [this](const VNPresetExportEvent& e) {
        if (checkExportAllDone())
            return;
        checkExportTask(e.index,
                        QByteArray(reinterpret_cast<const char*>(e.data.data()), static_cast<qsizetype>(e.data.size())));
    });
}

VNModelExport::~VNModelExport() { unsubscribe(); }

void VNModelExport::unsubscribe()
{
    if (m_subscription)
        GlobalEventBus::instance().cancel(std::exchange(m_subscription, 0));
}

void VNModelExport::startGetPresets()
{
    irChoice = IrChoice::psExportIrNone;
    step = 0;
    if (indexes.isEmpty()) {
        checkExportAllDone();
        Q_EMIT fired(this);
        return;
    }
    if (m_steps.requestPreset)
        m_steps.requestPreset(indexes.at(0));
    startTimer();
}

void VNModelExport::startTimer()
{
    m_timer->start(kStepTimeoutMs, [this] {
        if (state != 0)
            return;
        state = -1;
        unsubscribe();
        Q_EMIT fired(this);
    });
}

void VNModelExport::stopTimer() { m_timer->stop(); }

void VNModelExport::checkExportTask(int index, const QByteArray& bytes)
{
    // A reply for another preset, or a repeated one while the user is being asked, is dropped, so
    // the question is not put twice for one step.
    if (state != 0 || waitingForAnswer || step >= indexes.size() || index != indexes.at(step))
        return;
    const QString base = m_steps.baseName ? m_steps.baseName(index) : QString::number(index);
    const int ir = m_steps.usesUserIr ? m_steps.usesUserIr(bytes) : 0;
    if (ir < 0) {
        // Data that is no preset would make a file nobody can import.
        exportPresetTask(index, base, bytes, true, true);
        return;
    }
    if (ir == 0) {
        exportPresetTask(index, base, bytes, false, false);
        return;
    }
    // An answer given earlier in this run holds for the later presets with user IRs, so the user
    // is asked at most once per run.
    switch (irChoice) {
    case IrChoice::psExportIrJump: exportPresetTask(index, base, bytes, true, false); return;
    case IrChoice::psExportIrContinue: exportPresetTask(index, base, bytes, false, false); return;
    case IrChoice::psExportIrNone: break;
    }
    // The guard measures the unit, not the user: left running, it would end the export while the
    // question is open.
    stopTimer();
    waitingForAnswer = true;
    QPointer<VNModelExport> self(this);
    auto answer = [self, index, base, bytes](bool exportThem) {
        // The task may be deleted before the answer comes, hence the guarded pointer; a second
        // answer finds the flag cleared and does nothing.
        if (!self || !self->waitingForAnswer)
            return;
        self->waitingForAnswer = false;
        self->irChoice = exportThem ? IrChoice::psExportIrContinue : IrChoice::psExportIrJump;
        self->exportPresetTask(index, base, bytes, !exportThem, false);
    };
    if (m_steps.askUserIr)
        m_steps.askUserIr(answer);
    else
        answer(false);
}

void VNModelExport::exportPresetTask(int index, const QString& base, const QByteArray& bytes, bool jumpExport,
                                     bool failed)
{
    if (state != 0)
        return;
    QString file;
    if (failed) {
        ++failedWrites;
    } else if (!jumpExport) {
        // Cleared before the write is tried, so it turns false even if the write fails;
        // writtenFiles counts the successes.
        nothingWritten = false;
        file = m_steps.writeFile ? m_steps.writeFile(folder, base, bytes) : QString();
        if (file.isEmpty())
            ++failedWrites;
        else
            ++writtenFiles;
    }
    // Skipped and failed presets are recorded too, under the path they would have had, such as
    // "/out/A.prst" for folder "/out" and base "A". An entry therefore does not prove that the
    // file exists.
    if (file.isEmpty())
        file = folder + QLatin1Char('/') + base + QStringLiteral(".prst");
    exportedFiles.insert(index, file);
    ++step;
    stopTimer();
    if (checkExportAllDone()) {
        unsubscribe();
        Q_EMIT fired(this);
        return;
    }
    if (m_steps.requestPreset)
        m_steps.requestPreset(indexes.at(step));
    startTimer();
    Q_EMIT fired(this);
}

bool VNModelExport::checkExportAllDone()
{
    if (state == 1)
        return true;
    if (state == 0 && exportedFiles.size() >= indexes.size() && step >= indexes.size()) {
        state = 1;
        irChoice = IrChoice::psExportIrNone;
        stopTimer();
        return true;
    }
    return false;
}

int VNModelExport::percent() const
{
    return indexes.isEmpty() ? 100 : static_cast<int>(step * 100 / indexes.size());
}

QString VNModelExport::resultText() const
{
    if (state != 1)
        return {};
    // One failure outweighs any number of written files. If every preset was skipped, both counts
    // are 0 and the text is empty.
    if (failedWrites > 0)
        return QStringLiteral("Export error. ");
    if (writtenFiles > 0)
        return QStringLiteral("Export finished. ");
    return {};
}

// ---- VNModelUploadCenter ----------------------------------------------------

VNModelUploadCenter::VNModelUploadCenter()
    : m_steps(BatchSteps::live())
{
}

VNModelUploadCenter& VNModelUploadCenter::instance()
{
    static VNModelUploadCenter center;
    return center;
}

void VNModelUploadCenter::resetSteps() { m_steps = BatchSteps::live(); }

VNModelOperate* VNModelUploadCenter::addOperateTask(const QList<int>& indexes, quint32 operationId, QObject* owner)
{
    ++taskCount;
    // The task gets its own copy of the steps, so replacing them later leaves running tasks alone.
    // The owner becomes its QObject parent and deletes it if it is still alive.
    return new VNModelOperate(indexes, operationId, m_steps, owner);
}

VNModelExport* VNModelUploadCenter::addUploadTask(const QList<int>& indexes, QObject* owner)
{
    ++taskCount;
    return new VNModelExport(indexes, m_steps, owner);
}
