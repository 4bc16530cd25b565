// A formation of 40 units on a blank 255 x 255 map:
// - the layout of the 40 (Line, Column, Box, Phalanx) built and assigned from scratch;
// - one tick of a marching formation (its body on a long path, every member steered to its place);
// - one tick of a settled formation (every member on its place).
// - the split of a 40-unit group order into formations and loose units: two clusters, or scattered;
// - attack places for 40 round a 4 x 4 building, and the members sent to them along their detours.
// Reported per member (items processed).
#include "Engine/behaviour/behaviour_test_support.h"
#include "Engine/behaviour/formation.h"
#include "Engine/behaviour/unit_group.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/moving_object.h"

#include <benchmark/benchmark.h>

namespace formation_bench {
namespace {

constexpr int members = 40;

struct Formation_Scene {
    std::unique_ptr<VOK_Game_World> world = objects_test::small_world<behaviour_test::Hiding_World>(255, 255);
    VOK_Formation* f = nullptr;

    // With outline the members take up room in the obstruction grid, so the body's and members' line
    // tests find them (and ignore them) as on a real map.
    explicit Formation_Scene(bool outline = false) {
        VOK_Game_World& w = *world;
        VOK_Player* p = w.get_player(1);
        auto walker = objects_test::zero_type<VOK_Master_Moving_Object>(6, 30, 10);
        walker->speed = 1.0f;
        walker->turn_rate = walker->turn_reference_speed = VOK_Master_Static_Object::largest_float;
        walker->terrain_restriction = 0;
        walker->object_class = 13;
        walker->size_x = walker->size_y = 0.2f;
        if (outline) {
            walker->size_z = 1.0f;
            walker->obstruction_kind = 3, walker->obstruction_class = 1;
        }
        p->master_types.push_back(std::move(walker));
        w.tick_seconds = 0.1f;
        f = w.create_formation(1);
        f->owner = 1;
        for (int i = 0; i < members; ++i) {
            auto* u = behaviour_test::unit(w, 1, 20.5f + static_cast<float>(i % 8),
                                           20.5f + static_cast<float>(i / 8));
            u->set_unit_ai(std::make_unique<UnitAIModule>(u, 10));
            f->add_member(u->id, -1);
        }
        f->update();
        f->end_tick();
    }
};

void BM_FormationLayout(benchmark::State& state) {
    Formation_Scene s;
    const int32_t type = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(s.f->choose_layout(type));
    state.SetItemsProcessed(state.iterations() * members);
}
BENCHMARK(BM_FormationLayout)
    ->Arg(VOK_Formation::type_line)
    ->Arg(VOK_Formation::type_column)
    ->Arg(VOK_Formation::type_box)
    ->Arg(VOK_Formation::type_phalanx);

void BM_FormationMarchingTick(benchmark::State& state) {
    Formation_Scene s(state.range(0) == 1);
    VOK_Waypoint_List* path = s.world->create_path();
    path->add_point({24.0f, 0.0f, 22.0f});
    path->add_point({240.0f, 0.0f, 240.0f});
    path->compute_length();
    std::vector<VOK_Vector3> start;
    for (int32_t id : s.f->members) {
        const VOK_Static_Object* o = s.world->get_object(id);
        start.emplace_back(o->x, o->z, o->y);
    }
    // Members stand still here (no unit update), so every 100 ticks the march starts again before
    // the body leaves them 20 tiles behind.
    int64_t tick = 0;
    for (auto _ : state) {
        if (tick++ % 100 == 0) {
            state.PauseTiming();
            s.f->set_position(24.0f, 0.0f, 22.0f);
            for (size_t i = 0; i < s.f->members.size(); ++i)
                static_cast<VOK_Moving_Object*>(s.world->get_object(s.f->members[i]))->teleport(start[i]);
            s.f->head->clear_chain();
            s.f->head->set_path(path);
            s.f->set_speed_limit(1.0f);
            state.ResumeTiming();
        }
        s.world->world_time += 100;
        benchmark::DoNotOptimize(s.f->update());
        s.f->end_tick();
    }
    if (s.f->members.size() != static_cast<size_t>(members))
        state.SkipWithError("members left the formation");
    state.SetItemsProcessed(state.iterations() * members);
}
BENCHMARK(BM_FormationMarchingTick)->Arg(0)->Arg(1);

// The body's path step on a long straight leg (no search): the line test of the lead, the turn and
// the speed. Per step.
void BM_FormationBodyPathStep(benchmark::State& state) {
    Formation_Scene s(true);
    VOK_Waypoint_List* path = s.world->create_path();
    path->add_point({24.0f, 0.0f, 22.0f});
    path->add_point({240.0f, 0.0f, 240.0f});
    path->compute_length();
    s.f->lead_id = s.f->members[0];
    s.f->set_speed_limit(1.0f);
    int64_t tick = 0;
    for (auto _ : state) {
        if (tick++ % 1000 == 0) {
            state.PauseTiming();
            s.f->set_position(24.0f, 0.0f, 22.0f);
            s.f->head->clear_chain();
            s.f->head->set_path(path);
            state.ResumeTiming();
        }
        s.world->world_time += 100;
        benchmark::DoNotOptimize(s.f->move_update(1));
    }
    if (!s.f->is_moving()) state.SkipWithError("the body stopped");
}
BENCHMARK(BM_FormationBodyPathStep);

void BM_FormationSettledTick(benchmark::State& state) {
    Formation_Scene s;
    // Every member on its place (members stand still here, so they are put there).
    for (auto& p : s.f->layout->places)
        if (auto* m = static_cast<VOK_Moving_Object*>(s.world->get_object(p.unit_id))) {
            m->teleport(p.goal);
            p.state = 3;
        }
    for (int i = 0; i < 20; ++i) {
        s.world->world_time += 100;
        s.f->update();
        s.f->end_tick();
    }
    for (auto _ : state) {
        s.world->world_time += 100;
        benchmark::DoNotOptimize(s.f->update());
        s.f->end_tick();
    }
    state.SetItemsProcessed(state.iterations() * members);
}
BENCHMARK(BM_FormationSettledTick);

void BM_UnitGroupSplit(benchmark::State& state) {
    Formation_Scene s;
    const bool scattered = state.range(0) == 1;
    std::vector<int32_t> ids(s.f->members);
    // two clusters of 20, or units 9 tiles apart
    for (size_t i = 0; i < ids.size(); ++i) {
        VOK_Static_Object* o = s.world->get_object(ids[i]);
        const float x = scattered ? 5.5f + 9.0f * static_cast<float>(i % 8)
                                  : (i < 20 ? 20.5f : 120.5f) + static_cast<float>(i % 5);
        const float y =
            scattered ? 5.5f + 9.0f * static_cast<float>(i / 8) : 20.5f + static_cast<float>(i % 20 / 5);
        o->set_position(x, y, 0.0f);
        o->formation_id = -1;
    }
    s.f->members.clear();
    VOK_Unit_Group g(s.world.get());
    for (auto _ : state) {
        g.build(ids.data(), static_cast<int>(ids.size()), nullptr, 200.0f, 200.0f, 1);
        benchmark::DoNotOptimize(g.subgroup_count);
    }
    state.SetItemsProcessed(state.iterations() * members);
}
BENCHMARK(BM_UnitGroupSplit)->Arg(0)->Arg(1);

// A 4x4 building of player 2 at (40, 40), the target of the attack places.
VOK_Static_Object* enemy_house(Formation_Scene& s) {
    VOK_Player* enemy = s.world->get_player(2);
    auto house = objects_test::zero_type<VOK_Master_Static_Object>(6, 80, 100);
    house->size_x = house->size_y = 2.0f;
    enemy->master_types.push_back(std::move(house));
    return enemy->make_object(static_cast<int>(enemy->master_types.size()) - 1, 40.0f, 40.0f, 0.0f);
}

void BM_AttackPlaces(benchmark::State& state) {
    Formation_Scene s;
    VOK_Static_Object* target = enemy_house(s);
    if (!target) {
        state.SkipWithError("no building");
        return;
    }
    VOK_Unit_Group g(s.world.get());
    VOK_Attack_Place_List places;
    for (auto _ : state) {
        g.place_around_object(*s.f, s.f->members.data(), s.f->member_count(), target, places, nullptr, 0.0f);
        benchmark::DoNotOptimize(places.places.size());
    }
    state.SetItemsProcessed(state.iterations() * members);
}
BENCHMARK(BM_AttackPlaces);

// The same places, then every member sent to its place: the outline search of its detour from where
// it stands (members with outlines, 15 to 25 tiles from their places) becomes its prepared path. The
// counter "detours" is the members per round that got one.
void BM_AttackPlaceDetours(benchmark::State& state) {
    Formation_Scene s(true);
    VOK_Static_Object* target = enemy_house(s);
    if (!target) {
        state.SkipWithError("no building");
        return;
    }
    const std::vector<int32_t> ids = s.f->members;
    VOK_Unit_Group g(s.world.get());
    VOK_Attack_Place_List places;
    int64_t detours = 0;
    for (auto _ : state) {
        g.place_around_object(*s.f, ids.data(), static_cast<int>(ids.size()), target, places, nullptr, 0.0f);
        s.f->send_members_to_targets(places);
        state.PauseTiming();
        for (int32_t id : ids) {
            auto* m = static_cast<VOK_Moving_Object*>(s.world->get_object(id));
            detours += m->get_prepared_path() ? 1 : 0;
            m->drop_prepared_path();
            s.f->add_member(id, -1);
        }
        state.ResumeTiming();
    }
    state.counters["detours"] = static_cast<double>(detours) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * members);
}
BENCHMARK(BM_AttackPlaceDetours);

} // namespace
} // namespace formation_bench
