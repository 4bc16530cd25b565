// The game's world on the sample data: new games of each set-up, the world block of saved games with
// its chat lines and its refusals, the game's scenario settings and the scenario file's blocks, the
// snapshot a command asks for and the AI log's header.
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/action_object.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/fog_copy.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/campaign_file.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/player.h"
#include "Engine/world/victory_conditions.h"
#include "Engine/world/world_services.h"
#include "Engine/world/world_settings.h"
#include "Game/ai/morak_learning_file.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/units/morak_building.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/game_map_install.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_scenario.h"
#include "Game/world/morak_world.h"
#include "Platform/paths.h"
#include "Platform/testing/test_record.h"
#include "tools/tools_test_support.h"
#include "tools/world_run_game.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace morak_world_game_tests {

namespace {

using tools_test::deflate_body;
using tools_test::inflate_raw;
using tools_test::sample_data;

namespace fs = std::filesystem;

std::string folder() {
    const fs::path dir = fs::current_path() / "morak-world-game-test";
    fs::create_directories(dir);
    return dir.string() + "/";
}

uint32_t fixed_clock() {
    return 5000;
}

// The application's side: the set-up of world-run's --game, a chat ring and the multiplayer switch.
struct Chat : VOK_World_Services {
    std::vector<std::string> ring = std::vector<std::string>(51);
    int newest = -1;
    int multiplayer = 0;
    int newest_chat_index() const override { return newest; }
    const char* chat_line(int i) const override {
        return i >= 0 && i < 51 ? ring[size_t(i)].c_str() : nullptr;
    }
    int is_multiplayer() const override { return multiplayer; }
};

struct Setup : World_Run_Game {
    int computers = 1, wrapped = 0;
    std::vector<std::string> loaded_lines;
    int get_computer_players_enabled() const override { return computers; }
    int chat_wrapped() const override { return wrapped; }
    void clear_chat() override { loaded_lines.clear(); }
    void add_raw_chat_line(const char* t) override { loaded_lines.push_back(t); }
};

struct Game_World : MORAK_World {
    Setup setup;
    Chat chat;
    Game_World() {
        civilization_stream_maker = morak_make_civilization_stream;
        civilization_text_maker = morak_make_civilization_text;
        clock = fixed_clock;
        seed_setting = 3;
        set_game_services(&setup);
        services = &chat;
        scenario_folder = folder();
        saved_games_folder = folder();
    }
    bool start(int players = 2, const uint8_t* types = nullptr) {
        if (!load_data_file(sample_data().c_str(), nullptr, nullptr)) return false;
        VOK_World_Settings s;
        s.player_count = static_cast<int16_t>(players);
        s.map_width = s.map_height = 32;
        for (int i = 0; i < players && types; ++i)
            s.player_type[i] = types[i];
        return new_game(s, 1) == 1;
    }
    // Saved to memory and loaded again in place; false (the reason in load_error) when either fails.
    bool reload() {
        std::vector<uint8_t> bytes;
        return save_game_memory(&bytes) && load_game_memory(bytes.data(), bytes.size());
    }
};

// Both worlds play `steps` steps more, then save the same bytes.
void expect_same_saves_after(Game_World& a, Game_World& b, int steps) {
    for (int i = 0; i < steps; ++i) {
        a.update();
        b.update();
    }
    std::vector<uint8_t> sa, sb;
    ASSERT_TRUE(a.save_game_memory(&sa));
    ASSERT_TRUE(b.save_game_memory(&sb));
    EXPECT_EQ(sa, sb);
}

float attr(const VOK_Player* p, int i) {
    float v = 0.0f;
    p->get_attribute(i, &v);
    return v;
}

} // namespace

