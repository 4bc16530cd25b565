// Elevation, slope shapes, terrain editing, terrain objects and map generation.
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/map_seed.h"
#include "Engine/objects/static_object.h"
#include "Engine/randommap/random_map_generator.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <cmath>

namespace {

// Grows a rectangle in place by the given number of tiles on each side and clips it to the map. On
// a 20 x 20 map, columns 0 to 5 grown by 2 become 0 to 7. Callers pass their own loop bounds, so
// whatever they do with those variables afterwards covers the larger area.
void widen(int& x0, int& y0, int& x1, int& y1, int by, int w, int h) {
    x0 = std::max(x0 - by, 0);
    y0 = std::max(y0 - by, 0);
    x1 = std::min(x1 + by, w - 1);
    y1 = std::min(y1 + by, h - 1);
}

// Fixing can only raise tiles towards L from below and lower them from above, so it settles; the
// cap only guards against a pattern that never does.
constexpr int fix_repeat_limit = 4096;

} // namespace

// State 3 is the one run_generation sets for the length of a build and replaces at its end.
// Without a world the answer is false.
bool VOK_Map::world_generating() const {
    return world && world->game_state == 3;
}

// Changes go to player 1's list whoever the viewed player is; a viewed player only has to exist.
// Nothing is recorded while a map is being generated.
void VOK_Map::report_tile(int x, int y) {
    if (!world || world_generating() || !world->get_viewed_player()) return;
    if (VOK_Player* p = world->get_player(1)) p->tile_changes.add(x, y, true);
}

// --- elevation ---

int VOK_Map::compute_tile_shape(int x, int y) const {
    // The slope comes from neighbours exactly one level higher. A step of two or more counts as no
    // slope, so heights need smoothing by fix_elevation_rect before the shapes make sense. A
    // neighbour off the map counts as level with the tile, which keeps map edges flat.
    const VOK_Tile* t = tile_at(x, y);
    if (!t) return 0;
    const int h = t->elevation, u = h + 1;
    auto level = [&](int dx, int dy) {
        const VOK_Tile* n = tile_at(x + dx, y + dy);
        return n ? int(n->elevation) : h;
    };
    const int N = level(0, -1), S = level(0, 1), W = level(-1, 0), E = level(1, 0);
    const int NW = level(-1, -1), NE = level(1, -1), SW = level(-1, 1), SE = level(1, 1);
    // The order of the tests decides between overlapping cases: two adjoining higher sides come
    // before one side, and one side before a corner. With just north and north-east higher the
    // result is 6, not 10.
    if (N == u && E == u) return 14;
    if (W == u && S == u) return 13;
    if (N == u && W == u) return 16;
    if (E == u && S == u) return 15;
    if (N == u) return 6;
    if (E == u) return 8;
    if (W == u) return 5;
    if (S == u) return 7;
    // Each corner has two results. Take a tile at 2 whose south-east neighbour alone is at 3: the
    // result is 12, but if north and west are both at 1, so that the ground keeps falling on the
    // far side, it is 4.
    if (NE == u) return W == h - 1 && S == h - 1 ? 2 : 10;
    if (SW == u) return N == h - 1 && E == h - 1 ? 1 : 9;
    if (NW == u) return E == h - 1 && S == h - 1 ? 3 : 11;
    if (SE == u) return N == h - 1 && W == h - 1 ? 4 : 12;
    return 0;
}

// With set_flag, a nonzero delta shifts each tile and level is ignored; with delta 0 the tiles
// take level. Both end up within 0 to 8. Without set_flag the heights stay and only what derives
// from them is refreshed, which is how fix_elevation_rect finishes. A rectangle that leaves
// nothing to do still returns true.
bool VOK_Map::set_elevation_rect(int x0, int y0, int x1, int y1, int level, int delta, int set_flag) {
    if (!vok_order_and_clamp_rect(x0, y0, x1, y1, width, height)) return true;
    if (set_flag) {
        const int target = std::clamp(level, 0, 8);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                VOK_Tile* t = tile_at(x, y);
                const int v = delta != 0 ? std::clamp(int(t->elevation) + delta, 0, 8) : target;
                if (v == t->elevation) continue;
                release_tile_image(t);
                t->elevation = static_cast<uint8_t>(v);
            }
    }
    // A tile's shape depends on its neighbours, so the ring around the rectangle is recomputed
    // too. All heights are written before this loop starts, so no shape is taken from a
    // half-changed neighbourhood.
    widen(x0, y0, x1, y1, 1, width, height);
    std::vector<VOK_Static_Object*> on_tile;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            VOK_Tile* t = tile_at(x, y);
            // The image is dropped while the tile still has its old shape: release_tile_image
            // looks in that shape's list first, and get_tile_image would otherwise go on returning
            // the old image without comparing shapes.
            release_tile_image(t);
            t->slope_shape = static_cast<uint8_t>(compute_tile_shape(x, y));
            // The pointers are copied out so that the walk does not depend on the tile's list
            // while set_position runs. Each object is then set again at its own x and y, because
            // the ground under it may have changed.
            on_tile.assign(t->objects, t->objects + (t->objects ? t->object_count : 0));
            for (VOK_Static_Object* o : on_tile)
                o->set_position(o->x, o->y, 0.0f);
            report_tile(x, y);
        }
    compute_screen_positions_rect(x0, y0, x1, y1);
    invalidate_tiles(x0, y0, x1, y1, 0);
    return true;
}

