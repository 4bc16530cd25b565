#include "Engine/objects/particle_system.h"

#include "Engine/data/sprite.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/objects/objects_test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using objects_test::small_world;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes saved(const VOK_Particle_System& s) {
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    s.save(out);
    return bw.data();
}

// A 10-frame sprite at 0.1 s a frame, in slot 1 of the small world's table.
VOK_Sprite* ten_frames(VOK_Game_World& w) {
    VOK_Sprite* s = w.sprites->get(1);
    s->frames_per_angle = 10;
    s->frame_time = 0.1f;
    s->angle_count = 1;
    return s;
}

} // namespace

TEST(ParticleSystem, PositionsAreClampedToTheMap) {
    auto w = small_world(); // 30 x 20
    ASSERT_TRUE(w);
    VOK_Particle_System ps(w.get());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, y, ex, ey;
    } cases[] = {{-3.0f, 5.5f, 0.0f, 5.5f},
                 {32.0f, 5.5f, 29.0f, 5.5f},
                 {4.5f, 20.0f, 4.5f, 19.0f},
                 {nan, nan, 0.0f, 0.0f},
                 {1e30f, -1e30f, 29.0f, 0.0f}};
    for (const Case& c : cases) {
        VOK_Particle* p = ps.add(1, c.x, c.y, 0.0f, 0, 0, 5.0f);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->x, c.ex);
        EXPECT_EQ(p->y, c.ey);
        EXPECT_EQ(p->tile, w->map->tile_at(static_cast<int>(c.ex), static_cast<int>(c.ey)));
        ps.move(p, 1000.0f, c.y, 0.0f); // moved off the map: at its edge again
        EXPECT_EQ(p->x, 29.0f);
    }
    EXPECT_EQ(ps.add(0, 1, 1, 0, 0, 0, 1.0f), nullptr); // an empty slot of the sprite table
    EXPECT_EQ(ps.add(7, 1, 1, 0, 0, 0, 1.0f), nullptr); // past it
}

TEST(ParticleSystem, TheWheel) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Particle_System ps(w.get());
    ps.wheel_slot = 7;
    VOK_Particle* a = ps.add(1, 2.5f, 2.5f, 0.0f, 0, 0, 75.0f);
    EXPECT_EQ(a->extra_turns, 1);
    EXPECT_EQ(a->slot, 22);
    VOK_Particle* b = ps.add(1, 2.5f, 2.5f, 0.0f, 0, 0, 60.0f);
    EXPECT_EQ(b->extra_turns, 1);
    EXPECT_EQ(b->slot, 7);
    VOK_Particle* real = ps.add(1, 2.5f, 2.5f, 0.0f, 0, VOK_Particle_System::flag_real_time, 3.0f);
    EXPECT_EQ(real->slot, -1);

    // Lifetime 3 from slot 0: gone after at most four wheel steps.
    VOK_Particle_System short_lived(w.get());
    short_lived.add(1, 5.5f, 5.5f, 0.0f, 0, 0, 3.0f);
    short_lived.add(1, 6.5f, 5.5f, 0.0f, 0, VOK_Particle_System::flag_real_time, 3.0f);
    std::vector<int> counts;
    for (int s = 0; s < 5; ++s) {
        w->world_time += 1001;
        short_lived.update();
        counts.push_back(short_lived.active_count());
    }
    EXPECT_EQ(counts, (std::vector<int>{2, 2, 2, 1, 1})); // the real-time one stays
    EXPECT_EQ(w->map->tile_at(5, 5)->particles, nullptr);
    EXPECT_EQ(w->map->tile_at(5, 5)->particle_count, 0);
    EXPECT_EQ(w->map->tile_at(6, 5)->particle_count, 1);
}

