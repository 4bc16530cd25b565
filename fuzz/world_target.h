#pragma once
// Fuzz targets that step a world. Making a world (definitions, map grids, the path finder's storage) costs
// far more than most inputs, so a target makes its world once per process and brings it back to the
// same starting state before every input: an input's outcome never depends on the inputs run before it
// (world_reuse_test checks this on the committed corpora).
//
// A target file defines its two operations and names them with FUZZ_WORLD_TARGET, which registers them.
// Each file compiles once: its object goes into fuzz_tests, which runs the inputs through fresh and
// reused worlds, and into its own fuzz executable beside the libFuzzer entry of fuzz/world_entry.cpp.
#include "Engine/world/game_world.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct Fuzz_World_Target {
    const char* name;
    // Makes the world once: its definitions and whatever else does not depend on the input. Null when
    // the world cannot be made.
    std::unique_ptr<VOK_Game_World> (*make)();
    // Resets the world to the target's starting state, then runs one input on it.
    void (*run)(VOK_Game_World& world, const uint8_t* data, size_t size);
};

// The registered targets, in the order their files registered.
std::vector<Fuzz_World_Target>& fuzz_world_targets();
bool fuzz_register_world_target(const Fuzz_World_Target& target);

// A digest of what an input left in the world: time, generator, id and path counters, the players'
// sync totals and attributes, every object's id, type, place, hit points and state, the formations and
// the map's tiles.
uint64_t fuzz_world_digest(VOK_Game_World& world);

// Runs one input of the target on the world, in the world's simulation context.
void fuzz_run_world_target(const Fuzz_World_Target& target, VOK_Game_World& world, const uint8_t* data,
                           size_t size);

// Registers the target: in fuzz_tests beside every other one, in its own fuzz executable alone, where
// fuzz/world_entry.cpp runs it.
#define FUZZ_WORLD_TARGET(NAME, MAKE, RUN)                                                                   \
    [[maybe_unused]] static const bool NAME##_registered = fuzz_register_world_target({#NAME, MAKE, RUN});
