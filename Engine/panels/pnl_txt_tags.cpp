// Help text tags: <b> and <i> toggle bold and italic as style runs; value tags name an object
// type's or a technology's figures.
#include "Engine/panels/pnl_txt.h"

#include "Engine/data/civilization.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/research_list.h"
#include "Engine/foundation/text_compare.h"
#include "Engine/game/base_game.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <cstdio>
#include <cstring>

namespace {

// Appends text to the output while room is left; the output stays terminated.
struct Bounded_Output {
    char* out;
    size_t size;
    size_t length = 0;
    void add(const char* text) {
        for (; text && *text && length + 1 < size; ++text)
            out[length++] = *text;
        out[length] = 0;
    }
    void add(char c) {
        if (length + 1 < size) out[length++] = c;
        out[length] = 0;
    }
    void add_number(int value, const char* format) {
        char buf[32];
        std::snprintf(buf, sizeof buf, format, value);
        add(buf);
    }
};

// What the tags describe: the four cost sums and, for a master type, its figures.
struct Subject {
    int16_t cost_sums[4] = {};
    bool has_type = false;
    VOK_Help_Figures figures;
};

void add_costs(Subject& s, const int16_t* types, const int16_t* amounts, const uint8_t* used) {
    for (int i = 0; i < 3; ++i)
        if ((!used || used[i]) && types[i] >= 0 && types[i] <= 3)
            s.cost_sums[types[i]] = static_cast<int16_t>(s.cost_sums[types[i]] + amounts[i]);
}

void add_research_costs(Subject& s, const VOK_Research_Cost costs[3]) {
    const int16_t types[3] = {costs[0].type, costs[1].type, costs[2].type};
    const int16_t amounts[3] = {costs[0].amount, costs[1].amount, costs[2].amount};
    add_costs(s, types, amounts, nullptr);
}

void take_type(Subject& s, const VOK_Master_Static_Object* type) {
    // Only the game's units and buildings have figures to show.
    if (!type || (type->type_code != 70 && type->type_code != 80)) return;
    if (!type->get_help_figures(&s.figures)) return;
    s.has_type = true;
    add_costs(s, s.figures.cost_types, s.figures.cost_amounts, s.figures.cost_used);
}

Subject find_subject(int index, int tag_mode) {
    Subject s;
    if (!vok_game) return s;
    if (VOK_Player* player = vok_game->get_current_player()) {
        if (tag_mode == 1) {
            const VOK_Player_Research* research = player->get_research_state();
            if (research && index >= 0 && index < research->get_count()) {
                VOK_Research_Cost costs[3];
                research->get_costs(index, costs);
                add_research_costs(s, costs);
            }
        } else {
            take_type(s, player->get_master_type(index));
        }
        return s;
    }
    VOK_Game_World* world = vok_game->world;
    if (!world) return s;
    if (tag_mode == 1) {
        const VOK_Research_List* list = world->get_research_list();
        if (list && list->get(index)) {
            VOK_Research_Cost costs[3];
            list->get_costs(index, costs);
            add_research_costs(s, costs);
        }
    } else if (!world->civilizations.empty() && world->civilizations[0]) {
        const VOK_Civilization& first = *world->civilizations[0];
        if (index >= 0 && index < first.master_type_count()) take_type(s, first.master_types[index].get());
    }
    return s;
}

} // namespace

VOK_Style_Runs pnl_txt::expand_tags(const char* text, char* out, size_t out_size, int object_index,
                                    int tag_mode) {
    VOK_Style_Runs runs;
    if (!text || !out || out_size == 0) return runs;
    const Subject subject = find_subject(object_index, tag_mode);
    const bool values = tag_mode == 0 && subject.has_type;
    const VOK_Help_Figures& f = subject.figures;
    Bounded_Output o{out, out_size};
    out[0] = 0;
    runs.push_back({0, 0});
    int style = 0;
    bool in_tag = false;
    char tag[254] = {};
    size_t tag_length = 0;
    // A value tag: its label and the value, or the invalid marker without a type to show.
    auto value_tag = [&](int label, int value) {
        if (!values) {
            o.add("<invalid tag>");
            return;
        }
        o.add(load_string_static(label));
        o.add_number(value, "%d");
    };
    for (const char* p = text; *p; ++p) {
        if (*p == '<') {
            in_tag = true;
            tag_length = 0;
            tag[0] = 0;
            continue;
        }
        if (*p == '>') {
            // The name is kept: a '>' without a '<' before it repeats the previous tag.
            in_tag = false;
            if (tag_length == 0) {
                o.add("<unknown tag>");
            } else if (vok_stricmp(tag, "b") == 0 || vok_stricmp(tag, "i") == 0) {
                style ^= (tag[0] == 'b' || tag[0] == 'B') ? 1 : 2;
                runs.push_back({static_cast<int32_t>(o.length) - 1, style});
            } else if (vok_stricmp(tag, "cost") == 0) {
                o.add(load_string_static(20200));
                bool first = true;
                for (int type = 0; type < 4; ++type) {
                    if (subject.cost_sums[type] <= 0) continue;
                    if (!first) o.add(", ");
                    first = false;
                    o.add_number(subject.cost_sums[type], "%d ");
                    o.add(load_string_static(4301 + type));
                }
            } else if (vok_stricmp(tag, "hp") == 0) {
                value_tag(20201, f.hit_points);
            } else if (vok_stricmp(tag, "attack") == 0) {
                value_tag(20202, f.attack);
            } else if (vok_stricmp(tag, "range") == 0) {
                // Truncated; ranges beyond the int range do not occur in data but must not trap.
                const float r = f.range;
                value_tag(20203, r > -2147483648.0f && r < 2147483647.0f ? static_cast<int>(r) : 0);
            } else if (vok_stricmp(tag, "armor") == 0) {
                value_tag(20204, f.armor);
            } else if (vok_stricmp(tag, "piercearmor") == 0) {
                value_tag(20205, f.pierce_armor);
            } else if (vok_stricmp(tag, "garrison") == 0) {
                value_tag(20206, f.garrison);
            } else {
                o.add("<unknown tag>");
            }
            continue;
        }
        if (in_tag) {
            if (tag_length < sizeof tag - 1) {
                tag[tag_length++] = *p;
                tag[tag_length] = 0;
            }
        } else {
            o.add(*p);
        }
    }
    if (runs.size() == 1) runs.clear();
    return runs;
}
