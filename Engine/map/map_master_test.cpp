/*
 * Exercises object placement, the drawing of a tile's objects and terrain changes on a small map
 * with real world, player and map objects. The fixture seats two players, opens the terrains
 * except terrain 1, and gives player 1 its own visibility map; its place() helper turns the long
 * can_place call into a result code. Drawing is observed through an object subclass that records
 * the view and draw list at the moment it is drawn. Objects built on the stack have to leave their
 * tile before the test ends, while those handed to set_tile_terrain live on the heap because the
 * map may delete them.
 */
#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/graphics/color_remap.h"
#include "Engine/map/map.h"
#include "Engine/map/map_view.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A type read from zero bytes, then adjusted to the least that can be placed: half sizes of 1, so
// a 2 x 2 footprint. The side and centre terrains must be -1 for no demand, since 0 is a terrain
// number.
std::unique_ptr<VOK_Master_Static_Object> blank_type(int16_t id) {
    static const std::vector<uint8_t> zeros(8192, 0);
    Byte_Reader r(zeros.data(), zeros.size());
    VOK_Memory_In in(r);
    auto m = std::make_unique<VOK_Master_Static_Object>(in, VOK_Data_Tables{});
    m->id = id;
    m->terrain_restriction = 0;
    m->size_x = m->size_y = 1.0f;
    m->size_z = 1.0f;
    m->side_terrain_1 = m->side_terrain_2 = m->centre_terrain_1 = m->centre_terrain_2 = -1;
    m->hill_mode = 0;
    m->object_class = 0;
    m->air_mode = 0;
    return m;
}

// The order of the members matters: player and map are references into world and are filled by
// functions that need it to exist already.
struct Place : ::testing::Test {
    VOK_Game_World world;
    VOK_Player& player = seat_players(world);
    VOK_Map& map = own_map(world);
    std::unique_ptr<VOK_Player_Visible_Map> seen;
    std::unique_ptr<VOK_Master_Static_Object> type = blank_type(70);
    // Nature and player 1; the tests' objects belong to player 1.
    static VOK_Player& seat_players(VOK_Game_World& w) {
        w.players.push_back(std::make_unique<VOK_Player>(&w, 0, 1));
        w.players.push_back(std::make_unique<VOK_Player>(&w, 1, 1));
        return *w.players[1];
    }
    static VOK_Map& own_map(VOK_Game_World& w) {
        w.map = std::make_unique<VOK_Map>();
        return *w.map;
    }
    void SetUp() override {
        map.world = &world;
        map.terrain_count = 55;
        // set_terrain_rect refuses terrains that are not enabled, so this comes before the map is
        // made.
        for (auto& t : map.terrains)
            t.enabled = 1;
        map.new_map(20, 20);
        world.terrain_restrictions = {std::vector<float>(55, 1.0f)};
        world.terrain_restrictions[0][1] = 0.0f; // water closed
        seen = std::make_unique<VOK_Player_Visible_Map>(&map, &player);
        player.visible_map = seen.get();
    }
    // Result codes seen in these tests: 0 fits, 1 a demanded side or centre terrain is absent, 2
    // closed terrain, 3 slope, 5 unexplored, 6 blocked by an object, 7 over the map edge.
    int place(float x, float y, uint8_t explored = 0, uint8_t terrain = 1, uint8_t objects = 1,
              int32_t* blocker = nullptr) {
        return type->can_place(&player, x, y, blocker, explored, terrain, 0, 0, 0, objects, nullptr, 0);
    }
};

