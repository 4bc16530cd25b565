/*
 * Pins down the rules that a static object applies through its type, its owner, its tile and its
 * sprite: who sees it, who may mend it, how hit points scale, which facet and pictures it shows
 * and where its sounds are heard. Each test builds a small world, places objects with make and
 * then writes fields of the object, type, player or tile directly before calling the method under
 * test. Larger rule sets are tables run against one shared object, so a loop has to write each
 * input its rows vary. Sprites and recording services are handed to the world as raw pointers and
 * therefore have to outlive it.
 */
#include "Engine/data/data_test_support.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/vector3.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/objects/sprite_instance_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/world_services_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using objects_test::make;
using objects_test::small_world;

namespace {

// Builds a sprite in memory, without any data file. The copy is limited to one byte less than the
// name field, and one frame per angle leaves the facet count as the part a test varies. The caller
// owns the result, so tests that give the raw pointer to a type or object declare the sprite
// before the world: locals are destroyed in reverse order, and the world goes first.
std::unique_ptr<VOK_Sprite> named_sprite(int16_t id, const char* name, int16_t facets = 1) {
    auto s = std::make_unique<VOK_Sprite>(id);
    std::strncpy(s->name, name, sizeof s->name - 1);
    s->angle_count = facets;
    s->frames_per_angle = 1;
    return s;
}

} // namespace

// The object belongs to player 1, and the rows ask what player 1 or player 2 sees. Cloaked and
// visible are separate answers: an owner finds its own object cloaked yet visible, and the editor
// shows a cloaked object without lifting the cloak.
TEST(ObjectTraits, CloakAndVisibilityFollowDetectionAndResearch) {
    world_test::Recording_Services app;
    auto dying = named_sprite(7, "dying");
    auto w = small_world();
    ASSERT_TRUE(w);
    w->services = &app;
    VOK_Player* p1 = w->get_player(1);
    VOK_Static_Object* o = make(*w, 1, 0, 3.5f, 4.5f);
    VOK_Master_Static_Object* m = o->master;
    m->dying_sprite = dying.get();
    VOK_Tile* t = w->map->tile_at(3, 4);
    // The rows steer detection through this tile, so the object must really stand on it; otherwise
    // the mask written in the loop would have no effect on the answers.
    ASSERT_EQ(o->get_tile(), t);
    struct Case {
        const char* what;
        uint32_t abilities;
        int16_t object_class, base_id;
        float cloak_research; // owner's attribute 56
        uint8_t detection;    // tile's detection bits (bit p - 1 for player p)
        bool shows_dying, editor;
        int viewer;
        bool cloaked, visible;
    };
    // Detection is one bit per player: 1 is player 1 and 2 is player 2. With ability 4 and viewer
    // 2, mask 2 uncovers the object while mask 1 does not. With viewer 1 it is the other way
    // round: mask 2 means that another player has found the object, so it no longer counts as
    // cloaked to its owner, while the owner's own bit changes nothing.
    const Case cases[] = {
        {"plain object", 0, 0, 0, 0, 0, false, false, 2, false, true},
        {"cloaked by its type", 4, 0, 0, 0, 0, false, false, 2, true, false},
        {"the owner sees through its own cloak", 4, 0, 0, 0, 0, false, false, 1, true, true},
        {"the viewer's own detection", 4, 0, 0, 0, 2, false, false, 2, false, true},
        {"an enemy's detection does not help the viewer", 4, 0, 0, 0, 1, false, false, 2, true, false},
        {"to its owner, detected by an enemy", 4, 0, 0, 0, 2, false, false, 1, false, true},
        {"to its owner, only its own detection", 4, 0, 0, 0, 1, false, false, 1, true, true},
        {"a dying object shows", 4, 0, 0, 0, 0, true, false, 2, false, true},
        {"class 64 with the research", 0, 64, 0, 1.0f, 0, false, false, 2, true, false},
        {"class 64 without it", 0, 64, 0, 0.0f, 0, false, false, 2, false, true},
        {"cloaking set by base id", 0, 0, 89, 1.0f, 0, false, false, 2, true, false},
        {"other base ids do not cloak", 0, 0, 88, 1.0f, 0, false, false, 2, false, true},
        {"hidden type: nobody sees it, the owner neither", 0x80, 0, 0, 0, 0, false, false, 1, false, false},
        {"hidden type in the editor", 0x80, 0, 0, 0, 0, false, true, 2, false, true},
        {"cloaked in the editor", 4, 0, 0, 0, 0, false, true, 2, true, true},
    };
    // All inputs are written again in each pass, so a row does not inherit research, detection or
    // a dying sprite from the one before it.
    for (const Case& c : cases) {
        m->abilities = c.abilities;
        m->object_class = c.object_class;
        m->base_id = c.base_id;
        p1->set_attribute(56, c.cloak_research);
        t->detection_mask = c.detection;
        o->sprite = c.shows_dying ? dying.get() : nullptr;
        app.state = c.editor ? VOK_World_Services::state_editor : 4;
        EXPECT_EQ(o->is_cloaked_from(c.viewer), c.cloaked) << c.what;
        EXPECT_EQ(o->is_visible_to(c.viewer), c.visible) << c.what;
    }
    o->sprite = nullptr;

    // An ally's detection reveals it too; off the map no tile answers.
    m->abilities = 4;
    m->object_class = m->base_id = 0;
    app.state = 4;
    // Stance 0 is the allied one. The mask of 1 set below left the object cloaked from player 2 in
    // the table, so the stance alone makes the difference here.
    w->get_player(1)->set_diplomacy_stance(2, 0); // player 1 counts player 2 as its ally
    t->detection_mask = 1;
    EXPECT_FALSE(o->is_cloaked_from(2));
    // The tile keeps its detection bit, but an object off the map has no tile to ask, so the cloak
    // holds again for the same viewer.
    o->remove_from_map();
    EXPECT_TRUE(o->is_cloaked_from(2));
}

