/*
 * Fills a UnitState with made-up but repeatable factory contents. For each preset, factory()
 * starts from UnitPreset::empty(), draws a set of effect categories from the catalogue, puts one
 * model of each into the slots from 0 up and writes its knob values into scene 0. It then loads
 * preset 0 into the edit buffer and sets the global settings. One generator serves all draws in
 * turn, so adding or moving a draw changes everything generated after it for the same seed.
 */
#include "UnitState.h"

#include <cmath>
#include <random>

namespace vu {

namespace {

const char* const kStyles[] = {"Rock", "Metal", "Pop", "Blues", "Country", "Jazz", "Fusion", "Folk", "Funk",
                               "Acoustic"};
const char* const kFirst[] = {"Amber", "Velvet", "Iron", "Glass", "Crimson", "Silver", "Hollow", "Neon",
                              "Dusty", "Golden", "Midnight", "Electric", "Frozen", "Wild", "Liquid"};
const char* const kSecond[] = {"Drive", "Lead", "Clean", "Crunch", "Echo", "Swell", "Rhythm", "Stack",
                               "Room", "Fuzz", "Chorus", "Twang", "Burn", "Sky", "Tone", "Shimmer",
                               "Edge", "Grit", "Bloom", "Road"};
const char* const kAuthors[] = {"Factory", "Studio Team", "Artist Series", "Live Rig"};

// Where each category usually sits in a chain, front to back.
const int kChainOrder[] = {0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 15};

}  // namespace

UnitState UnitState::factory(const VariantLayout& layout, const Catalogue& catalogue, unsigned seed)
{
    UnitState s;
    s.layout = layout;
    std::mt19937 rng(seed);
    const int N = layout.slots;
    const int S = layout.scenes;

    s.presets.reserve(kPresetCount);
    for (int i = 0; i < kPresetCount; ++i) {
        UnitPreset p = UnitPreset::empty(layout);
        // 15 first words times 20 second words give 300 pairs, one for each preset. Cut to 12
        // characters and numbered, a name has at most 16, within the stream's 17-byte field:
        // preset 11 becomes "Electric Dri 12".
        p.name = std::string(kFirst[i % 15]) + " " + kSecond[(i / 15) % 20];
        if (p.name.size() > 12)
            p.name.resize(12);
        p.name += " " + std::to_string(i + 1);
        p.author = kAuthors[i % 4];
        // Skips the 11 characters of "Corvane II " to leave "Stomp", for example. substr throws if
        // the layout's name is shorter than that.
        p.info = "Factory preset " + std::to_string(i + 1) + " for the " + layout.name.substr(11);
        // 7 and 10 share no factor, so each run of ten presets uses all ten styles; i / 10 shifts
        // where the next run starts.
        p.style = kStyles[(i * 7 + i / 10) % 10];

        // A chain of 5 to 10 effects in the usual order, each slot a model of
        // its category with its default parameters, slightly varied per preset.
        std::vector<int> categories;
        for (int cat : kChainOrder)
            if (catalogue.category(cat) && !catalogue.category(cat)->models.empty())
                categories.push_back(cat);
        // Shuffling and then cutting picks a random subset, which the sort below puts back into
        // chain order. The standard does not fix how std::shuffle uses the generator, so a seed
        // repeats its presets only with the same standard library.
        std::shuffle(categories.begin(), categories.end(), rng);
        const int count = std::min<int>(static_cast<int>(categories.size()), 5 + static_cast<int>(rng() % 6));
        categories.resize(static_cast<size_t>(count));
        std::sort(categories.begin(), categories.end(), [](int a, int b) {
            auto rank = [](int c) {
                for (size_t k = 0; k < std::size(kChainOrder); ++k)
                    if (kChainOrder[k] == c)
                        return static_cast<int>(k);
                return 99;
            };
            return rank(a) < rank(b);
        });
        for (int slot = 0; slot < count && slot < N; ++slot) {
            const CatalogueCategory* cat = catalogue.category(categories[static_cast<size_t>(slot)]);
            size_t pick = (static_cast<size_t>(i) * 31 + rng()) % cat->models.size();
            // For this category only the first kFactoryIrCount models may be picked, or fewer if
            // the catalogue has fewer.
            if (cat->index == Catalogue::kIrCategory)
                pick %= std::min<size_t>(cat->models.size(), Catalogue::kFactoryIrCount);
            const CatalogueModel& model = cat->models[pick];
            p.mod[slot] = static_cast<int8_t>(cat->index);
            p.alg[slot] = model.code;
            for (int scene = 0; scene < S; ++scene)
                p.states[static_cast<size_t>(scene * N + slot)] = (rng() % 5 != 0) ? 1 : 0;
            for (const CatalogueKnob& k : model.knobs) {
                float v = k.defaultValue;
                // Only knobs with a range of 10 or more are varied, by -5 to +5 and within their
                // limits: a default of 50 gives 45 to 55. Narrower ones keep their default.
                if (k.max > k.min && k.max - k.min >= 10)
                    v = std::clamp(std::round(v + static_cast<float>(static_cast<int>(rng() % 11) - 5)), k.min, k.max);
                p.params[static_cast<size_t>(slot * UnitPreset::kParams + k.id)] = UnitPreset::bits(v);
            }
        }
        // Chain order: the placed slots first (row A, then row B), empty ones after.
        const int split = count > 6 ? 6 : count;
        // A full preset branches chain B off in front of A6 and joins it at
        // the end of row A; the split feeds chain B from chain A.
        p.splitAddr = static_cast<int8_t>(count > 6 ? split - 1 : -1);
        p.mixAddr = static_cast<int8_t>(count > 6 ? 6 : -1);
        if (count > 6)
            p.inputSource[1] = 5;
        // Volumes fall between -6 and 0, and tempos between 80 and 179. Scenes above 0 are still
        // marked empty, so follows() points to scene 0 for them.
        for (int scene = 0; scene < S; ++scene) {
            p.volume[static_cast<size_t>(scene)] = static_cast<int16_t>(-6 + static_cast<int>(rng() % 7));
            p.tempo[static_cast<size_t>(scene)] = static_cast<int16_t>(80 + (i * 3) % 100);
        }
        // The second entry is slot 1, or 0 with a single effect and -1 with none. N is one past
        // the last slot.
        p.knobObj = {0, static_cast<int8_t>(std::min(count - 1, 1)), static_cast<int8_t>(N)};
        p.knobParam = {0, 1, 0};
        for (int f = 0; f < layout.footswitches; ++f) {
            p.fsClick[static_cast<size_t>(f)] = static_cast<int8_t>(f < 6 ? f : 40);
            p.fsHold[static_cast<size_t>(f)] = -1;
        }
        for (int e = 0; e < 4 * layout.expPedals; ++e) {
            p.expTarget[static_cast<size_t>(e)] = e == 0 ? static_cast<int8_t>(N) : -1;
            p.expParam[static_cast<size_t>(e)] = e == 0 ? 0 : -1;
        }
        s.presets.push_back(std::move(p));
        s.presetIds.push_back(static_cast<int16_t>(i));
    }

    // Must follow the loop, since it copies a stored preset into the edit buffer.
    s.load(0);
    for (size_t k = 0; k < s.io.size(); ++k)
        s.io[k] = 0;
    s.io[12] = 1;  // right input offers the instrument choices
    s.io[17] = 50;
    s.usbAudio = {0, 0, 0, 0, 0xFA, 1, 0, 1, 1};
    s.midi = {3, 16, 16, 0, 0, 1, 0, 0, 16};
    s.display = {1, 0, 0, 0, 0, 0, 3, 0, 0, 7, 1, 0, 1};
    const int J = layout.expCtrlJacks;
    s.controllers.assign(static_cast<size_t>(7 * J), 0);
    // With J = 2 the 14 bytes are 1 1, 22 22, 38 39 38 39 and six zeros; the code pushed after the
    // loop becomes byte 14.
    for (int j = 0; j < J; ++j) {
        s.controllers[static_cast<size_t>(j)] = 1;
        s.controllers[static_cast<size_t>(J + j)] = 22;
        s.controllers[static_cast<size_t>(2 * J + 2 * j)] = 38;
        s.controllers[static_cast<size_t>(2 * J + 2 * j + 1)] = 39;
    }
    s.controllers.push_back(51);
    // The factory EQ: every band off and parked where a player would start,
    // Q 0.71, no gain, the volume at 50.
    s.eq = {0, 20, 0.71f,                                        // low cut
            0, 100, 0.71f, 0,  0, 250, 0.71f, 0,  0, 1000, 0.71f, 0,  0, 4000, 0.71f, 0,
            0, 8000, 0.71f, 0,  0, 10000, 0.71f, 0,                 // the shelves and four bands
            0, 20000, 0.71f,                                     // high cut
            50};

    s.userIrNames.assign(kUserIrSlots, "");
    s.userIrData.assign(kUserIrSlots, {});
    s.userIrNames[0] = "Studio 4x12";
    s.userIrNames[1] = "Vintage 2x12 Room";
    s.userIrNames[4] = "Acoustic Body";
    s.dspCosts = catalogue.dspCosts();
    s.userTemplateNames = {"My Stereo", "", "", "", ""};
    const std::string log = "boot ok\nfirmware started\n";
    s.log.assign(log.begin(), log.end());
    return s;
}

}  // namespace vu
