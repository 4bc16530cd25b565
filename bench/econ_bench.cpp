// The economy actions' steps: a gather transfer and a construction step (one update in Work2), a
// delivery that looks for the nearest of ten drop sites and hands the load over, and a herding round
// that drives sixteen animals to the pen.
#include "Game/units/econ_test_support.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_build_action.h"
#include "Game/units/morak_gather_action.h"
#include "Game/units/morak_objects.h"

#include <benchmark/benchmark.h>

namespace econ_bench {

using namespace econ_test;

void BM_GatherTransfer(benchmark::State& state) {
    Fixture f;
    Unit* u = f.unit(1, 5.5f, 5.5f);
    VOK_Static_Object* bush = f.thing(1, bush_type, 6.0f, 5.5f, 1000.0f);
    auto* a = place(u, std::make_unique<MORAK_Action_Gather>(u, f.task, bush), 7);
    for (auto _ : state) {
        u->resource_amount = 2.0f;
        bush->resource_amount = 1000.0f;
        benchmark::DoNotOptimize(a->update());
        a->state = 7;
    }
}
BENCHMARK(BM_GatherTransfer);

void BM_ConstructionStep(benchmark::State& state) {
    Fixture f;
    VOK_Player* p = f.w->get_player(1);
    auto t = objects_test::zero_type<MORAK_Master_Building_Object>(45, 80, 30000);
    t->object_class = 3;
    t->size_x = t->size_y = 1.0f;
    t->missile_type_id = -1;
    t->default_task = -1;
    t->train_time = 30000;
    p->master_types[45] = std::move(t);
    auto* b = static_cast<MORAK_Building_Object*>(p->get_master_type(45)->make_object(p, 8.5f, 5.5f, 0.0f));
    b->state = 0;
    Unit* u = f.unit(1, 7.0f, 5.5f);
    auto* a = place(u, std::make_unique<MORAK_Action_Build>(u, f.task, b), 0);
    a->set_state(VOK_Action::state_work2);
    b->builders_working = 3;
    for (auto _ : state) {
        b->build_progress = 0.0f;
        b->hit_points = 1.0f;
        benchmark::DoNotOptimize(a->update());
    }
    b->builders_working = 1;
}
BENCHMARK(BM_ConstructionStep);

// Entering Return without a drop site: the nearest of ten is chosen and walked to; the unit stands
// at it, so the load is handed over within the next updates.
void BM_DeliveryAmongTenDropSites(benchmark::State& state) {
    Fixture f;
    Unit* u = f.unit(1, 4.5f, 5.5f);
    for (int i = 0; i < 10; ++i)
        f.thing(1, depot_type, 3.0f + float(i % 5) * 5.0f, 5.5f + float(i / 5) * 8.0f);
    VOK_Static_Object* bush = f.thing(0, bush_type, 9.5f, 5.5f, 30.0f);
    auto* a = place(u, std::make_unique<MORAK_Action_Gather>(u, f.task, bush), 0);
    // The stand-in player keeps every delivery; it is counted and emptied each round so that the
    // figure is the delivery's and not the growth of that record.
    std::vector<Delivery>& deliveries = f.player(1).deliveries;
    double delivered = 0.0;
    for (auto _ : state) {
        u->set_resource(food, 7.0f);
        a->set_target2(nullptr);
        a->target2_id = -1;
        a->set_state(VOK_Action::state_return);
        // The move notices its arrival on its first update, the action delivers on the next.
        for (int i = 0; i < 3 && u->resource_amount > 0.0f; ++i)
            benchmark::DoNotOptimize(a->update());
        delivered += static_cast<double>(deliveries.size());
        deliveries.clear();
    }
    state.counters["delivered"] = delivered / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DeliveryAmongTenDropSites)->Unit(benchmark::kMicrosecond);

// Herding an own animal with twenty idle ones around it: sixteen are ordered to the pen.
void BM_HerdSixteenAnimals(benchmark::State& state) {
    Fixture f;
    f.thing(1, pen_type, 2.5f, 10.5f);
    Unit* first = f.unit(1, 20.5f, 10.5f, animal_type);
    std::vector<Unit*> herd{first};
    for (int i = 0; i < 20; ++i)
        herd.push_back(f.unit(1, 18.5f + float(i % 5), 8.5f + float(i / 5), animal_type));
    Unit* u = f.unit(1, 21.5f, 10.5f);
    auto* a = place(u, std::make_unique<MORAK_Action_Gather>(u, f.task, first), 0);
    for (auto _ : state) {
        state.PauseTiming();
        for (Unit* h : herd)
            h->get_action_list()->clear();
        a->herd_flag = 0;
        state.ResumeTiming();
        a->set_state(VOK_Action::state_work);
    }
}
BENCHMARK(BM_HerdSixteenAnimals)->Unit(benchmark::kMicrosecond);

} // namespace econ_bench
