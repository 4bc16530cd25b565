// The fighting level of objects: damage through armour and terrain, the shield, area damage, reload,
// ranges, hits told to the victim, the saved block and the tracking of who sees a unit; the acting
// level's orders, group bits and list steps. With TARNHOLT_COMBAT_RECORDS set to a folder, the saved
// unit (first.bin as saved, second.bin after load, relink and save, both through the save stream) and
// the seeded damage and area-damage cases (cases.txt) are written there for tools/tests/combat_model.py.
#include "Engine/behaviour/action_move.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/missile_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services_test_support.h"
#include "Platform/file.h"
#include "Platform/testing/test_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace combat_object_tests {

using namespace objects_test;

namespace {

VOK_Master_Combat_Object* combat_type(VOK_Player* p, int16_t id) {
    return static_cast<VOK_Master_Combat_Object*>(p->get_master_type(id));
}

std::unique_ptr<VOK_Game_World> combat_world(int width = 30, int height = 20) {
    auto w = small_world(width, height);
    if (w) add_combat_types(*w);
    return w;
}

VOK_Combat_Object* fighter(VOK_Game_World& w, int player, float x, float y, int16_t type = soldier_type) {
    VOK_Player* p = w.get_player(player);
    return new VOK_Combat_Object(p->get_master_type(type), p, x, y, 0.0f, 1);
}

std::vector<VOK_Attack_Pair> pairs(std::initializer_list<VOK_Attack_Pair> l) {
    return std::vector<VOK_Attack_Pair>(l);
}

// The folder the outside check reads, or empty.
std::string records_folder() {
    const char* f = std::getenv("TARNHOLT_COMBAT_RECORDS");
    return f ? std::string(f) + "/" : std::string();
}

bool write_record(const std::string& path, const VOK_Static_Object& o) {
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create(path.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    if (fd < 0) return false;
    VOK_Stream_Out out(fd);
    o.save(out);
    return VOK_Save_Stream::close(fd) == 0 && !VOK_Save_Stream::write_error;
}

uint32_t bits_of(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

} // namespace

TEST(CombatObject, DamageThroughArmourTerrainAndMultiplier) {
    auto w = combat_world();
    ASSERT_TRUE(w);
    VOK_Combat_Object* v = fighter(*w, 2, 5.5f, 5.5f);
    VOK_Master_Combat_Object* t = combat_type(w->get_player(2), soldier_type);
    t->default_armor = 1;
    t->armors = {{4, 3}, {4, 2}, {5, 9}};
    w->terrain_restrictions = {{1.0f, 0.5f, 1.5f}, {}};
    w->map->tile_at(5, 5)->terrain = 2;
    struct Case {
        const char* what;
        std::vector<VOK_Attack_Pair> attack;
        int16_t table;
        float multiplier;
        float expected;
    } cases[] = {
        {"the last armour of a class counts", pairs({{4, 10}}), -1, 1.0f, 8.0f},
        {"a class without armour takes the default", pairs({{3, 10}}), -1, 1.0f, 9.0f},
        {"pairs add, negative ones do not subtract", pairs({{4, 10}, {5, 2}, {3, 4}}), -1, 1.0f, 11.0f},
        {"the multiplier scales", pairs({{4, 10}}), -1, 0.5f, 4.0f},
        {"the terrain factor raises", pairs({{4, 10}}), 0, 1.0f, 12.0f},
        {"a total of 0.4 becomes 1", pairs({{3, 2}, {4, 3}}), -1, 0.4f, 1.0f},
        {"no pairs deal nothing", {}, -1, 1.0f, 0.0f},
        {"a row outside the tables counts 1", pairs({{4, 10}}), 7, 1.0f, 8.0f},
        {"an empty row counts 1", pairs({{4, 10}}), 1, 1.0f, 8.0f},
    };
    for (const Case& c : cases) {
        t->terrain_damage_table = c.table;
        EXPECT_EQ(v->damage_amount(int(c.attack.size()), c.attack.data(), c.multiplier, nullptr, nullptr),
                  c.expected)
            << c.what;
    }
    // A factor below 1 counts 1, and so does a terrain past the row.
    t->terrain_damage_table = 0;
    w->map->tile_at(5, 5)->terrain = 1;
    const VOK_Attack_Pair ten{4, 10};
    EXPECT_EQ(v->damage_amount(1, &ten, 1.0f, nullptr, nullptr), 8.0f);
    w->map->tile_at(5, 5)->terrain = 40;
    EXPECT_EQ(v->damage_amount(1, &ten, 1.0f, nullptr, nullptr), 8.0f);
}

TEST(CombatObject, ShieldHitsAndNotices) {
    auto w = combat_world();
    ASSERT_TRUE(w);
    VOK_Combat_Object* a = fighter(*w, 1, 5.5f, 5.5f);
    VOK_Combat_Object* v = fighter(*w, 2, 6.5f, 5.5f);
    v->set_unit_ai(std::make_unique<UnitAIModule>(v, 4));
    v->shield_points = 5.0f;
    const VOK_Attack_Pair eight{9, 8};
    v->take_damage(1, &eight, 1.0f, a->owner, a, 1);
    EXPECT_EQ(v->shield_points, 0.0f);
    EXPECT_EQ(v->hit_points, 97.0f);
    EXPECT_EQ(v->shield_hit_time, 1.5f);
    v->shield_points = 20.0f;
    v->take_damage(1, &eight, 1.0f, a->owner, a, 1);
    EXPECT_EQ(v->shield_points, 12.0f);
    EXPECT_EQ(v->hit_points, 97.0f);
    // The victim's unit AI heard both hits: attacker, victim, 500, source, hit points, maximum.
    const auto& n = v->get_unit_ai()->notifications();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].from, a->id);
    EXPECT_EQ(n[0].to, v->id);
    EXPECT_EQ(n[0].code, 500);
    EXPECT_EQ(n[0].value1, a->id);
    EXPECT_EQ(n[0].value2, 97);
    EXPECT_EQ(n[0].value3, 100);
    // A hit without a source tells only the owner; the last hit point leaves 0.
    v->hit_points = 1.5f;
    v->shield_points = 0.0f;
    v->take_damage(1, &eight, 1.0f, nullptr, nullptr, 1);
    EXPECT_EQ(v->hit_points, 0.0f);
    EXPECT_EQ(n.size(), 2u);
}

