// The nature player: first values, its light update, the saved block in games old and new. With
// TARNHOLT_PLAYER_RECORDS set to a folder, the nature block (nature.bin), the whole saved nature player
// (gaia.bin) and a statistics history with points, events and a running battle (history.bin) are
// written there through the save stream for tools/tests/player_blocks_checks.py.
#include "Game/world/morak_gaia.h"

#include "Engine/data/data_io.h"
#include "Engine/data/data_test_support.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/world/world_settings.h"
#include "Engine/world/world_test_support.h"
#include "Game/world/morak_player_history.h"
#include "Game/world/morak_world.h"
#include "Platform/file.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

namespace morak_gaia_tests {

// A blank-map game of two players from the seed.
std::unique_ptr<MORAK_World> new_game(uint32_t seed) {
    auto world = std::make_unique<MORAK_World>();
    world_test::fill_definitions(*world);
    VOK_World_Settings settings;
    settings.map_width = settings.map_height = 16;
    settings.player_count = 2;
    if (!world->new_blank_map_game(settings, seed)) return nullptr;
    return world;
}

MORAK_Gaia* nature(MORAK_World& world) {
    return dynamic_cast<MORAK_Gaia*>(world.get_player(0));
}

std::vector<uint8_t> block_of(const MORAK_Gaia& g) {
    return data_test::bytes_of([&](VOK_Data_Out& out) { g.save_nature_block(out); });
}

// Fills every saved member with a value of its own.
void fill(MORAK_Gaia& g) {
    g.elapsed_seconds = 12.5f;
    g.value_a = 7;
    for (int n = 0; n < MORAK_Gaia::group_count; ++n) {
        g.groups[n].factor = 0.25f * static_cast<float>(n + 1);
        g.groups[n].count = 10 + n;
        g.groups[n].limit = 200 + n;
    }
    g.value_b = -3;
    g.value_c = 999;
    g.timer = 1500000;
    g.value_d = 41.5f;
    for (int n = 0; n < MORAK_Gaia::table_size; ++n) {
        g.table_e[n] = static_cast<float>(n);
        g.table_f[n] = -static_cast<float>(n) - 0.5f;
    }
    g.value_g = 5;
    for (int n = 0; n < 40; ++n)
        g.block_h[n] = static_cast<uint8_t>(n + 1), g.block_m[n] = static_cast<uint8_t>(200 - n);
    g.value_i = 17;
    g.value_j = -17;
    for (int n = 0; n < 200; ++n)
        g.block_k[n] = static_cast<uint8_t>(n * 7);
    g.value_l = 33;
    g.flag_byte = 9;
}

// Writes through the save stream into the records folder, when the outside check asked for it.
void write_record(const char* name, const std::function<void(VOK_Data_Out&)>& save) {
    const char* folder = std::getenv("TARNHOLT_PLAYER_RECORDS");
    if (!folder) return;
    const std::string path = std::string(folder) + "/" + name;
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create(path.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    ASSERT_GE(fd, 0) << path;
    VOK_Stream_Out out(fd);
    save(out);
    ASSERT_EQ(VOK_Save_Stream::close(fd), 0);
    ASSERT_EQ(VOK_Save_Stream::write_error, 0);
}

} // namespace morak_gaia_tests

using namespace morak_gaia_tests;

TEST(MorakGaia, NewGameValuesTimerFromTheSharedSequenceAndALightUpdate) {
    auto world = new_game(7);
    ASSERT_NE(world, nullptr);
    MORAK_Gaia* g = nature(*world);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type_code, 2);
    EXPECT_EQ(g->value_a, 59);
    EXPECT_EQ(g->value_c, 1000);
    EXPECT_EQ(g->value_i, -1);
    EXPECT_EQ(g->value_l, -1);
    EXPECT_EQ(g->value_d, 40.0f);
    EXPECT_EQ(g->table_e[8], -1.0f);
    EXPECT_EQ(g->table_f[0], -1.0f);
    EXPECT_EQ(g->groups[4].factor, 1.0f);
    EXPECT_EQ(g->groups[4].limit, 100);
    EXPECT_GE(g->timer, 1320000);
    EXPECT_LE(g->timer, 1680000);
    EXPECT_EQ(g->timer % 1000, 0);

