// The computer player: its rule passes on the player's schedule, the strategic numbers' groups, the
// start-of-game diplomacy and the notifications, its saved block, its resources and its script loads.
#include "Game/ai/morak_player_ai.h"

#include "Engine/ai/resource_cost_list.h"
#include "Engine/ai/rule_parser.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/data_test_support.h"
#include "Engine/data/master_moving_object.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/sim_context.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/command.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario.h"
#include "Engine/world/victory_conditions.h"
#include "Engine/world/world_settings.h"
#include "Engine/world/world_test_support.h"
#include "Game/ai/ai_town_test_support.h"
#include "Game/ai/morak_wall_perimeters.h"
#include "Game/units/building_test_support.h"
#include "Game/units/morak_action_list.h"
#include "Game/units/morak_building.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace morak_player_ai_tests {

// A blank-map game of `players` players; those in `computers` are computer players on this host,
// each loading `script` (a file written under the test's temporary folder). The trace lines of the
// computer players are kept as "P line".
struct Game {
    MORAK_World world;
    std::vector<std::string> trace;
    std::string script_path;

    Game(int players, std::initializer_list<int> computers, const std::string& script = "(defrule (true) => (set-signal 1))\n") {
        world_test::fill_definitions(world);
        VOK_World_Settings settings;
        settings.map_width = settings.map_height = 16;
        settings.player_count = static_cast<int16_t>(players);
        EXPECT_TRUE(world.new_blank_map_game(settings, 5));
        world.game_state = 0;
        for (int i = 1; i <= players; ++i)
            player(i)->start_computer_player(std::find(computers.begin(), computers.end(), i) != computers.end(),
                                             "b", "c", "r");
        world.ai_shared.trace = [this](int p, const char* line) { trace.push_back(std::to_string(p) + " " + line); };
        script_path = ::testing::TempDir() + "player_ai_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".per";
        if (FILE* f = std::fopen(script_path.c_str(), "wb")) {
            std::fputs(script.c_str(), f);
            std::fclose(f);
        }
        world.ai_shared.script_file = script_path;
        for (int i : computers) {
            ai(i).strategy.set_script_names("test", 1, "test");
            ai(i).strategy.load_ai_script();
        }
    }
    ~Game() { std::remove(script_path.c_str()); }
    MORAK_Player* player(int n) { return dynamic_cast<MORAK_Player*>(world.get_player(n)); }
    MORAK_PlayerAI& ai(int n) { return *player(n)->playerAI; }
};

std::vector<uint8_t> saved(const MORAK_PlayerAI& ai) {
    return data_test::bytes_of([&](VOK_Data_Out& out) { ai.save(out); });
}

std::unique_ptr<MORAK_PlayerAI> from_bytes(const std::vector<uint8_t>& bytes, VOK_Player* player, size_t length) {
    Byte_Reader r(bytes.data(), length);
    VOK_Memory_In in(r);
    return MORAK_PlayerAI::from_stream(player ? player->number : 1, "p", player, in);
}

// A building type of the player (class 6, the given id), enabled, costing food.
void give_building(MORAK_Player* p, int16_t id, int16_t food) {
    if (p->master_types.size() <= static_cast<size_t>(id)) p->master_types.resize(static_cast<size_t>(id) + 1);
    auto t = building_test::building_type(id, 6, 1.5f, 10, 100);
    t->enabled = 1;
    t->name = "building " + std::to_string(id);
    t->costs[0] = {0, food, 1, 0};
    p->master_types[static_cast<size_t>(id)] = std::move(t);
}

} // namespace morak_player_ai_tests
using namespace morak_player_ai_tests;

// The first update passes; then the counter, starting at the player's number, passes every 20th.
// A player that lost keeps its schedule but evaluates nothing.
TEST(MorakPlayerAI, RulePassesFollowThePlayersSchedule) {
    Game g(4, {1, 3, 4});
    VOK_Sim_Scope scope(g.world.sim_context());
    g.player(4)->game_status = 2;
    struct Case {
        int player;
        std::vector<int> passes;
    };
    const Case cases[] = {{1, {1, 19, 39, 59}}, {3, {1, 17, 37, 57}}, {4, {}}};
    for (const Case& c : cases) {
        std::vector<int> seen;
        for (int update = 1; update <= 60; ++update) {
            const int before = g.ai(c.player).strategy.passes();
            g.ai(c.player).update();
            if (g.ai(c.player).strategy.passes() > before) seen.push_back(update);
        }
        EXPECT_EQ(seen, c.passes) << "player " << c.player;
    }
    // The pass's result word: one rule that fired, of one.
    EXPECT_NE(std::find(g.trace.begin(), g.trace.end(), "3 pass 10001"), g.trace.end());
    EXPECT_EQ(g.world.ai_shared.get_signal(1), 1);
    // The start steps ran once, with the first pass: every group applied, the defaults in place.
    EXPECT_EQ(g.ai(3).strategy.groups_applied().size(), 37u);
    EXPECT_TRUE(g.ai(3).strategy.groups_failed().empty());
    EXPECT_EQ(g.ai(3).tactical.get_strategic_number(2), 66);
    EXPECT_EQ(g.ai(3).tactical.get_strategic_number(7), -1); // in no group: unset
}

// Each index is in exactly one group, or in the list of numbers of no group, or is 229 (set by all).
TEST(MorakPlayerAI, StrategicNumberGroupsCoverEveryIndexOnce) {
    const std::set<int> no_group = {7,   8,   9,   10,  11,  12,  13,  14,  15,  30,  31,  33,  46,  47,  48,
                                    49,  64,  65,  84,  85,  88,  91,  95,  96,  97,  113, 121, 137, 150, 151,
                                    152, 153, 154, 174, 175, 176, 177, 180, 181, 182, 183, 205, 206, 207, 208,
                                    209, 210, 211, 220};
    std::vector<int> seen(MORAK_Strategic_Number_Defaults::count, 0);
    std::vector<int> numbers;
    for (int g : morak_strategic_number_group_order()) {
        ASSERT_TRUE(morak_strategic_number_group(g, numbers)) << g;
        for (int n : numbers)
            ++seen[static_cast<size_t>(n)];
    }
    for (int n = 0; n < MORAK_Strategic_Number_Defaults::count; ++n)
        EXPECT_EQ(seen[static_cast<size_t>(n)], n == 229 || no_group.count(n) ? 0 : 1) << n;
    for (int g : {0, 3, 11, 15, 19, 20, 50})
        EXPECT_FALSE(morak_strategic_number_group(g, numbers)) << g;
    for (int g : {28, 30, 41}) {
        EXPECT_TRUE(morak_strategic_number_group(g, numbers));
        EXPECT_TRUE(numbers.empty());
    }
}

