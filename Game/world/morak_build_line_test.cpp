// The build-line command: straight, diagonal and L-shaped lines, payment per piece, the gaps closed
// at a line's ends, and builders spread over the new foundations.
#include "Engine/comm/comm_handler.h"
#include "Engine/data/data_test_support.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/world/command.h"
#include "Engine/world/world_services_test_support.h"
#include "Engine/world/world_settings.h"
#include "Engine/world/world_test_support.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_objects.h"
#include "Game/units/units_test_support.h"
#include "Game/world/morak_command_handler.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace morak_build_line_tests {

// Serves both as the slot in master_types and as the id that pieces() compares with, so the two
// must agree. setup() makes room for 8 types, so it has to stay below 8.
constexpr int16_t wall_type = 6;

constexpr int16_t worker_type = 5;

// A blank 20 by 20 world in which players 1 and 2 have the same wall and worker types. Tests drive
// it through line(), which feeds a raw record to the handler, and read the outcome back from
// pieces() and attribute 0.
struct Line_World {
    data_test::Tables tables;
    // Declared before the world: its objects leave the visible maps before these go.
    std::vector<std::unique_ptr<VOK_Player_Visible_Map>> sight;
    MORAK_World world;
    world_test::Recording_Services services;
    MORAK_Game_Services game;
    VOK_Comm_Handler comm;
    MORAK_Command_Handler* h = nullptr;

    // The work sits in a void method because gtest's ASSERT macros return from the function they
    // stand in, which a constructor does not allow.
    Line_World() { setup(); }
    void setup() {
        world_test::fill_definitions(world);
        world.services = &services;
        world.set_game_services(&game);
        world.set_communications(&comm);
        VOK_World_Settings settings;
        settings.map_width = settings.map_height = 20;
        settings.player_count = 3;
        ASSERT_NE(world.new_blank_map_game(settings, 7), 0);
        h = dynamic_cast<MORAK_Command_Handler*>(world.command_processor.get());
        ASSERT_NE(h, nullptr);
        h->set_communications(&comm);
        for (int n = 1; n <= 2; ++n) {
            MORAK_Player* p = player(n);
            p->master_types.resize(8);
            auto t = objects_test::zero_type<MORAK_Master_Building_Object>(wall_type, 80, 50);
            t->object_class = 6;
            t->size_x = t->size_y = 0.5f;
            t->size_z = 1.0f;
            t->missile_type_id = -1;
            t->default_task = -1;
            t->train_time = 5;
            t->completion_type_id = t->completion_effect = t->completion_research_id = -1;
            t->head_building_id = t->linked_type_id = t->salvage_type_id = -1;
            for (int16_t& a : t->annex_type_id)
                a = -1;
            // A piece takes 10 of attribute 0, so a line of 7 tiles lowers the 1000 set below to
            // 930.
            t->costs[0] = {0, 10, 1, 0};
            p->master_types[wall_type] = std::move(t);
            p->master_types[worker_type] = units_test::text_type(70, tables, worker_type);
            p->set_attribute(0, 1000.0f);
            if (!p->visible_map) {
                sight.push_back(std::make_unique<VOK_Player_Visible_Map>(world.map.get(), p));
                p->visible_map = sight.back().get();
            }
            p->visible_map->add_sight_rect(0, 0, 19, 19, 1);
        }
    }
    MORAK_Player* player(int n) { return dynamic_cast<MORAK_Player*>(world.get_player(n)); }

    // Runs a line record of the player with the listed unit ids.
    void line(int p, int x1, int y1, int x2, int y2, std::vector<int32_t> ids = {}) {
        // A head of 16 bytes and 4 per id: two ids make 24. decode_layout refuses a record whose
        // length differs from this sum.
        std::vector<uint8_t> r(16 + 4 * ids.size(), 0);
        r[0] = morak_command_build_line;
        r[1] = static_cast<uint8_t>(ids.size());
        r[2] = static_cast<uint8_t>(p);
        r[3] = uint8_t(x1), r[4] = uint8_t(y1), r[5] = uint8_t(x2), r[6] = uint8_t(y2);
        vok_command_put_i16(r.data() + 8, wall_type);
        vok_command_put_i32(r.data() + 12, -1);
        for (size_t i = 0; i < ids.size(); ++i)
            vok_command_put_i32(r.data() + 16 + 4 * i, ids[i]);
        // The result is the verdict on the record's form, so it is 0 even for a line that places
        // nothing, as with the foreign builder further down.
        EXPECT_EQ(h->process_command(r.data(), static_cast<int>(r.size()), p), 0);
    }
    // The tiles holding the player's pieces, in order.
    std::vector<std::pair<int, int>> pieces(int p) {
        std::vector<std::pair<int, int>> out;
        // Empty slots in the list are passed over, and a position is cut to its tile, so a piece
        // standing at 3.5 counts as tile 3.
        for (VOK_Static_Object* o : player(p)->objects->entries)
            if (o && o->master && o->master->id == wall_type && o->state < 3)
                out.push_back({static_cast<int>(o->x), static_cast<int>(o->y)});
        // Sorted by x, then y, so the expected lists do not depend on the order in which the
        // pieces were made.
        std::sort(out.begin(), out.end());
        return out;
    }
};

using Tiles = std::vector<std::pair<int, int>>;

