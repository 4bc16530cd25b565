// One game building's record (type code 80) loaded into a small world of game players, then two
// finished halls and a wall piece made (ids its links may name), the record relinked, then worked, stepped,
// hit, given a queue and a gather point, repaired and saved again; by the first byte's flags it also changes
// owner, is deleted by its owner or is read as a file from before the building's own record (the short
// block). A record that loads must do all of it without a crash. The first byte's low bits pick the number of
// steps. Whatever loaded is torn down with the world.
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Game/units/building_test_support.h"
#include "Game/units/morak_building.h"
#include "fuzz/world_target.h"

#include <cstddef>
#include <cstdint>

namespace {

std::unique_ptr<VOK_Game_World> make_world() {
    auto w = std::make_unique<building_test::World>();
    world_test::fill_definitions(*w);
    return w;
}

void run(VOK_Game_World& world, const uint8_t* data, size_t size) {
    auto* w = static_cast<building_test::World*>(&world);
    // The reset comes first, whatever the input.
    w->reset_between_games();
    if (!building_test::setup_world(*w) || size < 2) return;
    for (int n = 1; n <= 2; ++n) {
        VOK_Player* p = w->get_player(n);
        p->attributes[0] = p->attributes[1] = 1000.0f;
        p->attributes[32] = 50.0f;
    }
    VOK_Player* me = w->get_player(1);
    VOK_Player* other = w->get_player(2);
    const uint8_t flags = data[0];
    const int steps = 1 + flags % 8;
    w->loaded_sub_version = (flags & 0x20) ? 1.4f : MORAK_Building_Object::building_record_sub_version;
    Byte_Reader r(data + 1, size - 1);
    VOK_Memory_In in(r);
    auto* b = dynamic_cast<MORAK_Building_Object*>(morak_load_object(80, in, w));
    w->loaded_sub_version = MORAK_Building_Object::building_record_sub_version;
    if (!b) return;
    // Made after the record, so that they take the ids after its own.
    for (const float hx : {4.5f, 24.5f})
        if (VOK_Static_Object* h = me->VOK_Player::make_object(building_test::hall, hx, 4.5f, 0.0f))
            h->set_state(2);
    me->VOK_Player::make_object(building_test::wall, 14.5f, 16.5f, 0.0f);
    b->relink_after_load();
    VOK_Static_Object* fellow =
        b->owner ? b->owner->VOK_Player::make_object(building_test::soldier, 9.5f, 9.5f, 0.0f) : nullptr;
    if (fellow && b->state <= 2) fellow->enter(b, 0);
    b->add_construction_progress(3.0f);
    b->queue_unit(building_test::soldier, 2);
    b->set_gather_point(12.5f, 3.5f, -1, -1);
    if (flags & 0x40) b->change_owner(other);
    for (int s = 0; s < steps && b->state <= 2; ++s) {
        w->world_time += 250;
        b->update();
        const VOK_Attack_Pair hit{4, 7};
        if (s % 2 && b->state <= 2) b->take_damage(1, &hit, 1.0f, other, nullptr, 1);
    }
    if (b->state <= 2) {
        b->add_hit_points(4.0f);
        b->apply_heal_amount(2.0f, b->owner);
    }
    if (flags & 0x80) b->retire();
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    b->save(out);
}

} // namespace

FUZZ_WORLD_TARGET(building_record_fuzz, make_world, run)