// A change of the first victory condition's type puts the grouped numbers back at their defaults,
// whatever the script had set; the same type applies nothing again.
TEST(MorakPlayerAI, AVictoryTypeChangeResetsTheGroupedNumbers) {
    Game g(2, {2});
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_PlayerAI& ai = g.ai(2);
    ai.update();
    EXPECT_EQ(ai.strategy.victory_type(), 11);
    ai.tactical.set_strategic_number(2, 10);
    for (int i = 0; i < 20; ++i)
        ai.update();
    EXPECT_EQ(ai.tactical.get_strategic_number(2), 10);
    ASSERT_TRUE(g.player(2)->victory->add_attribute_condition(0, 0, 500, 0));
    for (int i = 0; i < 20; ++i)
        ai.update();
    EXPECT_NE(ai.strategy.victory_type(), 11);
    EXPECT_EQ(ai.tactical.get_strategic_number(2), 66);
}

// Notifications 6 and 7 as the start-of-game diplomacy sends them: stances are 0 hostile, 1 even and
// 2 friendly; values are set in the wide range and keep it after the flag clears. A player out of
// the game's range and codes above 9 do nothing.
TEST(MorakPlayerAI, NotificationsSetAttitudesAndTheDelay) {
    Game g(4, {2});
    MORAK_PlayerAI& ai = g.ai(2);
    struct Case {
        int player, stance, kind_0, kind_2;
    };
    const Case cases[] = {{1, 0, 100, 49}, {3, 1, 49, 49}, {4, 2, 49, 100}, {0, 0, -1, -1}, {5, 0, -1, -1}};
    for (const Case& c : cases) {
        ai.notify(1, 6, c.player, c.stance, 0);
        EXPECT_EQ(ai.diplomacy.get_player_value(c.player, 0), c.kind_0) << c.player;
        EXPECT_EQ(ai.diplomacy.get_player_value(c.player, 2), c.kind_2) << c.player;
        if (c.kind_0 >= 0) {
            EXPECT_EQ(ai.diplomacy.has_player_flag(c.player), 0) << c.player;
        }
    }
    // With the flag clear the narrow ranges hold again for later changes.
    ai.diplomacy.change_player_value(4, 2, -1);
    EXPECT_EQ(ai.diplomacy.get_player_value(4, 2), 48);
    ai.diplomacy.set_player_value(1, 0, 20);
    EXPECT_EQ(ai.diplomacy.get_player_value(1, 0), 50);
    EXPECT_EQ(ai.diplomacy.get_player_value(3, 1), 100);
    EXPECT_EQ(ai.diplomacy.get_player_value(1, 1), 99);
    ai.notify(3, 7, 1234, 0, 0);
    EXPECT_EQ(ai.diplomacy_delay(), 1234);
    EXPECT_EQ(ai.tactical.get_strategic_number(217), 1);
    const size_t lines = g.trace.size();
    ai.notify(3, 10, 1, 2, 3);
    EXPECT_EQ(g.trace.size(), lines);
    EXPECT_EQ(g.trace.back(), "2 note 7 1234 0 0");
}

// Once ten seconds have passed, one computer player drawn by the shared generator decides: with
// three neutral computer players and one human, one other computer player is picked and told the
// delay (7); every neutral one hears of the others (6).
TEST(MorakPlayerAI, StartOfGameDiplomacyRunsOnceFromTheDecidingPlayer) {
    Game g(4, {2, 3, 4});
    VOK_Sim_Scope scope(g.world.sim_context());
    for (int a = 1; a <= 4; ++a)
        for (int b = 1; b <= 4; ++b)
            if (a != b) g.player(a)->set_diplomacy_stance(b, 1);
    g.world.difficulty = 2;
    g.world.world_time = 9000;
    for (int p : {2, 3, 4})
        g.ai(p).update();
    EXPECT_EQ(g.world.ai_shared.deciding_player, -1); // not before 10 s
    g.world.world_time = 10100;
    g.trace.clear();
    VOK_Random::set_state(11);
    const int r = VOK_Random::next();
    const int deciding = 2 + r % 3;
    const int delay = 700 + VOK_Random::next() % 300;
    VOK_Random::set_state(11);
    for (int p : {2, 3, 4})
        g.ai(p).update();
    EXPECT_EQ(g.world.ai_shared.deciding_player, deciding);
    std::vector<std::string> notes;
    for (const std::string& line : g.trace)
        if (line.find(" note ") != std::string::npos) notes.push_back(line);
    const int picked = deciding == 2 ? 3 : 2;
    std::vector<std::string> expected;
    for (int l : {2, 3, 4}) {
        if (l == picked) expected.push_back(std::to_string(l) + " note 7 " + std::to_string(delay) + " 0 0");
        for (int m = 1; m <= 4; ++m) {
            if (m == l) continue;
            if (m == 1 && l != picked) expected.push_back(std::to_string(l) + " note 6 1 0 0");
            if (m != 1) expected.push_back(std::to_string(l) + " note 6 " + std::to_string(m) + " 2 0");
        }
    }
    EXPECT_EQ(notes, expected);
    for (int p : {2, 3, 4})
        EXPECT_TRUE(g.ai(p).start_diplomacy_done());
    g.trace.clear();
    g.ai(deciding).update();
    EXPECT_TRUE(std::none_of(g.trace.begin(), g.trace.end(),
                             [](const std::string& l) { return l.find(" note ") != std::string::npos; }));
}

