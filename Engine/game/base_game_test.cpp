/*
 * Checks the start-up settings first on their own and then through a whole headless game. The
 * Registry_Settings tests store values, run the registry reader or writer directly and compare the
 * results, covering ranges, defaults and the trip back. The Base_Game tests make a game from a
 * startup record; it reads the product's registry key when made and writes it when destroyed, so
 * they look at the registry again after the game is gone. They also cover the single-instance
 * lock, the language file, error texts and the quit code. An integer read as -1 means a missing
 * entry.
 */
#include "Engine/game/headless_game.h"
#include "Platform/window.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Engine/foundation/registry.h"
#include "Engine/game/game_test_support.h"
#include "Engine/game/startup_record.h"
#include "Platform/instance_lock.h"

namespace {
const char* test_key = "Software\\Orrinworks Entertainment Company LLC\\Settings Test\\1.0";

// The three places vok_read_registry_settings puts what it finds. One stored entry may land in
// more than one of them, as the graphics detail level does in record and process.
struct Read_Result {
    VOK_Startup_Record record;
    VOK_Engine_Settings settings;
    VOK_Process_Settings process;
};

class Registry_Settings : public Game_Folder_Test {
  protected:
    // Reads the settings after storing the given user values (and "Processor Speed" when >= 0).
    Read_Result read_with(const std::map<std::string, int>& user, int processor_mhz = 500) {
        // The key outlives this call, so values stored earlier in the same test are still there.
        // GraphicsDetail relies on this when it stores -1 first and then reads with an empty map.
        VOK_Registry reg(test_key);
        for (const auto& [name, value] : user)
            reg.write_int(1, name.c_str(), value);
        if (processor_mhz >= 0) reg.write_int(0, "Processor Speed", processor_mhz);
        Read_Result r;
        vok_fill_startup_record(&r.record, nullptr, nullptr, "", 1);
        vok_read_registry_settings(&reg, &r.record, &r.settings, &r.process);
        return r;
    }
};

// The fields a stored value lands in.
double game_speed(const Read_Result& r) {
    return r.settings.game_speed;
}
double mp_game_speed(const Read_Result& r) {
    return r.settings.mp_game_speed;
}
double difficulty(const Read_Result& r) {
    return r.settings.difficulty;
}
double scroll_speed(const Read_Result& r) {
    return r.record.scroll_speed;
}
double scroll_time_unit(const Read_Result& r) {
    return r.record.scroll_time_unit;
}
double screen_width(const Read_Result& r) {
    return r.record.screen_width;
}
double mouse_style(const Read_Result& r) {
    return r.record.mouse_style;
}
double rollover_text(const Read_Result& r) {
    return r.settings.rollover_text;
}

// Every stored value is read back as these; "Processor Speed" and -1 ("missing") aside.
void expect_stored(VOK_Registry& reg, const std::map<std::string, int>& values) {
    // An expected -1 says the entry was not written, that being what read_int gives for a missing
    // one.
    for (const auto& [name, value] : values)
        EXPECT_EQ(reg.read_int(1, name.c_str()), value) << name;
}

TEST_F(Registry_Settings, ValuesAndTheirRanges) {
    // Speeds are stored in tenths, so 15 is 1.5; the top is 160 for Game Speed and 20 for MP Game
    // Speed. Difficulty is stored from 1 to 5 and held from 0 to 4. A speed or difficulty out of
    // range gives the default, not the nearest limit: 161 gives 1.5. The cases with nothing stored
    // stand first, because later ones leave their values in the key.
    const struct {
        const char* name; // null: nothing stored
        int stored;
        double (*field)(const Read_Result&);
        double expected;
    } cases[] = {
        {nullptr, 0, game_speed, 1.5},
        {nullptr, 0, difficulty, 3},
        {nullptr, 0, scroll_speed, 84},
        {nullptr, 0, screen_width, 800},
        {nullptr, 0, rollover_text, 1},
        {"Game Speed", 0, game_speed, 1.5},
        {"Game Speed", -1, game_speed, 1.5},
        {"Game Speed", 161, game_speed, 1.5},
        {"Game Speed", 15, game_speed, 1.5},
        {"Game Speed", 160, game_speed, 16.0},
        {"Game Speed", 1, game_speed, 0.1},
        {"MP Game Speed", 20, mp_game_speed, 2.0},
        {"MP Game Speed", 21, mp_game_speed, 1.5},
        {"Difficulty", 0, difficulty, 3},
        {"Difficulty", 6, difficulty, 3},
        {"Difficulty", 5, difficulty, 4},
        {"Difficulty", 1, difficulty, 0},
        {"Scroll Speed", 9, scroll_speed, 84},
        {"Scroll Speed", 9, scroll_time_unit, 42},
        {"Scroll Speed", 200, scroll_speed, 200},
        {"Scroll Speed", 200, scroll_time_unit, 200},
        {"Scroll Speed", 201, scroll_speed, 84},
        {"Mouse Style", 1, mouse_style, 1},
        {"Mouse Style", 3, mouse_style, 2},
        {"Rollover Text", 2, rollover_text, 0},
        {"Rollover Text", 7, rollover_text, 1},
    };
    for (const auto& c : cases) {
        const Read_Result r = c.name ? read_with({{c.name, c.stored}}) : read_with({});
        // Compared as floats, since a speed such as 0.1 has no exact form and differs between
        // float and double.
        EXPECT_FLOAT_EQ(static_cast<float>(c.field(r)), static_cast<float>(c.expected))
            << (c.name ? c.name : "nothing stored") << " = " << c.stored;
    }

    struct Size_Case {
        int stored, width, height;
    };
    // 640 is raised to 800 by 600, and the next three are taken with their heights; 1600 is
    // refused and leaves both fields as they were.
    for (const Size_Case& c : {Size_Case{640, 800, 600}, Size_Case{800, 800, 600}, Size_Case{1024, 1024, 768},
                               Size_Case{1280, 1280, 1024}, Size_Case{1600, 0, 0}}) {
        Read_Result s;
        VOK_Registry reg(test_key);
        reg.write_int(1, "Screen Size", c.stored);
        // The steps of read_with are spelled out here because the size has to be cleared between
        // filling the record and reading the registry.
        vok_fill_startup_record(&s.record, nullptr, nullptr, "", 1);
        s.record.screen_width = s.record.screen_height = 0; // shows "left alone"
        vok_read_registry_settings(&reg, &s.record, &s.settings, &s.process);
        EXPECT_EQ(s.record.screen_width, c.width) << c.stored;
        EXPECT_EQ(s.record.screen_height, c.height) << c.stored;
    }
}

TEST_F(Registry_Settings, GraphicsDetail) {
    Read_Result r = read_with({{"Graphics Detail Level", 1}});
    EXPECT_EQ(r.process.graphics_detail_level, 1);
    EXPECT_EQ(r.process.high_detail, 0);
    EXPECT_EQ(r.record.graphics_detail, 1); // so that exit writes back what was stored
    r = read_with({{"Graphics Detail Level", 2}});
    EXPECT_EQ(r.process.high_detail, 1);

    // Missing: chosen from the stored processor speed, and stored at once.
    VOK_Registry(test_key).write_int(1, "Graphics Detail Level", -1); // reads as missing
    struct Speed_Case {
        int mhz, level, high;
    };
    // The pairs stand on both sides of the two limits: 210 MHz is the first speed for level 2, and
    // 310 the first for level 3.
    for (const Speed_Case& c :
         {Speed_Case{209, 1, 0}, Speed_Case{210, 2, 1}, Speed_Case{309, 2, 1}, Speed_Case{310, 3, 1}}) {
        r = read_with({}, c.mhz);
        EXPECT_EQ(r.process.graphics_detail_level, c.level) << c.mhz;
        EXPECT_EQ(r.process.high_detail, c.high) << c.mhz;
        EXPECT_EQ(r.record.graphics_detail, c.level) << c.mhz;
        VOK_Registry reg(test_key);
        EXPECT_EQ(reg.read_int(1, "Graphics Detail Level"), c.level);
        reg.write_int(1, "Graphics Detail Level", -1); // reads as missing for the next case
    }
}

TEST_F(Registry_Settings, GraphicsDetailOutsideItsRangeIsChosenAfresh) {
    // Levels 0..3 stand; anything else is treated as missing: chosen from the processor speed (500
    // MHz: 3) and stored at once, so a damaged value never travels on to the next exit.
    struct Case {
        int stored, level;
    };
    for (const Case& c : {Case{0, 0}, Case{3, 3}, Case{4, 3}, Case{-2, 3}, Case{255, 3}, Case{0x7fffffff, 3},
                          Case{static_cast<int>(0x80000000u), 3}}) {
        const Read_Result r = read_with({{"Graphics Detail Level", c.stored}});
        EXPECT_EQ(r.process.graphics_detail_level, c.level) << c.stored;
        EXPECT_EQ(r.record.graphics_detail, c.level) << c.stored;
        EXPECT_EQ(VOK_Registry(test_key).read_int(1, "Graphics Detail Level"), c.level) << c.stored;
    }
    // A level outside the range is not written back at exit.
    VOK_Registry reg(test_key);
    VOK_Startup_Record record;
    vok_fill_startup_record(&record, nullptr, nullptr, "", 1);
    VOK_Engine_Settings settings;
    for (const short level : {short(-1), short(4), short(255)}) {
        // Set to 2 again in each round, a value that none of the levels tried has, so a write
        // would show.
        reg.write_int(1, "Graphics Detail Level", 2);
        record.graphics_detail = level;
        vok_write_registry_settings(&reg, &record, &settings, 0);
        EXPECT_EQ(reg.read_int(1, "Graphics Detail Level"), 2) << level;
    }
}

TEST_F(Registry_Settings, WrittenBack) {
    VOK_Registry reg(test_key);
    VOK_Startup_Record record;
    vok_fill_startup_record(&record, nullptr, nullptr, "", 1);
    VOK_Engine_Settings s;
    // Values away from the defaults show the conversions on the way out: rollover text 0 is stored
    // as 2, and difficulty 4 as 5, one higher than held. The speeds are left at 1.5 and stored as
    // 15.
    s.rollover_text = 0;
    s.difficulty = 4;
    record.mouse_style = 1;
    record.screen_width = 1024;
    vok_write_registry_settings(&reg, &record, &s, 0);
    expect_stored(reg, {{"Game Speed", 15},
                        {"MP Game Speed", 15},
                        {"Difficulty", 5},
                        {"Rollover Text", 2},
                        {"Mouse Style", 1},
                        {"Scroll Speed", 84},
                        {"Graphics Detail Level", 3},
                        {"Screen Size", -1}}); // no draw system
    // The last argument says whether there is a draw system; the screen size is written only when
    // there is one.
    vok_write_registry_settings(&reg, &record, &s, 1);
    EXPECT_EQ(reg.read_int(1, "Screen Size"), 1024);

    // Speeds come back as themselves through the float and the truncation.
    for (int v : {1, 3, 6, 7, 9, 11, 13, 17, 23, 29, 33, 57, 99, 113, 160}) {
        // Tenths are not exact in a float: 2.3 is held a little low, so ten times that is just
        // under 23 and could be cut to 22. The fresh structures in each round make sure that the
        // speed written is the one just read.
        reg.write_int(1, "Game Speed", v);
        VOK_Engine_Settings t;
        VOK_Process_Settings p;
        vok_read_registry_settings(&reg, &record, &t, &p);
        vok_write_registry_settings(&reg, &record, &t, 0);
        ASSERT_EQ(reg.read_int(1, "Game Speed"), v);
    }
}

TEST_F(Registry_Settings, CustomMouse) {
    VOK_Registry reg(test_key);
    VOK_Engine_Settings s;
    // Set to 1 so that a clear would show. Of the stored values tried, 2 alone clears it and 1
    // alone makes the function return 1; a missing entry or a 7 gives 0 and leaves the pointer
    // setting alone.
    s.custom_pointer = 1;
    EXPECT_EQ(vok_read_custom_mouse(&reg, &s), 0);
    EXPECT_EQ(reg.read_int(0, "Custom Mouse"), 0); // written when missing
    EXPECT_EQ(s.custom_pointer, 1);
    reg.write_int(0, "Custom Mouse", 1);
    EXPECT_EQ(vok_read_custom_mouse(&reg, &s), 1);
    reg.write_int(0, "Custom Mouse", 7);
    EXPECT_EQ(vok_read_custom_mouse(&reg, &s), 0);
    EXPECT_EQ(s.custom_pointer, 1);
    reg.write_int(0, "Custom Mouse", 2);
    EXPECT_EQ(vok_read_custom_mouse(&reg, &s), 0);
    EXPECT_EQ(s.custom_pointer, 0);
}

class Base_Game : public Game_Folder_Test {
  protected:
    void SetUp() override {
        Game_Folder_Test::SetUp();
        // The language file has to be there before a game is made, or the game ends up with error
        // code 1. String 9542 is the lobby name used when the registry has no Zone entry.
        ASSERT_TRUE(plat_write_language("language.dll", {{2002, "Setup failed"}, {9542, "Lobby Zone"}}));
    }
    VOK_Registry product() { return VOK_Registry(VOK_PRODUCT_REGISTRY_KEY); }
};

TEST_F(Base_Game, FirstRunWritesItsFindingsAndTheDefaults) {
    VOK_Startup_Record record;
    vok_fill_startup_record(&record, nullptr, nullptr, "", 1);
    {
        // The block ends the game's life, so the checks after it see what the destructor wrote.
        VOK_Headless_Game game(&record);
        ASSERT_EQ(game.get_error_code(), 0);
        EXPECT_EQ(vok_game, &game);
        VOK_Registry reg(VOK_PRODUCT_REGISTRY_KEY);
        EXPECT_GT(reg.read_int(0, "Processor Speed"), 0);
        EXPECT_GE(reg.read_int(1, "Graphics Detail Level"), 1);
        EXPECT_EQ(reg.read_int(0, "Custom Mouse"), 0);
        EXPECT_STREQ(reg.read_string(0, "Version"), "1.1");
        const char* path = reg.read_string(0, "Game Path");
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path[std::strlen(path) - 1], '/');
        EXPECT_EQ(reg.read_int(1, "Game Speed"), -1); // only at exit
        EXPECT_STREQ(game.settings.lobby_service_name, "Lobby Zone");
    }
    EXPECT_EQ(vok_game, nullptr);
    VOK_Registry reg(VOK_PRODUCT_REGISTRY_KEY);
    expect_stored(reg, {{"Game Speed", 15},
                        {"MP Game Speed", 15},
                        {"Difficulty", 4},
                        {"Rollover Text", 1},
                        {"Mouse Style", 2},
                        {"Scroll Speed", 84},
                        {"Screen Size", -1}});
}

