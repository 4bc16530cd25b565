// Wall facets, gates, ground marks under buildings and unstarted foundations that give way.
#include "Game/units/morak_building.h"

#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"
#include "Game/units/master_types.h"
#include "Game/world/morak_player.h"

#include <cmath>
#include <vector>

// Keeps walls, gates and the ground under buildings in step with their surroundings. A wall piece
// picks its facet from the same owner's pieces on the eight tiles around it. A gate scans its
// passage on each update and has its owner's player object open or close it. A ground mark changes
// the simulated terrain at once, while the terrain shown to another player may be held back until
// the building is drawn. The last method retires placeholder buildings that overlap this one.
// Slots of the neighbour array run N, S, W, E, NW, NE, SW, SE, and join_neighbours relies on that
// order.
int MORAK_Building_Object::find_neighbours(VOK_Static_Object* out[8]) {
    static const int step[8][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    VOK_Game_World* w = get_world();
    int found = 0;
    for (int i = 0; i < 8; ++i) {
        out[i] = nullptr;
        if (!w || !w->map || !master) continue;
        const int tx = static_cast<int>(x) + step[i][0], ty = static_cast<int>(y) + step[i][1];
        VOK_Tile* tile = w->map->tile_at(tx, ty);
        if (!tile) continue;
        VOK_Static_Object* c = nullptr;
        const int cls = master->object_class;
        for (int k = 0; k < tile->object_count && tile->objects && !c; ++k) {
            VOK_Static_Object* o = tile->objects[k];
            if (!o || o == this || !o->master || o->state >= 3 || o->type_code != 80) continue;
            // Pieces join when they share a master id; id 117 and class 8 also join each other, in
            // both directions.
            if (o->master->id == master->id || (master->id == 117 && o->master->object_class == 8) ||
                (cls == 8 && o->master->id == 117))
                c = o;
        }
        // Ownership is compared after the search, so a tile whose first matching piece belongs to
        // someone else counts as empty.
        if (c && c->owner == owner) {
            out[i] = c;
            ++found;
        }
    }
    return found;
}

// With propagate 1 the neighbours are recomputed too, but they are called with 0, so the update
// stops after one ring instead of bouncing back and forth.
void MORAK_Building_Object::join_neighbours(int propagate) {
    if (!master) return;
    VOK_Static_Object* n[8];
    find_neighbours(n);
    // Class 8 keeps its facet, yet still goes on to update the pieces around it.
    if (master->object_class != 8) {
        const bool N = n[0], S = n[1], W = n[2], E = n[3], NW = n[4], NE = n[5], SW = n[6], SE = n[7];
        // Straight runs are tested first and ignore diagonals: N, S and NE together still give 1.
        // Diagonals count only when no straight run fits. Ends, corners, junctions and lone pieces
        // all fall through to 2.
        if (N && S && !W && !E)
            facet = 1;
        else if (W && E && !N && !S)
            facet = 0;
        else if (NW && SE && !NE && !SW)
            facet = 3;
        else if (NE && SW && !NW && !SE)
            facet = 4;
        else
            facet = 2;
    }
    if (propagate != 1) return;
    for (VOK_Static_Object* o : n)
        if (auto* b = dynamic_cast<MORAK_Building_Object*>(o)) b->join_neighbours(0);
}

// Passage needs an unlocked class 8 building with a linked type, and an alliance that both sides
// hold: one-sided friendship gives 0.
int MORAK_Building_Object::lets_pass(int32_t player_number) {
    const auto* m = building_master();
    if (!m || m->object_class != 8 || m->linked_type_id == -1 || gate_locked == 1 || !owner) return 0;
    const VOK_Game_World* w = get_world();
    const VOK_Player* other = w ? w->get_player(player_number) : nullptr;
    return other && owner->is_ally(player_number) && other->is_ally(owner->number) ? 1 : 0;
}

// Any value other than 1 unlocks.
void MORAK_Building_Object::set_locked(int flag) {
    gate_locked = flag == 1 ? 1 : 0;
}

// Fills ids with what stands in the passage and returns how many were stored, at most maximum. The
// allied count is not capped, so it can exceed the returned number.
int MORAK_Building_Object::find_objects_in_gate(int32_t* ids, int* count, int maximum, int* allied) {
    *count = 0;
    *allied = 0;
    VOK_Game_World* w = get_world();
    if (!w || !w->map || !master) return 0;
    // The gate's passage: from one end to the other across the gate's own footprint.
    float x0 = x - master->size_x, x1 = x + master->size_x, y0 = y - master->size_y, y1 = y + master->size_y;
    for (int i = 0; i < 2; ++i) {
        // A living annex gives the end's current position; otherwise the recorded coordinates
        // stand in for it.
        const VOK_Static_Object* end = get_annex_id(i) == -1 ? nullptr : find_object(linked_ids[i]);
        const float ex = end ? end->x : static_cast<float>(i == 0 ? gate_end_a[0] : gate_end_b[0]);
        const float ey = end ? end->y : static_cast<float>(i == 0 ? gate_end_a[1] : gate_end_b[1]);
        // While the ends are still to be recorded, the stored coordinates mean nothing yet and
        // must not stretch the passage.
        if (!end && gate_record_ends) continue;
        x0 = std::fmin(x0, ex);
        x1 = std::fmax(x1, ex);
        y0 = std::fmin(y0, ey);
        y1 = std::fmax(y1, ey);
    }
    // Both borders are inclusive. A gate at 10.5 with half-size 0.5 spans 10.0 to 11.0, so tiles
    // 10 and 11 are both searched.
    for (int ty = static_cast<int>(std::floor(y0)); ty <= static_cast<int>(std::floor(y1)); ++ty)
        for (int tx = static_cast<int>(std::floor(x0)); tx <= static_cast<int>(std::floor(x1)); ++tx) {
            VOK_Tile* tile = w->map->tile_at(tx, ty);
            if (!tile) continue;
            for (int k = 0; k < tile->object_count && tile->objects; ++k) {
                VOK_Static_Object* o = tile->objects[k];
                if (!o || o == this || !o->master || o->state >= 3) continue;
                if (o->id == linked_ids[0] || o->id == linked_ids[1]) continue;
                const int c = o->master->object_class;
                if (c == 6 || c == 8 || c == 9 || c == 10 || c == 18) continue;
                // Things that cannot move are ignored if they have no owner or belong to player 0;
                // an immobile object of another player still counts.
                if (!(o->max_speed() >= 0.0000001f) && (!o->owner || o->owner->number == 0)) continue;
                if (*count < maximum) ids[(*count)++] = o->id;
                if (o->owner && owner && owner->is_ally(o->owner->number)) ++*allied;
            }
        }
    return *count;
}

// Works on a pair of linked types: the one with an obstruction is the closed gate, the other the
// open one. Only state 2 with an owner is handled.
void MORAK_Building_Object::update_gate() {
    const auto* m = building_master();
    if (!m || m->linked_type_id == -1 || state != 2 || !owner) return;
    // Done once, before the first search, so the passage keeps its extent if an end piece later
    // disappears. A missing end is recorded as the gate's own position.
    if (gate_record_ends == 1) {
        for (int i = 0; i < 2; ++i) {
            const VOK_Static_Object* end = linked_ids[i] == -1 ? nullptr : find_object(linked_ids[i]);
            int32_t* rec = i == 0 ? gate_end_a : gate_end_b;
            rec[0] = end ? static_cast<int32_t>(end->x) : static_cast<int32_t>(x);
            rec[1] = end ? static_cast<int32_t>(end->y) : static_cast<int32_t>(y);
            rec[2] = end ? static_cast<int32_t>(end->z) : static_cast<int32_t>(z);
        }
        gate_record_ends = 0;
    }
    const bool blocks = m->obstruction_kind > 0;
    // A lock holds only a closed gate; an open one that is locked carries on and closes once it is
    // empty.
    if (gate_locked == 1 && blocks) return;
    int32_t ids[25];
    int count = 0, allied = 0;
    find_objects_in_gate(ids, &count, 25, &allied);
    auto* mp = dynamic_cast<MORAK_Player*>(owner);
    if (blocks && allied > 0 && gate_locked != 1) {
        if (mp) mp->open_gate(id);
        // Zero means no wait is running, so the opened gate starts a full one when it is next
        // found empty.
        gate_close_timer = 0.0f;
        return;
    }
    // A closed gate without allies stays closed. An open one is held by anything found, allied or
    // not, and a wait already running stands still meanwhile.
    if (blocks || count > 0) return;
    const VOK_Game_World* w = get_world();
    if (gate_close_timer > 0.0f) {
        gate_close_timer -= w ? w->tick_seconds : 0.0f;
        // At or below nothing left the gate closes; landing on 0 exactly must not restart the wait.
        if (gate_close_timer <= 0.0f) {
            gate_close_timer = 0.0f;
            if (mp) mp->close_gate(id);
        }
    } else {
        // The first empty update only starts the wait. With ticks of 0.25 the gate closes on the
        // second update after this one.
        gate_close_timer = 0.5f;
    }
}

void MORAK_Building_Object::mark_ground(int kind) {
    VOK_Game_World* w = get_world();
    if (!w) return;
    if (w->get_game_state() == VOK_World_Services::state_editor && (!master || master->id != 50)) return;
    // The map is simulated alike on every machine: marks apply at once, as for the owner. Only the
    // terrain shown follows what the viewing player has seen of the building.
    const VOK_Player* viewer = w->get_viewed_player();
    // Without a viewer or an owner the mark is treated as the viewer's own and shown at once.
    const bool foreign = viewer && owner && viewer != owner;
    int shown = kind;
    if (foreign && (kind == 8 || kind == 31)) shown = 27;
    bool waits = false;
    if (foreign && shown != 1 && shown != 14 && shown != 28 && w->map && viewer->visible_map) {
        const int tx = static_cast<int>(x), ty = static_cast<int>(y);
        // Sight is judged at the building's centre tile alone: 15 is in view now, 128 explored
        // earlier.
        const int seen = viewer->visible_map->get_visibility(tx, ty);
        if (seen != 15) {
            // The map's two reveal flags: every tile explored, and fog of war.
            const bool explored_all = w->map->all_explored != 0, fog = w->map->fog_of_war != 0;
            // Out of view, fog always makes the mark wait. Without fog it waits only on ground
            // neither explored by the viewer nor revealed by the map flag.
            waits = explored_all ? fog : (fog || seen != 128);
        }
    }
    // Must come before the mark is applied, since it copies the old terrain that the mark
    // overwrites.
    if (waits) hold_shown_ground();
    apply_ground_mark(kind);
    if (waits) {
        pending_shown_mark = static_cast<uint8_t>(shown);
        pending_shown_kind = static_cast<uint8_t>(kind);
    } else {
        show_ground_mark(shown, kind);
    }
}

namespace {

// The terrain a mark of the kind writes for an owner of that culture on a building with or without
// a ground overlay.
int mark_terrain(int kind, uint8_t culture, uint8_t ground_overlay) {
    // Order matters. For kind 27 with an overlay, culture 2 tests the kind and replaces 36 with 4,
    // while culture 6 tests the result and leaves 36 standing.
    int t = kind;
    if (kind == 27 && ground_overlay != 0) t = 36;
    if (culture == 2) {
        if (kind == 7) t = 48;
        if (kind == 8) t = 31;
        if (kind == 27) t = 4;
        if (kind == 29) t = 30;
    }
    if (culture == 6 && t == 27) t = 6;
    return t;
}

} // namespace

// Gives inclusive tile bounds clamped to the map, and false if nothing remains or the position is
// negative or not a number. The small subtraction keeps an edge on a tile border out of the next
// tile: 10.5 with half-size 1.5 covers 9 to 11, not 12.
bool MORAK_Building_Object::footprint_tiles(int* x0, int* y0, int* x1, int* y1) const {
    const VOK_Game_World* w = get_world();
    if (!w || !w->map || !master || !(x >= 0.0f) || !(y >= 0.0f)) return false;
    const VOK_Map& map = *w->map;
    *x0 = static_cast<int>(x - master->size_x), *x1 = static_cast<int>(x + master->size_x - 0.001f);
    *y0 = static_cast<int>(y - master->size_y), *y1 = static_cast<int>(y + master->size_y - 0.001f);
    if (*x0 < 0) *x0 = 0;
    if (*y0 < 0) *y0 = 0;
    if (*x1 >= map.width) *x1 = map.width - 1;
    if (*y1 >= map.height) *y1 = map.height - 1;
    return *x0 <= *x1 && *y0 <= *y1;
}

// A shown value of 255 means the tile shows its real terrain. Tiles already holding something
// older keep it, so a second waiting mark does not reveal the first.
void MORAK_Building_Object::hold_shown_ground() {
    int x0, y0, x1, y1;
    if (!footprint_tiles(&x0, &y0, &x1, &y1)) return;
    VOK_Map& map = *get_world()->map;
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx)
            if (VOK_Tile* tile = map.tile_at(tx, ty); tile && tile->shown_terrain == 255)
                tile->shown_terrain = tile->terrain;
}

