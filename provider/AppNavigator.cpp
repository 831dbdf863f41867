/*
 * Keeps the window's root RouteHost in a QPointer, so lookups give null once it is destroyed.
 */
#include "provider/AppNavigator.h"

#include "vn_components_package/RouteHost.h"

namespace {
QPointer<RouteHost> g_host;
}

void AppNavigator::setHost(RouteHost* host) { g_host = host; }

RouteHost* AppNavigator::host() { return g_host.data(); }

QWidget* AppNavigator::context() { return g_host ? g_host->surface() : nullptr; }
