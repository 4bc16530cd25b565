/*
 * Checks the drawn pointer by comparing back buffer pixels before and after it draws. The fixture
 * writes a small two-frame cursor image to disk, fills the back buffer with a known pattern and
 * keeps a copy, so an erase can be checked by comparing the whole buffer. Most drawing tests move
 * the system cursor with SetCursorPos, call draw and then erase, several of them in both draw
 * modes. The polling test needs no screen and runs on a fake clock instead.
 */
#include "Engine/graphics/mouse_pointer.h"

#include "Engine/graphics/shape.h"
#include "Engine/graphics/shape_test_image.h"
#include "Engine/graphics/test_screen.h"
#include "Platform/clock.h"
#include "Platform/window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using slp_test::Cmds;
using slp_test::Frame;
using slp_test::Row;

namespace {

// Frame 0: 8 x 3 with hot spot (3, 1) and a transparent hole; frame 1: 4 x 4 of colour 7.
std::vector<Frame> cursor_frames(int first_width = 8) {
    // At the default width the outer rows hold colours 10 to 17 and the middle row holds 20, 20,
    // two skipped pixels and four of 21. The hot spot is 3 across and 1 down.
    Frame arrow(first_width, 3, 3, 1);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < first_width; ++i)
        bytes.push_back(static_cast<uint8_t>(10 + i));
    arrow.rows = {Row(0, Cmds().copy(bytes).end()), Row(0, Cmds().fill(2, 20).skip(2).fill(4, 21).end()),
                  Row(0, Cmds().copy(bytes).end())};
    Frame block(4, 4, 0, 0);
    for (int r = 0; r < 4; ++r)
        block.rows.push_back(Row(0, Cmds().fill(4, 7).end()));
    return {arrow, block};
}

void write_cursors(const std::string& stem, const std::vector<Frame>& frames) {
    std::filesystem::create_directories("mouse_test");
    // Binary mode keeps image bytes that equal a newline from being translated on some platforms.
    std::ofstream f("mouse_test/" + stem + ".slp", std::ios::binary);
    const std::vector<uint8_t> image = slp_test::build(frames);
    f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

// The time given to the platform clock by the polling test, which moves it by hand.
uint32_t fake_now = 0;
uint32_t fake_clock() {
    return fake_now;
}

// A screen with the cursor image on disk and a patterned back buffer. Each test makes its own
// pointer, since draw mode and slot count differ.
class Mouse_Pointer : public Screen_Test {
  protected:
    void SetUp() override {
        // Must come first: it prepares ds, whose back buffer is used below.
        Screen_Test::SetUp();
        write_cursors("cursors", cursor_frames());
        back = ds.back_buffer;
        // A background in which every pixel differs from its neighbours.
        ASSERT_NE(back->lock("test", 1), nullptr);
        // Values run from 100 to 249, apart from the colours of the frames (7, 10 to 17, 20 and
        // 21), so a pointer pixel cannot be mistaken for background. Neighbours differ by 7 across
        // and 13 down, modulo 150.
        for (int y = 0; y < back->height; ++y)
            for (int x = 0; x < back->width; ++x)
                back->active_rows[y][x] = static_cast<uint8_t>(100 + (x * 7 + y * 13) % 150);
        back->unlock("test");
        background = pixels();
    }
    void TearDown() override { plat_set_clock(nullptr); }
    // Copies the buffer row by row under a lock, leaving out whatever may lie between rows, so the
    // result is indexed as y * width + x.
    std::vector<uint8_t> pixels() {
        std::vector<uint8_t> out;
        back->lock("test", 1);
        for (int y = 0; y < back->height; ++y)
            out.insert(out.end(), back->active_rows[y], back->active_rows[y] + back->width);
        back->unlock("test");
        return out;
    }
    int at(const std::vector<uint8_t>& p, int x, int y) const {
        return p[static_cast<size_t>(y) * back->width + x];
    }
    VOK_Draw_Area* back = nullptr;
    std::vector<uint8_t> background;
};

} // namespace

