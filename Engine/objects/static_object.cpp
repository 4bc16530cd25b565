/*
 * Runs the life of a map object from creation or load to removal, and keeps its owner's lists, its
 * tile, the obstruction grid, the sight map and its container in step. Creation gives storage,
 * places the object on a tile and enters a list; update then charges or drains the shield and
 * walks the state from 2 through dying and decay to 8. The owner pointer is the way to world and
 * map, so clean-up that needs them runs before it is cleared. Sight and grid changes read the
 * stored position, so old entries are taken out before coordinates are overwritten.
 */
#include "Engine/objects/static_object.h"

#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/civilization.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/visible_map.h"
#include "Engine/map/zone_map.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/sprite_instance_list.h"
#include "Engine/sound/sound.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

// Non-zero silences creation sounds; play_object_sound checks it first.
uint8_t VOK_Static_Object::quiet = 0;

namespace {

// Answer of distance_to for a null object, so a missing object compares as no nearer than a real
// one.
constexpr float largest_float = 3.4028235e38f;

// Shield charge and drain take at most this many steps in one update; a normal tick takes one or two.
constexpr int shield_pass_limit = 1000;

bool in(int v, std::initializer_list<int> set) {
    for (int s : set)
        if (s == v) return true;
    return false;
}

// A missing player, or an attribute the player does not report, reads as 0. Callers test for a
// value above 0 and so treat both as the feature being off.
float attribute_of(const VOK_Player* p, int n) {
    float v = 0.0f;
    return p && p->get_attribute(n, &v) ? v : 0.0f;
}

} // namespace

// Dormant wins over third: a copy that rests is in the dormant list, not in the late-pass list.
VOK_Object_List* VOK_Static_Object::owner_list(VOK_Player* p, int dormant, int third) {
    if (!p) return nullptr;
    return dormant ? p->dormant_objects.get() : third ? p->late_pass_objects.get() : p->objects.get();
}

// Returns the slot only when the object really ended up last in the chosen list, otherwise -1. The
// slot is kept in list_slot_ and handed to remove_object later.
int32_t VOK_Static_Object::enter_owner_list(VOK_Player* p, int dormant, int third) {
    if (!p) return -1;
    p->add_object(this, dormant, third);
    VOK_Object_List* l = owner_list(p, dormant, third);
    return l && l->count() > 0 && l->entries.back() == this ? l->count() - 1 : -1;
}

// With run set, setup_from_master does the whole creation. Without it only the fields and raw
// coordinates are stored: no id, storage, tile or list entry, which suits an object that load will
// fill.
VOK_Static_Object::VOK_Static_Object(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_,
                                     float y_, float z_, int run)
    : master(master_), owner(owner_) {
    color = owner ? owner->culture : 0;
    if (master) {
        hit_points = master->hit_points;
        // Until the levels above exist, a bare object reports the level its master makes.
        type_code = master->type_code == 15 ? 10 : master->type_code;
    }
    if (run) {
        setup_from_master(master_, owner_, x_, y_, z_);
    } else {
        x = x_;
        y = y_;
        z = z_;
    }
}

VOK_Static_Object::VOK_Static_Object(VOK_Game_World*) {}

// Undoes each tie in turn: fog copies, storage, owner list, tile, grid, container, contents and
// formation. The tie to the owner goes early, so map and world are fetched beforehand.
VOK_Static_Object::~VOK_Static_Object() {
    leave_fog_copies();
    // The map and the world are reached through the owner, which the object forgets half way.
    VOK_Map* m = get_map();
    VOK_Game_World* w = get_world();
    if (owner) {
        // From state 3 on, set_state has already taken the mode 2 storage back; the test keeps it
        // from being subtracted twice.
        if (state < 3) apply_storage(owner, 2, 2, -1.0f);
    }
    sprite_instances_.reset();
    if (owner) {
        unselect();
        // A rest-pending object still sits in the updated list.
        owner->remove_object(this, resting && !rest_pending, is_copy, list_slot_);
        owner = nullptr;
    }
    if (tile_) {
        // When the tile itself is being deleted its object list is left alone and just the pointer
        // is dropped.
        if (m && !tile_->deleting) m->remove_tile_object(tile_, this);
        tile_ = nullptr;
    }
    // The member obstruction_grid() would give null here because the owner is already cleared, so
    // the grid is picked from the saved map.
    VOK_Obstruction_Grid* g =
        m ? obstruction_grid_for(this, m->obstruction_grid.get(), m->second_obstruction_grid.get()) : nullptr;
    // The same size_z test by which set_position enters an object into the grid.
    if (g && master && master->size_z > 0.0f && !outline_released_) g->remove_object(this);
    if (g && outline_chain_) g->remove_object_chain(this);
    leave_container();
    if (contents_) {
        // Runs backwards because each leave_container erases an entry from this array. The index
        // is checked again in case more than one entry went.
        for (int32_t i = contents_->count() - 1; i >= 0; --i)
            if (i < contents_->count()) contents_->entries[static_cast<size_t>(i)]->leave_container();
        contents_.reset();
    }
    if (formation_id != -1 && w)
        if (VOK_Formation* f = w->get_formation(formation_id)) f->remove_member(id);
    unit_ai_.reset();
}

VOK_Game_World* VOK_Static_Object::get_world() const {
    return owner ? owner->world : nullptr;
}

VOK_Map* VOK_Static_Object::get_map() const {
    VOK_Game_World* w = get_world();
    return w ? w->map.get() : nullptr;
}

VOK_Obstruction_Grid* VOK_Static_Object::obstruction_grid() const {
    VOK_Map* m = get_map();
    if (!m) return nullptr;
    return obstruction_grid_for(this, m->obstruction_grid.get(), m->second_obstruction_grid.get());
}

// Applies the master's storage slots whose mode is mode_a or mode_b. With a mode 1 slot of 5 and a
// mode 2 slot of 4, give_storage adds both and take_storage subtracts just the 4: mode 1 is a
// lasting gift, mode 2 counts while the object lives. Mode 0 is the object's own resource, read in
// reset_life.
void VOK_Static_Object::apply_storage(VOK_Player* player, int mode_a, int mode_b, float sign) {
    if (!player || !master) return;
    for (int i = 0; i < 3; ++i) {
        const int mode = master->storage_mode[i];
        if ((mode == mode_a || mode == mode_b) && master->storage_type[i] >= 0)
            player->add_attribute(master->storage_type[i], sign * master->storage_amount[i], 0);
    }
}

void VOK_Static_Object::give_storage() {
    apply_storage(owner, 1, 2, 1.0f);
}

void VOK_Static_Object::take_storage() {
    apply_storage(owner, 2, 2, -1.0f);
}

void VOK_Static_Object::unselect() {
    if ((select_flags & 1) && owner) owner->unselect_object(this);
}

// Leaves tile, sight and coordinates untouched; callers deal with those themselves.
void VOK_Static_Object::take_out_of_grid() {
    VOK_Obstruction_Grid* g = obstruction_grid();
    if (!g) return;
    if (master && master->size_z > 0.0f) g->remove_object(this);
    if (outline_chain_) g->remove_object_chain(this);
}

// Rewrites the marks of an object with an outline to match whether it has velocity now: the moving
// flag, or none.
void VOK_Static_Object::settle_outline_marks() {
    if (!outline_) return;
    if (VOK_Obstruction_Grid* g = obstruction_grid())
        g->set_object_marks(this, has_velocity() ? VOK_Obstruction_Shape::flag_moving : 0);
}

// Drops the tile but keeps the coordinates, the sight and the grid entry. A caller that also gives
// up sight, such as enter, must do so separately.
void VOK_Static_Object::take_off_tile() {
    if (!tile_) return;
    VOK_Map* m = get_map();
    if (m && !tile_->deleting) m->remove_tile_object(tile_, this);
    tile_ = nullptr;
}

