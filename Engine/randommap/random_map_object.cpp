/*
 * Places the records' objects on the finished terrain. The run marks each tile free (1) in the
 * work grid and takes the records in order; place_record scales the count and passes the record to
 * place_near, once for each matching land point, or to place_anywhere. Both pop tiles from a
 * partly shuffled candidate list, filter them and hand the good ones to place_at, which makes one
 * object, a group or a clump and marks tiles around it taken (0) for later records. Wall types go
 * from place_near to place_walls instead. Record order and the number of draws both shape the
 * result.
 */
#include "Engine/randommap/random_map_object.h"

#include "Engine/data/civilization.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/passability_map.h"
#include "Engine/map/zone_map.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int type_civilian = 83;
constexpr int type_civilian_other = 293;
// place_near leaves this type out of its last-chance placement.
constexpr int type_never_forced = 50;
constexpr int class_wall = 6;
constexpr int civilian_count_attribute = 84;
// Gates by the direction of a wall run: rising, falling diagonal, row, column.
constexpr int gate_rising = 667, gate_falling = 659, gate_row = 64, gate_column = 88;

} // namespace

VOK_Random_Map_Object_Module::VOK_Random_Map_Object_Module(VOK_Map* m, VOK_RANDOM_MAP_MODULE* p,
                                                           VOK_Game_World* w,
                                                           const VOK_Random_Map_Object_Block* b,
                                                           bool clear_flag)
    : VOK_RANDOM_MAP_MODULE(m, p, true), world(w), clear(clear_flag) {
    priority = 3.0f;
    if (b) block = *b;
    block.record_count = std::clamp(block.record_count, 0, random_map_record_limit);
    block.land_point_count = std::clamp(block.land_point_count, 0, random_map_record_limit);
    // Counts, sizes and distances beyond the map only risk overflow; a 255-tile map needs no more.
    const int32_t area = std::max(width * height, 1), reach = std::max(std::max(width, height), 1);
    for (VOK_Random_Map_Object& r : block.records) {
        r.group_size = std::clamp(r.group_size, 0, area);
        r.group_variance = std::clamp(r.group_variance, 0, area);
        r.number = std::clamp(r.number, 0, area);
        r.group_radius = std::clamp(r.group_radius, 0, reach);
        // -1 survives the clamp because it means no limit: a negative max_distance searches the
        // whole map, and a negative min_distance switches off the distance tests.
        r.min_distance = std::clamp(r.min_distance, -1, reach);
        r.max_distance = std::clamp(r.max_distance, -1, reach);
        r.own_spacing = std::clamp(r.own_spacing, 0, reach);
        r.extra_spacing = std::clamp(r.extra_spacing, 0, reach);
        r.zone_radius = std::clamp(r.zone_radius, 0, reach);
    }
}

// Adds a record together with a land point of its own, tied by land_id, so that place_record finds
// the point and calls place_near for it. Returns 0 and changes nothing when either table is full.
int VOK_Random_Map_Object_Module::add_object_record(int type, int number, int x, int y, int min_distance,
                                                    int max_distance, int owner, int own_spacing) {
    if (block.record_count >= random_map_record_limit || block.land_point_count >= random_map_record_limit)
        return 0;
    const int32_t reach = std::max(std::max(width, height), 1);
    VOK_Random_Map_Object& r = block.records[block.record_count++];
    r = VOK_Random_Map_Object();
    r.type = type;
    r.group_variance = 1;
    r.group_radius = 2;
    r.number = std::clamp(number, 0, std::max(width * height, 1));
    r.owner = owner;
    r.land_id = block.land_point_count;
    r.min_distance = std::clamp(min_distance, -1, reach);
    r.max_distance = std::clamp(max_distance, -1, reach);
    r.own_spacing = std::clamp(own_spacing, 0, reach);
    block.land_points[block.land_point_count] = {x, y, block.land_point_count, owner};
    ++block.land_point_count;
    return 1;
}

VOK_Player* VOK_Random_Map_Object_Module::player(int n) const {
    if (!world || n < 0 || n >= int(world->players.size())) return nullptr;
    return world->players[size_t(n)].get();
}

