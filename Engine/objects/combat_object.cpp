/*
 * Carries a fight through from order to damage: an order becomes an action in the action list, an
 * attack becomes a direct hit, a blast or a missile, and the damage ends in the target's points
 * and in notices to its unit AI and owner. Each tick the reload timer runs down, the action level
 * updates, the seen mask is compared with the last one, and then the unit AI may get its turn. The
 * seen mask and the index entries change together, so the object must leave the tile index before
 * its class is replaced or it is destroyed.
 */
#include "Engine/objects/combat_object.h"

#include "Engine/behaviour/action.h"
#include "Engine/behaviour/action_attack.h"
#include "Engine/behaviour/action_enter.h"
#include "Engine/behaviour/action_misc.h"
#include "Engine/behaviour/action_move.h"
#include "Engine/behaviour/action_unload.h"
#include "Engine/behaviour/action_work.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/content_ids.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/master_moving_object.h"
#include "Engine/data/sprite.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/sim_math.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/missile_object.h"
#include "Engine/sound/sound.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A unit joining the player at the screen: interface sound 38 and a flash of kind 2 for 1.5 s that ends
// running flashes of kind 4.
constexpr int captured_sound = 38;
constexpr int32_t captured_flash_ms = 1500;
constexpr int32_t captured_flash_kind = 2;
constexpr int32_t captured_flash_ends = 4;

// The master's attack entries as the damage operations take them.
struct Attack_Copy {
    // Up to 16 entries fit in the object itself and need no heap. Because pairs can point into
    // this very object, a copy of it would still point at the first one's buffer, so it is used
    // where it is built. Without a master or entries, count stays 0 and pairs null, which
    // damage_amount answers with 0.
    VOK_Attack_Pair small[16];
    std::vector<VOK_Attack_Pair> large;
    const VOK_Attack_Pair* pairs = nullptr;
    int count = 0;

    explicit Attack_Copy(const VOK_Master_Combat_Object* m) {
        if (!m || m->attacks.empty()) return;
        count = static_cast<int>(m->attacks.size());
        VOK_Attack_Pair* out = small;
        if (count > 16) {
            large.resize(m->attacks.size());
            out = large.data();
        }
        for (int i = 0; i < count; ++i)
            out[i] = VOK_Attack_Pair{m->attacks[size_t(i)].attack_class, m->attacks[size_t(i)].amount};
        pairs = out;
    }
};

// A tile bound of the blast and warning squares: trunc(v) + offset within [0, limit], taken after the
// value is clamped so that no conversion overflows.
int square_bound(float v, int offset, int limit) {
    // With a limit of 100, v 3.7 and offset -2 give 1, v -5 gives 0, and v 1e12 is first cut to
    // 108 and then ends at 100. An infinity is cut the same way, but a NaN passes through the
    // clamp, so callers must refuse it beforehand.
    const float clamped = std::clamp(v, -8.0f, static_cast<float>(limit) + 8.0f);
    return std::clamp(vok_trunc(clamped) + offset, 0, limit);
}

// One random value scaled to 0..100.
int percent_roll() {
    // Integer division rounds down: 16384 gives 50, 32766 gives 99, and only 32767 gives 100.
    return VOK_Random::next() * 100 / 32767;
}

} // namespace

// ---- life ----

VOK_Combat_Object::VOK_Combat_Object(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_,
                                     float y_, float z_, int run)
    : VOK_Action_Object(master_, owner_, x_, y_, z_, 0) {
    type_code = 50;
    if (run) setup_combat_level(master_, owner_, x_, y_, z_);
}

VOK_Combat_Object::VOK_Combat_Object(VOK_Game_World* world) : VOK_Action_Object(world) {
    type_code = 50;
}

VOK_Combat_Object::~VOK_Combat_Object() {
    // Done here because the base destructors run afterwards, while id, owner and position can
    // still name the filed entries.
    if (id >= 0) leave_index();
}

void VOK_Combat_Object::clear_index_fields() {
    // This only forgets the pointers; the entries themselves stay in the index. An object that is
    // filed must go through leave_index instead.
    for (VOK_Index_Entry*& e : index_entries)
        e = nullptr;
    seen_mask = 0;
    footprint_index = 0;
    index_size = 0;
}

int VOK_Combat_Object::setup_combat_level(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_,
                                          float y_, float z_) {
    // Cleared before the lower setup, so that a set_position call made during it cannot write
    // through leftover entry pointers.
    clear_index_fields();
    shot_count = 0;
    reserved_1 = reserved_2 = reserved_3 = 0;
    setup_action(master_, owner_, x_, y_, z_);
    type_code = 50;
    reload_timer = 0.0f;
    joins_on_sight = 0;
    return 1;
}

void VOK_Combat_Object::recycle_in(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_, float y_,
                                   float z_) {
    // A pooled object still carries the pointers of its former life; they must be gone before the
    // lower level places it anew.
    clear_index_fields();
    reserved_1 = reserved_2 = reserved_3 = 0;
    VOK_Action_Object::recycle_in(master_, owner_, x_, y_, z_);
    type_code = 50;
    reload_timer = 0.0f;
}

const VOK_Master_Combat_Object* VOK_Combat_Object::combat_master() const {
    // Asked afresh on each call, so a change of master shows at once in range, reload and attack
    // figures. Callers must expect null, and most of the getters below answer it with zeros.
    return master ? master->as_combat() : nullptr;
}

// ---- save and load ----

void VOK_Combat_Object::save(VOK_Data_Out& out) const {
    // The order and widths here are the record format, and load reads the same fields in the same
    // order. The seen mask and index entries are not written: load starts them empty, and the next
    // tracked tick that finds a nonzero mask files the object again.
    VOK_Action_Object::save(out);
    out.u8(reserved_1);
    out.u8(reserved_2);
    out.u8(reserved_3);
    out.f32(reload_timer);
    out.u8(joins_on_sight);
    out.u8(footprint_index);
    out.u8(index_size);
    out.i32(shot_count);
}

