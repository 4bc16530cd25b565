// The executors of the command processor: what each decoded record does to the world. Group orders
// split their units with the unit group into formations and loose units; the loose units of a compact
// group keep their places round the goal. Executors touch only the record's resolved units, read only
// the record, the world and the shared random generator, and skip gone units, targets and formations.
#include "Engine/behaviour/action.h"
#include "Engine/behaviour/formation.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/behaviour/unit_group.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/map/map.h"
#include "Engine/objects/action_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"

#include <algorithm>
#include <cmath>

namespace {

// A null object fails here too: the cast of a null pointer gives null, so the type is not read. A
// type with speed 0 counts as unmovable even when its class can move.
bool movable(const VOK_Static_Object* o) {
    return dynamic_cast<const VOK_Moving_Object*>(o) && o->master && o->master->get_speed() > 0.0f;
}

// The unit's own actions end (a head that handles the stop itself keeps them) and its path goes.
void stop_unit(VOK_Static_Object* o) {
    if (VOK_Action_List* l = o->get_action_list())
        if (!l->head_on_stop()) l->clear();
    // The path goes even when the head kept the action list, so a head that handles the stop
    // itself must manage without its old moves.
    o->stop_and_clear_moves();
}

// The unit leaves through the formation, which keeps the member list. An id whose formation no
// longer exists is passed over and stays as it is.
void leave_formation_of(VOK_Game_World* w, VOK_Static_Object* o) {
    if (o->formation_id == -1) return;
    if (VOK_Formation* f = w->get_formation(o->formation_id)) f->remove_member(o->id);
}

} // namespace

// Defined here, where unit_group.h is included, because the owning pointer group_ needs the
// complete type to delete it.
VOK_Command_Processor::~VOK_Command_Processor() = default;

// Made on first use and then shared by the executors. The split left by the last build is what
// compact_points, give_companions and the loops over loose units read, so a new build replaces
// what they see.
VOK_Unit_Group& VOK_Command_Processor::unit_group() {
    if (!group_) group_ = std::make_unique<VOK_Unit_Group>(world);
    return *group_;
}

// Takes back what do_patrol set, so that a unit given another order does not keep the long patrol
// waits.
void VOK_Command_Processor::reset_patrol_timers(const VOK_Decoded_Command& d) {
    for (int i = 0; i < d.unit_count; ++i)
        if (UnitAIModule* ai = d.units[i]->get_unit_ai()) {
            ai->clear_waypoints();
            // Exactly 10000 is the value do_patrol writes, and it serves as the mark of a
            // patrolling unit; other thresholds are left alone.
            if (ai->idle_threshold == 10000) ai->reset_idle_timer();
            // Only a longer wait is cut: the 10000 of a patrol becomes 2000, while a countdown of
            // 1500 stays.
            if (ai->path_search_countdown > 2000) ai->path_search_countdown = 2000;
        }
}

