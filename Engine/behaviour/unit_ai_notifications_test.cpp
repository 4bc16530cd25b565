// The unit AI's notifications: the filter, each code's handler, the damage answers, the call for help
// and a batch that its handlers end or grow. The unit AI under test records the activities, searches
// and owner reports it asks for and answers them as each case says, so the handler is tested alone.
#include "Engine/behaviour/unit_ai_module.h"

#include "Engine/behaviour/behaviour_test_support.h"
#include "Engine/objects/combat_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace unit_ai_notifications_tests {

using namespace behaviour_test;

namespace {

using Calls = std::vector<std::string>;

// Joins a name and two numbers with single spaces, so text("tell", 505, 610) gives "tell 505 610".
// The expected calls are compared with these strings exactly, so a change of the format breaks the
// literals in the tables below.
std::string text(const char* name, long a, long b) {
    return std::string(name) + " " + std::to_string(a) + " " + std::to_string(b);
}

// Replaces the actions, searches and owner reports with versions that return preset answers and,
// but for the three const queries at the end, append a line to calls. The filter, the queues and
// the handlers stay the module's own, so calls shows what they decided and in which order.
struct Recording_AI : UnitAIModule {
    using UnitAIModule::UnitAIModule;
    Calls calls;
    // Every action succeeds unless a case says otherwise. The tables use a search_result of 5 for
    // a search that found nothing and 6 for one that found a new target.
    int attack_result = 1, flee_result = 1, search_result = 5, move_result = 1, explore_result = 1,
        work_result = 1, can_attack_result = 1;
    bool spot_found = false;
    float spot_x = 0.0f, spot_y = 0.0f;
    // -1 stands for no object or no type, so the searches come back empty in the cases that leave
    // these fields alone.
    int32_t matching = -1, type_for_kind = -1, found = -1;
    bool flush_on_attack = false;
    // One list of ids for each relation from 0 to 4. The help test fills list 1 with units of the
    // caller's own player.
    std::vector<int32_t> scanned[5];
    // Runs from inside tell_player, while a handler is still at work, which lets a test add to the
    // queue or flush it in the middle of a batch.
    std::function<void(int32_t code)> on_tell;

    // Records the code and the first value only. Sender, receiver and the other two values are
    // dropped, so a comparison of calls says nothing about them.
    int tell_player(int32_t from, int32_t to, int32_t code, int32_t v1, int32_t v2, int32_t v3) override {
        (void)from, (void)to, (void)v2, (void)v3;
        calls.push_back(text("tell", code, v1));
        if (on_tell) on_tell(code);
        return 1;
    }
    // Stands in for the end of an activity closely enough for the tables to check order and
    // activity afterwards. A keep of 0 drops any order, while other values drop only the order
    // whose code is the activity's plus 100.
    int end_activity(int keep) override {
        calls.push_back(text("end", keep, 0));
        // Must run before activity is cleared, because the order is matched against it. With keep
        // 1, activity 610 takes order 710 with it (610 + 100), while activity 612 leaves order 701
        // standing.
        if (keep == 0 || order_code == activity + 100) order_code = -1;
        previous_activity = activity;
        activity = -1;
        return 1;
    }
    int attack(int32_t target, int force) override {
        calls.push_back(text("attack", target, force));
        // An action start ends the batch.
        if (flush_on_attack) flush_notifications();
        return attack_result;
    }
    int flee(int force, int32_t object) override {
        calls.push_back(text("flee", force, object));
        return flee_result;
    }
    int search_and_attack(int check, int ignored_value) override {
        calls.push_back(text("search", check, ignored_value));
        return search_result;
    }
    // Packs the point into one number as x * 10 + y and the range as tenths: the point (0, 0) with
    // range 4 becomes "move 0 40", and (-1, -1) becomes "move -11 40".
    int move_to_point(float x, float y, float, float range, int force, int) override {
        calls.push_back(text("move", static_cast<long>(x * 10 + y), static_cast<long>(range * 10)));
        (void)force;
        return move_result;
    }
    int explore(int x, int y, int force) override {
        calls.push_back(text("explore", x, y));
        (void)force;
        // A successful start overwrites activity and target, so that the new-spot test can tell
        // whether the handler puts the earlier values back afterwards.
        if (explore_result) {
            activity = 605;
            target_x = static_cast<float>(x);
            target_y = static_cast<float>(y);
        }
        return explore_result;
    }
    int work(int32_t target, int force) override {
        calls.push_back(text("work", target, force));
        return work_result;
    }
    int find_explore_spot(float* x, float* y, int avoid) override {
        // The spot is written whether or not one is reported as found, so the handler has to go by
        // the return value.
        calls.push_back(text("spot", avoid, 0));
        *x = spot_x;
        *y = spot_y;
        return spot_found ? 1 : 0;
    }
    int32_t find_matching_object(int c, int relation, int, int, int, int32_t*) override {
        calls.push_back(text("matching", c, relation));
        return matching;
    }
    int32_t find_target(int kind, int32_t near, int, int32_t*) override {
        calls.push_back(text("find", kind, near));
        return found;
    }
    int32_t target_type_for_kind(int) const override { return type_for_kind; }
    int can_attack(const VOK_Static_Object*) const override { return can_attack_result; }
    // Any relation outside 0 to 4 gives an empty list instead of reading past the array.
    std::vector<int32_t> scan_list(int relation) const override {
        return relation >= 0 && relation < 5 ? scanned[relation] : std::vector<int32_t>{};
    }
};

// The unit owns the AI through the unique_ptr; the returned pointer is only borrowed and holds as
// long as the unit keeps this AI. The cast back is valid because the line before has just
// installed a Recording_AI.
Recording_AI* give_ai(VOK_Static_Object* u) {
    u->set_unit_ai(std::make_unique<Recording_AI>(u, 10));
    return static_cast<Recording_AI*>(u->get_unit_ai());
}

// A unit of player 1 with a recording unit AI, and an enemy of player 2 two tiles away.
struct Scene {
    // Members are initialised in the order they are declared: the units need the world, and the AI
    // needs its unit. Reordering them would use a member before it is set.
    std::unique_ptr<VOK_Game_World> w = unit_world();
    Test_Unit* u = unit(*w, 1, 5.5f, 5.5f);
    Test_Unit* enemy = unit(*w, 2, 7.5f, 5.5f);
    Recording_AI* ai = give_ai(u);
    void computer() { w->get_player(1)->computer_player = 1; }
    // Hands one notice straight to the handler at time 100, past the filter in notify and past the
    // queue. The default sender of -2 is replaced by the unit's own id, so cases about an attacker
    // must pass the sender themselves.
    int handle(int32_t code, int32_t v1, int32_t v2 = 0, int32_t v3 = 0, int32_t from = -2) {
        return ai->process_notification({from == -2 ? u->id : from, u->id, code, v1, v2, v3}, 100);
    }
};

} // namespace

