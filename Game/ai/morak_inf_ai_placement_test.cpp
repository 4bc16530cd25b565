// Building and dock placement and the gather-site choice of the information module, on a small
// blank-map world: sites in the right order, blocked tiles never chosen, no site found, a search
// resumed under a spent time budget ending where an unbroken one does.
#include "Game/ai/morak_inf_ai_module.h"

#include "Engine/data/data_io.h"
#include "Engine/data/data_test_support.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/sim_context.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/world_settings.h"
#include "Engine/world/world_test_support.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/units/building_test_support.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"
#include "Platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace morak_inf_ai_placement_tests {

constexpr int side = 24;

// A 24 x 24 blank map of three players; player 2 is a computer player with one civilian and the map
// explored.
struct Place_Game {
    std::vector<std::unique_ptr<VOK_Master_Static_Object>> types;
    MORAK_World world;
    VOK_Static_Object* civilian = nullptr;

    explicit Place_Game(int size = side) {
        world_test::fill_definitions(world);
        VOK_World_Settings settings;
        settings.map_width = settings.map_height = static_cast<int16_t>(size);
        settings.player_count = 3;
        EXPECT_TRUE(world.new_blank_map_game(settings, 5));
        world.game_state = 0;
        for (int i = 1; i <= 3; ++i)
            player(i)->start_computer_player(i == 2, "b", "c", "r");
        player(2)->set_diplomacy_stance(1, 3);
        info().read_map_size();
        info().placement_budget_ms = 0;
        MORAK_Player* me = player(2);
        if (!me->visible_map) {
            me->owned_visible_map = std::make_unique<VOK_Player_Visible_Map>(world.map.get(), me);
            me->visible_map = me->owned_visible_map.get();
        }
        me->visible_map->explore_all();
        player(2)->master_types.resize(700);
        civilian = add(2, own_type(83, 58, 0.2f), 3.5f, 20.5f);
        info().object_gained(civilian);
        // No drop-distance limits.
        for (int n : {233, 234, 235, 236, 237, 238})
            ai().tactical.set_strategic_number(n, -1);
    }
    MORAK_Player* player(int n) { return dynamic_cast<MORAK_Player*>(world.get_player(n)); }
    MORAK_PlayerAI& ai() { return *player(2)->playerAI; }
    MORAK_InfAIModule& info() { return ai().information; }
    VOK_Master_Static_Object* type(int16_t id, int16_t object_class, float radius = 0.5f) {
        types.push_back(world_test::make_type(id, object_class, "t"));
        types.back()->size_x = types.back()->size_y = radius;
        return types.back().get();
    }
    // A type the computer player has (its placement test and categories read it).
    VOK_Master_Static_Object* own_type(int16_t id, int16_t object_class, float radius = 0.5f) {
        auto t = world_test::make_type(id, object_class, "t");
        t->size_x = t->size_y = radius;
        auto& slot = player(2)->master_types[static_cast<size_t>(id)];
        slot = std::move(t);
        return slot.get();
    }
    VOK_Static_Object* add(int owner, VOK_Master_Static_Object* t, float x, float y) {
        return world_test::add_object(world, world.get_player(owner), t, x, y);
    }
    void set_terrain(int x0, int y0, int x1, int y1, uint8_t terrain) {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                world.map->tile_at(x, y)->terrain = terrain;
    }
    // A search without a plan item: the result and the recorded site.
    int place(int type, float size, int min_d, int max_d, int cx, int cy, MORAK_Placement_State& st, int& x,
              int& y) {
        std::unique_ptr<VOK_Construction_Item> item;
        const int r = info().find_building_site(nullptr, -1, type, size, "b", min_d, max_d, cx, cy, st,
                                                timeGetTime(), &item);
        x = st.best_x;
        y = st.best_y;
        return r;
    }
};

uint32_t stepped_now = 0;
uint32_t stepped_clock() {
    return stepped_now++;
}

} // namespace morak_inf_ai_placement_tests
using namespace morak_inf_ai_placement_tests;

// Sites by the painted grid: an open field takes the centre; a carbon camp goes beside the trees,
// the nearest of the equal sums to the centre; a tile under a building is never chosen; the
// recorded site is a planned placement record.
TEST(MorakInfAIPlacement, ChoosesSitesByTheGrid) {
    Place_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_InfAIModule& m = g.info();
    g.own_type(500, 3);
    g.own_type(562, 6);
    MORAK_Placement_State st;
    int x = -1, y = -1;
    ASSERT_EQ(m.first_civilian(), g.civilian);
    // Open field, category 5: every sum equal, so the distance to the centre decides, and squared
    // distances within 1 of each other a coin flip: the site lies within 1 of the centre on each axis.
    ASSERT_EQ(g.place(500, 1.0f, 0, 5, 12, 12, st, x, y), MORAK_InfAIModule::site_recorded);
    EXPECT_LE((x - 12) * (x - 12) + (y - 12) * (y - 12), 2);
    EXPECT_EQ(st.best_score, 9 * 60);
    EXPECT_EQ(m.placement_records()[0].type, 500);
    EXPECT_EQ(m.placement_records()[0].x, x);
    EXPECT_EQ(m.placement_records()[0].state, 0);
    EXPECT_EQ(st.continuing, 0);

    // A carbon site at (18, 12): the camp's best sums (657) lie in the tree's first ring; of those
    // column 16 is nearest to the centre (rows 11..13 differ by at most 1 in squared distance).
    VOK_Static_Object* tree = g.add(0, g.type(600, 31), 18.5f, 12.5f);
    m.add_site(tree);
    ASSERT_EQ(g.place(562, 1.0f, 0, 8, 12, 12, st, x, y), MORAK_InfAIModule::site_recorded);
    EXPECT_EQ(x, 16);
    EXPECT_LE(std::abs(y - 12), 1);
    EXPECT_EQ(st.best_score, 657);
    EXPECT_EQ(g.info().placement_grid().get_value(18, 12), 255);

    // An own building on the centre: its footprint is blocked, so the site moves off it.
    VOK_Static_Object* hut = g.add(2, g.own_type(501, 6, 1.0f), 12.0f, 12.0f);
    m.object_gained(hut);
    ASSERT_EQ(g.place(500, 1.0f, 0, 5, 12, 12, st, x, y), MORAK_InfAIModule::site_recorded);
    EXPECT_TRUE(x < 10 || x > 13 || y < 10 || y > 13) << x << "," << y;
}

