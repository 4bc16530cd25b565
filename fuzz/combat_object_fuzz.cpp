// One acting or fighting unit's, missile's or game unit's record (type code 40, 50, 60 or 70 by the
// input's second byte; the game's unit type is id 14, and ids 15 on the same under a class of each of
// the game's unit AIs)
// loaded into a small world with a soldier and a blast type, then stepped, hit, made to attack and saved
// again: a record that loads must act, fight and save without a crash. The first byte picks the number of
// steps. Whatever loaded is torn down with the world.
#include "fuzz/world_target.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/map/map.h"
#include "Engine/objects/missile_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/world/player.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_objects.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

// The classes of the types after id 14, one for each of the game's unit AIs.
constexpr int16_t unit_ai_classes[] = {4, 46, 60, 5, 58, 54, 50, 12, 17, 14, 21, 9, 6, 13};

std::unique_ptr<VOK_Game_World> make_world() {
    return objects_test::small_world();
}

void run(VOK_Game_World& world, const uint8_t* data, size_t size) {
    auto* w = static_cast<objects_test::Test_World*>(&world);
    // The reset comes first, whatever the input.
    if (!objects_test::start_small_game(*w) || size < 3) return;
    objects_test::add_combat_types(*w);
    objects_test::add_archer_types(*w);
    for (int i = 0; i < w->get_player_count(); ++i) {
        auto* t = static_cast<VOK_Master_Combat_Object*>(
            w->get_player(i)->get_master_type(objects_test::bomber_type));
        t->armors = {{4, 1}};
        t->accuracy_percent = 80;
        t->terrain_damage_table = 0;
    }
    // A game unit type beside the engine's: id 14, a soldier of class 11 that holds units.
    for (int i = 0; i < w->get_player_count(); ++i) {
        VOK_Player* p = w->get_player(i);
        auto t = objects_test::zero_type<MORAK_Master_Combat_Object>(14, 70, 40);
        t->object_class = 11;
        t->size_x = t->size_y = 0.25f;
        t->speed = 1.0f;
        t->missile_type_id = -1;
        t->attacks = {{4, 6}};
        t->reload_time = 2.0f;
        t->garrison_capacity = 4;
        t->costs[0] = {0, 30, 1, 0};
        if (p->attributes.size() < 200) p->attributes.resize(200);
        p->master_types.resize(15 + std::size(unit_ai_classes));
        p->master_types[14] = std::move(t);
        // Ids 15 on: the same soldier under a class of each of the game's unit AIs.
        for (size_t k = 0; k < std::size(unit_ai_classes); ++k) {
            auto copy = std::make_unique<MORAK_Master_Combat_Object>(
                *static_cast<MORAK_Master_Combat_Object*>(p->get_master_type(14)));
            copy->id = copy->base_id = copy->current_id = static_cast<int16_t>(15 + k);
            copy->object_class = unit_ai_classes[k];
            p->master_types[15 + k] = std::move(copy);
        }
    }
    w->map->register_footprint_shape(5, 5, 4, 4, 6, 6);
    VOK_Player* other = w->get_player(2);
    auto* enemy = new VOK_Combat_Object(other->get_master_type(10), other, 9.5f, 6.5f, 0.0f, 1);
    const int steps = 1 + data[0] % 16;
    const int code = 40 + 10 * (data[1] % 4);
    Byte_Reader r(data + 2, size - 2);
    VOK_Memory_In in(r);
    VOK_Static_Object* o =
        code == 70 ? morak_load_object(70, in, w) : vok_load_object_by_type(code, in, w);
    if (!o) return;
    o->relink_after_load();
    auto* a = static_cast<VOK_Action_Object*>(o);
    auto* c = code == 50 || code == 70 ? static_cast<VOK_Combat_Object*>(o) : nullptr;
    if (code == 70) {
        // The game's rules around the unit: a fellow to hold, a change of owner, a heal and a repair.
        auto* u = static_cast<MORAK_Combat_Object*>(o);
        VOK_Static_Object* fellow = u->owner->get_master_type(14)->make_object(u->owner, 6.5f, 6.5f, 0.0f);
        if (fellow && u->state <= 2) fellow->enter(u, 0);
        u->apply_heal_amount(5.0f, u->owner);
        u->add_hit_points(3.0f);
        if (data[0] & 0x40) u->change_owner(other);
        if (fellow && fellow->get_container() == u) fellow->leave_container();
    }
    for (int s = 0; s < steps && a->state <= 2; ++s) {
        w->world_time += 100;
        a->owner->path_searches = 0;
        a->update();
        if (c && c->state <= 2) {
            c->attack_object(enemy, c);
            c->attack_point(enemy->x, enemy->y, 0.0f, c);
            c->blast_damage(c->x, c->y, 0.0f, c, nullptr, nullptr);
            const VOK_Attack_Pair hit{4, 3};
            c->take_damage(1, &hit, 1.0f, other, enemy, 1);
        }
    }
    if (code == 60) {
        auto* m = static_cast<VOK_Missile_Object*>(o);
        m->keep_attack_values(enemy);
        VOK_Static_Object* crossed[VOK_Query_Scratch::hit_capacity];
        m->objects_crossed(enemy, 9.0f, 6.0f, 0.0f, crossed);
        m->apply_step();
    }
    if (a->state <= 2) a->order_move(nullptr, 7.5f, 7.5f, 0.0f);
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    a->save(out);
    return;
}

} // namespace

FUZZ_WORLD_TARGET(combat_object_fuzz, make_world, run)
