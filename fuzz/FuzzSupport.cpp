#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vnfuzz {

namespace {

std::string makeScratch()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vn-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("vn-fuzz: mkdtemp");
        std::abort();
    }
    return pattern;
}

struct Scratch {
    std::string path = makeScratch();
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Millions of runs must not fill the user's own library log: the library's
// state folder is moved into the scratch folder before any code runs.
const bool stateMoved = [] {
    ::setenv("XDG_STATE_HOME", (scratchDir() + "/state").c_str(), 1);
    return true;
}();

}  // namespace

const std::string& scratchDir()
{
    static Scratch s;
    return s.path;
}

void fail(const char* what)
{
    std::fprintf(stderr, "vn-fuzz: invariant broken: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        fail("cannot write a scratch file");
}

}  // namespace vnfuzz
