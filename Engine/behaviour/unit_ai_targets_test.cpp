/*
 * Checks how a unit AI picks an enemy: who may be attacked or pursued, how far it searches, how
 * candidates are scored and ranked, and which path tests settle the choice. Each test that needs
 * objects builds a Scene, places soldiers, calls the AI and reads back what the Recording_AI
 * noted; the scoring and ranking tests use a bare table. The scan lists, the last choice table and
 * the random state are shared by all unit AIs, so tests call reset_scan before a scan that must
 * really run. Searches answer 6 when they started an activity and 5 when they did not.
 */
#include "Engine/behaviour/unit_ai_targets.h"

#include "Engine/behaviour/behaviour_test_support.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/objects/combat_object.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace unit_ai_targets_tests {

using namespace behaviour_test;

namespace {

constexpr int soldier_class = 13;
constexpr int16_t soldier = objects_test::soldier_type;

// Replays the generator from the first state and returns how many steps lead to the second: 0 for
// equal states, -1 when 63 steps do not reach it. Unsigned arithmetic wraps modulo 2^32, which the
// recurrence relies on.
int draws_between(uint32_t before, uint32_t after) {
    uint32_t s = before;
    for (int n = 0; n < 64; ++n) {
        if (s == after) return n;
        s = s * 214013u + 2531011u;
    }
    return -1;
}

// A unit AI that records the activities it is asked for and answers the path tests from a list.
struct Recording_AI : UnitAIModule {
    using UnitAIModule::UnitAIModule;
    int attack(int32_t target, int force) override {
        attacks.push_back(target);
        (void)force;
        // The answer is a field, so a test can make the attack fail without another subclass; the
        // target is recorded either way.
        return attack_answer;
    }
    int move_near_point(float x, float y, float z, int force) override {
        moves.push_back({x, y, z});
        (void)force;
        return 1;
    }
    // Kind 1 is the test along the outlines, kind 0 the route. An id in outline_blocked fails kind
    // 1 only, while one in unreachable fails both, so a test can force the AI to go on from
    // outlines to routes.
    int path_test(int32_t id, float range, int kind) override {
        (void)range;
        path_tests.push_back({id, kind});
        if (kind == 1 && outline_blocked.count(id)) return 0;
        return unreachable.count(id) ? 0 : 1;
    }
    int threatens(int32_t id, int mode) const override {
        (void)mode;
        return threats.count(id) ? 1 : 0;
    }
    struct Move {
        float x, y, z;
    };
    struct Path_Test {
        int32_t id;
        int kind;
    };
    std::vector<int32_t> attacks;
    std::vector<Move> moves;
    std::vector<Path_Test> path_tests;
    std::set<int32_t> unreachable;
    std::set<int32_t> outline_blocked;
    std::set<int32_t> threats;
    int attack_answer = 1;
};

// Soldiers (class 13, sight 4, range 1, speed 1, 100 hit points) of both players on the small map;
// every unit the fixture makes has a recording unit AI that looks for soldiers.
struct Scene {
    std::unique_ptr<VOK_Game_World> w = unit_world();
    VOK_Tile_Object_Index* index = nullptr;
    Scene() {
        objects_test::add_combat_types(*w);
        // Master types are held per player, so each player's copy needs the class and the sight;
        // otherwise soldiers of the players left out would not pass the class filter set in make.
        for (int i = 0; i < w->get_player_count(); ++i) {
            auto* m = w->get_player(i)->get_master_type(soldier);
            m->object_class = soldier_class;
            m->line_of_sight = 4.0f;
        }
        index = w->map->tile_object_index.get();
        // The clock counts milliseconds. Starting at 100000 gives round expiry times, such as
        // 105000 for an entry ignored for 5 s.
        w->world_time = 100000;
    }
    // Creates an object with its own recording AI and files it in the tile index by hand. The
    // index is what a scan reads, so an object that is not filed at its tile would not be found.
    VOK_Combat_Object* make(int player, float x, float y, int16_t type = soldier) {
        VOK_Player* p = w->get_player(player);
        auto* o = new VOK_Combat_Object(p->get_master_type(type), p, x, y, 0.0f, 1);
        auto ai = std::make_unique<Recording_AI>(o, 4);
        // Classes 5 and 7 are listed beside the soldiers so that tests can offer other kinds of
        // target; a class outside this list is not seen by the scan.
        ai->target_classes = {soldier_class, 5, 7};
        o->set_unit_ai(std::move(ai));
        // Seen by every player.
        index->refile_object(o->id, player, static_cast<int>(x), static_cast<int>(y), 0,
                             o->get_object_class(), 0, 0x7, o->get_index_entries());
        return o;
    }
    // The cast is unchecked and holds only for objects from make, which installs a Recording_AI on
    // each one.
    static Recording_AI& ai(VOK_Static_Object* o) { return *static_cast<Recording_AI*>(o->get_unit_ai()); }
};

// Answers of the application for the computer player tests.
struct Queries : VOK_World_Services {
    int scenario = 0;
    int single = 0;
    int single_player() const override { return single; }
    int scenario_game() const override { return scenario; }
};

} // namespace

