/*
 * Keeps for one player a byte per tile that counts the sight sources covering it, and mirrors the
 * outcome as bits in a grid of 32-bit cells that the players' maps share. A byte of 0 means
 * explored but unseen, 1 to 249 is the number of sources, and 250 or more means unexplored. Adding
 * sight looks up a circle's row spans, clips them to the map and raises the counts; the bits
 * change when a count leaves or reaches 0. Visibility queries read the shared bits, not the
 * counts. Each removal has to repeat the position, radius and corner flag of its addition, or
 * counts are left uneven.
 */
#include "Engine/map/visible_map.h"

#include "Engine/foundation/record_io.h"
#include "Engine/map/map.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <cstring>


// Indexed by radius, then by the distance in rows from the centre. Radius 2 reads 2, 2, 1, so its
// five rows cover 3, 5, 5, 5 and 3 tiles. A radius r uses entries 0 to r; the zeros that fill the
// rest of a row are not read.
const uint8_t vok_sight_half_widths[21][21] = {
    {0},
    {1, 1},
    {2, 2, 1},
    {3, 3, 2, 1},
    {4, 4, 3, 3, 1},
    {5, 5, 5, 4, 3, 2},
    {6, 6, 6, 5, 5, 4, 2},
    {7, 7, 7, 6, 6, 5, 4, 2},
    {8, 8, 8, 7, 7, 6, 5, 4, 2},
    {9, 9, 9, 8, 8, 8, 7, 6, 5, 2},
    {10, 10, 10, 10, 9, 9, 8, 7, 6, 5, 3},
    {11, 11, 11, 11, 10, 10, 9, 9, 8, 7, 5, 3},
    {12, 12, 12, 12, 11, 11, 10, 10, 9, 8, 7, 5, 3},
    {13, 13, 13, 13, 12, 12, 12, 11, 10, 9, 8, 7, 6, 3},
    {14, 14, 14, 14, 13, 13, 13, 12, 12, 11, 10, 9, 8, 6, 3},
    {15, 15, 15, 15, 14, 14, 14, 13, 13, 12, 11, 10, 9, 8, 6, 3},
    {16, 16, 16, 16, 15, 15, 15, 14, 14, 13, 13, 12, 11, 10, 8, 6, 3},
    {17, 17, 17, 17, 16, 16, 16, 15, 15, 14, 14, 13, 12, 11, 10, 8, 6, 3},
    {18, 18, 18, 18, 18, 17, 17, 17, 16, 16, 15, 14, 14, 13, 12, 10, 9, 7, 4},
    {19, 19, 19, 19, 19, 18, 18, 18, 17, 17, 16, 16, 15, 14, 13, 12, 11, 9, 7, 4},
    {20, 20, 20, 20, 20, 19, 19, 19, 18, 18, 17, 17, 16, 15, 14, 13, 12, 11, 9, 7, 4},
};

