#include "Game/gamescreen/morak_screen_game.h"

#include "Engine/foundation/resource_file.h"
#include "Engine/foundation/resource_writer.h"
#include "Engine/game/message_log.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/graphics/shape.h"
#include "Engine/graphics/shape_test_image.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_msg.h"
#include "Engine/view/diam_map.h"
#include "Engine/view/main_view.h"
#include "Engine/world/command_processor.h"
#include "Game/units/building_test_support.h"
#include "Game/units/morak_building.h"
#include "Game/view/morak_diamond_map.h"
#include "Game/world/morak_command_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace morak_screen_game_tests {

struct Shape_Resource {
    const char* name;
    int id;
};

// Every shape the screen loads; the misc icons (53011) are optional.
std::vector<Shape_Resource> required_shapes() {
    std::vector<Shape_Resource> out = {{"btncmd", 50721},    {"btnbord1", 50712}, {"btngame", 50751},
                                       {"btngame2x", 50754}, {"mcursors", 51000}, {"icomap_b", 50788},
                                       {"icomap_c", 50789},  {"icomap_d", 50790}, {"RECOBUTT", 53008}};
    for (int c = 1; c <= 8; ++c) {
        out.push_back({"ico_bld", 53240 + c});
        out.push_back({"ico_unit", 53250 + c});
        out.push_back({"btntech", 53260 + c});
    }
    return out;
}

std::string source_file(const std::string& relative) {
    const char* root = std::getenv("TARNHOLT_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : "../../..") + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A one-frame 1 x 1 image whose row is empty.
std::vector<uint8_t> tiny_shape() {
    return slp_test::empty_image("screen test");
}

// The screen description's controls shape: frames 0, 1 and 3 empty, frame 2 (a ticked box) a 6 x 6
// block of colour 200.
std::vector<uint8_t> controls_shape() {
    const VOK_SLP_Frame_Parts empty = slp_test::empty_frame();
    static std::vector<uint8_t> outline, commands;
    static std::vector<uint32_t> offsets;
    outline.clear(), commands.clear(), offsets.clear();
    for (int r = 0; r < 6; ++r) {
        outline.insert(outline.end(), {0, 0, 0, 0});
        offsets.push_back(uint32_t(commands.size()));
        commands.push_back(6 << 2);
        commands.insert(commands.end(), 6, 200);
        commands.push_back(0x0F);
    }
    VOK_SLP_Frame_Parts tick;
    tick.description.width = 6;
    tick.description.height = 6;
    tick.description.data_size = int32_t(commands.size());
    tick.description.outline_entries = outline.data();
    tick.description.row_offsets = offsets.data();
    tick.commands = commands.data();
    return write_slp_image({empty, empty, tick, empty}, "screen test controls");
}

class Screen_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        panel_system().shutdown();
        VOK_Resource_File::close_all();
        ASSERT_EQ(ds.init(nullptr, nullptr, nullptr, VOK_Draw_System::mode_direct_draw,
                          VOK_Draw_System::display_full_screen, 800, 600, 0),
                  1);
        area = ds.back_buffer;
    }
    void TearDown() override {
        VOK_Resource_File::close_all();
        panel_system().shutdown();
    }
    // The archive of the screen's content, without the shape `left_out` (0: all of them), with the
    // layout table given (empty: the content's own).
    void write_content(int left_out, std::string layout = "", bool misc = true) {
        VOK_Resource_File::close_all();
        VOK_Resource_Writer w;
        const std::vector<uint8_t> shape = tiny_shape();
        for (const Shape_Resource& s : required_shapes())
            if (s.id != left_out) w.add(RESOURCE_SLP, uint32_t(s.id), shape.data(), shape.size());
        if (misc) w.add(RESOURCE_SLP, 53011, shape.data(), shape.size());
        const std::vector<uint8_t> controls = controls_shape();
        w.add(RESOURCE_SLP, 50620, controls.data(), controls.size());
        if (layout.empty()) layout = source_file("content/screens/screen_coords.txt");
        w.add(RESOURCE_BINA, 53290, layout.data(), layout.size());
        const std::string scr6 = source_file("content/screens/scr6.sin");
        w.add(RESOURCE_BINA, 50056, scr6.data(), scr6.size());
        ASSERT_TRUE(w.write("screen_test.drs"));
        VOK_Resource_File::open_archive("screen_test.drs", "tkvf", "", 0);
    }
    VOK_Draw_System ds;
    VOK_Draw_Area* area = nullptr;
};

TEST_F(Screen_Test, BuildsAndPlacesItsChildrenByWidth) {
    write_content(0);
    std::string error;
    auto screen = morak_make_game_screen(area, nullptr, nullptr, error);
    ASSERT_NE(screen, nullptr) << error;
    // The content's 800 columns: the view below the 20-pixel bar, the grid in steps of 41.
    const VOK_Main_View* v = screen->main_view();
    EXPECT_EQ(v->x, 0);
    EXPECT_EQ(v->y, 20);
    EXPECT_EQ(v->width, 800);
    EXPECT_EQ(v->height, 412);
    EXPECT_EQ(screen->button(1)->x - screen->button(0)->x, 41);
    EXPECT_EQ(screen->button(4)->y - screen->button(0)->y, 41);
    EXPECT_FALSE(screen->button(21)->active);
    EXPECT_EQ(screen->button(22)->get_state(), 1);
    EXPECT_EQ(screen->frame_art_resource(), 0) << "no frame art in this content: the plain fallback";
    EXPECT_EQ(screen->is_replay_panel_shown(), 0);
    EXPECT_NE(screen->get_building_icons(), nullptr) << "no viewing player reads as civilization 1";

    // Resizes keep the lines that were shown or hidden, and take the width's columns.
    screen->statistics_line(3)->set_active(1);
    screen->trigger_line(1)->set_active(0);
    screen->trigger_line(2)->set_active(1);
    for (int width : {1024, 1280, 800}) {
        screen->handle_size(width, 600);
        EXPECT_EQ(screen->statistics_line(3)->active, 1) << width;
        EXPECT_EQ(screen->statistics_line(4)->active, 0) << width;
        EXPECT_EQ(screen->trigger_line(1)->active, 0) << width;
        EXPECT_EQ(screen->trigger_line(2)->active, 1) << width;
    }
    screen->handle_size(1024, 768);
    EXPECT_EQ(screen->button(1)->x - screen->button(0)->x, 42);
    EXPECT_EQ(v->height, 544);
    EXPECT_GE(screen->visible_chat_lines(), 1);
    EXPECT_LE(screen->visible_chat_lines(), 8);
    EXPECT_FALSE(screen->construction_failed);
}

TEST_F(Screen_Test, EachMissingShapeFailsConstructionCleanly) {
    for (const Shape_Resource& s : required_shapes()) {
        write_content(s.id);
        std::string error;
        EXPECT_EQ(morak_make_game_screen(area, nullptr, nullptr, error), nullptr) << s.name << " " << s.id;
        EXPECT_NE(error.find(std::to_string(s.id)), std::string::npos) << error;
        panel_system().shutdown();
    }
    // The misc icons are optional.
    write_content(0, "", false);
    std::string error;
    EXPECT_NE(morak_make_game_screen(area, nullptr, nullptr, error), nullptr) << error;
}

TEST_F(Screen_Test, BadLayoutTableFailsConstruction) {
    std::string table = source_file("content/screens/screen_coords.txt");
    // Cut the table after row 30: the chat rows are missing.
    size_t cut = 0;
    for (int row = 0; row < 31; ++row)
        cut = table.find("\r\n", cut) + 2;
    write_content(0, table.substr(0, cut));
    std::string error;
    EXPECT_EQ(morak_make_game_screen(area, nullptr, nullptr, error), nullptr);
    EXPECT_NE(error.find("row 31"), std::string::npos) << error;
}

TEST_F(Screen_Test, RedrawUnderADialogTestsIntersectionNotCorners) {
    write_content(0);
    std::string error;
    auto screen = morak_make_game_screen(area, nullptr, nullptr, error);
    ASSERT_NE(screen, nullptr) << error;
    // A tall child and a wide dialog cross: no corner of either lies inside the other.
    panel child, above, dialog;
    child.setup(area, screen.get(), 100, 0, 10, 300, 0);
    above.setup(area, screen.get(), 100, 250, 10, 10, 0);
    above.z_order = child.z_order + 5;
    dialog.setup(area, nullptr, 0, 100, 300, 10, 0);
    panel_system().modal_panel = &dialog;
    above.redraw_level = 0;
    screen->redraw_overlapping(&child, &child, 1);
    EXPECT_EQ(above.redraw_level, 1) << "the crossing child is under the dialog: what lies above it redraws";
    // Apart from the dialog nothing is marked.
    dialog.set_rect(400, 400, 50, 50);
    above.redraw_level = 0;
    screen->redraw_overlapping(&child, &child, 1);
    EXPECT_EQ(above.redraw_level, 0);
    panel_system().modal_panel = nullptr;
}

