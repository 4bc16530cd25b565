// Building and dock placement of the information module: the shared placement score grid painted
// from what the player knows, the resumable scan for the best building site around the town, and the
// search for a dock site at a shore.
#include "Game/ai/morak_inf_ai_module.h"

#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/visible_map.h"
#include "Engine/map/zone_map.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/world/morak_world.h"
#include "Platform/clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// block_cells writes 255 whatever amount comes with it, so callers pass 0. The site scan rejects a
// footprint that holds a 255, while lower values are summed into its score.
enum Paint { add_cells, subtract_cells, block_cells };

// Converting a NaN or an out-of-range float to int is undefined in C++, so NaN becomes 0 and large
// values stop at two billion either way. Fractions drop toward zero: 7.5 gives 7 and -0.5 gives 0.
int trunc_int(float v) {
    if (!(v == v)) return 0;
    if (v <= -2.0e9f) return -2000000000;
    if (v >= 2.0e9f) return 2000000000;
    return static_cast<int>(v);
}

// Nearest whole number, ties upward, saturating like trunc_int.
int round_to_int(float v) {
    // The floor matters below zero: -2.7 becomes floor(-2.2) = -3, where truncating -2.2 would
    // give -2.
    return trunc_int(std::floor(v + 0.5f));
}

// The rectangle clamped into the map; false when nothing of it is left.
bool clamp_to_map(int& x0, int& y0, int& x1, int& y1, int w, int h) {
    // The low corner is only raised and the high corner only lowered, so a rectangle wholly off
    // the map comes out inverted and fails the last test. Columns -5..-2 become 0..-2.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w - 1);
    y1 = std::min(y1, h - 1);
    return x0 <= x1 && y0 <= y1;
}

// The corners are copies, so clamping them here leaves the caller's rectangle as it was. Parts off
// the map are cut away, and a rectangle with nothing left paints nothing.
void paint_rect(VOK_Byte_Map& g, int x0, int y0, int x1, int y1, Paint op, int amount, int w, int h) {
    if (!clamp_to_map(x0, y0, x1, y1, w, h)) return;
    // Clamped before the cast because a bare cast to a byte would wrap, turning 256 into 0.
    const uint8_t a = static_cast<uint8_t>(std::clamp(amount, 0, 255));
    if (op == add_cells)
        g.add_rect(x0, y0, x1, y1, a);
    else if (op == subtract_cells)
        g.subtract_rect(x0, y0, x1, y1, a);
    else
        g.fill_rect(x0, y0, x1, y1, 255);
}

// Ring k around a rectangle: its corners moved out by k, each truncated toward zero, clamped.
void paint_ring(VOK_Byte_Map& g, int x0, int y0, int x1, int y1, float k, Paint op, int amount, int w, int h) {
    // Truncation makes a fractional ring lopsided: columns 10..12 with k = 2.5 become 7..14, three
    // tiles out on the low side and two on the high side. A negative k shrinks the rectangle, and
    // one shrunk until it inverts paints nothing.
    paint_rect(g, trunc_int(static_cast<float>(x0) - k), trunc_int(static_cast<float>(y0) - k),
               trunc_int(static_cast<float>(x1) + k), trunc_int(static_cast<float>(y1) + k), op, amount, w, h);
}

float half_ring(float k) {
    return k * 0.5f;
}
float third_ring(float k) {
    return k * 0.33333334f;
}

// Whether a building stands in its owner's (or an ally's) powered area now.
bool powered(const VOK_Static_Object* o) {
    return o->is_in_owner_area(1);
}

// An object that is not a combat object has range 0, so a ring drawn with the result shrinks to
// the building's own footprint.
float attack_range(VOK_Static_Object* o) {
    auto* combat = dynamic_cast<VOK_Combat_Object*>(o);
    return combat ? combat->get_max_range() : 0.0f;
}

// Terrain 2 is left out on purpose of the callers: the dock search tests for it separately, as the
// neighbour that makes a water tile a shore.
bool water_terrain(int t) {
    return t == 1 || t == 22 || t == 23;
}

// The object's master must not be null; callers test it first. Power need is part of the lookup,
// so the module that asks can affect the category.
int building_category(const MORAK_InfAIModule& m, VOK_Static_Object* o) {
    return MORAK_InfAIModule::get_placement_category(o->master->id, m.needs_power(o->master));
}

// A missing player or attribute reads as 0. Radii derived from it, such as attribute 18 minus 2,
// then go negative and shrink the ring instead of widening it.
float player_attribute(const VOK_Player* p, int index) {
    float v = 0.0f;
    return p && p->get_attribute(index, &v) ? v : 0.0f;
}

// Direction code from a to b: 0 toward smaller x and y, then clockwise; b on a gives 5.
int direction_code(int ax, int ay, int bx, int by) {
    // Only the signs of the differences count, not the distance. From (10,10) to (14,10) the signs
    // are 1 and 0, which gives 3. Odd codes are straight directions and even codes diagonals,
    // which the category 4 scoring relies on.
    const int dx = (bx > ax) - (bx < ax), dy = (by > ay) - (by < ay);
    if (dx < 0 && dy < 0) return 0;
    if (dx == 0 && dy < 0) return 1;
    if (dx > 0 && dy < 0) return 2;
    if (dx > 0 && dy == 0) return 3;
    if (dx > 0 && dy > 0) return 4;
    if (dx == 0 && dy > 0) return 5;
    if (dx < 0 && dy > 0) return 6;
    if (dx < 0 && dy == 0) return 7;
    return 5;
}

} // namespace

// Modules whose player lives in a MORAK_World paint one grid owned by that world; without such a
// world the module creates its own on first use. Because the grid can be shared, a search spread
// over several calls compares the painting counter kept beside it to learn whether its cells were
// overwritten.
MORAK_Placement_Grid& MORAK_InfAIModule::shared_placement() {
    VOK_Player* p = player();
    if (auto* w = p ? dynamic_cast<MORAK_World*>(p->world) : nullptr) return w->ai_placement;
    if (!own_placement_) own_placement_ = std::make_unique<MORAK_Placement_Grid>();
    return *own_placement_;
}

// The order of writes is the format, and load_placement_state must read the same fields in the
// same order. grid_stamp is not written, so a loaded state does not carry the stamp of the grid it
// was scanning.
void save_placement_state(VOK_Data_Out& out, const MORAK_Placement_State& st) {
    out.i32(st.type);
    out.f32(st.size);
    // Cut to 255 bytes because read_name refuses a longer length, which would make the whole load
    // fail.
    const size_t n = std::min<size_t>(st.name.size(), 255);
    out.i32(static_cast<int32_t>(n));
    out.write(st.name.data(), n);
    for (int32_t v :
         {st.builder, st.continuing, st.best_x, st.best_y, st.best_score, st.column, st.random_value})
        out.i32(v);
    const VOK_Construction_Item& item = st.plan_item;
    out.i32(item.type);
    const size_t m = std::min<size_t>(item.name.size(), 255);
    out.i32(static_cast<int32_t>(m));
    out.write(item.name.data(), m);
    for (float f : {item.x, item.y, item.z, item.size_x, item.size_y, item.size_z})
        out.f32(f);
    out.i32(item.forward);
    for (int32_t v : {st.has_plan_item, st.target_player, st.zone, st.centre_x, st.centre_y})
        out.i32(v);
    for (int32_t v : st.outer)
        out.i32(v);
    for (int32_t v : st.inner)
        out.i32(v);
    for (int32_t v : {st.pass, st.cursor, st.kind, st.record, st.category, st.forward})
        out.i32(v);
}

