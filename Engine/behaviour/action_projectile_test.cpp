#include "Engine/behaviour/action_projectile.h"

#include "Engine/data/data_io.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/random.h"
#include "Engine/objects/missile_object.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/world/player.h"
#include "Platform/testing/test_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace action_projectile_tests {

using namespace objects_test;

namespace {

constexpr int16_t arrow_type = 12;
constexpr int16_t archer_type = 13;

// The small world with soldiers and archers; arrows fly at 5 tiles a second, shots are exact unless a
// test says otherwise, and a tick is 0.05 s (a step of a quarter tile).
template <class W = Test_World> std::unique_ptr<VOK_Game_World> range_world() {
    auto w = small_world<W>();
    if (!w) return nullptr;
    add_combat_types(*w);
    add_archer_types(*w);
    for (int i = 0; i < w->get_player_count(); ++i) {
        VOK_Player* p = w->get_player(i);
        auto* arrow = static_cast<VOK_Master_Missile_Object*>(p->get_master_type(arrow_type));
        arrow->speed = 5.0f;
        arrow->accuracy_percent = 100;
        static_cast<VOK_Master_Combat_Object*>(p->get_master_type(archer_type))->accuracy_percent = 100;
        // Soldiers stand in the obstruction grid with an outline a missile can cross.
        VOK_Master_Static_Object* soldier = p->get_master_type(soldier_type);
        soldier->obstruction_kind = 3;
        soldier->obstruction_class = 1;
        soldier->size_z = 1.0f;
    }
    w->tick_seconds = 0.05f;
    return w;
}

VOK_Master_Missile_Object* arrow_of(VOK_Game_World& w, int player) {
    return static_cast<VOK_Master_Missile_Object*>(w.get_player(player)->get_master_type(arrow_type));
}

VOK_Master_Combat_Object* combat_type(VOK_Game_World& w, int player, int16_t type) {
    return static_cast<VOK_Master_Combat_Object*>(w.get_player(player)->get_master_type(type));
}

VOK_Combat_Object* fighter(VOK_Game_World& w, int player, float x, float y, int16_t type = soldier_type) {
    VOK_Player* p = w.get_player(player);
    return new VOK_Combat_Object(p->get_master_type(type), p, x, y, 0.0f, 1);
}

VOK_Missile_Object* missile_at(VOK_Game_World& w, int player, float x, float y, float z) {
    VOK_Player* p = w.get_player(player);
    return static_cast<VOK_Missile_Object*>(p->get_master_type(arrow_type)->make_object(p, x, y, z));
}

// Where a missile aims at the target: a third of its height above its feet.
float aim_height(const VOK_Static_Object* target) {
    return target->z + target->master->size_z * 0.33333334f;
}

// The shooting range's line: an archer behind, its own side's unit and an enemy on the line of fire,
// the target at its end and an arrow just launched from beside the archer toward the target.
struct Line_Of_Fire {
    VOK_Combat_Object *archer, *own, *enemy, *target;
    VOK_Missile_Object* missile;
};

Line_Of_Fire line_of_fire(VOK_Game_World& w) {
    Line_Of_Fire l;
    l.archer = fighter(w, 1, 1.5f, 12.5f, archer_type);
    l.own = fighter(w, 1, 5.5f, 5.5f);
    l.enemy = fighter(w, 2, 7.5f, 5.5f);
    l.target = fighter(w, 2, 12.5f, 5.5f);
    l.missile = missile_at(w, 1, 2.5f, 5.5f, aim_height(l.target));
    return l;
}

// The missile launched last by the player.
VOK_Missile_Object* newest_missile(VOK_Player* p) {
    VOK_Missile_Object* found = nullptr;
    for (VOK_Static_Object* o : p->objects->entries)
        if (o && o->type_code == 60) found = static_cast<VOK_Missile_Object*>(o);
    return found;
}

VOK_Action_Projectile* flight_of(const VOK_Missile_Object* m) {
    return dynamic_cast<VOK_Action_Projectile*>(m->get_action_list()->current());
}

// A missile launched by hand: the projectile action pushed on its list.
VOK_Action_Projectile* launch(VOK_Missile_Object* m, VOK_Static_Object* shooter, VOK_Static_Object* target,
                              float x, float y, float z) {
    m->push_action(std::make_unique<VOK_Action_Projectile>(m, shooter, target, x, y, z));
    return flight_of(m);
}

// Runs the missile's flight; the ticks until it finished, -1 past the limit. Each tick's hook first.
template <class Hook> int fly(VOK_Missile_Object* m, int limit, Hook hook) {
    for (int i = 0; i < limit; ++i) {
        hook(i);
        if (!m->get_action_list()->has_actions() || m->get_action_list()->update() == 1) return i + 1;
    }
    return -1;
}

int fly(VOK_Missile_Object* m, int limit) {
    return fly(m, limit, [](int) {});
}

// The generator as the simulation defines it, to tell the exact draws.
struct Draws {
    uint32_t state;
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

} // namespace

TEST(ActionProjectile, AnArcPeaksAtItsFactorOfTheDistance) {
    // Ten tiles at 10 tiles a second: the peak comes at half a second, exactly on a tick.
    const struct {
        float factor;
        float peak;
    } cases[] = {{0.5f, 5.0f}, {-0.05f, 5.0f}, {0.1f, 1.0f}};
    for (const auto& c : cases) {
        auto w = range_world();
        ASSERT_TRUE(w);
        arrow_of(*w, 1)->speed = 10.0f;
        arrow_of(*w, 1)->arc_factor = c.factor;
        // Launched and aimed at the height of the ground.
        const float ground = fighter(*w, 0, 1.5f, 1.5f)->z;
        VOK_Missile_Object* m = missile_at(*w, 1, 2.5f, 5.5f, ground);
        VOK_Action_Projectile* a = launch(m, nullptr, nullptr, 12.5f, 5.5f, ground);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->state, VOK_Action::state_goto);
        EXPECT_FLOAT_EQ(a->remaining, 10.0f);
        float top = 0.0f;
        const int ticks = fly(m, 40, [&](int) { top = std::fmax(top, m->z - ground); });
        EXPECT_NEAR(top, c.peak, 1e-3f) << c.factor;
        EXPECT_EQ(ticks, 21) << "lands on the 20th step, done on the next";
        EXPECT_NEAR(m->x, 12.5f, 1e-3f);
        EXPECT_EQ(m->z, ground) << "on the ground";
        EXPECT_EQ(m->hit_points, 0.0f) << "finished";
    }
}