TEST(ParticleSystem, FramesRunOnceThenNothing) {
    auto w = small_world();
    ASSERT_TRUE(w);
    ten_frames(*w);
    VOK_Particle_System ps(w.get());
    VOK_Particle* p = ps.add(1, 2.5f, 2.5f, 0.0f, 0, 0, -1.0f);
    EXPECT_EQ(p->slot, 2); // one cycle (1 s) and a second
    std::vector<int> frames;
    for (int t = 0; t <= 1200; t += 150) {
        w->world_time = static_cast<uint32_t>(t);
        frames.push_back(ps.frame_of(p));
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 3, 4, 6, 7, 9, -1, -1}));
    p->flags |= VOK_Particle_System::flag_loop;
    EXPECT_EQ(ps.frame_of(p), 2); // 1200 ms: frame 12 of 10
}

TEST(ParticleSystem, GroundHeightOnASlope) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Tile* t = w->map->tile_at(4, 4);
    t->slope_shape = 1;
    t->elevation = 2;
    VOK_Particle_System ps(w.get());
    // The lower half of shape 1 (fx + fy < 1): fy above the elevation.
    EXPECT_FLOAT_EQ(ps.add(1, 4.25f, 4.5f, 0.0f, 0, 0, 5.0f)->z, 2.5f);
    EXPECT_FLOAT_EQ(ps.add(1, 4.25f, 4.5f, 3.0f, 0, 0, 5.0f)->z, 3.0f); // above the ground: kept
    EXPECT_FLOAT_EQ(ps.add(1, 4.25f, 4.5f, 1.0f, 0, VOK_Particle_System::flag_keep_z, 5.0f)->z, 1.0f);
}

TEST(ParticleSystem, SaveLoadSaveIsByteIdentical) {
    auto w = small_world();
    ASSERT_TRUE(w);
    ten_frames(*w);
    VOK_Particle_System ps(w.get());
    w->world_time = 4000;
    ps.add(1, 2.5f, 3.5f, 0.0f, 3, VOK_Particle_System::flag_loop, 75.0f);
    ps.add(1, 12.25f, 13.5f, 0.5f, 1, VOK_Particle_System::flag_fogged, 5.0f);
    VOK_Particle* gone = ps.add(1, 1.5f, 1.5f, 0.0f, 0, 0, 5.0f);
    ps.add(1, 7.5f, 7.5f, 0.0f, 2, 0, 2.0f);
    ps.remove(gone);
    const Bytes first = saved(ps);
    ASSERT_EQ(first.size(), 8u + 3 * 27);

    VOK_Particle_System other(w.get());
    Byte_Reader r(first.data(), first.size());
    VOK_Memory_In in(r);
    ASSERT_EQ(other.load(in), 1);
    EXPECT_EQ(saved(other), first);

    // A count beyond the bytes, a NaN position: refused.
    Bytes bad = first;
    bad[4] = 200;
    Byte_Reader r2(bad.data(), bad.size());
    VOK_Memory_In in2(r2);
    EXPECT_EQ(other.load(in2), 0);
    bad = first;
    bad[8 + 14 + 3] = 0x7f, bad[8 + 14 + 2] = 0xc0;
    Byte_Reader r3(bad.data(), bad.size());
    VOK_Memory_In in3(r3);
    EXPECT_EQ(other.load(in3), 0);

    ps.clear();
    EXPECT_EQ(saved(ps), (Bytes{0xa0, 0x0f, 0, 0, 0, 0, 0, 0}));
}

