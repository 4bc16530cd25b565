/*
 * Checks the input script from text to effect: a script is parsed into events, and the events are
 * run either straight through an injector or step by step through a player, against hosts that
 * write down what reaches them. The panel log holds the messages a panel received and the host log
 * holds the application's verbs, so comparing each with one string fixes both the content and the
 * order of what was sent. The first tests pick events by step themselves. The later ones let the
 * player count steps, which is where awaits, repeats, timeouts and failures come in.
 */
#include "Engine/game/input_script.h"

#include "Engine/panels/panel.h"
#include "Platform/win_messages.h"

#include <gtest/gtest.h>

#include <map>

namespace input_script_tests {

// A panel that writes down the messages it gets.
struct Recording_Panel : panel {
    // Entries end in a semicolon and are appended in order of arrival, so one string comparison
    // also catches an extra, missing or swapped message.
    std::string log;
    int handle_mouse_move(int x, int y, int c, int s) override {
        log += "move " + std::to_string(x) + "," + std::to_string(y) + flags(c, s) + ";";
        return 1;
    }
    int handle_mouse_down(int b, int x, int y, int c, int s) override {
        log += "down" + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y) + flags(c, s) + ";";
        return 1;
    }
    // The position is left out of the entry, so a release at a wrong point would not show in the
    // log; the flags are kept.
    int handle_mouse_up(int b, int, int, int c, int s) override {
        log += "up" + std::to_string(b) + flags(c, s) + ";";
        return 1;
    }
    int handle_mouse_dbl_click(int b, int, int, int, int) override {
        log += "dbl" + std::to_string(b) + ";";
        return 1;
    }
    // The low word of the parameter carries the button and modifier state. A first extra button
    // alone reads 32 and a second 64, the values of MK_XBUTTON1 and MK_XBUTTON2.
    int handle_x_button(UINT, WPARAM w, LPARAM) override {
        log += "xbutton " + std::to_string(LOWORD(w)) + ";";
        return 1;
    }
    // The delta is the signed high word. Without the cast to int16_t a notch backward, -120, would
    // be logged as 65416.
    int handle_mouse_wheel(UINT, WPARAM w, LPARAM) override {
        log += "wheel " + std::to_string(int16_t(HIWORD(w))) + ((w & MK_CONTROL) ? " ctrl" : "") +
               ((w & MK_SHIFT) ? " shift" : "") + ";";
        return 1;
    }
    int handle_char(int c, LPARAM) override {
        log += std::string("char ") + char(c) + ";";
        return 1;
    }
    // Takes the messages that arrive as a plain window message; the tests see the close request
    // here, as 16, which is WM_CLOSE.
    LRESULT handle_message(HWND, UINT m, WPARAM, LPARAM) override {
        log += "message " + std::to_string(m) + ";";
        return 1;
    }
    int handle_key_down(int key, LPARAM, int, int, int) override {
        log += "key " + std::to_string(key) + ";";
        return 1;
    }
    // Writes ctrl before shift whatever order the script line used, so expected strings must keep
    // that order.
    static std::string flags(int c, int s) { return std::string(c ? " ctrl" : "") + (s ? " shift" : ""); }
};

// Leaves request_close, find_label and window_routing at their defaults. A close therefore arrives
// as a message in root's log, and the messages go straight to root. The host's own log is separate
// from root's, so the order between a panel message and a host verb is not checked.
struct Recording_Host : VOK_Input_Host {
    Recording_Panel root;
    std::string log;
    panel* input_panel() override { return &root; }
    void set_mouse_mode(int m, int v) override { log += "mode " + std::to_string(m) + " " + std::to_string(v) + ";"; }
    void set_minimap_mode(int n) override { log += "minimap " + std::to_string(n) + ";"; }
    void advance_clock(int ms) override { log += "wait " + std::to_string(ms) + ";"; }
    void print_screen() override { log += "shot;"; }
    void map_print(int s) override { log += "print " + std::to_string(s) + ";"; }
    void print_abort() override { log += "abort;"; }
    void dump(const std::string& what) override { log += "dump " + what + ";"; }
    void resize(int w, int h) override { log += "resize " + std::to_string(w) + "x" + std::to_string(h) + ";"; }
    void select(const std::vector<int>& ids) override {
        log += "select";
        for (int id : ids) log += " " + std::to_string(id);
        log += ";";
    }
};