namespace {

// Half widths of the corner circles by dy = 0..r - 1.
const uint8_t corner_widths[21][20] = {
    {0},
    {1},
    {2, 2},
    {3, 3, 2},
    {4, 4, 3, 2},
    {5, 5, 4, 4, 2},
    {6, 6, 5, 5, 4, 2},
    {7, 7, 6, 6, 5, 4, 2},
    {8, 8, 8, 7, 7, 6, 5, 3},
    {9, 9, 9, 8, 8, 7, 6, 5, 3},
    {10, 10, 10, 9, 9, 8, 8, 7, 5, 3},
    {11, 11, 11, 10, 10, 9, 9, 8, 7, 5, 3},
    {12, 12, 12, 11, 11, 11, 10, 9, 8, 7, 6, 3},
    {13, 13, 13, 12, 12, 12, 11, 11, 10, 9, 8, 6, 3},
    {14, 14, 14, 14, 13, 13, 12, 12, 11, 10, 9, 8, 6, 4},
    {15, 15, 15, 15, 14, 14, 13, 13, 12, 12, 11, 10, 8, 6, 4},
    {16, 16, 16, 16, 15, 15, 15, 14, 13, 13, 12, 11, 10, 8, 7, 4},
    {17, 17, 17, 17, 16, 16, 16, 15, 15, 14, 13, 12, 11, 10, 9, 7, 4},
    {18, 18, 18, 18, 17, 17, 17, 16, 16, 15, 15, 14, 13, 12, 11, 9, 7, 4},
    {19, 19, 19, 19, 18, 18, 18, 17, 17, 16, 16, 15, 14, 13, 12, 11, 9, 7, 4},
    {20, 20, 20, 20, 19, 19, 19, 18, 18, 18, 17, 16, 16, 15, 14, 13, 11, 10, 7, 4},
};

// Expands the half widths once into signed spans, so that the sight loops need no mirroring or
// distance tests.
struct Sight_Tables {
    // Rows from the most negative dy upward.
    std::vector<VOK_Sight_Row> centre[21];
    // Circles centred on a tile's top-left corner: 2r rows instead of 2r + 1, reaching one tile
    // further up and left than down and right.
    std::vector<VOK_Sight_Row> corner[21];
    Sight_Tables() {
        for (int r = 0; r <= 20; ++r) {
            for (int dy = -r; dy <= r; ++dy) {
                const int w = vok_sight_half_widths[r][dy < 0 ? -dy : dy];
                centre[r].push_back({int16_t(dy), int16_t(-w), int16_t(w)});
            }
            // Radius 0 has no corner form, so it falls back to the single tile.
            if (r == 0) {
                corner[0].push_back({0, 0, 0});
                continue;
            }
            for (int dy = -r; dy <= r - 1; ++dy) {
                // The corner lies between rows -1 and 0, so -1 - dy pairs row -1 with 0 and -2
                // with 1. For radius 1 both rows have a = 1 and span -1 to 0, which gives a 2 x 2
                // block.
                const int a = corner_widths[r][dy >= 0 ? dy : -1 - dy];
                corner[r].push_back({int16_t(dy), int16_t(-a), int16_t(a - 1)});
            }
        }
    }
};

// Built on the first call and kept until the program ends, so row pointers handed out stay valid
// and equal radii give equal pointers.
const Sight_Tables& sight_tables() {
    static const Sight_Tables t;
    return t;
}

} // namespace

VOK_Unified_Visible_Map::VOK_Unified_Visible_Map(int w, int h) {
    // The row table has 256 entries, so a taller map gets no cells here.
    if (w > 0 && h > 0 && h <= 256) {
        width = w;
        height = h;
        cells.assign(size_t(w) * size_t(h), 0);
    }
    set_rows();
}

VOK_Unified_Visible_Map::~VOK_Unified_Visible_Map() = default;

// Caches a pointer to the start of each row, null below the map. The pointers lead into the
// storage of cells, so this must run again whenever that storage or the size changes.
void VOK_Unified_Visible_Map::set_rows() {
    for (int y = 0; y < 256; ++y)
        row_table[y] = y < height ? cells.data() + size_t(y) * size_t(width) : nullptr;
}

void VOK_Unified_Visible_Map::write(Byte_Writer& out) const {
    out.i32(width);
    out.i32(height);
    if (width > 0 && height > 0)
        for (uint32_t c : cells)
            out.u32(c);
}

// Checks the stored size against the expected one before allocating, so a damaged size cannot
// request a huge buffer. A size with a side of zero or less passes only if the expected map is
// empty too. The output is touched only after every cell was read.
bool VOK_Unified_Visible_Map::read_cells(VOK_Record_In& in, int expected_width, int expected_height,
                                         std::vector<uint32_t>& out) {
    const int32_t w = in.i32();
    const int32_t h = in.i32();
    if (in.error()) return false;
    const bool empty = w <= 0 || h <= 0;
    if (empty ? (expected_width > 0 && expected_height > 0) : (w != expected_width || h != expected_height))
        return false;
    std::vector<uint32_t> loaded(empty ? 0 : size_t(w) * size_t(h));
    for (uint32_t& c : loaded)
        c = in.u32();
    if (in.error()) return false;
    out.swap(loaded);
    return true;
}

