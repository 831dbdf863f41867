/*
 * Lists the system's MIDI ports and opens them through JUCE. Both lists first probe the ALSA
 * sequencer and come back empty when it does not open; opening a port skips the probe and gives
 * null when JUCE fails. An opened input stays silent until start(), then passes complete SysEx
 * messages to its callback until stop(), which is final. An output takes one framed SysEx message
 * per call.
 */
#include "VNJuceMidiBackend.h"

#include <alsa/asoundlib.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "VNLog.h"

namespace {

// ALSA's default handler prints every failed open on standard error; the
// scan opens the sequencer several times a second while the host polls.
void quietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// Whether the ALSA sequencer opens. Without it JUCE finds no ports either, so
// the scan does not ask it. The first answer and every change are told once
// (log and standard error); the polling itself stays quiet.
bool sequencerAvailable()
{
    static std::once_flag quiet;
    // The handler is set for the whole process and must be in place before the first
    // snd_seq_open(), or that failure would already be printed.
    std::call_once(quiet, [] { snd_lib_error_set_handler(&quietAlsaErrors); });
    snd_seq_t* seq = nullptr;
    const int rc = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (rc >= 0)
        snd_seq_close(seq);
    const int now = rc >= 0 ? 1 : 0;
    static std::atomic<int> told{-1};
    // The exchange lets only one of several simultaneous scans see a change. Results 0, 0, 1 give
    // before = -1, 0, 0: a line, silence, a line. A first result of 1 matches neither branch
    // below, so nothing is written.
    const int before = told.exchange(now);
    if (before != now) {
        std::string line;
        if (now == 0)
            line = std::string("no MIDI system is available (the ALSA sequencer does not open: ") + snd_strerror(rc)
                   + "); no unit can be found on MIDI ports until it does. Still looking, quietly.";
        else if (before == 0)
            line = "the ALSA sequencer opens now; looking for units on its ports.";
        if (!line.empty()) {
            writeLog(line);
            std::fprintf(stderr, "VNUSBTools: %s\n", line.c_str());
        }
    }
    return now == 1;
}

std::vector<VNMidiPortInfo> toInfos(const juce::Array<juce::MidiDeviceInfo>& list)
{
    std::vector<VNMidiPortInfo> out;
    out.reserve(static_cast<size_t>(list.size()));
    for (const auto& d : list)
        out.push_back({d.name.toStdString(), d.identifier.toStdString()});
    return out;
}

// An input port that may have failed to open: opened() must be checked before identifier(), which
// uses input_ without a test, while start() and stop() accept a null input_.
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
        // Held while JUCE waits for a running callback, so the callback must not call start() or
        // stop() on this port: it would wait for itself.
        std::lock_guard lock(mutex_);
        // Set under the same lock that start() takes, so a start() arriving late cannot set the
        // port going again.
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
        // The bytes belong to JUCE's message and are valid only during the call; a callback that
        // needs them longer must copy them.
        const std::string id = source != nullptr ? source->getIdentifier().toStdString() : std::string();
        callback_(id, message.getRawData(), static_cast<size_t>(message.getRawDataSize()));
    }

    void handlePartialSysexMessage(juce::MidiInput*, const juce::uint8*, int, double) override {}

    std::mutex mutex_;
    bool stopped_ = false;
    // Declared before input_, so it is ready before the device opens and is destroyed only after
    // the device has closed.
    VNMidiInputCallback callback_;
    std::unique_ptr<juce::MidiInput> input_;
};

class JuceOutput final : public VNMidiOutputPort {
public:
    explicit JuceOutput(std::unique_ptr<juce::MidiOutput> output) : output_(std::move(output)) {}

    std::string identifier() const override { return output_->getIdentifier().toStdString(); }

    bool sendSysEx(const uint8_t* data, size_t length) override
    {
        // The length test comes first because data[length - 1] would read out of bounds for length
        // 0. The shortest message accepted is F0 F7. True means handed to JUCE, which reports no
        // result.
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
    if (!sequencerAvailable())
        return {};
    return toInfos(juce::MidiInput::getAvailableDevices());
}

std::vector<VNMidiPortInfo> VNJuceMidiBackend::outputs()
{
    if (!sequencerAvailable())
        return {};
    return toInfos(juce::MidiOutput::getAvailableDevices());
}

std::unique_ptr<VNMidiInputPort> VNJuceMidiBackend::openInput(const std::string& identifier,
                                                              VNMidiInputCallback callback)
{
    // The device is opened inside the constructor, so failure shows only afterwards; the port is
    // then destroyed here, its stop() finding input_ null.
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
