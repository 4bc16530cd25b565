// The player's command operations: an attribute change by a whole amount and one unit's task order
// through the engine's command processor; the game's commands through the game's handler.
#include "Game/world/morak_player.h"

#include "Engine/data/master_static_object.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/world_services.h"
#include "Engine/behaviour/action.h"
#include "Engine/objects/action_object.h"
#include "Engine/objects/object_list.h"
#include "Game/units/morak_building.h"
#include "Game/units/morak_objects.h"
#include "Game/units/morak_transform_actions.h"
#include "Game/world/morak_command_handler.h"

#include <cstdlib>
#include <vector>
#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"

bool MORAK_Player::command_add_attribute(int attribute, int amount) {
    // The whole amount is widened to the float the engine's overload takes, which is exact up to
    // 16,777,216; larger values may be rounded.
    return VOK_Player::command_add_attribute(attribute, static_cast<float>(amount));
}

bool MORAK_Player::command_task_ids(VOK_Static_Object* unit, VOK_Static_Object* target, float x, float y,
                                    int flagged) {
    VOK_Command_Processor* c = world ? world->command_processor.get() : nullptr;
    // The order is refused unless the unit belongs to this player, so a caller cannot steer
    // another player's unit through here.
    if (!c || !unit || unit->owner != this) return false;
    const int32_t id = unit->id;
    // The processor takes a list of ids, so the single unit goes as a list of one. A missing
    // target travels as id -1, and any nonzero flag is reduced to 1.
    return c->command_task_ids(number, &id, 1, target ? target->id : -1, 0, x, y, flagged ? 1 : 0) != 0;
}

// ---------------------------------------------------------------- the game's commands

namespace morak_player_commands_detail {

// The game's commands exist only on the derived handler, so the engine's processor is cast down to
// it. The result is null when there is no world, no processor or a processor of another kind, and
// for that reason the callers test it before sending anything.
MORAK_Command_Handler* handler_of(VOK_Game_World* world) {
    return world ? dynamic_cast<MORAK_Command_Handler*>(world->command_processor.get()) : nullptr;
}

} // namespace morak_player_commands_detail

using morak_player_commands_detail::handler_of;

bool MORAK_Player::command_order_selection(VOK_Static_Object* target, float x, float y) {
    // No target, or a target without a master, gives -1 and so takes the engine's ordinary order
    // below. Past that test the target is known to be non-null, which the lines after it rely on.
    const int master_id = target && target->master ? target->master->id : -1;
    if (master_id != 357 && master_id != 278) return VOK_Player::command_order_selection(target, x, y);
    // A place for a prepaid object or a camp: build there when the player can pay (population counted).
    const int type = master_id == 357 ? prepaid_type : 199;
    // Once the cost check passes, the result is that of the build command, so false can also mean
    // that no builder is selected. The notification below is sent only when the player cannot pay.
    if (can_afford(type, nullptr, 1.0f, 0, 1, 1)) return command_build_at(type, target->x, target->y, target->z);
    if (world && world->services) world->services->notify(126, number, target->id, 0, 0);
    return false;
}

bool MORAK_Player::command_build_at(int type, float x, float y, float) {
    MORAK_Command_Handler* h = handler_of(world);
    const VOK_Master_Static_Object* t = get_master_type(type);
    // Type 621 may be placed although it is not enabled; get_build_list_info offers it in exactly
    // that state. Every other type must be enabled.
    if (!h || !t || (type != 621 && !t->enabled)) return false;
    // Types 199, 1001 and 1576 are built by class 14 and all others by class 58. The selection is
    // narrowed to that class, so other selected units get no build order.
    const int builder_class = type == 199 || type == 1001 || type == 1576 ? 14 : 58;
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!get_selection(&list, &n, -1, builder_class, -1, -1, 0, 0, 0)) return false;
    return h->command_build_selection(list, n, type, x, y, 0) != 0;
}

