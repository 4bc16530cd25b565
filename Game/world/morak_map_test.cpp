/*
 * Tests the game map on a small blank world: cliff strokes, flat-only terrain, deletion by level,
 * the script and numeric launches, and the script module's setup labels and land placement. A
 * fixture builds the world and its object types, and a second one swaps in a map whose script
 * module is a recorder, so launches can be watched without script files. Stub hooks stand in for
 * the game application: tests set the answers they return and read back what the map reported.
 * Fixed seeds make the drawn results repeat.
 */
#include "Game/world/morak_map.h"

#include "Engine/foundation/random.h"
#include "Engine/map/map_seed.h"
#include "Engine/world/world_test_support.h"
#include "Game/world/morak_map_generator.h"
#include "Game/world/morak_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Answers the map's questions from plain fields and records what it reports. The name and checksum
// start at values that the launch tests do not expect, so a report that never came would show.
struct Hooks : MORAK_Game_Services {
    int map_type = 0;
    std::string name = "unset";
    int32_t checksum = -1;
    int checksum_asks = 0;
    int get_map_type() const override { return map_type; }
    void set_rms_name(const char* n) override { name = n; }
    int32_t getRMSChecksum(const char*) const override {
        // The interface makes this a const call, so the counter is reached through a cast. That is
        // well defined because the fixture's hooks object is not itself const.
        ++const_cast<Hooks*>(this)->checksum_asks;
        return 1234;
    }
    void setFileChecksum(int32_t v) override { checksum = v; }
    int tech_level = 0;
    int get_starting_tech_level() const override { return tech_level; }
    int map_size = 0, team_placement = 1, game_type = 0, resources = 0;
    int get_map_size() const override { return map_size; }
    int get_team_placement_flag() const override { return team_placement; }
    int get_game_type() const override { return game_type; }
    int get_starting_resources() const override { return resources; }
};

// The world owns the map, and the raw pointer beside it is for the tests' convenience. An 18 x 18
// map gives 6 x 6 cliff cells, numbered 0 to 5 on each axis.
struct Game_Map : ::testing::Test {
    MORAK_World world;
    MORAK_Map* map = nullptr;
    Hooks hooks;

    void SetUp() override {
        world_test::fill_definitions(world);
        auto m = std::make_unique<MORAK_Map>();
        map = m.get();
        m->terrain_count = map_terrain_count;
        for (auto& t : m->terrains)
            t.enabled = 1;
        world.map = std::move(m);
        ASSERT_TRUE(world.new_blank_map_game(2, 18, 18, 1, 1));
        world.terrain_restrictions = {std::vector<float>(55, 1.0f)};
        map->set_game_hooks(&hooks);
        for (int p = 0; p <= 2; ++p) {
            VOK_Player* player = world.get_player(p);
            // Type ids index this vector directly, so it must reach past 273, the last cliff type.
            // Each player gets the types, the nature player 0 included, since that is the player
            // who owns the pieces.
            player->master_types.resize(300);
            for (int id = 264; id <= 273; ++id) {
                auto t = world_test::make_type(static_cast<int16_t>(id), 0, "Cliff");
                t->size_x = t->size_y = 1.0f;
                player->master_types[size_t(id)] = std::move(t);
            }
            player->master_types[20] = world_test::make_type(20, 0, "Tree");
            player->master_types[20]->size_x = player->master_types[20]->size_y = 0.5f;
        }
        VOK_Random::set_state(99);
    }
    // The piece of a cell as (type, facet), or (-1, -1).
    std::pair<int, int> piece(int cx, int cy) {
        const VOK_Static_Object* o = map->find_cliff_piece(cx, cy);
        return o ? std::pair<int, int>(o->get_master_id(), o->facet) : std::pair<int, int>(-1, -1);
    }
    int terrain(int x, int y) { return map->tile_at(x, y)->terrain; }
};

