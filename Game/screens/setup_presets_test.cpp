/*
 * Checks the preset reader on blocks built byte by byte. Each test starts from a block of zeros,
 * in which no flag is set, writes the few bytes it is about and reads the result through read(),
 * which also expects the block to be accepted. Refused blocks are passed to the reader directly.
 * The offsets are written out as numbers, so a shifted field in the reader fails here.
 */
#include "Game/screens/setup_presets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

namespace {
std::vector<uint8_t> block() {
    return std::vector<uint8_t>(MORAK_Launch_Presets::block_size, 0);
}

// EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be used
// in a function that returns one. After a refusal the caller gets the untouched defaults.
MORAK_Launch_Presets read(const std::vector<uint8_t>& b, int civilizations = 8) {
    MORAK_Launch_Presets p;
    std::string why;
    EXPECT_TRUE(morak_read_launch_presets(b.data(), int(b.size()), civilizations, p, &why)) << why;
    return p;
}

void put32(std::vector<uint8_t>& b, int at, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b[size_t(at + k)] = uint8_t(v >> (8 * k));
}
} // namespace

TEST(Launch_Presets, OnlyAWholeBlockIsRead) {
    MORAK_Launch_Presets p;
    p.map_size = {true, 3};
    std::string why;
    std::vector<uint8_t> b = block();
    // The buffer holds all 388 bytes; only the size passed in is short. The push below tests the
    // other side with 389, since a longer block is refused as well.
    EXPECT_FALSE(morak_read_launch_presets(b.data(), 387, 8, p, &why));
    EXPECT_EQ(why, "a preset block is 388 bytes, not 387");
    b.push_back(0);
    EXPECT_FALSE(morak_read_launch_presets(b.data(), int(b.size()), 8, p, &why));
    // The size is right here, so the missing pointer alone has to cause the refusal.
    EXPECT_FALSE(morak_read_launch_presets(nullptr, 388, 8, p, &why));
    EXPECT_TRUE(p.map_size.set) << "a refused block leaves the presets alone";
    // An empty block sets nothing.
    EXPECT_FALSE(read(block()).any_set());
}

TEST(Launch_Presets, EachValueMapsToItsListOrTheListsDefault) {
    // Value offset, value, set flag offset, the preset read, the list id it gives.
    struct Case {
        // The flag's offset is not stored, as it is at + 1 for each row of the table. The pointer
        // to member lets one loop check fields of different names. Population and victory value
        // take four bytes and are tested on their own.
        int at;
        int value;
        MORAK_Launch_Presets::Value MORAK_Launch_Presets::*field;
        int id;
    } cases[] = {
        {335, 4, &MORAK_Launch_Presets::map_size, 4},
        {335, 6, &MORAK_Launch_Presets::map_size, 2},
        {337, 1, &MORAK_Launch_Presets::difficulty, 3},
        {337, 4, &MORAK_Launch_Presets::difficulty, 0},
        {337, 0, &MORAK_Launch_Presets::difficulty, 4},
        {337, 9, &MORAK_Launch_Presets::difficulty, 4},
        {339, 3, &MORAK_Launch_Presets::resources, 3},
        {339, 4, &MORAK_Launch_Presets::resources, 0},
        {349, 2, &MORAK_Launch_Presets::speed, 2},
        {349, 7, &MORAK_Launch_Presets::speed, 1},
        {351, 1, &MORAK_Launch_Presets::age, 2},
        {351, 5, &MORAK_Launch_Presets::age, 6},
        {351, 6, &MORAK_Launch_Presets::age, 0},
        {353, 1, &MORAK_Launch_Presets::victory, 1},
        {353, 2, &MORAK_Launch_Presets::victory, 7},
        {353, 3, &MORAK_Launch_Presets::victory, 8},
        {353, 4, &MORAK_Launch_Presets::victory, 11},
        {353, 0, &MORAK_Launch_Presets::victory, 9},
        {369, 2, &MORAK_Launch_Presets::reveal, 2},
        {369, 4, &MORAK_Launch_Presets::reveal, 0},
        {21, 5, &MORAK_Launch_Presets::game_type, 5},
        {21, 7, &MORAK_Launch_Presets::game_type, 0},
        {375, 19, &MORAK_Launch_Presets::local_civilization, 30},
        {375, 4, &MORAK_Launch_Presets::local_civilization, 4},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = block();
        b[size_t(c.at)] = uint8_t(c.value);
        // The value is already in the block, but without its flag it must not count as a preset.
        EXPECT_FALSE((read(b).*c.field).set) << c.at << " without its flag";
        b[size_t(c.at + 1)] = 1;
        const MORAK_Launch_Presets p = read(b);
        EXPECT_TRUE((p.*c.field).set) << c.at;
        EXPECT_EQ((p.*c.field).value, c.id) << c.at << " value " << c.value;
    }
    // Population caps: the listed ones stay, 200 to 250 give 200, anything else 75.
    const int caps[][2] = {{25, 25},   {50, 50}, {75, 75},  {100, 100}, {175, 175},      {225, 200},
                           {250, 200}, {30, 75}, {275, 75}, {0, 75},    {0x7FFFFFFF, 75}};
    for (const auto& c : caps) {
        std::vector<uint8_t> b = block();
        // The cap takes four bytes, so 275 is seen as 275. A reader that took only the first byte
        // would see 19.
        put32(b, 344, uint32_t(c[0]));
        b[348] = 1;
        EXPECT_EQ(read(b).population.value, c[1]) << c[0];
    }
    // A local colour or team outside its range is not a preset.
    for (const auto& [at, value, set] :
         {std::tuple{377, 8, true}, std::tuple{377, 9, false}, std::tuple{377, 0, false},
          std::tuple{379, 6, true}, std::tuple{379, 7, false}}) {
        std::vector<uint8_t> b = block();
        b[size_t(at)] = uint8_t(value);
        // The flag is set in all five cases, so where the preset comes back unset, the range check
        // has cleared it.
        b[size_t(at + 1)] = 1;
        const MORAK_Launch_Presets p = read(b);
        EXPECT_EQ(at == 377 ? p.local_color.set : p.local_team.set, set) << at << " " << value;
    }
}

