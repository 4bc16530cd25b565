// Map visibility and the tile object index under game-like load.
// BM_Sight_Cross_Tile: 1,600 units of 8 players on an explored 255 x 255 map each step one tile
// (remove_sight at the old tile, add_sight at the new one, radius 8); BM_Sight_Count_Baseline does
// only the counting of the same bytes down and up in a plain array. Times are per unit.
// BM_Find_In_Radius: one search of radius 15 over three classes holding 2,000 entries.
#include "Engine/map/map.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/map/visible_map.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

namespace map_bench {
namespace {

constexpr int side = 255;
constexpr int units = 1600;
constexpr int radius = 8;

uint32_t next(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

struct Sight_World {
    // The world owns the players and the map; these are views of its fields.
    VOK_Game_World world;
    std::vector<std::unique_ptr<VOK_Player>>& players = world.players;
    std::vector<std::unique_ptr<VOK_Player_Visible_Map>> maps;
    VOK_Map& map = *(world.map = std::make_unique<VOK_Map>());
    struct Unit {
        int player, x, y;
    };
    std::vector<Unit> list;
    Sight_World() {
        for (int p = 0; p <= 8; ++p)
            players.push_back(std::make_unique<VOK_Player>(&world, p, 1));
        map.world = &world;
        map.new_map(side, side);
        for (auto& p : players) {
            maps.push_back(std::make_unique<VOK_Player_Visible_Map>(&map, p.get()));
            maps.back()->explore_all();
            p->tile_changes.clear();
        }
        uint32_t s = 12345;
        for (int i = 0; i < units; ++i) {
            Unit u{1 + i % 8, int(next(s) % (side - 40)) + 20, int(next(s) % (side - 40)) + 20};
            maps[size_t(u.player)]->add_sight(u.x, u.y, radius, 0, 0);
            list.push_back(u);
        }
    }
};

void BM_Sight_Cross_Tile(benchmark::State& state) {
    Sight_World w;
    int step = 1;
    for (auto _ : state) {
        for (auto& u : w.list) {
            VOK_Player_Visible_Map& v = *w.maps[size_t(u.player)];
            v.remove_sight(u.x, u.y, radius, 0, 0);
            u.x += step;
            v.add_sight(u.x, u.y, radius, 0, 0);
        }
        step = -step;
    }
    state.SetItemsProcessed(state.iterations() * units);
}
BENCHMARK(BM_Sight_Cross_Tile);

void BM_Sight_Count_Baseline(benchmark::State& state) {
    Sight_World w;
    std::vector<std::vector<uint8_t>> counts(9, std::vector<uint8_t>(size_t(side) * side, 1));
    int rows = 0;
    const VOK_Sight_Row* circle = VOK_Player_Visible_Map::get_sight_table(radius, 0, &rows);
    int step = 1;
    for (auto _ : state) {
        for (auto& u : w.list) {
            uint8_t* c = counts[size_t(u.player)].data();
            for (int i = 0; i < rows; ++i) {
                uint8_t* row = c + size_t(u.y + circle[i].dy) * side;
                for (int x = u.x + circle[i].first; x <= u.x + circle[i].last; ++x)
                    --row[x];
            }
            u.x += step;
            for (int i = 0; i < rows; ++i) {
                uint8_t* row = c + size_t(u.y + circle[i].dy) * side;
                for (int x = u.x + circle[i].first; x <= u.x + circle[i].last; ++x)
                    ++row[x];
            }
        }
        benchmark::DoNotOptimize(counts[1].data());
        benchmark::ClobberMemory();
        step = -step;
    }
    state.SetItemsProcessed(state.iterations() * units);
}
BENCHMARK(BM_Sight_Count_Baseline);

void BM_Find_In_Radius(benchmark::State& state) {
    VOK_Game_World world;
    VOK_Tile_Object_Index index(9, 64, &world);
    uint32_t s = 777;
    std::vector<std::array<VOK_Index_Entry*, 9>> entries(2000);
    for (int i = 0; i < 2000; ++i) {
        const int cls = i % 3 == 0 ? 6 : i % 3 == 1 ? 12 : 20;
        index.refile_object(i + 1, int(next(s) % 9), int(next(s) % side), int(next(s) % side),
                            int(next(s) % 4), cls, 0, 2, entries[size_t(i)].data());
    }
    const int classes[] = {6, 12, 20};
    const uint8_t relation[9] = {0, 1, 2, 3, 3, 4, 4, 4, 4};
    int x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            index.find_in_radius(40 + x % 170, 60 + x % 130, 15, 1, classes, 3, relation));
        x += 37;
    }
}
BENCHMARK(BM_Find_In_Radius);

} // namespace
} // namespace map_bench
