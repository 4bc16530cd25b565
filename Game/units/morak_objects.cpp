/*
 * Gives units their game-layer behaviour on top of the engine's combat object: counts and costs
 * kept in player attributes, private copies of master types, saving, regeneration, damage, paid
 * repair and containers. A new unit enters its owner's counts in setup and leaves them in
 * set_state when it leaves the living states (up to 2), or in the destructor if it was still
 * alive; owner and master changes move them. Casts of the master type are cached, so code that
 * swaps or frees a private copy must reset the cache. A loaded unit goes through load and then
 * relink_after_load, during which relinking_ protects saved container data.
 */
#include "Game/units/morak_objects.h"

#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/sim_math.h"
#include "Engine/map/map.h"
#include "Engine/map/passability_map.h"
#include "Engine/objects/sprite_instance_list.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_action_list.h"
#include "Game/units/morak_unit_ai.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

// The object enters the lists only after its whole record was read. The caller gets null when
// either step fails, and the half-built object is already deleted by then.
template <class T> VOK_Static_Object* load_new(VOK_Data_In& in, VOK_Game_World* world) {
    auto* o = new T(world);
    if (!o->load(in, world) || !o->enter_lists()) {
        // Not in any list yet: its destructor must not reach the owner's lists.
        o->owner = nullptr;
        delete o;
        return nullptr;
    }
    return o;
}

} // namespace

// ---- units ----

namespace {

// Player attributes the units keep their books in.
enum : int {
    attr_kills = 20,
    attr_civilians = 37,
    attr_soldiers = 40,
    attr_regen_group_b = 49,
    attr_growth = 35,
    attr_work_rate = 65,
    attr_kills_of = 68, // + the victim's number
    attr_regen_owner = 96,
    attr_cost_alive = 98,
    attr_value_killed_of = 109, // + the victim's number
    attr_losses_to = 135,       // + the attacker's number
    attr_value_lost = 152,
    attr_losses = 154,
    attr_cost_units = 164,
    attr_cost_buildings = 165,
    attr_value_killed = 170,
};

// A null player reads as 0, which is why setup and update can pass their owner without checking it
// first.
float attribute_of(const VOK_Player* p, int index) {
    float v = 0.0f;
    if (p) p->get_attribute(index, &v);
    return v;
}

void add_to(VOK_Player* p, int index, float amount) {
    if (p) p->add_attribute(index, amount, 0);
}

// Takes amount off the attribute, never below 0.
void take_from(VOK_Player* p, int index, float amount) {
    if (!p) return;
    const float v = attribute_of(p, index) - amount;
    p->set_attribute(index, v < 0.0f ? 0.0f : v);
}

bool in_list(int v, std::initializer_list<int> values) {
    for (int x : values)
        if (x == v) return true;
    return false;
}

// The civilian (37) or soldier (40) count the object belongs to, -1 neither.
int population_attribute(const VOK_Static_Object* o) {
    if (o->is_civilian_class()) return attr_civilians;
    if (o->is_military_class()) return attr_soldiers;
    return -1;
}

int16_t thousandths(float v) {
    const double t = static_cast<double>(v) * 1000.0;
    return vok_trunc16(t < 0.0 ? t - 0.5 : t + 0.5);
}

bool finite(float v) {
    return std::isfinite(v);
}

} // namespace

MORAK_Combat_Object::MORAK_Combat_Object(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_,
                                         float y_, float z_, int run)
    : VOK_Combat_Object(master_, owner_, x_, y_, z_, 0) {
    // The engine constructor gets 0 as its last argument and setup is called from here, once this
    // class's own fields exist. With run 0 the unit enters no count or cost attribute.
    type_code = 70;
    if (run) setup(master_, owner_, x_, y_, z_);
}

MORAK_Combat_Object::MORAK_Combat_Object(VOK_Game_World* world) : VOK_Combat_Object(world) {
    type_code = 70;
}

MORAK_Combat_Object::~MORAK_Combat_Object() {
    // The private copy goes first, which points master at the owner's shared type or null. The
    // member holding the copy is destroyed before the engine's destructor runs, so a master still
    // pointing at it would dangle there. The count below also reads the unit's class after this
    // step.
    drop_private_master();
    // A unit that was never set up or loaded (no id) never entered the books.
    // A unit that died left them already (`set_state`).
    if (owner && master && id != -1 && state <= 2) {
        const int a = population_attribute(this);
        if (a != -1) owner->add_attribute(a, -1.0f, 0);
    }
}

void MORAK_Combat_Object::refresh_master_casts() const {
    cast_master_ = master;
    cast_unit_master_ = dynamic_cast<const MORAK_Master_Combat_Object*>(master);
    cast_building_master_ = dynamic_cast<const MORAK_Master_Building_Object*>(cast_unit_master_);
}

const MORAK_Master_Combat_Object* MORAK_Combat_Object::unit_master() const {
    // The cache is keyed on the address of the type alone, and a null master refreshes it to null
    // casts. A new type allocated where a freed one lay would match the old key, so code that
    // frees a copy also calls forget_master_casts.
    if (master != cast_master_ || !master) refresh_master_casts();
    return cast_unit_master_;
}

const MORAK_Master_Building_Object* MORAK_Combat_Object::master_as_building() const {
    if (master != cast_master_ || !master) refresh_master_casts();
    return cast_building_master_;
}

// Adds the amounts of all cost kinds into one number, counting only entries with a valid kind that
// are marked as used. Costs of 60 and 20 marked 1 and a third entry of 5 marked 0 give 80.
float MORAK_Combat_Object::cost_sum() const {
    const MORAK_Master_Combat_Object* m = unit_master();
    float s = 0.0f;
    if (m)
        for (const MORAK_Cost& c : m->costs)
            if (c.cost_type >= 0 && c.cost_used == 1) s += static_cast<float>(c.cost_amount);
    return s;
}

