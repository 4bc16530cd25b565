// Unit behaviour at the scale of a full game: 1,600 units (8 players of 200) on a blank 255 x 255 map.
// - the action list's tick with a running move whose path following is held (a move node waiting),
//   so the list, the target checks and the move's state machine are measured without the movement;
// - the unit AI's update without an area scan (idle search and periodic decision not due);
// - an immediate move order through the unit AI: the queue, the dispatch and the move's start;
// - saving and loading 1,600 unit AIs with a few queued orders and a history entry each;
// - the unit AI's target choice over full scan lists (128 enemy candidates), with the area scan and the
//   path tests standing in (the lists filled by hand, every path found).
// Reported per unit (items processed), the target choice per choice.
#include "Engine/behaviour/action_move.h"
#include "Engine/behaviour/behaviour_test_support.h"
#include "Engine/behaviour/unit_ai_targets.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/map/map.h"
#include "Engine/map/move_node.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/objects/combat_object.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace behaviour_bench {
namespace {

constexpr int unit_count = 1600;

struct Behaviour_Scene {
    std::unique_ptr<VOK_Game_World> world = behaviour_test::unit_world();
    std::vector<behaviour_test::Test_Unit*> units;

    Behaviour_Scene() {
        VOK_Game_World& w = *world;
        for (int i = 0; i < unit_count; ++i) {
            auto* u = behaviour_test::unit(w, 1 + i % 2, 1.5f + static_cast<float>(i % 27),
                                           1.5f + static_cast<float>((i / 27) % 17));
            u->set_unit_ai(std::make_unique<UnitAIModule>(u, 10));
            UnitAIModule* ai = u->get_unit_ai();
            ai->idle_threshold = 1u << 30; // no idle search
            ai->think_interval = 1u << 30; // no periodic decision
            units.push_back(u);
        }
    }

    // Every unit on its way to a point, the path following held by a waiting move node.
    void start_moves() {
        for (auto* u : units) {
            u->list.clear();
            u->list.push(std::make_unique<VOK_Action_Move>(u, 28.5f, 18.5f, 0.0f, 0.0f, nullptr));
            u->list.update(); // search: the move order is made
            if (VOK_Move_Node* n = u->get_move_chain()) n->wait_time = 1e30f;
        }
    }
};

void BM_ActionListTickWithRunningMove(benchmark::State& state) {
    Behaviour_Scene s;
    s.start_moves();
    for (auto _ : state)
        for (auto* u : s.units)
            benchmark::DoNotOptimize(u->list.update());
    state.SetItemsProcessed(state.iterations() * unit_count);
}
BENCHMARK(BM_ActionListTickWithRunningMove);

void BM_UnitAIUpdateWithoutScan(benchmark::State& state) {
    Behaviour_Scene s;
    s.start_moves();
    for (auto* u : s.units) {
        u->get_unit_ai()->order_code = 710;
        u->get_unit_ai()->activity = 610;
    }
    for (auto _ : state)
        for (auto* u : s.units)
            benchmark::DoNotOptimize(u->get_unit_ai()->update(100));
    state.SetItemsProcessed(state.iterations() * unit_count);
}
BENCHMARK(BM_UnitAIUpdateWithoutScan);

void BM_ImmediateMoveOrder(benchmark::State& state) {
    Behaviour_Scene s;
    for (auto _ : state)
        for (auto* u : s.units)
            benchmark::DoNotOptimize(
                u->get_unit_ai()->order(u->id, 710, -1, -1, 20.5f, 10.5f, 0.0f, 0.0f, 1, 0, -1));
    state.SetItemsProcessed(state.iterations() * unit_count);
}
BENCHMARK(BM_ImmediateMoveOrder);

void BM_UnitAISaveAndLoad(benchmark::State& state) {
    Behaviour_Scene s;
    for (auto* u : s.units) {
        UnitAIModule* ai = u->get_unit_ai();
        for (int k = 0; k < 3; ++k)
            ai->queue_order(u->id, 710, -1, -1, 3.5f, 4.5f, 0.0f, 0.0f, 0, -1);
        ai->remember_order(710, 610, u->x, u->y, 0.0f, u->id, 3.5f, 4.5f, 0.0f);
    }
    UnitAIModule sink(s.units.front(), 10);
    size_t bytes = 0;
    for (auto _ : state) {
        Byte_Writer bw;
        VOK_Memory_Out out(bw);
        for (auto* u : s.units)
            u->get_unit_ai()->save(out);
        Byte_Reader r(bw.data().data(), bw.size());
        VOK_Memory_In in(r);
        for (int i = 0; i < unit_count; ++i)
            sink.load(in);
        bytes = bw.size();
        benchmark::DoNotOptimize(in.failed());
    }
    state.SetItemsProcessed(state.iterations() * unit_count);
    state.counters["record_bytes"] = static_cast<double>(bytes) / unit_count;
}
BENCHMARK(BM_UnitAISaveAndLoad);

// Every path is found; the choice tests the first ranked candidate and takes it.
struct Reaching_AI : UnitAIModule {
    using UnitAIModule::UnitAIModule;
    int path_test(int32_t, float, int) override { return 1; }
};

void BM_ChooseTargetOf128(benchmark::State& state) {
    auto world = behaviour_test::unit_world();
    VOK_Game_World& w = *world;
    objects_test::add_combat_types(w);
    for (int i = 0; i < w.get_player_count(); ++i) {
        VOK_Master_Static_Object* m = w.get_player(i)->get_master_type(objects_test::soldier_type);
        m->object_class = 13;
        m->line_of_sight = 20.0f;
    }
    auto soldier = [&](int player, float x, float y) {
        VOK_Player* p = w.get_player(player);
        auto* o = new VOK_Combat_Object(p->get_master_type(objects_test::soldier_type), p, x, y, 0.0f, 1);
        o->set_unit_ai(std::make_unique<Reaching_AI>(o, 4));
        return o;
    };
    VOK_Combat_Object* u = soldier(1, 14.5f, 10.5f);
    UnitAIModule* ai = u->get_unit_ai(); // no target classes: the scan leaves the lists as filled here
    ai->stance = 0;
    VOK_Tile_Object_Index* index = w.map->tile_object_index.get();
    for (int i = 0; i < VOK_Target_Table::capacity; ++i) {
        VOK_Combat_Object* e =
            soldier(2, 2.5f + static_cast<float>(i % 25), 2.5f + static_cast<float>(i / 25) * 3.0f);
        e->hit_points = static_cast<float>(20 + (i * 37) % 80);
        index->results[4][i] = VOK_Index_Entry{e->id, static_cast<uint8_t>(i % 16), 2, 0, 0};
    }
    index->result_counts[4] = VOK_Target_Table::capacity;
    int32_t chosen = -1;
    for (auto _ : state) {
        chosen = ai->choose_target(u->x, u->y, 0.0f, 0.0f, 1, 1, nullptr, 0, 1, 0, 0);
        benchmark::DoNotOptimize(chosen);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["candidates"] = UnitAIModule::last_choice().count;
    if (chosen == -1) state.SkipWithError("nothing chosen");
}
BENCHMARK(BM_ChooseTargetOf128);

} // namespace
} // namespace behaviour_bench