TEST(GameWorld, EachSetUpGivesItsVictoryCountdownsAndStartingResources) {
    // Food of player 1 over its civilization's attribute 91, and what the set-up makes of the victory.
    const struct {
        const char* what;
        int type, victory, value, resources;
        int mode, time_limit;
        float time_left;
        int warned_1000, warned_500;
        float food_over_a91, metal_over_a93;
    } cases[] = {
        {"standard, low", 0, 0, 0, 1, 0, 0, 0.0f, 0, 0, 200, 250},
        {"resources 0 outside a scenario as low", 0, 0, 0, 0, 0, 0, 0.0f, 0, 0, 200, 250},
        {"conquest, medium", 0, 1, 0, 2, 1, 0, 0.0f, 0, 0, 500, 450},
        {"time limit 800: only the 500 warning is left", 0, 7, 800, 3, 2, 1, 800.0f, 1, 0, 1000, 850},
        {"time limit 400: no warning is left", 0, 7, 400, 1, 2, 1, 400.0f, 1, 1, 200, 250},
        {"time limit 5000", 0, 7, 5000, 1, 2, 1, 5000.0f, 0, 0, 200, 250},
        {"score", 0, 8, 900, 1, 3, 0, 0.0f, 0, 0, 200, 250},
        {"death match", 2, 0, 0, 1, 0, 0, 0.0f, 0, 0, 20000, 5000},
        {"terminate the commander becomes conquest", 1, 0, 0, 3, 1, 0, 0.0f, 0, 0, 500, 150},
        {"monument race", 6, 0, 0, 1, 0, 0, 0.0f, 0, 0, 200, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Game_World w;
        w.setup.type = c.type;
        w.setup.victory = c.victory;
        w.setup.value = c.value;
        w.setup.resources = c.resources;
        ASSERT_TRUE(w.start(3));
        EXPECT_EQ(w.victory_mode, c.mode);
        EXPECT_EQ(w.time_limit_on, c.time_limit);
        EXPECT_EQ(w.time_left, c.time_left);
        EXPECT_EQ(w.time_limit_1000_warned, c.warned_1000);
        EXPECT_EQ(w.time_limit_500_warned, c.warned_500);
        const VOK_Player* p = w.get_player(1);
        EXPECT_EQ(attr(p, 0), attr(p, 91) + c.food_over_a91);
        EXPECT_EQ(attr(p, 2), attr(p, 93) + c.metal_over_a93);
        // The statistics history starts with a point of the starting population.
        const auto* mp = dynamic_cast<const MORAK_Player*>(p);
        ASSERT_NE(mp, nullptr);
        int16_t civilians = -1, military = -1;
        EXPECT_EQ(mp->history->point_count(), 1);
        EXPECT_EQ(mp->history->get_point(0, 0, &civilians, &military), 1);
        EXPECT_EQ(civilians, static_cast<int16_t>(attr(p, 37)));
        EXPECT_EQ(military, static_cast<int16_t>(attr(p, 40)));
        // Every player carries the game's score entries, and the scenario's score goal follows.
        EXPECT_FALSE(p->victory->entries.empty());
        EXPECT_EQ(p->victory->get_entry_points(31), 0);
        const bool score_goal = !p->victory->conditions.empty();
        EXPECT_EQ(score_goal, c.victory == 8);
        if (c.type == 6) {
            EXPECT_EQ(w.teams_locked, 1);
            EXPECT_EQ(p->get_diplomacy_stance(2), 0);
        }
    }
}

// The sample worker takes its tasks from the game's task lists: sent to a farm foundation it builds
// it, sent to the finished farm it works it (the engine's lists had it work the foundation, which was
// then never built). Its search for the next site sees the foundation: a new game's object index
// files every player, although the map is made before the players.
TEST(GameWorld, TheSampleWorkerBuildsAFarmFoundationAndWorksTheFinishedFarm) {
    Game_World w;
    ASSERT_TRUE(w.start());
    VOK_Player* p = w.get_player(1);
    VOK_Master_Static_Object* farm_type = p->get_master_type(50);
    VOK_Master_Static_Object* worker_type = p->get_master_type(83);
    ASSERT_TRUE(farm_type && worker_type);
    auto* worker = dynamic_cast<VOK_Action_Object*>(worker_type->make_object(p, 5.5f, 5.5f, 0.0f));
    VOK_Static_Object* farm = farm_type->make_object(p, 9.0f, 9.0f, 0.0f);
    ASSERT_TRUE(worker && farm);
    worker->set_state(2);
    ASSERT_EQ(farm->state, 0);
    EXPECT_EQ(worker->task_action_for(farm, farm->x, farm->y, farm->z, nullptr), 101);
    // Player 1 sees the foundation's tile.
    *(w.map->unified_visible_map->row(9) + 9) |= 1u << 1;
    farm->update();
    UnitAIModule* ai = worker->get_unit_ai();
    ASSERT_NE(ai, nullptr);
    int32_t d = 0;
    EXPECT_EQ(ai->find_matching_object(farm->get_object_class(), 0, 0, -1, -1, &d), farm->id);
    farm->set_state(2);
    EXPECT_EQ(worker->task_action_for(farm, farm->x, farm->y, farm->z, nullptr), 5);
}

// A finished sample farm runs its field cycle: its stock stays full while a worker works it, so the
// worker fills its load at the farm task's rate and carries the food home; the farm lives on past its
// player's field time (attribute 36) while worked. A farm nobody works is taken away once that time has
// run out, and a worked farm its last worker leaves goes at once.
TEST(GameWorld, TheSampleFarmFeedsItsWorkerAndGoesWhenLeftAlone) {
    Game_World w;
    ASSERT_TRUE(w.start(2));
    w.set_game_speed(1.0f);
    w.forced_step = 1;
    w.forced_step_length = 100;
    VOK_Player* p = w.get_player(1);
    // Every civilization gives its farms a field time; the scene shortens it.
    EXPECT_GE(attr(p, 36), 60.0f);
    p->set_attribute(36, 5.0f);
    VOK_Static_Object* centre = p->make_object(109, 10.0f, 10.0f, 0.0f);
    ASSERT_TRUE(centre);
    centre->set_state(2);
    auto* worker = dynamic_cast<VOK_Action_Object*>(p->make_object(83, 13.5f, 13.5f, 0.0f));
    VOK_Static_Object* worked = p->make_object(50, 15.5f, 10.5f, 0.0f);
    VOK_Static_Object* idle = p->make_object(50, 20.5f, 20.5f, 0.0f);
    ASSERT_TRUE(worker && worked && idle);
    const int32_t worked_id = worked->id, idle_id = idle->id;
    worked->set_state(2);
    idle->set_state(2);
    w.update();
    const auto* field = dynamic_cast<const VOK_Action_Object*>(worked);
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->has_action_of_type(121)) << "a finished farm runs its field cycle";
    float rate = 0.0f;
    if (const auto* m = dynamic_cast<const VOK_Master_Action_Object*>(worker->master))
        rate = m->work_rate * 0.3f;
    ASSERT_GT(rate, 0.0f);
    const float food = attr(p, 0);
    worker->order_task(worked, worked->x, worked->y, worked->z, 0);
    int working_steps = 0, idle_gone_at = -1;
    for (int step = 1; step <= 600; ++step) {
        const float carried = worker->resource_amount;
        const bool working = worker->current_action_type() == 5 && worker->current_action_state() == 7;
        w.update();
        if (working && worker->current_action_state() == 7 && worker->resource_amount > carried) {
            ++working_steps;
            EXPECT_NEAR(worker->resource_amount - carried, rate * 0.1f, 1e-4f) << "step " << step;
        }
        const VOK_Static_Object* still = w.get_object(idle_id);
        if (idle_gone_at < 0 && (!still || still->state >= 3)) idle_gone_at = step;
    }
    EXPECT_GT(working_steps, 50);
    EXPECT_GT(attr(p, 0), food + 9.0f) << "the worker delivered food";
    const VOK_Static_Object* still = w.get_object(worked_id);
    ASSERT_TRUE(still && still->state == 2) << "a worked farm stays past its field time";
    EXPECT_EQ(still->resource_amount, 1000.0f);
    // The farm nobody worked lasted its field time (5 seconds, 50 steps), and not much longer.
    EXPECT_GE(idle_gone_at, 50);
    EXPECT_LE(idle_gone_at, 60);
    // Its worker leaves: the worked farm goes within a few steps.
    worker->order_move(nullptr, 30.5f, 30.5f, 0.0f);
    int gone_at = -1;
    for (int step = 1; step <= 20 && gone_at < 0; ++step) {
        w.update();
        const VOK_Static_Object* left = w.get_object(worked_id);
        if (!left || left->state >= 3) gone_at = step;
    }
    EXPECT_GE(gone_at, 1) << "a farm left alone past its field time is taken away";
}

TEST(GameWorld, PlayerTypesAndTheComputerPlayerSwitch) {
    const uint8_t human_and_computer[] = {0, 4};
    const uint8_t bad[] = {0, 2};
    Game_World refused;
    EXPECT_FALSE(refused.start(2, bad));
    Game_World on;
    ASSERT_TRUE(on.start(2, human_and_computer));
    EXPECT_FALSE(on.get_player(1)->is_computer_player());
    EXPECT_TRUE(on.get_player(2)->is_computer_player());
    Game_World off;
    off.setup.computers = 0;
    ASSERT_TRUE(off.start(2, human_and_computer));
    EXPECT_FALSE(off.get_player(2)->is_computer_player());
}

TEST(GameWorld, TheWorldBlockCarriesTheGamesValuesAndTheChatLines) {
    Game_World w;
    w.setup.type = 2;
    w.setup.population_cap = 120;
    w.setup.reveal = 3;
    ASSERT_TRUE(w.start(3));
    w.victory_mode = 3;
    w.kaldrite_count = 4;
    w.time_left = 123.5f;
    w.market_prices[1] = 1.75f;
    w.trade_counts[2] = -6;
    w.team_bytes[1] = 3;
    w.monument_time_left = 99.0f;
    w.chat.newest = 2;
    w.chat.ring[0] = "first";
    w.chat.ring[1] = "second";
    w.chat.ring[2] = std::string(2000, 'x'); // cut to what a loaded line holds
    std::vector<uint8_t> file;
    ASSERT_TRUE(w.save_game_memory(&file));
    Game_World back;
    ASSERT_TRUE(back.load_data_file(sample_data().c_str(), nullptr, nullptr));
    ASSERT_TRUE(back.load_game_memory(file.data(), file.size())) << back.load_error();
    EXPECT_EQ(back.victory_mode, 3);
    EXPECT_EQ(back.kaldrite_count, 4);
    EXPECT_EQ(back.time_left, 123.5f);
    EXPECT_EQ(back.market_prices[1], 1.75f);
    EXPECT_EQ(back.trade_counts[2], -6);
    EXPECT_EQ(back.team_bytes[1], 3);
    EXPECT_EQ(back.monument_time_left, 99.0f);
    EXPECT_EQ(back.setup.type, 2);
    EXPECT_EQ(back.setup.population_cap, 120);
    EXPECT_EQ(back.setup.reveal, 3);
    ASSERT_EQ(back.setup.loaded_lines.size(), 3u);
    EXPECT_EQ(back.setup.loaded_lines[1], "second");
    EXPECT_EQ(back.setup.loaded_lines[2], std::string(1022, 'x'));
    // Saved again at once: the same bytes.
    back.chat = w.chat;
    std::vector<uint8_t> again;
    ASSERT_TRUE(back.save_game_memory(&again));
    const std::vector<uint8_t> a = inflate_raw(file), b = inflate_raw(again);
    ASSERT_EQ(a.size(), b.size());
    // The draw a save makes and its seed aside (a loaded game goes on from the saved draw).
    EXPECT_EQ(std::vector<uint8_t>(a.begin() + 60, a.end()), std::vector<uint8_t>(b.begin() + 60, b.end()));
}

