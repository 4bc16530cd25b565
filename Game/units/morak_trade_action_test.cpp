// The trade action: its record, the income formula, a trip and the ways trading stops.
#include "Game/units/morak_trade_action.h"

#include "Game/units/econ_test_support.h"
#include "Game/units/morak_action_list.h"

#include <cmath>

#include <gtest/gtest.h>

namespace morak_trade_action_tests {

using namespace econ_test;

constexpr int gold = 3;
constexpr int trade_statistics = 101;

// Traders of both players trade at markets (radius 1); the trader's radius is 0.25, its work rate 2
// and its speed 1.
void make_traders(Fixture& f) {
    for (int i = 0; i < f.w->get_player_count(); ++i) {
        auto* m = dynamic_cast<VOK_Master_Combat_Object*>(f.w->get_player(i)->get_master_type(trader_type));
        m->drop_site_1 = market_type;
        m->drop_site_2 = -1;
    }
}

// The income formula in single precision, as the action computes it.
float expected_income(float from_x, float from_y, float home_x, float home_y, float width, float rate,
                      float speed) {
    float dy = std::fabs(from_y - home_y) - 2.0f * 1.0f - 2.0f * 0.25f;
    float dx = std::fabs(from_x - home_x) - 2.0f * 1.0f - 2.0f * 0.25f;
    if (dy < 0.0f) dy = 0.0f;
    if (dx < 0.0f) dx = 0.0f;
    float d = std::sqrt(dx * dx + dy * dy);
    if (d < 0.1f) d = 0.1f;
    return d * (d / width + 0.3f) * rate * 2.0f / speed;
}

TEST(MorakTrade, RecordLoadsAndSavesInItsOwnOrder) {
    Fixture f;
    ASSERT_TRUE(f.w);
    make_traders(f);
    Unit* u = f.unit(1, 5.5f, 5.5f, trader_type);
    VOK_Static_Object* foreign = f.thing(2, market_type, 20.5f, 5.5f);
    MORAK_Action_List list(u);
    auto made = std::make_unique<MORAK_Action_Trade>(u, f.task, foreign);
    made->reserved_byte = 7;
    made->reserved_int = 9;
    made->last_income = 2.5f;
    made->origin_x = 20.5f;
    made->origin_y = 5.5f;
    list.append(std::move(made));
    const std::vector<uint8_t> first = saved(list);
    // After the base record: reserved byte, reserved int, last income, origin x, origin y.
    Byte_Reader tail(first.data() + first.size() - 2 - 17, 17);
    EXPECT_EQ(tail.u8(), 7);
    EXPECT_EQ(tail.i32(), 9);
    EXPECT_EQ(tail.f32(), 2.5f);
    EXPECT_EQ(tail.f32(), 20.5f);
    EXPECT_EQ(tail.f32(), 5.5f);
    Byte_Reader r(first.data(), first.size());
    VOK_Memory_In in(r);
    MORAK_Action_List back(u);
    ASSERT_TRUE(back.load(in));
    back.relink();
    auto* got = dynamic_cast<MORAK_Action_Trade*>(back.at(0));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->origin_x, 20.5f);
    EXPECT_EQ(got->get_target(), foreign);
    EXPECT_EQ(saved(back), first);
    for (const size_t at : {size_t(5), size_t(9), size_t(13)}) {
        std::vector<uint8_t> bad = first;
        bad[bad.size() - 2 - 17 + at + 2] = 0x80;
        bad[bad.size() - 2 - 17 + at + 3] = 0x7f; // +inf
        Byte_Reader br(bad.data(), bad.size());
        VOK_Memory_In bin(br);
        EXPECT_FALSE(MORAK_Action_List(u).load(bin)) << at;
    }
    for (size_t n = 0; n + 1 < first.size(); ++n) {
        Byte_Reader cr(first.data(), n);
        VOK_Memory_In cin(cr);
        EXPECT_FALSE(MORAK_Action_List(u).load(cin)) << n;
    }
}

