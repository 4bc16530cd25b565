#include "Game/world/morak_player.h"

#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/comm/comm_handler.h"
#include "Engine/data/data_test_support.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/world/victory_conditions.h"
#include "Engine/world/world_services_test_support.h"
#include "Engine/world/world_settings.h"
#include "Engine/world/world_test_support.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_objects.h"
#include "Game/units/units_test_support.h"
#include "Game/world/game_map_install.h"
#include "Game/world/morak_gaia.h"
#include "Game/world/morak_market.h"
#include "Game/world/morak_victory_conditions.h"
#include "Game/world/morak_world.h"
#include "Platform/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace morak_player_tests {

// A unit type of the game (code 70) read from a text row, with three cost entries.
std::unique_ptr<MORAK_Master_Combat_Object> unit_type(const data_test::Tables& t) {
    std::unique_ptr<MORAK_Master_Combat_Object> type(
        static_cast<MORAK_Master_Combat_Object*>(units_test::text_type(70, t, 0).release()));
    type->costs[0] = {0, 50, 1, 0};  // food, paid
    type->costs[1] = {4, 1, 1, 0};   // one population
    type->costs[2] = {2, 20, 0, 0};  // metal needed but not paid
    return type;
}

} // namespace morak_player_tests

using namespace morak_player_tests;

TEST(MorakPlayer, AffordsAndPaysAgainstStocksHousingAndTheCap) {
    data_test::Tables t;
    auto civ = world_test::make_civilization("First", 200, 1);
    MORAK_Player p(nullptr, civ.get(), 1, "P", 1, false);
    p.attributes.assign(200, 0.0f);
    p.master_types.clear();
    p.master_types.push_back(unit_type(t));
    struct Case {
        float food, metal, population, headroom, cap, in_production;
        int skip_population;
        bool affords;
        int failing;
    };
    const Case cases[] = {
        {100, 20, 0, 5, 50, 0, 0, true, -1},
        {49, 20, 0, 5, 50, 0, 0, false, 0},    // food short
        {100, 19, 0, 5, 50, 0, 0, false, 2},   // metal short, although it is not paid
        {100, 20, 50, 0, 75, 0, 0, false, 4},  // housing missing below the cap
        {100, 20, 75, 5, 75, 0, 0, false, 32}, // at the cap
        {100, 20, 74, 5, 75, 1, 0, false, 32}, // one already in production fills the cap
        {100, 20, 75, 5, 75, 0, 1, true, -1},  // population skipped
    };
    for (const Case& c : cases) {
        p.attributes[0] = c.food;
        p.attributes[2] = c.metal;
        p.attributes[11] = c.population;
        p.attributes[4] = c.headroom;
        p.attributes[32] = c.cap;
        p.attributes[80] = c.in_production;
        int failing = 99;
        EXPECT_EQ(p.can_afford(0, &failing, 1.0f, c.skip_population, 0, 0), c.affords) << c.food << " " << c.population;
        EXPECT_EQ(failing, c.failing) << c.food << " " << c.population;
    }
    // Reserved food is held back only when asked.
    p.attributes[0] = 60;
    p.attributes[11] = 0;
    p.attributes[80] = 0;
    p.reserved_amounts[0] = 20;
    EXPECT_TRUE(p.can_afford(0, nullptr, 1.0f, 0, 0, 0));
    EXPECT_FALSE(p.can_afford(0, nullptr, 1.0f, 0, 1, 0));
    // Paying takes only the paid entries; a refund gives them back.
    EXPECT_TRUE(p.pay_cost(0, 1.0f, 1));
    EXPECT_FLOAT_EQ(p.attributes[0], 10.0f);
    EXPECT_FLOAT_EQ(p.attributes[2], 20.0f);
    EXPECT_FALSE(p.pay_cost(0, 1.0f, 1));
    EXPECT_FLOAT_EQ(p.attributes[0], 10.0f);
    p.refund_cost(0, 2);
    EXPECT_FLOAT_EQ(p.attributes[0], 110.0f);
    // Unknown master indexes afford nothing and pay nothing.
    int failing = 99;
    EXPECT_FALSE(p.can_afford(7, &failing, 1.0f, 0, 0, 0));
    EXPECT_EQ(failing, -1);
    EXPECT_FALSE(p.pay_cost(-1, 1.0f, 0));
}

TEST(MorakPlayer, NewGamesSeatTheGamesPlayers) {
    MORAK_World world;
    world_test::fill_definitions(world);
    VOK_World_Settings settings;
    settings.map_width = settings.map_height = 16;
    settings.player_count = 2;
    ASSERT_NE(world.new_blank_map_game(settings, 7), 0);
    ASSERT_GE(world.player_count(), 3);
    EXPECT_NE(dynamic_cast<MORAK_Gaia*>(world.get_player(0)), nullptr);
    for (int i = 1; i < world.player_count(); ++i)
        EXPECT_NE(dynamic_cast<MORAK_Player*>(world.get_player(i)), nullptr) << i;
}

namespace morak_player_tests {

// A services record that also writes down the game events and answers the game type.
struct Services : world_test::Recording_Services {
    int commander_game = 0;
    int terminate_the_commander() const override { return commander_game; }
    void notify(int event, int player, int a, int b, int c) override {
        calls.push_back("event " + std::to_string(event) + " " + std::to_string(player) + " " + std::to_string(a) +
                        " " + std::to_string(b) + " " + std::to_string(c));
    }
};

// The game's world with a market whose prices the test sets.
struct Market_World : MORAK_World {
    float prices[3] = {1.0f, 1.0f, 1.3f};
    std::vector<std::string> trades;
    float get_market_price(int r) const override { return r >= 0 && r < 3 ? prices[r] : -1.0f; }
    void market_sell(int r) override { trades.push_back("sell " + std::to_string(r)); }
    void market_buy(int r) override { trades.push_back("buy " + std::to_string(r)); }
};

// A blank-map game of three players (nature player included) with a research list of four records
// and the services above.
void start(MORAK_World& world, Services& services, int players = 2) {
    world_test::fill_definitions(world);
    world.research_list = std::make_unique<VOK_Research_List>();
    world.research_list->records.resize(4);
    world.tech_tree = std::make_unique<VOK_Tech_Tree_Data>(static_cast<const VOK_Tech_Tree_Data*>(nullptr), nullptr);
    world.services = &services;
    VOK_World_Settings settings;
    settings.map_width = settings.map_height = 40;
    settings.player_count = players;
    ASSERT_NE(world.new_blank_map_game(settings, 7), 0);
}

MORAK_Player* game_player(MORAK_World& world, int n) {
    return dynamic_cast<MORAK_Player*>(world.get_player(n));
}

// The generator's state after n draws from state s.
uint32_t after_draws(uint32_t s, int n) {
    for (int i = 0; i < n; ++i)
        s = s * 214013u + 2531011u;
    return s;
}

std::vector<uint8_t> block_of(const MORAK_Player& p) {
    return data_test::bytes_of([&](VOK_Data_Out& out) { p.save(out); });
}

// Fills every member of the game layer's block with values a reader could confuse.
void fill_block(MORAK_Player& p) {
    p.reserved_value = 5;
    p.reserved_group_a[0] = 11, p.reserved_group_a[1] = 12, p.reserved_group_a[2] = 13;
    p.reserved_after_alerts = 14;
    p.reserved_byte_a = 15;
    p.reserved_group_b[0] = 16, p.reserved_group_b[2] = 18;
    p.reserved_byte_b = 19;
    p.reserved_group_c[1] = 21;
    p.second_accumulator = 0.25f;
    p.victory_timers[0] = 12.5f;
    for (int i = 0; i < 18; ++i)
        p.reserved_words[i] = 100 + i;
    p.ai_settings[1] = 42;
    p.diplomacy_values[2] = 4;
    p.treaty_values_c[2] = 7;
    p.proposals[2].sequence = 255;
    p.proposals[2].sender = 1;
    p.proposals[2].game_time = 9000;
    p.proposals[2].value16 = -2;
    std::strcpy(p.proposals[2].text, "Trade routes?");
    p.proposals[2].state = 2;
    std::memset(p.proposals[0].text, 'x', 99); // the longest text a record holds
    p.heir = 2;
    p.finished_slots[3] = 1;
    p.taken_slots[19] = 1;
    p.toggle_byte = 0;
    p.open_gate_count = 2;
    p.reserved_after_gates[6] = -7;
    p.market_lot = 250;
    p.reserved_pair[1] = 77;
    p.prepaid_stock = 9;
    p.no_building = 1;
}

} // namespace morak_player_tests

