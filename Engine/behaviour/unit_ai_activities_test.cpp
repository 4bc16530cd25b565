// The unit AI's activities: what each operation refuses, which order of the unit it calls and what it
// records; ending an activity; the flight and the reachable-point walk on a small map; the explore
// search with its draw; the waypoint path and the stance.
#include "Engine/behaviour/behaviour_test_support.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/map/visible_map.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/combat_object.h"
#include "Engine/world/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace unit_ai_activities_tests {

using namespace behaviour_test;
using objects_test::soldier_type;

namespace {

// One order the unit was given.
struct Call {
    std::string what;
    // Stays -1 for orders that name a point instead of an object. With an empty what, the defaults
    // also form the "no order" value that order_of returns as {}.
    int32_t target = -1;
    float x = 0, y = 0, z = 0, range = 0;
    // Force comes before walk here, and the positional initialisers throughout the tests depend on
    // that order: what, target, x, y, z, range, force, walk. Moving a field would silently shift
    // values between fields of the same type.
    int force = 0, walk = 0;
    // Compares the floats exactly, so an expected coordinate has to be the very value the unit was
    // given, not one that is merely close.
    bool operator==(const Call&) const = default;
};

// Found by GoogleTest through the argument's namespace. Without it a failed comparison of two
// calls would print raw bytes.
std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << c.what << "(" << c.target << ", " << c.x << ", " << c.y << ", " << c.z << ", " << c.range
              << ", force " << c.force << ", walk " << c.walk << ")";
}

// A fighting unit that records its orders and answers as the test says; the standing test and the
// zones may be replaced too.
struct Recording_Unit : VOK_Combat_Object {
    using VOK_Combat_Object::VOK_Combat_Object;
    // What the orders passing through take return. With 0 the unit refuses, yet the call is still
    // recorded, so a test can tell a refusal by the unit from one made by the AI before it asked.
    int answer = 1;
    std::set<int32_t> vanish_on_order; // hidden from the world once ordered (a Hiding_World)
    std::vector<Call> calls;
    // While empty, the base class decides whether the unit can stand. zone works the same way for
    // zone_at.
    std::function<int(float, float)> stand;
    std::function<int(int, int)> zone;

    // The common end of the recorded orders. The target is hidden before the answer goes back, so
    // an AI that looks the target up again after a successful order finds it gone. Hiding needs a
    // world that hiding() accepts; the lookup in vanish_on_order keeps that step away from tests
    // that hide nothing.
    int take(Call c) {
        if (vanish_on_order.count(c.target)) hiding(*get_world()).hidden.insert(c.target);
        calls.push_back(std::move(c));
        return answer;
    }
    int order_attack(int32_t t, int f) override { return take({"attack", t, 0, 0, 0, 0, f, 0}); }
    int order_work(int32_t t, int f) override { return take({"work", t, 0, 0, 0, 0, f, 0}); }
    int order_enter(int32_t t, int f) override { return take({"enter", t, 0, 0, 0, 0, f, 0}); }
    int order_move_task(int x, int y, int f) override {
        return take({"move_task", -1, float(x), float(y), 0, 0, f, 0});
    }
    int order_move_to_object(int32_t t, float r, int f) override {
        return take({"move_to", t, 0, 0, 0, r, f, 0});
    }
    int order_move_next_to(int32_t t, int f) override { return take({"move_next_to", t, 0, 0, 0, 0, f, 0}); }
    // The order takes walk before force while Call holds force before walk, hence the swapped last
    // two arguments.
    int order_move_to_point(float x, float y, float z, float r, int walk, int f) override {
        return take({"move", -1, x, y, z, r, f, walk});
    }
    int order_unload_here(float x, float y, float z, int f) override {
        return take({"unload_here", -1, x, y, z, 0, f, 0});
    }
    int order_unload_at(float x, float y, float z, int f) override {
        return take({"unload_at", -1, x, y, z, 0, f, 0});
    }
    int do_gather(int32_t t, int f) override { return take({"gather", t, 0, 0, 0, 0, f, 0}); }
    int do_convert(int32_t t, int f) override { return take({"convert", t, 0, 0, 0, 0, f, 0}); }
    int do_heal(int32_t t, int f) override { return take({"heal", t, 0, 0, 0, 0, f, 0}); }
    int do_repair(int32_t t, int f) override { return take({"repair", t, 0, 0, 0, 0, f, 0}); }
    int do_build(int32_t t, int f) override { return take({"build", t, 0, 0, 0, 0, f, 0}); }
    int do_take_over(int32_t t, int f) override { return take({"take_over", t, 0, 0, 0, 0, f, 0}); }
    int can_stand_at(float x, float y) override {
        return stand ? stand(x, y) : VOK_Combat_Object::can_stand_at(x, y);
    }
    int zone_at(int x, int y) override { return zone ? zone(x, y) : VOK_Combat_Object::zone_at(x, y); }
};

// A unit AI whose attack permission and area scan the test sets: the scan names the units of
// own_scan as the own player's.
struct Test_AI : UnitAIModule {
    using UnitAIModule::UnitAIModule;
    // Set to 0 to forbid attacks on any target. Since can_attack is replaced as a whole, the
    // players' relations play no part in these tests.
    int allow = 1;
    int scans = 0;
    std::vector<VOK_Index_Entry> own_scan;
    int can_attack(const VOK_Static_Object* t) const override { return t && allow; }
    // Stands in for the real scan. It clears the counts of all players first, so that no result of
    // an earlier scan is left over, then fills slot 1, the player that most fixtures use. The
    // index receives a pointer into own_scan's storage: adding to own_scan afterwards may move
    // that storage, so fill it before the scan. The map must already have its tile object index.
    void scan_area(float, float, int) override {
        ++scans;
        VOK_Tile_Object_Index* index = unit->get_world()->map->tile_object_index.get();
        for (auto& c : index->result_counts)
            c = 0;
        index->results[1] = own_scan.data();
        index->result_counts[1] = static_cast<int32_t>(own_scan.size());
    }
};

// Counts the random draws between two generator states by stepping a copy of the generator forward
// from before until it meets after. Equal states give 0, one step gives 1; if after is not met
// within 255 steps the answer is -1. It works as long as VOK_Random advances its state by this
// same formula, with the product wrapping at 32 bits.
int draws_between(uint32_t before, uint32_t after) {
    uint32_t s = before;
    for (int n = 0; n < 256; ++n) {
        if (s == after) return n;
        s = s * 214013u + 2531011u;
    }
    return -1;
}

