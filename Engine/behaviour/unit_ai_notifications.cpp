// The unit AI's notifications: the filter that takes them in, the end of a batch, the handler of each
// code, the call for help of an attacked unit and the report to its formation.
//
// Handlers may end the batch (an owner change, a kill, a start of an action that flushes it) or add to
// it (a notice sent to the unit while it is handled): they work on copies of the records and never
// hold a reference into the queue across a call.
#include "Engine/behaviour/action.h"
#include "Engine/behaviour/formation.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include "Engine/data/content_ids.h"
#include <cmath>
#include <memory>

namespace {

int class_of(const VOK_Static_Object* o) {
    return o && o->master ? o->master->object_class : -1;
}

float notice_range_of(const VOK_Static_Object* o) {
    if (const auto* c = dynamic_cast<const VOK_Combat_Object*>(o)) return c->get_max_range();
    const auto* m = o ? dynamic_cast<const VOK_Master_Combat_Object*>(o->master) : nullptr;
    return m ? m->max_range : 0.0f;
}

// A path from the object to the target within the range (find_path_to_object); only movers have one.
int path_to(VOK_Static_Object* from, int32_t target, float range) {
    auto* m = dynamic_cast<VOK_Moving_Object*>(from);
    return m && m->canPathToObject(target, range, nullptr) == 1 ? 1 : 0;
}

float damage_of(VOK_Static_Object* attacker, VOK_Static_Object* target) {
    auto* c = dynamic_cast<VOK_Combat_Object*>(attacker);
    return c ? c->damage_against(target) : 0.0f;
}

float reload_of(const VOK_Static_Object* o) {
    const auto* c = dynamic_cast<const VOK_Combat_Object*>(o);
    return c ? c->get_reload_time() : 0.0f;
}

// Kill value: hit points / the dealer's damage against the receiver / the dealer's reload time; 25000
// when the dealer deals no damage. A reload time of 0 would divide by zero: a value that is not finite
// counts as 25000 too.
float kill_value(float hit_points, VOK_Static_Object* dealer, VOK_Static_Object* receiver) {
    const float damage = damage_of(dealer, receiver);
    if (!(damage > 0.0f)) return 25000.0f;
    const float k = hit_points / damage / reload_of(dealer);
    return std::isfinite(k) ? k : 25000.0f;
}

int threatens_unit(const VOK_Static_Object* o, int32_t unit_id) {
    const UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
    return ai && ai->threatens(unit_id, 1) != 0 ? 1 : 0;
}

} // namespace

// ---- filter and batch ----

int UnitAIModule::notify(int32_t from, int32_t to, int32_t code, int32_t value1, int32_t value2,
                         int32_t value3) {
    if (unit_state() != 2) return 0;
    if (code == ai_notice_pursuer_gave_up && !pursuers.contains(from)) return 0;
    if (code == ai_notice_target_lost && value1 != activity) return 0;
    // The end of a move the unit no longer makes: taken, so the object does not pass it on.
    if (code == ai_notice_done && value1 == ai_activity_move && activity != ai_activity_move &&
        activity != ai_activity_variant_move)
        return 1;
    return queue_notification(from, to, code, value1, value2, value3);
}

void UnitAIModule::end_notifications(int32_t elapsed) {
    if (order_code == -1)
        for (size_t i = 0; i < notification_queue.size(); ++i) {
            const VOK_Notification_Record& r = notification_queue[i];
            if (r.code == ai_notice_done && r.value1 == activity) {
                // Ending the activity may send notices to the unit: nothing of the queue is read after.
                stop_activity();
                break;
            }
        }
    notification_queue.clear();
    last_batch_time = elapsed;
}

// ---- small helpers ----

bool UnitAIModule::owner_is_computer() const {
    const VOK_Player* p = get_player();
    return p && p->is_computer_player();
}

bool UnitAIModule::restricted_by_formation() const {
    const VOK_Formation* f = formation();
    return f && (f->is_free_for_orders(0) == 0 || f->formed_mode == 1);
}

void UnitAIModule::refresh_anchor() {
    const VOK_Formation* f = formation();
    if (unit && (order_code != -1 || (f && f->order != -1))) {
        anchor_x = unit->x;
        anchor_y = unit->y;
    }
}

void UnitAIModule::stop_activity() {
    clear_target();
    end_activity(1);
}

