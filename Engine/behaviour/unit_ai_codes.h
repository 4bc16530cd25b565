#pragma once
// The unit AI's three code families: orders (7xx), the activities they lead to (6xx) and the
// notifications units, actions and players exchange (5xx, with 600 and 699). The values are the
// ones saved games, scenarios and command records carry, so a code never changes its number; the
// fields that hold them stay plain 32-bit integers and -1 still means none.
//
// An order's own activity is its code minus 100 (ai_activity_of). The name tables below return a
// short lower-case name for debugging output, "?" for a code outside the family.
#include <cstdint>

enum VOK_Unit_AI_Order : int32_t {
    ai_order_none = -1,
    ai_order_attack = 700,
    ai_order_guard = 701, // an object or a point within the order range
    ai_order_build = 702,
    ai_order_heal = 703,
    ai_order_convert = 704,
    ai_order_explore = 705, // toward a point (move task)
    ai_order_stop = 706,
    ai_order_flee = 707,
    ai_order_work = 709,
    ai_order_move = 710,
    ai_order_follow_path = 711, // waypoint paths that loop or run back and forth
    ai_order_follow = 712,      // an object within the order range
    ai_order_gather = 713,
    ai_order_unload_at = 714,
    ai_order_take_over = 715,
    ai_order_enter = 717,
    ai_order_repair = 718,
    ai_order_train = 719,    // game layer
    ai_order_research = 720, // game layer
    ai_order_unload_here = 721,
    ai_order_attack_at = 722, // attack an object and remember a point
    ai_order_explore_alternate = 723,
    ai_order_move_alternate = 724,
    ai_order_hold = 728,
    ai_order_attack_reachable = 729, // then continue as an attack order
    ai_order_explore_area = 730,
    ai_order_special_work = 731, // game layer
    ai_order_herd = 732,         // game layer
    ai_order_follow_path_one_way = 733,
};

enum VOK_Unit_AI_Activity : int32_t {
    ai_activity_none = -1,
    ai_activity_attack = 600,
    ai_activity_guard = 601,
    ai_activity_build = 602,
    ai_activity_heal = 603,
    ai_activity_convert = 604,
    ai_activity_explore = 605,
    ai_activity_work = 609,
    ai_activity_move = 610,
    ai_activity_follow_path = 611,
    ai_activity_follow = 612,
    ai_activity_gather = 613,
    ai_activity_unload_at = 614,
    ai_activity_take_over = 615,
    ai_activity_variant_move = 616, // game layer; a move's done notice still counts while it runs
    ai_activity_enter = 617,
    ai_activity_repair = 618,
    ai_activity_train = 619,
    ai_activity_research = 620,
    ai_activity_unload_here = 621,
    ai_activity_attack_at = 622,
    ai_activity_explore_alternate = 623,
    ai_activity_hold = 628,
    ai_activity_explore_area = 630,
    ai_activity_special_work = 631,
    ai_activity_herd = 632,
    ai_activity_follow_path_one_way = 633,
};

// Notifications to a unit AI (value 1 is mostly the activity the notice concerns) and, marked "to
// the owner", the ones a unit tells its player.
enum VOK_Unit_AI_Notice : int32_t {
    ai_notice_damaged = 500, // value 1 the attacker, value 2 the hit points left
    ai_notice_action_502 = 502,
    ai_notice_action_503 = 503,
    ai_notice_action_504 = 504,
    ai_notice_failed = 505,
    ai_notice_done = 506,
    ai_notice_target_lost = 507,
    ai_notice_target_moved = 508,
    ai_notice_out_of_range = 509,
    ai_notice_too_close = 510,
    ai_notice_action_511 = 511,
    ai_notice_missile_launched = 512,
    ai_notice_under_attack = 513, // to the owner
    ai_notice_no_path = 514,
    ai_notice_work_ended = 515,
    ai_notice_unload_partial = 518,   // only some passengers got out
    ai_notice_unload_failed = 519,    // none could
    ai_notice_killed = 521,           // to the owner
    ai_notice_tribute_received = 522, // to a player: value 1 the attribute, value 2 the amount
    ai_notice_owner_changed = 523,
    ai_notice_object_sighted = 525,    // to the owner
    ai_notice_missile_hit = 527,       // value 1 the attacker, value 2 the hit points left
    ai_notice_enemies_sighted = 528,   // to the owner
    ai_notice_exploration_ended = 529, // to the owner
    ai_notice_unit_damaged = 530,      // to the owner: one of its objects took damage
    ai_notice_targeted = 600,          // another unit chose this one as its target
    ai_notice_pursuer_gave_up = 699,
};

// The activity an order leads to (its code minus 100).
constexpr int32_t ai_activity_of(int32_t order) {
    return order - 100;
}

const char* ai_order_name(int32_t code);
const char* ai_activity_name(int32_t code);
const char* ai_notice_name(int32_t code);
