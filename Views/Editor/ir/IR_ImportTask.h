#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class VNask;

// The state machine's input record: what the import works through.
struct IRTaskInput {
    QList<int> destinations;
    QStringList names;
    int total = 0;
    int index = 0;
    int sentCount = 0;
};

// One IR import run on the task runner: each picked file is checked, converted
// when the unit cannot take it as it stands, sent as one irImport write and
// resent every 5 s until the unit acknowledges it; the next file leaves only
// after that acknowledgement (or after the user skipped a file). A refused file,
// no acknowledgement within 20 s, or the unit going away ends the run.
class IR_ImportTask : public QObject {
    Q_OBJECT
public:
    static constexpr int kResendMs = 5000;      // nominal, scaled by the link timing
    static constexpr int kMaxResends = 3;       // sends at 0, 5, 10, 15 s; time-out at 20 s
    static constexpr int kNamesWaitMs = 5000;   // the final irNames answer
    static constexpr int kStartDelayMs = 400;   // from "Import" to the runner

    // Runner inputs.
    enum Input { AckInput = 1, EndInput = 2, NamesInput = 253 };

    struct Hooks {
        // Writes one irImport payload; false when no unit is there.
        std::function<bool(const QByteArray& payload)> send;
        // Converts the file at path to 44.1 kHz / 24-bit / mono; answers the
        // converted file's path or "". Runs on a worker thread, one at a time.
        std::function<QString(const QString& path)> convert;
        std::function<void()> requestNames;
        // The per-file error prompt: skip goes on with the next file, stop ends the run.
        std::function<void(const QString& name, std::function<void()> skip, std::function<void()> stop)> fileError;
        // The time-out tip; closing it is expected to close the import dialogs.
        std::function<void()> timedOut;
        // Closes the progress dialog and the IR dialog by their handles.
        std::function<void()> closeDialogs;
        std::function<void()> succeeded;
        std::function<void(double progress, const QString& text)> progress;
        // Tests drive the resend and names timers themselves (fireResendTimer,
        // fireNamesTimer) instead of waiting for them.
        bool manualTimers = false;
    };

    IR_ImportTask(QList<int> destinations, QStringList paths, QList<QByteArray> fileBytes, QStringList names,
                  Hooks hooks, QObject* parent = nullptr);
    ~IR_ImportTask() override;

    // Hands the task to the runner (it starts at once on an empty runner).
    void importIR();

    // The task whose file or names answer is awaited, if any.
    static IR_ImportTask* running();
    // The unit's operation result (address, result, index); true when it
    // acknowledged the file in flight. Late and duplicate ones are ignored.
    bool acknowledge(QByteArrayView operationResult);
    // An irNames notice: ends the run when the task waits for it.
    void irNamesArrived();
    // The unit went away: nothing more is sent and nothing more is shown.
    void cancel();

    enum class Phase { Waiting, Preparing, AwaitingAck, Prompting, AwaitingNames, Done, Aborted };
    Phase phase() const { return m_phase; }
    const IRTaskInput& input() const { return m_input; }
    int sendsOfCurrent() const { return m_sends; }
    int readErrors() const { return m_readErrors; }
    bool succeeded() const { return m_phase == Phase::Done; }

    // Manual timers (tests).
    void fireResendTimer();
    void fireNamesTimer();

    // The picked bytes the unit can take, or why not: empty data is a file error.
    // Direct files are read here; others go through convert first.
    struct Prepared {
        QByteArray data;        // the 8192 IRdata bytes, empty on a fault
        bool needsConversion = false;
    };
    static Prepared prepare(const QByteArray& bytes);
    // The converted file's bytes with any chunks before "fmt " removed, so the
    // format chunk sits at offset 12; then checked as a direct file.
    static QByteArray dataFromConverted(QByteArray converted);

Q_SIGNALS:
    void finished(bool success);

private:
    void StartImportIRTask();
    void FSM_ImportIrActionNowIndex();
    void FSM_ImportIrActionNext();
    void FSM_ImportIrReqIrnameList();
    void finish();
    void FSM_ACTImportIR();
    void beginWith(const QByteArray& data);
    void fileFailed();
    void FSM_ACTImportIR_TimeOut();
    void abort(bool closeDialogs);
    void feed(int input);
    void setProgress();
    void stopTimers();

    QList<int> m_destinations;
    QStringList m_paths;
    QList<QByteArray> m_fileBytes;
    QStringList m_names;
    Hooks m_hooks;
    IRTaskInput m_input;
    std::shared_ptr<VNask> m_task;
    Phase m_phase = Phase::Waiting;

    QTimer m_resendTimer;
    QTimer m_namesTimer;
    QByteArray m_payload;   // the message in flight, resent as it stands
    int m_idnum = -1;
    int m_sends = 0;
    int m_readErrors = 0;
    quint64 m_generation = 0;  // a conversion or a deferred step of an older file finds it changed
    QList<int> m_sentIdnums;   // files sent in this run, to tell a late answer apart
};
