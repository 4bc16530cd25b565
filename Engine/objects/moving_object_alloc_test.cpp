// A step of path following without a route search allocates nothing: this test executable counts
// every allocation through its own global operator new while the counter is switched on.
#include "Engine/data/master_moving_object.h"
#include "Engine/map/move_node.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/objects_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

bool g_counting = false;
long g_allocations = 0;

void* counted(std::size_t n) {
    if (g_counting) ++g_allocations;
    return std::malloc(n ? n : 1);
}

} // namespace

void* operator new(std::size_t n) {
    if (void* p = counted(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = counted(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return counted(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return counted(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

// The obstruction grid's cells keep the room their lists grew to: a first walker warms them, the
// second walks the same route without a single allocation once its route is searched.
TEST(MovingObject, AFollowingStepWithoutASearchAllocatesNothing) {
    auto w = objects_test::small_world(60, 60);
    ASSERT_TRUE(w);
    VOK_Player* p = w->get_player(1);
    auto t = objects_test::zero_type<VOK_Master_Moving_Object>(6, 30, 10);
    t->speed = 1.0f;
    t->turn_rate = t->turn_reference_speed = VOK_Master_Static_Object::largest_float;
    t->size_x = t->size_y = 0.25f;
    t->size_z = 1.0f;
    t->obstruction_kind = 3;
    t->obstruction_class = 1;
    p->master_types.push_back(std::move(t));
    auto walk = [&](int steps, bool count) {
        auto* o = static_cast<VOK_Moving_Object*>(p->get_master_type(6)->make_object(p, 5.5f, 5.5f, 0.0f));
        EXPECT_EQ(o->addMove(-1, 50.5f, 40.5f, 0.0f, 0.0f, 0, 0, -1, 0), 1);
        int result = 0;
        for (int i = 0; i < steps && result == 0; ++i) {
            // The route is searched in the first steps; the rest follow it.
            const bool counted_step = count && i >= 4;
            int64_t searches = 0;
            for (int64_t n : w->query_scratch().searches_by_finder)
                searches += n;
            w->world_time += 500;
            p->path_searches = 0;
            g_counting = counted_step;
            o->update();
            result = o->intelligentMovementUpdate();
            o->mark_moving();
            g_counting = false;
            int64_t after = 0;
            for (int64_t n : w->query_scratch().searches_by_finder)
                after += n;
            if (counted_step) {
                EXPECT_EQ(after, searches) << "a search in step " << i;
            }
        }
        return o;
    };
    VOK_Moving_Object* first = walk(400, false);
    EXPECT_EQ(first->x, 50.5f); // arrived
    g_allocations = 0;
    VOK_Moving_Object* second = walk(40, true);
    EXPECT_TRUE(second->is_moving());
    EXPECT_GT(second->x, 15.0f);
    EXPECT_EQ(g_allocations, 0);
}