// Checks two questions that combine the type with player state: whether the object detects, and
// whether it stands in an area that counts as its owner's.
TEST(ObjectTraits, DetectorsAndOwnerAreas) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Player* p1 = w->get_player(1);
    VOK_Static_Object* o = make(*w, 1, 0, 3.5f, 4.5f);
    VOK_Master_Static_Object* m = o->master;
    struct Detector_Case {
        uint32_t abilities;
        int16_t object_class;
        float attribute_58, attribute_23;
        bool detector;
    };
    // Ability 8 is enough by itself. Otherwise a class needs its own attribute: class 50 detects
    // with attribute 58 and class 13 with attribute 23, while class 0 gains nothing from having
    // both. Classes 51, 12 and 16 are the near misses, the last with attribute 58 set and 23 at 0.
    const Detector_Case detectors[] = {
        {8, 0, 0, 0, true},  {0, 0, 1, 1, false},  {0, 50, 1, 0, true},  {0, 51, 0, 1, false},
        {0, 13, 0, 1, true}, {0, 16, 1, 0, false}, {0, 12, 0, 1, false},
    };
    for (const Detector_Case& c : detectors) {
        m->abilities = c.abilities;
        m->object_class = c.object_class;
        p1->set_attribute(58, c.attribute_58);
        p1->set_attribute(23, c.attribute_23);
        EXPECT_EQ(o->is_detector(), c.detector) << "class " << c.object_class << " abilities " << c.abilities;
    }

    m->abilities = 0;
    VOK_Tile* t = w->map->tile_at(3, 4);
    struct Area_Case {
        int16_t id, object_class;
        uint8_t area;
        bool ally, allies_flag, inside;
    };
    // The area mask has a bit per player as well, so 1 is the owner's area and 2 is player 2's.
    // Area 2 counts only when player 2 is an ally and the caller passes the allies flag; the three
    // rows with area 2 drop one condition at a time. Id 109 and class 34 count as inside even with
    // an empty mask, and class 35 shows that the exception does not reach the next class.
    const Area_Case areas[] = {
        {0, 0, 0, false, true, false},  {0, 0, 1, false, false, true},   {0, 0, 2, true, false, false},
        {0, 0, 2, true, true, true},    {0, 0, 2, false, true, false},   {109, 0, 0, false, false, true},
        {0, 34, 0, false, false, true}, {0, 35, 0, false, false, false},
    };
    for (const Area_Case& c : areas) {
        m->id = c.id;
        m->object_class = c.object_class;
        t->area_mask = c.area;
        // The stance set here is that of player 2 towards the object's owner, not the reverse. It
        // is written in both directions, 0 or 3, so that an ally row does not leak into the next
        // one.
        w->get_player(2)->set_diplomacy_stance(1, c.ally ? 0 : 3);
        EXPECT_EQ(o->is_in_owner_area(c.allies_flag), c.inside)
            << "id " << c.id << " class " << c.object_class << " area " << int(c.area);
    }
    m->id = 0;
    m->object_class = 0;

    // The shield charges where the tile is covered for the owner (or its allies).
    t->shield_mask = 1;
    EXPECT_TRUE(o->is_shield_covered());
    // Mask 4 is the bit of player 3 (1 << 2), so the tile is covered, but not for the object's
    // owner, player 1.
    t->shield_mask = 4;
    EXPECT_FALSE(o->is_shield_covered());
}

