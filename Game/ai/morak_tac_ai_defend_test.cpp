// The computer player's answers on the small town: attacks answered by nearby soldiers, a ready
// group or the civilians themselves, the notices that defend_make room, attack sharing between allied
// computer players, the gathering of idle soldiers and the town defence pass. Judged by the unit AI
// defend_orders and commands the module sends and by its trace lines.
#include "Game/ai/morak_tac_ai_module.h"

#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/random.h"
#include "Engine/world/command.h"
#include "Engine/world/command_processor.h"
#include "Game/ai/ai_town_test_support.h"
#include "Game/ai/morak_player_ai.h"
#include "Platform/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace ai_town_test;

namespace defend_test {

constexpr int16_t t_sword = 30, t_bow = 31, t_scout = 32, t_beast = 33, t_tower = 34;

// Combat types every player of the town knows: a sword (class 32), a bow (class 32, range 5), a
// t_scout (class 47), a beast (class 5) and a t_tower (class 10, range 7, room for 10).
void defend_add_types(Town& t) {
    for (int n = 1; n <= 3; ++n) {
        MORAK_Player* p = t.player(n);
        if (!p) continue;
        auto unit = [&](int16_t id, int16_t object_class, float range, uint8_t code) {
            auto m = objects_test::zero_type<MORAK_Master_Combat_Object>(id, code, 40);
            m->object_class = object_class;
            m->size_x = m->size_y = 0.25f;
            m->missile_type_id = -1;
            m->default_task = -1;
            m->max_range = range;
            p->master_types[static_cast<size_t>(id)] = std::move(m);
        };
        unit(t_sword, 32, 0.0f, 70);
        unit(t_bow, 32, 5.0f, 70);
        unit(t_scout, 47, 0.0f, 70);
        unit(t_beast, 5, 0.0f, 70);
        unit(t_tower, 10, 7.0f, 80);
        p->master_types[t_tower]->size_x = p->master_types[t_tower]->size_y = 1.0f;
        p->master_types[t_tower]->garrison_capacity = 10;
    }
}

VOK_Static_Object* defend_make(Town& t, int player, int16_t type, float x, float y) {
    return Town::finished(t.player(player), type, x, y);
}

struct Defend_Order {
    int32_t unit;
    int code;
    int32_t target;
    int priority;
    float x, y;
};

// The unit AI defend_orders sent since the last call, one entry per unit.
std::vector<Defend_Order> defend_orders(Town& t, std::vector<Record>* others = nullptr) {
    t.world.command_processor->flush_unit_ai_orders();
    std::vector<Defend_Order> out;
    for (const Record& r : t.sent()) {
        if (r.size() < 40 || r[0] != command_type_unit_ai_order) {
            if (others) others->push_back(r);
            continue;
        }
        const int n = r[1];
        int16_t code;
        int32_t target;
        float x, y;
        std::memcpy(&code, r.data() + 8, 2);
        std::memcpy(&target, r.data() + 12, 4);
        std::memcpy(&x, r.data() + 20, 4);
        std::memcpy(&y, r.data() + 24, 4);
        for (int k = 0; k < n; ++k) {
            int32_t unit;
            std::memcpy(&unit, r.data() + (n == 1 ? 4 : 40 + 4 * k), 4);
            out.push_back({unit, code, target, r[10], x, y});
        }
    }
    return out;
}

int defend_count_code(const std::vector<Defend_Order>& o, int code) {
    int n = 0;
    for (const Defend_Order& e : o)
        n += e.code == code;
    return n;
}

struct Defend_Trace {
    std::vector<std::string> lines;
    explicit Defend_Trace(Town& t) {
        t.world.ai_shared.trace = [this](int p, const char* line) {
            lines.push_back(std::to_string(p) + " " + line);
        };
    }
    bool has(const std::string& line) const {
        for (const std::string& l : lines)
            if (l == line) return true;
        return false;
    }
};

} // namespace defend_test

using namespace defend_test;

