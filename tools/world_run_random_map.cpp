/*
 * Turns the random-map options into a generated map and prints checksums by which two runs can be
 * compared. parse and set_setup check and store numbers; install copies them into a hooks object
 * which the game map queries, so an option set after install does not reach the map. generate then
 * launches the script on the world's settings. The order is options, install, generate, print:
 * generate returns 0 without an installed map, and print reads the map directly.
 */
#include "tools/world_run_random_map.h"

#include "Engine/foundation/crc32.h"
#include "Engine/map/map_seed.h"
#include "Engine/map/map_tile.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario.h"
#include "Engine/world/world_settings.h"
#include "Game/world/morak_map.h"
#include "tools/data_world.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

struct Map_Type_Hooks : MORAK_Game_Services {
    int map_type = 0, map_size = 0, team_placement = 1, game_type = 0, resources = 0;
    int get_map_type() const override { return map_type; }
    int get_map_size() const override { return map_size; }
    int get_team_placement_flag() const override { return team_placement; }
    int get_game_type() const override { return game_type; }
    int get_starting_resources() const override { return resources; }
};

// Feeds the word low byte first by shifting, so the checksum does not depend on the machine's byte
// order: 0x01020304 goes in as 04 03 02 01.
void crc_word(uint32_t v, uint32_t* crc) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    crc32_update(b, 4, crc);
}

// Copies the raw bits, so the checksum tells apart values that compare equal, such as 0.0 and
// -0.0, and the smallest drift in a position shows.
uint32_t float_bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

} // namespace

// Constructor and destructor are defined here because the header only forward-declares
// MORAK_Game_Services, which the unique_ptr member must see complete to delete.
World_Run_Random_Map::World_Run_Random_Map() = default;
World_Run_Random_Map::~World_Run_Random_Map() = default;

bool World_Run_Random_Map::parse(const std::string& value, std::string& error) {
    char* end = nullptr;
    const long v = std::strtol(value.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "12x" leaves end at 'x' and is
    // refused. The range test comes before the cast to int, and map_type keeps its old value on
    // failure.
    if (value.empty() || *end || v < 0 || v > INT_MAX ||
        !MORAK_Map::builtin_script(int(v), nullptr, nullptr)) {
        error = "--random-map needs a map type with a built-in script";
        return false;
    }
    map_type = int(v);
    return true;
}

// A name that matches none of the tests ends up in game_type, so the caller must pass just the
// setup options the header lists.
bool World_Run_Random_Map::set_setup(const std::string& option, const std::string& value, std::string& error) {
    if (option == "--teams-together") {
        team_placement = 0;
        return true;
    }
    char* end = nullptr;
    const long v = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end || v < 0 || v > 1000) {
        error = option + " needs a number from 0 to 1000";
        return false;
    }
    (option == "--map-size" ? map_size : option == "--resources" ? resources : game_type) = int(v);
    return true;
}

bool World_Run_Random_Map::install(VOK_Game_World& world, std::string& error) {
    if (!use_game_map(world, &map, error)) return false;
    auto h = std::make_unique<Map_Type_Hooks>();
    h->map_type = map_type;
    h->map_size = map_size;
    h->team_placement = team_placement;
    h->game_type = game_type;
    h->resources = resources;
    hooks = std::move(h);
    // The map gets a plain pointer while hooks keeps ownership, so this object must live as long
    // as the map may query it.
    map->set_game_hooks(hooks.get());
    return true;
}

int World_Run_Random_Map::generate(VOK_Game_World& world, const VOK_World_Settings& settings) {
    world.assign_player_colors_from_settings(settings);
    // The world's own record (the game's, with its victory and diplomacy block), as a loaded game
    // makes it: a plain one would be saved short and the loaded game would play on differently.
    world.scenario = world.create_scenario();
    // The generator's seed is drawn from the game's, which the new game has just seeded.
    vok_map_seed.map_seed = -1;
    return map && map->generate_script_map(settings.map_width, settings.map_height, "", 0, 0) ? 1 : 0;
}

// Terrain, elevation and objects have separate checksums, so a difference between two runs shows
// which part diverged.
void World_Run_Random_Map::print(const VOK_Game_World& world, std::FILE* out) const {
    uint32_t terrain = 0, elevation = 0, objects = 0;
    for (const VOK_Tile& t : map->tiles) {
        crc32_update(&t.terrain, 1, &terrain);
        crc32_update(&t.elevation, 1, &elevation);
    }
    int count = 0;
    for (int pn = 0; pn < world.player_count(); ++pn) {
        const VOK_Player* p = world.get_player(pn);
        if (!p) continue;
        // The checksum depends on order: active objects come before dormant ones, player by player
        // from 0. Changing the order changes the printed value for an identical world.
        for (const VOK_Object_List* list : {p->objects.get(), p->dormant_objects.get()})
            for (int32_t i = 0; list && i < list->count(); ++i) {
                const VOK_Static_Object* o = list->get(i);
                crc_word(uint32_t(o->get_master_id()), &objects);
                crc_word(uint32_t(pn), &objects);
                crc_word(float_bits(o->x), &objects);
                crc_word(float_bits(o->y), &objects);
                ++count;
            }
    }
    std::fprintf(out, "random map %d %s %d %d terrain %08x elevation %08x objects %d %08x\n", map_type,
                 map->launched_script.c_str(), map->width, map->height, terrain, elevation, count, objects);
}