TEST_F(Game_Map, StraightCliffHasEndsAndARandomMiddle) {
    EXPECT_TRUE(map->paint_cliff_line(1, 1, 7, 1, 0, 0));
    // Tiles 1 to 7 of row 1 run through cells 0, 1 and 2. The first cell has a cliff only on its
    // edge towards cx + 1.
    EXPECT_EQ(piece(0, 0), std::make_pair(264, 16)); // edges (1, 0, 0, 0)
    const auto middle = piece(1, 0);
    EXPECT_EQ(middle.first, 264);
    // A straight piece has two pictures for the same edges and the choice is drawn, so either
    // facet is right.
    EXPECT_TRUE(middle.second == 4 || middle.second == 5) << middle.second;
    EXPECT_EQ(piece(2, 0), std::make_pair(264, 17)); // edges (0, 0, 1, 0)
    const VOK_Static_Object* end = map->find_cliff_piece(2, 0);
    // Cell 2 covers tiles 6 to 8, so its centre is 6 + 1.5 = 7.5 across and 1.5 down.
    EXPECT_FLOAT_EQ(end->x, 7.5f);
    EXPECT_FLOAT_EQ(end->y, 1.5f);
    EXPECT_EQ(end->owner, world.get_player(0));
    int e[4];
    // The edges are looked up from the piece's type and facet, so both straight pictures must give
    // the same four values.
    map->get_cliff_edges(map->find_cliff_piece(1, 0), e);
    EXPECT_EQ(std::vector<int>(e, e + 4), (std::vector<int>{1, 0, 1, 0}));

    // A second stroke from where the first ended goes on with the same cliff.
    EXPECT_TRUE(map->paint_cliff_line(7, 1, 10, 1, 0, 0));
    // Cell 2 was an end with facet 17. Once it is linked to cell 3 it has cliffs on two opposite
    // edges, so it is replaced by a straight piece and the end moves on to cell 3.
    EXPECT_EQ(piece(2, 0).first, 264);
    EXPECT_TRUE(piece(2, 0).second == 4 || piece(2, 0).second == 5);
    EXPECT_EQ(piece(3, 0), std::make_pair(264, 17));
}

TEST_F(Game_Map, TurningMakesABendAndErasingCutsTheNeighbours) {
    map->paint_cliff_line(1, 1, 4, 1, 0, 0);
    // The second stroke starts in the cell where the first ended and runs down into cell (1, 1),
    // so cell (1, 0) gains edge 1 beside its edge 2.
    map->paint_cliff_line(4, 1, 4, 4, 0, 0);
    EXPECT_EQ(piece(0, 0), std::make_pair(264, 16));
    EXPECT_EQ(piece(1, 0), std::make_pair(264, 15)); // edges (0, 1, 1, 0): the bend
    EXPECT_EQ(piece(1, 1), std::make_pair(264, 19)); // entered from above

    // Five cells along row 3 (cells 0..4 of row 1); erase the middle one.
    map->paint_cliff_line(1, 4, 13, 4, 0, 0);
    for (int cx = 1; cx <= 3; ++cx)
        EXPECT_EQ(piece(cx, 1).first, 264);
    // A stroke from a tile to itself handles one cell: tile 7 lies in cell 2, and the last
    // argument selects erasing.
    map->paint_cliff_line(7, 4, 7, 4, 0, 1);
    EXPECT_EQ(piece(2, 1).first, -1);
    EXPECT_EQ(piece(1, 1), std::make_pair(264, 17)); // its edge towards the gap cut: an end
    // Cell 3 loses its edge 2 and keeps edge 0, which is the same picture as the start of a
    // straight cliff.
    EXPECT_EQ(piece(3, 1), std::make_pair(264, 16));
    // An end piece next to an erased cell has no piece left.
    map->paint_cliff_line(13, 4, 13, 4, 0, 1);
    EXPECT_EQ(piece(4, 1).first, -1);
    // Cell 3 had only its edge towards cell 4 left. Cutting that leaves four zeros, for which the
    // table has no piece, so the cell ends up empty.
    EXPECT_EQ(piece(3, 1).first, -1);
}