void MORAK_Combat_Object::setup(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_, float y_,
                                float z_) {
    set_unit_ai(nullptr);
    freeze_count = 0;
    contents_load = 0;
    retired = 0;
    regeneration_time = 0.0f;
    // The class, the owner's number and the type are read only after this call, since it takes in
    // the master and owner given to setup. The unit AI is made later still, after type_code is set
    // again.
    setup_combat_level(master_, owner_, x_, y_, z_);
    const int c = get_object_class();
    if (owner && owner->number == 0 && !in_list(c, {0, 1, 4, 5, 20, 21, 28, 42, 60}) &&
        get_master_id() != 826)
        joins_on_sight = 1;
    type_code = 70;
    garrison_countdown = 0;
    create_unit_ai();
    has_private_master = 0;
    const MORAK_Master_Combat_Object* m = unit_master();
    projectile_count = m ? m->extra_projectile_base : 0.0f;
    volley_shots_fired = 0;
    idle_overlay_shown = 0;
    const int a = population_attribute(this);
    if (a != -1) add_to(owner, a, 1.0f);
    // A unit of class 50 starts full, with 100 of kind 34; update refills it up to the same 100
    // after it has spent some.
    if (c == 50) set_resource(34, 100.0f);
    for (int16_t& r : resource_stock)
        r = 0;
    owner_attr65_ms = thousandths(attribute_of(owner, attr_work_rate));
    remembered_target_id = remembered_target_class = remembered_activity = remembered_action_target_id = -1;
    remembered_level = 0;
    remembered_x = remembered_y = -1.0f;
    // What is added here is what set_state takes off again when a unit of type code 70 dies in
    // state 2. A type of code 80 adds nothing at this point, so its costs must be entered
    // elsewhere to balance.
    if (master && master->type_code != 80) {
        const float s = cost_sum();
        add_to(owner, attr_cost_alive, s);
        add_to(owner, attr_cost_units, s);
    }
}

void MORAK_Combat_Object::make_action_list() {
    actions_ = std::make_unique<MORAK_Action_List>(this);
}

void MORAK_Combat_Object::create_unit_ai() {
    set_unit_ai(morak_make_unit_ai(this));
}

// ---- private master ----

int MORAK_Combat_Object::make_private_master() {
    // A private copy lets this unit's type be changed without touching the owner's other units of
    // that type. Asking again keeps the copy already made and answers 1; 0 means there was no type
    // to copy or the copy failed, and master is then unchanged.
    if (has_private_master) return 1;
    if (!master) return 0;
    std::unique_ptr<VOK_Master_Static_Object> copy = master->duplicate();
    if (!copy) return 0;
    private_master_ = std::move(copy);
    master = private_master_.get();
    forget_master_casts();
    has_private_master = 1;
    return 1;
}

void MORAK_Combat_Object::drop_private_master() {
    if (!private_master_) {
        has_private_master = 0;
        return;
    }
    // The master is moved off the copy before the copy is freed. Without an owner, or with one
    // that lacks the id, it ends as null, so callers must check it afterwards.
    if (master == private_master_.get())
        master = owner ? owner->get_master_type(private_master_->id) : nullptr;
    private_master_.reset();
    forget_master_casts();
    has_private_master = 0;
}

// ---- save and load ----

void MORAK_Combat_Object::save(VOK_Data_Out& out) const {
    VOK_Combat_Object::save(out);
    out.u8(volley_shots_fired);
    out.u8(idle_overlay_shown);
    // The flag is 1 only if the copy really follows, because load takes it as the promise of a
    // type record. That record has to begin with its type code: load reads that byte itself to
    // choose between a unit and a building type.
    out.u8(has_private_master && private_master_ ? 1 : 0);
    if (has_private_master && private_master_) private_master_->save(out);
    for (int16_t r : resource_stock)
        out.i16(r);
    out.i16(owner_attr65_ms);
    out.i32(garrison_countdown);
    out.i32(freeze_count);
    out.u8(contents_load);
    UnitAIModule* ai = get_unit_ai();
    out.i32(ai ? 1 : 0);
    if (ai) ai->save(out);
    out.u8(remembered_level);
    out.i32(remembered_target_id);
    out.f32(remembered_x);
    out.f32(remembered_y);
    out.i32(remembered_action_target_id);
    out.i32(remembered_target_class);
    out.i32(remembered_activity);
    out.f32(regeneration_time);
    out.u8(builders_working);
    out.u8(healers_working);
}

int MORAK_Combat_Object::load(VOK_Data_In& in, VOK_Game_World* world) {
    set_unit_ai(nullptr);
    retired = 0;
    const int ok = VOK_Combat_Object::load(in, world);
    type_code = 70;
    if (!ok) return 0;
    // Older saved games hold the engine record alone (their unit AIs come in the world's block).
    if (world && world->loaded_sub_version < record_sub_version) {
        // The projectile count is not part of any record, so both ways out of a successful load
        // start it from the type's base. The share of units inside is added again when they
        // re-enter through add_content.
        const MORAK_Master_Combat_Object* m = unit_master();
        projectile_count = m ? m->extra_projectile_base : 0.0f;
        return 1;
    }
    // The minimum length is checked before the first field, so a cut record fails with its own
    // message instead of being read as a run of made-up values.
    if (!in.can_hold(1, min_record_size)) {
        in.fail("unit: a record shorter than its game-layer part");
        return 0;
    }
    volley_shots_fired = in.u8();
    idle_overlay_shown = in.u8();
    const uint8_t private_flag = in.u8();
    if (idle_overlay_shown > 1 || private_flag > 1) {
        in.fail("unit: a flag other than 0 or 1");
        return 0;
    }
    if (private_flag) {
        const uint8_t code = in.u8();
        if (in.failed()) return 0;
        std::unique_ptr<VOK_Master_Static_Object> copy;
        const VOK_Data_Tables tables = world ? world->data_tables() : VOK_Data_Tables{};
        if (code == MORAK_Master_Combat_Object::code)
            copy = std::make_unique<MORAK_Master_Combat_Object>(in, tables);
        else if (code == MORAK_Master_Building_Object::code)
            copy = std::make_unique<MORAK_Master_Building_Object>(in, tables);
        if (!copy) {
            in.fail("unit: a private master type not of code 70 or 80");
            return 0;
        }
        if (in.failed()) return 0;
        copy->type_code = code;
        // The copy stands in for a type the owner has, and drop_private_master later finds that
        // type by this id. An id unknown to the owner, or one that differs from the type the
        // engine record gave the unit, would leave nothing right to go back to.
        if (!owner || !owner->get_master_type(copy->id) || (master && master->id != copy->id)) {
            in.fail("unit: a private master type of an id its owner lacks");
            return 0;
        }
        private_master_ = std::move(copy);
        master = private_master_.get();
        forget_master_casts();
        has_private_master = 1;
    }
    for (int16_t& r : resource_stock)
        r = in.i16();
    owner_attr65_ms = in.i16();
    garrison_countdown = in.i32();
    freeze_count = in.i32();
    contents_load = in.u8();
    const int32_t ai_flag = in.i32();
    if (in.failed()) return 0;
    if (ai_flag != 0 && ai_flag != 1) {
        in.fail("unit: a unit AI flag other than 0 or 1");
        return 0;
    }
    if (ai_flag) {
        // The record replaces whatever the constructor drew: its draws are taken back.
        const uint32_t drawn = VOK_Random::get_state();
        create_unit_ai();
        // Without this, each unit AI built during a load would move the random sequence on, and
        // the loaded game would draw other numbers than the one that was saved.
        VOK_Random::set_state(drawn);
        UnitAIModule* ai = get_unit_ai();
        if (!ai) {
            in.fail("unit: a unit AI record for a class that takes none");
            return 0;
        }
        ai->load(in);
        if (in.failed()) return 0;
    }
    remembered_level = in.u8();
    remembered_target_id = in.i32();
    remembered_x = in.f32();
    remembered_y = in.f32();
    remembered_action_target_id = in.i32();
    remembered_target_class = in.i32();
    remembered_activity = in.i32();
    regeneration_time = in.f32();
    builders_working = in.u8();
    healers_working = in.u8();
    if (in.failed()) return 0;
    // A NaN or infinite value read from a file would spread through later arithmetic: an infinite
    // regeneration time, for one, would stay above the period however often update subtracts it.
    if (!finite(remembered_x) || !finite(remembered_y) || !finite(regeneration_time)) {
        in.fail("unit: a remembered point or regeneration time that is not finite");
        return 0;
    }
    const MORAK_Master_Combat_Object* m = unit_master();
    projectile_count = m ? m->extra_projectile_base : 0.0f;
    return 1;
}