int VOK_Random_Map_Object_Module::run() {
    if (!map || !work_grid || !world) return 1;
    if (clear) map->set_terrain_rect(player(0), world, 0, 0, last_column, last_row, 0, 0, 0);
    std::memset(work_grid, 1, size_t(width) * size_t(height));
    // List heads are locals, so a link left from an earlier stage could point to a head that is
    // gone, and unlink would write through it.
    reset_links();
    // Zone maps made before the earlier stages changed the terrain are renumbered once here.
    if (map->zone_maps)
        for (int i = 0; i < map->zone_maps->get_count(); ++i)
            map->zone_maps->get_map(i)->build_zones();
    for (int i = 0; i < block.record_count; ++i)
        place_record(block.records[i]);
    zones = nullptr;
    if (map->zone_maps) map->zone_maps->delete_all();
    return 1;
}

void VOK_Random_Map_Object_Module::place_record(const VOK_Random_Map_Object& record) {
    VOK_Random_Map_Object r = record;
    if (r.scaling == 1) {
        // The number is read as a count per 10000 tiles, with at least one: 5 on a 200 by 200 map
        // gives 20, while 3 on a 50 by 50 map gives 7500 / 10000 = 0, raised to 1.
        r.number = static_cast<int32_t>(std::max<int64_t>(int64_t(width) * height * r.number / 10000, 1));
    } else if (r.scaling == 2) {
        // Slot 0 is not counted: nine slots multiply the number by 8.
        const int64_t players = world ? int64_t(world->players.size()) - 1 : 0;
        r.number = static_cast<int32_t>(std::clamp<int64_t>(players * r.number, 1, int64_t(width) * height));
    }
    if (r.land_id >= 0) {
        // Each land point with this id gets the full number, so 3 objects and two matching points
        // can make 6.
        for (int i = 0; i < block.land_point_count; ++i)
            if (block.land_points[i].land_id == r.land_id) place_near(r, i);
    } else if (r.land_id == -1 || r.land_id == -2) {
        // Land id -2 also keeps min_distance from the land points; ids below -2 place nothing.
        place_anywhere(r, r.land_id == -2);
    }
}

// Fills head with the free tiles of a square, or of the whole map if x, y or radius is negative,
// first row by row and then with random tiles moved to the front. Cells are taken out of the list
// they were in, so the nested call from place_group also removes those tiles from its caller's
// candidates.
void VOK_Random_Map_Object_Module::collect_candidates(VOK_Random_Map_Cell* head, int x, int y, int radius) {
    int x0 = 0, y0 = 0, x1 = last_column, y1 = last_row;
    if (x >= 0 && y >= 0 && radius >= 0) {
        x0 = std::max(x - radius, 0), x1 = std::min(x + radius, last_column);
        y0 = std::max(y - radius, 0), y1 = std::min(y + radius, last_row);
    }
    init_list(head);
    VOK_Random_Map_Cell* last = head;
    for (int yy = y0; yy <= y1; ++yy)
        for (int xx = x0; xx <= x1; ++xx) {
            if (work(xx, yy) == 0) continue;
            VOK_Random_Map_Cell* c = &cell(xx, yy);
            unlink(c);
            c->previous = last;
            last->next = c;
            last = c;
        }
    // A 10 by 10 area gives ex = ey = 8 and 16 moves. The scaled draw runs from 0 to ex, so cx
    // reaches x1 - 1 at most, and the area's last row and column are not moved forward.
    const int ex = x1 - x0 + 1 - 2, ey = y1 - y0 + 1 - 2;
    // Areas under four tiles wide or high skip the shuffle, use no draws and stay in row order.
    if (ex > 1 && ey > 1) {
        const int64_t moves = int64_t(ex) * ey / 4;
        for (int64_t i = 0; i < moves; ++i) {
            const int cx = x0 + random_map_scale(VOK_Random::next(), ex);
            const int cy = y0 + random_map_scale(VOK_Random::next(), ey);
            if (work(cx, cy) != 0) push_front(head, &cell(cx, cy));
        }
    }
}

