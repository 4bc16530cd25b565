#include "Engine/data/data_test_support.h"
#include "Engine/data/sprite.h"
#include "Engine/graphics/color_remap.h"
#include "Engine/graphics/deferred_shape_test_support.h"
#include "Engine/graphics/shape.h"
#include "Engine/graphics/shape_renderer.h"
#include "Engine/graphics/shape_test_image.h"
#include "Engine/graphics/sprite_draw_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/world_services.h"
#include "Platform/clock.h"

#include <gtest/gtest.h>

using data_test::bytes_of;
using data_test::Tables;
using data_test::Text_File;

namespace {

// A shape of `count` frames, frame i being (4 + i) x 3 with its hot spot at (1, 1), every pixel drawn.
std::unique_ptr<VOK_Shape> boxes(int count) {
    std::vector<slp_test::Frame> frames;
    for (int i = 0; i < count; ++i) {
        const int w = 4 + i;
        slp_test::Frame f(w, 3, 1, 1);
        for (int r = 0; r < 3; ++r)
            f.rows.push_back(slp_test::Row(0, slp_test::Cmds().fill(w, 20).end()));
        frames.push_back(f);
    }
    const std::vector<uint8_t> image = slp_test::build(frames);
    return VOK_Shape::from_memory(image.data(), image.size());
}

// Frames drawn through the deferred hook: (x, y) of the frame's corner, mirrored, frame index.
struct Drawn {
    int x, y, mirrored, frame, level, colour;
    bool operator==(const Drawn&) const = default;
};
std::vector<Drawn> drawn;
void record(VOK_Sprite_Draw_List*, const uint8_t*, const uint8_t*, int, int x, int y, uint32_t options,
            const uint8_t*, int colour, int level, int, VOK_Shape*, int frame) {
    drawn.push_back({x, y, (options & 2) ? 1 : 0, frame, level, colour});
}

struct Deferred : graphics_test::Deferred_Shape_Recorder {
    Deferred() : Deferred_Shape_Recorder(record) { drawn.clear(); }
};

// Sound plays through the world's services: (sound id, pan, volume, filter 1).
struct Played {
    int sound, pan, volume, filter1;
    bool operator==(const Played&) const = default;
};
std::vector<Played> played;
struct Heard : VOK_World_Services {
    int play_sprite_sound(VOK_Sound* s, int, int32_t pan, int32_t volume, int f1, int) override {
        played.push_back({s->get_id(), pan, volume, f1});
        return 0;
    }
};

const char* const sprite_text = "4 3\n"
                                "0 Body body 5001 2 16 1 0 12 -1 0 2 1 0 0 0 0 0 0 0.0 0.1 0.0 0 0 1 7\n"
                                "1 3 0\n1 7 2\n1 9 3\n1 11 1\n0 2 0\n20 1 1\n1 5 2\n"
                                "2 Group group -1 2 8 0 7 20 3 1 1 0 1 1 -4 -5 6 7 1.5 0.2 2.5 9 3 -1 0\n"
                                " 0 10 -3 -1\n"
                                " -1 0 0 2\n"
                                " 3 1 1 -1\n"
                                "3 Tail tail 5002 1 1 0 0 5 -1 0 2 0 0 0 0 0 0 0 0.0 0.1 0.0 0 0 -1 0\n";

std::vector<uint8_t> section_of(const VOK_Sprite_List& list) {
    return bytes_of([&](VOK_Data_Out& out) { list.save(out); });
}

} // namespace

