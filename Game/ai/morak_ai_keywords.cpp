/*
 * Evaluates the facts and carries out the actions of computer player scripts, each chosen by a
 * keyword index with an array of integer parameters. Facts read the player, the world and the
 * computer player's own modules, and yield 0 or 1; actions mostly turn into player commands,
 * module settings or chat lines. Both bodies share the helpers above them, which resolve special
 * type codes and lines, check affordability and treat absent players or modules as neutral values.
 * The script context carries the current players and the build_done_this_pass flag, which a build
 * action sets and the build facts read. Actions that need a random value get it from the caller,
 * who can ask beforehand which ones do.
 */
#include "Game/ai/morak_ai_keywords.h"

#include "Engine/ai/rule_parser.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/research_list.h"
#include "Engine/objects/action_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/victory_conditions.h"
#include "Engine/world/world_services.h"
#include "Game/ai/morak_ai_fact_sources.h"
#include "Game/ai/morak_ai_shared_state.h"
#include "Game/ai/morak_ai_vocabulary.h"
#include "Game/units/master_types.h"
#include "Game/world/morak_command_handler.h"
#include "Game/world/morak_game_services.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace morak_ai_keywords_detail {

// Fact keywords by table index.
enum : int {
    // Numbering starts at 2 and runs on without gaps, so a name inserted in the middle renumbers
    // every keyword after it. The order has to match the keyword table that supplies the indices.
    f_trace_fact = 2,
    f_attack_soldier_count,
    f_attack_air_count,
    f_attack_warboat_count,
    f_building_available,
    f_building_count,
    f_building_count_total,
    f_building_type_count,
    f_building_type_count_total,
    f_can_afford_building,
    f_can_afford_complete_wall,
    f_can_afford_research,
    f_can_afford_unit,
    f_can_build,
    f_can_build_gate,
    f_can_build_gate_with_escrow,
    f_can_build_wall,
    f_can_build_wall_with_escrow,
    f_can_build_with_escrow,
    f_can_buy_commodity,
    f_can_research,
    f_can_research_with_escrow,
    f_can_sell_commodity,
    f_can_spy,
    f_can_spy_with_escrow,
    f_can_train,
    f_can_train_with_escrow,
    f_cc_players_building_count,
    f_cc_players_building_type_count,
    f_cc_players_building_type_count_total,
    f_cc_players_unit_count,
    f_cc_players_unit_type_count,
    f_cheats_enabled,
    f_civ_selected,
    f_civilian_population,
    f_commodity_buying_price,
    f_commodity_selling_price,
    f_current_age,
    f_current_age_time,
    f_current_score,
    f_death_match_game,
    f_defend_soldier_count,
    f_defend_air_count,
    f_defend_warboat_count,
    f_difficulty,
    f_doctrine,
    f_dropsite_min_distance,
    f_enemy_buildings_in_town,
    f_enemy_captured_kaldrites,
    f_escrow_amount,
    f_event_detected,
    f_food_amount,
    f_game_time,
    f_gate_count,
    f_goal,
    f_nova_amount,
    f_housing_headroom,
    f_nursery_headroom,
    f_idle_farm_count,
    f_map_size,
    f_map_type,
    f_military_population,
    f_player_computer,
    f_player_human,
    f_player_in_game,
    f_player_number,
    f_player_resigned,
    f_player_valid,
    f_players_achievements,
    f_players_building_count,
    f_players_building_type_count,
    f_players_civ,
    f_players_civilian_population,
    f_players_current_age,
    f_players_current_age_time,
    f_players_military_population,
    f_players_population,
    f_players_score,
    f_players_stance,
    f_players_tribute,
    f_players_tribute_memory,
    f_players_unit_count,
    f_players_unit_type_count,
    f_population,
    f_population_cap,
    f_population_headroom,
    f_random_number,
    f_regicide_game,
    f_research_available,
    f_research_completed,
    f_resource_found,
    f_shared_goal,
    f_sheep_and_forage_too_far,
    f_powered_area_too_full,
    f_too_many_unpowered_buildings,
    f_soldier_count,
    f_air_soldier_count,
    f_stance_toward,
    f_starting_age,
    f_starting_resources,
    f_metal_amount,
    f_strategic_number,
    f_taunt_detected,
    f_timer_triggered,
    f_town_under_attack,
    f_unit_available,
    f_unit_count,
    f_unit_count_total,
    f_unit_type_count,
    f_unit_type_count_total,
    f_victory_condition,
    f_wall_completed_percentage,
    f_wall_invisible_percentage,
    f_warboat_count,
    f_carbon_amount,
    f_game_type,
    f_hold_koh_ruin,
    f_hold_kaldrites,
};
// Pins the length of the list: 118 names numbered 2 to 119. Adding or dropping a name without
// adjusting this stops the build; two swapped names would still pass.
static_assert(f_hold_kaldrites == 119);

// Action keywords by table index.
enum : int {
    // Numbered separately from the facts, so the same index means one thing in fact_body and
    // another in action_body.
    a_attack_now = 2,
    a_build,
    a_build_forward,
    a_build_gate,
    a_build_wall,
    a_buy_commodity,
    a_cc_add_resource,
    a_chat_local,
    a_chat_local_using_id,
    a_chat_local_using_range,
    a_chat_local_to_self,
    a_chat_to_all,
    a_chat_to_all_using_id,
    a_chat_to_all_using_range,
    a_chat_to_allies,
    a_chat_to_allies_using_id,
    a_chat_to_allies_using_range,
    a_chat_to_enemies,
    a_chat_to_enemies_using_id,
    a_chat_to_enemies_using_range,
    a_chat_to_player,
    a_chat_to_player_using_id,
    a_chat_to_player_using_range,
    a_chat_trace,
    a_clear_tribute_memory,
    a_delete_building,
    a_delete_unit,
    a_disable_rule,
    a_disable_self,
    a_disable_timer,
    a_do_nothing,
    a_enable_rule,
    a_enable_timer,
    a_enable_wall_placement,
    a_generate_random_number,
    a_log,
    a_log_trace,
    a_release_escrow,
    a_research,
    a_resign,
    a_sell_commodity,
    a_set_author_name,
    a_set_author_email,
    a_set_author_version,
    a_set_difficulty_parameter,
    a_set_doctrine,
    a_set_escrow_percentage,
    a_set_goal,
    a_set_shared_goal,
    a_set_signal,
    a_set_stance,
    a_set_strategic_number,
    a_spy,
    a_taunt,
    a_taunt_using_range,
    a_train,
    a_tribute_to_player,
};
// 57 names numbered 2 to 58, pinned in the same way as the facts.
static_assert(a_tribute_to_player == 58);

// Either type counts as a market; market_count adds the two.
constexpr int market_types[2] = {84, 530};

