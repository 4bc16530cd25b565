/*
 * Turns a preset block of fixed layout into the list ids that the setup screen uses. The reader
 * checks the size once, then fills a local MORAK_Launch_Presets from fixed offsets and copies it
 * to the caller as its last step. A value that its list does not offer usually becomes a default
 * and keeps its set flag, so the default is then what gets forced; a bad local colour or team
 * loses its flag instead. The map table stands apart: the presets hold map indexes, and
 * morak_preset_map_line translates them on request.
 */
#include "Game/screens/setup_presets.h"

#include "Game/screens/settings_packet.h"

#include <algorithm>
#include <cstring>

namespace {
// Each byte is widened before the shift; as an int, a top byte of 128 or more would be shifted
// into the sign bit.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A one-byte preset: its value and the set flag that follows it.
MORAK_Launch_Presets::Value byte_value(const uint8_t* b, int at) {
    // The block has the value first and the flag second, while Value starts with the flag, so the
    // two change places here.
    return {b[at + 1] != 0, b[at]};
}

// The map lines of the preset's map indexes 0..50: text id and map type.
constexpr int map_lines[MORAK_Launch_Presets::map_indexes][2] = {
    {10875, 9},  {10876, 10}, {10877, 11}, {10878, 12}, {10879, 13}, {10880, 14}, {10902, 15}, {10881, 16},
    {10882, 17}, {10883, 18}, {10884, 19}, {10885, 20}, {10903, 21}, {10886, 22}, {10887, 23}, {10904, 24},
    {10888, 25}, {10889, 26}, {10905, 27}, {10891, 29}, {10892, 30}, {10894, 31}, {10893, 32}, {10895, 33},
    {10897, 35}, {10898, 36}, {10901, 37}, {13544, 38}, {13545, 39}, {13546, 40}, {13547, 41}, {13548, 42},
    {13549, 43}, {13550, 44}, {13551, 45}, {13552, 46}, {13553, 47}, {13554, 48}, {13555, 49}, {13556, 50},
    {0, 51},     {10899, 52}, {10890, 28}, {10890, 54}, {13563, 55}, {13564, 56}, {13565, 57}, {13566, 58},
    {13567, 59}, {13568, 60}, {10906, 61},
};
} // namespace

bool MORAK_Launch_Presets::any_set() const {
    for (const Value* v :
         {&game_type, &map_size, &difficulty, &resources, &population, &speed, &age, &victory, &victory_value,
          &team_placement, &teams_locked, &speed_locked, &record_game, &reveal, &all_techs, &cheats,
          &local_civilization, &local_color, &local_team})
        if (v->set) return true;
    // The allowed lists count only through their own set flags. The team bonus switch has no
    // separate flag, so its value counts directly.
    return civilizations_set || maps_set || no_team_bonus;
}

void morak_preset_map_line(int index, int* text_id, int* map_type) {
    // Any index outside the table falls back to the first row, text id 10875 and map type 9. The
    // text id does not identify a map: indexes 42 and 43 share 10890.
    const int i = index >= 0 && index < MORAK_Launch_Presets::map_indexes ? index : 0;
    if (text_id) *text_id = map_lines[i][0];
    if (map_type) *map_type = map_lines[i][1];
}

