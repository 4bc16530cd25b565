/*
 * Leaves a frozen look-alike of an object with players who have explored its tile but no longer
 * see it, and removes it once they see the place again. Everything turns on the unified cell: bits
 * 0 to 15 tell which players see a tile, bits 16 to 31 which have explored it. An object either
 * hands out copies in leave_fog_copies or registers with its owner's watch list, whose update
 * makes a copy when a visible bit clears. Copies and lists hold bare object pointers, so the
 * updates check each against the world by id before reading through it.
 */
#include "Engine/objects/fog_copy.h"

#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_moving_object.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/combat_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>

namespace {

// Takes the object's entry out of a list, the last entry into its place; 0 when the list has none.
template <class Entries> int remove_entry(Entries& entries, const VOK_Static_Object* object) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].object == object) {
            // This changes the order of the entries, so it suits the visibility list but not the
            // watch list, which must stay sorted by id.
            entries[i] = entries.back();
            entries.pop_back();
            return 1;
        }
    return 0;
}

// The unified visibility cell of a tile; 0 off the map or without the grid.
uint32_t unified_cell(const VOK_Map* m, int tx, int ty) {
    if (!m || !m->unified_visible_map) return 0;
    VOK_Unified_Visible_Map& g = *m->unified_visible_map;
    if (tx < 0 || ty < 0 || tx >= g.width || ty >= g.height) return 0;
    const uint32_t* row = g.row(ty);
    return row ? row[tx] : 0;
}

// A copy of the object for player i through its copy type.
void copy_for(VOK_Game_World* w, int i, VOK_Static_Object* object) {
    VOK_Player* p = w ? w->get_player(i) : nullptr;
    // The cast gives null when the player lacks the type or its type 243 is of another class; that
    // player then gets no copy.
    auto* type =
        p ? dynamic_cast<VOK_Master_Copy_Object*>(p->get_master_type(VOK_Doppleganger_Object::copy_type_id))
          : nullptr;
    if (type) type->make_copy_object(p, object->x, object->y, object->z, object);
}

} // namespace

// ---- the copy ----

VOK_Doppleganger_Object::VOK_Doppleganger_Object(VOK_Master_Static_Object* master_, VOK_Player* owner_,
                                                 float x_, float y_, float z_, int run,
                                                 VOK_Static_Object* from)
    : VOK_Animated_Object(master_, owner_, x_, y_, z_, 0) {
    clear_fields();
    type_code = 25;
    if (run) setup_copy_level(master_, owner_, x_, y_, z_);
    // The source is taken before the search for duplicates, which matches copies by source_id and
    // does nothing while that is -1.
    copy_source(from);
    remove_duplicate_copies();
}

VOK_Doppleganger_Object::VOK_Doppleganger_Object(VOK_Game_World* world) : VOK_Animated_Object(world) {
    clear_fields();
    type_code = 25;
}

// Resets only this level's state. The two saved_ fields are left alone because load writes both
// before relinking reads them.
void VOK_Doppleganger_Object::clear_fields() {
    source = nullptr;
    source_owner = nullptr;
    source_master = nullptr;
    source_owner_number = 0;
    last_mask = 0;
    hidden_for = 0;
    minimap_mode = 0;
    minimap_color = 0;
    footprint_index = 0;
    pending_removal = 0;
    source_id = -1;
}

int VOK_Doppleganger_Object::setup_copy_level(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_,
                                              float y_, float z_) {
    setup_animated(master_, owner_, x_, y_, z_);
    type_code = 25;
    last_mask = 0;
    hidden_for = 0;
    return 1;
}

void VOK_Doppleganger_Object::recycle_copy(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_,
                                           float y_, float z_, VOK_Static_Object* from) {
    // A recycled object still carries its former life's source, hidden_for and pending_removal;
    // left in place, they could hide or kill the new copy.
    clear_fields();
    VOK_Animated_Object::recycle_in(master_, owner_, x_, y_, z_);
    type_code = 25;
    copy_source(from);
    remove_duplicate_copies();
}