int VOK_Combat_Object::load(VOK_Data_In& in, VOK_Game_World* world) {
    clear_index_fields();
    if (!VOK_Action_Object::load(in, world)) return 0;
    type_code = 50;
    reserved_1 = in.u8();
    reserved_2 = in.u8();
    reserved_3 = in.u8();
    reload_timer = in.f32();
    joins_on_sight = in.u8();
    footprint_index = in.u8();
    index_size = in.u8();
    shot_count = in.i32();
    // An infinite timer would never run down, and a NaN would fail the test for above zero in
    // update and so never count at all.
    if (in.failed() || !std::isfinite(reload_timer)) return 0;
    if (footprint_index != 0) {
        const VOK_Map* m = world ? world->map.get() : nullptr;
        // Footprint indexes start at 1, with 0 for none, so the map's count is itself a valid
        // index: index 3 names footprint_points[2].
        if (!m || footprint_index > m->footprint_count) {
            in.fail("combat object: a footprint index the map has not registered");
            footprint_index = 0;
            return 0;
        }
    }
    return 1;
}

// ---- the tick ----

int VOK_Combat_Object::update() {
    // Runs down before the action level updates, so an action in this tick already sees the time
    // taken off. A rest of 0.03 s with a tick of 0.05 s ends at exactly 0, not below.
    if (reload_timer > 0.0f) {
        const VOK_Game_World* w = get_world();
        reload_timer -= w ? w->get_tick_seconds() : 0.0f;
        if (reload_timer < 0.0f) reload_timer = 0.0f;
    }
    const int result = VOK_Action_Object::update();
    // Comes after the lower update, which may have moved the object or put it in a container. An
    // object inside a container is not tracked; enter has taken it out of the index.
    if (id >= 0 && get_tile() && !get_container()) track_visibility();
    VOK_Game_World* w = get_world();
    UnitAIModule* ai = get_unit_ai();
    // The unit AI runs only in its owner's player turn and in states up to 2, so a dying object no
    // longer decides anything. The returned result is that of the action level, taken before the
    // AI acts.
    if (ai && w && owner && w->is_player_turn(owner->number) && state <= 2)
        ai->update(static_cast<int32_t>(w->get_player_turn_time(owner->number)));
    return result;
}

// Joins the visibility masks of the object's tile and of its footprint tiles with OR, so one seen
// tile is enough for the whole object. At tile 10,10 a footprint offset of 1,0 adds the cell
// 11,10. Cells outside the grid count as 0, which lets a footprint hang over the map edge.
uint32_t VOK_Combat_Object::seen_at(int tile_x, int tile_y, int footprint) const {
    const VOK_Map* m = get_map();
    if (!m || !m->unified_visible_map) return 0;
    VOK_Unified_Visible_Map& grid = *m->unified_visible_map;
    auto cell = [&](int cx, int cy) -> uint32_t {
        if (cx < 0 || cy < 0 || cx >= grid.width || cy >= grid.height) return 0;
        const uint32_t* row = grid.row(cy);
        return row ? row[cx] : 0;
    };
    uint32_t mask = cell(tile_x, tile_y);
    if (footprint > 0 && footprint <= m->footprint_count &&
        static_cast<size_t>(footprint) <= m->footprint_points.size()) {
        const std::vector<int32_t>& xy = m->footprint_points[size_t(footprint - 1)].xy;
        // Offsets lie in the list as x, y pairs; the bound i + 1 leaves out a last number without
        // a partner.
        for (size_t i = 0; i + 1 < xy.size(); i += 2)
            mask |= cell(tile_x + xy[i], tile_y + xy[i + 1]);
    }
    return mask;
}

// Brings the mask up to date outside the tick, under the same conditions as update, and lets the
// caller decide through joins whether a sighting may also hand the object over.
void VOK_Combat_Object::settle_seen_mask(bool joins) {
    // Passive buildings are filed by their owner's visibility list, which settles them itself.
    if (id >= 0 && get_tile() && !get_container() && !(fog_lists & 2)) track_visibility(joins);
}

// Compares the present mask with the stored one and, on a change, refiles the object in the tile
// index and may give it to a player who now sees it.
void VOK_Combat_Object::track_visibility(bool joins) {
    // A building linked to another object watches at that object's place.
    const VOK_Static_Object* ref = this;
    int footprint = footprint_index;
    // Id -1 (no link) never names an object: the world takes no object under it.
    if (type_code == 80)
        if (const int32_t link = get_linked_object_id(0); link != -1)
            if (const VOK_Static_Object* linked = find_object(link)) {
                ref = linked;
                footprint = linked->get_footprint_index();
            }
    const int tx = vok_trunc(ref->x), ty = vok_trunc(ref->y);
    const uint32_t now = seen_at(tx, ty, footprint);
    // An unchanged mask also skips the joining below. A change taken with joins false is therefore
    // used up: a later call with joins true does not act on it until the mask changes again.
    if (now == seen_mask) return;
    const uint32_t before = seen_mask;
    // Stored before the joining, so whatever change_owner sets off already finds the new mask.
    seen_mask = now;
    VOK_Map* m = get_map();
    // The index gets both masks to tell what to add and what to take away: a before of 0 is a
    // first filing, a now of 0 a removal. It is also handed index_entries, the pointers through
    // which set_position later moves the entries.
    if (m && m->tile_object_index && owner)
        m->tile_object_index->refile_object(id, owner->number, tx, ty, index_size, get_object_class(), before,
                                            now, index_entries);
    if (!joins || joins_on_sight == 0) return;
    VOK_Game_World* w = get_world();
    if (!w || !owner) return;
    // Player 0 is passed over, and the bound of 32 keeps the shift within the mask's width. The
    // first other player in index order whose bit is set decides alone: if that is a computer
    // player, nobody gets the object in this call, even when a later player sees it too.
    for (int i = 1; i < w->player_count() && i < 32; ++i) {
        if (i == owner->number || !(now >> i & 1u)) continue;
        VOK_Player* p = w->get_player(i);
        if (!p || p->is_computer_player()) return;
        change_owner(p);
        // The player at the screen hears and sees the unit join, unless it is part of a linked building.
        if (p == w->get_viewed_player() && !(type_code == 80 && get_linked_object_id(0) >= 0)) {
            w->get_services().play_interface_sound(captured_sound, 0, 0);
            w->get_services().flash_object(id, captured_flash_ms, captured_flash_kind, captured_flash_ends);
        }
        // The value 1 is good for one joining; another nonzero value stays and lets the object
        // change hands again at a later sighting.
        if (joins_on_sight == 1) joins_on_sight = 0;
        return;
    }
}

