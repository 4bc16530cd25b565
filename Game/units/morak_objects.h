#pragma once
// The game's own object levels above the engine's fighting level: the units (type code 70) and the
// buildings (80). Both fight, move and act as the engine's combat objects do and save the combat
// object's record under their own type code, so a saved game brings them back as the same classes
// (the game's world makes them for the object lists' loaders).
//
// A building adds its value (the second constructor's argument), its lock (1: a gate that stays
// shut), its counting flag (a site that blocks other types only for allies both ways), the object it
// stands for when it is met as an obstruction (-1 none) and four linked objects (-1 none). Its saved
// block after the combat record: value (i32), lock (u8), counting flag (u8), proxy id (i32), four
// linked ids (i32). Loading refuses flags other than 0 and 1 and ids other than -1 outside 0..2^20.
#include "Engine/objects/combat_object.h"

#include <cstdint>

class VOK_Data_In;
class VOK_Data_Out;
class VOK_Game_World;

class MORAK_Combat_Object : public VOK_Combat_Object {
  public:
    MORAK_Combat_Object(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z,
                        int run);
    explicit MORAK_Combat_Object(VOK_Game_World* world);

    int load(VOK_Data_In& in, VOK_Game_World* world) override;
};

class MORAK_Building_Object : public MORAK_Combat_Object {
  public:
    MORAK_Building_Object(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z,
                          int run);
    MORAK_Building_Object(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z,
                          int value, int run);
    explicit MORAK_Building_Object(VOK_Game_World* world);

    void save(VOK_Data_Out& out) const override;
    int load(VOK_Data_In& in, VOK_Game_World* world) override;
    int is_passable_for(int32_t player_number) override;
    int32_t get_linked_object_id(int slot) const override;
    VOK_Static_Object* get_proxy_object() const override;
    int is_placeholder() const override { return counting; }

    int32_t value = 0;
    uint8_t lock = 0;
    uint8_t counting = 0;
    int32_t proxy_id = -1;
    int32_t linked_ids[4] = {-1, -1, -1, -1};
};

// Makes and reads a saved object of the game's own type codes (70 and 80) and enters it in its
// lists; none for other codes or a refused record.
VOK_Static_Object* morak_load_object(int type_code, VOK_Data_In& in, VOK_Game_World* world);
