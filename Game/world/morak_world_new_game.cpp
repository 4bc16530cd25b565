// The game's new games: every game type's set-up after the engine's, blank maps, the players of a
// new game and the nature player's scenario civilization.
#include "Engine/comm/comm_handler.h"
#include "Engine/data/civilization.h"
#include "Engine/data/effect_table.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/research_list.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/randommap/random_map_object.h"
#include "Engine/world/campaign_file.h"
#include "Engine/world/player.h"
#include "Engine/world/victory_conditions.h"
#include "Engine/world/world_settings.h"
#include "Game/ai/morak_wall_perimeters.h"
#include "Game/world/morak_map.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_scenario.h"
#include "Game/world/morak_victory_conditions.h"
#include "Game/world/morak_world.h"
#include "Platform/paths.h"

#include <cstdio>
#include <string>

namespace {

constexpr int game_terminate_commander = 1, game_death_match = 2, game_emperor = 5, game_monument_race = 6,
              game_defend_monument = 7;

// The language string of the map type's name (0 none: the script name is shown).
int map_type_string(int type) {
    static const int16_t table[][2] = {
        {9, 10875},  {10, 10876}, {11, 10877}, {12, 10878}, {13, 10879}, {14, 10880}, {15, 10902},
        {16, 10881}, {17, 10882}, {18, 10883}, {19, 10884}, {20, 10885}, {21, 10903}, {22, 10886},
        {23, 10887}, {24, 10904}, {25, 10888}, {26, 10889}, {27, 10905}, {29, 10891}, {30, 10892},
        {31, 10894}, {32, 10893}, {33, 10895}, {35, 10897}, {36, 10898}, {37, 10901}, {38, 13544},
        {39, 13545}, {40, 13546}, {41, 13547}, {42, 13548}, {43, 13549}, {44, 13550}, {45, 13551},
        {46, 13552}, {47, 13553}, {48, 13554}, {49, 13555}, {50, 13556}, {52, 10899}, {53, 10900},
        {55, 13563}, {56, 13564}, {57, 13565}, {58, 13566}, {59, 13567}, {60, 13568}, {61, 10906},
    };
    for (const auto& e : table)
        if (e[0] == type) return e[1];
    // Types missing from the table, such as 28, 34, 51 and 54, end here.
    return 0;
}

std::string text(int id) {
    return VOK_Scenario::language_text(id);
}

// A language format with one text or number in place of its first %s or %d.
std::string format_line(int id, const std::string& value) {
    // The place is filled by hand, not by printf, so other percent signs in a language text do no
    // harm. A text without %s gets the value after a space, and an empty text gives the value
    // alone.
    std::string f = text(id);
    const size_t at = f.find("%s");
    if (at == std::string::npos) return f.empty() ? value : f + " " + value;
    return f.substr(0, at) + value + f.substr(at + 2);
}

// The same for %d, with the number turned into text first.
std::string format_number(int id, int value) {
    std::string f = text(id);
    const size_t at = f.find("%d");
    if (at == std::string::npos) return f.empty() ? std::to_string(value) : f + " " + std::to_string(value);
    return f.substr(0, at) + std::to_string(value) + f.substr(at + 2);
}

// The first object of the master type in the player's main list (alive or building when states
// are given), or none.
VOK_Static_Object* first_of_type(VOK_Player* p, int master_id, int min_state = -1, int max_state = -1) {
    // A negative min_state switches the state test off, so an object in any state will do. List
    // order decides between several.
    if (!p || !p->objects) return nullptr;
    for (VOK_Static_Object* o : p->objects->entries)
        if (o && o->master && o->master->id == master_id &&
            (min_state < 0 || (o->state >= min_state && o->state <= max_state)))
            return o;
    return nullptr;
}

// A missing player or type is ignored, so callers can pass ids without checking them.
void disable_type(VOK_Player* p, int index) {
    VOK_Master_Static_Object* t = p ? p->get_master_type(index) : nullptr;
    if (!t) return;
    t->enabled = 0;
    t->disable_lock = 1;
}

// A missing player or attribute reads as 0, so sums built on it still work.
float attribute(const VOK_Player* p, int index) {
    float v = 0.0f;
    return p && p->get_attribute(index, &v) ? v : 0.0f;
}

} // namespace

std::unique_ptr<VOK_Scenario> MORAK_World::create_scenario() {
    return std::make_unique<MORAK_Scenario>(this);
}

// Null when there is no scenario or it is not of the game's class; callers test for both with one
// check.
MORAK_Scenario* MORAK_World::game_scenario() const {
    return dynamic_cast<MORAK_Scenario*>(scenario.get());
}

// new_game calls this before the engine builds the new world. The trigger system dropped here
// comes back through ensure_trigger_system at the end of new_game.
void MORAK_World::reset_game_members() {
    reset_rules_state();
    ai_shared.drop_rule_system();
    screen_display_toggle = screen_flag = 0;
    computer_turn = 255;
    trigger_system.reset();
}

