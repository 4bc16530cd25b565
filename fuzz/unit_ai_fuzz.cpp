// A saved unit AI record loaded for a small world's unit with an action list, then updated: a record
// that loads must run its queued orders and notifications, expire its ignored objects and save again
// without a crash. The input's first byte picks the number of updates and the stance.
#include "Engine/behaviour/behaviour_test_support.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    auto w = behaviour_test::unit_world();
    if (!w) return 0;
    behaviour_test::Test_Unit* u = behaviour_test::unit(*w, 1, 5.5f, 5.5f);
    behaviour_test::unit(*w, 2, 9.5f, 7.5f);
    u->set_unit_ai(std::make_unique<UnitAIModule>(u, 10));
    UnitAIModule* ai = u->get_unit_ai();
    Byte_Reader r(data + 1, size - 1);
    VOK_Memory_In in(r);
    ai->load(in);
    if (in.failed()) return 0;
    ai->set_stance(static_cast<uint8_t>(data[0] >> 6));
    const int ticks = 1 + data[0] % 16;
    for (int t = 0; t < ticks; ++t) {
        w->world_time += 500;
        const uint8_t result = u->tick();
        if (result == 1 || result == 3) u->list.pop();
        ai->update(500);
    }
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    ai->save(out);
    return 0;
}
