/*
 * Keeps one child view for the current link state and replaces it whole when the state or the
 * device name changes. Progress, path waiting, transfer phase and silent unit are stored in the
 * page first and then passed to the live view if it is of the right kind, so a view built later
 * starts with the same values. The page also runs the firmware file choice through its hooks, and
 * watches its window to store the size once resizing has settled.
 */
#include "Views/Connection/ConnectPage.h"

#include <QDebug>
#include <QEvent>
#include <QTimer>

#include "Views/Connection/ConnectPageController.h"
#include "Views/Connection/MainView.h"
#include "Views/Connection/NotConnectedView.h"
#include "Views/Connection/UpdateFirmwareView.h"
#include "Views/Global/Firmware/FirmwareImageCheck.h"
#include "dialog/LoadingDialog.h"
#include "dialog/Toast.h"
#include "provider/AppNavigator.h"
#include "res/AppPreferences.h"
#include "res/VNLocalizations.h"
#include "vn_components_package/RouteHost.h"
#include "vn_components_package/UiLog.h"

ConnectPage::ConnectPage(QWidget* parent)
    : QWidget(parent)
    , m_resizeTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("ConnectPage"));
    m_resizeTimer->setSingleShot(true);
    m_resizeTimer->setInterval(kResizeDebounceMs);
    connect(m_resizeTimer, &QTimer::timeout, this, [this] {
        qCDebug(lcUi) << "窗口大小发生变化，执行操作";
        QWidget* w = window();
        if (!w)
            return;
        // The size is read when the timer fires, so whatever sizes the window passed through
        // before that are not stored.
        const QSize s = w->size();
        AppPreferences::instance().setWindowSize(s.width(), s.height());
        AppPreferences::instance().sync();
        Q_EMIT windowSizeStored(s);
    });
    rebuild();
}

void ConnectPage::setStatus(ConnectionStatus status, const QString& deviceName)
{
    // Compared before the fields are overwritten; a repeated report of the same state keeps the
    // existing view and what the user has open in it.
    const bool changed = status != m_status || deviceName != m_deviceName;
    m_status = status;
    m_deviceName = deviceName;
    if (changed)
        rebuild();
}

void ConnectPage::setProgress(double progress)
{
    m_progress = progress;
    // Null while another view is showing; the stored value then reaches the update view through
    // rebuild().
    if (auto* v = updateView())
        v->setProgress(progress);
}

void ConnectPage::setFirmwarePathWaiting(bool waiting)
{
    m_pathWaiting = waiting;
    if (auto* v = updateView())
        v->setFirmwarePathWaiting(waiting);
}

void ConnectPage::setTransferPhase(ConnectPageController::TransferPhase phase)
{
    m_phase = phase;
    if (auto* v = updateView())
        v->setTransferPhase(phase);
}

void ConnectPage::setSilentUnit(const QString& deviceName)
{
    m_silentUnit = deviceName;
    if (auto* v = notConnectedView())
        v->setSilentUnit(deviceName);
}

MainView* ConnectPage::mainView() const { return qobject_cast<MainView*>(m_view.data()); }
UpdateFirmwareView* ConnectPage::updateView() const { return qobject_cast<UpdateFirmwareView*>(m_view.data()); }
NotConnectedView* ConnectPage::notConnectedView() const { return qobject_cast<NotConnectedView*>(m_view.data()); }

void ConnectPage::rebuild()
{
    if (m_view) {
        // Hidden at once because deleteLater() leaves the old view alive until the event loop runs
        // again, which also lets a signal of that view lead here without destroying its sender.
        m_view->hide();
        m_view->deleteLater();
    }
    QWidget* v = nullptr;
    switch (m_status) {
    case ConnectionStatus::connected: {
        auto* main = new MainView(m_deviceName, this);
        connect(main, &MainView::tipsClosed, this, &ConnectPage::tipsClosed);
        v = main;
        break;
    }
    case ConnectionStatus::connected_Firmware: {
        auto* up = new UpdateFirmwareView(m_deviceName, this);
        up->setProgress(m_progress);
        up->setFirmwarePathWaiting(m_pathWaiting);
        up->setTransferPhase(m_phase);
        // A false return leaves the flow's spinner open, so it is closed here; on true,
        // updateFirmware() has already closed it.
        connect(up, &UpdateFirmwareView::firmwareUpdateRequested, this, [this] {
            if (!updateFirmware())
                closeFileFlowDialog();
        });
        v = up;
        break;
    }
    default: {
        auto* none = new NotConnectedView(this);
        none->setSilentUnit(m_silentUnit);
        v = none;
        break;
    }
    }
    m_view = v;
    // No layout manages the view, so it gets its geometry by hand here and in resizeEvent(); a
    // child added to a visible parent also stays hidden until shown.
    v->setGeometry(rect());
    v->show();
}

