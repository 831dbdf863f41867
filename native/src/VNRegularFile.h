#pragma once

// Reading a file whose path came from outside (a user's pick, an INI entry, an
// environment variable). Such a path may name a named pipe, which blocks an
// ordinary open until someone writes into it, or a device such as /dev/zero,
// whose reported size is 0 and whose content never ends. So: only a regular
// file is read, it is opened without blocking, and never more than cap + 1
// bytes are taken from it, whatever its size claims.
//
// Header-only and free of JUCE and Qt, so that the library and the editor share it.

#include <algorithm>
#include <cerrno>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#ifdef _WIN32
#include <filesystem>
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vnfile {

enum class ReadStatus {
    Ok,
    NotAFile,    // missing, a folder, a pipe, a socket or a device
    Unreadable,  // there, but it cannot be opened or a read failed
    TooLarge,    // more than cap bytes
};

inline const char* describe(ReadStatus s)
{
    switch (s) {
    case ReadStatus::Ok: return "ok";
    case ReadStatus::NotAFile: return "not a regular file";
    case ReadStatus::Unreadable: return "cannot be read";
    case ReadStatus::TooLarge: return "too large";
    }
    return "?";
}

// Hands the bytes of the regular file at path (UTF-8 / the system's encoding)
// to append(const char*, size_t), piece by piece. On TooLarge the pieces handed
// over are the first cap + 1 bytes, enough to look at a header.
template <typename Append>
    requires std::invocable<Append&, const char*, std::size_t>
ReadStatus readRegularFile(const char* path, std::size_t cap, Append&& append)
{
    if (path == nullptr || *path == '\0')
        return ReadStatus::NotAFile;
#ifdef _WIN32
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), ec))
        return ReadStatus::NotAFile;
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in)
        return ReadStatus::Unreadable;
    char buf[65536];
    std::size_t total = 0;
    for (;;) {
        const std::size_t want = std::min(sizeof buf, cap + 1 - total);
        in.read(buf, static_cast<std::streamsize>(want));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0)
            return in.bad() ? ReadStatus::Unreadable : ReadStatus::Ok;
        append(static_cast<const char*>(buf), n);
        total += n;
        if (total > cap)
            return ReadStatus::TooLarge;
    }
#else
    // The type is looked at before opening, so that no device is opened at all
    // (opening one can have effects of its own), and again on the open file,
    // in case the path was swapped in between.
    struct stat st {};
    if (::stat(path, &st) != 0)
        return errno == EACCES ? ReadStatus::Unreadable : ReadStatus::NotAFile;
    if (!S_ISREG(st.st_mode))
        return ReadStatus::NotAFile;
    int fd = -1;
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return ReadStatus::Unreadable;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0)
        return ReadStatus::Unreadable;
    if (!S_ISREG(st.st_mode))
        return ReadStatus::NotAFile;
    char buf[65536];
    std::size_t total = 0;
    for (;;) {
        const std::size_t want = std::min(sizeof buf, cap + 1 - total);
        const ssize_t n = ::read(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ReadStatus::Unreadable;
        }
        if (n == 0)
            return ReadStatus::Ok;
        append(static_cast<const char*>(buf), static_cast<std::size_t>(n));
        total += static_cast<std::size_t>(n);
        if (total > cap)
            return ReadStatus::TooLarge;
    }
#endif
}

inline ReadStatus readRegularFile(const std::string& path, std::size_t cap, std::vector<uint8_t>& out)
{
    out.clear();
    return readRegularFile(path.c_str(), cap, [&out](const char* p, std::size_t n) {
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(p) + n);
    });
}

inline ReadStatus readRegularFile(const std::string& path, std::size_t cap, std::string& out)
{
    out.clear();
    return readRegularFile(path.c_str(), cap, [&out](const char* p, std::size_t n) { out.append(p, n); });
}

// Whether path names a regular file, found out without opening it.
inline bool isRegularFile(const std::string& path)
{
#ifdef _WIN32
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::u8path(path), ec);
#else
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

}  // namespace vnfile