void VOK_Random_Map_Object_Module::position(VOK_Player* owner, int type, int x, int y, float* fx,
                                            float* fy) const {
    *fx = static_cast<float>(x);
    *fy = static_cast<float>(y);
    const VOK_Master_Static_Object* t = owner ? owner->get_master_type(type) : nullptr;
    if (!t) return;
    // A size with a fraction, such as 0.5, is centred on the tile at x + 0.5; a whole size such as
    // 1.0 keeps the tile corner.
    if (t->size_x != std::floor(t->size_x)) *fx += 0.5f;
    if (t->size_y != std::floor(t->size_y)) *fy += 0.5f;
}

bool VOK_Random_Map_Object_Module::fits(VOK_Player* owner, int type, int x, int y, int near_land) {
    VOK_Master_Static_Object* t = owner ? owner->get_master_type(type) : nullptr;
    if (!t) return false;
    float fx, fy;
    position(owner, type, x, y, &fx, &fy);
    return t->can_place(owner, fx, fy, nullptr, 0, 1, 1, 1, static_cast<uint8_t>(near_land), 1, nullptr, 1) ==
           0;
}

void VOK_Random_Map_Object_Module::make(VOK_Player* owner, int type, float x, float y) {
    if (owner && owner->make_object(type, x, y, 0.0f, 1)) made.push_back({type, owner->number, x, y});
}

// Takes tiles within r out of use for later records. The first player that has the type supplies
// the terrain table, and tiles whose terrain has no positive entry there stay as they are.
void VOK_Random_Map_Object_Module::mark_area(int x, int y, int r, int type) {
    if (!world) return;
    for (const auto& p : world->players) {
        const VOK_Master_Static_Object* t = p ? p->get_master_type(type) : nullptr;
        if (!t) continue;
        const int index = t->terrain_restriction;
        if (index < 0 || index >= int(world->terrain_restrictions.size())) return;
        const std::vector<float>& table = world->terrain_restrictions[size_t(index)];
        for (int yy = std::max(y - r, 0); yy <= std::min(y + r, last_row); ++yy)
            for (int xx = std::max(x - r, 0); xx <= std::min(x + r, last_column); ++xx) {
                const size_t terrain = tile_rows[yy][xx].terrain;
                if (terrain < table.size() && table[terrain] > 0.0f) work(xx, yy) = 0;
            }
        return;
    }
}

const VOK_Zone_Map* VOK_Random_Map_Object_Module::zone_map_for(const std::vector<float>& table) {
    if (!map->zone_maps || table.empty()) return nullptr;
    // The run renumbered the list's zone maps for the finished terrain, and placing objects changes
    // no terrain: a matching map is current, a new one is built on the terrain as it stands.
    int index = -1;
    return map->zone_maps->get_zone_map(table.data(), int(table.size()), &index);
}

// Samples eight points on a ring of radius r and requires them to be in the zone of (x, y); tiles
// between them are not looked at. Without a zone map the test passes.
bool VOK_Random_Map_Object_Module::same_zone_around(int x, int y, int r) const {
    if (!zones || r < 1) return true;
    // About r / 1.4, which puts the diagonal points near the ring: 7 gives 5, and 1 gives 0, so
    // that those four points fall on the centre.
    const int d = r * 10 / 14;
    const int zone = zones->get_zone(x, y);
    const int px[8] = {x, x + d, x + r, x + d, x, x - d, x - r, x - d};
    const int py[8] = {y - r, y - d, y, y + d, y + r, y + d, y, y - d};
    for (int k = 0; k < 8; ++k)
        if (zones->get_zone(std::clamp(px[k], 0, last_column), std::clamp(py[k], 0, last_row)) != zone)
            return false;
    return true;
}

int VOK_Random_Map_Object_Module::group_count(const VOK_Random_Map_Object& r) {
    // The draw adds 0 to twice the variance and the subtraction centres it: size 5 with variance 2
    // gives 3 to 7, with 7 needing the top draw. One number is drawn even for variance 0.
    const int64_t size =
        int64_t(r.group_size) + random_map_scale(VOK_Random::next(), 2 * r.group_variance) - r.group_variance;
    return static_cast<int>(std::clamp<int64_t>(size, 1, int64_t(width) * height));
}

