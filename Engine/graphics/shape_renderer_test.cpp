/*
 * Checks the pixels the renderer leaves on small surfaces, in two ways: against rows worked out by
 * hand, and against a slow model that decides one column at a time. A test builds an image in
 * memory, points the process-wide parameter block at a Surface through target(), draws, and
 * compares whole rows as integers, so a pixel written where none belongs fails as well. Many draws
 * are repeated through the drawing form, which must leave the same pixels as the command stream.
 * Since the parameters outlive a test, the fixture resets them first, and a test changes colours,
 * masks or clip bounds before it draws.
 */
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/shape_renderer.h"

#include "Engine/graphics/shape.h"
#include "Engine/graphics/shape_draw_form.h"
#include "Engine/graphics/shape_test_image.h"
#include "Engine/graphics/span_list.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using slp_test::Cmds;
using slp_test::Frame;
using slp_test::Row;
namespace R = VOK_SLP_Renderer;

namespace {

using Spans = std::vector<std::pair<int, int>>;

// A small 8-bit surface with its row table and span list, made the renderer's target.
struct Surface {
    // Fixed at construction. Rows are packed with no padding, so row y starts at byte y * width,
    // and a width divisible by 4 is what makes every row start on lane 0.
    int width, height;
    std::vector<uint32_t> storage; // 4-byte aligned rows: a pixel's lane is its column modulo 4
    std::vector<uint8_t*> rows;
    VOK_Span_List spans;
    int clip_left, clip_top, clip_right, clip_bottom;

    // The storage holds w * h / 4 + 1 words, which always covers w * h bytes: 10 by 6 takes 16
    // words, or 64 bytes for 60 pixels. Every row starts with one span over its full width and the
    // clip rectangle covers the whole surface, so a test only narrows what it needs.
    Surface(int w, int h, uint8_t background = 0x50)
        : width(w), height(h), storage(static_cast<size_t>(w) * h / 4 + 1), spans(w, h), clip_left(0),
          clip_top(0), clip_right(w - 1), clip_bottom(h - 1) {
        uint8_t* base = reinterpret_cast<uint8_t*>(storage.data());
        for (int y = 0; y < h; ++y)
            rows.push_back(base + static_cast<size_t>(y) * w);
        fill(background);
        for (int y = 0; y < h; ++y)
            spans.add_span(0, w - 1, y);
    }
    void fill(uint8_t v) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                rows[y][x] = v;
    }
    // Replaces the row's spans. The removal reaches far past any width used here, so nothing of
    // the constructor's full-width span is left, and an empty list leaves a row on which nothing
    // may be drawn.
    void set_row_spans(int y, const Spans& list) {
        spans.remove_span(0, 100000, y);
        for (auto [a, b] : list)
            spans.add_span(a, b, y);
    }
    // The clip bounds are passed by value, so a test that edits them must do so before this call.
    // The tables are passed as pointers into this object, which therefore has to live through the
    // draws that follow.
    void target() {
        R::set_surface(rows.data(), spans.first_nodes.data(), spans.last_nodes.data(), clip_left, clip_top,
                       clip_right, clip_bottom);
    }
    // Widened to int so that the result compares directly with expect_row and with the model's
    // pixels.
    std::vector<int> row(int y) const { return std::vector<int>(rows[y], rows[y] + width); }
    // Copies the linked span nodes of a row into inclusive (first, last) pairs for the model; a
    // row past the span list gives no pairs, which means nothing drawable.
    Spans row_spans(int y) const {
        Spans out;
        if (y < spans.rows)
            for (const VOK_Span_Node* n = spans.first_nodes[y]; n; n = n->next)
                out.emplace_back(n->first_x, n->last_x);
        return out;
    }
};

// Draws frame 0 of the image, or frame `frame`.
void draw(const std::vector<uint8_t>& image, int x, int y, int flags, int frame = 0, size_t size = 0) {
    // A 32-byte header is followed by 32-byte frame records, so frame 0 is read at 32 and frame 1
    // at 64. A nonzero size claims a shorter image than the vector holds, which is how cut-off
    // streams are tested; 0 stands for the full length.
    const VOK_SLP_Frame f = read_slp_frame(image.data() + 32 + 32 * frame);
    R::draw_frame(image.data(), size ? size : image.size(), x, y, f.width, f.height, f.command_table_offset,
                  f.outline_table_offset, flags);
}

// The same through the frame's drawing form.
void draw_form(const std::vector<uint8_t>& image, int x, int y, int flags, size_t size = 0) {
    // The form is built anew for each call and from the record at byte 32, so this path draws
    // frame 0 only. The size has the same meaning as in draw.
    const std::unique_ptr<VOK_Shape_Draw_Form> form =
        VOK_Shape_Draw_Form::build(image.data(), size ? size : image.size(), image.data() + 32);
    // A failed ASSERT returns from this helper alone, before the null form would be dereferenced;
    // the calling test carries on and then fails on its pixels.
    ASSERT_TRUE(form);
    R::draw_form(*form, x, y, flags);
}

// "5:1 6:2" -> a row of `width` background pixels with those columns set.
std::vector<int> expect_row(int width, int background, const std::string& spec) {
    // Columns the spec leaves out must still hold the background. Column numbers are used as
    // indices unchecked, so a spec may only name columns below the width.
    std::vector<int> row(width, background);
    std::istringstream in(spec);
    std::string item;
    while (in >> item) {
        const size_t colon = item.find(':');
        // The column is read as decimal, while base 0 lets the value be decimal or hexadecimal:
        // "5:0x11" sets column 5 to 17.
        row[std::stoi(item.substr(0, colon))] = std::stoi(item.substr(colon + 1), nullptr, 0);
    }
    return row;
}

// Has static storage because the parameter block holds a pointer to the table, not a copy, and
// that pointer lives on between tests.
uint8_t shadow_table[256];

// Puts every renderer parameter into a known state.
void reset_parameters() {
    R::set_default_dither_masks();
    // This call sets the current colour and both selectable ones, so it has to come before the
    // next, which makes colour 2 differ. In the other order both would end as 0x10 and a wrong
    // selection would go unseen.
    R::set_player_colour(0x10);
    R::set_player_colours(0x10, 0x20);
    R::set_outline_colours(0x31, 0x32);
    R::set_outline_flags(1, 1);
    // Maps each value to the one above it, with 255 wrapping to 0. The default background 0x50
    // therefore becomes 0x51 under one shadow and would become 0x52 under two.
    for (int i = 0; i < 256; ++i)
        shadow_table[i] = static_cast<uint8_t>(i + 1);
    R::set_shadow_table(shadow_table);
    // Takes away a mask that an earlier test may have left pointing at its own local outline.
    R::set_mask_spans(nullptr, 0, 0);
}

