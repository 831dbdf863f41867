#include "VirtualUnitOptions.h"

namespace vu {

std::optional<VirtualUnitOptions> parseOptions(const std::vector<std::string>& args, std::string& error)
{
    VirtualUnitOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        std::optional<std::string> v;
        if (arg == "--variant" && (v = value())) {
            if (*v != "Corvane II Stage" && *v != "Corvane II Stomp" && *v != "Corvane II MIDI") {
                error = "unknown variant: " + *v;
                return std::nullopt;
            }
            options.variant = *v;
        } else if (arg == "--firmware" && (v = value())) {
            options.firmwareVersion = *v;
        } else if (arg == "--socket" && (v = value())) {
            options.socketPath = *v;
        } else if (arg == "--faults" && (v = value())) {
            options.faultScript = *v;
        } else {
            error = "bad argument: " + arg;
            return std::nullopt;
        }
    }
    if (options.socketPath.empty()) {
        error = "--socket is required";
        return std::nullopt;
    }
    return options;
}

}  // namespace vu