// Services with a full-map print, in a single-player or network game, that record what Ctrl+F12 does.
struct Print_Services : MORAK_Screen_Services {
    bool network = false, ready = true, paused = false;
    int opened = 0;
    std::vector<int> sounds;
    bool multiplayer() const override { return network; }
    bool full_map_print_ready() const override { return ready; }
    void pause_for_map_print() override { paused = true; }
    void open_full_map_print() override { opened += paused ? 1 : 100; }
    bool is_paused() const override { return paused; }
    void play_interface_sound(int index) override { sounds.push_back(index); }
    int mode_set = -1;
    void set_mouse_mode(int mode, int) override { mode_set = mode; }
};

TEST_F(Screen_Test, CtrlF12PausesForTheFullMapPrintOutsideANetworkGame) {
    write_content(0);
    struct Case {
        const char* name;
        bool network, ready;
        int opened;
        bool paused;
        std::vector<int> sounds;
    };
    for (const Case& c : {Case{"single player", false, true, 1, true, {}},
                          Case{"network game in play: refused", true, true, 0, false, {3}},
                          Case{"no full-map print", false, false, 0, false, {}}}) {
        Print_Services services;
        services.network = c.network;
        services.ready = c.ready;
        std::string error;
        auto screen = morak_make_game_screen(area, nullptr, &services, error);
        ASSERT_NE(screen, nullptr) << error;
        // With or without Shift and Alt the key is the print's, never a cheat character.
        EXPECT_EQ(screen->key_down_action(VK_F12, 0, 1, 1, 1), 1) << c.name;
        EXPECT_EQ(screen->cheat_count, 0) << c.name;
        EXPECT_EQ(services.opened, c.opened) << c.name << ": opened after the pause";
        EXPECT_EQ(services.paused, c.paused) << c.name;
        EXPECT_EQ(services.sounds, c.sounds) << c.name;
    }
}

TEST_F(Screen_Test, EscapeEndsHelpModeFirstEvenWhilePaused) {
    write_content(0);
    Print_Services services;
    std::string error;
    auto screen = morak_make_game_screen(area, nullptr, &services, error);
    ASSERT_NE(screen, nullptr) << error;
    screen->main_view()->options.mouse_mode = 7;
    screen->enter_help_mode();
    ASSERT_EQ(screen->help_mode, 1);
    services.paused = false;
    EXPECT_EQ(screen->key_down_action(VK_ESCAPE, 0, 0, 0, 0), 1);
    EXPECT_EQ(screen->help_mode, 0);
    EXPECT_EQ(services.mode_set, -1) << "ending help mode cancels nothing else";
    // The next Escape cancels the placement's mouse mode; paused, help mode still ends.
    screen->key_down_action(VK_ESCAPE, 0, 0, 0, 0);
    EXPECT_EQ(services.mode_set, 0);
    services.paused = true;
    screen->enter_help_mode();
    screen->key_down_action(VK_ESCAPE, 0, 0, 0, 0);
    EXPECT_EQ(screen->help_mode, 0);
}

} // namespace morak_screen_game_tests

namespace morak_screen_game_tests {

// Services whose world update deletes the screen, as a network game's end replaces the screens.
struct Replacing_Services : MORAK_Screen_Services {
    std::unique_ptr<MORAK_Screen_Game>* screen = nullptr;
    bool replaced = false;
    uint32_t clock = 0;
    uint32_t now() const override { return clock; }
    int update_world(VOK_Game_World*) override {
        screen->reset();
        replaced = true;
        return 0;
    }
    bool screens_replaced() const override { return replaced; }
};

TEST_F(Screen_Test, AWorldUpdateThatDeletesTheScreenEndsTheUpdate) {
    write_content(0);
    Replacing_Services services;
    std::string error;
    std::unique_ptr<MORAK_Screen_Game> screen = morak_make_game_screen(area, nullptr, &services, error);
    ASSERT_NE(screen, nullptr) << error;
    services.screen = &screen;
    services.clock = 1000;
    // Under the address sanitizer any touch of the deleted screen fails here.
    MORAK_Screen_Game* raw = screen.get();
    raw->handle_game_update();
    EXPECT_EQ(screen, nullptr);
}

// Services that count the close requests the screen passes on, in a game state of the test's choice.
struct Close_Services : MORAK_Screen_Services {
    int state = 4;
    bool small = false;
    int asked = 0;
    int game_state() const override { return state; }
    bool minimised() const override { return small; }
    void ask_close() override { ++asked; }
};

TEST_F(Screen_Test, TheWindowsCloseIsNeverLost) {
    write_content(0);
    struct Case {
        const char* name;
        int state;
        bool minimised;
        int asked;
    };
    Close_Services services;
    std::string error;
    auto screen = morak_make_game_screen(area, nullptr, &services, error);
    ASSERT_NE(screen, nullptr) << error;
    for (const Case& c : {Case{"in play", 4, false, 1}, Case{"in play, minimised", 5, true, 0},
                          Case{"waiting for players who left", 2, false, 1}, Case{"ended", 3, true, 1}}) {
        services.state = c.state;
        services.small = c.minimised;
        services.asked = 0;
        screen->close_question_pending = 0;
        screen->handle_message(nullptr, WM_CLOSE, 0, 0);
        // A second close while the first is pending asks nothing more.
        screen->handle_message(nullptr, WM_CLOSE, 0, 0);
        EXPECT_EQ(services.asked, c.asked) << c.name;
    }
}

// Services that record the cheat texts they are asked about.
struct Cheat_Services : MORAK_Screen_Services {
    std::vector<std::string> asked;
    bool check_cheat_code(VOK_Player*, const char* text) override {
        asked.push_back(text);
        return asked.back() == "OPEN";
    }
};

TEST_F(Screen_Test, CheatTypingKeepsTheLastFiftyCharactersTerminated) {
    write_content(0);
    Cheat_Services services;
    std::string error;
    auto screen = morak_make_game_screen(area, nullptr, &services, error);
    ASSERT_NE(screen, nullptr) << error;
    std::string typed;
    for (int i = 0; i < 60; ++i) {
        const char c = char('A' + i % 26);
        typed += c;
        EXPECT_EQ(screen->key_down_action(c, 0, 1, 1, 1), 1);
    }
    ASSERT_EQ(services.asked.size(), 60u);
    EXPECT_EQ(services.asked.back(), typed.substr(10)) << "the oldest characters leave first";
    EXPECT_EQ(services.asked.back().size(), 50u);
    // Lower case counts as capitals, other keys do not count; an accepted code empties the buffer.
    screen->cheat_count = 0;
    for (int c : {'o', '-', 'p', 'e', 'n'})
        screen->key_down_action(c, 0, 1, 1, 1);
    EXPECT_EQ(services.asked.back(), "OPEN");
    EXPECT_EQ(screen->cheat_count, 0);
    EXPECT_STREQ(screen->cheat_buffer, "");
}

} // namespace morak_screen_game_tests

namespace morak_screen_game_tests {

struct Clock_Services : MORAK_Screen_Services {
    uint32_t clock = 5000;
    uint32_t now() const override { return clock; }
};

TEST_F(Screen_Test, TheDiplomacyButtonBlinksEverySecondUntilTurnedOff) {
    write_content(0);
    Clock_Services services;
    std::string error;
    auto screen = morak_make_game_screen(area, nullptr, &services, error);
    ASSERT_NE(screen, nullptr) << error;
    tpnl_btn* b = screen->button(16);
    ASSERT_EQ(b->shown_frame, 0);
    screen->handle_idle();
    EXPECT_EQ(b->shown_frame, 0) << "no blinking without a proposal";
    screen->set_chat_blink(1);
    const struct {
        uint32_t at;
        int frame;
    } steps[] = {{5000, 1}, {5500, 1}, {5999, 1}, {6000, 0}, {6400, 0}, {7100, 1}};
    for (const auto& s : steps) {
        services.clock = s.at;
        screen->handle_idle();
        EXPECT_EQ(b->shown_frame, s.frame) << s.at;
    }
    screen->set_chat_blink(0);
    EXPECT_EQ(b->shown_frame, 0);
    EXPECT_EQ(b->state_frames[0], 6) << "the picture stays";
    services.clock = 9000;
    screen->handle_idle();
    EXPECT_EQ(b->shown_frame, 0);
}

// Changed objectives: the objectives button switches between frames 10 and 8 every second, the
// notice shows beside it; the button pressed (code 168) ends both.
TEST_F(Screen_Test, ChangedObjectivesBlinkUntilLookedAt) {
    write_content(0);
    Clock_Services services;
    std::string error;
    auto screen = morak_make_game_screen(area, nullptr, &services, error);
    ASSERT_NE(screen, nullptr) << error;
    tpnl_btn* b = screen->button(27);
    services.clock = 4000;
    screen->handle_idle();
    EXPECT_EQ(b->state_frames[0], 8) << "no blinking before a change";
    EXPECT_EQ(screen->objective_notice_shown(), 0);
    screen->set_objective_notice(1);
    const struct {
        uint32_t at;
        int frame;
    } steps[] = {{5000, 10}, {5999, 10}, {6000, 8}, {6500, 8}, {7000, 10}};
    for (const auto& s : steps) {
        services.clock = s.at;
        screen->handle_idle();
        EXPECT_EQ(b->state_frames[0], s.frame) << s.at;
    }
    EXPECT_EQ(screen->objective_notice_shown(), 1);
    screen->command_button_pressed(168, 0, 0);
    EXPECT_EQ(screen->objective_notice_shown(), 0);
    EXPECT_EQ(screen->objective_notice(), 0);
    EXPECT_EQ(b->state_frames[0], 8);
    services.clock = 9000;
    screen->handle_idle();
    EXPECT_EQ(b->state_frames[0], 8) << "looked at: no more blinking";
}

} // namespace morak_screen_game_tests

