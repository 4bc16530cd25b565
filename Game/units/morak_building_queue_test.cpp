// The unit queue: its limit, payments and refunds, entries, cancelling, the stall reports and the
// research slot.
#include "Game/units/building_test_support.h"

#include "Game/units/morak_action_list.h"

#include <gtest/gtest.h>

namespace morak_building_queue_tests {

using namespace building_test;

constexpr int16_t scout = 21;

struct Queue_Fixture : Fixture {
    MORAK_Building_Object* b = nullptr;
    Queue_Fixture() {
        if (!w) return;
        for (int i = 0; i < w->get_player_count(); ++i) {
            auto s = objects_test::zero_type<MORAK_Master_Combat_Object>(scout, 70, 20);
            s->object_class = 12;
            s->costs[0] = {0, 30, 1, 0};
            w->get_player(i)->master_types[scout] = std::move(s);
        }
        b = finished(hall, 10.5f, 10.5f);
        set(1, 0, 1000.0f);
    }
    std::vector<std::pair<int, int>> entries() const {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < b->queue_entries; ++i)
            out.push_back({b->queue[size_t(i)].type, b->queue[size_t(i)].count});
        return out;
    }
};

TEST(BuildingQueue, LimitPaymentAndEntries) {
    struct Case {
        const char* what;
        float food;
        std::vector<std::pair<int16_t, int>> orders;
        std::vector<std::pair<int, int>> entries;
        int total;
        float food_left;
    };
    const Case cases[] = {
        {"10 then 10 is cut to 15", 1000.0f, {{soldier, 10}, {soldier, 10}}, {{soldier, 15}}, 15, 250.0f},
        {"the second order is cut to what can be paid",
         600.0f,
         {{soldier, 10}, {soldier, 10}},
         {{soldier, 12}},
         12,
         0.0f},
        {"nothing affordable queues nothing", 40.0f, {{soldier, 3}}, {}, 0, 40.0f},
        {"another type between makes three entries",
         1000.0f,
         {{soldier, 2}, {scout, 1}, {soldier, 1}},
         {{soldier, 2}, {scout, 1}, {soldier, 1}},
         4,
         820.0f},
        {"counts below 1 and absent types queue nothing",
         1000.0f,
         {{soldier, 0}, {soldier, -3}, {35, 2}},
         {},
         0,
         1000.0f},
    };
    for (const Case& c : cases) {
        Queue_Fixture f;
        ASSERT_TRUE(f.w && f.b);
        f.set(1, 0, c.food);
        for (const auto& o : c.orders)
            f.b->queue_unit(o.first, o.second);
        EXPECT_EQ(f.entries(), c.entries) << c.what;
        EXPECT_EQ(f.b->queue_total, c.total) << c.what;
        EXPECT_FLOAT_EQ(f.attr(1, 0), c.food_left) << c.what;
    }
}

TEST(BuildingQueue, AFullQueueReportsAndChangesNothing) {
    Queue_Fixture f;
    ASSERT_TRUE(f.w && f.b);
    f.b->queue_unit(soldier, 15);
    const uint8_t changes = f.b->queue_changes;
    const float food = f.attr(1, 0), housing = f.attr(1, 80);
    EXPECT_FLOAT_EQ(housing, 15.0f);
    f.b->queue_unit(soldier, 1);
    EXPECT_EQ(f.w->app.count(132), 1u);
    EXPECT_EQ(f.b->queue_changes, changes);
    EXPECT_EQ(f.b->queue_total, 15);
    EXPECT_FLOAT_EQ(f.attr(1, 0), food);
    EXPECT_FLOAT_EQ(f.attr(1, 80), housing);
}

TEST(BuildingQueue, CancelUnqueueDequeueAndClear) {
    Queue_Fixture f;
    ASSERT_TRUE(f.w && f.b);
    f.b->queue_unit(soldier, 2);
    f.b->queue_unit(scout, 2);
    f.b->queue_unit(soldier, 1);
    EXPECT_EQ(f.b->get_queued_type(0), soldier);
    EXPECT_EQ(f.b->get_queued_type(2), scout);
    EXPECT_EQ(f.b->get_queued_type(4), soldier);
    EXPECT_EQ(f.b->get_queued_type(5), -1);
    EXPECT_EQ(f.b->get_queued_type(-1), -1);
    const float food = f.attr(1, 0);
    // A later position refunds that unit alone.
    f.b->cancel_queued_unit(3);
    EXPECT_FLOAT_EQ(f.attr(1, 0), food + 30.0f);
    EXPECT_EQ(f.entries(), (std::vector<std::pair<int, int>>{{soldier, 2}, {scout, 1}, {soldier, 1}}));
    f.b->cancel_queued_unit(4); // beyond the queue
    EXPECT_EQ(f.b->queue_total, 4);
    // Unqueueing takes from the last entry of the type, emptied entries go.
    f.b->unqueue_unit(soldier, 5);
    EXPECT_EQ(f.entries(), (std::vector<std::pair<int, int>>{{soldier, 2}, {scout, 1}}));
    EXPECT_FLOAT_EQ(f.attr(1, 0), food + 80.0f);
    // A made unit leaves without refund; its housing goes.
    f.b->dequeue_unit();
    EXPECT_FLOAT_EQ(f.attr(1, 0), food + 80.0f);
    EXPECT_FLOAT_EQ(f.attr(1, 80), 1.0f);
    f.b->clear_queue();
    EXPECT_EQ(f.b->queue_total, 0);
    EXPECT_EQ(f.b->queue_entries, 0);
    EXPECT_FLOAT_EQ(f.attr(1, 0), food + 80.0f + 50.0f + 30.0f);
    EXPECT_FLOAT_EQ(f.attr(1, 80), 0.0f);
}

