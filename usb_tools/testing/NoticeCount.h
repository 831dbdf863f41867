#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QtGlobal>

#include <map>

#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "usb_tools/thirdTools/EventBus/VNEvents.h"

// Counts the message notices delivered on the bus, by address, from the moment
// it is made: every reply of the unit (a write's confirmation, a value it
// reports) comes as one, so a test waits for "the confirmation is in" as a
// count instead of a fixed time.
class NoticeCount : public QObject
{
public:
    NoticeCount()
    {
        GlobalEventBus::instance().on<VNMessageNoticeEvent>(
            this, [this](const VNMessageNoticeEvent& e) { ++m_counts[e.address]; });
    }
    int operator()(qint32 address) const
    {
        const auto it = m_counts.find(address);
        return it == m_counts.end() ? 0 : it->second;
    }

private:
    std::map<qint32, int> m_counts;
};

// True once every event fired on the bus has been delivered; the events posted
// meanwhile (repaints a delivery asked for, deferred calls) are handled too.
inline bool busDelivered()
{
    if (GlobalEventBus::instance().pendingCount() != 0)
        return false;
    QCoreApplication::sendPostedEvents();
    return GlobalEventBus::instance().pendingCount() == 0;
}
