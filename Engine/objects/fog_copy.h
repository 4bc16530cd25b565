#pragma once
// Copies under fog: when a player stops seeing an object it had seen, it keeps a standing copy of the
// object's look (type code 25) until it sees the place again. A player's watch list holds its own
// objects that others may lose sight of while they die, and makes the copies for the players whose
// visible bit clears; a player's visibility list keeps the seen mask and tile object index entries of
// objects that do not update themselves. The world refreshes the visibility lists, then updates the
// copies, then runs the watch lists, once per tick after every player's update.
//
// Saved block of a copy (22 bytes after the animated record): source reference (i32: the source's id,
// or the complement of the source owner's number without a source), minimap mode (u8), minimap colour,
// footprint index, pending removal and the source id's lowest byte (u8 each), the source type's id
// (i32, -1 none), the source owner's number (i32), hidden-for mask (u32), footprint index (u8).
// Loading refuses a source owner number outside the world's players and a footprint index the map
// has not registered; a copy whose source owner or source type is missing after relinking is killed.
//
// Neither list is saved. Both look an entry's object up by its id before they read anything of it,
// and an object leaves every list it is on when it is destroyed.
#include "Engine/objects/animated_object.h"

#include <cstdint>
#include <vector>

class VOK_Doppleganger_Object : public VOK_Animated_Object {
  public:
    static constexpr int16_t copy_type_id = 243;
    static constexpr int saved_block_size = 22;

    VOK_Doppleganger_Object(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z,
                            int run, VOK_Static_Object* source);
    explicit VOK_Doppleganger_Object(VOK_Game_World* world);

    int update() override;
    void relink_after_load() override;
    void save(VOK_Data_Out& out) const override;
    int load(VOK_Data_In& in, VOK_Game_World* world) override;
    // Nothing for the on-screen player the copy is hidden from.
    void draw(VOK_Draw_Area* area, int screen_x, int screen_y, const VOK_Color_Remap* colours) override;
    // A copy is a memory, never an eye: whatever line of sight its type gives, it shows its owner
    // nothing (its own sight would show it the place, and it would go at once).
    void add_sight(VOK_Player*, int, int, int) override {}
    void remove_sight(VOK_Player*, int, int, int) override {}
    virtual void recycle_copy(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z,
                              VOK_Static_Object* source);
    virtual void remove_duplicate_copies();
    int setup_copy_level(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z);

    // The object copied; null once it is gone or the copy is recycled.
    VOK_Static_Object* get_source() const { return source; }

    VOK_Player* source_owner = nullptr;
    VOK_Master_Static_Object* source_master = nullptr;
    int32_t source_owner_number = 0;
    uint32_t last_mask = 0;
    uint32_t hidden_for = 0;
    uint8_t minimap_mode = 0;
    uint8_t minimap_color = 0;
    uint8_t footprint_index = 0;
    uint8_t pending_removal = 0;
    int32_t source_id = -1;

  private:
    VOK_Static_Object* source = nullptr;
    void clear_fields();
    void copy_source(VOK_Static_Object* from);
    // The unified visibility bits at the copy's tile and its footprint's points (off the map: 0).
    uint32_t mask_now() const;
    int32_t saved_source_ref_ = -1;
    int32_t saved_master_id_ = -1;
};

// A copy of source for the player through its copy type; none when the player lacks the type.
VOK_Static_Object* vok_make_fog_copy(VOK_Master_Static_Object* copy_type, VOK_Player* player, float x,
                                     float y, float z, VOK_Static_Object* source);

// The entries stand in id order, so that a loaded game, whose objects list themselves again as they
// relink, makes its copies in the order of the game that saved it.
class VOK_Object_Watch_List {
  public:
    explicit VOK_Object_Watch_List(VOK_Player* player) : player_(player) {}
    // 0 for an object of another player or one already listed. The mask watched is the unified cell at
    // the object's tile as it stands now, or its seen mask for a fighting object with a footprint.
    int add(VOK_Static_Object* object);
    int remove(const VOK_Static_Object* object);
    // Copies for every other player whose visible bit cleared since the last change; entries whose
    // object the world no longer finds under their id go (one per pass) without being read.
    void update();
    int count() const { return static_cast<int>(entries_.size()); }
    bool holds(const VOK_Static_Object* object) const;

  private:
    // The watched mask is chosen when the object is added: the cell of its tile then (x, y), or its seen
    // mask (x -1).
    struct Entry {
        VOK_Static_Object* object;
        int32_t id;
        uint32_t old_mask;
        int32_t x, y;
    };
    VOK_Player* player_;
    std::vector<Entry> entries_;
};

class VOK_Object_Visibility_List {
  public:
    explicit VOK_Object_Visibility_List(VOK_Player* player) : player_(player) {}
    // 0 for an object already listed or of no fighting level.
    int add(VOK_Static_Object* object);
    int remove(const VOK_Static_Object* object);
    // Refiles each entry whose cells' bits changed in the tile object index.
    void update();
    int count() const { return static_cast<int>(entries_.size()); }

  private:
    struct Entry {
        VOK_Static_Object* object;
        int32_t id;
        int32_t x, y;
        uint32_t last_mask;
        uint8_t large;
    };
    VOK_Player* player_;
    std::vector<Entry> entries_;
};
