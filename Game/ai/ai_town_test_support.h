#pragma once
// A small town for the tests, fuzz targets and benchmarks of the rule keywords: player 1, a computer
// player, owns a finished command centre, two houses, a barracks still being built and three workers;
// player 2 is its enemy and player 3 its mutual ally. Every player knows the types below; the market
// sells at price 1. Facts are asked and actions run through the registered callbacks; the records
// the actions send wait in the communications queue.
#include "Engine/ai/rule_parser.h"
#include "Engine/comm/comm_handler.h"
#include "Engine/data/research_list.h"
#include "Engine/data/tech_tree_data.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/world_services_test_support.h"
#include "Engine/world/world_settings.h"
#include "Engine/world/world_test_support.h"
#include "Game/ai/morak_ai_shared_state.h"
#include "Game/ai/morak_ai_vocabulary.h"
#include "Game/units/building_test_support.h"
#include "Game/units/master_types.h"
#include "Game/world/morak_command_handler.h"
#include "Game/world/morak_game_services.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"
#include "Platform/clock.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ai_town_test {

// A clock that moves one millisecond per read (so every phase of the computer player lasts 1 ms),
// installed for the life of the object.
inline uint32_t stepping_ms = 0;
inline uint32_t stepping_clock() {
    return stepping_ms++;
}
struct Stepping_Clock {
    Stepping_Clock() {
        stepping_ms = 0;
        plat_set_clock(stepping_clock);
    }
    ~Stepping_Clock() { plat_set_clock(nullptr); }
};

using Record = std::vector<uint8_t>;

// The application's side: the chat the computer player sends and shows.
struct Chat_Services : MORAK_Game_Services {
    std::vector<std::string> chat;
    void send_ai_chat(int from_slot, const char* flags, const char* text) override {
        chat.push_back("send " + std::to_string(from_slot) + " " + flags + " " + text);
    }
    void add_ai_chat_line(const char* sender, const char* text) override {
        chat.push_back(std::string("line [") + sender + "] " + text);
    }
    int load_language_string(int id, char* buf, int size) override {
        return std::snprintf(buf, static_cast<size_t>(size), "text %d", id);
    }
};

// The world's market at fixed prices.
struct Town_World : MORAK_World {
    float get_market_price(int resource) const override {
        return resource >= 0 && resource < 3 ? 1.0f : -1.0f;
    }
};

constexpr int16_t worker = 83, other_worker = 56, command_centre = 109, house = 70, house_b = 1001,
                  barracks = 12, market = 84, stone_wall = 72, soldier = 20;

struct Town {
    Town_World world;
    world_test::Recording_Services services;
    Chat_Services game;
    VOK_Comm_Handler comm;
    MORAK_AI_Script_Context* c = nullptr;
    VOK_Rule_Parser* parser = nullptr;
    int32_t centre_id = -1;