// A recent fight the player suffered lowers the cells within 4 of it by 16: the search takes a corner
// of its window, as far from the fight as it can; an old fight lowers nothing.
TEST(MorakInfAIPlacement, RecentFightsLowerTheirSurroundings) {
    Place_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_InfAIModule& m = g.info();
    g.own_type(500, 6);
    g.world.world_time = 400000;
    m.record_point_event(0, 12, 12, 1, 2, 0, 0, 390000, -1);
    MORAK_Placement_State st;
    int x = -1, y = -1;
    ASSERT_EQ(g.place(500, 1.0f, 0, 5, 12, 12, st, x, y), MORAK_InfAIModule::site_recorded);
    EXPECT_EQ(std::abs(x - 12), 5);
    EXPECT_EQ(std::abs(y - 12), 5);
    EXPECT_EQ(st.best_score, 8 * 60 + 44);
    EXPECT_EQ(g.info().placement_grid().get_value(8, 8), 44);
    EXPECT_EQ(g.info().placement_grid().get_value(7, 8), 60);
    g.world.world_time = 700000;
    ASSERT_EQ(g.place(500, 1.0f, 0, 5, 12, 12, st, x, y), MORAK_InfAIModule::site_recorded);
    EXPECT_EQ(st.best_score, 9 * 60);
}

// A forward building goes near the target player's town: 15 tiles from its building toward the own
// centre, in a window of 20, never on the enemy building or within its sight + 2.
TEST(MorakInfAIPlacement, ForwardBuildingsGoNearTheTarget) {
    Place_Game g(48);
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_InfAIModule& m = g.info();
    g.own_type(500, 6);
    VOK_Static_Object* keep = g.add(1, g.type(700, 6, 1.0f), 40.0f, 40.0f);
    m.write_seen_record(keep->id, 700, 6, 40, 40, 0, 1, 100, 0, 0, 0.0f, 0.0f, 0.0f, keep);
    ASSERT_GT(m.get_building_count(1), 0);
    VOK_Construction_Item plan;
    plan.type = 500;
    plan.size_x = plan.size_y = 1.0f;
    plan.forward = 1;
    MORAK_Placement_State st;
    std::unique_ptr<VOK_Construction_Item> item;
    // The civilian at (3, 20) is the centre: 37 and 20 tiles away, toward it by 15 is (26, 32).
    ASSERT_EQ(m.find_building_site(&plan, -1, 0, 0.0f, nullptr, 0, 0, 0, 0, st, timeGetTime(), &item),
              MORAK_InfAIModule::site_item);
    EXPECT_EQ(st.target_player, 1);
    EXPECT_EQ(st.centre_x, 26);
    EXPECT_EQ(st.centre_y, 32);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->forward, 1);
    EXPECT_LE(std::abs(item->x - 26.5f), 1.0f);
    EXPECT_LE(std::abs(item->y - 32.5f), 1.0f);
    EXPECT_EQ(g.info().placement_grid().get_value(37, 37), 255);
    EXPECT_EQ(g.info().placement_grid().get_value(36, 36), 60);
    // Without a remembered building of the target far enough away: none.
    keep->x = keep->y = 12.0f;
    m.write_seen_record(keep->id, 700, 6, 12, 12, 0, 1, 100, 0, 0, 0.0f, 0.0f, 0.0f, keep);
    EXPECT_EQ(m.find_building_site(&plan, -1, 0, 0.0f, nullptr, 0, 0, 0, 0, st, timeGetTime(), &item),
              MORAK_InfAIModule::site_none);
}

