/*
 * Paints the lands of a land block onto the map. It covers the map with the base terrain, sets
 * each land's base rectangle, lets the lands grow tile by tile in turns and smooths the borders at
 * the end. The work grid records who holds a tile: a land's mark, unclaimed or blocked. Each land
 * also keeps a sorted list of candidate tiles, its frontier. Random draws happen in a fixed order,
 * so the same random state and block repeat the same growth.
 */
#include "Engine/randommap/random_map_land.h"

#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Works on its own copy of the block, so the clamping leaves the caller's values alone; a null
// block keeps the default one.
VOK_Random_Map_Land_Module::VOK_Random_Map_Land_Module(VOK_Map* m, VOK_RANDOM_MAP_MODULE* p,
                                                       const VOK_Random_Map_Land_Block* b)
    : VOK_RANDOM_MAP_MODULE(m, p, true) {
    priority = 1.0f;
    if (b) block = *b;
    block.land_count = std::clamp(block.land_count, 0, random_map_record_limit);
    // Positions and sizes beyond what a 255-tile map uses only risk overflow in the square sums.
    for (VOK_Random_Map_Land& l : block.lands) {
        l.x = std::clamp(l.x, -1024, 1024);
        l.y = std::clamp(l.y, -1024, 1024);
        // A base size of -1 stands for no rectangle: at x = 10 it runs from 11 to 9, and
        // grow_lands skips such a land.
        l.base_size = std::clamp(l.base_size, -1, 255);
        l.spacing = std::clamp(l.spacing, 0, 255);
    }
}

// Changes the terrain only. The claim in the work grid is a separate step, and x and y must be on
// the map.
void VOK_Random_Map_Land_Module::paint(int x, int y, int terrain) {
    tile_rows[y][x].terrain = static_cast<uint8_t>(terrain);
}

int VOK_Random_Map_Land_Module::run() {
    if (!map || !work_grid) return 1;
    reset_links();
    std::memset(work_grid, land_unclaimed, size_t(width) * size_t(height));
    // Has to come before grow_lands, as it covers the whole map and would wipe out the lands.
    map->set_terrain_rect(nullptr, nullptr, 0, 0, last_column, last_row, block.base_terrain, 1, 0);
    grow_lands();
    map->smooth_terrain_rect(0, 0, last_column, last_row, block.base_terrain);
    return 1;
}

// Gives the percent chance that a tile is refused, rising by the fuzziness for each tile past the
// border. With borders 10 and 50 on both axes, width 60 and fuzziness 20, tile (8, 30) is 2
// outside and gets 40. A fuzziness of 0 switches the borders off.
int VOK_Random_Map_Land_Module::border_chance(int x, int y, int i) const {
    const VOK_Random_Map_Land& l = block.lands[i];
    if (l.fuzziness == 0) return 0;
    // Borders come from the map size and script percentages; 64-bit keeps their sums exact.
    const int64_t left = l.left, right = l.right, top = l.top, bottom = l.bottom;
    const int64_t outside_x = std::max(left - x, x - right);
    const int64_t q = (right - left) / 4;
    const int64_t near_x = std::max(left - x + std::min(left, q), x - right + std::min(int64_t(width) - right, q));
    int64_t near_y;
    if (near_x > 0) {
        // Near the left and right borders the top and bottom ones move inward, which cuts the
        // corners. With the same borders, (12, 15) has near_x 8 and near_y 10 - 15 + 8 = 3, so it
        // gets 60 although it lies inside.
        const int64_t v = std::min(near_x, (bottom - top) / 3);
        near_y = std::max(top - y + v, y - bottom + v);
    } else {
        near_y = std::max(top - y, y - bottom);
    }
    const int64_t result = int64_t(l.fuzziness) * (std::max<int64_t>(outside_x, 0) + std::max<int64_t>(near_y, 0));
    return result >= 100 ? 101 : static_cast<int>(result);
}

// Counts tiles with the land's mark within two tiles, or returns 0 when the tile is taken or
// another land is within the spacing. Lands that share a mark count as one and may grow together.
int VOK_Random_Map_Land_Module::neighbour_count(int i, int x, int y) {
    if (work(x, y) != land_unclaimed) return 0;
    const VOK_Random_Map_Land& l = block.lands[i];
    const int r = l.spacing;
    const int s = std::max(static_cast<int>(static_cast<double>(r) * 0.666666), 2);
    // At least 2, so that own tiles are found even with a spacing of 0. For spacing 6, s is 3 and
    // the half widths from the outer row inward are 3, 4, 5 and 6.
    const int reach = std::max(r, 2);
    int count = 0;
    for (int yy = y - reach; yy <= y + reach; ++yy) {
        if (yy < 0 || yy > last_row) continue;
        // An octagon: half width s on the outer rows, one wider per row towards the band
        // y - s..y + s, which has the full reach.
        int half = reach;
        if (yy < y - s) half = s + (yy - (y - reach));
        else if (yy > y + s) half = s + ((y + reach) - yy);
        const int x0 = std::max(x - half, 0), x1 = std::min(x + half, last_column);
        const uint8_t* row = work_grid_rows[yy];
        const int dy = yy > y ? yy - y : y - yy;
        for (int xx = x0; xx <= x1; ++xx) {
            const uint8_t v = row[xx];
            const int dx = xx > x ? xx - x : x - xx;
            if (v == l.mark) {
                if (dx <= 2 && dy <= 2) ++count;
            } else if (v < land_unclaimed) {
                if (dx <= r && dy <= r) return 0;
            }
        }
    }
    return count;
}