// The step shared by the group orders: it splits the units, finds or makes one formation for each
// subgroup and calls order on it. Loose units only leave their old formations here; the caller
// gives them their orders afterwards from the same split.
void VOK_Command_Processor::group_step(const VOK_Decoded_Command& d, VOK_Static_Object* target, float x,
                                       float y, int move_flag,
                                       const std::function<void(VOK_Formation&)>& order) {
    VOK_Unit_Group& g = unit_group();
    int32_t ids[VOK_Unit_Group::max_units];
    // Units beyond max_units stay out of the split, so they are neither in a subgroup nor loose
    // and the order passes them by.
    const int n = std::min(d.unit_count, static_cast<int>(VOK_Unit_Group::max_units));
    for (int i = 0; i < n; ++i)
        ids[i] = d.units[i]->id;
    g.build(ids, n, target, x, y, move_flag);
    g.touched_count = 0;
    for (int s = 0; s < g.subgroup_count; ++s) {
        const int32_t* sub = g.get_subgroup(s);
        const int size = g.get_subgroup_size(s);
        const int32_t common = world->find_formation_of_units(sub, size);
        VOK_Formation* f = common != -1 ? world->get_formation(common) : nullptr;
        // A common id that leads to no formation skips the subgroup: it gets no order and no new
        // formation.
        if (common != -1 && !f) continue;
        // A formation is reused only when the subgroup is the whole of it. Four units ordered out
        // of a formation of five do not match its count, so they get a new formation and the fifth
        // stays in the old one.
        if (!f || f->member_count() != size) {
            f = world->create_formation(1);
            f->owner = g.player;
            for (int k = 0; k < size; ++k)
                f->add_member(sub[k], -1);
            f->arrange(0);
            f->choose_leader();
        }
        if (g.touched_count < VOK_Unit_Group::max_subgroups) g.touched[g.touched_count++] = f->id;
        // The serial is set before the order runs and raised only after all subgroups, so the
        // formations of one record share a number and the next record's get the following one.
        f->command_serial = world->group_command_serial;
        order(*f);
    }
    // A second pass, because the full list of siblings is known only once each subgroup has its
    // formation. They are looked up again by id, so one that has gone meanwhile is skipped.
    for (int k = 0; k < g.touched_count; ++k)
        if (VOK_Formation* f = world->get_formation(g.touched[k]))
            f->set_sibling_formations(g.touched, g.touched_count);
    ++world->group_command_serial;
    // A loose unit is about to act on its own, so it may not stay a member of a formation from an
    // earlier order.
    for (int i = 0; i < g.loose_count; ++i)
        if (VOK_Static_Object* o = world->get_object(g.get_unit(i))) leave_formation_of(world, o);
}

// Fills the unit's id list with the other loose units of the current split: with 4, 7 and 9 loose,
// unit 7 gets 4 and 9. It needs group_step to have run for the same record, or the companions
// would be those of an earlier order.
void VOK_Command_Processor::give_companions(VOK_Static_Object* unit) {
    VOK_Unit_Group& g = unit_group();
    unit->clear_id_list();
    if (auto* m = dynamic_cast<VOK_Moving_Object*>(unit)) m->set_player_ordered(1);
    for (int i = 0; i < g.loose_count; ++i)
        if (g.get_unit(i) != unit->id) unit->add_to_id_list(g.get_unit(i));
}

// Gives one point for each loose unit, at the same index as in the split, and returns true when
// the units keep their places round the goal. Call it after group_step, which makes the split it
// reads.
bool VOK_Command_Processor::compact_points(float x, float y, std::vector<VOK_Vector3>* points) {
    VOK_Unit_Group& g = unit_group();
    // Each entry starts as the goal itself, so units that are gone, unmovable or spread too wide
    // still have a valid point. The map's y is carried in the vector's z.
    points->assign(static_cast<size_t>(g.loose_count), VOK_Vector3(x, 0.0f, y));
    if (g.loose_count < 2) return false;
    float lo_x = 0.0f, hi_x = 0.0f, lo_y = 0.0f, hi_y = 0.0f, sum_x = 0.0f, sum_y = 0.0f;
    int n = 0;
    for (int i = 0; i < g.loose_count; ++i) {
        const VOK_Static_Object* o = world->get_object(g.get_unit(i));
        if (!o || !movable(o)) continue;
        // The first movable unit sets the bounds; starting from 0 would stretch the box to the
        // map's corner and make far groups look spread out.
        if (n == 0) lo_x = hi_x = o->x, lo_y = hi_y = o->y;
        lo_x = std::min(lo_x, o->x), hi_x = std::max(hi_x, o->x);
        lo_y = std::min(lo_y, o->y), hi_y = std::max(hi_y, o->y);
        sum_x += o->x, sum_y += o->y;
        ++n;
    }
    // Exactly 8 tiles still counts as compact. Six units 1.5 apart span 7.5 and keep their shape;
    // 2.4 apart they span 12 and all go to the goal. The test for n also keeps the mean below from
    // dividing by zero.
    if (n == 0 || hi_x - lo_x > 8.0f || hi_y - lo_y > 8.0f) return false;
    const float mx = sum_x / static_cast<float>(n), my = sum_y / static_cast<float>(n);
    const float w = world->map ? static_cast<float>(world->map->width) : 0.0f;
    const float h = world->map ? static_cast<float>(world->map->height) : 0.0f;
    for (int i = 0; i < g.loose_count; ++i) {
        const VOK_Static_Object* o = world->get_object(g.get_unit(i));
        if (!o || !movable(o)) continue;
        // The unit's offset from the group's mean is moved to the goal. Units at x 1.5 and 6.5
        // have mean 4, so a goal at 0.5 gives -2 and 3; the first is then held at 1.
        float px = o->x - mx + x, py = o->y - my + y;
        if (px < 0.0f) px = 1.0f;
        // Without a map the width is 0, so the upper limit must be skipped or each point would end
        // at -1.
        if (world->map && px >= w) px = w - 1.0f;
        if (py < 0.0f) py = 1.0f;
        if (world->map && py >= h) py = h - 1.0f;
        (*points)[static_cast<size_t>(i)] = VOK_Vector3(px, 0.0f, py);
    }
    return true;
}

