// The information module of one computer player on a 255 x 255 map with 2,000 remembered objects:
// its periodic update while a recount of other players' objects is due (the heaviest step), the
// remembering of a seen object, the saved block, and its memory (the counter "bytes").
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Game/ai/morak_inf_ai_module.h"

#include <benchmark/benchmark.h>

namespace inf_ai_module_bench {
namespace {

// 2,000 records of players 1..8 over the map, 25 fights.
void fill(MORAK_InfAIModule& m) {
    m.set_map_size(255, 255);
    static const int types[] = {176, 182, 323, 109, 79, 12, 45, 276};
    for (int i = 0; i < 2000; ++i)
        m.write_seen_record(1000 + i, types[i % 8], i % 8 == 4 ? 9 : 12, (i * 37) % 255, (i * 91) % 255, 0,
                            1 + i % 8, 100, 0, 0, 4.0f, 2.0f, 5.0f, nullptr);
    for (int i = 0; i < 25; ++i)
        m.record_point_event(0, i * 10, i * 9, 1, 2, 0, 0, static_cast<uint32_t>(i * 1000), -1);
}

void BM_InfModule_Recount_2000(benchmark::State& state) {
    MORAK_InfAIModule m(nullptr);
    fill(m);
    for (auto _ : state) {
        m.recount_players(1, 0);
        benchmark::DoNotOptimize(m.get_building_count(5));
    }
}
BENCHMARK(BM_InfModule_Recount_2000);

void BM_InfModule_WriteSeenRecord_2000(benchmark::State& state) {
    MORAK_InfAIModule m(nullptr);
    fill(m);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.write_seen_record(1000 + (i * 7) % 2000, 176, 12, 5, 5, 0, 3, 90, 0, 0,
                                                     4.0f, 2.0f, 5.0f, nullptr));
        ++i;
    }
}
BENCHMARK(BM_InfModule_WriteSeenRecord_2000);

void BM_InfModule_SaveBlock_2000(benchmark::State& state) {
    MORAK_InfAIModule m(nullptr);
    fill(m);
    size_t bytes = 0;
    for (auto _ : state) {
        Byte_Writer w;
        VOK_Memory_Out out(w);
        m.save(out);
        bytes = w.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["block_bytes"] = static_cast<double>(bytes);
    // What one module holds: the object, its record arrays and lists (capacities), the grid.
    size_t held =
        sizeof(MORAK_InfAIModule) + m.seen_records().capacity() * sizeof(MORAK_Seen_Record) +
        m.placement_records().capacity() * sizeof(MORAK_Placement_Record) +
        m.events().capacity() * sizeof(MORAK_Event_Record) +
        static_cast<size_t>(m.exploration_map().width()) * static_cast<size_t>(m.exploration_map().height()) +
        static_cast<size_t>(MORAK_InfAIModule::type_count) * 4;
    for (const VOK_Growable_Array* list : {&m.seen_ids(), &m.unit_ids(), &m.special_ids(), &m.defend_ids()})
        held += static_cast<size_t>(list->capacity()) * 4;
    state.counters["bytes"] = static_cast<double>(held);
}
BENCHMARK(BM_InfModule_SaveBlock_2000);

} // namespace
} // namespace inf_ai_module_bench