// Smooths the ground around freshly painted tiles of level L. Each round removes pits, then
// patterns that vok_smoothing_conflict rejects, then steps of more than one level, and rounds
// repeat until nothing changes. Tiles below L rise one level at a time; at L or above, the higher
// surroundings come down. By the step rule alone, a single tile at 4 on ground at 0 ends with
// rings of 3, 2 and 1 around it.
bool VOK_Map::fix_elevation_rect(int x0, int y0, int x1, int y1, int L) {
    if (tiles.empty()) return true;
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width - 1);
    y1 = std::min(y1, height - 1);
    if (x0 > x1 || y0 > y1) return true;
    auto elev = [&](int x, int y) -> int { return tile_at(x, y)->elevation; };
    // Strictly higher, and an off-map neighbour is not higher, so tiles on the map edge cannot
    // form a pit across the border.
    auto higher = [&](int x, int y, int dx, int dy) {
        const VOK_Tile* n = tile_at(x + dx, y + dy);
        return n && n->elevation > tile_at(x, y)->elevation;
    };
    // Cuts down to this tile's height whatever stands higher around it. It is used just for tiles
    // at L or above, so it cannot push a neighbour below L. The result tells whether anything
    // moved, which keeps the repeat loops going.
    auto lower_higher_neighbours = [&](int x, int y) {
        const uint8_t own = tile_at(x, y)->elevation;
        bool changed = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                VOK_Tile* n = tile_at(x + dx, y + dy);
                if ((dx || dy) && n && n->elevation > own) {
                    n->elevation = own;
                    changed = true;
                }
            }
        return changed;
    };
    bool changed = true;
    for (int round = 0; changed && round < fix_repeat_limit; ++round) {
        changed = false;
        // A change at the border can upset tiles just outside it, so the area grows by two tiles
        // each round until it reaches the map edges.
        widen(x0, y0, x1, y1, 2, width, height);
        // Pits: a tile between two higher neighbours on one axis.
        int cx0 = x0, cy0 = y0, cx1 = x1, cy1 = y1;
        // This inner loop needs no cap of its own: each change moves some tile nearer to L and
        // none away from it, so the changes run out.
        for (bool pit_changed = true; pit_changed;) {
            pit_changed = false;
            widen(cx0, cy0, cx1, cy1, 1, width, height);
            for (int y = cy0; y <= cy1; ++y)
                for (int x = cx0; x <= cx1; ++x) {
                    if (!((higher(x, y, 1, 0) && higher(x, y, -1, 0)) ||
                          (higher(x, y, 0, -1) && higher(x, y, 0, 1))))
                        continue;
                    if (elev(x, y) < L) {
                        ++tile_at(x, y)->elevation;
                        pit_changed = true;
                    } else if (lower_higher_neighbours(x, y)) {
                        pit_changed = true;
                    }
                }
        }
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                if (!vok_smoothing_conflict([&](int dx, int dy) { return higher(x, y, dx, dy); })) continue;
                if (elev(x, y) < L) {
                    ++tile_at(x, y)->elevation;
                    changed = true;
                } else if (lower_higher_neighbours(x, y)) {
                    changed = true;
                }
            }
        // The step test covers one more ring, because a tile just outside the area may now stand
        // next to one that moved. A change there sets changed, and the next, wider round takes
        // that ring in.
        int sx0 = x0, sy0 = y0, sx1 = x1, sy1 = y1;
        widen(sx0, sy0, sx1, sy1, 1, width, height);
        for (int y = sy0; y <= sy1; ++y)
            for (int x = sx0; x <= sx1; ++x) {
                const int e = elev(x, y);
                // Tiles already at L are the fixed reference. Below L only a neighbour more than
                // one level higher counts, above L only one more than one level lower; with L 4, a
                // tile at 1 beside a 3 rises to 2.
                if (e == L) continue;
                bool steep = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const VOK_Tile* n = tile_at(x + dx, y + dy);
                        if (!n || (!dx && !dy)) continue;
                        steep = steep || (e < L ? n->elevation > e + 1 : n->elevation + 1 < e);
                    }
                if (!steep) continue;
                tile_at(x, y)->elevation = static_cast<uint8_t>(e < L ? e + 1 : e - 1);
                changed = true;
            }
    }
    // The steps above write bare heights, so slope shapes, object positions, images and screen
    // positions are brought up to date here in one go, with set_flag 0.
    return set_elevation_rect(x0, y0, x1, y1, 0, 0, 0);
}

