/*
 * Carries a building through its life as founded, built, finished, hit, handed over, demolished,
 * saved and loaded. The state number steers this: 0 is under construction, 2 is finished, and from
 * 3 on it is dying or gone. Work arrives through add_construction_progress, update does the upkeep
 * of each tick, and set_state books what a change of state gives to the owner or takes back.
 * Annexes are buildings of their own, tied to a head by ids and a pointer, and they share its
 * state, work and damage. After load, relink_after_load has to run before the pointer to the head
 * can be used.
 */
#include "Game/units/morak_building.h"

#include "Engine/behaviour/action.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/research_list.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/objects/fog_copy.h"
#include "Engine/objects/sprite_instance_list.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_action_list.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <cmath>
#include <vector>

namespace morak_building_impl {

// Highest id that a loaded record may name, 1048576. The load functions refuse a record with a
// larger one.
constexpr int32_t max_link_id = 1 << 20;

// The value -1 means no link and passes, while -2 or 1048577 fails. Only the range is judged here;
// whether an object with that id exists is settled in relink_after_load.
bool link_ok(int32_t id) {
    return id == -1 || (id >= 0 && id <= max_link_id);
}

// Starts from 0, so a missing player reads as 0 and callers need no test of their own.
float attr(const VOK_Player* p, int index) {
    float v = 0.0f;
    if (p) p->get_attribute(index, &v);
    return v;
}

// A missing player is ignored. Negative amounts are allowed, and the storage and content counters
// use them to take back what they gave.
void add_attr(VOK_Player* p, int index, float amount) {
    if (p) p->add_attribute(index, amount, 0);
}

// Lowers the attribute by one, never below 0.
void lower_attr(VOK_Player* p, int index) {
    if (!p) return;
    const float v = attr(p, index) - 1.0f;
    // An attribute of 0.5 would drop to -0.5 and is stored as 0.
    p->set_attribute(index, v < 0.0f ? 0.0f : v);
}

// Setup gives a building of type 50 ground overlay 2 on these terrains, and completion gives
// overlay 1 to a building that has none yet.
bool special_terrain(int t) {
    return t == 32 || t == 33 || t == 34 || t == 36 || t == 47;
}

// Buildings that regenerate while their owner's culture byte is 2.
bool regenerating_id(int id) {
    static const int ids[] = {45,  49,  68,  70,  79,  82,  84,  87,  101, 103, 104, 109, 196,
                              209, 234, 235, 236, 317, 319, 323, 335, 530, 562, 584, 598, 1001};
    for (int i : ids)
        if (i == id) return true;
    return false;
}

} // namespace morak_building_impl

// Passes -1 as the plan id, which is also the value start_values uses for no plan.
MORAK_Building_Object::MORAK_Building_Object(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_,
                                             float y_, float z_, int run)
    : MORAK_Building_Object(master_, owner_, x_, y_, z_, -1, run) {}

MORAK_Building_Object::MORAK_Building_Object(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_,
                                             float y_, float z_, int plan_id, int run)
    : MORAK_Combat_Object(master_, owner_, x_, y_, z_, 0) {
    type_code = 80;
    start_values();
    // Has to follow start_values, which puts -1 here.
    build_plan_id = plan_id;
    make_lists();
    if (run) setup(master_, owner_, x_, y_, z_);
    // Adds nothing while the building has no valid id or is still a placeholder that setup marked
    // as counting.
    join_watch_list();
}

// Gives an object with defaults and empty lists, ready for load, which resets both again before it
// reads the record.
MORAK_Building_Object::MORAK_Building_Object(VOK_Game_World* world) : MORAK_Combat_Object(world) {
    type_code = 80;
    start_values();
    make_lists();
}

MORAK_Building_Object::~MORAK_Building_Object() {
    // Off the watch list first: it must never read through a building that is going.
    leave_watch_list();
    // The annexes outlive this call, so their pointers back to this building must be cleared or
    // they would point at freed memory.
    clear_annex_links();
    // The actions go while the building still stands: none of them refunds into a world being taken down.
    if (production_actions) production_actions->clear();
    if (research_actions) research_actions->clear();
    if (aux_actions) aux_actions->clear();
}

// Both constructors and load start from these values. It overwrites build_plan_id, so a caller
// with a plan sets it afterwards.
void MORAK_Building_Object::start_values() {
    production_enabled = 1;
    gate_record_ends = 1;
    pending_ground_mark = 255;
    blocked_reason = -1;
    gather_target_id = -1;
    gather_target_type = -1;
    build_plan_id = -1;
}

// Assigning a new list destroys the one held before, together with its actions, so a second call
// also serves as a reset.
void MORAK_Building_Object::make_lists() {
    aux_actions = std::make_unique<MORAK_Action_List>(this);
    research_actions = std::make_unique<MORAK_Action_List>(this);
    production_actions = std::make_unique<MORAK_Action_List>(this);
}

// The result can be null, and callers test it before reading fields that belong to building types.
const MORAK_Master_Building_Object* MORAK_Building_Object::building_master() const {
    return master_as_building();
}

// Runs the base setup first, then decides between a foundation and a finished building, makes the
// annexes, and moves to state 2 at the very end so that the change reaches the annexes through
// linked_ids.
void MORAK_Building_Object::setup(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_, float y_,
                                  float z_) {
    const auto* bm = dynamic_cast<const MORAK_Master_Building_Object*>(master_);
    const VOK_Game_World* w = owner_ ? owner_->world : nullptr;
    if (master_ && master_->id == 50 && w && w->map) {
        const VOK_Tile* t = w->map->tile_at(static_cast<int>(x_), static_cast<int>(y_));
        if (t && morak_building_impl::special_terrain(t->terrain)) ground_overlay = 2;
    }
    const int cls = master_ ? master_->object_class : -1;
    // Classes 34 and 36 see fully from the start. Other buildings get this when they are completed
    // in set_state.
    has_full_sight = cls == 34 || cls == 36 ? 1 : 0;
    MORAK_Combat_Object::setup(master_, owner_, x_, y_, z_);
    type_code = 80;
    set_state(0);
    // Takes one off the count of finished objects. set_state adds it back when the building leaves
    // state 0 for a state above 1, so a foundation is not counted as finished in between.
    if (owner && master) owner->count_finished_object_type(master->id, -1);
    const float total = construction_time();
    // Class 34 and type 357 skip the foundation stage whatever their construction time is.
    const bool born_complete = cls == 34 || (master && master->id == 357);
    if (!born_complete && total > 0.0f) {
        if (bm && bm->construction_sprite) set_sprite(bm->construction_sprite);
        if (master->id == 50) mark_ground(29);
        // add_construction_progress turns down a building with less than one hit point, so a
        // foundation needs this one to be workable.
        if (cls != 34) hit_points = 1.0f;
        build_progress = 0.0f;
        // The foundation begins as a placeholder, out of the grid and unwatched, with counting at
        // 1. The first work, or any move out of state 0, makes it real through
        // make_real_foundation.
        if (cls != 36 && !has_private_master && !counting) {
            take_out_of_grid();
            leave_watch_list();
            counting = 1;
        }
    } else {
        // Keeps progress equal to the total, so the top-up of hit points in set_state finds
        // nothing left to add.
        build_progress = total;
    }
    if (bm && !bm->varied_frame && cls != 34 && cls != 36) facet = static_cast<uint8_t>(bm->fixed_frame);
    // A foundation of a type with varied frames already fits itself to its neighbours. Completion
    // does the same again in set_state.
    if (bm && bm->varied_frame && total > 0.0f && !born_complete) join_neighbours(1);
    colour = owner ? static_cast<uint8_t>(get_color()) : 0;
    // Annexes: the owner's own types at their offsets, linked both ways.
    if (bm && owner)
        for (int i = 0; i < 4; ++i) {
            // A negative type id marks an empty annex slot.
            if (bm->annex_type_id[i] < 0) continue;
            VOK_Master_Static_Object* at = owner->get_master_type(bm->annex_type_id[i]);
            if (!at || at->type_code != 80) continue;
            auto* annex = dynamic_cast<MORAK_Building_Object*>(
                at->make_object(owner, x_ + bm->annex_x[i], y_ + bm->annex_y[i], z_));
            if (!annex) continue;
            // The head finds its annexes by id, so an annex that has none yet is given one before
            // it is stored in linked_ids.
            if (annex->id == -1 && w) annex->id = const_cast<VOK_Game_World*>(w)->get_next_object_id();
            annex->annex_parent = this;
            // The link is kept twice on the annex: the pointer for use while running, and the id
            // for the saved record and as a fallback.
            annex->proxy_id = id;
            linked_ids[i] = annex->id;
            // The annex was judged without a parent when it was made. With one, it stays watched
            // only if it or its parent is of class 8.
            if (!annex->is_watched_kind()) annex->leave_watch_list();
        }
    // Nothing to build: the building stands finished at once.
    if (born_complete || total <= 0.0f) set_state(2);
}

