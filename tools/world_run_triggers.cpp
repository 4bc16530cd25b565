/*
 * Replaces a world's trigger system with one read from a file, and prints what a trigger system
 * does as it runs. The trace attaches to the system the world holds at that moment, so triggers
 * must be loaded first: a later load would put an untraced system in its place.
 */
#include "tools/world_run_triggers.h"

#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Game/world/morak_trigger.h"
#include "Game/world/morak_world.h"
#include "tools/text_util.h"

#include <memory>
#include <vector>

bool world_run_load_triggers(MORAK_World& world, const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!read_file(path, bytes)) {
        error = "cannot read " + path;
        return false;
    }
    Byte_Reader reader(bytes.data(), bytes.size());
    VOK_Memory_In in(reader);
    // Built aside and moved into the world only after the checks pass, so a refused file leaves
    // the world's own triggers untouched.
    auto system = std::make_unique<MORAK_Trigger_System>(&world);
    if (!system->load(in) || in.failed()) {
        error =
            path + ": " + (in.message().empty() ? std::string("the trigger block is refused") : in.message());
        return false;
    }
    // A block that loads but does not use up the file is refused as well.
    if (reader.remaining() != 0) {
        error = path + ": bytes follow the trigger block";
        return false;
    }
    world.trigger_system = std::move(system);
    return true;
}

void world_run_trace_triggers(MORAK_World& world, World_Run_Trigger_Trace& trace) {
    using Trace = World_Run_Trigger_Trace;
    MORAK_Trigger_System& system = world.ensure_trigger_system();
    // The callbacks capture nothing and reach the trace through this pointer, so the trace and the
    // counter its step points to must outlive the updates. The counter is read at each call, so
    // lines show the current step.
    system.trace_context = &trace;
    system.run_trace = [](void* context, int32_t seconds) {
        const Trace& t = *static_cast<const Trace*>(context);
        std::fprintf(t.out, "trg %lld %d\n", *t.step, seconds);
    };
    system.state_trace = [](void* context, const MORAK_Trigger& trigger, int32_t old_state,
                            int32_t new_state) {
        const Trace& t = *static_cast<const Trace*>(context);
        std::fprintf(t.out, "trg %lld %d %d %d\n", *t.step, trigger.system()->index_of(&trigger), old_state,
                     new_state);
    };
    system.effect_trace = [](void* context, const MORAK_Trigger& trigger,
                             const MORAK_Trigger_Effect& effect) {
        const Trace& t = *static_cast<const Trace*>(context);
        std::fprintf(t.out, "eff %lld %d %d\n", *t.step, trigger.system()->index_of(&trigger), effect.type);
    };
}
