// The unit AI of each of the game's unit families but the working civilians': what each notices, how
// it stands, how it reacts to attacks and what it does when idle.
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/type_cast.h"
#include "Engine/map/map.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/action_object.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_objects.h"
#include "Game/units/morak_unit_ai.h"
#include "Game/world/morak_world.h"

#include <algorithm>
#include <cmath>

using namespace morak_unit_ai_tables;

namespace {

// Scales a random number to a percentage: 16384 gives 50.
int family_unit_ai_percent_roll() {
    return VOK_Random::next() * 100 / 32767;
}

// The id is -1 without an object or master, so the comparisons with listed ids below fail.
int family_master_id(const VOK_Static_Object* o) {
    return o && o->master ? o->master->id : -1;
}

int family_class_of(const VOK_Static_Object* o) {
    return o && o->master ? o->master->object_class : -1;
}

bool family_in(int v, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

// The two fixed groups of master types the conversion rules name: group a never converts, group b
// converts buildings and soldiers.
bool family_type_group(const VOK_Static_Object* o, std::initializer_list<int> base_ids,
                       std::initializer_list<int> ids) {
    // Either match is enough, so a type that is not listed itself still belongs to the group
    // through its base_id.
    if (!o || !o->master) return false;
    return family_in(o->master->base_id, base_ids) || family_in(o->master->id, ids);
}

bool family_in_type_group_a(const VOK_Static_Object* o) {
    return family_type_group(o, {52, 180, 183, 204, 232, 239, 647, 652}, {800, 814, 824, 1075, 1076});
}

bool family_in_type_group_b(const VOK_Static_Object* o) {
    return family_type_group(
        o, {89, 115, 125, 134, 136, 140, 643, 645},
        {725, 728, 731, 747, 753, 761, 770, 778, 784, 792, 806, 1077, 1080, 1082, 1084, 1085});
}

bool family_computer_owner(const VOK_Static_Object* u) {
    return u && u->owner && u->owner->is_computer_player();
}

// An object that is not an action object gives -1, which fails the tests for types 124 and 125.
int family_head_action_type(const VOK_Static_Object* u) {
    const auto* a = vok_cast<VOK_Action_Object>(u);
    return a ? a->current_action_type() : -1;
}

// Tells the owners of the objects inside the unit (other than its own owner) of the attacker.
void family_tell_content_owners(const VOK_Static_Object* u, int32_t attacker) {
    if (!u) return;
    // The walk ends at the first null entry. An owner with two objects inside is told twice, since
    // each object is handled separately.
    for (int i = 0; const VOK_Static_Object* c = u->content_at(i); ++i)
        if (c->owner && c->owner != u->owner)
            c->owner->handle_notification(u->id, attacker, ai_notice_under_attack,
                                          static_cast<float>(attacker), 0.0f, 0.0f);
}

} // namespace

// ---- animals: classes 4, 46 and 60 ----

MORAK_UnitAIModule_Class4::MORAK_UnitAIModule_Class4(VOK_Static_Object* u, int32_t n)
    : MORAK_UnitAIModule(u, n, t43(), family_class_of(u) == 46 ? 0 : 3, 4000) {
    // The starting position becomes the home point that wander keeps to, until load replaces it.
    if (u) home_x = u->x, home_y = u->y, home_z = u->z;
}

// The home point is written after the base data, and not at all for save versions that lack it.
// load must test the same limit and read the three values in the same order, or the rest of the
// stream would be read out of step.
void MORAK_UnitAIModule_Class4::save(VOK_Data_Out& out) const {
    UnitAIModule::save(out);
    const VOK_Game_World* w = world();
    if (!w || w->saved_sub_version() < MORAK_World::home_point_sub_version) return;
    out.f32(home_x);
    out.f32(home_y);
    out.f32(home_z);
}

void MORAK_UnitAIModule_Class4::load(VOK_Data_In& in) {
    UnitAIModule::load(in);
    const VOK_Game_World* w = world();
    // Data from before the home point existed leaves the home set by the constructor in place.
    if (in.failed() || !w || w->loaded_sub_version < MORAK_World::home_point_sub_version) return;
    // Read into locals first, so a failed or rejected read does not leave a half-changed home
    // point.
    const float x = in.f32(), y = in.f32(), z = in.f32();
    if (in.failed()) return;
    // An infinite or undefined coordinate would spoil the distance test in wander, so it fails the
    // load.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        in.fail("unit AI: a home point that is not finite");
        return;
    }
    home_x = x, home_y = y, home_z = z;
}

// An animal that survives damage flees. Missile hits are answered with 2 and have no effect of
// their own, and the remaining notices go to the base.
int MORAK_UnitAIModule_Class4::process_notification(const VOK_Notification_Record& record, int32_t elapsed) {
    const VOK_Notification_Record r = record;
    if (r.code == ai_notice_damaged) {
        if (r.value2 <= 0) {
            end_notifications(elapsed);
            return 4;
        }
        remember_attacker(r.from);
        flee(1, -1);
        return 3;
    }
    if (r.code == ai_notice_missile_hit) return 2;
    return UnitAIModule::process_notification(r, elapsed);
}

// Sets result to 6 when a walk was ordered and 5 when not. About one call in seven gets past the
// random test, so the animals do not all set off together.
int MORAK_UnitAIModule_Class4::wander(int& result) {
    result = 5;
    if (!unit || VOK_Random::next() % 7 != 0) return 0;
    const float dx = unit->x - home_x, dy = unit->y - home_y;
    // An animal more than 2 from home walks back: with home (10, 10) and the animal at (13, 10)
    // the distance is 3, so it returns. Nearer ones take a random step, so the herd does not drift
    // away over time.
    if (std::sqrt(dx * dx + dy * dy) > 2.0f) {
        move_within_map(home_x, home_y, 0.5f);
    } else {
        // The remainder lies between 0 and 5, so the step on each axis runs from -3 to 2.
        const float x = unit->x + static_cast<float>(VOK_Random::next() % 6 - 3);
        const float y = unit->y + static_cast<float>(VOK_Random::next() % 6 - 3);
        move_within_map(x, y, 0.5f);
    }
    result = 6;
    return 1;
}

