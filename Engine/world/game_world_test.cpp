#include "Engine/world/game_world.h"

#include "Engine/foundation/random.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/passability_map.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/objects/particle_system.h"
#include "Engine/world/scenario.h"
#include "Engine/world/victory_conditions.h"
#include "Engine/world/world_test_support.h"
#include "Platform/clock.h"
#include "Platform/file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace game_world_tests {

using namespace world_test;

namespace {

std::vector<uint8_t> read_file(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void write_file(const char* path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A world of the test definitions with count players on a 20 x 20 map.
std::unique_ptr<VOK_Game_World> blank_world(int count) {
    auto w = std::make_unique<VOK_Game_World>();
    fill_definitions(*w);
    EXPECT_TRUE(w->new_blank_map_game(count, 20, 20, 5, 1));
    return w;
}

uint32_t g_now = 1000;
uint32_t test_clock() {
    return g_now;
}

} // namespace

TEST(World, ObjectIdTables) {
    VOK_Game_World w;
    VOK_Static_Object a(nullptr, nullptr, 0, 0, 0, 1), b(nullptr, nullptr, 0, 0, 0, 1);
    EXPECT_EQ(w.get_object(-1), nullptr);
    EXPECT_EQ(w.get_object(10000), nullptr);
    EXPECT_EQ(w.get_object(INT32_MIN), nullptr);
    a.id = 9999;
    ASSERT_EQ(w.add_object(&a), 1);
    EXPECT_EQ(w.get_object(9999), &a);
    a.id = 10000; // doubles the table
    w.add_object(&a);
    EXPECT_EQ(w.objects.size(), 20000u);
    // A far-off id (twice the capacity or more) is kept aside, not by growing the table to it: one
    // crafted id near 2^24 once made each table allocate about 150 MB.
    b.id = 40000;
    ASSERT_EQ(w.add_object(&b), 1);
    EXPECT_EQ(w.objects.size(), 20000u);
    EXPECT_EQ(w.get_object(40000), &b);
    EXPECT_EQ(w.remove_object(40000), 1);
    EXPECT_EQ(w.get_object(40000), nullptr);
    EXPECT_EQ(w.remove_object(1000000), 0);
    VOK_Static_Object far(nullptr, nullptr, 0, 0, 0, 1), far_temp(nullptr, nullptr, 0, 0, 0, 1);
    far.id = VOK_Game_World::max_object_id - 1;
    far_temp.id = -(VOK_Game_World::max_object_id - 1);
    ASSERT_EQ(w.add_object(&far), 1);
    ASSERT_EQ(w.add_object(&far_temp), 1);
    EXPECT_EQ(w.objects.size(), 20000u);
    EXPECT_EQ(w.temp_table.size(), 1000u);
    EXPECT_EQ(w.get_object(far.id), &far);
    EXPECT_EQ(w.get_object(far_temp.id), &far_temp);
    // A table that grows over a far id takes it in.
    b.id = 35000;
    ASSERT_EQ(w.add_object(&b), 1);
    a.id = 20000; // doubles to 40000
    ASSERT_EQ(w.add_object(&a), 1);
    EXPECT_EQ(w.objects.size(), 40000u);
    EXPECT_EQ(w.objects[35000], &b);
    EXPECT_EQ(w.get_object(35000), &b);
    for (int32_t id : {35000, 20000, 10000, 9999, far.id, far_temp.id})
        w.remove_object(id);

    // Ids fill the lowest free slot at or above the cursor, past the table too.
    EXPECT_EQ(w.get_next_object_id(), 0);
    EXPECT_EQ(w.get_next_object_id(), 1);
    a.id = 1000000;
    ASSERT_EQ(w.add_object(&a), 1); // kept aside
    w.next_object_id = 999999;
    EXPECT_EQ(w.get_next_object_id(), 999999);
    EXPECT_EQ(w.get_next_object_id(), 1000001);
    w.remove_object(1000000);
    EXPECT_EQ(w.get_next_temp_object_id(), -2);
    EXPECT_EQ(w.get_next_temp_object_id(), -3);
    w.set_forced_id(-50);
    EXPECT_EQ(w.get_next_temp_object_id(), -50);
    EXPECT_EQ(w.get_next_object_id(), -50);
    w.clear_forced_id();
    EXPECT_EQ(w.get_next_temp_object_id(), -51);
}

TEST(World, ForcedIdDisplacesTheHolder) {
    auto type = make_type(4, 1, "Hut");
    auto w = blank_world(1);
    VOK_Player* p = w->get_player(1);
    VOK_Static_Object* old = add_object(*w, p, type.get(), 1, 1);
    ASSERT_EQ(old->id, 0);
    auto* loaded = new VOK_Static_Object(type.get(), p, 2, 2, 0, 0); // as the loader makes it
    w->set_forced_id(0);
    loaded->id = w->get_next_object_id();
    p->objects->add(loaded);
    w->add_object(loaded);
    EXPECT_EQ(w->get_object(0), loaded);
    EXPECT_EQ(w->forced_id_flag, 0);
    EXPECT_NE(old->id, 0);
    EXPECT_EQ(w->get_object(old->id), old);
}

TEST(World, RecyclePathsAndFormations) {
    VOK_Game_World w;
    auto* a = new VOK_Static_Object(nullptr, nullptr, 0, 0, 0, 1);
    auto* b = new VOK_Static_Object(nullptr, nullptr, 0, 0, 0, 1);
    w.recycle_object(30, a);
    w.recycle_object(30, b);
    VOK_Static_Object stray(nullptr, nullptr, 0, 0, 0, 1);
    w.recycle_object(35, &stray); // not a type code: not parked
    EXPECT_EQ(w.reuse_object(30), b);
    EXPECT_EQ(w.reuse_object(30), a);
    EXPECT_EQ(w.reuse_object(30), nullptr);
    EXPECT_EQ(w.reuse_object(35), nullptr);
    delete a;
    delete b;
    // One pool per type code: each gives back only its own.
    const int codes[] = {10, 20, 25, 30, 40, 50, 60};
    VOK_Static_Object* parked[7];
    for (int i = 0; i < 7; ++i) {
        parked[i] = new VOK_Static_Object(nullptr, nullptr, 0, 0, 0, 1);
        w.recycle_object(codes[i], parked[i]);
    }
    for (int i = 6; i >= 0; --i) {
        EXPECT_EQ(w.pooled_count(codes[i]), 1) << codes[i];
        EXPECT_EQ(w.reuse_object(codes[i]), parked[i]) << codes[i];
        EXPECT_EQ(w.pooled_count(codes[i]), 0) << codes[i];
        delete parked[i];
    }

    VOK_Waypoint_List* p1 = w.create_path();
    VOK_Waypoint_List* p2 = w.create_path();
    EXPECT_EQ(p1->id(), 1);
    EXPECT_EQ(w.find_path(2), p2);
    EXPECT_EQ(w.find_path(-1), nullptr);
    EXPECT_EQ(w.delete_path_by_id(0), 0);
    EXPECT_EQ(w.delete_path_by_id(1), 1);
    EXPECT_EQ(w.path_count(), 1);

    VOK_Formation* f = w.create_formation(1);
    w.create_formation(0);
    EXPECT_EQ(f->id, 1);
    EXPECT_EQ(w.formation_count, 1);
    w.clear(); // the rings stay
    EXPECT_EQ(w.get_formation(1), f);
    EXPECT_EQ(w.path_count(), 1);
    EXPECT_EQ(w.delete_formation(1), 1);
    EXPECT_EQ(w.delete_formation(1), 0);
}

TEST(World, FormationOfUnits) {
    VOK_Game_World w;
    VOK_Static_Object u[3] = {
        {nullptr, nullptr, 0, 0, 0, 1}, {nullptr, nullptr, 0, 0, 0, 1}, {nullptr, nullptr, 0, 0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        u[i].id = i + 1;
        w.add_object(&u[i]);
    }
    u[0].formation_id = u[1].formation_id = 7;
    const int32_t two[] = {1, 2}, with_loose[] = {1, 2, 3}, missing_first[] = {99, 1, 2};
    EXPECT_EQ(w.find_formation_of_units(two, 2), 7);
    EXPECT_EQ(w.find_formation_of_units(with_loose, 3), -1);
    EXPECT_EQ(w.find_formation_of_units(missing_first, 3), -1);
    EXPECT_EQ(w.find_formation_of_units(nullptr, 2), -1);
}

TEST(World, NextPlayerOfTypeCycles) {
    auto w = blank_world(3);
    w->player_types = {0, 2, 3, 3};
    w->next_player_of_type(3);
    EXPECT_EQ(w->player_cursor, 2);
    w->next_player_of_type(3);
    EXPECT_EQ(w->player_cursor, 3);
    w->next_player_of_type(3);
    EXPECT_EQ(w->player_cursor, 2);
}

TEST(World, RealTimeGate) {
    plat_set_clock(test_clock);
    auto w = blank_world(2);
    g_now = 1000;
    int32_t seed = w->random_seed;
    w->update(); // first update: no time, a full tick
    EXPECT_EQ(w->world_time, 0u);
    EXPECT_NE(w->random_seed, seed);
    struct Case {
        float speed;
        uint32_t wait;
        uint32_t advance;
    };
    const Case cases[] = {{1.0f, 30, 0}, {1.0f, 250, 100}, {1.5f, 70, 105}, {0.75f, 51, 38}};
    for (const Case& c : cases) {
        w->set_game_speed(c.speed);
        const uint32_t before = w->world_time;
        seed = w->random_seed;
        g_now += c.wait;
        w->update();
        EXPECT_EQ(w->world_time - before, c.advance) << c.wait;
        if (c.wait < 50) {
            EXPECT_EQ(w->random_seed, seed); // turned back at the gate
            g_now -= c.wait;                 // the next update measures from the old reading
        }
    }
    w->set_game_speed(1.0f);
    w->pause_flag = 1;
    g_now += 80;
    const uint32_t before = w->world_time;
    seed = w->random_seed;
    w->update();
    EXPECT_EQ(w->world_time, before); // the first real-time step after a pause advances nothing
    EXPECT_NE(w->random_seed, seed);
    plat_set_clock(nullptr);
}

TEST(World, CoverageShapes) {
    auto tower = make_type(12, 3, "Tower");
    auto scout = make_type(20, 61, "Scout");
    auto w = blank_world(2);
    VOK_Player* p1 = w->get_player(1);
    p1->set_attribute(18, 35.0f); // capped at radius 20
    p1->set_attribute(30, 0.5f);  // below 1: no coverage
    add_object(*w, p1, tower.get(), 0.5f, 0.5f);
    add_object(*w, p1, scout.get(), 10.5f, 10.5f);
    add_object(*w, w->get_player(0), tower.get(), 10.5f, 10.5f);
    w->forced_step = 1;
    w->update();
    w->forced_step = 0;
    // Radius 20 from the corner: row 0 covers columns 0..20 (clipped to 19), row 20 is off the map.
    EXPECT_EQ(w->map->tile_at(19, 0)->area_mask, 1);
    EXPECT_EQ(w->map->tile_at(7, 19)->area_mask, 1); // half-width 7 at |dy| 19
    EXPECT_EQ(w->map->tile_at(8, 19)->area_mask, 0);
    int covered = 0;
    for (auto& t : w->map->tiles)
        covered += t.area_mask != 0;
    // Radius-20 shape clipped to the 20 x 20 map from (0, 0): w(dy) + 1 columns for dy 0..19.
    const int widths[] = {20, 20, 20, 20, 20, 19, 19, 19, 18, 18, 17, 17, 16, 15, 14, 13, 12, 11, 9, 7};
    int expected = 0;
    for (int wdt : widths)
        expected += wdt + 1 > 20 ? 20 : wdt + 1;
    EXPECT_EQ(covered, expected);
}

namespace {
struct Pass_Log {
    std::vector<std::string> lines;
};
class Logging_Player : public VOK_Player {
  public:
    Logging_Player(VOK_Game_World* w, int n, Pass_Log* log)
        : VOK_Player(w, nullptr, n, "p", 1, true), log_(log) {}
    void begin_ally_pass(int slot) override {
        log_->lines.push_back("begin " + std::to_string(number) + " " + std::to_string(slot));
    }
    void end_ally_pass(int slot) override {
        log_->lines.push_back("end " + std::to_string(number) + " " + std::to_string(slot));
    }
    void update() override {
        log_->lines.push_back("update " + std::to_string(number));
        VOK_Player::update();
    }

  private:
    Pass_Log* log_;
};
} // namespace

TEST(World, AllyPassesSpanConsecutiveAllies) {
    VOK_Game_World w;
    fill_definitions(w);
    ASSERT_TRUE(w.new_blank_map_game(3, 10, 10, 1, 1));
    Pass_Log log;
    for (int i = 1; i <= 3; ++i)
        w.players[static_cast<size_t>(i)] = std::make_unique<Logging_Player>(&w, i, &log);
    w.get_player(1)->set_diplomacy_stance(2, 0);
    w.get_player(2)->set_diplomacy_stance(1, 0);
    w.forced_step = 1;
    w.update();
    w.forced_step = 0;
    const std::vector<std::string> expected = {"begin 1 1", "begin 2 1", "update 1", "update 2", "end 1 2",
                                               "end 2 2",   "begin 3 3", "update 3", "end 3 3"};
    EXPECT_EQ(log.lines, expected);
}

namespace {
// Explores a tile for another player during its own update, as a unit of one player can reveal a
// tile to an ally or a converted unit to its new owner.
class Revealing_Player : public VOK_Player {
  public:
    Revealing_Player(VOK_Game_World* w, int n, VOK_Player* other, int x, int y)
        : VOK_Player(w, nullptr, n, "p", 1, true), other_(other), x_(x), y_(y) {}
    void update() override {
        VOK_Player::update();
        if (!done_) other_->tile_changes.add(x_, y_);
        done_ = true;
    }

  private:
    VOK_Player* other_;
    int x_, y_;
    bool done_ = false;
};
} // namespace

// A tile a player explores after its own update in a tick (in a later player's) is discovered by the
// end of that tick, not in the next one, where a game saved between the two would lose it; and it is
// discovered once, though the list still holds it for its other readers until the player's next turn.
TEST(World, TilesExploredAfterThePlayersTurnAreDiscoveredInTheSameTick) {
    auto bush = make_type(59, 27, "bush");
    bush->track_visibility = 1;
    bush->visible_list_index = 1;
    VOK_Game_World w;
    fill_definitions(w);
    ASSERT_TRUE(w.new_blank_map_game(2, 10, 10, 1, 1));
    VOK_Player* p1 = w.get_player(1);
    p1->owned_visible_object_lists = std::make_unique<VOK_Visible_Object_Lists>(p1, 3);
    p1->visible_object_lists = p1->owned_visible_object_lists.get();
    VOK_Static_Object* o = add_object(w, w.get_player(0), bush.get(), 6.5f, 4.5f);
    ASSERT_TRUE(w.map->add_tile_object(w.map->tile_at(6, 4), o));
    w.players[2] = std::make_unique<Revealing_Player>(&w, 2, p1, 6, 4);
    for (int tick = 1; tick <= 2; ++tick) {
        w.forced_step = 1;
        w.update();
        w.forced_step = 0;
        ASSERT_EQ(p1->visible_object_lists->count(1), 1) << "tick " << tick;
        EXPECT_EQ(p1->visible_object_lists->entries(1)[0].id, o->id);
    }
    EXPECT_EQ(p1->visible_object_lists->count(0) + p1->visible_object_lists->count(2), 0);
    w.map->remove_tile_object(w.map->tile_at(6, 4), o); // the tile lets go before the object goes
}

TEST(World, VictoryEndsTheGame) {
    auto w = blank_world(2);
    w->get_player(1)->victory->add_points_condition(0, 0, 0);
    w->forced_step = 1;
    EXPECT_EQ(w->update(), 1);
    w->forced_step = 0;
    EXPECT_EQ(w->get_player(1)->game_status, 1);
    EXPECT_EQ(w->get_player(2)->game_status, 2);
    EXPECT_EQ(w->end_reason, 2);
}

TEST(World, ScenarioEndFlagEndsAOneSidedGame) {
    auto w = blank_world(2);
    w->scenario->end_flag = 1;
    w->get_player(2)->resign(0);
    EXPECT_EQ(w->check_victory(), 1);
    EXPECT_EQ(w->get_player(1)->game_status, 1);
    EXPECT_EQ(w->end_reason, 1);
}

TEST(World, HeadlessRunIsDeterministic) {
    auto run = [](uint32_t seed) {
        auto w = blank_world(2);
        w->random_seed = static_cast<int32_t>(seed);
        w->forced_step = 1;
        std::vector<int32_t> seeds;
        for (int i = 0; i < 300; ++i) {
            w->update();
            seeds.push_back(w->random_seed);
        }
        w->forced_step = 0;
        EXPECT_EQ(w->world_time, 300u * 100u);
        return seeds;
    };
    EXPECT_EQ(run(9), run(9));
    EXPECT_NE(run(9), run(10));
}

// ---- the main data file ----

TEST(DataFile, RewriteIsByteIdentical) {
    VOK_Game_World w;
    fill_definitions(w);
    ASSERT_EQ(w.write_data_file("first.dat"), 1);
    VOK_Game_World again;
    ASSERT_EQ(again.load_data_file("first.dat", nullptr, nullptr), 1) << again.data_file_error();
    EXPECT_EQ(again.civilization_count(), 2);
    EXPECT_EQ(again.selectable_civilization_count(), 1);
    EXPECT_EQ(again.data_file_values[0], 7);
    EXPECT_EQ(again.terrain_records[0][2].step_sprite, 9);
    EXPECT_TRUE(again.terrain_restrictions[1].empty());
    EXPECT_EQ(again.sprites->count(), 3);
    EXPECT_EQ(again.sprites->get(0), nullptr); // marker 0: absent
    ASSERT_NE(again.sprites->get(1), nullptr);
    ASSERT_EQ(again.object_groups.size(), 1u);
    EXPECT_EQ(again.object_groups[0].name, "Walls");
    EXPECT_EQ(again.object_groups[0].members, (std::vector<int16_t>{72, 117}));
    // A file the engine wrote, read and written again, comes out byte for byte the same.
    ASSERT_EQ(again.write_data_file("second.dat"), 1);
    VOK_Game_World third;
    ASSERT_EQ(third.load_data_file("second.dat", nullptr, nullptr), 1);
    ASSERT_EQ(third.write_data_file("third.dat"), 1);
    EXPECT_EQ(read_file("second.dat"), read_file("third.dat"));
}

// zlib inflates the file as one raw stream, and the frame parses with a reader of its own.
TEST(DataFile, ZlibReadsTheFrame) {
    VOK_Game_World w;
    fill_definitions(w);
    ASSERT_EQ(w.write_data_file("frame.dat"), 1);
    std::vector<uint8_t> packed = read_file("frame.dat"), body(1 << 20);
    z_stream z{};
    ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
    z.next_in = packed.data();
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = body.data();
    z.avail_out = static_cast<uInt>(body.size());
    ASSERT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    body.resize(z.total_out);
    inflateEnd(&z);
    auto i16 = [&](size_t at) { return int16_t(body[at] | body[at + 1] << 8); };
    ASSERT_GT(body.size(), 40u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.data()), 8), std::string("VER 5.9\0", 8));
    EXPECT_EQ(i16(8), 2);  // civilizations
    EXPECT_EQ(i16(26), 2); // terrain rows
    EXPECT_EQ(i16(28), 3); // terrain columns
    // The civilization count is repeated in the last section: two records of 54 + 800 + 1 + 2 + 1 bytes.
    const size_t civ_bytes = 2 * (1 + 54 + 200 * 4 + 1 + 2);
    EXPECT_EQ(i16(body.size() - civ_bytes - 2), 2);
}

TEST(DataFile, DamagedFilesAreRefusedWhole) {
    VOK_Game_World w;
    fill_definitions(w);
    ASSERT_EQ(w.write_data_file("good.dat"), 1);
    VOK_Game_World target;
    ASSERT_EQ(target.load_data_file("good.dat", nullptr, nullptr), 1);

    // Every character of the tag matters.
    VOK_Save_Stream::compressed = 0;
    VOK_Game_World raw;
    fill_definitions(raw);
    ASSERT_EQ(raw.write_data_file("raw.dat"), 1);
    VOK_Save_Stream::compressed = 1;
    const std::vector<uint8_t> body = read_file("raw.dat");
    for (size_t i = 0; i < 8; ++i) {
        std::vector<uint8_t> bad = body;
        bad[i] ^= 0x20;
        write_file("bad.dat", bad);
        VOK_Save_Stream::compressed = 0;
        EXPECT_EQ(target.load_data_file("bad.dat", nullptr, nullptr), 0) << i;
        VOK_Save_Stream::compressed = 1;
    }
    // Every truncation of the body, and counts that lie.
    VOK_Save_Stream::compressed = 0;
    for (size_t n = 0; n < body.size(); n += (n < 64 || body.size() - n < 64) ? 1 : 37) {
        write_file("cut.dat",
                   std::vector<uint8_t>(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n)));
        EXPECT_EQ(target.load_data_file("cut.dat", nullptr, nullptr), 0) << n;
    }
    struct Patch {
        size_t at;
        int16_t value;
        const char* what;
    } patches[] = {{26, -1, "negative terrain rows"},
                   {26, 30000, "terrain rows too many"},
                   {8, 3, "civilization counts differ"}};
    for (const Patch& p : patches) {
        std::vector<uint8_t> bad = body;
        bad[p.at] = uint8_t(p.value), bad[p.at + 1] = uint8_t(uint16_t(p.value) >> 8);
        write_file("bad.dat", bad);
        EXPECT_EQ(target.load_data_file("bad.dat", nullptr, nullptr), 0) << p.what;
        EXPECT_FALSE(target.data_file_error().empty());
    }
    // A byte after the last section would be dropped by the rewrite: refused, plain and compressed, from
    // a file and from memory.
    std::vector<uint8_t> longer = body;
    longer.push_back(0);
    write_file("longer.dat", longer);
    EXPECT_EQ(target.load_data_file("longer.dat", nullptr, nullptr), 0);
    EXPECT_EQ(target.data_file_error(), "bytes follow the last section");
    EXPECT_EQ(target.load_data_memory(longer.data(), static_cast<int>(longer.size()), nullptr, nullptr), 0);
    ASSERT_EQ(target.load_data_memory(body.data(), static_cast<int>(body.size()), nullptr, nullptr), 1);
    std::vector<uint8_t> rewritten;
    ASSERT_EQ(target.write_data_memory(&rewritten), 1);
    EXPECT_EQ(rewritten, body);
    VOK_Save_Stream::compressed = 1;
    const std::vector<uint8_t> packed = read_file("good.dat");
    EXPECT_EQ(target.load_data_memory(packed.data(), static_cast<int>(packed.size()), nullptr, nullptr), 1);
    // The same definitions with a byte more in the compressed body.
    VOK_Game_World extra;
    fill_definitions(extra);
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create_memory();
    VOK_Stream_Out out(fd);
    extra.save_data_body(out, fd);
    out.u8(0);
    ASSERT_EQ(VOK_Save_Stream::close(fd), 0);
    const std::vector<uint8_t> packed_extra = VOK_Save_Stream::memory_written();
    EXPECT_EQ(target.load_data_memory(packed_extra.data(), static_cast<int>(packed_extra.size()), nullptr, nullptr),
              0);
    EXPECT_EQ(target.data_file_error(), "bytes follow the last section");
    // The world kept what it had.
    EXPECT_EQ(target.civilization_count(), 2);
    EXPECT_EQ(target.object_groups.size(), 1u);
    EXPECT_EQ(target.load_data_file("missing.dat", nullptr, nullptr), 0);
}

