#include "Game/gamescreen/morak_screen_game.h"

#include "Engine/foundation/resource_file.h"
#include "Engine/game/message_log.h"
#include "Engine/foundation/resource_writer.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/graphics/shape.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_msg.h"
#include "Engine/view/main_view.h"

#include <gtest/gtest.h>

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
    std::vector<Shape_Resource> out = {{"btncmd", 50721},     {"btnbord1", 50712},  {"btngame", 50751},
                                       {"btngame2x", 50754},  {"mcursors", 51000},  {"icomap_b", 50788},
                                       {"icomap_c", 50789},   {"icomap_d", 50790},  {"RECOBUTT", 53008}};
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
    static const uint8_t outline[4] = {0, 0, 0, 0};
    static const uint32_t offsets[1] = {0};
    static const uint8_t commands[1] = {0x0F};
    VOK_SLP_Frame_Parts p;
    p.description.width = 1;
    p.description.height = 1;
    p.description.data_size = 1;
    p.description.outline_entries = outline;
    p.description.row_offsets = offsets;
    p.commands = commands;
    return write_slp_image({p}, "screen test");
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
    for (int row = 0; row < 31; ++row) cut = table.find("\r\n", cut) + 2;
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
    for (int c : {'o', '-', 'p', 'e', 'n'}) screen->key_down_action(c, 0, 1, 1, 1);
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

} // namespace morak_screen_game_tests

namespace morak_screen_game_tests {

struct Profile_Services : MORAK_Screen_Services {
    uint8_t bytes[3] = {0, 0, 0};
    uint8_t stored[3] = {9, 9, 9};
    void get_person_bytes(uint8_t out[3]) override {
        for (int i = 0; i < 3; ++i) out[i] = bytes[i];
    }
    void set_person_bytes(const uint8_t in[3]) override {
        for (int i = 0; i < 3; ++i) stored[i] = in[i];
    }
};

TEST_F(Screen_Test, TheProfilesInterfaceBytesSetTheClockAndStatistics) {
    write_content(0);
    const struct {
        uint8_t clock, shown, mode;
        int want_mode, pressed, clock_mode;
    } cases[] = {
        {1, 1, 3, 3, 24, 2}, {0, 1, 2, 2, 23, 0}, {0, 1, 0, 0, 22, 0},
        // A mode the screen does not have reads as 0.
        {0, 1, 7, 0, 22, 0}, {1, 0, 255, 0, 22, 2},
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
    for (int i = 0; i < 70; ++i) add(("m" + std::to_string(i)).c_str());
    EXPECT_EQ(line("chat7"), "line chat7 font 0 colour 255 m69");
    EXPECT_EQ(line("chat0"), "line chat0 font 0 colour 255 m62");
    for (int i = 0; i < 10; ++i) screen->scroll_chat_history(-1);
    for (int i = 0; i < 10; ++i) screen->scroll_chat_history(1);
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
        for (int right : {0, 1}) screen->command_button_pressed(code, 12345, right);
    EXPECT_EQ(screen->buttons_report() + screen->lines_report(), before);
    EXPECT_EQ(screen->line0_string(), 0);
}

} // namespace morak_screen_game_tests