int MORAK_UnitAIModule_Class4::search_and_attack(int, int) {
    if (!unit) return 5;
    if (family_class_of(unit) == 46) {
        // A computer player's herd animal walks to its owner's nearest pen or hall.
        auto* self = dynamic_cast<VOK_Action_Object*>(unit);
        // The animal must belong to a computer player, stand outside any container and have no
        // order; otherwise it is left alone.
        VOK_Player* p = get_player();
        if (!self || !p || !p->is_computer_player() || unit->get_container() || order_code != -1 ||
            !p->objects)
            return 5;
        VOK_Static_Object* best = nullptr;
        // Each pass runs only if the earlier ones found nothing, so a distant master 82 is
        // preferred to a nearby 109, then come class 10 and class 9. Within a pass the nearest
        // wins. Squared distances are enough because they are only compared with each other.
        for (int pass = 0; pass < 4 && !best; ++pass) {
            float best_d = 0.0f;
            for (int32_t i = 0; i < p->objects->count(); ++i) {
                VOK_Static_Object* o = p->objects->get(i);
                if (!o || o == unit || o->state >= 3) continue;
                const bool fits = pass == 0   ? family_master_id(o) == 82
                                  : pass == 1 ? family_master_id(o) == 109
                                  : pass == 2 ? family_class_of(o) == 10
                                              : family_class_of(o) == 9;
                if (!fits) continue;
                const float d = (o->x - unit->x) * (o->x - unit->x) + (o->y - unit->y) * (o->y - unit->y);
                if (!best || d < best_d) best = o, best_d = d;
            }
        }
        // The result stays 5 even when the animal has been sent on its way.
        if (best) self->act_on(best, best->x, best->y, best->z, 0, 0.0f, -1);
        return 5;
    }
    VOK_Game_World* w = world();
    // In single player, unless the command log mode is 1, an animal whose home tile has visibility
    // 0 for player 1 does nothing. The home point is tested, not the animal's present position.
    if (w && w->get_services().single_player() && w->get_services().command_log_mode() != 1) {
        const VOK_Player* viewer = w->get_player(1);
        // Negative coordinates are raised to 0 before the lookup, so a home x of -2.5 reads column
        // 0.
        const int hx = std::clamp(static_cast<int>(std::max(home_x, 0.0f)), 0, 1 << 20);
        const int hy = std::clamp(static_cast<int>(std::max(home_y, 0.0f)), 0, 1 << 20);
        if (viewer && viewer->visible_map && viewer->visible_map->get_visibility(hx, hy) == 0) return 5;
    }
    // Flight from a threat within 3 comes first; wandering is considered only if none was started.
    if (flee_nearest_threat(3.0f) == 6) return 6;
    int result = 5;
    wander(result);
    return result;
}

int MORAK_UnitAIModule_Class4::think() {
    return UnitAIModule::think();
}

MORAK_UnitAIModule_Class60::MORAK_UnitAIModule_Class60(VOK_Static_Object* u, int32_t n)
    : MORAK_UnitAIModule_Class4(u, n) {
    // The class 4 constructor has already run, so its target classes and stance are overridden
    // here. The home point, saving and wandering are inherited unchanged.
    target_classes.clear();
    stance = 0;
    // The timer was set up with the class 4 interval, so it has to be reset for the new one to
    // take effect.
    if (idle_base != 3000) {
        idle_base = 3000;
        reset_idle_timer();
    }
}

// Differs from class 4 in turning on its pursuers instead of fleeing. It returns 3 for any damage
// it survives, even when no attack follows.
int MORAK_UnitAIModule_Class60::process_notification(const VOK_Notification_Record& record, int32_t elapsed) {
    const VOK_Notification_Record r = record;
    if (r.code == ai_notice_damaged) {
        if (r.value2 < 1) {
            end_notifications(elapsed);
            return 4;
        }
        // Recorded before the search, so that the new attacker can be taken into account when the
        // nearest pursuer is chosen.
        remember_attacker(r.from);
        float d = 0.0f;
        const int32_t chosen = find_nearest_pursuer(&d);
        const VOK_Static_Object* a = find_object(chosen);
        // The nearest pursuer is attacked, which need not be the one that struck this blow. The
        // attack is forced when the animal is doing something else and unforced when it is already
        // attacking.
        if (a && !family_in(family_class_of(a), {9, 10, 18, 32, 36}))
            attack(chosen, activity != ai_activity_attack ? 1 : 0);
        return 3;
    }
    if (r.code == ai_notice_missile_hit) return 2;
    return UnitAIModule::process_notification(r, elapsed);
}

// Unlike class 4 it does not look for threats to flee from; being idle leads straight to
// wandering.
int MORAK_UnitAIModule_Class60::search_and_attack(int, int) {
    int result = 5;
    wander(result);
    return result;
}

// ---- predators: class 5 ----

MORAK_UnitAIModule_Class5::MORAK_UnitAIModule_Class5(VOK_Static_Object* u, int32_t n)
    : MORAK_UnitAIModule(u, n, t42a(), 0,
                         family_master_id(u) == 1465 || family_master_id(u) == 696 ? 0 : 6000) {}

int MORAK_UnitAIModule_Class5::can_attack(const VOK_Static_Object* target) const {
    return target ? UnitAIModule::can_attack(target) : 0;
}