TEST(ActionProjectile, AStraightShotHitsItsTargetOnceWithTheShootersAttack) {
    // The archer's attack deals 7, the arrow's own 1: a missile whose shooter dies on the way still
    // hits with the shooter's values; one that passes through hits its target once.
    const struct {
        const char* what;
        bool shooter_dies;
        uint8_t pass_through;
    } cases[] = {{"shooter alive", false, 0}, {"shooter dies", true, 0}, {"passes through", false, 1}};
    for (const auto& c : cases) {
        auto w = range_world();
        ASSERT_TRUE(w);
        arrow_of(*w, 1)->after_hit_mode = c.pass_through;
        VOK_Combat_Object* archer = fighter(*w, 1, 5.5f, 5.5f, archer_type);
        VOK_Combat_Object* enemy = fighter(*w, 2, 9.5f, 5.5f);
        archer->set_angle(0.0f);
        ASSERT_TRUE(archer->attack_object(enemy, archer));
        VOK_Missile_Object* m = newest_missile(w->get_player(1));
        ASSERT_TRUE(m && flight_of(m));
        EXPECT_EQ(flight_of(m)->get_target(), enemy);
        EXPECT_EQ(flight_of(m)->get_target2(), archer);
        const int ticks = fly(m, 60, [&](int i) {
            if (c.shooter_dies && i == 2) archer->state = 3;
        });
        EXPECT_GT(ticks, 0) << c.what;
        EXPECT_EQ(enemy->hit_points, 93.0f) << c.what;
        EXPECT_EQ(m->has_own_master(), c.shooter_dies) << c.what;
        EXPECT_NEAR(m->x, 9.5f, 0.5f) << c.what;
    }
}