namespace morak_screen_game_tests {

struct Profile_Services : MORAK_Screen_Services {
    uint8_t bytes[3] = {0, 0, 0};
    uint8_t stored[3] = {9, 9, 9};
    void get_person_bytes(uint8_t out[3]) override {
        for (int i = 0; i < 3; ++i)
            out[i] = bytes[i];
    }
    void set_person_bytes(const uint8_t in[3]) override {
        for (int i = 0; i < 3; ++i)
            stored[i] = in[i];
    }
};

TEST_F(Screen_Test, TheProfilesInterfaceBytesSetTheClockAndStatistics) {
    write_content(0);
    const struct {
        uint8_t clock, shown, mode;
        int want_mode, pressed, clock_mode;
    } cases[] = {
        {1, 1, 3, 3, 24, 2},
        {0, 1, 2, 2, 23, 0},
        {0, 1, 0, 0, 22, 0},
        // A mode the screen does not have reads as 0.
        {0, 1, 7, 0, 22, 0},
        {1, 0, 255, 0, 22, 2},
    };
    for (const auto& c : cases) {
        Profile_Services services;
        services.bytes[0] = c.clock;
        services.bytes[1] = c.shown;
        services.bytes[2] = c.mode;
        std::string error;
        auto screen = morak_make_game_screen(area, nullptr, &services, error);
        ASSERT_NE(screen, nullptr) << error;
        EXPECT_EQ(screen->statistics_mode, c.want_mode) << int(c.mode);
        EXPECT_EQ(screen->button(c.pressed)->get_state(), 1) << int(c.mode);
        std::string clocks = screen->clocks_report();
        const std::string first = clocks.substr(0, clocks.find('\n'));
        EXPECT_EQ(first.substr(0, first.find(' ', 16)), "clock game mode " + std::to_string(c.clock_mode));
        screen.reset();
        EXPECT_EQ(services.stored[2], c.want_mode) << "the profile keeps the screen's choice";
        panel_system().shutdown();
    }
}

} // namespace morak_screen_game_tests

namespace morak_screen_game_tests {

// The chat lines follow the message log: the newest at the bottom, each text's colour tag read.
TEST_F(Screen_Test, ChatLinesFollowTheLog) {
    write_content(0);
    std::string error;
    auto screen = morak_make_game_screen(area, nullptr, nullptr, error);
    ASSERT_NE(screen, nullptr) << error;
    VOK_Message_Log log(nullptr);
    auto add = [&](const char* text) {
        log.add_message(nullptr, text, -1, 0, 1);
        screen->show_chat_history(log.get_newest_index());
    };
    auto line = [&](const std::string& name) {
        const std::string report = screen->lines_report();
        const size_t at = report.find("line " + name + " ");
        return at == std::string::npos ? std::string() : report.substr(at, report.find('\n', at) - at);
    };
    add("<RED>first");
    EXPECT_EQ(line("chat7"), "line chat7 font 0 colour 37 first");
    add("second <RED>");
    EXPECT_EQ(line("chat6"), "line chat6 font 0 colour 37 first");
    EXPECT_EQ(line("chat7"), "line chat7 font 0 colour 255 second <RED>");
    // Past the log's capacity the ring wraps; scrolling back over it visits each slot once.
    for (int i = 0; i < 70; ++i)
        add(("m" + std::to_string(i)).c_str());
    EXPECT_EQ(line("chat7"), "line chat7 font 0 colour 255 m69");
    EXPECT_EQ(line("chat0"), "line chat0 font 0 colour 255 m62");
    for (int i = 0; i < 10; ++i)
        screen->scroll_chat_history(-1);
    for (int i = 0; i < 10; ++i)
        screen->scroll_chat_history(1);
    screen->scroll_chat_history(0);
    // Trigger lines: a leading tag colours, lines outside 0..2 are ignored, an empty text clears.
    screen->show_trigger_message("<GREY>hold the bridge", -1, 0, 1);
    screen->show_trigger_message("lost", -1, 5, 7);
    EXPECT_EQ(line("trigger1"), "line trigger1 font 0 colour 133 hold the bridge");
    screen->show_trigger_message("plain", -1, 3, 0);
    EXPECT_EQ(line("trigger0"), "line trigger0 font 0 colour 243 plain");
    screen->show_trigger_message("", -1, 0, 1);
    EXPECT_EQ(line("trigger1"), "");
}

// Codes not in the table do nothing, paused or not, with or without a world.
TEST_F(Screen_Test, UnlistedCommandCodesDoNothing) {
    write_content(0);
    std::string error;
    auto screen = morak_make_game_screen(area, nullptr, nullptr, error);
    ASSERT_NE(screen, nullptr) << error;
    const std::string before = screen->buttons_report() + screen->lines_report();
    for (int code : {0, 4, 16, 112, 120, 122, 183, -1, 100000})
        for (int right : {0, 1})
            screen->command_button_pressed(code, 12345, right);
    EXPECT_EQ(screen->buttons_report() + screen->lines_report(), before);
    EXPECT_EQ(screen->line0_string(), 0);
}

} // namespace morak_screen_game_tests

// ---------------------------------------------------------------- command codes over a world

namespace morak_screen_game_tests {

// The application's side as the codes reach it: pause, mouse mode, sounds and dialogs recorded.
struct Recording_Services : MORAK_Screen_Services {
    VOK_Player* viewer = nullptr;
    bool paused = false;
    int mode = -1;
    std::vector<int> sounds;
    std::vector<std::string> opened;
    VOK_Player* current_player() override { return viewer; }
    bool is_paused() const override { return paused; }
    void set_mouse_mode(int m, int) override { mode = m; }
    void play_interface_sound(int index) override { sounds.push_back(index); }
    void open_diplomacy_dialog() override { opened.push_back("diplomacy"); }
    void open_objective_dialog() override { opened.push_back("objectives"); }
    void open_tech_tree() override { opened.push_back("tech tree"); }
    void open_menu_dialog() override { opened.push_back("menu"); }
    int quick_chat = 1; // what opening the quick chat dialog answers
    int open_quick_chat_dialog() override {
        opened.push_back("quick chat");
        return quick_chat;
    }
    std::vector<int32_t> idle; // the objects the game calls idle
    bool is_idle(const VOK_Static_Object* o) const override {
        return o && std::find(idle.begin(), idle.end(), o->id) != idle.end();
    }
};

constexpr int16_t prepaid_hall = 68;

// A screen over the buildings' small world, player 1 viewing, its commands taken by the game's
// handler (no communications: the last record built is what went out).
struct Coded_Screen {
    building_test::Fixture f;
    Recording_Services svc;
    MORAK_Command_Handler* handler = nullptr;
    std::unique_ptr<MORAK_Screen_Game> screen;
    std::string error;

