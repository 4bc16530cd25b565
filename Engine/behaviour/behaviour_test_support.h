#pragma once
// Small units for the behaviour tests and benchmarks: moving units of the object tests' small world
// that own an action list, record what they are told, and a world that can hide objects as if they
// had been deleted.
#include "Engine/behaviour/action.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/master_moving_object.h"
#include "Engine/data/task_list.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/objects_test_support.h"

#include <set>
#include <vector>

namespace behaviour_test {

constexpr int walker_type = 6; // speed 1, no outline
constexpr int post_type = 7;   // cannot move

struct Hiding_World : objects_test::Test_World {
    std::set<int32_t> hidden;
    VOK_Static_Object* get_object(int32_t id) const override {
        return hidden.count(id) ? nullptr : VOK_Game_World::get_object(id);
    }
};

struct Notice {
    int32_t code, value1, value2;
    bool operator==(const Notice&) const = default;
};

// A moving unit with its own action list; notifications go to its unit AI, and are recorded.
struct Test_Unit : VOK_Moving_Object {
    Test_Unit(VOK_Master_Static_Object* m, VOK_Player* p, float x, float y)
        : VOK_Moving_Object(m, p, x, y, 0.0f, 1), list(this) {}
    VOK_Action_List* get_action_list() const override { return &list; }
    void notify(int32_t from, int32_t to, int32_t code, int32_t v1, int32_t v2, int32_t v3) override {
        notices.push_back({code, v1, v2});
        if (UnitAIModule* ai = get_unit_ai()) ai->notify(from, to, code, v1, v2, v3);
    }
    // One tick as the acting level runs it: motion, then the head action.
    uint8_t tick() {
        update();
        return list.update();
    }
    mutable VOK_Action_List list;
    std::vector<Notice> notices;
};

// A task list that offers each of its tasks for every target (the engine's list never offers an
// enter task, and its attack task asks the unit AI; the game layer's lists decide).
struct Open_Task_List : VOK_Task_List {
    bool matches(const VOK_Task*, const VOK_Static_Object*, const VOK_Static_Object*) override {
        return true;
    }
};

// The walker and post types for every player of a small world.
inline void add_unit_types(VOK_Game_World& w) {
    for (int i = 0; i < w.get_player_count(); ++i) {
        VOK_Player* p = w.get_player(i);
        auto walker = objects_test::zero_type<VOK_Master_Moving_Object>(walker_type, 30, 10);
        walker->speed = 1.0f;
        walker->turn_rate = walker->turn_reference_speed = VOK_Master_Static_Object::largest_float;
        walker->terrain_restriction = 0;
        p->master_types.push_back(std::move(walker));
        auto post = objects_test::zero_type<VOK_Master_Moving_Object>(post_type, 30, 10);
        post->terrain_restriction = 0;
        p->master_types.push_back(std::move(post));
    }
}

inline std::unique_ptr<VOK_Game_World> unit_world() {
    auto w = objects_test::small_world<Hiding_World>();
    if (!w) return nullptr;
    add_unit_types(*w);
    return w;
}

// A unit world's game started again on the same world (the fuzz targets reuse one): nothing hidden.
inline bool start_unit_game(Hiding_World& w) {
    w.hidden.clear();
    if (!objects_test::start_small_game(w)) return false;
    add_unit_types(w);
    return true;
}

inline Test_Unit* unit(VOK_Game_World& w, int player, float x, float y, int type = walker_type) {
    VOK_Player* p = w.get_player(player);
    return new Test_Unit(p->get_master_type(type), p, x, y);
}

inline Hiding_World& hiding(VOK_Game_World& w) {
    return static_cast<Hiding_World&>(w);
}

} // namespace behaviour_test
