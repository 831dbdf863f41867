/*
 * Builds the update loader or the boot loader for a host, giving each its own settings, read from
 * the environment at that moment.
 */
#include "loader/LoaderPersonality.h"

#include <cstdio>

#include "loader/BootLoader.h"
#include "loader/UpdateLoader.h"

namespace vu {

namespace {

loader::LoaderSettings settingsFor(UnitHost& host)
{
    auto settings = loader::LoaderSettings::fromEnvironment();
    // A problem is reported but not fatal: the loader still starts with whatever could be read.
    if (!settings.problem.empty()) {
        std::fprintf(stderr, "vn-virtual-unit: loader setting problem: %s\n", settings.problem.c_str());
        host.recordSysEx({}, "loader", "setting problem: " + settings.problem);
    }
    return settings;
}

}  // namespace

std::unique_ptr<UnitPersonality> makeUpdateLoader(UnitHost& host, const VirtualUnitOptions&)
{
    return std::make_unique<loader::UpdateLoader>(host, settingsFor(host));
}

std::unique_ptr<UnitPersonality> makeBootLoader(UnitHost& host, const VirtualUnitOptions&)
{
    return std::make_unique<loader::BootLoader>(host, settingsFor(host));
}

}  // namespace vu