void MORAK_Building_Object::show_ground_mark(int shown, int kind) {
    int x0, y0, x1, y1;
    if (kind < 0 || shown < 0 || !footprint_tiles(&x0, &y0, &x1, &y1)) return;
    const uint8_t culture = owner ? owner->culture : 0;
    // Both kinds go through the same culture table. For culture 2, kind 8 shown as 27 is written
    // as 31 and seen as 4.
    const int written = mark_terrain(kind, culture, ground_overlay);
    const int seen = mark_terrain(shown, culture, ground_overlay);
    if (seen < 0 || seen >= map_terrain_count) return;
    VOK_Map& map = *get_world()->map;
    bool changed = false;
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            VOK_Tile* tile = map.tile_at(tx, ty);
            if (!tile) continue;
            // Tiles the mark wrote show it as the viewer sees it; the others show what they hold.
            const uint8_t next =
                tile->terrain == written && seen != written ? static_cast<uint8_t>(seen) : 255;
            if (tile->shown_terrain == next) continue;
            tile->shown_terrain = next;
            changed = true;
        }
    if (changed) map.refresh_shown_terrain(x0, y0, x1, y1);
}

void MORAK_Building_Object::show_pending_ground_mark() {
    if (pending_shown_mark == 255) return;
    const int shown = pending_shown_mark, kind = pending_shown_kind;
    // Cleared so that later draws do nothing; the values were copied first because the call below
    // still needs them.
    pending_shown_mark = pending_shown_kind = 255;
    show_ground_mark(shown, kind);
}