// Repair and healing exclude each other in this table: a damaged object that can be repaired is
// refused healing, and one that cannot be repaired may be healed instead. Both need a living,
// damaged object outside a container and a player who is the owner or an ally.
TEST(ObjectTraits, RepairAndHealingTests) {
    auto two = named_sprite(8, "house2"), three = named_sprite(9, "house3");
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Static_Object* o = make(*w, 1, 0, 3.5f, 4.5f); // 10 hit points at most
    VOK_Static_Object* box = make(*w, 1, 0, 8.5f, 8.5f);
    VOK_Master_Static_Object* m = o->master;
    w->get_player(1)->set_diplomacy_stance(2, 0); // player 2 is player 1's ally
    struct Case {
        const char* what;
        int16_t object_class;
        uint32_t abilities;
        VOK_Sprite* standing;
        float hit_points;
        uint8_t state;
        int by;
        bool contained, repair, heal, ability_4;
    };
    // For classes 58 and 14 the standing sprite's set, the digit in its name, can overrule the
    // ability bits. Class 58 with house2 is repairable although its bits hold just 0x10, and with
    // house3 it has ability 4 although they hold just 0x20. Class 14 takes repair from set 2 but
    // gets no ability 4 from set 3. Without a sprite, class 58 falls back to the bits, and 0x30
    // gives both.
    const Case cases[] = {
        {"repairable and damaged", 0, 0x20, nullptr, 5, 2, 1, false, true, false, false},
        {"not repairable: healed", 0, 0, nullptr, 5, 2, 1, false, false, true, false},
        {"by an ally", 0, 0x20, nullptr, 5, 2, 2, false, true, false, false},
        {"not by an enemy", 0, 0, nullptr, 5, 2, 3, false, false, false, false},
        {"undamaged", 0, 0x20, nullptr, 10, 2, 1, false, false, false, false},
        {"dying", 0, 0, nullptr, 5, 3, 1, false, false, false, false},
        {"inside another", 0, 0, nullptr, 5, 2, 1, true, false, false, false},
        {"class 42 is never healed", 42, 0, nullptr, 5, 2, 1, false, false, false, false},
        {"class 42 is still repaired", 42, 0x20, nullptr, 5, 2, 1, false, true, false, false},
        {"ability bit 4", 0, 0x10, nullptr, 5, 2, 1, false, false, true, true},
        {"class 58: the sprite's set says repairable", 58, 0x10, two.get(), 5, 2, 1, false, true, false,
         false},
        {"class 58: set 3 has ability 4", 58, 0x20, three.get(), 5, 2, 1, false, false, true, true},
        {"class 14: set 2 repairable", 14, 0, two.get(), 5, 2, 1, false, true, false, false},
        {"class 14 ignores ability 4's sets", 14, 0, three.get(), 5, 2, 1, false, false, true, false},
        {"class 58 without a sprite takes the bits", 58, 0x30, nullptr, 5, 2, 1, false, true, false, true},
    };
    for (const Case& c : cases) {
        m->object_class = c.object_class;
        m->abilities = c.abilities;
        m->standing_sprite = c.standing;
        o->hit_points = c.hit_points;
        o->state = c.state;
        // Undoes the containment of an earlier row. Without this step the rows after "inside
        // another" would still be tested inside the box and fail for the wrong reason.
        o->leave_container();
        if (c.contained) box->add_content(o);
        EXPECT_EQ(o->can_be_repaired_by(c.by), c.repair) << c.what;
        EXPECT_EQ(o->can_be_healed_by(c.by), c.heal) << c.what;
        EXPECT_EQ(o->has_ability_4(), c.ability_4) << c.what;
    }
    o->leave_container();
    o->state = 2;
    m->standing_sprite = nullptr;
}

