#include "Engine/world/game_world.h"

int32_t VOK_Game_World::current_random_value_ = 0;

int32_t VOK_Game_World::get_current_random_value() {
    return current_random_value_;
}

void VOK_Game_World::set_current_random_value(int32_t value) {
    current_random_value_ = value & 0x7FFF;
}
