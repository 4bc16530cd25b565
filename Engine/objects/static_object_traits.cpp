// The static object's traits and the effects on it: attribute commands, master type changes and
// upgrades, damage sprites and overlays, facets, cloak, detection, owner area and repair tests.
#include "Engine/data/master_static_object.h"
#include "Engine/data/sprite.h"
#include "Engine/data/value_ops.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/vector3.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/objects/sprite_instance_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include "Engine/data/content_ids.h"
#include <cmath>
#include <cstring>

namespace {

// An effect's hit points are stored as the type's 16-bit field stores them.
float trunc16(float v) {
    return static_cast<float>(vok_trunc16(v));
}

// A missing owner and a failed lookup both read as 0, so callers can simply test for a value above
// 0.
float owner_attribute(const VOK_Player* p, int n) {
    float v = 0.0f;
    return p && p->get_attribute(n, &v) ? v : 0.0f;
}

// The last character of the sprite's name is one of chars; false without a name.
bool name_ends_in(const VOK_Sprite* s, const char* chars) {
    if (!s) return false;
    // The bounded length copes with a name that fills its whole array without a terminator.
    const size_t n = strnlen(s->name, sizeof s->name);
    return n > 0 && std::strchr(chars, s->name[n - 1]) != nullptr;
}

} // namespace

// ---- attributes ----

void VOK_Static_Object::set_attribute(float value, uint8_t attribute) {
    if (!master) return;
    const float m = static_cast<float>(master->hit_points);
    switch (attribute) {
    case 0:
        // The master must still hold the old maximum here, since the object keeps its share of it:
        // 50 of 100 with a new maximum of 150 becomes 75. A maximum of 0 gives 0 rather than a
        // division by zero.
        hit_points = m > 0.0f ? trunc16(value * hit_points / m) : 0.0f;
        break;
    case 1:
        if (tile_ && state == 2) {
            remove_sight(owner, 0, -1, 0);
            add_sight(owner, 0, vok_trunc(value), 0);
        }
        break;
    case 21:
        // Only a living object holds its mode-2 amount; a dead one has given it back already.
        if (owner && state < 3 && master->storage_mode[0] == 2 && master->storage_type[0] >= 0) {
            // The master's current amount is taken back before the new one is given, so the
            // owner's total changes by the difference only.
            owner->add_attribute(master->storage_type[0], -master->storage_amount[0], 0);
            owner->add_attribute(master->storage_type[0], value, 0);
        }
        break;
    default:
        break;
    }
}

void VOK_Static_Object::add_attribute(float value, uint8_t attribute) {
    if (!master) return;
    const float m = static_cast<float>(master->hit_points);
    if (attribute == 0) {
        // The value is added to the maximum, not to the hit points themselves: 50 of 100 with 20
        // added becomes 120 * 50 / 100 = 60.
        hit_points = m > 0.0f ? trunc16((m + value) * hit_points / m) : 0.0f;
    } else if (attribute == 1 && tile_ && state == 2) {
        remove_sight(owner, 0, -1, 0);
        add_sight(owner, 0, vok_trunc(value + master->line_of_sight), 0);
    }
}

void VOK_Static_Object::multiply_attribute(float value, uint8_t attribute) {
    if (!master) return;
    if (attribute == 0) {
        // Scaling the current points directly needs no maximum; the added half rounds to the
        // nearest whole number, so 25 * 1.5 = 37.5 becomes 38.
        hit_points = trunc16(hit_points * value + 0.5f);
    } else if (attribute == 1 && tile_ && state == 2) {
        remove_sight(owner, 0, -1, 0);
        add_sight(owner, 0, vok_trunc(value * master->line_of_sight), 0);
    }
}

// ---- master type changes ----