void MORAK_Combat_Object::relink_after_load() {
    // Re-entering the container through enter and add_content must leave the saved contents load
    // and contents sprite as they are; only the projectile share (not saved) is rebuilt.
    relinking_ = true;
    VOK_Combat_Object::relink_after_load();
    relinking_ = false;
}

// ---- the tick ----

int MORAK_Combat_Object::update() {
    VOK_Game_World* w = get_world();
    const float tick = w ? w->get_tick_seconds() : 0.0f;
    const int c = get_object_class();
    if (c == 50 && state == 2) {
        // Growth is per second and scaled by the tick: 99.8 with a growth of 1 and a tick of 0.5 s
        // gives 100.3, which is cut to 100.
        float a = resource_amount + attribute_of(owner, attr_growth) * tick;
        if (a > 100.0f) a = 100.0f;
        set_resource(34, a);
    }
    const MORAK_Master_Combat_Object* m = unit_master();
    if (m && m->work_overlay_mode == 2 && m->work_overlay_sprite_id >= 0 && w && w->sprites) {
        VOK_Sprite* s = idle_overlay_sprite();
        UnitAIModule* ai = get_unit_ai();
        VOK_Action_List* list = get_action_list();
        const bool show = s && ai && ai->is_idle_alerted() && !(list && list->has_actions());
        // The stored flag makes the overlay change only on a transition, so an idle unit does not
        // gain another overlay each tick. The flag is saved with the unit for the same reason.
        if (show && !idle_overlay_shown) {
            add_overlay(s, 60);
            idle_overlay_shown = 1;
        } else if (!show && idle_overlay_shown) {
            if (s) remove_overlay(s);
            idle_overlay_shown = 0;
        }
    }
    // The blast comes before the engine's update, while the unit is still in state 2, and names
    // the unit itself but no type or target of its own.
    if (get_master_id() == 1239 && state == 2 && hit_points < 1.0f)
        blast_damage(x, y, z, this, nullptr, nullptr);
    const int result = VOK_Combat_Object::update();
    if (!master) return result;
    const float maximum = static_cast<float>(master->hit_points);
    if (m && m->regenerates && hit_points >= 1.0f && hit_points < maximum) {
        regeneration_time += tick;
        // One point for each full 2 seconds, with the remainder carried on: with ticks of 0.75 s
        // the third brings the time to 2.25, adds a point and leaves 0.25. The loop lets one long
        // tick pay out several points.
        while (regeneration_time >= 2.0f && hit_points < maximum) {
            regeneration_time -= 2.0f;
            hit_points += 1.0f;
            if (hit_points >= maximum) hit_points = maximum;
        }
    }
    // The owner's regeneration: asked only of a wounded unit, the common case being a whole one.
    float period = 0.0f;
    if (hit_points >= 1.0f && hit_points < maximum) {
        if (is_type_set_6())
            period = attribute_of(owner, attr_regen_group_b);
        else if (master->abilities & 0x20)
            period = attribute_of(owner, attr_regen_owner);
    }
    // The attribute is the number of seconds one point takes, so a smaller value heals faster and
    // 0 turns it off. The test for more than 0 also keeps the loop below from running forever on a
    // period of 0.
    if (period > 0.0f) {
        regeneration_time += tick;
        while (regeneration_time >= period && hit_points < maximum) {
            regeneration_time -= period;
            hit_points += 1.0f;
            if (hit_points >= maximum) hit_points = maximum;
        }
    }
    return result;
}

VOK_Sprite* MORAK_Combat_Object::idle_overlay_sprite() const {
    const MORAK_Master_Combat_Object* m = unit_master();
    const VOK_Game_World* w = get_world();
    if (!m || m->work_overlay_sprite_id < 0 || !w || !w->sprites) return nullptr;
    return w->sprites->get(m->work_overlay_sprite_id);
}

void MORAK_Combat_Object::set_sprite(VOK_Sprite* new_sprite) {
    // The engine shows the standing sprite for none; the same sprite again changes nothing.
    VOK_Sprite* shown = new_sprite ? new_sprite : (master ? master->get_standing_sprite(this) : nullptr);
    if (shown == sprite) return;
    // The idle overlay belongs to the standing unit: a new sprite takes it off until the next idle
    // tick puts it back.
    if (idle_overlay_shown) {
        if (VOK_Sprite* s = idle_overlay_sprite()) remove_overlay(s);
        idle_overlay_shown = 0;
    }
    // The unit keeps facing where it faced: the engine starts a new sprite at facet 0.
    const uint8_t kept = facet;
    VOK_Combat_Object::set_sprite(new_sprite);
    facet = kept;
}

void MORAK_Combat_Object::set_state(uint8_t new_state) {
    if (new_state < 3) {
        VOK_Combat_Object::set_state(new_state);
        return;
    }
    const VOK_Game_World* w = get_world();
    const int c = get_object_class();
    // While the game state is 0, a living unit of class 21 does not take the new state at all: it
    // is handed to player 0 with 1 hit point, and none of the death bookkeeping below runs.
    if (w && w->get_game_state() == 0 && c == 21 && state <= 2) {
        relocate_to_nature();
        return;
    }
    // This part runs once in a unit's life, on the step out of the living states. A later change,
    // such as from 3 to a higher state, must not take the unit off the counts and costs a second
    // time.
    if (state <= 2) {
        const MORAK_Master_Combat_Object* m = unit_master();
        if (m && m->garrison_sprite && get_contents_count() > 0) remove_overlay(m->garrison_sprite);
        hit_points = 0.0f;
        if (c == 51 && w) {
            VOK_Player* nature = w->get_player(0);
            if (VOK_Master_Static_Object* t = nature ? nature->get_master_type(285) : nullptr)
                t->make_object(nature, x, y, z);
        }
        // Contents are put out before the engine changes the state, while the unit still has its
        // place on the map. Inside another container there is no ground to put them on, so they
        // stay.
        if (c == 53 && !get_container() && first_content()) drop_contents_in_ring();
        put_down_captive();
        // A dying unit leaves the civilian or soldier count at once: its body may stay a while.
        if (owner && master && id != -1) {
            const int a = population_attribute(this);
            if (a != -1) owner->add_attribute(a, -1.0f, 0);
        }
        if (state == 2 && master) {
            const float s = cost_sum();
            // Code 70 gives back the two sums that setup added. Code 80 comes off the alive costs,
            // and off the building costs unless its id is 82 or 276; an annex is left out. The
            // attributes stop at 0, so a missing entry cannot turn them negative.
            if (master->type_code == 70) {
                take_from(owner, attr_cost_alive, s);
                take_from(owner, attr_cost_units, s);
            } else if (master->type_code == 80 && !annex_parent) {
                take_from(owner, attr_cost_alive, s);
                if (get_master_id() != 82 && get_master_id() != 276) take_from(owner, attr_cost_buildings, s);
            }
        }
    }
    VOK_Combat_Object::set_state(new_state);
}