// Takes the object out of the index by refiling it with an empty mask. Must run while owner and
// class are still those it was filed under, since both go into the call. The pointers are dropped
// afterwards, so set_position no longer writes to entries given up here.
void VOK_Combat_Object::leave_index() {
    VOK_Map* m = get_map();
    if (seen_mask && m && m->tile_object_index && owner)
        m->tile_object_index->refile_object(id, owner->number, vok_trunc(x), vok_trunc(y), index_size,
                                            get_object_class(), seen_mask, 0, index_entries);
    seen_mask = 0;
    for (VOK_Index_Entry*& e : index_entries)
        e = nullptr;
}

// Moves the index entries in place instead of refiling, as neither the mask nor the class changes
// with a step. A move from 12.1 to 12.9 stays in tile 12 and touches nothing; 12.9 to 13.1 writes
// 13.
float VOK_Combat_Object::set_position(float new_x, float new_y, float new_z) {
    const int old_x = vok_trunc(x), old_y = vok_trunc(y);
    const float ground = VOK_Action_Object::set_position(new_x, new_y, new_z);
    // Read back from the fields and not from the arguments, so the entries follow the position the
    // lower level really stored.
    const int tx = vok_trunc(x), ty = vok_trunc(y);
    if (id >= 0 && (tx != old_x || ty != old_y))
        for (VOK_Index_Entry* e : index_entries)
            if (e) {
                // Entries hold tile coordinates in one byte each, so they can name tiles 0 to 255.
                e->x = static_cast<uint8_t>(tx);
                e->y = static_cast<uint8_t>(ty);
            }
    return ground;
}

void VOK_Combat_Object::change_master(VOK_Master_Static_Object* new_master) {
    // Kept aside because leave_index sets seen_mask to 0. The index files by object class, which a
    // new master can change, so the object leaves under the old class and is filed again with the
    // same mask under the new one. An object without a tile stays out.
    const uint32_t mask = seen_mask;
    if (id >= 0) leave_index();
    VOK_Action_Object::change_master(new_master);
    VOK_Map* m = get_map();
    if (id >= 0 && mask && m && m->tile_object_index && owner && get_tile()) {
        seen_mask = mask;
        m->tile_object_index->refile_object(id, owner->number, vok_trunc(x), vok_trunc(y), index_size,
                                            get_object_class(), 0, mask, index_entries);
    }
}

void VOK_Combat_Object::upgrade_master(VOK_Master_Static_Object* new_master) {
    const VOK_Master_Combat_Object* old_m = combat_master();
    const VOK_Master_Combat_Object* new_m = new_master ? new_master->as_combat() : nullptr;
    // An object caught in its attack animation continues with the new type's attack sprite. This
    // must come before the lower level swaps the master, because the sprite is recognised by
    // comparing it with the old type's.
    if (old_m && new_m && sprite && sprite == old_m->get_attack_sprite(this))
        set_sprite(new_m->get_attack_sprite(this));
    VOK_Action_Object::upgrade_master(new_master);
}

void VOK_Combat_Object::enter(VOK_Static_Object* new_container, int force) {
    VOK_Action_Object::enter(new_container, force);
    // Tested after the lower level has run: the object leaves the index only if it really has a
    // container now.
    if (get_container() && id >= 0) leave_index();
}

// ---- what others ask ----

bool VOK_Combat_Object::is_cloaked_from(int player_number) const {
    // An attacking unit shows itself.
    if (!VOK_Action_Object::is_cloaked_from(player_number)) return false;
    const int t = current_action_type();
    return t != 9 && t != 104;
}

uint8_t VOK_Combat_Object::visibility_for(int player_number) const {
    const VOK_Game_World* w = get_world();
    const VOK_Player* p = w ? w->get_player(player_number) : nullptr;
    const VOK_Player_Visible_Map* v = p ? p->visible_map : nullptr;
    const int tx = vok_trunc(x), ty = vok_trunc(y);
    // Stays 0 when there is no such player, no visible map, or the object lies outside it.
    uint8_t seen = 0;
    // The player's view of the tile (15, 128, 0), not its count of sight sources.
    if (v && tx >= 0 && ty >= 0 && tx < v->width && ty < v->height) seen = v->get_visibility(tx, ty);
    // Only an object with a footprint goes on to the seen mask: its own tile may be hidden while
    // another of its tiles is in view. Visible is tested before explored, so the better answer of
    // the two wins.
    if (footprint_index == 0 || seen == 15 || !p) return seen;
    if (seen_mask & p->visible_mask) return 15;
    if (seen_mask & p->explored_mask) return 128;
    return seen;
}

float VOK_Combat_Object::damage_factor(VOK_Static_Object*) {
    return 1.0f;
}

float VOK_Combat_Object::get_reload_time() const {
    const VOK_Master_Combat_Object* m = combat_master();
    return m ? m->reload_time : 0.0f;
}

float VOK_Combat_Object::get_max_range() const {
    const VOK_Master_Combat_Object* m = combat_master();
    return m ? m->max_range : 0.0f;
}

float VOK_Combat_Object::get_min_range() const {
    const VOK_Master_Combat_Object* m = combat_master();
    return m ? m->min_range : 0.0f;
}

void VOK_Combat_Object::start_reload() {
    reload_timer = get_reload_time();
}

// Estimates a hit without dealing it. With a target and a unit AI, the target works out the amount
// with its own armour and terrain, or the answer is 0 when the AI cannot attack it. Otherwise it
// is the plain sum of the positive attack amounts: 5, 3 and -2 give 8.
float VOK_Combat_Object::damage_against(VOK_Static_Object* target) {
    const VOK_Master_Combat_Object* m = combat_master();
    const UnitAIModule* ai = get_unit_ai();
    if (target && ai) {
        if (!ai->can_attack(target)) return 0.0f;
        const Attack_Copy a(m);
        return target->damage_amount(a.count, a.pairs, damage_factor(target), owner, this);
    }
    float sum = 0.0f;
    if (m)
        for (const VOK_Attack_Entry& e : m->attacks)
            if (e.amount > 0) sum += static_cast<float>(e.amount);
    return sum;
}

// This and the getters that follow read the head of the action list. Without an action the ids are
// -1 and the coordinates -1.0, so a caller must not take -1.0 for a place.
int32_t VOK_Combat_Object::current_action_target() const {
    const VOK_Action* a = actions_ ? actions_->current() : nullptr;
    const VOK_Static_Object* t = a ? a->get_target() : nullptr;
    return t ? t->id : -1;
}

