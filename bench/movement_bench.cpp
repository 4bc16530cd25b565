// Units that move: 8 players of 200 wandering units each on a 255 x 255 map, a quarter of its terrain
// closed in clumps (fixed seed). Every 50 steps each unit without an order gets a destination within
// 32 tiles; each step runs the units' motion, path following and moving mark, as the action level
// will. Reported: CPU time per game second (10 steps of 0.1 s) for all movement, ns per unit-step,
// the worst step, and the route searches by finder (tile search, outline search, grid search).
// Beside it, one unit following a long open route: a step without a search.
#include "Engine/data/master_moving_object.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/move_node.h"
#include "Engine/map/passability_map.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/objects_test_support.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <random>
#include <vector>

namespace movement_bench {
namespace {

constexpr int side = 255;

double cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Movement_Scene {
    std::unique_ptr<objects_test::Test_World> world = std::make_unique<objects_test::Test_World>();
    std::vector<VOK_Moving_Object*> units;
    std::mt19937 rng{11};

    explicit Movement_Scene(int players, int per_player, bool closed) {
        VOK_Game_World& w = *world;
        world_test::fill_definitions(w);
        w.terrain_restrictions[0] = {1.0f, 0.0f};
        w.new_blank_map_game(players, side, side, 5, 1);
        w.tick_seconds = 0.1f;
        if (closed) {
            // Clumps of terrain 1 until a quarter of the tiles are closed.
            int count = 0;
            while (count < side * side / 4) {
                const int cx = static_cast<int>(rng() % side), cy = static_cast<int>(rng() % side);
                const int r = 1 + static_cast<int>(rng() % 4);
                for (int y = cy - r; y <= cy + r; ++y)
                    for (int x = cx - r; x <= cx + r; ++x) {
                        VOK_Tile* t = x >= 0 && y >= 0 && x < side && y < side ? w.map->tile_at(x, y) : nullptr;
                        if (t && t->terrain == 0) {
                            t->terrain = 1;
                            ++count;
                        }
                    }
            }
        }
        w.make_passability_maps();
        if (VOK_Passability_Map_List* maps = w.get_passability_maps())
            maps->add_table(w.terrain_restrictions[0].data(), static_cast<int32_t>(w.terrain_restrictions[0].size()));
        w.prepare_path_finding();
        for (int i = 0; i < w.get_player_count(); ++i) {
            VOK_Player* p = w.get_player(i);
            objects_test::give_types(p);
            auto t = objects_test::zero_type<VOK_Master_Moving_Object>(6, 30, 10);
            t->speed = 1.2f;
            t->turn_rate = 3.0f; // radians a second
            t->turn_reference_speed = VOK_Master_Static_Object::largest_float;
            t->size_x = t->size_y = 0.2f;
            t->size_z = 1.5f;
            t->obstruction_kind = 3;
            t->obstruction_class = 1;
            p->master_types.push_back(std::move(t));
        }
        for (int pn = 1; pn <= players; ++pn) {
            VOK_Player* p = w.get_player(pn);
            for (int i = 0; i < per_player; ++i) {
                VOK_Moving_Object* u = nullptr;
                for (;;) {
                    const int tx = static_cast<int>(rng() % side), ty = static_cast<int>(rng() % side);
                    if (w.map->tile_at(tx, ty)->terrain != 0) continue;
                    const float x = static_cast<float>(tx) + 0.5f, y = static_cast<float>(ty) + 0.5f;
                    if (!u)
                        u = static_cast<VOK_Moving_Object*>(p->get_master_type(6)->make_object(p, x, y, 0.0f));
                    else
                        u->set_position(x, y, 0.0f);
                    if (u->can_stand_at(x, y)) break;
                }
                units.push_back(u);
            }
        }
    }

    static bool has_order(const VOK_Moving_Object* u) {
        const VOK_Move_Node* n = u->get_move_chain();
        return n && (n->path || n->path_id != -1);
    }

    void step(long long n) {
        VOK_Game_World& w = *world;
        if (n % 50 == 0)
            for (VOK_Moving_Object* u : units)
                if (!has_order(u)) {
                    int tx = static_cast<int>(u->x) + static_cast<int>(rng() % 65) - 32;
                    int ty = static_cast<int>(u->y) + static_cast<int>(rng() % 65) - 32;
                    tx = tx < 0 ? 0 : tx >= side ? side - 1 : tx;
                    ty = ty < 0 ? 0 : ty >= side ? side - 1 : ty;
                    u->order_move(nullptr, static_cast<float>(tx) + 0.5f, static_cast<float>(ty) + 0.5f, 0.0f);
                }
        w.world_time += 100;
        for (int i = 0; i < w.get_player_count(); ++i)
            w.get_player(i)->path_searches = 0;
        for (VOK_Moving_Object* u : units) {
            u->update();
            if (has_order(u)) {
                const int r = u->intelligentMovementUpdate();
                if (r != 0) u->stop_and_clear_moves();
            }
            u->mark_moving();
        }
    }
};

void BM_WanderingUnits(benchmark::State& state) {
    Movement_Scene scene(8, 200, true);
    long long n = 0;
    // Past the first orders' rush into a steady state.
    for (int i = 0; i < 100; ++i)
        scene.step(n++);
    for (int64_t& s : scene.world->query_scratch().searches_by_finder)
        s = 0;
    double worst = 0.0, total = 0.0;
    long long steps = 0;
    for (auto _ : state) {
        const double t0 = cpu_seconds();
        scene.step(n++);
        const double d = cpu_seconds() - t0;
        total += d;
        worst = d > worst ? d : worst;
        ++steps;
    }
    const double unit_steps = static_cast<double>(steps) * static_cast<double>(scene.units.size());
    state.counters["ms_cpu_per_game_s"] = total / static_cast<double>(steps) * 10.0 * 1e3;
    state.counters["ns_per_unit_step"] = total / unit_steps * 1e9;
    state.counters["worst_step_ms"] = worst * 1e3;
    state.counters["tile_searches"] = static_cast<double>(scene.world->query_scratch().searches_by_finder[0]);
    state.counters["outline_searches"] =
        static_cast<double>(scene.world->query_scratch().searches_by_finder[1]);
    state.counters["grid_searches"] = static_cast<double>(scene.world->query_scratch().searches_by_finder[2]);
}
BENCHMARK(BM_WanderingUnits)->Unit(benchmark::kMillisecond)->Iterations(300);

// One unit on an open map following a straight route of 200 tiles: the steps after the first search.
void BM_FollowingStep(benchmark::State& state) {
    Movement_Scene scene(1, 0, false);
    VOK_Player* p = scene.world->get_player(1);
    auto* u = static_cast<VOK_Moving_Object*>(p->get_master_type(6)->make_object(p, 20.5f, 20.5f, 0.0f));
    const auto order = [&] {
        u->stop_and_clear_moves();
        u->set_position(20.5f, 20.5f, 0.0f);
        u->addMove(-1, 230.5f, 20.5f, 0.0f, 0.0f, 0, 0, -1, 0);
        // The searches of the first steps: the long route and its first leg.
        for (int i = 0; i < 3; ++i) {
            scene.world->world_time += 100;
            u->update();
            u->intelligentMovementUpdate();
        }
    };
    order();
    long long k = 0;
    for (auto _ : state) {
        scene.world->world_time += 100;
        u->update();
        benchmark::DoNotOptimize(u->intelligentMovementUpdate());
        if (++k % 400 == 0) {
            state.PauseTiming();
            order();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_FollowingStep);

} // namespace
} // namespace movement_bench