TEST(InputScript, EveryVerbReachesPanelOrHost) {
    VOK_Input_Script script;
    std::string error;
    // The first line ends in CR LF and the others in LF, so both line ends are covered, as is a
    // comment after the arguments of a line.
    ASSERT_TRUE(script.parse("# a comment\r\n"
                             "2 point 10 20\n"
                             "2 click left 10 20\n"
                             "2 press right 30 40 ctrl shift # held\n"
                             "2 release right 30 40\n"
                             "3 double 5 6\n"
                             "3 key left down\n"
                             "3 key left up\n"
                             "3 key f12 down\n"
                             "4 mode 100 1\n4 minimap_mode 2\n4 wait 250\n"
                             "4 print_screen\n4 map_print 4\n4 print_abort\n"
                             "4 dump layout\n4 resize 1024 768\n",
                             "s", 10, error))
        << error;
    // The comment line yields no event, which leaves sixteen of the seventeen lines.
    ASSERT_EQ(script.events().size(), 16u);
    Recording_Host host;
    VOK_Input_Injector inject;
    // No line has STEP 1, so the first pass also covers a step without events. The pointers from
    // events_of refer to the script's own events, so the script must outlive their use.
    for (long long step = 1; step <= 4; ++step)
        for (const VOK_Input_Event* e : script.events_of(step))
            inject.run(*e, host);
    // The pointer moves to a button's point only when it is not there already.
    EXPECT_EQ(host.root.log, "move 10,20;down1 10,20;up1;"
                             "move 30,40 ctrl shift;down2 30,40 ctrl shift;up2;"
                             "move 5,6;down1 5,6;up1;dbl1;up1;"
                             "key 37;key 123;");
    // The verbs of step 4 share one step, so this order proves that lines of a step run in file
    // order.
    EXPECT_EQ(host.log, "mode 100 1;minimap 2;wait 250;shot;print 4;abort;dump layout;resize 1024x768;");
    // Left went down and up again, F12 only down. The panel log shows nothing for the release, so
    // the injector's key state is the place where it can be checked.
    EXPECT_FALSE(inject.key_down(VK_LEFT));
    EXPECT_TRUE(inject.key_down(VK_F12));
    // The last pointer event was the double click at 5,6, and that is where the pointer must have
    // stayed.
    int x = 0, y = 0;
    EXPECT_TRUE(inject.pointer(x, y));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
}

TEST(InputScript, ScreenVerbsReachPanelOrHost) {
    VOK_Input_Script script;
    std::string error;
    // Covers the buttons beyond left and right, both wheel directions, typing with shift held, and
    // a select with no ids, which is valid and hands the host an empty list.
    ASSERT_TRUE(script.parse("1 click middle 7 8 ctrl\n"
                             "1 click x1 7 8\n1 click x2 7 8\n"
                             "2 wheel 2 ctrl\n2 wheel -1 shift\n"
                             "3 key shift down\n3 type a7\n"
                             "4 close\n4 select 5 12\n4 select\n",
                             "s", 10, error))
        << error;
    Recording_Host host;
    VOK_Input_Injector inject;
    for (long long step = 1; step <= 4; ++step)
        for (const VOK_Input_Event* e : script.events_of(step))
            inject.run(*e, host);
    // The wheel's delta is 120 a notch; typed letters go as capital key codes, then as characters.
    EXPECT_EQ(host.root.log, "move 7,8 ctrl;down3 7,8 ctrl;up3 ctrl;xbutton 32;xbutton 64;"
                             "wheel 240 ctrl;wheel -120 shift;key 16;key 65;char a;key 55;char 7;message 16;");
    // The close is missing here because this host keeps the default request_close, which sends
    // message 16 to the panel instead.
    EXPECT_EQ(host.log, "select 5 12;select;");
}

