#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

// Batch operations on several presets, one preset at a time: the next step is
// issued only when the unit has acknowledged the previous one, and a step not
// acknowledged within 15 s ends the task.

// The one-shot guard of the step being run. Tests give a manual one.
class BatchStepTimer {
public:
    virtual ~BatchStepTimer() = default;
    virtual void start(int ms, std::function<void()> onFire) = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;
};

class QtBatchStepTimer : public BatchStepTimer {
public:
    QtBatchStepTimer();
    void start(int ms, std::function<void()> onFire) override;
    void stop() override { m_timer.stop(); }
    bool active() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_onFire;
};

// A guard that fires only when the test says so.
class ManualBatchStepTimer : public BatchStepTimer {
public:
    void start(int ms, std::function<void()> onFire) override
    {
        armedMs = ms;
        m_onFire = std::move(onFire);
        ++starts;
    }
    void stop() override { armedMs = 0; }
    bool active() const override { return armedMs > 0; }
    // Lets the armed guard run out.
    void expire()
    {
        if (!active())
            return;
        armedMs = 0;
        if (m_onFire)
            m_onFire();
    }
    int armedMs = 0;
    int starts = 0;

private:
    std::function<void()> m_onFire;
};

// What the tasks do to the world; the defaults talk to the unit and the disk.
struct BatchSteps {
    // Writes file `path` into location; false when it cannot be read or sent.
    std::function<bool(const QString& path, int location)> importFile;
    std::function<void(int location)> deletePreset;
    std::function<void(const QString& style, int location)> setStyle;
    // A deleted location reads "Empty" in the list.
    std::function<void(int location)> markDeleted;
    std::function<void(int index)> requestPreset;
    // 1 uses user IRs, 0 does not, -1 the bytes are no preset.
    std::function<int(const QByteArray& bytes)> usesUserIr;
    std::function<QString(int index)> baseName;
    // The path written, or "" when the write failed.
    std::function<QString(const QString& folder, const QString& base, const QByteArray& bytes)> writeFile;
    // Asks whether presets with user IRs are exported; answer(true) exports them.
    std::function<void(std::function<void(bool)> answer)> askUserIr;
    std::function<std::unique_ptr<BatchStepTimer>()> makeTimer;

    static BatchSteps live();
};

// Device writes (import, delete, style) matched against the unit's operation results.
class VNModelOperate : public QObject {
    Q_OBJECT
public:
    static constexpr int kStepTimeoutMs = 15000;
    static constexpr quint32 kImport = 0x01000001;
    static constexpr quint32 kDelete = 0x05000001;
    static constexpr quint32 kStyle = 0x01010003;
    static constexpr quint32 kInfo = 0x01010000;

    VNModelOperate(QList<int> indexes, quint32 operationId, BatchSteps steps, QObject* parent = nullptr);
    ~VNModelOperate() override;

    QList<int> indexes;
    int step = 0;
    QMap<int, QString> doneSteps;
    int state = 0; // 0 running, 1 finished, -1 timed out
    quint32 operationId;
    QStringList extraPaths; // import: one path per step
    QString extraStyle;     // style: the stored style name

    void startOperate();
    // One operation result reply (address, result, index; little-endian).
    void checkTask(const QByteArray& d);
    bool checkAllDone();
    BatchStepTimer* timer() const { return m_timer.get(); }
    int percent() const;

Q_SIGNALS:
    // Every change of progress, the end and a time-out.
    void fired(VNModelOperate* task);

private:
    void goNext();
    void startTimer();
    void stopTimer();
    void end(int newState);
    void subscribe();
    void unsubscribe();

    BatchSteps m_steps;
    std::unique_ptr<BatchStepTimer> m_timer;
    quint64 m_subscription = 0;
};

// Asks the unit for each preset and writes it into a file of the folder.
class VNModelExport : public QObject {
    Q_OBJECT
public:
    static constexpr int kStepTimeoutMs = 15000;
    enum class IrChoice { psExportIrNone, psExportIrJump, psExportIrContinue };

    VNModelExport(QList<int> indexes, BatchSteps steps, QObject* parent = nullptr);
    ~VNModelExport() override;

    int step = 0;
    QList<int> indexes;
    QMap<int, QString> exportedFiles;
    QString folder;
    bool nothingWritten = true;
    int state = 0;
    IrChoice irChoice = IrChoice::psExportIrNone;
    int failedWrites = 0;
    int writtenFiles = 0;
    bool waitingForAnswer = false;

    void startGetPresets();
    void checkExportTask(int index, const QByteArray& bytes);
    bool checkExportAllDone();
    BatchStepTimer* timer() const { return m_timer.get(); }
    int percent() const;
    // The toast at the end: "Export finished. ", "Export error. " or none.
    QString resultText() const;
    void setAskUserIr(std::function<void(std::function<void(bool)>)> ask) { m_steps.askUserIr = std::move(ask); }

Q_SIGNALS:
    void fired(VNModelExport* task);

private:
    void exportPresetTask(int index, const QString& base, const QByteArray& bytes, bool jumpExport, bool failed);
    void startTimer();
    void stopTimer();
    void unsubscribe();

    BatchSteps m_steps;
    std::unique_ptr<BatchStepTimer> m_timer;
    quint64 m_subscription = 0;
};

// Makes the batch tasks; the steps they use can be replaced by tests.
class VNModelUploadCenter {
public:
    static VNModelUploadCenter& instance();

    int taskCount = 0;
    VNModelOperate* addOperateTask(const QList<int>& indexes, quint32 operationId, QObject* owner);
    VNModelExport* addUploadTask(const QList<int>& indexes, QObject* owner);

    void setSteps(BatchSteps steps) { m_steps = std::move(steps); }
    void resetSteps();
    BatchSteps& steps() { return m_steps; }

private:
    VNModelUploadCenter();
    BatchSteps m_steps;
};