// A loaded particle goes onto the wheel as a new one; the wheel record puts it back where the saved
// system had it, so that both expire alike.
TEST(ParticleSystem, TheWheelRecordKeepsEachParticlesExpiry) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Sprite* sprite = ten_frames(*w);
    sprite->flags |= 1; // a random start phase: the phase counter moves
    // A fixed clock for the real-time particle, which the load times anew.
    uint32_t (*clock)() = [] { return 5000u; };
    VOK_Particle_System ps(w.get());
    ps.real_clock = clock;
    w->world_time = 4000;
    ps.wheel_slot = 7;
    for (float life : {75.0f, 3.0f, 12.0f, 2.0f, 40.0f})
        ps.add(1, 2.5f + life / 10.0f, 3.5f, 0.0f, 0, 0, life);
    ps.add(1, 6.5f, 5.5f, 0.0f, 0, VOK_Particle_System::flag_real_time, 3.0f);
    const Bytes block = saved(ps);
    Byte_Writer ww;
    VOK_Memory_Out wout(ww);
    ps.save_wheel(wout);
    const Bytes wheel = ww.data();

    auto load = [&](VOK_Particle_System& s, bool with_wheel) {
        Byte_Reader r(block.data(), block.size());
        VOK_Memory_In in(r);
        ASSERT_EQ(s.load(in), 1);
        if (!with_wheel) return;
        Byte_Reader wr(wheel.data(), wheel.size());
        VOK_Memory_In win(wr);
        ASSERT_TRUE(s.load_wheel(win));
        EXPECT_TRUE(win.at_end());
    };
    VOK_Particle_System loaded(w.get()), bare(w.get());
    loaded.real_clock = bare.real_clock = clock;
    load(loaded, true);
    load(bare, false);
    EXPECT_EQ(loaded.wheel_slot, 7);
    EXPECT_EQ(loaded.phase_counter, ps.phase_counter);
    std::vector<int> kept, with, without;
    for (int s = 0; s < 80; ++s) {
        w->world_time += 1001;
        for (VOK_Particle_System* x : {&ps, &loaded, &bare})
            x->update();
        kept.push_back(ps.active_count());
        with.push_back(loaded.active_count());
        without.push_back(bare.active_count());
    }
    EXPECT_EQ(with, kept);
    EXPECT_NE(without, kept);
    ps.add(1, 9.5f, 9.5f, 0.0f, 0, 0, 9.0f);
    loaded.add(1, 9.5f, 9.5f, 0.0f, 0, 0, 9.0f);
    EXPECT_EQ(saved(loaded), saved(ps)); // the next particle takes the same start phase

    // Damaged records are refused; a count that is not the particles held takes only the phase and slot.
    auto record = [](std::vector<int32_t> v) {
        Byte_Writer bw;
        for (int32_t x : v)
            bw.i32(x);
        return bw.data();
    };
    const struct {
        Bytes bytes;
        bool ok;
    } cases[] = {
        {record({101, 0, 0}), false},   {record({-1, 0, 0}), false},  {record({0, 60, 0}), false},
        {record({0, -1, 0}), false},    {record({0, 0, -1}), false},  {record({0, 0, 2, 60}), false},
        {record({0, 0, 1, -2}), false}, {record({5, 9, 1, 3}), true}, {record({0, 0, 1}), false},
    };
    for (const auto& c : cases) {
        VOK_Particle_System s(w.get());
        s.add(1, 2.5f, 2.5f, 0.0f, 0, 0, 30.0f);
        s.add(1, 3.5f, 2.5f, 0.0f, 0, 0, 30.0f);
        const int32_t slot = s.first_active()->slot;
        Byte_Reader r(c.bytes.data(), c.bytes.size());
        VOK_Memory_In in(r);
        EXPECT_EQ(s.load_wheel(in), c.ok);
        EXPECT_EQ(in.failed(), !c.ok);
        EXPECT_EQ(s.first_active()->slot, slot);
        if (c.ok) {
            EXPECT_EQ(s.wheel_slot, 9);
        }
    }
}

