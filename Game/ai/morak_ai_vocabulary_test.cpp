/*
 * Runs small rule scripts against a world built in memory and checks what the keywords did, and
 * saves and loads the shared script state as bytes. A Scene ties world, parser, shared state and
 * callback context together; load compiles a script into its rule set, and pass makes a player
 * current, evaluates the rules and returns the trace lines to compare. Shared state carries over
 * between passes, so a test can raise an event and run the same rules again. The saved-block test
 * uses the shared state without a Scene, and the game-symbol test takes its context from a
 * MORAK_World.
 */
#include "Game/ai/morak_ai_vocabulary.h"

#include "Engine/ai/rule_parser.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_ai_shared_state.h"
#include "Game/world/morak_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace morak_ai_vocabulary_tests {

// Serves the script from memory: the requested name is ignored, so each read yields the current
// text.
struct Source : VOK_Script_Source {
    std::string text;
    int read(const char*, std::string& out) override {
        out = text;
        return 1;
    }
};

// A rule system over a small world: the nature player and players 1..n; player 1 the current
// computer player. Stances and computer flags as the test sets them.
struct Scene {
    // Members are destroyed in reverse order, so the context goes before the world, parser and
    // shared state it points to.
    VOK_Game_World world;
    VOK_Rule_Parser parser;
    MORAK_AI_Shared_State shared;
    MORAK_AI_Script_Context context;
    int slot = -1;
    Source source;
    VOK_Script_Error error;

    // The order matters: the version has to be set before the keywords are registered, because
    // registration compares each gate with it, and the rule set is opened once the vocabulary is
    // in place.
    explicit Scene(int players, float version = MORAK_AI_Shared_State::new_vocabulary_version) {
        world.players.resize(static_cast<size_t>(players + 1));
        for (int i = 0; i <= players; ++i)
            world.players[static_cast<size_t>(i)] = std::make_unique<VOK_Player>(&world, i, static_cast<uint8_t>(i % 3));
        shared.create(&world, &parser);
        shared.vocabulary_version = version;
        context.world = &world;
        context.shared = &shared;
        context.parser = &parser;
        context.trace = true;
        parser.set_callback_context(&context);
        ai_register_script_vocabulary(context, parser);
        ai_register_actions(context, parser);
        parser.refresh_facts();
        slot = parser.open_rule_set(100);
    }
    VOK_Player* player(int n) { return world.get_player(n); }
    void stance(int from, int to, int s) { player(from)->set_diplomacy_stance(to, s); }
    int load(const std::string& script) {
        source.text = script;
        return parser.load_script(1, 1, slot, "test", source, error);
    }
    // Both current players are set, since facts and actions each look at their own. Setting the
    // facts' player also empties the this-any memory, so a match from an earlier pass cannot leak
    // into this one. The trace is cleared first, so the result holds this pass alone.
    std::vector<std::string> pass(int current = 1) {
        context.trace_lines.clear();
        ai_set_current_player(context, player(current));
        ai_set_current_build_player(context, player(current));
        parser.evaluate_rules(slot);
        return context.trace_lines;
    }
    // Gives -1 for a keyword that was left out by its gate, which the version test relies on.
    int fact_id(const char* name) const {
        const VOK_Hash_Record* r = parser.find_symbol(name, symbol_fact);
        return r ? r->value : -1;
    }
    int action_id(const char* name) const {
        const VOK_Hash_Record* r = parser.find_symbol(name, symbol_action);
        return r ? r->value : -1;
    }
    // The missing value is -9999 because -1 is a real constant here ("scenario-map").
    int constant(const char* name) const {
        const VOK_Hash_Record* r = parser.find_symbol(name, symbol_constant);
        return r ? r->value : -9999;
    }
};

using Lines = std::vector<std::string>;

} // namespace morak_ai_vocabulary_tests
using namespace morak_ai_vocabulary_tests;