TEST_F(Mouse_Pointer, InitRefusals) {
    // One pixel wider than a 64-pixel cell.
    write_cursors("wide", cursor_frames(65));
    struct Case {
        const char* name;
        int mode;
        const char* stem;
        int slots;
        int result;
    };
    const Case cases[] = {
        {"fine", 0, "mouse_test\\cursors", 2, 1},
        {"19 slots", 0, "mouse_test\\cursors", 19, 1},
        {"20 slots", 0, "mouse_test\\cursors", 20, 0},
        {"no slots", 0, "mouse_test\\cursors", 0, 0},
        {"fewer slots than frames", 0, "mouse_test\\cursors", 1, 0},
        {"missing file", 0, "mouse_test\\none", 2, 0},
        {"65 pixels wide, pre-drawn", 0, "mouse_test\\wide", 2, 0},
        {"65 pixels wide, drawn straight", 1, "mouse_test\\wide", 2, 1},
    };
    for (const Case& c : cases) {
        mouseptr m(c.mode);
        EXPECT_EQ(m.init(1, back, c.stem, -1, c.slots), c.result) << c.name;
        // The pointer becomes current even in the cases where init fails.
        EXPECT_EQ(mouseptr::current(), &m);
    }
    // Each pointer was destroyed at the end of its turn in the loop, which clears the current one.
    EXPECT_EQ(mouseptr::current(), nullptr);
    mouseptr off(0);
    // The missing file does not matter, because with enable 0 init returns before it loads
    // anything.
    EXPECT_EQ(off.init(0, back, "mouse_test\\none", -1, 2), 1); // the system cursor stays in use
    EXPECT_EQ(off.shape, nullptr);
}

TEST_F(Mouse_Pointer, FramesArePreDrawnIntoKeyedCells) {
    mouseptr m(0);
    // Three slots for two frames, so that slot 2 shows what a spare cell looks like.
    ASSERT_EQ(m.init(1, back, "mouse_test\\cursors", -1, 3), 1);
    EXPECT_EQ(m.frame_count, 2);
    EXPECT_EQ(m.cell_width, 64);
    EXPECT_EQ(m.file_name, "mouse_test\\cursors.slp");
    EXPECT_EQ(m.normal_size[0], 8);
    EXPECT_EQ(m.normal_size[1], 3);
    // Hot y, hot x, then what remains below and to the right: 3 - 1 = 2 and 8 - 3 = 5.
    EXPECT_EQ(std::vector<int>(m.normal_hot_spot, m.normal_hot_spot + 4), (std::vector<int>{1, 3, 2, 5}));
    ASSERT_NE(m.frame_areas[2], nullptr);
    EXPECT_EQ(m.frame_areas[0]->name, "Mouse Cursor #0");
    EXPECT_EQ(m.frame_areas[0]->colour_key, 0);
    EXPECT_EQ(px(*m.frame_areas[0], 0, 0), 10);
    EXPECT_EQ(px(*m.frame_areas[0], 7, 0), 17);
    // Column 2 of the middle row is in the hole, and column 8 of the top row lies just past the
    // frame; both hold the key colour 0.
    EXPECT_EQ(px(*m.frame_areas[0], 2, 1), 0);
    EXPECT_EQ(px(*m.frame_areas[0], 8, 0), 0);
    EXPECT_EQ(px(*m.frame_areas[1], 3, 3), 7);
    EXPECT_EQ(px(*m.frame_areas[2], 0, 0), 0);
    EXPECT_EQ(m.save_area->width, 64);

    m.set_cursor(2); // equal to the frame count: ignored
    EXPECT_EQ(m.normal_frame, 0);
    m.set_cursor(1);
    EXPECT_EQ(m.normal_frame, 1);
    EXPECT_EQ(m.normal_size[0], 4);
}

TEST_F(Mouse_Pointer, DrawSavesTheBackgroundAndEraseRestoresIt) {
    for (int mode : {0, 1}) {
        mouseptr m(mode);
        ASSERT_EQ(m.init(1, back, "mouse_test\\cursors", -1, 2), 1);
        m.show();
        // With the hot spot at (3, 1) the frame covers columns 97 to 104 and rows 49 to 51, so
        // (99, 50) is column 2 of the middle row, in the hole.
        SetCursorPos(100, 50);
        m.draw(0);
        const std::vector<uint8_t> p = pixels();
        EXPECT_EQ(at(p, 97, 49), 10) << mode;                     // frame column 0 at x - hot x
        EXPECT_EQ(at(p, 104, 51), 17) << mode;                    // the last column of the last row
        EXPECT_EQ(at(p, 99, 50), at(background, 99, 50)) << mode; // the hole shows the background
        EXPECT_EQ(at(p, 96, 49), at(background, 96, 49)) << mode;
        EXPECT_EQ(m.cursor_rect.left, 97);
        EXPECT_EQ(m.cursor_rect.right, 105);
        EXPECT_EQ(m.drawn, 1);
        EXPECT_EQ(m.drawn_this_frame, 1);
        m.erase();
        EXPECT_EQ(pixels(), background) << mode;
        EXPECT_EQ(m.drawn, 0);
    }
}