// An attack near the town: hits counted, every nearby soldier strikes back (once per object and
// update), and the answer is traced; an attack on a member of an explore group, or of an attacking
// group when the script says so, is left to the group.
TEST(MorakTacAIDefend, AttacksNearTheTownAreAnsweredOncePerUpdate) {
    Town t;
    ASSERT_TRUE(t.ready);
    defend_add_types(t);
    Defend_Trace trace(t);
    MORAK_TacAIModule& m = t.player(1)->playerAI->tactical;
    m.set_strategic_number(sn_maximum_town_size, 20);
    std::vector<int32_t> soldiers;
    for (int i = 0; i < 3; ++i)
        soldiers.push_back(defend_make(t, 1, t_sword, 12.0f + i, 12.0f)->id);
    ASSERT_EQ(m.soldier_count(), 3);
    const int32_t house_id = t.centre_id;
    VOK_Static_Object* enemy = defend_make(t, 2, t_sword, 17.0f, 12.0f);
    defend_orders(t);

    m.handle_notification(house_id, house_id, 513, enemy->id, 0, 0);
    std::vector<Defend_Order> sent = defend_orders(t);
    ASSERT_EQ(sent.size(), 3u);
    for (const Defend_Order& o : sent) {
        EXPECT_EQ(o.code, ai_order_attack);
        EXPECT_EQ(o.target, enemy->id);
        EXPECT_EQ(o.priority, 100);
    }
    EXPECT_EQ(m.hit_counter(2), 1);
    EXPECT_EQ(m.enemy_near_home(), 1);
    EXPECT_TRUE(m.attacked_objects().contains(house_id));
    EXPECT_TRUE(trace.has("1 answer " + std::to_string(house_id) + " " + std::to_string(enemy->id) + " 3"));
    // The same object again in this update: nothing more, not even a hit.
    m.handle_notification(house_id, house_id, 513, enemy->id, 0, 0);
    EXPECT_TRUE(defend_orders(t).empty());
    EXPECT_EQ(m.hit_counter(2), 1);

    // A missile or an own unit is no attacker.
    VOK_Static_Object* own = t.world.get_object(soldiers[0]);
    m.handle_notification(soldiers[1], soldiers[1], 513, own->id, 0, 0);
    EXPECT_TRUE(defend_orders(t).empty());
    EXPECT_EQ(m.hit_counter(1), 0);

    // Members of an explore group, and of an attacking group with sn 231 set, are not answered.
    AIGroup* explore = m.create_group(group_land_explore);
    explore->add_unit(soldiers[1], 0);
    m.handle_notification(soldiers[1], soldiers[1], 513, enemy->id, 0, 0);
    AIGroup* attack = m.create_group(group_land_attack);
    attack->add_unit(soldiers[2], 0);
    attack->action = action_attack;
    m.set_strategic_number(231, 1);
    m.handle_notification(soldiers[2], soldiers[2], 513, enemy->id, 0, 0);
    EXPECT_TRUE(defend_orders(t).empty());
    EXPECT_EQ(m.hit_counter(2), 1);
}

// Difficulty 3 shortens the initial attack delay by 2 for an attack on a working civilian; with the
// enemy already near home, an attack far from the town gets no single-unit answer; the partial
// answer sends the script's share of the soldiers within the response distance.
TEST(MorakTacAIDefend, DelayShortensAndFarAttacksGetAPartialAnswer) {
    Town t;
    ASSERT_TRUE(t.ready);
    defend_add_types(t);
    MORAK_TacAIModule& m = t.player(1)->playerAI->tactical;
    m.set_strategic_number(sn_maximum_town_size, 5);
    m.set_strategic_number(sn_enemy_sighted_response_distance, 10);
    m.set_strategic_number(19, 25); // a quarter of the candidates answer
    t.world.difficulty = 3;
    const int32_t delay = m.get_strategic_number(sn_initial_attack_delay);
    for (int i = 0; i < 4; ++i)
        defend_make(t, 1, t_sword, 30.0f + i, 30.0f);
    defend_make(t, 1, t_sword, 10.0f, 30.0f); // 20 tiles away: out of the response distance
    VOK_Static_Object* post = defend_make(t, 1, t_sword, 33.0f, 33.0f);
    VOK_Static_Object* enemy = defend_make(t, 2, t_sword, 34.0f, 34.0f);
    defend_orders(t);

    m.set_enemy_near_home(1);
    m.handle_notification(post->id, post->id, 513, enemy->id, 0, 0);
    EXPECT_TRUE(defend_orders(t).empty());
    EXPECT_EQ(m.get_strategic_number(sn_initial_attack_delay), delay - 2);

    // Quiet town: the 7 soldiers are counted twice (as shore units and as soldiers), a quarter of
    // the 14, 3, answer: the first ones in the list within the response distance.
    m.set_enemy_near_home(0);
    VOK_Static_Object* other = defend_make(t, 1, t_sword, 35.0f, 33.0f);
    defend_orders(t);
    m.handle_notification(other->id, other->id, 513, enemy->id, 0, 0);
    const std::vector<Defend_Order> sent = defend_orders(t);
    EXPECT_EQ(defend_count_code(sent, ai_order_attack), 3);
    for (const Defend_Order& o : sent)
        EXPECT_LT(t.world.get_object(o.unit)->x, 33.0f);
    EXPECT_EQ(m.enemy_near_home(), 0);
}