// An enemy tower blocks its footprint widened by its attack range; in a normal search a rectangle
// reaching off the map blocks nothing.
TEST(MorakInfAIPlacement, EnemyTowersBlockTheirRange) {
    Place_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_InfAIModule& m = g.info();
    g.own_type(500, 6);
    MORAK_Player* enemy = g.player(1);
    if (enemy->master_types.size() < 100) enemy->master_types.resize(100);
    auto tower_type = building_test::building_type(79, 6, 0.5f, 10, 100);
    tower_type->max_range = 4.0f;
    enemy->master_types[79] = std::move(tower_type);
    VOK_Static_Object* tower = enemy->make_object(79, 12.5f, 12.5f, 0.0f, 1);
    ASSERT_NE(tower, nullptr);
    tower->state = 2;
    m.write_seen_record(tower->id, 79, 6, 12, 12, 0, 1, 100, 0, 0, 0.0f, 0.0f, 4.0f, tower);
    MORAK_Placement_State st;
    int x = -1, y = -1;
    ASSERT_EQ(g.place(500, 1.0f, 0, 8, 12, 12, st, x, y), MORAK_InfAIModule::site_recorded);
    const VOK_Byte_Map& grid = g.info().placement_grid();
    EXPECT_EQ(grid.get_value(8, 8), 255);
    EXPECT_EQ(grid.get_value(16, 16), 255);
    EXPECT_EQ(grid.get_value(17, 12), 60);
    EXPECT_TRUE(x < 7 || x > 17 || y < 7 || y > 17) << x << "," << y;
    // Near the edge the same rectangle reaches off the map: nothing around the tower is blocked.
    tower->x = tower->y = 2.5f;
    ASSERT_EQ(g.place(500, 1.0f, 0, 8, 12, 12, st, x, y), MORAK_InfAIModule::site_recorded);
    EXPECT_EQ(grid.get_value(3, 3), 60);
}

// With a plan item: a planned record of the type is taken at once and marked placed; otherwise the
// distances come from the category (a tower fails at once when the town's minimum size is not below
// its maximum); the item stands at the tile's centre for an odd size. The construction module's
// request goes the same way.
TEST(MorakInfAIPlacement, PlanItemsTakePlannedRecordsAndCategoryDistances) {
    Place_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_InfAIModule& m = g.info();
    g.own_type(500, 6);
    g.own_type(79, 6);
    g.ai().tactical.set_strategic_number(73, 3);
    g.ai().tactical.set_strategic_number(74, 6);
    VOK_Construction_Item plan;
    plan.type = 500;
    plan.name = "hall";
    plan.size_x = plan.size_y = 1.0f;
    m.set_placement_record(500, 9, 15, 0);
    MORAK_Placement_State st;
    std::unique_ptr<VOK_Construction_Item> item;
    ASSERT_EQ(m.find_building_site(&plan, -1, 0, 0.0f, nullptr, 0, 0, 0, 0, st, timeGetTime(), &item),
              MORAK_InfAIModule::site_item);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->x, 9.5f);
    EXPECT_EQ(item->y, 15.5f);
    EXPECT_EQ(item->name, "hall");
    EXPECT_EQ(m.placement_records()[0].state, 1);
    // No planned record left: a search around the civilian at (3, 20), within 6.
    ASSERT_EQ(m.find_building_site(&plan, -1, 0, 0.0f, nullptr, 0, 0, 0, 0, st, timeGetTime(), &item),
              MORAK_InfAIModule::site_item);
    ASSERT_NE(item, nullptr);
    EXPECT_LE(std::abs(item->x - 3.5f), 6.0f);
    EXPECT_LE(std::abs(item->y - 20.5f), 6.0f);
    EXPECT_EQ(item->x - static_cast<float>(static_cast<int>(item->x)), 0.5f);
    // A tower with the town's minimum at its maximum.
    g.ai().tactical.set_strategic_number(73, 6);
    plan.type = 79;
    EXPECT_EQ(m.find_building_site(&plan, -1, 0, 0.0f, nullptr, 0, 0, 0, 0, st, timeGetTime(), &item),
              MORAK_InfAIModule::site_none);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(st.continuing, 0);
    // The construction module's request: an even size stands on the tile corner, where a building
    // of that footprint can be placed.
    VOK_Master_Static_Object* hall = g.own_type(500, 6, 1.0f);
    hall->clearance_x = hall->clearance_y = 1.0f;
    VOK_Build_List_Item wanted;
    wanted.type = 500;
    wanted.name = "hall";
    wanted.size_x = wanted.size_y = 2.0f;
    MORAK_Placement_State request;
    ASSERT_EQ(g.ai().construction.place_item(wanted, -1, request, timeGetTime(), &item),
              MORAK_InfAIModule::site_item);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->x, static_cast<float>(static_cast<int>(item->x)));
    EXPECT_EQ(item->size_x, 2.0f);
}

// Water blocks every candidate it touches; a single land patch is the only site; no land at all,
// no civilian or a minimum not below the maximum: no site.
TEST(MorakInfAIPlacement, BlockedTilesAreNeverChosen) {
    Place_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    g.own_type(500, 3);
    MORAK_Placement_State st;
    int x = -1, y = -1;
    g.set_terrain(0, 0, side - 1, side - 1, 1);
    g.set_terrain(6, 7, 8, 9, 0); // 3 x 3 of land: with its margin only (7, 8) fits
    EXPECT_EQ(g.place(500, 1.0f, 0, 10, 10, 10, st, x, y), MORAK_InfAIModule::site_recorded);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    g.set_terrain(6, 7, 8, 9, 1);
    EXPECT_EQ(g.place(500, 1.0f, 0, 10, 10, 10, st, x, y), MORAK_InfAIModule::site_none);
    EXPECT_EQ(st.continuing, 0);
    g.set_terrain(0, 0, side - 1, side - 1, 0);
    // Footprints (with their margin) that would leave the map are never proposed.
    EXPECT_EQ(g.place(500, 3.0f, 0, 3, 0, 0, st, x, y), MORAK_InfAIModule::site_recorded);
    EXPECT_GE(x, 2);
    EXPECT_GE(y, 2);
    // A site failed before is passed over.
    g.info().set_placement_record(500, 12, 12, 2);
    EXPECT_EQ(g.place(500, 1.0f, 0, 1, 12, 12, st, x, y), MORAK_InfAIModule::site_recorded);
    EXPECT_FALSE(x == 12 && y == 12);
    const struct {
        const char* what;
        int type;
        float size;
        int min_d, max_d;
    } refused[] = {
        {"minimum not below maximum", 500, 1.0f, 5, 5},
        {"a type the player lacks", 650, 1.0f, 0, 5},
        {"a negative type", -3, 1.0f, 0, 5},
        {"size 0", 500, 0.0f, 0, 5},
        {"a size past any building", 500, 1e9f, 0, 5},
    };
    for (const auto& c : refused)
        EXPECT_EQ(g.place(c.type, c.size, c.min_d, c.max_d, 10, 10, st, x, y), MORAK_InfAIModule::site_none)
            << c.what;
    // Without civilians the search fails before it paints anything.
    g.civilian->state = 7;
    g.info().placement_grid().fill(7);
    EXPECT_EQ(g.place(500, 1.0f, 0, 5, 10, 10, st, x, y), MORAK_InfAIModule::site_none);
    EXPECT_EQ(g.info().placement_grid().get_value(10, 10), 7);
}