// One pair of objects serves all cases: the loop rewrites the class and type id in their masters,
// and can_attack reads them anew on each call. The two belong to different players, so changing
// one master leaves the other alone.
TEST(UnitAITargets, AttackPermissionByClass) {
    Scene s;
    VOK_Combat_Object* u = s.make(1, 5.5f, 5.5f);
    VOK_Combat_Object* o = s.make(2, 7.5f, 5.5f);
    UnitAIModule& ai = Scene::ai(u);
    struct Case {
        int unit_class, unit_id, object_class, object_id;
        float attribute31;
        int expected;
    };
    const Case cases[] = {
        {13, soldier, 13, soldier, 0, 1}, // an ordinary fighter and an ordinary target
        {13, soldier, 43, soldier, 0, 0}, // not one of the special classes
        {9, soldier, 43, soldier, 0, 1},  // which these fight only
        {9, soldier, 13, soldier, 0, 0},  //
        {48, soldier, 43, soldier, 0, 1}, // these fight anything
        {4, soldier, 13, soldier, 0, 0},  // class 4 never attacks
        {13, soldier, 21, soldier, 0, 0}, // nor is class 21 attacked
        {13, soldier, 28, soldier, 0, 0}, //
        {13, soldier, 13, 696, 0, 0},     // nor type 696
        {0, soldier, 13, soldier, 0, 0},  // other classes attack nothing
        {0, 1314, 13, soldier, 0, 1},     // but these types do
        {0, 500, 13, soldier, 1, 1},      // and these when the owner's attribute 31 is set
        {0, 500, 13, soldier, 0, 0},      //
        {4, 1314, 13, soldier, 0, 0},     // class 4 comes first
    };
    for (const Case& c : cases) {
        u->master->object_class = static_cast<int16_t>(c.unit_class);
        u->master->id = static_cast<int16_t>(c.unit_id);
        o->master->object_class = static_cast<int16_t>(c.object_class);
        o->master->id = static_cast<int16_t>(c.object_id);
        // Set for every case, including back to 0, so that the value 1 of one row does not carry
        // over to the next.
        u->owner->set_attribute(31, c.attribute31);
        EXPECT_EQ(ai.can_attack(o), c.expected)
            << c.unit_class << " " << c.unit_id << " " << c.object_class << " " << c.object_id;
    }
    EXPECT_EQ(ai.can_attack(nullptr), 0);
}

// Without an order (-1) the stance decides: 0 and 1 allow pursuit, 2 and 3 forbid it. With order
// 700 or 710 the unit may pursue even in stance 3 or 2. An id that names no object is refused in
// every case.
TEST(UnitAITargets, PursuitPermission) {
    Scene s;
    VOK_Combat_Object* u = s.make(1, 5.5f, 5.5f);
    UnitAIModule& ai = Scene::ai(u);
    struct Case {
        int32_t order;
        uint8_t stance;
        int expected;
    };
    const Case cases[] = {{-1, 0, 1}, {-1, 1, 1}, {-1, 2, 0}, {-1, 3, 0}, {700, 3, 1}, {710, 2, 1}};
    for (const Case& c : cases) {
        ai.order_code = c.order;
        ai.stance = c.stance;
        // An id of -1 names no particular target, so the answer rests on order and stance alone,
        // unlike 987654 below, which fails the lookup.
        EXPECT_EQ(ai.may_pursue(-1), c.expected) << c.order << " " << int(c.stance);
        EXPECT_EQ(ai.may_pursue(u->id), c.expected);
        EXPECT_EQ(ai.may_pursue(987654), 0); // names no object
    }
}