void ConnectPage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (m_view)
        m_view->setGeometry(rect());
}

bool ConnectPage::updateFirmware()
{
    m_fileFlowDialog = LoadingDialog::open();
    // An unset chooser counts as a cancel: the path is empty, and the flow ends with true and no
    // toast.
    const QString path = m_hooks.chooseFile ? m_hooks.chooseFile() : QString();
    if (path.isEmpty()) {
        closeFileFlowDialog();
        return true;
    }
    // The file is read whole now: one that vanished or cannot be read is refused here,
    // not by the transfer; the controller judges and sends these very bytes.
    QByteArray bytes;
    const FirmwareImageCheck::Read read = FirmwareImageCheck::readImage(path, &bytes);
    if (read != FirmwareImageCheck::Read::Ok || !FirmwareImageCheck::hasBinSuffix(path)) {
        // A failed read decides the message first; NotBin is reported only for a file that was
        // read but lacks the suffix.
        const auto why = read != FirmwareImageCheck::Read::Ok
                             ? FirmwareImageCheck::judge(path, read, bytes, QString(), true)
                             : FirmwareImageCheck::Refusal::NotBin;
        ExToast::showErrorToast(vnTr(FirmwareImageCheck::refusalText(why)));
        return false;
    }
    // The unit may have gone while the file dialog was open.
    if (!m_hooks.deviceAttached || !m_hooks.deviceAttached() || !m_hooks.isDeviceFirmware ||
        !m_hooks.isDeviceFirmware(bytes)) {
        // An unset hook refuses as well, and the image is compared only once a unit is known to be
        // attached.
        ExToast::showErrorToast(vnTr(QStringLiteral("The firmware file is not compatible with your device. ")));
        return false;
    }
    if (m_hooks.startTransfer) {
        // Handed on held: the transfer sends these bytes, not whatever the file holds later.
        const QString held = FirmwareImageCheck::hold(bytes, QString());
        // If hold() returns nothing, the chosen path itself is handed on.
        m_hooks.startTransfer(held.isEmpty() ? path : held);
    }
    closeFileFlowDialog();
    return true;
}

void ConnectPage::closeFileFlowDialog()
{
    // Only the flow's own spinner: the unit may have gone and come back while the
    // file dialog was open, and the new connection's dialog is then on top.
    Route* route = m_fileFlowDialog.data();
    // Cleared before the removal, so a second call finds null and removes nothing; the pointer is
    // also null if the route is already destroyed.
    m_fileFlowDialog.clear();
    RouteHost* host = AppNavigator::host();
    if (route && host)
        host->remove(route);
}

void ConnectPage::onWindowResize()
{
    if (m_resizeTimer->isActive())
        qCDebug(lcUi) << "窗口大小发生变化,重复执行";
    // Starting a running timer restarts it: resizes at 0, 200 and 400 ms give one store at about
    // 900 ms.
    m_resizeTimer->start();
}

bool ConnectPage::resizePending() const { return m_resizeTimer->isActive(); }

void ConnectPage::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    QWidget* w = window();
    if (w && w != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        // The top-level window can change if the page is reparented, so the filter moves with it;
        // showing again in the same window installs nothing new.
        m_watchedWindow = w;
        w->installEventFilter(this);
    }
}

bool ConnectPage::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is only observed; the event still goes on to the window.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        onWindowResize();
    return QWidget::eventFilter(watched, event);
}
