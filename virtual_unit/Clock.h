#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vu {

// The unit's sense of time, in milliseconds since it started. Delays in fault
// scripts and the heartbeat cut-off are measured on it, so tests either drive
// it by hand or run it faster than the wall clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t nowMs() const = 0;
    // Wall-clock milliseconds until the unit time reaches unitMs (0 when due).
    virtual int64_t realMsUntil(int64_t unitMs) const = 0;
};

// Time that moves only when a test says so.
class ManualClock final : public Clock {
public:
    int64_t nowMs() const override { return now_.load(); }
    int64_t realMsUntil(int64_t unitMs) const override { return unitMs <= nowMs() ? 0 : 5; }
    void advance(int64_t ms) { now_ += ms; }
    void set(int64_t ms) { now_ = ms; }

private:
    std::atomic<int64_t> now_{0};
};

// The wall clock, optionally sped up: scale 10 makes one real millisecond ten
// unit milliseconds.
class ScaledClock final : public Clock {
public:
    explicit ScaledClock(double scale = 1.0) : scale_(scale > 0 ? scale : 1.0) {}
    int64_t nowMs() const override
    {
        const auto real = std::chrono::steady_clock::now() - start_;
        return static_cast<int64_t>(std::chrono::duration<double, std::milli>(real).count() * scale_);
    }
    int64_t realMsUntil(int64_t unitMs) const override
    {
        const int64_t d = unitMs - nowMs();
        return d <= 0 ? 0 : static_cast<int64_t>(d / scale_) + 1;
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    double scale_;
};

}  // namespace vu