    explicit Coded_Screen(VOK_Draw_Area* area) {
        if (!f.w) return;
        auto h = std::make_unique<MORAK_Command_Handler>(nullptr, f.w.get());
        handler = h.get();
        f.w->command_processor = std::move(h);
        for (int n = 1; n <= 2; ++n) {
            MORAK_Player* p = f.player(n);
            p->master_types.resize(std::max<size_t>(p->master_types.size(), MORAK_Player::prepaid_type + 1));
            p->master_types.resize(std::max<size_t>(p->master_types.size(), prepaid_hall + 1));
            p->master_types[prepaid_hall] = building_test::building_type(prepaid_hall, 3, 1.5f, 10, 100);
            auto field = building_test::building_type(MORAK_Player::prepaid_type, 3, 1.5f, 10, 100);
            field->costs[0] = {1, 60, 1, 0}; // 60 carbon each
            p->master_types[MORAK_Player::prepaid_type] = std::move(field);
            p->master_types[building_test::hall]->selection_level = 3;
        }
        svc.viewer = f.player(1);
        screen = morak_make_game_screen(area, f.w.get(), &svc, error);
    }
    MORAK_Player* viewer() const { return f.player(1); }
    // Selects the object alone.
    void select(VOK_Static_Object* o) const {
        viewer()->clear_selection();
        if (o) viewer()->select_object(o, 0);
    }
    // The record of the last command built, forgotten afterwards (empty: none).
    std::vector<uint8_t> take() const {
        std::vector<uint8_t> r = handler->last_command();
        handler->reset();
        return r;
    }
};

int32_t i32_at(const std::vector<uint8_t>& r, int at) {
    return r.size() >= size_t(at + 4) ? vok_command_i32(r.data() + at) : -999;
}
int16_t i16_at(const std::vector<uint8_t>& r, int at) {
    return r.size() >= size_t(at + 2) ? static_cast<int16_t>(r[size_t(at)] | r[size_t(at) + 1] << 8) : -999;
}

// Line 0 after a press: the string expected (above 0), any shortage (below 0) or nothing (0).
void expect_line0(int shown, int expected, const char* name) {
    if (expected > 0) {
        EXPECT_EQ(shown, expected) << name;
    } else if (expected < 0) {
        EXPECT_NE(shown, 0) << name << ": the shortage is reported";
    } else {
        EXPECT_EQ(shown, 0) << name;
    }
}

// The next idle soldier: each search selects the idle soldier after the last one found, round the
// player's objects; busy soldiers and a dead one are passed over; one cycle finds the selected one
// again only when it is the only one; with none idle, interface sound 3 and the selection stays.
TEST_F(Screen_Test, NextIdleSoldierGoesRoundTheIdleOnesOnce) {
    write_content(0);
    Coded_Screen s(area);
    ASSERT_NE(s.screen, nullptr) << s.error;
    std::vector<VOK_Static_Object*> units;
    for (int i = 0; i < 5; ++i) {
        units.push_back(s.viewer()->VOK_Player::make_object(building_test::soldier, 4.5f + i, 4.5f, 0.0f));
        ASSERT_NE(units.back(), nullptr);
        units.back()->set_state(2);
    }
    units[3]->set_state(3); // dead: never found, even when called idle
    s.svc.idle = {units[0]->id, units[2]->id, units[3]->id, units[4]->id};
    auto next = [&] {
        s.screen->select_next(MORAK_Screen_Game::search_soldier);
        return s.viewer()->selection_count > 0 ? s.viewer()->selection[0]->id : -1;
    };
    EXPECT_EQ(next(), units[0]->id);
    EXPECT_EQ(next(), units[2]->id); // unit 1 is busy
    EXPECT_EQ(next(), units[4]->id); // unit 3 is dead
    EXPECT_EQ(next(), units[0]->id); // round again
    EXPECT_TRUE(s.svc.sounds.empty());
    s.svc.idle = {units[0]->id};
    EXPECT_EQ(next(), units[0]->id) << "the only idle one is selected already";
    EXPECT_EQ(s.svc.sounds, std::vector<int>{3});
    s.svc.idle.clear();
    s.select(units[1]);
    EXPECT_EQ(next(), units[1]->id) << "none idle: the selection stays";
    EXPECT_EQ(s.svc.sounds, (std::vector<int>{3, 3}));
}

// Training: the queue's limit of 15, the count lowered to what the player can pay with the shortage
// reported, a removal that never asks for means, and nothing at all while paused.
TEST_F(Screen_Test, TrainingCountsFollowTheQueueAndTheMeans) {
    write_content(0);
    struct Case {
        const char* name;
        int queued, food, code, right;
        bool paused;
        int sent;         // the count of the train record; 0 none sent
        int line0, sound; // 0: none
    };
    const Case cases[] = {
        {"one", 0, 1000, 18, 0, false, 1, 0, 0},
        {"five with Shift", 0, 1000, 113, 0, false, 5, 0, 0},
        {"twenty asked at twelve queued: three", 12, 100000, -1, 0, false, 3, 0, 0},
        {"five asked, two paid: two after the report", 0, 100, 113, 0, false, 2, -1, 3},
        {"not even one paid", 0, 49, 18, 0, false, 0, -1, 3},
        {"right button removes one", 3, 0, 18, 1, false, -1, 0, 0},
        {"Shift and right button remove five", 3, 0, 113, 1, false, -5, 0, 0},
        {"full queue refuses, also a removal", 15, 1000, 18, 1, false, 0, 3088, 3},
        {"paused", 0, 1000, 18, 0, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Coded_Screen s(area);
        ASSERT_NE(s.screen, nullptr) << s.error;
        MORAK_Building_Object* b = s.f.finished(building_test::hall, 10.0f, 10.0f);
        ASSERT_NE(b, nullptr);
        b->queue_total = static_cast<int16_t>(c.queued);
        s.f.set(1, 0, static_cast<float>(c.food));
        s.select(b);
        s.take();
        s.svc.paused = c.paused;
        if (c.code < 0)
            s.screen->train(building_test::soldier, 20);
        else
            s.screen->command_button_pressed(c.code, building_test::soldier, c.right);
        const std::vector<uint8_t> r = s.take();
        if (c.sent == 0) {
            EXPECT_TRUE(r.empty() || r[0] != morak_command_train) << c.name;
        } else {
            ASSERT_FALSE(r.empty()) << c.name;
            EXPECT_EQ(r[0], morak_command_train) << c.name;
            EXPECT_EQ(i32_at(r, 4), b->id) << c.name;
            EXPECT_EQ(i16_at(r, 10), building_test::soldier) << c.name;
            EXPECT_EQ(i32_at(r, 12), c.sent) << c.name;
        }
        expect_line0(s.screen->line0_string(), c.line0, c.name);
        EXPECT_EQ(s.svc.sounds, c.sound ? std::vector<int>{c.sound} : std::vector<int>{}) << c.name;
    }
}

// The prepaid stock: at most 40 held, the count lowered to what the player can pay, the right
// button refunding, and only at a finished building of the stock's seller.
TEST_F(Screen_Test, PrepaidStockCountsFollowTheLimitAndTheMeans) {
    write_content(0);
    struct Case {
        const char* name;
        int held, carbon, code, right;
        bool seller;
        int sub_code, sent; // the game-state record's sub-code and count; 0 none sent
        int line0;
    };
    const Case cases[] = {
        {"one", 0, 1000, 173, 0, true, game_state_buy_prepaid, 1, 0},
        {"five, thirty-eight held: two", 38, 100000, 174, 0, true, game_state_buy_prepaid, 2, 0},
        {"forty held: refused", 40, 100000, 173, 0, true, 0, 0, 3039},
        {"five asked, three paid", 0, 180, 174, 0, true, game_state_buy_prepaid, 3, -1},
        {"none paid", 0, 59, 173, 0, true, 0, 0, -1},
        {"right button refunds one", 4, 0, 173, 1, true, game_state_refund_prepaid, 1, 0},
        {"right button with Shift refunds five", 9, 0, 174, 1, true, game_state_refund_prepaid, 5, 0},
        {"another building sells none", 0, 1000, 173, 0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Coded_Screen s(area);
        ASSERT_NE(s.screen, nullptr) << s.error;
        MORAK_Building_Object* b = s.f.finished(c.seller ? prepaid_hall : building_test::hall, 10.0f, 10.0f);
        ASSERT_NE(b, nullptr);
        s.viewer()->prepaid_stock = c.held;
        s.f.set(1, 1, static_cast<float>(c.carbon));
        s.select(b);
        s.take();
        s.screen->command_button_pressed(c.code, c.code == 173 ? MORAK_Player::prepaid_type : 0, c.right);
        const std::vector<uint8_t> r = s.take();
        if (c.sent == 0) {
            EXPECT_TRUE(r.empty() || r[0] != morak_command_game_state) << c.name;
        } else {
            ASSERT_GE(r.size(), 6u) << c.name;
            EXPECT_EQ(r[0], morak_command_game_state) << c.name;
            EXPECT_EQ(r[1], c.sub_code) << c.name;
            EXPECT_EQ(i16_at(r, 2), 1) << c.name;
            EXPECT_EQ(i16_at(r, 4), c.sent) << c.name;
        }
        expect_line0(s.screen->line0_string(), c.line0, c.name);
    }
}

// The codes that open the game's dialogs, change the mini-map or the groups, each paused and not.
TEST_F(Screen_Test, DialogGroupAndMapCodesAct) {
    write_content(0);
    Coded_Screen s(area);
    ASSERT_NE(s.screen, nullptr) << s.error;
    MORAK_Building_Object* b = s.f.finished(building_test::hall, 10.0f, 10.0f);
    ASSERT_NE(b, nullptr);
    s.select(b);

    // Dialogs: diplomacy waits for the game to run; objectives and the tech tree open while paused too.
    s.svc.paused = true;
    s.screen->command_button_pressed(14, 0, 0);
    s.screen->command_button_pressed(168, 0, 0);
    s.screen->command_button_pressed(149, 0, 0);
    EXPECT_EQ(s.svc.opened, (std::vector<std::string>{"objectives", "tech tree"}));
    s.svc.paused = false;
    s.screen->set_chat_blink(1);
    s.screen->command_button_pressed(14, 0, 0);
    EXPECT_EQ(s.svc.opened.back(), "diplomacy");
    EXPECT_EQ(s.screen->chat_blink, 0) << "the proposal was seen";

    // The chat entry opens for a player still in the game; one who has lost is told so.
    s.screen->command_button_pressed(13, 0, 0);
    EXPECT_TRUE(s.screen->chat_entry_open());
    s.screen->close_chat_entry();
    s.viewer()->game_status = 2;
    s.screen->command_button_pressed(13, 0, 0);
    EXPECT_FALSE(s.screen->chat_entry_open());
    EXPECT_EQ(s.screen->line0_string(), 3070);

    // Enter opens the quick chat; the chat entry stands in when the dialog
    // cannot be had; a player who has lost is told so and nothing opens.
    s.svc.opened.clear();
    EXPECT_EQ(s.screen->key_down_action(VK_RETURN, 0, 0, 0, 0), 1);
    EXPECT_TRUE(s.svc.opened.empty()) << "a lost player opens no chat";
    s.viewer()->game_status = 0;
    EXPECT_EQ(s.screen->key_down_action(VK_RETURN, 0, 0, 0, 0), 1);
    EXPECT_EQ(s.svc.opened, (std::vector<std::string>{"quick chat"}));
    EXPECT_FALSE(s.screen->chat_entry_open());
    s.svc.quick_chat = 0;
    s.screen->key_down_action(VK_RETURN, 0, 0, 0, 0);
    EXPECT_TRUE(s.screen->chat_entry_open());
    s.screen->close_chat_entry();

    // Code 44 switches the mini-map's terrain off and on, each time with every tile drawn anew.
    ASSERT_NE(s.screen->mini_map(), nullptr);
    const bool was_off = MORAK_Diamond_Map::terrain_off;
    s.screen->mini_map()->full_redraw = 0;
    s.screen->command_button_pressed(44, 0, 0);
    EXPECT_NE(MORAK_Diamond_Map::terrain_off, was_off);
    EXPECT_EQ(s.screen->mini_map()->full_redraw, 1);
    s.screen->command_button_pressed(44, 0, 0);
    EXPECT_EQ(MORAK_Diamond_Map::terrain_off, was_off);

    // Groups: code 88 brings the selection into the first selected object's group, code 9 takes it
    // out (not while paused).
    MORAK_Building_Object* c = s.f.finished(building_test::hall, 20.0f, 10.0f);
    ASSERT_NE(c, nullptr);
    s.select(c);
    s.viewer()->define_hot_group(4);
    s.viewer()->select_object(b, 0);
    s.screen->command_button_pressed(88, 0, 0);
    EXPECT_EQ(b->group_mask, 1u << 4);
    EXPECT_EQ(c->group_mask, 1u << 4);
    s.select(b);
    s.viewer()->select_object(c, 0);
    s.svc.paused = true;
    s.screen->command_button_pressed(9, 0, 0);
    EXPECT_EQ(b->group_mask, 1u << 4);
    s.svc.paused = false;
    s.screen->command_button_pressed(9, 0, 0);
    EXPECT_EQ(b->group_mask, 0u);
    EXPECT_EQ(c->group_mask, 0u);
    // With no selected object in a group, code 88 leaves the groups as they are (none).
    s.select(b);
    s.screen->command_button_pressed(88, 0, 0);
    EXPECT_EQ(b->group_mask, 0u);
}

// Removing a gather point sends the gather-point command with no target and no place for the
// selected buildings, and never touches their queues.
TEST_F(Screen_Test, RemovingTheGatherPointSendsNoTargetAndNoPlace) {
    write_content(0);
    Coded_Screen s(area);
    ASSERT_NE(s.screen, nullptr) << s.error;
    MORAK_Building_Object* b = s.f.finished(building_test::hall, 10.0f, 10.0f);
    ASSERT_NE(b, nullptr);
    s.select(b);
    s.take();
    s.screen->command_button_pressed(152, 0, 0);
    const std::vector<uint8_t> r = s.take();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0], morak_command_set_gather_point);
    EXPECT_EQ(i32_at(r, 4), -1) << "no target";
    EXPECT_EQ(s.svc.mode, 0);
}

} // namespace morak_screen_game_tests

