/*
 * Draws cliffs by random walks over a coarse grid of cells. run has build_cells mark and list the
 * usable cells, then calls draw_cliff once per wanted cliff and empties the list. A walk starts at
 * a cell from the shuffled list and closes the cells it uses, with a margin around them, so that
 * later cliffs keep their distance. The work grid and the list have to change together, which
 * close_cells does for a whole square.
 */
#include "Engine/randommap/random_map_cliff.h"

#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"

#include <algorithm>

namespace {
// Counts and lengths beyond the cells of a 255-tile map change nothing.
constexpr int cliff_count_limit = 85 * 85;
} // namespace

VOK_Random_Map_Cliff_Module::VOK_Random_Map_Cliff_Module(VOK_Map* m, VOK_RANDOM_MAP_MODULE* p,
                                                         const VOK_Random_Map_Cliff_Block* b)
    : VOK_RANDOM_MAP_MODULE(m, p, true) {
    priority = 1.75f;
    if (b) block = *b;
    for (int32_t* v : {&block.min_cliffs, &block.max_cliffs, &block.min_length, &block.max_length})
        *v = std::clamp(*v, 0, cliff_count_limit);
    block.terrain_distance = std::clamp(block.terrain_distance, 0, 255);
    block.cliff_distance = std::clamp(block.cliff_distance, 0, 255);
    block.avoid_count = std::clamp(block.avoid_count, 0, random_map_record_limit);
    init_list(&cell_list);
}

// Closes the square of r cells to each side of (cx, cy), clipped to the grid: r = 2 closes up to 5
// x 5 cells. Cells already at 0 are skipped, so those that a walk holds in its own list are not
// unlinked from it.
void VOK_Random_Map_Cliff_Module::close_cells(int cx, int cy, int r) {
    const int x0 = std::max(cx - r, 0), x1 = std::min(cx + r, cells_wide - 1);
    const int y0 = std::max(cy - r, 0), y1 = std::min(cy + r, cells_high - 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (work(x, y) != 0) {
                work(x, y) = 0;
                unlink(&cell(x, y));
            }
}

void VOK_Random_Map_Cliff_Module::build_cells() {
    cells_wide = width / 3;
    cells_high = height / 3;
    reset_links();
    init_list(&cell_list);
    std::fill(work_grid, work_grid + size_t(width) * size_t(height), uint8_t(1));
    for (int cy = 0; cy < cells_high; ++cy)
        for (int cx = 0; cx < cells_wide; ++cx) {
            bool water = false, level = true;
            const int e = tile_rows[3 * cy][3 * cx].elevation;
            for (int y = 3 * cy; y < 3 * cy + 3; ++y)
                for (int x = 3 * cx; x < 3 * cx + 3; ++x) {
                    water = water || water_like(tile_rows[y][x].terrain);
                    level = level && tile_rows[y][x].elevation == e;
                }
            if (water) {
                // The square also reaches cells that the scan has yet to visit; their 0 makes them
                // fail the work test below, so they are not listed.
                close_cells(cx, cy, block.terrain_distance);
                work(cx, cy) = 0;
            } else if (level && work(cx, cy) != 0) {
                // The + 1 keeps 0 free for closed cells: elevation 0 is stored as 1.
                work(cx, cy) = static_cast<uint8_t>(e + 1);
                insert_sorted(&cell_list, cx, cy, 0, 0.0f);
            } else {
                work(cx, cy) = 0;
            }
        }
    for (int i = 0; i < block.avoid_count; ++i) {
        const VOK_Random_Map_Avoid_Point& p = block.avoid[i];
        // Tiles become cells here: a radius of 10 gives 10 / 3 + 2 = 5 cells.
        const int r = std::clamp(p.radius, 0, 1024) / 3 + 2;
        close_cells(std::clamp(p.x, -2048, 2048) / 3, std::clamp(p.y, -2048, 2048) / 3, r);
    }
    auto closed = [&](int x, int y) {
        return x < 0 || y < 0 || x >= cells_wide || y >= cells_high || work(x, y) == 0;
    };
    // Drops cells with no open neighbour on the four sides, from which a walk could not take a
    // step. Their neighbours are all closed already, so removing one never isolates another.
    for (int cy = 0; cy < cells_high; ++cy)
        for (int cx = 0; cx < cells_wide; ++cx)
            if (work(cx, cy) != 0 && closed(cx - 1, cy) && closed(cx + 1, cy) && closed(cx, cy - 1) &&
                closed(cx, cy + 1)) {
                work(cx, cy) = 0;
                unlink(&cell(cx, cy));
            }
    shuffle_list(&cell_list);
}

int VOK_Random_Map_Cliff_Module::run() {
    if (!map || !work_grid) return 1;
    build_cells();
    const int count = block.min_cliffs + random_map_scale(VOK_Random::next(), block.max_cliffs - block.min_cliffs);
    // A call draws nothing when the list has run out or the length is below 3, so count is an
    // upper limit.
    for (int i = 0; i < count; ++i)
        draw_cliff();
    clear_list(&cell_list);
    return 1;
}

void VOK_Random_Map_Cliff_Module::draw_cliff() {
    const int length = block.min_length + random_map_scale(VOK_Random::next(), block.max_length - block.min_length);
    if (!cell_list.next || length < 3) return;
    int x = 0, y = 0;
    int32_t v = 0;
    do {
        if (!pop_front(&cell_list, &x, &y, nullptr)) return;
    } while (work(x, y) == 0);
    v = work(x, y);
    VOK_Random_Map_Cell walk;
    init_list(&walk);
    insert_sorted(&walk, x, y, 0, 0.0f);
    work(x, y) = 0;
    int d = random_map_scale(VOK_Random::next(), 4);
    static constexpr int step_x[4] = {0, 1, 0, -1};
    static constexpr int step_y[4] = {-1, 0, 1, 0};
    for (int step = 0; step < length; ++step) {
        const int p = random_map_scale(VOK_Random::next(), 100);
        // With curliness 36, p from 0 to 17 turns left, 18 to 35 turns right and the rest goes
        // straight on.
        if (p < block.curliness / 2) --d;
        else if (p < block.curliness) ++d;
        // Straight on first, then right, left and, on the first step only, back. A side step
        // leaves d itself as it was. d may leave the range 0 to 3, so the remainder below brings
        // it back: -1 becomes 3.
        const int tries[4] = {d, d + 1, d - 1, d - 2};
        bool moved = false;
        for (int t = 0; t < (step == 0 ? 4 : 3) && !moved; ++t) {
            const int dir = ((tries[t] % 4) + 4) % 4;
            const int nx = x + step_x[dir], ny = y + step_y[dir];
            if (nx < 0 || ny < 0 || nx >= cells_wide || ny >= cells_high || work(nx, ny) != v) continue;
            x = nx;
            y = ny;
            insert_sorted(&walk, x, y, 0, 0.0f);
            work(x, y) = 0;
            moved = true;
        }
        if (!moved) break;
    }
    int px = -1, py = -1;
    while (VOK_Random_Map_Cell* c = pop_front(&walk, &x, &y, nullptr)) {
        (void)c;
        if (px < 0) px = x, py = y;
        // Lines join the middle tiles of cells: cell 4 has its middle at tile 13. The first line
        // starts and ends on the same tile.
        map->paint_cliff_line(3 * px + 1, 3 * py + 1, 3 * x + 1, 3 * y + 1, 0, 0);
        drawn.emplace_back(x, y);
        close_cells(x, y, block.cliff_distance);
        px = x;
        py = y;
    }
}
