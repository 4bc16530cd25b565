// Game units: one tick of an idle unit against the engine's unit of the same type data, a hit that
// kills (with its books in the owners' attributes), update_all over a building's list of 15
// waiting actions, and the attack rules: the elevation multiplier over 12 tiles, a blast weapon's
// test for its own side and a blast of radius 2 among 30 objects.
#include "Engine/objects/combat_object.h"
#include "Engine/objects/objects_test_support.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_action_list.h"
#include "Game/units/morak_objects.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace game_units_bench {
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


namespace {

// A game unit of the type at the point, alive.
MORAK_Combat_Object* game_unit(VOK_Game_World& w, int player, float x, float y) {
    VOK_Player* p = w.get_player(player);
    auto* u = static_cast<MORAK_Combat_Object*>(p->get_master_type(game_type)->make_object(p, x, y, 0.0f));
    u->set_state(2);
    return u;
}

void BM_AttackMultiplier(benchmark::State& state) {
    auto w = unit_world();
    MORAK_Combat_Object* a = game_unit(*w, 1, 3.5f, 5.5f);
    MORAK_Combat_Object* t = game_unit(*w, 2, 15.5f, 6.5f);
    // A wall piece (class 22) on the line between them.
    w->get_player(0)->get_master_type(game_type)->object_class = 22;
    game_unit(*w, 0, 9.5f, 6.0f)->facet = 6;
    w->get_player(0)->get_master_type(game_type)->object_class = 3;
    for (auto _ : state)
        benchmark::DoNotOptimize(a->attack_multiplier(t));
}
BENCHMARK(BM_AttackMultiplier)->Unit(benchmark::kNanosecond);

void BM_BlastSparesAllies(benchmark::State& state) {
    auto w = unit_world();
    auto* m = static_cast<MORAK_Master_Combat_Object*>(w->get_player(1)->get_master_type(game_type));
    MORAK_Combat_Object* a = game_unit(*w, 1, 3.5f, 5.5f);
    MORAK_Combat_Object* t = game_unit(*w, 2, 15.5f, 6.5f);
    for (int k = 0; k < 8; ++k)
        game_unit(*w, 2, 14.5f + 0.25f * static_cast<float>(k), 7.5f);
    m->id = 192; // a weapon that holds its fire by its own side
    m->blast_radius = 1.5f;
    for (auto _ : state)
        benchmark::DoNotOptimize(a->blast_spares_allies(t));
    m->id = game_type;
}
BENCHMARK(BM_BlastSparesAllies)->Unit(benchmark::kNanosecond);

void BM_BlastDamage(benchmark::State& state) {
    auto w = unit_world();
    auto* m = static_cast<MORAK_Master_Combat_Object*>(w->get_player(1)->get_master_type(game_type));
    m->blast_radius = 2.0f;
    m->accuracy_percent = 100;
    m->attacks.clear(); // the walk and the draws alone: nothing dies
    MORAK_Combat_Object* a = game_unit(*w, 1, 3.5f, 5.5f);
    for (int k = 0; k < 30; ++k)
        game_unit(*w, 2, 9.0f + 0.5f * static_cast<float>(k % 6), 9.0f + 0.5f * static_cast<float>(k / 6));
    for (auto _ : state)
        benchmark::DoNotOptimize(a->blast_damage(10.0f, 10.0f, 0.0f, a, nullptr, nullptr));
}
BENCHMARK(BM_BlastDamage)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace game_units_bench
