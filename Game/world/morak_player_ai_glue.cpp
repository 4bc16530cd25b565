// The player's computer-player glue: making and setting up the computer player, handing it the
// player's notifications and object events, and reporting on it.
#include "Engine/comm/comm_handler.h"
#include "Engine/comm/command_log.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/fog_copy.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/scenario.h"
#include "Engine/world/victory_conditions.h"
#include "Game/world/morak_map.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"
#include "Platform/paths.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A step every machine runs: one number drawn first, the generator reseeded with it at the end, so
// that whatever the computer player drew in between (on the host only) leaves one sequence.
class Shared_Random_Bracket {
  public:
    // Drawing before anything else advances the sequence by one on every machine, whether or not a
    // computer player exists there. The bracket must be the first thing in a function, ahead of
    // any early return.
    Shared_Random_Bracket() : kept_(VOK_Random::next()) {}
    // Runs on every way out of the scope, so a function that returns early still leaves the
    // generator seeded with the drawn number. Draws made inside the scope have no effect on what
    // follows it.
    ~Shared_Random_Bracket() { VOK_Random::set_state(static_cast<uint32_t>(kept_)); }
    // Copying is barred because each copy would reseed the generator again when it went out of
    // scope.
    Shared_Random_Bracket(const Shared_Random_Bracket&) = delete;
    Shared_Random_Bracket& operator=(const Shared_Random_Bracket&) = delete;

  private:
    int kept_;
};

// A call only the host makes (the other machines have no computer player to call): the generator's
// state is put back as it was.
class Host_Random_Keep {
  public:
    Host_Random_Keep() : kept_(VOK_Random::get_state()) {}
    // Brackets nest: the innermost one acts first and the outermost has the last word. In
    // become_computer_player this undoes the reseeding that setup_ai does with its own shared
    // bracket.
    ~Host_Random_Keep() { VOK_Random::set_state(kept_); }
    Host_Random_Keep(const Host_Random_Keep&) = delete;
    Host_Random_Keep& operator=(const Host_Random_Keep&) = delete;

  private:
    uint32_t kept_;
};

// Language text id whose string stands for "no file chosen". setup_ai compares the city plan and
// rule set names with it and treats a match like an empty name.
constexpr int default_script_text = 10107;
// Base of a run of text ids, one for each civilization: index 3 reads text 10233.
constexpr int civilization_name_text = 10230;

// A scenario's computer-player file name is used only when it is a bare name: a path in a file
// from outside must not choose where the game reads.
bool usable_file_name(const std::string& name) {
    // An accepted name is later placed between the computer player folder and the ending ".per",
    // so it must carry no folder of its own.
    return !name.empty() && plat_is_bare_name(name.c_str());
}

} // namespace

// A MORAK_World answers for itself. For any other world the comm handler decides, and having no
// world or no comm handler counts as hosting.
bool MORAK_Player::hosts_computer_player() const {
    if (const auto* w = dynamic_cast<const MORAK_World*>(world)) return w->hosts_computer_players();
    return !world || !world->comm || world->comm->is_host();
}

// ---- statistics ----

void MORAK_Player::add_history_event(int kind, float a, float b, uint8_t c) {
    if (history) history->add_event(kind, a, b, c);
}

void MORAK_Player::add_start_point() {
    if (!history) return;
    // A negative attribute 11 still records a point, but with both values zero, so the history
    // begins with an entry either way.
    const bool counted = attribute(11) >= 0.0f;
    history->add_point(0, counted ? vok_trunc(attribute(37)) : 0, counted ? vok_trunc(attribute(40)) : 0);
}

// Returns the time of the earliest event of the type, divided by 1000 with the remainder dropped:
// a stored 2500 gives 2. The answer is -1 when there is no history or no such event, which keeps
// it apart from a real time of 0.
int32_t MORAK_Player::first_history_event_time(int type) const {
    if (!history) return -1;
    // The list runs newest first: the first event of the type is the last one found.
    const auto& events = history->events();
    // Walking from the back reaches the oldest entry first, so the first match can be returned at
    // once.
    for (auto e = events.rbegin(); e != events.rend(); ++e)
        if (e->type == type) return static_cast<int32_t>(e->time / 1000u);
    return -1;
}