int UnitAIModule::answer_attack(int32_t attacker) {
    if (order_code == ai_order_follow_path || order_code == ai_order_follow_path_one_way)
        if (auto* m = dynamic_cast<VOK_Moving_Object*>(unit)) {
            int32_t index = 0;
            // Without a path of its own the unit keeps the one it has.
            if (VOK_Waypoint_List* copy = m->copy_current_path(&index))
                set_path(std::unique_ptr<VOK_Waypoint_List>(copy), index);
        }
    if (attack(attacker, 1) != 1) return 0;
    drop_order();
    return 1;
}

void UnitAIModule::give_up_target() {
    if (!owner_is_computer()) {
        stop_activity();
        return;
    }
    if (move_to_point(target_x, target_y, target_z, order_range + 2.0f, 1, 0) == 1) {
        release_path_order();
        previous_order = order_code;
        order_code = -1;
        order_parameter = -1;
    } else {
        stop_activity();
    }
}

void UnitAIModule::notify_formation(const VOK_Notification_Record& r) {
    if (r.code != ai_notice_damaged && r.code != ai_notice_missile_hit) return;
    if (VOK_Formation* f = formation()) f->notify_attack(unit->id, 0, r.from, 0, 0);
}

// ---- the handler ----

int UnitAIModule::process_notification(const VOK_Notification_Record& record, int32_t elapsed) {
    // The record may live in the queue that the handling below empties or grows.
    const VOK_Notification_Record r = record;
    if (!unit) return 2;
    switch (r.code) {
    case ai_notice_damaged:
    case ai_notice_missile_hit:
        return handle_damage(r, elapsed);
    case ai_notice_failed:
        return handle_failed(r);
    case ai_notice_done:
        return handle_done(r);
    case ai_notice_target_lost:
        return handle_target_lost(r);
    case ai_notice_too_close:
        if (auto* c = dynamic_cast<VOK_Combat_Object*>(unit))
            c->stop_actions();
        else if (VOK_Action_List* list = unit->get_action_list())
            list->clear();
        stop_activity();
        return 2;
    case ai_notice_no_path:
        return handle_no_path(r);
    case ai_notice_owner_changed:
        if (auto* c = dynamic_cast<VOK_Combat_Object*>(unit))
            c->stop_actions();
        else if (VOK_Action_List* list = unit->get_action_list())
            list->clear();
        stop_activity();
        end_notifications(elapsed);
        order_queue.clear();
        return 2;
    case ai_notice_targeted:
        pursuers.add_unique(r.from);
        unit->set_ai_pending(1);
        return 2;
    case ai_notice_pursuer_gave_up:
        pursuers.remove(r.from);
        return 2;
    case ai_notice_action_502:
    case ai_notice_action_503:
    case ai_notice_action_504:
    case ai_notice_target_moved:
    case ai_notice_out_of_range:
    case ai_notice_action_511:
    case ai_notice_missile_launched:
    case ai_notice_work_ended:
        return 2;
    default:
        if ((r.code >= 601 && r.code <= 610) || (r.code >= 613 && r.code <= 617)) return 2;
        stop_activity();
        tell_player_record(r);
        return 2;
    }
}

