/*
 * Joins the points of each record by bands of changed terrain. run takes each pair of points in a
 * record; connect has find_path search a way over the tiles, walks back along the marks it left in
 * the work grid, gathers the tiles around the way and then replaces their terrain. Smoothing and
 * shores come last, over the whole map. The work grid holds only the latest search, so connect has
 * to read it before the next one starts.
 */
#include "Engine/randommap/random_map_connection.h"

#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Until set otherwise, each terrain can be crossed at cost 1, gives a band one tile to each side
// and keeps its type, since a replacement of -1 changes nothing.
VOK_Random_Map_Connection::VOK_Random_Map_Connection() {
    std::fill(std::begin(widths), std::end(widths), 1);
    std::fill(std::begin(variances), std::end(variances), 0);
    std::fill(std::begin(replacements), std::end(replacements), -1);
    std::fill(std::begin(costs), std::end(costs), 1.0f);
}

VOK_Random_Map_Connection_Module::VOK_Random_Map_Connection_Module(VOK_Map* m, VOK_RANDOM_MAP_MODULE* p,
                                                                   const VOK_Random_Map_Connection_Block* b)
    : VOK_RANDOM_MAP_MODULE(m, p, true) {
    priority = 2.1f;
    if (b) block = *b;
    block.record_count = std::clamp(block.record_count, 0, random_map_record_limit);
    // Bands wider than any map only risk overflow in the band arithmetic.
    for (VOK_Random_Map_Connection& r : block.records) {
        r.point_count = std::clamp(r.point_count, 0, random_map_record_limit);
        for (int t = 0; t < random_map_record_limit; ++t) {
            r.widths[t] = std::clamp(r.widths[t], 0, 255);
            r.variances[t] = std::clamp(r.variances[t], 0, 255);
            if (r.replacements[t] < -1 || r.replacements[t] >= random_map_record_limit)
                r.replacements[t] = -1;
        }
    }
}

// Turns tiles next to water, corners included, into terrain 2 or 37. Neither value counts as
// water, so changing tiles during the scan cannot affect the tiles that follow.
void random_map_make_shores(VOK_RANDOM_MAP_MODULE& m) {
    auto water = [](int t) { return t == 1 || t == 4 || t == 22 || t == 23; };
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            VOK_Tile& t = m.tile_rows[y][x];
            if (water(t.terrain) || t.terrain == 2) continue;
            bool wet = false;
            for (int dy = -1; dy <= 1 && !wet; ++dy)
                for (int dx = -1; dx <= 1 && !wet; ++dx)
                    wet =
                        (dx || dy) && m.on_map(x + dx, y + dy) && water(m.tile_rows[y + dy][x + dx].terrain);
            if (!wet) continue;
            const int old = t.terrain;
            t.terrain = (old == 32 || old == 33 || old == 34 || old == 35 || old == 37 || old == 47) ? 37 : 2;
        }
}

int VOK_Random_Map_Connection_Module::run() {
    if (!map || !work_grid) return 1;
    reset_links();
    for (int i = 0; i < block.record_count; ++i) {
        const VOK_Random_Map_Connection& r = block.records[i];
        // Each pair is joined once: 4 points give 6 searches. A later search sees the terrain that
        // earlier ones replaced.
        for (int j = 0; j < r.point_count; ++j)
            for (int k = j + 1; k < r.point_count; ++k)
                connect(r, r.points[j].x, r.points[j].y, r.points[k].x, r.points[k].y);
    }
    map->smooth_terrain_rect(0, 0, last_column, last_row, 1);
    random_map_make_shores(*this);
    return 1;
}

