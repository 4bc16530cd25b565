/*
 * Paints the terrain records of a block onto the map's tiles in order, then smooths the result and
 * makes shores. run() first fills the work grid with avoidance values and borrows a zone map, and
 * paint_record() reads both. For each record it builds a partly shuffled candidate list, takes
 * seeds from it and grows a patch from each seed through that seed's own sorted frontier list.
 * Records share the same tiles, so a later one sees what earlier ones painted.
 */
#include "Engine/randommap/random_map_terrain.h"

#include "Engine/randommap/random_map_connection.h"

#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/zone_map.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

VOK_Random_Map_Terrain_Module::VOK_Random_Map_Terrain_Module(VOK_Map* m, VOK_RANDOM_MAP_MODULE* p,
                                                             const VOK_Random_Map_Terrain_Block* b)
    : VOK_RANDOM_MAP_MODULE(m, p, true) {
    priority = 2.0f;
    // A null block leaves the defaults in place. The counts are kept within the arrays, and clumps
    // stays at 1 or more because paint_record() divides by it.
    if (b) block = *b;
    block.record_count = std::clamp(block.record_count, 0, random_map_record_limit);
    block.avoid_count = std::clamp(block.avoid_count, 0, random_map_record_limit);
    for (VOK_Random_Map_Terrain& r : block.records) {
        r.clumps = std::clamp(r.clumps, 1, 999);
        r.spacing = std::clamp(r.spacing, 0, 255);
        r.tiles = std::max(r.tiles, 0);
    }
}

int VOK_Random_Map_Terrain_Module::zone_of(int x, int y) const {
    // Zones are stored row by row: with width 100, tile x 5, y 2 is entry 205. Without a zone map
    // every tile counts as zone 0.
    return zones ? zones[size_t(y) * size_t(width) + size_t(x)] : 0;
}

int VOK_Random_Map_Terrain_Module::run() {
    if (!map || !work_grid) return 1;
    random_map_fill_avoidance(*this, block.avoid, block.avoid_count);
    zones = nullptr;
    if (map->zone_maps) {
        float table[99];
        for (int t = 0; t < 99; ++t)
            table[t] = static_cast<float>(t);
        const int index = map->zone_maps->get_zone_map_index(table, 99);
        // Borrowed for this run only; the pointer is dropped again before returning.
        if (const VOK_Zone_Map* z = map->zone_maps->get_map(index)) zones = z->tile_zones.data();
    }
    for (int i = 0; i < block.record_count; ++i)
        paint_record(block.records[i]);
    // Smoothing goes before the shores because it can still move the edge of terrain 1, which
    // is_water() counts as water.
    map->smooth_terrain_rect(0, 0, last_column, last_row, 1);
    make_shores();
    zones = nullptr;
    return 1;
}

int VOK_Random_Map_Terrain_Module::terrain_spot_ok(int x, int y, const VOK_Random_Map_Terrain& r) const {
    const int e = tile_rows[y][x].elevation;
    if (e < r.lowest_elevation || e > r.highest_elevation) return 0;
    if (r.spacing > 0) {
        // Within spacing tiles each way, cut off at the map edge, only the base terrain and the
        // record's own terrain may appear. One foreign tile refuses the spot.
        for (int yy = std::max(y - r.spacing, 0); yy <= std::min(y + r.spacing, last_row); ++yy)
            for (int xx = std::max(x - r.spacing, 0); xx <= std::min(x + r.spacing, last_column); ++xx) {
                const VOK_Tile& t = tile_rows[yy][xx];
                if (t.terrain != r.base_terrain && t.terrain != r.terrain) return 0;
                if (r.flat_only && t.slope_shape != 0) return 0;
            }
    }
    // Starting at 1 keeps an allowed tile without like neighbours apart from the 0 of a refused
    // one; three like tiles give 4.
    int n = 1;
    for (int yy = std::max(y - 2, 0); yy <= std::min(y + 2, last_row); ++yy)
        for (int xx = std::max(x - 2, 0); xx <= std::min(x + 2, last_column); ++xx)
            if (tile_rows[yy][xx].terrain == r.terrain) ++n;
    return n;
}

