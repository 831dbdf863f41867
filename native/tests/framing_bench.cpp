// Framing and reassembly of one 16 KB packet: what the library does per
// packet, beside the 50 ms pump period that paces the chunks.
#include <benchmark/benchmark.h>
#include "usb_tools/testing/BenchArgsGoogle.h"

#include <vector>

#include "VNFraming.h"
#include "VNMIDIMessage.h"
#include "VNPacketReceiver.h"

namespace {

std::vector<uint8_t> presetLike(size_t n)
{
    std::vector<uint8_t> p(n);
    uint32_t x = 7;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Mostly small values and runs, as preset data is.
        p[i] = (i % 4 == 0) ? static_cast<uint8_t>(x >> 24) : static_cast<uint8_t>(i % 16 == 1 ? 0xFF : 0);
    }
    return p;
}

void roundTrip(benchmark::State& state, bool compress, size_t payloadBytes)
{
    const auto payload = presetLike(payloadBytes);
    VNPacketReceiver receiver;
    std::vector<uint8_t> chunk;
    size_t chunks = 0;
    for (auto _ : state) {
        auto m = VNMIDIMessage::create(0x00090002, payload, 0x12, compress);
        VNPacketReceiver::Result r;
        while (m->state != VNMIDIMessage::LastChunkSent) {
            chunk.clear();
            m->buildNextChunk(chunk);
            r = receiver.feed(chunk.data(), chunk.size(), compress);
            ++chunks;
        }
        if (r.kind != VNPacketReceiver::Result::Data || r.length != payload.size())
            state.SkipWithError("packet did not come back");
        benchmark::DoNotOptimize(r.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
    state.counters["chunks/packet"] = static_cast<double>(chunks) / static_cast<double>(state.iterations());
}

// 16,375 bytes: the largest body the 14-bit length carries, sent as is.
void BM_FrameAndReassemble16KRaw(benchmark::State& state)
{
    roundTrip(state, false, VNFraming::kMaxBodyBytes);
}
BENCHMARK(BM_FrameAndReassemble16KRaw)->Unit(benchmark::kMicrosecond);

// 16 KiB of preset-like data, LZO-compressed on the way out and inflated on
// the way in.
void BM_FrameAndReassemble16KCompressed(benchmark::State& state)
{
    roundTrip(state, true, 16384);
}
BENCHMARK(BM_FrameAndReassemble16KCompressed)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    vnbench::readGoogleBenchmarkArgs(argc, argv,
                                     {"native_framing_bench",
                                      "Framing and reassembling a 16 KiB packet, raw and compressed.\n",
                                      {}});
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