// The block after updates, units and notifications: loaded, it saves the same bytes and runs no
// start steps; every cut and each bad value is refused.
TEST(MorakPlayerAI, SavedBlockRoundTripsAndRefusesDamage) {
    Game g(3, {3});
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_PlayerAI& ai = g.ai(3);
    for (int i = 0; i < 7; ++i)
        ai.update();
    VOK_Static_Object a(nullptr, g.player(3), 2.0f, 2.0f, 0.0f, 0), b(nullptr, g.player(3), 3.0f, 3.0f, 0.0f, 0);
    a.id = 40;
    b.id = 41;
    EXPECT_EQ(ai.add_unit(&a), 1);
    EXPECT_EQ(ai.add_unit(&b), 1);
    EXPECT_EQ(ai.add_unit(&a), 0);
    EXPECT_EQ(ai.remove_unit(99), 0);
    ai.notify(1, 6, 1, 0, 0);
    ai.notify(1, 7, 900, 0, 0);
    ai.add_to_counts(2, 3, 5);
    ai.add_to_counts(8, 0, 5); // outside: nothing
    give_building(g.player(3), 30, 100);
    ai.notify(1, 9, 30, 4, 0);
    // A city plan "walker" of two places on a main building at (8, 8); one place failed three times.
    g.world.computer_player_folder = ::testing::TempDir();
    if (FILE* f = std::fopen((::testing::TempDir() + "walker.cty").c_str(), "wb")) {
        std::fputs("2 0 0 2 2 1 70 House\r\n-1.5 1 0 1 1 1 -1 Any\r\n", f);
        std::fclose(f);
    }
    ASSERT_EQ(ai.construction.load_plan("walker", 16, 16), 1);
    ai.construction.set_origin(16, 16, 8.0f, 8.0f, 0.0f);
    ai.construction.raise_count_at(10.0f, 8.0f, 3);
    std::remove((::testing::TempDir() + "walker.cty").c_str());
    const std::vector<uint8_t> bytes = saved(ai);

    auto back = from_bytes(bytes, g.player(3), bytes.size());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(saved(*back), bytes);
    // For the outside walker (tools/tests/ai_player_checks.py): the block and the loaded one's.
    if (const char* folder = std::getenv("TARNHOLT_AI_RECORDS")) {
        for (const auto& [name, body] : {std::pair{"computer_player.bin", bytes}, {"computer_player_again.bin", saved(*back)}}) {
            FILE* f = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(body.data(), 1, body.size(), f), body.size());
            std::fclose(f);
        }
        // The computer player's whole game block, a seed of the player fuzzer.
        Byte_Writer w;
        VOK_Memory_Out out(w);
        g.player(3)->save_game_block(out);
        FILE* f = std::fopen((std::string(folder) + "/player_game_block.bin").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(w.data().data(), 1, w.size(), f);
        std::fclose(f);
    }
    EXPECT_EQ(back->owned_units(), (std::vector<int32_t>{40, 41}));
    EXPECT_EQ(back->rule_counter(), ai.rule_counter());
    EXPECT_EQ(back->get_count(1, 2, 3), 5);
    EXPECT_EQ(back->strategy.rule_set_slot, ai.strategy.rule_set_slot);
    // The start steps come once, in the loaded computer player exactly when the saved one had them to
    // come (its world was not running yet); a block of sub-version 2.7 loads as started.
    EXPECT_EQ(back->start_steps_pending(), ai.start_steps_pending());
    back->update();
    EXPECT_FALSE(back->start_steps_pending());
    EXPECT_EQ(std::count(back->calls.begin(), back->calls.end(), "tactical.grant_start_resources"),
              ai.start_steps_pending() ? 1 : 0);
    {
        auto started = from_bytes(bytes, g.player(3), bytes.size());
        ASSERT_NE(started, nullptr);
        started->update();
        const size_t applied = started->strategy.groups_applied().size();
        const std::vector<uint8_t> again = saved(*started);
        EXPECT_EQ(again.back(), 0);
        auto after = from_bytes(again, g.player(3), again.size());
        ASSERT_NE(after, nullptr);
        after->update();
        EXPECT_EQ(after->strategy.groups_applied().size(), applied);
        EXPECT_EQ(std::count(after->calls.begin(), after->calls.end(), "tactical.grant_start_resources"), 0);
        Byte_Reader r(again.data(), again.size() - 1);
        VOK_Memory_In in(r);
        auto old = MORAK_PlayerAI::from_stream(3, "p", g.player(3), in, 2.7f);
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(r.remaining(), 0u);
        EXPECT_FALSE(old->start_steps_pending());
        std::vector<uint8_t> bad = again;
        bad.back() = 2;
        EXPECT_EQ(from_bytes(bad, g.player(3), bad.size()), nullptr);
    }

    // Every cut near both ends and a spread of cuts through the information module's large middle
    // (each load reads the whole block: every cut of it would take minutes).
    for (size_t cut = 0; cut < bytes.size(); cut += cut < 4096 || cut + 4096 > bytes.size() ? 1 : 61)
        ASSERT_EQ(from_bytes(bytes, g.player(3), cut), nullptr) << cut;
    // A block of sub-version 2.4 ends at the tail: it loads, with no search in progress; one of 2.5
    // ends after the searches, without the answers to attacks; one of 2.6 without the target
    // searches.
    // The start-steps flag (2.8) closes the block.
    const size_t targets =
        1 + data_test::bytes_of([&](VOK_Data_Out& out) { ai.tactical.save_target_searches(out); }).size();
    const size_t answers =
        targets + data_test::bytes_of([&](VOK_Data_Out& out) { ai.tactical.save_answer_state(out); }).size();
    const size_t search = answers + data_test::bytes_of([&](VOK_Data_Out& out) {
                                        ai.information.save_search_state(out);
                                        ai.tactical.save_search_state(out);
                                    }).size();
    for (const auto& [sub_version, cut] : {std::pair{2.4f, search}, {2.5f, answers}, {2.6f, targets}}) {
        Byte_Reader r(bytes.data(), bytes.size() - cut);
        VOK_Memory_In in(r);
        auto old = MORAK_PlayerAI::from_stream(3, "p", g.player(3), in, sub_version);
        ASSERT_NE(old, nullptr) << sub_version;
        EXPECT_EQ(r.remaining(), 0u) << sub_version;
        EXPECT_EQ(old->tactical.placement().continuing, 0);
        EXPECT_TRUE(old->tactical.attacked_objects().empty());
        EXPECT_TRUE(old->tactical.target_searches().empty());
    }
    // Bad values at their offsets from the end (the tail is 120 bytes, then the searches) and from
    // the start.
    const size_t tail = bytes.size() - search - 120;
    struct Bad {
        const char* name;
        size_t offset;
        int32_t value;
    };
    const Bad bad[] = {
        {"unit count", 0, -1},
        {"unit count", 0, 70000},
        {"rule counter", tail, 20},
        {"rule counter", tail, -1},
        {"diplomacy flag", tail + 36, 2},
        {"town threat list count", tail + 124, -1},
        {"site search kind", bytes.size() - answers - 4, 3},
        {"answered object count", bytes.size() - answers, -1},
        {"target search count", bytes.size() - targets + 8, -1},
        {"target search count", bytes.size() - targets + 8, 5000},
    };
    for (const Bad& c : bad) {
        std::vector<uint8_t> v = bytes;
        std::memcpy(v.data() + c.offset, &c.value, 4);
        EXPECT_EQ(from_bytes(v, g.player(3), v.size()), nullptr) << c.name;
    }
}