// A finished attack and a lost chase are tidied up here and then still passed to the base. Only a
// resumed chase returns early.
int MORAK_UnitAIModule_Class5::process_notification(const VOK_Notification_Record& record, int32_t elapsed) {
    const VOK_Notification_Record r = record;
    const bool fixed = family_master_id(unit) == 1465 || family_master_id(unit) == 696;
    if (r.code == ai_notice_done && r.value1 == ai_activity_attack) {
        if (!fixed) {
            // After a finished attack the next idle search comes after 1000 instead of 6000;
            // search_and_attack then restores the longer interval. Masters 1465 and 696 keep the 0
            // from the constructor.
            idle_base = 1000;
            reset_idle_timer();
        }
        clear_target();
        end_activity(1);
    } else if (r.code == ai_notice_target_moved) {
        const VOK_Static_Object* t = find_object(target_id);
        const float sight = unit && unit->master ? unit->master->line_of_sight : 0.0f;
        // A target that moved is attacked again while it is within line of sight, unless it is of
        // class 47. Beyond that the chase is finished.
        if (t && unit && edge_distance(unit->x, unit->y, t) <= sight && family_class_of(t) != 47) {
            attack(target_id, 1);
            return 3;
        }
        finish(r);
    }
    return UnitAIModule::process_notification(r, elapsed);
}

int MORAK_UnitAIModule_Class5::search_and_attack(int, int) {
    if (!unit) return 5;
    if (family_master_id(unit) != 1465 && family_master_id(unit) != 696) {
        idle_base = 6000;
        reset_idle_timer();
    }
    const float sight = unit->master ? unit->master->line_of_sight : 0.0f;
    VOK_Game_World* w = world();
    const int difficulty = w ? w->get_difficulty() : 0;
    // Difficulty shortens the reach for class 58 targets: with a sight of 12 it is 6 at difficulty
    // 3 and 4 at difficulty 4. Otherwise -1 stands for no limit, and the test below skips it.
    float limit = difficulty == 3 ? sight / 2.0f : difficulty == 4 ? sight / 3.0f : -1.0f;
    int32_t d = 0;
    int32_t t = find_matching_object(58, 2, -1, -1, -1, &d);
    if (t == -1) {
        // With no class 58 target, anything that matches may be chosen, but only within a third of
        // the sight at every difficulty: 4 for a sight of 12.
        limit = sight / 3.0f;
        t = find_matching_object(-1, 2, -1, -1, -1, &d);
    }
    if (t == -1 || (limit >= 0.0f && static_cast<float>(d) > limit)) return 5;
    attack(t, 0);
    return 6;
}

// ---- civilians: classes 12, 14, 17 ----

int MORAK_UnitAIModule_Civilian::handle_attacked(const VOK_Notification_Record& r, int32_t elapsed) {
    // The roll is made for missile hits only, so plain damage always gets through.
    if (r.code == ai_notice_missile_hit && family_unit_ai_percent_roll() < ai_setting(0)) return 2;
    notify_formation(r);
    const int32_t self = self_id();
    const int32_t a = r.from;
    if (r.value2 < 1) {
        tell_player(self, self, ai_notice_killed, a, 0, 0);
        end_notifications(elapsed);
        return 4;
    }
    const int kind = civilian_kind();
    // A human-owned kind 0 unit with queued orders raises no alarm; the other cases do.
    if (kind != 0 || order_queue.empty() || owner_is_computer())
        tell_player(self, self, ai_notice_under_attack, a, 0, 0);
    // Asked before remember_attacker, so the test sees the pursuers known before this attack.
    // Computer players get no help request here.
    if (!pursuers.contains(a) && owner_is_human() && a != target_id) request_help(a);
    remember_attacker(a);
    if (kind == 2) {
        // Kind 2 keeps to a given order. Without one it flees when it has no action or its current
        // action is in state 2; a unit busy with another action is left to it, though the result
        // is still 3.
        if (order_code != -1) return 2;
        const auto* acting = dynamic_cast<const VOK_Action_Object*>(unit);
        if (!acting || !acting->has_action() || acting->current_action_state() == 2) flee(1, -1);
        return 3;
    }
    // A human player's order is not interrupted by an attack, while a computer player's unit
    // breaks off and flees.
    if (owner_is_human() && order_code != -1) return 2;
    // A unit already on the move has its order left alone. For the others the order is reissued
    // before the activity ends, so that the work is not lost in the flight.
    if (activity != ai_activity_move) {
        reissue_current_order();
        end_activity(1);
    }
    flee(1, -1);
    return 3;
}

int MORAK_UnitAIModule_Civilian::handle_no_path(const VOK_Notification_Record& r) {
    const int kind = civilian_kind();
    // The result of the site search is returned as it is, without finish.
    if (kind == 1 && activity == ai_activity_build) return next_building_site();
    if (kind == 0 && activity == ai_activity_take_over && unit) {
        // Class 12 looks for master 45 first and the others for 84; 530 is the second choice for
        // both. Each id is tried with 2 as the second search argument and then with -1, giving up
        // to four searches. The first object that take_over accepts ends them.
        const int first = family_class_of(unit) == 12 ? 45 : 84;
        for (int market : {first, 530})
            for (int mode : {0, 1}) {
                int32_t d = 0;
                const int32_t m = find_matching_object(-1, mode == 0 ? 2 : -1, -1, market, -1, &d);
                if (m != -1 && take_over(m, 1) == 1) return 6;
            }
    }
    if (kind == 0 && activity == ai_activity_explore) {
        float x = 0.0f, y = 0.0f;
        // If no spot is found or the move is refused, control falls through to finish below.
        if (find_explore_spot(&x, &y, 0)) {
            set_target_position(-1, x, y, unit ? unit->z : 0.0f);
            if (move_to_point(x, y, unit ? unit->z : 0.0f, 1.0f, 1, 0) == 1) return 3;
        }
    }
    finish(r);
    return 2;
}

int MORAK_UnitAIModule_Civilian::process_notification(const VOK_Notification_Record& record,
                                                      int32_t elapsed) {
    const VOK_Notification_Record r = record;
    if (r.code == ai_notice_damaged || r.code == ai_notice_missile_hit) return handle_attacked(r, elapsed);
    if (r.code == ai_notice_no_path) return handle_no_path(r);
    return UnitAIModule::process_notification(r, elapsed);
}

MORAK_UnitAIModule_Class12::MORAK_UnitAIModule_Class12(VOK_Static_Object* u, int32_t n)
    : MORAK_UnitAIModule_Civilian(u, n, t39(), 0, 3000) {}