TEST_F(Game_Map, CliffBrushIgnoresPointsOffTheMapAndRepeats) {
    // Integer division takes -1 / 3 to 0, so the point has to be refused by its tile and not by
    // its cell.
    EXPECT_FALSE(map->paint_cliff(-1, 4, 0, 0));
    EXPECT_TRUE(map->paint_cliff(17, 4, 0, 0)); // cell 5 has tiles 15..17: on the map
    // Tile (16, 5) is in cell (5, 1), as tile (17, 4) was, so the brush has nothing new to do and
    // returns false.
    EXPECT_FALSE(map->paint_cliff(16, 5, 0, 0)); // still the current cell
    // This moves the brush to cell (0, 0), the cell that tile (2, 2) in the next check also
    // belongs to.
    map->paint_cliff_line(0, 0, 0, 0, 0, 0);
    EXPECT_FALSE(map->paint_cliff(2, 2, 0, 0)); // same cell
    EXPECT_FALSE(map->paint_cliff(100000, 2, 0, 0));
    // Ends far off the map are accepted for a line, both when laying and when erasing, although a
    // single point out there is refused.
    EXPECT_TRUE(map->paint_cliff_line(-50000, -50000, 60000, 3, 0, 0));
    EXPECT_TRUE(map->paint_cliff_line(60000, 3, -50000, 40000, 0, 1));
    EXPECT_EQ(map->find_cliff_piece(-1, 0), nullptr);
    EXPECT_EQ(map->find_cliff_piece(6, 0), nullptr); // tiles 18..20 are off an 18-wide map
}

TEST_F(Game_Map, CliffPiecesClearTheGroundOfOtherOwners) {
    world.get_player(1)->make_object(20, 4.5f, 1.5f, 0.0f);
    VOK_Static_Object* own = world.get_player(0)->make_object(20, 4.6f, 1.6f, 0.0f);
    // The id is copied now so that the check after the stroke need not read through this pointer,
    // which would dangle if the tree had been deleted.
    const int32_t own_id = own->id;
    map->paint_cliff_line(1, 1, 7, 1, 0, 0);
    // Tile (4, 1) is the middle of cell (1, 0), where both trees stand. Player 1's tree must be
    // gone while player 0's, the nature player's, remains.
    const VOK_Tile* t = map->tile_at(4, 1);
    int trees = 0;
    for (int k = 0; k < t->object_count; ++k)
        if (t->objects[k]->get_master_id() == 20) {
            ++trees;
            EXPECT_EQ(t->objects[k]->id, own_id);
        }
    EXPECT_EQ(trees, 1);
}

TEST_F(Game_Map, FlatOnlyTerrainKeepsToLevelGround) {
    map->tile_at(5, 5)->slope_shape = 3;
    // Tile (6, 6) touches the sloped tile (5, 5) at a corner, and a corner neighbour is enough to
    // forbid flat-only terrain.
    EXPECT_FALSE(map->flat_only_allowed(6, 6));
    EXPECT_TRUE(map->flat_only_allowed(5, 5)); // its own shape is not looked at
    // The stroke reports success even though the tile it covers is refused, so the terrain has to
    // be checked separately.
    EXPECT_TRUE(map->paint_terrain(6, 6, 0, 1));
    EXPECT_EQ(terrain(6, 6), 0);
    EXPECT_TRUE(map->paint_terrain(6, 6, 0, 9)); // other terrains go anywhere
    EXPECT_EQ(terrain(6, 6), 9);
    // Far from the slope the same stroke does lay terrain 1.
    EXPECT_TRUE(map->paint_terrain(12, 12, 0, 1));
    EXPECT_EQ(terrain(12, 12), 1);

    // A tile of water left on a slope goes back to terrain 0.
    map->tile_at(6, 6)->terrain = 22;
    map->clear_sloped_flat_only(0, 0, 17, 17);
    EXPECT_EQ(terrain(6, 6), 0);
    EXPECT_EQ(terrain(12, 12), 1);
}

TEST_F(Game_Map, StripsPinchAndGrowEdges) {
    // This tile touches (12, 10), the end of the second strip, at a corner. The first strip on row
    // 8 is too far away to reach it.
    map->tile_at(13, 11)->terrain = 32;
    map->paint_terrain_line(3, 8, 12, 8, 1, 1);
    EXPECT_EQ(terrain(5, 8), 1);
    // The tiles on both sides of the strip become terrain 2, the edge of the flat-only group.
    EXPECT_EQ(terrain(5, 7), 2);
    EXPECT_EQ(terrain(5, 9), 2);
    map->paint_terrain_line(3, 10, 12, 10, 1, 1);
    EXPECT_EQ(terrain(5, 9), 1); // pinched between two flat-only rows
    EXPECT_EQ(terrain(5, 11), 2);
    EXPECT_EQ(terrain(5, 7), 2);
    EXPECT_EQ(terrain(13, 11), 37); // the 32 group's edge
    // The edge below the second strip lies on row 11 and does not spread down to row 13.
    EXPECT_EQ(terrain(5, 13), 0);
}

