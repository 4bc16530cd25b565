#pragma once
// The tile map, as far as the world needs it before the map core is here: a grid of tiles with the
// explore-all and fog bytes, and the map's block of the main data file kept as it was read so that
// it is written back unchanged. The map core completes the class under the same names.
//
// Data-file block: map_block_size bytes, then a 32-bit count of generator definitions (0 here). A
// block cut short, or a count other than 0, refuses the map (null).
#include "Engine/foundation/save_stream.h"
#include "Engine/map/map_tile.h"

#include <cstdint>
#include <memory>
#include <vector>

class VOK_Game_World;
class VOK_Sound;

constexpr int map_block_size = 49640;
constexpr int map_max_side = 255;

class VOK_Map {
  public:
    VOK_Map() : block(map_block_size, 0) {}
    virtual ~VOK_Map() = default;
    VOK_Map(const VOK_Map&) = delete;
    VOK_Map& operator=(const VOK_Map&) = delete;

    static std::unique_ptr<VOK_Map> VOK_Map_from_stream(int stream, VOK_Sound* const*, int,
                                                        int generator_flag, VOK_Game_World* w) {
        auto map = std::make_unique<VOK_Map>();
        VOK_Save_Stream::read(stream, map->block.data(), map_block_size);
        if (generator_flag) {
            uint8_t count[4] = {};
            VOK_Save_Stream::read(stream, count, 4);
            if (count[0] | count[1] | count[2] | count[3]) return nullptr;
        }
        if (VOK_Save_Stream::read_error) return nullptr;
        map->world = w;
        return map;
    }

    virtual bool save(int stream) const {
        VOK_Save_Stream::write(stream, block.data(), map_block_size);
        const uint8_t none[4] = {};
        VOK_Save_Stream::write(stream, none, 4);
        return true;
    }

    // A new grid of that size (1..255 each); false (map unchanged) for a size out of range.
    bool new_map(int new_width, int new_height) {
        if (new_width < 1 || new_height < 1 || new_width > map_max_side || new_height > map_max_side)
            return false;
        tiles.assign(size_t(new_width) * size_t(new_height), VOK_Tile{});
        width = new_width;
        height = new_height;
        width_f = float(width);
        height_f = float(height);
        return true;
    }
    void fill(int terrain, int level) {
        for (auto& t : tiles) {
            t.terrain = uint8_t(terrain);
            t.elevation = uint8_t(level);
        }
    }
    void clear_contents() {
        tiles.clear();
        width = height = 0;
        width_f = height_f = 0.0f;
    }

    VOK_Tile* tile_at(int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height ? &tiles[size_t(y) * size_t(width) + size_t(x)]
                                                           : nullptr;
    }
    int get_terrain(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height
                   ? tiles[size_t(y) * size_t(width) + size_t(x)].terrain
                   : 0;
    }
    void set_map_explored(int flag) { all_explored = flag ? 1 : 0; }
    void set_fog_of_war(int flag) { fog_of_war = flag ? 1 : 0; }

    std::vector<VOK_Tile> tiles;
    int32_t width = 0;
    int32_t height = 0;
    float width_f = 0.0f;
    float height_f = 0.0f;
    int16_t half_tile_width = 32;
    uint8_t all_explored = 0;
    uint8_t fog_of_war = 1;
    VOK_Game_World* world = nullptr;

  private:
    std::vector<uint8_t> block;
};
