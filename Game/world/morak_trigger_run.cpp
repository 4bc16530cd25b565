// What the triggers do in a world: gathering a condition's objects and an effect's targets, the 23
// conditions and the 38 effects.
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/research_list.h"
#include "Engine/map/map.h"
#include "Engine/objects/action_object.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/player.h"
#include "Game/units/morak_objects.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_trigger.h"
#include "Game/world/morak_world.h"
#include "Platform/paths.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Texts the triggers pass on (chat lines, instructions, names) stay below what a saved game reads
// back.
constexpr size_t max_passed_text = 1023;

// The limit counts bytes without the terminating NUL: a text of 2000 bytes comes back as its first
// 1022, which with the NUL make 1023.
std::string cut_passed_text(std::string t) {
    if (t.size() > max_passed_text - 1) t.resize(max_passed_text - 1);
    return t;
}

// Tile steps tried around a blocked creation spot: the 5 by 5 block without its centre, 24
// entries. The order is the search order: the four side neighbours, the four diagonal ones, then
// the outer ring, so a nearer tile wins.
constexpr int create_offsets[24][2] = {{-1, 0}, {0, -1}, {1, 0},   {0, 1},   {-1, -1}, {1, -1},
                                       {-1, 1}, {1, 1},  {-2, -1}, {2, -1},  {-2, 0},  {2, 0},
                                       {-2, 1}, {2, 1},  {0, -2},  {-1, -2}, {1, -2},  {-2, -2},
                                       {2, -2}, {0, 2},  {-1, 2},  {1, 2},   {-2, 2},  {2, 2}};

// Without a map the size is 0, so the range tests in the gathering refuse every coordinate from 0
// up instead of reading a missing map.
int map_width_of(const MORAK_World* w) {
    return w->map ? w->map->width : 0;
}
int map_height_of(const MORAK_World* w) {
    return w->map ? w->map->height : 0;
}

// The tile an object stands on, its container's when it is inside one.
void placed_tile(const VOK_Static_Object* o, int* tx, int* ty) {
    const VOK_Static_Object* at = o;
    // Climbs from container to container for nested contents, at most 8 levels, so even a
    // container chain that closes on itself ends the loop.
    for (int depth = 0; at->get_container() && depth < 8; ++depth)
        at = at->get_container();
    *tx = static_cast<int>(at->x);
    *ty = static_cast<int>(at->y);
}

// Both corners belong to the area: 5,5 to 5,5 is the single tile 5,5. The corners must come in
// ascending order, since a swapped pair contains no tile.
bool tile_in_area(int x, int y, int x0, int y0, int x1, int y1) {
    return x0 <= x && x <= x1 && y0 <= y && y <= y1;
}

// The player's objects of both lists in the state, by the filters, in the area when x0 >= 0.
void collect_matching(const VOK_Player* p, int master, int object_class, int group, int state, int x0, int y0,
                      int x1, int y1, int owner_area, std::vector<VOK_Static_Object*>* out) {
    // Both lists add to the same vector, the ordinary objects ahead of the dormant ones. Either
    // list may be absent.
    for (const VOK_Object_List* list : {p->objects.get(), p->dormant_objects.get()})
        if (list) list->find_objects(master, object_class, state, x0, y0, x1, y1, group, out, owner_area);
}

// An amount of 0 asks for none at all, a positive one for at least that many, and a negative one,
// unset included, never holds. With amount 3 a count of 5 holds and 2 does not; with amount 0 only
// a count of 0 holds.
int count_rule(int count, int amount) {
    if (amount == 0) return count == 0 ? 1 : 0;
    if (amount > 0) return count >= amount ? 1 : 0;
    return 0;
}

// Also false for a missing player or one without research state, so callers may follow a true
// answer with get_research_state() and use it without a null test.
bool valid_research(VOK_Player* p, int id) {
    VOK_Player_Research* r = p ? p->get_research_state() : nullptr;
    return r && r->get_entry(id) != nullptr;
}