TEST(Sprite, FacetChoiceTable) {
    VOK_Sprite s(0);
    s.frames_per_angle = 10;
    struct Case {
        int16_t n;
        uint8_t m;
        int angle, frame, index, mirrored;
    } cases[] = {
        {16, 12, 4, 3, 3, 0},                        // the first stored facing
        {16, 12, 12, 0, 80, 0},                      // the last stored facing
        {16, 12, 13, 1, 71, 1},                      // drawn as 11 mirrored
        {16, 12, 15, 0, 50, 1},                      // as 9
        {16, 12, 0, 0, 40, 1},                       // as 8
        {16, 12, 3, 2, 12, 1},                       // as 5
        {2, 1, 1, 4, 4, 1},                          // two angles share frames, angle 1 mirrored
        {2, 1, 0, 4, 4, 0},     {8, 0, 5, 2, 52, 0}, // unmirrored: frame + F x angle
        {8, 6, 7, 0, 30, 1},                         // N 8: stored 2..6, 7 drawn as 5 mirrored
    };
    for (const Case& c : cases) {
        s.angle_count = c.n;
        s.mirror_threshold = c.m;
        int index = -1;
        EXPECT_EQ(s.get_facet(c.angle, c.frame, &index), c.mirrored) << c.n << " " << c.angle;
        EXPECT_EQ(index, c.index) << c.n << " " << c.angle;
    }
}

TEST(Sprite, TextTableReadsEntriesDeltasAndAngleSounds) {
    Tables t(4, 0);
    Text_File f(sprite_text);
    VOK_Text_In in(f.get());
    VOK_Sprite_List list;
    ASSERT_TRUE(list.load_text(in, t.tables.sounds)) << list.error;
    ASSERT_EQ(list.count(), 4);
    const VOK_Sprite& body = *list.get(0);
    EXPECT_STREQ(body.name, "Body");
    EXPECT_EQ(body.mirror_threshold, 12);
    EXPECT_EQ(body.flags, 1);
    EXPECT_EQ(body.hit_mode, 2);
    EXPECT_EQ(body.start_sound, t.sound_ptrs[1]);
    EXPECT_EQ(body.shape_switch, 0);
    ASSERT_EQ(body.angle_sounds.size(), 16u);
    // A fourth line of one angle is skipped; a line whose angle differs from the one before (here an
    // angle outside the sprite) starts again at slot 0.
    const VOK_Angle_Sounds& a1 = body.angle_sounds[1];
    EXPECT_EQ(a1.frames[0], 5);
    EXPECT_EQ(a1.sounds[0], t.sound_ptrs[2]);
    EXPECT_EQ(a1.frames[1], 7);
    EXPECT_EQ(a1.frames[2], 9);
    EXPECT_EQ(body.angle_sounds[0].frames[0], 2);
    EXPECT_EQ(body.angle_sounds[0].frames[1], -1);
    EXPECT_EQ(body.angle_sounds[2].frames[0], -1);
    EXPECT_EQ(list.get(1)->id, 1); // a slot no entry filled is blank with its id
    EXPECT_FALSE(list.get(1)->name[0]);
    const VOK_Sprite& group = *list.get(2);
    EXPECT_EQ(group.flags, 2 | 4 | 8);
    EXPECT_EQ(group.mirror_threshold, 0);
    ASSERT_EQ(group.delta_count(), 3);
    EXPECT_EQ(group.deltas[0].x_offset, 10);
    EXPECT_EQ(group.deltas[1].sprite_id, -1);
    EXPECT_EQ(group.box_left, -4);
    EXPECT_EQ(group.reserved_2, 9);
    EXPECT_FLOAT_EQ(group.replay_delay, 2.5f);
}

TEST(Sprite, SectionRoundTripsAndLinksDeltas) {
    Tables t(4, 0);
    Text_File f(sprite_text);
    VOK_Text_In in(f.get());
    VOK_Sprite_List list;
    ASSERT_TRUE(list.load_text(in, t.tables.sounds));
    const std::vector<uint8_t> first = section_of(list);
    // S, S presence words, then 94 bytes per sprite, 16 per delta and 12 per angle of angle sounds.
    EXPECT_EQ(first.size(), 2u + 4 * 4 + 4 * VOK_Sprite::record_size + 3 * 16 + 16 * 12);
    Byte_Reader r(first.data(), first.size());
    VOK_Memory_In min(r);
    VOK_Sprite_List back;
    ASSERT_TRUE(back.load(min, t.tables.sounds, nullptr)) << back.error;
    EXPECT_EQ(r.remaining(), 0u);
    const VOK_Sprite& group = *back.get(2);
    EXPECT_EQ(group.deltas[0].sprite, back.get(0));
    EXPECT_EQ(group.deltas[1].sprite, &group);
    EXPECT_EQ(group.deltas[2].sprite, back.get(3));
    EXPECT_EQ(group.shape_switch, 1); // linking allows the shape to load on demand
    EXPECT_EQ(group.get_layer(), 5);  // the lowest layer of its deltas
    EXPECT_EQ(group.has_layer_below_6(), 1);
    // Written again, only the shape switches differ (the linked table has them set).
    std::vector<uint8_t> second = section_of(back);
    ASSERT_EQ(second.size(), first.size());
    VOK_Sprite_List again;
    Byte_Reader r2(second.data(), second.size());
    VOK_Memory_In min2(r2);
    ASSERT_TRUE(again.load(min2, t.tables.sounds, nullptr));
    EXPECT_EQ(section_of(again), second);
}