int MORAK_Player::finished_tech_items() const {
    if (!tech_tree) return 0;
    // States 2, 4 and 5 all count as finished. Units and researches share this test, so a change
    // here moves both parts of the sum.
    auto finished = [](int32_t state) { return state == 2 || state == 4 || state == 5; };
    int n = 0;
    for (const VOK_Tech_Unit& u : tech_tree->units)
        n += finished(u.state) ? 1 : 0;
    for (const VOK_Tech_Research& r : tech_tree->researches)
        n += finished(r.state) ? 1 : 0;
    return n;
}

// ---- making and setting up ----

void MORAK_Player::start_computer_player(int computer_flag, const char* build_list, const char* city_plan,
                                         const char* rule_set) {
    // Covers the whole function, since the host draws while building the computer player and the
    // other machines do not. Both branches use up the one number.
    Shared_Random_Bracket bracket;
    if (computer_flag) {
        // The type and the flag are set on every machine, while the computer player object is made
        // only where hosts_computer_player() holds. Elsewhere playerAI stays null, which the rest
        // of this code takes as "nothing to do".
        type_code = 3;
        computer_player = 1;
        if (hosts_computer_player()) {
            // The first computer player brings the world's rule system, in which each opens its rule set.
            if (auto* w = dynamic_cast<MORAK_World*>(world)) w->ai_shared.create_rule_system(w);
            // Must come before the object loop: ai_add_object returns without doing anything while
            // playerAI is null.
            playerAI = std::make_unique<MORAK_PlayerAI>(number, name.c_str(), this, build_list, city_plan, rule_set);
            // A game seats its computer players once the map's objects stand: the new computer player
            // takes over the units and buildings its player already owns.
            for (int32_t i = 0; objects && i < objects->count(); ++i)
                if (VOK_Static_Object* o = objects->get(i); o && o->id >= 0) ai_add_object(o);
        }
        // The world serves its computer players in turn by this table.
        if (world && number >= 0 && static_cast<size_t>(number) < world->player_types.size())
            world->player_types[static_cast<size_t>(number)] = 3;
    } else {
        type_code = 1;
    }
}

bool MORAK_Player::load_saved_player(VOK_Data_In& in, uint8_t type) {
    // The two blocks are read in this order from one stream. If either fails, the player's type is
    // left as it was and the caller gets false.
    if (!load_block(in) || !load_game_block(in)) return false;
    type_code = type;
    if (type == 3) {
        computer_player = 1;
        // A file without the computer player (a client's, an older one) gets a new one, and a file
        // without the rule system a new rule system.
        if (hosts_computer_player() && !playerAI) {
            // The rule system comes before the computer player, the same order as in
            // start_computer_player.
            if (auto* w = dynamic_cast<MORAK_World*>(world)) w->ai_shared.create_rule_system(w);
            // Made without build list, city plan or rule set names, and setup_ai is not run from
            // here.
            playerAI = std::make_unique<MORAK_PlayerAI>(number, name.c_str(), this);
        }
    }
    return true;
}

