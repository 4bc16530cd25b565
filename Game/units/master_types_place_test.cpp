/*
 * Checks placement, position clamping, outlines, footprint clearing and object creation for unit
 * and building types on a small blank map. Types are read from zero bytes and then given the
 * fields a case needs; fake objects put on the tiles report the speed, site state and carrying
 * ability the case asks for. The fixture owns types and fake objects, and objects have to leave
 * their tile before they are freed. Placement cases read the returned code: 0 for free, 2 for
 * closed terrain, 6 for blocked, 7 for a point off the map or not finite, 9 for a carrier that
 * takes the type in.
 */
#include "Engine/graphics/shape.h"
#include "Engine/graphics/sprite_draw_list.h"
#include "Engine/map/map.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/world/world_services_test_support.h"
#include "Engine/world/world_test_support.h"
#include "Game/units/master_types.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Reading the type from zeros goes through the real data constructor and leaves a known blank, on
// which the fields placement depends on are then set. Height 1 matters most: a flat type would be
// skipped by most object rules.
template <class T> std::unique_ptr<T> zero_type(int16_t id, float size = 1.0f) {
    static const std::vector<uint8_t> zeros(8192, 0);
    Byte_Reader r(zeros.data(), zeros.size());
    VOK_Memory_In in(r);
    auto t = std::make_unique<T>(in, VOK_Data_Tables{});
    t->id = t->base_id = t->current_id = id;
    t->size_x = t->size_y = size;
    t->size_z = 1.0f;
    t->terrain_restriction = 0;
    t->side_terrain_1 = t->side_terrain_2 = t->centre_terrain_1 = t->centre_terrain_2 = -1;
    return t;
}

// An object that answers the game's questions as a test wants.
struct Thing : VOK_Static_Object {
    using VOK_Static_Object::VOK_Static_Object;
    // By default the object stands still, is no building site and carries nothing, so it blocks
    // like a plain unit until a case changes one of these.
    float speed = 0.0f;
    int placeholder = 0;
    int carrier = 0;
    float current_speed() const override { return speed; }
    int is_placeholder() const override { return placeholder; }
    int accepts_units_of_type(VOK_Static_Object*, VOK_Player*, int type_id, int) override {
        return carrier && type_id == 33;
    }
};

// A unit that notes the rectangles it is told to leave.
struct Walker : VOK_Moving_Object {
    using VOK_Moving_Object::VOK_Moving_Object;
    // The orders are kept in a list so that a case can check both the rectangle and how many times
    // the unit was told. The unit itself stays where it is.
    std::vector<std::array<float, 4>> told;
    int leave_rectangle(float x0, float y0, float x1, float y1) override {
        told.push_back({x0, y0, x1, y1});
        return 1;
    }
};

// Members are destroyed in reverse order, which suits their links: the objects go before the types
// they point to, and the world goes before the services it points to.
struct Placing : ::testing::Test {
    world_test::Recording_Services app;
    VOK_Game_World world;
    VOK_Map* map = nullptr;
    VOK_Player* me = nullptr;
    std::vector<std::unique_ptr<VOK_Master_Static_Object>> types;
    std::vector<std::unique_ptr<Thing>> things;