TEST(CombatObject, AKillIsToldOnceWithTheAttackingPlayer) {
    auto w = small_world<Kill_Log_World>();
    ASSERT_TRUE(w);
    add_combat_types(*w);
    VOK_Combat_Object* a = fighter(*w, 1, 5.5f, 5.5f);
    VOK_Combat_Object* v = fighter(*w, 2, 6.5f, 5.5f);
    VOK_Combat_Object* b = fighter(*w, 2, 9.5f, 5.5f, bomber_type);
    VOK_Combat_Object* own = fighter(*w, 2, 10.5f, 5.5f);
    VOK_Combat_Object* lone = fighter(*w, 2, 15.5f, 5.5f);
    v->hit_points = 5.0f;
    own->hit_points = 5.0f;
    lone->hit_points = 5.0f;
    const VOK_Attack_Pair eight{9, 8};
    v->take_damage(1, &eight, 1.0f, a->owner, a, 1);
    // Dead, and hit again (before its update takes it out) by its killer and by its own side's blast:
    // still one kill, the first one's.
    v->take_damage(1, &eight, 1.0f, a->owner, a, 1);
    v->take_damage(1, &eight, 1.0f, b->owner, b, 1);
    EXPECT_EQ(v->hit_points, 0.0f);
    // Killed by its own side, and by nobody.
    own->take_damage(1, &eight, 1.0f, b->owner, b, 1);
    lone->take_damage(1, &eight, 1.0f, nullptr, nullptr, 1);
    const std::vector<Kill_Log_Player::Kill> want = {
        {v->id, a->id, 1}, {own->id, b->id, 2}, {lone->id, -1, -1}};
    EXPECT_EQ(kills_of(*w, 2), want);
    EXPECT_TRUE(kills_of(*w, 1).empty());
}

TEST(CombatObject, MeleeHitRollsEveryTimeAndAccuracyZeroNeverHits) {
    auto w = combat_world();
    ASSERT_TRUE(w);
    VOK_Combat_Object* a = fighter(*w, 1, 5.5f, 5.5f);
    VOK_Combat_Object* v = fighter(*w, 2, 6.0f, 5.5f);
    VOK_Random::set_state(77);
    EXPECT_TRUE(a->attack_object(v, a));
    EXPECT_EQ(a->shot_count, 1);
    EXPECT_EQ(v->hit_points, 92.0f); // 6 + 2, no armour
    combat_type(a->owner, soldier_type)->accuracy_percent = 0;
    const uint32_t before = VOK_Random::get_state();
    EXPECT_TRUE(a->attack_object(v, a));
    EXPECT_NE(VOK_Random::get_state(), before);
    EXPECT_EQ(v->hit_points, 92.0f);
    EXPECT_FALSE(a->attack_object(nullptr, a));
    EXPECT_FALSE(a->attack_object(a, a));
    EXPECT_EQ(a->shot_count, 2);
    // A missile type without the missile level counts the shot and fails.
    combat_type(a->owner, soldier_type)->missile_type_id = 5;
    EXPECT_FALSE(a->attack_object(v, a));
    EXPECT_EQ(a->shot_count, 3);
    EXPECT_FALSE(a->attack_point(NAN, 1.0f, 0.0f, a));
}

TEST(CombatObject, AreaDamageHitsAlliesAndOwnUnitsButNeverTheAttacker) {
    auto w = combat_world();
    ASSERT_TRUE(w);
    VOK_Combat_Object* b = fighter(*w, 1, 10.5f, 10.5f, bomber_type);
    VOK_Combat_Object* own = fighter(*w, 1, 11.5f, 10.5f);
    VOK_Combat_Object* enemy = fighter(*w, 2, 10.5f, 12.0f);
    // Edge distance exactly the radius (2.25 - 0.25 = 2.0): not hit.
    VOK_Combat_Object* edge = fighter(*w, 2, 12.75f, 10.5f);
    VOK_Combat_Object* far = fighter(*w, 2, 14.5f, 14.5f);
    VOK_Combat_Object* hardy = fighter(*w, 2, 10.5f, 9.5f);
    hardy->master = w->get_player(2)->get_master_type(bomber_type);
    combat_type(w->get_player(2), bomber_type)->blast_defence_level = 0;
    combat_type(w->get_player(1), bomber_type)->blast_level = 1;
    VOK_Random::set_state(5);
    EXPECT_TRUE(b->hit(enemy, b, b->x, b->y, b->z, 1.0f));
    EXPECT_EQ(b->hit_points, 100.0f);
    EXPECT_EQ(own->hit_points, 92.0f);
    EXPECT_EQ(enemy->hit_points, 92.0f);
    EXPECT_EQ(edge->hit_points, 100.0f);
    EXPECT_EQ(far->hit_points, 100.0f);
    EXPECT_EQ(hardy->hit_points, 100.0f) << "a defence level below the blast level keeps it out";
    // One draw for each object in the blast, none for the others.
    VOK_Random::set_state(5);
    VOK_Random::next();
    VOK_Random::next();
    const uint32_t after_two = VOK_Random::get_state();
    VOK_Random::set_state(5);
    b->blast_damage(b->x, b->y, 0.0f, b, nullptr, nullptr);
    EXPECT_EQ(VOK_Random::get_state(), after_two);
    // Points far off the map and not finite: nothing, no crash.
    EXPECT_TRUE(b->blast_damage(1e30f, -1e30f, 0.0f, b, nullptr, nullptr));
    EXPECT_FALSE(b->blast_damage(NAN, 3.0f, 0.0f, b, nullptr, nullptr));
    combat_type(w->get_player(1), bomber_type)->blast_radius = 0.0f;
    EXPECT_FALSE(b->blast_damage(b->x, b->y, 0.0f, b, nullptr, nullptr));
}