void VOK_Random_Map_Terrain_Module::paint_record(const VOK_Random_Map_Terrain& r) {
    const uint8_t paint = static_cast<uint8_t>(r.terrain);
    VOK_Random_Map_Cell candidates;
    init_list(&candidates);
    // Every cell in row-major order, relinked outright.
    VOK_Random_Map_Cell* last = &candidates;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            VOK_Random_Map_Cell* c = &cell(x, y);
            c->previous = last;
            c->next = nullptr;
            last->next = c;
            last = c;
        }
    // Random picks worth an eighth of the map go to the front, so a 100 x 100 map makes 1250 of
    // them. A cell may be drawn more than once.
    const int64_t moves = int64_t(width) * height / 8;
    for (int64_t i = 0; i < moves; ++i) {
        const int x = random_map_scale(VOK_Random::next(), width - 1);
        const int y = random_map_scale(VOK_Random::next(), height - 1);
        push_front(&candidates, &cell(x, y));
    }
    const int clumps = r.clumps;
    // The distance between seeds follows the side of a square patch: 200 tiles in 2 clumps gives
    // sqrt(100) = 10, so spread is 20. It is at least 2.
    const int spread = std::max(2 * static_cast<int>(std::sqrt(static_cast<double>(r.tiles) / clumps)), 2);
    std::deque<VOK_Random_Map_Cell> frontier; // heads must not move
    int painted = 0;
    const bool avoid = r.avoid_mode != 0;
    std::vector<uint8_t> reached(size_t(block.avoid_count), 0);
    auto point_zone = [&](int i) {
        const VOK_Random_Map_Avoid_Point& p = block.avoid[i];
        return on_map(p.x, p.y) ? zone_of(p.x, p.y) : -1;
    };
    auto make_seed = [&](int x, int y) {
        // Cells around the seed leave the candidates, so later seeds of this record keep their
        // distance.
        unlink_square(x, y, spread);
        tile_rows[y][x].terrain = paint;
        frontier.emplace_back();
        VOK_Random_Map_Cell* head = &frontier.back();
        init_list(head);
        static constexpr int sx[4] = {-1, 0, 1, 0};
        static constexpr int sy[4] = {0, -1, 0, 1};
        for (int k = 0; k < 4; ++k)
            if (on_map(x + sx[k], y + sy[k])) insert_sorted(head, x + sx[k], y + sy[k], 0, 0.0f);
        ++painted;
    };
    while (int(frontier.size()) < clumps) {
        int x = 0, y = 0;
        if (!pop_front(&candidates, &x, &y, nullptr)) break;
        // A first-pass seed needs an avoidance of exactly 0. A refused cell is already off the
        // list, so the loop ends even when too few spots fit.
        if (tile_rows[y][x].terrain != r.base_terrain || terrain_spot_ok(x, y, r) <= 0 || (avoid && work(x, y) != 0))
            continue;
        make_seed(x, y);
        if (r.avoid_mode == 2)
            for (int i = 0; i < block.avoid_count; ++i)
                if (point_zone(i) == zone_of(x, y)) reached[size_t(i)] = 1;
    }
    if (r.avoid_mode == 2) {
        auto unreached = [&] { return std::find(reached.begin(), reached.end(), 0) != reached.end(); };
        // The second pass accepts avoidance up to 29, but only in the zone of a point not yet
        // reached. An off-map point has zone -1 and matches nothing, so the loop then runs until
        // the candidates are used up.
        while (unreached()) {
            int x = 0, y = 0;
            if (!pop_front(&candidates, &x, &y, nullptr)) break;
            if (tile_rows[y][x].terrain != r.base_terrain || terrain_spot_ok(x, y, r) <= 0 || work(x, y) >= 30)
                continue;
            int point = -1;
            for (int i = 0; i < block.avoid_count && point < 0; ++i)
                if (!reached[size_t(i)] && point_zone(i) == zone_of(x, y)) point = i;
            if (point < 0) continue;
            make_seed(x, y);
            // Only this point is ticked off, so two unreached points in one zone can get a seed
            // each.
            reached[size_t(point)] = 1;
        }
    }
    static constexpr int dx4[4] = {-1, 1, 0, 0};
    static constexpr int dy4[4] = {0, 0, -1, 1};
    for (bool any = true; any;) {
        any = false;
        // Each patch handles one cell per round, so they grow side by side until the shared tile
        // budget or their frontiers run out. Seeds count towards the budget.
        for (VOK_Random_Map_Cell& head : frontier) {
            int x = 0, y = 0;
            if (painted >= r.tiles || !pop_front(&head, &x, &y, nullptr)) continue;
            any = true;
            if (avoid && work(x, y) > random_map_scale(VOK_Random::next(), 100)) continue;
            const int n = terrain_spot_ok(x, y, r);
            if (tile_rows[y][x].terrain != r.base_terrain || n <= 0) continue;
            // The key comes from the tile being painted and is shared by its neighbours. With
            // clumping 20 and no avoidance, n = 3 gives 190 and n = 10 gives 50, before the random
            // part is added.
            const int64_t key = 250 - int64_t(r.clumping) * n + (avoid ? work(x, y) : 0);
            tile_rows[y][x].terrain = paint;
            for (int k = 0; k < 4; ++k) {
                const int nx = x + dx4[k], ny = y + dy4[k];
                if (!on_map(nx, ny) || tile_rows[ny][nx].terrain != r.base_terrain) continue;
                insert_sorted(&head, nx, ny, 0, static_cast<float>(random_map_scale(VOK_Random::next(), 100) + key));
            }
            ++painted;
        }
    }
    auto has = [&](int x, int y) { return on_map(x, y) && tile_rows[y][x].terrain == paint; };
    // Frontier cells caught between two painted tiles, left and right or above and below, are
    // filled in. These do not count against the tile budget.
    for (size_t s = 0; s < frontier.size() && s < size_t(clumps); ++s)
        for (VOK_Random_Map_Cell* c = frontier[s].next; c; c = c->next)
            if ((has(c->x - 1, c->y) && has(c->x + 1, c->y)) || (has(c->x, c->y - 1) && has(c->x, c->y + 1)))
                tile_rows[c->y][c->x].terrain = paint;
    // The cells outlive the local list heads, so the lists are cleared before those heads go out
    // of scope.
    for (VOK_Random_Map_Cell& head : frontier)
        clear_list(&head);
    clear_list(&candidates);
}

void VOK_Random_Map_Terrain_Module::make_shores() {
    random_map_make_shores(*this);
}