// Checks the answer of notify and the queue separately, because they can differ: a 506 about move
// 610 that arrives during attack 600 is answered with 1 but not queued.
TEST(UnitAINotifications, FilterTakesAliveUnitsNoticesAndDropsStaleOnes) {
    struct Row {
        const char* name;
        int32_t code, value1, activity;
        bool pursuer, alive;
        int answer;
        bool queued;
    };
    const Row rows[] = {
        {"dying unit", 520, 0, -1, false, false, 0, false},
        {"699 from a stranger", 699, 0, -1, false, true, 0, false},
        {"699 from a pursuer", 699, 0, -1, true, true, 1, true},
        {"507 of another activity", 507, 610, 600, false, true, 0, false},
        {"507 of the activity", 507, 600, 600, false, true, 1, true},
        {"506 of a move while attacking", 506, 610, 600, false, true, 1, false},
        {"506 of a move while moving", 506, 610, 610, false, true, 1, true},
        {"506 of a move in activity 616", 506, 610, 616, false, true, 1, true},
        {"506 of the attack", 506, 600, 600, false, true, 1, true},
        {"damage", 500, 3, -1, false, true, 1, true},
    };
    // Each row gets a scene of its own, so no queued notice or pursuer carries over into the next
    // row.
    for (const Row& row : rows) {
        Scene s;
        s.ai->activity = row.activity;
        if (row.pursuer) s.ai->add_pursuer(s.enemy->id);
        // State 3 is enough for the filter to refuse a notice to this unit.
        if (!row.alive) s.u->state = 3;
        EXPECT_EQ(s.ai->notify(s.enemy->id, s.u->id, row.code, row.value1, 0, 0), row.answer) << row.name;
        EXPECT_EQ(s.ai->notifications().size(), row.queued ? 1u : 0u) << row.name;
    }
}