// Writes heights alone, for a square of 2 * radius + 1 tiles a side. Slope shapes and images stay
// as they were, so a caller has to follow with fix_elevation_rect, as paint_elevation_line does.
bool VOK_Map::paint_elevation(int x, int y, int radius, int level) {
    int x0 = x - radius, y0 = y - radius, x1 = x + radius, y1 = y + radius;
    if (!vok_order_and_clamp_rect(x0, y0, x1, y1, width, height)) return true;
    const uint8_t v = static_cast<uint8_t>(std::clamp(level, 0, 8));
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx)
            tile_at(tx, ty)->elevation = v;
    return true;
}

// Stamps the brush at each point of the line and smooths once at the end, over the box around both
// ends plus the brush radius. The halving rounds down, so brush sizes 2 and 3 both paint 3 x 3
// tiles.
bool VOK_Map::paint_elevation_line(int x0, int y0, int x1, int y1, int brush_size, int level) {
    const int r = brush_size / 2;
    line_walk(x0, y0, x1, y1, [&](int x, int y) { paint_elevation(x, y, r, level); });
    fix_elevation_rect(std::min(x0, x1) - r, std::min(y0, y1) - r, std::max(x0, x1) + r, std::max(y0, y1) + r,
                       level);
    return true;
}

// --- terrain ---

void VOK_Map::update_overlap_flag(int x, int y) {
    VOK_Tile* tile = tile_at(x, y);
    if (!tile) return;
    // Maps a terrain to the one whose priority counts, its substitute if it has a valid one.
    // Anything out of range becomes terrain 0, so the results are usable as indexes into terrains.
    auto effective = [&](int terrain) {
        if (terrain < 0 || terrain >= map_terrain_count) return 0;
        const int s = terrains[terrain].substitute;
        return s >= 0 && s < map_terrain_count ? s : terrain;
    };
    // Drawing state: it follows the terrain the viewing player is shown.
    const int t = effective(tile->drawn_terrain());
    const int P = terrains[t].blend_priority;
    release_tile_image(tile);
    // The flag belongs to the tile with the lower blend priority. With P 2 beside Q 5 this tile
    // gets it and the scan stops; with P 5 beside Q 2 the neighbour gets it. Different terrains of
    // equal priority flag neither. The centre tile drops out as having the same terrain.
    for (int ny = y - 1; ny <= y + 1; ++ny)
        for (int nx = x - 1; nx <= x + 1; ++nx) {
            VOK_Tile* n = tile_at(nx, ny);
            if (!n) continue;
            const int o = effective(n->drawn_terrain());
            if (o == t) continue;
            const int Q = terrains[o].blend_priority;
            if (P < Q) {
                tile->flags |= tile_overlap_flag;
                return;
            }
            if (P > Q) {
                release_tile_image(n);
                n->flags |= tile_overlap_flag;
            }
        }
    // Only the tile itself can lose the flag here. A neighbour whose flag is out of date needs its
    // own call, which is why the rectangle functions run this over one extra ring.
    tile->flags &= static_cast<uint8_t>(~tile_overlap_flag);
}