void VOK_Static_Object::change_master(VOK_Master_Static_Object* new_master) {
    // Dying and dead objects keep their type. For the rest, the order matters: counts, sight and
    // grid entry of the old type are withdrawn while master still points to it, and those of the
    // new type are added after the switch.
    if (!new_master || !master || state > 2) return;
    take_storage();
    const float r = hit_point_ratio() + 0.0000001f;
    // Full hit points bring the damage to 0 percent, so the update below takes off the old type's
    // damage sprites while its table is still at hand. The real share was saved in r just before.
    hit_points = master->hit_points;
    if (state == 2) update_damage_sprites();
    if (tile_) remove_sight(owner, 0, -1, 0);
    if (owner) {
        owner->count_object_type(master->id, -1);
        owner->count_finished_object_type(master->id, -1);
    }
    VOK_Obstruction_Grid* g = obstruction_grid();
    if (g && master->size_z > 0.0f) g->remove_object(this);

    master = new_master;
    if (owner) {
        owner->count_object_type(master->id, 1);
        owner->count_finished_object_type(master->id, 1);
    }
    if (tile_) add_sight(owner, 0, -1, 0);
    // The new type may sit in the other grid.
    g = obstruction_grid();
    if (g && tile_ && master->size_z > 0.0f) g->add_object(this);

    set_sprite(master->get_standing_sprite(this));
    // The ratio's small addition must not lift a whole object above its new maximum: a gate that
    // opens and closes for ever would gain hit points at every switch.
    const float top = static_cast<float>(master->hit_points);
    hit_points = std::fmin(top * r, top);
    // This must follow set_sprite, because a damage sprite of mode 2 replaces the main sprite and
    // would otherwise be overwritten.
    if (state == 2) update_damage_sprites();
    apply_storage(owner, 2, 2, 1.0f);
}

// Prepares the object for an upgrade of its type but leaves master pointing where it did. Sight,
// hit points and sprite are moved to the new type's values, with the share of hit points kept: 30
// of 40 becomes 45 of 60.
void VOK_Static_Object::upgrade_master(VOK_Master_Static_Object* new_master) {
    if (!new_master || !master) return;
    if (tile_ && state == 2) {
        remove_sight(owner, 0, -1, 0);
        add_sight(owner, 0, vok_trunc(new_master->line_of_sight), 0);
    }
    const float r = hit_point_ratio();
    // Showing the object as undamaged first puts the standing sprite back if a mode 2 damage
    // sprite had replaced it, so the comparisons below can recognise it. A sprite that matches
    // none of the three is left alone.
    hit_points = master->hit_points;
    if (state == 2) update_damage_sprites();
    VOK_Sprite* next = nullptr;
    if (sprite && sprite == master->get_standing_sprite(this))
        next = new_master->get_standing_sprite(this);
    else if (sprite && sprite == master->get_dying_sprite(this))
        next = new_master->get_dying_sprite(this);
    else if (sprite && sprite == master->get_decay_sprite(this))
        next = new_master->get_decay_sprite(this);
    hit_points = static_cast<float>(new_master->hit_points) * r;
    if (next) set_sprite(next);
    if (state == 2) {
        // The new type's damage sprites, chosen while the object shows it; the caller then turns
        // the master itself into the new type.
        VOK_Master_Static_Object* own = master;
        master = new_master;
        update_damage_sprites();
        master = own;
    }
}

// ---- damage sprites and overlays ----