void MORAK_Combat_Object::drop_contents_in_ring() {
    const float rx = master ? master->size_x : 0.0f, ry = master ? master->size_y : 0.0f;
    // The places lie half a tile outside the unit's edges, then its corners, then a full tile to
    // the left and right. For a unit at 10, 10 with half-sizes of 1 the first is 10, 8.5, the
    // second 10, 11.5 and the ninth 8, 10.
    const float offsets[10][2] = {{0, -ry - 0.5f},        {0, ry + 0.5f},           {-rx - 0.5f, 0},
                                  {rx + 0.5f, 0},         {-rx - 0.5f, -ry - 0.5f}, {rx + 0.5f, -ry - 0.5f},
                                  {rx + 0.5f, ry + 0.5f}, {-rx - 0.5f, ry + 0.5f},  {-rx - 1.0f, 0},
                                  {rx + 1.0f, 0}};
    // The first ten places are used without a test; from the eleventh object on a free spot is
    // searched, and the first failure ends the loop with the rest still inside. Each pass takes
    // the current first content, so it relies on leave_container taking that one out.
    for (int n = 0; VOK_Static_Object* o = first_content(); ++n) {
        float px, py;
        if (n < 10) {
            px = x + offsets[n][0];
            py = y + offsets[n][1];
        } else if (!find_free_spot(own_zone(), &px, &py, o->master, o, x, y, rx, ry)) {
            break;
        }
        o->leave_container();
        o->set_position(px, py, z);
        if (UnitAIModule* ai = o->get_unit_ai()) {
            ai->set_stance(ai->stance);
            ai->clear_target();
        }
    }
}

void MORAK_Combat_Object::put_down_captive() {
    if (resource_type != captive_kind) return;
    // Inside a container the captor cannot put anything down; a body's contents leave with it.
    if (!get_container() && first_content()) {
        drop_contents_in_ring();
        // Past the ring's ten places a captive stays beside the captor, never lost inside it.
        while (VOK_Static_Object* o = first_content()) {
            o->leave_container();
            o->set_position(x, y, z);
        }
    }
    // Clearing the load also clears the kind, so a second call finds no captive and returns at
    // once. Both death and a change of owner come through here.
    set_resource(-1, 0.0f);
}

void MORAK_Combat_Object::drop_contents_around(bool kill_unplaced) {
    const float rx = master ? master->size_x : 0.0f, ry = master ? master->size_y : 0.0f;
    // Runs from the last content to the first, because leaving the container removes an entry and
    // would shift those after it. Objects that find no spot are killed if kill_unplaced is set;
    // otherwise they stay inside.
    for (int i = VOK_Static_Object::get_contents_count() - 1; i >= 0; --i) {
        VOK_Static_Object* o = content_at(i);
        if (!o) continue;
        float px, py;
        if (find_free_spot(own_zone(), &px, &py, o->master, o, x, y, 2.0f * rx, 2.0f * ry)) {
            o->leave_container();
            o->set_position(px, py, z);
        } else if (kill_unplaced) {
            o->leave_container();
            o->kill();
        }
    }
}

void MORAK_Combat_Object::relocate_to_nature() {
    VOK_Game_World* w = get_world();
    VOK_Player* nature = w ? w->get_player(0) : nullptr;
    if (!nature) return;
    const VOK_Static_Object* at = get_container() ? get_container() : this;
    float px = x, py = y;
    VOK_Map* map = get_map();
    if (map && master) {
        // The tile search map of the unit's terrain table: a tile it may stand on but not leave
        // (closed to it, or walled in on all four sides) would hold it there for good.
        const VOK_Passability_Map_List* maps = w->get_passability_maps();
        const VOK_Passability_Map* pass = maps ? maps->find_map(master) : nullptr;
        auto fits = [&](int tx, int ty) {
            if (tx < 0 || ty < 0 || tx >= map->width || ty >= map->height) return false;
            if (pass && pass->is_closed_tile(tx, ty)) return false;
            return master->can_place(owner, tx + 0.5f, ty + 0.5f, nullptr, 0, 1, 0, 0, 0, 1, this, 0) == 0;
        };
        // Square rings around the tile, each row by row: the first fitting tile wins.
        const int cx = vok_trunc(at->x), cy = vok_trunc(at->y);
        const int reach = map->width > map->height ? map->width : map->height;
        bool found = false;
        // The longer side of the map as the largest radius is enough to reach each tile from any
        // starting tile on it. If none fits, the unit keeps its own coordinates.
        for (int r = 0; r <= reach && !found; ++r)
            for (int ty = cy - r; ty <= cy + r && !found; ++ty) {
                const bool edge_row = ty == cy - r || ty == cy + r;
                // Only the top and bottom rows of a ring are tried tile by tile; the rows between
                // have just their two ends on it. For r = 2 that makes 5 + 5 + 3 x 2 = 16 tiles.
                // At r = 0 the step must be 1, since 2 x r would never advance.
                const int step = edge_row || r == 0 ? 1 : 2 * r;
                for (int tx = cx - r; tx <= cx + r && !found; tx += step)
                    if (fits(tx, ty)) {
                        px = tx + 0.5f;
                        py = ty + 0.5f;
                        found = true;
                    }
            }
    }
    leave_container();
    set_position(px, py, z);
    change_owner(nature);
    order_move(nullptr, px, py, z);
    // One full point is the least that counts as alive: take_damage and regeneration both ignore a
    // unit below 1.
    hit_points = 1.0f;
}

void MORAK_Combat_Object::start_dying() {
    const int c = get_object_class();
    // An object of class 1 that still holds resources cannot start dying, so there is something
    // left to gather from; class 28 never starts dying through this call.
    if (c == 28 || (c == 1 && resource_amount > 0.0f)) return;
    VOK_Combat_Object::start_dying();
}