// ---- creation ----

void VOK_Static_Object::reset_life(VOK_Master_Static_Object* master_, VOK_Player* owner_) {
    owner = owner_;
    master = master_;
    color = owner ? owner->culture : 0;
    tile_ = nullptr;
    container_ = nullptr;
    pending_container = 0;
    hit_points = master ? master->hit_points : 0.0f;
    shield_points = 0.0f;
    shield_timer = 0.0f;
    // A new object with hit points starts resting, with no rest pending, so place_new_life enters
    // it straight into the dormant list.
    resting = hit_points > 0.0f ? 1 : 0;
    is_copy = master && master->type_code == 25 ? 1 : 0;
    // Placeholder coordinates until place_new_life stores the real ones; with tile_ null, the
    // first set_position takes the new-tile path and adds sight.
    x = y = -999.0f;
    z = 0.0f;
    facet = 0;
    screen_offset_x = screen_offset_y = ground_offset_x = ground_offset_y = 0;
    select_flags = target_holds = damage_percent = rest_pending = countdown = 0;
    selection_flags = 0;
    group_mask = 0;
    annex_parent = nullptr;
    state = 2;
    resource_type = -1;
    resource_amount = 0.0f;
    if (master) {
        // Mode 0 slots fill the object's own resource. There is room for one, so with two such
        // slots the later one wins.
        for (int i = 0; i < 3; ++i)
            if (master->storage_mode[i] == 0 && master->storage_type[i] != -1) {
                resource_type = master->storage_type[i];
                resource_amount = master->storage_amount[i];
            }
    }
    sprite = nullptr;
    previous_sprite = nullptr;
    unit_ai_.reset();
    ai_pending = 0;
    formation_id = -1;
    // The zone map index belongs to the old master's terrain restriction.
    zone_map_index = -1;
    list_slot_ = -1;
    outline_ = nullptr;
    outline_chain_ = nullptr;
    outline_released_ = 0;
    group_ids_.clear();
}

// Shared last part of creation for new and pooled objects. It expects reset_life to have run, and
// the id to be set, before the object enters a tile and a list.
void VOK_Static_Object::place_new_life(float x_, float y_, float z_) {
    // Objects set up from outside the update draw their facing from their own world.
    VOK_Game_World* w = get_world();
    VOK_Sim_Scope scope(w ? &w->sim_context() : nullptr);
    x = x_;
    y = y_;
    z = z_;
    // Null asks for the master's standing sprite. It must come before the random facing, because a
    // change of sprite resets the facet to 0.
    set_sprite(nullptr);
    previous_sprite = nullptr;
    if (sprite && (sprite->flags & 4) && sprite->angle_count > 0) {
        // Scales the draw to a facet. With 8 angles a draw of 16000 gives 128000 / 32767 = 3, and
        // a draw of 32767 gives 8, which the next line brings back to 7.
        int f = VOK_Random::next() * sprite->angle_count / 32767;
        if (f > sprite->angle_count - 1) f = sprite->angle_count - 1;
        facet = static_cast<uint8_t>(f);
    }
    // Finds the tile, adds sight and enters the grid; this works because reset_life has already
    // put the state at 2.
    set_position(x, y, z);
    if (owner) list_slot_ = enter_owner_list(owner, resting, is_copy);
    play_object_sound(0);
}

// Creates a fresh object in full. Storage is given and the id chosen before placing, since the
// tile and list code then handles an object with its final id.
int VOK_Static_Object::setup_from_master(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_,
                                         float y_, float z_) {
    type_code = 10;
    reset_life(master_, owner_);
    contents_.reset();
    sprite_instances_.reset();
    apply_storage(owner, 1, 2, 1.0f);
    // Temporary masters draw from a separate id sequence.
    if (VOK_Game_World* w = get_world())
        id = master && master->is_temporary ? w->get_next_temp_object_id() : w->get_next_object_id();
    place_new_life(x_, y_, z_);
    return 1;
}

// Just sound 0, the creation sound, is handled at this level, and it plays only for the player
// whose view is shown.
void VOK_Static_Object::play_object_sound(int which) {
    if (which == 0) {
        VOK_Game_World* w = get_world();
        if (quiet || !master || !master->creation_sound || !owner || !w || owner->number != w->viewed_player)
            return;
        master->creation_sound->play(1, 0, 0, get_color(), -1);
    }
}

// Gives a pooled object a new life. Unlike setup_from_master it leaves the id, the type code and
// the sprite instance list as they are.
void VOK_Static_Object::recycle_in(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_, float y_,
                                   float z_) {
    reset_life(master_, owner_);
    apply_storage(owner, 1, 2, 1.0f);
    // The emptied instance list stays with the pooled object; it keeps its temporary id.
    place_new_life(x_, y_, z_);
}

// Ends the object by deleting it or by returning it to the world's pool. After a call the caller
// must not use the pointer as the same object.
void VOK_Static_Object::remove_from_game() {
    VOK_Game_World* w = get_world();
    // Accepts 10, 20, 25, 30, 40, 50 and 60. A code of 70 is deleted even when its master is
    // temporary.
    const bool poolable = type_code == 10 || type_code == 20 || type_code == 25 ||
                          (type_code >= 30 && type_code <= 60 && type_code % 10 == 0);
    if (!(master && master->is_temporary && w && poolable)) {
        delete this;
        return;
    }
    // As in the destructor, storage is taken here only if set_state has not done so on reaching
    // state 3.
    if (state < 3) apply_storage(owner, 2, 2, -1.0f);
    if (sprite_instances_) sprite_instances_->clear();
    if (owner) {
        unselect();
        owner->remove_object(this, resting && !rest_pending, is_copy, list_slot_);
        list_slot_ = -1;
    }
    VOK_Map* m = w->map.get();
    if (tile_) {
        if (m && !tile_->deleting) m->remove_tile_object(tile_, this);
        tile_ = nullptr;
    }
    leave_container();
    if (contents_) {
        for (int32_t i = contents_->count() - 1; i >= 0; --i)
            if (i < contents_->count()) contents_->entries[static_cast<size_t>(i)]->leave_container();
        contents_.reset();
    }
    unit_ai_.reset();
    group_ids_.clear();
    // The grid is left while owner and master are still set, because choosing the grid and testing
    // size_z need the object's data.
    if (m) {
        VOK_Obstruction_Grid* g =
            obstruction_grid_for(this, m->obstruction_grid.get(), m->second_obstruction_grid.get());
        if (g && master->size_z > 0.0f) g->remove_object(this);
        if (g && outline_chain_) g->remove_object_chain(this);
    }
    // Cleared last, so a pooled object holds no stale owner or master. The world pointer was saved
    // at the top for the call below.
    owner = nullptr;
    master = nullptr;
    w->recycle_object(type_code, this);
}

// ---- save and load ----

void VOK_Static_Object::save(VOK_Data_Out& out) const {
    // Field order and widths must match load exactly. The type code is the exception: load starts
    // at the owner number, so this byte has been consumed before load is called.
    out.u8(type_code);
    out.u8(static_cast<uint8_t>(owner ? owner->number : 0));
    out.i16(static_cast<int16_t>(master ? master->id : -1));
    out.i16(sprite ? sprite->id : int16_t(-1));
    out.i32(container_ ? container_->id : -1);
    out.f32(hit_points);
    out.f32(shield_points);
    out.f32(shield_timer);
    out.u8(state);
    out.u8(resting);
    out.u8(is_copy);
    out.u8(rest_pending);
    out.i32(id);
    out.u8(facet);
    out.f32(x);
    out.f32(y);
    out.f32(z);
    out.i16(screen_offset_x);
    out.i16(screen_offset_y);
    out.i16(ground_offset_x);
    out.i16(ground_offset_y);
    out.i16(resource_type);
    out.f32(resource_amount);
    out.u8(target_holds);
    out.u8(damage_percent);
    out.u8(countdown);
    out.u8(ai_pending);
    out.i32(color);
    // The count goes first so that load can check it against the remaining data before reading the
    // ids.
    out.i32(static_cast<int32_t>(group_ids_.size()));
    for (int32_t group_id : group_ids_)
        out.i32(group_id);
    out.i32(formation_id);
    out.u8(outline_released_);
    out.u8(sprite_instances_ ? 1 : 0);
    if (sprite_instances_) sprite_instances_->save(out);
}

