// The processor-speed measurement runs at start-up; it must stay far below the seconds it once took.
#include "Platform/system.h"

#include <benchmark/benchmark.h>

namespace system_bench {

static void BM_ProcessorMhz(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(plat_processor_mhz());
}
BENCHMARK(BM_ProcessorMhz)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace system_bench