TEST(InputScript, BadLinesAreNamedAndNothingIsKept) {
    // Each reason is a fragment of the expected error, so the wording around it may change without
    // breaking the test. The fragment must still be particular enough to tell one check from
    // another.
    const struct {
        const char* line;
        const char* reason;
    } cases[] = {
        {"0 point 1 2", "STEP from 1"},
        {"11 point 1 2", "STEP from 1"},
        {"x point 1 2", "STEP from 1"},
        {"1", "STEP from 1"},
        {"1 jump 1 2", "unknown verb"},
        {"1 point 1", "takes X Y"},
        {"1 point 1 2 3", "takes X Y"},
        {"1 point 40000 2", "takes X Y"},
        {"1 release x1 1 2", "left|right X Y"},
        {"1 click left 1 2 alt", "neither shift nor ctrl"},
        {"1 click left 1 2 shift shift", "neither shift nor ctrl"},
        {"1 key nokey down", "no key name"},
        {"1 key left sideways", "NAME down|up"},
        {"1 mode 256 0", "mode takes"},
        {"1 minimap_mode 3", "from 0 to 2"},
        {"1 wait -1", "wait takes"},
        {"1 map_print 0", "SCALE from 1"},
        {"1 print_screen now", "no arguments"},
        {"1 dump", "dump takes"},
        {"1 dump everything", "dump takes"},
        {"1 dump layout buttons", "dump takes"},
        {"1 resize 63 600", "resize takes"},
        {"1 resize 800", "resize takes"},
        {"1 resize 800 4097", "resize takes"},
        {"1 press middle 1 2", "left|right X Y"},
        {"1 click x3 1 2", "left|right|middle|x1|x2"},
        {"1 wheel 0", "wheel takes"},
        {"1 wheel 11", "wheel takes"},
        {"1 wheel 1 alt", "neither shift nor ctrl"},
        {"1 close now", "no arguments"},
        {"1 select x", "object ids"},
        {"1 select -4", "object ids"},
        {"1 await", "await takes"},
        {"1 await Main", "await takes"},
        {"1 await \"\"", "await takes"},
        {"1 await \"Main Menu", "await takes"},
        {"1 await \"Main Menu\" soon", "MS from 0"},
        {"1 await \"Main Menu\" -5", "MS from 0"},
        {"1 await \"Main Menu\" 5 every", "every STEPS"},
        {"1 await \"Main Menu\" 5 every 0", "every STEPS"},
        {"1 await \"Main Menu\" 5 each 3", "every STEPS"},
        {"1 await \"Main Menu\" 5 every 3 4", "every STEPS"},
        {"1 click_label", "ID or"},
        {"1 click_label -3", "ID or"},
        {"1 click_label 12 13", "ID or"},
        {"1 click_label \"OK\" 4", "ID or"},
        {"1 click_label \"\"", "ID or"},
        {"1 type", "takes a TEXT"},
    };
    for (const auto& c : cases) {
        // A fresh script for each case, so that what one case leaves behind cannot hide a failure
        // in the next.
        VOK_Input_Script script;
        std::string error;
        ASSERT_TRUE(script.parse("1 point 0 0\n", "s", 10, error));
        EXPECT_FALSE(script.parse(std::string("2 wait 5\n") + c.line + "\n", "in.txt", 10, error)) << c.line;
        EXPECT_NE(error.find("in.txt:2: "), std::string::npos) << c.line << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << ": " << error;
        // A refused script leaves the one read before.
        EXPECT_EQ(script.events().size(), 1u) << c.line;
    }
}

// A host with a current screen name and labels at fixed places, for the player's verbs.
struct Screen_Host : Recording_Host {
    // Empty until a test sets it, so an await on a named screen is not met at the start.
    std::string screen;
    std::map<std::string, std::pair<int, int>> labels;
    int closes = 0;
    // An unknown text leaves x and y untouched and returns false, which the player turns into a
    // failure for a plain click_label line.
    bool find_label(const std::string& text, int& x, int& y) override {
        const auto it = labels.find(text);
        if (it == labels.end()) return false;
        x = it->second.first;
        y = it->second.second;
        return true;
    }
    // Counts the requests instead of passing them on, so in tests with this host a close does not
    // appear in root's log.
    void request_close() override { ++closes; }
    std::string current_screen_name() override { return screen; }
};

TEST(InputScript, AwaitHoldsTheLinesAfterItAndCountsStepsFromThere) {
    VOK_Input_Script script;
    std::string error;
    // The '#' on the await line starts a comment, while the one on the type line belongs to its
    // text. At 20 ms a step the 100 ms leave room for the three waiting steps below.
    ASSERT_TRUE(script.parse("1 await \"Main Menu\" 100 # a type of wait\n"
                             "2 click_label \"Single Player\"\n"
                             "2 type ab # c\n"
                             "3 close\n",
                             "s", 1000, error))
        << error;
    ASSERT_EQ(script.events()[2].text, "ab # c"); // a type line keeps its '#'
    Screen_Host host;
    host.labels["Single Player"] = {300, 240};
    // The player keeps a reference to the script, not a copy, so the script has to live as long as
    // the player.
    VOK_Input_Player player(script, 20);
    // Three steps on another screen: nothing runs.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(player.step(host), VOK_Input_Player::State::running);
    EXPECT_EQ(host.root.log, "");
    host.screen = "Main Menu";
    // Meeting the await takes up this whole step, and the count of later lines starts at the next
    // one.
    EXPECT_EQ(player.step(host), VOK_Input_Player::State::running); // the await is met
    EXPECT_EQ(player.step(host), VOK_Input_Player::State::running); // step 1 after it: nothing due
    EXPECT_EQ(host.root.log, "");
    EXPECT_EQ(player.step(host), VOK_Input_Player::State::running); // step 2: the click at the label
    // The click, then the typed line: letters and the space by key and character, '#' by character.
    EXPECT_EQ(host.root.log,
              "move 300,240;down1 300,240;up1;key 65;char a;key 66;char b;key 32;char  ;char #;key 32;char  ;"
              "key 67;char c;");
    EXPECT_EQ(host.closes, 0);
    // This is step 3 after the await. The close is the last line, so the player reports finished
    // in the same step that runs it, not one step later.
    EXPECT_EQ(player.step(host), VOK_Input_Player::State::finished);
    EXPECT_EQ(host.closes, 1);
}

