// Converts one WAV file through the library's getNormalWav export, as the
// editor does: load the library (lazily bound, as QLibrary does), make the
// first call, exit. Used by the WAV
// benchmark to time a whole process.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "VNUSBTools.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LIBRARY SOURCE.wav\n", argv[0]);
        return 2;
    }
    void* lib = ::dlopen(argv[1], RTLD_LAZY | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 1;
    }
    auto fn = reinterpret_cast<decltype(&::getNormalWav)>(::dlsym(lib, "getNormalWav"));
    if (fn == nullptr)
        return 1;
    return fn(argv[2]) != nullptr ? 0 : 1;
}