// A search that runs out of time at every step resumes where it stopped and ends on the same site
// with the same draws as one that never stops; a search whose grid another search repainted starts
// again.
TEST(MorakInfAIPlacement, ResumedSearchEqualsUnbrokenOne) {
    Place_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_InfAIModule& m = g.info();
    g.own_type(562, 6);
    g.own_type(500, 3);
    for (int i = 0; i < 6; ++i)
        m.add_site(g.add(0, g.type(static_cast<int16_t>(600 + i), 31), 15.5f + static_cast<float>(i % 3),
                         8.5f + static_cast<float>(i / 3) * 6.0f));
    g.ai().tactical.set_strategic_number(168, 7);
    MORAK_Placement_State st;
    int x = -1, y = -1;
    VOK_Random::set_state(1234);
    ASSERT_EQ(g.place(562, 1.0f, 0, 9, 11, 11, st, x, y), MORAK_InfAIModule::site_recorded);
    const int unbroken_x = x, unbroken_y = y;
    const uint32_t unbroken_draws = VOK_Random::get_state();

    VOK_Random::set_state(1234);
    plat_set_clock(stepped_clock);
    m.placement_budget_ms = 1;
    MORAK_Placement_State resumed;
    int calls = 0, r = 0;
    do {
        r = g.place(562, 1.0f, 0, 9, 11, 11, resumed, x, y);
        ++calls;
    } while (r == MORAK_InfAIModule::site_none && resumed.continuing && calls < 1000);
    EXPECT_EQ(r, MORAK_InfAIModule::site_recorded);
    EXPECT_GT(calls, 20);
    EXPECT_EQ(x, unbroken_x);
    EXPECT_EQ(y, unbroken_y);
    EXPECT_EQ(VOK_Random::get_state(), unbroken_draws);

    // Interrupted, then another search paints the grid: the first starts over and still agrees.
    MORAK_Placement_State first, other;
    VOK_Random::set_state(99);
    EXPECT_EQ(g.place(562, 1.0f, 0, 9, 11, 11, first, x, y), MORAK_InfAIModule::site_none);
    EXPECT_EQ(first.continuing, 1);
    m.placement_budget_ms = 0;
    EXPECT_EQ(g.place(500, 1.0f, 0, 4, 4, 4, other, x, y), MORAK_InfAIModule::site_recorded);
    EXPECT_EQ(m.find_building_site(nullptr, -1, -1, 0.0f, nullptr, 0, 0, 0, 0, first, timeGetTime(), nullptr),
              MORAK_InfAIModule::site_recorded); // the search's own values, not the call's
    x = first.best_x, y = first.best_y;
    EXPECT_EQ(x, unbroken_x);
    EXPECT_EQ(y, unbroken_y);
    plat_set_clock(nullptr);
}