int32_t VOK_Combat_Object::current_action_target2() const {
    const VOK_Action* a = actions_ ? actions_->current() : nullptr;
    const VOK_Static_Object* t = a ? a->get_target2() : nullptr;
    return t ? t->id : -1;
}

float VOK_Combat_Object::current_action_x() const {
    const VOK_Action* a = actions_ ? actions_->current() : nullptr;
    return a ? a->get_target_x() : -1.0f;
}

float VOK_Combat_Object::current_action_y() const {
    const VOK_Action* a = actions_ ? actions_->current() : nullptr;
    return a ? a->get_target_y() : -1.0f;
}

float VOK_Combat_Object::current_action_z() const {
    const VOK_Action* a = actions_ ? actions_->current() : nullptr;
    return a ? a->get_target_z() : -1.0f;
}

// An entry of class 4 decides when there is one, even if another class is higher: class 4 with 1
// and class 3 with 5 give 1. Without one, the highest of the default armour and all entries is
// taken, here 5 if the default is 0.
void VOK_Combat_Object::get_armor_values(int* armor, int* displayed) const {
    const VOK_Master_Combat_Object* m = combat_master();
    int best = 0;
    bool found = false;
    if (m) {
        // The found flag lets a negative class 4 value stand: a single entry of -2 gives -2, where
        // a plain maximum from 0 would give 0.
        for (const VOK_Attack_Entry& e : m->armors)
            if (e.attack_class == 4 && (!found || e.amount > best)) best = e.amount, found = true;
        if (!found) {
            best = m->default_armor;
            for (const VOK_Attack_Entry& e : m->armors)
                best = std::max<int>(best, e.amount);
        }
    }
    if (armor) *armor = best;
    if (displayed) *displayed = m ? m->displayed_armor : 0;
}

void VOK_Combat_Object::get_attack_values(int* attack, int* displayed) const {
    const VOK_Master_Combat_Object* m = combat_master();
    int best = 0;
    if (m) {
        for (const VOK_Attack_Entry& e : m->attacks)
            if (e.attack_class == 3 || e.attack_class == 4) best = std::max<int>(best, e.amount);
        // When classes 3 and 4 bring nothing above 0, the highest amount of any class is shown
        // instead: class 3 with 0 and class 11 with 6 give 6. The first entry is taken as it is,
        // so the result can be negative.
        if (best == 0) {
            bool any = false;
            for (const VOK_Attack_Entry& e : m->attacks)
                if (!any || e.amount > best) best = e.amount, any = true;
        }
    }
    if (attack) *attack = best;
    if (displayed) *displayed = m ? m->displayed_attack : 0;
}

void VOK_Combat_Object::get_range_values(float* range, float* displayed) const {
    const VOK_Master_Combat_Object* m = combat_master();
    if (range) *range = m ? m->max_range : 0.0f;
    if (displayed) *displayed = m ? m->displayed_range : 0.0f;
}

void VOK_Combat_Object::get_reload_values(float* reload, float* displayed) const {
    const VOK_Master_Combat_Object* m = combat_master();
    if (reload) *reload = m ? m->reload_time : 0.0f;
    if (displayed) *displayed = m ? m->displayed_reload : 0.0f;
}

// Both ends of the range count as inside. With a range of 3 to 8, distance 8 is in range; 2.5 is
// not and sets too_close; 9 is not and leaves it 0. The caller can thus tell backing off from
// closing in.
bool VOK_Combat_Object::is_in_attack_range(const VOK_Static_Object* target, int* too_close) const {
    if (too_close) *too_close = 0;
    if (!target) return false;
    const float d = distance_to(target);
    const float lo = get_min_range(), hi = get_max_range();
    if (d < lo && too_close) *too_close = 1;
    return d >= lo && d <= hi;
}

// ---- notifications ----

void VOK_Combat_Object::notify(int32_t from_id, int32_t to_id, int32_t message, int32_t value1,
                               int32_t value2, int32_t value3) {
    // A notice is taken in state 2, and in state 0 only when it reports damage; in other states it
    // is dropped. The unit AI is asked first, and the owner hears only what the AI did not take.
    if (!(state == 2 || (state == 0 && message == ai_notice_damaged))) return;
    UnitAIModule* ai = get_unit_ai();
    if (ai && ai->notify(from_id, to_id, message, value1, value2, value3)) return;
    // A pursuer giving up concerns the unit alone and is not passed on to the player.
    if (message == ai_notice_pursuer_gave_up || !owner) return;
    owner->handle_notification(from_id, to_id, message, static_cast<float>(value1),
                               static_cast<float>(value2), static_cast<float>(value3));
}

// The action level may leave an action running that takes the stop itself. The AI's activity and
// target are cleared in either case, or the AI could resume the old fight.
void VOK_Combat_Object::stop() {
    VOK_Action_Object::stop();
    if (UnitAIModule* ai = get_unit_ai()) {
        ai->end_activity(0);
        ai->clear_target();
    }
}

// The lower levels release the actor's hold first; then the unit AI is told, with the actor's
// class as the value. An actor without a valid id is not reported.
void VOK_Combat_Object::resume(VOK_Static_Object* actor) {
    VOK_Action_Object::resume(actor);
    if (actor && actor->id >= 0)
        notify(actor->id, id, ai_notice_pursuer_gave_up, actor->get_object_class(), 0, 0);
}

// ---- damage ----

float VOK_Combat_Object::damage_amount(int count, const VOK_Attack_Pair* pairs, float multiplier, VOK_Player*,
                                       VOK_Static_Object*) {
    const VOK_Master_Combat_Object* m = combat_master();
    float terrain = 1.0f;
    if (m && m->terrain_damage_table >= 0)
        if (const VOK_Tile* t = get_tile())
            if (const VOK_Game_World* w = get_world()) {
                const size_t row = static_cast<size_t>(m->terrain_damage_table);
                // Both the row and the terrain are checked against the table sizes; a value
                // outside them leaves the factor at 1.
                if (row < w->terrain_restrictions.size() &&
                    t->terrain < w->terrain_restrictions[row].size()) {
                    const float v = w->terrain_restrictions[row][t->terrain];
                    // A factor below 1 (or not a number) counts 1.
                    if (v > 1.0f) terrain = v;
                }
            }
    if (!pairs || count <= 0) return 0.0f;
    float total = 0.0f;
    for (int i = 0; i < count; ++i) {
        int armour = m ? m->default_armor : 0;
        // An attack class without an armour entry meets the default armour, so a high default
        // makes a type proof against classes it does not list, apart from the minimum below. If a
        // class is listed twice, the last entry counts.
        if (m)
            for (const VOK_Attack_Entry& a : m->armors)
                if (a.attack_class == pairs[i].type) armour = a.amount;
        const float value = static_cast<float>(pairs[i].amount - armour) * terrain * multiplier;
        if (value > 0.0f) total += value;
    }
    // An attack with at least one entry costs at least 1 point, however strong the armour. Only an
    // empty attack gives 0, and that has already returned above.
    return total < 1.0f ? 1.0f : std::min(total, vok_points_limit);
}

