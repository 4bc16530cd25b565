// The game's building placement test on a crowded map: 64 x 64 tiles holding 2,000 objects of three
// players (units of 0.25 tiles, buildings of 1 tile), one test of a 3 x 3 building at a point per
// iteration, cycling through 4,096 fixed points.
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/map/map.h"
#include "Engine/world/world_test_support.h"
#include "Game/units/master_types.h"
#include "Game/world/morak_map.h"
#include "Game/world/morak_world.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace placement_bench {
namespace {

// Times can_place for a building on a map already full of objects. Crowded sets up the world, a
// blank map and three object types for players 0 to 3; zero_type makes such a type by loading it
// from zero bytes and then setting the fields that must differ. The benchmark fills the map
// through make_object with a small random generator, prepares the query coordinates, and times
// only the placement calls.
template <class T> std::unique_ptr<T> zero_type(int16_t id, uint8_t code, float size) {
    static const std::vector<uint8_t> zeros(8192, 0);
    Byte_Reader r(zeros.data(), zeros.size());
    VOK_Memory_In in(r);
    auto t = std::make_unique<T>(in, VOK_Data_Tables{});
    t->id = t->base_id = t->current_id = id;
    t->type_code = code;
    t->size_x = t->size_y = size;
    t->size_z = 1.0f;
    t->terrain_restriction = 0;
    t->side_terrain_1 = t->side_terrain_2 = t->centre_terrain_1 = t->centre_terrain_2 = -1;
    return t;
}

// An xorshift step: the state must not be 0, since 0 maps to itself. Starting at 1, the three
// lines give 8,193, 8,193 and 270,369.
uint32_t next(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

struct Crowded {
    MORAK_World world;
    MORAK_Map* map = nullptr;
    explicit Crowded(int side) {
        world_test::fill_definitions(world);
        auto m = std::make_unique<MORAK_Map>();
        map = m.get();
        m->terrain_count = map_terrain_count;
        for (auto& t : m->terrains)
            t.enabled = 1;
        world.map = std::move(m);
        world.new_blank_map_game(3, side, side, 1, 1);
        // The types carry terrain_restriction 0, the index of this single table, and its entries
        // are 1.0 for all terrains.
        world.terrain_restrictions = {std::vector<float>(map_terrain_count, 1.0f)};
        for (int p = 0; p <= 3; ++p) {
            auto& types = world.get_player(p)->master_types;
            types.resize(300);
            types[70] = zero_type<MORAK_Master_Combat_Object>(70, 70, 0.25f);
            types[80] = zero_type<MORAK_Master_Building_Object>(80, 80, 1.0f);
            types[81] = zero_type<MORAK_Master_Building_Object>(81, 80, 1.5f);
        }
    }
};

void BM_Building_Can_Place(benchmark::State& state) {
    Crowded c(64);
    uint32_t s = 12345;
    for (int i = 0; i < 2000; ++i) {
        const float x = float(next(s) % 6200) / 100.0f + 1.0f, y = float(next(s) % 6200) / 100.0f + 1.0f;
        // Remainders 1 to 3 make type 70 and remainder 0 makes type 80, so roughly 1,500 units and
        // 500 buildings.
        c.world.get_player(1 + int(next(s) % 3))->make_object(next(s) % 4 ? 70 : 80, x, y, 0.0f);
    }
    std::vector<float> points;
    for (int i = 0; i < 4096; ++i)
        points.push_back(float(next(s) % 6000) / 100.0f + 2.0f);
    VOK_Player* me = c.world.get_player(1);
    VOK_Master_Static_Object* house = me->get_master_type(81);
    size_t k = 0;
    for (auto _ : state) {
        int32_t blocker;
        benchmark::DoNotOptimize(house->can_place(me, points[k], points[(k + 1) & 4095], &blocker, 0, 1, 0, 0, 0, 1,
                                                  nullptr, 0));
        // points holds single coordinates taken as x, y pairs, so k moves by 2 and the same 2,048
        // pairs come round again.
        k = (k + 2) & 4095;
    }
}
BENCHMARK(BM_Building_Can_Place);


} // namespace
} // namespace placement_bench