TEST(UnitAITargets, SearchRadiusByOwnerAndDifficulty) {
    Scene s;
    Queries q;
    s.w->services = &q;
    VOK_Combat_Object* u = s.make(1, 5.5f, 5.5f);
    UnitAIModule& ai = Scene::ai(u);
    VOK_Player* p = u->owner;
    struct Case {
        int computer, difficulty, scenario;
        float sight;
        int32_t easiest, easy;
        float expected;
    };
    // The reduced percentages apply to the plain sight, not to the doubled one: difficulty 3 gives
    // 0.75 x 4 = 3, not 6. The floor of 1 comes last, so 0.5 x 1.5 = 0.75 becomes 1. The owner's
    // two percentages count only in a scenario; with 100 in both, the rows outside one still give
    // 75 % and 50 %.
    const Case cases[] = {
        {0, 4, 0, 4.0f, 100, 100, 8.0f}, // a human player's unit: twice its sight
        {1, 2, 0, 4.0f, 100, 100, 8.0f}, //
        {1, 3, 0, 4.0f, 100, 100, 3.0f}, // 75 %
        {1, 4, 0, 4.0f, 100, 100, 2.0f}, // 50 %
        {1, 4, 0, 1.5f, 100, 100, 1.0f}, // at least 1
        {1, 4, 1, 4.0f, 25, 60, 1.0f},   // a scenario's percentages: 25 % for difficulty 4
        {1, 3, 1, 4.0f, 25, 60, 2.4f},   // 60 % for difficulty 3
        {1, 3, 1, 4.0f, 25, 250, 4.0f},  // at most 100 %
        {1, 4, 1, 4.0f, -20, 60, 1.0f},  // at least 0 %, then at least 1
    };
    for (const Case& c : cases) {
        p->computer_player = static_cast<uint8_t>(c.computer);
        s.w->difficulty = c.difficulty;
        q.scenario = c.scenario;
        u->master->line_of_sight = c.sight;
        p->easiest_search_percent = c.easiest;
        p->easy_search_percent = c.easy;
        EXPECT_FLOAT_EQ(ai.search_radius(), c.expected)
            << c.computer << " " << c.difficulty << " " << c.scenario;
    }
    // A world without a difficulty takes the game's and keeps it.
    s.w->difficulty = -1;
    // The value -1 marks a difficulty not yet set. The getter fills it in on first use, so merely
    // asking changes the world.
    EXPECT_EQ(s.w->get_difficulty(), 0);
    EXPECT_EQ(s.w->difficulty, 0);
}