// Takes the damage off the shield first, then the hit points, then tells the unit AI and the
// owners, and last reports the kill. The notices go out before the points are set to 0, so they
// can carry a value below zero.
void VOK_Combat_Object::take_damage(int count, const VOK_Attack_Pair* pairs, float multiplier,
                                    VOK_Player* attacker, VOK_Static_Object* source, int) {
    // Only the hit that takes the last hit point kills: a dead or dying object hit again is not
    // killed again (by another player, perhaps).
    const bool alive = hit_points >= 1.0f;
    const float amount = damage_amount(count, pairs, multiplier, attacker, source);
    if (shield_points > 0.0f && amount > 0.0f) {
        // Only what the shield cannot hold reaches the hit points: 10 damage against a shield of 4
        // costs 6 hit points and empties it, while 3 damage leaves a shield of 1.
        if (amount > shield_points) {
            hit_points -= amount - shield_points;
            shield_points = 0.0f;
        } else {
            shield_points -= amount;
        }
        shield_hit_time = 1.5f;
    } else {
        hit_points -= amount;
    }
    int32_t attacker_id = -1;
    if (source) {
        // The type code is tested first to spare lower objects the cast. A source of the combat
        // level or above names the id to be credited; any other source is credited itself. The
        // notices still carry the source's own id as a value.
        const auto* c = source->type_code >= 50 ? dynamic_cast<const VOK_Combat_Object*>(source) : nullptr;
        attacker_id = c ? c->credited_id() : source->id;
    }
    const int32_t maximum = master ? master->hit_points : 0;
    if (source) {
        notify(attacker_id, id, ai_notice_damaged, source->id, vok_trunc(hit_points), maximum);
        // The owner hears of damage from its own objects only through the unit's notify, if the AI
        // leaves it, and not through this second notice.
        if (owner && source->owner != owner)
            owner->handle_notification(
                id, attacker_id, ai_notice_unit_damaged, static_cast<float>(source->id),
                static_cast<float>(vok_trunc(hit_points)), static_cast<float>(maximum));
    } else if (owner) {
        owner->handle_notification(id, -1, ai_notice_unit_damaged, -1.0f,
                                   static_cast<float>(vok_trunc(hit_points)), static_cast<float>(maximum));
    }
    // Less than one whole hit point counts as none: 0.6 becomes 0. This matches the test for alive
    // at the top, so an object cannot be left between living and dead.
    if (hit_points < 1.0f) {
        hit_points = 0.0f;
        // A resting object wakes to die.
        set_resting(0);
        if (owner && alive) owner->notify_object_killed(id, attacker_id, attacker ? attacker->number : -1);
    }
    if (master && master->damage_sound) {
        int32_t pan = 0, volume = 0;
        if (sound_position(&pan, &volume)) master->damage_sound->play(1, pan, volume, -1, -1);
    }
}

// ---- attacks ----

bool VOK_Combat_Object::hit(VOK_Static_Object* target, VOK_Static_Object* source, float at_x, float at_y,
                            float at_z, float multiplier) {
    if (!target) return false;
    const VOK_Master_Combat_Object* m = combat_master();
    if (m && m->blast_radius > 0.0f) {
        blast_damage(at_x, at_y, at_z, source, nullptr, target);
        return true;
    }
    notify(id, id, ai_notice_missile_launched, ai_activity_attack, target->id, 0);
    // Drawn before the accuracy is looked at, so each direct hit uses one random value whatever
    // the type. Moving it below a test would shift every random value that follows.
    const int roll = percent_roll();
    if (!m || m->accuracy_percent <= 0) return true;
    // The roll can miss only for a type without a missile: with accuracy 60 a roll of 70 does
    // nothing. A type with a missile deals its damage here whatever the roll, provided its
    // accuracy is above 0.
    if (roll > m->accuracy_percent && m->missile_type_id < 0) return true;
    const Attack_Copy a(m);
    target->take_damage(a.count, a.pairs, damage_factor(target) * multiplier, owner, source, 1);
    return true;
}