// Applies a script's comparison operator with the measured quantity on the left: compare(7, 3, 5)
// asks whether 7 >= 5 and holds. An operator outside 0 to 5 makes the fact false. The 64-bit
// operands let callers subtract or sum counts without overflow.
bool compare(int64_t q, int32_t op, int64_t v) {
    switch (op) {
    case 0:
        return q < v;
    case 1:
        return q <= v;
    case 2:
        return q > v;
    case 3:
        return q >= v;
    case 4:
        return q == v;
    case 5:
        return q != v;
    default:
        return false;
    }
}

// A float quantity truncated toward zero (large values held at the int range).
int64_t whole(float f) {
    // Only NaN differs from itself; it becomes 0. The two limits below lie just inside the 64-bit
    // range, so the final cast is always defined. 12.9 gives 12 and -12.9 gives -12.
    if (!(f == f)) return 0;
    if (f >= 9.0e18f) return INT64_MAX;
    if (f <= -9.0e18f) return INT64_MIN;
    return static_cast<int64_t>(f);
}

// Looks a player up by its number after checking the range, since script parameters can hold any
// integer. The result is null for a bad number, and callers test for that.
VOK_Player* plain(const MORAK_AI_Script_Context& c, int32_t n) {
    return c.world && n >= 0 && n < c.world->player_count() ? c.world->players[static_cast<size_t>(n)].get()
                                                            : nullptr;
}
MORAK_Player* game_player(VOK_Player* p) {
    return dynamic_cast<MORAK_Player*>(p);
}
// The current player as the game's player: the cast made when it was set, or a fresh one.
MORAK_Player* game_player(VOK_Player* p, const MORAK_AI_Script_Context::Game_Player& cast) {
    // The saved cast is used only while it belongs to this very player. If the context's player
    // was changed without renewing the cast, the pointers differ and a fresh cast is made.
    return p == cast.cast_from ? cast.player : game_player(p);
}
// Null when the player is absent, is not the game's own player class or has no computer player
// attached.
MORAK_PlayerAI* ai_of(VOK_Player* p) {
    MORAK_Player* m = game_player(p);
    return m ? m->playerAI.get() : nullptr;
}

// Reads an attribute with a bounds check; a missing player or index reads as 0, so comparisons
// built on it need no check of their own.
float attr(const VOK_Player* p, int index) {
    return p && index >= 0 && static_cast<size_t>(index) < p->attributes.size()
               ? p->attributes[static_cast<size_t>(index)]
               : 0.0f;
}

// Guards the count arrays, which have type_slots entries. The negative line codes fail this test,
// so they have to be handled before a type reaches it.
bool valid_type(int type) {
    return type >= 0 && type < VOK_Player::type_slots;
}
// finished selects between two parallel arrays: completed objects only, or the player's overall
// object count for the type. A bad type or absent player counts as 0.
int type_count(const VOK_Player* p, int type, bool finished) {
    if (!p || !valid_type(type)) return 0;
    return finished ? p->finished_object_counts[type] : p->object_counts[type];
}
int class_count(const VOK_Player* p, int object_class, bool finished) {
    if (!p || object_class < 0 || object_class >= VOK_Player::class_slots) return 0;
    return finished ? p->finished_class_counts[object_class] : p->class_counts[object_class];
}
// Building lines are the codes -4 to -2; -2 is the wall line, which the build facts and actions
// treat apart from the other two.
bool is_building_line(int type) {
    return type >= -4 && type <= -2;
}
// Unit lines are -42 to -10, so they never overlap the building lines. The code also uses this
// test to tell whether the line of a type is a unit line.
bool is_unit_line(int type) {
    return type >= -42 && type <= -10;
}

// The sum over a line's members of a member count.
template <class Count> int64_t line_sum(const VOK_Game_World* world, int line, Count count) {
    int64_t sum = 0;
    // The walk normally ends at -1. The guard stops it after type_slots steps, so a line whose
    // links run in a circle cannot hang the game.
    int guard = 0;
    for (int t = ai_line_first_type(world, line); t != -1 && guard < VOK_Player::type_slots;
         t = ai_line_next_type(world, line, t), ++guard)
        sum += count(t);
    return sum;
}

// Building counts with the special codes: 487 class 8; 70 with 1001; building lines summed.
int64_t building_type_count(const VOK_Player* p, int type, bool finished) {
    if (!p) return 0;
    // The special codes and lines come first because type_count would look them up as plain types:
    // it would miss the class total and read 0 for a negative line code. For example, a line with
    // members counted 2, 0 and 3 yields 5.
    if (type == 487) return class_count(p, 8, finished);
    if (type == 70) return type_count(p, 70, finished) + type_count(p, 1001, finished);
    if (is_building_line(type))
        return line_sum(p->world, type, [&](int t) { return type_count(p, t, finished); });
    return type_count(p, type, finished);
}

// Unit counts: 83 class 58; unit lines summed.
int64_t unit_type_count(const VOK_Player* p, int type, bool finished) {
    if (!p) return 0;
    // Type 83 stands for the whole of class 58, so every type in that class is counted, not just
    // number 83.
    if (type == 83) return class_count(p, 58, finished);
    if (is_unit_line(type))
        return line_sum(p->world, type, [&](int t) { return type_count(p, t, finished); });
    return type_count(p, type, finished);
}

// Only finished buildings count, so a market under construction does not yet allow buying, selling
// or tribute.
int market_count(const VOK_Player* p) {
    return type_count(p, market_types[0], true) + type_count(p, market_types[1], true);
}

// The range test comes before is_type_available, which therefore never receives a line code.
bool available(const VOK_Player* p, int type) {
    return p && valid_type(type) && p->is_type_available(type);
}

// A line of the accepted kind becomes its best type; another type must be available unless
// any_type is set. -1 when nothing remains.
int resolve_type(const VOK_Player* p, int type, bool (*is_line)(int), bool any_type) {
    // Lines are tested first, as their negative codes would fail valid_type. any_type lets the
    // can-afford facts price a type the player cannot make yet, while training passes false and
    // needs it available. The line test is a parameter, so a unit line given to a building fact
    // yields -1.
    if (is_line(type)) return ai_line_best_type(p, type);
    if (!valid_type(type)) return -1;
    return any_type || available(p, type) ? type : -1;
}

// Tests the price of one object of the type. The master type has to exist first, so a type number
// the player has no data for is not affordable. subtract_escrow set asks for the price to be met
// without the escrowed amounts.
bool affords(const MORAK_Player* p, int type, bool skip_population, bool subtract_escrow) {
    return p && valid_type(type) && p->get_master_type(type) &&
           p->can_afford(type, nullptr, 1.0f, skip_population ? 1 : 0, 1, subtract_escrow ? 1 : 0);
}

// The four plain wall types. Gates (487) and the wall line (-2) are not among them, so callers
// that refuse all walls test those codes as well.
bool is_wall_type(int type) {
    return type == 72 || type == 117 || type == 155 || type == 195;
}

// (W): a wall type the player has, or the wall line's best type; -1 otherwise.
int wall_type(const VOK_Player* p, int type) {
    // Of the line codes only -2 is accepted here; -3 and -4 fall through to the wall type test and
    // give -1.
    if (type == -2) return ai_line_best_type(p, -2);
    return is_wall_type(type) && available(p, type) ? type : -1;
}