// The train time of the type serves as the construction time. Without a type the result is 0,
// which setup and update treat as nothing to build.
float MORAK_Building_Object::construction_time() const {
    const MORAK_Master_Combat_Object* m = unit_master();
    return m ? static_cast<float>(m->train_time) : 0.0f;
}

// Estimates a trip to the building from the gap between them, with twice the building's size and
// one more taken off per axis. A start 30 away on x at the same y, with size 1, leaves a gap of
// 27. On a map 100 wide with rate and speed 1 that gives 27 * (0.27 + 0.3) * 2, about 30.8.
float MORAK_Building_Object::travel_estimate(float from_x, float from_y, float rate, float speed) const {
    const VOK_Game_World* w = get_world();
    // The negated comparison also turns away a speed that is not a number, and the width test
    // protects the division at the end.
    if (!(speed > 0.0f) || !master || !w || !w->map || w->map->width <= 0) return 0.0f;
    float e = std::fabs(from_y - y) - 2.0f * master->size_y - 1.0f;
    float f = std::fabs(from_x - x) - 2.0f * master->size_x - 1.0f;
    if (e < 0.0f) e = 0.0f;
    if (f < 0.0f) f = 0.0f;
    float g = std::sqrt(e * e + f * f);
    // A start right beside the building still counts as a short way, so the estimate does not fall
    // to zero with a positive rate.
    if (g < 0.1f) g = 0.1f;
    return g * (g / static_cast<float>(w->map->width) + 0.3f) * rate * 2.0f / speed;
}

// Any state other than 0 reads as 100, and so does a type without construction time, which avoids
// dividing by zero. The result is cut, not rounded: 59.9 of 60 gives 99.
int MORAK_Building_Object::get_construction_percent() const {
    const float total = construction_time();
    if (state != 0 || total == 0.0f) return 100;
    return static_cast<int>(build_progress / total * 100.0f);
}

void MORAK_Building_Object::make_real_foundation() {
    if (!counting) return;
    // Must be cleared before joining, because is_watched_kind refuses a building that is still
    // counting. Calling this on a real foundation does nothing.
    counting = 0;
    join_watch_list();
}

// Decides whether the building belongs on its owner's watch list: it needs a type and an owner, a
// state below 3, and must not be a placeholder. Classes 34 and 36 and types with bit 4 of the flag
// byte stay off it.
bool MORAK_Building_Object::is_watched_kind() const {
    if (!master || !owner || state >= 3 || counting) return false;
    const int cls = master->object_class;
    if (cls == 34 || cls == 36 || (master->flag_byte() & 4)) return false;
    // An annex is watched only when it or its head is of class 8. The head is looked up by id when
    // the pointer is not set.
    if (annex_parent || proxy_id != -1) {
        const VOK_Static_Object* head = annex_parent ? annex_parent : find_object(proxy_id);
        return cls == 8 || (head && head->master && head->master->object_class == 8);
    }
    return true;
}

void MORAK_Building_Object::join_watch_list() {
    // is_watched_kind returns false without an owner, so the owner can be used here without a
    // further test.
    if (id >= 0 && is_watched_kind()) owner->get_watch_list()->add(this);
}

void MORAK_Building_Object::leave_watch_list() {
    // Does nothing unless bit 1 of fog_lists is set, and tolerates a missing owner or list, so
    // callers need not know whether the building is on the list.
    if ((fog_lists & 1) && owner && owner->watch_list) owner->watch_list->remove(this);
}

// Returns 1 when there is nothing more to build here, either because the work is done or because
// the building is not a workable foundation, and 0 while work remains.
int MORAK_Building_Object::add_construction_progress(float amount) {
    // Annexes receive the same amount and measure it against their own construction time. Leaving
    // out this building itself prevents endless recursion through a link to its own id.
    for (int32_t aid : linked_ids)
        if (auto* a = dynamic_cast<MORAK_Building_Object*>(aid == -1 ? nullptr : find_object(aid)))
            if (a != this && a->state < 7) a->add_construction_progress(amount);
    if (state != 0 || hit_points < 1.0f) return 1;
    if (!std::isfinite(amount) || amount < 0.0f) return 0;
    // Even a first amount of 0 gets here and turns the placeholder into a real foundation, after
    // which overlapping placeholders are removed.
    if (counting) {
        make_real_foundation();
        delete_overlapping_placeholders();
    }
    const float total = construction_time();
    const float max_hp = master ? static_cast<float>(master->hit_points) : 0.0f;
    float step = amount;
    // Work past the end is cut so that it earns no hit points: at 48 of 50, an amount of 5 counts
    // as 2.
    if (build_progress + step > total) step = total - build_progress;
    if (step < 0.0f) step = 0.0f;
    // Hit points are added in step with the work, not worked out from the progress, so damage
    // taken while building is still missing at the end. With 600 hit points and a total of 30, an
    // amount of 2 adds 40. Below a total of 1 the building gets them all at once.
    if (total < 1.0f)
        hit_points = max_hp;
    else
        hit_points = hit_points + max_hp * step / total;
    // The foundation starts with one hit point, so the full share of the work would end one above
    // the maximum.
    if (hit_points > max_hp) hit_points = max_hp;
    build_progress = build_progress + step;
    if (build_progress < total) return 0;
    set_state(2);
    return 1;
}

// An annex answers with its head, so that both stand for the same building.
MORAK_Combat_Object* MORAK_Building_Object::counted_building() {
    if (auto* head = dynamic_cast<MORAK_Combat_Object*>(annex_parent)) return head;
    return this;
}

// ---- storage ----

