/*
 * These tests check zone lookup, formation membership, obstacle kinds, two searches for reachable
 * objects and the ejection of contents, on a small map drawn as text. Drawn_World turns the text
 * into terrain, prepares the passability map and then supplies types and objects. A test creates a
 * type first, puts objects of it on the map, sets their fields and calls the method in question.
 * The table-driven tests name every case, and that name is printed when the case fails.
 */
#include "Engine/data/master_static_object.h"
#include "Engine/map/map.h"
#include "Engine/map/passability_map.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/map/zone_map.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/objects/static_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A world on a map drawn in text: '.' open land (terrain 0), '#' closed (terrain 1). Restriction
// table 0 closes terrain 1 and has a passability map; table 1 has no table at all, so a type bound
// by it has neither zones nor a passability map.
struct Drawn_World {
    std::unique_ptr<VOK_Game_World> w;
    std::vector<std::unique_ptr<VOK_Master_Static_Object>> types;

    // The first row gives the map's width, so there must be at least one row and none may be
    // longer than the first. The terrain is in place before the passability maps are made.
    explicit Drawn_World(const std::vector<std::string>& rows) {
        w = objects_test::small_world(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
        w->terrain_restrictions = {{1.0f, 0.0f, 1.0f}, {}};
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < rows[y].size(); ++x)
                w->map->tile_at(int(x), int(y))->terrain = rows[y][x] == '#' ? 1 : 0;
        w->make_passability_maps();
        // This hands over the table's own buffer and its three entries. A later push_back on the
        // outer vector moves the inner vectors, so this buffer keeps its address.
        w->get_passability_maps()->add_table(w->terrain_restrictions[0].data(), 3);
    }

    // The returned pointer stays valid as more types are added, because the vector holds owning
    // pointers and the types themselves don't move. One size serves for both x and y; size_z stays
    // as zero_type left it.
    VOK_Master_Static_Object* type(int16_t id, int16_t object_class, float size = 0.0f,
                                   int16_t restriction = 0) {
        types.push_back(objects_test::zero_type<VOK_Master_Static_Object>(id, 10, 10));
        VOK_Master_Static_Object* t = types.back().get();
        t->object_class = object_class;
        t->size_x = t->size_y = size;
        t->terrain_restriction = restriction;
        return t;
    }

    // Positions are in tiles, so 1.5 is the middle of tile 1.
    VOK_Static_Object* put(VOK_Master_Static_Object* t, float x, float y) {
        return t->make_object(w->get_player(1), x, y, 0.0f);
    }

    // Members are destroyed in reverse order of declaration, which would free the types before the
    // world. Resetting the world first turns that round.
    ~Drawn_World() {
        // The objects go with the world; the types they point at outlive it.
        w.reset();
    }
};

// Twelve columns by eight rows. Column 6 is closed from top to bottom, so columns 0 to 5 and 7 to
// 11 are two areas with no way between them.
const std::vector<std::string> walled = {
    "......#.....", //
    "......#.....", //
    "......#.....", //
    "......#.....", //
    "......#.....", //
    "......#.....", //
    "......#.....", //
    "......#.....", //
};

} // namespace

