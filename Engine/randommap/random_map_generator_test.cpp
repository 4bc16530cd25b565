/*
 * Builds numeric map definitions from hand-filled bytes or short texts and checks what the
 * generator makes of them. The map tests push a definition, call prepare on a 60 by 60 map and
 * look at the land, terrain, object and elevation blocks, and some go on to generate and finish.
 * The random state belongs to VOK_Random and not to a generator, so a test that relies on drawn
 * origins sets it before prepare. The text tests compare stored bytes, a written and reread copy,
 * or the reason given for a refusal.
 */
#include "Engine/randommap/random_map_generator.h"

#include "Engine/data/text_in.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/record_io.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Grows the vector with zero bytes when the value would end past it, so fields may be put in any
// order and skipped ones read as 0. Copying the bytes avoids any alignment demand on the offset.
void put(std::vector<uint8_t>& v, size_t at, int32_t value) {
    if (v.size() < at + 4) v.resize(at + 4);
    std::memcpy(&v[at], &value, 4); // the tests run little-endian, as the file form is
}

// A land entry: terrain, base size, mark, placement mode, fixed position, share, per-player kind.
void land_entry(VOK_Map_Definition& d, int terrain, int mark, int mode, int x, int y, int share,
                int per_player) {
    // The new entry starts at the old end of the vector. Adding all 44 bytes as zeros first also
    // clears the gaps after the single-byte fields, such as offsets 5 to 7.
    const size_t at = d.lands.size();
    d.lands.resize(at + 44, 0);
    put(d.lands, at + 0, 1);
    d.lands[at + 4] = uint8_t(terrain);
    put(d.lands, at + 8, 2);
    put(d.lands, at + 12, 2);
    d.lands[at + 16] = uint8_t(mark);
    d.lands[at + 17] = uint8_t(mode);
    put(d.lands, at + 20, x);
    put(d.lands, at + 24, y);
    d.lands[at + 28] = uint8_t(share);
    d.lands[at + 29] = uint8_t(per_player);
    put(d.lands, at + 32, 10);
    put(d.lands, at + 36, 20);
    put(d.lands, at + 40, 8);
    // The record carries the number of land entries beside the bytes and must agree with them:
    // after a second call 88 / 44 gives 2.
    d.fields[10] = int32_t(d.lands.size() / 44);
}

// Gives a record without entries, to which each test adds its own. On the 60 by 60 map the 40
// percent makes 1440 land tiles, the figure from which the expected tile counts follow.
VOK_Map_Definition plain_definition() {
    VOK_Map_Definition d;
    d.fields[6] = 4;  // placement margin
    d.fields[7] = 0;  // base terrain
    d.fields[8] = 40; // land percentage
    d.fields[3] = 0;  // right margin
    d.fields[4] = 0;  // bottom margin
    d.fields[5] = 20; // fuzziness
    return d;
}

// A map set up without a data file. Its 60 by 60 size gives the 3600 tiles that the percentages in
// the tests refer to.
struct Blank_Map : VOK_Map {
    Blank_Map() {
        terrain_count = map_terrain_count;
        for (auto& t : terrains)
            t.enabled = 1;
        new_map(60, 60);
    }
};

