/*
 * Carries game settings between machines as a block of bytes with a fixed part and the names
 * behind it. On the way out morak_settings_packet_of copies the setup into a packet and
 * morak_pack_settings writes the bytes. On the way in morak_unpack_settings reads and checks them,
 * and morak_apply_settings_packet stores the result in a setup. Packing and unpacking share byte
 * positions and bit layouts only by matching numbers, so a change to one needs the same change in
 * the other.
 */
#include "Game/screens/settings_packet.h"

#include <cstring>

namespace {
// Low byte first, keeping the low 16 bits: 300 becomes 2C 01 and -2 becomes FE FF, which the
// reader turns back into -2 through int16_t.
void put16(uint8_t* p, int v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Always returns false, so a check can set the reason and leave in one statement; why may be null.
bool fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}
} // namespace

bool morak_is_bare_name(const std::string& name, size_t limit) {
    if (name.empty() || name.size() > limit || name.find("..") != std::string::npos) return false;
    // The unsigned type keeps bytes from 128 up from comparing as negative and being refused as
    // control characters.
    for (unsigned char c : name)
        if (c < 32 || c == 127 || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

std::vector<uint8_t> morak_pack_settings(const MORAK_Settings_Packet& p) {
    // The game type decides which name travels: the scenario's for 3, the script's for 0, so at
    // most one is not empty. Longer names are cut to their limit.
    const std::string scenario =
        p.game_type == 3 ? p.scenario_name.substr(0, MORAK_Settings_Packet::max_game_name) : std::string();
    const std::string script =
        p.game_type == 0 ? p.script_name.substr(0, MORAK_Settings_Packet::max_script_name) : std::string();
    // The zero fill is needed, because the half-byte fields below are added with |= and bytes 7
    // and 55 are not written at all.
    std::vector<uint8_t> b(size_t(MORAK_Settings_Packet::fixed_size) + scenario.size() + script.size(), 0);
    // One flag per bit, cheats lowest: cheats and all_techs alone give 0x81.
    b[0] = uint8_t((p.cheats & 1) | (p.restored & 1) << 1 | (p.speed_locked & 1) << 2 |
                   (p.teams_locked & 1) << 3 | (p.record_game & 1) << 4 | (p.no_team_bonus & 1) << 5 |
                   (p.team_placement & 1) << 6 | (p.all_techs & 1) << 7);
    // Only exactly 1.0 and 2.0 have codes of their own; any other speed, such as 1.7, arrives as
    // 1.5.
    const int speed_code = p.game_speed == 1.0f ? 1 : p.game_speed == 2.0f ? 3 : 2;
    // The speed takes the low two bits and the map setting the six above: speed 2.0 with
    // reveal_map 2 gives 3 + 8 = 11.
    b[1] = uint8_t(speed_code | (p.reveal_map & 0x3F) << 2);
    b[2] = uint8_t(p.game_type);
    b[3] = uint8_t((p.starting_resources & 15) | (p.starting_tech_level & 15) << 4);
    b[4] = uint8_t((p.difficulty & 15) | (p.map_size & 15) << 4);
    b[5] = uint8_t(p.map_type);
    b[6] = uint8_t(p.victory_type);
    put16(&b[8], p.victory_value);
    b[10] = uint8_t(p.population_cap);
    for (int i = 0; i < MORAK_Settings_Packet::seats; ++i) {
        b[size_t(11 + i)] = p.versions[i];
        b[size_t(19 + i)] = p.civilization[i];
        b[size_t(27 + i)] = p.name_index[i];
        // Two seats share a byte, the even one in the low half: player numbers 1 and 2 in seats 0
        // and 1 give 0x21.
        b[size_t(35 + i / 2)] |= uint8_t((p.player_number[i] & 15) << (4 * (i % 2)));
        b[size_t(39 + i / 2)] |= uint8_t((p.color[i] & 15) << (4 * (i % 2)));
        b[size_t(43 + i)] = p.team[i];
    }
    // Lengths and offsets are single bytes, so the fixed size plus the scenario name must stay
    // below 256.
    b[51] = uint8_t(scenario.size());
    b[52] = scenario.empty() ? 0 : uint8_t(MORAK_Settings_Packet::fixed_size);
    b[53] = uint8_t(script.size());
    b[54] = uint8_t(MORAK_Settings_Packet::fixed_size + scenario.size());
    put32(&b[56], uint32_t(p.script_checksum));
    std::memcpy(b.data() + MORAK_Settings_Packet::fixed_size, scenario.data(), scenario.size());
    std::memcpy(b.data() + MORAK_Settings_Packet::fixed_size + scenario.size(), script.data(), script.size());
    return b;
}

bool morak_unpack_settings(const uint8_t* d, int size, int civilization_count, MORAK_Settings_Packet& out,
                           std::string* why) {
    if (!d || size < MORAK_Settings_Packet::fixed_size) return fail(why, "short");
    // Everything is read into a local packet and copied out only at the end, so a refused block
    // leaves the caller's packet as it was.
    MORAK_Settings_Packet p;
    p.cheats = d[0] & 1;
    p.restored = (d[0] >> 1) & 1;
    p.speed_locked = (d[0] >> 2) & 1;
    p.teams_locked = (d[0] >> 3) & 1;
    p.record_game = (d[0] >> 4) & 1;
    p.no_team_bonus = (d[0] >> 5) & 1;
    p.team_placement = (d[0] >> 6) & 1;
    p.all_techs = (d[0] >> 7) & 1;
    const int speed_code = d[1] & 3;
    p.game_speed = speed_code == 1 ? 1.0f : speed_code == 3 ? 2.0f : 1.5f;
    p.reveal_map = d[1] >> 2;
    p.game_type = d[2];
    p.starting_resources = d[3] & 15;
    p.starting_tech_level = d[3] >> 4;
    p.difficulty = d[4] & 15;
    p.map_size = d[4] >> 4;
    p.map_type = d[5];
    p.victory_type = d[6];
    p.victory_value = int16_t(uint16_t(d[8] | d[9] << 8));
    p.population_cap = d[10];
    if (p.game_type > 7) return fail(why, "game type");
    if (p.map_size > 5) return fail(why, "map size");
    if (p.difficulty > 4) return fail(why, "difficulty");
    if (p.starting_resources > 3) return fail(why, "starting resources");
    if (p.starting_tech_level > 6) return fail(why, "starting age");
    if (p.reveal_map > 3) return fail(why, "reveal map");
    // Both ends are allowed: 25 and 250 pass, 24 and 251 are refused.
    if (p.population_cap < 25 || p.population_cap > 250) return fail(why, "population cap");
    if (p.victory_type > 11) return fail(why, "victory");
    for (int i = 0; i < MORAK_Settings_Packet::seats; ++i) {
        p.versions[i] = d[11 + i];
        p.civilization[i] = d[19 + i];
        p.name_index[i] = d[27 + i];
        p.player_number[i] = uint8_t((d[35 + i / 2] >> (4 * (i % 2))) & 15);
        p.color[i] = uint8_t((d[39 + i / 2] >> (4 * (i % 2))) & 15);
        p.team[i] = d[43 + i];
        const int civ = p.civilization[i];
        // The random value is tested first because it need not lie within 1 to civilization_count.
        if (civ != MORAK_Settings_Packet::random_civilization && (civ < 1 || civ > civilization_count))
            return fail(why, "civilization");
        // A player number may be 0, while colour and team start at 1.
        if (p.player_number[i] > 8) return fail(why, "player number");
        if (p.color[i] < 1 || p.color[i] > 8) return fail(why, "colour");
        if (p.team[i] < 1 || p.team[i] > 6) return fail(why, "team");
    }
    // A name whose length and offset point past the block is taken as empty.
    auto name_at = [&](int length_at, int offset_at, size_t limit, std::string& name) {
        const int length = d[length_at], offset = d[offset_at];
        name.clear();
        // In a block of 70 bytes, offset 60 with length 10 just fits and length 11 does not. An
        // empty name is accepted, not an error.
        if (length == 0 || offset + length > size) return true;
        name.assign(reinterpret_cast<const char*>(d + offset), size_t(length));
        // Cutting comes before the check, so an overlong name is shortened and not refused for its
        // length.
        if (name.size() > limit) name.resize(limit);
        return morak_is_bare_name(name, limit);
    };
    if (p.game_type == 3 && !name_at(51, 52, MORAK_Settings_Packet::max_game_name, p.scenario_name))
        return fail(why, "scenario name");
    if (p.game_type == 0 && !name_at(53, 54, MORAK_Settings_Packet::max_script_name, p.script_name))
        return fail(why, "script name");
    p.script_checksum =
        int32_t(uint32_t(d[56]) | uint32_t(d[57]) << 8 | uint32_t(d[58]) << 16 | uint32_t(d[59]) << 24);
    out = p;
    return true;
}

// The fields restored, versions, name_index, player_number and script_name are not set here and
// keep what a new packet starts with.
MORAK_Settings_Packet morak_settings_packet_of(const MORAK_New_Game_Setup& s) {
    MORAK_Settings_Packet p;
    p.cheats = uint8_t(s.cheats ? 1 : 0);
    p.speed_locked = uint8_t(s.speed_locked ? 1 : 0);
    p.teams_locked = uint8_t(s.teams_locked ? 1 : 0);
    p.record_game = uint8_t(s.record_game ? 1 : 0);
    p.team_placement = uint8_t(s.team_placement ? 1 : 0);
    p.no_team_bonus = uint8_t(s.no_team_bonus ? 1 : 0);
    p.all_techs = uint8_t(s.all_techs ? 1 : 0);
    p.game_speed = s.game_speed;
    p.reveal_map = s.reveal_map;
    p.game_type = s.game_type;
    p.starting_resources = s.starting_resources;
    p.starting_tech_level = s.starting_age;
    p.difficulty = s.difficulty;
    p.map_size = s.map_size;
    p.map_type = s.map_type;
    p.victory_type = s.victory_type;
    p.victory_value = s.victory_value;
    p.population_cap = s.population_cap;
    // A scenario game names its scenario and the checksum of the host's file.
    if (s.game_type == 3) {
        p.scenario_name = s.scenario_name;
        p.script_checksum = int32_t(s.scenario_checksum);
    }
    for (int i = 0; i < MORAK_Settings_Packet::seats; ++i) {
        // Seats the setup does not have still get values that unpacking accepts: random
        // civilization, colour i + 1 and team 1.
        const bool held = i < int(s.seats.size());
        p.civilization[i] =
            uint8_t(held ? s.seats[size_t(i)].civilization : MORAK_Settings_Packet::random_civilization);
        // Colour 0 is replaced too, since the receiver refuses it: seat 2 without a colour is sent
        // as 3.
        p.color[i] = uint8_t(held && s.seats[size_t(i)].color ? s.seats[size_t(i)].color : i + 1);
        p.team[i] = uint8_t(held ? s.seats[size_t(i)].team : 1);
    }
    return p;
}

// Checks no ranges itself, so the packet should have passed morak_unpack_settings.
void morak_apply_settings_packet(const MORAK_Settings_Packet& p, MORAK_New_Game_Setup& s) {
    s.cheats = p.cheats;
    s.speed_locked = p.speed_locked;
    s.teams_locked = p.teams_locked;
    s.record_game = p.record_game;
    s.team_placement = p.team_placement;
    s.no_team_bonus = p.no_team_bonus;
    s.all_techs = p.all_techs;
    s.game_speed = p.game_speed;
    s.reveal_map = p.reveal_map;
    s.game_type = p.game_type;
    s.starting_resources = p.starting_resources;
    s.starting_age = p.starting_tech_level;
    s.difficulty = p.difficulty;
    s.map_size = p.map_size;
    s.map_type = p.map_type;
    s.victory_type = p.victory_type;
    s.victory_value = p.victory_value;
    s.population_cap = p.population_cap;
    if (p.game_type == 3) {
        // Another scenario, or another copy of it: this machine's copy is looked for again.
        if (s.scenario_name != p.scenario_name || s.scenario_checksum != uint32_t(p.script_checksum)) {
            s.scenario_folder.clear();
            s.scenario_file.clear();
        }
        // Stored only after the comparison above, which needs the old name and checksum to notice
        // a change.
        s.scenario_name = p.scenario_name;
        s.scenario_checksum = uint32_t(p.script_checksum);
    } else {
        // Any other game type drops the whole scenario, so a later scenario game starts without an
        // old file.
        s.scenario_name.clear();
        s.scenario_checksum = 0;
        s.scenario_folder.clear();
        s.scenario_file.clear();
    }
    // Only grows the list; seats beyond the packet's count stay untouched.
    if (s.seats.size() < size_t(MORAK_Settings_Packet::seats))
        s.seats.resize(size_t(MORAK_Settings_Packet::seats));
    for (int i = 0; i < MORAK_Settings_Packet::seats; ++i) {
        MORAK_Setup_Seat& seat = s.seats[size_t(i)];
        seat.civilization = p.civilization[i];
        seat.color = p.color[i];
        seat.team = p.team[i];
    }
}