TEST(MorakTrade, IncomeByDistance) {
    Fixture f;
    ASSERT_TRUE(f.w);
    make_traders(f);
    Unit* u = f.unit(1, 5.5f, 5.5f, trader_type);
    VOK_Static_Object* home = f.thing(1, market_type, 2.5f, 10.5f);
    MORAK_Action_Trade a(u, f.task, 0.0f, 0.0f, 0.0f);
    const float width = 30.0f;
    // Footprints that nearly touch pay for the least distance 0.1.
    EXPECT_EQ(a.income_for(home, 4.5f, 10.5f), 0.1f * (0.1f / width + 0.3f) * 2.0f * 2.0f / 1.0f);
    // Doubling the distance more than doubles the income.
    const float near = a.income_for(home, 2.5f + 3.0f + 5.0f, 10.5f);
    const float far = a.income_for(home, 2.5f + 3.0f + 10.0f, 10.5f);
    EXPECT_GT(far, 2.0f * near);
    // A model of the formula agrees bit for bit over a sweep of origins.
    for (int i = 0; i < 200; ++i) {
        const float ox = 0.5f + float(i % 29) + float(i) * 0.013f, oy = 0.5f + float((i * 7) % 19);
        EXPECT_EQ(a.income_for(home, ox, oy), expected_income(ox, oy, 2.5f, 10.5f, width, 2.0f, 1.0f)) << i;
    }
    // A type that does not move is paid nothing.
    static_cast<VOK_Master_Moving_Object*>(u->master)->speed = 0.0f;
    EXPECT_EQ(a.income_for(home, 20.5f, 10.5f), 0.0f);
}

// A whole trip: out to the foreign market, a load there, home, paid in gold and trade statistics,
// and out again.
TEST(MorakTrade, TripPaysOnDelivery) {
    Fixture f;
    ASSERT_TRUE(f.w);
    make_traders(f);
    Unit* u = f.unit(1, 5.5f, 5.5f, trader_type);
    VOK_Static_Object* home = f.thing(1, market_type, 3.5f, 5.5f);
    VOK_Static_Object* foreign = f.thing(2, market_type, 15.5f, 5.5f);
    const float gold_before = f.attribute(1, gold), trade_before = f.attribute(1, trade_statistics);
    u->get_action_list()->push(std::make_unique<MORAK_Action_Trade>(u, f.task, foreign));
    auto* a = static_cast<MORAK_Action_Trade*>(u->get_action_list()->current());
    EXPECT_EQ(a->state, VOK_Action::state_goto);
    bool carried = false;
    for (int i = 0; i < 200 && a->last_income == 0.0f; ++i) {
        f.tick(u);
        carried = carried || (u->resource_type == gold && u->resource_amount > 0.0f);
    }
    EXPECT_TRUE(carried);
    const float paid = expected_income(15.5f, 5.5f, 3.5f, 5.5f, 30.0f, 2.0f, 1.0f);
    EXPECT_EQ(a->last_income, paid);
    EXPECT_EQ(f.attribute(1, gold) - gold_before, paid);
    EXPECT_EQ(f.attribute(1, trade_statistics) - trade_before, paid);
    EXPECT_EQ(a->get_target2(), home);
    EXPECT_EQ(u->resource_amount, 0.0f);
    EXPECT_EQ(a->state, MORAK_Action_Trade::state_deliver);
    f.tick(u);
    EXPECT_EQ(a->state, VOK_Action::state_goto); // out again
}

