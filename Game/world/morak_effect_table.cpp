#include "Game/world/morak_effect_table.h"

#include "Engine/data/research_list.h"
#include "Engine/world/player.h"

#include <cmath>

namespace {
// The research id a type 102 command names. Values outside the 16-bit range (NaN and the infinities
// too) name no research, as an id outside every list would: they neither wrap onto one nor count as
// the negative id that disables them all.
bool research_id_of(float d, int* id) {
    if (!(d > -32769.0f && d < 32768.0f)) return false;
    *id = static_cast<int>(d);
    return true;
}

void disable_research(const VOK_Effect_Command& c, VOK_Player* player) {
    int id = -1;
    if (!research_id_of(c.d, &id) || id == -1) return;
    if (VOK_Player_Research* state = player->get_research_state()) state->disable(id);
}
} // namespace

void MORAK_Effect_Table::apply(int index, VOK_Player* player) {
    const VOK_Effect* e = get_effect(index);
    if (!e || !player) return;
    for (const VOK_Effect_Command& c : e->commands)
        if (c.type == 102) disable_research(c, player);
    VOK_Effect_Table::apply(index, player);
}

void MORAK_Effect_Table::apply_research_commands(int index, VOK_Player* player) {
    const VOK_Effect* e = get_effect(index);
    if (!e || !player) return;
    VOK_Player_Research* state = player->get_research_state();
    if (!state) return;
    for (const VOK_Effect_Command& c : e->commands) {
        // Amounts are whole numbers; the float is truncated toward zero within the 16-bit range.
        const float clamped = std::fmax(-32768.0f, std::fmin(32767.0f, c.d));
        const int amount = std::isnan(c.d) ? 0 : static_cast<int>(clamped);
        const uint8_t mode = static_cast<uint8_t>(c.c);
        if (c.type == 101)
            state->set_cost(c.a, c.b, amount, mode);
        else if (c.type == 102)
            disable_research(c, player);
        else if (c.type == 103)
            state->set_time(c.a, amount, mode);
    }
}