// The module blocks refuse what they cannot hold: names longer than their fields, group lists of a
// bad count or group, a rule set outside the store, non-finite points, resource kinds other than 4.
TEST(MorakPlayerAI, ModuleBlocksRefuseBadValues) {
    MORAK_PlayerAI ai(1, "p", nullptr);
    auto strategy_block = [](const std::function<void(Byte_Writer&)>& middle, int32_t slot, float x) {
        Byte_Writer w;
        for (int32_t v : {11, -1, -1, -1})
            w.i32(v);
        for (int p = 0; p < 2; ++p) {
            w.f32(x);
            w.f32(1.0f);
            w.f32(1.0f);
            w.i32(0);
        }
        for (int32_t v : {0, 0, 0, 0})
            w.i32(v);
        middle(w);
        w.i32(slot);
        return w;
    };
    auto good_lists = [](Byte_Writer& w) {
        w.i32(4);
        w.bytes("test", 4);
        for (int l = 0; l < 3; ++l) {
            w.i32(2);
            w.i32(1);
            w.i32(2);
        }
    };
    struct Case {
        const char* name;
        Byte_Writer block;
        bool ok;
    };
    std::vector<Case> cases;
    cases.push_back({"good", strategy_block(good_lists, 0, 1.0f), true});
    cases.push_back({"no rule set", strategy_block(good_lists, -1, 1.0f), true});
    cases.push_back({"rule set 8", strategy_block(good_lists, 8, 1.0f), false});
    cases.push_back({"nan point", strategy_block(good_lists, 0, std::nanf("")), false});
    cases.push_back({"long name", strategy_block([](Byte_Writer& w) { w.i32(300); }, 0, 1.0f), false});
    cases.push_back({"group 50", strategy_block(
                                     [](Byte_Writer& w) {
                                         w.i32(0);
                                         w.i32(1);
                                         w.i32(50);
                                     },
                                     0, 1.0f),
                     false});
    cases.push_back({"group twice", strategy_block(
                                        [](Byte_Writer& w) {
                                            w.i32(0);
                                            w.i32(2);
                                            w.i32(3);
                                            w.i32(3);
                                        },
                                        0, 1.0f),
                     false});
    cases.push_back({"huge list", strategy_block(
                                      [](Byte_Writer& w) {
                                          w.i32(0);
                                          w.i32(1 << 30);
                                      },
                                      0, 1.0f),
                     false});
    for (const Case& c : cases) {
        Byte_Reader r(c.block.data().data(), c.block.size());
        VOK_Memory_In in(r);
        EXPECT_EQ(ai.strategy.load(in), c.ok) << c.name;
    }
    for (int32_t kinds : {3, 5}) {
        Byte_Writer w;
        w.i32(kinds);
        Byte_Reader r(w.data().data(), w.size());
        VOK_Memory_In in(r);
        EXPECT_FALSE(ai.resource.load(in)) << kinds;
    }
}

// Amounts drop their fraction; a cost is affordable up to exactly what is held, and only a list of
// four kinds is ever affordable.
TEST(MorakPlayerAI, ResourcesAnswerAmountsAndCosts) {
    Game g(2, {2});
    MORAK_Player* p = g.player(2);
    p->set_attribute(0, 99.9f);
    p->set_attribute(1, 100.0f);
    p->set_attribute(2, 0.0f);
    p->set_attribute(3, 5.0f);
    const MORAK_ResourceAIModule& r = g.ai(2).resource;
    EXPECT_EQ(r.get_amount(0), 99);
    EXPECT_EQ(r.get_amount(1), 100);
    EXPECT_EQ(r.get_amount(4), -1);
    EXPECT_EQ(r.get_amount(-1), -1);
    EXPECT_STREQ(r.resource_name(2), "Ore");
    EXPECT_STREQ(r.resource_name(4), "Unknown");
    VOK_Resource_Cost_List cost(4);
    cost.add_amount(1, 100);
    EXPECT_EQ(r.can_afford(&cost), 1);
    cost.add_amount(0, 100); // 100 food against 99.9
    EXPECT_EQ(r.can_afford(&cost), 0);
    VOK_Resource_Cost_List three(3);
    EXPECT_EQ(r.can_afford(&three), 0);
    EXPECT_EQ(r.can_afford(nullptr), 0);
}

// A script that fails to load leaves the player without rules, traces the error once and shows it
// on the next update instead of a pass; a name with a path in it is a missing file.
TEST(MorakPlayerAI, AFailedScriptLoadIsReportedOnceAndRunsNoRules) {
    Game g(2, {2}, "(defrule (true) => (nonsense))\n");
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_PlayerAI& ai = g.ai(2);
    std::vector<std::string> errors;
    for (const std::string& l : g.trace)
        if (l.find(" error ") != std::string::npos) errors.push_back(l);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("2 error 3 "), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(" 1 nonsense"), std::string::npos) << errors[0];
    EXPECT_TRUE(ai.strategy.error_pending());
    const std::string text = ai.strategy.script_error_text();
    EXPECT_EQ(text.rfind(std::string(43, ' ') + "AI Script Error\n\n    Player 2\n    File  ", 0), 0u) << text;
    EXPECT_NE(text.find(".per\n    Line 1: "), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 10), ": nonsense");
    ai.update();
    EXPECT_FALSE(ai.strategy.error_pending());
    EXPECT_EQ(ai.strategy.passes(), 0);
    for (int i = 0; i < 40; ++i)
        ai.update();
    EXPECT_EQ(ai.strategy.passes(), 2); // passes over an empty rule set
    EXPECT_EQ(ai.strategy.last_result(), 0);

    g.world.ai_shared.script_file.clear();
    g.world.computer_player_folder = ::testing::TempDir();
    for (const char* name : {"../x", "a/b", "a\\b"}) {
        ai.strategy.set_script_names("x", 1, name);
        const VOK_Rule_Error* e = ai.strategy.load_ai_script();
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->code, script_error_open_failed) << name;
    }
    ai.strategy.set_script_names("x", 1, "");
    EXPECT_EQ(ai.strategy.load_ai_script(), nullptr);
}

