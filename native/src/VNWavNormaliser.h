#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <soxr.h>

// Turns a WAV file into what the unit's impulse-response import takes: one
// channel (the source's first), 44,100 Hz, 24-bit, written as "Temporary.wav"
// in a folder private to the user.
//
// The conversion streams: a block of the source is read, resampled and
// written before the next one is read, so memory stays flat whatever the
// file's length. The samples are the ones a single pass over the whole file
// gives (resampleToRate).
class VNWavNormaliser {
public:
    static constexpr double kTargetRate = 44100.0;
    static constexpr int kTargetBits = 24;
    static constexpr const char* kOutputName = "Temporary.wav";
    // Longest source and result accepted, in samples per channel (about 12
    // minutes at 44.1 kHz; impulse responses are a few thousand samples).
    static constexpr int64_t kMaxSamples = int64_t{1} << 25;
    // Formats beyond these are not audio anyone records: more channels than a
    // surround mix, or frames wider than the WAV reader's work buffer (which
    // would never advance through them).
    static constexpr int kMaxChannels = 32;
    static constexpr int kMaxFrameBytes = 480 * 3 * 4;
    // The resampling filter: linear phase, 32-bit precision (stop-band
    // attenuation beyond 190 dB from the narrower Nyquist frequency up), and
    // flat to 97 % of that Nyquist frequency, which puts the -3 dB point at
    // 98.2 %: a transition band under 2 % of the spectrum. libsoxr's own
    // default ends the flat band at 91.3 % and is 3 dB down at 95 %.
    static constexpr double kPassbandEnd = 0.97;
    static soxr_quality_spec_t filterSpec();
    // How libsoxr runs that filter: settings of speed and memory only; the
    // samples are the ones its defaults give.
    static soxr_runtime_spec_t runtimeSpec();

    // Source frames read per step of the stream.
    static constexpr int kBlockFrames = 1024;

    enum class Result { Ok, NotReadable, NotWav, BadFormat, TooLong, NoPrivateFolder, WriteFailed };

    // Converts sourcePath; on Ok, outPath holds the written file's path.
    static Result normalise(const std::string& sourcePath, std::string& outPath);
    // The same, writing into the given folder (which must exist).
    static Result normaliseInto(const std::string& sourcePath, const std::string& folder, std::string& outPath);

    // The per-user folder the result goes to, created 0700 when missing;
    // nullopt when it cannot be made or is not private (not ours, a link, open to others).
    static std::optional<std::string> privateFolder();

    // Output length for n input samples, in single precision as the unit's tools count it.
    static int64_t resampledLength(int64_t n, double sourceRate, double targetRate);
    // Resamples one channel with libsoxr at its highest quality in one pass;
    // the result holds resampledLength() samples, the resampler's delay
    // compensated. The streamed conversion gives the same samples.
    static std::vector<float> resampleToRate(const std::vector<float>& in, double sourceRate, double targetRate);
};