// The type of building that trains this type, read from the player's own master data. -1 when the
// player has no such type or it is not a combat master object.
int train_location(const VOK_Player* p, int type) {
    const auto* m = p ? dynamic_cast<const MORAK_Master_Combat_Object*>(p->get_master_type(type)) : nullptr;
    return m ? m->train_location_id : -1;
}

// The building type where the research is done, or -1 when the world, its research list or the
// entry is absent.
int research_location(const VOK_Player* p, int research) {
    const VOK_Research_List* list = p && p->world ? p->world->get_research_list() : nullptr;
    const VOK_Research* r = list ? list->get(research) : nullptr;
    return r ? r->location : -1;
}

// Returns -1 for a research number outside the player's list. No caller takes that as available or
// done, and the affordability fact uses it to refuse unknown research.
int research_state(MORAK_Player* p, int research) {
    const VOK_Player_Research* r = p ? p->research.get() : nullptr;
    return r && research >= 0 && research < r->get_count() ? r->get_state(research) : -1;
}

// The seconds since the player reached its current age.
int64_t age_seconds(const VOK_Player* p) {
    // world_time is in milliseconds and the history time is subtracted in seconds, hence the
    // division.
    const int64_t now = p && p->world ? p->world->world_time / 1000 : 0;
    const auto* m = dynamic_cast<const MORAK_Player*>(p);
    const int64_t age = whole(attr(p, 6));
    // Attribute 6 holds the age, and ages 1 to 3 map to history events 0 to 2. In age 2 with event
    // 1 at 600 and a world time of 900000, the result is 900 - 600 = 300. Without a recorded
    // event, or in another age, the whole game time is returned.
    if (m && age >= 1 && age <= 3) {
        const int32_t at = m->first_history_event_time(static_cast<int>(age) - 1);
        if (at >= 0) return now - at;
    }
    return now;
}

// A player without a victory record scores 0.
int64_t score_of(const VOK_Player* p) {
    return p && p->victory ? p->victory->get_total_points() : 0;
}

int stance_of(const VOK_Player* from, int to) {
    if (!from) return -1;
    // A player's stance toward itself is always 0, the value mutual_allies needs, so it is never
    // looked up. The -1 for an absent player above matches none of the stances.
    return to == from->number ? 0 : from->get_diplomacy_stance(to);
}

// Alliance has to hold both ways: one player's stance of 0 is not enough. A player is its own
// ally, which puts it into its own team sums.
bool mutual_allies(const VOK_Player* a, const VOK_Player* b) {
    return a && b && (a == b || (stance_of(a, b->number) == 0 && stance_of(b, a->number) == 0));
}

// The count of another player's type as the current player knows it.
int64_t known_count(const VOK_Player* me, const VOK_Player* other, int type, bool units) {
    // An ally's objects are read directly and give the true finished count. For anyone else the
    // answer is what the information module has recorded, so the fact does not reveal unseen
    // objects. Without a computer player nothing is known and the count is 0.
    if (mutual_allies(me, other))
        return units ? unit_type_count(other, type, true) : type_count(other, type, true);
    const MORAK_PlayerAI* ai = ai_of(const_cast<VOK_Player*>(me));
    return ai ? ai->information.get_player_category_count(other->number, type) : 0;
}

// A sum over the team of the current player (itself and its mutual allies).
template <class Each> int64_t team_sum(const MORAK_AI_Script_Context& c, const VOK_Player* me, Each each) {
    int64_t sum = 0;
    // Starts at 1, so player 0 is never part of a team. The current player is included because
    // mutual_allies accepts a player paired with itself.
    for (int n = 1; c.world && n < c.world->player_count(); ++n)
        if (const VOK_Player* p = c.world->get_player(n); p && mutual_allies(me, p)) sum += each(p);
    return sum;
}

// Maps an age of 4 in a script to 3 before the comparison, so "age >= 4" and "age >= 3" give the
// same answer. Only the script's value is mapped, never the player's attribute.
int age_value(int32_t v) {
    return v == 4 ? 3 : v;
}

// The world's relic total: the nature player's and every player's objects of class 20 and the
// kaldrites the world counts.
int64_t world_relics(const MORAK_AI_Script_Context& c) {
    // 0 without a game world, which the kaldrite fact reads as nothing to hold.
    return c.game_world ? c.game_world->kaldrite_count : 0;
}

// The four resources 0 to 3 are also the indices of their attributes and of escrow_amounts. This
// check has to precede any use of a script's resource number as an index.
bool resource_ok(int32_t r) {
    return r >= 0 && r <= 3;
}
// Resource 3 is left out because it is what the market trades in, not something it sells.
bool market_resource_ok(int32_t r) {
    return r >= 0 && r <= 2;
}

