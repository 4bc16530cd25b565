/*
 * Checks the command-line parser and the filler of the startup record by running them on real
 * structs and comparing fields. Many parser tests go through parse, which fills a record, clears
 * its screen size and applies the line to fresh settings, so no state passes between cases. The
 * log test is different: the debug log's folder and suffix are process-wide, so it saves them
 * first and puts them back at the end.
 */
#include "Engine/game/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "Engine/foundation/debug_log.h"
#include "Engine/game/startup_record.h"

namespace {
// One fresh set of the three structs the parser writes. The record has no default values and holds
// garbage until it is filled; the other two start from their initialisers.
struct Parsed {
    VOK_Startup_Record record;
    VOK_Engine_Settings settings;
    VOK_Process_Settings process;
};

Parsed parse(const char* command_line) {
    Parsed p;
    // The line passes through the record's 256-byte field first, so it is cut to 255 characters
    // before the parser sees it.
    vok_fill_startup_record(&p.record, nullptr, nullptr, command_line, 1);
    // No size, so that every size word shows, 800 included.
    p.record.screen_width = p.record.screen_height = 0;
    vok_parse_engine_command_line(p.record.command_line, &p.record, &p.settings, &p.process);
    return p;
}

struct Word_Case {
    const char* word;
    std::function<bool(const Parsed&)> took_effect;
};

// Every engine word in each of its spellings, in lower and mixed case, alone and inside other text.
TEST(CommandLine, EveryWordInEverySpellingTakesEffect) {
    // -G3 has no entry here because 3 is already the default level and its check would hold
    // without the word.
    const Word_Case cases[] = {
        {"NOSTARTUP", [](const Parsed& p) { return p.record.no_startup_videos == 1; }},
        {"NO STARTUP", [](const Parsed& p) { return p.record.no_startup_videos == 1; }},
        {"NO_STARTUP", [](const Parsed& p) { return p.record.no_startup_videos == 1; }},
        {"SYSTEMMEMORY", [](const Parsed& p) { return p.record.system_memory == 1; }},
        {"SYSTEM MEMORY", [](const Parsed& p) { return p.record.system_memory == 1; }},
        {"SYSTEM_MEMORY", [](const Parsed& p) { return p.record.system_memory == 1; }},
        {"MIDIMUSIC", [](const Parsed& p) { return p.record.music_from_midi == 1 && p.record.music == 1; }},
        {"MIDI MUSIC", [](const Parsed& p) { return p.record.music_from_midi == 1; }},
        {"MIDI_MUSIC", [](const Parsed& p) { return p.record.music_from_midi == 1; }},
        {"MSYNC", [](const Parsed& p) { return p.settings.frame_sync == 1; }},
        {"MFILL", [](const Parsed& p) { return p.process.memory_fill == 1; }},
        {"NOSOUND", [](const Parsed& p) { return p.record.sound == 0; }},
        {"NO SOUND", [](const Parsed& p) { return p.record.sound == 0; }},
        {"NO_SOUND", [](const Parsed& p) { return p.record.sound == 0; }},
        {"-G0", [](const Parsed& p) { return p.process.graphics_detail_level == 0; }},
        {"-G1", [](const Parsed& p) { return p.process.graphics_detail_level == 1; }},
        {"-G2", [](const Parsed& p) { return p.process.graphics_detail_level == 2; }},
        {"800",
         [](const Parsed& p) { return p.record.screen_width == 800 && p.record.screen_height == 600; }},
        {"1024",
         [](const Parsed& p) { return p.record.screen_width == 1024 && p.record.screen_height == 768; }},
        {"1280",
         [](const Parsed& p) { return p.record.screen_width == 1280 && p.record.screen_height == 1024; }},
        {"NOLOGOS", [](const Parsed& p) { return p.process.logos == 0; }},
        {"RESEND1=350", [](const Parsed& p) { return p.process.resend1 == 350 && p.process.resend2 == 0; }},
        {"RESEND2=42", [](const Parsed& p) { return p.process.resend2 == 42 && p.process.resend1 == 0; }},
        {"LOGFPS", [](const Parsed& p) { return p.process.frame_log == 1; }},
        {"LOG FPS", [](const Parsed& p) { return p.process.frame_log == 1; }},
        {"LOG_FPS", [](const Parsed& p) { return p.process.frame_log == 1; }},
        {"NOMUSIC", [](const Parsed& p) { return p.record.music == 0 && p.record.sound == 1; }},
        {"NO MUSIC", [](const Parsed& p) { return p.record.music == 0; }},
        {"NO_MUSIC", [](const Parsed& p) { return p.record.music == 0; }},
        {"NORMALMOUSE", [](const Parsed& p) { return p.settings.custom_pointer == 0; }},
        {"NORMAL MOUSE", [](const Parsed& p) { return p.settings.custom_pointer == 0; }},
        {"NORMAL_MOUSE", [](const Parsed& p) { return p.settings.custom_pointer == 0; }},
    };
    const Parsed plain = parse("");
    for (const Word_Case& c : cases) {
        // A check that already holds for the empty line would prove nothing about its word.
        EXPECT_FALSE(c.took_effect(plain)) << c.word << " holds without the word";
        std::string lower = c.word;
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Every second letter is lowered: NOSOUND becomes nOsOuNd.
        std::string mixed = c.word;
        for (size_t i = 0; i < mixed.size(); i += 2)
            mixed[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(mixed[i])));
        // The last two lines prove the substring search: the word is found after a blank and also
        // glued between other letters, and the number of RESEND1=350 ends at the s of suffix.
        for (const std::string& line : {std::string(c.word), lower, mixed, "x " + lower + " y",
                                        "prefix" + std::string(c.word) + "suffix"})
            EXPECT_TRUE(c.took_effect(parse(line.c_str()))) << "command line \"" << line << "\"";
    }
}

