#pragma once
// The base of every object that stands in the world: units, buildings, resources, projectiles,
// corpses and decorations. It carries identity, master type, owner, position, hit points, shield,
// state, sprite, container and contents, and the virtual operations each level of the chain extends.
//
// Ids: positive ids come from the world's counter and index its object table; objects of a
// temporary master type take negative ids counting down from -2 and are pooled per type code when
// they end; -1 means none. States: 0 unfinished, 2 alive, 3 dying, 4 dying animation, 5 dead with
// resource left, 6 decaying (final), 7 dead, 8 to be removed; states never go back except to 0.
// Update result: 0 keep, 1 finished, 2 finished and poolable.
//
// Saved record (little-endian): the static fields below, each level appending its own. Loading
// trusts nothing: load returns 0 for an owner, master, sprite or id the world does not have, a
// duplicate id, a group count the record cannot hold, a non-finite, negative-timer or absurd shield
// (beyond 2^24) or a short record; the object then has entered no list (enter_lists is the loader's last
// step, after every level has read its fields).
#include <cstdint>
#include <memory>
#include <vector>

class VOK_Master_Static_Object;
class VOK_Player;
class VOK_Game_World;
class VOK_Map;
class VOK_Sprite;
class VOK_Sprite_Instance_List;
class VOK_Object_Array;
class VOK_Object_List;
class VOK_Data_In;
class VOK_Data_Out;
class UnitAIModule;
class VOK_Action_List;
class VOK_Draw_Area;
class VOK_Color_Remap;
class VOK_Obstruction_Grid;
struct VOK_Tile;
struct XYZPoint;
class VOK_Zone_Map;
struct VOK_Index_Entry;
struct VOK_Obstruction_Shape;
struct VOK_Vector3;
struct VOK_Sight_Row;

// One attack: its type and amount.
struct VOK_Attack_Pair {
    int16_t type;
    int16_t amount;
};

// The most hit or shield points an object holds, and the most one hit takes: every such amount then
// reads as a whole number, and a record that holds more is refused.
constexpr float vok_points_limit = 16777216.0f;

class VOK_Static_Object {
  public:
    // A new object of the master type for the owner at (x, y, z); with run set, setup_from_master.
    VOK_Static_Object(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z,
                      int run);
    // An object to be read from a saved game: fields cleared, color 0. The loader calls load.
    explicit VOK_Static_Object(VOK_Game_World* world);
    virtual ~VOK_Static_Object();
    VOK_Static_Object(const VOK_Static_Object&) = delete;
    VOK_Static_Object& operator=(const VOK_Static_Object&) = delete;

    // creation, pooling, save and load
    // Initialises a new object (ids, storage, sprite, position, owner's lists); returns 1.
    int setup_from_master(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z);
    // Re-initialises a pooled object for a new life; it keeps its temporary id.
    virtual void recycle_in(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z);
    // Called when the update reports the object finished: pools or deletes it. The object may be
    // gone on return.
    virtual void remove_from_game();
    // Reads this level's record after the type code byte; 1 on success, 0 for a refused record.
    virtual int load(VOK_Data_In& in, VOK_Game_World* world);
    virtual void save(VOK_Data_Out& out) const;
    // Enters a loaded object in its owner's lists and the world's table (no counts except for the
    // nature player); 0 when its id is already taken or the world's table refuses it, and then it is
    // in no list.
    int enter_lists();
    // Places the object again and re-enters its container by id (loaded objects only).
    virtual void relink_after_load();
    void reassign_id();
    VOK_Static_Object* find_object(int32_t id) const;
    VOK_Player* get_player_by_number(int number) const;
    void add_to_id_list(int32_t id);
    void clear_id_list() { group_ids_.clear(); }
    // The ids of the objects the unit moves with (the grid search lets it walk through them).
    const std::vector<int32_t>& get_group_ids() const { return group_ids_; }
    virtual UnitAIModule* get_unit_ai() const { return unit_ai_.get(); }
    // The unit's stack of actions; none below the level that acts.
    virtual VOK_Action_List* get_action_list() const { return nullptr; }
    // Whether the object's own record carries its unit AI (the game's units), so that the saved
    // game's unit AI block leaves it out.
    virtual bool saves_unit_ai_in_record() const { return false; }
    // The object owns its unit AI; a new one replaces (deletes) the old.
    void set_unit_ai(std::unique_ptr<UnitAIModule> ai);
    uint8_t get_ai_pending() const { return ai_pending; }
    void set_ai_pending(uint8_t value) { ai_pending = value; }
    virtual VOK_Object_Array* make_contents_array();
    virtual VOK_Sprite_Instance_List* make_sprite_instances();
    // The object's sprite instances (owned), or none for an object drawn from its sprite alone.
    VOK_Sprite_Instance_List* get_sprite_instances() const { return sprite_instances_.get(); }
    VOK_Game_World* get_world() const;
    VOK_Map* get_map() const;