namespace {

// The length is checked against 0..255 and against what the stream can hold before the string is
// sized, so a corrupt length cannot ask for a huge buffer.
bool read_name(VOK_Data_In& in, std::string& name) {
    const int32_t n = in.i32();
    if (in.failed() || n < 0 || n > 255 || !in.can_hold(n, 1)) return false;
    name.assign(static_cast<size_t>(n), '\0');
    in.read(name.data(), static_cast<size_t>(n));
    return !in.failed();
}

} // namespace

// Everything is read into a local state and moved to out after the last check, so a failed load
// leaves the caller's state untouched.
bool load_placement_state(VOK_Data_In& in, MORAK_Placement_State& out) {
    MORAK_Placement_State st;
    st.type = in.i32();
    st.size = in.f32();
    if (!read_name(in, st.name)) return false;
    for (int32_t* v :
         {&st.builder, &st.continuing, &st.best_x, &st.best_y, &st.best_score, &st.column, &st.random_value})
        *v = in.i32();
    VOK_Construction_Item& item = st.plan_item;
    item.type = in.i32();
    if (!read_name(in, item.name)) return false;
    for (float* f : {&item.x, &item.y, &item.z, &item.size_x, &item.size_y, &item.size_z})
        *f = in.f32();
    item.forward = in.i32();
    for (int32_t* v : {&st.has_plan_item, &st.target_player, &st.zone, &st.centre_x, &st.centre_y})
        *v = in.i32();
    for (int32_t& v : st.outer)
        v = in.i32();
    for (int32_t& v : st.inner)
        v = in.i32();
    for (int32_t* v : {&st.pass, &st.cursor, &st.kind, &st.record, &st.category, &st.forward})
        *v = in.i32();
    if (in.failed()) return false;
    // The loaded box is used to index the grid, so its corners must lie inside it. The column may
    // be one past outer[2], where the scan loop ends. Sizes below 65 match the limit of 64 in
    // find_building_site, and the accepted passes are the ones prepare_grid handles, 0 to 5, and 8
    // for a finished grid.
    auto on_grid = [](int32_t v) { return v >= 0 && v < MORAK_Placement_Grid::size; };
    // The scan walks columns outer[0]..outer[2] and rows outer[1]..outer[3] of the grid.
    bool ok = std::isfinite(st.size) && st.size >= 1.0f && st.size < 65.0f &&
              (st.continuing == 0 || st.continuing == 1) &&
              (st.has_plan_item == 0 || st.has_plan_item == 1) && (st.forward == 0 || st.forward == 1) &&
              ((st.pass >= 0 && st.pass <= 5) || st.pass == 8) && st.kind >= 0 && st.kind <= 4 &&
              st.record >= 0 && st.column >= st.outer[0] && st.column <= st.outer[2] + 1 &&
              st.outer[0] <= st.outer[2] && st.outer[1] <= st.outer[3];
    for (int32_t v : st.outer)
        ok = ok && on_grid(v);
    for (int32_t v : st.inner)
        ok = ok && on_grid(v);
    for (float f : {item.x, item.y, item.z, item.size_x, item.size_y, item.size_z})
        ok = ok && std::isfinite(f);
    if (!ok) return false;
    out = std::move(st);
    return true;
}

// A budget of 0 means no limit. The unsigned subtraction stays right when the millisecond clock
// wraps: a start of 0xFFFFFFF0 and a present time of 0x10 give 32 ms.
bool MORAK_InfAIModule::time_spent(uint32_t start_time) const {
    return placement_budget_ms != 0 && static_cast<uint32_t>(timeGetTime() - start_time) >= placement_budget_ms;
}

// Owned units are searched before the module's own object list, and the first live match of object
// class 58 wins. find_building_site gives up without one and also uses it as the last choice of
// search centre.
VOK_Static_Object* MORAK_InfAIModule::first_civilian() const {
    if (!owner_) return nullptr;
    for (int32_t id : owner_->owned_units())
        if (VOK_Static_Object* o = object(id); o && o->master && o->master->object_class == 58 && o->state <= 2)
            return o;
    for (int32_t id : own_objects_.items())
        if (VOK_Static_Object* o = object(id); o && o->master && o->master->object_class == 58 && o->state <= 2)
            return o;
    return nullptr;
}

// ---- grid preparation

void MORAK_InfAIModule::paint_site_pass(int c, MORAK_Placement_State& st, uint32_t start_time, bool& stopped) {
    // This pass can stop between records. Its position lives in st.kind and st.record, so the
    // loops below have no starting values and a later call goes on where the last one stopped.
    VOK_Byte_Map& g = placement_grid();
    const int w = map_width_, h = map_height_;
    for (; st.kind < 4; ++st.kind, st.record = 0) {
        // Skipped for categories whose score takes nothing from this list. The loop's step still
        // resets st.record for the next kind.
        if (st.kind == 1 && !(c == 1 || c == 2 || c == 9 || c == 11 || c == 13)) continue;
        const std::vector<MORAK_Site_Record>& list = sites_[st.kind];
        for (; st.record < static_cast<int32_t>(list.size()); ++st.record) {
            const MORAK_Site_Record& s = list[static_cast<size_t>(st.record)];
            VOK_Static_Object* o = s.gone ? nullptr : object(s.id);
            if (o && o->master) {
                const float rx = o->master->size_x, ry = o->master->size_y;
                // size_x and size_y act as half widths, and half a tile is added on either side. A
                // site at 20.5 with half width 0.5 covers columns 19 to 21, from 19.5 and 21.5
                // truncated.
                const int x0 = trunc_int(o->x - rx - 0.5f), y0 = trunc_int(o->y - ry - 0.5f);
                const int x1 = trunc_int(o->x + rx + 0.5f), y1 = trunc_int(o->y + ry + 0.5f);
                const int tx = trunc_int(o->x), ty = trunc_int(o->y);
                // set_value gets a single tile with no clamping on the way, unlike the rings, so
                // the bounds are tested here.
                if (tx >= 0 && ty >= 0 && tx < w && ty < h) g.set_value(tx, ty, 255);
                const int oc = o->master->object_class;
                auto ring = [&](float k, Paint op, int amount) { paint_ring(g, x0, y0, x1, y1, k, op, amount, w, h); };
                // The rings overlap, so the bonus climbs toward the site: 4 out to five tiles, 12
                // out to three and 28 within one. On a base of 60 a nearby cell reaches 88.
                auto rich = [&]() {
                    ring(1, add_cells, 16);
                    ring(3, add_cells, 8);
                    ring(5, add_cells, 4);
                };
                // c is the category of the building to be placed and oc the class of the object
                // painted around. A category gains near the classes it is meant to serve and loses
                // near others: 1 is drawn to class 29, 13 to class 30, 9 to both, and 11 to class
                // 31.
                switch (c) {
                case 1:
                    if (oc == 27) ring(5, subtract_cells, 128);
                    if (oc == 29) rich();
                    if (oc == 30 || oc == 31) ring(1, subtract_cells, 128);
                    break;
                case 2:
                    if (oc == 27) ring(1, add_cells, 15), ring(2, add_cells, 15);
                    if (oc == 29 || oc == 30) ring(3, subtract_cells, 128);
                    if (oc == 31) ring(1, subtract_cells, 5);
                    // Hunting grounds would count here by a player value this game does not keep yet.
                    if (oc == 25) ring(3, add_cells, 15);
                    break;
                case 3:
                    // Category 3 starts from a base of 100, so one such site lifts an inland cell
                    // to 228 before elevation is added.
                    if (oc == 27 || oc == 29 || oc == 30) ring(5, add_cells, 128);
                    break;
                case 9:
                    if (oc == 27) ring(5, subtract_cells, 128);
                    if (oc == 29 || oc == 30) rich();
                    if (oc == 31) ring(1, subtract_cells, 128);
                    break;
                case 11:
                    if (oc == 27) ring(5, subtract_cells, 128);
                    if (oc == 29 || oc == 30) ring(3, subtract_cells, 128);
                    if (oc == 31) ring(1, add_cells, 12), ring(3, add_cells, 4), ring(5, add_cells, 1);
                    break;
                case 13:
                    if (oc == 27) ring(5, subtract_cells, 128);
                    if (oc == 29 || oc == 31) ring(1, subtract_cells, 128);
                    if (oc == 30) rich();
                    break;
                default:
                    // For the remaining categories class 31 costs a little on its own box, while
                    // other classes cost the same out to two tiles beyond it.
                    if (oc == 31)
                        ring(0, subtract_cells, 5);
                    else
                        ring(2, subtract_cells, 5);
                    break;
                }
            }
            // The clock is read after a record has been handled, so a call makes progress even
            // with its budget already spent. The index moves on before returning, otherwise the
            // same record would be painted twice.
            if (time_spent(start_time)) {
                ++st.record;
                stopped = true;
                return;
            }
        }
    }
}