// Reads the fields in the order of save and returns 0 on anything it refuses. It joins no list,
// tile or container: enter_lists and then relink_after_load do that once the objects exist.
int VOK_Static_Object::load(VOK_Data_In& in, VOK_Game_World* world) {
    type_code = 10;
    if (!world) return 0;
    owner = nullptr;
    const int number = in.u8();
    VOK_Player* p = world->get_player(number);
    const int16_t master_id = in.i16();
    const int16_t sprite_id = in.i16();
    const int32_t container_id = in.i32();
    // The container id is kept as id + 1 until relinking; the largest id has no such form.
    if (in.failed() || !p || container_id == INT32_MAX) return 0;
    VOK_Master_Static_Object* m = p->get_master_type(master_id);
    if (!m) return 0;
    VOK_Sprite* s = nullptr;
    // A negative sprite id means no sprite; any other id must exist or the load fails.
    if (sprite_id >= 0) {
        s = world->sprites ? world->sprites->get(sprite_id) : nullptr;
        if (!s) return 0;
    }
    master = m;
    sprite = s;
    previous_sprite = nullptr;
    // Stored as id + 1 so that 0 can mean no container: container id 0 becomes 1, and -1 becomes
    // 0. relink_after_load subtracts the 1 again.
    pending_container = container_id == -1 ? 0 : container_id + 1;
    // The limits below are negated comparisons on purpose: NaN fails every comparison, so it is
    // refused too.
    hit_points = in.f32();
    shield_points = in.f32();
    shield_timer = in.f32();
    // Non-finite or absurd hit points or shields would be charged, drained or reported as whole
    // numbers for ever on every peer.
    if (!(std::fabs(hit_points) <= vok_points_limit) || !(std::fabs(shield_points) <= vok_points_limit) ||
        !(shield_timer >= 0.0f) || !(shield_timer <= vok_points_limit))
        return 0;
    state = in.u8();
    resting = in.u8() ? 1 : 0;
    is_copy = in.u8() ? 1 : 0;
    rest_pending = in.u8() ? 1 : 0;
    id = in.i32();
    facet = in.u8();
    x = in.f32();
    y = in.f32();
    z = in.f32();
    screen_offset_x = in.i16();
    screen_offset_y = in.i16();
    ground_offset_x = in.i16();
    ground_offset_y = in.i16();
    resource_type = in.i16();
    resource_amount = in.f32();
    target_holds = in.u8();
    damage_percent = in.u8();
    countdown = in.u8();
    ai_pending = in.u8();
    color = in.i32();
    const int32_t n = in.i32();
    // The world's ids start at 0; -1 is none.
    if (in.failed() || state > 8 || id == -1) return 0;
    // An object that names itself as its container could not be relinked.
    if (container_id == id) return 0;
    // A pending rest keeps both flags as saved (so a second save is byte-identical); the object
    // enters the updated list, where every list move looks for a rest-pending object.
    tile_ = nullptr;
    // Each id takes 4 bytes, so a count larger than the rest of the data can supply is refused
    // before the loop.
    if (n < 0 || !in.can_hold(n, 4)) return 0;
    group_ids_.clear();
    for (int32_t i = 0; i < n; ++i) {
        add_to_id_list(in.i32());
        if (in.failed()) return 0;
    }
    if (static_cast<int32_t>(group_ids_.size()) != n) return 0;
    formation_id = in.i32();
    outline_released_ = in.u8();
    const uint8_t with_instances = in.u8();
    if (in.failed() || with_instances > 1) return 0;
    if (with_instances) {
        sprite_instances_.reset(make_sprite_instances());
        if (!sprite_instances_ || !sprite_instances_->load(in, world)) return 0;
    }
    // Set only after the checks above have passed. A refused object keeps a null owner, so its
    // destructor does not take storage or list entries from a player it never joined.
    owner = p;
    // Contents are not saved here; each held object names its container and enters it again in
    // relink_after_load.
    contents_.reset();
    select_flags = 0;
    return in.failed() ? 0 : 1;
}

// Second stage of loading: registers the object under its saved id, refusing an id that is in use
// or not allowed, then puts it in its owner's list. No storage is given, unlike on creation.
int VOK_Static_Object::enter_lists() {
    VOK_Game_World* w = get_world();
    if (!owner || !w || w->get_object(id) || !VOK_Game_World::can_take_id(id)) return 0;
    // The world's table first: an object it refuses is deleted by the loader and must be in no list.
    if (!w->add_object(this)) return 0;
    // Player 0 goes through add_object; for other players the object is put straight into the
    // chosen list.
    if (owner->number == 0)
        owner->add_object(this, resting && !rest_pending, is_copy);
    else if (VOK_Object_List* l = owner_list(owner, resting && !rest_pending, is_copy))
        l->add(this);
    // The position in the list is not worked out here; -1 stands for an unknown slot.
    list_slot_ = -1;
    return 1;
}

// Last stage of loading, to be run when the other objects can be found by id. The object goes into
// its saved container, or onto the map at its saved position if it has none.
void VOK_Static_Object::relink_after_load() {
    const int32_t pending = pending_container;
    if (!pending) set_position(x, y, z);
    if (pending) {
        pending_container = 0;
        container_ = nullptr;
        VOK_Static_Object* c = find_object(pending - 1);
        // Never into itself or anything it holds or that waits to enter it.
        for (VOK_Static_Object* up = c; up; up = up->container_)
            if (up == this) return;
        // Forced, so a full container cannot turn away what it held when the game was saved.
        if (c) enter(c, 1);
        // The container was not found or did not take the object, so it is put on the map instead.
        if (!container_) set_position(x, y, z);
    }
}

// The object leaves its list under the old id and enters again under the new one. The dormant flag
// is worked out once so that both steps name the same list.
void VOK_Static_Object::reassign_id() {
    if (!owner) return;
    const int dormant = resting && !rest_pending;
    owner->remove_object(this, dormant, is_copy, list_slot_);
    VOK_Game_World* w = get_world();
    if (w) id = master && master->is_temporary ? w->get_next_temp_object_id() : w->get_next_object_id();
    list_slot_ = enter_owner_list(owner, dormant, is_copy);
}

VOK_Static_Object* VOK_Static_Object::find_object(int32_t object_id) const {
    VOK_Game_World* w = get_world();
    return w ? w->get_object(object_id) : nullptr;
}

// Bit 15 catches a negative 16-bit number widened without its sign, such as 65535 for -1. Numbers
// past the player count also give null.
VOK_Player* VOK_Static_Object::get_player_by_number(int number) const {
    VOK_Game_World* w = get_world();
    if (!w || (number & 0x8000) || number < 0 || number >= w->get_player_count()) return nullptr;
    return w->get_player(number);
}

// Duplicates are kept, so load can compare the final count with the saved one.
void VOK_Static_Object::add_to_id_list(int32_t new_id) {
    // Room for 24 ids first, then twice the count each time.
    if (group_ids_.size() == group_ids_.capacity())
        group_ids_.reserve(group_ids_.empty() ? 24 : group_ids_.size() * 2);
    group_ids_.push_back(new_id);
}