TEST(ActionProjectile, AKillAfterTheShooterIsGoneIsCreditedToItsPlayer) {
    // The shooter dies on the way and is taken out of the game before the arrow lands: the kill
    // still names the shooter and its player, though the world no longer finds the shooter.
    auto w = range_world<Kill_Log_World>();
    ASSERT_TRUE(w);
    VOK_Combat_Object* archer = fighter(*w, 1, 5.5f, 5.5f, archer_type);
    VOK_Combat_Object* enemy = fighter(*w, 2, 9.5f, 5.5f);
    enemy->hit_points = 5.0f;
    archer->set_angle(0.0f);
    ASSERT_TRUE(archer->attack_object(enemy, archer));
    VOK_Missile_Object* m = newest_missile(w->get_player(1));
    ASSERT_TRUE(m && flight_of(m));
    const int32_t archer_id = archer->id, enemy_id = enemy->id;
    const int ticks = fly(m, 60, [&](int i) {
        if (i == 2) archer->state = 3;
        if (i == 4) {
            archer->state = 8;
            archer->remove_from_game();
        }
    });
    EXPECT_GT(ticks, 4);
    EXPECT_EQ(w->get_object(archer_id), nullptr);
    EXPECT_EQ(enemy->hit_points, 0.0f) << "the shooter's 7 against 5";
    const std::vector<Kill_Log_Player::Kill> want = {{enemy_id, archer_id, 1}};
    EXPECT_EQ(kills_of(*w, 2), want);
}

TEST(ActionProjectile, WhatAMissileHitsOnTheWayGoesByItsHitMode) {
    // Shot along y = 5.5 over a unit of its own side (x 5.5) and an enemy (x 7.5) at a target (x 12.5);
    // the archer's attack deals 7, half of it 3.5. A missed exact shot hits enemies it passes.
    const struct {
        const char* what;
        uint8_t hit_mode;
        int16_t accuracy;
        float own, enemy, target;
    } cases[] = {
        {"only the target", 0, 100, 100.0f, 100.0f, 93.0f},
        {"a missed exact shot", 0, 1, 100.0f, 96.5f, 100.0f},
        {"enemies", 1, 100, 100.0f, 96.5f, 100.0f},
        {"anything: its own side's unit ends it with a blast", 2, 100, 100.0f, 100.0f, 100.0f},
    };
    for (const auto& c : cases) {
        auto w = range_world();
        ASSERT_TRUE(w);
        arrow_of(*w, 1)->hit_mode = c.hit_mode;
        combat_type(*w, 1, archer_type)->accuracy_percent = c.accuracy;
        const Line_Of_Fire line = line_of_fire(*w);
        VOK_Combat_Object *archer = line.archer, *own = line.own, *enemy = line.enemy, *target = line.target;
        VOK_Missile_Object* m = line.missile;
        // The aim's roll is 23: only an accuracy of 1 misses (without scatter the aim stays).
        VOK_Random::set_state(12345);
        ASSERT_TRUE(launch(m, archer, target, target->x, target->y, target->z));
        EXPECT_EQ(flight_of(m)->hit_mode, c.accuracy == 1 ? 1 : c.hit_mode) << c.what;
        EXPECT_GT(fly(m, 80), 0) << c.what;
        EXPECT_EQ(own->hit_points, c.own) << c.what;
        EXPECT_EQ(enemy->hit_points, c.enemy) << c.what;
        EXPECT_EQ(target->hit_points, c.target) << c.what;
    }
}

TEST(ActionProjectile, ALeadingMissileAimsAheadOfAMoverAtMost115) {
    // Ten tiles to a target moving across the line: the aim moves ahead by t x v, with
    // t = d / (d - e + speed) and v at most 1.15 tiles a second.
    const struct {
        float target_speed;
        float ahead;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 1.0025047f}, {2.0f, 2.3307226f}, {50.0f, 2.3307226f}};
    for (const auto& c : cases) {
        auto w = range_world();
        ASSERT_TRUE(w);
        arrow_of(*w, 1)->leads_target = 1;
        VOK_Combat_Object* target = fighter(*w, 2, 12.5f, 5.5f);
        target->set_heading(VOK_Vector3(0.0f, 0.0f, 1.0f));
        target->set_speed(c.target_speed);
        VOK_Missile_Object* m = missile_at(*w, 1, 2.5f, 5.5f, aim_height(target));
        VOK_Action_Projectile* a = launch(m, nullptr, target, target->x, target->y, target->z);
        ASSERT_TRUE(a);
        EXPECT_NEAR(a->dir_y / a->dir_x, c.ahead / 10.0f, 1e-5f) << c.target_speed;
        EXPECT_FLOAT_EQ(a->remaining, 10.0f) << "the distance before leading";
    }
}