int UnitAIModule::handle_damage(const VOK_Notification_Record& r, int32_t elapsed) {
    const int32_t a_id = r.from;
    const int32_t self = unit->id;
    const int32_t t_id = target_id;
    const bool restricted = restricted_by_formation();
    // The owner and the formation hear of the attack; the attacker becomes a pursuer. A killed unit
    // reports its death and ends the batch.
    const bool was_pursuer = pursuers.contains(a_id);
    tell_player_record(r);
    if (VOK_Formation* f = formation()) f->notify_attack(self, 0, a_id, 0, 0);
    tell_player(self, self, ai_notice_under_attack, a_id, 0, 0);
    pursuers.add_unique(a_id);
    unit->set_ai_pending(1);
    if (r.value2 <= 0) {
        tell_player(self, self, ai_notice_killed, a_id, 0, 0);
        end_notifications(elapsed);
        return 4;
    }
    // Allies' blows and vanished attackers get no answer.
    const VOK_Player* owner = get_player();
    const VOK_Static_Object* a = find_object(a_id);
    if (!a || !owner || !a->owner || owner->is_ally(a->owner->number)) return 2;
    const bool computer = owner->is_computer_player();
    // A human player's unit calls its neighbours to help against a new attacker.
    if (!was_pursuer && !computer && a_id != t_id && !restricted) request_help(a_id);
    // Units already answering, under a player's order, held by their formation or exploring for a
    // computer player keep what they are doing.
    if (activity == ai_activity_attack && target_id == a_id) return 2;
    if (order_code != -1 && order_code != ai_order_follow_path &&
        order_code != ai_order_follow_path_one_way && !computer)
        return 2;
    if (const VOK_Formation* f = formation())
        if (!computer && f->is_free_for_orders(1) != 1) return 2;
    a = find_object(a_id);
    if (!a) return 2;
    if (computer && order_code == ai_order_explore && !(a->owner && a->owner->number == 0)) return 2;
    // One target search per update serves every damage notice of it.
    if (found_target == -1) {
        const VOK_Static_Object* t = find_object(t_id);
        const VOK_Static_Object* at = t ? t : unit;
        found_target = choose_target(at->x, at->y, at->z, 0.0f, 0, 0, &a_id, 1, 1, 0, 0);
    }
    // Nothing to answer with: an idle unit flees when it can move.
    if (found_target == -1 && target_id == -1 && order_code == -1 && activity == -1) {
        if (unit->max_speed() < 1e-7f) return 2;
        return flee(1, -1) == 1 ? 3 : 2;
    }
    // The attacker is the best target: with no target yet, attack it when a path leads there, or flee.
    if (found_target != a_id) return 2;
    const int p = path_to(unit, a_id, max_range());
    VOK_Static_Object* t = find_object(t_id);
    if (!t) {
        if (p == 1) {
            answer_attack(a_id);
            return 3;
        }
        if (activity != ai_activity_move) flee(1, -1);
        return 3;
    }
    // With a target: switch to the attacker when it can be reached and the present target matters
    // less.
    if (p == 0) return 2;
    const int t_class = class_of(t);
    if (!computer) {
        if (t_class == 18 || t_class == 6 || t_class == 10 || t_class == 9) {
            answer_attack(a_id);
            return 3;
        }
        return 2;
    }
    a = find_object(a_id);
    if (!a) return 2;
    const int a_class = class_of(a);
    if (t->master && t->master->id == 276) return 2;
    if ((t_class == 10 || t_class == 9) && (a_class == 10 || a_class == 9)) return 2;
    if (a->master && a->master->type_code == 60) return 2;
    if (a_class == 10 && unit_class != 32 && unit_class != 49 && unit_class != 36 && unit_class != 15)
        return 2;
    const int h = threatens_unit(t, self);
    if (damage_of(t, unit) < 1e-7f && !h) answer_attack(a_id);
    // The attack above may have changed the target: the objects are looked up again.
    t = find_object(t_id);
    VOK_Static_Object* attacker = find_object(a_id);
    if (!t || !attacker) return 2;
    // The attacker's value counts its own hit points against its own damage and reload time.
    const float k_t = kill_value(t->hit_points, unit, t);
    const float k_a = kill_value(attacker->hit_points, attacker, unit);
    const int g = threatens_unit(attacker, self);
    if (h) return 2;
    if (k_a < k_t || g) answer_attack(a_id);
    return 2;
}

int UnitAIModule::end_of_action(const VOK_Notification_Record& r) {
    const int32_t a = r.value1;
    if ((order_code != -1 && order_code == activity + 100) || (order_code == -1 && activity == a)) {
        stop_activity();
        tell_player_record(r);
        return 2;
    }
    if (order_code == ai_order_move_alternate && a == ai_activity_move) {
        clear_target();
        end_activity(0);
        tell_player_record(r);
        return 2;
    }
    if (order_code == ai_order_guard && a == ai_activity_move) {
        previous_activity = activity;
        activity = -1;
        return 2;
    }
    if (a == ai_activity_attack) stop_activity();
    return 2;
}

int UnitAIModule::handle_failed(const VOK_Notification_Record& r) {
    if (order_code == ai_order_explore_area)
        tell_player(unit->id, unit->id, ai_notice_exploration_ended, 0, 0, 0);
    refresh_anchor();
    if ((order_code == ai_order_attack || activity == ai_activity_attack) && r.value1 == ai_activity_attack) {
        const int s = search_and_attack(0, 0);
        if (s == 6) return 13;
        if (s == 5) give_up_target();
        return 2;
    }
    return end_of_action(r);
}