// A computer player's unit flees threats within 7 when idle; one of any other owner stays where it
// is and returns 5.
int MORAK_UnitAIModule_Class12::search_and_attack(int, int) {
    return owner_is_computer() ? flee_nearest_threat(7.0f) : 5;
}

MORAK_UnitAIModule_Class14::MORAK_UnitAIModule_Class14(VOK_Static_Object* u, int32_t n)
    : MORAK_UnitAIModule_Civilian(u, n, t42b(), 0, 3000) {}

int MORAK_UnitAIModule_Class14::is_listed_class(int c) const {
    return c == 23 || c == 24 || c == 25;
}

// Agrees with is_listed_class: classes 23 to 25 are looked up in list 2 and others have no list.
int32_t MORAK_UnitAIModule_Class14::target_type_for_kind(int c) const {
    return c >= 23 && c <= 25 ? 2 : -1;
}

// Returns the nearest reachable object of the list, or -1, with its distance in out_value. An
// object of class 25 is held back as a fallback, so that a somewhat more distant object of another
// class can be preferred to it.
int32_t MORAK_UnitAIModule_Class14::find_target(int list_kind, int32_t near_id, int limit,
                                                int32_t* out_value) {
    if (out_value) *out_value = 0;
    VOK_Player* owner = get_player();
    VOK_Visible_Object_Lists* lists = owner ? owner->visible_object_lists : nullptr;
    if (!unit || !lists) return -1;
    VOK_Static_Object* near = find_object(near_id);
    // The reference point is used only if it lies in the unit's own zone. The range tests come
    // first because converting a coordinate that is not finite or is far too large to an integer
    // is undefined.
    const bool near_in_zone =
        near && std::isfinite(near->x) && std::isfinite(near->y) && near->x >= 0.0f && near->y >= 0.0f &&
        near->x < 65536.0f && near->y < 65536.0f &&
        unit->zone_at(static_cast<int>(near->x), static_cast<int>(near->y)) == unit->own_zone();
    const float range = max_range();
    int32_t excluded[100];
    // The count of examined objects is not reset between phases, so 30 is the budget for the whole
    // call and bounds the number of path tests.
    int excluded_count = 0, examined = 0;
    int32_t fallback = -1;
    int fallback_distance = 0;
    float fallback_reach = 0.0f;
    // Phases: around the reference with the limit, around it without, around the unit with, without.
    for (int phase = 0; phase < 4; ++phase) {
        const bool around_near = phase < 2, limited = phase % 2 == 0;
        if (around_near && !near_in_zone) continue;
        // Without a limit the two limited phases are skipped, leaving the plain search around the
        // reference and then around the unit.
        if (limited && limit == -1) continue;
        const VOK_Static_Object* centre = around_near ? near : unit;
        const float sight = centre->master ? centre->master->line_of_sight : 0.0f;
        // With a sight of 8 the search reaches 28 around the reference and 23 around the unit.
        const float reach = sight + (around_near ? 20.0f : 15.0f);
        while (examined < 30 && excluded_count < 100) {
            VOK_Index_Entry* e = lists->find_nearest(static_cast<int>(centre->x), static_cast<int>(centre->y),
                                                     0, list_kind, excluded, excluded_count);
            if (!e) break;
            const float d = static_cast<float>(e->size);
            // Entries come nearest first, so once one lies beyond the fallback's reach no later
            // one in this phase can beat it. A class 25 object at 6 sets the reach to 20: another
            // class at 18 still wins, but an entry at 21 settles for the fallback.
            if (fallback != -1 && d > fallback_reach) {
                if (out_value) *out_value = fallback_distance;
                return fallback;
            }
            if (d > reach) break;
            const int32_t id = e->id;
            const int distance = e->size;
            const VOK_Static_Object* o = find_object(id);
            // A used-up object is neither excluded nor counted. This relies on drop_used_up having
            // taken it off the list; otherwise the next search would return it again.
            if (o && drop_used_up(lists, o, list_kind)) continue;
            // Excluded before the tests below, because each of them goes on to the next search,
            // which would otherwise find the same object again.
            excluded[excluded_count++] = id;
            ++examined;
            if (!o || unit->state > 2) continue;
            // With a limit of 2, an object already held by two is passed over.
            if (limited && o->target_holds >= limit) continue;
            if (path_test(id, range, 0) != 1) continue;
            if (family_class_of(o) == 25) {
                if (fallback == -1) {
                    fallback = id;
                    fallback_distance = distance;
                    // The fallback stays open to being beaten by anything up to 14 farther away.
                    // Later objects of class 25 do not replace it, since the first was found
                    // earlier.
                    fallback_reach = d + 14.0f;
                }
                continue;
            }
            if (out_value) *out_value = distance;
            return id;
        }
    }
    if (fallback != -1 && out_value) *out_value = fallback_distance;
    return fallback;
}

int MORAK_UnitAIModule_Class14::search_and_attack(int, int) {
    return owner_is_computer() ? flee_nearest_threat(7.0f) : 5;
}

MORAK_UnitAIModule_Class17::MORAK_UnitAIModule_Class17(VOK_Static_Object* u, int32_t n)
    : MORAK_UnitAIModule_Civilian(u, n, t41(), 0, 3000) {}

// ---- soldiers without a class of their own ----

namespace {

// The first matching rule wins, so the order matters: a human player's class 47 unit that is its
// own base gets 2 even if its master regenerates. Units of player 0 and of computer players skip
// the three human rules.
uint8_t family_default_stance(const VOK_Static_Object* u) {
    if (!u || !u->master) return 0;
    const bool human = !family_computer_owner(u) && u->owner && u->owner->number != 0;
    const auto* m = dynamic_cast<const MORAK_Master_Combat_Object*>(u->master);
    if (human && u->master->object_class == 47 && u->master->base_id == u->master->id) return 2;
    if (human && u->master->id == 1239) return 3;
    if (human && u->master->object_class == 57) return 3;
    if (m && m->regenerates) return 1;
    if (u->master->object_class == 2) return 3;
    return 0;
}

} // namespace