// The scenario's folder is searched first, except for the random game's script.
TEST(MorakPlayerAI, ScriptsResolveInTheScenarioFolder) {
    Game g(2, {2});
    g.world.ai_shared.script_file.clear();
    const std::string folder = ::testing::TempDir() + "player_ai_scenario/";
    std::system(("mkdir -p '" + folder + "'").c_str());
    for (const char* name : {"Raiders", "RandomGame"}) {
        FILE* f = std::fopen((folder + name + ".per").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("(defrule (true) => (set-signal 5))\n", f);
        std::fclose(f);
    }
    g.world.computer_player_folder = folder;
    MORAK_PlayerAI& ai = g.ai(2);
    ai.strategy.set_script_names("x", 1, "Raiders");
    EXPECT_EQ(ai.strategy.load_ai_script(), nullptr);
    ai.strategy.set_script_names("x", 1, "RandomGame");
    const VOK_Rule_Error* e = ai.strategy.load_ai_script();
    ASSERT_NE(e, nullptr); // read from data\load, not the scenario's folder
    EXPECT_EQ(e->code, script_error_open_failed);
    std::remove((folder + "Raiders.per").c_str());
    std::remove((folder + "RandomGame.per").c_str());
}

// The build list's choices call by call: attempts rise on every try, an item tried more than A times
// is skipped for A calls (6 A for the slow types), S bounds the candidates passed over, and a chosen
// item moves to the end so that two buildable items take turns.
TEST(MorakPlayerAI, BuildListChoosesSkipsAndRotates) {
    Game g(2, {2});
    MORAK_Player* p = g.player(2);
    MORAK_PlayerAI& ai = g.ai(2);
    give_building(p, 30, 100);
    give_building(p, 31, 10);
    give_building(p, 562, 500);
    ai.tactical.set_strategic_number(114, 2);
    ai.tactical.set_strategic_number(115, 5);
    p->set_attribute(0, 1000.0f);

    ASSERT_EQ(ai.build.add_item_for_type(30, 7), 1);
    EXPECT_EQ(ai.build.add_item_for_type(30, 7), 0); // one outstanding item a type
    EXPECT_EQ(ai.build.add_item_for_type(29, 7), 0); // no such type
    ai.notify(1, 9, 31, 0, 0);
    EXPECT_EQ(ai.build.get_added_count(31), 1);
    EXPECT_EQ(ai.build.added_total(), 2);
    std::vector<int> chosen;
    for (int i = 0; i < 4; ++i) {
        const VOK_Build_List_Item* item = ai.build.next_item(0);
        chosen.push_back(item ? item->type : -1);
    }
    EXPECT_EQ(chosen, (std::vector<int>{30, 31, 30, 31}));
    EXPECT_NE(std::find(g.trace.begin(), g.trace.end(), "2 build 30 0"), g.trace.end());
    EXPECT_EQ(ai.build.next_item(1), nullptr); // no item of category 1

    // Too dear: the item of type 30 (tried twice already) goes over A = 2 and is skipped; it waits
    // two calls, clears its skip on the third, is tried twice more and is skipped again.
    p->set_attribute(0, 0.0f);
    struct Step {
        int attempts, skip;
    };
    auto sequence = [&](int type, int calls) {
        std::vector<Step> steps;
        for (int i = 0; i < calls; ++i) {
            EXPECT_EQ(ai.build.next_item(0), nullptr);
            for (const VOK_Build_List_Item& item : ai.build.items())
                if (item.type == type) steps.push_back({item.attempts, item.skip});
        }
        return steps;
    };
    ai.tactical.set_strategic_number(115, 0); // one candidate a call
    const std::vector<Step> dear = sequence(30, 7);
    const std::vector<Step> want = {{2, 1}, {1, 1}, {0, 1}, {1, 0}, {2, 0}, {2, 1}, {1, 1}};
    ASSERT_EQ(dear.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(dear[i].attempts == want[i].attempts && dear[i].skip == want[i].skip)
            << i << ": " << dear[i].attempts << " " << dear[i].skip;

    // A slow type skipped waits 6 A calls and comes back one attempt short of a skip.
    g.ai(2).build = MORAK_Build_AI(&ai);
    ASSERT_EQ(ai.build.add_item_for_type(562, 0), 1);
    ai.tactical.set_strategic_number(115, 5);
    const std::vector<Step> slow = sequence(562, 16);
    EXPECT_EQ(slow[2].attempts, 12);
    EXPECT_EQ(slow[2].skip, 1);
    EXPECT_EQ(slow[14].attempts, 0);
    EXPECT_EQ(slow[15].attempts, 2); // skip cleared: A - 1, then one more try
    EXPECT_EQ(slow[15].skip, 0);
}

// Finishing an item takes it off the list and its type's count; losing the object of an item
// started at the game's start removes it; an item lost before it was finished frees its type.
TEST(MorakPlayerAI, BuildListItemsLeaveWhenFinishedOrLost) {
    Game g(2, {2});
    MORAK_Player* p = g.player(2);
    MORAK_PlayerAI& ai = g.ai(2);
    give_building(p, 30, 100);
    give_building(p, 31, 100);
    ASSERT_EQ(ai.build.add_item_for_type(30, 0), 1);
    ASSERT_EQ(ai.build.add_item_for_type(31, 0), 1);
    VOK_Static_Object hall(p->get_master_type(30), p, 5.0f, 5.0f, 0.0f, 0);
    hall.id = 77;
    EXPECT_EQ(ai.build.object_finished(&hall, -1), 1);
    EXPECT_EQ(ai.build.items().size(), 1u);
    EXPECT_EQ(ai.build.get_added_count(30), 0);
    EXPECT_EQ(ai.build.added_total(), 1);
    EXPECT_EQ(ai.build.add_item_for_type(30, 0), 1); // asked for again
    EXPECT_EQ(ai.build.object_gained(&hall, 0), 1);   // a start-of-game building finishes its item
    ai.remove_unit(77);
    EXPECT_EQ(ai.build.items().size(), 1u);
    ai.build.find_item(ai.build.items()[0].item_id)->object_id = 90;
    ai.remove_unit(90);
    EXPECT_TRUE(ai.build.items().empty());
    EXPECT_EQ(ai.build.add_item_for_type(31, 0), 1);
}

// A failed placement frees the plan place and marks the site's record: an own unit standing in the
// way is sent beside the place, another player's unit is left alone, a building in the way makes
// the place count ten failures; results other than 1..7 and 10 take one failure off; -1 (the type
// may not be built now) leaves the site planned; an unknown item changes no record.
TEST(MorakPlayerAI, PlacementFailuresMoveOwnBlockersAndMarkTheSite) {
    using namespace ai_town_test;
    enum Blocker { nothing, own_soldier, busy_soldier, enemy_soldier, own_house };
    struct Case {
        const char* name;
        Blocker blocker;
        int reason;
        bool plan;
        int type;
        bool known_item;
        int want_moves, want_failures, want_state;
    };
    const Case cases[] = {
        {"own soldier", own_soldier, 6, true, barracks, true, 1, 3, 2},
        {"own soldier, no plan place", own_soldier, 6, false, barracks, true, 1, -1, 2},
        {"own soldier at work", busy_soldier, 6, true, barracks, true, 0, 3, 2},
        {"own soldier, result 8", own_soldier, 8, true, barracks, true, 1, 2, 2},
        {"enemy soldier", enemy_soldier, 6, true, barracks, true, 0, 3, 2},
        {"own building", own_house, 6, true, barracks, true, 0, 13, 2},
        {"own building, result 8", own_house, 8, true, barracks, true, 0, 12, 2},
        {"nothing (a lost foundation)", nothing, 6, true, 276, true, 0, 3, 2},
        {"cannot pay", nothing, 0, true, barracks, true, 0, 2, 2},
        {"type not allowed", nothing, -1, true, 276, true, 0, 2, 0},
        {"unknown item", own_house, 6, true, barracks, false, 0, 13, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Town t;
        ASSERT_TRUE(t.ready);
        MORAK_Player* me = t.player(1);
        MORAK_PlayerAI& ai = *me->playerAI;
        give_building(me, 276, 10);
        // Soldiers of a unit class that move and stand in a building's way (they have a height).
        for (int n : {1, 2}) {
            auto* s = dynamic_cast<VOK_Master_Moving_Object*>(t.player(n)->master_types[soldier].get());
            ASSERT_TRUE(s);
            s->object_class = 0;
            s->size_z = 1.0f;
            s->speed = 1.0f;
        }
        const float x = 30.0f, y = 30.0f;
        if (c.plan) {
            const char plan[] = "0 0 0 2 2 1 -1 Site\n";
            ASSERT_EQ(ai.construction.read_plan_text(plan, sizeof plan - 1, x, y, 0.0f), 1);
        }
        ASSERT_EQ(ai.build.add_item_for_type(c.type, 0), 1);
        VOK_Build_List_Item* item = ai.build.find_item(ai.build.items().back().item_id);
        item->in_progress = 1;
        const int32_t item_id = item->item_id;
        if (VOK_Construction_Plan_Item* place = ai.construction.find_at(x, y)) {
            place->reserved = 1;
            place->item_id = item_id;
            place->failures = 3;
        }
        ai.information.set_placement_record(c.type, 30, 30, 1);
        ai.tactical.set_build_276_started(1);
        VOK_Static_Object* blocker = nullptr;
        if (c.blocker == own_house) blocker = Town::finished(me, house, x, y);
        if (c.blocker == own_soldier || c.blocker == busy_soldier)
            blocker = Town::finished(me, soldier, x, y);
        if (c.blocker == enemy_soldier) blocker = Town::finished(t.player(2), soldier, x, y);
        if (blocker && blocker->get_unit_ai())
            blocker->get_unit_ai()->set_activity(c.blocker == busy_soldier ? 602 : -1);
        t.sent();

        ai.build.placement_failed(c.reason, blocker ? blocker->id : -1, x, y, c.known_item ? item_id : 999,
                                  -1);

        t.world.command_processor->flush_unit_ai_orders();
        int moves = 0;
        for (const Record& r : t.sent()) {
            if (r.empty() || r[0] != command_type_unit_ai_order) continue;
            ++moves;
            EXPECT_EQ(vok_command_i32(r.data() + 4), blocker->id);
            EXPECT_EQ(vok_command_u16(r.data() + 8), ai_order_move);
            // Two tiles beside the place (29..31) or beside the square round the point (28..32).
            const float mx = vok_command_f32(r.data() + 20), my = vok_command_f32(r.data() + 24);
            const float reach = c.plan ? 3.0f : 4.0f;
            EXPECT_TRUE(std::fabs(mx - x) == reach || std::fabs(my - y) == reach) << mx << " " << my;
        }
        EXPECT_EQ(moves, c.want_moves);
        if (c.plan) {
            const VOK_Construction_Plan_Item& place = ai.construction.plan_items().at(0);
            EXPECT_EQ(place.failures, c.want_failures);
            EXPECT_EQ(place.reserved, 0);
            EXPECT_EQ(place.item_id, -1);
        }
        // The site's record (the town's buildings hold the first ones) keeps its type and tile.
        int sites = 0, state = -1;
        for (const MORAK_Placement_Record& r : ai.information.placement_records())
            if (r.type == c.type && r.x == 30 && r.y == 30) ++sites, state = r.state;
        EXPECT_EQ(sites, 1);
        EXPECT_EQ(state, c.want_state);
        EXPECT_EQ(ai.build.find_item(item_id)->in_progress, c.known_item ? 0 : 1);
        EXPECT_EQ(ai.tactical.build_276_started(), c.type == 276 && c.known_item ? 0 : 1);
    }
}

// The rings asked in order until every player is done: a computer player takes the first ring with
// a run of more than 3 open tiles; runs of 3 tiles or closed ones do not count; human players are
// done at once; a player with no ring gets no wall line.
TEST(MorakPlayerAI, WallRingsTakeTheFirstRingWithALongOpenRun) {
    Game g(4, {2, 3, 4});
    std::vector<std::pair<int, int>> asked;
    auto run = [](int length, int open) {
        VOK_Wall_Run r;
        r.length = length;
        r.open = static_cast<uint8_t>(open);
        return r;
    };
    // Player 2: a long open run on the third ring; 3: only short or closed runs; 4: the first ring.
    const MORAK_Ring_Runs rings = [&](int inner, int outer) {
        asked.emplace_back(inner, outer);
        std::vector<VOK_Wall_Run_List> lists(5);
        lists[2].runs = {run(3, 1), run(asked.size() == 3 ? 4 : 2, 1)};
        lists[3].runs = {run(3, 1), run(9, 0)};
        lists[4].runs = {run(4, 1)};
        for (auto& l : lists)
            l.count = static_cast<int32_t>(l.runs.size());
        return lists;
    };
    EXPECT_EQ(ai_setup_wall_perimeter(g.world, rings, 0, 10, 20, 2, 2), 6);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{10, 20}, {12, 22}, {14, 24}, {12, 18}, {14, 20}, {16, 22}}));
    EXPECT_EQ(g.ai(2).information.wall_line(0)->segments.size(), 2u);
    EXPECT_TRUE(g.ai(3).information.wall_line(0)->segments.empty());
    EXPECT_EQ(g.ai(4).information.wall_line(0)->segments.size(), 1u);
    EXPECT_TRUE(g.ai(2).information.wall_line(1)->segments.empty());

    // Once every player is done the attempts stop; a game of human players makes one attempt.
    Game humans(3, {});
    asked.clear();
    EXPECT_EQ(ai_setup_wall_perimeter(humans.world, rings, 1, 18, 30, 3, 3), 1);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{18, 30}}));
    // Without the nature player's map nothing is asked.
    ai_setup_wall_perimeters(humans.world);
}