TEST_F(Game_Map, DryEdgeTilesReturnOnlyWhereFlatOnlyMayLie) {
    // The slope at (1, 1) touches (2, 2) but not (3, 3), which is why the two edge tiles end
    // differently.
    map->tile_at(1, 1)->slope_shape = 3;
    map->tile_at(2, 2)->terrain = 2;
    map->tile_at(3, 3)->terrain = 2;
    map->fix_flat_only_edges(0, 0, 9, 9, 1);
    EXPECT_EQ(terrain(2, 2), 2); // next to a slope: stays an edge tile
    EXPECT_EQ(terrain(3, 3), 1);
    map->tile_at(8, 8)->terrain = 2;
    // With terrain 0 as the last argument a stray edge tile goes back to bare ground, where the
    // call with 1 turned it into flat-only terrain.
    map->fix_flat_only_edges(0, 0, 9, 9, 0);
    EXPECT_EQ(terrain(8, 8), 0);
    map->fix_flat_only_edges(-40, -40, -30, -30, 0); // off the map: nothing
    // There is nothing to compare after these rectangles beyond an 18 x 18 map; the calls just
    // have to return.
    map->smooth_flat_only_rect(30, 30, 90, 90, 0, 1);
    map->clear_sloped_flat_only(30, 30, 90, 90);
}

TEST_F(Game_Map, DeletingByLevelTakesEveryMatchOnATile) {
    auto& types = world.get_player(1)->master_types;
    types[30] = world_test::make_type(30, 0, "Hut");
    // The type code is kept different from the type id, so a deletion that matched on the id would
    // fail the test.
    types[30]->type_code = 80;
    types[31] = world_test::make_type(31, 0, "Man");
    types[31]->type_code = 70;
    VOK_Player* p = world.get_player(1);
    p->make_object(30, 4.2f, 4.2f, 0.0f);
    p->make_object(30, 4.7f, 4.7f, 0.0f);
    p->make_object(31, 4.5f, 4.5f, 0.0f);
    p->make_object(30, 9.5f, 9.5f, 0.0f);
    // A rectangle includes both its corners, so equal corners mean one tile. Two matches share
    // that tile, so taking one out of its object list must not make the loop pass over the other.
    map->delete_level_objects(4, 4, 4, 4, 80);
    ASSERT_EQ(map->tile_at(4, 4)->object_count, 1);
    EXPECT_EQ(map->tile_at(4, 4)->objects[0]->get_master_id(), 31);
    map->delete_level_objects(-100, -100, 100, 100, 70);
    EXPECT_EQ(map->tile_at(4, 4)->object_count, 0);
    // Wholly off the map: the hut on tile (9, 9) must survive.
    map->delete_level_objects_clamped(20, 20, 90, 90, 80);
    EXPECT_EQ(map->tile_at(9, 9)->object_count, 1);
    // The corners come in reverse order and lie off the map, and the call still covers every tile
    // between them.
    map->delete_level_objects_clamped(90, 90, -5, -5, 80);
    EXPECT_EQ(map->tile_at(9, 9)->object_count, 0);
}

// Records what the launch made.
struct Launch_Map : MORAK_Map {
    int generated = 0;
    // The start value is -2 because -1 is a player count the world can really hold, as the
    // override test shows.
    int32_t players_seen = -2;
    std::string module_name;
    int module_resource = 0;
    std::unique_ptr<VOK_Random_Map_Script_Module> make_script_module(const char* name, int resource) override {
        module_name = name;
        module_resource = resource;
        struct Module : VOK_Random_Map_Script_Module {
            Launch_Map* owner;
            Module(const char* n, int r, Launch_Map* o) : VOK_Random_Map_Script_Module(n, r), owner(o) {}
            int generate(VOK_Map* m) override {
                ++owner->generated;
                // Read while the launch is running, because the override is undone before the
                // launch returns.
                owner->players_seen = m->world->option_player_count;
                // Terrain 5 marks a map whose script ran; a launch without a script leaves terrain
                // 0.
                m->fill(5, 1);
                return 1;
            }
        };
        return std::make_unique<Module>(name, resource, this);
    }
};