// Seats are numbered from 1 but the settings' arrays from 0, so seat i reads entry i - 1. Seat 0
// is not made here.
void MORAK_World::create_players(const VOK_World_Settings& settings) {
    const bool computers = game_services().get_computer_players_enabled() != 0;
    for (int i = 1; i < player_count() && i <= VOK_World_Settings::max_players; ++i) {
        if (settings.presence[i - 1] == -1) continue;
        const uint8_t type = settings.player_type[i - 1];
        // Any other type leaves the seat empty (new_game refuses such settings first).
        if (type != 0 && type != 4) continue;
        int civ = settings.civilization[i - 1];
        // An unknown civilization becomes number 1, or 0 when that is the only one loaded.
        if (civ < 0 || civ >= civilization_count()) civ = civilization_count() > 1 ? 1 : 0;
        const std::string& name = settings.player_names[i - 1];
        // An unnamed seat 3 is called "Player 3", and a longer name is cut to 64 characters.
        auto p = make_player(civilizations[static_cast<size_t>(civ)].get(), i,
                             name.empty() ? ("Player " + std::to_string(i)).c_str() : name.substr(0, 64).c_str(),
                             static_cast<uint8_t>(civ));
        // No rule system plays yet: a computer seat is marked, and its player type says so.
        if (type == 4 && computers) {
            // With computer players switched off, a seat of type 4 still gets its player, just
            // without these marks.
            p->computer_player = 1;
            if (static_cast<size_t>(i) < player_types.size()) player_types[static_cast<size_t>(i)] = 3;
        }
        players[static_cast<size_t>(i)] = std::move(p);
    }
}

// The prerequisites are completed along with the code, so a player can be taken several ages ahead
// in one call. Without a research state nothing happens.
void MORAK_World::advance_age(VOK_Player* player, int code) {
    VOK_Player_Research* r = player ? player->get_research_state() : nullptr;
    if (r) r->complete_with_prerequisites(code);
}

void MORAK_World::add_research_condition(VOK_Player* player, int group, int research) {
    // Players of older files keep the engine's list, which has no research condition.
    auto* v = player ? dynamic_cast<MORAK_Victory_Conditions*>(player->victory.get()) : nullptr;
    if (v) v->add_research_condition(static_cast<uint8_t>(group), research);
}

// A limit of 800 counts the 1000 warning as already given and leaves the 500 one to come.
void MORAK_World::set_time_limit(float value) {
    time_limit_on = 1;
    time_left = value;
    // A limit already below a warning's mark never gives that warning.
    if (value < 1000.0f) time_limit_1000_warned = 1;
    if (value < 500.0f) time_limit_500_warned = 1;
}

// Returns 0 before touching anything when a seat has an unknown player type, and also when the
// engine's own set-up fails. The game's set-up comes after the engine's because it works on the
// players and the map made there.
int MORAK_World::new_game(const VOK_World_Settings& settings, int current_player) {
    for (int i = 0; i < settings.player_count && i < VOK_World_Settings::max_players; ++i)
        if (settings.presence[i] != -1 && settings.player_type[i] != 0 && settings.player_type[i] != 4) return 0;
    VOK_Sim_Scope scope(sim_context());
    MORAK_Game_Services& g = game_services();
    reset_game_members();
    game_victory_type = g.get_victory_type();
    game_victory_value = g.get_victory_value();
    // This game type forces victory type 1 with value 1; only type 11 is left as chosen. It works
    // on the world's copies, which set_up_game reads later.
    if (g.get_game_type() == game_terminate_commander && game_victory_type != 11) {
        game_victory_type = 1;
        game_victory_value = 1;
    }
    scenario_ai_files.clear();
    scenario_file_name = settings.scenario_name;
    // Emptied before the engine's part and filled after it, so a failed start leaves no name from
    // the game before.
    learning_scenario.clear();
    if (!VOK_Game_World::new_game(settings, current_player)) return 0;
    learning_scenario = learning_scenario_of(settings);
    // The engine's attribute command reads the world's copy of the cheats option.
    cheats_enabled = g.get_cheats_enabled() ? 1 : 0;
    if (auto* m = dynamic_cast<MORAK_Map*>(map.get())) m->set_game_hooks(game_services_);
    // A campaign scenario counts as both a scenario game and a campaign game; game type 4 alone
    // makes it a campaign game.
    const bool scenario_game = !settings.scenario_name.empty() || settings.campaign_scenario;
    const bool campaign_game = settings.campaign_scenario || game_type == 4;
    set_up_game(settings, scenario_game, campaign_game);
    // Rebuilds what reset_game_members dropped, once players and objects are in place.
    ensure_trigger_system();
    return 1;
}