bool VOK_Combat_Object::blast_damage(float at_x, float at_y, float, VOK_Static_Object* source,
                                     VOK_Static_Object* excluded, VOK_Static_Object*) {
    const VOK_Master_Combat_Object* m = combat_master();
    const float r = m ? m->blast_radius : 0.0f;
    // Written as a negation so that a NaN radius is refused too. Together with the point test
    // below, this keeps NaN out of square_bound.
    if (!(r > 0.0f) || !std::isfinite(r)) return false;
    if (!std::isfinite(at_x) || !std::isfinite(at_y)) return false;
    VOK_Map* map = get_map();
    if (!map) return true;
    // Distance is measured to an object's edge, so its centre may lie outside the radius; two
    // tiles more on each side let the walk find it. The upper bounds are exclusive: a centre of
    // 10.5 with radius 1 walks tiles 7 to 12.
    const int x0 = square_bound(at_x - r, -2, map->width), x1 = square_bound(at_x + r, 2, map->width);
    const int y0 = square_bound(at_y - r, -2, map->height), y1 = square_bound(at_y + r, 2, map->height);
    // Collected first: the hits below change no tile's list, but a hit object's reaction must not
    // disturb the walk either.
    std::vector<VOK_Static_Object*>& in_blast = get_world()->query_scratch().blast;
    in_blast.clear();
    const float r2 = r * r;
    for (int ty = y0; ty < y1; ++ty)
        for (int tx = x0; tx < x1; ++tx) {
            const VOK_Tile* t = map->tile_at(tx, ty);
            if (!t || !t->objects) continue;
            for (int k = 0; k < t->object_count; ++k) {
                VOK_Static_Object* o = t->objects[k];
                // Owners are not compared, so a blast also hits the units of its own side. Only
                // this object and the excluded one are left out.
                if (!o || o == this || o == excluded || !o->master) continue;
                // A blast reaches objects whose defence level is at least its own level: level 2
                // spares an object of level 1 and hits those of 2 and 3.
                if (o->master->blast_defence_level < m->blast_level) continue;
                float dx = std::fabs(o->x - at_x), dy = std::fabs(o->y - at_y);
                const float sx = o->master->size_x, sy = o->master->size_y;
                // The object's size is taken off each axis, and a point within it counts as
                // distance 0. A centre 1.2 away with size 0.5 is 0.7 away, so a blast of radius 1
                // at the same height on the other axis reaches it. Exactly at the radius is
                // outside.
                dx = dx > sx ? dx - sx : 0.0f;
                dy = dy > sy ? dy - sy : 0.0f;
                if (dx * dx + dy * dy < r2) in_blast.push_back(o);
            }
        }
    std::vector<VOK_Static_Object*> hits;
    // The shared buffer is emptied into a local list for the hits, because a reaction to damage
    // could start another blast that clears and refills the buffer. Swapping it back afterwards
    // keeps its memory for the next blast.
    hits.swap(in_blast);
    const Attack_Copy a(m);
    for (VOK_Static_Object* o : hits)
        if (percent_roll() <= m->accuracy_percent)
            o->take_damage(a.count, a.pairs, damage_factor(o), owner, source, 1);
    hits.clear();
    in_blast.swap(hits);
    return true;
}

// Gives the point where a missile starts and how far it may fly. Fails only without a combat
// master, and then leaves the outputs untouched.
bool VOK_Combat_Object::launch_point(float* out_x, float* out_y, float* out_z, float* flight) const {
    const VOK_Master_Combat_Object* m = combat_master();
    if (!m) return false;
    const double a = get_angle();
    const float c = static_cast<float>(vok_cos(a)), s = static_cast<float>(vok_sin(a));
    // The offsets turn with the object: at angle 0 forward points along x and side along y. The
    // flight length is the size's diagonal plus the range plus 2 tiles, so with sizes of 0.5 and a
    // range of 5 it is about 7.7.
    const float side = m->launch_offset_side, forward = m->launch_offset_forward;
    *out_x = x + forward * c - side * s;
    *out_y = y + side * c + forward * s;
    *out_z = z + m->launch_offset_height;
    *flight = std::sqrt(m->size_x * m->size_x + m->size_y * m->size_y) + m->max_range + 2.0f;
    return true;
}

VOK_Missile_Object* VOK_Combat_Object::make_missile(VOK_Master_Static_Object* type, float at_x, float at_y,
                                                    float at_z) {
    VOK_Static_Object* o = type ? type->make_object(owner, at_x, at_y, at_z) : nullptr;
    if (!o) return nullptr;
    // Both the type code and the class must fit before the pointer is handed on, since the launch
    // calls exist only on the missile class.
    if (auto* missile = o->type_code == 60 ? dynamic_cast<VOK_Missile_Object*>(o) : nullptr) return missile;
    // A type that makes no missile: what it made goes again.
    o->kill();
    return nullptr;
}

bool VOK_Combat_Object::attack_object(VOK_Static_Object* target, VOK_Static_Object* source) {
    if (!target || target == this) return false;
    // Counted before the kind of attack is known, so direct hits count as well, and the missile
    // below gets the number that already includes itself.
    ++shot_count;
    const VOK_Master_Combat_Object* m = combat_master();
    // Without a missile the hit happens at once, at the attacker's own position. For such a type
    // with a blast radius, the blast is therefore centred on the attacker, which blast_damage
    // itself leaves out.
    if (!m || m->missile_type_id < 0) return hit(target, source, x, y, z, 1.0f);
    float lx = 0.0f, ly = 0.0f, lz = 0.0f, flight = 0.0f;
    if (!launch_point(&lx, &ly, &lz, &flight) || !owner) return false;
    VOK_Master_Static_Object* type = owner->get_master_type(m->missile_type_id);
    if (!type) return false;
    // Lifted targets draw the special missiles of a few launchers, credited to nobody.
    const bool lifted =
        target->is_lifted_class() && source && (source->is_type_set_2() || source->is_class_62());
    if (lifted && source->is_type_set_2())
        type = owner->get_master_type(master_lifted_missile);
    else if (lifted)
        type = owner->get_master_type(master_lifted_missile_class_62);
    VOK_Missile_Object* missile = make_missile(type, lx, ly, lz);
    if (!missile) return false;
    missile->launch_at_object(lifted ? nullptr : source, target, flight, shot_count);
    notify(id, id, ai_notice_missile_launched, ai_activity_attack, target->id, 0);
    // Sent at launch and not on arrival, so a computer player's unit has the flight time to react.
    // A range of 1 or less sends no such warning.
    if (m->max_range > 1.0f && target->owner && target->owner->is_computer_player())
        target->notify(id, target->id, ai_notice_missile_hit, id, static_cast<int32_t>(target->hit_points),
                       target->master ? target->master->hit_points : 0);
    return true;
}