// Turns a player into a computer player in the middle of a game. It makes the computer player,
// sets it up with default names, then hands it what the player has already explored, the objects
// it may know of and the units it owns. A player that already has a computer player is left
// untouched.
void MORAK_Player::become_computer_player() {
    if (playerAI) return;
    // Placed before anything that may draw. It is destroyed last, so it also cancels the reseeding
    // inside setup_ai.
    Host_Random_Keep keep;
    type_code = 3;
    computer_player = 1;
    if (world && number >= 0 && static_cast<size_t>(number) < world->player_types.size())
        world->player_types[static_cast<size_t>(number)] = 3;
    if (auto* w = dynamic_cast<MORAK_World*>(world)) w->ai_shared.create_rule_system(w);
    playerAI = std::make_unique<MORAK_PlayerAI>(number, name.c_str(), this, "", "", "");
    // The default text is passed for all three names, so setup_ai finds no real choice in them:
    // the city plan becomes "NONE" and the script becomes RandomGame.per.
    const std::string text = VOK_Scenario::language_text(default_script_text);
    const auto* game_map = world ? dynamic_cast<const MORAK_Map*>(world->map.get()) : nullptr;
    // Has to run before the map scan below, because it gives the information module its map size,
    // and the scan then marks tiles by their coordinates.
    setup_ai(text.c_str(), text.c_str(), text.c_str(), 0,
             game_map && game_map->game_hooks() ? game_map->game_hooks()->get_map_type() : 0);

    // A main building (master id 109, finished) bounds how far resources count.
    bool has_main = false;
    // These are read only when has_main is set, so the -1 values never enter the distance test.
    float main_x = -1.0f, main_y = -1.0f;
    for (int32_t i = 0; objects && i < objects->count(); ++i) {
        const VOK_Static_Object* o = objects->get(i);
        // The first finished main building in the object list is used; later ones do not widen the
        // area.
        if (o && o->master && o->master->id == 109 && o->state == 2) {
            has_main = true;
            main_x = o->x;
            main_y = o->y;
            break;
        }
    }
    VOK_Map* map = world ? world->map.get() : nullptr;
    // Without a map or a visibility map there is nothing to carry over, and the scan is skipped.
    // The player's own objects are still added afterwards.
    if (map && visible_map) {
        for (int y = 0; y < map->height; ++y) {
            VOK_Tile* row = map->get_tile_rows()[y];
            for (int x = 0; row && x < map->width; ++x) {
                const uint8_t seen = visible_map->get_visibility(x, y);
                // Zero means the player has never seen the tile. Any other value marks it
                // explored, and visibility_visible separates tiles in view now from those under
                // fog.
                if (seen == 0) continue;
                const bool visible = seen == visibility_visible;
                playerAI->information.mark_explored(x, y);
                const VOK_Tile& tile = row[x];
                for (int k = 0; k < tile.object_count && tile.objects; ++k) {
                    VOK_Static_Object* o = tile.objects[k];
                    // Objects with id 0 or below, or without a master, are passed over; the master
                    // is needed for the tests that follow.
                    if (!o || o->id <= 0 || !o->master) continue;
                    bool counts;
                    // Type 25 is a fog copy. It counts only on a tile that is not in view, when it
                    // belongs to this player and still names a source object. On a visible tile
                    // the real object is there to be counted instead.
                    if (o->type_code == 25) {
                        const auto* copy = dynamic_cast<const VOK_Doppleganger_Object*>(o);
                        counts = !visible && o->owner == this && copy && copy->source_id >= 0;
                    } else {
                        // A real object under fog counts only if its master shows through fog, so
                        // the computer player does not learn of things the player could not have
                        // seen.
                        counts = visible || o->master->visible_in_fog;
                    }
                    if (!counts) continue;
                    const int cls = o->master->object_class;
                    // Class 31 counts within 30 tiles of the main building and class 23 within
                    // 100; -1 means no limit. The distance is taken along each axis, so the area
                    // is a square. With the building at (50, 50), an object at (85, 50) is 35
                    // away: dropped for class 31, kept for class 23.
                    const float limit = cls == 31 ? 30.0f : cls == 23 ? 100.0f : -1.0f;
                    if (limit > 0.0f && has_main &&
                        (std::fabs(o->x - main_x) > limit || std::fabs(o->y - main_y) > limit))
                        continue;
                    playerAI->information.remember_object(o, 0);
                }
            }
        }
    }
    for (int32_t i = 0; objects && i < objects->count(); ++i)
        if (VOK_Static_Object* o = objects->get(i); o && o->id >= 0) playerAI->add_object(o);
    // Its units are listed now: the city plan goes onto its main building.
    playerAI->setup_units();
    // Runs the strategy once now, after the map knowledge, objects and units are in place for it
    // to work on.
    playerAI->strategy.update();
}