// An effect on attribute 0 changes hit points in proportion to the maximum rather than by the
// plain amount. The object is adjusted while the type still holds the old maximum, which is why
// the loop writes the maximum before each call.
TEST(ObjectTraits, EffectAttributesFollowTheMaximum) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Static_Object* o = make(*w, 1, 0, 3.5f, 4.5f);
    VOK_Master_Static_Object* m = o->master;
    enum Op { set, add, multiply };
    struct Case {
        Op op;
        float value;
        uint8_t attribute;
        int16_t maximum;
        float before, after;
    };
    // Adding 5 to a maximum of 10 makes 15, so 4 hit points become 4 / 10 * 15 = 6, not 9. Setting
    // 20 doubles 5 to 10. Multiplying gives 7.5 and 2.5, expected as 8 and 3, while setting 15
    // from 7 works out at 10.5 and is expected as 10, so take care when changing the rounding or
    // the order of the arithmetic. A maximum of 0 yields 0 instead of a division by zero, and
    // attributes 2 and 7 leave the hit points alone.
    const Case cases[] = {
        {set, 20, 0, 10, 5, 10}, {set, 15, 0, 10, 7, 10},       {add, 5, 0, 10, 4, 6},
        {add, -3, 0, 10, 10, 7}, {multiply, 1.5f, 0, 10, 5, 8}, {multiply, 0.5f, 0, 10, 5, 3},
        {set, 20, 0, 0, 5, 0},   {add, 20, 0, 0, 5, 0},         {set, 99, 2, 10, 5, 5},
        {add, 99, 7, 10, 5, 5},
    };
    for (const Case& c : cases) {
        m->hit_points = c.maximum;
        o->hit_points = c.before;
        if (c.op == set) o->set_attribute(c.value, c.attribute);
        if (c.op == add) o->add_attribute(c.value, c.attribute);
        if (c.op == multiply) o->multiply_attribute(c.value, c.attribute);
        EXPECT_EQ(o->hit_points, c.after) << "op " << c.op << " value " << c.value << " attribute "
                                          << int(c.attribute) << " maximum " << c.maximum;
    }
}

TEST(ObjectTraits, SightAttributeMovesTheSightWithTheType) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Player* p1 = w->get_player(1);
    // Has to be set before the object is made, because placing the object is what marks the tiles
    // around it. A sight of 2 from column 10 does not reach column 14.
    p1->get_master_type(0)->line_of_sight = 2.0f;
    VOK_Static_Object* o = make(*w, 1, 0, 10.5f, 10.5f);
    const VOK_Player_Visible_Map* seen = p1->visible_map;
    ASSERT_EQ(seen->get_visibility(10, 10), visibility_visible);
    EXPECT_NE(seen->get_visibility(14, 10), visibility_visible);
    // The effect changes the object's sight first, then the type.
    o->add_attribute(3.0f, 1);
    // Brings the type in line with the sight the object already uses, 2 + 3 = 5. That covers
    // column 14 but not 16, and object and type agree again before the removal below takes the
    // sight away.
    o->master->line_of_sight = 5.0f;
    EXPECT_EQ(seen->get_visibility(14, 10), visibility_visible);
    EXPECT_NE(seen->get_visibility(16, 10), visibility_visible);
    o->remove_from_map(); // takes away exactly what it added
    EXPECT_NE(seen->get_visibility(10, 10), visibility_visible);
    EXPECT_NE(seen->get_visibility(14, 10), visibility_visible);
}