bool VOK_Unified_Visible_Map::read(VOK_Record_In& in, int expected_width, int expected_height) {
    std::vector<uint32_t> loaded;
    if (!read_cells(in, expected_width, expected_height, loaded)) return false;
    // Must come before take_cells, whose set_rows then sees height 0 and makes every row null.
    if (loaded.empty()) width = height = 0;
    take_cells(std::move(loaded));
    return true;
}

// The swap replaces the storage that the row pointers lead into, hence the set_rows after it.
// Cells of a different count are not taken over, as the rows would no longer fit them.
void VOK_Unified_Visible_Map::take_cells(std::vector<uint32_t>&& loaded) {
    if (loaded.size() == cells.size()) cells.swap(loaded);
    set_rows();
}

VOK_Player_Visible_Map::VOK_Player_Visible_Map(VOK_Map* m, VOK_Player* p) : player(p), map(m) {
    world = p ? p->world : nullptr;
    width = m ? m->width : 0;
    height = m ? m->height : 0;
    tile_count = width * height;
    cells.assign(size_t(tile_count), 255);
    set_bits(p ? p->number : 0);
}

VOK_Player_Visible_Map::~VOK_Player_Visible_Map() = default;

// The low 16 bits of a shared cell say who sees the tile, the high 16 who has explored it. Player
// 3 gets 8 and 8 << 16. A number outside 0 to 15 gets empty bits and full clear masks, so that its
// updates leave the cells unchanged.
void VOK_Player_Visible_Map::set_bits(int number) {
    visible_bit = number >= 0 && number < 16 ? 1u << number : 0;
    visible_clear = ~visible_bit;
    explored_bit = visible_bit << 16;
    explored_clear = ~explored_bit;
}

// Returns null unless the player exists, the size matches the world's map and the explored count
// lies within the tile count. The shared grid is not written here, since its bits have a record of
// their own.
std::unique_ptr<VOK_Player_Visible_Map> VOK_Player_Visible_Map::from_record(VOK_Record_In& in,
                                                                            VOK_Game_World* w) {
    const int32_t sw = in.i32();
    const int32_t sh = in.i32();
    const int32_t explored = in.i32();
    const int16_t number = in.i16();
    if (in.error() || !w || !w->map || number < 0 || number > 15 || !w->get_player(number)) return nullptr;
    VOK_Map* m = w->map.get();
    const bool empty = sw <= 0 || sh <= 0;
    if (!empty && (sw != m->width || sh != m->height)) return nullptr;
    if (empty && m->width > 0 && m->height > 0) return nullptr;
    std::unique_ptr<VOK_Player_Visible_Map> v(new VOK_Player_Visible_Map());
    v->world = w;
    v->map = m;
    v->player = w->get_player(number);
    v->width = empty ? 0 : sw;
    v->height = empty ? 0 : sh;
    v->tile_count = v->width * v->height;
    if (explored < 0 || explored > v->tile_count) return nullptr;
    v->explored_count = explored;
    v->cells.resize(size_t(v->tile_count));
    in.bytes(v->cells.data(), v->cells.size());
    if (in.error()) return nullptr;
    v->set_bits(number);
    return v;
}

void VOK_Player_Visible_Map::write(Byte_Writer& out) const {
    out.i32(width);
    out.i32(height);
    out.i32(explored_count);
    out.i16(static_cast<int16_t>(player ? player->number : 0));
    if (width > 0 && height > 0) out.bytes(cells.data(), cells.size());
}

bool VOK_Player_Visible_Map::save(int stream) const {
    Byte_Writer out;
    write(out);
    return vok_write_record(stream, out);
}

VOK_Unified_Visible_Map* VOK_Player_Visible_Map::unified_map() const {
    return map ? map->unified_visible_map.get() : nullptr;
}

// The flag lives in the shared grid, so suspending through one player's map suspends the others on
// the same map too. Additions and removals made meanwhile are dropped, not queued.
bool VOK_Player_Visible_Map::sight_suspended() const {
    const VOK_Unified_Visible_Map* u = unified_map();
    return u && u->sight_suspended;
}

void VOK_Player_Visible_Map::suspend_sight_updates(int flag) {
    if (VOK_Unified_Visible_Map* u = unified_map()) u->sight_suspended = flag ? 1 : 0;
}