TEST(CombatObject, ReloadAndRanges) {
    auto w = combat_world();
    ASSERT_TRUE(w);
    VOK_Combat_Object* a = fighter(*w, 1, 5.5f, 5.5f);
    VOK_Combat_Object* v = fighter(*w, 2, 7.0f, 5.5f);
    EXPECT_TRUE(a->is_reloaded());
    a->start_reload();
    EXPECT_EQ(a->reload_timer, 2.0f);
    EXPECT_FALSE(a->is_reloaded());
    w->tick_seconds = 1.5f;
    a->update();
    EXPECT_EQ(a->reload_timer, 0.5f);
    a->update();
    EXPECT_EQ(a->reload_timer, 0.0f);
    EXPECT_TRUE(a->is_reloaded());
    // Edge distance 1.0: inside [min, max] both inclusive.
    int close = 0;
    EXPECT_TRUE(a->is_in_attack_range(v, &close));
    combat_type(a->owner, soldier_type)->min_range = 1.5f;
    EXPECT_FALSE(a->is_in_attack_range(v, &close));
    EXPECT_EQ(close, 1);
    int attack = 0, armour = 0;
    a->get_attack_values(&attack, nullptr);
    a->get_armor_values(&armour, nullptr);
    EXPECT_EQ(attack, 6);
    EXPECT_EQ(armour, 0);
    EXPECT_EQ(a->damage_against(nullptr), 8.0f);
}

TEST(CombatObject, SavedBlockRoundTripsAndBadBlocksAreRefused) {
    auto w = combat_world();
    ASSERT_TRUE(w);
    VOK_Combat_Object* a = fighter(*w, 1, 5.5f, 5.5f);
    VOK_Combat_Object* target = fighter(*w, 2, 9.5f, 6.5f);
    a->push_action(std::make_unique<VOK_Action_Move>(a, target, 1.0f, nullptr));
    a->reload_timer = 0.75f;
    a->shot_count = 41;
    a->joins_on_sight = 2;
    a->index_size = 3;
    a->order_serial = 9;
    a->group_bits = 0x0104;
    const std::vector<uint8_t> first = record_of(*a);
    // The combat block closes the record.
    const uint8_t* block = first.data() + first.size() - VOK_Combat_Object::saved_block_size;
    EXPECT_EQ(block[0] | block[1] | block[2], 0);
    float timer;
    std::memcpy(&timer, block + 3, 4);
    EXPECT_EQ(timer, 0.75f);
    EXPECT_EQ(block[7], 2);
    EXPECT_EQ(block[9], 3);
    int32_t shots;
    std::memcpy(&shots, block + 10, 4);
    EXPECT_EQ(shots, 41);

    const int32_t saved_id = a->id;
    ASSERT_EQ(first[0], 50);
    // The object list reads the type code byte ahead of the record.
    auto load = [](const std::vector<uint8_t>& record, size_t length, VOK_Game_World* into) {
        Byte_Reader r(record.data() + 1, length - 1);
        VOK_Memory_In in(r);
        return vok_load_object_by_type(50, in, into);
    };
    const std::vector<uint8_t> target_record = record_of(*target);
    auto twin = combat_world();
    ASSERT_TRUE(twin);
    ASSERT_TRUE(load(target_record, target_record.size(), twin.get()));
    VOK_Static_Object* copy = load(first, first.size(), twin.get());
    ASSERT_TRUE(copy);
    copy->relink_after_load();
    EXPECT_EQ(copy->id, saved_id);
    EXPECT_EQ(record_of(*copy), first);
    test_record("unit", first);
    auto* c = static_cast<VOK_Combat_Object*>(copy);
    EXPECT_EQ(c->current_action_type(), 1);
    EXPECT_EQ(c->current_action_target(), target->id);
    EXPECT_EQ(c->group_count(), 2);
    if (const std::string folder = records_folder(); !folder.empty()) {
        EXPECT_TRUE(write_record(folder + "first.bin", *a));
        EXPECT_TRUE(write_record(folder + "second.bin", *copy));
    }

    // A timer that is not finite, and a footprint the map never registered, refuse the record.
    auto refused = [&](size_t offset, uint8_t value, size_t offset2 = 0, uint8_t value2 = 0) {
        std::vector<uint8_t> bad = first;
        bad[offset] = value;
        if (offset2) bad[offset2] = value2;
        auto other = combat_world();
        return load(bad, bad.size(), other.get()) == nullptr;
    };
    const size_t at = first.size() - VOK_Combat_Object::saved_block_size;
    EXPECT_TRUE(refused(at + 6, 0x7F, at + 5, 0xC0)); // 0x7FC00000: not a number
    EXPECT_TRUE(refused(at + 8, 7));
    EXPECT_FALSE(refused(at + 9, 7)) << "the index size is any byte";
    // Every shorter record is refused without a crash.
    for (size_t n = 1; n < first.size(); n += 7) {
        auto other = combat_world();
        EXPECT_EQ(load(first, n, other.get()), nullptr) << n;
    }
}