// Tests using this fixture may change any parameter without restoring it, since the next SetUp
// sets them all again.
class Renderer : public ::testing::Test {
  protected:
    void SetUp() override { reset_parameters(); }
};

// ---- the reference model: per column, with no cleverness

struct Column_Op {
    // Frame column with the left margin counted in and mirroring not yet applied; reference_draw
    // turns it into a surface column.
    int column;
    enum Kind { data, player, fill, player_fill, outline, shadow } kind;
    // The run's data byte, repeated for each column of a fill; 0 for outline and shadow, which
    // carry no data.
    uint8_t byte;
    uint32_t colour; // player colour word or outline colour word in force
};

// Decodes a row into the columns it writes, in stream order, under the rules the renderer follows.
std::vector<Column_Op> reference_row(const uint8_t* image, size_t size, uint32_t offset, int left,
                                     bool mirrored, const R::Parameters& P) {
    std::vector<Column_Op> ops;
    // The position never passes size, since each read and each block of data is tested first. The
    // caller guarantees that the starting offset is below size.
    size_t pos = offset;
    int c = left;
    // Each row starts again with colour 1; a selection made in the row above does not carry over.
    uint32_t colour = P.player_colour_1;
    // Set by a gate command whose direction does not match, and used up by the one command after
    // it.
    bool pass_next = false;
    // Fails at the end of the image without touching v, and the caller then ends the row with the
    // columns gathered so far.
    auto next = [&](int& v) {
        if (pos >= size) return false;
        v = image[pos++];
        return true;
    };
    for (;;) {
        int b;
        if (!next(b)) return ops;
        int n = 0, k = 0;
        std::vector<uint8_t> bytes;
        enum {
            run_data,
            run_player,
            run_fill,
            run_pfill,
            run_shadow,
            run_skip,
            run_outline1,
            run_outline2,
            run_spaced,
            select1,
            select2,
            gate_unmirrored,
            gate_mirrored
        } what;
        const int nib = b & 15;
        // The two short forms are told by their low two bits and must be tested first, since they
        // take half of all byte values. The other forms are then told by the low nibble. Example:
        // 0x0C is a copy of 3 columns and 0x09 a skip of 2.
        if ((b & 3) == 0) {
            what = run_data;
            n = b >> 2;
        } else if ((b & 3) == 1) {
            what = run_skip;
            n = b >> 2;
        } else if (nib == 2 || nib == 3) {
            if (!next(k)) return ops;
            // The high nibble counts in units of 256: the bytes 0x13, 5 skip 1 * 256 + 5 = 261
            // columns.
            n = (b >> 4) * 256 + k;
            what = nib == 2 ? run_data : run_skip;
        } else if (nib == 6 || nib == 7 || nib == 10 || nib == 11) {
            n = b >> 4;
            // A zero nibble moves the count to the next byte, so 0x06, 2 is a run of 2 just like
            // 0x26. If that byte is 0 too, the run is empty, but a fill still consumes its colour
            // byte.
            if (n == 0 && !next(n)) return ops;
            what = nib == 6 ? run_player : nib == 7 ? run_fill : nib == 10 ? run_pfill : run_shadow;
        } else if (nib == 15) {
            return ops;
        } else if (b == 0x0E || b == 0x1E) {
            what = b == 0x0E ? gate_unmirrored : gate_mirrored;
        } else if (b == 0x2E || b == 0x3E) {
            what = b == 0x2E ? select1 : select2;
        } else if (b >= 0x4E && b <= 0x7E) {
            // By now the low nibble can only be E, so the range holds 0x4E, 0x5E, 0x6E and 0x7E.
            // Bit 0x10 says that a count byte follows and replaces the 1.
            n = 1;
            if ((b & 0x10) && !next(n)) return ops;
            what = b < 0x6E ? run_outline1 : run_outline2;
        } else if (b == 0x8E) {
            if (!next(k)) return ops;
            // The last data byte has no kept column after it, so 3 bytes span 5 columns. Zero
            // needs its own case, as the formula would give -1 and move the column back.
            n = k ? 2 * k - 1 : 0;
            what = run_spaced;
        } else {
            return ops; // invalid: the row ends
        }
        int data_count = what == run_data || what == run_player  ? n
                         : what == run_spaced                    ? k
                         : what == run_fill || what == run_pfill ? 1
                                                                 : 0;
        // A run whose data does not all lie inside the image is dropped whole and ends the row:
        // 0x0C followed by a single byte draws nothing, not one pixel.
        if (size - pos < static_cast<size_t>(data_count)) return ops;
        bytes.assign(image + pos, image + pos + data_count);
        pos += data_count;
        // A passed-over command has already had its data consumed and still moves the column by
        // its length, so what follows stays in place. It loses every other effect: a colour
        // selection behind a closed gate does not happen, and a second gate there does not act.
        if (pass_next) {
            pass_next = false;
            c += n;
            continue;
        }
        switch (what) {
        // A gate covers no columns and only decides about its successor: the unmirrored gate
        // closes in a mirrored draw, the mirrored gate in a forward one.
        case gate_unmirrored:
            pass_next = mirrored;
            break;
        case gate_mirrored:
            pass_next = !mirrored;
            break;
        case select1:
            colour = P.player_colour_1;
            break;
        case select2:
            colour = P.player_colour_2;
            break;
        case run_data:
            for (int i = 0; i < n; ++i)
                ops.push_back({c + i, Column_Op::data, bytes[i], 0});
            break;
        case run_player:
            for (int i = 0; i < n; ++i)
                ops.push_back({c + i, Column_Op::player, bytes[i], colour});
            break;
        case run_fill:
            for (int i = 0; i < n; ++i)
                ops.push_back({c + i, Column_Op::fill, bytes[0], 0});
            break;
        case run_pfill:
            for (int i = 0; i < n; ++i)
                ops.push_back({c + i, Column_Op::player_fill, bytes[0], colour});
            break;
        case run_shadow:
            // Without a table the run writes nothing, yet the column still advances below. The
            // same holds for an outline whose flag bit is off.
            if (P.shadow_table)
                for (int i = 0; i < n; ++i)
                    ops.push_back({c + i, Column_Op::shadow, 0, 0});
            break;
        case run_outline1:
        case run_outline2: {
            const bool second = what == run_outline2;
            if (P.outline_flags & (second ? 2u : 1u))
                for (int i = 0; i < n; ++i)
                    ops.push_back(
                        {c + i, Column_Op::outline, 0, second ? P.outline_colour_2 : P.outline_colour_1});
            break;
        }
        case run_spaced:
            // Only the even columns of the run get an operation; the odd ones get none, so
            // whatever the surface holds there stays.
            for (int i = 0; i < k; ++i)
                ops.push_back({c + 2 * i, Column_Op::data, bytes[i], 0});
            break;
        case run_skip:
            break;
        }
        c += n;
    }
}