    // Index of the owner's list entry that holds the object, or -1 (loaded objects until moved): a
    // hint for the list's removal, kept by the list when it moves the entry.
    int32_t get_list_slot() const { return list_slot_; }
    // The object's outline in its obstruction grid (null while it has none), and the first shape of
    // its extra outline chain (linked through the shapes' next fields). The grid owns the records
    // and is the one to set them.
    VOK_Obstruction_Shape* get_outline() const { return outline_; }
    void set_outline(VOK_Obstruction_Shape* shape) { outline_ = shape; }
    VOK_Obstruction_Shape* get_outline_chain() const { return outline_chain_; }
    void set_outline_chain(VOK_Obstruction_Shape* first) { outline_chain_ = first; }
    // Sets the moving mark of the outline (16 while the object has a velocity, else none), which
    // the grid's restricted queries pass over. The marks are not saved: a unit sets its own at the
    // end of its update, and the world settles every one as each step ends and after a load.
    void settle_outline_marks();
    // The map tile whose object list holds the object, or none (off the map or in a container).
    VOK_Tile* get_tile() const { return tile_; }
    // The map deletes the objects of its tiles when it clears them: they must not leave those tiles.
    void forget_tile() { tile_ = nullptr; }

    // fixed membership tests by master id and object class (the content's id tables say what the
    // ids stand for)
    bool is_type_set_1() const; // ids 84, 530: the trade posts
    bool is_type_set_2() const; // ids 500, 603: fire type 992 at lifted targets
    bool is_lifted_class() const;
    bool is_class_62() const;
    bool is_type_set_3() const; // ids 68, 319, 323, 562, 584: drop sites and the nursery
    bool is_military_class() const;
    bool is_civilian_class() const;
    bool is_class_5() const;      // class 5: the one nature class a computer unit targets
    bool is_type_set_4() const;   // ids 696, 1465
    bool is_type_set_5() const;   // the listed types, which cannot be converted
    bool is_type_set_6() const;   // the types that cloak and regenerate
    bool is_class_set_14() const; // classes 11, 32, 36, 43, 49, 62: a slot button on the game screen

    // position and look
    // Moves the object onto the tile under (x, y), clamped to the map; returns the ground height
    // (0 inside a container, which does not move).
    virtual float set_position(float new_x, float new_y, float new_z);
    virtual float set_height(float ground);
    void set_xyz(float new_x, float new_y, float new_z) {
        x = new_x;
        y = new_y;
        z = new_z;
    }
    virtual void remove_from_map();
    // Writes (x, z, y): height second.
    void get_position(float out[3]) const {
        out[0] = x;
        out[1] = z;
        out[2] = y;
    }
    // None: the master's standing sprite.
    virtual void set_sprite(VOK_Sprite* new_sprite);
    // Turns the facet by delta steps within the sprite's facet count; nothing without facets.
    virtual void rotate_facets(int delta);
    // Faces the angle (radians); objects that never turn keep their facet.
    virtual void set_angle(float) {}

    // ownership, type and state
    virtual void change_owner(VOK_Player* new_owner);
    virtual void set_state(uint8_t new_state);
    // Ends the object at once (state 7), without a dying stage or a dead object.
    virtual void kill();
    virtual void start_dying();
    void set_resting(int flag);
    virtual void suspend(VOK_Static_Object* actor, int action_type, float value);
    virtual void resume(VOK_Static_Object* actor);
    // One tick: 0 keep, 1 finished, 2 finished and poolable.
    virtual int update();
    virtual VOK_Static_Object* create_dead_object();

