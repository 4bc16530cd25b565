// Loads arbitrary bytes as an SLP image and, when the loader accepts them, draws every frame in
// every way: into a draw area through the shape (plain, mirrored, dithered, with option masks,
// across the edges), straight through the renderer into rows that are each their own allocation
// (so that a write past a row's end is caught), both from the command stream and from the frame's
// drawing form (which must leave the same pixels), masked through the frame's own outline, and
// asks the pixel class, the hit test and the outline of each.
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/graphics/shape.h"
#include "Engine/graphics/shape_draw_form.h"
#include "Engine/graphics/shape_renderer.h"
#include "Engine/graphics/span_list.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

namespace R = VOK_SLP_Renderer;

// One instance serves every input, so its pixels carry over from one input to the next; checks
// therefore compare against a snapshot taken just before a draw, not against a cleared surface.
struct Fixture {
    VOK_Draw_System ds;
    std::unique_ptr<VOK_Draw_Area> area, tiny;
    uint8_t shadow[256];
    // Exact rows with gaps in their spans.
    static constexpr int row_width = 37, row_count = 24;
    // row_storage owns the memory and rows holds the raw pointers handed to the renderer as its
    // row table, so both stay unchanged once the constructor has filled them.
    std::vector<std::unique_ptr<uint8_t[]>> row_storage;
    std::vector<uint8_t*> rows;
    VOK_Span_List spans{row_width, row_count};

    std::vector<uint8_t> pixels() const {
        std::vector<uint8_t> out;
        for (uint8_t* row : rows)
            out.insert(out.end(), row, row + row_width);
        return out;
    }
    // Expects the layout pixels() returns: row_count runs of row_width bytes, 888 in all, top row
    // first.
    void set_pixels(const std::vector<uint8_t>& p) {
        for (int y = 0; y < row_count; ++y)
            std::copy(p.begin() + y * row_width, p.begin() + (y + 1) * row_width, rows[y]);
    }

