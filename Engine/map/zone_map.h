#pragma once
// Zones of the map for one terrain restriction: tiles joined through their four side neighbours that
// are all passable or all impassable (passable: the restriction's value for the tile's terrain is
// above 0). Numbers run 0..254; a map of more regions reuses numbers after 254 and keeps a zone count
// of 255. Zone maps are made on first demand and saved with the map; the adjacency is rebuilt, never
// saved.
#include <cstdint>
#include <memory>
#include <vector>

class Byte_Writer;
class VOK_Record_In;
class VOK_Map;

constexpr int zone_number_limit = 255;

class VOK_Zone_Map {
  public:
    VOK_Zone_Map(VOK_Map* map, const float* passability, int count);
    // Reads a saved record for a map of width x height; null when the record is short or bad (a
    // tile zone or the zone count out of range, a negative or oversized value count).
    static std::unique_ptr<VOK_Zone_Map> from_record(VOK_Record_In& in, VOK_Map* map, int width, int height);
    ~VOK_Zone_Map();
    VOK_Zone_Map(const VOK_Zone_Map&) = delete;
    VOK_Zone_Map& operator=(const VOK_Zone_Map&) = delete;

    void write(Byte_Writer& out) const;

    // queries
    bool build_zones();
    int get_zone(int x, int y) const { return tile_zones[size_t(y) * size_t(width) + size_t(x)]; }
    int zones_connected(int a, int b) const;
    int find_tile_in_zone(int zone, int x, int y, float radius, int* out_x, int* out_y) const;
    int find_tile_in_zone_of(int x, int y, int x2, int y2, float radius, int* out_x, int* out_y) const;
    int get_zone_size(int zone);
    int find_terrain_near(int x, int y, int* out_x, int* out_y, int terrain_a, int terrain_b,
                          int half_size) const;
    // 1 when the passability patterns (value above 0 or not) match entry by entry.
    bool same_pattern(const float* values, int count) const;

    int32_t zone_sizes[zone_number_limit] = {};
    std::vector<uint8_t> tile_zones; // width x height, row by row; 255 unassigned
    uint8_t reserved[zone_number_limit];
    std::vector<float> passability;
    int32_t zone_count = 0;
    std::vector<uint8_t> adjacency; // zone_count x zone_count

  private:
    VOK_Zone_Map(VOK_Map* map, int width, int height);
    void build_adjacency();
    bool passable(int x, int y) const;

    VOK_Map* map_;
    int32_t width;
    int32_t height;
};

class VOK_Zone_Map_List {
  public:
    explicit VOK_Zone_Map_List(VOK_Map* map) : map_(map) {}
    // Reads the count and the zone maps for a map of width x height; null on a bad record.
    static std::unique_ptr<VOK_Zone_Map_List> from_record(VOK_Record_In& in, VOK_Map* map, int width,
                                                          int height);

    void write(Byte_Writer& out) const;
    bool save(int stream) const;

    VOK_Zone_Map* get_zone_map(const float* values, int count, int* out_index);
    // As get_zone_map, but a matching zone map first renumbers its zones (terrain changed).
    int get_zone_map_index(const float* values, int count);
    VOK_Zone_Map* get_map(int index) const {
        return index >= 0 && index < get_count() ? maps_[size_t(index)].get() : nullptr;
    }
    int get_count() const { return static_cast<int>(maps_.size()); }
    void delete_all() { maps_.clear(); }
    void set_map(VOK_Map* map) { map_ = map; }

  private:
    VOK_Map* map_;
    std::vector<std::unique_ptr<VOK_Zone_Map>> maps_;
};