// An unset index (-1) is refused here too, whatever the parameter-use table says about it.
bool valid_attribute(const VOK_Player* p, int index) {
    return p && index >= 0 && static_cast<size_t>(index) < p->attributes.size();
}

} // namespace

// ---- conditions ----

bool MORAK_Trigger_Condition::gather_objects(const MORAK_World* world, VOK_Static_Object** object_out,
                                             VOK_Static_Object** other_out, VOK_Player** player_out) {
    // Type 0, the value a new condition starts with, is refused as well, so a condition must be
    // given a type before it can hold.
    if (type <= 0 || type >= type_count) return false;
    VOK_Static_Object *a = nullptr, *b = nullptr;
    VOK_Player* p = nullptr;
    for (int i = 0; i < parameter_count; ++i) {
        const int use = use_of(i);
        if (!use) {
            // The gathering writes to the condition: values left from an earlier type are wiped.
            // evaluate() reads the filters and the area without asking the table, so a stale
            // object type or area would otherwise narrow its count.
            parameters[i] = -1;
            continue;
        }
        const int32_t v = parameters[i];
        if (v == -1) {
            // This test comes before the world test below, so a missing required parameter fails
            // even when there is no world to look things up in.
            if (use == 1) return false;
            continue;
        }
        if (!world) continue;
        switch (i) {
        case object:
        case other_object: {
            VOK_Static_Object* o = world->get_object(v);
            // Type 6 holds when its object is gone, so for it a failed lookup is a valid outcome
            // and leaves a null pointer. For the other types a missing object makes the condition
            // invalid.
            if (!o && type != 6) return false;
            (i == object ? a : b) = o;
            break;
        }
        case player:
            if (v < 0 || v >= world->player_count()) return false;
            p = world->get_player(v);
            if (!p) return false;
            break;
        case area_x0:
        case area_x1:
            if (v >= map_width_of(world)) return false;
            break;
        case area_y0:
        case area_y1:
            if (v >= map_height_of(world)) return false;
            break;
        case ai_signal:
            if (v < 0 || v >= MORAK_AI_Shared_State::table_size) return false;
            break;
        default:
            break;
        }
    }
    // These tests wait until the loop is done because the attribute index (1) is visited before
    // the player (5), when p is still null.
    if (world) {
        // Indices into the player's tables must lie in them.
        if (type == 8 && !valid_attribute(p, parameters[attribute])) return false;
        if ((type == 9 || type == 17) && !valid_research(p, parameters[research])) return false;
    }
    *object_out = a;
    *other_out = b;
    *player_out = p;
    // The outputs are written only on success; after false the caller's pointers are as they were.
    // On success a pointer is still null when its parameter is unused or left unset.
    return true;
}

