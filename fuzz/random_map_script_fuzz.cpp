// Reads arbitrary bytes as a random map script with includes from a small in-memory folder (the
// input's NUL bytes separate "main.rms", "a.rms", "b.rms", ...; the first byte picks the players,
// the map type and the first two players' start positions), then completes the
// blocks (teams, land placement, connection points) and runs every stage on a 32 x 32 map for a
// world of bare players (no master types: the object stage places nothing, but reads its records).
#include "Engine/foundation/random.h"
#include "Engine/foundation/sim_context.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/randommap/random_map_script.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

struct Fuzz_Module : VOK_Random_Map_Script_Module {
    std::map<std::string, std::string> files;
    Fuzz_Module() : VOK_Random_Map_Script_Module("main.rms", -1) {}
    bool read_script_file(const std::string& name, bool, std::string& text) override {
        auto it = files.find(name);
        if (it == files.end()) return false;
        text = it->second;
        return true;
    }
    bool read_script_resource(int number, std::string& text) override {
        return read_script_file(number == base_definitions ? "base.def" : "res.rms", false, text);
    }
    std::string language_text(int) const override { return {}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 64 * 1024) return 0;
    VOK_Sim_Context context;
    VOK_Sim_Scope scope(&context);
    VOK_Random::set_state(data[0]);
    VOK_Map map;
    map.terrain_count = 40; // a table shorter than the numbers a script may name
    for (int t = 0; t < map.terrain_count; ++t)
        map.terrains[t].enabled = 1;
    map.new_map(32, 32);
    auto m = std::make_unique<Fuzz_Module>();
    m->setup.player_count = 1 + data[0] % 9;
    m->setup.map_type = data[0] & 0x80 ? VOK_Random_Map_Setup::custom_map_type : 9;
    m->setup.ally[1][2] = m->setup.ally[2][1] = 1;
    // Start positions may lie off the map.
    m->setup.start_x[1] = data[0] % 48 - 8, m->setup.start_y[1] = data[0] / 5 - 8;
    m->setup.start_x[2] = 31 - data[0] % 40, m->setup.start_y[2] = data[0] % 33;
    VOK_Game_World world;
    for (int p = 0; p < m->setup.player_count; ++p)
        world.players.push_back(std::make_unique<VOK_Player>(&world, p, 1));
    m->world = &world;
    static const char* const names[] = {"main.rms", "a.rms", "b.rms", "c.rms", "base.def", "res.rms"};
    size_t start = 1, file = 0;
    for (size_t i = 1; i <= size && file < 6; ++i)
        if (i == size || data[i] == 0) {
            m->files[names[file++]] = std::string(reinterpret_cast<const char*>(data + start), i - start);
            start = i + 1;
        }
    m->set_map(&map);
    m->reset_parameters();
    m->register_commands();
    m->load_resource_script(-1, "main.rms");
    if (m->remark_depth != 0 || m->file_depth != -1 || m->land_block.land_count > 99 ||
        m->terrain_block.record_count > 99 || m->elevation_block.record_count > 99 ||
        m->connection_block.record_count > 99 || m->object_block.record_count > 99)
        std::abort();
    m->post_pass();
    for (int i = 0; i < m->connection_block.record_count; ++i)
        if (m->connection_block.records[i].point_count > 99) std::abort();
    if (m->connection_block.record_count > 99 || m->terrain_block.avoid_count > 99 ||
        m->elevation_block.avoid_count > 99 || m->cliff_block.avoid_count > 99)
        std::abort();
    m->run_stages();
    for (const VOK_Tile& t : map.tiles)
        if (t.terrain >= map.terrain_count && t.terrain != 0) std::abort();
    return 0;
}
