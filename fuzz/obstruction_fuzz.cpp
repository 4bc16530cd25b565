// Drives both obstruction grids and a passability map with arbitrary sizes, terrains, outlines and
// finite coordinates far outside the map; checks that the cell words come back after the objects and
// tile marks leave.
#include "Engine/data/data_tables.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/text_in.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/passability_map.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace {

// The input works as a small script: a header gives the map size, terrain codes and a passability
// table, then operation bytes follow, and all of them draw operands from one Input cursor. The
// operations share the two grids, the growing list of objects and one path, so each runs on
// whatever the earlier ones left behind. After the last operation each object is taken out of its
// grid, and the low byte of each ground cell is compared with a copy taken once the terrain was
// loaded.
struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t u8() {
        // Past the end every read gives 0 and n stays at 0, so an operation cut short still
        // finishes, with zero operands.
        if (!n) return 0;
        --n;
        return *p++;
    }
    // A finite float: a small value, a tile edge, or anything finite up to 1e30.
    float f() {
        const uint8_t mode = u8();
        // Small values run from -32 to 34.75 in quarter steps: bytes 0, 10, 2 give 10 * 0.25 + 2 =
        // 4.5.
        if (mode < 128) {
            const int8_t quarters = static_cast<int8_t>(u8());
            const uint8_t whole = u8() & 3;
            return static_cast<float>(quarters) * 0.25f + static_cast<float>(whole);
        }
        uint32_t bits = 0;
        for (int k = 0; k < 4; ++k)
            bits |= static_cast<uint32_t>(u8()) << (8 * k);
        float v;
        std::memcpy(&v, &bits, 4);
        // The mode is at least 128 here, so the fallback is negative, from -384 to -3: mode 200
        // becomes -56 * 3 = -168.
        if (!std::isfinite(v) || std::fabs(v) > 1e30f)
            v = static_cast<float>(static_cast<int8_t>(mode)) * 3.0f;
        return v;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    // Each side is 0 to 255, so w * h is at most 65025; a zero side is passed on too.
    const int32_t w = in.u8(), h = in.u8();
    VOK_Obstruction_Grid ground;
    VOK_Second_Obstruction_Grid second;
    const bool built = ground.build(nullptr, w, h);
    // Both grids must accept or refuse the same sizes.
    if (second.build(nullptr, w, h) != built) std::abort();
    std::vector<uint8_t> terrain(static_cast<size_t>(w) * h);
    for (auto& t : terrain)
        t = in.u8() % 64;
    ground.load_terrain_classes(terrain.data(), static_cast<int32_t>(terrain.size()));
    // Taken after the terrain load and before any object or mark, so it is the state the cells
    // must return to.
    const std::vector<int32_t> clean =
        built ? std::vector<int32_t>(ground.cells(), ground.cells() + w * h) : std::vector<int32_t>();
    float floats[64];
    for (float& f : floats)
        f = (in.u8() & 1) ? 1.0f : 0.0f;
    VOK_Map_Terrain_View view;
    view.width = w;
    view.height = h;
    view.terrain = terrain.data();
    view.grid = built ? &ground : nullptr;
    VOK_Passability_Map_List list(nullptr, view);
    // The table's length is 1 to 64 while terrain codes go up to 63, so some codes may lie beyond
    // its end.
    list.add_table(floats, 1 + in.u8() % 64);

    // The owner outlives its objects.
    std::deque<VOK_Master_Static_Object> masters;
    VOK_Player player(nullptr, 2, 1);
    // A deque keeps its elements in place as it grows, so the object pointers handed to the grids
    // stay valid; a vector could move them.
    std::deque<VOK_Static_Object> objects;
    VOK_Obstruction_Shape* out[16];
    VOK_Crossing_Entry crossings[4];
    int32_t crossing_count = 0;
    ground.set_crossing_list(crossings, &crossing_count, 4);
    VOK_Waypoint_List path;
    // Each pass consumes at least the operation byte, so the loop ends.
    while (in.n) {
        switch (in.u8() % 8) {
        case 0: {
            VOK_Text_In none(nullptr);
            VOK_Master_Static_Object& m = masters.emplace_back(none, VOK_Data_Tables{}, int16_t{1}, false);
            m.obstruction_kind = in.u8() % 12;
            m.obstruction_class = in.u8() % 7;
            m.obstruction_layer = in.u8() % 3;
            m.size_x = std::fabs(in.f());
            m.size_y = std::fabs(in.f());
            // Separate declarators are evaluated in order, so x always takes its bytes before y;
            // function arguments would not promise that.
            const float x = in.f(), y = in.f();
            VOK_Static_Object& o = objects.emplace_back(&m, &player, x, y, 0.0f, 0);
            o.id = static_cast<int32_t>(objects.size());
            obstruction_grid_for(&o, &ground, &second)->add_object(&o);
            break;
        }
        case 1:
            if (!objects.empty()) {
                VOK_Static_Object& o = objects[in.u8() % objects.size()];
                o.x = in.f();
                o.y = in.f();
                // The object was added to its grid when it was made; it is added again at the new
                // position with no removal between.
                obstruction_grid_for(&o, &ground, &second)->add_object(&o);
            }
            break;
        case 2: {
            const float x0 = in.f(), y0 = in.f(), x1 = in.f(), y1 = in.f();
            const int32_t flags = in.u8() & (16 | 32 | 64);
            const bool margin_on = in.u8() & 1;
            const float margin = std::fabs(in.f());
            // The margin is set on the ground grid alone and stays in force for later operations,
            // until this case runs again.
            ground.set_margin(margin_on, margin);
            int32_t n = 0;
            // The capacity is 0 to 16, never more than out can hold.
            ground.collect_shapes(x0, y0, x1, y1, flags, &n, out, in.u8() % 17, -2, nullptr, 0);
            ground.is_blocked(x0, y0, x1, y1, flags, 1, nullptr, 0);
            second.collect_shapes(x0, y0, x1, y1, flags, &n, out, 16, -2, nullptr, 0);
            second.is_blocked(x0, y0, x1, y1, flags, -2, nullptr, 0);
            break;
        }
        case 3: {
            const float x0 = in.f(), y0 = in.f(), x1 = in.f(), y1 = in.f();
            const int32_t mask = ground.get_terrain_mask(floats, 64);
            ground.mark_impassable_tiles(x0, y0, x1, y1, mask);
            second.mark_impassable_tiles(x0, y0, x1, y1, 0);
            int32_t n = 0;
            ground.collect_shapes(x0, y0, x1, y1, 0, &n, out, 16, -2, nullptr, 0);
            // The marks must go before the next operation, or they could still be in the cells at
            // the final comparison.
            ground.clear_tile_marks();
            break;
        }
        case 4: {
            // Corners run from -256 to 254, so rectangles can start off the map on the low side.
            const int32_t x0 = static_cast<int8_t>(in.u8()) * 2, y0 = static_cast<int8_t>(in.u8()) * 2;
            const int32_t dx = in.u8() % 8, dy = in.u8() % 8, cls = in.u8();
            ground.block_tiles(x0, y0, x0 + dx, y0 + dy, cls, 3, nullptr);
            // dx and dy are at most 7, so this rectangle covers whatever was just blocked: with dx
            // = 3, x0 to x0 + 3 lies inside x0 to x0 + 7.
            ground.unblock_tiles(x0, y0, x0 + 7, y0 + 7, nullptr);
            break;
        }
        case 5:
            if (list.count()) {
                // A braced list is evaluated left to right, so the four bytes fill the rectangle
                // in a fixed order.
                const VOK_Tile_Rect rect{static_cast<int8_t>(in.u8()), static_cast<int8_t>(in.u8()),
                                         static_cast<int8_t>(in.u8()), static_cast<int8_t>(in.u8())};
                const float fx = in.f(), fy = in.f(), tx = in.f(), ty = in.f();
                const float reach = std::fabs(in.f()) * 0.01f;
                const float range = static_cast<float>(in.u8() % 4);
                const int32_t count = in.u8() & 1;
                list.map(0)->find_path(&path, fx, fy, tx, ty, reach, range, 0, count, &rect);
            }
            break;
        case 6:
            if (list.count()) {
                VOK_Player a(nullptr, 1, 1), b(nullptr, 2, 1);
                a.start_x = static_cast<int8_t>(in.u8());
                a.start_y = static_cast<int8_t>(in.u8());
                b.start_x = in.u8();
                b.start_y = in.u8();
                VOK_Player* players[] = {&player, &a, &b};
                const int32_t inner = in.u8() % 8, outer = in.u8() % 16;
                const bool trim = in.u8() & 1;
                list.map(0)->get_player_wall_runs(inner, outer, trim, players, 3);
            }
            break;
        default:
            if (!objects.empty()) {
                VOK_Static_Object& o = objects[in.u8() % objects.size()];
                VOK_Obstruction_Grid* g = obstruction_grid_for(&o, &ground, &second);
                VOK_Chain_Edit* r = nullptr;
                if (g->open_chain_edit(&o, &r)) {
                    VOK_Obstruction_Shape* s = g->shape_pool()->take();
                    s->flags = 1;
                    s->owner = &o;
                    s->kind = (in.u8() & 1) ? 3 : 5;
                    s->dirty = 1;
                    // Kind 5 takes bounds 4 to 7, kind 3 takes 0 to 3.
                    for (uint8_t i = 0; i < 4; ++i)
                        s->bounds[i] = static_cast<uint8_t>(s->kind == 5 ? 4 + i : i);
                    for (int i = 0; i < 4; ++i)
                        s->geometry[i] = in.f();
                    r->shapes.push_back(s);
                    // The range may reach past the chain's end: first can be 3 when the chain
                    // holds a single shape.
                    const int32_t first = in.u8() % 4, count = in.u8() % 3;
                    g->remove_chain_entries(r, first, count);
                    // Closes the edit opened above, after both the added shape and the removal.
                    g->commit_chain_edit(r);
                }
            }
            break;
        }
    }
    // Everything leaves again: the cell words are as loaded.
    for (auto& o : objects) {
        VOK_Obstruction_Grid* g = obstruction_grid_for(&o, &ground, &second);
        g->remove_object_chain(&o);
        g->remove_object(&o);
    }
    if (built) {
        // Just the low eight bits are compared; the upper bits of a cell may differ from the copy.
        for (int32_t i = 0; i < w * h; ++i)
            if ((ground.cells()[i] & 0xFF) != (clean[i] & 0xFF)) std::abort();
        if (ground.get_shape_checksum() != 0 || second.get_shape_checksum() != 0) std::abort();
    }
    return 0;
}