// A game's rules keep the ids they were compiled with: keywords above the game's version are left
// out and those after them move down. Versions compare as 32-bit floats.
TEST(MorakAIVocabulary, VersionGatesKeepOldIds) {
    // facts and actions are counts; taunt_detected and train are ids, with -1 for a keyword that
    // is not registered at that version.
    struct Case {
        float version;
        int facts, actions, taunt_detected, train;
        const char* last_fact;
    };
    // From 0.29 to 0.20 nine facts go (120 to 111), but "taunt-detected" moves down by just four
    // (104 to 100), as the other five stand after it. The one action that goes stands before
    // "train", which moves from 57 to 56.
    const Case cases[] = {
        {0.29f, 120, 59, 104, 57, "hold-kaldrites"},
        {0.20f, 111, 58, 100, 56, "carbon-amount"},
        {0.13f, 102, 54, 92, 52, "carbon-amount"},
        {0.0f, 83, 38, -1, 36, "carbon-amount"},
    };
    for (const Case& c : cases) {
        Scene s(2, c.version);
        EXPECT_EQ(s.parser.fact_count(), c.facts) << c.version;
        EXPECT_EQ(s.parser.action_count(), c.actions) << c.version;
        EXPECT_EQ(s.fact_id("taunt-detected"), c.taunt_detected) << c.version;
        EXPECT_EQ(s.action_id("train"), c.train) << c.version;
        // Ids start at 0 without gaps, so the last registered fact has the id count - 1, such as
        // 110 of 111 facts.
        EXPECT_EQ(s.fact_id(c.last_fact), c.facts - 1) << c.version;
    }
    Scene old(2, 0.20f);
    EXPECT_EQ(old.action_id("enable-wall-placement"), -1);
    EXPECT_EQ(old.fact_id("trace-fact"), -1);
    EXPECT_EQ(old.action_id("set-author-name"), 42); // one below its place: enable-wall-placement is missing
    // A version a step below 0.29f loses the two facts of that gate.
    Scene under(2, std::nextafter(0.29f, 0.0f));
    EXPECT_EQ(under.parser.fact_count(), 118);

    // A sample from each group of constants: wildcards, comparison operators, resources, stances,
    // map types, strategic numbers and difficulty. A changed value would alter the meaning of
    // rules already compiled with it.
    Scene s(2);
    const std::map<std::string, int> constants = {
        {"any-ally", -101},  {"any-neutral", -111}, {"every-neutral", -205},     {"this-any-enemy", 106},
        {"<=", 1},           {"!=", 5},             {"carbon", 1},               {"enemy", 3},
        {"custom_map", 51},  {"scenario-map", -1},  {"sn-percent-civilian-gatherers", 2},
        {"easiest", 4},      {"ability-to-maintain-distance", 1},
    };
    for (const auto& [name, value] : constants)
        EXPECT_EQ(s.constant(name.c_str()), value) << name;
    EXPECT_EQ(s.parser.fact(0)->kind, VOK_Fact_Entry::constant);
    EXPECT_EQ(s.parser.fact(0)->value, 1); // "true", computed once
}

