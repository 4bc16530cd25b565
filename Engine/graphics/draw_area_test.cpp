/*
 * Checks drawing areas by what their pixels, clip rectangle, span list and row table hold after a
 * call. A test takes one or more areas from the fixture, changes them through their own methods or
 * through PtrClear, PtrSpanCopy and OverlayMemCopy, and reads single pixels back with px. Two
 * rules run through the cases: rectangles include their right and bottom edges, and an area is
 * never locked and lent out as a device context at the same time.
 */
#include "Engine/graphics/test_screen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using DrawArea = Screen_Test;

// A second lock hands back the pointer of the first, and one unlock ends both, even under another
// name: the text plays no part in matching the calls.
TEST_F(DrawArea, LockHasNoCount) {
    auto a = area(20, 10);
    uint8_t* p = a->lock("x", 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(a->lock("y", 1), p);
    a->unlock("y");
    EXPECT_EQ(a->pixels, nullptr);
    EXPECT_FALSE(a->surface->locked());
}

// The exclusion holds both ways: whichever call comes second gets null, and succeeds once the
// first holder has let go. Repeating get_dc is no conflict and returns the same handle.
TEST_F(DrawArea, LockAndDeviceContextExcludeEachOther) {
    auto a = area(20, 10);
    ASSERT_NE(a->lock("x", 1), nullptr);
    EXPECT_EQ(a->get_dc("x"), nullptr);
    a->unlock("x");
    HDC dc = a->get_dc("x");
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(a->get_dc("again"), dc);
    EXPECT_EQ(a->lock("x", 1), nullptr);
    a->release_dc("x");
    EXPECT_NE(a->lock("x", 1), nullptr);
    a->unlock("x");
}

TEST_F(DrawArea, UninitialisedAreaDoesNothing) {
    VOK_Draw_Area a("", 0);
    EXPECT_TRUE(a.name.empty());
    EXPECT_EQ(a.lock(nullptr, 1), nullptr);
    EXPECT_EQ(a.get_dc(nullptr), nullptr);
    // A successful fill answers 0 as well, so this value alone does not tell whether anything was
    // drawn.
    EXPECT_EQ(a.clear(nullptr, 3), 0);
    EXPECT_EQ(a.init(nullptr, 10, 10, 0, 0), 0);
}

TEST_F(DrawArea, SetSizeWithZeroKeepsTheSurfaceButRenewsTheSpans) {
    auto a = area(20, 10);
    plat_surface* s = a->surface;
    a->set_clip(2, 2, 5, 5);
    // Kept for an address comparison only; set_size replaces the list, so this pointer must not be
    // followed afterwards.
    VOK_Span_List* old = a->own_spans.get();
    a->set_size(0, 30, 0);
    EXPECT_EQ(a->surface, s);
    EXPECT_EQ(a->width, 20);
    EXPECT_NE(a->own_spans.get(), old);
    EXPECT_EQ(a->active_spans, a->own_spans.get());
    // The new list covers the whole area again.
    ASSERT_NE(a->own_spans->first_nodes[0], nullptr);
    EXPECT_EQ(a->own_spans->first_nodes[0]->first_x, 0);
    EXPECT_EQ(a->own_spans->first_nodes[0]->last_x, 19);
}

TEST_F(DrawArea, ResizeMakesANewClearedSurface) {
    auto a = area(20, 10);
    put(*a, 3, 3, 9);
    a->set_size(30, 12, 0);
    EXPECT_EQ(a->width, 30);
    EXPECT_EQ(a->surface->width(), 30);
    EXPECT_EQ(px(*a, 3, 3), 0);
    // The clip is reset along with the size: 30 by 12 gives the inclusive limits 29 and 11.
    EXPECT_EQ(a->clip_rect.right, 29);
    EXPECT_EQ(a->clip_rect.bottom, 11);
}

TEST_F(DrawArea, ExtraRowsAndRotatedOrigin) {
    auto a = area(16, 4, 1);
    // The last argument of area adds ten rows to the four asked for. Five of them lie above the
    // visible rows, which is why the first active row starts five pitches into the memory. The
    // negative header height marks a top-down bitmap.
    EXPECT_EQ(a->surface->height(), 14);
    EXPECT_EQ(a->bitmap_info.header.height, -14);
    uint8_t* p = a->lock("t", 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(a->active_rows[0], p + 5 * a->pitch);
    // The row starts are noted before the origin moves. With origin (3, 2), row i begins 3 pixels
    // into old row (i + 2) modulo 4: row 1 uses old row 3, and row 2 wraps to old row 0.
    uint8_t* rows[4];
    for (int i = 0; i < 4; ++i)
        rows[i] = a->row_allocation[i];
    a->set_row_origin(3, 2);
    EXPECT_EQ(a->active_rows[0], rows[2] + 3);
    EXPECT_EQ(a->active_rows[1], rows[3] + 3);
    EXPECT_EQ(a->active_rows[2], rows[0] + 3);
    EXPECT_EQ(a->active_rows[3], rows[1] + 3);
    a->unlock("t");
    // The origin survives a rebuild of the table.
    a->rebuild_row_table();
    a->lock("t", 1);
    EXPECT_EQ(a->active_rows[0], a->row_allocation[2] + 3);
    a->unlock("t");
    // Only extra-rows areas rotate.
    auto plain = area(16, 4);
    plain->lock("t", 1);
    plain->set_row_origin(1, 1);
    EXPECT_EQ(plain->active_rows, plain->row_allocation.data());
    plain->unlock("t");
}

TEST_F(DrawArea, ClipRectIsClampedOrderedAndSpansFollow) {
    auto a = area(40, 20);
    // Both pairs are reversed here. Ordering gives 10 to 50 across and -3 to 15 down; cutting to
    // 40 by 20 leaves 10 to 39 and 0 to 15, so row 16 is the first below the clip.
    const RECT r{50, 15, 10, -3};
    a->set_clip_rect(&r);
    EXPECT_EQ(a->clip_rect.left, 10);
    EXPECT_EQ(a->clip_rect.right, 39);
    EXPECT_EQ(a->clip_rect.top, 0);
    EXPECT_EQ(a->clip_rect.bottom, 15);
    VOK_Span_List& s = *a->active_spans;
    ASSERT_NE(s.first_nodes[15], nullptr);
    EXPECT_EQ(s.first_nodes[15]->first_x, 10);
    EXPECT_EQ(s.first_nodes[15]->last_x, 39);
    EXPECT_EQ(s.first_nodes[16], nullptr);
    a->set_clip_rect(nullptr);
    EXPECT_EQ(a->clip_rect.bottom, 19);
}

TEST_F(DrawArea, ClearFillsTheInclusiveRectangle) {
    auto a = area(10, 10);
    const RECT r{2, 3, 4, 5};
    EXPECT_EQ(a->clear(&r, 7), 0);
    EXPECT_EQ(px(*a, 2, 3), 7);
    EXPECT_EQ(px(*a, 4, 5), 7);
    EXPECT_EQ(px(*a, 5, 5), 0);
    EXPECT_EQ(px(*a, 4, 6), 0);
}

TEST_F(DrawArea, MemoryFillModeNeverBlits) {
    auto a = area(10, 10);
    // With a device context out the area cannot be locked: a memory fill does nothing, while a
    // blit would still fill.
    ASSERT_NE(a->get_dc("t"), nullptr);
    VOK_Draw_Area::use_memory_fill = 1;
    a->clear(nullptr, 5);
    // The switch is static and thus shared by all areas; left at 1 it would change the clear below
    // and carry over into later tests.
    VOK_Draw_Area::use_memory_fill = 0;
    a->release_dc("t");
    EXPECT_EQ(px(*a, 0, 0), 0);
    a->clear(nullptr, 5);
    EXPECT_EQ(px(*a, 0, 0), 5);
}

TEST_F(DrawArea, PtrClearClampsAndUnlocks) {
    auto a = area(10, 10);
    ASSERT_NE(a->lock("caller", 1), nullptr);
    // Cut to the area this leaves columns 0 to 3 and rows 8 to 9.
    const RECT r{-5, 8, 3, 20};
    PtrClear(a.get(), &r, 4);
    EXPECT_EQ(a->pixels, nullptr); // ends the caller's lock too
    EXPECT_EQ(px(*a, 0, 9), 4);
    EXPECT_EQ(px(*a, 3, 8), 4);
    EXPECT_EQ(px(*a, 4, 8), 0);
    // One starts beyond the last column, the other ends a column before it starts. Both must draw
    // nothing; unlike set_clip_rect, PtrClear does not swap reversed edges.
    const RECT outside{20, 0, 30, 5}, empty{5, 5, 4, 5};
    PtrClear(a.get(), &outside, 9);
    PtrClear(a.get(), &empty, 9);
    EXPECT_EQ(px(*a, 5, 5), 0);
}

TEST_F(DrawArea, CopyToKeepsRelativePlacesWhenTheSourceStartsLeftOfZero) {
    auto src = area(10, 10), dst = area(20, 20);
    // The values 1 to 100 are all different, so a wrong offset shows up as a wrong number, and 0
    // stays free for untouched pixels.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            put(*src, x, y, 1 + y * 10 + x);
    const RECT r{-3, -2, 4, 4};
    src->copy_to(dst.get(), 5, 5, &r, 0);
    // Source pixel (0, 0) lands where it would have without the cut: (5 + 3, 5 + 2).
    EXPECT_EQ(px(*dst, 8, 7), 1);
    // Source pixel (4, 2) lies in the last included column and lands at 5 + 3 + 4 = 12 and 5 + 2 +
    // 2 = 9.
    EXPECT_EQ(px(*dst, 12, 9), 1 + 2 * 10 + 4);
    EXPECT_EQ(px(*dst, 7, 7), 0);
    EXPECT_EQ(px(*dst, 13, 9), 0);
}

TEST_F(DrawArea, CopyToHonoursTheDestinationClipAndTheColourKey) {
    auto src = area(4, 4), dst = area(10, 10);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            put(*src, x, y, x == y ? 200 : 7);
    // The copy would cover columns 3 to 6, so this clip cuts off its last column.
    dst->set_clip(0, 0, 5, 5);
    src->set_colour_key(1, 200);
    dst->clear(nullptr, 1);
    src->copy_to(dst.get(), 3, 3, nullptr, 1);
    EXPECT_EQ(px(*dst, 3, 3), 1); // key pixel skipped
    EXPECT_EQ(px(*dst, 4, 3), 7);
    EXPECT_EQ(px(*dst, 6, 3), 1);              // beyond the clip
    src->copy_to(dst.get(), 3, 3, nullptr, 0); // without the flag the key is copied
    EXPECT_EQ(px(*dst, 3, 3), 200);
    // Switching the key off stores 255, not the 0 passed here.
    src->set_colour_key(0, 0);
    EXPECT_EQ(src->colour_key, 255);
}

TEST_F(DrawArea, SpanCopyCopiesOnlyTheIntervals) {
    auto src = area(16, 4), dst = area(16, 4);
    src->clear(nullptr, 9);
    VOK_Span_List spans(16, 4);
    // The arguments are first column, last column and row, with both ends included: 8 to 8 is one
    // pixel.
    spans.add_span(2, 4, 1);
    spans.add_span(8, 8, 1);
    spans.add_span(14, 30, 2); // runs past both areas: cut to them
    ASSERT_NE(src->lock("t", 1), nullptr);
    const RECT r{0, 0, 15, 3};
    PtrSpanCopy(src.get(), dst.get(), 0, 0, &r, spans.first_nodes.data());
    src->unlock("t");
    EXPECT_NE(dst->pixels, nullptr); // left locked
    dst->unlock("t");
    std::vector<int> row1, row2;
    for (int x = 0; x < 16; ++x) {
        row1.push_back(px(*dst, x, 1));
        row2.push_back(px(*dst, x, 2));
    }
    EXPECT_EQ(row1, (std::vector<int>{0, 0, 9, 9, 9, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(row2[13], 0);
    EXPECT_EQ(row2[15], 9);
}

TEST_F(DrawArea, OverlayMemCopyMovesExactlyTheWidth) {
    auto a = area(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            put(*a, x, y, 1 + x);
    const RECT src{0, 0, 4, 3}, dst{1, 0, 5, 3};
    // The -1 matches source left minus destination left. Column x held 1 + x, so it must now hold
    // x; a plain left-to-right byte copy would smear the 1 of column 0 along the row.
    OverlayMemCopy(a.get(), &src, &dst, -1, 0, 0, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 1; x <= 5; ++x)
            EXPECT_EQ(px(*a, x, y), x) << x << "," << y; // shifted right by one
        // Nothing past the rectangle's right edge changes.
        EXPECT_EQ(px(*a, 6, y), 7);
        EXPECT_EQ(px(*a, 7, y), 8);
    }
    // Rows moving down: copied from the bottom so that nothing is read after it was overwritten.
    for (int y = 0; y < 8; ++y)
        put(*a, 0, y, 100 + y);
    // Six rows move down by one: row 1 takes 100 and row 6 takes 105. Copying from the top would
    // carry 100 into all of them.
    const RECT s2{0, 0, 0, 5}, d2{0, 1, 0, 6};
    OverlayMemCopy(a.get(), &s2, &d2, 0, -1, 0, 0);
    for (int y = 1; y <= 6; ++y)
        EXPECT_EQ(px(*a, 0, y), 100 + y - 1);
    EXPECT_EQ(a->pixels, nullptr);
}

TEST_F(DrawArea, PaletteGoesThroughTheSystem) {
    auto a = area(4, 4);
    PALETTEENTRY e[256];
    // All entries get the same colour, so the black at 0 and the white at 255 read back below show
    // that these two do not follow the caller.
    for (int i = 0; i < 256; ++i)
        e[i] = PALETTEENTRY{10, 20, 30, 0};
    a->apply_palette(e);
    PALETTEENTRY out[256];
    a->get_palette(out);
    EXPECT_EQ(out[0].peRed, 0);
    EXPECT_EQ(out[255].peGreen, 255);
    EXPECT_EQ(out[9].peBlue, 30);
    EXPECT_EQ(ds.palette_entries[9].peGreen, 20);
}

} // namespace