void MORAK_Building_Object::add_storage_to_owner() {
    if (!master || !owner) return;
    // Only slots with a mode above 3 and a valid type are storage that belongs to the owner.
    for (int i = 0; i < 3; ++i)
        if (master->storage_mode[i] > 3 && master->storage_type[i] >= 0)
            morak_building_impl::add_attr(owner, master->storage_type[i], master->storage_amount[i]);
}

void MORAK_Building_Object::remove_storage_from_owner() {
    if (!master || !owner) return;
    // The condition has to stay the same as in add_storage_to_owner, or the owner would keep or
    // lose storage for good.
    for (int i = 0; i < 3; ++i)
        if (master->storage_mode[i] > 3 && master->storage_type[i] >= 0)
            morak_building_impl::add_attr(owner, master->storage_type[i], -master->storage_amount[i]);
    // A held amount of resource type 4 is also part of the owner's attribute 4. Setting it to zero
    // keeps a later call from taking it twice, and add_storage_to_owner does not give it back.
    if (resource_type == 4) {
        morak_building_impl::add_attr(owner, 4, -resource_amount);
        resource_amount = 0.0f;
    }
}

// ---- states ----

void MORAK_Building_Object::set_state(uint8_t s) {
    // The annexes come before the early return below, so they are brought to the state even when
    // the head is already in it.
    for (int32_t aid : linked_ids)
        if (auto* a = dynamic_cast<MORAK_Building_Object*>(aid == -1 ? nullptr : find_object(aid)))
            if (a != this) a->set_state(s);
    const uint8_t was = state;
    // Repeating the current state must end here, or completion and death would be booked again.
    if (s == was) return;
    const auto* bm = building_master();
    const int id_ = master ? master->id : -1;
    const int cls = master ? master->object_class : -1;
    // This is the counterpart of the count taken off in setup. It also runs for a foundation that
    // goes straight from 0 to dying.
    if (was == 0 && s > 1 && owner && master) owner->count_finished_object_type(master->id, 1);
    if (was == 0 && s != 0) make_real_foundation();
    const bool completes = was == 0 && s == 2;
    // Only a finished building gives back storage and attributes when it dies. A foundation never
    // received them, so its death is neither of these two cases.
    const bool dies = was == 2 && s == 3;
    // A building that dies (a foundation too) makes no more copies: it leaves the watch list.
    if (s >= 3 && was < 3) leave_watch_list();
    if (dies) {
        remove_storage_from_owner();
        // These three undo what completion adds for the same types. Attributes 173 and 174, raised
        // beside them at completion, are not lowered.
        if (id_ == 104) morak_building_impl::lower_attr(owner, 52);
        if (id_ == 276) morak_building_impl::lower_attr(owner, 42);
        if (id_ == 82) morak_building_impl::lower_attr(owner, 134);
        if (bm && bm->completion_effect == 28) mark_ground(1);
        // Overlay 1 came with completion and goes with the building, while overlay 2 from setup
        // stays.
        ground_overlay = ground_overlay == 1 ? 0 : ground_overlay;
    }
    // The overlay on marked tiles belongs to the finished building only.
    if (bm && bm->marked_overlay_sprite)
        if (const VOK_Sprite_Instance_List* sprites = get_sprite_instances();
            sprites && sprites->contains(bm->marked_overlay_sprite))
            remove_overlay(bm->marked_overlay_sprite);
    // The storage and overlay above are handled while the old state still holds. The completion
    // steps below run after the change, so what they call sees a finished building.
    MORAK_Combat_Object::set_state(s);
    if (s == 0 && bm && bm->varied_frame) join_neighbours(1);
    if (completes) {
        // Finished without the work (placed complete, a cheat, a trigger): the hit points the work
        // would have given come with it.
        const float total = construction_time();
        if (master && total > 0.0f && build_progress < total) {
            const float top = static_cast<float>(master->hit_points);
            // With 400 hit points and a progress of 30 out of 40, the missing quarter adds 100.
            // Damage taken earlier stays, as only the share of the undone work is added.
            hit_points = hit_points + top * (total - build_progress) / total;
            if (hit_points > top) hit_points = top;
        }
        build_progress = total;
        add_storage_to_owner();
        has_full_sight = 1;
        set_sprite(nullptr);
        // show_construction_progress may have used the facet to show the work, so the fixed frame
        // has to be put back.
        if (bm && !bm->varied_frame && cls != 34 && cls != 36) facet = static_cast<uint8_t>(bm->fixed_frame);
        if (bm && bm->varied_frame) join_neighbours(1);
        VOK_Game_World* w = get_world();
        if (bm && bm->completion_type_id >= 0 && owner) {
            VOK_Static_Object* next = owner->make_object(bm->completion_type_id, x, y, z);
            // The object that takes this building's place inherits its damage: at 250 of 300 hit
            // points, the new one loses 50.
            if (next && master) next->hit_points -= static_cast<float>(master->hit_points) - hit_points;
            replaced = 1;
        }
        // The ground overlay step is bracketed on the shared generator: one number drawn first, the
        // generator reseeded with it after, on every machine alike.
        const int kept = VOK_Random::next();
        // Only a building without an overlay is looked at, so overlay 2 from setup is not
        // replaced.
        if (ground_overlay == 0 && w && w->map) {
            const VOK_Tile* t = w->map->tile_at(static_cast<int>(x), static_cast<int>(y));
            if (t && morak_building_impl::special_terrain(t->terrain)) ground_overlay = 1;
        }
        VOK_Random::set_state(static_cast<uint32_t>(kept));
        if (bm && bm->completion_effect >= 0) mark_ground(bm->completion_effect);
        if (bm && bm->completion_research_id >= 0 && owner)
            if (VOK_Player_Research* r = owner->get_research_state()) r->complete(bm->completion_research_id);
        // Both the notice and the cost attributes below leave out a building that has a parent.
        const bool is_annex = annex_parent != nullptr;
        if (!VOK_Static_Object::quiet && w && owner && cls != 34 && !is_annex &&
            !(bm && bm->completion_type_id >= 0))
            w->get_services().notify(105, owner->number, id_, id, 0);
        if (auto* mp = dynamic_cast<MORAK_Player*>(owner)) mp->ai_object_check(id, id_, build_plan_id);
        // Sums the costs whose cost_used is exactly 1. pay_refund is wider and takes any value
        // other than 0.
        float paid = 0.0f;
        if (const auto* m = dynamic_cast<const MORAK_Master_Combat_Object*>(master))
            for (const MORAK_Cost& c : m->costs)
                if (c.cost_used == 1) paid += static_cast<float>(c.cost_amount);
        auto* mp = dynamic_cast<MORAK_Player*>(owner);
        if (mp && id_ == 82) mp->history->add_event(6, 0.0f, 0.0f, 0);
        if (mp && id_ == 276) mp->history->add_event(4, 0.0f, 0.0f, 0);
        if (id_ == 104) morak_building_impl::add_attr(owner, 52, 1.0f);
        if (id_ == 276) {
            morak_building_impl::add_attr(owner, 42, 1.0f);
            morak_building_impl::add_attr(owner, 174, 1.0f);
        }
        if (id_ == 82) {
            morak_building_impl::add_attr(owner, 134, 1.0f);
            morak_building_impl::add_attr(owner, 173, 1.0f);
        }
        // Types 82 and 276 book their cost in attribute 184, and other buildings in 98 and 165.
        // Among those others, annexes and buildings replaced by their completion type book
        // nothing.
        if (id_ == 82 || id_ == 276)
            morak_building_impl::add_attr(owner, 184, paid);
        else if (!is_annex && !(bm && bm->completion_type_id >= 0)) {
            morak_building_impl::add_attr(owner, 98, paid);
            morak_building_impl::add_attr(owner, 165, paid);
        }
        // A finished stone wall only stands: it rests until something happens to it.
        if (id_ == 72 && owner && owner->number != 0 && w &&
            w->get_game_state() != VOK_World_Services::state_editor)
            set_passive(1);
        // Comes last, so that the storage, research and attributes above are booked before the
        // building goes.
        if (bm && bm->dies_on_completion) kill();
    }
    // The research that came with completion is taken back once the owner has no object of this
    // type left. With a second one still counted it stays. The test against type_slots keeps the
    // index inside object_counts.
    if (s == 3 && was < 3 && bm && bm->completion_research_id >= 0 && owner && master &&
        master->id < VOK_Player::type_slots && owner->object_counts[master->id] <= 0)
        if (VOK_Player_Research* r = owner->get_research_state())
            r->reset_research_state(bm->completion_research_id);
}