TEST_F(Mouse_Pointer, HalfOutsideTheLeftEdgeCopiesOnlyTheVisiblePart) {
    mouseptr m(0);
    ASSERT_EQ(m.init(1, back, "mouse_test\\cursors", -1, 2), 1);
    m.show();
    SetCursorPos(1, 50); // the frame's left edge at -2
    m.draw(0);
    EXPECT_EQ(m.cursor_rect.left, 0);
    EXPECT_EQ(m.cursor_rect.right, 6);
    EXPECT_EQ(m.frame_source.left, 2);
    EXPECT_EQ(m.save_destination.right, 6); // the saved background is as wide as the visible part
    const std::vector<uint8_t> p = pixels();
    // Two columns are cut off, so screen column 0 shows frame column 2 (colour 12) and screen
    // column 5 shows the last one (17).
    EXPECT_EQ(at(p, 0, 49), 12);
    EXPECT_EQ(at(p, 5, 49), 17);
    m.erase();
    EXPECT_EQ(pixels(), background);

    // The frame would span -43 to -35. Clipping moves the left edge to 0 and leaves the right at
    // -35, which counts as empty.
    SetCursorPos(-40, 50); // wholly outside
    m.draw(0);
    EXPECT_EQ(m.visible, 0);
    EXPECT_EQ(m.drawn, 0);
    EXPECT_EQ(pixels(), background);
}

// Against a plain model of frame 0 (8 x 3, hot spot (3, 1), a two-pixel hole in the middle row): at
// every edge and corner, in both draw modes, the pointer covers exactly its visible pixels, and
// erasing gives the background back.
TEST_F(Mouse_Pointer, EveryEdgeClipsInBothDrawModes) {
    // The colour expected at a frame pixel, or -1 where the background must show.
    auto frame_pixel = [](int fx, int fy) {
        if (fy != 1) return 10 + fx;
        return fx < 2 ? 20 : fx < 4 ? -1 : 21;
    };
    const int W = back->width, H = back->height;
    const struct {
        const char* where;
        int x, y;
    } places[] = {
        {"inside", 100, 50},
        {"left edge", 1, 50},
        {"right edge", W - 2, 50},
        {"top edge", 300, 0},
        {"bottom edge", 300, H - 1},
        {"top left", 0, 0},
        {"bottom right", W - 1, H - 1},
        {"off the left", -40, 50},
        {"off the right", W + 10, 50},
        {"off the top", 300, -10},
        {"off the bottom", 300, H + 5},
    };
    for (int mode : {0, 1}) {
        mouseptr m(mode);
        ASSERT_EQ(m.init(1, back, "mouse_test\\cursors", -1, 2), 1);
        m.show();
        for (const auto& p : places) {
            SCOPED_TRACE(testing::Message() << p.where << ", mode " << mode);
            // The expected picture starts from the clean background and gets the frame's pixels
            // one at a time. Those outside the buffer are skipped, which is the clipping that the
            // pointer must match.
            std::vector<uint8_t> want = background;
            for (int fy = 0; fy < 3; ++fy)
                for (int fx = 0; fx < 8; ++fx) {
                    const int x = p.x - 3 + fx, y = p.y - 1 + fy, v = frame_pixel(fx, fy);
                    if (x >= 0 && x < W && y >= 0 && y < H && v >= 0)
                        want[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>(v);
                }
            SetCursorPos(p.x, p.y);
            // Each place begins from a restored background, as the check after erase confirms, so
            // one wrong place does not hide behind another.
            m.draw(1);
            EXPECT_EQ(pixels(), want);
            m.erase();
            EXPECT_EQ(pixels(), background);
        }
    }
}

TEST_F(Mouse_Pointer, UnmovedPointerDrawsOnceUnlessForced) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        mouseptr m(mode);
        ASSERT_EQ(m.init(1, back, "mouse_test\\cursors", -1, 2), 1);
        // Force overrides the check for movement, not the need for show.
        m.draw(1); // not shown yet: nothing
        EXPECT_EQ(pixels(), background);
        m.show();
        SetCursorPos(200, 100);
        m.draw(0);
        const std::vector<uint8_t> first = pixels();
        EXPECT_NE(first, background);
        // Scribble over the pointer: an unforced draw at the same place changes nothing.
        back->lock("test", 1);
        // The pointer covers columns 197 to 204, so (200, 100) is column 3 of the middle row, in
        // the hole. The frame itself does not write there: a forced draw repairs the pixel by
        // putting the saved background back first.
        back->active_rows[100][200] = 1;
        back->unlock("test");
        m.draw(0);
        EXPECT_EQ(at(pixels(), 200, 100), 1);
        m.draw(1);
        EXPECT_EQ(pixels(), first);
        m.set_cursor(1); // another frame at the same place is drawn
        m.draw(0);
        // Frame 1 is 4 by 4 with its hot spot at the corner, so this is its last pixel. The erase
        // that follows gives the full background only if the larger frame 0 was removed before the
        // new background was saved.
        EXPECT_EQ(at(pixels(), 203, 103), 7);
        m.erase();
        EXPECT_EQ(pixels(), background);
    }
}