    // Players 1 to `players`; player 1 a computer player (of the host) with its town.
    explicit Town(int players = 3) {
        world_test::fill_definitions(world);
        world.research_list = std::make_unique<VOK_Research_List>();
        world.research_list->records.resize(5);
        VOK_Research& wheel = world.research_list->records[4];
        wheel.location = command_centre;
        wheel.cost_types[0] = 0, wheel.cost_amounts[0] = 100, wheel.cost_used[0] = 1;
        wheel.research_time = 10;
        world.tech_tree =
            std::make_unique<VOK_Tech_Tree_Data>(static_cast<const VOK_Tech_Tree_Data*>(nullptr), nullptr);
        world.services = &services;
        world.set_game_services(&game);
        world.set_communications(&comm);
        VOK_World_Settings settings;
        settings.map_width = settings.map_height = 40;
        settings.player_count = static_cast<int16_t>(players);
        if (!world.new_blank_map_game(settings, 7)) return;
        world.game_state = 0;
        if (auto* h = dynamic_cast<MORAK_Command_Handler*>(world.command_processor.get()))
            h->set_communications(&comm);
        for (int n = 1; n <= players; ++n)
            give_types(player(n));
        player(1)->start_computer_player(1, "b", "c", "r");
        world.ai_shared.create_rule_system(&world);
        c = world.ai_shared.context();
        parser = world.ai_shared.rules.get();
        // Player 1: enemy of 2, mutual ally of 3.
        player(1)->set_diplomacy_stance(2, 3);
        player(2)->set_diplomacy_stance(1, 3);
        player(1)->set_diplomacy_stance(3, 0);
        player(3)->set_diplomacy_stance(1, 0);
        MORAK_Player* me = player(1);
        me->attributes.assign(200, 0.0f);
        centre_id = finished(me, command_centre, 10, 10)->id;
        finished(me, house, 15, 10);
        finished(me, house_b, 18, 10);
        me->make_object(barracks, 22, 10, 0.0f, 0); // still being built
        for (int i = 0; i < 2; ++i)
            finished(me, worker, 10.0f + i, 14);
        finished(me, other_worker, 13, 14);
        me->attributes.assign(200, 0.0f);
        me->attributes[0] = 500, me->attributes[1] = 300, me->attributes[2] = 200, me->attributes[3] = 400;
        me->attributes[4] = 5, me->attributes[11] = 3, me->attributes[32] = 50, me->attributes[37] = 3;
        me->attributes[6] = 3;
        me->research->update_availability();
        ai_set_current_player(*c, me);
        ai_set_current_build_player(*c, me);
        sent(); // what the set-up sent
        ready = c && parser && player(1)->playerAI;
    }
    bool ready = false;

    MORAK_Player* player(int n) { return dynamic_cast<MORAK_Player*>(world.get_player(n)); }

    static void give_types(MORAK_Player* p) {
        p->master_types.resize(1100);
        auto building = [&](int16_t id, int16_t object_class, int16_t food) {
            auto t = building_test::building_type(id, object_class, 1.0f, 10, 100);
            t->enabled = 1;
            t->costs[0] = {0, food, 1, 0};
            p->master_types[static_cast<size_t>(id)] = std::move(t);
        };
        building(command_centre, 6, 0); // class 6: buildings that train have a unit AI
        building(house, 3, 30);
        building(house_b, 3, 30);
        building(barracks, 3, 120);
        building(market, 3, 150);
        building(stone_wall, 27, 5);
        auto unit = [&](int16_t id, int16_t object_class, int16_t location) {
            auto t = objects_test::zero_type<MORAK_Master_Combat_Object>(id, 70, 25);
            t->object_class = object_class;
            t->size_x = t->size_y = 0.25f;
            t->missile_type_id = -1;
            t->default_task = -1;
            t->train_location_id = location;
            t->train_time = 5;
            t->costs[0] = {0, 50, 1, 0};
            t->storage_type[0] = 4; // one place of housing
            t->storage_amount[0] = -1.0f;
            t->storage_mode[0] = 2;
            p->master_types[static_cast<size_t>(id)] = std::move(t);
        };
        unit(worker, 58, command_centre);
        unit(other_worker, 58, command_centre);
        unit(soldier, 6, barracks);
        p->master_types[soldier]->enabled = 0; // not yet available
    }
    static VOK_Static_Object* finished(MORAK_Player* p, int16_t type, float x, float y) {
        VOK_Static_Object* o = p->make_object(type, x, y, 0.0f, 1);
        if (o && o->state != 2) o->set_state(2);
        return o;
    }

    int32_t fact(const char* name, std::vector<int32_t> params) {
        const VOK_Hash_Record* r = parser->find_symbol(name, symbol_fact);
        if (!r) return -1;
        params.resize(4, 0);
        VOK_Fact_Entry e = *parser->fact(r->value);
        return e.callback(c, e, params.data());
    }
    void act(const char* name, std::vector<int32_t> params) {
        const VOK_Hash_Record* r = parser->find_symbol(name, symbol_action);
        if (!r) return;
        params.resize(4, 0);
        parser->action(r->value)->callback(c, params.data());
    }
    // The records sent since the last call, in issue order.
    std::vector<Record> sent() {
        std::vector<Record> out;
        int length = 0;
        while (const uint8_t* r = comm.next_command(&length))
            out.emplace_back(r, r + length);
        return out;
    }
};

} // namespace ai_town_test