// Changes one tile and the objects on it. Objects with ids from lowest_id to highest_id are
// spared. Object clearing and planting need a nature player, number 0; without one just the
// terrain and its drawing state change. Setting the terrain a tile already has does no more than
// refresh the overlap flag.
void VOK_Map::set_tile_terrain(VOK_Game_World* w, int x, int y, int terrain, int lowest_id, int highest_id) {
    VOK_Tile* tile = tile_at(x, y);
    if (!tile || terrain < 0 || terrain >= map_terrain_count) return;
    if (tile->terrain != terrain) {
        const int old = tile->terrain;
        tile->terrain = static_cast<uint8_t>(terrain);
        tile->shown_terrain = 255;
        release_tile_image(tile);
        VOK_Player* nature = w ? w->get_player(0) : nullptr;
        if (nature) {
            invalidate_tiles(x, y, x, y, 0);
            if (w->game_state != 3 && w->get_viewed_player())
                if (VOK_Player* p = w->get_player(1)) p->tile_changes.add(x, y, true);
            // The new terrain is already in place, so objects are judged against the ground they
            // now stand on. Clearing comes before planting, or new objects of a type the old
            // terrain also lists would be removed at once. Both calls take y before x.
            clean_tile_objects(w, y, x, old, 1, lowest_id, highest_id);
            place_terrain_objects(nature, w, y, x, 0);
        }
    }
    update_overlap_flag(x, y);
}

// Returns false for a terrain that is neither enabled nor backed by an enabled substitute. With a
// player the tiles are also repopulated, even when set_flag is 0 and the terrain stays. The spared
// id range is -1 to -1, so ordinary ids are not protected.
bool VOK_Map::set_terrain_rect(VOK_Player* player, VOK_Game_World* w, int x0, int y0, int x1, int y1,
                               int terrain, int set_flag, int remove_flag) {
    if (terrain < 0 || terrain >= terrain_count || terrain >= map_terrain_count) return false;
    const VOK_Terrain_Type& t = terrains[terrain];
    if (!t.enabled &&
        !(t.substitute >= 0 && t.substitute < map_terrain_count && terrains[t.substitute].enabled))
        return false;
    if (!vok_order_and_clamp_rect(x0, y0, x1, y1, width, height)) return true;
    if (set_flag || player)
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                VOK_Tile* tile = tile_at(x, y);
                const int old = tile->terrain;
                if (set_flag) {
                    tile->terrain = static_cast<uint8_t>(terrain);
                    tile->shown_terrain = 255;
                }
                if (player) populate_tile(player, w, y, x, old, remove_flag, -1, -1);
            }
    // Overlap flags are computed in a second pass, once all terrains are written, and with one
    // extra ring whose tiles now border different ground.
    widen(x0, y0, x1, y1, 1, width, height);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            release_tile_image(tile_at(x, y));
            update_overlap_flag(x, y);
        }
    invalidate_tiles(x0, y0, x1, y1, 0);
    return true;
}

// For a change in what the viewer is shown rather than in the terrain itself: images and overlap
// flags are renewed, while terrain and objects stay.
void VOK_Map::refresh_shown_terrain(int x0, int y0, int x1, int y1) {
    if (!vok_order_and_clamp_rect(x0, y0, x1, y1, width, height)) return;
    widen(x0, y0, x1, y1, 1, width, height);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            release_tile_image(tile_at(x, y));
            update_overlap_flag(x, y);
        }
    invalidate_tiles(x0, y0, x1, y1, 0);
}

// Spreads terrain T until its outline has no gaps or rejected corners. The first pass closes
// one-tile gaps: T at (4, 7) and (6, 7) fills (5, 7). The second handles the patterns of
// vok_smoothing_conflict. T is only ever added, so the loop ends at the latest when the whole map
// is T.
bool VOK_Map::smooth_terrain_rect(int x0, int y0, int x1, int y1, int T) {
    if (tiles.empty() || T < 0 || T >= map_terrain_count) return false;
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width - 1);
    y1 = std::min(y1, height - 1);
    if (x0 > x1 || y0 > y1) return true;
    auto has = [&](int x, int y) {
        const VOK_Tile* n = tile_at(x, y);
        return n && n->terrain == T;
    };
    for (bool changed = true; changed;) {
        changed = false;
        widen(x0, y0, x1, y1, 1, width, height);
        for (int pass = 0; pass < 2; ++pass)
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    if (has(x, y)) continue;
                    const bool fill =
                        pass == 0 ? (has(x, y - 1) && has(x, y + 1)) || (has(x + 1, y) && has(x - 1, y))
                                  : vok_smoothing_conflict([&](int dx, int dy) { return has(x + dx, y + dy); });
                    if (!fill) continue;
                    set_tile_terrain(world, x, y, T, 0, 0);
                    changed = true;
                }
    }
    return true;
}