TEST_F(Mouse_Pointer, HideReleaseAndReattach) {
    mouseptr m(0);
    ASSERT_EQ(m.init(1, back, "mouse_test\\cursors", -1, 2), 1);
    m.show();
    SetCursorPos(300, 200);
    m.draw(0);
    m.hide();
    EXPECT_EQ(pixels(), background);
    EXPECT_EQ(m.shown, 0);
    EXPECT_EQ(m.drawn_this_frame, 0);

    m.show();
    m.draw(0);
    EXPECT_EQ(m.release_surfaces(), 1);
    // A second release is refused, as is a second reattach below, so the two calls must come in
    // pairs.
    EXPECT_EQ(m.release_surfaces(), 0);
    EXPECT_EQ(m.target, nullptr);
    m.show(); // refused while released
    EXPECT_EQ(m.shown, 0);
    EXPECT_EQ(m.reattach(back), 1);
    EXPECT_EQ(m.reattach(back), 0);
    EXPECT_EQ(m.shape->get_frame_count(), 2);
    // Releasing also cleared shown, and reattach does not set it again.
    m.show();
    m.draw(1);
    EXPECT_EQ(at(pixels(), 297, 199), 10);

    mouseptr never(0);
    EXPECT_EQ(never.release_surfaces(), 1); // without the own pointer there is nothing to give up
    // Set by hand to reach a state in which init has not run to its end.
    never.enabled = 1;
    EXPECT_EQ(never.release_surfaces(), 0); // enabled but never initialised
}

TEST(Mouse_Pointer_Input, WindowedCoordinatesAboveHalfTheRangeAreNegative) {
    EXPECT_EQ(mouseptr::client_coordinate(65535), -1);
    EXPECT_EQ(mouseptr::client_coordinate(32769), -32767);
    // The comparison is strict, so 32768 itself passes unchanged, while 32769 becomes 32769 -
    // 65536 = -32767.
    EXPECT_EQ(mouseptr::client_coordinate(32768), 32768);
    EXPECT_EQ(mouseptr::client_coordinate(640), 640);
}

namespace {
// Counted outside the test because drive_hook is a plain function pointer and cannot carry a
// captured variable.
int drives_seen = 0;
void count_drive() {
    ++drives_seen;
}
} // namespace

TEST(Mouse_Pointer_Poll, DrivesTheHandlerAtMostEvery50ms) {
    plat_set_clock(fake_clock);
    // The hook is shared by all pointers, so the earlier one is kept and put back at the end.
    void (*const saved)() = mouseptr::drive_hook;
    mouseptr::drive_hook = &count_drive;
    drives_seen = 0;
    mouseptr m(0);
    std::vector<uint32_t> drives;
    // The last drive time starts at 0, so the poll at 1000 drives at once. At 1050 exactly 50 ms
    // have passed, which is not more than 50, so the next drive comes at 1060 and then every 60
    // ms.
    for (fake_now = 1000; fake_now <= 1300; fake_now += 10) {
        const int before = drives_seen;
        m.poll();
        if (drives_seen != before) drives.push_back(fake_now);
    }
    EXPECT_EQ(drives, (std::vector<uint32_t>{1000, 1060, 1120, 1180, 1240, 1300}));
    m.drive_communications = 0;
    // Long past the interval, so the switch alone holds the count at 6.
    fake_now += 1000;
    m.poll();
    EXPECT_EQ(drives_seen, 6);
    mouseptr::drive_hook = saved;
    plat_set_clock(nullptr);
}