// Measures a quantity for the keyword and compares it with the script's operator and value, or
// answers a yes/no question directly. In the comparing facts any selectors, such as a player or
// type, come first, followed by the operator and then the value. A missing player, world or module
// must end in a neutral result and never in a null access.
int32_t fact_body(MORAK_AI_Script_Context& c, int keyword, const int32_t* p) {
    VOK_Player* me_base = c.fact_player;
    MORAK_Player* me = game_player(me_base, c.fact_game_player);
    MORAK_PlayerAI* ai = me ? me->playerAI.get() : nullptr;
    // What the information module remembers; a player without one reads the neutral values.
    const MORAK_InfAIModule* inf = ai ? &ai->information : nullptr;
    // p[0] is read for every keyword, even one without parameters, so p must always point at a
    // readable value. Where p[0] is not a player number the result is simply not used.
    VOK_Player* other = plain(c, p[0]);
    // True for the ordinary facts, which leave escrowed resources out of what can be spent. The
    // five variants listed turn it off, so the escrowed amounts count as spendable too.
    const bool escrow = !(keyword == f_can_build_with_escrow || keyword == f_can_build_gate_with_escrow ||
                          keyword == f_can_build_wall_with_escrow || keyword == f_can_research_with_escrow ||
                          keyword == f_can_train_with_escrow);
    switch (keyword) {
    case f_trace_fact:
        return 1;
    case f_attack_soldier_count:
        // The unit total of the attack groups of one kind; p[0] is the operator and p[1] the
        // value.
        return compare(ai_tac_attack_group_units(ai, attack_group_land), p[0], p[1]);
    case f_attack_air_count:
        return compare(ai_tac_attack_group_units(ai, attack_group_air), p[0], p[1]);
    case f_attack_warboat_count:
        return compare(ai_tac_attack_group_units(ai, attack_group_boat), p[0], p[1]);
    case f_building_available:
        // A building line is available as soon as one of its members can be named as the best
        // type; a single type is asked directly.
        if (is_building_line(p[0])) return ai_line_best_type(me, p[0]) != -1;
        return available(me, p[0]);
    case f_building_count:
        return me && compare(me->building_count, p[0], p[1]);
    case f_building_count_total:
        return me && compare(me->building_count_total, p[0], p[1]);
    case f_building_type_count:
    case f_building_type_count_total:
        // One case serves two facts: the plain one counts finished buildings, the total one uses
        // the overall count.
        return me && compare(building_type_count(me, p[0], keyword == f_building_type_count), p[1], p[2]);
    case f_can_afford_building: {
        // any_type is set, so this answers only whether the price can be met, not whether the
        // building can be placed. skip_population is set as well, so population room plays no
        // part.
        const int t = resolve_type(me, p[0], is_building_line, true);
        return t != -1 && affords(me, t, true, true);
    }
    case f_can_afford_unit: {
        const int t = resolve_type(me, p[0], is_unit_line, true);
        return t != -1 && affords(me, t, true, true);
    }
    case f_can_afford_complete_wall: {
        if (p[0] != 1 && p[0] != 2) return 0;
        const int t = wall_type(me, p[1]);
        if (t == -1 || !me) return 0;
        const int32_t left = inf ? inf->get_wall_tiles_left(p[0] - 1) : 0;
        // The number of wall tiles still to place serves as the multiplier, so the price of the
        // whole rest is tested at once.
        return me->can_afford(t, nullptr, static_cast<float>(left), 1, 1, 1);
    }
    case f_can_afford_research:
        return me && research_state(me, p[0]) != -1 && me->can_afford_research(p[0], nullptr, 1, 1);
    case f_can_build:
    case f_can_build_with_escrow: {
        if (!me || !ai) return 0;
        // A player barred from building may still place type 109; the build action makes the same
        // exception.
        if (me->no_building && p[0] != 109) return 0;
        // After one build action in a pass this fact turns false, so later rules of the same pass
        // do not try a second building.
        if (c.build_done_this_pass) return 0;
        // Walls and gates have facts and actions of their own and are refused here. That leaves -3
        // and -4 as the only usable line codes.
        if (is_wall_type(p[0]) || p[0] == 487 || p[0] == -2) return 0;
        const int t =
            p[0] == -3 || p[0] == -4 ? ai_line_best_type(me, p[0]) : (available(me, p[0]) ? p[0] : -1);
        // get_added_count has to be 0, so a building already added for this type keeps the fact
        // false and repeated passes do not queue it again.
        return t != -1 && affords(me, t, true, escrow) && ai->build.get_added_count(t) == 0;
    }
    case f_can_build_gate:
    case f_can_build_gate_with_escrow:
        if (!me || me->no_building || (p[0] != 1 && p[0] != 2)) return 0;
        // Passing 0 and no site only asks whether a place exists. The build-gate action repeats
        // the search with 1 and receives the site.
        return available(me, 487) && affords(me, 487, true, escrow) &&
               ai_inf_find_gate_site(ai, p[0], 0, nullptr) != 0;
    case f_can_build_wall:
    case f_can_build_wall_with_escrow: {
        if (!me || me->no_building || (p[0] != 1 && p[0] != 2)) return 0;
        const int t = wall_type(me, p[1]);
        MORAK_AI_Wall_Segment segment;
        if (t == -1 || !ai_inf_find_wall_segment(ai, p[0], &segment)) return 0;
        // The cost is taken for the tiles missing from the next segment, not for the whole wall as
        // in the complete wall fact.
        return me->can_afford(t, nullptr, static_cast<float>(segment.missing), 1, 1, escrow ? 1 : 0);
    }
    case f_can_buy_commodity:
        // Nova has no price of its own: only the three traded resources.
        return me && market_resource_ok(p[0]) && market_count(me) >= 1 &&
               me->can_buy_resource(p[0], nullptr, 1, 1);
    case f_can_sell_commodity:
        // Selling needs a batch of the resource itself, so the resource is checked instead of the
        // price.
        return me && market_resource_ok(p[0]) && market_count(me) >= 1 && me->has_attribute_100(p[0], 1, 1);
    case f_can_research:
    case f_can_research_with_escrow:
        // The three conditions match those of the research action: the research is available, it
        // can be paid for and a building can be chosen to do it.
        return me && ai && research_state(me, p[0]) == VOK_Player_Research::available &&
               me->can_afford_research(p[0], nullptr, 1, escrow ? 1 : 0) &&
               ai->choose_building(research_location(me, p[0])) != nullptr;
    case f_can_spy:
    case f_can_spy_with_escrow:
        // Needs a finished building of type 82. The second argument is 1 for the plain fact and 0
        // for the escrow variant, in line with the escrow flag above.
        return me && type_count(me, 82, true) >= 1 &&
               me->can_reveal_commanders(1, keyword == f_can_spy ? 1 : 0);
    case f_can_train:
    case f_can_train_with_escrow: {
        // any_type is false and population is not skipped: unlike can-afford-unit, this asks
        // whether training could be ordered now.
        const int t = resolve_type(me, p[0], is_unit_line, false);
        return t != -1 && ai && affords(me, t, false, escrow) &&
               ai->choose_building(train_location(me, t)) != nullptr;
    }
    case f_cc_players_building_count:
        // The cc facts read the other player's real counts, whatever the current player has seen.
        return other && compare(other->building_count_total, p[1], p[2]);
    case f_cc_players_building_type_count:
    case f_cc_players_building_type_count_total: {
        const bool finished = keyword == f_cc_players_building_type_count;
        // Only lines are expanded here; the merged codes 487 and 70 count as plain types, unlike
        // in the player's own building count.
        const int64_t n = is_building_line(p[1])
                              ? line_sum(c.world, p[1], [&](int t) { return type_count(other, t, finished); })
                              : type_count(other, p[1], finished);
        return other && compare(n, p[2], p[3]);
    }
    case f_cc_players_unit_count:
        return other && compare(other->unit_count, p[1], p[2]);
    case f_cc_players_unit_type_count:
        return other && compare(unit_type_count(other, p[1], true), p[2], p[3]);
    case f_civ_selected:
        return me && me->culture == p[0];
    case f_civilian_population:
        return me && compare(whole(attr(me, 37)), p[0], p[1]);
    case f_commodity_buying_price:
    case f_commodity_selling_price: {
        // The last argument selects the price: 1 for buying, 2 for selling. A resource that is not
        // traded has a price of 0 and is still compared.
        const int64_t price = me && market_resource_ok(p[0])
                                  ? me->get_market_price(p[0], keyword == f_commodity_buying_price ? 1 : 2)
                                  : 0;
        return me && compare(price, p[1], p[2]);
    }
    case f_current_age:
        return me && compare(whole(attr(me, 6)), p[0], age_value(p[1]));
    case f_current_age_time:
        return me && compare(age_seconds(me), p[0], p[1]);
    case f_current_score:
        return me && compare(score_of(me), p[0], p[1]);
    case f_defend_soldier_count:
        // Defenders are the units left once those in attack groups are taken away: 30 soldiers
        // with 12 in land attack groups leave 18. The first term is widened so the subtraction is
        // done in 64 bits.
        return compare(int64_t{ai_tac_soldier_count(ai)} - ai_tac_attack_group_units(ai, attack_group_land),
                       p[0], p[1]);
    case f_defend_air_count:
        return compare(int64_t{ai_tac_air_combat_count(ai)} - ai_tac_attack_group_units(ai, attack_group_air),
                       p[0], p[1]);
    case f_defend_warboat_count:
        return compare(int64_t{ai_tac_war_boat_count(ai)} - ai_tac_attack_group_units(ai, attack_group_boat),
                       p[0], p[1]);
    case f_doctrine:
        return (inf ? inf->doctrine : 0) == p[0];
    case f_dropsite_min_distance:
        return compare(inf && resource_ok(p[0]) ? inf->dropsite_min_distance(p[0]) : 0, p[1], p[2]);
    case f_enemy_buildings_in_town:
        return ai_inf_town_enemy_buildings(ai) != 0;
    case f_enemy_captured_kaldrites:
        // True once any player toward whom the current player's stance is not 0 has its flag set
        // in the information module. The current player is skipped.
        for (int n = 0; me && c.world && n < c.world->player_count(); ++n)
            if (n != me->number && stance_of(me, n) != 0 && inf && inf->attack_flag_a(n)) return 1;
        return 0;
    case f_escrow_amount:
        // The resource number is checked before it indexes escrow_amounts; an unknown resource
        // compares as 0.
        return me && compare(resource_ok(p[0]) ? whole(me->escrow_amounts[p[0]]) : 0, p[1], p[2]);
    case f_food_amount:
        return me && compare(whole(attr(me, 0)), p[0], p[1]);
    case f_carbon_amount:
        return me && compare(whole(attr(me, 1)), p[0], p[1]);
    case f_metal_amount:
        return me && compare(whole(attr(me, 2)), p[0], p[1]);
    case f_nova_amount:
        return me && compare(whole(attr(me, 3)), p[0], p[1]);
    case f_game_time:
        return c.world && compare(c.world->world_time / 1000, p[0], p[1]);
    case f_gate_count:
        return (p[0] == 1 || p[0] == 2) && compare(inf ? inf->get_gate_count(p[0] - 1) : 0, p[1], p[2]);
    case f_goal:
        // Goals are numbered 1 to 75 in scripts and 0 to 74 in the module. A number outside that
        // reads as -1, so such a test holds only when the script asks for -1. Goals are tested for
        // equality, without an operator.
        return (p[0] >= 1 && p[0] <= 75 ? (inf ? inf->get_goal(p[0] - 1) : 0) : -1) == p[1];
    case f_housing_headroom:
        return me && compare(whole(attr(me, 4)), p[0], p[1]);
    case f_nursery_headroom:
        return compare(inf ? inf->nursery_headroom() : 0, p[0], p[1]);
    case f_idle_farm_count:
        // Finished objects of type 50 less those of types 259 and 214. With 6, 4 and 1 of them the
        // result is 6 - 4 - 1 = 1.
        return me && compare(int64_t{type_count(me, 50, true)} - type_count(me, 259, false) -
                                 type_count(me, 214, false),
                             p[0], p[1]);
    case f_military_population:
        return me && compare(whole(attr(me, 40)), p[0], p[1]);
    case f_players_achievements:
        return 0;
    case f_players_building_count:
        // The count comes from the computer player's own records and only for players 1 to 8;
        // other numbers compare as 0.
        return compare(ai && p[0] >= 1 && p[0] <= 8 ? ai->get_building_count(p[0]) : 0, p[1], p[2]);
    case f_players_building_type_count: {
        if (!other || !me) return 0;
        const int64_t n =
            is_building_line(p[1])
                ? line_sum(c.world, p[1], [&](int t) { return known_count(me, other, t, false); })
                : known_count(me, other, p[1], false);
        return compare(n, p[2], p[3]);
    }
    case f_players_unit_type_count: {
        if (!other || !me) return 0;
        int64_t n = 0;
        // 83 goes to known_count unexpanded; for an ally that gives the class 58 total.
        if (p[1] == 83 || !is_unit_line(p[1]))
            n = known_count(me, other, p[1], true);
        else
            n = line_sum(c.world, p[1], [&](int t) { return known_count(me, other, t, true); });
        return compare(n, p[2], p[3]);
    }
    case f_players_civ:
        return other && other->culture == p[1];
    case f_players_civilian_population:
        return other && compare(whole(attr(other, 37)), p[1], p[2]);
    case f_players_military_population:
        return other && compare(whole(attr(other, 40)), p[1], p[2]);
    case f_players_population:
        return other && compare(whole(attr(other, 11)), p[1], p[2]);
    case f_players_current_age:
        return other && compare(whole(attr(other, 6)), p[1], age_value(p[2]));
    case f_players_current_age_time:
        return other && compare(age_seconds(other), p[1], p[2]);
    case f_players_score:
        return other && compare(score_of(other), p[1], p[2]);
    case f_players_tribute:
    case f_players_tribute_memory:
        // Two parameters select the record, so the operator and value move to p[2] and p[3].
        return compare(!inf                           ? 0
                       : keyword == f_players_tribute ? inf->get_tribute_total(p[0], p[1])
                                                      : inf->get_tribute_memory(p[0], p[1]),
                       p[2], p[3]);
    case f_players_unit_count:
        return compare(inf ? inf->get_other_object_count(p[0]) : 0, p[1], p[2]);
    case f_population:
        return me && compare(whole(attr(me, 11)), p[0], p[1]);
    case f_population_cap:
        return me && compare(whole(attr(me, 32)), p[0], p[1]);
    case f_population_headroom:
        // Attribute 4, the housing headroom, is added to the population before both are taken from
        // the cap. With a cap of 75, a population of 40 and a headroom of 20, 75 - (40 + 20) = 15
        // is compared.
        return me && compare(whole(attr(me, 32) - (attr(me, 11) + attr(me, 4))), p[0], p[1]);
    case f_random_number:
        return compare(inf ? inf->random_number : 0, p[0], p[1]);
    case f_research_available:
        return research_state(me, p[0]) == VOK_Player_Research::available;
    case f_research_completed:
        return research_state(me, p[0]) == VOK_Player_Research::done;
    case f_resource_found:
        return inf && inf->resource_found(p[0]) != 0;
    case f_sheep_and_forage_too_far:
        return inf && inf->forage_too_far() != 0;
    case f_powered_area_too_full:
        // The limit is a strategic number, so a script can tune it. Testing ai is enough for inf
        // too, since inf is taken from ai.
        return ai && inf->powered_area_value() < ai->tactical.get_strategic_number(161);
    case f_too_many_unpowered_buildings:
        return ai && inf->unpowered_building_count() > ai->tactical.get_strategic_number(162);
    case f_soldier_count:
        return compare(ai_tac_soldier_count(ai), p[0], p[1]);
    case f_air_soldier_count:
        return compare(ai_tac_air_combat_count(ai), p[0], p[1]);
    case f_warboat_count:
        return compare(ai_tac_war_boat_count(ai), p[0], p[1]);
    case f_strategic_number:
        // Without a computer player every strategic number reads as -1.
        return compare(ai ? ai->tactical.get_strategic_number(p[0]) : -1, p[1], p[2]);
    case f_town_under_attack:
        return ai_tac_enemy_near_home(ai) != 0;
    case f_unit_available:
        if (is_unit_line(p[0])) return ai_line_best_type(me, p[0]) != -1;
        return available(me, p[0]);
    case f_unit_count:
        return me && compare(me->unit_count, p[0], p[1]);
    case f_unit_count_total:
        return me && compare(me->unit_count_total, p[0], p[1]);
    case f_unit_type_count:
    case f_unit_type_count_total:
        return me && compare(unit_type_count(me, p[0], keyword == f_unit_type_count), p[1], p[2]);
    case f_victory_condition:
        return c.game_world && c.game_world->game_victory_type == p[0];
    case f_wall_completed_percentage:
        // Without a computer player the completed share reads as 100 and the invisible share below
        // as 0. Any line other than 1 or 2 makes both facts false.
        return (p[0] == 1 || p[0] == 2) &&
               compare(inf ? inf->get_wall_completed_percentage(p[0] - 1) : 100, p[1], p[2]);
    case f_wall_invisible_percentage:
        return (p[0] == 1 || p[0] == 2) &&
               compare(inf ? inf->get_wall_invisible_percentage(p[0] - 1) : 0, p[1], p[2]);
    case f_game_type:
        return c.game_world && compare(c.game_world->game_services().get_game_type(), p[0], p[1]);
    case f_hold_koh_ruin:
        // One team member with attribute 14 above 0 is enough.
        return me && team_sum(c, me, [](const VOK_Player* q) { return attr(q, 14) > 0.0f ? 1 : 0; }) > 0;
    case f_hold_kaldrites: {
        const int64_t total = world_relics(c);
        // The team has to hold every kaldrite in the world between its members: with 5 in total,
        // holdings of 2 and 3 satisfy it. total > 0 keeps a world without any from counting as
        // held, since 0 would equal 0.
        return me && total > 0 &&
               team_sum(c, me, [](const VOK_Player* q) { return whole(attr(q, 7)); }) == total;
    }
    default:
        return 0;
    }
}

