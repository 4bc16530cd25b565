#include "Engine/graphics/shape_draw_form.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/graphics/shape.h"
#include "Engine/graphics/shape_renderer.h"

#include <algorithm>

namespace {

using Form = VOK_Shape_Draw_Form;

// Undrawn columns between two drawn ones that a segment takes in rather than starting a new one:
// a few bytes of pool against the per-segment cost of a draw.
constexpr int segment_gap = 8;
// Fills at least this long stay runs of one byte instead of being expanded into a segment.
constexpr int long_fill = 32;

constexpr int fwd = 0, mir = 1; // the two directions a row is decoded for at once

// One row being decoded: its segment columns and its runs.
struct Row_Builder {
    int first_column = 0;
    std::vector<uint8_t> pixel, drawn, player; // per column of the extent

    void reset(int first, int count) {
        first_column = first;
        pixel.assign(size_t(count), 0);
        drawn.assign(size_t(count), 0);
        player.assign(size_t(count), 0);
    }
    void put(int column, uint8_t v, bool is_player) {
        const size_t i = size_t(column - first_column);
        pixel[i] = v;
        drawn[i] = 1;
        player[i] = is_player;
    }
};

} // namespace

size_t VOK_Shape_Draw_Form::memory_bytes() const {
    return sizeof(*this) + rows.capacity() * sizeof(Row) + segments.capacity() * sizeof(Segment) +
           runs.capacity() * sizeof(Run) + bytes.capacity();
}