    void SetUp() override {
        // The world gets its definitions first and then a blank map of 20 by 20 tiles, so valid
        // positions run from 0 to just under 20 on both axes.
        world_test::fill_definitions(world);
        ASSERT_TRUE(world.new_blank_map_game(3, 20, 20, 1, 1));
        map = world.map.get();
        map->terrain_count = map_terrain_count;
        for (auto& t : map->terrains)
            t.enabled = 1;
        me = world.get_player(1);
        // There is one restriction row, row 0, the one zero_type gives its types. It allows 55
        // terrains except number 1, so setting a tile to terrain 1 makes the terrain test answer
        // 2.
        world.terrain_restrictions = {std::vector<float>(55, 1.0f)};
        world.terrain_restrictions[0][1] = 0.0f; // water closed
        // Players 1 and 2 allied both ways; player 3 an enemy.
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b)
                world.get_player(a)->stances[size_t(b)] = (a == 3) != (b == 3) ? 3 : 0;
        // From here on the editor state, the chosen editor type and the game type that placement
        // asks for are whatever a case writes into app.
        world.services = &app;
    }
    // The tiles hold plain pointers, so the objects are taken off before the fixture frees them.
    // The tile is worked out from the current position, which means a case must not move an object
    // it leaves here.
    void TearDown() override {
        for (auto& t : things)
            map->remove_tile_object(map->tile_at(int(t->x), int(t->y)), t.get());
    }
    // The fixture keeps ownership and the caller gets a plain pointer that is good until the end
    // of the case. The type code is given explicitly because the placement rules branch on it.
    template <class T> T* type(int16_t id, uint8_t code, float size = 1.0f) {
        auto t = zero_type<T>(id, size);
        t->type_code = code;
        T* raw = t.get();
        types.push_back(std::move(t));
        return raw;
    }
    // State 2 is the last one in which a moving unit can be let through by the building rules or
    // told to leave, so cases start from a living object. The tile is the position with its
    // fraction dropped.
    Thing* thing(VOK_Master_Static_Object* t, int owner, float x, float y, int32_t id) {
        things.push_back(std::make_unique<Thing>(t, world.get_player(owner), x, y, 0.0f, 0));
        Thing* o = things.back().get();
        o->id = id;
        o->state = 2;
        map->add_tile_object(map->tile_at(int(x), int(y)), o);
        return o;
    }
};

TEST_F(Placing, UnitTestsObjectsByMode) {
    auto* unit = type<MORAK_Master_Combat_Object>(4, 70);
    auto* other = type<MORAK_Master_Combat_Object>(5, 70);
    // Both types have half size 1, so they overlap below a distance of 2: the unit placed at x =
    // 10 is 1 away from this one, and at x = 14 it is 3 away.
    Thing* walker = thing(other, 3, 11.0f, 10.0f, 40);
    auto place = [&](float x, float y, uint8_t mode, int32_t* blocker = nullptr) {
        return unit->can_place(me, x, y, blocker, 0, 1, 0, 0, 0, 1, nullptr, mode);
    };
    int32_t blocker = 0;
    EXPECT_EQ(place(10.0f, 10.0f, 0, &blocker), 6);
    EXPECT_EQ(blocker, 40);
    EXPECT_EQ(place(10.0f, 10.0f, 1), 0); // mode 1 skips the game's units
    EXPECT_EQ(place(10.0f, 10.0f, 2), 6); // mode 2 only the moving ones
    walker->speed = 1.0f;
    EXPECT_EQ(place(10.0f, 10.0f, 2), 0);
    // The variable still holds 40 from the first call, so reading -1 afterwards proves that
    // can_place resets it.
    EXPECT_EQ(place(14.0f, 10.0f, 0, &blocker), 0);
    EXPECT_EQ(blocker, -1); // no blocker written reads -1

    // Found overlapping even where the terrain fails.
    map->tile_at(10, 10)->terrain = 1;
    EXPECT_EQ(place(10.0f, 10.0f, 0), 6);
    // With the object test off the same spot reports the closed terrain, 2, which shows that the 6
    // above replaced a terrain failure.
    EXPECT_EQ(unit->can_place(me, 10.0f, 10.0f, nullptr, 0, 1, 0, 0, 0, 0, nullptr, 0), 2);
    // Zero size and clearance: nothing to test, whatever the engine says.
    unit->size_x = unit->size_y = 0.0f;
    // The point lies off the map, yet a type without extent answers 0 when objects are tested. The
    // next call leaves the object test out and gets the engine's 7.
    EXPECT_EQ(place(-5.0f, 10.0f, 0), 0);
    EXPECT_EQ(unit->can_place(me, -5.0f, 10.0f, nullptr, 0, 1, 0, 0, 0, 0, nullptr, 0), 7);
}

