/*
 * Builds one small two-player world in memory and saves it twice under different texts, then packs
 * both saved files into a campaign. The entry function loads the data file, starts a game, places
 * objects, fills the scenario record, and calls the trigger helper just before the first save. The
 * second scenario reuses the same world after its texts, events and triggers have been replaced or
 * cleared, so whatever is not reset there carries over. The steps depend on order: the game must
 * exist before the scenario record is touched, and both scenario files must be written before the
 * campaign is made from them.
 */
#include "tools/scenario_content.h"

#include "Engine/data/master_static_object.h"
#include "Engine/world/campaign_file.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario.h"
#include "Engine/world/world_settings.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_world.h"
#include "Platform/paths.h"

namespace {

// The ford's story: a briefing with its own horn, two objectives, riders who come after a minute, a
// victory after two minutes and a defeat when the player has nobody left.
void add_ford_triggers(MORAK_World& world) {
    using E = MORAK_Trigger_Effect;
    using C = MORAK_Trigger_Condition;
    MORAK_Trigger_System& triggers = world.ensure_trigger_system();
    // The first unit type of player 1's table, the riders of the reinforcement.
    int unit_type = -1;
    // The lookup stops at the first match and keeps its index in the table, which is what the
    // object_type parameter below is given. It stays -1 if player 1 is absent or has no type of
    // code 70.
    if (const VOK_Player* p = world.get_player(1))
        for (size_t t = 0; t < p->master_types.size() && unit_type < 0; ++t)
            if (p->master_types[t] && p->master_types[t]->type_code == 70) unit_type = static_cast<int>(t);

    // The only one of the four triggers given no condition; the others wait on a timer or a count.
    MORAK_Trigger* briefing = triggers.add_trigger();
    briefing->set_name("Briefing");
    MORAK_Trigger_Effect* show = briefing->add_effect();
    show->set_type(20);
    show->set_text("Rurik's riders are on their way. Hold the ford until they come.", -1);
    show->set_sound("ford_horn", -1);
    show->set_parameter(E::display_time, 12);
    show->set_parameter(E::instruction_panel, 0);

    MORAK_Trigger* hold = triggers.add_trigger();
    hold->set_name("Hold the ford");
    hold->set_objective(1);
    hold->objective_order = 0;
    hold->set_description("Hold the ford for two minutes.", -1);
    MORAK_Trigger_Condition* two_minutes = hold->add_condition();
    two_minutes->set_type(10);
    // In seconds, and it has to agree with the two minutes promised in the description above.
    two_minutes->set_parameter(C::timer, 120);
    MORAK_Trigger_Effect* win = hold->add_effect();
    win->set_type(13);
    win->set_parameter(E::source_player, 1);

    MORAK_Trigger* riders = triggers.add_trigger();
    riders->set_name("Reinforcements");
    MORAK_Trigger_Condition* one_minute = riders->add_condition();
    one_minute->set_type(10);
    one_minute->set_parameter(C::timer, 60);
    // Without a unit type no rider effect is added, but the trigger and its message remain.
    for (int k = 0; k < 2 && unit_type >= 0; ++k) {
        MORAK_Trigger_Effect* make = riders->add_effect();
        make->set_type(11);
        make->set_parameter(E::object_type, unit_type);
        make->set_parameter(E::source_player, 1);
        // Both riders get the same spot, the middle of the 24 by 24 map.
        make->set_location(12, 12);
    }
    MORAK_Trigger_Effect* news = riders->add_effect();
    news->set_type(3);
    news->set_parameter(E::source_player, 1);
    news->set_text("The riders have come.", -1);

    MORAK_Trigger* alive = triggers.add_trigger();
    alive->set_name("Defeat");
    alive->set_objective(1);
    alive->objective_order = 1;
    alive->set_description("Keep at least one of your people alive.", -1);
    MORAK_Trigger_Condition* nobody = alive->add_condition();
    nobody->set_type(3);
    nobody->set_parameter(C::amount, 0);
    nobody->set_parameter(C::player, 1);
    MORAK_Trigger_Effect* lose = alive->add_effect();
    // Defeat uses the same effect type as the victory above, with player 2 as its source instead
    // of player 1.
    lose->set_type(13);
    lose->set_parameter(E::source_player, 2);
}

} // namespace