namespace morak_screen_game_tests {

// The rollover's questions: language strings "S<id>" (a few as formats), the pointer and the clock.
struct Rollover_Services : MORAK_Screen_Services {
    uint32_t clock = 5000;
    int px = -1, py = -1;
    std::vector<std::string> shown;
    uint32_t now() const override { return clock; }
    bool pointer(int* x, int* y) const override {
        *x = px;
        *y = py;
        return px >= 0;
    }
    std::string language_string(int id) const override {
        switch (id) {
        case 19732:
            return "[%s]";
        case 700:
            return "Queued: %s";
        case 701:
            return "%d of %s";
        case 702:
            return "100%% %s";
        case 800:
            return "";
        }
        return "S" + std::to_string(id);
    }
    const char* hotkey_text(int code) override { return code == 100 ? "Q" : ""; }
    void text_shown(const char* panel, int id) override {
        shown.push_back(std::string(panel) + " " + std::to_string(id));
    }
};

struct Rollover_Screen {
    Rollover_Services services;
    std::unique_ptr<MORAK_Screen_Game> screen;
    explicit Rollover_Screen(VOK_Draw_Area* area) {
        std::string error;
        screen = morak_make_game_screen(area, nullptr, &services, error);
        if (!screen) return;
        screen->main_view()->set_focus(1);
        // Command button 0 with texts of its own, button 1 with language strings only.
        screen->set_command_button(screen->get_command_shape(), 0, 3, 100, 7, 4000, 5000, 0, "Long zero",
                                   "Short zero", 0);
        screen->set_command_button(screen->get_command_shape(), 1, 4, 101, 0, 4001, 5001, 0, nullptr,
                                   "Short one", 0);
    }
    static void centre(const panel* p, int& x, int& y) {
        x = p->x + p->width / 2;
        y = p->y + p->height / 2;
    }
    void point_at(const panel* p, uint32_t at) {
        centre(p, services.px, services.py);
        services.clock = at;
        screen->update_rollover();
    }
};

// Which help a point gives, with the long rollover help off and on: the main view, a command button with its
// own texts (the key in its short text already, after the long one), a game button by its language strings,
// the mini-map's frame off its diamond, and a point off the screen.
TEST_F(Screen_Test, EachPointGivesTheHelpOfWhatLiesThere) {
    write_content(0);
    Rollover_Screen s(area);
    ASSERT_NE(s.screen, nullptr);
    MORAK_Screen_Game& g = *s.screen;
    int x = 0, y = 0;
    for (int setting : {0, 1}) {
        SCOPED_TRACE(setting);
        g.long_rollover_help = setting;
        Rollover_Screen::centre(g.main_view(), x, y);
        MORAK_Screen_Game::Rollover r = g.find_rollover(x, y);
        EXPECT_EQ(r.target, g.main_view());
        EXPECT_EQ(r.string_id, -1) << "nothing under the pointer in a view without a world";
        EXPECT_EQ(g.rollover_text(r), "");

        Rollover_Screen::centre(g.button(0), x, y);
        r = g.find_rollover(x, y);
        EXPECT_EQ(r.target, g.button(0));
        EXPECT_EQ(r.extra, 100);
        EXPECT_EQ(r.long_help, setting);
        EXPECT_EQ(g.rollover_text(r), setting ? "Long zero [Q]" : "Short zero Q");

        // Without a long text of its own the long help is the language string of its long help id.
        Rollover_Screen::centre(g.button(1), x, y);
        r = g.find_rollover(x, y);
        EXPECT_EQ(g.rollover_text(r), setting ? "S5001" : "Short one");

        // The chat button: its help string, and its help page as the long text.
        Rollover_Screen::centre(g.button(15), x, y);
        r = g.find_rollover(x, y);
        EXPECT_EQ(r.target, g.button(15));
        EXPECT_EQ(g.rollover_text(r), setting ? "S4913" : "S4113");

        // Without a map the mini-map has no diamond: its frame gives no mini-map help.
        Rollover_Screen::centre(reinterpret_cast<const panel*>(g.mini_map()), x, y);
        EXPECT_NE(g.find_rollover(x, y).target, reinterpret_cast<panel*>(g.mini_map()));

        EXPECT_EQ(g.find_rollover(-1, 10).target, nullptr);
        EXPECT_EQ(g.find_rollover(g.width, 10).target, nullptr);
    }
}

// A help string with a second string: one "%s" takes the second (at most 100 characters); any other
// format is shown as it is; an empty second string leaves the first alone; string 0 is no help.
TEST_F(Screen_Test, ASecondStringFillsOnlyAOneStringFormat) {
    write_content(0);
    Rollover_Screen s(area);
    ASSERT_NE(s.screen, nullptr);
    const struct {
        int first, second;
        const char* text;
    } cases[] = {{700, 4321, "Queued: S4321"}, {701, 4321, "%d of %s"}, {702, 4321, "100% S4321"},
                 {700, 800, "Queued: %s"},     {700, 0, "Queued: %s"},  {0, 4321, ""}};
    for (const auto& c : cases) {
        MORAK_Screen_Game::Rollover r;
        r.string_id = c.first;
        r.second_id = c.second;
        EXPECT_EQ(s.screen->rollover_text(r), c.text) << c.first << " " << c.second;
    }
}

// The pointer must rest 125 ms on a button come from the view; from one shown help to the next the
// text follows at once; back on the view the help goes; a forgotten rollover shows at once; the
// long help shows in the rollover box.
TEST_F(Screen_Test, RolloverHelpShowsAfterARestAndFollowsFromButtonToButton) {
    write_content(0);
    Rollover_Screen s(area);
    ASSERT_NE(s.screen, nullptr);
    MORAK_Screen_Game& g = *s.screen;
    s.point_at(g.main_view(), 5000);
    EXPECT_EQ(g.rollover_shown_text(), "");
    s.point_at(g.button(0), 5100);
    EXPECT_EQ(g.rollover_shown_text(), "") << "come from the view: the pointer rests first";
    s.point_at(g.button(0), 5224);
    EXPECT_EQ(g.rollover_shown_text(), "");
    s.point_at(g.button(0), 5225);
    EXPECT_EQ(g.rollover_shown_text(), "Short zero Q");
    EXPECT_EQ(g.rollover_in_box(), 0);
    s.point_at(g.button(1), 5260);
    EXPECT_EQ(g.rollover_shown_text(), "Short one") << "from a shown help: at once";
    s.point_at(g.main_view(), 5300);
    EXPECT_EQ(g.rollover_shown_text(), "");
    // A move of the pointer on the same button after a rest restarts it.
    s.services.px = g.button(0)->x + 1;
    s.services.py = g.button(0)->y + 1;
    s.services.clock = 5600;
    g.update_rollover();
    s.services.px += 20;
    s.services.clock = 5700;
    g.update_rollover();
    s.services.clock = 5800;
    g.update_rollover();
    EXPECT_EQ(g.rollover_shown_text(), "") << "moved 20 pixels at 5700";
    s.services.clock = 5825;
    g.update_rollover();
    EXPECT_EQ(g.rollover_shown_text(), "Short zero Q");

    s.point_at(g.main_view(), 6000);
    g.long_rollover_help = 1;
    g.forget_rollover();
    s.point_at(g.button(0), 6010);
    EXPECT_EQ(g.rollover_shown_text(), "Long zero [Q]") << "a forgotten rollover shows at once";
    EXPECT_EQ(g.rollover_in_box(), 1);
    EXPECT_EQ(s.services.shown.back(), "rollover 0");
    // A modal dialog or a view without the focus stops the rollover where it is.
    g.main_view()->set_focus(0);
    s.point_at(g.button(1), 6100);
    EXPECT_EQ(g.rollover_shown_text(), "Long zero [Q]");
}

} // namespace morak_screen_game_tests