// ---- actions

// The first communications slot 0..8 seated by the player, -1 for none.
int slot_of(const MORAK_AI_Script_Context& c, int player) {
    // Player 0 and negative numbers never own a slot. Chat and resigning address a slot rather
    // than a player number, so a player without one can do neither.
    if (!c.world || player <= 0) return -1;
    const VOK_World_Services& s = c.world->get_services();
    for (int slot = 0; slot <= 8; ++slot)
        if (s.slot_player(slot) == player) return slot;
    return -1;
}

std::string language_text(const MORAK_AI_Script_Context& c, int32_t id) {
    char buf[256] = {};
    if (c.game_world) c.game_world->game_services().load_language_string(id, buf, sizeof buf);
    // Guarantees an end to the string even if the loaded text filled the whole buffer.
    buf[sizeof buf - 1] = 0;
    return buf;
}

std::string script_text(const MORAK_AI_Script_Context& c, int32_t id) {
    // An unknown string id or an absent parser gives an empty text, so callers never build a
    // string from a null pointer.
    const char* s = c.parser ? c.parser->get_string(id) : nullptr;
    return s ? s : "";
}

// first + (draw mod range); a range of 0 counts as 1, a negative one as its size.
int32_t drawn_id(int32_t first, int32_t range, int draw) {
    // Widened before negating, because the smallest 32-bit value has no positive counterpart. With
    // first 100, range 5 and draw 12 the id is 100 + 12 % 5 = 102; a range of -5 gives the same.
    // The sum is also 64-bit and is held at the 32-bit maximum.
    int64_t r = range < 0 ? -static_cast<int64_t>(range) : range;
    if (r == 0) r = 1;
    const int64_t id = static_cast<int64_t>(first) + draw % r;
    return id > INT32_MAX ? INT32_MAX : static_cast<int32_t>(id);
}