// ---- the tick ----

void MORAK_Building_Object::show_marked_overlay(VOK_Sprite* overlay) {
    // The type is used without a test: update calls this only for class 18, and it reads the class
    // from a type that is present.
    const int id_ = master->id;
    if (id_ == 12 || id_ == 82 || id_ == 109 || id_ == 335) return;
    const VOK_Sprite_Instance_List* sprites = get_sprite_instances();
    if (!sprites) return;
    // Knowing whether the overlay is already shown keeps repeated ticks from adding it again and
    // again.
    const bool shown = sprites->contains(overlay);
    if (is_in_owner_area(1)) {
        if (!shown) add_overlay(overlay, 90);
    } else if (shown) {
        remove_overlay(overlay);
    }
}

// Looks after links, construction, garrison and regeneration first, then runs the base tick, then
// the action lists and production. The result is that of the base tick, except for a resting
// building that is still being moved.
int MORAK_Building_Object::update() {
    if (is_passive) {
        // Only the move into the resting list is left to do.
        if (rest_pending) return VOK_Static_Object::update();
        // Something woke it (a target hold, a wake to die): it takes part in the world again.
        set_passive(0);
    }
    VOK_Game_World* w = get_world();
    const auto* bm = building_master();
    const int cls = master ? master->object_class : -1;
    if (cls == 18 && state == 2 && bm && bm->marked_overlay_sprite)
        show_marked_overlay(bm->marked_overlay_sprite);
    // Forget the parent and annexes that are gone.
    if (annex_parent && annex_parent->state >= 7) annex_parent = nullptr;
    // Annexes are held by id, so one that has been deleted is found missing here instead of being
    // read through a stale pointer.
    for (int32_t& aid : linked_ids) {
        if (aid == -1) continue;
        const VOK_Static_Object* a = find_object(aid);
        if (!a || a->state >= 7) aid = -1;
    }
    if (cls == 8 && bm && bm->linked_type_id != -1 && state == 2) update_gate();
    if (state == 0) {
        const float total = construction_time();
        if (total > 0.0f) show_construction_progress(total);
        // Catches a foundation whose progress is already full, or whose type has no construction
        // time, without waiting for more work. A placeholder is left alone until it becomes real.
        if ((build_progress >= total || total <= 0.0f) && !counting) set_state(2);
    }
    // The garrison leaves a building worn down to a fifth of its hit points.
    if (state == 2 && master && hit_points <= 0.2f * static_cast<float>(master->hit_points) &&
        get_contents_count() > 0)
        put_out_contents();
    if (state == 2 && w) {
        // Whole seconds of world time, caught up when several passed in one tick.
        const int32_t now = static_cast<int32_t>(w->world_time);
        // A mark ahead of the clock would stop the work per second until the time caught up, so it
        // is pulled back to now.
        if (second_mark > now) second_mark = now;
        // With the mark at 4000 and the time at 6500, n is 2 and the mark moves to 6000. The
        // remaining 500 milliseconds count towards the next second.
        const int32_t n = (now - second_mark) / 1000;
        if (n > 0) {
            second_mark += n * 1000;
            if (countdown > 0) --countdown;
            if (master && master->id == 104 && owner && class28_count > 0) {
                // The factor is one sixtieth, so attribute 191 acts as a rate per minute for each
                // held object of class 28. Three of them at a rate of 30 give 1.5 each second,
                // added to attributes 3 and 100 alike.
                const float g = static_cast<float>(class28_count) *
                                (morak_building_impl::attr(owner, 191) * 0.016666668f) *
                                static_cast<float>(n);
                morak_building_impl::add_attr(owner, 3, g);
                morak_building_impl::add_attr(owner, 100, g);
            }
            const float heal = bm ? bm->garrison_heal_rate : 0.0f;
            // The ids are copied first because placing a unit outside changes the contents while
            // they are being walked.
            std::vector<int32_t> held;
            for (int i = 0; i < get_contents_count(); ++i)
                if (const VOK_Static_Object* o = content_at(i)) held.push_back(o->id);
            for (int32_t hid : held) {
                VOK_Static_Object* o = find_object(hid);
                // An object from the copied list may have gone or left since, so it is looked up
                // again and must still be inside.
                if (!o || o->get_container() != this) continue;
                if (auto* u = dynamic_cast<MORAK_Combat_Object*>(o); u && u->garrison_countdown > 0) {
                    if (u->garrison_countdown == 1) {
                        u->garrison_countdown = 0;
                        place_produced_unit(u, -1.0f, -1.0f);
                        continue;
                    }
                    --u->garrison_countdown;
                }
                if (heal > 0.0f && o->master && o->hit_points < static_cast<float>(o->master->hit_points)) {
                    o->hit_points += heal;
                    if (o->hit_points > static_cast<float>(o->master->hit_points))
                        o->hit_points = static_cast<float>(o->master->hit_points);
                }
                if (o->get_object_class() == 1)
                    if (const auto* cm = dynamic_cast<const VOK_Master_Combat_Object*>(master))
                        morak_building_impl::add_attr(owner, 0, cm->work_rate);
            }
        }
        // Attribute 47 is the number of seconds one hit point takes. With a period of 2 and ticks
        // of half a second, every fourth tick adds a point.
        if (owner && owner->culture == 2 && master && morak_building_impl::regenerating_id(master->id)) {
            const float period = morak_building_impl::attr(owner, 47);
            const float top = static_cast<float>(master->hit_points);
            // A period of 0 must not get past this test, or the loop below would not end. A
            // building with less than one hit point does not recover.
            if (period > 0.0f && hit_points >= 1.0f && hit_points < top) {
                regen_accumulator += w->tick_seconds;
                // A long tick can bring several points at once, and time short of a full period
                // stays in the accumulator for the next tick.
                while (regen_accumulator >= period && hit_points < top) {
                    regen_accumulator -= period;
                    hit_points = hit_points + 1.0f > top ? top : hit_points + 1.0f;
                }
            }
        }
    }
    const int r = MORAK_Combat_Object::update();
    // The state is read again because the base tick may have changed it. From state 3 on, the
    // waiting work is dropped instead of run.
    if (state < 3) {
        // An empty list has nothing to run, and its walk would answer 0.
        aux_action_count =
            aux_actions->has_actions()
                ? static_cast<uint8_t>(static_cast<MORAK_Action_List*>(aux_actions.get())->update_all())
                : 0;
        if (research_actions->has_actions())
            static_cast<MORAK_Action_List*>(research_actions.get())->update_all();
        update_production();
    } else {
        aux_actions->clear();
        research_actions->clear();
        if (queue_entries > 0) clear_queue();
    }
    return r;
}