// A ready attack group near the attacker takes the attack; no single unit is sent.
TEST(MorakTacAIDefend, AReadyGroupTakesTheAttack) {
    Town t;
    ASSERT_TRUE(t.ready);
    defend_add_types(t);
    Defend_Trace trace(t);
    MORAK_TacAIModule& m = t.player(1)->playerAI->tactical;
    m.set_strategic_number(sn_maximum_town_size, 20);
    m.set_strategic_number(sn_enemy_sighted_response_distance, 15);
    m.set_strategic_number(sn_attack_group_gather_spacing, 5);
    AIGroup* g = m.create_group(group_land_attack);
    for (int i = 0; i < 2; ++i)
        g->add_unit(defend_make(t, 1, t_sword, 20.0f + i, 20.0f)->id, 0);
    defend_make(t, 1, t_sword, 12.0f, 12.0f); // a loose soldier near the town
    g->wanted_size = 2;
    g->gather_position[0] = 20.0f, g->gather_position[1] = 20.0f;
    g->action = action_idle;
    m.update_groups();
    ASSERT_NE(g->group_flags & AIGroup::flag_all_idle, 0u);
    VOK_Static_Object* enemy = defend_make(t, 2, t_sword, 24.0f, 22.0f);
    defend_orders(t);
    m.handle_notification(t.centre_id, t.centre_id, 513, enemy->id, 0, 0);
    std::vector<Record> commands;
    EXPECT_TRUE(defend_orders(t, &commands).empty());
    int tasks = 0;
    for (const Record& r : commands)
        tasks += !r.empty() && r[0] == command_type_task;
    EXPECT_EQ(tasks, 1);
    EXPECT_EQ(g->action, action_attack);
    EXPECT_EQ(g->target_id, enemy->id);
    EXPECT_TRUE(trace.has("1 group 0 100 2 2"));
    EXPECT_TRUE(trace.has("1 answer " + std::to_string(t.centre_id) + " " + std::to_string(enemy->id) + " 2"));
}

// Against a beast every civilian near the attacked one fights, but only three of them besides it;
// against a shooter with no soldier about they all run, home or away, with one draw deciding.
TEST(MorakTacAIDefend, CiviliansFightABeastAndFleeAShooter) {
    Town t;
    ASSERT_TRUE(t.ready);
    defend_add_types(t);
    Defend_Trace trace(t);
    MORAK_TacAIModule& m = t.player(1)->playerAI->tactical;
    for (float x : {12.0f, 14.0f, 12.0f})
        Town::finished(t.player(1), worker, x, x == 14.0f ? 14.0f : 15.0f);
    ASSERT_EQ(m.civilian_count(), 6);
    const int32_t v = m.civilians().get(0);
    VOK_Static_Object* beast = defend_make(t, 2, t_beast, 10.0f, 16.0f);
    defend_orders(t);
    m.handle_notification(v, v, 513, beast->id, 0, 0);
    std::vector<Defend_Order> sent = defend_orders(t);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].unit, v);
    for (const Defend_Order& o : sent) {
        EXPECT_EQ(o.code, ai_order_attack);
        EXPECT_EQ(o.target, beast->id);
    }
    EXPECT_TRUE(trace.has("1 answer " + std::to_string(v) + " " + std::to_string(beast->id) + " 4"));

    Town u;
    ASSERT_TRUE(u.ready);
    defend_add_types(u);
    MORAK_TacAIModule& n = u.player(1)->playerAI->tactical;
    const int32_t w = n.civilians().get(1);
    VOK_Static_Object* bow = defend_make(u, 2, t_bow, 11.0f, 18.0f);
    defend_orders(u);
    const uint32_t draws = VOK_Random::get_state();
    n.handle_notification(w, w, 513, bow->id, 0, 0);
    EXPECT_NE(VOK_Random::get_state(), draws);
    sent = defend_orders(u);
    ASSERT_EQ(sent.size(), 3u); // the attacked civilian and the two beside it
    for (const Defend_Order& o : sent) {
        EXPECT_TRUE(o.code == ai_order_move || o.code == ai_order_flee) << o.code;
        EXPECT_EQ(o.code, sent[0].code);
        EXPECT_EQ(o.priority, 100);
    }
}

