/*
 * Checks the map through its public calls: grid, slopes, terrain edits, binary records, text
 * tables, tile object lists, footprints, tile images and generation. Most cases build a small map,
 * change it through one call and read the tiles back. The record cases write a map, read it into a
 * second one and write that again, so equal bytes stand for equal content; several then damage the
 * bytes and expect a refusal that changes nothing. Generation cases share two global states, the
 * seed setting and the random generator, so they set what they need first and put the seed setting
 * back to -1 at the end.
 */
#include "Engine/map/map.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/record_io.h"
#include "Engine/map/map_seed.h"
#include "Engine/map/map_view.h"
#include "Engine/map/visible_map.h"
#include "Engine/map/zone_map.h"
#include "Engine/objects/static_object.h"
#include "Engine/randommap/random_map_generator.h"
#include "Engine/sound/sound.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// A map whose terrains 0..9 are enabled with priority = number.
std::unique_ptr<VOK_Map> make_map(int w, int h) {
    auto m = std::make_unique<VOK_Map>();
    m->terrain_count = 10;
    for (int t = 0; t < 10; ++t) {
        m->terrains[t].enabled = 1;
        m->terrains[t].blend_priority = t;
    }
    // EXPECT_TRUE is used because the ASSERT forms return without a value, which a function
    // returning the map cannot do.
    EXPECT_TRUE(m->new_map(w, h));
    return m;
}

// The bytes serve as a snapshot: two maps with equal records agree in everything the game record
// stores, which saves comparing field by field.
std::vector<uint8_t> game_record(const VOK_Map& m) {
    Byte_Writer out;
    m.write_game_map(out);
    return out.take();
}

TEST(MapGeometry, ScreenPointsAndPicking) {
    auto m = make_map(8, 8);
    int16_t sx, sy;
    m->world_to_screen(&sx, &sy, 0, 0, 0, 0, 0);
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sy, 0);
    // One step in x moves 32 pixels right and 16 up, so a whole tile is a diamond 64 pixels wide
    // and 32 high.
    m->world_to_screen(&sx, &sy, 1, 0, 0, 0, 0);
    EXPECT_EQ(sx, 32);
    EXPECT_EQ(sy, -16);

    m->fill(0, 0);
    int32_t px, py;
    const VOK_Tile* t = m->tile_at(2, 3);
    // The middle of tile (2, 3): the tile's own (0, 0) corner lies at (0, 16) from its screen
    // point, half a step in x adds (16, -8) and half a step in y adds (16, 8), which gives (32,
    // 16).
    m->map_to_screen(2.5f, 3.5f, &px, &py, 0);
    EXPECT_EQ(px, t->screen_x + 32);
    EXPECT_EQ(py, t->screen_y + 16);
    // At x = width the point is clamped inside the last column.
    m->map_to_screen(8.0f, 0.5f, &px, &py, 0);
    int32_t qx, qy;
    // This point is 0.005 of a tile from the edge, about 0.16 pixel at 32 pixels a step, so it
    // must fall on the same pixel as the clamped one.
    m->map_to_screen(7.995f, 0.5f, &qx, &qy, 0);
    EXPECT_EQ(px, qx);
    EXPECT_EQ(py, qy);

    struct Corner {
        int px, py;
        float x, y;
    } corners[] = {{0, 16, 0, 0}, {32, 0, 1, 0}, {64, 16, 1, 1}, {32, 32, 0, 1}};
    // The four corners of the diamond, left, top, right and bottom, must map back to offsets of
    // exactly 0 or 1. This is the inverse of the projection above.
    for (const Corner& c : corners) {
        float ox, oy;
        m->screen_to_tile_offset(c.px, c.py, t, &ox, &oy);
        EXPECT_FLOAT_EQ(ox, c.x) << c.px << "," << c.py;
        EXPECT_FLOAT_EQ(oy, c.y) << c.px << "," << c.py;
    }

    // The byte is written straight into the tile, past the checks of the painting calls. Reading
    // it back through get_terrain must give terrain 0 both for a number outside the table and for
    // a disabled terrain.
    m->tile_at(1, 1)->terrain = 60;
    EXPECT_EQ(m->get_terrain(1, 1), 0);
    m->terrains[5].enabled = 0;
    m->tile_at(1, 2)->terrain = 5;
    EXPECT_EQ(m->get_terrain(1, 2), 0);
}

TEST(MapGeometry, TileTestsUseTheAllyMask) {
    VOK_Game_World world;
    for (int n = 0; n < 3; ++n)
        world.players.push_back(std::make_unique<VOK_Player>(&world, n, 1));
    VOK_Player& p1 = *world.players[1];
    VOK_Player& p2 = *world.players[2];
    // The stance is set in both directions, so players 1 and 2 are allies whichever side the mask
    // is worked out from. Player 0 gets no such stance.
    p1.set_diplomacy_stance(2, 0);
    p2.set_diplomacy_stance(1, 0);
    auto m = make_map(2, 2);
    m->world = &world;
    VOK_Tile t;
    t.area_mask = 1; // player 1's own bit
    EXPECT_TRUE(m->marked_for(&t, 1, 0));
    // Player 2's bit has the value 2. The last argument of marked_for decides whether allies' bits
    // count as well as the player's own, so the same tile answers no with 0 and yes with 1.
    t.area_mask = 2; // only the ally's bit
    EXPECT_FALSE(m->marked_for(&t, 1, 0));
    EXPECT_TRUE(m->marked_for(&t, 1, 1));
    t.detection_mask = 2;
    EXPECT_TRUE(m->detected_by_ally(&t, 1));
    EXPECT_FALSE(m->detected_by_non_ally(&t, 1));
    EXPECT_FALSE(m->detected_by_ally(&t, 0));
}

TEST(MapGrid, SizesOutsideOneTo255AreRefused) {
    auto m = make_map(4, 3);
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {256, 5}, {5, -1}})
        EXPECT_FALSE(m->new_map(w, h));
    // The refused sizes must leave the old grid as it was, so the size is checked before anything
    // is freed or resized.
    EXPECT_EQ(m->width, 4);
    EXPECT_EQ(m->height, 3);
    // The grid has rows 0 to 2, so this is the row pointer just past the last one. It points at
    // the first tile and not at nothing.
    EXPECT_EQ(m->rows[3], m->tiles.data());
    EXPECT_TRUE(m->new_map(255, 1));
    // Tiles of a new grid start at elevation 1, not 0. The cases below count on this when they
    // raise or lower a tile.
    EXPECT_EQ(m->tile_at(254, 0)->elevation, 1);
}