// Puts a building to rest or wakes it, keeping its place on the owner's visibility list and its
// resting mark in step.
void MORAK_Building_Object::set_passive(int flag) {
    const uint8_t f = flag ? 1 : 0;
    // Without this test a repeated call would add the building to the list twice. The flag is
    // first reduced to 0 or 1, the two values that load accepts.
    if (f == is_passive) return;
    is_passive = f;
    if (f) {
        if (owner) owner->get_visibility_list()->add(this);
        set_resting(1);
    } else {
        if (owner && owner->visibility_list) owner->visibility_list->remove(this);
        set_resting(0);
    }
}

void MORAK_Building_Object::upgrade_master(VOK_Master_Static_Object* new_master) {
    const auto* old_bm = building_master();
    // Has to be worked out before the base upgrade, since it compares the sprite with the
    // construction sprite of the old type.
    const bool under_construction = sprite && old_bm && sprite == old_bm->construction_sprite;
    // An added ground overlay follows the new type (it is drawn from the building's type): the step
    // is bracketed on the shared generator, one number drawn first and the generator reseeded with it.
    VOK_Random::set_state(static_cast<uint32_t>(VOK_Random::next()));
    MORAK_Combat_Object::upgrade_master(new_master);
    const auto* new_bm = dynamic_cast<const MORAK_Master_Building_Object*>(new_master);
    if (under_construction && new_bm && new_bm->construction_sprite) set_sprite(new_bm->construction_sprite);
}

// The caller must pass a total above 0, as the progress is divided by it.
void MORAK_Building_Object::show_construction_progress(float total) {
    if (!sprite || !master) return;
    // Walls show the work by the frame (their facet is how they join); other buildings by the facet.
    const bool by_frame = master->object_class == 6;
    const int count = by_frame ? sprite->frames_per_angle : sprite->angle_count;
    if (count <= 0) return;
    // With 5 pictures and a progress of 30 out of 60, the result is 2. At full progress it equals
    // the count, and the test below then leaves the picture as it is.
    const int shown = static_cast<int>(build_progress * static_cast<float>(count) / total);
    if (shown >= count || shown == (by_frame ? get_frame() : facet)) return;
    if (by_frame) {
        if (!get_sprite_instances()) return;
        set_frame(static_cast<int16_t>(shown));
    } else {
        set_facet(static_cast<uint8_t>(shown));
    }
    // Marks the tiles under the building for redrawing, with one more on the low sides. At x 10.5
    // and size 1 the columns run from 8 to 11.
    if (VOK_Game_World* w = get_world(); w && w->map) {
        const float rx = master->size_x, ry = master->size_y;
        w->map->invalidate_tiles(static_cast<int>(x - rx - 1.0f), static_cast<int>(y - ry - 1.0f),
                                 static_cast<int>(x + rx), static_cast<int>(y + ry), 0);
    }
}

// Empties the building in two passes: the first tries to place each object outside, and the second
// removes those that are still inside.
void MORAK_Building_Object::put_out_contents() {
    std::vector<int32_t> held;
    // Ids are collected before anything moves, since each placement changes the contents that
    // content_at walks.
    for (int i = get_contents_count() - 1; i >= 0; --i)
        if (const VOK_Static_Object* o = content_at(i)) held.push_back(o->id);
    for (int32_t hid : held)
        if (VOK_Static_Object* o = find_object(hid); o && o->get_container() == this)
            place_produced_unit(o, -1.0f, -1.0f);
    for (int32_t hid : held)
        if (VOK_Static_Object* o = find_object(hid); o && o->get_container() == this) {
            // Leaving comes before the kill, so that the object is no longer among the contents
            // when it dies.
            o->leave_container();
            o->kill();
        }
}

// ---- contents ----

void MORAK_Building_Object::add_content(VOK_Static_Object* o) {
    MORAK_Combat_Object::add_content(o);
    if (!o) return;
    const int cls = o->get_object_class();
    if (cls == 58) ++ranged_count;
    // The countdown is read at the moment of entry, so it has to be set before the unit is put
    // inside for the unit to count as timed.
    if (auto* u = dynamic_cast<MORAK_Combat_Object*>(o); u && u->garrison_countdown) ++timed_count;
    // An owner of culture 0 gets neither the count nor the attribute. The test in remove_content
    // has to match this one.
    if (cls == 28 && owner && owner->culture != 0) {
        ++class28_count;
        // A reload counts the held kaldrites again as they re-enter: the player's load clears
        // attribute 7 for it.
        morak_building_impl::add_attr(owner, 7, 1.0f);
    }
}

void MORAK_Building_Object::remove_content(VOK_Static_Object* o) {
    MORAK_Combat_Object::remove_content(o);
    if (!o) return;
    const int cls = o->get_object_class();
    if (cls == 58 && ranged_count > 0) --ranged_count;
    if (auto* u = dynamic_cast<MORAK_Combat_Object*>(o); u && u->garrison_countdown && timed_count > 0)
        --timed_count;
    // The count must be above 0 before one is taken off, so attribute 7 is not lowered for an
    // object that was never counted here.
    if (cls == 28 && owner && owner->culture != 0 && class28_count > 0) {
        --class28_count;
        morak_building_impl::add_attr(owner, 7, -1.0f);
    }
}

// Timed units are left out, so a building that holds nothing else reports itself as empty.
int MORAK_Building_Object::get_contents_count() const {
    return MORAK_Combat_Object::get_contents_count() - timed_count;
}

// ---- repair ----

bool MORAK_Building_Object::add_hit_points(float amount) {
    if (!master) return false;
    const float top = static_cast<float>(master->hit_points);
    if (top <= 0.0f || !std::isfinite(amount)) return false;
    // Work turns into hit points at the construction's pace; without a construction time (below
    // one second) the building is mended whole.
    const float total = construction_time();
    // With 600 hit points and a construction time of 60, an amount of 3 mends 30.
    float c = total < 1.0f ? top : top * amount / total;
    if (c > top - hit_points) c = top - hit_points;
    // Nothing to add counts as success only if the building is already whole. The negated test
    // also stops a value that is not a number.
    if (!(c > 0.0f)) return hit_points >= top;
    auto* mp = dynamic_cast<MORAK_Player*>(owner);
    // Mending a building from nothing to full costs half its price: 30 of 600 hit points cost one
    // fortieth of it. If the owner cannot pay, nothing is mended.
    if (mp && !mp->pay_cost(master->id, c / (2.0f * top), 1)) return false;
    // Paid once here: the engine's add, not the unit level's paying one.
    return VOK_Combat_Object::add_hit_points(c);
}

