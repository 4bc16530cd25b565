#include "Engine/world/world_services.h"

#include "Engine/data/sprite.h"
#include "Engine/map/map.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/sound/sound.h"
#include "Engine/world/world_services_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A world whose player 1 keeps `animals` animals without a picture and one deer beside the viewer;
// the deer's sprite has eight facings and a start sound, so each turn of the deer plays that sound at
// the screen. What its making asked of the services is cleared from a recording record.
struct Scene {
    // Before the world, whose objects hold the sprite until they go.
    VOK_Sound start{nullptr, 9};
    VOK_Sprite standing{16};
    std::unique_ptr<VOK_Game_World> w = objects_test::small_world(60, 60);
    VOK_Static_Object* deer = nullptr;

    explicit Scene(int animals, world_test::Recording_Services* services = nullptr) {
        w->services = services;
        w->viewed_player = 1;
        w->view_scale = 100.0f;
        w->map->fog_of_war = 0;
        w->map->all_explored = 1;
        VOK_Player* p = w->get_player(1);
        p->view_x = p->view_y = 5.0f;
        for (int i = 0; i < animals; ++i)
            objects_test::make(*w, 1, 2, 10.5f + float(i % 40), 10.5f + float(i / 40));
        standing.angle_count = 8;
        standing.frames_per_angle = 1;
        standing.start_sound = &start;
        p->get_master_type(2)->standing_sprite = &standing;
        deer = objects_test::make(*w, 1, 2, 6.5f, 5.5f);
        if (services) {
            services->calls.clear();
            services->sounds.clear();
        }
    }
    // One step of the player (its lists poll the pointer every 91 objects) and `turns` turns of the
    // deer.
    void step(int turns) {
        w->get_player(1)->update();
        for (int i = 0; i < turns; ++i)
            deer->set_facet(static_cast<uint8_t>((deer->facet + 1) % 8));
    }
};

bool used(const VOK_World_Services& s, VOK_World_Services::Service which) {
    return (s.defaults_used() >> which) & 1u;
}

} // namespace

TEST(WorldServices, AWorldWithoutServicesRunsHeadlessOnSafeAnswers) {
    Scene s(200);
    ASSERT_TRUE(s.w);
    VOK_World_Services& app = s.w->get_services();
    EXPECT_EQ(&app, &s.w->headless_services);
    s.step(2);
    // The steps asked for the pointer and the sounds and got the defaults.
    EXPECT_TRUE(used(app, VOK_World_Services::svc_poll_pointer));
    EXPECT_TRUE(used(app, VOK_World_Services::svc_play_sprite_sound));
    EXPECT_FALSE(used(app, VOK_World_Services::svc_flash_object));

    // Each headless answer, and that it is noted under its own name.
    VOK_World_Services fresh;
    EXPECT_EQ(fresh.defaults_used_list(), "none");
    struct Case {
        VOK_World_Services::Service which;
        int answer, expected;
    };
    const Case cases[] = {
        {VOK_World_Services::svc_difficulty, fresh.difficulty(), 0},
        {VOK_World_Services::svc_graphics_detail, fresh.graphics_detail(), 3},
        {VOK_World_Services::svc_editor_object_type, fresh.editor_object_type(), -1},
        {VOK_World_Services::svc_game_state, fresh.in_editor() ? 1 : 0, 0},
        {VOK_World_Services::svc_slot_player, fresh.slot_player(5), 5},
        {VOK_World_Services::svc_player_team, fresh.player_team(3), 1},
        {VOK_World_Services::svc_main_view_height, fresh.main_view_height(), 0},
        {VOK_World_Services::svc_play_sprite_sound, fresh.play_sprite_sound(nullptr, 2, 0, 0, -1, -1), -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.answer, c.expected) << VOK_World_Services::default_names[c.which];
        EXPECT_TRUE(used(fresh, c.which)) << VOK_World_Services::default_names[c.which];
    }
    EXPECT_EQ(fresh.defaults_used_list(),
              "player_team, slot_player, difficulty, game_state, main_view_height, "
              "graphics_detail, editor_object_type, play_sprite_sound");
}

TEST(WorldServices, AnInstalledRecordReceivesTheCallsAndNotesNoDefaultItAnswers) {
    world_test::Recording_Services app;
    Scene s(200, &app);
    ASSERT_TRUE(s.w);
    EXPECT_EQ(&s.w->get_services(), &app);
    s.step(1);
    // Two polls for 201 updated objects, then the deer's start sound in its owner's colour, beside the viewer.
    const std::string sound = "sprite sound 2 200 0 " + std::to_string(s.deer->get_color()) + " -1";
    EXPECT_EQ(app.calls, (std::vector<std::string>{"poll", "poll", sound}));
    EXPECT_EQ(app.sounds, (std::vector<VOK_Sound*>{&s.start}));
    EXPECT_FALSE(used(app, VOK_World_Services::svc_poll_pointer));
    EXPECT_FALSE(used(app, VOK_World_Services::svc_play_sprite_sound));
    EXPECT_EQ(s.w->headless_services.defaults_used(), 0u);
}

TEST(WorldServices, TwoWorldsWithTheirOwnRecordsDoNotCross) {
    world_test::Recording_Services a, b;
    Scene one(200, &a), two(100, &b), alone(100);
    ASSERT_TRUE(one.w && two.w && alone.w);
    for (int i = 0; i < 3; ++i) {
        one.step(2);
        two.step(1);
        alone.step(1);
    }
    EXPECT_EQ(a.count("poll"), 6);
    EXPECT_EQ(a.count("sprite sound"), 6);
    EXPECT_EQ(b.count("poll"), 3);
    EXPECT_EQ(b.count("sprite sound"), 3);
    EXPECT_EQ(a.sounds, std::vector<VOK_Sound*>(6, &one.start));
    EXPECT_EQ(b.sounds, std::vector<VOK_Sound*>(3, &two.start));
    // The world without a record answered itself; the others' headless records stayed unused.
    EXPECT_TRUE(used(alone.w->headless_services, VOK_World_Services::svc_poll_pointer));
    EXPECT_EQ(one.w->headless_services.defaults_used(), 0u);
    EXPECT_EQ(two.w->headless_services.defaults_used(), 0u);
}
