#pragma once
// The part of the world that the engine's subsystems need before the world itself is here. The
// current random value: the world draws it from the simulation random generator once per world
// update and at a new game and keeps it until the next draw; sound groups read it and never change
// it, so every play within one update picks the same way on every machine. The rest (game state,
// players, map, the terrain restriction tables, the object table) is what the map reaches.
#include <cstdint>
#include <vector>

class VOK_Civilization;
class VOK_Effect_Table;
class VOK_Map;
class VOK_Research_List;
class VOK_Player;
class VOK_Static_Object;

class VOK_Game_World {
  public:
    VOK_Game_World() = default;
    virtual ~VOK_Game_World() = default;
    VOK_Game_World(const VOK_Game_World&) = delete;
    VOK_Game_World& operator=(const VOK_Game_World&) = delete;

    // 0..32767; 0 until the world first sets it.
    static int32_t get_current_random_value();
    // The world's update and new game store each value they draw here.
    static void set_current_random_value(int32_t value);

    // players
    // The player of that number, or none.
    VOK_Player* get_player(int number) const {
        return number >= 0 && number < static_cast<int>(players.size()) ? players[number] : nullptr;
    }
    int16_t get_player_count() const { return static_cast<int16_t>(players.size()); }
    // The player whose view is on screen, or none.
    VOK_Player* get_viewed_player() const { return get_player(viewed_player); }

    // objects
    // The object with that id: positive ids index the object table; none otherwise.
    virtual VOK_Static_Object* get_object(int32_t id) const {
        return id > 0 && id < static_cast<int32_t>(objects.size()) ? objects[id] : nullptr;
    }

    // time and visibility around a new map; the world core fills these in.
    virtual void reset_time() {}
    virtual void reset_player_visibility() {}

    // 0 game running, 1 decided, 2 loading a saved game, 3 setting up a game or generating a map.
    uint8_t game_state = 0;
    std::vector<VOK_Player*> players; // by number, 0 the nature player; not owned here yet
    int16_t viewed_player = -1;
    VOK_Map* map = nullptr;
    // Terrain restriction tables: per table, one passability value per terrain (<= 0.05 closed).
    std::vector<std::vector<float>> terrain_restrictions;
    std::vector<VOK_Static_Object*> objects; // by positive id; not owned here yet
    std::vector<VOK_Civilization*> civilization_ptrs; // by index; not owned here yet
    VOK_Effect_Table* effects = nullptr;              // not owned here yet

    // The research list: none in the engine; the game-layer world keeps one.
    virtual VOK_Research_List* get_research_list() const { return nullptr; }

  private:
    static int32_t current_random_value_;
};