TEST_F(Base_Game, StoredValuesAreReadAndWrittenBack) {
    {
        VOK_Registry reg(VOK_PRODUCT_REGISTRY_KEY);
        reg.write_int(1, "Game Speed", 20);
        reg.write_int(1, "Difficulty", 2);
        reg.write_int(1, "Scroll Speed", 120);
        reg.write_int(1, "Graphics Detail Level", 1);
        reg.write_int(1, "Screen Size", 1280);
        reg.write_string(0, "Zone", "Elsewhere", 10);
    }
    VOK_Startup_Record record;
    // The command line is set against the stored values: detail level 2 over 1, and width 1024
    // over 1280.
    vok_fill_startup_record(&record, nullptr, nullptr, "nosound -g2 1024", 1);
    {
        VOK_Headless_Game game(&record);
        ASSERT_EQ(game.get_error_code(), 0);
        EXPECT_FLOAT_EQ(game.settings.game_speed, 2.0f);
        EXPECT_EQ(game.settings.difficulty, 1);
        EXPECT_EQ(record.scroll_time_unit, 120);
        // The record keeps the stored level while the process settings take the one from the
        // command line, so a level given for one run is not written back at exit.
        EXPECT_EQ(record.graphics_detail, 1);
        EXPECT_EQ(vok_process_settings.graphics_detail_level, 2); // the command line comes later
        EXPECT_EQ(record.screen_width, 1024);
        EXPECT_EQ(record.sound, 0);
        EXPECT_STREQ(game.settings.lobby_service_name, "Elsewhere");
        EXPECT_EQ(game.check_command_line("NOSOUND"), 1);
        EXPECT_EQ(game.check_command_line("LOBBY"), 0);
        // Changed while the game runs, so the destructor has to write the present settings and not
        // those it read: 3.0 as 30 and difficulty 0 as 1.
        game.settings.game_speed = 3.0f;
        game.settings.difficulty = 0;
    }
    VOK_Registry reg(VOK_PRODUCT_REGISTRY_KEY);
    expect_stored(reg, {{"Game Speed", 30},
                        {"Difficulty", 1},
                        {"Scroll Speed", 120},
                        {"Graphics Detail Level", 1},
                        {"Screen Size", 1280}}); // not written without a draw system
}