namespace {

// A building that belongs to a head building looks like the head building's standing sprite under
// fog (gates and the type 335 excepted); without that type it keeps its own look.
VOK_Sprite* look_of(const VOK_Static_Object* from) {
    const VOK_Master_Static_Object* m = from->master;
    if (!m || m->type_code != 80 || m->object_class == 8 || m->id == 335) return from->sprite;
    const int16_t head = m->get_head_building_id();
    // The head type is looked up among the source owner's types, not those of the player who gets
    // the copy.
    const VOK_Master_Static_Object* head_type =
        head >= 0 && from->owner ? from->owner->get_master_type(head) : nullptr;
    VOK_Sprite* look = head_type ? head_type->get_standing_sprite(from) : nullptr;
    return look ? look : from->sprite;
}

} // namespace

void VOK_Doppleganger_Object::copy_source(VOK_Static_Object* from) {
    // Without a source the copy is killed but still exists, so callers get a dead object rather
    // than null.
    if (!from) {
        source_id = -1;
        source_master = nullptr;
        source_owner_number = 0;
        kill();
        return;
    }
    source = from;
    source_master = from->master;
    source_owner = from->owner;
    source_owner_number = from->owner ? from->owner->number : 0;
    source_id = from->id;
    if (VOK_Sprite* look = look_of(from)) set_sprite(look);
    facet = from->facet;
    set_frame(static_cast<int16_t>(from->get_frame()));
    if (from->master) {
        minimap_mode = from->master->minimap_mode;
        minimap_color = minimap_mode == 3 ? from->master->minimap_color : 0;
        // Only types of code 50 and up are asked for a footprint. The index is kept in one byte,
        // as the save record stores it.
        footprint_index =
            from->master->type_code >= 50 ? static_cast<uint8_t>(from->get_footprint_index()) : 0;
    }
    // A source already in state 7 or later lends its look, owner and type but is not linked. With
    // source_id at -1 the copy neither replaces nor matches other copies.
    if (from->state >= 7) {
        source = nullptr;
        source_id = -1;
    }
}

void VOK_Doppleganger_Object::remove_duplicate_copies() {
    const VOK_Tile* t = get_tile();
    if (!t || !t->objects || source_id < 0) return;
    // Matches are gathered first and handled afterwards, so the walk over the tile's object array
    // is finished before any kill() runs.
    std::vector<VOK_Doppleganger_Object*> others;
    for (int k = 0; k < t->object_count; ++k) {
        VOK_Static_Object* o = t->objects[k];
        if (o && o != this && o->type_code == 25 && o->state == 2)
            if (auto* c = dynamic_cast<VOK_Doppleganger_Object*>(o); c && c->source_id == source_id)
                others.push_back(c);
    }
    for (VOK_Doppleganger_Object* c : others) {
        if (c->owner == owner) {
            c->kill();
        } else {
            // Copies of one source held by different players are hidden from each other's owners.
            // If player 2 gets a copy where player 1 has one, the new copy's hidden_for gains 0x2
            // and the older one's gains 0x4.
            if (c->owner) hidden_for |= VOK_Static_Object::player_bit(c->owner->number) & 0xFFFF;
            if (owner) c->hidden_for |= VOK_Static_Object::player_bit(owner->number) & 0xFFFF;
        }
    }
}

uint32_t VOK_Doppleganger_Object::mask_now() const {
    const VOK_Map* m = get_map();
    const int tx = vok_trunc(x), ty = vok_trunc(y);
    uint32_t mask = unified_cell(m, tx, ty);
    // The footprint index counts from 1, with 0 for none, so index 1 reads footprint_points[0].
    // Both the count and the vector's size are checked before the access.
    if (m && footprint_index > 0 && footprint_index <= m->footprint_count &&
        static_cast<size_t>(footprint_index) <= m->footprint_points.size()) {
        const std::vector<int32_t>& xy = m->footprint_points[size_t(footprint_index - 1)].xy;
        // The points are x, y pairs relative to the copy's tile; points off the map add no bits.
        for (size_t i = 0; i + 1 < xy.size(); i += 2)
            mask |= unified_cell(m, tx + xy[i], ty + xy[i + 1]);
    }
    return mask;
}

