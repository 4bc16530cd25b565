// The game's world update (triggers, the snapshot a command asked for), the computer players'
// script checksum of a new game and the AI log's header.
#include "Engine/comm/comm_handler.h"
#include "Engine/foundation/random.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario.h"
#include "Game/world/morak_world.h"

#include <ctime>
#include <vector>

namespace {

std::string asctime_now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[64] = {};
    // The C library's asctime form, "Www Mmm dd hh:mm:ss yyyy\n".
    std::strftime(buffer, sizeof buffer, "%a %b %e %H:%M:%S %Y\n", &tm);
    return buffer;
}

std::string language(int id) {
    std::string t = VOK_Scenario::language_text(id);
    if (t.size() > 255) t.resize(255);
    return t;
}

} // namespace

uint8_t MORAK_World::update() {
    VOK_Sim_Scope scope(sim_context());
    tick_seconds = 0.0f;
    const uint8_t state = VOK_Game_World::update();
    if (tick_seconds > 0.0f) update_triggers();
    if (command_processor && command_processor->snapshot_pending) {
        const VOK_Command_Log* log = comm ? comm->get_command_log() : nullptr;
        const bool logged = log && (log->is_recording() || log->is_replaying());
        const int taken = take_snapshot();
        if (command_processor) command_processor->snapshot_pending = 0;
        // A recording or replay whose snapshot failed has ended the game.
        if (!taken && logged) return 4;
        return game_state;
    }
    return state;
}

int MORAK_World::take_snapshot() {
    // Every machine passes its world through a save and a load, so that each goes on from what a
    // saved game keeps (the save reseeds the generator with its next value). A recorder appends the
    // saved world to its recording and reloads it from there; a replay loads the recorded one.
    std::vector<uint8_t> bytes;
    MORAK_Game_Services& g = game_services();
    if (g.has_game_screen()) g.set_player_status_line(1);
    VOK_Command_Log* log = comm ? comm->get_command_log() : nullptr;
    int loaded = 0;
    if (log && log->is_recording()) {
        loaded = log->record_snapshot();
        // A recording host keeps the game's speed from its first snapshot on.
        if (comm->is_multiplayer() && comm->get_host_number() == comm->get_my_player_number())
            comm->enable_speed_adjust(0);
    } else if (log && log->is_replaying()) {
        VOK_Random::set_state(static_cast<uint32_t>(VOK_Random::next()));
        loaded = log->load_snapshot(0);
    } else {
        const int saved = save_game_memory(&bytes);
        loaded = saved && load_game_memory(bytes.data(), bytes.size());
    }
    if (g.has_game_screen()) {
        g.set_player_status_line(0);
        g.refresh_window();
    }
    return loaded;
}

void MORAK_World::install_ai_files() {
    // The scripts a scenario carried, folded into the checksum every machine compares in a network
    // game with a computer player: the exclusive-or of each content's whole little-endian words.
    bool computer = false;
    for (int i = 1; i < player_count(); ++i)
        if (const VOK_Player* p = get_player(i); p && p->is_computer_player()) computer = true;
    const bool multiplayer = (comm && comm->is_multiplayer()) || get_services().is_multiplayer();
    if (multiplayer && computer)
        for (const Ai_Script_File& f : scenario_ai_files) {
            uint32_t x = 0;
            for (size_t k = 0; k + 4 <= f.content.size(); k += 4)
                x ^= static_cast<uint32_t>(f.content[k]) | static_cast<uint32_t>(f.content[k + 1]) << 8 |
                     static_cast<uint32_t>(f.content[k + 2]) << 16 | static_cast<uint32_t>(f.content[k + 3]) << 24;
            script_checksum = static_cast<int32_t>(static_cast<uint32_t>(script_checksum) ^ x);
        }
}

void MORAK_World::write_ai_log_header(std::FILE* log, int flag) {
    if (!log || flag != 1) return;
    MORAK_Game_Services& g = game_services();
    std::fprintf(log, "\n\n\n*****************************************************\n");
    std::fprintf(log, "AI Log file for Game Started %s", (local_time_text ? local_time_text() : asctime_now()).c_str());
    std::fprintf(log, "Number Players:          %d\n", player_count() > 0 ? player_count() - 1 : 0);
    if (!scenario_file_name.empty()) {
        std::fprintf(log, "Scenario:                %s\n", scenario_file_name.c_str());
        return;
    }
    const int size = g.get_map_size();
    std::fprintf(log, "Map Size:                %s\n", language(10611 + size).c_str());
    std::fprintf(log, "Map Type:                %s\n", language(10602 + g.get_map_type()).c_str());
    std::fprintf(log, "Victory Condition:       %s\n", language(10406 + game_victory_type).c_str());
}