// Game event 104 moves idle soldiers out of the way once per 3000 ms; a soldier on the object's
// centre stays. An unload notice on other terrain than shallows only stamps its time.
TEST(MorakTacAIDefend, NoticesMakeRoomAtMostOnceIn3Seconds) {
    Town t;
    ASSERT_TRUE(t.ready);
    defend_add_types(t);
    MORAK_TacAIModule& m = t.player(1)->playerAI->tactical;
    const VOK_Static_Object* house_obj = nullptr;
    for (int32_t id : t.player(1)->playerAI->owned_units())
        if (const VOK_Static_Object* o = t.world.get_object(id); o && o->master && o->master->id == house)
            house_obj = o;
    ASSERT_NE(house_obj, nullptr);
    const VOK_Static_Object* near = defend_make(t, 1, t_sword, house_obj->x + 1.5f, house_obj->y);
    defend_make(t, 1, t_sword, house_obj->x, house_obj->y); // on the centre
    defend_make(t, 1, t_sword, house_obj->x + 8.0f, house_obj->y);
    defend_orders(t);
    t.world.world_time = 10000;
    m.handle_notification(-1, -1, 104, house_obj->id, 0, 0);
    std::vector<Defend_Order> sent = defend_orders(t);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].unit, near->id);
    EXPECT_EQ(sent[0].code, ai_order_move);
    EXPECT_EQ(sent[0].priority, 50);
    EXPECT_FLOAT_EQ(sent[0].x, near->x + 4.0f);
    EXPECT_FLOAT_EQ(sent[0].y, near->y);
    t.world.world_time = 12999;
    m.handle_notification(-1, -1, 104, house_obj->id, 0, 0);
    EXPECT_TRUE(defend_orders(t).empty());
    t.world.world_time = 13000;
    m.handle_notification(-1, -1, 104, house_obj->id, 0, 0);
    EXPECT_EQ(defend_orders(t).size(), 1u);

    std::vector<Record> others;
    EXPECT_EQ(m.handle_unload_notice(near->id), 0);
    t.world.world_time = 15999;
    EXPECT_EQ(m.handle_unload_notice(near->id), 0);
    EXPECT_TRUE(defend_orders(t, &others).empty());
    EXPECT_TRUE(others.empty());
}

// Allied computer players 1, 3 and 4 with player 3 coordinating: an attack on 1 goes to 4 only, one
// on 3 to 1 and 4, one on 4 to nobody. Sharing keeps its interval; a message before the initial
// attack delay is dropped, after it every unfilled attack group may start with what it has.
TEST(MorakTacAIDefend, AttacksAreSharedAmongAlliedComputerPlayers) {
    Town t(4);
    ASSERT_TRUE(t.ready);
    Defend_Trace trace(t);
    for (int n : {3, 4})
        t.player(n)->start_computer_player(1, "b", "c", "r");
    for (int a : {1, 3, 4})
        for (int b : {1, 3, 4})
            if (a != b) t.player(a)->set_diplomacy_stance(b, 0);
    t.player(1)->set_diplomacy_stance(2, 3);
    for (int n : {1, 3, 4}) {
        ASSERT_NE(t.player(n)->playerAI, nullptr);
        MORAK_TacAIModule& m = t.player(n)->playerAI->tactical;
        m.set_strategic_number(196, 1);
        m.set_strategic_number(197, 30);
    }
    t.world.computer_turn = 3;
    t.world.world_time = 100000;
    for (int n : {1, 3, 4})
        t.player(n)->playerAI->tactical.share_attack_with_allies(2, 10.0f, 12.0f);
    // Each message is heard at once by its receiver ("note 2 ...") before the sender traces it.
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"4 note 2 2 10 12", "1 share 4", "1 note 2 2 10 12", "3 share 1",
                                                     "4 note 2 2 10 12", "3 share 4"}));
    const std::vector<std::string>& heard = t.player(4)->playerAI->calls;
    EXPECT_NE(std::find(heard.begin(), heard.end(), "tactical.receive_shared_attack 1 2 10 12"), heard.end());
    // 20 s later: within the 30 s interval, nothing; 31 s after the first, again.
    trace.lines.clear();
    t.world.world_time = 120000;
    t.player(1)->playerAI->tactical.share_attack_with_allies(2, 10.0f, 12.0f);
    EXPECT_TRUE(trace.lines.empty());
    t.world.world_time = 131000;
    t.player(1)->playerAI->tactical.share_attack_with_allies(2, 10.0f, 12.0f);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"4 note 2 2 10 12", "1 share 4"}));
    // No coordinator yet: one is drawn among the computer players.
    t.world.computer_turn = 255;
    t.world.world_time = 200000;
    t.player(4)->playerAI->tactical.share_attack_with_allies(2, 1.0f, 1.0f);
    EXPECT_TRUE(t.world.computer_turn == 1 || t.world.computer_turn == 3 || t.world.computer_turn == 4);

    // Receiving.
    MORAK_TacAIModule& m = t.player(1)->playerAI->tactical;
    AIGroup* short_group = m.create_group(group_land_attack);
    short_group->add_unit(m.civilians().get(0), 0);
    short_group->wanted_size = 5;
    AIGroup* empty = m.create_group(group_air_attack);
    empty->wanted_size = 3;
    AIGroup* explore = m.create_group(group_land_explore);
    explore->wanted_size = 4;
    m.receive_shared_attack(3, 2, 0, 0);
    EXPECT_EQ(short_group->wanted_size, 5);
    m.set_strategic_number(sn_initial_attack_delay_type, 0);
    m.note_attack_delay_event(2);
    ASSERT_EQ(m.attack_delay_passed(), 1);
    m.receive_shared_attack(3, 2, 0, 0);
    EXPECT_EQ(short_group->wanted_size, 1);
    EXPECT_EQ(empty->wanted_size, 0);
    EXPECT_EQ(explore->wanted_size, 4);
    EXPECT_EQ(t.player(1)->playerAI->diplomacy.get_player_value(2, 0), 100);
}