void VOK_Static_Object::set_unit_ai(std::unique_ptr<UnitAIModule> ai) {
    unit_ai_ = std::move(ai);
}

// Made on first request and then kept; false means the allocation failed.
bool VOK_Static_Object::make_own_sprite_instances() {
    if (!sprite_instances_) sprite_instances_.reset(make_sprite_instances());
    return sprite_instances_ != nullptr;
}

// Yields null when memory runs out instead of throwing, so add_content checks the result.
VOK_Object_Array* VOK_Static_Object::make_contents_array() {
    return new (std::nothrow) VOK_Object_Array(8, 8);
}

VOK_Sprite_Instance_List* VOK_Static_Object::make_sprite_instances() {
    return new (std::nothrow) VOK_Sprite_Instance_List(this);
}

// ---- membership tests ----

bool VOK_Static_Object::is_type_set_1() const {
    // Without a master the id is -1, which is in none of these sets, so the tests below answer
    // false.
    return in(get_master_id(), {84, 530});
}
bool VOK_Static_Object::is_type_set_2() const {
    return in(get_master_id(), {500, 603});
}
bool VOK_Static_Object::is_lifted_class() const {
    // These classes stand one unit above the ground in set_height and take their shield cover from
    // an owner attribute in is_shield_covered.
    return in(get_object_class(), {43, 48, 59, 62, 63, 64});
}
bool VOK_Static_Object::is_class_62() const {
    return get_object_class() == 62;
}
bool VOK_Static_Object::is_type_set_3() const {
    return in(get_master_id(), {68, 319, 323, 562, 584});
}
bool VOK_Static_Object::is_military_class() const {
    // Shares no class with is_civilian_class: 45 and 58 are left out between the ranges. A class
    // can be in neither, as 60 is.
    const int c = get_object_class();
    return in(c, {11, 13, 15, 16, 17, 43, 44, 59}) || (c >= 32 && c <= 40) || (c >= 46 && c <= 57) ||
           (c >= 61 && c <= 64);
}
bool VOK_Static_Object::is_civilian_class() const {
    return in(get_object_class(), {12, 14, 45, 58});
}
bool VOK_Static_Object::is_class_5() const {
    return get_object_class() == 5;
}
bool VOK_Static_Object::is_type_set_4() const {
    return in(get_master_id(), {696, 1465});
}
bool VOK_Static_Object::is_type_set_5() const {
    // Two separate keys: the first list is matched against the base id, the second against the
    // master's own id. An own id of 52 with a different base id does not match.
    const int b = master ? master->base_id : -1;
    return in(b, {52, 180, 183, 204, 232, 239, 647, 652}) || in(get_master_id(), {800, 814, 824, 1075, 1076});
}
bool VOK_Static_Object::is_type_set_6() const {
    const int b = master ? master->base_id : -1;
    return in(b, {89, 115, 125, 134, 136, 140, 643, 645}) ||
           in(get_master_id(),
              {725, 728, 731, 747, 753, 761, 770, 778, 784, 792, 806, 1077, 1080, 1082, 1084, 1085});
}
bool VOK_Static_Object::is_class_set_14() const {
    return in(get_object_class(), {11, 32, 36, 43, 49, 62});
}

// ---- position and look ----

float VOK_Static_Object::set_position(float nx, float ny, float nz) {
    // Moves the object and updates all that depends on its place; returns the ground height there.
    // A contained object has no place of its own, so the call does nothing until it has left its
    // container.
    if (container_) return 0.0f;
    VOK_Map* m = get_map();
    // Without a usable map the coordinates are stored as given, with no clamping, tile or grid
    // entry.
    if (!m || m->width <= 0 || m->height <= 0) {
        x = nx;
        y = ny;
        z = nz;
        return 0.0f;
    }
    // NaN fails every comparison: take it to 0 first.
    if (!(nx >= 0.0f)) nx = 0.0f;
    if (!(ny >= 0.0f)) ny = 0.0f;
    // Keeps the point just inside the far edge: on a map 100 wide, 100 or more becomes 99.999, in
    // tile 99.
    if (nx >= m->width_f) nx = m->width_f - 0.001f;
    if (ny >= m->height_f) ny = m->height_f - 0.001f;
    int tx = vok_trunc(nx), ty = vok_trunc(ny);
    // On a very wide map a float can round the 0.001 away, so the tile index is clamped as well.
    if (tx >= m->width) tx = m->width - 1;
    if (ty >= m->height) ty = m->height - 1;
    const float fx = nx - static_cast<float>(vok_trunc(nx));
    const float fy = ny - static_cast<float>(vok_trunc(ny));
    VOK_Tile* t = m->tile_at(tx, ty);
    if (t == tile_) {
        x = nx;
        y = ny;
        z = nz;
    } else {
        if (tile_) m->remove_tile_object(tile_, this);
        if (t) m->add_tile_object(t, this);
        // Must come before the new coordinates are stored, because the sight area is worked out
        // from x and y. Going from x 10.9 to 11.1 removes sight around 10 and adds it around 11.
        if (tile_) remove_sight(owner, 0, -1, 0);
        x = nx;
        y = ny;
        z = nz;
        tile_ = t;
        // Just state 2 has full sight; a dying object that moves gains none.
        if (state == 2) add_sight(owner, 0, -1, 0);
    }
    if (master && master->size_z > 0.0f)
        if (VOK_Obstruction_Grid* g = obstruction_grid()) g->add_object(this);
    // The ground at the tile's elevation plus the slope's height there; the raised corner's level
    // places the pictures.
    const VOK_Slope_Height sh = t ? vok_slope_height(t->slope_shape, fx, fy) : VOK_Slope_Height{};
    const float g = (t ? static_cast<float>(t->elevation) : 0.0f) + sh.h;
    const float l = sh.l;
    // May leave z above the ground, which is why the screen offset below uses z and the ground
    // offset uses g.
    set_height(g);
    const float hw = m->half_tile_width, hh = m->half_tile_height;
    // Pixel offsets within the tile. With half sizes 32 and 16, fx 0.5, fy 0.25 and no height, x
    // is 0.75 * 32 = 24 and y is 0.75 * 16 = 12. Each unit of height moves the picture up by half
    // a tile height.
    screen_offset_x = ground_offset_x = static_cast<int16_t>(vok_trunc((fx + fy) * hw));
    screen_offset_y = static_cast<int16_t>(vok_trunc((fy + 1.0f + l - fx - z) * hh));
    ground_offset_y = static_cast<int16_t>(vok_trunc((fy + 1.0f + l - fx - g) * hh));
    return g;
}

// Layer 0 follows the ground. In layer 1 lifted classes sit one above it, and others keep their
// height unless it is below ground: over ground 2, a z of 5 stays and a z of 1 becomes 2. Other
// layers keep z.
float VOK_Static_Object::set_height(float ground) {
    const int layer = master ? master->obstruction_layer : 0;
    if (layer == 0) {
        z = ground;
    } else if (layer == 1) {
        if (is_lifted_class())
            z = ground + 1.0f;
        else if (z < ground)
            z = ground;
    }
    return z;
}

// Takes the object off the map without putting it into a container. Does nothing if it is on no
// tile, so a second call is harmless.
void VOK_Static_Object::remove_from_map() {
    if (!tile_) return;
    // Grid and sight are given up while x and y still hold the real position; the -1 coordinates
    // come after.
    take_out_of_grid();
    if (VOK_Map* m = get_map()) m->remove_tile_object(tile_, this);
    remove_sight(owner, 0, -1, 0);
    tile_ = nullptr;
    x = y = z = -1.0f;
    unselect();
}