// Runs one notice per row and compares the handler's result, its calls in order, and the order and
// activity left behind. An order that vanishes without an "end" among the calls, as in the
// computer's row for 505, was dropped by the handler itself and not by the recording end_activity.
TEST(UnitAINotifications, EachCodeHasItsHandling) {
    struct Row {
        const char* name;
        int32_t order, activity, code, value1, search;
        bool computer;
        int result;
        Calls calls;
        int32_t order_after, activity_after;
    };
    const Row rows[] = {
        // 505: the action failed
        {"505 attack order, new target found", 700, 600, 505, 600, 6, false, 13, {"search 0 0"}, 700, 600},
        {"505 attack order, nothing found, human",
         700,
         600,
         505,
         600,
         5,
         false,
         2,
         {"search 0 0", "end 1 0"},
         -1,
         -1},
        {"505 attack order, nothing found, computer",
         700,
         600,
         505,
         600,
         5,
         true,
         2,
         {"search 0 0", "move 0 40"},
         -1,
         600},
        {"505 the order's own move", 710, 610, 505, 610, 5, false, 2, {"end 1 0", "tell 505 610"}, -1, -1},
        {"505 no order, the activity's action",
         -1,
         612,
         505,
         612,
         5,
         false,
         2,
         {"end 1 0", "tell 505 612"},
         -1,
         -1},
        {"505 order 724's move", 724, 610, 505, 610, 5, false, 2, {"end 0 0", "tell 505 610"}, -1, -1},
        {"505 a guard's move", 701, 610, 505, 610, 5, false, 2, {}, 701, -1},
        {"505 an attack under another order", 701, 612, 505, 600, 5, false, 2, {"end 1 0"}, 701, -1},
        {"505 something else", 701, 612, 505, 605, 5, false, 2, {}, 701, 612},
        {"505 under exploration order 730",
         730,
         630,
         505,
         630,
         5,
         false,
         2,
         {"tell 529 0", "end 1 0", "tell 505 630"},
         -1,
         -1},
        // 506: the action is done
        {"506 attack order, new target", 700, 600, 506, 600, 6, false, 13, {"search 0 1"}, 700, 600},
        {"506 attack order, nothing new", 700, 600, 506, 600, 5, false, 2, {"search 0 1", "end 0 0"}, -1, -1},
        {"506 the order's own move", 710, 610, 506, 610, 5, false, 2, {"end 1 0"}, -1, -1},
        {"506 no order", -1, 610, 506, 610, 5, false, 2, {"end 1 0"}, -1, -1},
        {"506 order 724's move", 724, 610, 506, 610, 5, false, 2, {"end 0 0"}, -1, -1},
        {"506 a guard's move", 701, 610, 506, 610, 5, false, 2, {}, 701, -1},
        // 507: the target was lost
        {"507 attack order, new target", 700, 600, 507, 600, 6, false, 2, {"search 0 1"}, 700, 600},
        {"507 attack order, nothing, human",
         700,
         600,
         507,
         600,
         5,
         false,
         2,
         {"search 0 1", "end 1 0"},
         -1,
         -1},
        {"507 no order", -1, 612, 507, 612, 5, false, 2, {"end 1 0", "tell 507 612"}, -1, -1},
        // 510: too close
        {"510", 700, 600, 510, 600, 5, false, 2, {"end 1 0"}, -1, -1},
        // notices without effect
        {"502", 710, 610, 502, 610, 5, false, 2, {}, 710, 610},
        {"509", 700, 600, 509, 600, 5, false, 2, {}, 700, 600},
        {"512", 700, 600, 512, 600, 5, false, 2, {}, 700, 600},
        {"601", 700, 600, 601, 0, 5, false, 2, {}, 700, 600},
        {"610", 700, 600, 610, 0, 5, false, 2, {}, 700, 600},
        {"613", 700, 600, 613, 0, 5, false, 2, {}, 700, 600},
        {"617", 700, 600, 617, 0, 5, false, 2, {}, 700, 600},
        // every other code ends the activity and reaches the owner
        {"520", 700, 600, 520, 7, 5, false, 2, {"end 1 0", "tell 520 7"}, -1, -1},
        {"501", 701, 612, 501, 7, 5, false, 2, {"end 1 0", "tell 501 7"}, 701, -1},
        {"611", 710, 610, 611, 7, 5, false, 2, {"end 1 0", "tell 611 7"}, -1, -1},
        {"618", 710, 610, 618, 7, 5, false, 2, {"end 1 0", "tell 618 7"}, -1, -1},
        {"700, outside the codes", 710, 610, 700, 7, 5, false, 2, {"end 1 0", "tell 700 7"}, -1, -1},
        {"-5", 710, 610, -5, 7, 5, false, 2, {"end 1 0", "tell -5 7"}, -1, -1},
    };
    for (const Row& row : rows) {
        Scene s;
        if (row.computer) s.computer();
        s.ai->order_code = row.order;
        s.ai->activity = row.activity;
        // The computer's rows expect "move 0 40", which depends on a target point of (0, 0). The
        // next test leaves the target alone and sees -11 in the same place.
        s.ai->target_x = 0.0f;
        s.ai->target_y = 0.0f;
        s.ai->search_result = row.search;
        EXPECT_EQ(s.handle(row.code, row.value1), row.result) << row.name;
        // The comparison covers order and number of calls, so an extra report to the owner fails a
        // row just as a missing one does.
        EXPECT_EQ(s.ai->calls, row.calls) << row.name;
        EXPECT_EQ(s.ai->get_order(), row.order_after) << row.name;
        EXPECT_EQ(s.ai->activity, row.activity_after) << row.name;
    }
}

