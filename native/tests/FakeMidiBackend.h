/*
 * Stands in for the system's MIDI layer with in-memory port lists, a record of sent messages and a
 * count of open ports. Opening an input registers its callback in listeners under the port
 * identifier. deliver() then calls that callback on the calling thread, but only between start()
 * and stop(). Outputs append what they are given to sentMessages. Two locks split the state: mutex
 * guards the lists, the sent messages and the count, and deliverMutex guards the listeners. The
 * port objects keep a raw pointer to the backend, so the backend must outlive them.
 */
#pragma once

// A MIDI system made of plain lists, for driving a device without ports.
// deliver() plays the system's input thread: call it from any thread.

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "VNMidiBackend.h"

class FakeMidiBackend : public VNMidiBackend {
public:
    std::vector<VNMidiPortInfo> inputList;
    std::vector<VNMidiPortInfo> outputList;
    // Identifiers whose opening returns null, for inputs and outputs alike. A refused open leaves
    // openPorts unchanged.
    std::set<std::string> failingPorts;

    std::vector<VNMidiPortInfo> inputs() override
    {
        std::lock_guard lock(mutex);
        return inputList;
    }
    std::vector<VNMidiPortInfo> outputs() override
    {
        std::lock_guard lock(mutex);
        return outputList;
    }

    std::unique_ptr<VNMidiInputPort> openInput(const std::string& id, VNMidiInputCallback callback) override
    {
        std::lock_guard lock(mutex);
        if (failingPorts.count(id) != 0)
            return nullptr;
        // Counted here and taken back in the port's destructor, so openPortCount() returns to 0
        // only when each opened port object has been destroyed.
        ++openPorts;
        return std::make_unique<Input>(this, id, std::move(callback));
    }

    std::unique_ptr<VNMidiOutputPort> openOutput(const std::string& id) override
    {
        std::lock_guard lock(mutex);
        if (failingPorts.count(id) != 0)
            return nullptr;
        ++openPorts;
        return std::make_unique<Output>(this, id);
    }

    // Delivers one message as the input with this identifier would; the
    // source given to the device may differ (another port of the same name).
    void deliver(const std::string& inputId, const std::vector<uint8_t>& message, const std::string& source = {})
    {
        // Held for the whole callback, so a stop() from another thread waits until a running
        // delivery has ended.
        std::lock_guard lock(deliverMutex);
        auto it = listeners.find(inputId);
        if (it == listeners.end() || !it->second.started)
            return;
        it->second.callback(source.empty() ? inputId : source, message.data(), message.size());
    }

    // Returns a copy made under the lock, so the caller can compare it while other threads go on
    // sending.
    std::vector<std::vector<uint8_t>> sent()
    {
        std::lock_guard lock(mutex);
        return sentMessages;
    }
    void clearSent()
    {
        std::lock_guard lock(mutex);
        sentMessages.clear();
    }
    int openPortCount()
    {
        std::lock_guard lock(mutex);
        return openPorts;
    }
    bool inputStarted(const std::string& id)
    {
        std::lock_guard lock(deliverMutex);
        auto it = listeners.find(id);
        return it != listeners.end() && it->second.started;
    }
    void removeInput(const std::string& id)
    {
        std::lock_guard lock(mutex);
        inputList.erase(std::remove_if(inputList.begin(), inputList.end(),
                                       [&](const VNMidiPortInfo& p) { return p.identifier == id; }),
                        inputList.end());
    }

private:
    struct Listener {
        VNMidiInputCallback callback;
        bool started = false;
    };

    class Input : public VNMidiInputPort {
    public:
        Input(FakeMidiBackend* b, std::string id, VNMidiInputCallback cb) : backend_(b), id_(std::move(id))
        {
            std::lock_guard lock(backend_->deliverMutex);
            // Registered but not started: messages delivered before start() are dropped, not kept
            // for later.
            backend_->listeners[id_] = Listener{std::move(cb), false};
        }
        ~Input() override
        {
            // Unregisters first, so no delivery can reach the callback once the port is gone.
            // stop() has released deliverMutex by the time mutex is taken.
            stop();
            std::lock_guard lock(backend_->mutex);
            --backend_->openPorts;
        }
        std::string identifier() const override { return id_; }
        void start() override
        {
            std::lock_guard lock(backend_->deliverMutex);
            auto it = backend_->listeners.find(id_);
            if (it != backend_->listeners.end())
                it->second.started = true;
        }
        // Erases the listener instead of clearing its flag, so a later start() on the same object
        // finds nothing and has no effect. A second stop() is harmless, as erasing an absent key
        // does nothing.
        void stop() override
        {
            std::lock_guard lock(backend_->deliverMutex);
            backend_->listeners.erase(id_);
        }

    private:
        FakeMidiBackend* backend_;
        std::string id_;
    };

    class Output : public VNMidiOutputPort {
    public:
        Output(FakeMidiBackend* b, std::string id) : backend_(b), id_(std::move(id)) {}
        ~Output() override
        {
            std::lock_guard lock(backend_->mutex);
            --backend_->openPorts;
        }
        std::string identifier() const override { return id_; }
        bool sendSysEx(const uint8_t* data, size_t length) override
        {
            std::lock_guard lock(backend_->mutex);
            backend_->sentMessages.emplace_back(data, data + length);
            return true;
        }

    private:
        FakeMidiBackend* backend_;
        std::string id_;
    };

    std::mutex mutex;
    // Recursive so that a callback running inside deliver() can call back into methods such as
    // inputStarted() on the same thread without deadlock.
    std::recursive_mutex deliverMutex;
    std::map<std::string, Listener> listeners;
    std::vector<std::vector<uint8_t>> sentMessages;
    int openPorts = 0;
};