// Here the amount is already in hit points, unlike the work passed to add_hit_points, and the
// payer need not be the owner. The results in the building's own path are 2 when the payer cannot
// pay, 1 when it was mended or is already whole, and 0 otherwise.
int MORAK_Building_Object::apply_heal_amount(float amount, VOK_Player* payer) {
    const int cls = master ? master->object_class : -1;
    if (cls == 34 || cls == 36 || !master) return MORAK_Combat_Object::apply_heal_amount(amount, payer);
    // An annex hands the healing to its head, which then also mends its annexes.
    if (auto* head = dynamic_cast<MORAK_Building_Object*>(annex_parent))
        return head->apply_heal_amount(amount, payer);
    for (int32_t aid : linked_ids)
        if (auto* a = dynamic_cast<MORAK_Building_Object*>(aid == -1 ? nullptr : find_object(aid)))
            if (a != this && a->annex_parent == this && a->master) {
                const float atop = static_cast<float>(a->master->hit_points);
                a->hit_points = a->hit_points + amount > atop ? atop : a->hit_points + amount;
            }
    const float top = static_cast<float>(master->hit_points);
    if (top <= 0.0f || !std::isfinite(amount)) return 0;
    if (amount > top - hit_points) amount = top - hit_points;
    if (!(amount > 0.0f)) return hit_points >= top ? 1 : 0;
    auto* mp = dynamic_cast<MORAK_Player*>(payer);
    if (mp && !mp->pay_cost(master->id, amount / (2.0f * top), 1)) return 2;
    return VOK_Combat_Object::add_hit_points(amount) ? 1 : 0;
}

// ---- damage, owners, ruins ----

void MORAK_Building_Object::take_damage(int count, const VOK_Attack_Pair* pairs, float multiplier,
                                        VOK_Player* attacker, VOK_Static_Object* source, int flag) {
    // An annex takes no damage of its own. The head takes the hit and copies its hit points back
    // to the annexes below.
    if (auto* head = dynamic_cast<MORAK_Building_Object*>(annex_parent)) {
        head->take_damage(count, pairs, multiplier, attacker, source, flag);
        return;
    }
    // A resting building must wake before the hit, so that it takes part in the ticks that follow.
    set_passive(0);
    // Further hits on a destroyed building end here, which keeps the losses below from being
    // booked more than once.
    if (hit_points < 1.0f) return;
    VOK_Combat_Object::take_damage(count, pairs, multiplier, attacker, source, flag);
    // Each hit starts the countdown from 60 again, and update lowers it as the seconds pass.
    countdown = 60;
    for (int32_t aid : linked_ids)
        if (VOK_Static_Object* a = aid == -1 ? nullptr : find_object(aid);
            a && a != this && a->annex_parent == this)
            a->hit_points = hit_points;
    // Only the blow that brings the building below one hit point goes on from here. Buildings of
    // player 0 are not booked.
    if (!owner || owner->number == 0 || hit_points >= 1.0f || !master) return;
    const int id_ = master->id;
    const int cls = master->object_class;
    if (auto* ap = dynamic_cast<MORAK_Player*>(attacker)) {
        // These answer the events recorded at completion: 6 and 7 for type 82, 4 and 5 for type
        // 276. The attacker's history receives them with the number of the player who lost the
        // building.
        if (id_ == 82) ap->history->add_event(7, static_cast<float>(owner->number), 0.0f, 0);
        if (id_ == 276) ap->history->add_event(5, static_cast<float>(owner->number), 0.0f, 0);
    }
    // For these four types a loss changes none of the attributes below, on either side.
    if (id_ == 72 || id_ == 117 || id_ == 155 || id_ == 195) return;
    float paid = 0.0f;
    if (const auto* m = dynamic_cast<const MORAK_Master_Combat_Object*>(master))
        for (const MORAK_Cost& c : m->costs)
            if (c.cost_used == 1) paid += static_cast<float>(c.cost_amount);
    const bool unit_like = cls == 34 || cls == 36;
    const int victim = owner->number;
    if (attacker) {
        morak_building_impl::add_attr(attacker, unit_like ? 20 : 43, 1.0f);
        morak_building_impl::add_attr(attacker, 170, paid);
        // Each victim has its own attribute: for victim 3 these are 120 and 128, or 71 and 112 for
        // classes 34 and 36. The range matters because victim 9 would land on 126, which holds the
        // cost booked for victim 1.
        if (victim >= 1 && victim <= 8) {
            morak_building_impl::add_attr(attacker, victim + (unit_like ? 68 : 117), 1.0f);
            morak_building_impl::add_attr(attacker, victim + (unit_like ? 109 : 125), paid);
        }
    }
    morak_building_impl::add_attr(owner, unit_like ? 154 : 155, 1.0f);
    morak_building_impl::add_attr(owner, 152, paid);
    // The loser keeps the same kind of slot for each attacker: attacker 2 raises attribute 145, or
    // 137 for classes 34 and 36.
    if (attacker && attacker->number >= 1 && attacker->number <= 8)
        morak_building_impl::add_attr(owner, attacker->number + (unit_like ? 135 : 143), 1.0f);
}

void MORAK_Building_Object::change_owner(VOK_Player* new_owner) {
    // The new owner must know this type itself, otherwise the building stays where it is and
    // nothing has been changed yet.
    if (!new_owner || !owner || !master || new_owner == owner || !new_owner->get_master_type(master->id))
        return;
    const bool alive = state == 2;
    // Must happen while the old owner is still set. The new owner gets the storage after the
    // change, and a foundation has none to move.
    if (alive) remove_storage_from_owner();
    // Orders are dropped before the change of owner, so whatever their clearing does through the
    // building still concerns the old one.
    if (VOK_Action_List* list = get_action_list()) list->clear();
    aux_actions->clear();
    research_actions->clear();
    clear_queue();
    // The visibility list is the owner's: a passive building moves to the new owner's.
    const uint8_t passive = is_passive;
    set_passive(0);
    // The watch list belongs to the owner too, so the building leaves the old one before the
    // change and joins the new one after it.
    leave_watch_list();
    MORAK_Combat_Object::change_owner(new_owner);
    join_watch_list();
    set_passive(passive);
    if (alive) {
        const auto* bm = building_master();
        // The new owner receives the completion object and research, as if the building had been
        // finished for that player.
        if (bm && bm->completion_type_id >= 0) owner->make_object(bm->completion_type_id, x, y, z);
        if (bm && bm->completion_research_id >= 0)
            if (VOK_Player_Research* r = owner->get_research_state()) r->complete(bm->completion_research_id);
        add_storage_to_owner();
    }
    put_out_contents();
}