TEST(ObjectZones, ZonesFollowTheTypesTerrainRestriction) {
    Drawn_World d(walled);
    VOK_Static_Object* walker = d.put(d.type(83, 70), 1.5f, 1.5f);
    VOK_Static_Object* flyer = d.put(d.type(84, 70, 0.0f, 1), 1.5f, 1.5f);
    const int left = walker->own_zone();
    EXPECT_EQ(walker->zone_at(5, 7), left);
    EXPECT_NE(walker->zone_at(7, 0), left);
    EXPECT_NE(walker->zone_at(6, 3), left); // the wall is a zone of its own
    // The lookups above went through get_zone_map, which stored the index of the map it found.
    EXPECT_GE(walker->zone_map_index, 0);
    // Off the map and without a restriction table: zone 0.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {12, 0}, {0, 8}})
        EXPECT_EQ(walker->zone_at(x, y), 0) << x << "," << y;
    EXPECT_EQ(flyer->zone_at(7, 0), 0);
    EXPECT_EQ(flyer->own_zone(), 0);
    // A type that walks on other ground leaves the cached zone map behind (pooled objects change type).
    d.w->terrain_restrictions.push_back({1.0f, 1.0f, 1.0f});
    VOK_Master_Static_Object* wader = d.type(85, 70, 0.0f, 2);
    // Only the master changes; zone_map_index still names the map for table 0. same_pattern must
    // reject that map, or the wall would still divide the wader's ground.
    walker->master = wader;
    EXPECT_EQ(walker->zone_at(9, 0), walker->own_zone()); // no wall for it
    // The same check in the other direction: the index now names the wader's map and has to be
    // replaced again.
    walker->master = d.types[0].get();
    EXPECT_NE(walker->zone_at(9, 0), walker->own_zone());

    // The first tile of the right-hand zone, column by column, within the radius.
    XYZPoint p{4.5f, 0.0f, 3.5f};
    // The centre (4.5, 3.5) is tile (4, 3). Tile (7, 3) lies exactly 3 away, and the other tiles
    // of column 7 are farther. With radius 2, the scan gets no farther than the wall in column 6.
    EXPECT_EQ(walker->find_tile_in_zone(walker->zone_at(9, 0), 3.0f, &p), 1);
    EXPECT_EQ(p.x, 7.0f);
    EXPECT_EQ(p.y, 3.0f);
    p = {4.5f, 0.0f, 3.5f};
    EXPECT_EQ(walker->find_tile_in_zone(walker->zone_at(9, 0), 2.0f, &p), 0);
    EXPECT_EQ(p.x, 4.5f); // untouched
    // Radii and centres out of any map's range: a NaN radius finds nothing, a huge one scans the map.
    p = {4.5f, 0.0f, 3.5f};
    EXPECT_EQ(walker->find_tile_in_zone(left, std::nanf(""), &p), 0);
    // The radius is cut to 1024, which still covers the whole map, so the first tile of the left
    // zone is (0, 0).
    EXPECT_EQ(walker->find_tile_in_zone(left, 1e30f, &p), 1);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    p = {5000.0f, 0.0f, 3.5f}; // farther than the radius limit from every tile
    // The centre 5000 is brought to 2048 and the radius to 1024, so the search ends at column
    // 1024, far to the right of this map.
    EXPECT_EQ(walker->find_tile_in_zone(left, 1e30f, &p), 0);
    XYZPoint out;
    // The start tile (1, 1) only selects the zone; the search is centred on (7, 2). With radius 2,
    // column 5 is the nearest part of the left zone and (5, 2) its only tile in reach.
    EXPECT_EQ(walker->find_nearby_tile(1, 1, &out, 7, 2, 2.0f), 1); // left zone, around (7, 2)
    EXPECT_EQ(out.x, 5.0f);
    EXPECT_EQ(out.y, 2.0f);
    // A start tile off the map is refused before the zone map is read.
    EXPECT_EQ(walker->find_nearby_tile(-3, 1, &out, 7, 2, 2.0f), 0);
    EXPECT_EQ(flyer->find_nearby_tile(1, 1, &out, 7, 2, 2.0f), 0);
}

TEST(ObjectZones, FormationMembershipNeedsALiveActiveFormation) {
    Drawn_World d(walled);
    VOK_Static_Object* o = d.put(d.type(83, 70), 1.5f, 1.5f);
    EXPECT_FALSE(o->in_formation());
    o->formation_id = 1;
    EXPECT_FALSE(o->in_formation()); // no such formation
    // The object already carries formation_id 1, so the next checks mean something only if the new
    // formation gets that id, hence the assertion.
    VOK_Formation* f = d.w->create_formation(1);
    ASSERT_EQ(f->id, 1);
    EXPECT_TRUE(o->in_formation());
    // The formation can still be found by its id; the cleared flag alone ends the membership.
    f->active = 0;
    EXPECT_FALSE(o->in_formation());
}

