#pragma once

class QWidget;
class RouteHost;

// The route host that a pop-up opened from `origin` belongs on: the one inside the
// origin's own window, else the application's root navigator.
RouteHost* popupHostFor(QWidget* origin);