// A living object contributes its type's storage amount to a player attribute, here attribute 4.
// Setting attribute 21 replaces that contribution: the 5 goes out and the 8 comes in, so the total
// ends at before + 8 and not before + 13.
TEST(ObjectTraits, StorageAttributeSwapsTheAmountOfLivingObjects) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Player* p1 = w->get_player(1);
    VOK_Master_Static_Object* house = p1->get_master_type(0);
    house->storage_type[0] = 4;
    house->storage_amount[0] = 5.0f;
    house->storage_mode[0] = 2;
    float before = 0.0f, v = 0.0f;
    // Read before the object exists, so that the baseline excludes its contribution and can be
    // compared again after the kill.
    p1->get_attribute(4, &before);
    VOK_Static_Object* o = make(*w, 1, 0, 3.5f, 4.5f);
    o->set_attribute(8.0f, 21);
    p1->get_attribute(4, &v);
    EXPECT_EQ(v, before + 8.0f);
    o->add_attribute(8.0f, 21); // only set changes it
    p1->get_attribute(4, &v);
    EXPECT_EQ(v, before + 8.0f);
    house->storage_amount[0] = 8.0f; // the type follows the effect
    o->kill();                       // gives the 8 back
    o->set_attribute(20.0f, 21);     // a dead object holds nothing to swap
    p1->get_attribute(4, &v);
    EXPECT_EQ(v, before);
}

// Follows one object through rising damage and back. Each entry of the type's damage sprites holds
// a sprite, a percentage and a mode: mode 0 adds the sprite, mode 1 adds it at a random place in
// the footprint, and mode 2 replaces the object's own sprite.
TEST(ObjectTraits, DamageSpritesFollowTheHitPoints) {
    auto standing = named_sprite(10, "deer"), flames = named_sprite(11, "flames"),
         smoke = named_sprite(12, "smoke"), ruin = named_sprite(13, "ruin");
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Master_Static_Object* deer = w->get_player(1)->get_master_type(2); // 20 hit points, animated
    deer->standing_sprite = standing.get();
    deer->size_x = deer->size_y = 0.5f;
    deer->damage_sprites = {{flames.get(), 25, 0}, {smoke.get(), 50, 1}, {ruin.get(), 75, 2}};
    VOK_Static_Object* o = make(*w, 1, 2, 5.5f, 5.5f);
    ASSERT_TRUE(o->get_sprite_instances());
    ASSERT_EQ(o->sprite, standing.get());
    struct Step {
        float hit_points;
        uint8_t percent;
        bool flames, smoke;
        VOK_Sprite* sprite;
        int draws;
    };
    // The percentage is the share lost: 14 of 20 gives 30. A threshold must be exceeded, so 15 hit
    // points, exactly 25 percent, still show no flames. Only the highest entry reached is shown:
    // at 55 the smoke replaces the flames, and at 80 the ruin replaces the smoke. Full hit points
    // bring the standing sprite back, and so does 0, although 100 percent is above each threshold.
    const Step steps[] = {
        {20, 0, false, false, standing.get(), 0},  {15, 25, false, false, standing.get(), 0},
        {14, 30, true, false, standing.get(), 0},  {9, 55, false, true, standing.get(), 2},
        {4, 80, false, false, ruin.get(), 0},      {20, 0, false, false, standing.get(), 0},
        {0, 100, false, false, standing.get(), 0},
    };
    for (const Step& s : steps) {
        // Only the footprint placement draws, two values.
        const uint32_t seed = VOK_Random::get_state();
        for (int i = 0; i < s.draws; ++i)
            VOK_Random::next();
        const uint32_t expected = VOK_Random::get_state();
        // The expected state comes from advancing the generator by the number of draws in the row.
        // It must then be wound back, so that the update starts from the same state and an extra
        // or missing draw shows as a difference.
        VOK_Random::set_state(seed);
        o->hit_points = s.hit_points;
        o->update_damage_sprites();
        EXPECT_EQ(VOK_Random::get_state(), expected) << s.hit_points;
        // The same hit points again change nothing and draw nothing.
        o->update_damage_sprites();
        EXPECT_EQ(VOK_Random::get_state(), expected) << s.hit_points;
        EXPECT_EQ(o->damage_percent, s.percent) << s.hit_points;
        EXPECT_EQ(o->get_sprite_instances()->contains(flames.get()), s.flames) << s.hit_points;
        EXPECT_EQ(o->get_sprite_instances()->contains(smoke.get()), s.smoke) << s.hit_points;
        EXPECT_EQ(o->sprite, s.sprite) << s.hit_points;
        EXPECT_TRUE(o->get_sprite_instances()->contains(o->sprite)) << s.hit_points;
    }
    // The living object's update keeps them in step.
    o->hit_points = 14.0f;
    EXPECT_EQ(o->update(), 0);
    EXPECT_TRUE(o->get_sprite_instances()->contains(flames.get()));
    EXPECT_EQ(o->damage_percent, 30);
}

