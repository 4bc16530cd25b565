#pragma once
// The words of the computer players' scripts: operators, constants, strategic-number names, the fact
// and action keywords (bound to callbacks that work for the current computer player), the player
// wildcards, and the preprocessor symbols and per-player constants of a game.
//
// Fact and action ids are positions in the order of registration, and saved rules keep them: the
// tables below are in that fixed order, and a keyword whose gate is above the vocabulary version of
// the game (a saved game's own) is left out, so the ids of an older game's rules keep their meaning.
//
// Every keyword counts its calls, and with tracing on an action notes itself. The keywords of the
// shared script state, the rule chains and the players' basic facts are answered here, the others
// by morak_ai_keywords.cpp; a test may install a stand-in answer for those others.
#include "Engine/ai/ai_log.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class VOK_Game_World;
class VOK_Player;
class VOK_Rule_Parser;
class MORAK_AI_Shared_State;
class MORAK_World;
class MORAK_Player;

struct MORAK_AI_Keyword {
    const char* name;
    float gate; // 0: always registered
    uint8_t params;
    uint8_t player_first; // the first parameter is a player (wildcards accepted)
};
struct MORAK_AI_Named_Number {
    const char* name;
    int16_t value;
};

constexpr int morak_ai_fact_count = 120;
constexpr int morak_ai_action_count = 59;
constexpr int morak_ai_named_strategic_numbers = 144;
extern const MORAK_AI_Keyword morak_ai_fact_keywords[morak_ai_fact_count];
extern const MORAK_AI_Keyword morak_ai_action_keywords[morak_ai_action_count];
extern const MORAK_AI_Named_Number morak_ai_strategic_number_names[morak_ai_named_strategic_numbers];

// Player argument values besides plain numbers.
enum MORAK_AI_Wildcard : int32_t {
    wildcard_any_first = -101,   // "any-ally"
    wildcard_any_last = -111,    // "any-neutral"
    wildcard_every_first = -201, // "every-ally"
    wildcard_every_last = -205,  // "every-neutral"
    this_any_first = 101,        // "this-any-ally"
    this_any_last = 111,         // "this-any-neutral"
};

// What the keyword callbacks work with: the rule store's callback context. The world owns it through
// its shared state.
struct MORAK_AI_Script_Context {
    VOK_Game_World* world = nullptr;
    MORAK_World* game_world = nullptr; // the same world as the game's, when it is one
    MORAK_AI_Shared_State* shared = nullptr;
    VOK_Rule_Parser* parser = nullptr;
    // The current computer player, as the facts and the actions see it (set together).
    VOK_Player* fact_player = nullptr;
    VOK_Player* action_player = nullptr;
    // The same players as the game's players (null when not one), cast once as each is set; cast_from
    // holds the player each cast was made from, so a player set another way is cast afresh.
    struct Game_Player {
        const VOK_Player* cast_from = nullptr;
        MORAK_Player* player = nullptr;
    };
    Game_Player fact_game_player;
    Game_Player action_game_player;
    int32_t build_done_this_pass = 0;
    // The running action's draw of the shared random generator (the actions that draw).
    int32_t action_draw = 0;
    // The keyword (table index) of each registered fact and action id.
    std::vector<int16_t> fact_keyword;
    std::vector<int16_t> action_keyword;
    // Calls by keyword index.
    uint32_t fact_calls[morak_ai_fact_count] = {};
    uint32_t action_calls[morak_ai_action_count] = {};
    // A stand-in answer for the facts of morak_ai_keywords.cpp (keyword index, parameters with the
    // candidate player first), traced as "fact NAME P..." lines; none: the real facts.
    std::function<int32_t(int keyword, const int32_t* params)> stand_in_answer;
    // The computer players' log the logging actions format into; made with the actions' registration.
    std::unique_ptr<VOK_AI_Log> log;
    // With tracing on, each action performed and each stand-in fact asked adds a line
    // ("act NAME P..." / "fact NAME P...").
    bool trace = false;
    std::vector<std::string> trace_lines;
};

// Registers operators, constants, strategic-number names and the facts, in their fixed order (the
// world's data gives the civilization, object type, research and group names; none without a world).
void ai_register_script_vocabulary(MORAK_AI_Script_Context& context, VOK_Rule_Parser& parser);
// Registers the actions in their fixed order.
void ai_register_actions(MORAK_AI_Script_Context& context, VOK_Rule_Parser& parser);
// Captures the game's settings for the scripts; unless settings_only, defines the per-player
// constants and the game's symbols. With explicit_sets, rule_sets[player] (players 0..8; -1 none)
// names each player's rule set; otherwise the computer players' own.
void ai_define_script_symbols(MORAK_AI_Script_Context& context, int settings_only, int explicit_sets,
                              const int* rule_sets = nullptr);

// The current computer player of the facts (this-any memory emptied), and of the actions.
void ai_set_current_player(MORAK_AI_Script_Context& context, VOK_Player* player);
void ai_set_current_build_player(MORAK_AI_Script_Context& context, VOK_Player* player);
// A fact with a wildcard for its first parameter: true or false over the matching candidates.
int32_t ai_test_wildcard_players(MORAK_AI_Script_Context& context, int32_t wildcard, int keyword,
                                 const int32_t* params);
// An action with a wildcard for its first parameter, run for the matching candidates.
void ai_for_each_wildcard_player(MORAK_AI_Script_Context& context, int32_t wildcard, int keyword,
                                 const int32_t* params);
// Whether a candidate matches a wildcard for the current player.
bool ai_wildcard_matches(const MORAK_AI_Script_Context& context, const VOK_Player* me, int32_t wildcard,
                         int candidate);

// The hooks of the triggers and the chat.
int32_t ai_get_signal(const MORAK_AI_Shared_State& shared, int signal);
void ai_set_event(MORAK_AI_Shared_State& shared, int event);
void ai_note_taunt(MORAK_AI_Shared_State& shared, int sender, int receiver, int taunt);