// Places a record around one land point. Tiles leave the list as they are popped, so one that
// fails a test is not tried again, and the loop ends when the count or the list runs out.
void VOK_Random_Map_Object_Module::place_near(const VOK_Random_Map_Object& r, int i) {
    const VOK_Random_Map_Land_Point& lp = block.land_points[i];
    // Land points may lie off the map (positions from scripts and the game's rules).
    const int x0 = std::clamp(lp.x, 0, last_column), y0 = std::clamp(lp.y, 0, last_row);
    const int m = r.min_distance, M = r.max_distance;
    VOK_Random_Map_Cell head;
    collect_candidates(&head, x0, y0, M);
    const int owner_number = r.owner >= 0 ? r.owner : lp.player > 0 ? lp.player : 0;
    VOK_Player* owner = player(owner_number);
    int type = r.type;
    if (owner && r.civ_variant) type = get_civ_unit_type(type, owner->culture);
    const VOK_Master_Static_Object* t = owner ? owner->get_master_type(type) : nullptr;
    if (!t || t->object_class == class_wall) {
        clear_list(&head);
        if (t) place_walls(owner, type, m, M);
        return;
    }
    std::vector<float> table;
    if (t->terrain_restriction >= 0 && t->terrain_restriction < int(world->terrain_restrictions.size()))
        table = world->terrain_restrictions[size_t(t->terrain_restriction)];
    const size_t home = tile_rows[y0][x0].terrain;
    // The land point's own terrain counts as open in this local copy, even where the type's table
    // excludes it; the world's table stays unchanged.
    if (home < table.size()) table[home] = 1.0f;
    zones = zone_map_for(table);
    const int z0 = zones ? zones->get_zone(x0, y0) : 0;
    int64_t count = r.number;
    if (type == type_civilian && r.number == 1) {
        float civilians = 0.0f;
        owner->get_attribute(civilian_count_attribute, &civilians);
        count = std::isfinite(civilians) ? static_cast<int64_t>(std::clamp(civilians, 0.0f, 1000.0f)) : 0;
    }
    while (count > 0) {
        int x = 0, y = 0;
        if (!pop_front(&head, &x, &y, nullptr)) break;
        if (m >= 0 && near_a_land(x, y, m)) continue;
        if (zones && zones->get_zone(x, y) != z0) continue;
        if (!same_zone_around(x, y, r.zone_radius)) continue;
        if (r.terrain >= 0 && tile_rows[y][x].terrain != r.terrain) continue;
        // Rejects the square around the point: with m = 4, an offset of (3, 2) fails and (4, 0)
        // passes.
        if (std::abs(x - x0) < m && std::abs(y - y0) < m) continue;
        float fx, fy;
        if (fits(owner, type, x, y, 1)) {
            // A civilian becomes the other kind on half the draws, and stays so for the rest of the record.
            if (r.mode == 0 && type == type_civilian && VOK_Random::next() > 16383)
                type = type_civilian_other;
            place_at(r, owner, type, x, y);
            --count;
        } else if (r.mode == 0 && !head.next && type != type_never_forced) {
            // The last chance near this land: the object is made even where its test fails.
            unlink_square(x, y, r.own_spacing);
            // Reached when the list's last tile passed the filters above but failed fits. The
            // count is left alone; the list is empty, so the next pop ends the loop.
            position(owner, type, x, y, &fx, &fy);
            make(owner, type, fx, fy);
            mark_area(x, y, r.own_spacing, type);
        }
    }
    clear_list(&head);
    zones = nullptr;
}

bool VOK_Random_Map_Object_Module::near_a_land(int x, int y, int d) const {
    for (int k = 0; k < block.land_point_count; ++k)
        if (std::abs(block.land_points[k].x - x) < d && std::abs(block.land_points[k].y - y) < d) return true;
    return false;
}

void VOK_Random_Map_Object_Module::place_at(const VOK_Random_Map_Object& r, VOK_Player* owner, int type,
                                            int x, int y) {
    unlink_square(x, y, r.own_spacing);
    // extra_spacing thins the current candidate list alone, while own_spacing is also written to
    // the work grid by mark_area and so carries over to later records.
    unlink_square(x, y, r.extra_spacing);
    if (r.mode == 0) {
        float fx, fy;
        position(owner, type, x, y, &fx, &fy);
        make(owner, type, fx, fy);
    } else if (r.mode == 1) {
        place_group(r, owner, type, x, y);
    } else {
        place_clump(r, owner, type, x, y);
    }
    // Marked after placing, since place_group collects free tiles around (x, y) and would skip the
    // ones marked here.
    mark_area(x, y, r.own_spacing, type);
}