TEST_F(Place, MapEdgesTerrainAndExploration) {
    EXPECT_EQ(place(10.0f, 10.0f), 0);
    // 0.9 less the half size 1 is -0.1, off the map. Below, 19 plus 1 is exactly the map width of
    // 20 and still fits, while 19.5 plus 1 is 20.5 and does not.
    EXPECT_EQ(place(0.9f, 5.0f), 7);
    EXPECT_EQ(place(19.0f, 19.0f), 0);
    EXPECT_EQ(place(19.5f, 10.0f), 7);
    map.tile_at(10, 10)->terrain = 1; // inside the 2 x 2 footprint at (10, 10): columns 9 and 10
    EXPECT_EQ(place(10.0f, 10.0f), 2);
    // From 12 the footprint covers columns 11 and 12 and so misses the closed tile in column 10.
    EXPECT_EQ(place(12.0f, 10.0f), 0);
    // An unknown restriction table closes every terrain.
    type->terrain_restriction = 4;
    EXPECT_EQ(place(5.0f, 5.0f), 2);
    type->terrain_restriction = 0;
    // Unexplored ground: 5 when asked, unless the terrain fails first.
    EXPECT_EQ(place(5.0f, 5.0f, 1), 5);
    EXPECT_EQ(place(10.0f, 10.0f, 1), 2);
    seen->explore_rect(4, 4, 4, 4, 0);
    EXPECT_EQ(place(5.0f, 5.0f, 1), 0);
}

TEST_F(Place, SideAndCentreTerrainsAndHills) {
    type->side_terrain_1 = 35;
    EXPECT_EQ(place(10.0f, 10.0f), 1);
    map.tile_at(8, 8)->terrain = 37; // diagonal to the corner: never counts
    EXPECT_EQ(place(10.0f, 10.0f), 1);
    map.tile_at(11, 9)->terrain = 37; // right of the rectangle, and 35 accepts 37
    EXPECT_EQ(place(10.0f, 10.0f), 0);
    type->side_terrain_1 = -1;
    type->centre_terrain_1 = 6;
    EXPECT_EQ(place(10.0f, 10.0f), 1);
    map.tile_at(10, 10)->terrain = 6;
    EXPECT_EQ(place(10.0f, 10.0f), 0);
    type->centre_terrain_1 = -1;

    // Raising the tile also recomputes the slope shapes around it, which is what the hill modes
    // look at.
    map.set_elevation_rect(10, 10, 10, 10, 2, 0, 1);
    type->hill_mode = 2;
    EXPECT_EQ(place(10.0f, 10.0f), 3);
    EXPECT_EQ(place(10.0f, 10.0f, 0, 0), 0); // without the terrain check
    type->hill_mode = 1;
    EXPECT_EQ(place(10.0f, 10.0f), 3); // (9, 9) has shape 12
}

TEST_F(Place, ObjectsBlockAndClass27TakesAHeight) {
    auto rock_type = blank_type(80);
    // With half sizes of 1 the rock spans x 11 to 13. A type placed at 10.5 spans 9.5 to 11.5 and
    // overlaps it by half a tile; at 6.5 it ends at 7.5 and is clear.
    VOK_Static_Object rock(rock_type.get(), &player, 12.0f, 10.5f, 0.0f, 0);
    rock.id = 42;
    rock.state = 2;
    map.add_tile_object(map.tile_at(12, 10), &rock);
    int32_t blocker = 0;
    EXPECT_EQ(place(10.5f, 10.5f, 0, 1, 1, &blocker), 6);
    EXPECT_EQ(blocker, 42);
    EXPECT_EQ(place(10.5f, 10.5f, 0, 1, 0), 0); // object test off
    rock.state = 7;
    EXPECT_EQ(place(10.5f, 10.5f), 0);
    rock.state = 2;
    rock_type->air_mode = 1;
    EXPECT_EQ(place(10.5f, 10.5f), 0);
    rock_type->air_mode = 0;
    EXPECT_EQ(place(6.5f, 10.5f), 0);

    type->size_z = 0.0f;
    EXPECT_EQ(place(10.5f, 10.5f), 0); // a flat type tests no objects
    type->object_class = 27;
    EXPECT_EQ(place(10.5f, 10.5f), 6);
    // For class 27 the placement test writes the height into the type itself, so the change
    // outlasts the call.
    EXPECT_EQ(type->size_z, 1.0f);
    // The tile holds a plain pointer to this stack object, so it is taken off before the object is
    // gone.
    map.remove_tile_object(map.tile_at(12, 10), &rock);
}

} // namespace

