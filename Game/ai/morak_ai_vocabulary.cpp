/*
 * Gives the script language its words and carries out what they mean: facts answer a question
 * about the game, actions change it. Registration passes the parser the constants and a callback
 * for each keyword whose gate the vocabulary version reaches. At run time the callback turns a
 * wildcard or remembered player in the first parameter into plain player numbers, then calls
 * answer_fact or perform_action, which handle some keywords here and pass the rest to
 * ai_keyword_fact and ai_keyword_action. The current fact and action players must be set before
 * rules run.
 */
#include "Game/ai/morak_ai_vocabulary.h"

#include "Engine/ai/rule_parser.h"
#include "Engine/data/civilization.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/research_list.h"
#include "Engine/foundation/random.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_ai_keywords.h"
#include "Game/ai/morak_ai_shared_state.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <array>
#include <cstring>
#include <utility>

// ---- the keyword tables

// Fact keywords in registration order (their ids): name, gate, parameters, first parameter a player.
const MORAK_AI_Keyword morak_ai_fact_keywords[morak_ai_fact_count] = {
    {"true", 0.0f, 0, 0},
    {"false", 0.0f, 0, 0},
    {"trace-fact", 0.21f, 1, 0},
    {"attack-soldier-count", 0.06f, 2, 0},
    {"attack-air-count", 0.0f, 2, 0},
    {"attack-warboat-count", 0.06f, 2, 0},
    {"building-available", 0.0f, 1, 0},
    {"building-count", 0.0f, 2, 0},
    {"building-count-total", 0.0f, 2, 0},
    {"building-type-count", 0.0f, 3, 0},
    {"building-type-count-total", 0.0f, 3, 0},
    {"can-afford-building", 0.0f, 1, 0},
    {"can-afford-complete-wall", 0.24f, 2, 0},
    {"can-afford-research", 0.0f, 1, 0},
    {"can-afford-unit", 0.0f, 1, 0},
    {"can-build", 0.0f, 1, 0},
    {"can-build-gate", 0.10f, 1, 0},
    {"can-build-gate-with-escrow", 0.10f, 1, 0},
    {"can-build-wall", 0.11f, 2, 0},
    {"can-build-wall-with-escrow", 0.11f, 2, 0},
    {"can-build-with-escrow", 0.0f, 1, 0},
    {"can-buy-commodity", 0.0f, 1, 0},
    {"can-research", 0.0f, 1, 0},
    {"can-research-with-escrow", 0.0f, 1, 0},
    {"can-sell-commodity", 0.0f, 1, 0},
    {"can-spy", 0.04f, 0, 0},
    {"can-spy-with-escrow", 0.04f, 0, 0},
    {"can-train", 0.0f, 1, 0},
    {"can-train-with-escrow", 0.0f, 1, 0},
    {"cc-players-building-count", 0.17f, 3, 1},
    {"cc-players-building-type-count", 0.17f, 4, 1},
    {"cc-players-building-type-count-total", 0.17f, 4, 1},
    {"cc-players-unit-count", 0.17f, 3, 1},
    {"cc-players-unit-type-count", 0.17f, 4, 1},
    {"cheats-enabled", 0.0f, 0, 0},
    {"civ-selected", 0.0f, 1, 0},
    {"civilian-population", 0.0f, 2, 0},
    {"commodity-buying-price", 0.0f, 3, 0},
    {"commodity-selling-price", 0.0f, 3, 0},
    {"current-age", 0.0f, 2, 0},
    {"current-age-time", 0.0f, 2, 0},
    {"current-score", 0.0f, 2, 0},
    {"death-match-game", 0.13f, 0, 0},
    {"defend-soldier-count", 0.09f, 2, 0},
    {"defend-air-count", 0.0f, 2, 0},
    {"defend-warboat-count", 0.09f, 2, 0},
    {"difficulty", 0.0f, 2, 0},
    {"doctrine", 0.0f, 1, 0},
    {"dropsite-min-distance", 0.0f, 3, 0},
    {"enemy-buildings-in-town", 0.19f, 0, 0},
    {"enemy-captured-kaldrites", 0.25f, 0, 0},
    {"escrow-amount", 0.0f, 3, 0},
    {"event-detected", 0.0f, 2, 0},
    {"food-amount", 0.0f, 2, 0},
    {"game-time", 0.0f, 2, 0},
    {"gate-count", 0.26f, 3, 0},
    {"goal", 0.0f, 2, 0},
    {"nova-amount", 0.0f, 2, 0},
    {"housing-headroom", 0.0f, 2, 0},
    {"nursery-headroom", 0.0f, 2, 0},
    {"idle-farm-count", 0.0f, 2, 0},
    {"map-size", 0.0f, 1, 0},
    {"map-type", 0.0f, 1, 0},
    {"military-population", 0.0f, 2, 0},
    {"player-computer", 0.0f, 1, 1},
    {"player-human", 0.0f, 1, 1},
    {"player-in-game", 0.0f, 1, 1},
    {"player-number", 0.0f, 1, 0},
    {"player-resigned", 0.0f, 1, 1},
    {"player-valid", 0.0f, 1, 1},
    {"players-achievements", 0.0f, 4, 0},
    {"players-building-count", 0.0f, 3, 1},
    {"players-building-type-count", 0.0f, 4, 1},
    {"players-civ", 0.0f, 2, 1},
    {"players-civilian-population", 0.04f, 3, 1},
    {"players-current-age", 0.0f, 3, 1},
    {"players-current-age-time", 0.0f, 3, 1},
    {"players-military-population", 0.04f, 3, 1},
    {"players-population", 0.0f, 3, 1},
    {"players-score", 0.0f, 3, 1},
    {"players-stance", 0.0f, 2, 1},
    {"players-tribute", 0.0f, 4, 1},
    {"players-tribute-memory", 0.0f, 4, 1},
    {"players-unit-count", 0.0f, 3, 1},
    {"players-unit-type-count", 0.0f, 4, 1},
    {"population", 0.0f, 2, 0},
    {"population-cap", 0.0f, 2, 0},
    {"population-headroom", 0.0f, 2, 0},
    {"random-number", 0.0f, 2, 0},
    {"regicide-game", 0.13f, 0, 0},
    {"research-available", 0.0f, 1, 0},
    {"research-completed", 0.05f, 1, 0},
    {"resource-found", 0.14f, 1, 0},
    {"shared-goal", 0.09f, 2, 0},
    {"sheep-and-forage-too-far", 0.15f, 0, 0},
    {"powered-area-too-full", 0.0f, 0, 0},
    {"too-many-unpowered-buildings", 0.0f, 0, 0},
    {"soldier-count", 0.06f, 2, 0},
    {"air-soldier-count", 0.0f, 2, 0},
    {"stance-toward", 0.0f, 2, 1},
    {"starting-age", 0.0f, 2, 0},
    {"starting-resources", 0.0f, 2, 0},
    {"metal-amount", 0.0f, 2, 0},
    {"strategic-number", 0.0f, 3, 0},
    {"taunt-detected", 0.08f, 2, 1},
    {"timer-triggered", 0.0f, 1, 0},
    {"town-under-attack", 0.16f, 0, 0},
    {"unit-available", 0.0f, 1, 0},
    {"unit-count", 0.0f, 2, 0},
    {"unit-count-total", 0.0f, 2, 0},
    {"unit-type-count", 0.0f, 3, 0},
    {"unit-type-count-total", 0.0f, 3, 0},
    {"victory-condition", 0.0f, 1, 0},
    {"wall-completed-percentage", 0.23f, 3, 0},
    {"wall-invisible-percentage", 0.24f, 3, 0},
    {"warboat-count", 0.06f, 2, 0},
    {"carbon-amount", 0.0f, 2, 0},
    {"game-type", 0.27f, 2, 0},
    {"hold-koh-ruin", 0.29f, 0, 0},
    {"hold-kaldrites", 0.29f, 0, 0},
};