void MORAK_Combat_Object::retire() {
    const int c = get_object_class();
    if (c == 1 || c == 21 || c == 28) return;
    retired = 1;
    start_dying();
}

int MORAK_Combat_Object::unfreeze() {
    // Freezes are counted, so each needs its own release: after two, the first call answers 1 but
    // max_speed stays 0, and the second lets the unit move. At 0 the call answers 0 and the count
    // does not go negative.
    if (freeze_count <= 0) return 0;
    --freeze_count;
    return 1;
}

float MORAK_Combat_Object::max_speed() const {
    return freeze_count > 0 ? 0.0f : VOK_Combat_Object::max_speed();
}

bool MORAK_Combat_Object::works_without_resource(int master_id) const {
    return master_id == 45 || master_id == 50 || master_id == 199;
}

bool MORAK_Combat_Object::needs_reachable_drop_site() const {
    const int c = get_object_class();
    return c != 12 && c != 14;
}

bool MORAK_Combat_Object::keeps_resource_when_killed_by(int attacker_class) const {
    // For these four classes the load survives only a kill by class 58. A kill without a source
    // passes -1 as the class, so the load is lost then too.
    if (in_list(get_object_class(), {1, 4, 5, 60})) return attacker_class == 58;
    return true;
}

// ---- damage ----

void MORAK_Combat_Object::take_damage(int count, const VOK_Attack_Pair* pairs, float multiplier,
                                      VOK_Player* attacker, VOK_Static_Object* source, int flag) {
    // A unit already below 1 hit point takes no more damage, which also keeps its loss and the
    // attacker's kill from being booked twice.
    if (hit_points < 1.0f) return;
    const MORAK_Master_Combat_Object* m = unit_master();
    VOK_Action_List* list = get_action_list();
    const bool idle_list = !(list && list->has_actions());
    // The turn towards the attacker, within (-pi, pi].
    auto facing_attacker = [&]() {
        if (!source) return false;
        const float dx = source->x - x, dy = source->y - y;
        if (dx == 0.0f && dy == 0.0f) return true;
        // An angle is brought to 0 to 2 pi first, and the difference is then wrapped. A unit
        // facing 0.1 with the attacker at 6.2 gives 6.1, which wraps to about -0.18 and counts as
        // in front; the limit is 1.2 radians, about 69 degrees, to either side.
        float want = static_cast<float>(vok_atan2(static_cast<double>(dy), static_cast<double>(dx)));
        if (want < 0.0f) want += 6.28318531f;
        float d = want - get_angle();
        while (d > 3.14159265f)
            d -= 6.28318531f;
        while (d <= -3.14159265f)
            d += 6.28318531f;
        return d > -1.2f && d < 1.2f;
    };
    // An idle unit that faces its attacker takes 0.66 of the damage. The overlay is added only if
    // the unit does not show it yet, since a hit can come many times while it stands there.
    if (m && m->work_overlay_mode == 1 && idle_list && source && facing_attacker()) {
        multiplier *= 0.66f;
        const VOK_Game_World* w = get_world();
        if (VOK_Sprite* s = w && w->sprites && m->work_overlay_sprite_id >= 0
                                ? w->sprites->get(m->work_overlay_sprite_id)
                                : nullptr)
            if (!get_sprite_instances() || !get_sprite_instances()->contains(s)) add_overlay(s, 60);
    }
    if (m && m->work_overlay_mode == 2 && source && idle_list) {
        UnitAIModule* ai = get_unit_ai();
        auto* enemy = dynamic_cast<VOK_Combat_Object*>(source);
        if (ai && ai->is_idle_alerted() && enemy && enemy->get_max_range() < 0.2f && facing_attacker() &&
            m->attack_count() > 0) {
            float factor = damage_factor(enemy);
            VOK_Action_List* theirs = enemy->get_action_list();
            if (enemy->type_code == 70 && theirs && theirs->has_action_type(133)) factor *= 4.0f;
            std::vector<VOK_Attack_Pair> mine;
            for (const auto& a : m->attacks)
                mine.push_back({a.attack_class, a.amount});
            // The attacker is struck before its own blow lands, with this unit as the source. If
            // that leaves it at 1 hit point or less, the multiplier for its blow becomes 0. A
            // range below 0.2 limits this to attackers that fight at close quarters.
            enemy->take_damage(static_cast<int>(mine.size()), mine.data(), factor, owner, this, 0);
            if (enemy->hit_points <= 1.0f) multiplier = 0.0f;
        }
    }
    const float before = hit_points;
    VOK_Combat_Object::take_damage(count, pairs, multiplier, attacker, source, flag);
    if (hit_points < 1.0f) {
        const int attacker_class = source ? source->get_object_class() : -1;
        if (!keeps_resource_when_killed_by(attacker_class)) set_resource(resource_type, 0.0f);
        // A dying class-1 object passes to player 0. Once that has happened its owner's number is
        // 0, so the loss and kill attributes below are not touched.
        if (get_object_class() == 1 && owner && owner->number != 0) {
            VOK_Game_World* w = get_world();
            if (VOK_Player* nature = w ? w->get_player(0) : nullptr) change_owner(nature);
        }
    }
    // A hit costs at least one whole point: if the engine takes 0.4 off 30, the unit ends at 29,
    // not 29.6.
    if (before - hit_points < 1.0f) hit_points = before - 1.0f;
    // With victim 2 and attacker 3, the attacker's attributes 70 (68 + 2) and 111 (109 + 2) rise,
    // and the victim's 138 (135 + 3). Without an attacker only the victim's losses and lost value
    // are booked.
    if (owner && owner->number > 0 && hit_points < 1.0f) {
        const float s = cost_sum();
        const int victim = owner->number;
        add_to(owner, attr_losses, 1.0f);
        add_to(owner, attr_value_lost, s);
        if (attacker) {
            add_to(attacker, attr_kills, 1.0f);
            add_to(attacker, attr_kills_of + victim, 1.0f);
            add_to(attacker, attr_value_killed, s);
            add_to(attacker, attr_value_killed_of + victim, s);
            if (attacker->number >= 1 && attacker->number <= 8)
                add_to(owner, attr_losses_to + attacker->number, 1.0f);
        }
    }
}

// ---- owner and master changes ----

