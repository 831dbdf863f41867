#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "VirtualUnitOptions.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = vu::parseOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "vn-virtual-unit: %s\n"
                             "usage: vn-virtual-unit --socket PATH [--variant NAME] [--firmware TEXT] [--faults FILE]\n",
                     error.c_str());
        return 2;
    }
    std::fprintf(stderr, "vn-virtual-unit: %s on %s (not speaking yet)\n", options->variant.c_str(),
                 options->socketPath.c_str());
    for (;;)
        pause();
}