// ---- the development text listing ----

namespace {
void put_text(const char* path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}
const char* listing_line =
    "tt.txt col.txt none none none none none none civ.txt none none none none none none none none "
    "groups.txt 64 32 16 1 2 3 4\r\n";
} // namespace

TEST(TextListing, BuildsTheDataFile) {
    put_text("tr_wrld.txt", listing_line);
    put_text("tt.txt", "1 2\r\n0 1\r\n1 0.5 2 1 3 4.5\r\n");
    put_text("col.txt", "1 1\r\n0 16 23 0 0 20 0 0 0\r\n");
    put_text("civ.txt", "2 2\r\n0 0\r\nNature Nature -1 -1 -1 -1 -1 -1 200 1\r\n0 100\r\n0\r\n"
                        "1 0\r\nFirst First -1 -1 -1 -1 -1 -1 200 0\r\n1\r\n");
    // The third line's index 40 lies outside a table of 30: reading stops there.
    put_text("groups.txt", "4 30\r\n0 Walls\r\n3 Gates\r\n40 Beyond\r\n5 Never\r\n");
    VOK_Game_World w;
    ASSERT_EQ(w.init_and_write_data_file("listed.dat", "tr_wrld.txt"), 1) << w.data_file_error();
    VOK_Game_World back;
    ASSERT_EQ(back.load_data_file("listed.dat", nullptr, nullptr), 1) << back.data_file_error();
    EXPECT_EQ(back.data_file_values[3], 4);
    EXPECT_EQ(back.terrain_records[0][1].leave_sprite, 1); // the text gives the second integer first
    EXPECT_EQ(back.terrain_records[0][1].enter_sprite, 2);
    EXPECT_EQ(back.civilization_count(), 2);
    EXPECT_EQ(back.color_count(), 1);
    ASSERT_EQ(back.object_groups.size(), 30u);
    EXPECT_EQ(back.object_groups[3].name, "Gates");
    EXPECT_FALSE(back.object_groups[5].has_name);

    // Refusals say what is wrong; a missing listing writes nothing.
    struct Bad {
        const char* file;
        std::string text;
    } bad[] = {{"tr_wrld.txt", std::string(300, 'x') + " " + listing_line},
               {"tr_wrld.txt", "tt.txt col.txt\r\n"},
               {"tt.txt", "1 2\r\n5 1\r\n0 1 1 1 1 1\r\n"},
               {"civ.txt", "2 1\r\n0 0\r\nNature Nature -1 -1 -1 -1 -1 -1 200 0\r\n0\r\n"}};
    for (const Bad& b : bad) {
        put_text("tr_wrld.txt", listing_line);
        put_text("tt.txt", "1 2\r\n0 1\r\n1 0.5 2 1 3 4.5\r\n");
        put_text("civ.txt", "1 1\r\n0 0\r\nNature Nature -1 -1 -1 -1 -1 -1 200 0\r\n0\r\n");
        put_text(b.file, b.text);
        VOK_Game_World refused;
        EXPECT_EQ(refused.init_and_write_data_file("refused.dat", "tr_wrld.txt"), 0) << b.text;
        EXPECT_FALSE(refused.data_file_error().empty());
    }
    EXPECT_EQ(w.init_and_write_data_file("none.dat", "no_listing.txt"), 0);
    EXPECT_TRUE(read_file("none.dat").empty());
}