bool MORAK_Player::command_build_line_at(int type, float x, float y, float x2, float y2) {
    MORAK_Command_Handler* h = handler_of(world);
    const VOK_Master_Static_Object* t = get_master_type(type);
    if (!h || !t || !t->enabled) return false;
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!get_selection(&list, &n, -1, type == 199 ? 14 : 58, -1, -1, 0, 0, 0)) return false;
    // The line's end points are cut to whole coordinates, so 12.9 is sent as 12, while
    // command_build_at passes its position on unrounded.
    return h->command_build_line_selection(list, n, type, vok_trunc(x), vok_trunc(y),
                                           vok_trunc(x2), vok_trunc(y2)) != 0;
}

bool MORAK_Player::command_research_at_selection(int research) {
    MORAK_Command_Handler* h = handler_of(world);
    VOK_Static_Object** list = nullptr;
    int n = 0;
    // The order of these tests matters: list[0] may be read only after get_selection has succeeded
    // and filled the array. Type code 80 is a building, and the research is ordered at the first
    // selected object alone.
    if (!h || !get_selection(&list, &n, 0, -1, -1, -1, 0, 0, 0) || list[0]->type_code != 80) return false;
    return h->command_research_at_selection(list[0], research) != 0;
}

bool MORAK_Player::command_building_order(VOK_Static_Object* object) {
    MORAK_Command_Handler* h = handler_of(world);
    // Own units (code 70) and own buildings (code 80) are both accepted, and what is sent for
    // either is a delete command.
    if (!h || !object || object->owner != this || (object->type_code != 70 && object->type_code != 80)) return false;
    return h->command_delete_object(object) != 0;
}

bool MORAK_Player::command_unit_setting(int value) {
    MORAK_Command_Handler* h = handler_of(world);
    VOK_Static_Object** list = nullptr;
    int n = 0;
    // The filter value 5 restricts the query; when nothing in the selection matches, no command is
    // sent and the caller gets false.
    if (!h || !get_selection(&list, &n, -1, -1, -1, 5, 0, 0, 0)) return false;
    return h->command_set_resource_kind(list, n, value) != 0;
}

bool MORAK_Player::command_unit_setting_one(VOK_Static_Object* object, int value) {
    MORAK_Command_Handler* h = handler_of(world);
    if (!h || !object) return false;
    // This variant works on a given object instead of the selection, so it sends the object's id
    // together with the player's number.
    return h->command_set_resource_kind_id(object->id, number, value) != 0;
}

bool MORAK_Player::command_attack_ground(float x, float y) {
    MORAK_Command_Handler* h = handler_of(world);
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!h || !get_selection(&list, &n, -1, -1, -1, 4, 0, 0, 0)) return false;
    return h->command_attack_ground(list, n, x, y) != 0;
}

bool MORAK_Player::command_return_resources() {
    MORAK_Command_Handler* h = handler_of(world);
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!h || !get_selection(&list, &n, -1, -1, -1, -1, 0, 0, 0)) return false;
    // Order 6 needs neither a target nor a place, hence the null target and the position -1, -1.
    // command_special_order_at uses the same group command with order 5 and a real target.
    return h->command_special_group_order(list, n, 6, 0, nullptr, -1.0f, -1.0f, 0) != 0;
}

bool MORAK_Player::command_tribute(int receiver, int resource, float amount, float fee_rate) {
    MORAK_Command_Handler* h = handler_of(world);
    // Resource -1 stands for no choice, and an amount of exactly zero would move nothing, so
    // neither is sent.
    if (!h || resource == -1 || amount == 0.0f) return false;
    return h->command_tribute_with_fee(number, receiver, resource, amount, fee_rate) != 0;
}

