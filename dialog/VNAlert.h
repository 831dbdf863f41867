#pragma once

#include <QPointer>
#include <functional>

#include "dialog/DialogFrame.h"
#include "vn_components_package/AnimationTimeline.h"
#include "vn_components_package/RouteHost.h"

// A modal alert of the dialog factory: a DialogFrame card on a route of its own
// inside the window. It slides up from below or appears in the middle, and it
// is closed only by its own handle (dismiss), its close cross, or a tap on the
// overlay where that is allowed; never by closing whatever route is on top.
class VNAlert : public DialogFrame {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 400;

    struct Presentation {
        bool slideIn = true;            // from below the window, 400 ms
        bool barrierDismissible = true; // a tap on the overlay closes it
        bool refuseBack = false;        // Escape leaves it open
    };

    VNAlert(int width, const QString& title, bool withClose, QWidget* parent = nullptr);
    ~VNAlert() override;

    // Shows the alert on the route host of the context's window (the root
    // navigator when the context is null). Null when there is no window.
    Route* present(QWidget* context, Presentation how);
    Route* present(QWidget* context) { return present(context, Presentation()); }
    // Closes this alert's own route; does nothing once it has gone.
    void dismiss();

    Route* route() const { return m_route.data(); }
    bool isOpen() const { return !m_route.isNull() && !m_closed; }
    // The entry animation has finished (where buttons stay put for a click).
    bool isSettled() const { return m_settled; }
    // The slide in (null for an alert that appears in place).
    AnimationTimeline* slide() const { return m_slide; }

Q_SIGNALS:
    // The route has gone, whichever way it was closed. Emitted once.
    void closed();

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    QSize boxFor(const QSize& room) const;

    QPointer<Route> m_route;
    QPointer<RouteHost> m_host;
    bool m_settled = false;
    AnimationTimeline* m_slide = nullptr;
    bool m_closed = false;
};