TEST(UnitAITargets, ScoresFromRangesWeightsAndTheCurrentTarget) {
    VOK_Target_Table t;
    t.reset();
    auto entry = [](int32_t id, int mobile, float kill, float d, int category, float bonus) {
        VOK_Target_Candidate c;
        c.id = id;
        c.mobile = static_cast<uint8_t>(mobile);
        c.kill_value = kill;
        c.distance = d;
        c.category = category;
        c.current_bonus = bonus;
        return c;
    };
    // The mobile entries span kill values 10 to 30 and distances 2 to 6. Only these ranges score
    // entries 1 to 3; the immobile entry's 99 and 1 widen just the ranges over all candidates.
    t.add(entry(1, 1, 10.0f, 2.0f, 3, 0.0f), 1);
    t.add(entry(2, 1, 30.0f, 6.0f, -1, 15.0f), 0);
    t.add(entry(3, 1, 20.0f, 4.0f, 3, 0.0f), 0);
    t.add(entry(4, 0, 99.0f, 1.0f, 0, 0.0f), 0); // immobile: scored over all candidates
    EXPECT_EQ(t.mobile_count, 3);
    EXPECT_EQ(t.threat_count, 1);
    EXPECT_EQ(t.nearest_mobile_id, 1);
    float weights[12] = {};
    weights[3] = 0.5f; // an order 30 s ago on category 3: 5 points
    // Scoring has to follow the last add, because each add can still widen the ranges that the
    // scores are measured against.
    t.score(weights);
    struct Expect {
        float kill, distance, category, total;
    };
    // For the third entry, kill is 10 x (30 - 20) / (30 - 10) = 5 and distance is 75 x (6 - 4) /
    // (6 - 2) = 37.5; with 5 for the category that makes 47.5. The second is worst in both ranges
    // and has no category, so only its bonus of 15 remains.
    const Expect want[] = {{10.0f, 75.0f, 5.0f, 90.0f},
                           {0.0f, 0.0f, 0.0f, 15.0f},
                           {5.0f, 37.5f, 5.0f, 47.5f},
                           {0.0f, 75.0f, 0.0f, 75.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(t.entries[i].kill_score, want[i].kill) << i;
        EXPECT_FLOAT_EQ(t.entries[i].distance_score, want[i].distance) << i;
        EXPECT_FLOAT_EQ(t.entries[i].category_score, want[i].category) << i;
        EXPECT_FLOAT_EQ(t.entries[i].total, want[i].total) << i;
    }
    // Equal values score full marks.
    t.reset();
    // The reset put the ranges back to their starting values. Now minimum and maximum coincide, a
    // range of width 0 that cannot be divided by, and the entries get 10 + 75 = 85.
    t.add(entry(5, 1, 7.0f, 3.0f, -1, 0.0f), 0);
    t.add(entry(6, 1, 7.0f, 3.0f, -1, 0.0f), 0);
    t.score(weights);
    EXPECT_FLOAT_EQ(t.entries[1].total, 85.0f);
}

// The totals are set by hand and score is not called, so this checks the passes of rank alone.
// Every entry must appear exactly once, whichever pass takes it.
TEST(UnitAITargets, RankingPassesPlaceEachEntryOnce) {
    auto make = [](std::initializer_list<VOK_Target_Candidate> list) {
        VOK_Target_Table t;
        t.reset();
        for (const VOK_Target_Candidate& c : list)
            t.add(c, 0);
        return t;
    };
    auto c = [](int32_t id, int mobile, int armed, int16_t cls, float total) {
        VOK_Target_Candidate e;
        e.id = id;
        e.mobile = static_cast<uint8_t>(mobile);
        e.armed = static_cast<uint8_t>(armed);
        e.object_class = cls;
        e.total = total;
        return e;
    };
    // The ranked list holds indices into entries, not object ids, so the ids have to be looked up
    // before comparing.
    auto order = [](const VOK_Target_Table& t) {
        std::vector<int32_t> ids;
        for (int i = 0; i < t.ranked_count; ++i)
            ids.push_back(t.entries[t.ranked[i]].id);
        return ids;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Entry 1 has the highest total, 90, yet ends up behind the other immobile ones since its
    // class 7 is served in a later pass. Entries 3 and 6 tie at 20 to check that the earlier one
    // wins.
    const VOK_Target_Table base = make({c(1, 0, 0, 7, 90), c(2, 0, 1, 13, 10), c(3, 1, 0, 13, 20),
                                        c(4, 0, 0, 13, 50), c(5, 1, 0, 13, 80), c(6, 1, 0, 13, 20)});
    struct Case {
        int mobile_first, computer;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {1, 0, {5, 3, 6, 4, 2, 1}}, // mobile, immobile not of class 7, class 7; ties keep their order
        {1, 1, {5, 3, 6, 2, 4, 1}}, // a computer's unit puts armed immobile ones first
        {0, 0, {4, 2, 1, 5, 3, 6}}, // immobile first, mobile last
    };
    for (const Case& k : cases) {
        // Each case ranks its own copy, since rank writes its result into the table.
        VOK_Target_Table t = base;
        t.rank(k.mobile_first, k.computer);
        EXPECT_EQ(order(t), k.expected) << k.mobile_first << k.computer;
    }
    // Totals that are not numbers (a kill value over a reload time of 0) go last, in their order.
    VOK_Target_Table t =
        make({c(1, 1, 0, 13, nan), c(2, 1, 0, 13, 30), c(3, 1, 0, 13, nan), c(4, 1, 0, 13, 40)});
    t.rank(1, 0);
    EXPECT_EQ(order(t), (std::vector<int32_t>{4, 2, 1, 3}));
}

TEST(UnitAITargets, ScanDrawsAndReseedsOnEveryCall) {
    Scene s;
    VOK_Combat_Object* u = s.make(1, 5.5f, 5.5f);
    s.make(2, 7.5f, 5.5f);
    Recording_AI& ai = Scene::ai(u);
    // Gives the state a scan should leave behind: one value is drawn and that value becomes the
    // new state. The helper itself disturbs the generator, so the tests set the starting state
    // again before the real call.
    auto one_draw_then_reseed = [](uint32_t state) {
        VOK_Random::set_state(state);
        return static_cast<uint32_t>(VOK_Random::next());
    };
    UnitAIModule::reset_scan(s.w.get());
    uint32_t expected = one_draw_then_reseed(4242);
    VOK_Random::set_state(4242);
    ai.scan_area(u->x, u->y, 1);
    EXPECT_EQ(VOK_Random::get_state(), expected);
    EXPECT_EQ(ai.enemies_seen, 1);
    // The first scan found the one enemy; the count has to stay the same after the skipped scan
    // below, which leaves the shared results untouched.
    EXPECT_EQ(s.index->result_counts[4], 1);
    // The second scan of the update is skipped, and draws all the same.
    const uint32_t before = VOK_Random::get_state();
    expected = one_draw_then_reseed(before);
    VOK_Random::set_state(before);
    ai.scan_area(0.5f, 0.5f, 1);
    EXPECT_EQ(VOK_Random::get_state(), expected);
    EXPECT_EQ(s.index->result_counts[4], 1);
    // The update's reset empties the shared lists: a unit AI without target classes sees nothing.
    VOK_Combat_Object* blind = s.make(1, 6.5f, 6.5f);
    // The classes are cleared after make, which fills them in. With no class to look for, the
    // enemy nearby is passed over.
    Scene::ai(blind).target_classes.clear();
    UnitAIModule::reset_scan(s.w.get());
    expected = one_draw_then_reseed(99);
    VOK_Random::set_state(99);
    // The search runs the scan itself, hence the draw checked next. A null pointer is accepted
    // when the caller does not want the value, and -1 means nothing was found.
    EXPECT_EQ(Scene::ai(blind).find_weakest(nullptr), -1);
    EXPECT_EQ(VOK_Random::get_state(), expected);
    // Enemies out of reach are not seen, and the sighting clock restarts only on a sighting.
    UnitAIModule::reset_scan(s.w.get());
    // A value other than 0 shows whether the clock was touched: it stays 12 after the empty scan
    // around a far point and drops to 0 once the enemy is seen.
    ai.seconds_since_sighting = 12.0f;
    ai.scan_area(25.5f, 15.5f, 1);
    EXPECT_EQ(ai.enemies_seen, 0);
    EXPECT_EQ(ai.seconds_since_sighting, 12.0f);
    UnitAIModule::reset_scan(s.w.get());
    ai.scan_area(u->x, u->y, 1);
    EXPECT_EQ(ai.seconds_since_sighting, 0.0f);
}

// Both enemies in reach are equal soldiers, so distance decides: the near one gets the full 75
// points and the far one 0.
TEST(UnitAITargets, SearchAndAttackChoosesTheBestReachableEnemy) {
    Scene s;
    VOK_Combat_Object* u = s.make(1, 5.5f, 5.5f);
    VOK_Combat_Object* far = s.make(2, 9.5f, 5.5f);
    VOK_Combat_Object* near = s.make(2, 7.5f, 5.5f);
    VOK_Combat_Object* own = s.make(1, 6.5f, 5.5f);
    s.make(2, 20.5f, 5.5f); // beyond the search radius of 8
    Recording_AI& ai = Scene::ai(u);
    ai.stance = 0;
    UnitAIModule::reset_scan(s.w.get());
    const uint32_t before = VOK_Random::get_state();
    EXPECT_EQ(ai.search_and_attack(0, 1), 6);
    // A reseed puts the state off the sequence that plain draws would follow, so the replay does
    // not meet it within its 63 steps.
    EXPECT_EQ(draws_between(before, VOK_Random::get_state()), -1); // reseeded, not advanced
    ASSERT_EQ(ai.attacks.size(), 1u);
    EXPECT_EQ(ai.attacks[0], near->id);
    EXPECT_EQ(ai.self_targeted, 1);
    // This is a reference to the shared table, not a copy; the next choice of any unit AI
    // overwrites what it shows.
    const VOK_Target_Table& t = UnitAIModule::last_choice();
    EXPECT_EQ(t.count, 2); // not its own side's unit, nor the one far away
    EXPECT_EQ(t.index_of(own->id), -1);
    EXPECT_NE(t.index_of(far->id), -1);
    // The top three are tried along the outlines first.
    ASSERT_FALSE(ai.path_tests.empty());
    EXPECT_EQ(ai.path_tests[0].id, near->id);
    EXPECT_EQ(ai.path_tests[0].kind, 1);
    // NoAttack scans and attacks nothing.
    ai.stance = 3;
    EXPECT_EQ(ai.search_and_attack(0, 1), 5);
    // The record still holds the attack of the first search, so a size of 1 means that nothing was
    // added.
    EXPECT_EQ(ai.attacks.size(), 1u);
}

TEST(UnitAITargets, FailedPathTestsIgnoreTheCandidateForAWhile) {
    Scene s;
    VOK_Combat_Object* u = s.make(1, 5.5f, 5.5f);
    VOK_Combat_Object* near = s.make(2, 7.5f, 5.5f);
    VOK_Combat_Object* other = s.make(2, 8.5f, 7.5f);
    Recording_AI& ai = Scene::ai(u);
    ai.stance = 0;
    // These ids fail both kinds of path test, so neither an outline nor a route can save a
    // candidate, and both end up on the ignored list.
    ai.unreachable = {near->id, other->id};
    UnitAIModule::reset_scan(s.w.get());
    EXPECT_EQ(ai.search_and_attack(0, 1), 5);
    EXPECT_TRUE(ai.attacks.empty());
    ASSERT_EQ(ai.ignored_entries().size(), 2u);
    for (const VOK_Ignored_Entry& e : ai.ignored_entries())
        EXPECT_EQ(e.expiry, s.w->world_time + 5000) << e.id; // mobile ones: 5 s
    // Until then no choice considers them, nor tests them again.
    ai.path_tests.clear();
    UnitAIModule::reset_scan(s.w.get());
    // The world time has not moved since the first search, so both entries, due at 105000, still
    // hold and neither enemy gets into the table.
    EXPECT_EQ(ai.search_and_attack(0, 1), 5);
    EXPECT_TRUE(ai.path_tests.empty());
    EXPECT_EQ(UnitAIModule::last_choice().count, 0);
}

TEST(UnitAITargets, ImmobileCandidatesWaitTenSeconds) {
    Scene s;
    VOK_Combat_Object* u = s.make(1, 5.5f, 5.5f);
    objects_test::add_archer_types(*s.w); // type 13: an archer of speed 0
    for (int i = 0; i < s.w->get_player_count(); ++i)
        s.w->get_player(i)->get_master_type(13)->object_class = soldier_class;
    // The last argument is a type id, not a class, though both numbers are 13. The loop above gave
    // this type the soldiers' class, without which the unit would not look for it.
    VOK_Combat_Object* tower = s.make(2, 8.5f, 5.5f, 13);
    Recording_AI& ai = Scene::ai(u);
    ai.stance = 0;
    ai.unreachable = {tower->id};
    UnitAIModule::reset_scan(s.w.get());
    EXPECT_EQ(ai.search_and_attack(0, 1), 5);
    ASSERT_EQ(ai.ignored_entries().size(), 1u);
    // Speed 0 makes the candidate immobile, which doubles the wait of the mobile ones: 100000 +
    // 10000 = 110000.
    EXPECT_EQ(ai.ignored_entries()[0].expiry, s.w->world_time + 10000);
}

TEST(UnitAITargets, AnImmobileUnitKeepsToItsRanges) {
    Scene s;
    objects_test::add_archer_types(*s.w);
    for (int i = 0; i < s.w->get_player_count(); ++i)
        s.w->get_player(i)->get_master_type(13)->object_class = soldier_class;
    static_cast<VOK_Master_Combat_Object*>(s.w->get_player(1)->get_master_type(13))->min_range = 2.0f;
    VOK_Combat_Object* tower = s.make(1, 5.5f, 5.5f, 13); // range 2..5, speed 0
    // The three enemies stand 1, 4 and 7 away, below, inside and beyond the range of 2 to 5.
    VOK_Combat_Object* too_close = s.make(2, 6.5f, 5.5f);
    VOK_Combat_Object* in_range = s.make(2, 9.5f, 5.5f);
    VOK_Combat_Object* too_far = s.make(2, 12.5f, 5.5f);
    Recording_AI& ai = Scene::ai(tower);
    ai.stance = 0;
    // With sight 8 the enemy 7 away is well in view, so it is the range and not the sight that
    // keeps it out of the table.
    tower->master->line_of_sight = 8.0f;
    UnitAIModule::reset_scan(s.w.get());
    EXPECT_EQ(ai.search_and_attack(0, 1), 6);
    const VOK_Target_Table& t = UnitAIModule::last_choice();
    EXPECT_EQ(t.count, 1);
    EXPECT_EQ(t.index_of(too_close->id), -1);
    EXPECT_EQ(t.index_of(too_far->id), -1);
    EXPECT_EQ(ai.attacks.back(), in_range->id);
}

TEST(UnitAITargets, TheCurrentTargetAloneIsKeptWithoutAPathTest) {
    Scene s;
    VOK_Combat_Object* u = s.make(1, 5.5f, 5.5f);
    VOK_Combat_Object* e = s.make(2, 7.5f, 5.5f);
    Recording_AI& ai = Scene::ai(u);
    ai.target_id = e->id;
    // A path test of this target would fail, so getting its id back shows that the choice did not
    // depend on one.
    ai.unreachable = {e->id};
    UnitAIModule::reset_scan(s.w.get());
    EXPECT_EQ(ai.choose_target(u->x, u->y, 0.0f, 0.0f, 0, 1, nullptr, 0, 1, 0, 0), e->id);
    EXPECT_TRUE(ai.path_tests.empty());
    EXPECT_FLOAT_EQ(UnitAIModule::last_choice().entries[0].current_bonus, 15.0f);
}

TEST(UnitAITargets, ManyMobileCandidatesTryTheNearestFirst) {
    Scene s;
    VOK_Combat_Object* u = s.make(1, 5.5f, 5.5f);
    std::vector<VOK_Combat_Object*> enemies;
    for (int i = 0; i < 6; ++i)
        enemies.push_back(
            s.make(2, 7.5f + static_cast<float>(i % 3), 3.5f + static_cast<float>(i / 3) * 4.0f));
    VOK_Combat_Object* nearest = s.make(2, 6.5f, 6.5f);
    Recording_AI& ai = Scene::ai(u);
    ai.stance = 0;
    for (VOK_Combat_Object* e : enemies)
        ai.outline_blocked.insert(e->id);
    ai.outline_blocked.insert(nearest->id);
    UnitAIModule::reset_scan(s.w.get());
    // The fifth argument is 0 here and 1 in the plain choice further down; it decides which route
    // is tried once the outline tests of the first three have failed.
    EXPECT_EQ(ai.choose_target(u->x, u->y, 0.0f, 0.0f, 0, 1, nullptr, 0, 1, 0, 0), nearest->id);
    EXPECT_EQ(UnitAIModule::last_choice().mobile_count, 7);
    // Three outline tests of the ranked ones, then the route to the nearest.
    ASSERT_EQ(ai.path_tests.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ai.path_tests[size_t(i)].kind, 1);
    EXPECT_EQ(ai.path_tests[3].id, nearest->id);
    EXPECT_EQ(ai.path_tests[3].kind, 0);
    // The plain choice goes to the ranked ones' routes instead.
    ai.path_tests.clear();
    UnitAIModule::reset_scan(s.w.get());
    const int32_t c = ai.choose_target(u->x, u->y, 0.0f, 0.0f, 1, 1, nullptr, 0, 1, 0, 0);
    const VOK_Target_Table& t = UnitAIModule::last_choice();
    // The winner is read from the table of this very choice, so the check holds whichever enemy
    // ranks first.
    EXPECT_EQ(c, t.entries[t.ranked[0]].id);
    ASSERT_EQ(ai.path_tests.size(), 4u);
    EXPECT_EQ(ai.path_tests[3].kind, 0);
}

TEST(UnitAITargets, WhoseObjectsAUnitConsiders) {
    Scene s;
    for (int i = 0; i < s.w->get_player_count(); ++i)
        s.w->get_player(i)->get_master_type(objects_test::bomber_type)->object_class = 5;
    VOK_Combat_Object* u = s.make(1, 5.5f, 5.5f);
    VOK_Combat_Object* own = s.make(1, 6.5f, 5.5f);
    // Both objects of player 0 lie well within the search radius, so it is their class and the
    // kind of owner asking, not distance, that decides whether they count.
    VOK_Combat_Object* wild = s.make(0, 5.5f, 7.5f, objects_test::bomber_type); // nature, class 5
    VOK_Combat_Object* stray = s.make(0, 7.5f, 7.5f);                           // nature, class 13
    VOK_Combat_Object* enemy = s.make(2, 8.5f, 5.5f);
    Recording_AI& ai = Scene::ai(u);
    ai.stance = 0;
    struct Case {
        int computer;
        std::set<int32_t> expected;
    };
    const Case cases[] = {{0, {enemy->id}}, {1, {enemy->id, wild->id}}};
    for (const Case& c : cases) {
        u->owner->computer_player = static_cast<uint8_t>(c.computer);
        s.w->difficulty = 0;
        UnitAIModule::reset_scan(s.w.get());
        ai.choose_target(u->x, u->y, 0.0f, 0.0f, 1, 0, nullptr, 0, 1, 0, 0);
        const VOK_Target_Table& t = UnitAIModule::last_choice();
        // A set, because the test is about who is considered and not about the order in which the
        // scan lists them.
        std::set<int32_t> got;
        for (int i = 0; i < t.count; ++i)
            got.insert(t.entries[i].id);
        EXPECT_EQ(got, c.expected) << c.computer;
        EXPECT_EQ(t.index_of(own->id), -1);
        EXPECT_EQ(t.index_of(stray->id), -1);
    }
}

TEST(UnitAITargets, RecentOrdersWeighTheirCategory) {
    Scene s;
    VOK_Combat_Object* u = s.make(1, 5.5f, 5.5f);
    VOK_Combat_Object* e = s.make(2, 7.5f, 5.5f);
    Recording_AI& ai = Scene::ai(u);
    ai.stance = 0;
    s.w->world_time = 70000;
    ai.remember_order(700, 600, u->x, u->y, 0.0f, e->id, e->x, e->y, 0.0f);
    s.w->world_time = 40000; // an older one would not count: the newest first, until one is too old
    ai.remember_order(700, 600, u->x, u->y, 0.0f, e->id, e->x, e->y, 0.0f);
    // The calls above ran against the order of time. The swap puts the newer order first, as the
    // walk through the history expects, since it stops at the first order that is too old.
    std::swap(ai.order_history[0], ai.order_history[1]);
    s.w->world_time = 100000; // the newer order is 30 s old
    UnitAIModule::reset_scan(s.w.get());
    ai.choose_target(u->x, u->y, 0.0f, 0.0f, 1, 0, nullptr, 0, 1, 0, 0);
    const VOK_Target_Table& t = UnitAIModule::last_choice();
    ASSERT_EQ(t.count, 1);
    EXPECT_EQ(t.entries[0].category, UnitAIModule::target_category(soldier_class));
    // An order 30 s old weighs 0.5, which gives 10 x 0.5 = 5 points. The other one is 60 s old and
    // adds nothing.
    EXPECT_FLOAT_EQ(t.entries[0].category_score, 5.0f);
}

TEST(UnitAITargets, AComputerUnitStepsAwayFromItsOwnCrowd) {
    Queries q;
    // Plays one idle search in a fresh scene with one other unit of the same player, and returns
    // its answer with the moves asked for. The state pointer may be null when the draws do not
    // matter.
    auto run = [&](float other_x, float other_y, int single, int evasion, uint32_t* state) {
        Scene s;
        s.w->services = &q;
        VOK_Combat_Object* u = s.make(1, 5.5f, 5.5f);
        s.make(1, other_x, other_y);
        u->owner->computer_player = 1;
        u->owner->evasion = static_cast<uint8_t>(evasion);
        q.single = single;
        Recording_AI& ai = Scene::ai(u);
        ai.stance = 0;
        UnitAIModule::reset_scan(s.w.get());
        // The same seed in every run makes the final states comparable between runs.
        VOK_Random::set_state(31337);
        const int r = ai.idle_search(0, 0);
        if (state) *state = VOK_Random::get_state();
        // Copied out because the scene, and the AI with it, is destroyed when the lambda returns.
        std::vector<Recording_AI::Move> moves = ai.moves;
        return std::make_pair(r, moves);
    };
    uint32_t apart = 0, together = 0;
    auto [r1, m1] = run(5.5f, 7.5f, 0, 1, &apart);
    EXPECT_EQ(r1, 6);
    ASSERT_EQ(m1.size(), 1u);
    EXPECT_FLOAT_EQ(m1[0].x, 5.5f);
    // The other unit stands at y 7.5, so away from it is (0, -1); three times the speed of 1 gives
    // 5.5 - 3 = 2.5.
    EXPECT_FLOAT_EQ(m1[0].y, 2.5f); // three speeds away from the other
    // On the very same spot the unit steps along (1, 0) away, with the same draws.
    auto [r2, m2] = run(5.5f, 5.5f, 0, 1, &together);
    EXPECT_EQ(r2, 6);
    ASSERT_EQ(m2.size(), 1u);
    // With no distance between the two there is no direction to normalise, so a fixed one stands
    // in and x becomes 5.5 - 3 = 2.5.
    EXPECT_FLOAT_EQ(m2[0].x, 2.5f);
    EXPECT_FLOAT_EQ(m2[0].y, 5.5f);
    // Both cases must use up the random numbers alike, so that the fallback direction does not
    // shift the sequence for whatever draws next.
    EXPECT_EQ(apart, together);
    // A single-player game without evasion stays.
    auto [r3, m3] = run(5.5f, 7.5f, 1, 0, nullptr);
    EXPECT_EQ(r3, 5);
    EXPECT_TRUE(m3.empty());
}

TEST(UnitAITargets, SmallerSearches) {
    Scene s;
    VOK_Combat_Object* u = s.make(1, 5.5f, 5.5f);
    VOK_Combat_Object* strong = s.make(2, 8.5f, 5.5f);
    VOK_Combat_Object* weak = s.make(2, 7.5f, 7.5f);
    VOK_Combat_Object* also_weak = s.make(2, 6.5f, 7.5f);
    VOK_Combat_Object* friend_unit = s.make(1, 6.5f, 5.5f);
    weak->hit_points = 30.0f;
    also_weak->hit_points = 30.0f; // first wins
    Recording_AI& ai = Scene::ai(u);
    // One reset serves all the searches below: the first one scans and the later ones read the
    // same shared lists.
    UnitAIModule::reset_scan(s.w.get());
    float value = -1.0f;
    EXPECT_EQ(ai.find_weakest(&value), weak->id);
    EXPECT_FLOAT_EQ(value, 30.0f);
    // All enemies strike alike: the first one listed wins.
    const int32_t best = ai.find_best_value(&value);
    // The enemy with 100 hit points wins over the two with 30, so this value, unlike the one in
    // find_weakest, does not favour low hit points.
    EXPECT_EQ(best, strong->id);
    EXPECT_GT(value, 0.0f);
    // Pursuers: the nearest existing one.
    ai.add_pursuer(987654);
    ai.add_pursuer(strong->id);
    ai.add_pursuer(also_weak->id);
    EXPECT_EQ(ai.find_nearest_pursuer(&value), also_weak->id);
    EXPECT_FLOAT_EQ(value, u->distance_to(also_weak));
    // Matching objects: own units (kind 3), enemies (kind 2), by the scan's distance.
    int32_t d = -1;
    // A -1 leaves that filter open. The distance comes back through the last pointer, which may be
    // null.
    EXPECT_EQ(ai.find_matching_object(-1, 3, -1, -1, -1, &d), friend_unit->id);
    EXPECT_EQ(ai.find_matching_object(-1, 2, -1, -1, -1, &d), also_weak->id);
    EXPECT_EQ(UnitAIModule::scan_owner_count(), 2);
    EXPECT_EQ(ai.find_matching_object(soldier_class, 2, 2, soldier, 1, nullptr), also_weak->id);
    EXPECT_EQ(ai.find_matching_object(soldier_class + 1, 2, -1, -1, -1, nullptr), -1);
    // Suspend limit 1: only objects nobody acts on; of the two next ones at distance 3, the first listed.
    also_weak->target_holds = 1;
    // The held enemy is at the limit and drops out. The straight distance to the weak one is about
    // 2.83, but the scan's whole-number distance is 3 for both that remain, so listing order
    // decides.
    EXPECT_EQ(ai.find_matching_object(-1, 2, -1, -1, 1, &d), strong->id);
    EXPECT_EQ(d, 3);
    // Ids of the scanned objects of player 2, appended once.
    int32_t ids[8] = {strong->id};
    int32_t count = 1;
    ai.collect_ids(2, ids, &count, 8);
    EXPECT_EQ(count, 3);
    ai.collect_ids(2, ids, &count, 8);
    EXPECT_EQ(count, 3);
    // The count is both input and output: setting it to 0 discards the old ids without clearing
    // the array. The limit of 2 then stops the collection before all scanned objects are in.
    count = 0;
    ai.collect_ids(-1, ids, &count, 2);
    EXPECT_EQ(count, 2);
}

} // namespace unit_ai_targets_tests