MORAK_UnitAIModule_Default::MORAK_UnitAIModule_Default(VOK_Static_Object* u, int32_t n)
    : MORAK_UnitAIModule(u, n, t44(), family_default_stance(u), 1500) {}

// Class 34 refuses every target. Class 36 and master 109 refuse while their current action is of
// type 124 or 125. What remains must pass the stance before the base rules are asked.
int MORAK_UnitAIModule_Default::can_attack(const VOK_Static_Object* o) const {
    if (!unit) return 0;
    const int uc = family_class_of(unit);
    if (uc == 34) return 0;
    const int head = family_head_action_type(unit);
    if ((uc == 36 || family_master_id(unit) == 109) && (head == 124 || head == 125)) return 0;
    if (!stance_allows(o, true)) return 0;
    return UnitAIModule::can_attack(o);
}

int MORAK_UnitAIModule_Default::accepts_neutral_class(int c) const {
    return family_in(c, {2, 6, 7, 8, 12, 14, 17, 18, 45, 58, 59}) ? 0 : 1;
}

int MORAK_UnitAIModule_Default::process_notification(const VOK_Notification_Record& record, int32_t elapsed) {
    const VOK_Notification_Record r = record;
    // A result of -1 means the retreat rules did not deal with the notice, and it goes on to the
    // base.
    const int handled = retreat_rules(r, true);
    if (handled != -1) return handled;
    return UnitAIModule::process_notification(r, elapsed);
}

// ---- healers: class 54 ----

MORAK_UnitAIModule_Class54::MORAK_UnitAIModule_Class54(VOK_Static_Object* u, int32_t n)
    : MORAK_UnitAIModule(u, n, t44(), 1, 500) {}

// Picks the patient that is worth the walk, or returns -1. A limit of -1 switches the search off.
int32_t MORAK_UnitAIModule_Class54::special_target(int flag, float limit) {
    if (limit == -1.0f || !unit || !unit->owner) return -1;
    // The scan must come first, since the lists read below are the results it leaves in the shared
    // index.
    scan_area(unit->x, unit->y, 1);
    const VOK_Tile_Object_Index* index = scan_index(world());
    if (!index) return -1;
    const bool nature = unit->owner->number == 0;
    const int lists[] = {1, 2, 3, 4};
    // Player 0's healers look through four lists and the others through the first two. The lists
    // are taken in order, so a patient in an earlier one is chosen even if a later one holds
    // somebody worse hurt.
    const int list_count = nature ? 4 : 2;
    for (int li = 0; li < list_count; ++li) {
        const int list = lists[li];
        int32_t best = -1;
        float best_score = 0.0f;
        // The scan's entries are copied first: nothing below changes them, but they are shared.
        std::vector<std::pair<int32_t, int>> entries;
        for (int k = 0; k < index->result_counts[list]; ++k)
            entries.emplace_back(index->results[list][k].id, index->results[list][k].size);
        for (const auto& [id, distance] : entries) {
            const VOK_Static_Object* o = find_object(id);
            if (!o || o == unit || !o->master || !o->can_be_repaired_by(unit->owner->number)) continue;
            const auto* g = dynamic_cast<const MORAK_Combat_Object*>(o);
            // Someone who already has a healer at work is skipped, which spreads the healers over
            // the wounded.
            if (g && g->healers_working != 0) continue;
            const float d = static_cast<float>(distance);
            // The distance is capped by limit, by 5 when flag is not set, and by 2 for player 0.
            if (d > limit || (!flag && d > 5.0f) || (nature && d > 2.0f)) continue;
            // The score is the missing hit points less the distance. A unit with 30 of 50 points
            // at distance 4 scores 16, and one with 10 of 40 at distance 6 scores 24 and is
            // chosen.
            const float score = static_cast<float>(o->master->hit_points) - o->hit_points - d;
            if (best == -1 || score > best_score) best = id, best_score = score;
        }
        if (best != -1) return best;
    }
    return -1;
}

int MORAK_UnitAIModule_Class54::process_notification(const VOK_Notification_Record& record, int32_t elapsed) {
    const VOK_Notification_Record r = record;
    // A healing that cannot go on is dropped and reported to the player; no new patient is sought
    // here, as that is left to the idle search.
    if (r.code == ai_notice_failed || r.code == ai_notice_target_lost || r.code == ai_notice_no_path) {
        clear_target();
        end_activity(0);
        tell_player_record(r);
        return 2;
    }
    if (r.code == ai_notice_target_moved) {
        const VOK_Static_Object* t = find_object(target_id);
        // A patient that moved is kept while its tile has visibility 15. Otherwise it is dropped,
        // and the base still sees the notice.
        if (t && tile_visibility(static_cast<int>(t->x), static_cast<int>(t->y)) == 15) return 2;
        clear_target();
        end_activity(0);
        tell_player_record(r);
    }
    return UnitAIModule::process_notification(r, elapsed);
}

int MORAK_UnitAIModule_Class54::search_and_attack(int check, int extra) {
    if (!unit) return 5;
    scan_area(unit->x, unit->y, 1);
    // A human player's idle healer looks for patients within 5 and does nothing else.
    if (owner_is_human()) {
        const int32_t patient = special_target(1, 5.0f);
        if (patient == -1) return 5;
        heal(patient, 0);
        return 6;
    }
    // Other owners try the base search first, then healing, and last of all stepping back from a
    // threat.
    if (UnitAIModule::search_and_attack(check, extra) == 6) return 6;
    const VOK_Tile_Object_Index* index = scan_index(world());
    int n = 0;
    for (int l = 0; index && l < index_result_lists; ++l)
        n += index->result_counts[l];
    // The test for 0 comes first because it also protects the remainder from a zero divisor. With
    // 4 objects in view the remainder runs from 0 to 7, and 5, 6 and 7 lead to healing, so a
    // crowded area is not always answered the same way.
    if (n == 0 || VOK_Random::next() % (2 * n) > n) {
        const float sight = unit->master ? unit->master->line_of_sight : 0.0f;
        const int32_t patient = special_target(1, sight);
        if (patient != -1) {
            heal(patient, 0);
            return 6;
        }
    }
    int32_t d = 0;
    const int32_t threat = find_matching_object(-1, 2, -1, -1, -1, &d);
    // The healer backs away only when the threat is nearer than its own range: range 9 and
    // distance 6 leave 3, which is enough to flee.
    const float away = max_range() - static_cast<float>(d);
    if (threat != -1 && away > 0.0f) return flee_from(threat, max_range(), 1) == 1 ? 6 : 5;
    return 5;
}