// Both ends of a range belong to it. An empty list contains nothing, which is how a row without
// spans blocks drawing.
bool in_spans(const Spans& spans, int x) {
    for (auto [a, b] : spans)
        if (x >= a && x <= b) return true;
    return false;
}

// Draws frame 0 of the image into pixels (a copy of the surface) the slow way.
void reference_draw(const std::vector<uint8_t>& image, size_t size, const Surface& s,
                    std::vector<std::vector<int>>& pixels, int x, int y, int flags,
                    bool outline_only = false) {
    // Read at the moment of the call, so the model follows whatever the test has set. It must run
    // with the same parameters as the draw it is compared with.
    const R::Parameters& P = R::parameters;
    const VOK_SLP_Frame f = read_slp_frame(image.data() + 32);
    // Bit 0 asks for dithering and bit 1 for mirroring. A masked draw ignores the dither bit, so
    // the model switches it off there too.
    const bool mirrored = flags & 2, dithered = (flags & 1) && !outline_only;
    for (int fr = 0; fr < f.height; ++fr) {
        const int Y = y + fr;
        // The clip top may be -1, as the random test sets it, and no row lies above 0, hence the
        // lower bound; the last test does the same at the bottom.
        if (Y < std::max(s.clip_top, 0) || Y > s.clip_bottom || Y >= s.height) continue;
        if (outline_only && (Y < P.mask_top || Y > P.mask_bottom)) continue;
        // Each row has a 4-byte entry with its left and right margins, both little-endian 16-bit
        // numbers.
        const uint8_t* m = image.data() + f.outline_table_offset + 4 * fr;
        const int left = m[0] | (m[1] << 8), right = m[2] | (m[3] << 8);
        // The top bit of a margin marks a row with nothing to draw. The margin looked at is the
        // one on the side where drawing starts: the left one forward, the right one mirrored.
        if ((mirrored ? right : left) & 0x8000) continue;
        const uint8_t* o = image.data() + f.command_table_offset + 4 * fr;
        const uint32_t offset = o[0] | (o[1] << 8) | (o[2] << 16) | (uint32_t(o[3]) << 24);
        // A row that starts at or past the end of the image draws nothing; this also sets up the
        // bound reference_row relies on.
        if (offset >= size) continue;
        Spans spans = s.row_spans(Y);
        if (outline_only) {
            // In a masked draw the mask's ranges take the place of the surface's spans instead of
            // being intersected with them. The clip columns below still apply.
            spans.clear();
            // The row pointer addresses a leading entry of -1, which the + 1 steps over; the
            // ranges then run up to the next negative entry. They are relative to the mask and
            // move right by mask_x.
            for (const VOK_Outline_Range* r = P.mask->rows[Y - P.mask_top] + 1; r->first_x >= 0; ++r)
                spans.emplace_back(P.mask_x + r->first_x, P.mask_x + r->last_x);
        }
        // An and-mask of all ones with a value of 0 leaves each byte as it is, so plain and
        // dithered pixels can share the formulas below.
        const uint32_t mask = dithered ? P.dither_and[Y & 3] : 0xFFFFFFFFu;
        const uint32_t value = dithered ? P.dither_or[Y & 3] : 0;
        for (const Column_Op& op : reference_row(image.data(), size, offset, left, mirrored, P)) {
            // The last drawn column is width - 1 - right margin. Operations come in rising column
            // order, so the first one past it ends the row.
            if (op.column > f.width - 1 - right) break;
            if (outline_only && op.kind != Column_Op::outline) continue;
            // Mirroring reverses columns within the frame's full width: with width 8 and x 4,
            // column 1 lands on 5 forward and on 4 + 7 - 1 = 10 mirrored.
            const int X = mirrored ? x + f.width - 1 - op.column : x + op.column;
            if (X < s.clip_left || X > s.clip_right || !in_spans(spans, X)) continue;
            // The column stands in for the destination address, which holds only while each row
            // begins on a 4-byte boundary.
            const int lane = X & 3;
            const uint8_t am = static_cast<uint8_t>(mask >> (8 * lane)),
                          av = static_cast<uint8_t>(value >> (8 * lane));
            // The colour word repeats its byte in all four lanes, so the lowest byte serves any
            // lane.
            const uint8_t pc = static_cast<uint8_t>(op.colour);
            int v = 0;
            switch (op.kind) {
            case Column_Op::data:
            case Column_Op::fill:
                v = (op.byte & am) | av;
                break;
            case Column_Op::player:
            case Column_Op::player_fill:
                // The colour is joined by OR, not added: byte 1 under colour 0x20 gives 0x21. Both
                // parts pass the and-mask before the dither value goes in.
                v = (op.byte & am) | (pc & am) | av;
                break;
            case Column_Op::outline:
                v = (pc & am) | av;
                break;
            case Column_Op::shadow:
                // Reads the pixel this write replaces. That is why the array has to start as a
                // copy of the surface as it was before the draw.
                v = (P.shadow_table[pixels[Y][X]] & am) | av;
                break;
            }
            pixels[Y][X] = v;
        }
    }
}

// Copies the pixels, so the result stays as it was while later draws change the surface.
std::vector<std::vector<int>> snapshot(const Surface& s) {
    std::vector<std::vector<int>> out;
    for (int y = 0; y < s.height; ++y)
        out.push_back(s.row(y));
    return out;
}

// ---- golden rows for every command family

struct Golden {
    // Printed when a case fails, since all cases run inside one test.
    const char* name;
    Cmds cmds;
    const char* forward;  // frame width 8, left margin 1, drawn at x 4 on a row of 16
    const char* mirrored; // the same drawn mirrored: frame column c lands on 11 - c
};

} // namespace