// The kaldrites a temple holds count for its owner (attribute 7, the kaldrite victory's count) in a
// loaded game as in the saved one, and the temple holds them still; another save gives them again.
TEST(GameWorld, HeldKaldritesCountAgainInALoadedGame) {
    Game_World w;
    ASSERT_TRUE(w.start(2));
    VOK_Player* me = w.get_player(1);
    VOK_Player* nature = w.get_player(0);
    VOK_Static_Object* temple = me->make_object(104, 20.5f, 20.5f, 0.0f, 1);
    ASSERT_NE(temple, nullptr);
    temple->set_state(2);
    for (int i = 0; i < 2; ++i) {
        VOK_Static_Object* k = nature->make_object(285, 18.5f, 18.5f + i, 0.0f, 1);
        ASSERT_NE(k, nullptr);
        k->enter(temple, 1);
        ASSERT_EQ(k->get_container(), temple);
    }
    ASSERT_EQ(me->attributes[7], 2.0f);
    const int32_t temple_id = temple->id;
    std::vector<uint8_t> file;
    ASSERT_TRUE(w.save_game_memory(&file));
    Game_World back;
    ASSERT_TRUE(back.load_data_file(sample_data().c_str(), nullptr, nullptr));
    ASSERT_TRUE(back.load_game_memory(file.data(), file.size())) << back.load_error();
    EXPECT_EQ(back.get_player(1)->attributes[7], 2.0f);
    VOK_Static_Object* held = back.get_object(temple_id);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->VOK_Static_Object::get_contents_count(), 2);
    std::vector<uint8_t> again;
    ASSERT_TRUE(back.save_game_memory(&again));
    Game_World third;
    ASSERT_TRUE(third.load_data_file(sample_data().c_str(), nullptr, nullptr));
    ASSERT_TRUE(third.load_game_memory(again.data(), again.size())) << third.load_error();
    EXPECT_EQ(third.get_player(1)->attributes[7], 2.0f);
}

TEST(GameWorld, AWrappedChatRingKeepsFiftyLinesAndAMultiplayerGameNone) {
    Game_World w;
    ASSERT_TRUE(w.start(2));
    for (int i = 0; i < 51; ++i)
        w.chat.ring[size_t(i)] = "line " + std::to_string(i);
    w.chat.newest = 7;
    w.setup.wrapped = 1;
    std::vector<uint8_t> file;
    ASSERT_TRUE(w.save_game_memory(&file));
    Game_World back;
    ASSERT_TRUE(back.load_data_file(sample_data().c_str(), nullptr, nullptr));
    ASSERT_TRUE(back.load_game_memory(file.data(), file.size())) << back.load_error();
    ASSERT_EQ(back.setup.loaded_lines.size(), 50u);
    EXPECT_EQ(back.setup.loaded_lines.front(), "line 9"); // the oldest kept: two after the newest
    EXPECT_EQ(back.setup.loaded_lines.back(), "line 7");
    // The body of a multiplayer save ends with a line count of 0 (and the triggers' second fraction
    // and the computer players' last targets).
    const int fd = VOK_Save_Stream::create_memory();
    w.save_game_body(fd, 1);
    VOK_Save_Stream::close(fd);
    const std::vector<uint8_t> body = inflate_raw(VOK_Save_Stream::memory_written());
    int32_t n = -1;
    std::memcpy(&n, body.data() + body.size() - 8 - 36, 4); // before the second fraction and last targets
    EXPECT_EQ(n, 0);
}

// The world block's fields, counted back from the end of a body without chat lines.
class WorldBlock : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world.start(2));
        std::vector<uint8_t> file;
        ASSERT_TRUE(world.save_game_memory(&file));
        body = inflate_raw(file);
        // The tiles' object orders (sub-version 2.2), each player's route search count (2.4), the
        // count of single-player commands on their way (2.7; none here) and each player's tile change
        // list (2.8: count, 5 bytes a change, the two counts and the flag) end the engine body, right
        // before the block; a body of an older sub-version is this one without them.
        Byte_Writer w;
        VOK_Memory_Out out(w);
        world.map->save_tile_orders(out);
        const std::vector<uint8_t> tiles = w.take();
        const size_t counts = 4 * static_cast<size_t>(world.player_count());
        const size_t queued = 4;
        size_t changes = 0;
        for (int i = 0; i < world.player_count(); ++i) {
            const VOK_Player* p = world.get_player(i);
            changes += 4 + 5 * static_cast<size_t>(p ? p->tile_changes.count() : 0) + 9;
        }
        const size_t at = body.size() - 165 - targets - changes - queued - counts - tiles.size();
        ASSERT_TRUE(std::equal(tiles.begin(), tiles.end(), body.begin() + static_cast<long>(at)));
        int32_t none = -1;
        std::memcpy(&none, body.data() + at + tiles.size() + counts, 4);
        ASSERT_EQ(none, 0);
        changes_at = at + tiles.size() + counts + queued;
        before_tile_changes = body;
        before_tile_changes.erase(before_tile_changes.begin() + static_cast<long>(changes_at),
                                  before_tile_changes.begin() + static_cast<long>(changes_at + changes));
        before_search_counts = before_tile_changes;
        before_search_counts.erase(before_search_counts.begin() + static_cast<long>(at + tiles.size()),
                                   before_search_counts.begin() +
                                       static_cast<long>(at + tiles.size() + counts + queued));
        before_tile_orders = before_search_counts;
        before_tile_orders.erase(before_tile_orders.begin() + static_cast<long>(at),
                                 before_tile_orders.begin() + static_cast<long>(at + tiles.size()));
    }
    // The computer players' last targets (sub-version 2.0) and their turn (2.3) that close the block.
    static constexpr size_t targets = 40;
    std::vector<uint8_t> patched(size_t from_end, int32_t v, size_t width = 4) const {
        std::vector<uint8_t> b = body;
        std::memcpy(b.data() + b.size() - from_end, &v, width);
        return b;
    }
    // Loads the body less its last `cut` bytes as a saved game of the older sub-version (written over
    // its own) into a world of the sample data file.
    static bool load_as(Game_World& w, const std::vector<uint8_t>& b, size_t cut, float sub) {
        std::vector<uint8_t> old(b.begin(), b.end() - static_cast<long>(cut));
        std::memcpy(old.data() + 8, &sub, 4);
        if (!w.load_data_file(sample_data().c_str(), nullptr, nullptr)) return false;
        const std::vector<uint8_t> file = deflate_body(old);
        return w.load_game_memory(file.data(), file.size()) != 0;
    }
    // One reader loads the data file once and reads every body: each load starts from a cleared world.
    bool loads(const std::vector<uint8_t>& b) {
        if (!reader) {
            reader = std::make_unique<Game_World>();
            EXPECT_TRUE(reader->load_data_file(sample_data().c_str(), nullptr, nullptr));
        }
        Game_World& w = *reader;
        const std::vector<uint8_t> file = deflate_body(b);
        const int ok = w.load_game_memory(file.data(), file.size());
        if (!ok) {
            EXPECT_FALSE(w.load_error().empty());
            EXPECT_EQ(w.player_count(), 0);
        }
        return ok == 1;
    }
    Game_World world;
    std::unique_ptr<Game_World> reader;
    std::vector<uint8_t> body, before_tile_changes, before_search_counts, before_tile_orders;
    // Where the players' tile change lists start in the body.
    size_t changes_at = 0;
};