// Under order 731, or for a computer player, the base think is skipped.
int MORAK_UnitAIModule_Class54::think() {
    if (order_code == 731 || owner_is_computer()) return 9;
    return UnitAIModule::think();
}

// ---- converters: classes 50 and 51 ----

MORAK_UnitAIModule_Class50::MORAK_UnitAIModule_Class50(VOK_Static_Object* u, int32_t n)
    : MORAK_UnitAIModule(u, n, t45(), 0, 500) {}

// A unit whose resource_type is 57 attacks nothing; otherwise the stance is asked before the base.
int MORAK_UnitAIModule_Class50::can_attack(const VOK_Static_Object* o) const {
    if (!unit || unit->resource_type == 57) return 0;
    if (!stance_allows(o, true)) return 0;
    return UnitAIModule::can_attack(o);
}

int MORAK_UnitAIModule_Class50::accepts_neutral_class(int c) const {
    return family_in(c, {2, 6, 7, 8, 12, 14, 17, 18, 45, 58}) ? 0 : 1;
}

// Tells whether the object may be chosen for conversion: special_target drops whatever gets 0
// here. The unit's own state is tested first, then the target's owner, its class and id, and last
// the attributes that open up further classes.
int MORAK_UnitAIModule_Class50::threatens(int32_t object, int force) const {
    if (!unit || !unit->owner) return 0;
    if (family_in_type_group_a(unit) || family_class_of(unit) == 51) return 0;
    // Below 100 the unit is not ready to pick a target; force waives this test but none of the
    // others.
    if (unit->resource_amount < 100.0f && !force) return 0;
    const VOK_Static_Object* o = find_object(object);
    // Objects of player 0 are refused along with those that have no owner.
    if (!o || !o->owner || o->owner->number <= 0 || !o->master) return 0;
    float faith = 0.0f;
    unit->owner->get_attribute(67, &faith);
    if (!(faith > 0.0f)) return 0;
    const int c = family_class_of(o), id = family_master_id(o);
    if (family_in(c, {1, 2, 3, 4, 5, 6, 8, 26, 44, 46, 51, 60, 62})) return 0;
    if (family_in(id, {4, 24, 50, 82, 104, 109, 199, 276, 977})) return 0;
    const auto* m = dynamic_cast<const MORAK_Master_Combat_Object*>(o->master);
    if (m && m->regenerates) return 0;
    const bool special = family_in_type_group_b(unit);
    // The value starts at 0, so an attribute that get_attribute does not fill in counts as not
    // held.
    auto attribute = [&](int index) {
        float v = 0.0f;
        unit->owner->get_attribute(index, &v);
        return v;
    };
    // Classes 50 and 64 need both a unit of group b and attribute 27; the classes in the next test
    // need group b and attribute 87. Anything not caught by the tests above is allowed.
    if (c == 50 || c == 64) return special && attribute(27) > 0.0f ? 1 : 0;
    if ((c >= 9 && c <= 18) || (c >= 32 && c <= 40) || family_in(c, {43, 45, 48, 53, 57, 59, 63}))
        return special && attribute(87) > 0.0f ? 1 : 0;
    return 1;
}

// Returns the id of the nearest combat object in the five scan lists whose reload time is not 0,
// or -1. It measures to the object's edge, not to its centre.
int32_t MORAK_UnitAIModule_Class50::sighting_value() const {
    if (!unit) return -1;
    int32_t best = -1;
    float best_d = 0.0f;
    for (int relation = 0; relation < 5; ++relation)
        for (int32_t id : scan_list(relation)) {
            const VOK_Static_Object* o = find_object(id);
            const auto* c = dynamic_cast<const VOK_Combat_Object*>(o);
            if (!c || !(c->get_reload_time() != 0.0f)) continue;
            const float d = edge_distance(unit->x, unit->y, o);
            if (best == -1 || d < best_d) best = id, best_d = d;
        }
    return best;
}

int32_t MORAK_UnitAIModule_Class50::special_target(int32_t* out_distance) {
    if (out_distance) *out_distance = 0;
    if (!unit) return -1;
    scan_area(unit->x, unit->y, 1);
    const VOK_Tile_Object_Index* index = scan_index(world());
    if (!index) return -1;
    // The entries are copied out of the shared index before threatens and the other calls run on
    // them.
    std::vector<std::pair<int32_t, int>> entries;
    for (int k = 0; k < index->result_counts[4]; ++k)
        entries.emplace_back(index->results[4][k].id, index->results[4][k].size);
    int32_t best = -1;
    float best_value = 0.0f;
    int best_distance = 0;
    for (const auto& [id, distance] : entries) {
        const VOK_Static_Object* o = find_object(id);
        if (!o || o->state > 2 || !o->master || !threatens(id, 0)) continue;
        // The value is the master's full hit points per unit of distance, so 100 points at
        // distance 5 give 20. Distance 0 is raised to 1 to avoid dividing by zero. Class 47 counts
        // as 4 farther away: with 100 points at distance 6 it is worth 10 instead of about 16.7.
        const float d = static_cast<float>(std::max(distance, 1)) + (family_class_of(o) == 47 ? 4.0f : 0.0f);
        const float value = static_cast<float>(o->master->hit_points) / d;
        if (best == -1 || value > best_value) best = id, best_value = value, best_distance = distance;
    }
    if (out_distance) *out_distance = best_distance;
    return best;
}