std::unique_ptr<VOK_Shape_Draw_Form> VOK_Shape_Draw_Form::build(const uint8_t* image, size_t image_size,
                                                                const uint8_t* frame_record,
                                                                size_t max_bytes) {
    if (!image || !frame_record || frame_record < image || size_t(frame_record - image) > image_size ||
        image_size - size_t(frame_record - image) < size_t(SLP_FRAME_RECORD_SIZE))
        return nullptr;
    const VOK_SLP_Frame f = read_slp_frame(frame_record);
    if (f.width < 0 || f.height < 0 || f.width > SLP_MAX_FRAME_SIZE || f.height > SLP_MAX_FRAME_SIZE)
        return nullptr;
    Byte_Reader outlines(image, image_size), offsets(image, image_size);
    if (!outlines.seek(f.outline_table_offset) || outlines.remaining() / 4 < size_t(f.height) ||
        !offsets.seek(f.command_table_offset) || offsets.remaining() / 4 < size_t(f.height))
        return nullptr;

    auto form = std::make_unique<Form>();
    form->width = f.width;
    form->height = f.height;
    form->rows.reserve(size_t(f.height) + 1);
    const uint8_t* const end = image + image_size;
    Row_Builder rb;
    std::vector<uint8_t> pixels, masks;

    for (int r = 0; r < f.height; ++r) {
        const Row row{uint32_t(form->segments.size()), uint32_t(form->runs.size())};
        const int left = outlines.u16(), right = outlines.u16();
        const uint32_t offset = offsets.u32();
        const int last = f.width - 1 - right; // the extent's last column
        // Bit 15 in either margin leaves no extent in either direction, as frames are narrower.
        if ((left & 0x8000) || (right & 0x8000) || left > last || offset >= image_size) {
            form->rows.push_back(row);
            continue;
        }
        rb.reset(left, last - left + 1);
        auto add_run = [&](Run_Kind kind, int c, int n, uint8_t dirs, uint8_t colour, const uint8_t* data,
                           size_t data_size) {
            form->runs.push_back(
                Run{uint16_t(c), uint16_t(n), kind, dirs, colour, 0, uint32_t(pixels.size())});
            pixels.insert(pixels.end(), data, data + data_size);
        };

        // Both directions at once: a gate passes over the next command in one of them, and a colour
        // switch that a gate passes over changes the colour in the other only.
        bool pass[2] = {false, false};
        uint8_t colour[2] = {1, 1};
        const uint8_t* q = image + offset;
        int c = left;
        for (;;) {
            VOK_SLP_Renderer::Command cmd;
            if (!VOK_SLP_Renderer::read_command(&q, end, &cmd)) break; // invalid or cut off: the row ends
            const unsigned b = cmd.byte, low = b & 0x0F;
            if (low == 0x0F) break;
            const uint8_t* data = q;
            q += cmd.data;
            const bool act[2] = {!pass[fwd], !pass[mir]};
            pass[fwd] = pass[mir] = false;
            if (b == 0x0E || b == 0x1E) {
                if (b == 0x0E && act[mir]) pass[mir] = true;
                if (b == 0x1E && act[fwd]) pass[fwd] = true;
                continue;
            }
            if (b == 0x2E || b == 0x3E) {
                for (int d : {fwd, mir})
                    if (act[d]) colour[d] = b == 0x2E ? 1 : 2;
                continue;
            }
            const int n = cmd.columns;
            const int k = std::min(n, last - c + 1); // the columns inside the extent
            const uint8_t dirs = uint8_t((act[fwd] ? forward : 0) | (act[mir] ? mirrored : 0));
            const bool both = act[fwd] && act[mir];
            const bool skip = (b & 3) == 1 || low == 0x3;
            if (k > 0 && dirs && !skip) {
                // Player runs in one colour both ways share a run; otherwise each direction has its own.
                auto player_runs = [&](Run_Kind kind, size_t data_size) {
                    if (both && colour[fwd] == colour[mir]) {
                        add_run(kind, c, k, dirs, colour[fwd], data, data_size);
                        return;
                    }
                    for (int d : {fwd, mir})
                        if (act[d])
                            add_run(kind, c, k, d == fwd ? forward : mirrored, colour[d], data, data_size);
                };
                if ((b & 3) == 0 || low == 0x2) { // copy runs
                    if (both)
                        for (int i = 0; i < k; ++i)
                            rb.put(c + i, data[i], false);
                    else
                        add_run(run_copy, c, k, dirs, 1, data, size_t(k));
                } else if (low == 0x6) {
                    if (both && colour[fwd] == 1 && colour[mir] == 1)
                        for (int i = 0; i < k; ++i)
                            rb.put(c + i, data[i], true);
                    else
                        player_runs(run_player, size_t(k));
                } else if (low == 0x7 || low == 0xA) {
                    const bool is_player = low == 0xA;
                    if (both && k < long_fill && (!is_player || (colour[fwd] == 1 && colour[mir] == 1)))
                        for (int i = 0; i < k; ++i)
                            rb.put(c + i, data[0], is_player);
                    else if (is_player)
                        player_runs(run_player_fill, 1);
                    else
                        add_run(run_fill, c, k, dirs, 1, data, 1);
                } else if (low == 0xB) {
                    add_run(run_shadow, c, k, dirs, 1, data, 0);
                } else if (b >= 0x4E && b <= 0x7E) {
                    add_run(b >= 0x6E ? run_outline_2 : run_outline_1, c, k, dirs, 1, data, 0);
                } else if (b == 0x8E) {
                    if (both)
                        for (int i = 0; 2 * i < k; ++i)
                            rb.put(c + 2 * i, data[i], false);
                    else
                        add_run(run_spaced, c, k, dirs, 1, data, (size_t(k) + 1) / 2);
                }
            }
            c += n;
            if (c > last) break; // nothing after a run that reaches past the extent shows
        }

        // Segments: drawn columns, with gaps shorter than segment_gap taken in.
        const int count = last - left + 1;
        for (int i = 0; i < count;) {
            if (!rb.drawn[size_t(i)]) {
                ++i;
                continue;
            }
            int j = i + 1, stop = i + 1; // stop: one past the last drawn column taken
            while (j < count && j - stop < segment_gap) {
                if (rb.drawn[size_t(j)]) stop = j + 1;
                ++j;
            }
            const int length = stop - i;
            // Aligned and padded to whole groups of 8, so that a segment's mask bytes are its own.
            const size_t at = (pixels.size() + 7) & ~size_t(7);
            pixels.resize(at + ((size_t(length) + 7) & ~size_t(7)), 0);
            masks.resize(pixels.size() / 4, 0);
            for (int t = 0; t < length; ++t) {
                const size_t src = size_t(i + t), p = at + size_t(t);
                pixels[p] = rb.pixel[src];
                masks[2 * (p >> 3)] |= uint8_t(rb.drawn[src] << (p & 7));
                masks[2 * (p >> 3) + 1] |= uint8_t(rb.player[src] << (p & 7));
            }
            form->segments.push_back(Segment{uint16_t(left + i), uint16_t(length), uint32_t(at)});
            i = stop;
        }
        form->rows.push_back(row);
        // What the form holds so far, without its spare capacity and final padding.
        const size_t so_far = sizeof(Form) + form->rows.size() * sizeof(Row) +
                              form->segments.size() * sizeof(Segment) + form->runs.size() * sizeof(Run) +
                              pixels.size() + masks.size();
        if (so_far > max_bytes) return nullptr;
    }
    form->rows.push_back(Row{uint32_t(form->segments.size()), uint32_t(form->runs.size())});
    // Room for whole groups read past the pool's end and for mask reads that take the next byte.
    pixels.resize(pixels.size() + 8, 0);
    masks.resize(pixels.size() / 4 + 4, 0);
    if (pixels.size() + masks.size() > UINT32_MAX) return nullptr;
    form->mask_at = uint32_t(pixels.size());
    form->bytes.reserve(pixels.size() + masks.size());
    form->bytes.insert(form->bytes.end(), pixels.begin(), pixels.end());
    form->bytes.insert(form->bytes.end(), masks.begin(), masks.end());
    form->rows.shrink_to_fit();
    form->segments.shrink_to_fit();
    form->runs.shrink_to_fit();
    form->bytes.shrink_to_fit();
    if (form->memory_bytes() > max_bytes) return nullptr;
    return form;
}
