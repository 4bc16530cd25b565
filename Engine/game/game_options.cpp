/*
 * Packs the game options into a fixed 176-byte record and reads one back. Both methods walk the
 * fields in the same order, and the record carries no tags or lengths, so a field added, moved or
 * resized in one must change in the other and in record_size.
 */
#include "Engine/game/game_options.h"

#include <cstring>

#include "Engine/foundation/byte_io.h"

std::vector<uint8_t> VOK_Game_Options::to_bytes() const {
    Byte_Writer w;
    w.f32(options_value);
    w.u8(scenario_game);
    w.bytes(game_name, sizeof game_name);
    w.u8(single_player);
    w.u8(multiplayer);
    w.u8(map_width);
    w.u8(map_height);
    w.u8(map_third);
    w.u8(cheats_allowed);
    w.u8(mp_path_finding);
    w.u8(option_a);
    w.u8(fog_of_war);
    w.u8(option_b);
    w.u8(player_count);
    w.u8(debug);
    w.bytes(player_versions, sizeof player_versions);
    w.u8(difficulty);
    w.u8(restored_game);
    w.bytes(teams, sizeof teams);
    w.u8(speed_locked);
    w.u8(teams_locked);
    // Sits at offset 167, which puts mp_game_speed at 168, a multiple of four.
    w.u8(0); // reserved
    w.f32(mp_game_speed);
    w.u8(record_game);
    // Pads the 173 bytes written so far to record_size, the exact length from_bytes demands.
    w.zeros(3);
    return w.take();
}

bool VOK_Game_Options::from_bytes(const uint8_t* data, int size) {
    if (!data || size != record_size) return false;
    Byte_Reader r(data, static_cast<size_t>(size));
    VOK_Game_Options o;
    o.options_value = r.f32();
    o.scenario_game = r.u8();
    r.bytes(o.game_name, sizeof o.game_name);
    // If all 128 bytes arrive filled, the last is given up to keep the name terminated.
    o.game_name[sizeof o.game_name - 1] = 0;
    o.single_player = r.u8();
    o.multiplayer = r.u8();
    o.map_width = r.u8();
    o.map_height = r.u8();
    o.map_third = r.u8();
    o.cheats_allowed = r.u8();
    o.mp_path_finding = r.u8();
    o.option_a = r.u8();
    o.fog_of_war = r.u8();
    o.option_b = r.u8();
    o.player_count = r.u8();
    o.debug = r.u8();
    r.bytes(o.player_versions, sizeof o.player_versions);
    o.difficulty = r.u8();
    o.restored_game = r.u8();
    r.bytes(o.teams, sizeof o.teams);
    o.speed_locked = r.u8();
    o.teams_locked = r.u8();
    r.u8();
    o.mp_game_speed = r.f32();
    o.record_game = r.u8();
    if (!r.ok()) return false;
    *this = o;
    return true;
}