TEST(Sprite, BadSectionsAreRefused) {
    Tables t(4, 0);
    Text_File f(sprite_text);
    VOK_Text_In in(f.get());
    VOK_Sprite_List list;
    ASSERT_TRUE(list.load_text(in, t.tables.sounds));
    const std::vector<uint8_t> good = section_of(list);
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        Byte_Reader r(cut.data(), cut.size());
        VOK_Memory_In min(r);
        VOK_Sprite_List back;
        EXPECT_FALSE(back.load(min, t.tables.sounds, nullptr)) << n;
        EXPECT_EQ(back.count(), 0);
    }
    const size_t body = 2 + 16;
    struct Case {
        const char* what;
        size_t offset;
        int16_t value;
    } cases[] = {
        {"start sound past the table", body + 70, 4},
        {"negative table size", 0, -1},
        {"record id not its slot", body + 90, 3},
        {"negative delta count", body + 94 + 192 + 68, -2},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.offset] = static_cast<uint8_t>(c.value);
        bad[c.offset + 1] = static_cast<uint8_t>(static_cast<uint16_t>(c.value) >> 8);
        Byte_Reader r(bad.data(), bad.size());
        VOK_Memory_In min(r);
        VOK_Sprite_List back;
        EXPECT_FALSE(back.load(min, t.tables.sounds, nullptr)) << c.what;
        EXPECT_FALSE(back.error.empty()) << c.what;
    }
}

TEST(Sprite, TextEntriesWithBadValues) {
    Tables t(4, 0);
    // An entry cut off before its first value leaves a blank sprite with its id.
    {
        Text_File f("2 1\n1");
        VOK_Text_In in(f.get());
        VOK_Sprite_List list;
        EXPECT_TRUE(list.load_text(in, t.tables.sounds));
        ASSERT_EQ(list.count(), 2);
        EXPECT_EQ(list.get(1)->id, 1);
    }
    const std::string refused[] = {
        "1 1\n0 A_name_of_twenty_five_chr body 1 1 1 0 0 5 -1 0 2 0 0 0 0 0 0 0 0 0 0 0 0 -1 0\n",
        "1 1\n5 Body body 1 1 1 0 0 5 -1 0 2 0 0 0 0 0 0 0 0 0 0 0 0 -1 0\n", // id past the table
        "1 1\n0 Body body 1 1 1 0 0 5 -1 0 2 0 0 0 0 0 0 0 0 0 0 0 0 7 0\n",  // sound past the table
        "1 1\n0 Body body 1 1 1 0 0 5 -1 0 2 0 0 0 0 0\n",                    // cut short
    };
    for (const std::string& text : refused) {
        Text_File f(text);
        VOK_Text_In in(f.get());
        VOK_Sprite_List list;
        EXPECT_FALSE(list.load_text(in, t.tables.sounds)) << text;
        EXPECT_FALSE(list.error.empty());
    }
}

