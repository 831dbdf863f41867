// getNormalWav's conversion against sox converting the same file.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "VNWavNormaliser.h"
#include "WavFixtures.h"

namespace {

struct Files {
    std::string dir;
    Files()
    {
        char tmpl[] = "/tmp/vn_update_wavbenchXXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    ~Files() { wavtest::run({"rm", "-rf", dir}); }
    // A 48 kHz stereo 24-bit file of the given length in milliseconds.
    std::string source(int ms)
    {
        const std::string path = dir + "/src" + std::to_string(ms) + ".wav";
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            wavtest::writeFile(path, wavtest::makeWav(wavtest::Format::Int24, 2, 48000, static_cast<size_t>(48 * ms)));
        return path;
    }
};

Files& files()
{
    static Files f;
    return f;
}

void BM_getNormalWav(benchmark::State& state)
{
    const std::string src = files().source(static_cast<int>(state.range(0)));
    std::string out;
    for (auto _ : state)
        if (VNWavNormaliser::normaliseInto(src, files().dir, out) != VNWavNormaliser::Result::Ok)
            state.SkipWithError("conversion failed");
}

void BM_sox(benchmark::State& state)
{
    const std::string src = files().source(static_cast<int>(state.range(0)));
    const std::string out = files().dir + "/sox.wav";
    for (auto _ : state)
        if (!wavtest::soxConvert(src, out))
            state.SkipWithError("sox failed");
}

}  // namespace

BENCHMARK(BM_getNormalWav)->Arg(50)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sox)->Arg(50)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
