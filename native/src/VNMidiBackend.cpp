/*
 * Picks the backend from VNUSBTOOLS_LOOPBACK, read afresh at each call; an empty value counts as
 * unset and gives the JUCE ports.
 */
#include "VNMidiBackend.h"

#include <cstdlib>

#include "VNJuceMidiBackend.h"
#include "VNLog.h"
#include "VNLoopbackMidiBackend.h"

std::shared_ptr<VNMidiBackend> makeDefaultMidiBackend()
{
    const char* path = std::getenv("VNUSBTOOLS_LOOPBACK");
    if (path != nullptr && path[0] != '\0') {
        writeLog(std::string("MIDI over the loopback link at ") + path);
        return std::make_shared<VNLoopbackMidiBackend>(path);
    }
    return std::make_shared<VNJuceMidiBackend>();
}