void VOK_Command_Processor::do_stop(const VOK_Decoded_Command& d) {
    if (!world) return;
    reset_patrol_timers(d);
    // Only a record that names the whole formation stops it as a body. A single unit takes the
    // path below and leaves its formation, even if it is the last member.
    if (d.unit_count >= 2) {
        int32_t ids[255];
        for (int i = 0; i < d.unit_count; ++i)
            ids[i] = d.units[i]->id;
        const int32_t common = world->find_formation_of_units(ids, d.unit_count);
        VOK_Formation* f = common != -1 ? world->get_formation(common) : nullptr;
        if (f && f->member_count() == d.unit_count) {
            f->stop();
            return;
        }
    }
    for (int i = 0; i < d.unit_count; ++i) {
        VOK_Static_Object* o = d.units[i];
        // Without leaving first, a unit stopped on its own would still belong to a formation that
        // may be marching.
        leave_formation_of(world, o);
        o->clear_id_list();
        stop_unit(o);
    }
}

void VOK_Command_Processor::do_move(const VOK_Decoded_Command& d) {
    if (!world || d.unit_count == 0) return;
    const uint8_t* r = d.record;
    VOK_Static_Object* target = get_object(vok_command_i32(r + 4));
    const float x = vok_command_f32(r + 12), y = vok_command_f32(r + 16);
    reset_patrol_timers(d);
    group_step(d, target, x, y, 1, [&](VOK_Formation& f) { f.move_to(target, x, y, 0.0f, 0, 1, 0); });
    std::vector<VOK_Vector3> points;
    // This must follow group_step, whose split decides which units are loose and in which order
    // the points stand.
    const bool compact = compact_points(x, y, &points);
    const bool sized =
        target && target->master && (target->master->size_x > 0.0f || target->master->size_y > 0.0f);
    VOK_Unit_Group& g = unit_group();
    for (int i = 0; i < g.loose_count; ++i) {
        VOK_Static_Object* o = world->get_object(g.get_unit(i));
        if (!o || !movable(o)) continue;
        give_companions(o);
        const VOK_Vector3& p = points[static_cast<size_t>(i)];
        // In a compact group only a target with a size draws the unit; else each goes to its point.
        o->order_move(compact && !sized ? nullptr : target, p.x, p.z, 0.0f);
        if (UnitAIModule* ai = o->get_unit_ai()) {
            ai->set_order(ai_order_move, 1);
            ai->set_activity(ai_activity_move);
            // The AI is told of a target only when the target has a size. Otherwise it gets -1 for
            // id and class and only the unit's own point, even where order_move was given the
            // target.
            if (sized)
                ai->set_target(target->id, target->master->object_class, p.x, p.z, 0.0f);
            else
                ai->set_target(-1, -1, p.x, p.z, 0.0f);
        }
    }
}

// The common start of do_order and do_task. It reads the first unit without a check, so callers
// return early on an empty unit list. Only that first unit is tracked, with target id -1 for an
// order to a bare point.
bool VOK_Command_Processor::target_order(const VOK_Decoded_Command& d, VOK_Static_Object* target, float x,
                                         float y, std::vector<VOK_Vector3>* points) {
    track_commanded_object(d.units[0]->id, target ? target->id : -1, x, y);
    group_step(d, target, x, y, 0, [&](VOK_Formation& f) { f.order_target(target, x, y); });
    return compact_points(x, y, points);
}