// Phase 21 once a minute: idle soldiers 7 tiles or more from the gather point go there (1 tile with
// sn-gather-idle-soldiers-at-center above 0), a grouped one stays; nothing while the enemy is near.
TEST(MorakTacAIDefend, IdleSoldiersGatherOnceAMinute) {
    Town t;
    ASSERT_TRUE(t.ready);
    defend_add_types(t);
    MORAK_TacAIModule& m = t.player(1)->playerAI->tactical;
    const VOK_Static_Object* far = defend_make(t, 1, t_sword, 20.0f, 30.0f);
    const VOK_Static_Object* close = defend_make(t, 1, t_sword, 25.0f, 22.0f);
    const VOK_Static_Object* grouped = defend_make(t, 1, t_sword, 10.0f, 30.0f);
    m.create_group(group_land_attack)->add_unit(grouped->id, 0);
    m.set_gather_point(20.0f, 0.0f, 20.0f);
    defend_orders(t);
    t.world.world_time = 59999;
    m.gather_defence_units();
    EXPECT_TRUE(defend_orders(t).empty());
    t.world.world_time = 60000;
    m.set_enemy_near_home(1);
    m.gather_defence_units();
    EXPECT_TRUE(defend_orders(t).empty());
    m.set_enemy_near_home(0);
    t.world.world_time = 120000;
    m.gather_defence_units();
    std::vector<Defend_Order> sent = defend_orders(t);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].unit, far->id);
    EXPECT_EQ(sent[0].code, ai_order_move);
    EXPECT_EQ(sent[0].priority, 1);
    EXPECT_FLOAT_EQ(sent[0].x, 20.0f);
    t.world.world_time = 150000;
    m.gather_defence_units();
    EXPECT_TRUE(defend_orders(t).empty());
    m.set_strategic_number(sn_gather_idle_soldiers_at_center, 1);
    m.set_gather_point(20.0f, 0.0f, 20.0f);
    t.world.world_time = 180000;
    m.gather_defence_units();
    sent = defend_orders(t);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].unit, close->id);
}