// Replaces the fixture's map with the recording one, so the base set-up has to run first to
// provide the world and the hooks.
struct Launching : Game_Map {
    Launch_Map* launch = nullptr;
    void SetUp() override {
        Game_Map::SetUp();
        auto m = std::make_unique<Launch_Map>();
        m->terrain_count = map_terrain_count;
        for (auto& t : m->terrains)
            t.enabled = 1;
        // The map is built outside the world here, so its link to the world is set by hand.
        m->world = &world;
        m->new_map(18, 18);
        m->set_game_hooks(&hooks);
        launch = m.get();
        world.map = std::move(m);
        // Moving the new map into the world destroys the one the base fixture made, so the
        // inherited pointer must be turned to the new map.
        map = launch;
        vok_map_seed.map_seed = 17;
    }
};

TEST_F(Launching, MapTypeChoosesTheBuiltInScript) {
    struct Case {
        int map_type;
        const char* script;
        int resource;
    };
    // The first five types have a built-in script. The last four are not in the launch table, so
    // they take the given name with .rms added and resource -1.
    const Case cases[] = {{9, "Desert.rms", 54201},    {15, "SpaceMass.rms", 54214}, {27, "TeamSpaceSatellites.rms", 54228},
                          {50, "orlin.rms", 55013},    {61, "BlindRandom.rms", 54229}, {28, "Mine.rms", -1},
                          {51, "Mine.rms", -1},        {34, "Mine.rms", -1},          {0, "Mine.rms", -1}};
    for (const Case& c : cases) {
        hooks.map_type = c.map_type;
        ASSERT_TRUE(launch->generate_script_map(-1, -1, "Mine", 0, 0));
        EXPECT_EQ(launch->module_name, c.script) << c.map_type;
        EXPECT_EQ(launch->module_resource, c.resource) << c.map_type;
        EXPECT_EQ(launch->launched_resource, c.resource);
        // The hooks are told the name that was passed in, even when a built-in script of another
        // name is launched.
        EXPECT_EQ(hooks.name, "Mine");
        EXPECT_EQ(hooks.checksum, 1234);
    }
    const char* script = nullptr;
    int resource = 0;
    EXPECT_FALSE(MORAK_Map::builtin_script(28, &script, &resource));
    EXPECT_TRUE(MORAK_Map::builtin_script(38, &script, &resource));
    EXPECT_STREQ(script, "Wirrak.rms");
    EXPECT_EQ(resource, 55001);
}

TEST_F(Launching, RefusedNamesReadNothingAndDrawTheSame) {
    VOK_Sim_Scope in_world(world.sim_context()); // the launch draws from the world's generator
    // Type 51 has no built-in script, so whether anything is generated depends on the name alone.
    hooks.map_type = 51;
    ASSERT_TRUE(launch->generate_script_map(-1, -1, "Good", 0, 0));
    // The generator state after an accepted launch is the reference: a refused name may neither
    // add a draw nor skip one, or later draws would differ.
    const uint32_t after_good = VOK_Random::get_state();
    EXPECT_EQ(terrain(3, 3), 5);
    // One character over the limit. At the limit the path is 7 + 248 + 4 = 259 characters, which
    // with the terminator fills 260 bytes.
    const std::string long_name(MORAK_Map::script_name_limit + 1, 'a');
    for (const char* bad : {"../secret", "a/b", "C:\\x", "..", "", long_name.c_str()}) {
        // The map and hooks are shared by the passes, so the records are reset; otherwise an
        // earlier launch's values could satisfy the checks.
        launch->generated = 0;
        hooks.checksum = -1;
        hooks.checksum_asks = 0;
        ASSERT_TRUE(launch->generate_script_map(-1, -1, bad, 0, 0));
        EXPECT_EQ(launch->generated, 0) << bad;
        EXPECT_EQ(hooks.checksum, 0);
        // The hook would have answered 1234. No question was asked, so the 0 comes from the launch
        // itself.
        EXPECT_EQ(hooks.checksum_asks, 0);
        EXPECT_EQ(hooks.name, "");
        EXPECT_EQ(terrain(3, 3), 0); // stays as the protocol made it
        EXPECT_EQ(VOK_Random::get_state(), after_good);
    }
    ASSERT_TRUE(launch->generate_script_map(-1, -1, nullptr, 0, 0));
    // A built-in script does not need the name.
    hooks.map_type = 9;
    ASSERT_TRUE(launch->generate_script_map(-1, -1, "../secret", 0, 0));
    // Resource 54201 belongs to map type 9, so the launch went ahead even though the refused name
    // still reports checksum 0.
    EXPECT_EQ(launch->module_resource, 54201);
    EXPECT_EQ(hooks.checksum, 0);
}

