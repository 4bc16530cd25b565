// The game's unit AIs under outside input: a game unit of one of the fourteen unit AI classes (the
// input's second byte) takes a saved unit AI record, or keeps its fresh unit AI when that byte's top
// bit is set, then hears notifications and steps, and saves again: a record that loads must run its
// orders and notifications by its class's rules without a crash. The first byte picks the number of
// steps and the stance; the bytes after the record are notifications, four bytes each, as in
// unit_ai_fuzz.
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/world/player.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_objects.h"
#include "fuzz/world_target.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

// One class of each of the game's unit AIs; the unit of index k is type 15 + k.
constexpr int16_t unit_ai_classes[] = {4, 46, 60, 5, 58, 54, 50, 12, 17, 14, 21, 9, 6, 13};
constexpr int32_t codes[] = {500, 502, 505, 506, 507, 508, 510, 512, 514, 520, 523, 527, 600, 699, 611, 700};
constexpr int32_t values[] = {600, 603, 604, 605, 609, 610, 612, 615, 616, 623, 630, 631, 700, -1};

std::unique_ptr<VOK_Game_World> make_world() {
    return objects_test::small_world();
}

void add_unit_types(VOK_Game_World& w) {
    for (int i = 0; i < w.get_player_count(); ++i) {
        VOK_Player* p = w.get_player(i);
        if (p->attributes.size() < 200) p->attributes.resize(200);
        p->attributes[67] = 1.0f; // converters may convert
        p->master_types.resize(15 + std::size(unit_ai_classes));
        for (size_t k = 0; k < std::size(unit_ai_classes); ++k) {
            const auto id = static_cast<int16_t>(15 + k);
            auto t = objects_test::zero_type<MORAK_Master_Combat_Object>(id, 70, 40);
            t->object_class = unit_ai_classes[k];
            t->size_x = t->size_y = 0.25f;
            t->speed = 1.0f;
            t->missile_type_id = -1;
            t->attacks = {{4, 6}};
            t->reload_time = 2.0f;
            t->max_range = k % 2 ? 4.0f : 0.0f;
            t->line_of_sight = 6.0f;
            p->master_types[size_t(id)] = std::move(t);
        }
    }
}

void run(VOK_Game_World& world, const uint8_t* data, size_t size) {
    auto* w = static_cast<objects_test::Test_World*>(&world);
    // The reset comes first, whatever the input.
    if (!objects_test::start_small_game(*w) || size < 2) return;
    objects_test::add_combat_types(*w);
    add_unit_types(*w);
    const size_t k = data[1] % std::size(unit_ai_classes);
    VOK_Player* own = w->get_player(1);
    VOK_Player* other = w->get_player(2);
    auto* u = dynamic_cast<MORAK_Combat_Object*>(
        own->get_master_type(static_cast<int>(15 + k))->make_object(own, 5.5f, 5.5f, 0.0f));
    if (!u) return;
    u->set_state(2);
    VOK_Static_Object* enemy =
        other->get_master_type(static_cast<int>(15 + (k + 1) % std::size(unit_ai_classes)))
            ->make_object(other, 9.5f, 7.5f, 0.0f);
    if (enemy) enemy->set_state(2);
    UnitAIModule* ai = u->get_unit_ai();
    if (!ai) return;
    Byte_Reader r(data + 2, size - 2);
    if (!(data[1] & 0x80)) {
        VOK_Memory_In in(r);
        ai->load(in);
        if (in.failed()) return;
    }
    ai->set_stance(static_cast<uint8_t>(data[0] >> 6));
    const int ticks = 1 + data[0] % 16;
    const uint8_t* notices = data + 2 + r.position();
    const size_t notice_count = r.remaining() / 4;
    const int32_t enemy_id = enemy ? enemy->id : -1;
    for (int t = 0; t < ticks && u->state <= 2; ++t) {
        for (size_t i = static_cast<size_t>(t); i < notice_count; i += static_cast<size_t>(ticks)) {
            const uint8_t* n = notices + 4 * i;
            const int32_t code = n[0] < 2 * std::size(codes) ? codes[n[0] % std::size(codes)] : 500 + n[0];
            const int32_t from = n[1] % 4 == 0 ? u->id : n[1] % 4 == 1 ? enemy_id : n[1] % 4 == 2 ? 999 : -1;
            const int32_t value1 = n[2] < std::size(values) ? values[n[2]] : n[2];
            u->notify(from, u->id, code, value1, static_cast<int32_t>(n[3]) - 8, 0);
        }
        w->world_time += 500;
        own->path_searches = 0;
        u->update();
    }
    if (UnitAIModule* after = u->get_unit_ai()) {
        Byte_Writer bw;
        VOK_Memory_Out out(bw);
        after->save(out);
    }
}

} // namespace

FUZZ_WORLD_TARGET(morak_unit_ai_fuzz, make_world, run)