TEST_F(Placing, UnitSharedLayerAirAndCarriers) {
    auto* unit = type<MORAK_Master_Combat_Object>(4, 70);
    auto* bird = type<MORAK_Master_Combat_Object>(6, 70);
    bird->air_mode = 1;
    // Half a tile from the placing point, so the two overlap in all the calls below and just the
    // rule under test decides the answer.
    Thing* flyer = thing(bird, 3, 10.5f, 10.0f, 41);
    int32_t blocker = 0;
    EXPECT_EQ(unit->can_place(me, 10.0f, 10.0f, &blocker, 0, 1, 0, 0, 0, 1, nullptr, 0), 0);
    EXPECT_EQ(blocker, 41); // written, but flyers do not block
    // Both on obstruction layer 1: blocks whatever its height.
    unit->obstruction_layer = bird->obstruction_layer = 1;
    // Height 0 and air_mode 1 would each let this object pass under the ordinary rules. Getting 6
    // shows that the shared layer is settled before either is looked at.
    bird->size_z = 0.0f;
    EXPECT_EQ(unit->can_place(me, 10.0f, 10.0f, nullptr, 0, 1, 0, 0, 0, 1, nullptr, 0), 6);
    // The layer rule needs both types on layer 1, so resetting one of them is enough to bring back
    // the ordinary rules.
    unit->obstruction_layer = 0;

    // In the editor with a type chosen, a carrier that takes it in answers 9.
    bird->air_mode = 0;
    bird->size_z = 1.0f;
    // The fake accepts type 33 and nothing else, so the editor type 33 answers 9 and type 34 falls
    // through to an ordinary block, 6.
    flyer->carrier = 1;
    app.state = VOK_World_Services::state_editor;
    app.editor_type = 33;
    EXPECT_EQ(unit->can_place(me, 10.0f, 10.0f, nullptr, 0, 1, 0, 0, 0, 1, nullptr, 0), 9);
    app.editor_type = 34;
    EXPECT_EQ(unit->can_place(me, 10.0f, 10.0f, nullptr, 0, 1, 0, 0, 0, 1, nullptr, 0), 6);
}

TEST_F(Placing, PeersFloatsNeverReachATileNumber) {
    auto* unit = type<MORAK_Master_Combat_Object>(4, 70);
    auto* house = type<MORAK_Master_Building_Object>(7, 80, 1.5f);
    auto* rock = type<MORAK_Master_Static_Object>(8, 15);
    // The objects stand in opposite corners because a far point is clamped to the map's edge: the
    // scan around (1e9, 1e9) does visit the tile of the second one, but the distance keeps it from
    // overlapping.
    thing(rock, 0, 0.5f, 0.5f, 50);
    thing(rock, 0, 19.5f, 19.5f, 51);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // NaN and infinity are refused outright, while the large finite values pass that check and
    // have to be held in range by the clamping, since casting them straight to int would be
    // undefined.
    const float points[][2] = {{nan, 5.0f},    {5.0f, nan},    {inf, 5.0f},  {-inf, -inf},
                               {3e38f, 3e38f}, {-3e38f, 2.0f}, {1e9f, 1e9f}, {-1e9f, 19.5f}};
    for (const auto& p : points) {
        for (VOK_Master_Static_Object* t :
             {static_cast<VOK_Master_Static_Object*>(unit), static_cast<VOK_Master_Static_Object*>(house)}) {
            // The value 5 is neither an id in use nor the reset value, so a slot that was left
            // untouched would show.
            int32_t blocker = 5;
            EXPECT_EQ(t->can_place(me, p[0], p[1], &blocker, 1, 1, 0, 0, 1, 1, nullptr, 0), 7)
                << p[0] << "," << p[1];
            if (!std::isfinite(p[0]) || !std::isfinite(p[1])) {
                EXPECT_EQ(blocker, -1);
            }
            // The same call without a blocker slot has to get through too, as the pointer is
            // optional.
            t->can_place(me, p[0], p[1], nullptr, 1, 1, 0, 0, 1, 1, nullptr, 0); // no blocker slot
        }
        EXPECT_EQ(house->clear_units_from_footprint(me, p[0], p[1], nullptr, nullptr), 0);
        float x = p[0], y = p[1];
        // The resulting position is not compared; the call just has to return for such input.
        house->clamp_position(&x, &y, &world, 1);
    }
}