struct Fixture {
    std::unique_ptr<VOK_Game_World> w;
    Recording_Unit* u = nullptr;
    Test_AI* ai = nullptr;
    // The order matters: the combat types are added to the world before recorder asks the player
    // for the soldier type. The cast to Test_AI holds because recorder has just given the unit
    // one.
    explicit Fixture(float x = 5.5f, float y = 5.5f, int player = 1) {
        w = unit_world();
        objects_test::add_combat_types(*w);
        u = recorder(player, x, y);
        ai = static_cast<Test_AI*>(u->get_unit_ai());
    }
    // Makes a further unit with its own call log and its own Test_AI, so that friends and enemies
    // can be watched like the main unit. The AI is built with the unit's pointer and handed over
    // to it, while the caller gets a plain pointer to the unit.
    Recording_Unit* recorder(int player, float x, float y) {
        VOK_Player* p = w->get_player(player);
        auto* r = new Recording_Unit(p->get_master_type(soldier_type), p, x, y, 0.0f, 1);
        r->set_unit_ai(std::make_unique<Test_AI>(r, 10));
        return r;
    }
    VOK_Static_Object* rock(int player, float x, float y) { return objects_test::make(*w, player, 0, x, y); }
    // Closes the tiles of the rectangle for the units' terrain and rebuilds the path data.
    void close(int x0, int y0, int x1, int y1) {
        // Leaves terrain 0 open and closes terrain 1, which the tiles of the rectangle then
        // receive. Both ends are included: close(21, 6, 23, 8) closes 3 x 3 tiles.
        w->terrain_restrictions[0] = {1.0f, 0.0f, 0.0f};
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                w->map->tile_at(x, y)->terrain = 1;
        // Both steps come after the tiles have changed, since they work from the terrain. The
        // passability maps go first and the path data second.
        w->make_passability_maps();
        w->prepare_path_finding();
    }
};

} // namespace

namespace {

// The starting operations by name, on the enemy t; some names stand for a special case of one.
int start(Fixture& f, const std::string& op, int32_t t, int force) {
    UnitAIModule& ai = *f.ai;
    if (op == "attack") return ai.attack(t, force);
    if (op == "attack nothing") return ai.attack(99999, force);
    // The comma runs the preparation first and returns the result of the operation after it. The
    // same form is used for the other cases that need a state set up.
    if (op == "attack forbidden") return f.ai->allow = 0, ai.attack(t, force);
    if (op == "attack_reachable") return ai.attack_reachable(t);
    // The target is already the aimed one before the operation starts, which makes
    // attack_reachable answer 0 without giving an order.
    if (op == "attack_reachable again") return ai.target_id = t, ai.attack_reachable(t);
    if (op == "gather") return ai.gather(t, force);
    if (op == "work") return ai.work(t, force);
    if (op == "convert") return ai.convert(t, force);
    if (op == "heal") return ai.heal(t, force);
    if (op == "repair") return ai.repair(t, force);
    if (op == "build") return ai.build(t, force);
    if (op == "take_over") return ai.take_over(t, force);
    if (op == "enter") return ai.enter(t, force);
    if (op == "enter unknown") return ai.enter(4242, force);
    if (op == "move_to_object") return ai.move_to_object(t, 2.5f, force);
    if (op == "move_next_to") return ai.move_next_to(t, force);
    if (op == "attack_at") return ai.attack_at(t, 3, 4, force);
    // The enemy stands 3 tiles away, so a range of 5 already holds and no move is needed, while a
    // range of 1 makes the unit go after it.
    if (op == "follow near") return ai.follow(t, 5.0f, force);
    if (op == "follow far") return ai.follow(t, 1.0f, force);
    if (op == "follow nothing") return ai.follow(99999, 1.0f, force);
    if (op == "guard_object") return ai.guard_object(t, 4.0f, force);
    if (op == "explore") return ai.explore(12, 3, force);
    if (op == "explore_alternate") return ai.explore_alternate(12, 3, force);
    if (op == "unload_at") return ai.unload_at(7.5f, 8.5f, 0.5f, force);
    if (op == "unload_here empty") return ai.unload_here(force, 7.5f, 8.5f);
    if (op == "unload_here")
        return f.u->add_content(f.rock(1, 1.5f, 1.5f)), ai.unload_here(force, 7.5f, 8.5f);
    if (op == "move_to_point") return ai.move_to_point(9.5f, 2.5f, 0.0f, 1.5f, force, 1);
    if (op == "guard_point") return ai.guard_point(9.5f, 2.5f, 3.0f, force);
    // A misspelt name in the case table fails here instead of passing unnoticed; -1 matches no
    // expected answer either.
    ADD_FAILURE() << op;
    return -1;
}

// The order the operation asks of the unit (none: empty what).
Call order_of(const std::string& op, int32_t t, int force, float ground) {
    // Cuts the name at the first space, so "attack forbidden" gives "attack". Without a space find
    // returns npos and substr keeps the whole name. The special cases that give no order are
    // sorted out by the full name below, before the first word is looked at.
    const std::string first = op.substr(0, op.find(' '));
    if (op == "attack nothing" || op == "attack forbidden" || op == "attack_reachable again" ||
        op == "follow near" || op == "follow nothing" || op == "unload_here empty" ||
        first == "guard_object" || first == "guard_point")
        return {};
    if (first == "attack" || first == "attack_at") return {"attack", t, 0, 0, 0, 0, force};
    // attack_reachable passes force 1 to the unit whatever its caller wanted, and so does the move
    // of "follow far" below.
    if (first == "attack_reachable") return {"attack", t, 0, 0, 0, 0, 1};
    if (op == "enter unknown") return {"enter", 4242, 0, 0, 0, 0, force};
    if (first == "move_to_object") return {"move_to", t, 0, 0, 0, 2.5f, force};
    if (op == "follow far") return {"move_to", t, 0, 0, 0, 1.0f, 1};
    if (first == "explore" || first == "explore_alternate") return {"move_task", -1, 12, 3, 0, 0, force};
    if (first == "unload_at") return {"unload_at", -1, 7.5f, 8.5f, 0.5f, 0, force};
    if (first == "unload_here") return {"unload_here", -1, 7.5f, 8.5f, ground, 0, force};
    if (first == "move_to_point") return {"move", -1, 9.5f, 2.5f, 0.0f, 1.5f, force, 1};
    // For the remaining operations the recorded order bears the operation's own name.
    return {first, t, 0, 0, 0, 0, force};
}

} // namespace