TEST_F(Base_Game, SecondInstanceAndMissingLanguage) {
    VOK_Startup_Record record;
    vok_fill_startup_record(&record, nullptr, nullptr, "", 1);
    auto first = std::make_unique<VOK_Headless_Game>(&record);
    ASSERT_EQ(first->get_error_code(), 0);
    {
        VOK_Startup_Record again;
        vok_fill_startup_record(&again, nullptr, nullptr, "", 1);
        VOK_Headless_Game second(&again);
        EXPECT_EQ(second.get_error_code(), 4);
        again.single_instance = 0; // the check can be switched off
        // Made while first still holds the lock: with the flag at 0 that is no longer an error.
        VOK_Headless_Game third(&again);
        EXPECT_EQ(third.get_error_code(), 0);
    }
    first.reset();
    // The lock goes with the object.
    plat_instance_lock* lock = plat_acquire_instance_lock(VOK_PRODUCT_TITLE);
    EXPECT_NE(lock, nullptr);
    // Given back at once, because the next game's record still asks for the single-instance check.
    plat_release_instance_lock(lock);

    std::remove("language.dll");
    VOK_Headless_Game without(&record);
    EXPECT_EQ(without.get_error_code(), 1);
    char buf[16];
    // With no language file the text is an empty string, not null.
    EXPECT_STREQ(without.get_code_text(1, 1, 0, buf, sizeof(buf)), "");
}