TEST_F(Placing, BuildingObjectRules) {
    auto* house = type<MORAK_Master_Building_Object>(7, 80);
    // Class 5 is none of the classes with placement rules of their own, so the general building
    // rules apply until a later step changes it.
    house->object_class = 5;
    auto* walker_type = type<MORAK_Master_Combat_Object>(5, 70);
    auto* site_type = type<MORAK_Master_Building_Object>(9, 80);
    auto* farm_type = type<MORAK_Master_Building_Object>(10, 80);
    farm_type->object_class = 6;
    auto* tree_type = type<MORAK_Master_Static_Object>(11, 15);
    tree_type->object_class = 31;
    auto place = [&](float x, float y, uint8_t test_objects = 1) {
        // The last argument is 0, so the unit level tests terrain alone and a 6 can come just from
        // the building's own object scan.
        return house->can_place(me, x, y, nullptr, 0, 1, 0, 0, 0, test_objects, nullptr, 0);
    };

    struct Case {
        const char* what;
        VOK_Master_Static_Object* type;
        int owner;
        float speed;
        int placeholder;
        uint8_t state;
        int expected;
    };
    // The cases come in pairs that differ in one property, such as standing or moving, ally or
    // enemy, living or felled, so a wrong answer points to a single rule. State 5 on a site-free
    // tree makes it a felled one.
    const Case cases[] = {
        {"a standing unit of an ally", walker_type, 2, 0.0f, 0, 2, 6},
        {"a moving unit of an ally", walker_type, 2, 1.0f, 0, 2, 0},
        {"a moving unit of an enemy", walker_type, 3, 1.0f, 0, 2, 6},
        {"a moving unit of its own", walker_type, 1, 1.0f, 0, 2, 0},
        {"a moving animal of nature", walker_type, 0, 1.0f, 0, 2, 0},
        {"a site of an enemy", site_type, 3, 0.0f, 1, 0, 0},
        {"a site of an ally", site_type, 2, 0.0f, 1, 0, 6},
        {"an enemy's farm", farm_type, 3, 0.0f, 0, 2, 6},
        {"a living tree", tree_type, 0, 0.0f, 0, 2, 6},
        {"a felled tree on grass", tree_type, 0, 0.0f, 0, 5, 0},
    };
    // The object is taken off its tile and dropped at the end of each round, so the next case
    // meets an otherwise empty spot.
    for (const Case& c : cases) {
        Thing* o = thing(c.type, c.owner, 10.5f, 10.5f, 60);
        o->speed = c.speed;
        o->placeholder = c.placeholder;
        o->state = c.state;
        EXPECT_EQ(place(10.0f, 10.0f), c.expected) << c.what;
        map->remove_tile_object(map->tile_at(10, 10), o);
        things.pop_back();
    }

    // The shared game type lets allied moving units block; a felled tree on terrain 10 blocks.
    Thing* ally = thing(walker_type, 2, 10.5f, 10.5f, 61);
    ally->speed = 1.0f;
    // Game type 6 takes the free passage away from allied moving units, so the placement that gave
    // 0 in the table now gives 6.
    app.type = 6;
    EXPECT_EQ(place(10.0f, 10.0f), 6);
    app.type = 0;
    map->remove_tile_object(map->tile_at(10, 10), ally);
    things.pop_back();
    Thing* stump = thing(tree_type, 0, 10.5f, 10.5f, 62);
    stump->state = 5;
    // The terrain row allows number 10, so the 6 comes from the felled tree, which keeps blocking
    // on that terrain.
    map->tile_at(10, 10)->terrain = 10;
    EXPECT_EQ(place(10.0f, 10.0f), 6);

    // A class-8 building ignores the owner's farms only.
    map->remove_tile_object(map->tile_at(10, 10), stump);
    things.pop_back();
    // The farm is class 6 and belongs to the placing player, the combination that a class 8
    // building is allowed to cover.
    house->object_class = 8;
    thing(farm_type, 1, 10.5f, 10.5f, 63);
    EXPECT_EQ(place(10.0f, 10.0f), 0);

    // Test objects clear: the unit test's result, without the building's own object test.
    house->object_class = 5;
    // The farm still stands there and would block a class 5 building, but with both object
    // arguments at 0 the closed terrain is what gets reported.
    map->tile_at(10, 10)->terrain = 1;
    EXPECT_EQ(place(10.0f, 10.0f, 0), 2);
}