// Loads the city plan and script, then applies difficulty, diplomacy and the learning file, and
// ends by setting up the units. Null, empty and default-text names all mean that no file was
// chosen. It needs playerAI to exist; without one, only the shared random number is used up.
void MORAK_Player::setup_ai(const char* build_list, const char* city_plan, const char* rule_set, int value,
                            int map_type) {
    (void)build_list;
    (void)map_type;
    // Every machine draws here, with or without a computer player.
    Shared_Random_Bracket bracket;
    // Stands after the bracket on purpose: returning before it would leave this machine one draw
    // behind the others.
    if (!playerAI) return;
    const std::string default_name = VOK_Scenario::language_text(default_script_text);
    MORAK_PlayerAI& ai = *playerAI;

    // City plan.
    std::string plan = "NONE";
    if (city_plan && *city_plan && default_name != city_plan) {
        plan = city_plan;
        log_ai("Loading city plan=%s.", city_plan);
    } else {
        log_ai("Loading no city plan (influence placement will be used).");
    }
    // With no world or no map both sizes are 0, and the plan and the information module are still
    // given those values.
    const int width = world && world->map ? world->map->width : 0;
    const int height = world && world->map ? world->map->height : 0;
    ai.construction.load_plan(plan.c_str(), width, height);
    ai.information.set_map_size(width, height);

    // Rule set and script.
    const std::string folder = world ? world->computer_player_folder : std::string();
    std::string rules, script_path, script_name;
    // A chosen rule set may come with a script named by the scenario. If there is no scenario, or
    // its name is not a bare one, the script path and name stay empty. Without a chosen rule set
    // the name RandomGame is used and the rule set name stays empty.
    if (rule_set && *rule_set && default_name != rule_set) {
        rules = rule_set;
        log_ai("Loading rule set=%s.", rule_set);
        if (world && world->scenario && number >= 1) {
            // The scenario's slots count from 0 while players count from 1 here, so player 1 reads
            // slot 0. The number >= 1 test above keeps the index from going negative.
            const std::string& scenario_name = world->scenario->ai_file(number - 1, 2).name;
            if (usable_file_name(scenario_name)) {
                script_name = scenario_name;
                script_path = folder + scenario_name + ".per";
            }
        }
    } else {
        log_ai("Loading random game selected rule set=%s.", "");
        script_name = "RandomGame";
        script_path = folder + "RandomGame.per";
    }
    ai.strategy.set_rule_set(rules.c_str(), script_path.c_str(), script_name.c_str());

    // Difficulty.
    const int difficulty = world ? world->get_difficulty() : 0;
    log_ai("Setting difficulty level to %d.", difficulty);
    ai.apply_difficulty(difficulty);

    // Diplomacy toward every player: itself, enemies and allies; neutral players are flagged only.
    for (int i = 1; world && i < world->player_count(); ++i) {
        // Value 0 and value 2 mirror each other: an enemy gets 74 and 24, an ally 24 and 74, and
        // the player itself 0 and 100. For a neutral player neither value is written here, only
        // the flag is set. The loop starts at 1, so player 0 is left out.
        if (i == number) {
            ai.diplomacy.set_player_value(i, 0, 0);
            ai.diplomacy.set_player_value(i, 2, 100);
        } else if (is_enemy(i)) {
            ai.diplomacy.set_player_value(i, 0, 74);
            ai.diplomacy.set_player_value(i, 2, 24);
        } else if (is_ally(i)) {
            ai.diplomacy.set_player_value(i, 0, 24);
            ai.diplomacy.set_player_value(i, 2, 74);
        }
        ai.diplomacy.set_neutral(i, !is_enemy(i) && !is_ally(i) ? 1 : 0);
    }
    ai.emotional.set_value(value);

    // A game made from a scenario file, or from a campaign's scenario, reads the learning file of that
    // scenario, person and player.
    if (auto* w = dynamic_cast<MORAK_World*>(world); w && w->scenario && !w->learning_scenario.empty())
        ai.information.load_learning_file(w->learning_scenario.c_str(),
                                          w->game_services().current_person_name().c_str());
    // The units it owns already; the plan moves onto its main building.
    ai.setup_units();
}

// A null answer is also what comes back when there is no computer player, so null alone does not
// show that a script was read.
const VOK_Rule_Error* MORAK_Player::load_ai_script() {
    if (!playerAI) return nullptr;
    Host_Random_Keep keep;
    return playerAI->strategy.load_ai_script();
}

// ---- the per-tick step ----