// Changing the type keeps the share of hit points, not their number: 5 of 10 becomes 20 of 40. The
// owner's counts per type have to move along with the object, one down and one up.
TEST(ObjectTraits, MasterChangesKeepTheHitPointRatio) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Player* p1 = w->get_player(1);
    VOK_Master_Static_Object* rock = p1->get_master_type(0);  // 10 hit points
    VOK_Master_Static_Object* bones = p1->get_master_type(4); // 1 hit point
    bones->hit_points = 40;
    VOK_Static_Object* o = make(*w, 1, 0, 3.5f, 4.5f);
    o->hit_points = 5.0f;
    const int rocks = p1->object_counts[0], bone_count = p1->object_counts[4];
    o->change_master(bones);
    EXPECT_EQ(o->master, bones);
    EXPECT_NEAR(o->hit_points, 20.0f, 0.001f);
    EXPECT_EQ(p1->object_counts[0], rocks - 1);
    EXPECT_EQ(p1->object_counts[4], bone_count + 1);

    // A whole object switched back and forth (a gate opening and closing) stays at its maximum.
    o->hit_points = 40.0f;
    // A thousand round trips between 40 and 10 would add up even a tiny rounding loss, so the
    // check after the loop is for exact equality.
    for (int i = 0; i < 1000; ++i) {
        o->change_master(rock);
        o->change_master(bones);
    }
    EXPECT_EQ(o->hit_points, 40.0f);
    o->change_master(rock);
    EXPECT_EQ(o->hit_points, 10.0f);
    o->change_master(bones);
    o->hit_points = 20.0f;

    // An upgrade leaves the master to the caller, which then upgrades the type in place.
    o->upgrade_master(rock);
    // Only the hit points are rescaled, 20 of 40 to 5 of 10. The object still points at its old
    // type, which for the moment has a maximum that does not match.
    EXPECT_EQ(o->master, bones);
    EXPECT_NEAR(o->hit_points, 5.0f, 0.001f);

    // Dead objects keep their type; a 0 maximum gives a 0 ratio.
    bones->hit_points = 0;
    o->upgrade_master(rock);
    EXPECT_EQ(o->hit_points, 0.0f);
    o->kill();
    o->change_master(rock);
    EXPECT_EQ(o->master, bones);
}

// Facet 0 faces (1, 1), and facets count on from there by angle, through (0, 1) towards (-1, 0).
TEST(ObjectTraits, OrientationPicksTheFacingFacet) {
    auto eight = named_sprite(14, "eight", 8), sixteen = named_sprite(15, "sixteen", 16);
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Static_Object* o = make(*w, 1, 0, 3.5f, 4.5f);
    struct Case {
        VOK_Sprite* sprite;
        float dx, dy;
        uint8_t facet;
    };
    // With 8 facets a step is 45 degrees: (0, 1) lies 45 degrees past (1, 1) and gives 1, and (1,
    // 0) lies 315 degrees past it and gives 7. With 16 facets the steps are half as wide, so the
    // same directions give 2 and 14. The direction (3, 2.9) falls just short of the diagonal and
    // still gives 0, so the nearest facet is picked and the count wraps round. A zero direction or
    // a missing sprite leaves the facet as it was.
    const Case cases[] = {
        {eight.get(), 1, 1, 0},    {eight.get(), 0, 1, 1},    {eight.get(), -1, 0, 3},
        {eight.get(), -1, -1, 4},  {eight.get(), 0, -1, 5},   {eight.get(), 1, 0, 7},
        {eight.get(), 3, 2.9f, 0}, {sixteen.get(), 1, 0, 14}, {sixteen.get(), 0, 1, 2},
        {eight.get(), 0, 0, 6},    {nullptr, 1, 0, 6},
    };
    for (const Case& c : cases) {
        o->sprite = c.sprite;
        // No row with a real direction expects 6, so a 6 afterwards shows that the facet was left
        // untouched.
        o->facet = 6;
        o->set_orientation(VOK_Vector3(c.dx, 0.0f, c.dy));
        EXPECT_EQ(o->facet, c.facet) << c.dx << ", " << c.dy << " of "
                                     << (c.sprite ? c.sprite->angle_count : 0);
    }
    o->sprite = nullptr;
}

