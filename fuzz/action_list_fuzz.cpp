// A unit's saved action list loaded into a small world's unit, relinked and run: a list that loads
// must move, fight, finish or fail without a crash, and save again. The input's first byte picks the
// number of ticks (its low bits) and the unit (bit 7: a soldier with a unit AI, whose attacks strike;
// else a walker).
#include "fuzz/world_target.h"
#include "Engine/behaviour/behaviour_test_support.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/objects/combat_object.h"

#include <cstddef>
#include <cstdint>

namespace {

std::unique_ptr<VOK_Game_World> make_world() {
    return behaviour_test::unit_world();
}

void run(VOK_Game_World& world, const uint8_t* data, size_t size) {
    auto* w = static_cast<behaviour_test::Hiding_World*>(&world);
    if (size < 2 || !behaviour_test::start_unit_game(*w)) return;
    objects_test::add_combat_types(*w);
    VOK_Static_Object* u = nullptr;
    if (data[0] & 0x80) {
        VOK_Player* p = w->get_player(1);
        u = new VOK_Combat_Object(p->get_master_type(objects_test::soldier_type), p, 5.5f, 5.5f, 0.0f, 1);
        u->set_unit_ai(std::make_unique<UnitAIModule>(u, 10));
    } else {
        u = behaviour_test::unit(*w, 1, 5.5f, 5.5f);
    }
    // Objects for the saved ids to find.
    behaviour_test::unit(*w, 2, 9.5f, 7.5f);
    objects_test::make(*w, 0, 0, 12.5f, 12.5f);
    VOK_Action_List* list = u->get_action_list();
    Byte_Reader r(data + 1, size - 1);
    VOK_Memory_In in(r);
    if (!list->load(in)) return;
    list->relink();
    const int ticks = 1 + (data[0] & 0x7f) % 24;
    for (int t = 0; t < ticks; ++t) {
        w->world_time += 500;
        u->update();
        if (data[0] & 0x80) continue; // the acting level runs its own list
        const uint8_t result = list->update();
        if (result == 1 || result == 3) list->pop();
    }
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    list->save(out);
    return;
}

} // namespace

FUZZ_WORLD_TARGET(action_list_fuzz, make_world, run)