TEST(MapElevation, SlopeShapesAndLevels) {
    auto one = make_map(1, 1);
    // A map of one tile has no neighbours to slope towards, so its shape stays 0 whatever its
    // level.
    one->set_elevation_rect(0, 0, 0, 0, 7, 0, 1);
    EXPECT_EQ(one->compute_tile_shape(0, 0), 0);

    auto m = make_map(9, 9);
    // A single tile goes from level 1 to 2. The shape belongs to the lower tiles around it and
    // depends on which side the higher one lies.
    m->set_elevation_rect(4, 4, 4, 4, 2, 0, 1);
    EXPECT_EQ(m->tile_at(3, 4)->slope_shape, 8);  // its E is one higher
    EXPECT_EQ(m->tile_at(3, 3)->slope_shape, 12); // its SE is one higher
    // Here the raised tile lies to the west; for (4, 3) on the next line it lies at y + 1, to the
    // south.
    EXPECT_EQ(m->tile_at(5, 4)->slope_shape, 5);
    EXPECT_EQ(m->tile_at(4, 3)->slope_shape, 7);
    // A peak of 2 among tiles of 1 already keeps the rule of one level per step, so fixing the
    // whole map must change nothing.
    m->fix_elevation_rect(0, 0, 8, 8, 2);
    EXPECT_EQ(m->tile_at(4, 4)->elevation, 2);
    EXPECT_EQ(m->tile_at(3, 4)->elevation, 1);

    // Levels are held to 0..8: a change of -3 stops at 0, and the requested level 12 further down
    // stops at 8. Painting with a change of -4 obeys the same lower limit.
    m->set_elevation_rect(0, 0, 0, 0, 0, -3, 1);
    EXPECT_EQ(m->tile_at(0, 0)->elevation, 0);
    m->set_elevation_rect(8, 8, 8, 8, 12, 0, 1);
    EXPECT_EQ(m->tile_at(8, 8)->elevation, 8);
    m->paint_elevation(1, 1, 0, -4);
    EXPECT_EQ(m->tile_at(1, 1)->elevation, 0);
}

TEST(MapElevation, PitsAreRaisedBelowTheLevelAndFlattenedAbove) {
    for (int L : {5, 0}) {
        auto m = make_map(5, 5);
        // All tiles start at level 2. With 3 on both sides in y, tile (2, 2) becomes a pit
        // although no step is larger than one, so a check of step height alone would miss it.
        m->fill(0, 2);
        m->tile_at(2, 1)->elevation = 3;
        m->tile_at(2, 3)->elevation = 3;
        m->fix_elevation_rect(2, 2, 2, 2, L);
        // With L = 5 the pit at 2 lies below the level and is raised to 3, the height of its
        // sides. With L = 0 it lies above, so the pit stays at 2 and both sides come down to it.
        if (L == 5) {
            EXPECT_EQ(m->tile_at(2, 2)->elevation, 3);
        } else {
            EXPECT_EQ(m->tile_at(2, 2)->elevation, 2);
            EXPECT_EQ(m->tile_at(2, 1)->elevation, 2);
            EXPECT_EQ(m->tile_at(2, 3)->elevation, 2);
        }
        // Every step left is at most one level.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x + 1 < 5; ++x)
                EXPECT_LE(std::abs(m->tile_at(x, y)->elevation - m->tile_at(x + 1, y)->elevation), 1);
    }
}

TEST(MapTerrain, EditsRefuseBadNumbersAndKeepOverlapFlags) {
    auto m = make_map(6, 6);
    // The terrain table has 55 entries, so 55 is the first number past it. The rectangle call two
    // lines down is stricter: 10 has an entry but is not below the map's terrain_count.
    EXPECT_FALSE(m->paint_terrain(1, 1, 0, 55));
    EXPECT_FALSE(m->paint_terrain(1, 1, 0, -1));
    EXPECT_FALSE(m->set_terrain_rect(nullptr, nullptr, 0, 0, 5, 5, 10, 1, 0)); // at terrain_count
    // A brush of size 0 or 1 paints one tile per point.
    for (int brush : {0, 1}) {
        // Filling again clears the tiles painted with the previous brush, which would otherwise be
        // counted too.
        m->fill(0, 1);
        m->paint_terrain_line(0, 0, 3, 0, brush, 4);
        int painted = 0;
        for (const VOK_Tile& t : m->tiles)
            painted += t.terrain == 4;
        // Both ends of the line belong to it: x = 0, 1, 2 and 3 make four tiles.
        EXPECT_EQ(painted, 4);
    }
    // Terrain 4 has the higher priority: its neighbours get the overlap flag.
    EXPECT_TRUE(m->tile_at(0, 1)->flags & tile_overlap_flag);
    // The flag sits on the lower tile that is overlapped, not on the painted one. Tile (5, 5)
    // touches no painted tile and stays clear as well.
    EXPECT_FALSE(m->tile_at(0, 0)->flags & tile_overlap_flag);
    EXPECT_FALSE(m->tile_at(5, 5)->flags & tile_overlap_flag);
}

TEST(MapTerrain, SmoothingFillsGapsBetweenTwoSides) {
    auto m = make_map(7, 7);
    m->fill(0, 1);
    // The two tiles are written directly so that no smoothing runs yet. Tile (3, 3) then has
    // terrain 6 on two opposite sides, and smoothing just that one tile must close the gap.
    m->tile_at(3, 2)->terrain = 6;
    m->tile_at(3, 4)->terrain = 6;
    m->smooth_terrain_rect(3, 3, 3, 3, 6);
    EXPECT_EQ(m->tile_at(3, 3)->terrain, 6);
}

// --- records ---

