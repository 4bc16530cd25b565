// Two worlds of the sample data in one process never see each other's state: each steps, searches
// routes (grid, outline and tile searches, shared paths counted by move nodes), draws outside its
// update and saves exactly as it does alone, whether the other runs beside it, is a lockstep peer of
// it, is a saved game being loaded next to it or runs on another thread. Riders that move through
// their unit AIs' orders, with their outlines, query lists and blasts, do the same on two threads.
#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/foundation/sim_context.h"
#include "Engine/map/map.h"
#include "Engine/map/move_node.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/path_finder.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_world.h"
#include "Platform/file.h"
#include "Platform/testing/test_files.h"
#include "tools/tools_test_support.h"
#include "tools/world_run_units.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace two_worlds_tests {

namespace {

using tools_test::sample_data;

namespace fs = std::filesystem;

std::string scratch(const std::string& name) {
    const fs::path dir = fs::current_path() / "two-worlds";
    fs::create_directories(dir);
    return (dir / name).string();
}

// The game's world with the game's civilizations, as the tools make it.
struct Sample_World : MORAK_World {
    Sample_World() {
        civilization_stream_maker = morak_make_civilization_stream;
        civilization_text_maker = morak_make_civilization_text;
    }
};

// A unit that can walk (the engine's objects stand still until the moving level exists).
struct Walker : VOK_Static_Object {
    using VOK_Static_Object::VOK_Static_Object;
    float max_speed() const override { return 1.0f; }
};

// One game on a blank map: per player a walker, a row of walkers as a wall with a gap, fixed steps.
// Every 50 steps each walker asks its world for routes; each grid route becomes a shared path that a
// move node of the walker holds. The log takes the world-run line every 100 steps and every answer.
class Game {
  public:
    Game(uint32_t seed, int players) {
        if (!world.load_data_file(sample_data().c_str(), nullptr, nullptr)) {
            error = world.data_file_error();
            return;
        }
        world.set_game_speed(1.0f);
        if (!world.new_blank_map_game(players, 64, 64, seed, world.civilization_count() > 1 ? 1 : 0)) {
            error = "no blank map game";
            return;
        }
        world.forced_step = 1;
        world.forced_step_length = 100;
        for (int i = 1; i <= players; ++i) {
            VOK_Player* p = world.get_player(i);
            VOK_Master_Static_Object* type = p->get_master_type(83);
            if (!type) {
                error = "the sample data has no walker";
                return;
            }
            // Set up from its type, the walker enters its owner's list, which owns it from then on.
            walkers.push_back(new Walker(type, p, 4.5f, 10.5f + 8.0f * i, 0.0f, 1));
            chains.emplace_back();
        }
        for (int y = 2; y < 60; ++y)
            if (y != 33) world.get_player(1)->make_object(83, 30.5f, y + 0.5f, 0.0f);
    }
    ~Game() {
        // The nodes give their paths back while the world still holds them.
        chains.clear();
    }

    void step() {
        ++steps;
        world.update();
        if (steps % 100 == 0) {
            int32_t t1 = 0, t2 = 0, t3 = 0;
            world.sum_player_totals(&t1, &t2, &t3);
            log += std::to_string(steps) + " " + std::to_string(world.world_time) + " " +
                   std::to_string(world.random_seed) + " " + std::to_string(t1) + " " + std::to_string(t2) + " " +
                   std::to_string(t3) + "\n";
        }
        if (steps % 50 == 0) search();
    }

    // Draws outside the update, as scenario set-up and editors make them: units with random facings,
    // then a terrain edit that scatters objects at random points. The log takes the generator's state
    // after them (the saved records take the facings and points).
    void place_outside_update(int type, int round) {
        VOK_Player* p = world.get_player(1);
        const uint32_t before = world.sim_context().random_state;
        for (int k = 0; k < 4; ++k)
            p->make_object(type, 50.5f + float(k), 6.5f + 2.0f * float(round), 0.0f);
        VOK_Terrain_Type& t = world.map->terrains[0];
        t.object_count = 1;
        t.object_types[0] = static_cast<int16_t>(type);
        t.object_amounts[0] = 1500;
        t.object_placement[0] = 0;
        world.map->place_terrain_objects(p, &world, 44 + round, 52, 0);
        t.object_count = 0;
        const uint32_t after = world.sim_context().random_state;
        log += "placed " + std::to_string(after) + (after == before ? " without a draw" : "") + "\n";
    }