    // damage, hit points and resources
    virtual void take_damage(int count, const VOK_Attack_Pair* pairs, float multiplier, VOK_Player* attacker,
                             VOK_Static_Object* source, int flag);
    virtual float damage_amount(int count, const VOK_Attack_Pair* pairs, float multiplier,
                                VOK_Player* attacker, VOK_Static_Object* source);
    // True when the hit points reached the maximum; a negative amount never takes them below 1.
    virtual bool add_hit_points(float amount);
    virtual void set_resource(int16_t type, float amount) {
        resource_type = type;
        resource_amount = amount;
    }
    virtual void add_resource(float amount, int add, int clamp);
    // Mode 1 and 2 storage amounts given to, mode 2 taken from the owner.
    void give_storage();
    void take_storage();
    // Hit points over the maximum; 0 for a maximum of 0.
    float hit_point_ratio() const;

    // shield, sight and visibility
    virtual bool is_shield_covered() const;
    virtual void charge_shield();
    virtual void drain_shield();
    // radius -1: the master's line of sight. Nothing without a player or map, or for a radius <= 0.
    virtual void add_sight(VOK_Player* player, int footprint, int radius, int value);
    virtual void remove_sight(VOK_Player* player, int footprint, int radius, int value);
    bool is_damaged() const;
    bool is_dying() const { return state > 2; }
    bool state_is_final() const { return state == 3 || state == 4 || state == 5 || state == 7 || state == 8; }
    // 2 to the power n for players 0..9, else 0.
    static int32_t player_bit(int n) { return n >= 0 && n <= 9 ? int32_t(1) << n : 0; }

    // The visible map's sight circle for the master's line of sight; none without owner, visible map or
    // master. row_count receives its rows.
    const VOK_Sight_Row* get_sight_table(int* row_count) const;

    // hooks the higher levels fill in (nothing at this level)
    // A message between objects (523: the object changed owner).
    virtual void notify(int32_t from_id, int32_t to_id, int32_t message, int32_t value1, int32_t value2,
                        int32_t value3) {
        (void)from_id, (void)to_id, (void)message, (void)value1, (void)value2, (void)value3;
    }
    virtual void stop_and_clear_moves() {}
    // The fog copies of the object: watched from its death on, let go when it ends. Also run from the
    // destructor, so not virtual: the fog-copy bookkeeping belongs to the world, not to a level.
    // Leaving also takes the object off every player's watch and visibility list it is on, in any
    // game state (fog_copy.cpp).
    void register_fog_watch();
    void leave_fog_copies();
    void leave_fog_lists();
    // Leaves the world's formation of formation_id, when there is one.
    void leave_formation();

    // containers
    // The object holding this one (enter / leave_container change it), or none.
    VOK_Static_Object* get_container() const { return container_; }
    virtual bool can_hold(const VOK_Static_Object* candidate) const;
    // Without force nothing when the container cannot hold one more.
    virtual void enter(VOK_Static_Object* new_container, int force);
    virtual void leave_container();
    virtual void add_content(VOK_Static_Object* object);
    virtual void remove_content(VOK_Static_Object* object);
    // The objects held; the game's units count their contents' loads too.
    virtual int get_contents_count() const;
    // The object held at index i (0 the first), none past the contents.
    VOK_Static_Object* content_at(int i) const;
    // The first object held (the one a transport's unloading reasons about), or none.
    VOK_Static_Object* first_content() const;
    // Places the contents around this object, last first; returns how many were placed. A content
    // that finds no spot stays inside with every one before it in the array.
    int eject_contents(int zone);
    // A spot beside the rectangle (cx +- rx, cy +- ry) where master may be placed for object and
    // the object can stand: at most 50 random tries; false when none was found.
    bool find_free_spot(int zone, float* out_x, float* out_y, VOK_Master_Static_Object* spot_master,
                        VOK_Static_Object* object, float cx, float cy, float rx, float ry);

    // distances and zones
    float distance_to(const VOK_Static_Object* other) const;
    float distance_to_point(float px, float py) const;
    bool is_within_range_of(const VOK_Static_Object* other, float range) const;
    bool is_obstacle_of_kind(int kind) const;