TEST_F(Base_Game, CodeTexts) {
    ASSERT_TRUE(plat_write_language("language.dll", {{2001, "Cap"},
                                                     {2002, "general"},
                                                     {2003, "display"},
                                                     {2004, "sound"},
                                                     {2005, "network"},
                                                     {2011, "colours"},
                                                     {2013, "directplay"},
                                                     {2017, "memory"},
                                                     {77, "seventy-seven"}}));
    VOK_Startup_Record record;
    vok_fill_startup_record(&record, nullptr, nullptr, "", 1);
    record.single_instance = 0;
    VOK_Headless_Game game(&record);
    ASSERT_EQ(game.get_error_code(), 0);
    // In group 1 a code is turned into a string id, and several codes may share one text: 10 and
    // 12 both give string 2004, and 23 gives 2017. Codes without a text here, -1 among them, give
    // an empty string.
    const std::map<int, std::string> expected = {{0, ""},         {1, "general"},  {2, "general"},
                                                 {3, ""},         {4, "general"},  {5, "general"},
                                                 {6, "general"},  {7, "display"},  {8, "display"},
                                                 {9, "network"},  {10, "sound"},   {11, "display"},
                                                 {12, "sound"},   {13, "display"}, {14, "general"},
                                                 {15, "general"}, {16, "network"}, {17, "display"},
                                                 {18, ""},        {19, "colours"}, {20, "directplay"},
                                                 {21, ""},        {22, ""},        {23, "memory"},
                                                 {24, ""},        {-1, ""}};
    char buf[64];
    for (const auto& [code, text] : expected)
        EXPECT_EQ(std::string(game.get_code_text(1, code, 0, buf, sizeof(buf))), text) << code;
    // Group 2 takes the code as the string id itself, so 77 finds string 77; group 3 gives an
    // empty string for the same code.
    EXPECT_STREQ(game.get_code_text(2, 77, 0, buf, sizeof(buf)), "seventy-seven");
    EXPECT_STREQ(game.get_code_text(3, 77, 0, buf, sizeof(buf)), "");
    EXPECT_STREQ(game.get_error_text(1, 23, buf, sizeof(buf)), "memory");
    EXPECT_STREQ(game.get_string(2001), "Cap");
    char tiny[4];
    // Four bytes hold three letters and the terminator, so directplay is cut to dir.
    EXPECT_STREQ(game.load_string(2013, tiny, sizeof(tiny)), "dir");
    EXPECT_STREQ(game.load_string(5555, buf, sizeof(buf)), "");
}

TEST_F(Base_Game, MessageLoopReturnsTheQuitCode) {
    VOK_Startup_Record record;
    vok_fill_startup_record(&record, nullptr, nullptr, "", 1);
    VOK_Headless_Game game(&record);
    ASSERT_EQ(game.get_error_code(), 0);
    // Posted before the loop starts, so run finds it waiting and ends instead of waiting for
    // input; its result is the posted code.
    PostQuitMessage(3);
    EXPECT_EQ(game.run(), 3);
}
} // namespace