// A click refused at first (a start before every player is ready) is made good by repeating it while the
// awaited screen is not current; once its label is gone the repeat is skipped rather than failing.
TEST(InputScript, AwaitEveryRepeatsTheLineBeforeItWhileItWaits) {
    VOK_Input_Script script;
    std::string error;
    // All three lines say STEP 1, but the close counts from the moment the await is met. The
    // await's 1000 ms are 50 steps, far more than the test uses, so a timeout cannot interfere.
    ASSERT_TRUE(script.parse("1 click_label \"Start\"\n1 await \"Game\" 1000 every 3\n1 close\n", "s", 1000, error))
        << error;
    Screen_Host host;
    host.labels["Start"] = {10, 20};
    VOK_Input_Player player(script, 20);
    // The repeated click has no move, because the pointer still stands on the label from the first
    // click.
    const std::string click = "move 10,20;down1 10,20;up1;", again = "down1 10,20;up1;"; // the mouse is there
    EXPECT_EQ(player.step(host), VOK_Input_Player::State::running); // the first click; the await starts
    EXPECT_EQ(host.root.log, click);
    // The call that began the await counts as its first waiting step, so these two calls are the
    // second and third, and the repeat falls on the third.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(player.step(host), VOK_Input_Player::State::running);
    EXPECT_EQ(host.root.log, click + again); // the third waiting step repeats it
    host.labels.clear(); // a countdown runs: the button is gone
    // The next repeat falls due on the third of these calls. Its label is missing by then, yet the
    // player must stay running and send nothing.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(player.step(host), VOK_Input_Player::State::running);
    EXPECT_EQ(host.root.log, click + again);
    host.screen = "Game";
    EXPECT_EQ(player.step(host), VOK_Input_Player::State::running);
    // The call before met the await; this one is step 1 after it, runs the close and finishes.
    EXPECT_EQ(player.step(host), VOK_Input_Player::State::finished);
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(host.root.log, click + again);
}

TEST(InputScript, PlayerFailuresNameTheLine) {
    // The steps field is the number of the call that must fail, and each call before it must still
    // report running.
    const struct {
        const char* script;
        int steps;
        const char* error;
    } cases[] = {
        // 100 ms at 20 ms a step: the sixth step waiting is past it.
        {"1 await \"Other\" 100\n", 6, "line 1: screen \"Other\" not current within 100 ms"},
        {"1 point 1 1\n3 click_label \"Missing\"\n", 3, "line 2: no shown widget shows \"Missing\""},
    };
    for (const auto& c : cases) {
        VOK_Input_Script script;
        std::string error;
        ASSERT_TRUE(script.parse(c.script, "s", 1000, error)) << error;
        Screen_Host host;
        host.screen = "Main Menu";
        VOK_Input_Player player(script, 20);
        for (int i = 1; i < c.steps; ++i) EXPECT_EQ(player.step(host), VOK_Input_Player::State::running) << c.script;
        EXPECT_EQ(player.step(host), VOK_Input_Player::State::failed) << c.script;
        EXPECT_EQ(player.error(), c.error);
        // A failed player runs nothing more.
        EXPECT_EQ(player.step(host), VOK_Input_Player::State::failed);
    }
}

// Letters and digits map to the character code of the capital letter or digit, which is their
// virtual-key code. Names are lower case, so "A" is unknown, and f13 lies just past the last
// function key.
TEST(InputScript, KeyNames) {
    EXPECT_EQ(VOK_Input_Script::key_code("a"), 'A');
    EXPECT_EQ(VOK_Input_Script::key_code("7"), '7');
    EXPECT_EQ(VOK_Input_Script::key_code("f1"), VK_F1);
    EXPECT_EQ(VOK_Input_Script::key_code("pagedown"), VK_NEXT);
    EXPECT_EQ(VOK_Input_Script::key_code("f13"), 0);
    EXPECT_EQ(VOK_Input_Script::key_code("A"), 0);
}

} // namespace input_script_tests