namespace {

// Stores the fog setting and level range as they are during draw(), because draw_tile_objects
// changes both around the call and values read afterwards would not show it.
struct Drawn : VOK_Static_Object {
    using VOK_Static_Object::VOK_Static_Object;
    int visible = 1, draws = 0, outlines = 0, fog_during_draw = -1, max_level_during_draw = -1;
    VOK_Sprite_Draw_List* list = nullptr;
    const VOK_Map_View* view = nullptr;
    bool is_visible_to(int) const override { return visible; }
    const VOK_Color_Remap* colours = nullptr;
    void draw(VOK_Draw_Area*, int, int, const VOK_Color_Remap* c) override {
        ++draws;
        colours = c;
        fog_during_draw = view ? view->fog_shading : -1;
        if (list) max_level_during_draw = list->max_level();
    }
    void draw_selection_marks(VOK_Draw_Area*, int, int) override { ++outlines; }
};

TEST_F(Place, TileObjectsDrawByVisibility) {
    world.viewed_player = 1;
    auto tree_type = blank_type(1117);
    tree_type->visible_in_fog = 0;
    Drawn tree(tree_type.get(), &player, 5.5f, 5.5f, 0.0f, 0);
    VOK_Tile* tile = map.tile_at(5, 5);
    map.add_tile_object(tile, &tree);
    VOK_Sprite_Draw_List list;
    tree.list = &list;
    VOK_Map_View view;
    tree.view = &view;

    view.fog_shading = 1;
    VOK_Color_Remap owner_colours(nullptr, 0, nullptr, nullptr);
    player.color = &owner_colours;
    map.draw_tile_objects(tile, nullptr, 0, 0, &list, 15, &view);
    EXPECT_EQ(tree.draws, 1);
    EXPECT_EQ(tree.colours, &owner_colours); // the owner's colours, never the last object's
    EXPECT_EQ(tree.fog_during_draw, 1); // visible tiles keep the view's own setting

    // Explored but not visible: nothing drawn for visible_in_fog 0, but a selected object's outline.
    map.draw_tile_objects(tile, nullptr, 0, 0, &list, 128, &view);
    EXPECT_EQ(tree.draws, 1);
    EXPECT_EQ(tree.outlines, 0);
    tree.select_flags = 1;
    map.draw_tile_objects(tile, nullptr, 0, 0, &list, 128, &view);
    EXPECT_EQ(tree.outlines, 1);
    tree_type->visible_in_fog = 1;
    map.draw_tile_objects(tile, nullptr, 0, 0, &list, 128, &view);
    EXPECT_EQ(tree.draws, 2);

    // Class 22 counts as seen: drawn on an unexplored tile without fog, with the full level range,
    // which drops to 0..5 afterwards.
    tree_type->object_class = 22;
    // Starts from the narrow range, so the 40 recorded in draw() can only come from
    // draw_tile_objects widening it.
    list.set_level_range(0, 5);
    map.draw_tile_objects(tile, nullptr, 0, 0, &list, 0, &view);
    EXPECT_EQ(tree.draws, 3);
    EXPECT_EQ(tree.fog_during_draw, 0);
    EXPECT_EQ(tree.max_level_during_draw, 40);
    EXPECT_EQ(list.max_level(), 5);
    EXPECT_EQ(view.fog_shading, 1);
    view.fog_shading = 0;

    // Not visible to the viewer: its surroundings are marked for redraw instead.
    tree.visible = 0;
    // The object at 5.5 with half size 1 marks columns and rows 3 to 6, so tile (4, 4) is among
    // those that change.
    map.tile_at(4, 4)->drawn_visibility = 0;
    map.draw_tile_objects(tile, nullptr, 0, 0, &list, 15, &view);
    EXPECT_EQ(tree.draws, 3);
    EXPECT_EQ(map.tile_at(4, 4)->drawn_visibility, 204);
    map.remove_tile_object(tile, &tree);
}

TEST_F(Place, CopiesUnderFogShowToTheirPlayerAndItsVisionPartnersOnExploredTiles) {
    // Player 1 views; the copy belongs to player 1, then to nature (player 0), whose vision player 1
    // does not receive, then does.
    world.viewed_player = 1;
    auto copy_type = blank_type(243);
    copy_type->visible_in_fog = 3;
    Drawn copy(copy_type.get(), &player, 5.5f, 5.5f, 0.0f, 0);
    VOK_Tile* tile = map.tile_at(5, 5);
    map.add_tile_object(tile, &copy);
    VOK_Sprite_Draw_List list;
    VOK_Map_View view;
    // Even its own copies reach a player through receives_vision, so the player's own entry has to
    // be set.
    player.receives_vision[1] = 1;
    map.draw_tile_objects(tile, nullptr, 0, 0, &list, 15, &view);
    EXPECT_EQ(copy.draws, 0) << "never over a tile the player sees";
    map.draw_tile_objects(tile, nullptr, 0, 0, &list, 128, &view);
    EXPECT_EQ(copy.draws, 1) << "its own player's copy";
    copy.owner = world.players[0].get();
    map.draw_tile_objects(tile, nullptr, 0, 0, &list, 128, &view);
    EXPECT_EQ(copy.draws, 1) << "another player's copy, whose vision the viewer lacks";
    player.receives_vision[0] = 1;
    map.draw_tile_objects(tile, nullptr, 0, 0, &list, 128, &view);
    EXPECT_EQ(copy.draws, 2) << "a vision partner's copy";
    copy.owner = &player;
    map.remove_tile_object(tile, &copy);
}

} // namespace