// The target: the highest kind-0 value among enemies in the game whose buildings the player
// remembers, the last target favoured by 500 / factor (nothing for factor 0); the most liked player
// by kind-2 value. Players that lost, allies and neutrals are never chosen.
TEST(MorakPlayerAI, DiplomacyChoosesTargetAndMostLiked) {
    Game g(5, {2});
    MORAK_PlayerAI& ai = g.ai(2);
    for (int n : {1, 3, 4, 5})
        g.player(2)->set_diplomacy_stance(n, 3);
    // Two remembered buildings each of players 1, 3 and 4.
    for (int n : {1, 3, 4})
        for (int k = 0; k < 2; ++k)
            ai.information.write_seen_record(1000 + 10 * n + k, 109, 7, 5, 5, 0, n, 100, 0, 0, 0.0f, 0.0f, 0.0f,
                                             nullptr);
    const int kind_0[6] = {0, 60, 0, 70, 70, 90};
    const int kind_2[6] = {0, 20, 0, 80, 30, 95};
    for (int n : {1, 3, 4, 5}) {
        ai.diplomacy.set_player_value(n, 0, kind_0[n]);
        ai.diplomacy.set_player_value(n, 2, kind_2[n]);
    }
    struct Case {
        const char* name;
        int last, factor, lost, ally, expected;
    };
    const Case cases[] = {
        {"the first of two equal", -1, 0, 0, 0, 3},
        {"the last target's bonus wins", 1, 10, 0, 0, 1},
        {"a bonus too small", 1, 100, 0, 0, 3},
        {"factor 0: no bonus", 1, 0, 0, 0, 3},
        {"a lost player", -1, 0, 3, 0, 4},
        {"an ally", -1, 0, 0, 3, 4},
    };
    for (const Case& c : cases) {
        ai.diplomacy.set_last_target(c.last);
        g.player(3)->game_status = static_cast<uint8_t>(c.lost == 3 ? 2 : 0);
        g.player(2)->set_diplomacy_stance(3, c.ally == 3 ? 0 : 3);
        EXPECT_EQ(ai.diplomacy.choose_target(0, 0, 0, c.factor), c.expected) << c.name;
        EXPECT_EQ(ai.diplomacy.last_target(), c.expected) << c.name;
    }
    g.player(3)->game_status = 0;
    g.player(2)->set_diplomacy_stance(3, 3);
    // Player 5 has the highest value but no remembered building.
    EXPECT_EQ(ai.diplomacy.most_liked_player(0, 0), 5);
    EXPECT_EQ(ai.diplomacy.most_liked_player(1, 5), 3); // 5 left out while an enemy
    g.player(5)->game_status = 2;
    EXPECT_EQ(ai.diplomacy.most_liked_player(0, 0), 3);
    ai.information.recount_players(2, UINT32_MAX); // nothing seen that recently: every count 0
    EXPECT_EQ(ai.diplomacy.choose_target(0, 0, 0, 0), -1);
    EXPECT_EQ(ai.diplomacy.last_target(), -1);
}

