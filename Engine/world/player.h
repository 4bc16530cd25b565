#pragma once
// The player as far as the definitions need it today: its number, culture and diplomacy. The world's
// issue completes it.
#include <cstdint>

class VOK_Game_World;

class VOK_Player {
  public:
    VOK_Player(VOK_Game_World* world, int32_t number, uint8_t culture);
    virtual ~VOK_Player();
    VOK_Player(const VOK_Player&) = delete;
    VOK_Player& operator=(const VOK_Player&) = delete;

    // Stance toward a player number: 0 allied, 1 neutral, 3 enemy; itself is allied.
    int get_diplomacy_stance(int number) const;
    void set_diplomacy_stance(int number, int stance);
    // 1 for the player itself or a player it holds at stance 0.
    bool is_ally(int number) const { return get_diplomacy_stance(number) == 0; }
    // The player's home tile; the engine answers the start position, the game layer its town centre.
    virtual int32_t home_tile_x() { return start_x; }
    virtual int32_t home_tile_y() { return start_y; }
    // Sends a resign command for the player seated at the communications slot unless its game
    // status is set (the command processor comes with the world).
    virtual void command_resign(int /*slot*/, int /*flag*/) {}

    VOK_Game_World* world = nullptr;
    int32_t number = 0;
    uint8_t culture = 0;
    // start position in tiles
    int16_t start_x = 0;
    int16_t start_y = 0;

  private:
    static constexpr int max_players = 9;
    uint8_t stances_[max_players] = {3, 3, 3, 3, 3, 3, 3, 3, 3};
};