// Places a record over the whole map. Unlike place_near it forces no last object, so fewer than
// asked may appear; wall types and types the owner lacks place nothing.
void VOK_Random_Map_Object_Module::place_anywhere(const VOK_Random_Map_Object& r, bool scattered) {
    VOK_Random_Map_Cell head;
    collect_candidates(&head, -1, -1, -1);
    VOK_Player* owner = player(std::max(r.owner, 0));
    int type = r.type;
    if (owner && r.civ_variant) type = get_civ_unit_type(type, owner->culture);
    const VOK_Master_Static_Object* t = owner ? owner->get_master_type(type) : nullptr;
    if (!t || t->object_class == class_wall) {
        clear_list(&head);
        return;
    }
    zones = nullptr;
    if (t->terrain_restriction >= 0 && t->terrain_restriction < int(world->terrain_restrictions.size()))
        zones = zone_map_for(world->terrain_restrictions[size_t(t->terrain_restriction)]);
    int64_t count = r.number;
    while (count > 0) {
        int x = 0, y = 0;
        if (!pop_front(&head, &x, &y, nullptr)) break;
        if (!same_zone_around(x, y, r.zone_radius)) continue;
        if (r.terrain >= 0 && tile_rows[y][x].terrain != r.terrain) continue;
        if (scattered && r.min_distance >= 0 && near_a_land(x, y, r.min_distance)) continue;
        if (!fits(owner, type, x, y, 0)) continue;
        place_at(r, owner, type, x, y);
        --count;
    }
    clear_list(&head);
    zones = nullptr;
}

void VOK_Random_Map_Object_Module::place_group(const VOK_Random_Map_Object& r, VOK_Player* owner, int type,
                                               int x, int y) {
    VOK_Random_Map_Cell head;
    collect_candidates(&head, x, y, r.group_radius);
    int size = group_count(r);
    while (size > 0) {
        int cx = 0, cy = 0;
        if (!pop_front(&head, &cx, &cy, nullptr)) break;
        if (r.terrain >= 0 && tile_rows[cy][cx].terrain != r.terrain) continue;
        if (!fits(owner, type, cx, cy, 0)) continue;
        float fx, fy;
        position(owner, type, cx, cy, &fx, &fy);
        make(owner, type, fx, fy);
        --size;
    }
    clear_list(&head);
}

// Grows a connected patch from (x, y): each placed tile offers its four neighbours with random
// keys, and the lowest key is taken next. The clump stays smaller if no neighbour is left waiting.
void VOK_Random_Map_Object_Module::place_clump(const VOK_Random_Map_Object& r, VOK_Player* owner, int type,
                                               int x, int y) {
    VOK_Master_Static_Object* t = owner ? owner->get_master_type(type) : nullptr;
    if (!t) return;
    VOK_Random_Map_Cell head;
    init_list(&head);
    insert_sorted(&head, x, y, 0, 0.0f);
    const int bx0 = std::max(x - r.group_radius, 0), bx1 = std::min(x + r.group_radius, last_column);
    const int by0 = std::max(y - r.group_radius, 0), by1 = std::min(y + r.group_radius, last_row);
    int size = group_count(r);
    int cx = 0, cy = 0;
    if (!pop_front(&head, &cx, &cy, nullptr)) return;
    static constexpr int dx4[4] = {-1, 1, 0, 0};
    static constexpr int dy4[4] = {0, 0, -1, 1};
    while (size > 0) {
        float fx, fy;
        position(owner, type, cx, cy, &fx, &fy);
        t->clamp_position(&fx, &fy, world, 0);
        make(owner, type, fx, fy);
        work(cx, cy) = 0;
        for (int k = 0; k < 4; ++k) {
            const int nx = cx + dx4[k], ny = cy + dy4[k];
            // The limits themselves are excluded: radius 3 around x = 10 allows 8 to 12, and
            // radius 1 leaves the start tile alone. The map's outermost rows and columns are
            // excluded in the same way.
            if (nx <= bx0 || nx >= bx1 || ny <= by0 || ny >= by1) continue;
            // A neighbour that is already waiting is moved to its new key rather than queued
            // twice. A number is drawn just for tiles that fit.
            if (fits(owner, type, nx, ny, 0))
                insert_sorted(&head, nx, ny, 0, static_cast<float>(VOK_Random::next()));
        }
        if (!pop_front(&head, &cx, &cy, nullptr)) break;
        --size;
    }
    clear_list(&head);
}