// With move_result 0 the walk is asked for and refused, and only then does the activity end. That
// end also drops the order, since 700 is 600 + 100.
TEST(UnitAINotifications, ComputerUnitThatCannotWalkBackAfterALostTargetStops) {
    Scene s;
    s.computer();
    s.ai->order_code = 700;
    s.ai->activity = 600;
    s.ai->move_result = 0;
    EXPECT_EQ(s.handle(507, 600), 2);
    EXPECT_EQ(s.ai->calls, (Calls{"search 0 1", "move -11 40", "end 1 0"}));
    EXPECT_EQ(s.ai->get_order(), -1);
}

// Without an order the anchor stays at 1.0 after a notice. With order 710 the same kind of notice
// moves it to the unit's position, 5.5 on both axes.
TEST(UnitAINotifications, AnchorFollowsTheUnitOnlyUnderAnOrder) {
    Scene s;
    s.ai->anchor_x = s.ai->anchor_y = 1.0f;
    s.handle(505, 605);
    EXPECT_EQ(s.ai->anchor_x, 1.0f);
    s.ai->order_code = 710;
    s.handle(506, 605);
    EXPECT_EQ(s.ai->anchor_x, 5.5f);
    EXPECT_EQ(s.ai->anchor_y, 5.5f);
}

// A 600 enters its sender as a pursuer, a repeated 600 does not enter it twice, and a 699 from the
// same sender takes it out. None of them leads to an action or a report to the owner.
TEST(UnitAINotifications, PursuersComeWithTargetNoticesAndGoWhenTheyGiveUp) {
    Scene s;
    EXPECT_EQ(s.handle(600, 0, 0, 0, s.enemy->id), 2);
    EXPECT_TRUE(s.ai->pursuer_ids().contains(s.enemy->id));
    EXPECT_EQ(s.u->get_ai_pending(), 1);
    EXPECT_EQ(s.handle(600, 0, 0, 0, s.enemy->id), 2);
    EXPECT_EQ(s.ai->pursuer_ids().count(), 1);
    EXPECT_EQ(s.handle(699, 0, 0, 0, s.enemy->id), 2);
    EXPECT_EQ(s.ai->pursuer_ids().count(), 0);
    EXPECT_TRUE(s.ai->calls.empty());
}

TEST(UnitAINotifications, NoPathWhileExploringTakesANewSpot) {
    {
        // Found: the spot is avoided next time and the exploration of the area keeps its point.
        Scene s;
        s.ai->order_code = 730;
        s.ai->activity = 630;
        s.ai->target_x = 20.0f;
        s.ai->target_y = 12.0f;
        s.ai->spot_found = true;
        s.ai->spot_x = 3.0f;
        s.ai->spot_y = 4.0f;
        // Starts past the last slot that gets used, so the index has to wrap: the spot goes into
        // slot 0 and the next index becomes 1.
        s.ai->avoid_spot_next = 8;
        EXPECT_EQ(s.handle(514, 630), 3);
        EXPECT_EQ(s.ai->calls, (Calls{"spot 1 0", "explore 3 4"}));
        EXPECT_EQ(s.ai->avoid_spots[0][0], 3.0f);
        EXPECT_EQ(s.ai->avoid_spots[0][1], 4.0f);
        EXPECT_EQ(s.ai->avoid_spot_next, 1);
        // The recording explore has set activity 605 and target (3, 4) by now. Finding 630 and
        // (20, 12) shows that the handler saved the values before the call and restored them after
        // it.
        EXPECT_EQ(s.ai->activity, 630);
        EXPECT_EQ(s.ai->target_x, 20.0f);
        EXPECT_EQ(s.ai->target_y, 12.0f);
    }
    {
        // A spot it cannot go to ends the exploration; it is not taken up again.
        Scene s;
        s.ai->activity = 605;
        s.ai->spot_found = true;
        // The spot is found but the start is refused. The result is still 3, yet the activity ends
        // at -1, so a handler that restored activity 605 after a refusal would fail here.
        s.ai->explore_result = 0;
        EXPECT_EQ(s.handle(514, 605), 3);
        EXPECT_EQ(s.ai->calls, (Calls{"spot 1 0", "explore 0 0", "end 1 0", "tell 514 605"}));
        EXPECT_EQ(s.ai->activity, -1);
    }
    {
        // No spot under order 730: the owner hears the area is done.
        Scene s;
        s.ai->order_code = 730;
        s.ai->activity = 630;
        // Set apart from the unit's 5.5 so that the last check can see the anchor move, which
        // happens because an order is present.
        s.ai->anchor_x = 1.0f;
        EXPECT_EQ(s.handle(514, 630), 2);
        // The 529 goes out before the activity ends, and the end then drops order 730 because it
        // is 630 + 100.
        EXPECT_EQ(s.ai->calls, (Calls{"spot 1 0", "tell 529 0", "end 1 0", "tell 514 630"}));
        EXPECT_EQ(s.ai->anchor_x, 5.5f);
    }
    {
        // A spot that is no number is no spot.
        Scene s;
        s.ai->activity = 623;
        s.ai->spot_found = true;
        // The search claims success, but no "explore" follows: the handler must test the
        // coordinates too before it uses them.
        s.ai->spot_x = std::numeric_limits<float>::quiet_NaN();
        EXPECT_EQ(s.handle(514, 623), 2);
        EXPECT_EQ(s.ai->calls, (Calls{"spot 1 0", "end 1 0", "tell 514 623"}));
    }
}

