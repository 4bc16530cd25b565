// Command records executed on a small world whose players have units in formations: the input is a
// run of records, each a length byte, a seat byte and the record; the decoder refuses what it must,
// and whatever it accepts executes, then the formations tick, without a crash. Some members fight, so
// that orders on targets engage, work and send members at their targets.
#include "fuzz/world_target.h"
#include "Engine/behaviour/behaviour_test_support.h"
#include "Engine/behaviour/formation.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/objects/combat_object.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/player.h"

#include <cstddef>
#include <cstdint>

namespace {

std::unique_ptr<VOK_Game_World> make_world() {
    return behaviour_test::unit_world();
}

void run(VOK_Game_World& world, const uint8_t* data, size_t size) {
    auto* w = static_cast<behaviour_test::Hiding_World*>(&world);
    // The reset comes first, whatever the input.
    if (!behaviour_test::start_unit_game(*w) || size > 4096) return;
    VOK_Sim_Scope scope(w->sim_context());
    w->tick_seconds = 0.1f;
    for (int p = 1; p <= 2; ++p) {
        w->get_player(p)->get_master_type(behaviour_test::walker_type)->object_class = p == 1 ? 13 : 32;
        VOK_Formation* f = w->create_formation(1);
        f->owner = p;
        for (int i = 0; i < 6; ++i) {
            behaviour_test::Test_Unit* u = behaviour_test::unit(*w, p, 4.5f + static_cast<float>(i),
                                                                4.5f + 6.0f * static_cast<float>(p));
            u->set_unit_ai(std::make_unique<UnitAIModule>(u, 10));
            if (i < 4) f->add_member(u->id, -1);
        }
        // Fighters (a ranged and a melee type) beside them, two of each in the formation.
        VOK_Player* pl = w->get_player(p);
        for (int16_t t = 0; t < 2; ++t) {
            auto m = objects_test::zero_type<VOK_Master_Combat_Object>(static_cast<int16_t>(8 + t), 70, 10);
            m->object_class = t == 0 ? 15 : 13;
            m->size_x = m->size_y = 0.2f;
            m->max_range = t == 0 ? 5.0f : 0.5f;
            m->speed = 1.0f;
            m->terrain_restriction = 0;
            while (static_cast<int16_t>(pl->master_types.size()) < 8 + t)
                pl->master_types.push_back(nullptr);
            pl->master_types.push_back(std::move(m));
        }
        for (int i = 0; i < 4; ++i) {
            auto* u = new VOK_Combat_Object(pl->get_master_type(8 + i % 2), pl, 4.5f + static_cast<float>(i),
                                            6.5f + 6.0f * static_cast<float>(p), 0.0f, 1);
            u->set_unit_ai(std::make_unique<UnitAIModule>(u, 10));
            if (i < 2) f->add_member(u->id, -1);
        }
    }
    VOK_Command_Processor cp(nullptr, w);
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t n = data[at];
        const int seat = data[at + 1] % 4;
        at += 2;
        if (at + n > size) break;
        cp.process_command(data + at, static_cast<int>(n), seat);
        at += n;
        for (size_t k = 0; k < w->formations.size();) {
            VOK_Formation* f = w->formations[k].get();
            if (!f->update()) {
                w->delete_formation(f->id);
                continue;
            }
            f->end_tick();
            ++k;
        }
        w->world_time += 100;
    }
    return;
}

} // namespace

FUZZ_WORLD_TARGET(formation_commands_fuzz, make_world, run)
