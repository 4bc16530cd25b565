// The command pipeline per world tick: computer players' unit AI orders queued, flushed into
// records, handed to the single-player handler, taken back and decoded (executors empty).
#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_transport.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/world_test_support.h"

#include <benchmark/benchmark.h>

namespace command_bench {
namespace {

struct Pipeline_World {
    VOK_Game_World world;
    VOK_Comm_Handler comm;
    std::unique_ptr<VOK_Master_Static_Object> type = world_test::make_type(4, 6, "Unit");
    std::vector<int32_t> units[9];

    Pipeline_World() {
        world_test::fill_definitions(world);
        world.set_communications(&comm);
        world.new_blank_map_game(8, 64, 64, 5, 1);
        world.command_processor->set_communications(&comm);
        for (int p = 1; p <= 8; ++p)
            for (int i = 0; i < 200; ++i)
                units[p].push_back(
                    world_test::add_object(world, world.get_player(p), type.get(), 1.0f + i % 60, 1.0f + p)
                        ->id);
    }
};

// 1,600 orders a tick: 200 for each of 8 players in runs of 4 equal orders, flushed after each
// player as the world update does, then every record taken and decoded.
void BM_UnitAiOrdersPerTick(benchmark::State& state) {
    Pipeline_World w;
    VOK_Command_Processor* c = w.world.command_processor.get();
    int64_t records = 0;
    for (auto _ : state) {
        for (int p = 1; p <= 8; ++p) {
            for (int i = 0; i < 200; ++i)
                c->queue_unit_ai_order(p, p, w.units[p][static_cast<size_t>(i)], 706, 1000 + i / 4, 1, 5.0f,
                                       6.0f, 0.0f, 4.0f, 1, 0, 100);
            c->flush_unit_ai_orders();
        }
        int length = 0, sender = 0;
        while (const uint8_t* r = w.comm.next_command(&length, &sender)) {
            c->process_command(r, length, sender);
            ++records;
        }
    }
    state.counters["records/tick"] = benchmark::Counter(static_cast<double>(records) / state.iterations());
}
BENCHMARK(BM_UnitAiOrdersPerTick)->Unit(benchmark::kMicrosecond);

// A tick with nothing queued and nothing due.
void BM_EmptyTick(benchmark::State& state) {
    Pipeline_World w;
    VOK_Command_Processor* c = w.world.command_processor.get();
    for (auto _ : state) {
        c->clear_pending();
        c->flush_unit_ai_orders();
        c->do_commands();
    }
}
BENCHMARK(BM_EmptyTick)->Unit(benchmark::kNanosecond);

// A network game's turn step while the other machine has not reported: nothing arrives, nothing is
// due, the stall checks find nobody silent for long.
struct Silent_Session : VOK_Comm_Transport {
    int32_t Send(uint32_t, uint32_t, const void*, int) override { return comm_ok; }
    int32_t GetMessageCount(uint32_t, int* count) override {
        *count = 0;
        return comm_ok;
    }
    int32_t Receive(uint32_t, uint32_t*, void*, int*) override { return comm_err_nomessages; }
    int32_t GetPlayerName(uint32_t, char*, int*) override { return comm_ok; }
};

void BM_NetworkTurnStepWaiting(benchmark::State& state) {
    Silent_Session session;
    VOK_Comm_Handler host;
    uint32_t now = 1000;
    host.clock = [&now] { return now; };
    const uint32_t ids[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    host.begin_network_game(&session, ids, 1, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(host.do_turn(0));
}
BENCHMARK(BM_NetworkTurnStepWaiting)->Unit(benchmark::kNanosecond);

} // namespace
} // namespace command_bench