TEST(CombatObject, TracksWhoSeesItAndJoinsTheFirstHumanSeer) {
    world_test::Recording_Services signals;
    auto w = combat_world();
    ASSERT_TRUE(w);
    w->services = &signals;
    w->viewed_player = 1;
    VOK_Combat_Object* sheep = fighter(*w, 0, 8.5f, 8.5f);
    sheep->joins_on_sight = 1;
    w->tick_seconds = 0.1f;
    sheep->update();
    EXPECT_EQ(sheep->seen_mask, 0u);
    // Player 2 (a computer player) and player 1 see it in the same tick: player 1 is lower and human.
    w->get_player(2)->computer_player = 1;
    uint32_t* cell = w->map->unified_visible_map->row(8) + 8;
    *cell |= 0x6u;
    sheep->update();
    EXPECT_EQ(sheep->owner, w->get_player(1));
    EXPECT_EQ(sheep->joins_on_sight, 0);
    // Player 1 is at the screen: it hears the capture and sees the unit flash.
    const std::vector<std::string> heard = {"interface sound 38 0 0",
                                            "flash " + std::to_string(sheep->id) + " 1500 2 4"};
    EXPECT_EQ(signals.calls, heard);
    EXPECT_NE(sheep->index_entries[1], nullptr);
    EXPECT_NE(sheep->index_entries[2], nullptr);
    EXPECT_EQ(sheep->index_entries[1]->x, 8);
    // Moving across a tile border moves the entries along.
    sheep->set_position(9.5f, 8.5f, 0.0f);
    EXPECT_EQ(sheep->index_entries[1]->x, 9);

    // The computer player first: nothing changes hands and the mode stays.
    VOK_Combat_Object* goat = fighter(*w, 0, 3.5f, 3.5f);
    goat->joins_on_sight = 1;
    w->get_player(1)->computer_player = 1;
    w->get_player(2)->computer_player = 0;
    *(w->map->unified_visible_map->row(3) + 3) |= 0x6u;
    goat->update();
    EXPECT_EQ(goat->owner, w->get_player(0));
    EXPECT_EQ(goat->joins_on_sight, 1);
    EXPECT_EQ(signals.calls, heard) << "no capture, nothing heard";

    // A capture by a player not at the screen, and a mode other than 1 that stays: silent.
    VOK_Combat_Object* cow = fighter(*w, 0, 5.5f, 5.5f);
    cow->joins_on_sight = 2;
    *(w->map->unified_visible_map->row(5) + 5) |= 0x4u;
    cow->update();
    EXPECT_EQ(cow->owner, w->get_player(2));
    EXPECT_EQ(cow->joins_on_sight, 2);
    EXPECT_EQ(signals.calls, heard);

    // A footprint counts when any of its points is seen, even when the centre is not; cells off the
    // map count 0.
    VOK_Combat_Object* hall = fighter(*w, 1, 0.5f, 0.5f);
    hall->footprint_index = static_cast<uint8_t>(w->map->register_footprint_shape(0, 0, 0, 0, 2, 2));
    ASSERT_GT(hall->footprint_index, 0);
    *(w->map->unified_visible_map->row(2) + 2) |= 0x4u;
    hall->update();
    EXPECT_EQ(hall->seen_mask & 0x4u, 0x4u);
    w->get_player(2)->visible_mask = 0x4u;
    EXPECT_EQ(hall->visibility_for(2), 15);
}

TEST(ActionObject, GroupBitsAndOrderCodes) {
    auto w = combat_world();
    ASSERT_TRUE(w);
    VOK_Combat_Object* u = fighter(*w, 1, 5.5f, 5.5f);
    struct Group_Case {
        int16_t bits;
        int after;
        int next;
    } groups[] = {{0x0012, -1, 1}, {0x0012, 1, 4},           {0x0012, 4, 0}, {0x7FFF, 14, 0},
                  {0x7FFF, 15, 0}, {int16_t(0x8001), 0, 15}, {0x0001, 40, 0}};
    for (const Group_Case& g : groups) {
        u->set_group_bits(g.bits);
        EXPECT_EQ(u->next_group(g.after), g.next) << g.bits << " after " << g.after;
    }
    u->set_group_bits(0x0111);
    EXPECT_EQ(u->group_count(), 3);
    u->set_group_bits(int16_t(0x8001));
    EXPECT_EQ(u->group_count(), 0);
    struct Code_Case {
        int16_t type;
        int32_t order;
        int32_t activity;
    } codes[] = {{1, 710, 610}, {9, 700, 600}, {12, 714, 614}, {111, 715, 615}, {7, -1, -1}, {0, -1, -1}};
    for (const Code_Case& c : codes) {
        int32_t order = 0, activity = 0;
        VOK_Action_Object::order_codes(c.type, &order, &activity);
        EXPECT_EQ(order, c.order) << c.type;
        EXPECT_EQ(activity, c.activity) << c.type;
    }
}

TEST(ActionObject, MoveOrdersRedirectRefuseAndReachTheUnitAI) {
    auto w = combat_world();
    ASSERT_TRUE(w);
    VOK_Combat_Object* u = fighter(*w, 1, 5.5f, 5.5f);
    u->set_unit_ai(std::make_unique<UnitAIModule>(u, 4));
    EXPECT_TRUE(u->is_idle());
    // A report queued for the old order is dropped when the new one stands.
    u->get_unit_ai()->queue_notification(u->id, u->id, 505, 0, 0, 0);
    EXPECT_EQ(u->order_move(nullptr, 9.5f, 5.5f, 0.0f), 0);
    EXPECT_EQ(u->current_action_type(), 1);
    EXPECT_EQ(u->order_serial, 1);
    EXPECT_EQ(u->get_unit_ai()->get_order(), 710);
    EXPECT_EQ(u->get_unit_ai()->get_activity(), 610);
    EXPECT_TRUE(u->get_unit_ai()->notifications().empty());
    // Refused: the unit itself and points that are not finite leave everything as it was.
    EXPECT_EQ(u->order_move(u, 1.0f, 1.0f, 0.0f), 0);
    EXPECT_EQ(u->order_move(nullptr, NAN, 1.0f, 0.0f), 0);
    EXPECT_EQ(u->order_move(nullptr, 1.0f, INFINITY, 0.0f), 0);
    EXPECT_EQ(u->order_serial, 1);
    EXPECT_EQ(u->order_default(u, 1.0f, 1.0f, 0.0f), 0);
    EXPECT_EQ(u->order_to(u, 1.0f, 1.0f, 0.0f, 2.0f), 0);
    EXPECT_EQ(u->order_serial, 1);
    EXPECT_EQ(u->current_action_target(), -1);
    EXPECT_EQ(u->current_action_x(), 9.5f);
    // A running move takes a new destination itself: no new action, no serial raised.
    w->tick_seconds = 0.1f;
    u->update();
    VOK_Action* head = u->get_action_list()->current();
    const int redirected = u->order_move(nullptr, 8.5f, 6.5f, 0.0f);
    if (redirected) {
        EXPECT_EQ(u->get_action_list()->current(), head);
        EXPECT_EQ(u->order_serial, 1);
    } else {
        EXPECT_EQ(u->order_serial, 2);
    }
    EXPECT_FALSE(u->is_idle() && u->current_action_state() > 3);
    // stop clears the list (a move does not take the stop itself).
    u->stop();
    EXPECT_FALSE(u->has_action());
    EXPECT_TRUE(u->is_idle());
}