bool VOK_Map::paint_terrain(int x, int y, int radius, int terrain) {
    if (terrain < 0 || terrain >= map_terrain_count) return false;
    int x0 = x - radius, y0 = y - radius, x1 = x + radius, y1 = y + radius;
    if (!vok_order_and_clamp_rect(x0, y0, x1, y1, width, height)) return true;
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx)
            set_tile_terrain(world, tx, ty, terrain, 0, 0);
    return true;
}

bool VOK_Map::paint_terrain_line(int x0, int y0, int x1, int y1, int brush_size, int terrain) {
    if (terrain < 0 || terrain >= map_terrain_count) return false;
    const int r = brush_size / 2;
    line_walk(x0, y0, x1, y1, [&](int x, int y) { paint_terrain(x, y, r, terrain); });
    return true;
}

bool VOK_Map::paint_cliff(int, int, int, int) {
    return false;
}

bool VOK_Map::paint_cliff_line(int x0, int y0, int x1, int y1, int a, int b) {
    line_walk(x0, y0, x1, y1, [&](int x, int y) { paint_cliff(x, y, a, b); });
    return true;
}

// --- terrain objects ---

namespace {
bool in_range(int id, int lowest, int highest) {
    return id >= lowest && id <= highest;
}
bool is_terrain_object(const VOK_Terrain_Type& t, int id) {
    for (int i = 0; i < t.object_count && i < terrain_object_limit; ++i)
        if (t.object_types[i] == id) return true;
    return false;
}
} // namespace

// Takes away the player's objects that belong to old_terrain, or all of that player's objects
// outside the id range if old_terrain is negative, then plants those of the current terrain. The
// tile's terrain must therefore be set before the call.
void VOK_Map::populate_tile(VOK_Player* player, VOK_Game_World* w, int y, int x, int old_terrain,
                            int remove_flag, int lowest_id, int highest_id) {
    (void)w;
    VOK_Tile* tile = tile_at(x, y);
    if (!tile || !player) return;
    for (int k = 0; k < tile->object_count;) {
        VOK_Static_Object* o = tile->objects[k];
        const int id = o->get_master_id();
        const bool concerned = o->owner == player && !in_range(id, lowest_id, highest_id) &&
                               (old_terrain < 0 || (old_terrain < map_terrain_count &&
                                                    is_terrain_object(terrains[old_terrain], id)));
        if (!concerned) {
            ++k;
            continue;
        }
        if (remove_flag) {
            delete_tile_object(tile, k); // the last entry moves into slot k
        } else {
            o->kill();
            ++k;
        }
    }
    place_terrain_objects(player, w, y, x, 0);
}

// Unlike populate_tile this looks at objects of all owners and plants nothing. Outside the spared
// id range an object goes if old_terrain is negative, if the old terrain lists its type, or if its
// type may no longer stand where it is.
void VOK_Map::clean_tile_objects(VOK_Game_World* w, int y, int x, int old_terrain, int remove_flag,
                                 int lowest_id, int highest_id) {
    (void)w;
    VOK_Tile* tile = tile_at(x, y);
    if (!tile) return;
    for (int k = 0; k < tile->object_count;) {
        VOK_Static_Object* o = tile->objects[k];
        const int id = o->get_master_id();
        bool goes = false;
        if (!in_range(id, lowest_id, highest_id)) {
            if (old_terrain < 0)
                goes = true;
            else if (old_terrain < map_terrain_count && is_terrain_object(terrains[old_terrain], id))
                goes = true;
            else if (o->master && o->owner)
                goes = o->master->can_place(o->owner, o->x, o->y, nullptr, 0, 1, 0, 1, 0, 0, nullptr, 0) != 0;
        }
        if (!goes) {
            ++k;
        } else if (remove_flag) {
            delete_tile_object(tile, k);
        } else {
            o->kill();
            ++k;
        }
    }
}