TEST(Launch_Presets, VictoryValueCivilizationsMapsAndTeamBonus) {
    std::vector<uint8_t> b = block();
    // A time limit victory with its value; the value alone (another victory) is not a preset.
    b[353] = 2;
    b[354] = 1;
    // 9000 is 0x2328, so bytes 356 and 357 become 0x28 and 0x23.
    put32(b, 356, 9000);
    b[360] = 1;
    EXPECT_TRUE(read(b).victory_value.set);
    EXPECT_EQ(read(b).victory_value.value, 9000);
    // Only the victory changes. Its flag, the value and the value's flag stay set, so the refusal
    // comes from victory 1 taking no value.
    b[353] = 1;
    EXPECT_FALSE(read(b).victory_value.set);
    // Civilizations 1..count only; byte 19 is also the random flag.
    b = block();
    b[2] = b[5] = b[19] = b[20] = 1;
    // With a count of 4 the reader stops before byte 5, although that byte is set.
    MORAK_Launch_Presets p = read(b, 4);
    EXPECT_TRUE(p.civilizations_set && p.random_allowed);
    EXPECT_TRUE(p.civilization_allowed[2]);
    EXPECT_FALSE(p.civilization_allowed[5]) << "past the civilization count";
    // Maps by index, and their lines.
    b = block();
    b[283 + 3] = b[283 + 42] = b[334] = 1;
    p = read(b);
    EXPECT_TRUE(p.maps_set && p.map_allowed[3] && p.map_allowed[42] && !p.map_allowed[0]);
    int text = 0, type = 0;
    morak_preset_map_line(3, &text, &type);
    EXPECT_EQ(text, 10878);
    EXPECT_EQ(type, 12);
    // Index 42 breaks the run of map types: counting on from 9 would give 51, but the table says
    // 28. This catches a type computed from the index.
    morak_preset_map_line(42, &text, &type);
    EXPECT_EQ(type, 28);
    // Past the last index 50, so the first map's type comes back.
    morak_preset_map_line(99, &text, &type);
    EXPECT_EQ(type, 9);
    // No team bonus only while byte 381 is clear.
    b = block();
    b[382] = 1;
    EXPECT_TRUE(read(b).no_team_bonus);
    // Byte 381 works against the switch: once it is set, byte 382 no longer counts.
    b[381] = 1;
    EXPECT_FALSE(read(b).no_team_bonus);
}

TEST(Launch_Presets, TheScenarioNameIsABoundedBareName) {
    struct Case {
        std::string name;
        std::string kept;
    } cases[] = {
        {"Islands", "Islands"},
        {"../etc/passwd", ""},
        {"a/b", ""},
        {"c:\\x", ""},
        {"tab\tname", ""},
        {std::string(260, 'n'), ""}, // fills its bytes with no end: longer than a name may be
        {std::string(259, 'n'), std::string(259, 'n')},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = block();
        b[21] = 3;
        b[22] = 1;
        // No terminator is copied; the zeros of the fresh block end the name. The 260-byte name
        // fills bytes 23 to 282 and has no end of its own, but stops just short of the map flags
        // at 283.
        std::memcpy(b.data() + 23, c.name.data(), c.name.size());
        const MORAK_Launch_Presets p = read(b);
        // A refused name does not undo the game type: it stays 3, with an empty scenario name.
        EXPECT_EQ(p.game_type.value, 3);
        EXPECT_EQ(p.scenario_name, c.kept) << c.name.substr(0, 20);
    }
}
