/*
 * Puts a single-shot timer beside a loading dialog's route; whichever ends first, the route or the
 * timer, puts an end to the other.
 */
#include "Views/Global/WaitDialog.h"

#include <QTimer>

#include "dialog/LoadingDialog.h"
#include "provider/AppNavigator.h"
#include "usb_tools/VNLinkTiming.h"
#include "vn_components_package/RouteHost.h"

WaitDialog::WaitDialog(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Closing comes first, so the callback finds isOpen false and may open the dialog again.
        // It runs from a copy because such an open replaces m_onTimeout.
        close();
        if (const auto fn = m_onTimeout)
            fn();
    });
}

WaitDialog::~WaitDialog() { close(); }

bool WaitDialog::open(int timeoutMs, std::function<void()> onTimeout)
{
    // A second open keeps the running timer and the first callback; the new arguments are dropped.
    if (isOpen())
        return true;
    m_route = LoadingDialog::open();
    if (!m_route)
        return false;
    m_onTimeout = std::move(onTimeout);
    m_open = true;
    connect(m_route, &Route::closed, this, [this] {
        m_open = false;
        m_timer->stop();
    });
    m_timer->start(VNLinkTiming::ms(timeoutMs));
    return true;
}

void WaitDialog::close()
{
    m_timer->stop();
    if (m_route)
        if (RouteHost* host = AppNavigator::host())
            host->remove(m_route);
    m_route = nullptr;
    m_open = false;
}

bool WaitDialog::isOpen() const { return m_open && m_route; }