TEST(ActionProjectile, APointAttackBlastsWhereItComesDown) {
    auto w = range_world();
    ASSERT_TRUE(w);
    combat_type(*w, 1, archer_type)->blast_radius = 1.5f;
    VOK_Combat_Object* archer = fighter(*w, 1, 5.5f, 5.5f, archer_type);
    archer->set_angle(0.0f);
    VOK_Combat_Object* under = fighter(*w, 2, 10.5f, 5.5f);
    VOK_Combat_Object* beside = fighter(*w, 2, 11.5f, 6.0f);
    VOK_Combat_Object* own = fighter(*w, 1, 10.5f, 6.5f);
    VOK_Combat_Object* far = fighter(*w, 2, 14.5f, 5.5f);
    ASSERT_TRUE(archer->attack_point(10.5f, 5.5f, 0.0f, archer));
    VOK_Missile_Object* m = newest_missile(w->get_player(1));
    ASSERT_TRUE(m && flight_of(m));
    EXPECT_EQ(flight_of(m)->get_target(), nullptr);
    // Passing over units hits none of them: the arrow hits only its target, and it has none.
    EXPECT_GT(fly(m, 60,
                  [&](int) {
                      if (flight_of(m)->state == VOK_Action::state_goto) {
                          EXPECT_EQ(under->hit_points, 100.0f);
                      }
                  }),
              0);
    EXPECT_NEAR(m->x, 10.5f, 0.3f);
    EXPECT_EQ(under->hit_points, 93.0f);
    EXPECT_EQ(beside->hit_points, 93.0f);
    EXPECT_EQ(own->hit_points, 93.0f) << "a blast spares nobody";
    EXPECT_EQ(far->hit_points, 100.0f);
}

TEST(ActionProjectile, ATargetWithoutAnOutlineIsHitByTheStepThatCameDownThroughIt) {
    // Units without an outline in the obstruction grid are met only when the missile comes down. An
    // arrow of 0.7 tiles a step (14 tiles a second), shot along y from 7 tiles short of its aim point,
    // lands on its tenth step; the target (size 0.25, the arrow's 0.1: 0.35 each way) stands short of
    // the aim point by "short" and beside the line by "aside".
    const struct {
        const char* what;
        float short_of_aim, aside;
        bool hit;
    } cases[] = {
        {"lands on it", 0.3f, 0.0f, true},
        {"the last step passed over it", 0.45f, 0.0f, true},
        {"the last step passed over its edge", 0.45f, 0.3f, true},
        {"the last step passed beside it", 0.45f, 0.4f, false},
        {"only an earlier step passed over it", 1.2f, 0.0f, false},
    };
    for (const auto& c : cases) {
        auto w = range_world();
        ASSERT_TRUE(w);
        arrow_of(*w, 1)->speed = 14.0f;
        arrow_of(*w, 1)->arc_factor = 0.1f;
        w->get_player(2)->get_master_type(soldier_type)->obstruction_kind = 0;
        VOK_Combat_Object* target = fighter(*w, 2, 9.5f, 5.5f);
        const float ground = target->z, aim_x = 9.5f + c.short_of_aim, line_y = 5.5f + c.aside;
        VOK_Missile_Object* m = missile_at(*w, 1, aim_x - 7.0f, line_y, ground);
        ASSERT_TRUE(launch(m, nullptr, target, aim_x, line_y, ground));
        EXPECT_EQ(fly(m, 40), 11) << c.what << ": lands on the tenth step, done on the next";
        EXPECT_NEAR(m->x, aim_x, 0.02f) << c.what;
        EXPECT_EQ(target->hit_points < 100.0f, c.hit) << c.what;
    }
}