enum Chat_Kind { chat_all, chat_allies, chat_enemies, chat_player };

// Sends a text from the player's slot to the slots marked 'Y' in a flag string. target matters
// only for chat_player. Nothing is sent when the player sits in no slot.
void send_chat(MORAK_AI_Script_Context& c, const VOK_Player* me, Chat_Kind kind, int target,
               const std::string& text) {
    if (!me || !c.game_world || !c.world) return;
    const int from = slot_of(c, me->number);
    if (from < 0) return;
    // Ten flags and a terminating zero. Chat to all keeps every flag as it is; the other kinds
    // clear them and then mark the slots that qualify.
    char flags[11] = "YYYYYYYYYY";
    if (kind != chat_all) {
        const VOK_World_Services& s = c.world->get_services();
        for (int i = 0; i < 10; ++i)
            flags[i] = 'N';
        for (int slot = 0; slot <= 8; ++slot) {
            const int n = s.slot_player(slot);
            const VOK_Player* q = n > 0 ? plain(c, n) : nullptr;
            if (!q) continue;
            // For chat, allied means a stance of 0 and allied victory on both sides. A player with
            // a mutual stance of 0 but without allied victory is therefore addressed as an enemy.
            const bool allied = stance_of(me, n) == 0 && stance_of(q, me->number) == 0 &&
                                me->allied_victory == 1 && q->allied_victory == 1;
            const bool yes = kind == chat_allies ? allied : kind == chat_enemies ? !allied : n == target;
            if (yes) flags[slot] = 'Y';
        }
    }
    c.game_world->game_services().send_ai_chat(from, flags, text.c_str());
}

// Adds a line through the game services instead of sending it to slots. An unnamed line has an
// empty name in front, which the taunts use.
void local_chat(MORAK_AI_Script_Context& c, const VOK_Player* me, const std::string& text, bool named) {
    if (c.game_world)
        c.game_world->game_services().add_ai_chat_line(named && me ? me->name.c_str() : "", text.c_str());
}

// "build" and "build-forward".
void build(MORAK_AI_Script_Context& c, MORAK_Player* me, int type, int forward) {
    MORAK_PlayerAI* ai = me ? me->playerAI.get() : nullptr;
    if (!ai) return;
    if (type != 109 && me->no_building) return;
    if (c.build_done_this_pass) return;
    // The pass is used up here, before the type is checked, so a request refused further down also
    // blocks the later build actions of this pass.
    c.build_done_this_pass = 1;
    if (is_wall_type(type) || type == 487 || type == -2) return;
    const int t = type == -3 || type == -4 ? ai_line_best_type(me, type) : (available(me, type) ? type : -1);
    if (t == -1 || !affords(me, t, true, true)) return;
    int chosen = t;
    // Price and availability were checked on the best type, but a type that belongs to a unit line
    // is queued as the line's first available member. Training does the same.
    if (const int line = ai_line_of_type(me->world, t); is_unit_line(line)) {
        chosen = ai_line_first_available_type(me, line);
        if (chosen == -1) return;
    }
    ai->build.add_item_for_type(chosen, forward);
}