int VOK_Doppleganger_Object::update() {
    const int result = VOK_Animated_Object::update();
    // A removal put off by the previous update is carried out here, before the check for an
    // unchanged mask could return early.
    if (pending_removal && state < 3) {
        kill();
        return result;
    }
    // The source is looked up by its id before anything of it is read: it may be gone.
    if (source && find_object(source_id) != source) source = nullptr;
    if (source && source->state >= 7) source = nullptr;
    if (!source) source_id = -1;
    const uint32_t mask = mask_now();
    // last_mask starts at 0 and is not saved, so a new or loaded copy treats its first non-zero
    // mask as a change and is judged at once.
    if (mask == last_mask || !owner) return result;
    const uint32_t seen = owner->visible_mask;
    // With visible_mask 0x2, a mask of 0x70004 leaves the copy standing, as only player 2 sees the
    // place; at 0x70006 the owner's bit is set and the copy goes.
    if ((mask & seen) && state < 3) {
        // If the owner sees only an outlying footprint point, and neither the centre tile nor the
        // live source counts as seen, the copy stays for one more update. In the other cases it is
        // killed now.
        const uint32_t centre = unified_cell(get_map(), vok_trunc(x), vok_trunc(y));
        if (footprint_index && source && !(source->get_seen_mask() & seen) && !(centre & seen))
            pending_removal = 1;
        else if (!pending_removal)
            kill();
    }
    // Each player j who sees the place and is in the owner's relay_mask adds relay_sources[j] to
    // hidden_for. Bits are only added here, so a copy once hidden from a player stays hidden.
    for (int j = 0; j < VOK_Player::max_players; ++j)
        if ((mask >> j & 1u) && (static_cast<uint32_t>(owner->relay_mask) >> j & 1u))
            hidden_for |= static_cast<uint32_t>(owner->relay_sources[j]);
    last_mask = mask;
    return result;
}

void VOK_Doppleganger_Object::draw(VOK_Draw_Area* area, int screen_x, int screen_y,
                                   const VOK_Color_Remap* colours) {
    const VOK_Game_World* w = get_world();
    // The range test also keeps the shift below 32, the width of hidden_for.
    if (w && w->viewed_player >= 0 && w->viewed_player < 32 && (hidden_for >> w->viewed_player & 1u)) return;
    VOK_Animated_Object::draw(area, screen_x, screen_y, colours);
}

// ---- save and load ----

void VOK_Doppleganger_Object::save(VOK_Data_Out& out) const {
    VOK_Animated_Object::save(out);
    // The sign tells the two cases apart: an id is written as it is, while a missing source with
    // owner 2 is written as ~2, which is -3. Relinking looks up only values of 0 and above.
    out.i32(source ? source_id : ~source_owner_number);
    out.u8(minimap_mode);
    out.u8(minimap_color);
    out.u8(footprint_index);
    out.u8(pending_removal);
    out.u8(static_cast<uint8_t>(source_id & 0xFF));
    out.i32(source_master ? source_master->id : -1);
    out.i32(source_owner_number);
    out.u32(hidden_for);
    out.u8(footprint_index);
}

