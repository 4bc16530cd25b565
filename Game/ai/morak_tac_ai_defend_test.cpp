// The computer player's answers on the small town: attacks answered by nearby soldiers, a ready
// group or the civilians themselves, the notices that defend_make room, attack sharing between allied
// computer players, the gathering of idle soldiers and the town defence pass. Judged by the unit AI
// defend_orders and commands the module sends and by its trace lines.
#include "Game/ai/morak_tac_ai_module.h"

#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/world/command.h"
#include "Engine/world/command_processor.h"
#include "Game/ai/ai_town_test_support.h"
#include "Game/ai/morak_player_ai.h"
#include "Platform/clock.h"

#include <gtest/gtest.h>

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

// A clock that moves one millisecond per read.
uint32_t defend_fake_ms = 0;
uint32_t defend_stepping_clock() {
    return defend_fake_ms++;
}
struct Defend_Clock {
    Defend_Clock() {
        defend_fake_ms = 0;
        plat_set_clock(defend_stepping_clock);
    }
    ~Defend_Clock() { plat_set_clock(nullptr); }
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