    // The timer is the draw the constructor makes after the player's construction steps (one number
    // kept and the generator set to it, then the reserved value's number).
    VOK_Random::set_state(1234);
    VOK_Random::set_state(static_cast<uint32_t>(VOK_Random::next()));
    VOK_Random::next();
    const int r = VOK_Random::next();
    VOK_Random::set_state(1234);
    MORAK_Gaia made(world.get(), world->civilizations[0].get(), 0, "GAIA", 0, false);
    EXPECT_EQ(made.timer, 1320000 + (r * 360 / 32767) * 1000);
    // Two games of one seed give the nature player one timer; another seed another here.
    auto twin = new_game(7);
    auto other = new_game(8);
    EXPECT_EQ(nature(*twin)->timer, g->timer);
    EXPECT_NE(nature(*other)->timer, g->timer);

    // After a new game every group holds factor 0 and limit 0.
    g->after_new_game();
    for (const auto& group : g->groups) {
        EXPECT_EQ(group.factor, 0.0f);
        EXPECT_EQ(group.limit, 0);
        EXPECT_EQ(group.count, 0);
    }

    // Its update sums the ticks' seconds; with no object at all it never loses.
    ASSERT_EQ(g->objects ? g->objects->count() : 0, 0);
    world->tick_seconds = 0.25f;
    for (int i = 0; i < 8; ++i)
        g->update();
    EXPECT_EQ(g->elapsed_seconds, 2.0f);
    EXPECT_EQ(g->game_status, 0);
}

TEST(MorakGaia, SavedGamesKeepEveryMemberAndOlderGamesStillLoad) {
    auto world = new_game(3);
    ASSERT_NE(world, nullptr);
    MORAK_Gaia* g = nature(*world);
    fill(*g);
    const auto block = block_of(*g);
    ASSERT_EQ(block.size(), static_cast<size_t>(MORAK_Gaia::block_bytes));

    std::vector<uint8_t> file;
    ASSERT_EQ(world->save_game_memory(&file), 1);
    MORAK_World back;
    world_test::fill_definitions(back);
    ASSERT_EQ(back.load_game_memory(file.data(), file.size()), 1) << back.load_error();
    MORAK_Gaia* loaded = nature(back);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(block_of(*loaded), block);
    EXPECT_EQ(loaded->elapsed_seconds, 12.5f);
    EXPECT_EQ(loaded->flag_byte, 0); // not saved
    EXPECT_EQ(loaded->type_code, 2);
    EXPECT_EQ(data_test::bytes_of([&](VOK_Data_Out& out) { loaded->save(out); }),
              data_test::bytes_of([&](VOK_Data_Out& out) { g->save(out); }));

    write_record("nature.bin", [&](VOK_Data_Out& out) { g->save_nature_block(out); });
    write_record("gaia.bin", [&](VOK_Data_Out& out) { g->save(out); });

    // A game saved while the nature player was the engine's: type byte 0 and no nature block.
    auto old = new_game(3);
    old->players[0] = std::make_unique<VOK_Player>(old.get(), old->civilizations[0].get(), 0, "GAIA", 0, true);
    std::vector<uint8_t> old_file;
    ASSERT_EQ(old->save_game_memory(&old_file), 1);
    MORAK_World from_old;
    world_test::fill_definitions(from_old);
    ASSERT_EQ(from_old.load_game_memory(old_file.data(), old_file.size()), 1) << from_old.load_error();
    // Its nature player stays the engine's, and saves as it did.
    ASSERT_NE(from_old.get_player(0), nullptr);
    EXPECT_EQ(nature(from_old), nullptr);
    std::vector<uint8_t> old_again;
    ASSERT_EQ(from_old.save_game_memory(&old_again), 1);
    // Every player writes the block it read (the compressed file's size also follows the world's
    // value drawn at saving).
    for (int n = 0; n < old->player_count(); ++n)
        EXPECT_EQ(data_test::bytes_of([&](VOK_Data_Out& out) { from_old.get_player(n)->save(out); }),
                  data_test::bytes_of([&](VOK_Data_Out& out) { old->get_player(n)->save(out); }))
            << n;
    // It loads again with the engine's nature player.
    MORAK_World again;
    world_test::fill_definitions(again);
    ASSERT_EQ(again.load_game_memory(old_again.data(), old_again.size()), 1) << again.load_error();
    ASSERT_NE(again.get_player(0), nullptr);
    EXPECT_EQ(nature(again), nullptr);
}

