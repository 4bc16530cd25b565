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
#include "Game/world/morak_command_handler.h"
#include "Game/world/morak_world.h"
#include "Platform/paths.h"

#include <cstdlib>
#include <string>

namespace {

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
        std::string folder = plat_make_temp_file(nullptr, "tarnholt-fuzz-saves-");
        if (!folder.empty() && plat_delete_file(folder.c_str()) && plat_create_directory(folder.c_str()))
            w->saved_games_folder = w->multiplayer_saves_folder = folder + "/";
        else
            w->saved_games_folder = w->multiplayer_saves_folder = "/nonexistent/";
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

// The game's world: nature and three players on a 24 x 24 blank map, each with two objects, and the
// game's handler as its processor.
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
        static std::unique_ptr<VOK_Master_Static_Object> type = world_test::make_type(4, 6, "Unit");
        for (int i = 0; i < w->player_count(); ++i)
            for (int k = 0; k < 2; ++k)
                world_test::add_object(*w, w->get_player(i), type.get(), 3.0f + 4.0f * i, 3.0f + 5.0f * k);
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
