/*
 * Tests the panel system through its single instance: listing and switching screens, the modal
 * chain and the palette cache. The tests build real panels and read the public fields directly to
 * check state that no method returns. The palette tests read real files, written on the spot or
 * taken from a built archive, so the second of them depends on the content build.
 */
#include "Engine/foundation/resource_file.h"
#include "Engine/panels/panel_test_support.h"

#include <cstdlib>

#include <cstdio>
#include <string>

namespace {

TEST_F(Panel_Test, NamesAreListedOnceAndScreensGoBackAndForth) {
    VOK_Panel_System& ps = panel_system();
    auto* a = new panel("A");
    auto* twin = new panel("A");
    auto* b = new panel("B");
    EXPECT_EQ(ps.find_panel("A"), a);
    // Three panels were built but two are listed, because the twin's name was already taken.
    EXPECT_EQ(ps.get_named_count(), 2);
    delete twin; // not listed: removing it leaves the first one listed
    EXPECT_EQ(ps.find_panel("A"), a);
    EXPECT_EQ(ps.find_panel(nullptr), nullptr);
    EXPECT_EQ(ps.set_current_screen("missing", 0), 0);

    ASSERT_EQ(ps.set_current_screen("A", 0), 1);
    ASSERT_EQ(ps.set_current_screen("A", 0), 1); // its own previous screen now
    EXPECT_EQ(ps.go_back(0), 0);
    ASSERT_EQ(ps.set_current_screen("B", 0), 1);
    EXPECT_TRUE(b->has_focus());
    EXPECT_FALSE(a->has_focus());
    // Going back from B also stores B as the previous screen of A, which is what lets the next
    // call return to B.
    EXPECT_EQ(ps.go_back(0), 1);
    EXPECT_EQ(ps.get_current_screen(), a);
    EXPECT_EQ(ps.go_back(0), 1); // without deleting, the two alternate
    EXPECT_EQ(ps.get_current_screen(), b);
    EXPECT_EQ(ps.go_back(1), 1); // deleting the screen left
    EXPECT_EQ(ps.get_current_screen(), a);
    EXPECT_EQ(ps.find_panel("B"), nullptr);
    // A still pointed at B from the alternation, so deleting B had to cut that link.
    EXPECT_EQ(a->previous_screen, nullptr);
    EXPECT_EQ(ps.delete_panel("A"), 1);
    EXPECT_EQ(ps.delete_panel("A"), 0);
    EXPECT_EQ(ps.get_current_screen(), nullptr);
}

TEST_F(Panel_Test, PoppingAModalPanelMakesThePreviousOneTakeEverything) {
    VOK_Panel_System& ps = panel_system();
    panel screen("screen");
    screen.setup(area, nullptr, 0, 0, 640, 480, 0);
    ps.set_current_screen("screen", 0);
    // Declared after the screen and so destroyed before it: the children go while their parent
    // still exists.
    panel first, second;
    first.setup(area, &screen, 0, 0, 10, 10, 0);
    second.setup(area, &screen, 0, 0, 10, 10, 0);
    ps.set_modal(&first);
    EXPECT_EQ(screen.focus_child, &first);
    ps.set_modal(&second);
    EXPECT_EQ(second.previous_modal, &first);
    EXPECT_EQ(ps.pop_modal(), 1);
    EXPECT_EQ(ps.modal_panel, &first);
    EXPECT_EQ(ps.capture_panel, &first);
    EXPECT_EQ(ps.grab_panel, &first);
    panel other;
    // Popping put the first panel into capture_panel, so the capture counts as taken.
    EXPECT_EQ(other.capture_mouse(), 0);
    EXPECT_EQ(ps.pop_modal(), 0);
    // Cleared by hand, since set_modal changes neither of these two pointers.
    ps.capture_panel = ps.grab_panel = nullptr;
    ps.set_modal(nullptr);
    EXPECT_EQ(ps.modal_panel, nullptr);
}

// Eleven small palette files with distinct colours.
void write_palette(const std::string& name, int shade) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "JASC-PAL\r\n0100\r\n256\r\n");
    for (int i = 0; i < 256; ++i)
        std::fprintf(f, "%d %d %d\r\n", shade, i, 255 - i);
    std::fclose(f);
}

TEST_F(Panel_Test, PaletteCacheSharesCountsAndRefusesWhenFull) {
    VOK_Panel_System& ps = panel_system();
    for (int i = 0; i < 11; ++i)
        write_palette("PAL" + std::to_string(i) + ".PAL", i);
    HPALETTE p0 = ps.load_palette("pal0", -1, 0);
    ASSERT_NE(p0, nullptr);
    EXPECT_EQ(ps.load_palette("PAL0.pal", -1, 0), p0); // a dotted name is only upper-cased
    EXPECT_STREQ(ps.palette_names[0], "PAL0.PAL");
    // Two loads gave a count of 2, so the first release leaves the handle in slot 0 and the second
    // empties it.
    ps.release_palette(p0);
    EXPECT_EQ(ps.palette_handles[0], p0);
    ps.release_palette(p0);
    EXPECT_EQ(ps.palette_handles[0], nullptr);
    for (int i = 0; i < 10; ++i)
        ASSERT_NE(ps.load_palette(("pal" + std::to_string(i)).c_str(), -1, 0), nullptr);
    // Ten palettes fill the ten slots, and the eleventh is refused although its file exists.
    EXPECT_EQ(ps.load_palette("pal10", -1, 0), nullptr);
    EXPECT_EQ(ps.load_palette("missing", -1, 0), nullptr);
    // A name too long for a slot is refused instead of cut.
    EXPECT_EQ(ps.load_palette(std::string(300, 'p').c_str(), -1, 0), nullptr);
    // 256 characters and the added extension make 260, one too many once the closing zero is
    // counted.
    EXPECT_EQ(ps.load_palette(std::string(256, 'p').c_str(), -1, 0), nullptr);
}

TEST_F(Panel_Test, PalettesByResourceIdWithoutNamesStayApart) {
    const char* build = std::getenv("TARNHOLT_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    // Archives left open earlier would upset the count of exactly one expected below.
    VOK_Resource_File::close_all();
    VOK_Resource_File::open_archive("interfac.drs", "tkvf", (std::string(build) + "/game/data/").c_str(), 0);
    ASSERT_EQ(VOK_Resource_File::archive_count(), 1) << "build the content first";
    VOK_Panel_System& ps = panel_system();
    HPALETTE by_id = ps.load_palette(nullptr, 50500, 0);
    ASSERT_NE(by_id, nullptr);
    // Both names are empty, so this hit comes from the resource id alone.
    EXPECT_EQ(ps.load_palette(nullptr, 50500, 0), by_id);
    EXPECT_EQ(ps.load_palette(nullptr, 12345, 0), nullptr); // no such resource: not the cached one
    VOK_Resource_File::close_all();
}

} // namespace
