// A unit's saved action list loaded into a small world's unit, relinked and run: a list that loads
// must move, finish or fail without a crash, and save again. The input's first byte picks the number
// of ticks.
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
    // Objects for the saved ids to find.
    behaviour_test::unit(*w, 2, 9.5f, 7.5f);
    objects_test::make(*w, 0, 0, 12.5f, 12.5f);
    Byte_Reader r(data + 1, size - 1);
    VOK_Memory_In in(r);
    if (!u->list.load(in)) return 0;
    u->list.relink();
    const int ticks = 1 + data[0] % 24;
    for (int t = 0; t < ticks; ++t) {
        w->world_time += 500;
        const uint8_t result = u->tick();
        if (result == 1 || result == 3) u->list.pop();
    }
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    u->list.save(out);
    return 0;
}