// With four players the two per-player entries make four records each and the two single ones one
// each, ten in all. Records keep the order of the entries: 0 to 3, 4 to 7, then 8 and 9.
TEST(RandomMapGenerator, LandSetUpMakesRecordsPerPlayerAndPlacesByMode) {
    VOK_Random_Map_Generator g;
    VOK_Map_Definition d = plain_definition();
    land_entry(d, 5, 7, 0, 0, 0, 50, 1);   // per player, the entry's mark
    land_entry(d, 3, 0, 2, 0, 0, 30, 2);   // per player, marked by index, spread
    land_entry(d, 6, 9, 1, 20, 25, 20, 0); // one land at a fixed place
    land_entry(d, 6, 9, 1, 20, 25, 20, 0);
    // Writing offset 20 last stretches the vector to exactly 24 bytes, one whole terrain entry;
    // offsets 12 and 16 stay 0.
    put(d.terrains, 0, 10);  // share
    put(d.terrains, 4, 10);  // terrain
    put(d.terrains, 8, 3);   // clumps
    put(d.terrains, 20, 20); // clumping
    g.definitions.push_back(d);
    Blank_Map map;
    EXPECT_EQ(g.prepare(&map, nullptr, 1, 4, 0), 0); // no such definition
    // Set before prepare because the origins of the spread lands are drawn there, not in generate.
    VOK_Random::set_state(5);
    ASSERT_EQ(g.prepare(&map, nullptr, 0, 4, 0), 1);
    const auto& b = g.land_block;
    ASSERT_EQ(b.land_count, 10);
    for (int i = 0; i < 4; ++i) {
        // Kind 1 gives all four lands the entry's mark 7, while kind 2 numbers them 0 to 3
        // whatever mark the entry holds.
        EXPECT_EQ(b.lands[i].mark, 7);
        EXPECT_EQ(b.lands[4 + i].mark, i);
        // Players count from 1 here because 0 stands for a land without a player, as the single
        // land in record 9 shows.
        EXPECT_EQ(g.object_block.land_points[i].player, i + 1);
        // 40 % of 3600 tiles, half of it shared by four lands
        EXPECT_EQ(b.lands[i].tiles, 50 * 1440 / 400);
    }
    EXPECT_EQ(g.object_block.land_points[9].player, 0);
    EXPECT_EQ(b.lands[8].x, 20);
    EXPECT_EQ(b.lands[9].y, 25);
    // Spread origins keep out of each other's way.
    for (int i = 4; i < 8; ++i)
        for (int j = 4; j < i; ++j) {
            // The squared distance is compared with 0, so this asks for distinct origins and sets
            // no minimum gap.
            const int dx = b.lands[i].x - b.lands[j].x, dy = b.lands[i].y - b.lands[j].y;
            EXPECT_GT(dx * dx + dy * dy, 0) << i << " " << j;
        }
    EXPECT_EQ(g.terrain_block.record_count, 1);
    // The terrain share is taken from the land tiles, not from the whole map: 10 percent of 1440
    // is 144.
    EXPECT_EQ(g.terrain_block.records[0].tiles, 144);
    EXPECT_EQ(g.terrain_block.avoid_count, 10);
    // The definition has no elevation entries, yet prepare is expected to set up four records, the
    // first with 144 tiles.
    EXPECT_EQ(g.elevation_block.record_count, 4);
    EXPECT_EQ(g.elevation_block.records[0].tiles, 144);
    EXPECT_EQ(g.generate(), 1);
    // The base terrain is 0, so any other value must come from a later stage. The exact number
    // depends on the draws, hence the loose check.
    int painted = 0;
    for (const VOK_Tile& t : map.tiles)
        painted += t.terrain != 0;
    EXPECT_GT(painted, 0);
    g.finish();
    EXPECT_EQ(g.map_type, -1);
}

TEST(RandomMapGenerator, SameSeedSameMapAndNoPlayersNoLands) {
    VOK_Map_Definition d = plain_definition();
    land_entry(d, 5, 1, 2, 0, 0, 100, 1);
    // Each call uses a fresh generator and map, so only the seed and the player count can make a
    // difference. The result goes out through a reference because ASSERT_EQ needs a function that
    // returns void.
    auto make = [&](uint32_t seed, int players, std::vector<uint8_t>& out) {
        VOK_Random_Map_Generator g;
        g.definitions.push_back(d);
        Blank_Map map;
        VOK_Random::set_state(seed);
        ASSERT_EQ(g.prepare(&map, nullptr, 0, players, 0), 1);
        g.generate();
        g.finish();
        out.clear();
        for (const VOK_Tile& t : map.tiles)
            out.push_back(t.terrain);
    };
    std::vector<uint8_t> a, b, c, none;
    make(3, 8, a);
    make(3, 8, b);
    make(4, 8, c);
    EXPECT_EQ(a, b);
    // Guards against a generator that ignores the seed, which the comparison of a with b alone
    // would let through.
    EXPECT_NE(a, c);
    make(3, 0, none); // no players: no lands and no division by zero
}