void MORAK_Combat_Object::change_owner(VOK_Player* new_owner) {
    if (!new_owner || !owner || !master) return;
    // Nothing happens, not even to the visibility records, for a player without the type.
    if (!new_owner->get_master_type(master->id)) return;
    VOK_Player* old_owner = owner;
    // Only a living unit is in its owner's count.
    const int a = state <= 2 ? population_attribute(this) : -1;
    if (a != -1) old_owner->add_attribute(a, -1.0f, 0);
    // Read now, because the engine operation replaces the master; a unit of class 50 gets this
    // value back below.
    const int16_t previous_base = master->base_id;
    // The engine operation moves the lists, sight, storage and colour and takes the new owner's
    // type; a private copy of the old owner's type goes.
    // A captured captor lets its captive go: its carry action ends with its old owner.
    put_down_captive();
    // The copy moves into a local so that master stays valid while the engine operation still
    // reads it, and it is freed only once the unit has its new type.
    std::unique_ptr<VOK_Master_Static_Object> old_copy = std::move(private_master_);
    has_private_master = 0;
    VOK_Combat_Object::change_owner(new_owner);
    old_copy.reset();
    forget_master_casts();
    if (owner != new_owner) return;
    if (a != -1) owner->add_attribute(a, 1.0f, 0);
    const VOK_Master_Static_Object* shared = owner->get_master_type(master->id);
    // The new values go into a fresh private copy, so the new owner's other units of the type keep
    // theirs.
    if (make_private_master() && shared) {
        master->visible_in_fog = shared->visible_in_fog;
        if (get_object_class() == 1) master->line_of_sight = shared->line_of_sight;
        if (get_object_class() == 50) master->base_id = previous_base;
    }
    // A class-53 unit does not keep its contents under the new owner: they are put out around it,
    // and those that find no spot are killed.
    if (get_object_class() == 53) drop_contents_around(true);
}

void MORAK_Combat_Object::change_master(VOK_Master_Static_Object* new_master) {
    if (!new_master) return;
    const int before = state <= 2 ? population_attribute(this) : -1;
    std::unique_ptr<VOK_Master_Static_Object> old_copy;
    if (private_master_) {
        // The engine operation still reads the old type; the copy goes once it is done.
        old_copy = std::move(private_master_);
        has_private_master = 0;
    }
    VOK_Combat_Object::change_master(new_master);
    // If the engine operation left the unit on its old copy, master must move to the owner's type
    // of that id before the copy is freed.
    if (master == old_copy.get()) master = owner ? owner->get_master_type(old_copy->id) : nullptr;
    old_copy.reset();
    forget_master_casts();
    // A transformation between a civilian and a soldier type moves the count.
    const int after = state <= 2 ? population_attribute(this) : -1;
    // The count moves only if the class group changed; a unit that stays civilian, or was already
    // dead, changes nothing here.
    if (before != after && owner) {
        if (before != -1) owner->add_attribute(before, -1.0f, 0);
        if (after != -1) owner->add_attribute(after, 1.0f, 0);
    }
}

void MORAK_Combat_Object::upgrade_master(VOK_Master_Static_Object* new_master) {
    if (!new_master) return;
    const MORAK_Master_Combat_Object* old_m = unit_master();
    const auto* new_m = dynamic_cast<const MORAK_Master_Combat_Object*>(new_master);
    // Only the difference between the two bases is added, so what the units inside contribute is
    // kept: with a base going from 1 to 2, a count of 3.5 becomes 4.5.
    projectile_count +=
        (new_m ? new_m->extra_projectile_base : 0.0f) - (old_m ? old_m->extra_projectile_base : 0.0f);
    const bool class35 = get_object_class() == 35 && private_master_;
    std::unique_ptr<VOK_Master_Static_Object> old_copy;
    if (class35) {
        old_copy = std::move(private_master_);
        has_private_master = 0;
        master = owner ? owner->get_master_type(old_copy->id) : nullptr;
        if (!master) master = old_copy.get();
    }
    // This uses old_m, which may lie in the private copy now held by old_copy, so it has to come
    // before that copy is freed. The old overlay comes off even if the new type has none to
    // replace it.
    if (old_m && new_m && old_m->garrison_sprite && VOK_Static_Object::get_contents_count() > 0) {
        remove_overlay(old_m->garrison_sprite);
        if (new_m->garrison_sprite) add_overlay(new_m->garrison_sprite, 90);
    }
    VOK_Combat_Object::upgrade_master(new_master);
    if (master == old_copy.get()) master = new_master;
    old_copy.reset();
    forget_master_casts();
    if (class35) {
        // The engine leaves the master for the caller to upgrade: the copy is of the new type.
        std::unique_ptr<VOK_Master_Static_Object> copy = new_master->duplicate();
        if (copy) {
            // The copy takes the id of the unit's current type, because drop_private_master and
            // load find the shared type by the copy's id.
            copy->id = master ? master->id : copy->id;
            private_master_ = std::move(copy);
            master = private_master_.get();
            forget_master_casts();
            has_private_master = 1;
        }
    }
}

void MORAK_Combat_Object::set_attribute(float value, uint8_t attribute) {
    // The projectile count belongs to the unit, not to its type, so attribute 102 is applied to it
    // here as well as passed to the engine. The adding and multiplying versions below do the same.
    if (attribute == 102) projectile_count = value;
    VOK_Combat_Object::set_attribute(value, attribute);
}

void MORAK_Combat_Object::add_attribute(float value, uint8_t attribute) {
    if (attribute == 102) projectile_count += value;
    VOK_Combat_Object::add_attribute(value, attribute);
}

void MORAK_Combat_Object::multiply_attribute(float value, uint8_t attribute) {
    if (attribute == 102) projectile_count *= value;
    VOK_Combat_Object::multiply_attribute(value, attribute);
}

// ---- paid repair and healing ----

bool MORAK_Combat_Object::can_afford_repair() const {
    const auto* p = dynamic_cast<const MORAK_Player*>(owner);
    if (!p) return true; // an engine player pays nothing
    if (!master || master->hit_points <= 0) return false;
    const float missing = 1.0f - hit_points / static_cast<float>(master->hit_points);
    // A repair from nothing costs half the price of the unit. At 25 of 100 hit points 0.75 is
    // missing, so the player must afford 0.375 of the price.
    return p->can_afford(master->id, nullptr, missing / 2.0f, 1, 0, 0);
}

int MORAK_Combat_Object::add_hit_points_paid(float amount) {
    // Answers 1 when points were added or the unit is already whole, 0 when nothing could be done
    // and 2 when the owner cannot pay. The plain add_hit_points turns both 0 and 2 into false.
    const MORAK_Master_Combat_Object* m = unit_master();
    if (!m || !(m->abilities & 2) || is_repairable())
        return VOK_Combat_Object::add_hit_points(amount) ? 1 : 0;
    const float maximum = static_cast<float>(m->hit_points);
    if (maximum <= 0.0f) return 0;
    // A work time of 0 repairs the whole at once.
    float h = m->train_time > 0 ? maximum * amount / static_cast<float>(m->train_time) : maximum;
    if (h > maximum - hit_points) h = maximum - hit_points;
    if (!(h > 0.0f)) return hit_points >= maximum ? 1 : 0;
    // Payment comes before the points are added, so a player who cannot pay leaves the unit
    // exactly as it was.
    if (auto* p = dynamic_cast<MORAK_Player*>(owner))
        if (!p->pay_cost(m->id, h / (2.0f * maximum), 1)) return 2;
    return VOK_Combat_Object::add_hit_points(h) ? 1 : 0;
}