// A search stopped half-way, saved with the grid it painted and loaded over another search's
// painting, ends on the unbroken search's site with its draws; each world has its own grid. Saved
// searches the scan could not have reached are refused, as is every cut of the block.
TEST(MorakInfAIPlacement, SavedSearchInProgressEndsAlike) {
    Place_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_InfAIModule& m = g.info();
    g.own_type(562, 6);
    g.own_type(500, 3);
    for (int i = 0; i < 4; ++i)
        m.add_site(g.add(0, g.type(static_cast<int16_t>(600 + i), 31), 15.5f + static_cast<float>(i % 2),
                         8.5f + static_cast<float>(i / 2) * 6.0f));
    MORAK_Placement_State st;
    int x = -1, y = -1;
    VOK_Random::set_state(77);
    ASSERT_EQ(g.place(562, 1.0f, 0, 9, 11, 11, st, x, y), MORAK_InfAIModule::site_recorded);
    const int unbroken_x = x, unbroken_y = y;
    const uint32_t unbroken_draws = VOK_Random::get_state();

    VOK_Random::set_state(77);
    plat_set_clock(stepped_clock);
    m.placement_budget_ms = 1;
    MORAK_Placement_State half;
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(g.place(562, 1.0f, 0, 9, 11, 11, half, x, y), MORAK_InfAIModule::site_none);
    ASSERT_EQ(half.continuing, 1);
    const std::vector<uint8_t> state =
        data_test::bytes_of([&](VOK_Data_Out& out) { save_placement_state(out, half); });
    const std::vector<uint8_t> grid =
        data_test::bytes_of([&](VOK_Data_Out& out) { m.placement_grid().save(out); });
    const uint32_t draws = VOK_Random::get_state();
    // Another search repaints the grid meanwhile.
    m.placement_budget_ms = 0;
    MORAK_Placement_State other;
    EXPECT_EQ(g.place(500, 1.0f, 0, 4, 4, 4, other, x, y), MORAK_InfAIModule::site_recorded);
    VOK_Random::set_state(draws);

    // The load: the state, then the grid back as the newest painting.
    MORAK_Placement_State loaded;
    {
        Byte_Reader r(state.data(), state.size());
        VOK_Memory_In in(r);
        ASSERT_TRUE(load_placement_state(in, loaded));
        Byte_Reader gr(grid.data(), grid.size());
        VOK_Memory_In gin(gr);
        ASSERT_TRUE(m.placement_grid().load(gin));
        loaded.grid_stamp = ++m.shared_placement().painting;
    }
    EXPECT_EQ(data_test::bytes_of([&](VOK_Data_Out& out) { save_placement_state(out, loaded); }), state);
    m.placement_budget_ms = 1;
    int r = 0, calls = 0;
    do {
        r = g.place(562, 1.0f, 0, 9, 11, 11, loaded, x, y);
    } while (r == MORAK_InfAIModule::site_none && loaded.continuing && ++calls < 1000);
    plat_set_clock(nullptr);
    EXPECT_EQ(r, MORAK_InfAIModule::site_recorded);
    EXPECT_EQ(x, unbroken_x);
    EXPECT_EQ(y, unbroken_y);
    EXPECT_EQ(VOK_Random::get_state(), unbroken_draws);

    Place_Game second;
    EXPECT_NE(&second.info().placement_grid(), &m.placement_grid());

    // Refusals, by field offset: type 0, size 4, the name's length 8 and its one byte ("b"), so the
    // fields after it start at 13.
    ASSERT_EQ(half.name, "b");
    auto refused = [&](size_t offset, const void* value, size_t n) {
        std::vector<uint8_t> v = state;
        std::memcpy(v.data() + offset, value, n);
        Byte_Reader rr(v.data(), v.size());
        VOK_Memory_In in(rr);
        MORAK_Placement_State s;
        return !load_placement_state(in, s);
    };
    const size_t after_name = 13, plan_name = after_name + 7 * 4 + 4;
    const size_t outer = plan_name + 4 + half.plan_item.name.size() + 6 * 4 + 4 + 5 * 4, pass = outer + 8 * 4;
    const float nan = std::numeric_limits<float>::quiet_NaN(), huge = 1e9f;
    const int32_t name_long = 256, continuing_2 = 2, off_grid = 255, negative = -1, pass_6 = 6;
    EXPECT_TRUE(refused(4, &nan, 4)) << "size not a number";
    EXPECT_TRUE(refused(4, &huge, 4)) << "size past any building";
    EXPECT_TRUE(refused(8, &name_long, 4)) << "name of 256";
    EXPECT_TRUE(refused(after_name + 4, &continuing_2, 4)) << "continuing 2";
    EXPECT_TRUE(refused(outer + 8, &off_grid, 4)) << "outer corner off the grid";
    EXPECT_TRUE(refused(outer + 16, &negative, 4)) << "inner corner off the grid";
    EXPECT_TRUE(refused(pass, &pass_6, 4)) << "pass 6";
    EXPECT_TRUE(refused(after_name + 20, &off_grid, 4)) << "column past the scan";
    for (size_t cut = 0; cut < state.size(); ++cut) {
        Byte_Reader rr(state.data(), cut);
        VOK_Memory_In in(rr);
        MORAK_Placement_State s;
        EXPECT_FALSE(load_placement_state(in, s)) << cut;
    }
}

// Wall segments: a side neighbour of the last segment continuing the direction of the two before it
// scores 27 times its grid sum when that runs across the line from the town centre to the last
// segment, 9 times when it runs along it.
TEST(MorakInfAIPlacement, WallSegmentsFollowTheirLine) {
    Place_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    g.own_type(72, 27);
    MORAK_Placement_State st;
    int x = -1, y = -1;
    // Two segments laid where only one tile is land each time: (10, 6), then (11, 6).
    auto lay = [&](int lx, int ly) {
        g.set_terrain(0, 0, side - 1, side - 1, 1);
        g.set_terrain(lx, ly, lx, ly, 0);
        ASSERT_EQ(g.place(72, 1.0f, 0, 7, 10, 10, st, x, y), MORAK_InfAIModule::site_recorded);
        ASSERT_EQ(x, lx);
        ASSERT_EQ(y, ly);
        g.set_terrain(0, 0, side - 1, side - 1, 0);
    };
    lay(10, 6);
    lay(11, 6);
    // From the centre (10, 10) the last segment lies farther in y: going on east runs across.
    ASSERT_EQ(g.place(72, 1.0f, 0, 7, 10, 10, st, x, y), MORAK_InfAIModule::site_recorded);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(st.best_score, 27 * 60);
    // Going on south from (10, 6) and (10, 7) runs along the line: 9 times.
    lay(10, 6);
    lay(10, 7);
    ASSERT_EQ(g.place(72, 1.0f, 0, 7, 10, 10, st, x, y), MORAK_InfAIModule::site_recorded);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(st.best_score, 9 * 60);
}

