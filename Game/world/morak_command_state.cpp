// The game-state command (diplomacy, speed, cheats, allied victory, the out-of-sync ending, the
// toggle byte, the reveal, computer-player settings, the prepaid stock), the unload command and the
// special group order.
#include "Engine/comm/comm_handler.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/objects/action_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/world_services.h"
#include "Engine/behaviour/formation.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/behaviour/unit_group.h"
#include "Game/units/morak_building.h"
#include "Game/units/morak_objects.h"
#include "Game/units/morak_small_actions.h"
#include "Game/units/morak_transform_actions.h"
#include "Game/world/morak_command_handler.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace morak_command_state_detail {


} // namespace morak_command_state_detail
using namespace morak_command_state_detail;

// The record's second byte picks the sub-type, and the fields are read to suit it: a 16-bit number
// at 2, usually the player, a 16-bit value at 4, and floats, an int or a byte from 8 on. Most
// sub-types go through player_for first and do nothing when it yields no player. Unknown sub-types
// are ignored.
void MORAK_Command_Handler::do_game_state_command(const VOK_Decoded_Command& d) {
    const uint8_t* r = d.record;
    MORAK_World* w = game_world();
    if (!w) return;
    const int p = morak_command_i16(r + 2);
    const int value = morak_command_i16(r + 4);
    switch (r[1]) {
    case game_state_diplomacy: {
        // While teams are locked neither the stance nor the teams change; allied victory below
        // keeps the same rule.
        if (w->teams_locked) return;
        MORAK_Player* player = player_for(d, p);
        if (!player) return;
        const float stance = vok_command_f32(r + 8);
        const int s = vok_trunc(stance);
        // The stance arrives as a float and is mapped to the stored value: 0 becomes 4, 1 becomes
        // 3 and 3 becomes 2. A stance of 2, or any other number, gives 0 here and the record is
        // dropped.
        const int v = s == 0 ? 4 : s == 1 ? 3 : s == 3 ? 2 : 0;
        if (v == 0) return;
        // Only a real change is stored and announced, so a repeated record raises no second
        // notification.
        if (player->diplomacy_values[value] != v) {
            player->set_diplomacy_value(value, v);
            if (w->services) w->services->notify(8, p, value, vok_command_i32(r + 12), 0);
        }
        // Teams are worked out again even when the stance was already the one asked for.
        w->update_teams();
        break;
    }
    case game_state_speed: {
        const float speed = vok_command_f32(r + 8);
        w->set_game_speed(speed);
        const VOK_Player* player = w->get_player(p);
        // The services are told who changed the speed; an empty name stands in when the number
        // belongs to no player.
        w->game_services().game_speed_changed(speed, player ? player->name.c_str() : "");
        break;
    }
    case game_state_attribute:
        if (MORAK_Player* player = player_for(d, p)) player->add_attribute(value, vok_command_f32(r + 8));
        break;
    case game_state_cheat_value:
        // Here the field at 2 is the number of the cheat switch, not a player, so no player is
        // looked up.
        if (w->game_services().get_cheats_enabled()) w->game_services().set_cheat_switch(p);
        break;
    case game_state_allied_victory:
        if (w->teams_locked) return;
        if (MORAK_Player* player = player_for(d, p)) {
            // Only the low byte of the value is kept: 257 would be stored as 1.
            player->set_allied_victory(static_cast<uint8_t>(value & 0xFF));
            w->update_teams();
        }
        break;
    case game_state_cheat:
        // The player found serves only as a gate; the world is given the number and both floats
        // and does the rest.
        if (player_for(d, p)) w->do_cheat(p, value, vok_command_f32(r + 8), vok_command_f32(r + 12));
        break;
    case game_state_out_of_sync:
        // The game ends on every machine: each keeps a save of its world for the record, then the
        // local player loses.
        if (w->comm) w->comm->save_out_of_sync();
        if (VOK_Player* local = w->get_player(w->game_services().local_player_number())) local->lose();
        break;
    case game_state_toggle_byte:
        if (MORAK_Player* player = player_for(d, p)) {
            player->toggle_byte = static_cast<uint8_t>(value & 0xFF);
            // Production that waited for room may go on in every building of the player.
            for (int i = 0; player->objects && i < player->objects->count(); ++i)
                if (auto* b = dynamic_cast<MORAK_Building_Object*>(player->objects->get(i)); b && b->type_code == 80)
                    b->lift_production_block();
        }
        break;
    case game_state_reveal_enemy:
        if (MORAK_Player* player = player_for(d, p)) {
            player->subtract_reserved(3, 400.0f);
            player->reveal_commanders();
        }
        break;
    case game_state_ai_setting:
        if (MORAK_Player* player = player_for(d, p)) {
            // The new setting is the single byte at 12, while the value at 4 chooses which field
            // takes it, from 1 to 5. Other choices leave the player as it was.
            const uint8_t b = r[12];
            switch (value) {
            case 1: player->ai_settings[0] = b; break;
            case 2: player->ai_settings[1] = b; break;
            case 3: player->easiest_search_percent = b; break;
            case 4: player->easy_search_percent = b; break;
            case 5: player->evasion = b; break;
            default: break;
            }
        }
        break;
    case game_state_buy_prepaid:
        if (MORAK_Player* player = player_for(d, p)) player->buy_prepaid_stock(value);
        break;
    case game_state_refund_prepaid:
        if (MORAK_Player* player = player_for(d, p)) player->refund_prepaid_stock(value);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- unload

bool MORAK_Command_Handler::unload_filter(int mode, int32_t value, const VOK_Static_Object* object,
                                          const VOK_Static_Object* reference) {
    // An object without a master passes no mode, not even mode 0, because the class and type
    // comparisons below read the master.
    if (!object || !object->master) return false;
    const int cls = object->master->object_class;
    // Mode 4's match: the reference's master id, or class 58 when both are of it.
    auto like_reference = [&] {
        // With no reference nothing is alike, so mode 4 lets nothing out and mode 6 lets
        // everything out.
        if (!reference || !reference->master) return false;
        if (object->master->id == reference->master->id) return true;
        // Two class 58 objects match even when their master ids differ; objects of other classes
        // need the same master id.
        return cls == 58 && reference->master->object_class == 58;
    };
    switch (mode) {
    case 0: return true;
    case 1: return object->owner && object->owner->number == value;
    case 2:
        // The value is a group number here, and each group covers one or more object classes.
        // Group 1, for example, passes classes 58 and 45 but stops class 56. Groups without a
        // case, such as 2 and 4, pass nothing.
        switch (value) {
        case 1: return cls == 58 || cls == 45;
        case 3: return cls == 56 || cls == 47;
        case 5: return cls == 52;
        case 6: return cls == 28 || cls == 50 || cls == 51;
        default: return false;
        }
    case 3: return object->id == value;
    case 4: return like_reference();
    // The reverse of mode 3: everything but the one object named leaves.
    case 5: return object->id != value;
    case 6: return !reference || !like_reference();
    default: return false;
    }
}

void MORAK_Command_Handler::do_unload(const VOK_Decoded_Command& d) {
    const uint8_t* r = d.record;
    const float x = vok_command_f32(r + 4), y = vok_command_f32(r + 8);
    const int mode = r[12];
    const int32_t value = vok_command_i32(r + 16);
    // What the value means depends on the mode: an owner number in 1, a class group in 2, an
    // object id in 3 to 6. Only modes 4 and 6 compare types, so only they need the object itself
    // looked up.
    const VOK_Static_Object* reference = (mode == 4 || mode == 6) ? get_object(value) : nullptr;
    bool refresh = false;
    for (int i = 0; i < d.unit_count; ++i) {
        VOK_Static_Object* o = d.units[i];
        // A holder with less than one hit point is passed over and lets nothing out.
        if (o->hit_points < 1.0f) continue;
        if (o->type_code == 80) {
            refresh = refresh || selected_locally(o);
            // A building lets out what passes the filter, the last held first, toward the point.
            auto* b = dynamic_cast<MORAK_Building_Object*>(o);
            // Counting down keeps the indices still to be visited valid while objects leave the
            // contents.
            for (int k = o->get_contents_count() - 1; k >= 0; --k) {
                VOK_Static_Object* c = o->content_at(k);
                if (!c || !unload_filter(mode, value, c, reference)) continue;
                // A holder that is not a MORAK_Building_Object falls back on put_out, which takes
                // no account of the point. An object that finds no place stays inside and keeps
                // its remembered level, and the loop goes on to the next.
                if (b ? b->place_produced_unit(c, x, y) != 0 : put_out(o, c, x, y))
                    if (auto* u = dynamic_cast<MORAK_Combat_Object*>(c)) u->remembered_level = 0;
            }
        } else if (mode == 3) {
            // A carrier lets out the one object named, and only when it holds it.
            VOK_Static_Object* c = get_object(value);
            // With several carriers in the list only the one holding the object passes this test.
            // Once the object is out its container no longer matches, so later carriers skip it.
            if (!c || c->get_container() != o || c->state != 2) continue;
            put_out(o, c, x, y);
        } else {
            // In the other modes the contents are not filtered here. The unit drops its formation
            // and its id list, then is given an AI order on itself carrying the record's point.
            o->leave_formation();
            o->clear_id_list();
            if (o->owner) o->owner->do_unit_ai_order(o->id, o->id, 721, o->id, -1, x, y, 0.0f, 1.0f, 1, 0, 100);
        }
    }
    // A selected building shows its emptied contents once the whole list is out.
    if (refresh) refresh_selection();
}

// Moves one object out of its holder to a free spot nearby and returns whether it did. The two
// unnamed floats are the record's point, which is not used: the search is centred on the holder.
bool MORAK_Command_Handler::put_out(VOK_Static_Object* holder, VOK_Static_Object* object, float, float) {
    if (!object->master) return false;
    float sx = 0.0f, sy = 0.0f;
    // The spot is found before anything changes, so a failure leaves the object inside. The reach
    // on each axis is twice the object's size plus the holder's: 0.2 and 0.5 give 0.9.
    if (!holder->find_free_spot(-1, &sx, &sy, object->master, object, holder->x, holder->y,
                                2.0f * object->master->size_x + (holder->master ? holder->master->size_x : 0.0f),
                                2.0f * object->master->size_y + (holder->master ? holder->master->size_y : 0.0f))) {
        // The holder's owner is notified that this object could not be placed.
        if (world && world->services)
            world->services->notify(133, owner_of(holder), object->id, 0, 0);
        return false;
    }
    // The order matters: the object takes the holder's position, leaves the container from there,
    // and only then moves to the spot. Otherwise it would leave from whatever coordinates it last
    // had.
    object->set_position(holder->x, holder->y, holder->z);
    object->leave_container();
    object->set_position(sx, sy, holder->z);
    // Out in the open again: its stance holds anew and it forgets what it aimed at inside.
    if (UnitAIModule* ai = object->get_unit_ai()) {
        ai->set_stance(ai->stance);
        ai->clear_target();
    }
    if (auto* c = dynamic_cast<MORAK_Combat_Object*>(object)) c->remembered_level = 0;
    return true;
}

// ---------------------------------------------------------------- special group order

namespace morak_command_state_detail {

// A building busy with work that a group order must not break off.
bool busy_building(VOK_Static_Object* o) {
    // Anything that is not a building counts as not busy, so ordinary units pass this check.
    if (!o || o->type_code != 80) return false;
    int progress = 0;
    // Only the kind of work decides; the progress written out is not used.
    const int work = o->get_work_progress(&progress);
    return work == 102 || work == 103 || work == 123 || work == 124 || work == 125;
}

} // namespace morak_command_state_detail

// Sub-type 5 sends the whole group at a target, 1 to 4 act unit by unit, and 6 returns carried
// resources. Each stage below tests the sub-type itself, so one record runs one of them.
void MORAK_Command_Handler::do_special_group_order(const VOK_Decoded_Command& d) {
    const uint8_t* r = d.record;
    const int sub_type = r[8];
    const int32_t target_id = vok_command_i32(r + 4);
    const float x = vok_command_f32(r + 12), y = vok_command_f32(r + 16);
    const int32_t value = vok_command_i32(r + 20);
    // Sub-type 6 serves only units outside formations, so it ends here when there are none.
    if (sub_type == 6) {
        bool any = false;
        for (int i = 0; i < d.unit_count && !any; ++i)
            any = !d.units[i]->in_formation();
        if (!any) return;
    }
    VOK_Static_Object* target = target_id == -1 ? nullptr : get_object(target_id);
    if (sub_type == 5 && target && world) {
        // The group's formations go to the target as bodies, each knowing the others; loose units act
        // on it one by one.
        VOK_Unit_Group& g = unit_group();
        int32_t ids[VOK_Unit_Group::max_units];
        // The id array has room for max_units; units beyond that take no part in the order.
        const int n = std::min(d.unit_count, static_cast<int>(VOK_Unit_Group::max_units));
        for (int i = 0; i < n; ++i)
            ids[i] = d.units[i]->id;
        g.build(ids, n, target, target->x, target->y, 0);
        int32_t formations[max_group_formations];
        int count = 0;
        for (int k = 0; k < g.subgroup_count; ++k) {
            const int32_t* sub = g.get_subgroup(k);
            const int size = g.get_subgroup_size(k);
            const int32_t common = world->find_formation_of_units(sub, size);
            VOK_Formation* f = common != -1 ? world->get_formation(common) : nullptr;
            // An id without a formation behind it drops this subgroup from the order; -1 means the
            // units share none and need a new one.
            if (common != -1 && !f) continue;
            // A shared formation is reused only when the subgroup is all of it. If five of eight
            // members were ordered, the five get a formation of their own and the other three are
            // not dragged along.
            if (!f || f->member_count() != size) {
                f = world->create_formation(1);
                if (!f) continue;
                f->owner = g.player;
                for (int m = 0; m < size; ++m)
                    f->add_member(sub[m], -1);
                // Members are added before the formation is arranged and a leader chosen, since
                // both steps work on the members.
                f->arrange(0);
                f->choose_leader();
            }
            if (count < max_group_formations) formations[count++] = f->id;
            // Every formation of this order carries the same serial; the counter moves on after
            // the loop, so the next order gets a different one.
            f->command_serial = group_command_counter;
            f->work_on(10003, target, target->x, target->y, 0.0f);
        }
        // The siblings need a second pass because the list is complete only after the first. The
        // list handed over includes the formation itself.
        for (int k = 0; k < count; ++k)
            if (VOK_Formation* f = world->get_formation(formations[k])) f->set_sibling_formations(formations, count);
        ++group_command_counter;
        // The first loose_count entries of the group are the units that fell into no subgroup.
        for (int i = 0; i < g.loose_count; ++i) {
            VOK_Static_Object* u = world->get_object(g.get_unit(i));
            if (!u) continue;
            u->leave_formation();
            if (auto* a = dynamic_cast<VOK_Action_Object*>(u))
                a->act_on(target, target->x, target->y, target->z, 0, 0.0f, 3);
        }
    }
    bool refresh = false;
    for (int i = 0; i < d.unit_count && sub_type >= 1 && sub_type <= 4; ++i) {
        VOK_Static_Object* u = d.units[i];
        auto* unit = dynamic_cast<MORAK_Combat_Object*>(u);
        // Only units in state 2 take these orders. A refusal in a case below leaves the switch
        // with acted still false.
        if (u->state != 2) continue;
        bool acted = false;
        switch (sub_type) {
        case 1:
            if (!unit || busy_building(u)) break;
            if (u->master && u->master->id == 109) {
                // A main building puts its contents out first; what cannot be placed dies inside.
                auto* b = dynamic_cast<MORAK_Building_Object*>(u);
                int k = u->get_contents_count() - 1;
                for (; k >= 0; --k) {
                    VOK_Static_Object* c = u->content_at(k);
                    if (!c) continue;
                    // The first failure stops the placing and leaves k on that object. With five
                    // held, if 4 and 3 get out and 2 does not, the next loop takes 2, 1 and 0.
                    if (!b || !b->place_produced_unit(c, -1.0f, -1.0f)) break;
                }
                for (; k >= 0; --k)
                    if (VOK_Static_Object* c = u->content_at(k)) {
                        c->leave_container();
                        c->kill();
                    }
            }
            unit->set_action(std::make_unique<MORAK_Action_Transform>(u, value));
            acted = true;
            break;
        case 2:
            if (!unit || busy_building(u)) break;
            // A point counts only when both coordinates are above zero; without a point or target
            // the unit deploys where it stands.
            if (target || (x > 0.0f && y > 0.0f))
                unit->set_action(std::make_unique<MORAK_Action_Deploy>(u, target, x, y, value));
            else
                unit->set_action(std::make_unique<MORAK_Action_Deploy>(u, nullptr, u->x, u->y, value));
            acted = true;
            break;
        case 3: {
            if (!unit) break;
            // Full means 45 or more. A load of 50 of kind 4 is refused, while 50 of kind 2 or 10
            // of kind 4 goes ahead.
            const bool full = u->resource_amount >= 45.0f;
            if (full && (busy_building(u) || u->resource_type == 4)) break;
            unit->set_action(std::make_unique<MORAK_Action_Housing>(u, value));
            acted = true;
            break;
        }
        case 4:
            // The byte at 9 is the place in the queue. With three units queued at 50 each,
            // cancelling place 1 leaves two and gives back 50.
            if (auto* b = dynamic_cast<MORAK_Building_Object*>(u); b && b->type_code == 80)
                b->cancel_queued_unit(r[9]);
            break;
        default: break;
        }
        // A selected unit that got a new action shows it.
        refresh = refresh || (acted && selected_locally(u));
    }
    if (refresh) refresh_selection();
    if (sub_type != 6) return;
    // Units outside formations carrying a resource return it to the nearest own drop site.
    for (int i = 0; i < d.unit_count; ++i) {
        VOK_Static_Object* u = d.units[i];
        if (u->state != 2 || u->in_formation() || !(u->resource_amount > 0.0f) || !u->owner || !u->owner->objects)
            continue;
        const int kind = u->resource_type;
        // The search accepts either of two building types: 109 for each kind listed, plus one that
        // depends on the kind. Kind 2, for example, goes to the nearest 109 or 584. Unlisted kinds
        // are skipped.
        int site_a = 109, site_b = -1;
        switch (kind) {
        case 0:
        case 15:
        case 16:
        case 17: site_b = 68; break;
        case 1: site_b = 562; break;
        case 2: site_b = 584; break;
        case 3: site_b = 323; break;
        default: continue;
        }
        // Class 14 units are the exception: they return only kind 17, and only to type 45.
        if (u->master && u->master->object_class == 14) {
            if (kind != 17) continue;
            site_a = 45, site_b = -1;
        }
        // A site alive or being built; one the unit can walk to unless the unit takes any site.
        VOK_Static_Object* best = u->owner->objects->find_nearest_reachable(
            site_a, site_b, u->x, u->y, 1, 1, u->needs_reachable_drop_site() ? u : nullptr, 2);
        // With no site found the unit keeps doing what it was doing.
        if (!best) continue;
        const int last = kind == 0 || kind == 1 || kind == 15 ? 110 : 5;
        if (auto* a = dynamic_cast<VOK_Action_Object*>(u)) a->act_on(best, -1.0f, -1.0f, -1.0f, 0, 0.0f, last);
    }
}