bool MORAK_Combat_Object::add_hit_points(float amount) {
    return add_hit_points_paid(amount) == 1;
}

int MORAK_Combat_Object::apply_heal_amount(float amount, VOK_Player* payer) {
    const MORAK_Master_Combat_Object* m = unit_master();
    const int c = get_object_class();
    const bool paid =
        m && ((m->abilities & 2) || (c >= 32 && c <= 36) || in_list(c, {43, 48, 53, 59, 62, 63, 64}));
    if (!paid) return VOK_Combat_Object::add_hit_points(amount) ? 1 : 0;
    const float maximum = static_cast<float>(m->hit_points);
    if (maximum <= 0.0f) return 0;
    if (amount > maximum - hit_points) amount = maximum - hit_points;
    if (!(amount > 0.0f)) return hit_points >= maximum ? 1 : 0;
    // Here the amount is already in hit points, and the payer may be another player than the
    // owner. The price follows the same half rate: 4 points on a unit of 80 cost 4 / 160 = 0.025
    // of its price.
    if (auto* p = dynamic_cast<MORAK_Player*>(payer))
        if (!p->pay_cost(m->id, amount / (2.0f * maximum), 1)) return 2;
    return VOK_Combat_Object::add_hit_points(amount) ? 1 : 0;
}

// ---- containers ----

int MORAK_Combat_Object::get_contents_count() const {
    return VOK_Static_Object::get_contents_count() + contents_load;
}

bool MORAK_Combat_Object::can_hold(const VOK_Static_Object* candidate) const {
    // A carrier takes up room for itself and for all it holds, so one with 3 units inside needs 4
    // places.
    const int needed = candidate ? candidate->get_contents_count() + 1 : 1;
    int capacity = master ? master->garrison_capacity : 0;
    if (get_object_class() == 1 && owner) {
        const int sn = owner->get_strategic_number(6);
        // For class 1 the strategic number is a percentage of the capacity, rounded down: 50 with
        // a capacity of 15 leaves 7 places. Values outside 0 to 100 are ignored.
        if (sn >= 0 && sn <= 100) capacity = sn * capacity / 100;
    }
    return get_contents_count() + needed <= capacity;
}

void MORAK_Combat_Object::enter(VOK_Static_Object* new_container, int force) {
    auto* c = dynamic_cast<MORAK_Combat_Object*>(new_container);
    // add_content runs on the container and tests the container's own flag, so the container
    // borrows this unit's flag for the length of the call.
    if (c && relinking_) c->relinking_ = true;
    VOK_Combat_Object::enter(new_container, force);
    if (c) c->relinking_ = false;
    if (!new_container || get_container() != new_container) return;
    if (c && !relinking_) {
        // The container counts this unit through its list and what the unit holds through
        // contents_load: a carrier with 3 inside adds 3 here and so fills 4 places. The load is
        // one byte, hence the limit of 255.
        const int load = c->contents_load + get_contents_count();
        c->contents_load = static_cast<uint8_t>(load > 255 ? 255 : load);
    }
    // The saved visible map already holds the building's sight for a unit a load puts back.
    if (new_container->type_code == 80 && !relinking_) new_container->add_sight(owner, 0, 5, 0);
}

void MORAK_Combat_Object::leave_container() {
    VOK_Static_Object* c = get_container();
    if (!c) return;
    VOK_Combat_Object::leave_container();
    if (get_container()) return;
    if (auto* mc = dynamic_cast<MORAK_Combat_Object*>(c)) {
        // Takes off what enter added, so the unit's own contents must be the same at both moments
        // for the container's load to come out even.
        const int load = mc->contents_load - get_contents_count();
        mc->contents_load = static_cast<uint8_t>(load < 0 ? 0 : load);
    }
    if (c->type_code == 80) c->remove_sight(owner, 0, 5, 0);
    garrison_countdown = 0;
}

void MORAK_Combat_Object::add_content(VOK_Static_Object* object) {
    if (!object) return;
    const float own = get_attack_strength();
    // A unit adds its attack strength relative to the container's as extra projectiles: 2.5 inside
    // a container of strength 5 adds 0.5. The test for more than 0 also guards the division.
    if (object->type_code == 70 && own > 0.0f)
        if (const auto* u = dynamic_cast<const MORAK_Combat_Object*>(object))
            projectile_count += u->get_attack_strength() / own;
    const float saved_x = object->x, saved_y = object->y;
    VOK_Combat_Object::add_content(object);
    // A load that puts a rider back into its carrier leaves it where the saved game has it: the
    // carrier's place when it went in, since a carrier that moves does not take its contents' places
    // along.
    if (relinking_) {
        object->x = saved_x;
        object->y = saved_y;
        return;
    }
    // What the object holds stands where it does, however deep.
    std::vector<VOK_Static_Object*> held{object};
    // The list grows while it is walked, which takes in each level of nested contents without
    // recursion. The bound of 4096 ends the walk even if containers should hold each other in a
    // circle.
    for (size_t k = 0; k < held.size() && k < 4096; ++k)
        for (int i = 0; VOK_Static_Object* o = held[k]->content_at(i); ++i) {
            o->x = x;
            o->y = y;
            held.push_back(o);
        }
    const MORAK_Master_Combat_Object* m = unit_master();
    if (!relinking_ && m && m->garrison_sprite && VOK_Static_Object::get_contents_count() == 1 &&
        get_master_id() != 319)
        add_overlay(m->garrison_sprite, 90);
}

void MORAK_Combat_Object::remove_content(VOK_Static_Object* object) {
    if (!object) return;
    const float own = get_attack_strength();
    if (object->type_code == 70 && own > 0.0f)
        if (const auto* u = dynamic_cast<const MORAK_Combat_Object*>(object))
            projectile_count -= u->get_attack_strength() / own;
    const MORAK_Master_Combat_Object* m = unit_master();
    // Tested before the engine removes the object, so a count of 1 means the last one is leaving;
    // add_content tests the same count after adding the first.
    if (m && m->garrison_sprite && VOK_Static_Object::get_contents_count() == 1 && get_master_id() != 319)
        remove_overlay(m->garrison_sprite);
    VOK_Combat_Object::remove_content(object);
    // Float sums added and taken off in turn need not cancel exactly, so an empty container starts
    // again from its type's base.
    if (VOK_Static_Object::get_contents_count() == 0) projectile_count = m ? m->extra_projectile_base : 0.0f;
}