TEST(RandomMapGenerator, AlliesTakeOriginsNearOneAnother) {
    VOK_Map_Definition d = plain_definition();
    // Four single lands at fixed places: two near (10, 10), two near (50, 50).
    land_entry(d, 5, 1, 1, 10, 10, 10, 0);
    // The entries alternate between the two corners on purpose: in entry order, allies 1 and 2
    // would get (10, 10) and (50, 50), far apart.
    land_entry(d, 5, 1, 1, 50, 50, 10, 0);
    land_entry(d, 5, 1, 1, 12, 10, 10, 0);
    land_entry(d, 5, 1, 1, 52, 50, 10, 0);
    VOK_Game_World world;
    for (int p = 0; p < 5; ++p)
        world.players.push_back(std::make_unique<VOK_Player>(&world, p, 1));
    for (int p = 0; p < 5; ++p) { // stances toward every player of the world, made one by one
        // The list needs a place for each of the five players before single stances are changed.
        // Stance 0 is the allied one, which a player also holds toward himself.
        world.players[size_t(p)]->stances.assign(5, 3);
        world.players[size_t(p)]->stances[size_t(p)] = 0;
    }
    // Players 1 and 2 are allies (lands 0 and 1), as are 3 and 4 (lands 2 and 3).
    for (auto [a, b] : {std::pair{1, 2}, std::pair{3, 4}}) {
        // An alliance is set from both sides, since each player keeps his own list of stances.
        world.players[size_t(a)]->set_diplomacy_stance(b, 0);
        world.players[size_t(b)]->set_diplomacy_stance(a, 0);
    }
    // Flag 0 keeps the origins in entry order, flag 1 groups allies.
    for (int flag : {0, 1}) {
        VOK_Random_Map_Generator g;
        g.definitions.push_back(d);
        Blank_Map map;
        ASSERT_EQ(g.prepare(&map, &world, 0, 4, flag), 1);
        const auto& l = g.land_block.lands;
        if (!flag) {
            EXPECT_EQ(l[1].x, 50);
            continue;
        }
        // Player 1 starts from the lowest free origin, (10, 10). The nearest free one is (12, 10),
        // with squared distance 4 against 3200 for (50, 50), so it goes to player 2. Players 3 and
        // 4 then share the two that are left.
        EXPECT_EQ(l[0].x, 10);
        EXPECT_EQ(l[1].x, 12);
        EXPECT_EQ(l[2].x, 50);
        EXPECT_EQ(l[3].x, 52);
        g.finish();
    }
}

// The development text files from memory; null text stands for a missing file.
std::unique_ptr<VOK_Random_Map_Generator> from_texts(const char* lands, const char* terrains,
                                                     const char* objects, const char* list,
                                                     std::string* error = nullptr) {
    // A null text becomes a null reader, which means a missing file. An empty text still gets a
    // reader and counts as a present file without content.
    auto reader = [](const char* t) {
        return t ? std::make_unique<VOK_Text_In>(t, std::strlen(t)) : std::unique_ptr<VOK_Text_In>();
    };
    auto l = reader(lands), t = reader(terrains), o = reader(objects), m = reader(list);
    return VOK_Random_Map_Generator::from_text_readers(l.get(), t.get(), o.get(), m.get(), error);
}

// Reads a field at any byte offset. There is no bounds check, so at + 4 must not pass the end of
// the vector.
int32_t i32_of(const std::vector<uint8_t>& v, size_t at) {
    int32_t x = 0;
    std::memcpy(&x, &v[at], 4);
    return x;
}