// Gathers anew on each call, so the pointers are fresh and changes in the world since the last
// check are seen. The case labels are the condition types, and each relies on the gathering for
// the parameters its type requires.
int MORAK_Trigger_Condition::evaluate(int32_t trigger_timer, MORAK_World* world) {
    VOK_Static_Object *a = nullptr, *b = nullptr;
    VOK_Player* p = nullptr;
    // A failed gathering counts as "can never hold", not "not yet": a condition on an object that
    // no longer exists answers 2, apart from type 6.
    if (!world || !gather_objects(world, &a, &b, &p)) return 2;
    MORAK_Trigger_Host& host = system_->host();
    const bool multiplayer = host.is_multiplayer() != 0;
    const int32_t* q = parameters;
    // Counts the player's objects that pass the type, class and group filters. Without the area
    // flag x0 goes in as -1, which switches the area test off whatever the other corners hold.
    auto count = [&](int state, bool area, int owner_area) {
        std::vector<VOK_Static_Object*> found;
        collect_matching(p, q[object_type], q[object_class], q[object_group], state, area ? q[area_x0] : -1,
                         q[area_y0], q[area_x1], q[area_y1], owner_area, &found);
        return static_cast<int>(found.size());
    };
    switch (type) {
    case 1: {
        // Positions are cut to whole tiles before the test: an object at x 10.9 stands on tile 10
        // and is still inside an area ending at x1 = 10.
        const int x = static_cast<int>(a->x), y = static_cast<int>(a->y);
        return tile_in_area(x, y, q[area_x0], q[area_y0], q[area_x1], q[area_y1]) ? 1 : 0;
    }
    case 2: {
        if (!a->master || !b->master) return 0;
        // The reach is a square, not a circle, built from both x sizes plus 2. Sizes 1 and 2 give
        // r = 5; the differences are cut toward zero, so a distance of 5.9 along an axis still
        // counts as 5 and holds.
        const int r = static_cast<int>(a->master->size_x + b->master->size_x) + 2;
        const int dx = static_cast<int>(a->x - b->x), dy = static_cast<int>(a->y - b->y);
        return dx >= -r && dx <= r && dy >= -r && dy <= r ? 1 : 0;
    }
    case 3:
        return count_rule(count(2, false, 0), q[amount]);
    case 4:
        // An upper limit, unlike the count rule of type 3: amount 3 holds for 0 to 3 objects.
        return count(2, false, 0) <= q[amount] ? 1 : 0;
    case 5:
        return count_rule(count(2, q[area_x0] >= 0, 0), q[amount]);
    case 6:
        return a ? 0 : 1;
    case 7:
        return a->owner == p ? 1 : 0;
    case 8: {
        // The comparison is made in float, so an attribute of 99.5 does not yet reach an amount of
        // 100.
        float v = 0.0f;
        p->get_attribute(q[attribute], &v);
        return v >= static_cast<float>(q[amount]) ? 1 : 0;
    }
    case 9:
        return p->get_research_state()->get_state(q[research]) == 3 ? 1 : 0;
    case 10:
        return trigger_timer >= q[timer] ? 1 : 0;
    case 11:
        // This depends on what one seat has selected. Every machine runs the triggers, so in
        // multiplayer such a condition would hold on one and not on another; it therefore answers
        // 0 there, as do the other conditions tied to the local screen.
        return !multiplayer && host.is_selected(a) ? 1 : 0;
    case 12:
        return !multiplayer && world->ai_shared.get_signal(q[ai_signal]) != 0 ? 1 : 0;
    case 13:
        return p->game_status == 2 ? 1 : 0;
    case 14: {
        const auto* acting = dynamic_cast<const VOK_Action_Object*>(a);
        return acting && acting->get_action_target() ? 1 : 0;
    }
    case 15:
    case 16: {
        if (multiplayer) return 0;
        const int shown = host.is_object_on_screen(a->id);
        // Without a main view neither type holds; otherwise type 16, the negated one, would take
        // the missing view for an object off screen.
        if (shown < 0) return 0;
        // Type 15 wants the object drawn, type 16 not drawn: with shown 0 the comparison is false
        // == false for type 16, which holds, and true == false for type 15, which does not.
        return (type == 15) == (shown != 0) ? 1 : 0;
    }
    case 17:
        return p->get_research_state()->get_state(q[research]) == 2 ? 1 : 0;
    case 18:
        // The first half keeps an empty container from holding when the amount is 0 or unset.
        return a->get_contents_count() > 0 && a->get_contents_count() >= q[amount] ? 1 : 0;
    case 19:
        return world->get_difficulty() >= q[amount] ? 1 : 0;
    case 20:
        // The same upper limit as type 4, but counting objects in state 0 instead of state 2.
        return count(0, false, 0) <= q[amount] ? 1 : 0;
    case 21: {
        if (multiplayer) return 0;
        // The player's selected objects that are alive, its own and of the type and class asked.
        std::vector<const VOK_Static_Object*> picked;
        // Bounded by the array size as well as the stored count, so a count that is too large
        // cannot read past the selection.
        for (int k = 0; k < p->selection_count && k < VOK_Player::max_selection; ++k) {
            const VOK_Static_Object* o = p->selection[k];
            if (!o || o->state != 2 || o->owner != p) continue;
            if (q[object_type] >= 0 && o->get_master_id() != q[object_type]) continue;
            if (q[object_class] >= 0 && o->get_object_class() != q[object_class]) continue;
            picked.push_back(o);
        }
        // The whole selection must reach the amount before the area matters, and an empty one
        // never holds. Amount 0 therefore means that something is selected but none of it is in
        // the area, not that nothing is selected.
        if (picked.empty() || static_cast<int>(picked.size()) < q[amount]) return 0;
        int n = 0;
        for (const VOK_Static_Object* o : picked) {
            int tx = 0, ty = 0;
            placed_tile(o, &tx, &ty);
            // Selected objects inside a container count at the container's tile. Without an area
            // each one counts.
            if (q[area_x0] < 0 || tile_in_area(tx, ty, q[area_x0], q[area_y0], q[area_x1], q[area_y1])) ++n;
        }
        return count_rule(n, q[amount]);
    }
    case 22:
        // Differs from type 5 only in the last argument, the owner_area flag handed to the list
        // search.
        return count_rule(count(2, q[area_x0] >= 0, 1), q[amount]);
    case 23:
        return !multiplayer && host.resource_indicator_count() > 0 ? 1 : 0;
    default:
        return 2;
    }
}

