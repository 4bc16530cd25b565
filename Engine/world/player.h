#pragma once
// The player as far as the definitions, the map and the visibility maps need it today: its number,
// culture and diplomacy, its vision masks, its tile change lists and the hooks by which the map asks
// it for objects of its master types. The world's issue completes it.
#include "Engine/world/tile_change_list.h"

#include <cstdint>
#include <memory>
#include <vector>

class VOK_Game_World;
class VOK_Master_Static_Object;
class VOK_Player_Research;
class VOK_Player_Visible_Map;
class VOK_Visible_Object_Lists;
class VOK_Static_Object;

class VOK_Player {
  public:
    VOK_Player(VOK_Game_World* world, int32_t number, uint8_t culture);
    virtual ~VOK_Player();
    VOK_Player(const VOK_Player&) = delete;
    VOK_Player& operator=(const VOK_Player&) = delete;

    // diplomacy
    // Stance toward a player number: 0 allied, 1 neutral, 3 enemy; itself is allied.
    int get_diplomacy_stance(int number) const;
    void set_diplomacy_stance(int number, int stance);
    // 1 for the player itself or a player it holds at stance 0.
    bool is_ally(int number) const { return get_diplomacy_stance(number) == 0; }
    int is_computer_player() const { return computer_player; }
    // Called for each tile a computer player explores; empty in the engine.
    virtual void ai_note_explored_tile(int x, int y) {
        (void)x;
        (void)y;
    }

    // master types, as the map's terrain population asks for them
    // 1 when the player has a master type with that id.
    virtual int has_master_type(int master_id) const {
        (void)master_id;
        return 0;
    }
    // The master type's placement test for this player (0 may stand), with no blocker output, no
    // object ignored and the force flag clear; 7 without the type.
    virtual int can_place_object(int master_id, float x, float y, int check_explored, int check_terrain,
                                 int use_clearance, int test_objects) {
        (void)master_id;
        (void)x;
        (void)y;
        (void)check_explored;
        (void)check_terrain;
        (void)use_clearance;
        (void)test_objects;
        return 7;
    }
    // Makes an object of one of the player's master types at the point; none without the type.
    virtual VOK_Static_Object* make_object(int master_id, float x, float y, float z, int flag) {
        (void)master_id;
        (void)x;
        (void)y;
        (void)z;
        (void)flag;
        return nullptr;
    }
    // The player's home tile; the engine answers the start position, the game layer its town centre.
    virtual int32_t home_tile_x() { return start_x; }
    virtual int32_t home_tile_y() { return start_y; }

    VOK_Game_World* world = nullptr;
    int32_t number = 0;
    uint8_t culture = 0;
    uint8_t computer_player = 0;
    // Bit p (and bit 16 + p) for every player p whose vision this player receives, itself included.
    uint32_t visible_mask = 0;
    uint32_t explored_mask = 0;
    // Bit p - 1 for each player p that counts this player as an ally; 0 until the world computes it.
    uint8_t ally_mask = 0;
    // Per player number: 1 when this player receives that player's vision (always for itself).
    uint8_t receives_vision[16] = {};
    // Per player number, read by the fog drawing of recorded copies.
    uint8_t player_flags[16] = {};
    // The player's visibility members; whoever makes them deletes them until the player owns them.
    VOK_Player_Visible_Map* visible_map = nullptr;
    VOK_Visible_Object_Lists* visible_object_lists = nullptr;
    VOK_Tile_Change_List tile_changes;     // tiles this player explored
    VOK_Tile_Change_List received_changes; // exploration received from vision partners
    // start position in tiles
    int16_t start_x = 0;
    int16_t start_y = 0;

    // attributes (resources 0..3 first); an index outside the array is ignored
    bool get_attribute(int index, float* out) const;
    virtual void set_attribute(int index, float value);
    virtual void add_attribute(int index, float amount, int ignored = 0);
    // Mode 0 sets, anything else adds.
    virtual void change_attribute(int index, float amount, int add_flag);
    virtual void multiply_attribute(int index, float factor);
    // Reserved and escrow amounts of resources 0..3; 0 for other types.
    float get_reserved_amount(int resource) const;
    float get_escrow_amount(int resource) const;

    // master types: the player's copies by id (none for an id outside the table or an empty slot)
    VOK_Master_Static_Object* get_master_type(int index) const;
    // Changes a type attribute on the type with that id, or on every type of the object class when
    // the id is not a type of the player; the world core applies them to the types and their objects.
    virtual void set_object_type_attribute(int type_index, int object_class, float value, uint8_t attribute);
    virtual void add_object_type_attribute(int type_index, int object_class, float value, uint8_t attribute);
    virtual void multiply_object_type_attribute(int type_index, int object_class, float value,
                                                uint8_t attribute);
    // The player's type "from" takes type "to", counts kept.
    virtual void upgrade_object_type(int from, int to);

    // research: the engine keeps no research state; the game-layer player owns one
    virtual VOK_Player_Research* get_research_state() { return nullptr; }
    // Statistics event of a completed age research (kinds 0..2); the game layer records it.
    virtual void add_history_event(int kind, float a, float b, uint8_t c) {
        (void)kind;
        (void)a;
        (void)b;
        (void)c;
    }

    std::vector<float> attributes;
    float reserved_amounts[4] = {};
    float escrow_amounts[4] = {};
    std::vector<std::unique_ptr<VOK_Master_Static_Object>> master_types;
    uint8_t civilization_index = 0;
    // 0 playing, 1 won, 2 lost
    uint8_t game_status = 0;
    int32_t civilization_effect = -1;

  private:
    static constexpr int max_players = 9;
    uint8_t stances_[max_players] = {3, 3, 3, 3, 3, 3, 3, 3, 3};
};