TEST(ActionProjectile, ScatterDrawsAreExact) {
    // Accuracy 50, scatter 0.2 over ten tiles: a roll above 50 misses by up to a tile each way, with
    // two more draws, and lets the missile hit enemies it passes. A shooter of class 36 shooting at a
    // small unit of class 6 is 80 % accurate whatever its type says.
    const struct {
        const char* what;
        bool class_36;
    } cases[] = {{"own accuracy", false}, {"class 36 at a small target", true}};
    for (const auto& c : cases) {
        auto w = range_world();
        ASSERT_TRUE(w);
        VOK_Master_Combat_Object* archer_master = combat_type(*w, 1, archer_type);
        archer_master->accuracy_percent = c.class_36 ? 0 : 50;
        archer_master->miss_dispersion = 0.2f;
        if (c.class_36) {
            archer_master->object_class = 36;
            combat_type(*w, 2, soldier_type)->object_class = 6;
        }
        const int accuracy = c.class_36 ? 80 : 50;
        VOK_Combat_Object* archer = fighter(*w, 1, 2.5f, 8.5f, archer_type);
        VOK_Combat_Object* target = fighter(*w, 2, 12.5f, 5.5f);
        VOK_Missile_Object* m = missile_at(*w, 1, 2.5f, 5.5f, 0.0f);
        VOK_Action_Projectile a(m, archer, target, 12.5f, 5.5f, 0.0f);
        int hits = 0, misses = 0;
        for (uint32_t i = 1; i <= 40; ++i) {
            const uint32_t seed = i * 2654435761u;
            a.hit_mode = 0;
            VOK_Random::set_state(seed);
            Draws d{seed};
            float x = 0.0f, y = 0.0f, z = 0.0f;
            a.aim(&x, &y, &z);
            float ex = 12.5f, ey = 5.5f;
            const bool exact = accuracy >= d.next() * 100 / 32767;
            if (!exact) {
                const float g = 10.0f * 0.2f;
                ex += static_cast<float>(d.next()) * g / 32767.0f - g / 2.0f;
                ey += static_cast<float>(d.next()) * g / 32767.0f - g / 2.0f;
            }
            (exact ? hits : misses)++;
            EXPECT_EQ(x, ex) << c.what << " seed " << seed;
            EXPECT_EQ(y, ey) << c.what << " seed " << seed;
            EXPECT_EQ(VOK_Random::get_state(), d.state) << c.what << " draws of seed " << seed;
            EXPECT_EQ(a.hit_mode, exact ? 0 : 1) << c.what << " seed " << seed;
        }
        EXPECT_GT(hits, 0) << c.what;
        EXPECT_GT(misses, 0) << c.what;
    }
}

TEST(ActionProjectile, AHomingMissileAimsAgainEveryTick) {
    auto w = range_world();
    ASSERT_TRUE(w);
    arrow_of(*w, 1)->flight_mode = 1;
    arrow_of(*w, 1)->max_range = 7.0f;
    VOK_Master_Combat_Object* archer_master = combat_type(*w, 1, archer_type);
    archer_master->accuracy_percent = 50;
    archer_master->miss_dispersion = 0.2f;
    VOK_Combat_Object* archer = fighter(*w, 1, 1.5f, 12.5f, archer_type);
    VOK_Combat_Object* target = fighter(*w, 2, 12.5f, 5.5f);
    VOK_Missile_Object* m = missile_at(*w, 1, 2.5f, 5.5f, aim_height(target));
    ASSERT_TRUE(launch(m, archer, target, target->x, target->y, target->z));
    bool missed = false;
    for (uint32_t i = 1; i <= 6; ++i) {
        const uint32_t seed = i * 2654435761u;
        VOK_Random::set_state(seed);
        Draws d{seed};
        if (50 < d.next() * 100 / 32767) {
            missed = true;
            d.next();
            d.next();
        }
        EXPECT_EQ(m->get_action_list()->update(), 0);
        EXPECT_EQ(VOK_Random::get_state(), d.state) << "tick " << i;
    }
    EXPECT_TRUE(missed);
    EXPECT_EQ(flight_of(m)->hit_mode, 1) << "a missed draw on any tick";
    EXPECT_EQ(m->flight_distance, 7.0f) << "the missile type's range";
}

