#include "usb_tools/VNReceivePort.h"

#include <QCoreApplication>
#include <QEvent>

#include <atomic>
#include <map>
#include <mutex>

namespace {

std::mutex gPortsLock;
std::map<int64_t, VNReceivePort*>& ports()
{
    static std::map<int64_t, VNReceivePort*> map;
    return map;
}
std::atomic<int64_t> gNextPort{1};

// A wake-up carries no data: the arrays wait in the port's own queue.
const QEvent::Type kDeliverEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

void wake(VNReceivePort* port)
{
    QCoreApplication::postEvent(port, new QEvent(kDeliverEvent));
}

} // namespace

VNReceivePort::VNReceivePort(QObject* parent) : QObject(parent), m_number(gNextPort.fetch_add(1))
{
    std::lock_guard lock(gPortsLock);
    ports()[m_number] = this;
}

VNReceivePort::~VNReceivePort()
{
    close();
}

void VNReceivePort::close()
{
    {
        std::lock_guard lock(gPortsLock);
        ports().erase(m_number);
    }
    {
        std::lock_guard lock(m_queueLock);
        m_queue.clear();
    }
    m_handler = nullptr;
}

bool VNReceivePort::isOpen() const
{
    std::lock_guard lock(gPortsLock);
    return ports().count(m_number) != 0;
}

bool VNReceivePort::post(int64_t portNumber, VNPostedArray array)
{
    // The registry lock keeps the port alive while we queue; a port that is
    // deleted later takes its pending wake-up with it.
    std::lock_guard lock(gPortsLock);
    const auto it = ports().find(portNumber);
    if (it == ports().end())
        return false;
    VNReceivePort* port = it->second;
    bool needsWake = false;
    {
        std::lock_guard queueLock(port->m_queueLock);
        port->m_queue.push_back(std::move(array));
        if (!port->m_wakePending) {
            port->m_wakePending = true;
            needsWake = true;
        }
    }
    if (needsWake)
        wake(port);
    return true;
}

void VNReceivePort::customEvent(QEvent*)
{
    // Only our wake-ups are posted to a port, and a spare one finds an empty
    // queue; the event itself is not read, it only crossed the thread.
    deliverNext();
}

void VNReceivePort::deliverNext()
{
    VNPostedArray array;
    bool more = false;
    {
        std::lock_guard lock(m_queueLock);
        if (m_queue.empty()) {
            m_wakePending = false;
            return;
        }
        array = std::move(m_queue.front());
        m_queue.pop_front();
        more = !m_queue.empty();
        if (!more)
            m_wakePending = false;
    }
    if (more)
        wake(this);
    // A handler may close the port while it runs.
    const Handler handler = m_handler;
    if (handler)
        handler(array);
}