float MORAK_Combat_Object::get_attack_strength() const {
    const MORAK_Master_Combat_Object* m = unit_master();
    if (!m) return 0.0f;
    const int c = get_object_class();
    const bool group = in_list(c, {49, 50, 55, 56, 58});
    if (!((m->reload_time > 0.0f && m->max_range > 1.0f) || group)) return 0.0f;
    if (group) return 2.5f;
    if (!(m->reload_time > 0.0f)) return 0.0f;
    float sum = 0.0f;
    const VOK_Master_Static_Object* missile = owner && m->extra_projectile_type_id >= 0
                                                  ? owner->get_master_type(m->extra_projectile_type_id)
                                                  : nullptr;
    // With an extra projectile type of its own, only that type's attacks of class 3 count;
    // otherwise the unit's own attacks of classes 3 and 4 do. The sum is divided by the reload
    // time, so 6 at a reload of 2 gives 3. The listed classes get a flat 2.5 instead.
    if (const auto* mm = dynamic_cast<const VOK_Master_Combat_Object*>(missile)) {
        for (const auto& a : mm->attacks)
            if (a.attack_class == 3) sum += static_cast<float>(a.amount);
    } else {
        for (const auto& a : m->attacks)
            if (a.attack_class == 3 || a.attack_class == 4) sum += static_cast<float>(a.amount);
    }
    return sum / m->reload_time;
}

void MORAK_Combat_Object::add_bonus_from_group() {
    const MORAK_Master_Combat_Object* m = unit_master();
    const float own = get_attack_strength();
    // Adds the shares of all contents at once with the same division as add_content.
    // remove_bonus_from_group takes them off again, and the two cancel only if the strengths have
    // not changed in between, so a change of strength belongs after the removal and before the
    // adding.
    if (!m || !(m->reload_time > 0.0f) || own <= 0.0f) return;
    for (int i = 0; VOK_Static_Object* o = content_at(i); ++i)
        if (const auto* u = o->type_code == 70 ? dynamic_cast<const MORAK_Combat_Object*>(o) : nullptr)
            projectile_count += u->get_attack_strength() / own;
}

void MORAK_Combat_Object::remove_bonus_from_group() {
    const MORAK_Master_Combat_Object* m = unit_master();
    const float own = get_attack_strength();
    if (!m || !(m->reload_time > 0.0f) || own <= 0.0f) return;
    for (int i = 0; VOK_Static_Object* o = content_at(i); ++i)
        if (const auto* u = o->type_code == 70 ? dynamic_cast<const MORAK_Combat_Object*>(o) : nullptr)
            projectile_count -= u->get_attack_strength() / own;
}

int MORAK_Combat_Object::accepts_units_of_type(VOK_Static_Object* object, VOK_Player* player, int type_index,
                                               int allied) {
    (void)object;
    if (!player || !owner) return 0;
    if (player != owner) {
        // Another player's unit needs allied to be exactly 1 and the alliance to hold in both
        // directions.
        if (allied != 1 || !owner->is_ally(player->number) || !player->is_ally(owner->number)) return 0;
    }
    if (state > 2 || !master) return 0;
    const auto* unit_type =
        dynamic_cast<const MORAK_Master_Combat_Object*>(player->get_master_type(type_index));
    if (!unit_type || unit_type->type_code != 70) return 0;
    if (type_code == 80) {
        VOK_Static_Object* b = annex_parent ? annex_parent : this;
        const auto* bm = dynamic_cast<const MORAK_Master_Building_Object*>(b->master);
        if (!bm || b->state > 2) return 0;
        // A building takes units only above a fifth of its full hit points: one of 1000 needs more
        // than 200. An annex is judged by its parent, whose room and state count instead of its
        // own.
        if (!(b->hit_points > 0.2f * static_cast<float>(bm->hit_points)) || bm->garrison_capacity == 0)
            return 0;
        if (!MORAK_World::type_has_task(unit_type, 3, 18)) return 0;
        int bit = 0;
        switch (unit_type->object_class) {
        case 1:
            bit = 16;
            break;
        case 28:
        case 51:
            bit = 8;
            break;
        case 44:
        case 46:
        case 49:
        case 50:
        case 52:
        case 55:
            bit = 2;
            break;
        case 47:
        case 56:
            bit = 4;
            break;
        case 54:
        case 58:
        case 61:
            bit = 1;
            break;
        default:
            return 0;
        }
        // Each class maps to one bit of the building's mask. Class 51 gives 8, so a mask of 12 (8
        // + 4) lets it in and a mask of 3 does not; classes outside the switch have been refused
        // already.
        if (!(bm->garrison_kinds & bit)) return 0;
        return b->can_hold(nullptr) ? 1 : 0;
    }
    // A container that is not a building needs ability bit 1, and the entering type needs a task
    // aimed at this container's class.
    if (!(master->abilities & 1)) return 0;
    if (!MORAK_World::type_has_task(unit_type, 3, get_object_class())) return 0;
    return can_hold(nullptr) ? 1 : 0;
}

void MORAK_Combat_Object::on_diplomacy_changed(int player_number, int stance) {
    if (stance == 0) return;
    VOK_Static_Object* c = get_container();
    if (c && c->owner && c->owner->number == player_number) {
        float px, py;
        const float rx = c->master ? c->master->size_x : 0.0f, ry = c->master ? c->master->size_y : 0.0f;
        // The spot is searched around the container while the unit is still inside it. A unit that
        // finds none is taken out first and then killed, so it does not die as part of the other
        // player's container.
        if (find_free_spot(own_zone(), &px, &py, master, this, c->x, c->y, rx, ry)) {
            leave_container();
            set_position(px, py, z);
        } else {
            leave_container();
            kill();
        }
    }
    // The reverse case: a class-53 unit puts out the contents that belong to the given player and
    // keeps the rest. Its loop runs backwards because each removal shortens the list.
    if (get_object_class() == 53)
        for (int i = VOK_Static_Object::get_contents_count() - 1; i >= 0; --i) {
            VOK_Static_Object* o = content_at(i);
            if (!o || !o->owner || o->owner->number != player_number) continue;
            float px, py;
            if (find_free_spot(own_zone(), &px, &py, o->master, o, x, y, master->size_x, master->size_y)) {
                o->leave_container();
                o->set_position(px, py, z);
            } else {
                o->leave_container();
                o->kill();
            }
        }
}

VOK_Static_Object* morak_load_object(int type_code, VOK_Data_In& in, VOK_Game_World* world) {
    // Null stands both for a code this layer does not make and for a record that failed to load,
    // so the caller cannot tell the two apart from the result alone.
    if (type_code == 70) return load_new<MORAK_Combat_Object>(in, world);
    if (type_code == 80) return load_new<MORAK_Building_Object>(in, world);
    return nullptr;
}
