#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

// WAV files written and read by the tests themselves, and a helper that runs
// sox on them.
namespace wavtest {

enum class Format { Int8, Int16, Int24, Int32, Float32 };

inline int bitsOf(Format f)
{
    switch (f) {
    case Format::Int8: return 8;
    case Format::Int16: return 16;
    case Format::Int24: return 24;
    default: return 32;
    }
}

inline const char* nameOf(Format f)
{
    switch (f) {
    case Format::Int8: return "i8";
    case Format::Int16: return "i16";
    case Format::Int24: return "i24";
    case Format::Int32: return "i32";
    default: return "f32";
    }
}

// A test tone well inside every rate's pass band; channel c gets its own mix
// so that taking the wrong channel shows.
inline float tone(size_t i, int channel, double rate)
{
    const double t = static_cast<double>(i) / rate;
    const double a = channel == 0 ? 0.4 : 0.1;
    return static_cast<float>(a * std::sin(2 * M_PI * 440.0 * t) + 0.3 * std::sin(2 * M_PI * (3000.0 + 1234.0 * channel) * t));
}

inline void put(std::vector<uint8_t>& v, uint32_t x, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

inline std::vector<uint8_t> makeWav(Format f, int channels, uint32_t rate, size_t frames, bool extensible = false)
{
    const int bits = bitsOf(f);
    const int bytesPer = bits / 8;
    std::vector<uint8_t> data;
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const double s = tone(i, c, rate);
            switch (f) {
            case Format::Int8: data.push_back(static_cast<uint8_t>(std::lround(s * 127.0) + 128)); break;
            case Format::Int16: put(data, static_cast<uint32_t>(std::lround(s * 32767.0)), 2); break;
            case Format::Int24: put(data, static_cast<uint32_t>(std::lround(s * 8388607.0)), 3); break;
            case Format::Int32: put(data, static_cast<uint32_t>(std::lround(s * 2147483647.0)), 4); break;
            case Format::Float32: {
                float v = static_cast<float>(s);
                uint32_t u;
                std::memcpy(&u, &v, 4);
                put(data, u, 4);
                break;
            }
            }
        }
    const uint16_t tag = f == Format::Float32 ? 3 : 1;
    std::vector<uint8_t> fmt;
    put(fmt, extensible ? 0xFFFE : tag, 2);
    put(fmt, static_cast<uint32_t>(channels), 2);
    put(fmt, rate, 4);
    put(fmt, rate * static_cast<uint32_t>(channels * bytesPer), 4);
    put(fmt, static_cast<uint32_t>(channels * bytesPer), 2);
    put(fmt, static_cast<uint32_t>(bits), 2);
    if (extensible) {
        put(fmt, 22, 2);
        put(fmt, static_cast<uint32_t>(bits), 2);
        put(fmt, channels == 1 ? 0x4 : 0x3, 4);
        // Sub-format GUID: xxxxxxxx-0000-0010-8000-00aa00389b71
        put(fmt, tag, 4);
        const uint8_t rest[] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), rest, rest + 12);
    }
    std::vector<uint8_t> w{'R', 'I', 'F', 'F'};
    put(w, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + data.size()), 4);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(w, static_cast<uint32_t>(fmt.size()), 4);
    w.insert(w.end(), fmt.begin(), fmt.end());
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    put(w, static_cast<uint32_t>(data.size()), 4);
    w.insert(w.end(), data.begin(), data.end());
    return w;
}

// One chunk of a hand-made file: its id, the size its header declares, and
// the bytes it really carries (which may be fewer).
struct Chunk {
    std::string id;
    uint32_t declared = 0;
    std::vector<uint8_t> body;
};

// A chunk that declares exactly what it carries.
inline Chunk chunk(const std::string& id, std::vector<uint8_t> body)
{
    return Chunk{id, static_cast<uint32_t>(body.size()), std::move(body)};
}