// Only y is checked. The caller must pass an x on the map, or the pointer lands in another row or
// outside the grid.
uint32_t* VOK_Player_Visible_Map::unified(int x, int y) const {
    VOK_Unified_Visible_Map* u = unified_map();
    uint32_t* r = u && y >= 0 && y < 256 ? u->row(y) : nullptr;
    return r ? r + x : nullptr;
}

uint8_t VOK_Player_Visible_Map::get_visibility(int x, int y) const {
    const uint32_t* c = unified(x, y);
    if (!c || !player) return 0;
    // The masks may hold other players' bits. With player 2's bit in player 1's mask, a tile that
    // player 2 sees reads as visible to player 1, although player 1's own count is still 255.
    if (*c & player->visible_mask) return visibility_visible;
    if (*c & player->explored_mask) return visibility_explored;
    return 0;
}

float VOK_Player_Visible_Map::get_explored_fraction() const {
    return tile_count > 0 ? float(explored_count) / float(tile_count) : 0.0f;
}

const VOK_Sight_Row* VOK_Player_Visible_Map::get_sight_table(int radius, int corner, int* row_count) {
    if (radius < 0) radius = 0;
    if (radius > sight_radius_limit) radius = sight_radius_limit;
    const auto& rows = corner ? sight_tables().corner[radius] : sight_tables().centre[radius];
    if (row_count) *row_count = static_cast<int>(rows.size());
    return rows.data();
}

// Returns the viewed player if it receives vision from this one, otherwise null. The range test
// protects the index into receives_vision.
VOK_Player* VOK_Player_Visible_Map::vision_receiver() const {
    if (!world || !player) return nullptr;
    VOK_Player* viewed = world->get_viewed_player();
    if (!viewed || player->number < 0 || player->number > 15) return nullptr;
    return viewed->receives_vision[player->number] ? viewed : nullptr;
}

// The full rules for one tile, for coordinates already on the map. circle turns on the footprint
// and computer player steps, which rectangles go without. newly grows only for this tile, not for
// others that its footprint reveals.
void VOK_Player_Visible_Map::add_tile(int x, int y, int shown, bool circle, VOK_Player* receiver,
                                      int* newly) {
    uint8_t& c = cells[size_t(y) * size_t(width) + size_t(x)];
    VOK_Tile* tile = map ? map->tile_at(x, y) : nullptr;
    uint32_t* u = unified(x, y);
    const bool computer = circle && player && player->is_computer_player();
    if (c == 255) {
        ++explored_count;
        ++*newly;
        if (player) player->tile_changes.add(x, y);
        if (computer) player->ai_note_explored_tile(x, y);
        if (receiver) receiver->received_changes.add(x, y);
        if (circle && tile && map && (tile->flags & tile_footprint_mask)) {
            int ax = x, ay = y;
            // An anchor still at 250 or more means the footprint has not been revealed yet. The
            // test must precede c = 1, because this tile may itself be the anchor.
            if (map->find_footprint_anchor(x, y, &ax, &ay) &&
                cells[size_t(ay) * size_t(width) + size_t(ax)] >= 250) {
                int x0, y0, x1, y1;
                // Takes this tile out of the unexplored range so that explore_rect skips it;
                // otherwise it would be counted and listed twice. First sight of one tile of a 3 x
                // 3 footprint thus raises explored_count by 1 here and by 8 there.
                c = 1;
                if (map->get_footprint_rect(x, y, &x0, &y0, &x1, &y1)) explore_rect(x0, y0, x1, y1, shown);
            }
        }
        if (u) *u |= explored_bit;
        c = 0;
    }
    // A tile just explored arrives here with 0 as well, so one call takes it from 255 to 1 and
    // sets both bits.
    if (c == 0) {
        if (shown && tile) tile->shown_visibility = visibility_visible;
        if (u) *u |= visible_bit;
        if (computer) player->ai_note_explored_tile(x, y);
        c = 1;
    } else if (c != 249) {
        ++c;
    }
}