    // zones, formations and reachable objects (static_object_zone.cpp)
    // The zone map of the master's terrain restriction, made on first demand; its index is cached in
    // zone_map_index. None without a master, a map, its zone maps or the restriction table.
    VOK_Zone_Map* get_zone_map();
    // The zone of tile (zone_x, zone_y) in that zone map; 0 for a negative coordinate, a tile past
    // the map or without a zone map.
    virtual int zone_at(int zone_x, int zone_y);
    // The zone of the object's own tile.
    int own_zone();
    // 1 when a tile of the zone lies within distance tiles of tile (tile_x, tile_y) in this object's
    // zone map; 0 otherwise, for a negative zone or without a zone map.
    int zone_within(int zone, float distance, int tile_x, int tile_y);
    // Whether this object (a carrier) can lie at tile (tile_x, tile_y) or alongside it: its own zone
    // within 1.5 tiles, the tile or one of its eight neighbours. A carrier without a zone map cannot
    // be judged and takes any tile.
    bool lies_alongside(int tile_x, int tile_y);
    // A tile of the zone within radius of the point's tile, scanned column by column; on success
    // the point's x and y become the tile's coordinates (whole tiles). 0 when none or no zone map.
    int find_tile_in_zone(int zone, float radius, XYZPoint* point);
    // The same in the zone of tile (tile_x, tile_y), around (near_x, near_y); out takes the tile.
    int find_nearby_tile(int tile_x, int tile_y, XYZPoint* out, int near_x, int near_y, float radius);
    // True when the object belongs to a live, active formation of the world.
    bool in_formation() const;
    // For a drop site (master ids 621, 68, 584, 323, 562, 50): the best object within margin tiles
    // of its footprint that the unit can walk to, fewest workers first, then nearest; none for other
    // ids. Without a passability map for the unit no tile counts as closed.
    VOK_Static_Object* find_reachable_object_near(VOK_Static_Object* unit, int margin);

    // what the definitions, the map, the world and the task lists ask
    // A move order to the point; objects that cannot move ignore it (0).
    virtual int order_move(VOK_Static_Object* target, float to_x, float to_y, float to_z);
    // The current work of a building and its progress output; -1 when it does none.
    virtual int get_work_progress(int* progress) const;
    // 1 when the player may walk through this object (the game layer's gates); 0 on every engine level.
    virtual int is_passable_for(int32_t player_number) {
        (void)player_number;
        return 0;
    }
    virtual float current_speed() const { return 0.0f; }
    // The game layer's buildings (type code 80) link up to four objects, slots 0..3, that queries
    // ignore together with the building; -1 none.
    virtual int32_t get_linked_object_id(int slot) const {
        (void)slot;
        return -1;
    }
    // Movement as the path finders ask it; moving objects answer (static objects never move).
    virtual float max_speed() const { return 0.0f; }
    virtual int has_velocity() const { return 0; }
    virtual int get_player_ordered() const { return 0; }
    // The master type of its owner that acts on the target: the object's own on this level (the
    // unit levels may lend a sibling type's task list).
    virtual VOK_Master_Static_Object* choose_type_for_target(VOK_Static_Object* target, float at_x,
                                                             float at_y, int flag) {
        (void)target;
        (void)at_x;
        (void)at_y;
        (void)flag;
        return master;
    }
    virtual int can_stand_at(float at_x, float at_y) {
        (void)at_x;
        (void)at_y;
        return 0;
    }
    // What the work action asks of the game layer's objects; neutral answers on every engine level.
    // The object worked, entered or attacked in a building's place; none.
    virtual VOK_Static_Object* get_proxy_object() const { return nullptr; }
    // Above 0: a worker may take this class 7 object over from another player.
    virtual float take_over_value() const { return 0.0f; }
    // 1 when this used-up object of master type 50 must not be renewed.
    virtual int blocks_renewal() const { return 0; }
    // Whether a worker's drop site must be one it can reach.
    virtual bool needs_reachable_drop_site() const { return true; }
    // Whether the unit works on objects of that master type id that hold no resource.
    virtual bool works_without_resource(int master_id) const {
        (void)master_id;
        return false;
    }
    // What the game's placement rules ask of the game's units and buildings; 0 on every engine level.
    // The counting flag: a building site that blocks other types only for allies both ways.
    virtual int is_placeholder() const { return 0; }
    // 1 when this object takes in objects of the type (the editor's placement on a carrier).
    virtual int accepts_units_of_type(VOK_Static_Object* object, VOK_Player* player, int type_id,
                                      int allied) {
        (void)object, (void)player, (void)type_id, (void)allied;
        return 0;
    }