// Each block text starts with its number of blocks, and a block starts with its definition index
// and entry count. A land block then has eight values for fields 1 to 8 before its entries of
// twelve values each.
TEST(RandomMapGenerator, TextFilesMakeTheDefinitionsTheDataFileCarries) {
    const char* list = "2\n 40 41\n";
    // Definition 1: two land entries; definition 0 keeps none.
    const char* lands = "1\n1 2  3 4 5 6 20 12 1 30\n"
                        "  1 0 8 6 0 2 0 0 100 2 13 20\n"
                        "  -4 255 -1 2 7 1 40 41 50 0 -1 0\n";
    const char* terrains = "2\n0 1  10 10 6 2 0\n1 0\n";
    const char* objects = "1\n1 1  109 -1 2 1 1 0 1 3 -1 1 -1 2\n";
    std::string error;
    auto g = from_texts(lands, terrains, objects, list, &error);
    ASSERT_NE(g, nullptr) << error;
    ASSERT_EQ(g->definitions.size(), 2u);
    const VOK_Map_Definition& a = g->definitions[0];
    const VOK_Map_Definition& b = g->definitions[1];
    // The ids follow the order of the map list, and that position, not the id 40 or 41, is what
    // the blocks refer to.
    EXPECT_EQ(a.fields[0], 40);
    EXPECT_EQ(b.fields[0], 41);
    EXPECT_EQ(a.terrains.size(), 24u);
    EXPECT_EQ(i32_of(a.terrains, 0), 10);
    EXPECT_EQ(i32_of(a.terrains, 20), 20); // clumping from the text files
    EXPECT_TRUE(a.lands.empty());
    EXPECT_EQ(b.fields[1], 3);
    EXPECT_EQ(b.fields[8], 30);
    EXPECT_EQ(b.fields[10], 2);
    ASSERT_EQ(b.lands.size(), 88u);
    // 255 is the upper end of what a byte field accepts. The second entry begins at byte 44, so
    // its terrain lies at 48.
    EXPECT_EQ(b.lands[44 + 4], 255);
    EXPECT_EQ(i32_of(b.lands, 44 + 0), -4);
    EXPECT_EQ(b.lands[44 + 16], 7);
    EXPECT_EQ(b.lands[44 + 17], 1);
    EXPECT_EQ(i32_of(b.lands, 44 + 20), 40);
    EXPECT_EQ(b.lands[44 + 28], 50);
    EXPECT_EQ(i32_of(b.lands, 44 + 32), -1);
    EXPECT_EQ(i32_of(b.lands, 40), 8); // clumping from the text files
    ASSERT_EQ(b.objects.size(), 44u);
    EXPECT_EQ(b.objects[8], 2);
    EXPECT_EQ(b.objects[9], 1);
    EXPECT_EQ(i32_of(b.objects, 40), 2);
    EXPECT_EQ(b.fields[14], 1);

    // Written in the data-file form and read back, the same definitions.
    Byte_Writer out;
    // The reader works on the bytes held by out, so out has to stay alive and unchanged until the
    // definitions are read back.
    g->write(out);
    Byte_Reader reader(out.data().data(), out.size());
    VOK_Record_In_Memory in(reader);
    auto back = VOK_Random_Map_Generator::VOK_Random_Map_Generator_from_stream(in);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->definitions.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(std::memcmp(back->definitions[i].fields, g->definitions[i].fields, 72), 0) << i;
        EXPECT_EQ(back->definitions[i].lands, g->definitions[i].lands);
        EXPECT_EQ(back->definitions[i].terrains, g->definitions[i].terrains);
        EXPECT_EQ(back->definitions[i].objects, g->definitions[i].objects);
    }

    // Missing files: no map list gives no definitions; a missing entry file leaves its entries empty.
    auto none = from_texts(lands, terrains, objects, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->definitions.empty());
    EXPECT_TRUE(from_texts(lands, terrains, objects, "0")->definitions.empty());
    auto bare = from_texts(nullptr, nullptr, nullptr, list);
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(bare->definitions.size(), 2u);
    EXPECT_TRUE(bare->definitions[1].lands.empty());
    EXPECT_EQ(bare->definitions[1].fields[0], 41);
    // Files that are not there on disk count as missing too.
    EXPECT_TRUE(VOK_Random_Map_Generator::VOK_Random_Map_Generator_from_text("no-such-l", "no-such-t",
                                                                             "no-such-o", "no-such-m")
                    ->definitions.empty());
}

// Each case breaks one text and leaves the others valid or missing, so the reason can only come
// from that text.
TEST(RandomMapGenerator, MalformedTextFilesAreRefusedWithTheirReason) {
    struct Case {
        const char *lands, *terrains, *objects, *list, *reason;
    };
    // To read a row, take "1 0 1", eight zeros, "1 300": one block, definition 0, one entry, the
    // eight block values, then an entry whose terrain 300 does not fit a byte field. An index of 2
    // fails because the list "1 7" holds a single definition.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "-1", "definition count"},
        {nullptr, nullptr, nullptr, "3 1 2", "definition id"},
        {nullptr, nullptr, nullptr, "x", "not a number"},
        {"1 2 0 0 0 0 0 0 0 0 0", nullptr, nullptr, "1 7", "definition index 2"},
        {"1 -1 0 0 0 0 0 0 0 0 0", nullptr, nullptr, "1 7", "definition index -1"},
        {"1 0 -2 0 0 0 0 0 0 0 0", nullptr, nullptr, "1 7", "land entry count"},
        {"1 0 5000 0 0 0 0 0 0 0 0", nullptr, nullptr, "1 7", "land entry count"},
        {"1 0 1 0 0 0 0 0 0 0 0  1 300 0 0 0 0 0 0 0 0 0 0", nullptr, nullptr, "1 7", "land terrain"},
        {"1 0 1 0 0 0 0 0 0 0 0  1 0 0 0 0 0 0 0 0", nullptr, nullptr, "1 7", "ends before"},
        {"-1", nullptr, nullptr, "1 7", "block count"},
        {nullptr, "1 0 1 1 2 3 4", nullptr, "1 7", "ends before"},
        {nullptr, "1 0 -1", nullptr, "1 7", "terrain entry count"},
        {nullptr, nullptr, "1 0 1 1 2 999 0 0 0 0 0 0 0 0 0", "1 7", "object mode"},
        {nullptr, nullptr, "2 0 0", "1 7", "ends before"},
    };
    for (const Case& c : cases) {
        // A fresh string per case keeps an earlier message from satisfying the search below.
        std::string error;
        EXPECT_EQ(from_texts(c.lands, c.terrains, c.objects, c.list, &error), nullptr) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Blank files hold no blocks.
    EXPECT_NE(from_texts(" \n", "", "\r\n", "1 7"), nullptr);
}

} // namespace