// Gives the scenario's name without its extension: from the settings, else the campaign's file
// name for it, else its title there.
std::string MORAK_World::learning_scenario_of(const VOK_World_Settings& settings) const {
    std::string name = settings.scenario_name;
    if (name.empty() && settings.campaign_scenario && plat_is_bare_name(current_campaign_file.c_str())) {
        const VOK_Campaign_File campaign((campaign_folder + current_campaign_file).c_str());
        const char* file = campaign.get_scenario_file_name(current_campaign_scenario);
        const char* title = campaign.get_scenario_name(current_campaign_scenario);
        name = file && *file ? file : title ? title : "";
    }
    // Only the last extension goes: "river.one.scn" becomes "river.one". A name whose only dot
    // comes first is kept whole.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// The order matters: victory rules come first, then bonuses, starting resources and ages, because
// the later steps read attributes and settings that the earlier ones may change.
void MORAK_World::set_up_game(const VOK_World_Settings& settings, bool scenario_game, bool campaign_game) {
    (void)settings;
    MORAK_Game_Services& g = game_services();
    const VOK_World_Services& app = get_services();
    const bool multiplayer = (comm && comm->is_multiplayer()) || app.is_multiplayer();
    const int type = g.get_game_type();
    const int count = player_count();

    // Allied markers at each ally's main building.
    for (int i = 1; i < count; ++i)
        for (int j = 1; j < count; ++j) {
            VOK_Player* pi = get_player(i);
            VOK_Player* pj = get_player(j);
            if (!pi || !pj || !pi->is_ally(j)) continue;
            // No marker for a one-sided alliance, on map type 37, or in a scenario played alone.
            if ((scenario_game && !multiplayer) || g.get_map_type() == 37 || !pj->is_ally(i)) continue;
            // An ally without an object of type 109 is marked at his first object of type 83; with
            // neither there is no marker.
            VOK_Static_Object* at = first_of_type(pj, 109);
            if (!at) at = first_of_type(pj, 83);
            if (at) pi->make_object(332, at->x, at->y, at->z);
        }

    // Chat groups: with a team mate only the team (and the players of this seat) hear the chat.
    if (comm) {
        const int me = comm->get_my_player_number();
        // Player numbers 1 to 9 map to team entries 0 to 8. Any other number counts as team 1,
        // which means no team.
        const int my_team = me >= 1 && me <= 9 ? app.player_team(me - 1) : 1;
        const int my_seat = me >= 1 && me <= 8 ? app.slot_player(me) : me;
        auto seated = [this](int i) {
            const int s = comm->get_player_state(i);
            return s == 2 || s == 4;
        };
        bool mate = false;
        // A mate is someone else seated who shares a team above 1 or this seat. Sharing team 1
        // does not make a mate.
        for (int i = 1; i <= 8; ++i)
            if (i != me && seated(i) && ((my_team > 1 && app.player_team(i - 1) == my_team) || app.slot_player(i) == my_seat))
                mate = true;
        for (int j = 1; j <= 8; ++j) {
            if (!seated(j)) continue;
            // Without a mate everyone seated is in the chat group.
            const bool in = !mate || app.player_team(j - 1) == my_team || app.slot_player(j) == my_seat;
            g.set_chat_group(j, in ? 1 : 0);
        }
    }

    for (int i = 0; i < count; ++i)
        g.clear_player_countdown(i);

    // A scenario played by its own victory rules keeps its own instructions untouched.
    if (!scenario_game || game_victory_type != 0) build_instructions(scenario_game, campaign_game);

    // Mode 4 stays in force for victory types 2 to 6, whose goals go to the scenario; other
    // choices replace it below. The time limit is cleared here because set_victory_settings may
    // set a new one, which a later reset would wipe out.
    victory_mode = 4;
    time_limit_on = 0;
    time_left = 0.0f;
    if (game_victory_type == 11) {
        for (int i = 1; i < count; ++i)
            if (VOK_Player* p = get_player(i)) p->set_allied_victory(0);
        teams_locked = 0;
    }

    // Has to come before give_starting_resources: defending the monument sets attributes 91 to 94,
    // which that method adds to the stocks.
    if (type == game_emperor || type == game_monument_race || type == game_defend_monument)
        set_up_game_type(type);
    else
        set_victory_settings(scenario_game, campaign_game);

    if (type != game_emperor && type != game_monument_race && type != game_defend_monument) {
        // Counts the objects of type 285 in the main lists, player 0's included, since ones owned
        // by nobody in play count too.
        kaldrite_count = 0;
        for (int i = 0; i < count; ++i)
            if (VOK_Player* p = get_player(i); p && p->objects)
                for (VOK_Static_Object* o : p->objects->entries)
                    if (o && o->master && o->master->id == 285) ++kaldrite_count;
    }

    MORAK_Scenario* s = game_scenario();
    // Runs before the starting resources, so an effect that changes attributes 91 to 94 still
    // counts in them.
    if (!g.get_all_techs() && !(s && s->get_option(2))) {
        // Must be set before apply_bonuses, which reads it to decide on team bonuses.
        if (g.get_campaign_set() == 2) g.set_no_team_bonus(1);
        apply_bonuses();
    }

    give_starting_resources(scenario_game, campaign_game);

    if (type != game_defend_monument) {
        // Starting levels 3 to 6 stand for research 60, 61, 63 and 39; other levels advance
        // nobody. Defending the monument is left out because set_up_game_type has already advanced
        // its players.
        const int level = g.get_starting_tech_level();
        const int code = level == 3 ? 60 : level == 4 ? 61 : level == 5 ? 63 : level == 6 ? 39 : -1;
        if (code >= 0)
            for (int i = 1; i < count; ++i)
                if (VOK_Player* p = get_player(i)) advance_age(p, code);
    }

    for (int n = 0; n < 9; ++n) {
        const int team = app.player_team(n);
        // A team outside 1 to 5 becomes 1, which keeps the bytes within the range update_teams
        // uses.
        team_bytes[n] = static_cast<uint8_t>(team >= 1 && team <= 5 ? team : 1);
    }

    const int cap = g.get_population_cap();
    for (int i = 1; i < count; ++i) {
        VOK_Player* p = get_player(i);
        if (!p) continue;
        // The cap is added to what attribute 32 already holds, limited to 0 to 255: a cap of 300
        // adds 255. Scenario players keep their own value.
        if (!scenario_game) p->add_attribute(32, static_cast<float>(cap < 0 ? 0 : cap > 255 ? 255 : cap));
        p->set_attribute(45, 1.0f);
        register_score_entries(p);
        if (auto* mp = dynamic_cast<MORAK_Player*>(p)) mp->add_start_point();
    }

    // reset_game_members dropped the old rule system, so the test below can find only one
    // installed since then; this call has to come before it.
    install_ai_files();
    if (map) make_passability_maps();
    // The computer players' wall rings, on the host that runs them.
    if (ai_shared.has_rule_system()) ai_setup_wall_perimeters(*this);
}

// Adds one line per setting behind the scenario's first text, so a scenario's own words stay in
// front. Each line begins with a line break.
void MORAK_World::build_instructions(bool scenario_game, bool campaign_game) {
    MORAK_Game_Services& g = game_services();
    if (!scenario) return;
    if (!scenario_game && !campaign_game) scenario->set_description("");
    std::string t;
    auto line = [&t](const std::string& l) { t += "\n" + l; };
    const int type = g.get_game_type();
    // Stays 0 for victory types without a heading, and then no heading line is written.
    int heading = 0;
    if (type == 1) heading = 9846;
    else if (type == 5) heading = 9867;
    else if (type == 6) heading = 9868;
    else if (type == 7) heading = 9869;
    else
        switch (game_victory_type) {
        case 0:
        case 9: heading = 9820; break;
        case 1: heading = 9823; break;
        case 7: heading = 9821; break;
        case 8: heading = 9822; break;
        case 11: heading = 9825; break;
        default: break;
        }
    if (heading) line(text(heading));
    const int size = g.get_map_size();
    // Sizes are held to 0 to 5 and read from 10611 on, so size 2 gives text 10613.
    line(format_line(9690, text(10611 + (size < 0 ? 0 : size > 5 ? 5 : size))));
    if (!scenario_game) {
        const int map_type = g.get_map_type();
        const int id = map_type_string(map_type);
        const bool script = map_type == 28 || map_type == 34 || map_type == 51 || map_type == 54 || id == 0;
        line(format_line(9654, script ? std::string() : text(id)));
    }
    const int level = g.get_starting_tech_level();
    // Levels 0 and 1 have texts of their own; from 2 on the id is 4199 plus the level, so level 3
    // gives 4202.
    line(format_line(9700, text(level == 0 ? 4327 : level == 1 ? 4206 : 4199 + level)));
    const int resources = g.get_starting_resources();
    line(format_line(9701, text(resources == 0 ? 4327 : 9701 + resources)));
    line(format_line(9696, text(11216 + g.get_difficulty())));
    // Reversed against the lines that follow: here a flag of 0 gives text 4003, which they use for
    // a setting that is on.
    line(format_line(9705, text(g.get_team_placement_flag() == 0 ? 4003 : 4004)));
    line(format_line(9656, text(g.get_reveal_map() != 0 ? 4003 : 4004)));
    line(format_line(9708, text(g.get_all_techs() ? 4003 : 4004)));
    const bool multiplayer = (comm && comm->is_multiplayer()) || get_services().is_multiplayer();
    if (multiplayer) line(format_line(9659, text(g.get_cheats_enabled() ? 4003 : 4004)));
    line(format_number(9712, g.get_population_cap()));
    // The first text may be null, which a std::string must not be built from.
    const char* first = scenario->get_text(0);
    scenario->set_text(((first ? std::string(first) : std::string()) + t).c_str(), 0);
}

// Any type other than the first two is handled as defending the monument; set_up_game passes just
// these three.
void MORAK_World::set_up_game_type(int type) {
    MORAK_Scenario* s = game_scenario();
    if (s) s->clear_victory_settings(1);
    VOK_Player* gaia = get_player(0);
    const int count = player_count();
    if (type == game_emperor) {
        float px = 0.0f, py = 0.0f;
        if (gaia && gaia->start_x > 0 && gaia->start_y > 0) {
            px = gaia->start_x;
            py = gaia->start_y;
        } else if (map) {
            // Without a start position for player 0 the centre is used: a width of 120 gives 60.5,
            // and so tile 60.
            px = static_cast<float>(map->width + 1) * 0.5f;
            py = static_cast<float>(map->height + 1) * 0.5f;
        }
        const int ix = static_cast<int>(px), iy = static_cast<int>(py);
        if (map && !map->tiles.empty()) {
            // The square is clipped to the map: a start position near an edge clears what is there.
            for (int x = ix - 5; x < ix + 5; ++x)
                for (int y = iy - 5; y < iy + 5; ++y) {
                    if (x < 0 || y < 0 || x >= map->width || y >= map->height) continue;
                    // This call takes y before x, unlike tile_at and set_terrain_rect.
                    map->clean_tile_objects(this, y, x, -1, 0, -1, -1);
                    const int terrain = map->tile_at(x, y)->terrain;
                    const bool water = terrain == 1 || terrain == 4 || terrain == 22 || terrain == 23 || terrain == 35;
                    const bool near = x >= ix - 3 && x <= ix + 3 && y >= iy - 3 && y <= iy + 3;
                    // Water in the outer part of the square stays. Within three tiles of the
                    // centre it is turned to land too, so the monument has ground to stand on.
                    if (water && !near) continue;
                    map->set_terrain_rect(gaia, this, x, y, x, y, 40, 1, 0);
                }
        }
        victory_mode = 0;
        // The monument takes the look of a random civilization's (one that plays: 1 and up).
        const int civ_count = civilization_count();
        // With 14 civilizations a draw of 16384 gives 7. A draw of 32767 would give 14, one too
        // many, which is why the upper limit below is needed.
        int civ = civ_count > 0 ? VOK_Random::next() * civ_count / 32767 : 0;
        if (civ < 1) civ = 1;
        if (civ >= civ_count) civ = civ_count - 1;
        // With a single civilization the limits leave 0, and player 0 keeps the look it has.
        if (gaia && civ >= 1) {
            VOK_Civilization* c = civilizations[static_cast<size_t>(civ)].get();
            const VOK_Master_Static_Object* model = c ? c->get_master_type(826) : nullptr;
            // Replaced before make_object, so that the monument is made from the new type. It is a
            // copy, so the civilization keeps its own.
            if (model && static_cast<size_t>(826) < gaia->master_types.size())
                gaia->master_types[826] = model->duplicate();
        }
        VOK_Static_Object* monument = gaia ? gaia->make_object(826, px, py, 0.0f) : nullptr;
        monument_count = 1;
        // Players from 1 up are given sight around the monument, as far as its type sees.
        if (monument)
            for (int i = 1; i < count; ++i)
                if (VOK_Player* p = get_player(i))
                    monument->add_sight(p, 1, static_cast<int>(monument->master ? monument->master->line_of_sight : 0), 1);
        return;
    }
    if (type == game_monument_race) {
        // Everyone takes stance 0 to everyone else, the stance update_teams counts as allied.
        // Allied victory is off and teams_locked is set, so update_teams will not turn that into
        // teams.
        for (int i = 1; i < count; ++i) {
            VOK_Player* p = get_player(i);
            if (!p) continue;
            game_services().set_team(i - 1, 1);
            for (int t : {72, 117, 155, 195, 487, 488})
                disable_type(p, t);
            for (int j = 0; j < count; ++j)
                if (j != i) p->set_diplomacy_stance(j, 0);
            p->set_allied_victory(0);
        }
        teams_locked = 1;
        victory_mode = 0;
        return;
    }
    // Defend the monument.
    victory_mode = 0;
    int defender = 1;
    VOK_Player* first = get_player(1);
    for (int i = 2; i < count; ++i)
        if (VOK_Player* p = get_player(i); p && first && p->get_color_index() < first->get_color_index()) defender = i;
    VOK_Player* d = get_player(defender);
    // Without a defender or a map nothing more is set up, and ages and attributes stay as they
    // were.
    if (!d || !map) return;
    // Records for all players are gathered first and placed together by run() near the end.
    VOK_Random_Map_Object_Module module(map.get(), nullptr, this, nullptr, false);
    // Only a building at state 1 or 2 serves. Without one the defender gets no extra objects and
    // no monument.
    VOK_Static_Object* home = first_of_type(d, 109, 1, 2);
    if (home) {
        module.add_object_record(117, 1, static_cast<int>(home->x), static_cast<int>(home->y), 20, 28, defender, 0);
        module.add_object_record(109, 1, static_cast<int>(home->x), static_cast<int>(home->y), 6, 10, defender, 0);
        module.add_object_record(83, 7, static_cast<int>(home->x), static_cast<int>(home->y), 3, 7, defender, 0);
    }
    advance_age(d, 39);
    // These are not the stocks themselves: give_starting_resources adds them to its own amounts.
    // With setting 1, the 700 of attribute 91 and its 200 make 900 food.
    d->set_attribute(91, 700.0f);
    d->set_attribute(92, 700.0f);
    d->set_attribute(93, 700.0f);
    d->set_attribute(94, 800.0f);
    for (int i = 1; i < count; ++i) {
        VOK_Player* p = get_player(i);
        if (!p || i == defender) continue;
        advance_age(p, 39);
        // The others can never make type 276 themselves, while the defender loses it only after
        // his own has been made.
        disable_type(p, 276);
        VOK_Static_Object* building = first_of_type(p, 109, 1, 2);
        if (p->is_ally(defender)) {
            p->set_attribute(91, 400.0f);
            p->set_attribute(92, 400.0f);
            p->set_attribute(93, 400.0f);
            p->set_attribute(94, 500.0f);
            if (building) {
                module.add_object_record(117, 1, static_cast<int>(building->x), static_cast<int>(building->y), 15, 20, i, 0);
                module.add_object_record(83, 7, static_cast<int>(building->x), static_cast<int>(building->y), 3, 7, i, 0);
            }
        } else {
            // Players not allied to the defender get the largest food and nova extras, 1000 and
            // 1100, and the smallest for metal.
            p->set_attribute(91, 1000.0f);
            p->set_attribute(92, 700.0f);
            p->set_attribute(93, 400.0f);
            p->set_attribute(94, 1100.0f);
            if (building) {
                module.add_object_record(117, 1, static_cast<int>(building->x), static_cast<int>(building->y), 15, 20, i, 0);
                module.add_object_record(82, 1, static_cast<int>(building->x), static_cast<int>(building->y), 3, 12, i, 0);
                module.add_object_record(83, 7, static_cast<int>(building->x), static_cast<int>(building->y), 3, 7, i, 0);
            }
        }
    }
    // Comes before the main building is killed, so the records are placed while it still stands.
    module.run();
    if (home) {
        // The position is copied first, because home is not to be read after kill().
        const float x = home->x, y = home->y, z = home->z;
        home->kill();
        d->make_object(276, x, y, z);
        disable_type(d, 276);
    }
}

// Outside scenarios and campaigns the chosen victory type decides. Inside them it does so only
// when it is not 0; otherwise the scenario's own mode applies.
void MORAK_World::set_victory_settings(bool scenario_game, bool campaign_game) {
    MORAK_Scenario* s = game_scenario();
    const int count = player_count();
    if (!scenario_game && !campaign_game ? true : game_victory_type != 0) {
        if (s) s->clear_victory_settings(0);
        const int value = game_victory_value;
        // Types 2 to 6 hand a goal to the scenario and leave victory_mode at the 4 given by
        // set_up_game.
        switch (game_victory_type) {
        case 0:
        case 9:
        case 11:
            victory_mode = 0;
            if (s) s->clear_victory_settings(1);
            break;
        case 1:
            victory_mode = 1;
            if (s) s->clear_victory_settings(1);
            break;
        case 2:
            if (s) s->set_victory_value(3, value);
            break;
        case 3:
            if (s) s->set_victory_value(0, value);
            break;
        case 4:
            if (s) s->set_victory_value(1, value);
            break;
        case 5:
            if (s) s->set_victory_value(2, value);
            break;
        case 6:
            if (s) s->set_victory_value(4, value);
            break;
        case 7:
            victory_mode = 2;
            if (s) s->clear_victory_settings(1);
            break;
        case 8:
            victory_mode = 3;
            if (s) s->clear_victory_settings(1);
            break;
        default: break;
        }
        // Has to follow the switch, which stores the values it applies.
        if (s) s->apply_victory_settings(0);
        if (game_victory_type == 7) set_time_limit(static_cast<float>(value));
        if (game_victory_type == 8)
            for (int i = 1; i < count; ++i)
                if (VOK_Player* p = get_player(i); p && p->victory)
                    p->victory->add_points_condition(1, value, 0);
        return;
    }
    const int mode = s ? s->get_victory_mode() : 0;
    // The scenario numbers its modes differently: its 2 is the score, victory_mode 3, and its 3 is
    // the time, victory_mode 2. Limit 1 holds the points and limit 0 the time.
    switch (mode) {
    case 0: victory_mode = 0; break;
    case 1: victory_mode = 1; break;
    case 2:
        victory_mode = 3;
        for (int i = 1; i < count; ++i)
            if (VOK_Player* p = get_player(i); p && p->victory)
                p->victory->add_points_condition(1, s ? s->get_victory_limit(1) : 0, 0);
        break;
    case 3:
        victory_mode = 2;
        set_time_limit(static_cast<float>(s ? s->get_victory_limit(0) : 0));
        break;
    default: break;
    }
}

// Gives each player the effect of his own civilization, then the team effects of his own side. An
// effect id below 0 means there is none.
void MORAK_World::apply_bonuses() {
    if (!effects) return;
    const bool team_bonus = !game_services().get_no_team_bonus();
    const int count = player_count();
    for (int i = 1; i < count; ++i) {
        VOK_Player* p = get_player(i);
        if (!p) continue;
        const VOK_Civilization* own = get_civilization(p->civilization_index);
        if (own && own->effect_id >= 0) effects->apply(own->effect_id, p);
        if (!team_bonus) continue;
        // Each civilization played by the player or an ally gives its team bonus once.
        std::vector<bool> given(static_cast<size_t>(civilization_count()), false);
        for (int j = 1; j < count; ++j) {
            VOK_Player* q = get_player(j);
            // The player himself is let in by number, not by is_ally, so his own team bonus does
            // not depend on his stance to himself.
            if (!q || (j != i && !p->is_ally(j))) continue;
            const int c = q->civilization_index;
            // Civilization 0 gives no team bonus. With allies of civilizations 4, 4 and 7, each of
            // them gets the bonus of 4 once and that of 7 once.
            if (c < 1 || c >= civilization_count() || given[static_cast<size_t>(c)]) continue;
            given[static_cast<size_t>(c)] = true;
            const VOK_Civilization* civ = get_civilization(c);
            if (civ && civ->team_effect_id >= 0) effects->apply(civ->team_effect_id, p);
        }
    }
}

// Attributes 91 to 94 are extras on top of the setting's amounts. Except in the scenario branch
// the stocks are overwritten, not added to.
void MORAK_World::give_starting_resources(bool scenario_game, bool campaign_game) {
    MORAK_Game_Services& g = game_services();
    const int count = player_count();
    const bool multiplayer = (comm && comm->is_multiplayer()) || get_services().is_multiplayer();
    const int setting = g.get_starting_resources();
    const int type = g.get_game_type();
    for (int i = 1; i < count; ++i) {
        VOK_Player* p = get_player(i);
        if (!p) continue;
        // Mind the crossing: 93 goes to metal, attribute 2, and 94 to nova, attribute 3.
        const float a91 = attribute(p, 91), a92 = attribute(p, 92), a93 = attribute(p, 93), a94 = attribute(p, 94);
        auto give = [p](float food, float carbon, float nova, float metal) {
            p->set_attribute(0, food);
            p->set_attribute(1, carbon);
            p->set_attribute(3, nova);
            p->set_attribute(2, metal);
        };
        if (setting == 0 && (scenario_game || campaign_game)) {
            // In a scenario with setting 0 the stocks stay as the scenario gave them; the extras
            // come on top only in multiplayer, or for computer players at difficulty 0.
            const bool add = multiplayer || (g.get_difficulty() == 0 && p->is_computer_player());
            if (add) {
                p->add_attribute(0, a91);
                p->add_attribute(1, a92);
                p->add_attribute(3, a94);
                p->add_attribute(2, a93);
            }
        } else if (setting == 2) {
            give(a91 + 500.0f, a92 + 500.0f, a94 + 300.0f, a93 + 450.0f);
        } else if (setting == 3) {
            give(a91 + 1000.0f, a92 + 1000.0f, a94 + 700.0f, a93 + 850.0f);
        } else {
            // 0 outside scenarios, 1, and any value outside the table: low.
            give(a91 + 200.0f, a92 + 200.0f, a94 + 100.0f, a93 + 250.0f);
        }
        // On this map type carbon is raised to at least 475, so a low start of 200 becomes 475,
        // and metal gains 100.
        if (g.get_map_type() == 37) {
            if (attribute(p, 1) < 475.0f) p->set_attribute(1, 475.0f);
            p->add_attribute(2, 100.0f);
        }
        // These two game types come last and overwrite all four stocks, whatever the setting and
        // the map type gave.
        if (type == game_death_match) give(a91 + 20000.0f, a92 + 20000.0f, a94 + 10000.0f, a93 + 5000.0f);
        if (type == game_terminate_commander) give(a91 + 500.0f, a92 + 500.0f, a94, a93 + 150.0f);
    }
}

// get_player_score_value reads entries 31 and 80, so those two ids must stay in the table.
void MORAK_World::register_score_entries(VOK_Player* p) {
    VOK_Victory_Conditions* v = p ? p->victory.get() : nullptr;
    if (!v) return;
    // A scenario's players come with the entries of the game that wrote it: the game's own replace them.
    v->entries.clear();
    struct Entry {
        // ids is how many entries a row makes: the row with id 49, ids 8 and attribute 69 gives
        // ids 49 to 56 on attributes 69 to 76.
        uint8_t kind, category, id, ids;
        // second is read for kind 7 alone; the other rows hold -1.
        int16_t attribute, second;
        int32_t factor, flag;
    };
    // kind 0 plain, 7 difference (with the second attribute), 3 record, 4 peak; ranges register one
    // entry per value, id and attribute rising together.
    static const Entry table[] = {
        {0, 0, 31, 1, 170, -1, 5, 1},  {0, 0, 0, 1, 20, -1, 1, 0},    {0, 0, 88, 1, 154, -1, 1, 0},
        {0, 0, 49, 8, 69, -1, 1, 0},   {0, 0, 80, 1, 172, -1, 1, 0},  {0, 0, 1, 1, 43, -1, 1, 0},
        {0, 0, 89, 1, 155, -1, 1, 0},  {0, 0, 64, 8, 118, -1, 1, 0},  {3, 0, 3, 1, 40, -1, 1, 0},
        {0, 0, 10, 1, 41, -1, 1, 0},   {0, 1, 24, 1, 0, -1, 10, 1},   {0, 1, 25, 1, 1, -1, 10, 1},
        {0, 1, 26, 1, 2, -1, 10, 1},   {0, 1, 4, 1, 3, -1, 10, 1},    {0, 1, 84, 4, 166, -1, 1, 0},
        {0, 1, 28, 1, 101, -1, 1, 0},  {0, 1, 29, 1, 98, -1, 5, 1},   {7, 1, 9, 1, 175, 171, 10, 1},
        {0, 1, 91, 1, 53, -1, 1, 0},   {0, 1, 33, 8, 102, -1, 1, 0},  {0, 1, 32, 1, 171, -1, 1, 0},
        {3, 5, 6, 1, 37, -1, 1, 0},    {4, 5, 5, 1, 37, -1, 1, 0},    {0, 5, 13, 1, 7, -1, 1, 0},
        {0, 5, 81, 1, 173, -1, 1, 0},  {0, 5, 83, 1, 174, -1, 1, 0},  {0, 5, 27, 1, 100, -1, 1, 0},
        {0, 5, 22, 1, 45, -1, 1, 0},   {0, 5, 123, 1, 184, -1, 5, 1}, {0, 3, 30, 1, 99, -1, 5, 1},
        {0, 3, 17, 1, 21, -1, 1, 0},   {0, 3, 7, 1, 22, -1, 1, 10},
    };
    for (const Entry& e : table)
        for (int k = 0; k < e.ids; ++k) {
            const uint8_t id = static_cast<uint8_t>(e.id + k);
            const int32_t a = e.attribute + k;
            switch (e.kind) {
            case 7: v->add_difference_entry(e.category, id, a, e.second, e.factor, e.flag); break;
            case 3: v->add_record_entry(e.category, id, a, e.factor, e.flag); break;
            case 4: v->add_peak_entry(e.category, id, a, e.factor, e.flag); break;
            default: v->add_point_entry(e.category, id, a, e.factor, e.flag); break;
            }
        }
}

// The engine's result is returned as it came, after the game's own values have been set.
int MORAK_World::new_blank_map_game(const VOK_World_Settings& settings, uint32_t seed) {
    trigger_system.reset();
    const int ok = VOK_Game_World::new_blank_map_game(settings, seed);
    VOK_Sim_Scope scope(sim_context());
    cheats_enabled = game_services().get_cheats_enabled() ? 1 : 0;
    ensure_trigger_system();
    // This path does not go through reset_game_members, so countdowns and warnings of an earlier
    // game are cleared here.
    kaldrite_bonus_given = kaldrite_500_warned = kaldrite_1000_warned = kaldrite_countdown_running = 0;
    monument_500_warned = monument_1000_warned = 0;
    monument_time_left = 5500.0f;
    const int cap = game_services().get_population_cap();
    for (int i = 1; i < player_count(); ++i) {
        VOK_Player* p = get_player(i);
        if (!p) continue;
        p->set_attribute(0, 200.0f);
        p->set_attribute(1, 200.0f);
        p->set_attribute(3, 100.0f);
        p->set_attribute(2, 100.0f);
        // Only a value below 25 is replaced by the cap; 25 or more is kept.
        if (attribute(p, 32) < 25.0f) p->set_attribute(32, static_cast<float>(cap));
    }
    return ok;
}

// Entry 8 of the scenario's player data stands for player 0. A negative starting age there means
// that nothing is changed.
void MORAK_World::apply_scenario_gaia_civilization() {
    MORAK_Scenario* s = game_scenario();
    VOK_Player* gaia = get_player(0);
    if (!s || !gaia) return;
    const int age = s->get_starting_age(8);
    if (age < 0) return;
    const int civ = s->get_player_civilization(8);
    VOK_Civilization* c = get_civilization(civ);
    // The number is stored in a byte, so anything above 255 is refused before the cast.
    if (!c || civ < 0 || civ > 255) return;
    gaia->civilization_index = static_cast<uint8_t>(civ);
    const int n = static_cast<int>(c->master_type_count());
    for (int t = 0; t < n; ++t) {
        const VOK_Master_Static_Object* model = c->get_master_type(t);
        // A type the civilization lacks leaves player 0's own in place.
        if (!model) continue;
        if (static_cast<size_t>(t) >= gaia->master_types.size()) gaia->master_types.resize(static_cast<size_t>(t) + 1);
        auto& slot = gaia->master_types[static_cast<size_t>(t)];
        // Objects point at the old type, so they are moved to the copy while the old one still
        // exists. Filling the slot first would free it and leave them pointing at nothing. Moving
        // the copy into the slot does not change its address.
        auto copy = model->duplicate();
        if (slot && gaia->objects)
            for (VOK_Static_Object* o : gaia->objects->entries)
                if (o && o->master == slot.get()) o->change_master(copy.get());
        slot = std::move(copy);
    }
    // Ages 1 to 4 use the same research as starting levels 3 to 6 in set_up_game; age 0 completes
    // none.
    const int code = age == 1 ? 60 : age == 2 ? 61 : age == 3 ? 63 : age == 4 ? 39 : -1;
    if (code >= 0) advance_age(gaia, code);
}