namespace {

// Heap order: the entry that comes later in the sorted list is "less".
struct Open_Later {
    template <class E> bool operator()(const E& a, const E& b) const {
        // The top of the heap is thus the smallest key and, among equal keys, the entry pushed
        // last.
        if (a.key != b.key) return a.key > b.key;
        return a.order < b.order;
    }
};

// Marks from 4 on tell where a tile lies as seen from the tile it was reached from, so connect
// steps the opposite way. mark_free has to stay 0, as find_path clears the grid with zero bytes.
enum : uint8_t {
    mark_free = 0,
    mark_blocked = 1,
    mark_goal = 2,
    mark_start = 3,
    mark_left = 4,
    mark_right = 5,
    mark_above = 6,
    mark_below = 7,
    mark_above_left = 8,
    mark_below_left = 9,
    mark_above_right = 10,
    mark_below_right = 11,
};

} // namespace

// Best-first search: the open tile with the least cost so far plus estimate is expanded next. A
// tile keeps the first mark and cost it gets, so the way found need not be the cheapest. Returns 1
// once the goal is met, 0 when a point is off the map, the goal's terrain has no positive cost or
// the open list runs out.
int VOK_Random_Map_Connection_Module::find_path(int sx, int sy, int* goal_x, int* goal_y,
                                                const float* costs) {
    ++searches;
    // The open list is a heap of its own, so no cell link needs clearing here.
    std::memset(work_grid, 0, size_t(width) * size_t(height));
    const int gx = *goal_x, gy = *goal_y;
    if (!on_map(sx, sy) || !on_map(gx, gy)) return 0;
    auto cost_at = [&](int x, int y) {
        const int t = tile_rows[y][x].terrain;
        return t < random_map_record_limit ? costs[t] : 0.0f;
    };
    work(sx, sy) = mark_start;
    work(gx, gy) = mark_goal;
    if (!(cost_at(gx, gy) > 0.0f)) return 0;
    open.clear();
    uint32_t order = 0;
    int cx = sx, cy = sy;
    float g = 0.0f;
    for (;;) {
        const float fdx = static_cast<float>(gx - cx), fdy = static_cast<float>(gy - cy);
        const float m = std::sqrt(fdx * fdx + fdy * fdy);
        if (m == 0.0f) return 1;
        // The estimate of an orthogonal step: one less when it goes toward the goal on its axis.
        const float e_below = gy > cy ? m - 1.0f : m + 1.0f;
        const float e_above = gy < cy ? m - 1.0f : m + 1.0f;
        const float e_left = gx < cx ? m - 1.0f : m + 1.0f;
        const float e_right = gx > cx ? m - 1.0f : m + 1.0f;
        struct Step {
            int dx, dy;
            uint8_t mark;
        };
        // Each diagonal comes after the two side steps it depends on, as the corner test reads the
        // marks they leave.
        static constexpr Step steps[8] = {{0, 1, mark_below},        {0, -1, mark_above},
                                          {-1, 0, mark_left},        {-1, -1, mark_above_left},
                                          {-1, 1, mark_below_left},  {1, 0, mark_right},
                                          {1, -1, mark_above_right}, {1, 1, mark_below_right}};
        for (const Step& s : steps) {
            const int nx = cx + s.dx, ny = cy + s.dy;
            if (!on_map(nx, ny)) continue;
            uint8_t& w = work(nx, ny);
            // The goal is taken as soon as it is a neighbour, before the corner test, so a last
            // diagonal step needs no open sides.
            if (w == mark_goal) {
                w = s.mark;
                *goal_x = nx;
                *goal_y = ny;
                return 1;
            }
            if (w != mark_free) continue;
            const float c = cost_at(nx, ny);
            if (!(c > 0.0f)) {
                w = mark_blocked;
                continue;
            }
            float value, key;
            if (s.dx == 0 || s.dy == 0) {
                const float e = s.dy > 0 ? e_below : s.dy < 0 ? e_above : s.dx < 0 ? e_left : e_right;
                value = g + c;
                key = value + e;
            } else {
                // A corner is cut only between two open side tiles.
                if (!on_map(cx + s.dx, cy) || !on_map(cx, cy + s.dy) || work(cx + s.dx, cy) == mark_blocked ||
                    work(cx, cy + s.dy) == mark_blocked)
                    continue;
                const bool toward_row = s.dy < 0 ? gy < cy : gy > cy;
                const float f = s.dx < 0 ? (toward_row ? -0.41f : 0.41f) : (toward_row ? -0.4f : 0.4f);
                // With the goal 3 right and 4 below, m is 5. At g = 0 and cost 1, a step right has
                // the key 1 + 4 = 5 and the step below right 1.36 + 4 - 0.4 = 4.96, so the
                // diagonal goes first.
                value = g + 1.36f * c;
                key = value + (s.dx < 0 ? e_left : e_right) + f;
            }
            w = s.mark;
            open.push_back({key, value, order++, nx, ny});
            std::push_heap(open.begin(), open.end(), Open_Later());
        }
        if (open.empty()) return 0;
        std::pop_heap(open.begin(), open.end(), Open_Later());
        const Open_Entry next = open.back();
        open.pop_back();
        cx = next.x;
        cy = next.y;
        g = next.value;
    }
}