TEST_F(Placing, ClampAndSnap) {
    auto* small = type<MORAK_Master_Combat_Object>(4, 70, 0.5f);
    auto* big = type<MORAK_Master_Combat_Object>(5, 70, 1.0f);
    auto* house = type<MORAK_Master_Building_Object>(7, 80, 1.5f);
    struct Case {
        VOK_Master_Static_Object* type;
        float x, y;
        uint8_t snap;
        float want_x, want_y;
    };
    // Half sizes 0.5 and 1.5 make odd widths and snap to tile centres, while 1.0 makes an even
    // width and snaps to tile corners. The last two rows also clamp: half size 1 on 20 tiles keeps
    // the centre between 1 and just under 19.
    const Case cases[] = {
        {small, 3.2f, 7.7f, 1, 3.5f, 7.5f},
        {big, 3.2f, 7.7f, 1, 3.0f, 8.0f},
        {big, 3.5f, 7.2f, 1, 3.0f, 7.0f}, // a fraction of exactly 0.5 rounds down
        {big, 3.2f, 7.7f, 0, 3.2f, 7.7f},
        {house, 3.2f, 7.7f, 0, 3.5f, 7.5f}, // buildings snap unasked
        {big, 0.25f, 19.75f, 0, 1.0f, 18.99999f},
        {house, -4.0f, 40.0f, 0, 1.5f, 18.5f},
    };
    for (const Case& c : cases) {
        float x = c.x, y = c.y;
        EXPECT_TRUE(c.type->clamp_position(&x, &y, &world, c.snap));
        EXPECT_FLOAT_EQ(x, c.want_x) << c.x << " size " << c.type->size_x;
        EXPECT_FLOAT_EQ(y, c.want_y) << c.y << " size " << c.type->size_y;
    }
}