namespace {

TEST_F(Place, NewTerrainClearsWhatCannotStandThere) {
    auto bush_type = blank_type(71);
    // Heap objects, because set_tile_terrain removes them through delete_tile_object. Survivors
    // have to be deleted by the test, as its last line does.
    auto make = [&](float x, float y) {
        auto* o = new VOK_Static_Object(bush_type.get(), &player, x, y, 0.0f, 0);
        o->state = 2;
        map.add_tile_object(map.tile_at(int(x), int(y)), o);
        return o;
    };
    make(5.5f, 5.5f);
    VOK_Static_Object* dry = make(12.5f, 12.5f);
    make(15.5f, 5.5f);
    map.terrains[6].object_count = 1;
    map.terrains[6].object_types[0] = 71;
    // Written directly so that the bush stays. Terrain 0 is open to it as well, so its later
    // removal can only come from terrain 6 listing type 71.
    map.tile_at(15, 5)->terrain = 6;

    map.set_tile_terrain(&world, 5, 5, 1, 0, 0); // water: the bush may not stand there
    EXPECT_EQ(map.tile_at(5, 5)->object_count, 0);
    map.set_tile_terrain(&world, 12, 12, 3, 0, 0); // still open ground
    ASSERT_EQ(map.tile_at(12, 12)->object_count, 1);
    EXPECT_EQ(map.tile_at(12, 12)->objects[0], dry);
    map.set_tile_terrain(&world, 15, 5, 0, 0, 0); // it belonged to the old terrain
    EXPECT_EQ(map.tile_at(15, 5)->object_count, 0);
    // An id range keeps its objects whatever the terrain.
    map.set_tile_terrain(&world, 12, 12, 1, 70, 72);
    EXPECT_EQ(map.tile_at(12, 12)->object_count, 1);
    map.delete_tile_object(map.tile_at(12, 12), 0);
}

} // namespace
