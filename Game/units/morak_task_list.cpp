/*
 * Picks the task a unit takes up when it is pointed at a target or a spot, from the list of tasks
 * it holds. The search runs through a fixed series of cases, from holding inside a building down
 * to gathering, and the first case that settles the matter returns. Some cases return null on
 * purpose, so that later ones are not tried. Only what no case settles goes to the base class
 * search. The order of the cases is therefore part of the result.
 */
#include "Game/units/morak_task_list.h"

#include "Engine/data/master_static_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"
#include "Game/units/master_types.h"

std::unique_ptr<VOK_Task_List> MORAK_Task_List::make() {
    return std::make_unique<MORAK_Task_List>();
}

// List order decides: the earliest task that has the type, fits the filter and passes the test
// wins. The list keeps ownership of the task it returns, and null means none matched.
template <typename Test> VOK_Task* MORAK_Task_List::first_of_type(int type, int filter, Test test) const {
    for (const auto& t : tasks)
        if (t->task_type == type && fits(t.get(), filter) && test(*t)) return t.get();
    return nullptr;
}

namespace {
// These three helpers give -1 for a null object or one without a master or owner, so callers can
// compare numbers without null checks of their own.
int class_of(const VOK_Static_Object* o) {
    return o && o->master ? o->master->object_class : -1;
}
int id_of(const VOK_Static_Object* o) {
    return o && o->master ? o->master->id : -1;
}
int number_of(const VOK_Static_Object* o) {
    return o && o->owner ? o->owner->number : -1;
}

// Same owner, or each owner counts the other's number as an ally.
bool allied(const VOK_Static_Object* a, const VOK_Static_Object* b) {
    // Objects without an owner are allied with nothing, not even with each other.
    if (!a->owner || !b->owner) return false;
    if (a->owner == b->owner) return true;
    return a->owner->is_ally(b->owner->number) && b->owner->is_ally(a->owner->number);
}

// The bit of the holding-class byte that an actor class needs.
int holding_bit(int cls) {
    // A class not listed gets 0, which the caller treats as unable to hold anywhere. With a kinds
    // byte of 5 (4 + 1), classes 47 and 58 may hold but class 50, which needs 2, may not.
    switch (cls) {
    case 1:
        return 16;
    case 28:
    case 51:
        return 8;
    case 44:
    case 46:
    case 49:
    case 50:
    case 52:
    case 55:
        return 2;
    case 47:
    case 56:
        return 4;
    case 54:
    case 58:
    case 61:
        return 1;
    default:
        return 0;
    }
}

bool enterable(const VOK_Static_Object* o) {
    return o && o->master && (o->master->flag_byte() & 1);
}
} // namespace

