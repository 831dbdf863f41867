#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

#include "usb_tools/thirdTools/EventBus/VNEvents.h"

class QTimer;

// The connection page's logic, without any widget: turns a freshly connected
// unit into a loaded one by the start-up chain of requests, recognises a unit
// that answers from its update loader and starts a waiting firmware transfer
// there, follows the transfer, starts the heartbeat, and cleans up when the
// unit goes away. The page's views listen to the signals and show what they say.
//
// Each step of the chain waits a limited time for its reply and asks again a
// fixed number of times; after the last attempt the loading dialog closes, the
// time-out text shows and the connection is dropped, so the next scan tries
// again from the start.
//
// Wiring by the page: statusChanged/progressChanged/firmwarePathChanged feed
// the page's view state; showLoadingDialog/closeLoadingDialog the modal
// spinner; closeRoutesAboveFirst the route host; showTimeoutText and showToast
// a toast of the (translated) text; clearCopyData the effect chain's copy
// buffer; clearPresetSearch the preset list's search text. The update view's
// file flow uses deviceAttached, isDeviceFirmware and startFirmwareTransfer.
class ConnectPageController : public QObject
{
    Q_OBJECT

public:
    // What the controller asks of the preset model; tests may stand in for it.
    struct Services
    {
        std::function<void()> requestSoftState;
        std::function<void()> requestCurretIndex;
        std::function<void()> requesetCurretScene;
        std::function<void()> startLoadPresetList;
        std::function<void()> requestFirwareVersion;
        std::function<void()> requestDrumSettings;
        std::function<void()> requestPersetStar;
        std::function<void()> requestUserIrNameList;
        std::function<void()> requestAlgTimes;
        std::function<bool()> presetListEmpty;
        // The preset model's part of the disconnect clean-up.
        std::function<void()> resetForDisconnect;
    };
    static Services presetControlServices();

    // Nominal periods, scaled by VNLinkTiming like every period of the link.
    static constexpr int kChainStepTimeoutMs = 5000;
    static constexpr int kChainResends = 2;
    // The poll counter value after which the chain starts (the fifth tick).
    static constexpr int kPollsBeforeChain = 3;

    static QString timeoutText() { return QStringLiteral("Connection Timeout"); }
    static QString fileCheckText() { return QStringLiteral("Please check the file you want to update and try again. "); }
    static QString incompatibleText() { return QStringLiteral("The firmware file is not compatible with your device. "); }
    static QString noDeviceText() { return QStringLiteral("No Device Connected"); }
    static QString transferFailedText() { return QStringLiteral("Firmware update failed."); }
    // Shown as "...%1." with the version the unit reports after the update.
    static QString transferDoneText() { return QStringLiteral("Firmware update complete. The unit now runs %1."); }

    // Where a firmware transfer stands, for the update view.
    enum class TransferPhase {
        Idle,     // none started on this connection
        Waiting,  // started, or no packet acknowledged for a while: waiting for the unit
        Sending,  // packets are being acknowledged
        Failed,   // ended without the unit taking the image; it stays in its loader
        Finished  // the unit took the image and restarts
    };
    // No acknowledged packet for this long (scaled) shows the wait again.
    static constexpr int kStallMs = 3000;

    explicit ConnectPageController(QObject* parent = nullptr);
    ConnectPageController(Services services, QObject* parent = nullptr);
    ~ConnectPageController() override;

    // Subscribes to the bus and starts the device scan.
    void initState();
    // Notices and progress are acted on only while the page is shown.
    void setShown(bool shown) { m_shown = shown; }
    // Overrides the scaled step time-out with a fixed one in milliseconds
    // (0 goes back to the scaled nominal value). For tests.
    void setChainStepTimeoutOverride(int ms) { m_stepTimeoutOverrideMs = ms; }

