// Unit behaviour at the scale of a full game: 1,600 units (8 players of 200) on a blank 255 x 255 map.
// - the action list's tick with a running move whose path following is held (a move node waiting),
//   so the list, the target checks and the move's state machine are measured without the movement;
// - the unit AI's update without an area scan (idle search and periodic decision not due);
// - an immediate move order through the unit AI: the queue, the dispatch and the move's start;
// - saving and loading 1,600 unit AIs with a few queued orders and a history entry each.
// Reported per unit (items processed).
#include "Engine/behaviour/action_move.h"
#include "Engine/behaviour/behaviour_test_support.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/map/move_node.h"

#include <benchmark/benchmark.h>

#include <vector>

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

} // namespace