TEST(Sprite, BoundsAndHitsClampFacingsAndFrames) {
    VOK_Sprite s(0);
    s.angle_count = 2;
    s.frames_per_angle = 1;
    s.hit_mode = 2;
    s.set_shape(boxes(2)); // facing 0: 4 x 3, facing 1: 5 x 3, hot spot (1, 1)
    int16_t l, t, r, b;
    ASSERT_EQ(s.get_bounds(&l, &t, &r, &b, 0, 0), 1);
    EXPECT_EQ(l, -1);
    EXPECT_EQ(t, -1);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(b, 1);
    ASSERT_EQ(s.get_bounds(&l, &t, &r, &b, 1, 0), 1);
    EXPECT_EQ(r, 3);
    // A facing or a frame beyond the sprite's counts is taken as 0.
    ASSERT_EQ(s.get_bounds(&l, &t, &r, &b, 7, 5), 1);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(s.hit_test(2, 1, 0, 0), 1); // edges included
    EXPECT_EQ(s.hit_test(3, 0, 0, 0), 0);
    EXPECT_EQ(s.hit_test(3, 0, 1, 0), 1);
    EXPECT_EQ(s.hit_test(3, 0, 9, 3), 0); // facing 9 is drawn as facing 0
    // Mirrored (two angles, threshold set): angle 1 uses frame 0 mirrored about the hot spot.
    s.mirror_threshold = 1;
    EXPECT_EQ(s.hit_test(-2, 0, 1, 0), 1);
    EXPECT_EQ(s.hit_test(2, 0, 1, 0), 0);
    ASSERT_EQ(s.get_bounds(&l, &t, &r, &b, 1, 0), 1);
    EXPECT_EQ(l, -2);
    EXPECT_EQ(r, 1);
    // Hit mode 1 asks for a drawn pixel; mode 0 never hits.
    s.mirror_threshold = 0;
    s.hit_mode = 1;
    EXPECT_EQ(s.hit_test(0, 0, 0, 0), 1);
    EXPECT_EQ(s.hit_test(5, 0, 0, 0), 0);
    s.hit_mode = 0;
    EXPECT_EQ(s.hit_test(0, 0, 0, 0), 0);
    // A stored box wins over the frames, for bounds and hits.
    s.box_left = -10;
    s.box_top = -20;
    s.box_right = 10;
    s.box_bottom = 0;
    ASSERT_EQ(s.get_bounds(&l, &t, &r, &b, 0, 0), 1);
    EXPECT_EQ(t, -20);
    EXPECT_EQ(s.hit_test(-10, -20, 0, 0), 1);
    // Without a shape and without the switch there are no bounds.
    VOK_Sprite blank(1);
    EXPECT_EQ(blank.get_bounds(&l, &t, &r, &b, 0, 0), 0);
}

TEST(Sprite, DeltasDrawAtTheirOffsetsAndScaledAngles) {
    Deferred deferred;
    VOK_Sprite owner(0), part(1), top(2);
    owner.angle_count = 8;
    owner.frames_per_angle = 1;
    part.angle_count = 4;
    part.frames_per_angle = 1;
    part.layer = 5;
    part.set_shape(boxes(4));
    top.angle_count = 1;
    top.frames_per_angle = 1;
    top.layer = 20;
    top.set_shape(boxes(1));
    VOK_Sprite_Delta d1;
    d1.sprite = &part;
    d1.x_offset = 10;
    d1.y_offset = 20;
    VOK_Sprite_Delta d2;
    d2.sprite = &top;
    d2.angle = 6;
    owner.deltas = {d1, d2};
    owner.draw(6, 0, 100, 200, 300, 400, nullptr, nullptr, 0, 0);
    // The low part at the low point (layer 5), angle 6 x 4 / 8 = 3; the top part only at angle 6.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0], (Drawn{309, 419, 0, 3, 5, drawn[0].colour}));
    EXPECT_EQ(drawn[1], (Drawn{99, 199, 0, 0, 20, drawn[1].colour}));
    drawn.clear();
    owner.draw(5, 0, 100, 200, 300, 400, nullptr, nullptr, 0, 1); // upper only, other angle
    EXPECT_TRUE(drawn.empty());
    owner.draw(6, 0, 100, 200, 300, 400, nullptr, nullptr, 0, 1);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].level, 20);
    drawn.clear();
    owner.draw_lower_layers(6, 0, 0, 0, nullptr, nullptr, 7);
    owner.draw_layer_20(6, 0, 0, 0, nullptr, nullptr);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].level, 5);
    EXPECT_EQ(drawn[1].level, 20);
    // A fixed colour index takes its record's player colour; -1 the caller's record.
    drawn.clear();
    VOK_Color_Remap* records[3] = {};
    std::FILE* line = std::tmpfile();
    std::fputs("77 0 0 0 0 0 0 0\n", line);
    std::rewind(line);
    VOK_Color_Remap red(line, 2);
    std::fclose(line);
    records[2] = &red;
    const VOK_Id_Table<VOK_Color_Remap> colours{records, 3};
    part.colour_table = &colours;
    part.colour_index = 2;
    part.draw_frame(0, 0, 0, 0, nullptr, nullptr, 9);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].colour, red.player_colour);
    EXPECT_EQ(drawn[0].level, 9); // the larger of the layer and the minimum
}