TEST_F(Placing, FootprintCornersAndOutline) {
    auto* house = type<MORAK_Master_Building_Object>(7, 80, 1.0f);
    int32_t p[8];
    // The array holds four x, y pairs. For the first corner cx = 0.25 + 1 = 1.25 and cy = 0.5 + 1
    // = 1.5, so x = 32 * 2.75 = 88 and y = 16 * 1.25 = 20.
    ASSERT_TRUE(house->get_footprint_screen_corners(map, 10.25f, 4.5f, p));
    // fx 0.25, fy 0.5; half tile 32 x 16: x = 32 (cx + cy), y = 16 (cy + 1 - cx).
    const int32_t want[8] = {88, 20, 24, 52, -40, 20, 24, -12};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p[i], want[i]) << i;

    VOK_Sprite_Draw_List list;
    shape_draw_options.draw_list = &list;
    // The outline extents are made different from the size of 1, so the recorded points tell which
    // of the two was used.
    house->outline_x = 0.5f;
    house->outline_y = 0.25f;
    house->draw_at(nullptr, 100, 200, nullptr, 0, 0, 1, 77, map);
    // The building outlines its size; the engine level its outline extents.
    auto* unit = type<MORAK_Master_Combat_Object>(4, 70, 1.0f);
    unit->outline_x = 0.5f;
    unit->outline_y = 0.25f;
    unit->draw_at(nullptr, 100, 200, nullptr, 0, 0, 1, 78, map);
    unit->draw_at(nullptr, 100, 200, nullptr, 0, 0, 0, 79, map); // no outline asked
    // The options are shared and outlive this case, so the pointer to the local list is cleared
    // before the first assertion that could leave the function.
    shape_draw_options.draw_list = nullptr;
    ASSERT_EQ(list.node_count(), 4);
    struct Want {
        int colour;
        int16_t xy[8];
    };
    // Every outline is recorded twice, first in colour 0 shifted by one pixel right and down, then
    // in its own colour. The house spans 64 pixels sideways and 32 up and down from (100, 200).
    // The unit's first corner is 32 * (0.5 + 0.25) = 24 to the right and 16 * (0.25 - 0.5) = -4 in
    // y, hence 124, 196.
    const Want wants[4] = {
        {0, {165, 201, 101, 233, 37, 201, 101, 169}},
        {77, {164, 200, 100, 232, 36, 200, 100, 168}},
        {0, {125, 197, 93, 213, 77, 205, 109, 189}},
        {78, {124, 196, 92, 212, 76, 204, 108, 188}},
    };
    // The third unit call asked for no outline and must leave no node, which is why two outlines
    // give exactly four.
    for (int i = 0; i < 4; ++i) {
        const VOK_Draw_Node& d = list.node(i);
        EXPECT_EQ(d.kind, 1);
        EXPECT_EQ(d.level, 11);
        EXPECT_EQ(d.row, 200);
        EXPECT_EQ(d.flags, wants[i].colour) << i;
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(d.points[k], wants[i].xy[k]) << i << " point " << k;
    }
}

TEST_F(Placing, FootprintClearingFindsWhatStandsInside) {
    auto* house = type<MORAK_Master_Building_Object>(7, 80, 1.5f);
    // The small size shows that the unit's own extent plays no part: at 11.5 its body reaches into
    // the footprint, but its centre is on the edge and it is not counted.
    auto* walker_type = type<MORAK_Master_Combat_Object>(5, 70, 0.25f);
    auto* bird_type = type<MORAK_Master_Combat_Object>(6, 70, 0.25f);
    bird_type->air_mode = 1;
    auto* flat_type = type<MORAK_Master_Static_Object>(8, 15, 0.25f);
    flat_type->size_z = 0.0f;
    struct Case {
        const char* what;
        VOK_Master_Static_Object* type;
        float x, y;
        bool ignored;
        int expected;
    };
    const Case cases[] = {
        {"a unit inside", walker_type, 11.0f, 10.0f, false, 6},
        {"a unit on the edge", walker_type, 11.5f, 10.0f, false, 0},
        {"a unit outside", walker_type, 12.0f, 10.0f, false, 0},
        {"the ignored unit", walker_type, 10.0f, 10.0f, true, 0},
        {"a flyer", bird_type, 10.0f, 10.0f, false, 0},
        {"a flat decoration", flat_type, 10.0f, 10.0f, false, 0},
    };
    for (const Case& c : cases) {
        Thing* o = thing(c.type, 3, c.x, c.y, 70);
        // The object goes into the first ignored position when the case says so. These fakes are
        // not moving objects, so a result of 6 here does not depend on a unit being able to step
        // aside.
        EXPECT_EQ(house->clear_units_from_footprint(me, 10.0f, 10.0f, c.ignored ? o : nullptr, nullptr),
                  c.expected)
            << c.what;
        map->remove_tile_object(map->tile_at(int(c.x), int(c.y)), o);
        things.pop_back();
    }
}

