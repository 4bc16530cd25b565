/*
 * Builds obstruction grids on small maps and holds them to exact numbers: cell indices, cell
 * words, shape counts, crossing points and saved bytes. Most tests make their objects in a
 * `World_Things`, add them to a grid, query it and then take them out again. Two tests use random
 * input instead: one compares two grids filled in different orders, the other compares the grid
 * with a plain model that looks at each outline in turn. Margin, ignore list, crossing list and
 * hooks stay on a grid until they are set again, so a test that changes one has to set it anew
 * before a query that should not see it.
 */
#include "Engine/map/obstruction_grid.h"

#include "Engine/data/data_io.h"
#include "Engine/data/data_tables.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/text_in.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

// An object that lets the players in its pass set through (a gate of the game layer).
struct Test_Object : VOK_Static_Object {
    using VOK_Static_Object::VOK_Static_Object;
    // Players whose query passes through this object. It starts empty, so an object blocks each
    // player until a test fills the set. A query without a player filter is not let through by it.
    std::set<int32_t> passes;
    int is_passable_for(int32_t player) override { return passes.count(player) ? 1 : 0; }
};

// Objects and their masters, kept at stable addresses.
struct World_Things {
    // Owners outlive their objects.
    std::deque<VOK_Master_Static_Object> masters;
    std::deque<VOK_Player> players;
    // A deque does not move its elements when it grows at the end, so the pointers that `make`
    // returns and the master and owner pointers inside the objects stay valid. Members are
    // destroyed in reverse order of declaration, so the objects go before the players and masters
    // they point to; keep this list last.
    std::deque<Test_Object> objects;

    // Creates an object with a master and a player of its own, but does not add it to a grid. rx
    // and ry are half sizes: a rectangle at (10, 10) with 1 and 1 covers 9 to 11 on both axes. A
    // test may change the returned object's position and add it again, which moves its outline.
    Test_Object* make(int kind, int cls, float x, float y, float rx, float ry, int layer = 0,
                      int player = 1) {
        VOK_Text_In none(nullptr);
        VOK_Master_Static_Object& m = masters.emplace_back(none, VOK_Data_Tables{}, int16_t{1}, false);
        m.obstruction_kind = static_cast<uint8_t>(kind);
        m.obstruction_class = static_cast<uint8_t>(cls);
        m.obstruction_layer = static_cast<uint8_t>(layer);
        m.size_x = rx;
        m.size_y = ry;
        VOK_Player& p = players.emplace_back(nullptr, player, uint8_t{1});
        Test_Object& o = objects.emplace_back(&m, &p, x, y, 0.0f, 0);
        // Ids count from 1 in order of creation, so two `World_Things` filled by the same calls
        // give equal ids to matching objects. The tests that compare two grids depend on that,
        // because cell lists are ordered by id.
        o.id = static_cast<int32_t>(objects.size());
        return &o;
    }
};

// Takes a copy, so that a later change of the grid cannot alter the words a test compares with. It
// needs a built ground grid: `cells()` is null on a grid without cell words.
std::vector<int32_t> all_cells(const VOK_Obstruction_Grid& g) {
    return std::vector<int32_t>(g.cells(), g.cells() + g.width() * g.height());
}

