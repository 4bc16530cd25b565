/*
 * Checks the module tree and the cell lists on small blank maps: run order and result, grid
 * sharing and deletion, sorted insertion, popping and shuffling. Use of the generator is checked
 * as strictly as the results: a test sets the state, runs the code and counts the steps to the new
 * state. Stage is a child module that logs its name, which makes the run order visible as a
 * string.
 */
#include "Engine/randommap/random_map_module.h"

#include "Engine/foundation/random.h"
#include "Engine/map/map.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace random_map_module_tests {

namespace {

std::unique_ptr<VOK_Map> blank_map(int w, int h) {
    auto m = std::make_unique<VOK_Map>();
    m->terrain_count = map_terrain_count;
    for (auto& t : m->terrains)
        t.enabled = 1;
    EXPECT_TRUE(m->new_map(w, h));
    return m;
}

// Draws between two generator states (the generator is a plain LCG).
int draws_between(uint32_t from, uint32_t to) {
    // Steps the generator formula from one state until it meets the other, wrapping modulo 2^32 as
    // unsigned arithmetic does. Equal states give 0, and no match within a million steps gives -1.
    for (int n = 0; n < 1000000; ++n, from = from * 214013u + 2531011u)
        if (from == to) return n;
    return -1;
}

struct Stage : VOK_RANDOM_MAP_MODULE {
    std::string* trace;
    char name;
    int result;
    Stage(VOK_RANDOM_MAP_MODULE* p, float pr, char n, std::string* t, int r = 1)
        : VOK_RANDOM_MAP_MODULE(p->map, p, true), trace(t), name(n), result(r) {
        priority = pr;
    }
    int run() override {
        *trace += name;
        return result;
    }
};

TEST(RandomMapModule, RunsChildrenByPriorityNewestFirstAmongEqualsAndStopsAtAFailure) {
    auto m = blank_map(8, 8);
    struct Case {
        const char* what;
        std::vector<std::tuple<float, char, int>> children; // in creation order
        const char* trace;
        int result;
        // One more than the number of children that succeed: three successes give 4, and one
        // success before a failure gives 2.
        int draws;
    } cases[] = {
        {"no children", {}, "", 1, 1},
        {"by priority", {{2.0f, 'b', 1}, {1.0f, 'a', 1}, {3.0f, 'c', 1}}, "abc", 1, 4},
        {"equal: newest first", {{1.0f, 'x', 1}, {1.0f, 'y', 1}}, "yx", 1, 3},
        {"failure stops, no draw after it", {{1.0f, 'a', 1}, {2.0f, 'f', 0}, {3.0f, 'z', 1}}, "af", 0, 2},
    };
    for (const Case& c : cases) {
        VOK_RANDOM_MAP_MODULE root(m.get(), nullptr, true);
        std::string trace;
        // The root owns the stages and deletes them at the end of each case.
        for (auto [p, n, r] : c.children)
            new Stage(&root, p, n, &trace, r);
        // Set just before run, so the distance from state 7 covers the draws of run alone.
        VOK_Random::set_state(7);
        EXPECT_EQ(root.run(), c.result) << c.what;
        EXPECT_EQ(trace, c.trace) << c.what;
        EXPECT_EQ(draws_between(7, VOK_Random::get_state()), c.draws) << c.what;
    }
}

TEST(RandomMapModule, ChildrenShareTheRootsGridsAndLeaveItsListWhenDeleted) {
    auto m = blank_map(5, 4);
    VOK_RANDOM_MAP_MODULE root(m.get(), nullptr, true);
    std::string trace;
    auto* a = new Stage(&root, 1.0f, 'a', &trace);
    auto* b = new Stage(&root, 1.0f, 'b', &trace);
    EXPECT_EQ(a->work_grid, root.work_grid);
    EXPECT_EQ(b->cell_grid, root.cell_grid);
    // (4, 3) is the last tile of the 5 by 4 map, so swapped rows and columns would show here.
    EXPECT_EQ(root.cell(4, 3).x, 4);
    EXPECT_EQ(root.cell(4, 3).y, 3);
    ASSERT_EQ(root.children().size(), 2u);
    EXPECT_EQ(root.children()[0], b);
    delete b;
    ASSERT_EQ(root.children().size(), 1u);
    // The 0 shows that the destructor had already taken b out of the list.
    EXPECT_EQ(root.remove_child(b), 0);
    EXPECT_NE(root.work_grid, nullptr); // a child never frees the shared grids
}

TEST(RandomMapModule, ListsMoveCellsKeepSortedOrderAndPopEmptyLeavesOutputs) {
    auto m = blank_map(6, 6);
    VOK_RANDOM_MAP_MODULE root(m.get(), nullptr, true);
    VOK_Random_Map_Cell a, b;
    VOK_RANDOM_MAP_MODULE::init_list(&a);
    VOK_RANDOM_MAP_MODULE::init_list(&b);
    root.insert_sorted(&a, 0, 0, 1, 5.0f);
    root.insert_sorted(&a, 1, 0, 2, 3.0f);
    root.insert_sorted(&a, 2, 0, 3, 5.0f); // before the first key at or above: ahead of (0, 0)
    root.insert_sorted(&a, 3, 0, 4, 9.0f);
    std::string order;
    for (VOK_Random_Map_Cell* c = a.next; c; c = c->next)
        order += char('0' + c->x);
    // Key 3 comes first (x = 1), then the newer 5 (x = 2), the older 5 (x = 0) and 9 (x = 3).
    EXPECT_EQ(order, "1203");
    root.insert_sorted(&b, 2, 0, 7, 1.0f); // moves (2, 0) out of list a
    order.clear();
    for (VOK_Random_Map_Cell* c = a.next; c; c = c->next)
        order += char('0' + c->x);
    EXPECT_EQ(order, "103");
    int x = -5, y = -5;
    int32_t v = -5;
    ASSERT_NE(VOK_RANDOM_MAP_MODULE::pop_front(&b, &x, &y, &v), nullptr);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(v, 7);
    // Fresh sentinels make a write by the failing pop visible.
    x = y = v = -5;
    EXPECT_EQ(VOK_RANDOM_MAP_MODULE::pop_front(&b, &x, &y, &v), nullptr);
    EXPECT_EQ(x, -5);
    EXPECT_EQ(y, -5);
    EXPECT_EQ(v, -5);
}

TEST(RandomMapModule, ShuffleDrawsTwicePerCellAndKeepsEveryCell) {
    auto m = blank_map(10, 10);
    VOK_RANDOM_MAP_MODULE root(m.get(), nullptr, true);
    VOK_Random_Map_Cell head;
    VOK_RANDOM_MAP_MODULE::init_list(&head);
    VOK_Random::set_state(99);
    VOK_RANDOM_MAP_MODULE::shuffle_list(&head);
    EXPECT_EQ(VOK_Random::get_state(), 99u);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            VOK_RANDOM_MAP_MODULE::push_front(&head, &root.cell(x, y));
    VOK_RANDOM_MAP_MODULE::shuffle_list(&head);
    EXPECT_EQ(draws_between(99, VOK_Random::get_state()), 200);
    std::set<std::pair<int, int>> seen;
    int in_order = 0;
    VOK_Random_Map_Cell* prev = &head;
    for (VOK_Random_Map_Cell* c = head.next; c; prev = c, c = c->next) {
        EXPECT_EQ(c->previous, prev);
        seen.insert({c->x, c->y});
        // The head is left out because its x is -1, which would count a first cell at x = 0 as in
        // order.
        in_order += c->previous != &head && c->previous->x + 1 == c->x;
    }
    // The set drops repeats, so 100 means that no cell was lost.
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_LT(in_order, 50);
}

} // namespace

} // namespace random_map_module_tests