// Mode 1 plants at most one object, the first listed type that fits, and ignores the amounts.
// Other modes work through the amount of each type. Types the player lacks are skipped before any
// random number is drawn.
void VOK_Map::place_terrain_objects(VOK_Player* player, VOK_Game_World* w, int y, int x, int mode) {
    VOK_Tile* tile = tile_at(x, y);
    if (!tile || !player) return;
    if (!w) w = player->world;
    VOK_Sim_Scope scope(w ? &w->sim_context() : nullptr);
    const VOK_Terrain_Type& t = terrains[get_terrain(x, y)];
    for (int i = 0; i < t.object_count && i < terrain_object_limit; ++i) {
        const int id = t.object_types[i];
        if (id == -1 || !player->has_master_type(id)) continue;
        // Placements other than a random point are put at the tile's centre.
        auto position = [&](float& px, float& py) {
            if (t.object_placement[i] == 0) {
                // The two numbers are drawn in separate statements so that x takes the first. Maps
                // are rebuilt from a seed, so changing the number or order of draws changes the
                // maps.
                const int r1 = VOK_Random::next();
                const int r2 = VOK_Random::next();
                px = float(x) + float(r1) / 32767.0f;
                py = float(y) + float(r2) / 32767.0f;
            } else {
                px = float(x) + 0.5f;
                py = float(y) + 0.5f;
            }
        };
        if (mode == 1) {
            float px, py;
            position(px, py);
            if (player->can_place_object(id, px, py, 0, 1, 1, 1) == 0 &&
                player->make_object(id, px, py, 0.0f, 0))
                return;
            continue;
        }
        // Amounts are in thousandths of an object. 2500 gives two certain tries and a third with
        // amount 500: a draw of 16383 scales to 499 and passes, 16384 scales to 500 and fails. A
        // place that refuses the object uses up its try.
        for (int amount = t.object_amounts[i]; amount > 0; amount -= 1000) {
            float px, py;
            position(px, py);
            if (amount >= 1000 || VOK_Random::next() * 1000 / 32767 < amount)
                if (player->can_place_object(id, px, py, 0, 1, 1, 1) == 0)
                    player->make_object(id, px, py, 0.0f, 0);
        }
    }
}

// --- generation ---

std::unique_ptr<VOK_Random_Map_Script_Module> VOK_Map::make_script_module(const char* script_name,
                                                                          int resource_number) {
    return std::make_unique<VOK_Random_Map_Script_Module>(script_name, resource_number);
}

void VOK_Map::run_script_module(const char* script_name, int) {
    auto module = make_script_module(script_name, -1);
    if (module) module->generate(this);
}

// Both kinds of generation run through here. A negative size keeps the current one. All refusals
// come before the first change, so a false result leaves the map, the seed and the game state as
// they were.
bool VOK_Map::run_generation(int new_width, int new_height, int kind, const char* script_name, int map_type,
                             int value, int player_count_override) {
    if (new_width < 0) new_width = width;
    if (new_height < 0) new_height = height;
    if (new_width < 1 || new_height < 1 || new_width > map_max_side || new_height > map_max_side)
        return false;
    if (kind == 1 &&
        (!generator || map_type < 0 || map_type >= static_cast<int>(generator->definitions.size())))
        return false;
    VOK_Sim_Scope scope(world ? &world->sim_context() : nullptr);
    const uint8_t old_state = world ? world->game_state : 0;
    // Must be undone at the end. While it is set, report_tile and set_tile_terrain record no tile
    // changes for player 1.
    if (world) world->game_state = 3;
    // A seed of -1 asks for a random one. The value used is stored in seed_used either way, so the
    // same map can be asked for again.
    int32_t seed = vok_map_seed.map_seed;
    if (seed == -1) seed = VOK_Random::next();
    vok_map_seed.seed_used = seed;
    VOK_Random::set_state(static_cast<uint32_t>(seed));
    new_map(new_width, new_height);
    if (world) {
        world->reset_time();
        set_terrain_rect(nullptr, world, 0, 0, width - 1, height - 1, 0, 1, 0);
        world->reset_player_visibility();
    }
    // The state is set again before each stage, so numbers drawn while clearing the map or in
    // prepare() do not shift those the generator sees.
    VOK_Random::set_state(static_cast<uint32_t>(seed));
    if (kind == 0) {
        run_script_module(script_name, player_count_override);
    } else {
        generator->prepare(this, world, map_type, value, 1);
        VOK_Random::set_state(static_cast<uint32_t>(seed));
        generator->generate();
        generator->finish();
    }
    VOK_Random::next();
    if (world) world->game_state = old_state;
    return true;
}

bool VOK_Map::generate_script_map(int new_width, int new_height, const char* script_name) {
    return run_generation(new_width, new_height, 0, script_name, 0, 0);
}

bool VOK_Map::generate_script_map(int new_width, int new_height, const char* script_name, int, int) {
    return run_generation(new_width, new_height, 0, script_name, 0, 0);
}

bool VOK_Map::generate_numeric_map(VOK_Game_World* w, int new_width, int new_height, int map_type,
                                   int value) {
    // A world passed in stays the map's world after the call; null keeps the present one.
    if (w) world = w;
    return run_generation(new_width, new_height, 1, nullptr, map_type, value);
}