TEST_F(Launching, PlayerCountOverrideIsCappedAndRestored) {
    world.option_player_count = -1;
    struct Case {
        int override_count;
        int seen;
    };
    // The world has two players besides player 0, so 8 is cut to 2. Zero and negative overrides
    // change nothing, and the module sees the world's own -1.
    for (const Case& c : {Case{0, -1}, Case{1, 1}, Case{2, 2}, Case{8, 2}, Case{-3, -1}}) {
        ASSERT_TRUE(launch->generate_script_map(-1, -1, "Mine", 0, c.override_count));
        EXPECT_EQ(launch->players_seen, c.seen) << c.override_count;
        // The world's value must be back after each launch, or one override would leak into the
        // next game.
        EXPECT_EQ(world.option_player_count, -1);
    }
}

TEST_F(Game_Map, NumericMapsTakeTheSetupsStartingTechLevel) {
    // Records the object records the game's set-up leaves.
    struct Capture : MORAK_Random_Map_Generator {
        std::vector<std::pair<int, int>> numbers;
        void set_up_objects() override {
            MORAK_Random_Map_Generator::set_up_objects();
            // One generator serves both passes, so without this the second list would follow on
            // from the first.
            numbers.clear();
            for (int i = 0; i < object_block.record_count; ++i)
                numbers.emplace_back(object_block.records[i].type, object_block.records[i].number);
        }
    };
    auto g = std::make_unique<Capture>();
    VOK_Map_Definition d;
    d.fields[8] = 30;
    // Two records of 44 elements each, the second starting at 44. The third value of each array is
    // not copied, since the copying resumes with the fourth one at offset 12.
    d.objects.assign(88, 0);
    const int32_t worker[7] = {83, -1, 0, 1, 0, 3, 3}, main[7] = {109, -1, 0, 1, 0, 1, 3};
    std::memcpy(d.objects.data(), worker, 8);
    std::memcpy(d.objects.data() + 12, worker + 3, 16);
    std::memcpy(d.objects.data() + 44, main, 8);
    std::memcpy(d.objects.data() + 56, main + 3, 16);
    g->definitions.push_back(d);
    Capture* c = g.get();
    // The map uses the generator it holds, so installing the recorder here is enough for the
    // launch to go through it.
    map->generator = std::move(g);
    using Numbers = std::vector<std::pair<int, int>>;
    for (int level : {0, 1}) {
        hooks.tech_level = level;
        ASSERT_TRUE(map->generate_numeric_map(&world, 18, 18, 0, 2));
        // The definition has no land entries, so map type 0 adds no extra lands or resource
        // records and the list holds just these two. Level 1 cuts the workers from 3 to 1 and the
        // main building from 1 to 0.
        const Numbers want = level ? Numbers{{83, 1}, {109, 0}} : Numbers{{83, 3}, {109, 1}};
        EXPECT_EQ(c->numbers, want) << level;
    }
}

TEST(GameMapForms, TextFormFillsTheBrushAndTable) {
    // Neither file exists, and a map with its brush and piece table filled must still come back.
    auto map = MORAK_Map::MORAK_Map_from_text("no-such-border.txt", nullptr, "no-such-terrain.txt", 64, 32, 16,
                                              nullptr, 0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->cliff_cell_x, -1);
    EXPECT_EQ(map->cliff_entry_edge, -1);
    EXPECT_EQ(map->cliff_entry(0, 1, 0, 1).type_id, 264);
    EXPECT_EQ(map->cliff_entry(0, 1, 0, 1).alt_facet, 2);
    // Four zeros give index 85, the centre of the table, which holds no piece.
    EXPECT_EQ(map->cliff_entry(0, 0, 0, 0).type_id, -1);
    // An edge value of 2 would give index 128 + 85 = 213, inside the array but beyond 170, the
    // highest index that values of -1 to 1 reach.
    EXPECT_EQ(map->cliff_entry(2, 0, 0, 0).type_id, -1);
    int entries = 0;
    for (const MORAK_Cliff_Piece& p : map->cliff_pieces)
        entries += p.type_id >= 0;
    // Three values on four edges make 81 combinations, of which 20 have a piece.
    EXPECT_EQ(entries, 20);
}

