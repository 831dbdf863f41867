/*
 * Ties one unit's MIDI ports, packet queue, receiver and optional update driver into an object
 * that several threads use. Queued packets wait until timerCallback(0) pumps them out through
 * sendSysEx(), which direct frames use at once. Incoming messages are filtered and then, depending
 * on mode_, go straight to the driver or through the receiver, whose results are posted to the
 * host or handed to the driver. Separate mutexes guard queue, output, input and driver; the mode
 * and the host hooks are atomics.
 */
#include "VNMIDIDevice.h"

#include <cstdio>
#include <utility>

#include "VNFraming.h"
#include "VNHostPoster.h"
#include "VNLog.h"

// With a backend, both ports are tried even when the first fails, and either failure sets
// openStatus_ to -1. A port that did open stays open until stopDevice().
VNMIDIDevice::VNMIDIDevice(std::shared_ptr<VNMidiBackend> backend, const std::string& inputIdentifier,
                           const std::string& outputIdentifier, const std::string& deviceType)
    : backend_(std::move(backend)), deviceType_(deviceType), receiver_(VNPacketReceiver::isChunkedType(deviceType))
{
    if (backend_ == nullptr) {
        openStatus_ = -1;
        return;
    }
    output_ = backend_->openOutput(outputIdentifier);
    if (output_ != nullptr) {
        outputIdentifier_ = outputIdentifier;
        writeLog("deviceMidiOutput startBackgroundThread");
    } else {
        openStatus_ = -1;
    }
    input_ = backend_->openInput(inputIdentifier, [this](const std::string& source, const uint8_t* data, size_t n) {
        handleIncomingMidiMessage(source, data, n);
    });
    if (input_ != nullptr) {
        inputIdentifier_ = inputIdentifier;
    } else {
        openStatus_ = -1;
    }
}

VNMIDIDevice::~VNMIDIDevice()
{
    // Runs while the members still exist: the input callback captured this, so deliveries must
    // have ended before the first member is destroyed.
    stopDevice();
}

void VNMIDIDevice::installHostHooks(const HostHooks& hooks)
{
    onData_.store(hooks.onData);
    onQueueEvent_.store(hooks.onQueueEvent);
    onState_.store(hooks.onState);
}

void VNMIDIDevice::setSendPort(int64_t port)
{
    sendPort_.store(port);
}

void VNMIDIDevice::setProgressHook(int64_t onProgress)
{
    // The value goes in before the flag, so a thread that sees the flag also sees the hook. A hook
    // of 0 still counts as installed.
    onProgress_.store(onProgress);
    progressInstalled_.store(true);
}

bool VNMIDIDevice::hasProgressHook() const
{
    return progressInstalled_.load();
}

void VNMIDIDevice::start()
{
    std::lock_guard lock(inputMutex_);
    if (input_ != nullptr) {
        input_->start();
        writeLog("deviceMidiInput stop and start");
    }
}

void VNMIDIDevice::stopDevice()
{
    // The input goes first: once its stop() returns no delivery runs, so
    // nothing on the input thread can touch what follows.
    std::unique_ptr<VNMidiInputPort> input;
    {
        // The ports are taken out under their locks but stopped without them: stop() may wait for
        // a delivery that is itself calling sendSysEx(), and holding outputMutex_ there would
        // deadlock.
        std::lock_guard lock(inputMutex_);
        input = std::move(input_);
    }
    std::unique_ptr<VNMidiOutputPort> output;
    {
        std::lock_guard lock(outputMutex_);
        output = std::move(output_);
    }
    if (input == nullptr && output == nullptr)
        return;
    writeLog("stopDevice");
    if (input != nullptr) {
        writeLog("Stop_DelInDevice");
        input->stop();
        input.reset();
    }
    if (output != nullptr) {
        writeLog("Stop_DelOutDevice");
        output.reset();
    }
    std::lock_guard lock(queueMutex_);
    queue_.clear();
}

// ---- Modes and update drivers ----------------------------------------------

bool VNMIDIDevice::setMode(DeviceMode mode)
{
    // A failed exchange reloads current and the rule is tested again, so another thread's change
    // in between is respected. BootUpdate to FirmwareUpdate is refused; going through Normal
    // works.
    DeviceMode current = mode_.load();
    do {
        if (current != DeviceMode::Normal && mode != DeviceMode::Normal && current != mode)
            return false;
    } while (!mode_.compare_exchange_weak(current, mode));
    return true;
}

void VNMIDIDevice::setUpdateDriver(std::unique_ptr<VNUpdateDriver> driver)
{
    setUpdateDriver(std::shared_ptr<VNUpdateDriver>(std::move(driver)));
}

void VNMIDIDevice::setUpdateDriver(std::shared_ptr<VNUpdateDriver> driver)
{
    // Declared outside the locked block, so a driver losing its last owner is destroyed after
    // driverMutex_ is released.
    std::shared_ptr<VNUpdateDriver> old;
    {
        std::lock_guard lock(driverMutex_);
        old = std::exchange(driver_, std::move(driver));
    }
    // old may still be in use on the input thread; its last owner ends it.
}

std::shared_ptr<VNUpdateDriver> VNMIDIDevice::getUpdateDriver() const
{
    std::lock_guard lock(driverMutex_);
    // The copy keeps the driver alive for the caller, even if another thread replaces it
    // meanwhile.
    return driver_;
}

bool VNMIDIDevice::sendSysEx(const uint8_t* data, size_t length)
{
    // Held during the send, so stopDevice() can't take the port away halfway through a message.
    std::lock_guard lock(outputMutex_);
    if (output_ == nullptr || data == nullptr || length == 0)
        return false;
    return output_->sendSysEx(data, length);
}