void VOK_Command_Processor::do_order(const VOK_Decoded_Command& d) {
    if (!world || d.unit_count == 0) return;
    const uint8_t* r = d.record;
    VOK_Static_Object* target = get_object(vok_command_i32(r + 4));
    const float x = vok_command_f32(r + 12), y = vok_command_f32(r + 16);
    reset_patrol_timers(d);
    std::vector<VOK_Vector3> points;
    // The compact result is not needed, since the points already hold either the shifted places or
    // the goal.
    target_order(d, target, x, y, &points);
    VOK_Unit_Group& g = unit_group();
    for (int i = 0; i < g.loose_count; ++i) {
        VOK_Static_Object* o = world->get_object(g.get_unit(i));
        if (!o) continue;
        // Units that cannot move get no companions but still receive their default order below.
        if (movable(o)) give_companions(o);
        const VOK_Vector3& p = points[static_cast<size_t>(i)];
        // A unit below the acting level has no task: its default order is a move.
        if (auto* a = dynamic_cast<VOK_Action_Object*>(o))
            a->order_default(target, p.x, p.z, 0.0f);
        else if (movable(o))
            o->order_move(target, p.x, p.z, 0.0f);
    }
}

void VOK_Command_Processor::do_task(const VOK_Decoded_Command& d) {
    if (!world || d.unit_count == 0) return;
    const uint8_t* r = d.record;
    VOK_Static_Object* target = get_object(vok_command_i32(r + 4));
    const float x = vok_command_f32(r + 12), y = vok_command_f32(r + 16);
    std::vector<VOK_Vector3> points;
    target_order(d, target, x, y, &points);
    VOK_Unit_Group& g = unit_group();
    for (int i = 0; i < g.loose_count; ++i) {
        VOK_Static_Object* o = world->get_object(g.get_unit(i));
        if (!o) continue;
        give_companions(o);
        // The task gets the goal itself, not the unit's shifted point: with units at x 5.5, 6.5
        // and 7.5 and a goal at 20.5, a default order sends the first to 19.5, a task to 20.5.
        // Units below the acting level get no task.
        if (auto* a = dynamic_cast<VOK_Action_Object*>(o))
            a->order_task(target, x, y, 0.0f, d.type == command_type_task_flagged ? 1 : 0);
    }
}

void VOK_Command_Processor::do_game_command(const VOK_Decoded_Command& d) {
    const uint8_t* r = d.record;
    // The type index is signed, so the unsigned field is cast back to keep a negative value
    // negative.
    if (VOK_Player* p = world ? world->get_player(r[4]) : nullptr)
        p->make_object(static_cast<int16_t>(vok_command_u16(r + 2)), vok_command_f32(r + 8),
                       vok_command_f32(r + 12), vok_command_f32(r + 16), 1);
}

void VOK_Command_Processor::do_tribute(const VOK_Decoded_Command& d) {
    const uint8_t* r = d.record;
    VOK_Player* giver = world ? world->get_player(r[1]) : nullptr;
    VOK_Player* receiver = world ? world->get_player(r[2]) : nullptr;
    const int attribute = r[3];
    const float amount = vok_command_f32(r + 4);
    // The index is one byte and may exceed either list, so both players' lists are checked before
    // anything changes.
    if (!giver || !receiver || attribute >= static_cast<int>(giver->attributes.size()) ||
        attribute >= static_cast<int>(receiver->attributes.size()))
        return;
    // Written as a negated comparison so that a NaN fails as well. A giver with 99 asked for 100
    // gives nothing, and nobody is told.
    if (!(giver->attributes[static_cast<size_t>(attribute)] >= amount)) return;
    giver->add_attribute(attribute, -amount);
    receiver->add_attribute(attribute, amount);
    // The full amount moves but the notices carry whole numbers: a tribute of 100.5 moves 100.5
    // and is announced as 100.
    const int whole = static_cast<int>(amount);
    if (world->services) world->services->notify(7, r[1], r[2], attribute, whole);
    receiver->handle_notification(r[1], r[2], ai_notice_tribute_received, static_cast<float>(attribute),
                                  static_cast<float>(whole), 0.0f);
}

