#include "Engine/graphics/deferred_shape_test_support.h"
#include "Engine/objects/sprite_instance_list.h"

#include "Engine/data/data_io.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/random.h"
#include "Engine/graphics/shape.h"
#include "Engine/graphics/shape_test_image.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/objects/static_object.h"
#include "Engine/sound/sound.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// An animated sprite of the given frames and frame time (flags: 1 animated, 2 random facing of a
// moving object, 4 random start, 8 play once).
std::unique_ptr<VOK_Sprite> sprite(int16_t id, int16_t frames, float frame_time, uint8_t flags = 1) {
    auto s = std::make_unique<VOK_Sprite>(id);
    s->frames_per_angle = frames;
    s->angle_count = 1;
    s->frame_time = frame_time;
    s->flags = flags;
    return s;
}

// A one-frame 2 x 2 shape with its hot spot at (0, 0).
std::unique_ptr<VOK_Shape> dot() {
    slp_test::Frame f(2, 2, 0, 0);
    for (int r = 0; r < 2; ++r)
        f.rows.push_back(slp_test::Row(0, slp_test::Cmds().fill(2, 20).end()));
    const std::vector<uint8_t> image = slp_test::build({f});
    return VOK_Shape::from_memory(image.data(), image.size());
}

// Frames drawn through the deferred hook: the sprite (by its shape), the frame's corner and index.
struct Drawn {
    const VOK_Shape* shape;
    int x, y, frame;
    bool operator==(const Drawn&) const = default;
};
std::vector<Drawn> drawn;
void record(VOK_Sprite_Draw_List*, const uint8_t*, const uint8_t*, int, int x, int y, uint32_t,
            const uint8_t*, int, int, int, VOK_Shape* shape, int frame) {
    drawn.push_back({shape, x, y, frame});
}
std::vector<int> played; // sound ids

// The services of the hearer's world: every sprite sound it is asked to play.
struct Heard : VOK_World_Services {
    int play_sprite_sound(VOK_Sound* s, int, int32_t, int32_t, int, int) override {
        played.push_back(s->get_id());
        return 0;
    }
};

// Draws and sounds are recorded while one lives. Sounds play through the world of an object, so
// the lists that sound belong to the hearer: an object next to the viewer, where every sound is heard.
struct Recorder : graphics_test::Deferred_Shape_Recorder {
    Recorder() : Deferred_Shape_Recorder(record) {
        drawn.clear();
        played.clear();
    }
    VOK_Static_Object* hearer() {
        if (!world) {
            world = objects_test::small_world();
            world->services = &app;
            world->viewed_player = 1;
            world->view_scale = 100.0f;
            world->map->fog_of_war = 0;
            world->map->all_explored = 1;
            world->get_player(1)->view_x = world->get_player(1)->view_y = 5.0f;
            object = objects_test::make(*world, 1, 0, 5.5f, 5.5f);
        }
        return object;
    }
    Heard app;
    std::unique_ptr<VOK_Game_World> world;
    VOK_Static_Object* object = nullptr;
};

