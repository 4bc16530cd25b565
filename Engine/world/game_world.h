#pragma once
// The world, as far as the application object and the sound groups need it before the world itself
// is here: its players, clock, viewing player and switches, and the current random value.
//
// The current random value: the world draws it from the simulation random generator once per world
// update and at a new game and keeps it until the next draw; sound groups read it and never change
// it, so every play within one update picks the same way on every machine.
#include <cstdint>
#include <memory>
#include <vector>

class VOK_Comm_Handler;
class VOK_Player;

class VOK_Game_World {
  public:
    VOK_Game_World();
    virtual ~VOK_Game_World();
    VOK_Game_World(const VOK_Game_World&) = delete;
    VOK_Game_World& operator=(const VOK_Game_World&) = delete;

    // 0..32767; 0 until the world first sets it.
    static int32_t get_current_random_value();
    // The world's update and new game store each value they draw here.
    static void set_current_random_value(int32_t value);

    // players and switches
    // The player of number n (0 nature, 1..8 players), or null outside 0..player_count() - 1.
    VOK_Player* get_player(int n) const;
    int player_count() const { return static_cast<int>(players.size()); }
    void set_explore_all(uint8_t value) { explore_all = value; }
    void set_fog_of_war(uint8_t value) { fog_of_war = value; }
    void set_communications(VOK_Comm_Handler* handler) { comm = handler; }
    // Stops every playing wave of every sound group (the world has none yet).
    void stop_all_sounds() {}
    // The sums over every player of its three cached totals (0 until players keep them).
    void sum_player_totals(int32_t* a, int32_t* b, int32_t* c) const;

    // fields
    VOK_Comm_Handler* comm = nullptr;
    uint32_t world_time = 0;
    uint8_t pause_flag = 0; // set when the pause changed
    std::vector<std::unique_ptr<VOK_Player>> players;
    int16_t current_player = 1; // the viewing player
    uint8_t explore_all = 0;
    uint8_t fog_of_war = 1;

  private:
    static int32_t current_random_value_;
};
