#pragma once
// A small world for the object tests, the fuzzer and the benchmarks: two players on a blank 30 x 20
// map and, for every player, the same master types by id:
//   0 a rock (static, 10 hit points), 1 a spark (static, temporary), 2 a deer (animated),
//   3 a carcass (static, 0 hit points, 50 food decaying 2 per second, leaves type 4), 4 bones,
//   5 a bird (animated, temporary).
#include "Engine/data/master_combat_object.h"
#include "Engine/data/master_moving_object.h"
#include "Engine/map/visible_map.h"
#include "Engine/world/player.h"
#include "Engine/world/world_test_support.h"

#include <memory>
#include <ostream>
#include <vector>

namespace objects_test {

template <class T> std::unique_ptr<T> zero_type(int16_t id, uint8_t type_code, int16_t hit_points) {
    std::vector<uint8_t> zeros(4096, 0);
    Byte_Reader r(zeros.data(), zeros.size());
    VOK_Memory_In in(r);
    auto t = std::make_unique<T>(in, VOK_Data_Tables{});
    t->id = t->base_id = t->current_id = id;
    t->type_code = type_code;
    t->hit_points = hit_points;
    t->enabled = 1;
    for (int i = 0; i < 3; ++i)
        t->storage_type[i] = -1;
    t->dead_type_id = -1;
    return t;
}

inline void give_types(VOK_Player* p) {
    p->master_types.clear();
    p->master_types.push_back(zero_type<VOK_Master_Static_Object>(0, 10, 10));
    p->master_types.push_back(zero_type<VOK_Master_Static_Object>(1, 10, 5));
    p->master_types.back()->is_temporary = 1;
    p->master_types.push_back(zero_type<VOK_Master_Animated_Object>(2, 20, 20));
    auto carcass = zero_type<VOK_Master_Static_Object>(3, 10, 0);
    carcass->storage_type[0] = 0;
    carcass->storage_amount[0] = 50.0f;
    carcass->storage_mode[0] = 0;
    carcass->resource_decay = 2.0f;
    carcass->dead_type_id = 4;
    p->master_types.push_back(std::move(carcass));
    p->master_types.push_back(zero_type<VOK_Master_Static_Object>(4, 10, 1));
    p->master_types.push_back(zero_type<VOK_Master_Animated_Object>(5, 20, 3));
    p->master_types.back()->is_temporary = 1;
}

// A world whose players have visible maps, so that objects carry their sight.
struct Test_World : VOK_Game_World {
    std::vector<std::unique_ptr<VOK_Player_Visible_Map>> sight;
    // The objects leave the visible maps before these go.
    ~Test_World() override { clear(); }
};

// A player that keeps what it is told of its objects' deaths: one (object id, attacker id, attacking
// player) a kill.
struct Kill_Log_Player : VOK_Player {
    using VOK_Player::VOK_Player;
    struct Kill {
        int32_t object_id, attacker_id;
        int attacker_player;
        bool operator==(const Kill&) const = default;
        friend void PrintTo(const Kill& k, std::ostream* os) {
            *os << "(" << k.object_id << " by " << k.attacker_id << " of " << k.attacker_player << ")";
        }
    };
    std::vector<Kill> kills;
    void notify_object_killed(int32_t object_id, int32_t attacker_id, int attacker_player) override {
        kills.push_back({object_id, attacker_id, attacker_player});
    }
};

// A Test_World whose players (not nature) are Kill_Log_Players.
struct Kill_Log_World : Test_World {
    std::unique_ptr<VOK_Player> make_player(VOK_Civilization* civilization, int number, const char* name,
                                            uint8_t civilization_index) override {
        return std::make_unique<Kill_Log_Player>(this, civilization, number, name, civilization_index, true);
    }
};

inline std::vector<Kill_Log_Player::Kill>& kills_of(VOK_Game_World& w, int player) {
    return static_cast<Kill_Log_Player*>(w.get_player(player))->kills;
}

// A world of two players (and nature) on a non-square map, every player with the types above; W may
// be a Test_World that overrides the world's operations.
template <class W = Test_World>
inline std::unique_ptr<VOK_Game_World> small_world(int width = 30, int height = 20);

// The small world's game on a Test_World whose definitions are in place: a new blank game of two
// players with the types above and their visible maps. Starts a used world's game again as a new
// world's (the fuzz targets reuse one world).
inline bool start_small_game(Test_World& w, int width = 30, int height = 20) {
    w.reset_between_games();
    if (!w.new_blank_map_game(2, width, height, 5, 1)) return false;
    w.sight.clear();
    for (int i = 0; i < w.get_player_count(); ++i) {
        VOK_Player* p = w.get_player(i);
        give_types(p);
        w.sight.push_back(std::make_unique<VOK_Player_Visible_Map>(w.map.get(), p));
        p->visible_map = w.sight.back().get();
    }
    w.tick_seconds = 0.5f;
    return true;
}

template <class W>
inline std::unique_ptr<VOK_Game_World> small_world(int width, int height) {
    auto w = std::make_unique<W>();
    world_test::fill_definitions(*w);
    if (!start_small_game(*w, width, height)) return nullptr;
    return std::unique_ptr<VOK_Game_World>(std::move(w));
}

inline VOK_Static_Object* make(VOK_Game_World& w, int player, int type, float x, float y) {
    VOK_Player* p = w.get_player(player);
    return p->get_master_type(type)->make_object(p, x, y, 0.0f);
}

// Fighting types for every player of the world: 10 a soldier and 11 a soldier with a blast of radius 2
// (size 0.25, speed 1, attacks class 4 of 6 and class 3 of 2, accuracy 100, range 1, reload 2 s,
// no missile, blast defence level 1, 100 hit points).
constexpr int16_t soldier_type = 10;
constexpr int16_t bomber_type = 11;

inline void add_combat_types(VOK_Game_World& w) {
    for (int i = 0; i < w.get_player_count(); ++i) {
        VOK_Player* p = w.get_player(i);
        while (static_cast<int>(p->master_types.size()) < bomber_type + 1)
            p->master_types.push_back(nullptr);
        for (int16_t id : {soldier_type, bomber_type}) {
            auto t = zero_type<VOK_Master_Combat_Object>(id, 50, 100);
            t->size_x = t->size_y = 0.25f;
            t->speed = 1.0f;
            t->attacks = {{4, 6}, {3, 2}};
            t->missile_type_id = -1;
            t->blast_defence_level = 1;
            t->accuracy_percent = 100;
            t->max_range = 1.0f;
            t->reload_time = 2.0f;
            if (id == bomber_type) t->blast_radius = 2.0f;
            p->master_types[size_t(id)] = std::move(t);
        }
    }
}

// Type 12 a missile (size 0.1, height 0.2) and type 13 an archer firing it (range 5, launched 0.5
// ahead at height 1), for every player; after add_combat_types, which fills ids 0 to 11.
inline void add_archer_types(VOK_Game_World& w) {
    for (int i = 0; i < w.get_player_count(); ++i) {
        VOK_Player* p = w.get_player(i);
        auto arrow = zero_type<VOK_Master_Missile_Object>(12, 60, 1);
        arrow->size_x = arrow->size_y = 0.1f;
        arrow->size_z = 0.2f;
        arrow->missile_type_id = -1;
        arrow->attacks = {{3, 1}};
        p->master_types.push_back(std::move(arrow));
        auto archer = zero_type<VOK_Master_Combat_Object>(13, 50, 60);
        archer->size_x = archer->size_y = 0.25f;
        archer->missile_type_id = 12;
        archer->max_range = 5.0f;
        archer->launch_offset_forward = 0.5f;
        archer->launch_offset_height = 1.0f;
        archer->attacks = {{3, 5}, {4, 2}};
        archer->blast_radius = 0.0f;
        archer->terrain_damage_table = 1;
        p->master_types.push_back(std::move(archer));
    }
}

// The copy-under-fog type (id 243) for every player.
inline void add_copy_type(VOK_Game_World& w) {
    for (int i = 0; i < w.get_player_count(); ++i) {
        VOK_Player* p = w.get_player(i);
        while (static_cast<int>(p->master_types.size()) <= 243)
            p->master_types.push_back(nullptr);
        p->master_types[243] = zero_type<VOK_Master_Copy_Object>(243, 25, 1);
    }
}

// An object's saved record, as the object list writes it.
inline std::vector<uint8_t> record_of(const VOK_Static_Object& o) {
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    o.save(out);
    return bw.data();
}

} // namespace objects_test