namespace defend_test {

std::vector<uint8_t> defend_saved(const MORAK_TacAIModule& m) {
    Byte_Writer w;
    VOK_Memory_Out out(w);
    m.save(out);
    return w.take();
}

bool defend_load(MORAK_TacAIModule& m, const std::vector<uint8_t>& b) {
    Byte_Reader r(b.data(), b.size());
    VOK_Memory_In in(r);
    return m.load(in) && r.remaining() == 0;
}

constexpr int16_t t_works = 79, t_wonder = 276;

// Player 1's main building counts as a building for the threat lists; player 2 raised a works
// (2000) and a wall (2) in the town. Player 1 has a loose soldier, a soldier in an idle group near
// home, a group attacking a wall, a group attacking a wonder outside the town, and its civilians.
struct Town_Defence_Scene {
    int32_t loose = -1, works = -1, wall = -1, wonder = -1;
    AIGroup *idle = nullptr, *on_wall = nullptr, *on_wonder = nullptr;
    explicit Town_Defence_Scene(Town& t) {
        defend_add_types(t);
        MORAK_Player* me = t.player(1);
        MORAK_Player* enemy = t.player(2);
        for (MORAK_Player* p : {me, enemy}) {
            p->master_types[t_works] = building_test::building_type(t_works, 6, 1.0f, 10, 100);
            p->master_types[t_wonder] = building_test::building_type(t_wonder, 18, 1.0f, 10, 100);
            p->master_types[stone_wall] = building_test::building_type(stone_wall, 10, 0.5f, 10, 100);
        }
        me->master_types[command_centre]->object_class = 18;
        MORAK_PlayerAI& ai = *me->playerAI;
        ai.information.object_gained(t.world.get_object(t.centre_id));
        MORAK_TacAIModule& m = ai.tactical;
        m.set_strategic_number(sn_maximum_town_size, 20);
        works = defend_make(t, 2, t_works, 16.0f, 16.0f)->id;
        wall = defend_make(t, 2, stone_wall, 18.0f, 6.0f)->id;
        wonder = defend_make(t, 2, t_wonder, 36.0f, 36.0f)->id;
        for (int32_t id : {works, wall})
            ai.information.remember_object(t.world.get_object(id), 0);
        ai.information.refresh_town_threats_now();
        loose = defend_make(t, 1, t_sword, 14.0f, 14.0f)->id;
        auto group = [&](float x, int32_t action, int32_t target) {
            AIGroup* g = m.create_group(group_land_attack);
            for (int i = 0; i < 2; ++i)
                g->add_unit(defend_make(t, 1, t_sword, x + i, 18.0f)->id, 0);
            g->centre[0] = x, g->centre[2] = 18.0f;
            g->action = action;
            g->target_id = target;
            return g;
        };
        idle = group(12.0f, action_idle, -1);
        on_wall = group(18.0f, action_attack, wall);
        on_wonder = group(22.0f, action_attack, wonder);
        defend_orders(t);
    }
};

} // namespace defend_test

TEST(MorakTacAIDefend, TownPrioritiesFollowTheTable) {
    const std::pair<int32_t, int32_t> rows[] = {{276, 20000}, {82, 10000}, {236, 5000}, {235, 4000}, {79, 2000},
                                                {109, 1000},  {12, 550},   {317, 500},  {1001, 250}, {84, 100},
                                                {584, 50},    {68, 40},    {562, 30},   {319, 25},   {209, 20},
                                                {199, 10},    {1576, 5},   {487, 4},    {155, 3},    {72, 2},
                                                {0, -1},      {83, -1},    {-1, -1}};
    for (const auto& [type, priority] : rows)
        EXPECT_EQ(MORAK_TacAIModule::town_target_priority(type), priority) << type;
}

// A pass against an enemy works in the town: the loose soldier and the idle group attack it, the
// group on a wall (2) turns to it, the group on a wonder keeps its target, grouped soldiers get no
// single orders and civilians stay at work. Without enemy buildings listed the pass does nothing.
TEST(MorakTacAIDefend, TownDefenceTurnsUnitsAndGroupsToTheWorstEnemyBuilding) {
    Town t;
    ASSERT_TRUE(t.ready);
    Town_Defence_Scene s(t);
    Defend_Trace trace(t);
    MORAK_TacAIModule& m = t.player(1)->playerAI->tactical;
    ASSERT_EQ(t.player(1)->playerAI->information.town_threat_buildings().count(), 2);
    EXPECT_EQ(m.town_defence_phase(timeGetTime(), 1000000), 1);
    std::vector<Record> commands;
    const std::vector<Defend_Order> sent = defend_orders(t, &commands);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].unit, s.loose);
    EXPECT_EQ(sent[0].code, ai_order_attack);
    EXPECT_EQ(sent[0].target, s.works);
    EXPECT_EQ(sent[0].priority, 50);
    EXPECT_EQ(s.idle->target_id, s.works);
    EXPECT_EQ(s.idle->action, action_attack);
    EXPECT_EQ(s.on_wall->target_id, s.works);
    EXPECT_EQ(s.on_wonder->target_id, s.wonder);
    int tasks = 0;
    for (const Record& r : commands)
        tasks += !r.empty() && r[0] == command_type_task;
    EXPECT_EQ(tasks, 2);
    EXPECT_EQ(m.town_defence_state(), 0);
    EXPECT_EQ(m.town_defence_count(), 1);
    EXPECT_TRUE(trace.has("1 defend 3"));

    // The enemy buildings gone from the town list: the next pass orders nothing.
    for (int32_t id : {s.works, s.wall})
        t.world.get_object(id)->set_state(7);
    trace.lines.clear();
    EXPECT_EQ(m.town_defence_phase(timeGetTime(), 1000000), 1);
    EXPECT_TRUE(defend_orders(t).empty());
    EXPECT_TRUE(trace.lines.empty());
}