TEST(ActionProjectile, NoFlightMakesNoNaN) {
    auto w = range_world();
    ASSERT_TRUE(w);
    auto finite = [](const VOK_Action_Projectile* a) {
        for (float v : {a->dir_x, a->dir_y, a->dir_z, a->rise_speed, a->rise_accel, a->remaining})
            if (!std::isfinite(v)) return false;
        return true;
    };
    // Launched where its target stands: no direction; it comes down at once and hits.
    arrow_of(*w, 1)->arc_factor = 0.5f;
    VOK_Combat_Object* target = fighter(*w, 2, 8.5f, 5.5f);
    VOK_Missile_Object* m = missile_at(*w, 1, 8.5f, 5.5f, aim_height(target));
    VOK_Action_Projectile* a = launch(m, nullptr, target, target->x, target->y, target->z);
    ASSERT_TRUE(a);
    EXPECT_TRUE(finite(a));
    EXPECT_EQ(a->rise_speed, 0.0f) << "no arc over no distance";
    EXPECT_EQ(fly(m, 3), 2);
    EXPECT_EQ(target->hit_points, 99.0f) << "hit once with the arrow's own attack";

    // An arc at speed 0 takes no time: no arc.
    arrow_of(*w, 1)->speed = 0.0f;
    m = missile_at(*w, 1, 2.5f, 5.5f, 0.0f);
    a = launch(m, nullptr, nullptr, 12.5f, 5.5f, 0.0f);
    ASSERT_TRUE(a);
    EXPECT_TRUE(finite(a));
    EXPECT_EQ(a->rise_accel, 0.0f);

    // Straight down at speed 0 the pitch is half a turn: the last frame, not one past it.
    VOK_Sprite* pitched = w->sprites->get(1);
    pitched->frames_per_angle = 4;
    pitched->angle_count = 1;
    pitched->flags = 0;
    arrow_of(*w, 1)->standing_sprite = pitched;
    arrow_of(*w, 1)->arc_factor = 0.0f;
    m = missile_at(*w, 1, 5.5f, 5.5f, 4.0f);
    ASSERT_EQ(m->sprite, pitched);
    a = launch(m, nullptr, nullptr, 5.5f, 5.5f, 0.0f);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->dir_z, -1.0f);
    EXPECT_EQ(m->get_frame(), 3);
}

TEST(ActionProjectile, ActivationWithoutAimEndsTheMissile) {
    auto w = range_world();
    ASSERT_TRUE(w);
    VOK_Missile_Object* m = missile_at(*w, 1, 5.5f, 5.5f, 1.0f);
    VOK_Action_Projectile* a = launch(m, nullptr, nullptr, -1.0f, -1.0f, 0.0f);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->state, VOK_Action::state_done);
    EXPECT_EQ(m->hit_points, 0.0f);
    EXPECT_EQ(m->get_action_list()->update(), 1);
}

TEST(ActionProjectile, SaveLoadSaveIsByteIdentical) {
    auto w = range_world();
    ASSERT_TRUE(w);
    arrow_of(*w, 1)->arc_factor = 0.25f;
    VOK_Combat_Object* archer = fighter(*w, 1, 5.5f, 5.5f, archer_type);
    VOK_Combat_Object* enemy = fighter(*w, 2, 12.5f, 7.5f);
    ASSERT_TRUE(archer->attack_object(enemy, archer));
    VOK_Missile_Object* m = newest_missile(w->get_player(1));
    ASSERT_TRUE(m);
    for (int i = 0; i < 4; ++i)
        m->get_action_list()->update();
    auto save = [](const VOK_Action_List& list) {
        Byte_Writer bw;
        VOK_Memory_Out out(bw);
        list.save(out);
        return bw.data();
    };
    const std::vector<uint8_t> first = save(*m->get_action_list());
    test_record("projectile", first);
    auto load = [&](const std::vector<uint8_t>& bytes, size_t size) {
        VOK_Missile_Object* into = missile_at(*w, 1, 1.5f, 1.5f, 0.0f);
        Byte_Reader r(bytes.data(), size);
        VOK_Memory_In in(r);
        const int ok = into->get_action_list()->load(in);
        into->get_action_list()->relink();
        return ok ? into : nullptr;
    };
    VOK_Missile_Object* copy = load(first, first.size());
    ASSERT_TRUE(copy);
    const VOK_Action_Projectile* a = flight_of(copy);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->get_target(), enemy);
    EXPECT_EQ(a->get_target2(), archer);
    EXPECT_EQ(a->rise_speed, flight_of(m)->rise_speed);
    EXPECT_EQ(save(*copy->get_action_list()), first);

    // Refused: a flight value that is not finite, and every shortened record.
    for (int i = 0; i < 6; ++i) {
        std::vector<uint8_t> bad = first;
        const float nan = NAN;
        std::memcpy(bad.data() + bad.size() - 2 - 24 + 4 * i, &nan, 4);
        EXPECT_EQ(load(bad, bad.size()), nullptr) << "value " << i;
    }
    for (size_t n = 0; n < first.size(); ++n)
        EXPECT_EQ(load(first, n), nullptr) << "cut at " << n;
}