TEST(ObjectZones, ObstacleKinds) {
    Drawn_World d(walled);
    VOK_Master_Static_Object* wall = d.type(117, 27, 0.5f);
    // Class and footprint are the same for both types, so the differing answers for kind 1 come
    // from the height set here.
    wall->size_z = 1.0f;
    VOK_Static_Object* w = d.put(wall, 2.5f, 2.5f);
    VOK_Static_Object* flat = d.put(d.type(118, 27, 0.5f), 3.5f, 2.5f);
    EXPECT_TRUE(w->is_obstacle_of_kind(1));
    EXPECT_FALSE(flat->is_obstacle_of_kind(1));
    for (int kind : {2, 3, 4})
        EXPECT_TRUE(flat->is_obstacle_of_kind(kind)) << kind;
    EXPECT_FALSE(flat->is_obstacle_of_kind(0));
    EXPECT_FALSE(flat->is_obstacle_of_kind(5));
}

TEST(ObjectZones, NearestReachable) {
    Drawn_World d(walled);
    VOK_Static_Object* unit = d.put(d.type(83, 4), 1.5f, 3.5f);
    VOK_Master_Static_Object* centre = d.type(109, 3);
    VOK_Master_Static_Object* camp = d.type(68, 3);
    VOK_Static_Object* a = d.put(centre, 4.5f, 3.5f);
    VOK_Static_Object* b = d.put(camp, 2.5f, 5.5f);
    VOK_Static_Object* c = d.put(centre, 7.5f, 3.5f); // behind the wall
    d.put(d.type(40, 3), 1.5f, 2.5f);                 // another type, nearest of all
    // b is put in state 0 so that the state filters in the table can tell it from a.
    b->state = 0;
    VOK_Object_List* list = d.w->get_player(1)->dormant_objects.get();
    // The unit, a, b, c and the object of type 40 are all in the list. The search must therefore
    // pass over entries of the wrong type.
    ASSERT_EQ(list->count(), 5);

    struct Case {
        const char* name;
        int first, second;
        float x, y;
        int state_flag, state;
        bool with_unit;
        VOK_Static_Object* expected;
        int state_last = -1;
    };
    // From (1.5, 3.5), b is about 2.2 tiles away in a straight line and a is 3, so b wins unless a
    // state filter removes it. From (8.5, -1), c is nearer than a, about 4.6 against 6.0, but the
    // wall keeps the unit from it.
    const Case cases[] = {
        {"nearest of either type", 109, 68, 1.5f, 3.5f, 0, 0, true, b},
        {"state filter", 109, 68, 1.5f, 3.5f, 1, 2, true, a},
        {"both -1: the first in list order", 68, 109, -1.0f, -1.0f, 0, 0, true, a},
        {"both -1 with a state filter", 68, 109, -1.0f, -1.0f, 1, 0, true, b},
        {"zone of the point holds only an unreachable one", 109, 109, 8.5f, 3.5f, 0, 0, true, nullptr},
        {"without a unit: no zone, no path test", 109, 109, 8.5f, 3.5f, 0, 0, false, c},
        {"no zone (y -1), the nearer one has no path", 109, 109, 8.5f, -1.0f, 0, 0, true, a},
        {"no zone (y -1), without a unit", 109, 109, 8.5f, -1.0f, 0, 0, false, c},
        {"no candidate", 500, 501, 1.5f, 3.5f, 0, 0, true, nullptr},
        {"states 0 to 2: the nearer, in state 0", 109, 68, 1.5f, 3.5f, 1, 0, true, b, 2},
        {"states 1 to 2 leave out state 0", 109, 68, 1.5f, 3.5f, 1, 1, true, a, 2},
        {"a last state below the first is the first alone", 109, 68, 1.5f, 3.5f, 1, 0, true, b, -1},
        {"states 3 to 9: none", 109, 68, 1.5f, 3.5f, 1, 3, true, nullptr, 9},
    };
    for (const Case& k : cases)
        EXPECT_EQ(list->find_nearest_reachable(k.first, k.second, k.x, k.y, k.state_flag, k.state,
                                               k.with_unit ? unit : nullptr, k.state_last),
                  k.expected)
            << k.name;
}