bool MORAK_Player::command_repair(VOK_Static_Object* target) {
    MORAK_Command_Handler* h = handler_of(world);
    if (!h || !target || !target->owner || !target->can_be_repaired_by(target->owner->number)) return false;
    VOK_Static_Object** list = nullptr;
    int n = 0;
    // Class 58 units are tried first and class 14 only when none of them is selected. In a mixed
    // selection just the class 58 units are sent, because the second query runs only after the
    // first has failed.
    if (!get_selection(&list, &n, -1, 58, -1, -1, 0, 0, 0) && !get_selection(&list, &n, -1, 14, -1, -1, 0, 0, 0))
        return false;
    return h->command_repair(list, n, target) != 0;
}

bool MORAK_Player::command_order_112(VOK_Static_Object* target) {
    MORAK_Command_Handler* h = handler_of(world);
    // The target must belong to someone else who is neither player 0, the nature player, nor an
    // ally. Testing the owner for null first makes the later reads of its number possible.
    if (!h || !target || !target->owner || target->owner == this || target->owner->number == 0 ||
        is_ally(target->owner->number))
        return false;
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!get_selection(&list, &n, -1, 50, -1, -1, 0, 0, 0)) return false;
    return h->command_convert(list, n, target) != 0;
}

bool MORAK_Player::command_special_order_at(VOK_Static_Object* target) {
    MORAK_Command_Handler* h = handler_of(world);
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!h || !target || !get_selection(&list, &n, -1, -1, -1, -1, 0, 0, 0)) return false;
    return h->command_special_group_order(list, n, 5, 0, target, target->x, target->y, 0) != 0;
}

bool MORAK_Player::command_unit_order_111_selection(float x, float y) {
    MORAK_Command_Handler* h = handler_of(world);
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!h || !get_selection(&list, &n, -1, -1, -1, -1, 0, 0, 0)) return false;
    return h->command_unload(list, n, x, y, 0, 0) != 0;
}

bool MORAK_Player::command_market_sell(int resource, int amount) {
    MORAK_Command_Handler* h = handler_of(world);
    // Resources 0 to 2 can be traded. Resource 3 is what market_sell pays out and market_buy
    // charges, so it is not a ware itself.
    if (!h || resource < 0 || resource > 2) return false;
    VOK_Static_Object** list = nullptr;
    int n = 0;
    // A selection is optional here: the first selected object's id goes along as the focus, or -1
    // when nothing is selected, and the sale is sent either way.
    const int32_t focus = get_selection(&list, &n, 0, -1, -1, -1, 0, 0, 0) ? list[0]->id : -1;
    return h->command_market_sell(number, resource, amount, focus) != 0;
}

bool MORAK_Player::command_market_buy(int resource, int amount) {
    MORAK_Command_Handler* h = handler_of(world);
    if (!h || resource < 0 || resource > 2) return false;
    VOK_Static_Object** list = nullptr;
    int n = 0;
    const int32_t focus = get_selection(&list, &n, 0, -1, -1, -1, 0, 0, 0) ? list[0]->id : -1;
    return h->command_market_buy(number, resource, amount, focus) != 0;
}

bool MORAK_Player::command_empty_buildings() {
    MORAK_Command_Handler* h = handler_of(world);
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!h || !get_selection(&list, &n, -1, -1, -1, -1, 0, 0, 0)) return false;
    // The selection's array is refilled by the next query: copy it first.
    std::vector<VOK_Static_Object*> buildings(list, list + n);
    bool sent = false;
    // The call stands to the left of the || on purpose. Written the other way round, the first
    // success would short-circuit the rest and only one building would be emptied. The result is
    // true when at least one command was accepted.
    for (VOK_Static_Object* b : buildings)
        if (b->type_code == 80) sent = h->command_eject_workers(b) != 0 || sent;
    return sent;
}

