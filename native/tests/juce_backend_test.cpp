#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "VNJuceMidiBackend.h"
#include "../../usb_tools/testing/TestTemp.h"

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

// The ALSA calls behind the backend are bound at their first use: a MIDI
// event coded and decoded through them comes back as it went in.
TEST(NativeJuceBackend, AlsaCallsBoundAtFirstUseReachLibasound)
{
    snd_midi_event_t* coder = nullptr;
    ASSERT_EQ(snd_midi_event_new(64, &coder), 0);
    ASSERT_NE(coder, nullptr);
    const unsigned char noteOn[] = {0x91, 60, 100};
    snd_seq_event_t event{};
    EXPECT_EQ(snd_midi_event_encode(coder, noteOn, sizeof noteOn, &event), 3);
    EXPECT_EQ(event.type, SND_SEQ_EVENT_NOTEON);
    EXPECT_EQ(event.data.note.channel, 1);
    unsigned char back[8] = {};
    snd_midi_event_reset_decode(coder);
    ASSERT_EQ(snd_midi_event_decode(coder, back, sizeof back, &event), 3);
    EXPECT_EQ(std::vector<unsigned char>(back, back + 3), std::vector<unsigned char>(noteOn, noteOn + 3));
    snd_midi_event_free(coder);
}

namespace {

size_t occurrences(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++n;
    return n;
}

}  // namespace

// The host scans every second. Without a MIDI system (no /dev/snd/seq) ALSA
// would print an error for every attempt; the backend says once that there is
// none and stays quiet, and with one it prints nothing at all.
TEST(NativeJuceBackend, RepeatedScansSayAtMostOnceThatThereIsNoMidiSystem)
{
    std::string pathTemplate = testTempBase() + "/vn-scan-stderr-XXXXXX";
    char* path = pathTemplate.data();
    const int capture = ::mkstemp(path);
    ASSERT_GE(capture, 0);
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(capture, STDERR_FILENO);
    VNJuceMidiBackend backend;
    for (int i = 0; i < 20; ++i) {
        backend.inputs();
        backend.outputs();
    }
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(capture);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    ::unlink(path);
    EXPECT_EQ(occurrences(text.str(), "ALSA lib"), 0u) << text.str();
    EXPECT_LE(occurrences(text.str(), "no MIDI system is available"), 1u) << text.str();
}
