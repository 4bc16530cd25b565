/*
 * Turns pixel grids into SLP row commands and hands them to write_slp_image for the final layout.
 * slp_encode checks each frame, then encode_frame splits every row into margins and runs of one
 * pixel kind, and a function for each kind writes the commands. A frame's commands form one byte
 * stream, with the start of each row kept as an offset into it. The command forms must stay in
 * agreement with those slp_decode_frame reads.
 */
#include "tools/slp_writer.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/graphics/shape.h"

namespace {

// Commands whose count sits in the high nibble (1..15) or, with a zero nibble, in the next byte.
void nibble_command(Byte_Writer& w, uint8_t low, int count) {
    // The count must be 1 to 255. A count of 5 for command 0x7 gives the single byte 0x57, and 200
    // gives 0x07, 0xC8. A count of 0 would write a bare command, whose reader would take the
    // following byte as the count.
    if (count < 16) {
        w.u8(static_cast<uint8_t>((count << 4) | low));
    } else {
        w.u8(low);
        w.u8(static_cast<uint8_t>(count));
    }
}

void skip_run(Byte_Writer& w, int count) {
    while (count > 0) {
        if (count < 64) {
            w.u8(static_cast<uint8_t>((count << 2) | 1));
            return;
        }
        // The long form has twelve bits of count, hence 4095. A skip of 5000 becomes 0xF3, 0xFF
        // for 4095 columns and 0x33, 0x89 for the other 905.
        const int n = count < 4095 ? count : 4095;
        w.u8(static_cast<uint8_t>(((n >> 8) << 4) | 3));
        w.u8(static_cast<uint8_t>(n & 0xFF));
        count -= n;
    }
}

// A count of 0 writes nothing, which colour_run relies on when no literal pixels are pending.
void copy_run(Byte_Writer& w, const uint8_t* data, int count) {
    while (count > 0) {
        const int n = count < 4095 ? count : 4095;
        if (n < 64) {
            w.u8(static_cast<uint8_t>(n << 2));
        } else {
            w.u8(static_cast<uint8_t>(((n >> 8) << 4) | 2));
            w.u8(static_cast<uint8_t>(n & 0xFF));
        }
        w.bytes(data, n);
        data += n;
        count -= n;
    }
}

// A run of one kind of pixel: colours become fills where a value repeats, copies elsewhere.
void colour_run(Byte_Writer& w, const uint8_t* data, int count) {
    // Pixels from literal up to i are waiting to be copied. For 9 9 9 9 9 1 2 the fill 0x57, 9 is
    // written first, then the copy 0x08, 1, 2.
    int i = 0;
    int literal = 0; // start of the pending copy run
    while (i < count) {
        int same = 1;
        while (i + same < count && data[i + same] == data[i] && same < 255)
            ++same;
        // Three equal pixels would gain nothing in the middle of a copy: the fill takes two bytes
        // and the copy after it needs a new command byte.
        if (same >= 4) {
            copy_run(w, data + literal, i - literal);
            nibble_command(w, 0x7, same);
            w.u8(data[i]);
            i += same;
            literal = i;
        } else {
            // A short repeat leaves literal where it is, so it joins the pending copy.
            i += same;
        }
    }
    copy_run(w, data + literal, count - literal);
}

void player_run(Byte_Writer& w, const uint8_t* data, int count) {
    int i = 0;
    while (i < count) {
        int same = 1;
        while (i + same < count && data[i + same] == data[i] && same < 255)
            ++same;
        if (same >= 3) {
            nibble_command(w, 0xA, same);
            w.u8(data[i]);
            i += same;
            continue;
        }
        // Gather a literal stretch up to the next repeat of three or more.
        int n = 0;
        // The first pixel cannot start a repeat of three, since that was handled above, so n ends
        // up at least 1 and the outer loop always advances. For 5 1 4 4 4 this gathers two pixels,
        // and the next pass writes the fill.
        while (i + n < count && n < 255) {
            int rep = 1;
            while (i + n + rep < count && data[i + n + rep] == data[i + n] && rep < 3)
                ++rep;
            if (rep >= 3) break;
            ++n;
        }
        nibble_command(w, 0x6, n);
        w.bytes(data + i, n);
        i += n;
    }
}

void shadow_run(Byte_Writer& w, int count) {
    while (count > 0) {
        const int n = count < 255 ? count : 255;
        nibble_command(w, 0xB, n);
        count -= n;
    }
}

// One frame's rows in coded form. Both tables have one entry a row, and row_start counts from the
// beginning of commands, not of the image.
struct Encoded_Frame {
    std::vector<uint32_t> outline; // left | right << 16
    std::vector<uint32_t> row_start;
    std::vector<uint8_t> commands;
};

Encoded_Frame encode_frame(const Slp_Frame& f) {
    Encoded_Frame e;
    Byte_Writer w;
    std::vector<uint8_t> run;
    for (int y = 0; y < f.height; ++y) {
        e.row_start.push_back(static_cast<uint32_t>(w.size()));
        int first = -1, last = -1;
        for (int x = 0; x < f.width; ++x)
            if (f.kind_at(x, y) != Slp_Pixel::transparent) {
                if (first < 0) first = x;
                last = x;
            }
        // An empty row still gets a table entry and an end command; slp_decode_frame refuses an
        // empty row without one.
        if (first < 0) {
            e.outline.push_back(0x8000u | (0x8000u << 16));
            w.u8(0x0F);
            continue;
        }
        // With a width of 10 and the last drawn column 6, the right margin is 3. Widths up to
        // 32767 keep both margins below 0x8000, the empty-row mark.
        const uint32_t right = static_cast<uint32_t>(f.width - 1 - last);
        e.outline.push_back(static_cast<uint32_t>(first) | (right << 16));
        int x = first;
        while (x <= last) {
            const Slp_Pixel k = f.kind_at(x, y);
            int n = 1;
            while (x + n <= last && f.kind_at(x + n, y) == k)
                ++n;
            run.clear();
            for (int i = 0; i < n; ++i)
                run.push_back(f.index_at(x + i, y));
            switch (k) {
            case Slp_Pixel::transparent:
                skip_run(w, n);
                break;
            case Slp_Pixel::colour:
                colour_run(w, run.data(), n);
                break;
            case Slp_Pixel::player:
                player_run(w, run.data(), n);
                break;
            case Slp_Pixel::shadow:
                shadow_run(w, n);
                break;
            }
            x += n;
        }
        w.u8(0x0F);
    }
    e.commands = w.take();
    return e;
}

} // namespace