TEST(World, PassabilityMapsForNaturesTypes83And13) {
    auto w = blank_world(1);
    EXPECT_NE(w->get_passability_maps(), nullptr);
    EXPECT_EQ(w->get_passability_maps()->count(), 0); // nature has no such types here
    w->terrain_restrictions = {{1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f}};
    VOK_Player* nature = w->get_player(0);
    nature->master_types.resize(84);
    nature->master_types[83] = make_type(83, 4, "Walker");
    nature->master_types[13] = make_type(13, 22, "Boat");
    nature->master_types[13]->terrain_restriction = 1;
    w->make_passability_maps();
    VOK_Passability_Map_List* list = w->get_passability_maps();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 2);
    // A type of another restriction with the same table shares the walker's map.
    auto other = make_type(90, 4, "Other");
    other->terrain_restriction = 2;
    EXPECT_EQ(list->find_map(other.get()), list->find_map(nature->master_types[83].get()));
    EXPECT_NE(list->find_map(nature->master_types[13].get()), nullptr);
    w->clear();
    EXPECT_EQ(w->get_passability_maps(), nullptr);
}

TEST(World, ANewMapDropsThePassabilityMapsOfTheOld) {
    auto w = blank_world(1);
    ASSERT_NE(w->get_passability_maps(), nullptr);
    w->map->world = w.get();
    ASSERT_TRUE(w->map->new_map(12, 9)); // the old tiles and ground grid are gone
    EXPECT_EQ(w->get_passability_maps(), nullptr);
    w->make_passability_maps();
    EXPECT_NE(w->get_passability_maps(), nullptr);
}