// The ways trading stops or changes course.
TEST(MorakTrade, StopsAndTurns) {
    // The foreign market captured by the own player: 507 with its id, result 4, then done.
    {
        Fixture f;
        ASSERT_TRUE(f.w);
        make_traders(f);
        Unit* u = f.unit(1, 5.5f, 5.5f, trader_type);
        VOK_Static_Object* foreign = f.thing(2, market_type, 15.5f, 5.5f);
        auto* a = place(u, std::make_unique<MORAK_Action_Trade>(u, f.task, foreign), 0);
        a->set_state(VOK_Action::state_goto);
        foreign->change_owner(f.w->get_player(1));
        EXPECT_EQ(u->get_action_list()->update(), 4);
        EXPECT_EQ(u->notices.back(), (Notice{507, 615, foreign->id, 0}));
        EXPECT_EQ(u->get_action_list()->update(), 1);
    }
    // An empty trader at its home market gets nothing and goes out again.
    {
        Fixture f;
        ASSERT_TRUE(f.w);
        make_traders(f);
        Unit* u = f.unit(1, 5.5f, 5.5f, trader_type);
        VOK_Static_Object* home = f.thing(1, market_type, 4.5f, 5.5f);
        VOK_Static_Object* foreign = f.thing(2, market_type, 15.5f, 5.5f);
        auto t = std::make_unique<MORAK_Action_Trade>(u, f.task, foreign);
        t->set_target2(home);
        auto* a = place(u, std::move(t), 0);
        const float before = f.attribute(1, gold);
        a->set_state(MORAK_Action_Trade::state_deliver);
        EXPECT_EQ(f.attribute(1, gold), before);
        u->get_action_list()->update();
        EXPECT_EQ(a->state, VOK_Action::state_goto);
    }
    // No home market: 515, then failed.
    {
        Fixture f;
        ASSERT_TRUE(f.w);
        make_traders(f);
        Unit* u = f.unit(1, 5.5f, 5.5f, trader_type);
        VOK_Static_Object* foreign = f.thing(2, market_type, 15.5f, 5.5f);
        auto* a = place(u, std::make_unique<MORAK_Action_Trade>(u, f.task, foreign), 0);
        a->set_state(VOK_Action::state_return);
        EXPECT_EQ(u->count(515), 1u);
        EXPECT_EQ(u->get_action_list()->update(), 3);
        EXPECT_EQ(u->count(505), 1u);
    }
    // Deleting the action empties the load.
    {
        Fixture f;
        ASSERT_TRUE(f.w);
        make_traders(f);
        Unit* u = f.unit(1, 5.5f, 5.5f, trader_type);
        u->get_action_list()->push(std::make_unique<MORAK_Action_Trade>(u, f.task, 9.5f, 9.5f, 0.0f));
        u->set_resource(gold, 4.0f);
        u->get_action_list()->clear();
        EXPECT_EQ(u->resource_amount, 0.0f);
        EXPECT_EQ(u->resource_type, -1);
    }
}

// The half-second waits of Goto, Return and Move end when the timer reaches 0, also when a fixed
// tick lands on it exactly; the walk then starts again.
TEST(MorakTrade, WaitsEndWhenTheTimerReachesZero) {
    for (const float tick : {0.125f, 0.25f, 0.5f}) {
        for (const uint8_t s : {VOK_Action::state_goto, VOK_Action::state_return, VOK_Action::state_move}) {
            Fixture f;
            ASSERT_TRUE(f.w);
            f.w->tick_seconds = tick;
            make_traders(f);
            Unit* u = f.unit(1, 5.5f, 5.5f, trader_type);
            VOK_Static_Object* home = f.thing(1, market_type, 2.5f, 12.5f);
            VOK_Static_Object* foreign = f.thing(2, market_type, 15.5f, 5.5f);
            auto t = std::make_unique<MORAK_Action_Trade>(u, f.task, foreign);
            t->set_target2(home);
            auto* a = place(u, std::move(t), s);
            a->timer = -0.5f;
            for (int i = 0; i < int(0.5f / tick); ++i)
                u->get_action_list()->update();
            EXPECT_EQ(a->timer, 0.0f) << int(s) << " " << tick;
            EXPECT_EQ(a->state, s == VOK_Action::state_move ? VOK_Action::state_goto : s)
                << int(s) << " " << tick;
            EXPECT_TRUE(a->get_sub_actions()->has_actions()) << int(s) << " " << tick;
        }
    }
}

} // namespace morak_trade_action_tests
