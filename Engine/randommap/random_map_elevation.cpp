/*
 * Grows hills in one pass per record: run() prepares heights and avoidance once, then raise_hill()
 * seeds and widens the clumps of a record. The slopes are corrected before the next record starts,
 * so a record can build on the height an earlier one left. The work grid is shared by the records,
 * and marks made while growing carry over to later ones.
 */
#include "Engine/randommap/random_map_elevation.h"

#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"

#include <algorithm>
#include <cmath>
#include <vector>

void random_map_fill_avoidance(VOK_RANDOM_MAP_MODULE& m, const VOK_Random_Map_Avoid_Point* points, int count) {
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            // The cap of 1000 keeps the sum small, and 101 fits the byte. Weight 10 and radius 12
            // give a tile at offset (3, 4) 10 * (12 - 5) = 70; with 40 more from another point it
            // gets 101.
            int64_t sum = 0;
            for (int i = 0; i < count; ++i) {
                const VOK_Random_Map_Avoid_Point& p = points[i];
                const int64_t dx = int64_t(x) - p.x, dy = int64_t(y) - p.y;
                // Exact in double for any 32-bit point; sqrt is IEEE-exact everywhere.
                const int64_t d = static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
                const int64_t v = int64_t(p.weight) * (int64_t(p.radius) - d);
                if (v > 0) sum = std::min<int64_t>(sum + v, 1000);
            }
            m.work(x, y) = sum > 100 ? 101 : static_cast<uint8_t>(sum);
        }
}

VOK_Random_Map_Elevation_Module::VOK_Random_Map_Elevation_Module(VOK_Map* m, VOK_RANDOM_MAP_MODULE* p,
                                                                 const VOK_Random_Map_Elevation_Block* b)
    : VOK_RANDOM_MAP_MODULE(m, p, true) {
    priority = 1.5f;
    if (b) block = *b;
    block.record_count = std::clamp(block.record_count, 0, random_map_record_limit);
    block.avoid_count = std::clamp(block.avoid_count, 0, random_map_record_limit);
    // raise_hill() divides by the clump count and sizes its frontiers by it, hence the lower bound
    // of 1.
    for (VOK_Random_Map_Hill& h : block.records) {
        h.clumps = std::clamp(h.clumps, 1, 999);
        h.spacing = std::clamp(h.spacing, 0, 255);
        h.tiles = std::max(h.tiles, 0);
    }
}

int VOK_Random_Map_Elevation_Module::run() {
    if (!map || !work_grid) return 1;
    reset_links();
    // Without records the heights already on the map stay.
    if (block.record_count > 0)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                tile_rows[y][x].elevation = 0;
    random_map_fill_avoidance(*this, block.avoid, block.avoid_count);
    for (int i = 0; i < block.record_count; ++i) {
        raise_hill(block.records[i]);
        map->fix_elevation_rect(0, 0, last_column, last_row, 8);
    }
    return 1;
}

// The square is cut off at the map edges. Terrain must match exactly, but a tile above the given
// elevation still passes, so raised ground nearby does not rule a spot out.
bool VOK_Random_Map_Elevation_Module::area_is_uniform(int x, int y, int terrain, int elevation, int r) const {
    r &= 0xFF;
    const int x0 = std::max(x - r, 0), x1 = std::min(x + r, last_column);
    const int y0 = std::max(y - r, 0), y1 = std::min(y + r, last_row);
    if (terrain == 255) return x0 > x1 || y0 > y1;
    for (int yy = y0; yy <= y1; ++yy)
        for (int xx = x0; xx <= x1; ++xx) {
            const VOK_Tile& t = tile_rows[yy][xx];
            if (t.terrain != terrain || t.elevation < elevation) return false;
        }
    return true;
}

// Looks at the 5 by 5 window, the tile itself included. 0 can also mean that the square of radius
// r failed its test; raise_hill() skips the tile either way.
int VOK_Random_Map_Elevation_Module::count_same_height(int h, int x, int y, int r, int terrain, int elevation) const {
    if (r > 0 && !area_is_uniform(x, y, terrain, elevation, r)) return 0;
    int n = 0;
    for (int yy = std::max(y - 2, 0); yy <= std::min(y + 2, last_row); ++yy)
        for (int xx = std::max(x - 2, 0); xx <= std::min(x + 2, last_column); ++xx)
            if (tile_rows[yy][xx].elevation == h) ++n;
    return n;
}