VOK_Static_Object* MORAK_Building_Object::create_dead_object() {
    const auto* bm = building_master();
    VOK_Game_World* w = get_world();
    VOK_Player* nature = w ? w->get_player(0) : nullptr;
    // A ruin needs a salvage type and belongs to player 0. A building taken down through retire
    // has retired set and leaves none.
    if (bm && bm->salvage_type_id >= 0 && !retired && nature) {
        VOK_Master_Static_Object* st = nature->get_master_type(bm->salvage_type_id);
        auto* ruin = dynamic_cast<MORAK_Combat_Object*>(st ? nature->make_object(bm->salvage_type_id, x, y, z)
                                                           : nullptr);
        if (ruin) {
            int total = 0;
            for (const MORAK_Cost& c : bm->costs) {
                if (c.cost_type < 0 || c.cost_type > 5 || c.cost_amount <= 0) continue;
                // Thirty percent of each cost is kept, rounded to the nearest whole: costs of 100
                // and 26 leave 30 and 8, together 38.
                const int share = static_cast<int>(static_cast<float>(c.cost_amount) * 0.3f + 0.5f);
                ruin->resource_stock[c.cost_type] = static_cast<int16_t>(share);
                total += share;
            }
            const int16_t sum = static_cast<int16_t>(total);
            // Very small costs round to nothing, as a cost of 1 does, and a ruin without any
            // content is removed at once.
            if (sum <= 0)
                ruin->kill();
            else
                ruin->set_resource(12, static_cast<float>(sum));
        }
    }
    VOK_Static_Object* dead = MORAK_Combat_Object::create_dead_object();
    // The dead object of type 50 gets overlay 2 on any terrain, while setup gives it only on the
    // listed ones.
    if (auto* d = dynamic_cast<MORAK_Building_Object*>(dead); d && master && master->id == 50)
        d->ground_overlay = 2;
    return dead;
}

// ---- deleting ----

float MORAK_Building_Object::refund_share() const {
    // A placeholder has had no work done on it, so its full price comes back.
    if (state == 0 && counting && hit_points > 0.0f) return 1.0f;
    // Finished buildings and destroyed foundations give nothing back.
    if (state != 0 || hit_points < 1.0f) return 0.0f;
    const float total = construction_time();
    if (total <= 0.0f) return 1.0f;
    // The share of the work not yet done: 10 of 40 gives 0.75.
    const float f = (total - build_progress) / total;
    return f > 1.0f ? 1.0f : (f < 0.0f ? 0.0f : f);
}

void MORAK_Building_Object::pay_refund(float share) {
    const auto* m = dynamic_cast<const MORAK_Master_Combat_Object*>(master);
    if (!m || !owner || !(share > 0.0f)) return;
    for (const MORAK_Cost& c : m->costs)
        if (c.cost_used && c.cost_type >= 0)
            morak_building_impl::add_attr(owner, c.cost_type, static_cast<float>(c.cost_amount) * share);
}

void MORAK_Building_Object::retire() {
    if (state >= 3) return;
    const bool placeholder = counting != 0;
    // Has to be taken before the hit points are set to 0, because refund_share reads them.
    const float share = refund_share();
    // Set before any kill, so that create_dead_object leaves no ruin for a building that was given
    // up.
    retired = 1;
    retire_mark = state;
    pay_refund(share);
    // With no hit points left, a second call before the state changes finds a share of 0 and pays
    // nothing more. A placeholder is killed right here, and other buildings are left with 0 hit
    // points.
    hit_points = 0.0f;
    if (placeholder) kill();
    if (auto* mp = dynamic_cast<MORAK_Player*>(owner))
        mp->ai_object_event(6, -1, master ? master->id : -1, x, y, build_plan_id, id);
}

// ---- gate, links ----

int MORAK_Building_Object::is_passable_for(int32_t player_number) {
    return lets_pass(player_number);
}

int32_t MORAK_Building_Object::get_linked_object_id(int slot) const {
    return slot >= 0 && slot < 4 ? linked_ids[slot] : -1;
}

VOK_Static_Object* MORAK_Building_Object::get_proxy_object() const {
    // The id serves while the pointer is not set, for instance between load and relink_after_load.
    return annex_parent ? annex_parent : (proxy_id == -1 ? nullptr : find_object(proxy_id));
}

// Unlike get_linked_object_id, this also answers -1 when the stored id no longer leads to an
// object.
int32_t MORAK_Building_Object::get_annex_id(int index) const {
    if (index < 0 || index > 3 || linked_ids[index] == -1) return -1;
    return find_object(linked_ids[index]) ? linked_ids[index] : -1;
}

void MORAK_Building_Object::clear_annex_links() {
    VOK_Game_World* w = get_world();
    if (!w) return;
    // Only objects that still name this building as their parent are touched, so a stale id cannot
    // undo the link of another head.
    for (int32_t aid : linked_ids)
        if (VOK_Static_Object* a = aid == -1 ? nullptr : find_object(aid); a && a->annex_parent == this)
            a->annex_parent = nullptr;
}

// ---- the saved record ----

void MORAK_Building_Object::save(VOK_Data_Out& out) const {
    MORAK_Combat_Object::save(out);
    // A world that writes an older sub-version gets the short block its readers expect.
    if (const VOK_Game_World* w = get_world(); w && w->saved_sub_version() < building_record_sub_version) {
        // load_short_block reads these fields in the same order and widths, so the two must change
        // together.
        out.i32(build_plan_id);
        out.u8(static_cast<uint8_t>(gate_locked));
        out.u8(counting);
        // The id of the live parent goes before the stored one, which may be older.
        out.i32(annex_parent ? annex_parent->id : proxy_id);
        for (int32_t aid : linked_ids)
            out.i32(aid);
        return;
    }
    // The order and width of each field from here on must match load, as the record carries no
    // names or sizes to recover by.
    out.u8(has_full_sight);
    out.f32(build_progress);
    out.i32(build_plan_id);
    out.u8(colour);
    out.u8(saved_byte);
    out.i32(saved_word);
    out.i32(second_mark);
    // The two counters keep their place in the record, although load reads past them and starts
    // both from 0.
    out.i32(class28_count);
    out.i32(spare_count);
    out.i32(gather_point_set);
    out.f32(gather_x);
    out.f32(gather_y);
    out.i32(gather_extra);
    out.i32(gather_target_id);
    out.i16(gather_target_type);
    out.u8(counting);
    out.f32(saved_float);
    out.i32(annex_parent ? annex_parent->id : proxy_id);
    for (int32_t aid : linked_ids)
        out.i32(aid);
    out.u8(aux_action_count);
    aux_actions->save(out);
    research_actions->save(out);
    // The whole queue is written, unused slots included, so this number is its capacity. The
    // number of slots in use follows after them.
    out.i16(static_cast<int16_t>(queue.size()));
    for (const Queue_Entry& e : queue) {
        out.i16(e.type);
        out.i16(e.count);
    }
    out.i16(queue_entries);
    out.i16(queue_total);
    out.u8(production_enabled);
    production_actions->save(out);
    for (int32_t v : gate_end_a)
        out.i32(v);
    for (int32_t v : gate_end_b)
        out.i32(v);
    out.i32(gate_locked);
    out.i32(gate_record_ends);
    out.f32(gate_close_timer);
    out.u8(pending_ground_mark);
    out.u8(is_passive);
    out.u8(ground_overlay);
    out.f32(regen_accumulator);
    save_pending_command(out);
}

// An older sub-version gets no field at all, not a zero. load_pending_command applies the matching
// test when reading.
void MORAK_Building_Object::save_pending_command(VOK_Data_Out& out) const {
    if (const VOK_Game_World* w = get_world(); w && w->saved_sub_version() < pending_command_sub_version)
        return;
    out.i32(pending_command);
}

// Returns 1 on success and 0 on failure. A record from before this field leaves the command at 0.
int MORAK_Building_Object::load_pending_command(VOK_Data_In& in, const VOK_Game_World* world) {
    pending_command = 0;
    if (world && world->loaded_sub_version < pending_command_sub_version) return 1;
    const int32_t marker = in.i32();
    if (in.failed()) return 0;
    if (marker != 0 && marker != 1) {
        in.fail("building: a pending-command marker other than 0 or 1");
        return 0;
    }
    pending_command = marker;
    return 1;
}