TEST(ObstructionGrid, SizesLevelsAndPool) {
    struct Case {
        int w, h;
        bool ok;
        int levels, cells, first_block, further_block;
    };
    // The root cell's side is the first power of two above the larger map side, 8 at least: 100
    // gives 128, but 128 already gives 256 and a sixth level. Each level has four times the cells
    // of the one above, so five levels make 1 + 4 + 16 + 64 + 256 = 341. The pool's first block
    // has a quarter as many shapes as the map has tiles and later blocks an eighth, rounded down:
    // 255 x 255 gives 16256 and 8128. Of the refused sizes, 7 x 1 has too few tiles and 3 x 3 too
    // short a side.
    const Case cases[] = {
        {100, 100, true, 5, 341, 2500, 1250},
        {255, 255, true, 6, 1365, 16256, 8128},
        {128, 40, true, 6, 1365, 1280, 640},
        {4, 2, true, 1, 1, 2, 1},
        {8, 1, true, 2, 5, 2, 1},
        {127, 127, true, 5, 341, 4032, 2016},
        {0, 10, false, 0, 0, 0, 0},
        {3, 3, false, 0, 0, 0, 0},
        {7, 1, false, 0, 0, 0, 0},
        {256, 10, false, 0, 0, 0, 0},
        {10, -4, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        VOK_Obstruction_Grid g;
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        ASSERT_EQ(g.build(nullptr, c.w, c.h), c.ok);
        if (!c.ok) {
            // An unbuilt grid blocks everything and holds nothing.
            EXPECT_TRUE(g.is_blocked(1, 1, 2, 2, 0, -2, nullptr, 0));
            EXPECT_EQ(g.cells(), nullptr);
            continue;
        }
        EXPECT_EQ(g.level_count(), c.levels);
        EXPECT_EQ(g.quadtree_cell_count(), c.cells);
        EXPECT_EQ(g.level_cell_size(c.levels - 1), 8);
        EXPECT_EQ(g.shape_pool()->block_size(0), c.first_block);
        // On the smallest maps the first block has only 2 shapes, which cannot hold four border
        // squares, so this difference would be negative there.
        if (c.first_block >= 4) {
            EXPECT_EQ(g.shape_pool()->available(), c.first_block - 4); // the border squares
        }
        // Exhausting the first block adds one of the further size.
        std::vector<VOK_Obstruction_Shape*> taken;
        // Takes shapes until the pool has to add a block, which shows the size of that block. They
        // are all given back before the grid goes.
        while (g.shape_pool()->block_count() == 1)
            taken.push_back(g.shape_pool()->take());
        EXPECT_EQ(g.shape_pool()->block_size(1), c.further_block);
        for (auto* s : taken)
            g.shape_pool()->give_back(s);
    }
    VOK_Obstruction_Grid g;
    ASSERT_TRUE(g.build(nullptr, 100, 100));
    // The refused second call must also leave the first build as it was, which the cell sizes
    // below show: 128, 64, 32, 16 and 8.
    EXPECT_FALSE(g.build(nullptr, 100, 100)); // built once
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(g.level_cell_size(i), 128 >> i);
}

TEST(ObstructionGrid, PlacingRule) {
    VOK_Obstruction_Grid g;
    ASSERT_TRUE(g.build(nullptr, 255, 255)); // l = 256, six levels, first cells 0, 1, 5, 21, 85, 341
    // The index of the deepest level's first cell, after the 1 + 4 + 16 + 64 + 256 cells of the
    // levels above it. That level has 32 cells of 8 tiles in a row, so the cell of tile (x, y) is
    // 341 + (y / 8) * 32 + x / 8.
    const int deepest = 341;
    struct Case {
        float x0, y0, x1, y1;
        int cell;
    };
    // Worked cases: tiles 10 to 10 lie in column 1, row 1, so the cell is 341 + 32 + 1 = 374. A
    // box ending exactly at 200 still belongs to tile 199, which is in column 24. Floats near 200
    // are about 0.000015 apart, so taking a millionth off the upper edge in float changes nothing
    // and cannot give that result. The last row is clamped to column 31, row 31, the last cell of
    // the tree.
    const Case cases[] = {
        {10, 10, 11, 11, deepest + (1 << 5) + 1},     // a unit tile ends on a tile edge
        {7.5f, 3, 8.5f, 4, 85},                       // straddles an 8-tile boundary: one level up
        {199, 199, 200, 200, deepest + 24 * 32 + 24}, // far out, still the tile before the edge
        {199.5f, 0, 200, 1, deepest + 24},            // in float, 200 - 0.000001 is 200
        {0, 0, 255, 255, 0},                          // the whole map: the root
        {-50, -50, -40, -40, deepest},                // off the map: clamped, not out of range
        {300, 300, 400, 400, deepest + 31 * 32 + 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1);
        EXPECT_EQ(g.cell_for_box(c.x0, c.y0, c.x1, c.y1), c.cell);
    }
}

TEST(ObstructionGrid, ObjectsEnterAndLeave) {
    World_Things w;
    VOK_Obstruction_Grid g;
    ASSERT_TRUE(g.build(nullptr, 32, 32));
    std::vector<uint8_t> terrain(32 * 32, 0);
    terrain[5] = 1;
    terrain[6] = 60; // past the table: class 4
    ASSERT_TRUE(g.load_terrain_classes(terrain.data(), static_cast<int32_t>(terrain.size())));
    // Ten numbers for 1024 tiles are refused as a whole; the two words checked next still hold
    // what the full load gave them.
    EXPECT_FALSE(g.load_terrain_classes(terrain.data(), 10));
    EXPECT_EQ(g.cell_word(5, 0), 1);
    EXPECT_EQ(g.cell_word(6, 0), 4);
    // Holds terrain classes only, with no blocked tile. The test comes back to this state at its
    // end, so it also catches bits that a removal leaves behind.
    const auto before = all_cells(g);

    // Refused kinds and classes change nothing.
    for (auto [kind, cls] : {std::pair{0, 1}, {2, 0}, {4, 1}, {6, 2}})
        EXPECT_FALSE(g.add_object(w.make(kind, cls, 5, 5, 1, 1)));
    EXPECT_EQ(all_cells(g), before);

    // Kind 1: tiles only.
    Test_Object* house = w.make(1, 5, 4, 4, 1, 1, 0, 3);
    EXPECT_TRUE(g.add_object(house));
    EXPECT_EQ(house->get_outline(), nullptr);
    // The footprint is 3 to 5 on both axes and its upper edge is exclusive, so tiles 3 and 4 are
    // taken and tile 5 stays free. The word joins owner 3, the extra bit that only class 5 sets,
    // the blocked bit, the class and the terrain class: 196608 + 32768 + 16384 + 1280 + 4 =
    // 247044.
    for (int y = 3; y <= 4; ++y)
        for (int x = 3; x <= 4; ++x)
            EXPECT_EQ(g.cell_word(x, y), (3 << 16) | 32768 | 16384 | (5 << 8) | 4);
    EXPECT_EQ(g.cell_word(5, 4), 4);
    EXPECT_EQ(g.cell_word(2, 3), 4);

    // A unit smaller than a tile blocks the tile only while its footprint crosses a tile edge: one
    // inside a tile blocks none, so it never walls itself (or its neighbours) in.
    const auto before_units = all_cells(g);
    // The blocked tiles run from the one that holds the low edge up to, but not including, the one
    // that holds the high edge. Here both edges, 9.3 and 9.7, lie in tile 9, so the range is
    // empty.
    EXPECT_TRUE(g.add_object(w.make(1, 1, 9.5f, 9.5f, 0.2f, 0.2f)));
    EXPECT_EQ(all_cells(g), before_units);
    // This footprint crosses a tile edge in x only (9.7 to 10.1). The range in y is still empty,
    // so no tile is blocked; an object must cross an edge on both axes to take one.
    EXPECT_TRUE(g.add_object(w.make(1, 1, 9.9f, 9.5f, 0.2f, 0.2f)));
    EXPECT_EQ(all_cells(g), before_units);
    // 11.7 to 12.1 on both axes gives tile 11 alone. The loop looks at the ring of tiles around it
    // as well, so a range one tile too long would show.
    Test_Object* on_corner = w.make(1, 1, 11.9f, 11.9f, 0.2f, 0.2f);
    EXPECT_TRUE(g.add_object(on_corner));
    for (int y = 10; y <= 12; ++y)
        for (int x = 10; x <= 12; ++x)
            EXPECT_EQ(g.cell_word(x, y) & 16384, x == 11 && y == 11 ? 16384 : 0) << x << "," << y;
    EXPECT_TRUE(g.remove_object(on_corner));
    EXPECT_EQ(all_cells(g), before_units);

    // Kind 2: tiles and a rectangle of outline class 3; kind 5: a circle.
    Test_Object* wall = w.make(2, 3, 10, 10, 1.5f, 0.5f);
    Test_Object* tree = w.make(5, 2, 20.5f, 20.5f, 0.5f, 0.5f);
    ASSERT_TRUE(g.add_object(wall));
    ASSERT_TRUE(g.add_object(tree));
    ASSERT_NE(wall->get_outline(), nullptr);
    EXPECT_EQ(wall->get_outline()->outline_class, 3);
    EXPECT_EQ(wall->get_outline()->kind, 2);
    EXPECT_EQ(tree->get_outline()->kind, 5);
    // The fourth geometry number of a circle is its squared radius, 0.5 * 0.5, and its box is the
    // centre less and plus the radius: 20.5 - 0.5 = 20.
    EXPECT_EQ(tree->get_outline()->geometry[3], 0.25f);
    EXPECT_EQ(tree->get_outline()->min_x(), 20.0f);
    // The wall covers 8.5 to 11.5 by 9.5 to 10.5, which blocks tiles 8 to 10 of row 9 and not tile
    // 11.
    EXPECT_EQ(g.cell_word(8, 9) & 16384, 16384);
    EXPECT_EQ(g.cell_word(11, 9) & 16384, 0);

    // Far off the map: nothing to block, no overflow, the outline lands in a clamped cell.
    Test_Object* lost = w.make(2, 3, -1e30f, 3e9f, 1, 1);
    // Both coordinates lie outside the range of a 32-bit integer, and converting such a float
    // directly is undefined in C++. They have to be limited while still float.
    EXPECT_TRUE(g.add_object(lost));
    EXPECT_TRUE(g.remove_object(lost));

    // Removing restores the words and frees the outlines.
    EXPECT_TRUE(g.remove_object(house));
    EXPECT_TRUE(g.remove_object(wall));
    EXPECT_TRUE(g.remove_object(tree));
    EXPECT_FALSE(g.remove_object(tree)); // no outline left
    EXPECT_EQ(all_cells(g), before);
    EXPECT_EQ(g.get_shape_checksum(), 0u);
}

TEST(ObstructionGrid, MovesKeepEachCellInIdOrder) {
    World_Things w;
    VOK_Obstruction_Grid g;
    ASSERT_TRUE(g.build(nullptr, 64, 64));
    Test_Object* a = w.make(3, 2, 2.5f, 2.5f, 0.25f, 0.25f);
    Test_Object* b = w.make(3, 2, 3.5f, 3.5f, 0.25f, 0.25f);
    Test_Object* c = w.make(3, 2, 4.5f, 4.5f, 0.25f, 0.25f);
    // Added as ids 3, 1, 2, so a list that kept the order of arrival would fail the first check.
    for (auto* o : {c, a, b})
        ASSERT_TRUE(g.add_object(o));
    const int cell = a->get_outline()->cell;
    // Reads the ids of one cell's list and checks on the way that each shape's own slot equals its
    // place in the list. An insertion or removal that shifts entries without renumbering the slots
    // behind it fails here.
    auto listed = [&](int at) {
        std::vector<int32_t> ids;
        for (int i = 0; i < g.quadtree_cell_entries(at); ++i) {
            EXPECT_EQ(g.quadtree_cell_entry(at, i)->slot, i);
            ids.push_back(g.quadtree_cell_entry(at, i)->id);
        }
        return ids;
    };
    EXPECT_EQ(listed(cell), (std::vector<int32_t>{a->id, b->id, c->id}));
    // The box now spans 5.25 to 5.75, still within the first 8-tile cell.
    a->x = 5.5f; // same cell: nothing moves
    ASSERT_TRUE(g.add_object(a));
    EXPECT_EQ(a->get_outline()->slot, 0);
    a->x = 40.5f; // another cell: the others close up in order
    ASSERT_TRUE(g.add_object(a));
    EXPECT_NE(a->get_outline()->cell, cell);
    EXPECT_EQ(listed(cell), (std::vector<int32_t>{b->id, c->id}));
    a->x = 2.5f; // back: in front again
    ASSERT_TRUE(g.add_object(a));
    EXPECT_EQ(listed(cell), (std::vector<int32_t>{a->id, b->id, c->id}));
    // Tile marks (negative ids) go in front of the outlines and leave the rest in order.
    g.mark_tile(3, 2);
    g.mark_tile(2, 3);
    EXPECT_EQ(listed(cell).size(), 5u);
    // The ids of the two marks must differ and rise, so the order among marks is fixed too and
    // does not depend on which one was made first.
    EXPECT_LT(listed(cell)[0], listed(cell)[1]);
    EXPECT_EQ(listed(cell)[2], a->id);
    g.clear_tile_marks();
    EXPECT_EQ(listed(cell), (std::vector<int32_t>{a->id, b->id, c->id}));
    // The object was moved to this place and back, so a hit here would mean that an entry or its
    // cached bounds stayed behind in the cell it left.
    EXPECT_FALSE(g.is_blocked(40.6f, 2.6f, 40.6f, 2.6f, 32, -2, nullptr, 0));
    EXPECT_TRUE(g.is_blocked(2.5f, 2.5f, 2.5f, 2.5f, 32, -2, nullptr, 0));
}

// A saved game's grid is rebuilt from its objects, in another order than play inserted and moved them:
// two grids that hold the same outlines, reached by different insertions, moves and removals, must
// give the same answer to every query, down to the order of collected shapes and crossings and which
// shapes a full array keeps.
TEST(ObstructionGrid, AnswersDoNotDependOnInsertionOrder) {
    // A fixed seed repeats the same run on one standard library. The engine's numbers are set by
    // the standard, but the distributions and the shuffle may give other cases with another
    // library.
    std::mt19937 rng(77);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // An object holds its outline: each grid gets its own copy of the same objects.
    World_Things w1, w2;
    std::vector<Test_Object*> objs, copies;
    for (int i = 0; i < 60; ++i) {
        // Only kinds that have an outline are used, as a kind-1 object would add nothing to the
        // cells.
        const int kind = std::array{2, 3, 5}[static_cast<size_t>(pick(0, 2))];
        // A crowd around the middle lines of the tree, so that many outlines share cells of every level.
        const float x = i % 4 == 0 ? 16.0f + uni(-0.3f, 0.3f) : uni(10, 22);
        const float y = i % 4 == 1 ? 16.0f + uni(-0.3f, 0.3f) : uni(10, 22);
        const float rx = uni(0.2f, 1.5f), ry = uni(0.2f, 1.5f);
        const int player = pick(1, 3);
        // The random values are drawn before this loop, so that both copies get the same ones and
        // both lists give the same id to object i. A draw inside the loop would make the two
        // worlds differ.
        for (auto [w, list] : {std::pair{&w1, &objs}, {&w2, &copies}}) {
            Test_Object* o = w->make(kind, kind == 2 ? 3 : 2, x, y, rx, ry, 0, player);
            if (i % 7 == 0) o->passes = {2};
            list->push_back(o);
        }
    }
    std::vector<uint8_t> terrain(32 * 32, 0);
    for (int i = 0; i < 60; ++i)
        terrain[static_cast<size_t>(pick(0, 32 * 32 - 1))] = 1;

    VOK_Obstruction_Grid in_order, shuffled;
    for (auto* g : {&in_order, &shuffled}) {
        ASSERT_TRUE(g->build(nullptr, 32, 32));
        ASSERT_TRUE(g->load_terrain_classes(terrain.data(), 32 * 32));
    }
    for (auto* o : objs)
        ASSERT_TRUE(in_order.add_object(o));
    // The other grid: reversed, then each object moved away and back in a shuffled order, and a few
    // removed and added again.
    for (auto it = copies.rbegin(); it != copies.rend(); ++it)
        ASSERT_TRUE(shuffled.add_object(*it));
    std::vector<Test_Object*> moves = copies;
    std::shuffle(moves.begin(), moves.end(), rng);
    for (auto* o : moves) {
        // The old position is kept and put back as it was. Working it out again as 30 - (30 - x)
        // could round to a neighbouring float, and the two grids would then no longer hold equal
        // outlines.
        const float x = o->x, y = o->y;
        o->x = 30 - x, o->y = 31 - y;
        ASSERT_TRUE(shuffled.add_object(o));
        o->x = x, o->y = y;
        ASSERT_TRUE(shuffled.add_object(o));
    }
    for (int i = 0; i < 60; i += 5) {
        // Takes twelve of the 60 outlines out and adds them again, so that shapes go back to the
        // pool and are taken anew, not just moved.
        ASSERT_TRUE(shuffled.remove_object(moves[static_cast<size_t>(i)]));
        ASSERT_TRUE(shuffled.add_object(moves[static_cast<size_t>(i)]));
    }
    // (The cell words differ: a moved kind-2 object leaves its old tiles blocked. Saved games keep them.)
    EXPECT_EQ(in_order.get_shape_checksum(), shuffled.get_shape_checksum());

    struct Query {
        const char* what;
        int32_t flags;
        int32_t capacity;
        int32_t player;
        float margin; // 0: off
        bool marks;   // impassable tiles marked along the segment first
        bool point;
    };
    // Small capacities are here on purpose: when more shapes are hit than fit, the array keeps
    // those found first, so a difference in search order changes the answer itself and not just
    // its order.
    const Query table[] = {
        {"segment", 0, 25, VOK_Obstruction_Grid::no_player_filter, 0, false, false},
        {"segment, full array", 0, 3, VOK_Obstruction_Grid::no_player_filter, 0, false, false},
        {"one slot", 0, 1, VOK_Obstruction_Grid::no_player_filter, 0.6f, false, false},
        {"crossings", VOK_Obstruction_Grid::query_record_crossings, 25,
         VOK_Obstruction_Grid::no_player_filter, 0.4f, false, false},
        {"crossings, full", VOK_Obstruction_Grid::query_record_crossings, 4,
         VOK_Obstruction_Grid::no_player_filter, 0.4f, false, false},
        {"point", VOK_Obstruction_Grid::query_point, 25, VOK_Obstruction_Grid::no_player_filter, 0.5f, false,
         true},
        {"point, first only", VOK_Obstruction_Grid::query_point, 1, 2, 0.5f, false, true},
        {"player 2 passes gates", 0, 25, 2, 0.3f, false, false},
        {"tile marks", VOK_Obstruction_Grid::query_restrict_marked, 25,
         VOK_Obstruction_Grid::no_player_filter, 0.5f, true, false},
        {"tile marks, full",
         VOK_Obstruction_Grid::query_restrict_marked | VOK_Obstruction_Grid::query_record_crossings, 5,
         VOK_Obstruction_Grid::no_player_filter, 0.5f, true, false},
    };
    // The defaulted comparison is exact, floats included. Both grids hold the same numbers and
    // should do the same arithmetic, so no tolerance is allowed for.
    struct Answer {
        bool full = false, blocked = false;
        std::vector<int32_t> ids;
        std::vector<std::array<float, 3>> crossings;
        bool operator==(const Answer&) const = default;
    };
    // Puts one query with all its settings to one grid. The order matters: settings and tile marks
    // first, then the search, then everything switched off again, since these settings would
    // otherwise reach the next query.
    auto ask = [](VOK_Obstruction_Grid& g, const Query& q, float x0, float y0, float x1, float y1,
                  const int32_t* ignore) {
        Answer a;
        VOK_Crossing_Entry crossings[16];
        int32_t crossing_count = 0;
        g.set_crossing_list(crossings, &crossing_count, 16);
        g.set_margin(q.margin > 0, q.margin);
        g.set_ignore_list(true, ignore, 2);
        // Mask 2 admits neither class 1 nor class 4, the only classes on this map, so each tile of
        // the rectangle gets a mark. That gives the search many entries with negative ids next to
        // the outlines.
        if (q.marks) g.mark_impassable_tiles(x0, y0, x1, y1, 2);
        VOK_Obstruction_Shape* out[25];
        int32_t n = 0;
        a.full = g.collect_shapes(x0, y0, x1, y1, q.flags, &n, out, q.capacity, q.player, ignore, 1);
        for (int32_t i = 0; i < n; ++i)
            a.ids.push_back(out[i]->id);
        // Copied out before `is_blocked` runs, because that call gets the same flags, the one for
        // recording crossings among them, while the list is still attached.
        for (int32_t i = 0; i < crossing_count; ++i)
            a.crossings.push_back({static_cast<float>(crossings[i].id), crossings[i].x, crossings[i].y});
        a.blocked = g.is_blocked(x0, y0, x1, y1, q.flags, q.player, ignore, 1);
        if (q.marks) g.clear_tile_marks();
        g.set_ignore_list(false, nullptr, 0);
        g.set_margin(false, 0);
        // The grid keeps the bare pointers it is given. The entries and the counter are locals of
        // this call, so they must be detached before it returns; the same goes for the ignore list
        // above.
        g.set_crossing_list(nullptr, nullptr, 0);
        return a;
    };
    int differing_orders = 0, truncated = 0;
    for (const Query& q : table)
        for (int i = 0; i < 150; ++i) {
            const float x0 = uni(8, 24), y0 = uni(8, 24);
            // A point query reads only its first point. For a segment, the second end is kept half
            // a tile inside the 32 x 32 map, so the segment itself does not leave it.
            const float x1 = q.point ? x0 : std::clamp(x0 + uni(-8, 8), 0.5f, 31.5f);
            const float y1 = q.point ? y0 : std::clamp(y0 + uni(-8, 8), 0.5f, 31.5f);
            const int32_t ignore[2] = {objs[static_cast<size_t>(pick(0, 59))]->id,
                                       objs[static_cast<size_t>(pick(0, 59))]->id};
            const Answer a = ask(in_order, q, x0, y0, x1, y1, ignore);
            const Answer b = ask(shuffled, q, x0, y0, x1, y1, ignore);
            EXPECT_TRUE(a == b) << q.what << " from (" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1
                                << ")";
            // Ids rise within one cell, so a result that is not sorted must have come from more
            // than one cell.
            differing_orders += !std::is_sorted(a.ids.begin(), a.ids.end());
            truncated += a.full;
        }
    // The cases reach the order questions: results that run across cells, and full arrays.
    EXPECT_GT(differing_orders, 20);
    EXPECT_GT(truncated, 100);
}

TEST(ObstructionGrid, FootprintObjectsUseTheMap) {
    struct Calls {
        int marks = 0, clears = 0;
        int32_t r[6] = {};
    } calls;
    VOK_Obstruction_Grid::Map_Hooks hooks;
    hooks.data = &calls;
    // The hooks are plain function pointers, so a lambda may capture nothing; what it needs comes
    // through the data pointer.
    hooks.mark_footprint = [](void* d, int32_t ax, int32_t ay, int32_t x0, int32_t y0, int32_t x1,
                              int32_t y1) {
        auto* c = static_cast<Calls*>(d);
        ++c->marks;
        const int32_t v[6] = {ax, ay, x0, y0, x1, y1};
        std::copy(v, v + 6, c->r);
    };
    hooks.clear_footprint = [](void* d, int32_t, int32_t, int32_t, int32_t) {
        ++static_cast<Calls*>(d)->clears;
    };
    World_Things w;
    VOK_Obstruction_Grid g;
    ASSERT_TRUE(g.build(nullptr, 32, 32));
    g.set_map_hooks(hooks);
    Test_Object* o = w.make(10, 4, 6, 7, 1.5f, 1.5f);
    ASSERT_TRUE(g.add_object(o));
    ASSERT_TRUE(g.add_object(o)); // marks the footprint only once
    EXPECT_EQ(calls.marks, 1);
    // The anchor is the object's own tile (6, 7). The rectangle is inclusive: 4.5 to 7.5 gives
    // tiles 4 to 7 and 5.5 to 8.5 gives tiles 5 to 8, so a tile covered only in part counts here.
    const int32_t expect[6] = {6, 7, 4, 5, 7, 8};
    EXPECT_TRUE(std::equal(expect, expect + 6, calls.r));
    EXPECT_EQ(o->get_outline()->kind, 2);
    EXPECT_EQ(g.cell_word(4, 5) & 16384, 16384);
    EXPECT_TRUE(g.remove_object(o));
    EXPECT_EQ(calls.clears, 1);
    // No terrain was loaded in this test, so a word without its blocked part is 0.
    EXPECT_EQ(g.cell_word(4, 5), 0);
}

TEST(ObstructionGrid, CellWordsAndTileMarks) {
    VOK_Obstruction_Grid g;
    ASSERT_TRUE(g.build(nullptr, 16, 12));
    std::vector<uint8_t> terrain(16 * 12);
    for (size_t i = 0; i < terrain.size(); ++i)
        terrain[i] = static_cast<uint8_t>((i * 7) % 5); // classes 4,1,2,4,2
    ASSERT_TRUE(g.load_terrain_classes(terrain.data(), static_cast<int32_t>(terrain.size())));
    struct Seen {
        int calls = 0;
        int32_t r[4] = {};
    } seen;
    g.set_change_callback(
        [](void* d, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
            auto* s = static_cast<Seen*>(d);
            ++s->calls;
            s->r[0] = x0, s->r[1] = y0, s->r[2] = x1, s->r[3] = y1;
        },
        &seen);
    const auto clean = all_cells(g);

    // Rectangles reaching past the map are clamped, and the callback hears the clamped one.
    EXPECT_TRUE(g.block_tiles(14, -3, 40, 1, 70, 2, nullptr)); // class keeps its low six bits
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.r[0], 14);
    EXPECT_EQ(seen.r[1], 0);
    EXPECT_EQ(seen.r[2], 15);
    EXPECT_EQ(seen.r[3], 1);
    EXPECT_EQ(g.cell_word(15, 1), (2 << 16) | 16384 | (6 << 8) | clean[1 * 16 + 15]);
    EXPECT_TRUE(g.block_tiles(-5, -5, -1, -1, 1, 1, nullptr)); // wholly outside: nothing
    // A reversed rectangle holds no tile: blocking it changes nothing, unblocking it frees nothing.
    EXPECT_TRUE(g.block_tiles(6, 6, 5, 7, 1, 1, nullptr));
    EXPECT_TRUE(g.block_tiles(6, 6, 7, 5, 1, 1, nullptr));
    EXPECT_TRUE(g.unblock_tiles(15, 1, 14, 0, nullptr));
    EXPECT_EQ(g.cell_word(15, 1), (2 << 16) | 16384 | (6 << 8) | clean[1 * 16 + 15]);
    // Still the one call from the first rectangle: an area that holds no tile must not be told,
    // neither when blocking nor when unblocking.
    EXPECT_EQ(seen.calls, 1);
    EXPECT_TRUE(g.unblock_tiles(14, -3, 40, 1, nullptr));
    EXPECT_EQ(all_cells(g), clean);

    // Marks: terrains outside the mask (class 1 only allowed) are marked once each.
    g.mark_tile(3, 3);
    const bool pre_marked_open = (g.cell_word(3, 3) & 1) != 0;
    // The corners come in reverse order and still give tiles 2 to 5 by 2 to 4. Of these twelve,
    // only (5, 3) and (4, 4) are class 1, so ten marks are expected.
    ASSERT_TRUE(g.mark_impassable_tiles(5.5f, 4.2f, 2.0f, 2.0f, 1));
    int expected = pre_marked_open ? 1 : 0;
    for (int y = 2; y <= 4; ++y)
        for (int x = 2; x <= 5; ++x) {
            const int32_t word = g.cell_word(x, y);
            if (!(word & 1)) ++expected;
            EXPECT_EQ((word & 128) != 0, !(word & 1) || (x == 3 && y == 3)) << x << "," << y;
        }
    EXPECT_EQ(g.tile_mark_count(), expected);
    EXPECT_TRUE(g.is_blocked(3.5f, 3.5f, 3.5f, 3.5f, 32, -2, nullptr, 0));
    g.clear_tile_marks();
    EXPECT_EQ(g.tile_mark_count(), 0);
    // Whole words are compared, so the mark bit must be gone from each tile and the terrain class
    // below it unchanged.
    EXPECT_EQ(all_cells(g), clean);
    EXPECT_FALSE(g.is_blocked(3.5f, 3.5f, 3.5f, 3.5f, 32, -2, nullptr, 0));
    EXPECT_EQ(g.get_shape_checksum(), 0u);

    // Terrain masks read only the first 32 floats, and nothing past the table.
    std::vector<float> floats(55, 0.0f);
    floats[1] = 1.0f;  // class 1
    floats[37] = 1.0f; // class 2 but past 31
    EXPECT_EQ(g.get_terrain_mask(floats.data(), 55), 1);
    floats[4] = 0.5f;
    EXPECT_EQ(g.get_terrain_mask(floats.data(), 55), 3);
    // With a count of 3 the float at index 4 is not read, so class 2 drops out of the mask again.
    // A null table gives an empty mask whatever the count says.
    EXPECT_EQ(g.get_terrain_mask(floats.data(), 3), 1);
    EXPECT_EQ(g.get_terrain_mask(nullptr, 55), 0);
}