void MORAK_InfAIModule::paint_terrain_pass(int c, MORAK_Placement_State& st, uint32_t start_time, bool& stopped) {
    // The tile walk can stop between columns, with the next column kept in st.cursor. The event
    // part at the end has no stopping point and is reached in the call that finishes the columns,
    // so events are painted once per grid.
    VOK_Byte_Map& g = placement_grid();
    const int w = map_width_, h = map_height_;
    VOK_Player* p = player();
    VOK_Map* map = p && p->world ? p->world->map.get() : nullptr;
    const VOK_Obstruction_Grid* obstruction = map ? map->obstruction_grid.get() : nullptr;
    // Two tiles wider than the scanned box, because footprints centred at its edge stick out over
    // it and water just outside lowers cells within.
    int x0 = st.outer[0] - 2, y0 = st.outer[1] - 2, x1 = st.outer[2] + 2, y1 = st.outer[3] + 2;
    if (!clamp_to_map(x0, y0, x1, y1, w, h)) return;
    // Occupied: an object stands on the tile (the cell word's blocked bit), or its terrain class is
    // water (1) or shore (2). A dock, which needs both, keeps them open.
    const int32_t occupied = VOK_Obstruction_Grid::cell_blocked | (c == 7 ? 0 : 1 | 2);
    // prepare_grid sets the cursor to -1 before the first call, and this lifts it to the first
    // column. A resumed cursor is already past x0 and stays.
    if (st.cursor < x0) st.cursor = x0;
    for (; st.cursor <= x1; ++st.cursor) {
        const int x = st.cursor;
        for (int y = y0; y <= y1; ++y) {
            if (obstruction && (obstruction->cell_word(x, y) & occupied)) g.set_value(x, y, 255);
            const VOK_Tile* t = map ? map->tile_at(x, y) : nullptr;
            if (!t) continue;
            // Besides blocking itself, a water tile takes 10 from the 7 by 7 square around it. The
            // losses add up, so a land tile with three water tiles in reach loses 30 and sites
            // drift inland. Categories 2, 3 and 7 skip this.
            if (c != 2 && c != 3 && c != 7 && water_terrain(t->terrain)) {
                g.set_value(x, y, 255);
                paint_ring(g, x, y, x, y, 3, subtract_cells, 10, w, h);
            }
            // Higher ground scores better for category 3.
            if (c == 3) g.add_value(x, y, t->elevation);
        }
        // The last column does not stop the pass, since the events still have to be painted.
        // Stepping the cursor first keeps the finished column from being painted again.
        if (time_spent(start_time) && st.cursor < x1) {
            ++st.cursor;
            stopped = true;
            return;
        }
    }
    // Fights the player suffered.
    const uint32_t t_now = now();
    const int own = own_number();
    // Unused slots are marked by used == -1, and fights in which someone else was attacked are
    // passed over.
    for (const MORAK_Event_Record& e : events_) {
        if (e.used == -1 || e.attacked != own) continue;
        int ex0 = e.x0 - 4, ey0 = e.y0 - 4, ex1 = e.x1 + 4, ey1 = e.y1 + 4;
        // A corner that lands within three tiles of the low edge snaps to it: an event starting at
        // 7 gives 3 and then 0, while one starting at 8 stays at 4.
        if (ex0 <= 3) ex0 = 0;
        if (ey0 <= 3) ey0 = 0;
        if (ex1 <= 3) ex1 = 0;
        if (ey1 <= 3) ey1 = 0;
        // Categories 3 and 4 gain a little where the player was attacked, however long ago. Other
        // categories avoid the place while the event is less than 300000 ticks of now() old; the
        // unsigned difference holds over a clock wrap.
        if (c == 3 || c == 4)
            paint_rect(g, ex0, ey0, ex1, ey1, add_cells, 1, w, h);
        else if (static_cast<uint32_t>(t_now - e.time) < 300000u)
            paint_rect(g, ex0, ey0, ex1, ey1, subtract_cells, 16, w, h);
    }
}

