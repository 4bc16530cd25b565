#pragma once
// world-run's triggers: --triggers FILE puts a trigger block (as a saved game holds it) in place of
// the game's own, and --trigger-trace prints "trg STEP W" for each run of the triggers with W whole
// seconds, "trg STEP T OLD NEW" for each change of trigger T's state and "eff STEP T TYPE" for each
// effect trigger T carries out.
#include <cstdio>
#include <string>

class MORAK_World;

// Where the trace goes: the output and the run's current step. The caller keeps it for the run.
struct World_Run_Trigger_Trace {
    std::FILE* out = nullptr;
    const long long* step = nullptr;
};

// False (error says why) when the file cannot be read, its block is refused or bytes follow it.
bool world_run_load_triggers(MORAK_World& world, const std::string& path, std::string& error);
// Prints the trace lines to trace.out at the step *trace.step holds while the world updates.
void world_run_trace_triggers(MORAK_World& world, World_Run_Trigger_Trace& trace);