// Sound is placed relative to the viewing player's view position, then silenced by distance, the
// map's edge or fog. The world is 60 by 60 so that the far rows still lie on the map, and fog
// starts out disabled so that it does not affect them.
TEST(ObjectSound, PanAndVolumeForTheViewingPlayer) {
    world_test::Recording_Services app;
    auto w = small_world(60, 60);
    ASSERT_TRUE(w);
    w->services = &app;
    w->viewed_player = 1;
    VOK_Player* viewer = w->get_player(1);
    viewer->view_x = viewer->view_y = 10.0f;
    w->view_scale = 100.0f;
    w->map->fog_of_war = 0;
    w->map->all_explored = 1;
    VOK_Static_Object* o = make(*w, 2, 0, 30.5f, 30.5f);
    struct Case {
        float x, y;
        int16_t offset_y;
        int32_t view_height;
        int32_t pan, volume;
        bool audible;
    };
    // Pan is the sum of both tile offsets times the view scale, held within -1000 and 1000: (12,
    // 10) gives 200, and (10, 25) gives 1500, cut to 1000. Volume falls once the object is far
    // enough out: (2, 2) would pan to -1600, and the 600 beyond the limit cost 3600. The volume is
    // reported even when the answer is false, as for -6300, and positions off the map give pan 0
    // and volume -5000. The two rows at (10, 18) differ only in view height.
    const Case cases[] = {
        {10, 10, 0, 0, 0, 0, true},         {12, 10, 0, 0, 200, 0, true},
        {4, 10, 0, 0, -600, 0, true},       {10, 25, 0, 0, 1000, -4500, true},
        {10, 27, 0, 0, 1000, -6300, false}, {2, 2, 0, 0, -1000, -3600, true},
        {10, 18, 100, 0, 800, 0, true},     {10, 18, 100, 400, 800, -900, true},
        {-3, 5, 0, 0, 0, -5000, false},     {10, 70, 0, 0, 0, -5000, false},
    };
    for (const Case& c : cases) {
        o->set_xyz(c.x, c.y, 0.0f);
        o->screen_offset_y = c.offset_y;
        app.view_height = c.view_height;
        // The 77s match no expected result, so a call that returns without writing its outputs is
        // noticed.
        int32_t pan = 77, volume = 77;
        EXPECT_EQ(o->sound_position(&pan, &volume), c.audible) << c.x << ", " << c.y;
        EXPECT_EQ(pan, c.pan) << c.x << ", " << c.y;
        EXPECT_EQ(volume, c.volume) << c.x << ", " << c.y;
    }

    // The world's object sound plays only from an index inside its table.
    data_test::Tables sounds(1, 0);
    w->sounds.push_back(std::move(sounds.sounds[0]));
    // Just index 0 lies inside the table of one entry. The others try both neighbours and a very
    // large index, each of which must be turned down before the table is read.
    for (int32_t index : {-1, 0, 1, 1 << 30}) {
        w->object_sound_index = index;
        o->play_sound();
    }
    w->sounds.pop_back();

    // Fog: an unexplored tile is silent, an explored one only while fog of war is off.
    o->set_xyz(12.0f, 10.0f, 0.0f);
    o->screen_offset_y = 0;
    w->map->all_explored = 0;
    int32_t pan = 77, volume = 77;
    EXPECT_FALSE(o->sound_position(&pan, &volume));
    EXPECT_EQ(pan, 0);
    EXPECT_EQ(volume, -5000);
    // Explores exactly the object's tile without making it visible. That is enough while fog of
    // war is off, and no longer enough once it is switched on below.
    viewer->visible_map->explore_rect(12, 10, 12, 10, 0);
    EXPECT_TRUE(o->sound_position(&pan, &volume));
    w->map->fog_of_war = 1;
    EXPECT_FALSE(o->sound_position(&pan, &volume));

    // No viewing player: nothing to say, the outputs stay.
    w->viewed_player = -1;
    pan = volume = 77;
    EXPECT_FALSE(o->sound_position(&pan, &volume));
    EXPECT_EQ(pan, 77);
    EXPECT_EQ(volume, 77);
    // The index is still the large one from the loop and the table is empty again, so this call
    // has to cope with both, and with the absence of a viewing player.
    o->play_sound(); // without an object sound nothing plays
}

