#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

#include "vn_components_package/RouteHost.h"

class QTimer;

// A LoadingDialog opened the way every opener opens it, with the time-out the
// dialog itself lacks: when the awaited reply never comes it closes after
// timeoutMs (scaled with the link timing) and runs onTimeout. It closes only
// its own route, whatever else is on top by then.
class WaitDialog : public QObject {
    Q_OBJECT
public:
    explicit WaitDialog(QObject* parent = nullptr);
    ~WaitDialog() override;

    bool open(int timeoutMs, std::function<void()> onTimeout);
    void close();
    bool isOpen() const;
    Route* route() const { return m_route; }

private:
    QPointer<Route> m_route;
    QTimer* m_timer;
    bool m_open = false;
    std::function<void()> m_onTimeout;
};