// With a clock that moves on every read and a budget of 2 ms, the pass spreads over several phase
// runs, a save and load in the middle included, and orders exactly what one unlimited run orders.
TEST(MorakTacAIDefend, ATownDefencePassResumesToTheSameOrders) {
    auto key = [](const std::vector<Defend_Order>& o) {
        std::vector<std::pair<int32_t, int32_t>> k;
        for (const Defend_Order& e : o)
            k.emplace_back(e.unit, e.target);
        return k;
    };
    Town whole;
    ASSERT_TRUE(whole.ready);
    Town_Defence_Scene a(whole);
    ASSERT_EQ(whole.player(1)->playerAI->tactical.town_defence_phase(timeGetTime(), 1000000), 1);
    std::vector<Record> whole_commands;
    const auto expected = key(defend_orders(whole, &whole_commands));

    Town parts;
    ASSERT_TRUE(parts.ready);
    Town_Defence_Scene b(parts);
    MORAK_TacAIModule& m = parts.player(1)->playerAI->tactical;
    Stepping_Clock clock;
    int runs = 1;
    bool reloaded = false;
    while (!m.town_defence_phase(timeGetTime(), 2)) {
        ++runs;
        if (!reloaded) {
            const int32_t state = m.town_defence_state(), index = m.town_defence_index();
            ASSERT_TRUE(defend_load(m, defend_saved(m)));
            EXPECT_EQ(m.town_defence_state(), state);
            EXPECT_EQ(m.town_defence_index(), index);
            reloaded = true;
        }
        ASSERT_LT(runs, 100);
    }
    EXPECT_GT(runs, 2);
    std::vector<Record> parts_commands;
    EXPECT_EQ(key(defend_orders(parts, &parts_commands)), expected);
    EXPECT_EQ(parts_commands, whole_commands);
}

// A saved pass in states 2 to 5 loads; a state outside 0..5 starts a new pass.
TEST(MorakTacAIDefend, SavedTownDefenceStatesLoad) {
    MORAK_TacAIModule m;
    std::vector<uint8_t> bytes = defend_saved(m);
    const size_t at_state = bytes.size() - 20;
    for (int32_t state : {1, 3, 5, 9, -2}) {
        std::memcpy(bytes.data() + at_state, &state, 4);
        const int32_t index = 7;
        std::memcpy(bytes.data() + at_state + 4, &index, 4);
        MORAK_TacAIModule back;
        ASSERT_TRUE(defend_load(back, bytes)) << state;
        const bool known = state >= 0 && state <= 5;
        EXPECT_EQ(back.town_defence_state(), known ? state : 0);
        EXPECT_EQ(back.town_defence_index(), known ? 7 : 0);
    }
}

// A tower attacked within its range shelters the civilians within 8 tiles, up to its room, with one
// special group order; a tower worn down to a fifth of its hit points shelters nobody.
TEST(MorakTacAIDefend, CiviliansShelterInAStrongTower) {
    Town t;
    ASSERT_TRUE(t.ready);
    defend_add_types(t);
    MORAK_TacAIModule& m = t.player(1)->playerAI->tactical;
    VOK_Static_Object* tower_obj = defend_make(t, 1, t_tower, 12.0f, 18.0f);
    ASSERT_NE(tower_obj->get_unit_ai(), nullptr);
    VOK_Static_Object* enemy = defend_make(t, 2, t_sword, 15.0f, 18.0f);
    defend_orders(t);
    EXPECT_EQ(m.garrison_civilians(tower_obj->id, enemy->id), 3);
    std::vector<Record> others;
    defend_orders(t, &others);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0][0], morak_command_special_group_order);
    tower_obj->hit_points = 8.0f;
    EXPECT_EQ(m.garrison_civilians(tower_obj->id, enemy->id), 0);
}