TEST_F(WorldBlock, TheTileChangeListsComeBackWholeAndDamagedOnesAreRefused) {
    // Tiles player 1 explored and an edit, one of them taken by its computer player and all passed to
    // its discovered lists: the lists before the blocks are unchanged, so the body saved now has them
    // where the fixture's has its own.
    VOK_Tile_Change_List& changes = world.get_player(1)->tile_changes;
    changes.add(3, 4);
    changes.add(5, 6);
    changes.take_count();
    changes.add(7, 8, true);
    changes.discovered = changes.count();
    std::vector<uint8_t> file;
    ASSERT_TRUE(world.save_game_memory(&file));
    body = inflate_raw(file);
    ASSERT_TRUE(loads(body));
    size_t first = changes_at;
    int32_t first_count = 0;
    for (int i = 0; i < world.player_count(); ++i) {
        const VOK_Tile_Change_List& want = world.get_player(i)->tile_changes;
        const VOK_Tile_Change_List& got = reader->get_player(i)->tile_changes;
        ASSERT_EQ(got.count(), want.count()) << i;
        for (int k = 0; k < want.count(); ++k) {
            const VOK_Tile_Change &a = want.pairs[static_cast<size_t>(k)],
                                  &b = got.pairs[static_cast<size_t>(k)];
            EXPECT_TRUE(a.x == b.x && a.y == b.y && a.edited == b.edited) << i << " " << k;
        }
        EXPECT_EQ(got.second_count, want.second_count) << i;
        EXPECT_EQ(got.discovered, want.discovered) << i;
        EXPECT_EQ(got.changed, want.changed) << i;
        if (first_count == 0 && want.count() > 0) {
            first_count = want.count();
        } else if (first_count == 0) {
            first += 4 + 9;
        }
    }
    ASSERT_GT(first_count, 0);
    const auto with = [&](size_t at, int32_t v, size_t width) {
        std::vector<uint8_t> b = body;
        std::memcpy(b.data() + at, &v, width);
        return b;
    };
    const size_t tail = first + 4 + 5 * static_cast<size_t>(first_count);
    const struct {
        const char* what;
        std::vector<uint8_t> b;
    } cases[] = {
        {"a count of -1", with(first, -1, 4)},
        {"a count past the file", with(first, 1 << 28, 4)},
        {"a tile off the map", with(first + 4, world.map->width, 2)},
        {"a tile at -1", with(first + 6, -1, 2)},
        {"an edit flag of 2", with(first + 8, 2, 1)},
        {"more not taken than held", with(tail, first_count + 1, 4)},
        {"-1 discovered", with(tail + 4, -1, 4)},
        {"a changed flag of 2", with(tail + 8, 2, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(loads(c.b));
    }
}

TEST_F(WorldBlock, DamagedValuesAreRefused) {
    // From the end: the computer players' turn (4 bytes) and last targets (36), then the triggers' second
    // fraction 4, line count 8, type 10 (byte), cap 14, size 18,
    // fog 22, reveal 26, teams 35..27, trigger count 39, trigger version 48, monument time 52, time
    // left 152, victory mode 165.
    const float nan = std::nanf("");
    int32_t nan_bits;
    std::memcpy(&nan_bits, &nan, 4);
    const struct {
        const char* what;
        std::vector<uint8_t> b;
    } cases[] = {
        {"52 chat lines", patched(8 + targets, 52)},
        {"-1 chat lines", patched(8 + targets, -1)},
        {"game type 8", patched(10 + targets, 8, 1)},
        {"population cap 256", patched(14 + targets, 256)},
        {"map size 6", patched(18 + targets, 6)},
        {"reveal 4", patched(26 + targets, 4)},
        {"team 6", patched(35 + targets, 6, 1)},
        {"a trigger", patched(39 + targets, 1)},
        {"monument time NaN", patched(52 + targets, nan_bits)},
        {"time left NaN", patched(152 + targets, nan_bits)},
        {"victory mode 5", patched(165 + targets, 5)},
        {"second fraction NaN", patched(4 + targets, nan_bits)},
        {"second fraction 2", patched(4 + targets, 0x40000000)},
        {"second fraction -1", patched(4 + targets, static_cast<int32_t>(0xBF800000u))},
        {"last target 9", patched(8, 9)},
        {"last target -2", patched(40, -2)},
        {"the computer players' turn at player 9", patched(4, 9)},
        {"the computer players' turn at -2", patched(4, -2)},
        {"the computer players' flag",
         [&] {
             std::vector<uint8_t> b = body;
             b[12] = 1;
             return b;
         }()},
        {"a chat line of 1024 bytes",
         [&] {
             std::vector<uint8_t> b = patched(8 + targets, 1);
             const int32_t n = 1024;
             std::vector<uint8_t> line(reinterpret_cast<const uint8_t*>(&n),
                                       reinterpret_cast<const uint8_t*>(&n) + 4);
             line.insert(line.end(), 1024, 'a');
             b.insert(b.end() - 4, line.begin(), line.end());
             return b;
         }()},
    };
    ASSERT_TRUE(loads(body));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(loads(c.b));
    }
    // Every cut inside the block is refused too.
    for (size_t cut = body.size() - 169 - targets; cut < body.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(loads(std::vector<uint8_t>(body.begin(), body.begin() + static_cast<long>(cut))));
    }
}

TEST_F(WorldBlock, AnOlderSavedGameLoadsWithTheNewGameValues) {
    // Sub-version 2.7: the body without the players' tile change lists, which keep what the load left.
    {
        Game_World w;
        ASSERT_TRUE(load_as(w, before_tile_changes, 0, 2.7f)) << w.load_error();
        EXPECT_EQ(w.loaded_sub_version, 2.7f);
        EXPECT_EQ(w.player_count(), world.player_count());
    }
    // Sub-version 2.1: the body without the tiles' object orders and without the computer players'
    // turn, which starts with the first.
    {
        Game_World w;
        ASSERT_TRUE(load_as(w, before_tile_orders, 4, 2.1f)) << w.load_error();
        EXPECT_EQ(w.loaded_sub_version, 2.1f);
        EXPECT_EQ(w.player_cursor, -1);
    }
    // Sub-version 2.3: the body without the route search counts, which start at 0.
    {
        Game_World w;
        ASSERT_TRUE(load_as(w, before_search_counts, 0, 2.3f)) << w.load_error();
        EXPECT_EQ(w.loaded_sub_version, 2.3f);
        for (int i = 0; i < w.player_count(); ++i)
            EXPECT_EQ(w.get_player(i)->path_searches, 0);
    }
    // Sub-version 2.2: the tiles' object orders, without the computer players' turn.
    {
        Game_World w;
        ASSERT_TRUE(load_as(w, before_search_counts, 4, 2.2f)) << w.load_error();
        EXPECT_EQ(w.loaded_sub_version, 2.2f);
        EXPECT_EQ(w.player_cursor, -1);
    }
    // Sub-version 1.9: the block without the last targets, which start at none.
    {
        Game_World w;
        ASSERT_TRUE(load_as(w, before_tile_orders, targets, 1.9f)) << w.load_error();
    }
    // Sub-version 1.6: the block without the triggers' second fraction, which starts at 0.
    {
        Game_World w;
        ASSERT_TRUE(load_as(w, before_tile_orders, 4 + targets, 1.6f)) << w.load_error();
        ASSERT_TRUE(w.trigger_system);
        EXPECT_EQ(w.trigger_system->second_fraction, 0.0f);
    }
    // Sub-versions 1.4 and 1.5: the engine body alone (no flag before it, no block after it).
    for (const float sub : {1.4f, 1.5f}) {
        SCOPED_TRACE(sub);
        std::vector<uint8_t> old(before_tile_orders.begin(), before_tile_orders.end() - 165 - targets);
        old.erase(old.begin() + 12, old.begin() + 16);
        std::memcpy(old.data() + 8, &sub, 4);
        Game_World w;
        ASSERT_TRUE(w.load_data_file(sample_data().c_str(), nullptr, nullptr));
        w.victory_mode = 1;
        w.team_bytes[0] = 4;
        const std::vector<uint8_t> file = deflate_body(old);
        ASSERT_TRUE(w.load_game_memory(file.data(), file.size())) << w.load_error();
        EXPECT_EQ(w.loaded_sub_version, sub);
        EXPECT_EQ(w.victory_mode, 4);
        EXPECT_EQ(w.team_bytes[0], 1);
        EXPECT_EQ(w.player_count(), world.player_count());
    }
}

TEST(GameWorld, ASnapshotCommandPassesTheWorldThroughASaveAndALoad) {
    Game_World a, b;
    ASSERT_TRUE(a.start(2));
    ASSERT_TRUE(b.start(2));
    a.forced_step = b.forced_step = 1;
    for (int i = 0; i < 20; ++i) {
        a.update();
        b.update();
    }
    a.command_processor->snapshot_pending = 1;
    a.update();
    EXPECT_EQ(a.command_processor->snapshot_pending, 0);
    // The same step and then a save and a load by hand.
    b.update();
    ASSERT_TRUE(b.reload());
    expect_same_saves_after(a, b, 30);
    EXPECT_EQ(a.random_seed, b.random_seed);
}

namespace {

// The step at which player 1 wins by holding the only kaldrite, its countdown cut to 30 at the first
// step; with save_at the game goes on after that step in a second world that loads its save (as on
// another machine). Also the countdown just before the save and just after the load.
struct Kaldrite_Run {
    int won_at = -1;
    float before = 0.0f, after = 0.0f;
};

Kaldrite_Run run_kaldrite_game(int save_at) {
    Kaldrite_Run r;
    auto w = std::make_unique<Game_World>();
    if (!w->start(2)) return r;
    w->forced_step = 1;
    w->kaldrite_count = 1;
    // Player 1 holds the kaldrite; a worker each, so that nobody is defeated meanwhile.
    w->get_player(1)->set_attribute(7, 1.0f);
    for (int p = 1; p <= 2; ++p)
        if (!w->get_player(p)->make_object(83, 8.5f * static_cast<float>(p), 8.5f, 0.0f)) return r;
    for (int step = 1; step <= 400 && w->get_game_state() == 0; ++step) {
        w->update();
        if (step == 1) *w->victory_timer(1, 0) = 30.0f;
        if (step == save_at) {
            r.before = *w->victory_timer(1, 0);
            std::vector<uint8_t> bytes;
            if (!w->save_game_memory(&bytes)) return r;
            w = std::make_unique<Game_World>();
            if (!w->load_data_file(sample_data().c_str(), nullptr, nullptr) ||
                !w->load_game_memory(bytes.data(), bytes.size()))
                return r;
            w->forced_step = 1;
            r.after = *w->victory_timer(1, 0);
            // A load counts the kaldrites held anew from the carriers read; this scene has none.
            w->get_player(1)->set_attribute(7, 1.0f);
        }
        if (w->get_game_state() != 0 && w->end_reason == 101) r.won_at = step;
    }
    return r;
}

} // namespace

TEST(GameWorld, AKaldriteCountdownGoesOnAfterASaveAndALoad) {
    const Kaldrite_Run plain = run_kaldrite_game(0);
    ASSERT_GT(plain.won_at, 60);
    const Kaldrite_Run reloaded = run_kaldrite_game(40);
    EXPECT_GT(reloaded.before, 1.0f);
    EXPECT_LT(reloaded.before, 30.0f);
    EXPECT_EQ(reloaded.after, reloaded.before);
    EXPECT_EQ(reloaded.won_at, plain.won_at);
}

namespace {

// Every entry of the tile object index, by player and class, in id order: what the searches of the
// next step can find.
std::vector<std::string> index_entries(VOK_Game_World& w) {
    std::vector<std::string> out;
    const VOK_Tile_Object_Index* index = w.map ? w.map->tile_object_index.get() : nullptr;
    if (!index) return out;
    for (int p = 0; p < index->player_count; ++p)
        for (int c = 0; c < index->bucket_count; ++c) {
            int count = 0;
            const VOK_Index_Entry* e = index->bucket(p, c, &count, nullptr);
            std::vector<std::string> bucket;
            for (int k = 0; k < count; ++k)
                bucket.push_back(std::to_string(p) + " " + std::to_string(c) + " " + std::to_string(e[k].id) +
                                 " " + std::to_string(e[k].owner) + " " + std::to_string(e[k].x) + "," +
                                 std::to_string(e[k].y) + " " + std::to_string(e[k].size));
            std::sort(bucket.begin(), bucket.end());
            out.insert(out.end(), bucket.begin(), bucket.end());
        }
    return out;
}

// The players whose sight covers the unit's tile now, and the players it is filed as seen by.
uint32_t sight_at(VOK_Game_World& w, const VOK_Static_Object* u) {
    VOK_Unified_Visible_Map* grid = w.map->unified_visible_map.get();
    return grid->row(static_cast<int>(u->y))[static_cast<int>(u->x)];
}

} // namespace

TEST(GameWorld, EveryStepEndsAndEveryLoadStartsWithTheUnitsFiledAsTheirPlacesAreSeen) {
    // Player 2's worker walks up to player 1's. Player 1's units update first: in the step in which
    // the walker's sight first reaches player 1's worker, that worker had already filed itself as
    // unseen by player 2. The step's end files it again, and a game saved there and loaded starts
    // with the same index (the index and the seen masks are not saved), so the searches of the next
    // step find the same objects in both games.
    auto w = std::make_unique<Game_World>();
    ASSERT_TRUE(w->start(2));
    w->forced_step = 1;
    // The players' sight, as a game with fog has it.
    morak_give_visible_maps(*w, true);
    VOK_Static_Object* still = w->get_player(1)->make_object(83, 6.5f, 6.5f, 0.0f);
    auto* walker = dynamic_cast<VOK_Combat_Object*>(w->get_player(2)->make_object(83, 20.5f, 20.5f, 0.0f));
    ASSERT_TRUE(still && walker);
    const int32_t still_id = still->id, walker_id = walker->id;
    w->update();
    ASSERT_TRUE(walker->order_move_to_point(7.5f, 7.5f, 0.0f, 0.5f, 1, 1));
    bool met = false, reloaded = false;
    for (int step = 1; step <= 400 && !reloaded; ++step) {
        w->update();
        for (const int32_t id : {still_id, walker_id}) {
            const VOK_Static_Object* u = w->get_object(id);
            ASSERT_TRUE(u);
            ASSERT_EQ(u->get_seen_mask(), sight_at(*w, u)) << "unit " << id << " after step " << step;
        }
        // Saved and loaded in the step after the two first see each other.
        if (met) {
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(w->save_game_memory(&bytes));
            auto back = std::make_unique<Game_World>();
            ASSERT_TRUE(back->load_data_file(sample_data().c_str(), nullptr, nullptr));
            ASSERT_TRUE(back->load_game_memory(bytes.data(), bytes.size())) << back->load_error();
            EXPECT_EQ(index_entries(*back), index_entries(*w));
            for (const int32_t id : {still_id, walker_id})
                EXPECT_EQ(back->get_object(id)->get_seen_mask(), w->get_object(id)->get_seen_mask());
            reloaded = true;
        }
        met = met || (w->get_object(still_id)->get_seen_mask() & 4u) != 0;
    }
    ASSERT_TRUE(reloaded) << "player 2's worker never came into sight of player 1's";
    EXPECT_FALSE(index_entries(*w).empty());
}

namespace {

// Player 1's living copies under fog of the object.
int copies_of(VOK_Game_World& w, int32_t source) {
    int n = 0;
    for (const VOK_Static_Object* o : w.get_player(1)->late_pass_objects->entries)
        if (const auto* c = dynamic_cast<const VOK_Doppleganger_Object*>(o);
            c && c->state < 3 && c->source_id == source)
            ++n;
    return n;
}

} // namespace

TEST(GameWorld, ALoadedGameMakesAndDropsTheCopiesUnderFogOfTheGameThatSavedIt) {
    // Player 1's worker walks up to player 2's house, home again, and back: player 1 keeps a copy of
    // the house while it does not see it. World b is saved and loaded in the step after the worker
    // turns for home, before the copy exists: its buildings rejoin their owners' watch lists (which
    // are not saved), and it makes and drops the copy as world a does, byte for byte. It is saved
    // and loaded once more while the copy stands.
    Game_World a, b;
    ASSERT_TRUE(a.start(2));
    ASSERT_TRUE(b.start(2));
    int32_t house = -1, scout = -1;
    for (Game_World* w : {&a, &b}) {
        VOK_Sim_Scope scope(w->sim_context());
        w->forced_step = 1;
        morak_give_visible_maps(*w, true);
        auto* h = dynamic_cast<MORAK_Building_Object*>(w->get_player(2)->make_object(70, 24.5f, 24.5f, 0.0f));
        ASSERT_TRUE(h);
        h->set_state(2);
        house = h->id;
        VOK_Static_Object* s = w->get_player(1)->make_object(83, 10.5f, 10.5f, 0.0f);
        ASSERT_TRUE(s);
        scout = s->id;
        w->update();
    }
    auto go = [&](float x, float y) {
        for (Game_World* w : {&a, &b}) {
            auto* s = dynamic_cast<VOK_Combat_Object*>(w->get_object(scout));
            ASSERT_TRUE(s);
            ASSERT_TRUE(s->order_move_to_point(x, y, 0.0f, 0.5f, 1, 1));
        }
    };
    auto sees = [&](Game_World& w) { return (w.get_object(house)->get_seen_mask() & 2u) != 0; };
    go(22.5f, 22.5f);
    int phase = 0, saved_at = -1, made_at = -1, dropped_at = -1;
    for (int step = 1; step <= 1500 && dropped_at < 0; ++step) {
        a.update();
        b.update();
        ASSERT_EQ(copies_of(a, house), copies_of(b, house)) << "step " << step;
        if (phase == 0 && sees(a)) {
            go(8.5f, 8.5f);
            phase = 1;
        } else if (phase == 1 && saved_at < 0) {
            ASSERT_EQ(copies_of(b, house), 0);
            ASSERT_TRUE(b.reload()) << b.load_error();
            saved_at = step;
        } else if (phase == 1 && copies_of(a, house) == 1) {
            // Saved and loaded again while the copy stands: player 1's copy of player 2's house
            // loads in player 1's block, before player 2 is read.
            made_at = step;
            ASSERT_TRUE(b.reload()) << b.load_error();
            ASSERT_EQ(copies_of(b, house), 1);
            go(22.5f, 22.5f);
            phase = 2;
        } else if (phase == 2 && copies_of(a, house) == 0) {
            dropped_at = step;
        }
    }
    ASSERT_GT(saved_at, 0) << "the worker never saw the house";
    ASSERT_GT(made_at, saved_at) << "no copy after the worker left";
    ASSERT_GT(dropped_at, made_at) << "the copy stayed when the worker came back";
    EXPECT_TRUE(sees(a));
    expect_same_saves_after(a, b, 20);
}

TEST(GameScenario, AccessorsKeepTheirRangesAndTheBlockRoundTrips) {
    Game_World w;
    ASSERT_TRUE(w.start(2));
    MORAK_Scenario s(&w);
    EXPECT_EQ(s.get_diplomacy(3, 4), 3);
    EXPECT_EQ(s.get_starting_age(15), -1);
    EXPECT_EQ(s.view_x, -1);
    EXPECT_EQ(s.get_disabled(1, 0, 0), -1);
    s.set_diplomacy(1, 2, 2); // refused: only 0, 1 and 3
    EXPECT_EQ(s.get_diplomacy(1, 2), 3);
    s.set_diplomacy(1, 2, 0);
    EXPECT_EQ(s.get_diplomacy(1, 2), 0);
    EXPECT_EQ(s.get_diplomacy(16, 0), -1);
    for (int k = 0; k < 60; ++k)
        EXPECT_EQ(s.add_disabled(1, 4, 100 + k), 1);
    EXPECT_EQ(s.add_disabled(1, 4, 999), 0);
    EXPECT_EQ(s.get_disabled_count(1, 4), 60);
    EXPECT_EQ(s.add_disabled(0, 16, 1), 0);
    EXPECT_EQ(s.get_object_by_index(0), nullptr);
    s.set_all_conditions(-3);
    EXPECT_EQ(s.get_all_conditions(), 0);
    s.set_all_conditions(7);
    EXPECT_EQ(s.get_all_conditions(), 1);
    s.set_starting_age(2, 3);
    s.set_start_value(0, 2, 450);
    s.add_disabled(2, 0, 109);
    s.custom_condition(3, 11)->kind = 5;
    s.view_x = 12;

    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    s.write_block(out);
    ASSERT_EQ(bw.size(), size_t(MORAK_Scenario::block_bytes));
    MORAK_Scenario back(&w);
    Byte_Reader r(bw.data().data(), bw.size());
    VOK_Memory_In in(r);
    ASSERT_TRUE(back.read_block(in, MORAK_Scenario::game_block_version));
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(back.get_disabled(1, 4, 59), 159);
    EXPECT_EQ(back.get_disabled(2, 0, 0), 109);
    EXPECT_EQ(back.get_starting_age(2), 3);
    EXPECT_EQ(back.get_start_value(0, 2), 450);
    EXPECT_EQ(back.custom_condition(3, 11)->kind, 5);
    EXPECT_EQ(back.view_x, 12);
    EXPECT_EQ(back.get_diplomacy(1, 2), 0);
    // Every cut is refused.
    for (size_t n = 0; n < bw.size(); n += 97) {
        Byte_Reader rr(bw.data().data(), n);
        VOK_Memory_In cut(rr);
        MORAK_Scenario c(&w);
        EXPECT_FALSE(c.read_block(cut, MORAK_Scenario::game_block_version)) << n;
    }
}

TEST(GameScenario, AnOlderBlockHasShortListsAndCountsAreClamped) {
    Game_World w;
    ASSERT_TRUE(w.start(2));
    // A hand-made block of version 1.2: 30 researches, 30 units and 20 buildings per player.
    Byte_Writer bw;
    auto i32 = [&bw](int32_t v) { bw.i32(v); };
    for (int k = 0; k < 16 * 6; ++k)
        i32(k == 2 ? 300 : 0);
    i32(-99);
    for (int k = 0; k < 6; ++k)
        i32(0);
    i32(0);
    i32(4); // victory mode
    i32(900);
    i32(9000);
    for (int k = 0; k < 256; ++k)
        i32(3);
    for (int k = 0; k < 16 * 12 * 15; ++k)
        i32(0);
    i32(-99);
    for (int k = 0; k < 16; ++k)
        i32(0);
    const int widths[3] = {30, 30, 20};
    for (int list = 0; list < 3; ++list) {
        for (int p = 0; p < 16; ++p)
            i32(p == 1 ? 2 : p == 2 ? 500 : 0); // player 2's count is damage
        for (int p = 0; p < 16; ++p)
            for (int k = 0; k < widths[list]; ++k)
                i32(p == 1 ? 70 + k : -1);
    }
    for (int k = 0; k < 3; ++k)
        i32(0);
    for (int k = 0; k < 16; ++k)
        i32(-1);
    i32(-99);
    i32(5);
    i32(6);
    i32(0);
    MORAK_Scenario s(&w);
    Byte_Reader r(bw.data().data(), bw.size());
    VOK_Memory_In in(r);
    ASSERT_TRUE(s.read_block(in, 1.2f));
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(s.get_start_value(0, 2), 300);
    EXPECT_EQ(s.get_victory_mode(), 4);
    EXPECT_EQ(s.get_disabled(0, 1, 1), 71);
    EXPECT_EQ(s.get_disabled(2, 1, 0), 70);
    EXPECT_EQ(s.get_disabled_count(1, 2), 30);
    EXPECT_EQ(s.get_disabled_count(2, 2), 20);
    EXPECT_EQ(s.view_x, 5);
    EXPECT_EQ(s.view_y, 6);
    // The full form of 1.3 reads 3840 bytes a list: this block is then short.
    Byte_Reader r2(bw.data().data(), bw.size());
    VOK_Memory_In in2(r2);
    MORAK_Scenario full(&w);
    EXPECT_FALSE(full.read_block(in2, 1.3999f) && in2.remaining() == 0);
}

TEST(GameScenario, AScenarioFileCarriesItsScriptsAndSetsTheMapSize) {
    Game_World w;
    ASSERT_TRUE(w.start(3));
    w.scenario->set_player_ai_type(1, 0);
    w.scenario->set_player_ai_file(1, "hold", 0);
    w.scenario->set_player_ai_type(2, 1); // a kind whose script is not carried
    w.scenario->set_player_ai_file(2, "skipped", 0);
    struct Folder : Setup {
        std::string get_scenario_folder() const override { return folder(); }
    } setup;
    w.set_game_services(&setup);
    { std::ofstream(folder() + "hold.per") << "(defrule (true) => (disable-self))"; }
    ASSERT_EQ(w.save_scenario("hold.sc1"), 1);

    Game_World back;
    ASSERT_TRUE(back.load_data_file(sample_data().c_str(), nullptr, nullptr));
    VOK_World_Settings s;
    s.player_count = 3;
    s.scenario_name = "hold.sc1";
    ASSERT_EQ(back.new_game(s, 1), 1);
    ASSERT_EQ(back.scenario_ai_files.size(), 1u);
    EXPECT_EQ(back.scenario_ai_files[0].name, "hold");
    EXPECT_EQ(std::string(back.scenario_ai_files[0].content.begin(), back.scenario_ai_files[0].content.end()),
              "(defrule (true) => (disable-self))");
    EXPECT_EQ(back.setup.map_size, 3); // a 32-tile map is none of the named sizes

    const struct {
        int width, size;
    } sizes[] = {{120, 0}, {144, 1}, {168, 2}, {200, 3}, {220, 4}, {240, 5}, {255, 5}, {32, 3}};
    for (const auto& c : sizes)
        EXPECT_EQ(MORAK_World::map_size_of_width(c.width), c.size) << c.width;
}

// A game made from a scenario file: each computer player reads the learning file of the scenario (its
// name without extension), the current person and its number from the player's data folder.
TEST(GameScenario, ComputerPlayersReadTheScenariosLearningFiles) {
    Game_World w;
    ASSERT_TRUE(w.start(3));
    ASSERT_EQ(w.save_scenario("isle.sc1"), 1);
    std::filesystem::create_directories(
        std::filesystem::path(plat_user_path("learn\\isleAnn.1")).parent_path());
    MORAK_Learning_Data data;
    data.width = data.height = 32;
    MORAK_Event_Record fight;
    fight.used = 1;
    fight.x0 = fight.x1 = 5;
    fight.y0 = fight.y1 = 6;
    data.events = {fight, fight};
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(
            morak_write_learning_file(plat_user_path(("learn\\isleAnn." + std::to_string(n)).c_str()), data));

    struct Person : Setup {
        std::string current_person_name() const override { return "Ann"; }
    } person;
    Game_World back;
    back.set_game_services(&person);
    ASSERT_TRUE(back.load_data_file(sample_data().c_str(), nullptr, nullptr));
    VOK_World_Settings s;
    s.player_count = 3;
    s.scenario_name = "isle.sc1";
    ASSERT_EQ(back.new_game(s, 1), 1);
    // The game seats its computer players once the world is made: player 2 here.
    auto* second = dynamic_cast<MORAK_Player*>(back.get_player(2));
    ASSERT_TRUE(second);
    second->start_computer_player(1, "", "", "");
    second->setup_ai("", "", "", 0, 0);
    int computers = 0;
    for (int n = 1; n < back.player_count(); ++n) {
        auto* p = dynamic_cast<MORAK_Player*>(back.get_player(n));
        if (!p || !p->playerAI) continue;
        ++computers;
        EXPECT_EQ(p->playerAI->information.learning_name(), "learn\\isleAnn." + std::to_string(n));
        EXPECT_EQ(p->playerAI->information.learned_events(), 2) << n;
    }
    EXPECT_EQ(computers, 1);

    // A campaign's scenario names the file by the scenario file the campaign took it from, or by its
    // scenario name when the entry holds no file name.
    const char* files[] = {"isle.sc1"};
    const char* names[] = {"The Isle"};
    ASSERT_EQ(VOK_Campaign_File::create((folder() + "isles.cp1").c_str(), "Isles", 1, files, names, folder()),
              1);
    Game_World played;
    played.set_game_services(&person);
    played.campaign_folder = folder();
    ASSERT_TRUE(played.load_data_file(sample_data().c_str(), nullptr, nullptr));
    VOK_World_Settings c;
    c.player_count = 3;
    c.campaign_scenario = 1;
    played.current_campaign_file = "isles.cp1";
    played.current_campaign_scenario = 0;
    ASSERT_EQ(played.new_game(c, 1), 1);
    EXPECT_EQ(played.learning_scenario, "isle");
    auto* seat = dynamic_cast<MORAK_Player*>(played.get_player(2));
    ASSERT_TRUE(seat);
    seat->start_computer_player(1, "", "", "");
    seat->setup_ai("", "", "", 0, 0);
    EXPECT_EQ(seat->playerAI->information.learning_name(), "learn\\isleAnn.2");
    EXPECT_EQ(seat->playerAI->information.learned_events(), 2);
    // A random map game names none.
    Game_World random;
    ASSERT_TRUE(random.load_data_file(sample_data().c_str(), nullptr, nullptr));
    VOK_World_Settings plain;
    plain.player_count = 3;
    plain.map_width = plain.map_height = 32;
    ASSERT_EQ(random.new_game(plain, 1), 1);
    EXPECT_EQ(random.learning_scenario, "");
}

TEST(GameWorld, TheAILogHeaderNamesTheGame) {
    Game_World w;
    w.setup.map_size = 2;
    ASSERT_TRUE(w.start(3));
    w.local_time_text = [] { return std::string("Wed Dec 16 10:00:00 2026\n"); };
    const std::string path = folder() + "ai.log";
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    w.write_ai_log_header(f, 0); // nothing without flag 1
    w.write_ai_log_header(nullptr, 1);
    w.write_ai_log_header(f, 1);
    std::fclose(f);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.rfind("\n\n\n*****", 0), 0u);
    EXPECT_NE(
        text.find("AI Log file for Game Started Wed Dec 16 10:00:00 2026\nNumber Players:          3\n"),
        std::string::npos);
    EXPECT_NE(text.find("Map Size:                "), std::string::npos);
    EXPECT_NE(text.find("Victory Condition:       "), std::string::npos);
    EXPECT_EQ(text.find("Scenario:"), std::string::npos);
}

