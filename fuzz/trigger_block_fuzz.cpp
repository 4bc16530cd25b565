// A scenario's trigger block from arbitrary bytes: the reader may refuse, never crash; a block it
// accepts writes back bytes that read and write the same again, and every record answers its
// editor's questions.
#include "Engine/data/data_io.h"
#include "Engine/data/data_test_support.h"
#include "Engine/foundation/byte_io.h"
#include "Game/world/morak_trigger.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MORAK_Trigger_System system(nullptr);
    Byte_Reader r(data, size);
    VOK_Memory_In in(r);
    if (!system.load(in)) return 0;
    const auto a = data_test::bytes_of([&](VOK_Data_Out& out) { system.save(out); });
    MORAK_Trigger_System again(nullptr);
    Byte_Reader r2(a.data(), a.size());
    VOK_Memory_In in2(r2);
    if (!again.load(in2) || r2.remaining() != 0) std::abort();
    if (data_test::bytes_of([&](VOK_Data_Out& out) { again.save(out); }) != a) std::abort();
    for (int t = 0; t < system.get_trigger_count(); ++t) {
        MORAK_Trigger* trigger = system.get_trigger(t);
        (void)trigger->is_valid();
        for (int e = 0; e < trigger->get_effect_count(); ++e) {
            int32_t v = 0;
            for (int i = 0; i < MORAK_Trigger_Effect::parameter_count; ++i)
                (void)trigger->get_effect(e)->get_parameter(i, &v);
        }
    }
    int done = 0;
    system.begin_objectives();
    for (int k = 0; k <= system.get_trigger_count() && system.next_objective(&done); ++k) {
    }
    if (system.get_trigger_count() > 1) {
        system.move_trigger(0, system.get_trigger_count() - 1);
        system.delete_trigger(0);
    }
    return 0;
}
