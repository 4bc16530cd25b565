#pragma once
// The part of the static object that the map, its tile lists and its indexes use before the object
// classes are built: identity, owner, position, state, and the few operations the map calls. The
// questions about the object's master type are answered here through virtual queries that the
// object classes answer from their master; the engine's static level answers them with neutral
// values until then.
#include <cstdint>

class VOK_Player;
class VOK_Master_Static_Object;
class VOK_Draw_Area;
class VOK_Color_Remap;
struct VOK_Tile;
struct VOK_Index_Entry;

class VOK_Static_Object {
  public:
    VOK_Static_Object() = default;
    // The deleting destructor the map runs for delete_tile_object.
    virtual ~VOK_Static_Object() = default;
    VOK_Static_Object(const VOK_Static_Object&) = delete;
    VOK_Static_Object& operator=(const VOK_Static_Object&) = delete;

    // position and state
    // Moves the object; z = 0 takes the ground height of the new place.
    virtual void set_position(float new_x, float new_y, float new_z) {
        x = new_x;
        y = new_y;
        z = new_z;
    }
    // Lets the object die (state 3 onward).
    virtual void kill() { state = 3; }
    // 1 when the player may see the object now.
    virtual int is_visible_to(const VOK_Player* player) const {
        (void)player;
        return 1;
    }
    // The zone of (zone_x, zone_y) in the zone map of this object's terrain restriction.
    virtual int zone_at(int zone_x, int zone_y) {
        (void)zone_x;
        (void)zone_y;
        return 0;
    }

    // drawing
    virtual void draw(VOK_Draw_Area* area, int screen_x, int screen_y, VOK_Color_Remap* colours) {
        (void)area;
        (void)screen_x;
        (void)screen_y;
        (void)colours;
    }
    // The selection outline alone, for a selected object under fog that is not drawn.
    virtual void draw_selection_outline(VOK_Draw_Area* area, int screen_x, int screen_y) {
        (void)area;
        (void)screen_x;
        (void)screen_y;
    }

    // questions about the master type
    virtual int get_master_id() const { return -1; }
    virtual int get_master_type_code() const { return type_code; }
    virtual int get_object_class() const { return -1; }
    virtual float get_size_x() const { return 0.0f; }
    virtual float get_size_y() const { return 0.0f; }
    virtual int get_track_visibility() const { return 0; }
    virtual int get_visible_list_index() const { return 0; }
    virtual int get_visible_in_fog() const { return 0; }

    // combat level: the tile object index entries by player 0..8, the unified visibility bits seen
    // at the object and its footprint shape; none at this level
    virtual VOK_Index_Entry** get_index_entries() { return nullptr; }
    virtual uint32_t get_seen_mask() const { return 0; }
    virtual int get_footprint_index() const { return 0; }

    int32_t id = -1;
    VOK_Master_Static_Object* master = nullptr;
    VOK_Player* owner = nullptr;
    VOK_Tile* tile = nullptr;
    float x = -999.0f;
    float y = -999.0f;
    float z = 0.0f;
    uint8_t state = 2;
    uint8_t type_code = 10;
    uint8_t select_flags = 0; // bit 0: selected by its owner
};