TEST(UnitAIActivities, StartingOperationsRefuseCallTheUnitAndAim) {
    // aim: 'e' the enemy at its position, 'E' the enemy at a given point, 'p' a point (id -1, kind
    // kept), 'u' the unit itself, 'k' an unknown id (kind kept), '-' nothing changed.
    struct Case {
        const char* op;
        int32_t activity_before;
        // force is passed to the operation, answer is what the unit replies to an order, and
        // expect is what the AI operation must return.
        int force, answer, expect;
        int32_t activity_after;
        char aim;
        float x = 0, y = 0, z = 0;
    };
    const float g = 1.0f; // the ground's height on the test map: where the unit stands
    // The rows show two kinds of refusal without force. attack, enter, move_to_object, attack_at,
    // guard_object and explore refuse a unit that is busy with something else, as attack does from
    // 610. gather, work, heal, convert, repair and take_over refuse when their own activity
    // already runs: gather answers 0 from 613 but goes from 600 to 613.
    const Case cases[] = {
        {"attack", 610, 0, 1, 0, 610, '-'},
        {"attack", -1, 0, 1, 1, 600, 'e'},
        {"attack", 610, 1, 1, 1, 600, 'e'},
        {"attack", -1, 0, 0, 0, -1, '-'},
        {"attack nothing", -1, 0, 1, 0, -1, '-'},
        {"attack forbidden", -1, 0, 1, 0, -1, '-'},
        {"attack_reachable", -1, 0, 1, 1, 600, 'e'},
        {"attack_reachable", 609, 0, 1, 1, 600, 'e'}, // busy: a path within range exists
        {"attack_reachable again", -1, 0, 1, 0, -1, '-'},
        {"gather", 613, 0, 1, 0, 613, '-'},
        {"gather", 600, 0, 1, 1, 613, 'e'},
        {"gather", 613, 1, 0, 0, -1, '-'}, // refused, but the gathering has ended
        {"work", 609, 0, 1, 0, 609, '-'},
        {"work", 600, 0, 1, 1, 609, 'e'},
        {"convert", -1, 0, 1, 1, 604, 'e'},
        {"convert", 604, 0, 1, 0, 604, '-'},
        {"heal", 600, 0, 1, 1, 603, 'e'},
        {"heal", 603, 0, 1, 0, 603, '-'},
        {"repair", 618, 1, 1, 1, 618, 'e'},
        {"repair", 618, 0, 1, 0, 618, '-'},
        {"build", -1, 0, 1, 1, 602, 'e'},
        {"build", -1, 0, 0, 0, -1, '-'},
        {"take_over", -1, 0, 1, 1, 615, 'e'},
        {"take_over", 615, 0, 1, 0, 615, '-'},
        {"enter", 610, 0, 1, 0, 610, '-'},
        {"enter", -1, 0, 1, 1, 617, 'E', -1, -1, -1},
        {"enter unknown", -1, 0, 1, 1, 617, 'k', -1, -1, -1},
        {"move_to_object", -1, 0, 1, 1, 610, 'e'},
        {"move_to_object", 600, 0, 1, 0, 600, '-'},
        {"move_next_to", 600, 1, 1, 1, 610, 'e'},
        {"attack_at", -1, 0, 1, 1, 622, 'E', 3, 4, 1},
        {"attack_at", 601, 0, 1, 0, 601, '-'},
        {"follow near", -1, 0, 1, 1, 612, 'e'},
        {"follow far", -1, 0, 1, 1, 610, 'e'},
        {"follow nothing", -1, 0, 1, 0, -1, '-'},
        {"guard_object", -1, 0, 1, 1, 601, 'e'},
        {"guard_object", 600, 0, 1, 0, 600, '-'},
        {"explore", -1, 0, 1, 1, 605, 'p', 12, 3, 1},
        {"explore", 610, 0, 1, 0, 610, '-'},
        {"explore_alternate", 610, 1, 1, 1, 623, 'p', 12, 3, 1},
        {"unload_at", -1, 0, 1, 1, 614, 'p', 7.5f, 8.5f, 0.5f},
        {"unload_here empty", -1, 0, 1, 0, -1, '-'},
        {"unload_here", -1, 0, 1, 1, 621, 'u', 5.5f, 5.5f, g},
        {"move_to_point", -1, 0, 1, 1, 610, 'p', 9.5f, 2.5f, 0},
        {"move_to_point", -1, 0, 0, 0, -1, '-'},
        {"guard_point", -1, 0, 1, 1, 601, 'p', 9.5f, 2.5f, g},
    };
    for (const Case& c : cases) {
        // Each row gets a new world, because an operation changes the activity, the aim and the
        // call log that the next row would otherwise inherit.
        Fixture f;
        Recording_Unit* enemy = f.recorder(2, 8.5f, 5.5f);
        // Differs from the 7 put into target_kind below, so a 4 found there afterwards must have
        // been read from the enemy.
        enemy->master->object_class = 4;
        f.u->answer = c.answer;
        f.ai->activity = c.activity_before;
        // Marker values. An id of 77 and a kind of 7 that are still there show that nothing was
        // aimed, and after a successful start they must turn up as the previous target.
        f.ai->target_id = 77;
        f.ai->target_kind = 7;
        f.ai->target_x = f.ai->target_y = f.ai->target_z = 3.0f;
        f.ai->self_targeted = 1;
        SCOPED_TRACE(::testing::Message() << c.op << " from " << c.activity_before << " force " << c.force
                                          << " answer " << c.answer);
        EXPECT_EQ(start(f, c.op, enemy->id, c.force), c.expect);
        EXPECT_EQ(f.ai->activity, c.activity_after);
        EXPECT_EQ(f.ai->get_order(), -1); // starting never sets the order
        // An answer of 0 although the unit would have agreed means that the AI refused by itself,
        // so no order may have been given. If the unit's answer was 0, the order must have been
        // given once and then refused.
        const bool refused_early = c.expect == 0 && c.answer == 1;
        const Call want = order_of(c.op, enemy->id, c.force, g);
        if (want.what.empty() || refused_early) {
            EXPECT_TRUE(f.u->calls.empty());
        } else {
            ASSERT_EQ(f.u->calls.size(), 1u);
            EXPECT_EQ(f.u->calls[0], want);
        }
        // rfind with position 0 tests how a string begins. The condition takes in "attack",
        // "attack nothing" and "attack forbidden" but leaves out the names that begin with
        // "attack_". The flag must be cleared even where the attack is refused.
        if (std::string(c.op).rfind("attack", 0) == 0 && std::string(c.op).rfind("attack_", 0) != 0) {
            EXPECT_EQ(f.ai->self_targeted, 0); // cleared whatever follows
        }
        // "follow far" aims twice: first for the following, then for the move it starts at once.
        // The second aim pushes the enemy itself into the previous target, where the other
        // operations leave 77.
        const int32_t previous = std::string(c.op) == "follow far" ? enemy->id : 77;
        switch (c.aim) {
        case 'e':
        case 'E':
            EXPECT_EQ(f.ai->target_id, enemy->id);
            EXPECT_EQ(f.ai->target_kind, 4);
            EXPECT_EQ(f.ai->target_x, c.aim == 'e' ? 8.5f : c.x);
            EXPECT_EQ(f.ai->target_y, c.aim == 'e' ? 5.5f : c.y);
            EXPECT_EQ(f.ai->target_z, c.aim == 'e' ? g : c.z);
            EXPECT_EQ(f.ai->previous_target_id, previous);
            break;
        case 'p':
        case 'u':
        case 'k':
            // A point has no object, so the id becomes -1. An unknown id is kept as given, and in
            // both cases the kind stays at the marker 7 because there is no object to read it
            // from.
            EXPECT_EQ(f.ai->target_id, c.aim == 'p' ? -1 : c.aim == 'u' ? f.u->id : 4242);
            EXPECT_EQ(f.ai->target_kind, c.aim == 'u' ? f.u->master->object_class : 7);
            EXPECT_EQ(f.ai->target_x, c.x);
            EXPECT_EQ(f.ai->target_y, c.y);
            EXPECT_EQ(f.ai->target_z, c.z);
            EXPECT_EQ(f.ai->previous_target_id, 77);
            EXPECT_EQ(f.ai->previous_target_kind, 7);
            break;
        default:
            // In the excepted case it was start that wrote the enemy's id, not the operation, so
            // the id differs from the marker although nothing was aimed.
            EXPECT_EQ(f.ai->target_id, std::string(c.op) == "attack_reachable again" ? enemy->id : 77);
            EXPECT_EQ(f.ai->target_kind, 7);
            EXPECT_EQ(f.ai->target_x, 3.0f);
        }
    }
}