// The game's script module defines the labels of the game setup and keeps water on flat ground.
TEST(MorakScriptModule, SetupLabelsAndFlatWater) {
    // Size 9 matches no size label, and game type 1 or a death match defines its own label in
    // place of a resources label. Resource values outside 0 to 3 fall under RESOURCES_OTHER.
    struct Case {
        int map_size, team_placement, game_type, resources;
        std::vector<std::string> labels;
    } cases[] = {
        {0, 1, 0, 0, {"MAP_TINY", "RESOURCES_LOW"}},
        {4, 1, 0, 1, {"MAP_HUGE", "RESOURCES_LOW"}},
        {5, 0, 0, 2, {"MAP_GIANT", "TEAMS_TOGETHER", "RESOURCES_MEDIUM"}},
        {2, 1, 0, 3, {"MAP_MEDIUM", "RESOURCES_HIGH"}},
        {3, 1, 0, 4, {"MAP_LARGE", "RESOURCES_OTHER"}},
        {3, 1, 0, -1, {"MAP_LARGE", "RESOURCES_OTHER"}},
        {1, 1, 1, 2, {"MAP_SMALL", "COMMANDER_GAME"}},
        {9, 1, VOK_Random_Map_Setup::death_match_type, 2, {"DEATH_MATCH"}},
    };
    for (const Case& c : cases) {
        struct Module : MORAK_Random_Map_Script_Module {
            Module() : MORAK_Random_Map_Script_Module("x", -1) {}
            std::string language_text(int) const override { return {}; }
        } m;
        m.setup.map_size = c.map_size;
        m.setup.team_placement = c.team_placement;
        m.setup.game_type = c.game_type;
        m.setup.resources = c.resources;
        m.register_commands();
        size_t labels = 0;
        // Counting the labels catches extra ones and the lookups below catch absent ones, so
        // together they pin down the exact set.
        for (const auto& [name, k] : m.keywords())
            labels += k.kind == keyword_label;
        EXPECT_EQ(labels, c.labels.size()) << c.map_size;
        for (const std::string& l : c.labels)
            EXPECT_NE(m.find_keyword(l), nullptr) << l;
        // The text is parsed after the commands are registered, because the parser needs the
        // keywords. Record 0 is terrain 1 and must be flat only; record 1 is terrain 10 and must
        // not.
        m.parse_text("s.rms", "constant WATER 1 constant FOREST 10 <terrain> patch WATER patch FOREST");
        EXPECT_EQ(m.terrain_block.records[0].flat_only, 1);
        EXPECT_EQ(m.terrain_block.records[1].flat_only, 0);
    }
}