// Buildings to train at take turns from the one after the last chosen of their kind; one whose train
// or research command is on its way, whose research runs or which has other work is left out. A
// train command marks its building until the record comes up, and a unit queued by it makes the
// building the last chosen of its kind.
TEST(MorakPlayerAI, ChoosingABuildingTakesTurnsAmongFreeOnes) {
    ai_town_test::Town t;
    ASSERT_TRUE(t.ready);
    MORAK_Player* me = t.player(1);
    MORAK_PlayerAI& ai = *me->playerAI;
    // Halls: buildings of class 6, which have a unit AI.
    const int16_t house = 1002;
    give_building(me, house, 10);
    auto building = [&](VOK_Static_Object* o) { return dynamic_cast<MORAK_Building_Object*>(o); };
    std::vector<MORAK_Building_Object*> houses;
    for (float x : {15.0f, 25.0f, 28.0f})
        houses.push_back(building(ai_town_test::Town::finished(me, house, x, 20)));
    ASSERT_EQ(houses.size(), 3u);
    MORAK_Building_Object *a = houses[0], *b = houses[1], *c = houses[2];
    ASSERT_TRUE(a && b && c);

    EXPECT_EQ(ai.choose_building(house), c); // none chosen yet: the last collected
    struct Turn {
        MORAK_Building_Object* last;
        MORAK_Building_Object* want;
    };
    for (const Turn& turn : {Turn{a, b}, Turn{b, c}, Turn{c, a}}) {
        ai.note_building(turn.last);
        EXPECT_EQ(ai.choose_building(house), turn.want) << turn.last->id;
    }
    ai.note_building(b);
    b->pending_command = 1; // the last chosen, not among the free ones: the first
    EXPECT_EQ(ai.choose_building(house), a);
    a->production_actions->push(
        std::make_unique<MORAK_Action>(a, 102, nullptr, nullptr, -1.0f, -1.0f, -1.0f));
    EXPECT_EQ(ai.choose_building(house), c);
    c->research_actions->push(std::make_unique<MORAK_Action>(c, 103, nullptr, nullptr, -1.0f, -1.0f, -1.0f));
    EXPECT_EQ(ai.choose_building(house), nullptr);
    EXPECT_EQ(ai.choose_building(ai_town_test::market), nullptr); // none of the type

    // The train command's marker, from sending to the record coming up.
    t.sent();
    auto* centre = building(t.world.get_object(t.centre_id));
    ASSERT_TRUE(centre);
    ASSERT_TRUE(me->command_train(ai_town_test::worker, centre->id, -1));
    EXPECT_EQ(centre->pending_command, 1);
    const std::vector<ai_town_test::Record> records = t.sent();
    ASSERT_EQ(records.size(), 1u);
    t.world.command_processor->process_command(records[0].data(), static_cast<int>(records[0].size()), 1);
    EXPECT_EQ(centre->pending_command, 0);
    EXPECT_EQ(centre->queue_total, 1);
    EXPECT_EQ(ai.last_building(MORAK_PlayerAI::building_kind(ai_town_test::command_centre)), centre->id);
    // A refused record (research of an id the list lacks) frees its building as well.
    ASSERT_TRUE(me->command_research(4, b->id, -1));
    EXPECT_EQ(b->pending_command, 1);
    ai_town_test::Record refused = t.sent().at(0);
    refused[10] = 99;
    t.world.command_processor->process_command(refused.data(), static_cast<int>(refused.size()), 1);
    EXPECT_EQ(b->pending_command, 0);
}