int MORAK_UnitAIModule_Class50::process_notification(const VOK_Notification_Record& record, int32_t elapsed) {
    const VOK_Notification_Record r = record;
    if (r.code == ai_notice_failed || r.code == ai_notice_target_lost || r.code == ai_notice_no_path) {
        const bool converting = activity == ai_activity_convert;
        // A computer player's converter goes straight to the next target and returns 3 if the
        // conversion was accepted. Otherwise the old target is cleared and the player told, as for
        // the other owners.
        if (owner_is_computer() && converting) {
            int32_t d = 0;
            const int32_t next = special_target(&d);
            if (next != -1 && convert(next, 1) == 1) return 3;
        }
        clear_target();
        end_activity(owner_is_human() && converting ? 1 : 0);
        tell_player_record(r);
        return 2;
    }
    if (r.code == ai_notice_target_moved) {
        const VOK_Static_Object* t = find_object(target_id);
        // A target still on a tile of visibility 15 is not given up. One that is lost to view is
        // dropped, and the notice goes on to the base without passing the retreat rules.
        if (t && tile_visibility(static_cast<int>(t->x), static_cast<int>(t->y)) == 15) return 2;
        clear_target();
        end_activity(0);
        tell_player_record(r);
        return UnitAIModule::process_notification(r, elapsed);
    }
    const int handled = retreat_rules(r, true);
    if (handled != -1) return handled;
    return UnitAIModule::process_notification(r, elapsed);
}

int MORAK_UnitAIModule_Class50::search_and_attack(int check, int extra) {
    // Class 51 does not search on its own.
    if (!unit || family_class_of(unit) == 51) return 5;
    scan_area(unit->x, unit->y, 1);
    if (owner_is_human()) return idle_search(check, extra);
    // Interrupted work comes before a new conversion, and a conversion before the base attack
    // search. The 8 from resume_work is reported as 6, the value used here for having found
    // something to do.
    if (resume_work() == 8) return 6;
    int32_t d = 0;
    const int32_t best = special_target(&d);
    if (best != -1 && convert(best, 0) == 1) {
        self_targeted = 0;
        return 6;
    }
    return UnitAIModule::search_and_attack(check, extra);
}

// ---- towers and shooting buildings: class 9 ----

MORAK_UnitAIModule_Class9::MORAK_UnitAIModule_Class9(VOK_Static_Object* u, int32_t n)
    : MORAK_UnitAIModule(u, n, t44(), 0, 1000) {}

// The refusals come first: a unit of player 0, a unit in state 1 or below, and placeholders are
// ruled out before the target's class can speak for it.
int MORAK_UnitAIModule_Class9::can_attack(const VOK_Static_Object* o) const {
    if (!o || !unit) return 0;
    if (unit->owner && unit->owner->number == 0) return 0;
    const int oc = family_class_of(o);
    if (oc == 21 || oc == 28 || o->is_placeholder() || family_master_id(o) == 50 || unit->state <= 1)
        return 0;
    // Of player 0's objects, classes 4, 5 and 60 remain possible targets.
    if (o->owner && o->owner->number == 0 && oc != 4 && oc != 5 && oc != 60) return 0;
    // A unit of another class using this module accepts class 5 without asking the base; class 9
    // itself goes on to the base rules.
    if (oc == 5 && family_class_of(unit) != 9) return 1;
    return UnitAIModule::can_attack(o);
}

int MORAK_UnitAIModule_Class9::accepts_neutral_class(int c) const {
    return family_in(c, {2, 6, 7, 8, 12, 14, 17, 18, 45, 58, 59}) ? 0 : 1;
}

int MORAK_UnitAIModule_Class9::process_notification(const VOK_Notification_Record& record, int32_t elapsed) {
    const VOK_Notification_Record r = record;
    if (r.code == ai_notice_damaged) {
        if (r.value2 <= 0) {
            tell_player(self_id(), self_id(), ai_notice_killed, r.from, 0, 0);
            end_notifications(elapsed);
            return 4;
        }
        // The owners of the objects inside are told only if the building survives the blow. The
        // notice then still goes to the base for the usual reaction.
        family_tell_content_owners(unit, r.from);
    }
    return UnitAIModule::process_notification(r, elapsed);
}

// ---- soldiers and siege: class 11 ----

namespace {

// A computer player's units start with stance 0, and so do classes 34 and 36 for everyone; the
// rest start with 1.
uint8_t family_soldier_stance(const VOK_Static_Object* u) {
    if (family_computer_owner(u)) return 0;
    const int c = family_class_of(u);
    return c == 34 || c == 36 ? 0 : 1;
}

} // namespace

MORAK_UnitAIModule_Class11::MORAK_UnitAIModule_Class11(VOK_Static_Object* u, int32_t n)
    : MORAK_UnitAIModule(u, n, t44(), family_soldier_stance(u), 1000) {}

int MORAK_UnitAIModule_Class11::can_attack(const VOK_Static_Object* o) const {
    if (!o || !unit) return 0;
    if (!stance_allows(o, false)) return 0;
    const int uc = family_class_of(unit), oc = family_class_of(o);
    if (unit->owner && unit->owner->number == 0) return 0;
    if (o->is_placeholder() || unit->state <= 1) return 0;
    // Class 34 attacks on its own only for a computer player.
    if (uc == 34 && !family_computer_owner(unit)) return 0;
    const int head = family_head_action_type(unit);
    if (head == 124 || head == 125) return 0;
    // Classes 34 and 36 are held to the listed classes and must pass the base rules as well. Class
    // 35 has a similar list, but there the list alone decides and the base is not asked.
    if (uc == 34 || uc == 36)
        return family_in(oc, {6, 7, 8, 9, 10, 18, 34, 36}) ? UnitAIModule::can_attack(o) : 0;
    if (uc == 35) return family_in(oc, {6, 7, 8, 9, 10, 18}) ? 1 : 0;
    return UnitAIModule::can_attack(o);
}

int MORAK_UnitAIModule_Class11::accepts_neutral_class(int c) const {
    return family_in(c, {2, 6, 7, 8, 12, 14, 17, 18, 58, 59}) ? 0 : 1;
}