// Blocks the footprints of the player's buildings, then raises or lowers the cells around them by
// the pairing of two categories: c for the building to be placed, e for the one standing. It runs
// to the end in one call without reading the clock.
void MORAK_InfAIModule::paint_own_buildings(int c) {
    VOK_Byte_Map& g = placement_grid();
    const int w = map_width_, h = map_height_;
    for (int32_t id : own_buildings_.items()) {
        VOK_Static_Object* b = object(id);
        if (!b || !b->master) continue;
        const int e = building_category(*this, b);
        int x0, y0, x1, y1;
        get_footprint(b->x, b->y, b->master->size_x, x0, y0, x1, y1);
        // A category 9 building keeps three extra tiles free around itself, except from categories
        // 6 and 8, which may stand right beside it.
        if (e == 9 && c != 6 && c != 8)
            paint_rect(g, x0 - 3, y0 - 3, x1 + 3, y1 + 3, block_cells, 0, w, h);
        else
            paint_rect(g, x0, y0, x1, y1, block_cells, 0, w, h);
        const float los = b->master->line_of_sight;
        // Most rings use sight capped at 6, so a far-seeing building does not colour half the
        // town. Category 12 below uses the uncapped value.
        const float l = std::min(los, 6.0f);
        const VOK_Player* owner = b->owner;
        const float a18 = player_attribute(owner, 18), a24 = player_attribute(owner, 24);
        auto ring = [&](float k, Paint op, int amount) { paint_ring(g, x0, y0, x1, y1, k, op, amount, w, h); };
        // Standing buildings of these four categories push with a fixed radius of 5 in the cases
        // that test this, whatever their sight.
        const bool drop_e = e == 1 || e == 2 || e == 11 || e == 13;
        switch (c) {
        case 1:
        case 2:
        case 11:
        case 13:
            // For sight 8 the capped value is 6, so a category 9 building repels within three
            // tiles and an ordinary one within six.
            ring(drop_e ? 5.0f : e == 9 ? half_ring(l) : l, subtract_cells, 10);
            break;
        case 9:
            // The main building's radius is truncated first, so its ring stays symmetric.
            ring(drop_e ? 5.0f : static_cast<float>(trunc_int(l)), subtract_cells, 10);
            break;
        case 3:
            if (e == 3) {
                // Two layers inside the range of a standing category 3 building: 10 off out to the
                // full range and another 10 within half of it, since -r + r/2 is -r/2. With r = 8
                // cells within four tiles lose 20, which spreads such buildings out.
                const float r = attack_range(b);
                ring(r, subtract_cells, 10);
                const float shrink = half_ring(r);
                paint_rect(g, trunc_int(static_cast<float>(x0) - r + shrink), trunc_int(static_cast<float>(y0) - r + shrink),
                           trunc_int(static_cast<float>(x1) + r - shrink), trunc_int(static_cast<float>(y1) + r - shrink),
                           subtract_cells, 10, w, h);
            }
            break;
        // Keeps category 12 out of the player's own covered ground: full range for category 3,
        // uncapped sight for the others, and half of that for category 9.
        case 12: {
            float r = e == 3 ? attack_range(b) : los;
            if (e == 9) r = half_ring(r);
            ring(r, subtract_cells, 20);
            break;
        }
        case 5:
        case 10:
        case 16: {
            // The fallback for standing buildings with no special rule. Category 16 is pushed out
            // of the attribute 18 radius by 120, while 5 and 10 lose 60 within twice the capped
            // sight.
            auto remaining = [&]() {
                if (c == 16)
                    ring(a18 - 2, subtract_cells, 120);
                else
                    ring(2 * l, subtract_cells, 60);
            };
            if (e == 15)
                ring(a18 - 2, c == 16 ? add_cells : subtract_cells, 120);
            else if (e == 16)
                ring(a18 - 2, c == 16 ? add_cells : subtract_cells, 10);
            else if (e == 14) {
                // The small bonus goes to 5, 10 and 16 alike; after it category 10 gains a further
                // 60 and the other two take the ordinary penalty.
                ring(a24 - 2, add_cells, 10);
                if (c == 10)
                    ring(a18 - 2, add_cells, 60);
                else
                    remaining();
            } else if (e == 10) {
                if (c == 10)
                    ring(a18 - 2, add_cells, 60);
                else
                    remaining();
            } else if (e == 9)
                ring(2.0f * (l * 0.25f), subtract_cells, 60);
            else
                remaining();
            break;
        }
        case 6: {
            // The same bonus is laid down in three nested rings, so cells nearer the building
            // collect more of it. With l = 6 they reach six, three and two tiles. The weight
            // depends on the standing building, with category 9 pulling hardest.
            const int v = (e == 2 || e == 8 || e == 10) ? 120 : (e == 3 || e == 12 || e == 14) ? 180 : e == 9 ? 240 : 60;
            ring(l, add_cells, v);
            ring(half_ring(l), add_cells, v);
            ring(third_ring(l), add_cells, v);
            break;
        }
        case 8:
            // The same nested pull as category 6, but only categories 2, 8 and 9 exert it; other
            // buildings leave the grid as it is.
            if (e == 2 || e == 8 || e == 9) {
                const int v = e == 2 ? 120 : e == 8 ? 60 : 240;
                ring(l, add_cells, v);
                ring(half_ring(l), add_cells, v);
                ring(third_ring(l), add_cells, v);
            }
            break;
        case 14: {
            const float gap = a24 - 2;
            if (e == 15)
                ring(a18 - 2, add_cells, 120);
            else if (e == 14) {
                // Spaces buildings of category 14 apart. With attribute 24 at 10 the gap is 8: 10
                // is added out to 16 tiles, 20 is taken within 12, and six tiles are blocked. The
                // best cells then lie 13 to 16 tiles away.
                ring(2 * gap, add_cells, 10);
                ring(1.5f * gap, subtract_cells, 20);
                ring(6, block_cells, 0);
            } else if (b->is_shield_covered()) {
                // A building already covered by a shield pushes the new one away and an uncovered
                // one draws it closer, so new coverage goes where it is lacking.
                ring(a24, subtract_cells, 10);
            } else {
                ring(gap, add_cells, 10);
            }
            break;
        }
        case 15:
            if (e == 15) {
                // With attribute 18 at 8 the rings reach 14 and 7 tiles. The inner loss cancels
                // the gain there, which leaves a bonus band from 8 to 14 and so extends the
                // powered area rather than doubling it.
                ring(2 * (a18 - 1), add_cells, 10);
                ring(a18 - 1, subtract_cells, 10);
                ring(6, block_cells, 0);
            } else if (!powered(b) && needs_power(b->master)) {
                // A building that needs power and has none draws category 15 to within reach, most
                // strongly when it is of category 14.
                ring(a18 - 1, add_cells, drop_e ? 30 : e == 14 ? 120 : 60);
            }
            break;
        default:
            break;
        }
    }
}

// Blocks ground taken by buildings in the seen records. The record supplies the id, while
// position, owner and state come from the live object; records whose object is missing or past
// state 2 are skipped.
void MORAK_InfAIModule::paint_known_buildings(const MORAK_Placement_State& st) {
    VOK_Byte_Map& g = placement_grid();
    const int w = map_width_, h = map_height_;
    const VOK_Player* me = player();
    const int own = own_number();
    for (const MORAK_Seen_Record& r : seen_) {
        if (!r.used()) continue;
        VOK_Static_Object* o = object(r.id);
        if (!o || !o->master || o->state > 2 || !is_building_class(o->master->object_class)) continue;
        int x0, y0, x1, y1;
        get_footprint(o->x, o->y, o->master->size_x, x0, y0, x1, y1);
        const int owner = o->owner ? o->owner->number : 0;
        const bool friendly = owner == own || (me && me->is_ally(owner));
        if (!friendly && st.forward) {
            // In a forward search a hostile building blocks its whole sight plus two tiles, so the
            // new site stays out of its view. paint_rect clamps this rectangle, unlike the fill at
            // the end of the loop.
            const int m = trunc_int(o->master->line_of_sight) + 2;
            paint_rect(g, x0 - m, y0 - m, x1 + m, y1 + m, block_cells, 0, w, h);
            continue;
        }
        if (!friendly) {
            const int e = building_category(*this, o);
            // Outside forward searches, hostile buildings of categories 3 and 9 and type 82 block
            // everything within their attack range; other hostile ones block just their footprint.
            if (e == 3 || e == 9 || o->master->id == 82) {
                const float r = attack_range(o);
                x0 = round_to_int(static_cast<float>(x0) - r);
                y0 = round_to_int(static_cast<float>(y0) - r);
                x1 = round_to_int(static_cast<float>(x1) + r);
                y1 = round_to_int(static_cast<float>(y1) + r);
            }
        }
        // Unclamped: a rectangle reaching off the map blocks nothing.
        if (x0 >= 0 && y0 >= 0 && x1 < w && y1 < h) g.fill_rect(x0, y0, x1, y1, 255);
    }
}

// Keeps new buildings off the tiles of enabled wall lines, so the lines stay free for their walls.
void MORAK_InfAIModule::paint_wall_lines() {
    VOK_Byte_Map& g = placement_grid();
    const int w = map_width_, h = map_height_;
    for (const MORAK_Wall_Line& line : lines_) {
        if (!line.enabled) continue;
        for (const MORAK_Wall_Segment& s : line.segments) {
            // A straight segment is filled as one rectangle and is passed over whole when an end
            // lies off the map. A diagonal is tested tile by tile, so its part on the map is still
            // painted.
            if (s.x0 == s.x1 || s.y0 == s.y1) {
                if (s.x0 >= 0 && s.y0 >= 0 && s.x1 < w && s.y1 < h && s.x0 < w && s.y0 < h && s.x1 >= 0 &&
                    s.y1 >= 0)
                    g.fill_rect(s.x0, s.y0, s.x1, s.y1, 255);
                continue;
            }
            // A diagonal, tile by tile toward its second end (x0 <= x1 on every stored segment).
            const int sy = s.y1 > s.y0 ? 1 : -1;
            // The walk ends on x alone and moves y by one per step, which fits segments at 45
            // degrees. From (4,9) to (7,6) it marks (4,9), (5,8), (6,7) and (7,6).
            for (int x = s.x0, y = s.y0; x <= s.x1; ++x, y += sy)
                if (x >= 0 && y >= 0 && x < w && y < h) g.set_value(x, y, 255);
        }
    }
}

