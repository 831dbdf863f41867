// The WAV normaliser's input: any file offered as an impulse response. It is
// either refused with a reason or turned into a mono 44.1 kHz 24-bit file no
// longer than the limit.

#include "FuzzSupport.h"
#include "VNWavNormaliser.h"

#include "WavFixtures.h"

#include <filesystem>

std::vector<vnfuzz::Seed> vnfuzz::seeds()
{
    using wavtest::Format;
    std::vector<Seed> out;
    out.push_back({"i16-stereo-48k", wavtest::makeWav(Format::Int16, 2, 48000, 64)});
    out.push_back({"i24-mono-44k", wavtest::makeWav(Format::Int24, 1, 44100, 40)});
    out.push_back({"f32-mono-96k", wavtest::makeWav(Format::Float32, 1, 96000, 80)});
    out.push_back({"i32-quad-22k", wavtest::makeWav(Format::Int32, 4, 22050, 20)});
    out.push_back({"i8-mono-8k", wavtest::makeWav(Format::Int8, 1, 8000, 30)});
    out.push_back({"i24-extensible", wavtest::makeWav(Format::Int24, 2, 44100, 16, true)});
    // A second data chunk claiming 22 MB behind a 4-byte one: the first decides.
    out.push_back({"two-data-chunks-83-bytes", wavtest::twoDataChunksClaiming22MB()});
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = vnfuzz::scratchDir() + "/wav";
    std::filesystem::create_directories(folder);
    const std::string source = vnfuzz::scratchDir() + "/source.wav";
    vnfuzz::writeFile(source, data, size);

    std::string written;
    const auto r = VNWavNormaliser::normaliseInto(source, folder, written);
    if (r != VNWavNormaliser::Result::Ok)
        return 0;
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(written, ec);
    vnfuzz::check(!ec, "an accepted WAV left no result file");
    // Header plus at most the longest accepted length in 24-bit samples.
    vnfuzz::check(bytes <= 44 + 3 * static_cast<uint64_t>(VNWavNormaliser::kMaxSamples) + 64,
                  "the result is longer than the longest accepted length");
    return 0;
}
