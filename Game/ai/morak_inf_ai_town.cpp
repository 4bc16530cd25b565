// The information module's answers about the enemies in the town: which enemy building a unit
// should attack, and whether an object stands under the guns of another threat.
#include "Game/ai/morak_inf_ai_module.h"

#include "Engine/data/master_combat_object.h"
#include "Engine/data/master_static_object.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/static_object.h"
#include "Game/ai/morak_tac_ai_module.h"

#include <algorithm>

namespace inf_town {

// Objects that are not combat objects count as range 0, so as threats they cover only what lies
// within the 1.0 margin added by the caller.
float town_range(const VOK_Static_Object* o) {
    const auto* combat = dynamic_cast<const VOK_Combat_Object*>(o);
    return combat ? combat->get_max_range() : 0.0f;
}

bool town_alive(const VOK_Static_Object* o) {
    return o && o->state <= 2 && o->hit_points > 0.0f;
}

bool town_has_attack(const VOK_Static_Object* o) {
    const VOK_Master_Combat_Object* m = o && o->master ? o->master->as_combat() : nullptr;
    return m && !m->attacks.empty();
}

} // namespace inf_town

using namespace inf_town;

// The object never covers itself. A building reaches its range plus 1: with range 5 it covers
// anything nearer than 6.
int MORAK_InfAIModule::is_covered_by_threat(int32_t object_id) const {
    const VOK_Static_Object* o = object(object_id);
    if (!o) return 0;
    for (int32_t id : threat_buildings_.items()) {
        const VOK_Static_Object* t = id == object_id ? nullptr : object(id);
        if (town_alive(t) && t->distance_to(o) < town_range(t) + 1.0f) return 1;
    }
    for (int32_t id : threat_units_.items()) {
        const VOK_Static_Object* t = id == object_id ? nullptr : object(id);
        if (!town_alive(t) || !t->master) continue;
        const int c = t->master->object_class;
        if (c == 58 || c == 45 || c == 36 || c == 34) continue;
        // Units get a minimum reach of 6 before the margin: range 4 covers below 7, range 9 below
        // 10.
        if (t->distance_to(o) < std::max(town_range(t), 6.0f) + 1.0f) return 1;
    }
    return 0;
}

// Also prunes the list: entries that are gone, dead or without a master are dropped on the way.
// Gives -1 when nothing qualifies.
int32_t MORAK_InfAIModule::choose_town_threat(int32_t unit_id) {
    const VOK_Static_Object* u = object(unit_id);
    if (!u || !u->master) return -1;
    const bool civilian = u->master->object_class == 58;
    int32_t best = -1;
    float best_score = 0.0f;
    for (int32_t i = 0; i < threat_buildings_.count();) {
        const VOK_Static_Object* t = object(threat_buildings_.get(i));
        if (!town_alive(t) || !t->master) {
            threat_buildings_.remove_at(i);
            continue;
        }
        // The index advances only past an entry that stays; after a removal slot i holds another
        // entry still to be looked at.
        ++i;
        if (civilian) {
            const int c = t->master->object_class;
            // A class 58 unit only gets class 9 or 10 buildings that have an attack and that no
            // other threat covers.
            if ((c != 9 && c != 10) || !town_has_attack(t) || is_covered_by_threat(t->id)) continue;
        }
        // Distance weighs most: 3 further away costs 30, as much as 150 more hit points.
        const float score = static_cast<float>(MORAK_TacAIModule::town_target_priority(t->master->id)) -
                            10.0f * u->distance_to(t) - 0.2f * t->hit_points;
        // Scores may be negative, so the first candidate is taken by best == -1, not by its score;
        // ties keep the earlier entry.
        if (best == -1 || score > best_score) best = t->id, best_score = score;
    }
    return best;
}
