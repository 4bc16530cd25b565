// Name tables of the unit AI codes, for debugging output.
#include "Engine/behaviour/unit_ai_codes.h"

// Turns the numeric codes of the unit AI into text through three independent switches, one for
// each code family. They share no state and need no setup or call order. The caller must know
// which family a number belongs to, because the ranges overlap and many names recur: 700 here and
// 600 in the activity table both give "attack". The results are string literals, so they are never
// null, stay valid for the whole run and must not be freed or modified. The parameter is a plain
// integer, so codes read from stored fields go in without a cast and unknown values are legal
// input.
const char* ai_order_name(int32_t code) {
    switch (code) {
    case ai_order_none:
        return "none";
    case ai_order_attack:
        return "attack";
    case ai_order_guard:
        return "guard";
    case ai_order_build:
        return "build";
    case ai_order_heal:
        return "heal";
    case ai_order_convert:
        return "convert";
    case ai_order_explore:
        return "explore";
    // Stop has no activity counterpart: ai_activity_of(706) gives 606, which ai_activity_name
    // turns into "?". The same holds for flee, 707 to 607.
    case ai_order_stop:
        return "stop";
    case ai_order_flee:
        return "flee";
    case ai_order_work:
        return "work";
    case ai_order_move:
        return "move";
    case ai_order_follow_path:
        return "follow_path";
    case ai_order_follow:
        return "follow";
    case ai_order_gather:
        return "gather";
    case ai_order_unload_at:
        return "unload_at";
    case ai_order_take_over:
        return "take_over";
    case ai_order_enter:
        return "enter";
    case ai_order_repair:
        return "repair";
    case ai_order_train:
        return "train";
    case ai_order_research:
        return "research";
    case ai_order_unload_here:
        return "unload_here";
    case ai_order_attack_at:
        return "attack_at";
    case ai_order_explore_alternate:
        return "explore_alternate";
    // Another order without a matching activity: 724 minus 100 is 624, a number the activity table
    // doesn't list.
    case ai_order_move_alternate:
        return "move_alternate";
    case ai_order_hold:
        return "hold";
    // 729 maps to 629, which isn't an activity either.
    case ai_order_attack_reachable:
        return "attack_reachable";
    case ai_order_explore_area:
        return "explore_area";
    case ai_order_special_work:
        return "special_work";
    case ai_order_herd:
        return "herd";
    case ai_order_follow_path_one_way:
        return "follow_path_one_way";
    // Gaps inside the range land here too, such as 708 or 716, as does an activity code passed by
    // mistake.
    default:
        return "?";
    }
}

// Expects the activity code itself, not the order behind it: 710 gives "?" here, while
// ai_activity_of(710) is 610 and gives "move". The subtraction doesn't preserve none, since -1
// becomes -101 and prints "?" instead of "none".
const char* ai_activity_name(int32_t code) {
    switch (code) {
    case ai_activity_none:
        return "none";
    case ai_activity_attack:
        return "attack";
    case ai_activity_guard:
        return "guard";
    case ai_activity_build:
        return "build";
    case ai_activity_heal:
        return "heal";
    case ai_activity_convert:
        return "convert";
    case ai_activity_explore:
        return "explore";
    case ai_activity_work:
        return "work";
    case ai_activity_move:
        return "move";
    case ai_activity_follow_path:
        return "follow_path";
    case ai_activity_follow:
        return "follow";
    case ai_activity_gather:
        return "gather";
    case ai_activity_unload_at:
        return "unload_at";
    case ai_activity_take_over:
        return "take_over";
    // 616 is an activity with no order behind it, as no order has the code 716.
    case ai_activity_variant_move:
        return "variant_move";
    case ai_activity_enter:
        return "enter";
    case ai_activity_repair:
        return "repair";
    case ai_activity_train:
        return "train";
    case ai_activity_research:
        return "research";
    case ai_activity_unload_here:
        return "unload_here";
    case ai_activity_attack_at:
        return "attack_at";
    case ai_activity_explore_alternate:
        return "explore_alternate";
    case ai_activity_hold:
        return "hold";
    case ai_activity_explore_area:
        return "explore_area";
    case ai_activity_special_work:
        return "special_work";
    case ai_activity_herd:
        return "herd";
    case ai_activity_follow_path_one_way:
        return "follow_path_one_way";
    default:
        return "?";
    }
}

// Unlike the other two tables, this one has no entry for -1, so an unset notice prints "?" and not
// "none".
const char* ai_notice_name(int32_t code) {
    switch (code) {
    case ai_notice_damaged:
        return "damaged";
    // The text for this and the other action_ notices carries the code itself, so the number can
    // be read straight from the output.
    case ai_notice_action_502:
        return "action_502";
    case ai_notice_action_503:
        return "action_503";
    case ai_notice_action_504:
        return "action_504";
    case ai_notice_failed:
        return "failed";
    case ai_notice_done:
        return "done";
    case ai_notice_target_lost:
        return "target_lost";
    case ai_notice_target_moved:
        return "target_moved";
    case ai_notice_out_of_range:
        return "out_of_range";
    case ai_notice_too_close:
        return "too_close";
    case ai_notice_action_511:
        return "action_511";
    case ai_notice_missile_launched:
        return "missile_launched";
    case ai_notice_under_attack:
        return "under_attack";
    case ai_notice_no_path:
        return "no_path";
    case ai_notice_work_ended:
        return "work_ended";
    case ai_notice_unload_partial:
        return "unload_partial";
    case ai_notice_unload_failed:
        return "unload_failed";
    case ai_notice_killed:
        return "killed";
    case ai_notice_tribute_received:
        return "tribute_received";
    case ai_notice_owner_changed:
        return "owner_changed";
    case ai_notice_object_sighted:
        return "object_sighted";
    case ai_notice_missile_hit:
        return "missile_hit";
    case ai_notice_enemies_sighted:
        return "enemies_sighted";
    case ai_notice_exploration_ended:
        return "exploration_ended";
    // Shares the value 600 with ai_activity_attack. That is harmless within this switch, but
    // merging the tables into one would produce a duplicate case label and fail to compile.
    case ai_notice_targeted:
        return "targeted";
    case ai_notice_pursuer_gave_up:
        return "pursuer_gave_up";
    default:
        return "?";
    }
}