TEST(Sprite, FrameSoundsOnStepsAndWraps) {
    Tables t(4, 0);
    played.clear();
    Heard app;
    VOK_Sprite s(0);
    s.angle_count = 2;
    s.frames_per_angle = 10;
    s.start_sound = t.sound_ptrs[1];
    s.angle_sounds.resize(2);
    s.angle_sounds[0].frames[0] = 2;
    s.angle_sounds[0].sounds[0] = t.sound_ptrs[2];
    s.angle_sounds[0].frames[1] = 8;
    s.angle_sounds[0].sounds[1] = t.sound_ptrs[3];
    struct Case {
        int old_frame, new_frame, angle;
        std::vector<Played> expected;
    } cases[] = {
        {3, 3, 0, {}},
        {0, 1, 0, {{1, 7, 9, -1}}},                // from frame 0: the start sound
        {3, 1, 0, {{1, 7, 9, -1}, {3, 7, 9, -1}}}, // wrapped: start sound, and 8 >= 3
        {3, 0, 0, {{3, 7, 9, -1}}},                // to frame 0: no start sound yet
        {1, 3, 0, {{2, 0, 0, -1}}},                // passes frame 2 (without an object: pan 0)
        {1, 3, 1, {}},                             // angle 1 has none
        {1, 3, 5, {{2, 0, 0, -1}}},                // angle beyond N plays as angle 0
    };
    for (const Case& c : cases) {
        played.clear();
        s.play_frame_sounds(c.old_frame, c.new_frame, c.angle, nullptr, 7, 9, &app);
        EXPECT_EQ(played, c.expected) << c.old_frame << "->" << c.new_frame << " at " << c.angle;
    }
    // With an object that gives no sound position nothing plays.
    VOK_Static_Object far(nullptr, nullptr, 0, 0, 0, 1);
    played.clear();
    s.play_frame_sounds(0, 3, 0, &far, 7, 9, &app);
    EXPECT_TRUE(played.empty());
}

TEST(Sprite, ShapesAgeOutWhenNotDrawn) {
    VOK_Sprite s(0);
    s.angle_count = 1;
    s.frames_per_angle = 1;
    s.set_shape(boxes(1));
    s.age_shape(1000); // first step after a draw only starts the count
    EXPECT_EQ(s.idle_time, 1);
    s.age_shape(100000);
    s.age_shape(180000);
    ASSERT_NE(s.get_shape(), nullptr);
    s.draw_frame(0, 0, 0, 0, nullptr, nullptr, 0); // a draw restarts the count
    EXPECT_EQ(s.idle_time, 0);
    s.age_shape(190000);
    s.age_shape(369000);
    EXPECT_NE(s.get_shape(), nullptr);
    s.age_shape(370001);
    EXPECT_EQ(s.get_shape(), nullptr);
    EXPECT_EQ(s.shape_switch, 1); // loads again on the next use (from its file, here absent)
    // The clock wraps: times compare by unsigned difference.
    s.set_shape(boxes(1));
    s.idle_time = 0;
    s.age_shape(0xFFFFFF00u);
    s.age_shape(0x00000100u);
    EXPECT_EQ(s.idle_time, 1 + 0x200);
}