// A small state machine over st.pass. It returns 0 when time ran out inside pass 1 or 2, and the
// next call re-enters that same pass; 1 means the grid is ready and pass is 8. Pass 0 must come
// first because its fill wipes whatever the other passes painted.
int MORAK_InfAIModule::prepare_grid(int c, int x0, int y0, int x1, int y1, MORAK_Placement_State& st,
                                    uint32_t start_time) {
    VOK_Byte_Map& g = placement_grid();
    const int w = std::min(get_map_width(), placement_grid_size), h = std::min(get_map_height(), placement_grid_size);
    (void)x0, (void)y0, (void)x1, (void)y1;
    bool stopped = false;
    while (st.pass != 8) {
        switch (st.pass) {
        case 0: {
            // With a base of 0, categories 14 and 16 are judged purely by what the later passes
            // add, once the player owns a type 12. Otherwise an empty cell is worth 60, the figure
            // floor_score in find_building_site is built on.
            const uint8_t base = (c == 3 || c == 12) ? 100 : ((c == 14 || c == 16) && own_type_count(12) > 0) ? 0 : 60;
            g.fill(base);
            g.set_limit(255);
            // The four edge strips do not overlap: the side strips take the full height and the
            // other two run from column 5 to w - 5, so corners lose 60 once like the rest of the
            // edge.
            if (c == 3 || c == 4 || c == 12) {
                paint_rect(g, 0, 0, 4, h - 1, subtract_cells, 60, w, h);
                paint_rect(g, w - 4, 0, w - 1, h - 1, subtract_cells, 60, w, h);
                paint_rect(g, 5, 0, w - 5, 4, subtract_cells, 60, w, h);
                paint_rect(g, 5, h - 4, w - 5, h - 1, subtract_cells, 60, w, h);
            }
            st.pass = 1;
            st.kind = st.record = 0;
            break;
        }
        case 1:
            paint_site_pass(c, st, start_time, stopped);
            if (stopped) return 0;
            st.pass = 2;
            st.cursor = -1;
            break;
        case 2:
            paint_terrain_pass(c, st, start_time, stopped);
            if (stopped) return 0;
            st.pass = 3;
            break;
        case 3:
            if (c != 7) paint_own_buildings(c);
            st.pass = 4;
            break;
        case 4:
            paint_known_buildings(st);
            st.pass = 5;
            break;
        case 5:
            paint_wall_lines();
            st.pass = 8;
            break;
        // A pass number with no case of its own starts over from the fill.
        default:
            st.pass = 0;
            break;
        }
    }
    return 1;
}

// ---- the search

int MORAK_InfAIModule::choose_forward_centre(MORAK_Placement_State& st, VOK_Static_Object* centre_object) {
    // Moves the search centre toward a building of the chosen target player. It returns 0, which
    // makes the whole search fail, when there is no target or no fitting building has been seen.
    const int target = owner_ ? owner_->diplomacy.choose_target_for_placement() : -1;
    if (target < 0) return 0;
    st.target_player = target;
    const MORAK_Seen_Record* chosen = nullptr;
    float chosen_d = 0.0f;
    for (const MORAK_Seen_Record& r : seen_) {
        if (!r.used() || r.owner != target || !is_building_class(r.object_class)) continue;
        VOK_Static_Object* o = object(r.id);
        if (!o || o->state > 2) continue;
        const float dx = static_cast<float>(r.x) - static_cast<float>(st.centre_x),
                    dy = static_cast<float>(r.y) - static_cast<float>(st.centre_y);
        const float d = dx * dx + dy * dy;
        // Squared distance, so buildings closer than 30 tiles to the present centre are ignored.
        if (d < 900.0f) continue;
        // The first seen building of type 109 ends the search at once, however far away it is;
        // without one the nearest building is taken.
        if (r.type == 109) {
            chosen = &r;
            break;
        }
        if (!chosen || d < chosen_d) {
            chosen = &r;
            chosen_d = d;
        }
    }
    if (!chosen) return 0;
    VOK_Static_Object* b = object(chosen->id);
    const float bx = static_cast<float>(chosen->x), by = static_cast<float>(chosen->y);
    // When the target can be reached inside the same zone, the centre lies 15 tiles short of it on
    // the line back to the old centre. With the target at (100,50) and the centre at (60,50) that
    // is (85,50). In another zone the target's own position is used.
    if (centre_object && centre_object->own_zone() == centre_object->zone_at(chosen->x, chosen->y)) {
        const float dx = static_cast<float>(st.centre_x) - bx, dy = static_cast<float>(st.centre_y) - by;
        const float len = std::sqrt(dx * dx + dy * dy);
        st.centre_x = trunc_int(bx + (len > 0.0f ? 15.0f * dx / len : 0.0f));
        st.centre_y = trunc_int(by + (len > 0.0f ? 15.0f * dy / len : 0.0f));
    } else {
        st.centre_x = chosen->x;
        st.centre_y = chosen->y;
    }
    st.zone = b ? b->own_zone() : -1;
    return 1;
}

