// One moving object's record loaded into a small world with a walking and a solid moving type, then
// stepped with its path following: a record that loads must move, wait, arrive or fail without a
// crash, whatever chain, waypoints, positions or motion it carried. The input's first byte picks the
// number of steps and a destination for a fresh order after them.
#include "fuzz/world_target.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_moving_object.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/objects_test_support.h"

#include <cstddef>
#include <cstdint>

namespace {

std::unique_ptr<VOK_Game_World> make_world() {
    return objects_test::small_world();
}

void run(VOK_Game_World& world, const uint8_t* data, size_t size) {
    auto* w = static_cast<objects_test::Test_World*>(&world);
    // The reset comes first, whatever the input.
    if (!objects_test::start_small_game(*w) || size < 2) return;
    for (int i = 0; i < w->get_player_count(); ++i) {
        VOK_Player* p = w->get_player(i);
        for (int solid = 0; solid < 2; ++solid) {
            auto t = objects_test::zero_type<VOK_Master_Moving_Object>(static_cast<int16_t>(6 + solid), 30, 10);
            t->speed = 1.5f;
            t->turn_rate = 4.0f;
            t->turn_reference_speed = 2.0f;
            t->turn_radius = 0.5f;
            if (solid) {
                t->size_x = t->size_y = 0.3f;
                t->size_z = 1.0f;
                t->obstruction_kind = 3;
                t->obstruction_class = 1;
            }
            p->master_types.push_back(std::move(t));
        }
    }
    // A path of the ring for the chains to name.
    VOK_Waypoint_List* shared = w->create_path();
    shared->add_point(XYZPoint{2.5f, 0.0f, 2.5f});
    shared->add_point(XYZPoint{12.5f, 0.0f, 9.5f});
    shared->compute_length();
    shared->reference_count = 4;
    const int steps = 1 + data[0] % 16;
    Byte_Reader r(data + 1, size - 1);
    VOK_Memory_In in(r);
    VOK_Static_Object* o = vok_load_object_by_type(30, in, w);
    if (!o) return;
    o->relink_after_load();
    auto* m = static_cast<VOK_Moving_Object*>(o);
    for (int s = 0; s < steps; ++s) {
        w->world_time += 500;
        m->owner->path_searches = 0;
        m->update();
        if (m->state > 2) break;
        m->intelligentMovementUpdate();
        m->mark_moving();
    }
    if (m->state <= 2) {
        m->addMove(-1, static_cast<float>(data[0] % 40) - 5.0f, 7.5f, 0.0f, 0.0f, 0, 0, -1, 0);
        for (int s = 0; s < 4; ++s) {
            w->world_time += 500;
            m->update();
            m->intelligentMovementUpdate();
        }
        m->leave_rectangle(m->x - 1.0f, m->y - 1.0f, m->x + 1.0f, m->y + 1.0f);
    }
    return;
}

} // namespace

FUZZ_WORLD_TARGET(moving_object_fuzz, make_world, run)
