#pragma once
// Tests and benchmarks of the economy actions: a small world of two players that keep their deliveries, with
// game services that record events, units that record what they are told (and may be told they stand in
// another zone), and the types the actions work with.
#include "Engine/behaviour/action.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/research_list.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/world/world_services.h"

#include <array>
#include <memory>
#include <vector>

namespace econ_test {

// Master ids of every player's types.
constexpr int16_t bush_type = 20;
constexpr int16_t depot_type = 21;
constexpr int16_t worker_type = 24;
constexpr int16_t animal_type = 25;
constexpr int16_t market_type = 26;
constexpr int16_t trader_type = 27;
constexpr int16_t farm_pen_type = 68; // a pen (and a food drop site of the herder)
constexpr int16_t pen_type = 109;     // the comm ctr: pen and drop site of every kind
constexpr int16_t last_type = 120;
constexpr int food = 0;

struct Delivery {
    int32_t unit;
    int type, amount;
    bool operator==(const Delivery&) const = default;
};

struct Stock_Player : VOK_Player {
    using VOK_Player::VOK_Player;
    void note_resource_delivered(int32_t unit, int type, int amount) override {
        deliveries.push_back({unit, type, amount});
    }
    // A research state only where a test gives the player one.
    VOK_Player_Research* get_research_state() override { return research.get(); }
    std::vector<Delivery> deliveries;
    std::unique_ptr<VOK_Player_Research> research;
};

struct Services : VOK_World_Services {
    int instant_work() const override { return instant; }
    void notify(int event, int player, int v1, int v2, int v3) override {
        events.push_back({event, player, v1, v2, v3});
    }
    int instant = 0;
    std::vector<std::array<int, 5>> events;
};

struct Econ_World : objects_test::Test_World {
    Services app;
};

struct Notice {
    int32_t code, activity, value1, value2;
    bool operator==(const Notice&) const = default;
};

// A combat unit that records its notifications; a zone other than 0 puts every tile but its own in
// another zone.
struct Unit : VOK_Combat_Object {
    using VOK_Combat_Object::VOK_Combat_Object;
    void notify(int32_t from, int32_t to, int32_t code, int32_t v1, int32_t v2, int32_t v3) override {
        notices.push_back({code, v1, v2, v3});
        VOK_Combat_Object::notify(from, to, code, v1, v2, v3);
    }
    int zone_at(int zx, int zy) override {
        if (other_zone && (zx != static_cast<int>(x) || zy != static_cast<int>(y))) return 2;
        return VOK_Combat_Object::zone_at(zx, zy);
    }
    size_t count(int32_t code) const {
        size_t n = 0;
        for (const Notice& v : notices)
            n += v.code == code ? 1 : 0;
        return n;
    }
    std::vector<Notice> notices;
    bool other_zone = false;
};

// A unit AI whose target search answers what the test sets, recording how it was asked.
struct Next_AI : UnitAIModule {
    using UnitAIModule::UnitAIModule;
    int32_t target_type_for_kind(int kind) const override {
        asked_kind = kind;
        return kind == -1 ? -1 : list;
    }
    int32_t find_target(int l, int32_t id, int limit, int32_t* out) override {
        asked = {l, id, limit, out ? 1 : 0};
        return answer;
    }
    mutable int asked_kind = -2;
    std::array<int32_t, 4> asked{};
    int32_t answer = -1;
    int32_t list = 3;
};

struct Fixture {
    VOK_Task_List tasks; // outlives the world's master types
    std::unique_ptr<VOK_Game_World> w;
    VOK_Task* task = nullptr;