// A world that writes and reads saved games of a chosen sub-version.
struct Versioned_World : Test_World {
    float writes = VOK_Game_World::missile_flight_sub_version;
    float saved_sub_version() const override { return writes; }
};

TEST(ActionProjectile, AFlightSavedAndLoadedGoesOnAsTheUnbrokenOne) {
    // An arrow flies along y = 5.5 past a unit of its own side and an enemy to its target. Saved and
    // loaded into the missile again before it reaches the enemy, the flight hits what the unbroken
    // one hits: a missed exact shot (its hit mode widened to enemies) hits the enemy on the way, and an
    // enemy among the objects crossed in the last tick (as one that stepped into the path just before)
    // is not hit again. A record without them (sub-version 2.7) spares the first and hits the second.
    struct Outcome {
        int ticks = 0;
        float own = 0.0f, enemy = 0.0f, target = 0.0f;
        bool operator==(const Outcome&) const = default;
    };
    struct Run {
        bool missed_shot;
        int enemy_crossed_at = -1, reload_at = -1;
        float version = VOK_Game_World::missile_flight_sub_version;
    };
    int first_hit = -1;
    const auto run = [&first_hit](const Run& r) {
        auto w = range_world<Versioned_World>();
        EXPECT_TRUE(w);
        if (!w) return Outcome{};
        static_cast<Versioned_World&>(*w).writes = r.version;
        w->loaded_sub_version = r.version;
        arrow_of(*w, 1)->hit_mode = r.missed_shot ? 0 : 1;
        arrow_of(*w, 1)->after_hit_mode = 1;
        combat_type(*w, 1, archer_type)->accuracy_percent = r.missed_shot ? 1 : 100;
        const Line_Of_Fire line = line_of_fire(*w);
        VOK_Combat_Object *archer = line.archer, *own = line.own, *enemy = line.enemy, *target = line.target;
        VOK_Missile_Object* m = line.missile;
        // The aim's roll is 23: an accuracy of 1 misses (without scatter the aim stays).
        VOK_Random::set_state(12345);
        EXPECT_TRUE(launch(m, archer, target, target->x, target->y, target->z));
        EXPECT_EQ(flight_of(m)->hit_mode, 1);
        Outcome o;
        o.ticks = fly(m, 80, [&](int tick) {
            if (first_hit < 0 && enemy->hit_points < 100.0f) first_hit = tick;
            VOK_Action_Projectile* flight = flight_of(m);
            if (tick == r.enemy_crossed_at && flight) {
                flight->crossed[0] = enemy;
                flight->crossed_ids[0] = enemy->id;
                flight->crossed_count = 1;
            }
            if (tick != r.reload_at) return;
            Byte_Writer bw;
            VOK_Memory_Out out(bw);
            m->get_action_list()->save(out);
            const std::vector<uint8_t> bytes = bw.data();
            Byte_Reader reader(bytes.data(), bytes.size());
            VOK_Memory_In in(reader);
            EXPECT_EQ(m->get_action_list()->load(in), 1);
            m->get_action_list()->relink();
        });
        o.own = own->hit_points;
        o.enemy = enemy->hit_points;
        o.target = target->hit_points;
        return o;
    };
    for (const bool missed : {true, false}) {
        SCOPED_TRACE(missed ? "a missed shot" : "hit mode 1");
        first_hit = -1;
        const Outcome plain = run({missed});
        ASSERT_GT(plain.ticks, 0);
        ASSERT_GT(first_hit, 3);
        // The enemy is hit once at half the attack, the target once in full; the own unit is spared.
        EXPECT_EQ(plain.own, 100.0f);
        EXPECT_EQ(plain.enemy, 96.5f);
        EXPECT_EQ(plain.target, 93.0f);
        const int before = first_hit - 2;
        // The hit mode kept.
        if (missed) {
            EXPECT_EQ(run({missed, -1, before}), plain);
            EXPECT_NE(run({missed, -1, before, VOK_Game_World::queued_commands_sub_version}), plain);
        }
        // The enemy crossed in the last tick kept: it is not hit when the arrow reaches it.
        const Outcome crossed = run({missed, before - 1});
        EXPECT_EQ(crossed.enemy, 100.0f);
        EXPECT_EQ(run({missed, before - 1, before}), crossed);
        if (!missed) {
            EXPECT_NE(run({missed, before - 1, before, VOK_Game_World::queued_commands_sub_version}),
                      crossed);
        }
    }
}