void VOK_Command_Processor::do_resign(const VOK_Decoded_Command& d) {
    const uint8_t* r = d.record;
    const int player = r[1], slot = r[2], argument = r[3];
    VOK_Player* p = world ? world->get_player(player) : nullptr;
    if (!p) return;
    // The slot is marked before the loop below, which must count this resignation too.
    slot_resigned[slot] = 1;
    if (world->services) world->services->slot_resigned(slot);
    // The player resigns once every slot it holds has resigned.
    bool all = true;
    for (int s = 1; s <= 8; ++s) {
        // Without services slot s belongs to player s. With them a player may hold several: one
        // seated at slots 1 and 3 stays in the game after slot 1 resigns, and a notice goes out
        // instead.
        const int seated = world->services ? world->services->slot_player(s) : s;
        if (seated == player && !slot_resigned[s]) all = false;
    }
    if (all)
        p->resign(argument);
    else if (world->services)
        world->services->notify(9, player, argument, slot, 0);
}

void VOK_Command_Processor::do_stance(const VOK_Decoded_Command& d) {
    const uint8_t stance = d.record[2];
    for (int i = 0; i < d.unit_count; ++i) {
        VOK_Static_Object* o = d.units[i];
        UnitAIModule* ai = o->get_unit_ai();
        if (!ai) continue;
        const int c = o->master ? o->master->object_class : 0;
        // Classes 34 and 36 refuse only stances 1 and 2 and take the others. An object without a
        // type counts as class 0 and takes them all.
        if ((stance == 1 || stance == 2) && (c == 34 || c == 36)) continue;
        ai->set_stance(stance);
    }
}

void VOK_Command_Processor::do_formation_type(const VOK_Decoded_Command& d) {
    if (!world) return;
    const int32_t type = vok_command_i32(d.record + 4);
    // Guards and followers drop what they do before they join.
    auto stop_guard = [&](VOK_Static_Object* o) {
        const UnitAIModule* ai = o->get_unit_ai();
        if (ai && (ai->get_order() == ai_order_guard || ai->get_order() == ai_order_follow)) {
            o->clear_id_list();
            stop_unit(o);
        }
    };
    for (int i = 0; i < d.unit_count; ++i)
        stop_guard(d.units[i]);
    // There is no target and no goal, so -1 stands for the point. Loose units get no type; they
    // only leave the formation they had.
    group_step(d, nullptr, -1.0f, -1.0f, 1, [&](VOK_Formation& f) {
        for (int32_t id : f.members)
            if (VOK_Static_Object* o = world->get_object(id)) stop_guard(o);
        f.set_type(type);
    });
}

void VOK_Command_Processor::do_group_waypoint(const VOK_Decoded_Command& d) {
    if (!world) return;
    // The bytes name a tile, and adding 0.5 aims at its centre: byte 7 becomes 7.5. Loose units
    // get no waypoint from this record.
    const float x = static_cast<float>(d.record[3]), y = static_cast<float>(d.record[4]);
    group_step(d, nullptr, -1.0f, -1.0f, 0, [&](VOK_Formation& f) { f.add_waypoint(x + 0.5f, y + 0.5f); });
}

