#pragma once
// The world object as far as the definitions and the map need it today: what master types make,
// what sprites and task lists ask of their objects, and what the map's tile lists, drawing and indexes
// call. The world objects' own issue completes the class chain.
#include <cstdint>

class VOK_Master_Static_Object;
class VOK_Player;
class UnitAIModule;
class VOK_Draw_Area;
class VOK_Color_Remap;
struct VOK_Tile;
struct VOK_Index_Entry;
struct VOK_Obstruction_Shape;

class VOK_Static_Object {
  public:
    // A new object of the master type for the owner at (x, y, z); set_up is the set-up flag.
    VOK_Static_Object(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z,
                      int set_up);
    virtual ~VOK_Static_Object();
    VOK_Static_Object(const VOK_Static_Object&) = delete;
    VOK_Static_Object& operator=(const VOK_Static_Object&) = delete;

    // Re-initialises a recycled object for a master type, owner and position.
    virtual void recycle_in(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z);
    // The culture number the object shows: its own 1..8, else its owner's.
    int get_color() const;
    virtual UnitAIModule* get_unit_ai() const { return unit_ai; }
    // Movement as the path finders ask it; moving objects answer (static objects never move).
    virtual float max_speed() const { return 0.0f; }
    virtual int has_velocity() const { return 0; }
    virtual int get_player_ordered() const { return 0; }
    // Edge distance to another object: per axis the centre distance less both half sizes, at least 0;
    // 3.4028235e38 for none.
    float distance_to(const VOK_Static_Object* other) const;
    // Pan and volume of a sound at the object; false when the object gives no sound position.
    virtual bool screen_position(int32_t* pan, int32_t* volume) const;
    virtual bool is_healable_kind() const;
    virtual bool can_be_healed_by(int player_number) const;
    virtual bool can_be_repaired_by(int player_number) const;
    // The current work of a building and its progress output; -1 when it does none.
    virtual int get_work_progress(int* progress) const;
    bool is_damaged() const;
    // One tick of the object: 1 when it is finished and its list may delete it, else 0.
    virtual int update() { return 0; }
    // A move order to the point; objects that cannot move ignore it (0).
    virtual int order_move(VOK_Static_Object* target, float to_x, float to_y, float to_z);
    bool in_formation() const { return formation_id != -1; }
    // The object's own copy of a type attribute (its hit points, speed ...); static objects keep none.
    virtual void set_object_attribute(float, uint8_t) {}
    virtual void add_object_attribute(float, uint8_t) {}
    virtual void multiply_object_attribute(float, uint8_t) {}
    // Takes the upgraded master type.
    virtual void upgrade_master(VOK_Master_Static_Object* type) { master = type; }
    // True for objects that reveal hidden units around them.
    virtual bool is_detector() const { return false; }
    // 1 when the player may walk through this object (the game layer's gates); 0 on every engine level.
    virtual int is_passable_for(int32_t player_number) {
        (void)player_number;
        return 0;
    }

    // position and state, as the map calls them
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

    // the master type's fields the map reads (neutral values without a master)
    int get_master_id() const;
    int get_master_type_code() const;
    int get_object_class() const;
    float get_size_x() const;
    float get_size_y() const;
    int get_track_visibility() const;
    int get_visible_list_index() const;
    int get_visible_in_fog() const;

    // combat level: the tile object index entries by player 0..8, the unified visibility bits seen
    // at the object and its footprint shape; none at this level
    virtual VOK_Index_Entry** get_index_entries() { return nullptr; }
    virtual uint32_t get_seen_mask() const { return 0; }
    virtual int get_footprint_index() const { return 0; }

    int32_t id = -1;
    VOK_Master_Static_Object* master = nullptr;
    VOK_Player* owner = nullptr;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float hit_points = 0.0f;
    uint8_t state = 0;
    uint8_t type_code = 10;
    uint8_t culture = 0;
    VOK_Static_Object* container = nullptr;
    int16_t resource_type = -1;
    float resource_amount = 0.0f;
    uint8_t suspend_count = 0;
    // The building this one is an annex of (its main building), or none.
    VOK_Static_Object* annex_parent = nullptr;
    UnitAIModule* unit_ai = nullptr;
    // Hot group bits (bit n = group n)
    // and the formation the object moves in (-1 none).
    uint16_t group_mask = 0;
    int32_t formation_id = -1;
    // The map tile whose object list holds the object, or none.
    VOK_Tile* tile = nullptr;
    uint8_t select_flags = 0; // bit 0: selected by its owner; 8 a mark the interface sets
    // The object's outline in its obstruction grid (null while it has none); the grid owns the record.
    VOK_Obstruction_Shape* outline = nullptr;
    // First shape of the object's extra outline chain, linked through the shapes' next fields.
    VOK_Obstruction_Shape* outline_chain = nullptr;
};