int VOK_Doppleganger_Object::load(VOK_Data_In& in, VOK_Game_World* world) {
    clear_fields();
    if (!VOK_Animated_Object::load(in, world)) return 0;
    type_code = 25;
    // The reference and the type id are only stored here; relink_after_load turns them into
    // pointers once the other objects can be found.
    saved_source_ref_ = in.i32();
    minimap_mode = in.u8();
    minimap_color = in.u8();
    in.u8(); // the footprint index again, below
    pending_removal = in.u8();
    in.u8(); // the source id's low byte, kept by the id itself
    saved_master_id_ = in.i32();
    source_owner_number = in.i32();
    hidden_for = in.u32();
    footprint_index = in.u8();
    if (in.failed()) return 0;
    // Only the number is checked here: a player's copies load in its own block, before the players
    // after it exist. Relinking kills a copy whose source owner is absent.
    if (!world || source_owner_number < 0 || source_owner_number >= world->player_count()) {
        in.fail("copy under fog: a source owner that is no player");
        return 0;
    }
    // The map must have registered its footprints before copies load, or valid indices would be
    // refused.
    const VOK_Map* m = world->map.get();
    if (footprint_index && (!m || footprint_index > m->footprint_count)) {
        in.fail("copy under fog: a footprint index the map has not registered");
        return 0;
    }
    return 1;
}

void VOK_Doppleganger_Object::relink_after_load() {
    VOK_Animated_Object::relink_after_load();
    VOK_Game_World* w = get_world();
    VOK_Player* number_owner = w ? w->get_player(source_owner_number) : nullptr;
    source = nullptr;
    source_id = -1;
    source_owner = number_owner;
    // A source that is found also supplies the owner. Otherwise the owner from the saved number
    // stands, and the copy lives on without a source.
    if (saved_source_ref_ >= 0)
        if (VOK_Static_Object* s = find_object(saved_source_ref_)) {
            source = s;
            source_id = s->id;
            source_owner = s->owner;
        }
    // The type comes from the player of the saved number, so a missing player and a missing type
    // both end in the kill below.
    source_master =
        number_owner && saved_master_id_ >= 0 ? number_owner->get_master_type(saved_master_id_) : nullptr;
    if (!source_master) kill();
}

VOK_Static_Object* vok_make_fog_copy(VOK_Master_Static_Object* copy_type, VOK_Player* player, float x,
                                     float y, float z, VOK_Static_Object* source) {
    if (!copy_type || !player) return nullptr;
    if (copy_type->is_temporary && player->world)
        if (VOK_Static_Object* o = player->world->reuse_object(25)) {
            // A reused object of another class cannot be recycled as a copy; it is deleted and a
            // new copy is made instead.
            if (auto* c = dynamic_cast<VOK_Doppleganger_Object*>(o)) {
                c->recycle_copy(copy_type, player, x, y, z, source);
                return c;
            }
            delete o;
        }
    return new VOK_Doppleganger_Object(copy_type, player, x, y, z, 1, source);
}

// ---- the watch list ----

bool VOK_Object_Watch_List::holds(const VOK_Static_Object* object) const {
    for (const Entry& e : entries_)
        if (e.object == object) return true;
    return false;
}

int VOK_Object_Watch_List::add(VOK_Static_Object* object) {
    if (!object || !object->owner || !player_ || object->owner->number != player_->number || holds(object))
        return 0;
    const int tx = vok_trunc(object->x), ty = vok_trunc(object->y);
    // Types of code 50 and up with a footprint cover more than one cell, so they are marked with x
    // -1 and watched through their seen mask.
    const bool seen = object->master && object->master->type_code >= 50 && object->get_footprint_index();
    // In id order: a loaded game lists its objects again as they relink, and must make its copies
    // (and take their ids) in the order of the game that saved it.
    auto at = std::upper_bound(entries_.begin(), entries_.end(), object->id,
                               [](int32_t id, const Entry& e) { return id < e.id; });
    entries_.insert(at,
                    Entry{object, object->id, unified_cell(object->get_map(), tx, ty), seen ? -1 : tx, ty});
    // Bit 1 stands for a watch list and bit 2 for a visibility list. Without a bit set,
    // leave_fog_lists returns at once and the entry would outlive its object.
    object->fog_lists |= 1;
    return 1;
}

