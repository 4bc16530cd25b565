// The fact and action keywords on the small town of ai_town_test_support.h: facts asked through the
// registered callbacks, actions judged by the command records they hand to the communications queue
// and by the draws they make.
#include "Game/ai/morak_ai_keywords.h"

#include "Engine/foundation/random.h"
#include "Engine/map/passability_map.h"
#include "Game/ai/ai_town_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morak_ai_keywords_tests {

using namespace ai_town_test;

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
    ASSERT_TRUE(t.ready);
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
        {"building-count", {4, 2}, 1}, // the command centre, of class 6, is not counted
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
    ASSERT_TRUE(t.ready);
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
    ASSERT_TRUE(t.ready);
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
        // The building waits for its record; here the record is taken off the queue unrun, as if it
        // had come up and been refused.
        if (k.type == morak_command_train || k.type == morak_command_research) {
            auto* h = dynamic_cast<MORAK_Command_Handler*>(t.world.command_processor.get());
            ASSERT_TRUE(h);
            EXPECT_EQ(h->mark_pending_command(i32_at(records[0], 4), 0), 1) << k.action;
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

// A gate on perimeter 1: offered once a wall was ordered on a long enough segment of the line, then
// built there (its site reserved), after which the segment has its gate and none is offered.
TEST(MorakAIKeywords, GateOfferedAndBuiltOnTheWallLine) {
    Town t;
    ASSERT_TRUE(t.ready);
    constexpr int16_t gate = 487;
    auto type = building_test::building_type(gate, 27, 1.0f, 10, 100);
    type->enabled = 1;
    type->costs[0] = {0, 5, 1, 0};
    t.player(1)->master_types[gate] = std::move(type);
    MORAK_InfAIModule& info = t.player(1)->playerAI->information;
    VOK_Wall_Run_List runs;
    runs.runs = {{10, 1, 2, 3, 11, 3}};
    runs.count = 1;
    info.set_wall_line(0, std::move(runs));
    info.enable_wall_line(0);
    EXPECT_EQ(t.fact("can-build-gate", {1}), 0); // no wall ordered on the segment yet
    info.set_segment_wall_type(0, 0, stone_wall);
    EXPECT_EQ(t.fact("can-build-gate", {1}), 1);
    EXPECT_EQ(t.fact("can-build-gate-with-escrow", {1}), 1);
    EXPECT_EQ(t.fact("can-build-gate", {2}), 0); // perimeter 2 has no line
    EXPECT_EQ(t.fact("can-build-gate", {3}), 0);
    EXPECT_EQ(info.get_gate_count(0), 0); // asking reserves nothing
    t.act("build-gate", {1});
    const std::vector<Record> records = t.sent();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].size(), 28u);
    EXPECT_EQ(records[0][0], morak_command_build);
    EXPECT_EQ(records[0][1], 1);              // one id: no builder
    EXPECT_EQ(i32_at(records[0], 24), -1);    // the site waits for the build AI's builders
    EXPECT_EQ(i32_at(records[0], 16), 10000); // perimeter 1, segment 0
    EXPECT_EQ(info.get_gate_count(0), 1);
    EXPECT_EQ(t.fact("can-build-gate", {1}), 0);
    t.act("build-gate", {1});
    EXPECT_TRUE(t.sent().empty());
}

// A wall on perimeter 1's next segment with explored and missing tiles: a build-line command without
// builder over the segment's end points, and the type recorded as the segment's wall.
TEST(MorakAIKeywords, WallBuiltAlongTheNextSegment) {
    Town t;
    ASSERT_TRUE(t.ready);
    MORAK_InfAIModule& info = t.player(1)->playerAI->information;
    VOK_Wall_Run_List runs;
    runs.runs = {{10, 1, 2, 3, 11, 3}};
    runs.count = 1;
    info.set_wall_line(0, std::move(runs));
    info.enable_wall_line(0);
    t.act("build-wall", {1, stone_wall});
    EXPECT_TRUE(t.sent().empty()); // the segment's tiles are not counted yet
    info.evaluate_wall_step([](void*, int, int, int, int, int* unexplored, int* missing) {
        *unexplored = 0;
        *missing = 10;
    });
    EXPECT_EQ(t.fact("can-build-wall", {1, stone_wall}), 1);
    t.act("build-wall", {1, stone_wall});
    const std::vector<Record> records = t.sent();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].size(), 20u);
    EXPECT_EQ(records[0][0], morak_command_build_line);
    EXPECT_EQ(records[0][1], 1);
    EXPECT_EQ(i32_at(records[0], 16), -1);
    EXPECT_EQ(records[0][3], 2); // from (2, 3) to (11, 3)
    EXPECT_EQ(records[0][4], 3);
    EXPECT_EQ(records[0][5], 11);
    EXPECT_EQ(records[0][6], 3);
    EXPECT_EQ(i16_at(records[0], 8), stone_wall);
    EXPECT_EQ(info.wall_line(0)->segments[0].wall_type, stone_wall);
    t.act("build-wall", {2, stone_wall}); // perimeter 2 has no line
    t.act("build-wall", {1, house});      // not a wall type
    EXPECT_TRUE(t.sent().empty());
}

// One draw at the start of each drawing action, made whether or not it then acts; chat by slots.
TEST(MorakAIKeywords, DrawsAndChat) {
    Town t;
    ASSERT_TRUE(t.ready);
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

// Deleting: 83 takes an idle worker of class 58 first; a type the player lacks, nothing. Chat to
// "every-enemy" reaches each enemy once with the same drawn text.
TEST(MorakAIKeywords, DeletesAndChatToEveryEnemy) {
    Town t(4);
    ASSERT_TRUE(t.ready);
    t.player(1)->set_diplomacy_stance(4, 3);
    int32_t first_worker = -1, house_id = -1;
    for (VOK_Static_Object* o : t.player(1)->objects->entries) {
        if (o && o->master && o->master->object_class == 58 && first_worker == -1) first_worker = o->id;
        if (o && o->master && o->master->id == house && house_id == -1) house_id = o->id;
    }
    t.act("delete-unit", {worker});
    t.act("delete-unit", {barracks}); // no finished one
    t.act("delete-unit", {5000});
    t.act("delete-building", {house});
    const std::vector<Record> records = t.sent();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0][0], morak_command_delete_object);
    EXPECT_EQ(i32_at(records[0], 4), first_worker);
    EXPECT_EQ(i32_at(records[1], 4), house_id);

    t.game.chat.clear();
    VOK_Random::set_state(7);
    t.act("chat-to-player-using-range", {-203, 100, 1000});
    const int32_t id = 100 + static_cast<int32_t>(((7u * 214013u + 2531011u) >> 16) & 0x7FFF) % 1000;
    const std::string text = " text " + std::to_string(id);
    const std::vector<std::string> want = {"send 1 NNYNNNNNNN" + text, "send 1 NNNNYNNNNN" + text};
    EXPECT_EQ(t.game.chat, want);
}