// A screen's local marker: saved games and wheel records are those of the system without it, it takes
// no random start phase and never expires, and every removal (a clear, a load) empties the pointers
// that watch it.
TEST(ParticleSystem, ALocalParticleIsNoPartOfTheGame) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Sprite* sprite = ten_frames(*w);
    sprite->flags |= 1; // a random start phase
    w->world_time = 4000;
    VOK_Particle_System with(w.get()), without(w.get());
    for (VOK_Particle_System* s : {&with, &without})
        s->add(1, 2.5f, 3.5f, 0.0f, 0, 0, 20.0f);
    const int32_t phase = with.phase_counter;
    VOK_Particle* marker = with.add(1, 0.0f, 0.0f, 0.0f, 0,
                                    VOK_Particle_System::flag_local | VOK_Particle_System::flag_hidden, 0.0f);
    ASSERT_NE(marker, nullptr);
    with.watch(&marker);
    with.move(marker, 6.5f, 7.5f, 0.0f);
    with.set_visible(marker, true);
    for (VOK_Particle_System* s : {&with, &without})
        s->add(1, 4.5f, 3.5f, 0.0f, 0, 0, 9.0f);
    EXPECT_EQ(marker->slot, -1);
    EXPECT_EQ(with.phase_counter, phase + 1); // the marker drew no phase
    EXPECT_EQ(with.active_count(), 3);
    EXPECT_EQ(with.saved_count(), 2);
    auto wheel = [](const VOK_Particle_System& s) {
        Byte_Writer bw;
        VOK_Memory_Out out(bw);
        s.save_wheel(out);
        return bw.data();
    };
    EXPECT_EQ(saved(with), saved(without));
    EXPECT_EQ(wheel(with), wheel(without));

    // It outlives the others' expiry.
    for (int s = 0; s < 70; ++s) {
        w->world_time += 1001;
        with.update();
    }
    EXPECT_EQ(with.active_count(), 1);
    EXPECT_EQ(marker, with.first_active());

    // A load clears it and empties the watching pointer; a record marked local loads as a plain one.
    Bytes block = saved(without);
    block[8 + 26] |= VOK_Particle_System::flag_local;
    Byte_Reader r(block.data(), block.size());
    VOK_Memory_In in(r);
    ASSERT_EQ(with.load(in), 1);
    EXPECT_EQ(marker, nullptr);
    EXPECT_EQ(with.saved_count(), 2);
    EXPECT_EQ(with.first_active()->flags & VOK_Particle_System::flag_local, 0);

    // A system that goes empties the pointers it watches; an unwatched one is left alone.
    // The systems above outlive the pointer they watch: it is handed to the system below.
    with.unwatch(&marker);
    VOK_Particle* kept = nullptr;
    {
        VOK_Particle_System s(w.get());
        marker = s.add(1, 1.5f, 1.5f, 0.0f, 0, VOK_Particle_System::flag_local, 0.0f);
        kept = s.add(1, 1.5f, 1.5f, 0.0f, 0, VOK_Particle_System::flag_local, 0.0f);
        s.watch(&marker);
        s.watch(&kept);
        s.unwatch(&kept);
    }
    EXPECT_EQ(marker, nullptr);
    EXPECT_NE(kept, nullptr);
}

TEST(ParticleSystem, StartSoundPanAndVolume) {
    VOK_Particle p;
    struct Case {
        float x, y;
        int screen_dy, width;
        bool audible;
        int32_t pan, volume;
    } cases[] = {
        // At the listening point: g 0, v 1000, positive gives 0.
        {10.0f, 10.0f, 0, 640, true, 0, 0},
        // dx 2, e 100: g = -200, v = 800 -> 0; pan 200.
        {12.0f, 10.0f, 0, 640, true, 200, 0},
        // dx 20: g = -2000, v = -1000, tripled -3000; pan 2000 past 1000: v += 6000 - 12000.
        {30.0f, 10.0f, 0, 640, false, 1000, -9000},
        // Below the point on screen: g = trunc(64 * 2000 / 640) = 200, v = 800 -> 0.
        {10.0f, 10.0f, 64, 640, true, 0, 0},
        // No display width: no sound.
        {10.0f, 10.0f, 32, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        p.x = c.x;
        p.y = c.y;
        p.screen_dy = c.screen_dy;
        int32_t pan = 0, volume = 0;
        EXPECT_EQ(VOK_Particle_System::start_sound_position(p, 10.0f, 10.0f, 100.0f, c.width, &pan, &volume),
                  c.audible)
            << c.x;
        if (c.width > 0) {
            EXPECT_EQ(pan, c.pan) << c.x;
            EXPECT_EQ(volume, c.volume) << c.x;
        }
    }
}