// A unit whose action has a target does not run from it, and class 36 does not flee at all. Both
// return 0, as if nothing had been started.
int MORAK_UnitAIModule_Class11::flee(int force, int32_t object) {
    const auto* acting = dynamic_cast<const VOK_Action_Object*>(unit);
    if ((acting && acting->get_action_target()) || family_class_of(unit) == 36) return 0;
    return UnitAIModule::flee(force, object);
}

void MORAK_UnitAIModule_Class11::set_stance(uint8_t new_stance) {
    const int c = family_class_of(unit);
    // Classes 34 and 36 silently keep their present stance when 1 or 2 is asked for.
    if ((c == 34 || c == 36) && (new_stance == 1 || new_stance == 2)) return;
    UnitAIModule::set_stance(new_stance);
}

int MORAK_UnitAIModule_Class11::process_notification(const VOK_Notification_Record& record, int32_t elapsed) {
    const VOK_Notification_Record r = record;
    // A computer player's class 34 unit is dealt with before the retreat rules: it drops what it
    // is doing and flees. If the attacker is no longer to be found there is nothing to flee from,
    // and 2 is returned.
    if (r.code == ai_notice_damaged && owner_is_computer() && family_class_of(unit) == 34) {
        notify_formation(r);
        if (r.value2 < 1) {
            tell_player(self_id(), self_id(), ai_notice_killed, r.from, 0, 0);
            end_notifications(elapsed);
            return 4;
        }
        if (!find_object(r.from)) return 2;
        end_activity(1);
        flee(1, -1);
        return 3;
    }
    const int handled = retreat_rules(r, false);
    if (handled != -1) return handled;
    return UnitAIModule::process_notification(r, elapsed);
}

// ---- buildings that do not shoot: class 6 ----

MORAK_UnitAIModule_Class6::MORAK_UnitAIModule_Class6(VOK_Static_Object* u, int32_t n)
    : MORAK_UnitAIModule(u, n, t54(), 0, 3000) {}

// The base is not called for any notice. Death gives 4 and everything else 2, so an attack changes
// the records and warns the players but starts no activity.
int MORAK_UnitAIModule_Class6::process_notification(const VOK_Notification_Record& record, int32_t elapsed) {
    const VOK_Notification_Record r = record;
    const int32_t self = self_id();
    switch (r.code) {
    case ai_notice_damaged: {
        if (r.value2 < 1) {
            tell_player(self, self, ai_notice_killed, r.from, 0, 0);
            end_notifications(elapsed);
            return 4;
        }
        tell_player(self, self, ai_notice_under_attack, r.from, 0, 0);
        family_tell_content_owners(unit, r.from);
        const VOK_Static_Object* a = find_object(r.from);
        // Help is asked for once per pursuer, while it is not yet on the list; remember_attacker
        // therefore has to come after this test.
        if (!pursuers.contains(r.from) && r.from != target_id && unit && unit->owner &&
            !unit->owner->is_computer_player() && a)
            request_help(r.from);
        remember_attacker(r.from);
        return 2;
    }
    case ai_notice_targeted:
        remember_attacker(r.from);
        return 2;
    case ai_notice_pursuer_gave_up:
        // Once removed, the same object counts as a new attacker if it strikes again, and help is
        // requested anew.
        pursuers.remove(r.from);
        return 2;
    default:
        return 2;
    }
}

// ---- objects that join their neighbour: classes 21 and 28 ----

MORAK_UnitAIModule_Class21::MORAK_UnitAIModule_Class21(VOK_Static_Object* u, int32_t n)
    : MORAK_UnitAIModule(u, n, t30(), 0, 5000) {}

// Hands the object over to the owner of the nearest object, provided the scan saw no more than one
// owner. With two owners nearby the object stays as it is, so it does not change sides while they
// dispute the place.
int MORAK_UnitAIModule_Class21::search_and_attack(int, int) {
    if (!unit) return 5;
    int32_t d = 0;
    const int32_t nearest = find_matching_object(-1, -1, -1, -1, -1, &d);
    if (nearest == -1 || scan_owner_count() > 1) return 5;
    VOK_Static_Object* o = find_object(nearest);
    // A neighbour without an owner, or with the same owner, brings no change and gives 5.
    if (!o || !o->owner || o->owner == unit->owner) return 5;
    unit->change_owner(o->owner);
    return 6;
}

// The search runs on each think, not only when idle. After a change of owner the old target and
// activity no longer apply, so they are cleared, and 10 is returned instead of 9.
int MORAK_UnitAIModule_Class21::think() {
    if (search_and_attack(1, 1) != 6) return 9;
    clear_target();
    end_activity(1);
    think_time = 0;
    return 10;
}

int MORAK_UnitAIModule_Class21::process_notification(const VOK_Notification_Record& record, int32_t) {
    const VOK_Notification_Record r = record;
    const int c = r.code;
    if (c >= 505 && c <= 507) {
        // An order is matched to its activity by a fixed offset of 100, so order 713 belongs to
        // activity 613. Without an order the notice itself must name the current activity. A
        // notice that fits neither is swallowed with 2.
        const bool clear = order_code != -1 ? order_code == activity + 100 : r.value1 == activity;
        if (clear) finish(r);
        return 2;
    }
    if (c == ai_notice_target_moved) {
        const VOK_Static_Object* t = find_object(target_id);
        // A target on a tile of visibility 15 is kept although it has moved.
        if (t && tile_visibility(static_cast<int>(t->x), static_cast<int>(t->y)) == 15) return 2;
        const bool clear = order_code != -1 ? order_code == activity + 100 : r.value1 == activity;
        if (clear) finish(r);
        return 2;
    }
    if (c == ai_notice_targeted) {
        remember_attacker(r.from);
        return 2;
    }
    // These codes are answered with 2 and leave the state alone. Any code not handled by this
    // point ends the current activity through finish, so a new code that should have no effect
    // must be added here.
    if (family_in(c, {500, 502, 503, 504, 509, 510, 511, 512, 514, 515, 523, 527, 632, 699}) ||
        (c >= 601 && c <= 610) || (c >= 613 && c <= 617))
        return 2;
    finish(r);
    return 2;
}