TEST_F(Placing, UnitsInTheFootprintAreToldToLeaveItsSurroundings) {
    auto* house = type<MORAK_Master_Building_Object>(7, 80, 1.5f);
    auto* walker_type = type<MORAK_Master_Combat_Object>(5, 70, 0.25f);
    auto walk = [&](float x, float y, int32_t id) {
        // A real moving object is needed, because the order to leave is given through a cast to
        // that class and the simpler fake would be passed over.
        auto w = std::make_unique<Walker>(walker_type, world.get_player(3), x, y, 0.0f, 0);
        w->id = id;
        w->state = 2;
        map->add_tile_object(map->tile_at(int(x), int(y)), w.get());
        return w;
    };
    // The centres are 1 and 2 tiles from the building's centre, against a half size of 1.5, so the
    // first is inside and the second is not.
    auto inside = walk(11.0f, 10.0f, 71);
    auto outside = walk(12.0f, 10.0f, 72);
    EXPECT_EQ(house->clear_units_from_footprint(me, 10.0f, 10.0f, nullptr, nullptr), 6);
    // The footprint widened by two tiles on the left, one elsewhere, in whole tiles.
    ASSERT_EQ(inside->told.size(), 1u);
    // The edges before the fraction is dropped are 10 - 1.5 - 2 = 6.5, 10 - 1.5 - 1 = 7.5 and 10 +
    // 1.5 + 1 = 12.5 twice.
    EXPECT_EQ(inside->told[0], (std::array<float, 4>{6.0f, 7.0f, 12.0f, 12.0f}));
    EXPECT_TRUE(outside->told.empty());
    // These units belong to the case and not to the fixture, whose clean-up does not know them, so
    // they leave their tiles here before they are freed.
    for (auto* w : {inside.get(), outside.get()})
        map->remove_tile_object(map->tile_at(int(w->x), int(w->y)), w);
}

} // namespace

// Every level's type makes an object of its own level: the game's units and buildings their own
// classes (codes 70 and 80); a game static type never takes a pooled object, even when temporary.
TEST_F(Placing, TypesMakeObjectsOfTheirLevel) {
    struct Case {
        VOK_Master_Static_Object* type;
        uint8_t made_code;
        bool acts, fights;
    };
    // The made object's code equals the type's code except in the last row, where a type of code
    // 15 makes a plain object of code 10.
    const Case cases[] = {
        {type<VOK_Master_Moving_Object>(1, 30), 30, false, false},
        {type<VOK_Master_Action_Object>(2, 40), 40, true, false},
        {type<VOK_Master_Combat_Object>(3, 50), 50, true, true},
        {type<MORAK_Master_Combat_Object>(4, 70), 70, true, true},
        {type<MORAK_Master_Building_Object>(5, 80), 80, true, true},
        {type<MORAK_Master_Static_Object>(6, 15), 10, false, false},
    };
    for (const Case& c : cases) {
        // The caller receives the object as a plain pointer and frees it at the end of the round.
        VOK_Static_Object* o = c.type->make_object(me, 5.5f, 5.5f, 0.0f);
        ASSERT_NE(o, nullptr) << int(c.type->type_code);
        EXPECT_EQ(o->type_code, c.made_code) << int(c.type->type_code);
        EXPECT_EQ(dynamic_cast<VOK_Action_Object*>(o) != nullptr, c.acts) << int(c.type->type_code);
        EXPECT_EQ(dynamic_cast<VOK_Combat_Object*>(o) != nullptr, c.fights) << int(c.type->type_code);
        EXPECT_EQ(o->master, c.type);
        delete o;
    }
    auto* plain = type<MORAK_Master_Static_Object>(7, 15);
    plain->is_temporary = 1;
    VOK_Static_Object* pooled = new VOK_Static_Object(plain, me, 3.5f, 3.5f, 0.0f, 1);
    // The pool is filed under the object's code, 10, which is what this type makes; a type that
    // did use the pool would find this object there.
    world.recycle_object(10, pooled);
    VOK_Static_Object* made = plain->make_object(me, 4.5f, 4.5f, 0.0f);
    EXPECT_NE(made, pooled);
    // The count must still be 1: the new object was allocated and the pooled one left alone.
    EXPECT_EQ(world.pooled_count(10), 1);
    delete made;
    // The pooled object goes before its type does.
    VOK_Static_Object* kept = world.reuse_object(10);
    EXPECT_EQ(kept, pooled);
    // Taking the object back out of the pool handed it to the case, which now has to free it.
    delete kept;
}