TEST(UnitAINotifications, NoPathWhileWorkingLooksForTheNextObjectOfTheKind) {
    {
        Scene s;
        s.ai->activity = 609;
        // A previous kind is known, so the handler asks for a matching object of kind 17 with any
        // relation (-1) and starts work on the answer with force 1.
        s.ai->previous_target_kind = 17;
        s.ai->matching = s.enemy->id;
        EXPECT_EQ(s.handle(514, 609), 3);
        EXPECT_EQ(s.ai->calls, (Calls{"matching 17 -1", text("work", s.enemy->id, 1)}));
    }
    {
        Scene s;
        s.ai->activity = 609;
        // Only the current kind is set, so its type, 59, goes to find_target together with the
        // notice's third value, 42, as the object to search around. The search finds nothing, and
        // the activity ends with a report.
        s.ai->target_kind = 5;
        s.ai->type_for_kind = 59;
        EXPECT_EQ(s.handle(514, 609, 0, 42), 2);
        EXPECT_EQ(s.ai->calls, (Calls{"find 59 42", "end 1 0", "tell 514 609"}));
    }
    {
        Scene s;
        // Activity 610 has no kind to look for, so a missing path leads to no call at all.
        s.ai->activity = 610;
        EXPECT_EQ(s.handle(514, 610), 2);
        EXPECT_TRUE(s.ai->calls.empty());
    }
}

// One order and one notice wait when the 523 arrives, and both queues must be empty after it. The
// batch time becomes 100, the time that handle passes in, and the activity has ended.
TEST(UnitAINotifications, OwnerChangeDropsEverythingQueued) {
    Scene s;
    s.ai->order_code = 710;
    s.ai->activity = 610;
    s.ai->queue_order(s.u->id, 700, s.enemy->id, -1, 0, 0, 0, 0, 0, -1);
    s.ai->queue_notification(s.u->id, s.u->id, 520, 0, 0, 0);
    EXPECT_EQ(s.handle(523, 2), 2);
    EXPECT_TRUE(s.ai->orders().empty());
    EXPECT_TRUE(s.ai->notifications().empty());
    EXPECT_EQ(s.ai->last_batch_time, 100);
    EXPECT_EQ(s.ai->activity, -1);
}

// The queue holds a 505 and a 506 for the running activity, yet the activity is ended just once.
// The time given to end_notifications is kept as the last batch time.
TEST(UnitAINotifications, BatchEndFinishesAnIdleActivityWhoseActionIsDone) {
    Scene s;
    s.ai->activity = 610;
    s.ai->queue_notification(s.u->id, s.u->id, 505, 610, 0, 0);
    s.ai->queue_notification(s.u->id, s.u->id, 506, 610, 0, 0);
    s.ai->end_notifications(250);
    EXPECT_EQ(s.ai->calls, (Calls{"end 1 0"}));
    EXPECT_TRUE(s.ai->notifications().empty());
    EXPECT_EQ(s.ai->last_batch_time, 250);
    // Under an order the order decides.
    s.ai->activity = 610;
    s.ai->order_code = 710;
    s.ai->queue_notification(s.u->id, s.u->id, 506, 610, 0, 0);
    s.ai->flush_notifications();
    // Still the one call from the first half: with order 710 set, the queued 506 no longer ends
    // the activity. The flush also sets the batch time to 0, where end_notifications stored 250.
    EXPECT_EQ(s.ai->calls.size(), 1u);
    EXPECT_EQ(s.ai->last_batch_time, 0);
}

// ---- damage ----

TEST(UnitAINotifications, AKillingBlowWarnsTheOwnerAndEndsTheUpdate) {
    Scene s;
    // The second value is 0 here and 20 or more in most cases where the unit lives on. It makes
    // the handler add a 521 to the usual 500 and 513 and makes update return 0, with the 520
    // behind it dropped unhandled.
    s.ai->queue_notification(s.enemy->id, s.u->id, 500, s.enemy->id, 0, 30);
    s.ai->queue_notification(s.u->id, s.u->id, 520, 0, 0, 0);
    EXPECT_EQ(s.ai->update(100), 0);
    EXPECT_EQ(s.ai->calls, (Calls{"tell 500 " + std::to_string(s.enemy->id), text("tell", 513, s.enemy->id),
                                  text("tell", 521, s.enemy->id)}));
    EXPECT_TRUE(s.ai->notifications().empty());
    EXPECT_TRUE(s.ai->pursuer_ids().contains(s.enemy->id));
    EXPECT_EQ(s.u->get_ai_pending(), 1);
}