// The blocked tiles a saved game keeps: what they were, over the loading grid's own terrain.
TEST(ObstructionGrid, TileBlocksSaveAndLoad) {
    // The salt shifts the terrain pattern. The saving and the loading grid thus differ in their
    // low bytes, and a load that copied whole words would be noticed.
    auto grid = [](uint8_t salt) {
        auto g = std::make_unique<VOK_Obstruction_Grid>();
        EXPECT_TRUE(g->build(nullptr, 16, 12));
        std::vector<uint8_t> terrain(16 * 12);
        for (size_t i = 0; i < terrain.size(); ++i)
            terrain[i] = static_cast<uint8_t>((i * 7 + salt) % 5);
        EXPECT_TRUE(g->load_terrain_classes(terrain.data(), static_cast<int32_t>(terrain.size())));
        return g;
    };
    auto saved = [](const VOK_Obstruction_Grid& g) {
        Byte_Writer w;
        VOK_Memory_Out out(w);
        g.save_tile_blocks(out);
        return w.take();
    };
    // `high` and `low` split the words where the saved block does: bits 8 and up come from the
    // block, while the low byte belongs to the grid that loads.
    auto high = [](const VOK_Obstruction_Grid& g) {
        std::vector<int32_t> v = all_cells(g);
        for (int32_t& c : v)
            c &= ~0xFF;
        return v;
    };
    auto low = [](const VOK_Obstruction_Grid& g) {
        std::vector<int32_t> v = all_cells(g);
        for (int32_t& c : v)
            c &= 0xFF;
        return v;
    };
    // A history no present position gives back: blocks of two owners and class 5, one lifted again.
    auto from = grid(0);
    from->block_tiles(2, 3, 6, 5, 1, 1, nullptr);
    from->block_tiles(9, 0, 9, 11, 5, 3, nullptr);
    // Frees one tile in the middle of a blocked rectangle, which breaks a row into separate runs.
    from->unblock_tiles(4, 4, 4, 4, nullptr);
    from->block_tiles(15, 11, 15, 11, 2, 2, nullptr);
    const std::vector<uint8_t> bytes = saved(*from);

    auto to = grid(3);
    to->block_tiles(0, 0, 15, 0, 1, 4, nullptr); // blocks of its own give way to the saved ones
    const std::vector<int32_t> own_terrain = low(*to);
    int calls = 0;
    int32_t told[4] = {};
    struct Seen {
        int* calls;
        int32_t* r;
    } seen{&calls, told};
    to->set_change_callback(
        [](void* d, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
            auto* s = static_cast<Seen*>(d);
            ++*s->calls;
            s->r[0] = x0, s->r[1] = y0, s->r[2] = x1, s->r[3] = y1;
        },
        &seen);
    Byte_Reader r(bytes.data(), bytes.size());
    VOK_Memory_In in(r);
    ASSERT_TRUE(to->load_tile_blocks(in));
    EXPECT_FALSE(in.failed());
    // The block has to be read to its last byte and no further, because in a saved game other data
    // may follow it in the same stream.
    EXPECT_TRUE(in.at_end());
    EXPECT_EQ(high(*to), high(*from));
    EXPECT_EQ(low(*to), own_terrain);
    EXPECT_EQ(calls, 1); // the passability maps hear of the whole map at once
    EXPECT_EQ(std::vector<int32_t>(told, told + 4), (std::vector<int32_t>{0, 0, 15, 11}));
    EXPECT_EQ(saved(*to), bytes);

    // Damaged blocks leave the words as they were.
    auto block = [](std::vector<int32_t> words) {
        Byte_Writer w;
        for (int32_t v : words)
            w.i32(v);
        return w.take();
    };
    // A valid blocked part: owner 1 (0x10000), the blocked bit (0x4000) and class 1 (0x100), with
    // the low byte empty.
    const int32_t b = 0x14100;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each block is wrong in one respect only, so that one check cannot hide another. The 180 and
    // 208 runs cover their own stated sizes exactly (15 x 12 and 16 x 13), and the run of length 0
    // is followed by one that covers all 192 tiles. The short and long cases miss by a single
    // tile: 100 + 91 = 191 and 100 + 93 = 193.
    std::vector<Case> cases = {
        {"another width", block({15, 12, 1, 180, 0})},
        {"another height", block({16, 13, 1, 208, 0})},
        {"no size", block({0, 0, 0})},
        {"count below 0", block({16, 12, -1})},
        {"more runs than tiles", block({16, 12, 193})},
        {"a run of length 0", block({16, 12, 2, 0, b, 192, 0})},
        {"runs short of the map", block({16, 12, 2, 100, b, 91, 0})},
        {"runs past the map", block({16, 12, 2, 100, b, 93, 0})},
        {"a run that sets the low byte", block({16, 12, 1, 192, b | 1})},
    };
    // Adds each proper prefix of a good block, from no bytes at all to all but the last. A reader
    // that wrote words while still reading would change the grid in some of these cases.
    for (size_t n = 0; n < bytes.size(); ++n)
        cases.push_back(
            {"cut short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n))});
    const std::vector<int32_t> before = all_cells(*to);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Byte_Reader cr(c.bytes.data(), c.bytes.size());
        VOK_Memory_In cin(cr);
        EXPECT_FALSE(to->load_tile_blocks(cin));
        EXPECT_TRUE(cin.failed());
        EXPECT_EQ(all_cells(*to), before);
    }
    EXPECT_EQ(calls, 1);

    // A grid without cell words keeps an empty block and takes only that.
    VOK_Obstruction_Grid none;
    const std::vector<uint8_t> empty = saved(none);
    EXPECT_EQ(empty, block({0, 0, 0}));
    Byte_Reader er(empty.data(), empty.size());
    VOK_Memory_In ein(er);
    EXPECT_TRUE(none.load_tile_blocks(ein));
    Byte_Reader fr(bytes.data(), bytes.size());
    VOK_Memory_In fin(fr);
    EXPECT_FALSE(none.load_tile_blocks(fin));
}

// ---- queries against a brute-force model

struct Model {
    // These fields repeat the settings that the grid gets for a query, and the test must set both
    // sides alike. The `ids` here are those of marked shapes that still count when
    // `restrict_marked` is on; `ignore` holds the ids left out in any case.
    float margin = 0;
    bool margin_on = false;
    std::vector<int32_t> ignore;
    int32_t filter = -2;
    bool restrict_marked = false;
    std::vector<int32_t> ids;

    // Tells on which side of the line from point 0 to point 1 the third point lies. On the line
    // itself it gives 0 within the segment, 1 past its end and -1 behind its start: for (0, 0) to
    // (2, 0), the point (1, 0) gives 0, (3, 0) gives 1 and (-1, 0) gives -1. This lets `meets`
    // handle collinear segments without a case of their own.
    static int ccw(float x0, float y0, float x1, float y1, float x2, float y2) {
        const float dx1 = x1 - x0, dy1 = y1 - y0, dx2 = x2 - x0, dy2 = y2 - y0;
        if (dx1 * dy2 > dy1 * dx2) return 1;
        if (dx1 * dy2 == dy1 * dx2 && dx1 * dx2 >= 0 && dy1 * dy2 >= 0)
            return dx2 * dx2 + dy2 * dy2 > dx1 * dx1 + dy1 * dy1 ? 1 : 0;
        return -1;
    }
    // Each segment must have the other's ends on different sides or touch one of them, so the
    // product is 0 or less both times. Touching counts as meeting.
    static bool meets(float sx, float sy, float ex, float ey, float a, float b, float c, float d) {
        return ccw(sx, sy, ex, ey, a, b) * ccw(sx, sy, ex, ey, c, d) <= 0 &&
               ccw(a, b, c, d, ex, ey) * ccw(a, b, c, d, sx, sy) <= 0;
    }
    // Decides for one shape, without any tree, whether a query should touch it. A circle is tested
    // by its box, as a rectangle is. The filters come before the geometry, and the comparisons are
    // strict, so a shape that only touches the query box stays in.
    bool hits(const VOK_Obstruction_Shape* s, float sx, float sy, float ex, float ey, bool point) const {
        const float m = margin_on ? margin : 0;
        const float lx = s->min_x() - m, ly = s->min_y() - m, hx = s->max_x() + m, hy = s->max_y() + m;
        if (!(s->flags & 1)) return false;
        if (restrict_marked && (s->flags & 16) && std::find(ids.begin(), ids.end(), s->id) == ids.end())
            return false;
        if (hx < std::min(sx, ex) || lx > std::max(sx, ex) || hy < std::min(sy, ey) || ly > std::max(sy, ey))
            return false;
        if (std::find(ignore.begin(), ignore.end(), s->id) != ignore.end()) return false;
        if (filter != -2 && s->owner && s->owner->is_passable_for(filter)) return false;
        if (point) return true;
        if (meets(sx, sy, ex, ey, lx, ly, hx, ly) || meets(sx, sy, ex, ey, hx, ly, hx, hy) ||
            meets(sx, sy, ex, ey, hx, hy, lx, hy) || meets(sx, sy, ex, ey, lx, hy, lx, ly))
            return true;
        // A segment that lies wholly inside the box meets none of its sides, so the ends have to
        // be tested as well.
        return (sx >= lx && sx <= hx && sy >= ly && sy <= hy) ||
               (ex >= lx && ex <= hx && ey >= ly && ey <= hy);
    }
};

TEST(ObstructionGrid, QueriesAgreeWithBruteForce) {
    std::mt19937 rng(1234);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Rounds about one value in four to a half tile. Purely random floats would almost never lie
    // exactly on a tile edge or on another outline's side, where the comparisons are most
    // delicate.
    auto snap = [&](float v) {
        return pick(0, 3) == 0 ? std::round(v * 2) / 2 : v;
    }; // tile edges and centres
    int blocked_seen = 0, free_seen = 0;
    for (int round = 0; round < 80; ++round) {
        const int w = pick(4, 255), h = pick(1, 255);
        World_Things things;
        VOK_Obstruction_Grid g;
        // The width is at least 4, so a height of 2 gives the 8 tiles that `build` asks for.
        ASSERT_TRUE(g.build(nullptr, w, std::max(h, 2)));
        Model model;
        std::vector<VOK_Static_Object*> objs;
        const int n = pick(0, 150);
        for (int i = 0; i < n; ++i) {
            const int kind = std::array{2, 3, 5}[pick(0, 2)];
            const float r = snap(uni(0.1f, 3.0f));
            Test_Object* o =
                things.make(kind, pick(1, 6), snap(uni(-2, w + 2.0f)), snap(uni(-2, g.height() + 2.0f)), r,
                            kind == 5 ? r : snap(uni(0.1f, 3.0f)));
            // The queries below use the players 1 and 2, of which only player 1 gets through these
            // objects, so both answers of the filter occur.
            if (pick(0, 5) == 0) o->passes = {1, 3};
            ASSERT_TRUE(g.add_object(o));
            if (pick(0, 4) == 0) g.set_object_marks(o, 16);
            objs.push_back(o);
        }
        // Moves within and across cells, and removals, before the queries.
        for (int i = 0; i < n / 2 && !objs.empty(); ++i) {
            const size_t k = static_cast<size_t>(pick(0, static_cast<int>(objs.size()) - 1));
            if (pick(0, 3) == 0) {
                ASSERT_TRUE(g.remove_object(objs[k]));
                objs.erase(objs.begin() + static_cast<long>(k));
                continue;
            }
            objs[k]->x += pick(0, 1) ? uni(-0.5f, 0.5f) : uni(-40, 40);
            objs[k]->y += uni(-3, 3);
            ASSERT_TRUE(g.add_object(objs[k]));
        }
        for (int q = 0; q < 150; ++q) {
            model.margin_on = pick(0, 2) == 0;
            model.margin = model.margin_on ? uni(0.0f, 1.0f) : 0.0f;
            g.set_margin(model.margin_on, model.margin);
            model.ignore.clear();
            for (int i = pick(0, 3); i > 0 && !objs.empty(); --i)
                model.ignore.push_back(objs[pick(0, (int)objs.size() - 1)]->id);
            g.set_ignore_list(!model.ignore.empty(), model.ignore.data(), (int32_t)model.ignore.size());
            model.filter = std::array{-2, -2, 1, 2}[pick(0, 3)];
            model.restrict_marked = pick(0, 1) == 1;
            model.ids.clear();
            for (int i = pick(0, 3); i > 0 && !objs.empty(); --i)
                model.ids.push_back(objs[pick(0, (int)objs.size() - 1)]->id);
            const bool point = pick(0, 4) == 0;
            const float len = std::array{1.0f, 5.0f, 40.0f}[pick(0, 2)];
            const float sx = snap(uni(-3, w + 3.0f)), sy = snap(uni(-3, g.height() + 3.0f));
            const float ex = snap(sx + uni(-len, len)), ey = snap(sy + uni(-len, len));
            const int flags = (point ? 32 : 0) | (model.restrict_marked ? 64 : 0);
            // With the point flag the grid must ignore the second point. It is still handed the
            // random one, while the model uses the first point twice.
            const float fx = point ? sx : ex, fy = point ? sy : ey;

            std::set<const VOK_Obstruction_Shape*> expect;
            for (auto* o : objs)
                if (model.hits(o->get_outline(), sx, sy, fx, fy, point)) expect.insert(o->get_outline());
            const float m = model.margin;
            // Leaving the map blocks by itself, whatever the outlines say, and the margin counts
            // towards it. A box that ends exactly on the border has not left.
            const bool leaves = std::min(sx, fx) - m < 0 || std::min(sy, fy) - m < 0 ||
                                std::max(sx, fx) + m > w || std::max(sy, fy) + m > g.height();
            const bool blocked = g.is_blocked(sx, sy, ex, ey, flags, model.filter, model.ids.data(),
                                              (int32_t)model.ids.size());
            ASSERT_EQ(blocked, leaves || !expect.empty()) << "round " << round << " query " << q;
            (blocked ? blocked_seen : free_seen)++;

            // 150 objects and four border squares fit easily into 512 places, so the array must
            // not become full and the whole result can be compared.
            std::vector<VOK_Obstruction_Shape*> out(512);
            int32_t count = -1;
            const bool full = g.collect_shapes(sx, sy, ex, ey, flags, &count, out.data(), 512, model.filter,
                                               model.ids.data(), (int32_t)model.ids.size());
            ASSERT_FALSE(full);
            std::set<const VOK_Obstruction_Shape*> got;
            int borders = 0;
            for (int i = 0; i < count; ++i) {
                if (out[i]->tag == 237)
                    ++borders;
                else
                    got.insert(out[i]);
            }
            // Shapes wholly past the map's right or bottom edge lie in cells that the query may not
            // search: the border squares stand for everything out there.
            for (const VOK_Obstruction_Shape* s : got)
                ASSERT_TRUE(expect.count(s)) << "round " << round << " query " << q;
            for (const VOK_Obstruction_Shape* s : expect)
                ASSERT_TRUE(got.count(s) || s->min_x() >= w + 1.0f || s->min_y() >= g.height() + 1.0f)
                    << "round " << round << " query " << q;
            // One border square for each side that the grown box passes, so two for a corner and
            // none inside the map.
            const int expect_borders = (std::min(sx, fx) - m < 0) + (std::min(sy, fy) - m < 0) +
                                       (std::max(sx, fx) + m > w) + (std::max(sy, fy) + m > g.height());
            ASSERT_EQ(borders, expect_borders);
            ASSERT_EQ(borders > 0 && count > 0 && out[0]->tag != 237, false); // border squares come first
        }
    }
    // Guards the test itself: if nearly all of the 12000 queries had the same outcome, the
    // agreement above would prove little.
    EXPECT_GT(blocked_seen, 500);
    EXPECT_GT(free_seen, 500);
}

TEST(ObstructionGrid, QueryEdgeCases) {
    World_Things w;
    VOK_Obstruction_Grid g;
    ASSERT_TRUE(g.build(nullptr, 40, 40));
    Test_Object* left = w.make(3, 2, 10, 10, 1, 1);  // [9, 11]
    Test_Object* right = w.make(3, 2, 12, 10, 1, 1); // [11, 13]
    ASSERT_TRUE(g.add_object(left));
    ASSERT_TRUE(g.add_object(right));
    VOK_Obstruction_Shape* out[8];
    int32_t n = 0;

    // Between two touching rectangles along their common edge: both are touched.
    EXPECT_FALSE(g.collect_shapes(11, 5, 11, 15, 0, &n, out, 8, -2, nullptr, 0));
    EXPECT_EQ(n, 2);

    // A segment 0.2 from a rectangle: blocked with a margin of 0.25, free with 0.1.
    g.set_margin(true, 0.25f);
    // The rectangles begin at y = 9. Grown by 0.25 they begin at 8.75, above which the line at 8.8
    // lies inside; grown by 0.1 they begin at 8.9 and the line misses them.
    EXPECT_TRUE(g.is_blocked(5, 8.8f, 20, 8.8f, 0, -2, nullptr, 0));
    g.set_margin(true, 0.1f);
    EXPECT_FALSE(g.is_blocked(5, 8.8f, 20, 8.8f, 0, -2, nullptr, 0));
    float m = -1;
    EXPECT_TRUE(g.get_margin(&m));
    EXPECT_EQ(m, 0.1f);
    g.set_margin(false, 3);
    EXPECT_FALSE(g.get_margin(&m));
    // Switching the margin off makes the getter report 0 and not the 3 that was passed along.
    EXPECT_EQ(m, 0.0f);

    // A point on the edge of a box is a hit; a shape ending exactly where the query begins is found
    // although it sits in the cell before.
    EXPECT_TRUE(g.is_blocked(13, 10, 13, 10, 32, -2, nullptr, 0));
    Test_Object* edge = w.make(3, 2, 7, 20, 1, 1); // [6, 8] ends on the 8-tile cell boundary
    ASSERT_TRUE(g.add_object(edge));
    EXPECT_TRUE(g.is_blocked(8, 20, 12, 20, 0, -2, nullptr, 0));
    EXPECT_TRUE(g.is_blocked(8, 19, 8, 19, 32, -2, nullptr, 0));

    // Leaving the map: blocked at once; collect_shapes gives the border square first.
    EXPECT_TRUE(g.is_blocked(-0.5f, 3, 2, 3, 0, -2, nullptr, 0));
    EXPECT_FALSE(g.collect_shapes(-0.5f, 3, 2, 3, 0, &n, out, 8, -2, nullptr, 0));
    ASSERT_EQ(n, 1);
    EXPECT_EQ(out[0]->tag, 237);
    EXPECT_EQ(out[0]->min_x(), 0.0f);
    EXPECT_EQ(out[0]->min_y(), 3.0f);
    EXPECT_EQ(out[0]->id, static_cast<int32_t>(0xFCFF0003u));
    // A point outside (a flat box) takes its corner clamped to the border, not a division by zero.
    EXPECT_FALSE(g.collect_shapes(-7, 55, 0, 0, 32, &n, out, 8, -2, nullptr, 0));
    ASSERT_EQ(n, 2);
    EXPECT_EQ(out[0]->min_x(), 0.0f);
    EXPECT_EQ(out[0]->min_y(), 40.0f);
    EXPECT_EQ(out[1]->min_x(), 0.0f);
    EXPECT_EQ(out[1]->min_y(), 40.0f);
    // Far outside, with a full array and with no room at all.
    EXPECT_TRUE(g.collect_shapes(-1e30f, -1e30f, 1e30f, 1e30f, 0, &n, out, 3, -2, nullptr, 0));
    EXPECT_EQ(n, 3);
    // With no room the array counts as full at once, and the null-sized result still sets the
    // count to 0.
    EXPECT_TRUE(g.collect_shapes(10, 10, 12, 10, 0, &n, out, 0, -2, nullptr, 0));
    EXPECT_EQ(n, 0);
    // Each ordered comparison with NaN is false, so a check that only asks whether a value is too
    // small or too large would let it pass. The answer has to be blocked.
    EXPECT_TRUE(g.is_blocked(NAN, 3, 4, 4, 0, -2, nullptr, 0));

    // Moving marks count only for the listed ids under flag 64.
    g.set_object_marks(left, 16 | 3); // low bits are kept
    EXPECT_EQ(left->get_outline()->flags, 16 | 1);
    EXPECT_FALSE(g.is_blocked(9.5f, 10, 9.5f, 10, 32 | 64, -2, nullptr, 0));
    EXPECT_TRUE(g.is_blocked(9.5f, 10, 9.5f, 10, 32, -2, nullptr, 0));
    EXPECT_TRUE(g.is_blocked(9.5f, 10, 9.5f, 10, 32 | 64, -2, &left->id, 1));
    EXPECT_TRUE(g.is_blocked(12, 10, 12, 10, 32 | 64, -2, nullptr, 0)); // unmarked always counts

    // The ignore list and the player filter.
    EXPECT_TRUE(g.set_ignore_list(true, &right->id, 1));
    EXPECT_FALSE(g.is_blocked(12, 10, 12, 10, 32, -2, nullptr, 0));
    // An empty list returns false and leaves no list in force, so the object on the right blocks
    // again in the last check.
    EXPECT_FALSE(g.set_ignore_list(true, &right->id, 0));
    right->passes = {4};
    EXPECT_FALSE(g.is_blocked(12.5f, 10, 12.5f, 10, 32, 4, nullptr, 0));
    EXPECT_TRUE(g.is_blocked(12.5f, 10, 12.5f, 10, 32, 5, nullptr, 0));
}

TEST(ObstructionGrid, CrossingPoints) {
    World_Things w;
    VOK_Obstruction_Grid g;
    ASSERT_TRUE(g.build(nullptr, 40, 40));
    ASSERT_TRUE(g.add_object(w.make(3, 2, 10, 10, 2, 2))); // [8, 12]
    VOK_Crossing_Entry entries[8];
    // Starts at -1 so that the count of 2 below shows the search resets the counter itself and
    // does not add to what it finds there.
    int32_t counter = -1;
    g.set_crossing_list(entries, &counter, 8);
    VOK_Obstruction_Shape* out[4];
    int32_t n = 0;
    g.collect_shapes(5, 10, 15, 10, 16, &n, out, 4, -2, nullptr, 0);
    ASSERT_EQ(counter, 2);
    EXPECT_FLOAT_EQ(entries[0].x, 12); // right side first (sides run bottom, right, top, left)
    EXPECT_FLOAT_EQ(entries[1].x, 8);
    EXPECT_EQ(entries[0].id, out[0]->id);
    // Along a side: the overlap's first point along the segment, never NaN.
    g.collect_shapes(5, 8, 10, 8, 16, &n, out, 4, -2, nullptr, 0);
    ASSERT_GE(counter, 1);
    for (int i = 0; i < counter; ++i) {
        EXPECT_FALSE(std::isnan(entries[i].x));
        EXPECT_FALSE(std::isnan(entries[i].y));
    }
    EXPECT_FLOAT_EQ(entries[0].x, 8);
    EXPECT_FLOAT_EQ(entries[0].y, 8);
    // A full list drops further crossings; a list of capacity 0 records nothing.
    g.set_crossing_list(entries, &counter, 1);
    g.collect_shapes(5, 10, 15, 10, 16, &n, out, 4, -2, nullptr, 0);
    EXPECT_EQ(counter, 1);
    counter = 7;
    g.set_crossing_list(entries, &counter, 0);
    g.collect_shapes(5, 10, 15, 10, 16, &n, out, 4, -2, nullptr, 0);
    EXPECT_EQ(counter, 7);
}

TEST(ObstructionGrid, SecondGridTakesOnlyItsLayer) {
    World_Things w;
    VOK_Obstruction_Grid ground;
    VOK_Second_Obstruction_Grid second;
    ASSERT_TRUE(ground.build(nullptr, 32, 32));
    ASSERT_TRUE(second.build(nullptr, 32, 32));
    EXPECT_EQ(second.cells(), nullptr);
    struct Case {
        int kind, cls, layer;
        bool accepted;
    };
    // Only kinds 3 and 5 with class 2 on layer 1 get in. Each refused row differs from an accepted
    // one in kind, class or layer alone.
    const Case cases[] = {{5, 2, 1, true},   {3, 2, 1, true},  {2, 2, 1, false}, {1, 2, 1, false},
                          {10, 2, 1, false}, {5, 3, 1, false}, {5, 2, 0, false}, {0, 2, 1, false}};
    for (const Case& c : cases) {
        Test_Object* o = w.make(c.kind, c.cls, 5, 5, 1, 1, c.layer);
        EXPECT_EQ(second.add_object(o), c.accepted) << c.kind << " " << c.cls << " " << c.layer;
        EXPECT_EQ(obstruction_grid_for(o, &ground, &second), c.layer == 1 ? &second : &ground);
        VOK_Chain_Edit* r = nullptr;
        EXPECT_EQ(second.open_chain_edit(o, &r), c.accepted);
        // A refused open must leave the pointer null, which is why it is set anew for each case.
        // The commit hands the record back, as a grid has only sixteen.
        if (r) second.commit_chain_edit(r);
        EXPECT_EQ(second.remove_object(o), c.accepted);
    }
    // No terrain, no tiles, no callback: tile marks of a forbidden terrain block only the ground.
    std::vector<uint8_t> water(32 * 32, 1); // class 1
    EXPECT_TRUE(ground.load_terrain_classes(water.data(), 32 * 32));
    EXPECT_TRUE(second.load_terrain_classes(water.data(), 32 * 32));
    std::vector<float> land(55, 1.0f);
    // Zeroing these leaves classes 2 and 4 in the mask, 2 + 4 = 6. The ground is all class 1, so
    // each tile from 3 to 6 is marked and the segment at y = 4.5 runs into them.
    for (int t : {1, 15, 16, 22, 23})
        land[t] = 0; // every class-1 terrain below 32
    EXPECT_EQ(second.get_terrain_mask(land.data(), 55), 0);
    const int32_t mask = ground.get_terrain_mask(land.data(), 55);
    EXPECT_EQ(mask, 6);
    ground.mark_impassable_tiles(3, 3, 6, 6, mask);
    second.mark_impassable_tiles(3, 3, 6, 6, 0);
    EXPECT_TRUE(ground.is_blocked(2.5f, 4.5f, 7.5f, 4.5f, 0, -2, nullptr, 0));
    EXPECT_FALSE(second.is_blocked(2.5f, 4.5f, 7.5f, 4.5f, 0, -2, nullptr, 0));
    EXPECT_EQ(second.tile_mark_count(), 0);
    int calls = 0;
    second.set_change_callback([](void* d, int32_t, int32_t, int32_t, int32_t) { ++*static_cast<int*>(d); },
                               &calls);
    // Returns true without doing anything, so a caller can treat both layers alike.
    EXPECT_TRUE(second.block_tiles(0, 0, 5, 5, 2, 1, nullptr));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(second.get_cell_checksum(), 0u);
    EXPECT_TRUE(second.is_blocked(-1, 4, 2, 4, 0, -2, nullptr, 0)); // the border still counts
}

TEST(ObstructionGrid, ChainEdits) {
    World_Things w;
    VOK_Obstruction_Grid g;
    ASSERT_TRUE(g.build(nullptr, 64, 64));
    Test_Object* o = w.make(3, 2, 30, 30, 1, 1);
    // Takes a shape from the grid's own pool and fills in what a commit does not: flags, owner,
    // kind, class and geometry. A rectangle's four numbers are its box, so `bounds` names slots 0
    // to 3. A circle's are its centre, radius and squared radius, and its box is kept in slots 4
    // to 7. The dirty mark is what makes the commit place the shape.
    auto new_shape = [&](uint8_t kind, float a, float b, float c, float d) {
        VOK_Obstruction_Shape* s = g.shape_pool()->take();
        s->flags = 1;
        s->owner = o;
        s->kind = kind;
        s->outline_class = 2;
        s->dirty = 1;
        for (int i = 0; i < 4; ++i)
            s->bounds[i] = static_cast<uint8_t>(kind == 5 ? 4 + i : i);
        s->geometry[0] = a, s->geometry[1] = b, s->geometry[2] = c, s->geometry[3] = d;
        return s;
    };
    VOK_Chain_Edit* r = nullptr;
    ASSERT_TRUE(g.open_chain_edit(o, &r));
    r->shapes.push_back(new_shape(3, 2, 2, 3, 3));
    r->shapes.push_back(new_shape(5, 40.5f, 40.5f, 0.5f, 0));
    r->shapes.push_back(new_shape(3, 50, 50, 51, 51));
    ASSERT_TRUE(g.commit_chain_edit(r));
    ASSERT_NE(o->get_outline_chain(), nullptr);
    // The chain keeps the order in which the shapes were appended, so the circle is the second.
    // The commit has filled in its squared radius (passed as 0), its box and the owner's id, and
    // has cleared the dirty mark.
    VOK_Obstruction_Shape* circle = o->get_outline_chain()->next;
    EXPECT_EQ(circle->geometry[3], 0.25f);
    EXPECT_EQ(circle->min_x(), 40.0f);
    EXPECT_EQ(circle->id, o->id);
    EXPECT_EQ(circle->dirty, 0);
    EXPECT_TRUE(g.is_blocked(40.7f, 40.7f, 40.7f, 40.7f, 32, -2, nullptr, 0));

    // Only the dirty circle moves; the others keep their cells.
    const int first_cell = o->get_outline_chain()->cell, last_cell = circle->next->cell;
    ASSERT_TRUE(g.open_chain_edit(o, &r));
    ASSERT_EQ(r->shapes.size(), 3u);
    // Changing the geometry alone moves nothing: until a commit handles the shape as dirty, the
    // grid still finds it by its old cell and cached bounds.
    circle->geometry[0] = 10.5f;
    circle->geometry[1] = 20.5f;
    g.mark_chain_dirty(r, 1, 1);
    g.mark_chain_dirty(r, -5, 0);  // nothing
    g.mark_chain_dirty(r, 2, 100); // clamped: marks the last one
    EXPECT_EQ(r->shapes[2]->dirty, 1);
    // Takes back the mark that the clamped call has just set, so that the circle is the only dirty
    // shape in this commit.
    r->shapes[2]->dirty = 0;
    ASSERT_TRUE(g.commit_chain_edit(r));
    EXPECT_EQ(o->get_outline_chain()->cell, first_cell);
    EXPECT_EQ(circle->next->cell, last_cell);
    EXPECT_EQ(circle->cell, g.cell_for_box(10, 20, 11, 21));
    EXPECT_FALSE(g.is_blocked(40.7f, 40.7f, 40.7f, 40.7f, 32, -2, nullptr, 0));

    // Removing entries that stand in cells takes them out first: no cell keeps a freed shape.
    ASSERT_TRUE(g.open_chain_edit(o, &r));
    // The count is cut to what the list holds, so both the circle and the last rectangle go and
    // one entry stays.
    g.remove_chain_entries(r, 1, 50);
    EXPECT_EQ(r->shapes.size(), 1u);
    g.remove_chain_entries(r, 7, 1); // past the end: nothing
    ASSERT_TRUE(g.commit_chain_edit(r));
    EXPECT_FALSE(g.is_blocked(10.7f, 20.7f, 10.7f, 20.7f, 32, -2, nullptr, 0));
    EXPECT_EQ(o->get_outline_chain()->next, nullptr);
    EXPECT_TRUE(g.remove_object_chain(o));
    EXPECT_EQ(o->get_outline_chain(), nullptr);
    EXPECT_EQ(g.get_shape_checksum(), 0u);

    // Sixteen records at most.
    VOK_Chain_Edit* records[17];
    // Several records may be open for the same object at once; each takes a place until it is
    // cleared or committed.
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(g.open_chain_edit(o, &records[i]));
    EXPECT_FALSE(g.open_chain_edit(o, &records[16]));
    EXPECT_FALSE(g.open_chain_edit(nullptr, &records[16]));
    // Clearing a record frees its place without a commit, and committing it afterwards must do no
    // harm. The seventeenth open then succeeds in the freed place.
    g.clear_chain_edit(records[3]);
    g.commit_chain_edit(records[3]);
    EXPECT_TRUE(g.open_chain_edit(o, &records[16]));
}

TEST(ObstructionGrid, ChecksumsFollowContent) {
    auto fill = [](VOK_Obstruction_Grid& g, World_Things& w, bool reversed) {
        // A braced list is evaluated from left to right, so the ids are 1, 2 and 3 in each world.
        // Reversing happens afterwards and changes only the order in which the grid gets the
        // objects. Each grid has a world of its own because an object holds its outline.
        std::vector<Test_Object*> objs = {w.make(3, 2, 5, 5, 0.5f, 0.5f),
                                          w.make(5, 2, 5.5f, 5.5f, 0.5f, 0.5f), w.make(2, 4, 20, 20, 1, 1)};
        if (reversed) std::reverse(objs.begin(), objs.end());
        for (auto* o : objs)
            g.add_object(o);
    };
    World_Things w1, w2, w3;
    VOK_Obstruction_Grid a, b, c;
    for (auto* g : {&a, &b, &c})
        ASSERT_TRUE(g->build(nullptr, 40, 40));
    const uint32_t empty_cells = a.get_cell_checksum();
    fill(a, w1, false);
    fill(b, w2, false);
    fill(c, w3, true);
    EXPECT_EQ(a.get_shape_checksum(), b.get_shape_checksum());
    // Each cell lists its shapes in id order, whatever order they came in.
    EXPECT_EQ(a.get_shape_checksum(), c.get_shape_checksum());
    // Object 1 is the circle of kind 5, which blocks no tile. Its removal therefore changes the
    // shape checksum only, while the tiles blocked by the kind-2 object keep the cell checksum
    // equal to that of the first grid.
    c.remove_object(&w3.objects[1]);
    EXPECT_NE(a.get_shape_checksum(), c.get_shape_checksum());
    EXPECT_EQ(a.get_cell_checksum(), c.get_cell_checksum());
    EXPECT_NE(a.get_cell_checksum(), empty_cells);
    VOK_Obstruction_Grid unbuilt;
    EXPECT_EQ(unbuilt.get_shape_checksum(), 0u);
}

TEST(ObstructionGrid, DebugLines) {
    // The grid is never built here: the debug lists work without a map.
    VOK_Obstruction_Grid g;
    for (int i = 0; i < 1100; ++i)
        g.add_debug_line(i, 1, 2, 3, i * 2, 5);
    // A list takes 1023 lines and drops the rest, so the last one kept is number 1022 with colour
    // 2 * 1022 = 2044. Older lines are not pushed out.
    EXPECT_EQ(g.debug_line_count(5), 1023);
    EXPECT_EQ(g.debug_lines(5)[1022].x0, 1022);
    EXPECT_EQ(g.debug_colours(5)[1022], 2044);
    g.add_debug_line(1, 1, 1, 1, 1, 8); // outside 0..7: ignored
    g.add_debug_line(1, 1, 1, 1, 1, -1);
    g.clear_debug_lines(9);
    g.clear_debug_lines(5);
    EXPECT_EQ(g.debug_line_count(5), 0);
    g.add_map_debug_line(1, 1, 2, 2, 7, 0); // no map to convert with: nothing
    EXPECT_EQ(g.debug_line_count(0), 0);
    VOK_Obstruction_Grid::Map_Hooks hooks;
    hooks.map_to_screen = [](void*, float x, float y, int32_t& sx, int32_t& sy) {
        sx = static_cast<int32_t>((x - y) * 48);
        sy = static_cast<int32_t>((x + y) * 24);
    };
    g.set_map_hooks(hooks);
    g.add_map_debug_line(1, 0, 2, 2, 7, 0);
    ASSERT_EQ(g.debug_line_count(0), 1);
    // The start (1, 0) gives x = (1 - 0) * 48 = 48 and the end (2, 2) gives y = (2 + 2) * 24 = 96.
    EXPECT_EQ(g.debug_lines(0)[0].x0, 48);
    EXPECT_EQ(g.debug_lines(0)[0].y1, 96);
}

TEST(ObstructionGrid, DrawShape) {
    struct Drawn {
        int32_t kind, row, count, level, a, b;
        std::vector<int16_t> xy;
    };
    struct Sink {
        std::vector<Drawn> prims;
        bool refuse = false;
    } sink;
    VOK_Obstruction_Grid::Map_Hooks hooks;
    hooks.data = &sink;
    // Ten pixels to a tile and no rotation, so the expected points can be read straight from the
    // map coordinates.
    hooks.map_to_view = [](void*, float x, float y, int32_t& sx, int32_t& sy) {
        sx = static_cast<int32_t>(std::lround(x * 10));
        sy = static_cast<int32_t>(std::lround(y * 10));
    };
    hooks.add_primitive = [](void* d, int32_t kind, int32_t row, const int16_t* xy, int32_t n, int32_t level,
                             int32_t a, int32_t b) {
        auto* s = static_cast<Sink*>(d);
        if (s->refuse) return false;
        // The count is in points, each an x and a y, so twice as many numbers are copied. The copy
        // keeps the test independent of how long the caller's array lives.
        s->prims.push_back(Drawn{kind, row, n, level, a, b, std::vector<int16_t>(xy, xy + 2 * n)});
        return true;
    };
    World_Things w;
    VOK_Obstruction_Grid g;
    ASSERT_TRUE(g.build(32, 32));
    Test_Object* box = w.make(3, 2, 5, 6, 1, 2);
    Test_Object* big = w.make(5, 2, 10, 10, 1, 1);
    Test_Object* small = w.make(5, 2, 20, 20, 0.1f, 0.1f);
    for (auto* o : {box, big, small})
        ASSERT_TRUE(g.add_object(o));
    EXPECT_FALSE(g.draw_shape(box->get_outline(), 3, 7, 8, 2)); // no draw list yet
    g.set_map_hooks(hooks);
    ASSERT_TRUE(g.draw_shape(box->get_outline(), 3, 7, 8, 2));
    ASSERT_EQ(sink.prims.size(), 1u);
    EXPECT_EQ(sink.prims[0].kind, 1);
    EXPECT_EQ(sink.prims[0].level, 9);
    EXPECT_EQ(sink.prims[0].a, 7);
    // The box covers 4 to 6 by 4 to 8 tiles, which is 40 to 60 by 40 to 80 pixels. The lift of 2
    // adds 2 to each y and takes 2 from level 11, hence 42, 82 and level 9.
    EXPECT_EQ(sink.prims[0].xy, (std::vector<int16_t>{40, 42, 40, 82, 60, 82, 60, 42}));
    ASSERT_TRUE(g.draw_shape(big->get_outline(), 0, 0, 0, 0));
    // A circle of this size is drawn as two halves of seven points each, so two primitives join
    // the first. In each half the fourth point is the middle one, and its y is element 7: 110
    // below the centre and 90 above it.
    ASSERT_EQ(sink.prims.size(), 3u);
    EXPECT_EQ(sink.prims[1].kind, 7);
    EXPECT_EQ(sink.prims[1].count, 7);
    EXPECT_EQ(sink.prims[1].xy[0], 110); // (r, 0) first
    EXPECT_EQ(sink.prims[1].xy[7], 110); // (0, r) in the middle
    EXPECT_EQ(sink.prims[2].xy[7], 90);  // the other half: (0, -r)
    ASSERT_TRUE(g.draw_shape(small->get_outline(), 0, 0, 0, 0));
    // A circle this small is entered as a single primitive of eight points instead of two halves.
    EXPECT_EQ(sink.prims.back().kind, 6);
    EXPECT_EQ(sink.prims.back().count, 8);
    VOK_Obstruction_Shape odd;
    odd.kind = 4;
    EXPECT_FALSE(g.draw_shape(&odd, 0, 0, 0, 0));
    // When the list refuses a primitive, the result must reach the caller as false, although the
    // shape itself can be drawn.
    sink.refuse = true;
    EXPECT_FALSE(g.draw_shape(box->get_outline(), 0, 0, 0, 0));
}

} // namespace