    Fixture() {
        ds.init(nullptr, nullptr, nullptr, VOK_Draw_System::mode_direct_draw,
                VOK_Draw_System::display_full_screen, 640, 480, 0);
        area = std::make_unique<VOK_Draw_Area>("fuzz", 0);
        area->init(&ds, 48, 40, 0, 0);
        area->set_clip(2, 1, 45, 37);
        // Punches a hole in row 5, columns 10 to 14, so that draws into this area also meet a row
        // in two pieces.
        area->active_spans->remove_span(10, 14, 5);
        tiny = std::make_unique<VOK_Draw_Area>("tiny", 0);
        tiny->init(&ds, 7, 5, 0, 0);
        for (int i = 0; i < 256; ++i)
            shadow[i] = static_cast<uint8_t>(255 - i);
        // Rows cycle through three patterns: row 0 is open across its width, row 1 is open at 0-5,
        // 9-20 and 30-36, and row 2 gets no span at all.
        for (int y = 0; y < row_count; ++y) {
            row_storage.emplace_back(new uint8_t[row_width]());
            rows.push_back(row_storage.back().get());
            if (y % 3 == 0)
                spans.add_span(0, row_width - 1, y);
            else if (y % 3 == 1) {
                spans.add_span(0, 5, y);
                spans.add_span(9, 20, y);
                spans.add_span(30, row_width - 1, y);
            }
        }
        R::set_shadow_table(shadow);
        R::set_player_colours(0x40, 0x50);
        R::set_outline_colours(0x61, 0x62);
        R::set_outline_flags(1, 1);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fx;
    auto shape = VOK_Shape::from_memory(data, size);
    if (!shape->is_loaded()) return 0;
    const int frames = std::min(shape->get_frame_count(), 32);
    const uint8_t* image = shape->image_data();
    const size_t image_size = shape->get_image_size();

    for (int f = 0; f < frames; ++f) {
        int w = 0, h = 0, l = 0, t = 0, r = 0, b = 0;
        shape->get_frame_size(f, &w, &h);
        shape->get_frame_bounds(&l, &t, &r, &b, f);
        const uint8_t* rec = shape->frame_record(f);
        const VOK_SLP_Frame fr = read_slp_frame(rec);

        for (VOK_Draw_Area* a : {fx.area.get(), fx.tiny.get()}) {
            if (!a->lock("shape_fuzz", 1)) continue;
            // Besides one inner position, these push the frame over the edges by its own bounds.
            // With a width of 48 and r = 10 the third x is 40, which puts the right bound at 50;
            // the last y puts the bottom bound on row 0.
            const int positions[][2] = {
                {20, 18}, {-l - 3, -t - 2}, {a->width + 2 - r, a->height - b}, {a->width / 2, -b}};
            for (const auto& p : positions)
                for (uint32_t options : {0u, 1u, 2u, 3u, 5u, 9u | (0x37u << 4)}) {
                    shape_draw_options.option_word = options;
                    shape->draw(a, p[0], p[1], f, fx.shadow);
                    shape->draw_mirrored(a, p[0], p[1], f, nullptr);
                }
            // The option word is global, so it goes back to 0 before anything else draws.
            shape_draw_options.option_word = 0;
            a->unlock("shape_fuzz");
        }

        const VOK_Shape_Outline* outline = h <= 512 ? shape->get_outline(f) : nullptr;
        const VOK_Shape_Draw_Form* form = shape->get_draw_form(f);
        // The direct calls below draw to whatever surface was set last, so this has to come after
        // the draw area passes. The limits are inclusive: 36 and 23.
        R::set_surface(fx.rows.data(), fx.spans.first_nodes.data(), fx.spans.last_nodes.data(), 0, 0,
                       Fixture::row_width - 1, Fixture::row_count - 1);
        // With w = 20 these are -10, 3, 26 and 11: half the frame off the left, two starts inside,
        // and columns 26 to 45 running past the last column, 36.
        const int xs[] = {-w / 2, 3, Fixture::row_width - w / 2 - 1, 11};
        const int ys[] = {-h / 2, 2, Fixture::row_count - 3};
        for (int x : xs)
            for (int y : ys)
                for (int flags = 0; flags < 4; ++flags) {
                    // Taken before the stream draw so that both forms start from the same pixels;
                    // otherwise pixels left by the first draw could hide ones the second misses.
                    const std::vector<uint8_t> before = fx.pixels();
                    R::draw_frame(image, image_size, x, y, w, h, fr.command_table_offset,
                                  fr.outline_table_offset, flags);
                    if (form) {
                        const std::vector<uint8_t> from_stream = fx.pixels();
                        fx.set_pixels(before);
                        R::draw_form(*form, x, y, flags);
                        if (fx.pixels() != from_stream) __builtin_trap(); // the two forms of a frame disagree
                    }
                    if (outline) {
                        // The mask sits one column right of the frame, so the two don't line up
                        // exactly. This result isn't compared and simply becomes the next round's
                        // starting pixels.
                        R::set_mask_spans(outline, x + 1, y);
                        R::draw_frame_masked(image, image_size, x, y, w, h, fr.command_table_offset,
                                             fr.outline_table_offset, flags);
                    }
                }
        // The span overruns both row ends, and rows 0, 5 and 10 already cover all three span
        // patterns.
        for (int y = 0; y < Fixture::row_count; y += 5)
            R::fill_span(-3, Fixture::row_width + 3, y, 9);

        unsigned sum = 0;
        // Starts one pixel outside the frame and, for sizes up to 40, ends one past it. The hit
        // test takes the same point shifted by the frame's left and top bounds.
        for (int y = -1; y <= std::min(h, 40); ++y)
            for (int x = -1; x <= std::min(w, 40); ++x) {
                sum += VOK_Shape::pixel_class(image, image_size, rec, x, y, x & 1, y & 1);
                sum += shape->hit_test(x + l, y + t, f, (x + y) & 1, 0, 1);
            }
        // The volatile store keeps the sum in use, so the calls feeding it can't be optimized
        // away.
        volatile unsigned sink = sum;
        (void)sink;
    }
    // The renderer's mask state outlives this call but the outline came from this shape, so it is
    // cleared before the shape is released on return.
    R::set_mask_spans(nullptr, 0, 0);
    return 0;
}