// The order keeps a human player's unit from fleeing or striking back: two reports, one new
// pursuer, and order 710 still in place.
TEST(UnitAINotifications, AHumanPlayersUnitUnderOrdersOnlyWarnsTheOwner) {
    Scene s;
    s.ai->order_code = 710;
    s.ai->activity = 610;
    EXPECT_EQ(s.handle(500, s.enemy->id, 20, 30, s.enemy->id), 2);
    EXPECT_EQ(s.ai->calls, (Calls{text("tell", 500, s.enemy->id), text("tell", 513, s.enemy->id)}));
    EXPECT_TRUE(s.ai->pursuer_ids().contains(s.enemy->id));
    EXPECT_EQ(s.ai->get_order(), 710);
}

// The ally exists but is no enemy, and 999 is the id of no object. Together the two notices make
// four calls, and 999 is still entered as a pursuer, so the list may hold ids that find no object.
TEST(UnitAINotifications, DamageFromAnAllyOrAVanishedAttackerGoesNoFurther) {
    Scene s;
    VOK_Static_Object* friend_unit = unit(*s.w, 1, 6.5f, 6.5f);
    EXPECT_EQ(s.handle(527, friend_unit->id, 20, 0, friend_unit->id), 2);
    EXPECT_EQ(s.handle(500, 999, 20, 0, 999), 2);
    EXPECT_EQ(s.ai->calls.size(), 4u);
    EXPECT_TRUE(s.ai->pursuer_ids().contains(999));
}

// With can_attack answering 0 there is nothing to strike at, so the unit asks to flee with force 1
// and no object (-1). The result is 3 when the flight starts and 2 when it is refused.
TEST(UnitAINotifications, AnIdleUnitWithNothingToAnswerFleesWhenItCanMove) {
    {
        Scene s;
        s.computer();
        s.ai->can_attack_result = 0;
        EXPECT_EQ(s.handle(500, s.enemy->id, 20, 0, s.enemy->id), 3);
        EXPECT_EQ(s.ai->calls.back(), "flee 1 -1");
    }
    {
        Scene s;
        s.computer();
        s.ai->can_attack_result = 0;
        s.ai->flee_result = 0;
        EXPECT_EQ(s.handle(500, s.enemy->id, 20, 0, s.enemy->id), 2);
    }
    {
        // A unit that cannot move stays.
        std::unique_ptr<VOK_Game_World> w = unit_world();
        Test_Unit* post = unit(*w, 1, 5.5f, 5.5f, post_type);
        Test_Unit* enemy = unit(*w, 2, 7.5f, 5.5f);
        Recording_AI* ai = give_ai(post);
        ai->can_attack_result = 0;
        w->get_player(1)->computer_player = 1;
        EXPECT_EQ(ai->process_notification({enemy->id, post->id, 500, enemy->id, 20, 0}, 100), 2);
        // The last call is the report to the owner, which shows that no flight was even asked for.
        EXPECT_EQ(ai->calls.back(), text("tell", 513, enemy->id));
    }
}

TEST(UnitAINotifications, AnIdleUnitStrikesBackAtTheAttackerItChose) {
    Scene s;
    // The answer goes to the target already chosen. The attacker is set as that choice here, so
    // the handler attacks it with force 1.
    s.ai->found_target = s.enemy->id;
    EXPECT_EQ(s.handle(500, s.enemy->id, 20, 0, s.enemy->id), 3);
    EXPECT_EQ(s.ai->calls.back(), text("attack", s.enemy->id, 1));
    // A second attacker in the same update shares the first one's search: it is not answered.
    Test_Unit* second = unit(*s.w, 2, 4.5f, 5.5f);
    s.ai->calls.clear();
    // found_target still names the first attacker, so the second gets two calls and no attack.
    EXPECT_EQ(s.handle(500, second->id, 20, 0, second->id), 2);
    EXPECT_EQ(s.ai->found_target, s.enemy->id);
    EXPECT_EQ(s.ai->calls.size(), 2u);
}