void VOK_Static_Object::update_damage_sprites() {
    if (!master || master->hit_points <= 0 || master->damage_sprites.empty()) return;
    // Damage is the percentage lost: 35 of 50 hit points gives 100 - 70 = 30. At 0 hit points it
    // is 100, and the block below then leaves the pictures as they are.
    const int32_t whole = 100 - vok_trunc(hit_points * 100.0f / static_cast<float>(master->hit_points));
    const auto d = static_cast<uint8_t>(whole & 0xFF);
    if (d == damage_percent) return;
    if (d < 100) {
        const auto& entries = master->damage_sprites;
        int next = -1, old = -1;
        // The last entry strictly below the damage wins, so the table has to be in rising order.
        // With entries at 25, 50 and 75, a damage of 60 picks the second, and exactly 50 still
        // picks the first. The old entry is worked out the same way from damage_percent, which is
        // why that field is updated only at the end.
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].damage_percent < d) next = static_cast<int>(i);
            if (entries[i].damage_percent < damage_percent) old = static_cast<int>(i);
        }
        if (next != old) {
            const VOK_Damage_Sprite* n = next >= 0 ? &entries[size_t(next)] : nullptr;
            const VOK_Damage_Sprite* o = old >= 0 ? &entries[size_t(old)] : nullptr;
            if (n && n->sprite) {
                if (n->apply_mode == 0) {
                    if (sprite_instances_) sprite_instances_->add_sprite(n->sprite, 90, 0, 0, facet);
                } else if (n->apply_mode == 1) {
                    if (sprite_instances_) {
                        // A random point of the footprint, relative to the object's tile corner.
                        const float fx = x - std::trunc(x), fy = y - std::trunc(y);
                        // A draw of 0 lands at -size_x and one of 32767 at +size_x, both shifted
                        // by the object's place within its tile. The draws come from the shared
                        // VOK_Random, so adding or reordering them changes later results
                        // elsewhere.
                        const float px =
                            static_cast<float>(VOK_Random::next() * 2) * master->size_x / 32767.0f -
                            master->size_x + fx;
                        const float py =
                            static_cast<float>(VOK_Random::next() * 2) * master->size_y / 32767.0f -
                            master->size_y + fy;
                        int16_t sx = 0, sy = 0;
                        if (VOK_Map* m = get_map()) m->world_to_screen(&sx, &sy, px, py, z, 0, 0);
                        sprite_instances_->add_sprite(n->sprite, 90, sx, sy, facet);
                    }
                } else if (n->apply_mode == 2) {
                    set_sprite(n->sprite);
                }
            }
            if (o && o->sprite) {
                if (o->apply_mode == 0 || o->apply_mode == 1) {
                    // Overlays are taken off by sprite, while a replaced main sprite goes back to
                    // the standing one unless the new entry has just replaced it too.
                    if (sprite_instances_) sprite_instances_->remove_sprite(o->sprite);
                } else if (o->apply_mode == 2 && !(n && n->apply_mode == 2)) {
                    set_sprite(master->get_standing_sprite(this));
                }
            }
        }
    }
    damage_percent = d;
}

void VOK_Static_Object::add_overlay(VOK_Sprite* overlay, int order) {
    if (sprite_instances_ && overlay) sprite_instances_->add_sprite(overlay, order, 0, 0, facet);
}

void VOK_Static_Object::remove_overlay(VOK_Sprite* overlay) {
    if (sprite_instances_ && overlay) sprite_instances_->remove_sprite(overlay);
}

// ---- facets ----

void VOK_Static_Object::set_facet(uint8_t new_facet) {
    const bool changed = new_facet != facet;
    facet = new_facet;
    if (changed && sprite_instances_) sprite_instances_->play_start_sounds(facet);
}

// Picks the facet nearest to a ground direction, reading the vector's z as the map's y. Facets are
// counted from the diagonal reference, and sprites with fewer than 8 angles are still divided into
// 8.
void VOK_Static_Object::set_orientation(const VOK_Vector3& direction) {
    if (!sprite || sprite->angle_count <= 0) return;
    const float dx = direction.x, dy = direction.z;
    const float length = std::sqrt(dx * dx + dy * dy);
    // No ground length (or NaN): no direction to face.
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    const VOK_Vector3 u(dx / length, 0.0f, dy / length);
    const VOK_Vector3 reference(0.70710677f, 0.0f, 0.70710677f);
    const float angle = u.angle_to(reference);
    const int n = sprite->angle_count > 8 ? sprite->angle_count : 8;
    const float step = 6.2831855f / static_cast<float>(n);
    // Rounds to the nearest step: with 8 facets a step is about 0.785, so an angle of 0.5 gives
    // facet 1.
    int f = vok_trunc(std::floor(angle / step + 0.5f));
    VOK_Vector3 c;
    u.cross(c, reference);
    // The angle alone does not tell the side, so the sign of the cross product does: facet 1 on
    // the other side becomes 7. Facet 0 would become n, which the next line wraps back to 0.
    if (c.y < 0.0f) f = n - f;
    if (f >= n) f = 0;
    if (f != facet) set_facet(static_cast<uint8_t>(f));
}

void VOK_Static_Object::invalidate_footprint() {
    VOK_Map* m = get_map();
    if (!m || !master) return;
    const float sx = master->size_x, sy = master->size_y;
    m->invalidate_tiles(vok_trunc(x - sx) - 1, vok_trunc(y - sy) - vok_trunc(master->size_z) - 1,
                        vok_trunc(x + sx), vok_trunc(y + sy), 0);
}