bool VNMIDIDevice::hasOutput() const
{
    std::lock_guard lock(outputMutex_);
    return output_ != nullptr;
}

void VNMIDIDevice::postProgress(int32_t status, int32_t done, int32_t total, int32_t source)
{
    if (!progressInstalled_.load())
        return;
    VNHostPoster::postProgress(sendPort_.load(), onProgress_.load(), handle(), status, done, total, source);
}

// ---- Sending ----------------------------------------------------------------

bool VNMIDIDevice::useCompression(int32_t id) const
{
    return !VNFraming::isSpecialId(static_cast<uint32_t>(id)) && compress_.load();
}

int32_t VNMIDIDevice::queueMessage(int32_t id, std::vector<uint8_t> bytes, int32_t flag)
{
    // A flag of 0x0205 splits into kind 5 and 2 target bytes. The message is built before
    // queueMutex_ is taken, so a timer tick doesn't wait for it.
    auto message = VNMIDIMessage::create(id, std::move(bytes), static_cast<uint8_t>(flag & 0xFF),
                                         useCompression(id), static_cast<uint8_t>((flag >> 8) & 0xFF));
    writeLog("VNMIDIMessage-----1");
    if (message == nullptr) {
        writeLog("packet too long for the link, refused: address " + std::to_string(static_cast<uint32_t>(id)));
        return -1;
    }
    std::lock_guard lock(queueMutex_);
    return queue_.queueMessage(std::move(message));
}

int32_t VNMIDIDevice::sendDirectFrame(int32_t id, const uint8_t* data, size_t length)
{
    // Goes around the queue, so it can overtake packets that still wait there.
    const auto frame = VNFraming::buildDirectFrame(static_cast<uint32_t>(id), data, length, 0);
    return sendSysEx(frame) ? 0 : -1;
}

void VNMIDIDevice::timerCallback(int type)
{
    const DeviceMode mode = mode_.load();
    if (type == 0) {
        if (mode != DeviceMode::Normal)
            return;
        // sendSysEx() takes outputMutex_ inside this lock, so the order is queue, then output;
        // taking them the other way round elsewhere could deadlock. The lock covers sendBuffer_
        // too.
        std::lock_guard lock(queueMutex_);
        queue_.pump([this](const std::vector<uint8_t>& chunk) { sendSysEx(chunk); }, sendBuffer_);
        return;
    }
    if (type == 2 || (type == 1 && mode == DeviceMode::BootUpdate)) {
        if (auto driver = getUpdateDriver())
            driver->tick(type);
    }
}

size_t VNMIDIDevice::queueSize() const
{
    std::lock_guard lock(queueMutex_);
    return queue_.size();
}

size_t VNMIDIDevice::queueState(size_t& unsent) const
{
    std::lock_guard lock(queueMutex_);
    unsent = queue_.unsent();
    return queue_.size();
}

bool VNMIDIDevice::queueTimerRunning() const
{
    std::lock_guard lock(queueMutex_);
    return queue_.running();
}

void VNMIDIDevice::setQueueEventObserver(VNSendQueue::EventFn observer)
{
    std::lock_guard lock(queueMutex_);
    queue_.setEventHook(std::move(observer));
}

// ---- Receiving ----------------------------------------------------------------

void VNMIDIDevice::handleIncomingMidiMessage(const std::string& sourceIdentifier, const uint8_t* data, size_t length)
{
    writeLog("handleIncomingMidiMessage");
    if (data == nullptr || length <= 4 || !VNPacketReceiver::passesPrefixTest(data, length))
        return;
    if (sourceIdentifier != inputIdentifier_)
        return;

    // Read once, so one message is handled under one mode even if setMode() runs meanwhile.
    const DeviceMode mode = mode_.load();
    if (mode == DeviceMode::FirmwareUpdate) {
        if (auto driver = getUpdateDriver())
            driver->onIncoming(data, length);
        return;
    }

    const auto r = receiver_.feed(data, length, compress_.load());
    switch (r.kind) {
    case VNPacketReceiver::Result::None:
        break;
    case VNPacketReceiver::Result::Data:
        reciveMidiData(r.id, r.data, r.length, r.flag);
        break;
    case VNPacketReceiver::Result::Special:
        // Boot replies mean something only to a running boot-pack update.
        if (mode == DeviceMode::BootUpdate) {
            // In BootUpdate without a driver the packet falls through to the log line below.
            if (auto driver = getUpdateDriver()) {
                driver->onSpecialPacket(r.id, r.data, r.length);
                break;
            }
        }
        writeLog("boot reply outside an update dropped: " + std::to_string(r.id));
        break;
    }
}

void VNMIDIDevice::reciveMidiData(uint32_t id, const uint8_t* bytes, size_t count, int32_t flag)
{
    writeLog("reciveMidiData-----");
    if (consoleLinesWanted()) {
        std::fputs("\n incoming: ", stdout);
        std::fflush(stdout);
    }
    lastReceived_.assign(bytes, bytes + count);
    VNHostPoster::postData(sendPort_.load(), onData_.load(), handle(), id, lastReceived_.data(), lastReceived_.size(),
                           flag);
}

void VNMIDIDevice::postState(int32_t state)
{
    // Loaded once, so the test and the post use the same value.
    const int64_t onState = onState_.load();
    if (onState == 0)
        return;
    VNHostPoster::postState(sendPort_.load(), onState, handle(), state);
}
