// Buildings: the exit spot of a 4x4 building (the first spot free, and ringed by walls so that only
// the least crowded tile remains), an empty gate's tick and an idle building's update (also one that
// shows its overlay on marked ground).
#include "Game/units/building_test_support.h"

#include "Engine/data/sprite.h"
#include "Engine/map/map.h"

#include <benchmark/benchmark.h>

namespace building_bench {

using namespace building_test;

constexpr int16_t big_hall = 36, gate_closed = 37, gate_open = 38;

struct Bench_Fixture : Fixture {
    MORAK_Building_Object* b = nullptr;
    explicit Bench_Fixture(bool ringed) : Fixture(40, 40) {
        for (int i = 0; i < w->get_player_count(); ++i)
            w->get_player(i)->master_types[big_hall] = building_type(big_hall, 3, 2.0f, 10, 100);
        b = finished(big_hall, 20.0f, 20.0f);
        if (!ringed) return;
        // Two rings of walls around tiles 18..21.
        for (int y = 16; y <= 23; ++y)
            for (int x = 16; x <= 23; ++x)
                if (x < 18 || x > 21 || y < 18 || y > 21) make(pillar, float(x) + 0.5f, float(y) + 0.5f, 2);
    }
};

void BM_ExitSpotFirstFree(benchmark::State& state) {
    Bench_Fixture f(false);
    const VOK_Master_Static_Object* t = f.player(1)->get_master_type(soldier);
    for (auto _ : state) {
        float x = 30.0f, y = 21.0f;
        benchmark::DoNotOptimize(f.b->find_exit_spot(t, &x, &y));
    }
}
BENCHMARK(BM_ExitSpotFirstFree);

void BM_ExitSpotRinged(benchmark::State& state) {
    Bench_Fixture f(true);
    const VOK_Master_Static_Object* t = f.player(1)->get_master_type(soldier);
    for (auto _ : state) {
        float x = -1.0f, y = -1.0f;
        benchmark::DoNotOptimize(f.b->find_exit_spot(t, &x, &y));
    }
}
BENCHMARK(BM_ExitSpotRinged);

void BM_EmptyGateTick(benchmark::State& state) {
    Fixture f(40, 40);
    for (int i = 0; i < f.w->get_player_count(); ++i) {
        auto closed = building_type(gate_closed, 8, 0.5f, 0, 100);
        closed->linked_type_id = gate_open;
        closed->obstruction_kind = 1;
        f.w->get_player(i)->master_types[gate_closed] = std::move(closed);
    }
    MORAK_Building_Object* g = f.finished(gate_closed, 20.5f, 20.5f);
    for (auto _ : state)
        g->update_gate();
}
BENCHMARK(BM_EmptyGateTick);

void BM_IdleBuildingUpdate(benchmark::State& state) {
    Bench_Fixture f(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.b->update());
}
BENCHMARK(BM_IdleBuildingUpdate);

// The same for a building of class 18 standing on its owner's marked ground, showing its overlay.
void BM_IdleMarkedBuildingUpdate(benchmark::State& state) {
    Bench_Fixture f(false);
    auto* type = static_cast<MORAK_Master_Building_Object*>(f.player(1)->get_master_type(big_hall));
    type->object_class = 18;
    type->marked_overlay_sprite = f.w->sprites->get(1);
    f.w->map->tile_at(20, 20)->area_mask = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.b->update());
}
BENCHMARK(BM_IdleMarkedBuildingUpdate);

} // namespace building_bench