TEST_F(Renderer, EveryCommandFamilyForwardAndMirrored) {
    const Golden cases[] = {
        {"copy", Cmds().copy({1, 2, 3}).end(), "5:1 6:2 7:3", "10:1 9:2 8:3"},
        {"skip", Cmds().skip(2).copy({1}).end(), "7:1", "8:1"},
        {"long copy", Cmds().long_copy({4, 5, 6}).end(), "5:4 6:5 7:6", "10:4 9:5 8:6"},
        {"long skip", Cmds().long_skip(2).copy({7}).end(), "7:7", "8:7"},
        {"player run", Cmds().player({1, 2}).end(), "5:0x11 6:0x12", "10:0x11 9:0x12"},
        {"player run, count byte", Cmds().raw({0x06, 2, 1, 2}).end(), "5:0x11 6:0x12", "10:0x11 9:0x12"},
        {"fill", Cmds().fill(3, 9).end(), "5:9 6:9 7:9", "10:9 9:9 8:9"},
        {"fill, count byte", Cmds().raw({0x07, 2, 9}).end(), "5:9 6:9", "10:9 9:9"},
        {"player fill", Cmds().player_fill(2, 1).end(), "5:0x11 6:0x11", "10:0x11 9:0x11"},
        {"shadow", Cmds().skip(1).shadow(2).end(), "6:0x51 7:0x51", "9:0x51 8:0x51"},
        {"only unmirrored", Cmds().only_unmirrored().copy({1}).copy({2}).end(), "5:1 6:2", "9:2"},
        {"only mirrored", Cmds().only_mirrored().copy({1}).copy({2}).end(), "6:2", "10:1 9:2"},
        {"gate before a skip", Cmds().only_mirrored().skip(2).copy({3}).end(), "7:3", "8:3"},
        {"colour 2 then 1", Cmds().colour_2().player({1}).colour_1().player({1}).end(), "5:0x21 6:0x11",
         "10:0x21 9:0x11"},
        {"outlines", Cmds().outline_1(1).outline_2(2).end(), "5:0x31 6:0x32 7:0x32", "10:0x31 9:0x32 8:0x32"},
        {"spaced run", Cmds().spaced({1, 2, 3}).end(), "5:1 7:2 9:3", "10:1 8:2 6:3"},
        {"end of row", Cmds().copy({1}).end().copy({2}), "5:1", "10:1"},
        {"invalid command ends the row", Cmds().copy({1}).raw({0x9E}).copy({2}).end(), "5:1", "10:1"},
        {"run past the extent is cut", Cmds().copy({1, 2, 3, 4, 5, 6, 7, 8, 9}).end(),
         "5:1 6:2 7:3 8:4 9:5 10:6 11:7", "10:1 9:2 8:3 7:4 6:5 5:6 4:7"},
        {"data cut off by the image end", Cmds().copy({1}).raw({0x0C, 2}), "5:1", "10:1"},
    };
    for (const Golden& g : cases) {
        Frame f{8, 1, 0, 0};
        // Margins of 1 and 0 leave columns 1 to 7 of the width-8 frame to draw. The 9-byte copy
        // among the cases is therefore cut after its seventh byte.
        f.rows.push_back(Row(1, g.cmds, 0));
        const std::vector<uint8_t> image = slp_test::build({f});
        for (int mirrored = 0; mirrored < 2; ++mirrored)
            for (bool form : {false, true}) {
                // A fresh surface for each draw, because a shadow run depends on the pixels
                // already there.
                Surface s(16, 1);
                s.target();
                if (form)
                    draw_form(image, 4, 0, mirrored ? R::draw_mirrored : 0);
                else
                    draw(image, 4, 0, mirrored ? R::draw_mirrored : 0);
                EXPECT_EQ(s.row(0), expect_row(16, 0x50, mirrored ? g.mirrored : g.forward))
                    << g.name << (mirrored ? " (mirrored)" : "") << (form ? " (drawing form)" : "");
            }
    }
}

TEST_F(Renderer, DisabledOutlineMovesOnWithoutDrawing) {
    const std::vector<uint8_t> image =
        slp_test::build({Frame{8, 1, 0, 0, {Row(0, Cmds().outline_1(2).outline_2(1).copy({7}).end())}}});
    // With colour 1 off, its two columns keep the background but still count: colour 2 lands on
    // column 4 + 2 = 6 and the copied byte on 7.
    R::set_outline_flags(0, 1);
    Surface s(16, 1);
    s.target();
    draw(image, 4, 0, 0);
    EXPECT_EQ(s.row(0), expect_row(16, 0x50, "6:0x32 7:7"));
}

TEST_F(Renderer, DefaultDitherMasksMakeACheckerboard) {
    Frame f{8, 2, 0, 0};
    for (int r = 0; r < 2; ++r)
        f.rows.push_back(Row(0, Cmds().fill(8, 5).end()));
    const std::vector<uint8_t> image = slp_test::build({f});
    // The background is nonzero to show that a masked-out pixel is written as 0 and not left
    // alone. On row 0 the mask 0x00FF00FF keeps lanes 0 and 2, and row 1 keeps the other two.
    Surface s(8, 2, 0x50);
    s.target();
    draw(image, 0, 0, R::draw_dithered);
    EXPECT_EQ(s.row(0), (std::vector<int>{5, 0, 5, 0, 5, 0, 5, 0}));
    EXPECT_EQ(s.row(1), (std::vector<int>{0, 5, 0, 5, 0, 5, 0, 5}));
}

TEST_F(Renderer, DitherAppliesToEveryKindByLaneAndPhase) {
    // Phases 0..3 each with their own masks; a player run, a copy and a fill in one row.
    const uint32_t table[8] = {0xF0F0F0F0u, 0x0F0F0F0Fu, 0xFFFFFFFFu, 0x00000000u,
                               0x01020304u, 0x10203040u, 0x00000000u, 0x0A0B0C0Du};
    R::set_dither_mask_table(table);
    // Sets both selectable colours as well, so the player run, which starts with colour 1, uses
    // 0x80. Worked for the first forward pixel, column 3 on row 0: 0x11 and 0x80 pass the mask
    // 0xF0 as 0x90, and lane 3 of the value adds 0x01, giving 0x91.
    R::set_player_colour(0x80);
    Frame f{6, 4, 0, 0};
    for (int r = 0; r < 4; ++r)
        f.rows.push_back(Row(0, Cmds().player({0x11, 0x22}).copy({0x33, 0x44}).fill(2, 0x55).end()));
    const std::vector<uint8_t> image = slp_test::build({f});
    // The first drawn column is 3, so the frame starts in the middle of a 4-byte group and no run
    // begins on lane 0 by default.
    for (int mirrored = 0; mirrored < 2; ++mirrored) {
        Surface s(12, 4);
        s.target();
        std::vector<std::vector<int>> want = snapshot(s);
        reference_draw(image, image.size(), s, want, 3, 0,
                       R::draw_dithered | (mirrored ? R::draw_mirrored : 0));
        draw(image, 3, 0, R::draw_dithered | (mirrored ? R::draw_mirrored : 0));
        EXPECT_EQ(snapshot(s), want) << "mirrored " << mirrored;
        // Row 3 has and-mask 0: every pixel is the phase's value byte of its lane.
        for (int x = 3; x < 9; ++x)
            EXPECT_EQ(s.rows[3][x], static_cast<uint8_t>(0x0A0B0C0Du >> (8 * (x & 3))));
    }
}