int VOK_Object_Watch_List::remove(const VOK_Static_Object* object) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->object == object) {
            // erase keeps the id order that add and update search by; moving the last entry into
            // the gap would break it.
            entries_.erase(it);
            return 1;
        }
    return 0;
}

void VOK_Object_Watch_List::update() {
    VOK_Game_World* w = player_ ? player_->world : nullptr;
    if (!w) return;
    const VOK_Map* m = w->map.get();
    VOK_Unified_Visible_Map* grid = m ? m->unified_visible_map.get() : nullptr;
    // Without a grid both sizes are 0, so the bounds test fails and grid->row is never reached
    // through null.
    const int32_t width = grid ? grid->width : 0, height = grid ? grid->height : 0;
    // The last stale entry seen: its id and object (compared, never read).
    int32_t stale = 0;
    const VOK_Static_Object* stale_object = nullptr;
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        VOK_Static_Object* o = nullptr;
        uint32_t mask = 0;
        if (e.x >= 0) {
            // A watched cell is read without the object: an unchanged one needs nothing of it.
            if (e.x < width && e.y >= 0 && e.y < height)
                if (const uint32_t* row = grid->row(e.y)) mask = row[e.x];
            // An entry for a vanished object may also stop here; it is noticed only once its cell
            // changes.
            if (mask == e.old_mask) continue;
        }
        // Only an object the world still finds under the entry's id is read.
        o = w->get_object(e.id);
        if (o != e.object) {
            stale = e.id;
            stale_object = e.object;
            continue;
        }
        if (e.x < 0) {
            mask = o->get_seen_mask();
            if (mask == e.old_mask) continue;
        }
        // Only bits that went from 1 to 0 count: 0x70006 becoming 0x70004 gives 0x2, a copy for
        // player 1. Newly set bits are stored and need nothing more.
        const uint32_t cleared = e.old_mask & ~mask;
        e.old_mask = mask;
        if (!cleared) continue;
        // The id is copied out because e refers into the vector and may dangle once the copies and
        // notices below change the list.
        const int32_t id = e.id;
        // Player 0 and the list's own player get no copies, and the limit of 16 keeps explored
        // bits from being taken for visible ones.
        for (int j = 1; j < 16 && j < w->player_count(); ++j) {
            if (j == player_->number || !(cleared >> j & 1u)) continue;
            copy_for(w, j, o);
            if (VOK_Player* q = w->get_player(j); q && q->is_computer_player())
                q->handle_notification(-1, j, ai_notice_object_sighted, static_cast<float>(id), 0.0f, 0.0f);
        }
        // What the copies and notices did may have changed the list: the pass goes on after this id.
        const auto next = std::upper_bound(entries_.begin(), entries_.end(), id,
                                           [](int32_t k, const Entry& x) { return k < x.id; });
        // When the next entry is at index 0, the decrement below wraps the unsigned i and the
        // loop's increment brings it back to 0.
        i = static_cast<size_t>(next - entries_.begin());
        --i; // the loop's step
    }
    // The entry is searched for again by id and pointer, as its position may have shifted during
    // the pass.
    if (stale_object)
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->id == stale && it->object == stale_object) {
                entries_.erase(it);
                break;
            }
}

// ---- the visibility list ----

int VOK_Object_Visibility_List::add(VOK_Static_Object* object) {
    // The cast test here is what lets update use a plain static_cast on the entries.
    if (!object || !object->master || object->type_code < 50 || !dynamic_cast<VOK_Combat_Object*>(object))
        return 0;
    for (const Entry& e : entries_)
        if (e.object == object) return 0;
    entries_.push_back(Entry{object, object->id, vok_trunc(object->x), vok_trunc(object->y),
                             object->get_seen_mask(),
                             static_cast<uint8_t>(object->master->size_x >= 1.0f ? 1 : 0)});
    object->fog_lists |= 2;
    return 1;
}

