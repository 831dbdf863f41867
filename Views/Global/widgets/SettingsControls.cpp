#include "Views/Global/widgets/SettingsControls.h"

#include "Views/Global/widgets/SettingsChoiceField.h"
#include "Views/Global/widgets/SettingsValueSlider.h"

namespace {

class StandInKit : public SettingsControlKit {
public:
    ChoiceControl* makeChoice(const ChoiceFieldSpec& spec, QWidget* parent) override
    {
        return new SettingsChoiceField(spec, parent);
    }
    ValueSliderControl* makeSlider(const ValueSliderSpec& spec, QWidget* parent) override
    {
        return new SettingsValueSlider(spec, parent);
    }
};

std::unique_ptr<SettingsControlKit>& slot()
{
    static std::unique_ptr<SettingsControlKit> kit = std::make_unique<StandInKit>();
    return kit;
}

}  // namespace

SettingsControlKit& SettingsControlKit::current() { return *slot(); }

void SettingsControlKit::setCurrent(std::unique_ptr<SettingsControlKit> kit)
{
    slot() = kit ? std::move(kit) : std::make_unique<StandInKit>();
}