// The game setup reaches the script the game's map runs: the labels it tests, the teams' places and
// the custom map type, under which the script's includes read nothing.
TEST_F(Game_Map, TheNewGamesSettingsReachTheScript) {
    struct Module : MORAK_Random_Map_Script_Module {
        Module() : MORAK_Random_Map_Script_Module("main.rms", -1) {}
        std::vector<std::string> labels, reads;
        std::string language_text(int) const override { return {}; }
        void register_commands() override {
            MORAK_Random_Map_Script_Module::register_commands();
            // Copied at registration, which is when the setup's labels are defined, so constants
            // from the script text cannot get in.
            for (const auto& [name, k] : keywords())
                if (k.kind == keyword_label) labels.push_back(name);
        }
        bool read_script_file(const std::string& name, bool, std::string& text) override {
            reads.push_back(name);
            // The main script consists of one include, so the list of reads shows whether that
            // include was followed.
            text = name == "main.rms" ? "include extra.rms" : "";
            return true;
        }
        // With no resource to be had, the module must go to the script file.
        bool read_script_resource(int, std::string&) override { return false; }
    };
    hooks.map_type = VOK_Random_Map_Setup::custom_map_type;
    hooks.map_size = 3, hooks.team_placement = 0, hooks.resources = 2;
    // Stance 0 makes player 2 an ally of player 1, which the setup must carry over to the script.
    world.get_player(1)->set_diplomacy_stance(2, 0);
    VOK_Sim_Scope in_world(world.sim_context());
    Module m;
    ASSERT_EQ(m.generate(map), 1);
    EXPECT_EQ(m.setup.map_size, 3);
    EXPECT_EQ(m.setup.map_type, VOK_Random_Map_Setup::custom_map_type);
    EXPECT_EQ(m.setup.team_placement, 0);
    EXPECT_EQ(m.setup.resources, 2);
    // Player 0 is counted along with players 1 and 2.
    EXPECT_EQ(m.setup.player_count, 3);
    EXPECT_TRUE(m.setup.is_ally(1, 2));
    // Sorted so that the comparison does not depend on the order in which the keywords are listed.
    std::sort(m.labels.begin(), m.labels.end());
    EXPECT_EQ(m.labels, (std::vector<std::string>{"MAP_LARGE", "RESOURCES_MEDIUM", "TEAMS_TOGETHER"}));
    EXPECT_EQ(m.reads, (std::vector<std::string>{"main.rms"}));
    // A game of another type: its labels, and the script's include is read.
    hooks.map_type = 9;
    hooks.map_size = 0, hooks.team_placement = 1, hooks.game_type = VOK_Random_Map_Setup::death_match_type;
    hooks.resources = 3;
    // A fresh module, so the labels and reads recorded by the first run do not mix with these.
    Module d;
    ASSERT_EQ(d.generate(map), 1);
    std::sort(d.labels.begin(), d.labels.end());
    EXPECT_EQ(d.labels, (std::vector<std::string>{"DEATH_MATCH", "MAP_TINY"}));
    EXPECT_EQ(d.reads, (std::vector<std::string>{"main.rms", "extra.rms"}));
}

TEST(MorakScriptModule, TeamsTogetherPutAlliesSideBySide) {
    // Eight players in four teams of two: with the teams-together setup allies take neighbouring
    // places on the outline, so each player's ally is one of its two nearest lands, on every seed.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        struct Module : MORAK_Random_Map_Script_Module {
            Module() : MORAK_Random_Map_Script_Module("x", -1) {}
            std::string language_text(int) const override { return {}; }
        };
        auto m = std::make_unique<Module>();
        VOK_Map grid;
        grid.terrain_count = map_terrain_count;
        grid.new_map(200, 200);
        m->set_map(&grid);
        // Nine counts player 0 as well as the eight who get lands.
        m->setup.player_count = 9;
        m->setup.team_placement = 0;
        auto ally = [&](int p, int q) { m->setup.ally[p][q] = m->setup.ally[q][p] = 1; };
        // Allies are four apart in number, so seating the players in number order would put them
        // on opposite sides and fail the check.
        ally(1, 5), ally(2, 6), ally(3, 7), ally(4, 8);
        m->reset_parameters();
        m->register_commands();
        m->parse_text("s.rms", "<lands> player_lands { start_size 4 }");
        // The seed is set right before the pass that places the lands, so each round differs only
        // by its seed.
        VOK_Random::set_state(seed);
        m->post_pass();
        for (int i = 0; i < 8; ++i) {
            const auto& a = m->land_block.lands[i];
            std::vector<std::pair<int64_t, int>> by_distance;
            for (int k = 0; k < 8; ++k) {
                const auto& b = m->land_block.lands[k];
                const int64_t d = int64_t(a.x - b.x) * (a.x - b.x) + int64_t(a.y - b.y) * (a.y - b.y);
                // Lands and land points share their index, which is how a land is traced to its
                // player. Squared distances are enough for sorting.
                if (k != i) by_distance.push_back({d, m->land_points[k].player});
            }
            std::sort(by_distance.begin(), by_distance.end());
            // The formula inverts the pairing both ways: player 1 gives 4 % 8 + 1 = 5, player 5
            // gives 8 % 8 + 1 = 1 and player 8 gives 11 % 8 + 1 = 4.
            const int p = m->land_points[i].player, partner = (p + 3) % 8 + 1;
            // A land on the outline has a neighbour on either side and the ally may be on either
            // one, so the two nearest lands are tried.
            EXPECT_TRUE(by_distance[0].second == partner || by_distance[1].second == partner)
                << "seed " << seed << " player " << p;
        }
    }
}

} // namespace
