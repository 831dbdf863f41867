/*
 * Lists MIDI ports and opens them by the identifiers found in those lists; opening returns null
 * when the port cannot be opened.
 */
#pragma once

#include "VNMidiBackend.h"

// The system's MIDI ports, through JUCE.
class VNJuceMidiBackend : public VNMidiBackend {
public:
    std::vector<VNMidiPortInfo> inputs() override;
    std::vector<VNMidiPortInfo> outputs() override;
    std::unique_ptr<VNMidiInputPort> openInput(const std::string& identifier, VNMidiInputCallback callback) override;
    std::unique_ptr<VNMidiOutputPort> openOutput(const std::string& identifier) override;
};