std::vector<uint8_t> slp_encode(const std::vector<Slp_Frame>& frames, const std::string& comment) {
    if (frames.empty()) return {};
    std::vector<Encoded_Frame> encoded;
    for (const Slp_Frame& f : frames) {
        // The pixel vectors are public and can be resized, and encode_frame indexes them without a
        // bounds check, so their sizes must match here. One bad frame refuses the whole list.
        if (f.width < 0 || f.height < 0 || f.width > 32767 || f.height > 32767 ||
            f.index.size() != size_t(f.width) * f.height || f.kind.size() != f.index.size())
            return {};
        encoded.push_back(encode_frame(f));
    }

    // The engine's writer lays the image out; the outline entries go to it as bytes.
    std::vector<std::vector<uint8_t>> outlines(frames.size());
    std::vector<VOK_SLP_Frame_Parts> parts(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const Slp_Frame& f = frames[i];
        const Encoded_Frame& e = encoded[i];
        Byte_Writer o;
        for (uint32_t entry : e.outline)
            o.u32(entry);
        outlines[i] = o.take();
        // The description holds pointers into outlines and encoded, so neither may be changed or
        // destroyed before write_slp_image has returned.
        parts[i].description = {f.width,
                                f.height,
                                f.hot_x,
                                f.hot_y,
                                static_cast<int32_t>(e.commands.size()),
                                outlines[i].data(),
                                e.row_start.data()};
        parts[i].commands = e.commands.data();
    }
    return write_slp_image(parts, comment.c_str());
}