TEST(BuildLine, StraightDiagonalLAndPoint) {
    struct Case {
        const char* what;
        int x1, y1, x2, y2;
        Tiles tiles;
    };
    // The longer leg of an L comes first and the corner counts once: 3,3 to 7,5 gives 5 tiles
    // along x and 2 more along y, 7 in all. The point at 2,2 gets no closing tiles, though the
    // diagonal that starts there does.
    const Case cases[] = {
        {"an L: along x first", 3, 3, 7, 5, {{3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {7, 4}, {7, 5}}},
        {"an L: along y first", 3, 3, 4, 7, {{3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}, {4, 7}}},
        {"a diagonal of 5", 5, 5, 9, 9, {{5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}},
        {"two tiles from the corner the start closes to the edge",
         2,
         2,
         4,
         4,
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"a point", 2, 2, 2, 2, {{2, 2}}},
    };
    for (const Case& c : cases) {
        auto f = std::make_unique<Line_World>();
        // The qualified call runs VOK_Player's own make_object, whatever MORAK_Player may put in
        // its place. The worker stands at 15.5, clear of the lines.
        VOK_Static_Object* u = f->player(1)->VOK_Player::make_object(worker_type, 15.5f, 15.5f, 0.0f);
        ASSERT_TRUE(u);

        // Read after the worker is made, so the difference measured below comes from the line
        // alone.
        const float food = f->player(1)->attributes[0];
        f->line(1, c.x1, c.y1, c.x2, c.y2, {u->id});
        EXPECT_EQ(f->pieces(1), c.tiles) << c.what;
        EXPECT_FLOAT_EQ(f->player(1)->attributes[0], food - 10.0f * float(c.tiles.size())) << c.what;
    }
}

TEST(BuildLine, GapsOfOneOrTwoTilesAreClosed) {
    struct Case {
        const char* what;
        int piece_x; // an existing piece on row 3; -1 none
        int computer;
        int end_x;
        Tiles added;
    };
    // The start at 3 has three free tiles before the edge, so it stays open and just the far end
    // changes. With the piece on 10, tiles 8 and 9 are filled; with it on 11 the gap is 8, 9 and
    // 10 and stays.
    const Case cases[] = {
        {"two short", 10, 0, 7, {{8, 3}, {9, 3}}},
        {"one short", 9, 0, 7, {{8, 3}}},
        {"three short: nothing", 11, 0, 7, {}},
        {"the map's edge stops too", -1, 0, 17, {{18, 3}, {19, 3}}},
        {"three short of the edge: nothing", -1, 0, 16, {}},
        {"a computer player's line: never", 10, 1, 7, {}},
    };
    for (const Case& c : cases) {
        auto f = std::make_unique<Line_World>();
        if (c.piece_x >= 0)
            f->player(2)->VOK_Player::make_object(wall_type, float(c.piece_x) + 0.5f, 3.5f, 0.0f);
        f->player(1)->computer_player = uint8_t(c.computer);
        VOK_Static_Object* u = f->player(1)->VOK_Player::make_object(worker_type, 15.5f, 15.5f, 0.0f);
        // A computer player's line goes out with the single id -1, meaning no builder; a human's
        // needs a real unit.
        f->line(1, 3, 3, c.end_x, 3, c.computer ? std::vector<int32_t>{-1} : std::vector<int32_t>{u->id});
        Tiles want;
        for (int x = 3; x <= c.end_x; ++x)
            want.push_back({x, 3});
        want.insert(want.end(), c.added.begin(), c.added.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(f->pieces(1), want) << c.what;
    }
}

TEST(BuildLine, PaymentEndsASegmentAndNoBuildersMeansNoLine) {
    Line_World f;
    VOK_Static_Object* u = f.player(1)->VOK_Player::make_object(worker_type, 15.5f, 15.5f, 0.0f);
    // 30 pays for three pieces of 10, so the line of six tiles stops after x = 5.
    f.player(1)->set_attribute(0, 30.0f);
    f.line(1, 3, 3, 8, 3, {u->id});
    EXPECT_EQ(f.pieces(1), (Tiles{{3, 3}, {4, 3}, {5, 3}}));
    // A human player's line without an existing unit of the player's own is ignored.
    f.player(1)->set_attribute(0, 1000.0f);
    VOK_Static_Object* foreign = f.player(2)->VOK_Player::make_object(worker_type, 15.5f, 16.5f, 0.0f);
    f.line(1, 3, 8, 8, 8, {foreign->id, 9999});
    EXPECT_EQ(f.pieces(1).size(), 3u);
}

TEST(BuildLineSpread, BuildersOverFoundations) {
    struct Case {
        int units, foundations;
        std::vector<int> slots;
    };
    // With more units than foundations the slots repeat in turn. Otherwise the first two builders
    // take the two ends and the rest spread between: 4 units on 10 get 0 and 9, then 3 and 6.
    const Case cases[] = {{5, 2, {0, 1, 0, 1, 0}}, {2, 5, {0, 4}}, {3, 5, {0, 4, 2}}, {4, 10, {0, 9, 3, 6}}};
    for (const Case& c : cases) {
        std::vector<int> got;
        for (int k = 0; k < c.units; ++k)
            got.push_back(morak_build_line_builder_slot(k, c.units, c.foundations));
        EXPECT_EQ(got, c.slots) << c.units << " on " << c.foundations;
    }
}

} // namespace morak_build_line_tests