void MORAK_Player::run_computer_player_step() {
    // Taken on every call, even when the step then does nothing, so the machines use up the same
    // numbers however their players are run.
    Shared_Random_Bracket bracket;
    // The world's cursor names the computer player whose turn it is. It is moved on when it points
    // nowhere (-1), or at this player while it has no computer player or its game status is not 0.
    // This must precede the return below, or the cursor would stay on a player that cannot take
    // its turn.
    if (world && (world->player_cursor == -1 ||
                  (world->player_cursor == number && (!playerAI || game_status != 0))))
        world->next_player_of_type(3);
    if (!playerAI || game_status != 0 || !hosts_computer_player()) return;
    VOK_Comm_Handler* comm = world ? world->comm : nullptr;
    // During a replay the commands come from the log, so the computer player must not add
    // decisions of its own.
    if (comm && comm->get_command_log() && comm->get_command_log()->is_replaying()) return;
    // Before the game proper has begun, only the information module is updated. A game without a
    // comm handler goes straight to the full update.
    if (!comm || comm->past_pregame_or_single())
        playerAI->update();
    else
        playerAI->information.update();
}

// ---- questions and reports ----

int MORAK_Player::get_strategic_number(int n) const {
    // -1 stands for "no computer player".
    return playerAI ? playerAI->tactical.get_strategic_number(n) : -1;
}

int MORAK_Player::notify_ai(int object_id, int second_id, int code, int c, int d) {
    if (!playerAI) return 0;
    // Taken only after the null check: without a computer player nothing draws, so there is
    // nothing to put back. The other forwarding methods follow the same pattern.
    Host_Random_Keep keep;
    return playerAI->handle_notification(object_id, second_id, code, c, d);
}

void MORAK_Player::ai_note_explored_tile(int x, int y) {
    if (!playerAI) return;
    Host_Random_Keep keep;
    playerAI->information.mark_explored(x, y);
}

void MORAK_Player::note_resource_delivered(int32_t unit_id, int type, int amount) {
    // The delivering unit and the resource type serve as the two keys of the counter.
    ai_add_to_counter(unit_id, type, amount);
}

int MORAK_Player::ai_add_to_counter(int key_1, int key_2, int amount) {
    if (!playerAI) return 0;
    Host_Random_Keep keep;
    return playerAI->tactical.add_to_counter(key_1, key_2, amount);
}

// Takes a printf format and matching arguments. Nothing is formatted when there is no computer
// player, so setup code may call it freely.
void MORAK_Player::log_ai(const char* format, ...) {
    if (!playerAI || !format) return;
    char line[1024];
    va_list list;
    va_start(list, format);
    // Bounded by the buffer: text beyond 1023 characters is cut off and the line still ends
    // properly.
    std::vsnprintf(line, sizeof line, format, list);
    va_end(list);
    playerAI->log(line);
}

int MORAK_Player::ai_note_object_seen(int32_t object_id, int32_t second_id) {
    if (!playerAI) return 0;
    Host_Random_Keep keep;
    // The second object is remembered before the attack note that names it is added.
    playerAI->information.remember_object_by_id(second_id);
    playerAI->information.add_attack_note(object_id, second_id);
    return 0;
}

int MORAK_Player::ai_check_object(VOK_Static_Object* object) {
    if (!playerAI) return 0;
    Host_Random_Keep keep;
    return playerAI->tactical.test_object(object);
}

void MORAK_Player::mark_ai_flag(int n) {
    // The flag lives in the world's shared state, not in this player's computer player, so it is
    // set even when playerAI is null.
    if (auto* w = dynamic_cast<MORAK_World*>(world)) w->ai_shared.set_flag(n);
}

int MORAK_Player::ai_object_event(int result, int detail, int type, float x, float y, int value, int32_t unit_id) {
    if (!playerAI) return 0;
    Host_Random_Keep keep;
    return playerAI->build.object_event(result, detail, type, x, y, value, unit_id);
}

int MORAK_Player::ai_object_check(int32_t object_id, int type, int value) {
    if (!playerAI) return 0;
    Host_Random_Keep keep;
    return playerAI->build.object_test(object_id, type, value);
}

void MORAK_Player::ai_detask_unit(int value, int32_t unit_id) {
    (void)value;
    if (!playerAI) return;
    Host_Random_Keep keep;
    playerAI->tactical.detask_unit(unit_id);
}