void VOK_Random_Map_Land_Module::grow_lands() {
    const int count = block.land_count;
    std::vector<VOK_Random_Map_Cell> frontier(size_t(std::max(count, 1)));
    std::vector<int32_t> taken(size_t(std::max(count, 1)), 0);
    for (int i = 0; i < count; ++i) {
        VOK_Random_Map_Land& l = block.lands[i];
        VOK_Random_Map_Cell* head = &frontier[size_t(i)];
        init_list(head);
        const int x0 = std::max(l.x - l.base_size, 0), x1 = std::min(l.x + l.base_size, last_column);
        const int y0 = std::max(l.y - l.base_size, 0), y1 = std::min(l.y + l.base_size, last_row);
        if (x0 > x1 || y0 > y1) continue;
        map->set_terrain_rect(nullptr, nullptr, x0, y0, x1, y1, l.terrain & 0xFF, 1, 0);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                work(x, y) = l.mark;
        // The base counts toward the land's size: base size 2 away from the edges takes 25 tiles,
        // and a land with fewer tiles to fill does not grow.
        taken[size_t(i)] = (x1 - x0 + 1) * (y1 - y0 + 1);
        // The first frontier is the ring around the rectangle without its corners, leaving out
        // sides that would fall off the map.
        if (x0 > 0)
            for (int y = y0; y <= y1; ++y)
                insert_sorted(head, x0 - 1, y, i, 0.0f);
        if (y0 > 0)
            for (int x = x0; x <= x1; ++x)
                insert_sorted(head, x, y0 - 1, i, 0.0f);
        if (x1 < last_column)
            for (int y = y0; y <= y1; ++y)
                insert_sorted(head, x1 + 1, y, i, 0.0f);
        if (y1 < last_row)
            for (int x = x0; x <= x1; ++x)
                insert_sorted(head, x, y1 + 1, i, 0.0f);
    }
    static constexpr int dx4[4] = {-1, 1, 0, 0};
    static constexpr int dy4[4] = {0, 0, -1, 1};
    // Each land takes one candidate per round, so none can run ahead. The loop ends after a round
    // in which each land is full or out of candidates.
    for (bool any = true; any;) {
        any = false;
        for (int i = 0; i < count; ++i) {
            const VOK_Random_Map_Land& l = block.lands[i];
            VOK_Random_Map_Cell* head = &frontier[size_t(i)];
            if (taken[size_t(i)] >= l.tiles || !head->next) continue;
            int x = 0, y = 0;
            pop_front(head, &x, &y, nullptr);
            any = true;
            const int chance = border_chance(x, y, i);
            if (chance > random_map_scale(VOK_Random::next(), 100)) {
                // Blocks the tile for all lands, since claiming and queuing both ask for an
                // unclaimed one.
                work(x, y) = land_blocked;
                continue;
            }
            const int n = neighbour_count(i, x, y);
            if (work(x, y) != land_unclaimed || n <= 0) continue;
            paint(x, y, l.terrain & 0xFF);
            work(x, y) = l.mark;
            for (int k = 0; k < 4; ++k) {
                const int nx = x + dx4[k], ny = y + dy4[k];
                if (!on_map(nx, ny) || work(nx, ny) != land_unclaimed) continue;
                // More own neighbours lower the key, and clumping sets how strongly. With draw 30
                // and clumping 8, n = 5 gives 240 and n = 12 gives 184.
                const int64_t key = int64_t(random_map_scale(VOK_Random::next(), 100)) - int64_t(l.clumping) * n + 250;
                insert_sorted(head, nx, ny, i, static_cast<float>(key));
            }
            ++taken[size_t(i)];
        }
    }
    for (int i = 0; i < count; ++i) {
        const VOK_Random_Map_Land& l = block.lands[i];
        VOK_Random_Map_Cell* head = &frontier[size_t(i)];
        auto mine = [&](int x, int y) { return on_map(x, y) && work(x, y) == l.mark; };
        // Closes one-tile gaps among the leftover candidates, those with own tiles on two opposite
        // sides. Only the terrain changes, not the work grid, so one filled gap does not lead to
        // another.
        for (VOK_Random_Map_Cell* c = head->next; c; c = c->next)
            if ((mine(c->x - 1, c->y) && mine(c->x + 1, c->y)) || (mine(c->x, c->y - 1) && mine(c->x, c->y + 1)))
                paint(c->x, c->y, l.terrain & 0xFF);
    }
    for (VOK_Random_Map_Cell& head : frontier)
        clear_list(&head);
}