    ConnectionStatus status() const { return m_status; }
    double progress() const { return m_progress; }
    bool loaded() const { return m_loaded; }
    bool loadingDialogShown() const { return m_loadingShown; }
    bool firmwarePathWaiting() const { return !m_firmwarePath.isEmpty(); }
    QString firmwarePath() const { return m_firmwarePath; }
    bool chainRunning() const { return m_chainActive; }
    TransferPhase transferPhase() const { return m_phase; }
    // A unit that was connected but answered nothing before the chain gave up;
    // empty once a unit answers or after a clean disconnect of one that did.
    QString silentUnit() const { return m_silentUnit; }
    // The address the chain waits for, or 0.
    int32_t expectedReply() const { return m_expected; }

    // For the update view's own "Firmware Update" flow.
    bool deviceAttached() const;
    bool isDeviceFirmware(const QByteArray& fileBytes) const;
    enum class FirmwareStart { Started, NoDevice, NotAnImage, Incompatible, Refused };
    // Reads a firmware file whole; false for one that cannot be read, is far too
    // large to be an image, or is not named ".bin".
    static bool readFirmwareFile(const QString& path, QByteArray* bytes);
    // Checks the file against the unit that is attached now and starts the
    // transfer of the checked bytes; every refusal is told as a toast. A held
    // image (handed over by the firmware page) is sent as it was checked.
    FirmwareStart startFirmwareTransfer(const QString& path);

Q_SIGNALS:
    void statusChanged(ConnectionStatus status);
    void progressChanged(double progress);
    void firmwarePathChanged(bool waiting);
    void showLoadingDialog();
    void closeLoadingDialog();
    // Close every route above the first (dialogs and pushed pages).
    void closeRoutesAboveFirst();
    void showTimeoutText(const QString& text);
    // A failure notice (untranslated key).
    void showToast(const QString& text);
    // A success notice, already translated.
    void showSuccessToast(const QString& text);
    void transferPhaseChanged(ConnectPageController::TransferPhase phase);
    // A downloaded image waits for a unit of the variant now connected (loaded
    // or in its loader): the page offers it.
    void keptFirmwareReady();
    // A unit is attached but does not answer (name), or "" once that is over.
    void silentUnitChanged(const QString& deviceName);
    // The effect chain's copy buffer and the preset list's search text.
    void clearCopyData();
    void clearPresetSearch();

private:
    void onStateChange(const VNDeviceStateChangeEvent& e);
    void onNotice(const VNMessageNoticeEvent& e);
    void onProcess(const VNMessageProcessEvent& e);
    void onJumpFirmware(const VNJumpFirmwareEvent& e);

    void setStatus(ConnectionStatus status);
    void setProgress(double progress);
    void pollTick();
    void stopPoll();
    void startChain();
    void expect(int32_t address, std::function<void()> resend);
    // One step of the chain while it loads: ask for the next part, and when the
    // reply was the awaited one, wait for that part (asking again on a time-out).
    void advance(bool awaited, const std::function<void()>& request, int32_t next);
    void stepTimedOut();
    void stopChain();
    void finishChain();
    void closeLoading();
    void enterFirmwareMode();
    void disconnectCleanup();
    void stopFirmwarePump();
    void setPhase(TransferPhase phase);
    void setSilentUnit(const QString& name);
    void offerKeptFirmware();

    Services m_services;
    ConnectionStatus m_status = ConnectionStatus::notConnected;
    double m_progress = 0;
    bool m_loaded = false;
    bool m_shown = true;
    bool m_started = false;
    bool m_loadingShown = false;
    QString m_firmwarePath;
    TransferPhase m_phase = TransferPhase::Idle;
    QTimer* m_stallTimer = nullptr;
    // Set when a transfer finished: the next loaded connection names the version.
    bool m_announceVersion = false;
    bool m_answered = false;
    bool m_droppingSilent = false;
    QString m_silentUnit;
    QString m_firmwareVersion;

    QTimer* m_pollTimer = nullptr;
    int m_pollCount = 0;

    bool m_chainActive = false;
    QTimer* m_stepTimer = nullptr;
    int32_t m_expected = 0;
    std::function<void()> m_resend;
    int m_attempts = 0;
    int m_stepTimeoutOverrideMs = 0;

    int stepTimeoutMs() const;
};