bool MORAK_Player::command_toggle_alarm() {
    MORAK_Command_Handler* h = handler_of(world);
    VOK_Static_Object** list = nullptr;
    int n = 0;
    // Only main buildings, master id 109, are asked for, and each one selected is toggled on its
    // own.
    if (!h || !get_selection(&list, &n, -1, -1, 109, -1, 0, 0, 0)) return false;
    std::vector<VOK_Static_Object*> mains(list, list + n);
    bool sent = false;
    for (VOK_Static_Object* m : mains) {
        const auto* c = dynamic_cast<const MORAK_Combat_Object*>(m);
        // A nonzero remembered_level on a main building means its alarm is on, so 0 is sent to end
        // it and 1 to start it. ring_alarm sets that field and sound_all_clear clears it; the main
        // building is reached by both because it counts as a shelter at distance zero from itself.
        sent = h->command_object_order_127(m, c && c->remembered_level ? 0 : 1) != 0 || sent;
    }
    return sent;
}

bool MORAK_Player::command_build(VOK_Static_Object* unit, int type, float x, float y, float) {
    MORAK_Command_Handler* h = handler_of(world);
    if (!h || !unit) return false;
    // The id is sent as a list of one, since the handler's build command is made for groups.
    // Neither the type nor the price is checked here, unlike in command_build_at.
    const int32_t id = unit->id;
    return h->command_build(number, &id, 1, type, x, y, -1) != 0;
}

bool MORAK_Player::command_build_line(VOK_Static_Object* unit, int type, float x, float y, float x2, float y2,
                                      int value) {
    MORAK_Command_Handler* h = handler_of(world);
    if (!h || !unit) return false;
    const int32_t id = unit->id;
    return h->command_build_line(number, &id, 1, type, vok_trunc(x), vok_trunc(y),
                                 vok_trunc(x2), vok_trunc(y2), value) != 0;
}

bool MORAK_Player::command_train(int type, int32_t building, int value) {
    MORAK_Command_Handler* h = handler_of(world);
    // The building is passed by id and not looked up here, and without a game handler the result
    // is simply false.
    return h && h->command_train(number, building, type, value) != 0;
}

bool MORAK_Player::command_research(int research, int32_t building, int value) {
    MORAK_Command_Handler* h = handler_of(world);
    return h && h->command_research(number, building, research, value) != 0;
}

bool MORAK_Player::command_reveal_commanders() {
    MORAK_Command_Handler* h = handler_of(world);
    return h && h->command_reveal_enemy(number) != 0;
}

bool MORAK_Player::command_set_diplomacy(int player, int stance) {
    MORAK_Command_Handler* h = handler_of(world);
    return h && h->command_set_diplomacy(number, player, stance) != 0;
}

// ---- the orders of the game-layer commands on the player's own objects ----

void MORAK_Player::set_unit_slot(int slot, VOK_Static_Object* unit) {
    // Gives the unit's expedition action its slot, creating the action when the unit has none.
    // Objects that cannot act, or have no action list, are left alone.
    auto* actor = dynamic_cast<VOK_Action_Object*>(unit);
    if (!actor || !actor->get_action_list()) return;
    // The search is a lambda because it may run twice: make_task_action reports only success, so
    // the new action has to be found in the list afterwards.
    auto find = [&]() -> MORAK_Action_Expedition* {
        const VOK_Action_List* list = actor->get_action_list();
        for (int i = 0; i < list->count(); ++i)
            if (auto* a = dynamic_cast<MORAK_Action_Expedition*>(list->at(i))) return a;
        return nullptr;
    };
    MORAK_Action_Expedition* a = find();
    if (!a && actor->make_task_action(MORAK_Action_Expedition::action_type)) a = find();
    if (a) a->slot = slot;
}

void MORAK_Player::empty_building(VOK_Static_Object* building) {
    auto* b = dynamic_cast<MORAK_Building_Object*>(building);
    if (!b || b->type_code != 80) return;
    // The contents are walked from the last index down, so that a unit leaving does not shift
    // those still to be visited.
    for (int k = b->get_contents_count() - 1; k >= 0; --k) {
        auto* c = dynamic_cast<MORAK_Combat_Object*>(b->content_at(k));
        // Only class 58 units are sent out; anything else inside stays.
        if (!c || !c->master || c->master->object_class != 58) continue;
        // A unit that cannot be placed ends the whole loop, leaving it and the ones not yet
        // visited inside.
        if (!b->place_produced_unit(c, c->remembered_x, c->remembered_y)) break;
        c->remembered_level = 1;
        c->resume_remembered_task();
    }
}