// The history file: off by default (no file); once asked for, the first computer player made opens
// it with its start line, and every module's lines follow as "P#N MODULE(U=MS): TEXT"; the filter
// keeps one player's lines.
TEST(MorakPlayerAI, HistoryLinesGoToTheWorldsFileThroughItsFilter) {
    const std::string path = ::testing::TempDir() + "genai_history.txt";
    std::remove(path.c_str());
    {
        Game off(3, {2, 3});
        off.ai(2).class_for_activity(1);
        EXPECT_FALSE(off.world.ai_shared.history->is_open());
    }
    MORAK_World world;
    world_test::fill_definitions(world);
    VOK_World_Settings settings;
    settings.map_width = settings.map_height = 16;
    settings.player_count = 3;
    ASSERT_TRUE(world.new_blank_map_game(settings, 5));
    world.ai_shared.history->path = path;
    world.ai_shared.history->switch_on = true;
    auto* two = dynamic_cast<MORAK_Player*>(world.get_player(2));
    auto* three = dynamic_cast<MORAK_Player*>(world.get_player(3));
    two->start_computer_player(1, "b", "c", "r");
    three->start_computer_player(1, "b", "c", "r");
    ASSERT_TRUE(world.ai_shared.history->is_open());
    world.world_time = 1234;
    EXPECT_EQ(two->playerAI->class_for_activity(1), -1);
    EXPECT_EQ(three->playerAI->class_for_activity(602), 58); // no line
    world.ai_shared.history->player_filter = 3;
    two->playerAI->class_for_activity(2);
    three->playerAI->class_for_activity(3);
    three->playerAI->construction.load_plan("NONE", 16, 16);

    std::vector<std::string> lines;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char line[2048];
        while (std::fgets(line, sizeof line, f))
            lines.emplace_back(line);
        std::fclose(f);
    }
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].rfind("P#2 Main Decision AI(U=0): Common AI History File Started ", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1], "P#2\n");
    EXPECT_EQ(lines[2], "P#2 Main Decision AI(U=1234): ERROR!  1 is an unrecognized action id.\n");
    EXPECT_EQ(lines[3], "P#3 Main Decision AI(U=1234): ERROR!  3 is an unrecognized action id.\n");
    EXPECT_EQ(lines[4], "P#3 ConAI(U=1234): There is no construction plan to load.\n");
    world.ai_shared.history->close();
    std::remove(path.c_str());
}

// A city plan is read from its file and stands on the main building once the set-up lists the
// player's units. Room: every building while no plan is active (before it stands, or with no plan
// at all) and for a dock; else a free place of the type, or a place of any type (-1) of the size.
// A building the player gains at a place occupies it.
TEST(MorakPlayerAI, CityPlanRoomOnTheMainBuilding) {
    using namespace ai_town_test;
    Town t;
    ASSERT_TRUE(t.ready);
    MORAK_Player* me = t.player(1);
    MORAK_PlayerAI& ai = *me->playerAI;
    const int16_t house = 1002; // a building of class 6
    give_building(me, house, 10);
    const std::string path = ::testing::TempDir() + "town_plan.cty";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputs("// three places\r\n2 0 0 2 2 1 1002 House\r\n-3 0 0 2 2 1 -1 Any\r\n-20 0 0 3 3 1 12 "
                   "Outside\r\n",
                   f);
        std::fclose(f);
    }
    auto item = [](int type, float size) {
        VOK_Build_List_Item i;
        i.type = type;
        i.size_x = i.size_y = size;
        return i;
    };
    const VOK_Build_List_Item house_3 = item(house, 3.0f), barracks_3 = item(barracks, 3.0f),
                              barracks_2 = item(barracks, 2.0f), dock = item(45, 3.0f);

    const std::string none = VOK_Scenario::language_text(10107);
    me->setup_ai(none.c_str(), none.c_str(), none.c_str(), 0, 0);
    EXPECT_EQ(ai.construction.plan_name(), "NONE");
    EXPECT_FALSE(ai.construction.is_active()); // no plan: never active, on the main building or not
    EXPECT_EQ(ai.construction.has_room(barracks_3), 1);

    t.world.ai_shared.plan_file = path;
    ASSERT_EQ(ai.construction.load_plan("Town", 40, 40), 1);
    EXPECT_EQ(ai.construction.plan_items().size(), 3u);
    EXPECT_EQ(ai.construction.has_room(barracks_3), 1); // not yet on its origin
    ai.setup_units();
    ASSERT_TRUE(ai.construction.is_active());
    ASSERT_EQ(ai.construction.plan_items().size(), 2u); // the outside place is dropped
    EXPECT_EQ(ai.construction.plan_items()[0].x, 12.0f);
    struct Room {
        const VOK_Build_List_Item* item;
        int want;
    };
    for (const Room& r : {Room{&house_3, 1}, Room{&barracks_3, 0}, Room{&barracks_2, 1}, Room{&dock, 1}})
        EXPECT_EQ(ai.construction.has_room(*r.item), r.want) << r.item->type << " " << r.item->size_x;
    Town::finished(me, house, 12, 10);
    EXPECT_EQ(ai.construction.plan_items()[0].occupied, 1);
    EXPECT_EQ(ai.construction.has_room(house_3), 0);
    // The plan is saved with the computer player and read back whole.
    const std::vector<uint8_t> bytes = saved(ai);
    std::unique_ptr<MORAK_PlayerAI> back = from_bytes(bytes, me, bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->construction.plan_items().size(), 2u);
    EXPECT_EQ(back->construction.plan_items()[0].occupied, 1);
    EXPECT_EQ(saved(*back), bytes);
    // A name that is not bare names no file.
    t.world.ai_shared.plan_file.clear();
    EXPECT_EQ(ai.construction.load_plan("../town", 40, 40), 0);
    EXPECT_TRUE(ai.construction.plan_items().empty());
    std::remove(path.c_str());
}