// A facet change plays the sprite's start sound, and setting the facet the object already has
// stays silent.
TEST(ObjectSound, NewFacetsPlayTheStartSoundsAtTheObject) {
    auto standing = named_sprite(16, "deer", 8);
    world_test::Recording_Services app;
    data_test::Tables sounds(1, 0);
    standing->start_sound = sounds.sound_ptrs[0];
    {
        // The inner block ends the world before the sprite, the sound table and the recorder that
        // it points to.
        auto w = small_world();
        ASSERT_TRUE(w);
        w->viewed_player = 1;
        w->view_scale = 100.0f;
        w->map->fog_of_war = 0;
        w->map->all_explored = 1;
        w->services = &app;
        VOK_Player* viewer = w->get_player(1);
        viewer->view_x = viewer->view_y = 5.0f;
        w->get_player(1)->get_master_type(2)->standing_sprite = standing.get();
        VOK_Static_Object* deer = make(*w, 1, 2, 6.5f, 5.5f);
        // Drops whatever was recorded while the object was being made, so the checks below see
        // only the facet calls.
        app.calls.clear();
        deer->set_facet(deer->facet);
        EXPECT_TRUE(app.calls.empty());
        deer->set_facet(static_cast<uint8_t>(deer->facet + 1));
        // At (1.5 + 0.5) tiles right of the viewer at 100 per tile, in the owner's colour.
        const int colour = deer->get_color();
        EXPECT_EQ(app.calls,
                  (std::vector<std::string>{"sprite sound 2 200 0 " + std::to_string(colour) + " -1"}));
        deer->rotate_facets(2);
        // The count includes the sound from set_facet above, so a rotation by two facets adds one
        // sound, not one per step.
        EXPECT_EQ(app.count("sprite sound"), 2);
    }
}

TEST(ObjectLook, OverlaysAndFootprintRedraw) {
    auto overlay = named_sprite(17, "banner"), ground = named_sprite(18, "ground");
    ground->layer = 2;
    auto w = small_world();
    ASSERT_TRUE(w);
    // Adding and removing an overlay must be harmless for an object that has no list to hold it;
    // the two calls below have no result to check beyond returning.
    VOK_Static_Object* rock = make(*w, 1, 0, 3.5f, 4.5f); // no sprite instances
    rock->add_overlay(overlay.get(), 70);
    rock->remove_overlay(overlay.get());
    VOK_Static_Object* deer = make(*w, 1, 2, 8.5f, 8.5f);
    deer->add_overlay(overlay.get(), 70);
    // Overlays added twice have to be removed twice: the first removal leaves one in the list, the
    // second clears it.
    deer->add_overlay(overlay.get(), 70);
    deer->remove_overlay(overlay.get());
    EXPECT_TRUE(deer->get_sprite_instances()->contains(overlay.get()));
    deer->remove_overlay(overlay.get());
    EXPECT_FALSE(deer->get_sprite_instances()->contains(overlay.get()));

    // A ground-layer picture on a static object redraws the tiles under it.
    VOK_Tile* t = w->map->tile_at(3, 4);
    // A marker value standing for tiles already drawn. Setting the ground sprite must overwrite
    // it, since otherwise the tile would not be drawn again under the new picture.
    t->drawn_visibility = 15;
    rock->set_sprite(ground.get());
    EXPECT_NE(t->drawn_visibility, 15);
}

TEST(ObjectTraits, DeadTypeOfACultureWithoutACivilization) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Player* p1 = w->get_player(1);
    VOK_Static_Object* carcass = make(*w, 1, 3, 5.5f, 5.5f);
    // Covers ordinary cultures as well as 50 and 255, the largest value the field can hold. Each
    // has to lead to the owner's own type 4, so a culture without a matching civilization must not
    // leave the object without a dead type.
    for (uint8_t culture : {uint8_t(1), uint8_t(2), uint8_t(50), uint8_t(255)}) {
        p1->culture = culture;
        carcass->color = 0; // shows the owner's culture
        VOK_Static_Object* dead = carcass->create_dead_object();
        ASSERT_TRUE(dead) << int(culture);
        EXPECT_EQ(dead->master, p1->get_master_type(4)) << int(culture);
    }
}
