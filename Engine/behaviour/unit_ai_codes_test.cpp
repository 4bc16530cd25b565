/*
 * Checks the numbers and the text names of the order, activity and notice codes. One test walks a
 * table of order and activity pairs through ai_activity_of and compares the two names; the other
 * walks the whole number range of each family, looking for repeated names and for the "?" that
 * stands for an unknown code. The tests share no state and can run in either order.
 */
#include "Engine/behaviour/unit_ai_codes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

// Each order leads to the activity of the same name, 100 below it; the saved records rely on the
// numbers, so a slip in either enum shows here.
TEST(UnitAICodes, OrdersLeadToTheirActivity) {
    const struct {
        int32_t order, activity;
    } pairs[] = {
        {ai_order_attack, ai_activity_attack},
        {ai_order_guard, ai_activity_guard},
        {ai_order_build, ai_activity_build},
        {ai_order_heal, ai_activity_heal},
        {ai_order_convert, ai_activity_convert},
        {ai_order_explore, ai_activity_explore},
        {ai_order_work, ai_activity_work},
        {ai_order_move, ai_activity_move},
        {ai_order_follow_path, ai_activity_follow_path},
        {ai_order_follow, ai_activity_follow},
        {ai_order_gather, ai_activity_gather},
        {ai_order_unload_at, ai_activity_unload_at},
        {ai_order_take_over, ai_activity_take_over},
        {ai_order_enter, ai_activity_enter},
        {ai_order_repair, ai_activity_repair},
        {ai_order_train, ai_activity_train},
        {ai_order_research, ai_activity_research},
        {ai_order_unload_here, ai_activity_unload_here},
        {ai_order_attack_at, ai_activity_attack_at},
        {ai_order_explore_alternate, ai_activity_explore_alternate},
        {ai_order_hold, ai_activity_hold},
        {ai_order_explore_area, ai_activity_explore_area},
        {ai_order_special_work, ai_activity_special_work},
        {ai_order_herd, ai_activity_herd},
        {ai_order_follow_path_one_way, ai_activity_follow_path_one_way},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.order);
        EXPECT_EQ(ai_activity_of(p.order), p.activity);
        EXPECT_STREQ(ai_order_name(p.order), ai_activity_name(p.activity));
    }
    // The pairs above could still match if both enums moved by the same amount, so the literal
    // numbers pin the ends of the ranges.
    EXPECT_EQ(ai_order_attack, 700);
    EXPECT_EQ(ai_order_follow_path_one_way, 733);
    EXPECT_EQ(ai_notice_damaged, 500);
    EXPECT_EQ(ai_notice_pursuer_gave_up, 699);
}

// Every code of a family has its own name; anything else reads "?".
TEST(UnitAICodes, NameTablesAreDistinctAndRefuseStrangers) {
    const struct {
        const char* (*name)(int32_t);
        int first, last;
    } families[] = {{ai_order_name, 700, 733}, {ai_activity_name, 600, 633}, {ai_notice_name, 500, 699}};
    for (const auto& f : families) {
        std::set<std::string> seen;
        int named = 0;
        for (int code = f.first; code <= f.last; ++code) {
            const char* n = f.name(code);
            // ASSERT leaves the test here on a null name, before strcmp would read it.
            ASSERT_NE(n, nullptr);
            if (std::strcmp(n, "?") == 0) continue;
            ++named;
            // insert gives false in second when the set already holds the name.
            EXPECT_TRUE(seen.insert(n).second) << "duplicate name " << n << " at " << code;
        }
        // Without this, a table that answered "?" to every code would pass the duplicate check.
        EXPECT_GT(named, 20);
        // For orders the two neighbours are 699 and 734.
        EXPECT_STREQ(f.name(f.first - 1), "?");
        EXPECT_STREQ(f.name(f.last + 1), "?");
    }
    EXPECT_STREQ(ai_order_name(ai_order_none), "none");
    EXPECT_STREQ(ai_notice_name(ai_notice_targeted), "targeted");
    EXPECT_STREQ(ai_notice_name(ai_notice_missile_hit), "missile_hit");
}