// Removes one object of the player by sending an order for it. Type 83 as a unit covers all of
// class 58; other types are matched by id.
void delete_one(MORAK_Player* me, int type, bool units) {
    if (!me || !me->objects) return;
    VOK_Static_Object* victim = nullptr;
    if (units && type == 83) {
        if (class_count(me, 58, true) < 1) return;
        for (VOK_Static_Object* o : me->objects->entries) {
            if (!o || !o->master || o->master->object_class != 58) continue;
            // Each match replaces the one before it and the search stops at the first idle one. An
            // idle unit is thus preferred, and if all are busy the last in the list is taken.
            victim = o;
            const auto* a = dynamic_cast<const VOK_Action_Object*>(o);
            if (a && a->is_idle()) break;
        }
    } else {
        // A line code fails here, as type_count reads it as 0; only concrete types can be deleted.
        if (type_count(me, type, true) < 1) return;
        int first_of_line = type;
        if (const int line = ai_line_of_type(me->world, type); is_unit_line(line))
            first_of_line = ai_line_first_type(me->world, line);
        VOK_Static_Object* fallback = nullptr;
        for (VOK_Static_Object* o : me->objects->entries) {
            if (!o || !o->master) continue;
            if (o->master->id == type) {
                victim = o;
                break;
            }
            // Remembers the first object of the line's first type, used only when no object has
            // the requested id. An exact match found later in the list still wins.
            if (!fallback && first_of_line != type && o->master->id == first_of_line) fallback = o;
        }
        if (!victim) victim = fallback;
    }
    if (victim) me->command_building_order(victim);
}

// Has to name exactly the cases of action_body that read draw. A new action using draw must be
// added here too, or the caller would not know that it needs one.
bool action_draws(int keyword) {
    return keyword == a_chat_local_using_range || keyword == a_chat_to_all_using_range ||
           keyword == a_chat_to_allies_using_range || keyword == a_chat_to_enemies_using_range ||
           keyword == a_chat_to_player_using_range || keyword == a_taunt_using_range ||
           keyword == a_generate_random_number;
}

// The builder list of a gate or wall the computer player places without naming a builder.
constexpr int32_t no_builder = -1;

