#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vu {

// What the program was asked to play.
struct VirtualUnitOptions {
    std::string variant = "Corvane II Stage";
    std::string firmwareVersion = "V1.0.4";
    std::string socketPath;
    std::string faultScript;
};

// Parses the command line; returns nothing and fills error on a bad argument.
std::optional<VirtualUnitOptions> parseOptions(const std::vector<std::string>& args, std::string& error);

}  // namespace vu
