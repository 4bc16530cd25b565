/*
 * Checks the taunt player alone, then the message log with a real taunt player behind it. The
 * fixture installs fake services that work on the globals here, since the services are plain
 * function pointers and cannot capture a test's state. SetUp resets those globals and TearDown
 * removes the services, so one test's settings do not reach the next. Results are read from the
 * log's slots, from the recorded posts and from the stream manager, which shows the taunts being
 * played.
 */
#include "Engine/game/message_log.h"
#include "Engine/sound/stream_sound_manager.h"
#include "Engine/sound/taunt_player.h"
#include "Engine/sound/test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace message_log_tests {

using namespace sound_test;

namespace {
// The window is left out: the logs here are made with a null one.
struct Posted {
    UINT message;
    WPARAM code;
    LPARAM slot;
};
std::vector<Posted> posted;
std::map<int, int> computer_slots;
int my_number = 1;

void post(HWND, UINT m, WPARAM w, LPARAM l) {
    posted.push_back({m, w, l});
}
// snprintf returns the length, so an unknown id gives 0, which the log takes as no text.
int strings(int id, char* buf, int size) {
    const char* t = id == 12108 ? "<Team> " : id == 12122 ? "<All> " : id == 12123 ? "<Note> " : "";
    return std::snprintf(buf, static_cast<size_t>(size), "%s", t);
}
int me() {
    return my_number;
}
// Plays the seat table: a slot counts as a computer player once a test puts it in the map.
int is_computer(int slot) {
    return computer_slots.count(slot) ? 1 : 0;
}

class Chat : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(mixer.ok);
        VOK_Message_Log_Services s;
        s.load_string = strings;
        s.my_player_number = me;
        s.is_computer_slot = is_computer;
        s.post_message = post;
        VOK_Message_Log::set_services(s);
        posted.clear();
        computer_slots.clear();
        my_number = 1;
        dir = std::filesystem::current_path() / "taunt-test";
        // Taunts are found by the number in the file name, so files left by an earlier test could
        // be picked up in this one.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        folder = dir.string() + "/";
    }
    void TearDown() override { VOK_Message_Log::set_services({}); }
    // A taunt file: a short MP3 when lame is there, else a tiny WAV image under an .mp3 name.
    void make_taunt(const char* name) {
        if (have_program("sox") && have_program("lame")) {
            const std::string wav = (dir / "src.wav").string();
            ASSERT_TRUE(run("sox -n -r 22050 -c 1 -b 16 -e signed-integer '" + wav + "' synth 0.3 sine 300"));
            ASSERT_TRUE(run("lame --quiet '" + wav + "' '" + (dir / name).string() + "'"));
            // The source WAV goes away so that the folder holds just the taunts.
            std::filesystem::remove(wav);
        } else {
            write_file((dir / name).string(), make_wav(ramp(100), 1, 22050));
        }
    }
    Manual_Mixer mixer{22050};
    // The taunt player is not handed this manager, yet the tests see its streams here; a count of
    // 0 is the sign that nothing plays.
    VOK_Stream_Sound_Manager streams;
    std::filesystem::path dir;
    std::string folder;
};
} // namespace

TEST_F(Chat, TauntLinesMuteAndFiles) {
    VOK_Taunt_Player taunts(nullptr, folder.c_str());
    // local says whether the line is the local player's, number is the expected taunt. Blanks
    // before the digits are skipped and the number ends at the first other character, so "  12x"
    // gives 12. 0 and 1000 lie outside the accepted range, whose top, 999, is tested too.
    struct Case {
        const char* line;
        int local;
        int number;
    } lines[] = {{"7", 0, 7},    {"!7", 0, 7},      {"7 ha ha", 0, 7}, {"  12x", 0, 12}, {"0", 0, 0},
                 {"1000", 0, 0}, {"hello 7", 0, 0}, {"-5", 0, 0},      {"999", 1, 999},  {"!", 0, 0}};
    for (const Case& c : lines)
        EXPECT_EQ(taunts.handle_chat_line(c.line, c.local), c.number) << c.line;

    EXPECT_EQ(taunts.handle_chat_line("!MuTe", 0), 0 + 0); // another player's: no change
    EXPECT_FALSE(taunts.is_muted());
    EXPECT_EQ(taunts.handle_chat_line("!mute please", 1), 0);
    EXPECT_TRUE(taunts.is_muted());
    // While muted, a plain taunt line returns 0, the same answer as a line without a number.
    EXPECT_EQ(taunts.handle_chat_line("7", 0), 0);
    EXPECT_EQ(taunts.play_taunt(7), 0);
    EXPECT_EQ(taunts.handle_chat_line("!NOMUTE", 0), 0);
    EXPECT_TRUE(taunts.is_muted());
    taunts.handle_chat_line("!nomute", 1);
    EXPECT_FALSE(taunts.is_muted());

    // No file yet: nothing plays, but the line is still a taunt.
    EXPECT_EQ(taunts.play_taunt(7), 0);
    EXPECT_EQ(streams.get_count(), 0);
    // Both "07 " files fit taunt 7; the expected one is made second, so the order of creation does
    // not decide.
    make_taunt("07 b second.mp3");
    make_taunt("07 A first.mp3");
    make_taunt("070 other.mp3");
    write_file((dir / "08 not audio.mp3").string(), std::vector<uint8_t>(5000, 'x'));
    EXPECT_EQ(taunts.play_taunt(8), 0); // not a valid MP3: nothing plays
    // The checks from here need a real MP3 to play, which make_taunt cannot produce without lame.
    if (!have_program("lame")) GTEST_SKIP() << "lame is not installed";
    EXPECT_EQ(taunts.handle_chat_line("!7 take that", 0), 7);
    char names[5][260];
    uint32_t pos[5];
    ASSERT_EQ(streams.get_playing(5, names, pos), 1);
    EXPECT_EQ(std::string(names[0]), folder + "07 A first.mp3");
}

