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
class VOK_Object_List;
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
    // objects
    // Puts the object into the resting list (dormant set), else the copy list (third set), else
    // the updated list, counts it and enters it in the world's table; returns its list slot.
    virtual int32_t add_object(VOK_Static_Object* object, int dormant, int third);
    // Takes it out of that list (slot -1: searched), the counts and the world's table (only when
    // the table holds this object under its id).
    virtual int remove_object(VOK_Static_Object* object, int dormant, int third, int32_t hint = -1);
    // The list the flags pick.
    VOK_Object_List* list_for(int dormant, int third) const;
    virtual void count_object_type(int index, int delta);
    virtual void count_finished_object_type(int index, int delta);
    // The player's master type of that id, or none.
    VOK_Master_Static_Object* get_master_type(int index) const {
        return index >= 0 && index < static_cast<int>(master_types.size()) ? master_types[index].get() : nullptr;
    }
    // Attribute n of the float array; adding outside the array does nothing.
    virtual void add_attribute(int index, float amount, int ignored = 0);
    float get_attribute_value(int index) const {
        return index >= 0 && index < static_cast<int>(attributes.size()) ? attributes[index] : 0.0f;
    }
    virtual void unselect_object(VOK_Static_Object* object);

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

    std::vector<std::unique_ptr<VOK_Master_Static_Object>> master_types; // by id
    std::unique_ptr<VOK_Object_List> objects;         // updated every tick
    std::unique_ptr<VOK_Object_List> dormant_objects; // resting
    std::unique_ptr<VOK_Object_List> third_objects;   // copies under fog
    std::vector<float> attributes;
    std::vector<int16_t> object_counts;          // by master id
    std::vector<int16_t> finished_object_counts; // by master id

  private:
    static constexpr int max_players = 9;
    uint8_t stances_[max_players] = {3, 3, 3, 3, 3, 3, 3, 3, 3};
};
