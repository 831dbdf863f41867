/*
 * Builds and parses little-endian byte payloads and prints them as hex. ByteWriter appends to its
 * own vector and returns itself so that calls chain, until take() moves the result out. ByteReader
 * walks memory it does not own, so the buffer must outlive it. Its typed reads go through need(),
 * and a failed one leaves the position where it was.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

using Bytes = std::vector<uint8_t>;

// Little-endian appenders for building reply payloads; every field of the
// unit's replies is one of these.
class ByteWriter {
public:
    // Keeps the low eight bits: -1 is stored as 0xFF and 256 as 0.
    ByteWriter& u8(int v) { out_.push_back(static_cast<uint8_t>(v & 0xFF)); return *this; }
    ByteWriter& i8(int v) { return u8(v); }
    ByteWriter& i16(int v)
    {
        u8(v);
        return u8(v >> 8);
    }
    ByteWriter& i32(int64_t v)
    {
        // The conversion wraps modulo 2^32, so negative numbers and raw unsigned patterns, such as
        // the bits from f32(), both come out right.
        const auto u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            out_.push_back(static_cast<uint8_t>(u >> (8 * i)));
        return *this;
    }
    ByteWriter& f32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return i32(static_cast<int64_t>(u));
    }
    // Fixed-size text field: cut or zero-padded to size bytes.
    ByteWriter& text(std::string_view s, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            out_.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
        return *this;
    }
    ByteWriter& bytes(const Bytes& b)
    {
        out_.insert(out_.end(), b.begin(), b.end());
        return *this;
    }
    ByteWriter& fill(uint8_t v, size_t count)
    {
        out_.insert(out_.end(), count, v);
        return *this;
    }
    Bytes take() { return std::move(out_); }
    const Bytes& data() const { return out_; }

private:
    Bytes out_;
};

// Bounds-checked little-endian reader over a payload. Reads past the end
// set a sticky failure flag and return 0, so a handler checks ok() once.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit ByteReader(const Bytes& b) : ByteReader(b.data(), b.size()) {}

    bool ok() const { return ok_; }
    size_t remaining() const { return pos_ <= size_ ? size_ - pos_ : 0; }
    size_t position() const { return pos_; }

    int u8()
    {
        if (!need(1))
            return 0;
        return data_[pos_++];
    }
    int i8() { return static_cast<int8_t>(u8()); }
    int i16()
    {
        if (!need(2))
            return 0;
        // The cast restores the sign: bytes FE FF combine to 0xFFFE, which becomes -2.
        const auto v = static_cast<int16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    int32_t i32()
    {
        if (!need(4))
            return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return static_cast<int32_t>(v);
    }
    float f32()
    {
        const auto raw = static_cast<uint32_t>(i32());
        // As a float this pattern would be a NaN, so it is reported as -1. A failed read arrives
        // here as 0 and gives 0.0.
        if (raw == 0xFFFFFFFFu)
            return -1.0f;
        float f;
        std::memcpy(&f, &raw, 4);
        return f;
    }
    std::string text(size_t size)
    {
        if (!need(size))
            return {};
        std::string s;
        for (size_t i = 0; i < size; ++i) {
            const uint8_t c = data_[pos_ + i];
            if (c == 0 || c >= 128)
                break;
            if (c >= 32)
                s.push_back(static_cast<char>(c));
            else
                break;
        }
        // Skips the whole field even when the text stopped early at a zero, control or non-ASCII
        // byte, so the next read starts at the next field.
        pos_ += size;
        return s;
    }
    Bytes rest()
    {
        // Does not consult the failure flag: after a failed read it still returns the bytes from
        // the unmoved position.
        Bytes b(data_ + std::min(pos_, size_), data_ + size_);
        pos_ = size_;
        return b;
    }

private:
    bool need(size_t n)
    {
        // Compares n with what is left instead of adding it to the position, a sum that a huge n
        // could wrap.
        if (!ok_ || size_ - std::min(pos_, size_) < n) {
            ok_ = false;
            return false;
        }
        return true;
    }
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

inline std::string toHex(const Bytes& b)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(b.size() * 2);
    for (uint8_t c : b) {
        s.push_back(digits[c >> 4]);
        s.push_back(digits[c & 0x0F]);
    }
    return s;
}

}  // namespace vu
