#pragma once
// What a help text's value tags show (pnl_txt::expand_tags): the figures of an object type or the
// costs of a technology. The panels cannot reach the game data, which sits above them: the
// application installs a source at start-up; without one every value tag is invalid.
#include <cstdint>

// The figures a help text shows of a type: its costs (attribute index, amount, counting flag) and
// its hit points, attack, range, armour, pierce armour and garrison capacity.
struct VOK_Help_Figures {
    int16_t cost_types[3] = {-1, -1, -1};
    int16_t cost_amounts[3] = {};
    uint8_t cost_used[3] = {};
    int16_t hit_points = 0;
    int16_t attack = 0;
    float range = 0.0f;
    int16_t armor = 0;
    int16_t pierce_armor = 0;
    uint8_t garrison = 0;
};

// What the tags describe: the four cost sums and, for a type with figures, its figures.
struct VOK_Help_Subject {
    int16_t cost_sums[4] = {};
    bool has_type = false;
    VOK_Help_Figures figures;
};

class VOK_Help_Figures_Source {
  public:
    virtual ~VOK_Help_Figures_Source() = default;
    // The technology (tag_mode 1) or the object type (any other mode) with this index; an empty
    // subject when there is none.
    virtual VOK_Help_Subject find_subject(int index, int tag_mode) = 0;

    static inline VOK_Help_Figures_Source* installed = nullptr;
};