TEST(MorakPlayer, NewGamePlayersDrawTwiceAndSetTheirDiplomacy) {
    MORAK_World world;
    Services services;
    world_test::fill_definitions(world);
    world.research_list = std::make_unique<VOK_Research_List>();
    world.research_list->records.resize(4);
    world.services = &services;
    world.players.resize(3);
    VOK_Random::set_state(1234);
    MORAK_Player p(&world, world.civilizations[1].get(), 1, "P", 1, true);
    // One draw kept and the generator set to it, then the reserved value's draw.
    const uint32_t kept = (after_draws(1234, 1) >> 16) & 0x7FFF;
    EXPECT_EQ(VOK_Random::get_state(), after_draws(kept, 1));
    EXPECT_EQ(p.reserved_value, 3 + static_cast<int>((after_draws(kept, 1) >> 16) & 0x7FFF) * 3 / 32767);
    EXPECT_EQ(p.type_code, MORAK_Player::player_type_human);
    EXPECT_EQ(p.diplomacy_values[2], 2);
    EXPECT_EQ(p.treaty_values_b[2], 1);
    EXPECT_EQ(p.treaty_values_c[2], 3);
    EXPECT_EQ(p.diplomacy_values[1], 0);
    EXPECT_EQ(p.get_diplomacy_stance(2), 3);
    ASSERT_NE(p.get_research_state(), nullptr);
    EXPECT_EQ(p.get_research_state()->get_count(), 4);
    EXPECT_EQ(p.market_lot, 100);
    EXPECT_FLOAT_EQ(p.victory_timers[0], -1.0f);
}

// A research condition is met once the player has the research; an unknown id never is. The
// game's list reads its own saved form back, research conditions included.
TEST(MorakPlayer, ResearchConditionsAreMetByResearchDoneAndReadBack) {
    MORAK_World world;
    Services services;
    start(world, services);
    MORAK_Player& p = *game_player(world, 1);
    // Research 2 takes time, so that it waits to be done.
    world.research_list->records[2].research_time = 30;
    ASSERT_EQ(p.get_research_state()->reset_research(2), 1);
    auto* list = dynamic_cast<MORAK_Victory_Conditions*>(p.victory.get());
    ASSERT_NE(list, nullptr);
    world.add_research_condition(&p, 1, 2);
    world.add_research_condition(&p, 2, 99);
    world.add_research_condition(nullptr, 1, 2); // nobody: nothing
    ASSERT_EQ(list->conditions.size(), 2u);
    EXPECT_EQ(list->conditions[1].type, MORAK_Victory_Conditions::condition_research);
    EXPECT_EQ(list->conditions[1].value, 2);
    EXPECT_EQ(list->update(), 0);
    ASSERT_EQ(p.get_research_state()->complete(2), 1);
    EXPECT_EQ(list->update(), 2);
    EXPECT_EQ(list->conditions[1].state, 2);
    EXPECT_EQ(list->conditions[0].state, 0);

    const auto bytes = data_test::bytes_of([&](VOK_Data_Out& out) { list->save(out); });
    Byte_Reader r(bytes.data(), bytes.size());
    VOK_Memory_In in(r);
    p.load_victory_conditions(in, nullptr, true);
    ASSERT_FALSE(in.failed()) << in.message();
    auto* back = dynamic_cast<MORAK_Victory_Conditions*>(p.victory.get());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->conditions.size(), 2u);
    back->conditions[1].state = 0;
    EXPECT_EQ(back->update(), 2);
    EXPECT_EQ(back->conditions[1].state, 2);
}

namespace morak_player_tests {

// Game unit types added at the end of every player's table; the index of the first.
int add_unit_types(MORAK_World& world, std::initializer_list<int16_t> classes) {
    const int first = static_cast<int>(world.get_player(1)->master_types.size());
    for (int n = 0; n < world.player_count(); ++n) {
        VOK_Player* p = world.get_player(n);
        int16_t index = static_cast<int16_t>(first);
        for (const int16_t object_class : classes) {
            if (p->master_types.size() <= size_t(index)) p->master_types.resize(size_t(index) + 1);
            auto t = objects_test::zero_type<MORAK_Master_Combat_Object>(index, 70, 50);
            t->object_class = object_class;
            t->size_x = t->size_y = 0.25f;
            t->missile_type_id = -1;
            t->extra_projectile_type_id = -1;
            p->master_types[size_t(index++)] = std::move(t);
        }
    }
    return first;
}

MORAK_Master_Combat_Object* unit_type_of(MORAK_Player& p, int index) {
    return static_cast<MORAK_Master_Combat_Object*>(p.get_master_type(index));
}

} // namespace morak_player_tests

// A holder's extra projectiles follow what its archers lend after each type or player change:
// the bonus is taken off before the change and laid on again after it.
TEST(MorakPlayer, TypeChangesLayTheHeldUnitsBonusesOnAgain) {
    MORAK_World world;
    Services services;
    start(world, services);
    MORAK_Player& p = *game_player(world, 1);
    const int carrier = add_unit_types(world, {53, 6});
    const int archer = carrier + 1;
    MORAK_Master_Combat_Object* c = unit_type_of(p, carrier);
    c->reload_time = 2.0f, c->max_range = 5.0f, c->attacks = {{3, 4}}, c->extra_projectile_base = 1.0f;
    c->garrison_capacity = 10;
    c->abilities |= 1;
    MORAK_Master_Combat_Object* a = unit_type_of(p, archer);
    a->reload_time = 2.0f, a->max_range = 5.0f, a->attacks = {{3, 2}};
    auto* boat = dynamic_cast<MORAK_Combat_Object*>(p.make_object(carrier, 5.5f, 5.5f, 0.0f));
    ASSERT_NE(boat, nullptr);
    for (int k = 0; k < 2; ++k) {
        auto* u = dynamic_cast<MORAK_Combat_Object*>(p.make_object(archer, 5.5f, 5.5f, 0.0f));
        ASSERT_NE(u, nullptr);
        u->enter(boat, 1);
    }
    // Each archer lends (2 / 2) / (4 / 2).
    ASSERT_EQ(boat->projectile_count, 2.0f);
    struct Step {
        const char* what;
        void (*change)(MORAK_Player&, int carrier, int archer);
        float projectiles;
    };
    const Step steps[] = {
        {"archers reload in 1: each lends 2 / 2",
         [](MORAK_Player& q, int, int ar) { q.set_object_type_attribute(ar, -1, 1.0f, 10); }, 3.0f},
        {"archers reload in 2 again", [](MORAK_Player& q, int, int ar) { q.multiply_object_type_attribute(ar, -1, 2.0f, 10); },
         2.0f},
        {"the carrier reloads in 4: each lends 1 / 1",
         [](MORAK_Player& q, int ca, int) { q.add_object_type_attribute(ca, -1, 2.0f, 10); }, 3.0f},
        {"by class: every class-6 type reloads in 4",
         [](MORAK_Player& q, int, int) { q.set_object_type_attribute(-1, 6, 4.0f, 10); }, 2.0f},
        {"player attributes leave the shares as they are",
         [](MORAK_Player& q, int, int) {
             q.change_attribute(0, 5.0f, 1);
             q.multiply_attribute(0, 2.0f);
         },
         2.0f},
    };
    for (const Step& s : steps) {
        s.change(p, carrier, archer);
        EXPECT_EQ(boat->projectile_count, s.projectiles) << s.what;
    }
}

// An upgrade reaches the objects that keep their own copy of the old type (class 35) as well as
// those that share the player's; indices beyond the table change nothing.
TEST(MorakPlayer, UpgradesReachPrivateCopiesAndRefuseBadIndices) {
    MORAK_World world;
    Services services;
    start(world, services);
    MORAK_Player& p = *game_player(world, 1);
    const int old_index = add_unit_types(world, {35, 35});
    const int new_index = old_index + 1;
    unit_type_of(p, new_index)->hit_points = 80;
    auto* shared = dynamic_cast<MORAK_Combat_Object*>(p.make_object(old_index, 5.5f, 5.5f, 0.0f));
    auto* own = dynamic_cast<MORAK_Combat_Object*>(p.make_object(old_index, 6.5f, 5.5f, 0.0f));
    ASSERT_TRUE(shared && own);
    ASSERT_EQ(own->make_private_master(), 1);
    const auto size = static_cast<int>(p.master_types.size());
    for (const auto& [from, to] : {std::pair{old_index, size}, std::pair{old_index | 0x8000, new_index},
                                   std::pair{-1, new_index}, std::pair{old_index, new_index | 0x8000}}) {
        p.upgrade_object_type(from, to);
        EXPECT_EQ(p.get_master_type(old_index)->hit_points, 50) << from << " " << to;
        EXPECT_EQ(own->master->hit_points, 50) << from << " " << to;
    }
    p.upgrade_object_type(old_index, new_index);
    EXPECT_EQ(shared->master, p.get_master_type(old_index));
    EXPECT_EQ(shared->master->hit_points, 80);
    EXPECT_TRUE(own->has_private_master_copy());
    EXPECT_NE(own->master, p.get_master_type(old_index));
    EXPECT_EQ(own->master->hit_points, 80);
}