// Attacks a place instead of an object. Only a type with a missile can do so; a direct hit needs a
// target. False means that nothing was launched.
bool VOK_Combat_Object::attack_point(float at_x, float at_y, float at_z, VOK_Static_Object* source) {
    const VOK_Master_Combat_Object* m = combat_master();
    if (!m || m->missile_type_id < 0 || !owner) return false;
    if (!std::isfinite(at_x) || !std::isfinite(at_y) || !std::isfinite(at_z)) return false;
    float lx = 0.0f, ly = 0.0f, lz = 0.0f, flight = 0.0f;
    if (!launch_point(&lx, &ly, &lz, &flight)) return false;
    VOK_Missile_Object* missile = make_missile(owner->get_master_type(m->missile_type_id), lx, ly, lz);
    if (!missile) return false;
    VOK_Map* map = get_map();
    // Within the map, the height of the ground at the point replaces the caller's at_z, so the
    // missile aims at the surface. A point outside the map keeps the height given.
    if (map && at_x >= 0.0f && at_y >= 0.0f && at_x < static_cast<float>(map->width) &&
        at_y < static_cast<float>(map->height))
        if (const VOK_Tile* t = map->tile_at(vok_trunc(at_x), vok_trunc(at_y)))
            at_z = static_cast<float>(t->elevation);
    missile->launch_at_point(source, at_x, at_y, at_z, flight, shot_count, nullptr);
    // Computer players' units under the coming blast are warned.
    const float r = m->blast_radius;
    // Walks the same square as blast_damage and applies the same level test, so units the blast
    // would spare are not warned. The distance is not measured, however, so some units just
    // outside the radius are warned as well.
    if (m->max_range > 1.0f && r > 0.0f && map) {
        const int x0 = square_bound(at_x - r, -2, map->width), x1 = square_bound(at_x + r, 2, map->width);
        const int y0 = square_bound(at_y - r, -2, map->height), y1 = square_bound(at_y + r, 2, map->height);
        for (int ty = y0; ty < y1; ++ty)
            for (int tx = x0; tx < x1; ++tx) {
                const VOK_Tile* t = map->tile_at(tx, ty);
                for (int k = 0; t && t->objects && k < t->object_count; ++k) {
                    VOK_Static_Object* o = t->objects[k];
                    if (!o || o == this || !o->master || o->master->blast_defence_level < m->blast_level)
                        continue;
                    if (!o->owner || !o->owner->is_computer_player()) continue;
                    o->notify(id, o->id, ai_notice_missile_hit, id, static_cast<int32_t>(o->hit_points),
                              o->master->hit_points);
                }
            }
    }
    // The target id is -1 because the attack has a point and no object.
    notify(id, id, ai_notice_missile_launched, ai_activity_attack, -1, 0);
    return true;
}

// ---- orders ----

namespace {

// The orders that take a point as floats ask this before they touch the action list, so one bad
// coordinate refuses the order and the current action goes on.
bool finite_point(float a, float b, float c) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

} // namespace

// Tries the cheapest answer first: an unforced repeat changes nothing, a running attack on the
// same target is redirected, and only then is a new action made. Any of these returns 1; a missing
// target or the object itself gives 0.
int VOK_Combat_Object::order_attack(int32_t target_id, int force) {
    VOK_Static_Object* target = find_object(target_id);
    if (!target || target == this || !actions_) return 0;
    VOK_Action* head = actions_->current();
    if (!force && head && head->get_target() == target && (head->get_type() == 9 || head->get_type() == 7))
        return 1;
    // Reached by a forced repeat too: force skips the test above, but an attack that accepts the
    // redirect is still kept.
    if (head && head->get_type() == 9 && head->get_target() == target &&
        head->redirect(target, target->x, target->y, target->z))
        return 1;
    // A worker takes the owner's fighting type before it attacks.
    if (master && master->object_class == object_class_worker && owner) {
        const auto* am = dynamic_cast<const VOK_Master_Action_Object*>(master);
        if (VOK_Master_Static_Object* fighting = owner->get_master_type(am && am->task_group == 1 ? 83 : 293))
            change_master(fighting);
    }
    // The attack is made only now because make_attack takes range, missile and release frame from
    // the current master, which the change above may have replaced.
    return set_action(make_attack(target, 0.0f, 0.0f, 0.0f));
}

int VOK_Combat_Object::order_attack_point(float at_x, float at_y, float at_z, int force) {
    if (!finite_point(at_x, at_y, at_z) || !actions_) return 0;
    const VOK_Action* head = actions_->current();
    // Compared for exact equality, which suits a repeated order with the same numbers; a point
    // that differs at all gets a new attack.
    if (!force && head && (head->get_type() == 9 || head->get_type() == 7) && head->get_target_x() == at_x &&
        head->get_target_y() == at_y && head->get_target_z() == at_z)
        return 1;
    if (!set_action(make_attack(nullptr, at_x, at_y, at_z))) return 0;
    // Reported only once the action has been accepted, so the unit AI does not hear of an order
    // that was not carried out.
    notify_order(VOK_Action_Attack::action_type, nullptr, at_x, at_y, at_z);
    return 1;
}

// Hands the action the figures of the type the object has at this moment. With a target the point
// is ignored, which is why order_attack may pass zeros. Without a combat master the range is 0 and
// there is no missile.
std::unique_ptr<VOK_Action> VOK_Combat_Object::make_attack(VOK_Static_Object* target, float at_x, float at_y,
                                                           float at_z) {
    const VOK_Master_Combat_Object* m = combat_master();
    const float range = m ? m->max_range : 0.0f, minimum = m ? m->min_range : 0.0f;
    const int16_t missile = m ? m->missile_type_id : int16_t(-1), frame = m ? m->release_frame : int16_t(0);
    if (target)
        return std::make_unique<VOK_Action_Attack>(this, target, nullptr, nullptr, nullptr, range, minimum,
                                                   missile, frame);
    return std::make_unique<VOK_Action_Attack>(this, at_x, at_y, at_z, nullptr, nullptr, nullptr, range,
                                               minimum, missile, frame);
}

int VOK_Combat_Object::order_move_to_point(float at_x, float at_y, float at_z, float range, int walk,
                                           int force) {
    if (!finite_point(at_x, at_y, at_z) || !std::isfinite(range) || !actions_) return 0;
    VOK_Action* head = actions_->current();
    if (!force && head && head->get_type() == 1 && head->get_target_x() == at_x &&
        head->get_target_y() == at_y && head->get_target_z() == at_z)
        return 1;
    // Lets the current action take the new destination, so that it is not thrown away. A forced
    // order comes this way too.
    if (head && head->redirect_move(this, at_x, at_y, at_z)) return 1;
    VOK_Sprite* walking = nullptr;
    VOK_Sprite* running = nullptr;
    if (const auto* m = master ? dynamic_cast<const VOK_Master_Moving_Object*>(master) : nullptr) {
        walking = m->get_move_sprite_1(this);
        running = m->get_move_sprite_2(this);
    }
    // The walking sprite is shown when walking is asked for or when the type has no running
    // sprite; otherwise the running one. Either may be null.
    VOK_Sprite* shown = walk || !running ? walking : running;
    return set_action(std::make_unique<VOK_Action_Move>(this, at_x, at_y, at_z, range, shown));
}