void MORAK_Building_Object::draw(VOK_Draw_Area* area, int screen_x, int screen_y,
                                 const VOK_Color_Remap* colours) {
    // A mark the viewer had not seen shows once the building is drawn for it.
    show_pending_ground_mark();
    MORAK_Combat_Object::draw(area, screen_x, screen_y, colours);
}

void MORAK_Building_Object::apply_ground_mark(int kind) {
    int x0, y0, x1, y1;
    if (kind < 0 || !footprint_tiles(&x0, &y0, &x1, &y1)) return;
    VOK_Game_World* w = get_world();
    VOK_Map& map = *w->map;
    const int t = mark_terrain(kind, owner ? owner->culture : 0, ground_overlay);
    if (t < 0 || t >= map_terrain_count) return;
    bool changed = false;
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            VOK_Tile* tile = map.tile_at(tx, ty);
            if (!tile || tile->terrain == kind) continue;
            // Terrains 1, 22 and 23 accept no mark but kind 28.
            if ((tile->terrain == 1 || tile->terrain == 22 || tile->terrain == 23) && kind != 28) continue;
            if (tile->terrain != t) {
                tile->terrain = static_cast<uint8_t>(t);
                changed = true;
            }
        }
    if (changed) map.set_terrain_rect(nullptr, w, x0, y0, x1, y1, t, 0, 0);
}