TEST(MapRecords, GameMapRoundTripsAndBadRecordsLeaveTheGrid) {
    auto m = make_map(5, 4);
    // Terrains 0 to 6 and elevations 0 to 2 are all within the limits the reader checks.
    // Neighbours may differ by two levels here: the record must keep the tiles as stored, without
    // fixing slopes.
    for (int i = 0; i < 20; ++i) {
        m->tiles[size_t(i)].terrain = uint8_t(i % 7);
        m->tiles[size_t(i)].elevation = uint8_t(i % 3);
    }
    const float table[] = {0.0f, 1.0f, 1.0f};
    int index = -1;
    // One zone map, one footprint shape and one visible cell are added so that these parts of the
    // record are not left at their starting values.
    m->zone_maps->get_zone_map(table, 3, &index);
    m->register_footprint_shape(2, 2, 1, 1, 3, 3);
    m->unified_visible_map->cells[7] = 0x00020002;
    const std::vector<uint8_t> saved = game_record(*m);

    // The target starts with another size, so reading has to replace the grid and not just fill
    // it.
    auto back = make_map(2, 2);
    Byte_Reader in(saved.data(), saved.size());
    ASSERT_TRUE(back->read_game_map(in));
    EXPECT_EQ(back->width, 5);
    EXPECT_EQ(back->zone_maps->get_count(), 1);
    EXPECT_EQ(back->footprint_count, 1);
    EXPECT_EQ(game_record(*back), saved);

    // Every truncation is refused and the grid stays.
    for (size_t n = 0; n < saved.size(); ++n) {
        // Each shorter prefix is tried, beginning with no bytes at all. The fatal ASSERT forms
        // stop at the first failure, as one broken check would otherwise report more than a
        // thousand lengths.
        Byte_Reader cut(saved.data(), n);
        ASSERT_FALSE(back->read_game_map(cut)) << n;
        ASSERT_EQ(back->width, 5);
    }
    struct Damage {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // Width and height take 8 bytes, the zone map count 4 and the one zone map 1315, and 2 more
    // bytes come before the tiles: 8 + 4 + 1315 + 2 = 1329. The 20 tiles take two bytes each,
    // terrain then elevation, so the footprint shapes start at 1369. Any change to the map built
    // above that alters these sizes must be followed here.
    const size_t tiles_at = 8 + 4 + (255 + 1020 + 20 + 4 + 12 + 4) + 2;
    const size_t shapes_at = tiles_at + 40;
    // Numbers are stored low byte first, so {0, 1, 0, 0} is 256 and four 0xFF bytes are -1. Most
    // of the values lie one past a limit: 255 for sizes and counts, 54 for terrain numbers and 8
    // for elevation.
    const Damage damages[] = {
        {"width 0", 0, {0, 0, 0, 0}},
        {"width 256", 0, {0, 1, 0, 0}},
        {"terrain 55", tiles_at, {55}},
        {"elevation 9", tiles_at + 1, {9}},
        {"256 footprint shapes", shapes_at, {0, 1, 0, 0}},
        {"zone count 256", tiles_at - 2 - 4, {0, 1, 0, 0}},
        {"zone map count -1", 8, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    // Each case damages a fresh copy of the good record. The target is reused, and comparing its
    // whole record afterwards shows that no part was stored before the bad value was found.
    for (const Damage& d : damages) {
        std::vector<uint8_t> bad = saved;
        std::memcpy(bad.data() + d.offset, d.bytes.data(), d.bytes.size());
        Byte_Reader r(bad.data(), bad.size());
        EXPECT_FALSE(back->read_game_map(r)) << d.what;
        EXPECT_EQ(game_record(*back), saved) << d.what;
    }
}

TEST(MapRecords, ScenarioMapRoundTrips) {
    auto m = make_map(3, 2);
    m->tiles[4].terrain = 9;
    m->tiles[4].elevation = 2;
    Byte_Writer out;
    m->write_scenario_map(out);
    // Width and height take 8 bytes, and 3 x 2 tiles of three bytes each take 18.
    ASSERT_EQ(out.size(), 8u + 18u);
    auto back = make_map(1, 1);
    Byte_Reader in(out.data().data(), out.size());
    ASSERT_TRUE(back->read_scenario_map(in));
    EXPECT_EQ(back->tiles[4].terrain, 9);
    EXPECT_EQ(back->tiles[4].elevation, 2);
    Byte_Writer again;
    back->write_scenario_map(again);
    EXPECT_EQ(again.data(), out.data());
}

TEST(MapRecords, BlockRoundTripsAndRefusesBadTables) {
    auto m = make_map(4, 4);
    std::strcpy(m->terrains[3].name, "Grass 3");
    m->terrains[3].substitute = 7;
    m->terrains[3].object_count = 2;
    m->terrains[3].object_types[0] = 50;
    m->borders[2].enabled = 1;
    // The last cell of the 19 x 12 frame table is filled, so a loop that stops short on writing or
    // reading would show.
    m->borders[2].frames[18][11] = {3, 4, 100};
    Byte_Writer out;
    m->write_block(out);
    ASSERT_EQ(out.size(), size_t(map_block_size));
    const std::vector<uint8_t> block = out.take();
    // Terrain entries start at byte 140 and take 468 bytes each, and the name follows the 2-byte
    // enabled flag: 140 + 1404 + 2 = 1546.
    EXPECT_EQ(block[140 + 3 * 468 + 2], 'G');
    VOK_Map back;
    Byte_Reader in(block.data(), block.size());
    ASSERT_TRUE(back.read_block(in));
    // The block holds the tables but no tiles, so reading it into a new map leaves the grid empty.
    EXPECT_TRUE(back.tiles.empty());
    Byte_Writer again;
    back.write_block(again);
    EXPECT_EQ(again.data(), block);

    // The terrains end at 140 + 55 * 468 = 25880, where 16 borders of 1440 bytes follow. The
    // counts refused are one past 55 terrains, 16 borders and 30 objects. A substitute may be -1
    // for none or a terrain number, so both -2 (0xFE, 0xFF) and 55 are refused.
    struct Damage {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
    } damages[] = {
        {"terrain count 56", 48948, {56, 0}},
        {"border count 17", 48950, {17, 0}},
        {"object count 31", 140 + 5 * 468 + 466, {31, 0}},
        {"substitute 55", 140 + 5 * 468 + 200, {55, 0}},
        {"substitute -2", 140 + 5 * 468 + 200, {0xFE, 0xFF}},
        {"tile width 0", 48954, {0, 0}},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bad = block;
        std::memcpy(bad.data() + d.offset, d.bytes.data(), d.bytes.size());
        VOK_Map target;
        // Terrain 1 comes before all the damaged fields. A reader that stored entries as it went
        // would overwrite this 77 before it met the bad value.
        target.terrains[1].blend_priority = 77;
        Byte_Reader r(bad.data(), bad.size());
        EXPECT_FALSE(target.read_block(r)) << d.what;
        EXPECT_EQ(target.terrains[1].blend_priority, 77) << d.what;
    }
    Byte_Reader short_block(block.data(), block.size() - 1);
    EXPECT_FALSE(back.read_block(short_block));
}

TEST(MapRecords, BlockWritesSoundIdsByTheSaveRule) {
    // The sound's id comes from the first bytes of its record, low byte first.
    const uint8_t record[] = {7, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Byte_Reader sound_in(record, sizeof record);
    VOK_Sound sound(sound_in, nullptr);
    ASSERT_EQ(sound.get_id(), 7);
    VOK_Map m;
    m.terrains[3].enabled = 1;
    m.terrains[3].sound = &sound;
    // This number must not reach the block: an enabled terrain with a sound writes the sound's own
    // id, 7.
    m.terrains[3].sound_number = 2;
    m.terrains[4].enabled = 1; // enabled without a sound
    m.terrains[4].sound_number = 9;
    m.terrains[5].sound_number = 12; // disabled: the stored number as it is
    m.borders[1].enabled = 1;
    m.borders[1].sound = &sound;
    m.borders[2].sound_number = 5; // disabled border: -1
    Byte_Writer out;
    m.write_block(out);
    const auto& b = out.data();
    auto i32 = [&](size_t at) {
        // The top byte is widened to unsigned before the shift, as a byte of 128 or more shifted
        // by 24 does not fit a signed int. The -1 values below have such a byte.
        return int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
    };
    // The sound number sits 44 bytes into a terrain entry and 36 bytes into a border entry. For
    // terrain 3 that is 140 + 1404 + 44 = 1588.
    EXPECT_EQ(i32(140 + 3 * 468 + 44), 7);
    EXPECT_EQ(i32(140 + 4 * 468 + 44), -1);
    EXPECT_EQ(i32(140 + 5 * 468 + 44), 12);
    EXPECT_EQ(i32(25880 + 1 * 1440 + 36), 7);
    EXPECT_EQ(i32(25880 + 2 * 1440 + 36), -1);
}

TEST(MapRecords, PicturesThatDoNotLoadLeaveTheFileFlags) {
    // No archive holds these pictures: the enabled entries stay enabled without a shape, the
    // disabled one stays disabled, and the tiles read as their own terrain.
    auto m = make_map(4, 4);
    m->terrains[5].enabled = 0;
    m->borders[1].enabled = 1;
    std::strcpy(m->terrains[3].shape_file, "missing");
    std::strcpy(m->borders[1].shape_file, "missing");
    m->load_terrain_shapes(nullptr, 0);
    m->load_border_shapes(nullptr, 0);
    EXPECT_TRUE(m->terrains[3].enabled);
    EXPECT_EQ(m->terrains[3].shape, nullptr);
    EXPECT_FALSE(m->terrain_has_picture(3));
    EXPECT_FALSE(m->terrains[5].enabled);
    EXPECT_TRUE(m->borders[1].enabled);
    EXPECT_FALSE(m->border_has_picture(1));
    // Numbers outside the table get the answer no and are not used as an index.
    EXPECT_FALSE(m->terrain_has_picture(-1));
    EXPECT_FALSE(m->terrain_has_picture(map_terrain_count));
    // What a tile reads as depends on the enabled flag, not on the picture: terrain 3 is enabled
    // without one and keeps its number, while the disabled 5 reads as 0.
    m->tile_at(1, 1)->terrain = 3;
    m->tile_at(2, 2)->terrain = 5;
    EXPECT_EQ(m->get_terrain(1, 1), 3);
    EXPECT_EQ(m->get_terrain(2, 2), 0);
    // The block written back keeps the flags as they came.
    Byte_Writer out;
    // The flag is the first byte of each entry. If a failed load cleared it, a block written on a
    // machine without the pictures would lose those terrains.
    m->write_block(out);
    EXPECT_EQ(out.data()[140 + 3 * 468], 1);
    EXPECT_EQ(out.data()[140 + 5 * 468], 0);
    EXPECT_EQ(out.data()[25880 + 1 * 1440], 1);
}

TEST(MapObjects, FindTileObjectByTypeStateAndDistance) {
    // Master ids come from the master type; these objects have none (-1).
    auto m = make_map(4, 4);
    VOK_Tile* t = m->tile_at(1, 1);
    // Measured from (1, 1), b is about 0.28 away, c 0.71 and a 1.27. The order on the tile is a,
    // b, c, so the first object and the nearest one differ.
    VOK_Static_Object a(nullptr, nullptr, 1.9f, 1.9f, 0, 0), b(nullptr, nullptr, 1.2f, 1.2f, 0, 0),
        c(nullptr, nullptr, 1.5f, 1.5f, 0, 0);
    a.state = 2;
    b.state = 3;
    c.state = 2;
    for (VOK_Static_Object* o : {static_cast<VOK_Static_Object*>(&a), static_cast<VOK_Static_Object*>(&b),
                                 static_cast<VOK_Static_Object*>(&c)})
        m->add_tile_object(t, o);
    EXPECT_EQ(m->find_tile_object(t, -1, -1.0f, 5.0f, 0, 0, nullptr), &a); // x of -1: the first
    EXPECT_EQ(m->find_tile_object(t, -1, 1.0f, 1.0f, 0, 0, nullptr), &b);  // the nearest
    // With these arguments b is passed over for its state 3, and c wins over a by distance.
    EXPECT_EQ(m->find_tile_object(t, -1, 1.0f, 1.0f, 1, 2, nullptr), &c);  // the nearest alive
    EXPECT_EQ(m->find_tile_object(t, 50, 1.0f, 1.0f, 0, 0, nullptr), nullptr);
    EXPECT_EQ(m->find_tile_object_of_level(t, 10), &a);
    EXPECT_EQ(m->find_tile_object_of_level(t, 70), nullptr);
    // The objects live on the stack and are destroyed before the map, so they are taken off the
    // tile first; its list would otherwise point at dead objects.
    for (VOK_Static_Object* o : {static_cast<VOK_Static_Object*>(&a), static_cast<VOK_Static_Object*>(&b),
                                 static_cast<VOK_Static_Object*>(&c)})
        m->remove_tile_object(t, o);
}

TEST(MapRecords, GeneratorDefinitionsRoundTrip) {
    VOK_Random_Map_Generator g;
    g.definitions.resize(2);
    g.definitions[0].fields[0] = 7;
    // The entry counts in the fields have to match the lengths of the lists: field 10 gives 1 land
    // of 44 numbers, field 12 gives 2 terrains of 24, and field 16 gives 1 elevation of 24.
    g.definitions[0].fields[10] = 1;
    g.definitions[0].lands.assign(44, 3);
    g.definitions[1].fields[12] = 2;
    g.definitions[1].terrains.assign(48, 9);
    g.definitions[1].elevations.assign(24, 1);
    g.definitions[1].fields[16] = 1;
    Byte_Writer out;
    g.write(out);
    Byte_Reader r(out.data().data(), out.size());
    VOK_Record_In_Memory in(r);
    auto back = VOK_Random_Map_Generator::VOK_Random_Map_Generator_from_stream(in);
    ASSERT_TRUE(back);
    Byte_Writer again;
    back->write(again);
    EXPECT_EQ(again.data(), out.data());
}

// --- text tables ---

std::string terrain_line(int number, const std::string& name, int priority, int substitute, int pairs) {
    // Builds one terrain of the text table: the main line, 19 lines of frame counts, then as many
    // border pairs as the main line announced. The reader needs that last number to know where the
    // next terrain starts.
    std::string s = std::to_string(number) + " " + name + " g_" + std::to_string(number) + " 15000 " +
                    std::to_string(priority) + " 1 0 10 11 12 -1 1 2 1.0 4.0 " + std::to_string(substitute) +
                    " 0 0 1 2 3 4 " + std::to_string(pairs) + "\r\n";
    for (int s19 = 0; s19 < 19; ++s19)
        s += "1 2\r\n";
    // The first pair names terrain 1 and each further one terrain 99, which is outside the table.
    for (int p = 0; p < pairs; ++p)
        s += std::to_string(p == 0 ? 1 : 99) + " 3\r\n";
    return s;
}

TEST(MapText, TerrainTableLinesAndRefusals) {
    VOK_Map m;
    // Terrain 12 comes twice so that the later entry has to replace the earlier one. Between them
    // stands a name that is too long, and at the end a number outside the table. Each refused
    // entry still has its 19 frame lines and its pair, which must be skipped or they would be read
    // as terrains.
    const std::string text = "4\r\n" + terrain_line(12, "Long_Grass", 5, -1, 2) +
                             terrain_line(3, "A_name_far_too_long_for_it", 1, -1, 1) +
                             terrain_line(12, "Short_Grass", 8, -1, 0) +
                             terrain_line(70, "Nowhere", 1, -1, 1);
    std::string messages;
    ASSERT_TRUE(m.read_terrain_table_text(text, &messages));
    // The count is the number on the first line, whatever entries were accepted and however high
    // their numbers are.
    EXPECT_EQ(m.terrain_count, 4);
    const VOK_Terrain_Type& t = m.terrains[12];
    EXPECT_TRUE(t.enabled);
    // Underscores stand for spaces in the file, since a space ends a column.
    EXPECT_STREQ(t.name, "Short Grass");
    EXPECT_EQ(t.blend_priority, 8);
    EXPECT_EQ(t.frames[18].first_frame, 36);
    EXPECT_EQ(t.view_ratio, 4);
    EXPECT_FALSE(m.terrains[3].enabled); // refused with its dependent lines
    EXPECT_NE(messages.find("longer than 16"), std::string::npos);
    EXPECT_NE(messages.find("70"), std::string::npos);

    VOK_Map pairs;
    ASSERT_TRUE(pairs.read_terrain_table_text("1\r\n" + terrain_line(2, "Sand", 1, -1, 2)));
    EXPECT_EQ(pairs.terrains[2].border_with[1], 3); // the pair naming terrain 99 is dropped

    // Object entries come only from the object table: 30 at most per enabled terrain.
    std::string objects = "0\r\n";
    // The first line says 0, yet the rows after it are read. Terrain 12 gets 32 rows and keeps 30;
    // the row for terrain 40 is dropped because that terrain is not enabled.
    for (int i = 0; i < 32; ++i)
        objects += "12 50 1000 1\r\n";
    objects += "40 50 1000 1\r\n";
    ASSERT_TRUE(m.read_terrain_object_table_text(objects));
    EXPECT_EQ(m.terrains[12].object_count, 30);
    EXPECT_EQ(m.terrains[40].object_count, 0);
}

// The ratio of the view columns goes into the data file: saturated to 16 bits, NaN as 0, so every
// machine writes the same bytes (86132.6 was found by the fuzzer).
TEST(MapText, ViewRatiosSaturate) {
    struct Case {
        const char* floats;
        int16_t ratio;
    };
    // The ratio is the second number divided by the first. 65535.0 / 2.0 = 32767.5 is cut to
    // 32767, and 65536.0 / -2.0 = -32768 just fits. A first number of 0 gives 0 and not the limit
    // that infinity gives.
    const Case cases[] = {
        {"1.0 4.0", 4},         {"1.0 86132.6", 32767},   {"-1.0 86132.6", -32768}, {"1e-30 1e30", 32767},
        {"1.0 inf", 32767},     {"1.0 -inf", -32768},     {"1.0 nan", 0},           {"0 5.0", 0},
        {"2.0 65535.0", 32767}, {"-2.0 65536.0", -32768},
    };
    for (const Case& c : cases) {
        std::string line = terrain_line(5, "Mud", 1, -1, 0);
        // The searched text is 9 characters long with its spaces. The spaces keep it from matching
        // inside other numbers and are put back around the new values.
        line.replace(line.find(" 1.0 4.0 "), 9, std::string(" ") + c.floats + " ");
        std::string border = "1 Shore b_1 15100 0 1 2 3 -1 4 5 " + std::string(c.floats) + " 6 7 8\r\n";
        for (int i = 0; i < 19 * 12; ++i)
            border += "1 1\r\n";
        VOK_Map m;
        ASSERT_TRUE(m.read_terrain_table_text("1\r\n" + line)) << c.floats;
        ASSERT_TRUE(m.read_border_table_text("1\r\n" + border)) << c.floats;
        EXPECT_EQ(m.terrains[5].view_ratio, c.ratio) << c.floats;
        EXPECT_EQ(m.borders[1].view_ratio, c.ratio) << c.floats;
    }
}

// First frames are 16-bit: frame counts whose running sum passes 32767 (up to 32767 x 32767 each,
// which overflowed an int) refuse the line with a message; a sum that ends at 32767 still fits.
TEST(MapText, FrameCountsThatNoTableHoldsAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::string> pairs; // the first pairs; the rest are "0 0"
        bool fits;
    };
    // Each pair adds its product to the first frame of the next one. 32767 * 1 puts the next pair
    // at 32767, which fits while only "0 0" follows; one more "1 1" would start a pair at 32768.
    // -32767 * 2 = -65534 falls below the lower limit. With the largest counts, the third product
    // takes the sum past what an int holds.
    const Case cases[] = {
        {"largest counts", {"32767 32767", "32767 32767", "32767 32767", "32767 32767"}, false},
        {"ends at 32767", {"32767 1", "0 0"}, true},
        {"one past", {"32767 1", "1 1", "0 0"}, false},
        {"below -32768", {"-32767 2", "0 0"}, false},
    };
    for (const Case& c : cases) {
        std::string terrain = "5 Mud g_5 15000 1 1 0 10 11 12 -1 1 2 1.0 4.0 -1 0 0 1 2 3 4 0\r\n";
        std::string border = "1 Shore b_1 15100 0 1 2 3 -1 4 5 1.0 2.0 6 7 8\r\n";
        for (int i = 0; i < 19 * 12; ++i) {
            const std::string pair = i < int(c.pairs.size()) ? c.pairs[size_t(i)] : "0 0";
            // A terrain has 19 pairs and a border 228. The cases use at most the first four, so
            // both tables meet the same sums.
            if (i < 19) terrain += pair + "\r\n";
            border += pair + "\r\n";
        }
        VOK_Map m;
        std::string messages;
        // Reading succeeds even when an entry is refused: the refusal shows in the enabled flag
        // and in the message.
        ASSERT_TRUE(m.read_terrain_table_text("1\r\n" + terrain, &messages)) << c.what;
        ASSERT_TRUE(m.read_border_table_text("1\r\n" + border, &messages)) << c.what;
        EXPECT_EQ(m.terrains[5].enabled != 0, c.fits) << c.what;
        EXPECT_EQ(m.borders[1].enabled != 0, c.fits) << c.what;
        EXPECT_EQ(messages.find("past 32767") != std::string::npos, !c.fits) << c.what;
    }
}

TEST(MapText, BorderTableSkipsBadNumbers) {
    std::string line = "1 Shore b_1 15100 0 1 2 3 -1 4 5 1.0 2.0 6 7 8\r\n";
    for (int i = 0; i < 19 * 12; ++i)
        line += "1 1\r\n";
    std::string bad = line;
    // The leading 1 becomes 9 and a new 1 goes in front, which makes border 19, past the 16 there
    // are. Its 228 frame lines must be skipped for the good border after it to be found.
    bad[0] = '9';
    bad.insert(0, "1");
    VOK_Map m;
    ASSERT_TRUE(m.read_border_table_text("2\r\n" + bad + line));
    EXPECT_TRUE(m.borders[1].enabled);
    // Each pair takes one frame, so a cell's first frame equals its position: 18 * 12 + 11 = 227.
    EXPECT_EQ(m.borders[1].frames[18][11].first_frame, 19 * 12 - 1);
    EXPECT_EQ(m.borders[1].view_bytes[0], 2);
    EXPECT_EQ(m.borders[1].view_bytes[1], 1);
}

// --- tile object lists and footprints ---

TEST(MapObjects, ListsChangeClassAndReuseBlocks) {
    auto m = make_map(4, 4); // a small map: the area rule gives no blocks, a chunk still holds one
    VOK_Tile* t = m->tile_at(1, 1);
    std::vector<std::unique_ptr<VOK_Static_Object>> objects;
    for (int i = 0; i < 251; ++i)
        objects.push_back(std::make_unique<VOK_Static_Object>(nullptr, nullptr, 1.5f, 1.5f, 0.0f, 0));
    VOK_Static_Object** first = nullptr;
    ASSERT_TRUE(m->add_tile_object(t, objects[0].get()));
    first = t->objects;
    m->remove_tile_object(t, objects[0].get());
    EXPECT_EQ(t->object_count, 0);
    ASSERT_TRUE(m->add_tile_object(t, objects[0].get()));
    EXPECT_EQ(t->objects, first); // the returned block is taken first

    int classes_seen[251] = {};
    for (int i = 1; i < 250; ++i) {
        ASSERT_TRUE(m->add_tile_object(t, objects[size_t(i)].get()));
        // The array is indexed by the number of objects on the tile, and adding object i makes
        // that i + 1. The highest index is thus 250, which is why it has 251 entries.
        classes_seen[i + 1] = VOK_Map::pool_class_of(t->object_count);
    }
    EXPECT_EQ(classes_seen[3], 1);
    EXPECT_EQ(classes_seen[5], 2);
    EXPECT_EQ(classes_seen[13], 3);
    // A tile holds at most 250 objects. The refused one must leave the list as it was.
    EXPECT_FALSE(m->add_tile_object(t, objects[250].get()));
    EXPECT_EQ(t->object_count, 250);
    // Taking objects off moves the list back through the smaller block classes. The first two must
    // survive each move, in their order.
    for (int i = 249; i >= 2; --i)
        m->remove_tile_object(t, objects[size_t(i)].get());
    EXPECT_EQ(t->object_count, 2);
    EXPECT_EQ(t->objects[0], objects[0].get());
    EXPECT_EQ(t->objects[1], objects[1].get());
    m->remove_tile_object(t, objects[250].get()); // not on the tile: nothing
    EXPECT_EQ(t->object_count, 2);
}

TEST(MapObjects, DeletingAnObjectMarksTheTile) {
    struct Watcher : VOK_Static_Object {
        int* seen;
        VOK_Tile* t;
        Watcher(int* s, VOK_Tile* tile) : VOK_Static_Object(nullptr, nullptr, 0, 0, 0, 0), seen(s), t(tile) {}
        // The flag is raised only while the deletion runs, so it is read from inside the object's
        // destructor. A value of -1 afterwards would mean that the destructor never ran.
        ~Watcher() override { *seen = t->deleting; }
    };
    auto m = make_map(3, 3);
    VOK_Tile* t = m->tile_at(0, 0);
    int seen = -1;
    m->add_tile_object(t, new Watcher(&seen, t));
    // The map deletes the object itself, so the raw new above needs no matching delete.
    m->delete_tile_object(t, 0);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(t->deleting, 0);
    EXPECT_EQ(t->object_count, 0);
}

TEST(MapFootprints, MarksWalksAndShapes) {
    auto m = make_map(40, 10);
    // The anchor is (5, 4) and the rectangle runs from (5, 3) to (24, 5), 20 tiles wide and 3
    // high. The anchor can then be found from a far tile such as (20, 3), and the rectangle from
    // its last corner.
    ASSERT_TRUE(m->mark_footprint(5, 4, 5, 3, 24, 5));
    int ax, ay;
    ASSERT_TRUE(m->find_footprint_anchor(20, 3, &ax, &ay));
    EXPECT_EQ(ax, 5);
    EXPECT_EQ(ay, 4);
    int x0, y0, x1, y1;
    ASSERT_TRUE(m->get_footprint_rect(24, 5, &x0, &y0, &x1, &y1));
    EXPECT_EQ(x0, 5);
    EXPECT_EQ(y0, 3);
    EXPECT_EQ(x1, 24);
    EXPECT_EQ(y1, 5);
    EXPECT_FALSE(m->get_footprint_rect(30, 5, &x0, &y0, &x1, &y1));
    EXPECT_FALSE(m->mark_footprint(1, 1, 2, 2, 4, 4)); // anchor outside
    // A single tile counts as success without any mark, as it is its own anchor.
    EXPECT_TRUE(m->mark_footprint(1, 1, 1, 1, 1, 1));  // one tile: nothing marked
    EXPECT_EQ(m->tile_at(1, 1)->flags & tile_footprint_mask, 0);
    ASSERT_TRUE(m->clear_footprint(5, 3, 24, 5));
    EXPECT_EQ(m->tile_at(20, 3)->flags & tile_footprint_mask, 0);

    const int a = m->register_footprint_shape(10, 5, 9, 4, 11, 6);
    // Shapes are kept relative to the anchor: both reach one tile to each side, so the second call
    // returns the existing number.
    EXPECT_EQ(a, m->register_footprint_shape(20, 5, 19, 4, 21, 6)); // same extents, other anchor
    // Shape numbers start at 1, hence the - 1 for the index; 0 is returned when there is no shape
    // to give.
    EXPECT_EQ(m->footprint_points[size_t(a - 1)].xy.size(), 8u);    // the four corners only
    const int b = m->register_footprint_shape(0, 0, 0, 0, 4, 0);
    // For a strip from (0, 0) to (4, 0) the points are the far end and the middle at 2. The
    // anchor's own tile is left out.
    EXPECT_EQ(m->footprint_points[size_t(b - 1)].xy, (std::vector<int32_t>{4, 0, 2, 0}));
    EXPECT_EQ(m->register_footprint_shape(3, 3, 3, 3, 3, 3), 0);

    // The registry holds 255 shapes: a link byte names them.
    for (int w = 1; m->footprint_count < 255; ++w)
        m->register_footprint_shape(0, 0, 0, 0, w % 40, w / 40);
    // This extent has not been registered by the loop, which stops well before w = 399, so the 0
    // comes from the full registry and not from a shape already known.
    EXPECT_EQ(m->register_footprint_shape(0, 0, 0, 0, 39, 9), 0);
}

// --- image cache ---

TEST(MapImageCache, SizeFollowsMemoryAndAFullCacheGivesUp) {
    auto m = make_map(30, 30);
    VOK_Map_View v;
    m->init_image_cache(&v, uint64_t(64) << 20);
    EXPECT_EQ(m->image_cache.capacity, 1200);
    m->init_image_cache(&v, uint64_t(33) << 20);
    EXPECT_EQ(m->image_cache.capacity, 0);
    // With a capacity of 0, tiles do not get images of their own but use one per slope shape.
    // Releasing a tile must leave that image in place, since others may be drawing with it.
    VOK_Shape* shared = m->get_tile_image(m->tile_at(0, 0));
    EXPECT_EQ(shared, m->image_cache.shared[0]);
    m->release_tile_image(m->tile_at(0, 0));
    EXPECT_EQ(m->image_cache.shared[0], shared);

    VOK_Map::forced_image_cache_size = 4;
    m->init_image_cache(&v, uint64_t(512) << 20);
    // The forced size is static and would apply to the maps of later tests, so it is reset right
    // after use.
    VOK_Map::forced_image_cache_size = -1;
    EXPECT_EQ(m->image_cache.capacity, 4);
    v.pixel_width = 100000; // everything is in view
    v.pixel_height = 100000;
    v.scroll_x = -50000;
    v.scroll_y = -50000;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(m->get_tile_image(m->tile_at(i, 0)));
    // Full, every entry of this slope shape and in view: the first one gives up its image.
    ASSERT_TRUE(m->get_tile_image(m->tile_at(5, 5)));
    // The view covers every tile, so no entry could be picked for being out of sight, and the
    // oldest one had to go. Its tile must forget the image too.
    EXPECT_EQ(m->tile_at(0, 0)->image, nullptr);
    m->release_tile_image(m->tile_at(5, 5));
    EXPECT_TRUE(m->get_tile_image(m->tile_at(6, 6)));
    m->free_image_cache();
    // Freeing the cache also clears the pointers in the tiles, which would otherwise point at
    // freed images.
    EXPECT_EQ(m->tile_at(6, 6)->image, nullptr);
}

// --- terrain objects and generation ---

struct Recording_Player : VOK_Player {
    using VOK_Player::VOK_Player;
    std::vector<std::pair<float, float>> made;
    int has_master_type(int id) const override { return id == 50; }
    // 0 means that nothing is in the way, so each attempt reaches make_object. That call only
    // notes the position and returns no object, which the placing code has to accept.
    int can_place_object(int, float, float, int, int, int, int) override { return 0; }
    VOK_Static_Object* make_object(int, float x, float y, float, int) override {
        made.push_back({x, y});
        return nullptr;
    }
};

TEST(MapTerrainObjects, AmountsBelowOneObjectAtTheCentre) {
    auto m = make_map(3, 3);
    VOK_Game_World world;
    VOK_Sim_Scope in_world(world.sim_context()); // the seeds below are the world's generator's
    world.players.push_back(std::make_unique<Recording_Player>(&world, 0, 1));
    auto& nature = static_cast<Recording_Player&>(*world.players[0]);
    m->terrains[2].object_count = 1;
    m->terrains[2].object_types[0] = 50;
    // Amounts are in thousandths of an object: 999 gives one object almost every time and never
    // two.
    m->terrains[2].object_amounts[0] = 999;
    m->terrains[2].object_placement[0] = 1;
    int total = 0;
    for (uint32_t seed = 1; seed < 40; ++seed) {
        VOK_Random::set_state(seed);
        nature.made.clear();
        m->tile_at(1, 1)->terrain = 2;
        m->place_terrain_objects(&nature, &world, 1, 1, 0);
        ASSERT_LE(nature.made.size(), 1u);
        for (auto [x, y] : nature.made) {
            EXPECT_FLOAT_EQ(x, 1.5f);
            EXPECT_FLOAT_EQ(y, 1.5f);
        }
        total += int(nature.made.size());
    }
    // Without this, the loop would pass even if nothing were ever placed.
    EXPECT_GT(total, 0);
    // 2500 gives two objects and a third by chance.
    m->terrains[2].object_amounts[0] = 2500;
    nature.made.clear();
    // No seed is set here, since both possible results, two or three objects, are accepted.
    m->place_terrain_objects(&nature, &world, 1, 1, 0);
    EXPECT_GE(nature.made.size(), 2u);
    EXPECT_LE(nature.made.size(), 3u);
}

struct Noise_Module : VOK_Random_Map_Script_Module {
    using VOK_Random_Map_Script_Module::VOK_Random_Map_Script_Module;
    // Takes one draw per tile from the current generator, so the terrain shows directly which seed
    // was in force.
    int generate(VOK_Map* map) override {
        for (VOK_Tile& t : map->tiles)
            t.terrain = static_cast<uint8_t>(VOK_Random::next() % 10);
        return 1;
    }
};
struct Noise_Map : VOK_Map {
    // Generation gets its module through this call, so the map runs the noise module and needs no
    // script.
    std::unique_ptr<VOK_Random_Map_Script_Module> make_script_module(const char* name, int r) override {
        return std::make_unique<Noise_Module>(name, r);
    }
};

TEST(MapGeneration, OneSeedGivesOneMap) {
    VOK_Game_World world;
    VOK_Sim_Scope in_world(world.sim_context()); // the map generates with the world's generator
    world.game_state = 0;
    auto generate = [&](int32_t seed) {
        Noise_Map m;
        m.world = &world;
        m.terrain_count = 10;
        m.terrains[0].enabled = 1;
        vok_map_seed.map_seed = seed;
        EXPECT_TRUE(m.generate_script_map(12, 9, "noise"));
        EXPECT_EQ(world.game_state, 0);
        std::vector<uint8_t> terrain;
        for (const VOK_Tile& t : m.tiles)
            terrain.push_back(t.terrain);
        // The generator's state is returned with the terrain, so equal results also mean that the
        // generator is left in the same place.
        return std::pair{terrain, VOK_Random::get_state()};
    };
    VOK_Random::set_state(1);
    const auto a = generate(1234);
    // The generator starts from a different state than before the first run, so equal results can
    // only come from the seed setting.
    VOK_Random::set_state(999);
    const auto b = generate(1234);
    EXPECT_EQ(a, b);
    EXPECT_NE(generate(1235).first, a.first);
    // -1 draws the seed and records it.
    VOK_Random::set_state(5);
    generate(-1);
    VOK_Random::set_state(5);
    // Starting again from state 5, the first number drawn must be the recorded seed. The map
    // therefore has to draw its seed before it uses the generator for anything else.
    EXPECT_EQ(vok_map_seed.seed_used, VOK_Random::next());
    vok_map_seed.map_seed = -1;
}

} // namespace

namespace {

// Counts the calls that generation makes back into the world, in place of the real resets.
struct Counting_World : VOK_Game_World {
    int resets = 0, visibility_resets = 0;
    void reset_time() override { ++resets; }
    void reset_player_visibility() override { ++visibility_resets; }
};

TEST(MapGeneration, BlankAndNumericMaps) {
    Counting_World world;
    world.game_state = 0; // a running game: generation puts the state back
    world.players.push_back(std::make_unique<VOK_Player>(&world, 0, 1));
    VOK_Player& nature = *world.players[0];
    auto m = make_map(2, 2);
    m->world = &world;
    m->new_map_filled(&nature, &world, 3, 6, 5);
    EXPECT_EQ(m->width, 6);
    for (const VOK_Tile& t : m->tiles)
        EXPECT_EQ(t.terrain, 3);
    // Filling a new map resets the time and the players' visibility exactly once each.
    EXPECT_EQ(world.resets, 1);
    EXPECT_EQ(world.visibility_resets, 1);

    // The numeric generator needs a definition for the map type.
    m->generator = std::make_unique<VOK_Random_Map_Generator>();
    // One definition serves map type 0 only. Type 1 is refused before the grid is touched, so the
    // width stays 6.
    m->generator->definitions.resize(1);
    vok_map_seed.map_seed = 77;
    EXPECT_FALSE(m->generate_numeric_map(&world, 8, 8, 1, 2));
    EXPECT_EQ(m->width, 6);
    EXPECT_TRUE(m->generate_numeric_map(&world, 8, 8, 0, 2));
    EXPECT_EQ(m->width, 8);
    EXPECT_EQ(vok_map_seed.seed_used, 77);
    EXPECT_EQ(m->generator->map_type, -1); // finished
    EXPECT_EQ(world.game_state, 0);
    vok_map_seed.map_seed = -1;
}

} // namespace