TEST_F(Renderer, SpansCutRunsAndKeepTheGaps) {
    // A copy of 10 from column 2 over spans [0, 5] and [8, 20]; the gap 6..7 keeps its pixels.
    const std::vector<uint8_t> image =
        slp_test::build({Frame{12, 1, 0, 0, {Row(0, Cmds().copy({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).end())}}});
    // Bytes 5 and 6 fall on columns 6 and 7 and are lost, so column 8 must show byte 7. A renderer
    // that stopped reading in the gap would show 5 there.
    Surface s(24, 1);
    s.set_row_spans(0, {{0, 5}, {8, 20}});
    s.target();
    draw(image, 2, 0, 0);
    EXPECT_EQ(s.row(0), expect_row(24, 0x50, "2:1 3:2 4:3 5:4 8:7 9:8 10:9 11:10"));
    // Mirrored: frame column c lands on 13 - c; the data of the gap's columns is passed over.
    s.fill(0x50);
    // Refilling changes pixels only, so the surface is still the target. In this direction the gap
    // swallows bytes 7 and 8.
    draw(image, 2, 0, R::draw_mirrored);
    EXPECT_EQ(s.row(0), expect_row(24, 0x50, "13:1 12:2 11:3 10:4 9:5 8:6 5:9 4:10"));
}

TEST_F(Renderer, RunStartingInAGapTakesItsOwnBytesAfterTheCut) {
    const std::vector<uint8_t> image =
        slp_test::build({Frame{8, 1, 0, 0, {Row(0, Cmds().copy({1, 2, 3, 4, 5, 6}).end(), 2)}}});
    Surface s(16, 1);
    // The run begins at column 0 and the first span at 3, so three bytes go by undrawn and column
    // 3 gets byte 4. The right margin of 2 ends the extent at column 5.
    s.set_row_spans(0, {{3, 15}});
    s.target();
    draw(image, 0, 0, 0);
    EXPECT_EQ(s.row(0), expect_row(16, 0x50, "3:4 4:5 5:6"));
}

TEST_F(Renderer, ShadowStraddlingSpansRemapsEachPixelOnce) {
    const std::vector<uint8_t> image =
        slp_test::build({Frame{10, 1, 0, 0, {Row(0, Cmds().shadow(10).end())}}});
    Surface s(16, 1);
    // Column 0 and the gaps at 4 and 6 must stay 0x50, and a pixel remapped again at a span
    // boundary would read 0x52.
    s.set_row_spans(0, {{1, 3}, {5, 5}, {7, 12}});
    s.target();
    draw(image, 0, 0, 0);
    EXPECT_EQ(s.row(0), expect_row(16, 0x50, "1:0x51 2:0x51 3:0x51 5:0x51 7:0x51 8:0x51 9:0x51"));
}

TEST_F(Renderer, ClipRowsAndColumns) {
    Frame f{4, 4, 0, 0};
    // Row r is filled with r + 1, so the value of a pixel tells which frame row it came from, and
    // a clip that starts on the wrong row shows up.
    for (int r = 0; r < 4; ++r)
        f.rows.push_back(Row(0, Cmds().fill(4, static_cast<uint8_t>(r + 1)).end()));
    const std::vector<uint8_t> image = slp_test::build({f});
    // One placement of the 4 by 4 frame with the clip rectangle it is drawn under.
    struct Case {
        const char* name;
        int x, y;
        int clip_left, clip_top, clip_right, clip_bottom;
        std::vector<std::string> rows; // per surface row 0..5
    };
    const Case cases[] = {
        {"top cut", 2, -2, 0, 0, 9, 5, {"2:3 3:3 4:3 5:3", "2:4 3:4 4:4 5:4", "", "", "", ""}},
        {"clip top inside the frame",
         2,
         1,
         0,
         2,
         9,
         5,
         {"", "", "2:2 3:2 4:2 5:2", "2:3 3:3 4:3 5:3", "2:4 3:4 4:4 5:4", ""}},
        {"bottom cut", 2, 4, 0, 0, 9, 5, {"", "", "", "", "2:1 3:1 4:1 5:1", "2:2 3:2 4:2 5:2"}},
        {"clip bottom inside", 2, 0, 0, 0, 9, 1, {"2:1 3:1 4:1 5:1", "2:2 3:2 4:2 5:2", "", "", "", ""}},
        {"left edge", -2, 0, 0, 0, 9, 5, {"0:1 1:1", "0:2 1:2", "0:3 1:3", "0:4 1:4", "", ""}},
        {"clip left cuts inside", 2, 0, 4, 0, 9, 0, {"4:1 5:1", "", "", "", "", ""}},
        {"right edge", 8, 0, 0, 0, 9, 0, {"8:1 9:1", "", "", "", "", ""}},
        {"wholly left of clip left", 0, 0, 5, 0, 9, 5, {"", "", "", "", "", ""}},
        {"wholly right of clip right", 6, 0, 0, 0, 5, 5, {"", "", "", "", "", ""}},
        {"wholly above", 0, -4, 0, 0, 9, 5, {"", "", "", "", "", ""}},
        {"wholly below", 0, 6, 0, 0, 9, 5, {"", "", "", "", "", ""}},
    };
    for (const Case& c : cases)
        for (int mirrored = 0; mirrored < 2; ++mirrored) {
            Surface s(10, 6, 0);
            // The bounds go in before target(), which hands them to the renderer.
            s.clip_left = c.clip_left;
            s.clip_top = c.clip_top;
            s.clip_right = c.clip_right;
            s.clip_bottom = c.clip_bottom;
            s.target();
            draw(image, c.x, c.y, mirrored ? R::draw_mirrored : 0); // a fill looks the same mirrored
            for (int y = 0; y < 6; ++y)
                EXPECT_EQ(s.row(y), expect_row(10, 0, c.rows[y]))
                    << c.name << " row " << y << " mirrored " << mirrored;
        }
}

TEST_F(Renderer, RowsWithoutSpansAndEmptyRowsDrawNothing) {
    Frame f{4, 3, 0, 0};
    f.rows.push_back(Row(0, Cmds().fill(4, 1).end()));
    f.rows.push_back(Row()); // empty
    f.rows.push_back(Row(0, Cmds().fill(4, 3).end()));
    const std::vector<uint8_t> image = slp_test::build({f});
    Surface s(8, 3, 0);
    // Surface row 0 has no spans and frame row 1 has no commands, while row 2 is ordinary: it
    // proves that the draw goes on past both.
    s.set_row_spans(0, {});
    s.target();
    draw(image, 0, 0, 0);
    EXPECT_EQ(s.row(0), expect_row(8, 0, ""));
    EXPECT_EQ(s.row(1), expect_row(8, 0, ""));
    EXPECT_EQ(s.row(2), expect_row(8, 0, "0:3 1:3 2:3 3:3"));
}

TEST_F(Renderer, GatesDoNotMoveTheColumnInSpanTestedRows) {
    // 0x1E then a copy of 4: forward passes it over and the next run starts 4 columns in.
    const std::vector<uint8_t> image = slp_test::build({Frame{
        8, 1, 0, 0, {Row(0, Cmds().only_mirrored().copy({1, 2, 3, 4}).colour_2().player({0}).end())}}});
    // Unsplit, the row lies inside one span and can be decoded without span tests. The split puts
    // column 2, where the forward row starts, into a gap and so forces the tests. Both ways must
    // give the same pixels.
    for (bool split : {false, true}) {
        Surface s(16, 1);
        if (split) s.set_row_spans(0, {{0, 1}, {3, 15}});
        s.target();
        draw(image, 2, 0, 0);
        EXPECT_EQ(s.row(0), expect_row(16, 0x50, "6:0x20")) << split;
        s.fill(0x50);
        draw(image, 2, 0, R::draw_mirrored);
        EXPECT_EQ(s.row(0), expect_row(16, 0x50, split ? "9:1 8:2 7:3 6:4 5:0x20" : "9:1 8:2 7:3 6:4 5:0x20"))
            << split;
    }
}

TEST_F(Renderer, FillSpanClipsToSpansAndRows) {
    Surface s(16, 3, 0);
    s.set_row_spans(1, {{2, 4}, {8, 12}});
    // Cuts the second span from 12 to 10. The call after it gives its ends in reverse order and
    // the next one in rising order, with the same result expected.
    s.clip_right = 10;
    s.target();
    R::fill_span(14, 0, 1, 7);
    EXPECT_EQ(s.row(1), expect_row(16, 0, "2:7 3:7 4:7 8:7 9:7 10:7"));
    s.fill(0);
    R::fill_span(0, 14, 1, 7);
    EXPECT_EQ(s.row(1), expect_row(16, 0, "2:7 3:7 4:7 8:7 9:7 10:7"));
    s.fill(0);
    // Rows 3 and -1 have no entry in the row table, so they must be rejected before any lookup.
    R::fill_span(0, 15, 3, 7); // below the clip rows
    R::fill_span(0, 15, -1, 7);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(s.row(y), expect_row(16, 0, ""));
}

TEST_F(Renderer, MaskedDrawShowsOnlyOutlinesInsideTheMask) {
    // The mask: rows 1..2 of the surface, ranges [2, 5] and [8, 9] once moved by x 1.
    VOK_Shape_Outline mask;
    mask.width = 10;
    mask.height = 2;
    // An entry of -1 both closes one row's ranges and opens the next row's: entries 0 to 3 serve
    // the first row and 3 to 5 the second.
    mask.entries = {{-1, -1}, {1, 4}, {7, 8}, {-1, -1}, {0, 9}, {-1, -1}};
    // These pointers lead into the entries vector, so it must be complete first; growing it later
    // could move it and leave them dangling. The third pointer marks the end behind the last row.
    mask.rows = {&mask.entries[0], &mask.entries[3], &mask.entries[5]};
    mask.entry_count = 6;
    R::set_mask_spans(&mask, 1, 1);
    Frame f{10, 4, 0, 0};
    // Outline 1 covers columns 0 to 2, the copy 3 and 4, and outline 2 covers 5 to 9. The copied
    // 9s must never appear, though their two columns still count.
    for (int r = 0; r < 4; ++r)
        f.rows.push_back(Row(0, Cmds().outline_1(3).copy({9, 9}).outline_2(5).end()));
    const std::vector<uint8_t> image = slp_test::build({f});
    Surface s(12, 4, 0);
    s.set_row_spans(1, {}); // the area's spans do not matter
    s.target();
    const VOK_SLP_Frame fr = read_slp_frame(image.data() + 32);
    R::draw_frame_masked(image.data(), image.size(), 0, 0, 10, 4, fr.command_table_offset,
                         fr.outline_table_offset,
                         R::draw_dithered); // masked draws ignore dithering
    EXPECT_EQ(s.row(0), expect_row(12, 0, ""));
    EXPECT_EQ(s.row(1), expect_row(12, 0, "2:0x31 5:0x32 8:0x32 9:0x32"));
    EXPECT_EQ(s.row(2), expect_row(12, 0, "1:0x31 2:0x31 5:0x32 6:0x32 7:0x32 8:0x32 9:0x32"));
    EXPECT_EQ(s.row(3), expect_row(12, 0, "")); // below the mask: the draw has ended

    s.fill(0);
    R::draw_frame_masked(image.data(), image.size(), 0, 0, 10, 4, fr.command_table_offset,
                         fr.outline_table_offset, R::draw_mirrored);
    // Mirrored, frame column c lands on 9 - c: outline 1 on 7..9, outline 2 on 0..4.
    EXPECT_EQ(s.row(1), expect_row(12, 0, "2:0x32 3:0x32 4:0x32 8:0x31 9:0x31"));
    EXPECT_EQ(s.row(2), expect_row(12, 0, "1:0x32 2:0x32 3:0x32 4:0x32 7:0x31 8:0x31 9:0x31"));
}

TEST_F(Renderer, MeasureCommandCountsAndStopsInsideTheStream) {
    struct Case {
        std::vector<uint8_t> bytes;
        // The columns returned, or -1 when there is no command to measure.
        int count;
        // How far the stream pointer moves; 0 for each -1 case, so a caller finds the pointer
        // still on the byte that stopped it.
        size_t consumed;
    };
    const Case cases[] = {
        {{0x0C, 1, 2, 3}, 3, 4},
        {{0x09}, 2, 1},
        {{0x02, 2, 1, 2}, 2, 4},
        {{0x13, 5}, 256 + 5, 2},
        {{0x26, 1, 2}, 2, 3},
        {{0x06, 1, 9}, 1, 3},
        {{0x37, 9}, 3, 2},
        {{0x0A, 4, 9}, 4, 3},
        {{0x2B}, 2, 1},
        {{0x0E}, 0, 1},
        {{0x3E}, 0, 1},
        {{0x4E}, 1, 1},
        {{0x7E, 6}, 6, 2},
        {{0x8E, 3, 1, 2, 3}, 5, 5},
        {{0x8E, 0}, 0, 2},
        {{0x0F}, -1, 0},
        {{0x9E}, -1, 0},
        {{0xFE}, -1, 0},
        {{0x0C, 1, 2}, -1, 0},
        {{0x12}, -1, 0},
        {{}, -1, 0},
    };
    for (const Case& c : cases) {
        // For the empty stream the pointer already equals the end, so nothing may be read. In the
        // 0x8E case with 3 data bytes it moves 5 bytes and the result is 5 columns: command, count
        // and data on one side, 2 * 3 - 1 on the other.
        const uint8_t* q = c.bytes.data();
        EXPECT_EQ(R::measure_command(&q, c.bytes.data() + c.bytes.size()), c.count)
            << int(c.bytes.empty() ? 0 : c.bytes[0]);
        EXPECT_EQ(static_cast<size_t>(q - c.bytes.data()), c.consumed)
            << int(c.bytes.empty() ? 0 : c.bytes[0]);
    }
}

namespace {

// A random row: every command kind, counts that may run past the extent, now and then a bad
// byte.
Cmds random_commands(std::mt19937& rng, int width) {
    // The builder also counts the columns its commands cover, which the caller uses to work out a
    // fitting right margin.
    Cmds c;
    // Gives 0 to n - 1, so n has to be at least 1.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto bytes = [&](int n) {
        std::vector<uint8_t> v(n);
        for (auto& b : v)
            b = static_cast<uint8_t>(1 + pick(200));
        return v;
    };
    const int commands = 1 + pick(8);
    for (int i = 0; i < commands; ++i) {
        // At least 1 and at most half the frame's width, so that a few runs together can pass the
        // extent. It is drawn even for commands that need no count; removing it would shift every
        // later random number.
        const int n = 1 + pick(std::max(1, width / 2));
        switch (pick(18)) {
        case 0:
            c.copy(bytes(n));
            break;
        case 1:
            c.skip(pick(4));
            break;
        case 2:
            c.long_copy(bytes(n));
            break;
        case 3:
            c.long_skip(n);
            break;
        case 4:
            c.player(bytes(n));
            break;
        case 5:
            c.fill(n, static_cast<uint8_t>(pick(256)));
            break;
        case 6:
            c.player_fill(n, static_cast<uint8_t>(pick(256)));
            break;
        case 7:
            c.shadow(n);
            break;
        case 8:
            c.only_unmirrored();
            break;
        case 9:
            c.only_mirrored();
            break;
        case 10:
            c.colour_1();
            break;
        case 11:
            c.colour_2();
            break;
        case 12:
            c.outline_1(1);
            break;
        case 13:
            c.outline_2(n);
            break;
        case 14:
            c.spaced(bytes(1 + pick(4)));
            break;
        case 15:
            c.raw({0x00});
            break; // a copy of 0
        case 16:
            // One time in six this adds one of the seven invalid bytes 0x9E to 0xFE, which ends
            // the row there; otherwise the command is simply left out.
            if (pick(6) == 0) c.raw({static_cast<uint8_t>(0x9E + 0x10 * pick(7))});
            break;
        case 17:
            c.copy(bytes(1));
            break;
        }
    }
    // About one row in five gets no end command, so decoding runs on into the bytes behind it
    // until an end, an invalid command or the end of the image.
    if (pick(5)) c.end();
    return c;
}

} // namespace

