#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "Views/Connection/ConnectPageController.h"
#include "usb_tools/thirdTools/EventBus/VNEvents.h"

class MainView;
class NotConnectedView;
class Route;
class QTimer;
class UpdateFirmwareView;

// The home page of the window. Shows the view of the current link state: the
// not-connected view (also while connecting, under the loading dialog), the update
// view of a unit in its loader, or the main view of a loaded unit.
class ConnectPage : public QWidget {
    Q_OBJECT
public:
    // What the firmware file flow needs from the device link, so the page stays
    // free of it and tests can stand in for it.
    struct FirmwareHooks {
        std::function<QString()> chooseFile;                        // "" when cancelled
        std::function<bool()> deviceAttached;                       // a unit is still there
        std::function<bool(const QByteArray&)> isDeviceFirmware;    // image fits that unit
        std::function<void(const QString&)> startTransfer;          // pump + transfer
    };

    static constexpr int kResizeDebounceMs = 500;

    explicit ConnectPage(QWidget* parent = nullptr);

    void setFirmwareHooks(FirmwareHooks hooks) { m_hooks = std::move(hooks); }
    void setFileChooser(std::function<QString()> chooser) { m_hooks.chooseFile = std::move(chooser); }

    ConnectionStatus status() const { return m_status; }
    void setStatus(ConnectionStatus status, const QString& deviceName = QString());
    void setProgress(double progress);
    void setFirmwarePathWaiting(bool waiting);
    void setTransferPhase(ConnectPageController::TransferPhase phase);
    // A unit attached that does not answer (its name), or "".
    void setSilentUnit(const QString& deviceName);

    // The file-choice flow of the update view. False when a toast told the user why
    // nothing started (the caller then closes the top route).
    bool updateFirmware();

    // Resize notifications of the window: stores the size 500 ms after the last one.
    void onWindowResize();
    bool resizePending() const;

    QWidget* currentView() const { return m_view; }
    MainView* mainView() const;
    UpdateFirmwareView* updateView() const;
    NotConnectedView* notConnectedView() const;

Q_SIGNALS:
    void tipsClosed();
    void windowSizeStored(const QSize& size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuild();
    void closeFileFlowDialog();

    ConnectionStatus m_status = ConnectionStatus::notConnected;
    QString m_deviceName;
    double m_progress = 0;
    bool m_pathWaiting = false;
    ConnectPageController::TransferPhase m_phase = ConnectPageController::TransferPhase::Idle;
    QString m_silentUnit;
    FirmwareHooks m_hooks;
    QPointer<QWidget> m_view;
    // The spinner of the firmware file flow; a disconnect may already have closed it.
    QPointer<Route> m_fileFlowDialog;
    QTimer* m_resizeTimer;
    QPointer<QWidget> m_watchedWindow;
};
