#pragma once
// A small world for the formation and unit group tests: player types of the classes that matter to
// roles, and units with unit AIs.
#include "Engine/behaviour/behaviour_test_support.h"
#include "Engine/behaviour/formation.h"
#include "Engine/data/master_combat_object.h"

namespace formation_test {

using behaviour_test::Test_Unit;

// master type ids of the fixture (indices after the walker and the post), by object class
inline constexpr int type_body = 8, type_ranged = 9, type_support = 10, type_none = 11, type_horde = 12,
                     type_big = 13;

struct Formation_World {
    std::unique_ptr<VOK_Game_World> w = behaviour_test::unit_world();
    Formation_World() {
        for (int i = 0; i < w->get_player_count(); ++i) {
            VOK_Player* p = w->get_player(i);
            const struct {
                int id, object_class;
                float radius, range;
            } types[] = {{type_body, 13, 0.2f, 0.0f},    {type_ranged, 15, 0.2f, 5.0f},
                         {type_support, 35, 0.2f, 0.0f}, {type_none, 3, 0.2f, 0.0f},
                         {type_horde, 1, 0.2f, 0.0f},    {type_big, 11, 0.4f, 1.0f}};
            for (const auto& t : types) {
                auto m =
                    objects_test::zero_type<VOK_Master_Combat_Object>(static_cast<int16_t>(t.id), 70, 10);
                m->object_class = static_cast<int16_t>(t.object_class);
                m->size_x = m->size_y = t.radius;
                m->max_range = t.range;
                m->speed = 1.0f;
                m->terrain_restriction = 0;
                p->master_types.push_back(std::move(m));
            }
        }
    }
    Test_Unit* add(int type, float x, float y, int player = 1) {
        Test_Unit* u = behaviour_test::unit(*w, player, x, y, type);
        u->set_unit_ai(std::make_unique<UnitAIModule>(u, 10));
        return u;
    }
    VOK_Formation* formation(int player = 1) {
        VOK_Formation* f = w->create_formation(1);
        f->owner = player;
        return f;
    }
};

} // namespace formation_test
