/*
 * Keeps the one kit that makes the settings controls: the default is built on first use, and
 * setCurrent(nullptr) brings the default back.
 */
#include "Views/Global/widgets/SettingsControls.h"

#include "Views/Global/widgets/SettingsKitControls.h"

namespace {

std::unique_ptr<SettingsControlKit>& slot()
{
    static std::unique_ptr<SettingsControlKit> kit = makeKitControls();
    return kit;
}

}  // namespace

SettingsControlKit& SettingsControlKit::current() { return *slot(); }

void SettingsControlKit::setCurrent(std::unique_ptr<SettingsControlKit> kit)
{
    slot() = kit ? std::move(kit) : makeKitControls();
}