int VOK_Object_Visibility_List::remove(const VOK_Static_Object* object) {
    return remove_entry(entries_, object);
}

void VOK_Object_Visibility_List::update() {
    VOK_Game_World* w = player_ ? player_->world : nullptr;
    VOK_Map* m = w ? w->map.get() : nullptr;
    if (!m) return;
    for (size_t i = 0; i < entries_.size();) {
        Entry& e = entries_[i];
        auto* c = static_cast<VOK_Combat_Object*>(w->get_object(e.id) == e.object ? e.object : nullptr);
        if (!c) {
            // i stays put, so the entry moved into this slot is examined next.
            entries_[i] = entries_.back();
            entries_.pop_back();
            continue;
        }
        uint32_t mask = unified_cell(m, e.x, e.y);
        // A large object at tile (9, 9) reads the block (8, 8) to (9, 9).
        if (e.large)
            mask |= unified_cell(m, e.x - 1, e.y - 1) | unified_cell(m, e.x, e.y - 1) |
                    unified_cell(m, e.x - 1, e.y);
        if (mask != e.last_mask) {
            // The index needs both the old and the new mask, so last_mask is overwritten only
            // after the call.
            if (m->tile_object_index && c->owner)
                m->tile_object_index->refile_object(e.id, c->owner->number, e.x, e.y, c->index_size,
                                                    c->get_object_class(), e.last_mask, mask,
                                                    c->index_entries);
            e.last_mask = mask;
            c->seen_mask = mask;
        }
        ++i;
    }
}

// ---- the static level's part ----

void VOK_Static_Object::leave_fog_lists() {
    if (!fog_lists) return;
    // The owner first: while a player goes, the world no longer finds it by number.
    auto leave = [this](VOK_Player* p) {
        if (!p) return;
        if (p->watch_list) p->watch_list->remove(this);
        if (p->visibility_list) p->visibility_list->remove(this);
    };
    leave(owner);
    if (const VOK_Game_World* w = get_world())
        for (int i = 0; i < w->player_count(); ++i)
            if (w->get_player(i) != owner) leave(w->get_player(i));
    fog_lists = 0;
}

void VOK_Static_Object::leave_fog_copies() {
    // The lists are left before any of the returns below, so an object drops out of them in every
    // game state.
    leave_fog_lists();
    if (id < 0 || !owner || !master) return;
    VOK_Game_World* w = get_world();
    if (!w || (w->get_game_state() != 0 && w->get_game_state() != 3)) return;
    if (!master->fog_copy_mode && !master->track_visibility) return;
    const uint32_t cell = unified_cell(get_map(), vok_trunc(x), vok_trunc(y));
    for (int i = 0; i < w->player_count() && i < 16; ++i) {
        if (!(cell >> (16 + i) & 1u)) continue;
        VOK_Player* p = w->get_player(i);
        if (!p) continue;
        if (master->track_visibility && p->visible_object_lists)
            p->visible_object_lists->remove_object(id, master->visible_list_index);
        // With a cell of 0x60004, players 1 and 2 have explored the tile but only player 2 sees
        // it, so player 1 gets the copy.
        if (master->fog_copy_mode == 1 && i > 0 && !(cell >> i & 1u)) copy_for(w, i, this);
    }
}

void VOK_Static_Object::register_fog_watch() {
    if (id < 0 || !owner || !master || master->fog_copy_mode != 2) return;
    VOK_Game_World* w = get_world();
    const uint32_t cell = unified_cell(get_map(), vok_trunc(x), vok_trunc(y));
    // Players who have explored the tile but already lost sight of it have no visible bit left to
    // clear, so they get their copy now; the watch list serves those who still see it.
    for (int i = 1; w && i < w->player_count() && i < 16; ++i)
        if ((cell >> (16 + i) & 1u) && !(cell >> i & 1u)) copy_for(w, i, this);
    owner->get_watch_list()->add(this);
}
