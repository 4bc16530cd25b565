#include "Engine/world/game_world.h"

#include "Engine/world/player.h"

int32_t VOK_Game_World::current_random_value_ = 0;

VOK_Game_World::VOK_Game_World() = default;

VOK_Game_World::~VOK_Game_World() = default;

int32_t VOK_Game_World::get_current_random_value() {
    return current_random_value_;
}

void VOK_Game_World::set_current_random_value(int32_t value) {
    current_random_value_ = value & 0x7FFF;
}

VOK_Player* VOK_Game_World::get_player(int n) const {
    return n >= 0 && n < player_count() ? players[static_cast<size_t>(n)].get() : nullptr;
}

void VOK_Game_World::sum_player_totals(int32_t* a, int32_t* b, int32_t* c) const {
    if (a) *a = 0;
    if (b) *b = 0;
    if (c) *c = 0;
}
