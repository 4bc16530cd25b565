#pragma once
// Fighting units for the tests of group orders on targets: each answers a task chosen by the test
// and records the orders it is given.
#include "Engine/behaviour/formation_test_support.h"
#include "Engine/objects/combat_object.h"

#include <vector>

namespace formation_test {

struct Given_Order {
    char kind; // 'd' default, 't' task, 'a' act on
    int32_t target;
    float x, y, z;
    int flag;
};

struct Test_Fighter : VOK_Combat_Object {
    Test_Fighter(VOK_Master_Static_Object* m, VOK_Player* p, float x, float y)
        : VOK_Combat_Object(m, p, x, y, 0.0f, 1) {}
    int task_action_for(VOK_Static_Object*, float, float, float, float* value) override {
        if (value) *value = task_range;
        return task;
    }
    int order_default(VOK_Static_Object* target, float at_x, float at_y, float at_z) override {
        given.push_back({'d', target ? target->id : -1, at_x, at_y, at_z, 0});
        return 1;
    }
    int order_task(VOK_Static_Object* target, float at_x, float at_y, float at_z, int flag) override {
        given.push_back({'t', target ? target->id : -1, at_x, at_y, at_z, flag});
        return 1;
    }
    void act_on(VOK_Static_Object* target, float at_x, float at_y, float at_z, int flag, float,
                int) override {
        given.push_back({'a', target ? target->id : -1, at_x, at_y, at_z, flag});
    }
    int task = -1;
    float task_range = 0.0f;
    std::vector<Given_Order> given;
};

inline Test_Fighter* add_fighter(Formation_World& fw, int type, float x, float y, int player = 1,
                                 int task = -1) {
    VOK_Player* p = fw.w->get_player(player);
    auto* u = new Test_Fighter(p->get_master_type(type), p, x, y);
    u->set_unit_ai(std::make_unique<UnitAIModule>(u, 10));
    u->task = task;
    return u;
}

} // namespace formation_test