void VOK_Random_Map_Object_Module::place_walls(VOK_Player* owner, int type, int m, int M) {
    if (!owner || owner->number == 0 || !world) return;
    if (!walls_made) {
        // Set before the checks, so an attempt that ends early is not repeated. The runs are
        // computed once for all players, with m and M of the first call.
        walls_made = true;
        const VOK_Player* nature = player(0);
        const VOK_Master_Static_Object* civilian = nature ? nature->get_master_type(type_civilian) : nullptr;
        if (!civilian || civilian->terrain_restriction < 0 ||
            civilian->terrain_restriction >= int(world->terrain_restrictions.size()))
            return;
        const std::vector<float>& table = world->terrain_restrictions[size_t(civilian->terrain_restriction)];
        VOK_Map_Terrain_View view;
        view.width = width;
        view.height = height;
        view.terrain = &map->tiles[0].terrain;
        view.terrain_stride = sizeof(VOK_Tile);
        view.grid = map->obstruction_grid.get();
        VOK_Passability_Map passable(world, table.data(), int32_t(table.size()), view);
        std::vector<VOK_Player*> players;
        for (const auto& p : world->players)
            players.push_back(p.get());
        walls = passable.get_player_wall_runs(m, M, true, players.data(), int32_t(players.size()));
    }
    const size_t p = size_t(owner->number);
    if (p >= walls.size()) return;
    int gates[4] = {};
    for (const VOK_Wall_Run& run : walls[p].runs) {
        if (!run.open) continue;
        const int x0 = run.start_x, y0 = run.start_y, x1 = run.end_x, y1 = run.end_y;
        int skip = 0;
        // A difference of 4 means five tiles, enough for a gate over four and one wall piece.
        if (std::max(std::abs(x0 - x1), std::abs(y0 - y1)) >= 4) {
            int direction, gate;
            float gx, gy;
            // The gate sits at the middle of the run's first four tiles. In a row from x = 10 they
            // span 10.0 to 14.0, so gx is 12; rising from y = 20 they span 17.0 to 21.0, so gy is
            // 19.
            if (y0 > y1)
                direction = 0, gate = gate_rising, gx = float(x0 + 2), gy = float(y0 - 1);
            else if (x0 < x1 && y0 < y1)
                direction = 1, gate = gate_falling, gx = float(x0 + 2), gy = float(y0 + 2);
            else if (x0 < x1)
                direction = 2, gate = gate_row, gx = float(x0 + 2), gy = float(y0) + 0.5f;
            else
                direction = 3, gate = gate_column, gx = float(x0) + 0.5f, gy = float(y0 + 2);
            if (gates[direction] < 2) {
                ++gates[direction];
                make(owner, gate, gx, gy);
                skip = 4;
            }
        }
        // The run's tiles from its start: x rises toward x1, y moves toward y1.
        for (int x = x0, y = y0;;) {
            // Tiles under the gate are stepped over without a wall piece.
            if (skip > 0)
                --skip;
            else
                make(owner, type, float(x) + 0.5f, float(y) + 0.5f);
            // On a diagonal both coordinates move in the same step. The end tile is built before
            // the loop stops, so a one-tile run gets one piece. x does not fall, so a run has to
            // start at its lower x.
            bool moved = false;
            if (x < x1) ++x, moved = true;
            if (y0 > y1 && y > y1)
                --y, moved = true;
            else if (y < y1)
                ++y, moved = true;
            if (!moved) break;
        }
    }
}