// Scores the sites in a box around a centre and keeps the highest, over as many calls as the time
// budget needs. site_none covers both failure and an unfinished search; st.continuing tells them
// apart, being 1 when the caller should call again with the same state. With a plan item the
// result is returned as an item, without one it is recorded in the module.
int MORAK_InfAIModule::find_building_site(const VOK_Construction_Item* plan_item, int32_t builder, int type,
                                          float size, const char* name, int min_distance, int max_distance,
                                          int centre_x, int centre_y, MORAK_Placement_State& st,
                                          uint32_t start_time, std::unique_ptr<VOK_Construction_Item>* item) {
    if (item) item->reset();
    VOK_Player* p = player();
    const int w = std::min(get_map_width(), placement_grid_size), h = std::min(get_map_height(), placement_grid_size);
    // Clears the flag so that the next call begins a fresh search instead of resuming this one.
    auto fail = [&]() {
        st.continuing = 0;
        return static_cast<int>(site_none);
    };
    VOK_Static_Object* civilian = first_civilian();
    if (!p || !civilian || w < 1 || h < 1) return fail();
    // A resumed search whose grid another search repainted meanwhile starts its grid and scan again.
    const bool restart = st.continuing && st.grid_stamp != shared_placement().painting;
    // A resumed search takes its parameters from the state and ignores the arguments, so the
    // caller cannot change the building halfway through a scan.
    if (st.continuing) {
        plan_item = st.has_plan_item ? &st.plan_item : nullptr;
        type = st.type;
        size = st.size;
        builder = st.builder;
    } else if (plan_item) {
        type = plan_item->type;
        size = plan_item->size_x;
        st.name = plan_item->name;
    } else {
        // Limited to 255 characters, the same length the saved state holds.
        st.name = name ? std::string(name).substr(0, 255) : std::string();
    }
    if (type < 0 || static_cast<size_t>(type) >= p->master_types.size() || !p->master_types[static_cast<size_t>(type)])
        return fail();
    VOK_Master_Static_Object* master = p->master_types[static_cast<size_t>(type)].get();
    const int c = get_placement_category(type, needs_power(master));
    const int s = trunc_int(size);
    if (s < 1 || s > 64) return fail();
    const bool odd = s % 2 == 1;
    // What a footprint of untouched base cells sums to: 540 for size 3. The distance penalty below
    // is not applied when it would bring a score down to this or lower.
    const int64_t floor_score = 60LL * s * s;
    const int hs = s / 2;

    if (!st.continuing) {
        st.pass = 0;
        st.type = type;
        st.size = size;
        st.builder = builder;
        st.has_plan_item = plan_item ? 1 : 0;
        // The state keeps its own copy because the caller's plan may be gone when the search
        // resumes. The pointer is then turned to that copy.
        if (plan_item && plan_item != &st.plan_item) st.plan_item = *plan_item;
        plan_item = st.has_plan_item ? &st.plan_item : nullptr;
        st.category = c;
        st.forward = plan_item && plan_item->forward ? 1 : 0;
        st.target_player = -1;
        // The first own building of type 109 is the centre, else the builder, else the civilian
        // found above, so centre is not null from here on.
        VOK_Static_Object* centre = nullptr;
        for (int32_t id : own_buildings_.items())
            if (VOK_Static_Object* b = object(id); b && b->master && b->master->id == 109) {
                centre = b;
                break;
            }
        if (!centre) centre = object(builder);
        if (!centre) centre = civilian;
        st.zone = centre->own_zone();
        st.centre_x = trunc_int(centre->x);
        st.centre_y = trunc_int(centre->y);
        // Where the distances come from: a forward search uses 0 to 20 around the target, a search
        // without a plan uses the caller's centre and distances, and a planned one takes them from
        // strategic numbers by category.
        if (st.forward) {
            if (!choose_forward_centre(st, centre)) return fail();
            min_distance = 0;
            max_distance = 20;
        } else if (!plan_item) {
            st.centre_x = centre_x;
            st.centre_y = centre_y;
        } else {
            const int town_min = strategic_number(sn_minimum_town_size), town_max = strategic_number(sn_maximum_town_size);
            switch (c) {
            case 1:
            case 11:
            case 13:
                min_distance = 7, max_distance = strategic_number(sn_camp_max_distance);
                break;
            case 2:
                min_distance = 4, max_distance = strategic_number(sn_mill_max_distance);
                break;
            case 3:
            case 4:
            case 14:
                min_distance = town_min, max_distance = town_max;
                break;
            case 12:
                min_distance = town_max, max_distance = 2 * town_max;
                break;
            case 15:
                min_distance = 0, max_distance = 2 * town_max;
                break;
            default:
                min_distance = 4, max_distance = town_max;
                break;
            }
        }
        // An empty range fails early. With a maximum town size of 4, the default case gives 4 and
        // 4 and ends here.
        if (min_distance >= max_distance) return fail();
        // Widened to 64 bits so that adding or subtracting a large distance cannot overflow before
        // the clamp. Both boxes are stored as low x, low y, high x, high y, inside the grid.
        const int64_t cx = st.centre_x, cy = st.centre_y;
        auto clamp_x = [&](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, w - 1)); };
        auto clamp_y = [&](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, h - 1)); };
        st.outer[0] = clamp_x(cx - max_distance), st.outer[1] = clamp_y(cy - max_distance);
        st.outer[2] = clamp_x(cx + max_distance), st.outer[3] = clamp_y(cy + max_distance);
        st.inner[0] = clamp_x(cx - min_distance), st.inner[1] = clamp_y(cy - min_distance);
        st.inner[2] = clamp_x(cx + min_distance), st.inner[3] = clamp_y(cy + min_distance);

        // A planned record of the type is taken at once.
        if (plan_item) {
            for (MORAK_Placement_Record& r : placements_) {
                // State 0 marks a recorded place not yet handed out; setting it to 1 below keeps a
                // later search from giving out the same one. No grid is painted on this path.
                if (r.type != type || r.state != 0) continue;
                if (c == 4) {
                    previous_place_[0] = last_place_[0], previous_place_[1] = last_place_[1];
                    last_place_[0] = r.x, last_place_[1] = r.y;
                }
                r.state = 1;
                if (item) {
                    auto made = std::make_unique<VOK_Construction_Item>();
                    made->type = type;
                    made->name = st.name;
                    // Odd sizes are centred in the middle of a tile and even sizes on its corner,
                    // the same offset the can_place test uses below.
                    made->x = static_cast<float>(r.x) + (odd ? 0.5f : 0.0f);
                    made->y = static_cast<float>(r.y) + (odd ? 0.5f : 0.0f);
                    made->size_x = made->size_y = static_cast<float>(s);
                    made->size_z = 1.0f;
                    *item = std::move(made);
                }
                st.continuing = 0;
                return site_item;
            }
        }
        const int factor = strategic_number(sn_random_placement_factor);
        // A factor below 1 skips the draw and with it a division by zero.
        st.random_value = factor < 1 ? 0 : VOK_Random::next() % factor;
        st.best_score = -1;
        st.best_x = st.best_y = -1;
        st.column = st.outer[0];
        // Raising the shared counter and keeping its value claims the grid. Another search that
        // was halfway over the same grid sees a different stamp on its next call and starts again.
        st.grid_stamp = ++shared_placement().painting;
    } else if (restart) {
        const int factor = strategic_number(sn_random_placement_factor);
        st.random_value = factor < 1 ? 0 : VOK_Random::next() % factor;
        st.pass = 0;
        st.best_score = -1;
        st.best_x = st.best_y = -1;
        st.column = st.outer[0];
        st.grid_stamp = ++shared_placement().painting;
    }
    const int* outer = st.outer;
    auto save_and_wait = [&]() {
        st.continuing = 1;
        return static_cast<int>(site_none);
    };
    // Pass 8 means the grid was finished in an earlier call and is still this search's own, so the
    // scan goes on without painting.
    if (st.pass != 8 && !prepare_grid(c, outer[0], outer[1], outer[2], outer[3], st, start_time))
        return save_and_wait();

    VOK_Byte_Map& g = placement_grid();
    const bool skip_inner = c == 3 || c == 4 || c == 12;
    // These categories may touch their neighbours. The others need one more free tile all round,
    // and the values of that border count toward the score as well.
    const bool exact = c == 4 || c == 6 || c == 8 || c == 10 || c == 12 || c == 14;
    const int margin = exact ? 0 : 1;
    bool first_column = true;
    for (; st.column <= outer[2]; ++st.column) {
        // The first column of a call is scanned whatever the clock says, so repeated calls finish
        // even under a tiny budget.
        if (!first_column && time_spent(start_time)) return save_and_wait();
        first_column = false;
        const int x = st.column;
        for (int y = outer[1]; y <= outer[3]; ++y) {
            // The minimum distance shuts out the middle of the box for categories 3, 4 and 12
            // alone; other categories may build there.
            if (skip_inner && x >= st.inner[0] && x <= st.inner[2] && y >= st.inner[1] && y <= st.inner[3]) continue;
            // For x = 10, size 3 covers columns 9 to 11 and size 4 covers 8 to 11, since an even
            // size has one tile fewer on the high side. A margin of 1 widens these to 8..12 and
            // 7..12.
            const int fx0 = x - hs - margin, fy0 = y - hs - margin;
            const int fx1 = (odd ? x + hs : x + hs - 1) + margin, fy1 = (odd ? y + hs : y + hs - 1) + margin;
            if (fx0 < 0 || fy0 < 0 || fx1 >= w || fy1 >= h) continue;
            int64_t sum = 0;
            bool blocked = false;
            for (int yy = fy0; yy <= fy1 && !blocked; ++yy)
                for (int xx = fx0; xx <= fx1; ++xx) {
                    const uint8_t v = g.get_value(xx, yy);
                    if (v == 255) {
                        blocked = true;
                        break;
                    }
                    sum += v;
                }
            if (blocked) continue;
            int64_t score = sum;
            if (c == 1 || c == 2 || c == 11 || c == 13) {
                // A building of the same type placed within 10 tiles cuts the score to a tenth,
                // which spreads these categories over different sites.
                if (placed_near(type, x, y, 10)) score /= 10;
                const float ddx = static_cast<float>(x - st.centre_x), ddy = static_cast<float>(y - st.centre_y);
                const int d = trunc_int(std::sqrt(ddx * ddx + ddy * ddy));
                // Past 10 tiles from the centre one point is lost per full five tiles: at 25 tiles
                // that is 3. It mainly settles choices between nearly equal sites.
                if (d > 10 && score - (d - 10) / 5 > floor_score) score -= (d - 10) / 5;
            } else if (c == 4) {
                const int lx = last_place_[0], ly = last_place_[1];
                // With no last place known, marked by -1 in both entries, the plain sum stands.
                // Otherwise the rules below favour places that continue a straight row from the
                // last one.
                if (lx != -1 || ly != -1) {
                    const int64_t ldx = x - lx, ldy = y - ly;
                    // Halved unless the place is the last one or one straight step from it.
                    if (ldx * ldx + ldy * ldy > 1) score /= 2;
                    const int dcode = direction_code(lx, ly, x, y);
                    if (dcode % 2 == 1) score *= 3;
                    if (previous_place_[0] != -1 || previous_place_[1] != -1)
                        if (dcode == direction_code(previous_place_[0], previous_place_[1], lx, ly)) score *= 3;
                    const int dx = std::abs(lx - st.centre_x), dy = std::abs(ly - st.centre_y);
                    // Triples a step sideways along the side of the town where the last place
                    // lies. If that place is farther from the centre in y than in x, steps in x
                    // gain. Together the three bonuses can multiply a score by 27.
                    if ((dy > dx && (dcode == 3 || dcode == 7)) || (dx > dy && (dcode == 1 || dcode == 5))) score *= 3;
                }
            } else if (c != 6 && c != 8 && c != 10 && c != 14) {
                if (placed_near(type, x, y, s)) score /= 10;
            }
            const int64_t cand_d = int64_t(x - st.centre_x) * (x - st.centre_x) + int64_t(y - st.centre_y) * (y - st.centre_y);
            bool wins = st.best_score == -1 || score > st.best_score;
            // Equal scores go to the site nearer the centre. A gap of less than 2 in squared
            // distance counts as equal and is settled by a coin toss, so flat ground does not
            // favour the scan's starting corner.
            if (!wins && score == st.best_score) {
                const int64_t best_d = int64_t(st.best_x - st.centre_x) * (st.best_x - st.centre_x) +
                                       int64_t(st.best_y - st.centre_y) * (st.best_y - st.centre_y);
                if (best_d - cand_d >= 2)
                    wins = true;
                else if (std::llabs(best_d - cand_d) < 2)
                    wins = (VOK_Random::next() & 1) != 0;
            }
            // The costlier tests below run only for a site that would take the lead, so a refusal
            // leaves the former best in place.
            if (!wins) continue;
            bool failed_here = false;
            // State 2 marks a spot where placing this type failed before, so it is not offered
            // again.
            for (const MORAK_Placement_Record& r : placements_)
                if (r.type == type && r.state == 2 && r.x == x && r.y == y) failed_here = true;
            if (failed_here) continue;
            // Tested where the building will stand: an even size is centred on the tile corner.
            int32_t blocker = -1;
            const float centre = odd ? 0.5f : 0.0f;
            if (master->can_place(p, static_cast<float>(x) + centre, static_cast<float>(y) + centre, &blocker, 1, 1, 0, 1, 1,
                                  1, nullptr, 0) != 0)
                continue;
            // The sum is kept in 64 bits and cut to the 32 bits the saved state holds.
            st.best_score = static_cast<int32_t>(std::min<int64_t>(score, std::numeric_limits<int32_t>::max()));
            st.best_x = x;
            st.best_y = y;
        }
    }
    st.continuing = 0;
    if (st.best_x < 0) {
        // Forgetting the last place lets the next category 4 search begin a new row instead of
        // clinging to one that has run out of room.
        if (c == 4) {
            previous_place_[0] = last_place_[0], previous_place_[1] = last_place_[1];
            last_place_[0] = last_place_[1] = -1;
        }
        return site_none;
    }
    if (c == 4) {
        previous_place_[0] = last_place_[0], previous_place_[1] = last_place_[1];
        last_place_[0] = st.best_x, last_place_[1] = st.best_y;
    }
    if (plan_item) {
        if (item) {
            auto made = std::make_unique<VOK_Construction_Item>();
            made->type = type;
            made->name = st.name;
            made->x = static_cast<float>(st.best_x) + (odd ? 0.5f : 0.0f);
            made->y = static_cast<float>(st.best_y) + (odd ? 0.5f : 0.0f);
            made->size_x = made->size_y = static_cast<float>(s);
            made->size_z = 1.0f;
            made->forward = plan_item->forward;
            *item = std::move(made);
        }
        return site_item;
    }
    // Without a plan item the site is handed to the module's placement records, and the caller
    // learns of it through site_recorded; item stays empty.
    set_placement_record(type, st.best_x, st.best_y, 0);
    return site_recorded;
}