    // traits, effects, look and sound (static_object_traits.cpp, static_object_sound.cpp)
    // Follows an effect command that changed the master type, before the type itself changes:
    // attribute 0 scales the hit points with the maximum, 1 moves the sight to the new radius, 21
    // (set only) swaps the first storage amount held by a living object. Others change nothing here.
    virtual void set_attribute(float value, uint8_t attribute);
    virtual void add_attribute(float value, uint8_t attribute);
    virtual void multiply_attribute(float value, uint8_t attribute);
    // Turns a living object (state 2 or below) into another type of its owner, keeping its hit point
    // ratio, sight, outline, counts and storage in step.
    virtual void change_master(VOK_Master_Static_Object* new_master);
    // Prepares the object for its master type's upgrade to new_master (sight radius, sprite role,
    // hit point ratio, damage sprites); master is unchanged on return: the caller upgrades it.
    virtual void upgrade_master(VOK_Master_Static_Object* new_master);
    // Shows the master's damage sprites for the hit points; remembers the percent in damage_percent.
    virtual void update_damage_sprites();
    // A sprite instance at offset 0, 0 with the object's facet; nothing without sprite instances.
    virtual void add_overlay(VOK_Sprite* overlay, int order);
    // One reference of the sprite's instance; nothing without sprite instances.
    virtual void remove_overlay(VOK_Sprite* overlay);
    // Stores the facet; when it changed, the sprite instances play their start sounds.
    void set_facet(uint8_t new_facet);
    // The facet facing (dx, height, dy) in the ground plane; nothing without a sprite with facets
    // or for a direction without ground length.
    virtual void set_orientation(const VOK_Vector3& direction);
    // Marks the tiles under the object (and the rows its height covers) for redrawing.
    void invalidate_footprint();

    // Cloak and detection. Player numbers; a tile test without a tile answers false.
    virtual bool is_cloaked_from(int player_number) const;
    virtual bool is_detector() const;
    // Whether the player sees the object through its cloak (not what the player's map shows).
    virtual bool is_visible_to(int player_number) const;
    virtual bool is_in_owner_area(int allies) const;
    virtual bool needs_ai_clearance() const;
    // Class 58 by its standing sprite's name, other classes by abilities bit 4.
    virtual bool has_ability_4() const;
    virtual bool is_repairable() const;
    // Allies may repair a damaged, living, repairable object that is not inside another; healing
    // takes the same with not repairable, and never class 42.
    virtual bool can_be_repaired_by(int player_number) const;
    virtual bool can_be_healed_by(int player_number) const;

    // The world's object sound at the object, when the viewing player can hear it.
    virtual void play_sound();
    // Stereo pan (-1000 left .. 1000 right) and volume (hundredths of a dB, 0 loudest, -5000 silent)
    // for the viewing player; true when audible. False with the outputs untouched when there is no
    // viewing player or visible map.
    bool sound_position(int32_t* pan, int32_t* volume) const;
    // Plays the world's interface sound `index` at the object's place as the viewing player hears it;
    // an object out of hearing plays nothing.
    void play_interface_sound_here(int index) const;
    // The culture number the object shows: its own 1..8, else its owner's.
    virtual int get_color() const;
    // A printf-style unit trace, written only while unit_logging is on for this object's id (or -1).
    virtual void log(const char* format, ...) const;
    static uint8_t unit_logging;
    static int32_t unit_log_id;

    // drawing (static_object_draw.cpp; the frames follow the process-wide object_draw_settings)
    // (screen_x, screen_y) is the screen point of the object's tile.
    virtual void draw(VOK_Draw_Area* area, int screen_x, int screen_y, const VOK_Color_Remap* colours);
    virtual void draw_lower_layers(VOK_Draw_Area* area, int screen_x, int screen_y, VOK_Color_Remap* colours);
    virtual void draw_top_layer(VOK_Draw_Area* area, int screen_x, int screen_y);
    virtual void draw_frame_back(VOK_Draw_Area* area, int screen_x, int screen_y);
    virtual void draw_frame_front(VOK_Draw_Area* area, int screen_x, int screen_y);
    // The selection frame and bars alone, for a selected object under fog that is not drawn.
    virtual void draw_selection_marks(VOK_Draw_Area* area, int screen_x, int screen_y);
    // The current sprite's frame in the sprite instances; get_frame answers 0 without them.
    void set_frame(int16_t frame);
    int get_frame() const;
    // The sprite's box, pixel hit test and box overlap for the object drawn at (ox, oy), as the free
    // functions of static_object_draw.h answer them.
    bool get_sprite_bounds(int16_t* x0, int16_t* y0, int16_t* x1, int16_t* y1);
    bool sprite_hit_test(int ox, int oy, int px, int py, int tolerance);
    bool sprite_box_overlaps(int ox, int oy, int x0, int y0, int x1, int y1);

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
    // Brings the object's seen mask and its tile object index entries up to the map's sight as it
    // stands: with joins as a step leaves the map (an object that joins on sight may join), without
    // after a load (the saving game's last step already let it join). Nothing at this level.
    virtual void settle_seen_mask(bool joins) { (void)joins; }