// ---------------------------------------------------------------- a recorded game, the flag, terrain sounds

#include "Engine/comm/comm_handler.h"
#include "Engine/map/map.h"
#include "Engine/objects/particle_system.h"
#include "Engine/sound/sound.h"
#include "Game/view/morak_main_view.h"

#include <cstdio>
#include <functional>

namespace morak_screen_game_tests {

// A recording that replays: its jumps counted, each running the test's check while the world is
// being replaced.
struct Replay_Log : VOK_Command_Log {
    int replaying = 1, backs = 0, forwards = 0, jump_result = 1;
    std::function<void()> during_jump;
    int is_replaying() const override { return replaying; }
    int step_back() override {
        ++backs;
        if (during_jump) during_jump();
        return jump_result;
    }
    int step_forward() override {
        ++forwards;
        if (during_jump) during_jump();
        return jump_result;
    }
    int has_previous_snapshot() const override { return 1; }
};

struct Replay_Services : Recording_Services {
    int state = 4;
    uint32_t clock_for_test = 0;
    uint32_t now() const override { return clock_for_test; }
    // The world stands still: the screen's own steps are what is tested; the result is the test's.
    int update_result = 0;
    int update_world(VOK_Game_World*) override {
        if (update_ends_replay) replaying_now = false;
        return update_result;
    }
    // Restarts asked, the question's pauses, and the map flags set on the world (unless refused).
    int restarts = 0, question_pauses = 0, question_resumes = 0;
    bool flags_refused = false;
    VOK_Game_World* world = nullptr;
    void restart_replay() override { ++restarts; }
    void pause_for_question() override { ++question_pauses; }
    void end_question_pause() override { ++question_resumes; }
    void set_map_fog(int flag) override {
        if (!flags_refused && world) world->set_fog_of_war(uint8_t(flag));
    }
    void set_map_all_visible(int flag) override {
        if (!flags_refused && world) world->set_explore_all(uint8_t(flag));
    }
    bool sounds_on = true;
    std::vector<std::string> streams;
    std::vector<int> stopped, chosen;
    // The log replays until an update with `update_ends_replay` set stops it.
    bool replaying_now = true, update_ends_replay = false;
    bool replaying() const override { return replaying_now; }
    void toggle_pause() override { paused = !paused; }
    int game_state() const override { return state; }
    void set_game_state(int s) override { state = s; }
    void set_current_player(int n) override { chosen.push_back(n); }
    bool terrain_sounds_on() const override { return sounds_on; }
    int play_stream(const char* name) override { return streams.push_back(name), int(streams.size()); }
    void stop_stream(int handle) override { stopped.push_back(handle); }
    // The gather-point key (hotkey entry 66), when the test gives it one.
    int gather_key = 0;
    int find_hotkey(int group, int key, int, int, int) override {
        return group == 1 && gather_key != 0 && key == gather_key ? 66 : -1;
    }
};

// The buildings' small world replayed from a recording, player 1 viewing; the flag's sprite is the
// small world's sprite 1.
struct Replay_Screen {
    building_test::Fixture f;
    VOK_Comm_Handler comm;
    Replay_Log* log = nullptr;
    Replay_Services svc;
    std::unique_ptr<MORAK_Screen_Game> screen;