// Wildcards: candidates in player order, the first "any-" match remembered for "this-any-" of the
// same rule, "every-" stopping at the first false.
TEST(MorakAIVocabulary, WildcardsOverPlayersInOrder) {
    Scene s(4);
    // 1 the current computer player; 2 human enemy, 3 computer enemy, 4 human ally.
    s.player(1)->computer_player = 1;
    s.player(3)->computer_player = 1;
    // Stance 3 is enemy and 0 is ally. Just player 1's side is set, as the wildcards are judged
    // from the current player's view.
    s.stance(1, 2, 3);
    s.stance(1, 3, 3);
    s.stance(1, 4, 0);
    std::map<int, int> population = {{2, 5}, {3, 20}, {4, 30}};
    // The parameters arrive as candidate player, operator, value: "any-enemy > 10" asked about
    // player 2 gives 2, 2, 10. The wildcard has been replaced by a player number by then.
    s.context.stand_in_answer = [&](int keyword, const int32_t* p) {
        return keyword == 78 && population[p[0]] > p[2] ? 1 : 0; // players-population P > V
    };
    ASSERT_EQ(s.load("(defrule (players-population any-enemy > 10) => (chat-to-player this-any-enemy \"hi\"))\n"
                     "(defrule (true) => (chat-to-player this-any-enemy \"other rule\"))\n"
                     "(defrule (players-population every-enemy > 10) => (set-signal 1))\n"
                     "(defrule (players-population every-ally > 10) => (set-signal 2))\n"
                     "(defrule (player-human any-ally) (player-computer any-computer) => "
                     "(chat-to-player any-human \"h\") (chat-to-player every-computer \"c\"))\n"
                     "(defrule (players-population -150 > 0) => (set-signal 3))\n"
                     "(defrule (true) => (chat-to-player -150 \"none\") (chat-to-player 9 \"none\"))\n"),
              1)
        << s.error.code << " " << s.error.line << " " << s.error.text;
    const Lines expected = {
        "fact players-population 2 2 10", "fact players-population 3 2 10", "act chat-to-player 3 0",
        // the other rule's this-any-enemy names nothing
        "fact players-population 2 2 10", // every-enemy: stops at player 2
        "fact players-population 4 2 10", "act set-signal 2",
        // any-human: player 2 first; every-computer: players 1 and 3
        "act chat-to-player 2 2", "act chat-to-player 1 3", "act chat-to-player 3 3",
    };
    EXPECT_EQ(s.pass(), expected);
    EXPECT_EQ(s.shared.get_signal(1), 0);
    EXPECT_EQ(s.shared.get_signal(2), 1);
    EXPECT_EQ(s.shared.get_signal(3), 0);
    // The slot is the wildcard less this_any_first: "this-any-enemy" is 106, so 106 - 101 = 5. The
    // match of rule 0 is still stored after the later rules ran; the rule number kept beside it is
    // what stops rule 1 from using it.
    EXPECT_EQ(s.shared.this_any_memory[5].player, 3);
    EXPECT_EQ(s.shared.this_any_memory[5].rule, 0);
    // Calls are counted for each candidate asked, not for each rule: two for any-enemy, one for
    // every-enemy, one for every-ally and none for -150.
    EXPECT_EQ(s.context.fact_calls[78], 4u);

    // any-ally never matches the player itself; any-computer does.
    EXPECT_FALSE(ai_wildcard_matches(s.context, s.player(1), -101, 1));
    EXPECT_TRUE(ai_wildcard_matches(s.context, s.player(1), -102, 1));
    EXPECT_TRUE(ai_wildcard_matches(s.context, s.player(1), -202, 1));
    // -150 falls in the gap between the "any-" values (-101 to -111) and the "every-" values (-201
    // to -205), so it matches nobody.
    EXPECT_FALSE(ai_wildcard_matches(s.context, s.player(1), -150, 2));
}

TEST(MorakAIVocabulary, AWorldOfOneComputerPlayer) {
    Scene s(1); // the nature player and the computer player
    s.context.stand_in_answer = [](int, const int32_t*) { return 1; };
    ASSERT_EQ(s.load("(defrule (players-population any-enemy >= 0) => (set-signal 1))\n"
                     "(defrule (players-population every-enemy >= 0) => (set-signal 2))\n"
                     "(defrule (true) => (chat-to-player every-enemy \"x\"))\n"),
              1);
    EXPECT_EQ(s.pass(1), Lines{"act set-signal 2"});
}

// Rule chains, timers, goals, events and taunts through the keywords.
TEST(MorakAIVocabulary, StateKeywordsWork) {
    // Rules run in script order within one pass and each sees what the earlier ones did. Rule 0
    // uses up event 7 and sets goal 3; rule 1 uses up the taunt, disables rule 0 after it has run
    // and starts timer 20; rule 2 then finds both the goal and the timer ready in the same pass.
    Scene s(3);
    s.shared.note_taunt(2, 1, 5);
    s.shared.set_flag(7);
    ASSERT_EQ(s.load("(defrule later (event-detected trigger 7) => (acknowledge-event trigger 7) (set-shared-goal 3 42))\n"
                     "(defrule (taunt-detected 2 5) => (acknowledge-taunt 2 5) (disable-rule later) (enable-timer 20 0))\n"
                     "(defrule (shared-goal 3 42) (timer-triggered 20) => (disable-self) (set-signal 9))\n"
                     "(defrule (timer-triggered 21) => (set-signal 10))\n"),
              1);
    s.pass();
    EXPECT_EQ(s.shared.get_flag(7), 0);
    // Scripts number shared goals from 1, so goal 3 is stored at index 2.
    EXPECT_EQ(s.shared.shared_goals[2], 42);
    EXPECT_FALSE(s.shared.taunt_received(1, 2, 5));
    EXPECT_EQ(s.shared.get_signal(9), 1);
    // Each player has 20 timers, so number 21 is past the last one and reads as not triggered.
    EXPECT_EQ(s.shared.get_signal(10), 0);
    EXPECT_EQ(s.parser.rule_set(s.slot)->rules[0].active, 0);
    EXPECT_EQ(s.parser.rule_set(s.slot)->rules[2].active, 0);
    // A delay of 0 gives an expiry of 0, which is already due when rule 2 asks.
    EXPECT_EQ(s.shared.timer_table->expiry(1, 20), 0);
}