// Returns how many tiles of the circle were found unexplored at their turn.
int VOK_Player_Visible_Map::add_sight(int x, int y, int radius, int corner, int shown) {
    if (sight_suspended()) return 0;
    VOK_Player* receiver = vision_receiver();
    VOK_Unified_Visible_Map* const grid = unified_map();
    const bool computer = player && player->is_computer_player();
    int rows = 0;
    const VOK_Sight_Row* table = get_sight_table(radius, corner, &rows);
    int newly = 0;
    for (int i = 0; i < rows; ++i) {
        const int ty = y + table[i].dy;
        if (ty < 0 || ty >= height) continue;
        // A span wholly beside the map ends up with first greater than last and the loops do
        // nothing: at width 30, x = 32 and radius 1 give 31 to 29.
        const int first = x + table[i].first < 0 ? 0 : x + table[i].first;
        const int last = x + table[i].last >= width ? width - 1 : x + table[i].last;
        uint8_t* row = cells.data() + size_t(ty) * size_t(width);
        uint32_t* urow = grid ? grid->row(ty) : nullptr;
        // Spans already explored take one pass without branches, which the compiler vectorises.
        bool unexplored = false;
        for (int tx = first; tx <= last; ++tx)
            unexplored |= row[tx] == 255;
        // A shown tile needs its map tile updated and a computer player may need to be told, so
        // both go tile by tile, as does a row without shared cells.
        if (!unexplored && !shown && !computer && urow) {
            // Explored throughout: 0 becomes seen (its bit set), 249 stays, the rest count up.
            for (int tx = first; tx <= last; ++tx) {
                const uint8_t v = row[tx];
                row[tx] = static_cast<uint8_t>(v + (v != 249));
                // The subtraction gives all ones when v is 0 and zero otherwise, so the bit is set
                // without a branch.
                urow[tx] |= visible_bit & (0u - uint32_t(v == 0));
            }
            continue;
        }
        for (int tx = first; tx <= last; ++tx) {
            // Read afresh on each step, because add_tile may have explored a footprint that
            // reaches further along this row, turning 255 into 0.
            const uint8_t v = row[tx];
            if (v != 0 && v < 249) {
                row[tx] = static_cast<uint8_t>(v + 1);
                continue;
            }
            if (v == 249) continue;
            if (v == 0 && !shown && !computer && urow) {
                // Explored and not seen: seen again.
                row[tx] = 1;
                urow[tx] |= visible_bit;
                continue;
            }
            add_tile(tx, ty, shown, true, receiver, &newly);
        }
    }
    return newly;
}

void VOK_Player_Visible_Map::remove_tile(int x, int y, int shown) {
    uint8_t& c = cells[size_t(y) * size_t(width) + size_t(x)];
    // Stopping at 0 keeps a surplus removal from wrapping to 255, which would make an explored
    // tile unexplored.
    if (c <= 1) {
        c = 0;
        if (uint32_t* u = unified(x, y)) *u &= visible_clear;
        if (shown && map)
            if (VOK_Tile* t = map->tile_at(x, y)) t->shown_visibility = visibility_explored;
    } else {
        --c;
    }
}

void VOK_Player_Visible_Map::remove_sight(int x, int y, int radius, int corner, int shown) {
    if (sight_suspended()) return;
    VOK_Unified_Visible_Map* const grid = unified_map();
    int rows = 0;
    const VOK_Sight_Row* table = get_sight_table(radius, corner, &rows);
    for (int i = 0; i < rows; ++i) {
        const int ty = y + table[i].dy;
        if (ty < 0 || ty >= height) continue;
        const int first = x + table[i].first < 0 ? 0 : x + table[i].first;
        const int last = x + table[i].last >= width ? width - 1 : x + table[i].last;
        uint8_t* row = cells.data() + size_t(ty) * size_t(width);
        uint32_t* urow = grid ? grid->row(ty) : nullptr;
        if (!shown && urow) {
            // 1 and 0 become 0 and lose the bit; the rest count down (255 to 254 stays unexplored).
            for (int tx = first; tx <= last; ++tx) {
                const uint8_t v = row[tx];
                row[tx] = static_cast<uint8_t>(v - (v != 0));
                // For v of 0 or 1 the inner mask is all ones and the player's bit is cleared; for
                // larger v nothing is cleared.
                urow[tx] &= ~(visible_bit & (0u - uint32_t(v <= 1)));
            }
            continue;
        }
        for (int tx = first; tx <= last; ++tx) {
            const uint8_t v = row[tx];
            if (v >= 2) {
                row[tx] = static_cast<uint8_t>(v - 1); // still seen, or still unexplored
            } else if (!shown && urow) {
                row[tx] = 0;
                urow[tx] &= visible_clear;
            } else {
                remove_tile(tx, ty, shown);
            }
        }
    }
}