void VOK_Random_Map_Elevation_Module::raise_hill(const VOK_Random_Map_Hill& hill) {
    const int T = hill.tiles, H = hill.height & 0xFF, C = hill.clumps, S = hill.spacing;
    const int E = hill.base_elevation, B = hill.base_terrain;
    VOK_Random_Map_Cell candidates;
    init_list(&candidates);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const VOK_Tile& t = tile_rows[y][x];
            if (t.terrain == B && t.elevation == E && work(x, y) == 0) push_front(&candidates, &cell(x, y));
        }
    shuffle_list(&candidates);
    // Half the side of a square holding one clump's share: 400 tiles in 4 clumps give sqrt(100) /
    // 2 = 5. Candidates this near a seed are dropped, which keeps the seeds apart.
    const int spread = std::max(static_cast<int>(std::sqrt(static_cast<double>(T) / C)) / 2, 2);
    std::vector<VOK_Random_Map_Cell> frontier(static_cast<size_t>(C));
    for (VOK_Random_Map_Cell& f : frontier)
        init_list(&f);
    int seeds = 0, raised = 0;
    static constexpr int seed_dx[4] = {-1, 0, 1, 0};
    static constexpr int seed_dy[4] = {0, -1, 0, 1};
    while (seeds < C) {
        int x = 0, y = 0;
        if (!pop_front(&candidates, &x, &y, nullptr)) break;
        if (work(x, y) != 0 || !area_is_uniform(x, y, B, E, S)) continue;
        unlink_square(x, y, spread);
        tile_rows[y][x].elevation = static_cast<uint8_t>(H);
        VOK_Random_Map_Cell* head = &frontier[size_t(seeds)];
        for (int k = 0; k < 4; ++k)
            if (on_map(x + seed_dx[k], y + seed_dy[k])) insert_sorted(head, x + seed_dx[k], y + seed_dy[k], 0, 0.0f);
        ++raised;
        ++seeds;
    }
    static constexpr int dx4[4] = {-1, 1, 0, 0};
    static constexpr int dy4[4] = {0, 0, -1, 1};
    for (bool any = true; any;) {
        any = false;
        for (int c = 0; c < C; ++c) {
            VOK_Random_Map_Cell* head = &frontier[size_t(c)];
            // One tile per clump and pass, so the clumps grow side by side.
            {
                int x = 0, y = 0;
                // Seeds already count towards T. Once it is reached nothing is popped, any stays
                // false and the loop ends, as it does when the frontiers run empty.
                if (raised >= T || !pop_front(head, &x, &y, nullptr)) continue;
                any = true;
                // The mark 101 also bars the tile as a seed for later records, because the
                // avoidance is filled in only once.
                if (work(x, y) > random_map_scale(VOK_Random::next(), 100)) {
                    work(x, y) = 101;
                    continue;
                }
                const int n = count_same_height(H, x, y, S, B, E);
                if (tile_rows[y][x].elevation != E || n <= 0) continue;
                tile_rows[y][x].elevation = static_cast<uint8_t>(H);
                // Each raised tile in the window takes 15 off the key: n = 3 gives 205, n = 10
                // gives 100.
                const int key = 250 - 15 * n;
                for (int k = 0; k < 4; ++k) {
                    const int nx = x + dx4[k], ny = y + dy4[k];
                    if (!on_map(nx, ny) || tile_rows[ny][nx].elevation != E) continue;
                    insert_sorted(head, nx, ny, 0, static_cast<float>(random_map_scale(VOK_Random::next(), 100) + key));
                }
                ++raised;
            }
        }
    }
    // The heads are locals while the cells belong to the module, so the lists are emptied before
    // the heads go.
    for (VOK_Random_Map_Cell& f : frontier)
        clear_list(&f);
    clear_list(&candidates);
}