void VOK_Random_Map_Connection_Module::connect(const VOK_Random_Map_Connection& r, int ax, int ay, int bx,
                                               int by) {
    ax = std::clamp(ax, 0, last_column);
    ay = std::clamp(ay, 0, last_row);
    bx = std::clamp(bx, 0, last_column);
    by = std::clamp(by, 0, last_row);
    // The result is not needed: after a failed search the goal still has mark_goal, so the loop
    // below stops at once and the band stays empty.
    find_path(ax, ay, &bx, &by, r.costs);
    VOK_Random_Map_Cell band;
    init_list(&band);
    int x = bx, y = by;
    // Walks from the goal back to the start. Each turn moves before it adds a rectangle, so the
    // start is the centre of one and the goal is not.
    for (;;) {
        int px = x, py = y;
        switch (work(x, y)) {
        case mark_below:
            --py;
            break;
        case mark_above:
            ++py;
            break;
        case mark_right:
            --px;
            break;
        case mark_left:
            ++px;
            break;
        case mark_above_left:
            ++px, ++py;
            break;
        case mark_below_left:
            ++px, --py;
            break;
        case mark_above_right:
            --px, ++py;
            break;
        case mark_below_right:
            --px, --py;
            break;
        default:
            px = -1;
            break;
        }
        if (px < 0 || !on_map(px, py)) break;
        x = px;
        y = py;
        const int t = tile_rows[y][x].terrain;
        const int w = t < random_map_record_limit ? r.widths[t] : 0;
        const int v = t < random_map_record_limit ? r.variances[t] : 0;
        // Each side gets w - v tiles plus its own random part: w = 3 and v = 1 give 2 plus a draw
        // scaled to 2. The four draws are separate, so the band's edges vary.
        const int left = x - (w - v) - random_map_scale(VOK_Random::next(), 2 * v);
        const int top = y - (w - v) - random_map_scale(VOK_Random::next(), 2 * v);
        const int right = x + (w - v) + random_map_scale(VOK_Random::next(), 2 * v);
        const int bottom = y + (w - v) + random_map_scale(VOK_Random::next(), 2 * v);
        for (int yy = std::max(top, 0); yy <= std::min(bottom, last_row); ++yy)
            for (int xx = std::max(left, 0); xx <= std::min(right, last_column); ++xx)
                insert_sorted(&band, xx, yy, 0, 0.0f);
    }
    // Terrain changes only after the walk, so the widths above come from the terrain the search
    // saw.
    for (VOK_Random_Map_Cell* c = band.next; c; c = c->next) {
        VOK_Tile& tile = tile_rows[c->y][c->x];
        const int t = tile.terrain;
        if (t < random_map_record_limit && r.replacements[t] >= 0)
            tile.terrain = static_cast<uint8_t>(r.replacements[t]);
    }
    // band is a local list head, so its cells are let go before it goes out of scope.
    clear_list(&band);
}