// Docks: only on a water tile beside the shore terrain, nearest the point; none without water.
TEST(MorakInfAIPlacement, DocksStandAtTheWaterEdge) {
    Place_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    g.own_type(13, 22);
    VOK_Construction_Item plan;
    plan.type = 45;
    plan.name = "dock";
    plan.size_x = plan.size_y = 3.0f;
    EXPECT_EQ(g.info().find_dock_site(plan, 10, 10), nullptr);
    g.set_terrain(0, 0, 7, side - 1, 1); // water on the west
    g.set_terrain(8, 0, 8, side - 1, 2); // the shore
    auto dock = g.info().find_dock_site(plan, 12, 10);
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->x, 7.5f);
    EXPECT_EQ(dock->y, 10.5f);
    EXPECT_EQ(dock->type, 45);
    EXPECT_EQ(dock->size_x, 3.0f);
    // A tile already planned or placed for a building is passed over; a failed or cleared one is not.
    for (int state : {0, 1}) {
        SCOPED_TRACE(state);
        g.info().set_placement_record(45, 7, 10, state);
        dock = g.info().find_dock_site(plan, 12, 10);
        ASSERT_NE(dock, nullptr);
        EXPECT_NE(std::make_pair(dock->x, dock->y), std::make_pair(7.5f, 10.5f));
        EXPECT_EQ(dock->x, 7.5f);
        EXPECT_EQ(std::abs(dock->y - 10.5f), 1.0f);
    }
    g.info().set_placement_record(45, 7, 10, 2);
    dock = g.info().find_dock_site(plan, 12, 10);
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->y, 10.5f);
}

// Gather sites: held, in danger, excluded and gone sites are skipped; the nearest drop distance
// wins; times chosen grows, saturating at 255; no site left: -1.
TEST(MorakInfAIPlacement, GatherSiteChoice) {
    Place_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_InfAIModule& m = g.info();
    g.world.world_time = 100000;
    VOK_Static_Object* camp = g.add(2, g.own_type(562, 6), 4.5f, 4.5f);
    m.object_gained(camp);
    VOK_Static_Object* worker = g.add(2, g.type(84, 58), 10.5f, 10.5f);
    VOK_Static_Object* near_tree = g.add(0, g.type(601, 31), 6.5f, 4.5f); // 2 from the camp
    VOK_Static_Object* mid_tree = g.add(0, g.type(602, 31), 9.5f, 4.5f);  // 5
    VOK_Static_Object* far_tree = g.add(0, g.type(603, 31), 15.5f, 4.5f); // 11
    for (VOK_Static_Object* t : {far_tree, near_tree, mid_tree}) {
        t->resource_amount = 100.0f;
        m.add_site(t);
    }
    int x = -1, y = -1;
    int32_t drop = -2;
    EXPECT_EQ(m.find_gather_site(1, worker, &x, &y, &drop, nullptr, 0), near_tree->id);
    EXPECT_EQ(x, 6);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(drop, camp->id);
    EXPECT_EQ(m.site(1, 1)->times_chosen, 1);
    // A hold of 2 skips the site for two searches.
    m.set_site_hold(1, near_tree->id, 2);
    EXPECT_EQ(m.find_gather_site(1, worker, &x, &y, &drop, nullptr, 0), mid_tree->id);
    EXPECT_EQ(m.find_gather_site(1, worker, &x, &y, &drop, nullptr, 0), mid_tree->id);
    EXPECT_EQ(m.find_gather_site(1, worker, &x, &y, &drop, nullptr, 0), near_tree->id);
    // Excluded ids, then danger within the last minute.
    const int32_t excluded[] = {near_tree->id, 12345};
    EXPECT_EQ(m.find_gather_site(1, worker, &x, &y, &drop, excluded, 2), mid_tree->id);
    g.world.world_time = 200000;
    VOK_Static_Object* raider = g.add(1, g.type(176, 12), 7.0f, 6.0f);
    VOK_Static_Object* hurt = g.add(2, g.type(85, 58), 8.5f, 4.5f);
    m.note_site_attack(hurt->id, raider->id); // near and mid within 6 tiles
    EXPECT_EQ(m.find_gather_site(1, worker, &x, &y, &drop, nullptr, 0), far_tree->id);
    g.world.world_time = 260000;
    EXPECT_EQ(m.find_gather_site(1, worker, &x, &y, &drop, nullptr, 0), near_tree->id);
    // A drop distance above the limit is skipped.
    g.ai().tactical.set_strategic_number(233, 4);
    EXPECT_EQ(m.find_gather_site(1, worker, &x, &y, &drop, nullptr, 0), near_tree->id);
    g.ai().tactical.set_strategic_number(233, 1);
    EXPECT_EQ(m.find_gather_site(1, worker, &x, &y, &drop, nullptr, 0), -1);
    g.ai().tactical.set_strategic_number(233, -1);
    // A site whose object is gone is marked and never chosen again.
    g.world.remove_object(near_tree->id);
    for (int i = 0; i < 300; ++i)
        m.find_gather_site(1, worker, &x, &y, &drop, nullptr, 0);
    EXPECT_EQ(m.site(1, 1)->gone, 1);
    EXPECT_EQ(m.site(1, 2)->times_chosen, 255);
    // A site whose resource is used up still stands but is gone for the search, also when it grows
    // again.
    mid_tree->resource_amount = 0.0f;
    EXPECT_EQ(m.find_gather_site(1, worker, &x, &y, &drop, nullptr, 0), far_tree->id);
    EXPECT_EQ(m.site(1, 2)->gone, 1);
    mid_tree->resource_amount = 50.0f;
    EXPECT_EQ(m.find_gather_site(1, worker, &x, &y, &drop, nullptr, 0), far_tree->id);
    // Deliveries: carbon to the camp; metal has no drop site here.
    worker->resource_type = 1;
    EXPECT_EQ(m.nearest_drop_site(worker), camp);
    worker->resource_type = 2;
    EXPECT_EQ(m.nearest_drop_site(worker), nullptr);
    // Bad input: a kind outside 0..3 or no gatherer.
    EXPECT_EQ(m.find_gather_site(4, worker, &x, &y, &drop, nullptr, 0), -1);
    EXPECT_EQ(m.find_gather_site(1, nullptr, &x, &y, &drop, nullptr, 0), -1);
    EXPECT_EQ(m.find_gather_site(0, worker, &x, &y, &drop, nullptr, 0), -1); // no food site
}