namespace {
uint32_t fake_now = 0;
uint32_t fake_clock() {
    return fake_now += 7;
} // every read advances the clock by 7 ms
std::vector<std::pair<int, uint32_t>> timings;
void record_timing(int category, uint32_t ms) {
    timings.push_back({category, ms});
}
} // namespace

TEST(Sprite, ShapeLoadsOnDemandAndCountsTheirTime) {
    plat_set_clock(fake_clock);
    VOK_Sprite::add_timing = record_timing;
    timings.clear();
    VOK_Sprite s(0);
    std::snprintf(s.file_name, sizeof s.file_name, "no_such_shape");
    s.resource_id = -1;
    s.angle_count = 1;
    s.frames_per_angle = 1;
    int16_t l, t, r, b;
    EXPECT_EQ(s.get_bounds(&l, &t, &r, &b, 0, 0), 0); // the switch is clear: nothing is loaded
    EXPECT_TRUE(timings.empty());
    s.resolve_deltas(VOK_Sprite_Table{});
    EXPECT_EQ(s.get_bounds(&l, &t, &r, &b, 0, 0), 0); // loaded on demand, but the file is absent
    ASSERT_EQ(timings.size(), 1u);
    EXPECT_EQ(timings[0], (std::pair<int, uint32_t>{11, 7}));
    EXPECT_EQ(s.get_shape(), nullptr);
    VOK_Sprite::add_timing = nullptr;
    plat_set_clock(nullptr);
}

namespace {
// Deferred shapes go into a real draw list.
struct List_Sink : VOK_Deferred_Shape_Sink {
    void add_shape(VOK_Sprite_Draw_List* list, const uint8_t* image, const uint8_t* rec, int row, int x, int y,
                   uint32_t word, const uint8_t* shadow, int colour, int level, int id, VOK_Shape* shape,
                   int frame) override {
        if (list) list->add_shape(image, rec, row, x, y, word, shadow, colour, level, id, shape, frame);
    }
};
} // namespace

TEST(Sprite, AStoredBoxIsTheDrawnNodesBoxAndNeverPassesToTheNextShape) {
    List_Sink sink;
    VOK_Sprite_Draw_List list;
    shape_draw_options.deferred = 1;
    shape_draw_options.deferred_sink = &sink;
    shape_draw_options.draw_list = &list;
    VOK_Sprite boxed(0), plain(1);
    for (VOK_Sprite* s : {&boxed, &plain}) {
        s->angle_count = 1;
        s->frames_per_angle = 1;
        s->layer = 20;
        s->set_shape(boxes(1)); // 4 x 3, hot spot (1, 1)
    }
    boxed.box_left = -10;
    boxed.box_top = -20;
    boxed.box_right = 10;
    boxed.box_bottom = 5;
    auto box = [&](int i) {
        const VOK_Draw_Node& n = list.node(i);
        return std::vector<int>{n.points[0], n.points[1], n.points[2], n.points[3]};
    };
    boxed.draw_frame(0, 0, 100, 200, nullptr, nullptr, 0);
    plain.draw_frame(0, 0, 100, 200, nullptr, nullptr, 0);
    ASSERT_EQ(list.node_count(), 2);
    EXPECT_EQ(box(0), (std::vector<int>{90, 180, 110, 205})); // the anchor plus the stored box
    EXPECT_EQ(box(1), (std::vector<int>{99, 199, 102, 201})); // the frame's own rectangle
    // A boxed shape the list refuses (its level is not accepted) leaves no box for the next one.
    list.reset();
    list.set_level_range(0, 10);
    plain.layer = 5;
    boxed.draw_frame(0, 0, 100, 200, nullptr, nullptr, 0);
    plain.draw_frame(0, 0, 100, 200, nullptr, nullptr, 0);
    ASSERT_EQ(list.node_count(), 1);
    EXPECT_EQ(box(0), (std::vector<int>{99, 199, 102, 201}));
    shape_draw_options.deferred = 0;
    shape_draw_options.deferred_sink = nullptr;
    shape_draw_options.draw_list = nullptr;
}
