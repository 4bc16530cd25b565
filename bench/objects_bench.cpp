// World objects: making and removing objects on a 255 x 255 map (sight 4), new and pooled; one
// update of 1,600 objects of which 1,000 rest; saving and loading 10,000 objects.
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/objects_test_support.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace objects_bench {
namespace {

// Times the life of world objects: making, removing, updating, and saving or loading them. The
// benchmarks start from a world built by big_world and place objects for player 1 at coordinates
// from spot, so the layout is the same in each run. PauseTiming and ResumeTiming fence off setup
// and cleanup inside the loops. The range argument picks the object type, or saving against
// loading.
constexpr int object_count = 10000;

std::unique_ptr<VOK_Game_World> big_world() {
    auto w = objects_test::small_world(255, 255);
    for (int i = 0; i < w->get_player_count(); ++i)
        for (auto& t : w->get_player(i)->master_types)
            t->line_of_sight = 4.0f;
    return w;
}

float spot(int i) {
    return 0.5f + static_cast<float>((i * 37) % 250);
}

void BM_ObjectCreate(benchmark::State& state) {
    auto w = big_world();
    const int type = static_cast<int>(state.range(0));
    std::vector<VOK_Static_Object*> made(object_count);
    for (auto _ : state) {
        for (int i = 0; i < object_count; ++i)
            made[static_cast<size_t>(i)] = objects_test::make(*w, 1, type, spot(i), spot(i / 250));
        state.PauseTiming();
        // Emptying the world here keeps the object count from growing between iterations. Type 1
        // leaves through remove_from_game and the other type through delete; the pointers in made
        // must not be used until the next round refills them.
        for (VOK_Static_Object* o : made)
            if (type == 1) {
                o->state = 8;
                o->remove_from_game();
            } else {
                delete o;
            }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * object_count);
}
BENCHMARK(BM_ObjectCreate)->Arg(0)->Arg(1)->ArgName("temporary")->Unit(benchmark::kMillisecond);

void BM_ObjectRemove(benchmark::State& state) {
    auto w = big_world();
    const int type = static_cast<int>(state.range(0));
    std::vector<VOK_Static_Object*> made(object_count);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < object_count; ++i)
            made[static_cast<size_t>(i)] = objects_test::make(*w, 1, type, spot(i), spot(i / 250));
        state.ResumeTiming();
        for (VOK_Static_Object* o : made)
            if (type == 1)
                o->remove_from_game();
            else
                delete o;
    }
    state.SetItemsProcessed(state.iterations() * object_count);
}
BENCHMARK(BM_ObjectRemove)->Arg(0)->Arg(1)->ArgName("temporary")->Unit(benchmark::kMillisecond);

// Items are the 600 active objects; the 1,000 resting ones sit in the list no update visits.
void BM_ObjectUpdate(benchmark::State& state) {
    auto w = big_world();
    for (int i = 0; i < 1000; ++i)
        objects_test::make(*w, 1, 0, spot(i), spot(i / 250));
    // The offsets put the active objects in rows spot(5) to spot(7), at 185.5, 222.5 and 9.5,
    // while the resting ones use spot(0) to spot(3), so no two objects start on the same tile.
    for (int i = 0; i < 600; ++i)
        objects_test::make(*w, 1, 2, spot(i + 3), spot(i / 250 + 5));
    VOK_Player* p = w->get_player(1);
    for (auto _ : state) {
        p->objects->update();
        p->late_pass_objects->update();
    }
    state.SetItemsProcessed(state.iterations() * p->objects->count());
}
BENCHMARK(BM_ObjectUpdate);

void BM_ObjectSaveLoad(benchmark::State& state) {
    auto w = big_world();
    for (int i = 0; i < object_count; ++i)
        objects_test::make(*w, 1, i % 2 ? 2 : 0, spot(i), spot(i / 250));
    const bool load = state.range(0) != 0;
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    // Both lists go into one stream, so loading has to read objects first and dormant_objects
    // second.
    w->get_player(1)->objects->save(out);
    w->get_player(1)->dormant_objects->save(out);
    for (auto _ : state) {
        if (!load) {
            Byte_Writer again;
            VOK_Memory_Out o(again);
            w->get_player(1)->objects->save(o);
            w->get_player(1)->dormant_objects->save(o);
            benchmark::DoNotOptimize(again.size());
            continue;
        }
        state.PauseTiming();
        auto fresh = big_world();
        state.ResumeTiming();
        Byte_Reader r(bw.data().data(), bw.size());
        VOK_Memory_In in(r);
        fresh->get_player(1)->objects->load(in, fresh.get());
        fresh->get_player(1)->dormant_objects->load(in, fresh.get());
        // Relinking starts only when both lists are loaded, so it runs with the complete set of
        // 10,000 objects in place.
        fresh->get_player(1)->objects->relink_all();
        fresh->get_player(1)->dormant_objects->relink_all();
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * object_count);
}
BENCHMARK(BM_ObjectSaveLoad)->Arg(0)->Arg(1)->ArgName("load")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace objects_bench