// Failures are appended to errors, and entries already there are kept. The early returns all come
// before the first save, so they leave no new scenario or campaign file behind.
bool write_sample_scenarios(const std::string& game_dir, std::vector<std::string>& errors) {
    MORAK_World world;
    world.civilization_stream_maker = morak_make_civilization_stream;
    world.civilization_text_maker = morak_make_civilization_text;
    if (!world.load_data_file((game_dir + "/data/kolvi_x1.dat").c_str(), nullptr, nullptr)) {
        errors.push_back("sample scenarios: " + world.data_file_error());
        return false;
    }
    plat_create_directories((game_dir + "/scenario").c_str());
    plat_create_directories((game_dir + "/campaign").c_str());
    world.scenario_folder = game_dir + "/scenario/";
    // Built content is the same bytes in every build.
    world.scenario_time_stamp = [] { return int32_t(1000000000); };
    world.seed_setting = 1;
    VOK_World_Settings settings;
    settings.player_count = 2;
    settings.map_width = settings.map_height = 24;
    if (!world.new_game(settings, 1)) {
        errors.push_back("sample scenarios: no new game");
        return false;
    }
    // One object of the first master type of each level the data file has, for each player.
    int placed = 0;
    int32_t first_type = -1;
    for (int pn = 1; pn <= 2; ++pn) {
        VOK_Player* p = world.get_player(pn);
        float x = 3.5f;
        // Player 1's row is at y 6.5 and player 2's at 13.0. Within a row x runs 3.5, 7.5, 11.5
        // and so on, moving only after an object was made, so a level without one leaves no gap.
        for (uint8_t code : {10, 20, 30, 40, 50, 60, 70, 80}) {
            for (size_t t = 0; t < p->master_types.size(); ++t) {
                const VOK_Master_Static_Object* m = p->master_types[t].get();
                if (!m || m->type_code != code) continue;
                if (p->make_object(static_cast<int>(t), x, 6.5f * static_cast<float>(pn), 0.0f)) {
                    ++placed;
                    if (first_type < 0) first_type = static_cast<int32_t>(t);
                    x += 4.0f;
                }
                // Leaves the table after the first type of this level, even when no object could
                // be made from it.
                break;
            }
        }
    }
    // Past this check first_type is a real index, which the timed event below relies on.
    if (placed == 0) {
        errors.push_back("sample scenarios: the data file has no master type to place");
        return false;
    }
    VOK_Scenario& s = *world.scenario;
    s.set_text("Hold the ford until help comes.", 0);
    s.set_text("Keep your soldiers on the near bank: the riders cross where the water is shallow.", 1);
    s.set_text("For three winters the ford has been the only way over the river.", 4);
    s.set_description("A small river crossing.");
    // Scenario slots count from 0 while world players count from 1, so slot 0 is world player 1.
    s.set_player_name(0, "Edda");
    s.set_player_name(1, "Rurik");
    s.set_player_active(0, 1);
    s.set_player_active(1, 1);
    s.set_player_value_a(0, 1);
    s.set_player_type(1, 2);
    s.set_ai_file_name(1, 2, "ford");
    const std::string script = "(defrule (true) => (disable-self))\n";
    // Kind 2 is the rule script; its bytes travel inside the scenario file.
    s.set_ai_file_contents(1, 2, std::vector<uint8_t>(script.begin(), script.end()));
    VOK_Scenario_Event e;
    e.time = 30.0f;
    e.type = 1;
    e.type_index = static_cast<int16_t>(first_type);
    e.player = 1;
    // The centre of tile 12, 12.
    e.x = 12.5f;
    e.y = 12.5f;
    s.events.events.push_back(e);
    add_ford_triggers(world);
    // The name carries no folder, because save_scenario refuses one that does; the file lands in
    // scenario_folder.
    bool ok = world.save_scenario("ford.sc1") == 1;
    s.set_text("Take the bridge.", 0);
    // Null removes the ford's text, which would otherwise be saved with the bridge too.
    s.set_text(nullptr, 1);
    s.set_text(nullptr, 4);
    s.set_description("The crossing further up.");
    s.events.events.clear();
    // A fresh, empty system keeps the ford's triggers out of the second file.
    world.trigger_system = std::make_unique<MORAK_Trigger_System>(&world);
    ok = ok && world.save_scenario("bridge.sc1") == 1;
    const char* files[] = {"ford.sc1", "bridge.sc1"};
    const char* names[] = {"ford", "bridge"};
    // Runs only if both saves succeeded. That matters because create still reports success for a
    // scenario file it cannot find, giving it an entry of size 0.
    ok = ok && VOK_Campaign_File::create((game_dir + "/campaign/river.cp1").c_str(), "River", 2, files, names,
                                         world.scenario_folder) == 1;
    if (!ok) errors.push_back("sample scenarios: cannot write the scenarios or the campaign");
    return ok;
}