TEST(ActionObject, AFinishedHeadTakesTheNextAlongAndADyingUnitDropsItsList) {
    auto w = combat_world();
    ASSERT_TRUE(w);
    VOK_Combat_Object* u = fighter(*w, 1, 5.5f, 5.5f);
    // Below: a move far off; on top: a move to where the unit stands, done at once.
    u->push_action(std::make_unique<VOK_Action_Move>(u, 20.5f, 15.5f, 0.0f, 0.0f, nullptr));
    u->push_action(std::make_unique<VOK_Action_Move>(u, 5.5f, 5.5f, 0.0f, 5.0f, nullptr));
    ASSERT_EQ(u->get_action_list()->count(), 2);
    w->tick_seconds = 0.1f;
    for (int i = 0; i < 4 && u->has_action(); ++i)
        u->update();
    EXPECT_FALSE(u->has_action()) << "the finished move took the one below along";
    u->push_action(std::make_unique<VOK_Action_Move>(u, 20.5f, 15.5f, 0.0f, 0.0f, nullptr));
    u->state = 3;
    u->update();
    EXPECT_FALSE(u->has_action());
}

// Seeded cases for the outside model: damage amounts and area-damage selections with their draws.
TEST(CombatObject, SeededCasesForTheOutsideModel) {
    const std::string folder = records_folder();
    std::string text;
    char line[512];
    std::mt19937 gen(2026);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    auto pickf = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); };
    for (int n = 0; n < 300; ++n) {
        auto w = combat_world(24, 24);
        ASSERT_TRUE(w);
        VOK_Combat_Object* v = fighter(*w, 2, 6.5f, 6.5f);
        VOK_Master_Combat_Object* t = combat_type(w->get_player(2), soldier_type);
        t->default_armor = static_cast<int16_t>(pick(-3, 6));
        t->armors.clear();
        for (int k = pick(0, 3); k > 0; --k)
            t->armors.push_back({static_cast<int16_t>(pick(0, 5)), static_cast<int16_t>(pick(-2, 12))});
        const float row_value = pick(0, 2) == 0 ? pickf(0.0f, 1.0f) : pickf(0.5f, 3.0f);
        w->terrain_restrictions = {{1.0f, row_value}, {}};
        w->map->tile_at(6, 6)->terrain = static_cast<uint8_t>(pick(0, 2));
        t->terrain_damage_table = static_cast<int16_t>(pick(-1, 2));
        std::vector<VOK_Attack_Pair> attack;
        for (int k = pick(0, 4); k > 0; --k)
            attack.push_back({static_cast<int16_t>(pick(0, 5)), static_cast<int16_t>(pick(-5, 30))});
        const float multiplier = pickf(0.0f, 2.5f);
        const float amount =
            v->damage_amount(static_cast<int>(attack.size()), attack.data(), multiplier, nullptr, nullptr);
        // The tables are {1.0, row value} and an empty one; the object's table and its tile's terrain.
        std::snprintf(line, sizeof line, "damage %08x %d %d %d %08x %d", bits_of(multiplier),
                      t->default_armor, t->terrain_damage_table, w->map->tile_at(6, 6)->terrain,
                      bits_of(row_value), static_cast<int>(t->armors.size()));
        text += line;
        for (const VOK_Attack_Entry& e : t->armors)
            text += " " + std::to_string(e.attack_class) + " " + std::to_string(e.amount);
        text += " " + std::to_string(attack.size());
        for (const VOK_Attack_Pair& p : attack)
            text += " " + std::to_string(p.type) + " " + std::to_string(p.amount);
        std::snprintf(line, sizeof line, " %08x\n", bits_of(amount));
        text += line;

        // A blast among a crowd of objects on a 24 x 24 map.
        VOK_Master_Combat_Object* bt = combat_type(w->get_player(1), bomber_type);
        bt->blast_radius = pickf(0.3f, 4.0f);
        bt->blast_level = static_cast<uint8_t>(pick(0, 2));
        bt->accuracy_percent = static_cast<int16_t>(pick(0, 100));
        bt->attacks = {{1, 1}};
        const float cx = pickf(-2.0f, 26.0f), cy = pickf(-2.0f, 26.0f);
        // One draw a statement: the order of a call's arguments is the compiler's.
        const float bx = pickf(0.0f, 24.0f);
        const float by = pickf(0.0f, 24.0f);
        VOK_Combat_Object* bomber = fighter(*w, 1, bx, by, bomber_type);
        std::vector<VOK_Combat_Object*> crowd;
        for (int k = 0; k < 30; ++k) {
            const int player = pick(0, 2);
            const int16_t id = static_cast<int16_t>(20 + k);
            VOK_Player* p = w->get_player(player);
            while (static_cast<int>(p->master_types.size()) <= id)
                p->master_types.push_back(nullptr);
            auto type = zero_type<VOK_Master_Combat_Object>(id, 50, 1000);
            type->size_x = pickf(0.0f, 1.5f);
            type->size_y = pickf(0.0f, 1.5f);
            type->blast_defence_level = static_cast<uint8_t>(pick(0, 2));
            p->master_types[size_t(id)] = std::move(type);
            const float near = pick(0, 1) ? 3.0f : 8.0f;
            const float ox = std::clamp(cx + pickf(-near, near), 0.0f, 23.9f);
            const float oy = std::clamp(cy + pickf(-near, near), 0.0f, 23.9f);
            crowd.push_back(fighter(*w, player, ox, oy, id));
            crowd.back()->hit_points = 1000.0f;
        }
        VOK_Combat_Object* excluded = pick(0, 3) == 0 ? crowd[size_t(pick(0, 29))] : nullptr;
        const uint32_t seed = static_cast<uint32_t>(gen());
        v->hit_points = bomber->hit_points = 1000.0f;
        VOK_Random::set_state(seed);
        bomber->blast_damage(cx, cy, 0.0f, bomber, excluded, nullptr);
        std::snprintf(line, sizeof line, "blast %08x %08x %08x %d %d %u %08x\n", bits_of(cx), bits_of(cy),
                      bits_of(bt->blast_radius), bt->blast_level, bt->accuracy_percent, seed,
                      VOK_Random::get_state());
        text += line;
        // The objects tile by tile in their tiles' list order: position, sizes, defence level, whether
        // it is the attacker or the excluded one, and whether it was hit.
        for (int ty = 0; ty < 24; ++ty)
            for (int tx = 0; tx < 24; ++tx) {
                const VOK_Tile* tile = w->map->tile_at(tx, ty);
                for (int k = 0; tile && k < tile->object_count; ++k) {
                    const VOK_Static_Object* o = tile->objects[k];
                    std::snprintf(line, sizeof line, "object %d %d %08x %08x %08x %08x %d %d %d\n", tx, ty,
                                  bits_of(o->x), bits_of(o->y), bits_of(o->master->size_x),
                                  bits_of(o->master->size_y), o->master->blast_defence_level,
                                  o == bomber     ? 1
                                  : o == excluded ? 2
                                                  : 0,
                                  o->hit_points < 1000.0f ? 1 : 0);
                    text += line;
                }
            }
        EXPECT_EQ(bomber->hit_points, 1000.0f);
        if (excluded) {
            EXPECT_EQ(excluded->hit_points, 1000.0f);
        }
    }
    test_record("cases", text);
    if (!folder.empty()) {
        FILE* f = std::fopen((folder + "cases.txt").c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

TEST(ActionObject, ASiblingTypeLendsItsTaskAndTheUnitBecomesIt) {
    auto w = combat_world();
    ASSERT_TRUE(w);
    VOK_Player* p = w->get_player(1);
    // Types 12 and 13 share class 6, type code 50 and task group 1; only 13 has a task (type 9) for
    // soldiers (type 10). Type 14 is of another task group.
    VOK_Task_List own_tasks, lent_tasks;
    auto task = std::make_unique<VOK_Task>(0);
    task->task_type = 9;
    task->target_type_id = soldier_type;
    task->target_class = -1;
    task->work_range = 4.0f;
    lent_tasks.tasks.push_back(std::move(task));
    for (int16_t id : {int16_t(12), int16_t(13), int16_t(14)}) {
        auto t = zero_type<VOK_Master_Combat_Object>(id, 50, 100);
        t->object_class = 6;
        t->task_group = id == 14 ? 2 : 1;
        t->speed = 1.0f;
        t->missile_type_id = -1;
        t->task_list = id == 13 ? &lent_tasks : &own_tasks;
        p->master_types.push_back(std::move(t));
    }
    ASSERT_EQ(p->get_master_type(13)->id, 13);
    VOK_Combat_Object* u = fighter(*w, 1, 5.5f, 5.5f, 12);
    VOK_Combat_Object* enemy = fighter(*w, 2, 9.5f, 5.5f);
    u->set_unit_ai(std::make_unique<UnitAIModule>(u, 4));
    float value = 0.0f;
    EXPECT_EQ(u->task_action_for(enemy, enemy->x, enemy->y, 0.0f, &value), 9);
    EXPECT_EQ(value, 4.0f);
    EXPECT_EQ(u->choose_type_for_target(enemy, enemy->x, enemy->y, 0), p->get_master_type(13));
    EXPECT_EQ(u->master, p->get_master_type(12)) << "asking changes nothing";
    EXPECT_EQ(u->task_action_for(u, 0.0f, 0.0f, 0.0f, &value), -1);
    // A filter no list answers: nothing happens.
    u->act_on(enemy, enemy->x, enemy->y, 0.0f, 0, 0.0f, 5);
    EXPECT_FALSE(u->has_action());
    EXPECT_EQ(u->master, p->get_master_type(12));
    // The order: the unit becomes type 13; no action class serves the task yet, so it walks there.
    EXPECT_EQ(u->order_default(enemy, enemy->x, enemy->y, 0.0f), 1);
    EXPECT_EQ(u->master, p->get_master_type(13));
    EXPECT_EQ(u->current_action_type(), 1);
    EXPECT_EQ(u->current_action_target(), enemy->id);
    EXPECT_EQ(u->get_unit_ai()->get_order(), 710);
    EXPECT_EQ(u->order_serial, 2) << "the order and the walk it fell back to";
    // Another task group lends nothing.
    VOK_Combat_Object* loner = fighter(*w, 1, 3.5f, 3.5f, 14);
    EXPECT_EQ(loner->task_action_for(enemy, enemy->x, enemy->y, 0.0f, &value), -1);
    EXPECT_EQ(loner->find_task(enemy, enemy->x, enemy->y, 0.0f, -1), nullptr);
}

TEST(CombatObject, OrdersKeptReplacedAndRefused) {
    auto w = combat_world();
    ASSERT_TRUE(w);
    VOK_Combat_Object* u = fighter(*w, 1, 5.5f, 5.5f);
    VOK_Combat_Object* enemy = fighter(*w, 2, 9.5f, 5.5f);
    // Each step: the order, its result, and whether the head afterwards is the one before (kept or
    // refused) or a new one; the head is marked before each step to tell them apart.
    enum Head { same, fresh };
    struct Step {
        const char* what;
        std::function<int()> order;
        int result;
        Head head;
    };
    const int32_t enemy_id = enemy->id;
    const Step steps[] = {
        {"a move to a point", [&] { return u->order_move_to_point(8.5f, 6.5f, 0.0f, 0.5f, 0, 0); }, 1, fresh},
        {"the same point again is kept", [&] { return u->order_move_to_point(8.5f, 6.5f, 0.0f, 1.0f, 1, 0); },
         1, same},
        {"forced, it is replaced", [&] { return u->order_move_to_point(8.5f, 6.5f, 0.0f, 0.5f, 0, 1); }, 1,
         fresh},
        {"another point replaces it", [&] { return u->order_move_to_point(3.5f, 6.5f, 0.0f, 0.5f, 0, 0); }, 1,
         fresh},
        {"a point that is not finite is refused",
         [&] { return u->order_move_to_point(NAN, 6.5f, 0.0f, 0.5f, 0, 1); }, 0, same},
        {"a range that is not finite is refused",
         [&] { return u->order_move_to_point(2.5f, 6.5f, 0.0f, INFINITY, 0, 1); }, 0, same},
        {"a move to the enemy", [&] { return u->order_move_to_object(enemy_id, 2.0f, 0); }, 1, fresh},
        {"next to the same enemy is kept", [&] { return u->order_move_next_to(enemy_id, 0); }, 1, same},
        {"an unknown id is refused", [&] { return u->order_move_to_object(9999, 2.0f, 1); }, 0, same},
        {"the unit itself is refused", [&] { return u->order_move_to_object(u->id, 2.0f, 1); }, 0, same},
        {"an attack on the enemy", [&] { return u->order_attack(enemy_id, 1); }, 1, fresh},
        {"the same attack again is kept", [&] { return u->order_attack(enemy_id, 0); }, 1, same},
        {"an attack on a point that is not finite", [&] { return u->order_attack_point(1.0f, NAN, 0.0f, 1); },
         0, same},
        {"work without its action", [&] { return u->order_work(enemy_id, 0); }, 0, same},
        {"enter without its action", [&] { return u->order_enter(enemy_id, 0); }, 0, same},
        {"enter without a task of its type", [&] { return u->order_enter(enemy_id, 1); }, 0, same},
        {"unloading at a point that is not finite", [&] { return u->order_unload_here(3.0f, 4.0f, NAN, 0); },
         0, same},
    };
    for (const Step& s : steps) {
        VOK_Action* before = u->get_action_list()->current();
        if (before) before->timer = 77.0f;
        EXPECT_EQ(s.order(), s.result) << s.what;
        VOK_Action* after = u->get_action_list()->current();
        ASSERT_TRUE(after) << s.what;
        if (s.head == same)
            EXPECT_EQ(after->timer, 77.0f) << s.what;
        else
            EXPECT_NE(after->timer, 77.0f) << s.what;
        EXPECT_EQ(u->get_action_list()->count(), 1) << s.what;
    }
    EXPECT_EQ(u->current_action_target(), enemy_id);
    u->stop_actions();
    EXPECT_FALSE(u->has_action());
}

namespace {

VOK_Missile_Object* newest_missile(VOK_Player* p) {
    VOK_Missile_Object* found = nullptr;
    for (VOK_Static_Object* o : p->objects->entries)
        if (o && o->type_code == 60) found = static_cast<VOK_Missile_Object*>(o);
    return found;
}

// A world with the archer types, an archer of player 1 at (5.5, 5.5) and its enemy of player 2 four
// tiles east: the scene of the arrows below, and of the worlds their records load into.
std::unique_ptr<VOK_Game_World> archery_world(VOK_Combat_Object** archer = nullptr,
                                              VOK_Combat_Object** enemy = nullptr) {
    auto w = combat_world();
    if (!w) return w;
    add_archer_types(*w);
    VOK_Combat_Object* a = fighter(*w, 1, 5.5f, 5.5f, 13);
    VOK_Combat_Object* e = fighter(*w, 2, 9.5f, 5.5f);
    if (archer) *archer = a;
    if (enemy) *enemy = e;
    return w;
}

// A missile's saved record (led by its type code) read into the world.
VOK_Static_Object* load_missile(const std::vector<uint8_t>& record, VOK_Game_World* into) {
    Byte_Reader r(record.data() + 1, record.size() - 1);
    VOK_Memory_In in(r);
    return vok_load_object_by_type(60, in, into);
}

} // namespace

TEST(MissileObject, LaunchesKeepTheShotLauncherAndFlightDistance) {
    auto w = combat_world();
    ASSERT_TRUE(w);
    add_archer_types(*w);
    VOK_Combat_Object* archer = fighter(*w, 1, 5.5f, 5.5f, 13);
    VOK_Combat_Object* enemy = fighter(*w, 2, 9.5f, 5.5f);
    archer->set_angle(0.0f);
    EXPECT_TRUE(archer->attack_object(enemy, archer));
    VOK_Missile_Object* arrow = newest_missile(w->get_player(1));
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->launcher_id, archer->id);
    EXPECT_EQ(arrow->shot_count, 1);
    EXPECT_EQ(arrow->credited_id(), archer->id);
    EXPECT_FLOAT_EQ(arrow->flight_distance, std::sqrt(0.125f) + 5.0f + 2.0f);
    EXPECT_FLOAT_EQ(arrow->x, 6.0f);
    EXPECT_FLOAT_EQ(arrow->y, 5.5f);
    // In flight the height is the flight's: -99.9 and unchanged; landed, the ground rule.
    const float before = arrow->z;
    EXPECT_FLOAT_EQ(arrow->set_height(0.0f), -99.9f);
    EXPECT_EQ(arrow->z, before);
    EXPECT_EQ(arrow->get_on_ground(), 0);
    arrow->in_flight = 0;
    EXPECT_NE(arrow->set_height(0.0f), -99.9f);

    // A point: the height becomes the ground's; not finite: refused.
    w->map->tile_at(7, 7)->elevation = 2;
    EXPECT_TRUE(archer->attack_point(7.5f, 7.5f, 9.0f, nullptr));
    EXPECT_EQ(newest_missile(w->get_player(1))->launcher_id, -1) << "a launch without a source";
    EXPECT_FALSE(archer->attack_point(7.5f, INFINITY, 0.0f, archer));
    // The owner lacks the missile type: refused, the shot counted.
    combat_type(w->get_player(1), 13)->missile_type_id = 40;
    EXPECT_FALSE(archer->attack_object(enemy, archer));
    EXPECT_EQ(archer->shot_count, 2);
    // A missile step off the map starts it dying.
    VOK_Missile_Object* last = newest_missile(w->get_player(1));
    last->set_tick_velocity(-30.0f, 0.0f, 0.0f);
    last->apply_step();
    EXPECT_EQ(last->hit_points, 0.0f);
}

TEST(MissileObject, APrivateTypeKeepsTheLaunchersAttackAndIsSavedWithIt) {
    VOK_Combat_Object *archer = nullptr, *enemy = nullptr;
    auto w = archery_world(&archer, &enemy);
    ASSERT_TRUE(w);
    ASSERT_TRUE(archer->attack_object(enemy, archer));
    VOK_Missile_Object* arrow = newest_missile(w->get_player(1));
    ASSERT_TRUE(arrow);
    VOK_Master_Static_Object* shared = arrow->master;
    EXPECT_TRUE(arrow->keep_attack_values(archer));
    VOK_Master_Static_Object* own = arrow->master;
    EXPECT_NE(own, shared);
    EXPECT_TRUE(arrow->keep_attack_values(nullptr));
    EXPECT_EQ(arrow->master, own) << "a second call copies nothing";
    const auto* kept = own->as_combat();
    ASSERT_EQ(kept->attacks.size(), 2u);
    EXPECT_EQ(kept->attacks[0].amount, 5);
    EXPECT_EQ(kept->terrain_damage_table, 1);
    EXPECT_EQ(static_cast<const VOK_Master_Combat_Object*>(shared)->attacks.size(), 1u);

    const std::vector<uint8_t> first = record_of(*arrow);
    ASSERT_EQ(first[0], 60);
    // The flight's targets are in the twin, for its record to find again.
    auto twin = archery_world();
    VOK_Static_Object* copy = load_missile(first, twin.get());
    ASSERT_TRUE(copy);
    copy->relink_after_load();
    EXPECT_EQ(record_of(*copy), first);
    auto* c = static_cast<VOK_Missile_Object*>(copy);
    EXPECT_TRUE(c->has_own_master());
    test_record("missile", first);
    if (const std::string folder = records_folder(); !folder.empty()) {
        EXPECT_TRUE(write_record(folder + "missile_first.bin", *arrow));
        EXPECT_TRUE(write_record(folder + "missile_second.bin", *copy));
    }
    EXPECT_EQ(c->master->as_combat()->attacks[0].amount, 5);
    // The record without the private type ends with the own-type byte; the private type's code byte
    // follows it, then its name length and its id.
    arrow->own_master = 0;
    const size_t code_at = record_of(*arrow).size();
    arrow->own_master = 1;
    ASSERT_EQ(first[code_at], 60);
    auto refused = [&](size_t offset, uint8_t value) {
        std::vector<uint8_t> bad = first;
        bad[offset] = value;
        auto other = combat_world();
        add_archer_types(*other);
        return load_missile(bad, other.get()) == nullptr;
    };
    EXPECT_TRUE(refused(code_at, 50)) << "a private type not of code 60";
    EXPECT_TRUE(refused(code_at + 3, 77)) << "an id the owner has no type of";
    EXPECT_TRUE(refused(code_at - 1, 2)) << "an own-type byte other than 0 and 1";
    // Removing the missile gives the shared type back.
    arrow->state = 8;
    arrow->remove_from_game();
}

TEST(MissileObject, ALandedMissileLoadsLanded) {
    VOK_Combat_Object *archer = nullptr, *enemy = nullptr;
    auto w = archery_world(&archer, &enemy);
    ASSERT_TRUE(w);
    ASSERT_TRUE(archer->attack_object(enemy, archer));
    VOK_Missile_Object* arrow = newest_missile(w->get_player(1));
    ASSERT_TRUE(arrow);
    // It comes down where it is: the height follows the ground there.
    arrow->in_flight = 0;
    arrow->set_position(arrow->x, arrow->y, arrow->z);
    ASSERT_EQ(arrow->get_on_ground(), 1);
    const std::vector<uint8_t> landed = record_of(*arrow);
    auto twin = archery_world();
    auto* copy = static_cast<VOK_Missile_Object*>(load_missile(landed, twin.get()));
    ASSERT_TRUE(copy);
    copy->relink_after_load();
    EXPECT_EQ(copy->in_flight, 0);
    EXPECT_EQ(copy->get_on_ground(), 1);
    EXPECT_EQ(record_of(*copy), landed) << "saved again right after the load, it is still on the ground";
}

} // namespace combat_object_tests

