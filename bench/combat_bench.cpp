// Fighting units: one update of 2,000 idle combat units on a 255 x 255 map whose sight does not change
// (the per-unit cost of the levels' work: reload, empty action list, visibility tracking, unit-AI
// turn), the damage of an attack list through armour and terrain, and area damage of radius 2 in a
// crowd of 30 objects; the watch and copy lists of 2,000 unchanged entries.
#include "Engine/data/master_combat_object.h"
#include "Engine/data/master_moving_object.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/fog_copy.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/world/player.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace combat_bench {
namespace {

std::unique_ptr<VOK_Game_World> combat_world() {
    auto w = objects_test::small_world(255, 255);
    objects_test::add_combat_types(*w);
    w->tick_seconds = 0.1f;
    return w;
}

VOK_Combat_Object* fighter(VOK_Game_World& w, int player, float x, float y, int16_t type) {
    VOK_Player* p = w.get_player(player);
    return new VOK_Combat_Object(p->get_master_type(type), p, x, y, 0.0f, 1);
}

// With level 0 the same units made as plain moving objects: the difference is the acting and fighting
// levels' own work.
void BM_CombatUnitUpdate(benchmark::State& state) {
    auto w = combat_world();
    std::vector<VOK_Static_Object*> units;
    for (int i = 0; i < 2000; ++i) {
        VOK_Player* p = w->get_player(1 + i % 2);
        const float x = 0.5f + static_cast<float>(i % 250),
                    y = 0.5f + static_cast<float>((i / 250) * 30 % 250);
        VOK_Master_Static_Object* t = p->get_master_type(objects_test::soldier_type);
        if (state.range(0))
            units.push_back(new VOK_Combat_Object(t, p, x, y, 0.0f, 1));
        else
            units.push_back(new VOK_Moving_Object(t, p, x, y, 0.0f, 1));
    }
    // Everyone seen by player 1: the first update files them, the rest find the mask unchanged.
    for (int y = 0; y < 255; ++y)
        for (int x = 0; x < 255; ++x)
            w->map->unified_visible_map->row(y)[x] |= 0x2u;
    for (VOK_Static_Object* u : units)
        u->update();
    for (auto _ : state)
        for (VOK_Static_Object* u : units)
            benchmark::DoNotOptimize(u->update());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(units.size()));
}
BENCHMARK(BM_CombatUnitUpdate)->Arg(0)->Arg(1);

void BM_DamageAmount(benchmark::State& state) {
    auto w = combat_world();
    VOK_Combat_Object* v = fighter(*w, 2, 10.5f, 10.5f, objects_test::soldier_type);
    auto* t =
        static_cast<VOK_Master_Combat_Object*>(w->get_player(2)->get_master_type(objects_test::soldier_type));
    t->armors = {{4, 2}, {3, 1}, {1, 5}};
    t->terrain_damage_table = 0;
    const VOK_Attack_Pair attack[] = {{4, 10}, {3, 4}, {1, 2}};
    for (auto _ : state)
        benchmark::DoNotOptimize(v->damage_amount(3, attack, 1.25f, nullptr, nullptr));
}
BENCHMARK(BM_DamageAmount);

void BM_AreaDamageCrowd(benchmark::State& state) {
    auto w = combat_world();
    VOK_Combat_Object* b = fighter(*w, 1, 100.5f, 100.5f, objects_test::bomber_type);
    std::vector<VOK_Combat_Object*> crowd;
    for (int i = 0; i < 30; ++i)
        crowd.push_back(fighter(*w, 1 + i % 2, 99.0f + 0.5f * static_cast<float>(i % 6),
                                99.0f + 0.6f * static_cast<float>(i / 6), objects_test::soldier_type));
    VOK_Random::set_state(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(b->blast_damage(b->x, b->y, 0.0f, b, nullptr, nullptr));
        for (VOK_Combat_Object* o : crowd)
            o->hit_points = 100.0f;
    }
}
BENCHMARK(BM_AreaDamageCrowd);

// 2,000 watched units of player 2 and 2,000 copies of player 1 whose cells do not change: one pass of
// the watch list, and one update of the copy list.
void BM_WatchList(benchmark::State& state) {
    auto w = combat_world();
    objects_test::add_copy_type(*w);
    VOK_Player* p = w->get_player(2);
    for (int i = 0; i < 2000; ++i)
        p->get_watch_list()->add(fighter(*w, 2, 0.5f + static_cast<float>(i % 250),
                                         0.5f + static_cast<float>(i / 250 * 20),
                                         objects_test::soldier_type));
    for (auto _ : state)
        p->get_watch_list()->update();
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_WatchList);

void BM_CopyList(benchmark::State& state) {
    auto w = combat_world();
    objects_test::add_copy_type(*w);
    VOK_Player* p = w->get_player(1);
    auto* type =
        static_cast<VOK_Master_Copy_Object*>(p->get_master_type(VOK_Doppleganger_Object::copy_type_id));
    for (int i = 0; i < 2000; ++i) {
        VOK_Combat_Object* u = fighter(*w, 2, 0.5f + static_cast<float>(i % 250),
                                       0.5f + static_cast<float>(i / 250 * 20), objects_test::soldier_type);
        type->make_copy_object(p, u->x, u->y, u->z, u);
    }
    p->late_pass_objects->update();
    for (auto _ : state)
        p->late_pass_objects->update();
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_CopyList);

} // namespace
} // namespace combat_bench
