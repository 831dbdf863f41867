#include <gtest/gtest.h>

#include "VNJuceMidiBackend.h"

// Build machines have no MIDI ports (often no MIDI service at all): the
// system backend must still answer, with whatever the system lists.
TEST(NativeJuceBackend, AnswersWithoutPortsAndRefusesUnknownOnes)
{
    VNJuceMidiBackend backend;
    for (const auto& p : backend.inputs())
        EXPECT_FALSE(p.identifier.empty());
    for (const auto& p : backend.outputs())
        EXPECT_FALSE(p.identifier.empty());
    EXPECT_EQ(backend.openInput("no such port", [](const std::string&, const uint8_t*, size_t) {}), nullptr);
    EXPECT_EQ(backend.openOutput("no such port"), nullptr);
}
