#include "loader/LoaderPersonality.h"

namespace vu {

namespace {

class SilentPersonality final : public UnitPersonality {
public:
    SilentPersonality(UnitHost& host, PersonalityKind kind) : host_(host), kind_(kind) {}
    PersonalityKind kind() const override { return kind_; }
    void onSysEx(const Bytes& message) override { host_.recordSysEx(message, "sysex", "ignored"); }

private:
    UnitHost& host_;
    PersonalityKind kind_;
};

}  // namespace

std::unique_ptr<UnitPersonality> makeUpdateLoader(UnitHost& host, const VirtualUnitOptions&)
{
    return std::make_unique<SilentPersonality>(host, PersonalityKind::UpdateLoader);
}

std::unique_ptr<UnitPersonality> makeBootLoader(UnitHost& host, const VirtualUnitOptions&)
{
    return std::make_unique<SilentPersonality>(host, PersonalityKind::BootLoader);
}

}  // namespace vu