TEST(MorakGaia, BadNatureBlocksAreRefusedAndLeaveThePlayerAsItWas) {
    auto world = new_game(3);
    ASSERT_NE(world, nullptr);
    MORAK_Gaia* g = nature(*world);
    fill(*g);
    const auto block = block_of(*g);
    MORAK_Gaia target(world.get(), world->civilizations[0].get(), 0, "GAIA", 0, false);
    const auto before = block_of(target);
    for (size_t n = 0; n < block.size(); ++n) {
        Byte_Reader r(block.data(), n);
        VOK_Memory_In in(r);
        EXPECT_FALSE(target.load_nature_block(in)) << n;
    }
    // Each float field made not finite: elapsed seconds, a factor, value D, tables E and F.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (size_t at : {size_t(0), size_t(8 + 12 * 2), size_t(8 + 60 + 12), size_t(8 + 60 + 16), size_t(8 + 60 + 16 + 36)}) {
        for (float bad : {nan, inf, -inf}) {
            auto copy = block;
            std::memcpy(&copy[at], &bad, 4);
            Byte_Reader r(copy.data(), copy.size());
            VOK_Memory_In in(r);
            EXPECT_FALSE(target.load_nature_block(in)) << at;
            EXPECT_FALSE(in.message().empty()) << at;
        }
    }
    EXPECT_EQ(block_of(target), before);
    Byte_Reader r(block.data(), block.size());
    VOK_Memory_In in(r);
    ASSERT_TRUE(target.load_nature_block(in));
    EXPECT_EQ(block_of(target), block);
}

TEST(MorakGaia, WritesTheHistoryBlockForTheOutsideCheck) {
    // A history with points, three kinds of event and a battle still running when it is saved.
    MORAK_World world;
    world.data_settings[0] = 1;
    VOK_Player player(&world, 2, 0);
    player.attributes.assign(200, 0.0f);
    MORAK_Player_History h(&player);
    for (int k = 0; k < 8; ++k)
        player.attributes[static_cast<size_t>(110 + k)] = static_cast<float>(k);
    player.attributes[164] = 40;
    player.attributes[37] = 12;
    player.attributes[40] = 3;
    h.sample();
    world.world_time = 25000;
    h.add_event(MORAK_Player_History::event_age_2, 0.0f, 0.0f, 0);
    h.add_event(MORAK_Player_History::event_hall_built, 2.0f, 0.0f, 1);
    player.attributes[170] = 10;
    h.sample();
    h.add_event(MORAK_Player_History::event_battle, 3.0f, 0.5f, 0);
    ASSERT_TRUE(h.battle_running());
    write_record("history.bin", [&](VOK_Data_Out& out) { h.save(out); });
    const auto bytes = data_test::bytes_of([&](VOK_Data_Out& out) { h.save(out); });
    EXPECT_EQ(bytes.size(), 1u + 12 + 1 + 4 * 2 + 4 + 21 * 3 + 14 * 4 + 12 + 16 + 32 + 16 + 32 + 16 + 1);
}