// ---- effects ----

bool MORAK_Trigger_Effect::gather_targets(const MORAK_World* world, Targets* out) {
    // As with conditions, type 0 is refused, so an effect without a type does nothing when
    // executed.
    if (type <= 0 || type >= type_count) return false;
    Targets t;
    for (int i = 0; i < parameter_count; ++i) {
        const int use = use_of(i);
        if (!use) {
            parameters[i] = -1;
            // Text, sound and object list go together with the parameter that stands for them.
            // Gathering after a change of type thus discards them for good, also when it is only a
            // validity check.
            if (i == string_table_id) text.reset();
            if (i == sound_resource_id) sound.reset();
            if (i == object_count) object_ids.clear();
            continue;
        }
        const int32_t v = parameters[i];
        if (v == -1) {
            // A string or sound may be given directly instead of by id: a required id may stay -1
            // as long as the text or the name is present.
            const bool present = (i == string_table_id && text) || (i == sound_resource_id && sound);
            if (!present && use == 1) return false;
            continue;
        }
        if (!world) continue;
        switch (i) {
        case object_count:
            // The parameter only tells that a list exists; the ids themselves come from
            // object_ids. Ids that no longer resolve are skipped, and the effect fails only when
            // none is left: of 10, 20 and 30 with 20 gone, two targets remain in their order.
            if (v > 0) {
                bool any = false;
                for (int32_t id : object_ids)
                    if (VOK_Static_Object* o = world->get_object(id)) {
                        t.objects.push_back(o);
                        any = true;
                    }
                if (!any) return false;
            }
            break;
        case location_object:
            t.location = world->get_object(v);
            if (!t.location) return false;
            break;
        case source_player:
        case target_player: {
            if (v < 0 || v >= world->player_count()) return false;
            VOK_Player* p = world->get_player(v);
            if (!p) return false;
            (i == source_player ? t.source : t.target) = p;
            break;
        }
        case location_x:
            // Valid tiles run from 0 to the width less one, so on a map 120 wide 119 passes and
            // 120 is refused.
            if (v < 0 || v >= map_width_of(world)) return false;
            break;
        case location_y:
            if (v < 0 || v >= map_height_of(world)) return false;
            break;
        case ai_event:
            if (v < 0 || v >= MORAK_AI_Shared_State::table_size) return false;
            break;
        default:
            break;
        }
    }
    // Tested after the loop because the attribute (2) and object type (6) are visited before the
    // source player (7) is known.
    if (world) {
        // Indices into the source player's tables must lie in them.
        if (type == 5 && !valid_attribute(t.source, parameters[attribute])) return false;
        if ((type == 2 || type == 32 || type == 33) && !valid_research(t.source, parameters[research]))
            return false;
        if ((type == 11 || type == 25 || type == 34 || type == 35) &&
            (!t.source || !t.source->get_master_type(parameters[object_type])))
            return false;
        // Without listed objects the filters and area choose among the source player's objects in
        // state 2. Finding none is no failure: the effect is still valid and its loops simply have
        // nothing to act on.
        if (use_of(object_count) && t.objects.empty() && t.source) {
            collect_matching(t.source, parameters[object_type], parameters[object_class],
                             parameters[object_group], 2, parameters[area_x0], parameters[area_y0],
                             parameters[area_x1], parameters[area_y1], 0, &t.objects);
        }
    }
    // Only a complete result reaches the caller; every refusal above leaves *out untouched. A null
    // out serves callers that want just the validity.
    if (out) *out = std::move(t);
    return true;
}