// Action keywords in registration order (their ids).
const MORAK_AI_Keyword morak_ai_action_keywords[morak_ai_action_count] = {
    {"acknowledge-event", 0.0f, 2, 0},
    {"acknowledge-taunt", 0.08f, 2, 1},
    {"attack-now", 0.06f, 0, 0},
    {"build", 0.0f, 1, 0},
    {"build-forward", 0.07f, 1, 0},
    {"build-gate", 0.0f, 1, 0},
    {"build-wall", 0.0f, 2, 0},
    {"buy-commodity", 0.0f, 1, 0},
    {"cc-add-resource", 0.18f, 2, 0},
    {"chat-local", 0.0f, 1, 0},
    {"chat-local-using-id", 0.03f, 1, 0},
    {"chat-local-using-range", 0.03f, 2, 0},
    {"chat-local-to-self", 0.0f, 1, 0},
    {"chat-to-all", 0.0f, 1, 0},
    {"chat-to-all-using-id", 0.03f, 1, 0},
    {"chat-to-all-using-range", 0.03f, 2, 0},
    {"chat-to-allies", 0.0f, 1, 0},
    {"chat-to-allies-using-id", 0.03f, 1, 0},
    {"chat-to-allies-using-range", 0.03f, 2, 0},
    {"chat-to-enemies", 0.0f, 1, 0},
    {"chat-to-enemies-using-id", 0.03f, 1, 0},
    {"chat-to-enemies-using-range", 0.03f, 2, 0},
    {"chat-to-player", 0.0f, 2, 1},
    {"chat-to-player-using-id", 0.03f, 2, 1},
    {"chat-to-player-using-range", 0.03f, 3, 1},
    {"chat-trace", 0.0f, 1, 0},
    {"clear-tribute-memory", 0.0f, 2, 1},
    {"delete-building", 0.0f, 1, 0},
    {"delete-unit", 0.0f, 1, 0},
    {"disable-rule", 0.0f, 1, 0},
    {"disable-self", 0.0f, 0, 0},
    {"disable-timer", 0.0f, 1, 0},
    {"do-nothing", 0.0f, 0, 0},
    {"enable-rule", 0.0f, 1, 0},
    {"enable-timer", 0.0f, 2, 0},
    {"enable-wall-placement", 0.22f, 1, 0},
    {"generate-random-number", 0.0f, 1, 0},
    {"log", 0.0f, 1, 0},
    {"log-trace", 0.0f, 1, 0},
    {"release-escrow", 0.0f, 1, 0},
    {"research", 0.0f, 1, 0},
    {"resign", 0.0f, 0, 0},
    {"sell-commodity", 0.0f, 1, 0},
    {"set-author-name", 0.20f, 1, 0},
    {"set-author-email", 0.20f, 1, 0},
    {"set-author-version", 0.20f, 1, 0},
    {"set-difficulty-parameter", 0.0f, 2, 0},
    {"set-doctrine", 0.0f, 1, 0},
    {"set-escrow-percentage", 0.0f, 2, 0},
    {"set-goal", 0.0f, 2, 0},
    {"set-shared-goal", 0.09f, 2, 0},
    {"set-signal", 0.0f, 1, 0},
    {"set-stance", 0.0f, 2, 1},
    {"set-strategic-number", 0.0f, 2, 0},
    {"spy", 0.04f, 0, 0},
    {"taunt", 0.0f, 1, 0},
    {"taunt-using-range", 0.03f, 2, 0},
    {"train", 0.0f, 1, 0},
    {"tribute-to-player", 0.0f, 3, 1},
};

// Named strategic numbers and their indexes.
const MORAK_AI_Named_Number morak_ai_strategic_number_names[morak_ai_named_strategic_numbers] = {
    {"sn-percent-civilian-explorers", 0},
    {"sn-percent-civilian-builders", 1},
    {"sn-percent-civilian-gatherers", 2},
    {"sn-cap-civilian-explorers", 3},
    {"sn-cap-civilian-builders", 4},
    {"sn-cap-civilian-gatherers", 5},
    {"sn-percent-animal-garrison", 6},
    {"sn-minimum-attack-group-size", 16},
    {"sn-minimum-air-attack-group-size", 17},
    {"sn-total-number-explorers", 18},
    {"sn-percent-enemy-sighted-response", 19},
    {"sn-enemy-sighted-response-distance", 20},
    {"sn-maximum-vessir-support-group-size", 21},
    {"sn-sentry-distance", 22},
    {"sn-kaldrite-return-distance", 23},
    {"sn-minimum-defend-group-size", 25},
    {"sn-maximum-attack-group-size", 26},
    {"sn-maximum-air-attack-group-size", 27},
    {"sn-maximum-defend-group-size", 28},
    {"sn-minimum-peace-like-level", 29},
    {"sn-percent-exploration-required", 32},
    {"sn-zero-priority-distance", 34},
    {"sn-minimum-civilian-explorers", 35},
    {"sn-number-attack-groups", 36},
    {"sn-number-defend-groups", 38},
    {"sn-number-air-attack-groups", 40},
    {"sn-attack-group-gather-spacing", 41},
    {"sn-number-explore-groups", 42},
    {"sn-minimum-explore-group-size", 43},
    {"sn-maximum-explore-group-size", 44},
    {"sn-nova-defend-priority", 50},
    {"sn-metal-defend-priority", 51},
    {"sn-forage-defend-priority", 52},
    {"sn-kaldrite-defend-priority", 55},
    {"sn-town-defend-priority", 56},
    {"sn-defense-distance", 57},
    {"sn-number-boat-attack-groups", 58},
    {"sn-minimum-boat-attack-group-size", 59},
    {"sn-maximum-boat-attack-group-size", 60},
    {"sn-number-boat-explore-groups", 61},
    {"sn-minimum-boat-explore-group-size", 62},
    {"sn-maximum-boat-explore-group-size", 63},
    {"sn-desired-number-transport-escorts", 66},
    {"sn-number-boat-defend-groups", 67},
    {"sn-minimum-boat-defend-group-size", 68},
    {"sn-maximum-boat-defend-group-size", 69},
    {"sn-dock-defend-priority", 70},
    {"sn-sentry-distance-variation", 72},
    {"sn-minimum-town-size", 73},
    {"sn-maximum-town-size", 74},
    {"sn-group-commander-selection-method", 75},
    {"sn-consecutive-idle-unit-limit", 76},
    {"sn-target-evaluation-distance", 77},
    {"sn-target-evaluation-hitpoints", 78},
    {"sn-target-evaluation-damage-capability", 79},
    {"sn-target-evaluation-kills", 80},
    {"sn-target-evaluation-ally-proximity", 81},
    {"sn-target-evaluation-rof", 82},
    {"sn-target-evaluation-randomness", 83},
    {"sn-camp-max-distance", 86},
    {"sn-mill-max-distance", 87},
    {"sn-target-evaluation-attack-attempts", 89},
    {"sn-target-evaluation-range", 90},
    {"sn-defend-overlap-distance", 92},
    {"sn-scale-minimum-attack-group-size", 93},
    {"sn-scale-maximum-attack-group-size", 94},
    {"sn-attack-group-size-randomness", 98},
    {"sn-scaling-frequency", 99},
    {"sn-maximum-gaia-attack-response", 100},
    {"sn-build-frequency", 101},
    {"sn-attack-separation-time-randomness", 102},
    {"sn-attack-intelligence", 103},
    {"sn-initial-attack-delay", 104},
    {"sn-save-scenario-information", 105},
    {"sn-special-attack-type1", 106},
    {"sn-special-attack-type2", 107},
    {"sn-special-attack-type3", 108},
    {"sn-special-attack-influence1", 109},
    {"sn-minimum-water-body-size-for-dock", 112},
    {"sn-number-build-attempts-before-skip", 114},
    {"sn-max-skips-per-attempt", 115},
    {"sn-food-gatherer-percentage", 117},
    {"sn-nova-gatherer-percentage", 118},
    {"sn-metal-gatherer-percentage", 119},
    {"sn-carbon-gatherer-percentage", 120},
    {"sn-target-evaluation-continent", 122},
    {"sn-target-evaluation-siege-weapon", 123},
    {"sn-group-leader-defense-distance", 131},
    {"sn-initial-attack-delay-type", 134},
    {"sn-blot-exploration-map", 135},
    {"sn-blot-size", 136},
    {"sn-intelligent-gathering", 142},
    {"sn-task-ungrouped-soldiers", 143},
    {"sn-target-evaluation-boat", 144},
    {"sn-number-enemy-objects-required", 145},
    {"sn-number-max-skip-cycles", 146},
    {"sn-retask-gather-amount", 148},
    {"sn-max-retask-gather-amount", 149},
    {"sn-max-build-plan-gatherer-percentage", 160},
    {"sn-max-unpowered-buildings", 162},
    {"sn-food-dropsite-distance", 163},
    {"sn-carbon-dropsite-distance", 164},
    {"sn-metal-dropsite-distance", 165},
    {"sn-nova-dropsite-distance", 166},
    {"sn-initial-exploration-required", 167},
    {"sn-random-placement-factor", 168},
    {"sn-required-forest-tiles", 169},
    {"sn-attack-diplomacy-impact", 178},
    {"sn-percent-half-exploration", 179},
    {"sn-target-evaluation-time-kill-ratio", 184},
    {"sn-target-evaluation-in-progress", 185},
    {"sn-attack-winning-player", 188},
    {"sn-coop-share-information", 194},
    {"sn-attack-winning-player-factor", 195},
    {"sn-coop-share-attacking", 196},
    {"sn-coop-share-attacking-interval", 197},
    {"sn-percentage-explore-exterminators", 200},
    {"sn-track-player-history", 201},
    {"sn-minimum-dropsite-buffer", 202},
    {"sn-use-by-type-max-gathering", 203},
    {"sn-minimum-boar-hunt-group-size", 204},
    {"sn-minimum-amount-for-trading", 216},
    {"sn-easiest-reaction-percentage", 218},
    {"sn-easier-reaction-percentage", 219},
    {"sn-number-forward-gatherers", 220},
    {"sn-hits-before-alliance-change", 221},
    {"sn-percent-attack-air", 223},
    {"sn-allow-civilian-defense", 225},
    {"sn-number-forward-builders", 226},
    {"sn-percent-attack-soldiers", 227},
    {"sn-percent-attack-boats", 228},
    {"sn-do-not-scale-for-difficulty-level", 229},
    {"sn-group-form-distance", 230},
    {"sn-ignore-attack-group-under-attack", 231},
    {"sn-gather-defense-units", 232},
    {"sn-maximum-carbon-drop-distance", 233},
    {"sn-maximum-food-drop-distance", 234},
    {"sn-maximum-hunt-drop-distance", 235},
    {"sn-maximum-fish-boat-drop-distance", 236},
    {"sn-maximum-nova-drop-distance", 237},
    {"sn-maximum-metal-drop-distance", 238},
    {"sn-gather-idle-soldiers-at-center", 239},
    {"sn-garrison-rams", 240},
    {"sn-do-not-transport-from-same-zone", 241},
};

