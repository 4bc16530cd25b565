#include "Engine/world/player.h"

VOK_Player::VOK_Player(VOK_Game_World* w, int32_t n) : world(w), number(n) {
    if (n >= 0 && n < 16) {
        visible_mask = 1u << n;
        explored_mask = 1u << (n + 16);
        receives_vision[n] = 1;
        allied[n] = 1;
    }
}

VOK_Player::~VOK_Player() = default;

int VOK_Player::is_ally(int player_number) const {
    if (player_number == number) return 1;
    return player_number >= 0 && player_number < 16 && allied[player_number];
}