// ---- docks

int MORAK_InfAIModule::site_taken(int x, int y) const {
    // Compares exact tiles only. Records in state 2 do not count, so a failed spot is open to
    // another try here.
    for (const MORAK_Placement_Record& r : placements_)
        if (r.type != -1 && (r.state == 0 || r.state == 1) && r.x == x && r.y == y) return 1;
    return 0;
}

// Walks the whole map in one call, with no time limit, and keeps the lowest score, unlike the
// building search, where the highest wins. Nothing is recorded here; place_item does that with the
// result.
std::unique_ptr<VOK_Construction_Item>
MORAK_InfAIModule::find_dock_site(const VOK_Construction_Item& plan_item, int x, int y) {
    VOK_Player* p = player();
    VOK_Game_World* world = p ? p->world : nullptr;
    VOK_Map* map = world ? world->map.get() : nullptr;
    if (!map || !map->zone_maps || p->master_types.size() <= 13 || !p->master_types[13]) return nullptr;
    // The terrain table of type 13 defines the zones, so a zone here is a connected stretch that
    // type can move over. Its size is compared with the smallest body of water worth a dock.
    const std::vector<float>* table = world->terrain_table(p->master_types[13]->terrain_restriction);
    if (!table) return nullptr;
    int index = -1;
    VOK_Zone_Map* zones = map->zone_maps->get_zone_map(table->data(), static_cast<int>(table->size()), &index);
    if (!zones) return nullptr;
    const int w = map->width, h = map->height;
    const int min_body = strategic_number(sn_minimum_water_body_for_dock);
    // A value from 0 to 49 that loosens the comparison at the end of the loop, so repeated
    // searches do not settle on the very same tile.
    const int spread = VOK_Random::next() % 50;
    VOK_Master_Static_Object* dock_master = p->get_master_type(plan_item.type);
    // A dock type whose ground closes the water stands on the shore's land beside it.
    const std::vector<float>* dock_ground =
        dock_master ? world->terrain_table(dock_master->terrain_restriction) : nullptr;
    const bool dock_on_land = dock_ground && dock_ground->size() > 1 && !((*dock_ground)[1] > 0.0f);
    // size_x is half the dock's width, so 1.5 becomes 2: the tiles at distance 2 lie just outside
    // a 3 by 3 footprint.
    const int ring = dock_master ? static_cast<int>(dock_master->size_x + 0.5f) : 1;
    // Own docks: their tiles' zones, counted once per zone.
    std::vector<std::pair<float, float>> docks;
    int dock_count[256] = {};
    for (int32_t id : own_buildings_.items())
        if (VOK_Static_Object* b = object(id); b && b->master && b->master->id == 45) {
            docks.emplace_back(b->x, b->y);
            const int bx = trunc_int(b->x), by = trunc_int(b->y);
            if (bx >= 0 && by >= 0 && bx < w && by < h) ++dock_count[zones->get_zone(bx, by)];
        }
    int64_t best = 0, dockless_best = 0;
    int best_x = -1, best_y = -1, dockless_x = -1, dockless_y = -1, largest = 0;
    // The limits keep the eight neighbours of a tile on the map. The wider ring of a land dock can
    // still leave it, which the null test on the tile covers.
    for (int tx = 1; tx <= w - 3; ++tx)
        for (int ty = 1; ty <= h - 3; ++ty) {
            // Tiles the player has not explored are passed over, and without a visible map no tile
            // qualifies.
            if (!p->visible_map || p->visible_map->get_visibility(tx, ty) == 0) continue;
            const VOK_Tile* t = map->tile_at(tx, ty);
            if (!t) continue;
            // The water body the site serves: its own tile, or for a dock built on the land, the first
            // water tile just outside its footprint.
            int wx = tx, wy = ty;
            bool shore = false;
            // A water tile counts as shore when one of its eight neighbours has terrain 2, and the
            // dock then stands on the water tile itself.
            if (water_terrain(t->terrain)) {
                for (int dy = -1; dy <= 1 && !shore; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const VOK_Tile* n = (dx || dy) ? map->tile_at(tx + dx, ty + dy) : nullptr;
                        if (n && n->terrain == 2) shore = true;
                    }
            } else if (dock_on_land) {
                // The ring of tiles just outside the dock's footprint.
                for (int dy = -ring; dy <= ring && !shore; ++dy)
                    for (int dx = -ring; dx <= ring && !shore; ++dx) {
                        // Its corners lie outside the spots where the dock's boats come out.
                        if (std::max(std::abs(dx), std::abs(dy)) != ring || std::abs(dx) == std::abs(dy))
                            continue;
                        const VOK_Tile* n = map->tile_at(tx + dx, ty + dy);
                        if (n && water_terrain(n->terrain)) shore = true, wx = tx + dx, wy = ty + dy;
                    }
            }
            if (!shore) continue;
            const int z = zones->get_zone(wx, wy);
            const int body = zones->get_zone_size(z);
            if (body < min_body) continue;
            // A site already given to a building (planned or placed) is taken.
            if (site_taken(tx, ty)) continue;
            // A dock that could not stand there (its terrain, the slope, objects in the way) would be
            // offered again after every failed start.
            int32_t blocker = -1;
            if (dock_master &&
                dock_master->can_place(p, tx + 0.5f, ty + 0.5f, &blocker, 0, 1, 0, 0, 0, 1, nullptr, 0) != 0)
                continue;
            const int k = dock_count[z];
            // Lower is better: squared distance from the origin plus 1000 for each dock counted in
            // the same zone. Thirty tiles away with one dock there gives 900 + 1000 = 1900.
            int64_t score = int64_t(tx - x) * (tx - x) + int64_t(ty - y) * (ty - y) + 1000LL * k;
            if (!docks.empty()) {
                float nearest = -1.0f;
                for (const auto& d : docks) {
                    const float dx = d.first - static_cast<float>(tx), dy = d.second - static_cast<float>(ty);
                    const float n = std::sqrt(dx * dx + dy * dy);
                    if (nearest < 0.0f || n < nearest) nearest = n;
                }
                // Crowding costs more the nearer the closest own dock is: 10000 at 10 tiles, 1000
                // at 100. The test for 0 avoids a division by zero.
                if (nearest > 0.0f) score += trunc_int(100000.0f / nearest);
            }
            // Kept apart from the overall best: the best tile in the largest body without an own
            // dock. A strictly larger body discards the tile found for a smaller one.
            if (k == 0) {
                // A larger body without a dock starts its own best.
                if (body > largest) {
                    largest = body;
                    dockless_x = -1;
                }
                if (body == largest && (dockless_x < 0 || score < dockless_best)) {
                    dockless_best = score;
                    dockless_x = tx, dockless_y = ty;
                }
            }
            // With best 400 and spread 20, a tile scoring 419 still takes over and becomes the new
            // best, so the result is near the lowest score rather than exactly it.
            if (best_x < 0 || score < best + spread) {
                best = score;
                best_x = tx, best_y = ty;
            }
        }
    if (best_x < 0) return nullptr;
    auto made = std::make_unique<VOK_Construction_Item>();
    made->type = plan_item.type;
    made->name = plan_item.name;
    // A site on a body without a dock wins even over a better score elsewhere, which spreads docks
    // over the waters.
    made->x = static_cast<float>(dockless_x >= 0 ? dockless_x : best_x) + 0.5f;
    made->y = static_cast<float>(dockless_x >= 0 ? dockless_y : best_y) + 0.5f;
    made->size_x = plan_item.size_x;
    made->size_y = plan_item.size_y;
    made->size_z = plan_item.size_z;
    return made;
}