namespace {

// Keywords that work as designed, by their table index.
enum Fact_Keyword : int {
    // Each number is the row of its keyword in morak_ai_fact_keywords, counted from 0:
    // "cheats-enabled" is row 34. A row inserted in the table shifts the ones after it, and the
    // numbers here have to shift along, or answer_fact would answer one keyword with another's
    // case. Facts without a name here go to the default case.
    fact_true = 0,
    fact_false = 1,
    fact_cheats_enabled = 34,
    fact_death_match_game = 42,
    fact_difficulty = 46,
    fact_event_detected = 52,
    fact_map_size = 61,
    fact_map_type = 62,
    fact_player_computer = 64,
    fact_player_human = 65,
    fact_player_in_game = 66,
    fact_player_number = 67,
    fact_player_resigned = 68,
    fact_player_valid = 69,
    fact_players_stance = 80,
    fact_regicide_game = 89,
    fact_shared_goal = 93,
    fact_stance_toward = 99,
    fact_starting_age = 100,
    fact_starting_resources = 101,
    fact_taunt_detected = 104,
    fact_timer_triggered = 105,
};
enum Action_Keyword : int {
    // The same rule holds for morak_ai_action_keywords: "disable-rule" is row 29 there. These are
    // table rows, not the order of registration, which skips keywords with a closed gate.
    action_acknowledge_event = 0,
    action_acknowledge_taunt = 1,
    action_chat_local_using_range = 11,
    action_chat_to_all_using_range = 15,
    action_chat_to_allies_using_range = 18,
    action_chat_to_enemies_using_range = 21,
    action_chat_to_player_using_range = 24,
    action_disable_rule = 29,
    action_disable_self = 30,
    action_disable_timer = 31,
    action_enable_rule = 33,
    action_enable_timer = 34,
    action_set_shared_goal = 50,
    action_set_signal = 51,
    action_taunt_using_range = 56,
};

// The op codes are those registered for the relation words, from "less-than" 0 to "not-equal" 5,
// so the two lists have to change together. compare(2, 3, 2) asks whether 2 >= 2 and is true. An
// unknown op gives false, whatever the operands.
bool compare(int64_t quantity, int32_t op, int64_t value) {
    switch (op) {
    case 0:
        return quantity < value;
    case 1:
        return quantity <= value;
    case 2:
        return quantity > value;
    case 3:
        return quantity >= value;
    case 4:
        return quantity == value;
    case 5:
        return quantity != value;
    default:
        return false;
    }
}

// Turns a player number into the player, or null for a negative number, one past the list, an
// empty slot or no world. Wildcard codes are negative, so one that was not resolved ends up as
// null here and not as an index. Number 0 is accepted; it is the wildcard loops that leave it out.
[[gnu::always_inline]] inline VOK_Player* plain_player(const MORAK_AI_Script_Context& c, int32_t n) {
    return c.world && n >= 0 && n < c.world->player_count() ? c.world->players[static_cast<size_t>(n)].get()
                                                            : nullptr;
}

// The player's own number counts as 0, the value of "ally", without asking the player, which is
// why the ally wildcards have to exclude the player. Callers compare the result with the script
// constants 0 ally, 1 neutral and 3 enemy. Without a player it is -1, which equals none of them.
[[gnu::always_inline]] inline int stance_toward(const VOK_Player* me, int other) {
    if (!me) return -1;
    return other == me->number ? 0 : me->get_diplomacy_stance(other);
}

std::string trace_line(const char* what, const MORAK_AI_Keyword& k, const int32_t* params) {
    std::string s(what);
    s += ' ';
    s += k.name;
    for (int i = 0; i < k.params && i < 4; ++i) {
        s += ' ';
        s += std::to_string(params[i]);
    }
    return s;
}

// The fact for one player number (the wildcard already resolved). Inlined into each keyword's
// callback, where the keyword is a constant and the switch folds to its own case.
[[gnu::always_inline]] inline int32_t answer_fact(MORAK_AI_Script_Context& c, int keyword, const int32_t* p) {
    // Counted before the player check, and once for each candidate a wildcard tries, so this can
    // exceed the number of times the rules asked. perform_action counts after its check instead.
    ++c.fact_calls[keyword];
    const MORAK_AI_Shared_State* s = c.shared;
    const int32_t* captured = s ? s->captured_settings : nullptr;
    const VOK_Player* me = c.fact_player;
    // A plain player outside the game makes a fact about a player false.
    if (morak_ai_fact_keywords[keyword].player_first && !plain_player(c, p[0])) return 0;
    switch (keyword) {
    case fact_true:
        return 1;
    case fact_false:
        return 0;
    case fact_cheats_enabled:
        return captured ? captured[6] : 0;
    case fact_death_match_game:
        return captured ? captured[0] : 0;
    case fact_regicide_game:
        return captured ? captured[1] : 0;
    case fact_map_size:
        return captured && captured[2] == p[0];
    case fact_map_type:
        return captured && captured[3] == p[0];
    case fact_starting_resources:
        return captured && compare(captured[4], p[0], p[1]);
    case fact_starting_age: {
        // Script ages 0..4 stand for the captured levels 2..6.
        const int32_t v = p[1] >= 0 && p[1] <= 4 ? p[1] + 2 : p[1];
        // For "starting-age >= 1" the script value 1 becomes 3, so captured levels from 3 up pass.
        // A value outside 0..4 is compared as it stands.
        return captured && compare(captured[5], p[0], v);
    }
    case fact_difficulty:
        return captured && compare(captured[7], p[0], p[1]);
    case fact_event_detected:
        // Only the second parameter picks the event; the first, for which scripts have the
        // constant "trigger", is not looked at.
        return s && s->get_flag(p[1]) != 0;
    case fact_shared_goal:
        // Goals are numbered from 1 in scripts: goal 1 is entry 0, goal 256 entry 255. Numbers
        // outside that are false even when compared with -1, the value of an unset goal.
        return s && p[0] >= 1 && p[0] <= MORAK_AI_Shared_State::table_size &&
               s->shared_goals[p[0] - 1] == p[1];
    case fact_timer_triggered:
        return s && s->timer_table && me && s->timer_table->is_triggered(me->number, p[0]);
    case fact_player_number:
        return me && me->number == p[0];
    case fact_player_valid:
        return plain_player(c, p[0]) != nullptr;
    case fact_player_computer:
    case fact_player_human: {
        const VOK_Player* other = plain_player(c, p[0]);
        return other && other->is_computer_player() == (keyword == fact_player_computer);
    }
    case fact_player_in_game: {
        const VOK_Player* other = plain_player(c, p[0]);
        return other && other->game_status == 0;
    }
    case fact_player_resigned: {
        const VOK_Player* other = plain_player(c, p[0]);
        return other && other->resigned != 0;
    }
    case fact_stance_toward:
        // This is the current player's stance toward the other. Asked about the player's own
        // number it is 0, so "ally" holds.
        return me && plain_player(c, p[0]) && stance_toward(me, p[0]) == p[1];
    case fact_players_stance: {
        const VOK_Player* other = plain_player(c, p[0]);
        // Here the direction is reversed, the other's stance toward the current player, and the
        // player's own number never matches.
        return me && other && other != me && stance_toward(other, me->number) == p[1];
    }
    case fact_taunt_detected:
        // The current player is the receiver and the parameter the sender. The bit stays set after
        // the fact is read; acknowledge-taunt is what clears it.
        return s && me && plain_player(c, p[0]) && s->taunt_received(me->number, p[0], p[1]);
    default:
        // A callback set on the context answers first and keeps ai_keyword_fact out of it. With
        // tracing on, this function writes a line only on this path; the facts answered in the
        // cases above leave none.
        if (c.stand_in_answer) {
            if (c.trace) c.trace_lines.push_back(trace_line("fact", morak_ai_fact_keywords[keyword], p));
            return c.stand_in_answer(keyword, p);
        }
        return ai_keyword_fact(c, keyword, p);
    }
}

// The action for one player number.
void perform_action(MORAK_AI_Script_Context& c, int keyword, const int32_t* p) {
    // Reached from action_callback with a plain number and from ai_for_each_wildcard_player once
    // for each match, so a player in p[0] has to be resolved by then: a leftover wildcard is
    // refused as an unknown player.
    const MORAK_AI_Keyword& k = morak_ai_action_keywords[keyword];
    // A plain player must be in the game.
    if (k.player_first && !plain_player(c, p[0])) return;
    ++c.action_calls[keyword];
    MORAK_AI_Shared_State* s = c.shared;
    const VOK_Player* me = c.action_player;
    if (c.trace) c.trace_lines.push_back(trace_line("act", k, p));
    switch (keyword) {
    case action_acknowledge_event:
        if (s && p[1] >= 0 && p[1] < MORAK_AI_Shared_State::table_size) s->events[p[1]] = 0;
        break;
    case action_acknowledge_taunt:
        // The current player's number picks the row, so it is held to 1..8 just as the sender is.
        // For sender 3 the mask is ~4, which clears bit 2 and keeps the same taunt from other
        // senders.
        if (s && me && me->number >= 1 && me->number <= 8 && p[0] >= 1 && p[0] <= 8 && p[1] >= 1 &&
            p[1] <= 256)
            s->taunt_memory[me->number - 1][p[1] - 1] &= static_cast<uint8_t>(~(1u << (p[0] - 1)));
        break;
    case action_disable_rule:
        if (c.parser) c.parser->disable_rule_chain(p[0]);
        break;
    case action_enable_rule:
        if (c.parser) c.parser->enable_rule_chain(p[0]);
        break;
    case action_disable_self:
        if (c.parser) c.parser->disable_current_rule();
        break;
    case action_enable_timer:
        if (s && s->timer_table && me) s->timer_table->enable(me->number, p[0], p[1]);
        break;
    case action_disable_timer:
        if (s && s->timer_table && me) s->timer_table->disable(me->number, p[0]);
        break;
    case action_set_shared_goal:
        if (s && p[0] >= 1 && p[0] <= MORAK_AI_Shared_State::table_size) s->shared_goals[p[0] - 1] = p[1];
        break;
    case action_set_signal:
        // Signals count from 0, unlike shared goals: 0 and 255 are valid, 256 is dropped.
        if (s && p[0] >= 0 && p[0] < MORAK_AI_Shared_State::table_size) s->signals[p[0]] = 1;
        break;
    default:
        // action_draw was set in action_callback before the players were resolved, so the same
        // number reaches each player of a wildcard.
        ai_keyword_action(c, keyword, p, c.action_draw);
        break;
    }
}

[[gnu::always_inline]] inline bool is_wildcard(int32_t v) {
    // Takes in -101 to -205, including the gap between the "any-" codes, which end at -111, and
    // the "every-" codes, which begin at -201. The functions that walk the players reject the gap
    // themselves.
    return v < -100 && v > -206;
}

// The wildcard test, inlined into the loops over candidates. Each kind reads only what it tests: the
// stance, the computer flag (a virtual call) or both.
[[gnu::always_inline]] inline bool wildcard_matches(const MORAK_AI_Script_Context& c, const VOK_Player* me,
                                                    int32_t wildcard, int candidate) {
    // The stance read below is the one of me toward the candidate, not the reverse. A missing
    // candidate matches nothing, so an empty slot is passed over.
    const VOK_Player* other = plain_player(c, candidate);
    if (!me || !other) return false;
    // Needed in the ally cases, as a player's stance toward their own number reads as 0. Stances 1
    // and 3 can't come out for that number, so those cases need no such test. The plain computer
    // and human cases have none either, so "any-computer" can match the player whose rule is
    // running.
    const bool self = candidate == me->number;
    switch (wildcard) {
    case -101:
    case -201:
        return !self && stance_toward(me, candidate) == 0;
    case -102:
    case -202:
        return other->is_computer_player();
    case -103:
        return !self && other->is_computer_player() && stance_toward(me, candidate) == 0;
    case -104:
        return other->is_computer_player() && stance_toward(me, candidate) == 3;
    case -105:
        return other->is_computer_player() && stance_toward(me, candidate) == 1;
    case -106:
    case -203:
        return stance_toward(me, candidate) == 3;
    case -107:
    case -204:
        return !other->is_computer_player();
    case -108:
        return !self && !other->is_computer_player() && stance_toward(me, candidate) == 0;
    case -109:
        return !other->is_computer_player() && stance_toward(me, candidate) == 3;
    case -110:
        return !other->is_computer_player() && stance_toward(me, candidate) == 1;
    case -111:
    case -205:
        return stance_toward(me, candidate) == 1;
    default:
        return false;
    }
}

// The wildcard fact over the candidates; inlined into each fact's callback, where the keyword is a
// constant and the fact's switch folds to its own case.
[[gnu::always_inline]] inline int32_t test_wildcard_players(MORAK_AI_Script_Context& c, int32_t wildcard,
                                                            int keyword, const int32_t* params) {
    if (wildcard >= -200 && wildcard <= -112) return 0;
    const int count = c.world ? c.world->player_count() : 0;
    // A copy, since p[0] is overwritten with each candidate while the caller's parameters have to
    // keep the wildcard.
    int32_t p[4] = {params[0], params[1], params[2], params[3]};
    // An "every-" wildcard asks for the fact to hold for each match and stops at the first
    // failure. With enemies 2 and 5, player 2 is asked first, and 5 only if 2 passed. No match at
    // all counts as true, also when the list holds nobody beyond number 0.
    if (wildcard <= wildcard_every_first) {
        if (count < 2) return 1;
        for (int n = 1; n < count; ++n) {
            if (!wildcard_matches(c, c.fact_player, wildcard, n)) continue;
            p[0] = n;
            if (!answer_fact(c, keyword, p)) return 0;
        }
        return 1;
    }
    if (count < 2) return 0;
    // An "any-" wildcard takes the lowest number for which the fact holds, not merely the first
    // that is of the right kind. The walk starts at 1, so player 0 is not considered.
    for (int n = 1; n < count; ++n) {
        if (!wildcard_matches(c, c.fact_player, wildcard, n)) continue;
        p[0] = n;
        if (!answer_fact(c, keyword, p)) continue;
        // Remembers the player for the "this-any-" form in the rule's actions. The entry is the
        // distance below "any-ally": "any-enemy" is five lower and uses entry 5. The rule index is
        // stored along so that another rule can't pick the match up; with no parser it is -1,
        // which counts as no match.
        if (c.shared)
            c.shared->this_any_memory[wildcard_any_first - wildcard] = {
                n, c.parser ? c.parser->current_rule_index() : -1};
        return 1;
    }
    return 0;
}

// One instance for each keyword, so K is known at compile time and the call needs no keyword
// number. A null parameter list is read as zeros. For a wildcard the list has to hold four values,
// as all four are copied.
template <int K> int32_t fact_callback(void* context, VOK_Fact_Entry&, const int32_t* params) {
    auto& c = *static_cast<MORAK_AI_Script_Context*>(context);
    static const int32_t none[4] = {};
    const int32_t* p = params ? params : none;
    // Only keywords whose first parameter is a player look for wildcards. Elsewhere a number in
    // that range is an ordinary value, such as the negative number of an object group.
    if (morak_ai_fact_keywords[K].player_first && is_wildcard(p[0]))
        return test_wildcard_players(c, p[0], K, p);
    return answer_fact(c, K, p);
}

template <int K> void action_callback(void* context, const int32_t* params) {
    auto& c = *static_cast<MORAK_AI_Script_Context*>(context);
    int32_t p[4] = {params[0], params[1], params[2], params[3]};
    // The range actions and the random number draw first, whether or not they then do anything; a
    // wildcard's players all take the same draw.
    static const bool draws = ai_keyword_action_draws(K);
    if (draws) c.action_draw = VOK_Random::next();
    if (morak_ai_action_keywords[K].player_first) {
        if (is_wildcard(p[0])) {
            ai_for_each_wildcard_player(c, p[0], K, p);
            return;
        }
        if (p[0] >= this_any_first && p[0] <= this_any_last) {
            // The player an "any-" fact of this same rule matched in this pass, or nothing.
            const auto& m = c.shared ? c.shared->this_any_memory[p[0] - this_any_first]
                                     : MORAK_AI_Shared_State::This_Any{};
            // A match counts only for the rule that made it. If rule 12 matched player 4 with
            // "any-enemy", "this-any-enemy" in its action becomes 4, while the same word in rule
            // 13 finds rule 12 stored and the action does nothing. An entry cleared by
            // ai_set_current_player has rule -1 and is refused too.
            if (m.rule == -1 || !c.parser || m.rule != c.parser->current_rule_index() || m.player == -1)
                return;
            p[0] = m.player;
        }
    }
    perform_action(c, K, p);
}

// Expands to fact_callback<0>, fact_callback<1> and so on, so entry k is the callback of table row
// k, which is how registration looks it up.
template <size_t... I> constexpr auto fact_callbacks(std::index_sequence<I...>) {
    return std::array<VOK_Fact_Callback, sizeof...(I)>{fact_callback<static_cast<int>(I)>...};
}
template <size_t... I> constexpr auto action_callbacks(std::index_sequence<I...>) {
    return std::array<VOK_Action_Callback, sizeof...(I)>{action_callback<static_cast<int>(I)>...};
}
const auto all_fact_callbacks = fact_callbacks(std::make_index_sequence<morak_ai_fact_count>());
const auto all_action_callbacks = action_callbacks(std::make_index_sequence<morak_ai_action_count>());

// A keyword exists from the version in its gate on; gate 0 is open to all. With vocabulary 0.08,
// "taunt-detected" (0.08) is known and "shared-goal" (0.09) is not. Without a shared state the
// default vocabulary of a new game applies.
bool gate_open(const MORAK_AI_Script_Context& c, float gate) {
    // Both sides are 32-bit floats: a stored 0.29 passes the gate 0.29.
    const float version =
        c.shared ? c.shared->vocabulary_version : MORAK_AI_Shared_State::new_vocabulary_version;
    return gate <= 0.0f || version >= gate;
}

// First the constant for scripts, then the symbol defined when that map is played. The position is
// the value: "desert" is 9 and "rivers", at index 16, is 25. An entry put in between would
// renumber those after it, and the code that counts 19 entries or tests for 9..27 has to agree
// with the length.
const char* const map_type_names[][2] = {
    {"desert", "DESERT-MAP"},
    {"water-mass", "WATER-MASS-MAP"},
    {"sea", "SEA-MAP"},
    {"forest", "FOREST-MAP"},
    {"shoreline", "SHORELINE-MAP"},
    {"land-mass", "LAND-MASS-MAP"},
    {"space-mass", "SPACE-MASS-MAP"},
    {"nova-lake", "NOVA-LAKE-MAP"},
    {"fortress", "FORTRESS-MAP"},
    {"nova-assault", "NOVA-ASSAULT-MAP"},
    {"precipice", "PRECIPICE-MAP"},
    {"land-satellites", "LAND-SATELLITES-MAP"},
    {"space-satellites", "SPACE-SATELLITES-MAP"},
    {"large-sea", "LARGE-SEA-MAP"},
    {"planets-and-moons", "PLANETS-AND-MOONS-MAP"},
    {"search-and-destroy", "SEARCH-AND-DESTROY-MAP"},
    {"rivers", "RIVERS-MAP"},
    {"team-land-satellites", "TEAM-LAND-SATELLITES-MAP"},
    {"team-space-satellites", "TEAM-SPACE-SATELLITES-MAP"},
};
// Map types 9..27 in order are the table above; the rest by value.
struct Map_Type {
    const char* constant;
    const char* symbol;
    int value;
};
const Map_Type later_map_types[] = {
    {"tundra", "TUNDRA-MAP", 29},
    {"flats", "FLATS-MAP", 30},
    {"swamp", "SWAMP-MAP", 32},
    {"savannah", "SAVANNAH-MAP", 31},
    {"arena", "ARENA-MAP", 33},
    {"motherlode", "MOTHERLODE-MAP", 35},
    {"ice-lake", "ICE-LAKE-MAP", 36},
    {"raiders", "RAIDERS-MAP", 37},
    {"quorvane-world-wirrak", "QUORVANE-WORLD-WIRRAK-MAP", 38},
    {"quorvane-world-pellan", "QUORVANE-WORLD-PELLAN-MAP", 39},
    {"quorvane-world-ilbar", "QUORVANE-WORLD-ILBAR-MAP", 40},
    {"quorvane-world-skell", "QUORVANE-WORLD-SKELL-MAP", 41},
    {"quorvane-world-drevin", "QUORVANE-WORLD-DREVIN-MAP", 42},
    {"quorvane-world-calvry", "QUORVANE-WORLD-CALVRY-MAP", 43},
    {"quorvane-world-fenmar", "QUORVANE-WORLD-FENMAR-MAP", 44},
    {"quorvane-world-joruun", "QUORVANE-WORLD-JORUUN-MAP", 45},
    {"quorvane-world-sarvek", "QUORVANE-WORLD-SARVEK-MAP", 46},
    {"quorvane-world-bastor", "QUORVANE-WORLD-BASTOR-MAP", 47},
    {"quorvane-world-quenra", "QUORVANE-WORLD-QUENRA-MAP", 48},
    {"quorvane-world-thessa", "QUORVANE-WORLD-THESSA-MAP", 49},
    {"quorvane-world-orlin", "QUORVANE-WORLD-ORLIN-MAP", 50},
    {"quorvane-world-vandrel", "QUORVANE-WORLD-VANDREL-MAP", 55},
    {"quorvane-world-keltor", "QUORVANE-WORLD-KELTOR-MAP", 56},
    {"quorvane-world-dusca", "QUORVANE-WORLD-DUSCA-MAP", 57},
    {"quorvane-world-morvaal", "QUORVANE-WORLD-MORVAAL-MAP", 58},
    {"quorvane-world-plenth", "QUORVANE-WORLD-PLENTH-MAP", 59},
    {"quorvane-world-sarvek-new", "QUORVANE-WORLD-SARVEK-NEW-MAP", 60},
    {"custom_map", "CUSTOM-MAP", 51},
};

} // namespace

