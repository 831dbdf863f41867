// The fuzz target as a plain program: runs the built-in seeds and then every
// file named on the command line (folders: every file in them, by name), each
// through LLVMFuzzerTestOneInput. A broken invariant or a sanitizer report
// ends the run. `--write-seeds DIR` writes the seeds as files instead, the
// starting corpus of a libFuzzer run.

#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fs = std::filesystem;

namespace {

vnfuzz::Bytes readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return vnfuzz::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void runOne(const std::string& what, const vnfuzz::Bytes& b)
{
    std::fprintf(stderr, "replay %s (%zu bytes)\n", what.c_str(), b.size());
    LLVMFuzzerTestOneInput(b.data(), b.size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&argc, &argv);

    if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
        fs::create_directories(argv[2]);
        for (const auto& s : vnfuzz::seeds())
            vnfuzz::writeFile((fs::path(argv[2]) / s.name).string(), s.bytes);
        return 0;
    }

    size_t count = 0;
    for (const auto& s : vnfuzz::seeds()) {
        runOne("seed " + s.name, s.bytes);
        ++count;
    }
    for (int i = 1; i < argc; ++i) {
        const fs::path arg(argv[i]);
        std::vector<fs::path> files;
        // A target without findings has no folder yet.
        if (!fs::exists(arg))
            continue;
        if (fs::is_directory(arg)) {
            for (const auto& e : fs::directory_iterator(arg))
                if (e.is_regular_file() && e.path().filename().string().front() != '.' &&
                    e.path().filename() != "README.md")
                    files.push_back(e.path());
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(arg);
        }
        for (const auto& f : files) {
            runOne(f.string(), readFile(f));
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return 0;
}
