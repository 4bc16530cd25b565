#include "tools/scenario_content.h"

#include "Engine/data/master_static_object.h"
#include "Engine/world/campaign_file.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario.h"
#include "Engine/world/world_settings.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_world.h"
#include "Platform/paths.h"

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
        for (uint8_t code : {10, 20, 30, 40, 50, 60, 70, 80}) {
            for (size_t t = 0; t < p->master_types.size(); ++t) {
                const VOK_Master_Static_Object* m = p->master_types[t].get();
                if (!m || m->type_code != code) continue;
                if (p->make_object(static_cast<int>(t), x, 6.5f * static_cast<float>(pn), 0.0f)) {
                    ++placed;
                    if (first_type < 0) first_type = static_cast<int32_t>(t);
                    x += 4.0f;
                }
                break;
            }
        }
    }
    if (placed == 0) {
        errors.push_back("sample scenarios: the data file has no master type to place");
        return false;
    }
    VOK_Scenario& s = *world.scenario;
    s.set_text("Hold the ford until help comes.", 0);
    s.set_description("A small river crossing.");
    s.set_player_name(0, "Edda");
    s.set_player_name(1, "Rurik");
    s.set_player_active(0, 1);
    s.set_player_active(1, 1);
    s.set_player_value_a(0, 1);
    s.set_player_type(1, 2);
    s.set_ai_file_name(1, 2, "ford");
    const std::string script = "(defrule (true) => (disable-self))\n";
    s.set_ai_file_contents(1, 2, std::vector<uint8_t>(script.begin(), script.end()));
    VOK_Scenario_Event e;
    e.time = 30.0f;
    e.type = 1;
    e.type_index = static_cast<int16_t>(first_type);
    e.player = 1;
    e.x = 12.5f;
    e.y = 12.5f;
    s.events.events.push_back(e);
    bool ok = world.save_scenario("ford.sc1") == 1;
    s.set_text("Take the bridge.", 0);
    s.set_description("The crossing further up.");
    s.events.events.clear();
    ok = ok && world.save_scenario("bridge.sc1") == 1;
    const char* files[] = {"ford.sc1", "bridge.sc1"};
    const char* names[] = {"ford", "bridge"};
    ok = ok && VOK_Campaign_File::create((game_dir + "/campaign/river.cp1").c_str(), "River", 2, files, names,
                                         world.scenario_folder) == 1;
    if (!ok) errors.push_back("sample scenarios: cannot write the scenarios or the campaign");
    return ok;
}