TEST_F(Renderer, RandomFramesMatchTheReferenceModel) {
    // The fixed seed makes a build repeat the same rounds, so the round number in a failure is
    // enough to find the frame again.
    std::mt19937 rng(12345);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 12000; ++round) {
        // Each round starts from the known state, so a null shadow table or a disabled outline
        // does not leak into the next one.
        reset_parameters();
        const uint32_t table[8] = {static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()),
                                   static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()),
                                   static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()),
                                   static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng())};
        R::set_dither_mask_table(table);
        R::set_player_colours(pick(256), pick(256));
        R::set_outline_flags(pick(2), pick(2));
        if (pick(4) == 0) R::set_shadow_table(nullptr); // shadow runs then draw nothing

        Frame f{1 + pick(40), 1 + pick(6), 0, 0};
        for (int r = 0; r < f.height; ++r) {
            if (pick(8) == 0) {
                f.rows.push_back(Row());
                continue;
            }
            const int left = pick(std::max(1, f.width / 3));
            Cmds c = random_commands(rng, f.width);
            // The right margin at which the extent ends with the commands: width 20, left margin 3
            // and 12 columns leave 5. It is negative when the runs pass the frame's edge, and is
            // then raised to 0.
            const int natural = f.width - left - c.columns;
            // One row in four gets an unrelated margin, which may cut runs short or meet the left
            // margin and leave no extent at all.
            const int right = pick(4) == 0 ? pick(f.width) : std::max(0, natural);
            f.rows.push_back(Row(left, c, right));
        }
        std::vector<uint8_t> image = slp_test::build({f});
        // Rows far from the image's end take the renderer's quick decoder, those near it the
        // general one: every other frame is followed by more bytes.
        if (round & 1)
            for (int i = 0; i < 64; ++i)
                image.push_back(static_cast<uint8_t>(pick(256)));
        size_t size = image.size();
        // Header, one frame record and two 4-byte table entries per row: 64 + 8 * 3 = 88 bytes for
        // three rows.
        const size_t data_start = 64 + 8 * size_t(f.height);
        // The cut falls only among the command bytes, as the model reads both tables without
        // testing them against the size. The comparison also keeps pick from being called with 0.
        if (pick(6) == 0 && size > data_start) size = data_start + pick(static_cast<int>(size - data_start));

        Surface s(48, 10);
        for (int y = 0; y < s.height; ++y) { // a varied background, so that shadows show
            for (int x = 0; x < s.width; ++x)
                s.rows[y][x] = static_cast<uint8_t>(pick(256));
            if (pick(3) == 0) {
                Spans spans;
                int at = pick(10) - 2;
                const int count = pick(4);
                for (int i = 0; i < count && at < s.width; ++i) {
                    const int a = std::max(0, at), b = std::min(s.width - 1, at + pick(12));
                    if (a <= b) spans.emplace_back(a, b);
                    // Leaves at least one column between spans: after one ending at 5 the next
                    // starts at 7 or later, so they stay separate.
                    at = b + 2 + pick(6);
                }
                s.set_row_spans(y, spans);
            }
        }
        s.clip_left = pick(6);
        s.clip_right = s.width - 1 - pick(6);
        s.clip_top = pick(3) - 1;
        s.clip_bottom = s.height - 1 - pick(3);
        s.target();
        // From -10 and -3 up to 49 and 10, so frames hang over each edge of the 48 by 10 surface
        // or miss it altogether.
        const int x = pick(60) - 10, y = pick(14) - 3;
        const int flags = pick(4);
        const std::vector<std::vector<int>> before = snapshot(s);
        std::vector<std::vector<int>> want = before;
        // The model runs first, on its own copy, so the surface still holds the background when
        // the renderer draws on it.
        reference_draw(image, size, s, want, x, y, flags);
        draw(image, x, y, flags, 0, size);
        ASSERT_EQ(snapshot(s), want) << "round " << round << " flags " << flags << " at " << x << "," << y;
        // The drawing form of the same frame leaves the same pixels.
        for (int yy = 0; yy < s.height; ++yy)
            std::copy(before[yy].begin(), before[yy].end(), s.rows[yy]);
        // Built with the same shortened size, so the form must also agree on where a cut-off row
        // ends.
        draw_form(image, x, y, flags, size);
        ASSERT_EQ(snapshot(s), want) << "form, round " << round << " flags " << flags << " at " << x << ","
                                     << y;
    }
}