    // Players with their objects, the path ring and the walkers' move chains, through the stream.
    std::vector<uint8_t> save(const std::string& name) const {
        // Saving for this world: the stream's flags are its own.
        VOK_Sim_Scope scope(world.sim_context());
        const std::string path = scratch(name);
        VOK_Save_Stream::write_error = 0;
        const int fd = VOK_Save_Stream::create(path.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
        if (fd < 0) return {};
        VOK_Stream_Out out(fd);
        for (int i = 0; i < world.player_count(); ++i) {
            world.get_player(i)->save(out);
            world.get_player(i)->objects->save(out);
        }
        save_routes(fd);
        if (VOK_Save_Stream::close(fd) != 0 || VOK_Save_Stream::write_error) return {};
        return test_file_bytes(path);
    }
    void save_routes(int fd) const {
        world.save_paths(fd);
        for (const auto& c : chains)
            VOK_Move_Node::save_chain(fd, c.get());
    }

    Sample_World world;
    std::string error;
    std::string log;
    int steps = 0;

  private:
    void search() {
        const int phase = steps / 50;
        for (size_t i = 0; i < walkers.size(); ++i) {
            VOK_Static_Object* u = walkers[i];
            const int gx = 40 + (phase * 7 + static_cast<int>(i) * 3) % 20;
            const int gy = 5 + (phase * 11 + static_cast<int>(i) * 5) % 50;
            VOK_Waypoint_List* route = world.create_path();
            float length = 0.0f;
            const int found = world.path_finder().find_path(static_cast<int32_t>(u->x), static_cast<int32_t>(u->y),
                                                            gx, gy, u, 0.0f, -1, &length, -1, -1, route, 0);
            log += "grid " + std::to_string(found) + " " + std::to_string(length) + " " +
                   std::to_string(route->point_count()) + " " + std::to_string(world.path_finder().expanded_count());
            for (int32_t k = 0; k < route->point_count(); ++k)
                log += " " + std::to_string(route->get_point(k).x) + "," + std::to_string(route->get_point(k).y);
            // The walker's order holds the route; the one it replaces gives its path back to the ring.
            auto node = std::make_unique<VOK_Move_Node>(world.path_ring());
            node->set_path(route);
            chains[i] = std::move(node);
            // Short routes go round the walkers' outlines; long ones ask the tile search first.
            const XYZPoint from{u->x, 0.0f, u->y};
            const XYZPoint near{27.5f, 0.0f, u->y + 2.0f}, far{static_cast<float>(gx) + 0.5f, 0.0f,
                                                                static_cast<float>(gy) + 0.5f};
            float short_length = 0.0f, long_length = 0.0f;
            const int short_found =
                world.path_finder().can_path(u, -1, from, near, 0.0f, &short_length, -1, -1, 1, 0, 0);
            const int long_found =
                world.path_finder().can_path(u, -1, from, far, 0.0f, &long_length, -1, -1, 1, 0, 0);
            log += " | " + std::to_string(short_found) + " " + std::to_string(short_length) + " " +
                   std::to_string(long_found) + " " + std::to_string(long_length) + " ring " +
                   std::to_string(world.path_count()) + " serial " + std::to_string(chains[i]->serial) + "\n";
        }
    }

    std::vector<VOK_Static_Object*> walkers;
    std::vector<std::unique_ptr<VOK_Move_Node>> chains;
};

struct Outcome {
    std::string log;
    std::vector<uint8_t> saved;
};

// A type of the player's whose units face a random way when placed (the walker when none does).
int facing_type(const VOK_Player* p) {
    for (int i = 0; i < 1000; ++i) {
        const VOK_Master_Static_Object* m = p->get_master_type(i);
        if (m && m->standing_sprite && (m->standing_sprite->flags & 4) && m->standing_sprite->angle_count > 1)
            return i;
    }
    return 83;
}

// Four rounds of placing outside the update, each followed by 50 steps.
void placing_round(Game& g, int round) {
    g.place_outside_update(facing_type(g.world.get_player(1)), round);
}
Outcome placing_alone(uint32_t seed, int players, const std::string& name) {
    Game g(seed, players);
    EXPECT_EQ(g.error, "");
    for (int r = 0; r < 4; ++r) {
        placing_round(g, r);
        for (int i = 0; i < 50; ++i)
            g.step();
    }
    return {g.log, g.save(name)};
}

Outcome alone(uint32_t seed, int players, int steps, const std::string& name) {
    Game g(seed, players);
    EXPECT_EQ(g.error, "");
    for (int i = 0; i < steps; ++i)
        g.step();
    return {g.log, g.save(name)};
}

// Riders with outlines on a blank map, each under a unit AI that orders it to wander (order 710), as
// world-run's units: the outline searches, the lists their queries fill and the collisions on the
// way all run for the world that steps. The log takes world-run's line every 100 steps and a digest
// of every rider's id, position and facing every 10. Worlds that run at once wait for each other
// before the first step (started counts them in), so that their steps overlap.
std::string riders_alone(uint32_t seed, int players, int steps, std::atomic<int>* started = nullptr,
                         int together = 0) {
    Sample_World world;
    if (!world.load_data_file(sample_data().c_str(), nullptr, nullptr))
        return "no data: " + world.data_file_error();
    world.set_game_speed(1.0f);
    if (!world.new_blank_map_game(players, 48, 48, seed, world.civilization_count() > 1 ? 1 : 0))
        return "no blank map game";
    world.forced_step = 1;
    world.forced_step_length = 100;
    World_Run_Units_Options o;
    o.units = 20;
    o.unit_type = 89;
    o.wander = true;
    o.unit_ai = true;
    o.size = 48;
    World_Run_Units units(world, o, seed);
    // The orders between the steps are the world's, as in world-run.
    VOK_Sim_Scope scope(world.sim_context());
    std::string error;
    if (!units.place(error)) return error;
    if (started) {
        started->fetch_add(1);
        while (started->load() < together)
            std::this_thread::yield();
    }
    std::string log;
    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    if (!out) return "no stream";
    for (long long step = 1; step <= steps; ++step) {
        units.before_step(step);
        world.update();
        if (step % 10 == 0) units.digest_line(out, "riders", step);
        if (step % 100 == 0) {
            int32_t t1 = 0, t2 = 0, t3 = 0;
            world.sum_player_totals(&t1, &t2, &t3);
            std::fprintf(out, "%lld %u %d %d %d %d\n", step, world.world_time, world.random_seed, t1, t2, t3);
        }
    }
    std::fclose(out);
    log.assign(text, length);
    std::free(text);
    return log;
}

} // namespace

TEST(TwoWorlds, RidersUnderUnitAIsOnTwoThreadsMoveAsEachAlone) {
    if (!fs::exists(sample_data())) GTEST_SKIP() << "no sample data at " << sample_data();
    const std::string a = riders_alone(13, 4, 300);
    const std::string b = riders_alone(29, 3, 300);
    ASSERT_NE(a.find("riders 300"), std::string::npos) << a;
    ASSERT_NE(b.find("riders 300"), std::string::npos) << b;
    EXPECT_NE(a, b);
    // Each round both worlds make and step their riders at once, one on each thread.
    for (int round = 0; round < 4; ++round) {
        std::string got_a, got_b;
        std::atomic<int> started{0};
        std::thread ta([&] { got_a = riders_alone(13, 4, 300, &started, 2); });
        std::thread tb([&] { got_b = riders_alone(29, 3, 300, &started, 2); });
        ta.join();
        tb.join();
        EXPECT_EQ(got_a, a) << "round " << round;
        EXPECT_EQ(got_b, b) << "round " << round;
    }
}

TEST(TwoWorlds, SideBySideEachGivesWhatItGivesAlone) {
    if (!fs::exists(sample_data())) GTEST_SKIP() << "no sample data at " << sample_data();
    const Outcome a = alone(7, 3, 600, "a.sav");
    const Outcome b = alone(11, 2, 600, "b.sav");
    ASSERT_FALSE(a.saved.empty());
    ASSERT_FALSE(b.saved.empty());
    ASSERT_NE(a.log.find("grid 1 "), std::string::npos) << a.log; // the routes really go somewhere
    EXPECT_NE(a.log, b.log);

    // Interleaved, one world a step ahead of the other and at another pace.
    Game ga(7, 3), gb(11, 2);
    ASSERT_EQ(ga.error, "");
    ASSERT_EQ(gb.error, "");
    for (int i = 0; i < 600; ++i) {
        ga.step();
        if (i % 3 != 2) gb.step();
    }
    while (gb.steps < 600)
        gb.step();
    EXPECT_EQ(ga.log, a.log);
    EXPECT_EQ(gb.log, b.log);
    EXPECT_EQ(gb.save("b2.sav"), b.saved);
    EXPECT_EQ(ga.save("a2.sav"), a.saved);
}

TEST(TwoWorlds, LockstepPeersInOneProcessAgree) {
    if (!fs::exists(sample_data())) GTEST_SKIP() << "no sample data at " << sample_data();
    const Outcome a = alone(5, 4, 400, "peer.sav");
    Game one(5, 4), two(5, 4);
    ASSERT_EQ(one.error, "");
    for (int i = 0; i < 400; ++i) {
        one.step();
        two.step();
    }
    EXPECT_EQ(one.log, a.log);
    EXPECT_EQ(two.log, a.log);
    EXPECT_EQ(one.save("peer1.sav"), a.saved);
    EXPECT_EQ(two.save("peer2.sav"), a.saved);
}

TEST(TwoWorlds, SavedRoutesLoadBesideARunningGame) {
    if (!fs::exists(sample_data())) GTEST_SKIP() << "no sample data at " << sample_data();
    const Outcome b = alone(11, 2, 600, "run.sav");

    // A game's shared paths and move chains, saved.
    Game saved_game(7, 3);
    ASSERT_EQ(saved_game.error, "");
    for (int i = 0; i < 300; ++i)
        saved_game.step();
    const std::string routes = scratch("routes.sav");
    VOK_Save_Stream::write_error = 0;
    int fd = VOK_Save_Stream::create(routes.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    ASSERT_GE(fd, 0);
    saved_game.save_routes(fd);
    ASSERT_EQ(VOK_Save_Stream::close(fd), 0);
    const std::vector<uint8_t> routes_bytes = test_file_bytes(routes);

    // The running game goes halfway, the saved one loads into a world of its own, then both go on.
    Game running(11, 2);
    ASSERT_EQ(running.error, "");
    for (int i = 0; i < 300; ++i)
        running.step();
    Sample_World loaded;
    ASSERT_TRUE(loaded.load_data_file(sample_data().c_str(), nullptr, nullptr));
    ASSERT_TRUE(loaded.new_blank_map_game(3, 64, 64, 7, 1));
    loaded.game_state = 2; // loading: references stay as saved
    std::vector<std::unique_ptr<VOK_Move_Node>> chains;
    {
        // Loading for that world: the stream's flags are its own.
        VOK_Sim_Scope for_loaded(loaded.sim_context());
        fd = VOK_Save_Stream::open(routes.c_str(), plat_o_rdonly);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(loaded.load_paths(fd), 1);
        for (int i = 0; i < 3; ++i) {
            int ok = 0;
            chains.emplace_back(VOK_Move_Node::load_chain(fd, loaded.path_ring(), &ok));
            ASSERT_EQ(ok, 1);
        }
        // One read too many: the loaded world's flag, not the running one's.
        uint8_t extra[4];
        VOK_Save_Stream::read(fd, extra, sizeof extra);
        VOK_Save_Stream::close(fd);
        EXPECT_EQ(VOK_Save_Stream::read_error, 1);
    }
    EXPECT_EQ(running.world.sim_context().read_error, 0);
    EXPECT_EQ(VOK_Save_Stream::read_error, 0);
    // The loaded world's serials go on from its own counter, whatever the running one handed out.
    EXPECT_EQ(VOK_Move_Node(loaded.path_ring()).serial, 0);
    for (int i = 0; i < 300; ++i)
        running.step();
    EXPECT_EQ(running.log, b.log);
    EXPECT_EQ(running.save("run2.sav"), b.saved);

    // Saved again, the loaded paths and chains give the same bytes.
    const std::string again = scratch("routes2.sav");
    fd = VOK_Save_Stream::create(again.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    ASSERT_GE(fd, 0);
    loaded.save_paths(fd);
    for (const auto& c : chains)
        VOK_Move_Node::save_chain(fd, c.get());
    ASSERT_EQ(VOK_Save_Stream::close(fd), 0);
    EXPECT_EQ(test_file_bytes(again), routes_bytes);
    chains.clear();
}

TEST(TwoWorlds, DrawsOutsideTheUpdateStayWithTheirWorld) {
    if (!fs::exists(sample_data())) GTEST_SKIP() << "no sample data at " << sample_data();
    const Outcome a = placing_alone(7, 3, "place-a.sav");
    const Outcome b = placing_alone(11, 2, "place-b.sav");
    ASSERT_FALSE(a.saved.empty());
    ASSERT_EQ(a.log.find("without a draw"), std::string::npos) << a.log;

    // Each world places while the other has drawn since its last update; a tool's own draws between
    // them go to a generator of its own.
    Game ga(7, 3), gb(11, 2);
    ASSERT_EQ(ga.error, "");
    ASSERT_EQ(gb.error, "");
    VOK_Sim_Context tool;
    for (int r = 0; r < 4; ++r) {
        placing_round(ga, r);
        {
            VOK_Sim_Scope in_tool(tool);
            VOK_Random::next();
        }
        placing_round(gb, r);
        for (int i = 0; i < 50; ++i) {
            gb.step();
            ga.step();
        }
    }
    EXPECT_EQ(ga.log, a.log);
    EXPECT_EQ(gb.log, b.log);
    EXPECT_EQ(ga.save("place-a2.sav"), a.saved);
    EXPECT_EQ(gb.save("place-b2.sav"), b.saved);
}

TEST(TwoWorlds, EachWorldKeepsItsRandomValueAndStreamFlags) {
    if (!fs::exists(sample_data())) GTEST_SKIP() << "no sample data at " << sample_data();
    Game ga(7, 3), gb(11, 2);
    ASSERT_EQ(ga.error, "");
    ASSERT_EQ(gb.error, "");
    ga.step();
    gb.step();
    // Sound groups read the value of the world that is working.
    EXPECT_EQ(ga.world.sim_context().current_random_value, ga.world.random_seed & 0x7FFF);
    EXPECT_EQ(gb.world.sim_context().current_random_value, gb.world.random_seed & 0x7FFF);
    ASSERT_NE(ga.world.random_seed, gb.world.random_seed);
    {
        VOK_Sim_Scope in_a(ga.world.sim_context());
        EXPECT_EQ(VOK_Game_World::get_current_random_value(), ga.world.random_seed & 0x7FFF);
    }
    const std::vector<uint8_t> before = gb.save("flags-b.sav");
    ASSERT_FALSE(before.empty());

    // A damaged data file fails in a world of its own; the flags of the others stay clear.
    std::vector<uint8_t> data = test_file_bytes(sample_data());
    data.resize(data.size() / 2);
    Sample_World broken;
    EXPECT_EQ(broken.load_data_memory(data.data(), static_cast<int>(data.size()), nullptr, nullptr), 0);
    EXPECT_EQ(broken.sim_context().read_error, 1);
    EXPECT_EQ(ga.world.sim_context().read_error, 0);
    EXPECT_EQ(gb.world.sim_context().read_error, 0);
    EXPECT_EQ(VOK_Save_Stream::read_error, 0);
    // A write that fails for one world leaves the other's save whole.
    {
        VOK_Sim_Scope in_broken(broken.sim_context());
        VOK_Save_Stream::write_error = 0;
        const int fd = VOK_Save_Stream::open_memory(data.data(), 8);
        VOK_Save_Stream::write(fd, "x", 1);
        VOK_Save_Stream::close(fd);
        EXPECT_EQ(VOK_Save_Stream::write_error, 1);
    }
    EXPECT_EQ(gb.world.sim_context().write_error, 0);
    EXPECT_EQ(gb.save("flags-b2.sav"), before);
}

TEST(TwoWorlds, TwoThreadsStepAtOnceAsEachAlone) {
    if (!fs::exists(sample_data())) GTEST_SKIP() << "no sample data at " << sample_data();
    const Outcome a = placing_alone(7, 3, "thread-a.sav");
    const Outcome b = placing_alone(11, 2, "thread-b.sav");
    Outcome got_a, got_b;
    // Each thread makes, places, steps and saves its own world.
    std::thread ta([&] { got_a = placing_alone(7, 3, "thread-a2.sav"); });
    std::thread tb([&] { got_b = placing_alone(11, 2, "thread-b2.sav"); });
    ta.join();
    tb.join();
    EXPECT_EQ(got_a.log, a.log);
    EXPECT_EQ(got_b.log, b.log);
    EXPECT_EQ(got_a.saved, a.saved);
    EXPECT_EQ(got_b.saved, b.saved);
}

} // namespace two_worlds_tests