TEST(ObjectZones, ReachableObjectNearADropSite) {
    // One candidate: object class, position, actions on it, state.
    struct Candidate {
        int16_t object_class;
        float x, y;
        uint8_t holds = 0;
        uint8_t state = 2;
    };
    // The half size 1 adds trunc(1.5) = 1 to the margin. With margin 4, the square around tile (3,
    // 3) covers columns 0 to 8 and rows 0 to 7; with margin 1, it covers 1 to 5 both ways.
    // Distance is counted from the footprint: an object at (5.5, 3.5) is 2 - 1 = 1 away, and one
    // at (0.5, 3.5) is 3 - 1 = 2.
    struct Case {
        const char* name;
        int16_t site_id;
        int margin;
        float unit_x, unit_y;
        int16_t unit_restriction;
        std::vector<Candidate> candidates;
        int expected; // index into candidates, -1 none
    };
    // The site stands at (3.5, 3.5) with half sizes 1 (a square of margin + 1 around its tile); the
    // wall is column 6.
    const Case cases[] = {
        {"the nearer of one category", 621, 4, 1.5f, 3.5f, 0, {{31, 0.5f, 3.5f}, {31, 5.5f, 3.5f}}, 1},
        {"fewer holds beat distance", 621, 4, 1.5f, 3.5f, 0, {{31, 5.5f, 3.5f, 3}, {31, 0.5f, 3.5f, 1}}, 1},
        {"category 3 unless another is nearer",
         621,
         4,
         1.5f,
         3.5f,
         0,
         {{29, 5.5f, 3.5f}, {30, 3.5f, 0.5f}},
         0},
        {"category 2 when nearer", 621, 4, 1.5f, 3.5f, 0, {{29, 0.5f, 3.5f}, {30, 5.5f, 3.5f}}, 1},
        {"food before wood on equal distance",
         621,
         4,
         1.5f,
         3.5f,
         0,
         {{31, 5.5f, 3.5f}, {25, 3.5f, 5.5f}},
         1},
        {"behind the wall is not reached", 562, 4, 1.5f, 3.5f, 0, {{31, 7.5f, 3.5f}}, -1},
        {"the wall tile itself is entered", 562, 4, 1.5f, 3.5f, 0, {{31, 7.5f, 3.5f}, {31, 6.5f, 3.5f}}, 1},
        {"no passability map: nothing closed", 562, 4, 1.5f, 3.5f, 1, {{31, 7.5f, 3.5f}}, 0},
        {"a unit outside the square starts at its edge", 562, 1, 0.5f, 0.5f, 0, {{31, 4.5f, 3.5f}}, 0},
        {"a unit behind the wall", 562, 4, 9.5f, 3.5f, 0, {{31, 7.5f, 3.5f}, {31, 5.5f, 3.5f}}, 0},
        {"outside the square", 562, 1, 1.5f, 3.5f, 0, {{31, 0.5f, 3.5f}}, -1},
        {"site 50 takes class 7 only", 50, 4, 1.5f, 3.5f, 0, {{31, 4.5f, 3.5f}, {7, 0.5f, 0.5f}}, 1},
        {"site 584 takes class 30 only", 584, 4, 1.5f, 3.5f, 0, {{29, 4.5f, 3.5f}, {30, 0.5f, 0.5f}}, 1},
        {"site 323 takes class 29 only", 323, 4, 1.5f, 3.5f, 0, {{31, 4.5f, 3.5f}, {29, 0.5f, 0.5f}}, 1},
        {"food: a targeted class 7 is skipped",
         68,
         4,
         1.5f,
         3.5f,
         0,
         {{7, 4.5f, 3.5f, 1}, {27, 0.5f, 0.5f}},
         1},
        {"food: carcasses only in state 5",
         68,
         4,
         1.5f,
         3.5f,
         0,
         {{4, 4.5f, 3.5f, 0, 2}, {4, 0.5f, 0.5f, 0, 5}},
         1},
        {"decaying objects are skipped", 68, 4, 1.5f, 3.5f, 0, {{25, 4.5f, 3.5f, 0, 6}}, -1},
        {"other sites find nothing", 109, 4, 1.5f, 3.5f, 0, {{25, 4.5f, 3.5f}}, -1},
    };
    for (const Case& k : cases) {
        // A new world for each case keeps the candidates of earlier cases out of the search.
        Drawn_World d(walled);
        VOK_Static_Object* site = d.put(d.type(k.site_id, 3, 1.0f), 3.5f, 3.5f);
        VOK_Static_Object* unit = d.put(d.type(83, 4, 0.0f, k.unit_restriction), k.unit_x, k.unit_y);
        std::vector<VOK_Static_Object*> made;
        for (const Candidate& c : k.candidates) {
            made.push_back(d.put(d.type(900, c.object_class), c.x, c.y));
            // Holds and state are written after creation, so the table decides them whatever
            // make_object sets. The search counts one hold less than the field: 3 counts as 2,
            // while 1 and 0 both count as 0.
            made.back()->target_holds = c.holds;
            made.back()->state = c.state;
        }
        VOK_Static_Object* found = site->find_reachable_object_near(unit, k.margin);
        EXPECT_EQ(found, k.expected < 0 ? nullptr : made[static_cast<size_t>(k.expected)]) << k.name;
        EXPECT_EQ(site->find_reachable_object_near(nullptr, k.margin), nullptr) << k.name;
    }
}