void VOK_Command_Processor::do_patrol(const VOK_Decoded_Command& d) {
    if (!world) return;
    const uint8_t* r = d.record;
    const int m = r[2];
    const int32_t order_code =
        d.type == command_type_patrol_flagged ? ai_order_follow_path_one_way : ai_order_follow_path;
    for (int i = 0; i < d.unit_count; ++i)
        if (UnitAIModule* ai = d.units[i]->get_unit_ai()) {
            // These long waits mark the unit as patrolling until reset_patrol_timers takes them
            // back on a later order.
            ai->idle_threshold = 10000;
            ai->path_search_countdown = 10000;
            ai->idle_elapsed = 0;
            ai->clear_waypoints();
        }
    // The waypoints from a start, each less than a tile from the last kept one on both axes left out.
    auto kept_from = [&](float sx, float sy) {
        std::vector<VOK_Vector3> kept;
        float px = sx, py = sy;
        for (int k = 0; k < m; ++k) {
            const float wx = vok_command_f32(r + 4 + 4 * k), wy = vok_command_f32(r + 44 + 4 * k);
            // The comparison is with the last kept point, not the last read. After 15.5, 10.5 both
            // 16.0, 10.0 and 16.3, 10.4 are dropped, the second being 0.8 and 0.1 away. The start
            // counts as kept, so units in different places can keep different lists.
            if (std::fabs(wx - px) < 1.0f && std::fabs(wy - py) < 1.0f) continue;
            kept.emplace_back(wx, 0.0f, wy);
            px = wx, py = wy;
        }
        return kept;
    };
    // The x values start at byte 4 and the y values at byte 44, which leaves room for ten of each.
    // At least one waypoint is needed, as the last is read at index m - 1.
    const float last_x = vok_command_f32(r + 4 + 4 * (m - 1)), last_y = vok_command_f32(r + 44 + 4 * (m - 1));
    group_step(d, nullptr, last_x, last_y, 1, [&](VOK_Formation& f) {
        const std::vector<VOK_Vector3> kept = kept_from(f.position.x, f.position.z);
        // A patrol that keeps no point gives the formation nothing to move to.
        if (kept.empty()) return;
        // All kept points but the last become waypoints and the last is the goal of the move. With
        // one kept point the loop does nothing.
        for (size_t k = 0; k + 1 < kept.size(); ++k)
            f.add_waypoint(kept[k].x, kept[k].z);
        f.move_to(nullptr, kept.back().x, kept.back().z, 0.0f, 1, 0,
                  d.type == command_type_patrol_flagged ? 1 : 0);
    });
    VOK_Unit_Group& g = unit_group();
    for (int i = 0; i < g.loose_count; ++i) {
        VOK_Static_Object* o = world->get_object(g.get_unit(i));
        auto* mo = dynamic_cast<VOK_Moving_Object*>(o);
        if (!mo) continue;
        // Old waypoints go first, so that the new patrol is not added behind them. This happens
        // even if no new point is kept and the unit gets no move.
        mo->clear_user_waypoints();
        give_companions(o);
        const std::vector<VOK_Vector3> kept = kept_from(o->x, o->y);
        if (kept.empty()) continue;
        for (size_t k = 0; k + 1 < kept.size(); ++k)
            mo->add_user_waypoint(kept[k].x, kept[k].z, o->z);
        mo->order_move(nullptr, kept.back().x, kept.back().z, o->z);
        if (UnitAIModule* ai = o->get_unit_ai()) {
            ai->set_order(order_code, 1);
            ai->set_activity(ai_activity_move);
            // The AI holds the last waypoint as sent, while the move above goes to the last one
            // kept.
            ai->set_target(-1, -1, last_x, last_y, o->z);
        }
    }
}

void VOK_Command_Processor::do_order_701(const VOK_Decoded_Command& d) {
    guard_or_follow(d, ai_order_guard);
}

void VOK_Command_Processor::do_order_712(const VOK_Decoded_Command& d) {
    guard_or_follow(d, ai_order_follow);
}

void VOK_Command_Processor::guard_or_follow(const VOK_Decoded_Command& d, int32_t code) {
    if (!world) return;
    VOK_Static_Object* target = get_object(vok_command_i32(d.record + 4));
    reset_patrol_timers(d);
    // With the target gone the units stay in their formation; only the patrol timers have been
    // reset.
    if (!target) return;
    for (int i = 0; i < d.unit_count; ++i) {
        VOK_Static_Object* o = d.units[i];
        // The whole formation is deleted, so members that the record does not name lose it as
        // well. Later units of the same formation then normally find nothing left to delete.
        if (o->formation_id != -1) world->delete_formation(o->formation_id);
        UnitAIModule* ai = o->get_unit_ai();
        if (!ai) continue;
        ai->order_origin = 2;
        // A guard keeps a fixed 2.5 tiles; a follower uses half its own line of sight, so a sight
        // of 6 gives 3, and a unit without a type gets 0.
        const float range =
            code == ai_order_guard ? 2.5f : (o->master ? o->master->line_of_sight : 0.0f) / 2.0f;
        ai->order(o->owner ? o->owner->number : 0, code, target->id,
                  target->owner ? target->owner->number : -1, target->x, target->y, target->z, range, 1, 0,
                  100);
    }
}

