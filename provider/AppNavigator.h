#pragma once

#include <QPointer>

class RouteHost;
class QWidget;

// The root navigator of the window (what dialogs and toasts open on when the code
// opening them has no view of its own). Set by the application root once it is built.
class AppNavigator {
public:
    static void setHost(RouteHost* host);
    static RouteHost* host();

    // The window's content area; only valid once the root exists.
    static QWidget* context();
};