TEST(UnitAINotifications, AnAttackedUnitThatCannotReachTheAttackerFlees) {
    // A rock with a unit AI has no path to anything.
    std::unique_ptr<VOK_Game_World> w = unit_world();
    // Built from type 0 and placed within reach of the enemy; the attack is not tried because the
    // path to the enemy is missing.
    VOK_Static_Object* rock = objects_test::make(*w, 1, 0, 5.5f, 5.5f);
    Test_Unit* enemy = unit(*w, 2, 7.5f, 5.5f);
    Recording_AI* ai = give_ai(rock);
    ai->found_target = enemy->id;
    EXPECT_EQ(ai->process_notification({enemy->id, rock->id, 500, enemy->id, 5, 0}, 100), 3);
    EXPECT_EQ(ai->calls.back(), "flee 1 -1");
    // Already walking: it keeps walking.
    ai->activity = 610;
    ai->calls.clear();
    EXPECT_EQ(ai->process_notification({enemy->id, rock->id, 500, enemy->id, 5, 0}, 100), 3);
    EXPECT_EQ(ai->calls.back(), text("tell", 513, enemy->id));
}

TEST(UnitAINotifications, AHumanPlayersUnitLeavesItsPreyForTheAttacker) {
    Scene s;
    Test_Unit* prey = unit(*s.w, 2, 4.5f, 5.5f, post_type);
    s.ai->found_target = s.enemy->id;
    s.ai->target_id = prey->id;
    // The prey's class is read through its master type, so changing the type here changes the
    // prey. Class 6 is left for the attacker; class 0, set further down, is not.
    s.w->get_player(2)->get_master_type(post_type)->object_class = 6;
    EXPECT_EQ(s.handle(500, s.enemy->id, 20, 0, s.enemy->id), 3);
    EXPECT_EQ(s.ai->calls.back(), text("attack", s.enemy->id, 1));
    // A prey of another class keeps it busy.
    s.w->get_player(2)->get_master_type(post_type)->object_class = 0;
    s.ai->calls.clear();
    EXPECT_EQ(s.handle(500, s.enemy->id, 20, 0, s.enemy->id), 2);
    EXPECT_EQ(s.ai->calls.back(), text("tell", 513, s.enemy->id));
}

// Compares the time to kill the present target with the same measure for the attacker. At 8 a hit
// and 2 s reload, 50 hit points give 50 / 8 / 2 = 3.125, below 6.25, so it attacks; 200 give 12.5,
// so it stays.
TEST(UnitAINotifications, AComputerPlayersSoldierTurnsOnTheQuickerKill) {
    struct Row {
        const char* name;
        float attacker_hit_points;
        bool attacks;
    };
    // The unit kills its target (100 hit points, 8 a hit, reload 2 s) in 6.25; the attacker's value
    // uses its own hit points against its own damage and reload time.
    const Row rows[] = {{"weaker attacker", 50.0f, true}, {"stronger attacker", 200.0f, false}};
    for (const Row& row : rows) {
        std::unique_ptr<VOK_Game_World> w = unit_world();
        objects_test::add_combat_types(*w);
        w->get_player(1)->computer_player = 1;
        auto fighter = [&](int player, float x) {
            VOK_Player* p = w->get_player(player);
            return new VOK_Combat_Object(p->get_master_type(objects_test::soldier_type), p, x, 5.5f, 0.0f, 1);
        };
        // The target and the attacker stand one tile away on either side, so distance favours
        // neither and only the hit points differ between the rows.
        VOK_Combat_Object* u = fighter(1, 5.5f);
        VOK_Combat_Object* t = fighter(2, 6.5f);
        VOK_Combat_Object* a = fighter(2, 4.5f);
        a->hit_points = row.attacker_hit_points;
        Recording_AI* ai = give_ai(u);
        ai->target_id = t->id;
        ai->found_target = a->id;
        EXPECT_EQ(ai->process_notification({a->id, u->id, 500, a->id, 80, 100}, 100), 2) << row.name;
        // The result is 2 in both rows, so the last recorded call is what tells an attack from
        // none.
        EXPECT_EQ(ai->calls.back() == text("attack", a->id, 1), row.attacks) << row.name;
    }
}

// ---- call for help ----

