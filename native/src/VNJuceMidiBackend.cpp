#include "VNJuceMidiBackend.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <mutex>

namespace {

std::vector<VNMidiPortInfo> toInfos(const juce::Array<juce::MidiDeviceInfo>& list)
{
    std::vector<VNMidiPortInfo> out;
    out.reserve(static_cast<size_t>(list.size()));
    for (const auto& d : list)
        out.push_back({d.name.toStdString(), d.identifier.toStdString()});
    return out;
}

class JuceInput final : public VNMidiInputPort, private juce::MidiInputCallback {
public:
    JuceInput(const std::string& identifier, VNMidiInputCallback callback)
        : callback_(std::move(callback)),
          input_(juce::MidiInput::openDevice(juce::String::fromUTF8(identifier.c_str()), this))
    {
    }
    ~JuceInput() override { stop(); }

    bool opened() const { return input_ != nullptr; }
    std::string identifier() const override { return input_->getIdentifier().toStdString(); }

    void start() override
    {
        std::lock_guard lock(mutex_);
        if (input_ != nullptr && !stopped_)
            input_->start();
    }

    void stop() override
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        // JUCE's stop() waits for the callback in progress.
        if (input_ != nullptr)
            input_->stop();
    }

private:
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        if (!message.isSysEx())
            return;
        const std::string id = source != nullptr ? source->getIdentifier().toStdString() : std::string();
        callback_(id, message.getRawData(), static_cast<size_t>(message.getRawDataSize()));
    }

    void handlePartialSysexMessage(juce::MidiInput*, const juce::uint8*, int, double) override {}

    std::mutex mutex_;
    bool stopped_ = false;
    VNMidiInputCallback callback_;
    std::unique_ptr<juce::MidiInput> input_;
};

class JuceOutput final : public VNMidiOutputPort {
public:
    explicit JuceOutput(std::unique_ptr<juce::MidiOutput> output) : output_(std::move(output)) {}

    std::string identifier() const override { return output_->getIdentifier().toStdString(); }

    bool sendSysEx(const uint8_t* data, size_t length) override
    {
        if (length < 2 || data[0] != 0xF0 || data[length - 1] != 0xF7)
            return false;
        output_->sendMessageNow(juce::MidiMessage(data, static_cast<int>(length)));
        return true;
    }

private:
    std::unique_ptr<juce::MidiOutput> output_;
};

}  // namespace

std::vector<VNMidiPortInfo> VNJuceMidiBackend::inputs()
{
    return toInfos(juce::MidiInput::getAvailableDevices());
}

std::vector<VNMidiPortInfo> VNJuceMidiBackend::outputs()
{
    return toInfos(juce::MidiOutput::getAvailableDevices());
}

std::unique_ptr<VNMidiInputPort> VNJuceMidiBackend::openInput(const std::string& identifier,
                                                              VNMidiInputCallback callback)
{
    auto in = std::make_unique<JuceInput>(identifier, std::move(callback));
    if (!in->opened())
        return nullptr;
    return in;
}

std::unique_ptr<VNMidiOutputPort> VNJuceMidiBackend::openOutput(const std::string& identifier)
{
    auto out = juce::MidiOutput::openDevice(juce::String::fromUTF8(identifier.c_str()));
    if (out == nullptr)
        return nullptr;
    return std::make_unique<JuceOutput>(std::move(out));
}