// ---- the construction module's request

int MORAK_ConstructionAIModule::place_item(const VOK_Build_List_Item& item, int32_t builder,
                                           MORAK_Placement_State& state, uint32_t start_time,
                                           std::unique_ptr<VOK_Construction_Item>* site) {
    // The item goes one of three ways: docks to the shore search, other items to the free places
    // of an active plan, and the rest to the land search. The plan built here is a local; the land
    // search copies it into the state, so it may end with this call.
    VOK_Construction_Item plan;
    plan.type = item.type;
    plan.name = item.name;
    plan.size_x = item.size_x;
    plan.size_y = item.size_y;
    plan.size_z = item.size_z;
    // A dock stands at a shore, which the land search never offers: with or without a plan it takes
    // the shore site nearest the origin (the plan's, else the first main building's), kept among the
    // placed positions; status 5 when the water offers none. Without any origin the land search
    // answers.
    const bool has_origin = origin_x() > 0.0f && origin_y() > 0.0f;
    if (item.type == 45 && (is_active() || has_origin)) {
        std::unique_ptr<VOK_Construction_Item> dock =
            ai_->information.find_dock_site(plan, trunc_int(origin_x()), trunc_int(origin_y()));
        if (!dock) {
            placement_status = 5;
            return MORAK_InfAIModule::site_none;
        }
        VOK_Construction_Plan_Item placed;
        placed.name = dock->name;
        placed.type = dock->type;
        placed.x = dock->x;
        placed.y = dock->y;
        placed.z = dock->z;
        placed.size_x = dock->size_x;
        placed.size_y = dock->size_y;
        placed.size_z = dock->size_z;
        add_placed(placed);
        placement_status = 0;
        if (site) *site = std::move(dock);
        return MORAK_InfAIModule::site_item;
    }
    // Once an active plan has entries the land search is not a fallback: if no place fits, the
    // item gets status 5 instead.
    if (is_active() && !plan_.empty()) return place_by_plan(item, site);
    // The zero distances and centre are placeholders, because a search with a plan item works out
    // its own.
    return ai_->information.find_building_site(&plan, builder, item.type, item.size_x, item.name.c_str(), 0, 0, 0,
                                               0, state, start_time, site);
}

// Takes the first entry in plan order that is free, accepts the item and can be built on now, so
// the order of the plan sets the priority.
int MORAK_ConstructionAIModule::place_by_plan(const VOK_Build_List_Item& item,
                                              std::unique_ptr<VOK_Construction_Item>* site) {
    VOK_Player* p = ai_->player();
    VOK_Master_Static_Object* master = p ? p->get_master_type(item.type) : nullptr;
    if (master) {
        for (VOK_Construction_Plan_Item& at : plan_) {
            if (!at.is_free() || !takes(at, item)) continue;
            // A place the building cannot stand on now (unexplored, taken, wrong ground) waits.
            int32_t blocker = -1;
            if (master->can_place(p, at.x, at.y, &blocker, 1, 1, 0, 1, 1, 1, nullptr, 0) != 0) continue;
            // Held for the item until its building stands there or its placement fails.
            at.reserved = 1;
            at.item_id = item.item_id;
            auto made = std::make_unique<VOK_Construction_Item>();
            made->type = item.type;
            made->name = item.name;
            made->x = at.x;
            made->y = at.y;
            made->z = at.z;
            made->size_x = item.size_x;
            made->size_y = item.size_y;
            made->size_z = item.size_z;
            placement_status = 0;
            if (site) *site = std::move(made);
            return MORAK_InfAIModule::site_item;
        }
    }
    // Reached when the type is unknown to the player or no place fits; site is left as the caller
    // passed it.
    placement_status = 5;
    return MORAK_InfAIModule::site_none;
}