// Notices with players outside 0..8, gone senders or gone attackers change nothing; game event 136
// deletes an own object that an own unit targets, and only that.
TEST(MorakTacAIDefend, BadNoticesChangeNothingAndEvent136DeletesAnOwnTarget) {
    Town t;
    ASSERT_TRUE(t.ready);
    defend_add_types(t);
    MORAK_PlayerAI& ai = *t.player(1)->playerAI;
    MORAK_TacAIModule& m = ai.tactical;
    VOK_Static_Object* own = defend_make(t, 1, t_sword, 12.0f, 12.0f);
    VOK_Static_Object* enemy = defend_make(t, 2, t_sword, 14.0f, 12.0f);
    defend_orders(t);
    const struct {
        int32_t sender;
        int code;
        int value;
    } rows[] = {{99, 109, 0}, {-3, 110, 0}, {9, 114, 0}, {INT32_MIN, 115, 0}, {99999, 513, 0},
                {own->id, 513, 99999}, {own->id, 513, -1}, {-1, 104, 99999}, {-1, 108, -7},
                {-1, 136, 99999}, {own->id, 777, 0}};
    for (const auto& r : rows)
        m.handle_notification(r.sender, r.sender, r.code, r.value, 0, 0);
    std::vector<Record> others;
    EXPECT_TRUE(defend_orders(t, &others).empty());
    EXPECT_TRUE(others.empty());
    for (int p = 0; p < 9; ++p) {
        EXPECT_EQ(m.hit_counter(p), 0);
        EXPECT_EQ(ai.information.attack_flag_a(p), 0);
    }
    EXPECT_TRUE(m.attacked_objects().empty());

    // Event 136: a unit targeting an enemy deletes nothing; one targeting an own house deletes it.
    own->get_unit_ai()->set_target(enemy->id, -1, enemy->x, enemy->y, 0.0f);
    m.handle_notification(-1, -1, 136, own->id, 0, 0);
    EXPECT_TRUE(t.sent().empty());
    own->get_unit_ai()->set_target(t.centre_id, -1, 10.0f, 10.0f, 0.0f);
    m.handle_notification(-1, -1, 136, own->id, 0, 0);
    const std::vector<Record> sent = t.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], morak_command_delete_object);
}

// The answers in progress go through a save and a load: an object answered since the last update
// is not answered a second time by the loaded game, and the objects under attack stay listed. A
// block without them (before sub-version 2.6) starts both empty; a damaged list is refused.
TEST(MorakTacAIDefend, AnAnsweredAttackStaysAnsweredThroughASaveAndLoad) {
    Town t;
    ASSERT_TRUE(t.ready);
    defend_add_types(t);
    MORAK_TacAIModule& m = t.player(1)->playerAI->tactical;
    m.set_strategic_number(sn_maximum_town_size, 20);
    for (int i = 0; i < 3; ++i)
        defend_make(t, 1, t_sword, 12.0f + i, 12.0f);
    const int32_t house_id = t.centre_id;
    VOK_Static_Object* enemy = defend_make(t, 2, t_sword, 17.0f, 12.0f);
    defend_orders(t);
    m.handle_notification(house_id, house_id, 513, enemy->id, 0, 0);
    ASSERT_EQ(defend_orders(t).size(), 3u);

    auto saved_whole = [&] {
        Byte_Writer w;
        VOK_Memory_Out out(w);
        m.save(out);
        m.save_answer_state(out);
        return w.take();
    };
    const std::vector<uint8_t> bytes = saved_whole();
    const size_t answers = bytes.size() - defend_saved(m).size();
    auto load_whole = [&](const std::vector<uint8_t>& b, bool with_answers) {
        Byte_Reader r(b.data(), b.size());
        VOK_Memory_In in(r);
        return m.load(in) && (!with_answers || m.load_answer_state(in)) && r.remaining() == 0;
    };
    ASSERT_TRUE(load_whole(bytes, true));
    EXPECT_EQ(saved_whole(), bytes);
    EXPECT_TRUE(m.attacked_objects().contains(house_id));
    m.handle_notification(house_id, house_id, 513, enemy->id, 0, 0);
    EXPECT_TRUE(defend_orders(t).empty()) << "answered once until the next update";
    EXPECT_EQ(m.hit_counter(2), 1);

    // An older block: nothing answered yet, so the attack is answered again.
    ASSERT_TRUE(load_whole(std::vector<uint8_t>(bytes.begin(), bytes.end() - answers), false));
    EXPECT_TRUE(m.attacked_objects().empty());
    m.handle_notification(house_id, house_id, 513, enemy->id, 0, 0);
    EXPECT_EQ(m.hit_counter(2), 2);

    // A list count beyond what the block holds, or below 0: refused.
    for (int32_t count : {-1, 5}) {
        std::vector<uint8_t> bad = bytes;
        std::memcpy(bad.data() + bytes.size() - answers, &count, 4);
        EXPECT_FALSE(load_whole(bad, true)) << count;
    }
}