namespace {

constexpr int alarm_reach = 25;

bool within_alarm_reach(const VOK_Static_Object* a, const VOK_Static_Object* b) {
    // Reach is tested per axis on cut coordinates, so the area is a square around the building. An
    // object 25 away on both axes is still in reach though about 35 away in a straight line, and
    // positions 10.1 and 35.9 count as 25 apart.
    return std::abs(vok_trunc(a->x) - vok_trunc(b->x)) <= alarm_reach &&
           std::abs(vok_trunc(a->y) - vok_trunc(b->y)) <= alarm_reach;
}

bool is_shelter(const VOK_Static_Object* o) {
    // The master is read without a test, so callers must have checked it, as alarm_groups does.
    const int id = o->master->id, cls = o->master->object_class;
    return id == 109 || id == 82 || cls == 9 || cls == 10;
}

} // namespace

// The player's live civilians and shelters near the main building of that id; false when it is none.
bool MORAK_Player::alarm_groups(int32_t building_id, std::vector<VOK_Static_Object*>* civilians,
                                std::vector<VOK_Static_Object*>* shelters) {
    VOK_Static_Object* main = world ? world->get_object(building_id) : nullptr;
    // The id may name nothing or another player's object, so ownership and master id 109 are
    // checked before any list is built.
    if (!main || main->owner != this || !main->master || main->master->id != 109 || !objects) return false;
    for (int i = 0; i < objects->count(); ++i) {
        VOK_Static_Object* o = objects->get(i);
        // State 2 marks a live object. The main building passes this test against itself and so
        // lands among the shelters.
        if (!o || !o->master || o->state != 2 || !within_alarm_reach(o, main)) continue;
        if (o->master->object_class == 58)
            civilians->push_back(o);
        else if (is_shelter(o))
            shelters->push_back(o);
    }
    return true;
}