// Power: a building of a type that needs power counts as unpowered while it stands outside every
// powered area of its owner; drop sites and types without the need never count. A power source
// placed by the computer player goes to the unpowered building, not to the powered one as far away.
// Where no power source can cover a tile for the player (no radius of its own nor of a player that
// counts it an ally), nothing waits for power: no count, and the types keep category 5.
TEST(MorakInfAIPlacement, UnpoweredBuildingsAreCountedOutsideTheOwnersPoweredArea) {
    Place_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_InfAIModule& m = g.info();
    MORAK_Player* me = g.player(2);
    me->set_attribute(18, 3.0f);
    // 101 needs power, 68 (a drop site) too, 70 does not; 12 is the power source.
    VOK_Master_Static_Object* range = g.own_type(101, 18);
    VOK_Master_Static_Object* mill = g.own_type(68, 18);
    VOK_Master_Static_Object* house = g.own_type(70, 18);
    g.own_type(12, 18);
    ASSERT_TRUE(range->needs_ai_clearance());
    ASSERT_FALSE(house->needs_ai_clearance());
    EXPECT_EQ(MORAK_InfAIModule::get_placement_category(101, 1), 16);
    // The powered area: x 3..10 of rows 9..15, as the world marks it around an own power source.
    auto power = [&](uint8_t bit) {
        for (int y = 9; y <= 15; ++y)
            for (int x = 3; x <= 10; ++x)
                g.world.map->tile_at(x, y)->area_mask = bit;
    };
    power(static_cast<uint8_t>(1u << 1));
    // Buildings on the map's tiles, which carry the areas.
    auto build = [&](VOK_Master_Static_Object* t, float x, float y) {
        VOK_Static_Object* o = g.add(2, t, x, y);
        o->set_position(x, y, 0.0f);
        m.object_gained(o);
        return o;
    };
    build(range, 8.5f, 12.5f); // nearer the centre than the unpowered one
    build(range, 17.5f, 12.5f);
    build(mill, 17.5f, 4.5f);
    build(house, 17.5f, 19.5f);
    m.update();
    EXPECT_EQ(m.unpowered_building_count(), 1);
    EXPECT_EQ(m.powered_area_value(), 1000);
    // Another player's area powers nothing of this player.
    power(static_cast<uint8_t>(1u << 2));
    m.update();
    EXPECT_EQ(m.unpowered_building_count(), 2);

    // Radii: the player's own, class 61's, an ally's; below 1 or an enemy's cover nothing for it.
    // The area marked for player 3 powers player 2's nearer range while player 3 counts it an ally.
    struct Case {
        const char* what;
        float own18, own30, ally18, enemy18;
        bool ally;
        int needs, unpowered;
    };
    const Case cases[] = {
        {"own power radius", 3.0f, 0.0f, 0.0f, 0.0f, false, 1, 2},
        {"own class-61 radius", 0.0f, 1.0f, 0.0f, 0.0f, false, 1, 2},
        {"radii below 1", 0.99f, 0.5f, 0.0f, 0.0f, false, 0, 0},
        {"the ally's radius and area", 0.0f, 0.0f, 2.0f, 0.0f, true, 1, 1},
        {"a player not counting it an ally", 0.0f, 0.0f, 2.0f, 0.0f, false, 0, 0},
        {"the enemy's radius", 0.0f, 0.0f, 0.0f, 4.0f, false, 0, 0},
    };
    for (const Case& c : cases) {
        me->set_attribute(18, c.own18);
        me->set_attribute(30, c.own30);
        g.player(3)->set_attribute(18, c.ally18);
        g.player(3)->set_diplomacy_stance(2, c.ally ? 0 : 3);
        g.player(1)->set_attribute(18, c.enemy18);
        g.player(1)->set_diplomacy_stance(2, 3);
        m.update();
        EXPECT_EQ(m.unpowered_building_count(), c.unpowered) << c.what;
        EXPECT_EQ(m.needs_power(range), c.needs) << c.what;
        EXPECT_EQ(MORAK_InfAIModule::get_placement_category(101, m.needs_power(range)), c.needs ? 16 : 5)
            << c.what;
        EXPECT_EQ(m.needs_power(house), 0) << c.what;
    }
    g.player(3)->set_attribute(18, 0.0f);
    g.player(3)->set_diplomacy_stance(2, 3);
    me->set_attribute(30, 0.0f);
    me->set_attribute(18, 3.0f);

    power(static_cast<uint8_t>(1u << 1));
    m.update();
    ASSERT_EQ(m.unpowered_building_count(), 1);
    MORAK_Placement_State st;
    int x = -1, y = -1;
    VOK_Random::set_state(5);
    ASSERT_EQ(g.place(12, 1.0f, 0, 9, 12, 12, st, x, y), MORAK_InfAIModule::site_recorded);
    EXPECT_GE(x, 14) << x << "," << y;
    EXPECT_LE(std::abs(y - 12), 3) << x << "," << y;
}