namespace morak_ai_vocabulary_tests {
std::vector<uint8_t> saved_block(MORAK_AI_Shared_State& s) {
    Byte_Writer w;
    VOK_Memory_Out out(w);
    s.save(out);
    return w.take();
}
// Counts as loaded when the state accepts the block and the reader did not run out of bytes.
bool load_block(MORAK_AI_Shared_State& s, const std::vector<uint8_t>& bytes) {
    Byte_Reader r(bytes.data(), bytes.size());
    VOK_Memory_In in(r);
    return s.load(in, nullptr, nullptr) && !in.failed();
}
// Overwrites four bytes in place, lowest byte first as the block stores them; the vector must
// already reach at + 4.
void put_f32(std::vector<uint8_t>& b, size_t at, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(u >> (8 * i));
}
} // namespace morak_ai_vocabulary_tests

TEST(MorakAISharedState, BlockRoundTripsAndOlderVersionsLoad) {
    VOK_Game_World world;
    MORAK_AI_Shared_State a;
    a.create(&world, nullptr);
    // Unset goals read as -1 and unset signals as 0, so a goal of 0 can be told from one that was
    // not set.
    EXPECT_EQ(a.shared_goals[0], -1);
    EXPECT_EQ(a.get_signal(0), 0);
    a.captured_settings[3] = 33;
    a.shared_goals[255] = 7;
    a.signals[4] = 1;
    a.events[255] = 1;
    a.timer_table->times[7][19] = 1234; // player 8's timer 20: the last entry
    a.note_taunt(3, 2, 5);
    // The row is the receiver less 1, the byte is the taunt less 1 and the bit is the sender less
    // 1: receiver 2, taunt 5 and sender 3 give row 1, byte 4, bit 2, which is 1 << 2 = 0x04.
    EXPECT_EQ(a.taunt_memory[1][4], 0x04); // bit 2 of byte 4 of row 1
    // Each call has one argument just outside the table, which covers players 1 to 8 and taunts 1
    // to 256.
    for (auto [s, r, t] : {std::tuple{3, 2, 257}, {3, 2, 0}, {0, 2, 5}, {9, 2, 5}, {3, 9, 5}})
        a.note_taunt(s, r, t);
    a.set_flag(256);
    a.vocabulary_version = 0.20f;
    const std::vector<uint8_t> block = saved_block(a);
    // 8 bytes of versions, 32 of settings, 8 * 20 timers of 4 bytes (640), 1024 of goals, 1024
    // each of signals and events, and 2048 of taunts (8 rows of 256) make 5800.
    ASSERT_EQ(block.size(), 5800u);
    EXPECT_EQ(block[8 + 32 + 159 * 4], 0xD2); // 1234 low byte, last timer

    MORAK_AI_Shared_State b;
    ASSERT_TRUE(load_block(b, block));
    EXPECT_EQ(b.vocabulary_version, 0.20f);
    // Saving the loaded state again and comparing every byte catches a field that was dropped or
    // read in the wrong order, without naming each one.
    EXPECT_EQ(saved_block(b), block);
    EXPECT_TRUE(b.taunt_received(2, 3, 5));
    EXPECT_FALSE(b.timer_table->is_triggered(8, 21));

    // An older block: 0.08 lacks settings, timers and goals; 0.07 the signals, events and taunts too.
    std::vector<uint8_t> v08 = {0, 0, 0, 0, 0, 0, 0, 0};
    put_f32(v08, 0, 0.08f);
    put_f32(v08, 4, 0.05f);
    // The last 4096 bytes of the full block are the signals, events and taunts, which is what a
    // 0.08 block holds after its two versions.
    v08.insert(v08.end(), block.end() - (2 * 1024 + 2048), block.end());
    MORAK_AI_Shared_State c;
    c.create(&world, nullptr);
    c.captured_settings[3] = 12;
    ASSERT_TRUE(load_block(c, v08));
    // Settings missing from the block keep the value they had, while timers and goals stand at -1.
    EXPECT_EQ(c.captured_settings[3], 12);
    EXPECT_EQ(c.timer_table->expiry(8, 20), -1);
    EXPECT_EQ(c.shared_goals[255], -1);
    EXPECT_EQ(c.get_signal(4), 1);
    EXPECT_TRUE(c.taunt_received(2, 3, 5));
    // Just the two versions are left. The state still holds signals and taunts from the 0.08 load,
    // so the checks below show that this load clears them instead of keeping them.
    std::vector<uint8_t> v07(v08.begin(), v08.begin() + 8);
    put_f32(v07, 0, 0.07f);
    ASSERT_TRUE(load_block(c, v07));
    EXPECT_EQ(c.get_signal(4), 0);
    EXPECT_FALSE(c.taunt_received(2, 3, 5));

    // Cut short, or versions that are no number: refused, the state as it was.
    for (size_t n : {size_t{0}, size_t{7}, size_t{8 + 31}, block.size() - 1}) {
        MORAK_AI_Shared_State d;
        d.signals[1] = 5;
        EXPECT_FALSE(load_block(d, std::vector<uint8_t>(block.begin(), block.begin() + static_cast<long>(n)))) << n;
        EXPECT_EQ(d.signals[1], 5);
    }
    std::vector<uint8_t> nan = block;
    put_f32(nan, 4, std::nanf(""));
    MORAK_AI_Shared_State e;
    EXPECT_FALSE(load_block(e, nan));
    put_f32(nan, 0, INFINITY);
    EXPECT_FALSE(load_block(e, nan));
}

