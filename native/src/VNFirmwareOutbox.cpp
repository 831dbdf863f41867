#include "VNFirmwareOutbox.h"

void VNFirmwareOutbox::push(std::function<void()> action)
{
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(action));
}

void VNFirmwareOutbox::drain()
{
    std::unique_lock lock(mutex_);
    if (draining_)
        return;
    draining_ = true;
    while (!items_.empty()) {
        auto action = std::move(items_.front());
        items_.pop_front();
        lock.unlock();
        try {
            if (action)
                action();
        } catch (...) {
            // A failing sink must not stop the queue or leave it marked busy.
        }
        lock.lock();
    }
    draining_ = false;
}