// ---- registration

void ai_register_script_vocabulary(MORAK_AI_Script_Context& c, VOK_Rule_Parser& parser) {
    // Callbacks reach the parser through the context, to switch rules on and off and to learn the
    // current rule. The vocabulary version must be in the shared state by now, since the gates
    // below are tested against it.
    c.parser = &parser;
    const char* const logical[] = {"not", "and", "xor", "or", "nor", "xnor", "nand"};
    for (int i = 0; i < 7; ++i)
        parser.register_logical_op(logical[i], i);
    parser.register_list_op("and-list", rule_op_and_list);
    parser.register_list_op("or-list", rule_op_or_list);
    // These are the op codes compare switches on; each has a word and a sign with the same number.
    const MORAK_AI_Named_Number relations[] = {
        {"less-than", 0},        {"<", 0},  {"less-or-equal", 1}, {"<=", 1}, {"greater-than", 2}, {">", 2},
        {"greater-or-equal", 3}, {">=", 3}, {"equal", 4},         {"==", 4}, {"not-equal", 5},    {"!=", 5}};
    for (const auto& r : relations)
        parser.register_constant(r.name, r.value);
    // The order is shared by "any-", "this-any-" and the cases in wildcard_matches. "any-" codes
    // count down from the first and "this-any-" codes count up, so the same k leads from one to
    // the other through this_any_memory. A kind moved here would silently change its meaning.
    const char* const wildcard_kinds[] = {
        "ally",  "computer",   "computer-ally", "computer-enemy", "computer-neutral", "enemy",
        "human", "human-ally", "human-enemy",   "human-neutral",  "neutral"};
    for (int k = 0; k < 11; ++k)
        parser.register_constant((std::string("any-") + wildcard_kinds[k]).c_str(), wildcard_any_first - k);
    // The "every-" kinds are fewer and have an order of their own: "every-enemy" is two below
    // "every-ally" and is the case -203 in wildcard_matches.
    const char* const every_kinds[] = {"ally", "computer", "enemy", "human", "neutral"};
    for (int k = 0; k < 5; ++k)
        parser.register_constant((std::string("every-") + every_kinds[k]).c_str(), wildcard_every_first - k);
    for (int k = 0; k < 11; ++k)
        parser.register_constant((std::string("this-any-") + wildcard_kinds[k]).c_str(), this_any_first + k);
    // The game types 5, 6 and 7 are the ones ai_define_script_symbols compares with for EMPEROR,
    // MONUMENT-RACE and DEFEND-MONUMENT. Names may share a value, as "trigger" and "food" do: a
    // constant is just a number to the fact that reads it.
    const MORAK_AI_Named_Number fixed_1[] = {
        {"trigger", 0}, {"emperor", 5}, {"monument-race", 6}, {"defend-the-monument", 7},
        {"food", 0},    {"nova", 3},    {"metal", 2},         {"carbon", 1}};
    for (const auto& n : fixed_1)
        parser.register_constant(n.name, n.value);
    VOK_Game_World* world = c.world;
    // A civilization's value is its index, so an empty slot or name is skipped without renumbering
    // the rest. strnlen keeps the copy inside the name's fixed array even when no zero ends it.
    if (world)
        for (int i = 0; i < world->civilization_count(); ++i)
            if (const VOK_Civilization* civ = world->civilizations[static_cast<size_t>(i)].get())
                if (civ->name[0])
                    parser.register_constant(
                        std::string(civ->name, strnlen(civ->name, sizeof civ->name)).c_str(), i);
    // The numbers skip 2: these are the values the stance facts and the wildcard tests compare
    // with.
    for (const auto& n : {MORAK_AI_Named_Number{"ally", 0}, {"neutral", 1}, {"enemy", 3}})
        parser.register_constant(n.name, n.value);
    // Object names come from the first civilization alone, limited to type codes 70 and 80. The
    // list may have empty places, hence the null test. The value is the type's own id, not its
    // place in the list.
    if (world && world->civilization_count() > 0 && world->civilizations[0]) {
        for (const auto& type : world->civilizations[0]->master_types)
            if (type && (type->type_code == 70 || type->type_code == 80) && type->name &&
                !type->name->empty())
                parser.register_constant(type->name->c_str(), type->id);
    }
    // The value is the index in the research list. Of the entries with a second name, those past
    // index 4 also need a location other than -1 to be registered, while 0 to 4 do not.
    if (const VOK_Research_List* researches = world ? world->get_research_list() : nullptr)
        for (int i = 0; i < researches->get_count(); ++i) {
            const VOK_Research* r = researches->get(i);
            if (r && r->has_second_name && !r->second_name.empty() && (i <= 4 || r->location != -1))
                parser.register_constant(r->second_name.c_str(), i);
        }
    // Groups are registered negated: group 7 becomes -7. "my-unique-unit-line" uses the same form,
    // so the two can stand for each other in a script.
    if (world)
        for (const VOK_Object_Group& g : world->object_groups)
            if (g.has_name && !g.name.empty()) parser.register_constant(g.name.c_str(), -g.id);
    // Difficulty runs backward, from "hardest" 0 to "easiest" 4, so "difficulty < moderate" is
    // true for hard and hardest. The map sizes from "tiny" 0 to "giant" 5 are the indexes of the
    // size symbols.
    const MORAK_AI_Named_Number fixed_2[] = {
        {"easiest", 4}, {"easy", 3},   {"moderate", 2}, {"hard", 1},  {"hardest", 0}, {"tiny", 0},
        {"small", 1},   {"medium", 2}, {"normal", 3},   {"large", 4}, {"giant", 5},
    };
    for (const auto& n : fixed_2)
        parser.register_constant(n.name, n.value);
    for (int i = 0; i < 19; ++i)
        parser.register_constant(map_type_names[i][0], 9 + i);
    for (const Map_Type& m : later_map_types)
        parser.register_constant(m.constant, m.value);
    parser.register_constant("scenario-map", -1);
    // The resource levels start at 1, to which a captured 0 is raised. The victory kinds from
    // "standard" 0 to "custom" 4 follow the order of the victory symbols.
    const MORAK_AI_Named_Number fixed_3[] = {
        {"low-resources", 1},
        {"medium-resources", 2},
        {"high-resources", 3},
        {"standard", 0},
        {"conquest", 1},
        {"time-limit", 2},
        {"score", 3},
        {"custom", 4},
        {"ability-to-dodge-missiles", 0},
        {"ability-to-maintain-distance", 1},
    };
    for (const auto& n : fixed_3)
        parser.register_constant(n.name, n.value);
    for (const auto& n : morak_ai_strategic_number_names)
        parser.register_constant(n.name, n.value);
    // Maps the order of registration back to table rows. With vocabulary 0.20 "trace-fact" (0.21)
    // is left out, so entry 2 holds row 3, "attack-soldier-count". A keyword the parser refuses
    // adds no entry either.
    c.fact_keyword.clear();
    for (int k = 0; k < morak_ai_fact_count; ++k) {
        const MORAK_AI_Keyword& key = morak_ai_fact_keywords[k];
        if (!gate_open(c, key.gate)) continue;
        const int kind = k == fact_true || k == fact_false || k == fact_cheats_enabled
                             ? VOK_Fact_Entry::constant
                             : VOK_Fact_Entry::live;
        if (parser.register_fact(key.name, kind, key.params, all_fact_callbacks[static_cast<size_t>(k)]))
            c.fact_keyword.push_back(static_cast<int16_t>(k));
    }
}

