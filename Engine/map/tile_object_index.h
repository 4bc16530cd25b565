#pragma once
// Which combat objects each player sees, by object class, without walking the map: one bucket of
// 8-byte entries per player and class. Objects keep pointers to their own entries (one per player
// 0..8) so that a move rewrites the tile bytes in place; the index repoints them when it moves
// entries. A search fills the index's five result lists (by the searcher's relation to each owner)
// that stay valid until its next search. Tile coordinates are bytes: maps up to 256 x 256.
//
// Visible object lists: per player, a fixed number of lists of discovered objects (ids and tiles),
// saved with the player.
#include <cstdint>
#include <memory>
#include <vector>

class Byte_Writer;
class VOK_Record_In;
class VOK_Game_World;
class VOK_Player;
class VOK_Map;
class VOK_Tile_Change_List;

struct VOK_Index_Entry {
    int32_t id;
    uint8_t size;  // bucket: the object's index size; result: the effective distance
    uint8_t owner; // owner's player number
    uint8_t x;
    uint8_t y;
};

constexpr int index_result_lists = 5;
constexpr int index_result_capacity = 256;
constexpr int index_filed_players = 9; // objects keep entries for players 0..8

class VOK_Tile_Object_Index {
  public:
    VOK_Tile_Object_Index(int player_count, int class_limit, VOK_Game_World* world);
    ~VOK_Tile_Object_Index();
    VOK_Tile_Object_Index(const VOK_Tile_Object_Index&) = delete;
    VOK_Tile_Object_Index& operator=(const VOK_Tile_Object_Index&) = delete;

    void refile_object(int32_t id, int owner, int tile_x, int tile_y, int size, int object_class,
                       uint32_t old_mask, uint32_t new_mask, VOK_Index_Entry** index_entries);
    // Number of results; the five lists and counts below hold them until the next search.
    int find_in_radius(int x, int y, int radius, int player, const int* classes, int class_count,
                       const uint8_t* relation);

    // The bucket of a player and class, for tests and debugging.
    const VOK_Index_Entry* bucket(int player, int object_class, int* count, int* capacity) const;
    int distance(int dy, int dx) const { return distance_table[dy * 32 + dx]; }

    VOK_Index_Entry* results[index_result_lists] = {};
    int32_t result_counts[index_result_lists] = {};

    int32_t player_count = 0;
    int32_t bucket_count = 0;

  private:
    struct Bucket {
        std::unique_ptr<VOK_Index_Entry[]> entries;
        int16_t capacity = 0;
        uint16_t count = 0;
    };
    void repoint(const VOK_Index_Entry* entry, int player);

    VOK_Game_World* world_;
    std::vector<Bucket> buckets_; // player * bucket_count + class
    std::unique_ptr<VOK_Index_Entry[]> result_storage_;
    uint8_t distance_table[1024];
};

class VOK_Visible_Object_Lists {
  public:
    VOK_Visible_Object_Lists(VOK_Player* player, int list_count);
    // Reads the saved form; null when a count or capacity is out of range or the record is short.
    static std::unique_ptr<VOK_Visible_Object_Lists> from_record(VOK_Record_In& in, VOK_Player* player);
    ~VOK_Visible_Object_Lists();

    void write(Byte_Writer& out) const;
    bool save(int stream) const;

    // The tracked objects standing on the explored tiles of the list, from pair `first` on (edits
    // are skipped); answers the number of tiles read.
    int add_tile_objects(VOK_Map* map, const VOK_Tile_Change_List& changes, int first = 0);
    void add_object(int32_t id, int list);
    int remove_object(int32_t id, int list);
    VOK_Index_Entry* find_nearest(int x, int y, int unused, int list, const int32_t* excluded,
                                  int excluded_count);

    int list_count() const { return static_cast<int>(lists_.size()); }
    int count(int list) const { return list >= 0 && list < list_count() ? lists_[size_t(list)].count : 0; }
    int capacity(int list) const {
        return list >= 0 && list < list_count() ? lists_[size_t(list)].capacity : 0;
    }
    const VOK_Index_Entry* entries(int list) const {
        return list >= 0 && list < list_count() ? lists_[size_t(list)].entries.data() : nullptr;
    }

  private:
    struct List {
        std::vector<VOK_Index_Entry> entries; // sized to capacity
        int32_t capacity = 0;
        int32_t count = 0;
    };
    VOK_Player* player_;
    std::vector<List> lists_;
};