void MORAK_Player::ai_detask_unit_2(int value, int32_t unit_id) {
    // Behaves exactly like ai_detask_unit; a change there reaches both entry points.
    ai_detask_unit(value, unit_id);
}

// Takes an object into the computer player and then registers it with the build module. Objects
// with a negative id and objects of class 20 are ignored.
void MORAK_Player::ai_add_object(VOK_Static_Object* object) {
    if (!playerAI || !object || object->id < 0) return;
    if (object->master && object->master->object_class == 20) return;
    Host_Random_Keep keep;
    playerAI->add_object(object);
    // In game states 2 and 3 the object is registered with 0 instead of 1, which lets the build
    // module tell objects that arrive then from those that appear during play.
    const int loading = world && (world->game_state == 2 || world->game_state == 3);
    playerAI->build.register_object(object->id, loading ? 0 : 1);
}

void MORAK_Player::ai_remove_object(VOK_Static_Object* object) {
    if (!playerAI || !object) return;
    // The same class is left out as in ai_add_object, so no removal is passed on for objects that
    // were never added through it.
    if (object->master && object->master->object_class == 20) return;
    Host_Random_Keep keep;
    playerAI->remove_object(object->id);
}

// Sorts a notification by code to the module that handles it. The tactical module's own answer is
// returned for the codes of the first case; the others return the object's id, or 0 when there is
// no such object.
int MORAK_Player::ai_dispatch_notification(int32_t object_id, int32_t second_id, int code, int c, int d, int e) {
    if (!playerAI || !world) return 0;
    Host_Random_Keep keep;
    VOK_Static_Object* object = world->get_object(object_id);
    // These codes are handled even when object_id names no living object. For example, 110 passes
    // with a missing object, while 513 needs one that has a unit AI and otherwise ends here with
    // 0.
    const bool any_object = code == 104 || (code >= 108 && code <= 110) || (code >= 114 && code <= 117) ||
                            code == 136 || code == 522 || code == 525;
    if (!any_object && (!object || !object->get_unit_ai())) return 0;
    // Fixed before the switch, because object may be null for the codes let through above.
    const int answer = object ? object->id : 0;
    MORAK_PlayerAI& ai = *playerAI;
    switch (code) {
    case 104: case 108: case 109: case 110: case 114: case 115: case 116: case 117: case 136: case 513:
        return ai.tactical.handle_notification(object_id, second_id, code, c, d, e);
    case 505:
        // Only a group of fishing boats is given new work here; for a unit in another kind of
        // group, or in none, just the id is returned.
        if (c == 605)
            if (AIGroup* group = ai.tactical.group_of(object); group && group->group_type == group_boat_fish)
                ai.tactical.retask_group(group);
        return answer;
    case 514:
        // The unit's position is cut down to whole tiles for the search: (12.7, 5.2) looks from
        // tile (12, 5). The object is known to exist, since 514 is not among the codes allowed
        // without one.
        if (c == 605 || c == 623) {
            int tx = 0, ty = 0;
            // A new tile to explore sends the unit there; with none left it is taken off exploring.
            if (ai.information.find_explore_target(object->id, static_cast<int>(object->x), static_cast<int>(object->y),
                                                   &tx, &ty) == 1)
                ai.tactical.send_explorer_to(object->id, static_cast<float>(tx), static_cast<float>(ty));
            else
                ai.tactical.detask_unit(object->id);
        }
        return answer;
    case 519:
        ai.tactical.handle_unload_notice(object_id);
        return answer;
    case 521:
        // The killer's owner loses standing; nothing when the killer is gone.
        if (const VOK_Static_Object* killer = world->get_object(c); killer && killer->owner)
            ai.diplomacy.change_player_value(killer->owner->number, 0, 10);
        return answer;
    case 522:
        // For this code object_id is handed on as it came, without being looked up as an object
        // first.
        ai.add_tribute(object_id, c, d);
        return answer;
    case 525:
        ai.information.remember_object_by_id(c);
        return answer;
    default:
        return answer;
    }
}

// ---- status ----