void ai_register_actions(MORAK_AI_Script_Context& c, VOK_Rule_Parser& parser) {
    c.parser = &parser;
    if (!c.log) c.log = std::make_unique<VOK_AI_Log>();
    c.log->format("AILog LOGGING STARTED --------------------------------------------");
    // Filled like fact_keyword: the entries are table rows in the order the actions were
    // registered, so a closed gate moves the later ones up.
    c.action_keyword.clear();
    for (int k = 0; k < morak_ai_action_count; ++k) {
        const MORAK_AI_Keyword& key = morak_ai_action_keywords[k];
        if (!gate_open(c, key.gate)) continue;
        if (parser.register_action(key.name, key.params, all_action_callbacks[static_cast<size_t>(k)]))
            c.action_keyword.push_back(static_cast<int16_t>(k));
    }
    parser.take_rule_names("enable-rule");
    parser.take_rule_names("disable-rule");
}

// ---- the game's symbols

void ai_define_script_symbols(MORAK_AI_Script_Context& c, int settings_only, int explicit_sets,
                              const int* rule_sets) {
    // Works in two stages. The first copies the game's settings into the shared state, where the
    // facts find them; the second hands symbols and constants to the parser. settings_only ends
    // the work after the first.
    MORAK_World* w = c.game_world;
    if (c.shared && w) {
        MORAK_Game_Services& g = w->game_services();
        int32_t* s = c.shared->captured_settings;
        s[0] = g.get_game_type() == 2 ? 1 : 0;
        s[1] = g.get_game_type() == 1 ? 1 : 0;
        s[2] = g.get_map_size();
        s[3] = g.get_map_type();
        // Zero is replaced for resources and starting level: 0 resources become 1,
        // "low-resources", and level 0 becomes 2, the script's age 0. The symbol lookups further
        // down, s[4] - 1 and s[5] - 2, count from these values.
        s[4] = g.get_starting_resources() == 0 ? 1 : g.get_starting_resources();
        s[5] = g.get_starting_tech_level() == 0 ? 2 : g.get_starting_tech_level();
        s[6] = g.get_cheats_enabled();
        s[7] = g.get_difficulty();
    }
    if (settings_only || !c.parser || !c.world) return;
    VOK_Rule_Parser& parser = *c.parser;
    VOK_Game_World& world = *c.world;
    // Each player's rule set: the caller's table, or the computer players' own.
    auto slot_of = [&](int n) {
        // With explicit_sets the caller's table counts, read for numbers 0 to 8; a null table
        // gives no slot. Otherwise the slot comes from a computer player's own strategy. Humans
        // and players without a playerAI get -1, and the loops below skip them.
        if (explicit_sets) return rule_sets && n >= 0 && n <= 8 ? rule_sets[n] : -1;
        const auto* p = dynamic_cast<const MORAK_Player*>(world.get_player(n));
        return p && p->is_computer_player() && p->playerAI ? p->playerAI->strategy.rule_set_slot : -1;
    };
    auto group_of = [&](int type) {
        for (const VOK_Object_Group& g : world.object_groups)
            for (int16_t m : g.members)
                if (m == type) return static_cast<int>(g.id);
        return 0;
    };
    // These constants go to one player's rule set, not to the whole parser, since the same name
    // needs a different value for each computer player: "my-player-number" is 2 in one set and 3
    // in another.
    for (int n = 1; n < world.player_count(); ++n) {
        const VOK_Player* p = world.get_player(n);
        const int slot = p ? slot_of(n) : -1;
        if (slot < 0) continue;
        const int civ_index = p->culture;
        // A civilization number past the list gives null, and the unique units and research then
        // read -1, so the names still exist for the script.
        const VOK_Civilization* civ = civ_index < world.civilization_count()
                                          ? world.civilizations[static_cast<size_t>(civ_index)].get()
                                          : nullptr;
        parser.define_set_constant(slot, "my-player-number", n);
        parser.define_set_constant(slot, "my-civ", civ_index);
        parser.define_set_constant(slot, "my-unique-unit", civ ? civ->unique_unit : -1);
        parser.define_set_constant(slot, "my-unique-unit-upgrade", civ ? civ->unique_unit_upgrade : -1);
        parser.define_set_constant(slot, "my-elite-unique-unit", civ ? civ->elite_unique_unit : -1);
        parser.define_set_constant(slot, "my-unique-research", civ ? civ->unique_research : -1);
        int line = 0;
        // unique_unit is used as an index, so both ends and an empty place are checked first.
        // Group 7 gives line -7, matching the group constants. With no group or no unit the line
        // stays 0, and a group id of -1 is passed on unchanged.
        if (civ && civ->unique_unit >= 0 && civ->unique_unit < civ->master_type_count() &&
            civ->master_types[static_cast<size_t>(civ->unique_unit)]) {
            const int group = group_of(civ->unique_unit);
            line = group == 0 || group == -1 ? group : -group;
        }
        parser.define_set_constant(slot, "my-unique-unit-line", line);
    }
    const int32_t* s = c.shared ? c.shared->captured_settings : nullptr;
    MORAK_Game_Services* g = c.game_world ? &c.game_world->game_services() : nullptr;
    if (s && s[0]) parser.define_symbol("DEATH-MATCH");
    if (s && s[1]) parser.define_symbol("TERMINATE-THE-COMMANDER");
    const int game_type = g ? g->get_game_type() : 0;
    if (game_type == 6) parser.define_symbol("MONUMENT-RACE");
    if (game_type == 7) parser.define_symbol("DEFEND-MONUMENT");
    if (game_type == 5) parser.define_symbol("EMPEROR");
    // Defines the civilization's name as a symbol in that player's set alone, so it tells nothing
    // to the other sets. A player whose civilization number is past the list gets no such symbol,
    // though the constants above were set.
    for (int n = 1; n < world.player_count(); ++n) {
        const VOK_Player* p = world.get_player(n);
        const int slot = p ? slot_of(n) : -1;
        if (slot < 0 || p->culture >= world.civilization_count()) continue;
        const VOK_Civilization* civ = world.civilizations[static_cast<size_t>(p->culture)].get();
        if (civ && civ->name[0])
            parser.define_set_symbol(slot,
                                     std::string(civ->name, strnlen(civ->name, sizeof civ->name)).c_str());
    }
    if (!s) return;
    const char* const sizes[] = {"TINY-MAP",   "SMALL-MAP", "MEDIUM-MAP",
                                 "NORMAL-MAP", "LARGE-MAP", "GIANT-MAP"};
    // A size outside the table defines no symbol, while an unknown map type below still gets one.
    if (s[2] >= 0 && s[2] <= 5) parser.define_symbol(sizes[s[2]]);
    // Types 9 to 27 index the first table, so 13 gives entry 4, SHORELINE-MAP; the others are
    // searched for by value. A number in neither, such as 28 or the -1 of "scenario-map", keeps
    // SCENARIO-MAP.
    const char* map_symbol = "SCENARIO-MAP";
    if (s[3] >= 9 && s[3] <= 27) map_symbol = map_type_names[s[3] - 9][1];
    for (const Map_Type& m : later_map_types)
        if (m.value == s[3]) map_symbol = m.symbol;
    parser.define_symbol(map_symbol);
    const char* const victories[] = {"VICTORY-STANDARD", "VICTORY-CONQUEST", "VICTORY-TIME-LIMIT",
                                     "VICTORY-SCORE", "VICTORY-CUSTOM"};
    const int victory = c.game_world ? c.game_world->game_victory_type : 0;
    if (victory >= 0 && victory <= 4) parser.define_symbol(victories[victory]);
    const char* const ages[] = {"TECH-LEVEL-1-START", "TECH-LEVEL-2-START", "TECH-LEVEL-3-START",
                                "TECH-LEVEL-4-START", "POST-TECH-LEVEL-4-START"};
    // Level 2 gives TECH-LEVEL-1-START and level 6 POST-TECH-LEVEL-4-START, in line with the shift
    // by 2 in the starting-age fact.
    if (s[5] >= 2 && s[5] <= 6) parser.define_symbol(ages[s[5] - 2]);
    const char* const levels[] = {"DIFFICULTY-HARDEST", "DIFFICULTY-HARD", "DIFFICULTY-MODERATE",
                                  "DIFFICULTY-EASY", "DIFFICULTY-EASIEST"};
    if (s[7] >= 0 && s[7] <= 4) parser.define_symbol(levels[s[7]]);
    const int cap = g ? g->get_population_cap() : 0;
    // Only multiples of 25 from 25 to 250 have a symbol: 75 defines POPULATION-CAP-75, while 80
    // and 275 define nothing.
    if (cap >= 25 && cap <= 250 && cap % 25 == 0)
        parser.define_symbol(("POPULATION-CAP-" + std::to_string(cap)).c_str());
    const char* const resources[] = {"LOW-RESOURCES-START", "MEDIUM-RESOURCES-START", "HIGH-RESOURCES-START"};
    if (s[4] >= 1 && s[4] <= 3) parser.define_symbol(resources[s[4] - 1]);
    if (g) {
        MORAK_Score_Setup setup;
        g->get_score_setup(&setup);
        if (setup.speed_locked) parser.define_symbol("GAME-SPEED-LOCKED");
        if (g->get_all_techs()) parser.define_symbol("ALL-TECH");
        if (setup.teams_locked) parser.define_symbol("TEAMS-LOCKED");
    }
}

