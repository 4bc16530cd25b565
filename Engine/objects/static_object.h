#pragma once
// The static object level: the base of every world object. Only what the obstruction grids read and
// write is here so far: identity, master type, owner, position and the outline records.
#include <cstdint>

class VOK_Master_Static_Object;
class VOK_Player;
struct VOK_Obstruction_Shape;

class VOK_Static_Object {
  public:
    virtual ~VOK_Static_Object() = default;

    // 1 when the player may walk through this object (the game layer's gates); 0 on every engine level.
    virtual int is_passable_for(int32_t player_number) {
        (void)player_number;
        return 0;
    }

    int32_t id = -1;
    VOK_Master_Static_Object* master = nullptr;
    VOK_Player* owner = nullptr;
    // position in tile units
    float x = 0.0f;
    float y = 0.0f;
    // the object's outline in its obstruction grid (null while it has none), owned by that grid
    VOK_Obstruction_Shape* outline = nullptr;
    // first shape of the object's extra outline chain, linked through the shapes' next fields
    VOK_Obstruction_Shape* outline_chain = nullptr;
};