namespace combat_object_tests {

// A missile taken again from the pool of ended missiles starts as a new one does: in flight at its
// launch height, not on the ground where its last life ended. (A loaded game, whose pools hold ids
// only, makes new missiles where the saving game reused pooled ones.)
TEST(MissileObject, APooledMissileStartsAtItsLaunchHeightAsANewOne) {
    VOK_Combat_Object *archer = nullptr, *enemy = nullptr;
    auto w = archery_world(&archer, &enemy);
    ASSERT_TRUE(w);
    w->get_player(1)->get_master_type(12)->is_temporary = 1;
    ASSERT_TRUE(archer->attack_object(enemy, archer));
    VOK_Missile_Object* arrow = newest_missile(w->get_player(1));
    ASSERT_TRUE(arrow);
    const float launch = arrow->z;
    EXPECT_FLOAT_EQ(launch, archer->z + 1.0f) << "a new missile";
    // It lands, and ends into the pool.
    arrow->in_flight = 0;
    arrow->set_position(arrow->x, arrow->y, arrow->z);
    ASSERT_LT(arrow->z, launch);
    arrow->state = 8;
    arrow->remove_from_game();
    ASSERT_EQ(w->pooled_count(60), 1);
    ASSERT_TRUE(archer->attack_object(enemy, archer));
    EXPECT_EQ(w->pooled_count(60), 0);
    VOK_Missile_Object* again = newest_missile(w->get_player(1));
    ASSERT_EQ(again, arrow) << "the pooled missile is taken again";
    EXPECT_EQ(again->in_flight, 1);
    EXPECT_FLOAT_EQ(again->z, launch) << "a pooled missile";
}

} // namespace combat_object_tests