// A content leaves only for spots in the zone asked for or a zone bordering it.
TEST(ObjectZones, EjectedContentsKeepToConnectedZones) {
    // Every spot accepts this object, so the zone rule alone decides whether it can leave the
    // house.
    struct Stander : VOK_Static_Object {
        using VOK_Static_Object::VOK_Static_Object;
        int can_stand_at(float, float) override { return 1; }
    };
    Drawn_World d(walled);
    VOK_Player* p = d.w->get_player(1);
    p->visible_map->explore_all();
    VOK_Master_Static_Object* walker_type = d.type(83, 70, 0.2f);
    VOK_Static_Object* house = d.put(d.type(109, 3, 0.5f), 1.5f, 3.5f);
    const int left = house->own_zone(), wall = house->zone_at(6, 0), right = house->zone_at(9, 0);
    ASSERT_NE(left, wall);
    ASSERT_NE(left, right);
    struct Case {
        const char* name;
        int zone;
        int placed;
    };
    // The house stands in the left zone. That zone touches the wall's zone but not the right one,
    // so only a request for the right zone places nothing.
    const Case cases[] = {
        {"its own zone", left, 1}, {"a bordering zone", wall, 1}, {"a zone apart", right, 0}};
    for (const Case& k : cases) {
        auto* unit = new Stander(walker_type, p, 1.5f, 1.5f, 0.0f, 1);
        unit->enter(house, 1);
        EXPECT_EQ(house->eject_contents(k.zone), k.placed) << k.name;
        if (k.placed) {
            EXPECT_EQ(unit->get_container(), nullptr) << k.name;
            // Even when the wall's zone is asked for, the object comes out on the house's own
            // side.
            EXPECT_EQ(unit->own_zone(), left) << k.name;
        } else {
            // An object that was not placed is still inside the house. It leaves first, so that
            // the house does not hold it when it is deleted.
            unit->leave_container();
            delete unit;
        }
    }
}
