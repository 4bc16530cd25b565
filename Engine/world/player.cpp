#include "Engine/world/player.h"

VOK_Player::VOK_Player(VOK_Game_World* world_, int32_t number_, uint8_t culture_)
    : world(world_), number(number_), culture(culture_) {
    if (number >= 0 && number < max_players) stances_[number] = 0;
    if (number >= 0 && number < 16) {
        visible_mask = 1u << number;
        explored_mask = 1u << (number + 16);
        receives_vision[number] = 1;
    }
}

VOK_Player::~VOK_Player() = default;

int VOK_Player::get_diplomacy_stance(int n) const {
    if (n == number) return 0;
    return n >= 0 && n < max_players ? stances_[n] : 3;
}

void VOK_Player::set_diplomacy_stance(int n, int stance) {
    if (n >= 0 && n < max_players && n != number) stances_[n] = static_cast<uint8_t>(stance);
}