    explicit Fixture(int width = 30) {
        auto t = std::make_unique<VOK_Task>(0);
        t->task_type = 110;
        t->target_class = 2;
        t->target_type_id = -1;
        t->resource_in = food;
        t->work_rate = 1.0f;
        t->work_range = 0.5f;
        task = t.get();
        tasks.tasks.push_back(std::move(t));
        auto made = std::make_unique<Econ_World>();
        world_test::fill_definitions(*made);
        if (!made->new_blank_map_game(2, width, 20, 5, 1)) return;
        for (int i = 1; i <= 2; ++i) {
            made->players[size_t(i)] = std::make_unique<Stock_Player>(
                made.get(), made->civilizations[1].get(), i, "Worker", uint8_t(1), true);
            made->players[size_t(i)]->set_color(i - 1);
        }
        made->update_vision_sharing();
        for (int i = 0; i < made->get_player_count(); ++i) {
            VOK_Player* p = made->get_player(i);
            objects_test::give_types(p);
            made->sight.push_back(std::make_unique<VOK_Player_Visible_Map>(made->map.get(), p));
            p->visible_map = made->sight.back().get();
            // Everything in sight: herding and take-overs look at visible tiles only.
            p->visible_map->add_sight_rect(0, 0, width - 1, 19, 1);
        }
        made->tick_seconds = 0.5f;
        w = std::move(made);
        w->services = &world().app;
        for (int i = 0; i < w->get_player_count(); ++i)
            add_types(w->get_player(i));
    }

    void add_types(VOK_Player* p) {
        p->master_types.resize(last_type + 1);
        auto plain = [&](int16_t id, int16_t object_class, float size) {
            auto t = objects_test::zero_type<VOK_Master_Static_Object>(id, 10, 10);
            t->object_class = object_class;
            t->size_x = t->size_y = size;
            p->master_types[size_t(id)] = std::move(t);
        };
        plain(bush_type, 2, 0.5f);
        // Buildings act (they are on their owner's main list).
        auto site = [&](int16_t id, float size) {
            auto d = objects_test::zero_type<VOK_Master_Combat_Object>(id, 50, 100);
            d->object_class = 3;
            d->size_x = d->size_y = size;
            d->missile_type_id = -1;
            d->default_task = -1;
            p->master_types[size_t(id)] = std::move(d);
        };
        site(depot_type, 1.0f);
        site(farm_pen_type, 1.0f);
        site(pen_type, 1.0f);
        site(market_type, 1.0f);
        auto mover = [&](int16_t id, int16_t object_class) {
            auto u = objects_test::zero_type<VOK_Master_Combat_Object>(id, 50, 25);
            u->object_class = object_class;
            u->size_x = u->size_y = 0.25f;
            u->speed = 1.0f;
            u->turn_rate = u->turn_reference_speed = VOK_Master_Static_Object::largest_float;
            u->terrain_restriction = 0;
            u->missile_type_id = -1;
            u->work_rate = 2.0f;
            u->resource_capacity = 10;
            u->drop_site_1 = depot_type;
            u->drop_site_2 = -1;
            u->default_task = -1;
            u->max_range = 1.0f;
            u->task_list = &tasks;
            p->master_types[size_t(id)] = std::move(u);
        };
        mover(worker_type, 4);
        mover(animal_type, 1);
        mover(trader_type, 4);
    }

    Econ_World& world() { return static_cast<Econ_World&>(*w); }
    Stock_Player& player(int n) { return static_cast<Stock_Player&>(*w->get_player(n)); }
    Unit* unit(int n, float ux, float uy, int16_t type = worker_type) {
        VOK_Player* p = w->get_player(n);
        Unit* u = new Unit(p->get_master_type(type), p, ux, uy, 0.0f, 1);
        u->set_state(2);
        return u;
    }
    VOK_Static_Object* thing(int n, int16_t type, float tx, float ty, float amount = 0.0f) {
        VOK_Static_Object* o = objects_test::make(*w, n, type, tx, ty);
        o->resource_type = food;
        o->resource_amount = amount;
        // The bushes here are cut (state 3); sites and other things stand (state 2).
        o->set_state(type == bush_type ? 3 : 2);
        return o;
    }
    float attribute(int n, int index) {
        float v = 0.0f;
        w->get_player(n)->get_attribute(index, &v);
        return v;
    }
    void tick(VOK_Static_Object* u) {
        w->world_time += 500;
        u->update();
    }
};

// Puts the action on the unit's list in that state, without activating it.
template <class A> A* place(VOK_Static_Object* u, std::unique_ptr<A> a, uint8_t state) {
    A* raw = a.get();
    raw->state = state;
    u->get_action_list()->push_inactive(std::move(a));
    return raw;
}

inline std::vector<uint8_t> saved(const VOK_Action_List& list) {
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    list.save(out);
    return bw.data();
}

} // namespace econ_test