// Either an entry at the head of the queue or a running production action is enough.
bool MORAK_Building_Object::is_busy() const {
    return head_type() != -1 || (production_actions && production_actions->current());
}

// Fields that the short record lacks keep the values load gave them just before, through
// start_values and make_lists.
int MORAK_Building_Object::load_short_block(VOK_Data_In& in) {
    build_plan_id = in.i32();
    // This record holds the lock as a single byte, while the full one uses four.
    gate_locked = in.u8();
    counting = in.u8();
    // Only the id is known at this point. The pointer to the parent is set in relink_after_load,
    // when the other objects exist.
    proxy_id = in.i32();
    for (int32_t& aid : linked_ids)
        aid = in.i32();
    if (in.failed()) return 0;
    bool links = morak_building_impl::link_ok(proxy_id);
    for (int32_t aid : linked_ids)
        links = links && morak_building_impl::link_ok(aid);
    if (gate_locked > 1 || counting > 1 || !links) {
        in.fail("building: a flag other than 0 or 1, or a linked id out of range");
        return 0;
    }
    // Such files kept no construction: the building stands finished, its queue empty.
    build_progress = construction_time();
    has_full_sight = 1;
    return 1;
}

// Reads the base record first, then either the short block or the full one. A result of 0 means
// that the record was refused, and the object may then be only partly filled.
int MORAK_Building_Object::load(VOK_Data_In& in, VOK_Game_World* world) {
    const int ok = MORAK_Combat_Object::load(in, world);
    type_code = 80;
    if (!ok) return 0;
    start_values();
    make_lists();
    queue.clear();
    queue_entries = queue_total = 0;
    if (world && world->loaded_sub_version < building_record_sub_version) return load_short_block(in);
    has_full_sight = in.u8();
    build_progress = in.f32();
    build_plan_id = in.i32();
    colour = in.u8();
    saved_byte = in.u8();
    saved_word = in.i32();
    second_mark = in.i32();
    in.i32(); // the class counters count again when the held units are relinked
    in.i32();
    class28_count = spare_count = 0;
    gather_point_set = in.i32();
    gather_x = in.f32();
    gather_y = in.f32();
    gather_extra = in.i32();
    gather_target_id = in.i32();
    gather_target_type = in.i16();
    counting = in.u8();
    saved_float = in.f32();
    proxy_id = in.i32();
    for (int32_t& aid : linked_ids)
        aid = in.i32();
    aux_action_count = in.u8();
    // Checked before the values are judged, so that a record that ends early is not reported as
    // one with wrong values.
    if (in.failed()) return 0;
    bool links = morak_building_impl::link_ok(proxy_id) && morak_building_impl::link_ok(gather_target_id);
    for (int32_t aid : linked_ids)
        links = links && morak_building_impl::link_ok(aid);
    // Floats that are not finite are refused here because they would spread through positions and
    // progress without failing any later comparison.
    if (has_full_sight > 1 || counting > 1 || gather_point_set < 0 || gather_point_set > 1 || !links ||
        !std::isfinite(build_progress) || !std::isfinite(gather_x) || !std::isfinite(gather_y) ||
        !std::isfinite(saved_float)) {
        in.fail("building: a flag other than 0 or 1, an id out of range or a float that is not finite");
        return 0;
    }
    if (!aux_actions->load(in) || !research_actions->load(in)) return 0;
    const int16_t capacity = in.i16();
    if (in.failed()) return 0;
    // Each entry takes 4 bytes, so a capacity of 10 needs 40 more in the input. Testing this
    // before the resize keeps a damaged number from reserving memory for nothing.
    if (capacity < 0 || capacity > max_queue_capacity || !in.can_hold(static_cast<size_t>(capacity), 4)) {
        in.fail("building: a queue capacity out of range");
        return 0;
    }
    queue.resize(static_cast<size_t>(capacity));
    for (Queue_Entry& e : queue) {
        e.type = in.i16();
        e.count = in.i16();
    }
    queue_entries = in.i16();
    queue_total = in.i16();
    production_enabled = in.u8();
    if (in.failed()) return 0;
    int sum = 0;
    // The number of used slots is compared with the capacity first, because the loop below indexes
    // the queue with it.
    bool entries_ok = queue_entries >= 0 && queue_entries <= capacity;
    for (int i = 0; entries_ok && i < queue_entries; ++i) {
        const Queue_Entry& e = queue[static_cast<size_t>(i)];
        // Each queued type must be known to the owner, so the base load has to have set the owner
        // by now. Without one, any used entry is refused.
        const VOK_Master_Static_Object* t = owner ? owner->get_master_type(e.type) : nullptr;
        entries_ok = e.count >= 1 && t != nullptr;
        sum += e.count;
    }
    // The total is stored beside the entries and must equal the sum of their counts: entries of 3
    // and 2 require a total of 5.
    if (!entries_ok || sum != queue_total || queue_total > queue_limit || production_enabled > 1) {
        in.fail("building: a queue whose entries, counts, total or types do not hold");
        return 0;
    }
    if (!production_actions->load(in)) return 0;
    for (int32_t& v : gate_end_a)
        v = in.i32();
    for (int32_t& v : gate_end_b)
        v = in.i32();
    gate_locked = in.i32();
    gate_record_ends = in.i32();
    gate_close_timer = in.f32();
    pending_ground_mark = in.u8();
    is_passive = in.u8();
    ground_overlay = in.u8();
    regen_accumulator = in.f32();
    if (in.failed()) return 0;
    if (gate_locked < 0 || gate_locked > 1 || gate_record_ends < 0 || gate_record_ends > 1 ||
        is_passive > 1 || ground_overlay > 2 || !std::isfinite(gate_close_timer) ||
        !std::isfinite(regen_accumulator)) {
        in.fail("building: a gate or ground field out of range");
        return 0;
    }
    return load_pending_command(in, world);
}

// Turns the loaded ids into links once the objects exist, then puts the building back on the lists
// of its owner.
void MORAK_Building_Object::relink_after_load() {
    MORAK_Combat_Object::relink_after_load();
    // Links go to buildings only, one level deep: a parent that is itself an annex is refused.
    auto* parent = dynamic_cast<MORAK_Building_Object*>(proxy_id == -1 ? nullptr : find_object(proxy_id));
    annex_parent = parent && parent != this && parent->proxy_id == -1 ? parent : nullptr;
    // An id that leads to no building, or to this one, is dropped, so the calls that pass work and
    // state to annexes cannot loop back here.
    for (int32_t& aid : linked_ids) {
        if (aid == -1) continue;
        auto* a = dynamic_cast<MORAK_Building_Object*>(find_object(aid));
        if (!a || a == this) aid = -1;
    }
    aux_actions->relink();
    research_actions->relink();
    production_actions->relink();
    // Neither list is saved: a passive building joins the visibility list again (its rest was
    // loaded), and a watched one its owner's watch list.
    if (is_passive && owner) owner->get_visibility_list()->add(this);
    // Comes after the parent has been settled, since is_watched_kind asks for the class of the
    // head.
    join_watch_list();
}
