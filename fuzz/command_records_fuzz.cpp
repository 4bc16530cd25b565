// Feeds arbitrary command records to the decoder and its dispatch, as the network or a recording
// would, and arbitrary bytes to the saved unit-list caches. Input: a seat byte, then records as a
// 16-bit little-endian length and that many bytes; a seat byte of 0xCA feeds the rest to the caches.
// A seat byte from 0x80 (but 0xCA) runs the records through the game's handler on a small game
// world, whose executors run for real.
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/world_settings.h"
#include "Engine/world/world_test_support.h"
#include "Game/units/building_test_support.h"
#include "Game/units/morak_building.h"
#include "Game/world/morak_command_handler.h"
#include "Game/world/morak_world.h"
#include "Platform/paths.h"

#include <cstdlib>
#include <string>

namespace {

// A folder of this run's own for the saves that records ask for; a folder that cannot exist when none
// can be made.
std::string own_save_folder() {
    std::string folder = plat_make_temp_file(nullptr, "tarnholt-fuzz-saves-");
    if (!folder.empty() && plat_delete_file(folder.c_str()) && plat_create_directory(folder.c_str()))
        return folder + "/";
    return "/nonexistent/";
}

// Executors that check what the decoder promises them.
struct Checked : VOK_Command_Processor {
    using VOK_Command_Processor::VOK_Command_Processor;
    void check(const VOK_Decoded_Command& d) {
        if (d.id_count < 0 || d.id_count > 255 || d.unit_count < 0 || d.unit_count > d.id_count) std::abort();
        if ((d.type == 0 || d.type == 3 || d.type == 16) && d.id_count > 40) std::abort();
        for (int i = 0; i < d.unit_count; ++i)
            if (!d.units[i] || !d.units[i]->owner) std::abort();
    }
    void do_order(const VOK_Decoded_Command& d) override { check(d); }
    void do_stop(const VOK_Decoded_Command& d) override { check(d); }
    void do_task(const VOK_Decoded_Command& d) override { check(d); }
    void do_move(const VOK_Decoded_Command& d) override { check(d); }
    void do_unit_ai_order(const VOK_Decoded_Command& d) override { check(d); }
    void do_unit_ai_order_group(const VOK_Decoded_Command& d) override { check(d); }
    void do_group_waypoint(const VOK_Decoded_Command& d) override { check(d); }
    void do_group_waypoints(const VOK_Decoded_Command& d) override { check(d); }
    void do_patrol(const VOK_Decoded_Command& d) override { check(d); }
    void do_inline(const VOK_Decoded_Command& d) override { check(d); }
};

VOK_Game_World& small_world() {
    static VOK_Game_World* world = [] {
        auto* w = new VOK_Game_World();
        w->players.resize(3);
        for (int i = 0; i < 3; ++i) {
            w->players[static_cast<size_t>(i)] = std::make_unique<VOK_Player>(w, nullptr, i, "p", 0, true);
            w->get_player(i)->attributes.assign(4, 100.0f);
        }
        // Saves that records ask for go to a folder of this run's own, not to the working folder.
        w->saved_games_folder = w->multiplayer_saves_folder = own_save_folder();
        for (int i = 0; i < 3; ++i) {
            auto* o = new VOK_Static_Object(nullptr, w->get_player(i), 1, 1, 0, 0);
            o->id = i + 1;
            o->state = 2;
            w->get_player(i)->add_object(o, 0, 0);
        }
        return w;
    }();
    return *world;
}

// The game's world: nature and three players on a 24 x 24 blank map, each with two objects, a main
// building holding a civilian, a hall, a civilian and a soldier (seven objects a player, made player
// by player), and the game's handler as its processor.
MORAK_World& game_world() {
    static MORAK_World* world = [] {
        auto* w = new MORAK_World();
        world_test::fill_definitions(*w);
        w->research_list = std::make_unique<VOK_Research_List>();
        w->research_list->records.resize(4);
        w->tech_tree = std::make_unique<VOK_Tech_Tree_Data>(static_cast<const VOK_Tech_Tree_Data*>(nullptr), nullptr);
        VOK_World_Settings settings;
        settings.map_width = settings.map_height = 24;
        settings.player_count = 3;
        if (!w->new_blank_map_game(settings, 7)) std::abort();
        w->saved_games_folder = w->multiplayer_saves_folder = own_save_folder();
        static std::unique_ptr<VOK_Master_Static_Object> type = world_test::make_type(4, 6, "Unit");
        for (int i = 0; i < w->player_count(); ++i) {
            VOK_Player* p = w->get_player(i);
            for (int k = 0; k < 2; ++k)
                world_test::add_object(*w, p, type.get(), 3.0f + 4.0f * i, 3.0f + 5.0f * k);
            // The game's own kinds: a civilian (class 58), a soldier, a main building and a hall that
            // hold units, and the marker.
            if (p->master_types.size() < 163) p->master_types.resize(163);
            auto civilian = objects_test::zero_type<MORAK_Master_Combat_Object>(21, 70, 25);
            civilian->object_class = 58;
            civilian->size_x = civilian->size_y = 0.2f;
            civilian->missile_type_id = civilian->default_task = -1;
            auto soldier = objects_test::zero_type<MORAK_Master_Combat_Object>(20, 70, 40);
            soldier->object_class = 6;
            soldier->size_x = soldier->size_y = 0.25f;
            soldier->missile_type_id = soldier->default_task = -1;
            soldier->costs[0] = {0, 50, 1, 0};
            auto main = building_test::building_type(109, 3, 1.5f, 10, 600);
            main->garrison_capacity = 10;
            auto hall = building_test::building_type(30, 9, 1.5f, 10, 100);
            hall->garrison_capacity = 5;
            p->master_types[20] = std::move(soldier);
            p->master_types[21] = std::move(civilian);
            p->master_types[30] = std::move(hall);
            p->master_types[109] = std::move(main);
            p->master_types[162] = objects_test::zero_type<VOK_Master_Static_Object>(162, 10, 1);
            const float x = 4.5f + 6.0f * i;
            auto* b = dynamic_cast<MORAK_Building_Object*>(p->VOK_Player::make_object(109, x, 14.5f, 0.0f));
            auto* h = dynamic_cast<MORAK_Building_Object*>(p->VOK_Player::make_object(30, x, 19.5f, 0.0f));
            if (!b || !h) std::abort();
            b->set_state(2);
            h->set_state(2);
            if (VOK_Static_Object* c = p->VOK_Player::make_object(21, x + 2.0f, 12.0f, 0.0f)) c->enter(b, 1);
            p->VOK_Player::make_object(21, x + 2.5f, 10.0f, 0.0f);
            p->VOK_Player::make_object(20, x + 1.0f, 9.0f, 0.0f);
            p->attributes[0] = p->attributes[1] = p->attributes[2] = p->attributes[3] = 1000.0f;
        }
        return w;
    }();
    return *world;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    VOK_Game_World& w = small_world();
    Checked c(nullptr, &w);
    if (data[0] == 0xCA) {
        Byte_Reader r(data + 1, size - 1);
        VOK_Memory_In in(r);
        if (c.load(in)) {
            for (int p = 0; p < 9; ++p)
                if (c.receiver_count(p) > 40) std::abort();
            if (c.sender_count() < 0 || c.sender_count() > 40) std::abort();
        }
        return 0;
    }
    const int seat = data[0] % 4;
    VOK_Command_Processor* processor = &c;
    if (data[0] >= 0x80) {
        processor = game_world().command_processor.get();
        if (!dynamic_cast<MORAK_Command_Handler*>(processor)) std::abort();
    }
    size_t at = 1;
    while (at + 2 <= size) {
        const size_t n = static_cast<size_t>(data[at] | data[at + 1] << 8);
        at += 2;
        if (n > size - at) break;
        // The record in a buffer of its own length, so that any read past it is caught.
        std::vector<uint8_t> record(data + at, data + at + n);
        processor->process_command(record.empty() ? nullptr : record.data(), static_cast<int>(n), seat);
        at += n;
    }
    return 0;
}