namespace {
// Clips an inclusive rectangle in place, or returns false if it lies wholly off the map. At width
// 10, columns -2 to 3 become 0 to 3, and 10 to 12 are refused.
bool clamp_rect(int& x0, int& y0, int& x1, int& y1, int w, int h) {
    if (x0 >= w || x1 < 0 || y0 >= h || y1 < 0) return false;
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 >= w) x1 = w - 1;
    if (y1 >= h) y1 = h - 1;
    return true;
}
} // namespace

int VOK_Player_Visible_Map::add_sight_rect(int x0, int y0, int x1, int y1, int shown) {
    if (sight_suspended() || !clamp_rect(x0, y0, x1, y1, width, height)) return 0;
    VOK_Player* receiver = vision_receiver();
    int newly = 0;
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx)
            add_tile(tx, ty, shown, false, receiver, &newly);
    return newly;
}

void VOK_Player_Visible_Map::remove_sight_rect(int x0, int y0, int x1, int y1, int shown) {
    if (sight_suspended() || !clamp_rect(x0, y0, x1, y1, width, height)) return;
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx)
            remove_tile(tx, ty, shown);
}

// Makes unexplored tiles explored without adding a source, so their counts become 0 and the
// visible bit stays as it was. Unlike the sight calls it also works while sight is suspended.
int VOK_Player_Visible_Map::explore_rect(int x0, int y0, int x1, int y1, int shown) {
    if (!clamp_rect(x0, y0, x1, y1, width, height)) return 0;
    VOK_Player* receiver = vision_receiver();
    int newly = 0;
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            uint8_t& c = cells[size_t(ty) * size_t(width) + size_t(tx)];
            // 250 rather than 255, since removals over an unexplored tile lower its byte: one at
            // 254 is still unexplored and becomes 0 here.
            if (c < 250) continue;
            ++newly;
            ++explored_count;
            if (player) player->tile_changes.add(tx, ty);
            if (receiver) receiver->received_changes.add(tx, ty);
            if (shown && map)
                if (VOK_Tile* t = map->tile_at(tx, ty)) t->shown_visibility = visibility_explored;
            if (uint32_t* u = unified(tx, ty)) *u |= explored_bit;
            c = 0;
        }
    return newly;
}

// Neither the vision receiver nor the tiles' shown visibility is updated here, unlike in
// explore_rect.
void VOK_Player_Visible_Map::explore_all() {
    for (int ty = 0; ty < height; ++ty)
        for (int tx = 0; tx < width; ++tx) {
            uint8_t& c = cells[size_t(ty) * size_t(width) + size_t(tx)];
            if (c < 250) continue;
            c = 0;
            ++explored_count;
            if (uint32_t* u = unified(tx, ty)) *u |= explored_bit;
            if (player) player->tile_changes.add(tx, ty);
        }
    // Set even if no tile was new.
    if (player) player->tile_changes.changed = 1;
}

// Overwrites the counts whatever sources are active. For 255 both of this player's bits are
// cleared and the explored count returns to 0; other players' bits in the same cells stay. No tile
// is added to the player's change list.
void VOK_Player_Visible_Map::set_all(uint8_t value) {
    std::fill(cells.begin(), cells.end(), value);
    for (int ty = 0; ty < height; ++ty)
        for (int tx = 0; tx < width; ++tx) {
            uint32_t* u = unified(tx, ty);
            if (!u) continue;
            if (value == 255)
                *u &= visible_clear & explored_clear;
            else if (value != 0)
                *u |= visible_bit | explored_bit;
        }
    if (value == 255)
        explored_count = 0;
    else if (value != 0)
        explored_count = tile_count;
}
