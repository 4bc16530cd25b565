// The libFuzzer entry of a fuzz executable that steps a world: the executable holds exactly one target
// file, whose registration gives the world to make once and the run of each input.
#include "fuzz/world_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Fuzz_World_Target target = fuzz_world_targets().at(0);
    static const std::unique_ptr<VOK_Game_World> world = target.make();
    if (world) fuzz_run_world_target(target, *world, data, size);
    return 0;
}
