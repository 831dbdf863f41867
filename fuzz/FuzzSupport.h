#pragma once

// Shared pieces of the fuzz targets. Every target is one source file that
// defines LLVMFuzzerTestOneInput and vnfuzz::seeds(): under clang it links
// with libFuzzer; in the normal build it links with ReplayMain.cpp, which runs
// the seeds and every saved finding through the same entry point.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace vnfuzz {

using Bytes = std::vector<uint8_t>;

struct Seed {
    std::string name;
    Bytes bytes;
};

// The target's starting corpus, built with the project's own writers.
std::vector<Seed> seeds();

// A broken invariant: prints what and aborts, so both libFuzzer and the
// replay program report it with a stack.
[[noreturn]] void fail(const char* what);
inline void check(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

// A folder private to this process, made on first use and removed at exit.
const std::string& scratchDir();
// Replaces the file at path with the bytes.
void writeFile(const std::string& path, const uint8_t* data, size_t size);
inline void writeFile(const std::string& path, const Bytes& b) { writeFile(path, b.data(), b.size()); }

// Takes an input apart front to back; reads past the end give zeros and
// empty pieces, so every input means something.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), n_(size) {}

    bool empty() const { return n_ == 0; }
    size_t left() const { return n_; }

    uint8_t u8()
    {
        if (n_ == 0)
            return 0;
        --n_;
        return *p_++;
    }
    uint16_t u16()
    {
        const uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    uint32_t u32()
    {
        const uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }
    Bytes take(size_t count)
    {
        count = count < n_ ? count : n_;
        Bytes out(p_, p_ + count);
        p_ += count;
        n_ -= count;
        return out;
    }
    // A piece with a 16-bit length in front.
    Bytes piece() { return take(u16()); }
    Bytes rest() { return take(n_); }

private:
    const uint8_t* p_;
    size_t n_;
};

// Builds inputs in the shape Reader takes them apart.
class Writer {
public:
    Writer& u8(unsigned v)
    {
        b_.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Writer& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Writer& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Writer& bytes(const uint8_t* p, size_t n)
    {
        b_.insert(b_.end(), p, p + n);
        return *this;
    }
    Writer& bytes(const Bytes& v) { return bytes(v.data(), v.size()); }
    Writer& bytes(const std::string& s) { return bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
    Writer& piece(const Bytes& v) { return u16(static_cast<unsigned>(v.size())).bytes(v); }
    Writer& piece(const std::string& s) { return u16(static_cast<unsigned>(s.size())).bytes(s); }
    Bytes take() { return std::move(b_); }

private:
    Bytes b_;
};

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace vnfuzz
