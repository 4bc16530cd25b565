#pragma once
// Shared by the panel tests: a full-screen 640 x 480 draw system without a window, its back buffer
// as the render area, a panel that records what reaches it, and a clean panel system per test.
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/panels/panel.h"
#include "Engine/panels/panel_system.h"
#include "Platform/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct Probe : panel {
    using panel::panel;
    std::vector<std::string> log;
    int answer = 1; // what the action operations return
    int left_down_action(int x, int y, int, int) override { return note("down", x, y); }
    int left_up_action(int x, int y, int, int) override { return note("up", x, y) & 0; }
    int left_drag_action(int x, int y, int, int) override { return note("drag", x, y); }
    int left_hold_action(int x, int y, int, int) override { return note("hold", x, y); }
    int right_hold_action(int x, int y, int, int) override { return note("rhold", x, y); }
    int right_drag_action(int x, int y, int, int) override { return note("rdrag", x, y); }
    int left_dbl_click_action(int x, int y, int, int) override { return note("dbl", x, y) & 0; }
    int key_down_action(int key, LPARAM, int, int, int) override { return note("key", key, 0) & 0; }
    int action(panel* sender, int code, long value, long) override {
        log.push_back("action " + (sender ? sender->name : std::string("-")) + " " + std::to_string(code) +
                      " " + std::to_string(value));
        return 1;
    }
    int note(const char* what, int x, int y) {
        log.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y));
        return answer;
    }
};

class Panel_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        panel_system().shutdown();
        ASSERT_EQ(ds.init(nullptr, nullptr, nullptr, VOK_Draw_System::mode_direct_draw,
                          VOK_Draw_System::display_full_screen, 640, 480, 0),
                  1);
        area = ds.back_buffer;
    }
    void TearDown() override { panel_system().shutdown(); }
    static LPARAM at(int x, int y) { return MAKELPARAM(static_cast<uint16_t>(x), static_cast<uint16_t>(y)); }
    int px(int x, int y) {
        const bool was = area->pixels != nullptr;
        if (!was && !area->lock("test", 1)) return -1;
        const int v = area->active_rows[y][x];
        if (!was) area->unlock("test");
        return v;
    }
    VOK_Draw_System ds;
    VOK_Draw_Area* area = nullptr;
};

// A focused full-screen probe as the parent of the widgets under test; input goes in as messages.
class Widget_Test : public Panel_Test {
  protected:
    void SetUp() override {
        Panel_Test::SetUp();
        root.name = "root"; // a name for the log only: named panels belong to the panel system
        root.setup(area, nullptr, 0, 0, 640, 480, 0);
        root.set_focus(1);
    }
    LRESULT mouse(UINT message, int x, int y, WPARAM keys = 0) {
        return root.handle_message(area->window, message, keys, at(x, y));
    }
    void clear() { root.log.clear(); }
    // What reached the parent through action (the probe also notes its own presses and keys).
    std::vector<std::string> log() const {
        std::vector<std::string> out;
        for (const std::string& e : root.log)
            if (e.rfind("action", 0) == 0) out.push_back(e);
        return out;
    }
    Probe root;
};
using Log = std::vector<std::string>;