void VOK_Command_Processor::do_unit_ai_order(const VOK_Decoded_Command& d) {
    if (!world) return;
    const uint8_t* r = d.record;
    VOK_Player* p = world->get_player(r[2]);
    if (!p) return;
    const int32_t code = static_cast<int16_t>(vok_command_u16(r + 8));
    for (int i = 0; i < d.unit_count; ++i) {
        VOK_Static_Object* o = d.units[i];
        float range = vok_command_f32(r + 32);
        // For the two attack codes the range in the record is ignored and the unit type's own
        // maximum is used, 0 if the type is no combat type. The range is worked out anew for each
        // unit, so mixed groups do not share one.
        if (code == ai_order_attack || code == ai_order_attack_reachable) {
            const auto* m = dynamic_cast<const VOK_Master_Combat_Object*>(o->master);
            range = m ? m->max_range : 0.0f;
        }
        o->clear_id_list();
        p->do_unit_ai_order(r[3], o->id, code, vok_command_i32(r + 12), r[16], vok_command_f32(r + 20),
                            vok_command_f32(r + 24), vok_command_f32(r + 28), range, r[36], r[37], r[10]);
    }
}

// Handles the records short enough to need no executor of their own. Without a world nothing
// happens, not even the mark for a snapshot.
void VOK_Command_Processor::do_inline(const VOK_Decoded_Command& d) {
    if (!world) return;
    const uint8_t* r = d.record;
    switch (d.type) {
    case command_type_add_attribute:
        // Only computer players add freely; people need cheats or the debug mode.
        if (VOK_Player* p = world->get_player(r[1]))
            if (p->is_computer_player() || world->cheats_enabled ||
                (world->services && world->services->debug_mode()))
                p->add_attribute(r[2], vok_command_f32(r + 4));
        break;
    case command_type_object_waypoints:
        // Only for an object the sending seat may command.
        if (VOK_Player* p = world->get_player(r[1]))
            if (const VOK_Static_Object* o = get_object(vok_command_i32(r + 4));
                o && may_command(d.sender, o))
                p->add_object_waypoints(o->id, r + 9, r[8]);
        break;
    case command_type_snapshot:
        // Only a mark is left here; the snapshot itself is not taken while the record executes.
        snapshot_pending = 1;
        break;
    case command_type_order_730:
        for (int i = 0; i < d.unit_count; ++i) {
            VOK_Static_Object* o = d.units[i];
            if (UnitAIModule* ai = o->get_unit_ai())
                ai->order(o->owner ? o->owner->number : 0, ai_order_explore_area, -1, -1,
                          vok_command_f32(r + 4), vok_command_f32(r + 8), o->z, 7.0f, 1, 0, 100);
        }
        break;
    case command_type_delete_formation:
        world->delete_formation(vok_command_i32(r + 4));
        break;
    case command_type_formation_angle:
        // The record gives whole degrees and the factor, pi / 180, turns them into radians: 90
        // becomes about 1.571.
        if (VOK_Formation* f = world->get_formation(vok_command_i32(r + 4)))
            f->rotate_by(static_cast<float>(vok_command_i32(r + 8)) * 0.017453292f);
        break;
    case command_type_formation_about_face:
        if (VOK_Formation* f = world->get_formation(vok_command_i32(r + 4))) f->about_face();
        break;
    case command_type_player_settings:
        // The player number is checked against the count before the lookup, and a record naming
        // nobody changes nothing.
        if (VOK_Player* p = r[1] < world->player_count() ? world->get_player(r[1]) : nullptr) {
            p->setting_a = vok_command_i32(r + 4);
            p->setting_b = vok_command_i32(r + 8);
            p->formation_line_range = vok_command_i32(r + 12);
            p->formation_line_distance = vok_command_i32(r + 16);
            p->group_cluster_radius = vok_command_f32(r + 20);
            p->like_speed_only = r[24];
        }
        break;
    case command_type_player_setting:
        if (VOK_Player* p = r[1] < world->player_count() ? world->get_player(r[1]) : nullptr)
            p->group_moves_together = vok_command_i32(r + 4);
        break;
    case command_type_formation_set:
        // The type changes only when the player named in the record owns the formation; a record
        // from player 2 leaves player 1's formation as it was.
        if (VOK_Formation* f = world->get_formation(vok_command_i32(r + 4)))
            if (f->owner == r[1]) f->set_type(vok_command_i32(r + 8));
        break;
    default:
        break;
    }
}