// A train action that answers what the test sets.
struct Fake_Train : MORAK_Action {
    Fake_Train(VOK_Static_Object* unit, uint8_t* answer)
        : MORAK_Action(unit, 102, nullptr, nullptr, -1, -1, -1), answer(answer) {}
    uint8_t update() override { return *answer; }
    uint8_t* answer;
};

TEST(BuildingQueue, StallsAreReportedOncePerReason) {
    Queue_Fixture f;
    ASSERT_TRUE(f.w && f.b);
    f.b->queue_unit(soldier, 1);
    Services& app = f.w->app;
    app.events.clear();
    // At the population cap (the finished hall gave 5 of it).
    EXPECT_FLOAT_EQ(f.attr(1, 32), 5.0f);
    f.set(1, 32, 0.0f);
    f.b->update_production();
    f.b->update_production();
    ASSERT_EQ(app.events.size(), 1u);
    EXPECT_EQ(app.events[0], (std::array<int, 5>{124, 1, 32, 0, 0}));
    // Room under the cap, no housing: the old reason is withdrawn, the new one reported.
    f.set(1, 32, 10.0f);
    f.b->update_production();
    ASSERT_EQ(app.events.size(), 3u);
    EXPECT_EQ(app.events[1], (std::array<int, 5>{125, 1, 32, 0, 0}));
    EXPECT_EQ(app.events[2], (std::array<int, 5>{124, 1, 4, 0, 0}));
    // Housing: the block is withdrawn and production may start.
    f.set(1, 4, 5.0f);
    f.b->update_production();
    ASSERT_EQ(app.events.size(), 4u);
    EXPECT_EQ(app.events[3], (std::array<int, 5>{125, 1, 4, 0, 0}));
    EXPECT_EQ(f.b->blocked_reason, -1);
    // A computer player's stalled queue is cleared with refunds instead. (The unit that started
    // above was never made here, the hall not being its train location: it went back at once.)
    EXPECT_EQ(f.b->queue_total, 0);
    f.b->queue_unit(soldier, 1);
    f.player(1)->computer_player = 1;
    f.set(1, 32, 0.0f);
    const float food = f.attr(1, 0);
    f.b->update_production();
    EXPECT_EQ(f.b->queue_total, 0);
    EXPECT_FLOAT_EQ(f.attr(1, 0), food + 50.0f);
}

TEST(BuildingQueue, TheTrainActionsAnswerEndsTheHeadUnit) {
    struct Case {
        const char* what;
        uint8_t answer;
        int total_after;
        float refunded;
    };
    const Case cases[] = {
        {"going on", 0, 2, 0.0f},
        {"made: off the queue, no refund", 1, 1, 0.0f},
        {"failed without the unit: off the queue, refunded once", 3, 1, 50.0f},
    };
    for (const Case& c : cases) {
        Queue_Fixture f;
        ASSERT_TRUE(f.w && f.b);
        f.set(1, 32, 10.0f);
        f.set(1, 4, 10.0f);
        f.b->queue_unit(soldier, 2);
        uint8_t answer = c.answer;
        f.b->production_actions->push(std::make_unique<Fake_Train>(f.b, &answer));
        const float food = f.attr(1, 0);
        f.b->update_production();
        EXPECT_EQ(f.b->queue_total, c.total_after) << c.what;
        EXPECT_FLOAT_EQ(f.attr(1, 0), food + c.refunded) << c.what;
        EXPECT_EQ(f.b->production_actions->has_actions(), c.answer == 0) << c.what;
        // Cancelling the unit in progress ends its action and refunds it.
        f.b->cancel_queued_unit(0);
        EXPECT_FALSE(f.b->production_actions->has_actions()) << c.what;
    }
}

TEST(BuildingQueue, ResearchOrOtherWorkHoldsTheQueue) {
    Queue_Fixture f;
    ASSERT_TRUE(f.w && f.b);
    f.set(1, 32, 10.0f);
    f.set(1, 4, 10.0f);
    f.b->queue_unit(soldier, 1);
    f.b->research_actions->push(
        std::make_unique<MORAK_Action>(f.b, 103, nullptr, nullptr, -1.0f, -1.0f, -1.0f));
    int type = 0, item = 0, percent = 5;
    EXPECT_EQ(f.b->get_work_report(&type, &item, &percent, nullptr), 1);
    EXPECT_EQ(type, 103);
    f.b->update_production();
    EXPECT_EQ(f.b->production_blocked, 1);
    // A stop ends the research and keeps the queue; the next stop clears the queue.
    f.b->stop();
    EXPECT_FALSE(f.b->research_actions->has_actions());
    EXPECT_EQ(f.b->queue_total, 1);
    f.b->stop();
    EXPECT_EQ(f.b->queue_total, 0);
    // Housing worked in the building's own unit list is its work too, and holds the queue.
    f.b->queue_unit(soldier, 1);
    f.b->get_action_list()->push(
        std::make_unique<MORAK_Action>(f.b, 123, nullptr, nullptr, -1.0f, -1.0f, -1.0f));
    int progress = 5;
    EXPECT_EQ(f.b->get_work_progress(&progress), 123);
    EXPECT_EQ(progress, 0);
    f.b->update_production();
    EXPECT_EQ(f.b->production_blocked, 1);
}

} // namespace morak_building_queue_tests