int UnitAIModule::handle_done(const VOK_Notification_Record& r) {
    const int32_t a = r.value1;
    refresh_anchor();
    if (order_code == ai_order_attack && a == ai_activity_attack) {
        const int s = search_and_attack(0, 1);
        if (s == 6) return 13;
        if (s == 5) {
            clear_target();
            end_activity(0);
        }
        return 2;
    }
    if ((order_code != -1 && activity == a && order_code == activity + 100) ||
        (order_code == -1 && activity == a)) {
        stop_activity();
        return 2;
    }
    if (order_code == ai_order_move_alternate && a == ai_activity_move) {
        clear_target();
        end_activity(0);
        return 2;
    }
    if (order_code == ai_order_guard && a == ai_activity_move) {
        previous_activity = activity;
        activity = -1;
        return 2;
    }
    if (a == ai_activity_attack) stop_activity();
    return 2;
}

int UnitAIModule::handle_target_lost(const VOK_Notification_Record& r) {
    if (order_code == ai_order_attack && r.value1 == ai_activity_attack) {
        if (search_and_attack(0, 1) == 5) give_up_target();
        return 2;
    }
    return end_of_action(r);
}

int UnitAIModule::handle_no_path(const VOK_Notification_Record& r) {
    if (activity == ai_activity_explore || activity == ai_activity_explore_alternate ||
        activity == ai_activity_explore_area) {
        const int32_t exploring = activity;
        float x = 0.0f, y = 0.0f;
        // A spot that is not a tile on any map is no spot.
        const bool found = find_explore_spot(&x, &y, 1) == 1 && std::isfinite(x) && std::isfinite(y) &&
                           std::fabs(x) < 1e6f && std::fabs(y) < 1e6f;
        if (found) {
            const int tx = static_cast<int>(x), ty = static_cast<int>(y);
            add_avoid_spot(tx, ty);
            const float kept_x = target_x, kept_y = target_y;
            if (explore(tx, ty, 1) == 1) {
                // The new leg of the same exploration.
                activity = exploring;
                if (exploring == ai_activity_explore_area) {
                    target_x = kept_x;
                    target_y = kept_y;
                }
            } else {
                stop_activity();
                tell_player_record(r);
            }
            return 3;
        }
        if (order_code == ai_order_explore_area) {
            tell_player(unit->id, unit->id, ai_notice_exploration_ended, 0, 0, 0);
            anchor_x = unit->x;
            anchor_y = unit->y;
        }
        stop_activity();
        tell_player_record(r);
        return 2;
    }
    if (activity == ai_activity_work) {
        const int32_t k = target_kind != -1 ? target_kind : previous_target_kind;
        const int32_t t = target_type_for_kind(k);
        const int32_t o = t != -1 ? find_target(t, r.value3, -1, nullptr)
                                  : find_matching_object(k, -1, -1, -1, -1, nullptr);
        if (o != -1 && work(o, 1) == 1) return 3;
        stop_activity();
        tell_player_record(r);
        return 2;
    }
    return 2;
}

// ---- call for help ----

void UnitAIModule::request_help(int32_t attacker) {
    if (!unit || !find_object(attacker)) return;
    scan_area(unit->x, unit->y, 1);
    const VOK_Player* owner = get_player();
    if (!owner) return;
    for (int relation : {1, 2}) {
        for (int32_t id : scan_list(relation)) {
            // Every helper that starts an attack may change the world: look both up each time.
            const VOK_Static_Object* a = find_object(attacker);
            if (!a) return;
            if (id == unit->id) continue;
            VOK_Static_Object* o = find_object(id);
            UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
            if (!ai || !o->owner || o->state > 2) continue;
            const int c = class_of(o);
            if (c == 21 || c == 18 || c == 14 || c == 17 || c == 59 || c == 12 || c == 6 || c == 8 || c == 45)
                continue;
            if (!ai->can_attack(a)) continue;
            if (c == object_class_worker && !(a->owner && a->owner->number == 0)) continue;
            if (o->owner != owner && !owner->is_ally(o->owner->number)) continue;
            if (unit->distance_to(o) > 3.0f) continue;
            if (ai->activity != -1 || ai->order_code != -1 || !ai->order_queue.empty() || ai->target_id != -1)
                continue;
            const VOK_Action_List* list = o->get_action_list();
            if (list && list->has_actions()) continue;
            if (!path_to(o, attacker, notice_range_of(o))) continue;
            ai->attack(attacker, 1);
        }
    }
}