namespace morak_ai_vocabulary_tests {
// The map size of 2 and the resources of 0 are the same in each case below, and they give
// MEDIUM-MAP and LOW-RESOURCES-START.
struct Setup_Services : MORAK_Game_Services {
    int map_type = 9, map_size = 2, pop_cap = 75, age = 0, game_type = 0, resources = 0;
    int get_map_type() const override { return map_type; }
    int get_map_size() const override { return map_size; }
    int get_population_cap() const override { return pop_cap; }
    int get_starting_tech_level() const override { return age; }
    int get_game_type() const override { return game_type; }
    int get_starting_resources() const override { return resources; }
};
} // namespace morak_ai_vocabulary_tests

// The game's settings captured for the scripts and its symbols; per-player constants in the
// players' own rule sets.
TEST(MorakAIVocabulary, GameSymbolsAndPlayerConstants) {
    struct Case {
        int map_type, pop_cap, age, game_type;
        std::vector<const char*> defined, undefined;
    };
    // In the first case a population cap of 60 fits neither 50 nor 75 and defines neither symbol.
    // Map types 28 and 53 both count as scenario maps, while 31 and 51 have symbols of their own.
    const std::vector<Case> cases = {
        {28, 60, 0, 2, {"SCENARIO-MAP", "TECH-LEVEL-1-START", "DEATH-MATCH", "MEDIUM-MAP", "LOW-RESOURCES-START"},
         {"POPULATION-CAP-50", "POPULATION-CAP-75", "TECH-LEVEL-2-START", "TERMINATE-THE-COMMANDER"}},
        {53, 250, 4, 6, {"SCENARIO-MAP", "POPULATION-CAP-250", "TECH-LEVEL-3-START", "MONUMENT-RACE"}, {"DEATH-MATCH"}},
        {31, 75, 2, 1, {"SAVANNAH-MAP", "POPULATION-CAP-75", "TERMINATE-THE-COMMANDER", "VICTORY-STANDARD"},
         {"SCENARIO-MAP", "SWAMP-MAP"}},
        {51, 25, 6, 5, {"CUSTOM-MAP", "POST-TECH-LEVEL-4-START", "EMPEROR", "DIFFICULTY-MODERATE"}, {"SCENARIO-MAP"}},
    };
    for (const Case& c : cases) {
        Setup_Services services; // outlives the world that reads it
        MORAK_World world;
        services.map_type = c.map_type;
        services.pop_cap = c.pop_cap;
        services.age = c.age;
        services.game_type = c.game_type;
        world.set_game_services(&services);
        for (int p = 0; p < 3; ++p)
            world.players.push_back(std::make_unique<VOK_Player>(&world, p, 5));
        ASSERT_EQ(world.ai_shared.create_rule_system(&world), 1);
        MORAK_AI_Script_Context& context = *world.ai_shared.context();
        VOK_Rule_Parser& parser = *world.ai_shared.rules;
        const int slot = parser.open_rule_set(100);
        // The index is the player number, so the opened rule set belongs to player 2 and the
        // others have none.
        const int sets[9] = {-1, -1, slot, -1, -1, -1, -1, -1, -1};
        ai_define_script_symbols(context, 0, 1, sets);
        for (const char* s : c.defined)
            EXPECT_NE(parser.find_symbol(s, symbol_preprocessor), nullptr) << c.map_type << " " << s;
        for (const char* s : c.undefined)
            EXPECT_EQ(parser.find_symbol(s, symbol_preprocessor), nullptr) << c.map_type << " " << s;
        // Looked up in the rule set itself, since "my-player-number" differs from player to player
        // and cannot be one symbol for the whole game.
        const VOK_Hash_Record* number = parser.find_set_symbol(slot, "my-player-number", symbol_constant);
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->value, 2);
        EXPECT_EQ(parser.find_set_symbol(slot, "my-unique-unit-line", symbol_constant)->value, 0);
        // The captured starting age: 0 counts as 2, and "starting-age" compares script ages 0..4.
        EXPECT_EQ(world.ai_shared.captured_settings[5], c.age == 0 ? 2 : c.age);
        // A script age is the captured age less 2: age 0 is captured as 2 and compares as 0, age 4
        // compares as 2 and age 6 as 4. Signal 7 is raised just when the rule's fact holds.
        Source source;
        source.text = "(defrule (starting-age == " + std::to_string((c.age == 0 ? 2 : c.age) - 2) +
                      ") => (set-signal 7))";
        VOK_Script_Error error;
        ASSERT_EQ(parser.load_script(2, 5, slot, "s", source, error), 1);
        ai_set_current_player(context, world.get_player(2));
        ai_set_current_build_player(context, world.get_player(2));
        parser.evaluate_rules(slot);
        EXPECT_EQ(world.ai_shared.get_signal(7), 1) << c.map_type;
    }
}