namespace {

// The sample content keeps its units without outlines; this fixture gives the workers and the
// swordsmen circles (kind 5, class 2) in every civilization, as content with unit outlines would. A
// loaded game takes its types from the data file's, so the loading world is given them too.
void give_units_circles(VOK_Game_World& w) {
    for (int c = 0; c < w.civilization_count(); ++c)
        for (const int type : {83, 44})
            if (VOK_Master_Static_Object* t = w.get_civilization(c)->get_master_type(type)) {
                t->obstruction_kind = 5;
                t->obstruction_class = 2;
            }
}

// Each unit's id, place, facing, hit points and state: what parts first when two worlds part.
std::vector<std::string> unit_places(VOK_Game_World& w) {
    std::vector<std::string> out;
    for (int p = 1; p < w.player_count(); ++p)
        for (VOK_Static_Object* o : w.get_player(p)->objects->entries)
            if (auto* u = dynamic_cast<VOK_Moving_Object*>(o)) {
                char line[160];
                std::snprintf(line, sizeof line, "%d %a %a %a %a %d", u->id, u->x, u->y, u->get_angle(),
                              u->hit_points, u->state);
                out.push_back(line);
            }
    std::sort(out.begin(), out.end());
    return out;
}

// Each outline of the ground grid: its id, its flags and its cell, in the grid's own order.
std::vector<std::string> grid_outlines(VOK_Game_World& w) {
    std::vector<std::string> out;
    const VOK_Obstruction_Grid* g = w.map->obstruction_grid.get();
    for (int32_t c = 0; c < g->quadtree_cell_count(); ++c)
        for (int32_t k = 0; k < g->quadtree_cell_entries(c); ++k) {
            const VOK_Obstruction_Shape* s = g->quadtree_cell_entry(c, k);
            out.push_back(std::to_string(c) + " " + std::to_string(s->id) + " " + std::to_string(s->flags));
        }
    return out;
}

} // namespace

