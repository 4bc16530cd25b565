// A unit's saved action list loaded into a small world's unit, relinked and run: a list that loads
// must move, fight, finish or fail without a crash, and save again. The input's first byte picks the
// number of ticks (its low bits) and the unit (bit 7: a soldier with a unit AI, whose attacks strike;
// else bit 6: a game unit, whose list also makes the game's action types and runs them all with
// update_all; else a walker).
#include "fuzz/world_target.h"
#include "Engine/behaviour/behaviour_test_support.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/objects/combat_object.h"
#include "Engine/world/player.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_action_list.h"
#include "Game/units/morak_objects.h"

#include <cstddef>
#include <cstdint>

namespace {

std::unique_ptr<VOK_Game_World> make_world() {
    return behaviour_test::unit_world();
}

void run(VOK_Game_World& world, const uint8_t* data, size_t size) {
    auto* w = static_cast<behaviour_test::Hiding_World*>(&world);
    // The reset comes first, whatever the input.
    if (!behaviour_test::start_unit_game(*w) || size < 2) return;
    objects_test::add_combat_types(*w);
    VOK_Static_Object* u = nullptr;
    if (data[0] & 0x80) {
        VOK_Player* p = w->get_player(1);
        u = new VOK_Combat_Object(p->get_master_type(objects_test::soldier_type), p, 5.5f, 5.5f, 0.0f, 1);
        u->set_unit_ai(std::make_unique<UnitAIModule>(u, 10));
    } else if (data[0] & 0x40) {
        VOK_Player* p = w->get_player(1);
        auto t = objects_test::zero_type<MORAK_Master_Combat_Object>(14, 70, 40);
        t->object_class = 11;
        t->size_x = t->size_y = 0.25f;
        t->speed = 1.0f;
        t->missile_type_id = -1;
        p->master_types.resize(15);
        p->master_types[14] = std::move(t);
        u = p->get_master_type(14)->make_object(p, 5.5f, 5.5f, 0.0f);
        if (!u) return;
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
    const int ticks = 1 + (data[0] & 0x3f) % 24;
    auto* game_list = dynamic_cast<MORAK_Action_List*>(list);
    for (int t = 0; t < ticks; ++t) {
        w->world_time += 500;
        u->update();
        if (data[0] & 0x80) continue; // the acting level runs its own list
        if (game_list && (t & 1)) {
            game_list->update_all();
            continue;
        }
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