// Null selects the master's standing sprite. Setting the sprite already shown changes nothing and
// keeps the facet.
void VOK_Static_Object::set_sprite(VOK_Sprite* new_sprite) {
    if (!new_sprite && master) new_sprite = master->get_standing_sprite(this);
    if (new_sprite == sprite) return;
    previous_sprite = sprite;
    if (sprite_instances_) {
        if (sprite) sprite_instances_->remove_sprite(sprite);
        if (new_sprite) sprite_instances_->add_sprite(new_sprite, 60, 0, 0, facet);
    } else if ((sprite && sprite->has_layer_below_6()) || (new_sprite && new_sprite->has_layer_below_6())) {
        // Ground-layer pictures live in the tile image cache: those tiles must be drawn again.
        invalidate_footprint();
    }
    sprite = new_sprite;
    // The old facet may not exist in the new sprite, so callers that want a facing set it after
    // this call.
    facet = 0;
}

// Turns by delta steps in either direction and wraps around. With 8 angles, facet 1 and delta -3
// the remainder is -2, which becomes 6.
void VOK_Static_Object::rotate_facets(int delta) {
    if (!sprite || sprite->angle_count <= 0) return;
    const int n = sprite->angle_count;
    int f = (static_cast<int>(facet) + delta % n) % n;
    if (f < 0) f += n;
    if (f != facet) set_facet(static_cast<uint8_t>(f));
}

// ---- ownership and state ----

void VOK_Static_Object::change_owner(VOK_Player* new_owner) {
    if (!new_owner || !owner || !master) return;
    // Each player has its own version of a master. If the new owner lacks this type, the change is
    // dropped before anything is touched.
    VOK_Master_Static_Object* nm = new_owner->get_master_type(master->id);
    if (!nm) return;
    unselect();
    // Health is carried over as a share: 30 of 60 becomes 40 of 80 under the new master.
    const float r = hit_point_ratio();
    // Needs the old owner and old master, so it runs before either changes. Mode 1 storage stays
    // with the old owner, while give_storage below grants modes 1 and 2 to the new one.
    take_storage();
    // Only an object standing on a tile sees: one inside a container gave up its sight on entering
    // and takes it up again, its new owner's, when it is put down.
    const bool sees = state == 2 && tile_;
    if (sees) remove_sight(owner, 0, -1, 0);
    // A pending rest still sits in the updated list, so it counts as not dormant for both the
    // removal and the new entry.
    const int dormant = resting && !rest_pending;
    owner->remove_object(this, dormant, is_copy, list_slot_);
    list_slot_ = enter_owner_list(new_owner, dormant, is_copy);
    // Finds which role the current picture plays, dying, decaying or standing, and takes the new
    // master's sprite for the same role. Any other sprite becomes the standing one.
    VOK_Sprite* ns = nullptr;
    if (sprite == master->get_dying_sprite(this))
        ns = nm->get_dying_sprite(this);
    else if (sprite == master->get_decay_sprite(this))
        ns = nm->get_decay_sprite(this);
    else
        ns = nm->get_standing_sprite(this);
    if (new_owner->number != owner->number) {
        // A master with a civilization sets the color. Without a different one, an object of type
        // 70 or below taken from player 0 takes on that civilization or the new owner's culture;
        // otherwise the color stays.
        const int c = master->get_civ();
        if (c != 0 && c != color)
            color = c;
        else if (owner->number == 0 && master->type_code <= 70)
            color = c != 0 ? c : new_owner->culture;
    }
    owner = new_owner;
    master = nm;
    if (ns) set_sprite(ns);
    hit_points = static_cast<float>(master->hit_points) * r;
    if (sees) add_sight(owner, 0, -1, 0);
    give_storage();
    notify(id, id, ai_notice_owner_changed, owner->number, 0, 0);
}

// Moves the state forward and settles storage, sight and fog copies for the step. The checks
// compare the old state with the new one, so state itself is assigned near the end.
void VOK_Static_Object::set_state(uint8_t s) {
    // States do not go back, with 0 as the exception.
    if (s == state || (s < state && s != 0)) return;
    if (s >= 3 && state < 3) {
        take_storage();
        if (master && master->fog_copy_mode == 2) register_fog_watch();
    }
    if (state <= 3 && s >= 7) leave_fog_copies();
    // Leaving state 2 swaps the full sight circle for sight over the object's own footprint.
    if ((s >= 3 || s == 0) && state == 2 && tile_) {
        remove_sight(owner, 0, -1, 0);
        if (master && master->line_of_sight > 0.0f) add_sight(owner, 1, -1, 0);
    }
    // Footprint sight ends at state 7. A direct step from 2 to 7 passes through both blocks: the
    // circle goes, the footprint is added and then removed again.
    if (state < 7 && s == 7 && tile_ && master && master->line_of_sight > 0.0f) remove_sight(owner, 1, -1, 0);
    state = s;
    // Only states 2 and 6 may rest; in any other state the object must be updated to move on.
    if (resting && s != 2 && s != 6) set_resting(0);
}

// Skips the dying stages and goes to state 7. An object already in state 7 or 8 is left alone, so
// a second call changes nothing.
void VOK_Static_Object::kill() {
    if (state >= 7) return;
    leave_container();
    unselect();
    hit_points = 0.0f;
    set_resting(0);
    set_state(7);
}

// Leaves the state as it is: the next update sees hit points below 1 and starts the dying. Waking
// the object is what makes that update come.
void VOK_Static_Object::start_dying() {
    unselect();
    set_resting(0);
    hit_points = 0.0f;
}

// Keeps one rule: the object is in the dormant list exactly when it is resting and no rest is
// pending. Code that removes it from a list works out the list from that.
void VOK_Static_Object::set_resting(int flag) {
    const uint8_t f = flag ? 1 : 0;
    if (f == resting) return;
    // Going to rest is just noted here; the next update changes the list.
    if (f) {
        rest_pending = 1;
        resting = 1;
        return;
    }
    // The object has not left the updated list yet, so cancelling the rest needs no list change.
    if (rest_pending) {
        resting = 0;
        rest_pending = 0;
        return;
    }
    // Waking takes effect at once: out of the dormant list and into the updated or late-pass list.
    if (owner) owner->remove_object(this, 1, is_copy, list_slot_);
    resting = 0;
    if (owner) list_slot_ = enter_owner_list(owner, 0, is_copy);
}

// Adds a hold that keeps the object awake. The count stops at 250, so the byte cannot wrap to 0
// and look unheld.
void VOK_Static_Object::suspend(VOK_Static_Object*, int, float) {
    if (target_holds != 250) ++target_holds;
    set_resting(0);
}

// Releases one hold. When none is left the object goes back to rest, but only in state 2 with hit
// points not below 0, or in state 6.
void VOK_Static_Object::resume(VOK_Static_Object*) {
    if (target_holds) --target_holds;
    if (target_holds == 0 && ((state == 2 && hit_points >= 0.0f) || state == 6)) set_resting(1);
}

