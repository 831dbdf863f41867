#include "usb_tools/VNReceivePort.h"

#include <QCoreApplication>
#include <QMetaObject>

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
    std::lock_guard lock(gPortsLock);
    ports().erase(m_number);
    m_handler = nullptr;
}

bool VNReceivePort::isOpen() const
{
    std::lock_guard lock(gPortsLock);
    return ports().count(m_number) != 0;
}

bool VNReceivePort::post(int64_t portNumber, VNPostedArray array)
{
    // The lock keeps the port alive until the event is queued; Qt drops queued
    // calls of an object that is deleted before they run.
    std::lock_guard lock(gPortsLock);
    const auto it = ports().find(portNumber);
    if (it == ports().end())
        return false;
    VNReceivePort* port = it->second;
    return QMetaObject::invokeMethod(
        port, [port, a = std::move(array)] { port->deliver(a); }, Qt::QueuedConnection);
}

void VNReceivePort::deliver(const VNPostedArray& array)
{
    // A handler may close the port while it runs.
    const Handler handler = m_handler;
    if (handler)
        handler(array);
}
