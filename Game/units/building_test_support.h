#pragma once
// Tests and benchmarks of the buildings: a small world of game players (who pay and are refunded)
// with services that record the game events, a building type, a wall, a unit type and a gate.
#include "Engine/data/data_io.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_objects.h"
#include "Game/world/morak_player.h"

#include <array>
#include <memory>
#include <vector>

namespace building_test {

// Master ids of every player's types.
constexpr int16_t soldier = 20; // 1 housing, 50 food
constexpr int16_t hall = 30;    // 3x3, construction time 10, 100 hit points, 100 food and 50 carbon
constexpr int16_t wall = 31;    // class 6, 1x1, joins its neighbours
constexpr int16_t pillar = 32;  // class 6, in the way of exit spots
constexpr int16_t last_type = 40;

struct Services : VOK_World_Services {
    void notify(int event, int player, int v1, int v2, int v3) override {
        events.push_back({event, player, v1, v2, v3});
    }
    void play_interface_sound(int index, int pan, int volume) override {
        sounds.push_back({index, pan, volume});
    }
    std::vector<std::array<int, 3>> sounds;
    size_t count(int event) const {
        size_t n = 0;
        for (const auto& e : events)
            n += e[0] == event ? 1 : 0;
        return n;
    }
    std::vector<std::array<int, 5>> events;
};

struct World : objects_test::Test_World {
    Services app;
    float saved_sub_version() const override { return MORAK_Building_Object::pending_command_sub_version; }
    std::unique_ptr<VOK_Player> make_player(VOK_Civilization* civilization, int number, const char* name,
                                            uint8_t civilization_index) override {
        return std::make_unique<MORAK_Player>(this, civilization, number, name, civilization_index, true);
    }
};

// A building type with nothing linked: no annexes, completion type, mark, research or salvage.
inline std::unique_ptr<MORAK_Master_Building_Object> building_type(int16_t id, int16_t object_class,
                                                                   float half, int16_t time, int16_t hp) {
    auto t = objects_test::zero_type<MORAK_Master_Building_Object>(id, 80, hp);
    t->object_class = object_class;
    t->size_x = t->size_y = half;
    t->missile_type_id = -1;
    t->default_task = -1;
    t->train_time = time;
    t->completion_type_id = t->completion_effect = t->completion_research_id = -1;
    t->head_building_id = t->linked_type_id = t->salvage_type_id = -1;
    for (int16_t& a : t->annex_type_id)
        a = -1;
    return t;
}

// Brings a world with its definitions to the fixture's start: a blank two-player map game whose
// players see everything, with the types above. A fuzz target that reuses its world runs it before
// each input.
inline bool setup_world(World& w, int width = 30, int height = 20) {
    if (!w.new_blank_map_game(2, width, height, 5, 1)) return false;
    w.services = &w.app;
    w.tick_seconds = 0.5f;
    w.sight.clear();
    for (int i = 0; i < w.get_player_count(); ++i) {
        VOK_Player* p = w.get_player(i);
        w.sight.push_back(std::make_unique<VOK_Player_Visible_Map>(w.map.get(), p));
        p->visible_map = w.sight.back().get();
        p->visible_map->add_sight_rect(0, 0, width - 1, height - 1, 1);
    }
    for (int i = 0; i < w.get_player_count(); ++i) {
        VOK_Player* p = w.get_player(i);
        p->attributes.assign(200, 0.0f);
        objects_test::give_types(p);
        p->master_types.resize(last_type + 1);
        auto s = objects_test::zero_type<MORAK_Master_Combat_Object>(soldier, 70, 40);
        s->object_class = 11;
        s->size_x = s->size_y = 0.25f;
        s->size_z = 1.0f;
        s->speed = 1.0f;
        s->missile_type_id = -1;
        s->default_task = -1;
        s->terrain_restriction = 0;
        s->costs[0] = {0, 50, 1, 0};
        s->storage_type[0] = 4;
        s->storage_amount[0] = -1.0f;
        s->storage_mode[0] = 2;
        p->master_types[soldier] = std::move(s);
        auto h = building_type(hall, 3, 1.5f, 10, 100);
        h->costs[0] = {0, 100, 1, 0};
        h->costs[1] = {1, 50, 1, 0};
        h->storage_type[0] = 32;
        h->storage_amount[0] = 5.0f;
        h->storage_mode[0] = 4;
        p->master_types[hall] = std::move(h);
        auto wl = building_type(wall, 6, 0.5f, 4, 50);
        wl->varied_frame = 1;
        p->master_types[wall] = std::move(wl);
        p->master_types[pillar] = building_type(pillar, 6, 0.5f, 0, 50);
    }
    return true;
}

struct Fixture {
    std::unique_ptr<World> w = std::make_unique<World>();

    explicit Fixture(int width = 30, int height = 20) {
        world_test::fill_definitions(*w);
        if (!setup_world(*w, width, height)) w.reset();
    }
    // A seat's game player (none for nature, whose player is the engine's).
    MORAK_Player* player(int n) const { return dynamic_cast<MORAK_Player*>(w->get_player(n)); }
    float attr(int n, int index) const { return w->get_player(n)->attributes[size_t(index)]; }
    void set(int n, int index, float v) const { w->get_player(n)->attributes[size_t(index)] = v; }
    MORAK_Building_Object* make(int16_t type, float x, float y, int owner = 1) const {
        VOK_Player* p = w->get_player(owner);
        return dynamic_cast<MORAK_Building_Object*>(p->VOK_Player::make_object(type, x, y, 0.0f));
    }
    // A finished building.
    MORAK_Building_Object* finished(int16_t type, float x, float y, int owner = 1) const {
        MORAK_Building_Object* b = make(type, x, y, owner);
        if (b) b->set_state(2);
        return b;
    }
};

} // namespace building_test