TEST_F(Renderer, SpanLinesFollowTheAccumulatorAndTheSpans) {
    Surface s(8, 4, 0);
    s.set_row_spans(2, {{0, 2}}); // row 2 cut short: the line's run there (columns 4-5) is not drawable
    s.target();
    // The area is given no surface here; its lines reach the pixels through the target set above.
    VOK_Draw_Area area("span line", 0);
    // Flat line (0,0)-(7,3): w 8, h 4, so one run of two columns per row.
    area.draw_span_line(7, 3, 0, 0, 9);
    EXPECT_EQ(s.row(0), expect_row(8, 0, "0:9 1:9"));
    EXPECT_EQ(s.row(1), expect_row(8, 0, "2:9 3:9"));
    // The cut run still counts as a step: row 3 goes on at columns 6 and 7, not where the last
    // visible run stopped.
    EXPECT_EQ(s.row(2), expect_row(8, 0, ""));
    EXPECT_EQ(s.row(3), expect_row(8, 0, "6:9 7:9"));
    s.fill(0);
    // Steep line (1,0)-(2,3): w 2, h 4, one pixel per row, x steps once half way.
    area.draw_span_line(1, 0, 2, 3, 4);
    EXPECT_EQ(s.row(0), expect_row(8, 0, "1:4"));
    EXPECT_EQ(s.row(1), expect_row(8, 0, "1:4"));
    EXPECT_EQ(s.row(2), expect_row(8, 0, "2:4"));
    EXPECT_EQ(s.row(3), expect_row(8, 0, "2:4"));
}