// ---- cloak, detection and areas ----

bool VOK_Static_Object::is_cloaked_from(int p) const {
    if (!master) return false;
    // Only a type that cloaks by itself, or a type-set-6 or class-64 type once its owner has the cloak,
    // is ever cloaked: that cheap test comes before the detection and the sprite, which it cannot change.
    if (!(master->abilities & 0x04) &&
        ((master->object_class != 64 && !is_type_set_6()) || !(owner_attribute(owner, 56) > 0.0f)))
        return false;
    // A contained object has no tile of its own, so its container's tile stands in for it.
    const VOK_Tile* t = container_ ? container_->tile_ : tile_;
    const VOK_Map* m = get_map();
    const int own = owner ? owner->number : -1;
    if (t && m) {
        // For other players the cloak fails where their side detects the tile; for the owner it
        // fails where a non-ally does, which shows the owner that the object is exposed.
        if (p != own && m->detected_by_ally(t, p)) return false;
        if (p == own && m->detected_by_non_ally(t, own)) return false;
    }
    return !(sprite && sprite == master->get_dying_sprite(this));
}

bool VOK_Static_Object::is_detector() const {
    if (!master) return false;
    if (master->abilities & 0x08) return true;
    switch (master->object_class) {
    case 50:
    case 51:
        // These classes detect only once their owner's attribute is above 0, unlike the ability
        // flag above, which needs no owner.
        return owner_attribute(owner, 58) > 0.0f;
    case 11:
    case 13:
    case 15:
    case 16:
        return owner_attribute(owner, 23) > 0.0f;
    default:
        return false;
    }
}

bool VOK_Static_Object::is_visible_to(int p) const {
    const VOK_Game_World* w = get_world();
    const bool editor = w && w->get_services().in_editor();
    // This flag hides the object even from its own owner, so it is tested before ownership; only
    // the editor overrides it.
    if (!editor && master && (master->abilities & 0x80)) return false;
    if ((owner && p == owner->number) || editor) return true;
    return !is_cloaked_from(p);
}

bool VOK_Static_Object::is_in_owner_area(int allies) const {
    if (!master) return false;
    const int id = master->id, cls = master->object_class;
    // These types and classes count as inside the area wherever they are, even with no tile or
    // owner.
    if (id == master_farm || id == master_shelter || id == master_comm_ctr || cls == 9 || cls == 10 ||
        cls == 34 || cls == 36)
        return true;
    const VOK_Tile* t = container_ ? container_->tile_ : tile_;
    const VOK_Map* m = get_map();
    return t && m && owner && m->marked_for(t, owner->number, allies);
}

bool VOK_Static_Object::needs_ai_clearance() const {
    return master && master->needs_ai_clearance();
}

// Workers and boats take these two traits from the graphics set their standing sprite's name ends in.
bool VOK_Static_Object::has_ability_4() const {
    if (!master) return false;
    // A worker with a standing sprite is judged by the name alone and its ability flag is ignored;
    // the flag counts only when there is no such sprite. Boats use the flag here.
    if (master->object_class == object_class_worker)
        if (const VOK_Sprite* s = master->get_standing_sprite(this)) return name_ends_in(s, "13457");
    return (master->abilities & 0x10) != 0;
}

bool VOK_Static_Object::is_repairable() const {
    if (!master) return false;
    // These digits do not overlap with those of has_ability_4, so a worker with a standing sprite
    // never has both traits: a name ending in 4 gives that one, a name ending in 6 gives this one.
    if (master->object_class == object_class_worker || master->object_class == object_class_boat)
        if (const VOK_Sprite* s = master->get_standing_sprite(this)) return name_ends_in(s, "268");
    return (master->abilities & 0x20) != 0;
}

bool VOK_Static_Object::can_be_repaired_by(int p) const {
    // Repair and healing exclude each other through is_repairable. Both need a damaged object in
    // state 2, outside any container, whose owner counts p as an ally.
    return is_repairable() && is_damaged() && owner && owner->is_ally(p) && state == 2 && !container_;
}

bool VOK_Static_Object::can_be_healed_by(int p) const {
    return !is_repairable() && is_damaged() && owner && owner->is_ally(p) && state == 2 && !container_ &&
           master->object_class != 42;
}