// One tick: shield first, then a pending rest, then the container, then the state. Returns 0 to go
// on; in state 8 it returns 2 for a temporary master and 1 otherwise.
int VOK_Static_Object::update() {
    // Without shield points to drain and without the owner's charge rate there is nothing to charge
    // or drain either: the coverage is not asked.
    if (state == 2 && (shield_points > 0.0f || (owner && attribute_of(owner, 25) > 0.0f))) {
        // Shield points above the master's hit points drain even under cover.
        if (is_shield_covered() && master && static_cast<float>(master->hit_points) >= shield_points)
            charge_shield();
        else if (shield_points > 0.0f)
            drain_shield();
    }
    // Finishes the rest that set_resting noted: from the updated list to the dormant one. State
    // work waits until the object is woken.
    if (rest_pending) {
        rest_pending = 0;
        resting = 1;
        if (owner) {
            owner->remove_object(this, 0, is_copy, list_slot_);
            list_slot_ = enter_owner_list(owner, 1, is_copy);
        }
        return 0;
    }
    // Contents follow their container once its state is above 2, and do no state work of their own
    // while inside.
    if (container_) {
        if (container_->state > 2) set_state(container_->state);
        return 0;
    }
    switch (state) {
    case 2:
        update_damage_sprites();
        [[fallthrough]];
    case 0:
        // Anything below one whole hit point counts as dead, so 0.5 starts the dying too.
        if (hit_points < 1.0f) {
            set_state(3);
            if (master) set_sprite(master->get_dying_sprite(this));
            // Chosen after set_sprite, which has just reset the facet.
            if (!sprite_instances_ && sprite && (sprite->flags & 4) && sprite->angle_count > 0) {
                int f = VOK_Random::next() * sprite->angle_count / 32767;
                if (f > sprite->angle_count - 1) f = sprite->angle_count - 1;
                facet = static_cast<uint8_t>(f);
            }
            if (master && master->dying_sound) {
                // The draw and the reseed keep the generator independent of who hears the sound.
                const int r = VOK_Random::next();
                VOK_Game_World* w = get_world();
                if (owner && w && owner->number == w->viewed_player)
                    master->dying_sound->play(1, 0, 0, get_color(), -1);
                VOK_Random::set_state(static_cast<uint32_t>(r));
            }
        }
        return 0;
    case 3:
    case 5:
        // The object stays in this state while any resource is left. With 10 left and a decay of
        // 0.5 a second that is about 20 seconds; without decay it waits until something else takes
        // the resource.
        if (resource_type != -1 && resource_amount > 0.0f) {
            if (master && master->resource_decay > 0.0f) {
                VOK_Game_World* w = get_world();
                resource_amount -= master->resource_decay * (w ? w->get_tick_seconds() : 0.0f);
                if (resource_amount < 0.0f) resource_amount = 0.0f;
            }
            return 0;
        }
        // With a decay stage the object shows the decay sprite in state 6, which this update does
        // not leave by itself. Without one it ends and leaves its dead object.
        if (master && master->has_decay_stage) {
            set_state(6);
            set_sprite(master->get_decay_sprite(this));
        } else {
            set_state(7);
            create_dead_object();
        }
        return 0;
    case 7:
        set_state(8);
        return 0;
    case 8:
        return master && master->is_temporary ? 2 : 1;
    default:
        return 0;
    }
}

VOK_Static_Object* VOK_Static_Object::create_dead_object() {
    // A negative dead type means that nothing is left behind.
    if (!master || master->dead_type_id < 0 || !owner) return nullptr;
    // The dead type of the culture the object shows; a culture number names a civilization only
    // below the world's civilization count.
    VOK_Master_Static_Object* t = nullptr;
    // Only the type comes from the shown culture; the new object still belongs to the owner. If
    // the culture has no such type, the owner's own list is tried.
    if (VOK_Game_World* w = get_world()) {
        const int culture = get_color();
        if (culture >= 0 && culture < w->civilization_count() && w->civilizations[size_t(culture)])
            t = w->civilizations[size_t(culture)]->get_master_type(master->dead_type_id);
    }
    if (!t) t = owner->get_master_type(master->dead_type_id);
    return t ? t->make_object(owner, x, y, z) : nullptr;
}

// ---- damage ----

float VOK_Static_Object::damage_amount(int count, const VOK_Attack_Pair* pairs, float multiplier, VOK_Player*,
                                       VOK_Static_Object*) {
    // Adds up the pairs, each times the multiplier: 4 and 6 at 1.5 make 15. Armor and attacker
    // play no part at this level. The sum is held within the points limit both ways.
    float a = 0.0f;
    for (int i = 0; pairs && i < count; ++i)
        a += static_cast<float>(pairs[i].amount) * multiplier;
    // Not a number (a bad multiplier) takes nothing.
    return a >= 0.0f ? std::min(a, vok_points_limit) : a < 0.0f ? std::max(a, -vok_points_limit) : 0.0f;
}

// The shield takes damage first and the rest goes to hit points: 25 against a shield of 10 and 40
// hit points leaves 0 and 25. A negative amount skips the shield and raises hit points.
void VOK_Static_Object::take_damage(int count, const VOK_Attack_Pair* pairs, float multiplier,
                                    VOK_Player* attacker, VOK_Static_Object* source, int) {
    const float a = damage_amount(count, pairs, multiplier, attacker, source);
    if (shield_points > 0.0f && a > 0.0f) {
        if (a <= shield_points) {
            shield_points -= a;
        } else {
            hit_points -= a - shield_points;
            shield_points = 0.0f;
        }
    } else {
        hit_points -= a;
    }
    // Marks the object as dead and wakes it; update then makes the change of state.
    if (hit_points < 1.0f) {
        hit_points = 0.0f;
        set_resting(0);
    }
    if (master && master->damage_sound) {
        // Drawing once and reseeding with that draw leaves the generator the same whether or not
        // the sound is played here.
        const int r = VOK_Random::next();
        int32_t pan = 0, volume = 0;
        if (sound_position(&pan, &volume)) master->damage_sound->play(1, pan, volume, -1, -1);
        VOK_Random::set_state(static_cast<uint32_t>(r));
    }
}

// Returns true when the object is at full health afterwards, with any excess cut off.
bool VOK_Static_Object::add_hit_points(float amount) {
    hit_points += amount;
    // A negative amount cannot kill through this method: 5 hit points and -9 leave 1.
    if (amount < 0.0f && hit_points < 1.0f) hit_points = 1.0f;
    const float maximum = master ? static_cast<float>(master->hit_points) : 0.0f;
    if (maximum <= hit_points) {
        hit_points = maximum;
        return true;
    }
    return false;
}

// With add at 0 the amount replaces the old one. Clamping limits the top only.
void VOK_Static_Object::add_resource(float amount, int add, int clamp) {
    resource_amount = add ? resource_amount + amount : amount;
    if (clamp && master && resource_amount > static_cast<float>(master->resource_capacity))
        resource_amount = master->resource_capacity;
}

// 0 without a master or with a maximum of 0, which avoids a division by zero.
float VOK_Static_Object::hit_point_ratio() const {
    const float m = master ? static_cast<float>(master->hit_points) : 0.0f;
    return m > 0.0f ? hit_points / m : 0.0f;
}

// ---- shield and sight ----

bool VOK_Static_Object::is_shield_covered() const {
    if (!master) return false;
    // The ability bit decides before anything else, even for class 6, which is refused next.
    if (master->abilities & 0x40) return true;
    if (master->object_class == 6) return false;
    auto a = [&](int n) { return owner ? attribute_of(owner, n) : 0.0f; };
    // Lifted classes and the ids below depend on an owner attribute alone; the tile plays no part
    // for them.
    if (is_lifted_class()) return a(38) > 0.0f && master->id != 1273 && master->object_class != 59;
    if (master->id == 4 || master->id == 977) return a(51) > 0.0f;
    if (master->id == 12) return a(33) > 0.0f;
    // A contained object has no tile, so its container's tile is asked.
    const VOK_Tile* t = container_ ? container_->tile_ : tile_;
    const VOK_Map* m = get_map();
    return t && m && owner && m->shielded_for(t, owner->number);
}