// ---- the current player and wildcards

void ai_set_current_player(MORAK_AI_Script_Context& c, VOK_Player* player) {
    // Has to come before a player's facts are tested. It also forgets the remembered "any-"
    // matches, so one player's match can't reach another player's actions when both run a rule of
    // the same index.
    c.fact_player = player;
    c.fact_game_player = {player, dynamic_cast<MORAK_Player*>(player)};
    if (c.shared)
        for (auto& m : c.shared->this_any_memory)
            m = MORAK_AI_Shared_State::This_Any{};
}

void ai_set_current_build_player(MORAK_AI_Script_Context& c, VOK_Player* player) {
    // The action player is kept apart from the fact player, so both have to be set for a pass.
    // Setting this one leaves the remembered matches alone, as "this-any-" actions still need
    // them.
    c.action_player = player;
    c.action_game_player = {player, dynamic_cast<MORAK_Player*>(player)};
    c.build_done_this_pass = 0;
}

bool ai_wildcard_matches(const MORAK_AI_Script_Context& c, const VOK_Player* me, int32_t wildcard,
                         int candidate) {
    return wildcard_matches(c, me, wildcard, candidate);
}

int32_t ai_test_wildcard_players(MORAK_AI_Script_Context& c, int32_t wildcard, int keyword,
                                 const int32_t* params) {
    return test_wildcard_players(c, wildcard, keyword, params);
}