// With the flag a made object clears the ground under it; while the game runs a type that
// announces itself enters the named visible-object list of the players that know its tile.
TEST(MorakPlayer, MadeObjectsClearTheirGroundAndAnnounceThemselves) {
    MORAK_World world;
    Services services;
    start(world, services, 3);
    // Sight and the visible-object lists of a game read from a saved one.
    for (int n = 0; n < world.player_count(); ++n) {
        VOK_Player* q = world.get_player(n);
        q->owned_visible_map = std::make_unique<VOK_Player_Visible_Map>(world.map.get(), q);
        q->visible_map = q->owned_visible_map.get();
        q->owned_visible_object_lists = std::make_unique<VOK_Visible_Object_Lists>(q, 5);
        q->visible_object_lists = q->owned_visible_object_lists.get();
    }
    MORAK_Player& p = *game_player(world, 1);
    const int index = add_unit_types(world, {6});
    VOK_Player* gaia = world.get_player(0);
    auto* in_the_way = gaia->make_object(index, 10.5f, 10.5f, 0.0f);
    ASSERT_NE(in_the_way, nullptr);
    const int32_t gaia_id = in_the_way->id;
    // Without the flag the ground stays as it is.
    ASSERT_NE(p.make_object(index, 10.5f, 10.5f, 0.0f, 0), nullptr);
    EXPECT_EQ(world.get_object(gaia_id), in_the_way);
    // While the game runs the object in the way dies; at the set-up it goes at once.
    ASSERT_EQ(world.get_game_state(), 0);
    auto* dies = gaia->make_object(index, 30.5f, 10.5f, 0.0f);
    ASSERT_NE(p.make_object(index, 30.5f, 10.5f, 0.0f, 1), nullptr);
    EXPECT_GT(dies->state, 2);
    world.game_state = 2;
    ASSERT_NE(p.make_object(index, 10.5f, 10.5f, 0.0f, 1), nullptr);
    EXPECT_EQ(world.get_object(gaia_id), nullptr);

    world.get_player(2)->visible_map->explore_rect(20, 20, 21, 21, 0);
    auto* type = unit_type_of(p, index);
    type->track_visibility = 1;
    type->visible_list_index = 3;
    ASSERT_NE(p.make_object(index, 20.5f, 20.5f, 0.0f, 0), nullptr); // not while the game is set up
    EXPECT_EQ(world.get_player(2)->visible_object_lists->count(3), 0);
    world.game_state = 0;
    ASSERT_NE(p.make_object(index, 20.5f, 20.5f, 0.0f, 0), nullptr);
    EXPECT_EQ(world.get_player(2)->visible_object_lists->count(3), 1);
    EXPECT_EQ(world.get_player(3)->visible_object_lists->count(3), 0);
    type->visible_list_index = 7; // beyond the five lists: ignored
    ASSERT_NE(p.make_object(index, 20.5f, 20.5f, 0.0f, 0), nullptr);
    EXPECT_EQ(world.get_player(2)->visible_object_lists->count(3), 1);
}

TEST(MorakPlayer, BlockReadsBackToTheSameBytesAndRefusesDamage) {
    MORAK_World world;
    Services services;
    start(world, services);
    MORAK_Player& p = *game_player(world, 1);
    fill_block(p);
    const auto bytes = block_of(p);
    ASSERT_GT(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], MORAK_Player::player_type_human);

    Byte_Reader r(bytes.data() + 1, bytes.size() - 1);
    VOK_Memory_In in(r);
    auto back = MORAK_Player::from_stream(in, &world, 1);
    ASSERT_NE(back, nullptr) << in.message();
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(block_of(*back), bytes);
    EXPECT_STREQ(back->proposals[2].text, "Trade routes?");
    EXPECT_EQ(std::strlen(back->proposals[0].text), 99u);
    EXPECT_EQ(back->heir, 2);
    EXPECT_EQ(back->prepaid_stock, 9);
    ASSERT_NE(back->get_research_state(), nullptr);

    // Every cut of the block is refused.
    for (size_t n = 1; n < bytes.size(); ++n) {
        Byte_Reader cr(bytes.data() + 1, n - 1);
        VOK_Memory_In cut(cr);
        EXPECT_EQ(MORAK_Player::from_stream(cut, &world, 1), nullptr) << n;
    }
    // Damaged values, each refused with its reason.
    struct Case {
        const char* what;
        void (*damage)(MORAK_Player&);
        const char* reason;
    };
    const Case cases[] = {
        {"heir is itself", [](MORAK_Player& q) { q.heir = 1; }, "an heir that is no other player"},
        {"heir beyond the players", [](MORAK_Player& q) { q.heir = 3; }, "an heir that is no other player"},
        {"heir far beyond", [](MORAK_Player& q) { q.heir = 300; }, "an heir that is no other player"},
        {"negative heir", [](MORAK_Player& q) { q.heir = -2; }, "an heir that is no other player"},
        {"infinite timer", [](MORAK_Player& q) { q.victory_timers[1] = INFINITY; }, "a non-finite victory timer"},
        {"NaN accumulator", [](MORAK_Player& q) { q.second_accumulator = NAN; }, "a non-finite second accumulator"},
        {"computer block", [](MORAK_Player& q) { q.type_code = MORAK_Player::player_type_computer; }, nullptr},
    };
    for (const Case& c : cases) {
        MORAK_World w;
        Services s;
        start(w, s);
        MORAK_Player& q = *game_player(w, 1);
        c.damage(q);
        auto b = block_of(q);
        if (!c.reason) {
            // A computer player's flag word saying a block follows, which this player cannot read.
            b[b.size() - 5] = 1;
        }
        Byte_Reader dr(b.data() + 1, b.size() - 1);
        VOK_Memory_In din(dr);
        EXPECT_EQ(MORAK_Player::from_stream(din, &w, 1), nullptr) << c.what;
        if (c.reason) {
            EXPECT_EQ(din.message(), c.reason) << c.what;
        }
    }
    // A proposal text of 100 characters or more does not fit its record: find the length byte of
    // record 0 (the long text) and raise it.
    auto b = bytes;
    const std::string long_text(99, 'x');
    auto at = std::search(b.begin(), b.end(), long_text.begin(), long_text.end());
    ASSERT_NE(at, b.end());
    ASSERT_EQ(*(at - 1), 99);
    *(at - 1) = 100;
    Byte_Reader lr(b.data() + 1, b.size() - 1);
    VOK_Memory_In lin(lr);
    EXPECT_EQ(MORAK_Player::from_stream(lin, &world, 1), nullptr);
    EXPECT_EQ(lin.message(), "a proposal text longer than its record");
}