    // record fields
    int32_t color = 0; // culture number shown, 1..8; other values mean the owner's
    float shield_timer = 0.0f;
    int32_t id = -1;
    VOK_Master_Static_Object* master = nullptr;
    VOK_Player* owner = nullptr;
    VOK_Sprite* sprite = nullptr;
    VOK_Sprite* previous_sprite = nullptr;
    int16_t screen_offset_x = 0, screen_offset_y = 0;
    int16_t ground_offset_x = 0, ground_offset_y = 0;
    float hit_points = 0.0f;
    float shield_points = 0.0f;
    uint8_t damage_percent = 0;
    uint8_t facet = 0;
    uint8_t select_flags = 0; // bit 0: selected by its owner; bits 1..3 highlight kinds
    // Selection flags the interface sets (1 selected, 8 a mark) and hot group bits (bit n = group n).
    uint8_t selection_flags = 0;
    uint16_t group_mask = 0;
    float x = -999.0f, y = -999.0f, z = 0.0f;
    float resource_amount = 0.0f;
    uint8_t state = 0;
    uint8_t resting = 0;
    uint8_t is_copy = 0;
    uint8_t rest_pending = 0;
    int16_t resource_type = -1;
    uint8_t type_code = 10;
    uint8_t target_holds = 0; // actions targeting the object, at most 250
    uint8_t countdown = 0;
    int32_t zone_map_index = -1;
    uint8_t ai_pending = 0;
    int32_t formation_id = -1;
    // The building this one is an annex of (its main building), or none.
    VOK_Static_Object* annex_parent = nullptr;
    // Pending container id + 1 between load and relink (0: none).
    int32_t pending_container = 0;

    // Seconds the shield shows its hit after absorbing damage (not saved).
    float shield_hit_time = 0.0f;
    // The players' lists the object is on: 1 a watch list, 2 a visibility list (not saved).
    uint8_t fog_lists = 0;

    // The scenario editor sets this while it rebuilds objects in bulk: no creation sounds.
    static uint8_t quiet;

    // The owner's list the flags pick (resting, else copies, else updated), or none.
    static VOK_Object_List* owner_list(VOK_Player* player, int dormant, int third);

  private:
    friend class VOK_Object_List; // moves list_slot_ with the entry
    int32_t list_slot_ = -1;
    VOK_Tile* tile_ = nullptr;
    VOK_Obstruction_Shape* outline_ = nullptr;
    VOK_Obstruction_Shape* outline_chain_ = nullptr;
    // Saved and loaded; while set, the destructor does not take the outline out of the grid.
    uint8_t outline_released_ = 0;
    std::unique_ptr<VOK_Sprite_Instance_List> sprite_instances_;
    std::unique_ptr<UnitAIModule> unit_ai_;
    std::vector<int32_t> group_ids_;
    VOK_Static_Object* container_ = nullptr;
    // The objects held, made on the first add_content (make_contents_array).
    std::unique_ptr<VOK_Object_Array> contents_;

  protected:
    // Makes the sprite instances (make_sprite_instances) unless the object has them; false when
    // none could be made.
    bool make_own_sprite_instances();
    // The fields of one life, as a new object has them: setup_from_master and recycle_in both start
    // here, so a pooled object carries nothing of its previous life (selection, hot groups, annex).
    void reset_life(VOK_Master_Static_Object* master, VOK_Player* owner);
    // Sprite, random facet, tile, owner's list and creation sound at (x, y, z), for a life just reset.
    void place_new_life(float x, float y, float z);
    // The owner's add_object, then the entry's index when the object is the list's last.
    int32_t enter_owner_list(VOK_Player* player, int dormant, int third);
    VOK_Obstruction_Grid* obstruction_grid() const;
    void unselect();
    void take_out_of_grid();
    void take_off_tile();
    void play_object_sound(int which);
    // Storage entries by mode: add (sign 1) or take back (sign -1) the amounts of the modes given.
    void apply_storage(VOK_Player* player, int mode_a, int mode_b, float sign);
};