void VOK_Static_Object::charge_shield() {
    if (!owner || !master) return;
    // Attribute 25 is the number of seconds per charge step. With 0.5, a timer at 0.25 and a tick
    // of 1.0, the timer reaches 1.25: two steps, 0.25 carried over.
    const float i = attribute_of(owner, 25);
    if (!(i > 0.0f)) return; // NaN too
    VOK_Game_World* w = get_world();
    shield_timer += w ? w->get_tick_seconds() : 0.0f;
    const float maximum = master->hit_points;
    // A step below half an ulp of the timer never moves it: the passes are bounded, and whole steps
    // past the bound are dropped.
    for (int pass = 0; shield_timer >= i; ++pass) {
        if (pass == shield_pass_limit) {
            shield_timer = std::fmod(shield_timer, i);
            break;
        }
        shield_timer -= i;
        // The step grows with the points already held, so large shields charge faster: 2 below
        // 100, 4 below 1000, up to 20 from 4000 on.
        float step = shield_points < 100.0f    ? 2.0f
                     : shield_points < 1000.0f ? 4.0f
                     : shield_points < 2000.0f ? 8.0f
                     : shield_points < 3000.0f ? 12.0f
                     : shield_points < 4000.0f ? 16.0f
                                               : 20.0f;
        // Attribute 10 scales the step when above 0; otherwise the plain step is used.
        const float k = attribute_of(owner, 10);
        if (k > 0.0f) step *= k;
        shield_points += step;
        if (shield_points >= maximum) {
            shield_points = maximum;
            break;
        }
    }
}

// Uses the same timer as charge_shield, so a part-filled interval carries over when cover is lost
// or gained.
void VOK_Static_Object::drain_shield() {
    if (!owner) return;
    const float k = attribute_of(owner, 26);
    if (!(k > 0.0f) || shield_points < 0.0f) return; // NaN too
    VOK_Game_World* w = get_world();
    shield_timer += w ? w->get_tick_seconds() : 0.0f;
    // Takes k points for each second past the first full one. A timer of 2.5 with k at 3 runs
    // twice, removes 6 and keeps 0.5; exactly 1.0 waits for the next tick.
    for (int pass = 0; shield_timer > 1.0f; ++pass) {
        if (pass == shield_pass_limit) {
            shield_timer = std::fmod(shield_timer, 1.0f);
            break;
        }
        shield_timer -= 1.0f;
        shield_points -= k;
        if (shield_points < 0.0f) {
            shield_points = 0.0f;
            break;
        }
    }
}

// Common body of add_sight and remove_sight. The area is worked out anew from position and master
// on each call, so a removal must run before either changes to match its addition.
static void sight_change(VOK_Static_Object* o, VOK_Player* player, int footprint, int radius, int value,
                         bool add) {
    if (!player || !player->visible_map || !o->master) return;
    // A radius of -1 means the master's line of sight. At 0 or less nothing is done, not even for
    // the footprint.
    const int r = radius == -1 ? vok_trunc(o->master->line_of_sight) : radius;
    if (r <= 0) return;
    VOK_Game_World* w = player->world;
    const int shown = w && player->number == w->viewed_player ? 1 : 0;
    const int tx = vok_trunc(o->x), ty = vok_trunc(o->y);
    if (o->master->id == 112 || !footprint) {
        if (add)
            player->visible_map->add_sight(tx, ty, r, value, shown);
        else
            player->visible_map->remove_sight(tx, ty, r, value, shown);
    } else if (o->master->size_x > 0.0f && o->master->size_y > 0.0f) {
        const int x0 = vok_trunc(o->x - o->master->size_x), y0 = vok_trunc(o->y - o->master->size_y);
        // The 0.01 keeps an edge that lies on a tile border out of the next tile: centre 5 and
        // size 1 cover tiles 4 to 5, not 6.
        const int x1 = vok_trunc(o->x + o->master->size_x - 0.01f),
                  y1 = vok_trunc(o->y + o->master->size_y - 0.01f);
        if (add)
            player->visible_map->add_sight_rect(x0, y0, x1, y1, shown);
        else
            player->visible_map->remove_sight_rect(x0, y0, x1, y1, shown);
    }
}

void VOK_Static_Object::add_sight(VOK_Player* player, int footprint, int radius, int value) {
    sight_change(this, player, footprint, radius, value, true);
}

void VOK_Static_Object::remove_sight(VOK_Player* player, int footprint, int radius, int value) {
    sight_change(this, player, footprint, radius, value, false);
}

bool VOK_Static_Object::is_damaged() const {
    return master && hit_points < static_cast<float>(master->hit_points);
}

// Nothing at this level works, so the progress is 0 and the answer -1.
int VOK_Static_Object::get_work_progress(int* progress) const {
    if (progress) *progress = 0;
    return -1;
}

// ---- containers ----

int VOK_Static_Object::get_contents_count() const {
    return contents_ ? contents_->count() : 0;
}

VOK_Static_Object* VOK_Static_Object::content_at(int i) const {
    return contents_ && i >= 0 && i < contents_->count() ? contents_->entries[static_cast<size_t>(i)]
                                                         : nullptr;
}

VOK_Static_Object* VOK_Static_Object::first_content() const {
    return contents_ && contents_->count() > 0 ? contents_->entries[0] : nullptr;
}

// Counts the candidate and all it holds directly. With a capacity of 10 and 6 inside, a candidate
// holding 3 needs 4 places and just fits. Null asks for a single place.
bool VOK_Static_Object::can_hold(const VOK_Static_Object* candidate) const {
    const int n = candidate ? candidate->get_contents_count() + 1 : 1;
    return master && master->garrison_capacity >= n + get_contents_count();
}

// Moves the object from the map or another container into c. Force skips the capacity test, as
// relinking after a load needs.
void VOK_Static_Object::enter(VOK_Static_Object* c, int force) {
    if (!c || c == this) return;
    if (!force && !c->can_hold(nullptr)) return;
    leave_container();
    if (tile_) {
        // Sight goes while x and y are still the object's own; add_content overwrites them with
        // the container's.
        remove_sight(owner, 0, -1, 0);
        take_off_tile();
    }
    take_out_of_grid();
    if (formation_id != -1) {
        leave_formation();
        stop_and_clear_moves();
    }
    c->add_content(this);
    unselect();
}

// Keeps formation_id if the formation refuses the removal or cannot be found.
void VOK_Static_Object::leave_formation() {
    if (formation_id == -1) return;
    VOK_Game_World* w = get_world();
    VOK_Formation* f = w ? w->get_formation(formation_id) : nullptr;
    // A formation lets go of a unit that still names it.
    if (f && f->remove_member(id)) formation_id = -1;
}

// The row count is set to 0 first, so a caller that gets null also reads no rows.
const VOK_Sight_Row* VOK_Static_Object::get_sight_table(int* row_count) const {
    if (row_count) *row_count = 0;
    if (!owner || !owner->visible_map || !master) return nullptr;
    return VOK_Player_Visible_Map::get_sight_table(vok_trunc(master->line_of_sight), 0, row_count);
}

// Just unlinks the object: it gets no tile, sight or grid entry until set_position is called.
void VOK_Static_Object::leave_container() {
    if (container_) container_->remove_content(this);
}

void VOK_Static_Object::add_content(VOK_Static_Object* object) {
    if (!object) return;
    // The array is made with the first content. If that fails, the object is not linked and keeps
    // its old container pointer.
    if (!contents_) contents_.reset(make_contents_array());
    if (!contents_) return;
    // The contents stay in the order of their ids: a saved game keeps no order of its own for them
    // (each object names its container), so a load that puts them back must find the same order as
    // the game that went on, and the unloading order follows it.
    if (!contents_->contains(object)) {
        // Inserts by id into an array that is already in order: with 3, 7 and 9 inside, 8 goes
        // before the 9.
        auto& e = contents_->entries;
        e.insert(std::upper_bound(
                     e.begin(), e.end(), object,
                     [](const VOK_Static_Object* a, const VOK_Static_Object* b) { return a->id < b->id; }),
                 object);
    }
    object->container_ = this;
    // The content takes the container's place on the ground so that code reading its position gets
    // a sensible answer.
    object->x = x;
    object->y = y;
}