TEST(CommandLine, DefaultsWithoutWords) {
    const Parsed p = parse("");
    EXPECT_EQ(p.record.sound, 1);
    EXPECT_EQ(p.record.music, 1);
    // parse has set the size to 0, so 0 shows that no size word matched; the filler's own value is
    // 800.
    EXPECT_EQ(p.record.screen_width, 0);
    EXPECT_EQ(p.process.graphics_detail_level, 3);
    EXPECT_EQ(p.process.logos, 1);
    EXPECT_EQ(p.settings.custom_pointer, 1); // full screen with DirectDraw: the drawn pointer
}

TEST(CommandLine, LaterTestWinsNotLaterWord) {
    // "-G1" is tested after "-G0", so it wins wherever it is written.
    EXPECT_EQ(parse("-G1 -G0").process.graphics_detail_level, 1);
    // Here too the winner is written first, so the order of writing plays no part.
    EXPECT_EQ(parse("-G3 -G2").process.graphics_detail_level, 3);
    // The level word leaves the record's detail level alone.
    EXPECT_EQ(parse("-G1").record.graphics_detail, 3);
    // Sizes follow the same rule: 1280 and 1024 are tested after 800.
    EXPECT_EQ(parse("1280 800").record.screen_width, 1280);
    EXPECT_EQ(parse("1024 800").record.screen_height, 768);
}

TEST(CommandLine, WordsInsideOtherWordsMatch) {
    // A resend threshold of 800 also selects the 800x600 screen.
    Parsed p = parse("RESEND1=800");
    // The digits are found twice: as the value after RESEND1= and as the size word 800.
    EXPECT_EQ(p.process.resend1, 800);
    EXPECT_EQ(p.record.screen_width, 800);
    EXPECT_EQ(p.record.screen_height, 600);
    EXPECT_EQ(parse("thisisnosoundtrack").record.sound, 0);
}

TEST(CommandLine, MusicWords) {
    Parsed p = parse("MIDIMUSIC");
    EXPECT_EQ(p.record.music_from_midi, 1);
    // The fields hold 0 or 1, so a sum of 0 means that none of the other sources is set.
    EXPECT_EQ(p.record.music_from_cd + p.record.music_from_wav + p.record.music_from_mp3, 0);
    // "NOMUSIC" is read after the MIDI word and switches music off again.
    p = parse("midi_music no_music");
    EXPECT_EQ(p.record.music, 0);
    EXPECT_EQ(p.record.music_from_midi, 1);
}

TEST(CommandLine, ResendValues) {
    Parsed p = parse("resend1=120 resend2=75x");
    EXPECT_EQ(p.process.resend1, 120);
    EXPECT_EQ(p.process.resend2, 75);
    EXPECT_EQ(parse("RESEND1= 900").process.resend1, 0); // nothing before the blank
    EXPECT_EQ(parse("RESEND1=abc").process.resend1, 0);
    // Twenty digits exceed long long too: strtoll returns its largest value, which is then clamped
    // to INT_MAX.
    EXPECT_EQ(parse("RESEND1=99999999999999999999").process.resend1, INT_MAX);
}

TEST(CommandLine, DrawnPointerFollowsDisplay) {
    VOK_Startup_Record r;
    // The parser is called directly rather than through parse, which would refill the record and
    // set both display flags back to 1.
    vok_fill_startup_record(&r, nullptr, nullptr, "", 1);
    VOK_Engine_Settings s;
    VOK_Process_Settings ps;
    r.full_screen = 0;
    vok_parse_engine_command_line("", &r, &s, &ps);
    EXPECT_EQ(s.custom_pointer, 0);
    r.full_screen = 1;
    r.direct_draw = 0;
    vok_parse_engine_command_line("", &r, &s, &ps);
    EXPECT_EQ(s.custom_pointer, 0);
}