    explicit Replay_Screen(VOK_Draw_Area* area) {
        if (!f.w) return;
        auto l = std::make_unique<Replay_Log>();
        log = l.get();
        comm.set_command_log(std::move(l));
        f.w->comm = &comm;
        svc.viewer = f.player(1);
        svc.world = f.w.get();
        screen = std::make_unique<MORAK_Screen_Game>();
        screen->gather_flag_sprite = 1;
        if (!screen->setup(area, f.w.get(), &svc) || screen->construction_failed) screen.reset();
    }
    ~Replay_Screen() {
        screen.reset();
        if (f.w) f.w->comm = nullptr;
    }
    void click(int button) const { screen->action(screen->replay_button(button), button_clicked, 0, 0); }
    // A box's click: its state switches, then the screen hears of it.
    void toggle(int button) const {
        screen->replay_button(button)->set_state(screen->replay_button(button)->get_state() ? 0 : 1);
        click(button);
    }
    // The pressed one of the replay's state buttons 4..7 (-1: none, 0: more than one).
    int pressed() const {
        int found = -1;
        for (int i = 4; i <= 7; ++i)
            if (screen->replay_button(i)->get_state()) found = found < 0 ? i : 0;
        return found;
    }
};

// The controls of a replay: the speed buttons set the log's speed and end a pause, the pause button
// only pauses, and the pressed button follows every change of pause, also by the pause key.
TEST_F(Screen_Test, ReplayControlsSetTheSpeedAndPause) {
    write_content(0);
    Replay_Screen s(area);
    ASSERT_NE(s.screen, nullptr);
    EXPECT_EQ(s.screen->is_replay_panel_shown(), 1);
    EXPECT_EQ(s.pressed(), 7);
    struct Step {
        int button; // -1: the pause key
        int speed;
        bool paused;
        int pressed;
    } steps[] = {{6, 0, false, 6}, {4, 0, true, 4},   {4, 0, true, 4}, {5, 2, false, 5},
                 {-1, 2, true, 4}, {-1, 2, false, 5}, {4, 2, true, 4}, {7, 1, false, 7}};
    for (const Step& st : steps) {
        if (st.button < 0)
            s.screen->toggle_pause();
        else
            s.click(st.button);
        EXPECT_EQ(s.log->replay_speed, st.speed) << st.button;
        EXPECT_EQ(s.svc.paused, st.paused) << st.button;
        EXPECT_EQ(s.pressed(), st.pressed) << st.button;
    }
    // The view-following box gives the log its state.
    s.screen->replay_button(1)->set_state(0);
    s.click(1);
    EXPECT_EQ(s.log->follow_recorded_view, 0);
    // Once the recording no longer replays and the controls are hidden, a click does nothing.
    s.log->replaying = 0;
    s.screen->show_replay_panel(0);
    s.click(6);
    EXPECT_EQ(s.log->replay_speed, 1);
}

// The replay's check boxes draw the controls shape's tick (frame 2) when ticked and its empty box
// (frame 0) when not, over the screen's background: unticked again, a box shows no trace of its tick.
TEST_F(Screen_Test, AnUntickedReplayBoxShowsNoTick) {
    write_content(0);
    Replay_Screen s(area);
    ASSERT_NE(s.screen, nullptr);
    ASSERT_EQ(s.screen->is_replay_panel_shown(), 1);
    auto pixels = [&](const panel* b) {
        std::vector<uint8_t> out;
        if (!area->lock("box test", 1)) return out;
        for (int y = b->y; y < b->y + b->height; ++y)
            for (int x = b->x; x < b->x + b->width; ++x)
                out.push_back(area->pixels[size_t(y) * size_t(area->pitch) + size_t(x)]);
        area->unlock("box test");
        return out;
    };
    auto paint = [&](tpnl_btn* b, int state) {
        b->set_state(state);
        b->set_redraw(1);
        s.screen->handle_paint();
    };
    s.screen->set_redraw(2);
    s.screen->handle_paint();
    for (int i = 1; i <= 3; ++i) {
        tpnl_btn* box = s.screen->replay_button(i);
        paint(box, 0);
        const std::vector<uint8_t> off = pixels(box);
        paint(box, 1);
        const std::vector<uint8_t> on = pixels(box);
        EXPECT_EQ(std::count(on.begin(), on.end(), 200), 36) << "box " << i << " shows its tick";
        paint(box, 0);
        EXPECT_EQ(pixels(box), off) << "box " << i << " unticked shows the empty box again";
        EXPECT_EQ(std::count(off.begin(), off.end(), 200), 0) << i;
    }
}

// Restart: before the recording's end a question (the game paused while it is open) whose "yes"
// asks for the restart and whose "no" resumes; the answered dialog goes at the next idle step, not
// inside its own handler. After the end the button restarts at once, as does the loop box switched on.
TEST_F(Screen_Test, ReplayRestartAsksFirstUntilTheRecordingHasEnded) {
    write_content(0);
    Replay_Screen s(area);
    ASSERT_NE(s.screen, nullptr);
    auto question = [] { return panel_system().find_panel(MORAK_Screen_Game::restart_question_name); };
    struct Answer {
        int code; // 0 yes, 1 no
        int restarts, resumes;
    } answers[] = {{1, 0, 1}, {0, 1, 1}};
    for (const Answer& a : answers) {
        s.click(0);
        panel* d = question();
        ASSERT_NE(d, nullptr) << a.code;
        s.click(0); // a second click while it is open asks nothing more
        s.screen->action(d, a.code, 0, 0);
        s.screen->action(d, a.code, 0, 0); // an answer counts once
        EXPECT_EQ(question(), d) << "the dialog outlives its own handler";
        s.screen->handle_idle();
        EXPECT_EQ(question(), nullptr);
        EXPECT_EQ(s.svc.restarts, a.restarts) << a.code;
        EXPECT_EQ(s.svc.question_resumes, a.resumes) << a.code;
    }
    EXPECT_EQ(s.svc.question_pauses, 2);

    // The loop box holds the log's option (on by default); off and on again while the recording
    // plays restarts nothing.
    EXPECT_EQ(s.screen->replay_button(3)->get_state(), 1);
    s.toggle(3);
    EXPECT_EQ(s.log->restart_at_end, 0);
    s.toggle(3);
    EXPECT_EQ(s.log->restart_at_end, 1);
    EXPECT_EQ(s.svc.restarts, 1);
    // The recording has ended (game state 5): restart at once; the loop switched on restarts, off not.
    s.svc.state = 5;
    s.click(0);
    EXPECT_EQ(question(), nullptr);
    EXPECT_EQ(s.svc.restarts, 2);
    s.toggle(3);
    EXPECT_EQ(s.svc.restarts, 2);
    s.toggle(3);
    EXPECT_EQ(s.svc.restarts, 3);

    // A close of the window takes the open question away and resumes its pause.
    s.svc.state = 4;
    s.click(0);
    ASSERT_NE(question(), nullptr);
    s.screen->handle_message(nullptr, WM_CLOSE, 0, 0);
    EXPECT_EQ(question(), nullptr);
    EXPECT_EQ(s.svc.question_resumes, 2);
    // A screen that goes (a restart's load) takes its question along, answered or not.
    s.click(0);
    s.screen->action(question(), 0, 0, 0);
    ASSERT_NE(question(), nullptr);
    s.screen.reset();
    EXPECT_EQ(question(), nullptr);
}

// The recording's end (the update's result 4, or its log stopped within an update that said
// nothing) ends the game on screen and restarts the recording when the loop is on, once.
TEST_F(Screen_Test, TheLoopRestartsTheRecordingAtItsEnd) {
    write_content(0);
    struct Case {
        const char* name;
        int loop, result;
        bool log_stops;
    } cases[] = {{"ended", 1, 4, false}, {"commands ran out", 1, 0, true}, {"loop off", 0, 4, false}};
    for (const Case& c : cases) {
        Replay_Screen s(area);
        ASSERT_NE(s.screen, nullptr);
        s.log->restart_at_end = c.loop;
        s.svc.clock_for_test = 1000;
        s.screen->handle_game_update();
        EXPECT_EQ(s.screen->is_game_over(), 0) << c.name;
        s.svc.update_result = c.result;
        s.svc.update_ends_replay = c.log_stops;
        for (int step = 0; step < 3; ++step) {
            s.svc.clock_for_test += 1000;
            s.screen->handle_game_update();
        }
        EXPECT_EQ(s.svc.restarts, c.loop) << c.name;
        EXPECT_EQ(s.screen->is_game_over(), 1) << c.name;
        EXPECT_EQ(s.svc.state, 5) << c.name;
    }
}

// The free-view box: on shows the map as the recorded game had it (its view mode), off the whole
// map without fog; the log keeps the choice (a whole-map recording keeps its value), and a switch
// that does not take puts the box back with the log unchanged.
TEST_F(Screen_Test, FreeViewSetsTheMapFlagsByTheRecordedViewMode) {
    write_content(0);
    Replay_Screen s(area);
    ASSERT_NE(s.screen, nullptr);
    VOK_Game_World& w = *s.f.w;
    ASSERT_NE(w.map, nullptr);
    // Shown with the log's free view 0: the whole map without fog at once.
    EXPECT_EQ(s.screen->replay_button(2)->get_state(), 0);
    EXPECT_EQ(w.get_fog_of_war(), 0);
    EXPECT_EQ(w.get_explore_all(), 1);
    struct Case {
        int mode, fog, all, kept;
    } cases[] = {{0, 1, 0, 1}, {1, 0, 0, 1}, {2, 1, 1, 1}, {3, 0, 1, 0}};
    for (const Case& c : cases) {
        s.log->view_mode = c.mode;
        s.log->free_view = 0;
        s.toggle(2); // on
        EXPECT_EQ(s.screen->replay_button(2)->get_state(), 1) << c.mode;
        EXPECT_EQ(w.get_fog_of_war(), c.fog) << c.mode;
        EXPECT_EQ(w.get_explore_all(), c.all) << c.mode;
        EXPECT_EQ(s.log->free_view, c.kept) << c.mode;
        s.toggle(2); // off
        EXPECT_EQ(w.get_fog_of_war(), 0) << c.mode;
        EXPECT_EQ(w.get_explore_all(), 1) << c.mode;
        EXPECT_EQ(s.log->free_view, 0) << c.mode;
    }
    // The log's value is the box's state when the controls are shown again (after a jump or a restart).
    s.log->view_mode = 0;
    s.log->free_view = 1;
    s.screen->show_replay_panel(1);
    EXPECT_EQ(s.screen->replay_button(2)->get_state(), 1);
    EXPECT_EQ(w.get_fog_of_war(), 1);
    EXPECT_EQ(w.get_explore_all(), 0);
    // Refused: the box goes back, the log keeps its value.
    s.svc.flags_refused = true;
    s.toggle(2);
    EXPECT_EQ(s.screen->replay_button(2)->get_state(), 1);
    EXPECT_EQ(s.log->free_view, 1);
    EXPECT_EQ(w.get_fog_of_war(), 1);
}

// A jump to another stored world: while the log loads it the screen holds nothing of the old one
// (no viewing player, no flag, game state 0, the clocks reset), and afterwards takes the new one as
// it was. A refused jump sounds the refusal.
TEST_F(Screen_Test, AJumpLetsGoOfTheWorldAndTakesItAgain) {
    write_content(0);
    Replay_Screen s(area);
    ASSERT_NE(s.screen, nullptr);
    MORAK_Screen_Game& g = *s.screen;
    ASSERT_NE(MORAK_Main_View::gather_flag, nullptr);
    VOK_Particle_System& ps = *s.f.w->particles;
    s.svc.state = 6;
    g.countdown(3)->set_mode(3);
    int checked = 0;
    s.log->during_jump = [&] {
        EXPECT_EQ(g.is_detached(), 1);
        EXPECT_EQ(g.main_view()->player, nullptr);
        EXPECT_EQ(g.mini_map()->player, nullptr);
        EXPECT_EQ(MORAK_Main_View::gather_flag, nullptr);
        EXPECT_EQ(ps.active_count(), 0);
        EXPECT_EQ(s.svc.state, 0);
        EXPECT_EQ(g.countdown(3)->mode, 0);
        ps.clear(); // the stored world's load
        ++checked;
    };
    s.click(8);
    s.click(9);
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(s.log->backs, 1);
    EXPECT_EQ(s.log->forwards, 1);
    EXPECT_EQ(g.is_detached(), 0);
    EXPECT_EQ(g.main_view()->player, s.f.player(1));
    EXPECT_NE(MORAK_Main_View::gather_flag, nullptr);
    EXPECT_EQ(ps.active_count(), 1);
    EXPECT_EQ(s.svc.state, 6);
    EXPECT_EQ(g.countdown(3)->mode, 3);
    EXPECT_TRUE(s.svc.sounds.empty());
    s.log->jump_result = 0;
    s.log->during_jump = nullptr;
    s.click(9);
    EXPECT_EQ(s.svc.sounds, std::vector<int>{3});
    EXPECT_EQ(g.main_view()->player, s.f.player(1));

    // The player list's choice becomes the viewing player.
    g.replay_player_chosen(2);
    g.replay_player_chosen(9);
    EXPECT_EQ(s.svc.chosen, std::vector<int>{2});
}

// The flag stands at the viewing player's selected building's gather point while one is set that
// names another place; a point on the building itself, another player's building, a building without
// a point and the removal code hide it. The screen takes it away when it goes, and a load that took
// it makes the next update place a new one.
TEST_F(Screen_Test, TheGatherFlagFollowsTheSelectedBuilding) {
    write_content(0);
    Replay_Screen s(area);
    ASSERT_NE(s.screen, nullptr);
    VOK_Particle_System& ps = *s.f.w->particles;
    MORAK_Building_Object* own = s.f.finished(building_test::hall, 10.0f, 10.0f);
    MORAK_Building_Object* other = s.f.finished(building_test::hall, 20.0f, 10.0f, 2);
    ASSERT_TRUE(own && other);
    auto shown = [&] {
        const VOK_Particle* f = MORAK_Main_View::gather_flag;
        return f && !(f->flags & VOK_Particle_System::flag_hidden);
    };
    auto select = [&](VOK_Static_Object* o) {
        s.f.player(1)->clear_selection();
        s.f.player(1)->select_object(o, 0);
        s.screen->refresh_selection();
    };
    EXPECT_FALSE(shown());
    own->set_gather_point(14.5f, 6.5f, -1, -1);
    select(own);
    ASSERT_TRUE(shown());
    EXPECT_EQ(MORAK_Main_View::gather_flag->x, 14.5f);
    EXPECT_EQ(MORAK_Main_View::gather_flag->y, 6.5f);
    EXPECT_EQ(ps.saved_count(), 0) << "no part of a saved game";
    other->set_gather_point(3.5f, 3.5f, -1, -1);
    select(other);
    EXPECT_FALSE(shown());
    own->set_gather_point(10.0f, 10.0f, own->id, own->master->id);
    select(own);
    EXPECT_FALSE(shown());
    own->set_gather_point(14.5f, 6.5f, -1, -1);
    s.f.player(1)->clear_selection();
    s.screen->refresh_selection();
    EXPECT_FALSE(shown());
    select(own);
    EXPECT_TRUE(shown());
    s.screen->command_button_pressed(152, 0, 0);
    EXPECT_FALSE(shown());

    ps.clear();
    EXPECT_EQ(MORAK_Main_View::gather_flag, nullptr);
    s.svc.clock_for_test = 1000;
    s.screen->handle_game_update();
    EXPECT_NE(MORAK_Main_View::gather_flag, nullptr);
    s.screen.reset();
    EXPECT_EQ(MORAK_Main_View::gather_flag, nullptr);
    EXPECT_EQ(ps.active_count(), 0);
}

// The gather-point key centres the view on the selected building's point, the view's tile with it;
// a point off the map (a saved game holds any finite one) centres on the nearest edge.
TEST_F(Screen_Test, TheGatherPointKeyCentresOnTheMap) {
    write_content(0);
    Replay_Screen s(area);
    ASSERT_NE(s.screen, nullptr);
    s.svc.gather_key = 'G';
    MORAK_Building_Object* hall = s.f.finished(building_test::hall, 10.0f, 10.0f);
    ASSERT_TRUE(hall);
    VOK_Player* viewer = s.f.player(1);
    const VOK_Map& map = *s.f.w->map;
    struct Case {
        float x, y;
        int16_t tile_x, tile_y;
    };
    const Case cases[] = {{14.5f, 6.5f, 14, 6},
                          {1.0e9f, -1.0e9f, int16_t(map.width - 1), 0},
                          {-70000.0f, 70000.0f, 0, int16_t(map.height - 1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        hall->set_gather_point(c.x, c.y, -1, -1);
        viewer->clear_selection();
        viewer->select_object(hall, 0);
        s.screen->refresh_selection();
        EXPECT_EQ(s.screen->key_down_action('G', 0, 0, 0, 0), 1);
        EXPECT_EQ(viewer->view_tile_x, c.tile_x);
        EXPECT_EQ(viewer->view_tile_y, c.tile_y);
    }
}

// Terrain sounds: every 20 s the sound of the terrain the view drew most of (the first of equals)
// among those with one, cut after six seconds, looked at once a second; none when switched off.
TEST_F(Screen_Test, TerrainSoundsPlayTheMostSeenTerrainsSound) {
    write_content(0);
    Replay_Screen s(area);
    ASSERT_NE(s.screen, nullptr);
    VOK_Map& map = *s.f.w->map;
    auto group = [](const char* name) {
        std::FILE* f = std::tmpfile();
        std::fprintf(f, "1\n5015 %s 100 -1 -1\n", name);
        std::rewind(f);
        auto g = std::make_unique<VOK_Sound>(f, int16_t(10));
        std::fclose(f);
        return g;
    };
    auto wind = group("t_wind"), waves = group("t_waves");
    const int16_t terrains = map.terrain_count;
    map.terrain_count = 3;
    map.terrains[0].sound = wind.get();
    map.terrains[1].sound = waves.get();
    map.terrains[0].drawn_this_frame = 4;
    map.terrains[1].drawn_this_frame = 9;
    map.terrains[2].drawn_this_frame = 30; // no sound
    MORAK_Screen_Game& g = *s.screen;
    const uint32_t t0 = g.last_terrain_check;
    struct Tick {
        uint32_t at;
        size_t streams, stops;
    } ticks[] = {{19999, 0, 0}, {20000, 1, 0}, {25000, 1, 0}, {25999, 1, 0},
                 {26000, 1, 1}, {39999, 1, 1}, {40000, 2, 1}, {47000, 2, 2}};
    for (const Tick& t : ticks) {
        s.svc.clock_for_test = t0 + t.at;
        g.update_terrain_sound();
        EXPECT_EQ(s.svc.streams.size(), t.streams) << t.at;
        EXPECT_EQ(s.svc.stopped.size(), t.stops) << t.at;
    }
    EXPECT_EQ(s.svc.streams[0], "t_waves.wav");
    map.terrains[0].drawn_this_frame = 9; // equal: the first one
    s.svc.clock_for_test = t0 + 70000;
    g.update_terrain_sound();
    EXPECT_EQ(s.svc.streams.back(), "t_wind.wav");
    s.svc.sounds_on = false;
    s.svc.clock_for_test = t0 + 200000;
    g.update_terrain_sound();
    EXPECT_EQ(s.svc.streams.size(), 3u);
    map.terrains[0].sound = map.terrains[1].sound = nullptr;
    map.terrain_count = terrains;
}

} // namespace morak_screen_game_tests