TEST(UnitAIActivities, GuardAndFollowRecordRangeAndGuard) {
    Fixture f;
    VOK_Static_Object* post = f.rock(1, 9.5f, 5.5f);
    EXPECT_EQ(f.ai->guard_object(post->id, 4.0f, 0), 1);
    EXPECT_EQ(f.ai->guard_id, post->id);
    EXPECT_EQ(f.ai->order_range, 4.0f);
    // Force is needed here because guard_object has just left the unit busy; the same goes for the
    // follow below.
    EXPECT_EQ(f.ai->guard_point(1.5f, 2.5f, 6.0f, 1), 1);
    // Guarding a point gives up the guarded object, so the id of the post must not survive.
    EXPECT_EQ(f.ai->guard_id, -1);
    EXPECT_EQ(f.ai->order_range, 6.0f);
    // The post is 4 tiles away and the range is 2, so follow goes straight on to a move. The range
    // must still be recorded after that second step.
    EXPECT_EQ(f.ai->follow(post->id, 2.0f, 1), 1);
    EXPECT_EQ(f.ai->order_range, 2.0f);
    EXPECT_EQ(f.ai->previous_activity, 612); // followed out of range: 612 then at once 610
    EXPECT_EQ(f.ai->activity, 610);
}

TEST(UnitAIActivities, VanishedTargetsAimAtTheOrigin) {
    for (bool keeps_kind : {false, true}) {
        Fixture f;
        VOK_Static_Object* rock = f.rock(2, 9.5f, 5.5f);
        // The rock exists when the operation starts and is hidden while the order is being given.
        // The AI therefore has a successful order but no object to read a position from.
        f.u->vanish_on_order.insert(rock->id);
        f.ai->target_kind = 7;
        EXPECT_EQ(keeps_kind ? f.ai->move_next_to(rock->id, 0) : f.ai->gather(rock->id, 0), 1);
        EXPECT_EQ(f.ai->target_id, rock->id);
        EXPECT_EQ(f.ai->target_x, 0.0f);
        EXPECT_EQ(f.ai->target_y, 0.0f);
        EXPECT_EQ(f.ai->target_z, 0.0f);
        // gather overwrites the kind with -1 when the object is gone, while move_next_to leaves
        // the old one. The id is recorded by both.
        EXPECT_EQ(f.ai->target_kind, keeps_kind ? 7 : -1);
    }
}

TEST(UnitAIActivities, EndActivityByOrderAndFlag) {
    // keep is the flag given to end_activity, ends tells whether the order goes too, and
    // anchor_moves whether the anchor is set to the unit's position. In the rows, an activity's
    // own order has a code 100 above it: 700 belongs to 600, 713 to 613.
    const struct {
        int keep;
        int32_t order, activity;
        int16_t unit_class;
        bool ends, anchor_moves;
    } cases[] = {
        {1, 710, 600, 0, false, false}, // an attack while moving: the move order survives
        {1, 700, 600, 0, true, true},   // the activity's own order ends
        {1, 713, 613, 0, true, true},   {1, 711, 605, 0, true, true}, // path orders end with any activity
        {1, 733, -1, 0, true, true},    {0, 710, 600, 0, true, true}, // flag 0 ends every order
        {1, 700, 600, 50, true, false},                               // class 50 keeps its anchor
        {1, 709, 600, 0, false, false},                               // another activity's order
    };
    for (const auto& c : cases) {
        Fixture f(6.5f, 7.5f);
        f.u->master->object_class = c.unit_class;
        f.ai->order_code = c.order;
        f.ai->order_parameter = 9;
        f.ai->activity = c.activity;
        f.ai->attack_hold = 1;
        f.ai->anchor_x = f.ai->anchor_y = 1.0f;
        // A waiting action, so that the check below can see that ending the activity empties the
        // list, whether or not the order ends.
        f.u->get_action_list()->push(std::make_unique<VOK_Action>(f.u));
        SCOPED_TRACE(::testing::Message()
                     << c.keep << " " << c.order << " " << c.activity << " " << c.unit_class);
        EXPECT_EQ(f.ai->end_activity(c.keep), 1);
        EXPECT_EQ(f.ai->activity, -1);
        EXPECT_EQ(f.ai->previous_activity, c.activity);
        EXPECT_EQ(f.ai->attack_hold, 0);
        EXPECT_FALSE(f.u->get_action_list()->has_actions());
        // The activity is over in every row; what varies is the order. Where it ends, its code
        // moves to previous_order and the parameter goes back to -1. Where it survives, the
        // parameter 9 has to survive with it, or the order would continue with wrong data.
        EXPECT_EQ(f.ai->get_order(), c.ends ? -1 : c.order);
        if (c.ends) {
            EXPECT_EQ(f.ai->previous_order, c.order);
            EXPECT_EQ(f.ai->order_parameter, -1);
        } else {
            EXPECT_EQ(f.ai->order_parameter, 9);
        }
        // An order that ends leaves the unit's place (6.5, 7.5) as the new anchor, except for
        // class 50. An order that survives leaves the anchor at 1.
        EXPECT_EQ(f.ai->anchor_x, c.anchor_moves ? 6.5f : 1.0f);
        EXPECT_EQ(f.ai->anchor_y, c.anchor_moves ? 7.5f : 1.0f);
    }
    // Ending a path order re-draws a marked idle threshold (one draw) and lowers the search countdown.
    Fixture f;
    f.ai->order_code = 711;
    f.ai->idle_threshold = 10000;
    f.ai->path_search_countdown = 5000;
    const uint32_t before = VOK_Random::get_state();
    f.ai->end_activity(1);
    // Units share one random sequence, so the number of draws is part of the behaviour: one more
    // or one less would change the results of all later draws.
    EXPECT_EQ(draws_between(before, VOK_Random::get_state()), 1);
    EXPECT_NE(f.ai->idle_threshold, 10000u);
    EXPECT_EQ(f.ai->path_search_countdown, 2000);
}