// The logging actions format into the computer players' log, which starts with its start line and
// writes nothing.
TEST(MorakAIVocabulary, LoggingActionsFormatIntoTheLog) {
    Scene s(2);
    ASSERT_NE(s.context.log, nullptr);
    EXPECT_STREQ(s.context.log->line(), "AILog LOGGING STARTED --------------------------------------------");
    EXPECT_EQ(s.context.log->file_open, 0);
    ASSERT_EQ(
        s.load("(defrule (true) => (log \"100% sure\") (disable-self))\n"
               "(defrule (event-detected trigger 3) => (log-trace -42) (acknowledge-event trigger 3))\n"),
        1)
        << s.error.code << " " << s.error.line << " " << s.error.text;
    // Event 3 is not raised yet, so the first rule alone runs, and it disables itself.
    s.pass();
    EXPECT_STREQ(s.context.log->line(), "100% sure"); // the text is formatted as "%s", not as a format
    s.shared.set_flag(3);
    s.pass();
    // The line shown is the latest one. Had the first rule stayed active, its text would have been
    // logged again before this one.
    EXPECT_STREQ(s.context.log->line(), "Trace -42");
    // Registering the actions again keeps the one log.
    const VOK_AI_Log* log = s.context.log.get();
    ai_register_actions(s.context, s.parser);
    EXPECT_EQ(s.context.log.get(), log);
}
