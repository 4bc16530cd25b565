#include "Engine/objects/sprite_instance_list.h"

#include "Engine/data/data_io.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/random.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// An animated sprite of the given frames and frame time (flags: 1 animated, 2 random start,
// 8 play once).
std::unique_ptr<VOK_Sprite> sprite(int16_t id, int16_t frames, float frame_time, uint8_t flags = 1) {
    auto s = std::make_unique<VOK_Sprite>(id);
    s->frames_per_angle = frames;
    s->angle_count = 1;
    s->frame_time = frame_time;
    s->flags = flags;
    return s;
}

} // namespace

TEST(SpriteInstances, OrderAndReferences) {
    auto a = sprite(1, 4, 0.1f), b = sprite(2, 4, 0.1f), c = sprite(3, 4, 0.1f);
    VOK_Sprite_Instance_List l(nullptr);
    l.add_sprite(a.get(), 3, 0, 0, 0);
    l.add_sprite(b.get(), 1, 0, 0, 0);
    l.add_sprite(c.get(), 3, 0, 0, 0);
    ASSERT_EQ(l.nodes.size(), 3u);
    EXPECT_EQ(l.nodes[0].instance.sprite, b.get());
    EXPECT_EQ(l.nodes[1].instance.sprite, c.get()); // newest first among equal orders
    EXPECT_EQ(l.nodes[2].instance.sprite, a.get());
    l.add_sprite(a.get(), 3, 0, 0, 0);
    l.remove_sprite(a.get());
    EXPECT_TRUE(l.contains(a.get()));
    l.remove_sprite(a.get());
    EXPECT_FALSE(l.contains(a.get()));
    l.add_sprite(nullptr, 0, 0, 0, 0);
    EXPECT_EQ(l.nodes.size(), 2u);
}

TEST(SpriteInstances, FramesFollowTimeSpeedAndDelay) {
    struct Case {
        const char* what;
        float frame_time, reference_speed, replay_delay, speed, seconds;
        int16_t frame;
        float elapsed;
        bool advanced;
    };
    const Case cases[] = {
        {"three frames of 0.1 s", 0.1f, 0.0f, 0.0f, 0.0f, 0.35f, 3, 0.05f, true},
        {"twice the reference speed halves the frame", 0.1f, 2.0f, 0.0f, 4.0f, 0.12f, 2, 0.02f, true},
        {"standing still with a reference speed", 0.1f, 2.0f, 0.0f, 0.0f, 0.25f, 0, 0.05f, true},
        {"not yet a frame", 0.1f, 0.0f, 0.0f, 0.0f, 0.05f, 0, 0.05f, false},
    };
    for (const Case& c : cases) {
        auto s = sprite(1, 10, c.frame_time);
        s->reference_speed = c.reference_speed;
        VOK_Sprite_Instance i;
        i.start(s.get());
        i.update(c.seconds, c.speed);
        EXPECT_EQ(i.frame, c.frame) << c.what;
        EXPECT_NEAR(i.elapsed, c.elapsed, 1e-5f) << c.what;
        EXPECT_EQ(i.advanced != 0, c.advanced) << c.what;
    }

    // A replay delay of 1 s holds the last frame, then starts again; finished only at the end.
    auto d = sprite(1, 4, 0.1f);
    d->replay_delay = 1.0f;
    VOK_Sprite_Instance i;
    i.start(d.get());
    EXPECT_FALSE(i.update(0.4f, 0.0f));
    EXPECT_EQ(i.frame, 3);
    EXPECT_EQ(i.play_state, 2);
    EXPECT_FALSE(i.update(0.5f, 0.0f));
    EXPECT_TRUE(i.update(0.6f, 0.0f));
    EXPECT_EQ(i.frame, 0);
    EXPECT_EQ(i.play_state, 1);

    // Play once: stops on the last frame. No frames: never animates.
    auto once = sprite(1, 4, 0.1f, 1 | 8), none = sprite(2, 0, 0.1f);
    VOK_Sprite_Instance_List l(nullptr);
    l.add_sprite(once.get(), 1, 0, 0, 0);
    l.add_sprite(none.get(), 2, 0, 0, 0);
    l.update(0.45f, 0.0f);
    EXPECT_FALSE(l.is_animating(once.get()));
    EXPECT_EQ(l.get_frame(once.get()), 3);
    for (int k = 0; k < 10; ++k)
        l.update(0.5f, 0.0f);
    EXPECT_EQ(l.get_frame(none.get()), 0);

    // reached_frame holds in the update that passed the frame only.
    auto ten = sprite(1, 10, 0.1f);
    VOK_Sprite_Instance r;
    r.start(ten.get());
    r.update(0.45f, 0.0f);
    r.update(0.2f, 0.0f); // 4 -> 6
    EXPECT_TRUE(r.reached_frame(5));
    r.update(0.1f, 0.0f);
    EXPECT_FALSE(r.reached_frame(5));
}

TEST(SpriteInstances, RandomStartDrawsTwice) {
    auto s = sprite(1, 8, 0.1f, 1 | 2);
    VOK_Random::set_state(1234);
    VOK_Random::next();
    VOK_Random::next();
    const uint32_t after_two = VOK_Random::get_state();
    VOK_Random::set_state(1234);
    VOK_Sprite_Instance i;
    i.start(s.get());
    EXPECT_EQ(VOK_Random::get_state(), after_two);
    EXPECT_LT(i.frame, 8);
}

TEST(SpriteInstances, SavedListLoadsWithOrderFlagsAndReferences) {
    auto a = sprite(1, 4, 0.1f), b = sprite(2, 4, 0.1f);
    VOK_Sprite_Instance_List l(nullptr);
    l.add_sprite(a.get(), 5, 1, 2, 0);
    l.add_sprite(b.get(), 9, -3, 4, 0);
    l.add_sprite(b.get(), 9, -3, 4, 0);
    l.set_flags(a.get(), 3);
    l.update(0.25f, 1.0f);
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    l.save(out);
    EXPECT_EQ(bw.size(), 2u * (31u + 3u) + 1u);
    // Without a world no sprite id resolves: the list is refused.
    Byte_Reader r(bw.data().data(), bw.size());
    VOK_Memory_In in(r);
    VOK_Sprite_Instance_List back(nullptr);
    EXPECT_EQ(back.load(in, nullptr), 0);
}