VOK_Task* MORAK_Task_List::find_task_for_target(const VOK_Static_Object* actor,
                                                const VOK_Master_Static_Object* actor_master,
                                                const VOK_Static_Object* target, float x, float y, float z,
                                                int filter, int mode) {
    if (!actor) return nullptr;
    // A master passed in takes the place of the actor's own for class and type tests; owner and
    // carried load still come from the actor.
    const VOK_Master_Static_Object* am = actor_master ? actor_master : actor->master;
    const int actor_class = am ? am->object_class : -1;
    const int actor_number = number_of(actor);
    bool refused = false;
    auto any = [](const VOK_Task&) { return true; };

    // Holding inside a building.
    if (mode == 1 || filter == 3 || (actor_class == 1 && id_of(target) == 319)) {
        const bool holds = target && allied(actor, target) && number_of(target) != 0 && target->state == 2 &&
                           target->type_code == 80 && am && am->type_code == 70;
        if (holds) {
            // The ally and state tests above look at the annex itself, but capacity, kinds and
            // current work are read from its parent.
            const VOK_Static_Object* host = target->annex_parent ? target->annex_parent : target;
            const auto* hm = dynamic_cast<const MORAK_Master_Building_Object*>(host->master);
            VOK_Task* task = nullptr;
            if (host->master && host->master->garrison_capacity > 0) {
                const int bit = holding_bit(actor_class);
                const int kinds = hm ? hm->garrison_kinds : 0;
                if (bit && (kinds & bit))
                    task = first_of_type(3, filter, [](const VOK_Task& t) { return t.target_class == 18; });
            }
            if (task) {
                int progress = 0;
                const int work = host->get_work_progress(&progress);
                // While the host's work is 124 or 125 nobody may hold in it, and the search ends
                // here instead of trying another task.
                return work == 124 || work == 125 ? nullptr : task;
            }
            // Class 58 without a filter may still build, enter, take over or repair below; the
            // flag stops the search only after those.
            if (filter == -1 && actor_class == 58) refused = true;
        } else if ((filter == 3 && !target) || (target && !enterable(target))) {
            // An enterable target goes on to the enter case below.
            return nullptr;
        }
    }
    // Mode 2 asks for holding only; class 47 leaves class 4 alone; an annex stands for its parent.
    if (mode == 2) return nullptr;
    if (actor_class == 47 && class_of(target) == 4) return nullptr;
    if (target && target->type_code == 80 && target->annex_parent) target = target->annex_parent;

    const bool carries = actor->resource_type != -1 && actor->resource_amount > 0.0f;
    bool to_repair = false;
    // Drop-off of a carried load.
    if (carries && !target) to_repair = true;
    if (carries && target && target->state == 2 && number_of(target) == actor_number) {
        const int r = actor->resource_type;
        // -1 means no such site. A load of 1 carried by any class but 14 is dropped at id 109 or
        // 562; class 14 drops only loads 9 and 17, and only at id 45.
        int site_1 = -1, site_2 = -1;
        if (actor_class == 14) {
            if (r == 9 || r == 17) site_1 = 45;
        } else {
            site_1 = 109;
            if (r == 0 || r == 15 || r == 16 || r == 17)
                site_2 = 68;
            else if (r == 1)
                site_2 = 562;
            else if (r == 2)
                site_2 = 584;
            else if (r == 3)
                site_2 = 323;
        }
        const int tid = id_of(target);
        // The test against -1 matters: a target without a master would otherwise match an unset
        // site.
        if (tid != -1 && (tid == site_1 || tid == site_2)) {
            for (const auto& t : tasks)
                if (t->resource_in == r &&
                    (t->task_type == 5 || t->task_type == 110 || t->task_type == 111) &&
                    fits(t.get(), filter))
                    return t.get();
            // At a drop-off site with no task for this load the search ends, so the unit is not
            // given repair or other work there.
            return nullptr;
        }
    }
    if (!to_repair && target) {
        // Build.
        if (target->owner == actor->owner && target->type_code == 80 && target->state == 0) {
            int progress = 0;
            int work = target->get_work_progress(&progress);
            // At progress 100 the work code no longer counts, so a site still reporting 124 or 125
            // gets the build task.
            if (progress == 100) work = 0;
            if (work != 124 && work != 125) return first_of_type(101, filter, any);
        }
        if (id_of(target) == 50) {
            // Another player's object of id 50 can be worked only while nobody holds it as a
            // target.
            if (target->owner == actor->owner || target->target_holds == 0) {
                if (VOK_Task* t =
                        first_of_type(5, filter, [](const VOK_Task& t) { return t.target_type_id == 50; }))
                    return t;
            }
            if (actor_class == 58 && filter == -1) return nullptr;
        }
        // Enter.
        if (allied(actor, target) && target->state < 3 && enterable(target)) {
            const int cls = class_of(target);
            if (VOK_Task* t =
                    first_of_type(3, filter, [cls](const VOK_Task& t) { return t.target_class == cls; }))
                return t;
            if (filter == 3) return nullptr;
            // Repair may still be found for a target that cannot be entered, but nothing after it.
            if (filter == -1) refused = true;
        }
        // Take-over.
        const int tid = id_of(target);
        if ((target->state < 3 && tid == 45) || tid == 84 || tid == 530) {
            const int cls = class_of(target);
            // Either match is enough: the exact type id or the whole class.
            if (VOK_Task* t = first_of_type(111, filter, [tid, cls](const VOK_Task& t) {
                    return t.target_type_id == tid || t.target_class == cls;
                }))
                return t;
        }
    }
    // Repair.
    if (target && target != actor && id_of(target) != 50 && target->can_be_repaired_by(actor_number)) {
        if (VOK_Task* t = first_of_type(
                106, filter, [](const VOK_Task& t) { return t.target_class == -1 || t.target_class == 0; }))
            return t;
    }
    // A refused holding or entering ends the search here.
    if (refused) return nullptr;
    // Conversion.
    if (actor_class == 50 && target) {
        const int n = number_of(target);
        const int cls = class_of(target);
        // Conversion is given only when filter 104 asks for it, and n > 0 leaves out player 0 and
        // ownerless targets.
        if (target->owner != actor->owner && target->state < 3 && n > 0 && actor->owner &&
            !actor->owner->is_ally(n) && cls != 1 && cls != 21 && cls != 28 && cls != 42 &&
            id_of(target) != 50 && filter == 104)
            return first_of_type(104, filter, any);
        if (cls == 28)
            if (VOK_Task* t = first_of_type(132, filter, any)) return t;
    }
    // Healing.
    if (actor_class == 54) {
        // Class 54 never gets past this block: it heals or gets nothing.
        if (!target || !target->can_be_healed_by(actor_number)) return nullptr;
        return first_of_type(105, filter, any);
    }
    // Friendly tasks.
    if (target && target->state < 3 &&
        (target->owner == actor->owner || (actor->owner && actor->owner->is_ally(number_of(target))) ||
         class_of(target) == 21)) {
        // Once the list holds a task of type 13, a friendly target ends the search: the task is
        // returned for filter 13, null for any other.
        for (const auto& t : tasks)
            if (t->task_type == 13) return filter == 13 ? t.get() : nullptr;
    }
    // A worker gathers from a loose object of class 1.
    if (target && class_of(target) == 1 && !target->get_container() && actor_class == 58)
        return first_of_type(110, filter, [](const VOK_Task& t) { return t.target_class == 1; });
    // Anything else: the engine's search.
    return VOK_Task_List::find_task_for_target(actor, actor_master, target, x, y, z, -1, 0);
}