// Tries the exact spot and, when search is set, the offsets around it. If no spot is free nothing
// is created and nobody is told.
void MORAK_Trigger_Effect::create_object(MORAK_World* world, const Targets& t, bool search) {
    VOK_Player* p = t.source;
    VOK_Master_Static_Object* m = p->get_master_type(parameters[object_type]);
    if (!m) return;
    // Sizes of exactly 1 or 2 are placed on the tile's corner, others on its middle: at tile 10 a
    // size of 1 gives x = 10.0 and a size of 0.5 gives 10.5. Each axis is decided by itself.
    const float dx = m->size_x != 1.0f && m->size_x != 2.0f ? 0.5f : 0.0f;
    const float dy = m->size_y != 1.0f && m->size_y != 2.0f ? 0.5f : 0.0f;
    const int tx = parameters[location_x], ty = parameters[location_y];
    auto free_at = [&](float px, float py) {
        // can_place answers 0 when the spot is free. The blocker is only there to receive an
        // output and is not used.
        int32_t blocker = -1;
        return m->can_place(p, px, py, &blocker, 0, 1, 0, 0, 1, 1, nullptr, 0) == 0;
    };
    float px = static_cast<float>(tx) + dx, py = static_cast<float>(ty) + dy;
    if (free_at(px, py)) {
        p->make_object(parameters[object_type], px, py, 0.0f, search ? 1 : 0);
        return;
    }
    if (!search) return;
    // The half-tile shift stays the same for every try, since it depends on the type's size and
    // not on the tile.
    for (const auto& o : create_offsets) {
        px = static_cast<float>(tx + o[0]) + dx;
        py = static_cast<float>(ty + o[1]) + dy;
        if (free_at(px, py)) {
            p->make_object(parameters[object_type], px, py, 0.0f, 1);
            return;
        }
    }
    (void)world;
}

