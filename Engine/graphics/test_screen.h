#pragma once
// Shared by the graphics tests: a full-screen draw system without a window (nothing is shown,
// everything else works), and small helpers to read and write area pixels.
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"

#include <gtest/gtest.h>

#include <memory>

class Screen_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(ds.init(nullptr, nullptr, nullptr, VOK_Draw_System::mode_direct_draw,
                          VOK_Draw_System::display_full_screen, 640, 480, 0),
                  1);
    }
    std::unique_ptr<VOK_Draw_Area> area(int w, int h, int extra_rows = 0, const char* name = "test") {
        auto a = std::make_unique<VOK_Draw_Area>(name, 0);
        EXPECT_EQ(a->init(&ds, w, h, extra_rows, 0), 1);
        return a;
    }
    // Area pixel (x, y) through the row table, locking around the read.
    static int px(VOK_Draw_Area& a, int x, int y) {
        const bool was_locked = a.pixels != nullptr;
        if (!a.lock("test", 1)) return -1;
        const int v = a.active_rows[y][x];
        if (!was_locked) a.unlock("test");
        return v;
    }
    static void put(VOK_Draw_Area& a, int x, int y, int v) {
        const bool was_locked = a.pixels != nullptr;
        ASSERT_NE(a.lock("test", 1), nullptr);
        a.active_rows[y][x] = static_cast<uint8_t>(v);
        if (!was_locked) a.unlock("test");
    }
    VOK_Draw_System ds;
};