TEST(UnitAIActivities, MoveNearPointDrawsFourPerFailedTryAndClamps) {
    Fixture f;
    // Free at once: no draw, the point itself.
    uint32_t before = VOK_Random::get_state();
    // Force 0 will do because the unit is still idle. This call leaves it moving, which is why the
    // later ones pass 1.
    EXPECT_EQ(f.ai->move_near_point(9.25f, 4.5f, 0.0f, 0), 1);
    EXPECT_EQ(draws_between(before, VOK_Random::get_state()), 0);
    EXPECT_EQ(f.u->calls.back(), (Call{"move", -1, 9.25f, 4.5f, 0, 0, 0, 0}));
    EXPECT_EQ(f.ai->activity, 610);
    EXPECT_EQ(f.ai->target_x, 9.25f);

    // Clamped to the 30 x 20 map; NaN becomes 0.
    f.u->stand = [](float, float) { return 1; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A coordinate at or beyond the map's size is set to the size minus 1, while one below the
    // size keeps its fraction: 30 becomes 29, but 29.5 stays 29.5.
    const struct {
        float x, y, ex, ey;
    } clamps[] = {{-3.0f, 4.0f, 0.0f, 4.0f},
                  {30.0f, 25.0f, 29.0f, 19.0f},
                  {nan, nan, 0.0f, 0.0f},
                  {29.5f, 19.9f, 29.5f, 19.9f}};
    for (const auto& c : clamps) {
        EXPECT_EQ(f.ai->move_near_point(c.x, c.y, 0.0f, 1), 1);
        EXPECT_EQ(f.u->calls.back().x, c.ex);
        EXPECT_EQ(f.u->calls.back().y, c.ey);
    }

    // Two failed tries, then free: eight draws, each coordinate moved by (draw mod 4), added for an odd
    // sign draw.
    for (int fails : {2, 5}) {
        int asked = 0;
        // Refuses the first tries and counts the questions, which shows how often the point was
        // tested. It refers to the loop's local variables, so it must not be called after this
        // round.
        f.u->stand = [&](float, float) { return ++asked > fails ? 1 : 0; };
        // The seed is set twice: here to work out the expected point, and again below so that the
        // operation draws the same numbers.
        VOK_Random::set_state(4711);
        float x = 10.0f, y = 10.0f;
        for (int i = 0; i < fails; ++i) {
            // The order of the draws is sign then amount, first for x and then for y. Initialisers
            // in one declaration run from left to right, so it is fixed here. The start is a whole
            // number, so clamping to 29 and 19 agrees with the rule above: a step to 20 ends at
            // 19.
            const int sx = VOK_Random::next(), ax = VOK_Random::next(), sy = VOK_Random::next(),
                      ay = VOK_Random::next();
            x = std::clamp(x + (sx % 2 ? 1.0f : -1.0f) * static_cast<float>(ax % 4), 0.0f, 29.0f);
            y = std::clamp(y + (sy % 2 ? 1.0f : -1.0f) * static_cast<float>(ay % 4), 0.0f, 19.0f);
        }
        const uint32_t expected_state = VOK_Random::get_state();
        VOK_Random::set_state(4711);
        EXPECT_EQ(f.ai->move_near_point(10.0f, 10.0f, 0.0f, 1), 1);
        EXPECT_EQ(VOK_Random::get_state(), expected_state);
        // Four draws for a failed try, so 8 for two failures and 20 for five.
        EXPECT_EQ(draws_between(4711, expected_state), 4 * fails);
        EXPECT_EQ(asked, fails == 5 ? 5 : fails + 1); // the fifth move is used untested
        EXPECT_EQ(f.u->calls.back().x, x);
        EXPECT_EQ(f.u->calls.back().y, y);
    }
}

TEST(UnitAIActivities, MoveToReachablePointWalksTheRing) {
    struct Case {
        const char* what;
        float ux, uy;       // the unit
        int x0, y0, x1, y1; // closed tiles
        float wx, wy;
        // With 1 a ring tile may be ordered even if it is nearer to the unit than the wanted
        // point. From (5.5, 7.5) the wanted (22.5, 7.5) is 17 away and the corner (20.5, 5.5)
        // about 15.1: it is taken with 1 and passed over with 0, where (22.5, 5.5), about 17.1
        // away, is ordered.
        int no_closer;
        int expect;
        float ox, oy;       // the tile ordered (its centre)
        float aim_x, aim_y; // the aimed point
    };
    // From (5.5, 1.5) toward (22.5, 7.5) behind the closed block 17..23 x 4..10 the ring's tiles (20, 5)
    // and (22, 5) are nearer than the wanted point; (24, 5) is the one open tile of the ring.
    const Case cases[] = {
        {"reachable at once", 5.5f, 7.5f, 21, 6, 23, 8, 18.2f, 12.7f, 0, 1, 18.5f, 12.5f, 18.2f, 12.7f},
        {"the ring's first corner", 5.5f, 7.5f, 21, 6, 23, 8, 22.5f, 7.5f, 1, 1, 20.5f, 5.5f, 22.5f, 7.5f},
        {"a nearer corner is not tried", 5.5f, 7.5f, 21, 6, 23, 8, 22.5f, 7.5f, 0, 1, 22.5f, 5.5f, 22.5f,
         7.5f},
        {"every ring tile tried", 5.5f, 1.5f, 17, 4, 23, 10, 22.5f, 7.5f, 1, 1, 24.5f, 5.5f, 22.5f, 7.5f},
        {"nearer tiles skip the next step", 5.5f, 1.5f, 17, 4, 23, 10, 22.5f, 7.5f, 0, 0, 0, 0, 0, 0},
        {"every ring tile closed", 5.5f, 7.5f, 20, 5, 24, 9, 22.5f, 7.5f, 1, 0, 0, 0, 0, 0},
        {"clamped at the corner", 5.5f, 7.5f, 0, 0, 1, 1, -5.0f, -5.0f, 1, 1, 2.5f, 0.5f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(c.ux, c.uy);
        f.close(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(f.ai->move_to_reachable_point(c.wx, c.wy, 0.0f, c.no_closer, 0), c.expect);
        if (!c.expect) {
            EXPECT_TRUE(f.u->calls.empty());
            EXPECT_EQ(f.ai->activity, -1);
            continue;
        }
        ASSERT_EQ(f.u->calls.size(), 1u);
        // The order names the centre of the tile found, while the aim keeps the point that was
        // wanted, clamped to the map. In the first row (18.2, 12.7) is ordered as (18.5, 12.5) but
        // aimed at unchanged.
        EXPECT_EQ(f.u->calls[0], (Call{"move", -1, c.ox, c.oy, 0, 0, 0, 0}));
        EXPECT_EQ(f.ai->activity, 610);
        EXPECT_EQ(f.ai->target_x, c.aim_x);
        EXPECT_EQ(f.ai->target_y, c.aim_y);
    }
    Fixture f;
    f.ai->activity = 600;
    EXPECT_EQ(f.ai->move_to_reachable_point(8.5f, 8.5f, 0.0f, 0, 0), 0); // busy
    // A busy unit attacks what it can reach within its range, not what lies behind closed ground.
    f.close(15, 0, 15, 19);
    Recording_Unit* near_enemy = f.recorder(2, 9.5f, 5.5f);
    Recording_Unit* far_enemy = f.recorder(2, 20.5f, 5.5f);
    // The closed column 15 runs over the full height of the map, so no way leads round it to the
    // enemy at 20.5. The refusal is tested first because the successful attack after it changes
    // the activity and the aim.
    EXPECT_EQ(f.ai->attack_reachable(far_enemy->id), 0);
    EXPECT_EQ(f.ai->attack_reachable(near_enemy->id), 1);
}

TEST(UnitAIActivities, FleeDirectionsStancesAndTheAnchor) {
    struct Case {
        const char* what;
        int player;
        uint8_t stance;
        float ux, uy;
        std::vector<std::pair<float, float>> pursuers;
        float from_x, from_y; // the object fled from, NaN none
        int expect;
        float px, py; // the point ordered
    };
    // Marks a row without an object to flee from. NaN is not equal to itself, hence the test with
    // isnan below; such a row passes the id -1.
    const float none = std::numeric_limits<float>::quiet_NaN();
    // The flight is 2 long here. With pursuers at offsets (3, 0) and (0, 4) the sum is (3, 4) of
    // length 5, the direction (0.6, 0.8), and the point (10.5 - 1.2, 10.5 - 1.6) = (9.3, 8.9).
    // Stances 2 and 3 refuse, except for player 0.
    const Case cases[] = {
        {"away from a pursuer, twice the speed",
         1,
         0,
         10.5f,
         10.5f,
         {{13.5f, 10.5f}},
         none,
         none,
         1,
         8.5f,
         10.5f},
        {"away from the sum of the pursuers",
         1,
         0,
         10.5f,
         10.5f,
         {{13.5f, 10.5f}, {10.5f, 14.5f}},
         none,
         none,
         1,
         9.3f,
         8.9f},
        {"from the object without pursuers", 1, 0, 10.5f, 10.5f, {}, 10.5f, 7.5f, 1, 10.5f, 12.5f},
        {"stand ground refuses", 1, 2, 10.5f, 10.5f, {{13.5f, 10.5f}}, none, none, 0, 0, 0},
        {"no attack refuses", 1, 3, 10.5f, 10.5f, {{13.5f, 10.5f}}, none, none, 0, 0, 0},
        {"the nature player flees whatever its stance",
         0,
         3,
         10.5f,
         10.5f,
         {{13.5f, 10.5f}},
         none,
         none,
         1,
         8.5f,
         10.5f},
        {"a defender near its anchor", 1, 1, 10.5f, 10.5f, {{13.5f, 10.5f}}, none, none, 1, 8.5f, 10.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(c.ux, c.uy, c.player);
        f.ai->stance = c.stance;
        for (auto [x, y] : c.pursuers)
            f.ai->add_pursuer(f.rock(2, x, y)->id);
        const int32_t from = std::isnan(c.from_x) ? -1 : f.rock(2, c.from_x, c.from_y)->id;
        EXPECT_EQ(f.ai->flee(0, from), c.expect);
        if (!c.expect) {
            EXPECT_TRUE(f.u->calls.empty());
            continue;
        }
        ASSERT_EQ(f.u->calls.size(), 1u);
        // Compared with a tolerance because the direction is normalised and so may be off by
        // rounding.
        EXPECT_NEAR(f.u->calls[0].x, c.px, 1e-5f);
        EXPECT_NEAR(f.u->calls[0].y, c.py, 1e-5f);
        // The move is ordered with force 1 although flee itself was called with 0.
        EXPECT_EQ(f.u->calls[0].force, 1);
    }
    // A defender far from its anchor flees to 5 from the anchor, along the flight direction.
    Fixture d(20.5f, 10.5f);
    d.ai->stance = 1;
    d.ai->anchor_x = 10.5f;
    d.ai->anchor_y = 10.5f;
    d.ai->add_pursuer(d.rock(2, 21.5f, 10.5f)->id);
    EXPECT_EQ(d.ai->flee(1, -1), 1);
    // The anchor is at 10.5 and the pursuer at 21.5 drives the unit toward smaller x, so the point
    // is 10.5 - 5 = 5.5, not the 18.5 of an ordinary flight.
    EXPECT_EQ(d.u->calls.back().x, 5.5f);
    EXPECT_EQ(d.u->calls.back().y, 10.5f);
    // In a formation it may go further.
    d.u->formation_id = 3;
    EXPECT_EQ(d.ai->flee(1, -1), 1);
    // Back to the ordinary length: 20.5 - 2 = 18.5, without regard to the anchor.
    EXPECT_EQ(d.u->calls.back().x, 18.5f);
    // A busy unit needs the force flag.
    d.ai->activity = 600;
    EXPECT_EQ(d.ai->flee(0, -1), 0);

    // Nothing to flee from: a random direction of two draws (each draw x 2/32767 - 1).
    Fixture r(10.5f, 10.5f);
    r.ai->stance = 0;
    // The same seed is used for the expected values and for the call. Comparing the states
    // afterwards proves that flee makes exactly two draws, x first.
    VOK_Random::set_state(99);
    const float f1 = static_cast<float>(VOK_Random::next()) * (2.0f / 32767.0f) - 1.0f;
    const float f2 = static_cast<float>(VOK_Random::next()) * (2.0f / 32767.0f) - 1.0f;
    const float m = std::sqrt(f1 * f1 + f2 * f2);
    const uint32_t after = VOK_Random::get_state();
    VOK_Random::set_state(99);
    EXPECT_EQ(r.ai->flee(0, -1), 1);
    EXPECT_EQ(VOK_Random::get_state(), after);
    // The unit goes against the drawn direction, as if it were that of a pursuer. The comparison
    // is exact, so another order of the arithmetic in flee could fail here by rounding alone.
    EXPECT_EQ(r.u->calls.back().x, 10.5f - 2.0f * f1 / m);
    EXPECT_EQ(r.u->calls.back().y, 10.5f - 2.0f * f2 / m);
}

TEST(UnitAIActivities, ComputerUnitsFleeFarAndWarnIdleFriends) {
    Fixture f(10.5f, 10.5f);
    VOK_Player* p = f.w->get_player(1);
    p->computer_player = 1;
    f.u->master->placement_byte = 1; // flag bit 0: flights of 10
    // The replaced scan_area writes through this index without checking it, so it has to exist
    // before flee is called.
    if (!f.w->map->tile_object_index)
        f.w->map->tile_object_index =
            std::make_unique<VOK_Tile_Object_Index>(f.w->get_player_count(), 64, f.w.get());
    VOK_Static_Object* scout = f.rock(2, 13.5f, 10.5f);
    scout->master->object_class = 15;
    f.ai->add_pursuer(scout->id);
    Recording_Unit* idle = f.recorder(1, 8.5f, 12.5f);
    Recording_Unit* busy = f.recorder(1, 8.5f, 8.5f);
    // Two different reasons not to be warned: this friend has an activity, while the next one has
    // an action waiting in its list.
    busy->get_unit_ai()->activity = 605;
    Recording_Unit* acting = f.recorder(1, 9.5f, 8.5f);
    acting->get_action_list()->push(std::make_unique<VOK_Action>(acting));
    // All four get the stance that flees, so a friend that stays put does so because it is
    // occupied and not because of its stance.
    f.ai->stance = idle->get_unit_ai()->stance = busy->get_unit_ai()->stance = acting->get_unit_ai()->stance =
        0;
    // The list is complete before flee runs, as the scan hands out a pointer into it. It also
    // names the fleeing unit itself and the scout.
    for (VOK_Static_Object* o :
         {static_cast<VOK_Static_Object*>(f.u), static_cast<VOK_Static_Object*>(idle),
          static_cast<VOK_Static_Object*>(busy), static_cast<VOK_Static_Object*>(acting), scout})
        f.ai->own_scan.push_back({o->id, 0, 1, 0, 0});
    EXPECT_EQ(f.ai->flee(0, -1), 1);
    EXPECT_EQ(f.ai->scans, 1);
    // Ten tiles away from the scout: 10.5 - 10 = 0.5.
    EXPECT_NEAR(f.u->calls.back().x, 0.5f, 1e-5f);
    // Only the idle friend without actions flees, away from the scout.
    ASSERT_EQ(idle->calls.size(), 1u);
    EXPECT_EQ(idle->get_unit_ai()->activity, 610);
    EXPECT_LT(idle->calls[0].x, 8.5f);
    EXPECT_TRUE(busy->calls.empty());
    EXPECT_TRUE(acting->calls.empty());
    // Fleeing from a named object warns nobody.
    idle->calls.clear();
    // Force is needed because the unit is already fleeing. An unchanged scan count shows that the
    // surroundings were not even searched.
    EXPECT_EQ(f.ai->flee(1, scout->id), 1);
    EXPECT_EQ(f.ai->scans, 1);
    EXPECT_TRUE(idle->calls.empty());
}

TEST(UnitAIActivities, FleeFromQueuesTheAttackAndTakesItBack) {
    Fixture f(10.5f, 10.5f);
    VOK_Static_Object* foe = f.rock(2, 12.5f, 10.5f);
    // These two values must reappear in the attack that flee_from queues, so that the unit can
    // resume its old target after getting away.
    f.ai->target_id = 55;
    f.ai->order_parameter = 4;
    // Out of range without force: nothing.
    EXPECT_EQ(f.ai->flee_from(foe->id, 1.5f, 0), 0);
    EXPECT_TRUE(f.ai->orders().empty());
    // Within 0.9 x range: away by range - distance (here 6 - 1.75), the attack queued in front.
    f.ai->queue_order(1, 710, -1, -1, 1, 1, 0, 0, 0, -1);
    EXPECT_EQ(f.ai->flee_from(foe->id, 6.0f, 0), 1);
    ASSERT_EQ(f.ai->orders().size(), 2u);
    EXPECT_EQ(f.ai->orders()[0].code, 700);
    EXPECT_EQ(f.ai->orders()[0].target_id, 55);
    EXPECT_EQ(f.ai->orders()[0].parameter, 4);
    EXPECT_EQ(f.ai->orders()[0].issuer, f.u->id);
    // The flight ends at x = 10.5 - 4.25 = 6.25. The order names the centre of that tile, 6.5,
    // while the aim checked below keeps 6.25.
    EXPECT_EQ(f.u->calls.back(), (Call{"move", -1, 6.5f, 10.5f, f.u->z, 0, 1, 0}));
    EXPECT_EQ(f.ai->target_x, 10.5f - 4.25f);
    // The unit refuses to move: the queued attack is taken back.
    f.u->answer = 0;
    // Still two orders afterwards: the attack from the first flight and the waiting 710. A third
    // one would mean that the attack queued for the refused move had stayed.
    EXPECT_EQ(f.ai->flee_from(foe->id, 6.0f, 1), 0);
    EXPECT_EQ(f.ai->orders().size(), 2u);
    EXPECT_EQ(f.ai->orders()[1].code, 710);
    f.u->answer = 1;
    // Standing on the object: away along -x, at least 1.5.
    VOK_Static_Object* onto = f.rock(2, 10.5f, 10.5f);
    // With no distance there is no direction to take, so a fixed one is used. 10.5 - 1.5 = 9.0
    // lies in tile 9, whose centre 9.5 is ordered.
    EXPECT_EQ(f.ai->flee_from(onto->id, 1.0f, 1), 1);
    EXPECT_EQ(f.u->calls.back().x, 9.5f);
    EXPECT_EQ(f.u->calls.back().y, 10.5f);
    // Refusals: itself, nothing, an immobile unit.
    EXPECT_EQ(f.ai->flee_from(f.u->id, 6.0f, 1), 0);
    EXPECT_EQ(f.ai->flee_from(99999, 6.0f, 1), 0);
    // The speed belongs to the master, not to the single unit, so this comes last: no later step
    // can expect the unit to move.
    static_cast<VOK_Master_Moving_Object*>(f.u->master)->speed = 0.0f;
    EXPECT_EQ(f.ai->flee_from(foe->id, 6.0f, 1), 0);
}

TEST(UnitAIActivities, FollowPathSetsThePathOrder) {
    for (bool one_way : {false, true}) {
        Fixture f;
        // Without a path there is nothing to follow, and the answer is 0.
        EXPECT_EQ(f.ai->follow_path(), 0);
        auto path = std::make_unique<VOK_Waypoint_List>(-1);
        // The first and third numbers are the map's x and y: the point {8.5, 0, 9.5} leads to an
        // order to (8.5, 9.5).
        path->add_point({3.5f, 0.0f, 4.5f});
        path->add_point({8.5f, 0.0f, 9.5f});
        // This flag decides which pair of codes is used: order 733 with activity 633 if it is set,
        // otherwise 711 with 611.
        if (one_way) path->flags |= 0x20;
        f.ai->set_path(std::move(path), 0);
        // Starts from the other of the two path orders, so the new code must have been written by
        // follow_path.
        f.ai->order_code = one_way ? 711 : 733;
        f.ai->idle_threshold = 10000;
        f.ai->path_search_countdown = 9000;
        f.ai->previous_order = 1;
        EXPECT_EQ(f.ai->follow_path(), 1);
        EXPECT_EQ(f.ai->get_order(), one_way ? 733 : 711);
        EXPECT_EQ(f.ai->activity, one_way ? 633 : 611);
        // Changing from one path order to the other does not count as leaving an order: the marker
        // 1 stays.
        EXPECT_EQ(f.ai->previous_order, 1);
        EXPECT_EQ(f.ai->path_search_countdown, 2000);
        EXPECT_NE(f.ai->idle_threshold, 10000u); // the path order left was released
        ASSERT_EQ(f.u->get_user_waypoint_count(), 2);
        EXPECT_EQ(f.u->get_user_waypoint(1)->x, 8.5f);
        // The order goes to the last of the two points, with force 1, while both points are kept
        // as the unit's waypoints.
        EXPECT_EQ(f.u->calls.back(), (Call{"move", -1, 8.5f, 9.5f, 0, 0, 1, 0}));
    }
}

TEST(UnitAIActivities, ExploreSpotSearchAndItsDraw) {
    // Seeds whose first draw mod 3 gives each j.
    uint32_t seed_for[3] = {0, 0, 0};
    bool have[3] = {};
    // Tries seeds from 1 upwards until each remainder has one. The tests below can then choose the
    // outcome of the search's single draw without fixed seeds.
    for (uint32_t s = 1; !(have[0] && have[1] && have[2]); ++s) {
        VOK_Random::set_state(s);
        const int j = VOK_Random::next() % 3;
        if (!have[j]) seed_for[j] = s, have[j] = true;
    }
    Fixture f(10.5f, 10.5f);
    f.u->master->line_of_sight = 4.0f; // box 3..17 x 3..17 (rows clamped to 19)
    // Standing tiles: (8, 10) and (12, 10) score 4, (10, 12) scores 4, (11, 12) scores 5; scanned in
    // that order.
    const std::set<std::pair<int, int>> open = {{8, 10}, {12, 10}, {10, 12}, {11, 12}, {2, 10}};
    // Limits the candidates to the listed tiles. (2, 10) can be stood on but lies outside the box,
    // so it must not be found.
    f.u->stand = [&](float x, float y) { return open.count({int(x), int(y)}) ? 1 : 0; };
    VOK_Unified_Visible_Map* v = f.w->map->unified_visible_map.get();
    ASSERT_TRUE(v);
    // Clears what has been seen, so that no tile is ruled out as explored at the start.
    std::fill(v->cells.begin(), v->cells.end(), 0u);
    const struct {
        int j;
        int bx, by;
    } draws[] = {{0, 8, 10}, {1, 10, 12}, {2, 11, 12}};
    // The draw chooses among good spots instead of taking the best one each time. (12, 10) comes
    // up for none of the three values here; it is found below, once the other tiles are ruled out.
    for (const auto& d : draws) {
        VOK_Random::set_state(seed_for[d.j]);
        float x = -1, y = -1;
        EXPECT_EQ(f.ai->find_explore_spot(&x, &y, 0), 1) << d.j;
        EXPECT_EQ(draws_between(seed_for[d.j], VOK_Random::get_state()), 1);
        EXPECT_EQ(x, float(d.bx)) << d.j;
        EXPECT_EQ(y, float(d.by)) << d.j;
    }
    // An avoided spot and an explored tile are no candidates; another zone neither.
    f.ai->add_avoid_spot(8, 10);
    // The cells lie row by row, so tile (10, 12) is at 12 x width + 10. The player's own mask
    // marks it as explored for the unit.
    v->cells[size_t(12) * size_t(v->width) + 10] = f.w->get_player(1)->explored_mask | 1u;
    // Puts column 11 into another zone than the unit's own tile, which rules out (11, 12). With
    // (8, 10) avoided and (10, 12) explored, (12, 10) is left.
    f.u->zone = [](int x, int) { return x == 11 ? 2 : 1; };
    VOK_Random::set_state(seed_for[0]);
    float x = -1, y = -1;
    EXPECT_EQ(f.ai->find_explore_spot(&x, &y, 1), 1);
    EXPECT_EQ(x, 12.0f);
    // Without the avoid flag the avoided spot counts again.
    VOK_Random::set_state(seed_for[0]);
    EXPECT_EQ(f.ai->find_explore_spot(&x, &y, 0), 1);
    EXPECT_EQ(x, 8.0f);

    // Under order 705 with a target point: 0 without a draw. Order 730 searches around the target;
    // a box off the map has no rows, yet the draw is made.
    f.ai->order_code = 705;
    f.ai->target_x = 3.0f;
    f.ai->target_y = 4.0f;
    uint32_t before = VOK_Random::get_state();
    // The unchanged state shows that the refusal comes before the draw. It also keeps the saved
    // state valid for counting the draws of the next call.
    EXPECT_EQ(f.ai->find_explore_spot(&x, &y, 0), 0);
    EXPECT_EQ(VOK_Random::get_state(), before);
    f.ai->order_code = 730;
    f.ai->target_y = 100.0f;
    EXPECT_EQ(f.ai->find_explore_spot(&x, &y, 0), 0);
    EXPECT_EQ(draws_between(before, VOK_Random::get_state()), 1);
    f.ai->target_x = 2.0f; // box 0..9 x 3..17: (2, 10) in it, (12, 10) no more
    f.ai->target_y = 10.0f;
    // Both tiles can be stood on, so finding x = 2 proves that the box lies around the target and
    // not around the unit at (10.5, 10.5), whose box would hold (12, 10) instead.
    f.u->stand = [](float x, float y) { return (int(x) == 2 || int(x) == 12) && int(y) == 10 ? 1 : 0; };
    EXPECT_EQ(f.ai->find_explore_spot(&x, &y, 0), 1);
    EXPECT_EQ(x, 2.0f);
}

TEST(UnitAIActivities, AvoidSpotsFormARingOfEight) {
    Fixture f;
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(f.ai->add_avoid_spot(i, 20 + i), 1);
    // The ninth spot wraps round and replaces the oldest: slot 0 now holds (8, 28) and the next
    // one goes to slot 1, while slot 7 keeps the eighth spot.
    EXPECT_EQ(f.ai->avoid_spot_next, 1);
    EXPECT_EQ(f.ai->avoid_spots[0][0], 8.0f);
    EXPECT_EQ(f.ai->avoid_spots[0][1], 28.0f);
    EXPECT_EQ(f.ai->avoid_spots[7][0], 7.0f);
}

TEST(UnitAIActivities, StanceChangeMovesTheAnchorAndNoAttackEndsAttacks) {
    for (uint8_t s : {0, 1, 2, 3}) {
        for (bool attacking : {false, true}) {
            Fixture f(4.5f, 6.5f);
            f.ai->anchor_x = f.ai->anchor_y = 0.0f;
            f.ai->order_code = attacking ? 700 : 710;
            f.ai->activity = attacking ? 600 : 610;
            f.ai->target_id = 12;
            f.ai->set_stance(s);
            EXPECT_EQ(f.ai->stance, s);
            EXPECT_EQ(f.ai->anchor_x, 4.5f);
            EXPECT_EQ(f.ai->anchor_y, 6.5f);
            // The anchor moves with every stance, but only stance 3 stops something, and then only
            // an attack. In that case order, activity and target all go back to -1; a move in
            // progress continues with its target 12.
            const bool ends = s == 3 && attacking;
            EXPECT_EQ(f.ai->get_order(), ends ? -1 : attacking ? 700 : 710);
            EXPECT_EQ(f.ai->activity, ends ? -1 : attacking ? 600 : 610);
            EXPECT_EQ(f.ai->target_id, ends ? -1 : 12);
        }
    }
}

} // namespace unit_ai_activities_tests