TEST(ActionProjectile, ADamagedFlightRecordIsRefused) {
    auto w = range_world<Versioned_World>();
    ASSERT_TRUE(w);
    w->loaded_sub_version = VOK_Game_World::missile_flight_sub_version;
    arrow_of(*w, 1)->after_hit_mode = 1;
    VOK_Combat_Object* archer = fighter(*w, 1, 1.5f, 5.5f, archer_type);
    VOK_Combat_Object* enemy = fighter(*w, 2, 5.5f, 5.5f);
    VOK_Combat_Object* target = fighter(*w, 2, 12.5f, 5.5f);
    VOK_Missile_Object* m = missile_at(*w, 1, 2.5f, 5.5f, aim_height(target));
    ASSERT_TRUE(launch(m, archer, target, target->x, target->y, target->z));
    // Flown until the enemy is among the objects crossed.
    for (int i = 0; i < 40 && flight_of(m) && flight_of(m)->crossed_count == 0; ++i)
        m->get_action_list()->update();
    ASSERT_TRUE(flight_of(m));
    ASSERT_EQ(flight_of(m)->crossed_count, 1);
    ASSERT_EQ(flight_of(m)->crossed[0], enemy);
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    m->get_action_list()->save(out);
    const std::vector<uint8_t> first = bw.data();
    auto load = [&](const std::vector<uint8_t>& bytes, size_t size) -> const VOK_Action_Projectile* {
        VOK_Missile_Object* into = missile_at(*w, 1, 1.5f, 1.5f, 0.0f);
        Byte_Reader r(bytes.data(), size);
        VOK_Memory_In in(r);
        const int ok = into->get_action_list()->load(in);
        into->get_action_list()->relink();
        return ok ? flight_of(into) : nullptr;
    };
    const VOK_Action_Projectile* copy = load(first, first.size());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->crossed_count, 1);
    EXPECT_EQ(copy->crossed[0], enemy);
    EXPECT_EQ(copy->hit_mode, flight_of(m)->hit_mode);
    // The record's end: hit mode (u8), count (i32), one id (i32), then the list's end (i16).
    const size_t mode_at = first.size() - 2 - 4 - 4 - 1;
    const auto with = [&](size_t at, int32_t v, size_t width) {
        std::vector<uint8_t> b = first;
        std::memcpy(b.data() + at, &v, width);
        return b;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> b;
    } cases[] = {
        {"hit mode 3", with(mode_at, 3, 1)},
        {"hit mode 255", with(mode_at, 255, 1)},
        {"26 crossed objects", with(mode_at + 1, 26, 4)},
        {"-1 crossed objects", with(mode_at + 1, -1, 4)},
        {"a count past the record", with(mode_at + 1, 25, 4)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(load(c.b, c.b.size()), nullptr) << c.what;
    for (size_t n = mode_at; n < first.size(); ++n)
        EXPECT_EQ(load(first, n), nullptr) << "cut at " << n;
    // A crossed object gone since the save is found no more.
    std::vector<uint8_t> gone = with(mode_at + 5, 999999, 4);
    const VOK_Action_Projectile* lost = load(gone, gone.size());
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->crossed_count, 1);
    EXPECT_EQ(lost->crossed[0], nullptr);
}

} // namespace action_projectile_tests