void MORAK_Building_Object::delete_overlapping_placeholders() {
    VOK_Game_World* w = get_world();
    if (!w || !w->map || !master) return;
    // The margin of five tiles reaches buildings centred outside this footprint that may still
    // overlap it.
    const int x0 = static_cast<int>(x - master->size_x) - 5, x1 = static_cast<int>(x + master->size_x) + 5;
    const int y0 = static_cast<int>(y - master->size_y) - 5, y1 = static_cast<int>(y + master->size_y) + 5;
    // Ids first: deleting changes the tiles' lists.
    std::vector<int32_t> found;
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            VOK_Tile* tile = w->map->tile_at(tx, ty);
            if (!tile) continue;
            for (int k = 0; k < tile->object_count && tile->objects; ++k) {
                const VOK_Static_Object* o = tile->objects[k];
                if (o && o != this && o->type_code == 80 && o->is_placeholder()) found.push_back(o->id);
            }
        }
    for (int32_t oid : found) {
        auto* b = dynamic_cast<MORAK_Building_Object*>(find_object(oid));
        // Checked again because retiring an earlier entry may have changed this one, and an id can
        // be listed more than once.
        if (!b || b->state >= 3 || !b->master || !b->is_placeholder()) continue;
        // The building's own family (its parent, its annexes, their siblings) stays.
        const VOK_Static_Object* head = annex_parent ? annex_parent : this;
        if (b == head || b->annex_parent == head) continue;
        // Strict comparison on both axes: half-sizes 0.5 and 1.5 with centres 2.0 apart only
        // touch, so the placeholder stays.
        if (std::fabs(b->x - x) < b->master->size_x + master->size_x &&
            std::fabs(b->y - y) < b->master->size_y + master->size_y)
            b->retire();
    }
}