TEST(CommandLine, LogFolderAndName) {
    const std::string folder = debug_log_folder(), suffix = debug_log_name_suffix();
    vok_take_log_settings("nothing here");
    EXPECT_EQ(folder, debug_log_folder());
    // The words are matched in any case, and each value ends at the next blank, so nosound does
    // not join the suffix.
    vok_take_log_settings("-x logdir:/tmp/Logs/ lognAme:run7 nosound");
    EXPECT_STREQ(debug_log_folder(), "/TMP/LOGS/"); // upper-cased like every other word
    EXPECT_STREQ(debug_log_name_suffix(), "RUN7");
    vok_take_log_settings("LOGNAME:");
    EXPECT_STREQ(debug_log_name_suffix(), "");
    // EXPECT checks do not stop the test, so these lines run even after a failed one and later
    // tests see the old values.
    set_debug_log_folder(folder.c_str());
    set_debug_log_name_suffix(suffix.c_str());
}

TEST(CommandLine, OnlyTheFirst255CharactersCount) {
    // 254 letters put the N of NOSOUND at place 255 and the rest beyond the cut.
    std::string line(254, 'a');
    line += "NOSOUND";
    EXPECT_EQ(vok_command_line_has(line.c_str(), "NOSOUND"), 0);
    EXPECT_EQ(vok_command_line_has(line.c_str(), "AN"), 1); // the 255th character still counts
    line = std::string(248, 'a') + "NOSOUND";               // ends at exactly 255
    EXPECT_EQ(vok_command_line_has(line.c_str(), "NOSOUND"), 1);
    EXPECT_EQ(vok_upper_command_line(std::string(400, 'q').c_str()).size(), 255u);
    EXPECT_EQ(vok_command_line_has(nullptr, "X"), 0);
    EXPECT_EQ(vok_command_line_has("lobby", "LOBBY"), 1);
}

TEST(StartupRecord, FilledWithProductValues) {
    VOK_Startup_Record r;
    // Fills the record with a pattern that is not zero, so a field the filler forgot would keep it
    // and fail its check.
    std::memset(&r, 0x55, sizeof(r));
    const std::string long_line(300, 'z');
    // The handle 0x10 is only stored and compared, never used as a module.
    vok_fill_startup_record(&r, reinterpret_cast<HINSTANCE>(0x10), nullptr, long_line.c_str(), 3);
    EXPECT_STREQ(r.title, "Quorvane Ostral Tarnholt: Morrow Vovaradud");
    EXPECT_STREQ(r.window_title, r.title);
    EXPECT_STREQ(r.version_text, "1.1");
    EXPECT_STREQ(r.data_file, "data\\kolvi_x1.dat");
    EXPECT_STREQ(
        r.registry_key,
        "Software\\Orrinworks Entertainment Company LLC\\Quorvane Ostral Tarnholt: Morrow Vovaradud\\1.0");
    // 300 characters are cut to 255, which with the terminator fill the 256-byte field.
    EXPECT_EQ(std::strlen(r.command_line), 255u);
    EXPECT_EQ(r.show_command, 3);
    EXPECT_EQ(r.program_instance, reinterpret_cast<HINSTANCE>(0x10));
    EXPECT_STREQ(r.menu_resource, "");
    EXPECT_EQ(r.comm_player_count, 8);
    EXPECT_EQ(r.scroll_speed, 84);
    EXPECT_EQ(r.scroll_time_unit, 42);
    EXPECT_FLOAT_EQ(r.nudge_step, 0.05f);
    EXPECT_EQ(r.mouse_style, 2);
    EXPECT_EQ(r.graphics_detail, 3);
    EXPECT_STREQ(r.folders[VOK_FOLDER_DATA], "data\\");
    EXPECT_STREQ(r.folders[VOK_FOLDER_PROGRAM], "");
    EXPECT_STREQ(r.folders[VOK_FOLDER_SAVEGAME_MULTI], "savegame\\multi\\");
    EXPECT_STREQ(r.folders[VOK_FOLDER_SOUND_STREAM], "sound\\stream\\");
    EXPECT_STREQ(r.folders[VOK_FOLDER_RANDOM], "random\\");
    // The program folder is empty and is passed over; each other folder must end in a backslash.
    for (const auto& f : r.folders)
        if (f[0]) {
            EXPECT_EQ(f[std::strlen(f) - 1], '\\') << f;
        }
    // The used record is filled again, so the old 255-character line must be gone as well.
    vok_fill_startup_record(&r, nullptr, nullptr, nullptr, 1);
    EXPECT_STREQ(r.command_line, "");
}
} // namespace