// Accepts an object that is not in the array. Erasing moves later entries down, so loops that call
// this must run backwards.
void VOK_Static_Object::remove_content(VOK_Static_Object* object) {
    if (contents_) {
        auto& e = contents_->entries;
        const auto at = std::find(e.begin(), e.end(), object);
        if (at != e.end()) e.erase(at);
    }
    if (object && object->container_ == this) object->container_ = nullptr;
}

// Tries random spots on a rectangle around the box at cx, cy with half sizes rx, ry. The outputs
// are written only on success; false comes after 50 failed tries.
bool VOK_Static_Object::find_free_spot(int zone, float* out_x, float* out_y, VOK_Master_Static_Object* m,
                                       VOK_Static_Object* o, float cx, float cy, float rx, float ry) {
    VOK_Map* map = get_map();
    if (!m || !o || !map) return false;
    // Distance from the centre at which the two boxes just clear each other: rx 1 and a size of
    // 0.25 give 1.26.
    float hx = rx + m->size_x + 0.01f, hy = ry + m->size_y + 0.01f;
    for (int tries = 0; tries < 50; ++tries) {
        // Sides 0 and 1 are right and left, 2 and 3 are the two y sides. A draw of 32767 would
        // give 4 and is brought back to 3.
        int side = VOK_Random::next() * 4 / 32767;
        if (side > 3) side = 3;
        float px, py;
        if (side < 2) {
            px = side == 0 ? cx + hx : cx - hx;
            // Spreads the draw evenly from -ry to +ry along the chosen side. Each try takes two
            // draws, even when the spot turns out to be off the map.
            py = cy + static_cast<float>(VOK_Random::next()) * 2.0f * ry / 32767.0f - ry;
        } else {
            py = side == 2 ? cy + hy : cy - hy;
            px = cx + static_cast<float>(VOK_Random::next()) * 2.0f * rx / 32767.0f - rx;
        }
        if (px < 0.0f || py < 0.0f || px >= map->width_f || py >= map->height_f) continue;
        // A zone of -1 means that any zone will do.
        bool placed = zone == -1;
        if (!placed) {
            // The spot's zone, or one that borders it (a shore beside the water a boat stands in).
            const int spot_zone = o->zone_at(vok_trunc(px), vok_trunc(py));
            const VOK_Zone_Map* zones = spot_zone == zone ? nullptr : o->get_zone_map();
            placed = spot_zone == zone || (zones && zones->zones_connected(spot_zone, zone));
        }
        if (placed)
            placed = m->can_place(o->owner, px, py, nullptr, 1, 1, 1, 0, 1, 1, nullptr, 0) == 0 &&
                     o->can_stand_at(px, py) == 1;
        if (placed) {
            *out_x = px;
            *out_y = py;
            return true;
        }
        // Widen the ring a little after the first tries fail.
        if (tries >= 9 && hx < 4.0f && hy < 4.0f) {
            hx += 0.1f;
            hy += 0.1f;
        }
    }
    return false;
}

// Puts the contents out one by one and returns how many found a spot. Each placed object serves as
// an anchor for the next, so a crowd spreads outwards from the container.
int VOK_Static_Object::eject_contents(int zone) {
    if (!contents_) return 0;
    struct Anchor {
        float x, y, rx, ry;
    };
    // Used as a stack with the container at the bottom, so the container is the last anchor to be
    // tried.
    Anchor anchors[29];
    int top = 0;
    anchors[top++] = {x, y, get_size_x(), get_size_y()};
    int placed = 0;
    // Goes from the highest id down, as leaving erases the entry from the array.
    for (int32_t i = contents_->count() - 1; i >= 0 && top > 0; --i) {
        VOK_Static_Object* o = contents_->entries[static_cast<size_t>(i)];
        float sx = 0.0f, sy = 0.0f;
        // Starts with the newest anchor and steps back over those that give no spot.
        int from = top - 1;
        while (from >= 0 && !find_free_spot(zone, &sx, &sy, o->master, o, anchors[from].x, anchors[from].y,
                                            anchors[from].rx, anchors[from].ry))
            --from;
        if (from < 0) break; // no anchor gives a spot: this one and the rest stay inside
        o->set_xyz(x, y, z);
        // Must come before set_position, which ignores an object that is still in a container.
        o->leave_container();
        o->set_position(sx, sy, z);
        ++placed;
        // Anchors that failed are dropped for good, and the new object takes their place. If
        // anchors 0 to 3 exist and 1 gave the spot, the new one becomes 2.
        top = from + 1;
        if (top < 29) anchors[top++] = {sx, sy, o->get_size_x(), o->get_size_y()};
    }
    return placed;
}

// ---- distances ----

float VOK_Static_Object::distance_to(const VOK_Static_Object* o) const {
    if (!o) return largest_float;
    // Gap between the edges on each axis, not between centres: 5 apart with sizes 1 and 0.5 leaves
    // 3.5. Overlap gives a negative value, which counts as 0.
    float ex = std::fabs(o->x - x) - get_size_x() - o->get_size_x();
    float ey = std::fabs(o->y - y) - get_size_y() - o->get_size_y();
    if (ex < 0.0f) ex = 0.0f;
    if (ey < 0.0f) ey = 0.0f;
    return std::sqrt(ex * ex + ey * ey);
}

// As distance_to, with the point having no size.
float VOK_Static_Object::distance_to_point(float px, float py) const {
    float ex = std::fabs(px - x) - get_size_x();
    float ey = std::fabs(py - y) - get_size_y();
    if (ex < 0.0f) ex = 0.0f;
    if (ey < 0.0f) ey = 0.0f;
    return std::sqrt(ex * ex + ey * ey);
}

// Compares squares to avoid the root. The test is strict, so a gap equal to the range is out of
// range, and touching objects fail at range 0.
bool VOK_Static_Object::is_within_range_of(const VOK_Static_Object* o, float range) const {
    if (!o) return false;
    float ex = std::fabs(o->x - x) - get_size_x() - o->get_size_x();
    float ey = std::fabs(o->y - y) - get_size_y() - o->get_size_y();
    if (ex < 0.0f) ex = 0.0f;
    if (ey < 0.0f) ey = 0.0f;
    return range * range > ex * ex + ey * ey;
}

// Kind 1 asks for a solid box with all three sizes above 0, kind 2 for something that cannot move.
// Kinds 3 and 4 accept every object, unknown kinds none.
bool VOK_Static_Object::is_obstacle_of_kind(int kind) const {
    switch (kind) {
    case 1:
        return master && master->size_z > 0.0f && master->size_x > 0.0f && master->size_y > 0.0f;
    case 2:
        return max_speed() == 0.0f;
    case 3:
    case 4:
        return true;
    default:
        return false;
    }
}

// ---- master fields for the map ----

int VOK_Static_Object::get_master_id() const {
    return master ? master->id : -1;
}

int VOK_Static_Object::get_master_type_code() const {
    // Without a master the object's own type code answers, unlike the other getters here, which
    // fall back to a fixed value.
    return master ? master->type_code : type_code;
}

int VOK_Static_Object::get_object_class() const {
    return master ? master->object_class : -1;
}

float VOK_Static_Object::get_size_x() const {
    // Without a master the object counts as a point in the distance and placement sums.
    return master ? master->size_x : 0.0f;
}

float VOK_Static_Object::get_size_y() const {
    return master ? master->size_y : 0.0f;
}

int VOK_Static_Object::get_track_visibility() const {
    return master ? master->track_visibility : 0;
}

int VOK_Static_Object::get_visible_list_index() const {
    return master ? master->visible_list_index : 0;
}

int VOK_Static_Object::get_visible_in_fog() const {
    return master ? master->visible_in_fog : 0;
}

// Objects at this level take no move orders, so 0 is returned whatever the target.
int VOK_Static_Object::order_move(VOK_Static_Object*, float, float, float) {
    return 0;
}