// A 44,100 Hz 16-bit mono WAV: the format chunk, then the given chunks as they
// stand (several "data" chunks, ones claiming more than they carry; a pad byte
// after an odd chunk that carries what it declares). With
// rf64DataBytes it is an RF64 file whose "ds64" chunk gives that data length.
inline std::vector<uint8_t> wavWithChunks(const std::vector<Chunk>& chunks,
                                          std::optional<uint64_t> rf64DataBytes = std::nullopt)
{
    const std::vector<uint8_t> plain = makeWav(Format::Int16, 1, 44100, 0);
    std::vector<uint8_t> body{'W', 'A', 'V', 'E'};
    if (rf64DataBytes) {
        body.insert(body.end(), {'d', 's', '6', '4'});
        put(body, 28, 4);
        body.resize(body.size() + 28, 0);  // sizes filled in below
    }
    body.insert(body.end(), plain.begin() + 12, plain.begin() + 36);  // "fmt " and its 16 bytes
    for (const Chunk& c : chunks) {
        body.insert(body.end(), c.id.begin(), c.id.end());
        put(body, c.declared, 4);
        body.insert(body.end(), c.body.begin(), c.body.end());
        if (c.declared == c.body.size() && c.body.size() % 2 == 1)
            body.push_back(0);  // the pad byte after an odd chunk
    }
    std::vector<uint8_t> w{'R', 'I', 'F', 'F'};
    put(w, static_cast<uint32_t>(body.size()), 4);
    if (rf64DataBytes) {
        w = {'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF};
        const uint64_t riff = body.size();
        for (int i = 0; i < 8; ++i) {
            body[12 + static_cast<size_t>(i)] = static_cast<uint8_t>(riff >> (8 * i));
            body[20 + static_cast<size_t>(i)] = static_cast<uint8_t>(*rf64DataBytes >> (8 * i));
        }
    }
    w.insert(w.end(), body.begin(), body.end());
    return w;
}

// 83 bytes: a data chunk of 4 bytes (two samples), then one that claims 22 MB
// and carries 27.
inline std::vector<uint8_t> twoDataChunksClaiming22MB()
{
    return wavWithChunks({chunk("data", {0x00, 0x10, 0x00, 0xF0}), Chunk{"data", 22000000, std::vector<uint8_t>(27, 0x55)}});
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Decoded {
    uint16_t formatTag = 0;
    int channels = 0;
    uint32_t rate = 0;
    int bits = 0;
    std::vector<double> samples;  // first channel, -1..1
};

// Reads the integer PCM files that the normaliser and sox write.
inline std::optional<Decoded> readWav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= static_cast<uint32_t>(b[at + static_cast<size_t>(i)]) << (8 * i);
        return v;
    };
    Decoded d;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const uint32_t size = le(at + 4, 4);
        const size_t body = at + 8;
        if (body + size > b.size())
            return std::nullopt;
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
            d.formatTag = static_cast<uint16_t>(le(body, 2));
            d.channels = static_cast<int>(le(body + 2, 2));
            d.rate = le(body + 4, 4);
            d.bits = static_cast<int>(le(body + 14, 2));
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            if (d.bits % 8 != 0 || d.bits == 0 || d.channels == 0)
                return std::nullopt;
            const size_t frame = static_cast<size_t>(d.bits / 8 * d.channels);
            for (size_t p = body; p + frame <= body + size; p += frame) {
                const uint32_t raw = le(p, d.bits / 8);
                const int shift = 32 - d.bits;
                const int32_t v = static_cast<int32_t>(raw << shift) >> shift;
                d.samples.push_back(static_cast<double>(v) / static_cast<double>(1u << (d.bits - 1)));
            }
        }
        at = body + size + (size & 1);
    }
    return d;
}

// Runs a program without a shell; true when it exits with 0.
inline bool run(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// sox's own conversion of the same file: first channel, 44.1 kHz, 24 bits, very high quality.
inline bool soxConvert(const std::string& in, const std::string& out)
{
    return run({"sox", "-D", in, "-b", "24", out, "remix", "1", "rate", "-v", "44100"});
}

// Signal-to-noise ratio of b against a over their common length, in dB.
inline double snrDb(const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = std::min(a.size(), b.size());
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i) {
        signal += a[i] * a[i];
        noise += (a[i] - b[i]) * (a[i] - b[i]);
    }
    if (noise == 0)
        return 300.0;
    return 10.0 * std::log10(signal / noise);
}

}  // namespace wavtest