int VOK_Combat_Object::order_move_to_object(int32_t target_id, float range, int force) {
    VOK_Static_Object* target = find_object(target_id);
    if (!target || target == this || !std::isfinite(range) || !actions_) return 0;
    const VOK_Action* head = actions_->current();
    if (!force && head && head->get_type() == 1 && head->get_target() == target) return 1;
    VOK_Sprite* shown = nullptr;
    if (const auto* m = master ? dynamic_cast<const VOK_Master_Moving_Object*>(master) : nullptr) {
        // The same preference as a move to a point without walk: the second move sprite first, the
        // first one only in its absence.
        shown = m->get_move_sprite_2(this);
        if (!shown) shown = m->get_move_sprite_1(this);
    }
    return set_action(std::make_unique<VOK_Action_Move>(this, target, range, shown));
}

int VOK_Combat_Object::order_move_next_to(int32_t target_id, int force) {
    return order_move_to_object(target_id, 1.0f, force);
}

int VOK_Combat_Object::order_work(int32_t target_id, int force) {
    VOK_Static_Object* target = find_object(target_id);
    if (!target || target == this || !actions_) return 0;
    VOK_Action* head = actions_->current();
    if (!force && head && head->get_type() == 5 && head->get_target() == target) return 1;
    // A running work action may accept a different target here, and then neither a task lookup nor
    // a new action is needed.
    if (head && head->get_type() == 5 && head->redirect(target, target->x, target->y, target->z)) return 1;
    // The lookup may turn the object into a sibling type that has the task, so it comes last,
    // after the cheaper answers have failed. Without a task the order returns 0 and the current
    // action is left alone.
    VOK_Task* task = find_task(target, target->x, target->y, target->z, VOK_Action_Work::action_type);
    if (!task) return 0;
    return set_action(std::make_unique<VOK_Action_Work>(this, task, target));
}

int VOK_Combat_Object::order_move_task(int tile_x, int tile_y, int force) {
    if (!actions_) return 0;
    const float to_x = static_cast<float>(tile_x), to_y = static_cast<float>(tile_y);
    VOK_Action* head = actions_->current();
    // The tile is not compared: while such an action runs, an unforced order counts as carried out
    // whatever tile it names. Only a forced one can send it elsewhere.
    if (!force && head && head->get_type() == VOK_Action_Move_Task::action_type) return 1;
    if (head && head->get_type() == VOK_Action_Move_Task::action_type &&
        head->redirect(nullptr, to_x, to_y, z))
        return 1;
    return set_action(std::make_unique<VOK_Action_Move_Task>(this, nullptr, to_x, to_y, z));
}

int VOK_Combat_Object::order_enter(int32_t target_id, int force) {
    // The computer player stops waiting for this pair whatever becomes of the order.
    if (owner) owner->drop_pending_enter(id, target_id);
    VOK_Static_Object* target = find_object(target_id);
    if (!target || target == this || !actions_) return 0;
    VOK_Action* head = actions_->current();
    if (!force && head && head->get_type() == VOK_Action_Enter::action_type && head->get_target() == target)
        return 1;
    if (head && head->redirect_enter(this, target)) return 1;
    const VOK_Master_Action_Object* m = action_master();
    // Asks the task list of the object's own master directly and not find_task, so an order to
    // enter does not turn the object into a sibling type.
    VOK_Task* task = m && m->task_list
                         ? m->task_list->find_task_for_target(this, m, target, target->x, target->y,
                                                              target->z, VOK_Action_Enter::action_type, 0)
                         : nullptr;
    if (!task) return 0;
    auto enter = std::make_unique<VOK_Action_Enter>(this, task, target);
    // A worker on its way (working, gathering, building) goes in as part of that work.
    VOK_Action* current = actions_->current();
    // Here the enter action goes under the current one, which stays in place and can go on
    // afterwards; a new action through set_action would end that work. The unit AI is not told of
    // an order in this case.
    if (current &&
        (actions_->has_action_type(5) || actions_->has_action_type(110) || actions_->has_action_type(101) ||
         (master && master->object_class == 1 && actions_->has_action_type(107))))
        return current->push_sub_action(std::move(enter), 1) ? 1 : 0;
    notify_order(VOK_Action_Enter::action_type, target, target->x, target->y, target->z);
    return set_action(std::move(enter));
}

// Makes the unload action for the object's present position and then sends it to the point asked
// for, in two steps.
int VOK_Combat_Object::order_unload_here(float at_x, float at_y, float at_z, int) {
    if (!finite_point(at_x, at_y, at_z) || !actions_) return 0;
    VOK_Action* head = actions_->current();
    if (head && head->get_type() == VOK_Action_Unload::action_type && head->redirect(this, x, y, z)) return 1;
    auto unload = std::make_unique<VOK_Action_Unload>(this, nullptr, x, y, z);
    // The list takes over ownership in set_action, so this plain pointer is kept for the second
    // step. It may be used only after set_action has succeeded; a refused action no longer exists.
    VOK_Action* made = unload.get();
    if (!set_action(std::move(unload))) return 0;
    made->redirect(this, at_x, at_y, at_z);
    return 1;
}

int VOK_Combat_Object::order_unload_at(float at_x, float at_y, float at_z, int) {
    if (!finite_point(at_x, at_y, at_z) || !actions_) return 0;
    VOK_Action* head = actions_->current();
    // The running unload takes the new point as an unload point (given by the container itself): a
    // second unload order unloads there, as the first one does, instead of only moving.
    if (head && head->get_type() == VOK_Action_Unload::action_type && head->redirect(this, at_x, at_y, at_z))
        return 1;
    // Unlike order_unload_here, the action is built for the requested point itself, and the same
    // point is then given to it again with the object as target.
    auto unload = std::make_unique<VOK_Action_Unload>(this, nullptr, at_x, at_y, at_z);
    VOK_Action* made = unload.get();
    if (!set_action(std::move(unload))) return 0;
    made->redirect(this, at_x, at_y, at_z);
    return 1;
}

// Clears the list without asking the current action, and leaves the unit AI's activity and target
// as they are; stop is the gentler call that also resets the AI. The idle sprite is set only in
// state 2, so a dying object keeps its animation.
void VOK_Combat_Object::stop_actions() {
    if (actions_) actions_->clear();
    if (state == 2) show_idle_sprite();
}

void VOK_Combat_Object::show_idle_sprite() {
    if (master) set_sprite(master->get_standing_sprite(this));
}