namespace {

uint32_t fixed_clock() {
    return 777;
}

std::vector<uint8_t> saved_particles(const VOK_Game_World& w) {
    const char* file = "world_particles.bin";
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create(file, plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    w.save_particles(fd);
    VOK_Save_Stream::close(fd);
    std::vector<uint8_t> bytes = read_file(file);
    std::remove(file);
    return bytes;
}

} // namespace

TEST(World, OwnsItsParticles) {
    auto w = blank_world(2);
    VOK_Particle_System& ps = *w->particles;
    ps.real_clock = fixed_clock;
    ASSERT_NE(ps.add(1, 3.5f, 3.5f, 0.0f, 0, 0, 2.0f), nullptr);
    ASSERT_NE(ps.add(1, 4.5f, 4.5f, 0.0f, 3, VOK_Particle_System::flag_real_time, 2.0f), nullptr);
    ASSERT_NE(ps.add(1, 5.5f, 6.5f, 0.0f, 1, 0, 75.0f), nullptr);

    // Saved, loaded into a world alike and saved again: the same bytes.
    const std::vector<uint8_t> once = saved_particles(*w); // compressed, as the saved game is
    auto other = blank_world(2);
    other->particles->real_clock = fixed_clock;
    int fd = VOK_Save_Stream::open_memory(once.data(), static_cast<int>(once.size()));
    EXPECT_EQ(other->load_particles(fd), 1);
    VOK_Save_Stream::close(fd);
    EXPECT_EQ(other->particles->active_count(), 3);
    EXPECT_EQ(saved_particles(*other), once);
    EXPECT_EQ(other->map->tile_at(5, 6)->particle_count, 1);
    // A block cut short is refused.
    fd = VOK_Save_Stream::open_memory(once.data(), static_cast<int>(once.size()) / 2);
    EXPECT_EQ(other->load_particles(fd), 0);
    VOK_Save_Stream::close(fd);
    VOK_Save_Stream::read_error = 0;

    // The update turns the wheel: after 4 s the 2 s particle is gone, the others stay.
    w->forced_step = 1;
    for (int i = 0; i < 40; ++i)
        w->update();
    EXPECT_EQ(ps.active_count(), 2);
    EXPECT_EQ(w->map->tile_at(3, 3)->particle_count, 0);

    // A new map takes the particles on the old tiles with it; clear empties the system.
    ps.add(1, 3.5f, 3.5f, 0.0f, 0, 0, 2.0f);
    ASSERT_TRUE(w->map->new_map(25, 25));
    EXPECT_EQ(ps.active_count(), 0);
    ps.add(1, 3.5f, 3.5f, 0.0f, 0, 0, 2.0f);
    w->clear();
    EXPECT_EQ(ps.active_count(), 0);
    const std::vector<uint8_t> empty = saved_particles(*w);
    fd = VOK_Save_Stream::open_memory(empty.data(), static_cast<int>(empty.size()));
    EXPECT_EQ(other->load_particles(fd), 1);
    VOK_Save_Stream::close(fd);
    EXPECT_EQ(other->particles->active_count(), 0);
}

} // namespace game_world_tests