TEST(UnitAINotifications, AnAttackedUnitCallsIdleFriendsNearby) {
    Scene s;
    struct Helper {
        const char* name;
        float x;
        int activity;
        bool busy_list;
        bool called;
    };
    // The caller stands at (5.5, 5.5) and the helpers at y 7.5. The first is about 2.2 tiles away
    // and the second about 4.5. The last two are as near as the first, so only their activity or
    // action can rule them out.
    const Helper helpers[] = {
        {"idle, near", 6.5f, -1, false, true},
        {"idle, too far", 9.5f, -1, false, false},
        {"with an activity", 5.0f, 612, false, false},
        {"with an action", 4.5f, -1, true, false},
    };
    std::vector<Recording_AI*> ais;
    for (const Helper& h : helpers) {
        Test_Unit* f = unit(*s.w, 1, h.x, 7.5f);
        Recording_AI* ai = give_ai(f);
        ai->activity = h.activity;
        // An action in the unit's list makes it busy even while its AI has no activity.
        if (h.busy_list) f->list.push(std::make_unique<VOK_Action>(f));
        s.ai->scanned[1].push_back(f->id);
        ais.push_back(ai);
    }
    // The caller is in its own list too, and the check after the loop makes sure that it does not
    // answer its own call.
    s.ai->scanned[1].push_back(s.u->id);
    s.ai->request_help(s.enemy->id);
    for (size_t i = 0; i < ais.size(); ++i)
        EXPECT_EQ(!ais[i]->calls.empty(), helpers[i].called) << helpers[i].name;
    EXPECT_TRUE(s.ai->calls.empty());
    // The damage handler calls only for a new pursuer.
    ais[0]->calls.clear();
    // Under an order the human player's unit does not act itself, so the damage notice leaves only
    // the call to the friend to look at. The earlier request_help did not enter the enemy as a
    // pursuer, so this first notice still counts as new.
    s.ai->order_code = 710;
    s.handle(500, s.enemy->id, 50, 0, s.enemy->id);
    EXPECT_EQ(ais[0]->calls, (Calls{text("attack", s.enemy->id, 1)}));
    ais[0]->calls.clear();
    s.handle(500, s.enemy->id, 50, 0, s.enemy->id);
    EXPECT_TRUE(ais[0]->calls.empty());
}

// ---- a batch its handlers change ----

TEST(UnitAINotifications, AnOwnerChangeEndsTheBatchItIsIn) {
    Scene s;
    // The 523 stands first, so the 520 behind it must disappear with the queue. The update itself
    // still returns 1, as the unit lives on.
    s.ai->queue_notification(s.u->id, s.u->id, 523, 2, 0, 0);
    s.ai->queue_notification(s.u->id, s.u->id, 520, 0, 0, 0);
    EXPECT_EQ(s.ai->update(100), 1);
    EXPECT_EQ(std::count(s.ai->calls.begin(), s.ai->calls.end(), "tell 520 0"), 0);
}

TEST(UnitAINotifications, NoticesSentWhileABatchIsHandledAreHandledInIt) {
    Scene s;
    // Enough records that the queue moves when it grows.
    for (int i = 0; i < 40; ++i)
        s.ai->queue_notification(s.u->id, s.u->id, 502, 0, 0, 0);
    s.ai->queue_notification(s.u->id, s.u->id, 520, 1, 0, 0);
    int sent = 0;
    s.ai->on_tell = [&](int32_t code) {
        // The counter limits this to the first 520. The 531 notices reach this function as well,
        // but with another code, so they add nothing more.
        if (code == 520 && sent++ < 1)
            for (int i = 0; i < 100; ++i)
                s.ai->notify(s.u->id, s.u->id, 531, i, 0, 0);
    };
    EXPECT_EQ(s.ai->update(100), 1);
    // 99 is the value of the last notice added during the batch; one report of it shows that the
    // batch ran on to the new end of the queue.
    EXPECT_EQ(std::count(s.ai->calls.begin(), s.ai->calls.end(), "tell 531 99"), 1);
    EXPECT_TRUE(s.ai->notifications().empty());
}

TEST(UnitAINotifications, AHandlerThatFlushesTheBatchStopsIt) {
    // As an action start does: the rest of the batch is dropped, not handled.
    Scene s;
    for (int i = 0; i < 3; ++i)
        s.ai->queue_notification(s.u->id, s.u->id, 520, i, 0, 0);
    s.ai->on_tell = [&](int32_t) { s.ai->flush_notifications(); };
    EXPECT_EQ(s.ai->update(100), 1);
    // Only the first of three notices leaves a trace. Its report flushes the queue, and the loop
    // must notice that before it reads the next record.
    EXPECT_EQ(s.ai->calls, (Calls{"end 1 0", "tell 520 0"}));
    EXPECT_TRUE(s.ai->notifications().empty());
}

TEST(UnitAINotifications, ABatchThatNeverStopsGrowingEnds) {
    Scene s;
    s.ai->queue_notification(s.u->id, s.u->id, 520, 0, 0, 0);
    s.ai->on_tell = [&](int32_t code) {
        // Each handled 520 queues another, so the queue never runs dry by itself.
        if (code == 520) s.ai->notify(s.u->id, s.u->id, 520, 0, 0, 0);
    };
    EXPECT_EQ(s.ai->update(100), 1);
    // The batch must stop after max_saved_records notices, and what is still queued at that point
    // is dropped.
    EXPECT_EQ(std::count(s.ai->calls.begin(), s.ai->calls.end(), "tell 520 0"),
              UnitAIModule::max_saved_records);
    EXPECT_TRUE(s.ai->notifications().empty());
}

} // namespace unit_ai_notifications_tests
