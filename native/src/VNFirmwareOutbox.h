#pragma once

#include <deque>
#include <functional>
#include <mutex>

// What an update driver decided to send or report, emitted outside its state
// lock in the order the decisions were taken. Push while holding the driver's
// lock; drain after releasing it. One thread emits at a time; a push made from
// inside an emission (a peer that answers at once) is emitted by the loop that
// is already running, so nothing recurses and nothing overtakes.
class VNFirmwareOutbox {
public:
    void push(std::function<void()> action);
    void drain();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> items_;
    bool draining_ = false;
};