TEST_F(Renderer, DrawingFormMatchesTheModelOnLongRuns) {
    // Runs longer than the random frames make: long fills and player fills (kept as one byte in the
    // form), long copies, a colour 2 player fill, gated long runs and a shadow, across split spans.
    std::vector<uint8_t> bytes(300);
    // The values repeat only after 250 columns, so a copy that resumes at a wrong byte after a gap
    // shows up. They start at 1, so 0 never occurs.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(1 + i % 250);
    Frame f{320, 6, 0, 0};
    f.rows.push_back(Row(3, Cmds().fill(40, 9).skip(5).player_fill(100, 2).copy({1, 2, 3}).end()));
    f.rows.push_back(Row(0, Cmds().long_copy(bytes).end()));
    f.rows.push_back(
        Row(7, Cmds().colour_2().player_fill(60, 1).colour_1().player_fill(33, 3).shadow(50).end()));
    // In either direction just one of the two runs draws: mirrored the fill on columns 1 to 70,
    // forward the player fill on 71 to 115, which starts there because the passed-over fill still
    // counts.
    f.rows.push_back(Row(1, Cmds().only_mirrored().fill(70, 4).only_unmirrored().player_fill(45, 6).end()));
    // The gate acts on the colour selection, not on the run behind it. Forward, byte 1 becomes
    // 0x21; mirrored, the selection is passed over and the run keeps colour 1, giving 0x11.
    f.rows.push_back(Row(2, Cmds().only_unmirrored().colour_2().player(bytes).end()));
    f.rows.push_back(Row(0, Cmds().fill(200, 8).fill(200, 7).end())); // cut by the extent
    const std::vector<uint8_t> image = slp_test::build({f});
    // All four mixes of dithering and mirroring, with the frame inside the surface at 0, over the
    // left edge at -37, and past the right clip at 29 and 150.
    for (int flags = 0; flags < 4; ++flags)
        for (int x : {0, -37, 29, 150}) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << " x " << x);
            Surface s(360, 8);
            // The background differs from column to column, so the shadow's result depends on
            // reading the right pixel.
            for (int y = 0; y < s.height; ++y)
                for (int c = 0; c < s.width; ++c)
                    s.rows[y][c] = static_cast<uint8_t>(c * 7 + y);
            // The frame is drawn from row 1, so surface row 2 carries the 300-byte copy, which has
            // to find its place again after two gaps.
            s.set_row_spans(2, {{0, 40}, {45, 100}, {180, 359}});
            s.clip_right = 340;
            s.target();
            const std::vector<std::vector<int>> before = snapshot(s);
            std::vector<std::vector<int>> want = before;
            reference_draw(image, image.size(), s, want, x, 1, flags);
            draw_form(image, x, 1, flags);
            EXPECT_EQ(snapshot(s), want);
        }
}