void ai_for_each_wildcard_player(MORAK_AI_Script_Context& c, int32_t wildcard, int keyword,
                                 const int32_t* params) {
    const int count = c.world ? c.world->player_count() : 0;
    if ((wildcard >= -200 && wildcard <= -112) || count < 2) return;
    int32_t p[4] = {params[0], params[1], params[2], params[3]};
    for (int n = 1; n < count; ++n) {
        // Each candidate is tested when its turn comes, after the action has run for the ones
        // before, so a change the action makes to a stance counts for the later ones.
        if (!wildcard_matches(c, c.action_player, wildcard, n)) continue;
        p[0] = n;
        perform_action(c, keyword, p);
        // The "any-" codes are the higher ones, so this test is true for them. The loop ends even
        // if the action had no effect on that player, unlike the fact version, which goes on until
        // a fact holds.
        if (wildcard >= wildcard_any_last) return; // an "any-" wildcard: the first match alone
    }
}

// ---- hooks

int32_t ai_get_signal(const MORAK_AI_Shared_State& shared, int signal) {
    return shared.get_signal(signal);
}

void ai_set_event(MORAK_AI_Shared_State& shared, int event) {
    // This side only raises an event; a script clears it with acknowledge-event, and raising it
    // twice before that leaves a single 1.
    shared.set_flag(event);
}

void ai_note_taunt(MORAK_AI_Shared_State& shared, int sender, int receiver, int taunt) {
    shared.note_taunt(sender, receiver, taunt);
}