TEST(GameWorld, UnitsWithOutlinesSavedMidMoveGoOnAsTheGameThatSavedThem) {
    // Two bands of swordsmen cross a row of standing workers back and forth, all of them circles in
    // the obstruction grid, so that they block, stop and step round each other; new orders every 40
    // steps make each of them search a route. The game is saved and loaded just before some of
    // those orders: every loaded game must step on as the unbroken one, place for place, and save
    // the same bytes.
    auto start = [](Game_World& w) {
        ASSERT_TRUE(w.load_data_file(sample_data().c_str(), nullptr, nullptr));
        give_units_circles(w);
        VOK_World_Settings s;
        s.player_count = 2;
        s.map_width = s.map_height = 32;
        ASSERT_EQ(w.new_game(s, 1), 1);
        w.forced_step = 1;
        VOK_Sim_Scope scope(w.sim_context());
        for (int k = 0; k < 5; ++k) {
            for (int p = 1; p <= 2; ++p) {
                VOK_Static_Object* u =
                    w.get_player(p)->make_object(44, p == 1 ? 8.5f : 23.5f, 12.5f + 1.5f * float(k), 0.0f);
                ASSERT_TRUE(u);
                ASSERT_TRUE(u->get_outline());
            }
            ASSERT_TRUE(
                w.get_player(1)->make_object(83, 15.5f + float(k % 2), 11.5f + 2.0f * float(k), 0.0f));
        }
    };
    // Every swordsman heads across to a point of the step's own choosing.
    auto order_all = [](Game_World& w, int step) {
        VOK_Sim_Scope scope(w.sim_context());
        for (int p = 1; p <= 2; ++p)
            for (VOK_Static_Object* o : w.get_player(p)->objects->entries)
                if (auto* u = dynamic_cast<VOK_Combat_Object*>(o);
                    u && u->master->id == 44 && u->state == 2) {
                    const bool east = ((u->id + step / 40) % 2) == 0;
                    u->order_move_to_point(east ? 24.5f : 7.5f, 10.5f + float((u->id * 5 + step) % 11), 0.0f,
                                           0.5f, 1, 1);
                }
    };
    Game_World unbroken;
    start(unbroken);
    if (HasFatalFailure()) return;
    std::vector<std::vector<std::string>> places, outlines;
    std::vector<std::vector<uint8_t>> saves;
    constexpr int last = 240;
    for (int step = 1; step <= last; ++step) {
        if (step % 40 == 2) order_all(unbroken, step);
        unbroken.update();
        places.push_back(unit_places(unbroken));
        outlines.push_back(grid_outlines(unbroken));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(unbroken.save_game_memory(&bytes));
        saves.push_back(std::move(bytes));
    }
    // Loaded after any step, the grid lists and marks its outlines as the saving game's: a unit
    // stopped after its own update in the step (by another's blow) is no longer moving.
    {
        Game_World loaded;
        ASSERT_TRUE(loaded.load_data_file(sample_data().c_str(), nullptr, nullptr));
        give_units_circles(loaded);
        for (int step = 1; step <= last; ++step) {
            const std::vector<uint8_t>& file = saves[static_cast<size_t>(step - 1)];
            ASSERT_TRUE(loaded.load_game_memory(file.data(), file.size())) << loaded.load_error();
            ASSERT_EQ(grid_outlines(loaded), outlines[static_cast<size_t>(step - 1)])
                << "loaded after step " << step;
        }
    }
    for (const int at : {41, 81, 121, 161}) {
        SCOPED_TRACE(at);
        Game_World loaded;
        ASSERT_TRUE(loaded.load_data_file(sample_data().c_str(), nullptr, nullptr));
        give_units_circles(loaded);
        const std::vector<uint8_t>& file = saves[static_cast<size_t>(at - 1)];
        ASSERT_TRUE(loaded.load_game_memory(file.data(), file.size())) << loaded.load_error();
        loaded.forced_step = 1;
        for (int step = at + 1; step <= last; ++step) {
            if (step % 40 == 2) order_all(loaded, step);
            loaded.update();
            ASSERT_EQ(unit_places(loaded), places[static_cast<size_t>(step - 1)])
                << "parted at step " << step;
        }
        std::vector<uint8_t> again;
        ASSERT_TRUE(loaded.save_game_memory(&again));
        EXPECT_EQ(inflate_raw(again, 0), inflate_raw(saves.back(), 0));
    }
    test_record("outline-units-saved-last", inflate_raw(saves.back(), 0));
}

} // namespace morak_world_game_tests

