// Game units: one tick of an idle unit against the engine's unit of the same type data, a hit that
// kills (with its books in the owners' attributes), and update_all over a building's list of 15
// waiting actions.
#include "Engine/objects/combat_object.h"
#include "Engine/objects/objects_test_support.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_action_list.h"
#include "Game/units/morak_objects.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

constexpr int16_t game_type = 14;

// The small world with a game unit type (id 14) for every player: class 3, which takes no unit AI.
std::unique_ptr<VOK_Game_World> unit_world() {
    auto w = objects_test::small_world();
    objects_test::add_combat_types(*w);
    for (int i = 0; i < w->get_player_count(); ++i) {
        VOK_Player* p = w->get_player(i);
        p->attributes.assign(200, 0.0f);
        auto t = objects_test::zero_type<MORAK_Master_Combat_Object>(game_type, 70, 100);
        t->object_class = 3;
        t->size_x = t->size_y = 0.25f;
        t->speed = 1.0f;
        t->missile_type_id = -1;
        t->attacks = {{4, 6}};
        t->reload_time = 2.0f;
        t->costs[0] = {0, 60, 1, 0};
        p->master_types.resize(game_type + 1);
        p->master_types[game_type] = std::move(t);
    }
    return w;
}

void BM_UnitTick(benchmark::State& state) {
    auto w = unit_world();
    VOK_Player* p = w->get_player(1);
    VOK_Static_Object* u = state.range(0)
                               ? p->get_master_type(game_type)->make_object(p, 5.5f, 5.5f, 0.0f)
                               : new VOK_Combat_Object(p->get_master_type(game_type), p, 5.5f, 5.5f, 0.0f, 1);
    u->set_state(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(u->update());
    state.SetLabel(state.range(0) ? "game unit" : "engine unit");
}
BENCHMARK(BM_UnitTick)->Arg(0)->Arg(1);

void BM_GameUnitKill(benchmark::State& state) {
    auto w = unit_world();
    VOK_Player* p = w->get_player(1);
    VOK_Player* enemy = w->get_player(2);
    VOK_Static_Object* killer = enemy->get_master_type(game_type)->make_object(enemy, 7.5f, 5.5f, 0.0f);
    const VOK_Attack_Pair blow[] = {{4, 500}};
    // Timed by hand around the hit alone: making and removing the victim are not the kill's.
    for (auto _ : state) {
        VOK_Static_Object* u = p->get_master_type(game_type)->make_object(p, 5.5f, 5.5f, 0.0f);
        u->set_state(2);
        const auto began = std::chrono::steady_clock::now();
        u->take_damage(1, blow, 1.0f, enemy, killer, 0);
        const auto ended = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(ended - began).count());
        u->kill();
        delete u;
    }
}
BENCHMARK(BM_GameUnitKill)->UseManualTime();

void BM_UpdateAllWaiting(benchmark::State& state) {
    auto w = unit_world();
    VOK_Player* p = w->get_player(1);
    VOK_Static_Object* u = p->get_master_type(game_type)->make_object(p, 5.5f, 5.5f, 0.0f);
    u->set_state(2);
    MORAK_Action_List list(u);
    for (int i = 0; i < 15; ++i)
        list.append(std::make_unique<MORAK_Action>(u, 121, nullptr, nullptr, -1.0f, -1.0f, -1.0f));
    for (auto _ : state)
        benchmark::DoNotOptimize(list.update_all());
}
BENCHMARK(BM_UpdateAllWaiting);

} // namespace