bool morak_read_launch_presets(const uint8_t* b, int size, int civilization_count, MORAK_Launch_Presets& out,
                               std::string* why) {
    // The offsets below reach byte 382 without further checks, so this test is what keeps them
    // inside the block.
    if (!b || size != MORAK_Launch_Presets::block_size) {
        if (why)
            *why = "a preset block is " + std::to_string(MORAK_Launch_Presets::block_size) + " bytes, not " +
                   std::to_string(size < 0 ? 0 : size);
        return false;
    }
    MORAK_Launch_Presets p;
    p.civilizations_set = b[20] != 0;
    p.random_allowed = b[19] != 0;
    // The array has 21 entries with index 0 unused, so a larger count must be cut to 20.
    const int civilizations = std::clamp(civilization_count, 0, MORAK_Launch_Presets::max_civilizations);
    for (int i = 1; i <= civilizations; ++i)
        p.civilization_allowed[i] = b[i] != 0;

    p.game_type = byte_value(b, 21);
    if (p.game_type.value > 6) p.game_type.value = 0;
    if (p.game_type.value == 3) {
        // The name may fill its 260 bytes without an end: it is cut there, and only a bare name is kept.
        const char* name = reinterpret_cast<const char*>(b + 23);
        const std::string text(name, strnlen(name, 260));
        p.scenario_name = morak_is_bare_name(text, 259) ? text : std::string();
    }
    p.maps_set = b[334] != 0;
    for (int k = 0; k < MORAK_Launch_Presets::map_indexes; ++k)
        p.map_allowed[k] = b[283 + k] != 0;

    p.map_size = byte_value(b, 335);
    if (p.map_size.value > 5) p.map_size.value = 2;
    p.difficulty = byte_value(b, 337);
    // The block counts difficulty the other way round from the list: 1 becomes 3 and 4 becomes 0.
    // Anything else, such as 0 or 9, becomes 4.
    p.difficulty.value = p.difficulty.value >= 1 && p.difficulty.value <= 4 ? 4 - p.difficulty.value : 4;
    p.resources = byte_value(b, 339);
    if (p.resources.value < 1 || p.resources.value > 3) p.resources.value = 0;
    const uint32_t cap = le32(b + 344);
    p.population.set = b[348] != 0;
    // 200, 225 and 250 all give 200, and other listed caps stay. 30 and 210 are no listed steps
    // and become 75.
    p.population.value = cap >= 200 && cap <= 250 && cap % 25 == 0                               ? 200
                         : cap == 25 || cap == 50 || (cap >= 100 && cap <= 175 && cap % 25 == 0) ? int(cap)
                                                                                                 : 75;
    p.speed = byte_value(b, 349);
    if (p.speed.value != 0 && p.speed.value != 2) p.speed.value = 1;
    p.age = byte_value(b, 351);
    // 1 to 5 become 2 to 6, and the rest become 0, so id 1 never results.
    p.age.value = p.age.value >= 1 && p.age.value <= 5 ? p.age.value + 1 : 0;
    p.victory = byte_value(b, 353);
    // Kept aside because the next line overwrites it with the list id, while the victory value's
    // flag still depends on the block's own number.
    const int victory = p.victory.value;
    p.victory.value = victory == 1 ? 1 : victory == 2 ? 7 : victory == 3 ? 8 : victory == 4 ? 11 : 9;
    // The value only with a time limit or score victory.
    p.victory_value.set = p.victory.set && (victory == 2 || victory == 3) && b[360] != 0;
    // 32767 is the most that the settings packet's signed 16 bits can carry.
    p.victory_value.value = int(std::min<uint32_t>(le32(b + 356), 32767));
    p.team_placement = byte_value(b, 361);
    p.teams_locked = byte_value(b, 363);
    p.speed_locked = byte_value(b, 365);
    p.record_game = byte_value(b, 367);
    p.reveal = byte_value(b, 369);
    if (p.reveal.value < 1 || p.reveal.value > 3) p.reveal.value = 0;
    p.all_techs = byte_value(b, 371);
    p.cheats = byte_value(b, 373);
    p.local_civilization = byte_value(b, 375);
    if (p.local_civilization.value == 19)
        p.local_civilization.value = MORAK_Settings_Packet::random_civilization;
    p.local_color = byte_value(b, 377);
    // No default here: the flag is cleared, so the colour is not forced at all.
    if (p.local_color.value < 1 || p.local_color.value > 8) p.local_color.set = false;
    p.local_team = byte_value(b, 379);
    if (p.local_team.value < 1 || p.local_team.value > 6) p.local_team.set = false;
    p.no_team_bonus = b[382] != 0 && b[381] == 0;
    out = p;
    return true;
}