// Gathers the targets anew each time, so objects that have gone since the last run drop out, and
// does nothing when that fails. The case labels are the effect types, and effects on objects walk
// t.objects in gathered order.
void MORAK_Trigger_Effect::execute(MORAK_World* world) {
    Targets t;
    if (!world || !gather_targets(world, &t)) return;
    MORAK_Trigger_Host& host = system_->host();
    const int32_t* q = parameters;
    // Messages and scenario sounds of types 3 and 4 are for the source player alone; this keeps
    // them from the other players' machines.
    const bool viewing = t.source && t.source->number == host.viewing_player();
    auto the_text = [&]() -> std::string {
        // A string id takes precedence over the effect's own text, even when the id resolves to an
        // empty string. With neither, the result is empty.
        if (q[string_table_id] >= 0) return cut_passed_text(host.get_string(q[string_table_id]));
        return text ? cut_passed_text(*text) : std::string();
    };
    // Sound names reach the sound folder only when bare.
    auto bare_sound = [&]() -> const char* {
        // Null for a missing, empty or non-bare name. The chat and sound effects then stay silent,
        // while type 20 passes the null on with its instruction.
        return sound && !sound->empty() && plat_is_bare_name(sound->c_str()) ? sound->c_str() : nullptr;
    };
    // Shared by types 22 and 29: both end the current activity, and only type 22 also sets stance
    // 2. Objects without a unit AI are passed over.
    auto units_with_ai = [&](bool stand) {
        for (VOK_Static_Object* o : t.objects) {
            if (!o || o->type_code == 60) continue;
            if (UnitAIModule* ai = o->get_unit_ai()) {
                ai->end_activity(1);
                if (stand) ai->set_stance(2);
            }
        }
    };
    switch (type) {
    case 1:
        // Every machine runs the triggers: only the one that speaks for the source player sends its
        // diplomacy command, which then changes the stance on every machine on the command's turn.
        if (t.source && t.target && host.speaks_for(t.source->number)) {
            // The qualifier is needed: inside its own initialiser the plain name would mean the
            // new local variable, not the parameter index. Values other than 0, 1 and 3 send no
            // command.
            const int stance = q[this->stance];
            if (stance == 0 || stance == 1 || stance == 3)
                if (auto* mp = dynamic_cast<MORAK_Player*>(t.source))
                    mp->command_set_diplomacy(t.target->number, stance);
        }
        break;
    case 2:
        if (VOK_Player_Research* r = t.source->get_research_state()) r->complete(q[research]);
        break;
    case 3:
        if (!viewing) break;
        {
            const std::string s = the_text();
            host.add_chat_message(s.c_str());
        }
        if (const char* name = bare_sound()) host.play_scenario_sound(name);
        break;
    case 4:
        if (!viewing) break;
        if (const char* name = bare_sound()) host.play_scenario_sound(name);
        break;
    case 5:
        if (auto* giver = dynamic_cast<MORAK_Player*>(t.source); giver && t.target)
            giver->give_tribute(t.target->number, q[attribute], static_cast<float>(q[amount]));
        break;
    case 6:
    case 7:
        for (VOK_Static_Object* o : t.objects)
            if (auto* b = dynamic_cast<MORAK_Building_Object*>(o)) b->set_locked(type == 7 ? 1 : 0);
        break;
    case 8:
    case 9:
        // The parameter is a position in storage order, and a position without a trigger is
        // ignored. Type 8 sets state 1, type 9 state 0.
        if (MORAK_Trigger* other = system_->get_trigger(q[trigger])) other->set_state(type == 8 ? 1 : 0);
        break;
    case 10:
        if (auto* mp = dynamic_cast<MORAK_Player*>(t.source)) mp->mark_ai_flag(q[ai_event]);
        break;
    case 11:
    case 25:
        // Type 11 may move to a nearby tile when the spot is blocked; type 25 creates on the exact
        // spot or not at all.
        create_object(world, t, type == 11);
        break;
    case 12:
        for (VOK_Static_Object* o : t.objects)
            if (o && o->type_code != 60)
                if (auto* acting = dynamic_cast<VOK_Action_Object*>(o))
                    acting->order_to(t.location, static_cast<float>(q[location_x]),
                                     static_cast<float>(q[location_y]), 0.0f, 0.0f);
        break;
    case 13:
        t.source->win();
        break;
    case 14:
        // Objects whose state is already above 2 are left alone, so a looping trigger does not
        // start their dying over again. Type 15 keeps the same limit for kill().
        for (VOK_Static_Object* o : t.objects)
            if (o && o->state <= 2) o->start_dying();
        break;
    case 15:
        for (VOK_Static_Object* o : t.objects)
            if (o && o->state <= 2) o->kill();
        break;
    case 16:
        t.source->set_target_view(static_cast<float>(q[location_x]), static_cast<float>(q[location_y]));
        break;
    case 17:
        for (VOK_Static_Object* o : t.objects) {
            if (!o) continue;
            if (o->type_code == 80) {
                // The building puts its contents out through its exits from the last, up to the
                // first that finds no room.
                auto* b = dynamic_cast<MORAK_Building_Object*>(o);
                // Counting down keeps the remaining indices valid while units leave the container.
                // The cast result is part of the loop condition, so an object that is no such
                // building is skipped.
                for (int k = o->get_contents_count() - 1; b && k >= 0; --k) {
                    VOK_Static_Object* c = o->content_at(k);
                    if (c && !b->place_produced_unit(c, -1.0f, -1.0f)) break;
                }
            } else if (o->type_code == 70 && o->get_contents_count() > 0 && o->owner) {
                o->clear_id_list();
                o->owner->do_unit_ai_order(o->owner->number, o->id, 721, o->id, o->owner->number,
                                           static_cast<float>(q[location_x]),
                                           static_cast<float>(q[location_y]), 0.0f, 1.0f, 1, 0, 100);
            }
        }
        break;
    case 18:
        for (VOK_Static_Object* o : t.objects) {
            // Objects the target already owns are skipped, so a repeated run neither changes them
            // nor plays the sound again.
            if (!o || !t.target || o->owner == t.target) continue;
            o->change_owner(t.target);
            // Sound and flash belong to the new owner's machine. Parts with an annex parent change
            // hands too but give no signal of their own.
            if (t.target->number == host.viewing_player() && !o->annex_parent) {
                host.play_interface_sound(38);
                host.flash_object(o->id, 1500);
            }
        }
        break;
    case 19: {
        std::vector<VOK_Static_Object*> units;
        // Ownerless objects are left out because the sending machine is chosen below by the owner
        // of a group's first unit.
        for (VOK_Static_Object* o : t.objects)
            if (o && o->owner) units.push_back(o);
        if (units.empty() || !world->command_processor) break;
        const float xs[1] = {static_cast<float>(q[location_x])}, ys[1] = {static_cast<float>(q[location_y])};
        // A record carries at most 255 units: the list goes out in as many as it takes, each sent
        // by the one machine that speaks for its first unit's owner.
        constexpr size_t per_command = 255;
        // 600 units go out as groups of 255, 255 and 90. Each group is tested for itself, so
        // different machines may send different groups.
        for (size_t k = 0; k < units.size(); k += per_command) {
            const int n = static_cast<int>(std::min(per_command, units.size() - k));
            if (host.speaks_for(units[k]->owner->number))
                world->command_processor->command_patrol(units.data() + k, n, 1, xs, ys, 0);
        }
        break;
    }
    case 20:
        if (host.has_game_screen()) {
            const int line =
                q[instruction_panel] >= 0 && q[instruction_panel] <= 2 ? q[instruction_panel] : 0;
            const std::string s = the_text();
            host.show_instruction(line, s.c_str(), q[display_time], bare_sound());
        }
        break;
    case 21:
        if (host.has_game_screen())
            host.clear_instruction(
                q[instruction_panel] >= 0 && q[instruction_panel] <= 2 ? q[instruction_panel] : 0);
        break;
    case 22:
        units_with_ai(true);
        break;
    case 29:
        units_with_ai(false);
        break;
    case 23:
    case 31:
        host.set_advanced_buttons(type == 23 ? 1 : 0);
        break;
    case 24: {
        const float amount_f = static_cast<float>(q[amount]);
        for (VOK_Static_Object* o : t.objects) {
            if (!o) continue;
            // A building resting as passive takes part in the world again.
            if (auto* b = dynamic_cast<MORAK_Building_Object*>(o)) b->set_passive(0);
            // The shield takes the damage first and only the rest reaches the hit points: 15
            // against a shield of 10 and 50 hit points leaves 0 and 45. A negative amount bypasses
            // the shield and adds hit points.
            if (o->shield_points > 0.0f && amount_f > 0.0f) {
                if (amount_f > o->shield_points) {
                    o->hit_points -= amount_f - o->shield_points;
                    o->shield_points = 0.0f;
                } else {
                    o->shield_points -= amount_f;
                }
            } else {
                o->hit_points -= amount_f;
            }
            // Less than one hit point counts as none, so a remainder of 0.4 becomes 0, and so does
            // a negative one.
            if (o->hit_points < 1.0f) o->hit_points = 0.0f;
        }
        break;
    }
    case 26: {
        const std::string s = the_text();
        for (VOK_Static_Object* o : t.objects) {
            auto* u = dynamic_cast<MORAK_Combat_Object*>(o);
            if (!u || !u->master) continue;
            const int c = u->get_object_class(), id = u->get_master_id();
            if (c == 58 || c == 45 || id == 434 || id == 104) continue;
            // The name is written to the unit's master, which must be its own first, or the other
            // units sharing it would be renamed too. A unit that gets no private master keeps its
            // name.
            if (!u->make_private_master()) continue;
            u->master->name_string_id = static_cast<int16_t>(q[string_table_id]);
            u->master->name = s;
        }
        break;
    }
    case 27:
        for (VOK_Static_Object* o : t.objects) {
            auto* u = dynamic_cast<MORAK_Combat_Object*>(o);
            if (!u || !u->master) continue;
            // Read before the master is changed, because the scaling below needs the old maximum.
            const int old_max = u->master->hit_points;
            // A type without hit points has none to scale.
            if (old_max <= 0) continue;
            if (!u->make_private_master()) continue;
            // The lower bound keeps a large reduction from leaving a maximum of 0, the upper one
            // keeps the value within 16 bits.
            const int new_max = std::clamp(old_max + q[amount], 1, 32767);
            u->master->hit_points = static_cast<int16_t>(new_max);
            // Keeps the unit's share of health: at 40 of 100 with amount 50 the maximum becomes
            // 150 and the hit points 60.
            u->hit_points = u->hit_points * static_cast<float>(new_max) / static_cast<float>(old_max);
        }
        break;
    case 28:
        for (VOK_Static_Object* o : t.objects) {
            auto* u = dynamic_cast<MORAK_Combat_Object*>(o);
            if (!u || !u->make_private_master()) continue;
            auto* m = dynamic_cast<VOK_Master_Combat_Object*>(u->master);
            if (!m) continue;
            // Only entries of attack classes 3 and 4 change. The sum is made in 32 bits and
            // clamped before narrowing, so 32760 plus 20 gives 32767 instead of wrapping to a
            // negative value.
            for (VOK_Attack_Entry& e : m->attacks)
                if (e.attack_class == 3 || e.attack_class == 4)
                    e.amount = static_cast<int16_t>(
                        std::clamp(static_cast<int32_t>(e.amount) + q[amount], -32768, 32767));
        }
        break;
    case 30:
        t.source->set_view_position(static_cast<float>(q[location_x]), static_cast<float>(q[location_y]), 1);
        t.source->set_view_tile(static_cast<int16_t>(q[location_x]), static_cast<int16_t>(q[location_y]));
        host.redraw_main_view();
        break;
    case 32:
    case 33:
        if (VOK_Player_Research* r = t.source->get_research_state()) {
            // Enabling acts only from state -1 and disabling only from any other state, so a
            // looping trigger does not repeat a change that has already taken hold.
            const int s = r->get_state(q[research]);
            if (type == 32 && s == -1) r->enable(q[research]);
            if (type == 33 && s != -1) r->disable(q[research]);
        }
        break;
    case 34:
    case 35:
        t.source->set_type_available(q[object_type], type == 34 ? 1 : 0);
        break;
    case 36: {
        for (VOK_Static_Object* o : t.objects)
            if (o) {
                host.flash_object(o->id, 2000);
                host.signal_object(o->id);
            }
        // With an object list the gathering ignores the area, so the area's objects are collected
        // here and signalled as well. Player 0 is left out of this second pass.
        if (q[area_x0] >= 0 && t.source->number > 0) {
            std::vector<VOK_Static_Object*> in;
            collect_matching(t.source, q[object_type], q[object_class], q[object_group], 2, q[area_x0],
                             q[area_y0], q[area_x1], q[area_y1], 0, &in);
            for (VOK_Static_Object* o : in) {
                host.flash_object(o->id, 2000);
                host.signal_object(o->id);
            }
        }
        break;
    }
    case 37:
        // Only opens the wait; the matching end is a separate effect, type 38, which the scenario
        // has to run itself.
        host.begin_wait();
        break;
    case 38:
        host.end_wait();
        break;
    default:
        break;
    }
}