TEST_F(Chat, RingSlotsWrapAndPrefixes) {
    VOK_Message_Log log(nullptr, nullptr, folder.c_str());
    EXPECT_EQ(VOK_Message_Log::current(), &log);
    EXPECT_EQ(log.get_capacity(), 50);
    // The first message lands in slot 1, so slot 0 is still null here.
    ASSERT_EQ(log.add_message(nullptr, "first", -1, 1), 1);
    EXPECT_EQ(log.get_newest_index(), 1);
    EXPECT_STREQ(log.get_message(1), "first");
    EXPECT_EQ(log.get_message(0), nullptr);
    EXPECT_EQ(log.get_message(51), nullptr);
    EXPECT_EQ(log.get_message(-1), nullptr);
    // Fifty more messages: m50 fills slot 50 and m51 wraps to slot 0, the one still empty.
    for (int i = 2; i <= 51; ++i)
        log.add_message(nullptr, ("m" + std::to_string(i)).c_str(), -1, 1);
    EXPECT_EQ(log.get_newest_index(), 0);
    EXPECT_TRUE(log.is_wrapped());
    EXPECT_STREQ(log.get_message(0), "m51");
    // The ring is full now, so m52 overwrites "first" in slot 1.
    log.add_message(nullptr, "m52", -1, 1);
    EXPECT_EQ(log.get_newest_index(), 1);
    EXPECT_STREQ(log.get_message(1), "m52");
    log.clear();
    EXPECT_EQ(log.get_newest_index(), 0);
    EXPECT_FALSE(log.is_wrapped());
    EXPECT_EQ(log.get_message(1), nullptr);

    posted.clear();
    ASSERT_EQ(log.add_message("Ada", "#hello all", 3, 0), 1);
    EXPECT_STREQ(log.get_message(1), "@#3<All> Ada: hello all");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, WM_USER);
    EXPECT_EQ(posted[0].code, static_cast<WPARAM>(CHAT_RECEIVED));
    EXPECT_EQ(posted[0].slot, 1);
    log.add_message("Ada", "#hello all", 3, 0, 1); // raw: no prefix step
    EXPECT_STREQ(log.get_message(2), "@#3Ada: #hello all");
    log.add_message("Bob", ";team", -1, 1);
    EXPECT_STREQ(log.get_message(3), "<Team> Bob: team");
    EXPECT_EQ(posted.back().code, static_cast<WPARAM>(CHAT_RECEIVED_SILENT));
    log.add_message(nullptr, "*note", 4, 1);
    EXPECT_STREQ(log.get_message(4), "@#4<Note> note");
    posted.clear();
    log.add_message(nullptr, "*quiet", -1, 2);
    EXPECT_STREQ(log.get_message(5), "quiet"); // kind 2, neither name nor slot: the body alone
    // A stored_only line with a name and a sender still gets its tag and name; it is just not
    // announced.
    log.add_message("Cy", "x", 2, 2);
    EXPECT_STREQ(log.get_message(6), "@#2Cy: x");
    EXPECT_TRUE(posted.empty());
    log.add_message("Dee", "y", 12, 1); // no such slot: no colour tag
    EXPECT_STREQ(log.get_message(7), "Dee: y");

    // The setters take players 1 to 9 and the getters 0 to 9; a number outside is dropped on
    // writing and reads as 0.
    log.set_in_chat_group(0, 1);
    EXPECT_EQ(log.is_in_chat_group(0), 0);
    log.set_in_chat_group(9, 1);
    EXPECT_EQ(log.is_in_chat_group(9), 1);
    EXPECT_EQ(log.is_in_chat_group(10), 0);
    log.set_player_ignored(10, 1);
    EXPECT_EQ(log.is_player_ignored(10), 0);
}

TEST_F(Chat, TauntsInTheLog) {
    make_taunt("05 hi.mp3");
    VOK_Message_Log log(nullptr, nullptr, folder.c_str());
    computer_slots[4] = 1;
    // A computer player's taunt keeps only the words, with the leading blank.
    log.add_message("AI", "5 hello", 4, 0);
    EXPECT_STREQ(log.get_message(1), "@#4AI:  hello");
    posted.clear();
    // The cut is 1 for the mark plus 1 for the digit, the whole of "!5". Slot 2 was claimed before
    // that, so it is not null.
    EXPECT_EQ(log.add_message("AI", "!5", 4, 0), 0); // nothing left: empty slot, nothing posted
    EXPECT_STREQ(log.get_message(2), "");
    EXPECT_TRUE(posted.empty());
    // A human's taunt stays in the line.
    log.add_message("Ada", "5", 2, 0);
    EXPECT_STREQ(log.get_message(3), "@#2Ada: 5");
    // An ignored player's line is shown, its taunt not played.
    streams.release_all();
    log.set_player_ignored(3, 1);
    posted.clear();
    log.add_message("Bob", "5", 3, 0);
    EXPECT_STREQ(log.get_message(4), "@#3Bob: 5");
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(streams.get_count(), 0);
    // The local player's "!mute" reaches the taunt player.
    my_number = 2;
    log.add_message("Me", "!MUTE", 2, 0);
    EXPECT_TRUE(log.get_taunt_player()->is_muted());
}

} // namespace message_log_tests