// A dock of an active plan stands at the shore nearest the plan's origin (not the town's search) and
// joins the placed positions; water without a shore gives status 5 and no site.
TEST(MorakInfAIPlacement, PlanDocksNearTheOrigin) {
    Place_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    g.own_type(13, 22);
    MORAK_Con_AI& con = g.ai().construction;
    con.VOK_ConAIModule::load_plan("no-such-folder/harbour.cty", side, side, 0.0f, 0.0f, 0.0f);
    con.set_origin(side, side, 12.5f, 4.5f, 0.0f);
    ASSERT_TRUE(con.is_active());
    VOK_Build_List_Item dock;
    dock.type = 45;
    dock.name = "dock";
    dock.size_x = dock.size_y = 3.0f;
    MORAK_Placement_State st;
    std::unique_ptr<VOK_Construction_Item> site;
    EXPECT_EQ(con.place_item(dock, -1, st, timeGetTime(), &site), MORAK_InfAIModule::site_none);
    EXPECT_EQ(site, nullptr);
    EXPECT_EQ(con.placement_status, 5);
    EXPECT_TRUE(con.placed_items().empty());
    g.set_terrain(0, 0, 7, side - 1, 1); // water on the west
    g.set_terrain(8, 0, 8, side - 1, 2); // the shore
    ASSERT_EQ(con.place_item(dock, -1, st, timeGetTime(), &site), MORAK_InfAIModule::site_item);
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->x, 7.5f);
    EXPECT_EQ(site->y, 4.5f); // level with the origin; the civilian stands at y 20
    EXPECT_EQ(site->type, 45);
    EXPECT_EQ(con.placement_status, 0);
    ASSERT_EQ(con.placed_items().size(), 1u);
    EXPECT_EQ(con.placed_items()[0].x, 7.5f);
    EXPECT_EQ(con.placed_items()[0].y, 4.5f);
    EXPECT_EQ(con.placed_items()[0].type, 45);
}

// Without a city plan a dock still goes to the shore nearest the first main building (the origin),
// not to a site of the land search.
TEST(MorakInfAIPlacement, DocksWithoutPlanStandAtTheShore) {
    Place_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    g.own_type(13, 22);
    MORAK_Con_AI& con = g.ai().construction;
    g.set_terrain(0, 0, 7, side - 1, 1); // water on the west
    g.set_terrain(8, 0, 8, side - 1, 2); // the shore
    VOK_Build_List_Item dock;
    dock.type = 45;
    dock.name = "dock";
    dock.size_x = dock.size_y = 3.0f;
    MORAK_Placement_State st;
    std::unique_ptr<VOK_Construction_Item> site;
    con.set_origin(side, side, 12.5f, 20.5f, 0.0f);
    ASSERT_FALSE(con.is_active());
    ASSERT_EQ(con.place_item(dock, -1, st, timeGetTime(), &site), MORAK_InfAIModule::site_item);
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->x, 7.5f);
    EXPECT_EQ(site->y, 20.5f);
    EXPECT_EQ(con.placement_status, 0);
    ASSERT_EQ(con.placed_items().size(), 1u);
}

// The tiles of a wall line: x and y step together toward their ends, the end tile counted; the walk
// stops once either passes its end; unexplored tiles and tiles a wall may still take are counted
// apart, a tile off the map in neither.
TEST(MorakInfAIPlacement, WallLineTiles) {
    Place_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    VOK_Master_Static_Object* wall = g.own_type(72, 27);
    MORAK_Player* me = g.player(2);
    me->visible_map->set_all(255);
    me->visible_map->explore_rect(0, 0, side - 1, 9, 1); // rows 10 and below unexplored
    struct Case {
        int x0, y0, x1, y1, unexplored, missing;
    };
    const Case cases[] = {
        {2, 2, 6, 2, 0, 5},     // along a row: 5 tiles
        {6, 6, 3, 3, 0, 4},     // backward on the diagonal
        {2, 5, 4, 9, 0, 3},     // x reaches its end first: (2, 5), (3, 6), (4, 7)
        {12, 12, 12, 12, 1, 0}, // one unexplored tile
        {15, 7, 15, 12, 3, 3},  // along a column into the dark: rows 7-9 explored, 10-12 not
        {20, 3, 25, 3, 0, 4},   // off the map's edge: (24, 3) and (25, 3) counted in neither
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1);
        int u = -7, m = -7;
        g.ai().construction.count_line_tiles(wall, c.x0, c.y0, c.x1, c.y1, &u, &m);
        EXPECT_EQ(u, c.unexplored);
        EXPECT_EQ(m, c.missing);
    }
    // The module's counter reads the owner's wall type; without one nothing is counted.
    int u = -1, m = -1;
    MORAK_Con_AI::count_wall_tiles(&g.ai().construction, 2, 2, 6, 2, &u, &m);
    EXPECT_EQ(u, 0);
    EXPECT_EQ(m, 5);
    me->master_types[72].reset();
    MORAK_Con_AI::count_wall_tiles(&g.ai().construction, 2, 2, 6, 2, &u, &m);
    EXPECT_EQ(u, 0);
    EXPECT_EQ(m, 0);
}