// A drawable sprite of one facing: layer 20 (drawn at the picture point) unless given.
std::unique_ptr<VOK_Sprite> drawable(int16_t id, int16_t frames, uint8_t flags, int layer = 20) {
    auto s = sprite(id, frames, 0.1f, flags);
    s->layer = static_cast<uint8_t>(layer);
    s->set_shape(dot());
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

// The random-start flag (4) draws the start frame: an animated instance draws twice (the still
// instance's frame, then its own), a still one once; the random facing flag (2) draws nothing here.
TEST(SpriteInstances, RandomStartFlagDrawsTheStartFrame) {
    struct Case {
        uint8_t flags;
        bool animated;
        int draws;
    };
    for (const Case c : {Case{1 | 4, true, 2}, Case{4, false, 1}, Case{1 | 2, true, 0}, Case{2, false, 0},
                         Case{1, true, 0}}) {
        auto s = sprite(1, 8, 0.1f, c.flags);
        VOK_Random::set_state(1234);
        for (int i = 0; i < c.draws; ++i)
            VOK_Random::next();
        const uint32_t expected = VOK_Random::get_state();
        VOK_Random::set_state(1234);
        VOK_Sprite_Instance i;
        if (c.animated)
            i.start(s.get());
        else
            i.start_still(s.get(), 0, nullptr);
        EXPECT_EQ(VOK_Random::get_state(), expected) << int(c.flags);
        EXPECT_LT(i.frame, 8);
        if (c.draws == 0) {
            EXPECT_EQ(i.frame, 0) << int(c.flags);
        }
    }
    // A start frame from the draw: seeded so that it is not frame 0.
    auto s = sprite(1, 8, 0.0f, 4);
    int seen = 0;
    for (uint32_t k = 1; k < 20; ++k) {
        VOK_Random::set_state(k * 0x9E3779B9u);
        VOK_Sprite_Instance i;
        i.start_still(s.get(), 0, nullptr);
        seen |= 1 << i.frame;
    }
    EXPECT_NE(seen, 1);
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

TEST(SpriteInstances, KindFollowsTheAnimatedFlagAndStillOnesSoundAtOnce) {
    Recorder rec;
    VOK_Sound start(nullptr, 77);
    auto still = sprite(1, 4, 0.1f, 0), moving = sprite(2, 4, 0.1f, 1);
    still->start_sound = moving->start_sound = &start;
    VOK_Sprite_Instance_List l(rec.hearer());
    l.add_sprite(still.get(), 1, 0, 0, 0);
    l.add_sprite(moving.get(), 2, 0, 0, 0);
    EXPECT_EQ(l.nodes[0].instance.kind, 1);
    EXPECT_EQ(l.nodes[1].instance.kind, 2);
    EXPECT_EQ(played, std::vector<int>{77}); // the still one only
    l.add_sprite(still.get(), 1, 0, 0, 0);   // a second reference makes no instance and no sound
    EXPECT_EQ(played.size(), 1u);
    l.play_start_sounds(3);
    EXPECT_EQ(played, (std::vector<int>{77, 77}));
    // A still instance never animates, never finishes and has reached every frame.
    l.update(1.0f, 0.0f);
    EXPECT_FALSE(l.is_animating(still.get()));
    EXPECT_FALSE(l.is_finished(still.get()));
    EXPECT_TRUE(l.reached_frame(still.get(), 3));
    // Restarting starts an animated instance over and leaves a still one alone.
    VOK_Sprite_Instance& a = l.nodes[1].instance;
    a.set_frame(3);
    a.restart();
    EXPECT_EQ(a.frame, 0);
    EXPECT_EQ(a.previous_frame, 3);
    EXPECT_EQ(a.advanced, 1);
    VOK_Sprite_Instance& s = l.nodes[0].instance;
    s.set_frame(2);
    s.restart();
    EXPECT_EQ(s.frame, 2);
    // The sprite makes instances itself alike; the still one sounds at once.
    EXPECT_EQ(moving->create_instance(rec.hearer(), 0).kind, 2);
    EXPECT_EQ(still->create_instance(rec.hearer(), 0).kind, 1);
    EXPECT_EQ(played.size(), 3u);
}

TEST(SpriteInstances, DrawingKeepsOrderOffsetsAndTheExclusiveFlag) {
    Recorder rec;
    auto a = drawable(1, 1, 0), b = drawable(2, 1, 0), c = drawable(3, 1, 0), ground = drawable(4, 1, 0, 5);
    VOK_Sprite_Instance_List l(nullptr);
    l.add_sprite(c.get(), 4, 0, 0, 0);
    l.add_sprite(b.get(), 3, 0, 0, 0);
    l.add_sprite(a.get(), 3, 5, -6, 0); // newest first among order 3
    l.add_sprite(ground.get(), 1, 7, 7, 0);
    l.draw(0, 100, 50, 10, 20, nullptr, nullptr);
    const std::vector<Drawn> all = {{ground->get_shape(), 10, 20, 0}, // low layer: ground point, no offset
                                    {a->get_shape(), 105, 44, 0},
                                    {b->get_shape(), 100, 50, 0},
                                    {c->get_shape(), 100, 50, 0}};
    EXPECT_EQ(drawn, all);
    // After an exclusive node, the rest of its order is skipped until another order comes.
    l.set_flags(a.get(), 2);
    drawn.clear();
    l.draw(0, 100, 50, 10, 20, nullptr, nullptr);
    EXPECT_EQ(drawn, (std::vector<Drawn>{all[0], all[1], all[3]}));
    // The top layer at the picture point with offsets; lower layers at the given point without.
    drawn.clear();
    l.draw_top_layer(0, 100, 50, nullptr, nullptr);
    EXPECT_EQ(drawn.size(), 3u);
    drawn.clear();
    l.draw_lower_layers(0, 30, 40, nullptr, nullptr, 20);
    EXPECT_EQ(drawn, (std::vector<Drawn>{{ground->get_shape(), 30, 40, 0}}));
    EXPECT_EQ(l.min_layer(), 5);
    EXPECT_EQ(VOK_Sprite_Instance_List(nullptr).min_layer(), 20);
    // An instance shown to its owner's viewer only is not drawn without an object.
    l.nodes[0].instance.owner_view_only = 1;
    drawn.clear();
    l.draw(0, 100, 50, 10, 20, nullptr, nullptr);
    EXPECT_EQ(drawn.size(), 2u);
}

TEST(SpriteInstances, FrameSoundsPlayOnceFromTheDrawAfterAnAdvance) {
    Recorder rec;
    VOK_Sound step(nullptr, 5);
    auto s = drawable(1, 4, 1);
    s->angle_sounds.resize(1);
    s->angle_sounds[0].sounds[0] = &step;
    s->angle_sounds[0].frames[0] = 1;
    VOK_Sprite_Instance_List l(rec.hearer());
    l.add_sprite(s.get(), 1, 0, 0, 0);
    l.update(0.25f, 0.0f); // 0 -> 2 passes frame 1
    l.update(0.01f, 0.0f); // no advance: the sounds of the last one are dropped
    l.draw(0, 0, 0, 0, 0, nullptr, nullptr);
    EXPECT_TRUE(played.empty());
    l.set_frame(s.get(), 0);
    l.update(0.2f, 0.0f); // 0 -> 2 again
    l.draw(0, 0, 0, 0, 0, nullptr, nullptr);
    EXPECT_EQ(played, std::vector<int>{5});
    l.draw(0, 0, 0, 0, 0, nullptr, nullptr); // played once only
    EXPECT_EQ(played.size(), 1u);
    // A special draw pass (option word set) drops the sounds; the top layer plays them regardless.
    l.set_frame(s.get(), 0);
    l.update(0.2f, 0.0f);
    shape_draw_options.option_word = 4;
    l.draw(0, 0, 0, 0, 0, nullptr, nullptr);
    EXPECT_EQ(l.nodes[0].instance.sounds_pending, 0);
    EXPECT_EQ(l.nodes[0].instance.advanced, 1); // the simulation's flag stays
    EXPECT_EQ(played.size(), 1u);
    shape_draw_options.option_word = 0;
    l.set_frame(s.get(), 0);
    l.update(0.2f, 0.0f);
    shape_draw_options.option_word = 4;
    l.draw_top_layer(0, 0, 0, nullptr, nullptr);
    EXPECT_EQ(played.size(), 2u);
}

// Two peers on one tick, one drawing the object and one not: their saves and the simulation's view of
// the advance are the same.
TEST(SpriteInstances, DrawingLeavesTheSavedRecordAlone) {
    Recorder rec;
    auto s = drawable(1, 4, 1);
    VOK_Sprite_Instance_List watched(nullptr), unseen(nullptr);
    for (VOK_Sprite_Instance_List* l : {&watched, &unseen}) {
        l->add_sprite(s.get(), 1, 0, 0, 0);
        l->update(0.25f, 0.0f);
    }
    watched.draw(0, 0, 0, 0, 0, nullptr, nullptr);
    watched.draw_top_layer(0, 0, 0, nullptr, nullptr);
    auto bytes = [](const VOK_Sprite_Instance_List& l) {
        Byte_Writer bw;
        VOK_Memory_Out out(bw);
        l.save(out);
        return bw.data();
    };
    EXPECT_EQ(bytes(watched), bytes(unseen));
    EXPECT_EQ(watched.nodes[0].instance.reached_frame(1), unseen.nodes[0].instance.reached_frame(1));
    EXPECT_TRUE(watched.nodes[0].instance.reached_frame(1));
}

TEST(SpriteInstances, FramesBoundsAndCopies) {
    auto a = drawable(1, 3, 1), b = drawable(2, 1, 0);
    VOK_Sprite_Instance_List l(nullptr);
    l.add_sprite(a.get(), 4, 2, 3, 0);
    l.add_sprite(b.get(), 1, -1, 0, 0);
    l.add_sprite(b.get(), 1, -1, 0, 0);
    l.set_flags(a.get(), 1);
    l.set_frame(a.get(), 2);
    EXPECT_EQ(l.get_frame(a.get()), 2);
    EXPECT_EQ(l.nodes[1].instance.previous_frame, 2); // set for animated instances
    int index = -1;
    EXPECT_EQ(l.get_facet(a.get(), 0, &index), 0);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(l.get_facet(nullptr, 0, &index), 0);
    EXPECT_EQ(index, 0);
    int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    EXPECT_EQ(l.get_bounds(&x0, &y0, &x1, &y1, a.get(), 0), 0); // frame 2 is not in the one-frame shape
    l.set_frame(a.get(), 0);
    EXPECT_EQ(l.get_bounds(&x0, &y0, &x1, &y1, a.get(), 0), 1);
    EXPECT_EQ(x1, 1);
    EXPECT_EQ(l.get_bounds(&x0, &y0, &x1, &y1, nullptr, 0), 0);
    EXPECT_TRUE(l.reset_frame(b.get()));
    EXPECT_FALSE(l.reset_frame(nullptr));

    l.set_frame(a.get(), 1);
    std::vector<VOK_Sprite_Node> copy = l.copy_nodes();
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(l.nodes[1].flags, 1); // the list is unchanged
    EXPECT_EQ(l.nodes[0].extra_refs, 1);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(copy[i].instance.sprite, l.nodes[i].instance.sprite);
        EXPECT_EQ(copy[i].instance.kind, l.nodes[i].instance.kind);
        EXPECT_EQ(copy[i].instance.offset_x, l.nodes[i].instance.offset_x);
        EXPECT_EQ(copy[i].order, l.nodes[i].order);
        EXPECT_EQ(copy[i].flags, 0);
        EXPECT_EQ(copy[i].extra_refs, 0);
    }
    EXPECT_EQ(copy[1].instance.frame, 0); // fresh animation state
    VOK_Sprite_Instance_List other(nullptr);
    other.add_sprite(drawable(3, 1, 0).get(), 0, 0, 0, 0);
    other.clear();
    other.assign_nodes(std::move(copy));
    EXPECT_TRUE(other.contains(a.get()));
    EXPECT_TRUE(other.contains(b.get()));
}

TEST(SpriteInstances, GroundLevelSpritesMarkTheTilesUnderTheObject) {
    auto w = objects_test::small_world();
    ASSERT_TRUE(w);
    VOK_Static_Object* deer = objects_test::make(*w, 1, 2, 10.5f, 8.5f);
    deer->master->size_x = deer->master->size_y = 1.0f;
    deer->master->size_z = 1.0f;
    auto ground = sprite(1, 1, 0.1f, 0), high = sprite(2, 1, 0.1f, 0);
    ground->layer = 5;
    high->layer = 20;
    VOK_Map& map = *w->map;
    // The rectangle runs from (trunc(x - 1) - 1, trunc(y - 1) - 1 - 1) to (trunc(x + 1), trunc(y + 1)).
    auto marked = [&] {
        int n = 0;
        for (int y = 0; y < map.height; ++y)
            for (int x = 0; x < map.width; ++x)
                if (map.tile_at(x, y)->drawn_visibility == 204) {
                    if (x < 8 || x > 11 || y < 5 || y > 9) return -1;
                    ++n;
                }
        return n;
    };
    VOK_Sprite_Instance_List& l = *deer->get_sprite_instances();
    map.reset_tile_marks();
    l.add_sprite(high.get(), 0, 0, 0, 0);
    EXPECT_EQ(marked(), 0);
    l.add_sprite(ground.get(), 0, 0, 0, 0);
    EXPECT_EQ(marked(), 4 * 5);
    map.reset_tile_marks();
    l.add_sprite(ground.get(), 0, 0, 0, 0); // a second reference marks again
    EXPECT_EQ(marked(), 20);
    map.reset_tile_marks();
    l.remove_sprite(ground.get()); // dropping a reference keeps the node
    EXPECT_EQ(marked(), 0);
    l.remove_sprite(ground.get());
    EXPECT_EQ(marked(), 20);
    map.reset_tile_marks();
    l.add_sprite(ground.get(), 0, 0, 0, 0);
    map.reset_tile_marks();
    l.clear();
    EXPECT_EQ(marked(), 20);
}