const char* MORAK_Player::get_ai_status_line(int line) {
    char* out = ai_status_lines[line >= 1 && line <= 6 ? line - 1 : 0];
    constexpr size_t size = sizeof ai_status_lines[0];
    const int current = world ? world->player_cursor : -1;
    // A player without a computer player reports on the one the world's cursor points at instead,
    // with the same text whichever line is asked for.
    if (!playerAI) {
        const auto* p = current >= 0 && world ? dynamic_cast<const MORAK_Player*>(world->get_player(current)) : nullptr;
        const int served = world ? world->player_turn : -1;
        if (current == -1 || !p)
            std::snprintf(out, size, "Invalid currentUpdateComputerPlayer...");
        else if (p->playerAI)
            std::snprintf(out, size, "ConCP=%d, CurCP=%d, AveUAms=%3d, LastUAms=%3d, UA=%s.", served, current,
                          p->playerAI->tactical.average_phase_ms(), p->playerAI->tactical.last_phase_ms(),
                          p->playerAI->tactical.phase_name());
        else
            std::snprintf(out, size, "ConCP=%d, CurCP=%d.", served, current);
        return out;
    }
    const MORAK_TacAIModule& t = playerAI->tactical;
    switch (line) {
    case 1:
        if (const AIGroup* g = t.selected_group()) {
            std::string text;
            char part[256];
            std::snprintf(part, sizeof part, "AIGroup ID=%d: Type=%d (%s), %d Units, Action=%d (%s), ", g->id,
                          g->group_type, g->type_name(), g->unit_count, g->action, g->action_name());
            text = part;
            // The target may be gone while the group still holds its id. The name is then left
            // empty, and the position printed is the one stored in the group, not the object's.
            const VOK_Static_Object* target = world ? world->get_object(g->target_id) : nullptr;
            if (g->target_id >= 0)
                std::snprintf(part, sizeof part, "Target=%d (%s, (%6.2f, %6.2f)), ", g->target_id,
                              target && target->master && target->master->name ? target->master->name->c_str() : "",
                              static_cast<double>(g->target_position[0]), static_cast<double>(g->target_position[1]));
            else
                std::snprintf(part, sizeof part, "No Target, ");
            text += part;
            // A computer player's groups move without formation groups.
            text += "No FormGroup.";
            // The assembled text can be longer than the status buffer; snprintf cuts it to fit.
            std::snprintf(out, size, "%s", text.c_str());
        } else if (current == -1) {
            std::snprintf(out, size, "No selected AI group, curCP=-1.");
        } else {
            std::snprintf(out, size, "No selected AI group:  CurCP=%d, AveUAms=%3d, LastUAms=%3d, UA=%s.", current,
                          t.average_phase_ms(), t.last_phase_ms(), t.phase_name());
        }
        break;
    case 2:
        // The strategic numbers do not run in the order of the text: food is 117, wood 120, gold
        // 118 and stone 119.
        std::snprintf(out, size, "Gatherer percentage: Food %d%%, Wood %d%%, Gold %d%%, Stone %d%%",
                      t.get_strategic_number(117), t.get_strategic_number(120), t.get_strategic_number(118),
                      t.get_strategic_number(119));
        break;
    case 3: {
        const MORAK_ResourceAIModule& r = playerAI->resource;
        std::snprintf(out, size, "Gatherer count: %s %d, %s %d, %s %d, %s %d.  Total civilians %d",
                      r.resource_name(0), t.gatherers_by_resource(0), r.resource_name(1), t.gatherers_by_resource(1),
                      r.resource_name(2), t.gatherers_by_resource(2), r.resource_name(3), t.gatherers_by_resource(3),
                      t.civilian_count());
        break;
    }
    case 4:
    case 5: {
        const MORAK_InfAIModule& inf = playerAI->information;
        const int first = line == 4 ? 0 : 23, count = line == 4 ? 23 : 22;
        std::string text = line == 4 ? "Goals:" : "           ";
        for (int i = 0; i < count; ++i) {
            // Every fifth goal of a group of five is wider.
            char goal[16];
            std::snprintf(goal, sizeof goal, (i % 5 == 0 && i > 0 && i <= 15) ? " %7d" : " %4d", inf.get_goal(first + i));
            text += goal;
        }
        std::snprintf(out, size, "%s", text.c_str());
        break;
    }
    case 6:
        std::snprintf(out, size, "Doctrine: %4d;     Timing per loop: %dms with %d rules evaluated, and %d rules fired",
                      t.doctrine, t.loop_ms, t.rules_evaluated, t.rules_fired);
        break;
    default:
        std::snprintf(out, size, "Invalid status line number.");
        break;
    }
    return out;
}

