// The fact and action keywords on a small town: player 1, a computer player, owns a finished command
// centre, a house, a barracks still being built and three workers; players 2 and 3 are its enemy and
// ally. Facts are asked through the registered callbacks; actions are judged by the command records
// they hand to the communications queue and by the draws they make.
#include "Game/ai/morak_ai_keywords.h"

#include "Engine/ai/rule_parser.h"
#include "Engine/comm/comm_handler.h"
#include "Engine/data/research_list.h"
#include "Engine/data/tech_tree_data.h"
#include "Engine/foundation/random.h"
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

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morak_ai_keywords_tests {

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

    Town() {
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
        settings.player_count = 3;
        EXPECT_NE(world.new_blank_map_game(settings, 7), 0);
        world.game_state = 0;
        if (auto* h = dynamic_cast<MORAK_Command_Handler*>(world.command_processor.get()))
            h->set_communications(&comm);
        for (int n = 1; n <= 3; ++n)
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
    }

    MORAK_Player* player(int n) { return dynamic_cast<MORAK_Player*>(world.get_player(n)); }

    static void give_types(MORAK_Player* p) {
        p->master_types.resize(1100);
        auto building = [&](int16_t id, int16_t object_class, int16_t food) {
            auto t = building_test::building_type(id, object_class, 1.0f, 10, 100);
            t->enabled = 1;
            t->costs[0] = {0, food, 1, 0};
            p->master_types[static_cast<size_t>(id)] = std::move(t);
        };
        building(command_centre, 3, 0);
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
        EXPECT_NE(r, nullptr) << name;
        if (!r) return -1;
        params.resize(4, 0);
        VOK_Fact_Entry e = *parser->fact(r->value);
        return e.callback(c, e, params.data());
    }
    void act(const char* name, std::vector<int32_t> params) {
        const VOK_Hash_Record* r = parser->find_symbol(name, symbol_action);
        ASSERT_NE(r, nullptr) << name;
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

int16_t i16_at(const Record& r, size_t at) {
    return static_cast<int16_t>(r[at] | (r[at + 1] << 8));
}
int32_t i32_at(const Record& r, size_t at) {
    return static_cast<int32_t>(static_cast<uint32_t>(r[at]) | static_cast<uint32_t>(r[at + 1]) << 8 |
                                static_cast<uint32_t>(r[at + 2]) << 16 |
                                static_cast<uint32_t>(r[at + 3]) << 24);
}

} // namespace morak_ai_keywords_tests
using namespace morak_ai_keywords_tests;

// Counts by type and class, the special codes, affordability, offers, the market and the player
// facts, each against the town.
TEST(MorakAIKeywords, FactsReadTheTown) {
    Town t;
    ASSERT_NE(t.player(1)->playerAI, nullptr);
    ASSERT_EQ(t.player(1)->research->get_state(4), VOK_Player_Research::available);
    struct Case {
        const char* fact;
        std::vector<int32_t> params;
        int32_t want;
    };
    const Case cases[] = {
        // counts: 70 with 1001; a building under construction counts only in the totals
        {"building-type-count", {house, 4, 2}, 1},
        {"cc-players-building-type-count", {1, house, 4, 1}, 1},
        {"building-type-count", {barracks, 4, 0}, 1},
        {"building-type-count-total", {barracks, 4, 1}, 1},
        {"building-count", {4, 3}, 1},
        // 83 counts the workers of class 58 of every type
        {"unit-type-count", {worker, 4, 3}, 1},
        {"cc-players-unit-type-count", {1, worker, 4, 3}, 1},
        {"unit-type-count", {other_worker, 4, 1}, 1},
        {"unit-type-count", {-1, 4, 0}, 1},     // no such type: 0
        {"unit-type-count", {5000, 4, 0}, 1},   // beyond the table: 0
        {"unit-type-count", {worker, 6, 3}, 0}, // no operator 6
        // attributes, truncated; age 4 read as 3
        {"food-amount", {4, 500}, 1},
        {"current-age", {4, 4}, 1},
        {"population-headroom", {4, 42}, 1},
        // offers
        {"can-train", {worker}, 1},
        {"can-train", {soldier}, 0},       // not available
        {"can-afford-unit", {soldier}, 1}, // affordability alone
        {"can-build", {barracks}, 1},
        {"can-build", {stone_wall}, 0}, // walls only through the wall actions
        {"can-build", {487}, 0},
        {"can-build", {-2}, 0},
        {"can-build", {market}, 1},
        {"can-research", {4}, 1},
        {"can-research", {99}, 0},
        {"research-available", {4}, 1},
        {"research-completed", {4}, 0},
        // market: no market yet; nova has no price
        {"can-buy-commodity", {0}, 0},
        {"can-sell-commodity", {1}, 0},
        {"commodity-buying-price", {3, 4, 0}, 1},
        {"commodity-buying-price", {-1, 4, 0}, 1},
        // players
        {"players-stance", {1, 0}, 0}, // not about itself
        {"stance-toward", {1, 0}, 1},
        {"players-stance", {2, 3}, 1},
        {"players-civilian-population", {-150, 4, 0}, 0}, // no wildcard, no player
        {"players-achievements", {1, 0, 0, 0}, 0},
        {"taunt-detected", {9, 1}, 0},
        {"taunt-detected", {0, 1}, 0},
        {"hold-kaldrites", {}, 0},
        {"escrow-amount", {3, 4, 0}, 1},
        {"escrow-amount", {7, 4, 0}, 1},
        {"idle-farm-count", {4, 0}, 1},
        {"goal", {0, -1}, 1},
        {"goal", {76, -1}, 1},
        {"strategic-number", {500, 4, -1}, 1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(t.fact(k.fact, k.params), k.want) << k.fact << " " << ::testing::PrintToString(k.params);
}

// The one build of a pass, the first-main-building flag and the market with its prices.
TEST(MorakAIKeywords, BuildsMarketAndTheirFlags) {
    Town t;
    MORAK_PlayerAI& ai = *t.player(1)->playerAI;
    // A wall uses up the pass's build and adds nothing; the next build waits for the next pass.
    t.act("build", {stone_wall});
    EXPECT_EQ(ai.build.get_added_count(stone_wall), 0);
    EXPECT_EQ(t.fact("can-build", {barracks}), 0);
    t.act("build", {barracks});
    EXPECT_EQ(ai.build.get_added_count(barracks), 0);
    ai_set_current_build_player(*t.c, t.player(1));
    t.act("build", {barracks});
    EXPECT_EQ(ai.build.get_added_count(barracks), 1);
    ai_set_current_build_player(*t.c, t.player(1));
    EXPECT_EQ(t.fact("can-build", {barracks}), 0); // one outstanding already
    EXPECT_EQ(t.fact("can-build-with-escrow", {house}), 1);
    // While the first main building is pending only a main building can be built.
    t.player(1)->no_building = 1;
    EXPECT_EQ(t.fact("can-build", {house}), 0);
    EXPECT_EQ(t.fact("can-build", {command_centre}), 1);
    t.act("build", {house});
    EXPECT_EQ(ai.build.get_added_count(house), 0);
    EXPECT_EQ(t.fact("can-build", {command_centre}), 1); // a refused build does not use the pass's build
    t.player(1)->no_building = 0;

    // With a finished market: prices for one batch of 100 at price 1, commission 0.
    Town::finished(t.player(1), market, 25, 25);
    EXPECT_EQ(t.fact("commodity-buying-price", {0, 4, 100}), 1);
    EXPECT_EQ(t.fact("commodity-selling-price", {2, 4, 100}), 1);
    EXPECT_EQ(t.fact("can-buy-commodity", {0}), 1);
    EXPECT_EQ(t.fact("can-buy-commodity", {3}), 0); // nova is the currency
    EXPECT_EQ(t.fact("can-sell-commodity", {1}), 1);
    t.player(1)->reserved_amounts[1] = 250; // 300 held, 250 reserved
    EXPECT_EQ(t.fact("can-sell-commodity", {1}), 0);
}

// Actions submit the player's commands with checked fields; nothing reaches the queue otherwise.
TEST(MorakAIKeywords, ActionsSendCommands) {
    Town t;
    struct Case {
        const char* action;
        std::vector<int32_t> params;
        int type; // the record's id, -1 for none
    };
    const Case cases[] = {
        {"train", {worker}, morak_command_train},
        {"train", {soldier}, -1}, // not available
        {"train", {house}, -1},   // trained nowhere
        {"train", {70000}, -1},   // beyond the type table
        {"research", {4}, morak_command_research},
        {"research", {99}, -1},
        {"buy-commodity", {0}, -1},             // no market yet
        {"tribute-to-player", {2, 0, 100}, -1}, // no market yet
        {"set-strategic-number", {218, 40}, morak_command_game_state},
        {"set-difficulty-parameter", {1, 7}, morak_command_game_state},
        {"set-difficulty-parameter", {2, 7}, -1},
        {"set-stance", {2, 0}, morak_command_game_state},
        {"set-stance", {2, 2}, -1}, // no such stance
        {"set-stance", {1, 3}, -1}, // toward itself
        {"cc-add-resource", {4, 100}, -1},
        {"spy", {}, -1}, // no shelter
    };
    for (const Case& k : cases) {
        t.act(k.action, k.params);
        const std::vector<Record> records = t.sent();
        if (k.type < 0) {
            EXPECT_TRUE(records.empty()) << k.action << " " << ::testing::PrintToString(k.params);
            continue;
        }
        ASSERT_EQ(records.size(), 1u) << k.action;
        EXPECT_EQ(records[0][0], k.type) << k.action;
        if (k.type == morak_command_train) {
            EXPECT_EQ(i32_at(records[0], 4), t.centre_id);
            EXPECT_EQ(i16_at(records[0], 10), worker);
        }
    }
    // 218 travels as a setting and leaves the table alone; other numbers are set at once.
    MORAK_PlayerAI& ai = *t.player(1)->playerAI;
    const int before = ai.tactical.get_strategic_number(218);
    t.act("set-strategic-number", {218, 55});
    EXPECT_EQ(ai.tactical.get_strategic_number(218), before);
    t.act("set-strategic-number", {16, 9});
    EXPECT_EQ(ai.tactical.get_strategic_number(16), 9);
    t.sent();

    // With a market: one batch bought or sold, never nova; tributes only of a finite amount above 0.
    Town::finished(t.player(1), market, 25, 25);
    const Case market_cases[] = {
        {"buy-commodity", {0}, morak_command_market_buy},
        {"sell-commodity", {2}, morak_command_market_sell},
        {"buy-commodity", {3}, -1},
        {"sell-commodity", {-1}, -1},
        {"tribute-to-player", {2, 0, 100}, morak_command_tribute_with_fee},
        {"tribute-to-player", {2, 0, 0}, -1},
        {"tribute-to-player", {2, 0, -50}, -1},
        {"tribute-to-player", {2, 4, 10}, -1},
        {"tribute-to-player", {1, 0, 10}, -1},                                // itself
        {"tribute-to-player", {-106, 1, 10}, morak_command_tribute_with_fee}, // any-enemy: player 2
        {"tribute-to-player", {9, 1, 10}, -1},
    };
    for (const Case& k : market_cases) {
        t.act(k.action, k.params);
        const std::vector<Record> records = t.sent();
        if (k.type < 0) {
            EXPECT_TRUE(records.empty()) << k.action << " " << ::testing::PrintToString(k.params);
        } else {
            ASSERT_EQ(records.size(), 1u) << k.action << " " << ::testing::PrintToString(k.params);
            EXPECT_EQ(records[0][0], k.type) << k.action;
        }
    }
}

// One draw at the start of each drawing action, made whether or not it then acts; chat by slots.
TEST(MorakAIKeywords, DrawsAndChat) {
    Town t;
    struct Case {
        const char* action;
        std::vector<int32_t> params;
        int draws;
    };
    const Case cases[] = {
        {"generate-random-number", {0}, 1},
        {"generate-random-number", {-7}, 1},
        {"chat-to-all-using-range", {100, 0}, 1},
        {"taunt-using-range", {1, 5}, 1},
        {"chat-to-player-using-range", {-203, 10, 3}, 1}, // every-enemy: one draw for all
        {"chat-to-player-using-range", {-150, 10, 3}, 1},
        {"chat-local", {0}, 0},
        {"taunt", {4}, 0},
    };
    for (const Case& k : cases) {
        VOK_Random::set_state(12345);
        uint32_t want = 12345;
        for (int i = 0; i < k.draws; ++i)
            want = want * 214013u + 2531011u;
        t.act(k.action, k.params);
        EXPECT_EQ(VOK_Random::get_state(), want) << k.action << " " << ::testing::PrintToString(k.params);
    }
    // Allies need both stances and both allied-victory flags: without the flags nobody is reached.
    t.game.chat.clear();
    t.act("chat-to-allies-using-id", {42});
    t.player(1)->set_allied_victory(1);
    t.player(3)->set_allied_victory(1);
    t.act("chat-to-allies-using-id", {42});
    t.act("chat-to-enemies-using-id", {43});
    t.act("taunt", {7});
    const std::vector<std::string> want = {"send 1 NNNNNNNNNN text 42", "send 1 NYNYNNNNNN text 42",
                                           "send 1 NNYNNNNNNN text 43", "line [] 7"};
    EXPECT_EQ(t.game.chat, want);
}