// Carries out one action. Conditions are tested again here even when a matching fact exists, and
// an action that fails one does nothing and reports nothing. draw matters only to the keywords
// named in action_draws.
void action_body(MORAK_AI_Script_Context& c, int keyword, const int32_t* p, int draw) {
    VOK_Player* me_base = c.action_player;
    MORAK_Player* me = game_player(me_base, c.action_game_player);
    MORAK_PlayerAI* ai = me ? me->playerAI.get() : nullptr;
    // The game's command handler, looked up by the few actions that send through it.
    auto command_handler = [&c]() -> MORAK_Command_Handler* {
        // Null when there is no world or its command processor is of another class; every user
        // tests for that.
        return c.world ? dynamic_cast<MORAK_Command_Handler*>(c.world->command_processor.get()) : nullptr;
    };
    switch (keyword) {
    case a_attack_now:
        if (ai) ai->tactical.attack_now();
        break;
    case a_build:
    case a_build_forward:
        build(c, me, p[0], keyword == a_build_forward ? 1 : 0);
        break;
    case a_build_gate: {
        MORAK_Command_Handler* handler = command_handler();
        if (!me || !handler || (p[0] != 1 && p[0] != 2)) break;
        if (!available(me, 487) || !affords(me, 487, true, true)) break;
        MORAK_AI_Gate_Site site;
        // Passing 1 and a site makes the search fill in the place, unlike the plain question of
        // the can-build-gate fact. The returned type is checked because it goes straight into the
        // command.
        if (!ai_inf_find_gate_site(ai, p[0], 1, &site) || !valid_type(site.type)) break;
        handler->command_build(me->number, &no_builder, 1, site.type, site.x, site.y,
                               p[0] * 10000 + site.segment);
        break;
    }
    case a_build_wall: {
        MORAK_Command_Handler* handler = command_handler();
        if (!me || !handler || (p[0] != 1 && p[0] != 2)) break;
        int t = wall_type(me, p[1]);
        MORAK_AI_Wall_Segment seg;
        if (t == -1 || !ai_inf_find_wall_segment(ai, p[0], &seg)) break;
        // The search above ran with the best wall type; for a type in a unit line the command
        // carries the line's first available member, which may not exist.
        if (const int line = ai_line_of_type(me->world, t); is_unit_line(line))
            t = ai_line_first_available_type(me, line);
        if (t == -1) break;
        handler->command_build_line(me->number, &no_builder, 1, t, seg.x0, seg.y0, seg.x1, seg.y1, -1);
        // Records which type was ordered for the segment, using the zero-based line number. t is
        // the final type here, after the exchange above.
        if (ai) ai->information.set_segment_wall_type(p[0] - 1, seg.segment, t);
        break;
    }
    case a_buy_commodity:
    case a_sell_commodity:
        // One batch of food, carbon or metal at a finished market; nova is the currency itself.
        if (!me || !market_resource_ok(p[0]) || market_count(me) < 1) break;
        if (keyword == a_buy_commodity)
            me->command_market_buy(p[0], 1);
        else
            me->command_market_sell(p[0], 1);
        break;
    case a_cc_add_resource:
        if (me && resource_ok(p[0])) me->command_add_attribute(p[0], p[1]);
        break;
    case a_chat_local:
        local_chat(c, me, script_text(c, p[0]), true);
        break;
    case a_chat_local_using_id:
        local_chat(c, me, language_text(c, p[0]), true);
        break;
    case a_chat_local_using_range:
        local_chat(c, me, language_text(c, drawn_id(p[0], p[1], draw)), true);
        break;
    case a_chat_local_to_self:
        // Shown only where this computer player is the local player.
        if (me && c.game_world && c.game_world->game_services().local_player_number() == me->number)
            local_chat(c, me, script_text(c, p[0]), true);
        break;
    case a_chat_trace:
        local_chat(c, me, "Trace " + std::to_string(p[0]), true);
        break;
    case a_log:
        // The text goes in as an argument to "%s", so a percent sign in a script string is not
        // taken as a format.
        if (c.log) c.log->format("%s", script_text(c, p[0]).c_str());
        break;
    case a_log_trace:
        if (c.log) c.log->format("Trace %d", p[0]);
        break;
    case a_chat_to_all:
    case a_chat_to_allies:
    case a_chat_to_enemies:
        send_chat(c, me,
                  keyword == a_chat_to_all      ? chat_all
                  : keyword == a_chat_to_allies ? chat_allies
                                                : chat_enemies,
                  0, script_text(c, p[0]));
        break;
    case a_chat_to_all_using_id:
    case a_chat_to_allies_using_id:
    case a_chat_to_enemies_using_id:
        send_chat(c, me,
                  keyword == a_chat_to_all_using_id      ? chat_all
                  : keyword == a_chat_to_allies_using_id ? chat_allies
                                                         : chat_enemies,
                  0, language_text(c, p[0]));
        break;
    case a_chat_to_all_using_range:
    case a_chat_to_allies_using_range:
    case a_chat_to_enemies_using_range:
        send_chat(c, me,
                  keyword == a_chat_to_all_using_range      ? chat_all
                  : keyword == a_chat_to_allies_using_range ? chat_allies
                                                            : chat_enemies,
                  0, language_text(c, drawn_id(p[0], p[1], draw)));
        break;
    case a_chat_to_player:
        // The target player comes first, so the text is in p[1]; in the range form below, the
        // first id and the range are p[1] and p[2].
        send_chat(c, me, chat_player, p[0], script_text(c, p[1]));
        break;
    case a_chat_to_player_using_id:
        send_chat(c, me, chat_player, p[0], language_text(c, p[1]));
        break;
    case a_chat_to_player_using_range:
        send_chat(c, me, chat_player, p[0], language_text(c, drawn_id(p[1], p[2], draw)));
        break;
    case a_clear_tribute_memory:
        if (ai) ai->information.clear_tribute_memory(p[0], p[1]);
        break;
    case a_delete_building:
    case a_delete_unit:
        delete_one(me, p[0], keyword == a_delete_unit);
        break;
    case a_enable_wall_placement:
        if (ai && (p[0] == 1 || p[0] == 2)) ai->information.enable_wall_line(p[0] - 1);
        break;
    case a_generate_random_number: {
        // The size is widened before negation and 0 becomes 1, which avoids a division by zero.
        // The result lies between 1 and n: with n = 6 and a draw of 20 it is 20 % 6 + 1 = 3. The
        // random-number fact reads the stored value.
        int64_t n = p[0] < 0 ? -static_cast<int64_t>(p[0]) : p[0];
        if (n == 0) n = 1;
        if (ai) ai->information.random_number = static_cast<int32_t>(draw % n + 1);
        break;
    }
    case a_release_escrow:
        if (me && resource_ok(p[0])) me->release_escrow(p[0]);
        break;
    case a_research: {
        if (!me || !ai || research_state(me, p[0]) != VOK_Player_Research::available) break;
        // The last argument leaves escrowed resources out, so a script that wants to use them has
        // to release the escrow first.
        if (!me->can_afford_research(p[0], nullptr, 1, 1)) break;
        if (VOK_Static_Object* b = ai->choose_building(research_location(me, p[0])))
            me->command_research(p[0], b->id, -1);
        break;
    }
    case a_resign:
        if (me) {
            const int slot = slot_of(c, me->number);
            // The command takes the slot, not the player number, so a player without a slot cannot
            // resign.
            if (slot >= 0) me->command_resign(slot, 0);
        }
        break;
    case a_set_difficulty_parameter:
        // Parameters 0 and 1 become settings 1 and 2. Settings 3 to 5 are used by the strategic
        // numbers further down, so the numbers must not collide.
        if (MORAK_Command_Handler* handler = command_handler(); handler && me && (p[0] == 0 || p[0] == 1))
            handler->command_ai_setting(me->number, p[0] + 1, p[1]);
        break;
    case a_set_doctrine:
        if (ai) ai->information.doctrine = p[0];
        break;
    case a_set_escrow_percentage:
        if (me && resource_ok(p[0])) me->set_escrow_percentage(p[0], p[1]);
        break;
    case a_set_goal:
        // The same range and shift as in the goal fact; a goal number outside 1 to 75 is ignored.
        if (ai && p[0] >= 1 && p[0] <= 75) ai->information.set_goal(p[0] - 1, p[1]);
        break;
    case a_set_stance:
        // The three stances only, toward another player.
        if (me && p[0] != me->number && p[0] > 0 && (p[1] == 0 || p[1] == 1 || p[1] == 3))
            me->command_set_diplomacy(p[0], p[1]);
        break;
    case a_set_strategic_number:
        if (p[0] == 143 || p[0] == 218 || p[0] == 219) {
            // These travel as the player's settings, applied on every machine on the same turn.
            const int setting = p[0] == 143 ? 5 : p[0] == 218 ? 3 : 4;
            if (MORAK_Command_Handler* handler = command_handler(); handler && me)
                handler->command_ai_setting(me->number, setting, p[1]);
        } else if (ai) {
            ai->tactical.set_strategic_number(p[0], p[1]);
        }
        break;
    case a_spy:
        // Type 82 and the affordability test match the plain can-spy fact, escrow left out.
        if (me && type_count(me, 82, true) >= 1 && me->can_reveal_commanders(1, 1))
            me->command_reveal_commanders();
        break;
    case a_taunt:
        // The text is just the taunt's number, sent without a player name.
        local_chat(c, me, std::to_string(p[0]), false);
        break;
    case a_taunt_using_range:
        local_chat(c, me, std::to_string(drawn_id(p[0], p[1], draw)), false);
        break;
    case a_train: {
        if (!me || !ai) break;
        // The same conditions as the plain can-train fact: the type is available, the price and
        // population are met, and a building can be chosen.
        const int t = resolve_type(me, p[0], is_unit_line, false);
        if (t == -1 || !affords(me, t, false, true)) break;
        VOK_Static_Object* b = ai->choose_building(train_location(me, t));
        if (!b) break;
        // Building and price are settled with the best type t, while the command names the line's
        // first available member.
        int chosen = t;
        if (const int line = ai_line_of_type(me->world, t); is_unit_line(line)) {
            chosen = ai_line_first_available_type(me, line);
            if (chosen == -1) break;
        }
        me->command_train(chosen, b->id, -1);
        break;
    }
    case a_tribute_to_player: {
        // A finite amount above 0 of one of the four resources, to another player, from a market.
        const float amount = static_cast<float>(p[2]);
        // Written as a negated comparison, so that anything not clearly above 0 is refused.
        if (!me || p[0] == me->number || p[0] <= 0 || !resource_ok(p[1]) || !(amount > 0.0f)) break;
        // The resource number doubles as the attribute index, so this checks that the player owns
        // some of the resource. It does not require the full amount.
        if (!(attr(me, p[1]) > 0.0f) || market_count(me) == 0) break;
        me->command_tribute(p[0], p[1], amount, attr(me, 46));
        break;
    }
    default:
        break;
    }
}

} // namespace morak_ai_keywords_detail

// The entry points outside the detail namespace only pass their arguments on, so parameters and
// results follow the rules of the bodies above.
int32_t ai_keyword_fact(MORAK_AI_Script_Context& c, int keyword, const int32_t* p) {
    return morak_ai_keywords_detail::fact_body(c, keyword, p);
}

void ai_keyword_action(MORAK_AI_Script_Context& c, int keyword, const int32_t* p, int draw) {
    morak_ai_keywords_detail::action_body(c, keyword, p, draw);
}

// Meant to be asked before ai_keyword_action, so that a random value is drawn only for an action
// that uses it.
bool ai_keyword_action_draws(int keyword) {
    return morak_ai_keywords_detail::action_draws(keyword);
}