// The single-player commands sent and not yet carried out when the game is saved come back into the
// loaded world's queue, in their order and of their players, in place of what it held; the saving
// and the loaded world then take the same records.
TEST(MorakPlayer, SavedGamesKeepTheCommandsOnTheirWay) {
    MORAK_World world;
    Services services;
    start(world, services);
    VOK_Comm_Handler comm;
    world.set_communications(&comm);
    const std::vector<std::vector<uint8_t>> sent = {
        {100, 0, 0, 0, 7, 0, 0, 0}, {2}, {}, {101, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
    for (const auto& r : sent)
        comm.get_command_queue()->add(0, r.data(), static_cast<int>(r.size()), 1, 0, 0);
    std::vector<uint8_t> saved;
    ASSERT_EQ(world.save_game_memory(&saved), 1);

    MORAK_World back;
    Services s2;
    world_test::fill_definitions(back);
    back.research_list = std::make_unique<VOK_Research_List>();
    back.research_list->records.resize(4);
    back.services = &s2;
    VOK_Comm_Handler back_comm;
    back.set_communications(&back_comm);
    const uint8_t stale[] = {9, 9};
    back_comm.get_command_queue()->add(0, stale, 2, 2, 0, 0);
    ASSERT_EQ(back.load_game_memory(saved.data(), saved.size()), 1) << back.load_error();
    for (VOK_Comm_Handler* c : {&comm, &back_comm}) {
        std::vector<std::vector<uint8_t>> taken;
        int length = 0, player = -1;
        while (const uint8_t* r = c->next_command(&length, &player)) {
            taken.emplace_back(r, r + length);
            EXPECT_EQ(player, 1);
        }
        EXPECT_EQ(taken, sent);
    }
    // The handlers go before the worlds that point at them.
    world.set_communications(nullptr);
    back.set_communications(nullptr);
}

TEST(MorakPlayer, SavedGamesHoldTheGamesPlayersAndOlderOnesStillLoad) {
    MORAK_World world;
    Services services;
    start(world, services);
    game_player(world, 1)->market_lot = 300;
    game_player(world, 1)->heir = 2; // a later player: read after this one
    game_player(world, 2)->heir = 1;
    std::vector<uint8_t> saved;
    ASSERT_EQ(world.save_game_memory(&saved), 1);
    MORAK_World back;
    Services s2;
    world_test::fill_definitions(back);
    back.research_list = std::make_unique<VOK_Research_List>();
    back.research_list->records.resize(4);
    back.services = &s2;
    ASSERT_EQ(back.load_game_memory(saved.data(), saved.size()), 1);
    ASSERT_NE(game_player(back, 1), nullptr);
    EXPECT_EQ(game_player(back, 1)->market_lot, 300);
    EXPECT_EQ(game_player(back, 1)->heir, 2);
    EXPECT_EQ(game_player(back, 2)->heir, 1);
    EXPECT_EQ(game_player(back, 0)->type_code, MORAK_Player::player_type_nature);
    // Each player's block reads back to the same bytes.
    for (int i = 0; i < world.player_count(); ++i)
        EXPECT_EQ(block_of(*game_player(back, i)), block_of(*game_player(world, i))) << i;

    // The engine's players of a file before the typed players (type byte 0) load as before.
    VOK_Player engine(&world, world.civilizations[1].get(), 1, "Old", 1, false);
    const auto old = data_test::bytes_of([&](VOK_Data_Out& out) { engine.save(out); });
    ASSERT_EQ(old[0], 0);
    Byte_Reader r(old.data() + 1, old.size() - 1);
    VOK_Memory_In in(r);
    auto p = world.create_player_from_stream(in, 0, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(dynamic_cast<MORAK_Player*>(p.get()), nullptr);
    EXPECT_EQ(p->name, "Old");
    // An unknown type byte is refused.
    Byte_Reader r2(old.data() + 1, old.size() - 1);
    VOK_Memory_In in2(r2);
    EXPECT_EQ(world.create_player_from_stream(in2, 9, 1), nullptr);
    EXPECT_TRUE(in2.failed());
}

TEST(MorakPlayer, MarketTradesAtTheWorldsPricesLessCommission) {
    Market_World world;
    Services services;
    start(world, services);
    MORAK_Player& p = *game_player(world, 1);
    p.attributes[78] = 0.3f;
    struct Case {
        const char* what;
        bool buy;
        int resource, times;
        float price, stock, nova;
        bool done;
        float stock_after, nova_after, gathered_nova;
    };
    const Case cases[] = {
        {"buying a lot at 1.0 costs 130", true, 0, 1, 1.0f, 0, 100, false, 0, 100, 0},
        {"the least cost is 25", true, 1, 1, 0.1f, 0, 100, true, 100, 75, 0},
        {"two lots while nova lasts", true, 2, 5, 1.0f, 0, 300, true, 200, 40, 0},
        {"selling a lot yields 70", false, 0, 1, 1.0f, 150, 0, true, 50, 70, 70},
        {"a lot beyond the stock is not sold", false, 1, 1, 1.0f, 99, 0, false, 99, 0, 0},
        {"no price, no trade", false, 2, 1, 0.0f, 500, 0, false, 500, 0, 0},
        {"resources outside 0..2 are refused", false, 3, 1, 1.0f, 500, 0, false, 500, 0, 0},
        {"a negative resource is refused", true, -1, 1, 1.0f, 0, 500, false, 0, 500, 0},
    };
    for (const Case& c : cases) {
        const int r = c.resource >= 0 && c.resource < 3 ? c.resource : 0;
        world.prices[r] = c.price;
        p.attributes[r] = c.stock;
        if (c.resource == 3) p.attributes[3] = c.stock;
        p.attributes[3] = c.resource == 3 ? c.stock : c.nova;
        p.attributes[169] = 0;
        world.trades.clear();
        const bool done = c.buy ? p.market_buy(c.resource, c.times) : p.market_sell(c.resource, c.times);
        EXPECT_EQ(done, c.done) << c.what;
        if (c.resource >= 0 && c.resource < 3) {
            EXPECT_FLOAT_EQ(p.attributes[r], c.stock_after) << c.what;
        }
        if (c.resource != 3) {
            EXPECT_FLOAT_EQ(p.attributes[3], c.nova_after) << c.what;
        }
        EXPECT_FLOAT_EQ(p.attributes[169], c.gathered_nova) << c.what;
    }
    world.prices[0] = 1.0f;
    EXPECT_EQ(p.get_market_price(0, 1), 130);
    EXPECT_EQ(p.get_market_price(0, 2), 70);
    EXPECT_EQ(p.get_market_price(0, 0), 100);
    world.prices[0] = 0.1f;
    EXPECT_EQ(p.get_market_price(0, 1), 25);
    EXPECT_EQ(p.get_market_price(5, 1), 0);

    // The world's own market: a sale lowers the price, a purchase raises it.
    MORAK_World plain;
    Services s2;
    start(plain, s2);
    MORAK_Player& q = *game_player(plain, 1);
    q.attributes[0] = 1000;
    q.attributes[3] = 1000;
    const float before = plain.get_market_price(0);
    EXPECT_TRUE(q.market_sell(0, 2));
    EXPECT_LT(plain.get_market_price(0), before);
    EXPECT_FLOAT_EQ(q.attributes[0], 800.0f);
    const float low = plain.get_market_price(0);
    EXPECT_TRUE(q.market_buy(0, 1));
    EXPECT_GT(plain.get_market_price(0), low);
}

TEST(MorakPlayer, TributeIsCutToTheStockAndCounted) {
    MORAK_World world;
    Services services;
    start(world, services);
    MORAK_Player& giver = *game_player(world, 1);
    MORAK_Player& receiver = *game_player(world, 2);
    giver.attributes[0] = 200;
    receiver.attributes[0] = 0;
    EXPECT_TRUE(giver.give_tribute(2, 0, 500.0f));
    EXPECT_FLOAT_EQ(giver.attributes[0], 0.0f);
    EXPECT_FLOAT_EQ(receiver.attributes[0], 200.0f);
    EXPECT_FLOAT_EQ(giver.attributes[53], 200.0f);
    EXPECT_FLOAT_EQ(giver.attributes[175], 200.0f);
    EXPECT_FLOAT_EQ(giver.attributes[103], 200.0f);
    EXPECT_FLOAT_EQ(receiver.attributes[171], 200.0f);
    EXPECT_FLOAT_EQ(receiver.attributes[156], 200.0f);
    EXPECT_EQ(services.count("event 7 1 2 0 200"), 1);
    // The nature player gives the full amount.
    MORAK_Player& nature = *game_player(world, 0);
    EXPECT_TRUE(nature.give_tribute(1, 1, 500.0f));
    EXPECT_FLOAT_EQ(giver.attributes[1], 700.0f);
    // Receivers that are no player, attributes beyond the array and non-finite amounts are refused.
    for (int to : {-1, 3, 9, 1000})
        EXPECT_FALSE(giver.give_tribute(to, 0, 10.0f)) << to;
    EXPECT_FALSE(giver.give_tribute(2, 5000, 10.0f));
    EXPECT_FALSE(giver.give_tribute(2, 0, NAN));
}

TEST(MorakPlayer, PrepaidStockRevealAndCostCarrier) {
    data_test::Tables t;
    MORAK_World world;
    Services services;
    start(world, services);
    MORAK_Player& p = *game_player(world, 1);
    p.master_types.resize(60);
    p.master_types[MORAK_Player::prepaid_type] = unit_type(t);
    auto* type = dynamic_cast<MORAK_Master_Combat_Object*>(p.master_types[MORAK_Player::prepaid_type].get());
    type->costs[1] = {-1, 0, 0, 0};
    type->costs[2] = {-1, 0, 0, 0};
    p.attributes[0] = 160; // three at 50 food
    EXPECT_FALSE(p.buy_prepaid_stock(0));
    EXPECT_TRUE(p.buy_prepaid_stock(5));
    EXPECT_EQ(p.get_prepaid_stock(), 3);
    EXPECT_FLOAT_EQ(p.attributes[0], 10.0f);
    EXPECT_FALSE(p.buy_prepaid_stock(1));
    EXPECT_TRUE(p.refund_prepaid_stock(10)); // cut to the stock
    EXPECT_EQ(p.get_prepaid_stock(), 0);
    EXPECT_FLOAT_EQ(p.attributes[0], 160.0f);
    EXPECT_FALSE(p.refund_prepaid_stock(1));
    EXPECT_FALSE(p.take_one_prepaid());

    // A cost naming an attribute beyond the array fails, unpaid.
    type->costs[1] = {5000, 1, 1, 0};
    int failing = 0;
    EXPECT_FALSE(p.can_afford(MORAK_Player::prepaid_type, &failing, 1.0f, 0, 0, 0));
    EXPECT_EQ(failing, 5000);
    EXPECT_FALSE(p.pay_cost(MORAK_Player::prepaid_type, 1.0f, 0));
    EXPECT_FLOAT_EQ(p.attributes[0], 160.0f);

    // The reveal in another game type does nothing and keeps the nova.
    p.attributes[3] = 500;
    p.reveal_commanders();
    EXPECT_FLOAT_EQ(p.attributes[3], 500.0f);
    services.commander_game = 1;
    p.reveal_commanders();
    EXPECT_FLOAT_EQ(p.attributes[3], 100.0f);
    EXPECT_EQ(services.count("event 145 1"), 1);
    p.attributes[197] = 1; // the cheaper reveal
    p.attributes[3] = 250;
    EXPECT_FALSE(p.can_reveal_commanders(0, 0)); // the test asks for 400 whatever 197 says
    p.reveal_commanders();
    EXPECT_FLOAT_EQ(p.attributes[3], 50.0f);
}

TEST(MorakPlayer, ABuildingIsTestedAgainstItsCarrierAndPaysItsOwn) {
    MORAK_World world;
    Services services;
    start(world, services);
    MORAK_Player& p = *game_player(world, 1);
    p.master_types.resize(3);
    for (int i : {1, 2}) {
        static const std::vector<uint8_t> zeros(8192, 0);
        Byte_Reader r(zeros.data(), zeros.size());
        VOK_Memory_In in(r);
        auto b = std::make_unique<MORAK_Master_Building_Object>(in, VOK_Data_Tables{});
        b->id = static_cast<int16_t>(i);
        b->type_code = 80;
        for (MORAK_Cost& c : b->costs)
            c = {-1, 0, 0, 0};
        p.master_types[static_cast<size_t>(i)] = std::move(b);
    }
    auto* building = dynamic_cast<MORAK_Master_Building_Object*>(p.master_types[1].get());
    auto* carrier = dynamic_cast<MORAK_Master_Building_Object*>(p.master_types[2].get());
    building->costs[0] = {0, 100, 1, 0}; // pays 100 food
    carrier->costs[0] = {1, 300, 1, 0};  // tested against 300 carbon
    building->cost_carrier = 2;
    p.attributes[0] = 100;
    p.attributes[1] = 299;
    int failing = 0;
    EXPECT_FALSE(p.can_afford(1, &failing, 1.0f, 0, 0, 0));
    EXPECT_EQ(failing, 1);
    p.attributes[1] = 300;
    EXPECT_TRUE(p.pay_cost(1, 1.0f, 0));
    EXPECT_FLOAT_EQ(p.attributes[0], 0.0f);
    EXPECT_FLOAT_EQ(p.attributes[1], 300.0f);
    // The breakdown for the buttons: what the type pays.
    int16_t types[3];
    float amounts[3];
    const char* name = nullptr;
    // With 40 food the test still passes (against the carrier): the food entry is cut to the stock
    // and the shortfall is shown as nova in the first free entry.
    p.attributes[0] = 40;
    p.get_cost_breakdown(1, &name, types, amounts, 1.0f);
    EXPECT_EQ(types[0], 0);
    EXPECT_FLOAT_EQ(amounts[0], 40.0f);
    EXPECT_EQ(types[1], 3);
    EXPECT_FLOAT_EQ(amounts[1], 60.0f);
    EXPECT_EQ(types[2], -1);
    EXPECT_EQ(p.get_total_cost_of_type(1), 100);
    // Reserving and releasing the cost parts.
    p.reserve_cost(1, 0);
    EXPECT_FLOAT_EQ(p.reserved_amounts[0], 100.0f);
    p.release_cost(1, 0);
    EXPECT_FLOAT_EQ(p.reserved_amounts[0], 0.0f);
}

TEST(MorakPlayer, SlotsDrawOnceEachAndStayInTheirGroup) {
    MORAK_World world;
    Services services;
    start(world, services);
    MORAK_Player& p = *game_player(world, 1);
    // Slot durations: one draw each, within base .. base + range (slot 18: 916 .. 2918).
    for (int slot : {0, 8, 18, 19}) {
        VOK_Random::set_state(99);
        const int d = p.get_slot_duration(slot);
        EXPECT_EQ(VOK_Random::get_state(), after_draws(99, 1)) << slot;
        const int r = static_cast<int>((after_draws(99, 1) >> 16) & 0x7FFF);
        const int base[] = {810, 545, 1037, 373, 444, 486, 883, 527, 916, 243};
        const int range[] = {180, 118, 230, 82, 98, 108, 196, 116, 2002, 54};
        EXPECT_EQ(d, base[slot % 10] + r * range[slot % 10] / 32767) << slot;
    }
    EXPECT_EQ(p.get_slot_duration(20), -1);
    EXPECT_EQ(p.get_slot_duration(-1), -1);
    // Twenty takes hand out the ten slots of the group and then none; each take draws once.
    std::vector<int> taken;
    for (int i = 0; i < 11; ++i) {
        const uint32_t s = VOK_Random::get_state();
        taken.push_back(p.take_random_slot(nullptr));
        EXPECT_EQ(VOK_Random::get_state(), after_draws(s, 1));
    }
    EXPECT_EQ(taken.back(), -1);
    taken.pop_back();
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    p.mark_slot_done(3);
    p.mark_slot_done(25);
    EXPECT_EQ(p.finished_slots[3], 1);
}

namespace morak_player_tests {

// An object that answers with a unit AI of its own (an attacker must have one).
struct Unit : VOK_Static_Object {
    using VOK_Static_Object::VOK_Static_Object;
    std::unique_ptr<UnitAIModule> ai;
    UnitAIModule* get_unit_ai() const override { return ai.get(); }
};

// Types and objects a test places for a player.
struct Objects {
    std::vector<std::unique_ptr<VOK_Master_Static_Object>> types;
    VOK_Master_Static_Object* type(int16_t id, int16_t object_class) {
        types.push_back(world_test::make_type(id, object_class, "T"));
        types.back()->hit_points = 10; // alive through the updates
        return types.back().get();
    }
    Unit* unit(MORAK_World& w, int owner, VOK_Master_Static_Object* t, float x, float y, uint8_t state = 2) {
        auto* o = new Unit(t, w.get_player(owner), x, y, 0.0f, 0); // entered in the owner's list
        o->id = w.get_next_object_id();
        o->state = state;
        o->ai = std::make_unique<UnitAIModule>(o, 10);
        w.get_player(owner)->add_object(o, 0, 0);
        return o;
    }
};

} // namespace morak_player_tests

TEST(MorakPlayer, AttacksNearAnOpenAlertRefreshItAndOthersOpenTheirOwn) {
    struct Case {
        const char* what;
        int first_class, second_class;
        float dx, dy;
        size_t alerts;
        int sounds_15, sounds_16;
    };
    const Case cases[] = {
        {"two civilian attacks 9.9 apart", 58, 58, 9.9f, 9.9f, 1, 0, 1},
        {"two civilian attacks 10 apart", 58, 58, 10.0f, 10.0f, 2, 0, 2},
        {"military then civilian nearby: announced again", 1, 58, 2.0f, 0.0f, 1, 1, 1},
        {"civilian then military nearby: only refreshed", 58, 1, 2.0f, 0.0f, 1, 0, 1},
    };
    for (const Case& c : cases) {
        Objects o; // the types outlive the world's objects
        MORAK_World world;
        Services services;
        start(world, services);
        world.viewed_player = 1;
        auto* first = o.unit(world, 1, o.type(83, static_cast<int16_t>(c.first_class)), 5.0f, 5.0f);
        auto* second = o.unit(world, 1, o.type(84, static_cast<int16_t>(c.second_class)), 5.0f + c.dx, 5.0f + c.dy);
        auto* enemy = o.unit(world, 2, o.type(85, 4), 20.0f, 20.0f);
        MORAK_Player& p = *game_player(world, 1);
        p.handle_notification(first->id, 0, 513, static_cast<float>(enemy->id), 0, 0);
        world.tick_seconds = 1.0f;
        p.update(); // the first is announced
        p.handle_notification(second->id, 0, 513, static_cast<float>(enemy->id), 0, 0);
        p.update();
        EXPECT_EQ(p.get_alerts().size(), c.alerts) << c.what;
        EXPECT_EQ(services.count("interface sound 15 "), c.sounds_15) << c.what;
        EXPECT_EQ(services.count("interface sound 16 "), c.sounds_16) << c.what;
        // Fifteen seconds later the alerts are gone.
        for (int s = 0; s < 16; ++s)
            p.update();
        EXPECT_TRUE(p.get_alerts().empty()) << c.what;
    }
    // Alerts are for the local player only, and an attacker of class 60 or without a unit AI makes none.
    Objects o; // the types outlive the world's objects
    MORAK_World world;
    Services services;
    start(world, services);
    world.viewed_player = 2;
    auto* mine = o.unit(world, 1, o.type(83, 58), 5.0f, 5.0f);
    auto* enemy = o.unit(world, 2, o.type(85, 4), 20.0f, 20.0f);
    game_player(world, 1)->handle_notification(mine->id, 0, 513, static_cast<float>(enemy->id), 0, 0);
    EXPECT_TRUE(game_player(world, 1)->get_alerts().empty());
    world.viewed_player = 1;
    auto* gate_keeper = o.unit(world, 2, o.type(86, 60), 20.0f, 20.0f);
    game_player(world, 1)->handle_notification(mine->id, 0, 513, static_cast<float>(gate_keeper->id), 0, 0);
    enemy->ai.reset();
    game_player(world, 1)->handle_notification(mine->id, 0, 513, static_cast<float>(enemy->id), 0, 0);
    game_player(world, 1)->handle_notification(-5, 0, 513, static_cast<float>(enemy->id), 0, 0);
    EXPECT_TRUE(game_player(world, 1)->get_alerts().empty());
}

TEST(MorakPlayer, DefeatComesWhenNoObjectCountsAndTheHeirInherits) {
    struct Case {
        const char* what;
        int16_t master_id, object_class;
        uint8_t state;
        int commander_game;
        bool defeated;
    };
    const Case cases[] = {
        {"only a class 6 unit", 83, 6, 2, 0, true},
        {"a class 34 building under construction", 90, 34, 0, 0, false},
        {"a soldier", 74, 4, 2, 0, false},
        {"an exempt master id", 931, 4, 2, 0, true},
        {"a dying soldier", 74, 4, 3, 0, true},
        {"buildings but no commander", 74, 4, 2, 1, true},
    };
    for (const Case& c : cases) {
        Objects o; // the types outlive the world's objects
        MORAK_World world;
        Services services;
        services.commander_game = c.commander_game;
        start(world, services);
        o.unit(world, 1, o.type(c.master_id, c.object_class), 5.0f, 5.0f, c.state);
        MORAK_Player& p = *game_player(world, 1);
        p.victory.reset(); // the engine's conditions count only the game's units and buildings
        world.tick_seconds = 0.5f;
        p.update();
        EXPECT_EQ(p.game_status, 0) << c.what; // half a second: no check yet
        p.update();
        EXPECT_EQ(p.game_status, c.defeated ? 2 : 0) << c.what;
    }
    // The heir takes the resources and the objects of a kind above 1.
    Objects o; // the types outlive the world's objects
    MORAK_World world;
    Services services;
    start(world, services);
    auto* kind_2 = o.type(74, 4);
    kind_2->interface_kind = 2;
    auto* soldier = o.unit(world, 1, kind_2, 5.0f, 5.0f);
    o.unit(world, 1, o.type(75, 4), 6.0f, 6.0f);
    MORAK_Player& p = *game_player(world, 1);
    MORAK_Player& heir = *game_player(world, 2);
    heir.master_types.resize(75);
    heir.master_types[74] = kind_2->duplicate();
    p.heir = 2;
    p.attributes[0] = 30;
    p.attributes[9] = 4;
    heir.attributes[0] = 10;
    world.game_state = 0;
    p.set_game_status(2);
    EXPECT_FLOAT_EQ(heir.attributes[0], 40.0f);
    EXPECT_FLOAT_EQ(heir.attributes[9], 4.0f);
    EXPECT_FLOAT_EQ(p.attributes[0], 0.0f);
    EXPECT_EQ(soldier->owner, &heir);
    EXPECT_EQ(p.objects->count(), 1);
}

TEST(MorakPlayer, TheLossEventNamesWhoKilledMostOfTheLosersUnits) {
    MORAK_World world;
    Services services;
    start(world, services, 3);
    // Attribute 68 + n of a player counts its kills of player n's units.
    game_player(world, 2)->attributes[68 + 1] = 5;
    game_player(world, 3)->attributes[68 + 1] = 7;
    game_player(world, 3)->attributes[68 + 3] = 50; // its own number: not the loser's units
    MORAK_Player& p = *game_player(world, 1);
    p.set_game_status(2);
    EXPECT_EQ(p.loss_winner, 3);
    EXPECT_EQ(p.loss_value, 7);
}

TEST(MorakPlayer, AttributeEventsAndTheSharedAttribute196) {
    MORAK_World world;
    Services services;
    start(world, services);
    MORAK_Player& p = *game_player(world, 1);
    p.attributes[0] = 80;
    p.add_attribute(0, 50.0f, 1);
    EXPECT_EQ(services.count("event 128 1 0"), 1);
    EXPECT_FLOAT_EQ(p.attributes[166], 50.0f); // gathered
    p.add_attribute(0, 10.0f, 0);
    EXPECT_EQ(services.count("event 128 1 0"), 1);
    p.add_attribute(3, 10.0f, 0);
    p.add_attribute(3, 10.0f, 0);
    EXPECT_EQ(services.count("event 128 1 3"), 2);
    // 196: the first setter gives its value to every other player without one; afterwards nothing.
    p.set_attribute(196, 3.0f);
    EXPECT_FLOAT_EQ(game_player(world, 2)->attributes[196], 3.0f);
    EXPECT_FLOAT_EQ(game_player(world, 0)->attributes[196], 3.0f);
    game_player(world, 2)->set_attribute(196, 9.0f);
    EXPECT_FLOAT_EQ(game_player(world, 2)->attributes[196], 3.0f);
    EXPECT_FLOAT_EQ(p.attributes[196], 3.0f);
    EXPECT_EQ(services.count("event 148"), 1);
}

TEST(MorakPlayer, ProposalsNeedTheExpectedSequenceAndReachTheTarget) {
    MORAK_World world;
    Services services;
    start(world, services);
    world.viewed_player = 2;
    MORAK_Player& p = *game_player(world, 1);
    MORAK_Player& q = *game_player(world, 2);
    p.diplomacy_values[2] = 2;
    EXPECT_EQ(p.propose(2, 1, 0, 4, 0, 0, 0, 0, "x"), 0); // stale
    EXPECT_EQ(p.propose(2, 0, 0, 4, 0, 3, 9, -3, "Peace?"), 1);
    EXPECT_EQ(p.proposals[2].sequence, 1);
    const MORAK_Player::Proposal& copy = q.proposals[1];
    EXPECT_EQ(copy.state, 2);
    EXPECT_EQ(copy.diplomacy[0], 2);
    EXPECT_EQ(copy.diplomacy[1], 4);
    EXPECT_EQ(copy.treaty_c[0], 0); // the current value: no change proposed
    EXPECT_EQ(copy.value16, -3);
    EXPECT_STREQ(copy.text, "Peace?");
    EXPECT_EQ(services.count("interface sound 4 "), 1);
    // A long text keeps 99 characters; the sequence wraps from 255 to 0.
    p.proposals[2].sequence = 255;
    EXPECT_EQ(p.propose(2, 255, 1, 0, 0, 0, 0, 0, std::string(300, 'y').c_str()), 1);
    EXPECT_EQ(p.proposals[2].sequence, 0);
    EXPECT_EQ(std::strlen(q.proposals[1].text), 99u);
    EXPECT_EQ(q.proposals[1].state, 1);
    // A target that is no player of the world is refused.
    for (int t : {-1, 3, 8, 9, 300})
        EXPECT_EQ(p.propose(t, 0, 0, 0, 0, 0, 0, 0, nullptr), 0) << t;
    // Diplomacy values set the engine stance.
    p.set_diplomacy_value(2, 5);
    EXPECT_EQ(p.get_diplomacy_stance(2), 0);
    p.set_diplomacy_value(2, 3);
    EXPECT_EQ(p.get_diplomacy_stance(2), 1);
    p.set_diplomacy_value(2, 1);
    EXPECT_EQ(p.get_diplomacy_stance(2), 3);
}

// Python reads a player's saved block from the stream file with its own inflate and struct reader,
// item by item, and prints what it found; the player's members say what it must print.
TEST(MorakPlayer, PythonWalksTheSavedBlock) {
    if (std::system("python3 -c 'import zlib, struct' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
    MORAK_World world;
    Services services;
    start(world, services);
    MORAK_Player& p = *game_player(world, 1);
    fill_block(p);
    p.history.reset(); // the history's own block is walked by its own check
    const int fd = VOK_Save_Stream::create("player.sav", plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    ASSERT_GE(fd, 0);
    {
        VOK_Stream_Out out(fd);
        p.save(out);
    }
    ASSERT_EQ(VOK_Save_Stream::close(fd), 0);
    std::ostringstream expected;
    expected << "type 1 players " << world.player_count() << " name " << p.name << " attributes " << p.attributes.size()
             << "\n";
    expected << "reserved 11 14 12 13 15 16 0 18 19 0 21 value 5 accumulator 0.25\n";
    expected << "research " << p.get_research_state()->get_count() << "\n";
    expected << "timers 12.5 -1\n";
    for (int n = 0; n < 9; ++n) {
        const MORAK_Player::Proposal& r = p.proposals[n];
        expected << "player " << n << " " << int(p.diplomacy_values[n]) << " " << int(p.treaty_values_b[n]) << " "
                 << int(p.treaty_values_c[n]) << " seq " << int(r.sequence) << " from " << int(r.sender) << " time "
                 << r.game_time << " value " << r.value16 << " state " << int(r.state) << " text "
                 << std::strlen(r.text) << "\n";
    }
    expected << "heir 2 finished 3 taken 19\n";
    expected << "lot 250 pair 501 77 toggle 0 ai 100 42 gates 2 prepaid 9 no-building 1\n";
    expected << "words";
    for (int i = 0; i < 18; ++i)
        expected << " " << p.reserved_words[i];
    expected << "\ntree 1\nend\n";
    const char* script = R"PY(
import struct, zlib
d = zlib.decompress(open("player.sav", "rb").read(), -15)
pos = 0
def take(fmt):
    global pos
    v = struct.unpack_from("<" + fmt, d, pos)
    pos += struct.calcsize("<" + fmt)
    return v
def marker():
    (m,) = take("B")
    assert m == 11, (m, pos)
out = []
players = int(open("players.txt").read())
# The engine's block.
(ptype,) = take("B")
marker()
take("%dB" % players)
take("9i"); take("i"); take("B")
(l,) = take("h")
name = d[pos:pos + l - 1].decode(); pos += l
take("B"); (na,) = take("i"); take("B"); take("%df" % na)
marker()
take("ff"); (h,) = take("i"); take("%df" % (2 * max(h, 0)))
take("hh"); take("BBBB"); marker(); take("B"); marker()
take("ii"); take("1600h"); take("100h"); take("1600h"); take("100h"); take("4h")
take("iiiiifi"); take("12f"); take("8f"); take("ii"); take("B")
(s,) = take("i")
if s > 0:
    take("ii"); take("%di" % s)
marker()
out.append("type %d players %d name %s attributes %d" % (ptype, players, name, na))
# The game layer's block.
marker()
(t2,) = take("B"); assert t2 == ptype
a0, lone, a1, a2, ba = take("iiiiB")
b = take("iii"); (bb,) = take("B"); c = take("ii")
marker()
value, acc = take("if")
out.append("reserved %d %d %d %d %d %d %d %d %d %d %d value %d accumulator %g" % ((a0, lone, a1, a2, ba) + b + (bb,) + c + (value, acc)))
(has_research,) = take("B")
if has_research:
    marker()
    (count,) = take("h")
    for _ in range(count):
        take("fhhhhh")
    marker()
    out.append("research %d" % count)
marker()
(w0,) = take("i")
(has_history,) = take("B")
assert has_history == 0
marker()
t0, t1 = take("ff")
out.append("timers %g %g" % (t0, t1))
marker()
for n in range(9):
    dv, tb, tc = take("BBB")
    seq, sender, gtime, reply = take("BBiB")
    take("7B")
    (v16,) = take("i")
    (tl,) = take("B")
    assert tl < 100
    pos += tl
    (state,) = take("B")
    out.append("player %d %d %d %d seq %d from %d time %d value %d state %d text %d" % (n, dv, tb, tc, seq, sender, gtime, v16, state, tl))
(heir,) = take("h")
marker()
fin = take("20B"); tak = take("20B")
out.append("heir %d finished %s taken %s" % (heir, " ".join(str(i) for i, f in enumerate(fin) if f), " ".join(str(i) for i, f in enumerate(tak) if f)))
marker()
after_gates = take("7i")
lot, rf, p0, p1 = take("ifii")
toggle, ai0, ai1 = take("BBB")
gates, prepaid, nob = take("iii")
out.append("lot %d pair %d %d toggle %d ai %d %d gates %d prepaid %d no-building %d" % (lot, p0, p1, toggle, ai0, ai1, gates, prepaid, nob))
rest = take("8i") + take("9i")
words = [w0] + [0] * 17
for i, v in zip([1, 3, 4, 5, 6, 8, 2, 7], rest[:8]):
    words[i] = v
words[9:] = rest[8:]
out.append("words " + " ".join(str(v) for v in words))
(has_tree,) = take("B")
if has_tree:
    ages, buildings, units, researches = take("BBhB")
    assert (ages, buildings, units, researches) == (0, 0, 0, 0), "a tree with nodes"
    take("i")
out.append("tree %d" % has_tree)
marker()
if ptype == 3:
    (flag,) = take("i")
    assert flag == 0
marker()
assert pos == len(d), (pos, len(d))
out.append("end")
open("player.txt", "w").write("\n".join(out) + "\n")
)PY";
    std::ofstream("player_check.py") << script;
    std::ofstream("players.txt") << world.player_count();
    ASSERT_EQ(std::system("python3 player_check.py"), 0);
    std::ifstream f("player.txt");
    std::stringstream got;
    got << f.rdbuf();
    EXPECT_EQ(got.str(), expected.str());
}

TEST(MorakPlayer, ScenarioDataClampsTheCapAndRefusesNonFiniteValues) {
    MORAK_World world;
    Services services;
    start(world, services);
    MORAK_Player& p = *game_player(world, 1);
    const float values[][6] = {
        {100, 200, 300, 400, 5, 75},   // food, carbon, nova, metal, attribute 9, cap
        {1, 2, 3, 4, 5, 1000},         // the cap is cut to 250
        {1, 2, 3, 4, 5, 3},            // and raised to 25
        {1, 2, 3, 4, 5, NAN},          // refused
        {INFINITY, 2, 3, 4, 5, 75},    // refused
    };
    for (const auto& v : values) {
        const auto bytes = data_test::bytes_of([&](VOK_Data_Out& out) {
            for (float f : v)
                out.f32(f);
        });
        Byte_Reader r(bytes.data(), bytes.size());
        VOK_Memory_In in(r);
        p.attributes[21] = 9;
        const bool finite = std::isfinite(v[0]) && std::isfinite(v[5]);
        EXPECT_EQ(p.load_info_old(in, nullptr, 1.21f), finite) << v[5];
        if (!finite) continue;
        EXPECT_FLOAT_EQ(p.attributes[0], v[0]);
        EXPECT_FLOAT_EQ(p.attributes[3], v[2]);
        EXPECT_FLOAT_EQ(p.attributes[2], v[3]);
        EXPECT_FLOAT_EQ(p.attributes[32], std::clamp(v[5], 25.0f, 250.0f));
        EXPECT_FLOAT_EQ(p.attributes[21], 0.0f);
        ASSERT_NE(p.get_research_state(), nullptr);
        // What it wrote reads back.
        const auto again = data_test::bytes_of([&](VOK_Data_Out& out) { p.save_scenario_data(out); });
        EXPECT_EQ(again.size(), 24u);
    }
    // The scenario's stances give the diplomacy values.
    MORAK_Player& q = *game_player(world, 2);
    q.set_diplomacy_stance(1, 0);
    const auto info = data_test::bytes_of([&](VOK_Data_Out& out) { q.save_info(out); });
    Byte_Reader ir(info.data(), info.size());
    VOK_Memory_In iin(ir);
    q.diplomacy_values[1] = 0;
    ASSERT_TRUE(q.load_info(iin, nullptr, 1.21f));
    EXPECT_EQ(q.diplomacy_values[1], 4);
    // Too short a block is refused.
    const std::vector<uint8_t> short_block(20, 0);
    Byte_Reader r(short_block.data(), short_block.size());
    VOK_Memory_In in(r);
    EXPECT_FALSE(p.load_info_old(in, nullptr, 1.21f));
}

TEST(MorakPlayer, AgeAdvancesCompleteTheirResearchesInOrder) {
    MORAK_World world;
    Services services;
    world_test::fill_definitions(world);
    world.research_list = std::make_unique<VOK_Research_List>();
    world.research_list->records.resize(6);
    for (VOK_Research& rec : world.research_list->records)
        rec.research_time = 10; // nothing completes by itself
    world.tech_tree = std::make_unique<VOK_Tech_Tree_Data>(static_cast<const VOK_Tech_Tree_Data*>(nullptr), nullptr);
    world.services = &services;
    VOK_World_Settings settings;
    settings.map_width = settings.map_height = 40;
    settings.player_count = 2;
    ASSERT_NE(world.new_blank_map_game(settings, 7), 0);
    MORAK_Player& p = *game_player(world, 1);
    VOK_Player_Research& r = *p.get_research_state();
    p.attributes[59] = 1, p.attributes[60] = 2, p.attributes[61] = 3, p.attributes[63] = 4;
    p.attributes[99] = 7;
    p.advance_age(12345); // unknown code: nothing
    EXPECT_FLOAT_EQ(p.attributes[99], 7.0f);
    p.advance_age(61);
    EXPECT_EQ(r.get_state(1), VOK_Player_Research::done);
    EXPECT_EQ(r.get_state(2), VOK_Player_Research::done);
    EXPECT_EQ(r.get_state(3), VOK_Player_Research::done);
    EXPECT_NE(r.get_state(4), VOK_Player_Research::done);
    EXPECT_FLOAT_EQ(p.attributes[99], 0.0f);
    // Ids that name no research are ignored.
    p.attributes[63] = 5000;
    p.attributes[61] = NAN;
    p.advance_age(39);
    EXPECT_NE(r.get_state(4), VOK_Player_Research::done);
}

TEST(MorakPlayer, APlayerWithoutObjectsGetsAMainBuildingAndItsStartingUnits) {
    MORAK_World world;
    Services services;
    start(world, services);
    MORAK_Player& p = *game_player(world, 1);
    // Without a main building type nothing is placed and nothing is drawn.
    p.master_types.clear();
    uint32_t s = VOK_Random::get_state();
    p.after_new_game();
    EXPECT_EQ(VOK_Random::get_state(), s);
    EXPECT_EQ(p.objects->count(), 0);
    p.master_types.resize(300);
    for (int id : {109, 83, 293}) {
        static const std::vector<uint8_t> zeros(8192, 0);
        Byte_Reader r(zeros.data(), zeros.size());
        VOK_Memory_In in(r);
        auto type = std::make_unique<MORAK_Master_Combat_Object>(in, VOK_Data_Tables{});
        type->id = type->base_id = type->current_id = static_cast<int16_t>(id);
        type->type_code = 70;
        type->object_class = 4;
        type->hit_points = 10;
        type->size_x = type->size_y = 0.5f;
        type->size_z = 1.0f;
        p.master_types[static_cast<size_t>(id)] = std::move(type);
    }
    p.attributes[84] = 3;
    p.after_new_game();
    ASSERT_EQ(p.objects->count(), 4);
    const VOK_Static_Object* hall = p.objects->get(0);
    EXPECT_EQ(hall->get_master_id(), 109);
    EXPECT_EQ(hall->state, 2);
    for (int i = 1; i < 4; ++i) {
        const VOK_Static_Object* u = p.objects->get(i);
        EXPECT_TRUE(u->get_master_id() == 83 || u->get_master_id() == 293);
        EXPECT_LE(std::fabs(u->x - hall->x), 4.0f);
        EXPECT_LE(std::fabs(u->y - hall->y), 4.0f);
    }
    // The view goes to the building; a player with objects only moves its view.
    EXPECT_EQ(p.view_tile_x, static_cast<int16_t>(hall->x));
    p.after_new_game();
    EXPECT_EQ(p.objects->count(), 4);
    // A huge unit count is capped and each unit's spot search is bounded: the start ends, the units
    // that found no free spot left out.
    MORAK_Player& q = *game_player(world, 2);
    q.master_types = std::move(p.master_types);
    q.attributes[84] = 1e9f;
    q.after_new_game();
    EXPECT_GT(q.objects->count(), 4);
    EXPECT_LE(q.objects->count(), 1 + MORAK_Player::max_start_units);
}

TEST(MorakPlayer, ButtonListsHoldTheAvailableTypesOfAPlace) {
    data_test::Tables t;
    MORAK_World world;
    Services services;
    start(world, services);
    MORAK_Player& p = *game_player(world, 1);
    p.master_types.clear();
    p.master_types.resize(630);
    for (int i : {3, 7, 9, 621}) {
        p.master_types[static_cast<size_t>(i)] = unit_type(t);
        auto* u = dynamic_cast<MORAK_Master_Combat_Object*>(p.master_types[static_cast<size_t>(i)].get());
        u->train_location_id = 118;
        u->enabled = 1;
    }
    p.master_types[7]->enabled = 0;     // not available
    p.master_types[9]->disable_lock = 1; // disabled
    p.master_types[621]->enabled = 0;
    p.attributes[0] = 1000;
    p.attributes[2] = 1000;
    std::vector<MORAK_Player::Build_List_Record> list;
    p.get_build_list_info(list, 118);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].index, 3);
    EXPECT_EQ(list[0].cost_type[0], 0);
    EXPECT_FLOAT_EQ(list[0].cost_amount[0], 50.0f);
    EXPECT_EQ(list[1].index, 621); // listed once more while the player has neither 621 nor 109
    p.attributes[48] = 1;
    p.get_build_list_info(list, 118);
    EXPECT_EQ(list.size(), 1u);
    p.get_build_list_info(list, 5);
    EXPECT_TRUE(list.empty());
}

// Every player keeps five lists of the objects it has discovered. The tiles a player explores in a
// tick add the tracked objects standing there at the end of its update; another player's do not.
TEST(MorakPlayer, ExploredTilesFillTheDiscoveredObjectLists) {
    MORAK_World world;
    Services services;
    start(world, services, 2);
    for (int n = 0; n < world.player_count(); ++n) {
        const VOK_Player* q = world.get_player(n);
        ASSERT_NE(q->visible_object_lists, nullptr) << n;
        EXPECT_EQ(q->visible_object_lists->list_count(), MORAK_Player::visible_object_list_count);
    }
    morak_give_visible_maps(world, false);
    const int tree = add_unit_types(world, {31});
    VOK_Player* gaia = world.get_player(0);
    auto* tree_type = unit_type_of(*game_player(world, 0), tree);
    tree_type->track_visibility = 1;
    tree_type->visible_list_index = 4;
    VOK_Static_Object* t = gaia->make_object(tree, 12.5f, 12.5f, 0.0f);
    ASSERT_NE(t, nullptr);
    MORAK_Player& p = *game_player(world, 1);
    MORAK_Player& q = *game_player(world, 2);
    EXPECT_EQ(p.visible_object_lists->count(4), 0);
    p.visible_map->explore_rect(10, 10, 14, 14, 0);
    q.tile_changes.add(12, 12, true); // an edit reported to a player is no exploration
    p.update();
    q.update();
    ASSERT_EQ(p.visible_object_lists->count(4), 1);
    EXPECT_EQ(p.visible_object_lists->entries(4)[0].id, t->id);
    EXPECT_EQ(q.visible_object_lists->count(4), 0);

    // A file without a player's lists (written before the players kept them; the lists' presence byte
    // 0): the lists are made on load and filled, once the world stands, from the tiles the saved map
    // holds explored, and only once. A file with the lists keeps them as they were saved.
    const VOK_Static_Object* far = gaia->make_object(tree, 20.5f, 20.5f, 0.0f);
    ASSERT_NE(far, nullptr);
    q.visible_map->explore_rect(12, 12, 12, 12, 0);
    q.tile_changes.reset();
    auto reload = [&](MORAK_Player& who) {
        who.master_types.resize(size_t(tree)); // the civilization's own types
        const auto bytes = data_test::bytes_of([&](VOK_Data_Out& out) { who.save_master_objects(out); });
        Byte_Reader r(bytes.data(), bytes.size());
        VOK_Memory_In in(r);
        EXPECT_TRUE(who.load_master_objects(in, world.data_tables())) << in.message();
    };
    q.owned_visible_object_lists.reset();
    q.visible_object_lists = nullptr;
    reload(q);
    ASSERT_NE(q.visible_object_lists, nullptr);
    EXPECT_EQ(q.visible_object_lists->list_count(), MORAK_Player::visible_object_list_count);
    EXPECT_EQ(q.visible_object_lists->count(4), 0);
    for (int call = 1; call <= 2; ++call) {
        q.rediscover_explored_tiles();
        ASSERT_EQ(q.visible_object_lists->count(4), 1) << call;
        EXPECT_EQ(q.visible_object_lists->entries(4)[0].id, t->id);
    }
    reload(p);
    p.rediscover_explored_tiles();
    ASSERT_EQ(p.visible_object_lists->count(4), 1);
    EXPECT_EQ(p.visible_object_lists->entries(4)[0].id, t->id);
}
