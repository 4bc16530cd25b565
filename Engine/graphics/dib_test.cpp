#include "Engine/graphics/dib.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {
VOK_DIB_Header top_down(int w, int h) {
    VOK_DIB_Header hd;
    hd.width = w;
    hd.height = -h;
    return hd;
}
} // namespace

// Callers pass rectangles of any size: sums such as dx + dw and clip.right + 1 must neither wrap
// nor let a copy read or write outside either picture.
TEST(Dib, HugeRectanglesClipWithoutWrapping) {
    const VOK_DIB_Header src = top_down(4, 4);
    std::vector<uint8_t> src_pixels(16);
    for (int i = 0; i < 16; ++i)
        src_pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(10 + i); // row r, column c: 10 + 4r + c
    const VOK_DIB_Header dst = top_down(8, 4);
    struct Rects {
        int dx, dy, dw, dh, sx, sy, sw, sh;
    };
    struct Case {
        const char* what;
        RECT clip;
        bool use_clip;
        Rects r;
        // Expected rows of the destination (0: untouched).
        uint8_t rows[4][8];
    };
    const Case cases[] = {
        {"a clip reaching INT_MAX",
         {0, 0, INT_MAX, INT_MAX},
         true,
         {2, 0, 4, 4, 0, 0, 4, 4},
         {{0, 0, 10, 11, 12, 13, 0, 0},
          {0, 0, 14, 15, 16, 17, 0, 0},
          {0, 0, 18, 19, 20, 21, 0, 0},
          {0, 0, 22, 23, 24, 25, 0, 0}}},
        // The source cut behind a clipped part is the cut width times the scale in 1/256ths, which
        // is 0 for these: the whole source spreads over what stays visible.
        {"a destination INT_MAX wide",
         {},
         false,
         {2, 0, INT_MAX, 4, 0, 0, 4, 4},
         {{0, 0, 10, 10, 11, 11, 12, 13},
          {0, 0, 14, 14, 15, 15, 16, 17},
          {0, 0, 18, 18, 19, 19, 20, 21},
          {0, 0, 22, 22, 23, 23, 24, 25}}},
        {"a destination starting far left",
         {},
         false,
         {INT_MIN + 4, 0, INT_MAX, 4, 0, 0, 4, 4},
         {{10, 11, 12, 0, 0, 0, 0, 0},
          {14, 15, 16, 0, 0, 0, 0, 0},
          {18, 19, 20, 0, 0, 0, 0, 0},
          {22, 23, 24, 0, 0, 0, 0, 0}}},
        {"a source origin near INT_MAX", {}, false, {0, 0, 4, 4, INT_MAX - 1, 0, 4, 4}, {}},
        {"a source row origin near INT_MAX", {}, false, {0, 0, 4, 4, 0, INT_MAX - 2, 4, 4}, {}},
    };
    for (const Case& c : cases) {
        for (int keyed = 0; keyed < 2; ++keyed) {
            std::vector<uint8_t> out(32, 0);
            const RECT* clip = c.use_clip ? &c.clip : nullptr;
            const Rects& r = c.r;
            if (keyed)
                blit_dib_keyed(dst, out.data(), clip, r.dx, r.dy, r.dw, r.dh, src, src_pixels.data(), r.sx,
                               r.sy, r.sw, r.sh, 1, 0, 0, nullptr, 0);
            else
                blit_dib(dst, out.data(), clip, r.dx, r.dy, r.dw, r.dh, src, src_pixels.data(), r.sx, r.sy,
                         r.sw, r.sh, 1, 0, 0);
            std::vector<uint8_t> expected(32);
            for (int r = 0; r < 4; ++r)
                for (int x = 0; x < 8; ++x)
                    expected[static_cast<size_t>(r * 8 + x)] = c.rows[r][x];
            EXPECT_EQ(out, expected) << c.what << (keyed ? " (keyed)" : "");
        }
    }
}
