#pragma once

#include <string>
#include <vector>

namespace vu {

struct CatalogueKnob {
    int id = 0;               // parameter number 0..24
    float defaultValue = 0;
    float min = 0;
    float max = 0;
    int type = 0;             // 3: an on/off switch
    int sync = -1;            // a switch's tempo-sync partner (list position), -1 none
    float syncDefault = 4.0f; // the partner's value while the switch is on
};

struct CatalogueModel {
    std::string name;
    std::string module;
    int code = -1;
    std::vector<CatalogueKnob> knobs;

    static constexpr int kSwitch = 3;
    // The partner a tempo-sync switch at parameter `id` drives, or null.
    const CatalogueKnob* syncPartnerOf(int id) const;
    // The tempo-sync switch whose partner is the knob at list position
    // `position`, or null.
    const CatalogueKnob* syncSwitchOf(int position) const;
};

struct CatalogueCategory {
    std::string name;
    int index = -1;
    std::vector<CatalogueModel> models;
};

// What the unit knows of its own effects: the categories in DSP-table order
// with their models and parameter defaults, read from the editor's catalogue
// asset, or a small built-in set when the asset is missing or unreadable.
class Catalogue {
public:
    static Catalogue load(const std::string& path, std::string* warning = nullptr);
    static Catalogue builtIn();

    const std::vector<CatalogueCategory>& categories() const { return categories_; }
    const CatalogueCategory* category(int index) const;
    const CatalogueModel* model(int categoryIndex, int code) const;
    bool fromAsset() const { return fromAsset_; }

    // The unit's DSP cost per model position, one list per category in order.
    std::vector<std::vector<int>> dspCosts() const;

    static constexpr int kCabCategory = 6;
    static constexpr int kIrCategory = 7;
    static constexpr int kFactoryIrCount = 30;

private:
    std::vector<CatalogueCategory> categories_;
    bool fromAsset_ = false;
};

}  // namespace vu
