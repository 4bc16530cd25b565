// Game options record, its exchange and the engine accessors; the seat table and countdowns.
#include <cstdio>
#include <cstring>

#include "Engine/comm/comm_handler.h"
#include "Engine/game/base_game.h"
#include "Engine/map/path_finder.h"
#include "Engine/world/game_world.h"

namespace {
// Guards the per-slot accessors below. A slot outside the table makes a setter do nothing and a
// getter return its fixed fallback.
bool valid_slot(int slot) {
    return slot >= 0 && slot < VOK_Base_Game::seat_count;
}
} // namespace

// Sends a filled copy, so the scenario byte worked out for the others does not change this game's
// own options.
void VOK_Base_Game::send_options() {
    if (!comm_handler) return;
    VOK_Game_Options record;
    fill_options_record(&record);
    const std::vector<uint8_t> bytes = record.to_bytes();
    comm_handler->set_shared_data(bytes.data(), static_cast<int>(bytes.size()));
}

void VOK_Base_Game::receive_options() {
    if (!comm_handler) return;
    int length = 0;
    const uint8_t* data = comm_handler->get_shared_data(&length);
    VOK_Game_Options record;
    // Only a block of exactly the record's size is an options record.
    if (record.from_bytes(data, length)) apply_options_record(record);
}

void VOK_Base_Game::fill_options_record(VOK_Game_Options* record) {
    *record = options;
    // The scenario byte comes from the (possibly overridden) question, so the game layer's answer
    // travels.
    record->scenario_game = static_cast<uint8_t>(is_scenario_game() ? 1 : 0);
}

// Copies field by field because not everything received may be taken over: the scenario byte is
// left alone, debug is cleared, and the single-player flag is derived from the multiplayer one. A
// record with both flags set therefore ends up as multiplayer.
void VOK_Base_Game::apply_options_record(const VOK_Game_Options& r) {
    options.options_value = r.options_value;
    std::memcpy(options.game_name, r.game_name, sizeof options.game_name);
    // The name arrives as raw bytes and may fill the whole array, so the terminator is forced.
    options.game_name[sizeof options.game_name - 1] = 0;
    options.multiplayer = r.multiplayer;
    options.single_player = r.multiplayer ? 0 : 1;
    options.map_width = r.map_width;
    options.map_height = r.map_height;
    options.map_third = r.map_third;
    options.cheats_allowed = r.cheats_allowed;
    options.option_a = r.option_a;
    options.record_game = r.record_game;
    options.fog_of_war = r.fog_of_war;
    options.option_b = r.option_b;
    options.player_count = r.player_count;
    options.difficulty = r.difficulty;
    options.mp_path_finding = r.mp_path_finding;
    options.restored_game = r.restored_game;
    options.mp_game_speed = r.mp_game_speed;
    options.speed_locked = r.speed_locked ? 1 : 0;
    options.teams_locked = r.teams_locked ? 1 : 0;
    std::memcpy(options.player_versions, r.player_versions, sizeof options.player_versions);
    std::memcpy(options.teams, r.teams, sizeof options.teams);
    options.debug = 0;
}

// Cuts a long name to the array less its terminator; null gives an empty name.
void VOK_Base_Game::set_game_name(const char* name) {
    std::snprintf(options.game_name, sizeof options.game_name, "%s", name ? name : "");
}

// The two flags are kept opposite here and in set_multiplayer, so a caller needs just one of the
// setters.
void VOK_Base_Game::set_single_player(int flag) {
    options.single_player = flag ? 1 : 0;
    options.multiplayer = flag ? 0 : 1;
}

void VOK_Base_Game::set_path_finding_budget(int level) {
    if (world) world->path_finder().set_budget_level(level);
}

void VOK_Base_Game::set_multiplayer(int flag) {
    options.multiplayer = flag ? 1 : 0;
    options.single_player = flag ? 0 : 1;
}

// Each value is kept in one byte, so callers must stay within 0 to 255.
void VOK_Base_Game::set_map_dimensions(int width, int height, int third) {
    options.map_width = static_cast<uint8_t>(width);
    options.map_height = static_cast<uint8_t>(height);
    options.map_third = static_cast<uint8_t>(third);
}

// The version code sits in the upper seven bits of the byte: 5 gives 2. The lowest bit is a
// separate flag.
int VOK_Base_Game::get_player_version(int slot) const {
    return valid_slot(slot) ? options.player_versions[slot] >> 1 : 0;
}

void VOK_Base_Game::set_player_version(int slot, int version) {
    if (!valid_slot(slot)) return;
    uint8_t& b = options.player_versions[slot];
    // Keeps the flag bit while replacing the code: byte 1 with version 2 becomes 1 | 4 = 5.
    b = static_cast<uint8_t>((b & 1) | (version << 1));
}

// Overwrites the whole byte, version code included, unlike set_player_version.
void VOK_Base_Game::set_player_flags(int slot, uint8_t flags) {
    if (valid_slot(slot)) options.player_versions[slot] = flags;
}

const char* VOK_Base_Game::get_player_version_text(int slot) const {
    int code = get_player_version(slot);
    // Code 0, which an unset version or a bad slot gives, is shown as code 2, "1.1".
    if (code == 0) code = 2;
    return code == 1 ? "1.0" : code == 2 ? "1.1" : "1.X";
}

int VOK_Base_Game::get_player_team(int slot) const {
    return valid_slot(slot) ? options.teams[slot] : 1;
}

void VOK_Base_Game::set_player_team(int slot, int team) {
    if (valid_slot(slot)) options.teams[slot] = static_cast<uint8_t>(team);
}

char* VOK_Base_Game::get_extra_text() {
    // The buffer is shared by all callers and holds just a terminator. It is cleared on each call
    // in case someone wrote to it.
    static char empty[1] = {};
    empty[0] = 0;
    return empty;
}

int VOK_Base_Game::get_slot_player(int slot) const {
    return valid_slot(slot) ? seat_players[slot] : 0;
}

void VOK_Base_Game::set_slot_player(int slot, int player) {
    if (valid_slot(slot)) seat_players[slot] = player;
}

// When several slots hold the same player the lowest one is returned.
int VOK_Base_Game::find_slot_of_player(int player) const {
    for (int i = 0; i < seat_count; ++i)
        if (seat_players[i] == player) return i;
    return -1;
}

// A negative value means no countdown is set, so the next update is accepted whatever its size.
void VOK_Base_Game::clear_player_countdown(int slot) {
    if (valid_slot(slot)) countdowns[slot] = -1;
}

int VOK_Base_Game::update_player_countdown(int slot, int value) {
    if (!valid_slot(slot)) return 0;
    const int previous = countdowns[slot];
    // A countdown can only go down unless it was cleared. From -1, 10 is stored; 30 is then
    // ignored and 5 accepted. The value before the call is returned either way.
    if (value < previous || previous < 0) countdowns[slot] = value;
    return previous;
}

// The result tells whether the slot is valid. For a bad slot the output is left untouched, and a
// null output is allowed.
int VOK_Base_Game::get_player_countdown(int slot, int* out) const {
    if (!valid_slot(slot)) return 0;
    if (out) *out = countdowns[slot];
    return 1;
}