// Writes a plain text report on the player to an open stdio stream passed as void*. The stream
// stays open for the caller, and a null one is ignored. with_kind adds the civilization and, for a
// computer player, its plan and script path.
void MORAK_Player::write_status_log(void* file, int with_kind) {
    auto* f = static_cast<std::FILE*>(file);
    if (!f) return;
    std::fprintf(f, "Player %d:\n", number);
    if (with_kind) {
        const std::string civ = VOK_Scenario::language_text(civilization_name_text + civilization_index);
        if (playerAI) {
            std::fprintf(f, "  Computer Player, %s.\n", civ.c_str());
            std::fprintf(f, "  City Plan:       %s.\n", playerAI->construction.plan_name().c_str());
            std::fprintf(f, "  VC File:         %s.\n", playerAI->strategy.script_path().c_str());
        } else {
            std::fprintf(f, "  Human Player, %s.\n", civ.c_str());
        }
    }
    // A player may have no victory conditions; the small functions below then answer 0, so the
    // report keeps its full set of lines.
    const VOK_Victory_Conditions* v = victory.get();
    auto category = [v](int n) { return v ? v->get_category_points(n) : 0; };
    auto points = [v](int id) { return v ? v->get_entry_points(id) : 0; };
    auto value = [v](int id) { return v ? vok_trunc(v->get_entry_value(id)) : 0; };
    // Inside this function the name hides the member attribute(). This one checks the index
    // against the table, gives 0 when it is out of range and cuts the value to a whole number.
    auto attribute = [this](int index) {
        return index >= 0 && static_cast<size_t>(index) < attributes.size()
                   ? vok_trunc(attributes[static_cast<size_t>(index)])
                   : 0;
    };
    std::fprintf(f, "  Points:\n");
    std::fprintf(f, "    Combat         %d.\n", category(0));
    std::fprintf(f, "    Economy        %d.\n", category(1));
    std::fprintf(f, "    Religion       %d.\n", category(2));
    std::fprintf(f, "    Science        %d.\n", category(3));
    // Survival and Wonder are single entries, 22 and 23, read by id, unlike the four category sums
    // above them.
    std::fprintf(f, "    Survival       %d.\n", points(22));
    std::fprintf(f, "    Wonder         %d.\n", points(23));
    std::fprintf(f, "      Total:       %d.\n", v ? v->get_total_points() : 0);
    std::fprintf(f, "  Population:      %d.\n", attribute(11));
    std::fprintf(f, "  Kills:           %d.\n", value(0));
    std::fprintf(f, "  Kill Ratio:      %d.\n", value(2));
    std::fprintf(f, "  Razings:         %d.\n", value(1));
    // The resources are printed in a different order from their storage: food is attribute 0, wood
    // 1, stone 2 and gold 3.
    std::fprintf(f, "  Food:            %d.\n", attribute(0));
    std::fprintf(f, "  Gold:            %d.\n", attribute(3));
    std::fprintf(f, "  Stone:           %d.\n", attribute(2));
    std::fprintf(f, "  Wood:            %d.\n", attribute(1));
    std::fprintf(f, "  Technology:      %d.\n", value(17));
    std::fprintf(f, "  Exploration:     %d.\n", value(7));
    if (playerAI) {
        const MORAK_TacAIModule& t = playerAI->tactical;
        // Each pair in brackets gives the present number first and the wanted number second, for
        // explorers and then for gatherers.
        std::fprintf(f, "Civilians: Total=%d, Exp(%d/%d), Gat(%d/%d).\n", t.civilian_count(), t.explorer_count(),
                     t.wanted_explorers(), t.gatherer_count(), t.wanted_gatherers());
        std::fprintf(f, "Number Soldiers=%d.\n", t.soldier_count());
        std::fprintf(f, "Number Air=%d.\n", t.air_unit_count());
    }
}