namespace morak_world_game_tests {

TEST(GameWorld, AnEmperorGameRaisesTheMonumentAtTheMapCentre) {
    Game_World w;
    w.setup.type = 5;
    w.setup.victory = 1;
    ASSERT_TRUE(w.start(2));
    EXPECT_EQ(w.victory_mode, 0);
    EXPECT_EQ(w.monument_count, 1);
    const VOK_Player* gaia = w.get_player(0);
    const VOK_Static_Object* monument = nullptr;
    for (const VOK_Static_Object* o : gaia->objects->entries)
        if (o->master && o->master->id == 826) monument = o;
    ASSERT_NE(monument, nullptr);
    // (32 + 1) x 0.5 on both axes.
    EXPECT_EQ(monument->x, 16.5f);
    EXPECT_EQ(monument->y, 16.5f);
    // The ground around it takes the monument's terrain where the data file has it; far from it the
    // map is as it was.
    const uint8_t ground = w.map->tile_at(2, 2)->terrain;
    const bool has_terrain = 40 < w.map->terrain_count && w.map->terrains[40].enabled;
    EXPECT_EQ(w.map->tile_at(16, 16)->terrain, has_terrain ? 40 : ground);
    EXPECT_EQ(w.map->tile_at(11, 11)->terrain, has_terrain ? 40 : ground);
    EXPECT_EQ(w.map->tile_at(21, 21)->terrain, ground);
}

TEST(GameWorld, TheSampleArcherHitsAWorkerFromTheEdgeOfItsRange) {
    // The archer stands 4.32 tiles from the worker, centre to centre (its range, measured edge to
    // edge), where a deployed archer stops. The sample units have no outline in the obstruction
    // grid, and its arrow lands a little beyond the worker: the last step, which came down through
    // the worker, hits it. The second case stands where a normal attack happens to bring the arrow
    // down on the worker. The first shot leaves in the first second.
    for (const float gap : {4.32f, 3.9f}) {
        SCOPED_TRACE(gap);
        Game_World w;
        ASSERT_TRUE(w.start(2));
        w.set_game_speed(1.0f);
        w.forced_step = 1;
        w.forced_step_length = 100;
        morak_give_visible_maps(w, true);
        w.get_player(1)->set_diplomacy_stance(2, 3);
        w.get_player(2)->set_diplomacy_stance(1, 3);
        auto* archer = dynamic_cast<VOK_Action_Object*>(w.get_player(1)->make_object(15, 10.5f, 16.5f, 0.0f));
        VOK_Static_Object* worker = w.get_player(2)->make_object(83, 10.5f + gap, 16.5f, 0.0f);
        ASSERT_TRUE(archer && worker);
        const int32_t worker_id = worker->id;
        const float full = worker->hit_points;
        w.update();
        archer->order_to(worker, worker->x, worker->y, worker->z, 0.0f);
        float lowest = full;
        for (int step = 0; step < 30; ++step) {
            w.update();
            const VOK_Static_Object* still = w.get_object(worker_id);
            lowest = still && still->state < 3 ? std::fmin(lowest, still->hit_points) : 0.0f;
        }
        EXPECT_LT(lowest, full) << "three seconds of shots never hurt the worker";
    }
}

} // namespace morak_world_game_tests