// Sends the civilians near the main building into shelters in three stages: count the free room,
// mark the shelters as alarmed, then hand out places pass by pass. sound_all_clear undoes it over
// the same area.
void MORAK_Player::ring_alarm(int32_t building_id) {
    std::vector<VOK_Static_Object*> civilians, shelters;
    if (!alarm_groups(building_id, &civilians, &shelters)) return;
    // room runs parallel to shelters: room[k] is the number of free places in shelters[k], and it
    // may start at zero or below for a full one.
    std::vector<int> room;
    for (VOK_Static_Object* s : shelters) {
        room.push_back(s->master->garrison_capacity - s->get_contents_count());
        s->play_interface_sound_here(39);
        if (auto* c = dynamic_cast<MORAK_Combat_Object*>(s)) c->remembered_level = 1;
    }
    const size_t n = civilians.size();
    // chosen holds an index into shelters, or -1 for none, and best the squared distance to it.
    // Both ends lie within 25 of the main building on each axis, so a squared distance is at most
    // 50 * 50 + 50 * 50 = 5000, and 999999 is larger than any of them.
    std::vector<int> chosen(n, -1);
    std::vector<int> best(n, 999999);
    std::vector<bool> settled(n, false);
    auto squared = [](const VOK_Static_Object* a, const VOK_Static_Object* b) {
        const int dx = vok_trunc(a->x) - vok_trunc(b->x), dy = vok_trunc(a->y) - vok_trunc(b->y);
        return dx * dx + dy * dy;
    };
    // Passes with a growing reach send each civilian to the nearest shelter with room, the nearest
    // civilians first.
    for (int limit = 5;; limit += 5) {
        bool handled = false;
        for (size_t i = 0; i < n; ++i) {
            VOK_Static_Object* c = civilians[i];
            // Civilians already inside something need no order and do not count as handled, so
            // they cannot keep the loop running.
            if (settled[i] || c->get_container()) continue;
            handled = true;
            // A choice is kept until its shelter has filled up. If the last place goes to the
            // civilian at squared distance 4, the one at 9 picks the nearest other shelter with
            // room on its next turn.
            if (chosen[i] < 0 || room[static_cast<size_t>(chosen[i])] <= 0) {
                chosen[i] = -1;
                best[i] = 999999;
                for (size_t k = 0; k < shelters.size(); ++k) {
                    if (room[k] <= 0) continue;
                    const int dd = squared(c, shelters[k]);
                    // The strict comparison gives a tie to the shelter found first.
                    if (dd < best[i]) best[i] = dd, chosen[i] = static_cast<int>(k);
                }
            }
            // With no room anywhere, or a nearest free shelter farther than 25 (squared 625), the
            // civilian is settled without an order and stays at work.
            if (chosen[i] < 0 || best[i] > 625) {
                settled[i] = true;
            } else if (best[i] <= limit) {
                VOK_Static_Object* s = shelters[static_cast<size_t>(chosen[i])];
                // The current task is stored before the shelter order is given, since that order
                // takes its place and resume_remembered_task needs the earlier one.
                if (auto* u = dynamic_cast<MORAK_Combat_Object*>(c)) u->remember_task(1);
                if (auto* a = dynamic_cast<VOK_Action_Object*>(c)) a->act_on(s, s->x, s->y, s->z, 0, 0.0f, 0);
                // The place is taken when the order is given, not on arrival; otherwise more
                // civilians than fit would be sent to one shelter.
                --room[static_cast<size_t>(chosen[i])];
                settled[i] = true;
            }
        }
        // By the pass with limit 625 each civilian outside has been sent or given up, so the loop
        // ends when a pass finds nobody left, and at limit 630 at the latest.
        if (!handled || limit > 625) break;
    }
}

void MORAK_Player::sound_all_clear(int32_t building_id) {
    std::vector<VOK_Static_Object*> civilians, shelters;
    if (!alarm_groups(building_id, &civilians, &shelters)) return;
    for (VOK_Static_Object* s : shelters) {
        s->play_interface_sound_here(40);
        auto* holder = dynamic_cast<MORAK_Combat_Object*>(s);
        if (holder) holder->remembered_level = 0;
        auto* b = dynamic_cast<MORAK_Building_Object*>(s);
        if (!b) continue;
        for (int k = s->get_contents_count() - 1; k >= 0; --k) {
            auto* u = dynamic_cast<MORAK_Combat_Object*>(s->content_at(k));
            // Only units with a nonzero remembered_level come out, so units garrisoned without one
            // stay inside.
            if (!u || u->type_code != 70 || !u->remembered_level) continue;
            // A failed placement stops this shelter only; the next shelter is still emptied.
            if (!b->place_produced_unit(u, u->remembered_x, u->remembered_y)) break;
            u->remembered_level = 1;
        }
    }
    // State and container are tested afresh because the shelters were emptied after the list was
    // made. A civilian who is still inside gets no task.
    for (VOK_Static_Object* c : civilians)
        if (c->state == 2 && !c->get_container())
            if (auto* u = dynamic_cast<MORAK_Combat_Object*>(c)) u->resume_remembered_task();
}

// Searches the three object lists in turn and returns the first object of marker_type whose state
// is below 3, skipping lists that do not exist. The wider state test also accepts markers that are
// not in state 2.
VOK_Static_Object* MORAK_Player::find_marker() const {
    // A marker that does not act may stand in the dormant list.
    for (const VOK_Object_List* list : {objects.get(), dormant_objects.get(), late_pass_objects.get()})
        for (int i = 0; list && i < list->count(); ++i)
            if (VOK_Static_Object* o = list->get(i); o && o->master && o->master->id == marker_type && o->state < 3)
                return o;
    return nullptr;
}
