// A saved unit AI record loaded for a small world's unit with an action list, then updated: a record
// that loads must run its queued orders and notifications, expire its ignored objects and save again
// without a crash. The input's first byte picks the number of updates and the stance; the bytes after
// the record are notifications sent to the unit between the updates, four bytes each: the code (a
// table of the handled codes, or 500 + the byte), the sender (the unit, the enemy, a missing id, none),
// the first value and the hit points left.
#include "fuzz/world_target.h"
#include "Engine/behaviour/behaviour_test_support.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

constexpr int32_t codes[] = {500, 502, 505, 506, 507, 508, 510, 512, 514, 520, 523, 527, 600, 699, 611, 700};
constexpr int32_t values[] = {600, 605, 609, 610, 612, 616, 623, 630, 700, -1};

std::unique_ptr<VOK_Game_World> make_world() {
    return behaviour_test::unit_world();
}

void run(VOK_Game_World& world, const uint8_t* data, size_t size) {
    auto* w = static_cast<behaviour_test::Hiding_World*>(&world);
    // The reset comes first, whatever the input.
    if (!behaviour_test::start_unit_game(*w) || size < 2) return;
    behaviour_test::Test_Unit* u = behaviour_test::unit(*w, 1, 5.5f, 5.5f);
    behaviour_test::Test_Unit* enemy = behaviour_test::unit(*w, 2, 9.5f, 7.5f);
    u->set_unit_ai(std::make_unique<UnitAIModule>(u, 10));
    UnitAIModule* ai = u->get_unit_ai();
    Byte_Reader r(data + 1, size - 1);
    VOK_Memory_In in(r);
    ai->load(in);
    if (in.failed()) return;
    ai->set_stance(static_cast<uint8_t>(data[0] >> 6));
    const int ticks = 1 + data[0] % 16;
    const uint8_t* notices = data + 1 + r.position();
    const size_t notice_count = r.remaining() / 4;
    for (int t = 0; t < ticks; ++t) {
        for (size_t i = static_cast<size_t>(t); i < notice_count; i += static_cast<size_t>(ticks)) {
            const uint8_t* n = notices + 4 * i;
            const int32_t code = n[0] < 2 * std::size(codes) ? codes[n[0] % std::size(codes)] : 500 + n[0];
            const int32_t from = n[1] % 4 == 0 ? u->id : n[1] % 4 == 1 ? enemy->id : n[1] % 4 == 2 ? 999 : -1;
            const int32_t value1 = n[2] < std::size(values) ? values[n[2]] : n[2];
            u->notify(from, u->id, code, value1, static_cast<int32_t>(n[3]) - 8, 0);
        }
        w->world_time += 500;
        const uint8_t result = u->tick();
        if (result == 1 || result == 3) u->list.pop();
        ai->update(500);
    }
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    ai->save(out);
    return;
}

} // namespace

FUZZ_WORLD_TARGET(unit_ai_fuzz, make_world, run)
